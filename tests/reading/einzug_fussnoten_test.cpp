/*
 * Checks how left edges become indentation levels, how paragraph markers are sorted into kinds and
 * outlying indents evened out, and how raised digits and page blocks reveal footnotes. Pages are
 * built by hand in points, with y growing downwards, so a smaller value lies higher on the page.
 * The levels found from the edges are fed back into the lookup that gives a single block its
 * indentation. The footnote cases start from a page of plain body lines and add blocks whose
 * place, size or mark decides the answer. Some of the functions change the vector handed to them,
 * so the tests look at it again after the call.
 */
#include "quarvel/reading/einzug_fussnoten.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"

using namespace quarvel;
using namespace quarvel::reading;

namespace {

// The box runs left, top, right, bottom, and its height equals the type size: top 540 at size 11
// ends at 551. Every gap worked out in the tests below rests on that.
PageBlock block(const char* t, double top, double size, double x0 = 72, double x1 = 500, bool fnmark = false) {
    PageBlock b;
    b.text = text::from_utf8(t);
    b.bbox = {x0, top, x1, top + size};
    b.size = size;
    b.fnmark = fnmark;
    b.page_height = 842;
    return b;
}

// A page of body lines at 11 pt, 14 points apart, from the top down to the given top.
std::vector<PageBlock> textseite(double bis) {
    // The last line lies on the 14-point grid and not at the limit itself: for 500 it is 100 + 28
    // * 14 = 492, ending at 503; for 300 it is 296, ending at 307.
    std::vector<PageBlock> aus;
    for (double top = 100; top <= bis; top += 14) aus.push_back(block("Der Vertrag gilt fuer alle Parteien gleich.", top, 11));
    return aus;
}

}  // namespace

TEST(Indentation, LevelsFromLeftEdges) {
    // Each pair is a left edge and the number of blocks that start there. The edges 108, 111 and
    // 114 have one block each, yet together they make one level, which takes the leftmost edge.
    // The last argument is the body's edge, here 72, and it does not come back as a level.
    const std::vector<double> ebenen = _einzugsebenen_bilden({{72, 40}, {108, 1}, {111, 1}, {114, 1}}, 72);
    EXPECT_EQ(ebenen, (std::vector<double>{108}));
    struct Fall {
        const char* name;
        double links;
        double einzug;
    };
    // The result is the level's distance from the body and not the block's own: 116 is caught by
    // level 108 and yields 108 - 72 = 36, not 44.
    for (const Fall& f : std::initializer_list<Fall>{{"a block 8 points right of the level gets its indentation", 116, 36},
                                                     {"a block 9.5 points right of it is beyond the catch distance", 117.5, 0},
                                                     {"the body edge itself has none", 72, 0}}) {
        SCOPED_TRACE(f.name);
        EXPECT_DOUBLE_EQ(_einzugsebene(f.links, 72, ebenen), f.einzug);
    }
    // Five blocks stand at each edge, so it is the distance from the body that rules them out, not
    // the count.
    EXPECT_TRUE(_einzugsebenen_bilden({{80, 5}, {322, 5}}, 72).empty());  // 8 and 250 points right of the body
    EXPECT_TRUE(_einzugsebenen_bilden({{150, 1}}, 72).empty());           // one block is no level
    // An edge close to a lost level is lost with it.
    EXPECT_EQ(_einzugsebenen_bilden({{100, 1}, {104, 1}, {130, 3}}, 72), (std::vector<double>{100, 130}));
    EXPECT_EQ(_einzugsebenen_bilden({{100, 1}, {130, 3}}, 72), (std::vector<double>{130}));
    // Without levels a block 28 points right of the body still has no indentation.
    EXPECT_DOUBLE_EQ(_einzugsebene(100, 72, {}), 0);
    // Equal distance: the smaller level wins.
    EXPECT_DOUBLE_EQ(_einzugsebene(111, 72, {108, 114}), 36);
}

TEST(Indentation, MarkerKinds) {
    // The kind ignores how many digits the number has and any leading blanks, but keeps the
    // brackets apart: "(c)" and "d)" are different kinds. A letter with a full stop is no marker,
    // though a number with one is.
    const std::vector<std::pair<const char*, const char*>> faelle = {
        {"(3) Text", "(n)"}, {"(12) Text", "(n)"}, {"(c) Text", "(x)"}, {"d) Text", "x)"}, {"7. Text", "n."},
        {"  12. Text", "n."}, {"§ 4 Text", "§n"},  {"[2] Text", "[n]"}, {"Text", ""},    {"a. Text", ""}};
    for (const auto& [t, art] : faelle) EXPECT_EQ(text::to_utf8(_marke_art(text::from_utf8(t))), art) << t;
}

TEST(Indentation, UnificationUnderRecognisedLayout) {
    // Builds paragraphs numbered from 1, each with the indent at its place in the list, so the
    // list needs at least n entries.
    auto gruppe = [](int n, std::vector<int> einzuege, const char* vorsatz = "(") {
        std::vector<Absatzpaar> paare;
        for (int i = 0; i < n; ++i) {
            engine::ParaFormat f;
            f.indent_twips = einzuege[static_cast<std::size_t>(i)];
            paare.emplace_back(text::from_utf8(std::string(vorsatz) + std::to_string(i + 1) + ") Text"), f);
        }
        return paare;
    };
    // Reads the indents back out, since the unification works on the paragraphs in place and
    // returns nothing used here.
    auto einzuege = [](const std::vector<Absatzpaar>& p) {
        std::vector<int> aus;
        for (const auto& [t, f] : p) aus.push_back(f.indent_twips);
        return aus;
    };
    // One outlier in ten is exactly a tenth and is still drawn to 567; the groups of six and four
    // below show the share at which it stays.
    auto zehn = gruppe(10, {567, 567, 567, 567, 600, 567, 567, 567, 567, 567});
    _einzug_vereinheitlichen(zehn);
    EXPECT_EQ(einzuege(zehn), std::vector<int>(10, 567));

    auto sechs = gruppe(6, {567, 567, 600, 567, 567, 567});
    _einzug_vereinheitlichen(sechs);
    EXPECT_EQ(einzuege(sechs)[2], 600);  // 1 of 6 is more than a tenth

    auto vier = gruppe(4, {567, 567, 600, 567});
    _einzug_vereinheitlichen(vier);
    EXPECT_EQ(einzuege(vier)[2], 600);

    // Paragraphs beginning "(a)" form a group of their own.
    auto gemischt = gruppe(9, std::vector<int>(9, 567));
    for (int i = 0; i < 2; ++i) {
        engine::ParaFormat f;
        f.indent_twips = 900;
        gemischt.emplace_back(U"(a) Buchstabe", f);
    }
    _einzug_vereinheitlichen(gemischt);
    EXPECT_EQ(einzuege(gemischt)[9], 900);
}

TEST(Footnotes, RaisedDigitsInARow) {
    auto reihe = [](std::initializer_list<std::tuple<std::u32string_view, double, double>> zeichen) {
        std::vector<Zeilenzeichen> aus;
        for (const auto& [t, groesse, ymid] : zeichen) aus.push_back({t, groesse, ymid});
        return aus;
    };
    struct Fall {
        const char* name;
        std::vector<Zeilenzeichen> reihe;
        std::vector<std::size_t> marken;
        bool am_anfang;
    };
    // Two checks read every row. Marks inside the line come back as positions, so {3} is the "1"
    // after V, e and r, while a digit opening the row is reported by the second check alone. Their
    // size limits differ: 7 on a line of 10 is too large inside the line but passes at its start.
    // Three raised digits among eight characters exceed the quarter, so none is taken.
    const std::vector<Fall> faelle = {
        {"a raised digit at 0.6 of the size inside the line",
         reihe({{U"V", 10, 105}, {U"e", 10, 105}, {U"r", 10, 105}, {U"1", 6, 102}, {U"t", 10, 105}}), {3}, false},
        {"a digit at the line's height is text", reihe({{U"V", 10, 105}, {U"e", 10, 105}, {U"1", 6, 105}}), {}, false},
        {"a large raised digit is text", reihe({{U"V", 10, 105}, {U"e", 10, 105}, {U"1", 7, 102}}), {}, false},
        {"more raised digits than a quarter of the row stay",
         reihe({{U"S", 10, 105}, {U"e", 10, 105}, {U"i", 10, 105}, {U"t", 10, 105}, {U"e", 10, 105}, {U"1", 6, 102},
                {U"2", 6, 102}, {U"3", 6, 102}}),
         {},
         false},
        {"a raised digit opening the row", reihe({{U"3", 7, 103}, {U"S", 10, 105}, {U"i", 10, 105}}), {}, true},
        {"a row of two characters is never looked at", reihe({{U"3", 6, 100}, {U"S", 10, 105}}), {}, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(_fussnotenmarken(f.reihe), f.marken);
        EXPECT_EQ(_fussnotenmarke_am_zeilenanfang(f.reihe), f.am_anfang);
    }
    std::vector<Zeilenzeichen> erkannt = reihe({{U"3", 6, 100}, {U"S", 10, 105}, {U"i", 10, 105}});
    // The recognised character is the S, not the raised digit: one such character in the row is
    // enough for the answer to be no.
    erkannt[1].ocr_word = true;
    EXPECT_FALSE(_fussnotenmarke_am_zeilenanfang(erkannt));
}

TEST(Footnotes, AreaOfThePage) {
    // A footnote beginning with a raised digit, low on the page, well apart from the text above.
    auto seite = textseite(500);
    // The text above ends at 503, which leaves a gap of 37 points. The answer is the index of the
    // area's first block, or -1 where the page has none.
    seite.push_back(block("Siehe Anlage 3.", 540, 11, 72, 300, true));
    EXPECT_EQ(_fussnotenbereich(seite, 842), static_cast<long>(seite.size() - 1));

    // The same block at the plain line pitch under the text is a reference inside the text.
    auto dicht = textseite(500);
    // bbox[1] is the top of the last line, so the block starts at 492 + 14 = 506, just 3 points
    // below that line's end.
    dicht.push_back(block("Siehe Anlage 3.", dicht.back().bbox[1] + 14, 11, 72, 300, true));
    EXPECT_EQ(_fussnotenbereich(dicht, 842), -1);

    // High on the page it is no apparatus either.
    auto hoch = textseite(300);
    // The gap from 307 to 340 is 33 points, nearly that of the first page, so here the height on
    // the page decides.
    hoch.push_back(block("Siehe Anlage 3.", 340, 11, 72, 300, true));
    EXPECT_EQ(_fussnotenbereich(hoch, 842), -1);

    // A separate small footnote number left of its text goes; the area begins with the text.
    auto nummer = textseite(500);
    // Counted before the two blocks are added. The call removes the number from the vector, which
    // moves the text to index n; hence the size is n + 1 and not n + 2.
    const std::size_t n = nummer.size();
    nummer.push_back(block("3", 540, 7, 72, 76));
    nummer.push_back(block("Siehe Anlage 3.", 540, 9, 78, 300));
    EXPECT_EQ(_fussnotenbereich(nummer, 842), static_cast<long>(n));
    ASSERT_EQ(nummer.size(), n + 1);
    EXPECT_EQ(nummer[n].text, U"Siehe Anlage 3.");

    // Small print to the end of the page, without any number, after a gap.
    auto klein = textseite(500);
    const std::size_t k = klein.size();
    // Neither block carries a mark. What counts is size 8 against 11 in the body, the gap before
    // the first block, and that the small print runs to the last block.
    klein.push_back(block("Fussnotentext in kleiner Schrift.", 540, 8));
    klein.push_back(block("Zweite Zeile der Fussnote.", 550, 8));
    EXPECT_EQ(_fussnotenbereich(klein, 842), static_cast<long>(k));

    // A single block has no text above it to stand apart from, even low on the page and with a
    // mark.
    std::vector<PageBlock> eins = {block("Nur eine Zeile", 700, 11, 72, 300, true)};
    EXPECT_EQ(_fussnotenbereich(eins, 842), -1);
    // The same page had an area at height 842; a height of 0 gives none.
    EXPECT_EQ(_fussnotenbereich(seite, 0), -1);
}

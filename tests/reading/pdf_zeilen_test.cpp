/*
 * Checks how the characters or recognised words of a page are put together into line fragments.
 * The tests set glyphs at chosen coordinates with the helpers of zeilenbau.hpp, pass them through
 * lesen and compare the resulting text, in which a blank parts words and a tab parts cells,
 * together with the x positions kept beside it. Most expectations follow from the spacing: by
 * default a character is 5 points wide at size 10, so gaps can be worked out from the start
 * positions. Skew, table runs, column merging and letterhead features are also tested by calling
 * their functions directly.
 */
#include "quarvel/reading/pdf_zeilen.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "zeilenbau.hpp"

using namespace quarvel;
using namespace quarvel::reading;
using namespace quarvel::testing;

namespace {

// Hands the glyphs over as a span, which borrows the vector for the length of the call. The
// default height is that of the page in points and matters to tests that place text near an edge.
std::vector<LineFragment> lesen(const std::vector<Zeilenglied>& g, double hoehe = 842) {
    return _pdf_chars_to_line_fragments(std::span<const Zeilenglied>(g), hoehe);
}

// Appends the parts in the order given and leaves their coordinates alone; where a glyph ends up
// in the line is decided by its position.
std::vector<Zeilenglied> verbunden(std::initializer_list<std::vector<Zeilenglied>> teile) {
    std::vector<Zeilenglied> aus;
    for (const auto& t : teile) anhaengen(aus, t);
    return aus;
}

// A raised small digit (a footnote reference) at x on the line whose top is top.
Zeilenglied hochzahl(char32_t ziffer, double x, double top) {
    Zeilenglied g;
    g.text = std::u32string(1, ziffer);
    g.x0 = x;
    g.x1 = x + 3;
    // The digit starts one point above the line's top and ends 5 points below it. Together with
    // size 6 against the usual 10, this makes it raised and small, not merely small.
    g.top = top - 1;
    g.bottom = top + 5;
    g.size = 6;
    return g;
}

}  // namespace

TEST(LineFragments, TextOfOneRow) {
    const Satz mit_blanks{.blanks = true};
    struct Fall {
        const char* name;
        std::vector<Zeilenglied> glieder;
        std::string text;
    };
    // The gaps decide these cases. "Wort" ends at 70, so a start at 72 leaves 2 points, a fifth of
    // size 10, and one at 71 leaves a tenth. "Name" to 100 leaves 30 points, more than two sizes.
    // The letter-spaced heading has gaps of 30, 30 and 30, the uneven one 30, 30 and 80. In
    // "Seite" with three raised digits, 3 of 8 characters exceed a quarter.
    const std::vector<Fall> faelle = {
        {"word gaps become blanks", zeichen("Der Vertrag endet", 50, 100), "Der Vertrag endet"},
        {"blank characters of the PDF stay single", zeichen("Der Vertrag", 50, 100, mit_blanks), "Der Vertrag"},
        {"a TeX word gap of a fifth of the size is a blank", zellen({{50, "Wort"}, {72, "zwei"}}, 100), "Wort zwei"},
        {"a tenth of the size between letters is none", zellen({{50, "Wort"}, {71, "zwei"}}, 100), "Wortzwei"},
        {"a gap wider than two sizes becomes a cell", zellen({{50, "Name"}, {100, "Wert"}}, 100), "Name\tWert"},
        {"digit groups are never split into cells", zellen({{50, "1234"}, {100, "5678"}}, 100), "1234 5678"},
        {"recognised words are joined by a blank, never a tab",
         {wort("Name", 50, 70, 100), wort("Wert", 200, 220, 100)}, "Name Wert"},
        {"a letter-spaced heading with even gaps is one text",
         zellen({{50, "ANNEX"}, {105, "ONE"}, {150, "TERMS"}, {205, "APPLY"}}, 100), "ANNEX ONE TERMS APPLY"},
        {"uneven wide gaps stay cells", zellen({{50, "ANNEX"}, {105, "ONE"}, {150, "TERMS"}, {255, "APPLY"}}, 100),
         "ANNEX\tONE\tTERMS\tAPPLY"},
        {"a raised footnote digit inside the line goes",
         verbunden({zeichen("Der Vertrag", 50, 100), {hochzahl(U'1', 105, 100)}, zeichen("endet", 115, 100)}),
         "Der Vertrag endet"},
        {"a row with more raised digits than a quarter of its characters keeps them",
         verbunden({zeichen("Seite", 50, 100), {hochzahl(U'1', 75, 100), hochzahl(U'2', 78, 100), hochzahl(U'3', 81, 100)}}),
         "Seite123"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto fs = lesen(f.glieder);
        ASSERT_EQ(fs.size(), 1u);
        EXPECT_EQ(text::to_utf8(fs[0].text), f.text);
        // Tabs stand between cells, so a line without a tab still counts as one cell.
        EXPECT_EQ(_zellenzahl(fs[0]), static_cast<std::size_t>(std::count(f.text.begin(), f.text.end(), '\t') + 1));
        // Offsets index into the finished text; one that was not adjusted after characters were
        // dropped could point past its end.
        for (const auto& l : fs[0].wort_x_alle) EXPECT_LE(l.offset, fs[0].text.size());
    }
}

TEST(LineFragments, WordAndCellPositions) {
    const auto mit_blanks = lesen(zeichen("Der Vertrag", 50, 100, {.blanks = true}));
    // An entry pairs an x position with an offset into the text. "Vertrag" begins after four
    // characters of 5 points, at 50 + 20 = 70 and offset 4; wort_x_alle lists it, wort_x does not.
    EXPECT_EQ(mit_blanks[0].wort_x, (std::vector<Wortlage>{{50, 0}}));
    EXPECT_EQ(mit_blanks[0].wort_x_alle, (std::vector<Wortlage>{{50, 0}, {70, 4}}));

    const auto zellen_ = lesen(zellen({{50, "Name"}, {100, "Wert"}}, 100));
    EXPECT_EQ(zellen_[0].zellen_x, (std::vector<double>{50, 100}));
    // "Name" and the tab take five characters, so the second cell begins at offset 5.
    EXPECT_EQ(zellen_[0].wort_x, (std::vector<Wortlage>{{50, 0}, {100, 5}}));
    EXPECT_DOUBLE_EQ(zellen_[0].x0, 50);
    EXPECT_DOUBLE_EQ(zellen_[0].x1, 120);
    EXPECT_DOUBLE_EQ(zellen_[0].size, 10);
}

// The rows are passed in as second, first, third, and the first one starts further right. Neither
// the drawing order nor x may influence the order of the lines.
TEST(LineFragments, RowsAreOrderedTopToBottom) {
    auto g = zeichen("zweite Zeile", 50, 114);
    anhaengen(g, zeichen("erste Zeile", 60, 100));
    anhaengen(g, zeichen("dritte", 50, 128));
    EXPECT_EQ(texte(lesen(g)), (std::vector<std::string>{"erste Zeile", "zweite Zeile", "dritte"}));
}

TEST(LineFragments, FootnoteMarkAtTheLineStart) {
    // The digit takes 50 to 53 and the text starts at 56. At the start of a line the raised digit
    // leaves the text but is recorded in fnmark; a 3 of full size sets no mark.
    auto g = verbunden({{hochzahl(U'3', 50, 700)}, zeichen("Siehe Anlage", 56, 700)});
    const auto fs = lesen(g);
    ASSERT_EQ(fs.size(), 1u);
    EXPECT_TRUE(fs[0].fnmark);
    EXPECT_EQ(text::to_utf8(fs[0].text), "Siehe Anlage");
    EXPECT_FALSE(lesen(zeichen("3 Siehe Anlage", 50, 700))[0].fnmark);
}

TEST(LineFragments, EmphasisFamilyAndUncertainReadings) {
    static const std::string fett = "ABCDEF+Arial-BoldMT", normal = "ABCDEF+ArialMT";
    auto g = zeichen("Fetter Anfang", 50, 100, {.font = &fett});
    anhaengen(g, zeichen("und", 120, 100, {.font = &normal}));
    const auto fs = lesen(g);
    EXPECT_TRUE(fs[0].bold);  // 12 of 15 characters
    // The family name comes out without the subset prefix before the plus sign and without the
    // style ending.
    EXPECT_EQ(fs[0].font, "Arial");
    // Here 4 of 13 characters are bold, too few for the line to count as bold.
    EXPECT_FALSE(lesen(verbunden({zeichen("Fett", 50, 100, {.font = &fett}), zeichen("nicht fett", 75, 100, {.font = &normal})}))[0].bold);

    // The last argument is the confidence of the recognition. 59.9 is reported as uncertain and 95
    // is not; 0 is not reported either, so it does not count as the lowest confidence.
    const auto erkannt = lesen({wort("sicher", 50, 80, 100, 95), wort("unsicher", 90, 130, 100, 59.9), wort("ohne", 140, 160, 100, 0)});
    EXPECT_TRUE(erkannt[0].ocr);
    EXPECT_EQ(erkannt[0].unsichere, (std::vector<std::u32string>{U"unsicher"}));
}

TEST(LineFragments, SkewIsTakenOutBeforeRowsAreFormed) {
    // Five lines of small print, 5 points apart, falling 0.5 points per 100 points over 600 points:
    // row by row without correction the drift of 3 points would cut every line apart.
    std::vector<Zeilenglied> g;
    std::vector<std::string> erwartet;
    for (int zeile = 0; zeile < 5; ++zeile) {
        std::string t;
        for (int w = 0; w < 24; ++w) t += "wort" + std::to_string(zeile) + (w + 1 < 24 ? " " : "");
        // A line has 24 words of 5 characters and 23 blanks, 143 positions in all. A width of 600
        // / 143 stretches it over 600 points, where the slope adds up to 0.005 * 600 = 3 points.
        for (auto& z : zeichen(t, 50, 100 + 5 * zeile, {.size = 4, .breite = 600.0 / 143})) {
            const double fall = 0.005 * (z.x0 - 50);
            // Top and bottom move by the same amount, so the glyph keeps its height and only its
            // place changes.
            z.top += fall;
            z.bottom += fall;
            g.push_back(z);
        }
        erwartet.push_back(t);
    }
    EXPECT_NEAR(_schaetze_neigung(g), 0.005, 0.0009);
    EXPECT_EQ(texte(lesen(g)), erwartet);

    // 39 glyphs are too few for an estimate. The result is exactly 0, although these glyphs do
    // slope.
    EXPECT_EQ(_schaetze_neigung(std::vector<Zeilenglied>(g.begin(), g.begin() + 39)), 0.0);
    std::vector<Zeilenglied> flach;
    for (auto z : zeichen(std::string(100, 'x'), 50, 100)) {
        z.top += 0.001 * (z.x0 - 50);
        z.bottom += 0.001 * (z.x0 - 50);
        flach.push_back(z);
    }
    // A slope of 0.001 drifts by about half a point over this line of 500 points. It is reported
    // as exactly 0, so such a page stays uncorrected.
    EXPECT_EQ(_schaetze_neigung(flach), 0.0);
}

TEST(LineFragments, LetterheadMarginColumnIsSplitOff) {
    const Satz klein{.size = 8, .breite = 4};
    const std::string text = "Sehr geehrte Damen und Herren, wir bestaetigen den Eingang.";
    auto brief = [&](std::size_t randzeilen) {
        const std::vector<std::pair<double, std::string>> rand = {
            {100, "Tel. +43 1 234 56"}, {112, "FN 12345a"}, {148, "office@kanzlei.at"}, {160, "Hauptplatz 1"}, {172, "A-1010 Wien"}};
        std::vector<Zeilenglied> g;
        // The body runs from 50 to 345 and the margin text starts at 440. The margin lines at 100
        // and 112 share their height with body lines, the other three stand alone, so both kinds
        // have to be split off.
        for (double top : {100.0, 112.0, 124.0, 136.0, 200.0, 212.0}) anhaengen(g, zeichen(text, 50, top));
        for (std::size_t i = 0; i < randzeilen; ++i) anhaengen(g, zeichen(rand[i].second, 440, rand[i].first, klein));
        return lesen(g);
    };
    const auto fs = brief(5);
    ASSERT_EQ(fs.size(), 11u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(text::to_utf8(fs[i].text), text);
        EXPECT_FALSE(fs[i].randspalte);
    }
    // The margin lines follow after the whole body instead of being mixed in by height, which
    // keeps the letter's text in one piece.
    EXPECT_EQ(texte({fs.begin() + 6, fs.end()}),
              (std::vector<std::string>{"Tel. +43 1 234 56", "FN 12345a", "office@kanzlei.at", "Hauptplatz 1", "A-1010 Wien"}));
    for (std::size_t i = 6; i < fs.size(); ++i) {
        EXPECT_TRUE(fs[i].randspalte);
        EXPECT_DOUBLE_EQ(fs[i].x0, 440);
        // The offset counts from the start of the margin text. In the shared row the body text
        // stood before it, so an offset carried over from there would be too large.
        EXPECT_EQ(fs[i].wort_x_alle, (std::vector<Wortlage>{{440, 0}}));  // positions of its own text
    }
    for (const auto& f : fs)
        for (const auto& l : f.wort_x_alle) EXPECT_LE(l.offset, f.text.size());
    // The body line gives up the cell at 440 along with its text.
    EXPECT_EQ(fs[0].zellen_x, (std::vector<double>{50}));

    const auto drei = brief(3);  // too few lines for a margin column
    EXPECT_TRUE(std::none_of(drei.begin(), drei.end(), [](const LineFragment& f) { return f.randspalte; }));
    // Without a margin column the gap of 95 points is an ordinary cell gap, and the telephone line
    // joins the body line after a tab.
    EXPECT_EQ(text::to_utf8(drei[0].text), text + "\tTel. +43 1 234 56");
}

TEST(LineFragments, TableRowsAreAlignedToOneRaster) {
    auto voll = [](double top, char zeile) {
        std::vector<Zeilenglied> g;
        for (int k = 0; k < 8; ++k) anhaengen(g, zeichen(std::string(1, static_cast<char>('A' + k)) + zeile, 50 + 60 * k, top));
        return g;
    };
    std::vector<Zeilenglied> g = voll(100, '1');
    anhaengen(g, voll(112, '2'));
    // 170 = 50 + 2 * 60 and 350 = 50 + 5 * 60 are the third and sixth columns of the full rows.
    anhaengen(g, zellen({{170, "C3"}, {350, "F3"}}, 124));
    anhaengen(g, voll(136, '4'));
    anhaengen(g, voll(148, '5'));
    const auto fs = lesen(g);
    ASSERT_EQ(fs.size(), 5u);
    EXPECT_EQ(text::to_utf8(fs[0].text), "A1\tB1\tC1\tD1\tE1\tF1\tG1\tH1");
    // Two tabs stand for the empty columns A and B, three lead from C to F. The empty columns
    // after F add no tabs.
    EXPECT_EQ(text::to_utf8(fs[2].text), "\t\tC3\t\t\tF3");
    EXPECT_EQ(fs[2].zellen_x, (std::vector<double>{170, 350}));
    // Word positions move with their cells.
    EXPECT_EQ(fs[2].wort_x, (std::vector<Wortlage>{{170, 2}, {350, 7}}));

    // Two register columns set close together ("C1 x1"): no gap wide enough for a cell, but a
    // word begins at the same place in every line, so the word raster has the finer columns.
    std::vector<Zeilenglied> register_;
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        anhaengen(register_, zellen({{50, "A" + n}, {150, "B" + n}, {300, "C" + n + " x" + n}}, 100.0 + 12 * i));
    }
    anhaengen(register_, zellen({{50, "A6"}, {300, "C6 x6"}}, 172));
    const auto rs = lesen(register_);
    ASSERT_EQ(rs.size(), 6u);
    EXPECT_EQ(text::to_utf8(rs[0].text), "A1\tB1\tC1\tx1");
    EXPECT_EQ(text::to_utf8(rs[5].text), "A6\t\tC6\tx6");
    // The column at 150 is listed although this line has nothing there. x6 starts three characters
    // after C6, at 300 + 15 = 315.
    EXPECT_EQ(rs[5].zellen_x, (std::vector<double>{50, 150, 300, 315}));
    EXPECT_EQ(rs[5].wort_x, (std::vector<Wortlage>{{50, 0}, {300, 4}, {315, 7}}));

    // Every line with the same number of cells: nothing to align.
    std::vector<Zeilenglied> gleich = zellen({{50, "a"}, {100, "b"}, {150, "c"}}, 100);
    // The cells start at other positions than in the line above, yet the texts keep two tabs each
    // and get no empty columns.
    anhaengen(gleich, zellen({{70, "d"}, {130, "e"}, {190, "f"}}, 112));
    EXPECT_EQ(texte(lesen(gleich)), (std::vector<std::string>{"a\tb\tc", "d\te\tf"}));
}

TEST(LineFragments, TableRunsBridgeOneShortLine) {
    // Builds a fragment by hand with just its text and cell positions, so the search for table
    // runs is tested without the forming of lines.
    auto f = [](const char* t, std::vector<double> zx) {
        LineFragment l;
        l.text = text::from_utf8(t);
        l.zellen_x = std::move(zx);
        return l;
    };
    const std::vector<LineFragment> fs = {f("a\tb\tc", {1, 2, 3}), f("x", {1}), f("d\te", {1, 2}), f("y", {1}), f("z", {1}),
                                          f("g\th", {1, 2}), f("i\tj", {1, 2})};
    // The second run has no line of three cells.
    EXPECT_EQ(_tabellenbloecke(fs), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}}));
    // The positions may come unsorted. 12 and 14 lie within 6 of 10 and merge into it, the
    // leftmost value being kept; 30 and 50 stay columns of their own.
    EXPECT_EQ(_spalten_verdichten({10, 14, 30, 12, 50}, 6.0), (std::vector<double>{10, 30, 50}));
}

TEST(LineFragments, LetterheadFeatures) {
    for (const char* ja : {"T +43 1 234", "F 01 234", "FN 12345a", "ATU 123", "Sitz: Wien", "UID ATU1", "a@b.at", "Hauptplatz 1"})
        EXPECT_TRUE(_ist_briefkopfmerkmal(text::from_utf8(ja))) << ja;
    // An opening like that of a feature is not enough: "Termin" begins with T and "FNX 1" with FN,
    // but neither letter group stands as a word of its own.
    for (const char* nein : {"Termin", "Die Parteien vereinbaren", "FNX 1"})
        EXPECT_FALSE(_ist_briefkopfmerkmal(text::from_utf8(nein))) << nein;
}

TEST(LineFragments, EmptyAndBrokenInput) {
    EXPECT_TRUE(lesen({}).empty());
    // One entry has a left edge that is not a number, the other has no text. Both are dropped, and
    // a page with nothing else yields no lines.
    Zeilenglied kaputt = wort("x", std::nan(""), 1, 1);
    Zeilenglied leer = wort("", 1, 2, 1);
    EXPECT_TRUE(lesen({kaputt, leer}).empty());
    // Blanks alone do not make a line either, even when the PDF draws them as characters.
    EXPECT_TRUE(lesen(zeichen("   ", 50, 100, {.blanks = true})).empty());
}

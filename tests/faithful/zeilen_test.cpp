/*
 * These tests place rows of text at chosen coordinates on artificial pages and check how the rows
 * turn into lines and then into classified paragraphs. The characters go through
 * _zeilen_aus_zeichen for lines, and through _classify where paragraphs are wanted. The page
 * builder gives a character half the font size as its width, so the expected columns can be worked
 * out by hand. Margins, centring, line pitch and gaps are therefore set by the numbers in the
 * cases, and a changed width would move nearly every expectation.
 */
#include "quarvel/faithful/zeilen.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/faithful/seitenbau.hpp"

namespace quarvel::faithful {
namespace {

using testing::Glyphensatz;
using testing::zeile;

// One row of text with its place and look. The cases fill it by position, so the order of the
// fields matters.
struct Reihe {
    std::string text;
    double x = 71;
    double top = 0;
    bool fett = false;
    double size = 10;
    bool blanks = false;
};

// Builds one page per inner list. An empty inner list still gives a page, which some tests then
// fill by hand.
std::vector<reading::BereinigteSeite> seiten(const std::vector<std::vector<Reihe>>& inhalt) {
    std::vector<reading::BereinigteSeite> aus;
    for (const auto& reihen : inhalt) {
        aus.push_back(testing::a4_seite());
        // At size 10 a character is 5 points wide, so "Name" at 71 ends at 71 + 4 * 5 = 91.
        for (const Reihe& r : reihen) zeile(aus.back(), r.text, r.x, r.top, {.size = r.size, .advance = r.size / 2, .fett = r.fett, .blanks = r.blanks});
    }
    return aus;
}

// The whole path from rows to paragraphs. The order is fixed, as _classify works on the lines the
// first step returns.
std::vector<Absatz> absaetze(const std::vector<std::vector<Reihe>>& inhalt) {
    return _classify(_zeilen_aus_zeichen(seiten(inhalt)));
}

TEST(Zeilen, WideGapGivesBlankTabAndTabStop) {
    auto s = seiten({{}});
    zeile(s[0], "Name", 71, 300);
    zeile(s[0], "Wert", 131, 300);  // 40 points after "Name" ends at 91
    const auto z = _zeilen_aus_zeichen(s)[0].zeilen;
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0].text, U"Name Wert");
    // The gap becomes a tab inside the run and does not split it, while the text of the line
    // carries a plain blank at the same place.
    ASSERT_EQ(z[0].runs.size(), 1u);
    EXPECT_EQ(z[0].runs[0].text, U"Name\tWert");
    EXPECT_THAT(z[0].tabstops, ::testing::ElementsAre(131));
    EXPECT_EQ(z[0].size, 10);
    EXPECT_EQ(z[0].fontfam, "Times New Roman");
}

TEST(Zeilen, WordGapsOfTightlySetLinesSeparateWords) {
    // TeX justifies with word gaps down to 0.18 em and writes no blank characters.
    for (const auto& [luecke, text] : {std::pair{1.8, U"ab cd"}, std::pair{0.9, U"abcd"}}) {
        // "ab" ends at 81, so the second word starts 1.8 points (0.18 em) or 0.9 points (0.09 em)
        // later. The first gap separates words, the second joins them.
        auto s = seiten({{}});
        zeile(s[0], "ab", 71, 300);
        zeile(s[0], "cd", 81 + luecke, 300);
        EXPECT_EQ(_zeilen_aus_zeichen(s)[0].zeilen[0].text, text) << luecke;
    }
}

TEST(Zeilen, RecurringHeaderGoesOnlyFromThreePagesOn) {
    for (std::size_t n : {2u, 3u}) {
        std::vector<std::vector<Reihe>> inhalt(n, {{"Entwurf Rahmenvertrag", 71, 60}, {"Der Text der Seite.", 71, 300}});
        // Counts the header over all pages: with two pages both copies stay, with three none is
        // left.
        std::size_t kopf = 0;
        for (const auto& s : _zeilen_aus_zeichen(seiten(inhalt)))
            for (const auto& z : s.zeilen) kopf += z.text == U"Entwurf Rahmenvertrag";
        EXPECT_EQ(kopf, n == 2 ? 2u : 0u) << n << " pages";
    }
}

TEST(Zeilen, KindsOfRows) {
    struct Fall {
        Reihe reihe;
        Art art;
    };
    // Several texts come twice with one property changed, so that the pair shows what decides: the
    // height on the page for "12", the closing colon for "§ 5 Haftung", the font size for the note
    // at 400.
    const std::vector<Fall> faelle = {
        {{"Kopf des Vertrags", 71, 45}, Art::skip},
        {{"Seite 4 von 12", 71, 400}, Art::skip},
        {{"12", 71, 770}, Art::skip},
        {{"12", 71, 400}, Art::body},
        {{"§ 5 Haftung", 71, 400, true}, Art::abschnitt},
        {{"§ 5 Haftung:", 71, 400, true}, Art::body},
        {{"VERTRAGSBEDINGUNGEN", 250, 400, true}, Art::heading},
        {{"ALLGEMEINE BEDINGUNGEN", 242, 400}, Art::heading},
        {{"Zwischen den Parteien", 245, 400}, Art::zentriert},
        {{"Randnotiz", 400, 400, false, 8}, Art::randkommentar},
        {{"Anmerkung", 400, 400}, Art::body},
        {{"3. Gewährleistung ........ 7", 71, 400}, Art::toc},
        // A file path is a footer only in the top and bottom bands.
        {{"C:\\Akten\\Vertrag.docx", 71, 100}, Art::skip},
        {{"C:\\Akten\\Vertrag.docx", 71, 400}, Art::body},
        {{"P:Vertrag 7", 71, 130}, Art::skip},
        {{"P:Vertrag 7", 71, 400}, Art::body},
        {{"Semvora vergleicht", 71, 400}, Art::body},
    };
    // Running text that sets the page's left and right edges.
    const std::string fuellung(80, 'x');
    for (const Fall& f : faelle) {
        // 80 characters fill 71 to 471, whose middle is 271. The centred cases sit around the
        // middle of the A4 page instead: 19 capitals from 250 end at 345, which gives 297.5.
        const auto a = absaetze({{{fuellung, 71, 500}, {fuellung, 71, 512}, {fuellung, 71, 524}, f.reihe}});
        // The search is by substring, so a row is found even if it was joined to others. Skipped
        // rows are expected in the list too, marked by their kind and not removed.
        const auto treffer = std::find_if(a.begin(), a.end(), [&](const Absatz& p) {
            return text::to_utf8(p.text).find(f.reihe.text) != std::string::npos;
        });
        ASSERT_NE(treffer, a.end()) << f.reihe.text;
        // Comparing the names makes a failure readable.
        EXPECT_EQ(art_name(treffer->kind), art_name(f.art)) << f.reihe.text << " at " << f.reihe.top;
    }
}

TEST(Zeilen, MarkerAndTextColumn) {
    // The marker and its two blanks take four characters, so the text starts at 71 + 4 * 5 = 91.
    const auto a = absaetze({{{"1.  Der Vertrag beginnt", 71, 300}}});
    ASSERT_EQ(a.size(), 1u);
    EXPECT_TRUE(a[0].has_marker);
    ASSERT_TRUE(a[0].first_tcol);
    EXPECT_EQ(*a[0].first_tcol, 91);  // the capital D
    EXPECT_EQ(a[0].text_x, 91);
    EXPECT_EQ(a[0].marker_x, 71);
}

TEST(Zeilen, ParagraphsJoinSplitWordsAndDropDashFills) {
    struct Fall {
        std::vector<Reihe> reihen;
        std::u32string text;
        bool dashfill = false;
    };
    // The hyphen goes when the next line continues the word and stays before "und". Dashes at the
    // end of the paragraph set dashfill; dashes between words are dropped without setting it.
    const std::vector<Fall> faelle = {
        {{{"Die Vertrags-", 71, 300}, {"laufzeit gilt.", 71, 312}}, U"Die Vertragslaufzeit gilt."},
        {{{"Die Vertrags-", 71, 300}, {"und Kosten.", 71, 312}}, U"Die Vertrags- und Kosten."},
        {{{"Kaufpreis ------------------", 71, 300}}, U"Kaufpreis", true},
        {{{"Betrag ---- und Rest", 71, 300}}, U"Betrag und Rest"},
        // Blanks at the start of the next line or in a run of their own at the end of the line
        // (set in another font) neither keep the hyphen nor stand in the joined word.
        {{{"CD14dim (non-", 71, 300}, {"   classical) Zellen.", 71, 312, false, 10, true}}, U"CD14dim (nonclassical) Zellen."},
        {{{"Die T-", 71, 300}, {"  ", 101, 300, true, 10, true}, {"cell Zahl.", 71, 312}}, U"Die Tcell Zahl."},
        {{{"Die T-", 71, 300}, {"  ", 101, 300, true, 10, true}, {"  und B.", 71, 312, false, 10, true}}, U"Die T- und B."},
    };
    for (const Fall& f : faelle) {
        const auto a = absaetze({f.reihen});
        ASSERT_EQ(a.size(), 1u) << text::to_utf8(f.text);
        EXPECT_EQ(a[0].text, f.text);
        EXPECT_EQ(a[0].dashfill, f.dashfill) << text::to_utf8(f.text);
        // The runs put together must give exactly the paragraph's text, so a hyphen, blank or dash
        // dropped from one has to be dropped from the other.
        std::u32string laeufe;
        for (const auto& l : a[0].runs) laeufe += l.text;
        EXPECT_EQ(laeufe, f.text);
    }
}

TEST(Zeilen, ParagraphBreaksAtMarkersGapsAndShortSentenceEnds) {
    // The rows are 12 points apart up to the marker. The second row ends at 71 + 37 * 5 = 256, far
    // from the edge, and with a full stop, so the third starts a paragraph. The last row breaks
    // off because it lies 64 points below.
    const auto a = absaetze({{
        {"Der erste Satz endet hier mit einem langen Text der bis zum Rand der Seite reicht", 71, 100},
        {"und geht in der zweiten Zeile weiter.", 71, 112},
        {"Ein neuer Absatz nach einem kurzen Satzende beginnt hier und reicht bis zum Rand", 71, 124},
        {"(a) mit einer Marke", 71, 136},
        {"nach einer Luecke", 71, 200},
    }});
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].text, U"Der erste Satz endet hier mit einem langen Text der bis zum Rand der Seite reicht und geht in der zweiten Zeile weiter.");
    EXPECT_EQ(a[2].text, U"(a) mit einer Marke");
    EXPECT_EQ(a[3].text, U"nach einer Luecke");
}

TEST(Zeilen, ABoldTitleAtTheMarginIsNoPartOfTheTextBelowIt) {
    // A title set bold (and larger) at the left margin right above the first paragraph: two
    // paragraphs, the text below not bold.
    const auto a = absaetze({{
        {"Software License Agreement", 71, 100, true, 12},
        {"This agreement is made between the licensor and the licensee named in the order", 71, 114},
        {"form and governs every use of the software.", 71, 126},
        {"Support Terms", 71, 140, true},
        {"Support is given on working days.", 71, 152},
    }});
    // The first title differs in weight and size, the second in weight alone and at the usual
    // pitch of 12 points, and both must stand apart from the text below.
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].text, U"Software License Agreement");
    EXPECT_TRUE(a[0].bold);
    EXPECT_EQ(a[1].text, U"This agreement is made between the licensor and the licensee named in the order form and governs every use of the software.");
    EXPECT_FALSE(a[1].bold);
    EXPECT_EQ(a[2].text, U"Support Terms");
    EXPECT_FALSE(a[3].bold);
}

TEST(Zeilen, ParagraphRunsOverAPageFooter) {
    const std::string voll = "Der Satz reicht ueber die Seite hinaus und fuellt die Zeile bis zum Rand hin";
    const auto a = absaetze({{{voll, 71, 700}, {"Copyright 2016 Beispiel GmbH 9", 71, 790}},
                             {{"Kopfzeile der Seite zehn", 71, 30}, {"und endet auf der naechsten.", 71, 100}}});
    // Footer and header lie between the two halves of the sentence. The joined paragraph comes
    // first and the two skipped rows follow it.
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].text, text::from_utf8(voll) + U" und endet auf der naechsten.");
    EXPECT_EQ(a[1].kind, Art::skip);
    EXPECT_EQ(a[2].kind, Art::skip);
    // A paragraph that ends short after a sentence at the foot of the page still ends there.
    const auto b = absaetze({{{"Ein kurzer Satz.", 71, 700}, {"Seite 9", 71, 790}}, {{"Ein neuer Absatz.", 71, 100}}});
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[2].text, U"Ein neuer Absatz.");
}

TEST(Zeilen, ContentsSplitAndTokens) {
    // The leader dots go, both parts are trimmed, and a line without a leader gives an empty page
    // number.
    EXPECT_EQ(_toc_split(U"3. Gewährleistung ........ 7"), (std::pair<std::u32string, std::u32string>{U"3. Gewährleistung", U"7"}));
    EXPECT_EQ(_toc_split(U" Ohne Punkte "), (std::pair<std::u32string, std::u32string>{U"Ohne Punkte", U""}));
    // There is one gap for each token, namely the blanks after it: none after "a", one after the
    // comma, none after "b". The blanks before the first token are not reported.
    const auto [tokens, gaps] = _toks(U"  a, b");
    EXPECT_THAT(tokens, ::testing::ElementsAre(U"a", U",", U"b"));
    EXPECT_THAT(gaps, ::testing::ElementsAre(U"", U" ", U""));
}

}  // namespace
}  // namespace quarvel::faithful

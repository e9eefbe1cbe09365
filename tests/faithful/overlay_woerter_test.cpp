#include "quarvel/faithful/overlay_woerter.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "quarvel/base/pdf_zeichnen.hpp"
#include "quarvel/base/text.hpp"
#include "tests/faithful/seitenbau.hpp"

namespace quarvel::faithful {
namespace {

using testing::Glyphensatz;

std::vector<std::string> woerter(const OverlayZeile& z) {
    std::vector<std::string> r;
    for (const OverlayWort& w : z.words) r.push_back(text::to_utf8(w.t));
    return r;
}

reading::Zeichen zeichen(std::u32string t, double x0, double x1, double top, double size) {
    reading::Zeichen z;
    z.text = std::move(t);
    z.x0 = x0;
    z.x1 = x1;
    z.top = top;
    z.bottom = top + size;
    z.size = size;
    return z;
}

TEST(OverlayWoerter, WordsOfARowSplitAtBlanksGapsAndRaisedCharacters) {
    reading::BereinigteSeite s = testing::a4_seite();
    testing::zeile(s, "Der Vertrag", 71, 100);
    // A raised 1 glued to "Vertrag", then one after a blank.
    s.chars.push_back(zeichen(U"1", 126, 129, 98, 6));
    s.chars.push_back(zeichen(U"2", 135, 138, 98, 6));
    // A row made only of blanks gives no line.
    s.chars.push_back(zeichen(U" ", 71, 76, 200, 10));
    // A gap wider than 0.28 of the size splits a word without a blank.
    testing::zeile(s, "ab", 71, 300);
    testing::zeile(s, "cd", 84, 300);
    const std::vector<OverlayZeile> z = _seitenzeilen(s.chars, {});
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(woerter(z[0]), (std::vector<std::string>{"Der", "Vertrag", "1", "2"}));
    EXPECT_EQ(woerter(z[1]), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_DOUBLE_EQ(z[0].x0, 71);
    EXPECT_DOUBLE_EQ(z[0].size, 10);
    EXPECT_EQ(text::to_utf8(z[0].text), "Der Vertrag 1 2");
}

// Characters set as a typesetter sets them: each word's glyphs at their advances (5 points),
// joined by the kerns given (negative: closer), the words apart by the gaps given; a blank is
// one character of its own when blanks say so.
void gesetzt(reading::BereinigteSeite& s, const std::vector<std::string>& worte, double x, double top,
             const std::vector<double>& abstaende, double kern = 0, bool blanks = false) {
    for (std::size_t i = 0; i < worte.size(); ++i) {
        for (char32_t c : text::from_utf8(worte[i])) {
            s.chars.push_back(zeichen(std::u32string(1, c), x, x + 5, top, 10));
            x += 5 + kern;
        }
        x -= kern;
        if (i + 1 == worte.size()) break;
        if (blanks) s.chars.push_back(zeichen(U" ", x, x + abstaende[i], top, 10));
        x += abstaende[i];
    }
}

TEST(OverlayWoerter, WordSpacesLeftAsGapsEndWordsWherePopplerEndsThem) {
    std::vector<std::string> texte;
    // A page whose word spaces are gaps, not blank characters (TeX): spaces of 0.25 and 0.15 of
    // the size end words, kerns of 0.05 of it do not.
    reading::BereinigteSeite tex = testing::a4_seite();
    gesetzt(tex, {"Trace-based", "Just-in-Time", "Type"}, 71, 100, {2.5, 1.5}, 0.5);
    // The other column on the same line holds a blank of its own (a quoted code snippet).
    gesetzt(tex, {"var", "x"}, 350, 100, {5.0}, 0, true);
    gesetzt(tex, {"Andreas", "Gal,", "Brendan", "Eich"}, 71, 130, {2.0, 2.0, 2.0}, -0.3);
    // Letter-spaced: its letters stay one word, a wider space still ends it.
    gesetzt(tex, {"T", "I", "T", "E", "L", "N", "E", "U"}, 71, 160, {3, 3, 3, 3, 8, 3, 3});
    // A page whose producer writes blanks: a letter-spaced heading (gaps of 0.2 of the size)
    // stays one word, as the 0.28 rule keeps it.
    reading::BereinigteSeite word = testing::a4_seite();
    gesetzt(word, {"Der", "Vertrag", "gilt", "ab", "heute", "und", "endet", "mit", "dem", "Jahr"}, 71, 100,
            std::vector<double>(9, 2.5), 0, true);
    gesetzt(word, {"A", "B", "S", "C", "H", "N", "I", "T", "T"}, 71, 130, std::vector<double>(8, 2.0));
    for (const auto* seite : {&tex, &word}) {
        std::string t;
        for (const OverlayZeile& z : _seitenzeilen(seite->chars, {})) t += text::to_utf8(z.text) + "|";
        texte.push_back(t);
    }
    EXPECT_EQ(texte[0], "Trace-based Just-in-Time Type var x|Andreas Gal, Brendan Eich|TITEL NEU|");
    EXPECT_EQ(texte[1], "Der Vertrag gilt ab heute und endet mit dem Jahr|ABSCHNITT|");
}

TEST(OverlayWoerter, BaselinesOfLinesAndRaisedWords) {
    reading::BereinigteSeite s = testing::a4_seite();
    testing::zeile(s, "Der Vertrag", 71, 100);
    for (reading::Zeichen& c : s.chars) c.unterlaenge = 2.2F;
    s.chars.push_back(zeichen(U"1", 126, 129, 98, 6));
    s.chars.back().unterlaenge = 1.0F;
    // A descent beyond the box is held within it; characters without one stand on their bottom.
    s.chars.push_back(zeichen(U"x", 71, 76, 200, 10));
    s.chars.back().unterlaenge = 40.0F;
    testing::zeile(s, "ohne", 71, 300);
    const std::vector<OverlayZeile> z = _seitenzeilen(s.chars, {});
    ASSERT_EQ(z.size(), 3u);
    EXPECT_NEAR(z[0].grundlinie, 107.8, 1e-5);
    EXPECT_NEAR(z[0].words[1].grundlinie, 107.8, 1e-5);
    EXPECT_DOUBLE_EQ(z[0].words[2].grundlinie, 104 - 1.0);  // the raised 1 keeps its own
    EXPECT_DOUBLE_EQ(z[1].grundlinie, 200);
    EXPECT_DOUBLE_EQ(z[2].grundlinie, 310);
}

TEST(OverlayWoerter, OutlineNumberPictureBesideItsLine) {
    reading::BereinigteSeite s = testing::a4_seite();
    testing::zeile(s, "Text der Klausel", 100, 100);
    pdf::Bild nummer{.x0 = 80, .x1 = 95, .top = 99, .bottom = 111};
    pdf::Bild zu_weit{.x0 = 20, .x1 = 35, .top = 99, .bottom = 111};
    pdf::Bild zu_hoch{.x0 = 60, .x1 = 90, .top = 90, .bottom = 120};
    const auto z = _seitenzeilen(s.chars, {zu_weit, zu_hoch, nummer});
    ASSERT_EQ(z.size(), 1u);
    ASSERT_TRUE(z[0].marke_x0);
    EXPECT_DOUBLE_EQ(*z[0].marke_x0, 80);
}

OverlaySeite seite_mit(std::vector<std::string> zeilen) {
    reading::BereinigteSeite s = testing::a4_seite();
    double top = 100;
    for (const std::string& z : zeilen) {
        testing::zeile(s, z, 71, top);
        top += 14;
    }
    OverlaySeite o;
    o.W = 595;
    o.H = 842;
    o.lines = _seitenzeilen(s.chars, {});
    return o;
}

TEST(OverlayWoerter, HyphenJoinAcrossLinesAndPages) {
    struct Fall {
        std::string ende, anfang;
        std::optional<std::string> schluessel;
    };
    const std::vector<Fall> faelle = {
        {"Vertrags-", "laufzeit", "Vertragslaufzeit"},
        {"Vertrags-", "und", std::nullopt},  // a suspended compound
        {"A-", "laufzeit", std::nullopt},    // fewer than two characters
        {"1-", "laufzeit", std::nullopt},    // no letter before the hyphen
    };
    for (const Fall& f : faelle) {
        // Across a page break (two letters at least before the hyphen): the foot of one page, the head of the next.
        std::vector<OverlaySeite> seiten{seite_mit({"am Ende " + f.ende}), seite_mit({f.anfang + " weiter"})};
        _trennstriche_zusammenfuehren(seiten);
        const OverlayWort& a = seiten[0].lines.back().words.back();
        const OverlayWort& b = seiten[1].lines.front().words.front();
        if (f.schluessel) {
            EXPECT_EQ(text::to_utf8(*a._key), *f.schluessel);
            EXPECT_TRUE(a.getrennt);
            EXPECT_FALSE(b._key) << f.ende;
        } else {
            EXPECT_EQ(text::to_utf8(*a._key), f.ende);
            EXPECT_TRUE(b._key) << f.ende;
        }
        EXPECT_EQ(text::to_utf8(a.t), f.ende);  // texts and places stay
    }
}

TEST(OverlayWoerter, RecurringHeadersAndPageNumbersGo) {
    std::vector<OverlaySeite> seiten;
    for (int i = 1; i <= 3; ++i) {
        reading::BereinigteSeite s = testing::a4_seite();
        testing::zeile(s, "Kanzlei Muster Rechtsanwaelte", 71, 40);
        testing::zeile(s, "Inhalt des Vertrags Nummer " + std::to_string(i * 7), 71, 300);
        testing::zeile(s, std::to_string(i), 290, 800);
        seiten.push_back({595, 842, _seitenzeilen(s.chars, {})});
    }
    // A single page keeps its header and loses only its page-number line.
    std::vector<OverlaySeite> eine{seiten.front()};
    _kopf_fuss_entfernen(seiten);
    _kopf_fuss_entfernen(eine);
    for (const OverlaySeite& s : seiten) {
        ASSERT_EQ(s.lines.size(), 1u);
        EXPECT_EQ(text::to_utf8(s.lines[0].text).rfind("Inhalt des Vertrags", 0), 0u);
    }
    ASSERT_EQ(eine[0].lines.size(), 2u);
    EXPECT_EQ(text::to_utf8(eine[0].lines[0].text), "Kanzlei Muster Rechtsanwaelte");
}

TEST(OverlayWoerter, FootnoteMarkersAndDeletionSizes) {
    struct Fall {
        std::u32string t;
        double wort, zeile;
        bool marke;
    };
    const std::vector<Fall> faelle = {
        {U"1", 8, 10, true},  {U"**", 8, 10, true}, {U"\u2020", 8, 10, true}, {U"\u00B2", 8, 10, true},
        {U"1", 9, 10, false},  // 9 is not less than 8.5
        {U"1234", 8, 10, false}, {U"a", 8, 10, false}, {U"1", 0, 10, false}, {U"1", std::nan(""), 10, false},
    };
    for (const Fall& f : faelle) {
        OverlayWort w;
        w.t = f.t;
        w.size = f.wort;
        EXPECT_EQ(_ist_fussnotenmarke(w, f.zeile), f.marke) << text::to_utf8(f.t) << " " << f.wort;
    }
    EXPECT_DOUBLE_EQ(_loeschgroesse(11, 11), 11);
    EXPECT_DOUBLE_EQ(_loeschgroesse(8, 11), 11);  // a raised word's deletion in the line size
    EXPECT_DOUBLE_EQ(_loeschgroesse(0, 11), 11);
    EXPECT_DOUBLE_EQ(_loeschgroesse(0, 0), 10);
    EXPECT_DOUBLE_EQ(_loeschgroesse(std::nan(""), 11), 10);
}

TEST(OverlayWoerter, CellsOfALine) {
    auto wort = [](std::u32string t, double x0, double x1) {
        OverlayWort w;
        w.t = std::move(t);
        w.x0 = x0;
        w.x1 = x1;
        w.size = 10;
        return w;
    };
    using Zellen = std::vector<std::vector<std::size_t>>;
    // Words 10 points apart stay together; a gap of 40 (> 3 x 10) opens a cell.
    EXPECT_EQ(_zellen({wort(U"Kaeufer", 71, 110), wort(U"ist", 113, 125), wort(U"X", 165, 172)}, 10), (Zellen{{0, 1}, {2}}));
    // A marker 4 points before its text is a cell of its own; 3 points are not enough.
    EXPECT_EQ(_zellen({wort(U"(a)", 71, 85), wort(U"Text", 89, 110), wort(U"mehr", 113, 130)}, 10), (Zellen{{0}, {1, 2}}));
    EXPECT_EQ(_zellen({wort(U"(a)", 71, 85), wort(U"Text", 88, 110)}, 10), (Zellen{{0, 1}}));
    EXPECT_TRUE(_zellen({}, 10).empty());
}

TEST(OverlayWoerter, WordsAreDrawnToTheirMeasuredWidthWithinBounds) {
    pdf_zeichnen::Blatt blatt;
    blatt.neue_seite(595, 842);
    const double eigen = blatt.textbreite("Vertragsparteien", "Liberation Serif", 11);
    ASSERT_GT(eigen, 0);
    struct Fall {
        double faktor;
        bool gestreckt;
    };
    for (const Fall& f : std::vector<Fall>{{1.5, true}, {0.6, true}, {1.1, true}, {1.51, false}, {0.59, false}, {1.01, false}}) {
        const double ziel = eigen * f.faktor;
        const double b =
            blatt.text_auf_breite(71, 100, "Vertragsparteien", "Liberation Serif", 11, {}, ziel, 0.6, 1.5, 0.015);
        EXPECT_NEAR(b, f.gestreckt ? ziel : eigen, 1e-6) << f.faktor;
    }
}

}  // namespace
}  // namespace quarvel::faithful

#include "quarvel/reading/kopf_fusszeilen.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/blockformat.hpp"

using namespace quarvel;
using namespace quarvel::reading;

namespace {

// One text per page.
Bandtexte je_seite(const std::vector<std::u32string>& texte) {
    Bandtexte aus;
    for (const auto& t : texte) aus.push_back({t});
    return aus;
}

Bandtexte leer(std::size_t seiten) { return Bandtexte(seiten); }

// A line of letters that differs from every other one (no two of them are similar).
std::u32string zufallszeile(unsigned saat) {
    std::u32string aus;
    unsigned x = saat * 2654435761u + 1;
    for (int i = 0; i < 24; ++i) {
        x = x * 1103515245u + 12345u;
        aus += static_cast<char32_t>(U'a' + (x >> 16) % 26);
    }
    return aus;
}

}  // namespace

TEST(RecurringHeaders, Recurrence) {
    struct Fall {
        const char* name;
        Bandtexte oben;
        std::size_t seiten;
        std::set<std::u32string> erwartet;
    };
    const std::u32string a = U"kaufvertrag mueller gmbh / schmidt ag", b = U"kaufvertrag mueller gmbh / schmitt ag";
    // A heading near the top of page 1 of a short licence and a line of text at the top of page
    // 3, 0.75 alike.
    const std::u32string titel = U"terms and conditions for use, reproduction, and distribution",
                         text = U"additional or different license terms and conditions for use, reproduction, or distribution";
    const std::vector<Fall> faelle = {
        {"two similar variants on five pages each", je_seite({a, a, a, a, a, b, b, b, b, b}), 10, {a, b}},
        {"a head on five of ten pages", je_seite({a, a, a, a, a, U"", U"", U"", U"", U""}), 10, {}},
        {"a two-page document needs the line on both pages", je_seite({a, a}), 2, {a}},
        {"a two-page document with the line on one page", je_seite({a, U""}), 2, {}},
        {"a three-page document needs it on two", je_seite({a, a, U"vorwort"}), 3, {a}},
        {"empty texts are ignored", je_seite({U"", U"", U""}), 3, {}},
        {"two body lines that merely resemble each other", je_seite({titel, U"", text}), 3, {}},
        {"the same in a four-page document", je_seite({titel, U"", text, U""}), 4, {}},
        {"a head on three of four pages and a variant of it on the fourth", je_seite({a, a, b, a}), 4, {a, b}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(_recurring_hf_set(f.oben, leer(f.seiten), f.seiten), f.erwartet);
        EXPECT_EQ(_recurring_hf_set(leer(f.seiten), f.oben, f.seiten), f.erwartet);  // bottom bands alike
    }
}

TEST(RecurringHeaders, PageCountsAndVariety) {
    // "Seite 1 von 10" to "Seite 10 von 10": digit runs make them one text.
    std::vector<std::u32string> zaehlung;
    for (int i = 1; i <= 10; ++i) zaehlung.push_back(normalize_hf(text::from_utf8("Seite " + std::to_string(i) + " von 10")));
    EXPECT_EQ(_recurring_hf_set({}, je_seite(zaehlung), 10), (std::set<std::u32string>{U"seite # von #"}));

    // Forty pages whose lines nearest the top are all different sentences: the band is running
    // text, even when one real head recurs among them.
    Bandtexte satzanfaenge;
    for (int i = 0; i < 40; ++i)
        satzanfaenge.push_back({text::from_utf8("der " + std::string(static_cast<std::size_t>(i % 26 + 1), 'x') + " satz nummer " +
                                                std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i / 26))});
    for (int i = 0; i < 30; ++i) satzanfaenge[static_cast<std::size_t>(i)].push_back(U"kopfzeile");
    EXPECT_TRUE(_recurring_hf_set(satzanfaenge, {}, 40).empty());

    // A running head nearest the edge with body lines below it that differ on every page.
    Bandtexte mit_text;
    for (int i = 0; i < 40; ++i)
        mit_text.push_back({U"vertrag ueber die lieferung", zufallszeile(2 * static_cast<unsigned>(i)),
                            zufallszeile(2 * static_cast<unsigned>(i) + 1)});
    EXPECT_EQ(_recurring_hf_set(mit_text, {}, 40), (std::set<std::u32string>{U"vertrag ueber die lieferung"}));
}

TEST(RecurringHeaders, CandidatesOfAPage) {
    auto block = [](const char* t, double top, double bottom) {
        PageBlock b;
        b.text = text::from_utf8(t);
        b.bbox = {50, top, 500, bottom};
        b.page_height = 1000;
        return b;
    };
    const std::vector<PageBlock> bloecke = {block("Text oben 2", 130, 150), block("Kopf 12", 20, 30),     block("Zweite", 40, 50),
                                            block("Dritte", 60, 70),        block("Vierte", 80, 90),      block("Mitte", 500, 510),
                                            block("Fuss 3", 950, 960),      block("Ueber Fuss", 900, 910), block("", 970, 980),
                                            block("Knapp", 880, 890)};
    const auto [oben, unten] = kopf_fuss_kandidaten(bloecke);
    EXPECT_EQ(oben, (std::vector<std::u32string>{U"kopf #", U"zweite", U"dritte"}));
    EXPECT_EQ(unten, (std::vector<std::u32string>{U"fuss #", U"ueber fuss"}));
}

TEST(PageFurniture, PageNumbersThatRecur) {
    EXPECT_FALSE(seitenzahlen_wiederkehrend({}));
    EXPECT_TRUE(seitenzahlen_wiederkehrend({true}));  // one page: numbered is enough
    EXPECT_TRUE(seitenzahlen_wiederkehrend({false, true, true, true, true}));
    EXPECT_FALSE(seitenzahlen_wiederkehrend({false, true, false, false, false}));
    EXPECT_TRUE(seitenzahlen_wiederkehrend({false, false, true, true, false}));  // 2 of the 3 pages from the first on
    EXPECT_FALSE(seitenzahlen_wiederkehrend({true, true, false, false, false}));

    LineFragment nummer;
    nummer.text = U"- 12 -";
    nummer.ymid = 800;
    EXPECT_TRUE(seite_nummeriert({nummer}, 842));
    nummer.ymid = 400;
    EXPECT_FALSE(seite_nummeriert({nummer}, 842));
    EXPECT_FALSE(seite_nummeriert({nummer}, 0));
}

TEST(PageFurniture, KindsOfFurnitureLines) {
    auto zeile = [](const char* t, double ymid, bool ocr_word = false) {
        LineFragment f;
        f.text = text::from_utf8(t);
        f.ymid = ymid;
        f.ocr_word = ocr_word;
        return f;
    };
    struct Fall {
        const char* name;
        LineFragment f;
        bool wiederkehrend, erkannt;
        Randelement art;
    };
    const std::vector<Fall> faelle = {
        {"a bare number at the foot while numbers recur", zeile("12", 800), true, false, Randelement::seitenzier},
        {"a bare number at the foot while they do not", zeile("12", 800), false, false, Randelement::keins},
        {"a page word with a number", zeile("Seite 12", 800), false, false, Randelement::seitenzier},
        {"a bare number in the middle of the page", zeile("12", 400), true, false, Randelement::keins},
        {"a spelled-out page count anywhere", zeile("Satzung Seite 3 von 12", 400), false, false, Randelement::seitenzaehlung},
        {"a misread page word in a recognised foot", zeile("Satzung Seile 3 von 12", 800), false, true, Randelement::seitenzaehlung},
        {"the same from the text layer", zeile("Satzung Seile 3 von 12", 800), false, false, Randelement::keins},
        {"a misread page word in a recognised region", zeile("Satzung Seile 3 von 12", 800, true), false, false,
         Randelement::seitenzaehlung},
        {"a telephone line in the top band that recurs", zeile("Tel. +43 1 234 56", 50), false, false, Randelement::briefkopf},
        {"the same line in the middle", zeile("Tel. +43 1 234 56", 400), false, false, Randelement::keins},
        // A letterhead line on one page only is text: a web address in the last line of a page.
        {"a web address at the foot on one page only", zeile("See https://example.org/terms for the terms.", 800), false,
         false, Randelement::keins},
    };
    const std::set<std::u32string> briefkoepfe{normalize_hf(U"Tel. +43 1 234 56")};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(randelement(f.f, 842, f.wiederkehrend, f.erkannt, briefkoepfe), f.art);
    }
    EXPECT_TRUE(briefkopfzeile_am_rand(zeile("Tel. +43 1 234 56", 50), 842));
    EXPECT_FALSE(briefkopfzeile_am_rand(zeile("Tel. +43 1 234 56", 400), 842));
    EXPECT_FALSE(briefkopfzeile_am_rand(zeile("Seite 3 von 12", 800), 842));
}

// A running head that names the current part changes its words on every page but keeps its
// place and style: it is furniture. The first lines of running text, at the same place on every
// page but followed at the line pitch, are not; nor is a head on two pages only, or one whose
// place or size wanders.
TEST(RecurringHeaders, HeadsOfOneShapeWithChangingWords) {
    const auto zeile = [](double top, std::u32string text, double size = 9, bool italic = true, double x0 = 300) {
        PageBlock b;
        b.bbox = {x0, top, x0 + 6 * static_cast<double>(text.size()) * size / 11, top + size * 1.15};
        b.text = std::move(text);
        b.page_height = 842;
        b.size = size;
        b.italic = italic;
        b.font = "Serif";
        return b;
    };
    // A page: its head (if any), then running text at a pitch of 13 points from top 80.
    const auto seite = [&](std::optional<PageBlock> kopf, int n, double text_top = 80) {
        std::vector<PageBlock> s;
        if (kopf) s.push_back(*kopf);
        for (int k = 0; k < 6; ++k) s.push_back(zeile(text_top + 13 * k, U"body line " + text::from_utf8(std::to_string(n * 10 + k)), 11, false, 72));
        return s;
    };
    const std::u32string teile[] = {U"Agreement \u2014 Part I Scope", U"Agreement \u2014 Part II Payment and Risk",
                                    U"Agreement \u2014 Part III Term", U"Agreement \u2014 Part IV Exit"};
    struct Fall {
        const char* name;
        std::vector<std::vector<PageBlock>> seiten;
        std::size_t erwartet;
    } faelle[] = {
        {"a head on each of three pages",
         {seite(zeile(40, teile[0]), 0), seite(zeile(40, teile[1]), 1), seite(zeile(40, teile[2]), 2)}, 3},
        {"no head: the first lines of running text", {seite({}, 0, 50), seite({}, 1, 50), seite({}, 2, 50), seite({}, 3, 50)}, 0},
        {"two pages only", {seite(zeile(40, teile[0]), 0), seite(zeile(40, teile[1]), 1)}, 0},
        {"the size wanders",
         {seite(zeile(40, teile[0]), 0), seite(zeile(40, teile[1], 10), 1), seite(zeile(40, teile[2], 11), 2)}, 0},
        {"the place wanders",
         {seite(zeile(30, teile[0]), 0), seite(zeile(40, teile[1]), 1), seite(zeile(50, teile[2]), 2)}, 0},
        {"set close above the text",
         {seite(zeile(70, teile[0]), 0), seite(zeile(70, teile[1]), 1), seite(zeile(70, teile[2]), 2)}, 0},
    };
    for (const Fall& f : faelle) EXPECT_EQ(_formgleiche_kopf_fuss(f.seiten).size(), f.erwartet) << f.name;
}

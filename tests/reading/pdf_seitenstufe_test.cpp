#include "quarvel/reading/pdf_seitenstufe.hpp"

#include <gtest/gtest.h>

#include "quarvel/reading/blockformat.hpp"
#include "zeilenbau.hpp"

using namespace quarvel;
using namespace quarvel::reading;
using namespace quarvel::testing;

namespace {

// A word of letters that differs from line to line.
std::string wort(unsigned saat) {
    std::string aus;
    unsigned x = saat * 2654435761u + 7;
    for (int i = 0; i < 9; ++i) {
        x = x * 1103515245u + 12345u;
        aus += static_cast<char>('a' + (x >> 16) % 26);
    }
    return aus;
}

// A page of the contract: a running head, body lines and the page number at the foot.
Arbeitsseite vertragsseite(int nummer, bool mit_nummer = true) {
    std::vector<Zeilenglied> g = zeichen("Kaufvertrag Mueller / Schmidt", 72, 40);
    for (unsigned i = 0; i < 20; ++i) {
        const unsigned saat = 100 * static_cast<unsigned>(nummer) + 3 * i;
        anhaengen(g, zeichen("Der " + wort(saat) + " " + wort(saat + 1) + " und " + wort(saat + 2) + ".", 72, 100 + 14 * i));
    }
    if (mit_nummer) anhaengen(g, zeichen("- " + std::to_string(nummer) + " -", 280, 800));
    Arbeitsseite s;
    s.hoehe = 842;
    s.fragmente = spalten_fragmente(g, 595, 842);
    return s;
}

}  // namespace

TEST(PageStage, FurnitureLeavesTheBlocks) {
    std::vector<Arbeitsseite> seiten;
    for (int i = 1; i <= 5; ++i) seiten.push_back(vertragsseite(i, i > 1));
    auto zaehlung = vertragsseite(6);
    const auto zeichen_ = zeichen("Satzung Seite 6 von 6", 72, 420);
    for (auto& f : _pdf_chars_to_line_fragments(std::span<const Zeilenglied>(zeichen_), 842)) zaehlung.fragmente.push_back(f);
    seiten.push_back(zaehlung);
    const Seitenstufe stufe = _seitenstufe(seiten);
    ASSERT_EQ(stufe.bloecke.size(), 6u);
    EXPECT_TRUE(stufe.entfernt[0].empty());
    ASSERT_EQ(stufe.entfernt[1].size(), 1u);
    EXPECT_EQ(stufe.entfernt[1][0].second, Randelement::seitenzier);
    EXPECT_EQ(stufe.entfernt[5].size(), 2u);
    EXPECT_EQ(stufe.seitenzaehlungen, std::vector<std::u32string>{U"Satzung Seite 6 von 6"});
    EXPECT_EQ(stufe.bloecke[1].size(), 21u);  // head and body lines

    const auto menge = kopf_fuss_menge(stufe.bloecke);
    EXPECT_EQ(menge, (std::set<std::u32string>{U"kaufvertrag mueller / schmidt"}));
    EXPECT_TRUE(kopf_fuss_menge({stufe.bloecke[0]}).empty());  // one page
}

TEST(PageStage, ALetterheadLineIsFurnitureOnlyWhereItRecurs) {
    // The telephone line stands at the top of both pages; the web address at the foot of the
    // second page only is text of that page.
    std::vector<Arbeitsseite> seiten;
    for (int i = 1; i <= 2; ++i) {
        auto s = vertragsseite(i, false);
        auto g = zeichen("Tel. +43 1 234 56", 72, 20);
        if (i == 2) anhaengen(g, zeichen("Terms at https://example.org/terms apply.", 72, 790));
        for (auto& f : _pdf_chars_to_line_fragments(std::span<const Zeilenglied>(g), 842)) s.fragmente.push_back(f);
        seiten.push_back(std::move(s));
    }
    const Seitenstufe stufe = _seitenstufe(seiten);
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(stufe.entfernt[i].size(), 1u) << i;
        EXPECT_EQ(stufe.entfernt[i][0].second, Randelement::briefkopf);
        EXPECT_EQ(stufe.entfernt[i][0].first.text, U"Tel. +43 1 234 56");
    }
    EXPECT_EQ(stufe.bloecke[1].back().text, U"Terms at https://example.org/terms apply.");
}

TEST(PageStage, MostlyRepeatedTextIsNoHeader) {
    // Every page holds nothing but the same two lines: they are the text, not its furniture.
    std::vector<std::vector<PageBlock>> seiten;
    for (int i = 0; i < 4; ++i) {
        PageBlock kopf;
        kopf.text = U"Preisliste";
        kopf.bbox = {72, 40, 300, 50};
        kopf.page_height = 842;
        PageBlock text = kopf;
        text.text = U"Kurz";
        text.bbox = {72, 400, 300, 410};
        seiten.push_back({kopf, text});
    }
    EXPECT_TRUE(kopf_fuss_menge(seiten).empty());
}

TEST(PageStage, LeftAndRightPagesKeepRunningHeadsOfTheirOwn) {
    // The title heads the even pages, the chapter the odd ones: each on half of the pages.
    const auto seiten = [](std::size_t anzahl) {
        std::vector<std::vector<PageBlock>> aus;
        for (std::size_t i = 0; i < anzahl; ++i) {
            PageBlock kopf;
            kopf.text = i % 2 ? U"Kapitel Haftung" : U"Kaufvertrag Mueller / Schmidt";
            kopf.bbox = {72, 40, 300, 50};
            kopf.page_height = 842;
            PageBlock text = kopf;
            text.text = U"Der Mieter zahlt die Miete monatlich im Voraus, Absatz " + text::from_utf8(std::to_string(i)) +
                        U", und haftet fuer jeden Schaden an der Mietsache.";
            text.bbox = {72, 400, 520, 410};
            aus.push_back({kopf, text});
        }
        return aus;
    };
    // Twenty pages: ten of each, below the 60 % that one head needs over the whole document.
    EXPECT_EQ(kopf_fuss_menge(seiten(20)), (std::set<std::u32string>{U"kapitel haftung", U"kaufvertrag mueller / schmidt"}));
}

TEST(PageStage, ColumnsGetTheirIndex) {
    std::vector<Zeilenglied> g;
    for (int i = 0; i < 12; ++i) {
        anhaengen(g, zeichen("Links " + std::to_string(i) + " deutscher Text der Spalte", 50, 100 + 12 * i));
        anhaengen(g, zeichen("Right " + std::to_string(i) + " english column text", 320, 100 + 12 * i));
    }
    const auto fs = spalten_fragmente(g, 595, 842);
    ASSERT_EQ(fs.size(), 24u);
    EXPECT_EQ(fs[0].col, 0);
    EXPECT_EQ(fs[12].col, 1);
    EXPECT_EQ(text::to_utf8(fs[12].text), "Right 0 english column text");
    Arbeitsseite s;
    s.fragmente = fs;
    s.hoehe = 842;
    const auto stufe = _seitenstufe({s});
    ASSERT_EQ(stufe.bloecke[0].size(), 1u);  // each column one cell, side by side
    EXPECT_TRUE(stufe.bloecke[0][0].paired);
    EXPECT_TRUE(text::starts_with(stufe.bloecke[0][0].text, U"Links 0 deutscher Text der Spalte Links 1"));
    EXPECT_NE(stufe.bloecke[0][0].text.find(U"\tRight 0 english"), std::u32string::npos);
}

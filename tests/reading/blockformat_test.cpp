#include "quarvel/reading/blockformat.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"

using namespace quarvel;
using namespace quarvel::reading;

namespace {
std::u32string u(const std::string& s) { return text::from_utf8(s); }
}  // namespace

TEST(Blockformat, HeadingShapes) {
    EXPECT_TRUE(ist_ueberschriftenzeile(u("Artikel 3 Haftung")));
    EXPECT_FALSE(ist_ueberschriftenzeile(u("Der Mieter zahlt.")));
    EXPECT_FALSE(ist_ueberschriftenzeile(u("Haftung. Der Mieter haftet nicht")));
    EXPECT_TRUE(ist_ueberschriftenzeile(u("Abs. 3 Nr. 2")));
    EXPECT_FALSE(ist_ueberschriftenzeile(u("eins zwei drei vier fünf sechs sieben acht neun zehn elf zwölf dreizehn")));
    EXPECT_FALSE(ist_ueberschriftenzeile(u("  ")));
}

TEST(Blockformat, ShortOutlineHeadings) {
    EXPECT_TRUE(ist_kurze_gliederungszeile(u("2. Haftung des Mieters")));
    EXPECT_TRUE(ist_kurze_gliederungszeile(u("(a) Pflichten (allgemein)")));
    EXPECT_FALSE(ist_kurze_gliederungszeile(u("2. Haftung des Mieters, soweit")));
    EXPECT_FALSE(ist_kurze_gliederungszeile(u("2. Haftung und")));
    EXPECT_FALSE(ist_kurze_gliederungszeile(u("Haftung des Mieters")));
    EXPECT_FALSE(ist_kurze_gliederungszeile(u("3. Frist 2024")));
}

TEST(Blockformat, HeaderAndFooterComparisonForm) {
    EXPECT_EQ(normalize_hf(u("  Seite 3  von\t12 ")), u("seite # von #"));
    EXPECT_EQ(normalize_hf(u("Vertrag 2024-01")), u("vertrag #-#"));
}

namespace {

PageBlock block(const std::string& t, double size, bool bold = false, double x0 = 72, double x1 = 523) {
    PageBlock b;
    b.text = u(t);
    b.size = size;
    b.bold = bold;
    b.bbox = {x0, 100, x1, 100 + size};
    b.page_height = 842;
    return b;
}

}  // namespace

TEST(Blockformat, FormatFromFontMetrics) {
    struct Fall {
        const char* name;
        PageBlock b;
        int halbpunkte, ebene;
    };
    const std::vector<Fall> faelle = {
        {"1.5 times the base size is a level-1 heading", block("Titel", 16.5), 33, 1},
        {"1.25 times is level 2", block("Titel", 13.75), 28, 2},
        {"1.1 times and bold is level 3", block("Titel", 12.5, true), 25, 3},
        {"1.1 times without bold is none", block("Titel", 12.5), 25, 0},
        {"half points round half to even", block("Text", 10.25), 20, 0},
        {"no size, no size and no level", block("Text", 0), 0, 0},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const engine::ParaFormat fmt = _pdf_block_format(f.b, 11);
        EXPECT_EQ(fmt.size_halfpt, f.halbpunkte);
        EXPECT_EQ(fmt.heading, f.ebene);
        EXPECT_EQ(fmt.quelle, "pdf");
    }
    PageBlock b = block("Text", 11);
    b.italic = true;
    b.font = "Arial";
    b.unsichere = {U"Tcxt"};
    const auto fmt = _pdf_block_format(b, 11);
    EXPECT_TRUE(fmt.italic);
    EXPECT_EQ(fmt.font, "Arial");
    EXPECT_EQ(fmt.unsichere, std::vector<std::u32string>{U"Tcxt"});
}

TEST(Blockformat, RecognisedLayout) {
    struct Fall {
        const char* name;
        PageBlock b;
        bool allein;
        int ebene;
        bool fett;
        std::string ausrichtung;
    };
    const std::string artikel = "Artikel 3 Pflichten der Vertragsparteien bei der Lieferung";  // 59 characters
    const std::string satz = "Der Mieter zahlt die Miete bis zum dritten.";  // 43 characters
    const std::vector<Fall> faelle = {
        {"a lone section marker is a level-2 heading", block("§ 3", 18, true), false, 2, true, ""},
        {"a nearly empty page gets no heading", block("§ 3", 18), true, 0, false, ""},
        {"a capitalised word is a level-1 heading", block("VERTRAGSGEG", 11), false, 1, true, ""},
        {"a long Artikel line at the margin is none", block(artikel, 11), false, 0, false, "both"},
        {"the same line free of both margins is level 2", block(artikel, 11, false, 145, 450), false, 2, true, "center"},
        {"a short heading-shaped line in the middle is centred", block("Anlage", 11, false, 207, 388), false, 2, true, "center"},
        {"a short sentence in the middle is centred", block("Siehe oben.", 11, false, 207, 388), false, 0, false, "center"},
        {"a sentence at the margin is justified", block(satz, 11, false, 72, 400), false, 0, false, "both"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        engine::ParaFormat fmt = _pdf_block_format(f.b, 11);
        _refine_ocr_layout(fmt, f.b, 72, 523, f.allein);
        EXPECT_EQ(fmt.size_halfpt, 22);
        EXPECT_EQ(fmt.heading, f.ebene);
        EXPECT_EQ(fmt.bold, f.fett);
        EXPECT_EQ(fmt.align, f.ausrichtung);
    }
}

TEST(Blockformat, RejoiningSplitParagraphs) {
    auto paar = [](const char* t, int heading = 0, bool vollzeile = false) {
        engine::ParaFormat f;
        f.heading = heading;
        f.vollzeile = vollzeile;
        return Absatzpaar{u(t), f};
    };
    struct Fall {
        const char* name;
        std::vector<Absatzpaar> paare;
        bool ocr;
        std::vector<std::string> erwartet;
    };
    const std::string lang(118, 'x');
    const std::vector<Fall> faelle = {
        {"a line ending in a lower-case letter continues", {paar("Der Mieter haftet bei grober"), paar("Fahrlaessigkeit.")}, false,
         {"Der Mieter haftet bei grober Fahrlaessigkeit."}},
        {"a short line before a capital does not", {paar("Der Mieter"), paar("Fahrlaessigkeit.")}, false,
         {"Der Mieter", "Fahrlaessigkeit."}},
        {"a hyphen at the line end joins the word", {paar("Die Vertrags-"), paar("laufzeit betraegt zwei Jahre.")}, false,
         {"Die Vertragslaufzeit betraegt zwei Jahre."}},
        {"an abbreviation before a digit ends the paragraph", {paar("gemaess Abs."), paar("3 des Vertrages")}, false,
         {"gemaess Abs.", "3 des Vertrages"}},
        {"an abbreviation before a lower-case word continues", {paar("gemaess Abs."), paar("des Vertrages")}, false,
         {"gemaess Abs. des Vertrages"}},
        {"an outline marker never continues", {paar("Der Mieter haftet bei grober"), paar("(3) Die Haftung")}, false,
         {"Der Mieter haftet bei grober", "(3) Die Haftung"}},
        {"a bullet opens a list item of its own", {paar("\u2022 Merging documents or presentations"), paar("\u2022 OLE embedding")},
         false, {"\u2022 Merging documents or presentations", "\u2022 OLE embedding"}},
        {"a colon ends the paragraph", {paar("Die Parteien vereinbaren:"), paar("die Lieferung")}, false,
         {"Die Parteien vereinbaren:", "die Lieferung"}},
        {"an open bracket keeps a colon open", {paar("Die Parteien (siehe unten:"), paar("die Lieferung)")}, false,
         {"Die Parteien (siehe unten: die Lieferung)"}},
        {"a long line with a misread colon continues under recognised layout",
         {paar((lang + " a:").c_str()), paar("Die Lieferung")}, true, {lang + " a: Die Lieferung"}},
        {"the same line from a text layer does not", {paar((lang + " a:").c_str()), paar("Die Lieferung")}, false,
         {lang + " a:", "Die Lieferung"}},
        {"texts with a tab are never joined", {paar("Kaufpreis\tder"), paar("vereinbarte Betrag")}, false,
         {"Kaufpreis\tder", "vereinbarte Betrag"}},
        {"a heading is never joined", {paar("Haftung des Mieters", 2), paar("die Haftung")}, false,
         {"Haftung des Mieters", "die Haftung"}},
        {"a short outline heading before a capital stays apart", {paar("2. Haftung des Mieters"), paar("Der Mieter haftet.")}, false,
         {"2. Haftung des Mieters", "Der Mieter haftet."}},
        {"unless it fills the line", {paar("2. Haftung des Mieters", 0, true), paar("Der Mieter haftet.")}, false,
         {"2. Haftung des Mieters Der Mieter haftet."}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        std::vector<std::string> texte;
        for (const auto& [t, fmt] : _rejoin_split_pairs(f.paare, f.ocr)) texte.push_back(text::to_utf8(t));
        EXPECT_EQ(texte, f.erwartet);
    }
    std::vector<std::size_t> anfaenge;
    auto zweites = paar("fortgesetzt");
    zweites.second.unsichere = {U"fortgcsetzt"};
    const auto verbunden = _rejoin_split_pairs({paar("Erster Satz."), paar("Der Mieter haftet bei grober"), zweites}, false, &anfaenge);
    EXPECT_EQ(anfaenge, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(verbunden[1].second.unsichere, std::vector<std::u32string>{U"fortgcsetzt"});
}

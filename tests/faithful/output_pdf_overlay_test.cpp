#include "quarvel/faithful/output_pdf_overlay.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/pdf_zeichnen.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/faithful/anmeldung.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/tabellengitter.hpp"
#include "quarvel/reports/output_pdf.hpp"
#include "quarvel/reports/output_pdf_annotated.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"
#include "tests/faithful/seitenbau.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/pdfbau.hpp"

namespace quarvel::faithful {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A line of running text of its own wording (number i).
std::string zeile(int i) {
    static const char* const worte[] = {"Pflicht", "Lieferung", "Frist", "Zahlung", "Gewähr", "Mangel", "Haftung", "Kunde",
                                        "Ware", "Preis", "Recht", "Vertrag", "Partei", "Schaden", "Ersatz", "Termin"};
    std::string z = "Satz" + std::to_string(i);
    for (int k = 0; k < 8; ++k) z += std::string(" ") + worte[(i * 5 + k * (i % 3 + 3)) % std::size(worte)];
    return z;
}

// A contract of two pages of 30 lines. The revised version drops the word "unverzueglich" from
// line 8, adds "schriftlich" to line 40 and a picture on page 2.
void vertrag(const fs::path& ziel, bool neu) {
    pdf_zeichnen::Blatt blatt;
    for (int s = 0; s < 2; ++s) {
        blatt.neue_seite(595.28, 841.89);
        for (int i = 0; i < 30; ++i) {
            const int n = s * 30 + i;
            std::string t = zeile(n);
            if (n == 8) t = neu ? "Der Kaeufer zahlt den Preis nach Rechnung." : "Der Kaeufer zahlt den Preis unverzueglich nach Rechnung.";
            if (n == 40 && neu) t += " schriftlich";
            blatt.text(71, 150 + 14 * i + (s == 1 && i >= 10 ? 120 : 0), t, "Liberation Serif", 11, {});
        }
        if (s == 1 && neu) {
            // With a soft mask: its left half transparent.
            std::vector<std::uint8_t> px(40 * 20 * 3), alpha(40 * 20);
            for (std::size_t k = 0; k < px.size(); ++k) px[k] = static_cast<std::uint8_t>((k * 37) % 251);
            for (std::size_t k = 0; k < alpha.size(); ++k) alpha[k] = k % 40 < 20 ? 0 : 255;
            blatt.rgb_bild(100, 300, 200, 100, px.data(), 40, 20, alpha.data());
        }
    }
    testing::write_file(ziel, blatt.abschliessen());
}

std::vector<std::string> woerter_von(const std::string& t) {
    std::vector<std::string> r;
    for (const auto& w : text::split(text::from_utf8(t))) r.push_back(text::to_utf8(w));
    return r;
}

class Overlay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ordner_ = new testing::ScratchDir;
        vertrag(alt(), false);
        vertrag(neu(), true);
        ergebnis_ = new engine::CompareResult(
            engine::compare(reading::extract(alt(), {}).paragraphs, reading::extract(neu(), {}).paragraphs));
    }
    static void TearDownTestSuite() {
        delete ergebnis_;
        delete ordner_;
    }
    static fs::path alt() { return ordner_->path() / "alt.pdf"; }
    static fs::path neu() { return ordner_->path() / "neu.pdf"; }
    static inline testing::ScratchDir* ordner_ = nullptr;
    static inline engine::CompareResult* ergebnis_ = nullptr;
};

TEST_F(Overlay, RedlineOnTheRevisedPagesWithTheAppendix) {
    engine::CompareResult r = *ergebnis_;
    const std::size_t textaenderungen = r.changes.size();
    ASSERT_GE(textaenderungen, 2u);
    std::vector<std::string> phasen;
    FaithfulOptionen o;
    o.on_progress = [&](std::string_view phase, int, int) {
        if (phasen.empty() || phasen.back() != phase) phasen.emplace_back(phase);
    };
    const fs::path pdf = ordner_->path() / "overlay.pdf";
    ASSERT_EQ(build_overlay_redline_pdf(alt(), neu(), pdf, &r, o), pdf);
    EXPECT_THAT(phasen, ::testing::ElementsAre("read", "draw", "write"));
    ASSERT_TRUE(testing::qpdf_sauber(pdf));

    // One finding for the new picture.
    const auto bilder = std::count_if(r.changes.begin(), r.changes.end(), [](const auto& c) { return c.kind == "objekt_ins"; });
    EXPECT_EQ(bilder, 1);
    EXPECT_EQ(r.changes.size(), textaenderungen + 1);

    // The body's words: every word of the revised PDF in order, the deleted word once.
    std::string koerper;
    for (int s = 1; s <= 2; ++s) koerper += testing::pdf_text(pdf, s) + "\n";
    const auto aus = woerter_von(koerper);
    const auto soll = woerter_von(testing::pdf_text(neu()));
    std::size_t k = 0;
    for (const std::string& w : aus)
        if (k < soll.size() && w == soll[k]) ++k;
    EXPECT_EQ(k, soll.size()) << "missing from the overlay in order: " << (k < soll.size() ? soll[k] : "");
    EXPECT_EQ(std::count(aus.begin(), aus.end(), "unverzueglich"), 1);
    EXPECT_THAT(testing::pdf_text(pdf), HasSubstr("Haftungsausschluss"));  // the appendix follows

    // Every text change has its place; the links of the appendix lead to places that exist.
    const auto ziele = testing::pdf_ziele(pdf);
    for (const auto& c : r.changes)
        if (c.kind != "objekt_ins") {
            EXPECT_TRUE(ziele.count("svaend_" + std::to_string(c.number))) << c.number;
        }
    EXPECT_FALSE(testing::pdf_verweise(pdf).empty());
    for (const auto& v : testing::pdf_verweise(pdf))
        if (!v.ziel.empty()) {
            EXPECT_TRUE(ziele.count(v.ziel)) << v.ziel;
        }

    // The new picture is framed blue on page 2 (the frame's left edge at x 100).
    const auto bild = testing::pdf_seitenbild(pdf, 2, 72);
    int blau = 0;
    for (int y = 260; y < 460; ++y) {
        const auto f = bild.farbe(99, y);
        blau += f[2] > 120 && f[0] < 60;
    }
    EXPECT_GT(blau, 50);
    // Redrawn with its transparency.
    const auto pixel = pdf::Dokument::oeffnen(pdf).bildpixel(1);
    EXPECT_TRUE(std::any_of(pixel.begin(), pixel.end(), [](const pdf::Bildpixel& p) {
        return p.breite == 40 && p.alpha.size() == 800 && p.alpha.front() == 0 && p.alpha.back() == 255;
    }));

    // An unchanged line stands on its source baseline (underlines and rules drawn beside it
    // stay under it).
    auto grundlinie = [](const fs::path& datei) {
        const auto g = pdf::Dokument::oeffnen(datei).seite(0).glyphen;
        const auto satz = std::find_if(g.begin(), g.end(), [](const pdf::Glyphe& x) { return x.text == U"S"; });
        return satz == g.end() ? -1.0 : satz->bottom - satz->unterlaenge;
    };
    EXPECT_NEAR(grundlinie(pdf), 150.0, 0.3);
    EXPECT_NEAR(grundlinie(neu()), 150.0, 0.3);
}

TEST(OverlaySpalten, ColumnsStayApartAndDeletedWordsStayInTheirColumn) {
    // Both columns on one grid, as TeX sets them; a full line of the left column lost two words,
    // which the redline shows where they stood, and took up others at its end.
    testing::ScratchDir ordner;
    const fs::path alt = ordner.path() / "alt.pdf", neu = ordner.path() / "neu.pdf";
    testing::pdf_schreiben(alt, {testing::zweispaltige_seite(false, 0)});
    testing::pdf_schreiben(neu, {testing::zweispaltige_seite(true, 0)});
    engine::CompareResult r = engine::compare(reading::extract(alt, {}).paragraphs, reading::extract(neu, {}).paragraphs);
    ASSERT_FALSE(r.changes.empty());
    const fs::path pdf = ordner.path() / "overlay.pdf";
    build_overlay_redline_pdf(alt, neu, pdf, &r);
    ASSERT_TRUE(testing::qpdf_sauber(pdf));

    // Nothing is drawn across the gutter, and no glyph covers another.
    const auto glyphen = pdf::Dokument::oeffnen(pdf).seite(0).glyphen;
    std::vector<const pdf::Glyphe*> sichtbar;
    for (const auto& g : glyphen)
        if (!text::is_space(g.text) && g.top > 100 && g.top < 800) sichtbar.push_back(&g);
    for (const auto* g : sichtbar) EXPECT_FALSE(g->x0 < 296 && g->x1 > 300) << text::to_utf8(g->text) << " at " << g->x0 << ", " << g->top;
    int ueberdeckt = 0;
    for (std::size_t i = 0; i < sichtbar.size(); ++i)
        for (std::size_t k = i + 1; k < sichtbar.size(); ++k) {
            const auto& a = *sichtbar[i];
            const auto& b = *sichtbar[k];
            // kerned pairs ("Te") overlap a little
            ueberdeckt += std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > 0.5 * std::min(a.x1 - a.x0, b.x1 - b.x0) &&
                          std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > 2;
        }
    EXPECT_EQ(ueberdeckt, 0);

    // The deleted words once, and every word of the revised page in order (pdftotext without its
    // layout mode reads the columns one after the other).
    auto spaltentext = [](const fs::path& datei) {
        return testing::run_command("pdftotext -q -enc UTF-8 -f 1 -l 1 " + testing::shell_quote(datei.string()) + " -").output;
    };
    const auto aus = woerter_von(spaltentext(pdf));
    EXPECT_EQ(std::count(aus.begin(), aus.end(), "gern"), 1);
    const auto soll = woerter_von(spaltentext(neu));
    std::size_t k = 0;
    for (const std::string& w : aus)
        if (k < soll.size() && w == soll[k]) ++k;
    EXPECT_EQ(k, soll.size()) << "missing from the overlay in order: " << (k < soll.size() ? soll[k] : "");
}

TEST(OverlayTabelle, CellsAreReadCellByCellAndTheGridStays) {
    // A ruled price table whose descriptions wrap: the amount beside a wrapped description and
    // a word on its second line changed.
    beim_leser_anmelden();  // as the program's start does: the reading reads ruled tables by their cells
    testing::ScratchDir ordner;
    const fs::path alt = ordner.path() / "alt.pdf", neu = ordner.path() / "neu.pdf";
    testing::tabellen_pdf(alt, false);
    testing::tabellen_pdf(neu, true);
    reading::ExtractOptions o;
    o.marken_behalten = true;
    const auto gelesen = reading::extract(neu, o).paragraphs;
    EXPECT_THAT(gelesen, ::testing::Contains(U"Support\tSupport and maintenance per contract year, with updates and answers within two "
                                             U"working days\t4,250"));
    engine::CompareResult r = engine::compare(reading::extract(alt, o).paragraphs, gelesen);
    // The entries name the wording of the cells: the amount a cell of its own, never inside the
    // description ("per 3,750 calendar year").
    std::string alt_text, neu_text;
    for (const auto& c : r.changes) {
        alt_text += text::to_utf8(c.old_text) + "\n";
        neu_text += text::to_utf8(c.new_text) + "\n";
    }
    EXPECT_THAT(alt_text, HasSubstr("maintenance per calendar year, with updates and answers within two working days 3,750"));
    EXPECT_THAT(neu_text, HasSubstr("maintenance per contract year, with updates and answers within two working days 4,250"));

    const fs::path pdf = ordner.path() / "overlay.pdf";
    build_overlay_redline_pdf(alt, neu, pdf, &r);
    reading::gitterfinder_eintragen({});
    const auto seite = pdf::Dokument::oeffnen(pdf).seite(0);
    // Both amounts stand in the fee column, and no word of the table crosses a rule of its grid.
    auto wort_links = [&](const std::u32string& w) {
        std::u32string t;
        double anfang = 0;
        for (std::size_t i = 0; i < seite.glyphen.size(); ++i) {
            const auto& g = seite.glyphen[i];
            const bool weiter = i > 0 && std::abs(g.x0 - seite.glyphen[i - 1].x1) < 1 && std::abs(g.top - seite.glyphen[i - 1].top) < 1;
            if (!weiter) anfang = g.x0;
            t = weiter ? t + g.text : g.text;
            if (t == w) return anfang;
        }
        return -1.0;
    };
    EXPECT_GT(wort_links(U"3,750"), 440);
    EXPECT_GT(wort_links(U"4,250"), 440);
    double tabelle_unten = 0;
    for (const auto& l : seite.linien)
        if (std::abs(l.bottom - l.top) < 1) tabelle_unten = std::max(tabelle_unten, l.top);
    for (const auto& g : seite.glyphen)
        for (double x : {160.0, 440.0})
            EXPECT_FALSE(g.x0 < x - 0.5 && g.x1 > x + 0.5 && g.top > 100 && g.bottom < tabelle_unten) << text::to_utf8(g.text);
    // Every upright rule of the grid is drawn from the table's top rule down to its foot (which
    // the grown row moved down), the outer ones too.
    EXPECT_GT(tabelle_unten, 100 + 179);  // the rows' heights in the source
    for (double x : {60.0, 160.0, 440.0, 530.0}) {
        double laenge = 0;
        for (const auto& l : seite.linien)
            if (std::abs(l.x0 - x) < 1 && std::abs(l.x1 - x) < 1) laenge += l.bottom - l.top;
        EXPECT_NEAR(laenge, tabelle_unten - 100, 1.0) << x;
    }
}

TEST(OverlayTabelle, ATableThatLeavesTheSpaceAboutItsRuleFreeIsReadByItsRowsNotAsColumns) {
    // A ruled table of calls, declarations left and wrapped descriptions right, leaves the space
    // about its middle rule free on nearly every line, as the gutter of a page of two columns
    // does. It is read row by row all the same: each declaration with its own description, and
    // the end of a declaration that runs over the rule stays with it.
    beim_leser_anmelden();
    testing::ScratchDir ordner;
    const fs::path alt = ordner.path() / "alt.pdf", neu = ordner.path() / "neu.pdf";
    testing::aufruftabelle_pdf(alt, false);
    testing::aufruftabelle_pdf(neu, true);
    reading::ExtractOptions o;
    o.marken_behalten = true;
    const auto gelesen = reading::extract(alt, o).paragraphs;
    EXPECT_THAT(gelesen, ::testing::Contains(U"size_t hart_id(void);\tGet ID of current hart, in range [0, num_harts()-1]."));
    EXPECT_THAT(gelesen, ::testing::Contains(U"void remote_sfence_vm( const uintptr_t* harts, size_t asid);\tInstruct other harts to execute "
                                             U"SFENCE.VM. harts points to a bitmask of remote hart IDs; NULL indicates all harts. asid "
                                             U"holds the address-space ID; 0 indicates all address spaces."));
    for (const auto& p : gelesen) EXPECT_FALSE(p.find(U"get_config") != p.npos && p.find(U"hart_id") != p.npos) << text::to_utf8(p);
    engine::CompareResult r = engine::compare(gelesen, reading::extract(neu, o).paragraphs);
    ASSERT_EQ(r.changes.size(), 1u);
    EXPECT_THAT(text::to_utf8(r.changes[0].old_text), HasSubstr("num_harts()-1]."));
    EXPECT_THAT(text::to_utf8(r.changes[0].new_text), HasSubstr("number of harts - 1]."));

    // The overlay sets the new range inside the description's cell, and the declaration's end
    // stays whole left of the rule.
    const fs::path pdf = ordner.path() / "overlay.pdf";
    build_overlay_redline_pdf(alt, neu, pdf, &r);
    reading::gitterfinder_eintragen({});
    std::vector<testing::PdfWortbox> woerter;
    for (const auto& z : testing::pdf_zeilen(pdf))
        if (z.seite == 1) woerter.insert(woerter.end(), z.woerter.begin(), z.woerter.end());
    auto wort = [&](const std::string& w) {
        const auto it = std::find_if(woerter.begin(), woerter.end(), [&](const testing::PdfWortbox& b) { return b.text == w; });
        return it == woerter.end() ? testing::PdfWortbox{} : *it;
    };
    EXPECT_LT(wort("asid);").x0, 300);
    EXPECT_GT(wort("asid);").x1, 300);
    for (const auto& w : woerter) EXPECT_FALSE(w.x0 > 308 && (w.text == ");" || w.text == ";" || w.text == "sid);")) << w.text;
    EXPECT_GT(wort("number").x0, 308);
    EXPECT_LT(wort("number").x1, 547);
    EXPECT_GT(wort("number").y0, 215);
    EXPECT_LT(wort("number").y1, 245);
}

TEST(OverlaySchrift, AWordIsDrawnInItsOwnFamilyWhereTheSystemHasIt) {
    if (reports::resolve_font("Carlito") != "Carlito") GTEST_SKIP() << "Carlito not installed; skipped";
    OverlayWort w;
    w.font = "DAAAAA+Carlito-Bold";
    const Gesicht g = _fontname(w, "ZADaroArial", "SVSerif", false);
    EXPECT_EQ(g.familie, "Carlito");
    EXPECT_TRUE(g.fett);
    w.font = "CIDFont+F1";
    EXPECT_EQ(_fontname(w, "ZADaroArial", "SVSerif", false).familie, "SVSerif");
    w.font = "ABCDEF+ArialMT";  // its metric twin
    EXPECT_EQ(_fontname(w, "ZADaroArial", "SVSerif", true).familie, reports::resolve_font("Arial"));
}

TEST_F(Overlay, WithoutAResultThePdfsAreComparedDirectly) {
    const fs::path pdf = ordner_->path() / "ohne.pdf";
    build_overlay_redline_pdf(alt(), neu(), pdf);
    const std::string t = testing::pdf_text(pdf);
    EXPECT_THAT(t, HasSubstr("unverzueglich"));
    EXPECT_THAT(t, Not(HasSubstr("Haftungsausschluss")));
    EXPECT_TRUE(testing::pdf_ziele(pdf).empty());
}

TEST_F(Overlay, DeletedFootnoteTextGoesToTheFootnoteArea) {
    // One page of running text with a footnote under a short rule; the revision drops its end.
    auto seite = [](const fs::path& ziel, const std::string& fussnote) {
        pdf_zeichnen::Blatt blatt;
        blatt.neue_seite(595.28, 841.89);
        for (int i = 0; i < 16; ++i) blatt.text(71, 150 + 14 * i, zeile(i), "Liberation Serif", 11, {});
        blatt.linie(71, 700, 171, 700, {}, 0.5);
        blatt.text(71, 716, fussnote, "Liberation Serif", 8, {});
        testing::write_file(ziel, blatt.abschliessen());
    };
    const fs::path a = ordner_->path() / "fn_alt.pdf", b = ordner_->path() / "fn_neu.pdf", pdf = ordner_->path() / "fn.pdf";
    seite(a, "1 Siehe Anlage B zum Vertrag mit dem alten Hinweis auf die Fristen.");
    seite(b, "1 Siehe Anlage B zum Vertrag.");
    build_overlay_redline_pdf(a, b, pdf);
    const auto w = woerter_von(testing::pdf_text(pdf));
    EXPECT_EQ(std::count(w.begin(), w.end(), "alten"), 1);
    EXPECT_EQ(std::count(w.begin(), w.end(), "Satz15"), 1);
    // Set below the page's last line, under a black rule of 140 points.
    for (const auto& z : testing::pdf_zeilen(pdf))
        for (const auto& wort : z.woerter)
            if (wort.text == "alten") {
                EXPECT_GT(wort.y0, 716);
            }
    ASSERT_TRUE(testing::qpdf_sauber(pdf));
}

// A paper set as TeX sets it: no blank character anywhere, the word spaces gaps of a quarter of
// the size in TJ arrays, kerns inside words ("T" and "ype" closer); its font a Times clone whose
// name carries no family word. Line 5 of the revision reads "paths" for "traces". With
// copyright, a last line "Copyright © 2009 ACM" whose sign is set as TeX sets it: the large circle
// of the math symbol font (a glyph without a character) with a "c" of the text face inside it.
std::string tex_papier(bool neu, bool copyright = false) {
    testing::PdfBau bau;
    std::string breiten;
    for (int c = 32; c <= 126; ++c) breiten += c == 32 ? "250 " : "500 ";
    const int beschreibung = bau.objekt(
        "<< /Type /FontDescriptor /FontName /KUYGUP+NimbusRomNo9L-Regu /Flags 4 /FontBBox [-168 -281 1000 924] "
        "/ItalicAngle 0 /Ascent 678 /Descent -216 /CapHeight 651 /StemV 85 >>");
    const int schrift = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /KUYGUP+NimbusRomNo9L-Regu /FirstChar 32 "
                                   "/LastChar 126 /Widths [" + breiten + "] /FontDescriptor " + std::to_string(beschreibung) +
                                   " 0 R >>");
    static const char* const worte[] = {"trace", "based", "compilation", "specializes", "loops", "for", "dynamic", "types",
                                        "the", "compiler", "records", "guards", "at", "runtime", "and", "exits"};
    std::string inhalt;
    for (int i = 0; i < 16; ++i) {
        std::string tj = "[(T)80(ype)-250(Specialization" + std::to_string(i) + ")";
        for (int k = 0; k < 7; ++k) {
            std::string w = worte[(i * 3 + k * 5) % 16];
            if (i == 5 && k == 3) w = neu ? "paths" : "traces";
            tj += "-250(" + w + ")";
        }
        inhalt += "BT /F1 10 Tf 72 " + std::to_string(700 - 14 * i) + " Td " + tj + "] TJ ET\n";
    }
    std::string fonts = "/F1 " + std::to_string(schrift) + " 0 R";
    if (copyright) {
        const int symbol = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /ZRUSRO+CMSY7 /FirstChar 13 /LastChar 13 "
                                      "/Widths [1000] /Encoding << /Differences [13 /circlecopyrt] >> >>");
        fonts += " /F2 " + std::to_string(symbol) + " 0 R";
        inhalt += "BT /F1 7 Tf 72 400 Td (Copyright) Tj ET\nBT /F2 7 Tf 105.2 400 Td (\\015) Tj ET\n"
                  "BT /F1 7 Tf 106.95 400.2 Td (c) Tj ET\nBT /F1 7 Tf 113.9 400 Td [(2009)-250(ACM)] TJ ET\n";
    }
    bau.seite(inhalt, "/Font << " + fonts + " >>");
    return bau.pdf();
}

TEST(OverlayTex, WordSpacesLeftAsGapsStayApartAndSerifFacesStaySerif) {
    testing::ScratchDir ordner;
    const fs::path a = ordner / "tex_alt.pdf", b = ordner / "tex_neu.pdf", pdf = ordner / "tex.pdf";
    testing::write_file(a, tex_papier(false));
    testing::write_file(b, tex_papier(true));
    engine::CompareResult r = engine::compare(reading::extract(a, {}).paragraphs, reading::extract(b, {}).paragraphs);
    build_overlay_redline_pdf(a, b, pdf, &r);
    // The text layer: every word of the revised PDF as poppler reads it, in order, none glued to
    // its neighbour, and the replaced word once.
    const auto aus = woerter_von(testing::pdf_text(pdf, 1));
    const auto soll = woerter_von(testing::pdf_text(b));
    ASSERT_EQ(soll.size(), 144u);
    std::size_t k = 0;
    for (const std::string& w : aus)
        if (k < soll.size() && w == soll[k]) ++k;
    EXPECT_EQ(k, soll.size()) << "missing from the overlay in order: " << (k < soll.size() ? soll[k] : "");
    EXPECT_EQ(std::count(aus.begin(), aus.end(), "traces"), 1);
    // In the picture: the serif substitute for the Times clone, none of its words in a sans face.
    std::size_t serif = 0, sans = 0;
    for (const pdf::Glyphe& g : pdf::Dokument::oeffnen(pdf).seite(0).glyphen)
        if (g.top < 700 && g.schrift) (g.schrift->find("Sans") != std::string::npos ? sans : serif) += 1;
    EXPECT_GT(serif, 800u);
    EXPECT_EQ(sans, 0u);
}

TEST(OverlayTex, TheCopyrightSignTexBuildsFromTwoGlyphsIsDrawnAsOne) {
    testing::ScratchDir ordner;
    const fs::path a = ordner / "tex_alt.pdf", b = ordner / "tex_neu.pdf", pdf = ordner / "tex.pdf";
    testing::write_file(a, tex_papier(false, true));
    testing::write_file(b, tex_papier(true, true));
    engine::CompareResult r = engine::compare(reading::extract(a, {}).paragraphs, reading::extract(b, {}).paragraphs);
    build_overlay_redline_pdf(a, b, pdf, &r);
    // One sign between its neighbours, none of them overprinted, and no placeholder text.
    std::vector<testing::PdfWortbox> zeile;
    for (const auto& z : testing::pdf_zeilen(pdf))
        if (!z.woerter.empty() && z.woerter.front().text == "Copyright") zeile = z.woerter;
    ASSERT_EQ(zeile.size(), 4u) << testing::pdf_text(pdf, 1);
    EXPECT_EQ(zeile[1].text, "\u00A9");
    EXPECT_EQ(zeile[2].text, "2009");
    for (std::size_t i = 1; i < zeile.size(); ++i) EXPECT_LT(zeile[i - 1].x1, zeile[i].x0) << zeile[i].text;
    EXPECT_THAT(testing::pdf_text(pdf), Not(HasSubstr("cid:")));
}

TEST_F(Overlay, CancellingLeavesNoFile) {
    engine::CompareResult r = *ergebnis_;
    FaithfulOptionen o;
    o.should_cancel = [] { return true; };
    const fs::path pdf = ordner_->path() / "abbruch.pdf";
    EXPECT_THROW(build_overlay_redline_pdf(alt(), neu(), pdf, &r, o), AbgebrochenError);
    EXPECT_FALSE(fs::exists(pdf));
}

TEST_F(Overlay, TooFewWordsAreRefusedAndTheRouterTakesTheFindingsOut) {
    const fs::path wenig = ordner_->path() / "wenig.pdf";
    pdf_zeichnen::Blatt blatt;
    blatt.neue_seite(595.28, 841.89);
    std::string t;
    for (int i = 0; i < 99; ++i) t += "w" + std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
    double y = 100;
    for (const auto& z : text::splitlines(text::from_utf8(t))) {
        blatt.text(71, y, text::to_utf8(z), "Liberation Serif", 11, {});
        y += 14;
    }
    testing::write_file(wenig, blatt.abschliessen());
    try {
        build_overlay_redline_pdf(wenig, neu(), ordner_->path() / "x.pdf");
        ADD_FAILURE() << "no error";
    } catch (const PdfUngeeignet& e) {
        EXPECT_STREQ(e.what(), "PDF ohne verlaesslichen Text fuer Overlay");
    }
    EXPECT_THROW(build_overlay_redline_pdf(neu(), wenig, ordner_->path() / "x.pdf"), PdfUngeeignet);

    beim_router_anmelden();
    engine::CompareResult r = *ergebnis_;
    const fs::path pdf = reports::build_redline_pdf({.result = r, .output_path = ordner_->path() / "router.pdf", .file_old = alt(), .file_new = neu()});
    EXPECT_TRUE(testing::qpdf_sauber(pdf));
    EXPECT_EQ(std::count_if(r.changes.begin(), r.changes.end(), [](const auto& c) { return c.kind == "objekt_ins"; }), 1);
    // A road that fails after the findings were entered: the router takes them out again.
    engine::CompareResult r2 = *ergebnis_;
    reports::FormattreueWege w = reports::formattreue_wege();
    const reports::PdfWeg echt = w.overlay;
    w.overlay = [echt](const reports::Dokumentauftrag& a) -> fs::path {
        echt(a);
        throw std::runtime_error("nach den Befunden");
    };
    reports::formattreue_wege_setzen(w);
    reports::build_redline_pdf({.result = r2, .output_path = ordner_->path() / "router2.pdf", .file_old = alt(), .file_new = neu()});
    beim_router_anmelden();
    EXPECT_EQ(std::count_if(r2.changes.begin(), r2.changes.end(), [](const auto& c) { return c.kind == "objekt_ins"; }), 0);
    EXPECT_FALSE(r2.nachtrag.bildbefunde);
    EXPECT_THAT(r2.warnings, ::testing::Contains(HasSubstr("nach den Befunden")));
}

TEST_F(Overlay, TheAnnotatedPdfFramesTheSameNewPicture) {
    beim_router_anmelden();
    engine::CompareResult r = *ergebnis_;
    const fs::path pdf = ordner_->path() / "annotiert.pdf";
    reports::build_annotated_pdf({.result = r, .output_path = pdf, .file_old = alt(), .file_new = neu()});
    EXPECT_EQ(std::count_if(r.changes.begin(), r.changes.end(), [](const auto& c) { return c.kind == "objekt_ins"; }), 1);
    EXPECT_TRUE(testing::qpdf_sauber(pdf));
}

}  // namespace
}  // namespace quarvel::faithful

/*
 * Checks the look of the report PDF and the links between its changes. Most tests call one helper
 * and compare its result, while the footer test sets a page, writes it to disk and reads its text
 * lines back. In the anchor test one call feeds the next: a result with changes gives anchors by
 * paragraph, their names decide the links between the two ends of a move, and these links give the
 * markup.
 */
#include "quarvel/reports/pdf_aussehen.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/pdf_write.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reports/pdf_anker.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::reports {
namespace {

using engine::ChangeRecord;
using engine::CompareResult;
using engine::ParaFormat;
using layout::CM;

TEST(PdfAussehen, FontsComeFromFontconfigWithMetricSubstitutes) {
    EXPECT_EQ(register_unicode_fonts(), "DejaVu Sans");
    EXPECT_EQ(pdf_stile().body.familie, "DejaVu Sans");
    // A name in small letters with hyphens finds the same substitute as its usual spelling, and an
    // unknown name falls back to the base family instead of failing.
    const std::pair<const char*, const char*> faelle[] = {
        {"Times New Roman", "Liberation Serif"}, {"times-new-roman", "Liberation Serif"}, {"Arial", "Liberation Sans"},
        {"Calibri", "Carlito"},                  {"Cambria", "Caladea"},                 {"Courier New", "Liberation Mono"},
        {"DejaVu Serif", "DejaVu Serif"},        {"Kein Font dieses Namens", "DejaVu Sans"}, {"", "DejaVu Sans"},
    };
    for (const auto& [name, erwartet] : faelle) EXPECT_EQ(resolve_font(name), erwartet) << name;
    // Latin Extended prints with the base family; CJK is missing from it.
    EXPECT_EQ(zeichen_ohne_glyphe(U"ć ă ț"), U"");
    // A missing character is reported once per occurrence, so the ideograph that stands twice in
    // the text comes back twice, while letters and blanks drop out.
    EXPECT_EQ(zeichen_ohne_glyphe(U"a\u4E2D b\u4E2D"), U"\u4E2D\u4E2D");
}

TEST(PdfAussehen, ParagraphStylesFollowTheFormat) {
    ParaFormat f;
    // The format counts in half points and twips, the style in points: 24 half points are 12 pt,
    // and 720 twips at 20 to the point are 36 pt. A hanging indent turns into a negative
    // first-line indent, here 360 twips into -18 pt.
    f.size_halfpt = 24;
    f.align = "both";
    f.indent_twips = 720;
    f.hanging_twips = 360;
    f.font = "Arial";
    const layout::Absatzstil a = para_style(f);
    EXPECT_EQ(a.groesse, 12);
    EXPECT_DOUBLE_EQ(a.zeilenabstand, 12 * 1.45);
    EXPECT_EQ(a.ausrichtung, layout::Ausrichtung::block);
    EXPECT_EQ(a.einzug_links, 36);
    EXPECT_EQ(a.einzug_erste, -18);
    EXPECT_EQ(a.familie, "Liberation Sans");
    EXPECT_EQ(a.abstand_nach, 6);
    // Bold is left to the inline text: the same style.
    f.bold = true;
    EXPECT_EQ(para_style(f).name, a.name);
    ParaFormat h;
    // The format sets nothing but the level, so the size of 14 pt and the space before follow from
    // the heading alone.
    h.heading = 2;
    EXPECT_EQ(para_style(h).groesse, 14);
    EXPECT_EQ(para_style(h).abstand_vor, 8);
    EXPECT_EQ(para_style(std::nullopt).name, "Body");
}

TEST(PdfAussehen, LanguageTitleMetadataAndHighlights) {
    // The region is cut off, blanks around the code are dropped and capitals lowered. A code such
    // as "x" or "1a" falls back to German.
    const std::pair<const char*, const char*> sprachen[] = {{"EN-us", "en"}, {"", "de"}, {"x", "de"}, {"1a", "de"}, {" fr ", "fr"}};
    for (const auto& [ein, aus] : sprachen) EXPECT_EQ(pdf_sprache(ein), aus) << ein;
    EXPECT_EQ(pdf_titel("", "", "en"), "Semvora\u00ae: Summary of changes");
    // The title takes the file names without their directories.
    EXPECT_EQ(pdf_titel("/x/Vertrag alt.pdf", "/y/Vertrag neu.pdf", "de"), "Semvora\u00ae: Vertrag alt.pdf / Vertrag neu.pdf");
    const auto m = metadaten_angaben("a.docx", "", "en");
    EXPECT_EQ(m.title, "Semvora\u00ae: a.docx");
    EXPECT_EQ(m.subject, "Summary of changes");
    EXPECT_EQ(m.lang, "en");
    // The configured publisher, or the product where none is configured: never empty, which
    // left a compared document's author in place.
    EXPECT_EQ(m.author, COMPANY.empty() ? std::string(PRODUCT) : std::string(COMPANY));
    EXPECT_EQ(pdf_autor(), m.author);
    EXPECT_EQ(highlight_hex("yellow"), "FFFF00");
    // A value that is already hexadecimal passes through with its number sign, while a colour name
    // yields the bare digits; a consumer has to cope with both forms.
    EXPECT_EQ(highlight_hex("#A1B2C3"), "#A1B2C3");
    EXPECT_EQ(highlight_hex("none"), std::nullopt);
    EXPECT_EQ(highlight_hex(""), std::nullopt);
}

TEST(PdfAussehen, FooterEndsTwoCentimetresFromTheRightEdgeAlsoInLandscape) {
    testing::ScratchDir ordner;
    for (const bool quer : {false, true}) {
        // Landscape swaps the two sides of the sheet, so the expected positions below are taken
        // from b and h and not from the A4 constants.
        const double b = quer ? layout::A4_HOEHE : layout::A4_BREITE;
        const double h = quer ? layout::A4_BREITE : layout::A4_HOEHE;
        layout::Seitenvorlage v = layout::seitenvorlage(b, h, 2 * CM, 2 * CM, 2 * CM, 2 * CM);
        // The callback has to be in the template before setzen runs, since the pages are made
        // there.
        v.bei_seite = make_footer("Seite");
        const auto satz = layout::setzen({std::make_shared<layout::Seitenumbruch>()}, v);
        const auto pfad = ordner / "fuss.pdf";
        pdf_write::fertigstellen(satz.pdf, satz.zusaetze, pfad);
        const auto zeilen = testing::pdf_zeilen(pfad);
        ASSERT_EQ(zeilen.size(), 1u);
        EXPECT_EQ(zeilen[0].text, "Seite 1");
        // The y values are measured from the top edge, so the footer's lower end is expected at
        // the height less 1.1 cm.
        EXPECT_NEAR(zeilen[0].x1, b - 2.2 * CM, 0.5) << quer;
        EXPECT_NEAR(zeilen[0].y1, h - 1.1 * CM, 2.5) << quer;  // the box reaches a little below the baseline
    }
}

CompareResult mit_aenderungen() {
    CompareResult r;
    r.changes.push_back({.number = 1, .kind = "ins", .new_text = U"neu", .paragraph_index = 2});
    r.changes.push_back({.number = 2, .kind = "del", .old_text = U"alt", .paragraph_index = 2});
    // One character more than a title may hold: the test expects 70 of them followed by an
    // ellipsis.
    r.changes.push_back({.number = 3, .kind = "repl", .old_text = U"a", .new_text = std::u32string(71, U'x'),
                         .paragraph_index = 2});
    r.changes.push_back({.number = 4, .kind = "move", .new_text = U"Klausel  verschoben", .paragraph_index = 5,
                         .move_from_par = 3});
    // Source and target are the same paragraph, which gives one anchor instead of two.
    r.changes.push_back({.number = 5, .kind = "move", .new_text = U"an Ort", .paragraph_index = 6, .move_from_par = 6});
    // Index 0 stands for no paragraph, so this change must not produce an anchor.
    r.changes.push_back({.number = 6, .kind = "ins", .new_text = U"ohne Absatz", .paragraph_index = 0});
    return r;
}

TEST(PdfAnker, NamesTitlesAndPlacesOfTheAnchors) {
    EXPECT_EQ(anker_name(7), "svaend_7");
    EXPECT_EQ(anker_name(7, true), "svaend_7q");
    const auto anker = anker_je_absatz(mit_aenderungen(), "de");
    ASSERT_EQ(anker.at(2).size(), 3u);  // three changes in one paragraph, in list order
    EXPECT_EQ(anker.at(2)[0], (std::pair<std::string, std::string>{"svaend_1", "1. " + tr("kind_ins", "de") + ": neu"}));
    EXPECT_EQ(anker.at(2)[2].second, "3. " + tr("kind_repl", "de") + ": " + std::string(70, 'x') + "\u2026");
    EXPECT_EQ(anker.at(3), (Ankerliste{{"svaend_4q", ""}}));  // the source of a move: no title
    // Comparing from the last colon on leaves the translated label out; the double blank of the
    // change is expected as a single one.
    EXPECT_EQ(anker.at(5)[0].second.substr(anker.at(5)[0].second.rfind(':')), ": Klausel verschoben");
    EXPECT_EQ(anker.at(6), (Ankerliste{{"svaend_5", "5. " + tr("kind_move", "de", {{"p", 6}}) + ": an Ort"}}));
    EXPECT_FALSE(anker.count(0));
    // Only paragraphs the output sets get anchors.
    const auto gesetzt = anker_je_absatz(mit_aenderungen(), "de", std::set<int>{5, 6});
    EXPECT_FALSE(gesetzt.count(2));
    EXPECT_FALSE(gesetzt.count(3));

    // Move 4 links forward from its source to its target and back; move 5 (source and target
    // in one paragraph) only forward.
    std::set<std::string> namen;
    // The set holds svaend_4 and svaend_4q but no svaend_5q, because move 5 stays in its
    // paragraph.
    for (const auto& [p, liste] : anker)
        for (const auto& [n, t] : liste) namen.insert(n);
    const auto v = verschiebungs_verweise(mit_aenderungen(), namen);
    EXPECT_EQ(v.quelle.at(3), std::vector<int>{4});
    EXPECT_EQ(v.ziel.at(5), std::vector<int>{4});
    EXPECT_EQ(v.quelle.at(6), std::vector<int>{5});
    EXPECT_FALSE(v.ziel.count(6));
    const auto markup = paarverweis_markup(v, 3, "en");
    ASSERT_EQ(markup.size(), 2u);
    EXPECT_EQ(markup[1].text, "\u2192 No. 4");
    // The source links to the plain name at the target, and the target links back to the name with
    // the q.
    EXPECT_EQ(markup[1].zeichen.verweis, "svaend_4");
    EXPECT_EQ(*markup[1].zeichen.groesse, 6.5);
    EXPECT_EQ(paarverweis_markup(v, 5, "en")[1].zeichen.verweis, "svaend_4q");
}

}  // namespace
}  // namespace quarvel::reports

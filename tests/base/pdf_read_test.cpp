// The PDF adapter on small PDFs written here, whose every operator is known: where glyph boxes,
// paths and images land, what counts as a line, rectangle or curve, what is left out (clip
// paths, annotation appearances, Type 3 glyph procedures), and how bad files fail.
#include "quarvel/base/pdf_read.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "quarvel/base/text.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using quarvel::testing::helvetica_pdf;
using quarvel::testing::PdfBau;

namespace {

pdf::Seite erste_seite(const std::string& bytes) { return pdf::Dokument::aus_bytes(bytes).seite(0); }

std::string text_von(const pdf::Seite& s) {
    std::u32string t;
    for (const auto& g : s.glyphen) t += g.text;
    return text::to_utf8(t);
}

// Helvetica's widths of "H" and "a" and its descent, per 1000 units of font size.
constexpr double BREITE_H = 722, BREITE_A = 556, ABSTIEG = -207;

}  // namespace

TEST(PdfLesen, GlyphBoxRunsAlongTheAdvanceAndOneFontSizeUpFromTheDescent) {
    // Character spacing moves the next glyph but does not widen the box; the rise lifts it.
    const auto s = erste_seite(helvetica_pdf("BT /F1 20 Tf 2 Tc 100 700 Td (Ha) Tj 5 Ts (a) Tj ET"));
    EXPECT_EQ(s.width, 612);
    EXPECT_EQ(s.height, 792);
    ASSERT_EQ(s.glyphen.size(), 3u);
    EXPECT_EQ(text_von(s), "Haa");
    const auto& h = s.glyphen[0];
    EXPECT_NEAR(h.x0, 100, 1e-9);
    EXPECT_NEAR(h.x1, 100 + BREITE_H * 0.02, 1e-9);
    EXPECT_NEAR(h.bottom, 792 - 700 - ABSTIEG * 0.02, 1e-9);
    EXPECT_NEAR(h.top, h.bottom - 20, 1e-9);
    EXPECT_NEAR(h.size, 20, 1e-9);
    EXPECT_NEAR(h.unterlaenge, -ABSTIEG * 0.02, 1e-9);  // the baseline lies at bottom - descent
    EXPECT_NEAR(s.glyphen[2].bottom - s.glyphen[2].unterlaenge, 792 - 700 - 5, 1e-9);
    EXPECT_NEAR(s.glyphen[1].x0, h.x1 + 2, 1e-9);
    EXPECT_NEAR(s.glyphen[1].x1 - s.glyphen[1].x0, BREITE_A * 0.02, 1e-9);
    EXPECT_NEAR(s.glyphen[2].bottom, s.glyphen[1].bottom - 5, 1e-9);
    EXPECT_EQ(*h.schrift, "Helvetica");
    EXPECT_TRUE(h.upright);
    EXPECT_EQ(*h.matrix, (pdf::Matrix{1, 0, 0, 1}));
    EXPECT_EQ(*h.fuellfarbe, pdf::Farbe{0});
    // One shared record per distinct value.
    EXPECT_EQ(s.glyphen[0].schrift, s.glyphen[2].schrift);
    EXPECT_EQ(s.glyphen[0].matrix, s.glyphen[2].matrix);
}

TEST(PdfLesen, MatrixColoursAndUprightFollowTheGraphicsState) {
    const auto s = erste_seite(helvetica_pdf(
        "q 2 0 0 2 0 0 cm BT 1 0 0 rg 0 0 1 RG /F1 10 Tf 0 1 -1 0 200 100 Tm (H) Tj ET Q "
        "BT 0 0 0 1 k /F1 10 Tf -1 0 0 -1 300 300 Tm (H) Tj 3 Tr 1 0 0 1 50 50 Tm (a) Tj ET"));
    ASSERT_EQ(s.glyphen.size(), 3u);
    const auto& gedreht = s.glyphen[0];
    EXPECT_EQ(*gedreht.matrix, (pdf::Matrix{0, 2, -2, 0}));
    EXPECT_FALSE(gedreht.upright);
    EXPECT_EQ(*gedreht.fuellfarbe, (pdf::Farbe{1, 0, 0}));
    EXPECT_EQ(*gedreht.strichfarbe, (pdf::Farbe{0, 0, 1}));
    // Turned a quarter to the left: the box stands upright, one font size (20) wide.
    EXPECT_NEAR(gedreht.x1 - gedreht.x0, 20, 1e-9);
    EXPECT_NEAR(gedreht.bottom - gedreht.top, BREITE_H * 0.02, 1e-9);
    EXPECT_EQ(*s.glyphen[1].matrix, (pdf::Matrix{-1, 0, 0, -1}));
    EXPECT_TRUE(s.glyphen[1].upright);  // upside down still has a * d > 0 and b * c = 0
    EXPECT_EQ(*s.glyphen[1].fuellfarbe, (pdf::Farbe{0, 0, 0, 1}));
    // Invisible text (render mode 3) counts.
    EXPECT_EQ(text::to_utf8(s.glyphen[2].text), "a");
}

TEST(PdfLesen, PagesAreMeasuredFromTheTopLeftOfTheDisplayedMediaBox) {
    const std::string inhalt = "BT /F1 12 Tf 72 700 Td (Ha) Tj ET 100 200 50 20 re f";
    const auto gerade = erste_seite(helvetica_pdf(inhalt));
    // Rotated a quarter turn clockwise for display: width and height change places, and a
    // point (x, top) of the upright page moves to (height - top, x).
    const auto gedreht = erste_seite(helvetica_pdf(inhalt, "/Rotate 90"));
    EXPECT_EQ(gedreht.width, 792);
    EXPECT_EQ(gedreht.height, 612);
    ASSERT_EQ(gedreht.glyphen.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& a = gerade.glyphen[i];
        const auto& b = gedreht.glyphen[i];
        EXPECT_NEAR(b.x0, 792 - a.bottom, 1e-9);
        EXPECT_NEAR(b.x1, 792 - a.top, 1e-9);
        EXPECT_NEAR(b.top, a.x0, 1e-9);
        EXPECT_NEAR(b.bottom, a.x1, 1e-9);
        EXPECT_EQ(*b.matrix, (pdf::Matrix{0, -1, 1, 0}));
    }
    ASSERT_EQ(gedreht.rechtecke.size(), 1u);
    EXPECT_NEAR(gedreht.rechtecke[0].x0, 792 - gerade.rechtecke[0].bottom, 1e-9);
    EXPECT_NEAR(gedreht.rechtecke[0].top, gerade.rechtecke[0].x0, 1e-9);
    // A media box away from the origin, with the content moved along: the same positions.
    const auto verschoben =
        erste_seite(helvetica_pdf("1 0 0 1 100 -50 cm " + inhalt, "/MediaBox [100 -50 712 742]"));
    ASSERT_EQ(verschoben.glyphen.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(verschoben.glyphen[i].x0, gerade.glyphen[i].x0, 1e-9);
        EXPECT_NEAR(verschoben.glyphen[i].top, gerade.glyphen[i].top, 1e-9);
    }
    EXPECT_NEAR(verschoben.rechtecke[0].top, gerade.rechtecke[0].top, 1e-9);
}

TEST(PdfLesen, PaintedSubpathsBecomeLinesRectanglesOrCurvesAndClipPathsNothing) {
    const auto s = erste_seite(helvetica_pdf(
        "10 10 100 50 re f "                          // rectangle, filled
        "0 0 m 100 0 l S "                            // line
        "0 0 m 50 50 l h S "                          // closed back to its start: still a line
        "200 200 m 300 200 l 300 250 l 200 250 l h B "  // rectangle by lines, filled and stroked
        "0 300 m 50 350 100 350 150 300 c S "         // curve
        "0 400 m 10 410 l 20 400 l f "                // triangle: a curve
        "300 300 200 200 re W n "                     // only clips
        "400 400 10 10 re 500 500 m 510 510 l S"));   // two subpaths of one path
    ASSERT_EQ(s.rechtecke.size(), 3u);
    ASSERT_EQ(s.linien.size(), 3u);
    ASSERT_EQ(s.kurven.size(), 2u);
    const auto& r = s.rechtecke[0];
    EXPECT_EQ(r.x0, 10);
    EXPECT_EQ(r.x1, 110);
    EXPECT_EQ(r.top, 792 - 60);
    EXPECT_EQ(r.bottom, 792 - 10);
    EXPECT_EQ(r.y0, 10);
    EXPECT_EQ(r.y1, 60);
    EXPECT_TRUE(r.fuellung);
    EXPECT_FALSE(r.strich);
    EXPECT_TRUE(s.rechtecke[1].fuellung && s.rechtecke[1].strich);  // "B": one shape, both painted
    EXPECT_TRUE(s.rechtecke[2].strich);
    const auto& l = s.linien[0];
    EXPECT_EQ(l.top, 792);
    EXPECT_EQ(l.bottom, 792);
    ASSERT_EQ(l.punkte.size(), 2u);
    EXPECT_EQ(l.punkte[1].x, 100);
    EXPECT_EQ(s.linien[1].x1, 50);
    // The curve's box is that of its end points.
    EXPECT_EQ(s.kurven[0].x1, 150);
    EXPECT_EQ(s.kurven[0].top, 792 - 300);
    EXPECT_EQ(s.kurven[0].punkte.size(), 2u);
}

TEST(PdfLesen, ImagesInlineAndAsObjectsWithTheirPlacementBoxes) {
    PdfBau bau;
    const int bild = bau.strom("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                               std::string("\x00\xff\xff\x00", 4));
    const int font = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    bau.seite("q 100 0 0 50 20 30 cm BI /W 2 /H 2 /CS /G /BPC 8 ID " + std::string("\x10\x20\x30\x40", 4) +
                  " EI Q q 10 0 0 10 0 0 cm BI /W 8 /H 1 /IM true ID \xaa EI Q "
                  "q 0 40 -40 0 300 300 cm /Im1 Do Q BT /F1 10 Tf 5 5 Td (a) Tj ET",
              "/XObject << /Im1 " + std::to_string(bild) + " 0 R >> /Font << /F1 " + std::to_string(font) + " 0 R >>");
    const auto s = erste_seite(bau.pdf());
    ASSERT_EQ(s.bilder.size(), 3u);
    EXPECT_TRUE(s.bilder[0].inline_bild);
    EXPECT_EQ(s.bilder[0].x0, 20);
    EXPECT_EQ(s.bilder[0].x1, 120);
    EXPECT_EQ(s.bilder[0].top, 792 - 80);
    EXPECT_EQ(s.bilder[0].bottom, 792 - 30);
    EXPECT_EQ(s.bilder[0].width, 100);
    EXPECT_EQ(s.bilder[0].height, 50);
    EXPECT_TRUE(s.bilder[1].maske);
    EXPECT_EQ(s.bilder[1].pixel_breite, 8);
    EXPECT_FALSE(s.bilder[2].inline_bild);
    EXPECT_EQ(s.bilder[2].x0, 260);
    EXPECT_EQ(s.bilder[2].top, 792 - 340);
    // Reading goes on behind the inline images.
    EXPECT_EQ(text_von(s), "a");
}

TEST(PdfLesen, ImagePixelsCarryTheOpacityOfTheirMasks) {
    // Two pixels each: an inline RGB image without mask, an inline stencil painting red where its
    // bits are 0, an image with a soft mask (transparent, opaque), one with a colour key hiding
    // the sample 0, and one with an explicit one-bit mask hiding where its bit is 1.
    PdfBau bau;
    const int weich = bau.strom("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                std::string("\x00\xff", 2));
    const std::string kopf = "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8";
    const int mit_weich = bau.strom(kopf + " /SMask " + std::to_string(weich) + " 0 R", std::string("\x10\x80", 2));
    const int mit_schluessel = bau.strom(kopf + " /Mask [0 0]", std::string("\x00\x80", 2));
    const int maske = bau.strom("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask true", std::string("\x40", 1));
    const int mit_maske = bau.strom(kopf + " /Mask " + std::to_string(maske) + " 0 R", std::string("\x20\x30", 2));
    bau.seite("q 20 0 0 10 0 0 cm BI /W 2 /H 1 /CS /RGB /BPC 8 ID " + std::string("\x01\x02\x03\x04\x05\x06", 6) +
                  " EI Q q 1 0 0 rg 20 0 0 10 0 20 cm BI /W 2 /H 1 /IM true ID \x40 EI Q "
                  "q 20 0 0 10 0 40 cm /A Do Q q 20 0 0 10 0 60 cm /B Do Q q 20 0 0 10 0 80 cm /C Do Q",
              "/XObject << /A " + std::to_string(mit_weich) + " 0 R /B " + std::to_string(mit_schluessel) + " 0 R /C " +
                  std::to_string(mit_maske) + " 0 R >>");
    const auto doc = pdf::Dokument::aus_bytes(bau.pdf());
    const auto px = doc.bildpixel(0);
    ASSERT_EQ(px.size(), 5u);
    using B = std::vector<std::uint8_t>;
    EXPECT_EQ(px[0].rgb, (B{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(px[0].alpha.empty());
    EXPECT_EQ(px[1].rgb, (B{255, 0, 0, 255, 0, 0}));
    EXPECT_EQ(px[1].alpha, (B{255, 0}));
    EXPECT_EQ(px[2].rgb, (B{0x10, 0x10, 0x10, 0x80, 0x80, 0x80}));
    EXPECT_EQ(px[2].alpha, (B{0, 255}));
    EXPECT_EQ(px[3].alpha, (B{0, 255}));
    EXPECT_EQ(px[4].alpha, (B{255, 0}));
}

TEST(PdfLesen, Type3GlyphsAreCharactersWithoutTheirDrawingsAndUnknownGlyphsArePlaceholders) {
    PdfBau bau;
    const int quadrat = bau.strom("", "600 0 0 -200 600 800 d1 0 -200 600 1000 re f");
    const int font = bau.objekt(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 -200 600 800] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /A " + std::to_string(quadrat) + " 0 R /g7 " + std::to_string(quadrat) + " 0 R >> "
        "/Encoding << /Type /Encoding /Differences [65 /A /g7] >> /FirstChar 65 /LastChar 66 /Widths [600 600] >>");
    bau.seite("BT /T3 10 Tf 100 100 Td (AB) Tj ET", "/Font << /T3 " + std::to_string(font) + " 0 R >>");
    const auto s = erste_seite(bau.pdf());
    EXPECT_TRUE(s.rechtecke.empty());
    ASSERT_EQ(s.glyphen.size(), 2u);
    EXPECT_EQ(text_von(s), "A(cid:66)");
    EXPECT_EQ(*s.glyphen[0].schrift, "");
    EXPECT_NEAR(s.glyphen[0].x1 - s.glyphen[0].x0, 6, 1e-9);
    EXPECT_NEAR(s.glyphen[0].bottom, 792 - 100 + 2, 1e-9);  // the font box reaches 0.2 below the baseline
    EXPECT_NEAR(s.glyphen[1].x0, 106, 1e-9);
}

TEST(PdfLesen, IdentityCompositeFontsWithoutToUnicodeReadTheirEmbeddedCharacterMap) {
    const std::filesystem::path datei = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(datei)) GTEST_SKIP() << "DejaVu Sans not installed; skipped";
    const std::string schrift = quarvel::testing::read_file(datei);
    struct Fall {
        bool eingebettet, mit_unicode;
        const char* text;
    };
    // Glyphs 0x37 and 0x48 of DejaVu Sans are "T" and "e"; glyph 0 has no character.
    for (const Fall& f : {Fall{true, false, "Te(cid:0)"}, Fall{false, false, "(cid:55)(cid:72)(cid:0)"},
                          Fall{true, true, "Te"}}) {
        PdfBau bau;
        const std::string ff =
            f.eingebettet ? " /FontFile2 " + std::to_string(bau.strom("/Length1 " + std::to_string(schrift.size()), schrift)) + " 0 R" : "";
        const int cmap = bau.strom("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def "
                                       "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange <0037> <0057> <0054> "
                                       "endbfrange endcmap CMapName currentdict /CMap defineresource pop end end");
        const int cid = bau.objekt(
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /DW 500 /W [72 [700]] /CIDToGIDMap /Identity /FontDescriptor << "
            "/Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 4 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
            "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80" + ff + " >> >>");
        const int font = bau.objekt("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans /Encoding /Identity-H "
                                    "/DescendantFonts [" + std::to_string(cid) + " 0 R]" +
                                    (f.mit_unicode ? " /ToUnicode " + std::to_string(cmap) + " 0 R" : "") + " >>");
        bau.seite(std::string("BT /F1 20 Tf 72 700 Td <00370048") + (f.mit_unicode ? "" : "0000") + "> Tj ET",
                  "/Font << /F1 " + std::to_string(font) + " 0 R >>");
        const auto s = erste_seite(bau.pdf());
        EXPECT_EQ(text_von(s), f.text);
        ASSERT_GE(s.glyphen.size(), 2u);
        EXPECT_NEAR(s.glyphen[0].x1 - s.glyphen[0].x0, 10, 1e-9);  // the default width 500
        EXPECT_NEAR(s.glyphen[1].x1 - s.glyphen[1].x0, 14, 1e-9);
        EXPECT_NEAR(s.glyphen[0].bottom, 92 + 0.236 * 20, 1e-9);
    }
}

TEST(PdfLesen, AnnotationAppearancesAreLeftOut) {
    PdfBau bau;
    const int font = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int ap = bau.strom("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /F1 " +
                                 std::to_string(font) + " 0 R >> >>",
                             "BT /F1 10 Tf 2 5 Td (Notiz) Tj ET 0 0 100 20 re S");
    const int annot = bau.objekt("<< /Type /Annot /Subtype /FreeText /Rect [300 300 400 320] /Contents (Notiz) /DA (/F1 10 Tf) /AP << /N " +
                                 std::to_string(ap) + " 0 R >> >>");
    bau.seite("BT /F1 10 Tf 72 72 Td (Text) Tj ET", "/Font << /F1 " + std::to_string(font) + " 0 R >>",
              "/Annots [" + std::to_string(annot) + " 0 R]");
    const auto s = erste_seite(bau.pdf());
    EXPECT_EQ(text_von(s), "Text");
    EXPECT_TRUE(s.rechtecke.empty());
}

TEST(PdfLesen, FormsDrawnInsideFormsAreReadWithTheirPlacement) {
    PdfBau bau;
    const int font = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const std::string res = "/Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >>";
    const int innen = bau.strom("/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + res, "BT /F1 10 Tf 0 0 Td (a) Tj ET");
    const int aussen = bau.strom("/Type /XObject /Subtype /Form /BBox [0 0 500 500] /Resources << /XObject << /I " +
                                     std::to_string(innen) + " 0 R >> >>",
                                 "q 1 0 0 1 10 0 cm /I Do Q q 1 0 0 1 20 0 cm /I Do Q");
    bau.seite("q 1 0 0 1 100 100 cm /A Do Q", "/XObject << /A " + std::to_string(aussen) + " 0 R >>");
    const auto s = erste_seite(bau.pdf());
    ASSERT_EQ(s.glyphen.size(), 2u);
    EXPECT_NEAR(s.glyphen[0].x0, 110, 1e-9);
    EXPECT_NEAR(s.glyphen[1].x0, 120, 1e-9);
}

TEST(PdfLesen, APageThatMultipliesItsObjectsBeyondTheLimitIsRefused) {
    // 512 glyphs in a form, each form above drawing the one below eight times: 512 * 8^4 =
    // 2,097,152 glyphs on one page.
    PdfBau bau;
    const int font = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    int unten = bau.strom("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F1 " +
                              std::to_string(font) + " 0 R >> >>",
                          "BT /F1 1 Tf (" + std::string(512, 'a') + ") Tj ET");
    for (int stufe = 0; stufe < 4; ++stufe)
        unten = bau.strom("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /X " +
                              std::to_string(unten) + " 0 R >> >>",
                          "/X Do /X Do /X Do /X Do /X Do /X Do /X Do /X Do");
    bau.seite("/X Do", "/XObject << /X " + std::to_string(unten) + " 0 R >>");
    const auto doc = pdf::Dokument::aus_bytes(bau.pdf());
    EXPECT_THROW(doc.glyphenzahl(0), pdf::PdfFehler);
}

TEST(PdfLesen, DocumentsOpenFromFileOrMemoryAndBadInputFailsAsPdfFehler) {
    quarvel::testing::ScratchDir ordner;
    const std::string bytes = helvetica_pdf("BT /F1 10 Tf 10 10 Td (Hallo) Tj ET");
    quarvel::testing::write_file(ordner / "a.pdf", bytes);
    const auto doc = pdf::Dokument::oeffnen(ordner / "a.pdf");
    EXPECT_EQ(doc.seitenzahl(), 1);
    EXPECT_EQ(doc.glyphenzahl(0), 5u);
    EXPECT_EQ(doc.seitengroesse(0), (std::pair<double, double>{612, 792}));
    EXPECT_THROW(doc.seite(1), std::out_of_range);
    EXPECT_THROW(doc.seite(-1), std::out_of_range);

    EXPECT_THROW(pdf::Dokument::oeffnen(ordner / "fehlt.pdf"), pdf::PdfFehler);
    EXPECT_THROW(pdf::Dokument::aus_bytes("kein PDF"), pdf::PdfFehler);
    EXPECT_THROW(pdf::Dokument::aus_bytes(""), pdf::PdfFehler);
    // A file cut off in the middle is repaired as far as it goes, or refused; never more.
    for (std::size_t laenge : {bytes.size() / 2, bytes.size() - 30}) {
        try {
            const auto kurz = pdf::Dokument::aus_bytes(bytes.substr(0, laenge));
            for (int i = 0; i < kurz.seitenzahl(); ++i) kurz.seite(i);
        } catch (const pdf::PdfFehler&) {
        }
    }
}

TEST(PdfLesen, AnEncryptedFileOpensOnlyWithItsPassword) {
    SEMVORA_REQUIRE_PROGRAM("qpdf");
    quarvel::testing::ScratchDir ordner;
    quarvel::testing::write_file(ordner / "offen.pdf", helvetica_pdf("BT /F1 10 Tf 10 10 Td (Geheim) Tj ET"));
    const auto r = quarvel::testing::run_command("qpdf --encrypt benutzer eigner 256 -- " +
                                                 quarvel::testing::shell_quote((ordner / "offen.pdf").string()) + " " +
                                                 quarvel::testing::shell_quote((ordner / "zu.pdf").string()));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_THROW(pdf::Dokument::oeffnen(ordner / "zu.pdf"), pdf::PdfGeschuetzt);
    EXPECT_THROW(pdf::Dokument::oeffnen(ordner / "zu.pdf", std::string("falsch")), pdf::PdfGeschuetzt);
    for (const std::string kennwort : {"benutzer", "eigner"})
        EXPECT_EQ(text_von(pdf::Dokument::oeffnen(ordner / "zu.pdf", kennwort).seite(0)), "Geheim") << kennwort;
}

TEST(PdfLesen, RenderingPutsPointsAtDpiOver72FromTheTopLeftAfterTheCut) {
    const auto doc = pdf::Dokument::aus_bytes(helvetica_pdf("0 0 0 rg 100 692 50 50 re f", "/MediaBox [0 0 300 792]"));
    // The black square spans x 100..150 and top 50..100 in points.
    const auto voll = doc.rendern(0, 144);
    ASSERT_TRUE(voll);
    EXPECT_EQ(voll->breite, 600);
    EXPECT_EQ(voll->hoehe, 1584);
    const auto pixel = [](const pdf::Rasterbild& b, int x, int y) { return b.pixel[(static_cast<std::size_t>(y) * b.breite + x) * 3]; };
    EXPECT_EQ(pixel(*voll, 250, 150), 0);
    EXPECT_EQ(pixel(*voll, 190, 150), 255);
    EXPECT_EQ(pixel(*voll, 250, 90), 255);
    const auto ausschnitt = doc.rendern(0, 72, pdf::Rand{90, 600, 0, 40});
    ASSERT_TRUE(ausschnitt);
    EXPECT_EQ(ausschnitt->breite, 210);
    EXPECT_EQ(ausschnitt->hoehe, 152);
    EXPECT_EQ(pixel(*ausschnitt, 15, 15), 0);
    EXPECT_EQ(pixel(*ausschnitt, 5, 15), 255);
    EXPECT_EQ(pixel(*ausschnitt, 15, 5), 255);

    EXPECT_FALSE(doc.rendern(1, 72));
    EXPECT_FALSE(doc.rendern(0, 0));
    EXPECT_FALSE(doc.rendern(0, 72, pdf::Rand{300, 0, 0, 0}));
    const auto riesig = pdf::Dokument::aus_bytes(helvetica_pdf("", "/MediaBox [0 0 14400 14400]"));
    EXPECT_FALSE(riesig.rendern(0, 300));

    // A small page whose pictures declare more pixels than a rendering may have: they would be
    // decoded in full, so the page is not rendered; one of ordinary size is.
    for (const auto& [breite, gerendert] : {std::pair{20000, false}, std::pair{100, true}}) {
        PdfBau bau;
        const int bild = bau.strom("/Type /XObject /Subtype /Image /Width " + std::to_string(breite) + " /Height " +
                                       std::to_string(breite) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                   std::string(64, '\x40'));
        bau.seite("q 100 0 0 100 50 50 cm /Im1 Do Q", "/XObject << /Im1 " + std::to_string(bild) + " 0 R >>");
        EXPECT_EQ(pdf::Dokument::aus_bytes(bau.pdf()).rendern(0, 72).has_value(), gerendert) << breite;
    }
}

namespace {

// An image stream of w x h pixels with n components, every byte different from its neighbours, so
// that a shift by one pixel or a swapped channel shows.
int muster_bild(PdfBau& bau, int w, int h, int n, const std::string& weitere = "", std::size_t kuerzen = 0) {
    std::string daten;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < n; ++k) daten.push_back(static_cast<char>((x * 7 + y * 13 + k * 101) % 251));
    daten.resize(daten.size() - kuerzen);
    return bau.strom("/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                         " /ColorSpace " + (n == 3 ? "/DeviceRGB" : "/DeviceGray") + " /BitsPerComponent 8 " + weitere,
                     daten);
}

// pdftoppm's rendering of the first page at dpi, cut like rendern's (x, y, w, h in pixels).
std::optional<pdf::Rasterbild> pdftoppm(const std::string& datei, const std::filesystem::path& ordner, double dpi, int x, int y,
                                        int w, int h) {
    quarvel::testing::write_file(ordner / "seite.pdf", datei);
    const auto r = quarvel::testing::run_command(
        "pdftoppm -aa no -aaVector yes -singlefile -r " + std::to_string(dpi) + " -x " + std::to_string(x) + " -y " + std::to_string(y) +
        " -W " + std::to_string(w) + " -H " + std::to_string(h) + " " + quarvel::testing::shell_quote((ordner / "seite.pdf").string()) +
        " " + quarvel::testing::shell_quote((ordner / "bild").string()));
    if (r.exit_code != 0) return std::nullopt;
    const std::string ppm = quarvel::testing::read_file(ordner / "bild.ppm");
    int bw = 0, bh = 0, maxwert = 0, gelesen = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &bw, &bh, &maxwert, &gelesen) != 3) return std::nullopt;
    pdf::Rasterbild b;
    b.breite = bw;
    b.hoehe = bh;
    b.pixel.assign(ppm.begin() + gelesen + 1, ppm.end());
    return b;
}

}  // namespace

// Pages of one image are taken from the image's pixels where the renderer would copy them one to
// one, and rendered otherwise: either way every pixel is the poppler renderer's, here its own
// command line's.
TEST(PdfLesen, PagesOfOneImageRenderAsThePopplerRendererDoes) {
    SEMVORA_REQUIRE_PROGRAM("pdftoppm");
    quarvel::testing::ScratchDir ordner;
    struct Fall {
        const char* name;
        int w, h, n;             // the image
        std::string zeichnen;    // the page's content; the image is /Im1
        std::string bildeintraege = {};
        std::string seite = {};  // further entries of the page
        double dpi = 72;
        pdf::Rand rand = {};
        std::size_t kuerzen = 0;
    };
    // An image that fills the page exactly is stretched by one pixel; a scanner's picture one
    // pixel wider and taller than the page, a fraction off its edges, is copied.
    const std::string ganz = "q 100 0 0 80 0 0 cm /Im1 Do Q";
    const std::string scan = "q 100.3 0 0 80.5 0 -0.2 cm /Im1 Do Q";
    const std::vector<Fall> faelle = {
        {"rgb filling the page", 100, 80, 3, ganz},
        {"grey scan", 101, 82, 1, scan},
        {"rgb scan", 101, 82, 3, scan},
        {"twice the resolution", 201, 162, 3, scan, "", "", 144},
        {"cut by margins", 101, 82, 3, scan, "", "", 72, pdf::Rand{10, 5, 20, 15}},
        {"inside a page clip", 101, 82, 1, "q 0 0 100 80 re W n " + scan + " Q"},
        {"inside a clip a fraction smaller", 101, 82, 3, "q 0 0.4 99.6 79.6 re W n " + scan + " Q"},
        {"inside a smaller clip", 101, 82, 3, "q 0 0 60.4 80 re W n " + scan + " Q"},
        {"page a fraction high", 101, 81, 3, scan, "", "/MediaBox [0 0 100 79.6]"},
        {"with a box over it", 101, 82, 3, scan + " 0 0 1 rg 10 10 20 20 re f"},
        {"upside down", 101, 82, 3, "q 100.3 0 0 -80.5 0 80.3 cm /Im1 Do Q"},
        {"scaled up", 50, 40, 3, scan},
        {"smaller than the page", 61, 51, 1, "q 60.3 0 0 50.5 20 10 cm /Im1 Do Q"},
        {"inverted by its decode array", 101, 82, 1, scan, "/Decode [1 0]"},
        {"turned page", 101, 82, 3, scan, "", "/Rotate 90"},
        {"half transparent", 101, 82, 3, "/G1 gs " + scan},
        {"data cut short", 101, 82, 3, scan, "", "", 72, {}, 1000},
    };
    for (const Fall& f : faelle) {
        PdfBau bau;
        const int bild = muster_bild(bau, f.w, f.h, f.n, f.bildeintraege, f.kuerzen);
        const int gs = bau.objekt("<< /Type /ExtGState /ca 0.5 >>");
        bau.seite(f.zeichnen, "/XObject << /Im1 " + std::to_string(bild) + " 0 R >> /ExtGState << /G1 " + std::to_string(gs) + " 0 R >>",
                  (f.seite.find("/MediaBox") == std::string::npos ? "/MediaBox [0 0 100 80] " : "") + f.seite);
        const std::string datei = bau.pdf();
        const auto doc = pdf::Dokument::aus_bytes(datei);
        const auto ist = doc.rendern(0, f.dpi, f.rand);
        ASSERT_TRUE(ist) << f.name;
        const double k = f.dpi / 72.0;
        const auto soll = pdftoppm(datei, ordner.path(), f.dpi, static_cast<int>(std::lround(f.rand.links * k)),
                                   static_cast<int>(std::lround(f.rand.oben * k)), ist->breite, ist->hoehe);
        ASSERT_TRUE(soll) << f.name;
        EXPECT_EQ(ist->breite, soll->breite) << f.name;
        EXPECT_EQ(ist->hoehe, soll->hoehe) << f.name;
        std::size_t anders = 0;
        for (std::size_t i = 0; i < std::min(ist->pixel.size(), soll->pixel.size()); ++i) anders += ist->pixel[i] != soll->pixel[i];
        EXPECT_EQ(ist->pixel.size(), soll->pixel.size()) << f.name;
        EXPECT_EQ(anders, 0u) << f.name;
        // A second rendering from the kept buffer is the same.
        EXPECT_EQ(doc.rendern(0, f.dpi, f.rand)->pixel, ist->pixel) << f.name;
    }
}

// PDF reading through the recognition entries that the start-up installs: outline numbers drawn
// as small pictures before their lines are read with Tesseract and take part in the text.
#include "quarvel/ocr/leseranbindung.hpp"

#include <gtest/gtest.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>

#include "quarvel/base/text.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/faithful/pdf_to_docx.hpp"
#include "quarvel/reading/pdf_lesen.hpp"
#include "quarvel/reading/texterkennung.hpp"
#include "tests/ocr/hilfen.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {
namespace {

// The grey pixels of a number set in DejaVu Serif at 400 dpi, as a picture of w x h pixels.
std::string nummernbild(const char* nummer, int w, int h) {
    cairo_surface_t* flaeche = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(flaeche);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* schrift = pango_font_description_from_string("DejaVu Serif");
    // An absolute size is given in device units times PANGO_SCALE, here pixels, so the glyphs
    // follow the picture height alone and no font resolution enters: h = 78 gives 54.6 pixels.
    pango_font_description_set_absolute_size(schrift, 0.7 * h * PANGO_SCALE);
    pango_layout_set_font_description(layout, schrift);
    pango_layout_set_text(layout, nummer, -1);
    cairo_move_to(cr, 0.05 * w, 0.05 * h);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(schrift);
    g_object_unref(layout);
    cairo_destroy(cr);
    // Cairo may still hold pending drawing, so the surface has to be flushed before its bytes are
    // read directly.
    cairo_surface_flush(flaeche);
    const unsigned char* daten = cairo_image_surface_get_data(flaeche);
    // A row in memory can be longer than 4 * w bytes, so the loop steps by the stride and not by
    // the width.
    const int zeile = cairo_image_surface_get_stride(flaeche);
    std::string grau;
    // Copies one byte a pixel, row after row without padding, as an 8-bit grey image stream
    // expects: 133 x 78 gives 10374 bytes. Offset 1 is a colour channel in either byte order. The
    // surface must outlive this loop because daten points into it.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) grau.push_back(static_cast<char>(daten[y * zeile + 4 * x + 1]));
    cairo_surface_destroy(flaeche);
    return grau;
}

}  // namespace

TEST(Leseranbindung, OutlineNumbersDrawnAsPicturesAreReadBeforeTheirLines) {
    SEMVORA_REQUIRE_TESSERACT();
    testing::PdfBau bau;
    const int font = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // 24 x 14 points at 400 dpi
    const int w = 133, h = 78;
    // Width and Height repeat w and h as text, so a new picture size has to be entered in both
    // places or the pixel data no longer fits the dictionary.
    const int eins = bau.strom("/Type /XObject /Subtype /Image /Width 133 /Height 78 /ColorSpace /DeviceGray /BitsPerComponent 8",
                               nummernbild("2.3.", w, h));
    const int zwei = bau.strom("/Type /XObject /Subtype /Image /Width 133 /Height 78 /ColorSpace /DeviceGray /BitsPerComponent 8",
                               nummernbild("(b)", w, h));
    // The cm matrix stretches the unit square of a picture to 24 x 14 points: the first covers x
    // 72 to 96 and y 697 to 711, beside the text that starts at x 104 on baseline 700.
    bau.seite("q 24 0 0 14 72 697 cm /N1 Do Q q 24 0 0 14 72 657 cm /N2 Do Q\n"
              "BT /F1 11 Tf 104 700 Td (Der Mieter haftet fuer jeden Schaden an der Mietsache.) Tj ET\n"
              "BT /F1 11 Tf 104 660 Td (Der Vermieter haftet nur bei Vorsatz und grober Fahrlaessigkeit.) Tj ET",
              "/Font << /F1 " + std::to_string(font) + " 0 R >> /XObject << /N1 " + std::to_string(eins) + " 0 R /N2 " +
                  std::to_string(zwei) + " 0 R >>");
    const fs::path pfad = testing::ocr_wurzel() / "nummernbilder.pdf";
    quarvel::testing::write_file(pfad, bau.pdf());

    reading::PdfLeseoptionen o;
    o.marken_behalten = true;
    // Empty entries come first, so that this reading has no recognition to call on even if an
    // earlier test left some registered. The same file and options serve both readings, which
    // leaves the registration as the only difference.
    reading::texterkennung_eintragen({});
    const auto ohne = reading::_extract_pdf(pfad, o).paragraphs;
    ASSERT_EQ(ohne.size(), 2u);
    EXPECT_EQ(ohne[0], U"Der Mieter haftet fuer jeden Schaden an der Mietsache.");

    beim_leser_anmelden();
    const auto mit = reading::_extract_pdf(pfad, o).paragraphs;
    // Cleared before the checks, since a failing ASSERT_EQ leaves the test at once and the entries
    // would stay registered for later tests in this process.
    reading::texterkennung_eintragen({});
    ASSERT_EQ(mit.size(), 2u);
    EXPECT_EQ(mit[0], U"2.3. Der Mieter haftet fuer jeden Schaden an der Mietsache.");
    EXPECT_EQ(mit[1], U"(b) Der Vermieter haftet nur bei Vorsatz und grober Fahrlaessigkeit.");
}

// A PDF rebuilt as a Word document: the outline numbers drawn as pictures in the margin after a
// numbered clause are read and put before their paragraphs, a marker and a tab each.
TEST(Leseranbindung, RebuiltWordFileCarriesOutlineNumbersDrawnInTheMargin) {
    SEMVORA_REQUIRE_TESSERACT();
    testing::PdfBau bau;
    const int font = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int w = 133, h = 78;
    const std::string bild = "/Type /XObject /Subtype /Image /Width 133 /Height 78 /ColorSpace /DeviceGray /BitsPerComponent 8";
    // 3.2 and 3.4, not the 3.1 and 3.2 that counting on from the clause would give without reading.
    const int eins = bau.strom(bild, nummernbild("3.2", w, h));
    const int zwei = bau.strom(bild, nummernbild("3.4", w, h));
    bau.seite("BT /F1 11 Tf 72 740 Td (3. Leistungen und Pflichten der Parteien) Tj ET\n"
              "q 24 0 0 14 72 697 cm /N1 Do Q q 24 0 0 14 72 657 cm /N2 Do Q\n"
              "BT /F1 11 Tf 104 700 Td (Der Mieter haftet fuer jeden Schaden an der Mietsache.) Tj ET\n"
              "BT /F1 11 Tf 104 660 Td (Der Vermieter haftet nur bei Vorsatz und grober Fahrlaessigkeit.) Tj ET",
              "/Font << /F1 " + std::to_string(font) + " 0 R >> /XObject << /N1 " + std::to_string(eins) + " 0 R /N2 " +
                  std::to_string(zwei) + " 0 R >>");
    const fs::path pfad = testing::ocr_wurzel() / "randnummern.pdf";
    quarvel::testing::write_file(pfad, bau.pdf());

    beim_leser_anmelden();
    const fs::path docx = faithful::build_docx_from_pdf(pfad, testing::ocr_wurzel() / "randnummern.docx", "Liberation Sans");
    reading::texterkennung_eintragen({});
    const zip::Archive a = zip::Archive::open(docx);
    const std::string dok = a.read(*a.find("word/document.xml"), 1 << 20);
    // The search text takes in the tag ends, so the marker has to fill its text element alone. It
    // also ends in a full stop that the pictures, drawn as "3.2" and "3.4", do not have.
    const auto p32 = dok.find(">3.2.</w:t>"), p34 = dok.find(">3.4.</w:t>");
    ASSERT_NE(p32, std::string::npos);
    ASSERT_NE(p34, std::string::npos);
    // Offsets in the XML stand for reading order: 3.2, first paragraph, 3.4, second paragraph.
    // This catches markers that were read correctly but put before the wrong paragraph.
    EXPECT_LT(p32, dok.find("Der Mieter haftet"));
    EXPECT_GT(p34, dok.find("Der Mieter haftet"));
    EXPECT_LT(p34, dok.find("Der Vermieter haftet"));
}

}  // namespace quarvel::ocr

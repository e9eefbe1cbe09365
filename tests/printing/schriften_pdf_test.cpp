/*
 * Builds small PDFs with qpdf, runs schriften_verkleinern on them and inspects the file that is
 * left. A Schriftfall picks one variation, schrift_pdf turns it into a PDF, and type0 wraps the
 * embedded font file in a composite font. The first test expects a smaller file that renders the
 * same; the second expects a return of 0 and untouched bytes. lesen looks up the font under /F1 on
 * the first page, so schrift_pdf has to keep that resource name.
 */
#include "quarvel/printing/schriften_pdf.hpp"

#include <gtest/gtest.h>

// Has to come before the first qpdf header, which reads it on inclusion. At 4 the qpdf interface
// offers std::shared_ptr and no PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>

#include "quarvel/frame/diag.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::printing {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;
using Objekt = QPDFObjectHandle;

const fs::path DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";            // ~740 KB
const fs::path DEJAVU_MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";  // ~170 KB compressed

// How the test PDF embeds its font.
struct Schriftfall {
    // Must stay the first member, because the first test initialises it by position with {"voll"}.
    // The designated initialisers in the second test also need the members in this declaration
    // order.
    std::string name;
    fs::path schrift = DEJAVU;
    std::string kodierung = "/Identity-H";
    bool map_strom = false;       // a /CIDToGIDMap stream instead of /Identity
    bool in_form = false;         // the page also sets the font inside a form XObject
    bool zweite_mit_map = false;  // a second font over the same file, with a map stream, sets another glyph
    bool verschluesselt = false;
};

// Writes two bytes per CID, high byte first, 512 bytes in all: CID 36 sits at bytes 72 and 73 as
// 00 24 and maps to glyph 36. The glyphs chosen are thus the same as with /Identity; only the form
// of the map differs.
Objekt identitaets_map(QPDF& q) {
    std::string map;
    for (int i = 0; i < 256; ++i) map += {static_cast<char>(0), static_cast<char>(i)};
    return Objekt::newStream(&q, map);
}

// Links font, descendant font, descriptor and font file in that order. datei is a handle, so two
// calls with the same one give two fonts that share a single font file stream.
Objekt type0(QPDF& q, Objekt datei, const std::string& kodierung, bool map_strom) {
    Objekt beschreibung = q.makeIndirectObject(Objekt::parse(
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0"
        " /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 >>"));
    beschreibung.replaceKey("/FontFile2", datei);
    Objekt cid = q.makeIndirectObject(Objekt::parse(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans"
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"));
    cid.replaceKey("/FontDescriptor", beschreibung);
    cid.replaceKey("/CIDToGIDMap", map_strom ? identitaets_map(q) : Objekt::newName("/Identity"));
    Objekt schrift = q.makeIndirectObject(Objekt::parse("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans >>"));
    schrift.replaceKey("/Encoding", Objekt::newName(kodierung));
    Objekt nachfahren = Objekt::newArray();
    nachfahren.appendItem(cid);
    schrift.replaceKey("/DescendantFonts", nachfahren);
    return schrift;
}

// One page setting glyphs 36 and 37 ("A" and "B" of the DejaVu fonts) at 48 points, the font
// file embedded whole and Flate-compressed.
void schrift_pdf(const Schriftfall& f, const fs::path& ziel) {
    QPDF q;
    q.emptyPDF();
    const std::string programm = read_file(f.schrift);
    Objekt datei = Objekt::newStream(&q, programm);
    // /Length1 is the size of the uncompressed font program, while /Length, which lesen also
    // reads, is the size as stored in the file.
    datei.getDict().replaceKey("/Length1", Objekt::newInteger(static_cast<long long>(programm.size())));
    Objekt schriften = Objekt::newDictionary();
    schriften.replaceKey("/F1", type0(q, datei, f.kodierung, f.map_strom));
    std::string inhalt = "BT /F1 48 Tf 40 120 Td <00240025> Tj ET\n";
    if (f.zweite_mit_map) {
        // Code 0026 is glyph 38, which /F1 does not set. A font file cut down to the glyphs of /F1
        // alone would lose it, and the page would look different.
        schriften.replaceKey("/F2", type0(q, datei, "/Identity-H", true));
        inhalt += "BT /F2 48 Tf 40 40 Td <0026> Tj ET\n";
    }
    Objekt seite = Objekt::parse("<< /Type /Page /MediaBox [0 0 300 200] >>");
    Objekt res = Objekt::newDictionary();
    res.replaceKey("/Font", schriften);
    // The form gets the same font dictionary as the page, so /F1 is also used from a second
    // content stream that the page's own /Contents does not show. q and Q confine the shift by
    // (200, 20) to the form.
    if (f.in_form) {
        Objekt form = Objekt::newStream(&q, "BT /F1 24 Tf 0 0 Td <0024> Tj ET");
        form.getDict().replaceKey("/Type", Objekt::newName("/XObject"));
        form.getDict().replaceKey("/Subtype", Objekt::newName("/Form"));
        form.getDict().replaceKey("/BBox", Objekt::parse("[0 0 100 100]"));
        Objekt fres = Objekt::newDictionary();
        fres.replaceKey("/Font", schriften);
        form.getDict().replaceKey("/Resources", fres);
        Objekt xo = Objekt::newDictionary();
        xo.replaceKey("/X1", form);
        res.replaceKey("/XObject", xo);
        inhalt += "q 1 0 0 1 200 20 cm /X1 Do Q\n";
    }
    seite.replaceKey("/Resources", res);
    seite.replaceKey("/Contents", Objekt::newStream(&q, inhalt));
    QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(q.makeIndirectObject(seite)), false);
    const std::string zielname = ziel.string();  // the writer keeps the name until it writes
    QPDFWriter w(q, zielname.c_str());
    if (f.verschluesselt)
        w.setR6EncryptionParameters("", "besitzer", true, true, true, true, true, true, qpdf_r3p_full, true);
    w.write();
}

// The page's content and its font file (stored length, /Length1) as qpdf reads them.
struct Gelesen {
    std::string inhalt;
    long long gespeichert = 0, laenge1 = 0;
};
Gelesen lesen(const fs::path& pdf) {
    QPDF q;
    q.processFile(pdf.string().c_str());
    QPDFPageObjectHelper seite = QPDFPageDocumentHelper(q).getAllPages().at(0);
    Gelesen g;
    const auto daten = seite.getObjectHandle().getKey("/Contents").getStreamData();
    g.inhalt.assign(reinterpret_cast<const char*>(daten->getBuffer()), daten->getSize());
    Objekt datei = seite.getAttribute("/Resources", false).getKey("/Font").getKey("/F1").getKey("/DescendantFonts")
                       .getArrayItem(0).getKey("/FontDescriptor").getKey("/FontFile2");
    g.gespeichert = datei.getDict().getKey("/Length").getIntValue();
    g.laenge1 = datei.getDict().getKey("/Length1").getIntValue();
    return g;
}

TEST(SchriftenPdf, WholeFontForTwoGlyphsShrinksAndRendersPixelForPixelAlike) {
    ASSERT_TRUE(fs::exists(DEJAVU));
    ScratchDir d;
    const fs::path pdf = d / "voll.pdf";
    schrift_pdf({"voll"}, pdf);
    const fs::path vorher = d / "vorher.pdf";
    fs::copy_file(pdf, vorher);
    const Gelesen alt = lesen(pdf);
    // Guards the premise: a font stored below the minimum size would make the checks that follow
    // meaningless.
    ASSERT_GE(alt.gespeichert, SCHRIFT_MINDESTGROESSE);

    const std::int64_t gespart = schriften_verkleinern(pdf);
    ASSERT_GT(gespart, 0);
    // The return value must be the exact drop in file size, not the saving in the font stream
    // alone.
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(vorher) - fs::file_size(pdf)), gespart);
    EXPECT_TRUE(testing::qpdf_sauber(pdf));
    const Gelesen neu = lesen(pdf);
    EXPECT_EQ(neu.inhalt, alt.inhalt);  // glyph ids unchanged
    EXPECT_LT(neu.laenge1, alt.laenge1 / 2);
    EXPECT_LT(neu.gespeichert, alt.gespeichert / 4);
    EXPECT_EQ(testing::run_command("pdffonts " + testing::shell_quote(pdf.string()) + " | grep -c 'CID TrueType.*yes'")
                  .output.substr(0, 1), "1");
    for (double dpi : {72.0, 150.0}) {
        const testing::Seitenbild a = testing::pdf_seitenbild(vorher, 1, dpi);
        const testing::Seitenbild b = testing::pdf_seitenbild(pdf, 1, dpi);
        ASSERT_GT(a.rgb.size(), 0u);
        EXPECT_EQ(a.breite, b.breite);
        EXPECT_EQ(a.hoehe, b.hoehe);
        EXPECT_TRUE(a.rgb == b.rgb) << "page differs at " << dpi << " dpi";
        // Two blank pages would also compare equal, so at least one colour byte must be 0, as
        // black text gives.
        EXPECT_NE(std::count(a.rgb.begin(), a.rgb.end(), 0), 0) << "the glyphs are drawn";
    }
    EXPECT_EQ(schriften_verkleinern(pdf), 0) << "a subset font is no candidate again";
}

TEST(SchriftenPdf, FontsItCannotSubsetSafelyLeaveTheFileAsItWas) {
    const Schriftfall faelle[] = {
        {.name = "small font", .schrift = DEJAVU_MONO},
        {.name = "map stream", .map_strom = true},
        {.name = "other encoding", .kodierung = "/Identity-V"},
        {.name = "set inside a form", .in_form = true},
        {.name = "encrypted", .verschluesselt = true},
        {.name = "renders differently", .zweite_mit_map = true},
    };
    // Each case gets a new directory, so the count of one entry further down can only be the PDF
    // itself.
    for (const Schriftfall& f : faelle) {
        SCOPED_TRACE(f.name);
        ScratchDir d;
        const fs::path pdf = d / "f.pdf";
        schrift_pdf(f, pdf);
        const std::string bytes = read_file(pdf);
        EXPECT_EQ(schriften_verkleinern(pdf), 0);
        EXPECT_EQ(read_file(pdf), bytes);
        EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 1) << "no side file left";
        // Every case returns 0, so the return value does not tell why. The diagnostics entry shows
        // that this one was turned down at the raster comparison.
        if (f.zweite_mit_map) {
            EXPECT_NE(read_file(diagnose_datei()).find("schriften_pdf.raster"), std::string::npos);
        }
    }
    // A missing file must give 0 as well; an exception would fail the test.
    EXPECT_EQ(schriften_verkleinern("/nicht/da.pdf"), 0);
}

}  // namespace
}  // namespace quarvel::printing

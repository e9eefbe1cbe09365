// The page model against what others make of the same PDFs: Word documents written here and
// printed by LibreOffice (then turned, moved, stamped with a diagonal watermark or stripped of
// their Unicode maps with qpdf), checked against poppler's own text (pdftotext) and against the
// ink of pdftoppm's rendering; and every PDF of the shared corpus read or refused with a sentence.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/eingabepruefung.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/pdf_seitenstufe.hpp"
#include "quarvel/reading/schriftnamen.hpp"
#include "quarvel/reading/schriftstil.hpp"
#include "quarvel/reading/seitenzeichen.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::reading;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;

namespace {

// The two readers set blanks and line breaks differently, so texts are compared without them; the
// order of the characters still counts.
std::string ohne_leerraum(const std::u32string& s) {
    std::u32string out;
    for (char32_t c : s)
        if (!text::is_space(c)) out.push_back(c);
    return text::to_utf8(out);
}

std::string zeichentext(const std::vector<Zeichen>& chars) {
    std::u32string t;
    for (const auto& z : chars) t += z.text;
    return ohne_leerraum(t);
}

// seite counts from 1, as poppler does, unlike the page index in pdf_page_data. The same number as
// first and last page limits the output to that page, and the final "-" sends it to standard
// output.
std::string pdftotext(const fs::path& pdf, int seite = 1) {
    const auto r = qt::run_command("pdftotext -q -enc UTF-8 -f " + std::to_string(seite) + " -l " + std::to_string(seite) + " " +
                                   qt::shell_quote(pdf.string()) + " -");
    return ohne_leerraum(text::from_utf8(r.output));
}

// The page helpers refer to objects inside pdf, so what schritt changes is in the file written
// afterwards. aus must differ from ein, because qpdf still reads from the input while it writes.
void pdf_aendern(const fs::path& ein, const fs::path& aus, const std::function<void(QPDF&, QPDFPageObjectHelper&)>& schritt) {
    QPDF pdf;
    pdf.processFile(ein.c_str());
    for (QPDFPageObjectHelper& seite : QPDFPageDocumentHelper(pdf).getAllPages()) schritt(pdf, seite);
    QPDFWriter schreiber(pdf, aus.c_str());
    schreiber.write();
}

// A grey rendering of one page by pdftoppm.
struct Graubild {
    int breite = 0, hoehe = 0;
    std::vector<unsigned char> pixel;
    // Rows lie one after the other from the top. There is no range check, so callers must clamp x
    // and y first.
    int operator()(int x, int y) const { return pixel[static_cast<std::size_t>(y) * breite + x]; }
};

// With -singlefile the picture lands in stamm + ".pgm" without a page number. The resolution is
// cut to a whole number, so tinte needs a whole dpi too or its boxes would drift off the picture.
// If pdftoppm fails, an empty picture of size 0 by 0 comes back.
Graubild rendern(const fs::path& pdf, const fs::path& stamm, double dpi) {
    const auto r = qt::run_command("pdftoppm -q -gray -r " + std::to_string(static_cast<int>(dpi)) + " -f 1 -l 1 -singlefile " +
                                   qt::shell_quote(pdf.string()) + " " + qt::shell_quote(stamm.string()));
    Graubild b;
    if (r.exit_code != 0) return b;
    std::ifstream f(stamm.string() + ".pgm", std::ios::binary);
    std::string kennung;
    int hoechstwert = 0;
    f >> kennung >> b.breite >> b.hoehe >> hoechstwert;
    // Exactly one blank character parts the header from the pixels. Skipping more could swallow
    // pixel bytes that happen to look like white space and shift the whole picture.
    f.get();
    b.pixel.resize(static_cast<std::size_t>(b.breite) * b.hoehe);
    f.read(reinterpret_cast<char*>(b.pixel.data()), static_cast<std::streamsize>(b.pixel.size()));
    return b;
}

struct Tinte {
    double abgedeckt = 0;          // share of the dark pixels inside some box
    std::vector<std::string> leer;  // non-blank characters whose box holds no ink at all
};

// How well the page's boxes sit on what the rendering shows.
Tinte tinte(const PageData& seite, const Graubild& bild, double dpi) {
    // Pixels per point; at 100 dpi about 1.389. Page boxes and picture both count downwards from
    // the top, so no axis has to be flipped.
    const double f = dpi / 72.0;
    std::vector<unsigned char> in_kasten(bild.pixel.size(), 0);
    // Marks the pixels of one box, widened by rand and clamped to the picture, and tells whether
    // there is ink among them. At 100 dpi an x0 of 73 gives 101.4, rounded down to 101, and a
    // margin of 1 starts the box at pixel 100. Left and top round down, right and bottom round up,
    // so a box never shrinks.
    const auto markieren = [&](double x0, double top, double x1, double bottom, int rand) {
        const int px0 = std::max(0, static_cast<int>(std::floor(x0 * f)) - rand);
        const int px1 = std::min(bild.breite - 1, static_cast<int>(std::ceil(x1 * f)) + rand);
        const int py0 = std::max(0, static_cast<int>(std::floor(top * f)) - rand);
        const int py1 = std::min(bild.hoehe - 1, static_cast<int>(std::ceil(bottom * f)) + rand);
        bool tinte = false;
        for (int y = py0; y <= py1; ++y)
            for (int x = px0; x <= px1; ++x) {
                in_kasten[static_cast<std::size_t>(y) * bild.breite + x] = 1;
                // The limit of 250 lets pale edge pixels and light grey text count as ink. The
                // loop must not stop at the first hit, since the rest of the box still has to be
                // marked.
                tinte = tinte || bild(x, y) < 250;
            }
        return tinte;
    };
    Tinte t;
    // markieren stands first on purpose: it must mark the box of a blank too, and with the
    // operands swapped the short circuit would skip it.
    for (const Zeichen& z : seite.chars)
        if (!markieren(z.x0, z.top, z.x1, z.bottom, 1) && !text::strip(z.text).empty()) t.leer.push_back(text::to_utf8(z.text));
    // Rules can be thinner than a pixel, and their drawn width may reach beyond the shape's own
    // coordinates, hence the wider margin of 2.
    for (const auto* liste : {&seite.lines, &seite.rects})
        for (const pdf::Form& form : *liste) markieren(form.x0, form.top, form.x1, form.bottom, 2);
    for (const pdf::Bild& b : seite.images) markieren(b.x0, b.top, b.x1, b.bottom, 1);
    std::size_t dunkel = 0, gedeckt = 0;
    // Only clearly dark pixels count for the share. The watermark's grey of 0.75 renders at about
    // 191, so it is left out here, while its letters still pass the ink test with its limit of
    // 250.
    for (std::size_t i = 0; i < bild.pixel.size(); ++i)
        if (bild.pixel[i] < 128) {
            ++dunkel;
            gedeckt += in_kasten[i];
        }
    // A picture without dark pixels counts as fully covered. A failed rendering still shows: in a
    // 0 by 0 picture no box finds ink, so the non-blank characters all end up in leer.
    t.abgedeckt = dunkel ? static_cast<double>(gedeckt) / static_cast<double>(dunkel) : 1.0;
    return t;
}

bool libreoffice_da() { return qt::have_program("soffice") && qt::have_program("pdftoppm") && qt::have_program("pdftotext"); }

// The Word documents, printed once by LibreOffice for the whole suite.
class LibreOfficePdf : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite. An early return leaves
    // bereit_ false, and SetUp then decides whether that means a skip or a failure.
    static void SetUpTestSuite() {
        if (!libreoffice_da()) return;
        ordner_ = new qt::ScratchDir();
        const auto& o = *ordner_;
        using qt::absatz;
        // Three paragraphs in three looks: a larger serif title, a bold line and an italic sans
        // line. The font test finds each look again by a capital letter, V, D and Q, so changes to
        // the wording must keep these letters apart.
        qt::docx_schreiben(o / "schlicht.docx",
                           {absatz("Vertragslaufzeit und K\xc3\xbcndigung", "",
                                   "<w:rFonts w:ascii=\"Liberation Serif\" w:hAnsi=\"Liberation Serif\"/><w:sz w:val=\"28\"/>") +
                            absatz("Der Mieter zahlt die Miete monatlich im Voraus, sp\xc3\xa4testens am dritten Werktag.", "",
                                   "<w:b/>") +
                            absatz("Kursiver Schluss mit Unterl\xc3\xa4ngen: gefiltert, Gepäck, Quoten.", "",
                                   "<w:i/><w:rFonts w:ascii=\"Liberation Sans\" w:hAnsi=\"Liberation Sans\"/>")});
        // The struck word has ten letters, the number the clean-up test expects to be counted. The
        // bold underlined word is there as the opposite case, which must survive.
        qt::docx_schreiben(o / "gestrichen.docx",
                           {"<w:p><w:r><w:t xml:space=\"preserve\">Bleibt stehen </w:t></w:r><w:r><w:rPr><w:strike/></w:rPr>"
                            "<w:t>gestrichen</w:t></w:r><w:r><w:t xml:space=\"preserve\"> und danach geht der Satz weiter.</w:t></w:r></w:p>" +
                            absatz("Code", "", "<w:rFonts w:ascii=\"Liberation Sans\" w:hAnsi=\"Liberation Sans\"/>") +
                            absatz("unterstrichen", "",
                                   "<w:rFonts w:ascii=\"Liberation Sans\" w:hAnsi=\"Liberation Sans\"/><w:b/><w:u w:val=\"single\"/>")});
        // The narrow left cell holds text turned by btLr. The paragraph below the table adds
        // enough upright text for the page's main direction to be clear.
        qt::docx_schreiben(
            o / "quer.docx",
            {"<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"dxa\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"4000\"/>"
             "</w:tblGrid><w:tr><w:trPr><w:trHeight w:val=\"2000\"/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"1000\" w:type=\"dxa\"/>"
             "<w:textDirection w:val=\"btLr\"/></w:tcPr><w:p><w:r><w:t>Seitlich</w:t></w:r></w:p></w:tc><w:tc><w:tcPr>"
             "<w:tcW w:w=\"4000\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t>Aufrechter Zellentext.</w:t></w:r></w:p></w:tc></w:tr></w:tbl>" +
             absatz("Darunter ein Absatz mit mehr Text, damit die aufrechte Schrift herrscht.")});
        // A code listing in a monospace font: each line indented by blanks and tabs, the deeper
        // lines standing where the tabs of the others end.
        std::string code = absatz("To use the library, add one of the following to your project:");
        // The number is the count of tabs before the text. The angle brackets are escaped because
        // the strings go straight into the document's XML.
        for (const auto& [tabs, zeile] : std::vector<std::pair<int, std::string>>{
                 {2, "&lt;!-- the first choice --&gt;"}, {2, "&lt;dependency&gt;"}, {3, "&lt;groupId&gt;org.example&lt;/groupId&gt;"},
                 {3, "&lt;artifactId&gt;example-core&lt;/artifactId&gt;"}, {3, "&lt;version&gt;8.0.0&lt;/version&gt;"},
                 {2, "&lt;/dependency&gt;"}}) {
            code += "<w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Liberation Mono\" "
                    "w:hAnsi=\"Liberation Mono\"/><w:sz w:val=\"16\"/></w:rPr><w:t xml:space=\"preserve\">   </w:t>";
            for (int i = 0; i < tabs; ++i) code += "<w:tab/>";
            code += "<w:t>" + zeile + "</w:t></w:r></w:p>";
        }
        qt::docx_schreiben(o / "code.docx", {code + absatz("That is all.")});
        // Home, temporary files and the user profile all lie in the scratch folder, so the run
        // neither uses the user's own profile nor collides with a LibreOffice that is already
        // open. The timeout ends a conversion that hangs. One call prints all four documents.
        const auto r = qt::run_command(
            "cd " + qt::shell_quote(o.path().string()) + " && env HOME=" + qt::shell_quote(o.path().string()) +
            " TMPDIR=" + qt::shell_quote(o.path().string()) + " timeout 180 soffice --headless --norestore -env:UserInstallation=file://" +
            o.path().string() + "/profil --convert-to pdf --outdir " + qt::shell_quote(o.path().string()) +
            " schlicht.docx gestrichen.docx quer.docx code.docx 2>&1");
        // soffice can return 0 without having written a file, so the exit code alone is not
        // enough.
        if (r.exit_code != 0 || !fs::exists(o / "quer.pdf")) return;

        pdf_aendern(o / "schlicht.pdf", o / "gedreht.pdf", [](QPDF&, QPDFPageObjectHelper& s) {
            // The content stays as it is; only the viewer's turn of 90 degrees is added, which
            // swaps width and height on display.
            s.getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
        });
        pdf_aendern(o / "schlicht.pdf", o / "verschoben.pdf", [](QPDF& pdf, QPDFPageObjectHelper& s) {
            // The box is still 612 wide (712 - 100) and 792 high (592 + 200), but its corner now
            // lies at 100, -200.
            s.getObjectHandle().replaceKey("/MediaBox", QPDFObjectHandle::parse("[100 -200 712 592]"));
            // A remaining CropBox would still be given in the old coordinates and cut the moved
            // page.
            s.getObjectHandle().removeKey("/CropBox");
            // The first stream goes in front of the page's content and the second behind it, so q
            // and Q enclose all of it. The shift of 100, -200 matches the new corner, and the page
            // looks the same as before.
            s.addPageContents(QPDFObjectHandle::newStream(&pdf, "q 1 0 0 1 100 -200 cm\n"), true);
            s.addPageContents(QPDFObjectHandle::newStream(&pdf, "\nQ\n"), false);
        });
        pdf_aendern(o / "schlicht.pdf", o / "wasserzeichen.pdf", [](QPDF& pdf, QPDFPageObjectHelper& s) {
            // With true, resources that are inherited or shared are copied to this page before
            // they are changed.
            auto schriften = s.getAttribute("/Resources", true).getKey("/Font");
            schriften.replaceKey("/FW", QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                                                "/Encoding /WinAnsiEncoding >>"));
            // 0.7071 is both the sine and the cosine of 45 degrees, so the word climbs diagonally
            // from 150, 250. It is added at the end and drawn over the text.
            s.addPageContents(QPDFObjectHandle::newStream(
                                  &pdf, "q 0.75 g BT /FW 72 Tf 0.7071 0.7071 -0.7071 0.7071 150 250 Tm (ENTWURF) Tj ET Q\n"),
                              false);
        });
        pdf_aendern(o / "schlicht.pdf", o / "ohne_unicode.pdf", [](QPDF&, QPDFPageObjectHelper& s) {
            auto schriften = s.getAttribute("/Resources", true).getKey("/Font");
            for (const auto& k : schriften.getKeys()) schriften.getKey(k).removeKey("/ToUnicode");
        });
        // Set last, after the changed PDFs are written, so that true means the whole set is there.
        bereit_ = true;
    }
    static void TearDownTestSuite() {
        delete ordner_;
        // Cleared so that a repeated run of the suite in the same process starts from nothing.
        ordner_ = nullptr;
        bereit_ = false;
    }
    // Missing programs skip the test; programs that are there but did not print make it fail, so a
    // broken conversion does not pass unnoticed as a skip.
    void SetUp() override {
        if (!libreoffice_da()) GTEST_SKIP() << "LibreOffice or poppler-utils not installed; skipped";
        ASSERT_TRUE(bereit_) << "LibreOffice did not print the test documents";
    }

    static fs::path pfad(const std::string& name) { return *ordner_ / name; }
    // Returns a copy of the first page, so it outlives the document data it came from. at throws
    // if there is no page.
    static PageData erste(const std::string& name) { return pdf_page_data(pfad(name))->at(0); }
    // The same dpi goes to the rendering and to the measurement; the boxes fit the picture only if
    // both agree. The picture is stored beside the PDF under the name with "_seite" added.
    static Tinte tinte_von(const std::string& name) {
        const double dpi = 100;
        return tinte(erste(name), rendern(pfad(name), pfad(name + "_seite"), dpi), dpi);
    }

    static qt::ScratchDir* ordner_;
    static bool bereit_;
};

qt::ScratchDir* LibreOfficePdf::ordner_ = nullptr;
bool LibreOfficePdf::bereit_ = false;

}  // namespace

TEST_F(LibreOfficePdf, BoxesSitOnTheInkOfTheRenderedPage) {
    for (const char* name : {"schlicht.pdf", "gestrichen.pdf", "quer.pdf", "gedreht.pdf", "verschoben.pdf", "wasserzeichen.pdf",
                             "ohne_unicode.pdf"}) {
        SCOPED_TRACE(name);
        const Tinte t = tinte_von(name);
        // Up to half a percent of the dark pixels may lie outside the boxes, which leaves room for
        // smoothed edges and strokes that reach over.
        EXPECT_GE(t.abgedeckt, 0.995);
        // front() is evaluated only when the expectation fails, and then leer has at least one
        // entry.
        EXPECT_TRUE(t.leer.empty()) << t.leer.size() << " empty boxes, the first " << t.leer.front();
    }
}

TEST_F(LibreOfficePdf, CharactersAreThoseOfPdftotextAndTurnedOrMovedPagesKeepThem) {
    for (const char* name : {"schlicht.pdf", "gestrichen.pdf", "gedreht.pdf", "verschoben.pdf"}) {
        SCOPED_TRACE(name);
        // Poppler's text is the yardstick for the order of the characters as well as for their
        // choice, also on the turned and the moved page.
        EXPECT_EQ(zeichentext(erste(name).chars), pdftotext(pfad(name)));
    }
    const PageData gerade = erste("schlicht.pdf"), gedreht = erste("gedreht.pdf"), verschoben = erste("verschoben.pdf");
    EXPECT_EQ(gedreht.width, gerade.height);
    ASSERT_EQ(verschoben.chars.size(), gerade.chars.size());
    for (std::size_t i = 0; i < gerade.chars.size(); ++i) {
        // Coordinates count from the corner of the page box, so moving box and content together
        // must change nothing.
        EXPECT_NEAR(verschoben.chars[i].x0, gerade.chars[i].x0, 1e-6);
        EXPECT_NEAR(verschoben.chars[i].bottom, gerade.chars[i].bottom, 1e-6);
        // After a clockwise quarter turn the left edge is on top: the distance from the left
        // becomes the distance from the top.
        EXPECT_NEAR(gedreht.chars[i].top, gerade.chars[i].x0, 1e-6);
    }
}

TEST_F(LibreOfficePdf, TheCleanUpTakesOutStrikeThroughWatermarkAndTurnedCellText) {
    Bereinigungszaehler zaehler;
    // A bold underline in a font with a deep descent stays: it lies below the baseline.
    EXPECT_EQ(zeichentext(seitenzeichen_bereinigt(erste("gestrichen.pdf"), &zaehler)),
              "BleibtstehenunddanachgehtderSatzweiter.Codeunterstrichen");
    // One count per character: the ten letters of "gestrichen".
    EXPECT_EQ(zaehler["streichung"], 10);
    // Compared with the PDF before the stamp, so the clean-up must remove the watermark and
    // nothing else.
    EXPECT_EQ(zeichentext(seitenzeichen_bereinigt(erste("wasserzeichen.pdf"))), pdftotext(pfad("schlicht.pdf")));
    // Without the clean-up the watermark is in the text; otherwise the check before it would hold
    // with nothing to remove.
    EXPECT_NE(zeichentext(erste("wasserzeichen.pdf").chars), pdftotext(pfad("schlicht.pdf")));
    const std::string quer = zeichentext(seitenzeichen_bereinigt(erste("quer.pdf")));
    EXPECT_EQ(quer.find("Seitlich"), std::string::npos);
    EXPECT_NE(quer.find("AufrechterZellentext."), std::string::npos);
    // Reading by file must lead to as many characters as cleaning the single page by hand.
    EXPECT_EQ(seitenzeichen_je_seite(pfad("quer.pdf")).at(0).chars.size(), seitenzeichen_bereinigt(erste("quer.pdf")).size());
}

TEST_F(LibreOfficePdf, FontsWithoutUnicodeMapsGivePlaceholdersAndAnUnusableTextLayer) {
    const PageData seite = erste("ohne_unicode.pdf");
    std::u32string t;
    for (const auto& z : seite.chars) t += z.text;
    // The very first character is already a placeholder, so position 0 is expected and not just
    // some match.
    EXPECT_EQ(t.find(U"(cid:"), 0u);
    EXPECT_TRUE(_text_layer_unusable(t));
    std::u32string mit;
    for (const auto& z : erste("schlicht.pdf").chars) mit += z.text;
    // The same page with its Unicode maps is the counter-check: it must not be called unusable.
    EXPECT_FALSE(_text_layer_unusable(mit));
}

TEST_F(LibreOfficePdf, FontStylesComeFromNamesAndFromTheEmbeddedFiles) {
    // "V" first stands in the serif title, "D" only in the bold line, "Q" only in the italic one.
    std::map<std::string, std::string> schriften;
    // emplace keeps the first font seen for a character and ignores later ones, so a "V" further
    // down would not replace that of the title.
    for (const Zeichen& z : erste("schlicht.pdf").chars) schriften.emplace(text::to_utf8(z.text), z.font());
    const std::string serif = schriften.at("V"), fett = schriften.at("D"), kursiv = schriften.at("Q");
    EXPECT_TRUE(_is_bold_font(fett));
    EXPECT_FALSE(_is_bold_font(serif));
    EXPECT_TRUE(_is_italic_font(kursiv));
    // The mapping is asked by the font name that the characters carry and answers with family,
    // bold and italic. The serif entry is asserted before its use because finden may come back
    // empty.
    const auto karte = zuordnung(pfad("schlicht.pdf"));
    ASSERT_TRUE(karte->finden(serif));
    EXPECT_EQ(karte->finden(serif)->familie, "Liberation Serif");
    EXPECT_TRUE(karte->finden(fett)->fett);
    EXPECT_EQ(karte->finden(kursiv)->familie, "Liberation Sans");
    EXPECT_TRUE(karte->finden(kursiv)->kursiv);
    // Kept in a variable until the end of the test; _font_family gets only the font name and must
    // give the family found in this file.
    auto bereich = schriften_aus(pfad("schlicht.pdf"));
    EXPECT_EQ(_font_family(serif), "Liberation Serif");
}

TEST_F(LibreOfficePdf, IndentedCodeLinesKeepTheWordsOfPdftotext) {
    // The code lines line up like a table of two columns; a line continuing the right column
    // had its tab taken out and was then cut where the text before had stood ("<ve", "rsion>").
    const auto daten = pdf_page_data(pfad("code.pdf"));
    const Textebene ebene = textebene_lesen(*daten);
    std::vector<std::string> gelesen, erwartet;
    // Only the first page is read, while pdftotext below gets no page range, so the listing has to
    // stay on one page.
    for (const auto& b : ebene.stufe.bloecke.at(0))
        for (const auto& w : text::split(b.text)) gelesen.push_back(text::to_utf8(w));
    const auto r = qt::run_command("pdftotext -q -enc UTF-8 " + qt::shell_quote(pfad("code.pdf").string()) + " -");
    for (const auto& w : text::split(text::from_utf8(r.output))) erwartet.push_back(text::to_utf8(w));
    // Both lists are sorted because the reading order may differ; repeated words still count. A
    // word cut in two would show as two strange entries and one missing.
    std::sort(gelesen.begin(), gelesen.end());
    std::sort(erwartet.begin(), erwartet.end());
    EXPECT_EQ(gelesen, erwartet);
    // Makes sure the word that matters is in poppler's output at all; with the lists equal, it is
    // then in ours as well.
    EXPECT_EQ(std::count(erwartet.begin(), erwartet.end(), "<version>8.0.0</version>"), 1);
}

TEST(PdfKorpus, EveryPdfIsReadOrRefusedWithASentence) {
    SEMVORA_REQUIRE_SHARED();
    // The passwords the corpus documents.
    const std::map<std::string, std::string> kennwoerter = {
        {"crazyones-encrypted-256.pdf", "password"}, {"enc-XI-R6,V5,U=view,O=master.pdf", "view"},
        {"libreoffice-writer-password.pdf", "openpassword"}, {"r2-user-password.pdf", "asdfzxcv"},
        {"r4-aes-user-password.pdf", "asdfzxcv"}, {"r6-both-passwords.pdf", "foo"}};
    std::vector<fs::path> pdfs;
    for (const auto& e : fs::recursive_directory_iterator(*qt::corpus_path("")))
        if (e.path().extension() == ".pdf") pdfs.push_back(e.path());
    std::sort(pdfs.begin(), pdfs.end());
    // Keeps an empty or half-copied corpus from passing without having tested anything.
    ASSERT_GE(pdfs.size(), 30u);
    std::size_t gelesen = 0;
    for (const fs::path& p : pdfs) {
        SCOPED_TRACE(p.string());
        // An empty string means the file can be read; otherwise it is the sentence shown for the
        // refusal.
        const std::string satz = eingabe_pruefen(p, "en");
        if (!satz.empty()) {
            EXPECT_EQ(satz.back(), '.') << satz;
            // The check beforehand and the reader must agree: what the one refuses, the other may
            // not open.
            EXPECT_THROW(pdf_page_data(p), pdf::PdfFehler);
            // A refused file with a known password is opened with it, and then each page must give
            // characters. This shows that the password was the obstacle and that the decrypted
            // content is readable.
            if (const auto it = kennwoerter.find(p.filename().string()); it != kennwoerter.end()) {
                const auto doc = pdf::Dokument::oeffnen(p, it->second);
                ASSERT_GT(doc.seitenzahl(), 0);
                for (int i = 0; i < doc.seitenzahl(); ++i) EXPECT_FALSE(seitendaten(doc, i, 0).chars.empty());
            }
            continue;
        }
        const auto seiten = pdf_page_data(p);
        ++gelesen;
        // Hyphens do not count: pdftotext joins hyphenated line ends; a placeholder for a glyph
        // without known Unicode is one character, as pdftotext guesses one.
        const auto zaehlt = [](char32_t c) { return !text::is_space(c) && _HYPHEN_CHARS.find(c) == std::u32string_view::npos; };
        std::size_t unsere = 0;
        for (const PageData& s : *seiten) {
            // The result is not used; the step only has to get through each page of the corpus
            // without an exception.
            seitenzeichen_bereinigt(s);
            for (const auto& z : s.chars) {
                // The placeholder is text of several characters, "(cid:12)" for instance has
                // eight, and would swell the count if taken letter by letter.
                if (text::starts_with(z.text, U"(cid:")) {
                    ++unsere;
                    continue;
                }
                // One entry can hold several characters, such as a ligature written out, so the
                // count goes over the text and not over the entries.
                for (char32_t c : z.text) unsere += zaehlt(c);
            }
        }
        // Called only to see that the fonts of each readable file can be mapped without an
        // exception.
        zuordnung_lesen(p);
        // Against poppler's own text layer: the same characters, up to the ligatures it spells
        // out and the overprinted duplicates it drops.
        if (seiten->size() >= 10) {
            const auto r = qt::run_command("pdftotext -q -enc UTF-8 " + qt::shell_quote(p.string()) + " -");
            std::size_t ihre = 0;
            for (char32_t c : text::from_utf8(r.output)) ihre += zaehlt(c);
            // The tolerance is one percent of poppler's count: with 20000 characters the two may
            // differ by 200. Only files of ten pages or more get here, since in a short one a few
            // ligatures could already exceed it.
            EXPECT_NEAR(static_cast<double>(unsere), static_cast<double>(ihre), 0.01 * static_cast<double>(ihre));
        }
    }
    // Without this lower bound, refusing nearly every file with a neat sentence would pass too.
    EXPECT_GE(gelesen, 25u);
}

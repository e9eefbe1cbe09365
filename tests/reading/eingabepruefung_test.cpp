#include "quarvel/reading/eingabepruefung.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/jpeg.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/docx.hpp"
#include "quarvel/reading/docx_formate.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/paketbau.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel::reading;
using quarvel::tr;
using quarvel::testing::echtes_zip;
using quarvel::testing::read_file;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;
namespace fs = std::filesystem;

namespace {
std::string satz(const char* key, const std::string& name, const char* lang = "de") {
    return tr(key, lang, {{"f", name}});
}
}  // namespace

TEST(Eingabepruefung, MissingEmptyAndDamagedFilesGetTheirSentence) {
    ScratchDir dir;
    fs::create_directory(dir / "ordner.docx");
    write_file(dir / "leer.docx", "");
    write_file(dir / "kein_zip.docx", "Dies ist kein ZIP-Paket, nur Text.");
    echtes_zip(dir / "ohne_typen.xlsx", {{"xl/workbook.xml", "<workbook/>"}});
    echtes_zip(dir / "gut.docx", {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<w:document/>"}});
    const std::string gut = read_file(dir / "gut.docx");
    write_file(dir / "abgeschnitten.DOCX", gut.substr(0, gut.size() - 30));
    echtes_zip(dir / "bombe.docx", {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", std::string(30 << 20, 'a')}});
    for (const char* name : {"x.doc", "x.rtf", "x.txt", "x.csv", "x.xls", "x.ods", "x.unbekannt"}) write_file(dir / name, "?");
    // Bytes that only start like an OLE compound file and name an encrypted package's stream
    // are no encrypted package: the stream must be one of the file's own.
    const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    const std::string strom("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    write_file(dir / "falscher_kopf.docx", ole + std::string(1024, '\0') + strom + std::string(512, '\0'));

    EXPECT_EQ(eingabe_pruefen(""), satz("err_datei_fehlt", ""));
    EXPECT_EQ(eingabe_pruefen(dir / "fehlt.pdf", "en"), satz("err_datei_fehlt", "fehlt.pdf", "en"));
    // a folder is named as one, not as missing
    EXPECT_EQ(eingabe_pruefen(dir / "ordner.docx"), satz("err_ordner_statt_datei", "ordner.docx"));
    EXPECT_EQ(eingabe_pruefen(dir / "leer.docx"), satz("err_datei_leer", "leer.docx"));
    for (const char* name : {"kein_zip.docx", "ohne_typen.xlsx", "abgeschnitten.DOCX", "falscher_kopf.docx"})
        EXPECT_EQ(eingabe_pruefen(dir / name), satz("err_datei_beschaedigt", name)) << name;
    // A ZIP bomb is no damaged file: the sentence names the limit it broke.
    const std::string bombe = eingabe_pruefen(dir / "bombe.docx");
    EXPECT_EQ(bombe.rfind("Die Datei bombe.docx wird nicht geöffnet, weil sie eine Sicherheitsgrenze überschreitet: Der "
                          "Bestandteil word/document.xml entpackt auf das ",
                          0),
              0u)
        << bombe;
    EXPECT_EQ(eingabe_pruefen(dir / "gut.docx"), "");
    for (const char* name : {"x.doc", "x.rtf", "x.txt", "x.csv", "x.xls", "x.ods", "x.unbekannt"})
        EXPECT_EQ(eingabe_pruefen(dir / name), "") << name;
    EXPECT_NE(satz("err_datei_leer", "leer.docx").find("leer.docx"), std::string::npos);
}

TEST(Eingabepruefung, PdfPasswordsAreToldFromDamage) {
    SEMVORA_REQUIRE_SHARED();
    const auto pfad = [](const std::string& name) { return *quarvel::testing::corpus_path("single/" + name); };
    for (const char* name : {"pdf/crazyones-encrypted-256.pdf", "pdf/enc-XI-R6,V5,U=view,O=master.pdf",
                             "pdf/libreoffice-writer-password.pdf", "pdf/r2-user-password.pdf",
                             "pdf/r4-aes-user-password.pdf", "pdf/r6-both-passwords.pdf"}) {
        EXPECT_EQ(eingabe_pruefen(pfad(name)), satz("err_pdf_geschuetzt", fs::path(name).filename().string())) << name;
    }
    for (const char* name : {"pdf/invalid.pdf", "docx/truncated62886.docx"}) {
        EXPECT_EQ(eingabe_pruefen(pfad(name)), satz("err_datei_beschaedigt", fs::path(name).filename().string())) << name;
    }
    // A Word or Excel package encrypted with a password is protected too, not damaged.
    for (const char* name : {"docx/bug53475-password-is-pass.docx", "xlsx/protected_passtika.xlsx"}) {
        EXPECT_EQ(eingabe_pruefen(pfad(name)), satz("err_paket_geschuetzt", fs::path(name).filename().string())) << name;
    }
    // An old-format Word file renamed to .docx is a compound file without an encrypted package.
    ScratchDir dir;
    fs::copy_file(pfad("doc/Word95.doc"), dir / "alt_umbenannt.docx");
    EXPECT_EQ(eingabe_pruefen(dir / "alt_umbenannt.docx"), satz("err_datei_beschaedigt", "alt_umbenannt.docx"));
    // Restrictions without an opening password, and damage qpdf repairs, pass.
    for (const char* name : {"pdf/empty_protected.pdf", "pdf/append-page-content-damaged.pdf", "pdf/testPDFVarious.pdf",
                             "docx/sample-docx.docx", "xlsx/xlsx-corrupted.xlsx"}) {
        EXPECT_EQ(eingabe_pruefen(pfad(name)), "") << name;
    }
}

// A scan whose pages are JPEG images: refused as damaged when its page tree is lost (a reader
// would see a document without pages and compare it as empty) and when an image of a page does
// not decode whole (its header destroyed, its data cut short), the damaged pages named
// by number; an intact scan passes, and so does a page image with a harmless blemish (bytes
// between two of its segments). Nothing reaches the standard error stream.
TEST(Eingabepruefung, ScansWithoutPagesOrWithUndecodableImagesAreDamaged) {
    ScratchDir dir;
    const int breite = 240, hoehe = 320;
    std::string rgb(static_cast<std::size_t>(breite * hoehe * 3), '\xFF');
    for (int y = 40; y < 280; y += 12)
        for (int x = 30; x < 210; ++x) rgb.replace(static_cast<std::size_t>((y * breite + x) * 3), 3, 3, '\0');
    const std::string jpeg = *quarvel::jpeg::kodieren(reinterpret_cast<const std::uint8_t*>(rgb.data()), breite, hoehe, 85);
    const auto scan = [&](const std::vector<std::string>& bilder) {
        quarvel::testing::PdfBau bau;
        for (const std::string& b : bilder) {
            const int bild = bau.strom("/Type /XObject /Subtype /Image /Width " + std::to_string(breite) + " /Height " +
                                           std::to_string(hoehe) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                                       b);
            bau.seite("q 240 0 0 320 0 0 cm /Im1 Do Q", "/XObject << /Im1 " + std::to_string(bild) + " 0 R >>",
                      "/MediaBox [0 0 240 320]");
        }
        return bau.pdf();
    };
    std::string kopf = jpeg, kurz = jpeg, luecke = jpeg;
    kopf.replace(2, 40, 40, '\0');
    kurz.resize(kurz.size() / 2);
    luecke.insert(luecke.find("\xFF\xDB"), "\0\0\0");
    write_file(dir / "heil.pdf", scan({jpeg, jpeg, luecke}));
    write_file(dir / "kopf.pdf", scan({jpeg, kopf, jpeg}));
    write_file(dir / "kurz.pdf", scan({kurz, jpeg, kurz}));
    std::string ohne_baum = scan({jpeg});
    const std::size_t baum = ohne_baum.find("<< /Type /Pages");
    ohne_baum.replace(baum, ohne_baum.find("endobj", baum) - baum, ohne_baum.find("endobj", baum) - baum, ' ');
    ohne_baum.replace(baum, 4, "null");
    write_file(dir / "ohne_baum.pdf", ohne_baum);

    testing::internal::CaptureStderr();
    EXPECT_EQ(eingabe_pruefen(dir / "heil.pdf"), "");
    EXPECT_EQ(eingabe_pruefen(dir / "ohne_baum.pdf"), satz("err_datei_beschaedigt", "ohne_baum.pdf"));
    EXPECT_EQ(eingabe_pruefen(dir / "kopf.pdf"), satz("err_datei_beschaedigt", "kopf.pdf") + " Die PDF-Seite 2 kann nicht gelesen werden.");
    EXPECT_EQ(eingabe_pruefen(dir / "kurz.pdf", "en"), satz("err_datei_beschaedigt", "kurz.pdf", "en") +
                                                           " Page 1 of the PDF cannot be read. Page 3 of the PDF cannot be read.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Hostile but well-formed inputs a new user may meet: a package with two entries of one name
// (the reader and Word would show different documents), a large white bitmap (carried, never
// read into memory: the document is compared), XML nested beyond the parser's limit (the user
// gets the sentence, the parser's own words go to the diagnostic log) and a loop of links.
TEST(Eingabepruefung, AmbiguousDeepAndLoopingInputs) {
    namespace qt = quarvel::testing;
    ScratchDir dir;
    quarvel::diagnose_ordner_festlegen(dir / "log");
    qt::DocxTeile t;
    t.body = qt::absatz("Gesehen");
    t.weitere = {{"word/documenX.xml", "<w:document xmlns:w=\"" + qt::WNS + "\"><w:body>" + qt::absatz("Verborgen") +
                                           "</w:body></w:document>"}};
    qt::docx_schreiben(dir / "zwei.docx", t);
    std::string zwei = read_file(dir / "zwei.docx");
    for (std::size_t pos; (pos = zwei.find("word/documenX.xml")) != std::string::npos;) zwei.replace(pos, 17, "word/document.xml");
    write_file(dir / "zwei.docx", zwei);
    EXPECT_EQ(eingabe_pruefen(dir / "zwei.docx"), satz("err_datei_beschaedigt", "zwei.docx"));
    EXPECT_THROW(extract_docx(dir / "zwei.docx"), docx::DocxUnlesbar);

    t.weitere = {{"word/media/weiss.bmp", "BM" + std::string(5 << 20, '\xFF')}};
    qt::docx_schreiben(dir / "bild.docx", t);
    EXPECT_EQ(eingabe_pruefen(dir / "bild.docx"), "");
    EXPECT_EQ(extract_docx(dir / "bild.docx").paragraphs, std::vector<std::u32string>{U"Gesehen"});

    t.weitere.clear();
    t.body.clear();
    for (int i = 0; i < 300; ++i) t.body += "<w:customXml>";
    for (int i = 0; i < 300; ++i) t.body += "</w:customXml>";
    qt::docx_schreiben(dir / "tief.docx", t);
    // Limits of the parser are named as limits, in the language of the run (the limit itself in
    // the package check's German).
    EXPECT_EQ(eingabe_pruefen(dir / "tief.docx", "en"),
              "The file tief.docx is not opened because it exceeds a safety limit: XML-Dokument ueber den Grenzen: Elemente "
              "tiefer als 256 Ebenen verschachtelt");
    // Entities that expand into one another (a "billion laughs"), never expanded, are refused
    // for the limit too; a part that is merely malformed stays damaged.
    std::string lachen = "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY l0 \"ha\">";
    for (int i = 1; i <= 12; ++i) {
        lachen += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) lachen += "&l" + std::to_string(i - 1) + ";";
        lachen += "\">";
    }
    lachen += "]><w:document xmlns:w=\"" + qt::WNS + "\"><w:body><w:p><w:r><w:t>&l12;</w:t></w:r></w:p></w:body></w:document>";
    echtes_zip(dir / "lachen.docx", {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", lachen}});
    EXPECT_EQ(eingabe_pruefen(dir / "lachen.docx"),
              "Die Datei lachen.docx wird nicht geöffnet, weil sie eine Sicherheitsgrenze überschreitet: XML-Dokument ueber den "
              "Grenzen: Entitaeten verweisen zu oft aufeinander (Entitaeten-Ausdehnung)");
    echtes_zip(dir / "kaputt.docx", {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<w:document><w:body>"}});
    EXPECT_EQ(eingabe_pruefen(dir / "kaputt.docx"), satz("err_datei_beschaedigt", "kaputt.docx"));
    EXPECT_NE(read_file(quarvel::diagnose_datei()).find("XML-Fehler in Zeile"), std::string::npos);

    fs::create_symlink("schleife.docx", dir / "schleife.docx");
    fs::create_symlink("nirgends.docx", dir / "lose.docx");
    EXPECT_EQ(eingabe_pruefen(dir / "schleife.docx"), satz("err_datei_beschaedigt", "schleife.docx"));
    EXPECT_EQ(eingabe_pruefen(dir / "lose.docx"), satz("err_datei_fehlt", "lose.docx"));
    quarvel::diagnose_ordner_festlegen({});
}

// The check hands its parse of a Word file's main part on: once, and only while the file is
// unchanged; a refused file hands nothing on.
TEST(Eingabepruefung, MainPartIsHandedOnOnceForTheUnchangedFile) {
    namespace qt = quarvel::testing;
    ScratchDir dir;
    qt::DocxTeile t;
    t.body = qt::absatz("Gesehen");
    qt::docx_schreiben(dir / "a.docx", t);
    write_file(dir / "kein_zip.docx", "Dies ist kein ZIP-Paket.");
    std::vector<Vorgelesen> vorgelesen;
    EXPECT_EQ(eingabe_pruefen(dir / "a.docx", "de", vorgelesen), "");
    EXPECT_NE(eingabe_pruefen(dir / "kein_zip.docx", "de", vorgelesen), "");
    ASSERT_EQ(vorgelesen.size(), 1u);

    EXPECT_FALSE(vorgelesen_nehmen(vorgelesen, dir / "kein_zip.docx"));
    const std::shared_ptr<const quarvel::xml::Document> baum = vorgelesen_nehmen(vorgelesen, dir / "a.docx");
    ASSERT_TRUE(baum);
    EXPECT_NE(baum->to_string().find("Gesehen"), std::string::npos);
    EXPECT_FALSE(vorgelesen_nehmen(vorgelesen, dir / "a.docx")) << "a tree is taken once";

    vorgelesen.clear();
    EXPECT_EQ(eingabe_pruefen(dir / "a.docx", "de", vorgelesen), "");
    t.body = qt::absatz("Geaendert, nachdem die Pruefung gelesen hatte");
    qt::docx_schreiben(dir / "a.docx", t);
    EXPECT_FALSE(vorgelesen_nehmen(vorgelesen, dir / "a.docx")) << "the file changed after the check";
}

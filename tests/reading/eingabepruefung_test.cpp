#include "quarvel/reading/eingabepruefung.hpp"

#include <gtest/gtest.h>

#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/docx.hpp"
#include "quarvel/reading/docx_formate.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/paketbau.hpp"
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

    EXPECT_EQ(eingabe_pruefen(""), satz("err_datei_fehlt", ""));
    EXPECT_EQ(eingabe_pruefen(dir / "fehlt.pdf", "en"), satz("err_datei_fehlt", "fehlt.pdf", "en"));
    // a folder is named as one, not as missing
    EXPECT_EQ(eingabe_pruefen(dir / "ordner.docx"), satz("err_ordner_statt_datei", "ordner.docx"));
    EXPECT_EQ(eingabe_pruefen(dir / "leer.docx"), satz("err_datei_leer", "leer.docx"));
    for (const char* name : {"kein_zip.docx", "ohne_typen.xlsx", "abgeschnitten.DOCX"})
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
    for (const char* name : {"pdf/invalid.pdf", "docx/truncated62886.docx", "docx/bug53475-password-is-pass.docx"}) {
        EXPECT_EQ(eingabe_pruefen(pfad(name)), satz("err_datei_beschaedigt", fs::path(name).filename().string())) << name;
    }
    // Restrictions without an opening password, and damage qpdf repairs, pass.
    for (const char* name : {"pdf/empty_protected.pdf", "pdf/append-page-content-damaged.pdf", "pdf/testPDFVarious.pdf",
                             "docx/sample-docx.docx", "xlsx/xlsx-corrupted.xlsx"}) {
        EXPECT_EQ(eingabe_pruefen(pfad(name)), "") << name;
    }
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

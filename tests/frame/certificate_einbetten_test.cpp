/*
 * These tests embed comparison certificates in Word, Excel and PDF files, read them back and check
 * whether later changes to the file are noticed. Small packages are written with libzip and small
 * PDFs with qpdf, then nachweis_einbetten adds the certificate, nachweis_auslesen returns it and
 * ausgabe_pruefen compares the file with what it binds. In a package the certificate becomes a
 * custom XML part, in a PDF an attached file. Digests are computed a second time in the tests, so
 * a change to the binding format shows up here.
 */
#include "quarvel/frame/certificate_einbetten.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Has to stand before the first qpdf header, which reads it to decide how the old PointerHolder
// type is treated.
#define POINTERHOLDER_TRANSITION 4
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <zip.h>

#include "quarvel/base/zip.hpp"
#include "quarvel/base/zip_lage.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "tests/frame/nachweis_testbasis.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using quarvel::Nachweis;
using quarvel::testing::read_file;
using quarvel::testing::run_command;
using quarvel::testing::ScratchDir;
using quarvel::testing::shell_quote;
using quarvel::testing::write_file;

namespace {

// Certificates compared by their file text, whatever their key order in memory.
std::string text(const Nachweis& n) { return quarvel::certificate_to_json(n); }

using Teile = std::vector<std::pair<std::string, std::string>>;

// A content type list without a default for "xml", so embedding has to add that entry as well as
// the one for its own properties part.
const std::string CT = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                       R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                       R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
                       R"(</Types>)";
// The relationship id rIdNachweis1 is already taken here by an unrelated target, so embedding must
// move on to the next number.
const std::string RELS = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                         R"(<Relationship Id="rIdNachweis1" Type="urn:x" Target="styles.xml"/></Relationships>)";

// Writes a package with the parts in the given order, replacing any file at that path. The ASSERT
// macros leave just this helper, not the test that called it.
void paket_schreiben(const fs::path& pfad, const Teile& teile) {
    int fehler = 0;
    zip_t* za = zip_open(pfad.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &fehler);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, inhalt] : teile) {
        // libzip does not copy the buffer and reads it when the archive is closed, so the parts
        // must live until zip_close. They belong to the caller and do.
        zip_source_t* q = zip_source_buffer(za, inhalt.data(), inhalt.size(), 0);
        const zip_int64_t idx = zip_file_add(za, name.c_str(), q, 0);
        ASSERT_GE(idx, 0);
        // One part is stored and the others are deflated, so that a test can see whether rewriting
        // a part keeps its method.
        zip_set_file_compression(za, zip_uint64_t(idx), name == "[Content_Types].xml" ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        // Zip times have steps of two seconds. An even value comes back unchanged.
        zip_file_set_mtime(za, zip_uint64_t(idx), 1000000000, 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

// Returns the parts sorted by name, which teile_digest relies on. The order in the package is lost
// here; eintragsnamen keeps it.
std::map<std::string, std::string> paket_lesen(const fs::path& pfad) {
    std::map<std::string, std::string> teile;
    const auto paket = quarvel::zip::Archive::open(pfad);
    for (const auto& e : paket.entries()) teile[e.name] = paket.read(e, 1 << 26);
    return teile;
}

std::vector<std::string> eintragsnamen(const fs::path& pfad) {
    std::vector<std::string> namen;
    const auto paket = quarvel::zip::Archive::open(pfad);
    for (const auto& e : paket.entries()) namen.push_back(e.name);
    return namen;
}

// A one-page PDF written by qpdf, with a classic cross-reference table or with object streams,
// and with an attached file of that name when one is given.
void pdf_machen(const fs::path& pfad, bool objektstroeme, const std::string& anhang = "") {
    // The page is built from nothing: a content stream, a page object that refers to it, and an
    // attachment if a name is given.
    QPDF q;
    q.emptyPDF();
    QPDFObjectHandle inhalt = QPDFObjectHandle::newStream(&q, "BT /F1 12 Tf 72 720 Td (Vertrag) Tj ET\n");
    QPDFObjectHandle seite = q.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>"));
    seite.replaceKey("/Contents", inhalt);
    QPDFPageDocumentHelper(q).addPage(seite, false);
    if (!anhang.empty())
        QPDFEmbeddedFileDocumentHelper(q).replaceEmbeddedFile(
            anhang, QPDFFileSpecObjectHelper::createFileSpec(q, anhang, QPDFEFStreamObjectHelper::createEFStream(q, "Anlage")));
    QPDFWriter w(q, pfad.c_str());
    // The two modes lead embedding down different paths: a classic table can be extended by an
    // appended update, a file with object streams is rewritten.
    w.setObjectStreamMode(objektstroeme ? qpdf_o_generate : qpdf_o_disable);
    w.write();
}

class Einbetten : public quarvel::testing::NachweisTest {
protected:
    // The name contains characters with a meaning in XML, so every certificate made here also
    // tests the escaping.
    Einbetten() : NachweisTest("Vertrag <alt> & Co.docx") {}
    // A certificate that binds the output it goes into.
    quarvel::Aussteller bindend(const fs::path& ausgabe) const {
        // The path is captured by value, because the returned function is called after this method
        // has ended. The test object must still exist then, as its files and key are used through
        // this.
        return [this, ausgabe](const std::optional<quarvel::Ausgabebindung>& b) {
            quarvel::Ausstellung a;
            a.old_path = alt_;
            a.new_path = neu_;
            a.engine_version = "4.3.39";
            a.cert_id = "0123456789abcdef0123456789abcdef";
            // Without a binding the certificate is issued with no output in it. With one, the name
            // of the output and the digest go into the signed content.
            if (b) a.ausgabe = quarvel::ausgabe_json(ausgabe, *b);
            return quarvel::issue_local_certificate(a, schluessel_);
        };
    }
    // Reads the certificate out of the file and checks that same file against it, as a recipient
    // would do with nothing but the file.
    quarvel::Ausgabestand stand(const fs::path& pfad) const {
        return quarvel::ausgabe_pruefen(pfad, quarvel::nachweis_auslesen(pfad));
    }
    // Only the files the test made remain in the folder (no side files).
    void keine_seitendateien() const {
        for (const auto& e : fs::directory_iterator(scratch_.path()))
            EXPECT_EQ(e.path().filename().string().rfind("semvora_nachweis_", 0), std::string::npos) << e.path();
    }
};

TEST_F(Einbetten, DocxTakesTheFirstReallyFreeItemAndKeepsEveryOtherPart) {
    const fs::path docx = scratch_ / "Ergebnis.docx";
    // A foreign part in the first slot. It must come through unchanged and push the certificate to
    // another number.
    const std::string fremd = R"(<?xml version="1.0"?><dms xmlns="urn:dms">Akte 7</dms>)";
    paket_schreiben(docx, {{"[Content_Types].xml", CT},
                           {"word/document.xml", "<w:document xmlns:w=\"urn:w\"/>"},
                           {"word/_rels/document.xml.rels", RELS},
                           {"customXml/item1.xml", fremd},
                           {"customXml/itemprops2.xml", "<x/>"}});
    const Nachweis erster = ausstellen();
    ASSERT_TRUE(quarvel::nachweis_einbetten(docx, erster));
    auto teile = paket_lesen(docx);
    EXPECT_EQ(teile["customXml/item1.xml"], fremd);
    // Item 2 is taken by a properties part (another letter case), so the certificate is item 3.
    ASSERT_TRUE(teile.count("customXml/item3.xml"));
    // The certificate's JSON follows directly after the start tag, so the expected text ends with
    // its opening brace.
    EXPECT_EQ(teile["customXml/item3.xml"].rfind(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><sv:nachweis xmlns:sv="urn:semvora:nachweis" id="0123456789abcdef0123456789abcdef" format="semvora-comparison-certificate/1">{)", 0), 0u);
    EXPECT_NE(teile["customXml/item3.xml"].find("Vertrag &lt;alt&gt; &amp; Co.docx"), std::string::npos);
    EXPECT_NE(teile["customXml/itemProps3.xml"].find(R"(<ds:schemaRef ds:uri="urn:semvora:nachweis"/>)"), std::string::npos);
    EXPECT_NE(teile["customXml/_rels/item3.xml.rels"].find(R"(Target="itemProps3.xml")"), std::string::npos);
    // The new entry is placed last, just before the closing tag. Its target is relative to the
    // word folder, hence the "../".
    EXPECT_NE(teile["word/_rels/document.xml.rels"].find(
                  R"(<Relationship Id="rIdNachweis2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml" Target="../customXml/item3.xml"/></Relationships>)"),
              std::string::npos);
    EXPECT_NE(teile["[Content_Types].xml"].find(
                  R"(<Override PartName="/customXml/itemProps3.xml" ContentType="application/vnd.openxmlformats-officedocument.customXmlProperties+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>)"),
              std::string::npos);
    // The old entries keep their places and the new ones follow, with the certificate's part at
    // the very end.
    EXPECT_EQ(eintragsnamen(docx),
              (std::vector<std::string>{"[Content_Types].xml", "word/document.xml", "word/_rels/document.xml.rels", "customXml/item1.xml",
                                        "customXml/itemprops2.xml", "customXml/itemProps3.xml", "customXml/_rels/item3.xml.rels",
                                        "customXml/item3.xml"}));
    // The changed parts keep their time stamp and compression method.
    int fehler = 0;
    zip_t* za = zip_open(docx.c_str(), ZIP_RDONLY, &fehler);
    ASSERT_NE(za, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(za, "[Content_Types].xml", 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
    EXPECT_EQ(st.mtime, 1000000000);
    // Closes the archive without writing anything back.
    zip_discard(za);

    // A second embedding adds item 4; the read-back gives the first certificate in package order.
    ASSERT_TRUE(quarvel::nachweis_einbetten(docx, ausstellen("ffffffffffffffffffffffffffffffff")));
    // The second certificate takes the next free number for both its part and its relationship,
    // and the first stays in place.
    teile = paket_lesen(docx);
    EXPECT_TRUE(teile.count("customXml/item4.xml"));
    EXPECT_NE(teile["word/_rels/document.xml.rels"].find(R"(Id="rIdNachweis3")"), std::string::npos);
    EXPECT_EQ(text(quarvel::nachweis_auslesen(docx)), text(erster));
    // Reading back undoes the escaping, so the name appears with its plain characters again.
    EXPECT_EQ(quarvel::nachweis_auslesen(docx)["claim"]["original"]["name"], "Vertrag <alt> & Co.docx");
    EXPECT_TRUE(quarvel::verify_certificate(quarvel::nachweis_auslesen(docx), std::nullopt, alt_, neu_).first);
    keine_seitendateien();
}

TEST_F(Einbetten, WorkbooksWithoutWorkbookRelationshipsGetThePartCreated) {
    const Nachweis cert = ausstellen();
    // The upper-case extension and the macro workbook must be accepted like a plain workbook.
    for (const char* name : {"Ergebnis.XLSX", "Makros.xlsm"}) {
        const fs::path mappe = scratch_ / name;
        paket_schreiben(mappe, {{"[Content_Types].xml", CT}, {"xl/workbook.xml", "<workbook/>"}});
        ASSERT_TRUE(quarvel::nachweis_einbetten(mappe, cert)) << name;
        auto teile = paket_lesen(mappe);
        EXPECT_EQ(teile["xl/_rels/workbook.xml.rels"],
                  R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                  R"(<Relationship Id="rIdNachweis1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml" Target="../customXml/item1.xml"/></Relationships>)");
        // Index 2 is the first place after the two original entries, so the created relationships
        // part leads the added ones.
        EXPECT_EQ(eintragsnamen(mappe)[2], "xl/_rels/workbook.xml.rels");
        EXPECT_EQ(text(quarvel::nachweis_auslesen(mappe)), text(cert));
    }
}

TEST_F(Einbetten, PackagesThatCannotTakeACertificate) {
    const fs::path ohne_hauptteil = scratch_ / "x.docx";
    paket_schreiben(ohne_hauptteil, {{"[Content_Types].xml", CT}, {"a.xml", "<a/>"}});
    const std::string vorher = read_file(ohne_hauptteil);
    // Without a main part there is nowhere to hang the certificate. That is an ordinary refusal,
    // answered with false, and the file keeps every byte.
    EXPECT_FALSE(quarvel::nachweis_einbetten(ohne_hauptteil, ausstellen()));
    EXPECT_EQ(read_file(ohne_hauptteil), vorher);

    const fs::path ohne_typen = scratch_ / "y.docx";
    paket_schreiben(ohne_typen, {{"word/document.xml", "<d/>"}});
    const std::string vorher2 = read_file(ohne_typen);
    // A package without a content type list is an error and throws, but it too must be left as it
    // was.
    EXPECT_ANY_THROW(quarvel::nachweis_einbetten(ohne_typen, ausstellen()));
    EXPECT_EQ(read_file(ohne_typen), vorher2);

    write_file(scratch_ / "z.txt", "Text");
    // For an unknown kind of file embedding returns false and reading gives an empty object,
    // neither of which is an error.
    EXPECT_FALSE(quarvel::nachweis_einbetten(scratch_ / "z.txt", ausstellen()));
    EXPECT_EQ(quarvel::nachweis_auslesen(scratch_ / "z.txt"), Nachweis::object());
    EXPECT_EQ(quarvel::nachweis_auslesen(ohne_hauptteil), Nachweis::object());
    write_file(scratch_ / "kaputt.docx", "kein Paket");
    // Reading tells two cases apart: a package with no certificate gives an empty object, a file
    // that is no package throws.
    EXPECT_ANY_THROW(quarvel::nachweis_auslesen(scratch_ / "kaputt.docx"));
    keine_seitendateien();
}

TEST_F(Einbetten, ClassicPdfGetsAnIncrementalUpdateThatKeepsEveryOldByte) {
    const fs::path pdf = scratch_ / "Ergebnis.pdf";
    pdf_machen(pdf, false);
    std::string vorher = read_file(pdf);
    ASSERT_EQ(vorher.back(), '\n');
    vorher.pop_back();  // the file now ends without a line break
    write_file(pdf, vorher);
    const Nachweis cert = ausstellen();
    ASSERT_TRUE(quarvel::nachweis_einbetten(pdf, cert));
    const std::string nachher = read_file(pdf);
    ASSERT_GT(nachher.size(), vorher.size());
    EXPECT_EQ(nachher.compare(0, vorher.size(), vorher), 0);
    // The update has to begin with a line break of its own, otherwise its first object would be
    // glued to the last line of the old file.
    EXPECT_EQ(nachher.substr(vorher.size(), 2), "\n" + nachher.substr(vorher.size() + 1, 1));
    // " 0 obj" takes six of the eight characters, which leaves room for an object number of one or
    // two digits right at the start of the line.
    EXPECT_NE(nachher.substr(vorher.size() + 1, 8).find(" 0 obj"), std::string::npos);
    EXPECT_EQ(text(quarvel::nachweis_auslesen(pdf)), text(cert));
    // The outside tools are asked when they are installed. Without them the rest of the test still
    // runs.
    if (quarvel::testing::have_program("qpdf")) {
        const auto pruefung = run_command("qpdf --check " + shell_quote(pdf.string()));
        EXPECT_EQ(pruefung.exit_code, 0) << pruefung.output;
        EXPECT_EQ(pruefung.output.find("WARNING"), std::string::npos) << pruefung.output;
    }
    if (quarvel::testing::have_program("pdfdetach")) {
        const auto liste = run_command("pdfdetach -list " + shell_quote(pdf.string()));
        EXPECT_NE(liste.output.find("Semvora-Vergleichsnachweis.json"), std::string::npos) << liste.output;
    }
    // Twice: the second pair follows the first in the name array; the file stays clean.
    ASSERT_TRUE(quarvel::nachweis_einbetten(pdf, ausstellen("ffffffffffffffffffffffffffffffff")));
    // The first result is an exact prefix of the second, so the second update was appended too.
    EXPECT_EQ(read_file(pdf).compare(0, nachher.size(), nachher), 0);
    if (quarvel::testing::have_program("qpdf")) {
        EXPECT_EQ(run_command("qpdf --check " + shell_quote(pdf.string())).exit_code, 0);
    }
    keine_seitendateien();
}

TEST_F(Einbetten, PdfWithObjectStreamsIsRewrittenAndReadsBack) {
    const fs::path pdf = scratch_ / "Ergebnis.pdf";
    pdf_machen(pdf, true);
    // The append step refuses this kind of file by returning false, yet embedding succeeds below
    // because it falls back to rewriting.
    EXPECT_FALSE(quarvel::_pdf_inkrementell_anhaengen(pdf, "x.json", "{}"));
    const Nachweis cert = ausstellen();
    ASSERT_TRUE(quarvel::nachweis_einbetten(pdf, cert));
    EXPECT_EQ(text(quarvel::nachweis_auslesen(pdf)), text(cert));
    if (quarvel::testing::have_program("qpdf")) {
        EXPECT_EQ(run_command("qpdf --check " + shell_quote(pdf.string())).exit_code, 0);
    }
    keine_seitendateien();
    write_file(scratch_ / "kaputt.pdf", "%PDF-1.4 kaputt");
    // A damaged PDF gives an empty object, unlike a damaged package, which throws.
    EXPECT_EQ(quarvel::nachweis_auslesen(scratch_ / "kaputt.pdf"), Nachweis::object());
}

// The parts digest of the earlier binding, computed here from its definition: every part but
// the certificate's, sorted by name, each as the 8-byte big-endian lengths and bytes of its name
// and content.
std::string teile_digest(const fs::path& pfad, const std::string& ohne) {
    // Each name and content is preceded by its length, so that moving a character from one to the
    // other changes the input: "ab" with "c" differs from "a" with "bc".
    std::string eingabe;
    const auto laenge = [&](std::uint64_t n) {
        // Writes the highest byte first: the length 5 becomes seven zero bytes and then 05.
        for (int i = 7; i >= 0; --i) eingabe.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    };
    for (const auto& [name, inhalt] : paket_lesen(pfad)) {
        // The certificate cannot cover its own part, since it contains the digest.
        if (name == ohne) continue;
        laenge(name.size());
        eingabe += name;
        laenge(inhalt.size());
        eingabe += inhalt;
    }
    return quarvel::sha256_hex(eingabe);
}

TEST_F(Einbetten, ThePackageIsBoundByteForByteAndEveryChangeIsSeen) {
    // The picture contains a zero byte, so its string is built with an explicit length of 6;
    // without it the content would stop after four bytes.
    const Teile teile{{"[Content_Types].xml", CT},
                      {"word/document.xml", "<w:document xmlns:w=\"urn:w\"><w:del>alt</w:del>neu</w:document>"},
                      {"word/_rels/document.xml.rels", RELS},
                      {"word/media/bild.png", std::string("\x89PNG\0\1", 6)}};
    const fs::path docx = scratch_ / "Ergebnis.docx";
    paket_schreiben(docx, teile);
    ASSERT_TRUE(quarvel::nachweis_einbetten(docx, bindend(docx)));
    const Nachweis cert = quarvel::nachweis_auslesen(docx);
    EXPECT_EQ(cert["claim"]["output"]["name"], "Ergebnis.docx");
    EXPECT_EQ(cert["claim"]["output"]["method"], "opc-bytes");
    // This method covers the whole file, so no length is recorded. The PDF method needs one.
    EXPECT_FALSE(cert["claim"]["output"].contains("length"));
    EXPECT_TRUE(quarvel::verify_certificate(cert, std::nullopt, alt_, neu_).first);
    EXPECT_EQ(stand(docx), quarvel::Ausgabestand::unveraendert);
    // The certificate's part is the last entry, stored; the other new parts come before it.
    const auto namen = eintragsnamen(docx);
    EXPECT_EQ(namen.back(), "customXml/item1.xml");
    // The last three entries belong to the certificate: its properties, its relationships and then
    // the part itself.
    EXPECT_EQ(namen[namen.size() - 3], "customXml/itemProps1.xml");
    keine_seitendateien();

    // The digest, computed here from its definition: the file's bytes without the part's data,
    // with the part's CRC-32 and size fields in both headers and the directory's offset in the
    // end record as zeros.
    const std::string bytes = read_file(docx);
    const auto l = quarvel::zip::lage(bytes, "customXml/item1.xml");
    ASSERT_TRUE(l.has_value());
    // The part's data is cut out. Everything before it keeps its offset, and everything behind it
    // moves forward by the packed size.
    std::string ohne = bytes.substr(0, l->daten) + bytes.substr(l->daten + l->gepackt);
    const std::size_t weg = l->gepackt;
    // CRC-32, packed size and unpacked size take four bytes each and start at offset 14 of the
    // local header. They depend on the certificate, which contains the digest, so they cannot be
    // part of it.
    ohne.replace(l->lokal + 14, 12, std::string(12, '\0'));
    // The same three fields start at offset 16 in the directory entry. The entry lies behind the
    // cut, so its position is reduced by weg.
    ohne.replace(l->zentral - weg + 16, 12, std::string(12, '\0'));
    // The directory's offset, at 16 in the end record, grows with the size of the certificate.
    // Other entries need no such treatment, because the certificate's data comes last and shifts
    // none of them.
    ohne.replace(l->ende - weg + 16, 4, std::string(4, '\0'));
    EXPECT_EQ(cert["claim"]["output"]["sha256"], quarvel::sha256_hex(ohne));

    // Each change of the package after the certificate went in, made the way a tool would.
    const auto geaendert = [&](const std::function<void(zip_t*)>& aendern) {
        const fs::path kopie = scratch_ / "Kopie.docx";
        // Every change starts from a fresh copy of the certified file, so the cases do not add up.
        fs::copy_file(docx, kopie, fs::copy_options::overwrite_existing);
        int fehler = 0;
        zip_t* za = zip_open(kopie.c_str(), 0, &fehler);
        aendern(za);
        // The changes are written here, after aendern has returned, so buffers handed to libzip
        // must outlive that call.
        zip_close(za);
        return stand(kopie);
    };
    const auto ersetzen = [](zip_t* za, const char* name, const std::string& inhalt) {
        // libzip reads the buffer when the package is written and then hands it to free()
        void* kopie = std::malloc(inhalt.size() + 1);
        std::memcpy(kopie, inhalt.data(), inhalt.size());
        // The content may be a temporary that is gone when the archive is closed. The last
        // argument 1 therefore gives the allocated copy to libzip.
        zip_file_replace(za, zip_uint64_t(zip_name_locate(za, name, 0)), zip_source_buffer(za, kopie, inhalt.size(), 1), 0);
    };
    // A string literal lives as long as the program, so it can be passed without a copy and must
    // not be freed.
    const auto hinzu = [](zip_t* za, const char* name) { zip_file_add(za, name, zip_source_buffer(za, "x", 1, 0), 0); };
    using A = quarvel::Ausgabestand;
    // One letter changes its case here, so the part keeps its length and the content alone gives
    // the change away.
    EXPECT_EQ(geaendert([&](zip_t* za) { ersetzen(za, "word/document.xml", "<w:document xmlns:w=\"urn:w\"><w:del>alt</w:del>neU</w:document>"); }), A::veraendert);
    // The tracked deletion is gone, while the text that remains visible is the same.
    EXPECT_EQ(geaendert([&](zip_t* za) { ersetzen(za, "word/document.xml", "<w:document xmlns:w=\"urn:w\">neu</w:document>"); }), A::veraendert);
    EXPECT_EQ(geaendert([&](zip_t* za) { zip_delete(za, zip_uint64_t(zip_name_locate(za, "word/media/bild.png", 0))); }), A::veraendert);
    EXPECT_EQ(geaendert([&](zip_t* za) { hinzu(za, "word/vbaProject.bin"); }), A::veraendert);
    EXPECT_EQ(geaendert([&](zip_t* za) { ersetzen(za, "[Content_Types].xml", CT + " "); }), A::veraendert);
    // The certificate's own part: a blank more leaves the certificate as it was, but not the file.
    EXPECT_EQ(geaendert([&](zip_t* za) { ersetzen(za, "customXml/item1.xml", paket_lesen(docx)["customXml/item1.xml"] + " "); }), A::veraendert);
    // Nothing but the compression of the parts, their time stamps or a comment changed: other bytes.
    EXPECT_EQ(geaendert([&](zip_t* za) {
                  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) zip_set_file_compression(za, zip_uint64_t(i), ZIP_CM_STORE, 0);
              }),
              A::veraendert);
    // Entry 1 is word/document.xml. Its content stays the same and just the time differs.
    EXPECT_EQ(geaendert([&](zip_t* za) { zip_file_set_mtime(za, 1, 1200000000, 0); }), A::veraendert);
    EXPECT_EQ(geaendert([&](zip_t* za) { zip_set_archive_comment(za, "x", 1); }), A::veraendert);

    // A certificate that binds no output (as an older version embedded it) is told apart.
    const fs::path alt = scratch_ / "Aelter.docx";
    paket_schreiben(alt, teile);
    // Here a finished certificate is passed instead of an issuing function, so no binding can get
    // into it.
    ASSERT_TRUE(quarvel::nachweis_einbetten(alt, ausstellen()));
    EXPECT_EQ(stand(alt), A::ungebunden);
    // Another certificate than the one checked counts as a change.
    EXPECT_EQ(quarvel::ausgabe_pruefen(docx, ausstellen()), A::veraendert);

    // An output of the version before, bound by its parts: its parts are checked, its bytes not.
    const fs::path frueher = scratch_ / "Frueher.docx";
    fs::copy_file(docx, frueher);
    // The digest leaves out the certificate's part, so it still holds after that part is replaced
    // below.
    const std::string digest = teile_digest(frueher, "customXml/item1.xml");
    Nachweis teilcert = bindend(frueher)(quarvel::Ausgabebindung{"opc-parts", digest, std::nullopt});
    const std::string item = paket_lesen(docx)["customXml/item1.xml"];
    // Takes over the item up to the end of its start tag. The search for ">" begins at the tag,
    // because the XML declaration before it has one as well.
    std::string neues_item = item.substr(0, item.find('>', item.find("<sv:nachweis")) + 1);
    // The JSON goes into an XML element, so the three characters with a meaning there are escaped,
    // as embedding does.
    for (char c : quarvel::certificate_to_json(teilcert)) {
        if (c == '&') neues_item += "&amp;";
        else if (c == '<') neues_item += "&lt;";
        else if (c == '>') neues_item += "&gt;";
        else neues_item.push_back(c);
    }
    neues_item += "</sv:nachweis>";
    {
        int fehler = 0;
        zip_t* za = zip_open(frueher.c_str(), 0, &fehler);
        ersetzen(za, "customXml/item1.xml", neues_item);
        ASSERT_EQ(zip_close(za), 0);
    }
    // A result of its own for this binding: the parts agree, but nothing is said about the bytes
    // of the file.
    EXPECT_EQ(stand(frueher), A::teile_unveraendert);
    {
        int fehler = 0;
        zip_t* za = zip_open(frueher.c_str(), 0, &fehler);
        ersetzen(za, "word/document.xml", "<w:document xmlns:w=\"urn:w\">neu</w:document>");
        ASSERT_EQ(zip_close(za), 0);
    }
    // Changing a bound part is noticed with this binding too.
    EXPECT_EQ(stand(frueher), A::veraendert);
}

TEST_F(Einbetten, APdfIsBoundByTheBytesItsUpdateAppendsTo) {
    using A = quarvel::Ausgabestand;
    // The third file carries an attachment whose name sorts after the certificate's: the new
    // pair goes before it, so that the name tree still finds both.
    for (const auto& [objektstroeme, anhang] : {std::pair{false, ""}, std::pair{true, ""}, std::pair{false, "zeugnis.txt"}}) {
        SCOPED_TRACE(std::string(anhang) + (objektstroeme ? " object streams" : ""));
        const fs::path pdf = scratch_ / "Ergebnis.pdf";
        pdf_machen(pdf, objektstroeme, anhang);
        ASSERT_TRUE(quarvel::nachweis_einbetten(pdf, bindend(pdf)));
        const Nachweis cert = quarvel::nachweis_auslesen(pdf);
        const Nachweis& o = cert["claim"]["output"];
        EXPECT_EQ(o["method"], "pdf-prefix");
        const std::string bytes = read_file(pdf);
        // The length is taken from the certificate and not from the size before embedding, because
        // a file with object streams is rewritten.
        const std::size_t laenge = o["length"].get<std::size_t>();
        // There must be bytes after the bound prefix, as the update with the certificate lies
        // there.
        ASSERT_LT(laenge, bytes.size());
        EXPECT_EQ(o["sha256"], quarvel::sha256_hex(bytes.substr(0, laenge)));
        EXPECT_EQ(stand(pdf), A::unveraendert);
        if (quarvel::testing::have_program("qpdf")) {
            const auto pruefung = run_command("qpdf --check " + shell_quote(pdf.string()));
            EXPECT_EQ(pruefung.exit_code, 0);
            EXPECT_EQ(pruefung.output.find("WARNING"), std::string::npos) << pruefung.output;
        }
        // True when the name is not empty.
        if (*anhang && quarvel::testing::have_program("pdfdetach")) {
            const std::string liste = run_command("pdfdetach -list " + shell_quote(pdf.string())).output;
            // The listing shows the order in the name tree, which has to be sorted for lookups to
            // work.
            EXPECT_NE(liste.find("1: Semvora-Vergleichsnachweis.json"), std::string::npos) << liste;
            EXPECT_NE(liste.find("2: zeugnis.txt"), std::string::npos) << liste;
        }
        keine_seitendateien();

        // A changed byte of the page, and an update appended after the certificate's.
        std::string falsch = bytes;
        falsch[falsch.find("(Vertrag)") + 1] = 'W';
        write_file(scratch_ / "falsch.pdf", falsch);
        EXPECT_EQ(stand(scratch_ / "falsch.pdf"), A::veraendert);
        // The bound prefix still has the right digest here, so the check must also notice bytes
        // that follow the certificate's update.
        write_file(scratch_ / "danach.pdf", bytes + "1 0 obj\n<< >>\nendobj\n");
        EXPECT_EQ(stand(scratch_ / "danach.pdf"), A::veraendert);
        // The next round uses the same path and starts without the old file.
        fs::remove(pdf);
    }
}

TEST_F(Einbetten, CertificateFileReadBack) {
    const Nachweis cert = ausstellen();
    // The extension is matched whatever its letter case.
    write_file(scratch_ / "a.NACHWEIS.JSON", quarvel::certificate_to_json(cert));
    EXPECT_EQ(text(quarvel::nachweis_auslesen(scratch_ / "a.NACHWEIS.JSON")), text(cert));
    // Valid JSON that is a list and not an object counts as no certificate.
    write_file(scratch_ / "liste.json", "[1]");
    EXPECT_EQ(quarvel::nachweis_auslesen(scratch_ / "liste.json"), Nachweis::object());
    // A byte order mark is refused even though the certificate behind it is intact.
    write_file(scratch_ / "bom.json", "\xEF\xBB\xBF" + quarvel::certificate_to_json(cert));
    EXPECT_ANY_THROW(quarvel::nachweis_auslesen(scratch_ / "bom.json"));
    // The text contains zero bytes, so its length of 6 is given explicitly.
    write_file(scratch_ / "utf16.json", std::string("\xFF\xFE{\0}\0", 6));
    EXPECT_ANY_THROW(quarvel::nachweis_auslesen(scratch_ / "utf16.json"));
    // A missing file throws and is not mistaken for a file without a certificate.
    EXPECT_ANY_THROW(quarvel::nachweis_auslesen(scratch_ / "fehlt.json"));
}

}  // namespace

// Every kind of output the main command writes carries a certificate that binds its content: the
// program's own "verify" confirms it as written and refuses it after a change of one byte. The
// annotated PDF keeps the revised PDF's pages and ordinary links but none of its active content.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>
#include <zlib.h>

#include "quarvel/app/verify.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/base/zip_lage.hpp"
#include "quarvel/frame/certificate_einbetten.hpp"
#include "quarvel/frame/certificate_pdf.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "tests/native/kleinpaket.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using quarvel::testing::read_file;
using quarvel::testing::run_command;
using quarvel::testing::shell_quote;
using quarvel::testing::write_file;

namespace {

// A one-page PDF of these lines; with `aktiv`, everything a viewer would run, launch or extract:
// an open action that launches a program, document JavaScript, page and document additional
// actions, a launching link, an attached file and a file attachment annotation, beside an
// ordinary web link.
std::string pdf_mit(const std::vector<std::string>& zeilen, bool aktiv) {
    quarvel::testing::PdfBau bau;
    const int schrift = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string inhalt;
    double y = 700;
    for (const std::string& z : zeilen) inhalt += quarvel::testing::textzeile(72, y -= 20, z);
    std::string weitere;
    if (aktiv) {
        const int skript = bau.objekt("<< /S /JavaScript /JS (app.alert\\(1\\)) >>");
        const int datei = bau.strom("/Type /EmbeddedFile", "MZ-payload");
        const int spez = bau.objekt("<< /Type /Filespec /F (payload.exe) /UF (payload.exe) /EF << /F " + std::to_string(datei) + " 0 R >> >>");
        bau.katalog_eintrag("/OpenAction << /S /Launch /F (calc.exe) >> /AA << /WC " + std::to_string(skript) +
                            " 0 R >> /Names << /JavaScript << /Names [(start) " + std::to_string(skript) +
                            " 0 R] >> /EmbeddedFiles << /Names [(payload.exe) " + std::to_string(spez) + " 0 R] >> >>");
        const int start = bau.objekt("<< /Type /Annot /Subtype /Link /Rect [72 100 200 120] /A << /S /Launch /F (cmd.exe) >> >>");
        const int netz = bau.objekt("<< /Type /Annot /Subtype /Link /Rect [72 130 200 150] /A << /S /URI /URI (https://example.org/) >> >>");
        const int anlage = bau.objekt("<< /Type /Annot /Subtype /FileAttachment /Rect [300 100 320 120] /FS " + std::to_string(spez) + " 0 R >>");
        weitere = "/AA << /O " + std::to_string(skript) + " 0 R >> /Annots [" + std::to_string(start) + " 0 R " +
                  std::to_string(netz) + " 0 R " + std::to_string(anlage) + " 0 R]";
    }
    bau.seite(inhalt, "/Font << /F1 " + std::to_string(schrift) + " 0 R >>", weitere);
    return bau.pdf();
}

// Enough text on the page for the redline PDF that keeps the PDF's own lines.
const std::vector<std::string> ALT{"The tenant pays the rent every month in advance.",
                                   "Notice is three months to the end of a calendar quarter.",
                                   "The landlord keeps the deposit in a separate account.",
                                   "Repairs below two hundred euros are borne by the tenant.",
                                   "Pets other than small animals need the landlord's consent.",
                                   "The tenant may not sublet without written permission."};
const std::vector<std::string> NEU{"The tenant pays the rent every quarter in advance.",
                                   "Notice is three months to the end of a calendar quarter.",
                                   "The landlord keeps the deposit in a separate account.",
                                   "Repairs below three hundred euros are borne by the tenant.",
                                   "Pets other than small animals need the landlord's consent.",
                                   "The tenant may not sublet without written permission."};

class Ausgabebindung : public ::testing::Test {
protected:
    void SetUp() override { quarvel::testing::nutzerordner_anlegen(scratch_.path()); }
    quarvel::testing::CommandResult semvora(const std::vector<std::string>& worte) const {
        std::string b = quarvel::testing::als_neuer_nutzer(scratch_.path(), SEMVORA_PROGRAMM);
        for (const std::string& w : worte) b += " " + shell_quote(w);
        return run_command(b);
    }
    std::string p(const std::string& name) const { return (scratch_ / name).string(); }
    quarvel::testing::ScratchDir scratch_;
};

// The package with one byte of its part changed, rewritten as a ZIP tool would.
void teil_aendern(const fs::path& paket, const fs::path& kopie, const std::string& teilname) {
    const auto archiv = quarvel::zip::Archive::open(paket);
    const auto* teil = archiv.find(teilname);
    ASSERT_NE(teil, nullptr) << teilname;
    std::string inhalt = archiv.read(*teil, 1 << 26);
    inhalt[inhalt.rfind('>') - 1] ^= 1;
    fs::copy_file(paket, kopie, fs::copy_options::overwrite_existing);
    int fehler = 0;
    zip_t* za = zip_open(kopie.c_str(), 0, &fehler);
    ASSERT_NE(za, nullptr);
    ASSERT_EQ(zip_file_replace(za, teil->index, zip_source_buffer(za, inhalt.data(), inhalt.size(), 0), 0), 0);
    ASSERT_EQ(zip_close(za), 0);
}

// Little-endian fields of a ZIP record.
void feld_setzen(std::string& b, std::size_t an, std::uint32_t wert) {
    for (int i = 0; i < 4; ++i) b[an + i] = char((wert >> (8 * i)) & 0xFF);
}

// The output with its embedded certificate text replaced, as a forger would do it: in a package
// the certificate item's data, its CRC and sizes in both headers and the directory's offset in
// the end record made to fit; in a PDF the certificate's update written anew after the bytes it
// binds. Everything the certificate binds stays as it was.
std::string nachweis_ersetzen(const std::string& bytes, const std::string& endung, const std::string& text) {
    const quarvel::Nachweis alt = quarvel::nachweis_aus_bytes(bytes, endung);
    if (endung == ".pdf") {
        const std::string vorher = bytes.substr(0, alt["claim"]["output"]["length"].get<std::size_t>());
        const auto plan = quarvel::pdf_nachweis::planen(vorher);
        if (!plan) return {};
        return vorher + quarvel::pdf_nachweis::anhang(*plan, std::string(quarvel::NACHWEIS_DATEINAME),
                                                      "Semvora Vergleichsnachweis (signiert)", text);
    }
    const auto paket = quarvel::zip::Archive::from_bytes(bytes);
    const auto l = quarvel::zip::lage(bytes, paket.entries().back().name);
    if (!l) return {};
    std::string item = bytes.substr(l->daten, l->gepackt);
    const std::size_t kopf = item.find('>', item.find("<sv:nachweis")) + 1;
    std::string neu = item.substr(0, kopf) + text + "</sv:nachweis>";
    const std::string id_alt = "id=\"" + alt["id"].get<std::string>() + "\"";
    neu.replace(neu.find(id_alt), id_alt.size(), "id=\"" + nlohmann::ordered_json::parse(text)["id"].get<std::string>() + "\"");
    const auto crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(neu.data()), uInt(neu.size())));
    const auto n = std::uint32_t(neu.size());
    const std::int64_t mehr = std::int64_t(neu.size()) - std::int64_t(l->gepackt);
    std::string b = bytes.substr(0, l->daten) + neu + bytes.substr(l->daten + l->gepackt);
    for (const std::size_t an : {std::size_t(l->lokal + quarvel::zip::LOKAL_CRC), std::size_t(l->zentral + mehr + quarvel::zip::ZENTRAL_CRC)}) {
        feld_setzen(b, an, crc);
        feld_setzen(b, an + 4, n);
        feld_setzen(b, an + 8, n);
    }
    feld_setzen(b, std::size_t(l->ende + mehr + quarvel::zip::ENDE_VERZEICHNIS), std::uint32_t(l->verzeichnis + mehr));
    return b;
}

}  // namespace

// Not a byte of the certificate can be changed or added unnoticed: beside the signed claim, its
// id, signer and algorithm edited, a key added, a key named twice (either value first) or the
// signature's Base64 written with other unused bits, in a certificate file and embedded in a
// Word, Excel and PDF output (rewritten around it as a forger would), verify answers status 3.
TEST_F(Ausgabebindung, NoFieldBesideTheSignedClaimCanBeEditedOrAdded) {
    write_file(scratch_ / "alt.txt", ALT[0] + "\n" + ALT[1] + "\n");
    write_file(scratch_ / "neu.txt", NEU[0] + "\n" + NEU[1] + "\n");
    write_file(scratch_ / "alt.csv", "Nr;Name;Betrag\n1;Anna;10\n2;Bernd;20\n");
    write_file(scratch_ / "neu.csv", "Nr;Name;Betrag\n1;Anna;10\n2;Bernd;25\n");
    ASSERT_EQ(semvora({p("alt.txt"), p("neu.txt"), "-o", p("aus"), "--docx", "--pdf", "--certificate", p("nachweis.json")}).exit_code, 0);
    ASSERT_EQ(semvora({p("alt.csv"), p("neu.csv"), "-o", p("mappe")}).exit_code, 0);
    quarvel::JsonSettings einstellungen(scratch_ / "settings.json");

    const auto ersetzt = [](std::string t, const std::string& was, const std::string& durch) {
        const std::size_t an = t.find(was);
        return an == std::string::npos ? std::string() : t.replace(an, was.size(), durch);
    };
    using Bearbeitung = std::function<std::string(const std::string&)>;
    const std::vector<std::pair<std::string, Bearbeitung>> bearbeitungen{
        {"id", [&](const std::string& t) {
             const std::size_t an = t.find("\n  \"id\": \"") + 10;
             std::string b = t;
             b[an] = b[an] == '0' ? '1' : '0';
             return b;
         }},
        {"signer", [&](const std::string& t) { return ersetzt(t, "\"installation\"", "\"Kanzlei Muster\""); }},
        {"signature_alg", [&](const std::string& t) { return ersetzt(t, "\"ed25519\"", "\"Ed25519\""); }},
        {"added key", [&](const std::string& t) { return ersetzt(t, "{\n", "{\n  \"freigabe\": \"approved by legal\",\n"); }},
        {"duplicate key, forged value last",
         [&](const std::string& t) { return ersetzt(t, "\"signer\": \"installation\"", "\"signer\": \"installation\",\n  \"signer\": \"Kanzlei\""); }},
        {"duplicate key, forged value first",
         [&](const std::string& t) { return ersetzt(t, "\"signer\": \"installation\"", "\"signer\": \"Kanzlei\",\n  \"signer\": \"installation\""); }},
        {"signature's unused bits", [&](const std::string& t) {
             static const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
             std::string b = t;
             const std::size_t an = b.find("==\"", b.find("\"signature\": \"")) - 1;
             b[an] = ALPHABET[ALPHABET.find(b[an]) ^ 1];
             return b;
         }},
    };
    const std::vector<std::pair<std::string, fs::path>> quellen{{".json", scratch_ / "nachweis.json"},
                                                                {".docx", scratch_ / "aus" / "Semvora alt vs neu.docx"},
                                                                {".pdf", scratch_ / "aus" / "Semvora alt vs neu.pdf"},
                                                                {".xlsx", scratch_ / "mappe" / "Semvora alt vs neu.xlsx"}};
    for (const auto& [endung, pfad] : quellen) {
        SCOPED_TRACE(pfad.filename().string());
        const std::string bytes = read_file(pfad);
        const auto verify = [&](const std::string& b, std::string* ausgabe = nullptr) {
            std::ostringstream aus;
            const int status = quarvel::_verify_bytes({"x" + endung, p(endung == ".xlsx" ? "alt.csv" : "alt.txt"),
                                                       p(endung == ".xlsx" ? "neu.csv" : "neu.txt")},
                                                      &b, aus, &einstellungen);
            if (ausgabe) *ausgabe = aus.str();
            return status;
        };
        std::string ausgabe;
        ASSERT_EQ(verify(bytes, &ausgabe), 0) << ausgabe;
        const std::string text = endung == ".json" ? bytes : quarvel::certificate_to_json(quarvel::nachweis_aus_bytes(bytes, endung));
        // The forger's rewriting alone, with the text unchanged, still verifies.
        if (endung != ".json") {
            EXPECT_EQ(verify(nachweis_ersetzen(bytes, endung, text), &ausgabe), 0) << ausgabe;
        }
        for (const auto& [name, bearbeiten] : bearbeitungen) {
            SCOPED_TRACE(name);
            const std::string bearbeitet = bearbeiten(text);
            ASSERT_FALSE(bearbeitet.empty());
            ASSERT_NE(bearbeitet, text);
            const std::string b = endung == ".json" ? bearbeitet : nachweis_ersetzen(bytes, endung, bearbeitet);
            ASSERT_FALSE(b.empty());
            EXPECT_EQ(verify(b, &ausgabe), 3) << ausgabe;
            EXPECT_EQ(ausgabe.find("GUELTIG."), std::string::npos) << ausgabe;
        }
    }
}

TEST_F(Ausgabebindung, EveryOutputKindVerifiesAndIsRefusedAfterAOneByteChange) {
    write_file(scratch_ / "alt.txt", ALT[0] + "\n" + ALT[1] + "\n");
    write_file(scratch_ / "neu.txt", NEU[0] + "\n" + NEU[1] + "\n");
    quarvel::native::testing::docx(scratch_ / "alt.docx", quarvel::native::testing::absatz(ALT[0]) + quarvel::native::testing::SEKTION);
    quarvel::native::testing::docx(scratch_ / "neu.docx", quarvel::native::testing::absatz(NEU[0]) + quarvel::native::testing::SEKTION);
    write_file(scratch_ / "alt.csv", "Nr;Name;Betrag\n1;Anna;10\n2;Bernd;20\n");
    write_file(scratch_ / "neu.csv", "Nr;Name;Betrag\n1;Anna;10\n2;Bernd;25\n");
    write_file(scratch_ / "alt.pdf", pdf_mit(ALT, false));
    write_file(scratch_ / "neu.pdf", pdf_mit(NEU, true));

    struct Fall {
        std::vector<std::string> worte;  // after the two inputs
        std::string alt, neu, ordner;
        std::vector<std::string> ausgaben;  // the file names the run writes, with the part changed in packages
    };
    const std::vector<Fall> faelle{
        {{"--docx", "--pdf"}, "alt.txt", "neu.txt", "text", {"Semvora alt vs neu.docx|word/document.xml", "Semvora alt vs neu.pdf"}},
        {{"--docx"}, "alt.docx", "neu.docx", "nativ", {"Semvora alt vs neu.docx|word/document.xml"}},
        {{"--pdf"}, "alt.csv", "neu.csv", "mappe", {"Semvora alt vs neu.xlsx|xl/worksheets/sheet1.xml", "Semvora alt vs neu.pdf"}},
        {{"--pdf", "--graphics", "annotated"}, "alt.pdf", "neu.pdf", "kommentiert", {"Semvora alt vs neu.pdf"}},
        {{"--pdf", "--graphics", "text"}, "alt.pdf", "neu.pdf", "pdfpaar", {"Semvora alt vs neu.pdf"}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.ordner);
        std::vector<std::string> worte{p(f.alt), p(f.neu), "-o", p(f.ordner)};
        worte.insert(worte.end(), f.worte.begin(), f.worte.end());
        const auto lauf = semvora(worte);
        ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
        // The two PDFs' text redline is the one that keeps the PDF's own lines.
        if (f.ordner == "pdfpaar") {
            EXPECT_EQ(lauf.output.find("formattreue Wiedergabe des PDF war nicht"), std::string::npos) << lauf.output;
        }
        for (const std::string& eintrag : f.ausgaben) {
            const std::string name = eintrag.substr(0, eintrag.find('|'));
            SCOPED_TRACE(name);
            const fs::path ausgabe = scratch_ / f.ordner / name;
            ASSERT_TRUE(fs::exists(ausgabe)) << lauf.output;
            const auto gut = semvora({"verify", ausgabe.string(), p(f.alt), p(f.neu)});
            EXPECT_EQ(gut.exit_code, 0) << gut.output;
            EXPECT_NE(gut.output.find("Inhalt der Datei seit der Ausstellung unverändert."), std::string::npos) << gut.output;

            std::vector<fs::path> veraendert;
            if (ausgabe.extension() == ".pdf") {
                // One byte in the middle of the file, one of the header, and an update appended.
                const std::string bytes = read_file(ausgabe);
                for (const std::size_t stelle : {bytes.size() / 3, std::size_t(7)}) {
                    std::string b = bytes;
                    b[stelle] ^= 1;
                    veraendert.push_back(scratch_ / f.ordner / ("byte " + std::to_string(stelle) + ".pdf"));
                    write_file(veraendert.back(), b);
                }
                veraendert.push_back(scratch_ / f.ordner / "angehaengt.pdf");
                write_file(veraendert.back(), bytes + "1 0 obj\n<< >>\nendobj\n");
            } else {
                veraendert.push_back(scratch_ / f.ordner / ("byte" + ausgabe.extension().string()));
                teil_aendern(ausgabe, veraendert.back(), eintrag.substr(eintrag.find('|') + 1));
            }
            for (const fs::path& v : veraendert) {
                const auto schlecht = semvora({"verify", v.string(), p(f.alt), p(f.neu)});
                EXPECT_EQ(schlecht.exit_code, 3) << v.filename() << ": " << schlecht.output;
                EXPECT_EQ(schlecht.output.find("GUELTIG."), std::string::npos) << schlecht.output;
            }
        }
    }
}

// A Word and an Excel output are bound byte for byte: a change of any single byte (in a local
// header, the data of any part, the certificate's own part, the central directory or the end
// record) and bytes appended after the end record all make verify answer status 3. Every byte
// of both files is changed in turn; verify runs in the process on the changed bytes, as the
// command reads them.
TEST_F(Ausgabebindung, EveryChangedOrAppendedByteOfAWordOrExcelOutputIsRefused) {
    quarvel::native::testing::docx(scratch_ / "alt.docx", quarvel::native::testing::absatz(ALT[0]) + quarvel::native::testing::SEKTION);
    quarvel::native::testing::docx(scratch_ / "neu.docx", quarvel::native::testing::absatz(NEU[0]) + quarvel::native::testing::SEKTION);
    write_file(scratch_ / "alt.csv", "Nr;Name;Betrag\n1;Anna;10\n2;Bernd;20\n");
    write_file(scratch_ / "neu.csv", "Nr;Name;Betrag\n1;Anna;10\n2;Bernd;25\n");
    ASSERT_EQ(semvora({p("alt.docx"), p("neu.docx"), "-o", p("aus"), "--docx"}).exit_code, 0);
    ASSERT_EQ(semvora({p("alt.csv"), p("neu.csv"), "-o", p("aus")}).exit_code, 0);
    quarvel::JsonSettings einstellungen(scratch_ / "settings.json");
    for (const char* name : {"Semvora alt vs neu.docx", "Semvora alt vs neu.xlsx"}) {
        SCOPED_TRACE(name);
        std::string bytes = read_file(scratch_ / "aus" / name);
        const auto status = [&](const std::string& b) {
            std::ostringstream aus;
            return quarvel::_verify_bytes({name}, &b, aus, &einstellungen);
        };
        ASSERT_EQ(status(bytes), 0);
        // The certificate's part comes last, stored, right before the central directory.
        const auto paket = quarvel::zip::Archive::from_bytes(bytes);
        const std::string item = paket.entries().back().name;
        EXPECT_EQ(item.rfind("customXml/item", 0), 0u) << item;
        const auto lage = quarvel::zip::lage(bytes, item);
        ASSERT_TRUE(lage.has_value());
        EXPECT_EQ(lage->methode, 0);
        EXPECT_EQ(lage->daten + lage->gepackt, lage->verzeichnis);

        std::vector<std::size_t> angenommen;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] ^= 0x01;
            if (status(bytes) != 3) angenommen.push_back(i);
            bytes[i] ^= 0x01;
        }
        EXPECT_TRUE(angenommen.empty()) << angenommen.size() << " of " << bytes.size() << " changed bytes accepted, the first at "
                                        << angenommen.front() << " (certificate part's data at " << lage->daten
                                        << ", central directory at " << lage->verzeichnis << ", end record at " << lage->ende << ")";
        for (const std::string& dazu : {std::string(1, '\0'), std::string("\n"), std::string("PK\x05\x06", 4) + std::string(18, '\0'),
                                        bytes.substr(lage->verzeichnis)})
            EXPECT_EQ(status(bytes + dazu), 3) << dazu.size() << " bytes appended";
        EXPECT_EQ(status(bytes), 0);
    }
}

// Every byte of the certificate a PDF output carries is bound: each changed in turn (the PDF's
// update written anew around the changed text, as a forger would), verify answers status 3.
TEST_F(Ausgabebindung, EveryChangedByteOfTheCertificateInAPdfIsRefused) {
    write_file(scratch_ / "alt.txt", ALT[0] + "\n" + ALT[1] + "\n");
    write_file(scratch_ / "neu.txt", NEU[0] + "\n" + NEU[1] + "\n");
    ASSERT_EQ(semvora({p("alt.txt"), p("neu.txt"), "-o", p("aus"), "--pdf"}).exit_code, 0);
    const std::string bytes = read_file(scratch_ / "aus" / "Semvora alt vs neu.pdf");
    quarvel::JsonSettings einstellungen(scratch_ / "settings.json");
    const auto status = [&](const std::string& b) {
        std::ostringstream aus;
        return quarvel::_verify_bytes({"x.pdf"}, &b, aus, &einstellungen);
    };
    ASSERT_EQ(status(bytes), 0);
    const std::string text = quarvel::certificate_to_json(quarvel::nachweis_aus_bytes(bytes, ".pdf"));
    std::vector<std::size_t> angenommen;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string t = text;
        t[i] ^= 0x01;
        if (status(nachweis_ersetzen(bytes, ".pdf", t)) != 3) angenommen.push_back(i);
    }
    EXPECT_TRUE(angenommen.empty()) << angenommen.size() << " of " << text.size() << " changed bytes accepted, the first at "
                                    << angenommen.front() << ": " << text.substr(angenommen.front() > 20 ? angenommen.front() - 20 : 0, 40);
}

TEST_F(Ausgabebindung, TheAnnotatedPdfCarriesNoActiveContentOfTheRevisedPdf) {
    if (!quarvel::testing::have_program("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    write_file(scratch_ / "alt.pdf", pdf_mit(ALT, false));
    write_file(scratch_ / "neu.pdf", pdf_mit(NEU, true));
    const auto lauf = semvora({p("alt.pdf"), p("neu.pdf"), "-o", p("aus"), "--pdf", "--graphics", "annotated"});
    ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
    ASSERT_NE(lauf.output.find("kommentierte PDF"), std::string::npos) << lauf.output;
    const auto json = run_command("qpdf --json " + shell_quote(p("aus/Semvora alt vs neu.pdf")) + " 2>/dev/null");
    ASSERT_EQ(json.exit_code, 0);
    const std::string alles = nlohmann::json::parse(json.output).dump();
    for (const char* aktiv : {"/OpenAction", "/JavaScript", "/JS", "/Launch", "/AA", "/FileAttachment", "payload", "calc.exe", "cmd.exe"})
        EXPECT_EQ(alles.find(aktiv), std::string::npos) << aktiv;
    // The ordinary link stays; the one attached file is the certificate.
    EXPECT_NE(alles.find("https://example.org/"), std::string::npos);
    const auto anhaenge = run_command("qpdf --list-attachments " + shell_quote(p("aus/Semvora alt vs neu.pdf")));
    EXPECT_EQ(anhaenge.output.rfind("Semvora-Vergleichsnachweis.json", 0), 0u) << anhaenge.output;
    EXPECT_EQ(std::count(anhaenge.output.begin(), anhaenge.output.end(), '\n'), 1) << anhaenge.output;
}

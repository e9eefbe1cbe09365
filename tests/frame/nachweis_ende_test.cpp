// The certificate as a user meets it: embedded into real outputs (copies of corpus files in a
// scratch folder) and checked with the program's own "verify" command.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>

#include "quarvel/base/zip.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/certificate_einbetten.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/plattform/libreoffice_ipc.hpp"
#include "quarvel/plattform/regeln.hpp"
#include "tests/frame/nachweis_testbasis.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using quarvel::Nachweis;
using quarvel::testing::corpus_path;
using quarvel::testing::have_program;
using quarvel::testing::read_file;
using quarvel::testing::run_command;
using quarvel::testing::ScratchDir;
using quarvel::testing::shell_quote;
using quarvel::testing::write_file;

namespace {

// The extension of quelle also picks the two compared files, a.* and b.* in the same folder, so
// one row can take either side of its pair as the output.
struct Ausgabe {
    std::string paar;    // corpus pair folder
    std::string quelle;  // the file copied as the output
    std::string name;    // the output's name in the scratch folder
};

// Builds on the base fixture, which points the key folder into the scratch folder. Certificates
// are issued in the test process, while checking runs the program as a separate command and judges
// it by exit code and printed text.
class NachweisEnde : public quarvel::testing::NachweisTest {
protected:
    void SetUp() override {
        // Must stay: the base creates the key folder and redirects the installation key to it
        // before a test asks for a key pair.
        NachweisTest::SetUp();
        quarvel::testing::nutzerordner_anlegen(scratch_.path());
    }
    // The words go into the shell command as they stand, so callers pass every path and key
    // through q(). An output name such as "Ergebnis klassisch.pdf" would otherwise split into two
    // arguments.
    quarvel::testing::CommandResult semvora(const std::string& worte) const {
        return run_command(quarvel::testing::als_neuer_nutzer(scratch_.path(), SEMVORA_PROGRAMM) + " verify " + worte);
    }
    static std::string q(const fs::path& p) { return shell_quote(p.string()); }
};

TEST_F(NachweisEnde, EmbeddedIntoDocxXlsxAndTwoPdfKindsVerifiesAndRefusesTampering) {
    SEMVORA_REQUIRE_SHARED();
    const std::vector<Ausgabe> ausgaben{
        {"docx-poi-testdocument-sentence-added", "b.docx", "Ergebnis.docx"},
        {"xlsx-calamine-issues-sheets-and-names-added", "b.xlsx", "Tabelle.xlsx"},
        {"pdf-riscv-privileged-spec-1.9-vs-1.9.1", "b.pdf", "Ergebnis klassisch.pdf"},
        {"pdf-docx4j-getting-started-8.0-vs-8.2", "a.pdf", "Ergebnis objektstroeme.pdf"},
    };
    const std::string installation = quarvel::installation_keypair().public_b64;
    for (const auto& a : ausgaben) {
        SCOPED_TRACE(a.name);
        // substr(1) drops the dot, so "b.docx" gives ".docx", then "docx" and the path ending in
        // "/a.docx". The old version is a.* even in the row whose output is copied from a.pdf.
        const auto alt = corpus_path("pairs/" + a.paar + "/a." + fs::path(a.quelle).extension().string().substr(1));
        const auto neu = corpus_path("pairs/" + a.paar + "/b." + fs::path(a.quelle).extension().string().substr(1));
        ASSERT_TRUE(alt && neu && fs::exists(*alt) && fs::exists(*neu));
        const fs::path ausgabe = scratch_ / a.name;
        fs::copy_file(corpus_path("pairs/" + a.paar + "/" + a.quelle).value(), ausgabe);
        // Sets mode 0640 explicitly, so the check after embedding compares with a known value
        // instead of whatever the corpus copy brought along.
        fs::permissions(ausgabe, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const std::string vorher = read_file(ausgabe);

        quarvel::Nachweisauftrag auftrag;
        auftrag.old_path = *alt;
        auftrag.new_path = *neu;
        auftrag.kennzahlen = {3, 5, 2, 0, 1, 87.5};
        auftrag.outputs = {ausgabe.string()};
        // The callback writes the certificate while embedding is under way. If it receives a
        // binding, it first adds the description of the output to the order, and this is what lets
        // verify notice later changes to the file. The lambda captures auftrag by reference, so
        // that addition is part of what nachweis_schreiben receives.
        ASSERT_TRUE(quarvel::nachweis_einbetten(ausgabe, [&](const std::optional<quarvel::Ausgabebindung>& b) {
            if (b) auftrag.ausgabe = quarvel::ausgabe_json(ausgabe, *b);
            return quarvel::nachweis_schreiben(auftrag);
        }));
        EXPECT_EQ(fs::status(ausgabe).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

        auto gut = semvora(q(ausgabe) + " " + q(*alt) + " " + q(*neu));
        EXPECT_EQ(gut.exit_code, 0) << gut.output;
        EXPECT_NE(gut.output.find("Vergleichsnachweis GUELTIG."), std::string::npos) << gut.output;
        EXPECT_NE(gut.output.find("Pruefsummen beider Fassungen bestaetigt."), std::string::npos);
        EXPECT_NE(gut.output.find("  Inhalt der Datei seit der Ausstellung unverändert.\n"), std::string::npos) << gut.output;
        // Same certificate with the two versions swapped: the first mismatch named is the old
        // version. rfind with position 0 matches at the start alone, so the verdict has to be the
        // first line printed.
        auto vertauscht = semvora(q(ausgabe) + " " + q(*neu) + " " + q(*alt));
        EXPECT_EQ(vertauscht.exit_code, 3);
        EXPECT_EQ(vertauscht.output.rfind("Vergleichsnachweis UNGUELTIG: ausgangsfassung_abweichend\n", 0), 0u) << vertauscht.output;
        EXPECT_EQ(semvora(q(ausgabe) + " --schluessel " + q(installation)).exit_code, 0);

        // One byte of the output changed after the certificate went in.
        const fs::path veraendert = scratch_ / ("veraendert" + ausgabe.extension().string());
        if (ausgabe.extension() == ".pdf") {
            std::string bytes = read_file(ausgabe);
            // Offset 7 is the character behind "%PDF-1.", the minor version digit. Flipping its
            // lowest bit turns '4' into '5', for example, and leaves the length and thus all
            // offsets in the file unchanged.
            bytes[bytes.find("%PDF-1.") + 7] ^= 1;
            write_file(veraendert, bytes);
        } else {
            const auto paket = quarvel::zip::Archive::open(ausgabe);
            const auto* teil = paket.find(ausgabe.extension() == ".docx" ? "word/document.xml" : "xl/workbook.xml");
            ASSERT_NE(teil, nullptr);
            std::string inhalt = paket.read(*teil, 1 << 26);
            // Changes the last character before the final '>'. With a part ending in
            // "</w:document>" the 't' becomes 'u'.
            inhalt[inhalt.rfind('>') - 1] ^= 1;
            // Works on a copy, because the LibreOffice run at the end converts Ergebnis.docx and
            // Tabelle.xlsx themselves.
            fs::copy_file(ausgabe, veraendert, fs::copy_options::overwrite_existing);
            int fehler = 0;
            zip_t* za = zip_open(veraendert.c_str(), 0, &fehler);
            ASSERT_NE(za, nullptr);
            // The last argument of zip_source_buffer is 0, so libzip neither copies nor frees the
            // data. inhalt must therefore stay alive and unchanged until zip_close, which does the
            // actual writing.
            zip_file_replace(za, teil->index, zip_source_buffer(za, inhalt.data(), inhalt.size(), 0), 0);
            ASSERT_EQ(zip_close(za), 0);
        }
        // Neither compared file is passed, so the refusal has to come from the binding to the
        // output. The complete text is compared, which also fixes that the file name appears
        // without its folder.
        const auto anders = semvora(q(veraendert));
        EXPECT_EQ(anders.exit_code, 3);
        EXPECT_EQ(anders.output, "Vergleichsnachweis UNGUELTIG: ausgabe_abweichend\nDie Datei " + veraendert.filename().string() +
                                     " ist nicht mehr die Ausgabe, die der Nachweis beschreibt: Sie wurde nach der Ausstellung "
                                     "verändert.\n");

        if (ausgabe.extension() == ".pdf") {
            const std::string nachher = read_file(ausgabe);
            // For this PDF the original bytes must remain as an unchanged prefix, with the
            // certificate appended behind them. The a.pdf row makes no such demand.
            if (a.quelle == "b.pdf") {
                EXPECT_EQ(nachher.compare(0, vorher.size(), vorher), 0) << "incremental update expected";
            }
            if (have_program("qpdf")) {
                const auto pruefung = run_command("qpdf --check " + q(ausgabe));
                // qpdf reports mere warnings with exit code 3, so a file it can read but complains
                // about fails here too.
                EXPECT_EQ(pruefung.exit_code, 0) << pruefung.output;
            }
            if (have_program("pdfdetach")) {
                EXPECT_NE(run_command("pdfdetach -list " + q(ausgabe)).output.find("Semvora-Vergleichsnachweis.json"), std::string::npos);
            }
            // One changed byte of the claim inside the PDF.
            const auto stelle = nachher.find("\"changes_total\": 3");
            // The claim may not be findable as plain text in the raw PDF bytes; the check is then
            // left out.
            if (stelle != std::string::npos) {
                std::string falsch = nachher;
                // The quoted name takes 15 characters, the colon and the space two more, so index
                // 17 is the digit. This edit alters the file as well as the claim, yet the broken
                // signature is the reason expected first.
                falsch[stelle + 17] = '4';
                write_file(scratch_ / "falsch.pdf", falsch);
                auto r = semvora(q(scratch_ / "falsch.pdf"));
                EXPECT_EQ(r.exit_code, 3);
                EXPECT_EQ(r.output.rfind("Vergleichsnachweis UNGUELTIG: signatur_ungueltig\n", 0), 0u) << r.output;
            }
        }
    }

    // One changed byte in the claim of a certificate file, and a certificate of another key when
    // the installation's key is expected.
    quarvel::Nachweisauftrag auftrag;
    auftrag.old_path = *corpus_path("pairs/docx-poi-testdocument-sentence-added/a.docx");
    auftrag.new_path = *corpus_path("pairs/docx-poi-testdocument-sentence-added/b.docx");
    // With a path set, the certificate is written to its own file instead of into an output. No
    // figures are given, which is why the text searched for below has 0 as its total.
    auftrag.pfad = scratch_ / "Ergebnis.nachweis.json";
    quarvel::nachweis_schreiben(auftrag);
    std::string text = read_file(*auftrag.pfad);
    text[text.find("\"changes_total\": 0") + 17] = '1';
    write_file(scratch_ / "falsch.nachweis.json", text);
    auto falsch = semvora(q(scratch_ / "falsch.nachweis.json"));
    EXPECT_EQ(falsch.exit_code, 3);
    EXPECT_EQ(falsch.output.rfind("Vergleichsnachweis UNGUELTIG: signatur_ungueltig\n", 0), 0u) << falsch.output;

    // Signed with a fresh key pair, so the signature itself holds. Without --schluessel that is
    // enough for exit code 0; naming the installation's key turns the same file into a refusal.
    write_file(scratch_ / "fremd.json", quarvel::certificate_to_json(ausstellen(quarvel::neues_schluesselpaar())));
    EXPECT_EQ(semvora(q(scratch_ / "fremd.json")).exit_code, 0);
    auto abgelehnt = semvora(q(scratch_ / "fremd.json") + " --schluessel " + q(installation));
    EXPECT_EQ(abgelehnt.exit_code, 3);
    EXPECT_EQ(abgelehnt.output.rfind("Vergleichsnachweis UNGUELTIG: schluessel_nicht_vertraut\n", 0), 0u) << abgelehnt.output;

    // LibreOffice still opens both packages: one headless run converts both.
    if (!have_program("soffice")) {
        // Returning here drops nothing but the conversion, since it is the last check; the test
        // still counts as passed or failed by what came before.
        std::cout << "soffice not installed: the LibreOffice check of the packages is skipped\n";
        return;
    }
    // A profile of its own keeps the run apart from an office the user has open, which would
    // otherwise take over the request.
    const fs::path profil = scratch_ / "lo-profil";
    const auto lo = run_command("cd " + q(scratch_.path()) + " && HOME=" + q(scratch_ / "home") + " TMPDIR=" +
                                q(scratch_ / "tmp") + " timeout 180 soffice " +
                                q("-env:UserInstallation=" + quarvel::plattform_regeln::datei_uri(profil.string())) +
                                " --headless --norestore --convert-to pdf --outdir " + q(scratch_ / "lo") + " Ergebnis.docx Tabelle.xlsx");
    // An office ended by the time limit leaves its pipe socket in /tmp.
    quarvel::libreoffice_ipc_entfernen(profil);
    // timeout ends with code 124 when the 180 seconds run out, so a hanging office fails here as
    // well.
    EXPECT_EQ(lo.exit_code, 0) << lo.output;
    for (const char* pdf : {"Ergebnis.pdf", "Tabelle.pdf"}) {
        std::error_code ec;
        EXPECT_GT(fs::file_size(scratch_ / "lo" / pdf, ec), 1000u) << pdf << ": " << lo.output;
    }
}

}  // namespace

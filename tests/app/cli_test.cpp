// The main command line on real small files: printed lines, exit codes, the JSON result, the
// fallbacks of roads this build does not contain, failures that pass on, names and certificates.
#include "quarvel/app/cli.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "quarvel/app/vergleichsweg.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/certificate_einbetten.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/hilfe_pruefung.hpp"
#include "tests/support/kaputte_eingaben.hpp"
#include "tests/support/paketbau.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
namespace kz = quarvel::kommandozeile;
using nlohmann::ordered_json;
using quarvel::testing::read_file;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

// A run of the main command line on small files written by the test, through the real readers,
// engine and Word writer.
class Kommandozeile : public ::testing::Test {
protected:
    void SetUp() override {
        quarvel::schluesselordner_festlegen(scratch_ / "schluessel");
        fs::create_directories(scratch_ / "aus");
        // Three lines against four: the amount changed, one line added.
        write_file(scratch_ / "alt.txt", "Vertrag\nDer Mieter zahlt 500 Euro im Monat.\nDie Frist betr\xC3\xA4gt drei Monate.\n");
        write_file(scratch_ / "neu.txt",
                   "Vertrag\nDer Mieter zahlt 600 Euro im Monat.\nDie Frist betr\xC3\xA4gt drei Monate.\nZusatz \xC3\xBC\n");
        quarvel::testing::docx_schreiben(
            scratch_ / "neu.docx",
            {"<w:p><w:r><w:t>Vertrag</w:t></w:r></w:p><w:p><w:r><w:t>Der Mieter zahlt 600 Euro im Monat.</w:t></w:r></w:p>"});
    }
    void TearDown() override { quarvel::schluesselordner_festlegen({}); }

    int lauf(std::vector<std::string> worte) {
        out_.str("");
        err_.str("");
        return kz::_cli(worte, out_, err_);
    }
    std::vector<std::string> zeilen() const {
        std::vector<std::string> z;
        std::istringstream in(out_.str());
        for (std::string s; std::getline(in, s);) z.push_back(s);
        return z;
    }
    std::string pfad(const std::string& name) const { return (scratch_ / name).string(); }
    std::string aus(const std::string& name) const { return (scratch_ / "aus" / name).string(); }

    ScratchDir scratch_;
    quarvel::testing::TempWurzel temp_{scratch_ / "tmp"};
    quarvel::testing::LogOrdner log_{scratch_ / "diag"};
    std::ostringstream out_;
    std::ostringstream err_;
};

const std::string FIDELITY = "Hinweis: " + kz::fidelity_notice("de");

}  // namespace

TEST_F(Kommandozeile, TextPairPrintsTheLinesWritesJsonAndSignsTheWordFile) {
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus"), "--json-out", pfad("r.json"), "--certificate",
                    pfad("c.json")}),
              0)
        << out_.str();
    const std::string docx = aus("Semvora alt vs neu.docx");
    const std::string summen = "Pruefsummen (SHA-256): Ursprungsdokument " + quarvel::sha256_datei(pfad("alt.txt")) +
                               " | Vergleichsdokument " + quarvel::sha256_datei(pfad("neu.txt"));
    // 13 words against 15: "500" deleted, "600 Zusatz ü" inserted, so 100 × (1 − 4/28), 12 of 13
    // old words kept and 3 of 15 new ones.
    auto z = zeilen();
    // The timing line stands where a step took 0.05 s or more.
    if (z.size() > 3 && z[3].rfind("Zeiten: ", 0) == 0) z.erase(z.begin() + 3);
    ASSERT_EQ(z.size(), 8u) << out_.str();
    EXPECT_EQ(z[0], FIDELITY);
    EXPECT_EQ(z[1], "Erstellt: " + docx);
    // Both versions come back from the Word file: the letters and digits of the two inputs.
    EXPECT_EQ(z[2], "Selbstnachweis: Ausgangs- und Zielfassung vollstaendig zurueckgewinnbar (60 und 67 Schriftzeichen).");
    EXPECT_EQ(z[3], summen);
    EXPECT_EQ(z[4], "Ergebnis: 2 geaenderte Stellen, 0 Woerter lediglich verschoben, Uebereinstimmung 85.7 Prozent.");
    EXPECT_EQ(z[5], "          Vom bisherigen Bestand sind 92.3 Prozent unveraendert; 20.0 Prozent der neuen Fassung "
                    "sind neu hinzugekommen.");
    EXPECT_EQ(z[6], "Maschinenlesbares Ergebnis: " + pfad("r.json"));
    EXPECT_EQ(z[7].rfind("Vergleichsnachweis: " + pfad("c.json") + " (Kennung ", 0), 0u) << z[7];
    EXPECT_NE(z[7].find(", signiert, in 1 Ausgabe eingebettet)"), std::string::npos);
    {
        const auto paket = quarvel::zip::Archive::open(docx);
        EXPECT_NE(paket.read(*paket.find("word/document.xml"), 1u << 24).find("Selbstnachweis der Rückgewinnbarkeit"),
                  std::string::npos);
    }

    // the JSON result: keys in order, the changed paragraphs as written, rounded numbers with a point
    const std::string text = read_file(pfad("r.json"));
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.find("\"Zusatz \xC3\xBC\""), std::string::npos);
    const ordered_json j = ordered_json::parse(text);
    std::vector<std::string> schluessel;
    for (const auto& [k, v] : j.items()) schluessel.push_back(k);
    EXPECT_EQ(schluessel, (std::vector<std::string>{"identisch", "uebereinstimmung_prozent", "bestand_unveraendert_prozent",
                                                    "neuer_umfang_prozent", "woerter_verschoben", "formataenderungen",
                                                    "anzahl_abweichungen", "abweichungen", "warnungen",
                                                    "ursprungsfassung", "vergleichsfassung", "pruefsummen_sha256"}));
    EXPECT_EQ(j["anzahl_abweichungen"], 2);
    EXPECT_EQ(j["abweichungen"][0], (ordered_json{{"nummer", 1}, {"art", "repl"}, {"alt", "Der Mieter zahlt 500 Euro im Monat."},
                                                  {"neu", "Der Mieter zahlt 600 Euro im Monat."}, {"absatz", 2}}));
    EXPECT_EQ(j["abweichungen"][1], (ordered_json{{"nummer", 2}, {"art", "ins"}, {"alt", ""}, {"neu", "Zusatz \xC3\xBC"}, {"absatz", 4}}));
    EXPECT_NE(text.find("\"neuer_umfang_prozent\": 20.0,"), std::string::npos);
    EXPECT_EQ(j["uebereinstimmung_prozent"].get<double>(), 85.7);
    EXPECT_EQ(j["ursprungsfassung"], pfad("alt.txt"));
    EXPECT_EQ(j["pruefsummen_sha256"]["vergleichsfassung"], quarvel::sha256_datei(pfad("neu.txt")));

    // the certificate file is the very certificate embedded in the Word file (one id, one signed
    // claim, one issue time), valid, naming both files and binding the Word file it is in
    const auto cert = quarvel::nachweisdatei_lesen(pfad("c.json"));
    const auto eingebettet = quarvel::nachweis_auslesen(docx);
    EXPECT_EQ(eingebettet["claim"]["output"]["name"], "Semvora alt vs neu.docx");
    EXPECT_EQ(quarvel::ausgabe_pruefen(docx, eingebettet), quarvel::Ausgabestand::unveraendert);
    EXPECT_EQ(quarvel::canonical_bytes(cert), quarvel::canonical_bytes(eingebettet));
    EXPECT_TRUE(quarvel::verify_certificate(cert, std::nullopt, pfad("alt.txt"), pfad("neu.txt")).first);
    EXPECT_EQ(cert["claim"]["changes"]["changes_total"], 2);
    EXPECT_EQ(cert["claim"]["outputs"], (ordered_json{"Semvora alt vs neu.docx"}));
    EXPECT_TRUE(quarvel::laufkennung().empty());

    // a second run numbers its outputs and leaves the first ones as they were; each output carries
    // the run's certificate, signed when it was written and bound to its own content
    const std::string vorher = read_file(docx);
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus"), "--pdf", "--docx", "--certificate", pfad("c2.json")}), 0)
        << out_.str();
    EXPECT_EQ(read_file(docx), vorher);
    const std::string zweiter = aus("Semvora alt vs neu (2).docx");
    const std::string pdf = aus("Semvora alt vs neu.pdf");
    EXPECT_NE(out_.str().find("Erstellt: " + pdf + "\n"), std::string::npos);
    const auto docx_nachweis = quarvel::nachweis_auslesen(zweiter);
    const auto pdf_nachweis = quarvel::nachweis_auslesen(pdf);
    for (const auto& [datei, nachweis] : {std::pair{zweiter, docx_nachweis}, std::pair{pdf, pdf_nachweis}}) {
        EXPECT_TRUE(quarvel::verify_certificate(nachweis, std::nullopt, pfad("alt.txt"), pfad("neu.txt")).first) << datei;
        EXPECT_EQ(quarvel::ausgabe_pruefen(datei, nachweis), quarvel::Ausgabestand::unveraendert) << datei;
        EXPECT_EQ(nachweis["id"], docx_nachweis["id"]);
    }
    EXPECT_EQ(docx_nachweis["claim"]["outputs"], (ordered_json{"Semvora alt vs neu (2).docx"}));
    EXPECT_EQ(pdf_nachweis["claim"]["outputs"], (ordered_json{"Semvora alt vs neu (2).docx", "Semvora alt vs neu.pdf"}));
    EXPECT_EQ(pdf_nachweis["claim"]["output"]["method"], "pdf-prefix");
    // the file is the certificate of the last output, the one that names them all
    EXPECT_EQ(quarvel::canonical_bytes(quarvel::nachweisdatei_lesen(pfad("c2.json"))), quarvel::canonical_bytes(pdf_nachweis));
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch_ / "aus"), fs::directory_iterator()), 3);
    EXPECT_TRUE(fs::is_empty(scratch_ / "tmp"));
}

TEST_F(Kommandozeile, ARunThatFailsAfterItsFirstOutputLeavesThatOutputSigned) {
    // The PDF cannot be written in full (files may not grow beyond 20 KB: the Word file fits, the
    // PDF does not), so the run ends with a failure after the Word file.
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit grenze{};
        ::getrlimit(RLIMIT_FSIZE, &grenze);
        grenze.rlim_cur = 20000;
        ::setrlimit(RLIMIT_FSIZE, &grenze);
        std::ostringstream aus;
        std::ostringstream fehler;
        int status = 0;
        try {
            status = kz::_cli({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus"), "--docx", "--pdf"}, aus, fehler);
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(kind, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string docx = aus("Semvora alt vs neu.docx");
    const auto cert = quarvel::nachweis_auslesen(docx);
    EXPECT_TRUE(quarvel::verify_certificate(cert, std::nullopt, pfad("alt.txt"), pfad("neu.txt")).first);
    EXPECT_EQ(quarvel::ausgabe_pruefen(docx, cert), quarvel::Ausgabestand::unveraendert);
    // nothing else: no PDF, no side file
    std::vector<std::string> namen;
    for (const auto& e : fs::directory_iterator(scratch_ / "aus")) namen.push_back(e.path().filename().string());
    EXPECT_EQ(namen, std::vector<std::string>{"Semvora alt vs neu.docx"});
}

TEST_F(Kommandozeile, TheJsonResultAndTheCertificateFileNeverReplaceTheComparedFilesOrAnOutput) {
    write_file(scratch_ / "opfer.txt", "unberuehrt");
    fs::create_symlink(scratch_ / "opfer.txt", scratch_ / "verweis.json");
    fs::create_symlink(scratch_ / "alt.txt", scratch_ / "auf-alt.json");
    const std::string alt = read_file(pfad("alt.txt"));
    const std::string neu = read_file(pfad("neu.txt"));
    const std::string eingabe = "ist eines der verglichenen Dokumente und wird nicht überschrieben.";
    struct Fall {
        std::string option;
        std::string ziel;
        std::string meldung;  // the refusal; empty: written
    };
    const std::vector<Fall> faelle{
        {"--json-out", pfad("alt.txt"), eingabe},
        {"--json-out", pfad("neu.txt"), eingabe},
        {"--json-out", pfad("auf-alt.json"), eingabe},
        {"--certificate", pfad("neu.txt"), eingabe},
        {"--json-out", aus("Semvora alt vs neu.docx"), "ist eine Ausgabe dieses Vergleichs und wird nicht überschrieben."},
        {"--json-out", pfad("verweis.json"), ""},
        {"--certificate", pfad("verweis.json"), ""},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.option + " " + f.ziel);
        fs::remove_all(scratch_ / "aus");
        fs::create_directories(scratch_ / "aus");
        if (!fs::exists(pfad("verweis.json"))) fs::create_symlink(scratch_ / "opfer.txt", scratch_ / "verweis.json");
        // What was asked for and refused ends the run with status 1; the output stays.
        ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus"), f.option, f.ziel}), f.meldung.empty() ? 0 : 1)
            << out_.str();
        const std::string zeile = f.option == "--json-out" ? "Fehler: JSON-Ergebnis konnte nicht geschrieben werden: "
                                                           : "Fehler: Nachweisdatei konnte nicht geschrieben werden: ";
        if (f.meldung.empty()) {
            EXPECT_FALSE(fs::is_symlink(f.ziel));
            EXPECT_EQ(read_file(f.ziel).front(), '{');
            fs::remove(f.ziel);
        } else {
            EXPECT_NE(out_.str().find(zeile + f.ziel + " " + f.meldung + "\n"), std::string::npos) << out_.str();
        }
        EXPECT_EQ(read_file(pfad("alt.txt")), alt);
        EXPECT_EQ(read_file(pfad("neu.txt")), neu);
        EXPECT_EQ(read_file(pfad("opfer.txt")), "unberuehrt");
        const std::string docx = aus("Semvora alt vs neu.docx");
        EXPECT_EQ(quarvel::ausgabe_pruefen(docx, quarvel::nachweis_auslesen(docx)), quarvel::Ausgabestand::unveraendert);
    }
}

// The system's reasons are said in the program's words, never in the system's English: a
// certificate file named as a folder, an output that cannot be created on a read-only drive (in
// the run's language), a folder the file system library cannot create.
TEST_F(Kommandozeile, SystemReasonsAreSaidInTheProgramsWords) {
    fs::create_directories(scratch_ / "ordner.json");
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus"), "--certificate", pfad("ordner.json")}), 1);
    EXPECT_NE(out_.str().find("Fehler: Nachweisdatei konnte nicht geschrieben werden: " + pfad("ordner.json") + ": es ist ein Ordner\n"),
              std::string::npos)
        << out_.str();
    EXPECT_EQ(out_.str().find(std::strerror(EISDIR)), std::string::npos) << out_.str();

    quarvel::AusgabeFehler schreibschutz("Die Ausgabedatei kann nicht angelegt werden.", "err_ausgabe_anlegen", "/x/a.pdf",
                                         std::error_code(EROFS, std::generic_category()));
    quarvel::in_sprache(schreibschutz, "en");
    EXPECT_STREQ(schreibschutz.what(), "The output file /x/a.pdf cannot be created: the drive is read-only.");
    quarvel::in_sprache(schreibschutz, "de");
    EXPECT_STREQ(schreibschutz.what(), "Die Ausgabedatei /x/a.pdf kann nicht angelegt werden: der Datenträger ist schreibgeschützt.");
    EXPECT_EQ(kz::grund(fs::filesystem_error("cannot create directories", "/x/aus", std::error_code(EROFS, std::generic_category()))),
              "/x/aus: der Datenträger ist schreibgeschützt");
    EXPECT_EQ(kz::grund(std::system_error(EACCES, std::generic_category(), "Hilfsdatei nicht anlegbar")),
              "Hilfsdatei nicht anlegbar: die Berechtigung dazu fehlt");
    EXPECT_EQ(kz::grund(std::system_error(ENOLINK, std::generic_category(), "Ausgabe nicht ablegbar")),
              "Ausgabe nicht ablegbar: Systemfehler " + std::to_string(ENOLINK));
}

// Two Word files nested just within the reader's limit: the Word file of their comparison, which
// nests its changes one level deeper, would be one the program cannot read back. It is not
// written and the run fails with the reason (status 1 at the program's top), no output, no side file.
TEST_F(Kommandozeile, AWordFileTheProgramCannotReadBackIsNoOutput) {
    const auto tief = [&](const std::string& name, const std::string& wort) {
        std::string body = "<w:p><w:r><w:t>Erster Absatz bleibt.</w:t></w:r></w:p>";
        for (int i = 0; i < 252; ++i) body += "<w:customXml w:element=\"e\">";
        body += "<w:p><w:r><w:t>Der Mieter zahlt die Miete " + wort + " im Voraus.</w:t></w:r></w:p>";
        for (int i = 0; i < 252; ++i) body += "</w:customXml>";
        quarvel::testing::docx_schreiben(scratch_ / name, {body});
    };
    tief("tief_alt.docx", "monatlich");
    tief("tief_neu.docx", "quartalsweise");
    try {
        lauf({pfad("tief_alt.docx"), pfad("tief_neu.docx"), "-o", pfad("aus")});
        ADD_FAILURE() << "the run ended as done: " << out_.str();
    } catch (const quarvel::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Die Ausgabedatei Semvora tief_alt vs tief_neu.docx kann nicht geschrieben werden: "
                                         "XML-Dokument ueber den Grenzen: Elemente tiefer als 256 Ebenen verschachtelt.");
    }
    EXPECT_EQ(out_.str().find("Erstellt:"), std::string::npos) << out_.str();
    EXPECT_TRUE(fs::is_empty(scratch_ / "aus"));
}

TEST_F(Kommandozeile, ACertificateFileIntoAMissingFolderNamesItAndTheOutputsAreSignedAllTheSame) {
    const std::string ordner = pfad("gibt es nicht");
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus"), "--certificate", ordner + "/c.json"}), 1);
    const auto z = zeilen();
    ASSERT_GE(z.size(), 2u);
    EXPECT_EQ(z[z.size() - 2], "Fehler: Nachweisdatei konnte nicht geschrieben werden: Der Ordner " + ordner + " existiert nicht.");
    EXPECT_EQ(z.back().rfind("Vergleichsnachweis: Kennung ", 0), 0u) << z.back();
    EXPECT_NE(z.back().find(", signiert, in 1 Ausgabe eingebettet."), std::string::npos);
    const std::string docx = aus("Semvora alt vs neu.docx");
    const auto cert = quarvel::nachweis_auslesen(docx);
    EXPECT_TRUE(quarvel::verify_certificate(cert, std::nullopt, pfad("alt.txt"), pfad("neu.txt")).first);
    EXPECT_EQ(quarvel::ausgabe_pruefen(docx, cert), quarvel::Ausgabestand::unveraendert);
}

// What a run killed a moment ago left (its side files name its process) goes with the next run,
// however new; a side file of a run still going stays, however old.
TEST_F(Kommandozeile, SideFilesOfEndedRunsAreSweptAndARunLeavesNone) {
    const long long kind = quarvel::testing::tote_pid();
    const auto name = [](long pid) {
        char h[9];
        std::snprintf(h, sizeof h, "%08lx", pid);
        return ".semvora_teil_" + std::string(h) + "445566ff.docx";
    };
    const fs::path liegen_geblieben = scratch_ / "aus" / name(kind);
    const fs::path laufend = scratch_ / "aus" / name(::getppid());
    write_file(liegen_geblieben, "PK");
    write_file(laufend, "PK");
    fs::last_write_time(laufend, fs::file_time_type::clock::now() - std::chrono::hours(2));
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus")}), 0);
    EXPECT_FALSE(fs::exists(liegen_geblieben));
    EXPECT_TRUE(fs::exists(laufend));
    fs::remove(laufend);
    std::vector<std::string> namen;
    for (const auto& e : fs::directory_iterator(scratch_ / "aus")) namen.push_back(e.path().filename().string());
    EXPECT_EQ(namen, std::vector<std::string>{"Semvora alt vs neu.docx"});
}

TEST_F(Kommandozeile, WithoutAWritableFolderThatSurvivesTheRunEndsWithASentence) {
    // Neither the chosen folder nor the home folder can take a folder: the output is not left in
    // a temp or runtime folder that logout or restart clears.
    write_file(scratch_ / "datei", "");
    const char* heim = std::getenv("HOME");
    const std::string alt_heim = heim ? heim : "";
    ::setenv("HOME", pfad("datei").c_str(), 1);
    const int status = lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("datei") + "/aus"});
    ::setenv("HOME", alt_heim.c_str(), 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out_.str(), "Kein beschreibbarer Ausgabeordner: In " + pfad("datei") + "/aus lässt sich nicht schreiben, und im "
                          "Benutzerordner ließ sich kein Ordner für die Ergebnisse anlegen. Bitte geben Sie mit -o einen "
                          "beschreibbaren Ordner an.\n");
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        for (const auto& e : fs::recursive_directory_iterator(std::getenv(name)))
            EXPECT_NE(e.path().filename(), "Semvora alt vs neu.docx") << e.path();
    }
}

TEST_F(Kommandozeile, UsageErrorsRefusedInputsAndSubcommands) {
    EXPECT_EQ(lauf({"--unbekannt", pfad("alt.txt"), pfad("neu.txt")}), 2);
    EXPECT_NE(err_.str().find("Aufruf: Semvora"), std::string::npos);
    EXPECT_NE(err_.str().find("--unbekannt"), std::string::npos);
    EXPECT_EQ(lauf({pfad("alt.txt")}), 2);
    EXPECT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "--report", "kurz"}), 2);
    EXPECT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "--graphics", "bunt"}), 2);
    EXPECT_EQ(lauf({"-h"}), 0);
    EXPECT_NE(out_.str().find("Vergleichsdokument"), std::string::npos);

    EXPECT_EQ(lauf({pfad("alt.txt"), pfad("fehlt.txt"), "-o", pfad("aus")}), 2);
    EXPECT_EQ(zeilen().size(), 1u);
    EXPECT_NE(out_.str().find("fehlt.txt"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(scratch_ / "aus"));

    EXPECT_EQ(lauf({"verify"}), 2);
    EXPECT_EQ(out_.str(), "Verwendung: Semvora verify <nachweis.json> [alt] [neu]\n");
    EXPECT_EQ(lauf({"verify", pfad("alt.txt")}), 3);
    // the batch and chain commands parse their own words
    EXPECT_EQ(lauf({"stapel", pfad("fehlt"), pfad("aus")}), 2);
    EXPECT_NE(err_.str().find("Semvora stapel: Fehler: Ordner nicht gefunden: " + pfad("fehlt")), std::string::npos);
    EXPECT_EQ(lauf({"kette", pfad("alt.txt"), pfad("fehlt.txt")}), 2);
    EXPECT_NE(err_.str().find("Es sind mindestens zwei vorhandene Fassungen anzugeben."), std::string::npos);

    // a repeated option counts with its last value
    EXPECT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("anderswo"), "-o", pfad("aus")}), 0);
    EXPECT_TRUE(fs::exists(aus("Semvora alt vs neu.docx")));
    EXPECT_FALSE(fs::exists(pfad("anderswo")));
}

// The help a newcomer reads: every command of the program with its line, every option with a
// description, every language of the table under --lang, and the exit statuses.
TEST_F(Kommandozeile, HelpNamesEveryCommandAndDescribesEveryOption) {
    ASSERT_EQ(lauf({"--help"}), 0);
    const std::string hilfe = out_.str();
    for (const char* befehl : {"semvora stapel ", "semvora kette ", "semvora verify ", "semvora --bildvergleich ",
                               "semvora --merken ", "semvora --vergleichen ", "semvora-cli ", "Rückgabewert"})
        EXPECT_NE(hilfe.find(befehl), std::string::npos) << befehl << "\n" << hilfe;
    const quarvel::testing::Hilfezeilen h = quarvel::testing::hilfezeilen(hilfe);
    EXPECT_EQ(h.ohne_beschreibung, std::vector<std::string>{}) << hilfe;
    EXPECT_GE(h.beschrieben, 18);
    EXPECT_EQ(h.englisch, std::vector<std::string>{}) << hilfe;
    const std::size_t lang = hilfe.find("  --lang");
    ASSERT_NE(lang, std::string::npos);
    std::string codes;
    for (const quarvel::Language& l : quarvel::LANGUAGES) codes += (codes.empty() ? "(" : ", ") + std::string(l.code);
    EXPECT_NE(hilfe.substr(lang, hilfe.find('\n', lang) - lang).find(codes + ")"), std::string::npos) << codes;
}

// Inputs that pass the input check and turn out damaged while they are read are refused like the
// ones it finds: a sentence naming the file, status 2, nothing written.
TEST_F(Kommandozeile, InputsFoundDamagedWhileReadAreRefusedWithStatusTwo) {
    namespace qt = quarvel::testing;
    const std::pair<std::string, void (*)(const fs::path&)> faelle[] = {{"kaputt.xls", qt::kaputtes_xls},
                                                                       {"kopf.ods", qt::ods_mit_luegendem_kopf},
                                                                       {"kopf.xlsx", qt::xlsx_mit_luegendem_kopf},
                                                                       {"schleife.pdf", qt::pdf_mit_seitenbaumschleife}};
    for (const auto& [name, machen] : faelle) {
        SCOPED_TRACE(name);
        machen(scratch_ / ("a_" + name));
        machen(scratch_ / ("b_" + name));
        EXPECT_EQ(lauf({pfad("a_" + name), pfad("b_" + name), "-o", pfad("aus")}), 2);
        ASSERT_FALSE(zeilen().empty());
        EXPECT_NE(zeilen().back().find("a_" + name), std::string::npos) << out_.str();
        EXPECT_TRUE(fs::is_empty(scratch_ / "aus"));
    }
}

// Control characters of an input's name (terminal escapes, bells, line breaks) are replaced in
// the output's name and escaped on the console.
TEST_F(Kommandozeile, ControlCharactersOfNamesReachNeitherOutputNamesNorTheConsole) {
    const std::string name = "al\x1b[2Jt\x07\n.txt";
    write_file(scratch_ / name, read_file(scratch_ / "alt.txt"));
    ASSERT_EQ(lauf({pfad(name), pfad("neu.txt"), "-o", pfad("aus")}), 0) << out_.str();
    EXPECT_TRUE(fs::exists(aus("Semvora al_[2Jt__ vs neu.docx")));
    EXPECT_EQ(out_.str().find_first_of("\x1b\x07"), std::string::npos) << out_.str();

    EXPECT_EQ(lauf({pfad(name), pfad("fe\x1b]0;x\x07hlt.txt")}), 2);
    EXPECT_EQ(zeilen().size(), 1u) << out_.str();
    EXPECT_NE(out_.str().find("fe\\u001b]0;x\\u0007hlt.txt"), std::string::npos) << out_.str();
}

TEST_F(Kommandozeile, MissingRoadsTakeTheirFallbacksWithTheirNotices) {
    // the native Word redline of the revised DOCX
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.docx"), "-o", pfad("aus"), "--nachspeichern"}), 0) << out_.str();
    auto z = zeilen();
    ASSERT_GE(z.size(), 3u);
    const std::string nativ = " (nativer Word-Modus, Originalformatierung erhalten)";
    EXPECT_EQ(z[0], "Erstellt: " + aus("Semvora alt vs neu.docx") + nativ);
    const std::string nachweis =
        "Selbstnachweis: Ausgangs- und Zielfassung vollstaendig zurueckgewinnbar (60 und 35 Schriftzeichen).";
    EXPECT_EQ(z[1], nachweis);
    // the written file passes the validity check, and Word is not there to re-save it
    EXPECT_EQ(z[2], "Word-Nachspeicherung unterblieben (kein Windows): Semvora alt vs neu.docx");

    // a package whose main part is not where the native road takes it from (the reader follows
    // the package relationships) falls back to the generated Word file
    const std::string kopf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    quarvel::testing::echtes_zip(
        scratch_ / "bombe.docx",
        {{"[Content_Types].xml",
          kopf + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
                 "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Override "
                 "PartName=\"/word/haupt.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
         {"_rels/.rels", kopf + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                "relationships/officeDocument\" Target=\"word/haupt.xml\"/></Relationships>"},
         {"word/haupt.xml", kopf + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                   "<w:body><w:p><w:r><w:t>Vertrag</w:t></w:r></w:p></w:body></w:document>"}});
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("bombe.docx"), "-o", pfad("aus")}), 0) << out_.str();
    z = zeilen();
    ASSERT_GE(z.size(), 2u);
    EXPECT_EQ(z[0].rfind("Hinweis: nativer Word-Modus nicht moeglich (", 0), 0u) << z[0];
    EXPECT_EQ(z[1], "Erstellt: " + aus("Semvora alt vs bombe.docx"));

    // the printed PDF comes from the print template made beside the Word file; without a printer
    // the redline PDF router takes over
    const bool drucker = quarvel::testing::have_program("soffice");
    const std::string gedruckt = " (originalgetreue Vergleichs-PDF)";
    const std::string ohne_druck =
        "Hinweis: Druck der Vergleichs-PDF nicht moeglich (PDF-Druck nicht verfuegbar), Ersatzdarstellung wird verwendet.";
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.docx"), "-o", pfad("aus"), "--pdf", "--docx"}), 0) << out_.str();
    z = zeilen();
    ASSERT_GE(z.size(), 4u) << out_.str();
    EXPECT_EQ(z[0], "Erstellt: " + aus("Semvora alt vs neu (2).docx") + nativ);
    EXPECT_EQ(z[1], nachweis);
    if (drucker) {
        EXPECT_EQ(z[2], "Erstellt: " + aus("Semvora alt vs neu.pdf") + gedruckt);
        EXPECT_NE(out_.str().find("PDF (Druck "), std::string::npos) << out_.str();
    } else {
        EXPECT_EQ(z[2], ohne_druck);
        EXPECT_EQ(z[3], "Erstellt: " + aus("Semvora alt vs neu.pdf"));
    }

    // with no other output the flat template alone is built, and its result is the run's
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.docx"), "-o", pfad("aus"), "--pdf"}), 0);
    EXPECT_EQ(out_.str().rfind(drucker ? "Erstellt: " + aus("Semvora alt vs neu (2).pdf") + gedruckt + "\n"
                                       : ohne_druck + "\nErstellt: " + aus("Semvora alt vs neu (2).pdf") + "\n",
                               0),
              0u)
        << out_.str();
    EXPECT_TRUE(fs::is_empty(scratch_ / "tmp"));
}

// Inputs the readers cannot take end the run as the input check's refusals do, with status 2
// (the help's "of an unsuitable kind"): a kind the program does not read, and a text file that
// holds no text (UTF-32, whose null bytes make no UTF-16).
TEST_F(Kommandozeile, FilesOfAKindNotReadOrWithoutTextAreRefusedWithStatusTwo) {
    write_file(scratch_ / "a.odt", "kein Text");
    write_file(scratch_ / "b.odt", "kein Text");
    write_file(scratch_ / "breit.txt", std::string("V\0\0\0e\0\0\0r\0\0\0t\0\0\0r\0\0\0a\0\0\0g\0\0\0", 28));
    write_file(scratch_ / "neu.xyz", "x");
    struct Fall {
        std::vector<std::string> worte;
        std::string satz;
    };
    const Fall faelle[] = {
        {{pfad("a.odt"), pfad("b.odt")}, quarvel::tr("err_format_fremd", "de", {{"e", ".odt"}})},
        {{pfad("alt.txt"), pfad("neu.xyz")}, quarvel::tr("err_format_fremd", "de", {{"e", ".xyz"}})},
        {{pfad("alt.txt"), pfad("breit.txt"), "--lang", "en"},
         quarvel::tr("err_txt_keine_textdatei", "en", {{"f", "breit.txt"}})},
    };
    for (const Fall& f : faelle) {
        std::vector<std::string> worte = f.worte;
        worte.insert(worte.end(), {"-o", pfad("aus")});
        EXPECT_EQ(lauf(worte), 2) << out_.str();
        // The sentence is the last line; nothing was written.
        EXPECT_EQ(zeilen().back(), f.satz) << out_.str();
        EXPECT_TRUE(fs::is_empty(scratch_ / "aus"));
    }
}

TEST_F(Kommandozeile, TimingLineNamesThePrintStages) {
    EXPECT_EQ(kz::zeitenzeile({{"Vergleich", 0.04}, {"PDF (Druck 1.3)", 2.25}, {"Nachspeicherung", 0.05}}),
              "Zeiten: PDF (Druck 1.3) 2.2 s | Nachspeicherung 0.1 s");
    // No entry long enough: no line at all, rather than "Zeiten: " and nothing.
    EXPECT_EQ(kz::zeitenzeile({}), "");
    EXPECT_EQ(kz::zeitenzeile({{"Vergleich", 0.04}, {"Lesen", 0.01}}), "");
    EXPECT_EQ(kz::dezimal(100.0), "100.0");
    EXPECT_EQ(kz::dezimal(0.25), "0.2");
    EXPECT_EQ(kz::gerundet(87.55, 1), 87.5);
    EXPECT_EQ(kz::gerundet(99.996, 2), 100.0);
}

TEST_F(Kommandozeile, JsonIntoAMissingFolderEndsWithStatusOneAndKeepsTheOutput) {
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "-o", pfad("aus"), "--json-out", pfad("fehlt/r.json")}), 1);
    EXPECT_NE(out_.str().find("Fehler: JSON-Ergebnis konnte nicht geschrieben werden: "), std::string::npos);
    EXPECT_TRUE(fs::exists(aus("Semvora alt vs neu.docx")));
}

TEST(Ausgabename, CutsCodePointsRemovesForbiddenCharactersAndStaysShort) {
    EXPECT_EQ(kz::ausgabe_basisname("/a/Vertrag: Entwurf?.docx", "b/Vertrag <neu>|2.pdf"),
              "Semvora Vertrag Entwurf vs Vertrag neu2");
    const std::string lang(70, 'x');
    EXPECT_EQ(kz::ausgabe_basisname(lang + ".txt", "b.txt"), "Semvora " + std::string(60, 'x') + " vs b");
    // control characters and the marks that turn the direction of writing become "_"
    EXPECT_EQ(kz::ausgabe_basisname("a\x1b[2J\x07.txt", "b\n\xE2\x80\xAE" "c\xC2\x9B.txt"), "Semvora a_[2J_ vs b__c_");
    // 60 code points of a four-byte character would be 240 bytes: the name is cut to 200 bytes
    std::string emoji;
    for (int i = 0; i < 70; ++i) emoji += "\xF0\x9F\x93\x84";
    const std::string name = kz::ausgabe_basisname(emoji + ".docx", emoji + ".docx");
    EXPECT_LE(name.size(), 200u);
    EXPECT_GT(name.size(), 180u);
    EXPECT_EQ(quarvel::text::to_utf8(quarvel::text::from_utf8(name)), name);
    // the cut counts code points: two-byte letters are not halved
    std::string ae;
    for (int i = 0; i < 70; ++i) ae += "\xC3\xA4";
    EXPECT_EQ(kz::ausgabe_basisname(ae + ".txt", "b.txt"), "Semvora " + ae.substr(0, 120) + " vs b");
}

TEST_F(Kommandozeile, IdenticalDocumentsAndTheRecordedOptions) {
    write_file(scratch_ / "gross.txt", "VERTRAG\nDer Mieter zahlt 500 Euro im Monat.\nDie Frist betr\xC3\xA4gt drei Monate.\n");
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("gross.txt"), "-o", pfad("aus"), "--ignore-case", "--lang", "en",
                    "--certificate", pfad("c.json"), "--json-out", pfad("r.json")}),
              0)
        << out_.str();
    EXPECT_NE(out_.str().find("\nErgebnis: Die Dokumente sind auf Textebene ident.\n"), std::string::npos) << out_.str();
    EXPECT_EQ(ordered_json::parse(read_file(pfad("r.json")))["identisch"], true);
    const auto settings = quarvel::nachweisdatei_lesen(pfad("c.json"))["claim"]["settings"];
    EXPECT_EQ(settings["ignore_case"], true);
    EXPECT_EQ(settings["ignore_punctuation"], false);
    EXPECT_EQ(settings["ocr_tolerant"], false);
}

// A picture the revised Word file adds: the native road lists it as an inserted object, and the
// summary ends with the line on embedded objects.
TEST_F(Kommandozeile, APictureAddedIsNamedAfterTheSummary) {
    const std::string png(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00\x04\x08\x02\x00"
        "\x00\x00\x26\x93\x09\x29\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\x38\xc0\xc0\x00\x47\x0c\xc4\x71\x00\x44"
        "\x43\x0c\x01\x1d\xf7\x3d\xe0\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        73);
    const std::string bild =
        "<w:p><w:r><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
        "<wp:extent cx=\"952500\" cy=\"952500\"/><wp:docPr id=\"1\" name=\"Bild\"/>"
        "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
        "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
        "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr>"
        "<pic:cNvPr id=\"0\" name=\"bild.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdB\"/>"
        "<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
        "<a:ext cx=\"952500\" cy=\"952500\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
        "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
    const std::string text = quarvel::testing::absatz("Der Mieter zahlt 600 Euro im Monat.");
    quarvel::testing::docx_schreiben(scratch_ / "alt.docx", {.body = text});
    quarvel::testing::docx_schreiben(
        scratch_ / "mit_bild.docx",
        {.body = text + bild,
         .rels = "<Relationship Id=\"rIdB\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                 "image\" Target=\"media/bild.png\"/>",
         .weitere = {{"word/media/bild.png", png}}});
    ASSERT_EQ(lauf({pfad("alt.docx"), pfad("mit_bild.docx"), "-o", pfad("aus"), "--json-out", pfad("r.json")}), 0)
        << out_.str();
    const auto z = zeilen();
    const auto stelle = std::find_if(z.begin(), z.end(), [](const std::string& s) { return s.rfind("Ergebnis: ", 0) == 0; });
    ASSERT_NE(stelle, z.end()) << out_.str();
    ASSERT_GE(z.end() - stelle, 3) << out_.str();
    EXPECT_EQ(*(stelle + 2), "Hinweis: Eingebettete Objekte: 1 eingefügt, 0 entfernt; sie sind in der Kennfarbe umrahmt.")
        << out_.str();
    const ordered_json j = ordered_json::parse(read_file(pfad("r.json")));
    ASSERT_FALSE(j["abweichungen"].empty());
    EXPECT_EQ(j["abweichungen"].back()["art"], "objekt_ins");
}

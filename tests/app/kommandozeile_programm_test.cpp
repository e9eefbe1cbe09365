// The built program on real documents, started as a new user would start it (own home, runtime
// and temp folders): printed lines, exit codes, the JSON result, the certificate, repeated runs,
// the temp folder and the log of a start without standard streams.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarvel/base/zip.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using quarvel::testing::corpus_path;
using quarvel::testing::read_file;
using quarvel::testing::run_command;
using quarvel::testing::ScratchDir;
using quarvel::testing::shell_quote;

namespace {

constexpr const char* FEHLT = "ist in diesem Programm nicht enthalten";

class Hauptbefehl : public ::testing::Test {
protected:
    void SetUp() override {
        quarvel::testing::nutzerordner_anlegen(scratch_.path());
        fs::create_directories(scratch_ / "aus");
    }
    std::string befehl(const std::vector<std::string>& worte) const {
        std::string b = quarvel::testing::als_neuer_nutzer(scratch_.path(), SEMVORA_PROGRAMM);
        for (const std::string& w : worte) b += " " + shell_quote(w);
        return b;
    }
    quarvel::testing::CommandResult starte(const std::vector<std::string>& worte) const {
        return run_command(befehl(worte));
    }
    // Nothing of a run may stay in the temp folders once the program has ended.
    void temp_leer() const {
        EXPECT_TRUE(fs::is_empty(scratch_ / "tmp"));
        const fs::path wurzel = scratch_ / "run" / "semvora";
        if (fs::exists(wurzel)) {
            EXPECT_TRUE(fs::is_empty(wurzel));
        }
    }
    std::string aus(const std::string& name) const { return (scratch_ / "aus" / name).string(); }
    ScratchDir scratch_;
};

std::string dokumentteil(const std::string& docx) {
    const auto paket = quarvel::zip::Archive::open(docx);
    const auto* eintrag = paket.find("word/document.xml");
    return eintrag ? paket.read(*eintrag, 64 << 20) : std::string();
}

}  // namespace

TEST_F(Hauptbefehl, TextPairEndToEnd) {
    SEMVORA_REQUIRE_SHARED();
    const auto a = corpus_path("pairs/txt-gpl-2-vs-gpl-3/a.txt");
    const auto b = corpus_path("pairs/txt-gpl-2-vs-gpl-3/b.txt");
    const std::string json = aus("ergebnis.json");
    const auto lauf = starte({a->string(), b->string(), "-o", (scratch_ / "aus").string(), "--json-out", json});
    if (lauf.output.find(FEHLT) != std::string::npos) GTEST_SKIP() << lauf.output;
    ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
    const std::string docx = aus("Semvora a vs b.docx");
    EXPECT_EQ(lauf.output.rfind("Hinweis: Das Vergleichsdokument ist keine Word-Datei;", 0), 0u) << lauf.output;
    // the written file passed the program's own validity check
    EXPECT_EQ(lauf.output.find("WORD-PRUEFUNG"), std::string::npos) << lauf.output;
    for (const std::string& zeile :
         {"\nErstellt: " + docx + "\n", std::string("\nZeiten: "),
          "\nPruefsummen (SHA-256): Ursprungsdokument " + quarvel::sha256_gelesen(*a) + " | Vergleichsdokument " +
              quarvel::sha256_gelesen(*b) + "\n",
          std::string("\nErgebnis: "), std::string(" Prozent der neuen Fassung sind neu hinzugekommen.\n"),
          "\nMaschinenlesbares Ergebnis: " + json + "\n", std::string("\nVergleichsnachweis: Kennung ")})
        EXPECT_NE(lauf.output.find(zeile), std::string::npos) << zeile << "\n" << lauf.output;

    const auto j = nlohmann::ordered_json::parse(read_file(json));
    EXPECT_EQ(j["identisch"], false);
    EXPECT_EQ(j["pruefsummen_sha256"]["ursprungsfassung"], quarvel::sha256_gelesen(*a));
    EXPECT_EQ(j["pruefsummen_sha256"]["vergleichsfassung"], quarvel::sha256_gelesen(*b));
    EXPECT_EQ(j["anzahl_abweichungen"], j["abweichungen"].size());
    EXPECT_GT(j["anzahl_abweichungen"].get<int>(), 0);
    const std::string xml = dokumentteil(docx);
    EXPECT_NE(xml.find("<w:ins "), std::string::npos);
    EXPECT_NE(xml.find("<w:del "), std::string::npos);
    // the written file with its embedded certificate passes the independent package check
    const fs::path pruefer = *quarvel::testing::shared_dir() / "ooxml" / "validate-docx";
    if (fs::exists(pruefer) && quarvel::testing::have_program("python3")) {
        const auto gueltig = run_command(shell_quote(pruefer.string()) + " " + shell_quote(docx));
        EXPECT_EQ(gueltig.exit_code, 0) << gueltig.output;
    }

    const auto pruefung = starte({"verify", docx, a->string(), b->string()});
    EXPECT_EQ(pruefung.exit_code, 0) << pruefung.output;
    EXPECT_NE(pruefung.output.find("Vergleichsnachweis GUELTIG."), std::string::npos);
    EXPECT_NE(pruefung.output.find("  Pruefsummen beider Fassungen bestaetigt."), std::string::npos);
    const auto vertauscht = starte({"verify", docx, b->string(), a->string()});
    EXPECT_EQ(vertauscht.exit_code, 3);
    EXPECT_NE(vertauscht.output.find("UNGUELTIG: ausgangsfassung_abweichend"), std::string::npos);

    // the same run again: numbered names, nothing of the first run overwritten
    const std::string vorher = read_file(docx);
    const std::string json_vorher = read_file(json);
    const auto zweiter = starte({a->string(), b->string(), "-o", (scratch_ / "aus").string()});
    ASSERT_EQ(zweiter.exit_code, 0) << zweiter.output;
    EXPECT_NE(zweiter.output.find("Erstellt: " + aus("Semvora a vs b (2).docx") + "\n"), std::string::npos);
    EXPECT_EQ(read_file(docx), vorher);
    EXPECT_EQ(read_file(json), json_vorher);
    temp_leer();
}

TEST_F(Hauptbefehl, RtfAndWordPairsEndToEnd) {
    SEMVORA_REQUIRE_SHARED();
    // RTF and DOC files are compared through Word working copies; the JSON still names the user's files.
    for (const char* paar : {"pairs/rtf-pandoc-writer-2007-content-added", "pairs/docx-poi-testdocument-sentence-added",
                             "pairs/doc-poi-testrange-delete-vs-replacement"}) {
        const std::string name(paar);
        const std::string endung = name.find("/rtf-") != std::string::npos   ? ".rtf"
                                   : name.find("/doc-") != std::string::npos ? ".doc"
                                                                             : ".docx";
        const auto a = corpus_path(std::string(paar) + "/a" + endung);
        const auto b = corpus_path(std::string(paar) + "/b" + endung);
        const std::string json = aus("r" + endung + ".json");
        const auto lauf = starte({a->string(), b->string(), "-o", (scratch_ / "aus").string(), "--json-out", json});
        if (lauf.output.find(FEHLT) != std::string::npos && lauf.exit_code == 1) {
            std::cout << "[ SKIPPED  ] " << paar << ": " << lauf.output;
            continue;
        }
        ASSERT_EQ(lauf.exit_code, 0) << paar << "\n" << lauf.output;
        const auto j = nlohmann::ordered_json::parse(read_file(json));
        EXPECT_EQ(j["pruefsummen_sha256"]["vergleichsfassung"], quarvel::sha256_gelesen(*b));
        EXPECT_EQ(j["vergleichsfassung"], b->string());
        EXPECT_EQ(lauf.output.find("konvertiert"), std::string::npos) << lauf.output;
        EXPECT_EQ(lauf.output.find("WORD-PRUEFUNG"), std::string::npos) << lauf.output;
        EXPECT_NE(lauf.output.find("\nVergleichsnachweis: Kennung "), std::string::npos) << lauf.output;
        EXPECT_EQ(lauf.output.find("Hinweis: Nachweis konnte nicht eingebettet werden"), std::string::npos);
    }
    temp_leer();
}

TEST_F(Hauptbefehl, AnUnwritableFolderFallsBackToTheDocumentsFolder) {
    SEMVORA_REQUIRE_SHARED();
    const auto a = corpus_path("pairs/txt-lgpl-2.0-vs-2.1/a.txt")->string();
    const auto b = corpus_path("pairs/txt-lgpl-2.0-vs-2.1/b.txt")->string();
    quarvel::testing::write_file(scratch_ / "datei", "kein Ordner");
    const auto lauf = starte({a, b, "-o", (scratch_ / "datei" / "aus").string()});
    if (lauf.output.find(FEHLT) != std::string::npos) GTEST_SKIP() << lauf.output;
    ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
    const fs::path ersatz = scratch_ / "home" / "Documents" / "Semvora";
    EXPECT_NE(lauf.output.find("Hinweis: Zielordner nicht beschreibbar, Ergebnis wird gespeichert unter: " +
                               ersatz.string() + "\n"),
              std::string::npos)
        << lauf.output;
    EXPECT_TRUE(fs::exists(ersatz / "Semvora a vs b.docx"));
}

TEST_F(Hauptbefehl, RefusedInputsUsageErrorsAndFailures) {
    SEMVORA_REQUIRE_SHARED();
    const auto txt = corpus_path("pairs/txt-gpl-2-vs-gpl-3/a.txt")->string();
    const auto fehlt = starte({txt, (scratch_ / "fehlt.txt").string()});
    EXPECT_EQ(fehlt.exit_code, 2);
    EXPECT_EQ(fehlt.output, "Die Datei fehlt.txt wurde nicht gefunden. Bitte prüfen Sie den Pfad und wiederholen Sie "
                            "den Vergleich.\n");
    const auto option = starte({txt, txt, "--farbe"});
    EXPECT_EQ(option.exit_code, 2);
    EXPECT_NE(option.output.find("Usage: Semvora"), std::string::npos);
    const auto geschuetzt = starte({corpus_path("single/pdf/r2-user-password.pdf")->string(), txt});
    EXPECT_EQ(geschuetzt.exit_code, 2);
    EXPECT_EQ(geschuetzt.output.rfind("Die Datei r2-user-password.pdf ist kennwortgeschützt", 0), 0u) << geschuetzt.output;
    const auto english = starte({txt, corpus_path("single/pdf/r6-both-passwords.pdf")->string(), "--lang", "en"});
    EXPECT_EQ(english.exit_code, 2);
    EXPECT_NE(english.output.find("r6-both-passwords.pdf"), std::string::npos);

    // a file kind nothing reads: the failure ends the run with status 1, no output written
    const auto psv = corpus_path("single/csv/raw_text.psv")->string();
    const auto unlesbar = starte({psv, psv, "-o", (scratch_ / "aus").string()});
    EXPECT_EQ(unlesbar.exit_code, 1) << unlesbar.output;
    EXPECT_TRUE(fs::is_empty(scratch_ / "aus"));
    // a file without a certificate
    const auto ohne = starte({"verify", txt});
    EXPECT_EQ(ohne.exit_code, 3);
    EXPECT_EQ(ohne.output, "Die Datei enthaelt keinen Vergleichsnachweis: " + txt + "\n");
    temp_leer();
}

TEST_F(Hauptbefehl, WithoutStandardStreamsTheOutputLandsInTheLog) {
    SEMVORA_REQUIRE_SHARED();
    const auto a = corpus_path("pairs/txt-mpl-1.1-vs-2.0/a.txt")->string();
    const auto b = corpus_path("pairs/txt-mpl-1.1-vs-2.0/b.txt")->string();
    const std::vector<std::string> worte{a, b, "-o", (scratch_ / "aus").string()};
    const auto konsole = starte(worte);
    const auto ohne = run_command("{ " + befehl(worte) + " >&- 2>&-; }");
    EXPECT_EQ(ohne.output, "");
    EXPECT_EQ(ohne.exit_code, konsole.exit_code);
    const std::string log = read_file(scratch_ / "aus" / "Semvora_Kommandozeile.log");
    if (konsole.exit_code == 0) {
        // the same lines, but with the numbered names of the second run
        EXPECT_EQ(log.substr(0, 40), konsole.output.substr(0, 40));
        EXPECT_NE(log.find("Semvora a vs b (2).docx"), std::string::npos) << log;
        EXPECT_NE(log.find("\nVergleichsnachweis: Kennung "), std::string::npos) << log;
    } else {
        // an uncaught failure's report has no stream to go to; everything before it is logged
        EXPECT_FALSE(log.empty());
        EXPECT_EQ(konsole.output.rfind(log, 0), 0u) << log;
    }
    // usage errors are logged too, appended
    run_command("{ " + befehl({a, "-o", (scratch_ / "aus").string()}) + " >&- 2>&-; }");
    EXPECT_NE(read_file(scratch_ / "aus" / "Semvora_Kommandozeile.log").find("Usage: Semvora"), std::string::npos);
    temp_leer();
}

TEST_F(Hauptbefehl, StartScriptHandsClosedStreamsToTheProgram) {
    // The start script must neither fail on closed streams nor give the program streams it did not
    // get: the run then lands in the log of the output folder.
    quarvel::testing::write_file(scratch_ / "alt.txt", "Der Mieter zahlt monatlich.\n");
    quarvel::testing::write_file(scratch_ / "neu.txt", "Der Mieter zahlt vierteljaehrlich.\n");
    const fs::path programm = SEMVORA_PROGRAMM;
    const std::string skript = "SEMVORA_BUILD_DIR=" + shell_quote(programm.parent_path().string()) + " " +
                               quarvel::testing::als_neuer_nutzer(scratch_.path(),
                                                                  (quarvel::testing::source_dir() / "semvora").string());
    const std::string worte = " " + shell_quote((scratch_ / "alt.txt").string()) + " " +
                              shell_quote((scratch_ / "neu.txt").string()) + " -o " + shell_quote((scratch_ / "aus").string());
    const auto ohne = run_command("{ " + skript + worte + " <&- >&- 2>&-; echo \"status=$?\" >" +
                                  shell_quote((scratch_ / "status").string()) + "; }");
    EXPECT_EQ(ohne.output, "");
    EXPECT_EQ(read_file(scratch_ / "status"), "status=0\n");
    EXPECT_TRUE(fs::exists(scratch_ / "aus" / "Semvora alt vs neu.docx"));
    EXPECT_NE(read_file(scratch_ / "aus" / "Semvora_Kommandozeile.log").find("Semvora alt vs neu.docx"), std::string::npos);
    temp_leer();
}

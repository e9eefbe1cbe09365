// The built program on real documents, started as a new user would start it (own home, runtime
// and temp folders): printed lines, exit codes, the JSON result, the certificate, repeated runs,
// the temp folder and the log of a start without standard streams.
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>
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

TEST_F(Hauptbefehl, PdfPairsEndToEndWithoutTheirPageFurniture) {
    SEMVORA_REQUIRE_SHARED();
    // Two prints of one paper, the second re-saved with comments: the text is the same, so no
    // page number, running foot or comment may show as a change.
    const auto a = corpus_path("pairs/pdf-tracemonkey-plus-comments/a.pdf");
    const auto b = corpus_path("pairs/pdf-tracemonkey-plus-comments/b.pdf");
    const std::string json = aus("pdf.json");
    const auto lauf = starte({a->string(), b->string(), "-o", (scratch_ / "aus").string(), "--json-out", json});
    ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
    const auto j = nlohmann::ordered_json::parse(read_file(json));
    EXPECT_EQ(j["identisch"], true) << j["abweichungen"].dump(1);
    EXPECT_TRUE(fs::exists(aus("Semvora a vs b.docx")));
    temp_leer();
}

TEST_F(Hauptbefehl, AScannedPdfIsRecognisedOrNamedInANoticeNeverReadAsEmpty) {
    SEMVORA_REQUIRE_SHARED();
    const auto scan = corpus_path("single/pdf/c02-22.pdf");
    const fs::path kurz = scratch_ / "kurz.txt";
    quarvel::testing::write_file(kurz, "Kurz.\n");
    const std::string json = aus("scan.json");
    const auto lauf = starte({scan->string(), kurz.string(), "-o", (scratch_ / "aus").string(), "--json-out", json});
    ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
    const bool erkannt = lauf.output.find("Hinweis: Auf 1 von 1 Seite lag keine Textebene vor; der Text wurde mittels") != std::string::npos;
    const bool gemeldet = lauf.output.find("Hinweis: Das PDF enth\xc3\xa4lt 1 von 1 Seite ohne Textebene (eingescannt).") != std::string::npos;
    ASSERT_TRUE(erkannt || gemeldet) << lauf.output;
    if (erkannt) {
        // the recognised page is the old text: what it said went, word for word
        const auto j = nlohmann::ordered_json::parse(read_file(json));
        std::size_t geloescht = 0;
        for (const auto& c : j["abweichungen"]) geloescht += c["alt"].get<std::string>().size();
        EXPECT_GT(geloescht, 500u) << lauf.output;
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
    EXPECT_NE(option.output.find("Aufruf: Semvora"), std::string::npos);
    const auto geschuetzt = starte({corpus_path("single/pdf/r2-user-password.pdf")->string(), txt});
    EXPECT_EQ(geschuetzt.exit_code, 2);
    EXPECT_EQ(geschuetzt.output.rfind("Die Datei r2-user-password.pdf ist kennwortgeschützt", 0), 0u) << geschuetzt.output;
    const auto english = starte({txt, corpus_path("single/pdf/r6-both-passwords.pdf")->string(), "--lang", "en"});
    EXPECT_EQ(english.exit_code, 2);
    EXPECT_NE(english.output.find("r6-both-passwords.pdf"), std::string::npos);

    // a file kind nothing reads: refused with its sentence and status 2, as the help says of an
    // input of an unsuitable kind; no output written
    const auto psv = corpus_path("single/csv/raw_text.psv")->string();
    const auto unlesbar = starte({psv, psv, "-o", (scratch_ / "aus").string()});
    EXPECT_EQ(unlesbar.exit_code, 2) << unlesbar.output;
    EXPECT_NE(unlesbar.output.find("Nicht unterstuetztes Dateiformat: .psv."), std::string::npos) << unlesbar.output;
    EXPECT_TRUE(fs::is_empty(scratch_ / "aus"));
    // a file without a certificate
    const auto ohne = starte({"verify", txt});
    EXPECT_EQ(ohne.exit_code, 3);
    EXPECT_EQ(ohne.output, "Die Datei enthaelt keinen Vergleichsnachweis: " + txt + "\n");
    temp_leer();
}

// A pair of large CSV files under an address-space limit too small for them: the run ends with the
// sentence and status 1 (the allocator would abort without a word), nothing under the output's
// name, nothing in the temp folders.
TEST_F(Hauptbefehl, MemoryThatRunsOutEndsWithASentence) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    SEMVORA_SKIP_ALLOWED() << "a sanitizer's shadow memory does not fit under the limit";
#endif
    // The program starts within some 100 MB; the pair needs well over 300 MB.
    constexpr long GRENZE_KB = 300000;
    std::string zeilen;
    for (int i = 0; i < 400000; ++i) zeilen += std::to_string(i) + ",Posten " + std::to_string(i) + ",wert,wert,wert,wert\n";
    quarvel::testing::write_file(scratch_ / "alt.csv", zeilen);
    quarvel::testing::write_file(scratch_ / "neu.csv", zeilen + "x\n");
    const auto lauf = run_command("ulimit -v " + std::to_string(GRENZE_KB) + "; " +
                                  befehl({(scratch_ / "alt.csv").string(), (scratch_ / "neu.csv").string(), "-o",
                                          (scratch_ / "aus").string()}));
    EXPECT_EQ(lauf.exit_code, 1) << lauf.output;
    EXPECT_NE(lauf.output.find("Der Arbeitsspeicher reichte für diesen Vergleich nicht aus"), std::string::npos)
        << lauf.output;
    EXPECT_TRUE(fs::is_empty(scratch_ / "aus"));
    temp_leer();
}

// A small workbook pair with a PDF beside the annotated copy, run under an address-space limit
// swept from just above what the program needs to start to what the run needs: every run ends
// done or with the memory sentence and status 1, never by a signal, and a run short of memory
// leaves the output folder and the temp folders as they were (no side file, no copy half made,
// no output of an earlier phase). The long sweep over any pair: tools/speichergrenze.py.
TEST_F(Hauptbefehl, EveryPhaseShortOfMemoryEndsWithTheSentenceAndLeavesNothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    SEMVORA_SKIP_ALLOWED() << "a sanitizer's shadow memory does not fit under the limit";
#endif
    const auto schreiben = [&](const fs::path& datei, bool bearbeitet) {
        lxw_workbook* buch = workbook_new(datei.c_str());
        lxw_worksheet* blatt = workbook_add_worksheet(buch, "Daten");
        int zeile = 0;
        for (const char* kopf : {"Nr", "Name", "Betrag", "Datum", "Text"})
            worksheet_write_string(blatt, 0, static_cast<lxw_col_t>(zeile++), kopf, nullptr);
        zeile = 1;
        for (int i = 1; i <= 800; ++i) {
            if (bearbeitet && i == 300) continue;  // a row deleted
            if (bearbeitet && i == 500) worksheet_write_string(blatt, static_cast<lxw_row_t>(zeile++), 1, "neu", nullptr);
            const auto z = static_cast<lxw_row_t>(zeile++);
            worksheet_write_number(blatt, z, 0, i, nullptr);
            worksheet_write_string(blatt, z, 1, ("Posten " + std::to_string(i)).c_str(), nullptr);
            worksheet_write_number(blatt, z, 2, i * 37 % 1000 + (bearbeitet && i % 97 == 5 ? 1 : 0), nullptr);
            worksheet_write_string(blatt, z, 3, ("2024-01-" + std::to_string(i % 28 + 10)).c_str(), nullptr);
            worksheet_write_string(blatt, z, 4, ("Beschreibung der Zeile " + std::to_string(i)).c_str(), nullptr);
        }
        ASSERT_EQ(workbook_close(buch), LXW_NO_ERROR);
    };
    schreiben(scratch_ / "alt.xlsx", false);
    schreiben(scratch_ / "neu.xlsx", true);
    const fs::path ordner = scratch_ / "aus";
    const auto unter = [&](long kb, const std::vector<std::string>& worte) {
        for (const auto& e : fs::directory_iterator(ordner)) fs::remove_all(e.path());
        return run_command("ulimit -v " + std::to_string(kb) + "; " + befehl(worte));
    };
    const std::vector<std::string> vergleich{(scratch_ / "alt.xlsx").string(), (scratch_ / "neu.xlsx").string(), "--pdf",
                                             "-o", ordner.string()};
    int erledigt = 0, kurz = 0;
    const auto pruefen = [&](long kb) {
        const auto lauf = unter(kb, vergleich);
        EXPECT_TRUE(lauf.exit_code == 0 || lauf.exit_code == 1) << kb << " kB: " << lauf.exit_code << "\n" << lauf.output;
        if (lauf.exit_code == 1) {
            ++kurz;
            EXPECT_NE(lauf.output.find("Der Arbeitsspeicher reichte für diesen Vergleich nicht aus"), std::string::npos)
                << kb << " kB: " << lauf.output;
            EXPECT_TRUE(fs::is_empty(ordner)) << kb << " kB: " << lauf.output;
        } else if (lauf.exit_code == 0) {
            ++erledigt;
            EXPECT_TRUE(fs::exists(ordner / "Semvora alt vs neu.pdf")) << kb << " kB: " << lauf.output;
        }
        temp_leer();
        return lauf.exit_code == 0;
    };
    // The smallest limit under which the program starts at all (its libraries mapped and set up),
    // and the smallest under which the run is done, each to 8 MB.
    const auto kleinste = [](long unten, long oben, const std::function<bool(long)>& reicht) {
        while (oben - unten > 8000) {
            const long mitte = (unten + oben) / 2;
            (reicht(mitte) ? oben : unten) = mitte;
        }
        return oben;
    };
    const long start = kleinste(50000, 2000000, [&](long kb) { return unter(kb, {"--help"}).exit_code == 0; });
    const long fertig = kleinste(start, 4000000, pruefen);
    ASSERT_LT(start, fertig);
    for (int i = 1; i <= 12; ++i) pruefen(start + (fertig - start) * i / 13);
    EXPECT_GT(kurz, 0);
    EXPECT_GT(erledigt, 0);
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
    EXPECT_NE(read_file(scratch_ / "aus" / "Semvora_Kommandozeile.log").find("Aufruf: Semvora"), std::string::npos);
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

namespace {

// Two small text files of the test's own, so that these tests need no corpus.
void textpaar(const fs::path& ordner) {
    quarvel::testing::write_file(ordner / "alt.txt", "Der Mieter zahlt monatlich.\nDie Frist betraegt drei Monate.\n");
    quarvel::testing::write_file(ordner / "neu.txt", "Der Mieter zahlt vierteljaehrlich.\nDie Frist betraegt drei Monate.\n");
}

}  // namespace

TEST_F(Hauptbefehl, TwentyParallelRunsIntoOneFolderLeaveTwentySignedFiles) {
    textpaar(scratch_.path());
    const std::vector<std::string> worte{(scratch_ / "alt.txt").string(), (scratch_ / "neu.txt").string(), "-o",
                                         (scratch_ / "aus").string()};
    std::string alle;
    for (int i = 0; i < 20; ++i) alle += befehl(worte) + " >/dev/null 2>&1 & ";
    const auto lauf = run_command("{ " + alle + "wait; }");
    EXPECT_EQ(lauf.exit_code, 0) << lauf.output;
    std::set<std::string> namen;
    for (const auto& e : fs::directory_iterator(scratch_ / "aus")) namen.insert(e.path().filename().string());
    std::set<std::string> erwartet{"Semvora alt vs neu.docx"};
    for (int n = 2; n <= 20; ++n) erwartet.insert("Semvora alt vs neu (" + std::to_string(n) + ").docx");
    EXPECT_EQ(namen, erwartet);
    std::set<std::string> kennungen;
    for (const std::string& name : namen) {
        const auto pruefung = starte({"verify", aus(name), (scratch_ / "alt.txt").string(), (scratch_ / "neu.txt").string()});
        EXPECT_EQ(pruefung.exit_code, 0) << name << "\n" << pruefung.output;
        EXPECT_NE(pruefung.output.find("  Inhalt der Datei seit der Ausstellung unverändert.\n"), std::string::npos) << pruefung.output;
        const auto stelle = pruefung.output.find("Kennung: ");
        if (stelle != std::string::npos) kennungen.insert(pruefung.output.substr(stelle, 30));
    }
    EXPECT_EQ(kennungen.size(), 20u);
    temp_leer();
}

TEST_F(Hauptbefehl, AReaderThatStopsReadingDoesNotEndTheRunBeforeItsOutputIsSigned) {
    textpaar(scratch_.path());
    const std::string b = befehl({(scratch_ / "alt.txt").string(), (scratch_ / "neu.txt").string(), "-o", (scratch_ / "aus").string()});
    // Standard output is a pipe whose reader has gone (as "| head" does after its lines).
    int rohr[2];
    ASSERT_EQ(::pipe(rohr), 0);
    ::close(rohr[0]);
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(rohr[1], STDOUT_FILENO);
        ::execl("/bin/sh", "sh", "-c", ("exec " + b).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(rohr[1]);
    int status = 0;
    ::waitpid(kind, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const auto pruefung = starte({"verify", aus("Semvora alt vs neu.docx")});
    EXPECT_EQ(pruefung.exit_code, 0) << pruefung.output;
    EXPECT_NE(pruefung.output.find("  Inhalt der Datei seit der Ausstellung unverändert.\n"), std::string::npos) << pruefung.output;
    temp_leer();
}

TEST_F(Hauptbefehl, ATempRootMadeForOneRunGoesWithIt) {
    // Neither shared root can be had: the runtime folder may be written by others, and the temp
    // folder's "semvora-<uid>" is taken by a file.
    textpaar(scratch_.path());
    ::chmod((scratch_ / "run").c_str(), 0777);
    const std::string belegt = "semvora-" + std::to_string(::geteuid());
    quarvel::testing::write_file(scratch_ / "tmp" / belegt, "");
    const auto lauf = starte({(scratch_ / "alt.txt").string(), (scratch_ / "neu.txt").string(), "-o", (scratch_ / "aus").string()});
    EXPECT_EQ(lauf.exit_code, 0) << lauf.output;
    EXPECT_TRUE(fs::exists(aus("Semvora alt vs neu.docx")));
    std::vector<std::string> uebrig;
    for (const auto& e : fs::directory_iterator(scratch_ / "tmp")) uebrig.push_back(e.path().filename().string());
    EXPECT_EQ(uebrig, std::vector<std::string>{belegt});
    EXPECT_TRUE(fs::is_empty(scratch_ / "run"));
}

TEST_F(Hauptbefehl, TheStartScriptSurvivesEveryCombinationOfClosedStreams) {
    // A copy of the start script in a tree of its own: a stand-in for the package installer, the
    // build folder holding the built program, and a stand-in for cmake (the build is up to date).
    textpaar(scratch_.path());
    const fs::path baum = scratch_ / "baum";
    fs::create_directories(baum / "scripts");
    fs::create_directories(baum / "build");
    fs::create_directories(scratch_ / "werkzeug");
    fs::copy_file(quarvel::testing::source_dir() / "semvora", baum / "semvora");
    quarvel::testing::write_file(baum / "scripts" / "install-deps", "#!/bin/sh\necho 'install-deps: alles da'\n");
    quarvel::testing::write_file(baum / "build" / "build.ninja", "");
    fs::create_symlink(SEMVORA_PROGRAMM, baum / "build" / "semvora");
    quarvel::testing::write_file(scratch_ / "werkzeug" / "cmake", "#!/bin/sh\nexit 0\n");
    for (const fs::path& p : {baum / "semvora", baum / "scripts" / "install-deps", scratch_ / "werkzeug" / "cmake"})
        fs::permissions(p, fs::perms::owner_all);
    const std::string skript = read_file(baum / "semvora");

    const std::vector<std::string> faelle{"", "<&-", ">&-", "2>&-", "<&- >&-", "<&- 2>&-", ">&- 2>&-", "<&- >&- 2>&-"};
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        const std::string& zu = faelle[i];
        SCOPED_TRACE("closed: " + zu);
        const fs::path aus = scratch_ / ("aus" + std::to_string(i));
        const std::string status = (scratch_ / ("status" + std::to_string(i))).string();
        const auto lauf = run_command("{ PATH=" + shell_quote((scratch_ / "werkzeug").string()) + ":\"$PATH\" " +
                                      quarvel::testing::als_neuer_nutzer(scratch_.path(), (baum / "semvora").string()) + " " +
                                      shell_quote((scratch_ / "alt.txt").string()) + " " + shell_quote((scratch_ / "neu.txt").string()) +
                                      " -o " + shell_quote(aus.string()) + " " + zu + "; echo \"status=$?\" >" + shell_quote(status) + "; }");
        EXPECT_EQ(read_file(baum / "semvora"), skript);
        EXPECT_EQ(read_file(status), "status=0\n");
        EXPECT_TRUE(fs::exists(aus / "Semvora alt vs neu.docx"));
        const bool ausgaben = zu.find(">&-") == std::string::npos;
        if (ausgaben) {
            // with both output streams the run prints; the installer's line goes to standard error
            EXPECT_NE(lauf.output.find("Erstellt: " + (aus / "Semvora alt vs neu.docx").string()), std::string::npos) << lauf.output;
            EXPECT_NE(lauf.output.find("install-deps: alles da"), std::string::npos) << lauf.output;
            EXPECT_FALSE(fs::exists(aus / "Semvora_Kommandozeile.log"));
        } else {
            EXPECT_EQ(lauf.output.find("Erstellt: "), std::string::npos) << lauf.output;
            EXPECT_NE(read_file(aus / "Semvora_Kommandozeile.log").find("Semvora alt vs neu.docx"), std::string::npos);
        }
    }
    temp_leer();
}

TEST_F(Hauptbefehl, OneChangedLetterOrARemovedDeletionMakesTheRedlineInvalid) {
    textpaar(scratch_.path());
    const auto lauf = starte({(scratch_ / "alt.txt").string(), (scratch_ / "neu.txt").string(), "-o", (scratch_ / "aus").string()});
    ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
    const std::string docx = aus("Semvora alt vs neu.docx");
    const std::string xml = dokumentteil(docx);
    const auto loeschung_anfang = xml.find("<w:del ");
    const auto loeschung_ende = xml.find("</w:del>", loeschung_anfang);
    ASSERT_NE(loeschung_ende, std::string::npos) << xml;
    std::string buchstabe = xml;
    buchstabe[buchstabe.find("vierteljaehrlich")] = 'V';
    const std::string ohne_loeschung = xml.substr(0, loeschung_anfang) + xml.substr(loeschung_ende + 8);
    for (const auto& [name, neu] : {std::pair{"Buchstabe.docx", buchstabe}, std::pair{"Ohne Loeschung.docx", ohne_loeschung}}) {
        const fs::path kopie = scratch_ / "aus" / name;
        fs::copy_file(docx, kopie);
        // the part replaced as any ZIP tool would, the embedded certificate left as it was
        int fehler = 0;
        zip_t* za = zip_open(kopie.c_str(), 0, &fehler);
        ASSERT_NE(za, nullptr);
        const zip_int64_t teil = zip_name_locate(za, "word/document.xml", 0);
        ASSERT_GE(teil, 0);
        ASSERT_EQ(zip_file_replace(za, zip_uint64_t(teil), zip_source_buffer(za, neu.data(), neu.size(), 0), 0), 0);
        ASSERT_EQ(zip_close(za), 0);
        const auto pruefung = starte({"verify", kopie.string(), (scratch_ / "alt.txt").string(), (scratch_ / "neu.txt").string()});
        EXPECT_EQ(pruefung.exit_code, 3) << pruefung.output;
        EXPECT_EQ(pruefung.output, std::string("Vergleichsnachweis UNGUELTIG: ausgabe_abweichend\nDie Datei ") + name +
                                       " ist nicht mehr die Ausgabe, die der Nachweis beschreibt: Sie wurde nach der "
                                       "Ausstellung verändert.\n");
    }
    EXPECT_EQ(starte({"verify", docx}).exit_code, 0);
    temp_leer();
}

// The batch and chain commands on small files written by the test: pairing, confirmation,
// reports under free names with their own certificates, a failing pair, the JSON, the chain.
#include "quarvel/app/stapel_cli.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarvel/app/cli.hpp"
#include "quarvel/app/maschinen_cli.hpp"
#include "quarvel/app/verify.hpp"
#include "quarvel/batch/stapel.hpp"
#include "quarvel/frame/certificate.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

// Wording long enough to be read as a document, with one sentence that differs between versions.
std::string wortlaut(const std::string& satz) {
    std::string t = "Vertrag zwischen den Parteien.\n";
    for (int i = 1; i <= 6; ++i) t += "Absatz " + std::to_string(i) + " regelt die Pflichten der Parteien im Einzelnen.\n";
    return t + satz + "\n";
}

class Stapel : public ::testing::Test {
protected:
    void SetUp() override {
        quarvel::schluesselordner_festlegen(scratch_ / "schluessel");
        fs::create_directories(alt_);
        fs::create_directories(neu_);
    }
    void TearDown() override { quarvel::schluesselordner_festlegen({}); }

    int lauf(const std::vector<std::string>& worte, std::string_view art = "stapel", const std::string& eingabe = "",
             bool terminal = false) {
        out_.str("");
        err_.str("");
        std::istringstream in(eingabe);
        return quarvel::stapel_cli::main(worte, art, {.out = out_, .err = err_, .in = in, .terminal = terminal});
    }
    fs::path berichtordner() const {
        for (const auto& e : fs::directory_iterator(neu_))
            if (e.is_directory()) return e.path();
        return {};
    }

    ScratchDir scratch_;
    quarvel::testing::TempWurzel temp_{scratch_ / "tmp"};
    quarvel::testing::LogOrdner log_{scratch_ / "diag"};
    fs::path alt_ = scratch_ / "alt";
    fs::path neu_ = scratch_ / "neu";
    std::ostringstream out_;
    std::ostringstream err_;
};

}  // namespace

// Two pairs whose names agree in their first 40 characters, a report of an earlier run in the
// report folder and a pair of two kinds: the reports take free names and carry certificates of
// their own, the failed pair is recorded, the overview is written and the run ends with 1.
TEST_F(Stapel, PairsRunWithFreeReportNamesOwnCertificatesAndAFailedPairEndsWithOne) {
    const std::string lang40 = "Rahmenvertrag ueber Lieferungen und Leistungen Teil";  // > 40 characters
    write_file(alt_ / (lang40 + " A.txt"), wortlaut("Die Frist betraegt drei Monate."));
    write_file(neu_ / (lang40 + " A.txt"), wortlaut("Die Frist betraegt sechs Monate."));
    write_file(alt_ / (lang40 + " B.txt"), wortlaut("Der Preis betraegt 500 Euro."));
    write_file(neu_ / (lang40 + " B.txt"), wortlaut("Der Preis betraegt 500 Euro."));
    write_file(alt_ / "Anlage.txt", wortlaut("Anlage eins."));
    write_file(neu_ / "Anlage.csv", "a,b\n1,2\n");
    write_file(neu_ / "Nur neu.txt", wortlaut("Nur hier."));
    write_file(alt_ / "Preise.csv", "Artikel,Preis\nA,10\nB,20\n");
    write_file(neu_ / "Preise.csv", "Artikel,Preis\nA,10\nB,25\n");

    // the report folder of an earlier run of the day already holds the first name
    ASSERT_EQ(lauf({alt_.string(), neu_.string(), "--ja", "--format", "docx"}, "stapel"), 1) << err_.str();
    const fs::path ordner = berichtordner();
    ASSERT_FALSE(ordner.empty());
    EXPECT_EQ(ordner.filename().string().rfind("Einzelberichte Stapelvergleich 20", 0), 0u);
    const std::string basis = "Semvora " + lang40.substr(0, 40) + " vs " + lang40.substr(0, 40);
    EXPECT_TRUE(fs::exists(ordner / (basis + ".docx")));
    EXPECT_TRUE(fs::exists(ordner / (basis + " (2).docx")));
    const std::string erster = quarvel::testing::read_file(ordner / (basis + ".docx"));

    ASSERT_EQ(lauf({alt_.string(), neu_.string(), "--ja", "--format", "docx", "--json"}, "stapel"), 1) << err_.str();
    EXPECT_EQ(quarvel::testing::read_file(ordner / (basis + ".docx")), erster);
    const json j = json::parse(out_.str());
    EXPECT_EQ(j["betriebsart"], "stapel");
    EXPECT_TRUE(fs::exists(j["uebersicht"].get<std::string>()));
    EXPECT_EQ(j["uebersicht"].get<std::string>(), (neu_ / "Semvora Stapelvergleich.xlsx").string());
    ASSERT_EQ(j["paare"].size(), 4u);
    EXPECT_EQ(j["nicht_verglichen"]["nur_vergleichsfassung"], json::array({"Nur neu.txt"}));
    std::set<std::string> berichte, kennungen;
    for (const json& p : j["paare"]) {
        if (p["alt"].get<std::string>().ends_with("Anlage.txt")) {
            EXPECT_EQ(p["befund"], "Beide Fassungen muessen vom selben Typ sein.");
            EXPECT_TRUE(p["anzahl_abweichungen"].is_null());
            EXPECT_TRUE(p["uebereinstimmung"].is_null());
            EXPECT_EQ(p["bericht"], "");
            continue;
        }
        EXPECT_EQ(p["befund"], "");
        EXPECT_EQ(p["alt"].get<std::string>().rfind(alt_.string(), 0), 0u);
        if (p["alt"].get<std::string>().ends_with("Preise.csv")) {
            // a workbook pair gives its result workbook whatever the format
            EXPECT_EQ(p["bericht"], (ordner / "Semvora Preise vs Preise (2).xlsx").string());
            EXPECT_GE(p["anzahl_abweichungen"].get<int>(), 1);
        } else {
            berichte.insert(p["bericht"].get<std::string>());
        }
        // every report carries a valid certificate of its own run (an id of its own)
        std::ostringstream pruefung;
        EXPECT_EQ(quarvel::_verify_cli({p["bericht"].get<std::string>()}, pruefung), 0) << pruefung.str();
        const std::string v = pruefung.str();
        const std::size_t k = v.find("Kennung: ");
        ASSERT_NE(k, std::string::npos) << v;
        kennungen.insert(v.substr(k, v.find('\n', k) - k));
    }
    EXPECT_EQ(berichte, (std::set<std::string>{(ordner / (basis + " (3).docx")).string(), (ordner / (basis + " (4).docx")).string()}));
    EXPECT_EQ(kennungen.size(), 3u);
    const json& gleich = j["paare"][3];  // the unchanged "B" pair (pairs go by the original's name)
    EXPECT_EQ(gleich["anzahl_abweichungen"], 0);
    EXPECT_EQ(gleich["uebereinstimmung"], 100.0);
}

// What ends the command before anything is written: usage errors (2), no pair, no terminal
// without --ja, a refused answer (1).
// Entries named as documents that lead out of the chosen folder (a link to a file elsewhere, a
// link through a linked folder) are never compared: they are listed as left out, with the
// reason, and their text reaches no report. A link to a file of the folder itself stays.
TEST_F(Stapel, LinksLeadingOutOfTheFolderAreLeftOutWithTheReason) {
    const fs::path draussen = scratch_ / "draussen";
    fs::create_directories(draussen);
    write_file(draussen / "geheim.txt", wortlaut("GEHEIMNIS des Systems."));
    write_file(alt_ / "Vertrag.txt", wortlaut("Die Frist betraegt drei Monate."));
    write_file(neu_ / "Vertrag.txt", wortlaut("Die Frist betraegt sechs Monate."));
    write_file(neu_ / "Anlage.txt", wortlaut("Anlage eins."));
    fs::create_symlink(draussen / "geheim.txt", alt_ / "Anlage.txt");
    fs::create_directory_symlink(draussen, alt_ / "verweis");
    fs::create_symlink(alt_ / "verweis" / "geheim.txt", alt_ / "Umweg.txt");

    ASSERT_EQ(lauf({alt_.string(), neu_.string(), "--ja"}), 0) << err_.str();
    const std::string grund = ": Verknüpfung auf eine Datei außerhalb des Ordners " + alt_.string() + "; nicht verglichen.\n";
    EXPECT_NE(out_.str().find("Ausgelassen:\n       Anlage.txt" + grund + "       Umweg.txt" + grund), std::string::npos)
        << out_.str();
    EXPECT_EQ(out_.str().find("Anlage.txt  "), std::string::npos) << out_.str();
    for (const auto& e : fs::recursive_directory_iterator(berichtordner()))
        EXPECT_EQ(quarvel::testing::read_file(e.path()).find("GEHEIMNIS"), std::string::npos) << e.path();

    ASSERT_EQ(lauf({alt_.string(), neu_.string(), "--ja", "--json"}), 0) << err_.str();
    const json j = json::parse(out_.str());
    ASSERT_EQ(j["nicht_verglichen"]["ausgelassen"].size(), 2u) << j.dump(2);
    EXPECT_EQ(j["nicht_verglichen"]["ausgelassen"][0]["datei"], (alt_ / "Anlage.txt").string());
    EXPECT_EQ(j["nicht_verglichen"]["ausgelassen"][1]["datei"], (alt_ / "Umweg.txt").string());
    EXPECT_EQ(j["nicht_verglichen"]["nur_vergleichsfassung"], json::array({"Anlage.txt"}));
    fs::create_symlink(alt_ / "Vertrag.txt", alt_ / "Vertrag Kopie.txt");
    EXPECT_EQ(quarvel::batch::sammle_dokumente(alt_),
              (std::vector<fs::path>{alt_ / "Vertrag Kopie.txt", alt_ / "Vertrag.txt"}));
}

TEST_F(Stapel, UsageErrorsNoPairAndRefusedConfirmationWriteNothing) {
    write_file(alt_ / "Vertrag.txt", wortlaut("Eins."));
    write_file(neu_ / "Vertrag.txt", wortlaut("Zwei."));
    struct Fall {
        std::vector<std::string> worte;
        std::string_view art;
        int status;
        std::string fehler;
    };
    const std::vector<Fall> faelle = {
        {{(scratch_ / "fehlt").string(), neu_.string()}, "stapel", 2, "Ordner nicht gefunden: " + (scratch_ / "fehlt").string()},
        {{alt_.string(), neu_.string(), "--format", "odt"}, "stapel", 2, "--format"},
        {{alt_.string()}, "stapel", 2, "ordner_neu"},
        {{(alt_ / "Vertrag.txt").string(), (alt_ / "fehlt.txt").string()}, "kette", 2,
         "Es sind mindestens zwei vorhandene Fassungen anzugeben."},
        {{alt_.string(), (scratch_ / "leer").string(), "--ja"}, "stapel", 1, "Es konnte kein Paar gebildet werden."},
        {{alt_.string(), neu_.string()}, "stapel", 1,
         "Die Zuordnung ist zu bestaetigen. Ohne Eingabemoeglichkeit ist der Schalter --ja zu setzen.\nAbgebrochen."},
    };
    fs::create_directories(scratch_ / "leer");
    for (const Fall& f : faelle) {
        EXPECT_EQ(lauf(f.worte, f.art), f.status) << f.fehler;
        EXPECT_NE(err_.str().find(f.fehler), std::string::npos) << err_.str();
    }
    EXPECT_EQ(lauf({alt_.string(), neu_.string()}, "stapel", "n\n", true), 1);
    EXPECT_NE(out_.str().find("Zuordnung uebernehmen und Lauf beginnen? [j/N] "), std::string::npos);
    EXPECT_EQ(err_.str(), "Abgebrochen.\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(neu_), fs::directory_iterator()), 1);

    // both command lines hand the mode words over
    std::ostringstream out, err;
    EXPECT_EQ(quarvel::kommandozeile::_cli({"stapel", (scratch_ / "fehlt").string(), neu_.string()}, out, err), 2);
    EXPECT_NE(err.str().find("Ordner nicht gefunden"), std::string::npos);
    EXPECT_EQ(quarvel::maschinen_cli::main({"kette", (alt_ / "Vertrag.txt").string()}, out, err), 2);
    EXPECT_NE(err.str().find("Es sind mindestens zwei vorhandene Fassungen anzugeben."), std::string::npos);
}

// The answers that confirm and those that do not; with --json the question goes to the error
// stream and standard output stays empty.
TEST(Bestaetigung, AnswersAndTheStreamOfTheQuestion) {
    const std::pair<std::string, bool> faelle[] = {{"J\n", true},  {"  ja  \n", true}, {"Yes\n", true}, {"y", true},
                                                   {"n\n", false}, {"\n", false},       {"jo\n", false}, {"", false}};
    for (const auto& [antwort, ja] : faelle) {
        for (const bool json : {false, true}) {
            std::ostringstream out, err;
            std::istringstream in(antwort);
            quarvel::stapel_cli::Konsole k{.out = out, .err = err, .in = in, .terminal = true};
            EXPECT_EQ(quarvel::stapel_cli::_bestaetigt(false, json, k), ja) << antwort;
            EXPECT_EQ((json ? err : out).str(), "Zuordnung uebernehmen und Lauf beginnen? [j/N] ");
            EXPECT_EQ((json ? out : err).str(), "");
        }
    }
}

// The JSON on standard output parses when the question is asked on a real terminal: the program
// runs with a pseudo-terminal as its standard input and error, standard output is a pipe.
TEST_F(Stapel, JsonParsesWhenTheQuestionIsAskedOnATerminal) {
    write_file(alt_ / "Vertrag.txt", wortlaut("Die Frist betraegt drei Monate."));
    write_file(neu_ / "Vertrag final.txt", wortlaut("Die Frist betraegt sechs Monate."));
    int leitung[2];
    ASSERT_EQ(::pipe(leitung), 0);
    int master = -1;
    const pid_t kind = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        ::dup2(leitung[1], STDOUT_FILENO);
        ::close(leitung[0]);
        ::close(leitung[1]);
        ::execl(SEMVORA_PROGRAMM, SEMVORA_PROGRAMM, "stapel", alt_.c_str(), neu_.c_str(), "--json", "--format", "docx",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(leitung[1]);
    // Wait for the question on the terminal, then answer it.
    std::string terminal;
    for (int i = 0; i < 600 && terminal.find("[j/N]") == std::string::npos; ++i) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char puffer[512];
            const ssize_t n = ::read(master, puffer, sizeof puffer);
            if (n <= 0) break;
            terminal.append(puffer, static_cast<std::size_t>(n));
        }
    }
    ASSERT_NE(terminal.find("Zuordnung uebernehmen und Lauf beginnen? [j/N]"), std::string::npos) << terminal;
    ASSERT_EQ(::write(master, "j\n", 2), 2);
    std::string ausgabe;
    char puffer[4096];
    for (ssize_t n; (n = ::read(leitung[0], puffer, sizeof puffer)) > 0;) ausgabe.append(puffer, static_cast<std::size_t>(n));
    ::close(leitung[0]);
    // drain the terminal so the child never blocks on it
    for (int i = 0; i < 50; ++i) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) break;
        if (::read(master, puffer, sizeof puffer) <= 0) break;
    }
    int status = 0;
    ::waitpid(kind, &status, 0);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << terminal;
    const json j = json::parse(ausgabe);
    ASSERT_EQ(j["paare"].size(), 1u);
    EXPECT_TRUE(fs::exists(j["paare"][0]["bericht"].get<std::string>()));
}

// The chain: the given order kept with --reihenfolge (the JSON shows no dates), a second run
// numbers the history, a workbook and a damaged Word file are left out with their lines, and two
// files of which one is a workbook end with 1.
TEST_F(Stapel, ChainKeepsTheGivenOrderNumbersASecondHistoryAndLeavesOutAWorkbook) {
    const fs::path a = alt_ / "Vertrag 2024-03-01.txt", b = alt_ / "Vertrag 2023-01-01.txt", c = alt_ / "Vertrag 2022-01-01.txt";
    write_file(a, wortlaut("Die Frist betraegt drei Monate."));
    write_file(b, wortlaut("Die Frist betraegt sechs Monate."));
    write_file(c, wortlaut("Die Frist betraegt neun Monate. Neu ist ein Satz."));
    write_file(alt_ / "Tabelle.csv", "a,b\n1,2\n");
    write_file(alt_ / "Beschaedigt.docx", "PK\x03\x04 abgebrochen");
    const std::vector<std::string> worte = {a.string(), b.string(), (alt_ / "Tabelle.csv").string(), c.string(),
                                            (alt_ / "Beschaedigt.docx").string(), "--reihenfolge", "--json", "--out",
                                            neu_.string()};
    ASSERT_EQ(lauf(worte, "kette"), 0) << err_.str();
    const json j = json::parse(out_.str());
    EXPECT_EQ(j["betriebsart"], "kette");
    ASSERT_EQ(j["fassungen"].size(), 3u);
    const std::string namen[] = {"Vertrag 2024-03-01.txt", "Vertrag 2023-01-01.txt", "Vertrag 2022-01-01.txt"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(j["fassungen"][i]["datei"], namen[i]);
        EXPECT_EQ(j["fassungen"][i]["datum"], "");
        EXPECT_EQ(j["fassungen"][i]["datumsquelle"], "");
    }
    EXPECT_GT(j["anzahl_aenderungen"].get<int>(), 0);
    EXPECT_EQ(j["nicht_beruecksichtigt"].size(), 2u);
    EXPECT_NE(err_.str().find("Nicht beruecksichtigt: Beschaedigt.docx: "), std::string::npos);
    EXPECT_EQ(j["pruefsummen"]["1"].get<std::string>().size(), 64u);
    EXPECT_EQ(j["historie"], (neu_ / "Semvora Fassungsgeschichte.pdf").string());
    EXPECT_NE(err_.str().find("Nicht beruecksichtigt: "), std::string::npos);

    ASSERT_EQ(lauf({a.string(), c.string(), "--out", neu_.string()}, "kette"), 0) << err_.str();
    EXPECT_NE(out_.str().find("Erstellt: " + (neu_ / "Semvora Fassungsgeschichte (2).pdf").string()), std::string::npos);
    EXPECT_NE(out_.str().find("Fassung 1: Vertrag 2022-01-01.txt"), std::string::npos);  // by the dates in the names

    EXPECT_EQ(lauf({a.string(), (alt_ / "Tabelle.csv").string()}, "kette"), 1);
    EXPECT_EQ(out_.str().rfind("Nicht beruecksichtigt:", 0), 0u);
}

// A damaged file among good pairs: the closing line counts the pairs compared and those not, the
// failed pair gets its one line on the error stream (its name and the input check's sentence),
// every note of the run names its pair, and neither the lines nor the JSON carry an internal name
// of the failure's kind.
TEST_F(Stapel, FailedPairsAreCountedApartAndEachSaysWhy) {
    write_file(alt_ / "Eins.txt", wortlaut("Die Frist betraegt drei Monate."));
    write_file(neu_ / "Eins.txt", wortlaut("Die Frist betraegt sechs Monate."));
    write_file(alt_ / "Zwei.txt", wortlaut("Der Preis betraegt 500 Euro."));
    write_file(neu_ / "Zwei.txt", wortlaut("Der Preis betraegt 600 Euro."));
    write_file(alt_ / "Kaputt.docx", "kein Word-Paket, nur Text");
    write_file(neu_ / "Kaputt.docx", "kein Word-Paket, nur Text");

    ASSERT_EQ(lauf({alt_.string(), neu_.string(), "--ja"}), 1) << err_.str();
    EXPECT_NE(out_.str().find("2 Paare verglichen, 1 Paar nicht verglichen."), std::string::npos) << out_.str();
    std::istringstream zeilen(err_.str());
    int fehlerzeilen = 0;
    for (std::string z; std::getline(zeilen, z);) {
        EXPECT_EQ(z.rfind("Paar ", 0), 0u) << z;  // every line names its pair
        if (z.find("nicht verglichen") == std::string::npos) continue;
        ++fehlerzeilen;
        EXPECT_EQ(z.rfind("Paar Kaputt.docx: nicht verglichen (", 0), 0u) << z;
        EXPECT_NE(z.find("Kaputt.docx"), std::string::npos);
    }
    EXPECT_EQ(fehlerzeilen, 1) << err_.str();

    ASSERT_EQ(lauf({alt_.string(), neu_.string(), "--ja", "--json"}), 1) << err_.str();
    const json j = json::parse(out_.str());
    for (const json& p : j["paare"]) {
        const std::string befund = p["befund"];
        EXPECT_EQ(befund.empty(), !p["alt"].get<std::string>().ends_with("Kaputt.docx")) << befund;
        for (const char* intern : {"PaarNichtVerglichen", "Paarbefund", "DocxUnlesbar", "Exception"})
            EXPECT_EQ(befund.find(intern), std::string::npos) << befund;
    }

    // a single pair that fails is not counted as compared
    fs::remove_all(alt_);
    fs::remove_all(neu_);
    fs::create_directories(alt_);
    fs::create_directories(neu_);
    write_file(alt_ / "Kaputt.docx", "kein Word-Paket, nur Text");
    write_file(neu_ / "Kaputt.docx", "kein Word-Paket, nur Text");
    ASSERT_EQ(lauf({alt_.string(), neu_.string(), "--ja"}), 1) << err_.str();
    EXPECT_NE(out_.str().find("0 Paare verglichen, 1 Paar nicht verglichen."), std::string::npos) << out_.str();
    EXPECT_EQ(out_.str().find("1 Paar verglichen"), std::string::npos) << out_.str();
}

// A word replaced between two versions is one changed place in the chain as in the single
// comparison of the same files; with a paragraph added besides both count two.
TEST_F(Stapel, TheChainCountsAReplacementAsOnePlaceLikeTheSingleComparison) {
    struct Fall {
        std::string alt, neu;
        long stellen;
    };
    const std::vector<Fall> faelle = {
        {"Die Frist betraegt drei Monate.", "Die Frist betraegt sechs Monate.", 1},
        {"Die Frist betraegt drei Monate.", "Die Frist betraegt sechs Monate.\nEine Verlaengerung ist ausgeschlossen.", 2},
    };
    const std::regex stellen("(\\d+) geaenderte Stelle");
    int lauf_nr = 0;
    for (const Fall& f : faelle) {
        const fs::path a = alt_ / "Vertrag 2023-01-01.txt", b = alt_ / "Vertrag 2024-01-01.txt";
        write_file(a, wortlaut(f.alt));
        write_file(b, wortlaut(f.neu));
        std::ostringstream out, err;
        const fs::path einzeln = scratch_ / ("einzeln" + std::to_string(++lauf_nr));
        ASSERT_EQ(quarvel::kommandozeile::_cli({a.string(), b.string(), "-o", einzeln.string()}, out, err), 0) << err.str();
        std::smatch m;
        const std::string einzel = out.str();
        ASSERT_TRUE(std::regex_search(einzel, m, stellen)) << einzel;
        const long erwartet = std::stol(m[1]);
        EXPECT_EQ(erwartet, f.stellen) << einzel;

        ASSERT_EQ(lauf({a.string(), b.string(), "--out", neu_.string()}, "kette"), 0) << err_.str();
        const std::string zahl = std::to_string(erwartet) + (erwartet == 1 ? " geaenderte Stelle" : " geaenderte Stellen");
        EXPECT_NE(out_.str().find(zahl + " ueber 2 Fassungen."), std::string::npos) << f.neu << "\n" << out_.str();
        ASSERT_EQ(lauf({a.string(), b.string(), "--json", "--out", neu_.string()}, "kette"), 0) << err_.str();
        EXPECT_EQ(json::parse(out_.str())["geaenderte_stellen"], erwartet);
    }
}

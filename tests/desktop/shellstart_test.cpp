/*
 * Tests what a program start with a menu verb or a bare path leads to: a window, a silent end or a
 * message. Two small JSON records in `_ordner()` carry state between starts: the remembered
 * original with its time, and the collection in which processes started by one click gather their
 * paths. The fixture catches messages in a list, and most tests call the functions directly,
 * writing the records themselves to choose their age. The concurrency tests start real probe
 * processes, and the last one runs the program itself.
 */
#include "quarvel/desktop/shellstart.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarvel/plattform/plattform.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using namespace quarvel::shellstart;
using quarvel::testing::read_file;
using quarvel::testing::ScratchDir;
using quarvel::testing::shell_quote;
using quarvel::testing::write_file;

namespace {

// Seconds since the epoch as a floating-point number, the form of the `zeit` field in both
// records.
double jetzt() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A document with a modification time `alter` seconds in the past.
std::string dokument(const ScratchDir& ordner, const std::string& name, int alter = 0) {
    const fs::path p = ordner / name;
    write_file(p, "x");
    // The modification time decides which of two selected files is taken as the older version, so
    // tests set it instead of relying on the order of creation.
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(alter));
    return p.string();
}

class Shellstart : public ::testing::Test {
protected:
    void SetUp() override {
        meldungsweg_setzen([this](const Meldung& m) { meldungen.push_back(m); });
    }
    // The handler captures the fixture, so it has to be taken out before the fixture is destroyed.
    void TearDown() override { meldungsweg_setzen({}); }

    // Writes the record without going through `auswerten`, so a test can name a path that is gone
    // or a time long past.
    void gemerkt_schreiben(const std::string& pfad, double zeit) {
        write_file(_ordner() / std::string(GEMERKT_DATEI), nlohmann::json{{"pfad", pfad}, {"zeit", zeit}}.dump());
    }

    ScratchDir docs;
    std::vector<Meldung> meldungen;
};

// The defaults describe a quiet result, so a case lists only the fields up to the last one that
// matters.
struct Erwartet {
    Ergebnis::Art art;
    int status = 0;
    std::string alt;
    std::string neu;
    bool sofort = false;
};

void pruefe(const Ergebnis& e, const Erwartet& w, const std::string& fall) {
    EXPECT_EQ(e.art, w.art) << fall;
    EXPECT_EQ(e.status, w.status) << fall;
    EXPECT_EQ(e.alt, w.alt) << fall;
    EXPECT_EQ(e.neu, w.neu) << fall;
    EXPECT_EQ(e.sofort, w.sofort) << fall;
}

TEST_F(Shellstart, CallsThatAreRefusedOrNotForTheExplorerEntry) {
    const std::string pptx = dokument(docs, "folien.pptx");
    const std::string docx = dokument(docs, "a.docx");
    struct Fall {
        std::vector<std::string> argv;
        Erwartet erwartet;
        std::string warnung;  // part of the warning shown; empty: no box
    };
    // Status 2 marks a verb that got nothing usable. Calls without a verb that are not one
    // existing document yield `keine` and no message: an unknown switch, two bare paths, a missing
    // file.
    const std::vector<Fall> faelle = {
        {{}, {Ergebnis::Art::keine}, ""},
        {{"--merken"}, {Ergebnis::Art::beendet, 2}, "Es wurde keine Datei uebergeben."},
        {{"--merken", pptx}, {Ergebnis::Art::beendet, 2}, "Diese Datei kann Semvora nicht vergleichen:\n\n" + pptx + "\n\n"},
        {{"--vergleichen", pptx}, {Ergebnis::Art::beendet, 2}, "Semvora konnte die uebergebene Auswahl nicht verwerten."},
        {{"-x"}, {Ergebnis::Art::keine}, ""},
        {{docx, docx}, {Ergebnis::Art::keine}, ""},
        {{(docs / "fehlt.docx").string()}, {Ergebnis::Art::keine}, ""},
    };
    for (const Fall& f : faelle) {
        meldungen.clear();
        const std::string name = f.argv.empty() ? "(none)" : f.argv[0];
        pruefe(auswerten(f.argv), f.erwartet, name);
        if (f.warnung.empty()) {
            EXPECT_TRUE(meldungen.empty()) << name;
        } else {
            // ASSERT and not EXPECT, because the lines below read element 0.
            ASSERT_EQ(meldungen.size(), 1u) << name;
            EXPECT_TRUE(meldungen[0].warnung);
            EXPECT_EQ(meldungen[0].sekunden, 0);
            EXPECT_NE(meldungen[0].text.find(f.warnung), std::string::npos) << meldungen[0].text;
        }
    }
    // None of the calls above may leave an original behind, the refused ones included.
    EXPECT_EQ(gemerkt(), "");
}

// The explanation names the way to the second version this system has: here, without file
// manager entries, the command; where the system has the entries, the entry.
TEST_F(Shellstart, RememberingExplainsOnceThenConfirmsBriefly) {
    const std::string a = dokument(docs, "Vertrag alt.docx");
    pruefe(auswerten({"--merken", a}), {Ergebnis::Art::beendet, 0}, "first");
    ASSERT_EQ(meldungen.size(), 1u);
    EXPECT_FALSE(meldungen[0].warnung);
    EXPECT_EQ(meldungen[0].sekunden, 0);
    EXPECT_EQ(meldungen[0].text, "\u201eVertrag alt.docx\u201c ist als Ausgangsfassung gemerkt.\n\n"
                                 "Rufen Sie nun Semvora mit der zweiten Fassung auf:\n\n    semvora --vergleichen DATEI\n\n"
                                 "Der Vergleich startet dann unmittelbar.");
    // This marker file is what turns the later calls to the short message.
    EXPECT_EQ(read_file(_ordner() / std::string(HINWEIS_DATEI)), "gezeigt");
    EXPECT_TRUE(_hinweis_bereits_gezeigt());
    EXPECT_EQ(gemerkt(), a);

    pruefe(auswerten({"--merken", a}), {Ergebnis::Art::beendet, 0}, "second");
    ASSERT_EQ(meldungen.size(), 2u);
    EXPECT_EQ(meldungen[1].text, "Gemerkt: Vertrag alt.docx");
    EXPECT_DOUBLE_EQ(meldungen[1].sekunden, 1.6);

    // Without the marker the long explanation is due again, now in the wording for a system with
    // menu entries.
    fs::remove(_ordner() / std::string(HINWEIS_DATEI));
    quarvel::setzen(std::make_shared<quarvel::Windows>());
    pruefe(auswerten({"--merken", a}), {Ergebnis::Art::beendet, 0}, "with entries");
    // The platform is put back before the next ASSERT, which would leave the test on failure and
    // hand the changed platform to the tests after it.
    quarvel::setzen();
    ASSERT_EQ(meldungen.size(), 3u);
    EXPECT_EQ(meldungen[2].text, "\u201eVertrag alt.docx\u201c ist als Ausgangsfassung gemerkt.\n\n"
                                 "Klicken Sie nun die zweite Fassung mit der rechten Maustaste an und waehlen Sie "
                                 "\u201eMit Semvora vergleichen\u201c. Der Vergleich startet dann unmittelbar.");
}

TEST_F(Shellstart, ComparingAndBarePathsUseTheRememberedOriginal) {
    const std::string alt = dokument(docs, "alt.docx", 100);
    // The capital ending shows that extensions are recognised in any case.
    const std::string neu = dokument(docs, "neu.DOCX");

    // No remembered original: the compare verb remembers the file and opens the first field.
    pruefe(auswerten({"--VERGLEICHEN", neu}), {Ergebnis::Art::fenster, 0, neu, "", false}, "capitals, nothing remembered");
    EXPECT_EQ(gemerkt(), neu);
    // The same path again: remembered again, not started.
    pruefe(auswerten({"--vergleichen", neu}), {Ergebnis::Art::fenster, 0, neu, "", false}, "same path");

    gemerkt_schreiben(alt, jetzt() - 60);
    // A remembered original together with the compare verb starts at once; a bare path below fills
    // the same two fields but leaves the start to the user.
    pruefe(auswerten({"--vergleichen", neu}), {Ergebnis::Art::fenster, 0, alt, neu, true}, "remembered original");
    pruefe(auswerten({neu}), {Ergebnis::Art::fenster, 0, alt, neu, false}, "bare path with remembered original");
    EXPECT_EQ(gemerkt(), alt) << "a bare path remembers nothing";

    // Five seconds past the limit, so the record is expired while its file still exists.
    gemerkt_schreiben(alt, jetzt() - GUELTIGKEIT_SEKUNDEN - 5);
    EXPECT_EQ(gemerkt(), "");
    // This call leaves the expired record in place, so the compare verb in the next line meets it
    // too.
    pruefe(auswerten({neu}), {Ergebnis::Art::fenster, 0, neu, "", false}, "bare path, original older than 8 h");
    pruefe(auswerten({"--vergleichen", neu}), {Ergebnis::Art::fenster, 0, neu, "", false}, "original older than 8 h");

    gemerkt_schreiben((docs / "weg.docx").string(), jetzt());
    EXPECT_EQ(gemerkt(), "") << "a vanished original is ignored";
    write_file(_ordner() / std::string(GEMERKT_DATEI), "{kaputt");
    EXPECT_EQ(gemerkt(), "");
    vergessen();
    // The record at this point is unreadable JSON, so forgetting does not depend on being able to
    // parse it.
    EXPECT_FALSE(fs::exists(_ordner() / std::string(GEMERKT_DATEI)));
}

TEST_F(Shellstart, AStaleCollectionIsReplacedAFreshOneIsJoined) {
    const fs::path datei = _ordner() / std::string(SAMMLUNG_DATEI);
    const std::string x = dokument(docs, "x.docx");
    const std::string y = dokument(docs, "y.docx");

    // Five seconds is too old to belong to the same click, so `x` is discarded and the new call
    // becomes a first call.
    write_file(datei, nlohmann::json{{"zeit", jetzt() - 5}, {"pfade", {x}}}.dump());
    EXPECT_EQ(sammeln({y}, 0), std::vector<std::string>{y});
    EXPECT_FALSE(fs::exists(datei)) << "the first call removes the collection";

    const double zeit = jetzt() - 1;
    write_file(datei, nlohmann::json{{"zeit", zeit}, {"pfade", {x}}}.dump());
    // `nullopt` tells the caller that another process will handle the paths. `x` is in the record
    // already and is not added twice.
    EXPECT_EQ(sammeln({y, x}, 0), std::nullopt);
    const auto record = nlohmann::json::parse(read_file(datei));
    EXPECT_EQ(record["pfade"], nlohmann::json({x, y}));
    // If each call renewed the time, a chain of late calls could keep an old collection fresh.
    EXPECT_DOUBLE_EQ(record["zeit"].get<double>(), zeit) << "a joining call keeps the first call's time";

    write_file(datei, nlohmann::json{{"pfade", {x}}}.dump());
    EXPECT_EQ(sammeln({y}, 0), std::vector<std::string>{y}) << "a collection without time is stale";
    // An empty selection gives an empty list, not the `nullopt` of a joining call.
    EXPECT_EQ(sammeln({}, 0), std::vector<std::string>{});
}

// Probe processes started at once, each with its own words; their standard output and exit status.
// They wait at a gate until all of them have started, then make their calls together.
struct Lauf {
    std::string ausgabe;
    // Stays -1 when the process could not be started; a process ended by a signal gets the same
    // value.
    int status = -1;
};
std::vector<Lauf> gleichzeitig(const fs::path& tor, const std::vector<std::string>& worte) {
    // The folder must hold nothing else, because its entries are counted as the processes that are
    // ready.
    fs::create_directories(tor);
    std::vector<FILE*> roehren;
    for (const std::string& w : worte) {
        // The variable set in front of the command tells the probe where the gate is. The words go
        // to the shell unchanged, so callers must quote paths themselves.
        const std::string b = "SEMVORA_PROBE_TOR=" + shell_quote(tor.string()) + " " + std::string(SHELLSTART_PROBE) + " " + w;
        roehren.push_back(::popen(b.c_str(), "r"));
    }
    // Bounds the wait: if a probe does not start, the gate opens anyway and the checks fail
    // instead of the test hanging.
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    const auto bereit = [&] {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(tor), fs::directory_iterator()));
    };
    while (bereit() < worte.size() && std::chrono::steady_clock::now() < ende)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Written once the loop has ended; this file is the signal to go.
    write_file(tor / "los", "");
    std::vector<Lauf> laeufe;
    for (FILE* r : roehren) {
        Lauf l;
        if (!r) {
            laeufe.push_back(l);
            continue;
        }
        char puffer[4096];
        // Reads up to the end of the output before `pclose`, which then waits for the process and
        // delivers its status.
        for (std::size_t n; (n = std::fread(puffer, 1, sizeof puffer, r)) > 0;) l.ausgabe.append(puffer, n);
        const int st = ::pclose(r);
        l.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        laeufe.push_back(l);
    }
    return laeufe;
}

TEST_F(Shellstart, TwoRememberingProcessesOfOneClickOpenOneWindowOlderFirst) {
    const std::string neu = dokument(docs, "b neu.docx", 0);
    const std::string alt = dokument(docs, "a \u00e4lter.docx", 3600);
    const std::string probe = "auswerten --merken ";
    // The newer file is passed first, so the expected order cannot come from the order of the
    // start.
    const auto laeufe = gleichzeitig(docs / "tor", {probe + shell_quote(neu), probe + shell_quote(alt)});

    int fenster = 0, still = 0;
    for (const Lauf& l : laeufe) {
        ASSERT_EQ(l.status, 0) << l.ausgabe;
        const auto j = nlohmann::json::parse(l.ausgabe);
        if (j["art"] == "fenster") {
            ++fenster;
            // The file 3600 seconds old becomes the original, whichever process opened the window.
            EXPECT_EQ(j["alt"], alt);
            EXPECT_EQ(j["neu"], neu);
            EXPECT_EQ(j["sofort"], false);
        } else {
            ++still;
            EXPECT_EQ(j["art"], "beendet");
            EXPECT_EQ(j["status"], 0);
        }
    }
    EXPECT_EQ(fenster, 1);
    EXPECT_EQ(still, 1);
    // The older file also stays remembered, as if it alone had been chosen.
    EXPECT_EQ(gemerkt(), alt);
    EXPECT_FALSE(fs::exists(_ordner() / std::string(SAMMLUNG_DATEI)));
}

TEST_F(Shellstart, TwentyProcessesAtOnceLoseNoSelectedPath) {
    std::vector<std::string> befehle, pfade;
    for (int i = 0; i < 20; ++i) {
        pfade.push_back(dokument(docs, "d" + std::to_string(i) + ".docx"));
        // The longer collecting time gives twenty processes room to join on a loaded machine.
        befehle.push_back("sammeln 2.5 " + shell_quote(pfade.back()));
    }
    const auto laeufe = gleichzeitig(docs / "tor", befehle);
    int erste = 0;
    for (const Lauf& l : laeufe) {
        ASSERT_EQ(l.status, 0);
        const auto j = nlohmann::json::parse(l.ausgabe);
        // `null` is the answer of a call that joined another's collection.
        if (j.is_null()) continue;
        ++erste;
        auto gesammelt = j.get<std::vector<std::string>>();
        // The paths arrive in the order in which the processes got their turn, so both lists are
        // sorted before comparing.
        std::sort(gesammelt.begin(), gesammelt.end());
        auto alle = pfade;
        std::sort(alle.begin(), alle.end());
        EXPECT_EQ(gesammelt, alle);
    }
    // Two first calls would mean that the selection was split between windows.
    EXPECT_EQ(erste, 1);
}

TEST_F(Shellstart, TheProgramEndsAJoiningCallSilentlyWithStatusZero) {
    const std::string x = dokument(docs, "x.docx");
    const std::string y = dokument(docs, "y.pdf");
    const fs::path datei = _ordner() / std::string(SAMMLUNG_DATEI);
    // Stamped a minute ahead: the program under the sanitizers or on a loaded machine can take
    // longer to start than the collection stays fresh, and it must still find the first call's record.
    write_file(datei, nlohmann::json{{"zeit", jetzt() + 60}, {"pfade", {x}}}.dump());
    const auto r = quarvel::testing::run_command(std::string(SEMVORA_PROGRAMM) + " --merken " + shell_quote(y));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, "");
    // The first call's path stays in front and the new one is added, so the silent end did not
    // lose the file.
    EXPECT_EQ(nlohmann::json::parse(read_file(datei))["pfade"], nlohmann::json({x, y}));
}

}  // namespace

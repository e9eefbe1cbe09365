/*
 * Checks how the program's start hands its words to one of several roles, and where command line
 * output goes when there is no console. The fixture fills the role table with lambdas that record
 * their call and return differing statuses, so a test reads the chosen role from the status and
 * from the record. Child switches come first, then the explorer evaluation, then the command line;
 * without words the window opens. A folder dated an hour back in the temporary root shows whether
 * the start sweep ran. Further tests call the build's real roles, the log functions and the
 * program entry with its signal setup.
 */
#include "quarvel/app/start.hpp"
#include "quarvel/gui/fensterstart.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "quarvel/frame/spuren.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
using quarvel::ExplorerAntwort;
using quarvel::Worte;
using quarvel::testing::read_file;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

// Roles that record which one ran and with what.
struct Aufzeichnung {
    std::string rolle;
    Worte worte;
    // Stays empty when the window opens without anything filled in, which differs from a value
    // whose paths are empty strings.
    std::optional<quarvel::Vorbelegung> vorbelegung;
    bool sofort = false;
};

// Fixture whose roles leave their traces in auf_. A test steers the start by replacing explorer_,
// and the temporary root lies inside scratch_, so old and young folders can be placed there
// without touching the real one.
class Start : public ::testing::Test {
protected:
    void SetUp() override {
        rollen_.word_worker = [this](const Worte& w) { return merke("word", w, 7); };
        rollen_.balken_erhebung = [this](const Worte& w) { return merke("balken", w, 8); };
        // Goes through the member at call time, so an explorer_ assigned in the test body, after
        // SetUp, still takes effect.
        rollen_.auswerten = [this](const Worte& w) { return explorer_(w); };
        rollen_.fenster = [this](const std::optional<quarvel::Vorbelegung>& v, bool sofort) {
            // The returned status is dropped here; the call is made for the record, and it also
            // empties the words of an earlier role.
            merke("fenster", {}, 0);
            auf_.vorbelegung = v;
            auf_.sofort = sofort;
            return 0;
        };
        // The expectation inside runs whenever a test reaches this role. It says something about
        // the sweep where the test has created semvora_flat_alt beforehand; otherwise it holds
        // trivially.
        rollen_.kommandozeile = [this](const Worte& w) {
            // the start sweep has run before the command line
            EXPECT_FALSE(fs::exists(scratch_ / "root" / "semvora_flat_alt"));
            return merke("cli", w, 5);
        };
    }
    // Hands the status back so that a role can record and return in one expression.
    int merke(const std::string& rolle, const Worte& w, int status) {
        auf_.rolle = rolle;
        auf_.worte = w;
        return status;
    }
    ScratchDir scratch_;
    // Must be declared after scratch_, because members are initialised in declaration order and
    // this path is built from it.
    quarvel::testing::TempWurzel wurzel_{scratch_ / "root"};
    quarvel::Rollen rollen_;
    Aufzeichnung auf_;
    std::function<ExplorerAntwort(const Worte&)> explorer_ = [](const Worte&) { return ExplorerAntwort{}; };
};

}  // namespace

TEST_F(Start, ChildSwitchesWinBeforeEverythingElse) {
    explorer_ = [](const Worte&) -> ExplorerAntwort { throw std::logic_error("must not be asked"); };
    fs::create_directory(scratch_ / "root" / "semvora_flat_alt");
    // The age matters: a fresh folder survives a sweep anyway, so its presence at the end would
    // prove nothing.
    fs::last_write_time(scratch_ / "root" / "semvora_flat_alt", fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(quarvel::starte({"--word-worker", "job.json", "a.docx", "b.docx"}, rollen_), 7);
    EXPECT_EQ(auf_.rolle, "word");
    // The switch itself is taken off: four words go in and the three after --word-worker arrive.
    EXPECT_EQ(auf_.worte, (Worte{"job.json", "a.docx", "b.docx"}));
    EXPECT_EQ(quarvel::starte({"--balken-erhebung", "x.pdf", "0", "3", "r.json"}, rollen_), 8);
    EXPECT_EQ(auf_.worte, (Worte{"x.pdf", "0", "3", "r.json"}));
    // children never sweep
    EXPECT_TRUE(fs::exists(scratch_ / "root" / "semvora_flat_alt"));
}

TEST_F(Start, ExplorerAnswersAndTheirFailure) {
    explorer_ = [](const Worte&) {
        ExplorerAntwort a;
        // An answer of this kind ends the start with its own status. The result is 4 and the
        // recorded role stays empty, so neither window nor command line ran.
        a.art = ExplorerAntwort::Art::beendet;
        a.status = 4;
        return a;
    };
    EXPECT_EQ(quarvel::starte({"--merken", "a.docx"}, rollen_), 4);
    EXPECT_EQ(auf_.rolle, "");

    explorer_ = [](const Worte&) {
        ExplorerAntwort a;
        // Here the answer's paths and the sofort flag are passed on to the window role; revidiert
        // was not set and arrives empty.
        a.art = ExplorerAntwort::Art::fenster;
        a.original = "/akten/a.docx";
        a.sofort = true;
        return a;
    };
    EXPECT_EQ(quarvel::starte({"/akten/a.docx"}, rollen_), 0);
    EXPECT_EQ(auf_.rolle, "fenster");
    ASSERT_TRUE(auf_.vorbelegung);
    EXPECT_EQ(auf_.vorbelegung->original, "/akten/a.docx");
    EXPECT_EQ(auf_.vorbelegung->revidiert, "");
    EXPECT_TRUE(auf_.sofort);

    // a failing evaluation counts as "keine": the command line runs, after the start sweep
    explorer_ = [](const Worte&) -> ExplorerAntwort { throw std::runtime_error("registry"); };
    // Two folders that differ in age: the one an hour old must be gone when the command line role
    // checks for it, the one just created must remain.
    fs::create_directory(scratch_ / "root" / "semvora_flat_alt");
    fs::last_write_time(scratch_ / "root" / "semvora_flat_alt", fs::file_time_type::clock::now() - std::chrono::hours(1));
    fs::create_directory(scratch_ / "root" / "semvora_flat_jung");
    EXPECT_EQ(quarvel::starte({"a.docx", "b.docx"}, rollen_), 5);
    EXPECT_EQ(auf_.rolle, "cli");
    EXPECT_EQ(auf_.worte, (Worte{"a.docx", "b.docx"}));
    EXPECT_TRUE(fs::exists(scratch_ / "root" / "semvora_flat_jung"));
}

// The prefilled value must be absent altogether, not present with empty paths as it could be after
// an explorer answer.
TEST_F(Start, NoWordsOpenTheWindowWithoutSweeping) {
    fs::create_directory(scratch_ / "root" / "semvora_flat_alt");
    fs::last_write_time(scratch_ / "root" / "semvora_flat_alt", fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(quarvel::starte({}, rollen_), 0);
    EXPECT_EQ(auf_.rolle, "fenster");
    EXPECT_FALSE(auf_.vorbelegung);
    EXPECT_TRUE(fs::exists(scratch_ / "root" / "semvora_flat_alt"));
}

TEST_F(Start, TheWindowWithoutADisplayReportsItsStartFailure) {
    const auto rollen = quarvel::rollen_dieses_builds();
    // With none of these set the window finds no display. APPDATA then points into the scratch
    // folder, so the failure file is written there.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
    ::setenv("APPDATA", scratch_.path().c_str(), 1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(rollen.fenster(std::nullopt, false), 1);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Semvora konnte nicht gestartet werden.\n\nno display"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(quarvel::gui::startfehler_datei()));
    // A search that may match only at position 0 is a prefix test: the file lies below the folder
    // given as APPDATA.
    EXPECT_EQ(quarvel::gui::startfehler_datei().string().rfind(scratch_.path().string(), 0), 0u);
}

TEST_F(Start, ThisBuildsRolesSaySoAndEndWithTwo) {
    const auto rollen = quarvel::rollen_dieses_builds();
    ::testing::internal::CaptureStderr();
    // the survey child refuses too few words with 2 and says nothing
    EXPECT_EQ(rollen.balken_erhebung({"x.pdf", "0", "1"}), 2);
    const std::string fehler = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(fehler.find("--balken-erhebung"), std::string::npos);
    // the command line role is the main command line
    ::testing::internal::CaptureStderr();
    // Neither name exists in the working directory, so the chain ends on its input check before
    // any comparison.
    EXPECT_EQ(rollen.kommandozeile({"kette", "a.docx", "b.docx"}), 2);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Es sind mindestens zwei vorhandene Fassungen anzugeben."),
              std::string::npos);

    // the Explorer entry claims one existing document or folder, not two words; a bare folder
    // opens the window with it in the first field
    EXPECT_EQ(rollen.auswerten({"a.docx", "b.docx"}).art, ExplorerAntwort::Art::keine);
    // A single word is not enough; it has to name something that exists.
    EXPECT_EQ(rollen.auswerten({"--help"}).art, ExplorerAntwort::Art::keine);
    const auto einzeln = rollen.auswerten({scratch_.path().string()});
    EXPECT_EQ(einzeln.art, ExplorerAntwort::Art::fenster);
    EXPECT_EQ(einzeln.original, scratch_.path().string());
    EXPECT_EQ(einzeln.revidiert, "");
    EXPECT_FALSE(einzeln.sofort);
}

TEST_F(Start, LogFileChoice) {
    const fs::path d = scratch_.path();
    fs::create_directories(d / "aus1");
    fs::create_directories(d / "aus2");
    fs::create_directories(d / "akten");
    write_file(d / "akten" / "alt.docx", "a");
    write_file(d / "neu.docx", "b");
    // The fallback in the temporary root has a file name of its own, in lower case, unlike the log
    // beside the documents.
    const fs::path temp = d / "root" / "semvora_kommandozeile.log";
    struct Fall {
        Worte worte;
        fs::path erwartet;
    };
    // The last output switch followed by a word of its own decides: aus1 and then aus2 gives aus2.
    // Without such a switch the last input that exists gives its folder: neu.docx, akten/alt.docx,
    // fehlt.docx leads to akten, since fehlt.docx is not there. If nothing usable is named, as
    // with a trailing -o, the log goes to the temporary root.
    const Fall faelle[] = {
        {{"a", "b", "-o", (d / "aus1").string()}, d / "aus1" / "Semvora_Kommandozeile.log"},
        {{"-o", (d / "aus1").string(), "--output", (d / "aus2").string(), "x"}, d / "aus2" / "Semvora_Kommandozeile.log"},
        {{(d / "akten" / "alt.docx").string(), (d / "neu.docx").string()}, d / "Semvora_Kommandozeile.log"},
        {{(d / "neu.docx").string(), (d / "akten" / "alt.docx").string(), "fehlt.docx"},
         d / "akten" / "Semvora_Kommandozeile.log"},
        {{"fehlt1.docx", "fehlt2.docx"}, temp},
        // a named folder that does not exist does not fall back to the inputs
        {{(d / "neu.docx").string(), "-o", (d / "gibtsnicht").string()}, temp},
        // joined forms are not looked at
        {{"--output=" + (d / "aus1").string(), (d / "neu.docx").string()}, d / "Semvora_Kommandozeile.log"},
        {{"a", "-o"}, temp},
    };
    for (const auto& f : faelle) EXPECT_EQ(quarvel::protokoll_datei(f.worte), f.erwartet) << f.worte.back();
}

TEST_F(Start, LogIsAppendedWithAClosingLineBreak) {
    const Worte worte{"-o", scratch_.path().string()};
    // Empty output must not even create the file.
    quarvel::_protokoll_schreiben("", worte);
    EXPECT_FALSE(fs::exists(scratch_ / "Semvora_Kommandozeile.log"));
    // The first text has no line break and gets one, so the second starts on its own line; the
    // second already ends with one and gets no other.
    quarvel::_protokoll_schreiben("erster Lauf", worte);
    quarvel::_protokoll_schreiben("zweiter Lauf\n", worte);
    EXPECT_EQ(read_file(scratch_ / "Semvora_Kommandozeile.log"), "erster Lauf\nzweiter Lauf\n");
    struct stat st {};
    ASSERT_EQ(::stat((scratch_ / "Semvora_Kommandozeile.log").c_str(), &st), 0);
    // The mask covers the permission bits of group and others; none may be set, as the log can
    // hold names of documents.
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(Start, LogIsNeverWrittenThroughAPlantedLink) {
    const fs::path ordner = scratch_ / "aus";
    fs::create_directories(ordner);
    write_file(scratch_ / "opfer.txt", "unberuehrt");
    fs::create_symlink(scratch_ / "opfer.txt", ordner / "Semvora_Kommandozeile.log");
    quarvel::_protokoll_schreiben("Ausgabe", {"-o", ordner.string()});
    // Appending through the link would have changed its target.
    EXPECT_EQ(read_file(scratch_ / "opfer.txt"), "unberuehrt");
    // nor into a folder standing under the fixed name
    fs::remove(ordner / "Semvora_Kommandozeile.log");
    fs::create_directory(ordner / "Semvora_Kommandozeile.log");
    // The call has to give up quietly in this case too; an exception would fail the test.
    quarvel::_protokoll_schreiben("Ausgabe", {"-o", ordner.string()});
    EXPECT_TRUE(fs::is_empty(ordner / "Semvora_Kommandozeile.log"));
}

TEST_F(Start, WithoutAConsoleEverythingPrintedEndsUpInTheLog) {
    const Worte worte{"a", "b", "-o", scratch_.path().string()};
    // Standard output is closed in a child process, so the test runner keeps its own.
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        ::close(STDOUT_FILENO);
        // Exit codes of the child: 9 if the exception did not come through, 3 if the descriptors
        // were left wrong, 0 if both are right.
        int status = 9;
        try {
            // The callback prints to both streams and then throws, so the log must be written on
            // the way out of a failed run and the exception passed on.
            quarvel::cli(worte, [](const Worte&) -> int {
                std::fputs("Hinweis: eins\n", stdout);
                std::fputs("usage: zwei\n", stderr);
                std::fputs("drei", stdout);
                throw std::runtime_error("usage error");
            });
        } catch (const std::runtime_error&) {
            // F_GETFD fails on a closed descriptor. Standard output has to be closed again as
            // before the call, and standard error still open.
            status = ::fcntl(STDOUT_FILENO, F_GETFD) == -1 && ::fcntl(STDERR_FILENO, F_GETFD) != -1 ? 0 : 3;
        }
        ::_exit(status);
    }
    int status = -1;
    ::waitpid(kind, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The pieces of both streams stand in the order in which they were printed, and the unfinished
    // last line gets its break.
    EXPECT_EQ(read_file(scratch_ / "Semvora_Kommandozeile.log"), "Hinweis: eins\nusage: zwei\ndrei\n");
}

TEST_F(Start, WithAConsoleNothingIsCaptured) {
    ::testing::internal::CaptureStdout();
    // The capture above leaves standard output open on a file, which is enough for output to go
    // straight through. The callback's status 3 comes back unchanged.
    const int status = quarvel::cli({"-o", scratch_.path().string()}, [](const Worte&) {
        std::fputs("sichtbar\n", stdout);
        return 3;
    });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "sichtbar\n");
    EXPECT_EQ(status, 3);
    EXPECT_FALSE(fs::exists(scratch_ / "Semvora_Kommandozeile.log"));
}

TEST(Startsignale, TheProgramResetsWhatItsStarterLeft) {
    // Started with SIGCHLD ignored (children reaped unseen) and SIGPIPE at its default (a closed
    // pipe ends the run before its outputs are signed).
    struct sigaction ignorieren {};
    ignorieren.sa_handler = SIG_IGN;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    // Holds the test process's own handling, which is put back after the call so that later tests
    // are not affected.
    struct sigaction chld_vorher {};
    struct sigaction pipe_vorher {};
    ASSERT_EQ(::sigaction(SIGCHLD, &ignorieren, &chld_vorher), 0);
    ASSERT_EQ(::sigaction(SIGPIPE, &standard, &pipe_vorher), 0);
    char programm[] = "semvora";
    char hilfe[] = "--help";
    char* argv[] = {programm, hilfe, nullptr};
    ::testing::internal::CaptureStdout();
    const int status = quarvel::programm(2, argv);
    ::testing::internal::GetCapturedStdout();
    // The two calls below do two things at once: they restore the earlier handling and return what
    // the program had set, which is then compared.
    struct sigaction chld {};
    struct sigaction pipe {};
    ::sigaction(SIGCHLD, &chld_vorher, &chld);
    ::sigaction(SIGPIPE, &pipe_vorher, &pipe);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(chld.sa_handler, SIG_DFL);
    // With SIGPIPE ignored, a write to a closed pipe returns an error instead of ending the
    // process.
    EXPECT_EQ(pipe.sa_handler, SIG_IGN);
}

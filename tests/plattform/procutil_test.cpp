/*
 * Runs real shell scripts and system programs through kind_ausfuehren and checks what comes back:
 * exit code, signal, both outputs, and whether the deadline or the cancel test ended the child.
 * Each test fills a Kindauftrag, often by way of shell, and compares the returned Kindergebnis.
 * Where a process must die or survive, its script reports its own PID, which lebt and endet_bald
 * then look up under /proc, so these tests need Linux. Further tests cover starting without
 * waiting, Windows command-line quoting, a LibreOffice conversion and switching off huge pages.
 */
#include "quarvel/plattform/procutil.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "quarvel/frame/anbindung.hpp"
#include "quarvel/plattform/plattform.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quarvel {
namespace {

// The script travels as one argument after -c and is not escaped here, so a caller that inserts a
// path must quote it inside the script.
Kindauftrag shell(const std::string& skript) {
    Kindauftrag a;
    a.programm = "/bin/sh";
    a.argumente = {"-c", skript};
    return a;
}

// A process counts as gone when it no longer exists or is a zombie waiting for its reaper.
bool lebt(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string inhalt((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The file of a vanished process cannot be opened, which leaves the text empty.
    if (inhalt.empty()) return false;
    // The state letter follows the command name, which stands in parentheses and may itself
    // contain one. Searching from the end copes with that: in "42 (a) b) Z 1" the last ")" is
    // found, and two characters on stands Z.
    auto klammer = inhalt.rfind(')');
    return klammer == std::string::npos || inhalt.substr(klammer + 2, 1) != "Z";
}

// Polls for about five seconds (500 times 10 ms), because a killed process disappears some time
// after the signal. The final look decides, so a process that ends during the last pause still
// counts as ended.
bool endet_bald(long pid) {
    for (int i = 0; i < 500 && lebt(pid); ++i) std::this_thread::sleep_for(10ms);
    return !lebt(pid);
}

TEST(Kindprozess, AusgabenEingabeUndStatus) {
    Kindauftrag a = shell("read zeile; echo \"aus:$zeile\"; echo fehler >&2; exit 3");
    a.eingabe = "hallo welt\n";
    Kindergebnis e = kind_ausfuehren(a);
    EXPECT_EQ(e.exit_code, 3);
    EXPECT_EQ(e.ausgabe, "aus:hallo welt\n");
    EXPECT_EQ(e.fehlerausgabe, "fehler\n");
    EXPECT_FALSE(e.frist_ueberschritten);
}

TEST(Kindprozess, EinKindOhneAbholbarenStatusGiltNieAlsErfolg) {
    // Started with SIGCHLD ignored, the system reaps every child: its status is lost.
    struct sigaction ignorieren {};
    ignorieren.sa_handler = SIG_IGN;
    struct sigaction vorher {};
    // The signal setting belongs to the whole test program, so it is put back before the first
    // expectation; the second run below relies on that.
    ASSERT_EQ(::sigaction(SIGCHLD, &ignorieren, &vorher), 0);
    const Kindergebnis e = kind_ausfuehren(shell("exit 3"));
    ::sigaction(SIGCHLD, &vorher, nullptr);
    // The real 3 is lost here, so just "not 0" can be demanded. With the old setting back, the
    // same script yields 3 again.
    EXPECT_NE(e.exit_code, 0);
    EXPECT_EQ(kind_ausfuehren(shell("exit 3")).exit_code, 3);
}

TEST(Kindprozess, ArgumenteGehenUnveraendertOhneShell) {
    Kindauftrag a;
    a.programm = "/bin/echo";
    // A shell would run the touch, end the command at the semicolon and expand the star; echo must
    // receive them as plain text.
    a.argumente = {"$(touch /tmp/nie)", "a b", ";", "*"};
    EXPECT_EQ(kind_ausfuehren(a).ausgabe, "$(touch /tmp/nie) a b ; *\n");
}

TEST(Kindprozess, BeideRohreVollOhneVerklemmung) {
    // Two megabytes on each output and two in, more than any pipe buffer holds.
    Kindauftrag a = shell("cat >/dev/null & head -c 2000000 /dev/zero; head -c 2000000 /dev/zero >&2; wait");
    a.eingabe.assign(2000000, 'x');
    Kindergebnis e = kind_ausfuehren(a);
    EXPECT_EQ(e.exit_code, 0);
    // The script finishes standard output before it begins standard error, so a parent that read
    // one pipe to its end before the other could block together with the child. The bytes are
    // NULs, so full sizes also show that output is kept by length and not cut at the first zero.
    EXPECT_EQ(e.ausgabe.size(), 2000000u);
    EXPECT_EQ(e.fehlerausgabe.size(), 2000000u);
}

TEST(Kindprozess, KindDasDieEingabeNichtLiestBeendetDasProgrammNicht) {
    Kindauftrag a;
    a.programm = "/bin/true";
    // The child exits without reading, and four million bytes do not fit into the pipe, so the
    // writer meets a closed end. That raises SIGPIPE, whose default action would end the whole
    // test program.
    a.eingabe.assign(4000000, 'x');
    EXPECT_EQ(kind_ausfuehren(a).exit_code, 0);
}

TEST(Kindprozess, ArbeitsordnerUndUmgebungAusDerStartumgebung) {
    testing::ScratchDir dir;
    Kindauftrag a = shell("pwd; echo \"${SEMVORA_TEST_WERT:-leer}\"; echo \"${HOME:-ohne}\"");
    a.start.arbeitsordner = dir.path();
    // The given environment replaces the inherited one instead of adding to it, so HOME is unset
    // in the child and the script prints "ohne".
    a.start.umgebung = Umgebung{{"SEMVORA_TEST_WERT", "gesetzt"}};
    Kindergebnis e = kind_ausfuehren(a);
    // Without an inherited PWD the shell reports the folder with symbolic links resolved, hence
    // the canonical path.
    EXPECT_EQ(e.ausgabe, fs::canonical(dir.path()).string() + "\ngesetzt\nohne\n");
}

TEST(Kindprozess, NurAbsoluteVorhandeneProgramme) {
    Kindauftrag a;
    a.programm = "sh";
    EXPECT_THROW(kind_ausfuehren(a), KindNichtGestartet);
    a.programm = "/gibt/es/nicht";
    EXPECT_THROW(kind_ausfuehren(a), KindNichtGestartet);
    testing::ScratchDir dir;
    testing::write_file(dir / "nicht_ausfuehrbar", "#!/bin/sh\n");
    a.programm = dir / "nicht_ausfuehrbar";
    EXPECT_THROW(kind_ausfuehren(a), KindNichtGestartet);
    // The program itself is fine this time, so the exception can come from nothing but the missing
    // working folder.
    a = shell("exit 0");
    a.start.arbeitsordner = dir / "fehlt";
    EXPECT_THROW(kind_ausfuehren(a), KindNichtGestartet);
}

TEST(Kindprozess, FristBeendetDieGanzeProzessgruppe) {
    // The shell prints the PID of the background sleep and then stays busy with the second one, so
    // both are running when the deadline passes.
    Kindauftrag a = shell("sleep 100 & echo $!; sleep 100");
    a.frist = 300ms;
    a.beim_fristende = Fristende::prozessbaum;
    Kindergebnis e = kind_ausfuehren(a);
    EXPECT_TRUE(e.frist_ueberschritten);
    EXPECT_EQ(e.signal, SIGKILL);
    // The output is the PID and a newline; stol stops at the newline.
    long hintergrund = std::stol(e.ausgabe);
    EXPECT_TRUE(endet_bald(hintergrund)) << "survivor " << hintergrund;
}

TEST(Kindprozess, FristBeendetNurDasKindWennSoVerlangt) {
    // With exec the shell becomes the second sleep, so killing the child alone leaves no further
    // process behind except the background one.
    Kindauftrag a = shell("sleep 100 & echo $!; exec sleep 100");
    a.frist = 300ms;
    a.beim_fristende = Fristende::nur_kind;
    Kindergebnis e = kind_ausfuehren(a);
    EXPECT_TRUE(e.frist_ueberschritten);
    long hintergrund = std::stol(e.ausgabe);
    // The survivor still holds the output pipes open. That it is alive here shows the call
    // returned without waiting for their end of file.
    EXPECT_TRUE(lebt(hintergrund));
    ::kill(static_cast<pid_t>(hintergrund), SIGKILL);
}

TEST(Kindprozess, AbbruchtestBeendetDasKindBinnenEinesTakts) {
    Kindauftrag a = shell("exec sleep 100");
    const auto beginn = std::chrono::steady_clock::now();
    a.abbrechen = [&] { return std::chrono::steady_clock::now() - beginn > 200ms; };
    const Kindergebnis e = kind_ausfuehren(a);
    const auto dauer = std::chrono::steady_clock::now() - beginn;
    EXPECT_TRUE(e.abgebrochen);
    EXPECT_FALSE(e.frist_ueberschritten);
    EXPECT_EQ(e.signal, SIGKILL);
    // The test turns true after 200 ms; five further beats leave room for noticing it, killing the
    // child and collecting it.
    EXPECT_LT(dauer, 200ms + 5 * ABBRUCH_TAKT);
    // a test that throws counts as "go on"
    a = shell("exit 4");
    a.abbrechen = []() -> bool { throw std::runtime_error("kaputt"); };
    const Kindergebnis weiter = kind_ausfuehren(a);
    EXPECT_FALSE(weiter.abgebrochen);
    EXPECT_EQ(weiter.exit_code, 4);
}

TEST(Kindprozess, GebundenesKindEndetMitDemProgramm) {
    testing::ScratchDir dir;
    fs::path pidfile = dir / "pid";
    // The forked process plays the program that dies. It blocks in kind_ausfuehren while the test
    // reads the PID file; exec keeps the PID that $$ wrote, so the number belongs to the sleep.
    pid_t eltern = ::fork();
    ASSERT_GE(eltern, 0);
    if (eltern == 0) {
        Kindauftrag a = shell("echo $$ > '" + pidfile.string() + "'; exec sleep 100");
        a.binden = true;
        kind_ausfuehren(a);
        ::_exit(0);
    }
    std::string inhalt;
    // The redirection creates the file before echo fills it, so the loop waits for the newline and
    // not merely for the file.
    for (int i = 0; i < 500 && inhalt.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(10ms);
        if (fs::exists(pidfile)) inhalt = testing::read_file(pidfile);
    }
    ASSERT_FALSE(inhalt.empty());
    long kind = std::stol(inhalt);
    EXPECT_TRUE(lebt(kind));
    ::kill(eltern, SIGKILL);
    ::waitpid(eltern, nullptr, 0);
    // SIGKILL gives the parent no chance to clean up, so the child's end must come from the
    // binding itself.
    EXPECT_TRUE(endet_bald(kind));
    if (lebt(kind)) ::kill(static_cast<pid_t>(kind), SIGKILL);
}

TEST(Kindprozess, StartOhneWarten) {
    testing::ScratchDir dir;
    fs::path ziel = dir / "gestartet";
    EXPECT_TRUE(kind_starten_ohne_warten(shell("echo ja > '" + ziel.string() + "'")));
    for (int i = 0; i < 500 && !fs::exists(ziel); ++i) std::this_thread::sleep_for(10ms);
    // The file exists before its content does, hence a second wait for the text.
    for (int i = 0; i < 500 && testing::read_file(ziel) != "ja\n"; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(testing::read_file(ziel), "ja\n");
    Kindauftrag fehlt;
    fehlt.programm = dir / "fehlt";
    // A failed start is reported as false here, where kind_ausfuehren throws.
    EXPECT_FALSE(kind_starten_ohne_warten(fehlt));
}

TEST(Kindprozess, LebenszeitBindungAufLinux) {
    EXPECT_TRUE(no_window_kwargs().leer());
    // The answer follows the third value, except that a first value of 0 gives false even with
    // true in the third.
    EXPECT_TRUE(an_lebenszeit_binden(Kindprozess{42, nullptr, true}));
    EXPECT_FALSE(an_lebenszeit_binden(Kindprozess{42, nullptr, false}));
    EXPECT_FALSE(an_lebenszeit_binden(Kindprozess{0, nullptr, true}));
}

TEST(WindowsBefehlszeile, WoerterKommenUnveraendertZurueck) {
    struct Fall {
        std::vector<std::string> woerter;
        std::string zeile;
    };
    // A word with a blank and an empty word get quotes, and an inner quote gets a backslash.
    // Backslashes matter just before a quote: the one ending "C:\ordner mit blank\" is doubled, or
    // it would escape the closing quote, while the two inside a\\b stay as they are.
    const Fall faelle[] = {
        {{"a", "b"}, "C:\\p.exe a b"},
        {{"mit blank"}, "C:\\p.exe \"mit blank\""},
        {{""}, "C:\\p.exe \"\""},
        {{"sag \"ja\""}, "C:\\p.exe \"sag \\\"ja\\\"\""},
        {{"C:\\ordner mit blank\\"}, "C:\\p.exe \"C:\\ordner mit blank\\\\\""},
        {{"a\\\\b"}, "C:\\p.exe a\\\\b"},
        {{"/T", "/F", "/PID", "42"}, "C:\\p.exe /T /F /PID 42"},
    };
    for (const auto& f : faelle) EXPECT_EQ(windows_befehlszeile("C:\\p.exe", f.woerter), f.zeile);
    EXPECT_EQ(windows_befehlszeile("C:\\Program Files\\x.exe", {}), "\"C:\\Program Files\\x.exe\"");
}

TEST(LibreOffice, EchteDocDateiWirdInnerhalbDerFristUmgewandelt) {
    SEMVORA_REQUIRE_SHARED();
    plattform_anbinden();  // the fresh LibreOffice profile is a work folder of the frame
    Linux linux;
    if (!linux.doc_umwandlung_moeglich()) GTEST_SKIP() << "LibreOffice not installed; skipped";
    auto quelle = testing::corpus_path("pairs/doc-poi-47950-normal-vs-upper-case/a.doc");
    ASSERT_TRUE(quelle && fs::exists(*quelle));
    testing::ScratchDir dir;
    fs::path ziel = dir / "umgewandelt.docx";
    ASSERT_TRUE(linux.doc_nach_docx(quelle->string(), ziel.string(), 120.0));
    EXPECT_TRUE(fs::exists(ziel));
    // LibreOffice names its result after the source, so a leftover a.docx would mean the result
    // was not moved to the requested name.
    EXPECT_FALSE(fs::exists(dir / "a.docx"));
    EXPECT_EQ(testing::read_file(ziel).substr(0, 2), "PK");
}

// The switch takes hold for the process that asks (a forked child here, so that the test program
// keeps its own pages): the kernel then reports huge pages off for it.
TEST(Riesenseiten, AbschaltenGiltFuerDenProzess) {
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        // The exit code carries the finding to the parent: 1 for a refused switch, 2 for a kernel
        // that still reports huge pages on. Leaving by _exit keeps the child out of the remaining
        // tests.
        if (!ohne_riesenseiten()) ::_exit(1);
        std::ifstream status("/proc/self/status");
        for (std::string zeile; std::getline(status, zeile);)
            if (zeile.rfind("THP_enabled:", 0) == 0) ::_exit(zeile.back() == '0' ? 0 : 2);
        ::_exit(0);  // an older kernel that does not report it
    }
    int stand = 0;
    ASSERT_EQ(::waitpid(kind, &stand, 0), kind);
    // The exit code has meaning just after a normal exit, so death by a signal must be ruled out
    // first.
    ASSERT_TRUE(WIFEXITED(stand));
    EXPECT_EQ(WEXITSTATUS(stand), 0);
}

}  // namespace
}  // namespace quarvel

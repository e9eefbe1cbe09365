/*
 * Checks how results reach the disk: choosing a free file name, picking an output folder or its
 * fallback, writing without replacing what exists, clearing side files of ended processes, and
 * wording a full disk. The fixture redirects HOME and the temp root into a scratch folder, so the
 * fallback folders under "Documents" can be created, blocked and inspected there. Failures are
 * provoked by real obstacles, such as a file where a folder should be, or by writers that throw
 * and count their calls. Where several processes matter, the tests fork children or use the ids of
 * an ended process and of the parent.
 */
#include "quarvel/frame/util.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>
#include <stdexcept>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "quarvel/frame/spuren.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
using quarvel::testing::read_file;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

// HOME and the temp root pointed into a scratch folder for the test's lifetime.
class Ausgabe : public ::testing::Test {
protected:
    // HOME is kept as a string of its own, since the pointer from getenv does not outlast the
    // change. The file "datei" is the obstacle that unmoeglich() and the test of an unusable home
    // build on.
    void SetUp() override {
        const char* heim = std::getenv("HOME");
        alt_heim_ = heim ? heim : "";
        fs::create_directories(heim_());
        ::setenv("HOME", heim_().c_str(), 1);
        write_file(scratch_ / "datei", "x");
    }
    void TearDown() override { ::setenv("HOME", alt_heim_.c_str(), 1); }
    fs::path heim_() const { return scratch_ / "home"; }
    // A folder that can never be created: its parent is a file.
    fs::path unmoeglich() const { return scratch_ / "datei" / "ausgabe"; }
    ScratchDir scratch_;
    quarvel::testing::TempWurzel temp_{scratch_ / "temp"};
    std::string alt_heim_;
};

}  // namespace

TEST_F(Ausgabe, UniquePathNumbersFromTwo) {
    const fs::path d = scratch_.path();
    // The plain name wins whenever it is free, even if a numbered one exists. Once both
    // "Bericht.pdf" and "Bericht (2).pdf" are taken, counting from 2 arrives at 3.
    EXPECT_EQ(quarvel::unique_path(d, "Bericht", ".pdf"), d / "Bericht.pdf");
    write_file(d / "Bericht (2).pdf", "");
    EXPECT_EQ(quarvel::unique_path(d, "Bericht", ".pdf"), d / "Bericht.pdf");
    write_file(d / "Bericht.pdf", "");
    EXPECT_EQ(quarvel::unique_path(d, "Bericht", ".pdf"), d / "Bericht (3).pdf");
    // A number already in the stem is treated as plain text, so it is not counted up to "(3)" but
    // gets a number of its own.
    EXPECT_EQ(quarvel::unique_path(d, "Bericht (2)", ".pdf"), d / "Bericht (2) (2).pdf");
    // A folder occupies a name just as a file does, and an empty extension is allowed.
    fs::create_directory(d / "Bericht");
    EXPECT_EQ(quarvel::unique_path(d, "Bericht", ""), d / "Bericht (2)");
    // The link points nowhere, so a test that follows it would call the name free; the entry
    // itself still occupies it.
    fs::create_symlink(d / "nirgends", d / "Link.pdf");
    EXPECT_EQ(quarvel::unique_path(d, "Link", ".pdf"), d / "Link (2).pdf");
}

TEST_F(Ausgabe, ProbeLeavesNothingBehind) {
    EXPECT_TRUE(quarvel::is_writable(scratch_.path()));
    EXPECT_FALSE(quarvel::is_writable(unmoeglich()));
    // The probe does not create a missing folder, it just answers no.
    EXPECT_FALSE(quarvel::is_writable(scratch_ / "fehlt"));
    int eintraege = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(scratch_.path())) ++eintraege;
    // The three are the home folder, "datei" and the temp root; a leftover of the probe would be a
    // fourth.
    EXPECT_EQ(eintraege, 3);
}

TEST_F(Ausgabe, OutputFolderIsCreatedOrFallsBackInOrder) {
    // The result is the folder together with a flag that says whether it is the fallback. Missing
    // parents are created on the way.
    const auto [neu, neu_fallback] = quarvel::resolve_output_dir(scratch_ / "a" / "b");
    EXPECT_EQ(neu, scratch_ / "a" / "b");
    EXPECT_FALSE(neu_fallback);
    EXPECT_TRUE(fs::is_directory(neu));

    // The wanted folder cannot be made, so the first choice below HOME is taken and the flag is
    // set.
    const auto [ersatz, ersatz_fallback] = quarvel::resolve_output_dir(unmoeglich());
    EXPECT_EQ(ersatz, heim_() / "Documents" / "Semvora");
    EXPECT_TRUE(ersatz_fallback);

    // "Documents" taken by a file: the German folder is next
    fs::remove_all(heim_() / "Documents");
    // A plain file under this name keeps "Documents/Semvora" from being created.
    write_file(heim_() / "Documents", "");
    EXPECT_EQ(quarvel::fallback_dir(), heim_() / "Dokumente" / "Semvora");

    // no usable home: no fallback folder at all (the temp folders are cleared at logout)
    ::setenv("HOME", (scratch_ / "datei").c_str(), 1);
    EXPECT_EQ(quarvel::fallback_dir(), fs::path());
    // An empty path with the flag set tells the caller that neither the wanted folder nor a
    // substitute can be used.
    EXPECT_EQ(quarvel::resolve_output_dir(unmoeglich()), std::make_pair(fs::path(), true));
    int aufrufe = 0;
    EXPECT_THROW(quarvel::write_with_fallback(
                     [&](const fs::path& pfad) {
                         ++aufrufe;
                         throw fs::filesystem_error("refused", pfad, std::make_error_code(std::errc::permission_denied));
                     },
                     scratch_.path(), "B", ".pdf"),
                 fs::filesystem_error);
    // With no fallback folder there is nowhere to try again, so the writer runs once and its own
    // error reaches the caller.
    EXPECT_EQ(aufrufe, 1);
}

TEST_F(Ausgabe, ParallelWritersTakeDistinctNames) {
    // Each writer takes its time, as a real one does: a name free when asked is long taken when
    // the file is done.
    constexpr int N = 12;
    // Made before the fork, so the children compete for names and not for creating the folder.
    fs::create_directories(scratch_ / "aus");
    std::vector<pid_t> kinder;
    for (int i = 0; i < N; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Nothing may escape from the child into the test framework: a failure becomes exit
            // code 1, and _exit skips the cleanup that belongs to the parent.
            try {
                quarvel::write_with_fallback(
                    [i](const fs::path& pfad) {
                        // The delay makes the twelve writers overlap, so checking for a free name
                        // at the start would not be enough.
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        write_file(pfad, "Bericht " + std::to_string(i));
                    },
                    scratch_ / "aus", "Bericht", ".pdf");
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        kinder.push_back(pid);
    }
    // Waiting for the children first also makes sure the folder is complete before it is listed.
    for (pid_t pid : kinder) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> inhalte;
    std::set<std::string> namen;
    for (const auto& e : fs::directory_iterator(scratch_ / "aus")) {
        namen.insert(e.path().filename().string());
        inhalte.insert(read_file(e.path()));
    }
    // Twelve entries also mean that no side file of the writing was left behind.
    EXPECT_EQ(namen.size(), std::size_t(N));
    // Names in a folder differ anyway; the contents show that no report replaced another, since a
    // lost one would leave eleven.
    EXPECT_EQ(inhalte.size(), std::size_t(N));
    // The numbering has no gap at its end: twelve files are the plain name and the numbers 2 to
    // 12.
    EXPECT_TRUE(namen.count("Bericht.pdf") && namen.count("Bericht (" + std::to_string(N) + ").pdf"));
}

TEST_F(Ausgabe, NameIsTakenWithoutEverReplacingAnEntry) {
    write_file(scratch_ / "quelle", "neu");
    write_file(scratch_ / "ziel", "alt");
    // "opfer" does not exist, so the link dangles. It must still count as taken, and nothing may
    // be written through it.
    fs::create_symlink(scratch_ / "opfer", scratch_ / "link");
    EXPECT_FALSE(quarvel::ohne_ersetzen_verschieben(scratch_ / "quelle", scratch_ / "ziel"));
    EXPECT_FALSE(quarvel::ohne_ersetzen_verschieben(scratch_ / "quelle", scratch_ / "link"));
    EXPECT_EQ(read_file(scratch_ / "ziel"), "alt");
    EXPECT_FALSE(fs::exists(scratch_ / "opfer"));
    // Both refusals left the source where it was, which is why this move can still succeed.
    EXPECT_TRUE(quarvel::ohne_ersetzen_verschieben(scratch_ / "quelle", scratch_ / "frei"));
    EXPECT_EQ(read_file(scratch_ / "frei"), "neu");
    EXPECT_FALSE(fs::exists(scratch_ / "quelle"));
}

TEST_F(Ausgabe, ReplacingAFileReplacesALinkInsteadOfFollowingIt) {
    write_file(scratch_ / "opfer", "unberuehrt");
    fs::create_symlink(scratch_ / "opfer", scratch_ / "ergebnis.json");
    // The name gets a new file of its own; the link is dropped and the file it pointed to keeps
    // its text.
    quarvel::datei_ersetzen(scratch_ / "ergebnis.json", "{}");
    EXPECT_EQ(read_file(scratch_ / "opfer"), "unberuehrt");
    EXPECT_FALSE(fs::is_symlink(scratch_ / "ergebnis.json"));
    EXPECT_EQ(read_file(scratch_ / "ergebnis.json"), "{}");
    EXPECT_THROW(quarvel::ausgabedatei_schreiben(scratch_ / "fehlt" / "x.json", "{}"), quarvel::AusgabedateiFehler);
    // Called a second time to read the message, which EXPECT_THROW does not hand out. That
    // something is thrown at all is settled by the line above.
    try {
        quarvel::ausgabedatei_schreiben(scratch_ / "fehlt" / "x.json", "{}");
    } catch (const quarvel::AusgabedateiFehler& e) {
        EXPECT_EQ(std::string(e.what()), "Der Ordner " + (scratch_ / "fehlt").string() + " existiert nicht.");
    }

    // The same file under any name, or a link to it, is one of the files.
    write_file(scratch_ / "alt.docx", "a");
    // A hard link has a different path but is the same file, so comparing path texts would miss
    // it.
    fs::create_hard_link(scratch_ / "alt.docx", scratch_ / "zweiter Name.docx");
    fs::create_symlink(scratch_ / "alt.docx", scratch_ / "verweis.json");
    fs::create_symlink(scratch_ / "alt.docx", scratch_ / "eingabe-verweis.docx");
    const std::vector<fs::path> eingaben{scratch_ / "alt.docx"};
    for (const char* name : {"alt.docx", "zweiter Name.docx", "verweis.json"})
        EXPECT_TRUE(quarvel::ist_eine_von(scratch_ / name, eingaben)) << name;
    // Links are resolved on the side of the inputs too.
    EXPECT_TRUE(quarvel::ist_eine_von(scratch_ / "alt.docx", {scratch_ / "eingabe-verweis.docx"}));
    EXPECT_FALSE(quarvel::ist_eine_von(scratch_ / "opfer", eingaben));
    // A path that does not exist yet is none of the inputs, and asking about it is no error.
    EXPECT_FALSE(quarvel::ist_eine_von(scratch_ / "neu.json", eingaben));
}

// Side files whose name says their process has ended are swept at once, however new; those of
// this process or of another that runs stay, however old.
TEST_F(Ausgabe, SideFilesOfEndedProcessesAreSweptNothingElse) {
    const fs::path d = scratch_ / "aus";
    fs::create_directories(d);
    // Sets the modification time one hour back and leaves the access time alone; a link would be
    // changed itself, not its target.
    const auto alt = [](const fs::path& p) {
        const timespec zeiten[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), zeiten, AT_SYMLINK_NOFOLLOW);
    };
    // A process that has ended, and one that runs: the parent of this test.
    const long long kind = quarvel::testing::tote_pid();
    // Eight lowercase hex digits padded with zeros, as in the side files' names: 4242 becomes
    // "00001092". The buffer's ninth byte is the terminator.
    const auto hex = [](long pid) {
        char h[9];
        std::snprintf(h, sizeof h, "%08lx", pid);
        return std::string(h);
    };
    // In a side file's name these digits follow the 14 characters of ".semvora_teil_", which is
    // where the check near the end of this test reads them.
    const std::string tot = hex(kind), lebt = hex(::getppid()), selbst = hex(::getpid());
    // One file name, whether it is aged by an hour, and whether it must outlast the sweep.
    // Crossing age with owner shows that the process decides and not the time.
    struct Fall {
        std::string name;
        bool alt;
        bool bleibt;
    };
    const std::vector<Fall> faelle{
        {".semvora_teil_" + tot + "89abcdef.docx", false, false},
        {".semvora_teil_" + tot + "89abcdef.docx.Ab12Cd", false, false},  // what libzip adds while writing
        {"semvora_nachweis_" + tot + "76543210.pdf", true, false},
        {".semvora_teil_7ffffffe89abcdef.docx", true, false},  // no such process
        {".semvora_teil_" + lebt + "89abcdef.docx", true, true},   // another run still writing
        {".semvora_teil_" + selbst + "89abcdef.docx", true, true}, // this run's own
        {".semvora_teil_" + tot + "89ABCDEF.docx", true, true},    // not our name
        {".semvora_teil_0123.docx", true, true},
        {"semvora_nachweis_notizen.docx", true, true},
        {".Vertrag.docx.1a2b3c4d.part", true, true},
        {"Semvora a vs b.docx", true, true},
    };
    for (const Fall& f : faelle) {
        write_file(d / f.name, "x");
        if (f.alt) alt(d / f.name);
    }
    write_file(scratch_ / "opfer", "unberuehrt");
    // The names of this link and the folder below fit and carry the ended process's id, yet both
    // must stay: the sweep takes regular files.
    fs::create_symlink(scratch_ / "opfer", d / (".semvora_teil_" + tot + "9abcdef0.pdf"));
    fs::create_directory(d / (".semvora_teil_" + tot + "abcdef01"));
    // Giving a file to another user needs root, so this case is added just then.
    if (::geteuid() == 0) {
        write_file(d / (".semvora_teil_" + tot + "bcdef012.pdf"), "fremd");
        ASSERT_EQ(::chown((d / (".semvora_teil_" + tot + "bcdef012.pdf")).c_str(), 54321, 54321), 0);
    }

    // Four are the first rows of the table, the ones expected not to stay.
    EXPECT_EQ(quarvel::seitendateien_wegraeumen(d), 4);
    // symlink_status looks at the entry itself, without following a link.
    for (const Fall& f : faelle) EXPECT_EQ(fs::exists(fs::symlink_status(d / f.name)), f.bleibt) << f.name;
    EXPECT_TRUE(fs::is_symlink(d / (".semvora_teil_" + tot + "9abcdef0.pdf")));
    EXPECT_EQ(read_file(scratch_ / "opfer"), "unberuehrt");
    EXPECT_TRUE(fs::is_directory(d / (".semvora_teil_" + tot + "abcdef01")));
    if (::geteuid() == 0) {
        EXPECT_TRUE(fs::exists(d / (".semvora_teil_" + tot + "bcdef012.pdf")));
    }
    // A side file the program names now carries its process: this one's.
    EXPECT_EQ(quarvel::seitendateiname(d / "x.pdf").filename().string().substr(14, 8), selbst);
    // A folder that does not exist counts as nothing to sweep, not as a failure.
    EXPECT_EQ(quarvel::seitendateien_wegraeumen(scratch_ / "fehlt"), 0);
}

TEST_F(Ausgabe, WriteWithFallbackRetriesOnceInTheFallbackFolder) {
    const auto schreiber = [](const fs::path& pfad) { write_file(pfad, "pdf"); };
    const auto [hier, hier_fallback] = quarvel::write_with_fallback(schreiber, scratch_.path(), "Bericht", ".pdf");
    EXPECT_EQ(hier, scratch_ / "Bericht.pdf");
    EXPECT_FALSE(hier_fallback);

    int aufrufe = 0;
    const auto verweigert = [&](const fs::path& pfad) {
        // Refuses the first call and writes on the second, so the report can end up nowhere but in
        // the fallback folder.
        if (++aufrufe == 1) throw fs::filesystem_error("refused", pfad, std::make_error_code(std::errc::permission_denied));
        write_file(pfad, "pdf");
    };
    const auto [dort, dort_fallback] = quarvel::write_with_fallback(verweigert, scratch_.path(), "Bericht", ".pdf");
    EXPECT_EQ(dort, heim_() / "Documents" / "Semvora" / "Bericht.pdf");
    EXPECT_TRUE(dort_fallback);
    EXPECT_EQ(read_file(dort), "pdf");
}

TEST_F(Ausgabe, WriteWithFallbackPassesFailuresOn) {
    int aufrufe = 0;
    // Refuses each call; the counter runs on through the whole test, so the expected numbers below
    // add up.
    const auto immer_verweigert = [&](const fs::path& pfad) {
        ++aufrufe;
        throw fs::filesystem_error("refused", pfad, std::make_error_code(std::errc::permission_denied));
    };
    // the target already is the fallback folder (given with a trailing slash): no second attempt
    const fs::path fallback = quarvel::fallback_dir();
    // The slash makes the path's text differ from the fallback folder's, which must not be
    // mistaken for a different folder.
    EXPECT_THROW(quarvel::write_with_fallback(immer_verweigert, fallback.string() + "/", "B", ".pdf"),
                 fs::filesystem_error);
    EXPECT_EQ(aufrufe, 1);
    // the second attempt's failure reaches the caller
    EXPECT_THROW(quarvel::write_with_fallback(immer_verweigert, scratch_.path(), "B", ".pdf"), fs::filesystem_error);
    // One call from before plus two here: the given folder, then the fallback.
    EXPECT_EQ(aufrufe, 3);
    // a failure that is not the operating system's is not retried
    const auto kaputt = [&](const fs::path&) {
        ++aufrufe;
        throw std::runtime_error("broken result");
    };
    EXPECT_THROW(quarvel::write_with_fallback(kaputt, scratch_.path(), "B", ".pdf"), std::runtime_error);
    // Three plus one: a broken result would be just as broken in another folder, so its error is
    // passed on at once.
    EXPECT_EQ(aufrufe, 4);
}

// A full disk is said as such, with the folder that could not be written: by the path of a file
// failure, by the folder given, and from the system's words a library passed on.
TEST(PlatteVoll, TheDiskIsFullAndWhere) {
    const std::error_code voll = std::make_error_code(std::errc::no_space_on_device);
    const quarvel::testing::ScratchDir dir;
    const std::string satz = "Der Datenträger ist voll: In " + dir.path().string() +
                             " lässt sich nichts mehr schreiben. Bitte schaffen Sie Platz und wiederholen Sie den Vergleich.";
    // The path names a file that was never written, so the sentence gives its parent folder. In
    // the next case the path is an existing folder and is named itself.
    EXPECT_EQ(quarvel::platte_voll(std::filesystem::filesystem_error("x", dir / "Bericht.pdf", voll)), satz);
    EXPECT_EQ(quarvel::platte_voll(std::filesystem::filesystem_error("x", dir.path(), voll)), satz);
    // A plain system_error carries no path, so the folder has to come from the caller.
    EXPECT_EQ(quarvel::platte_voll(std::system_error(voll, "x"), "de", dir.path()), satz);
    // Here the error code is lost and only the system's text for ENOSPC, inside a longer message,
    // shows that the disk is full.
    EXPECT_EQ(quarvel::platte_voll(quarvel::Error("Paket nicht schreibbar: " + std::string(std::strerror(ENOSPC))), "de", dir.path()),
              satz);
    // Other failures yield no sentence, which leaves their wording to the caller.
    EXPECT_EQ(quarvel::platte_voll(std::system_error(std::make_error_code(std::errc::permission_denied), "x")), std::nullopt);
    EXPECT_EQ(quarvel::platte_voll(quarvel::Error("anders")), std::nullopt);
}

/*
 * Checks how leftover temp entries are swept: which names count as the program's, when an entry is
 * old or ownerless enough to go, and where the temp root lies. The fixture points the root into a
 * scratch folder; its tests plant entries there with a chosen age and marker, run a sweep, and
 * compare both the returned count and what is left on disk. The marker file holds a process id and
 * decides whether a folder still has a living owner. The test of the root itself works without the
 * fixture, because it changes the environment variables from which the root is derived.
 */
#include "quarvel/frame/spuren.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "quarvel/frame/diag.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
using quarvel::testing::read_file;
using quarvel::testing::ScratchDir;
using quarvel::testing::tote_pid;
using quarvel::testing::write_file;

namespace {

// A temp root and a log folder of the test's own.
class Spuren : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so work folders a test made are removed while the
    // scratch root still stands.
    void TearDown() override { quarvel::laufspuren_entfernen(); }
    fs::path wurzel() const { return scratch_.path() / "root"; }
    // Plants a folder with one 13-byte document in it. Without a marker no marker file is written
    // at all, while an empty string writes an empty one; the marker test needs that difference.
    fs::path ordner(const std::string& name, std::optional<std::string> marker = std::nullopt,
                    std::chrono::seconds alter = std::chrono::seconds(0)) {
        const fs::path p = wurzel() / name;
        fs::create_directories(p / "word");
        write_file(p / "word" / "document.xml", "<w:document/>");
        if (marker) write_file(p / ".semvora_lauf", *marker);
        // The age is set last, because creating entries inside a folder refreshes its modification
        // time.
        if (alter.count() > 0) altern(p, alter);
        return p;
    }
    static void altern(const fs::path& p, std::chrono::seconds alter) {
        fs::last_write_time(p, fs::file_time_type::clock::now() - alter);
    }
    // Must stay the first member: the two below take paths inside it when they are built, and are
    // destroyed before it.
    ScratchDir scratch_;
    quarvel::testing::TempWurzel wurzel_{wurzel()};
    quarvel::testing::LogOrdner log_{scratch_ / "log"};
};


}  // namespace

TEST(SpurenPraefix, OnlyTheProgramsPrefixesCount) {
    // Pins the length of the list, so adding or dropping a prefix has to be repeated here on
    // purpose.
    EXPECT_EQ(quarvel::PRAEFIXE.size(), 25u);
    EXPECT_TRUE(quarvel::hat_praefix("semvora_flat_ab12"));
    EXPECT_TRUE(quarvel::hat_praefix("semvora_kommandozeile.log"));
    EXPECT_TRUE(quarvel::hat_praefix("quarvel_x"));
    EXPECT_TRUE(quarvel::hat_praefix("semvora_reconcache"));
    // Sharing the start "semvora_" or "sv_" is not enough: the whole listed prefix must match, in
    // its exact case and at the beginning of the name.
    EXPECT_FALSE(quarvel::hat_praefix("semvora_other_x"));
    EXPECT_FALSE(quarvel::hat_praefix("sv_x"));
    EXPECT_FALSE(quarvel::hat_praefix("Semvora_flat_x"));
    EXPECT_FALSE(quarvel::hat_praefix("x_semvora_flat_"));
}

TEST_F(Spuren, OneSweepRemovesExactlyTheOldAndTheDeadMarkedFolders) {
    const auto alt = ordner("semvora_flat_alt", std::nullopt, std::chrono::hours(1));
    const auto jung = ordner("semvora_flat_jung");
    // The parent process serves as the other run: it is alive and is not this process, so its
    // marker protects the folder although it is an hour old.
    const auto lebend = ordner("semvora_native_lebend", std::to_string(::getppid()), std::chrono::hours(1));
    const auto tot = ordner("semvora_native_tot", std::to_string(tote_pid()));
    write_file(tot / "Kaufvertrag Meier.docx", "document");
    // Writing the document above made the folder new again, so it is aged once more.
    altern(tot, std::chrono::hours(1));
    const auto fremd = ordner("anderes_programm_x", std::nullopt, std::chrono::hours(1));
    const auto fast = ordner("semvora_other_x", std::nullopt, std::chrono::hours(1));

    // Two go: the unmarked folder of an hour ago and the one whose marker names an ended process.
    // The young unmarked one may still belong to a run and is spared here.
    EXPECT_EQ(quarvel::bereinige_beim_start(), 2);
    EXPECT_FALSE(fs::exists(alt));
    EXPECT_FALSE(fs::exists(tot));
    EXPECT_TRUE(fs::exists(jung));
    EXPECT_TRUE(fs::exists(lebend));
    EXPECT_TRUE(fs::exists(fremd));
    EXPECT_TRUE(fs::exists(fast));

    // the exit sweep takes the young one too; the live-marked one stays
    EXPECT_EQ(quarvel::bereinige_beim_ende(), 1);
    EXPECT_FALSE(fs::exists(jung));
    EXPECT_TRUE(fs::exists(lebend));

    const std::string text = log_.text();
    // The log may tell of the sweep, but neither the name of a document inside a folder nor the
    // full path may appear in it.
    EXPECT_EQ(text.find("Kaufvertrag"), std::string::npos) << text;
    EXPECT_EQ(text.find(scratch_.path().string()), std::string::npos) << text;
}

TEST_F(Spuren, MarkersThatDoNotNameAnotherLiveProcessDoNotProtect) {
    // Seven markers that yield no usable process id: no number, blank, negative, zero, trailing
    // letters, and twenty digits that overflow 64 bits. The hash merely gives each folder a name
    // of its own.
    for (const std::string marker : {"abc", "", "  ", "-5", "0", "12abc", "99999999999999999999"})
        ordner("sv_scan_" + std::to_string(std::hash<std::string>{}(marker)), marker);
    // This process's own id does not protect a folder in a sweep either.
    ordner("sv_scan_self", std::to_string(::getpid()));
    ordner("sv_scan_spaced", " " + std::to_string(::getppid()) + "\n");
    // Eight are the seven unusable markers plus the own id. With 0 as the argument, even folders
    // made a moment ago go. The ninth folder stays: blanks and a line break around a live id are
    // tolerated.
    EXPECT_EQ(quarvel::bereinige(0), 8);
    EXPECT_TRUE(fs::exists(wurzel() / "sv_scan_spaced"));
}

TEST_F(Spuren, FilesAreSweptAndOtherUsersEntriesAreLeftAlone) {
    write_file(wurzel() / "semvora_kommandozeile.log", "run\n");
    altern(wurzel() / "semvora_kommandozeile.log", std::chrono::hours(2));
    // The link is new, so the start sweep counts just the old log file. The exit sweep then takes
    // the link itself and must not descend into its target.
    fs::create_symlink("/", wurzel() / "semvora_word_link");
    EXPECT_EQ(quarvel::bereinige_beim_start(), 1);
    EXPECT_FALSE(fs::exists(wurzel() / "semvora_kommandozeile.log"));
    EXPECT_TRUE(fs::is_symlink(wurzel() / "semvora_word_link"));
    EXPECT_EQ(quarvel::bereinige_beim_ende(), 1);
    EXPECT_FALSE(fs::is_symlink(wurzel() / "semvora_word_link"));
    EXPECT_TRUE(fs::exists("/"));

    // The rest needs a folder owned by a different user, and an ordinary user cannot give a folder
    // away.
    if (::geteuid() != 0) SEMVORA_SKIP_ALLOWED() << "changing an owner needs root";
    const auto fremd = ordner("semvora_flat_fremd", std::nullopt, std::chrono::hours(1));
    ASSERT_EQ(::chown(fremd.c_str(), 65534, 65534), 0);
    EXPECT_EQ(quarvel::bereinige(0), 0);
    EXPECT_TRUE(fs::exists(fremd));
}

TEST_F(Spuren, WorkFolderIsPrivateMarkedAndRemovedByItsRun) {
    const fs::path a = quarvel::arbeitsordner("semvora_native_");
    const fs::path b = quarvel::arbeitsordner("sv_bg_");
    EXPECT_EQ(a.parent_path(), wurzel());
    EXPECT_EQ(a.filename().string().rfind("semvora_native_", 0), 0u);
    // This comparison makes a third work folder, which the count of the removal below includes.
    EXPECT_NE(a, quarvel::arbeitsordner("semvora_native_"));
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The marker is the bare decimal id, without a line break.
    EXPECT_EQ(read_file(a / ".semvora_lauf"), std::to_string(::getpid()));

    // another process's folder stays
    const auto fremd = ordner("semvora_hf_fremd", std::to_string(::getppid()));
    write_file(b / "bild.png", "png");
    // Three are a, b (along with the picture in it) and the unnamed folder from the comparison
    // above. The folder marked with the parent's id has the same kind of name but is not this
    // run's.
    EXPECT_EQ(quarvel::laufspuren_entfernen(), 3);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(fremd));
    // A second call finds nothing more to do, which matters because TearDown calls it again.
    EXPECT_EQ(quarvel::laufspuren_entfernen(), 0);
}

// Another process's exit sweep takes unmarked folders at once: a work folder must never be
// seen under its name before its marker is there, and nothing of its making is left over.
TEST_F(Spuren, AnotherProcesssExitSweepNeverCatchesAFolderBeingMade) {
    const pid_t feger = ::fork();
    if (feger == 0) {
        // The time limit ends the child by itself should the parent stop before killing it. It
        // leaves through _exit, so the scratch folder is not cleaned up from the child's copy of
        // the fixture.
        const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < ende) quarvel::bereinige_beim_ende();
        ::_exit(0);
    }
    int verloren = 0;
    for (int i = 0; i < 2000; ++i) {
        const fs::path a = quarvel::arbeitsordner("semvora_native_");
        // Counts a round as lost when the folder is gone or stands without its marker; the many
        // rounds give the two processes a chance to collide.
        if (!fs::exists(a / ".semvora_lauf")) ++verloren;
        quarvel::laufspuren_entfernen();
    }
    ::kill(feger, SIGTERM);
    ::waitpid(feger, nullptr, 0);
    EXPECT_EQ(verloren, 0);
    // Whatever is still in the root fails the test, including half-made folders under some other
    // name.
    for (const auto& e : fs::directory_iterator(wurzel())) ADD_FAILURE() << e.path();
}

TEST_F(Spuren, InventoryCountsEntriesAndSizes) {
    auto leer = quarvel::bestand();
    EXPECT_EQ(leer.eintraege, 0);
    EXPECT_EQ(leer.bytes, 0u);
    EXPECT_EQ(leer.ordner, wurzel());
    ordner("semvora_pdf_a");  // 13 bytes of document.xml
    write_file(wurzel() / "semvora_word_job.json", std::string(100, 'j'));
    write_file(wurzel() / "fremd.txt", std::string(1000, 'f'));
    auto b = quarvel::bestand();
    // A folder counts as one entry with the size of its contents: 13 + 100 = 113 bytes. The 1000
    // bytes of the foreign file are left out.
    EXPECT_EQ(b.eintraege, 2);
    EXPECT_EQ(b.bytes, 113u);
}

TEST(SpurenWurzel, PrivateRootUnderTheRuntimeFolderOrTheSystemTemp) {
    ScratchDir scratch;
    const char* alt_lauf = std::getenv("XDG_RUNTIME_DIR");
    const char* alt_tmp = std::getenv("TMPDIR");
    // Copied into strings, because the pointers from getenv may become invalid once setenv changes
    // the variables.
    const std::string lauf_alt = alt_lauf ? alt_lauf : "";
    const std::string tmp_alt = alt_tmp ? alt_tmp : "";
    fs::create_directories(scratch / "run");
    ::chmod((scratch / "run").c_str(), 0700);
    fs::create_directories(scratch / "tmp");
    ::setenv("XDG_RUNTIME_DIR", (scratch / "run").c_str(), 1);
    ::setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
    // An empty path leaves the choice of the root to the environment variables set above.
    quarvel::temp_ordner_festlegen({});

    EXPECT_EQ(quarvel::temp_ordner(), scratch / "run" / "semvora");
    struct stat st {};
    // lstat does not follow links, so this proves a real folder with access for its owner alone.
    ASSERT_EQ(::lstat((scratch / "run" / "semvora").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // a planted symlink is refused: the root moves to the system temp
    fs::remove(scratch / "run" / "semvora");
    fs::create_directories(scratch / "elsewhere");
    fs::create_directory_symlink(scratch / "elsewhere", scratch / "run" / "semvora");
    const std::string uid = std::to_string(::geteuid());
    // The root was already answered once; a later call still notices the link and changes its
    // answer.
    EXPECT_EQ(quarvel::temp_ordner(), scratch / "tmp" / ("semvora-" + uid));

    // a runtime folder that others may write into is not used
    fs::remove(scratch / "run" / "semvora");
    ::chmod((scratch / "run").c_str(), 0777);
    quarvel::temp_ordner_festlegen({});
    EXPECT_EQ(quarvel::temp_ordner(), scratch / "tmp" / ("semvora-" + uid));
    // Refusing the runtime folder also means creating nothing in it.
    EXPECT_FALSE(fs::exists(scratch / "run" / "semvora"));

    if (::geteuid() == 0) {
        // a folder of that name owned by someone else is refused too: a fresh private folder serves
        ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove(scratch / "tmp" / ("semvora-" + uid));
        fs::create_directory(scratch / "tmp" / ("semvora-" + uid));
        quarvel::temp_ordner_festlegen({});
        ASSERT_EQ(::chown((scratch / "tmp" / ("semvora-" + uid)).c_str(), 65534, 65534), 0);
        const fs::path wurzel = quarvel::temp_ordner();
        EXPECT_EQ(wurzel.parent_path(), scratch / "tmp");
        // The taken name gets a further "-" and a suffix, so the foreign folder is left as it is.
        EXPECT_EQ(wurzel.filename().string().rfind("semvora-" + uid + "-", 0), 0u);
        ASSERT_EQ(::lstat(wurzel.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    // A variable that was unset, or empty, is unset again.
    if (lauf_alt.empty()) ::unsetenv("XDG_RUNTIME_DIR"); else ::setenv("XDG_RUNTIME_DIR", lauf_alt.c_str(), 1);
    if (tmp_alt.empty()) ::unsetenv("TMPDIR"); else ::setenv("TMPDIR", tmp_alt.c_str(), 1);
    quarvel::temp_ordner_festlegen(scratch.path());
}

TEST(SpurenLeben, LivenessOfProcessIds) {
    EXPECT_TRUE(quarvel::prozess_lebt(::getpid()));
    // Zero and negative ids address groups of processes in kill, so they must not pass as a living
    // process.
    EXPECT_FALSE(quarvel::prozess_lebt(0));
    EXPECT_FALSE(quarvel::prozess_lebt(-1));
    EXPECT_FALSE(quarvel::prozess_lebt(tote_pid()));
    // 2^40 does not fit a 32-bit process id; cut down to 32 bits it would become 0.
    EXPECT_FALSE(quarvel::prozess_lebt(1LL << 40));
}

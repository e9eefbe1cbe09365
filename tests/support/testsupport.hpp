// Helpers shared by all test executables: where the source tree and the shared corpus are,
// scratch folders that clean up after themselves, and running outside checkers.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace quarvel::testing {

// The project's source folder (SEMVORA_SOURCE_DIR when set, else the folder the tests were built from).
std::filesystem::path source_dir();

// True when the tests run under CI (the environment variable CI is set and not empty). CI has the
// shared corpus beside the checkout and every program scripts/install-deps installs, so there a
// missing corpus or program is a failure of the test that asks for it, and a skipped test fails
// its run unless it was skipped with SEMVORA_SKIP_ALLOWED (see below).
bool unter_ci();

// The shared folder beside the checkout (SEMVORA_SHARED when set, else <source>/../shared), or
// nothing when it is absent: tests that use the corpus skip then (under CI the asking test fails).
std::optional<std::filesystem::path> shared_dir();

// A path below shared/corpus, or nothing when the corpus is absent.
std::optional<std::filesystem::path> corpus_path(const std::string& relative);

// True when an executable of that name is found on PATH (under CI, a missing one also fails the
// asking test, so that a check inside "if (have_program(...))" cannot vanish).
bool have_program(const std::string& name);

struct CommandResult {
    int exit_code = -1;
    std::string output;  // standard output and standard error, interleaved
};

// Runs a command through /bin/sh (test code only: arguments are the test's own, quoted by the caller).
CommandResult run_command(const std::string& command);

// The problems the shared DOCX validator finds in a file, each without the file name, line
// number and place (places shift where paragraphs come and go), so that the problems of a
// written package can be held against those of the file it was made from.
std::set<std::string> docx_befunde(const std::filesystem::path& docx);

// Quotes one argument for /bin/sh.
std::string shell_quote(const std::string& argument);

// A fresh empty folder removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The id of a process that has ended and been reaped: no process runs under it.
long long tote_pid();

// A user starting a program for the first time, with folders of their own below root: "home",
// "appdata", "run" (mode 0700, as a runtime folder must be) and "tmp" are created.
void nutzerordner_anlegen(const std::filesystem::path& root);
// The shell words that start program as that user: "env HOME=... APPDATA=... XDG_RUNTIME_DIR=...
// TMPDIR=... program", every path quoted; the caller appends the program's words.
std::string als_neuer_nutzer(const std::filesystem::path& root, const std::string& program);

// The test process's own profile (see testmain.cpp): a fresh folder "quarvel-profil-<random>"
// below the system's temp folder with "home", "config", "data", "cache", "run" (mode 0700) and
// "tmp"; HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and TMPDIR point
// there and APPDATA is unset while the object lives. Removed with everything in it when it goes.
class EigenesProfil {
public:
    EigenesProfil();
    ~EigenesProfil();
    EigenesProfil(const EigenesProfil&) = delete;
    EigenesProfil& operator=(const EigenesProfil&) = delete;
    // The profile folder of the running test process (empty when none was made).
    static const std::filesystem::path& ordner();
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// The entries of the folder whose names begin with the prefix (none for a missing folder).
std::vector<std::filesystem::path> mit_praefix(const std::filesystem::path& ordner, std::string_view praefix);

// After all tests ran: every skipped test is named on standard output, each skip that counts
// (see SEMVORA_SKIP_ALLOWED) with "semvora-test: skipped", which CTest reads as a skip. Under CI
// a skip without that leave is a gap in the run instead: it is named as such and counted.
// Returns the number of such gaps.
int auslassungen_melden();
// Under CI, while the returned object lives (on the thread that runs the tests), a skip without
// leave is recorded as a failure of its test; elsewhere nothing.
std::unique_ptr<::testing::TestPartResultReporterInterface> auslassungen_als_fehler();

// The text of an output with its time stamps ("<Zeit>") and certificate ids ("<Kennung>")
// replaced, which differ from run to run.
std::string ohne_zeit_und_kennung(std::string text);

}  // namespace quarvel::testing

// Skips the current test for a reason that depends on neither the shared corpus nor a program
// scripts/install-deps installs (an opt-in environment variable, the user being root, the number
// of processors, a sanitizer build): such a skip stays a skip under CI. Every other skip is a
// failure there.
#define SEMVORA_SKIP_ALLOWED() GTEST_SKIP() << "(allowed under CI) "

// Skips the current test when the shared corpus is not beside the checkout.
#define SEMVORA_REQUIRE_SHARED()                                                        \
    do {                                                                                \
        if (!::quarvel::testing::shared_dir())                                          \
            GTEST_SKIP() << "shared corpus not found beside the checkout; skipped";     \
    } while (0)

#define SEMVORA_REQUIRE_PROGRAM(name)                                                   \
    do {                                                                                \
        if (!::quarvel::testing::have_program(name))                                    \
            GTEST_SKIP() << (name) << " not installed; skipped";                        \
    } while (0)

// Helpers shared by all test executables: where the source tree and the shared corpus are,
// scratch folders that clean up after themselves, and running outside checkers.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace quarvel::testing {

// The project's source folder (SEMVORA_SOURCE_DIR when set, else the folder the tests were built from).
std::filesystem::path source_dir();

// The shared folder beside the checkout (SEMVORA_SHARED when set, else <source>/../shared), or
// nothing when it is absent: tests that use the corpus skip then.
std::optional<std::filesystem::path> shared_dir();

// A path below shared/corpus, or nothing when the corpus is absent.
std::optional<std::filesystem::path> corpus_path(const std::string& relative);

// True when an executable of that name is found on PATH.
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

// The text of an output with its time stamps ("<Zeit>") and certificate ids ("<Kennung>")
// replaced, which differ from run to run.
std::string ohne_zeit_und_kennung(std::string text);

}  // namespace quarvel::testing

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

// The built program, started as a new user would start it: its own home, runtime and temp folders.
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using quarvel::testing::run_command;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

class Programm : public ::testing::Test {
protected:
    void SetUp() override {
        quarvel::testing::nutzerordner_anlegen(scratch_.path());
    }
    quarvel::testing::CommandResult starte(const std::string& worte) const {
        return run_command(quarvel::testing::als_neuer_nutzer(scratch_.path(), SEMVORA_PROGRAMM) + " " + worte);
    }
    fs::path wurzel() const { return scratch_ / "run" / "semvora"; }
    fs::path ordner(const std::string& name, const std::string& marker, bool alt) const {
        const fs::path p = wurzel() / name;
        fs::create_directories(p);
        write_file(p / "Kaufvertrag Meier.docx", "document");
        if (!marker.empty()) write_file(p / ".semvora_lauf", marker);
        if (alt) fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(2));
        return p;
    }
    ScratchDir scratch_;
};

}  // namespace

TEST_F(Programm, UsageAndExitStatus) {
    // no words open the window; without a display its start fails with a report and status 1
    const auto ohne = run_command("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                  quarvel::testing::als_neuer_nutzer(scratch_.path(), SEMVORA_PROGRAMM));
    EXPECT_EQ(ohne.exit_code, 1);
    EXPECT_NE(ohne.output.find("Semvora konnte nicht gestartet werden."), std::string::npos) << ohne.output;
    const auto hilfe = starte("--help");
    EXPECT_EQ(hilfe.exit_code, 0);
    EXPECT_NE(hilfe.output.find("Aufruf: Semvora"), std::string::npos);
    EXPECT_NE(hilfe.output.find("--json-out"), std::string::npos);
    // the Word job child with a job file that is not there answers "unknown job" and ends with 1
    const auto kind = starte("--word-worker " + (scratch_ / "job.json").string() + " " + (scratch_ / "result.json").string());
    EXPECT_EQ(kind.exit_code, 1);
    EXPECT_NE(kind.output.find("unbekannte Auftragsart"), std::string::npos) << kind.output;
    // no words: no sweep, so no temp root either
    EXPECT_FALSE(fs::exists(scratch_ / "tmp" / ("semvora-" + std::to_string(::geteuid()))));
}

TEST_F(Programm, ACommandLineRunSweepsTheTempRoot) {
    fs::create_directories(wurzel());
    ::chmod(wurzel().c_str(), 0700);
    const auto alt = ordner("semvora_flat_alt", "", true);
    const auto jung = ordner("semvora_flat_jung", "", false);
    const auto lebend = ordner("semvora_native_lebend", std::to_string(::getpid()), true);
    const auto tot = ordner("semvora_native_tot", std::to_string(quarvel::testing::tote_pid()), true);
    const auto fremd = ordner("anderes_programm", "", true);

    const auto lauf = starte("alt.docx neu.docx");
    EXPECT_EQ(lauf.exit_code, 2) << lauf.output;
    EXPECT_NE(lauf.output.find("alt.docx wurde nicht gefunden"), std::string::npos);
    EXPECT_FALSE(fs::exists(alt));
    EXPECT_FALSE(fs::exists(tot));
    EXPECT_TRUE(fs::exists(lebend));
    EXPECT_TRUE(fs::exists(fremd));
    // the young one survives the start sweep and goes with the exit sweep of the same run
    EXPECT_FALSE(fs::exists(jung));
    // nothing of the run landed in the shared temp folder
    EXPECT_TRUE(fs::is_empty(scratch_ / "tmp"));
    const fs::path log = scratch_ / "home" / ".semvora" / "diagnose.log";
    if (fs::exists(log)) {
        EXPECT_EQ(quarvel::testing::read_file(log).find("Kaufvertrag"), std::string::npos);
    }
}

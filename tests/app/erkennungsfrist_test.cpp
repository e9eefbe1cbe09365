// The time limit of text recognition through both built programs, with a stand-in for the
// Tesseract program that never finishes a page: the progress lines on the error stream, the
// sentence that ends the run, nothing written, nothing left in the temp folders.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scanbau.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using quarvel::testing::read_file;
using quarvel::testing::run_command;
using quarvel::testing::shell_quote;

namespace {

// Answers the questions for its version and languages at once and reads every image forever.
constexpr const char* LANGSAME_ERKENNUNG = R"(#!/bin/sh
case "$*" in
  *--list-langs*) printf 'List of available languages in "/usr/share/tesseract-ocr/5/tessdata/" (3):\ndeu\neng\nosd\n'; exit 0 ;;
  *--version*) echo 'tesseract 5.3.0'; exit 0 ;;
esac
exec sleep 120
)";

class Erkennungsfrist : public ::testing::Test {
protected:
    void SetUp() override {
        quarvel::testing::nutzerordner_anlegen(scratch_.path());
        fs::create_directories(scratch_ / "werkzeug");
        fs::create_directories(scratch_ / "aus");
        quarvel::testing::write_file(scratch_ / "werkzeug" / "tesseract", LANGSAME_ERKENNUNG);
        fs::permissions(scratch_ / "werkzeug" / "tesseract", fs::perms::owner_all);
        const std::vector<quarvel::testing::Scanseite> seiten{
            quarvel::testing::vertragsseite(1), quarvel::testing::vertragsseite(2), quarvel::testing::vertragsseite(3)};
        quarvel::testing::scan_pdf(scratch_ / "alt.pdf", seiten, 100);
        quarvel::testing::scan_pdf(scratch_ / "neu.pdf", seiten, 100);
    }
    // Runs the program as a new user with the stand-in first on the search path; the error stream
    // goes to err().
    quarvel::testing::CommandResult starte(const std::string& programm, const std::vector<std::string>& worte) {
        std::string b = "PATH=" + shell_quote((scratch_ / "werkzeug").string()) + ":\"$PATH\" " +
                        quarvel::testing::als_neuer_nutzer(scratch_.path(), programm);
        for (const std::string& w : worte) b += " " + shell_quote(w);
        return run_command("{ " + b + " 2>" + shell_quote((scratch_ / "fehler.txt").string()) + "; }");
    }
    std::string err() const { return read_file(scratch_ / "fehler.txt"); }
    std::string pfad(const std::string& name) const { return (scratch_ / name).string(); }
    void temp_leer() const {
        EXPECT_TRUE(fs::is_empty(scratch_ / "tmp"));
        const fs::path wurzel = scratch_ / "run" / "semvora";
        if (fs::exists(wurzel)) {
            EXPECT_TRUE(fs::is_empty(wurzel));
        }
    }
    quarvel::testing::ScratchDir scratch_;
};

TEST_F(Erkennungsfrist, TheMachineCommandLineReportsPagesOnTheErrorStreamAndEndsAtTheLimit) {
    const auto beginn = std::chrono::steady_clock::now();
    const auto lauf = starte(SEMVORA_CLI_PROGRAMM, {pfad("alt.pdf"), pfad("neu.pdf"), "--json", "--out", pfad("aus/v.pdf"),
                                                    "--ocr-time-limit", "6"});
    EXPECT_LT(std::chrono::steady_clock::now() - beginn, std::chrono::seconds(20));
    EXPECT_EQ(lauf.exit_code, 1) << lauf.output << err();
    // standard output carries no line of progress (and no JSON, as the run ended without a result)
    EXPECT_EQ(lauf.output, "");
    // one progress line five seconds in (the stand-in reads no page), before the closing sentence
    const std::size_t fortschritt = err().find("Texterkennung alt.pdf: 0 von 3 Seiten gelesen (");
    EXPECT_NE(fortschritt, std::string::npos) << err();
    EXPECT_LT(fortschritt, err().find("Die Texterkennung hat"));
    EXPECT_NE(err().find("Die Texterkennung hat die Zeitvorgabe von 6 Sekunden erreicht; der Lauf endet, ohne "
                         "weitere Ausgaben zu schreiben. Gelesen: 0 von 3 Seiten. Die gelesenen Seiten bleiben gespeichert"),
              std::string::npos)
        << err();
    EXPECT_TRUE(fs::is_empty(scratch_ / "aus"));
    temp_leer();
}

TEST_F(Erkennungsfrist, TheMainCommandLineEndsWithTheSentenceInTheRunsLanguageAndRefusesABadLimit) {
    const auto lauf = starte(SEMVORA_PROGRAMM, {pfad("alt.pdf"), pfad("neu.pdf"), "-o", pfad("aus"), "--pdf", "--lang", "en",
                                                "--ocr-time-limit", "0.5"});
    EXPECT_EQ(lauf.exit_code, 1) << lauf.output << err();
    EXPECT_NE(lauf.output.find("Text recognition reached its time limit of 0.5 seconds; the run ends without writing any "
                               "further output. Read: 0 of 3 pages. The pages read are kept"),
              std::string::npos)
        << lauf.output;
    EXPECT_EQ(err().find("Text recognition alt.pdf"), std::string::npos) << err();  // under five seconds: no progress line
    EXPECT_TRUE(fs::is_empty(scratch_ / "aus"));
    temp_leer();

    for (const char* falsch : {"0", "-3", "bald"}) {
        const auto r = starte(SEMVORA_PROGRAMM, {pfad("alt.pdf"), pfad("neu.pdf"), "--ocr-time-limit", falsch});
        EXPECT_EQ(r.exit_code, 2) << falsch << r.output << err();
    }
}

}  // namespace

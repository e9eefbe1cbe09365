/*
 * Checks the masking of paths and user names in text and the diagnostic log that records failures
 * through it. The Verdecken tests compare input with masked output directly. The DiagLog tests
 * raise exceptions, call the log functions from inside the handler, then read back the log text
 * and the counter of silent failures. That counter outlives a single test, so the fixture sets it
 * to zero first. The later tests cover label cutting, rotation at a size limit, parallel writers
 * and a folder that cannot be created.
 */
#include "quarvel/frame/diag.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quarvel/base/error.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
using quarvel::testing::ScratchDir;

namespace {

// Points the log at a scratch folder for the test's lifetime.
class DiagLog : public ::testing::Test {
protected:
    void SetUp() override { quarvel::stille_zuruecksetzen(); }
    // Must stay declared before log_, whose initializer builds its path from it; members are also
    // destroyed in reverse order, so the folder outlasts the log redirection.
    ScratchDir scratch_;
    quarvel::testing::LogOrdner log_{scratch_ / "log"};
};

struct KaputtesLesen : quarvel::Error {
    using Error::Error;
    // The log prints this name in front of the message, where a standard exception shows its type
    // such as std::runtime_error.
    const char* kind() const noexcept override { return "KaputtesLesen"; }
};

}  // namespace

TEST(Verdecken, MasksPathsNamesAndUsersAsDocumented) {
    struct Fall {
        const char* text;
        const char* erwartet;
    };
    // The hex tokens are fixed, so equal input must give equal tokens. Nutzer, nutzer and NUTZER
    // all become 3097525b, which shows that case is folded first. A file name may contain blanks,
    // so the mask also takes the words before it: "a.pdf b.pdf" yields one token, not two.
    const std::vector<Fall> faelle = {
        {"Datei C:\\Users\\Nutzer\\Akten\\Kaufvertrag.docx fehlt", "Datei <Datei 487ffda9, Art docx> fehlt"},
        {"Vertrag final.pdf", "<Datei 1f4a9a45, Art pdf>"},
        {"a.pdf b.pdf", "<Datei 9603d282, Art pdf>"},
        {"Fehler beim Lesen von Anlage.docx", "<Datei 8dc5c332, Art docx>"},
        {"C:\\Users\\Nutzer\\AppData\\Local\\Programs\\gui", "C:\\Users\\<Benutzer 3097525b>\\AppData\\Local\\Programs\\gui"},
        {"/home/nutzer/notizen", "/home/<Benutzer 3097525b>/notizen"},
        {"/Users/NUTZER/x", "/Users/<Benutzer 3097525b>/x"},
        {"", ""},
        {"kein Pfad hier", "kein Pfad hier"},
        // the extension must end at a word boundary
        {"datei.pdfx und /a/b.docx_alt", "datei.pdfx und /a/b.docx_alt"},
        // upper-case extension: the value is taken from the lower-cased text
        {"VERTRAG FINAL.PDF", "<Datei 1f4a9a45, Art pdf>"},
    };
    for (const auto& fall : faelle) EXPECT_EQ(quarvel::verdecken(fall.text), fall.erwartet) << fall.text;
}

TEST(Verdecken, PathsAreMaskedBeforeNamesAndUsers) {
    // The blank inside "Kauf vertrag.pdf" must not end the path early, or "vertrag.pdf" would be
    // masked alone and leave the folder and the user readable.
    const std::string aus = quarvel::verdecken("lesen: /home/anna/Akten/Kauf vertrag.pdf | weiter");
    EXPECT_EQ(aus.find("anna"), std::string::npos);
    EXPECT_EQ(aus.find("Kauf"), std::string::npos);
    EXPECT_NE(aus.find("lesen: <Datei "), std::string::npos) << aus;
    EXPECT_NE(aus.find(", Art pdf> | weiter"), std::string::npos) << aus;
}

TEST_F(DiagLog, SilentFailureIsCountedAndWrittenMasked) {
    try {
        throw fs::filesystem_error("open failed", fs::path("/home/nutzer/Akten/Kaufvertrag.docx"),
                                   std::make_error_code(std::errc::permission_denied));
    } catch (const std::exception&) {
        // No exception is passed in; the function reports the one being handled, so the call has
        // to stand inside the catch block.
        quarvel::stille_ausnahme("spuren.kennzeichne:133");
    }
    EXPECT_EQ(quarvel::stille_anzahl(), 1);
    const std::string text = log_.text();
    EXPECT_NE(text.find(" INFO still:spuren.kennzeichne:133 | "), std::string::npos) << text;
    EXPECT_NE(text.find("filesystem_error"), std::string::npos) << text;
    EXPECT_NE(text.find("<Datei "), std::string::npos) << text;
    EXPECT_EQ(text.find("Kaufvertrag"), std::string::npos) << text;
    EXPECT_EQ(text.find("nutzer"), std::string::npos) << text;
    // "2026-03-01 14:05:09,042 INFO ..."
    ASSERT_GE(text.size(), 24u);
    // The stamp takes 23 characters: 10 for the date, a blank, 8 for the time, a comma and 3 for
    // milliseconds. The level therefore starts at index 23.
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[10], ' ');
    EXPECT_EQ(text[19], ',');
    EXPECT_EQ(text.substr(23, 6), " INFO ");
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(DiagLog, NestedFailuresAndProjectKindsAreReportedOnOneLine) {
    try {
        try {
            throw std::runtime_error("zip broken\nsecond line");
        } catch (...) {
            // Has to run while the first exception is being handled, because that is the one it
            // attaches as the cause. The log then walks from the outer to the inner one.
            std::throw_with_nested(KaputtesLesen("reading stopped"));
        }
    } catch (...) {
        quarvel::log_exception("extract.lesen");
    }
    const std::string text = log_.text();
    // The line break inside the inner message comes out as " | ", so one failure stays one line in
    // the file.
    EXPECT_NE(text.find("extract.lesen | KaputtesLesen: reading stopped | verursacht durch: std::runtime_error: "
                        "zip broken | second line\n"),
              std::string::npos)
        << text;
    // log_exception writes without counting; the counter belongs to stille_ausnahme.
    EXPECT_EQ(quarvel::stille_anzahl(), 0);
}

TEST_F(DiagLog, OutsideAHandlerNothingIsWrittenButTheCountGrows) {
    quarvel::log_exception("nirgends");
    // With no exception in flight there is nothing to describe, yet the call still counts as one
    // silent failure.
    quarvel::stille_ausnahme("auch.nirgends");
    EXPECT_EQ(log_.text(), "");
    EXPECT_EQ(quarvel::stille_anzahl(), 1);
    quarvel::stille_zuruecksetzen();
    EXPECT_EQ(quarvel::stille_anzahl(), 0);
}

TEST_F(DiagLog, ExpectedFailureIsWrittenButNotCounted) {
    try {
        throw std::runtime_error("no engine");
    } catch (...) {
        quarvel::erwartetes_fehlschlagen("ocr.systemerkennung");
    }
    EXPECT_NE(log_.text().find("erwartet:ocr.systemerkennung | std::runtime_error: no engine"), std::string::npos);
    EXPECT_EQ(quarvel::stille_anzahl(), 0);
}

TEST_F(DiagLog, LongLabelIsCutTo200Characters) {
    const std::string label = std::string(150, 'a') + std::string(150, 'b');
    try {
        throw std::runtime_error("x");
    } catch (...) {
        quarvel::stille_ausnahme(label);
    }
    // The label has 300 characters, so the cut keeps all 150 a's and the first 50 b's.
    EXPECT_NE(log_.text().find("still:" + label.substr(0, 200) + " | "), std::string::npos);
    // multi-byte characters are counted as characters, not bytes
    std::string umlaute;
    for (int i = 0; i < 300; ++i) umlaute += "\xc3\xa4";
    try {
        throw std::runtime_error("y");
    } catch (...) {
        quarvel::stille_ausnahme(umlaute);
    }
    // Each character here takes two bytes, so 200 characters are 400 bytes. A cut by bytes would
    // leave just 100 of them.
    EXPECT_NE(log_.text().find("still:" + umlaute.substr(0, 400) + " | "), std::string::npos);
}

TEST_F(DiagLog, NoteIsMaskedContextIsNot) {
    quarvel::log_note("nachweis.schluessel", "stored without protection in /home/nutzer/.config");
    EXPECT_NE(log_.text().find("nachweis.schluessel | stored without protection in /home/<Benutzer 3097525b>/.config"),
              std::string::npos);
}

TEST_F(DiagLog, LineReachingTheLimitRotatesTheFile) {
    fs::create_directories(log_.datei().parent_path());
    quarvel::testing::write_file(log_.datei().parent_path() / "diagnose.log.1", "oldest\n");
    // The file holds 524229 bytes, 59 short of 524288. The note adds a stamp, level, context and
    // 80 characters, about 120 bytes, and so crosses the limit.
    quarvel::testing::write_file(log_.datei(), std::string(524288 - 60, 'x') + "\n");
    quarvel::log_note("kontext", std::string(80, 'y'));
    // The size is that of the prepared file, which proves that it was moved here and replaced the
    // "oldest" backup instead of being appended to it.
    EXPECT_EQ(fs::file_size(log_.datei().parent_path() / "diagnose.log.1"), 524288u - 59);
    EXPECT_LT(fs::file_size(log_.datei()), 200u);
    EXPECT_NE(log_.text().find("kontext | " + std::string(80, 'y')), std::string::npos);
}

TEST_F(DiagLog, ConcurrentFailuresAreAllCountedAndLinesStayWhole) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) {
                try {
                    throw std::runtime_error(std::string(200, 'z'));
                } catch (...) {
                    quarvel::stille_ausnahme("test.parallel");
                }
            }
        });
    // Counter and file are read after all threads have ended; 8 threads with 50 failures each give
    // 400. At roughly 270 bytes a line the file stays well below the rotation limit, so every line
    // is still in it.
    for (auto& t : threads) t.join();
    EXPECT_EQ(quarvel::stille_anzahl(), 400);
    std::ifstream in(log_.datei());
    int zeilen = 0;
    for (std::string zeile; std::getline(in, zeile); ++zeilen)
        EXPECT_NE(zeile.find("still:test.parallel | std::runtime_error: " + std::string(200, 'z')), std::string::npos);
    EXPECT_EQ(zeilen, 400);
}

TEST_F(DiagLog, UnwritableFolderMeansNoLogAndNoFailure) {
    quarvel::testing::write_file(scratch_.path() / "datei", "x");
    // The parent "datei" is a regular file, so no folder can be created beneath it, whatever
    // rights the test runs with.
    quarvel::diagnose_ordner_festlegen(scratch_.path() / "datei" / "log");
    quarvel::log_note("a", "b");
    try {
        throw std::runtime_error("x");
    } catch (...) {
        quarvel::stille_ausnahme("a.b");
    }
    EXPECT_EQ(quarvel::stille_anzahl(), 1);
}

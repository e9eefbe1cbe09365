// The Word redline quotes both versions exactly: LibreOffice, accepting all changes of a redline
// the program wrote from real document pairs, reads the revised file's words, and rejecting them
// the original's. The texts are taken from the input files, never from the comparison result.
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using quarvel::testing::corpus_path;
using quarvel::testing::run_command;
using quarvel::testing::ScratchDir;
using quarvel::testing::shell_quote;

namespace {

struct Paar {
    const char* ordner;
    const char* endung;
};

// The words of a text, blank-separated, in lower case (ASCII letters suffice for these pairs).
std::string woerter(const std::string& t) {
    std::string out;
    for (std::size_t i = 0; i < t.size();) {
        while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
        std::size_t e = i;
        while (e < t.size() && !std::isspace(static_cast<unsigned char>(t[e]))) ++e;
        if (e > i) out += (out.empty() ? "" : " ") + t.substr(i, e - i);
        i = e;
    }
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Text pairs compare letter case folded: the program takes unchanged words from the revised
// version, and case-insensitive matching is its default for text files. No entry of a text pair
// other than a move holds the same words before and after (a line wrapped anew is no change).
TEST(RedlineGegenEingaben, AcceptGivesTheRevisedAndRejectTheOriginalWords) {
    SEMVORA_REQUIRE_SHARED();
    if (!quarvel::testing::have_program("soffice") || !fs::exists("/usr/lib/python3/dist-packages/uno.py"))
        GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    const std::vector<Paar> text = {
        {"txt-gpl-2-vs-gpl-3", ".txt"},           {"txt-rfc2822-vs-rfc5322", ".txt"},
        {"txt-mpl-1.1-vs-2.0", ".txt"},           {"txt-gfdl-1.2-vs-1.3", ".txt"},
        {"txt-lgpl-2.0-vs-2.1", ".txt"},          {"txt-github-privacy-statement-2019", ".txt"},
        {"txt-github-terms-of-service-2019", ".txt"},
    };
    const std::vector<Paar> word = {
        {"docx-docx4j-contributor-agreement-2013-vs-2018", ".docx"},
        {"docx-pandoc-inline-formatting-one-word", ".docx"},
        {"docx-poi-testdocument-sentence-added", ".docx"},
    };
    ScratchDir scratch;
    quarvel::testing::nutzerordner_anlegen(scratch.path());
    const fs::path werkzeug = quarvel::testing::source_dir() / "tools" / "redline_gegen_eingaben.py";
    for (const auto& [gruppe, falten] : {std::pair{&text, true}, std::pair{&word, false}}) {
        std::string tripel;
        for (const Paar& p : *gruppe) {
            const fs::path a = *corpus_path(std::string("pairs/") + p.ordner + "/a" + p.endung);
            const fs::path b = *corpus_path(std::string("pairs/") + p.ordner + "/b" + p.endung);
            const fs::path aus = scratch / "aus" / p.ordner;
            fs::create_directories(aus);
            const fs::path json = aus / "ergebnis.json";
            const auto lauf = run_command(quarvel::testing::als_neuer_nutzer(scratch.path(), SEMVORA_PROGRAMM) + " " +
                                          shell_quote(a.string()) + " " + shell_quote(b.string()) + " -o " +
                                          shell_quote(aus.string()) + " --json-out " + shell_quote(json.string()));
            ASSERT_EQ(lauf.exit_code, 0) << p.ordner << "\n" << lauf.output;
            if (falten) {
                for (const auto& e : nlohmann::json::parse(quarvel::testing::read_file(json))["abweichungen"]) {
                    if (e["art"] == "move") continue;
                    EXPECT_NE(woerter(e["alt"]), woerter(e["neu"])) << p.ordner << " " << e.dump();
                }
            }
            tripel += " " + shell_quote(a.string()) + " " + shell_quote(b.string()) + " " +
                      shell_quote((aus / "Semvora a vs b.docx").string());
        }
        const auto pruefung = run_command("/usr/bin/python3 " + shell_quote(werkzeug.string()) + tripel +
                                          (falten ? " --fold-case" : ""));
        EXPECT_EQ(pruefung.exit_code, 0) << pruefung.output;
    }
}

}  // namespace

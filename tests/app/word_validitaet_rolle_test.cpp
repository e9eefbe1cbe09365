// The validity check's command-line role: one block per file in argument order, its exit codes,
// and the program's start-up dispatch leading to it.
#include "quarvel/app/word_validitaet_rolle.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "tests/reading/docx_paket.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
namespace qt = quarvel::testing;

TEST(WordValiditaetRolle, PrintsOneBlockPerFileAndAnswersByStatus) {
    qt::ScratchDir dir;
    qt::docx_schreiben(dir / "gut.docx", {qt::absatz("gut")});
    qt::docx_schreiben(dir / "schlecht.docx", {"<w:p><w:r><w:t>a</w:t></w:r><w:pPr/></w:p>"});
    qt::write_file(dir / "kein.docx", "kein Paket");
    const std::string gut = (dir / "gut.docx").string(), schlecht = (dir / "schlecht.docx").string();
    std::ostringstream out, err;
    EXPECT_EQ(quarvel::word_validitaet_main({"--word-validitaet"}, out, err), 2);
    EXPECT_THAT(out.str(), ::testing::StartsWith("Aufruf: semvora --word-validitaet DATEI.docx"));
    out.str("");
    EXPECT_EQ(quarvel::word_validitaet_main({"--word-validitaet", schlecht, gut}, out, err), 1);
    EXPECT_EQ(out.str(), "FEHLER  " + schlecht + "\n   - document.xml: pPr nicht an erster Stelle\nOK      " + gut + "\n");
    out.str("");
    EXPECT_EQ(quarvel::word_validitaet_main({"--word-validitaet", (dir / "kein.docx").string(), gut}, out, err), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_THAT(err.str(), ::testing::StartsWith("FEHLER  " + (dir / "kein.docx").string() + ": nicht pruefbar: "));

    // the program hands the switch to the role before anything else
    const auto lauf = qt::run_command(qt::shell_quote(SEMVORA_PROGRAMM) + " --word-validitaet " + qt::shell_quote(gut));
    EXPECT_EQ(lauf.exit_code, 0);
    EXPECT_EQ(lauf.output, "OK      " + gut + "\n");
}

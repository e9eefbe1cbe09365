// The native Word redline end to end, proved against its inputs by programs it did not write:
// revised versions are made from corpus documents by LibreOffice (a word replaced, a phrase made
// bold, a paragraph moved, one deleted, one inserted); LibreOffice accepting all changes of the
// redline must give the revised file's words and rejecting them the original's; the validator
// finds nothing the revised file does not have itself; the parts no change touches are the
// revised file's bytes; every revision carries the fixed date; no work folder stays.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "quarvel/base/text.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/native_docx.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "tests/native/lo_werkzeug.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
using quarvel::testing::run_command;
using quarvel::testing::ScratchDir;
using quarvel::testing::shell_quote;
using testing::libreoffice_da;
using testing::werkzeug;

// The parts no change touches. The numbering part is not among them: it gains the original's
// list definitions that the revised file lacks, for the deleted paragraphs.
bool traegt_sich_selbst(const std::string& name) {
    return name == "word/styles.xml" || name.starts_with("word/media/") ||
           ((name.starts_with("word/header") || name.starts_with("word/footer")) && name.ends_with(".xml"));
}

int native_ordner() {
    int n = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(temp_ordner()))
        if (e.path().filename().string().starts_with(std::string(NATIVE_PRAEFIX))) ++n;
    return n;
}

NativeErgebnis bauen(const fs::path& alt, const fs::path& neu, const fs::path& aus) {
    NativeAuftrag a;
    a.old_path = alt;
    a.new_path = neu;
    a.output_path = aus;
    a.lang = "de";
    ::setenv("SOURCE_DATE_EPOCH", "0", 1);
    NativeErgebnis e = build_native_trackchanges_docx(a);
    ::unsetenv("SOURCE_DATE_EPOCH");
    return e;
}

TEST(NativeRundlauf, LibreOfficeEditsOfCorpusDocumentsComeBackExactly) {
    SEMVORA_REQUIRE_SHARED();
    if (!libreoffice_da()) GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    ScratchDir tmp;
    std::string tripel;
    for (const std::string name : {"sample-docx", "Bug51170", "testWORD_various", "headers_footers"}) {
        const fs::path alt = *quarvel::testing::corpus_path("single/docx/" + name + ".docx");
        const fs::path neu = tmp / (name + "-b.docx"), aus = tmp / (name + "-redline.docx");
        const auto bearbeitet = run_command(werkzeug("lo_bearbeiten.py") + " " + shell_quote(alt.string()) + " " +
                                            shell_quote(neu.string()));
        ASSERT_EQ(bearbeitet.exit_code, 0) << bearbeitet.output;
        const int vorher = native_ordner();
        const NativeErgebnis e = bauen(alt, neu, aus);
        EXPECT_EQ(native_ordner(), vorher) << name;
        EXPECT_GE(e.result.words_inserted, 10) << name;
        EXPECT_GE(e.result.words_deleted, 3) << name;
        tripel += " " + shell_quote(alt.string()) + " " + shell_quote(neu.string()) + " " + shell_quote(aus.string());

        const std::set<std::string> eigene = quarvel::testing::docx_befunde(neu);
        for (const std::string& b : quarvel::testing::docx_befunde(aus))
            EXPECT_TRUE(eigene.count(b)) << name << ": " << b;

        const zip::Archive quelle = zip::Archive::open(neu), ziel = zip::Archive::open(aus);
        for (const zip::Entry& eintrag : quelle.entries()) {
            if (!traegt_sich_selbst(eintrag.name)) continue;
            const zip::Entry* gegen = ziel.find(eintrag.name);
            ASSERT_TRUE(gegen) << name << ": " << eintrag.name;
            EXPECT_TRUE(quelle.read(eintrag, 1 << 26) == ziel.read(*gegen, 1 << 26)) << name << ": " << eintrag.name;
        }
        const std::string haupt = ziel.read(*ziel.find("word/document.xml"), 1 << 26);
        int daten = 0;
        for (std::size_t pos = 0; (pos = haupt.find("w:date=\"", pos)) != std::string::npos; pos += 8, ++daten)
            EXPECT_EQ(haupt.substr(pos + 8, 20), "1970-01-01T00:00:00Z") << name;
        EXPECT_GT(daten, 0) << name;
    }
    const auto pruefung = run_command(werkzeug("redline_gegen_eingaben.py") + tripel);
    EXPECT_EQ(pruefung.exit_code, 0) << pruefung.output;
}

// Only the original is a Word package: its package carries the redline with every change written
// from the user's original to their revised text file, and the change list keeps those roles.
TEST(NativeRundlauf, OriginalDocxAgainstRevisedTextKeepsTheUsersRoles) {
    SEMVORA_REQUIRE_SHARED();
    ScratchDir tmp;
    const fs::path alt = *quarvel::testing::corpus_path("single/docx/sample-docx.docx");
    std::vector<std::u32string> absaetze = reading::extract(alt).paragraphs;
    ASSERT_GE(absaetze.size(), 6u);
    absaetze[1] += U" Neuer Schlusssatz hier.";
    absaetze.erase(absaetze.begin() + 3);
    std::string text;
    for (const auto& a : absaetze) text += text::to_utf8(a) + "\n";
    quarvel::testing::write_file(tmp / "neu.txt", text);
    const fs::path aus = tmp / "redline.docx";
    const NativeErgebnis e = bauen(alt, tmp / "neu.txt", aus);
    bool eingefuegt = false;
    for (const engine::ChangeRecord& c : e.result.changes)
        if (text::to_utf8(c.new_text).find("Neuer Schlusssatz") != std::string::npos &&
            text::to_utf8(c.old_text).find("Neuer Schlusssatz") == std::string::npos)
            eingefuegt = true;
    EXPECT_TRUE(eingefuegt);
    EXPECT_GE(e.result.words_inserted, 3);
    EXPECT_GE(e.result.words_deleted, 1);
    if (!libreoffice_da()) GTEST_SKIP() << "LibreOffice with python3-uno not installed; round trip skipped";
    const auto pruefung = run_command(werkzeug("redline_gegen_eingaben.py") + " " + shell_quote(alt.string()) + " " +
                                      shell_quote((tmp / "neu.txt").string()) + " " + shell_quote(aus.string()) +
                                      " --fold-case");
    EXPECT_EQ(pruefung.exit_code, 0) << pruefung.output;
}

}  // namespace
}  // namespace quarvel::native

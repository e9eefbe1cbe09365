/*
 * Checks how fertigstellen turns the bytes of a PDF plus a Fertigstellung (destinations, links,
 * outline, metadata, attachments) into a file on disk. Each success case draws a small document
 * with seiten, writes it into its own ScratchDir and has qpdf check the result before reading it
 * back. Reading back goes through external programs and the helpers in tests/support, so the
 * written file itself is judged. The failure case looks at what remains in the directory instead.
 */
#include "quarvel/base/pdf_write.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarvel/base/layout.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::pdf_write {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::ScratchDir;

// A document of n pages with one line of text each, as the layout layer draws it.
std::string seiten(int n) {
    layout::Story story;
    for (int i = 1; i <= n; ++i) {
        layout::Absatzstil s;
        story.push_back(std::make_shared<layout::Absatz>(layout::Text{{"Seite " + std::to_string(i), {}, ""}}, s));
        if (i < n) story.push_back(std::make_shared<layout::Seitenumbruch>());
    }
    return layout::setzen(story, layout::seitenvorlage(layout::A4_BREITE, layout::A4_HOEHE, 50, 50, 50, 50)).pdf;
}

// Asks qpdf for the outline section alone and takes the array out of its JSON, so nesting shows up
// as kids and the folding state as open.
nlohmann::json gliederung(const fs::path& pfad) {
    return nlohmann::json::parse(
        testing::run_command("qpdf --json --json-key=outlines " + testing::shell_quote(pfad.string())).output)["outlines"];
}

TEST(PdfWrite, DestinationsLinksAndANestedOutline) {
    ScratchDir ordner;
    Fertigstellung f;
    // Page numbers count from 1. The second a would move the name to page 3, and page 9 lies
    // beyond the three pages drawn.
    f.ziele = {{"a", 1, 10, 800}, {"b", 2, 10, 700}, {"a", 3, 0, 0}, {"weit", 9, 0, 0}};
    // The second link sits on a real page but names nothing placed; the third names a placed
    // destination but sits on page 7 of 3, so only its page can rule it out.
    f.verweise = {{1, 10, 10, 50, 20, "b"}, {2, 10, 10, 50, 20, "fehlt"}, {7, 10, 10, 50, 20, "a"}};
    // The third field is the nesting level, the fourth whether the entry starts unfolded. Leer
    // refers to no placed destination, so the three entries at level 0 leave two roots below.
    f.gliederung = {{"Eins", "a", 0, false}, {"Eins.a", "b", 1, false}, {"Eins.b", "a", 1, false},
                    {"Zwei", "b", 0, true},  {"Zwei.a", "a", 1, false}, {"Leer", "fehlt", 0, false}};
    f.gliederung_zeigen = true;
    const fs::path pfad = ordner / "a.pdf";
    fertigstellen(seiten(3), f, pfad);
    ASSERT_TRUE(testing::qpdf_sauber(pfad));
    // The first placement of a name wins; a page that does not exist places nothing.
    EXPECT_EQ(testing::pdf_ziele(pfad), (std::map<std::string, int>{{"a", 1}, {"b", 2}}));
    // Only the link to a placed destination on an existing page is written.
    const auto verweise = testing::pdf_verweise(pfad);
    ASSERT_EQ(verweise.size(), 1u);
    EXPECT_EQ(verweise[0].seite, 1);
    EXPECT_EQ(verweise[0].ziel, "b");
    const auto g = gliederung(pfad);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0]["title"], "Eins");
    EXPECT_EQ(g[0]["kids"].size(), 2u);
    EXPECT_EQ(g[1]["kids"][0]["title"], "Zwei.a");
    EXPECT_EQ(g[0]["open"], false);
    EXPECT_EQ(g[1]["open"], true);
    // qdf mode without object streams writes the catalog as plain text, which lets grep find the
    // key; -a keeps grep from treating the file as binary.
    EXPECT_THAT(testing::run_command("qpdf --qdf --object-streams=disable " + testing::shell_quote(pfad.string()) +
                                     " - | grep -a PageMode")
                    .output,
                HasSubstr("/PageMode /UseOutlines"));
}

// Links and outline entries that jump straight to a place need no destination; one whose page
// does not exist is left out.
TEST(PdfWrite, JumpsStraightToAPlace) {
    ScratchDir ordner;
    Fertigstellung f;
    f.verweise = {{.seite = 1, .x0 = 10, .y0 = 10, .x1 = 50, .y1 = 20, .sprung_seite = 2, .sprung_x = 0, .sprung_y = 400},
                  {.seite = 1, .x0 = 10, .y0 = 30, .x1 = 50, .y1 = 40, .sprung_seite = 5}};
    f.gliederung = {{.titel = "Zwei", .sprung_seite = 2, .sprung_y = 400}, {.titel = "Fuenf", .sprung_seite = 5}};
    const fs::path pfad = ordner / "a.pdf";
    fertigstellen(seiten(2), f, pfad);
    ASSERT_TRUE(testing::qpdf_sauber(pfad));
    const auto verweise = testing::pdf_verweise(pfad);
    ASSERT_EQ(verweise.size(), 1u);
    EXPECT_EQ(verweise[0].sprung_seite, 2);
    EXPECT_DOUBLE_EQ(verweise[0].sprung_y, 400);
    const auto g = testing::pdf_gliederung(pfad);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].titel, "Zwei");
    EXPECT_EQ(g[0].seite, 2);
    EXPECT_TRUE(testing::pdf_ziele(pfad).empty());
}

TEST(PdfWrite, SecondPassKeepsWhatTheFirstWrote) {
    ScratchDir ordner;
    const fs::path pfad = ordner / "b.pdf";
    Fertigstellung erste;
    erste.ziele = {{"x", 1, 0, 100}};
    erste.gliederung = {{"Erste", "x"}};
    fertigstellen(seiten(2), erste, pfad);
    Fertigstellung zweite;
    zweite.verweise = {{2, 0, 0, 10, 10, "x"}};  // to a destination of the first pass
    zweite.gliederung = {{"Zweite", "x"}};
    // The file is read completely before the call starts, so one path can serve as source and
    // target. zweite places no destinations itself, so x can only be found in the PDF it is given.
    fertigstellen(testing::read_file(pfad), zweite, pfad);
    ASSERT_TRUE(testing::qpdf_sauber(pfad));
    EXPECT_EQ(testing::pdf_ziele(pfad).size(), 1u);
    EXPECT_EQ(testing::pdf_verweise(pfad).size(), 1u);
    const auto g = gliederung(pfad);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[1]["title"], "Zweite");
}

TEST(PdfWrite, MetadataLanguageAndAttachments) {
    ScratchDir ordner;
    Fertigstellung f;
    // The letter U+0107 lies outside Latin-1, while U+00AE lies inside it, so a title written in a
    // single-byte Latin-1 form would not survive the comparison below.
    f.metadaten = {.title = "Semvora\u00ae: Vertrag \u0107.docx", .author = "Kanzlei", .subject = "Änderungen",
                   .creator = "Semvora\u00ae 4.3.39", .producer = "Semvora\u00ae 4.3.39", .lang = "de"};
    f.anhaenge = {{"nachweis.json", "{\"a\":1}", "application/json", "Nachweis"}};
    const fs::path pfad = ordner / "m.pdf";
    fertigstellen(seiten(1), f, pfad);
    ASSERT_TRUE(testing::qpdf_sauber(pfad));
    auto info = testing::pdf_info(pfad);
    EXPECT_EQ(info["Title"], "Semvora\u00ae: Vertrag \u0107.docx");
    EXPECT_EQ(info["Author"], "Kanzlei");
    EXPECT_EQ(info["Producer"], "Semvora\u00ae 4.3.39");
    EXPECT_EQ(info["Subject"], "Änderungen");
    EXPECT_THAT(testing::run_command("qpdf --qdf --object-streams=disable " + testing::shell_quote(pfad.string()) +
                                     " - | grep -a '/Lang'")
                    .output,
                HasSubstr("(de)"));
    EXPECT_THAT(testing::run_command("pdfdetach -list " + testing::shell_quote(pfad.string())).output,
                HasSubstr("1: nachweis.json"));
    testing::run_command("pdfdetach -save 1 -o " + testing::shell_quote((ordner / "n.json").string()) + " " +
                         testing::shell_quote(pfad.string()));
    EXPECT_EQ(testing::read_file(ordner / "n.json"), "{\"a\":1}");
}

TEST(PdfWrite, FailuresLeaveTheTargetAsItWas) {
    ScratchDir ordner;
    const fs::path pfad = ordner / "alt.pdf";
    testing::write_file(pfad, "vorher");
    EXPECT_THROW(fertigstellen("kein PDF", Fertigstellung{}, pfad), PdfSchreibfehler);
    // The directory fehlt is never created, so this call fails in the file system and not on its
    // input, hence the other exception type.
    EXPECT_THROW(fertigstellen(seiten(1), Fertigstellung{}, ordner / "fehlt" / "x.pdf"), fs::filesystem_error);
    EXPECT_EQ(testing::read_file(pfad), "vorher");
    // Lists everything left in the directory, so a temporary file kept there after either failure
    // would appear beside alt.pdf and fail the match.
    std::vector<std::string> reste;
    for (const auto& e : fs::directory_iterator(ordner.path())) reste.push_back(e.path().filename().string());
    EXPECT_THAT(reste, ::testing::ElementsAre("alt.pdf"));
}

}  // namespace
}  // namespace quarvel::pdf_write

/*
 * Sets the appendix of a PDF report and reads the finished file back to check its text, its links
 * and the geometry behind them. Most tests go through bauen, which lays out optional body pages
 * and the appendix in one build, so page numbers and links can be resolved against anchors that
 * really exist. Alternatively a page map and an output list are passed in; the links are then
 * returned as rectangles and the file holds none. The last test stays at the level of the story
 * and inspects its blocks without setting a page.
 */
#include "quarvel/reports/pdf_anhang.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quarvel/base/pdf_write.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reports/pdf_anker.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::reports {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using engine::CompareResult;
using layout::CM;
using testing::ScratchDir;

// Body pages first when given (a paragraph per anchor, each on a page of its own), then the
// appendix in the same build.
fs::path bauen(const ScratchDir& ordner, const CompareResult& r, const std::vector<std::string>& koerperanker = {},
               const Seitenkarte* seiten = nullptr, std::vector<VerweisEintrag>* verweise = nullptr,
               const Herkunftsangaben& herkunft = {}, std::string_view lang = "en") {
    layout::Story story;
    for (const auto& a : koerperanker) {
        story.push_back(punkt_absatz({{"Stelle " + a, {}, ""}}, pdf_stile().body, {{a, ""}}));
        // The break after every anchor puts the first anchor on page 1, the second on page 2 and
        // so on, with the appendix starting on the page after the last. Without anchors the
        // appendix itself starts on page 1.
        story.push_back(std::make_shared<layout::Seitenumbruch>());
    }
    for (auto& b : build_appendix_story(r, "/a/alt.pdf", "/b/neu.pdf", "", lang, true, engine::CompareOptions{}, seiten,
                                        verweise, herkunft))
        story.push_back(b);
    const auto satz = layout::setzen(story, layout::seitenvorlage(layout::A4_BREITE, layout::A4_HOEHE, 2.2 * CM, 2.2 * CM,
                                                                  2 * CM, 2 * CM));
    const auto pfad = ordner / "anhang.pdf";
    pdf_write::fertigstellen(satz.pdf, satz.zusaetze, pfad);
    return pfad;
}

TEST(PdfAnhang, BlocksInOrderWithTheWarningsAndTheSummary) {
    ScratchDir ordner;
    CompareResult r;
    r.changes.push_back({.number = 1, .kind = "stylechange", .paragraph_index = 1});
    r.warnings = {"Weg <A> & B"};
    r.words_inserted = 3;
    r.paragraph_marks = 2;
    r.nachtrag.rueckgewinnung = {{"alt_zeichen", 12345}, {"neu_zeichen", 7}};
    Herkunftsangaben h;
    // The hook answers with a fixed row and ignores both paths, so the checksum line can be tested
    // although no input file is there to be read.
    h.pruefsummen = [](const fs::path&, const fs::path&, std::string_view lang) {
        return Angabezeilen{{tr("doc_hash_old", lang), "abcd0123"}};
    };
    const std::string t = testing::pdf_text(bauen(ordner, r, {}, nullptr, nullptr, h));
    std::vector<std::string> reihe = {tr("doc_appendix", "en"), tr("legend_title", "en"), "Original document: alt.pdf",
                                      "abcd0123", "Semvora 4.3.39", "Author of changes: Semvora\u00ae.",
                                      "Ignore formatting changes: off", "Warning: Weg <A> & B", tr("nachweis_titel", "en"),
                                      "12.345", tr("summary_title", "en"), "3 words inserted", "2 " + tr("summary_pbreak", "en").substr(0, 20),
                                      "Similarity:", tr("doc_changes", "en"), "Disclaimer"};
    std::size_t stand = 0;
    for (const auto& teil : reihe) {
        // Searching on from the previous hit is what checks the order: a block that moved ahead of
        // its predecessor is not found. After a miss the position stays, so the remaining entries
        // are still checked.
        const auto pos = t.find(teil, stand);
        EXPECT_NE(pos, std::string::npos) << teil;
        if (pos != std::string::npos) stand = pos;
    }
    // The style-change legend row carries its own sample; no brand header without the logo.
    EXPECT_THAT(t, HasSubstr(tr("legend_stylechange", "en").substr(0, 30)));
    EXPECT_THAT(t, Not(HasSubstr("powered by")));
    EXPECT_LT(t.find(tr("doc_appendix", "en")), t.find(tr("legend_title", "en")));
}

TEST(PdfAnhang, ListOfChangesInTablesOf24WithLinkedPages) {
    ScratchDir ordner;
    CompareResult r;
    // The letter follows the number, which makes rows tell apart: change 24 gets 'a' + 24 and
    // reads "worty", change 25 reads "wortz".
    for (int i = 1; i <= 25; ++i)
        r.changes.push_back({.number = i, .kind = "ins", .new_text = U"wort" + std::u32string(1, U'a' + (i % 26)), .paragraph_index = i});
    r.changes[3] = {.number = 4, .kind = "move", .old_text = U"x", .new_text = U"x", .paragraph_index = 4, .move_from_par = 2};
    r.changes[4] = {.number = 5, .kind = "move", .old_text = U"y", .new_text = U"y", .paragraph_index = 5, .move_from_par = 3};
    r.changes[5] = {.number = 6, .kind = "format", .old_text = U"Fettes", .new_text = U"Fett hinzugefügt", .paragraph_index = 6};
    // Change 4 lies on page 2 with its source on page 1; change 5's source was never placed.
    const fs::path pfad = bauen(ordner, r, {"svaend_4q", "svaend_4", "svaend_5"});
    ASSERT_TRUE(testing::qpdf_sauber(pfad));
    std::string t = testing::pdf_text(pfad);
    std::erase_if(t, [](char c) { return c == ' ' || c == '\n'; });
    // Two tables: the second starts with its own header. The page column: the move's page and
    // its source's page; only the page when the source's page is unknown.
    for (const char* teil : {"No.TypeOldtextNewtextPar.Page25Insertion", "24Insertionworty24", "xx42\u21901",
                             "yy53paragraph3)", "6FormattingFettes6change:Fetthinzugef\u00fcgt"})
        EXPECT_NE(t.find(teil), std::string::npos) << teil;
    // Links only where the page is known: the numbers and pages of changes 4 and 5 and the
    // source page of change 4.
    std::multiset<std::string> ziele;
    // A multiset, because number and page of one change link to the same target and both links
    // must be counted.
    for (const auto& v : testing::pdf_verweise(pfad)) ziele.insert(v.ziel);
    EXPECT_EQ(ziele, (std::multiset<std::string>{"svaend_4", "svaend_4", "svaend_4q", "svaend_5", "svaend_5"}));
}

TEST(PdfAnhang, AppendixBuiltAloneHandsOverItsLinks) {
    ScratchDir ordner;
    CompareResult r;
    r.changes.push_back({.number = 1, .kind = "ins", .new_text = U"neu", .paragraph_index = 1});
    r.changes.push_back({.number = 2, .kind = "del", .old_text = U"alt", .paragraph_index = 2});
    // Only change 1 has a page here. Change 2 is missing from the map and must therefore leave no
    // entry in the list.
    const Seitenkarte seiten = {{"svaend_1", 7}};
    std::vector<VerweisEintrag> verweise;
    const fs::path pfad = bauen(ordner, r, {}, &seiten, &verweise);
    EXPECT_TRUE(testing::pdf_verweise(pfad).empty());
    ASSERT_EQ(verweise.size(), 2u);  // the number and the page of change 1
    for (const auto& v : verweise) {
        EXPECT_EQ(v.anker, "svaend_1");
        EXPECT_EQ(v.seite, 1);
        EXPECT_GT(v.x1, v.x0);
        EXPECT_GT(v.y1, v.y0);
    }
    // The rectangles lie over the printed number and page.
    const auto zeilen = testing::pdf_zeilen(pfad);
    for (const char* zahl : {"1", "7"}) {
        // The entries come in reading order, the number first and the page second.
        const auto& v = verweise[zahl[0] == '1' ? 0 : 1];
        bool getroffen = false;
        for (const auto& z : zeilen) {
            const double mitte_x = (z.x0 + z.x1) / 2;
            // The printed lines are measured from the top of the page and the link rectangles from
            // the bottom, so the centre is flipped at the page height before comparing.
            const double mitte_y = layout::A4_HOEHE - (z.y0 + z.y1) / 2;
            if (z.text == zahl && mitte_x > v.x0 && mitte_x < v.x1 && mitte_y > v.y0 && mitte_y < v.y1) getroffen = true;
        }
        EXPECT_TRUE(getroffen) << zahl;
    }
}

TEST(PdfAnhang, EmergencyStoryKeepsNoTableAndNotesTheOmittedList) {
    CompareResult r;
    for (int i = 1; i <= 40; ++i) r.changes.push_back({.number = i, .kind = "ins", .new_text = U"x", .paragraph_index = i});
    r.kommentare = {{"neu", "Anna", "Bitte prüfen", std::nullopt}};
    // This table stands in front of the appendix, so the test also covers tables that the appendix
    // did not bring along.
    layout::Story story = {std::make_shared<layout::Tabelle>(std::vector<layout::Tabellenzeile>{},
                                                             std::vector<double>{10}, layout::Tabellenstil{})};
    for (auto& b : build_appendix_story(r, "a", "b", "", "en")) story.push_back(b);
    const layout::Story notfall = story_ohne_grosstabellen(story, r, "en");
    std::size_t hinweis = 0, haftung = 0;
    for (std::size_t i = 0; i < notfall.size(); ++i) {
        EXPECT_EQ(dynamic_cast<const layout::Tabelle*>(notfall[i].get()), nullptr);
        if (const auto* a = dynamic_cast<const layout::Absatz*>(notfall[i].get())) {
            if (a->text().front().text == tr("summary_table_omitted", "en", {{"n", 40}})) {
                hinweis = i;
                EXPECT_EQ(a->text().front().zeichen.farbe, RED);
            }
            if (a->text().front().text == "Disclaimer") haftung = i;
        }
    }
    // Zero is also the starting value, so this fails when the note was never found. The next check
    // wants it directly before the disclaimer.
    EXPECT_GT(hinweis, 0u);
    EXPECT_EQ(hinweis + 1, haftung);
    // Without changes there is no note.
    const CompareResult leer;
    // Only the number of blocks is compared, so the default language of the appendix need not
    // match the "en" given for the note.
    EXPECT_EQ(story_ohne_grosstabellen(build_appendix_story(leer, "a", "b"), leer, "en").size(),
              build_appendix_story(leer, "a", "b").size());
}

}  // namespace
}  // namespace quarvel::reports

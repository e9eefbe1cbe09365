/*
 * Checks the appendix that a report gets in Word format. A hand-made comparison result goes
 * through anhang into appendix_xml, which returns a piece of XML without a document around it. For
 * wording the tests wrap this piece in a body and read its plain text; for formatting and cell
 * structure they look at the XML itself. Many expected texts come from tr, so they follow the
 * translation table. Further tests call the helpers for core wording and number format directly.
 */
#include "quarvel/reports/report_appendix.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "quarvel/base/text.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "tests/reports/docx_pruefung.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace quarvel::reports {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using engine::ChangeRecord;
using engine::CompareResult;

// The namespace that the searches for tables, rows and cells need, since elements are looked up by
// namespace and local name.
constexpr std::string_view W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// The fragment parsed inside a body, so that its structure and its visible text can be read.
xml::Document als_dokument(const std::string& fragment) {
    // The fragment uses prefixes that it expects the surrounding document to declare; without
    // these declarations it would not parse as XML.
    return xml::parse(
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"><w:body>" +
        fragment + "</w:body></w:document>");
}

// Reading the text drops the tags, so the tests need not know how a sentence is divided into runs.
std::string text_von(const std::string& fragment) { return als_dokument(fragment).root().text(); }

// The defaults are the plain case: English, with the change list, without options and without
// provenance. A test then names only what it varies.
std::string anhang(const CompareResult& r, std::string_view lang = "en", bool detail = true,
                   const std::optional<engine::CompareOptions>& options = std::nullopt, const Herkunftsangaben& h = {},
                   std::string_view author = "") {
    return appendix_xml(r, "/pfad/zu/alt.docx", "/pfad/zu/neu.docx", author, lang, "rIdLogo", detail, options,
                        APPENDIX_PIC_ID, false, h);
}

// The smallest result with a difference: one insertion in paragraph 3.
CompareResult mit_aenderung() {
    CompareResult r;
    r.changes.push_back({.number = 1, .kind = "ins", .new_text = U"neu", .paragraph_index = 3});
    return r;
}

TEST(ReportAppendix, OpensWithPageBreakAndHeaderAndNamesTheFiles) {
    const std::string a = anhang(mit_aenderung());
    EXPECT_THAT(a, ::testing::StartsWith("<w:p><w:pPr><w:pageBreakBefore/></w:pPr></w:p><w:tbl>"));
    const std::string t = text_von(a);
    EXPECT_THAT(t, HasSubstr("powered by "));
    EXPECT_THAT(t, HasSubstr("Details of the comparison"));
    // Only the file name appears, although anhang passes a full path.
    EXPECT_THAT(t, HasSubstr("Original document: alt.docx"));
    EXPECT_THAT(t, HasSubstr("Revised document: neu.docx"));
    EXPECT_THAT(t, HasSubstr("Author of changes: Semvora\u00ae."));
    EXPECT_THAT(t, HasSubstr("Semvora 4.3.39"));
    // Without options the section is missing altogether; the last check of this test passes
    // default options and finds it.
    EXPECT_THAT(t, Not(HasSubstr("Comparison options")));
    // The header's drawings take pic_id and the next number.
    EXPECT_THAT(a, HasSubstr("<wp:docPr id=\"900001\" name=\"orsavik Logo\""));
    EXPECT_THAT(a, HasSubstr("<pic:cNvPr id=\"900002\" name=\"semvora-mark.png\"/>"));
    EXPECT_THAT(text_von(anhang(mit_aenderung(), "en", true, engine::CompareOptions{})),
                HasSubstr("Ignore formatting changes: off"));
}

// An unconfigured publisher leaves its line out and the disclaimer names nobody: no text that
// reads as a stand-in value reaches a client's document.
TEST(ReportAppendix, PublisherLineOnlyWhenConfigured) {
    const std::string t = text_von(anhang(mit_aenderung()));
    EXPECT_THAT(t, HasSubstr("The result does not replace a review of the documents by a qualified person."));
    // The constant is fixed at build time, so a build runs through just one of the two branches.
    // The sentence checked above must appear in both.
    if (PUBLISHER_CONFIGURED) {
        EXPECT_THAT(t, HasSubstr(std::string(COMPANY_WEB)));
        return;
    }
    EXPECT_THAT(t, Not(HasSubstr("a product of")));
    EXPECT_THAT(t, Not(HasSubstr("register court")));
    // Brackets with nothing between them would be left over if a missing detail were removed but
    // its punctuation kept.
    EXPECT_THAT(t, Not(HasSubstr("()")));
    EXPECT_THAT(t, HasSubstr("No warranty is given and no liability is accepted"));
}

TEST(ReportAppendix, ScopeProofAndSummary) {
    // A result without changes counts as identical. It gets the caveat and the warnings but no
    // summary of differences.
    CompareResult gleich;
    gleich.warnings = {"Seite 3 ohne Text"};
    std::string t = text_von(anhang(gleich));
    EXPECT_THAT(t, HasSubstr(tr("doc_scope_identical_caveat", "en")));
    EXPECT_THAT(t, HasSubstr("Warning: Seite 3 ohne Text"));
    EXPECT_THAT(t, Not(HasSubstr("Summary of differences")));
    // If the text could not be read, an empty change list proves nothing, so the scope has to say
    // so.
    gleich.text_unavailable = true;
    EXPECT_THAT(text_von(anhang(gleich)), HasSubstr(tr("doc_scope_no_text", "en")));

    CompareResult r = mit_aenderung();
    // Three words are common to both sides, which gives 2 * 3 / (3 + 4) = 0.857, printed as 85.7.
    r.words_inserted = 1;
    r.words_total_old = 3;
    r.words_total_new = 4;
    t = text_von(anhang(r, "de"));
    EXPECT_THAT(t, HasSubstr(tr("summary_title", "de")));
    EXPECT_THAT(t, Not(HasSubstr(tr("nachweis_titel", "de"))));
    EXPECT_THAT(t, HasSubstr(tr("summary_similarity", "de", {{"s", "85.7"}})));  // one decimal, a point also in German

    // The proof appears once the recovered character counts are there. Thousands are separated by
    // points in English too, and 999 stays as it is.
    r.nachtrag.rueckgewinnung = {{"alt_zeichen", 1234567}, {"neu_zeichen", 999}};
    t = text_von(anhang(r));
    EXPECT_THAT(t, HasSubstr(tr("nachweis_bestanden", "en", {{"a", "1.234.567"}, {"n", "999"}})));
    // The proof has to come before the summary.
    EXPECT_LT(t.find(tr("nachweis_titel", "en")), t.find("Summary of differences"));
    EXPECT_EQ(tausender(1000000), "1.000.000");
}

TEST(ReportAppendix, LegendRowsFollowTheResult) {
    CompareResult r = mit_aenderung();
    std::string t = text_von(anhang(r));
    EXPECT_THAT(t, Not(HasSubstr(tr("legend_format", "en"))));
    r.format_changes = 2;  // counted, but no format entry in the list
    // Numbering and object changes each bring their own legend row, which a result with nothing
    // but an insertion does not show.
    r.changes.push_back({.number = 2, .kind = "numbering", .paragraph_index = 4});
    r.changes.push_back({.number = 3, .kind = "objekt_geaendert", .paragraph_index = 5});
    t = text_von(anhang(r));
    EXPECT_THAT(t, HasSubstr(tr("legend_format", "en")));
    EXPECT_THAT(t, HasSubstr("1. \u2192 2."));
    EXPECT_THAT(t, HasSubstr("a purple frame denotes a changed picture or object"));
    EXPECT_THAT(t, HasSubstr("Object changed (picture, drawing, chart)"));
    EXPECT_THAT(t, HasSubstr("pictures or objects changed"));

    // With the last argument set the legend describes tracked changes: deletions are listed under
    // the author's name with an addition in brackets, and the row about change bars is dropped.
    const std::string nach = text_von(appendix_xml(r, "a", "b", "Kanzlei", "en", "rIdLogo", true, std::nullopt,
                                                   APPENDIX_PIC_ID, true));
    EXPECT_THAT(nach, HasSubstr(tr("legend_tc_deleted", "en", {{"a", "Kanzlei (" + tr("autor_streichung", "en") + ")"}})));
    EXPECT_THAT(nach, Not(HasSubstr(tr("legend_balken", "en"))));
}

TEST(ReportAppendix, ListOfChanges) {
    CompareResult r;
    // One entry more than the list prints, so that the cap of 300 and its notice both show.
    for (int i = 1; i <= 301; ++i) r.changes.push_back({.number = i, .kind = "del", .old_text = U"x", .paragraph_index = i});
    // No source paragraph is set, so the list prints a question mark in its place.
    r.changes[0] = {.number = 1, .kind = "move", .old_text = U"a", .new_text = U"a", .paragraph_index = 1};
    r.changes[1] = {.number = 2, .kind = "format", .old_text = U"Fett", .new_text = U" ", .paragraph_index = 2};
    r.changes[2] = {.number = 3, .kind = "format", .old_text = U"Text", .new_text = U"Fett hinzugefügt", .paragraph_index = 3};
    // A change in a footer names that part in the last cell in place of a paragraph number.
    r.changes[3].teil = "Fußzeile 1";
    const std::string a = anhang(r);
    const xml::Document doc = als_dokument(a);
    const auto tabellen = doc.root().descendants(W, "tbl");
    // The change list is the last table of the appendix when the result has no comments.
    const xml::Node liste = tabellen.back();
    const auto zeilen = liste.children(W, "tr");
    // Stops the test here if rows are missing, because the lines below index into them.
    ASSERT_EQ(zeilen.size(), 301u);  // header and 300 entries
    EXPECT_THAT(text_von(a), HasSubstr(tr("doc_changes_capped", "en", {{"n", 300}, {"total", 301}})));
    EXPECT_THAT(zeilen[1].text(), HasSubstr("Move (from paragraph ?)"));
    EXPECT_EQ(zeilen[2].children(W, "tc").size(), 5u);  // blank new text of a format entry
    // A format entry with a description puts it beside the kind and needs one cell less than the
    // entry whose new text is blank.
    EXPECT_EQ(zeilen[3].children(W, "tc").size(), 4u);
    EXPECT_THAT(zeilen[3].text(), HasSubstr("Formatting change: Fett hinzugefügt"));
    EXPECT_EQ(zeilen[4].children(W, "tc").back().text(), "Fußzeile 1");

    // Without detail the list is left out.
    const std::string ohne = text_von(anhang(r, "en", false));
    EXPECT_THAT(ohne, Not(HasSubstr("Summary of changes")));
}

TEST(ReportAppendix, CoreAndWordMarksInTheTextCells) {
    CompareResult r;
    // No core wording is given, so the marks come from comparing the two sentences: just "100" is
    // set bold and red.
    r.changes.push_back({.number = 1, .kind = "repl", .old_text = U"Der Preis beträgt 100 Euro.",
                         .new_text = U"Der Preis beträgt 120 Euro.", .paragraph_index = 1});
    // With core wording the marks follow it: "zwei" is struck out in red and "drei" underlined in
    // blue.
    r.changes.push_back({.number = 2, .kind = "repl", .old_text = U"Frist zwei Wochen, Preis fest.",
                         .new_text = U"Frist drei Wochen, Preis fest.", .paragraph_index = 2, .kern_alt = U"zwei",
                         .kern_neu = U"drei"});
    const std::string a = anhang(r);
    EXPECT_THAT(a, HasSubstr("<w:r><w:rPr><w:b/><w:color w:val=\"C00000\"/><w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/></w:rPr>"
                             "<w:t xml:space=\"preserve\">100</w:t></w:r>"));
    EXPECT_THAT(a, HasSubstr("<w:strike/><w:color w:val=\"C00000\"/><w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/></w:rPr>"
                             "<w:t xml:space=\"preserve\">zwei</w:t>"));
    EXPECT_THAT(a, HasSubstr("<w:color w:val=\"0050B3\"/><w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/><w:u w:val=\"single\"/>"
                             "</w:rPr><w:t xml:space=\"preserve\">drei</w:t>"));

    // The ellipsis separates the pieces of the core, which are searched in the text. With "b" and
    // "d" found, the five parts are "a ", "b", " c ", "d" and " e", changed and unchanged in turn.
    const auto teile = kernabschnitte(U"a b c d e", U"b \u2026 d");
    ASSERT_TRUE(teile);
    EXPECT_EQ(teile->size(), 5u);
    EXPECT_TRUE((*teile)[1].changed);
    EXPECT_EQ((*teile)[3].text, U"d");
    // Apart from blanks the core is the full text, so marking it would highlight everything and
    // there is no division to return.
    EXPECT_FALSE(kernabschnitte(U"a  b", U"a b"));  // the whole wording
    // A core that does not occur in the text gives no result either.
    EXPECT_FALSE(kernabschnitte(U"a b", U"z"));
    EXPECT_FALSE(kernabschnitte(U"   ", U"a"));
    // The pieces overlap: "bcd" and "cde" share "cd". They are joined to "bcde", which leaves "a"
    // before and "f" after it, three parts in all.
    const auto ueberlappend = kernabschnitte(U"abcdef", U"bcd \u2026 cde");
    ASSERT_TRUE(ueberlappend);
    EXPECT_EQ(ueberlappend->size(), 3u);
    EXPECT_EQ((*ueberlappend)[1].text, U"bcde");
}

TEST(ReportAppendix, CommentsAndDiagnostics) {
    CompareResult r;
    // One new comment without a place and one dropped comment with a place. The totals below are
    // therefore 1, 1 and 0.
    r.kommentare = {{"neu", "Anna", "Bitte prüfen", std::nullopt}, {"entfallen", "Ben", "Erledigt", "Absatz 3"}};
    r.nachtrag.diagnostics = {"Weg: generiert"};
    // Comments and diagnostics do not depend on the change list, so they must appear with detail
    // switched off.
    const std::string a = anhang(r, "en", false);
    const std::string t = text_von(a);
    EXPECT_THAT(t, HasSubstr(tr("komm_zusammen", "en", {{"n", 1}, {"e", 1}, {"u", 0}})));
    EXPECT_THAT(t, HasSubstr("Weg: generiert"));
    const xml::Document doc = als_dokument(a);
    // With the change list left out, the comments form the last table.
    const auto tabelle = doc.root().descendants(W, "tbl").back();
    // Row 0 is the header. The first comment has no place, so its last cell stays blank but is
    // still there.
    EXPECT_EQ(tabelle.children(W, "tr").at(1).children(W, "tc").back().text(), "");
}

TEST(ReportAppendix, ProvenanceRowsAreOptionalSteps) {
    Herkunftsangaben h;
    // The callback receives the paths and the language and returns finished rows; the appendix
    // only prints them and adds its hint.
    h.pruefsummen = [](const std::filesystem::path& alt, const std::filesystem::path&, std::string_view lang) {
        return Angabezeilen{{tr("doc_hash_old", lang), "abcd0123 " + alt.filename().string()}};
    };
    // Returns its rows together with the hint that belongs to them.
    h.nachweis = [](std::string_view lang) {
        return std::pair{Angabezeilen{{tr("doc_nachweis_id", lang), "0123 4567 89ab cdef"}}, tr("doc_nachweis_hint", lang)};
    };
    std::string t = text_von(anhang(mit_aenderung(), "en", true, std::nullopt, h));
    EXPECT_THAT(t, HasSubstr("Checksum of the original document (SHA-256): abcd0123 alt.docx"));
    EXPECT_THAT(t, HasSubstr(tr("doc_hash_hint", "en")));
    EXPECT_THAT(t, HasSubstr("Certificate identifier: 0123 4567 89ab cdef"));

    Herkunftsangaben kaputt;
    // The return type has to be written out: a body that only throws would be deduced as void and
    // not fit the callback.
    kaputt.pruefsummen = [](const std::filesystem::path&, const std::filesystem::path&, std::string_view) -> Angabezeilen {
        throw std::runtime_error("nicht lesbar");
    };
    // Declared outside the block, so the directory outlives the redirection that writes into it.
    testing::ScratchDir log;
    {
        testing::LogOrdner umgeleitet(log.path());
        // The counter is shared by the whole process, so the test compares the difference and not
        // the absolute value.
        const long vorher = stille_anzahl();
        t = text_von(anhang(mit_aenderung(), "en", true, std::nullopt, kaputt));
        EXPECT_EQ(stille_anzahl(), vorher + 1);
    }
    // The failed step disappears together with its hint, while the rest of the appendix is written
    // down to the disclaimer.
    EXPECT_THAT(t, Not(HasSubstr(tr("doc_hash_hint", "en"))));
    EXPECT_THAT(t, HasSubstr("Disclaimer"));
}

}  // namespace
}  // namespace quarvel::reports

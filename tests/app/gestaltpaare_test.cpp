// Word pairs of the shapes real documents have (tools/word_gestaltpaare.py) through the program
// as a user starts it, the schema kit and LibreOffice (tools/word_gestaltpruefung.py): every
// redline passes the kit, LibreOffice survives accepting and rejecting all changes, and the two
// give the revised and the original input element for element, character for character (body
// paragraphs empty ones included, table cells, footnotes, endnotes), with the change list holding
// one entry per edit and no warning of the program's own checks on such a redline. The named pairs
// are the shapes that went wrong on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/testsupport.hpp"

namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;

std::string werkzeug(const std::string& name) {
    return "/usr/bin/python3 " + qt::shell_quote((qt::source_dir() / "tools" / name).string());
}

// Builds the pairs with the generator's arguments and checks them all; the checker's lines of
// the cases that fail are the message.
void pruefen(const std::string& erzeugung, const std::string& pruefung = "") {
    SEMVORA_REQUIRE_SHARED();
    if (!qt::have_program("soffice") || !fs::exists("/usr/lib/python3/dist-packages/uno.py"))
        GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    qt::ScratchDir dir;
    const std::string ordner = qt::shell_quote(dir.path().string());
    const auto gemacht = qt::run_command(werkzeug("word_gestaltpaare.py") + " " + ordner + " " + erzeugung);
    ASSERT_EQ(gemacht.exit_code, 0) << gemacht.output;
    const auto geprueft = qt::run_command("SEMVORA_SHARED=" + qt::shell_quote(qt::shared_dir()->string()) + " " +
                                          werkzeug("word_gestaltpruefung.py") + " " + ordner + " --programm " +
                                          qt::shell_quote(SEMVORA_PROGRAMM) + " --jobs 2 --offices 1" + pruefung + " 2>&1");
    EXPECT_EQ(geprueft.exit_code, 0) << geprueft.output;
}

// A paragraph moved to or inserted at the end of a body that ends in an empty paragraph (before
// the appendix), also where the body or its last section opens with a table; one deleted,
// inserted or moved away or to right before a table, also with an empty paragraph between or
// before a table that opens the body (also in a body with notes), or right before an empty
// paragraph (also one of two side by side); one moved past another where the empty paragraphs
// beside them differ; a footnote added (also the first of a document) and one removed; rows and
// cells of several kinds; a label of a form table beside its empty value cell; inputs whose
// property lists stand out of schema order; the body's last paragraph inserted, deleted, moved
// there or moved away; a last section of one empty paragraph; a paragraph moved across a form
// table, also from right after it; a paragraph removed right before one inserted or moved to just
// before a table whose first cell is empty; a row inserted beside a cell of a no-break space alone;
// a footnote added to a body that opens with a table; the paragraph after the last table moved
// away, so that the revised body ends in the table; a row of empty cells inserted (also as the
// last row) or deleted; a paragraph inserted or moved before a table that opens the body and
// whose first cell is empty, inserted before a table that opens a section (also moved there from
// a section holding a note), or deleted before a table right after a paragraph with a note;
// paragraphs inserted or moved in on both sides of an empty paragraph that stays; a paragraph
// removed right after an empty paragraph while another is inserted right before it; two paragraphs
// merged across one or two empty paragraphs, also in a cell; paragraphs removed on both sides of
// an empty paragraph with the revised version's empty paragraphs after them (at the body's end or
// before a table); paragraphs deleted together with the empty paragraphs between them; a row
// opening with empty cells inserted above rows that open with one; paragraphs inserted or deleted
// at the end of a cell, also after a merge in the cell; the first word of a note's text replaced
// or deleted; a row of empty cells appended to a table before empty paragraphs.
TEST(Gestaltpaare, ShapesThatWentWrongOnRealFilesRoundTripExactly) {
    pruefen("--fixturen move_to_end_before_trailing_empty insert_at_end_before_trailing_empty "
            "table_first_insert_at_end_before_trailing_empty section_opening_with_table_before_trailing_empty "
            "deleted_before_table deleted_first_before_table inserted_first_before_table two_inserted_first_before_table "
            "moved_first_before_table moved_away_from_first_before_table inserted_first_before_table_with_a_note "
            "table_first_with_a_note_before_trailing_empty deleted_before_empty_and_table_with_empty_first_cell "
            "deleted_before_empty_and_table moved_away_before_table inserted_before_table two_inserted_before_table "
            "moved_before_table deleted_before_empty moved_away_before_empty moved_away_and_deleted_before_empty "
            "moved_past_empty_paragraphs footnote_added first_footnote_added footnote_removed "
            "row_inserted_with_paragraphs_in_cells word_after_nbsp_cell form_label_beside_empty_value "
            "children_out_of_schema_order inserted_last deleted_last moved_to_last moved_away_from_last "
            "two_inserted_last empty_last_section deleted_before_empty_last_section moved_across_form_table "
            "moved_from_after_form_table deleted_and_inserted_before_table_with_empty_first_cell "
            "deleted_and_moved_before_table_with_empty_first_cell row_inserted_with_nbsp_cell "
            "footnote_added_to_body_opening_with_table moved_away_from_after_last_table "
            "empty_row_inserted empty_row_deleted empty_last_row_inserted "
            "inserted_first_before_table_with_empty_first_cell moved_first_before_table_with_empty_first_cell "
            "inserted_before_table_opening_a_section deleted_before_table_after_a_note "
            "moved_before_table_opening_a_section_with_a_note table_opening_last_section_after_a_note "
            "inserted_last_after_a_note deleted_last_after_a_note "
            "inserted_on_both_sides_of_empty moved_and_inserted_around_empty deleted_after_empty_inserted_before_it "
            "moved_past_heading_and_deleted_before_empty two_moved_to_end_past_heading "
            "moved_to_end_and_alike_inserted_in_its_place empty_row_moved_to_end "
            "deleted_on_both_sides_of_empty_at_end moved_away_and_deleted_around_empty_at_end "
            "reworded_and_deleted_after_empty_at_end deleted_on_both_sides_of_empty_before_table "
            "merged_across_empty merged_across_two_empty merged_across_empty_in_cell "
            "deleted_across_empty list_items_deleted_across_empty deleted_across_empty_at_end "
            "row_inserted_above_empty_first_cells inserted_at_cell_end two_inserted_at_cell_end deleted_at_cell_end "
            "merged_across_empty_in_cell_and_inserted_after footnote_first_word_replaced footnote_first_word_deleted "
            "empty_row_appended_before_empty_paragraphs moved_past_form_table_with_label_reworded "
            "moved_past_form_table_before_two_empty_with_label_reworded labelled_row_appended_before_empty_paragraph "
            "form_labels_renamed_in_adjacent_rows "
            "moved_away_after_form_table_first_and_label_renamed moved_before_form_table_first_and_label_replaced "
            "form_label_respelt_beside_inserted_row");
}

// A sample of the generated pairs (the long run is the tool's, by hand): every redline is
// written, passes the schema kit and survives LibreOffice's accepting and rejecting.
TEST(Gestaltpaare, GeneratedSampleSurvivesLibreOfficeAndTheSchemaKit) {
    pruefen("--anzahl 40", " --ueberleben");
}

}  // namespace

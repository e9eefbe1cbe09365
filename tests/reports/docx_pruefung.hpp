// Shared by the report tests: a comparison result that holds every kind of change the
// generated DOCX writes, the texts accepting and rejecting all of its changes must give, and
// the checks of the rules that keep Word from offering a repair, run on a written package.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::reports::pruefung {

// A segment and a paragraph of a result, for building results in tests.
engine::Segment seg(std::string op, std::u32string text, int move_id = 0);
engine::DiffParagraph par(std::vector<engine::Segment> segments, std::string break_op = "equal");

// Insertions (one of two differently formatted runs), deletions, a move whose source spans
// two paragraphs, an inserted and a deleted paragraph mark, a format change, a heading, a line
// break, characters XML cannot carry, a tab outside a table and a table of tab rows with a
// changed cell and a deleted row.
engine::CompareResult alle_arten();

// The paragraph texts after accepting (neu) or rejecting (alt) every change, as the writer
// must produce them (control characters as blanks, other characters XML forbids as U+FFFD,
// line breaks as U+000B).
std::vector<std::string> erwartet(const engine::CompareResult& result, bool neu);

// A PDF file's bytes whose pages have the given (width, height) in points and no content.
std::string pdf(const std::vector<std::pair<int, int>>& seiten);

// Every violated rule of the package at path, one line each; empty when all hold.
std::vector<std::string> regelverstoesse(const std::filesystem::path& path);

}  // namespace quarvel::reports::pruefung

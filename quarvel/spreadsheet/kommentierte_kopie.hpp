// The annotated copy of a revised XLSX/XLSM workbook: its formatting kept, formulas with a stored
// result replaced by that result, deleted rows and columns shown again at their old places, the
// findings marked in the cells with fills, fonts, borders, word-level rich text and comments, the
// ranges that name cells (merged ranges, row and column properties, conditional formats,
// validations, tables, filters, print areas, drawing anchors, comments, hyperlinks) carried to
// the shifted layout or removed with a note, macros and the calculation chain left out, and the
// overview sheet in front. Internal to the spreadsheet library.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/spreadsheet/zellmarken.hpp"

namespace quarvel::spreadsheet {

// Builds the copy of file_new at output_path and returns the path. Raises on any failure that is
// not guarded; the caller then writes the grid workbook. Sets makros_entfallen and
// objects_dropped on diff.
std::filesystem::path _build_annotated_copy(WorkbookDiff& diff, const std::filesystem::path& output_path,
                                            const std::filesystem::path& file_old,
                                            const std::filesystem::path& file_new, std::string_view author,
                                            std::string_view lang);

// A cell range of the revised sheet ("B2:D9" or "C4") as range texts of the copy that cover
// exactly its cells, the re-inserted rows and columns left out; nothing when a row or column
// cannot be mapped or the range would fall into more than 64 pieces.
std::optional<std::vector<std::string>> _bereich_in_kopie(const marken::Lagekarte& karte, std::string_view bereich);
// A rule formula with its fixed references carried to the copy; nothing when one cannot be.
std::optional<std::string> _formel_in_kopie(const marken::Lagekarte& karte, std::string_view formel);

}  // namespace quarvel::spreadsheet

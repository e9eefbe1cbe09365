// The spreadsheet PDF of a workbook comparison: overview pages (the details of the comparison,
// the legend, the notes, the counts per sheet, the change table and the disclaimer), then sheet
// after sheet the complete cell grid of the comparison in a track-change presentation: deleted
// content red and struck through, inserted content blue and underlined, moved rows green,
// changed cells on coloured backgrounds. Wide sheets are cut into chunks of columns, each with
// its own head of column letters and its own row numbers; the whole document turns to landscape
// when a sheet has more than 8 columns; long stretches of empty rows collapse into one line.
//
// Every listed change has the named destination "svaend_" and its number (from 1) at its marked
// cell, row or column, at its sheet's heading for a finding about the sheet as a whole, and at
// the sheet table for one about the workbook; a moved row's source gets the same name with "q".
// The change table links each reference to that destination, and the outline lists the overview,
// the change table and every sheet with its changes.
//
// The writer runs on the caller's thread and only reads the result. Callers that also write the
// result workbook write it first, so that the notes on dropped objects and macros it sets on the
// result appear here too.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "quarvel/spreadsheet/output_xlsx.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::spreadsheet {

// Ends a cancelled build; no file is left. Deliberately neither an Error nor a std::exception,
// so that the guards around optional steps and the callers' fallbacks never swallow it.
class AbgebrochenError {
public:
    const char* what() const noexcept { return "Die Tabellen-PDF wurde abgebrochen."; }
    const char* kind() const noexcept { return "AbgebrochenError"; }
};

// (stage "changes", "grid", "sheets" or "write", done, total).
using PdfFortschritt = std::function<void(std::string_view stage, long done, long total)>;

// Writes the spreadsheet PDF of a.result to a.output_path (through a side file that takes the name
// only when complete) and returns the path. a.file_old and a.file_new are the compared files as
// the user chose them (their names and checksums stand on the overview); a.author is named in the
// author line; a.lang is the report language. a.on_progress is told of every 16th change and grid
// row, of each sheet and of the writing; a.should_cancel is asked at every 16th change and grid
// row, before each sheet and before the layout, and ends the build with AbgebrochenError when it
// answers true. Detail, options and provenance of the record are not used. A failure of the
// layout or of writing the file passes on.
std::filesystem::path build_spreadsheet_pdf(const Mappenauftrag& a);

}  // namespace quarvel::spreadsheet

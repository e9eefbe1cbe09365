// The result workbook of a workbook comparison: one XLSX file that shows every finding of a
// WorkbookDiff in the cells themselves and lists them on an overview sheet in front.
//
// Two roads: for a revised XLSX or XLSM file the annotated copy of that workbook (its formatting
// kept, the findings marked in place), for CSV, XLS and ODS input, and whenever the copy fails,
// the neutral grid workbook written with libxlsxwriter (one grid sheet per sheet pair). Both open
// with the same overview sheet. The labels, readable values, option rows and the other overview
// texts here are also what the spreadsheet PDF shows.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/reports/schreibauftrag.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::spreadsheet {

// The writer record of a workbook comparison.
using Mappenauftrag = reports::Schreibauftrag<WorkbookDiff>;

// Writes the result workbook of a.result to a.output_path and returns the path. a.file_old and
// a.file_new are the compared files as the user chose them: their base names and checksums stand
// on the overview and the extension of file_new chooses the road. The author is named on the
// overview only. The overview takes its checksum and certificate rows from the frame itself (the
// certificate run open on the calling thread); detail, options and provenance of the record are
// not used. Sets downgrade_msg (and, through the annotated copy, objects_dropped and
// makros_entfallen) on the result. A failure of the grid workbook (such as a folder that cannot be
// written) passes on.
std::filesystem::path build_result_workbook(const Mappenauftrag& a);

// The author tag of the result workbooks and their comments: the product and, when configured,
// the company in parentheses.
std::string autor_tag();

// The label of a change kind in the language; an unknown kind takes the label of "change".
std::string _kind_label(std::string_view kind, std::string_view lang);
// The old and new value of a change as the reports show them (format signatures in words,
// protection states and default sizes as words).
std::pair<std::string, std::string> _befundwerte(const ChangeRecord& chg, std::string_view lang);
// The applied settings as (label, value) rows: rounding always, excluded columns and key column
// when set, the width and height comparison always.
std::vector<std::pair<std::string, std::string>> _optionen_zeilen(const WorkbookDiff& diff, std::string_view lang);
// A legal sheet title, unique against used (lower-cased titles taken so far), which receives it.
std::string _safe_title(std::u32string_view name, std::set<std::u32string>& used);

// The product name without the registered sign.
std::string _produktname();
// The status text of a sheet in the overview's sheet table. fuer_pdf (the spreadsheet PDF): row
// moves are counted in rows, never in blocks, and formulas replaced by values or values by
// formulas are not counted.
std::string _status_text(const SheetDiff& sd, const WorkbookDiff& diff, std::string_view lang, bool fuer_pdf = false);
// The spreadsheet disclaimer with the company data of branding.
std::string _disclaimer(std::string_view lang);
// The place labels under which the failures of the checksum, certificate and option rows are
// recorded.
struct Zeilenorte {
    std::string pruefsummen, nachweis, optionen;
};
// The file rows of the overview as (label, value), the value empty for a row that has none:
// both file names, the checksum rows, the time, the program version, the certificate heading,
// rows and hint (when a run is open), the author line (when an author is named) and the option
// rows. A failure of the checksum, certificate or option rows leaves them out and is recorded.
std::vector<std::pair<std::string, std::string>> _dateizeilen(const WorkbookDiff& diff,
                                                              const std::filesystem::path& file_old,
                                                              const std::filesystem::path& file_new,
                                                              std::string_view author, std::string_view lang,
                                                              const Zeilenorte& orte);
// The reference of a change in the change table: its cell, for row insertions, deletions and
// moves after the word for row, and the column header in parentheses when there is one.
std::string _bezugstext(const ChangeRecord& c, std::string_view lang);

}  // namespace quarvel::spreadsheet

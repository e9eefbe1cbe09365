// The lean command line for automation: "semvora-cli alt neu [--out PFAD] [--format pdf|docx|xlsx]
// [--json] [--author TEXT] [--lang CODE] [--visual-diff | --visual-diff-full | --no-visual-diff]".
// It compares two files with the default options, writes exactly one result file at the path
// given or derived (an existing file there is replaced; never one of the compared files) and,
// with --json, prints the differences as JSON on standard output. Standard output carries only
// the JSON or the two result lines; every notice goes to the error stream. It opens no
// certificate run (its reports carry the checksums only), runs no checks and re-saves nothing.
//
// It parses into the run record of the one road (quarvel/app/lauf.hpp) in that road's machine
// conventions (lauf::Stil::maschine) and prints the outcome: the comment and watermark notes join
// the result's warnings, reader warnings come in German, an empty author stays empty, and the
// native Word road is taken when either file is a Word file.
//
// For two PDFs it adds the visual comparison (quarvel/app/bildvergleich.hpp): its summary as
// "bildunterschiede" in the JSON and, after the result lines, the number of visual findings; with
// --visual-diff or --visual-diff-full also the report, as "bildvergleich" and a line of its own.
// A failure there is a notice on the error stream and the run goes on.
//
// The batch and chain commands ("semvora-cli stapel ..." and "semvora-cli kette ...") are those
// of quarvel/app/stapel_cli.hpp. Roads this build does not contain are named, never faked: the
// format-faithful Word road gives its notice and the generic writers take over. A failed spreadsheet PDF, the one result file asked for, fails the run
// (status 1).
//
// Exit status: 0 success (also "-h"), 2 usage error, 1 a failed comparison or result file.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarvel/base/error.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::maschinen_cli {

using Pfad = std::filesystem::path;
using Worte = std::vector<std::string>;
using Eintraege = nlohmann::ordered_json;  // an array of change entries
using Zusammenfassung = nlohmann::ordered_json;

// An extension the command line does not compare; the message names it with its dot.
class FormatAbgelehnt : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "FormatAbgelehnt"; }
};

// Runs the command line with the words after the program name.
int main(const Worte& argv, std::ostream& out, std::ostream& err);

// From the extension in lower case: "xlsx" for .csv, .ods, .xls, .xlsm, .xlsx; "word" for .txt,
// .doc, .pdf, .rtf, .docx; FormatAbgelehnt for any other extension, also none.
std::string _kind_of(const Pfad& pfad);

// The format a result path asks for: ".pdf" "pdf", ".docx" "docx", ".xlsx"/".xlsm" "xlsx" (any
// case); otherwise, and for an empty path, "pdf" for documents and "xlsx" for workbooks.
std::string _default_format(std::string_view kind, const Pfad& out_path);

// The change entries and the summary of a document comparison (its warnings as given: those of
// the comparison, before any road of the result file added its notices), of a workbook
// comparison.
std::pair<Eintraege, Zusammenfassung> _summary_from_result(const engine::CompareResult& result,
                                                           const std::vector<std::string>& warnungen);
std::pair<Eintraege, Zusammenfassung> _summary_from_diff(const spreadsheet::WorkbookDiff& diff, const std::string& lang);

}  // namespace quarvel::maschinen_cli

// The change list of a workbook result as both command lines write it into their JSON.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::spreadsheet {

// One object per change in list order, follow-on entries included: "blatt" (sheet), "bezug"
// (where), "art" (kind), "alt" and "neu", the values as the reports show them in the language
// (format signatures in words, protection states and default sizes as words).
nlohmann::ordered_json abweichungen_json(const WorkbookDiff& diff, std::string_view lang);

// The warnings of a workbook result as the command lines give them: the notices on sheets cut
// at the limits, the one on formula cells without a stored result, and the notes of the
// comparison (an unknown key column, formats not compared in ODS files).
std::vector<std::string> mappenwarnungen(const WorkbookDiff& diff, std::string_view lang);

}  // namespace quarvel::spreadsheet

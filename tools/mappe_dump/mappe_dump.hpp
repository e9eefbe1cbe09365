// A read workbook as JSON: the workbook fields, then per sheet its properties and its rows.
// A cell is null when it is empty in every field, else an object with "v" (comparison key) and
// only those of "d" (display text, when it differs from the key), "f" (formula), "fmt"
// (format signature), "k" (comment) and "h" (hyperlink) that are set. Fields at their default
// are left out.
#pragma once

#include <nlohmann/json.hpp>

#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace semvora::tools {

nlohmann::ordered_json mappe_json(const quarvel::spreadsheet::Workbook& buch);

}  // namespace semvora::tools

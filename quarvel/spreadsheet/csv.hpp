// The pieces of the CSV reader: splitting records, finding the delimiter, and reading a field
// as a number in its national forms.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::spreadsheet {

// The records of a CSV text: fields separated by the delimiter, optionally in double quotes
// (which may hold delimiters, line breaks and doubled quotes); records end at CR LF, CR or LF.
// An empty line is a record without fields. At most `hoechstens` records are returned.
std::vector<std::vector<std::u32string>> csv_zerlegen(std::u32string_view text, char32_t trennzeichen,
                                                      std::size_t hoechstens = static_cast<std::size_t>(-1));
// The same record by record: je_datensatz receives each record's fields (it may take them) and
// answers whether to go on.
void csv_durchlaufen(std::u32string_view text, char32_t trennzeichen,
                     const std::function<bool(std::vector<std::u32string>&)>& je_datensatz);

// The delimiter of a sample: of comma, semicolon, tab and pipe, the one that splits the records
// (outside quotes) into the most consistent number of fields above one; nothing when none does.
std::optional<char32_t> csv_trennzeichen(std::u32string_view probe);
// The detected delimiter, else the semicolon when the sample has at least as many semicolons as
// commas, else the comma.
char32_t csv_trennzeichen_oder_ersatz(std::u32string_view probe);

// The number a trimmed field stands for: plain digits with one point or comma as the decimal
// sign (1,5 and 1.5; 1,234 is 1.234), or groups of three after points, blanks or no-break spaces
// with a decimal comma (1.234,56), or after commas with a decimal point (1,234.56). Nothing for
// leading zeros (007), more than 15 digits, exponents, percentages and anything else.
std::optional<double> _csv_zahl(std::u32string_view feld);

// A cell of a field: a number's comparison key (rounded to `rundung`) with the trimmed field as
// display, otherwise the trimmed field as both, without text flag.
Cell _csv_zelle(std::u32string_view feld, int rundung = -1);

}  // namespace quarvel::spreadsheet

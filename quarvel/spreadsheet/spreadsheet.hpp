// Workbooks read as sheets of display texts, and a workbook as paragraphs of text for comparing
// it with a Word or PDF document. So far CSV files are read (encoding and delimiter found from
// the content); the other workbook formats raise reading::LeserFehlt.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::spreadsheet {

struct Cell {
    std::u32string disp;  // the text the cell shows
};

struct Sheet {
    std::u32string name;
    std::vector<std::vector<Cell>> rows;
};

struct Workbook {
    std::vector<Sheet> sheets;
};

// True for the extensions ".csv", ".ods", ".xls", ".xlsm" and ".xlsx" (in any case).
bool is_spreadsheet(const std::filesystem::path& path);

// Reads a workbook, chosen by the lower-case extension. ".xlsb" and unknown extensions raise
// reading::FormatNichtUnterstuetzt with a German sentence; file errors pass up. rundung (-1:
// none) is the number of decimals numbers are shown with; CSV cells are shown as written.
Workbook read_workbook(const std::filesystem::path& path, int rundung = -1);

// One text per row that is not blank: the display texts of its cells joined by " | ", with
// trailing blanks and bars removed; when the workbook has several sheets, "Blatt: " and the
// sheet name go before the rows of each sheet.
std::vector<std::u32string> sheet_as_text_paragraphs(const Workbook& book);

// The CSV delimiter of a text: of comma, semicolon, tab and pipe, the one that splits the first
// records (outside quotes) into the most consistent number of fields above one; comma when
// none does.
char32_t csv_trennzeichen(std::u32string_view text);

// The records of a CSV text: fields separated by the delimiter, optionally in double quotes
// (which may hold delimiters, line breaks and doubled quotes); records end at CR LF, CR or LF.
std::vector<std::vector<std::u32string>> csv_zerlegen(std::u32string_view text, char32_t trennzeichen,
                                                      std::size_t hoechstens = static_cast<std::size_t>(-1));

// Installs this subsystem's workbook reading into reading::extract (call once at start-up).
void beim_leser_anmelden();

}  // namespace quarvel::spreadsheet

// The spreadsheet subsystem's part in reading documents: a workbook compared with a text
// document is read as paragraphs of text.
#include "quarvel/reading/extract.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::spreadsheet {

void beim_leser_anmelden() {
    reading::arbeitsmappenleser_eintragen(
        [](const std::filesystem::path& path) { return sheet_as_text_paragraphs(read_workbook(path)); });
}

}  // namespace quarvel::spreadsheet

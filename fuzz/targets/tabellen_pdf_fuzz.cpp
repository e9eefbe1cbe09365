// Foreign bytes as the revised workbook of a spreadsheet PDF. The bytes are read as a workbook;
// an original is made from it by leaving out the second row and the last column of every sheet
// and changing its first cell, so that the grids hold inserted rows and columns, a changed cell
// and whatever texts, merged ranges and sizes the foreign sheets bring; the PDF of that
// comparison is then laid out, drawn and finished.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fremde_mappe.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"
#include "quarvel/spreadsheet/spreadsheet_pdf.hpp"

namespace fs = std::filesystem;
namespace s = quarvel::spreadsheet;
using fremde_mappe::urfassung;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fremde_mappe::Ordner ordner("tabellen_pdf_fuzz_");
    const fs::path neu = ordner.pfad / "neu.xlsx";
    fremde_mappe::ablegen(neu, data, size);
    try {
        const s::Workbook w = s::read_workbook(neu);
        s::WorkbookDiff d = s::compare_workbooks(urfassung(w), w);
        s::build_spreadsheet_pdf({.result = d, .output_path = ordner.pfad / "aus.pdf", .file_old = ordner.pfad / "alt.xlsx", .file_new = neu});
    } catch (const std::exception&) {
    }
    return 0;
}

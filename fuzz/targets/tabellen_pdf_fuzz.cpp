// Foreign bytes as the revised workbook of a spreadsheet PDF. The bytes are read as a workbook;
// an original is made from it by leaving out the second row and the last column of every sheet
// and changing its first cell, so that the grids hold inserted rows and columns, a changed cell
// and whatever texts, merged ranges and sizes the foreign sheets bring; the PDF of that
// comparison is then laid out, drawn and finished.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "quarvel/frame/diag.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"
#include "quarvel/spreadsheet/spreadsheet_pdf.hpp"

namespace {

namespace fs = std::filesystem;
namespace s = quarvel::spreadsheet;

// A work folder of this process, removed at exit.
struct Ordner {
    fs::path pfad;
    Ordner() {
        std::string muster = (fs::temp_directory_path() / "tabellen_pdf_fuzz_XXXXXX").string();
        pfad = mkdtemp(muster.data());
        quarvel::diagnose_ordner_festlegen(pfad / "diag");
    }
    ~Ordner() {
        std::error_code ec;
        fs::remove_all(pfad, ec);
    }
};

s::Workbook urfassung(const s::Workbook& neu) {
    s::Workbook alt = neu;
    for (s::Sheet& blatt : alt.sheets) {
        if (blatt.rows.size() > 2) blatt.rows.erase(blatt.rows.begin() + 1);
        for (s::Zeile& z : blatt.rows)
            if (z.size() > 1) z.pop_back();
        if (!blatt.rows.empty() && !blatt.rows[0].empty()) blatt.rows[0][0] = s::Cell(U"alter Text der ersten Zelle");
    }
    return alt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Ordner ordner;
    const fs::path neu = ordner.pfad / "neu.xlsx";
    {
        std::ofstream f(neu, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        const s::Workbook w = s::read_workbook(neu);
        const s::WorkbookDiff d = s::compare_workbooks(urfassung(w), w);
        s::build_spreadsheet_pdf(d, ordner.pfad / "aus.pdf", ordner.pfad / "alt.xlsx", neu, "", "de");
    } catch (const std::exception&) {
    }
    return 0;
}

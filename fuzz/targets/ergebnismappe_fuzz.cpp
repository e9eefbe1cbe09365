// Foreign bytes as the revised XLSX workbook of an annotated copy. The bytes are read as a
// workbook; an original is made from it by leaving out the second row and the last column of
// every sheet and changing its first cell, so that the copy re-inserts a row and a column, marks
// changed cells and carries every range of the foreign sheets along. The copy is then written
// through the package editor (tree edits of the foreign parts) and its white-space repair.
// Then every worksheet of the bytes is read again with all but its first row left to the stream
// and written as the copy writes such rows: moved down and right by one, formulas replaced by
// their results.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fremde_mappe.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/spreadsheet/kommentierte_kopie.hpp"
#include "quarvel/spreadsheet/kopie_blatt.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace fs = std::filesystem;
namespace s = quarvel::spreadsheet;
using fremde_mappe::urfassung;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fremde_mappe::Ordner ordner("ergebnismappe_fuzz_");
    const fs::path neu = ordner.pfad / "neu.xlsx";
    const fs::path aus = ordner.pfad / "aus.xlsx";
    fremde_mappe::ablegen(neu, data, size);
    try {
        const s::Workbook w = s::read_workbook(neu);
        s::WorkbookDiff d = s::compare_workbooks(urfassung(w), w);
        std::ofstream(aus, std::ios::trunc).close();
        s::_build_annotated_copy(d, aus, ordner.pfad / "alt.xlsx", neu, "", "de");
        // What the copy wrote must read again.
        s::read_workbook(aus);
    } catch (const std::exception&) {
    }
    try {
        namespace k = s::kopie;
        k::Paket p(neu);
        const quarvel::zip::Archive a = quarvel::zip::Archive::open(neu);
        for (const quarvel::zip::Entry& e : a.entries())
            if (e.name.rfind("xl/worksheets/", 0) == 0 && e.name.size() > 4 && e.name.substr(e.name.size() - 4) == ".xml") {
                try {
                    k::blatt_einlesen(p, e.name, 1)->verschiebung = k::Verschiebung{{1}, {1}};
                } catch (const std::exception&) {
                }
            }
        std::ofstream(aus, std::ios::trunc).close();
        p.speichern(aus);
        s::read_workbook(aus);
    } catch (const std::exception&) {
    }
    return 0;
}

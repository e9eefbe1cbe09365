// What the workbook writer targets share: a work folder of the process, the fuzzer's bytes as a
// file, and the original made from a foreign workbook, so that its comparison with the workbook
// has findings of every kind.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "quarvel/frame/diag.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace fremde_mappe {

// A work folder of this process with the given name prefix, removed at exit.
struct Ordner {
    std::filesystem::path pfad;
    explicit Ordner(const std::string& praefix) {
        std::string muster = (std::filesystem::temp_directory_path() / (praefix + "XXXXXX")).string();
        pfad = mkdtemp(muster.data());
        quarvel::diagnose_ordner_festlegen(pfad / "diag");
    }
    ~Ordner() {
        std::error_code ec;
        std::filesystem::remove_all(pfad, ec);
    }
};

// The fuzzer's bytes as the file at pfad.
inline void ablegen(const std::filesystem::path& pfad, const std::uint8_t* data, std::size_t size) {
    std::ofstream f(pfad, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The workbook without the second row and the last column of every sheet and with its first cell
// changed: compared with it, the workbook has an inserted row and column and a changed cell.
inline quarvel::spreadsheet::Workbook urfassung(const quarvel::spreadsheet::Workbook& neu) {
    quarvel::spreadsheet::Workbook alt = neu;
    for (quarvel::spreadsheet::Sheet& blatt : alt.sheets) {
        if (blatt.rows.size() > 2) blatt.rows.erase(blatt.rows.begin() + 1);
        for (quarvel::spreadsheet::Zeile& z : blatt.rows)
            if (z.size() > 1) z.pop_back();
        if (!blatt.rows.empty() && !blatt.rows[0].empty())
            blatt.rows[0][0] = quarvel::spreadsheet::Cell(U"alter Text der ersten Zelle");
    }
    return alt;
}

}  // namespace fremde_mappe

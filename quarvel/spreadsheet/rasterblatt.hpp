// Writing sheets of the result workbook with libxlsxwriter: the formats of the marks, the cell
// writers, the grid sheet of one sheet pair and the overview sheet. Internal to the spreadsheet
// library.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <xlsxwriter.h>

#include "quarvel/spreadsheet/zellmarken.hpp"

namespace quarvel::spreadsheet::raster {

// The formats of one workbook, one per look, made on first use.
class Formate {
public:
    explicit Formate(lxw_workbook* mappe) : mappe_(mappe) {}
    lxw_format* operator()(const marken::Aussehen& a);
    // The workbook, for formats the looks do not cover.
    lxw_workbook* mappe() const { return mappe_; }

private:
    lxw_workbook* mappe_;
    std::map<marken::Aussehen, lxw_format*> formate_;
};

// One sheet being written, with the formats of its workbook.
struct Blatt {
    lxw_worksheet* ws;
    Formate& formate;
};

// A text written as a string cell, never read as a formula; cut to the 32767 characters a cell holds.
void text(const Blatt& b, int zeile, int spalte, std::string_view wert, const marken::Aussehen& a);
// A comment with the author tag.
void kommentar(const Blatt& b, int zeile, int spalte, const std::string& text);
// The word-level rich text of a changed text without base font; false when there is none.
bool reichtext(const Blatt& b, int zeile, int spalte, std::u32string_view alt, std::u32string_view neu,
               const marken::Aussehen& zelle);
// Merges the rectangle (0-based) with the text in its first cell.
void verbinden(const Blatt& b, int z1, int s1, int z2, int s2, std::string_view wert, const marken::Aussehen& a);
// Raises the library's error text for a failed call.
void pruefen(lxw_error fehler, std::string_view was);

// Fills an empty sheet with the grid of a sheet pair.
void _write_sheet(const Blatt& b, const SheetDiff& sd, std::string_view lang);

// Fills an empty sheet with the overview. lage (sheet locations of the annotated copy) gives the
// change table its links; hinweise are the notes about rules removed from the copy.
void _write_overview(const Blatt& b, const WorkbookDiff& diff, const std::filesystem::path& file_old,
                     const std::filesystem::path& file_new, std::string_view author, std::string_view lang,
                     const marken::Lagen* lage = nullptr, const std::vector<std::string>* hinweise = nullptr);

// One sheet of a workbook written by mappe_schreiben: its title and what fills it.
struct Rasterblatt {
    std::string titel;
    std::function<void(const Blatt&)> fuellen;
};
// Writes a workbook of these sheets to ziel, creator and last editor the author tag. A failure
// (such as a folder that cannot be written) raises.
void mappe_schreiben(const std::filesystem::path& ziel, const std::vector<Rasterblatt>& blaetter);

// Places the product mark (produkt) or the maker logo at a cell, scaled to the height in pixels;
// nothing when the image is missing or unreadable.
void _marke_bild(const Blatt& b, int zeile, int spalte, int hoehe_px, bool produkt);

}  // namespace quarvel::spreadsheet::raster

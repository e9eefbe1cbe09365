// The worksheet parts of the annotated copy, read as a stream: the tree of a sheet holds its rows
// up to a given row and everything around its rows; the rows past that one are read once more
// while the copy is written, each copied into a frame of its own, changed there and written
// out. So a sheet of any length costs the memory of the rows the comparison shows cell by cell.
// Internal to the spreadsheet library.
#pragma once

#include <functional>
#include <string>

#include "quarvel/spreadsheet/kopie_paket.hpp"

namespace quarvel::spreadsheet::kopie {

// Shown each row of a sheet as it is read, in the order of the sheet: the row, its number, and
// whether the tree holds it (else the row is valid only during the call).
using Zeilensicht = std::function<void(xml::Node zeile, int nummer, bool im_baum)>;
// Changes a row past the tree, given with its number, before it is written.
using Zeilenschritt = std::function<void(xml::Node zeile, int nummer)>;

// Reads the worksheet part teil of p as its tree, leaving out the rows numbered past bis_zeile
// (a row without a number counts on from the row before it), and hands the tree to p; when
// there are such rows, with a writer that adds them when p is saved, each row given to schritt
// first. Raises KopieFehler for a part that is no worksheet, a row numbered beyond the grid of
// a sheet, and a row numbered up to bis_zeile after one past it.
xml::Document& blatt_lesen(Paket& p, const std::string& teil, int bis_zeile, const Zeilensicht& sehen,
                           Zeilenschritt schritt);

}  // namespace quarvel::spreadsheet::kopie

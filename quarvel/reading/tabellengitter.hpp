// Ruled tables of PDF pages read cell by cell. A table whose cells wrap their text over several
// lines would otherwise be read line by line across the page: an amount in the last column would
// land in the middle of the wrapped description beside it. The grid of a page's ruled tables
// comes from the table finder of the PDF writers (handed in at start-up through
// gitterfinder_eintragen); every character whose centre lies in a cell belongs to that cell, the
// lines of a cell are joined as the lines of a paragraph, and each row of the table becomes one
// block: its cells' texts joined by tabs.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "quarvel/reading/pdf_bloecke.hpp"
#include "quarvel/reading/pdf_seiten.hpp"

namespace quarvel::reading {

// A ruled table: its box and its rows from the top, each the boxes of its cells from the left
// (x0, top, x1, bottom in points from the page's top left corner).
struct Tabellengitter {
    std::array<double, 4> bbox{};
    std::vector<std::vector<std::array<double, 4>>> zeilen;
};

// Whether a table is read by its cells: two rows or more, one of them of two cells or more.
bool gitter_lesbar(const Tabellengitter& g);

// The ruled tables of a page.
using Gitterfinder = std::function<std::vector<Tabellengitter>(const PageData&)>;

// The finder the reading asks for the tables of each page of a text PDF (none: no table is read
// by its cells). Set at start-up, before any comparison runs.
void gitterfinder_eintragen(Gitterfinder finder);
Gitterfinder gitterfinder();

// The grids with each row parted into rows of its lines where the lines of its cells stand side by
// side (three quarters of the lines or more shared by two cells or more): a table that rules only
// every few rows (a register table of LaTeX) has a row per line, while a row whose description
// wraps beside single lines of the other cells stays one row. The characters are a page's; a grid that is not read by
// its cells stays as it is.
std::vector<Tabellengitter> gitter_verfeinert(const std::vector<Tabellengitter>& gitter, const std::vector<Zeichen>& zeichen,
                                              double page_height);

// The characters of a page with its ruled tables read out (the grids refined first): the rows of the tables as blocks
// (gitterzeile set; a row without text gives none) and the characters that stand in no cell.
struct Gitterlesung {
    std::vector<PageBlock> zeilen;
    std::vector<Zeichen> rest;
};
// Tables of fewer than two rows or with no row of two cells are left to the lines.
Gitterlesung gitter_lesen(std::vector<Zeichen> zeichen, const std::vector<Tabellengitter>& gitter, double page_height);

// The blocks with the table rows put in by their tops (stable: a row goes before the first block
// that begins below its top).
std::vector<PageBlock> gitterzeilen_einsetzen(std::vector<PageBlock> bloecke, std::vector<PageBlock> zeilen);

}  // namespace quarvel::reading

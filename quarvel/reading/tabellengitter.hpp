// Ruled tables of PDF pages read cell by cell. A table whose cells wrap their text over several
// lines would otherwise be read line by line across the page: an amount in the last column would
// land in the middle of the wrapped description beside it. The grid of a page's ruled tables
// comes from the table finder of the PDF writers (handed in at start-up through
// gitterfinder_eintragen); every character whose centre lies in a cell belongs to that cell (a
// word that runs over a rule to the cell it starts in), the lines of a cell are joined as the
// lines of a paragraph, and each row of the table becomes one block: its cells' texts joined by
// tabs. A page's ruled tables are no columns: the column search leaves their characters out.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <vector>

#include "quarvel/reading/pdf_bloecke.hpp"
#include "quarvel/reading/pdf_columns.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/trennbelege.hpp"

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

// The rows of the grids that are read by their cells: in a table of two rows or more, one of them
// of two cells or more, each row of two cells or more that holds a wrapped cell (two lines or more
// that do not stand side by side with lines of other cells: three quarters of the lines with a
// letter or digit shared by two cells or more count as side by side), and beside such a row each
// row of two cells or more that holds a single line. A row of a table ruled only every few rows
// (a register table set by LaTeX) whose lines stand side by side reads across the page line by
// line. The characters are a page's; a grid without a wrapped row is left out.
std::vector<Tabellengitter> gitter_verfeinert(const std::vector<Tabellengitter>& gitter, const std::vector<Zeichen>& zeichen,
                                              double page_height);

// The characters of each row of the grids, rows in the grids' order: per cell the indices of the
// characters whose centre lies in it (a character in the first cell that holds it), in ascending
// order. A word that runs over a rule, the table's outer rule too, belongs to the cell it starts
// in: a character that follows the one before it on its line without a gap (at most a tenth of
// the type size) goes to that one's cell.
std::vector<std::vector<std::vector<std::size_t>>> zeichen_der_zellen(const std::vector<Tabellengitter>& gitter,
                                                                       std::span<const Zeichen> zeichen);

// The boxes of a page's characters as the column search sees them: those outside the tables of
// gitter (grids as gitter_verfeinert keeps them). A ruled table is read by its rows and cells;
// the space its cells leave free about a rule, however far down it runs, is no column gutter.
std::vector<Kasten> kaesten_ausser_gitter(const std::vector<Zeichen>& zeichen, const std::vector<Tabellengitter>& gitter);

// The words of a page's lines counted as the evidence whether a narrow cell broke a word
// (zeichenbruch) and whether a hyphen a cell broke a word at stays: words ending in a hyphen are
// left out, so that a broken word's first half is no evidence for itself. The reading of the
// cells and the rebuild's cell text count the same words.
Trennbelege seitenbelege(std::span<const Zeichen> zeichen);

// The characters of a page with the rows of its ruled tables that gitter_verfeinert keeps read out:
// those rows as blocks (gitterzeile set) and the characters that stand in no such row.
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

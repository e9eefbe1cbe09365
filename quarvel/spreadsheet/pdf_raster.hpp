// The cell grids of the spreadsheet PDF and the places of the changes in them: the tables of one
// sheet cut into chunks of columns, the content and background of every cell, the collapsed runs
// of empty rows, merged ranges, and where each listed change gets its destination. Internal to
// the spreadsheet library.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/layout.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::spreadsheet::pdfraster {

inline constexpr std::size_t _MAX_CELL_CHARS = 400;
inline constexpr double _CELL_PAD = 4.0;
inline constexpr int _TAKT = 16;
inline constexpr std::size_t _LEERLAUF_SCHWELLE = 8;

inline constexpr double ZEILENNUMMER_BREITE = 1.3 * layout::CM;
inline constexpr double SPALTE_MIN = 2.0 * layout::CM;
inline constexpr double SPALTE_MAX = 4.2 * layout::CM;

// The two styles of the grid: base font 7 pt on 9 pt leading; the head bold, navy and centred.
const layout::Absatzstil& stil_gridcell();
const layout::Absatzstil& stil_gridhead();

// The number of grid columns a chunk holds beside the row numbers on a usable width: the whole
// number of minimal columns that fit, at least one.
std::size_t spalten_je_abschnitt(double nutzbreite);

// The tables of the spreadsheet PDF: lines of 0.4 pt around every cell, the head on its
// background, the table at the left of the frame.
layout::Tabellenstil tabellenstil();

// An inline style of the colour, underlined or struck through.
layout::Zeichen farbig(const layout::Farbe& f, bool unter = false, bool durch = false);

// The cancel test and progress report of a build; both may be empty.
struct Rueckmeldung {
    std::function<void(std::string_view stage, long done, long total)> fortschritt;
    std::function<bool()> abbrechen;
    // Asks the cancel test and throws AbgebrochenError when it answers true.
    void pruefen() const;
};

// Where a listed change is shown: its sheet (index into the result's sheets; none for a finding
// about the workbook), and in that sheet's grid a row and a column, a row alone (its row
// number), a column alone (its head), or neither (the sheet's heading). quellzeile: the grid row
// a moved row came from.
struct Aenderungsort {
    std::optional<std::size_t> blatt;
    std::optional<std::size_t> zeile;
    std::optional<std::size_t> spalte;
    std::optional<std::size_t> quellzeile;
};
// The place of every change of the list, in list order.
std::vector<Aenderungsort> _aenderungsorte(const WorkbookDiff& diff);

// A named destination to place in one sheet's grid, at a cell, a row number or a column head.
struct Rasteranker {
    std::optional<std::size_t> zeile;
    std::optional<std::size_t> spalte;
    std::string name;
};

// Whether a grid row shows nothing in the grid columns [von, bis): it is equal, not part of a
// move, and every cell there is equal (or absent) without old or new text or comment other than
// whitespace.
bool _zeile_leer_im_abschnitt(const RowDiff& r, std::size_t von, std::size_t bis);

// The content of one grid cell: a text marked as a whole (inserted, deleted) or not at all is a
// plain string, on one line when it fits its column (spalte, the column width, known), else
// wrapped; a text with line breaks or tabs, and one marked inside, is a paragraph; an empty
// inserted or deleted cell has nothing.
layout::Zelle _cell_paragraph(const CellDiff& c, std::string_view row_op, bool moved,
                              std::optional<double> spalte = std::nullopt);

// The background codes of one table row of grid cells (0 none) joined into as few rectangles as
// possible: runs of equal colour in a row, runs repeated on consecutive rows. Rows and columns
// count from 0 within the given rows; farbe turns a code into its colour.
std::vector<layout::Hintergrund> _bg_bereiche(const std::vector<std::vector<std::uint8_t>>& zeilen,
                                              const std::function<layout::Farbe(std::uint8_t)>& farbe);

// The flowing content of one sheet's grid: a table per chunk of columns, each followed by a
// space, or the line saying the sheet is unchanged when it has no columns or no rows.
layout::Story _sheet_grid_tables(const SheetDiff& sd, double nutzbreite, std::string_view lang,
                                 const std::vector<Rasteranker>& anker = {}, const Rueckmeldung& rueck = {});

}  // namespace quarvel::spreadsheet::pdfraster

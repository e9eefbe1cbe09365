// The layout reader's table finder and word extraction for the PDF-to-Word reconstruction: the
// painted lines, rectangles and curves of a page become horizontal and vertical edges, edges
// close to one another are snapped onto one position and joined where they touch, their crossings
// form cells, and cells that share corners form a table. The text of a cell, and the words of a
// page, come from the characters grouped into lines with a vertical tolerance.
//
// Coordinates are points from the top left of the page.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/tabellengitter.hpp"

namespace quarvel::faithful {

// Bounds of the search: more edges of one direction than KANTEN_HOECHSTENS after joining, more
// crossings than KREUZUNGEN_HOECHSTENS or more corner tests than ZELLSUCHE_HOECHSTENS make a page
// without tables: a hostile page would otherwise cost the square of its strokes (a real table of
// 300 rows and 63 columns stays far below all three).
inline constexpr std::size_t KANTEN_HOECHSTENS = 2000;
inline constexpr std::size_t KREUZUNGEN_HOECHSTENS = 200'000;
inline constexpr std::size_t ZELLSUCHE_HOECHSTENS = 5'000'000;
// The default vertical tolerance of a line of text.
inline constexpr double ZEILEN_TOLERANZ = 3.0;

struct Kasten {
    double x0 = 0, top = 0, x1 = 0, bottom = 0;
    bool operator==(const Kasten&) const = default;
};

struct Seitenstriche {
    double width = 0, height = 0;
    std::vector<pdf::Form> lines, rects, curves;
};

struct Tabellensuche {
    // Explicit vertical boundaries (x positions) instead of the page's vertical strokes; each runs
    // from senkrecht_von to senkrecht_bis (the whole page height when not given).
    std::optional<std::vector<double>> senkrechte;
    std::optional<std::pair<double, double>> senkrecht_bereich;
    double snap = 3, join = 3, min_laenge = 3, schnitt = 3;
};

struct GefundeneTabelle {
    Kasten bbox;
    std::vector<Kasten> cells;
    // Rows from the top; each row holds one slot per distinct left cell edge of the table (left to
    // right), empty where the row has no cell starting there.
    std::vector<std::vector<std::optional<Kasten>>> zeilen;
};

// Whether a shape paints nothing on a white page: filled white and not stroked (a paragraph's
// white background, drawn line by line behind its text). Such shapes give no edges: a stack of
// them would otherwise read as a grid.
bool unsichtbar(const pdf::Form& f);

// The tables of a page, ordered by top and then left edge.
std::vector<GefundeneTabelle> tabellen_finden(const Seitenstriche& seite, const Tabellensuche& einstellungen = {});

// Tables whose columns no rule parts: a stack of three or more horizontal rules of one extent with
// no vertical rule between them, or a found table of one cell per row (a frame about the rows).
// Such a table gets columns where white space runs through the text of all its rows and the lines
// beside it line up: every line of the column right of the gap starts at one edge, or every line
// of the column left of it ends at one (within a point), in two rows or more. It is kept with those
// columns when a row of it holds a wrapped cell (as the reading decides: reading::gitter_verfeinert)
// and no cell holds lines a blank line apart (the band of a table ruled every few rows, which holds
// several entries), and replaces the framed table; else the tables stay as found. Returns the tables, by top and left
// edge, and how many were made so.
struct Reihentabellen {
    std::vector<GefundeneTabelle> tabellen;
    std::size_t geteilt = 0;
};
Reihentabellen reihentabellen_teilen(const Seitenstriche& seite, std::vector<GefundeneTabelle> tabellen,
                                     const std::vector<reading::Zeichen>& chars);
// Whether a page may hold such a table, from its strokes and found tables alone (a framed table of
// one cell per row, or three flat strokes): where not, its characters need not be gathered.
bool reihentabellen_moeglich(const Seitenstriche& seite, const std::vector<GefundeneTabelle>& tabellen);

// Whether curves give an edge to the table search (a straight, visible piece of a path that is no
// line or rectangle of its own).
bool kurven_geben_kanten(std::span<const pdf::Form> kurven);

// Found tables as the reading reads them by their cells: per table its rows, each the boxes of
// its cells from the left; cells whose left edges lie within 6 points of the cell before are one
// cell (a header row's shading inset from its borders).
std::vector<reading::Tabellengitter> gitter_aus(const std::vector<GefundeneTabelle>& tabellen);
// The grids the reading reads a page's tables by (tabellen as reihentabellen_teilen gave them, on
// the page's lines and rectangles and its cleaned characters): each table with the columns that
// white space runs through (_verfeinere_spalten), as the rebuild sets its tables, so that a table
// whose columns only narrow gaps part is read by the same cells on every road.
std::vector<reading::Tabellengitter> lesegitter(const Seitenstriche& seite, std::vector<GefundeneTabelle> tabellen,
                                                const std::vector<reading::Zeichen>& chars);
// The same for the tables of a page's lines and rectangles (a PageData keeps no curves), with the
// columns of tables ruled between their rows only (reihentabellen_teilen, on the page's cleaned
// characters).
std::vector<reading::Tabellengitter> gitter_der_seite(const reading::PageData& seite);
// The same for every page of a PDF (from the page cache); empty lists where the PDF cannot be
// read.
std::vector<std::vector<reading::Tabellengitter>> gitter_des_dokuments(const std::filesystem::path& pdf);

// The characters of a table's cells as the reading gives them (reading::zeichen_der_zellen): per
// row, per slot, the indices of the characters whose centre lies in the slot's cell, a word that
// runs over a rule in the cell it starts in; none for an empty slot.
std::vector<std::vector<std::vector<std::size_t>>> zellzeichen(const GefundeneTabelle& tabelle, std::span<const reading::Zeichen> chars);

// A table's grid: per row, per slot, the text of the characters of its cell (zellzeichen; lines
// joined by a line feed); nothing for an empty slot.
std::vector<std::vector<std::optional<std::u32string>>> tabelle_extrahieren(const GefundeneTabelle& tabelle,
                                                                             std::span<const reading::Zeichen> chars,
                                                                             double y_toleranz = ZEILEN_TOLERANZ);
// The same from the characters of its cells already given (zellzeichen of the same table).
std::vector<std::vector<std::optional<std::u32string>>> zellen_text(
    const GefundeneTabelle& tabelle, std::span<const reading::Zeichen> chars,
    const std::vector<std::vector<std::vector<std::size_t>>>& zuordnung, double y_toleranz = ZEILEN_TOLERANZ);

// The text of characters as lines: grouped by their top within the tolerance, each line left to
// right with a blank where a gap wider than 3 points lies, the lines joined by line feeds.
std::u32string zeichen_text(std::vector<const reading::Zeichen*> chars, double y_toleranz = ZEILEN_TOLERANZ);

struct Wort {
    std::u32string text;
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
};
// The words of the characters: lines grouped by top within the tolerance, cut at blanks and at
// gaps wider than 3 points; in line order, left to right.
std::vector<Wort> woerter(std::span<const reading::Zeichen> chars, double y_toleranz = ZEILEN_TOLERANZ);

// Columns of a grid from its slots: slots whose left edges lie within 6 points of the slot
// before are one column (the edges of a header row's shading inset a few points from its cell
// borders would otherwise split every column), their texts joined per row; a column narrower than
// 6 points without text in any row is dropped (the margin between a box and its shading).
void spalten_zusammenlegen(GefundeneTabelle& t, std::vector<std::vector<std::optional<std::u32string>>>& grid);

// The column edges of a table: per column of its rows the leftmost left edge of its cells, then
// the table's right edge.
std::vector<double> spaltenkanten(const GefundeneTabelle& t);
// Whether two tables stand on the same columns: as many edges, each within the tolerance.
bool gleiche_spalten(std::span<const double> a, std::span<const double> b, double toleranz = 3);

// How the rows of a table's continuation on the next page were joined to the rows before it: its
// first row repeated the table's header row and was left out; its first (remaining) row was the
// rest of a row the page break split, and went into the last row before it.
struct Anschluss {
    bool kopf_wiederholt = false;
    bool zeile_geteilt = false;
};
// Appends the rows of the continuation. A row counts as split when every non-empty cell of the
// continuation's row goes on lower case from a non-empty cell above it, and the break shows:
// a cell above is left without continuation, or a word above ends in a hyphen.
Anschluss fortsetzung_anfuegen(std::vector<std::vector<std::optional<std::u32string>>>& tabelle,
                               std::vector<std::vector<std::optional<std::u32string>>> weiter);

}  // namespace quarvel::faithful

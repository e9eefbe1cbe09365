// The blocks of a PDF page: the line fragments of one visual row joined into a PageBlock, then
// two-column tables recognised (a list of definitions, a register set with tab stops: at least
// three lines with one tab whose second cell begins at the same position), so that a wrapped
// term or explanation stays in its cell and is never merged with a foreign explanation; and the
// row structure of a page split into two columns rebuilt (a bilingual contract: German cell,
// tab, English cell), or its columns read one after the other when they do not run in parallel.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/reading/pdf_zeilen.hpp"

namespace quarvel::reading {

// One block of lines.
// A line-end hyphen met while joining: its halves and whether the hyphen went.
struct Trennung {
    std::u32string links, rechts;
    char32_t strich = U'-';
    bool verbunden = false;
};

struct PageBlock {
    std::array<double, 4> bbox{};  // x0, top, x1, bottom
    std::u32string text;           // a tab separates cells
    double page_height = 0;
    double size = 0;  // upper median of the members' positive sizes; 0 when none
    bool bold = false, italic = false;
    std::string font;  // "" when none is known
    int col = 0;       // column index (0 on single-column pages)
    bool fnmark = false;  // the block begins with a raised footnote number
    std::vector<double> zellen_x;   // the cell starts of all its fragments, left to right
    std::vector<double> spalten_x;  // the start x of each cell of text
    std::vector<Wortlage> wort_x;   // word starts
    std::vector<std::u32string> unsichere;
    bool zweispaltig = false;  // a row of a two-column table
    bool paired = false;       // a row rebuilt from a two-column page
    bool gitterzeile = false;  // a row of a ruled table, its cells read cell by cell (a tab between them)
    // The emphasis of every character of text, as in LineFragment; a list whose length differs
    // from the text's tells nothing (the text was rebuilt).
    std::vector<std::uint8_t> zeichenstil;
    double erstes_wort_x1 = 0;  // right edge of the first word
    // The line-end hyphens met where the lines of its cells were joined, in the order of the text.
    std::vector<Trennung> trennungen;
};

// First and second cell position of a two-column table.
using Raster = std::pair<double, double>;

// A distance above this many line pitches is a paragraph gap.
inline constexpr double _RASTER_SCHWELLE = 1.25;

// The page's blocks: each fragment, in the caller's order (column, vertical middle, left edge),
// opens a row that takes the following fragments of its column and margin kind within
// max(3, 0.6 x its size) of its middle; a gap wider than 1.2 sizes between two of them becomes
// a tab. The blocks then go through the table pass.
std::vector<PageBlock> _pdf_fragments_to_blocks(const std::vector<LineFragment>& fragments, double page_height);

// Merges the lines of two-column tables into rows marked zweispaltig (left cell, tab, right
// cell). zusatzraster: rasters found elsewhere in the document, tried as well.
std::vector<PageBlock> _zweispaltige_tabellen_markieren(std::vector<PageBlock> blocks,
                                                        const std::vector<Raster>& zusatzraster = {});

// The x of the first word whose first character is not blank (a blank set at the line's start
// moves the left edge but not the text start); the left edge when there is none.
double _textanfang_x(const PageBlock& b);

// How the columns of a page run: in parallel (bilingual text, read in rows), one after another, or
// open: one cell beside one cell, whose tops stand level on any page of columns.
enum class Spaltenlauf { zeilen, nacheinander, offen };

// The run of a page's columns (open for a page of fewer than two columns holding blocks).
Spaltenlauf _spaltenlauf(const std::vector<PageBlock>& blocks);

// How the open pages of a document are read: one column after another where its other pages of
// columns are read so and none in rows; else in rows.
Spaltenlauf _offener_spaltenlauf(const std::vector<Spaltenlauf>& seiten);

// A page whose blocks carry two or more columns: within each column wrapped lines are joined
// into cells; when the columns run in parallel (bilingual text), left and right cells standing
// at the same height become rows "left, tab, right", else the columns' cells follow one another;
// an open page is read as offen_als says. All result blocks are marked paired. A page with fewer
// than two columns holding blocks is returned unchanged.
std::vector<PageBlock> _reconstruct_two_column_page(std::vector<PageBlock> blocks, Spaltenlauf offen_als = Spaltenlauf::zeilen);

}  // namespace quarvel::reading

// One reading of a text PDF page for every road that reads its characters (the comparison's
// reading, the format-faithful and the overlay redline, the rebuilt Word file): which ruled tables
// are read by their cells, where the columns stand, and which characters are read together. A
// page of columns is read column by column under the head across them and above the foot below
// them; a page of one column with ruled tables is read row by row of the tables, each cell on its
// own, the running text about them where it stands.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "quarvel/reading/pdf_columns.hpp"
#include "quarvel/reading/rinnenhinweis.hpp"
#include "quarvel/reading/tabellengitter.hpp"

namespace quarvel::reading {

// How one page is read: its ruled tables read by their cells (as gitter_verfeinert keeps them)
// and its column division.
struct Seitenlesung {
    std::vector<Tabellengitter> gitter;
    Spaltenteilung teilung;
};

// The reading of every page from its cleaned characters, its width and height and the grids the
// table finder gave (none: no table is read by its cells; a page whose grids cannot be refined
// reads none). The characters of the ruled tables count for no column gutter; a page without a
// gutter is looked at again for the gutters of the other pages and of fremde (found in the other
// version).
struct Seitenvorlage {
    const std::vector<Zeichen>* zeichen = nullptr;
    double breite = 0, hoehe = 0;
    std::vector<Tabellengitter> gitter;
};
std::vector<Seitenlesung> seiten_lesen(const std::vector<Seitenvorlage>& seiten, const std::vector<Rinnenhinweis>& fremde = {});

// A piece of a page read on its own: running text (the head, the foot, the text of a page of one
// column), a column, or the cell of a table row.
struct Leseteil {
    int block = -1;      // -1 running text, 0 a column, from 1 the table row (numbered over the page)
    int spalte = -1;     // the column or the cell, from 0; -1 for running text
    double top = 0;      // of a table row: where it stands among the running text
    double rechts = 0;   // the right edge of the column (its gutter) or the cell; 0: the page's
    std::vector<std::size_t> zeichen;  // indices into the page's characters, in their order
};

// The pieces of a page in reading order: on a page of columns the head, each column from the
// left, the foot (table grids are not read by cells there); else every cell of each table row, row
// by row, and last the running text, whose lines the caller sets among the table rows by their
// tops (in_lesefolge).
std::vector<Leseteil> leseteile(const std::vector<Zeichen>& zeichen, const Seitenlesung& lesung);

// The lines of a page in reading order, from its pieces: bauen(teil) gives the lines of a piece,
// oben(line) the top of a line of running text. On a page of columns the pieces follow each other;
// on a page with table rows each row stands before the first line of running text below its top.
template <class Zeile, class Bauen, class Oben>
std::vector<Zeile> in_lesefolge(const std::vector<Leseteil>& teile, const Seitenlesung& lesung, Bauen&& bauen, Oben&& oben) {
    std::vector<Zeile> aus;
    if (!lesung.teilung.rinnen.empty() || lesung.gitter.empty()) {
        for (const Leseteil& t : teile)
            for (Zeile& z : bauen(t)) aus.push_back(std::move(z));
        return aus;
    }
    struct Einheit {
        double top = 0;
        std::vector<Zeile> zeilen;
    };
    std::vector<Einheit> einheiten;
    for (std::size_t k = 0; k < teile.size();) {
        if (teile[k].block < 1) {
            for (Zeile& z : bauen(teile[k])) {
                const double t = oben(z);
                einheiten.push_back({t, {}});
                einheiten.back().zeilen.push_back(std::move(z));
            }
            ++k;
            continue;
        }
        Einheit e{teile[k].top, {}};
        const int block = teile[k].block;
        for (; k < teile.size() && teile[k].block == block; ++k)
            for (Zeile& z : bauen(teile[k])) e.zeilen.push_back(std::move(z));
        if (!e.zeilen.empty()) einheiten.push_back(std::move(e));
    }
    std::stable_sort(einheiten.begin(), einheiten.end(), [](const Einheit& a, const Einheit& b) { return a.top < b.top; });
    for (Einheit& e : einheiten)
        for (Zeile& z : e.zeilen) aus.push_back(std::move(z));
    return aus;
}

}  // namespace quarvel::reading

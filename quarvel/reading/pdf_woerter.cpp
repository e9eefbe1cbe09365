/*
 * Cuts a page's characters into positioned words in two sweeps, the upright characters first and
 * the rotated ones after them. seitenwoerter gathers lines by top edge and passes each to
 * zeile_schneiden, which sorts it from left to right and appends its words to the common result.
 */
#include "quarvel/reading/pdf_woerter.hpp"

#include <algorithm>
#include <cmath>

#include "quarvel/base/text.hpp"

namespace quarvel::reading {

namespace {

bool leer(const Zeichen& z) {
    return std::all_of(z.text.begin(), z.text.end(), [](char32_t c) { return text::is_space(c); });
}

// A position that is not finite would upset the sorting by top and x0.
bool brauchbar(const Zeichen& z) {
    return !z.text.empty() && std::isfinite(z.x0) && std::isfinite(z.x1) && std::isfinite(z.top) &&
           std::isfinite(z.bottom);
}

void zeile_schneiden(std::vector<const Zeichen*>& zeile, std::vector<PdfWort>& aus) {
    const std::size_t vorher = aus.size();
    std::stable_sort(zeile.begin(), zeile.end(), [](const Zeichen* a, const Zeichen* b) { return a->x0 < b->x0; });
    PdfWort w;
    bool offen = false;
    auto schliessen = [&] {
        if (offen) aus.push_back(std::move(w));
        w = PdfWort{};
        offen = false;
    };
    for (const Zeichen* z : zeile) {
        if (leer(*z)) {
            schliessen();
            continue;
        }
        // Measured from the rightmost edge so far: after a word ending at 100, a character at
        // 102.5 joins it and one at 103.5 opens a new word.
        if (offen && z->x0 > w.x1 + WORT_TOLERANZ) schliessen();
        if (!offen) {
            w.x0 = z->x0;
            w.x1 = z->x1;
            w.top = z->top;
            w.bottom = z->bottom;
            offen = true;
        } else {
            w.x0 = std::min(w.x0, z->x0);
            w.x1 = std::max(w.x1, z->x1);
            w.top = std::min(w.top, z->top);
            w.bottom = std::max(w.bottom, z->bottom);
        }
        w.text += z->text;
    }
    schliessen();
    // Without the size check, a line of blanks would mark the last word of the line before.
    if (aus.size() > vorher) aus.back().zeilenende = true;
}

}  // namespace

std::vector<PdfWort> seitenwoerter(std::span<const Zeichen> chars) {
    std::vector<PdfWort> aus;
    for (const bool aufrecht : {true, false}) {
        std::vector<const Zeichen*> auswahl;
        for (const Zeichen& z : chars)
            if (z.upright == aufrecht && brauchbar(z)) auswahl.push_back(&z);
        std::stable_sort(auswahl.begin(), auswahl.end(), [](const Zeichen* a, const Zeichen* b) { return a->top < b->top; });
        std::vector<const Zeichen*> zeile;
        double letzte = 0;
        for (const Zeichen* z : auswahl) {
            // Compared with the previous character, not the first, so tops of 100, 102 and 104
            // form one line.
            if (!zeile.empty() && z->top - letzte > WORT_TOLERANZ) {
                zeile_schneiden(zeile, aus);
                zeile.clear();
            }
            zeile.push_back(z);
            letzte = z->top;
        }
        if (!zeile.empty()) zeile_schneiden(zeile, aus);
    }
    return aus;
}

}  // namespace quarvel::reading

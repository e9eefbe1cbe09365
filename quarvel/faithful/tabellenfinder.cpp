/*
 * Finds the tables of a PDF page from its drawn lines, rectangles and curves, and reads the text
 * of their cells. tabellen_finden turns the shapes into edges, intersects them, builds the
 * smallest closed cells from the crossings and groups cells that share corners.
 * reihentabellen_teilen takes tables and rule stacks that lack column rules, derives columns from
 * white space and runs tabellen_finden again with them. Text takes its own path: zellzeichen
 * assigns characters to cells, and zellen_text turns them into strings laid out slot for slot like
 * the table's rows. gitter_der_seite chains detection, splitting and refinement for one page, and
 * beim_leser_anmelden hands that chain to the reader.
 */
#include "quarvel/faithful/tabellenfinder.hpp"

#include "quarvel/faithful/anmeldung.hpp"
#include "quarvel/faithful/rekonstruktion_analyse.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <numeric>
#include <set>
#include <utility>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/median.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/seitenzeichen.hpp"
#include "quarvel/reading/tabellengitter.hpp"
#include "quarvel/reading/trennbelege.hpp"

namespace quarvel::faithful {

namespace {

// An axis-parallel edge: a horizontal one has top == bottom, a vertical one x0 == x1. lage is the
// coordinate across the edge, anfang and ende its extent along it, so one piece of code can snap
// and join both directions. Such code must get one direction at a time, because a horizontal edge
// at top 50 and a vertical one at x 50 have the same lage.
struct Kante {
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
    bool waagrecht = false;
    double lage() const { return waagrecht ? top : x0; }
    double anfang() const { return waagrecht ? x0 : top; }
    double ende() const { return waagrecht ? x1 : bottom; }
};

// Coordinates that are not finite are kept out before any edge is built: a NaN would break the
// ordering that the later sorts and map keys rely on.
bool endlich(const pdf::Form& f) {
    return std::isfinite(f.x0) && std::isfinite(f.x1) && std::isfinite(f.top) && std::isfinite(f.bottom);
}

// Slanted segments give no edge; the comparison is exact, without tolerance. The ends are put in
// order, so that anfang <= ende holds whichever way the segment was drawn. A segment of two equal
// points counts as horizontal with length 0.
void strecke(std::vector<Kante>& aus, double xa, double ya, double xb, double yb) {
    if (!std::isfinite(xa) || !std::isfinite(ya) || !std::isfinite(xb) || !std::isfinite(yb)) return;
    if (ya == yb) aus.push_back({std::min(xa, xb), std::max(xa, xb), ya, ya, true});
    else if (xa == xb) aus.push_back({xa, xa, std::min(ya, yb), std::max(ya, yb), false});
}

// Joins consecutive points only: n points give at most n - 1 edges, and no closing segment runs
// from the last point back to the first. A curve of fewer than two points gives nothing.
void kurvenkanten(std::vector<Kante>& k, std::span<const pdf::Form> kurven) {
    for (const pdf::Form& c : kurven)
        for (std::size_t i = 1; !unsichtbar(c) && i < c.punkte.size(); ++i)
            strecke(k, c.punkte[i - 1].x, c.punkte[i - 1].top, c.punkte[i].x, c.punkte[i].top);
}

std::vector<Kante> kanten_der_seite(const Seitenstriche& s) {
    std::vector<Kante> k;
    for (const pdf::Form& l : s.lines) {
        if (!endlich(l) || unsichtbar(l)) continue;
        if (l.top == l.bottom) k.push_back({l.x0, l.x1, l.top, l.top, true});
        else if (l.x0 == l.x1) k.push_back({l.x0, l.x0, l.top, l.bottom, false});
    }
    // A rectangle gives all four sides. A rule drawn as a thin filled rectangle thus arrives as
    // two long parallel edges, which einrasten and verbinden later turn into one if its thickness
    // is within the snap tolerance.
    for (const pdf::Form& r : s.rects) {
        if (!endlich(r) || unsichtbar(r)) continue;
        k.push_back({r.x0, r.x1, r.top, r.top, true});
        k.push_back({r.x0, r.x1, r.bottom, r.bottom, true});
        k.push_back({r.x0, r.x0, r.top, r.bottom, false});
        k.push_back({r.x1, r.x1, r.top, r.bottom, false});
    }
    kurvenkanten(k, s.curves);
    return k;
}

// Edges whose positions lie within the tolerance of their neighbour form one cluster and move to
// the cluster's mean position.
void einrasten(std::vector<Kante>& kanten, double toleranz) {
    std::sort(kanten.begin(), kanten.end(), [](const Kante& a, const Kante& b) { return a.lage() < b.lage(); });
    std::size_t i = 0;
    while (i < kanten.size()) {
        // Each edge is measured against the one before it, not against the first of the cluster,
        // so a cluster can grow wider than the tolerance: with tolerance 3 the positions 10, 12
        // and 14 all move to 12.
        std::size_t j = i + 1;
        while (j < kanten.size() && kanten[j].lage() - kanten[j - 1].lage() <= toleranz) ++j;
        double summe = 0;
        for (std::size_t k = i; k < j; ++k) summe += kanten[k].lage();
        const double mitte = summe / static_cast<double>(j - i);
        for (std::size_t k = i; k < j; ++k) {
            // Both coordinates are set, which keeps the edge exactly axis-parallel. All members of
            // the cluster get the identical double; verbinden compares positions with ==, and
            // crossings use them as map keys, so nearly equal values would not do.
            if (kanten[k].waagrecht) kanten[k].top = kanten[k].bottom = mitte;
            else kanten[k].x0 = kanten[k].x1 = mitte;
        }
        i = j;
    }
}

// Edges at one position that overlap or lie within the tolerance of each other become one.
std::vector<Kante> verbinden(std::vector<Kante> kanten, double toleranz) {
    // Sorting by position and then by start brings every candidate for joining directly behind the
    // edge it may extend, so looking at the last joined edge is enough.
    std::sort(kanten.begin(), kanten.end(), [](const Kante& a, const Kante& b) {
        return std::pair(a.lage(), a.anfang()) < std::pair(b.lage(), b.anfang());
    });
    std::vector<Kante> aus;
    for (const Kante& k : kanten) {
        // With tolerance 3, edges from 10 to 50 and from 52 to 90 at one position become 10 to 90.
        // The maximum below keeps an edge lying wholly inside the earlier one from shortening it.
        if (!aus.empty() && aus.back().lage() == k.lage() && k.anfang() <= aus.back().ende() + toleranz) {
            Kante& l = aus.back();
            if (k.waagrecht) l.x1 = std::max(l.x1, k.x1);
            else l.bottom = std::max(l.bottom, k.bottom);
        } else {
            aus.push_back(k);
        }
    }
    return aus;
}

// The order of the steps matters. Joining needs the equal positions that snapping produces, and
// the length filter comes last so that the pieces of a dashed rule survive: ten dashes of 2 points
// with gaps of 2 join to 38 points before the length is tested.
std::vector<Kante> aufbereiten(std::vector<Kante> kanten, const Tabellensuche& e) {
    einrasten(kanten, e.snap);
    kanten = verbinden(std::move(kanten), e.join);
    std::erase_if(kanten, [&](const Kante& k) { return k.ende() - k.anfang() < e.min_laenge; });
    return kanten;
}

using Punkt = std::pair<double, double>;  // (x, top)

struct Knoten {
    std::vector<int> senkrecht, waagrecht;  // indexes of the edges meeting there, sorted
};

// Walks two sorted lists in step and stops at the first common index: for {1, 4, 7} and {2, 4} it
// skips 1, then 2, and meets at 4. Unsorted lists would make it miss matches.
bool gemeinsam(const std::vector<int>& a, const std::vector<int>& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] == b[j]) return true;
        if (a[i] < b[j]) ++i;
        else ++j;
    }
    return false;
}

// Union-find over cell corners.
struct Gruppen {
    // The parent of each element; a root is its own parent. The list must be filled with 0, 1, 2
    // and so on before wurzel is called, or the search would not end at the right place.
    std::vector<int> eltern;
    int wurzel(int i) {
        while (eltern[i] != i) i = eltern[i] = eltern[eltern[i]];
        return i;
    }
};

}  // namespace

// A form is invisible only if it has no stroke and a known fill colour that is white. A stroke of
// any colour, a missing fill or an unknown fill colour leaves it visible, so its edges still
// count.
bool unsichtbar(const pdf::Form& f) {
    if (f.strich || !f.fuellung || !f.fuellfarbe) return false;
    const pdf::Farbe& c = *f.fuellfarbe;
    // Grey 1, RGB (1, 1, 1) or CMYK (0, 0, 0, 0); other colour spaces are taken as painting.
    if (c.size() == 1 || c.size() == 3) return std::all_of(c.begin(), c.end(), [](double v) { return v >= 1; });
    // For four components white means no ink, hence the reversed test: {0, 0, 0, 0} is invisible,
    // {0, 0, 0, 1} is not.
    if (c.size() == 4) return std::all_of(c.begin(), c.end(), [](double v) { return v <= 0; });
    return false;
}

// Returns the tables ordered from the top and then from the left. When a limit on edges, crossings
// or search steps is exceeded the result is empty, not a partial list, so callers cannot tell such
// a page from one without tables.
std::vector<GefundeneTabelle> tabellen_finden(const Seitenstriche& seite, const Tabellensuche& e) {
    std::vector<Kante> alle = kanten_der_seite(seite);
    std::vector<Kante> waag, senk;
    for (const Kante& k : alle) (k.waagrecht ? waag : senk).push_back(k);
    // Given column positions replace the drawn vertical edges altogether, while the horizontal
    // rules still come from the page. reihentabellen_teilen uses this to set columns into white
    // space. The positions still pass through aufbereiten, so two of them within the snap
    // tolerance become one.
    if (e.senkrechte) {
        senk.clear();
        const auto [von, bis] = e.senkrecht_bereich.value_or(std::pair(0.0, seite.height));
        for (double x : *e.senkrechte)
            if (std::isfinite(x)) senk.push_back({x, x, von, bis, false});
    }
    waag = aufbereiten(std::move(waag), e);
    senk = aufbereiten(std::move(senk), e);
    // The crossing search below compares each vertical with each horizontal edge, so its cost is
    // the product of the two counts. They are tested after joining, when pieces of one rule count
    // once.
    if (waag.size() > KANTEN_HOECHSTENS || senk.size() > KANTEN_HOECHSTENS) return {};

    std::map<Punkt, Knoten> knoten;
    std::size_t kreuzungen = 0;
    // The nodes store indexes into senk and waag, so this sort has to come before the crossing
    // loop and neither list may be reordered after it.
    std::sort(senk.begin(), senk.end(), [](const Kante& a, const Kante& b) {
        return std::pair(a.x0, a.top) < std::pair(b.x0, b.top);
    });
    for (std::size_t v = 0; v < senk.size(); ++v)
        for (std::size_t h = 0; h < waag.size(); ++h) {
            const Kante& s = senk[v];
            const Kante& w = waag[h];
            // Rules that stop a little short of each other still cross: with a slack of 3, a
            // horizontal edge ending at x 98 meets a vertical one at x 100. The node lies at the
            // intersection of the two positions, not at the end of either rule.
            if (s.top <= w.top + e.schnitt && s.bottom >= w.top - e.schnitt && s.x0 >= w.x0 - e.schnitt &&
                s.x0 <= w.x1 + e.schnitt) {
                if (++kreuzungen > KREUZUNGEN_HOECHSTENS) return {};
                // Several edges can meet in one node, for instance two collinear pieces that both
                // end within the slack of the same rule but too far apart to be joined. The node
                // therefore holds lists of indexes.
                Knoten& kn = knoten[{s.x0, w.top}];
                kn.senkrecht.push_back(static_cast<int>(v));
                kn.waagrecht.push_back(static_cast<int>(h));
            }
        }
    // Establishes the sorted lists without duplicates that gemeinsam needs.
    for (auto& [p, kn] : knoten) {
        std::sort(kn.senkrecht.begin(), kn.senkrecht.end());
        kn.senkrecht.erase(std::unique(kn.senkrecht.begin(), kn.senkrecht.end()), kn.senkrecht.end());
        std::sort(kn.waagrecht.begin(), kn.waagrecht.end());
        kn.waagrecht.erase(std::unique(kn.waagrecht.begin(), kn.waagrecht.end()), kn.waagrecht.end());
    }

    // Points of each column (x) by top and of each row (top) by x.
    std::map<double, std::vector<double>> spalte, reihe;
    // The map runs by x and then by top, so the lists of each column and each row come out
    // ascending without a sort. The upper_bound calls below depend on that.
    for (const auto& [p, kn] : knoten) {
        spalte[p.first].push_back(p.second);
        reihe[p.second].push_back(p.first);
    }
    std::vector<Kasten> zellen;
    std::size_t arbeit = 0;
    // Each node is tried as the top left corner of a cell. Candidates below and to the right are
    // tried from near to far and the first closed rectangle wins, so a corner gives at most one
    // cell.
    for (const auto& [p, kn] : knoten) {
        const auto& unter = spalte[p.first];
        const auto& rechts = reihe[p.second];
        bool gefunden = false;
        for (auto u = std::upper_bound(unter.begin(), unter.end(), p.second); u != unter.end() && !gefunden; ++u) {
            const Knoten& ku = knoten.at({p.first, *u});
            // Two nodes of one column are connected only if the same vertical edge runs through
            // both. Without a common edge there is a gap in the rule and no cell side between
            // them.
            if (!gemeinsam(kn.senkrecht, ku.senkrecht)) continue;
            for (auto r = std::upper_bound(rechts.begin(), rechts.end(), p.first); r != rechts.end(); ++r) {
                if (++arbeit > ZELLSUCHE_HOECHSTENS) return {};
                const Knoten& kr = knoten.at({*r, p.second});
                if (!gemeinsam(kn.waagrecht, kr.waagrecht)) continue;
                // The fourth corner must exist and hang on both neighbours by common edges, so
                // that all four sides are drawn. Take horizontals at 0, 20 and 40, outer verticals
                // at 0 and 100, and a vertical at 50 that starts at top 20: the first row gets one
                // cell from 0 to 100, the second row two.
                auto ecke = knoten.find({*r, *u});
                if (ecke == knoten.end()) continue;
                if (gemeinsam(ecke->second.senkrecht, kr.senkrecht) && gemeinsam(ecke->second.waagrecht, ku.waagrecht)) {
                    zellen.push_back({p.first, p.second, *r, *u});
                    gefunden = true;
                    break;
                }
            }
        }
    }

    // Cells that share a corner belong to one table.
    std::map<Punkt, int> ecken;
    Gruppen g;
    g.eltern.resize(zellen.size());
    std::iota(g.eltern.begin(), g.eltern.end(), 0);
    for (std::size_t i = 0; i < zellen.size(); ++i) {
        const Kasten& z = zellen[i];
        for (const Punkt& p : {Punkt{z.x0, z.top}, Punkt{z.x1, z.top}, Punkt{z.x0, z.bottom}, Punkt{z.x1, z.bottom}}) {
            // The first cell to reach a corner is entered for it; each later cell with that corner
            // is united with it. Exact keys suffice, because neighbouring cells take their corners
            // from the same nodes.
            auto [it, neu] = ecken.emplace(p, static_cast<int>(i));
            if (!neu) g.eltern[g.wurzel(static_cast<int>(i))] = g.wurzel(it->second);
        }
    }
    std::map<int, std::vector<Kasten>> gruppen;
    for (std::size_t i = 0; i < zellen.size(); ++i) gruppen[g.wurzel(static_cast<int>(i))].push_back(zellen[i]);

    std::vector<GefundeneTabelle> tabellen;
    for (auto& [w, cells] : gruppen) {
        // A single cell, such as a frame around a paragraph, makes no table.
        if (cells.size() < 2) continue;
        GefundeneTabelle t;
        t.bbox = cells.front();
        // The distinct left edges of all cells are the columns, the distinct tops the rows. Every
        // row gets one slot for each column, and a slot where no cell starts stays empty. A first
        // row of one cell from 0 to 100 above cells starting at 0 and 50 becomes {cell, empty}.
        std::set<double> xs, tops;
        for (const Kasten& c : cells) {
            t.bbox.x0 = std::min(t.bbox.x0, c.x0);
            t.bbox.top = std::min(t.bbox.top, c.top);
            t.bbox.x1 = std::max(t.bbox.x1, c.x1);
            t.bbox.bottom = std::max(t.bbox.bottom, c.bottom);
            xs.insert(c.x0);
            tops.insert(c.top);
        }
        const std::vector<double> spalten(xs.begin(), xs.end());
        for (double top : tops) {
            std::vector<std::optional<Kasten>> zeile(spalten.size());
            for (const Kasten& c : cells)
                if (c.top == top)
                    zeile[static_cast<std::size_t>(std::lower_bound(spalten.begin(), spalten.end(), c.x0) - spalten.begin())] = c;
            t.zeilen.push_back(std::move(zeile));
        }
        // Moved only after the rows are built, since the loops above still read the cells.
        t.cells = std::move(cells);
        tabellen.push_back(std::move(t));
    }
    std::sort(tabellen.begin(), tabellen.end(), [](const GefundeneTabelle& a, const GefundeneTabelle& b) {
        return std::pair(a.bbox.top, a.bbox.x0) < std::pair(b.bbox.top, b.bbox.x0);
    });
    return tabellen;
}

namespace {

// Lines of characters: clusters of tops within the tolerance, each sorted left to right.
std::vector<std::vector<const reading::Zeichen*>> zeilen_bilden(std::vector<const reading::Zeichen*> chars,
                                                                double y_toleranz) {
    std::stable_sort(chars.begin(), chars.end(), [](const auto* a, const auto* b) { return a->top < b->top; });
    std::vector<std::vector<const reading::Zeichen*>> zeilen;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // The distance counts from the preceding character, not from the first of the line, so a
        // slightly slanting line stays whole: with tolerance 3 the tops 100, 102 and 104 are one
        // line.
        if (i == 0 || chars[i]->top - chars[i - 1]->top > y_toleranz) zeilen.emplace_back();
        zeilen.back().push_back(chars[i]);
    }
    for (auto& z : zeilen)
        std::stable_sort(z.begin(), z.end(), [](const auto* a, const auto* b) { return a->x0 < b->x0; });
    return zeilen;
}

// Also true for an empty text. Callers treat such characters as separators between words.
bool leer(const std::u32string& t) {
    return std::all_of(t.begin(), t.end(), [](char32_t c) { return c == U' ' || c == U'\t' || c == U'\u00A0'; });
}

// A horizontal gap wider than this between two characters separates words even when the page holds
// no blank there.
constexpr double X_TOLERANZ = 3.0;

}  // namespace

namespace {

// One line of a cell: its text, the extent of its visible characters, the widths of its first
// character and first word, and the white space between its words.
struct Zellzeile {
    std::u32string text;
    // These stay 0 on a line without visible characters, so a line's text has to be checked before
    // x0 is used as its left edge.
    double x0 = 0, x1 = 0, erstes_zeichen = 0, erstes_wort = 0;
    std::vector<double> wortabstaende;
};

std::vector<Zellzeile> zellzeilen(std::vector<const reading::Zeichen*> chars, double y_toleranz) {
    std::vector<Zellzeile> aus;
    for (const auto& zeile : zeilen_bilden(std::move(chars), y_toleranz)) {
        Zellzeile l;
        const reading::Zeichen* vorher = nullptr;
        const reading::Zeichen* erstes = nullptr;
        const reading::Zeichen* sichtbar = nullptr;  // the last visible character
        // wort_zu is set once the first word has ended and stays set for the line; blank says that
        // a blank has followed the last visible character.
        bool wort_zu = false, blank = false;
        for (const reading::Zeichen* z : zeile) {
            const bool luecke = vorher && z->x0 - vorher->x1 > X_TOLERANZ;
            // Puts in a blank for a gap the page left without one: if one character ends at 10 and
            // the next starts at 15, the distance 5 exceeds 3 and the words are parted. No second
            // blank is added where one stands on either side.
            if (luecke && !l.text.empty() && l.text.back() != U' ' && !leer(z->text)) l.text += U' ';
            l.text += z->text;
            vorher = z;
            if (leer(z->text)) {
                // Blanks before the first visible character do not end the first word; only blanks
                // after it do.
                wort_zu = wort_zu || erstes;
                blank = blank || sichtbar;
                continue;
            }
            // Measured from the last visible character, so the width of any blanks between is
            // included: a word ending at 20, a blank from 20 to 23 and a word starting at 23 give
            // 3.
            if (sichtbar && (blank || luecke)) l.wortabstaende.push_back(z->x0 - sichtbar->x1);
            sichtbar = z;
            blank = false;
            wort_zu = wort_zu || (erstes && luecke);
            if (!erstes) {
                erstes = z;
                l.x0 = z->x0;
                l.erstes_zeichen = z->x1 - z->x0;
            }
            // Grows with each character until the first word has ended, then stays. zelltext uses
            // this width to judge whether the word would have fitted on the line before.
            if (!wort_zu) l.erstes_wort = z->x1 - erstes->x0;
            l.x1 = std::max(l.x1, z->x1);
        }
        aus.push_back(std::move(l));
    }
    return aus;
}

std::u32string zeilen_text(const std::vector<Zellzeile>& zeilen) {
    std::u32string aus;
    for (std::size_t i = 0; i < zeilen.size(); ++i) aus += (i ? U"\n" : U"") + zeilen[i].text;
    return aus;
}

// The halves of the page's line-end hyphens: a word ending in a hyphen after a letter, and the
// word that begins the next line below it where that line starts at or left of it (the rest of
// the word in the same cell or column).
std::vector<std::pair<std::u32string, std::u32string>> zeilenend_haelften(const std::vector<Wort>& ws) {
    std::vector<std::pair<std::u32string, std::u32string>> aus;
    for (const Wort& w : ws) {
        // The word needs a letter in front of its hyphen, so a lone dash or a dash after a digit
        // is passed over.
        if (w.text.size() < 2 || reading::_HYPHEN_CHARS.find(w.text.back()) == std::u32string_view::npos ||
            !text::is_alpha(w.text[w.text.size() - 2]))
            continue;
        // Words count as lying below only if their top is under the middle of this word, which
        // keeps neighbours on the same line out even when their tops differ slightly.
        const double unter = w.top + 0.5 * (w.bottom - w.top);
        const Wort* naechstes = nullptr;
        for (const Wort& n : ws) {
            if (n.top <= unter || n.x0 > w.x0 + 1) continue;
            if (!naechstes || n.top < naechstes->top - 1 || (std::abs(n.top - naechstes->top) <= 1 && n.x0 > naechstes->x0)) naechstes = &n;
        }
        // The second half must begin in lower case; the pair is stored without the hyphen.
        if (naechstes && !naechstes->text.empty() && text::is_lower(naechstes->text.front()))
            aus.emplace_back(w.text.substr(0, w.text.size() - 1), naechstes->text);
    }
    return aus;
}

// A cell's lines with the words that its narrow width broke joined again. A word longer than the
// cell is broken at a character: a line of one word that fills the cell to where its next
// character would not have fitted goes on without a blank in the next line. A word broken after
// its hyphen because the next part did not fit (the line ends with a letter and a hyphen, the next
// line begins in lower case with a word too wide for the rest of the line) is joined as a
// paragraph's lines are, the page's own words deciding whether the hyphen stays. A line that
// ends because the next line's first word did not fit after it goes on in that line after a
// blank, as the comparison reads a cell's lines: wrapped text is one paragraph of the cell. All
// other lines (ending short of the cell's edge) stay lines of their own.
std::u32string zelltext(std::vector<const reading::Zeichen*> chars, const Kasten& zelle, double y_toleranz,
                        const std::function<const reading::Trennbelege&()>& belege) {
    std::vector<Zellzeile> zeilen = zellzeilen(std::move(chars), y_toleranz);
    // The leftmost visible text gives the cell's inset. Lines of blanks are left out, because
    // their x0 says nothing about where text starts.
    double links = zelle.x1;
    for (const Zellzeile& l : zeilen)
        if (!text::strip(l.text).empty()) links = std::min(links, l.x0);
    // In a cell from 100 to 200 whose text starts at 104, text can reach to 196. Text that sticks
    // out on the left gives an inset of 0 instead of widening the limit beyond the cell.
    const double grenze = zelle.x1 - std::max(0.0, links - zelle.x0);  // the same inset on the right
    // The blank between two words as the cell's lines show it; without one about half as wide as
    // the next line's first character.
    std::vector<double> abstaende;
    for (const Zellzeile& l : zeilen) abstaende.insert(abstaende.end(), l.wortabstaende.begin(), l.wortabstaende.end());
    std::optional<double> blank;
    if (!abstaende.empty()) {
        // The median, so that a few wide gaps do not distort the blank. For an even count the
        // upper of the two middle values is taken: 2 and 4 give 4.
        std::nth_element(abstaende.begin(), abstaende.begin() + static_cast<std::ptrdiff_t>(abstaende.size() / 2), abstaende.end());
        blank = abstaende[abstaende.size() / 2];
    }
    // Runs once over the lines and offers each one to fuegen with the last line kept so far.
    // fuegen either takes the line in and returns true, or returns false and must leave the kept
    // line unchanged. As the kept line grows, a word or paragraph can run over three lines or
    // more.
    auto verbinden = [&](auto fuegen) {
        std::vector<Zellzeile> aus;
        for (Zellzeile& l : zeilen) {
            if (aus.empty() || !fuegen(aus.back(), l)) aus.push_back(std::move(l));
        }
        zeilen = std::move(aus);
    };
    // Words broken at a character are joined first, since the two later passes measure the first
    // word of a line and need its full width.
    verbinden([&](Zellzeile& a, const Zellzeile& n) {
        const std::u32string vorn = text::strip(a.text), weiter = text::strip(n.text);
        if (!reading::zeichenbruch(vorn, weiter, a.x1, n.erstes_zeichen, grenze, belege)) return false;
        // The first word now covers the whole upper line and the first word of the lower one: 40
        // points plus 12 make 52. Without this, the passes below would take it for narrow enough
        // to have fitted on the line before.
        a.erstes_wort = (a.x1 - a.x0) + n.erstes_wort;
        a.text = vorn + weiter;
        // The joined line ends where its lower part ends, so the next line is measured against
        // that end.
        a.x1 = n.x1;
        return true;
    });
    verbinden([&](Zellzeile& a, const Zellzeile& n) {
        const std::u32string vorn = text::rstrip(a.text), weiter = text::strip(n.text);
        // The next part must have been too wide for the rest of the line, and no blank is counted
        // before it. With a limit of 196 and a line ending at 180, a part 20 wide would reach 200
        // and is joined; one 10 wide would have fitted, so that line end was intended and stays.
        if (vorn.size() < 2 || weiter.empty() || reading::_HYPHEN_CHARS.find(vorn.back()) == std::u32string_view::npos ||
            !text::is_alpha(vorn[vorn.size() - 2]) || !text::is_lower(weiter.front()) || a.x1 + n.erstes_wort <= grenze)
            return false;
        // Without a decision the two lines stay apart here, and the next pass may still join them
        // with a blank. The evidence is requested only after the cheaper tests have passed,
        // because the first request counts the whole page.
        const auto zusammen = belege().aufloesen(vorn, weiter);
        if (!zusammen) return false;
        a.text = *zusammen;
        a.x1 = n.x1;
        return true;
    });
    verbinden([&](Zellzeile& a, const Zellzeile& n) {
        const std::u32string vorn = text::rstrip(a.text), weiter = text::strip(n.text);
        // With a limit of 196, a line ending at 170, a blank of 3 and a first word of 25 come to
        // 198: the word did not fit and the line is wrapped text. A word of 20 gives 193, so the
        // line ended on purpose and its line break stays.
        if (vorn.empty() || weiter.empty() || a.x1 + blank.value_or(0.5 * n.erstes_zeichen) + n.erstes_wort <= grenze) return false;
        a.text = vorn + U" " + weiter;
        a.x1 = n.x1;
        return true;
    });
    return zeilen_text(zeilen);
}

}  // namespace

// Without a cell there is no width to judge wrapping by, so each line stays as it stands and no
// broken word is joined.
std::u32string zeichen_text(std::vector<const reading::Zeichen*> chars, double y_toleranz) {
    return zeilen_text(zellzeilen(std::move(chars), y_toleranz));
}

// The result has the shape of t.zeilen, and each slot lists indexes into chars. Slots without a
// cell get an empty list, just like cells without characters; t.zeilen tells the two apart.
std::vector<std::vector<std::vector<std::size_t>>> zellzeichen(const GefundeneTabelle& t, std::span<const reading::Zeichen> chars) {
    reading::Tabellengitter g;
    g.bbox = {t.bbox.x0, t.bbox.top, t.bbox.x1, t.bbox.bottom};
    for (const auto& zeile : t.zeilen) {
        auto& zellen = g.zeilen.emplace_back();
        for (const auto& slot : zeile)
            if (slot) zellen.push_back({slot->x0, slot->top, slot->x1, slot->bottom});
    }
    const auto zuordnung = reading::zeichen_der_zellen({g}, chars);
    std::vector<std::vector<std::vector<std::size_t>>> aus;
    for (std::size_t r = 0; r < t.zeilen.size(); ++r) {
        auto& slots = aus.emplace_back(t.zeilen[r].size());
        // The grid handed over holds only real cells, so their position in a row differs from the
        // slot index and is counted apart. A row {cell, empty, cell} sends two boxes, and results
        // 0 and 1 go back to slots 0 and 2.
        std::size_t k = 0;
        for (std::size_t c = 0; c < t.zeilen[r].size(); ++c)
            if (t.zeilen[r][c]) slots[c] = zuordnung[r][k++];
    }
    return aus;
}

std::vector<std::vector<std::optional<std::u32string>>> tabelle_extrahieren(const GefundeneTabelle& t,
                                                                             std::span<const reading::Zeichen> chars,
                                                                             double y_toleranz) {
    return zellen_text(t, chars, zellzeichen(t, chars), y_toleranz);
}

// zuordnung must come from the same table and characters, as zellzeichen returns it: it is indexed
// by t's rows and slots, and its entries index chars.
std::vector<std::vector<std::optional<std::u32string>>> zellen_text(
    const GefundeneTabelle& t, std::span<const reading::Zeichen> chars,
    const std::vector<std::vector<std::vector<std::size_t>>>& zuordnung, double y_toleranz) {
    // The page's words, counted as the reading counts them, decide whether a hyphen that a narrow
    // cell broke a word at stays. Counted once, and only for a table that has such a break.
    // Whether the page shows its typesetter dividing words (a line-end hyphen whose joined form
    // the page uses) decides a hyphen its words leave open, as the comparison decides it.
    std::optional<reading::Trennbelege> gezaehlt;
    // The counts live in this call and the lambda returns a reference to them, so the reference
    // must not be kept after the function returns.
    const std::function<const reading::Trennbelege&()> belege = [&]() -> const reading::Trennbelege& {
        if (!gezaehlt) {
            gezaehlt.emplace(reading::seitenbelege(chars));
            // Asks the counts made on the line before whether the page divides words, then stores
            // the answer in the same object, so the counting has to come first.
            gezaehlt->gewohnheit(gezaehlt->teilt_woerter(zeilenend_haelften(woerter(chars, y_toleranz))));
        }
        return *gezaehlt;
    };
    std::vector<std::vector<std::optional<std::u32string>>> raster;
    for (std::size_t r = 0; r < t.zeilen.size(); ++r) {
        std::vector<std::optional<std::u32string>> zeile;
        for (std::size_t c = 0; c < t.zeilen[r].size(); ++c) {
            // A slot without a cell becomes an empty optional, while a cell without characters
            // becomes an empty string. spalten_zusammenlegen keeps that difference.
            if (!t.zeilen[r][c]) {
                zeile.emplace_back();
                continue;
            }
            std::vector<const reading::Zeichen*> innen;
            for (std::size_t i : zuordnung[r][c]) innen.push_back(&chars[i]);
            zeile.emplace_back(zelltext(std::move(innen), *t.zeilen[r][c], y_toleranz, belege));
        }
        raster.push_back(std::move(zeile));
    }
    return raster;
}

// Splits lines into words at blanks and at wide gaps, as zellzeilen does, but keeps each word's
// box. The words come line by line from the top, and blanks belong to none of them.
std::vector<Wort> woerter(std::span<const reading::Zeichen> chars, double y_toleranz) {
    std::vector<const reading::Zeichen*> alle;
    for (const reading::Zeichen& z : chars) alle.push_back(&z);
    std::vector<Wort> aus;
    for (const auto& zeile : zeilen_bilden(std::move(alle), y_toleranz)) {
        std::optional<Wort> w;
        const reading::Zeichen* vorher = nullptr;
        for (const reading::Zeichen* z : zeile) {
            const bool trennt = leer(z->text);
            if (w && (trennt || (vorher && z->x0 - vorher->x1 > X_TOLERANZ))) {
                aus.push_back(std::move(*w));
                // After the move the optional still counts as filled; the reset lets the next
                // visible character start a new word instead of extending the old one.
                w.reset();
            }
            vorher = z;
            if (trennt) continue;
            if (!w) w = Wort{z->text, z->x0, z->x1, z->top, z->bottom};
            else {
                w->text += z->text;
                w->x1 = std::max(w->x1, z->x1);
                w->top = std::min(w->top, z->top);
                w->bottom = std::max(w->bottom, z->bottom);
            }
        }
        // The last word of a line has no separator behind it and would be lost without this.
        if (w) aus.push_back(std::move(*w));
    }
    return aus;
}

// Merges columns whose left edges lie within 6 points and drops narrow ones without text. Rows and
// texts are rewritten together so that slot and text keep the same index. If the row counts
// differ, both are left untouched. The table's bbox and its cells list are not changed.
void spalten_zusammenlegen(GefundeneTabelle& t, std::vector<std::vector<std::optional<std::u32string>>>& grid) {
    if (grid.size() != t.zeilen.size()) return;
    std::size_t n = 0;
    for (const auto& r : t.zeilen) n = std::max(n, r.size());
    // Starting from the right edge, a column in which no row has a cell ends up there with no
    // width.
    std::vector<double> links(n, t.bbox.x1);
    for (const auto& r : t.zeilen)
        for (std::size_t c = 0; c < r.size(); ++c)
            if (r[c]) links[c] = std::min(links[c], r[c]->x0);
    std::vector<std::size_t> spalte(n, 0);
    std::vector<double> kante;
    for (std::size_t c = 0; c < n; ++c) {
        // Compared with the column before, not with the start of the group: left edges 100, 104,
        // 109 and 200 give the groups 0, 0, 0 and 1, with group edges 100 and 200.
        if (c == 0 || links[c] - links[c - 1] > 6) kante.push_back(links[c]);
        spalte[c] = kante.size() - 1;
    }
    const std::size_t m = kante.size();
    std::vector<std::vector<std::optional<Kasten>>> zellen(t.zeilen.size(), std::vector<std::optional<Kasten>>(m));
    std::vector<std::vector<std::optional<std::u32string>>> texte(grid.size(), std::vector<std::optional<std::u32string>>(m));
    for (std::size_t r = 0; r < t.zeilen.size(); ++r)
        for (std::size_t c = 0; c < t.zeilen[r].size(); ++c) {
            auto& z = zellen[r][spalte[c]];
            if (const auto& k = t.zeilen[r][c]) {
                // Cells of one row that fall into the same column become one box around them all.
                z = z ? Kasten{std::min(z->x0, k->x0), std::min(z->top, k->top), std::max(z->x1, k->x1), std::max(z->bottom, k->bottom)} : *k;
            }
            if (c < grid[r].size() && grid[r][c] && !text::strip(*grid[r][c]).empty()) {
                auto& x = texte[r][spalte[c]];
                // Texts that meet in one merged cell follow each other on new lines, in column
                // order. Blank text is overwritten instead, so no empty line arises.
                x = x && !text::strip(*x).empty() ? *x + U"\n" + *grid[r][c] : *grid[r][c];
            } else if (c < grid[r].size() && grid[r][c] && !texte[r][spalte[c]]) {
                // An empty text is kept where nothing stands yet, so that the merged slot still
                // counts as a cell and not as a gap.
                texte[r][spalte[c]] = grid[r][c];
            }
        }
    // Each column's cells start where its first cell at least 6 points wide starts (a sliver
    // before or after a shading is no start), so that the column edges give the widths.
    for (std::size_t c = 0; c < m; ++c) {
        std::optional<double> x0;
        for (const auto& r : t.zeilen)
            for (std::size_t s = 0; s < r.size(); ++s)
                if (spalte[s] == c && r[s] && r[s]->x1 - r[s]->x0 >= 6) x0 = std::min(x0.value_or(r[s]->x0), r[s]->x0);
        // A column with no cell that wide keeps the left edges its cells already have.
        if (x0)
            for (auto& r : zellen)
                if (r[c]) r[c]->x0 = *x0;
    }
    std::vector<bool> bleibt(m, true);
    for (std::size_t c = 0; c < m; ++c) {
        const double breite = (c + 1 < m ? kante[c + 1] : t.bbox.x1) - kante[c];
        // A narrow column goes only if no row has text in it: with edges 100 and 300 and the table
        // ending at 303, the last column is 3 wide and stays only for its text.
        bleibt[c] = breite >= 6 || std::any_of(texte.begin(), texte.end(), [&](const auto& r) { return r[c] && !text::strip(*r[c]).empty(); });
    }
    // The rows are overwritten only now, because the loops above still read them by their old
    // column indexes.
    for (std::size_t r = 0; r < zellen.size(); ++r) {
        t.zeilen[r].clear();
        grid[r].clear();
        for (std::size_t c = 0; c < m; ++c)
            if (bleibt[c]) {
                t.zeilen[r].push_back(zellen[r][c]);
                grid[r].push_back(std::move(texte[r][c]));
            }
    }
}

// Gives one left edge per column and the table's right edge last, so n columns make n + 1 values.
// Rows may differ in length, and a column without any cell gets the right edge. A table without
// rows gives just that one value.
std::vector<double> spaltenkanten(const GefundeneTabelle& t) {
    std::vector<double> kanten;
    for (const auto& r : t.zeilen) {
        if (kanten.size() < r.size()) kanten.resize(r.size(), t.bbox.x1);
        for (std::size_t c = 0; c < r.size(); ++c)
            if (r[c]) kanten[c] = std::min(kanten[c], r[c]->x0);
    }
    kanten.push_back(t.bbox.x1);
    return kanten;
}

bool gleiche_spalten(std::span<const double> a, std::span<const double> b, double toleranz) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(std::abs(a[i] - b[i]) <= toleranz)) return false;
    return true;
}

namespace {

// A column beyond the row's end, a slot without a cell and blank text all give an empty string, so
// rows of different length can be compared column by column.
std::u32string zelle_getrimmt(const std::vector<std::optional<std::u32string>>& zeile, std::size_t c) {
    return c < zeile.size() && zeile[c] ? text::strip(*zeile[c]) : std::u32string();
}

// The first row of the continuation goes on from the last row before it (see fortsetzung_anfuegen).
bool geteilte_zeile(const std::vector<std::optional<std::u32string>>& oben, const std::vector<std::optional<std::u32string>>& unten) {
    // irgendwas: some cell goes on below; bruch: there is a sign that the row was cut. Both are
    // needed. {"A1", "Breite der"} over {"", "platte"} is a split row, since the first column is
    // empty below. {"breit", "rot"} over {"hoch", "blau"} shows no cut and stays two rows.
    bool irgendwas = false, bruch = false;
    for (std::size_t c = 0; c < std::max(oben.size(), unten.size()); ++c) {
        const std::u32string a = zelle_getrimmt(oben, c), b = zelle_getrimmt(unten, c);
        if (b.empty()) {
            bruch = bruch || !a.empty();
            continue;
        }
        // Text under an empty cell, or text that does not begin in lower case, starts a new row;
        // one such column settles it.
        if (a.empty() || !text::is_lower(b.front())) return false;
        irgendwas = true;
        bruch = bruch || (a.size() >= 2 && a.back() == U'-' && text::is_alpha(a[a.size() - 2]));
    }
    return irgendwas && bruch;
}

}  // namespace

// Extends tabelle in place with the rows of weiter, and reports whether a repeated heading was
// dropped and whether a split row was joined. If either table is empty, neither happens and the
// rows are simply appended.
Anschluss fortsetzung_anfuegen(std::vector<std::vector<std::optional<std::u32string>>>& tabelle,
                               std::vector<std::vector<std::optional<std::u32string>>> weiter) {
    Anschluss a;
    std::size_t ab = 0;
    if (!tabelle.empty() && !weiter.empty()) {
        const auto& kopf = tabelle.front();
        const auto& erste = weiter.front();
        // The heading counts as repeated only if every column agrees and at least one letter
        // occurs, so equal rows of blanks or of numbers alone are not dropped.
        bool gleich = true, buchstaben = false;
        for (std::size_t c = 0; c < std::max(kopf.size(), erste.size()); ++c) {
            const std::u32string k = zelle_getrimmt(kopf, c);
            gleich = gleich && k == zelle_getrimmt(erste, c);
            buchstaben = buchstaben || std::any_of(k.begin(), k.end(), [](char32_t z) { return text::is_alpha(z); });
        }
        a.kopf_wiederholt = gleich && buchstaben;
        if (a.kopf_wiederholt) ab = 1;
    }
    // Tested after the heading has been skipped, because the rest of a split row stands below the
    // repeated heading. If the continuation held nothing but the heading, no row is left to test.
    if (!tabelle.empty() && ab < weiter.size() && geteilte_zeile(tabelle.back(), weiter[ab])) {
        a.zeile_geteilt = true;
        auto& letzte = tabelle.back();
        const auto& rest = weiter[ab];
        if (letzte.size() < rest.size()) letzte.resize(rest.size());
        // letzte[c] can be dereferenced because geteilte_zeile accepts the pair only if each
        // column with text below also has text above.
        for (std::size_t c = 0; c < rest.size(); ++c)
            if (const std::u32string b = zelle_getrimmt(rest, c); !b.empty()) letzte[c] = *letzte[c] + U"\n" + b;
        ++ab;
    }
    for (std::size_t r = ab; r < weiter.size(); ++r) tabelle.push_back(std::move(weiter[r]));
    return a;
}

namespace {

// A stack of horizontal rules of one extent with no column rule between them (or the rows of a
// framed table of one cell per row): the tops of the rules, from the top.
struct Regelstapel {
    double x0 = 0, x1 = 0;
    // Ascending; n rows have n + 1 rules, and row r lies between regeln[r] and regeln[r + 1].
    std::vector<double> regeln;
    std::optional<std::size_t> tabelle;  // the framed table it is
};

constexpr double REIHEN_MINDESTBREITE = 40;

// True for a table of at least two rows, each with exactly one cell that reaches both sides of the
// table within 3 points. Such a table has row rules but no columns.
bool einzelzellen(const GefundeneTabelle& t) {
    if (t.zeilen.size() < 2 || t.bbox.x1 - t.bbox.x0 < REIHEN_MINDESTBREITE) return false;
    return std::all_of(t.zeilen.begin(), t.zeilen.end(), [&](const auto& zeile) {
        std::size_t n = 0;
        bool ganz = true;
        for (const auto& slot : zeile)
            if (slot) {
                ++n;
                ganz = ganz && std::abs(slot->x0 - t.bbox.x0) <= 3 && std::abs(slot->x1 - t.bbox.x1) <= 3;
            }
        return n == 1 && ganz;
    });
}

// Collects stacks from two sources: framed tables of single cells, and loose horizontal rules of
// equal extent that lie in no table found so far.
std::vector<Regelstapel> regelstapel(const Seitenstriche& seite, const std::vector<GefundeneTabelle>& tabellen) {
    std::vector<Regelstapel> aus;
    for (std::size_t i = 0; i < tabellen.size(); ++i) {
        const GefundeneTabelle& t = tabellen[i];
        if (!einzelzellen(t)) continue;
        Regelstapel st{t.bbox.x0, t.bbox.x1, {}, i};
        for (const auto& zeile : t.zeilen)
            for (const auto& slot : zeile)
                if (slot) st.regeln.push_back(slot->top);
        // The cells give only their tops, so the lower edge of the last row is added: three rows
        // make four rules.
        st.regeln.push_back(t.bbox.bottom);
        aus.push_back(std::move(st));
    }
    std::vector<Kante> waag;
    for (const Kante& k : kanten_der_seite(seite))
        if (k.waagrecht) waag.push_back(k);
    waag = aufbereiten(std::move(waag), {});
    // With too many rules the framed tables gathered so far are still returned; only the search
    // for loose stacks is skipped.
    if (waag.size() > KANTEN_HOECHSTENS) return aus;
    // Ordered by left edge, so the inner loop below can stop at the first rule that starts more
    // than 3 points further right.
    std::sort(waag.begin(), waag.end(), [](const Kante& a, const Kante& b) { return std::pair(a.x0, a.top) < std::pair(b.x0, b.top); });
    std::vector<bool> vergeben(waag.size(), false);
    for (std::size_t i = 0; i < waag.size(); ++i) {
        if (vergeben[i] || waag[i].x1 - waag[i].x0 < REIHEN_MINDESTBREITE) continue;
        std::vector<double> tops;
        // Extents are compared with the first rule of the stack, not with the previous one, so
        // small shifts cannot add up. A rule once assigned is not used for a second stack.
        for (std::size_t j = i; j < waag.size() && waag[j].x0 - waag[i].x0 <= 3; ++j)
            if (!vergeben[j] && std::abs(waag[j].x1 - waag[i].x1) <= 3) {
                vergeben[j] = true;
                tops.push_back(waag[j].top);
            }
        // Three rules are the least that bound two rows.
        if (tops.size() < 3) continue;
        std::sort(tops.begin(), tops.end());
        // Not the rules of a table found already.
        const double mitte_x = (waag[i].x0 + waag[i].x1) / 2;
        // Compares the stack's middle and its vertical range, with 3 points of slack, against each
        // table. This also covers the framed tables added above, whose rules would otherwise form
        // a second stack.
        const bool gefunden = std::any_of(tabellen.begin(), tabellen.end(), [&](const GefundeneTabelle& t) {
            return mitte_x >= t.bbox.x0 && mitte_x <= t.bbox.x1 && tops.back() >= t.bbox.top - 3 && tops.front() <= t.bbox.bottom + 3;
        });
        if (!gefunden) aus.push_back({waag[i].x0, waag[i].x1, std::move(tops), std::nullopt});
    }
    return aus;
}

bool leerzeichen(const reading::Zeichen& z) { return text::strip(z.text).empty(); }

// The lines of characters: clusters of vertical centres within half a type size of the first.
std::vector<std::vector<const reading::Zeichen*>> zeilen_nach_mitte(std::vector<const reading::Zeichen*> zs) {
    auto mitte = [](const reading::Zeichen* z) { return (z->top + z->bottom) / 2; };
    std::stable_sort(zs.begin(), zs.end(), [&](const auto* a, const auto* b) { return mitte(a) < mitte(b); });
    std::vector<std::vector<const reading::Zeichen*>> aus;
    double erste = 0, spiel = 0;
    for (const reading::Zeichen* z : zs) {
        // The distance counts from the first centre of the line, so a line cannot grow step by
        // step as in zeilen_bilden: at type size 10 the slack is 5, and centres 100 and 104 share
        // a line while 106 opens a new one.
        if (aus.empty() || mitte(z) - erste > spiel) {
            aus.emplace_back();
            erste = mitte(z);
            spiel = 0.5 * std::max(1.0, z->size > 0 ? z->size : z->bottom - z->top);
        }
        aus.back().push_back(z);
    }
    return aus;
}

// Whether the lines of a column line up at one edge (links: their first characters' left edges,
// else their last characters' right edges): all within a point of one another, in two rows or more.
bool buendig(const std::vector<std::vector<const reading::Zeichen*>>& reihen, double von, double bis, bool links) {
    std::vector<double> kanten;
    std::size_t reihen_mit_text = 0;
    for (const auto& reihe : reihen) {
        std::vector<const reading::Zeichen*> darin;
        // A character belongs to the column that holds its centre, so one that slightly overlaps
        // an edge is still counted once.
        for (const reading::Zeichen* z : reihe)
            if ((z->x0 + z->x1) / 2 >= von && (z->x0 + z->x1) / 2 <= bis) darin.push_back(z);
        if (darin.empty()) continue;
        ++reihen_mit_text;
        for (const auto& zeile : zeilen_nach_mitte(std::move(darin))) {
            double k = links ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
            for (const reading::Zeichen* z : zeile) k = links ? std::min(k, z->x0) : std::max(k, z->x1);
            kanten.push_back(k);
        }
    }
    // A single row or a single line always lines up with itself and proves no column.
    if (reihen_mit_text < 2 || kanten.size() < 2) return false;
    const auto [lo, hi] = std::minmax_element(kanten.begin(), kanten.end());
    return *hi - *lo <= 1.0;
}

// The column edges white space gives the rows between the rules von..bis of a stack (the
// characters of each row, no blanks): the middles of the gaps that run through all rows' text,
// inside the stack's extent, wider than three tenths of the type size, beside which a column lines
// up; none when no gap does.
std::vector<double> weissraumspalten(const Regelstapel& st, const std::vector<std::vector<const reading::Zeichen*>>& reihen, double groesse) {
    const double breite = st.x1 - st.x0;
    // The stack's width is rastered in quarter points, so a stack 100 wide has 401 places. Each
    // place is marked once any row has text there.
    const std::size_t n = static_cast<std::size_t>(breite * 4) + 1;
    std::vector<char> belegt(n, 0);
    bool text_da = false;
    for (const auto& reihe : reihen)
        for (const reading::Zeichen* z : reihe) {
            // Rounded outwards and cut to the stack: with the stack at 100, a character from 110.1
            // to 115.3 marks places 40 to 61. Rounding outwards can make a gap look narrower, not
            // wider.
            const long a = std::max(0L, static_cast<long>(std::floor((z->x0 - st.x0) * 4)));
            const long e = std::min(static_cast<long>(n), static_cast<long>(std::ceil((z->x1 - st.x0) * 4)));
            for (long i = a; i < e; ++i) belegt[static_cast<std::size_t>(i)] = 1;
            text_da = true;
        }
    if (!text_da) return {};
    std::vector<std::pair<double, double>> luecken;
    for (std::size_t i = 0; i < n;) {
        if (belegt[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && !belegt[j]) ++j;
        // white space at the stack's ends is the cells' padding
        if (i > 0 && j < n && static_cast<double>(j - i) / 4 >= 0.3 * groesse)
            luecken.emplace_back(st.x0 + static_cast<double>(i) / 4, st.x0 + static_cast<double>(j) / 4);
        i = j;
    }
    std::vector<double> kanten;
    for (std::size_t k = 0; k < luecken.size(); ++k) {
        // The text beside a gap reaches to the neighbouring gaps or to the stack's ends, and that
        // range is what buendig examines.
        const double links_von = k == 0 ? st.x0 : luecken[k - 1].second, rechts_bis = k + 1 < luecken.size() ? luecken[k + 1].first : st.x1;
        const auto [a, e] = luecken[k];
        // Accepted are text to the right that lines up at either edge, and text to the left that
        // lines up at its right edge. Text to the left that shares only its left edge does not
        // support the gap.
        if (buendig(reihen, e, rechts_bis, true) || buendig(reihen, e, rechts_bis, false) || buendig(reihen, links_von, a, false))
            kanten.push_back((a + e) / 2);
    }
    return kanten;
}

// Whether each cell of a table holds one run of lines: no line stands more than one and a half
// type sizes below the line before it. A band of a table ruled only every few rows holds several
// entries a blank line apart (a register table set by LaTeX): its lines read across the page.
bool zellen_ohne_absatz(const GefundeneTabelle& t, std::span<const reading::Zeichen> chars) {
    for (const auto& zeile : zellzeichen(t, chars))
        for (const auto& zelle : zeile) {
            std::vector<const reading::Zeichen*> zs;
            for (std::size_t i : zelle)
                if (!leerzeichen(chars[i])) zs.push_back(&chars[i]);
            const auto zeilen = zeilen_nach_mitte(std::move(zs));
            for (std::size_t k = 1; k < zeilen.size(); ++k) {
                const reading::Zeichen& a = *zeilen[k - 1].front();
                const reading::Zeichen& b = *zeilen[k].front();
                if ((b.top + b.bottom) / 2 - (a.top + a.bottom) / 2 > 1.5 * std::max(1.0, a.size > 0 ? a.size : a.bottom - a.top)) return false;
            }
        }
    return true;
}

}  // namespace

// A cheap test on shapes alone. gitter_der_seite uses it to return before the page's characters
// have to be prepared.
bool reihentabellen_moeglich(const Seitenstriche& seite, const std::vector<GefundeneTabelle>& tabellen) {
    if (std::any_of(tabellen.begin(), tabellen.end(), einzelzellen)) return true;
    std::size_t waagrecht = seite.rects.size();
    for (const pdf::Form& l : seite.lines) waagrecht += l.top == l.bottom;
    return waagrecht >= 3;
}

// Returns the given tables with the split ones in place of the framed tables they came from, plus
// those gained from loose rule stacks; geteilt counts the new tables. Without any stack the tables
// pass through unchanged.
Reihentabellen reihentabellen_teilen(const Seitenstriche& seite, std::vector<GefundeneTabelle> tabellen, const std::vector<reading::Zeichen>& chars) {
    Reihentabellen aus;
    const std::vector<Regelstapel> stapel =
        reihentabellen_moeglich(seite, tabellen) ? regelstapel(seite, tabellen) : std::vector<Regelstapel>{};
    if (stapel.empty()) {
        aus.tabellen = std::move(tabellen);
        return aus;
    }
    // Indexed like tabellen, as is st.tabelle, so tabellen must keep its order and content until
    // the loop over the stacks is done.
    std::vector<bool> ersetzt(tabellen.size(), false);
    std::vector<GefundeneTabelle> neue;
    for (const Regelstapel& st : stapel) {
        // The characters of each row (the band between two rules), no blanks.
        const std::size_t bander = st.regeln.size() - 1;
        std::vector<std::vector<const reading::Zeichen*>> reihen(bander);
        std::vector<double> groessen;
        for (const reading::Zeichen& z : chars) {
            const double mx = (z.x0 + z.x1) / 2, my = (z.top + z.bottom) / 2;
            if (leerzeichen(z) || !std::isfinite(mx) || !std::isfinite(my) || mx < st.x0 || mx > st.x1) continue;
            // Finds the first rule below the character's centre: with rules at 100, 120 and 140, a
            // centre at 125 finds 140 at index 2 and so belongs to row 1. Above the first or below
            // the last rule there is no row.
            const auto it = std::upper_bound(st.regeln.begin(), st.regeln.end(), my);
            if (it == st.regeln.begin() || it == st.regeln.end()) continue;
            reihen[static_cast<std::size_t>(it - st.regeln.begin()) - 1].push_back(&z);
            groessen.push_back(z.size > 0 ? z.size : z.bottom - z.top);
        }
        if (groessen.empty()) continue;
        const double groesse = reading::oberer_median(std::move(groessen), 10.0);
        // The longest runs of two rows or more that white space parts into columns (a framed
        // table as a whole): a rule above a table and the running text between them are no row.
        if (bander > 300) continue;
        for (std::size_t von = 0; von + 1 < bander;) {
            std::size_t bis = von;
            std::vector<double> kanten;
            // A framed table is taken whole or not at all: its white space has to run through
            // every row.
            if (st.tabelle) {
                kanten = weissraumspalten(st, reihen, groesse);
                bis = bander - 1;
            } else {
                // Tries ever longer runs from row von and keeps the last that has columns. A
                // failing length does not end the search. The tries grow with the square of the
                // row count, which is why stacks of more than 300 rows are passed over.
                for (std::size_t b = von + 1; b < bander; ++b) {
                    const std::vector<std::vector<const reading::Zeichen*>> teil(reihen.begin() + static_cast<std::ptrdiff_t>(von),
                                                                                 reihen.begin() + static_cast<std::ptrdiff_t>(b) + 1);
                    std::vector<double> k = weissraumspalten(st, teil, groesse);
                    if (k.empty()) continue;
                    bis = b;
                    kanten = std::move(k);
                }
            }
            // If no run starts at this row, the next row is tried as the start; for a framed table
            // there is nothing else to try.
            if (kanten.empty()) {
                if (st.tabelle) break;
                ++von;
                continue;
            }
            Tabellensuche e;
            std::vector<double> senkrecht{st.x0};
            senkrecht.insert(senkrecht.end(), kanten.begin(), kanten.end());
            senkrecht.push_back(st.x1);
            e.senkrechte = senkrecht;
            // The columns span only the run's rules, so rules above or below it form no cells with
            // them. For rows 1 to 3 that is regeln[1] to regeln[4].
            e.senkrecht_bereich = std::pair(st.regeln[von], st.regeln[bis + 1]);
            for (GefundeneTabelle& t : tabellen_finden(seite, e)) {
                // The search covers the whole page's rules, so only a table whose four sides lie
                // within 5 points of the run is the one sought.
                if (std::abs(t.bbox.x0 - st.x0) > 5 || std::abs(t.bbox.x1 - st.x1) > 5 || std::abs(t.bbox.top - st.regeln[von]) > 5 ||
                    std::abs(t.bbox.bottom - st.regeln[bis + 1]) > 5)
                    continue;
                // Read by its cells only where a row holds a wrapped cell, as the reading decides,
                // and no cell holds entries apart.
                if (reading::gitter_verfeinert(gitter_aus({t}), chars, seite.height > 0 ? seite.height : 842.0).empty() ||
                    !zellen_ohne_absatz(t, chars))
                    break;
                // The framed table gives way only once its split form has passed all tests;
                // otherwise it stays in the result as it was.
                if (st.tabelle) ersetzt[*st.tabelle] = true;
                neue.push_back(std::move(t));
                break;
            }
            // Goes on behind the run even if its table was rejected, so no row takes part in two
            // runs.
            von = bis + 1;
        }
    }
    for (std::size_t i = 0; i < tabellen.size(); ++i)
        if (!ersetzt[i]) aus.tabellen.push_back(std::move(tabellen[i]));
    aus.geteilt = neue.size();
    for (GefundeneTabelle& t : neue) aus.tabellen.push_back(std::move(t));
    // Kept and new tables were appended one after the other, so the order by top and left has to
    // be restored.
    std::sort(aus.tabellen.begin(), aus.tabellen.end(), [](const GefundeneTabelle& a, const GefundeneTabelle& b) {
        return std::pair(a.bbox.top, a.bbox.x0) < std::pair(b.bbox.top, b.bbox.x0);
    });
    return aus;
}

// Applies the same conversion tabellen_finden uses for curves, so it is true exactly when they
// would contribute at least one edge there.
bool kurven_geben_kanten(std::span<const pdf::Form> kurven) {
    std::vector<Kante> k;
    kurvenkanten(k, kurven);
    return !k.empty();
}

std::vector<reading::Tabellengitter> gitter_der_seite(const reading::PageData& seite) {
    // The curves are left empty, so only the page's lines and rectangles give edges on this path.
    const Seitenstriche striche{seite.width, seite.height, seite.lines, seite.rects, {}};
    std::vector<GefundeneTabelle> tabellen = tabellen_finden(striche);
    // Even without a table found, loose rules may still form a stack, so the page is given up only
    // if both are ruled out.
    if (tabellen.empty() && !reihentabellen_moeglich(striche, tabellen)) return {};
    const std::vector<reading::Zeichen> chars = reading::seitenzeichen_bereinigt(seite);
    return lesegitter(striche, reihentabellen_teilen(striche, std::move(tabellen), chars).tabellen, chars);
}

// Refines the columns by the characters before the tables become grids; a page without tables
// skips the refinement.
std::vector<reading::Tabellengitter> lesegitter(const Seitenstriche& seite, std::vector<GefundeneTabelle> tabellen,
                                                const std::vector<reading::Zeichen>& chars) {
    if (tabellen.empty()) return {};
    return gitter_aus(_verfeinere_spalten(seite, chars, std::move(tabellen)));
}

// Turns tables into the reader's form: boxes as {x0, top, x1, bottom}, without empty slots or rows
// that hold no cell. Positions in the grid therefore need not match the slots of t.zeilen.
std::vector<reading::Tabellengitter> gitter_aus(const std::vector<GefundeneTabelle>& tabellen) {
    std::vector<reading::Tabellengitter> aus;
    for (const GefundeneTabelle& t : tabellen) {
        reading::Tabellengitter g;
        g.bbox = {t.bbox.x0, t.bbox.top, t.bbox.x1, t.bbox.bottom};
        for (const auto& zeile : t.zeilen) {
            std::vector<std::array<double, 4>> zellen;
            for (const auto& slot : zeile) {
                if (!slot) continue;
                // Slivers are merged into the cell on their left. The distance counts from that
                // cell's left edge, so merging does not run on: for left edges 100, 104 and 108
                // the second joins the first, and the third, 8 points away, starts a new cell.
                if (!zellen.empty() && slot->x0 - zellen.back()[0] < 6.0) {
                    auto& z = zellen.back();
                    z = {std::min(z[0], slot->x0), std::min(z[1], slot->top), std::max(z[2], slot->x1), std::max(z[3], slot->bottom)};
                    continue;
                }
                zellen.push_back({slot->x0, slot->top, slot->x1, slot->bottom});
            }
            if (!zellen.empty()) g.zeilen.push_back(std::move(zellen));
        }
        aus.push_back(std::move(g));
    }
    return aus;
}

// Returns one entry per page in page order, empty for a page without tables.
std::vector<std::vector<reading::Tabellengitter>> gitter_des_dokuments(const std::filesystem::path& pdf) {
    std::vector<std::vector<reading::Tabellengitter>> aus;
    try {
        for (const reading::PageData& seite : *reading::pdf_page_data(pdf)) aus.push_back(gitter_der_seite(seite));
    } catch (const std::exception&) {
        stille_ausnahme("tabellenfinder.gitter_des_dokuments");
        // An error on one page discards the pages already done, so the caller gets either the
        // whole document or an empty list.
        aus.clear();
    }
    return aus;
}

// The lambda captures nothing, so the reader can keep it and call it for any page without
// depending on the lifetime of anything here.
void beim_leser_anmelden() { reading::gitterfinder_eintragen([](const reading::PageData& seite) { return gitter_der_seite(seite); }); }

}  // namespace quarvel::faithful

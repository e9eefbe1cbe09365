// Row moves and renumbering. The row matching keeps its pairs rising on both sides, so a moved row
// shows up as a deleted row at its old place and an inserted row at its new place; such pairs are
// recorded as moves (both rows stay in the grid) and the moved row's cells are compared with its
// source. Running-number columns, whose numbers shift after an insertion, deletion or move, give
// follow-on changes instead of changed values.
#include <algorithm>
#include <charconv>

#include "quarvel/base/text.hpp"
#include "quarvel/spreadsheet/vergleich.hpp"

namespace quarvel::spreadsheet {

namespace {

// A number too long for long long passes _ganzzahl but fails in from_chars, so it gives nothing
// rather than a wrong value.
std::optional<long long> ganzzahl_wert(std::u32string_view t) {
    const std::u32string s = text::strip(t);
    if (!_ganzzahl(s)) return std::nullopt;
    const std::string u = text::to_utf8(s);
    long long wert = 0;
    const auto [ende, fehler] = std::from_chars(u.data(), u.data() + u.size(), wert);
    if (fehler != std::errc() || ende != u.data() + u.size()) return std::nullopt;
    return wert;
}

// Tests the written form only, so numbers of any length count.
bool ganzzahlwechsel(const CellDiff& c) {
    return c.op == "change" && _ganzzahl(text::strip(c.old())) && _ganzzahl(text::strip(c.neu()));
}

// A "folge" cell is no finding here, which lets _neunummerierung_erkennen turn a row with nothing
// else into an equal one.
bool hat_befund(const RowDiff& r) {
    return std::any_of(r.cells.begin(), r.cells.end(),
                       [](const CellDiff& c) { return c.op == "change" || c.op == "formula" || c.op == "format"; });
}

}  // namespace

bool _ganzzahl(std::u32string_view text_) {
    const std::u32string t = text::strip(text_);
    const std::size_t ab = !t.empty() && t[0] == U'-' ? 1 : 0;
    // Refuses the empty text and a lone "-", for which all_of would be true over an empty range.
    if (t.size() <= ab) return false;
    return std::all_of(t.begin() + static_cast<long>(ab), t.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

// Text before the first and after the last number is ignored, so a heading or a closing line does
// no harm: "Nr", "1" to "5", "Summe" is a sequence. Blank cells may lie between the numbers, other
// text may not.
bool _ist_folge(const std::vector<std::u32string>& werte) {
    std::vector<long long> zahlen;
    std::optional<std::size_t> erste, letzte;
    for (std::size_t k = 0; k < werte.size(); ++k) {
        if (text::strip(werte[k]).empty()) continue;
        const std::optional<long long> z = ganzzahl_wert(werte[k]);
        if (!z) continue;
        zahlen.push_back(*z);
        if (!erste) erste = k;
        letzte = k;
    }
    // Fewer than five numbers are too little to call a sequence. The test also guarantees that
    // erste and letzte are set before they are dereferenced.
    if (zahlen.size() < 5) return false;
    for (std::size_t k = *erste; k <= *letzte; ++k)
        if (!text::strip(werte[k]).empty() && !ganzzahl_wert(werte[k])) return false;
    // Each number must be the first plus its position: 7, 8, 9, 10, 11 passes, while 1, 2, 4, 5, 6
    // fails at k = 2, where 3 is expected.
    for (std::size_t k = 1; k < zahlen.size(); ++k)
        if (zahlen[k] != zahlen[0] + static_cast<long long>(k)) return false;
    return true;
}

// The set holds positions in colmap, not column numbers; the later steps use them as indices into
// the cells of a row. A 0 on either side means the column has no partner and is skipped.
Nummernspalten _nummernspalten(const Sheet& old, const Sheet& neu, const Spaltenpaarung& colmap) {
    Nummernspalten aus;
    for (std::size_t k = 0; k < colmap.size(); ++k) {
        const auto [a, b] = colmap[k];
        if (a == 0 || b == 0) continue;
        if (_ist_folge(_vergleichswerte(old, a)) && _ist_folge(_vergleichswerte(neu, b))) aus.insert(k);
    }
    return aus;
}

// Each deleted row, in grid order, takes the most similar insertion still free. The choice is
// greedy: a later deletion cannot win back an insertion already given away.
void _detect_row_moves(SheetDiff& sd, const Sheet& old, const Sheet& neu, const Spaltenpaarung& colmap,
                       const Nummernspalten& nummernspalten, const Zellvergleich& zellvergleich) {
    std::vector<std::size_t> geloescht, eingefuegt;
    for (std::size_t g = 0; g < sd.grid.size(); ++g) {
        if (sd.grid[g].op == "delete") geloescht.push_back(g);
        if (sd.grid[g].op == "insert") eingefuegt.push_back(g);
    }
    // Every deletion may be compared with every insertion, so the product limits the work. Above
    // the limit no move is sought and the rows stay deletions and insertions.
    if (geloescht.empty() || eingefuegt.empty() || geloescht.size() * eingefuegt.size() > MOVE_KOMBINATIONEN_HOECHSTENS)
        return;
    std::vector<char> vergeben(eingefuegt.size(), 0);
    for (std::size_t gd : geloescht) {
        RowDiff& quelle = sd.grid[gd];
        const Zeile& alt = old.rows[static_cast<std::size_t>(quelle.row_old) - 1];
        // Starting at the threshold with a strict comparison means a candidate must exceed it, and
        // of two equal ones the earlier stays.
        double beste = MOVE_THRESH;
        std::optional<std::size_t> wahl;
        for (std::size_t k = 0; k < eingefuegt.size(); ++k) {
            if (vergeben[k]) continue;
            const RowDiff& kandidat = sd.grid[eingefuegt[k]];
            const double s = _verschiebungs_aehnlichkeit(alt, neu.rows[static_cast<std::size_t>(kandidat.row_new) - 1],
                                                         colmap, quelle.row_old, kandidat.row_new, nummernspalten);
            if (s > beste) {
                beste = s;
                wahl = k;
            }
        }
        if (!wahl) continue;
        vergeben[*wahl] = 1;
        RowDiff& ziel = sd.grid[eingefuegt[*wahl]];
        // The op of both rows stays as it is; only these links mark the move. In the counters one
        // deletion and one insertion become one move.
        quelle.moved_to = ziel.row_new;
        ziel.moved_from = quelle.row_old;
        ++sd.n_row_move;
        --sd.n_row_del;
        --sd.n_row_ins;

        // The moved row against its source: the source row maps to the target, every other row
        // through the sheet's map (no flags, so the strict formula test stays off).
        const int von = quelle.row_old, nach = ziel.row_new;
        const Positionskarte* grund = zellvergleich.zeilenkarte;
        Positionskarte karte;
        karte.abbilden = [von, nach, grund](int nummer) -> std::optional<int> {
            if (nummer == von) return nach;
            return grund ? (*grund)(nummer) : std::optional<int>(nummer);
        };
        Zellvergleich wie = zellvergleich;
        // wie only points at karte, so it must not be used beyond this pass of the loop.
        wie.zeilenkarte = &karte;
        try {
            Zeilenzaehlung z;
            std::vector<CellDiff> zellen =
                _diff_pair_row(alt, neu.rows[static_cast<std::size_t>(nach) - 1], colmap, von, nach, wie, z);
            int formeln = z.formula;
            for (std::size_t k = 0; k < zellen.size(); ++k) {
                CellDiff& c = zellen[k];
                if (c.op == "formula") {
                    const auto [sa, sb] = colmap[k];
                    bool gleich = false;
                    try {
                        // Formulas are compared relative to their own cell: "=B5*2" in C5 and
                        // "=B9*2" in C9 both mean the cell to the left times two, so the move
                        // alone is no change.
                        gleich = vereinheitlichen(nach_r1c1(c.old_formula(), von, sa)) ==
                                 vereinheitlichen(nach_r1c1(c.new_formula(), nach, sb));
                    } catch (const std::exception&) {
                        // If a formula cannot be converted, its text decides.
                        gleich = c.old_formula() == c.new_formula();
                    }
                    if (gleich) {
                        --formeln;
                        continue;
                    }
                }
                // Keeps the position k with the cell, since _neunummerierung_erkennen looks for
                // its columns by that number. Format differences are not recorded.
                if (c.op == "change" || c.op == "formula") ziel.move_aenderungen.emplace_back(k, std::move(c));
            }
            // The sheet's counters grow only after all cells are done; an exception before this
            // leaves them untouched, and the handler drops the partial list while the move itself
            // stands.
            sd.n_changed += z.changed;
            sd.n_formula += std::max(0, formeln);
        } catch (const std::exception&) {
            ziel.move_aenderungen.clear();
        }
    }
}

// Needs the links set by _detect_row_moves. Rows 5, 6, 7 moved to 12, 13, 14 form one block with
// count 3; were row 7 moved to 20, there would be two blocks. The pointers refer into sd.grid,
// which must not grow or shrink meanwhile.
void _verschiebungen_buendeln(SheetDiff& sd) {
    std::vector<RowDiff*> heraus;
    for (RowDiff& r : sd.grid)
        if (r.op == "delete" && r.moved_to > 0) heraus.push_back(&r);
    std::sort(heraus.begin(), heraus.end(), [](const RowDiff* a, const RowDiff* b) { return a->row_old < b->row_old; });
    std::map<int, RowDiff*> herein;
    for (RowDiff& r : sd.grid)
        if (r.op == "insert" && r.moved_from > 0) herein[r.moved_from] = &r;
    for (std::size_t k = 0; k < heraus.size();) {
        std::size_t ende = k + 1;
        while (ende < heraus.size() && heraus[ende]->row_old == heraus[ende - 1]->row_old + 1 &&
               heraus[ende]->moved_to == heraus[ende - 1]->moved_to + 1)
            ++ende;
        RowDiff& erste = *heraus[k];
        erste.move_start = true;
        erste.move_count = static_cast<int>(ende - k);
        // The first row at the new place gets the same mark and count, so the block can be
        // recognised from either end.
        if (const auto it = herein.find(erste.row_old); it != herein.end()) {
            it->second->move_start = true;
            it->second->move_count = erste.move_count;
        }
        ++sd.n_move_blocks;
        k = ende;
    }
}

// Must run after the moves are found, as it also goes through their recorded cells. An inserted
// row 3 turns the old numbers 3 and 4 into 4 and 5; such changes become follow-on changes.
void _neunummerierung_erkennen(SheetDiff& sd, const Nummernspalten& nummernspalten) {
    if (nummernspalten.empty() || sd.grid.empty()) return;
    bool herabgestuft = false;
    // Shifts one count from changed to follow-on. The new op no longer passes ganzzahlwechsel, so
    // a cell is not counted twice.
    const auto herabstufen = [&](CellDiff& c) {
        c.op = "folge";
        c.folge_art = "nummer";
        --sd.n_changed;
        ++sd.n_folge;
    };
    for (std::size_t k : nummernspalten) {
        bool betroffen = false;
        for (RowDiff& r : sd.grid) {
            if (k >= r.cells.size() || (r.op != "pair" && r.op != "equal")) continue;
            if (ganzzahlwechsel(r.cells[k])) {
                herabstufen(r.cells[k]);
                betroffen = true;
            }
        }
        // The cells of moved rows are touched only if a row that stayed in place was renumbered in
        // this column too.
        if (!betroffen) continue;
        herabgestuft = true;
        for (RowDiff& r : sd.grid) {
            if (r.op != "insert" || r.moved_from == 0) continue;
            for (auto& [spalte, c] : r.move_aenderungen)
                if (spalte == k && ganzzahlwechsel(c)) herabstufen(c);
        }
    }
    // Without a demotion the row states stay as they were.
    if (!herabgestuft) return;
    for (RowDiff& r : sd.grid)
        if (r.op == "pair" && !hat_befund(r)) r.op = "equal";
}

}  // namespace quarvel::spreadsheet

// The comparison of one sheet pair: columns aligned, rows matched (optionally by a key column),
// matched rows compared cell by cell, then moves, sheet properties and renumbering settled, and
// what lies beyond the limits compared by its digests, in this fixed order.
#include <algorithm>
#include <unordered_set>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/spreadsheet/ueberhang.hpp"
#include "quarvel/spreadsheet/vergleich.hpp"

namespace quarvel::spreadsheet {

namespace {

// Builds one SheetDiff around a single column pairing that fixes what each cell position in the
// grid means. _compare_sheets settles that pairing first, derives key values and row pairs from
// it, corrects the row pairs, fills the grid and then lets later steps amend the same SheetDiff,
// so those steps depend on their order. Column numbers start at 1 with 0 for a missing partner;
// row indices start at 0 with -1 for a missing partner and turn into 1-based numbers with 0 in the
// grid. A wished key that matches no column is noted in a list shared across calls.
constexpr std::size_t KOPFZEILEN = 1;
constexpr std::size_t AUTOMATISCH_SPALTEN = 12;
constexpr std::size_t SCHLUESSEL_MINDESTZEILEN = 6;

// A sheet without rows yields an empty heading, which matches no wish because an empty wish is
// turned away before headings are looked at.
std::u32string kopf(const Sheet& s, int spalte) {
    if (s.rows.empty()) return {};
    return text::lower(text::strip(_cell_at(s.rows.front(), spalte).value()));
}

// Yields positions in colmap, not column numbers: {(1,1),(0,2),(2,3)} gives {0,2}, since the
// middle entry has no old column.
std::vector<std::size_t> beidseitig(const Spaltenpaarung& colmap) {
    std::vector<std::size_t> aus;
    for (std::size_t k = 0; k < colmap.size(); ++k)
        if (colmap[k].first > 0 && colmap[k].second > 0) aus.push_back(k);
    return aus;
}

// Matched pairs whose keys contradict (each row has its true partner elsewhere) are split.
Zeilenpaarung schluessel_trennen(const Zeilenpaarung& paare, const std::vector<std::u32string>& alt,
                                 const std::vector<std::u32string>& neu) {
    // Both sets leave out empty keys, so a row without a key can neither cause a split nor serve
    // as proof that a partner exists.
    std::unordered_set<std::u32string> alte, neue;
    for (const std::u32string& k : alt)
        if (!k.empty()) alte.insert(k);
    for (const std::u32string& k : neu)
        if (!k.empty()) neue.insert(k);
    Zeilenpaarung aus;
    for (const auto& [a, b] : paare) {
        if (a >= 0 && b >= 0) {
            const std::u32string& ka = alt[static_cast<std::size_t>(a)];
            const std::u32string& kb = neu[static_cast<std::size_t>(b)];
            // Both keys must occur on the opposite side. Old keys 7, 8 against new 8, 7 split the
            // pair (0,0), as 7 is found in the new sheet and 8 in the old one; if 7 were missing
            // from the new sheet, the pair would stay whole as an edited key.
            if (!ka.empty() && !kb.empty() && ka != kb && neue.count(ka) && alte.count(kb)) {
                aus.emplace_back(a, -1);
                aus.emplace_back(-1, b);
                continue;
            }
        }
        aus.emplace_back(a, b);
    }
    return aus;
}

}  // namespace

// The list lives as long as the process and is handed out by reference, so callers read and change
// the same one. It gains an entry for each sheet pair whose wish fails, repeats included.
std::vector<std::u32string>& _schluessel_unbekannt() {
    static std::vector<std::u32string> namen;
    return namen;
}

// The result is a position in the list from beidseitig, not in colmap, so the caller must go
// through the same list built from the same colmap. The wish may be a column letter or a heading
// of either sheet, compared without regard to case; the leftmost entry that fits wins.
std::optional<std::size_t> _schluesselspalte_nach_wunsch(const Sheet& old, const Sheet& neu,
                                                         const Spaltenpaarung& colmap, std::u32string_view wunsch) {
    const std::u32string gesucht = text::lower(text::strip(wunsch));
    if (gesucht.empty()) return std::nullopt;
    const std::vector<std::size_t> beide = beidseitig(colmap);
    for (std::size_t p = 0; p < beide.size(); ++p) {
        const auto [a, b] = colmap[beide[p]];
        if (text::lower(col_letter(a)) == gesucht || text::lower(col_letter(b)) == gesucht || kopf(old, a) == gesucht ||
            kopf(neu, b) == gesucht)
            return p;
    }
    return std::nullopt;
}

std::optional<std::pair<std::vector<std::u32string>, std::vector<std::u32string>>> _schluesselwerte(
    const Sheet& old, const Sheet& neu, const Spaltenpaarung& colmap, std::u32string_view wunsch) {
    const std::vector<std::size_t> beide = beidseitig(colmap);
    // This test comes before the wish is looked up, so on sheets with fewer than six rows even a
    // wished key column has no effect and is not noted as unknown.
    if (beide.empty() || old.rows.size() < SCHLUESSEL_MINDESTZEILEN || neu.rows.size() < SCHLUESSEL_MINDESTZEILEN)
        return std::nullopt;
    const auto werte_von = [&](std::size_t eintrag) {
        const auto [a, b] = colmap[eintrag];
        return std::pair{_vergleichswerte(old, a), _vergleichswerte(neu, b)};
    };
    // A wished column is taken as it is, without the selection that schluesselspalte makes among
    // the automatic candidates.
    if (const std::optional<std::size_t> p = _schluesselspalte_nach_wunsch(old, neu, colmap, wunsch))
        return werte_von(beide[*p]);
    const std::u32string gewaehlt = text::strip(wunsch);
    if (!gewaehlt.empty()) {
        // Noting the name is secondary: if the list cannot grow, the exception is reported and the
        // automatic search below still runs.
        try {
            _schluessel_unbekannt().push_back(gewaehlt);
        } catch (const std::exception&) {
            stille_ausnahme("spreadsheet._schluesselwerte:wunsch");
        }
    }
    std::vector<std::vector<std::u32string>> alt, neu_;
    // Only the first twelve two-sided columns are candidates. Both lists are filled in step, so
    // the one index from schluesselspalte fits the old and the new values alike.
    for (std::size_t p = 0; p < std::min(beide.size(), AUTOMATISCH_SPALTEN); ++p) {
        auto [wa, wn] = werte_von(beide[p]);
        alt.push_back(std::move(wa));
        neu_.push_back(std::move(wn));
    }
    const std::optional<std::size_t> k = schluesselspalte(alt, neu_, KOPFZEILEN);
    if (!k) return std::nullopt;
    return std::pair{std::move(alt[*k]), std::move(neu_[*k])};
}

Zeilenpaarung _umstellungen_aufloesen(const Zeilenpaarung& paare, const Sheet& old, const Sheet& neu,
                                      const Spaltenpaarung& colmap, bool mit_schluessel,
                                      const Nummernspalten& nummernspalten) {
    // With a key column the keys have decided the pairs, and similarity must not overrule them.
    if (mit_schluessel || paare.size() < 2) return paare;
    const auto v = [&](int a, int b) {
        return _verschiebungs_aehnlichkeit(old.rows[static_cast<std::size_t>(a)], neu.rows[static_cast<std::size_t>(b)],
                                           colmap, a + 1, b + 1, nummernspalten);
    };
    Zeilenpaarung aus;
    std::size_t k = 0;
    while (k < paare.size()) {
        if (k + 1 < paare.size()) {
            const auto [a, b] = paare[k];
            const auto [a2, b2] = paare[k + 1];
            // Only two neighbouring pairs that run straight on both sides can hide a swap: old
            // rows 4, 5 against new rows 7, 8 qualify, while a gap or a missing partner on either
            // side does not.
            if (a >= 0 && b >= 0 && a2 == a + 1 && b2 == b + 1) {
                // Cheapest tests first; a straight similarity of 1 can never be beaten.
                const double s1 = v(a, b);
                const double c1 = s1 < 1.0 ? v(a, b + 1) : 0.0;
                if (c1 >= _UMSTELLUNG_MINDEST && c1 > s1) {
                    const double s2 = v(a + 1, b + 1);
                    const double c2 = s2 < 1.0 ? v(a + 1, b) : 0.0;
                    // Each crossed pair must beat its straight one, and the sum must gain enough
                    // too. With s1 = 0.2, s2 = 0.3 and c1 = c2 = 1.0 the gain is 1.5, which is
                    // measured against _UMSTELLUNG_GEWINN.
                    if (c2 >= _UMSTELLUNG_MINDEST && c2 > s2 && c1 + c2 >= s1 + s2 + _UMSTELLUNG_GEWINN) {
                        // One crossed pair is kept and the other row becomes a delete and an
                        // insert, because keeping both would break the ascending row order. In
                        // this sequence old rows a, a+1 and new rows b, b+1 still ascend.
                        aus.emplace_back(a, -1);
                        aus.emplace_back(a + 1, b);
                        aus.emplace_back(-1, b + 1);
                        // Both pairs are used up, so no row can take part in a second swap.
                        k += 2;
                        continue;
                    }
                }
            }
        }
        aus.push_back(paare[k]);
        // Only one pair is passed on, so the next one can still open a swap with its successor.
        ++k;
    }
    return aus;
}

void _map_merges(SheetDiff& sd, const Sheet& neu, const Spaltenpaarung& colmap) {
    if (neu.merges.empty()) return;
    std::map<int, int> zeile_im_raster, spalte_im_raster;
    // Deleted rows have row_new 0 and get no entry, since merged ranges are given in row numbers
    // of the new sheet.
    for (std::size_t g = 0; g < sd.grid.size(); ++g)
        if (sd.grid[g].row_new > 0) zeile_im_raster[sd.grid[g].row_new] = static_cast<int>(g);
    for (std::size_t k = 0; k < colmap.size(); ++k)
        if (colmap[k].second > 0) spalte_im_raster[colmap[k].second] = static_cast<int>(k);
    const auto finden = [](const std::map<int, int>& m, int n) -> std::optional<int> {
        const auto it = m.find(n);
        if (it == m.end()) return std::nullopt;
        return it->second;
    };
    for (const Bereich& b : neu.merges) {
        const auto g1 = finden(zeile_im_raster, b.erste_zeile), g2 = finden(zeile_im_raster, b.letzte_zeile);
        const auto p1 = finden(spalte_im_raster, b.erste_spalte), p2 = finden(spalte_im_raster, b.letzte_spalte);
        if (!g1 || !g2 || !p1 || !p2) continue;
        // The rows must lie without gaps on the grid. A range over new rows 2 to 3 with a deleted
        // row between them sits at grid rows 1 and 3, a distance of 2 instead of 1, and is left
        // out.
        if (*g2 - *g1 != b.letzte_zeile - b.erste_zeile) continue;
        // After a column move the last column may stand left of the first: such a range has no
        // place on the grid.
        if (*p2 < *p1) continue;
        // The width is measured on the grid and may exceed that of the sheet: columns A:B at
        // positions 0 and 2, with a deleted column between, give a width of 3.
        sd.merges_grid.push_back({*g1, *p1, b.letzte_zeile - b.erste_zeile + 1, *p2 - *p1 + 1});
    }
}


namespace {

// A range of the new sheet merged over empty columns right of every filled one (a title over
// A1:C1 on a sheet filled in column A only) has no grid columns to stand on. Those columns are
// added at the grid's right edge, empty and alike on both sides, so that the grid shows the range
// with its width; only columns that neither sheet's columns in the grid reach.
void verbundspalten(SheetDiff& sd, Spaltenpaarung& colmap, const Sheet& neu) {
    int bis = 0;
    for (const Bereich& m : neu.merges) bis = std::max(bis, std::min(m.letzte_spalte, MAX_COLS_PER_SHEET));
    int alt_max = 0, neu_max = 0;
    for (const auto& [a, b] : colmap) {
        alt_max = std::max(alt_max, a);
        neu_max = std::max(neu_max, b);
    }
    // Starting past the larger maximum keeps the pair (k, k) free on both sides. With colmap
    // {(1,1)} and a title over A1:C1, columns 2 and 3 are added.
    for (int k = std::max(alt_max, neu_max) + 1; k <= bis && !neu.rows.empty(); ++k) {
        colmap.emplace_back(k, k);
        sd.col_letters.emplace_back(col_letter(k), col_letter(k));
        // Rows need a cell for each added column, or their cells would no longer line up with
        // col_letters and colmap.
        for (RowDiff& r : sd.grid) r.cells.emplace_back(r.op == "insert" ? "insert" : r.op == "delete" ? "delete" : "equal");
    }
}

}  // namespace

SheetDiff _compare_sheets(const Sheet& old, const Sheet& neu, std::u32string_view name, bool no_formulas,
                          const Optionen& optionen, const Blattnamenkarte& blattkarte) {
    Spaltenpaarung colmap = _align_columns(old, neu);
    // Excluded columns leave the pairing before anything is derived from it, so they have no part
    // in row keys, similarity or the choice of a key column.
    if (!optionen.ausschluss.empty()) colmap = _ohne_ausgeschlossene(colmap, old, neu, optionen.ausschluss);
    SheetDiff sd;
    sd.name = std::u32string(name);
    sd.status = "both";
    sd.truncated = old.truncated || neu.truncated;
    _spaltenverschiebungen(sd, old, neu, colmap);
    // The moves just stored in sd are worked into the pairing here. Column letters, row keys and
    // cells are built from the result, so nothing that depends on column positions may come
    // earlier.
    colmap = _colmap_mit_verschiebungen(colmap, sd.spalten_verschoben);
    for (const auto& [a, b] : colmap) sd.col_letters.emplace_back(col_letter(a), col_letter(b));
    // If one sheet is empty, its lack of columns is not counted as inserted or deleted columns.
    if (!old.rows.empty() && !neu.rows.empty()) {
        for (const auto& [a, b] : colmap) {
            if (a == 0) ++sd.n_col_ins;
            if (b == 0) ++sd.n_col_del;
        }
    }

    const auto schluessel = _schluesselwerte(old, neu, colmap, optionen.schluessel);
    Zeilenpaarung paare;
    {
        std::vector<std::u32string> fa, fb;
        fa.reserve(old.rows.size());
        fb.reserve(neu.rows.size());
        for (const Zeile& z : old.rows) fa.push_back(_row_key(z, colmap, "old"));
        for (const Zeile& z : neu.rows) fb.push_back(_row_key(z, colmap, "new"));
        const Zeilenaehnlichkeit aehnlich = [&](int i, int j) {
            return _row_similarity(old.rows[static_cast<std::size_t>(i)], neu.rows[static_cast<std::size_t>(j)], colmap);
        };
        // Null pointers stand for matching without a key; otherwise they point into schluessel,
        // which outlives the call.
        paare = zeilen_zuordnen(fa, fb, aehnlich, schluessel ? &schluessel->first : nullptr,
                                schluessel ? &schluessel->second : nullptr);
    }
    if (schluessel) paare = schluessel_trennen(paare, schluessel->first, schluessel->second);
    const Nummernspalten nummernspalten = _nummernspalten(old, neu, colmap);
    paare = _umstellungen_aufloesen(paare, old, neu, colmap, schluessel.has_value(), nummernspalten);

    const int n_alt = static_cast<int>(old.rows.size()), n_neu = static_cast<int>(neu.rows.size());
    sd.zeilenkarte = _zeilenkarte(paare, n_alt, n_neu);
    sd.spaltenkarte = _spaltenkarte(colmap, static_cast<int>(old.ncols()), static_cast<int>(neu.ncols()));
    // This holds pointers to the two maps inside sd, so sd must stay in place while the comparison
    // uses them.
    const Zellvergleich wie{&sd.zeilenkarte, &sd.spaltenkarte, no_formulas, &blattkarte};

    sd.grid.reserve(paare.size());
    for (const auto& [a, b] : paare) {
        RowDiff& r = sd.grid.emplace_back();
        r.row_old = a + 1;
        r.row_new = b + 1;
        if (a >= 0 && b >= 0) {
            // The counter is new for each row: its being empty decides between "equal" and "pair"
            // before its numbers join the sheet totals.
            Zeilenzaehlung z;
            r.cells = _diff_pair_row(old.rows[static_cast<std::size_t>(a)], neu.rows[static_cast<std::size_t>(b)],
                                     colmap, a + 1, b + 1, wie, z);
            r.op = z.leer() ? "equal" : "pair";
            sd.n_changed += z.changed;
            sd.n_formula += z.formula;
            sd.n_format += z.format;
            sd.n_folge += z.folge;
            sd.n_kommentar += z.kommentar;
            sd.n_hyperlink += z.hyperlink;
        } else if (a >= 0) {
            r.op = "delete";
            r.cells = _full_row(old.rows[static_cast<std::size_t>(a)], colmap, "old", "delete");
            ++sd.n_row_del;
        } else {
            // This branch relies on b being valid, as a pair names at least one row.
            r.op = "insert";
            r.cells = _full_row(neu.rows[static_cast<std::size_t>(b)], colmap, "new", "insert");
            ++sd.n_row_ins;
        }
    }
    // Move detection needs the finished grid, and the sheet properties below are compared with a
    // row map that includes the moves found here.
    _detect_row_moves(sd, old, neu, colmap, nummernspalten, wie);
    _verschiebungen_buendeln(sd);
    _blatteigenschaften_vergleichen(sd, old, neu, _karte_mit_verschiebungen(sd.zeilenkarte, sd), sd.spaltenkarte,
                                    optionen.masse);
    _neunummerierung_erkennen(sd, nummernspalten);
    _ueberhang_vergleichen(sd, old, neu);
    // Must run before _map_merges, which looks up the columns in colmap and would skip a range
    // whose edge columns are not there yet.
    verbundspalten(sd, colmap, neu);
    _map_merges(sd, neu, colmap);
    return sd;
}

}  // namespace quarvel::spreadsheet

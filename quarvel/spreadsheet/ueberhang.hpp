// What a sheet holds beyond the limits of the cell-by-cell comparison: the readers read it only as
// one digest per row (Ueberhangsammler), and the sheet comparison says through those digests
// whether it differs (_ueberhang_vergleichen). Internal to the spreadsheet library.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/spreadsheet/formelform.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::spreadsheet {

// The probe of one filled cell: a hash of its column, its comparison value (only without a
// formula: a formula cell counts by its formula, as in the cell comparison), its formula in
// relative form (nach_r1c1, normalised) and its format signature. A row's digest is the sum of
// its cells' probes, so that the cells of a row may come in any order.
std::uint64_t zellprobe(int spalte, std::u32string_view wert, std::u32string_view formel_r1c1, std::u32string_view fmt);

// The digest of a read row (1-based number zeile) from its cells, as the readers form the digest
// of a row beyond the limit.
std::uint64_t zeilendigest(const Zeile& zeile, int zeile_nummer);

// What the readers of one workbook may collect beyond the limits, over all its sheets together,
// so that neither the time nor the memory a file can claim grows with its number of sheets:
// cells probed (a repeated row counts once per row), and row digests held (some 64 MB at most).
// A sheet that meets a spent budget is not compared beyond the limits.
struct Ueberhangbudget {
    // Some 33 million: a million rows of 32 columns of values. A cell with a formula counts
    // FORMELGEWICHT times, the cost of taking its formula apart: some 8 million of them, more than
    // the largest sheet part read holds, but a few seconds for a file that repeats them.
    long proben = 1L << 25;
    long zeilen = 1L << 22;  // four sheets filled to the grid's last row
};
inline constexpr long FORMELGEWICHT = 4;
// Records and fields of a CSV file are counted up to here, far beyond what its budget collects.
inline constexpr int MAX_CSV_ZEILE = 1 << 30;

// Collects the cells a reader does not keep: those beyond the column limit of a read row and
// every cell of the rows beyond the row limit. Positions beyond the spreadsheet grid
// (MAX_ZEILE rows, MAX_SPALTE columns) are not taken: no spreadsheet program can show them.
class Ueberhangsammler {
public:
    // ohne_raster: the file has no grid (a CSV file), so every record counts however far down or
    // to the right it lies; only the budget bounds what is collected.
    explicit Ueberhangsammler(Ueberhangbudget& budget, bool ohne_raster = false)
        : budget_(&budget), letzte_zeile_(ohne_raster ? MAX_CSV_ZEILE : MAX_ZEILE),
          letzte_spalte_(ohne_raster ? MAX_CSV_ZEILE : MAX_SPALTE) {}
    // A filled cell at (zeile, spalte), 1-based, that lies beyond a limit; its formula, if any,
    // already in relative form.
    void zelle(int zeile, int spalte, std::u32string_view wert, std::u32string_view formel_r1c1, std::u32string_view fmt);
    // A filled cell at (zeile, spalte) that is not prepared once the budget is spent: only its
    // place counts, for the extent the notice names.
    void stelle(int zeile, int spalte);
    // Rows von + 1 to bis take the digests collected for row von (a row repeated in the file).
    void zeile_wiederholen(int von, int bis);
    // True once the budget is spent: what follows is not collected, and a reader need not
    // prepare it.
    bool erschoepft() const { return !vollstaendig_; }
    // Hands what was collected to the sheet (after its rows are trimmed): ueberhang, and
    // truncated when anything lies beyond a limit.
    void abschliessen(Sheet& blatt);

private:
    // Takes n more row digests from the budget, for the cells of row zeile (1-based); false, and
    // the sheet not compared from that row on, once it is spent.
    bool zeilen_nehmen(std::size_t n, int zeile);
    // The budget ran out in row zeile: what follows is not collected.
    void brechen(int zeile);

    bool im_raster(int zeile, int spalte) const {
        return zeile >= 1 && spalte >= 1 && zeile <= letzte_zeile_ && spalte <= letzte_spalte_;
    }

    Ueberhangbudget* budget_;
    int letzte_zeile_;
    int letzte_spalte_;
    std::vector<std::uint64_t> rechts_;
    std::vector<int> rechts_zellen_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> danach_;
    int spalten_ = 0;
    int zeilen_ = 0;  // the last row of a filled cell beyond the row limit, also once the budget is spent
    bool vollstaendig_ = true;
    int bruch_ = 0;  // the row the budget ran out in
};

// Compares what lies beyond the limits of a sheet pair into sd.jenseits; needs the grid of sd.
void _ueberhang_vergleichen(SheetDiff& sd, const Sheet& old, const Sheet& neu);

}  // namespace quarvel::spreadsheet

// The steps of the workbook comparison, internal to the spreadsheet library (and its tests).
//
// One sheet pair goes through: column alignment (spaltenabgleich.cpp), row matching
// (tabellen_zuordnung.hpp), the cell comparison of paired rows (zellvergleich.cpp), row moves and
// renumbering (zeilenverschiebungen.cpp) and the sheet properties (blatteigenschaften.cpp), run
// in a fixed order by _compare_sheets (blattvergleich.cpp). The workbook comparison
// (mappenvergleich.cpp) pairs the sheets, runs every pair and turns the grids into the change list.
//
// Column pairings hold 1-based column numbers, 0 where a side is absent; row pairings hold
// 0-based row indexes, -1 where a side is absent. Row and column numbers in maps and references
// are 1-based.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/spreadsheet/formelform.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"
#include "quarvel/spreadsheet/tabellen_zuordnung.hpp"

namespace quarvel::spreadsheet {

// (old column, new column), 1-based, 0 absent. In the order of the result grid's columns.
using Spaltenpaarung = std::vector<std::pair<int, int>>;
// Old sheet name -> new sheet name, for every sheet pair whose names differ.
using Blattnamenkarte = std::map<std::u32string, std::u32string>;
// Grid columns (positions in the column pairing) that hold a running number on both sides.
using Nummernspalten = std::set<std::size_t>;

// --- similarity measures and column alignment ----------------------------------------------------

inline constexpr double HEAD_WEIGHT = 3.0;
inline constexpr double THRESH = 0.5;
inline constexpr std::size_t _AEHNLICHKEIT_VORRAT_HOECHSTENS = 200000;

// The value a cell contributes to matching columns: "=" and the formula skeleton for a formula,
// else the comparison value.
std::u32string _zuordnungswert(const Cell& cell);
// The formula with every reference (optional sheet prefix, cell or range) replaced by "#".
std::u32string _formelgeruest(std::u32string_view formel);
// For every column, the assignment values of the first `zeilen` rows (empty where a row is short).
std::vector<std::vector<std::u32string>> _column_values(const Sheet& sheet, std::size_t zeilen = 80);
// How alike two sampled columns are, 0 to 1 (header weighted, order ignored).
double _col_similarity(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b);
// The monotone global alignment of the columns of two sheets, with the header rescue.
Spaltenpaarung _align_columns(const Sheet& old, const Sheet& neu);
// The pairing without the columns the user excluded (by letter or header, case-insensitive);
// unchanged when no name is left or every column would go.
Spaltenpaarung _ohne_ausgeschlossene(const Spaltenpaarung& colmap, const Sheet& old, const Sheet& neu,
                                     const std::vector<std::u32string>& namen);
// Appends (old column, new column) of every one-sided old column that reappears as a one-sided
// new column (similarity above 0.75) to sd.spalten_verschoben.
void _spaltenverschiebungen(SheetDiff& sd, const Sheet& old, const Sheet& neu, const Spaltenpaarung& colmap);
// The pairing with every moved column paired at its new place.
Spaltenpaarung _colmap_mit_verschiebungen(const Spaltenpaarung& colmap, const std::vector<std::pair<int, int>>& moves);
// The comparison values of a row in pairing order, joined with U+0001 (side "old" or "new").
std::u32string _row_key(const Zeile& row, const Spaltenpaarung& colmap, std::string_view side);
// The cell at a 1-based column, or an empty cell outside the row.
const Cell& _cell_at(const Zeile& row, int spalte);
// The comparison values of one column (1-based) over all rows of a sheet.
std::vector<std::u32string> _vergleichswerte(const Sheet& sheet, int spalte);
// The character similarity of two texts (cached process-wide per ordered pair).
double _zeichenaehnlichkeit(std::u32string_view a, std::u32string_view b);
// Entries of the character-similarity cache.
std::size_t _aehnlichkeit_vorrat_groesse();
// How alike two rows are for the row matching; a value returned early is below 0.5 whenever the
// full value would be.
double _row_similarity(const Zeile& old_row, const Zeile& new_row, const Spaltenpaarung& colmap);
// How alike two rows are as source and target of a move (formulas in relative form, running
// numbers skipped); old row number r, new row number s, 1-based.
double _verschiebungs_aehnlichkeit(const Zeile& old_row, const Zeile& new_row, const Spaltenpaarung& colmap, int r,
                                   int s, const Nummernspalten& nummernspalten);

// --- cell comparison of paired rows --------------------------------------------------------------

// The row map of a row pairing (0-based pairs) and the column map of a column pairing.
Positionskarte _zeilenkarte(const Zeilenpaarung& paare, int n_alt, int n_neu);
Positionskarte _spaltenkarte(const Spaltenpaarung& colmap, int n_alt, int n_neu);
// The row map with every moved-out row sent to its target (no flags); the map itself when the
// sheet has no moves.
Positionskarte _karte_mit_verschiebungen(const Positionskarte& zeilenkarte, const SheetDiff& sd);
// The formula with old sheet names replaced by new ones.
std::u32string _blattnamen_angleichen(std::u32string_view formel, const Blattnamenkarte& blattkarte);

// The counts of one compared row.
struct Zeilenzaehlung {
    int changed = 0, formula = 0, format = 0, folge = 0, kommentar = 0, hyperlink = 0;
    bool leer() const { return changed + formula + format + folge + kommentar + hyperlink == 0; }
};
// What the cell comparison needs besides the two rows.
struct Zellvergleich {
    const Positionskarte* zeilenkarte = nullptr;
    const Positionskarte* spaltenkarte = nullptr;
    bool no_formulas = false;
    const Blattnamenkarte* blattkarte = nullptr;
};
// Compares two matched rows (1-based numbers zeile_alt, zeile_neu) cell by cell over the pairing.
std::vector<CellDiff> _diff_pair_row(const Zeile& old_row, const Zeile& new_row, const Spaltenpaarung& colmap,
                                     int zeile_alt, int zeile_neu, const Zellvergleich& wie, Zeilenzaehlung& zaehlung);
// The cells of a row present on one side only ("old" or "new"), each with operation op.
std::vector<CellDiff> _full_row(const Zeile& row, const Spaltenpaarung& colmap, std::string_view side,
                                std::string_view op);
// Rechecks the formula changes of a sheet result that refer to other sheets, with every sheet's
// maps; an equivalent one becomes a follow-on change.
void _fremdbezuege_nachpruefen(SheetDiff& sd, const Blattkarten& blattkarten, const Blattnamenkarte& blattkarte);

// --- sheet properties ----------------------------------------------------------------------------

void _blatteigenschaften_vergleichen(SheetDiff& sd, const Sheet& old, const Sheet& neu,
                                     const Positionskarte& zeilenkarte, const Positionskarte& spaltenkarte, bool masse);
// One size finding (kind col_width or row_height) from explicit sizes of both sides.
void _masse_vergleichen(SheetDiff& sd, const std::string& art, const std::map<int, double>& alt,
                        const std::map<int, double>& neu, const Positionskarte& karte, double alt_standard,
                        double neu_standard, int hoechst, const std::function<std::u32string(int)>& bezeichner);
// "range: rule" with range and rule carried into the new sheet's coordinates.
std::u32string _regeltext(std::u32string_view bereich, std::u32string_view text, const Positionskarte& zeilenkarte,
                          const Positionskarte& spaltenkarte);
// 3, 4, 5, 9 -> "3-5, 9".
std::u32string _bereichstext(const std::set<int>& nummern);
// The first `hoechstens` non-empty texts of a sheet row (1-based), trimmed and cut to 40, joined " | ".
std::u32string _zeileninhalt(const Sheet& blatt, int zeile, std::size_t hoechstens = 3);
// The range text of the rows with the contents of the first `hoechstens` of them.
std::u32string _zeilen_mit_inhalt(const std::set<int>& nummern, const Sheet& blatt, std::size_t hoechstens = 6);
// A merged range as text (A1:C1).
std::u32string _verbundtext(const Bereich& b);

// --- row moves and renumbering -------------------------------------------------------------------

inline constexpr double MOVE_THRESH = 0.85;
inline constexpr std::size_t MOVE_KOMBINATIONEN_HOECHSTENS = 40000;

// A trimmed text of an optional minus and decimal digits.
bool _ganzzahl(std::u32string_view text);
// Whether the values hold a gapless ascending run of at least 5 whole numbers (text above and
// below it allowed, none inside it).
bool _ist_folge(const std::vector<std::u32string>& werte);
Nummernspalten _nummernspalten(const Sheet& old, const Sheet& neu, const Spaltenpaarung& colmap);
void _detect_row_moves(SheetDiff& sd, const Sheet& old, const Sheet& neu, const Spaltenpaarung& colmap,
                       const Nummernspalten& nummernspalten, const Zellvergleich& zellvergleich);
void _verschiebungen_buendeln(SheetDiff& sd);
void _neunummerierung_erkennen(SheetDiff& sd, const Nummernspalten& nummernspalten);

// --- sheet comparison ----------------------------------------------------------------------------

inline constexpr double _UMSTELLUNG_MINDEST = 0.9;
inline constexpr double _UMSTELLUNG_GEWINN = 0.1;

// Compares one old sheet with one new sheet under the display name (status "both"); the caller
// sets name_old and name_new.
SheetDiff _compare_sheets(const Sheet& old, const Sheet& neu, std::u32string_view name, bool no_formulas = false,
                          const Optionen& optionen = STANDARD, const Blattnamenkarte& blattkarte = {});
// The position of the user's key column among the pairing entries present on both sides.
std::optional<std::size_t> _schluesselspalte_nach_wunsch(const Sheet& old, const Sheet& neu,
                                                         const Spaltenpaarung& colmap, std::u32string_view wunsch);
// The key values of all rows of both sheets, or nothing.
std::optional<std::pair<std::vector<std::u32string>, std::vector<std::u32string>>> _schluesselwerte(
    const Sheet& old, const Sheet& neu, const Spaltenpaarung& colmap, std::u32string_view wunsch);
// Splits matched neighbours that changed places (only without key values).
Zeilenpaarung _umstellungen_aufloesen(const Zeilenpaarung& paare, const Sheet& old, const Sheet& neu,
                                      const Spaltenpaarung& colmap, bool mit_schluessel,
                                      const Nummernspalten& nummernspalten);
void _map_merges(SheetDiff& sd, const Sheet& neu, const Spaltenpaarung& colmap);
// Key names the user chose that matched no column of a sheet pair (process-wide, emptied by
// compare_files at its start and end).
std::vector<std::u32string>& _schluessel_unbekannt();

// --- workbook comparison -------------------------------------------------------------------------

inline constexpr std::size_t _SAMMELSCHWELLE = 3;
inline constexpr std::size_t _HOECHSTWERTE = 12;
inline constexpr std::size_t _ZEILENFORMAT_MINDEST = 3;
inline constexpr double PAIR_THRESHOLD = 0.4;

// (old sheet index, new sheet index), either possibly absent: name pairs in old order, then the
// waiting old sheets with their content partners or alone, then the remaining new sheets.
std::vector<std::pair<std::optional<std::size_t>, std::optional<std::size_t>>> _pair_sheets(const Workbook& old,
                                                                                           const Workbook& neu);
double _sheet_content_similarity(const Sheet& a, const Sheet& b);
// Whether a defined name only followed inserted or deleted rows, columns or a renamed sheet.
bool _name_gefolgt(std::u32string_view alt, std::u32string_view neu, const std::vector<SheetDiff>& sheets,
                   const Blattnamenkarte& blattkarte);
// Values joined: the first 12 non-empty trimmed ones with "; ", "; …" after more, cut to 400.
std::u32string _werteliste(const std::vector<std::u32string>& werte);
// The header of a column letter: the first non-empty text among its first 5 rows, cut to 40.
std::u32string _kopf_der_spalte(const Sheet* blatt, std::u32string_view buchstabe);
// The non-empty trimmed texts of a column, every row but the first.
std::vector<std::u32string> _spaltenwerte(const Sheet& blatt, int spalte);
// The set of signature features added and the set removed from the old to the new signature.
std::pair<std::set<std::u32string>, std::set<std::u32string>> _formatdelta(std::u32string_view alt,
                                                                           std::u32string_view neu);
std::u32string _diagrammtext(const Diagramm& d);
std::u32string _pivottext(const Pivot& p);

}  // namespace quarvel::spreadsheet

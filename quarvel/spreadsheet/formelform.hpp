// Whether two formulas are the same formula, independently of where they stand.
//
// A spreadsheet carries references along when rows or columns are inserted or deleted: a
// formula in row 5 reading row 5 reads row 6 once it stands in row 6, and a range grows when a
// row is inserted inside it. Two complementary tests see through that:
// - reference mapping (bezuege_abbilden): the old formula's references are translated through
//   the row and column maps of the sheet comparison and compared with the new formula;
// - relative form (nach_r1c1): every reference is written as its offset from the formula's own
//   cell, which needs no maps and serves for moved rows.
// Text in double quotes, sheet names in single quotes, bracketed parts (structured references,
// other workbooks) and function names are never taken for references.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::spreadsheet {

// The grid limits: a match beyond them is text, not a reference.
inline constexpr int MAX_SPALTE = 16384;
inline constexpr int MAX_ZEILE = 1048576;

// Column letters to their number, case-insensitive (A 1, Z 26, AA 27); 0 for an empty text or
// one with other characters.
int spalte_zu_nummer(std::u32string_view buchstaben);
// The column letters of a number; empty for 0 or less.
std::u32string nummer_zu_spalte(int n);

// The end of a literal (a text, a quoted name) opened at i by `zeichen`, two of which in a row
// stand for one inside it: the index after its closing character, or npos when it is not closed.
std::size_t literal_schluss(std::u32string_view f, std::size_t i, char32_t zeichen);

// One reference found by the scanner; blatt is the sheet it names (when asked for), or nothing.
struct Bezug {
    bool spalte_absolut = false;
    int spalte = 0;
    bool zeile_absolut = false;
    int zeile = 0;
    std::optional<std::u32string> blatt;
};
using Wandler = std::function<std::u32string(const Bezug&)>;

// The formula with every reference replaced by what `wandeln` gives for it; everything else
// stays character for character. Sheet qualifiers are copied before the reference and never
// pass through `wandeln`; whole rows and columns (A:A, 3:3) and names stay untouched. With
// mit_blatt the sheet a reference names is passed along (a range gives it to both corners).
std::u32string _durchlaufen(std::u32string_view formel, const Wandler& wandeln, bool mit_blatt = false);

// The reference text with its "$" signs where the reference had them.
std::u32string bezug_text(const Bezug& bezug);

// The relative form of a formula standing in the cell at (zeile, spalte), 1-based: R1C1 for an
// absolute reference, R[dz]C[ds] for a relative one (=C5*D5 in E5 gives R[0]C[-2]*R[0]C[-1]).
std::u32string nach_r1c1(std::u32string_view formel, int zeile, int spalte);

// A formula taken apart once, for its relative form at many places: an(zeile, spalte) gives what
// nach_r1c1 gives there, without scanning the formula again (cells repeated over many rows and
// columns share one formula text).
class Relativform {
public:
    explicit Relativform(std::u32string_view formel);
    std::u32string an(int zeile, int spalte) const;

private:
    std::vector<std::u32string> texte_;  // the text before each reference, and the rest after the last
    std::vector<Bezug> bezuege_;
    std::u32string formel_;              // kept only when the formula could not be taken apart
};

// The formula moved by (zeilen, spalten) as a spreadsheet moves a copied formula: relative
// parts shift, absolute parts stay, a reference pushed off the grid becomes "#REF!". This is
// how the member of a shared formula group is formed from its master.
std::u32string verschieben(std::u32string_view formel, int zeilen, int spalten);

// The row map and column map of one sheet of the new workbook, either possibly absent.
struct Blattkarte {
    std::optional<Positionskarte> zeilen;
    std::optional<Positionskarte> spalten;
};
// Sheet maps by the name of a sheet of the new workbook; names match without regard to case.
using Blattkarten = std::map<std::u32string, Blattkarte>;

// The formula with its references translated into new coordinates: references without a sheet
// or naming eigenes_blatt through the given maps, references to another sheet through that
// sheet's maps (unchanged when there are none; a sheet of another workbook, with "]" in its
// name, never matches). An absent map leaves its axis; a deleted row or column gives "#REF!".
std::u32string bezuege_abbilden(std::u32string_view formel, const Positionskarte* zeilenkarte,
                                const Positionskarte* spaltenkarte, const Blattkarten* blattkarten = nullptr,
                                std::optional<std::u32string_view> eigenes_blatt = std::nullopt);

// The normalised text of a formula: white space dropped and everything upper-cased outside
// string literals; a quoted sheet name that needs no quotes loses them ('Umsatz'!A1 and
// Umsatz!a1 read alike); bracketed parts keep their blanks.
std::u32string vereinheitlichen(std::u32string_view formel);

// The bounded form of a map for the strict test: numbers above its `bereich` give nothing. A map
// without that flag is returned as it is.
Positionskarte _begrenzt(const Positionskarte& karte);

// Whether two formulas are the same formula: literally equal after normalisation (under streng
// only when the bounded mapping does not point elsewhere), equal after mapping the old one
// through the maps, or equal in relative form at their positions (row, column, 1-based).
struct Gleichbedeutend {
    const Positionskarte* zeilenkarte = nullptr;
    const Positionskarte* spaltenkarte = nullptr;
    std::optional<std::pair<int, int>> lage_alt;
    std::optional<std::pair<int, int>> lage_neu;
    const Blattkarten* blattkarten = nullptr;
    std::optional<std::u32string> eigenes_blatt;
    bool streng = false;
};
bool gleichbedeutend(std::u32string_view alt, std::u32string_view neu, const Gleichbedeutend& wie = {});

}  // namespace quarvel::spreadsheet

// The version history of a chain: one merged text covering every version, in which each piece
// records the version that brought it in and the version that removed it ("inserted by 2,
// deleted by 3"), instead of one report per transition.
//
// Versions are merged one after the other in the confirmed order. Each transition is matched on
// the engine's token stream (every paragraph end a token of its own), never on the paragraph
// view of a single comparison: an inaccuracy would be carried into every later transition.
// The invariant, checked after every transition, is that the texts of the living pieces give
// the version just merged character for character; a transition that fails it is taken in as
// a whole (every living piece removed, the whole version inserted) with a German warning, so
// that the history stays exact in every case.
//
// While the history is built, every piece holds exactly one token; removal only sets `aus`
// and `aus_art`, `ein` never changes and no piece leaves the list. Neighbouring pieces of equal
// origin are merged once, after the last transition, and moves are recognised on the merged
// pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/engine/records.hpp"

namespace quarvel::batch {

// How a piece came in or went. The names are the stable texts of the JSON output.
enum class Art : std::uint8_t {
    keine,       // present from the first version, or still alive
    eingefuegt,  // inserted
    gestrichen,  // deleted
    verschoben,  // either end of a move
    umbruch,     // an inserted or removed paragraph break
};
inline constexpr std::string_view ART_EINGEFUEGT = "eingefuegt";
inline constexpr std::string_view ART_GESTRICHEN = "gestrichen";
inline constexpr std::string_view ART_VERSCHOBEN = "verschoben";
inline constexpr std::string_view ART_UMBRUCH = "umbruch";
// "" for keine, else the constant of that name.
std::string_view art_name(Art art);

// Least length (stripped, in characters) of a wording recognised as moved.
inline constexpr std::size_t _VERSCHIEBUNG_MINDESTZEICHEN = 12;

// The German warning of a version taken in as a whole; {0} is its number.
inline constexpr std::string_view WARNUNG_ALS_GANZES =
    "Die Zuordnung der Fassung {0} konnte nicht Wort fuer Wort gefuehrt werden; sie ist als Ganzes aufgenommen.";

// One version of the chain.
struct Fassung {
    int nummer = 0;                // position in the chain, from 1
    std::filesystem::path pfad;
    std::string datum;             // "YYYY-MM-DD", or empty
    std::string datumsquelle;      // "name" (from the file name), "datei" (modification date) or empty
    std::vector<std::u32string> absaetze;     // paragraph texts as read; empty until read
    std::vector<engine::ParaFormat> formate;  // one per paragraph, as read
    std::vector<std::string> warnungen;       // the reader's warnings for this file

    // The base name of pfad (UTF-8).
    std::string dateiname() const;
};

// One piece of the merged text.
struct Stueck {
    std::u32string text;  // the wording; empty for a paragraph break
    int ein = 1;          // version that brought it in; 1 = present from the first version
    int aus = 0;          // version that removed it; 0 = still present in the last version
    Art ein_art = Art::keine;
    Art aus_art = Art::keine;
    bool umbruch = false;  // the piece is a paragraph break

    // Text of the first version that survived to the last.
    bool unveraendert() const { return ein <= 1 && aus == 0; }
    // The piece belongs to version n: brought in by n or earlier and not removed by n or earlier.
    bool lebt_in(int n) const { return ein <= n && (aus == 0 || aus > n); }
    friend bool operator==(const Stueck&, const Stueck&) = default;
};

// Words one version inserted and deleted.
struct Wortzahlen {
    std::size_t eingefuegt = 0;
    std::size_t gestrichen = 0;
    friend bool operator==(const Wortzahlen&, const Wortzahlen&) = default;
};

// A paragraph group: pointers into Geschichte::stuecke, valid while that list is unchanged.
using Gruppe = std::vector<const Stueck*>;

struct Geschichte {
    std::vector<Fassung> fassungen;  // in chain order
    std::vector<Stueck> stuecke;     // in text order
    std::vector<std::string> warnungen;

    // The pieces grouped into paragraphs: one group more than there are paragraph-break pieces;
    // every break, alive or removed, closes a group (a removed break still shows the division it
    // once made); pieces with empty text and the breaks themselves belong to no group.
    std::vector<Gruppe> absaetze() const;
    // Words per version, for every version number of the chain: a piece with non-blank text
    // counts its words as inserted by `ein` (when above 1) and as deleted by `aus` (when it is
    // a version of the chain). Moved text counts as inserted and deleted by the version that
    // moved it.
    std::map<int, Wortzahlen> zaehlung() const;
};

// One entry of the change register.
struct Eintrag {
    int nummer = 0;        // running number from 1
    std::string art;       // "ins", "del", or "insdel" (inserted by one version, removed by a later one)
    std::u32string text;   // the piece's wording, stripped
    int ein = 0;
    int aus = 0;
    int absatz = 0;        // number of the paragraph group among the groups that carry text, from 1
    std::u32string umfeld; // up to 60 characters before, "[" wording "]", up to 60 after
    std::u32string fundstelle;  // the place label, set by the analysis (fassungsanalyse)
    friend bool operator==(const Eintrag&, const Eintrag&) = default;
};

// Called before each version is read and before each transition with the version's number, the
// number of versions and the file name. An exception it throws ends the build and reaches the
// caller of geschichte_aufbauen (the window cancels this way).
using Fortschritt = std::function<void(int nummer, int anzahl, const std::string& dateiname)>;

// The proposed chronological order of the files that are documents (ist_dokument; others are
// dropped silently), numbered from 1, with datum and datumsquelle set and nothing read: first
// every file with a date in its name, by that date and then by lower-cased base name; then every
// other file by modification time (0 when it cannot be read) and name, with datum its local
// calendar date. A single undated file thus never splits a run of dated ones. The user confirms
// the order: a wrong one turns every insertion into a deletion.
std::vector<Fassung> reihung_vorschlagen(const std::vector<std::filesystem::path>& dateien);

// The same versions with nummer set to their position in the list, from 1 (after the user
// rearranged them).
std::vector<Fassung> neu_nummerieren(std::vector<Fassung> fassungen);

// Builds the history of the versions in list order: renumbers them, reads every version
// without paragraphs with the document reader's default settings (its warnings go to the
// version and, once each, to the history), merges them one after the other, merges neighbouring
// pieces and recognises the moves of every version. No version gives an empty history. A file
// that cannot be read raises the reader's error; so does an exception of fortschritt. The
// versions, filled and renumbered, are in the result's `fassungen`.
Geschichte geschichte_aufbauen(std::vector<Fassung> fassungen, const engine::CompareOptions& options = {},
                               const Fortschritt& fortschritt = {});

// The pieces of the first version of a chain: one per token of its token stream, a break piece
// for each paragraph break (a U+2029 inside a paragraph's text stays text), all present from
// version 1.
std::vector<Stueck> anfangsstuecke(std::span<const std::u32string> absaetze);

// Merges version `nummer` with its paragraph list into the pieces, in place, and returns true
// when the living pieces afterwards give exactly that paragraph list. `nummer` must be greater
// than every `ein` and `aus` in the list (the next version of the chain). Pieces must still be
// one token each (as built; not after _zusammenfassen). Inserted text stands after the removed
// pieces between its living neighbours and after the text it replaces. A paragraph list
// without any paragraph cannot be given back (the living text is one empty paragraph).
bool uebergang_einarbeiten(std::vector<Stueck>& stuecke, const std::vector<std::u32string>& neue_absaetze,
                           int nummer, const engine::CompareOptions& options = {});

// The paragraphs the living pieces carry: one empty paragraph to start with, a new one at each
// living break, every other living piece appended to the last. An empty or fully removed list
// gives one empty paragraph.
std::vector<std::u32string> lebende_absaetze(std::span<const Stueck> stuecke);

// The change register: for every numbered paragraph group (groups without non-blank text are
// skipped and not numbered), every piece that is not unveraendert and has non-blank text, in
// text order. Moves give "ins" and "del" entries like other changes.
std::vector<Eintrag> verzeichnis(const Geschichte& gesch);

// The places the register's pieces change, counted as the single comparison counts its changes:
// wording one version removed, directly followed or preceded (blanks between aside) by wording the
// same version inserted, is one replaced place, not two; every other changed piece is a place.
std::size_t geaenderte_stellen(const Geschichte& gesch);

// ---- Steps, exposed for their tests --------------------------------------------------------

// The token stream of a paragraph list: each paragraph cut by the engine's token pattern, one
// PARA_BREAK token between each two paragraphs (none before the first or after the last).
std::vector<std::u32string> _tokenreihe(std::span<const std::u32string> absaetze);

// Boundary score of the run t[a:b], 0 to 8: 3 each when its first or its last token is a
// paragraph break, 1 each when a paragraph break, white space or the list's edge lies directly
// before or after it.
int _gueteklasse(std::span<const std::u32string> t, std::size_t a, std::size_t b);

// Moves every pure insertion (over the new tokens) and pure deletion (over the old tokens)
// within the equal text around it to the place of the strictly best score, preferring the
// starting place, then the nearest place to the left: an inserted paragraph reads as an
// inserted paragraph, not as a shifted run of words of the next one. The text moved over
// changes from one neighbouring equal opcode to the other (a new equal opcode where there is
// none); a shift never exceeds either side of the equal opcode it takes from. Opcodes empty on
// both sides are dropped.
std::vector<engine::Opcode> _laeufe_ausrichten(std::vector<engine::Opcode> ops, std::span<const std::u32string> alt,
                                               std::span<const std::u32string> neu);

// Neighbouring pieces of equal origin (ein, aus and both kinds), neither a break, become one;
// text pieces left empty are dropped.
std::vector<Stueck> _zusammenfassen(std::vector<Stueck> stuecke);

// Marks the moves of version n among merged pieces: a removed piece ("gestrichen" by n) and an
// inserted piece (by n, still alive) whose wordings, with white-space runs folded, are equal and
// at least _VERSCHIEBUNG_MINDESTZEICHEN long, and each the only one of its side with that
// wording, become both ends of a move ("verschoben").
void _verschiebungen_erkennen(std::vector<Stueck>& stuecke, int n);

// The context of piece `index` of a group: the last `breite` characters of the texts before it,
// "[", its stripped text, "]", the first `breite` characters after it; stripped.
std::u32string _umfeld(const Gruppe& gruppe, std::size_t index, std::size_t breite = 60);

}  // namespace quarvel::batch

// A version history prepared for presentation: a place label for every change (the clause
// number or heading under which the document itself names the place), the figures of every
// version, the places changed more than once (which only a chain can show), the wording of each
// changed place in every version that changed it, the editor name each file records, and the
// paragraph format of every paragraph group.
//
// The analysis orders, labels and counts; it does not classify, weigh or evaluate changes.
//
// Terms. A paragraph group is a group of Geschichte::absaetze(); its paragraph number counts
// only the groups with at least one piece of non-blank text, from 1, exactly as the register
// (verzeichnis) counts, and every mapping keyed by a paragraph number uses that count.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/batch/fassungsgeschichte.hpp"
#include "quarvel/engine/formats.hpp"

namespace quarvel::batch {

// The three patterns of a place changed more than once.
inline constexpr std::string_view MUSTER_EIN_UND_AUS = "ein_und_aus";  // inserted, removed by a later version
inline constexpr std::string_view MUSTER_AUS_UND_EIN = "aus_und_ein";  // deleted, reinserted with the same wording
inline constexpr std::string_view MUSTER_MEHRFACH = "mehrfach";        // changed by three or more versions

// Least stripped length of a wording for "ein_und_aus", and for "aus_und_ein".
inline constexpr std::size_t _MINDESTZEICHEN = 12;
inline constexpr std::size_t _MINDESTZEICHEN_WIEDER = 5;
// Stands for a paragraph break inside a place's wording.
inline constexpr std::u32string_view UMBRUCHZEICHEN = U" \u00B6 ";
// The label of an unlabelled paragraph ("Absatz " and its number), German in every language.
std::u32string absatz_bezeichnung(int absatz);

// Paragraph number -> place label (possibly empty).
using Orte = std::map<int, std::u32string>;

struct Mehrfachstelle {
    std::string art;  // one of the MUSTER_ values
    std::u32string fundstelle;
    int absatz = 0;
    std::u32string text;         // the wording concerned (empty for "mehrfach")
    std::vector<int> fassungen;  // the versions involved
    int anzahl = 0;              // number of versions ("mehrfach" only)
    friend bool operator==(const Mehrfachstelle&, const Mehrfachstelle&) = default;
};

struct Fassungsbilanz {
    int nummer = 0;
    std::size_t eingefuegt = 0;  // words inserted
    std::size_t gestrichen = 0;  // words deleted
    std::size_t eintraege = 0;   // register entries this version inserted or removed
    std::vector<std::u32string> fundstellen;  // their place labels: first occurrence, each once, none empty
    friend bool operator==(const Fassungsbilanz&, const Fassungsbilanz&) = default;
};

// One step of a place's wording: the version, its wording there (empty where it was removed),
// and whether an earlier wording was seen.
struct Schritt {
    int fassung = 0;
    std::u32string wortlaut;
    bool hat_vorgaenger = false;
    friend bool operator==(const Schritt&, const Schritt&) = default;
};

struct Klauselverlauf {
    std::u32string fundstelle;
    int absatz = 0;
    std::vector<Schritt> schritte;
    std::vector<int> fassungen;  // the versions that changed the place, ascending
    friend bool operator==(const Klauselverlauf&, const Klauselverlauf&) = default;
};

struct Auswertung {
    Orte orte;
    // One entry per paragraph group of Geschichte::absaetze(): its format, or nothing.
    std::vector<std::optional<engine::ParaFormat>> formate;
    std::vector<Eintrag> posten;  // the combined register, each entry with its fundstelle
    std::vector<Mehrfachstelle> mehrfach;
    std::vector<Fassungsbilanz> bilanz;  // one per version, in chain order
    std::vector<Klauselverlauf> verlauf;
    std::map<int, std::string> verfasser;  // version number -> editor names (UTF-8), possibly empty
};

// The whole analysis: labels, the register with its labels attached and combined, formats (any
// failure gives none), places changed more than once and wording per place (both over the
// uncombined register), figures per version (over the combined one) and editor names.
Auswertung auswerten(const Geschichte& gesch);

// The place label of every numbered paragraph: the running label, which a paragraph replaces
// by its own clause designation (_marke) or, when it has none and is a heading
// (_ist_ueberschrift), by its stripped text. A paragraph whose wording changed within the
// chain is read in the last version in which it has text, so that "§ 5" renumbered to "§ 6"
// gives "§ 6" and not the pieces of both versions run together.
Orte fundstellen(const Geschichte& gesch);

// Entries of one paragraph and one transition (ein, aus, art) combined into the first of them,
// their texts joined by " … "; in order of first appearance, renumbered from 1.
std::vector<Eintrag> posten_buendeln(const std::vector<Eintrag>& posten);

// The places changed more than once, on the uncombined register: all "ein_und_aus", then all
// "aus_und_ein", then all "mehrfach". Without orte and posten they are computed here.
std::vector<Mehrfachstelle> mehrfachstellen(const Geschichte& gesch);
std::vector<Mehrfachstelle> mehrfachstellen(const Geschichte& gesch, const Orte& orte, const std::vector<Eintrag>& posten);

// The figures of every version in chain order.
std::vector<Fassungsbilanz> bilanzen(const Geschichte& gesch);
std::vector<Fassungsbilanz> bilanzen(const Geschichte& gesch, const Orte& orte, const std::vector<Eintrag>& posten);

// The wording, version by version, of every place (a paragraph of the last version, whatever
// splits and joins the chain made) changed by at least `mindestens` versions; most changed
// first, then by paragraph number.
std::vector<Klauselverlauf> klauselverlauf(const Geschichte& gesch, int mindestens = 1);
std::vector<Klauselverlauf> klauselverlauf(const Geschichte& gesch, const Orte& orte,
                                           const std::vector<Eintrag>& posten, int mindestens = 1);

// The editor names a file records about itself (UTF-8), presented as such and never as a
// finding: for .docx and .docm the core properties' last editor and creator, then the authors
// of tracked changes, the first three distinct names joined by ", "; for .pdf the document
// information's /Author and /Creator, at most two. Empty for other kinds and on any failure.
std::string verfasser(const std::filesystem::path& pfad);

// The format of every paragraph group: walking the versions from the last to the first, a
// group takes the format of the paragraph it belongs to in the latest version with formats in
// which it has living non-blank text. A group that lived in no such version has none.
std::vector<std::optional<engine::ParaFormat>> gruppenformate(const Geschichte& gesch);

// The pieces split at every paragraph-break piece (one group more than breaks; group k+1
// follows break k), keeping pieces with empty text, and the breaks themselves.
struct GruppenUndTrenner {
    std::vector<Gruppe> gruppen;
    std::vector<const Stueck*> trenner;
};
GruppenUndTrenner gruppen_und_trenner(const Geschichte& gesch);

// The groups gathered into the paragraphs of version `letzte`: a new unit starts at each break
// that lives in it. A paragraph split or joined in the chain thus stays one place.
std::vector<std::vector<std::size_t>> einheiten(const std::vector<Gruppe>& gruppen,
                                                const std::vector<const Stueck*>& trenner, int letzte);

// A unit's wording in one version: its groups' living texts, UMBRUCHZEICHEN where a break
// between two of them lives in that version; white space and pilcrows stripped at both ends.
std::u32string einheit_in_fassung(const std::vector<Gruppe>& gruppen, const std::vector<const Stueck*>& trenner,
                                  const std::vector<std::size_t>& einheit, int fassung);

// The complete paragraph list of one version rebuilt from the history, without reading a file.
// It equals the paragraphs read from that version's file (a version read without any paragraph
// gives one empty paragraph).
std::vector<std::u32string> fassungsabsaetze(const Geschichte& gesch, int fassung);
// The whole paragraph of a version around group `index`: neighbouring groups are added while the
// break between them does not live in that version, and their living texts are joined.
std::u32string absatz_in_fassung(const std::vector<Gruppe>& gruppen, const std::vector<const Stueck*>& trenner,
                                 std::size_t index, int fassung);
// The living texts of one group in a version, joined.
std::u32string absatz_wortlaut(const Gruppe& absatz, int fassung);

// ---- Steps, exposed for their tests --------------------------------------------------------

// The clause designation at the start of a text ("§ 7 Abs. 2", "Artikel 3", "Punkt 5.1", "5.1",
// "IV", "(b)"), white-space runs folded to one blank; empty when there is none.
std::u32string _marke(std::u32string_view text);
// A heading without an outline number: 3 to 70 characters stripped, no final ". ; : ,", at most
// seven blanks, not ending with a finite verb (so "Gegenstand des Vertrages ist" is none), and
// beginning with an upper-case letter or a digit.
bool _ist_ueberschrift(std::u32string_view text);
// The comparison key of a wording: lower case, white-space runs folded, no blank at the ends.
std::u32string _schluessel(std::u32string_view text);

}  // namespace quarvel::batch

// The numbers Word draws in front of numbered paragraphs and headings ("6.", "6.1.", "(c)") come
// from the list definitions of the package, not from the text, so the word comparison never sees
// them. This module computes the number each paragraph displays, so that the native road can show
// a clause that became 6 instead of 7, or a paragraph that gained or lost its number. Paragraphs
// are numbered directly (numbering properties of their own) or through their paragraph style (its
// numbering properties along its base styles, or a binding of the style to a level inside a list
// definition). Counters are held per abstract list and shared by all list instances that refer to
// it; a start override restarts its level at the first paragraph of its instance; deeper levels
// restart under the level-restart rule of WordprocessingML.
//
// Also here: taking the original's list definitions over into the output package, so that
// paragraphs copied from the original keep their numbering (uebernehmen).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "quarvel/base/xml.hpp"

namespace quarvel::native::numbering {

// One list level (w:lvl).
struct Ebene {
    std::string fmt = "decimal";          // w:numFmt
    std::string text;                     // w:lvlText
    long start = 1;                       // w:start
    std::set<int> refs;                   // levels the text shows: "%d" gives d - 1
    std::optional<long> restart;          // w:lvlRestart
    std::optional<std::string> pstyle;    // the paragraph style bound to this level
};

// Level index to level, in the order the definition lists them (a later w:lvl of the same index
// replaces the earlier one in its place).
using Ebenen = std::vector<std::pair<int, Ebene>>;

// One list instance (w:num).
struct Liste {
    std::optional<std::string> abstract;      // its w:abstractNumId
    std::map<int, long> overrides;            // level index to w:startOverride
    Ebenen levels;                            // the abstract list's levels with the overrides' w:lvl
    std::map<std::string, int> style_to_level;  // style id to the level that binds it (last wins)
};

struct Definitionen {
    std::map<std::string, Ebenen> abstracts;  // w:abstractNumId to levels
    std::map<std::string, Liste> nums;        // w:numId to list instance
    std::vector<std::string> num_folge;       // the numIds in the order of the numbering part
};

// Style id to the (numId, level index) the style gives its paragraphs.
using Stilnummern = std::map<std::string, std::pair<std::string, int>>;

// The displayed number of each paragraph, or none (unnumbered, a bullet, a level without number).
using Nummern = std::vector<std::optional<std::u32string>>;

// The list definitions of a numbering part (w:numbering root). A w:lvl or w:lvlOverride without
// an integer w:ilvl, or a start, restart or start override that is no integer, raises.
Definitionen load_numbering(const xml::Node& numbering_root);
// The same from the unpacked package in ordner ("word/numbering.xml"); empty without that part.
Definitionen load_numbering(const std::filesystem::path& ordner);

// The style numbering map of a styles part (w:styles root) for these list definitions.
Stilnummern resolved_style_numpr(const xml::Node& styles_root, const Definitionen& defs);
// The same from the unpacked package in ordner; empty without a styles part or when it cannot be
// parsed (then only paragraphs with numbering of their own are numbered).
Stilnummern resolved_style_numpr(const std::filesystem::path& ordner, const Definitionen& defs);

// The effective (numId, level index, explicit level) of a paragraph, or none. style_numpr may be
// absent: then only the paragraph's own numbering counts. A non-integer w:ilvl raises.
std::optional<std::tuple<std::string, int, bool>> effective_numpr(const xml::Node& p, const Stilnummern* style_numpr,
                                                                  const Definitionen* defs);

// The numbers Word displays for the paragraphs, given in document order. Raises on a non-integer
// w:ilvl of a paragraph.
Nummern displayed_numbers_for_elements(const std::vector<xml::Node>& elements, const Definitionen& defs,
                                       const Stilnummern* style_numpr);

// Both steps for an unpacked package: its definitions, its style map and the numbers of the
// paragraphs (elements of that package's main part).
Nummern paket_nummern(const std::filesystem::path& ordner, const std::vector<xml::Node>& elements);

// The text of counter value n in a w:numFmt: decimal, upper/lowerLetter (A..Z, AA..ZZ, ...),
// upper/lowerRoman, none; empty for letters and Roman numerals below 1; other formats decimal.
std::u32string format_number(long n, std::string_view fmt);

// Takes the list instances of the numbering part quelle_pfad whose numId is in benoetigt (all
// when absent) into the numbering part ziel_pfad (created when missing; the caller provides its
// relationship and content type). An instance equal to one of the target (same abstract list and
// overrides, ids, w:nsid, w:tmpl and w:name aside) is mapped to it; otherwise it is copied with a
// new numId, its abstract list reused when the target has an equal one, else copied with a new
// id. Returns the original's numId to the target's numId; empty when the source is missing or
// defines no list instance. Instances whose abstract list the source lacks get no entry.
std::map<std::string, std::string> uebernehmen(const std::filesystem::path& ziel_pfad,
                                               const std::filesystem::path& quelle_pfad,
                                               const std::optional<std::set<std::string>>& benoetigt);

// One more than the highest id that reads as an integer, "1" when there is none.
std::string naechste(const std::vector<std::string>& ids);

}  // namespace quarvel::native::numbering

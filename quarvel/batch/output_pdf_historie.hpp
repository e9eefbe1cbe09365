// The version-history PDF: the one report of a chain, covering every version. After a front page
// (brand header, title, subtitle, notes, the files left out, legend) and a contents page it has
// seven sections: 1 the versions with editor, extent and checksum; 2 the figures of every
// version; 3 places changed more than once; 4 the wording of the changed places version by
// version; 5 the full text with version markers ([+2] inserted by version 2, [-3] deleted by 3,
// [+2-4] inserted by 2 and deleted again by 4, moves green) and change bars; 6 the register of
// changes; 7 method, evidence and reservation. Every section and the first paragraph of every
// place label in the full text carry a named destination ("k1" .. "k7", "text_" and the
// paragraph number) and an outline entry; the contents list links to them with their pages.
//
// The report states what changed in which version; it does not classify, weigh or evaluate.
// What can grow with the chain is bounded: 60 rows per pattern table, 40 wording blocks,
// shortened wordings in tables and outline titles of 120 characters; only the full text and the
// register grow with the document.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/layout.hpp"
#include "quarvel/batch/fassungsanalyse.hpp"
#include "quarvel/batch/fassungsgeschichte.hpp"
#include "quarvel/reports/schreibauftrag.hpp"

namespace quarvel::batch {

// The writer record of a history: result is the history; output_path, author (empty: the
// product name) and lang are used, the rest of the record is not.
using Historienauftrag = reports::Schreibauftrag<const Geschichte>;

// What the report shows beside the history.
struct Historienangaben {
    std::optional<Auswertung> auswertung;   // computed with auswerten when absent
    std::map<int, std::string> pruefsummen;  // version number -> SHA-256 of its file
    std::vector<std::string> abgelehnt;      // why files were left out of the chain, one line each
};

// Colours of the report beside the shared report colours.
inline constexpr std::string_view ZWISCHEN = "7A5C8A";  // inserted by one version, deleted by a later one
inline constexpr std::string_view RASTER = "BFBFBF";    // table grid
inline constexpr std::string_view KOPFFELD = "EDF2F9";  // table header rows

inline constexpr std::size_t _HOECHSTZEILEN = 60;
inline constexpr std::size_t _HOECHSTKLAUSELN = 40;
inline constexpr double _GRAD_KLEINST = 7.0;
inline constexpr double _GRAD_GROESST = 15.0;

// Writes the report to a.output_path (through a side file that takes the name only when complete)
// and returns the path. When the full layout fails, the report is laid out once more without its
// tables, contents list and wording blocks, with a note saying so; a failure of that layout, or
// of writing the file, passes to the caller.
std::filesystem::path build_historie_pdf(const Historienauftrag& a, const Historienangaben& angaben = {});

// ---- Steps, exposed for their tests --------------------------------------------------------

// "move", "insdel", "ins", "del" or "gleich", in this order of precedence.
std::string_view _zustand(const Stueck& s);
// A piece's text in its state's look, followed by its version marker.
layout::Text _stueck_markup(const Stueck& s);
// The bar colour of a paragraph group (six hexadecimal digits, or BAR_MIXED), none when no piece
// with non-blank text changed.
std::optional<std::string> _balkenfarbe(const Gruppe& gruppe);
// The paragraph style of the full text for a format.
layout::Absatzstil _absatzstil(const std::optional<engine::ParaFormat>& format);
// The newer wording with the word changes against the older one marked.
layout::Text _wortdiff_markup(std::u32string_view alt, std::u32string_view neu);
// White-space runs folded to one blank, ends stripped, cut to grenze characters with "…".
std::u32string _kuerzen(std::u32string_view text, std::size_t grenze);
// The event text of a register entry.
std::string _vorgang(const Eintrag& e, std::string_view lang);

}  // namespace quarvel::batch

// Change anchors, inline change mark-up and move links of every redline PDF. The place of
// change n is the named destination "svaend_n", the source of move n "svaend_nq"; the list of
// changes links to them, the outline points to them, and the two ends of a move link to each
// other. The same names serve as bookmarks of the flat print template and as targets of the
// links the PDF finishing sets into printed PDFs.
//
// Mark-up works on the inline text of the layout layer: a format change is violet with a dotted
// violet underline, the source of a move green with a double strike-through, its target green
// with a double underline. Deletions (red, struck) and insertions (blue, underlined) are made by
// the writers.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/layout.hpp"
#include "quarvel/engine/records.hpp"

namespace quarvel::reports {

inline constexpr std::string_view ANKER_PRAEFIX = "svaend_";

// (anchor name, outline title); the title is empty for the source anchor of a move.
using Ankerliste = std::vector<std::pair<std::string, std::string>>;

inline std::string anker_name(int nummer, bool quelle = false) {
    return std::string(ANKER_PRAEFIX) + std::to_string(nummer) + (quelle ? "q" : "");
}

// The stretches that place the anchors of a list; they stand at the very start of a
// paragraph's text.
layout::Text anker_markup(const Ankerliste& anker);

// Result paragraph (from 1) -> its anchors, in the order of the list of changes: every change of
// the body (none in a header, footer or note) at its paragraph with the title "12. Insertion:
// core text" (the core cut to 70 characters and "…"), a move also at its source paragraph when
// that differs. With vorhanden, only those paragraphs get anchors (a link to a destination never
// placed would lead nowhere).
std::map<int, Ankerliste> anker_je_absatz(const engine::CompareResult& result, std::string_view lang = "de",
                                          const std::optional<std::set<int>>& vorhanden = std::nullopt);

// The outline title of a change, as anker_je_absatz gives it.
std::string gliederungstitel(const engine::ChangeRecord& change, std::string_view lang);

// Violet with a dotted violet underline; green with a double strike-through; green with a
// double underline. The stretches keep their other styles (bold, italic, background).
layout::Text markup_format(layout::Text text);
layout::Text markup_move_from(layout::Text text);
layout::Text markup_move_to(layout::Text text);

// The paragraph with its anchors placed before the text and one outline entry (closed, top
// level) per anchor with a title, made when the paragraph is drawn.
std::shared_ptr<layout::Absatz> punkt_absatz(layout::Text text, layout::Absatzstil stil, const Ankerliste& anker = {});

// Paragraph (from 1) -> move numbers linked from there: "quelle" from a move's source forward to
// its target, "ziel" from the target back to its source; only to anchors the output sets.
struct Verschiebungsverweise {
    std::map<int, std::vector<int>> quelle;
    std::map<int, std::vector<int>> ziel;
};
Verschiebungsverweise verschiebungs_verweise(const engine::CompareResult& result, const std::set<std::string>& anker_namen);

// The small links of one paragraph, to be appended to its text: " → No. 4" to the target of
// move 4 and " ← No. 4" back to its source, at 6.5 pt in the move colour.
layout::Text paarverweis_markup(const Verschiebungsverweise& verweise, int p_index, std::string_view lang = "de");

}  // namespace quarvel::reports

// Contents lines and neighbouring rewrites, late passes over the result paragraphs.
//
// A contents line ends in a leader (a tab, four or more full stops, an ellipsis or three or more
// whitespace characters) and a page number of 1 to 4 digits; a line beginning with an outline
// number ("3.1 ") may have a single blank as leader. Table rows (two or more tabs) never count.
// - A contents line whose only change is its page number is shown unchanged and counted as
//   evidence ("seitenzahl"): one inserted provision shifts every later page number.
// - A contents line whose entry text changed is put in reading order: the entry with its
//   changes, the leader, then the old and the new number.
// - A paragraph deleted as a whole next to a paragraph that begins (or ends) with an insertion
//   of largely the same text is compared word by word inside that insertion; the deleted
//   paragraph keeps only its blank parts and its mark is no longer shown.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

inline constexpr std::size_t NEUFASSUNG_MIN_ZEICHEN = 60;
inline constexpr double NEUFASSUNG_AEHNLICHKEIT = 0.6;

void _verwerfe_verzeichnis_seitenzahlen(std::vector<DiffParagraph>& paragraphs);
void _ordne_verzeichniszeilen(std::vector<DiffParagraph>& paragraphs);
void _benachbarte_neufassungen_verfeinern(std::vector<DiffParagraph>& paragraphs, const CompareOptions& options);

// At least one segment holds more than whitespace and paragraph marks, and all such have op.
bool _nur_art(const DiffParagraph& paragraph, std::string_view op);
// All segment texts joined, paragraph marks removed.
std::u32string _absatztext(const DiffParagraph& paragraph);

}  // namespace quarvel::engine

// Readable replacements. Refinement trims a deletion directly followed by an insertion to the
// part that really differs (common beginnings and ends at word boundaries become unchanged;
// a punctuation-only difference is cut down to the punctuation; a changed list number stays
// whole). Merging joins an alternation of three or more small deletions and insertions held
// together only by blanks into one deletion and one insertion.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

inline constexpr std::size_t MIN_COMMON = 4;
inline constexpr std::size_t FRAG_MERGE_MIN_PAIRS = 3;
inline constexpr std::size_t FRAG_MERGE_MIN_SEGMENTE = 5;

bool _is_boundary(std::u32string_view text, std::size_t position);
std::u32string _common_prefix_at_boundary(std::u32string_view a, std::u32string_view b);
std::u32string _common_suffix_at_boundary(std::u32string_view a, std::u32string_view b);
// Lengths of the common start and end, each cut back to a word boundary, without minimum.
std::pair<std::size_t, std::size_t> _rohe_raender(std::u32string_view a, std::u32string_view b);
std::optional<std::vector<Segment>> _satzzeichen_unterschied(std::u32string_view alt, std::u32string_view neu);
std::vector<Segment> _split_common(std::u32string_view alt, std::u32string_view neu);
void _refine_replacements(std::vector<DiffParagraph>& paragraphs);
void _merge_fragmented_replacements(std::vector<DiffParagraph>& paragraphs);

}  // namespace quarvel::engine

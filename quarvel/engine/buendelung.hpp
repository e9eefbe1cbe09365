// Clean-up of the finished change list, in the order compare runs it: a deletion and an insertion
// of the same wording cancel when they stand in neighbouring paragraphs (the paragraph alignment
// left an unchanged paragraph unpaired) and become one move entry when they stand far apart and
// are long enough to be a move; identical entries at three or more places, runs of unreadable
// entries and format entries of one description in one paragraph are gathered into their first
// entry. A short pair far apart keeps both entries: it is a real change at each place, and
// dropping it would hide it from the reader. Only the list changes; the result paragraphs keep
// their marks.
#pragma once
#include <string>
#include <vector>

#include "quarvel/engine/records.hpp"
#include "quarvel/engine/verschiebungen.hpp"  // MIN_MOVE_WORDS: a counterpart pair that long far apart is a move

namespace quarvel::engine {

// Longest joined text of a gathered format entry.
inline constexpr std::size_t FORMATBUENDEL_HOECHST = 400;

// Character-folded, lower-cased, whitespace collapsed and trimmed.
std::u32string _tilgungsschluessel(std::u32string_view text);
// Pairs each insertion with the first unpaired deletion of the same key, in list order.
void _gegenstuecke_tilgen(std::vector<ChangeRecord>& changes);
// Groups of three or more entries of one kind with equal keys of both texts become their first
// entry with repeat count and paragraphs; moves and format entries never group.
void _gleichlautende_buendeln(std::vector<ChangeRecord>& changes);
// Runs of three or more consecutive unreadable entries become their first entry.
void _unlesbare_buendeln(std::vector<ChangeRecord>& changes);
// Format entries of one paragraph and description become the first, its text listing all.
void _formatbefunde_buendeln(std::vector<ChangeRecord>& changes);

}  // namespace quarvel::engine

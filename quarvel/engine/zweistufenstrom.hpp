// The two-stage stream, the normal alignment: paragraphs are first aligned by their keys,
// anchored on paragraphs that occur once in both versions; equal paragraphs are taken over
// whole (from the revised text) and every run of differing paragraphs goes to the region
// pairing. Blank lines are reconciled so the output follows the revised paragraph sequence.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/engine/eingaben.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/engine/tokenstrom.hpp"

namespace quarvel::engine {

// Words a paragraph needs to serve as an anchor.
inline constexpr std::size_t ABSATZANKER_WOERTER = 3;

// How many paragraphs around an anchor (old index, new index) read alike on both sides.
using Ankerumfeld = std::function<std::size_t(std::size_t, std::size_t)>;

// Opcodes of two lists of non-empty keys, anchored on keys of 3+ words unique on both sides
// (longest increasing chain), so that documents of many similar entries do not slip by one. Of
// equally long chains, the one whose anchors have more alike paragraphs around them (umfeld,
// when given) wins: a paragraph moved past a run of short or empty paragraphs (a form table)
// is the one that moved, not the paragraph that stayed beside the run. Where a run without
// anchors stands before an equal stretch on one side and after it on the other, and the two runs
// share more paragraphs than the stretch holds, the stretch is what moved; as many, where the
// stretch's paragraphs are long enough to show as moved and the runs' alike ones are not.
std::vector<Opcode> _absatzanker_opcodes(const std::vector<std::u32string>& old_keys,
                                         const std::vector<std::u32string>& new_keys,
                                         const Ankerumfeld& umfeld = {});

// Words of a common stretch inside which moved line breaks count.
inline constexpr std::size_t UMBRUCH_MINDESTLAUF = 3;

// Whether a run of differing paragraphs holds hard-wrapped lines whose breaks moved: aligned
// word by word across the lines, at least half of the words of the shorter side are found
// again, and inside a common stretch of 3 or more words a line of the original ends where the
// revised one runs on as well as the reverse. Paragraph by paragraph, every word carried over
// a moved break would show as deleted on one line and inserted on the next.
bool _zeilen_neu_umbrochen(const std::vector<std::u32string>& old_paragraphs,
                           const std::vector<std::u32string>& new_paragraphs, const CompareOptions& options);

// Keys are computed when not given. Polls ablauf (when given) every 64 opcodes. With
// umbrueche_frei (a paragraph structure that is not reliable, such as the lines of a text file),
// a run of differing paragraphs whose lines were re-wrapped is aligned word by word as one
// text, laid out in the revised lines, so that only its real edits remain. zellen (when given, as
// many as the paragraphs on each side) holds the region pairing inside paired table cells.
Tokenstrom _two_stage_stream(const std::vector<std::u32string>& old_paragraphs,
                             const std::vector<std::u32string>& new_paragraphs, const CompareOptions& options,
                             const std::vector<std::u32string>* old_norm = nullptr,
                             const std::vector<std::u32string>* new_norm = nullptr, const Ablauf* ablauf = nullptr,
                             bool umbrueche_frei = false, const Zellpaare* zellen = nullptr);

}  // namespace quarvel::engine

// The whole-document word stream: all words of both versions aligned as one sequence, with the
// revised version's paragraph structure laid over the result. The original's paragraph breaks
// survive only as deleted marks at the edges of deleted passages; whitespace inside unchanged
// stretches follows the revised version. Used when the two paragraph structures hardly agree.
#pragma once
#include <string>
#include <vector>

#include "quarvel/engine/records.hpp"
#include "quarvel/engine/tokenstrom.hpp"

namespace quarvel::engine {

// Deleted tokens from which a deleted run keeps the original's paragraph breaks.
inline constexpr std::size_t GELOESCHTER_ABSCHNITT = 40;

Tokenstrom _word_level_stream(const std::vector<std::u32string>& old_paragraphs,
                              const std::vector<std::u32string>& new_paragraphs, const CompareOptions& options);

}  // namespace quarvel::engine

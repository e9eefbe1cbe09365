// The two-stage stream, the normal alignment: paragraphs are first aligned by their keys,
// anchored on paragraphs that occur once in both versions; equal paragraphs are taken over
// whole (from the revised text) and every run of differing paragraphs goes to the region
// pairing. Blank lines are reconciled so the output follows the revised paragraph sequence.
#pragma once
#include <string>
#include <vector>

#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/engine/tokenstrom.hpp"

namespace quarvel::engine {

// Words a paragraph needs to serve as an anchor.
inline constexpr std::size_t ABSATZANKER_WOERTER = 3;

// Opcodes of two lists of non-empty keys, anchored on keys of 3+ words unique on both sides
// (longest increasing chain), so that documents of many similar entries do not slip by one.
std::vector<Opcode> _absatzanker_opcodes(const std::vector<std::u32string>& old_keys,
                                         const std::vector<std::u32string>& new_keys);

// Keys are computed when not given. Polls ablauf (when given) every 64 opcodes.
Tokenstrom _two_stage_stream(const std::vector<std::u32string>& old_paragraphs,
                             const std::vector<std::u32string>& new_paragraphs, const CompareOptions& options,
                             const std::vector<std::u32string>* old_norm = nullptr,
                             const std::vector<std::u32string>* new_norm = nullptr, const Ablauf* ablauf = nullptr);

}  // namespace quarvel::engine

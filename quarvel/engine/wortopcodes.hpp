// The word-opcode layer over the block matcher, for long token sequences.
//
// Filler whitespace (blanks without a tab, not the paragraph mark) is taken out before
// matching and put back afterwards: as an ordinary element a blank would win ties against the
// word it precedes, as junk it would break every match apart. Long sequences are first cut at
// anchors (tokens, or runs of 8 tokens, that occur exactly once on each side, chained in
// increasing order), so that only the gaps between anchors go to the matcher.
//
// Inputs are token keys; they are interned to integer ids once (in order of first appearance,
// a before b) and everything below works on flat id arrays. The id-level functions accept any
// non-negative ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/engine/blockmatcher.hpp"

namespace quarvel::engine {

// Below this many tokens (both sides) the plain matcher is used.
inline constexpr std::size_t WORD_ANCHOR_MIN_TOKENS = 3000;
// Shortest chain of consecutive anchor pairs that counts.
inline constexpr std::size_t WORD_ANCHOR_MIN_RUN = 6;
// Length of the token runs used as anchors when single tokens give none.
inline constexpr std::size_t WORD_ANCHOR_NGRAM = 8;
// Product of the two lengths above which run anchors are sought and a gap is anchored again.
inline constexpr std::uint64_t WORD_ANCHOR_NGRAM_PRODUCT = 16000000;
// Deepest recursion of gap anchoring.
inline constexpr int WORD_ANCHOR_MAX_DEPTH = 8;
// Product above which an anchorless pair of paired paragraphs uses the popular-element rule.
inline constexpr std::uint64_t WORD_DIFF_AUTOJUNK_PRODUCT = 100000000;
// Above this many tokens (both sides) whole-document matching asks for the popular-element rule.
inline constexpr std::size_t LARGE_DOC_TOKENS = 50000;

inline constexpr std::uint64_t ROLLING_BASE = 1000003;
inline constexpr std::uint64_t ROLLING_MOD = (std::uint64_t{1} << 61) - 1;

using Anchor = std::pair<std::size_t, std::size_t>;  // (position in a, position in b)

// Matching without filler whitespace. Whitespace present at a place on both sides is "equal"
// even when the tokens differ; whitespace on one side only is inserted or deleted; an "equal"
// opcode may therefore cover ranges of different lengths (consumers emit the revised side).
// Both sides stay fully covered.
std::vector<Opcode> _wortopcodes(std::span<const std::u32string> a, std::span<const std::u32string> b,
                                 bool autojunk = false, std::uint64_t autojunk_product = 0);
// The same over keys already interned (ids in order of first appearance, a before b, as the
// string form interns them); fuell tells by id which keys are filler whitespace.
std::vector<Opcode> _wortopcodes(std::span<const std::int32_t> a, std::span<const std::int32_t> b,
                                 const std::vector<bool>& fuell, bool autojunk, std::uint64_t autojunk_product);

// Matching of the lists as they are: with autojunk, anchored matching whose anchorless ranges
// use the popular-element rule; below WORD_ANCHOR_MIN_TOKENS tokens the plain matcher without
// it; otherwise anchored matching with the given product.
std::vector<Opcode> _wortopcodes_roh(std::span<const std::u32string> a, std::span<const std::u32string> b,
                                     bool autojunk, std::uint64_t autojunk_product);
std::vector<Opcode> _wortopcodes_roh(std::span<const std::int32_t> a, std::span<const std::int32_t> b, bool autojunk,
                                     std::uint64_t autojunk_product);

// Opcodes of two lists of paragraph keys (popular-element rule off). Up to ABSATZ_GROSS_PRODUCT
// pairs they are the plain matcher's. Beyond, common leading and trailing keys are equal
// outright; the rest gets its shortest edit script when that has at most
// ABSATZ_KURZER_WEG_HOECHSTENS insertions and deletions, else anchored matching with that
// product. A long text of many equal lines ("x.", "-", "}") is so aligned in near-linear time,
// where the plain matcher visits every pair of equal keys in each of its searches.
inline constexpr std::uint64_t ABSATZ_GROSS_PRODUCT = 16000000;
inline constexpr long ABSATZ_KURZER_WEG_HOECHSTENS = 500;
std::vector<Opcode> _absatzopcodes(std::span<const std::u32string> a, std::span<const std::u32string> b);

// _wortopcodes with product 0: the word stream and the version history.
std::vector<Opcode> _word_level_opcodes(std::span<const std::u32string> a, std::span<const std::u32string> b,
                                        bool autojunk);

// Anchored matching: unique-token anchor runs, else (for a product above
// WORD_ANCHOR_NGRAM_PRODUCT) 8-token-run anchors; without anchors the plain matcher, with the
// popular-element rule exactly when autojunk_product > 0 and the product exceeds it. Gaps
// between runs are anchored again when large (up to WORD_ANCHOR_MAX_DEPTH), else matched
// plainly without the popular-element rule.
std::vector<Opcode> _anchored_opcodes(std::span<const std::int32_t> a, std::span<const std::int32_t> b, int depth = 0,
                                      std::uint64_t autojunk_product = 0);

// Indexes of a longest strictly increasing subsequence (patience method; ties resolved as the
// leftmost pile whose top is not smaller). Empty input gives an empty list.
std::vector<std::size_t> _lis_increasing(std::span<const std::size_t> values);

// Drops opcodes empty on both sides and merges an opcode into its predecessor when the tag is
// the same and it continues it on both sides.
std::vector<Opcode> _coalesce_opcodes(const std::vector<Opcode>& ops);

// The longest increasing chain of the anchors (ordered by position in a), cut into runs of
// consecutive pairs; runs shorter than WORD_ANCHOR_MIN_RUN are dropped.
std::vector<Block> _anchor_runs(const std::vector<Anchor>& anchors);

// Pairs of tokens occurring exactly once in a and exactly once in b, ascending by position in a.
std::vector<Anchor> _unique_token_anchors(std::span<const std::int32_t> a, std::span<const std::int32_t> b);

// Polynomial hashes of every window ids[i:i+k] (base ROLLING_BASE, modulus ROLLING_MOD, each
// id counted as id + 1). Empty when ids is shorter than k or k is 0.
std::vector<std::uint64_t> _rolling_hashes(std::span<const std::int32_t> ids, std::size_t k);

// Windows of k tokens unique in a and in b (by hash, confirmed by their tokens) give the
// points (i + d, j + d); a position of a keeps the point of the earliest window. Sorted by i;
// empty when either side is shorter than k.
std::vector<Anchor> _ngram_anchors(std::span<const std::int32_t> a, std::span<const std::int32_t> b, std::size_t k);

// Positions of the tokens that are not filler whitespace.
std::vector<std::size_t> _kernindizes(std::span<const std::u32string> seq);

// Maps opcodes over the filler-free lists back to the full lists (la, lb tokens; ia, ib the
// full positions of the kept tokens); filler between opcodes becomes "equal" when present on
// both sides, else "delete" or "insert". The result is coalesced.
std::vector<Opcode> _zwischenraum_ergaenzen(const std::vector<Opcode>& ops, std::span<const std::size_t> ia,
                                            std::span<const std::size_t> ib, std::size_t la, std::size_t lb);

}  // namespace quarvel::engine

// Paragraph keys and how alike two paragraphs are: the key folds typographic variants,
// whitespace, case and (for scans) misreadings and noise words; the similarity decides whether
// a differing pair is compared word by word; the anchor quality tells how much of the revised
// version the paragraph alignment finds again.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarvel/engine/records.hpp"
#include "quarvel/engine/wortkennungen.hpp"

namespace quarvel::engine {

inline constexpr std::size_t KURZ_PRAEFIX_HOECHSTWOERTER = 8;
inline constexpr std::size_t LCS_SCHRANKE_AB_PAARE = 900;
inline constexpr double ANKER_AEHNLICH = 0.8;
inline constexpr double LAENGENVERHAELTNIS_GRENZE = 0.34;

using Woerter = std::vector<std::u32string>;
using Wortzaehlung = std::unordered_map<std::u32string, int>;
// Word -> bit set of its positions (bit i of word i / 64 at i % 64).
using Positionsmasken = std::unordered_map<std::u32string, std::vector<std::uint64_t>>;
// The same over word ids.
using Idmasken = std::unordered_map<std::int32_t, std::vector<std::uint64_t>>;

// "ß" and "ẞ" become "sz", then Unicode case folding: "Maße" and "Masse" stay apart.
std::u32string _klein(std::u32string_view text);
// The paragraph key; empty for a paragraph without content.
std::u32string _norm_para(std::u32string_view text, const CompareOptions& options);
// The keys of all paragraphs.
std::vector<std::u32string> _norm_paras(const std::vector<std::u32string>& paragraphs, const CompareOptions& options);
// The given keys, or those computed into own when none are given.
const std::vector<std::u32string>& _norm_paras(const std::vector<std::u32string>& paragraphs,
                                               const CompareOptions& options, const std::vector<std::u32string>* given,
                                               std::vector<std::u32string>& own);
inline bool _para_is_junk(std::u32string_view key) { return key.empty(); }
// The key without a leading outline mark ("3.", "(2.1)", "b)", "(iv)") and the blank after it.
std::u32string _ohne_marke_vorn(std::u32string_view key);
Wortzaehlung _zaehlung(const Woerter& words);
long _counter_intersection(const Wortzaehlung& ca, const Wortzaehlung& cb);
Positionsmasken _positionsmasken(const Woerter& words);
Idmasken _positionsmasken(const Wortids& words);
// Exact length of the longest common subsequence (bit-parallel, la bits wide).
std::size_t _lcs_laenge(const Positionsmasken& masks_a, std::size_t la, const Woerter& words_b);
std::size_t _lcs_laenge(const Idmasken& masks_a, std::size_t la, const Wortids& words_b);
// The cheap upper bound of the similarity from a number of shared words: over the mean length
// when the lengths differ a lot (shorter / longer < 0.34), else over the shorter length.
double _schranke(std::size_t gemeinsam, std::size_t lo, std::size_t hi);
// Similarity 0..1 of two keys. Word lists, counts and masks may be given by callers that
// compare a paragraph many times. With min_relevant > 0 results below it may come back as 0.
double _para_similarity(std::u32string_view a, std::u32string_view b, const Woerter* aw = nullptr,
                        const Woerter* bw = nullptr, double min_relevant = 0.0, const Wortzaehlung* ca = nullptr,
                        const Wortzaehlung* cb = nullptr, const Positionsmasken* ma = nullptr);
// The character ratio of two keys (the similarity of a short pair); with min_relevant above 0,
// 0.0 when the matcher's length or multiset bound stays below it.
double _zeichenaehnlichkeit(std::u32string_view a, std::u32string_view b, double min_relevant = 0.0);
// _para_similarity of two non-empty keys whose shorter one has at most 3 words, given with
// their word ids.
double _kurzaehnlichkeit(std::u32string_view a, std::u32string_view b, const Wortids& aw, const Wortids& bw,
                         double min_relevant = 0.0);
// _para_similarity of two keys of more than 3 words each side given as word ids (the shorter
// of at least 4 words), with the position masks of a when at hand: the same value, without
// hashing the words again for every pair.
double _wortaehnlichkeit(Wortkennungen& ids, const Wortids& aw, const Wortids& bw, double min_relevant = 0.0,
                         const Idmasken* ma = nullptr);
// Share 0..1 of the revised words the paragraph alignment finds again; 1.0 without words.
// Empty keys (blank lines) take no part. Lenient: outline marks ignored and closely similar
// replaced pairs of 4+ words count.
double _anchor_quality(const std::vector<std::u32string>& old_keys, const std::vector<std::u32string>& new_keys,
                       bool nachsichtig = true);

}  // namespace quarvel::engine

// Words as dense integer ids for the passes that compare many pairs of word lists (the
// pre-alignment of paragraph boundaries, fuzzy moves): each word is interned once, and the
// similarity of two lists is decided by the bound from their lengths and the bound from their
// multiset intersection before any matcher is built. The ratios equal those of a BlockMatcher
// over the words themselves.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "quarvel/engine/blockmatcher.hpp"

namespace quarvel::engine {

using Wortids = std::vector<std::int32_t>;

// 2 × gemeinsam / laenge, and 1.0 for two empty lists: the share every bound and ratio of the
// matcher is expressed in.
double _anteil(std::size_t gemeinsam, std::size_t laenge);

// The least n with _anteil(n, laenge) >= schwelle: how many elements two lists of laenge
// elements together must share for the bound (and so the ratio) to reach schwelle.
std::size_t _mindestens_gemeinsam(std::size_t laenge, double schwelle);

// The prefix of the prefix filter of set-similarity joins: with every list's elements ordered by
// (haeufigkeit, id), two lists sharing at least t elements share one among the |W| - t + 1 rarest
// of each (the smallest shared one), so a partner that shares none of these words cannot reach t.
// Returns those words of `woerter`, each once, rarest first; words of frequency 0 (or beyond
// haeufigkeit: placeholders that no partner holds) are left out and do not count in |W|. Empty
// when fewer than t words remain.
Wortids _seltenste(std::span<const std::int32_t> woerter, const std::vector<std::uint32_t>& haeufigkeit,
                   std::size_t t);

class Wortkennungen {
public:
    // The ids of the words, new words getting the next free id.
    Wortids intern(const std::vector<std::u32string>& woerter);
    // The ids of the whitespace-separated words of text, each stripped of the characters of
    // `rand` at both ends (a word may become empty and stays).
    Wortids intern_woerter(std::u32string_view text, std::u32string_view rand);
    std::size_t size() const { return ids_.size(); }
    // The list with every word counted once in `anzahl` (by id) replaced by a placeholder: the
    // j-th such word by the j-th placeholder of `reihe`. A placeholder holds a blank, which no
    // whitespace-separated word does, so it is no word of any text; two lists equal but for
    // their once-counted words give the same list.
    Wortids mit_platzhaltern(const Wortids& woerter, const std::vector<std::uint32_t>& anzahl,
                             std::u32string_view reihe);

    // How many elements of b the list a shares (multiset intersection).
    std::size_t gemeinsam(std::span<const std::int32_t> a, std::span<const std::int32_t> b);
    // The matcher over a and b (with the popular-element rule over b when autojunk), on ids
    // made dense for b; elements of a that b lacks match nothing.
    IdBlockMatcher abgleich(std::span<const std::int32_t> a, std::span<const std::int32_t> b, bool autojunk);
    // The matcher's ratio of a and b (with the popular-element rule over b when autojunk),
    // when both bounds reach schwelle; else 0.0.
    double ratio_ab(std::span<const std::int32_t> a, std::span<const std::int32_t> b, double schwelle,
                    bool autojunk);

private:
    std::int32_t id(std::u32string_view wort);

    // Words are short: one multiply per character beats a byte-wise hash of four bytes each.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::u32string_view w) const {
            std::uint64_t h = 0x9E3779B97F4A7C15ull ^ w.size();
            for (char32_t c : w) h = (h ^ c) * 0xFF51AFD7ED558CCDull;
            return static_cast<std::size_t>(h ^ (h >> 32));
        }
    };
    std::unordered_map<std::u32string, std::int32_t, Hash, std::equal_to<>> ids_;
    std::vector<std::uint32_t> zaehler_;  // scratch: occurrences in b, 0 outside a call
    std::vector<std::int32_t> lokal_;     // scratch: dense id within b, -1 outside a call
};

}  // namespace quarvel::engine

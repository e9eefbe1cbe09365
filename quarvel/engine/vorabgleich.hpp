// Preparation of the two paragraph lists before alignment.
//
// - Page furniture: header and footer paragraphs of a Word version are left out when the other
//   version was read from a PDF (whose reader removed its own).
// - Split paragraphs: text recognition and PDF reading often miss a paragraph break, so an
//   original paragraph may hold the wording of several consecutive revised paragraphs. Such a
//   paragraph is cut where the revised paragraphs begin, so that the paragraph alignment can pair
//   each piece with its counterpart. Only the original is ever cut (the result follows the
//   revised structure) and only where paragraphs end: the words stay as they are, the whitespace
//   between two pieces goes.
// - Structure tests: registers and tables, and outlined provisions, have a paragraph structure
//   that is reliable by nature; compare never takes the whole-document word stream for them.
//
// The matchers of the splitting are kept per thread from one comparison to the next (up to
// 20000 revised word lists, then emptied); they never change a result.
#pragma once
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "quarvel/engine/eingaben.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

inline constexpr std::size_t MATCHER_VORRAT_HOECHSTENS = 20000;

// Where a piece of the split original comes from: source paragraph and character range.
struct Herkunft {
    std::size_t absatz = 0;
    std::size_t start = 0;
    std::size_t ende = 0;
    friend bool operator==(const Herkunft&, const Herkunft&) = default;
};

struct Absatzgrenzen {
    std::vector<std::u32string> paragraphs;
    int geteilt = 0;  // number of split source paragraphs
    std::vector<Herkunft> herkunft;
};

// Removes the paragraphs whose format has a nebenteil, with their formats, and with their runs
// when those are as many as the paragraphs. Nothing happens when the formats are absent, differ
// in number from the paragraphs, or none is marked.
void _ohne_nebenteile(std::vector<std::u32string>& paragraphs, std::optional<std::vector<ParaFormat>>& formats,
                      std::optional<AbsatzLaeufe>& runs);
// The original with its multi-paragraph paragraphs split, the number of split paragraphs and the
// origin of every resulting paragraph. Paragraphs of fewer than 8 words are never split.
Absatzgrenzen _absatzgrenzen_angleichen(const std::vector<std::u32string>& old_paragraphs,
                                        const std::vector<std::u32string>& new_paragraphs,
                                        const CompareOptions& options);
// Splits the original in place; its formats (when as many as its paragraphs) go with each
// piece, its runs are cut to each piece (a piece whose source runs do not spell the source text
// gets none); formats and runs of another length are dropped. True when a split happened.
bool _absatzgrenzen_stufe(std::vector<std::u32string>& old_paragraphs,
                          std::optional<std::vector<ParaFormat>>& old_formats, std::optional<AbsatzLaeufe>& old_runs,
                          const std::vector<std::u32string>& new_paragraphs, const CompareOptions& options);

// The words of a paragraph key, stripped of boundary punctuation, quotes, dashes and slashes;
// a word may become empty and stays.
std::vector<std::u32string> _woerter(std::u32string_view key);
// The ratio of the two word lists when it can reach schwelle, else 0.0.
double _aehnlichkeit_ab(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b, double schwelle);
// Cut positions at outline marks where a revised paragraph begins, ending with the word count;
// empty without any.
std::vector<std::size_t> _trennstellen_an_absatzanfaengen(
    const std::vector<std::u32string>& norm, const std::vector<std::vector<std::u32string>>& neu_woerter,
    const std::unordered_map<std::u32string, std::vector<std::size_t>>& kandidaten);
// "3.", "b)", "12:" and the like: 1 to 3 digits or a single letter before closing punctuation.
bool _ist_gliederungsmarke_wort(std::u32string_view wort);
// At least three table rows (two tabs or more) holding at least half of the characters.
bool _tabellendominante_folge(const std::vector<std::u32string>& paragraphs);
// At least eight paragraphs, six of them and at least a third beginning with an outline mark.
bool _gliederungsdominante_folge(const std::vector<std::u32string>& paragraphs);

}  // namespace quarvel::engine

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
// The splitting works on the words as dense ids, interned once per paragraph; the similarity
// of a stretch and a revised paragraph is decided by two cheap bounds before a matcher is
// built, and an original paragraph that equals a revised one word for word is left whole at
// once. Revised near-copies (equal but for words found once, such as item numbers) are compared
// as one pattern, and a prefix filter from both sides names the candidates, so the cost grows
// about linearly with the number of paragraphs.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "quarvel/engine/eingaben.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// Where a piece of the split original comes from: source paragraph and character range.
struct Herkunft {
    std::size_t absatz = 0;
    std::size_t start = 0;
    std::size_t ende = 0;
    friend bool operator==(const Herkunft&, const Herkunft&) = default;
};

struct Absatzgrenzen {
    std::vector<std::u32string> paragraphs;
    std::vector<std::u32string> keys;  // the paragraph key of every resulting paragraph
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
// Polls the cancellation every 64 paragraphs when `ablauf` is given. The paragraph keys of both
// versions may be given (computed otherwise).
Absatzgrenzen _absatzgrenzen_angleichen(const std::vector<std::u32string>& old_paragraphs,
                                        const std::vector<std::u32string>& new_paragraphs,
                                        const CompareOptions& options, const Ablauf* ablauf = nullptr,
                                        const std::vector<std::u32string>* old_keys = nullptr,
                                        const std::vector<std::u32string>* new_keys = nullptr);
// Splits the original in place; its formats (when as many as its paragraphs) go with each
// piece, its runs are cut to each piece (a piece whose source runs do not spell the source text
// gets none); formats and runs of another length are dropped; old_keys (the keys of the old
// paragraphs) follow the split. True when a split happened.
// A paragraph's emphasis (bold, italic, underline by the majority of its visible characters), size
// and font (the first run that sets them) as the Word reader derives them, taken from the runs
// given; nothing changes without visible characters.
void _laufbetonung(ParaFormat& f, const std::vector<std::pair<std::u32string, RunFormat>>& runs);

bool _absatzgrenzen_stufe(std::vector<std::u32string>& old_paragraphs,
                          std::optional<std::vector<ParaFormat>>& old_formats, std::optional<AbsatzLaeufe>& old_runs,
                          std::vector<std::u32string>& old_keys, const std::vector<std::u32string>& new_paragraphs,
                          const std::vector<std::u32string>& new_keys, const CompareOptions& options,
                          const Ablauf* ablauf = nullptr);

// The words of a paragraph key, stripped of boundary punctuation, quotes, dashes and slashes;
// a word may become empty and stays.
std::vector<std::u32string> _woerter(std::u32string_view key);
// An outline mark among the words of a paragraph key, as written: 1 to 3 digits with any
// brackets and punctuation around them ("3.", "(12)", "12:"), or a single letter in a marker
// shape ("a)", "(a)", "a."). The article "a" and the pronoun "I" are no marks.
bool _ist_gliederungsmarke_wort(std::u32string_view wort);
// At least three table rows (two tabs or more) holding at least half of the characters.
bool _tabellendominante_folge(const std::vector<std::u32string>& paragraphs);
// At least eight paragraphs, six of them and at least a third beginning with an outline mark.
bool _gliederungsdominante_folge(const std::vector<std::u32string>& paragraphs);

}  // namespace quarvel::engine

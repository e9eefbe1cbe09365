// Clean-up of recognition noise in the result paragraphs of recognition-tolerant comparisons.
// Text recognition produces differences that are no changes: the same word read with another
// special letter (a "ß" read as "B", an "ö" as "é"), confusable letter shapes ("rn" for "m"),
// word spaces set in different places ("ist zur" against "istzur"). Two passes take these
// back and show the revised wording as unchanged. Numbers are never touched by the word test,
// because amounts, dates and account numbers decide legal documents; the spacing pass demands
// character identity apart from spaces, so it cannot hide a change of content either.
#pragma once
#include <string>
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// Shortest word (the longer of the two) for which letter confusions are accepted.
inline constexpr std::size_t VERWECHSLUNG_MINDESTLAENGE = 4;
// Longest unchanged segment (characters) a spacing run may bridge.
inline constexpr std::size_t ABSTAND_BRUECKE = 3;

// The two words are, with high probability, the same word read differently: equal after case
// folding, or differing in at most 3 characters of which one is outside ASCII, or in a known
// confusion. A digit in either word: never.
bool _ocr_noise_pair(std::u32string_view a, std::u32string_view b);
// The differing cores of two words are a known recognition confusion (of words of 4 or more
// characters): equal in lower case, one empty and the other dirt ("i", "l", "|", ".", ",",
// quotes, dashes, blank), or a confusable pair such as "rn" and "m".
bool _verwechslung(std::u32string_view a, std::u32string_view b, std::u32string_view mid_a, std::u32string_view mid_b);
// Runs of deletions and insertions (bridging unchanged segments of up to 3 characters) whose
// old and new texts are equal once the spaces are removed become one unchanged segment.
void _wortabstand_ausgleichen(std::vector<DiffParagraph>& paragraphs);
// A deletion beside an insertion of as many words, every pair a noise pair, becomes one
// unchanged segment with the revised text.
void _suppress_ocr_noise(std::vector<DiffParagraph>& paragraphs);

}  // namespace quarvel::engine

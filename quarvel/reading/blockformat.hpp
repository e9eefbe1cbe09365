// Line-shape tests shared by the readers that rebuild paragraphs from lines: whether a line is
// shaped like a heading, whether it is a short outline heading, and the comparison form of a
// header or footer line.
#pragma once

#include <string>
#include <string_view>

namespace quarvel::reading {

// Non-empty, at most 12 words, not ending with ".", ",", ";" or ":", and no second sentence
// (a full stop and white space followed by an upper-case start of at least three words).
bool ist_ueberschriftenzeile(std::u32string_view text);

// Every run of digits becomes "#", white space one blank, trimmed and lower case: page numbers
// do not keep two footers apart.
std::u32string normalize_hf(std::u32string_view text);

// At most 70 characters, beginning with an outline marker whose rest is non-empty, at most 8
// words without ",", ";", ":", ".", "!" or "?", does not end on a word after which a line cannot
// end ("der", "and", ...), and ends with a letter or ")".
bool ist_kurze_gliederungszeile(std::u32string_view text);

}  // namespace quarvel::reading

// Unification of uncertain readings within one document, and the merge of a second reading of a
// page into the first. A word the engine reads uncertainly in one place is often read with high
// confidence elsewhere in the same document: vereinheitliche_lesungen corrects such a reading,
// within tight limits (pure letter words of six letters or more; exactly one confident reading
// that differs in exactly one character, and that character pair one of the confusable glyph
// pairs). Only the document's own readings count, never the other version of a comparison.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "quarvel/ocr/ocrwort.hpp"

namespace quarvel::ocr {

inline constexpr double _LESUNG_VERDACHT = 80.0;
inline constexpr double _LESUNG_BELEG_EINZELN = 90.0;
inline constexpr double _LESUNG_BELEG_MEHRFACH = 80.0;
inline constexpr std::size_t _LESUNG_MINDESTLAENGE = 6;

// Changes texts in place (flag lesung_vereinheitlicht) and returns how many words changed.
int vereinheitliche_lesungen(Woerter& words, std::size_t mindestlaenge = _LESUNG_MINDESTLAENGE);
// The text without the edge characters (space . , ; : ( ) [ ] { } " ' « » „ “ ” - – — / * ·),
// trimmed.
std::u32string _lesungs_kern(std::u32string_view text);
// The one position where two texts of equal length differ, or nothing.
std::optional<std::size_t> _eine_abweichung(std::u32string_view a, std::u32string_view b);
// Whether two characters (compared in lower case) are a confusable glyph pair.
bool _verwechselbar(char32_t a, char32_t b);
// The base reading with the extra words that are confident (35 or more), carry at least four
// letters and digits and fall into free space, in reading order by bands of 6 points.
Woerter _woerter_zusammenfuehren(const Woerter& base, const Woerter& extra);

}  // namespace quarvel::ocr

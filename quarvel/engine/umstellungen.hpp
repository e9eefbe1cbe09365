// Reorderings inside a paragraph. Move detection across paragraphs needs 6 or 8 words, and the
// near-move withdrawal would undo a move within one paragraph, so text that changed its place
// within a sentence (a name put in front instead of behind, a clause swapped with the next)
// would remain a deletion and an insertion. This pass finds such reorderings in each paragraph
// and marks the moved part as "move_from" and "move_to" with a new move number.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

inline constexpr std::size_t UMSTELLUNG_MIN_WOERTER = 2;
inline constexpr std::size_t UMSTELLUNG_MIN_ZEICHEN = 9;
inline constexpr std::size_t UMSTELLUNG_FREI_ZEICHEN = 25;
inline constexpr double UMSTELLUNG_ANTEIL = 0.4;
inline constexpr int UMSTELLUNG_RUNDEN = 8;
inline constexpr std::size_t UMSTELLUNG_HOECHSTPAARE = 400;

// The number of letters and digits of a text.
std::size_t _kernzeichen(std::u32string_view text);
// The word without its leading and trailing characters that are not letters or digits.
std::u32string _wortkern(std::u32string_view wort);
// The cores of the whitespace-separated words, empty ones dropped, joined by single blanks: a
// name with a comma behind it and the same name with a comma before it agree.
std::u32string _kernfolge(std::u32string_view text);
// Some word core starts with an upper-case letter or holds a digit.
bool _satzglied_mit_eigenwert(std::u32string_view text);

// The longest run the two texts share, compared by word cores, with the outer punctuation
// only where both sides agree on it.
struct GemeinsamerLauf {
    std::size_t alt_start = 0, alt_ende = 0;
    std::size_t neu_start = 0, neu_ende = 0;
    std::size_t woerter = 0;  // of the run's core sequence, old side
    std::size_t zeichen = 0;  // letters and digits, old side
};
std::optional<GemeinsamerLauf> _laengster_gemeinsamer_lauf(std::u32string_view alt, std::u32string_view neu);
// A reordered part is worth showing: 2 words and 9 letters or digits at least; fewer than 6
// words only with a capitalised word or a digit (when `kern` is given); from 25 letters and
// digits always, else only when it makes up 0.4 of both the deleted and the inserted text.
bool _umstellung_taugt(std::size_t woerter, std::size_t zeichen, std::u32string_view alt, std::u32string_view neu,
                       std::u32string_view kern);

// Marks up to 8 reorderings in each paragraph; a paragraph with more than 400 deletion and
// insertion pairs is left alone.
void _umstellungen_erkennen(std::vector<DiffParagraph>& paragraphs);

}  // namespace quarvel::engine

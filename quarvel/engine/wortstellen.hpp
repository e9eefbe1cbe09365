// Word marks for the entries of the change list: both wordings of an entry are split into
// words and matched, and each side comes back as sections flagged where they differ, so that
// the change tables can colour the differing words and, for long wordings, show the excerpt
// around them instead of the beginning. Pure functions; the comparison itself is untouched.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel::engine {

// One section of a wording: its text and whether it differs from the other side.
struct Abschnitt {
    std::u32string text;
    bool changed = false;
    friend bool operator==(const Abschnitt&, const Abschnitt&) = default;
};

using Abschnitte = std::vector<Abschnitt>;

// Above this share of changed words on either side no word is flagged.
inline constexpr double ANTEIL_HOECHST = 0.7;
// Characters of context kept on each side of a flagged section when shortening.
inline constexpr std::size_t KONTEXT = 90;
// The sign of an omission between two kept stretches; a cut start is "[...]", a cut end " [...]".
inline constexpr std::u32string_view AUSLASSUNG = U" [...] ";

// Splits both wordings into words (maximal runs of non-whitespace), matches them exactly
// (case and punctuation count) and flags the words of every non-equal stretch. Joined, each
// side's sections give back its wording; whitespace between two flagged words stays unflagged.
// When more than 70 % of the words of either side differ, nothing is flagged. A side without
// words comes back as one unflagged section, or none when it is empty.
std::pair<Abschnitte, Abschnitte> abgleich(std::u32string_view alt, std::u32string_view neu);

// Shortens sections to about grenze characters (plus the omission signs): unchanged when short
// enough; with nothing flagged the first grenze characters and " [...]"; otherwise windows of
// kontext characters around each flagged section (overlapping windows joined), taken in order
// until grenze characters are used. Windows start and end at character offsets. A grenze of 0
// keeps only the omission sign.
Abschnitte kuerzen(const Abschnitte& abschnitte, std::size_t grenze, std::size_t kontext = KONTEXT);

// abgleich, then kuerzen on each side.
std::pair<Abschnitte, Abschnitte> stellen(std::u32string_view alt, std::u32string_view neu, std::size_t grenze,
                                          std::size_t kontext = KONTEXT);

}  // namespace quarvel::engine

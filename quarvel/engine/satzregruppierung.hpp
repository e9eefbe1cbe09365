// Readability of rewritten passages, run on the result paragraphs after the word counts.
//
// Word-exact alignment of a rewritten sentence clings to single common words and shows a zigzag
// of deletion, unchanged word, insertion. _aenderungen_gruppieren cuts each paragraph into
// sentences and shows a largely rewritten sentence as one deletion of the old sentence and one
// insertion of the new one (the short unchanged islands repeated in both); a sentence with few
// changed words stays word-exact, one in between has its changes merged across short islands.
// _gemeinsame_raender_freistellen does the opposite for a deletion-insertion pair that begins or
// ends with a long identical stretch: the stretch is shown unchanged.
//
// Both passes keep the two wordings: the "equal", "delete" and "move_from" texts still join to
// the old paragraph and the "equal", "insert" and "move_to" texts to the new one. Unchanged text
// whose format changed and moved text are never merged.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

inline constexpr double SATZ_NEUFASSUNG = 0.55;
inline constexpr double SATZ_WORTGENAU = 0.25;
inline constexpr std::size_t SATZ_MINDESTLAENGE = 60;
inline constexpr std::size_t SATZ_MINDESTFRAGMENTE = 3;
inline constexpr std::size_t INSEL_MINDESTUMFANG = 80;
inline constexpr std::size_t INSEL_HOECHSTLAENGE = 30;
inline constexpr double INSEL_HOECHSTANTEIL = 0.2;
inline constexpr std::size_t RAND_MIN_WOERTER = 6;
inline constexpr std::size_t RAND_MIN_ZEICHEN = 40;

using Laufliste = std::vector<std::pair<std::u32string, RunFormat>>;

// A full stop between the two texts ends a sentence: not after a listed abbreviation ("Abs.",
// "vgl.") or a single-letter initial; yes when nothing but whitespace follows, or the next text
// begins with an upper-case letter, a digit, "§", an opening quote or bracket, or a dash.
bool _beendet_satz(std::u32string_view vorher, std::u32string_view nachher);
// The runs cut to the characters [start, ende): absent stays absent; empty pieces are dropped.
std::optional<Laufliste> _runs_ausschnitt(const std::optional<Laufliste>& runs, std::size_t start, std::size_t ende);
// A copy of the segment with the text [start, ende) and its runs cut likewise.
Segment _teilsegment(const Segment& segment, std::size_t start, std::size_t ende);
// The segments cut into sentence groups; cuts fall only inside unchanged segments, so a change
// running across a sentence end keeps both sentences in one group.
std::vector<std::vector<Segment>> _satzabschnitte(const std::vector<Segment>& segments);

struct Satzanteil {
    double anteil = 0.0;  // (deleted + inserted) / (2 × unchanged + deleted + inserted)
    std::size_t geloescht = 0;
    std::size_t eingefuegt = 0;
    std::size_t gleich = 0;
};
// Moved text counts in none of the sums.
Satzanteil _satzanteil(const std::vector<Segment>& group);
// The runs of the segments joined, or absent when a segment with text has no runs spelling it
// or nothing was joined.
std::optional<Laufliste> _laeufe_verketten(const std::vector<Segment>& segments);
// An "insert" or "delete" segment with text.
bool _ist_aenderung(const Segment& segment);

void _aenderungen_gruppieren(std::vector<DiffParagraph>& paragraphs);
void _gemeinsame_raender_freistellen(std::vector<DiffParagraph>& paragraphs);

// Length of the common beginning of a and b ending at a word boundary of both, else cut back
// to the last blank or tab before it in a; 0 when nothing is left.
std::size_t _gemeinsamer_anfang(std::u32string_view a, std::u32string_view b);
// Length of the common end starting at a word boundary of both, else shortened to start at its
// first blank or tab; 0 when nothing is left.
std::size_t _gemeinsames_ende(std::u32string_view a, std::u32string_view b);
// At least 40 characters and 6 words.
bool _rand_taugt(std::u32string_view text);

}  // namespace quarvel::engine

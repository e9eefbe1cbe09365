// The noise filters of one reading of the Tesseract word reader: a rule for every row of the
// engine's table, then the clean-up of the finished word list (uncertain words, line noise,
// margin readings). Dotted and dashed fill lines, stamps, rules and marks in the margin come
// back from the engine as short words read with little confidence; these filters take them out
// or, for margin readings, only mark them.
//
// Distances are in the units of the words (points or pixels); no filter converts units. Medians
// are upper medians (element n div 2 of the ascending list).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/ocr/ocrwort.hpp"

namespace quarvel::ocr {

inline constexpr double ZEILE_SICHERHEIT = 30.0;        // rows under it must look like a word
inline constexpr std::size_t WORT_MINDESTLAENGE = 10;
inline constexpr double RAUSCH_SICHERHEIT = 70.0;
inline constexpr double SICHER_GELESEN = 80.0;  // a word read this surely is no fill-line reading
inline constexpr double _RAND_ABSTAND = 12.0;
inline constexpr double _RAND_SICHERHEIT = 70.0;
inline constexpr double _UNSICHER_HOEHE = 0.4;

// Symbols that are never removed as symbol noise: they carry meaning in legal and commercial
// text (amounts, shares, thresholds such as "prior >= 48 weeks"), and the section-sign repair
// that runs afterwards needs "§" and its usual misreadings.
inline const std::u32string_view BEHALTENE_SYMBOLE[] = {U"§", U"§§", U"€", U"$", U"%", U"&", U"/", U"+",
                                                        U"<", U">", U"<=", U">=", U"\u2264", U"\u2265"};

// The text without runs of three or more fill characters (dashes, full stops, low lines, equals
// signs, asterisks, tildes in any mixture), trimmed. Three full stops alone are an ellipsis and
// stay ("the \"with...Texts.\" line").
std::u32string _ohne_fuellstrich(std::u32string_view text);
// At least 10 characters after trimming punctuation, four fifths letters, a vowel, no character
// three times in a row.
bool _sieht_aus_wie_wort(std::u32string_view text);
// A plain word of a text line: after trimming punctuation at its ends, two letters or more and a
// vowel (y counting as one), or three letters or more without one that are no fill-line reading
// ("http:", "BGB"), otherwise only digits and the marks . / - : ' & @ _ ("of", "\"control\"",
// "apache.org/licenses/"); or a figure, digits and those marks without a letter ("1").
bool _ist_schlichtes_wort(std::u32string_view text);
// The row rule: under confidence 30 the text without fill runs must look like a word or be a
// plain word and then yields it flagged uncertain; from 30 on the fill runs go only when letters
// or digits remain. Nothing when the row yields no word.
std::optional<std::pair<std::u32string, bool>> _zeilenregel(std::u32string_view text, double conf);

// Keeps an uncertain word when its core has 10 or more characters or a confident word (70 or
// more, 3 or more characters) stands on its line that it is at least _UNSICHER_HOEHE times as
// tall as (a speck read as a figure or a mark is a fraction of a line's height), or when it
// stands between two words so kept on its row, each at most a word gap (the higher word's height)
// away (the middle piece of a web address read in pieces); every returned word loses the flag.
Woerter _unsichere_pruefen(Woerter words);
// One or two characters, no digit, no short mark, confidence under 70.
bool _ist_rauschzeichen(const OcrWord& word);
// No letter and no digit; true for empty or blank text.
bool _ist_symbolrauschen(std::u32string_view text);
bool _ist_fuelllinienlesung(std::u32string_view text);
// What remains of a word once a fill-line reading is taken off it ("nnnnb)" gives "b)",
// "mmmVertrag" gives "Vertrag"); empty when nothing remains.
std::u32string _ohne_fuelllinienrest(std::u32string_view text);
// Removes lines of noise characters, runs of four or more of them, short symbol noise and
// fill-line readings read with a confidence under 80 (readings of fewer than four words pass
// unchanged).
Woerter _entferne_linienrauschen(Woerter words);
// Marks short, unsure words far outside the text block as margin readings (nothing removed); the
// block reaches from the first to the last sure word of its rows (a tenth of the rows left out on
// either side); a word that stands a word gap (at most the words' median height) beside another
// word of its row continues that line and is no margin reading.
void _entferne_randlesungen(Woerter& words);
// The words not marked as margin readings.
Woerter ohne_randlesungen(const Woerter& words);

// The upper median (element n div 2 of the ascending list) of a non-empty list.
double _obermedian(std::vector<double> werte);
// The line tolerance: max(2.0, 0.6 x the upper median of the word heights, each at least 1.0).
double _zeilentoleranz(const Woerter& words);

}  // namespace quarvel::ocr

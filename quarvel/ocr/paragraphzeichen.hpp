// Repairs of the section sign "§" and of outline marks in recognised words. The engine reads "§"
// as 8, $, &, S or some other digit, or loses it; German legal text cites its provisions with it.
//
// Per page (inside the page recognition): korrigiere_paragraphzeichen restores misread signs from
// their place before a number, their height and the words around them; messe_paragraphspur
// notes ink left of a lone outline number where a sign would stand. Per document (after all
// pages): ergaenze_paragraphzeichen inserts a sign before each noted number when the document
// elsewhere carries at least two signs before a number; vereinheitliche_gliederungsmarken
// restores outline marks such as "8 20" or "82" from properly read marks of the same height and
// place. Words are in points; medians are upper medians.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "quarvel/ocr/ocrwort.hpp"

namespace quarvel::ocr {

inline constexpr double _PARAGRAPH_SPUR_MIN = 0.05;
inline constexpr double _PARAGRAPH_SPUR_MAX = 0.45;
inline constexpr double _PARAGRAPH_SPUR_FREI = 0.02;
inline constexpr double _PARAGRAPH_SPUR_NAH = 2.0;
inline constexpr double _PARAGRAPH_SPUR_FERN = 2.0;

// Changes texts in place and returns the words in input order without those whose text became
// empty. Runs only for the languages de, at and ch (the first two letters of the language code
// or Tesseract language string: "deu+eng" runs, "eng+deu" does not) and an empty language.
Woerter korrigiere_paragraphzeichen(Woerter words, std::string_view language);
// The leading opening characters ( [ { « „ “ " ' of the trimmed text, and the rest.
std::pair<std::u32string, std::u32string> _paragraph_zerlegen(std::u32string_view text);
// 2 to 10 letters with at least two capitals, after trimming ".,;:()" from both ends.
bool _ist_gesetzeskuerzel(std::u32string_view text);

// The page image on demand (called at most once); nothing when it cannot be had.
using Bildquelle = std::function<std::optional<cv::Mat>()>;
// Flags lone outline numbers at the start of short lines with ink where a sign would stand
// (paragraph_spur, paragraph_kasten); returns how many. `scale` turns pixels into points.
int messe_paragraphspur(Woerter& words, const Bildquelle& bild, double scale);
// The ink share of a pixel box (left, top, right, bottom; cut to the image), -1.0 when empty.
double _spur_anteil(const cv::Mat& grau, int schwelle, std::array<double, 4> box);
// Whether a word holding "§" already stands just left of the number.
bool _paragraph_links_vorhanden(const Woerter& words, const OcrWord& zahl, double linke_grenze);

// The two per-page repairs of the page-word entry: korrigiere_paragraphzeichen, then
// messe_paragraphspur (whose failure is a silent failure and leaves the words as they are).
Woerter seite_reparieren(Woerter words, std::string_view language, const Bildquelle& bild, double scale);

// pages: the word lists of all pages of one document. Appends inserted signs to their pages;
// returns how many.
int ergaenze_paragraphzeichen(std::vector<Woerter>& pages);
// A line holding nothing but an outline mark: the indices of its words (by x0), the sign, and
// the number with its letter, without a final ".".
struct Markenzeile {
    std::vector<std::size_t> woerter;
    std::u32string zeichen;
    std::u32string nummer;
    bool punkt = false;  // the mark ended with "."
};
std::vector<Markenzeile> _markenzeilen(const Woerter& words);
// Restores misread outline marks; returns how many.
int vereinheitliche_gliederungsmarken(std::vector<Woerter>& pages);

// The line key of a word: ymid / 4 rounded half to even.
long _zeilenschluessel(const OcrWord& w);

}  // namespace quarvel::ocr

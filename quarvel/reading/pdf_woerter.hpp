// The positioned words of a PDF page in layout order (top to bottom by line, left to right in a
// line), not in the order the page draws its text: the characters are gathered into lines by
// their top edge (within 3 points) and cut into words at blanks and at gaps wider than 3 points.
// Upright characters and rotated ones form lines of their own.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "quarvel/reading/pdf_seiten.hpp"

namespace quarvel::reading {

// A word with its box in points from the top left corner of the page.
struct PdfWort {
    std::u32string text;
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
    bool zeilenende = false;  // the last word of its line
};

inline constexpr double WORT_TOLERANZ = 3.0;

std::vector<PdfWort> seitenwoerter(std::span<const Zeichen> chars);

}  // namespace quarvel::reading

// Tesseract's word table (TSV output) turned into recognised words: the row rule of the noise
// filters on every row, the boxes mapped back from a deskewed image and scaled, then the list
// filters. Kept apart from the child process so that it can be fed any bytes.
#pragma once

#include <array>
#include <string_view>

#include "quarvel/ocr/ocrwort.hpp"

namespace quarvel::ocr {

// The table reader alone: the rows of Tesseract's TSV output under its header row as words
// (row rule applied, boxes mapped back by `winkel` on an image of breite x hoehe, times scale),
// before the list filters.
Woerter _tsv_woerter(std::string_view tsv, double scale, double winkel, int breite, int hoehe);
// The list filters in their order: uncertain words, line noise, margin readings.
Woerter _woerter_bereinigen(Woerter words);
// The upright box around a box of an image turned by `winkel` degrees, turned back.
std::array<double, 4> _rotate_back(double x0, double top, double x1, double bottom, double winkel, int breite, int hoehe);

}  // namespace quarvel::ocr

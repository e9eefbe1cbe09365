// JPEG files in memory, with libjpeg: the pixel size from a file's header, and 8-bit RGB pixels
// encoded as a baseline JPEG.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarvel::jpeg {

// (width, height) in pixels from the header; nothing when the bytes are no JPEG.
std::optional<std::pair<int, int>> groesse(std::string_view daten);

// Whether the bytes are a JPEG that decodes whole: false when libjpeg fails on them or has to
// make up for missing or corrupt data (stray bytes between two segments are no loss). Nothing is
// printed.
bool lesbar(std::string_view daten);

// RGB pixels (rows from the top, three bytes a pixel, no padding) as a JPEG of the quality (1 to
// 100) with optimised Huffman tables; nothing when the size is not positive or libjpeg fails.
std::optional<std::string> kodieren(const std::uint8_t* rgb, int breite, int hoehe, int qualitaet);

}  // namespace quarvel::jpeg

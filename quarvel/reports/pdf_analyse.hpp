// What a PDF is like as a whole, analysed once per file version: is it graphics-heavy (charts,
// plans, scanned pages rather than running text), is it underlaid by page-sized pictures as a
// scan is, and does it carry a text layer. Reading asks it (through the graphics test it owns,
// installed by beim_leser_anmelden at start-up) to word its notice about a PDF that shows printed
// redline markup.
#pragma once

#include <cstddef>
#include <filesystem>

#include "quarvel/engine/records.hpp"

namespace quarvel::reports {

inline constexpr std::size_t _MAX_CHANGES_FOR_ANNOTATED = 60;        // graphics-heavy PDF
inline constexpr std::size_t _MAX_CHANGES_FOR_ANNOTATED_SCAN = 150;  // image-underlaid (scanned) PDF
inline constexpr std::size_t _VECTOR_OBJECTS_THRESHOLD = 40;  // lines, rectangles and curves of a graphical page
inline constexpr double _TEXT_DENSITY_THRESHOLD = 1500;       // characters per page below which graphics dominate
inline constexpr std::size_t _ANALYSE_CACHE_MAX = 2;

struct PdfAnalyse {
    bool graphics_heavy = false;  // half the pages (rounded up) graphical, under 1500 characters a page
    bool image_underlaid = false; // half the pages (rounded up) under one picture of at least 80 %
    bool has_text_layer = false;  // the first five pages hold at least the minimum of words
    std::size_t words_first5 = 0;
    bool text_fehler = true;      // the text could not be read before five pages were counted
    double avg_chars = 0;
};

// The analysis of a PDF; never fails (failures give the fallback values, uncached). Cached for
// the two files analysed last, by path, modification time and size.
PdfAnalyse _analyze_new_pdf(const std::filesystem::path& path, std::size_t text_layer_min_words = 20);
bool pdf_is_graphics_heavy(const std::filesystem::path& path);

// Whether the comparison of two PDFs is best shown as the annotated revised PDF: both names end
// in ".pdf" (any case), the revised PDF is scanned (image-underlaid, up to 150 changes) or
// graphics-heavy (up to 60 changes) and carries a text layer to place marks on. Above 150
// changes the PDF is not opened.
bool should_suggest_annotated_pdf(const std::filesystem::path& old_path, const std::filesystem::path& new_path,
                                  const engine::CompareResult& result);

// Installs pdf_is_graphics_heavy as reading's graphics test.
void beim_leser_anmelden();

}  // namespace quarvel::reports

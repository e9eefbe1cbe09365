// The face of text recognition towards the rest of the program: for one page of a PDF without a
// usable text layer, the recognised words with their boxes in points (ocr_pdf_page_words) or the
// recognised plain text (ocr_pdf_page); for image regions of a page that keeps its text layer,
// the words inside them (ocr_pdf_region_words); and the reading of many pages in parallel.
//
// Each entry point renders the page, reads it in the language chosen for the document, reads it
// a second time at 400 dpi when the first reading found too little on a page that carries ink,
// and keeps every non-empty result in the result cache, so that a scanned document compared
// again is not recognised again. Failures inside a reading end in an empty result; what reaches
// the caller is only OcrCancelled, OcrBildFehler (the temporary page image could not be written)
// and what a repair step raises.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/ocr/ocrwort.hpp"

namespace quarvel::ocr {

inline constexpr double _MIN_INK_FOR_RETRY = 0.002;
inline constexpr std::size_t SEITE_ZU_WENIG_WOERTER = 8;   // page words: fewer is too little
inline constexpr std::size_t SEITE_ZU_WENIG_ZEICHEN = 24;  // page text: fewer characters is too little
inline constexpr std::size_t REGION_ZU_WENIG_WOERTER = 6;
inline constexpr double REGION_MINDESTMASS = 4.0;          // points, and pixels of the crop
inline constexpr int ERKENNUNG_HOECHSTENS_THREADS = 8;

// The words of a page (index from 0) with the page height in points. `lang` is "auto" (or
// empty) for the document's decided language or the combination for `ui_hint`, else a program
// code or a Tesseract language string. Without the Tesseract program: an empty list and 0.0.
std::pair<Woerter, double> ocr_pdf_page_words(const std::filesystem::path& path, int page_index,
                                              std::string_view lang = "auto", std::string_view ui_hint = "de",
                                              const pdf::Dokument* doc = nullptr,
                                              const CancelTest& should_cancel = nullptr);
// The recognised text of a page (lines separated by line breaks), or an empty text.
std::u32string ocr_pdf_page(const std::filesystem::path& path, int page_index, std::string_view lang = "auto",
                            std::string_view ui_hint = "de", const pdf::Dokument* doc = nullptr,
                            const CancelTest& should_cancel = nullptr);

// A region of a page in points from the top left: (x0, top, x1, bottom).
using Region = std::array<double, 4>;
// The words inside one region, in points of the whole page; empty when the region is under 4
// points wide or high, not four finite numbers, Tesseract is missing or nothing was recognised.
// All regions of a page are cut from one rendered page image per resolution.
Woerter ocr_pdf_region_words(const std::filesystem::path& path, int page_index, const Region& bbox_pt,
                             std::string_view lang = "auto", std::string_view ui_hint = "de",
                             const pdf::Dokument* doc = nullptr, const CancelTest& should_cancel = nullptr);
// One word list per region, in the order given.
std::vector<Woerter> ocr_pdf_regions_words(const std::filesystem::path& path, int page_index,
                                           const std::vector<Region>& bboxes, std::string_view lang = "auto",
                                           std::string_view ui_hint = "de", const pdf::Dokument* doc = nullptr,
                                           const CancelTest& should_cancel = nullptr);

// Closes the cached documents of the renderer and empties the kept region image, so that no
// file stays open.
void clear_pdfium_doc_cache();

// One page read by ocr_pdf_seiten_lesen: its words and height, or, when no words came, its text.
struct Seitenlesung {
    int seite = 0;
    Woerter woerter;
    double hoehe = 0.0;
    std::u32string text;
};
// Reads the pages in parallel: the document's language is decided first, then up to
// min(pages, processors, 8) threads read one page each at a time (every Tesseract child limited
// to its share of the processors). With a callback, each page done (read, found in the result
// cache or left unread) is reported as (its index, pages done, pages given) from the thread that
// did it; the count is this call's own. A cancel test that answers true ends the Tesseract children
// under way, stops every thread and raises OcrCancelled once all have stopped; what was read and
// stored before stays in the result cache. Other failures leave that page unread.
using Seitenfortschritt = std::function<void(int seite, int fertig, int gesamt)>;
std::vector<Seitenlesung> ocr_pdf_seiten_lesen(const std::filesystem::path& path, const std::vector<int>& seiten,
                                                std::string_view lang = "auto", std::string_view ui_hint = "de",
                                                const CancelTest& should_cancel = nullptr,
                                                const Seitenfortschritt& fortschritt = nullptr, int threads = 0);

}  // namespace quarvel::ocr

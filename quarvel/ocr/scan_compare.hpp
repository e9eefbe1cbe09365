// The scan tests: whether a PDF is a scan without a text layer, or a scan carrying a recognition
// text layer made elsewhere, told cheaply and before any recognition; and the page images and
// page words of the scan comparison (300 dpi, words in pixels of the page image).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include <opencv2/core.hpp>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/ocr/ocrwort.hpp"

namespace quarvel::ocr {

inline constexpr int _DPI = 300;

// A file named ".pdf" (any case) whose first three pages carry at most `limit` characters in
// all; false for a PDF without pages and for a file that cannot be read (not cached: asking
// again reads it again). Results are kept per file state and limit.
bool is_scanned_pdf(const std::filesystem::path& path, int limit = 40);
// A PDF whose first four pages are at least half of them pages with 200 or more characters over
// images that cover at least 90 % of the page. Results are kept per file state.
bool traegt_erkennungstext(const std::filesystem::path& path);
// is_scanned_pdf of the old file and, only when true, of the new one.
bool both_scanned(const std::filesystem::path& alt, const std::filesystem::path& neu);
// True when both files have the same number of pages and that number is not 0: two files that
// cannot be read are no match.
bool page_counts_match(const std::filesystem::path& alt, const std::filesystem::path& neu);
// The number of pages, 0 when the file cannot be read.
int _page_count(const std::filesystem::path& path, const pdf::Dokument* doc = nullptr);
// The page at 300 dpi as 8-bit grey (BT.601) and, when wanted, as RGB; nothing for a page that
// cannot be rendered.
std::pair<std::optional<cv::Mat>, std::optional<cv::Mat>> _page_gray(const std::filesystem::path& path, int index,
                                                                     const pdf::Dokument* doc = nullptr,
                                                                     bool farbe = true);
// The words of a page image in its pixels (the noise filters apply, margin readings stay
// flagged); no second reading, no repair, no other engine. Empty on failure.
Woerter _page_words(const cv::Mat& grau, std::string_view lang, std::string_view ui_hint);

}  // namespace quarvel::ocr

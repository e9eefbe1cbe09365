// Page images for recognition, the scan tests and the image comparisons: one renderer behind one
// process-wide render lock with a small cache of open documents, and the measurements and
// preparation recognition applies to a page image (ink share, deskew, grey/contrast/sharpen).
//
// Images are OpenCV matrices: rendered pages are 8-bit RGB (three channels in R, G, B order),
// prepared images 8-bit grey. Angles are degrees; a positive angle turns the image
// counter-clockwise as seen on the page, about its centre ((w - 1) / 2, (h - 1) / 2), keeping the
// frame (corners that come into view are white).
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include <opencv2/core.hpp>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/ocr/ocrwort.hpp"

namespace quarvel::ocr {

inline constexpr int OCR_RENDER_DPI = 300;
inline constexpr int OCR_DPI_HIGH = 400;
inline constexpr std::size_t _PDFIUM_DOC_CACHE_MAX = 2;
inline constexpr int _DESKEW_MIN_HEIGHT_PX = 150;
inline constexpr int INK_SCHWELLE = 160;  // grey values below count as ink

// The one render lock: every operation on a cached or caller's document of this layer
// (opening, rendering, counting pages, page sizes, closing) runs while holding it.
std::timed_mutex& _render_lock();

// The page (index from 0) as an RGB image at dpi, the crop (left, bottom, right, top in points)
// cut from the page's edges first; nothing for an index outside the document, an unreadable
// file or a failed rendering. `doc` is an open document of the same file, used instead of the
// cache. The image measures the (cropped) page size x dpi / 72 pixels. While it waits for the
// render lock it asks the stop test every ABBRUCH_TAKT, and once more when it has the lock, and
// raises OcrCancelled when it answers true (a rendering under way runs to its end).
std::optional<cv::Mat> render_pdf_page_to_image(const std::filesystem::path& path, int page_index,
                                                double dpi = OCR_RENDER_DPI, const pdf::Dokument* doc = nullptr,
                                                const pdf::Rand& crop = {}, const CancelTest& stop = nullptr);
// The same rendering handed over row by row: `anfang(size)`, then `zeile(y, row)` for every row
// from the top, the row a 1 x width RGB matrix over the renderer's memory (valid only during the
// call, which runs under the render lock); `anfang` may come once more, and all rows after it
// again. False where render_pdf_page_to_image gives nothing. With `behalten` the caller's
// document keeps its page bitmap for its next page whatever its size (for a run through the
// pages of a document it holds open; without a document of the caller the bitmap is never
// kept). Exceptions of the callbacks pass on.
bool _render_page_rows(const std::filesystem::path& path, int page_index, double dpi, const pdf::Dokument* doc,
                       const pdf::Rand& crop, const CancelTest& stop, bool behalten,
                       const std::function<void(cv::Size)>& anfang, const std::function<void(int, const cv::Mat&)>& zeile);
// The page height in points, 0.0 when the page is missing or the file cannot be read. Uses the
// given or the cached document; never opens the file a second time.
double _page_height_pt(const std::filesystem::path& path, int page_index, const pdf::Dokument* doc = nullptr);
// The number of pages, 0 on any failure.
int pdf_page_count(const std::filesystem::path& path, const pdf::Dokument* doc = nullptr);
// Closes every cached document (the entry points' clear_pdfium_doc_cache also empties the kept
// region image).
void _dokumente_schliessen();
// How many documents the cache holds (tests).
std::size_t _dokumente_offen();

// The share (0 to 1) of pixels darker than INK_SCHWELLE in 8-bit grey; 0 for an empty image,
// 1.0 when measuring fails (so that a retry at a higher resolution is not prevented).
double _img_ink_ratio(const cv::Mat& image);

// Deskew by a projection-profile search over -3.0 to +3.0 degrees in steps of 0.5 on a copy
// whose longer side is at most 900 pixels: the image turned by the angle whose dark-row profile
// is sharpest, with that angle; unchanged with 0.0 when the best angle is below 0.25 degrees in
// magnitude or anything fails.
std::pair<cv::Mat, double> _deskew_gray(const cv::Mat& gray);

// The image prepared for Tesseract: 8-bit grey, contrast stretched (0 % cut at the dark end,
// 1 % at the light end), deskewed when allowed and at least 150 pixels high, sharpened with an
// unsharp mask (radius 1.2, 120 %, threshold 2); with the deskew angle applied. No binarisation
// and no form-line removal. Any failure returns the input (as grey when possible) with 0.0.
std::pair<cv::Mat, double> _preprocess_for_ocr(const cv::Mat& image, bool allow_deskew = true);

// 8-bit grey of an RGB or grey image (ITU-R BT.601 weights).
cv::Mat grau(const cv::Mat& image);

// The image turned by winkel degrees (counter-clockwise as seen) about its centre with bilinear
// resampling, keeping its size; corners that come into view are white.
cv::Mat gedreht(const cv::Mat& bild, double winkel);

}  // namespace quarvel::ocr

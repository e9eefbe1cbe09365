// The visual (pixel) channel of a comparison: differences between two renderings of a page that
// the text comparison cannot see, such as changed logos, stamps, signatures, graphics, rules,
// table grids or shifted layout. It stands beside the text comparison and changes none of its
// results.
//
// compare_images compares two page images: both become grey arrays of a bounded analysis size,
// the new page is aligned to the old one (shift by phase correlation, then a small rotation search
// for scans fed slightly askew), the blurred difference is thresholded into a mask, thin seams are
// opened away, the mask is grouped into rectangles on a coarse block grid, regions that are too
// small or lie mostly inside the areas to be ignored are dropped, and each remaining region is
// classed by its ink as added, removed or changed. The blur, the threshold, the opening and the
// minimum region size keep scanner noise out of the findings; the alignment removes shifts of up
// to 15 % of the page and skews of up to 2.3 degrees first.
//
// compare_pdf_pages pairs the pages of two PDFs by the similarity of their text (or, for PDFs
// without a text layer, of small page images) with an order-keeping alignment that allows inserted
// and removed pages, renders each pair and compares it; unpaired pages are findings of their own.
// summarize counts the findings and render_report_pdf draws them onto the pages of the new version
// behind a cover page with legend, summary and a numbered list.
//
// Images are OpenCV matrices: 8-bit grey, RGB (three channels in R, G, B order) or RGBA; other
// depths are saturated to 8 bits. An empty matrix is a missing image. Analysis arrays are 8-bit
// grey, 0 black to 255 white, rows from the top.
#pragma once

#include <array>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "quarvel/base/pdf_read.hpp"

namespace quarvel::ocr {

// (x0, y0, x1, y1): pixels of the analysis image from the top left, x1 and y1 exclusive.
using Pixelbox = std::array<int, 4>;
// (x0, y0, x1, y1) as fractions of a page's (or image's) width and height, origin top left.
using Bruchbox = std::array<double, 4>;

// One visual difference.
struct VisualChange {
    int page_index = 0;           // page of the new PDF, from 0
    Pixelbox box{0, 0, 0, 0};     // (0, 0, 0, 0) for page findings
    Bruchbox box_frac{0, 0, 0, 0};  // (0, 0, 1, 1) for page findings
    // "added" (more ink on the new page), "removed" (more ink on the old page), "changed";
    // "page_added" and "page_removed" for pages without a partner.
    std::string kind;
    double score = 0.0;           // conspicuousness 0..1, three decimals; 1.0 for page findings
    std::optional<int> old_page_index;  // page of the old PDF, from 0, set by compare_pdf_pages
    friend bool operator==(const VisualChange&, const VisualChange&) = default;
};

struct VisualDiffOptions {
    int analysis_long_side = 1000;  // larger images are scaled down to it, smaller ones not enlarged
    double sensitivity = 0.5;       // 0..1; higher reports fainter differences (and more noise)
    bool align = true;              // align the new page to the old one before comparing
    double min_region_frac = 0.012;  // smallest region edge as a share of the longer image side
};

// The differences of two page images, sorted by descending score, then by descending area of
// box; equal findings keep the order their regions were found in (row by row from the top of the
// block grid). Empty when either image is missing or nothing differs. ignore_boxes_frac are areas
// of the page (fractions, see Bruchbox) that are not to be reported: a region lying for at least
// 60 % inside them, each grown by the smallest region edge, is dropped. Images of different
// sizes are compared over their common centre part, to which the boxes then refer.
std::vector<VisualChange> compare_images(const cv::Mat& old_img, const cv::Mat& new_img, int page_index = 0,
                                         const VisualDiffOptions& options = {},
                                         const std::vector<Bruchbox>& ignore_boxes_frac = {});

// The steps of compare_images, for tests and the page pairing.
// 8-bit luma of the image, scaled (area-weighted) so that its longer side is at most long_side
// (the new size rounded half to even, at least 1); smaller images keep their size.
cv::Mat _to_gray_array(const cv::Mat& image, int long_side);
// Both arrays cut around their centres to the common height and width.
std::pair<cv::Mat, cv::Mat> _match_shapes(const cv::Mat& a, const cv::Mat& b);
// b shifted onto a by phase correlation (estimated at no more than 256 pixels, then settled to
// the whole pixel by trying the shifts around the estimate on the full arrays); b itself for a
// zero shift, a shift beyond 15 % of b's height or width, or a failure. Uncovered pixels white.
cv::Mat _align_translation(const cv::Mat& a, const cv::Mat& b);
// b shifted and, where the shift alone leaves a central residual of 0.45 or more, turned by the
// best of -2.0 .. +2.0 degrees found on copies of at most 360 pixels, when that turn (or one of
// its neighbours 0.15 degrees apart) brings the edges both pages share into better register than
// the shift alone.
cv::Mat _align_rigid(const cv::Mat& a, const cv::Mat& b);
// Turned counter-clockwise by degrees about the centre, white corners; unchanged below 0.001.
cv::Mat _rotate_arr(const cv::Mat& arr, double degrees);
// Mean absolute difference of the central parts (15 % margins left out), each blurred with a
// Gaussian of sigma 1.5; infinite when the central part is empty.
double _residual_central(const cv::Mat& a, const cv::Mat& b);
// Where the blurred (sigma 2.0) arrays differ by at least 70 - 60 x sensitivity, opened with a 3 x 3
// minimum and maximum filter; an empty matrix when no pixel differs that much.
cv::Mat _diff_mask(const cv::Mat& a, const cv::Mat& b, double sensitivity);
// The regions of the mask on a grid of block x block pixels: blocks with at least 6 % of their
// pixels set, joined with their eight neighbours, each component as its bounding box in pixels;
// in the order their first block is met row by row.
std::vector<Pixelbox> _label_blocks(const cv::Mat& mask, int block);
// The ignore boxes in pixels of an h x w array, each grown by wachstum pixels on every side.
cv::Mat _build_ignore_mask(const std::vector<Bruchbox>& boxes, int h, int w, int wachstum);
// ("added" | "removed" | "changed", score) of a region by the ink of both arrays in it.
std::pair<std::string, double> _classify(const cv::Mat& a, const cv::Mat& b, const Pixelbox& region);

// --- two PDFs -------------------------------------------------------------------------------------

inline constexpr double _PAARUNG_MINDESTAEHNLICHKEIT = 0.45;

// (old page, new page), each from 0 or none for a page without a partner; in the order of both
// documents.
using Seitenpaar = std::pair<std::optional<int>, std::optional<int>>;

// The page pairs of two PDFs: by the similarity of the pages' words when both have at least 40
// characters of text per page on average, else of 20-dpi thumbnails; pages whose similarity
// stays below 0.45 are not paired. old_doc and new_doc are documents already open (opened and
// closed here when not given); only the first max_pages pages of each take part when given and
// not 0. On a failure the pages are paired by position.
std::vector<Seitenpaar> seitenpaare(const std::filesystem::path& old_path, const std::filesystem::path& new_path,
                                    const pdf::Dokument* old_doc = nullptr, const pdf::Dokument* new_doc = nullptr,
                                    std::optional<int> max_pages = std::nullopt);
// The order-keeping alignment of n old and m new pages under their similarities (n x m, old
// pages as rows): the pairs of the largest sum of similarities of at least `minimum`, unpaired
// pages costing nothing; on equal sums pairing wins, then leaving an old page unpaired. Old and
// new pages left over between the same two pairs are paired in order as far as both sides have
// them (a page that changed beyond recognition still stands in both documents).
std::vector<Seitenpaar> _zuordnen(int n, int m, const std::vector<double>& sim,
                                  double minimum = _PAARUNG_MINDESTAEHNLICHKEIT);
// The weighted Jaccard index of the words holding a letter (1.0 when neither has one, 0.0 when
// only one has); texts are split at blanks.
double _textaehnlichkeit(std::u32string_view a, std::u32string_view b);
// 1 - 4 x mean absolute grey difference / 255 of the common centre parts, at least 0; 0.0 when
// either thumbnail is missing.
double _bildaehnlichkeit(const cv::Mat& a, const cv::Mat& b);
// The text of each of the first n pages: whitespace runs made single blanks, trimmed, in lower case.
std::vector<std::u32string> _seitentexte(const pdf::Dokument& doc, int n);

// The word boxes of the text layer of one page (Bruchbox, y0 the top of a word); empty beyond the
// last page, without a text layer or on any failure.
std::vector<Bruchbox> pdf_text_boxes_frac(const std::filesystem::path& path, int page_index);
// The same for the first n pages in one pass; always n lists.
std::vector<std::vector<Bruchbox>> _text_boxes_frac_all(const std::filesystem::path& path, int n);

// The visual differences of two PDFs, grouped by page pair in document order: rendered at dpi,
// only the first max_pages pages of each version when given; with exclude_text_layer the word
// areas of both pages of a pair are left out. Pairs are rendered one after the other behind the
// render lock and compared on up to eight threads. Empty when either file cannot be opened or
// has no pages. A failure of compare_images reaches the caller.
std::vector<VisualChange> compare_pdf_pages(const std::filesystem::path& old_path, const std::filesystem::path& new_path,
                                            double dpi = 150, const VisualDiffOptions& options = {},
                                            std::optional<int> max_pages = std::nullopt,
                                            bool exclude_text_layer = false);

struct VisualSummary {
    int total = 0;
    int added = 0;
    int removed = 0;
    int changed = 0;
    int page_added = 0;
    int page_removed = 0;
    std::vector<int> pages;  // the distinct page_index values, ascending
    friend bool operator==(const VisualSummary&, const VisualSummary&) = default;
};

VisualSummary summarize(const std::vector<VisualChange>& changes);
// {"total", "added", "removed", "changed", "page_added", "page_removed", "pages"} in this order.
nlohmann::ordered_json als_json(const VisualSummary& summary);

// --- the report -----------------------------------------------------------------------------------

// A report text of the module's own German and English table: German for a language beginning
// "de" (or empty), English for every other; {name} placeholders filled from werte.
std::string _t(std::string_view key, std::string_view lang,
               const std::vector<std::pair<std::string, std::string>>& werte = {});

// Writes the report PDF: a cover (legend, summary, numbered list of the findings) and each of the
// first max_pages pages of the new PDF as an image at dpi (150 when 0) with a numbered frame in the
// kind's colour around each finding (dashed for page findings). The cover names the old file only
// when old_path is given. Written whole under output_path, else under the first free numbered name beside it,
// never over a file; returns the path taken, or none when the new PDF cannot be opened, has no pages or cannot be saved.
std::optional<std::filesystem::path> render_report_pdf(const std::filesystem::path& new_path,
                                                       const std::vector<VisualChange>& changes,
                                                       const std::filesystem::path& output_path, double dpi = 150,
                                                       std::optional<int> max_pages = std::nullopt,
                                                       std::string_view lang = "de",
                                                       const std::optional<std::filesystem::path>& old_path = std::nullopt);

// The module's own command line: ALT.pdf NEU.pdf BERICHT.pdf [dpi]. Compares with the default
// settings, text layers included, prints "Visuelle Unterschiede:" and the summary, writes the
// German report and prints "Bericht:" and its path or "nicht erstellt". Fewer than three words:
// the usage line and 2.
int visual_diff_main(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);

}  // namespace quarvel::ocr

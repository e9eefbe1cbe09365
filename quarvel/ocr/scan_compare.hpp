// The scan tests: whether a PDF is a scan without a text layer, or a scan carrying a recognition
// text layer made elsewhere, told cheaply and before any recognition; the page images and page
// words of the scan comparison (300 dpi, words in pixels of the page image); and the annotated
// comparison of two scans.
//
// build_scan_annotated_pdf compares two scanned versions of a document and writes an annotated
// copy of the new one: every page is the unchanged image of the new scan with small numbered red
// markers at the changed places and a band below the page that names each change as old wording
// to new wording, so that logos, signatures, stamps and layout stay as scanned. Pages are paired
// by their recognised words, so a version with an inserted or removed page still lines up; a page
// found in one version only is shown whole in a blue (inserted) or red (removed) frame, and its
// entry carries the page's words as its changed words. The lines of each page pair are compared as
// scan_compare_zeilen.hpp says; lines a page break moved are paired over it, past a pair of blank
// pages (pages without a word read surely), and the lines of an old page a shorter new version
// pulled back onto an earlier page are compared on that page.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "quarvel/base/error.hpp"
#include "quarvel/base/pdf_read.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/ocr/ocrwort.hpp"
#include "quarvel/ocr/scan_compare_zeilen.hpp"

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
// cannot be rendered. OcrCancelled when the stop test answers true while it waits to render.
// The caller's document keeps its page bitmap for the next page.
std::pair<std::optional<cv::Mat>, std::optional<cv::Mat>> _page_gray(const std::filesystem::path& path, int index,
                                                                     const pdf::Dokument* doc = nullptr,
                                                                     bool farbe = true, const CancelTest& stop = nullptr);
// A page of the scan comparison rendered for recognition: 8-bit grey (BT.601) and whether the
// page is without colour (ohne_farbe of its RGB rendering), told from the renderer's bitmap
// without a copy in colour; nothing for a page that cannot be rendered. OcrCancelled as
// _page_gray. The caller's document keeps its page bitmap for the next page.
std::optional<std::pair<cv::Mat, bool>> _page_gray_farbtest(const std::filesystem::path& path, int index,
                                                             const pdf::Dokument* doc, const CancelTest& stop = nullptr);
// The channels of a page without colour differ by no more than this (JPEG's colour noise).
inline constexpr int FARBRAUSCHEN = 8;
// An RGB page whose three channels nowhere differ by more than FARBRAUSCHEN: its grey image
// shows everything it shows. False for anything but 8-bit RGB.
bool ohne_farbe(const cv::Mat& rgb);
// The words of a page image in its pixels (the noise filters apply, margin readings stay
// flagged); no second reading, no repair, no other engine. Tesseract reads the image as it is,
// without the preparation of other readings (no contrast stretch, no deskew, no sharpening), and
// is told its resolution (300 dpi), so that it reads what it reads on the scan itself; with
// `drehung`, the words come out on the page
// turned by that angle (the level page of _gerade_seite). `datei`, when given, is `grau` already
// written as an 8-bit PGM file, read by Tesseract as it stands. Empty on failure; OcrCancelled
// when the cancel test answers true while the page is read.
Woerter _page_words(const cv::Mat& grau, std::string_view lang, std::string_view ui_hint,
                    const CancelTest& should_cancel = nullptr, double drehung = 0.0,
                    const std::filesystem::path& datei = {});

// --- the annotated comparison of two scans --------------------------------------------------------

inline constexpr int _OVERLAY_OUTPUT_DPI = 200;
inline constexpr int _OVERLAY_JPEG_QUALITY = 75;
inline constexpr std::size_t _TEXT_LIMIT = 68;  // characters of a wording in the band, 34 a side
inline constexpr double _PAGE_MATCH_MIN = 0.3;  // least page similarity for a pair
inline constexpr int _PAGE_BAND_SLACK = 10;     // pages compared within the count difference plus 10
inline constexpr int _ERKENNUNG_HOECHSTENS = 8;  // pages recognised at once

using Rgb = std::array<double, 3>;  // 0 to 255
inline constexpr Rgb _RED_RGB{192, 0, 0};
inline constexpr Rgb _BLUE_RGB{0, 80, 179};
inline constexpr Rgb _BRAND_BLUE{0, 128, 255};
inline constexpr Rgb _BRAND_ORANGE{255, 128, 51};
inline constexpr Rgb _BAND_BG{234, 242, 255};
inline constexpr Rgb _GRAY{90, 90, 90};

// A scan comparison that cannot be made: no renderable pages, no page of the new version pairs
// with one of the old, nothing rendered for the output.
class ScanVergleichFehler : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "ValueError"; }
};

// Compares the scans at old_path and new_path and writes the annotated PDF to output_path (through
// a side file that replaces it only when complete); returns the path and a result with no
// paragraphs whose change list mirrors the markers (numbered through all pages), its word counts
// and the warnings "warn_scan_pages" (page counts differ), "warn_scan_low_conf" (pages read
// with a mean confidence under 60) and "warn_scan_upside_down_new" / "_old" (a page of one
// version only that Tesseract's orientation detection finds upside down). The pages of both versions are recognised on one pool of up
// to eight threads (as many as the processors this process may use), the old one's first, and the
// output pages are composed on such a pool too; the progress callback gets (done, total, "ocr")
// for every page, in page order, and (done, total, "compose") once the pages are paired. A new
// page without colour is taken from its stored grey image instead of being rendered once more
// for its output page. The grey page images wait in a private work folder
// ("sv_scan_") that is removed at the end of the run, whatever the end. Throws
// ScanVergleichFehler as above, OcrCancelled when the cancel test answers true (nothing is
// written then), and a failure to write the output.
std::pair<std::filesystem::path, engine::CompareResult> build_scan_annotated_pdf(
    const std::filesystem::path& old_path, const std::filesystem::path& new_path, const std::filesystem::path& output_path,
    std::string_view author = "", std::string_view lang = "de", std::string_view ocr_lang = "auto",
    const ProgressCallback& progress = nullptr, const CancelTest& should_cancel = nullptr);

// --- pages made level ----------------------------------------------------------------------------

inline constexpr double _SCHRAEGE_MIN = 0.05;        // smaller turns are left alone (2 px over a line)
inline constexpr double _SCHRAEGE_SICHERHEIT = 3.0;  // least confidence of the skew search

// The turn in degrees (counter-clockwise as seen, as `gedreht` takes it) that levels the text
// lines of an 8-bit grey page image: Leptonica's projection-profile search over the page's Otsu
// ink. 0.0 for a turn under 0.05 degrees, an unsure search (a page of few lines), an image under
// 150 pixels high and any failure.
double _geraderichtung(const cv::Mat& grau);
// A page image levelled and the turn that did it (0.0 when it was left as it is).
struct GeradeSeite {
    cv::Mat grau;
    double drehung = 0.0;
};
GeradeSeite _gerade_seite(const cv::Mat& grau);
// A box on a page levelled by `drehung` as the upright box around it on the page as scanned
// (breite x hoehe pixels).
Kasten _wie_gescannt(const Kasten& box, double drehung, int breite, int hoehe);

// The page's words joined, case-folded, every run of characters other than 0-9, a-z and
// U+00DF .. U+00FF made one blank, trimmed.
std::u32string _page_signature(const Woerter& words);
// The similarity of two signatures as word lists: 1.0 for two empty ones, 0.0 for one empty.
double _page_similarity(std::u32string_view a, std::u32string_view b);

// One step of the page alignment: "match" (both pages), "del" (old page only), "ins" (new page
// only), and, after the alignment, "aufgenommen" (an old page whose lines a page break moved onto
// the new page `neu`, compared there; it has no output page); pages from 0.
struct Seitenschritt {
    std::string art;
    int alt = -1;
    int neu = -1;
    friend bool operator==(const Seitenschritt&, const Seitenschritt&) = default;
};
// The order-keeping pairing of largest summed similarity, pairs only within |old - new| pages of
// the count difference plus 10 and of a similarity of at least 0.3; ties go to pairing, then to
// removing. In reading order.
std::vector<Seitenschritt> _align_pages(const std::vector<std::u32string>& alt, const std::vector<std::u32string>& neu);

// The text with white-space runs made one blank; beyond the limit its first limit - 1
// characters, right-trimmed, and "…".
std::u32string _shorten(std::u32string_view text, std::size_t limit);

// A face of the band: the family fontconfig is asked for, the size in pixels, bold.
struct Bandschrift {
    std::string familie;
    double groesse = 0;
    bool fett = false;
};
// Segoe UI, then Arial from the Windows fonts folder, then DejaVu Sans, where its file exists;
// else the family fontconfig takes for "Sans". Never fails.
Bandschrift _load_font(double size, bool bold);

// The new page (RGB or grey, 300 dpi) with the items' markers numbered from first_number and the
// band below it; page_number shows in the band's title when the output has more than one page.
// The result is RGB at `dpi`: at the output's 200 dpi the page is reduced first (Lanczos, a grey
// page on its one channel) and the markers and the band are drawn at that size, as much smaller
// as the whole reduced would be (the size of a 300-dpi composition times 2/3, whole pixels cut).
cv::Mat _compose_page(const cv::Mat& farbe, const std::vector<ScanItem>& items, int first_number, std::string_view lang,
                      std::string_view author, int output_pages, int page_number, int dpi = _DPI);
// A page of one version only, framed in blue ("ins") or red ("del"), with its number and band;
// `dpi` as for _compose_page.
cv::Mat _compose_whole_page(const cv::Mat& farbe, std::string_view art, int number, std::string_view lang,
                            std::string_view author, int output_pages, int page_number, int dpi = _DPI);
// A composed page (RGB, at `dpi`) reduced to 200 dpi (Lanczos) where it is larger, and encoded as
// a JPEG of quality 75.
std::optional<std::string> _jpeg_seite(const cv::Mat& seite, int dpi = _DPI);

}  // namespace quarvel::ocr

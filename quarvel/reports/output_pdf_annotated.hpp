// The annotated PDF: for comparisons of graphics-heavy PDFs (charts, plans, scanned pages) the
// revised PDF itself is kept, with all its drawings and layout, and marked. Each change located on
// a page gets a translucent yellow highlight over its words and a red numbered badge; new
// pictures are framed in blue, vanished ones with a dashed red frame; above each marked page a
// legend band (the page box is enlarged for it, outside the original area) names the output,
// says that it was added automatically and by whom, and explains every badge of the page. The
// report appendix follows the carrier's pages; its list of changes links to the marks, and the
// outline has one entry per located change. Changes found on no page (inside pictures without
// text) are counted in a warning of the result.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/engine/records.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"
#include "quarvel/reports/pdf_verortung.hpp"
#include "quarvel/reports/schreibauftrag.hpp"

namespace quarvel::reports {

// Interval (items or page indexes) of the cancel test and the progress report.
inline constexpr int _TAKT = 16;

// Ends a cancelled build; no file is left. Deliberately neither an Error nor a std::exception,
// so that the guards around optional steps and the callers' fallback never swallow it.
class AbgebrochenError {
public:
    const char* what() const noexcept { return "Die kommentierte PDF wurde abgebrochen."; }
    const char* kind() const noexcept { return "AbgebrochenError"; }
};

// One mark on a page: word boxes (or the one picture box) as (x0, top, x1, bottom) in points from
// the page's top-left corner; rahmen "ins" or "del" for picture frames, empty for text marks.
struct PlatzierteMarke {
    int page = 0;
    std::vector<std::array<double, 4>> boxes;
    AenderungsItem item;
    bool anchor = false;
    double top = 0, x0 = 0;
    std::string rahmen;
    int number = 0;
};

// Writes the annotated PDF of the comparison of a.file_old with a.file_new (the carrier) to
// a.output_path, once at the very end, and returns (that path, number of marks drawn). An empty
// author is named "Semvora" on the pages. The result gains the warning on unlocated changes and
// the picture findings. Progress goes out in the phases "read", "locate", "overlay" and "merge".
// Fails when the carrier cannot be read or the marked document cannot be made or written; throws
// AbgebrochenError when a.should_cancel answers true at a test point.
std::pair<std::filesystem::path, int> build_annotated_pdf(const Dokumentauftrag& a);

// The legend text of a mark: English for "en", German for every other language; pictures by
// the translated kind.
std::string _legend_text(const AenderungsItem& item, std::string_view lang);

// The centre (x, y from the page's top) of a mark's disc of radius r whose first box is box
// (x0, top, x1, bottom): level with the box's top and left of it where the disc covers neither a
// word of the page nor a disc placed before (centres in placed); else at the nearest such place
// on the box's line towards the line's start (its margin or the gutter before it, discs of one
// line side by side), then towards its end; else 8 points left of the box (or r right of its
// left edge near the page's left edge), covering what stands there.
std::pair<double, double> _scheibenlage(const std::array<double, 4>& box, const std::vector<reading::PdfWort>& woerter,
                                        const std::vector<std::pair<double, double>>& placed, double breite, double r);

// The legend lines of a text for a page width: cut at single blanks within the line limit
// max(28, (width - 62) / 4.9) characters; a longer word stands alone.
std::vector<std::u32string> _legendenzeilen(std::u32string_view text, double breite);

}  // namespace quarvel::reports

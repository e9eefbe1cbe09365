// Scanned PDFs made for a test or a benchmark: text set with pango in a serif face on A4 pages,
// rasterised at a resolution, optionally turned by a small angle and shifted like a sheet laid
// askew on the scanner, and placed as one image per page in a PDF without any text layer.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <cairo.h>

namespace quarvel::testing {

struct Scanseite {
    std::vector<std::string> absaetze;  // paragraphs, UTF-8
    double winkel = 0.0;                // degrees, counter-clockwise as seen on the page
    double versatz_x = 0.0, versatz_y = 0.0;  // points the sheet lies right of and below its place
    double zeilenhoehe = 0.0;  // the distance of the lines as a share of the face's own, 0 for the face's own
};

// Writes one image per page into a PDF without a text layer, each page the size of its image at
// dpi, or `blatt` (width, height in points) when given: `seite` gives page i (from 0) as a cairo
// image surface, which the writer destroys.
void bilder_pdf(const std::filesystem::path& ziel, int seiten, const std::function<cairo_surface_t*(int)>& seite, double dpi,
                std::optional<std::pair<double, double>> blatt = std::nullopt);

// Writes the pages as a scan at dpi; the font is "DejaVu Serif" at `punkt` points. With jpeg,
// each page image is stored as a JPEG (DCTDecode), as scanners write them.
void scan_pdf(const std::filesystem::path& ziel, const std::vector<Scanseite>& seiten, int dpi = 300,
              double punkt = 11.0, bool jpeg = false);

// German and English contract text with citations such as "gemäß § 21 Abs. 2" for page n.
Scanseite vertragsseite(int n, double winkel = 0.0);

}  // namespace quarvel::testing

// Independent looks at a written PDF for the tests, through the poppler and qpdf programs:
// structure check, named destinations, text, text boxes and rendered pixels.
#pragma once

#include <filesystem>
#include <array>
#include <map>
#include <string>
#include <vector>

namespace quarvel::testing {

// "qpdf --check" found no error and no warning.
bool qpdf_sauber(const std::filesystem::path& pdf, std::string* ausgabe = nullptr);

// The named destinations "pdfinfo -dests" lists: name -> page (from 1).
std::map<std::string, int> pdf_ziele(const std::filesystem::path& pdf);

// "pdftotext -layout" of one page (from 1) or, with page 0, of the whole document.
std::string pdf_text(const std::filesystem::path& pdf, int seite = 0);

// A word of "pdftotext -bbox-layout" with its box in points from the page's top left.
struct PdfWortbox {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// A text line of "pdftotext -bbox-layout": its words joined by blanks and its box in points
// from the page's top left, and the words themselves.
struct PdfZeile {
    int seite = 0;
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::vector<PdfWortbox> woerter;
};
std::vector<PdfZeile> pdf_zeilen(const std::filesystem::path& pdf);

// "pdfinfo" as key -> value (Title, Author, Pages, ...).
std::map<std::string, std::string> pdf_info(const std::filesystem::path& pdf);

// The link annotations qpdf finds: the page they are on (from 1), their rectangle in PDF user
// space and the named destination they jump to, or, for a link that jumps straight to a place,
// that page (from 1) and the place's /XYZ left and top.
struct PdfVerweis {
    int seite = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string ziel;
    int sprung_seite = 0;
    double sprung_x = 0, sprung_y = 0;
};
std::vector<PdfVerweis> pdf_verweise(const std::filesystem::path& pdf);

// The outline entries qpdf finds, depth first: title and the page (from 1) they jump to.
struct PdfGliederung {
    std::string titel;
    int seite = 0;
};
std::vector<PdfGliederung> pdf_gliederung(const std::filesystem::path& pdf);

// The destinations with their position as "pdfinfo -dests" lists them.
struct PdfZiel {
    int seite = 0;
    double x = 0, y = 0;  // PDF user space
};
std::map<std::string, PdfZiel> pdf_zielorte(const std::filesystem::path& pdf);

// One page rendered by pdftoppm; pixel (x, y) from the top left, at dpi.
struct Seitenbild {
    int breite = 0;
    int hoehe = 0;
    double dpi = 72;
    std::vector<unsigned char> rgb;
    // The colour of a pixel as three bytes.
    std::array<int, 3> farbe(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * breite + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // Pixels are given in points of the page.
    std::array<int, 3> farbe_pt(double x, double y) const {
        return farbe(static_cast<int>(x * dpi / 72), static_cast<int>(y * dpi / 72));
    }
};
Seitenbild pdf_seitenbild(const std::filesystem::path& pdf, int seite, double dpi = 72);

}  // namespace quarvel::testing

// Reading the contents of PDF pages: every glyph with its box, font, matrix and colours, the
// lines, rectangles and curves of painted paths, the placed images, and page rendering to a
// bitmap. The one place that speaks to the PDF library (poppler); nothing of it shows here.
//
// Positions are points with the origin at the top left of the page as it is displayed: the
// media box after the page's /Rotate, so that a rendering of the page lines up with them
// (x to the right, top and bottom downwards). Text drawn in every render mode counts, invisible
// text included; annotation appearances, Type 3 glyph procedures, soft masks and pattern
// contents are not looked into. Objects come in the order the page draws them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/error.hpp"

namespace quarvel::pdf {

// A file that cannot be read as a PDF, or a page that cannot be read.
class PdfFehler : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "PdfFehler"; }
};

// The file is encrypted and the password given (or none) does not open it.
class PdfGeschuetzt : public PdfFehler {
public:
    using PdfFehler::PdfFehler;
    const char* kind() const noexcept override { return "PdfGeschuetzt"; }
};

// The colour components of the graphics state as the page sets them (one for grey, three for
// RGB, four for CMYK, the space's own count for others), each from 0 to 1.
using Farbe = std::vector<double>;
// The rotation and scaling part (a, b, c, d) of a glyph's text matrix times the current
// transformation, with y pointing up as in the PDF (an upright glyph has a > 0 and d > 0).
using Matrix = std::array<double, 4>;

// Every distinct font name, matrix and colour of one document is stored once here and the
// records point into it: a long document has a handful of these against hundreds of thousands
// of glyphs. The pointers stay valid while the table lives (a Seite keeps it).
class Werte {
public:
    const std::string* schrift(std::string_view name);
    const Matrix* matrix(const Matrix& m);
    const Farbe* farbe(const Farbe& f);

private:
    std::set<std::string, std::less<>> schriften_;
    std::set<Matrix> matrizen_;
    std::set<Farbe> farben_;
};

struct Glyphe {
    // The glyph's Unicode text (a ligature may carry several characters); without a known
    // mapping "(cid:N)" with N the character code (the CID for composite fonts).
    std::u32string text;
    // The glyph's box: its advance along the line, and across it the font size from the font's
    // descent (its /Descent; for Type 3 fonts the bottom of the font box), mapped to the page;
    // for a rotated glyph the box that holds the mapped rectangle.
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
    double size = 0;                       // box height (box width for vertical writing)
    // From the glyph's origin on its baseline down to the bottom of its box: the descent of an
    // upright glyph, so that its baseline lies at bottom - unterlaenge.
    double unterlaenge = 0;
    const Matrix* matrix = nullptr;
    bool upright = true;                   // a * d * horizontal scaling > 0 and b * c <= 0
    const std::string* schrift = nullptr;  // base font name, subset prefix included; "" for none
    const Farbe* fuellfarbe = nullptr;
    const Farbe* strichfarbe = nullptr;
};

struct Punkt {
    double x = 0, top = 0;
};

// A line, rectangle or curve: one subpath of a path that was stroked or filled (a path that
// only clips is none). A subpath of two points (also closed back to its start) is a line, one
// of four sides parallel to the page edges a rectangle, anything else a curve.
struct Form {
    double x0 = 0, x1 = 0, top = 0, bottom = 0;  // the box of its points (curve control points left out)
    double y0 = 0, y1 = 0;                       // bottom and top edge, measured up from the page's bottom
    std::vector<Punkt> punkte;                   // lines and curves: the points in drawing order
    double linienbreite = 0;                     // as set in the graphics state
    bool strich = false, fuellung = false;
    const Farbe* strichfarbe = nullptr;
    const Farbe* fuellfarbe = nullptr;
};

// A placed image (inline images and stencil masks included): the box that holds its unit
// square mapped to the page.
struct Bild {
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
    double width = 0, height = 0;  // of the box, in points
    int pixel_breite = 0, pixel_hoehe = 0;
    bool inline_bild = false;
    bool maske = false;            // a stencil mask painted in the fill colour
};

struct Seite {
    double width = 0, height = 0;  // after rotation
    std::vector<Glyphe> glyphen;
    std::vector<Form> linien, rechtecke, kurven;
    std::vector<Bild> bilder;
    std::shared_ptr<const Werte> werte;  // what the records point into
};

// The pixels of a placed image as it is stored (not as the page scales it): rows from the top,
// three bytes (R, G, B) a pixel; empty for an image larger than BILDPIXEL_HOECHSTENS pixels or
// one that cannot be decoded. A stencil mask gives the fill colour it paints with.
struct Bildpixel {
    int breite = 0, hoehe = 0;
    std::vector<std::uint8_t> rgb;
    // The opacity of every pixel (0 transparent to 255 opaque) from the image's soft mask, its
    // mask, its colour key or its stencil; empty when every pixel is opaque.
    std::vector<std::uint8_t> alpha;
};

// A character as poppler's own text extraction (the front end behind its text tools) finds it,
// read independently of the glyph records above: its code point, its box, the baseline (top-
// based) and font size of its word, and its word's fill colour as 0..255 RGB components.
struct Textzeichen {
    char32_t code = 0;
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
    double grundlinie = 0;
    double groesse = 0;
    std::array<int, 3> farbe{0, 0, 0};
    bool wortende = false;  // the last character of its word
};

// A rendering: rows from the top, three bytes (R, G, B) a pixel, no padding.
struct Rasterbild {
    int breite = 0, hoehe = 0;
    std::vector<std::uint8_t> pixel;
};

// A rendering handed over row by row: `anfang(breite, hoehe)`, then `zeile(y, rgb)` for every row
// from the top (breite pixels of three bytes, R, G, B; valid only during the call). `anfang` may
// come once more, and all rows after it again (the rows before are void then).
struct Rasterzeilen {
    std::function<void(int breite, int hoehe)> anfang;
    std::function<void(int y, const std::uint8_t* rgb)> zeile;
};

// Margins in points cut off a page before rendering.
struct Rand {
    double links = 0, unten = 0, rechts = 0, oben = 0;
};

// More objects than this on one page (glyphs, paths and images together) make the page
// unreadable: a page that draws a form that draws a form ... would otherwise fill the memory.
inline constexpr std::size_t SEITE_HOECHSTENS_OBJEKTE = 2'000'000;
// Embedded font files read for their character maps are decoded up to this many bytes.
inline constexpr std::size_t SCHRIFTDATEI_HOECHSTENS = 64u << 20;
// Images with more pixels than this are not decoded.
inline constexpr std::int64_t BILDPIXEL_HOECHSTENS = 16'000'000;
// Renderings larger than this many pixels are not made.
inline constexpr std::int64_t RENDER_HOECHSTENS_PIXEL = 200'000'000;

// One opened PDF. Not for use from two threads at once; documents of their own may be read in
// parallel threads.
class Dokument {
public:
    // Throws PdfGeschuetzt when a password is needed (or the given one is wrong) and PdfFehler
    // when the file is missing or no PDF that can be repaired. The password is tried as owner
    // and as user password.
    static Dokument oeffnen(const std::filesystem::path& pfad, const std::optional<std::string>& passwort = {});
    // The same for a PDF held in memory (the bytes are kept by the document).
    static Dokument aus_bytes(std::string bytes, const std::optional<std::string>& passwort = {});

    Dokument(Dokument&&) noexcept;
    Dokument& operator=(Dokument&&) noexcept;
    ~Dokument();

    int seitenzahl() const;
    // Width and height of a page (index from 0) after rotation, without reading its contents.
    // Throws std::out_of_range for an index outside the document.
    std::pair<double, double> seitengroesse(int index) const;
    // The objects of a page. Throws std::out_of_range for an index outside the document and
    // PdfFehler for a page with more than SEITE_HOECHSTENS_OBJEKTE objects.
    Seite seite(int index) const;
    // The pixels of the page's images, one entry per entry of seite(index).bilder in the same
    // order (same limits and failures as seite).
    std::vector<Bildpixel> bildpixel(int index) const;
    // The number of glyphs a page draws, without building them (same limits as seite).
    std::size_t glyphenzahl(int index) const;

    // The characters of a page through the text extraction, in content order (same limits and
    // failures as seite).
    std::vector<Textzeichen> textzeichen(int index) const;
    // The page's /Rotate (0, 90, 180 or 270) and its media box (x0, y0, x1, y1) as the file
    // states it, normalised so that x0 <= x1 and y0 <= y1.
    int drehung(int index) const;
    std::array<double, 4> medienbox(int index) const;

    // The page (index from 0) at dpi pixels per inch, the margins cut off first; nothing when
    // the page does not exist, nothing is left after the margins, the image would be larger
    // than RENDER_HOECHSTENS_PIXEL, the pictures the page draws hold more pixels than that
    // together (they would be decoded in full) or rendering fails. Pixel (0, 0) is the top left corner
    // after the cut. All renderings of the process take turns behind one lock.
    std::optional<Rasterbild> rendern(int index, double dpi, const Rand& rand = {}) const;
    // The same rendering handed over row by row from the renderer's own bitmap, without a copy
    // of the page, while the render lock is held; false where rendern gives nothing (rows
    // handed over before a failure are void). A page that is one picture the renderer would copy
    // pixel for pixel (a scan at its own resolution) is handed over as its rows are decoded. With
    // `behalten` the renderer's bitmap stays with the document for its next page whatever its
    // size (a run through the pages of one document saves a fresh page-sized bitmap per page; it
    // goes with the document); without, only a bitmap of moderate size stays. Exceptions of the
    // callbacks pass on.
    bool rendern_zeilen(int index, double dpi, const Rand& rand, const Rasterzeilen& ziel, bool behalten = false) const;

private:
    struct Impl;
    explicit Dokument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarvel::pdf

// The PDF page model: every part of the program that looks at what a PDF page shows takes it
// from here, so that reading, the overlay and the reconstruction see the same characters in the
// same order. A file is read once into one PageData per page and kept in a small page cache
// (the two files read last: the two versions of one comparison).
//
// Positions are points with the origin at the top left of the page as displayed (see
// base/pdf_read): x0 and x1 from the left edge, top and bottom downwards.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/pfad.hpp"

namespace quarvel::reading {

// One character of a PDF page. A fixed record: a long brief has hundreds of thousands of them
// per version. Font name, matrix and colours point into the shared values of the document (kept
// alive by the PageData holding the character), so a document holds one object per distinct value.
struct Zeichen {
    // Normally one character; a ligature can carry several, a glyph without a Unicode mapping
    // carries "(cid:N)". Texts of more than one character are in NFC.
    std::u32string text;
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
    double size = 0;            // box height (box width for vertical writing)
    double height = 0, width = 0;
    const std::string* fontname = nullptr;           // as stored in the PDF, subset prefix included
    const pdf::Matrix* matrix = nullptr;             // (a, b, c, d); none for records made without one
    bool upright = true;
    // From the baseline down to bottom (an upright glyph's descent); 0 for records made without.
    float unterlaenge = 0;
    double doctop = 0;                               // top plus the heights of the pages before
    const pdf::Farbe* non_stroking_color = nullptr;  // fill colour components
    const pdf::Farbe* stroking_color = nullptr;
    // Left unset by the reader; later stages may set them.
    std::optional<bool> ocr_word;
    std::optional<double> ymid, ysort;

    // The font name, or "" when the record has none.
    const std::string& font() const;
};

// One page. lines and rects are the painted lines and rectangles; curves are not kept.
struct PageData {
    double width = 0, height = 0;  // 0.0 when the file gives none
    std::vector<Zeichen> chars;    // in drawing order
    std::vector<pdf::Bild> images;
    std::vector<pdf::Form> lines;
    std::vector<pdf::Form> rects;
    std::size_t curves = 0;                   // curves painted (only counted)
    std::shared_ptr<const pdf::Werte> werte;  // what the characters point into

    // Nothing at all is drawn on the page: no character, picture, line, rectangle or curve.
    bool blank() const { return chars.empty() && images.empty() && lines.empty() && rects.empty() && curves == 0; }
};

using PdfSeiten = std::vector<PageData>;

// All objects of one page by kind, the characters as Zeichen; curves included.
struct Seitenobjekte {
    PageData seite;
    std::vector<pdf::Form> curves;
};

// The PageData of every page of a file, in page order. The list is shared with the page cache
// and must not be changed. A file is cached under its absolute path, modification time and
// size; a file whose status cannot be read is read on every call and never cached. At most two
// files are kept: storing a third drops the one stored first (a hit does not refresh an entry).
// Errors of the PDF library (pdf::PdfFehler, pdf::PdfGeschuetzt) reach the caller.
std::shared_ptr<const PdfSeiten> pdf_page_data(const std::filesystem::path& path);
// The PageData of the first n pages (fewer when the file has fewer): from the cache when the
// file is cached, else only those pages are read and nothing is stored.
std::shared_ptr<const PdfSeiten> _pdf_pages_head(const std::filesystem::path& path, std::size_t n);
// The PageData of one page (index from 0) of an opened document; doctop0 is the sum of the
// heights of the pages before it.
PageData seitendaten(const pdf::Dokument& doc, int index, double doctop0);
Seitenobjekte seiten_objekte(const pdf::Dokument& doc, int index, double doctop0);
// The number of characters a page draws, without building records: telling a text page from a
// scanned one cheaply.
std::size_t pdf_zeichenzahl(const pdf::Dokument& doc, int index);

// The cache key (dateistand): absolute path, modification time, size; nothing when the file's
// status cannot be read.
std::optional<Dateistand> _pdf_cache_key(const std::filesystem::path& path);
// Empties the page cache only (clear_pdf_page_cache of extract empties the reading result
// cache as well).
void pdf_seitencache_leeren() noexcept;

// Regions of a page that show an embedded scan and carry practically no text of their own:
// images at least 40 x 20 points large and covering at least 3 % of the page, with at most 3
// non-blank characters whose box centre lies inside (edges included), as (x0, top, x1, bottom).
std::vector<std::array<double, 4>> _image_only_regions(const PageData& page);
// A text layer of fonts without Unicode mapping: at least 40 characters after trimming, at
// least 5 placeholders "(cid:N)" (blanks allowed before N), and no letters or at most three
// letters per placeholder (the letters of the placeholders count). entfernte_platzhalter are
// placeholders the page clean-up took out of the text; each counts as one standing in it, seven
// characters long.
bool _text_layer_unusable(std::u32string_view text, std::size_t entfernte_platzhalter = 0);

}  // namespace quarvel::reading

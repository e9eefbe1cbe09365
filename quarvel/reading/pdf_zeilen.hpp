// The visual text lines of a PDF page: the characters of a page (or of one column of it), or the
// recognised words of a scanned page, grouped into LineFragments with their position, median
// size, emphasis, font family, the text with blanks between words and tabs between cells, and
// the start positions of cells and words.
//
// Three corrections happen on the way: a residual skew of the lines (typical of scans) is
// estimated and taken out before lines are formed; the narrow right-hand column of a letterhead
// (addresses and phone numbers printed beside the first lines of a letter) is split off the lines
// it shares; and the rows of a table are aligned to one common column raster, so that a row with
// empty leading cells keeps its remaining cells in the right columns.
//
// Positions are points from the top left corner of the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quarvel/reading/pdf_seiten.hpp"

namespace quarvel::reading {

// A gap wider than this share of the font size separates words. TeX sets justified lines with
// word gaps down to about 0.18 em and writes no blank characters, so a quarter of the size ran
// such words together; gaps between the letters of a word stay well below 0.1 em. Every PDF road
// that forms lines of characters separates words by it.
inline constexpr double WORTLUECKE = 0.15;

// Readings of the text recognition below this confidence (0 to 100) are uncertain.
inline constexpr double _OCR_UNSICHER_SCHWELLE = 60.0;

// One input record of the line builder: a character of the page model or a recognised word.
struct Zeilenglied {
    std::u32string text;
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
    double size = 0;                       // 0 when unknown
    const std::string* fontname = nullptr;  // none for recognised words
    bool ocr_word = false;
    double conf = -1;  // recognition confidence 0..100; -1 when none
};

// The page model's characters as line-builder records (fontname points into the characters'
// shared values, which must outlive the records).
std::vector<Zeilenglied> zeilenglieder(std::span<const Zeichen> chars);

// A word start: its x and its offset into the line's text.
struct Wortlage {
    double x = 0;
    std::size_t offset = 0;
    friend bool operator==(const Wortlage&, const Wortlage&) = default;
};

// The emphasis of one character of a line's text, as bits.
inline constexpr std::uint8_t STIL_FETT = 1;
inline constexpr std::uint8_t STIL_KURSIV = 2;

// One visual line of a page or column.
struct LineFragment {
    double x0 = 0, x1 = 0;  // left edge of the leftmost, right edge of the rightmost member
    double ymid = 0;        // mean vertical middle of the members (not skew-corrected)
    double y0 = 0, y1 = 0;  // smallest top, largest bottom
    std::u32string text;    // members left to right, a blank between words, a tab between cells
    double size = 0;        // upper median of the positive member sizes; 0 when none
    bool bold = false, italic = false;  // more than 0.6 of the characters come from such members
    std::string font;                   // most frequent family of the members; "" when none
    double page_height = 0;
    bool fnmark = false;                // the line begins with a raised footnote number
    std::vector<double> zellen_x;       // start x of each cell of text
    std::vector<Wortlage> wort_x;       // starts of the words that follow an inserted blank or tab
    std::vector<Wortlage> wort_x_alle;  // those and the words after a blank character of the PDF
    bool ocr = false;                   // a member is a recognised word
    std::vector<std::u32string> unsichere;  // uncertain recognised members, left to right
    bool randspalte = false;  // a piece split off as the letterhead's margin column
    int col = 0;              // column index on multi-column pages (set by the reading driver)
    bool ocr_word = false;    // recognised in an image region of a text page (set by the driver)
    // The emphasis of every character of text (STIL_FETT, STIL_KURSIV; inserted blanks and tabs
    // carry none). Empty where the text was rebuilt from cells; a list whose length differs from
    // the text's tells nothing.
    std::vector<std::uint8_t> zeichenstil;
    double erstes_wort_x1 = 0;  // right edge of the first word; x1 when the line is one word
};

// The lines of a page or column, top to bottom, margin-column pieces last. Records with
// non-finite values or empty text are skipped; a blank character stays (it marks a word gap).
std::vector<LineFragment> _pdf_chars_to_line_fragments(std::span<const Zeilenglied> glieder, double page_height);
std::vector<LineFragment> _pdf_chars_to_line_fragments(std::span<const Zeichen> chars, double page_height);

// The skew estimate: slope of the text lines (vertical points per horizontal point) by a
// projection profile over at most about 800 of the records; 0.0 for fewer than 40 records and
// for slopes below 0.0015 or above 0.06 (left alone).
double _schaetze_neigung(std::span<const Zeilenglied> glieder);

// Splits the letterhead's narrow right-hand column (at least 4 lines in smaller print, high on
// the page, largely phone numbers, addresses and register numbers) off the lines it shares, in
// place: the pieces, marked randspalte, follow the remaining lines. Returns the number of pieces.
std::size_t _randspalte_abtrennen(std::vector<LineFragment>& fragments);

// Aligns the rows of each table run (lines of two or more cells, one with three or more) to one
// column raster, in place, so that a row with empty leading cells keeps its cells in the right
// columns. A run in which every line has the same number of cells is left alone.
void _tabellenraster_anwenden(std::vector<LineFragment>& fragments);

// Supporting steps, also used on their own.

// A letterhead feature: an at sign, a phone, fax or mobile number ("T +43 1 234"), a register
// entry ("FN 12345a", "ATU 123", "DVR 1", "Sitz:", "UID"), or a letterhead line.
bool _ist_briefkopfmerkmal(std::u32string_view text);
// The first positive page_height of the list, else the largest ymid, else 842.0.
double _seitenhoehe(const std::vector<LineFragment>& fragments);
// The smaller of the number of tabs plus one and the number of cell starts; 0 without starts.
std::size_t _zellenzahl(const LineFragment& f);
// The table runs as (first index, end index exclusive).
std::vector<std::pair<std::size_t, std::size_t>> _tabellenbloecke(const std::vector<LineFragment>& fragments);
// Positions chained into groups (at most toleranz apart), each group's smallest position.
std::vector<double> _spalten_verdichten(std::vector<double> lagen, double toleranz);

}  // namespace quarvel::reading

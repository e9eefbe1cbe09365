// The reading base of the overlay redline, which redraws every word of the revised PDF at its
// measured place: a PDF read into pages of physical lines of words with their places (raised
// characters apart, outline numbers that the PDF carries as small pictures noted beside their
// line, recurring headers, footers and page-number lines removed, the two halves of a word
// hyphenated at a line end joined for the comparison while both keep their places), and the
// word tests of the layout: outline and footnote markers, the size of deleted text and the
// split of a line into cells.
//
// Source values are points from the page's top-left corner, top and bottom growing downward.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/faithful/zuordnung.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/rinnenhinweis.hpp"

namespace quarvel::faithful {

// A gap wider than this many times the word size (and at least _ZELLENABSTAND_MIN points)
// separates cells.
inline constexpr double _ZELLENABSTAND = 3.0;
inline constexpr double _ZELLENABSTAND_MIN = 18.0;
// A word smaller than this share of its line size is a raised marker.
inline constexpr double _HOCHGESTELLT_ANTEIL = 0.85;

struct OverlayWort {
    std::u32string t;
    double x0 = 0, x1 = 0;
    double grundlinie = 0;  // baseline of its first character, from the top
    double size = 10;  // largest character size (a character without size counts 10)
    std::string font;  // PDF-internal name of the first character's font
    // The comparison text: the word, the joined text for the first half of a hyphenated word,
    // none for its second half (the first word of the next line).
    std::optional<std::u32string> _key;
    bool getrennt = false;  // the first half of a hyphenated word

    // The marking, set before drawing: status, the deletions drawn before and after the word,
    // the outline numbers drawn in front of its line, and its result paragraph (0: none).
    std::string _st = "eq";
    std::vector<Loeschung> _del;
    std::vector<Loeschung> _nach;
    std::vector<std::pair<std::u32string, std::string>> _vor;
    int _absatz = 0;
};

struct OverlayZeile {
    double top = 0, bottom = 0;  // of the line's characters, blanks included
    // The baseline of its first word of the line's size (raised and lowered words have their
    // own), from the top; bottom where the characters carry no descent.
    double grundlinie = 0;
    double x0 = 0;               // smallest x0 of its words
    double size = 0;             // largest word size
    std::optional<double> marke_x0;  // a small picture just left of the line (an outline number)
    std::u32string text;             // the word texts joined by blanks
    std::vector<OverlayWort> words;
    // Lines side by side: the lines of one block (the columns of a page, block 0; a row of a ruled
    // table, blocks from 1) stand in columns or cells side by side, each spalte read and drawn from
    // the block's top; -1 for a line of running text (also the head above columns and the foot
    // below them). rechts: the right edge of the line's column or cell (0: the page's).
    int block = -1;
    int spalte = -1;
    double rechts = 0;
};

struct OverlaySeite {
    double W = 595.0;
    double H = 842.0;
    std::vector<OverlayZeile> lines;
};

struct OverlayDokument {
    std::vector<OverlaySeite> seiten;
    double breite = 0, hoehe = 0;  // of the last page read; 0 without pages
    std::vector<reading::Rinnenhinweis> rinnen;  // the column gutters of its pages, each once
};

// The lines of one page from its cleaned characters (the images give the outline-number
// pictures). Characters without text are passed over.
std::vector<OverlayZeile> _seitenzeilen(const std::vector<reading::Zeichen>& zeichen,
                                        const std::vector<pdf::Bild>& bilder);

// Removes, on every page, the lines of the top 16 % or bottom 10 % whose text recurs as a
// header or footer (two pages or more) or that are page-number lines, and anywhere a line that
// spells out a page count.
void _kopf_fuss_entfernen(std::vector<OverlaySeite>& seiten);

// Sets _key on every word and joins the last word of a line with the first of the next (also
// across a page break) when the first ends in a line-end hyphen after a letter.
void _trennstriche_zusammenfuehren(std::vector<OverlaySeite>& seiten);

// A PDF read through the document reader's page cache and its single clean-up of page
// characters. A page of columns gives its lines column by column (the head above them first, the
// foot below them last), as the reading reads them; a page where the column search finds no
// gutter is looked at again for the gutters of the other pages and of fremde (the other
// version's). Errors of the PDF library reach the caller.
OverlayDokument _collect(const std::filesystem::path& pfad, const std::vector<reading::Rinnenhinweis>& fremde = {});

// The comparison form of a header or footer line: its words joined by blanks, lower-cased.
std::u32string _hfnorm(std::u32string_view text);

// A raised footnote marker: 1 to 3 digits (superscript digits count) or "*", "**", "†", "‡", set
// smaller than 0.85 × the line size.
bool _ist_fussnotenmarke(const OverlayWort& wort, double zeilengroesse);

// The size in which deleted text attached to a word is set.
double _loeschgroesse(double wortgroesse, double zeilengroesse);

// The cells of a line: words separated by a wide gap fall into different cells; a leading
// outline marker at least 4 points before the next word is a cell of its own. Cells hold
// indices into the word list.
std::vector<std::vector<std::size_t>> _zellen(const std::vector<OverlayWort>& woerter, double zeilengroesse = 0);

}  // namespace quarvel::faithful

// Indentation and footnotes of PDF text, which carries neither, only positions and sizes:
// - indentation levels: the left edges at which the document's blocks begin, grouped into a few
//   levels right of the body's left edge, so that a deviation of a few points between two
//   versions never shows as a format change;
// - for recognised pages, stray indentations within a group of paragraphs that begin with the
//   same kind of outline marker pulled onto the value nearly all of the group share;
// - raised small digits inside a line are footnote references, removed from the line's text; a
//   line that begins with one opens a footnote text;
// - the block of a page from which on the footnote apparatus begins.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/reading/bereinigung.hpp"
#include "quarvel/reading/pdf_bloecke.hpp"

namespace quarvel::reading {

inline constexpr double _EINZUG_TOLERANZ = 6.0;   // width of one level; 1.5 times it catches
inline constexpr double _EINZUG_MINDEST = 10.0;   // smallest indentation
inline constexpr double _EINZUG_HOECHST = 240.0;  // largest indentation
inline constexpr long _EINZUG_MINDESTZAHL = 2;    // blocks a level needs
inline constexpr double _EINZUG_VORHERRSCHEND = 0.8;
inline constexpr double _EINZUG_AUSNAHME = 0.1;
inline constexpr std::size_t _EINZUG_GRUPPE_MINDEST = 5;

// The indentation levels: from the block counts of the (3 pt bucketed) left edges, the edges
// 10 to 240 points right of the body's left edge, grouped from the left into levels 6 points
// wide; the first edge of each level that gathered at least 2 blocks, ascending.
std::vector<double> _einzugsebenen_bilden(const std::map<double, long>& kanten, double koerper_links);
// The indentation in points of a block starting at links: the nearest level within 9 points
// (the smaller on a tie) minus the body's left edge, when that is at least 10; else 0.
double _einzugsebene(double links, double koerper_links, const std::vector<double>& ebenen);

// The kind of the outline marker at the start of a text ("(n)", "(x)", "n.", "x)", "§n"): digit
// runs written n, ASCII letters x, blanks dropped; "" when the text begins with no such marker.
std::u32string _marke_art(std::u32string_view text);
// For recognised pages: in every group of at least 5 paragraphs beginning with one marker kind
// where one indentation holds at least 80 %, the members with an indentation that holds at most
// 10 % of the group take the prevailing one (indent_twips changed in place).
void _einzug_vereinheitlichen(std::vector<Absatzpaar>& paare);

// One character of a visual line, as the raised-digit tests see it.
struct Zeilenzeichen {
    std::u32string_view text;
    double size = 0;
    double ymid = 0;
    bool ocr_word = false;
};
// The positions (in the row, sorted by x0) of its raised footnote digits: digits at most 0.68 of
// the row's median size, raised more than 0.18 sizes above the row's middle. Empty when the row
// has fewer than 3 characters, holds a recognised word, has no such digit, or has more of them
// than max(2, a quarter of its characters) (a line of small digits such as a page number).
std::vector<std::size_t> _fussnotenmarken(std::span<const Zeilenzeichen> zeile);
// The row begins with a raised footnote digit (at most 0.75 of the median size, raised more than
// 0.1 sizes); false for rows of fewer than 3 characters or with a recognised word.
bool _fussnotenmarke_am_zeilenanfang(std::span<const Zeilenzeichen> zeile);

// The index of the first block of the page's footnote area, or -1: a block in the lower 45 % of
// the page that carries fnmark, stands beside a separate small footnote number, or begins a run
// of small print to the page's end, and that stands clearly apart from the block above. A
// separate footnote number is taken out of content (the footnote text then stands at the index).
long _fussnotenbereich(std::vector<PageBlock>& content, double page_height);

}  // namespace quarvel::reading

// The analysis steps of the PDF-to-Word reconstruction beyond the line and paragraph analysis:
// the page number a contents line shows (also where a redline prints the old and the new number
// side by side), the running header and footer as templates with a page-number placeholder,
// outline numbers drawn as graphics in the left margin (read by text recognition of margin
// strips), the column grid of tables whose columns are separated by white space only, and the
// recognised words of pages without a text layer used as characters.
//
// Every step works on the page list the reconstruction reads once (cleaned characters per page).
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/faithful/tabellenfinder.hpp"
#include "quarvel/faithful/zeilen.hpp"
#include "quarvel/reading/seitenzeichen.hpp"

namespace quarvel::faithful {

using Seitenliste = std::vector<reading::BereinigteSeite>;

// The placeholder of a page number in a header or footer template.
inline constexpr std::u32string_view SEITE_PLATZHALTER = U"{SEITE}";

// A paragraph record of the reconstruction: the paragraph of the line analysis, the outline
// number read in its margin, and its position and size as measured on the page (before the
// document's sizes are scaled).
struct Datensatz {
    Absatz a;
    std::u32string ocr_marker;
    double mess_x0 = 0, mess_size = 0;
};

// Per 4-point band of a page (vertical position divided by 4, rounded down), the merged
// horizontal intervals covered by a drawn object that is no readable text (lines, rectangles,
// curves, images, glyphs without a readable character).
using Baender = std::map<long, std::vector<std::pair<double, double>>>;

// "1617" gives "17" (two halves of equal length differing by at most 3, the second not starting
// with "0"); texts of three digits or fewer, odd lengths and anything else stay as they are.
std::u32string _toc_neue_seitenzahl(std::u32string_view seite);

// (page from 0, rounded line top in whole points) -> the page number printed beyond 72 % of the
// page width on that line: the blue digits when there are any, else the digits that are not red.
// Keyed by page as well, so that a contents line never shows digits printed at the same height
// on another page.
using Inhaltsnummern = std::map<std::pair<int, long>, std::u32string>;
Inhaltsnummern _neue_seitenzahl_farbig(const Seitenliste& seiten);

// (header template, footer template): the text of the top (bottom) 72 points of a page with
// every run of digits replaced by SEITE_PLATZHALTER, when one template recurs on at least the
// larger of 2 and half the pages and its printed text has at most 80 characters. A run of digits
// that reads the same on every page of the template (a date, the number of pages) stays as it is.
std::pair<std::optional<std::u32string>, std::optional<std::u32string>> _kopf_fuss_erkennen(const Seitenliste& seiten);

// The text of characters of a band of a page: left to right by x0, a blank where the gap to the
// character before is wider than a fifth of its size and no blank is drawn, trimmed.
std::u32string _bandtext(std::vector<const reading::Zeichen*> chars);

// Replaces every run of ASCII digits by SEITE_PLATZHALTER.
std::u32string _als_vorlage(std::u32string_view text);
// The runs of ASCII digits of a text, in order.
std::vector<std::u32string> _ziffernfolgen(std::u32string_view text);
// A template whose placeholders stay digits where the texts it was made of (their digit runs in
// folgen, one list per page) read the same on every page: a date or the number of pages is no
// page number.
std::u32string _feste_ziffern(std::u32string_view vorlage, const std::vector<std::vector<std::u32string>>& folgen);

// The line tolerance inside an area: half the median character height (at least 0.5) when at
// least 20 characters have their centre inside and that median is above 0 and below 6 points.
std::optional<double> _zellen_y_toleranz(std::span<const reading::Zeichen> chars, const Kasten& bereich);

// Words grouped into lines by their vertical centre (tolerance: the larger of 2 points and 0.6
// times the median word height).
std::vector<std::vector<Wort>> _zeilen_gruppieren(std::vector<Wort> woerter);

// Tables of a page kept, or replaced by a table with more columns found along white-space gaps
// that run through the table's lines.
std::vector<GefundeneTabelle> _verfeinere_spalten(const Seitenstriche& seite, std::span<const reading::Zeichen> chars,
                                                  std::vector<GefundeneTabelle> tabellen);

// The recognised words of the pages (index from 0) as character records, one per word, its size
// the height of its line; nothing for a page without words or when recognition is unavailable.
std::map<int, std::vector<reading::Zeichen>> _ocr_seitenzeichen(const std::filesystem::path& pdf, const std::vector<int>& seiten);

// Snaps the sizes of recognised-word characters: with at least 20, those within 0.62 to 1.15
// times the median get the median, the others their size rounded to half points.
void _raste_ocr_groessen(Seitenliste& seiten);

// The reading of the words of one margin strip: the outline marker at its start, or a marker
// form such as "(a)", "§ 3", "3.1" (a final point added after a digit); nothing otherwise.
std::optional<std::u32string> _strip_lesung(std::vector<Wort> woerter);

// Outline numbers drawn in the left margin: the body, heading and section-heading records without
// a marker of their own get their margin strip recognised (pages in parallel, at most 8 threads)
// and, where the reading continues the document's numbering, ocr_marker, marker_x and text_x.
// bands: per page the occupancy bands, or nothing; a strip is occupied by a drawn object in it that
// ends before the paragraph's text, and a page without an occupied strip is not rendered.
void _rand_marker_ocr(const std::filesystem::path& pdf, std::vector<Datensatz>& paras, double left_ref,
                      const std::vector<std::optional<Baender>>& bands);

// The numbering walk of the margin step on its own: per record in document order, whether it is
// an anchor (a marker of its own, with its text), a read strip (with its reading or none), or
// neither; the accepted markers by position.
struct Randfolge {
    enum class Art { anker, lesung, keine };
    Art art = Art::keine;
    std::u32string text;                   // the anchor's text
    std::optional<std::u32string> lesung;  // the strip's reading
};
std::vector<std::optional<std::u32string>> _rand_nummerierung(const std::vector<Randfolge>& folge, bool erkennung);

}  // namespace quarvel::faithful

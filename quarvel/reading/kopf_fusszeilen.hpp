// Page furniture of PDF pages: the running heads and feet that recur across pages, page numbers
// and page ornaments in the margin bands, spelled-out page counts and letterhead lines.
//
// A PDF has no header or footer structure: a running head is just a line near the top edge of
// many pages. Similar lines are grouped rather than equal ones counted, because a running head
// can differ slightly between pages (after an incomplete search-and-replace one party is named on
// some pages and another on the rest); a group of similar lines that together recur often enough
// goes as a whole, while a single line at the top of some page stays. Reading and both PDF
// writers that rebuild pages use these functions, so that they all leave out the same lines.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/reading/pdf_bloecke.hpp"

namespace quarvel::reading {

// Lines offered per band and page: the three nearest to the top edge, the three nearest to the
// bottom edge.
inline constexpr std::size_t _HF_LINES_PER_BAND = 3;
// The most full similarity ratios computed for one band.
inline constexpr std::size_t _HF_CLUSTER_RATIO_BUDGET = 12000;

// The texts one band offers, per page, nearest to the page edge first.
using Bandtexte = std::vector<std::vector<std::u32string>>;

// The normalised texts (normalize_hf) that count as recurring headers and footers: top and
// bottom texts are grouped separately by similarity (ratio 0.7), and every group whose members
// occur max(2, int(0.6 x page count)) times in all, at least half of these (and at least twice)
// with a wording that stands on two pages or more (digit runs aside), gives all its members. A
// band whose texts nearest to the edge are more than max(8, half the pages) distinct ones, also
// with digits ignored, is running text and gives nothing. Empty texts are ignored.
std::set<std::u32string> _recurring_hf_set(const Bandtexte& top_texts, const Bandtexte& bottom_texts, std::size_t page_count);

// The normalised texts of running heads and feet that keep their shape while their words change
// (a head naming the current part): on at least max(3, 60 % of the pages) the line nearest the
// top edge within the top 16 % of the page (or nearest the bottom edge within the bottom 12 %) is
// a single line of one place (top within a point, the same left, right or centre edge within two)
// and one style (size, bold, italic, font), set apart from the text beside it by more than its own
// size. The first lines of running text, which follow each other at the line pitch, are none.
std::set<std::u32string> _formgleiche_kopf_fuss(const std::vector<std::vector<PageBlock>>& seiten);

// The normalised texts a page offers to the header and footer search: blocks ending in the top
// 16 % of the page (by their bottom edge, ascending) and blocks beginning in the bottom 12 % (by
// their top edge, descending), at most _HF_LINES_PER_BAND of each, nearest to the edge first.
std::pair<std::vector<std::u32string>, std::vector<std::u32string>> kopf_fuss_kandidaten(const std::vector<PageBlock>& blocks);

// A page is numbered when one of its lines in the margin bands is a bare number line.
bool seite_nummeriert(const std::vector<LineFragment>& fragments, double page_height);
// Page numbers recur: with one page, when it is numbered; else on at least 2 pages and on at
// least 60 % of the pages from the first numbered one on.
bool seitenzahlen_wiederkehrend(const std::vector<bool>& nummeriert);

enum class Randelement {
    keins,
    seitenzier,      // page number or ornament in the margin bands
    seitenzaehlung,  // a spelled-out page count, wherever it stands ("Seite 3 von 12")
    briefkopf,       // a letterhead line in the margin bands that recurs on other pages
};
// What kind of page furniture a line is. A bare page number counts only while page numbers
// recur; misread page words are admitted only for recognised lines (erkannt, or the fragment's
// ocr_word) in the top or bottom tenth of the page. A letterhead line (a telephone number, a
// web or mail address, a short postal address) in the margin bands counts only when its
// normalised text (normalize_hf) is among briefkoepfe, the letterhead lines that recur: a web
// address in the last line of a page is text like any other.
Randelement randelement(const LineFragment& f, double page_height, bool zahlen_wiederkehrend, bool erkannt,
                        const std::set<std::u32string>& briefkoepfe = {});
// Whether the line stands in the margin bands and has the shape of a letterhead line (page
// numbers and spelled-out page counts excluded): a candidate for briefkoepfe.
bool briefkopfzeile_am_rand(const LineFragment& f, double page_height);

}  // namespace quarvel::reading

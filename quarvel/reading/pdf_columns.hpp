// Column gutters of multi-column pages. A bilingual contract with a German and an English column,
// or classic two-column typesetting, would be woven together line by line by a row-wise reading,
// because characters of both columns stand at the same heights. A vertical gutter is found from
// the character boxes of a page alone, and the characters are split into columns, which the
// reading builds into lines one by one.
//
// The detection is conservative: a page without a clear gutter counts as one column.
// detect_column_gutters looks for one gutter near the middle of the page (0.4 to 0.63 of its
// width). spalten_erkennen, which the reading uses, also accepts two gutters that cut the page
// into three columns of running text of about equal width (an official gazette, a newspaper), and
// columns below a head that spans the page (a paper's title and authors). Anything else, a table
// among them, counts as one column.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "quarvel/reading/pdf_bloecke.hpp"
#include "quarvel/reading/rinnenhinweis.hpp"

namespace quarvel::reading {

// The box of a character as the gutter search sees it (points, top-left origin).
struct Kasten {
    double x0 = 0, x1 = 0, top = 0, size = 0;  // size 0 when unknown
};

struct Rinnenparameter {
    double min_side_coverage = 0.35;     // least coverage of the columns on both sides of a gutter
    double gutter_max_coverage = 0.15;   // largest coverage of a gutter bin
    double min_gutter_width = 8.0;       // least measured gutter width in points
    double bin_width = 5.0;              // width of a coverage bin in points
    double line_height = 10.0;           // height of a line bucket in points
    double min_parallel_fraction = 0.45;  // least share of line buckets with text on both sides
};

template <class R>
std::vector<Kasten> kaesten(std::span<const R> zeichen) {
    std::vector<Kasten> aus;
    aus.reserve(zeichen.size());
    for (const R& z : zeichen) aus.push_back({z.x0, z.x1, z.top, z.size});
    return aus;
}

// The centre of the page's one gutter near the middle: empty for a page of one column (also for a
// page of fewer than 6 line buckets, a table page, or a page with more than one candidate).
std::vector<double> detect_column_gutters(std::span<const Kasten> chars, double page_width, double page_height,
                                          const Rinnenparameter& p = {});
template <class R>
std::vector<double> detect_column_gutters(const std::vector<R>& chars, double page_width, double page_height,
                                          const Rinnenparameter& p = {}) {
    const auto k = kaesten(std::span<const R>(chars));
    return detect_column_gutters(std::span<const Kasten>(k), page_width, page_height, p);
}

// How a page divides into columns: the gutters, left to right, and the lines above and below
// them that run across the page. Characters whose top lies above kopf_bis belong to the head,
// read first with the first column; those from fuss_ab down to the foot, read last with the last.
struct Spaltenteilung {
    std::vector<double> rinnen;
    double kopf_bis = 0;  // 0 when there is no head
    double fuss_ab = std::numeric_limits<double>::infinity();
};
// Two columns as detect_column_gutters finds them, else three columns of running text of about
// equal width, else either below a head (a title, a figure across the page) that takes at most the
// upper three quarters of the page's lines. The lines at the top and the bottom of the page that
// run across a gutter (running heads and feet, a title) are kept whole as head and foot.
Spaltenteilung spalten_erkennen(std::span<const Kasten> chars, double page_width, double page_height,
                                const Rinnenparameter& p = {});
template <class R>
Spaltenteilung spalten_erkennen(const std::vector<R>& chars, double page_width, double page_height,
                                const Rinnenparameter& p = {}) {
    const auto k = kaesten(std::span<const R>(chars));
    return spalten_erkennen(std::span<const Kasten>(k), page_width, page_height, p);
}

// spalten_erkennen, and on a page where it finds nothing each gutter of hinweise (x positions
// found on other pages of the document or on the other version's pages) looked for in turn: the
// lines at the top and at the bottom that run across it are head and foot, between them no more
// than gutter_max_coverage of the lines may cross it, and the measured gap, the columns side by
// side and the table test hold as for a gutter the search finds. The same layout is so read the
// same way on every page and in both versions, also where an edit moved the lines of one page
// across a threshold of the search. Two to five lines side by side (the last page of a columned
// section) count where the gap between them is no wider than three font sizes.
Spaltenteilung spalten_erkennen(std::span<const Kasten> chars, double page_width, double page_height,
                                const std::vector<double>& hinweise, const Rinnenparameter& p = {});

// The distinct gutters of the pages (within 3 points), with their page widths.
std::vector<Rinnenhinweis> rinnenhinweise(const std::vector<Spaltenteilung>& teilungen, const std::vector<double>& breiten);
// The division of every page of a document (the characters and the width of each page): each
// page by itself, then the pages without a gutter once more with the gutters found on the others
// and those of fremde (found in the other version).
std::vector<Spaltenteilung> spalten_je_seite(const std::vector<std::vector<Kasten>>& seiten, const std::vector<double>& breiten,
                                             const std::vector<Rinnenhinweis>& fremde = {});

// The width and the centre of the actual gap around center, measured line by line on the
// characters (the median over the line buckets); (0, center) when no line gives one.
std::pair<double, double> rinnenmass(std::span<const Kasten> chars, double center, double line_height = 10.0);

// The column of each character by the centre of its box (the gutters are bounds, a lower bound
// belongs to its column); -1 for a character whose centre lies left of 0.
std::vector<int> spalte_je_zeichen(std::span<const Kasten> chars, const std::vector<double>& gutters);
// The same, with the characters of the head in the first column and those of the foot in the last.
std::vector<int> spalte_je_zeichen(std::span<const Kasten> chars, const Spaltenteilung& teilung);

// The characters split into columns, left to right; empty columns are left out.
template <class R>
std::vector<std::vector<R>> assign_columns(const std::vector<R>& chars, const Spaltenteilung& teilung) {
    const auto k = kaesten(std::span<const R>(chars));
    const std::vector<int> spalte = spalte_je_zeichen(k, teilung);
    std::vector<std::vector<R>> spalten(teilung.rinnen.size() + 1);
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (spalte[i] >= 0) spalten[static_cast<std::size_t>(spalte[i])].push_back(chars[i]);
    std::vector<std::vector<R>> aus;
    for (auto& s : spalten)
        if (!s.empty()) aus.push_back(std::move(s));
    return aus;
}
template <class R>
std::vector<std::vector<R>> assign_columns(const std::vector<R>& chars, const std::vector<double>& gutters) {
    Spaltenteilung t;
    t.rinnen = gutters;
    return assign_columns(chars, t);
}

// The characters column by column, each column ordered by top, then x0, and the number of
// columns; with no gutter the characters in their given order and 1.
template <class R>
std::pair<std::vector<R>, int> order_chars_by_column(const std::vector<R>& chars, double page_width, double page_height,
                                                     const Rinnenparameter& p = {}) {
    const std::vector<double> rinnen = detect_column_gutters(chars, page_width, page_height, p);
    if (rinnen.empty()) return {chars, 1};
    std::vector<R> aus;
    const auto spalten = assign_columns(chars, rinnen);
    for (auto s : spalten) {
        std::stable_sort(s.begin(), s.end(), [](const R& a, const R& b) { return a.top != b.top ? a.top < b.top : a.x0 < b.x0; });
        aus.insert(aus.end(), s.begin(), s.end());
    }
    return {std::move(aus), static_cast<int>(spalten.size())};
}

// Joins blocks of different columns that stand at the same height (tops within tol of the
// first) into one row each: the texts without trailing blanks joined by tabs, the boxes united,
// the upper median of the sizes, bold when any member is.
std::vector<PageBlock> pair_blocks_into_rows(std::vector<PageBlock> blocks, double tol = 6.0);

}  // namespace quarvel::reading

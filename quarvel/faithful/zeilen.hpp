// Physical lines and logical paragraphs of a text PDF. A PDF stores characters at positions, not
// paragraphs: the characters of every page become rows (one physical line each, with its
// position, style runs, tab stops and character spans), header and footer rows that recur on
// most pages go, and the rows are grouped into paragraphs of seven kinds (running text, contents
// lines, headings, section headings, centred lines, margin notes, and page furniture that no
// output prints), with the marker and text columns of numbered paragraphs. The small text tools
// of the faithful redline live here too: the split of a contents line, the tokenizer of the word
// comparison and the display mapping of PDF text.
//
// Coordinates are points from the top left of the page; y0 grows downwards.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/rinnenhinweis.hpp"
#include "quarvel/reading/tabellengitter.hpp"
#include "quarvel/reading/trennbelege.hpp"
#include "quarvel/reading/seitenzeichen.hpp"

namespace quarvel::faithful {

// A style run: consecutive characters of one style (family, size to one decimal, bold,
// italic). A wide gap puts a tab, a word gap a blank at the end of the run before it.
struct Lauf {
    std::u32string text;
    std::string familie;
    double groesse = 0;
    bool fett = false;
    bool kursiv = false;
    bool hoch = false;  // a raised footnote number (kept only when the rows are built to keep them)
};

// A character (or an inserted blank, at the left edge of the character after it) of a row.
struct Spanne {
    double x = 0;
    std::u32string text;
};

// One physical line.
struct Zeile {
    double x0 = 0, x1 = 0, y0 = 0;
    std::u32string text;  // one blank at every word gap and every wide gap
    double size = 0;      // upper median of the positive character sizes, one decimal
    bool bold = false;    // more than 60 % of the characters (by text length) are bold
    std::string fontfam;  // the family of the most characters
    std::vector<Lauf> runs;
    std::vector<double> tabstops;  // left edges of the characters after a wide gap
    double W = 0, H = 0;
    std::vector<Spanne> spans;
    // Set in a fixed-pitch face: at least 8 visible characters of at least 4 different letters,
    // all of one width (within 2 %).
    bool festbreit = false;
    // On a page of columns (rows built with Zeilenbau::spalten): the row's column from 0, -1 for
    // the rows of the head above the columns and of the foot below them; the row of a further
    // column is moved left by versatz points to stand where the first column stands.
    int spalte = -1;
    double versatz = 0;
    // A row of a cell of a ruled table (rows built with Zeilenbau::gitter): the table row, from 1;
    // spalte is then the cell's index. -1 for every other row.
    int block = -1;
};

// One page: its size and its rows, ordered by y0 (whole points, halves to even), then x0; on a
// page of columns the head's rows first, then each column's, then the foot's.
struct Seitenzeilen {
    double W = 0, H = 0;
    std::vector<Zeile> zeilen;
};

enum class Art { body, toc, heading, skip, abschnitt, randkommentar, zentriert };
// "body", "toc", "heading", "skip", "abschnitt", "randkommentar", "zentriert".
std::string_view art_name(Art art);

// One logical paragraph. Fields after dashfill are set for body paragraphs; x1 for every other
// kind; has_marker is true for body paragraphs whose first row begins with a marker and for
// section headings.
struct Absatz {
    Art kind = Art::body;
    std::u32string text;
    double x0 = 0, x1 = 0;
    double size = 0;
    bool bold = false;
    std::string fontfam;
    std::vector<Lauf> runs;
    double y0 = 0;
    double W = 0, H = 0;
    int page = 0;  // from 0, the first row's page
    bool dashfill = false;
    bool has_marker = false;
    std::vector<double> tabstops;
    double marker_x = 0;
    double text_x = 0;
    std::vector<double> contxs;
    std::optional<double> first_tcol;
    bool align_right = false;
    bool festbreit = false;  // a row of fixed-pitch text kept as a paragraph of its own
};

// The outline marker at the start of a text after optional white space (group 1 is the
// marker): (1), (a), (bb), (iii), §3, a bullet or dash before white space, "1." to "1.2.3.4."
// before white space or the end, "2.3" to "1.2.3.4" before white space.
const text::Regex& MARKER();
// Four or more full stops in a row (the dot leader of a contents line).
const text::Regex& DOTRUN();

// How rows are built from characters handed in. kopf_fuss false: recurring header and footer
// rows stay (a caller that took the running heads off the pages itself). hochzahlen: raised
// footnote numbers and raised ordinal endings stay in the row as runs of their own marked raised
// (a rebuilt document shows them); otherwise footnote numbers are taken out as the comparison's
// line analysis does. Raised runs never count for the row's size, bold flag, family or top.
struct Zeilenbau {
    bool kopf_fuss = true;
    bool hochzahlen = false;
    // Pages of columns give their rows column by column, as the reading reads them (a page
    // without a gutter of its own looked at again for those of the other pages and of
    // fremde_rinnen, the other version's).
    bool spalten = false;
    std::vector<reading::Rinnenhinweis> fremde_rinnen;
    // Per page the ruled tables whose cells give rows of their own, as the reading reads them:
    // each table row after the rows above it, its cells from the left (none: rows across the page).
    std::vector<std::vector<reading::Tabellengitter>> gitter;
};
// The rows of characters of pages handed in (no file is read; the font map active on this
// thread, if any, decides bold, italic and family).
std::vector<Seitenzeilen> _zeilen_aus_zeichen(const std::vector<reading::BereinigteSeite>& seiten, Zeilenbau bau = {});

// The rows of every page. Characters come from seiten_chars when given (the cleaned characters
// of the reading cache), else the PDF is opened and each page's raw characters are taken. While
// reading, the file's embedded-font map is active on this thread unless one already is. Recurring
// header and footer rows are removed from documents of 3 pages or more (unless bau says
// otherwise). A file that cannot be read raises (only when no characters are handed in).
std::vector<Seitenzeilen> _extract_lines(const std::filesystem::path& pfad,
                                         const std::vector<reading::BereinigteSeite>* seiten_chars = nullptr,
                                         const Zeilenbau& bau = {});

// The column gutters of the pages, each once (for the other version's Zeilenbau::fremde_rinnen);
// gitter as in Zeilenbau.
std::vector<reading::Rinnenhinweis> _spaltenrinnen(const std::vector<reading::BereinigteSeite>& seiten,
                                                   const std::vector<std::vector<reading::Tabellengitter>>& gitter = {});

// What a caller took out of the running text or keeps in it, so that no paragraph runs across
// it: per page the tops of the tables set among the text (a paragraph ends above a table), and
// whether a row kept in the top band of a page ends the paragraph before it (for a caller that took
// the running heads off the pages itself: such a row is text standing there, before the rows below it),
// and whether a body row set in a fixed-pitch face is a paragraph of its own (code keeps its lines).
//
// zeilenbrueche: the rows keep the breaks the page shows (a rebuilt document). A row indented
// unlike the rows of the open paragraph (an address block under running text, the text after a
// list item whose lines hang) begins a paragraph of its own, and so does a row after one that
// stopped short of the edge where full rows end (the page's right margin, or the edge of a justified
// column) where this row's first word would have fit, by more than a quarter of the measure and
// not after a hyphen that breaks a word (an address line, a short list item). A dash at the start
// of a row that runs on from a full row whose sentence goes on ("... Part 4" / "- XML binding.")
// continues the sentence: it is no list marker.
struct Absatzgrenzen {
    std::vector<std::vector<double>> tabellen;
    bool kopfband_trennt = false;
    bool festbreit_zeilen = false;
    bool zeilenbrueche = false;
    // The document's words and its typesetter's habit decide a hyphen at a line end, as the
    // comparison's reading decides it (none: the line-end rule alone).
    const reading::Trennbelege* belege = nullptr;
};

// The evidence for the line-end hyphens of rows in reading order: every row's words (the first
// word after a row that ends in a hyphen not counted), and whether some line-end hyphen is a
// division the words show.
reading::Trennbelege trennbelege(const std::vector<Seitenzeilen>& seiten);

// The paragraphs of the pages in reading order; empty for no pages or pages without rows.
std::vector<Absatz> _classify(const std::vector<Seitenzeilen>& seiten, const Absatzgrenzen& grenzen = {});

// Cleans the runs of a body paragraph in place: inner runs of four or more dashes with their
// surrounding white space become one blank; runs of dashes and white space only at the end go,
// and the last one left loses a trailing fill of three or more dashes and its trailing blanks.
void _bereinige_runs(Absatz& absatz);

// (title, page number) of a contents line, split at its first run of four or more full stops,
// both stripped; without such a run the stripped text and "".
std::pair<std::u32string, std::u32string> _toc_split(std::u32string_view text);

// Tokens (runs of word characters, or single characters that are neither word characters nor
// white space) and the gap after each (the text up to the next token, or to the end). White
// space before the first token is not kept.
std::pair<std::vector<std::u32string>, std::vector<std::u32string>> _toks(std::u32string_view text);

// PDF text as the layout may set it: private-use bullets mapped to visible ones, other
// private-use characters, U+FFFD and control characters other than tab and line feed removed.
// (The layout takes text, not mark-up, so nothing needs escaping beyond that.)
std::u32string _esc(std::u32string_view text);

}  // namespace quarvel::faithful

// Two scanned versions of a page compared line by line. Comparing the recognised text alone would
// report the unchanged letterhead and footer as changed, because every scan is read slightly
// differently; comparing the images alone would report every line after an inserted line. So the
// words of each page become line fragments, the fragments of both pages are aligned by their
// folded keys, changed stretches are paired line by line by similarity, and pairs that differ
// only by recognition noise are told from real changes. A digit guard keeps a changed amount,
// date or number from ever passing as noise: all digits of digit-bearing words must agree.
//
// The pairing then becomes the change items of the page pair: wording replaced, added or
// removed; graphic changes where a line reads the same but its ink differs markedly (a note, a
// stamp, a strike-through) or where the recognition is too unsure to name the words; and changes
// outside every text line, described by their place on the page. Neighbouring items of one kind
// are joined, so that a changed paragraph gets one marker.
//
// Every position is a pixel of the 300-dpi page images; word boxes come at scale 1.0. Grey page
// images are 8-bit, one channel; masks are 8-bit with 0 for unset and 1 for set. Medians are
// upper medians (the element at n div 2 of the sorted list).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "quarvel/ocr/ocrwort.hpp"

namespace quarvel::ocr {

inline constexpr double _FRAG_GAP_MIN = 45.0;     // least horizontal gap that splits a line
inline constexpr double _FRAG_GAP_FACTOR = 2.2;   // gap limit in median word heights
inline constexpr double _FINE_HEIGHT = 0.1;       // fine print: under 0.1 x 300 pixels high
inline constexpr double _MITTELLAENGE_ZU_VERSAL = 1.4;  // a capital's height over that of "a", "o", "s"
inline constexpr double _FLECK_GROESSE = 6.0;    // a word under 6 x 6 pixels (1.4 points) is a speck
inline constexpr double _FLECK_UNSICHER = 10.0;  // so is one under 10 x 10 read with a confidence under 50
inline constexpr double _NOISE_RATIO = 0.86;      // letter similarity for noise
inline constexpr double _NOISE_RATIO_FINE = 0.6;  // the same when both fragments are fine print
inline constexpr double _ALIGN_GAP = 0.42;        // least pair score of the monotone best pairing
inline constexpr double _UMBRUCH_AEHNLICH = 0.7;  // least pair score of a line changed over a page break
// A stretch of changed words whose letters are at most this alike, with at least 3 letters on one
// side and both sides read with a mean confidence of at least _LOW_CONF, is a real word change,
// not a reading: two long lines whose letters are alike as a whole may still differ in a word.
// Where the stretch has a different number of words on the two sides and every word of both is
// read with a confidence of at least _ZEICHEN_SICHER, it is a reading only when its letters are
// alike as noise is (_NOISE_RATIO): a split or joined word keeps its letters.
inline constexpr double _WORT_AEHNLICH = 0.6;
inline constexpr std::size_t _WORT_BUCHSTABEN = 3;
// A changed block of more old x new lines than this is paired one by one in order, without the
// best pairing and the noise search (both cost a similarity per pair of lines): no page of text
// comes near it, a page of recognised specks may.
inline constexpr std::size_t _BLOCK_HOECHSTENS = 250'000;

inline constexpr double _GRAPHIC_RESIDUAL = 0.12;  // one-sided ink share of a graphic line change
inline constexpr double _MIN_RESIDUAL_INK = 900 * 1.5 * 1.5;  // 900 at 200 dpi, so 2025 at 300
inline constexpr double _STROKE_RESIDUAL = 0.25;   // a figure changed over alike words: graphic
inline constexpr double _STROKE_LETTERS = 0.66;
inline constexpr double _LOW_CONF = 50.0;          // mean confidence under which a side is unreadable
// A character that two readings of one line differ in is a change only where both readings are
// this sure of it and the ink under it differs in a patch of at least this share of the square of
// the line's word height (a semicolon's dot is about 1 %, a misread letter over the same ink
// leaves none): else it may be a misreading. Words read over a speck (a dot or a dash read into
// the word) came at a confidence of 89 to 91, changed punctuation at 95 to 97.
inline constexpr double _ZEICHEN_SICHER = 93.0;
inline constexpr double _ZEICHEN_FLECK = 0.006;
// A mark read as another mark at its place (a comma as a semicolon, a full stop as a comma) is a
// change from this confidence on where the ink one scan has more stands over or under ink both
// scans show in its columns (the semicolon's dot over the comma, the comma's tail under the
// dot): a speck read as a mark is a lone dot beside the word and never turns one mark into
// another.
inline constexpr double _ZEICHEN_TAUSCH_SICHER = 80.0;
inline constexpr int _ZEICHEN_BLASS = 200;  // grey under which a scan shows ink at all
inline constexpr double _MERGE_GAP = 0.22 * 300;   // largest gap between joined items: 66 pixels
inline constexpr int _SHIFT_MAX = 30;              // largest sideways shift of two line strips
inline constexpr int _STRIP_SUCHE = 12;            // least vertical search for the old strip
inline constexpr int _REST_SKALA = 4;              // reduction of the pages for the search outside the text
inline constexpr int _REST_POLSTER = 10;           // widening of text lines, full pixels (2 reduced)
inline constexpr double _ZEILENLUECKE_TEXT = 8.0;    // a gap between two pieces of one row up to this many times their height is text
inline constexpr int _REST_ZELLE = 8;              // cell size in reduced pixels
inline constexpr double _REST_MIN_ANTEIL = 0.06;   // changed ink of a counting cell
inline constexpr int _REST_VERSATZ_MAX = 60;       // largest page shift searched, reduced pixels

// One line fragment of a page.
struct ScanLine {
    Woerter words;       // left to right, letter-spaced runs merged
    std::u32string text;  // the words' texts joined by one blank, trimmed
    bool fine = false;   // median word height under 30 pixels, a word of short letters ("as", "owner")
                         // counted 1.4 times its height
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // the box around the words
};

// One step of a line pairing: kind "equal" (same folded key), "noise" (same line read
// differently), "repl" (changed line), "del" (old line only), "ins" (new line only), and, after
// _ueber_seitenumbruch, "umbruch" (a line changed on its way over a page break). The lines
// point into the two lists the pairing was made from (an "umbruch" step's old line into the
// list of the other page), which must outlive it.
struct Zeilenpaar {
    std::string kind;
    const ScanLine* alt = nullptr;
    const ScanLine* neu = nullptr;
};

// (left, top, right, bottom) on the new page.
using Kasten = std::array<double, 4>;

// One change of a page pair: "repl", "ins", "del", "graphic" (ink difference on a text line or
// unsure recognition) or "graphic_aussen" (a change outside the text, whose new_text describes
// its place).
struct ScanItem {
    std::string kind;
    std::u32string old_text;
    std::u32string new_text;
    std::optional<Kasten> box;  // absent for a removed line
    double y_ref = 0;  // orders the items and places the marker of a removed line
    double y_end = 0;  // lower end, used when joining
    friend bool operator==(const ScanItem&, const ScanItem&) = default;
};

// --- lines and their pairing -----------------------------------------------------------------------

// The page's fragments sorted by top, then left: words grouped into rows around their vertical
// middles (tolerance max(4, 0.7 median word height)), each row cut where a gap exceeds
// max(45, 2.2 median word heights). Words without finite coordinates and specks (a box under 6
// pixels both high and wide, or under 10 read with a confidence under 50: no legible letter or
// figure of body text is that small) take no part.
std::vector<ScanLine> _words_to_lines(const Woerter& words);
// The fragments of each row (neighbours in the list whose middles, the median of their words'
// middles, lie within half the larger median word height of the row's first) put in their order
// from left to right, and those that the other page reads as one line (its key is the fragments'
// keys joined by blanks) joined into one fragment, on both pages: a justified line with wide gaps
// is cut by one scan and not by the other, and a pixel of difference in the tops must not change
// the order of a row's fragments.
void _fragmente_angleichen(std::vector<ScanLine>& alte, std::vector<ScanLine>& neue);
// Runs of three or more consecutive one-character words become one word (the first word's record
// with the joined texts and the run's right, top and bottom edges).
Woerter _merge_spaced_runs(const Woerter& words);
// Lower case, letters and digits only.
std::u32string _norm(std::u32string_view text);
// A word with a digit and more digits than letters, or more than two digits.
bool _guarded(std::u32string_view word);
// _norm of the word; for an unguarded word with every 0 read as o.
std::u32string _fold(std::u32string_view word);
// Lower case, ß as ss, letters only.
std::u32string _letters(std::u32string_view text);
// The digits of each guarded word of the line, joined by "|"; a letter that looks like a figure
// (O o, I l, Z, S, B) beside a figure counts as that figure ("AS346" is a reading of "A5346").
std::u32string _digit_guard(const ScanLine& line);
// The folds of the words whose _norm is not empty, joined by one blank.
std::u32string _line_key(const ScanLine& line);
// Same digit guards and letters similar enough (0.86, or 0.6 when both are fine print).
bool _noise_equal(const ScanLine& a, const ScanLine& b);
// The words of two readings of a line that differ in a real word: the words of the line pair
// aligned by their folds, every changed stretch tested as _WORT_AEHNLICH says, and the old and
// new words from the first to the last real change returned. Nothing when every changed stretch
// is a reading difference.
std::optional<std::pair<Woerter, Woerter>> _wortwechsel(const ScanLine& a, const ScanLine& b);
// 1.0 for two empty keys, else the similarity of the two keys as character strings.
double _pair_score(const ScanLine& a, const ScanLine& b);

struct Blockpaarung {
    std::vector<std::pair<std::size_t, std::size_t>> paare;  // (old, new), ascending
    std::vector<std::size_t> alte_frei, neue_frei;            // ascending
};
// The order-keeping pairing of largest summed pair score, pairs scoring under 0.42 not allowed;
// ties go to pairing, then to leaving the old line unpaired.
Blockpaarung _align_block(std::span<const ScanLine> alte, std::span<const ScanLine> neue);
// The pairing of two pages in the new page's reading order; covers every line once. A pair is
// "noise" when it passes the noise test and _wortwechsel finds no real word change in it.
std::vector<Zeilenpaar> _pair_lines(const std::vector<ScanLine>& alte, const std::vector<ScanLine>& neue);
// Word equality for trimming: _norm forms when either word is guarded, else folds.
bool _tok_match(std::u32string_view alt, std::u32string_view neu);
// The changed middle of a pair: the words left after taking off the words that match pairwise
// at the start and then at the end, and then at either end a word the other reading has in two
// or three pieces (their folds joined equal its fold).
std::pair<Woerter, Woerter> _trim_pair(const ScanLine& a, const ScanLine& b);
// How many words _trim_pair takes off at the start and at the end.
std::pair<std::size_t, std::size_t> _trim_grenzen(const ScanLine& a, const ScanLine& b);

// --- change items ----------------------------------------------------------------------------------

// The image under the line's box widened by margin on every side, cut to the image (a view, not a
// copy); nothing when that is empty.
std::optional<cv::Mat> _strip(const cv::Mat& grau, const ScanLine& line, int margin = 6);
// The place (top left) in the grey field where the grey pattern lies best: the largest normalised
// correlation of both mean-free (as cv::TM_CCOEFF_NORMED), the first in reading order of equal
// ones. A pattern as large as a line strip is first searched on both halved, then at full size
// within two pixels of the (at most four) halved places within 0.05 of the best; small patterns,
// small searches and a pattern of one grey are searched whole.
cv::Point _beste_stelle(const cv::Mat& feld, const cv::Mat& muster);
// Otsu's threshold (the first of the largest between-class variances, 127 when none is defined):
// 1 for every pixel at or below it.
cv::Mat _otsu_binary_inv(const cv::Mat& grau);
// Set where any pixel within r rows and r columns is set (outside the image counts as unset).
cv::Mat _dilate_bool(const cv::Mat& maske, int r = 2);
// The share of ink found on one line only after laying the old strip over the new one: the old
// strip is the place of the new strip's size that matches it best (OpenCV's normalised
// correlation) within 30 pixels plus half the difference of the line widths sideways and 12
// pixels plus half the difference of the line heights up and down of the old line's middle. 0.0 below 2025 pixels of differing or one-sided
// ink.
double _graphic_residual(const cv::Mat& alt_grau, const cv::Mat& neu_grau, const ScanLine& a, const ScanLine& b);
// (rows, columns) by which the old mask must move to lie on the new one: each the first best lag
// of -60 .. +60 of the mean-free ink profiles; 0 for a profile without variation.
std::pair<int, int> _seitenversatz(const cv::Mat& alt, const cv::Mat& neu);
// The mask moved by (dy, dx); vacated pixels unset.
cv::Mat _verschieben(const cv::Mat& maske, int dy, int dx);
// "oberer Rand, rechts" and the like for the centre of the box on a page of that size; German for
// "de", English for every other language.
std::string _lage_bezeichnung(const Kasten& box, double breite, double hoehe, std::string_view lang);
// The "graphic_aussen" items of a page pair: ink that came or went outside every text line and
// the page margin, found on quarter-size pages in cells of 8 x 8 after laying the pages over each
// other row by row, each row moved by the shift of the nearest line both pages read alike (the
// page's shift where there is none), ink of one page counting only where the other has none
// within one reduced pixel sideways and two up or down. No items on any failure. seite counts
// from 1.
std::vector<ScanItem> _restflaechen_befunde(const cv::Mat& alt_grau, const cv::Mat& neu_grau,
                                            const std::vector<ScanLine>& alte, const std::vector<ScanLine>& neue,
                                            std::string_view lang, int seite);
// The mean confidence of the words that carry one (0 or more) and their number; 100 when none does.
std::pair<double, int> _mittlere_sicherheit(const Woerter& words);
// The box around the words, else the fallback line's box, else nothing.
std::optional<Kasten> _bbox(const Woerter& words, const ScanLine* fallback);
// Whether a key of at least 6 characters (blanks left out) is found on the other page: inside one
// of its keys, holding one of 6 or more characters, or 62 % alike to one of 12 or more.
bool _contained(std::u32string_view key, const std::vector<std::u32string>& andere);
// The old page image of an old line that lies on another page than the pair's old page (a line
// paired over a page break), nullptr for a line of the pair's old page.
using Altseiten = std::function<const cv::Mat*(const ScanLine&)>;
// Lines a page break moved between two neighbouring page pairs (in reading order, pages of one
// version only between them left aside): the lines only the old page of the first pair holds are
// paired with those only the new page of the second pair holds (lines pushed onto the next
// page), and the lines only the old page of the second pair holds with those only the new page
// of the first pair holds (lines pulled back), as _pair_lines pairs two pages. A line found on
// both sides leaves the pairing of its old page and stands in that of its new page in its new
// line's place: read alike, as "equal" or "noise"; changed on its way (a pair scoring at least
// 0.7), as "umbruch". Its old line then lies on the other page (see Altseiten). Lines paired only
// by their order stay as they were.
void _ueber_seitenumbruch(std::vector<Zeilenpaar>& erste, std::vector<Zeilenpaar>& zweite);
// The items of a line pairing, sorted by y_ref. Words of one page only (an added or removed line,
// the words left of a changed line after trimming) are no change where their ink lies at their
// place on the other page, found from the nearest unchanged line pair; two lines paired only by
// their order in a changed block that do not lie at one place are a removed and an added line;
// wording items close to each other whose joined wordings share words at their ends are one
// change (words that moved onto the next line), or none when only words moved. A line read alike
// on both pages whose readings still differ in a character (punctuation, case, a letter) gives a
// wording item of its own where both readings are sure of the character and the ink under it
// differs (_ZEICHEN_SICHER, _ZEICHEN_FLECK), or where a mark turned into another one with the
// ink of both marks stacked at its place (_ZEICHEN_TAUSCH_SICHER); so does such a character in
// the words a changed line keeps at its start or end. A pair whose old line lies on another old
// page (altseiten) has its ink compared with that page and is a changed line wherever the two
// lie ("umbruch").
std::vector<ScanItem> _collect_items(const std::vector<Zeilenpaar>& pairs, const cv::Mat& alt_grau,
                                     const cv::Mat& neu_grau, std::string_view lang,
                                     const std::vector<std::u32string>& alte_keys,
                                     const std::vector<std::u32string>& neue_keys, const Altseiten& altseiten = nullptr);

}  // namespace quarvel::ocr

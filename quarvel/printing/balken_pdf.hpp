// Change bars in the left margin of a finished redline PDF, beside every marked line the survey
// (balken_erhebung) finds, proven afterwards on the written file; the note on the first page of
// the report appendix; and the compaction of page contents a rewrite left uncompressed.
//
// Every change is written completely to a side file beside the PDF (its full name plus
// ".balken", ".kennzeichen", ".hinweis" or ".verdichtet") and only then moved over it; a failure
// leaves the PDF as it was. The first bar pass appends an incremental update, so the printed
// bytes stay a prefix of the result; later passes and the fall-back rewrite the file.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/printing/balken_erhebung.hpp"

class QPDFPageObjectHelper;

namespace quarvel::printing {

inline constexpr double _STAERKE = 2.2;
inline constexpr double _ABSTAND = 12.0;
inline constexpr double _MINDEST_X = 6.0;
inline constexpr double _LAGENTOLERANZ = 2.5;
inline constexpr int _HOECHSTE_DURCHGAENGE = 3;
inline constexpr double _ZEITGRENZE = 420.0;
inline constexpr std::string_view _KENNZEICHEN = "/SemvoraBalken";

// What one call of balken_nachtragen did and found.
struct Balkenbefund {
    bool geaendert = false;  // the file was changed
    // 0 every marked line before the appendix has its bar (or there was nothing to draw), n > 0
    // that many lack one, -1 not verifiable.
    int offen = 0;
    std::optional<int> anhang;  // the first appendix page (from 0) found
    std::string schreibweg;     // why the incremental write was not used; empty when it was
    std::pair<int, int> verknuepfungen{0, 0};  // link annotations before and after the last bar write
    // The last survey: its marking rests on one reader only, or on pages one-sided or unresolved,
    // and why (empty when both readers agreed).
    bool einseitig = false;
    std::string grund;
};

// Adds the bars (at most three passes, one deadline of _ZEITGRENZE seconds) and marks the file
// as done. lang, when given, sets a missing /Lang. Never throws. Every call keeps its state to
// itself, so files may be finished on several threads at once.
Balkenbefund balken_nachtragen(const std::filesystem::path& pdf_pfad, const std::optional<std::string>& lang = std::nullopt);

// Prints text in the deletion colour onto the first appendix page, where there is room. True
// when it was printed. Never throws.
bool hinweis_auf_anhang(const std::filesystem::path& pdf_pfad, const std::string& text);

// Compresses uncompressed page content streams; the bytes saved (0 when nothing was written).
// Never throws.
long long pdf_verdichten(const std::filesystem::path& pdf_pfad);
// Page content streams without a filter holding more than 256 bytes; -1 when the file cannot
// be read.
int unverdichtete_inhaltsstroeme(const std::filesystem::path& pdf_pfad);

// The first page (from 0) of the report appendix, searched from the last page; nothing when
// there is none.
std::optional<int> _anhang_beginn(const std::filesystem::path& pdf_pfad);
// The link annotations of these pages.
int _verknuepfungen_zaehlen(const std::vector<QPDFPageObjectHelper>& seiten);

// The pieces of a run, for the tests.
double _balkenlage(double rand);
// The marked lines of a page that no stroke at bar position x covers.
std::vector<MarkierteZeile> _offene_zeilen(const Seitenangaben& seite, double x);
// The content operators of one line's bar (Latin-1 text).
std::string _balken_anweisungen(double x, double oben, double unten, double seitenhoehe,
                                const std::vector<std::string>& farben);
// The first baseline of the appendix note (PDF coordinates) for a page of height H whose text
// spans from t (highest top) down to b (lowest bottom), for a block of the given height.
double _hinweis_grundlinie(double H, std::optional<double> t, std::optional<double> b, double block);

}  // namespace quarvel::printing

// The change-bar survey of a printed redline PDF: which printed lines carry marked text (a
// character in one of the change colours, or a stroked frame in one beside it), where each
// page's text begins on the left, and which narrow vertical strokes a page already has.
//
// Every page is read by two independent front ends of the PDF library, and their results are
// merged page by page, so that the bars do not rest on one reader succeeding everywhere:
//   - the text reader: the library's own text extraction (characters with their word's colour,
//     baseline and font size), with the painted paths for frames and strokes;
//   - the layout reader: the glyph and path records of base/pdf_read.
// Long documents are read by the layout reader in parallel: up to three child processes of the
// program itself ("--balken-erhebung", erhebung_kind) take page ranges while this process reads
// the first one.
//
// Positions are points, vertically from the top edge of the page downwards.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quarvel::printing {

// One marked printed line: its vertical extent and the kinds of its marks ("del", "ins",
// "move", "fmt", "num", "style").
struct MarkierteZeile {
    double oben = 0, unten = 0, mitte = 0;
    std::set<std::string> arten;
    friend bool operator==(const MarkierteZeile&, const MarkierteZeile&) = default;
};

// A narrow vertical graphic on a page, whoever drew it: centre x and vertical extent.
struct Strich {
    double x = 0, oben = 0, unten = 0;
    friend bool operator==(const Strich&, const Strich&) = default;
};

// What the survey found on one page.
struct Seitenangaben {
    double breite = 0, hoehe = 0;
    double rand = 56.0;  // left text edge
    std::vector<MarkierteZeile> zeilen;
    std::vector<Strich> striche;
    long zeichen = 0;                   // characters counted (the layout reader: non-blank ones)
    std::optional<long> zeichen_roh;    // layout reader: all characters
    bool unsicher = false;              // text reader: no character on a page that draws text
    bool einseitig = false;             // merged: the marking rests on one reader
    bool ungeklaert = false;            // merged: neither reader found characters
    friend bool operator==(const Seitenangaben&, const Seitenangaben&) = default;
};

// A mark: one marked character or one piece of a frame.
struct Marke {
    double oben = 0, unten = 0;
    std::string art;
};

// The deadline of a bar run has passed. Like a cancellation it is no Error and no
// std::exception: it passes every ordinary failure handler of the survey.
class Zeitgrenze {
public:
    const char* what() const noexcept { return "Frist des Aenderungsbalken-Nachtrags verstrichen"; }
};

inline constexpr double _ZEILENTOLERANZ = 3.0;
inline constexpr double _RAHMEN_MINDESTSTAERKE = 1.2;
inline constexpr double _RAHMEN_MINDESTHOEHE = 8.0;
inline constexpr double _RAHMEN_STUECK = 30.0;
inline constexpr double _STRICH_HOECHSTE_BREITE = 6.0;
inline constexpr double _MINDESTLAENGE = 4.0;
inline constexpr double _HOECHSTLAENGE = 45.0;
inline constexpr double _VERSALANTEIL = 0.75;
inline constexpr double _UNTERLAENGE = 0.25;
inline constexpr int _VERTEILUNG_AB_SEITEN = 24;
inline constexpr int _VERTEILUNG_HOECHSTENS = 4;
inline constexpr std::chrono::seconds _VERTEILUNG_FRIST{240};

// The colour as six upper-case hexadecimal digits: one component is grey, three RGB, four CMYK
// (components 0 to 1); nothing for any other count or a component that is no finite number.
std::optional<std::string> _hex_aus_farbe(const std::vector<double>& farbe);
// The mark kind of a colour ("del" for C00000 ...), or nothing when it is no change colour.
std::optional<std::string> _art_der_farbe(const std::string& hex);
// The bar colours of a line with these kinds.
std::vector<std::string> _farben_der_zeile(const std::set<std::string>& arten);

// Marks grouped into lines (sorted by top; a mark joins the most recently opened line when
// their middles lie at most _ZEILENTOLERANZ apart).
std::vector<MarkierteZeile> _zeilen_aus_marken(std::vector<Marke> marken);
// A stroked path in a change colour: its vertical extent cut into marks of _RAHMEN_STUECK.
// Nothing when it is no frame (line width, height or colour).
std::vector<Marke> _rahmenmarke(double oben, double unten, double linienbreite, const std::optional<std::string>& hex);
// A graphic that is a stroke by its box; nothing otherwise.
std::optional<Strich> _als_strich(double x0, double x1, double oben, double unten);
bool _derselbe_strich(const Strich& a, const Strich& b);
// The page-by-page merge of the text reader's (a) and the layout reader's (b) pages.
std::vector<Seitenangaben> _seiten_vereinigen(const std::optional<std::vector<Seitenangaben>>& a,
                                              const std::optional<std::vector<Seitenangaben>>& b);

// The run cache: what the surveys of one bar run on one file already read.
struct Laufspeicher {
    std::map<int, std::vector<std::vector<MarkierteZeile>>> zeilen;  // page count -> merged lines per page
    std::optional<std::vector<std::pair<double, std::vector<MarkierteZeile>>>> layout;  // rand, lines
    std::optional<std::pair<int, std::optional<int>>> anhang;  // page count, first appendix page
};

// One bar run on one file (balken_nachtragen makes one per call): its deadline, its cache and
// what its surveys found. The survey functions take the run they belong to; without one there is
// no deadline, no cache and nothing is kept, so runs on other threads never meet.
struct Balkenlauf {
    // Passed: the survey throws Zeitgrenze at its next page.
    std::optional<std::chrono::steady_clock::time_point> frist;
    Laufspeicher speicher;
    // The last survey: whether its marking rests on one reader only (or on pages one-sided or
    // unresolved) and why, empty when both readers agreed.
    bool einseitig = false;
    std::string grund;
    std::string pdfium_grund;  // why the text reader gave nothing
    std::string layout_grund;  // why the layout reader gave nothing
    // The last direct survey: how many processes took part, and why it was not spread (empty
    // when it was).
    int prozesse = 1;
    std::string unverteilt_grund;
};

// Throws Zeitgrenze when the run's deadline has passed.
void _frist_pruefen(const Balkenlauf* lauf);

// The readers.
std::optional<std::vector<Seitenangaben>> _erhebung_pdfium(const std::filesystem::path& pdf_pfad,
                                                           Balkenlauf* lauf = nullptr);
std::vector<Seitenangaben> _erhebung_layoutleser(const std::filesystem::path& pdf_pfad, Balkenlauf* lauf = nullptr);

// How the layout reader spreads a long document over child processes. programm is the
// executable started with "--balken-erhebung" (the program's own when empty); frist bounds the
// wait for each child.
struct Verteilung {
    std::filesystem::path programm;
    std::chrono::milliseconds frist = _VERTEILUNG_FRIST;
};
// The pages of a document that is rotated or whose media box is off the origin: the direct path
// declines it and the page model surveys it.
class NichtGeeignet {
public:
    const char* what() const noexcept { return "Seite fuer den direkten Weg nicht geeignet"; }
};
std::vector<Seitenangaben> _erhebung_direkt(const std::filesystem::path& pdf_pfad, const Verteilung& verteilung = {},
                                            Balkenlauf* lauf = nullptr);
std::vector<Seitenangaben> _erhebung_direkt_bereich(const std::filesystem::path& pdf_pfad, int von = 0,
                                                    std::optional<int> bis = std::nullopt,
                                                    const Balkenlauf* lauf = nullptr);
std::optional<std::vector<Seitenangaben>> _erhebung_direkt_verteilt(const std::filesystem::path& pdf_pfad,
                                                                    int seitenzahl, int prozesse,
                                                                    const Verteilung& verteilung = {},
                                                                    const Balkenlauf* lauf = nullptr);
std::vector<std::pair<int, int>> _bereiche(int seitenzahl, int prozesse);

// The survey of a file: both readers merged (the layout reader alone with ohne_pdfium, taking
// the cached lines of the run when there are). Empty when nothing could be read. Only Zeitgrenze
// passes through.
std::vector<Seitenangaben> _erhebung(const std::filesystem::path& pdf_pfad, bool ohne_pdfium = false,
                                     Balkenlauf* lauf = nullptr);

// The child "--balken-erhebung": argv holds the PDF path, the first page (from 0), the end page
// (exclusive) and the result file. Exit code 0 after "seiten" or "nicht_geeignet", 1 after
// "fehler", 2 for wrong arguments (nothing written), 3 when the result file cannot be written.
// The result file is only ever created: a file already under that name is left untouched (3).
int erhebung_kind(const std::vector<std::string>& argv);

// The number of pages as the PDF object reader counts them; 0 when the file cannot be read.
int _seitenzahl(const std::filesystem::path& pdf_pfad);

}  // namespace quarvel::printing

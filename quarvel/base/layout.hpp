// The flowing-document layer every PDF writer of the program shares: a story of elements
// (paragraphs with inline styles, spacers, page breaks, groups kept together, tables, images)
// is poured into the frames of a page template, page after page, and drawn with cairo and
// pango into a PDF. While it lays out, the layer records what cairo cannot write soundly
// itself: named destinations placed in the text, link rectangles, outline entries and lines
// drawn as artifacts (change bars); pdf_write adds them to the finished file.
//
// Coordinates while laying out and drawing are points from the top left corner of the page
// (y grows downwards); the records handed to pdf_write are converted to PDF user space. Text is
// UTF-8 and shaped by pango at 72 dpi, so one pango point is one PDF point. Fonts are families
// as fontconfig knows them ("DejaVu Sans"); a family fontconfig does not have is substituted by
// fontconfig's own rules.
//
// A paragraph keeps a fixed leading: line i of a paragraph has its baseline at
// font size + i × leading below the paragraph's top, whatever the sizes inside the line, and a
// paragraph of n lines is n × leading high. It splits between lines at a frame's end.
//
// Elements are shared: a story can be laid out again after a failed attempt (with other
// elements left out), and the parts of a split element refer to the original's content.
//
// Besides the families fontconfig knows, a writer may set text in families of its own name:
// the four font files of a family registered under a name (schriftfamilie_anmelden), or a name
// standing for another family (schriftname_setzen).
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/error.hpp"
#include "quarvel/base/pdf_write.hpp"

namespace quarvel::layout {

inline constexpr double CM = 72.0 / 2.54;
inline constexpr double A4_BREITE = 21.0 * CM;
inline constexpr double A4_HOEHE = 29.7 * CM;

// A colour with components from 0 to 1.
struct Farbe {
    double r = 0;
    double g = 0;
    double b = 0;
    // Six hexadecimal digits, optionally after "#", in either case; no value for anything else.
    static std::optional<Farbe> aus_hex(std::string_view hex);
    friend bool operator==(const Farbe&, const Farbe&) = default;
};

// Decoration lines of inline text. doppelt: two lines 0.5 pt wide, 0.9 pt apart; gepunktet
// (underline only): one line 0.6 pt wide, 0.15 × the leading below the baseline, dashed 0.8 pt
// on, 1.6 pt off. einfach: the usual line, 0.05 × the font size wide, an underline 0.125 × the
// font size below the baseline and a strike-through 0.25 × the font size above it.
enum class Linie { keine, einfach, doppelt, gepunktet };

enum class Ausrichtung { links, mitte, rechts, block };

// The inline style of a stretch of text; every field without a value takes the paragraph
// style's.
struct Zeichen {
    std::optional<std::string> familie;
    std::optional<double> groesse;
    std::optional<bool> fett;
    std::optional<bool> kursiv;
    std::optional<Farbe> farbe;
    std::optional<Farbe> hintergrund;
    Linie unterstrich = Linie::keine;
    Linie durchstrich = Linie::keine;
    std::optional<Farbe> linienfarbe;  // of underline and strike-through; default the text colour
    double hebung = 0;                 // baseline raised by this many points (superscript)
    std::string verweis;               // the named destination this text links to
};

// A stretch of text with its style. ziel places a named destination at the start of the
// stretch (the text may then be empty).
struct Stueck {
    std::string text;
    Zeichen zeichen;
    std::string ziel;
};

using Text = std::vector<Stueck>;

// A marker hung before the first line of a paragraph (a list number, a bullet): set on the
// first line's baseline at einzug from the left edge of the paragraph's box, in its own face
// and colour (an empty familie or a groesse of 0 take the paragraph's), while the line's text
// begins where the indents put it. The later parts of a split paragraph have none.
struct Marke {
    std::string text;
    double einzug = 0;
    std::string familie;
    double groesse = 0;
    bool fett = false;
    Farbe farbe{};
};

struct Absatzstil {
    std::string name;
    std::string familie = "DejaVu Sans";
    double groesse = 10;
    double zeilenabstand = 12;
    bool fett = false;
    bool kursiv = false;
    Farbe farbe{};
    Ausrichtung ausrichtung = Ausrichtung::links;
    double einzug_links = 0;
    double einzug_rechts = 0;
    double einzug_erste = 0;  // first line, relative to einzug_links (negative: hanging)
    double abstand_vor = 0;
    double abstand_nach = 0;
    // Lines break only where the text allows (blanks, and where the line-breaking rules of the
    // language allow, a hyphen shown at a soft or a real hyphen); a word wider than the whole
    // line is the only one divided inside. Otherwise a word that does not fit the rest of a line
    // may be divided at any character, without a hyphen.
    bool woerter_ganz = false;
    std::string sprache;  // language of the text ("de", "en", ...) for the line-breaking rules
    std::optional<Marke> marke;
};

// Registers the font files of one family (regular, bold, italic, bold italic, in this order)
// under a name of the program's own: text set in that name (with its bold and italic) uses
// these files, whatever family they call themselves. Returns false, registering nothing, when a
// file cannot be read as a font. The registration holds for the life of the process; a name
// registered again takes the new files.
bool schriftfamilie_anmelden(const std::string& name, const std::array<std::filesystem::path, 4>& dateien);
// A name of the program's own that stands for a family fontconfig knows (and substitutes as it
// does for any family), such as "Times-Roman" for "Times".
void schriftname_setzen(const std::string& name, const std::string& familie);
// Whether a name was registered or set by one of the two calls above.
bool schriftname_bekannt(std::string_view name);

// The story cannot be laid out: an element is larger than an empty frame and cannot be split,
// or an image cannot be read.
class LayoutFehler : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "LayoutFehler"; }
};

class Leinwand;

// One element of a story.
class Baustein {
public:
    virtual ~Baustein() = default;
    // Lays the element out for the width and returns its height.
    virtual double umbrechen(Leinwand& leinwand, double breite) = 0;
    // After umbrechen with the same width: a first part that fits into hoehe and the rest, or
    // nothing when no part fits (the element then goes to the next frame). The default never
    // splits.
    virtual std::vector<std::shared_ptr<Baustein>> teilen(Leinwand& leinwand, double breite, double hoehe);
    // Draws the element laid out last with its top left corner at (x, y).
    virtual void zeichnen(Leinwand& leinwand, double x, double y) = 0;
    virtual double abstand_vor() const { return 0; }
    virtual double abstand_nach() const { return 0; }
    // Drops what the element keeps of its last layout for drawing; the next umbrechen makes it
    // anew. A table, which measures all its rows before it draws a page, calls it on the
    // contents of its cells after measuring and after drawing them.
    virtual void freigeben() {}
    // The width the element's widest piece that it never divides needs (a whole word of a
    // paragraph that keeps its words whole); 0 when it can be divided anywhere.
    virtual double mindestbreite(Leinwand&) { return 0; }
};

using Story = std::vector<std::shared_ptr<Baustein>>;

// What the drawing hook of a paragraph sees: its box, its leading and, per line from the
// top, the stretches with visible text on that line in text order.
struct Absatzbild {
    double x = 0;
    double y = 0;
    double breite = 0;
    double hoehe = 0;
    double zeilenabstand = 0;
    std::vector<std::vector<const Stueck*>> zeilen;
};

class Absatz : public Baustein {
public:
    Absatz(Text text, Absatzstil stil);
    ~Absatz() override;

    const Text& text() const { return text_; }
    const Absatzstil& stil() const { return stil_; }

    // Outline entries made when the paragraph (its first part) is drawn, after its
    // destinations are placed.
    std::vector<pdf_write::Gliederungseintrag> gliederung;
    // Called after the text is drawn; every part of a split paragraph keeps it.
    std::function<void(Leinwand&, const Absatzbild&)> nachher;

    double umbrechen(Leinwand& leinwand, double breite) override;
    std::vector<std::shared_ptr<Baustein>> teilen(Leinwand& leinwand, double breite, double hoehe) override;
    void zeichnen(Leinwand& leinwand, double x, double y) override;
    double abstand_vor() const override { return stil_.abstand_vor; }
    double abstand_nach() const override { return stil_.abstand_nach; }
    void freigeben() override { satz_.reset(); }
    double mindestbreite(Leinwand& leinwand) override;

    struct Satz;

private:
    // The number of lines of the last layout (of this part).
    int zeilenzahl() const;

    Text text_;
    Absatzstil stil_;
    bool fortsetzung_ = false;  // a later part of a split paragraph: no first-line indent
    std::shared_ptr<Satz> satz_;
    int zeilen_bis_ = -1;       // a first part draws only the lines before this one
};

// Vertical space; dropped at the top of a frame like any space before.
class Abstand : public Baustein {
public:
    explicit Abstand(double hoehe) : hoehe_(hoehe) {}
    double umbrechen(Leinwand&, double) override { return 0; }
    void zeichnen(Leinwand&, double, double) override {}
    double abstand_vor() const override { return hoehe_; }

private:
    double hoehe_;
};

// Ends the page, unless nothing was drawn on it yet.
class Seitenumbruch : public Baustein {
public:
    double umbrechen(Leinwand&, double) override { return 0; }
    void zeichnen(Leinwand&, double, double) override {}
};

// An element without extent that runs a function when the flow reaches it, while the page that
// holds the elements before it is being filled: a page begun after it (by a page break, say)
// already sees what the function did in its bei_seite.
class Wegmarke : public Baustein {
public:
    explicit Wegmarke(std::function<void()> erreicht) : erreicht_(std::move(erreicht)) {}
    double umbrechen(Leinwand&, double) override { return 0; }
    void zeichnen(Leinwand&, double, double) override {}
    void erreichen() const {
        if (erreicht_) erreicht_();
    }

private:
    std::function<void()> erreicht_;
};

// Elements that go to the next frame together when they do not fit into what is left of the
// current one; larger than a whole frame, they flow as usual.
class ZusammenHalten : public Baustein {
public:
    explicit ZusammenHalten(Story inhalt) : inhalt_(std::move(inhalt)) {}
    double umbrechen(Leinwand& leinwand, double breite) override;
    std::vector<std::shared_ptr<Baustein>> teilen(Leinwand& leinwand, double breite, double hoehe) override;
    void zeichnen(Leinwand& leinwand, double x, double y) override;
    double abstand_vor() const override;
    double abstand_nach() const override;

private:
    Story inhalt_;
    std::vector<double> hoehen_;
};

// The pixel width and height of a PNG or JPEG file; nothing when it cannot be read as one.
std::optional<std::pair<int, int>> bildpixel(const std::filesystem::path& datei);

// A PNG or JPEG file drawn at the given size.
class Bild : public Baustein {
public:
    Bild(std::filesystem::path datei, double breite, double hoehe, Ausrichtung lage = Ausrichtung::links);
    double umbrechen(Leinwand& leinwand, double breite) override;
    void zeichnen(Leinwand& leinwand, double x, double y) override;

private:
    std::filesystem::path datei_;
    double breite_;
    double hoehe_;
    Ausrichtung lage_;
    double rahmenbreite_ = 0;
};

// A text set in the table's own font (Tabellenstil::familie ...) and not kept as an element of
// its own: the cheap form of a cell that holds a plain text. It is one leading high, as a one-line
// paragraph in the same font, and looks like one; a text wider than the cell runs over its edge.
// Wrapped (umbrechen), it breaks at blanks and after hyphens inside words (not before a digit), a
// word wider than the cell at its characters, and is as many leadings high as it has lines, like
// a paragraph.
// Text of the Latin, Greek and Cyrillic blocks that the font covers is placed glyph by glyph
// without kerning; any other text, and text with line breaks or tabs, is set by pango.
struct Schlicht {
    std::string text;
    bool fett = false;
    std::optional<Farbe> farbe;             // default the table's text colour
    Ausrichtung lage = Ausrichtung::links;  // within the cell (block counts as links)
    bool unterstrichen = false;             // the usual lines of Linie::einfach in the text colour
    bool durchgestrichen = false;
    bool umbrechen = false;
};

struct Zelle {
    Story inhalt;
    int spanne = 1;  // the number of columns the cell covers
    // The number of rows the cell covers. The rows below keep a cell at each position it covers;
    // those cells are neither drawn nor measured.
    int zeilen = 1;
    // Drawn instead of inhalt when set.
    std::optional<Schlicht> schlicht;
    // Named destinations placed at the cell's top left corner when it is drawn.
    std::vector<std::string> ziele;
};

using Tabellenzeile = std::vector<Zelle>;

struct Tabellenstil {
    double polster_links = 0;
    double polster_rechts = 0;
    double polster_oben = 0;
    double polster_unten = 0;
    double gitter = 0;  // width of the lines around every cell; 0 = no lines
    Farbe gitterfarbe{};
    std::optional<Farbe> kopf_hintergrund;  // background of the header rows
    bool mittig = false;                    // cell contents centred vertically, else at the top
    Ausrichtung lage = Ausrichtung::mitte;  // the table's place in the frame
    // The font of plain strings (Zelle::schlicht).
    std::string familie = "DejaVu Sans";
    double groesse = 10;
    double zeilenabstand = 12;
    Farbe farbe{};
    // A column narrower than the widest word its cells keep whole (Baustein::mindestbreite)
    // grows to it, at the expense of the columns with room to spare; the table keeps its width.
    // A word wider than half the table asks for nothing.
    bool spalten_nach_woertern = false;
};

// A background rectangle over the cells of rows erste_zeile to letzte_zeile and columns
// erste_spalte to letzte_spalte (from 0, inclusive; header rows count), drawn before the
// contents and the lines. A part of a split table draws what falls on its rows.
struct Hintergrund {
    std::size_t erste_zeile = 0;
    std::size_t letzte_zeile = 0;
    std::size_t erste_spalte = 0;
    std::size_t letzte_spalte = 0;
    Farbe farbe{};
};

// What the drawing hook of a table sees: its box, the row boundaries from the top (one more
// than rows) and the rows drawn, header rows first.
struct Tabellenbild {
    double x = 0;
    double y = 0;
    double breite = 0;
    std::vector<double> grenzen;
    std::vector<const Tabellenzeile*> zeilen;
};

// A table of fixed column widths. It splits between rows, where it can outside cells that cover
// several rows; its first kopfzeilen rows are repeated at the top of every part. A cell covering
// several rows is as high as its rows together (the last of them grows when its content needs
// more); a part that begins inside such a cell shows the rest of its area empty. Row heights are
// measured once per build, so a long table splits in time proportional to its rows. A row larger
// than a frame cannot be laid out.
class Tabelle : public Baustein {
public:
    Tabelle(std::vector<Tabellenzeile> zeilen, std::vector<double> spalten, Tabellenstil stil, int kopfzeilen = 0,
            std::vector<Hintergrund> hintergruende = {});

    // Called after the table (each part of it) is drawn.
    std::function<void(Leinwand&, const Tabellenbild&)> nachher;

    double umbrechen(Leinwand& leinwand, double breite) override;
    std::vector<std::shared_ptr<Baustein>> teilen(Leinwand& leinwand, double breite, double hoehe) override;
    void zeichnen(Leinwand& leinwand, double x, double y) override;

    struct Daten;

private:
    Tabelle(std::shared_ptr<Daten> daten, std::size_t von, std::size_t bis);
    std::shared_ptr<Daten> daten_;
    // The rows of this part after the header rows, from von to before bis.
    std::size_t von_ = 0;
    std::size_t bis_ = 0;
    double rahmenbreite_ = 0;
};

// One line of a contents list: a heading's title at its level, the named destination the heading
// places, and the page that destination had in the last build (0 before the first).
struct Verzeichniseintrag {
    int ebene = 0;
    std::string titel;
    std::string ziel;
    int seite = 0;
    friend bool operator==(const Verzeichniseintrag&, const Verzeichniseintrag&) = default;
};

// A contents list: one entry per heading registered with eintragen, each in the paragraph style of
// its level (a deeper level takes the last style; einzug_links indents it), its title wrapped at
// blanks, dot leaders from the end of its last line to its page number, right-aligned at the
// frame's edge; the whole entry links to its destination. The pages come from an earlier build
// of the same story (setzen with the list), so the list needs a build more than the story
// itself; a number is drawn only once it is known. It splits between entries.
class Verzeichnis : public Baustein {
public:
    explicit Verzeichnis(std::vector<Absatzstil> stile);

    void eintragen(int ebene, std::string titel, std::string ziel);
    const std::vector<Verzeichniseintrag>& eintraege() const;
    // Takes each entry's page from the destinations of a build; true when any page changed.
    bool seiten_uebernehmen(const pdf_write::Fertigstellung& zusaetze);

    double umbrechen(Leinwand& leinwand, double breite) override;
    std::vector<std::shared_ptr<Baustein>> teilen(Leinwand& leinwand, double breite, double hoehe) override;
    void zeichnen(Leinwand& leinwand, double x, double y) override;

    struct Daten;

private:
    Verzeichnis(std::shared_ptr<Daten> daten, std::size_t von, std::size_t bis);
    std::shared_ptr<Daten> daten_;
    std::size_t von_ = 0;
    std::size_t bis_ = 0;  // the entries of this part; bis_ == 0 in the whole list: all of them
    // The lines of each entry of this part as laid out last (byte ranges of its title).
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> zeilen_;
    double breite_ = 0;
};

// One frame of a page: the area the story flows into, from the top left of the page.
struct Rahmen {
    double x = 0;
    double y = 0;
    double breite = 0;
    double hoehe = 0;
};

struct Seitenvorlage {
    double breite = A4_BREITE;
    double hoehe = A4_HOEHE;
    std::vector<Rahmen> rahmen;  // filled in order, then the next page
    // Drawn when a page begins (header, footer).
    std::function<void(Leinwand&)> bei_seite;
};

// A template with one frame inside the margins.
Seitenvorlage seitenvorlage(double breite, double hoehe, double links, double rechts, double oben, double unten);

struct Satzergebnis {
    std::string pdf;                    // the drawn document
    pdf_write::Fertigstellung zusaetze;  // destinations, links, outline and artifacts recorded
    int seiten = 0;
};

// Lays the story out and draws it. Throws LayoutFehler when it cannot be laid out.
Satzergebnis setzen(const Story& story, const Seitenvorlage& vorlage);

// Lays out and draws the story until the contents list in it shows the pages its headings got:
// each build hands the destinations' pages to the list, and the story is built again while any
// of them changed, at most hoechstens times (LayoutFehler when the pages do not settle).
Satzergebnis setzen(const Story& story, const Seitenvorlage& vorlage, Verzeichnis& verzeichnis, int hoechstens = 6);

// The width of a text drawn as a plain string (Schlicht) in the font, in points; outside any
// build, on the calling thread.
double schlichtbreite(std::string_view text, const std::string& familie, double groesse, bool fett = false);

// Width of a single line of text in the font, measured outside any build exactly as
// Leinwand::textbreite measures it (for writers that fit text before the layout).
double textbreite(std::string_view text, const std::string& familie, double groesse, bool fett = false,
                  bool kursiv = false);

// The drawing surface of the page being laid out, with the records of the build.
class Leinwand {
public:
    struct Zustand;
    ~Leinwand();
    Leinwand(const Leinwand&) = delete;
    Leinwand& operator=(const Leinwand&) = delete;

    int seite() const;  // from 1
    double seitenbreite() const;
    double seitenhoehe() const;
    // The full height of the frame being filled.
    double rahmenhoehe() const;

    void speichern();
    void wiederherstellen();
    void linienbreite(double breite);
    void strichfarbe(const Farbe& farbe);
    void strichmuster(std::vector<double> muster);  // empty = solid
    void linie(double x1, double y1, double x2, double y2);
    // Lines (x1, y1, x2, y2) in the current width, colour and pattern, drawn as one path.
    void linien(const std::vector<std::array<double, 4>>& strecken);
    void flaeche(double x, double y, double breite, double hoehe, const Farbe& farbe);

    // Width of a single line of text in the font.
    double textbreite(std::string_view text, const std::string& familie, double groesse, bool fett = false,
                      bool kursiv = false);
    // Draws a single line of text from x with its baseline at grundlinie.
    void text(double x, double grundlinie, std::string_view text, const std::string& familie, double groesse,
              const Farbe& farbe, bool fett = false, bool kursiv = false);
    // Draws a single line of text turned by grad degrees counter-clockwise about (x, grundlinie),
    // centred on that point along its baseline.
    void text_gedreht(double x, double grundlinie, double grad, std::string_view text, const std::string& familie,
                      double groesse, const Farbe& farbe, bool fett = false, bool kursiv = false);

    // Records a named destination at (x, y) of this page; the first placement of a name wins.
    void ziel(const std::string& name, double x, double y);
    // The page of a destination placed so far in this build.
    std::optional<int> seite_von(std::string_view name) const;
    // Records a link over the rectangle to a named destination.
    void verweis(double x0, double y0, double x1, double y1, const std::string& ziel);
    void gliederung(pdf_write::Gliederungseintrag eintrag);

    // Lines drawn between these two calls become artifact content (written by the finishing
    // pass), outside the text of the page. An end without a beginning does nothing.
    void artefakt_beginn();
    void artefakt_ende();

    // y of this page in PDF user space (x is the same in both).
    double pdf_y(double y) const;

    struct Intern;
    Intern& intern() { return *intern_; }

private:
    friend Satzergebnis setzen(const Story&, const Seitenvorlage&);
    explicit Leinwand(std::unique_ptr<Intern> intern);
    std::unique_ptr<Intern> intern_;
};

}  // namespace quarvel::layout

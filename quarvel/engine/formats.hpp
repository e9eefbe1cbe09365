// Character-run and paragraph formats, carried from the readers through the comparison into
// every output, the change colours shared by all outputs, and the drawing of a change bar.
//
// Units: sizes in half points (22 = 11 pt), indents in twips (1/20 pt), colours as six
// hexadecimal digits without "#". Names (fonts, styles, colours, alignment) are UTF-8; words of
// document text are code-point strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "quarvel/base/error.hpp"

namespace quarvel::engine {

inline constexpr std::string_view COLOR_DELETE = "C00000";
inline constexpr std::string_view COLOR_INSERT = "0050B3";
inline constexpr std::string_view COLOR_MOVE = "1E7A3C";
inline constexpr std::string_view COLOR_FORMAT = "7030A0";
inline constexpr std::string_view COLOR_NUMBERING = "C55A11";
inline constexpr std::string_view COLOR_STYLECHANGE = "7A4A21";
inline constexpr int DEFAULT_SIZE_HALFPT = 22;
// Total width of a change bar in points.
inline constexpr double BALKEN_STAERKE = 2.2;

// The format of a stretch of characters.
struct RunFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    std::string highlight;  // a highlight colour name, or "#" + the hexadecimal fill of a shading
    std::string color;      // six hexadecimal digits; empty = automatic
    bool superscript = false;
    bool subscript = false;
    int size_halfpt = 0;  // 0 = inherited
    std::string font;     // empty = inherited
    bool size_direkt = false;  // size set on the run itself rather than inherited from a style
    bool font_direkt = false;
    double konfidenz = -1.0;  // recognition confidence of the characters; -1 = none
    // The character style a Word run names (its w:rStyle), empty for none or another format. A
    // style brings properties the reader does not resolve (a link's colour and underline), so a
    // run that changed its character style counts as changed in format, as on the native road.
    std::string zeichenvorlage;

    using Key = std::tuple<bool, bool, bool, bool, std::string, std::string, bool, bool, int, std::string, std::string>;
    // The visible attributes and the character style. Neighbouring characters whose keys are equal
    // form one run, so size_direkt, font_direkt and konfidenz never split a run.
    Key key() const;

    // Every field except konfidenz.
    friend bool operator==(const RunFormat& a, const RunFormat& b);
};

// The format of a paragraph.
struct ParaFormat {
    int heading = 0;  // heading level; 0 = body text
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int size_halfpt = 0;  // 0 = not set
    std::string font;
    std::string align;  // "" (left), "center", "right" or "both" (justified)
    int indent_twips = 0;
    int hanging_twips = 0;
    int first_line_twips = 0;
    int list_id = 0;      // 0 = no list
    int list_level = -1;  // -1 = none
    std::string style;    // paragraph style name
    bool tabelle = false;    // a table row or a block of a two-column layout
    bool zellen = false;     // a row of a table read cell by cell: each tab parts two cells
    bool vollzeile = false;  // a PDF line filling at least 88 % of the type area's width
    std::vector<std::u32string> unsichere;  // words the text recognition marked as uncertain
    std::string nebenteil;  // "kopf" or "fuss" for paragraphs taken from page furniture
    // "pdf" when the PDF reader derived the format, "docx" when the Word reader read it (its
    // table rows and nothing else carry tabelle); else empty.
    std::string quelle;

    // size_halfpt when set; else 32, 28 or 24 for heading levels 1, 2 and 3; else dflt.
    int effective_size_halfpt(int dflt = DEFAULT_SIZE_HALFPT) const;
    // bold, or any heading level.
    bool effective_bold() const;

    // Compares heading through style only: tabelle, zellen, vollzeile, unsichere, nebenteil and quelle
    // never make two formats different.
    friend bool operator==(const ParaFormat& a, const ParaFormat& b);
};

// The format of a paragraph without format information.
inline const ParaFormat DEFAULT_FORMAT{};

// The bar colours of one line or paragraph, always as a list: the move colour alone when a move
// is present; deletion then insertion colour when both are present; one of them alone;
// otherwise sonst, or the format colour when sonst is empty.
std::vector<std::string> balken_hexwerte(bool hat_ins, bool hat_del, bool hat_move = false,
                                         std::string_view sonst = {});

// A colour with components from 0 to 1.
struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

class FarbwertUngueltig : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "FarbwertUngueltig"; }
};

// Six hexadecimal digits, optionally after "#", in either case. Throws FarbwertUngueltig for
// anything else.
Rgb rgb_aus_hex(std::string_view hex);

// The few drawing operations a change bar needs of a PDF canvas whose y axis counts from the
// bottom. Each PDF writer adapts its own drawing surface to it.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void save_state() = 0;
    virtual void restore_state() = 0;
    virtual void set_line_width(double width) = 0;
    virtual void set_stroke_color(const Rgb& colour) = 0;
    virtual void line(double x1, double y1, double x2, double y2) = 0;
};

// Draws the change bar of one line: a vertical stroke at centre x from oben to unten. With n
// colours, n adjacent strokes of width staerke / n in the order given (deletion left of
// insertion for a mixed change), together exactly staerke wide and centred on x. No colour
// draws nothing. The canvas state is saved first and restored even when a colour is malformed
// (FarbwertUngueltig then propagates).
void balken_zeichnen(Canvas& canvas, double x, double oben, double unten,
                     const std::vector<std::string>& hexwerte, double staerke = BALKEN_STAERKE);

}  // namespace quarvel::engine

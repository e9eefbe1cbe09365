// The drawing state of one layout build, shared by the files of the layout layer only.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

#include "quarvel/base/layout.hpp"
#include "quarvel/base/speichervorrat.hpp"

namespace quarvel::layout {

// The glyphs and advances of one font for plain strings (Schlicht), filled character by
// character as they are met. A text is served only when every character lies in the simple
// blocks (Latin, Greek, Cyrillic, punctuation, currency, arrows, simple symbols: no combining
// marks, no right-to-left or complex script) and the font has a glyph for it.
class Glyphentabelle {
public:
    Glyphentabelle(PangoContext* kontext, PangoFontDescription* schrift);
    ~Glyphentabelle();
    Glyphentabelle(const Glyphentabelle&) = delete;
    Glyphentabelle& operator=(const Glyphentabelle&) = delete;

    // The glyphs of text from x on the baseline y into aus and the text's width; false when the
    // table cannot serve the text.
    bool glyphen(std::string_view text, double x, double y, std::vector<cairo_glyph_t>& aus, double& breite);
    // One line of a wrapped text: its bytes [von, bis) without the blanks at its ends, and its width.
    struct Zeile {
        std::size_t von = 0, bis = 0;
        double breite = 0;
    };
    // The lines of text wrapped to the width into aus (at least one); false when the table cannot
    // serve the text.
    bool umbrechen(std::string_view text, double breite, std::vector<Zeile>& aus);
    cairo_scaled_font_t* skaliert() const { return skaliert_; }

private:
    struct Eintrag {
        unsigned long glyphe = 0;  // 0: the font has none
        double vorschub = 0;
    };
    const Eintrag& eintrag(char32_t zeichen);

    PangoFont* schrift_ = nullptr;
    cairo_scaled_font_t* skaliert_ = nullptr;  // owned by schrift_
    std::vector<Eintrag> latein_;               // below U+0530, filled on first use
    std::vector<bool> latein_da_;
    std::unordered_map<char32_t, Eintrag> weitere_;
};

struct Leinwand::Zustand {
    double breite = 1;
    Farbe farbe{};
    std::vector<double> muster;
};

struct Leinwand::Intern {
    cairo_t* cr = nullptr;
    PangoContext* kontext = nullptr;
    long bau = 0;  // serial number of the build; a layout made in another build is made anew
    const Seitenvorlage* vorlage = nullptr;
    int seite = 1;
    std::size_t rahmen = 0;
    pdf_write::Fertigstellung zusaetze;
    std::map<std::string, int, std::less<>> zielseiten;
    Zustand zustand;
    std::vector<Zustand> stapel;
    int artefakte_offen = 0;
    std::map<std::string, PangoFontDescription*> schriften;
    std::map<std::string, std::unique_ptr<Glyphentabelle>> glyphentabellen;
    std::vector<cairo_glyph_t> glyphenpuffer;
    // Plain strings collected for one stroke each: glyphs by font and colour, and their lines by
    // width and colour.
    struct Farbschluessel {
        double r, g, b;
        auto operator<=>(const Farbschluessel&) const = default;
    };
    std::map<std::pair<Glyphentabelle*, Farbschluessel>, std::vector<cairo_glyph_t>> glyphensammlung;
    std::map<std::pair<double, Farbschluessel>, std::vector<std::array<double, 4>>> liniensammlung;

    ~Intern();
    // A font description owned by the build.
    PangoFontDescription* schrift(const std::string& familie, double groesse, bool fett, bool kursiv);
    void quelle(const Farbe& farbe) { cairo_set_source_rgb(cr, farbe.r, farbe.g, farbe.b); }
    // A single-line layout of the text in the font (the caller unrefs it).
    PangoLayout* zeilenlayout(std::string_view text, const std::string& familie, double groesse, bool fett,
                              bool kursiv);
    // The number of lines of a plain string in a cell whose text area is breite wide.
    int schlicht_zeilen(const Schlicht& s, double breite, const Tabellenstil& stil);
    // Draws a plain string in a cell whose text area begins at x and is breite wide, with the
    // baseline of its first line at grundlinie, in the table's font. Strings placed glyph by
    // glyph are collected and drawn by schlicht_ausgeben, a few strokes for all of them.
    void schlicht_zeichnen(double x, double breite, double grundlinie, const Schlicht& s, const Tabellenstil& stil);
    void schlicht_ausgeben();
    Glyphentabelle& glyphentabelle(const Tabellenstil& stil, bool fett);
    // A layout of a plain string that the glyph tables cannot serve (the caller unrefs it).
    PangoLayout* schlicht_layout(const Schlicht& s, double breite, const Tabellenstil& stil);
    std::vector<Glyphentabelle::Zeile> zeilenpuffer;
};

// The measuring surface of the calling thread, outside any build: widths measured on it are the
// widths a build draws.
Leinwand::Intern& messflaeche();

// The family fontconfig knows for a name registered with schriftfamilie_anmelden, else the
// name itself.
std::string registrierte_familie(const std::string& name);

// cairo's write callback that appends the document to a std::string.
cairo_status_t in_puffer(void* ziel, const unsigned char* daten, unsigned int laenge);
// A pango context on the cairo context at 72 dpi without hinting, so that one pango point is
// one PDF point and widths do not depend on the device (the caller unrefs it).
PangoContext* pango_kontext(cairo_t* cr);
// Makes a font description ready on the context before it is first laid out. pango matches and
// sorts the system's fonts for a new description on threads of its own, which would otherwise go
// on beside the caller and end the process when memory runs out under them (an allocation
// failure there is no exception to unwind): the room is checked first, and both results are
// waited for here, so no such thread outlives the call.
void schrift_bereitstellen(PangoContext* kontext, const PangoFontDescription* schrift);
// The logical width of a laid-out text in points.
double layoutbreite(PangoLayout* layout);

// A cairo image surface carrying the JPEG, which a PDF surface embeds as it is; its pixels are
// left blank. Nothing when the bytes are no JPEG (the caller destroys the surface).
cairo_surface_t* jpeg_flaeche(std::string daten);

// Paints the image surface scaled into the rectangle (x, y from the top left) and destroys it;
// false for no surface or one in an error state.
bool flaeche_malen(cairo_t* cr, cairo_surface_t* s, double x, double y, double breite, double hoehe);

// Text pango and cairo can set: valid UTF-8, line breaks (U+000B, CR, LF) as U+2028, the
// paragraph-mark token U+2029 left out, other control characters but tab (NUL too) as blanks, and
// noncharacters (which cairo fails on) as U+FFFD.
std::string satzfaehig(std::string_view text);

}  // namespace quarvel::layout

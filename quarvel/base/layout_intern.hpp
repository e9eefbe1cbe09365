// The drawing state of one layout build, shared by the files of the layout layer only.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <map>
#include <string>
#include <vector>

#include "quarvel/base/layout.hpp"

namespace quarvel::layout {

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

    ~Intern();
    // A font description owned by the build.
    PangoFontDescription* schrift(const std::string& familie, double groesse, bool fett, bool kursiv);
    void quelle(const Farbe& farbe) { cairo_set_source_rgb(cr, farbe.r, farbe.g, farbe.b); }
    // A single-line layout of the text in the font (the caller unrefs it).
    PangoLayout* zeilenlayout(std::string_view text, const std::string& familie, double groesse, bool fett,
                              bool kursiv);
};

// cairo's write callback that appends the document to a std::string.
cairo_status_t in_puffer(void* ziel, const unsigned char* daten, unsigned int laenge);
// A pango context on the cairo context at 72 dpi without hinting, so that one pango point is
// one PDF point and widths do not depend on the device (the caller unrefs it).
PangoContext* pango_kontext(cairo_t* cr);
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

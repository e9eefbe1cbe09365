// Free drawing with cairo and pango: filled and stroked rectangles, filled circles, single lines
// of text and pictures, on PDF pages of any size, one page after the other (Blatt), or on one
// picture of pixels (Bildtafel). The marks laid over existing pages are drawn here; the flowing
// documents use the layout layer instead.
//
// Coordinates are points from the top left corner of the current page, or pixels from the top
// left corner of the picture (y grows downwards); text sizes count in the same unit. Colours
// have components from 0 to 1; deckkraft is the opacity from 0 to 1. Text is UTF-8, set at 72
// units to the inch in a family fontconfig knows (a missing one is substituted).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/layout.hpp"

namespace quarvel::pdf_zeichnen {

// What both kinds of drawing surface draw.
class Zeichenflaeche {
public:
    virtual ~Zeichenflaeche();
    Zeichenflaeche(const Zeichenflaeche&) = delete;
    Zeichenflaeche& operator=(const Zeichenflaeche&) = delete;

    void rechteck_fuellen(double x, double y, double breite, double hoehe, const layout::Farbe& farbe,
                          double deckkraft = 1.0);
    // The outline of the rectangle; muster is a dash pattern (on, off, ...), empty = solid.
    void rechteck_umranden(double x, double y, double breite, double hoehe, const layout::Farbe& farbe, double linienbreite,
                           const std::vector<double>& muster = {});
    // muster as for rechteck_umranden.
    void linie(double x1, double y1, double x2, double y2, const layout::Farbe& farbe, double linienbreite,
               double deckkraft = 1.0, const std::vector<double>& muster = {});
    // A rectangle with corners rounded by radius, filled and then outlined.
    void abgerundetes_rechteck(double x, double y, double breite, double hoehe, double radius,
                               const layout::Farbe& fuellung, const layout::Farbe& rand, double linienbreite);
    void kreis_fuellen(double x, double y, double radius, const layout::Farbe& farbe);

    // An image filling the rectangle: a JPEG (its bytes), embedded as it is on a PDF page; false
    // when the bytes are no JPEG and nothing was drawn.
    bool jpeg(double x, double y, double breite, double hoehe, std::string daten);
    // An image of RGB pixels (rows from the top, three bytes a pixel, no padding) filling the
    // rectangle, with the opacity of each pixel (one byte a pixel, 255 opaque) when alpha is
    // given; false when the pixel size is not positive or the image cannot be made.
    bool rgb_bild(double x, double y, double breite, double hoehe, const std::uint8_t* pixel, int px_breite,
                  int px_hoehe, const std::uint8_t* alpha = nullptr);

    double textbreite(std::string_view text, const std::string& familie, double groesse, bool fett = false,
                      bool kursiv = false);
    // A single line of text from x on grundlinie, stretched or narrowed horizontally to breite
    // when its own width differs from it by more than the share spiel and the factor lies within
    // faktor_min and faktor_max (both included); else drawn as it is. Returns the width drawn.
    double text_auf_breite(double x, double grundlinie, std::string_view text, const std::string& familie, double groesse,
                           const layout::Farbe& farbe, double breite, double faktor_min, double faktor_max, double spiel,
                           bool fett = false, bool kursiv = false);
    // The height of the face above its baseline (its ascent) at that size.
    double oberlaenge(const std::string& familie, double groesse, bool fett = false, bool kursiv = false);
    // A single line of text from x with its baseline at grundlinie.
    void text(double x, double grundlinie, std::string_view text, const std::string& familie, double groesse,
              const layout::Farbe& farbe, bool fett = false, bool kursiv = false);

protected:
    struct Impl;
    Zeichenflaeche();
    std::unique_ptr<Impl> impl_;
};

// PDF pages, drawn one after the other into one document.
class Blatt : public Zeichenflaeche {
public:
    Blatt();

    // Ends the page drawn so far (if any) and begins the next one of this size.
    void neue_seite(double breite, double hoehe);

    int seiten() const;
    // Ends the last page and returns the document; the sheet is used up afterwards. A sheet
    // without pages gives an empty text.
    std::string abschliessen();
};

// One picture of breite x hoehe pixels in RGB, filled with the ground colour at the start; shapes
// and text are anti-aliased.
class Bildtafel : public Zeichenflaeche {
public:
    // Throws layout::LayoutFehler for a size that is not positive or a picture that cannot be
    // made.
    Bildtafel(int breite, int hoehe, const layout::Farbe& grund);

    int breite() const;
    int hoehe() const;
    // The pixels as RGB, rows from the top, three bytes a pixel, no padding.
    std::vector<std::uint8_t> rgb();
    // The same into ziel, which holds breite() * hoehe() * 3 bytes.
    void rgb(std::uint8_t* ziel);

    // Pixels laid over the picture from its top left corner as they are, whatever the scale:
    // grey (kanaele 1) or RGB (kanaele 3), rows schritt bytes apart; what reaches past the
    // picture is left out. Throws std::invalid_argument for another number of channels.
    void pixel_setzen(const std::uint8_t* pixel, int px_breite, int px_hoehe, int kanaele, std::size_t schritt);
    // Everything drawn from now on is scaled by (sx, sy): shapes and text given in the units of a
    // larger picture land where they would on it.
    void massstab(double sx, double sy);
};

}  // namespace quarvel::pdf_zeichnen

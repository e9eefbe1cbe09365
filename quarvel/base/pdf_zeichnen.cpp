/*
 * Draws shapes, single lines of text and images through cairo and pango, onto a PDF document
 * collected in memory or onto one RGB image. The drawing calls work on the surface, cairo context
 * and pango context held in the shared Impl; Blatt and Bildtafel differ in how they fill it. A
 * Blatt has to begin a page before it can draw, and finishing it takes the handles away again, so
 * later drawing throws. A Bildtafel is ready once constructed and also reads and writes its pixel
 * memory directly. Shape calls put their state changes between save and restore, so colour and
 * dashes do not reach the next call.
 */
#include "quarvel/base/pdf_zeichnen.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

#include "quarvel/base/layout_intern.hpp"

namespace quarvel::pdf_zeichnen {

struct Zeichenflaeche::Impl {
    // The PDF surface gets the address of this string for its write callback, so the string must
    // not move while the surface lives.
    std::string pdf;  // the document of a Blatt
    cairo_surface_t* flaeche = nullptr;
    cairo_t* cr = nullptr;
    PangoContext* kontext = nullptr;
    // Owned descriptions, one for each family, size, weight and slant used so far; zeile fills the
    // map and the destructor frees it.
    std::map<std::string, PangoFontDescription*> schriften;
    int seiten = 0;
    bool fertig = false;

    // Destroying an unfinished PDF surface finishes it, which can still write to pdf; members die
    // only after this body, so the string is still there. The null tests cover a sheet without
    // pages and handles that abschliessen already released.
    ~Impl() {
        for (auto& [name, s] : schriften) pango_font_description_free(s);
        if (kontext) g_object_unref(kontext);
        if (cr) cairo_destroy(cr);
        if (flaeche) cairo_surface_destroy(flaeche);
    }

    cairo_t* zeichner() {
        if (!cr) throw layout::LayoutFehler("Auf dem Blatt ist noch keine Seite begonnen.");
        return cr;
    }

    // Returns a new layout that the caller owns and must release with g_object_unref. The font
    // description behind it stays in schriften and is reused by later calls.
    PangoLayout* zeile(std::string_view text, const std::string& familie, double groesse, bool fett, bool kursiv) {
        // Called for its check alone: before the first page kontext is null just like cr.
        zeichner();
        // The separator keeps family and size apart, so "A1" with 2 and "A" with 12 give different
        // keys. std::to_string writes six decimals: "Sans" at 12 in bold ends in "12.000000b", and
        // sizes that differ only further down share one entry.
        const std::string schluessel = familie + '\x1f' + std::to_string(groesse) + (fett ? "b" : "") + (kursiv ? "i" : "");
        // operator[] puts a null pointer under a new key, which the next test takes as "not made
        // yet"; s is a reference, so the assignment fills the map entry.
        auto& s = schriften[schluessel];
        if (!s) {
            s = pango_font_description_new();
            pango_font_description_set_family(s, layout::registrierte_familie(familie).c_str());
            // An absolute size is in device units and not in points, so no resolution is applied
            // to it; pango counts in 1/1024 units, so 12 becomes 12288.
            pango_font_description_set_absolute_size(s, groesse * PANGO_SCALE);
            pango_font_description_set_weight(s, fett ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
            pango_font_description_set_style(s, kursiv ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
            layout::schrift_bereitstellen(kontext, s);
        }
        speicher::ab_und_zu_pruefen();
        PangoLayout* l = pango_layout_new(kontext);
        pango_layout_set_font_description(l, s);
        const std::string t = layout::satzfaehig(text);
        pango_layout_set_text(l, t.data(), static_cast<int>(t.size()));
        pango_layout_set_single_paragraph_mode(l, TRUE);
        return l;
    }
};

Zeichenflaeche::Zeichenflaeche() : impl_(std::make_unique<Impl>()) {}
Zeichenflaeche::~Zeichenflaeche() = default;

Blatt::Blatt() = default;

void Blatt::neue_seite(double breite, double hoehe) {
    if (impl_->fertig) throw layout::LayoutFehler("Das Blatt ist bereits abgeschlossen.");
    // Written as !(x > 0) so that NaN is refused as well; infinity passes that test and needs
    // isfinite.
    if (!(breite > 0) || !(hoehe > 0) || !std::isfinite(breite) || !std::isfinite(hoehe))
        throw layout::LayoutFehler("Ungueltige Seitengroesse.");
    Impl& in = *impl_;
    // The surface is made with the first page because cairo wants a page size at creation.
    if (!in.flaeche) {
        in.flaeche = cairo_pdf_surface_create_for_stream(layout::in_puffer, &in.pdf, breite, hoehe);
        in.cr = cairo_create(in.flaeche);
        in.kontext = layout::pango_kontext(in.cr);
    } else {
        // Show the finished page first, then set the size: cairo applies a new size to the current
        // page, and only before anything is drawn on it. In the other order the page just drawn
        // would get the size of the next one.
        cairo_show_page(in.cr);
        cairo_pdf_surface_set_size(in.flaeche, breite, hoehe);
    }
    ++in.seiten;
}

void Zeichenflaeche::rechteck_fuellen(double x, double y, double breite, double hoehe, const layout::Farbe& farbe,
                             double deckkraft) {
    cairo_t* cr = impl_->zeichner();
    cairo_save(cr);
    cairo_set_source_rgba(cr, farbe.r, farbe.g, farbe.b, deckkraft);
    cairo_rectangle(cr, x, y, breite, hoehe);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Zeichenflaeche::rechteck_umranden(double x, double y, double breite, double hoehe, const layout::Farbe& farbe,
                              double linienbreite, const std::vector<double>& muster) {
    cairo_t* cr = impl_->zeichner();
    cairo_save(cr);
    cairo_set_source_rgb(cr, farbe.r, farbe.g, farbe.b);
    cairo_set_line_width(cr, linienbreite);
    // An empty pattern passes a count of 0, which switches dashing off. {3, 2} gives 3 units on
    // and 2 off; a single value such as {3} is used for both.
    cairo_set_dash(cr, muster.empty() ? nullptr : muster.data(), static_cast<int>(muster.size()), 0);
    cairo_rectangle(cr, x, y, breite, hoehe);
    // The stroke is centred on the edge: a line width of 2 reaches 1 unit outside the rectangle
    // and 1 inside.
    cairo_stroke(cr);
    cairo_restore(cr);
}

void Zeichenflaeche::linie(double x1, double y1, double x2, double y2, const layout::Farbe& farbe, double linienbreite,
                  double deckkraft, const std::vector<double>& muster) {
    cairo_t* cr = impl_->zeichner();
    cairo_save(cr);
    cairo_set_source_rgba(cr, farbe.r, farbe.g, farbe.b, deckkraft);
    cairo_set_line_width(cr, linienbreite);
    cairo_set_dash(cr, muster.empty() ? nullptr : muster.data(), static_cast<int>(muster.size()), 0);
    // Butt caps end the line exactly at its two points; other caps would lengthen it and each dash
    // by half the line width at either end.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void Zeichenflaeche::abgerundetes_rechteck(double x, double y, double breite, double hoehe, double radius,
                                  const layout::Farbe& fuellung, const layout::Farbe& rand, double linienbreite) {
    cairo_t* cr = impl_->zeichner();
    // At most half the shorter side, so that opposite corners cannot overlap: 100 x 20 with radius
    // 15 is drawn with 10. A negative radius becomes 0, which gives square corners.
    const double r = std::clamp(radius, 0.0, std::min(breite, hoehe) / 2);
    cairo_save(cr);
    // The path is not part of what cairo_save keeps, and an arc is joined to a current point left
    // over from before.
    cairo_new_path(cr);
    // The arcs run clockwise on the page from the top right corner. cairo_arc draws a straight
    // line from the current point to its start, so the sides need no calls of their own.
    cairo_arc(cr, x + breite - r, y + r, r, -std::numbers::pi / 2, 0);
    cairo_arc(cr, x + breite - r, y + hoehe - r, r, 0, std::numbers::pi / 2);
    cairo_arc(cr, x + r, y + hoehe - r, r, std::numbers::pi / 2, std::numbers::pi);
    cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, fuellung.r, fuellung.g, fuellung.b);
    // Keeps the path for the stroke below, which then covers the outer rim of the filling with the
    // inner half of the border.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, rand.r, rand.g, rand.b);
    cairo_set_line_width(cr, linienbreite);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void Zeichenflaeche::kreis_fuellen(double x, double y, double radius, const layout::Farbe& farbe) {
    cairo_t* cr = impl_->zeichner();
    cairo_save(cr);
    cairo_set_source_rgb(cr, farbe.r, farbe.g, farbe.b);
    cairo_new_path(cr);
    cairo_arc(cr, x, y, radius, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_restore(cr);
}

bool Zeichenflaeche::jpeg(double x, double y, double breite, double hoehe, std::string daten) {
    // Asked for before the bytes are decoded, so that a missing page throws whatever the bytes
    // are.
    cairo_t* cr = impl_->zeichner();
    return layout::flaeche_malen(cr, layout::jpeg_flaeche(std::move(daten)), x, y, breite, hoehe);
}

bool Zeichenflaeche::rgb_bild(double x, double y, double breite, double hoehe, const std::uint8_t* pixel, int px_breite,
                     int px_hoehe, const std::uint8_t* alpha) {
    cairo_t* cr = impl_->zeichner();
    if (!pixel || px_breite <= 0 || px_hoehe <= 0) return false;
    // RGB24 ignores the top byte of each pixel, so opacity needs ARGB32.
    cairo_surface_t* s = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, px_breite, px_hoehe);
    // cairo reports failure through an error surface and not through null, and that surface has to
    // be destroyed too.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    // Direct access to the pixels has to lie between flush and mark_dirty, or cairo may go on
    // working with what it held before.
    cairo_surface_flush(s);
    unsigned char* ziel = cairo_image_surface_get_data(s);
    const int schritt = cairo_image_surface_get_stride(s);
    for (int zeile = 0; zeile < px_hoehe; ++zeile) {
        auto* z = reinterpret_cast<std::uint32_t*>(ziel + static_cast<std::ptrdiff_t>(schritt) * zeile);
        // Widened to size_t before multiplying: the offset in a 30000 x 30000 picture reaches
        // about 2.7 billion bytes, more than an int holds.
        const std::uint8_t* q = pixel + static_cast<std::size_t>(zeile) * px_breite * 3;
        const std::uint8_t* a = alpha ? alpha + static_cast<std::size_t>(zeile) * px_breite : nullptr;
        for (int spalte = 0; spalte < px_breite; ++spalte, q += 3) {
            if (!a) {
                z[spalte] = (std::uint32_t{q[0]} << 16) | (std::uint32_t{q[1]} << 8) | q[2];
                continue;
            }
            // Premultiplied, as cairo keeps it.
            const std::uint32_t d = a[spalte];
            // Scales with rounding to the nearest: 200 at opacity 128 is (25600 + 127) / 255 =
            // 100. Opacity 255 gives the value back unchanged and 0 gives 0, so a component does
            // not exceed its alpha, as premultiplied pixels require.
            auto mal = [d](std::uint8_t c) { return (std::uint32_t{c} * d + 127) / 255; };
            z[spalte] = (d << 24) | (mal(q[0]) << 16) | (mal(q[1]) << 8) | mal(q[2]);
        }
    }
    cairo_surface_mark_dirty(s);
    return layout::flaeche_malen(cr, s, x, y, breite, hoehe);
}

double Zeichenflaeche::textbreite(std::string_view text, const std::string& familie, double groesse, bool fett, bool kursiv) {
    PangoLayout* l = impl_->zeile(text, familie, groesse, fett, kursiv);
    const double w = layout::layoutbreite(l);
    g_object_unref(l);
    return w;
}

void Zeichenflaeche::text(double x, double grundlinie, std::string_view text, const std::string& familie, double groesse,
                 const layout::Farbe& farbe, bool fett, bool kursiv) {
    PangoLayout* l = impl_->zeile(text, familie, groesse, fett, kursiv);
    // Taken without zeichner(), because zeile has already thrown if there is no page.
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    cairo_set_source_rgb(cr, farbe.r, farbe.g, farbe.b);
    cairo_move_to(cr, x, grundlinie);
    // Places the left end of the baseline at the current point, whereas showing a whole layout
    // would put its top left corner there. The line belongs to l, so l is released afterwards.
    pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(l, 0));
    cairo_restore(cr);
    g_object_unref(l);
}

double Zeichenflaeche::text_auf_breite(double x, double grundlinie, std::string_view text, const std::string& familie,
                                       double groesse, const layout::Farbe& farbe, double breite, double faktor_min,
                                       double faktor_max, double spiel, bool fett, bool kursiv) {
    PangoLayout* l = impl_->zeile(text, familie, groesse, fett, kursiv);
    PangoRectangle logisch;
    // The logical rectangle counts the advance of the text and not its ink, so blanks at the ends
    // count too.
    pango_layout_get_extents(l, nullptr, &logisch);
    const double eigen = logisch.width / static_cast<double>(PANGO_SCALE);
    double faktor = 1.0;
    // A target width of 0 or less switches the fitting off, and text without width must not be
    // divided by.
    if (breite > 0 && eigen > 0) {
        const double f = breite / eigen;
        // With an own width of 80 and breite 100, f is 1.25: used when spiel is 0.02 and
        // faktor_max 1.3, but with faktor_max 1.2 the text stays at 80. An f outside the range is
        // dropped, not cut to the nearest bound.
        if (std::abs(f - 1.0) > spiel && f >= faktor_min && f <= faktor_max) faktor = f;
    }
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    cairo_set_source_rgb(cr, farbe.r, farbe.g, farbe.b);
    // Moving before scaling keeps x itself unscaled, so the text is stretched from its starting
    // point.
    cairo_translate(cr, x, grundlinie);
    cairo_scale(cr, faktor, 1.0);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(l, 0));
    cairo_restore(cr);
    g_object_unref(l);
    return faktor == 1.0 ? eigen : breite;
}

double Zeichenflaeche::oberlaenge(const std::string& familie, double groesse, bool fett, bool kursiv) {
    PangoLayout* l = impl_->zeile("X", familie, groesse, fett, kursiv);
    // The distance from the top of the layout to its baseline comes from the line's font metrics,
    // not from the height of the letter X.
    const double oben = pango_layout_get_baseline(l) / static_cast<double>(PANGO_SCALE);
    g_object_unref(l);
    return oben;
}

int Blatt::seiten() const { return impl_->seiten; }

std::string Blatt::abschliessen() {
    Impl& in = *impl_;
    if (in.fertig) throw layout::LayoutFehler("Das Blatt ist bereits abgeschlossen.");
    // Set before anything below can throw, so that a failed attempt cannot be repeated and
    // neue_seite refuses from here on.
    in.fertig = true;
    if (!in.flaeche) return {};
    // Setting each released handle to null keeps the destructor from releasing it again and makes
    // zeichner() throw for later drawing.
    g_object_unref(in.kontext);
    in.kontext = nullptr;
    cairo_destroy(in.cr);
    in.cr = nullptr;
    // Finishing ends the last page and writes the rest of the document into in.pdf; write errors
    // show in the status only after it, and the status must be read before the surface is
    // destroyed.
    cairo_surface_finish(in.flaeche);
    const cairo_status_t status = cairo_surface_status(in.flaeche);
    cairo_surface_destroy(in.flaeche);
    in.flaeche = nullptr;
    if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
    if (status != CAIRO_STATUS_SUCCESS)
        throw layout::LayoutFehler(std::string("Die Zeichnung kann nicht geschrieben werden: ") +
                                   cairo_status_to_string(status));
    return std::move(in.pdf);
}

Bildtafel::Bildtafel(int breite, int hoehe, const layout::Farbe& grund) {
    if (breite <= 0 || hoehe <= 0) throw layout::LayoutFehler("Ungueltige Bildgroesse.");
    // If a step below throws, the base class is already built, so its Impl releases what has been
    // stored so far.
    Impl& in = *impl_;
    in.flaeche = cairo_image_surface_create(CAIRO_FORMAT_RGB24, breite, hoehe);
    if (cairo_surface_status(in.flaeche) != CAIRO_STATUS_SUCCESS)
        throw layout::LayoutFehler("Das Bild kann nicht angelegt werden.");
    in.cr = cairo_create(in.flaeche);
    in.kontext = layout::pango_kontext(in.cr);
    // A new RGB24 surface is black. No scale is set yet, so the rectangle is measured in pixels
    // and covers the whole picture.
    rechteck_fuellen(0, 0, breite, hoehe, grund);
}

int Bildtafel::breite() const { return cairo_image_surface_get_width(impl_->flaeche); }
int Bildtafel::hoehe() const { return cairo_image_surface_get_height(impl_->flaeche); }

std::vector<std::uint8_t> Bildtafel::rgb() {
    std::vector<std::uint8_t> aus(static_cast<std::size_t>(breite()) * static_cast<std::size_t>(hoehe()) * 3);
    rgb(aus.data());
    return aus;
}

void Bildtafel::rgb(std::uint8_t* z) {
    cairo_surface_t* s = impl_->flaeche;
    cairo_surface_flush(s);
    const int w = breite(), h = hoehe(), schritt = cairo_image_surface_get_stride(s);
    const unsigned char* daten = cairo_image_surface_get_data(s);
    for (int zeile = 0; zeile < h; ++zeile) {
        // Rows are found by cairo's stride, while the output is packed. A pixel is the word
        // 0x00RRGGBB, so 0xFF8000 is written as 255, 128, 0.
        const auto* q = reinterpret_cast<const std::uint32_t*>(daten + static_cast<std::ptrdiff_t>(schritt) * zeile);
        for (int spalte = 0; spalte < w; ++spalte) {
            *z++ = static_cast<std::uint8_t>(q[spalte] >> 16);
            *z++ = static_cast<std::uint8_t>(q[spalte] >> 8);
            *z++ = static_cast<std::uint8_t>(q[spalte]);
        }
    }
}

void Bildtafel::pixel_setzen(const std::uint8_t* pixel, int px_breite, int px_hoehe, int kanaele, std::size_t schritt) {
    if (kanaele != 1 && kanaele != 3) throw std::invalid_argument("pixel_setzen: 1 or 3 channels");
    cairo_surface_t* s = impl_->flaeche;
    cairo_surface_flush(s);
    // Cuts off what lies beyond the picture: of rows 120 wide on a picture 100 wide, 100 pixels
    // are copied, and schritt still finds the next row.
    const int w = std::min(px_breite, breite()), h = std::min(px_hoehe, hoehe());
    const int ziel_schritt = cairo_image_surface_get_stride(s);
    unsigned char* daten = cairo_image_surface_get_data(s);
    for (int zeile = 0; zeile < h; ++zeile) {
        auto* z = reinterpret_cast<std::uint32_t*>(daten + static_cast<std::ptrdiff_t>(ziel_schritt) * zeile);
        const std::uint8_t* q = pixel + schritt * static_cast<std::size_t>(zeile);
        if (kanaele == 1) {
            // The factor copies the grey value into all three components: 0x80 becomes 0x808080.
            for (int spalte = 0; spalte < w; ++spalte) z[spalte] = std::uint32_t{q[spalte]} * 0x010101u;
        } else {
            for (int spalte = 0; spalte < w; ++spalte, q += 3)
                z[spalte] = (std::uint32_t{q[0]} << 16) | (std::uint32_t{q[1]} << 8) | q[2];
        }
    }
    cairo_surface_mark_dirty(s);
}

// Multiplies into the current matrix outside any save and restore, so it lasts and adds up: two
// calls with 0.5 leave a scale of 0.25.
void Bildtafel::massstab(double sx, double sy) { cairo_scale(impl_->zeichner(), sx, sy); }

}  // namespace quarvel::pdf_zeichnen

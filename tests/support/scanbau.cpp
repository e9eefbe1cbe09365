#include "scanbau.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include "quarvel/base/jpeg.hpp"

namespace quarvel::testing {

namespace {

constexpr double A4_BREITE = 595.28, A4_HOEHE = 841.89, RAND = 72.0;

}  // namespace

void bilder_pdf(const std::filesystem::path& ziel, int seiten, const std::function<cairo_surface_t*(int)>& seite, double dpi,
                std::optional<std::pair<double, double>> blatt) {
    cairo_surface_t* pdf = cairo_pdf_surface_create(ziel.c_str(), A4_BREITE, A4_HOEHE);
    cairo_t* pdf_cr = cairo_create(pdf);
    for (int i = 0; i < seiten; ++i) {
        cairo_surface_t* bild = seite(i);
        if (blatt)
            cairo_pdf_surface_set_size(pdf, blatt->first, blatt->second);
        else
            cairo_pdf_surface_set_size(pdf, cairo_image_surface_get_width(bild) * 72.0 / dpi, cairo_image_surface_get_height(bild) * 72.0 / dpi);
        cairo_save(pdf_cr);
        cairo_scale(pdf_cr, 72.0 / dpi, 72.0 / dpi);
        cairo_set_source_surface(pdf_cr, bild, 0, 0);
        cairo_paint(pdf_cr);
        cairo_restore(pdf_cr);
        cairo_show_page(pdf_cr);
        cairo_surface_destroy(bild);
    }
    cairo_destroy(pdf_cr);
    cairo_surface_finish(pdf);
    const cairo_status_t status = cairo_surface_status(pdf);
    cairo_surface_destroy(pdf);
    if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot write the scan");
}

namespace {

// Gives the page image its own JPEG encoding, which the PDF then carries as it is (DCTDecode).
void als_jpeg(cairo_surface_t* bild) {
    const int breite = cairo_image_surface_get_width(bild), hoehe = cairo_image_surface_get_height(bild);
    const int schritt = cairo_image_surface_get_stride(bild);
    const unsigned char* pixel = cairo_image_surface_get_data(bild);
    std::string rgb;
    rgb.reserve(static_cast<std::size_t>(breite) * static_cast<std::size_t>(hoehe) * 3);
    for (int y = 0; y < hoehe; ++y)
        for (int x = 0; x < breite; ++x) {
            std::uint32_t p = 0;
            std::memcpy(&p, pixel + static_cast<std::ptrdiff_t>(y) * schritt + 4 * x, 4);
            rgb.push_back(static_cast<char>((p >> 16) & 0xFF));
            rgb.push_back(static_cast<char>((p >> 8) & 0xFF));
            rgb.push_back(static_cast<char>(p & 0xFF));
        }
    const auto jpeg = quarvel::jpeg::kodieren(reinterpret_cast<const std::uint8_t*>(rgb.data()), breite, hoehe, 85);
    if (!jpeg) throw std::runtime_error("cannot encode the scan page");
    auto* daten = static_cast<unsigned char*>(std::malloc(jpeg->size()));
    std::memcpy(daten, jpeg->data(), jpeg->size());
    cairo_surface_set_mime_data(bild, CAIRO_MIME_TYPE_JPEG, daten, jpeg->size(), std::free, daten);
}

}  // namespace

void scan_pdf(const std::filesystem::path& ziel, const std::vector<Scanseite>& seiten, int dpi, double punkt, bool jpeg) {
    const double s = dpi / 72.0;
    const int breite = static_cast<int>(std::lround(A4_BREITE * s)), hoehe = static_cast<int>(std::lround(A4_HOEHE * s));
    bilder_pdf(ziel, static_cast<int>(seiten.size()), [&](int i) {
        const Scanseite& seite = seiten[static_cast<std::size_t>(i)];
        cairo_surface_t* bild = cairo_image_surface_create(CAIRO_FORMAT_RGB24, breite, hoehe);
        cairo_t* cr = cairo_create(bild);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_scale(cr, s, s);
        cairo_translate(cr, A4_BREITE / 2 + seite.versatz_x, A4_HOEHE / 2 + seite.versatz_y);
        cairo_rotate(cr, -seite.winkel * M_PI / 180.0);
        cairo_translate(cr, -A4_BREITE / 2, -A4_HOEHE / 2);
        cairo_set_source_rgb(cr, 0, 0, 0);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_cairo_context_set_resolution(pango_layout_get_context(layout), 72);
        pango_layout_context_changed(layout);
        PangoFontDescription* schrift = pango_font_description_from_string("DejaVu Serif");
        pango_font_description_set_size(schrift, static_cast<int>(punkt * PANGO_SCALE));
        pango_layout_set_font_description(layout, schrift);
        pango_layout_set_width(layout, static_cast<int>((A4_BREITE - 2 * RAND) * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        pango_layout_set_line_spacing(layout, static_cast<float>(seite.zeilenhoehe));
        double y = RAND;
        for (const std::string& absatz : seite.absaetze) {
            pango_layout_set_text(layout, absatz.c_str(), -1);
            cairo_move_to(cr, RAND, y);
            pango_cairo_show_layout(cr, layout);
            int w = 0, h = 0;
            pango_layout_get_size(layout, &w, &h);
            y += static_cast<double>(h) / PANGO_SCALE + punkt;
        }
        pango_font_description_free(schrift);
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_flush(bild);
        if (jpeg) als_jpeg(bild);
        return bild;
    }, dpi, std::pair{A4_BREITE, A4_HOEHE});
}

Scanseite vertragsseite(int n, double winkel) {
    const std::string nr = std::to_string(n);
    Scanseite s;
    s.winkel = winkel;
    s.absaetze = {
        "§ " + nr + " Kaufpreis und Zahlung",
        "(1) Der Käufer zahlt den Kaufpreis gemäß § 21 Abs. 2 BGB innerhalb von dreißig Tagen nach Übergabe der "
        "Kaufsache. Die Zahlung erfolgt durch Überweisung auf das vom Verkäufer benannte Konto.",
        "(2) Gerät der Käufer in Verzug, schuldet er Verzugszinsen nach § 288 Abs. 1 BGB. Weitergehende Ansprüche "
        "des Verkäufers bleiben unberührt.",
        "(3) The buyer shall pay the purchase price within thirty days of delivery. Payment shall be made by bank "
        "transfer to the account designated by the seller.",
        "(4) Any amendment to this agreement requires written form; this also applies to the waiver of the "
        "written form requirement itself.",
        "Seite " + nr,
    };
    return s;
}

}  // namespace quarvel::testing

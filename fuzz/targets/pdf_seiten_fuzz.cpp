// Foreign bytes through the PDF adapter and the page model: opening, the objects of the first
// pages with their clean-up and page tests, the pixels of their images, a small rendering of the first page, and the font
// map read from the embedded font files.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/schriftnamen.hpp"
#include "quarvel/reading/seitenzeichen.hpp"

// The diagnostic log is not part of this target: swallowed failures go nowhere.
void quarvel::stille_ausnahme(std::string_view) noexcept {}

// fontconfig keeps its configuration, loaded once when the first page is rendered, until the
// process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

namespace r = quarvel::reading;
namespace pdf = quarvel::pdf;

constexpr int SEITEN = 4;

void seiten_lesen(const pdf::Dokument& doc) {
    double doctop = 0;
    for (int i = 0; i < doc.seitenzahl() && i < SEITEN; ++i) {
        try {
            const r::PageData seite = r::seitendaten(doc, i, doctop);
            doctop += seite.height;
            std::u32string text;
            r::Bereinigungszaehler zaehler;
            for (const r::Zeichen& z : r::seitenzeichen_bereinigt(seite, &zaehler)) text += z.text;
            r::_text_layer_unusable(text, static_cast<std::size_t>(zaehler["platzhalter"]));
            r::_image_only_regions(seite);
            r::pdf_zeichenzahl(doc, i);
            // The pixels of the page's images, one entry per image the page reading found.
            const auto pixel = doc.bildpixel(i);
            if (pixel.size() != seite.images.size()) __builtin_trap();
            for (const pdf::Bildpixel& p : pixel)
                if (p.rgb.size() != static_cast<std::size_t>(p.breite) * static_cast<std::size_t>(p.hoehe) * 3) __builtin_trap();
        } catch (const pdf::PdfFehler&) {
        }
    }
    doc.rendern(0, 12);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        seiten_lesen(pdf::Dokument::aus_bytes(bytes));
    } catch (const pdf::PdfFehler&) {
    }
    r::zuordnung_aus_speicher(bytes);
    return 0;
}

// Foreign character boxes through the whole PDF paragraph road after the page model (pages as
// zeichenseiten.hpp makes them): the pages go through the page stage and the paragraph stage
// (with and without recognised layout, outline markers and runs), and the paragraphs of the
// first and the later pages are aligned with each other as two versions (line-end hyphens,
// furniture, list labels and outline markers), their runs still joining to their texts. The same bytes, read as grey pixels, are cleaned of lines and
// read as number images: a tile of clippings is "recognised" by a stand-in that returns words
// spread over the tile, and the readings are put before a line (for one input in four).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/angleichung.hpp"
#include "quarvel/reading/nummernbilder.hpp"
#include "quarvel/reading/pdf_absaetze.hpp"
#include "quarvel/reading/pdf_seitenstufe.hpp"
#include "quarvel/reading/texterkennung.hpp"
#include "zeichenseiten.hpp"

// The diagnostic log and the translation table are not part of this target.
void quarvel::stille_ausnahme(std::string_view) noexcept {}
std::string quarvel::tr(std::string_view key, std::string_view, std::initializer_list<TrArg>) { return std::string(key); }

namespace {

namespace r = quarvel::reading;

// The words the stand-in recognizer returns for a tile, set per input.
std::vector<r::Erkanntwort> kachelwoerter;

}  // namespace

// Reading's recognition interface, filled with the stand-in.
r::Texterkennung quarvel::reading::texterkennung() {
    r::Texterkennung t;
    t.zeile_lesen = [](const quarvel::pdf::Rasterbild& kachel, std::string_view, int, std::string_view) {
        std::vector<r::Erkanntwort> aus = kachelwoerter;
        for (auto& w : aus) {
            w.x0 *= kachel.breite / 256.0;
            w.x1 *= kachel.breite / 256.0;
        }
        return aus;
    };
    return t;
}

namespace {

// A document of the pages as the reading makes it: paragraphs, formats, runs (when the
// options ask for them), line-end hyphens and the furniture left out.
r::ExtractedDocument dokument(std::span<const std::vector<r::PageBlock>> seiten, const r::Absatzstufe& o) {
    std::vector<std::string> hinweise;
    r::Absatzbeigaben beigaben;
    auto [absaetze, formate] = r::_absatzstufe({seiten.begin(), seiten.end()}, o, hinweise, &beigaben);
    r::ExtractedDocument d;
    d.paragraphs = std::move(absaetze);
    d.formats = std::move(formate);
    if (beigaben.laeufe.size() == d.paragraphs.size()) d.runs = std::move(beigaben.laeufe);
    d.trennstellen = std::move(beigaben.trennstellen);
    for (std::size_t s = 0; s < beigaben.kopf_fuss.size(); ++s)
        for (const auto& [t, oben] : beigaben.kopf_fuss[s]) d.randzeilen.push_back({s, "kopf_fuss", t, oben});
    return d;
}

// The runs of every paragraph join to its text exactly.
void laeufe_pruefen(const r::ExtractedDocument& d) {
    for (std::size_t i = 0; i < d.runs.size(); ++i) {
        std::u32string zusammen;
        for (const auto& [t, f] : d.runs[i]) zusammen += t;
        if (zusammen != d.paragraphs.at(i)) __builtin_trap();
    }
}

void nummernbilder(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return;
    r::Graubild bild;
    bild.breite = 1 + data[0] % 64;
    bild.hoehe = 1 + data[1] % 32;
    bild.pixel.resize(static_cast<std::size_t>(bild.breite) * static_cast<std::size_t>(bild.hoehe));
    for (std::size_t i = 0; i < bild.pixel.size(); ++i) bild.pixel[i] = data[2 + i % (size - 2)];
    r::Nummernbild n;
    n.bild.x0 = data[2] - 20.0;
    n.bild.x1 = n.bild.x0 + data[3] * 0.5;
    n.erstes.x0 = n.bild.x1 + data[4] * 0.25;
    n.erstes.x1 = n.erstes.x0 + 5;
    n.erstes.top = data[5];
    n.erstes.bottom = n.erstes.top + 10;
    const std::u32string gelesen(reinterpret_cast<const char*>(data + 6), reinterpret_cast<const char*>(data + 6) + std::min<std::size_t>(size - 6, 8));
    std::u32string text;
    for (char32_t c : gelesen) text += zeichenseiten::ZEICHEN[c % zeichenseiten::ZEICHEN.size()];
    n.ausschnitt = r::_ohne_linienzeilen(bild);
    const std::vector<r::Nummernbild> bilder(1 + data[4] % 50, n);
    kachelwoerter.clear();
    for (std::size_t i = 0; i + 1 < std::min<std::size_t>(size, 40); i += 2)
        kachelwoerter.push_back({static_cast<double>(data[i]), static_cast<double>(data[i]) + data[i + 1] % 16, 0, 10,
                                 text.substr(0, 1 + data[i + 1] % 4), -1});
    std::vector<std::u32string> texte = r::_nummernbilder_lesen(bilder);
    texte.front() = text;
    r::_nummernbilder_einsetzen({n.erstes}, bilder, texte);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // A tile of number images is a large white picture: one input in four makes one, so that
    // most of the time goes to the paragraph road.
    if ((data[0] & 0x30) == 0x30) nummernbilder(data, size);
    const r::Seitenstufe stufe = r::_seitenstufe(zeichenseiten::seiten(data, size, 7));
    const std::span<const std::vector<r::PageBlock>> alle(stufe.bloecke);
    r::Absatzstufe o;
    o.erkannt = data[0] & 1;
    o.marken_behalten = data[0] & 2;
    o.laeufe = data[0] & 4;
    r::ExtractedDocument ganz = dokument(alle, o);
    r::ExtractedDocument erste = dokument(alle.first(1), o);
    r::ExtractedDocument rest = dokument(alle.subspan(1), o);
    if (data[0] & 8)
        for (auto& f : erste.formats) f.quelle = "pdf";
    r::trennungen_angleichen(erste, rest);
    r::randzeilen_angleichen(erste, rest);
    laeufe_pruefen(erste);
    laeufe_pruefen(rest);
    r::gliederungsmarken_angleichen(erste, rest);
    r::erkennungsgroessen_angleichen(ganz, rest);
    for (const auto& p : ganz.paragraphs) r::_verzeichniszeile(p);
    return 0;
}

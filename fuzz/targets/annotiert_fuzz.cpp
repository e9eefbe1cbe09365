// A foreign PDF as the carrier of the annotated PDF: its pages read into positioned words, the
// change location on them, marks drawn for every page and laid over the carrier through each
// page's own boxes and rotation, and the finishing pass with links that jump straight to the
// marked pages. A file that cannot be read must fail with PdfFehler or PdfSchreibfehler, nothing
// else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/pdf_montage.hpp"
#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/pdf_write.hpp"
#include "quarvel/base/pdf_zeichnen.hpp"
#include "quarvel/reading/pdf_woerter.hpp"
#include "quarvel/reports/pdf_verortung.hpp"


extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libpango\nleak:libcairo\n"; }

namespace {

namespace q = quarvel;

constexpr int SEITEN = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<q::reports::Seitenkarte_pdf> karten;
    std::vector<std::pair<double, double>> groessen;
    try {
        const q::pdf::Dokument doc = q::pdf::Dokument::aus_bytes(bytes);
        for (int i = 0; i < doc.seitenzahl() && i < SEITEN; ++i) {
            try {
                const q::reading::PageData s = q::reading::seitendaten(doc, i, 0);
                karten.push_back(q::reports::_page_charmap(q::reading::seitenwoerter(s.chars)));
                groessen.emplace_back(s.width > 1 && s.width < 20000 ? s.width : 960, s.height > 1 && s.height < 20000 ? s.height : 540);
            } catch (const q::pdf::PdfFehler&) {
            }
        }
    } catch (const q::pdf::PdfFehler&) {
    }
    // Items made of the pages' own words, so that some are found and some words get used.
    std::vector<std::set<std::size_t>> benutzt;
    const q::reports::Seitenindex index = q::reports::_seitenindex(karten);
    for (const auto& k : karten)
        for (std::size_t w = 0; w + 2 < k.woerter.size() && w < 12; w += 3) {
            q::reports::AenderungsItem item;
            item.ctx_before = {k.woerter[w].text};
            item.new_words = {k.woerter[w + 1].text};
            item.ctx_after = k.woerter[w + 2].text;
            q::reports::_locate(karten, item, benutzt, &index);
            item.new_words.clear();
            q::reports::_locate(karten, item, benutzt);
        }

    q::pdf_zeichnen::Blatt blatt;
    std::vector<q::pdf_montage::Auflage> auflagen;
    for (std::size_t i = 0; i < groessen.size(); ++i) {
        blatt.neue_seite(groessen[i].first, groessen[i].second + 55);
        blatt.rechteck_fuellen(10, 60, 40, 12, {1, 0.92, 0.2}, 0.38);
        blatt.kreis_fuellen(8, 62, 7, {0.78, 0.1, 0.1});
        auflagen.push_back({static_cast<int>(i + 1), static_cast<int>(i + 1), 55});
    }
    const std::string bogen = blatt.abschliessen();
    try {
        const q::pdf_montage::Montage m = q::pdf_montage::montieren(std::string_view(bytes), bogen, auflagen);
        q::pdf_write::Fertigstellung f;
        for (std::size_t i = 0; i < m.lagen.size() && i < SEITEN; ++i) {
            const auto [x, y] = q::pdf_montage::nutzerpunkt(m.lagen[i], 0, 40);
            f.verweise.push_back({1, 0, 0, 10, 10, "", static_cast<int>(i + 1), x, y});
            f.gliederung.push_back({"S", "", 0, false, static_cast<int>(i + 1), x, y});
        }
        q::pdf_write::fertigstellen(m.pdf, f);
    } catch (const q::pdf_write::PdfSchreibfehler&) {
    }
    return 0;
}

// Foreign character boxes through the PDF layout steps (pages as zeichenseiten.hpp makes them): the
// pages go through the columns, line fragments, blocks, page furniture and running heads, and the
// blocks through their formats, indentation levels, footnote areas and the rejoining of split
// paragraphs.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/blockformat.hpp"
#include "quarvel/reading/einzug_fussnoten.hpp"
#include "quarvel/reading/pdf_seitenstufe.hpp"
#include "zeichenseiten.hpp"

// The diagnostic log is not part of this target: swallowed failures go nowhere.
void quarvel::stille_ausnahme(std::string_view) noexcept {}

namespace {

namespace r = quarvel::reading;

void bloecke_weiter(const std::vector<std::vector<r::PageBlock>>& seiten) {
    std::vector<r::Absatzpaar> paare;
    std::map<double, long> kanten;
    for (auto bloecke : seiten) {
        r::_fussnotenbereich(bloecke, 842);
        for (const auto& b : bloecke) {
            auto format = r::_pdf_block_format(b, 11);
            r::_refine_ocr_layout(format, b, 72, 523, bloecke.size() == 1);
            ++kanten[b.bbox[0]];
            paare.emplace_back(b.text, format);
        }
    }
    const auto ebenen = r::_einzugsebenen_bilden(kanten, 72);
    for (const auto& [kante, anzahl] : kanten) r::_einzugsebene(kante, 72, ebenen);
    std::vector<std::size_t> anfaenge;
    r::_rejoin_split_pairs(paare, true, &anfaenge);
    r::_einzug_vereinheitlichen(paare);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const r::Seitenstufe stufe = r::_seitenstufe(zeichenseiten::seiten(data, size, 5));
    r::kopf_fuss_menge(stufe.bloecke);
    bloecke_weiter(stufe.bloecke);
    return 0;
}

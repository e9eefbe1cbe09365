// Foreign character boxes through the PDF layout steps: every 8 bytes make one character of a
// page (position, size, text, a recognised word now and then), a byte 0xFF starts a new page; the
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

// The diagnostic log is not part of this target: swallowed failures go nowhere.
void quarvel::stille_ausnahme(std::string_view) noexcept {}

namespace {

namespace r = quarvel::reading;

// A few texts of every kind the steps look at: letters, digits, blanks, hyphens, markers.
constexpr std::u32string_view ZEICHEN = U"aeinrstAEIRS0123456789 -.:;()§@\t\u00AD\u00B9\u2013";
const std::string SCHRIFTEN[] = {"ABCDEF+Arial-BoldMT", "TimesNewRomanPS-ItalicMT", "Helvetica", ""};

r::Zeilenglied glied(const std::uint8_t* b) {
    r::Zeilenglied g;
    g.x0 = (b[0] | (b[1] << 8) & 0x3FF) * 0.75 - 20;
    g.x1 = g.x0 + b[2] * 0.25;
    g.top = (b[3] | (b[4] << 8) & 0x3FF) * 0.85 - 20;
    g.size = (b[5] & 0x1F) * 0.75;
    g.bottom = g.top + (b[5] & 0x80 ? g.size : g.size * 0.6);
    g.text = std::u32string(1, ZEICHEN[b[6] % ZEICHEN.size()]);
    if (b[6] >= 0xF0) g.text += g.text;
    g.fontname = &SCHRIFTEN[b[7] & 3];
    g.ocr_word = (b[7] & 0x30) == 0x30;
    g.conf = (b[7] >> 2) * 1.6 - 1;
    return g;
}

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
    const double breite = 200 + data[0] * 2.0, hoehe = 300 + data[1] * 3.0;
    std::vector<r::Arbeitsseite> seiten(1);
    std::vector<r::Zeilenglied> glieder;
    auto abschliessen = [&] {
        seiten.back().hoehe = hoehe;
        seiten.back().erkannt = !glieder.empty() && glieder.front().ocr_word;
        seiten.back().fragmente = r::spalten_fragmente(glieder, breite, hoehe);
        glieder.clear();
    };
    for (std::size_t i = 2; i + 8 <= size && seiten.size() <= 4;) {
        if (data[i] == 0xFF) {
            abschliessen();
            seiten.emplace_back();
            ++i;
            continue;
        }
        glieder.push_back(glied(data + i));
        i += 8;
    }
    abschliessen();
    const r::Seitenstufe stufe = r::_seitenstufe(std::move(seiten));
    r::kopf_fuss_menge(stufe.bloecke);
    bloecke_weiter(stufe.bloecke);
    return 0;
}

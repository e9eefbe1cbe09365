// Foreign character boxes through the PDF layout steps (pages as zeichenseiten.hpp makes them): the
// pages go through the columns, line fragments, blocks, page furniture and running heads, and the
// blocks through their formats, indentation levels, footnote areas and the rejoining of split
// paragraphs. The same characters also go through the column search of a whole document with a
// gutter handed in from elsewhere, and through the reading of a ruled table by its cells, its
// grid made of the input's first bytes, and the column search of each page without that table.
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
#include "quarvel/reading/tabellengitter.hpp"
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

// The columns of all pages with a gutter from elsewhere, and a table of three columns and of
// rows four to nine lines apart read by its cells on each page.
void spalten_und_tabellen(const std::uint8_t* data, std::size_t size) {
    const double breite = 200 + data[0] * 2.0, hoehe = 300 + data[1] * 3.0;
    const auto seiten = zeichenseiten::glieder_je_seite(data, size, 5);
    std::vector<std::vector<r::Kasten>> kaesten;
    std::vector<double> breiten;
    for (const auto& g : seiten) {
        kaesten.push_back(r::kaesten(std::span<const r::Zeilenglied>(g)));
        breiten.push_back(breite);
    }
    const auto teilungen = r::spalten_je_seite(kaesten, breiten, {{breite * (0.3 + data[1] % 40 / 100.0), breite}});
    const auto hinweise = r::rinnenhinweise(teilungen, breiten);
    r::Tabellengitter gitter;
    const double links = data[0] % 50, mitte = links + 40 + data[1] % 60, rechts = mitte + 80;
    for (double oben = 10; oben < hoehe; oben += 4 + (data[static_cast<std::size_t>(oben) % size] % 6) * 9)
        gitter.zeilen.push_back({{links, oben, mitte, oben + 40}, {mitte, oben, rechts, oben + 40}, {rechts, oben, breite, oben + 40}});
    gitter.bbox = {links, 10, breite, hoehe};
    for (const auto& g : seiten) {
        std::vector<r::Zeichen> zeichen;
        for (const auto& e : g) {
            r::Zeichen z;
            z.text = e.text;
            z.x0 = e.x0;
            z.x1 = e.x1;
            z.top = e.top;
            z.bottom = e.bottom;
            z.size = e.size;
            zeichen.push_back(std::move(z));
        }
        const r::Gitterlesung l = r::gitter_lesen(zeichen, {gitter}, hoehe);
        r::gitterzeilen_einsetzen({}, l.zeilen);
        r::spalten_je_seite({r::kaesten_ausser_gitter(zeichen, r::gitter_verfeinert({gitter}, zeichen, hoehe))}, {breite}, hinweise);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const r::Seitenstufe stufe = r::_seitenstufe(zeichenseiten::seiten(data, size, 5));
    r::kopf_fuss_menge(stufe.bloecke);
    bloecke_weiter(stufe.bloecke);
    spalten_und_tabellen(data, size);
    return 0;
}

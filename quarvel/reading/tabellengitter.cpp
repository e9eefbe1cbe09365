#include "quarvel/reading/tabellengitter.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/median.hpp"
#include "quarvel/reading/pdf_zeilen.hpp"
#include "quarvel/reading/seitenzeichen.hpp"

namespace quarvel::reading {

namespace {

struct Ablage {
    std::mutex sperre;
    Gitterfinder finder;
};

Ablage& ablage() {
    static Ablage a;
    return a;
}

bool darin(const Zeichen& z, const std::array<double, 4>& k) {
    const double x = (z.x0 + z.x1) / 2, y = (z.top + z.bottom) / 2;
    return x >= k[0] && x < k[2] && y >= k[1] && y < k[3];
}

// The text of one cell: its lines joined as the lines of a paragraph (a hyphenated word whole).
struct Zelltext {
    std::u32string text;
    std::vector<double> groessen;
    bool fett = true, kursiv = true;
    std::string font;
};

Zelltext zelltext(const std::vector<Zeichen>& zeichen, double page_height) {
    Zelltext z;
    if (zeichen.empty()) return z;
    const std::vector<Zeilenglied> glieder = zeilenglieder(std::span<const Zeichen>(zeichen));
    for (const LineFragment& f : _pdf_chars_to_line_fragments(std::span<const Zeilenglied>(glieder), page_height)) {
        const std::u32string t = text::strip(text::replace(f.text, U"\t", U" "));
        if (t.empty()) continue;
        if (z.text.empty())
            z.text = t;
        else if (auto verbunden = silbentrennung_aufloesen(z.text, t))
            z.text = std::move(*verbunden);
        else
            z.text += U" " + t;
        if (f.size > 0) z.groessen.push_back(f.size);
        z.fett = z.fett && f.bold;
        z.kursiv = z.kursiv && f.italic;
        if (z.font.empty()) z.font = f.font;
    }
    return z;
}

}  // namespace

bool gitter_lesbar(const Tabellengitter& g) {
    return g.zeilen.size() >= 2 && std::any_of(g.zeilen.begin(), g.zeilen.end(), [](const auto& z) { return z.size() >= 2; });
}

void gitterfinder_eintragen(Gitterfinder finder) {
    std::lock_guard sperre(ablage().sperre);
    ablage().finder = std::move(finder);
}

Gitterfinder gitterfinder() {
    std::lock_guard sperre(ablage().sperre);
    return ablage().finder;
}

Gitterlesung gitter_lesen(std::vector<Zeichen> zeichen, const std::vector<Tabellengitter>& gitter, double page_height) {
    Gitterlesung aus;
    std::vector<bool> genommen(zeichen.size(), false);
    for (const Tabellengitter& g : gitter) {
        if (!gitter_lesbar(g)) continue;
        for (const auto& zeile : g.zeilen) {
            PageBlock b;
            b.gitterzeile = true;
            b.page_height = page_height;
            b.bbox = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()};
            std::vector<std::u32string> zellen;
            std::vector<double> groessen;
            bool fett = true, kursiv = true, text_da = false;
            for (const auto& kasten : zeile) {
                std::vector<Zeichen> darin_;
                for (std::size_t i = 0; i < zeichen.size(); ++i)
                    if (!genommen[i] && darin(zeichen[i], kasten)) {
                        genommen[i] = true;
                        darin_.push_back(zeichen[i]);
                    }
                const Zelltext z = zelltext(darin_, page_height);
                zellen.push_back(z.text);
                b.spalten_x.push_back(kasten[0]);
                b.bbox = {std::min(b.bbox[0], kasten[0]), std::min(b.bbox[1], kasten[1]), std::max(b.bbox[2], kasten[2]),
                          std::max(b.bbox[3], kasten[3])};
                if (z.text.empty()) continue;
                text_da = true;
                groessen.insert(groessen.end(), z.groessen.begin(), z.groessen.end());
                fett = fett && z.fett;
                kursiv = kursiv && z.kursiv;
                if (b.font.empty()) b.font = z.font;
            }
            if (!text_da) continue;
            b.text = text::join(zellen, U"\t");
            b.zellen_x = b.spalten_x;
            b.size = oberer_median(std::move(groessen), 0.0);
            b.bold = fett;
            b.italic = kursiv;
            aus.zeilen.push_back(std::move(b));
        }
    }
    for (std::size_t i = 0; i < zeichen.size(); ++i)
        if (!genommen[i]) aus.rest.push_back(std::move(zeichen[i]));
    return aus;
}

std::vector<PageBlock> gitterzeilen_einsetzen(std::vector<PageBlock> bloecke, std::vector<PageBlock> zeilen) {
    if (zeilen.empty()) return bloecke;
    std::stable_sort(zeilen.begin(), zeilen.end(), [](const PageBlock& a, const PageBlock& b) { return a.bbox[1] < b.bbox[1]; });
    std::vector<PageBlock> aus;
    aus.reserve(bloecke.size() + zeilen.size());
    std::size_t z = 0;
    for (PageBlock& b : bloecke) {
        while (z < zeilen.size() && zeilen[z].bbox[1] <= b.bbox[1]) aus.push_back(std::move(zeilen[z++]));
        aus.push_back(std::move(b));
    }
    while (z < zeilen.size()) aus.push_back(std::move(zeilen[z++]));
    return aus;
}

}  // namespace quarvel::reading

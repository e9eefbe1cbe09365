// The column refinement of found tables along white space that runs through their lines, shared
// by the page reading's table grids and the PDF-to-Word rebuild, with the line grouping and cell
// tolerance it uses. Pure layout: no page images, no text recognition.
#include "quarvel/faithful/rekonstruktion_analyse.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/median.hpp"

namespace quarvel::faithful {

std::optional<double> _zellen_y_toleranz(std::span<const reading::Zeichen> chars, const Kasten& b) {
    std::vector<double> hoehen;
    for (const auto& z : chars) {
        const double mx = (z.x0 + z.x1) / 2, my = (z.top + z.bottom) / 2;
        if (mx >= b.x0 && mx <= b.x1 && my >= b.top && my <= b.bottom) hoehen.push_back(z.bottom - z.top);
    }
    if (hoehen.size() < 20) return std::nullopt;
    const double m = reading::oberer_median(std::move(hoehen), 0.0);
    if (m <= 0 || m >= 6) return std::nullopt;
    return std::max(0.5, m / 2);
}

std::vector<std::vector<Wort>> _zeilen_gruppieren(std::vector<Wort> ws) {
    if (ws.empty()) return {};
    auto mitte = [](const Wort& w) { return (w.top + w.bottom) / 2; };
    std::stable_sort(ws.begin(), ws.end(), [&](const Wort& a, const Wort& b) { return std::pair(mitte(a), a.x0) < std::pair(mitte(b), b.x0); });
    std::vector<double> h;
    for (const auto& w : ws) h.push_back(std::max(1.0, w.bottom - w.top));
    const double tol = std::max(2.0, 0.6 * reading::oberer_median(std::move(h), 1.0));
    std::vector<std::vector<Wort>> zeilen;
    double erste = 0;
    for (auto& w : ws) {
        if (zeilen.empty() || std::abs(mitte(w) - erste) > tol) {
            zeilen.emplace_back();
            erste = mitte(w);
        }
        zeilen.back().push_back(std::move(w));
    }
    return zeilen;
}

namespace {

std::size_t spaltenzahl(const std::vector<std::vector<std::optional<std::u32string>>>& raster) {
    std::size_t n = 0;
    for (const auto& r : raster) n = std::max(n, r.size());
    return n;
}

// The columns that hold text in at least one row.
std::size_t spalten_mit_text(const std::vector<std::vector<std::optional<std::u32string>>>& raster) {
    std::set<std::size_t> belegt;
    for (const auto& r : raster)
        for (std::size_t c = 0; c < r.size(); ++c)
            if (r[c] && !text::strip(*r[c]).empty()) belegt.insert(c);
    return belegt.size();
}

// The refined column edges of one table, or nothing when the table stays.
std::optional<std::vector<double>> feinere_kanten(const Kasten& box, const std::vector<double>& gezogen,
                                                  const std::vector<Wort>& alle, double luecke) {
    std::vector<Wort> innen;
    for (const Wort& w : alle)
        if (w.x0 >= box.x0 - 1 && w.x1 <= box.x1 + 1 && w.top >= box.top - 1 && w.bottom <= box.bottom + 1) innen.push_back(w);
    const double breite = box.x1 - box.x0;
    if (innen.size() < 12 || breite < 40) return std::nullopt;
    const auto zeilen = _zeilen_gruppieren(innen);
    if (zeilen.size() < 2) return std::nullopt;
    const std::size_t n = static_cast<std::size_t>(breite * 4) + 2;
    std::vector<int> frei(n, 0);
    for (const auto& zeile : zeilen) {
        std::vector<char> belegt(n, 0);
        for (const Wort& w : zeile) {
            const long a = std::max(0L, static_cast<long>((w.x0 - box.x0) * 4));
            const long e = std::min(static_cast<long>(n), static_cast<long>((w.x1 - box.x0) * 4) + 1);
            for (long i = a; i < e; ++i) belegt[static_cast<std::size_t>(i)] = 1;
        }
        for (std::size_t i = 0; i < n; ++i) frei[i] += belegt[i] ? 0 : 1;
    }
    std::vector<double> mitten;
    for (std::size_t i = 0; i < n;) {
        if (frei[i] < 0.7 * static_cast<double>(zeilen.size())) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && frei[j] >= 0.7 * static_cast<double>(zeilen.size())) ++j;
        // White space at the table's edges is cell padding, and a gap through which a drawn column
        // rule runs is that rule's column: neither gives a boundary of its own.
        const double a = static_cast<double>(i) / 4 + box.x0, e = static_cast<double>(j) / 4 + box.x0;
        const bool am_rand = i == 0 || j >= n - 1;
        const bool gezogene_kante = std::any_of(gezogen.begin(), gezogen.end(), [&](double k) { return k >= a - 0.5 && k <= e + 0.5; });
        // A gap no wider than the blank between two words ("Item 1" .. "Item 10" in a narrow
        // cell) is a word gap: a blank is about half a character wide, the padding of two cells
        // without a rule between them wider.
        if (static_cast<double>(j - i) / 4 >= 1.5 * luecke && !am_rand && !gezogene_kante)
            mitten.push_back(static_cast<double>(i + j) / 8 + box.x0);
        i = j;
    }
    std::vector<std::pair<double, double>> spannen;
    for (const Wort& w : innen) spannen.emplace_back(w.x0, w.x1);
    std::sort(spannen.begin(), spannen.end());
    std::vector<std::pair<double, double>> vereint;
    for (const auto& s : spannen) {
        if (!vereint.empty() && s.first <= vereint.back().second + 0.05) vereint.back().second = std::max(vereint.back().second, s.second);
        else vereint.push_back(s);
    }
    std::vector<double> kept;
    for (double m : mitten) {
        if (m > box.x0 + 0.5 && m < box.x1 - 0.5) {
            for (const auto& [a, b] : vereint)
                if (m > a + 0.5 && m < b - 0.5) {
                    m = (m - a <= b - m) ? a : b;
                    break;
                }
            if (!(m > box.x0 + 0.5 && m < box.x1 - 0.5)) continue;
        }
        kept.push_back(m);
    }
    std::sort(kept.begin(), kept.end());
    std::vector<double> gefiltert;
    for (double k : kept)
        if (gefiltert.empty() || k - gefiltert.back() > std::max(2.0, luecke)) gefiltert.push_back(k);
    std::set<double> kanten{std::nearbyint(box.x0 * 100) / 100, std::nearbyint(box.x1 * 100) / 100};
    for (double k : gefiltert) kanten.insert(std::nearbyint(k * 100) / 100);
    for (double k : gezogen) kanten.insert(std::nearbyint(k * 100) / 100);
    return std::vector<double>(kanten.begin(), kanten.end());
}

}  // namespace

std::vector<GefundeneTabelle> _verfeinere_spalten(const Seitenstriche& seite, std::span<const reading::Zeichen> chars,
                                                  std::vector<GefundeneTabelle> tabellen) {
    std::vector<Wort> ws;
    double luecke = 2.5;
    try {
        const Kasten ganz{-1e9, -1e9, 1e9, 1e9};
        ws = woerter(chars, _zellen_y_toleranz(chars, ganz).value_or(ZEILEN_TOLERANZ));
        if (ws.empty()) return tabellen;
        std::vector<double> breiten;
        for (const Wort& w : ws) breiten.push_back(std::max(0.5, (w.x1 - w.x0) / std::max<double>(1, static_cast<double>(w.text.size()))));
        luecke = std::max(2.0, reading::oberer_median(std::move(breiten), 0.5) / 2);
    } catch (const std::exception&) {
        return tabellen;
    }
    for (GefundeneTabelle& t : tabellen) {
        try {
            const auto altes_raster = tabelle_extrahieren(t, chars);
            const std::size_t alt = spaltenzahl(altes_raster);
            std::vector<double> gezogen;
            for (const Kasten& c : t.cells) gezogen.push_back(c.x0);
            const auto kanten = feinere_kanten(t.bbox, gezogen, ws, luecke);
            if (!kanten || kanten->size() - 1 <= alt) continue;
            Tabellensuche e;
            e.senkrechte = *kanten;
            // The new boundaries stay within the table's own height: over the whole page they would
            // join the table with the rules of the next one and the text between them.
            e.senkrecht_bereich = std::pair(t.bbox.top, t.bbox.bottom);
            for (GefundeneTabelle& neu : tabellen_finden(seite, e)) {
                if (std::abs(neu.bbox.x0 - t.bbox.x0) > 5 || std::abs(neu.bbox.x1 - t.bbox.x1) > 5) continue;
                const auto raster = tabelle_extrahieren(neu, chars);
                const std::size_t spalten = spaltenzahl(raster);
                // An edge moved to the end of the words' span leaves a column without text in any
                // row: that found nothing, and would only narrow the column it was cut from.
                if (spalten > alt && raster.size() >= 3 && raster.size() <= 300 && spalten <= 63 && raster.size() * spalten <= 5000 &&
                    spalten_mit_text(raster) > spalten_mit_text(altes_raster))
                    t = std::move(neu);
                break;
            }
        } catch (const std::exception&) {
            continue;
        }
    }
    return tabellen;
}

}  // namespace quarvel::faithful

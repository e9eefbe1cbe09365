#include "quarvel/reading/tabellengitter.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <mutex>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/median.hpp"
#include "quarvel/reading/pdf_zeilen.hpp"
#include "quarvel/reading/seitenzeichen.hpp"
#include "quarvel/reading/trennbelege.hpp"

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
    std::vector<std::uint8_t> stil;  // the emphasis of every character of text
    std::vector<double> groessen;
    bool fett = true, kursiv = true;
    std::string font;
    std::vector<Trennung> trennungen;
};

// A word broken at a character by the cell's narrow width goes on without a blank, as the
// rebuild's cell text joins it (zeichenbruch: the cell's box kasten, the page's words belege).
Zelltext zelltext(const std::vector<Zeichen>& zeichen, double page_height, const std::array<double, 4>& kasten,
                  const std::function<const Trennbelege&()>& belege) {
    Zelltext z;
    if (zeichen.empty()) return z;
    const std::vector<Zeilenglied> glieder = zeilenglieder(std::span<const Zeichen>(zeichen));
    const std::vector<LineFragment> fs = _pdf_chars_to_line_fragments(std::span<const Zeilenglied>(glieder), page_height);
    // Of each line its visible characters' extent and the width of its first one.
    struct Ausmass {
        double x0 = std::numeric_limits<double>::infinity(), x1 = -std::numeric_limits<double>::infinity(), erstes = 0;
    };
    std::vector<Ausmass> ausmasse(fs.size());
    double links = kasten[2];
    for (std::size_t i = 0; i < fs.size(); ++i) {
        for (const Zeichen& c : zeichen) {
            const double mitte = (c.top + c.bottom) / 2;
            if (mitte < fs[i].y0 || mitte > fs[i].y1 || text::strip(c.text).empty()) continue;
            if (c.x0 < ausmasse[i].x0) {
                ausmasse[i].x0 = c.x0;
                ausmasse[i].erstes = c.x1 - c.x0;
            }
            ausmasse[i].x1 = std::max(ausmasse[i].x1, c.x1);
        }
        links = std::min(links, ausmasse[i].x0);
    }
    const double grenze = kasten[2] - std::max(0.0, links - kasten[0]);  // the same inset on the right
    std::u32string zeile;  // the line before, with the pieces of a word it goes on in
    double zeile_x1 = 0;
    for (std::size_t i = 0; i < fs.size(); ++i) {
        const LineFragment& f = fs[i];
        const std::u32string roh = text::replace(f.text, U"\t", U" ");
        const std::size_t anfang = roh.find_first_not_of(U' ');
        if (anfang == std::u32string::npos) continue;
        const std::size_t ende = roh.find_last_not_of(U' ') + 1;
        const std::u32string t = roh.substr(anfang, ende - anfang);
        std::vector<std::uint8_t> stil(t.size(), static_cast<std::uint8_t>((f.bold ? STIL_FETT : 0) | (f.italic ? STIL_KURSIV : 0)));
        if (f.zeichenstil.size() == roh.size())
            stil.assign(f.zeichenstil.begin() + static_cast<std::ptrdiff_t>(anfang), f.zeichenstil.begin() + static_cast<std::ptrdiff_t>(ende));
        const bool gebrochen = !z.text.empty() && zeichenbruch(zeile, t, zeile_x1, ausmasse[i].erstes, grenze, belege);
        zeile = gebrochen ? zeile + t : t;
        zeile_x1 = ausmasse[i].x1;
        if (z.text.empty()) {
            z.text = t;
            z.stil = std::move(stil);
        } else if (gebrochen) {
            z.text += t;
            z.stil.insert(z.stil.end(), stil.begin(), stil.end());
        } else if (auto verbunden = silbentrennung_aufloesen(z.text, t)) {
            const Trennhaelften h = trennhaelften(z.text, t);
            if (!h.links.empty() && !h.rechts.empty()) z.trennungen.push_back({h.links, h.rechts, h.strich, verbunden->size() < z.text.size() + t.size()});
            // the hyphen went: the characters before it and the next line's keep their emphasis
            z.stil.resize(verbunden->size() - t.size());
            z.stil.insert(z.stil.end(), stil.begin(), stil.end());
            z.text = std::move(*verbunden);
        } else {
            z.text += U" " + t;
            z.stil.push_back(0);
            z.stil.insert(z.stil.end(), stil.begin(), stil.end());
        }
        if (f.size > 0) z.groessen.push_back(f.size);
        z.fett = z.fett && f.bold;
        z.kursiv = z.kursiv && f.italic;
        if (z.font.empty()) z.font = f.font;
    }
    return z;
}

// The lines of the characters that lie in a box.
std::vector<LineFragment> zeilen_in(const std::vector<Zeichen>& zeichen, const std::array<double, 4>& k, double page_height) {
    std::vector<Zeichen> darin_;
    for (const Zeichen& z : zeichen)
        if (darin(z, k)) darin_.push_back(z);
    if (darin_.empty()) return {};
    const std::vector<Zeilenglied> glieder = zeilenglieder(std::span<const Zeichen>(darin_));
    return _pdf_chars_to_line_fragments(std::span<const Zeilenglied>(glieder), page_height);
}

// Whether every cell of a row that holds two lines or more holds one wrapped text: each line but
// the last ends where the next line's first word would not have fitted after it (a blank of a
// quarter of the type size between them; the cell's right edge inset as far as its lines stand
// in from its left edge) with prose going on in the next line, or ends in a hyphen after a letter
// before a lower-case word, and no line stands more than one and a half type sizes below the line
// before it. Entries of a band ruled every few rows stand one to a line, short of the edge, one
// token each or a blank line apart; at least one cell has two lines.
bool zellen_gefuellt(const std::vector<std::array<double, 4>>& zeile, const std::vector<std::vector<LineFragment>>& zellzeilen) {
    bool mehrzeilig = false;
    for (std::size_t k = 0; k < zeile.size(); ++k) {
        const std::vector<LineFragment>& fs = zellzeilen[k];
        if (fs.size() < 2) continue;
        mehrzeilig = true;
        double links = zeile[k][2];
        for (const LineFragment& f : fs) links = std::min(links, f.x0);
        const double grenze = zeile[k][2] - std::max(0.0, links - zeile[k][0]);
        for (std::size_t i = 0; i + 1 < fs.size(); ++i) {
            const LineFragment &a = fs[i], &n = fs[i + 1];
            const double groesse = a.size > 0 ? a.size : 10.0;
            if (n.ymid - a.ymid > 1.5 * groesse) return false;
            const std::u32string ende = text::strip(a.text);
            if (ende.size() >= 2 && _HYPHEN_CHARS.find(ende.back()) != std::u32string_view::npos && text::is_alpha(ende[ende.size() - 2]) &&
                text::is_lower(text::strip(n.text).front()))
                continue;
            const double wort = n.erstes_wort_x1 > n.x0 ? n.erstes_wort_x1 - n.x0 : n.x1 - n.x0;
            if (a.x1 + 0.25 * groesse + wort <= grenze) return false;
            // Prose goes on: a line of one word only before a lower-case word (entries of one
            // token each, "0x310" over "0x311", are no text), no sentence ended before a capital.
            const std::u32string weiter = text::strip(n.text);
            const bool klein = !weiter.empty() && text::is_lower(weiter.front());
            if (ende.find(U' ') == std::u32string::npos && !klein) return false;
            if (!ende.empty() && std::u32string_view(U".:;").find(ende.back()) != std::u32string_view::npos && !klein) return false;
        }
    }
    return mehrzeilig;
}

// How a row's lines stand: none, one line across the row (lines whose tops lie within half a size
// of one another), or a wrapped cell: there are two lines or more, and its lines are not side by
// side (three quarters of the lines with a letter or digit shared by two cells or more; lines of
// dots count neither way) or each cell of several lines is filled as wrapped text is
// (zellen_gefuellt). A description that wraps beside the single lines of the other cells has most
// of its lines alone; a row of a table ruled only every few rows (a register table set by LaTeX)
// has its lines side by side, and each of them reads across the page as a row of its own; two
// descriptions wrapping side by side fill their cells. Else its lines stand side by side.
enum class Zeilenart { leer, einzeilig, umbrochen, nebeneinander };

Zeilenart zeilenart(const std::vector<std::array<double, 4>>& zeile, const std::vector<Zeichen>& zeichen, double page_height) {
    struct Lage {
        double top, bottom, size;
        std::size_t zelle;
        bool wort;  // holds a letter or digit (no line of dots)
    };
    std::vector<Lage> lagen;
    std::vector<std::vector<LineFragment>> zellzeilen(zeile.size());
    for (std::size_t k = 0; k < zeile.size(); ++k)
        for (LineFragment& f : zeilen_in(zeichen, zeile[k], page_height))
            if (!text::strip(f.text).empty()) {
                lagen.push_back({f.y0, f.y1, f.size > 0 ? f.size : 10.0, k,
                                 std::any_of(f.text.begin(), f.text.end(), [](char32_t c) { return text::is_alnum(c); })});
                zellzeilen[k].push_back(std::move(f));
            }
    std::sort(lagen.begin(), lagen.end(), [](const Lage& a, const Lage& b) { return a.top < b.top; });
    // Lines whose tops lie within half a size of the first of a group stand side by side.
    std::vector<std::vector<Lage>> gruppen;
    for (const Lage& l : lagen) {
        if (gruppen.empty() || l.top - gruppen.back().front().top > 0.5 * gruppen.back().front().size)
            gruppen.emplace_back();
        gruppen.back().push_back(l);
    }
    // Lines of dots (an ellipsis set upright between the rows) count neither way.
    std::size_t mit_wort = 0, geteilte = 0;
    for (const auto& g : gruppen) {
        std::vector<std::size_t> zellen;
        for (const Lage& l : g)
            if (l.wort) zellen.push_back(l.zelle);
        if (zellen.empty()) continue;
        ++mit_wort;
        std::sort(zellen.begin(), zellen.end());
        geteilte += std::unique(zellen.begin(), zellen.end()) - zellen.begin() >= 2;
    }
    if (gruppen.empty()) return Zeilenart::leer;
    if (gruppen.size() == 1) return Zeilenart::einzeilig;
    const bool nebeneinander = mit_wort >= 2 && 4 * geteilte >= 3 * mit_wort;
    return !nebeneinander || zellen_gefuellt(zeile, zellzeilen) ? Zeilenart::umbrochen : Zeilenart::nebeneinander;
}

struct Reihenzeichen {
    std::size_t index;
    int zelle;  // -1: in no cell of the row
};

double hoehe_von(const Zeichen& z) { return z.size > 0 ? z.size : z.bottom - z.top; }

// A word that runs over a rule belongs to the cell it starts in: on each line of a row, a
// character that follows the one before it without a gap (at most a tenth of the type size, the
// gap that ends a word) and stands in a cell further right, or in none, goes to that one's cell.
void woerter_zusammenhalten(std::vector<Reihenzeichen>& reihe, std::span<const Zeichen> zeichen) {
    auto mitte = [&](const Reihenzeichen& r) { return (zeichen[r.index].top + zeichen[r.index].bottom) / 2; };
    std::stable_sort(reihe.begin(), reihe.end(), [&](const Reihenzeichen& a, const Reihenzeichen& b) { return mitte(a) < mitte(b); });
    // Lines: characters whose centres lie within half a size of the line's first.
    for (std::size_t anfang = 0; anfang < reihe.size();) {
        const double erste = mitte(reihe[anfang]), spiel = 0.5 * hoehe_von(zeichen[reihe[anfang].index]);
        std::size_t ende = anfang + 1;
        while (ende < reihe.size() && mitte(reihe[ende]) - erste <= spiel) ++ende;
        const auto von = reihe.begin() + static_cast<std::ptrdiff_t>(anfang), bis = reihe.begin() + static_cast<std::ptrdiff_t>(ende);
        std::stable_sort(von, bis, [&](const Reihenzeichen& a, const Reihenzeichen& b) { return zeichen[a.index].x0 < zeichen[b.index].x0; });
        for (std::size_t j = anfang + 1; j < ende; ++j) {
            Reihenzeichen& r = reihe[j];
            const Reihenzeichen& vor = reihe[j - 1];
            if (vor.zelle < 0 || (r.zelle >= 0 && r.zelle <= vor.zelle)) continue;
            const Zeichen &a = zeichen[vor.index], &b = zeichen[r.index];
            if (text::strip(a.text).empty() || text::strip(b.text).empty()) continue;
            if (b.x0 - a.x1 <= 0.1 * std::max(hoehe_von(a), hoehe_von(b))) r.zelle = vor.zelle;
        }
        anfang = ende;
    }
}

}  // namespace

std::vector<Tabellengitter> gitter_verfeinert(const std::vector<Tabellengitter>& gitter, const std::vector<Zeichen>& zeichen,
                                              double page_height) {
    std::vector<Tabellengitter> aus;
    for (const Tabellengitter& g : gitter) {
        if (!gitter_lesbar(g)) continue;
        Tabellengitter f;
        f.bbox = g.bbox;
        // A row of single lines goes with the table when a row of it wraps and none has lines
        // side by side: read across the page it would be one paragraph of the whole row, where
        // the rebuild and a Word table hold each cell alone. Beside a row read line by line it
        // stays with the lines.
        std::vector<Zeilenart> arten;
        for (const auto& zeile : g.zeilen)
            arten.push_back(zeile.size() < 2 ? Zeilenart::leer : zeilenart(zeile, zeichen, page_height));
        const auto hat = [&](Zeilenart a) { return std::find(arten.begin(), arten.end(), a) != arten.end(); };
        if (!hat(Zeilenart::umbrochen)) continue;
        const bool einzeilige = !hat(Zeilenart::nebeneinander);
        for (std::size_t z = 0; z < g.zeilen.size(); ++z)
            if (arten[z] == Zeilenart::umbrochen || (einzeilige && arten[z] == Zeilenart::einzeilig)) f.zeilen.push_back(g.zeilen[z]);
        aus.push_back(std::move(f));
    }
    return aus;
}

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

std::vector<std::vector<std::vector<std::size_t>>> zeichen_der_zellen(const std::vector<Tabellengitter>& gitter,
                                                                       std::span<const Zeichen> zeichen) {
    std::vector<std::vector<std::vector<std::size_t>>> aus;
    std::vector<bool> genommen(zeichen.size(), false);
    // The characters with a whole box by their vertical centre (in their order where it is the
    // same), so that a row looks at the characters of its band only.
    auto mitte = [&](std::size_t i) { return (zeichen[i].top + zeichen[i].bottom) / 2; };
    std::vector<std::size_t> nach_mitte;
    for (std::size_t i = 0; i < zeichen.size(); ++i)
        if (std::isfinite(zeichen[i].x0) && std::isfinite(zeichen[i].x1) && std::isfinite(mitte(i))) nach_mitte.push_back(i);
    std::stable_sort(nach_mitte.begin(), nach_mitte.end(), [&](std::size_t a, std::size_t b) { return mitte(a) < mitte(b); });
    for (const Tabellengitter& g : gitter)
        for (const auto& zeile : g.zeilen) {
            auto& zellen = aus.emplace_back(zeile.size());
            if (zeile.empty()) continue;
            double oben = zeile.front()[1], unten = zeile.front()[3];
            for (const auto& k : zeile) {
                oben = std::min(oben, k[1]);
                unten = std::max(unten, k[3]);
            }
            // The row's characters: each in the cell whose box holds its centre; those beside
            // the cells at the row's height (past its outer rule) in none yet.
            std::vector<Reihenzeichen> reihe;
            auto von = std::lower_bound(nach_mitte.begin(), nach_mitte.end(), oben, [&](std::size_t i, double y) { return mitte(i) < y; });
            for (auto it = von; it != nach_mitte.end() && mitte(*it) < unten; ++it) {
                const std::size_t i = *it;
                if (genommen[i]) continue;
                const Zeichen& z = zeichen[i];
                int zelle = -1;
                for (std::size_t k = 0; k < zeile.size() && zelle < 0; ++k)
                    if (darin(z, zeile[k])) zelle = static_cast<int>(k);
                reihe.push_back({i, zelle});
            }
            woerter_zusammenhalten(reihe, zeichen);
            for (const Reihenzeichen& r : reihe)
                if (r.zelle >= 0) {
                    genommen[r.index] = true;
                    zellen[static_cast<std::size_t>(r.zelle)].push_back(r.index);
                }
            for (auto& zelle : zellen) std::sort(zelle.begin(), zelle.end());
        }
    return aus;
}

std::vector<Kasten> kaesten_ausser_gitter(const std::vector<Zeichen>& zeichen, const std::vector<Tabellengitter>& gitter) {
    std::vector<Kasten> aus;
    aus.reserve(zeichen.size());
    for (const Zeichen& z : zeichen)
        if (std::none_of(gitter.begin(), gitter.end(), [&](const Tabellengitter& g) { return darin(z, g.bbox); }))
            aus.push_back({z.x0, z.x1, z.top, z.size});
    return aus;
}

Trennbelege seitenbelege(std::span<const Zeichen> zeichen) {
    Trennbelege belege;
    const std::vector<Zeilenglied> glieder = zeilenglieder(zeichen);
    // the page's height only places the fragments; their words do not depend on it
    for (const LineFragment& f : _pdf_chars_to_line_fragments(std::span<const Zeilenglied>(glieder), 0.0))
        for (const std::u32string& w : text::split(f.text))
            if (_HYPHEN_CHARS.find(w.back()) == std::u32string_view::npos) belege.zaehlen(w);
    return belege;
}

Gitterlesung gitter_lesen(std::vector<Zeichen> zeichen, const std::vector<Tabellengitter>& gitter_, double page_height) {
    Gitterlesung aus;
    const std::vector<Tabellengitter> gitter = gitter_verfeinert(gitter_, zeichen, page_height);
    const auto zuordnung = zeichen_der_zellen(gitter, zeichen);
    std::vector<bool> genommen(zeichen.size(), false);
    // The page's words, counted once and only for a cell that may hold a word broken at a
    // character.
    std::optional<Trennbelege> gezaehlt;
    const std::function<const Trennbelege&()> belege = [&]() -> const Trennbelege& {
        if (!gezaehlt) gezaehlt.emplace(seitenbelege(zeichen));
        return *gezaehlt;
    };
    std::size_t nr = 0;
    for (const Tabellengitter& g : gitter) {
        for (const auto& zeile : g.zeilen) {
            const auto& zuzellen = zuordnung[nr++];
            PageBlock b;
            b.gitterzeile = true;
            b.page_height = page_height;
            b.bbox = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()};
            std::vector<std::u32string> zellen;
            std::vector<std::uint8_t> stil;
            std::vector<double> groessen;
            bool fett = true, kursiv = true, text_da = false;
            for (std::size_t k = 0; k < zeile.size(); ++k) {
                const auto& kasten = zeile[k];
                std::vector<Zeichen> darin_;
                for (std::size_t i : zuzellen[k]) {
                    genommen[i] = true;
                    darin_.push_back(zeichen[i]);
                }
                const Zelltext z = zelltext(darin_, page_height, kasten, belege);
                if (!zellen.empty()) stil.push_back(0);  // the tab
                stil.insert(stil.end(), z.stil.begin(), z.stil.end());
                zellen.push_back(z.text);
                b.trennungen.insert(b.trennungen.end(), z.trennungen.begin(), z.trennungen.end());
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
            if (stil.size() == b.text.size()) b.zeichenstil = std::move(stil);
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

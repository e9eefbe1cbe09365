#include "quarvel/reading/pdf_bloecke.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <optional>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/blockformat.hpp"
#include "quarvel/reading/median.hpp"
#include "quarvel/reading/seitenelemente.hpp"
#include "quarvel/reading/seitenzeichen.hpp"

namespace quarvel::reading {

namespace {

constexpr double LAGE_TOLERANZ = 3.0;   // a position within this many points is the same column
constexpr double WORT_TOLERANZ = 2.5;   // a word starting this close to the second column begins it

bool nah(double a, double b, double toleranz = LAGE_TOLERANZ) { return std::abs(a - b) <= toleranz; }
bool ist_leer(std::u32string_view t) { return text::strip(t).empty(); }
bool hat_tab(const PageBlock& b) { return b.text.find(U'\t') != std::u32string::npos; }

std::array<double, 4> vereinigt(const std::array<double, 4>& a, const std::array<double, 4>& b) {
    return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
}

}  // namespace

std::vector<PageBlock> _pdf_fragments_to_blocks(const std::vector<LineFragment>& fragments, double page_height) {
    std::vector<PageBlock> bloecke;
    std::vector<bool> benutzt(fragments.size(), false);
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        if (benutzt[i]) continue;
        const LineFragment& oeffner = fragments[i];
        const double toleranz = oeffner.size != 0 ? std::max(3.0, 0.6 * oeffner.size) : 3.0;
        std::vector<const LineFragment*> zeile{&oeffner};
        benutzt[i] = true;
        for (std::size_t j = i + 1; j < fragments.size(); ++j) {
            const LineFragment& f = fragments[j];
            if (f.col != oeffner.col) break;
            if (f.randspalte != oeffner.randspalte) continue;
            if (f.ymid - oeffner.ymid > toleranz) break;
            if (benutzt[j]) continue;
            benutzt[j] = true;
            zeile.push_back(&f);
        }
        std::stable_sort(zeile.begin(), zeile.end(), [](const auto* a, const auto* b) { return a->x0 < b->x0; });

        PageBlock b;
        const LineFragment& erstes = *zeile.front();
        b.bbox = {erstes.x0, erstes.y0, erstes.x1, erstes.y1};
        b.erstes_wort_x1 = erstes.erstes_wort_x1;
        b.page_height = page_height;
        b.col = erstes.col;
        b.fnmark = erstes.fnmark;
        b.italic = true;
        std::vector<double> groessen;
        for (std::size_t k = 0; k < zeile.size(); ++k) {
            const LineFragment& f = *zeile[k];
            bool per_tab = false;
            if (k > 0) {
                const double groesse = f.size != 0 ? f.size : 10.0;
                per_tab = f.x0 - zeile[k - 1]->x1 > 1.2 * groesse;
                b.text += per_tab ? U'\t' : U' ';
            }
            b.zeichenstil.resize(b.text.size(), 0);
            const std::size_t versatz = b.text.size();
            b.text += f.text;
            if (f.zeichenstil.size() == f.text.size())
                b.zeichenstil.insert(b.zeichenstil.end(), f.zeichenstil.begin(), f.zeichenstil.end());
            else
                b.zeichenstil.resize(b.text.size(),
                                     static_cast<std::uint8_t>((f.bold ? STIL_FETT : 0) | (f.italic ? STIL_KURSIV : 0)));
            if (k == 0)
                b.spalten_x = f.zellen_x.empty() ? std::vector<double>{f.x0} : f.zellen_x;
            else {
                if (per_tab) b.spalten_x.push_back(f.x0);
                if (f.zellen_x.size() > 1) b.spalten_x.insert(b.spalten_x.end(), f.zellen_x.begin() + 1, f.zellen_x.end());
            }
            const std::vector<Wortlage>& lagen = !f.wort_x_alle.empty() ? f.wort_x_alle : f.wort_x;
            if (lagen.empty())
                b.wort_x.push_back({f.x0, versatz});
            else
                for (const auto& l : lagen) b.wort_x.push_back({l.x, l.offset + versatz});
            b.bbox = vereinigt(b.bbox, {f.x0, f.y0, f.x1, f.y1});
            if (f.size > 0) groessen.push_back(f.size);
            b.bold = b.bold || f.bold;
            b.italic = b.italic && f.italic;
            if (b.font.empty()) b.font = f.font;
            b.zellen_x.insert(b.zellen_x.end(), f.zellen_x.begin(), f.zellen_x.end());
            b.unsichere.insert(b.unsichere.end(), f.unsichere.begin(), f.unsichere.end());
        }
        b.size = oberer_median(std::move(groessen), 0.0);
        bloecke.push_back(std::move(b));
    }
    return _zweispaltige_tabellen_markieren(std::move(bloecke));
}

double _textanfang_x(const PageBlock& b) {
    for (const auto& l : b.wort_x)
        if (l.offset < b.text.size() && !text::is_space(b.text[l.offset])) return l.x;
    return b.bbox[0];
}

namespace {

// A block with the working marks of the table pass.
struct Arbeitsblock {
    PageBlock b;
    bool linke_fortsetzung = false;
    // Text, column starts and word starts before a split at the column position.
    std::optional<std::u32string> urtext;
    std::vector<double> urspalten;
    std::vector<Wortlage> urworte;
};

double rund(double x) { return std::nearbyint(x); }

std::vector<double> zellenlagen(const PageBlock& b) {
    const std::vector<double>& quelle = b.spalten_x.empty() ? b.zellen_x : b.spalten_x;
    std::vector<double> aus;
    for (double x : quelle) aus.push_back(std::nearbyint(x * 10) / 10);
    std::sort(aus.begin(), aus.end());
    aus.erase(std::unique(aus.begin(), aus.end()), aus.end());
    return aus;
}

// The stripped first cell is nothing but an outline marker ("1.", "(a)").
bool nur_marke(std::u32string_view zelle) {
    const std::u32string t = text::strip(zelle);
    const std::u32string probe = t + U" x";
    const auto m = enum_marker().match(probe);
    return m && m->group(probe, 1) == t;
}

bool beginnt_mit_marke(std::u32string_view t) { return enum_marker().match(t).has_value(); }

std::optional<double> zweite(const PageBlock& b) {
    if (std::count(b.text.begin(), b.text.end(), U'\t') != 1) return std::nullopt;
    if (nur_marke(std::u32string_view(b.text).substr(0, b.text.find(U'\t')))) return std::nullopt;
    const auto lagen = zellenlagen(b);
    if (lagen.size() < 2) return std::nullopt;
    return lagen[1];
}

bool fortsetzung(const PageBlock& b, double x2) {
    return !hat_tab(b) && !ist_leer(b.text) && nah(_textanfang_x(b), x2);
}

bool linke_zeile(const PageBlock& b, double x1, double x2) {
    return !hat_tab(b) && !ist_leer(b.text) && nah(_textanfang_x(b), x1) && b.bbox[2] <= x2 - 2.0 &&
           !beginnt_mit_marke(b.text);
}

// A tab line whose first two cell positions lie at the raster.
bool tabzeile_am_raster(const PageBlock& b, double x1, double x2) {
    if (!hat_tab(b)) return false;
    const auto lagen = zellenlagen(b);
    return lagen.size() >= 2 && nah(lagen[0], x1) && nah(lagen[1], x2);
}

// A word at an offset above 0 that starts within 2.5 points of x2.
std::optional<Wortlage> wort_an(const PageBlock& b, double x2) {
    for (const auto& l : b.wort_x)
        if (l.offset > 0 && l.offset <= b.text.size() && nah(l.x, x2, WORT_TOLERANZ)) return l;
    return std::nullopt;
}

bool gehoert_zur_tabelle(const PageBlock& b, double x1, double x2) {
    if (nah(_textanfang_x(b), x2)) return true;
    if (tabzeile_am_raster(b, x1, x2)) return true;
    if (hat_tab(b) || !nah(b.bbox[0], x1)) return false;
    const auto w = wort_an(b, x2);
    return w && !ist_leer(std::u32string_view(b.text).substr(0, w->offset));
}

void teilung_zuruecknehmen(Arbeitsblock& a) {
    if (!a.urtext) return;
    a.b.text = std::move(*a.urtext);
    if (!a.urspalten.empty()) a.b.spalten_x = std::move(a.urspalten);
    a.b.wort_x = std::move(a.urworte);
    a.urtext.reset();
    a.urspalten.clear();
    a.urworte.clear();
}

// Splits a line whose first cell reaches so close to the second column that no tab was set.
void an_spaltenlage_teilen(Arbeitsblock& a, double x1, double x2, const Arbeitsblock* naechster,
                           const Arbeitsblock* uebernaechster, const Arbeitsblock* voriger) {
    PageBlock& b = a.b;
    if (hat_tab(b) || !nah(b.bbox[0], x1) || !naechster) return;
    const bool passt = gehoert_zur_tabelle(naechster->b, x1, x2) || (voriger && tabzeile_am_raster(voriger->b, x1, x2)) ||
                       (linke_zeile(naechster->b, x1, x2) && uebernaechster && gehoert_zur_tabelle(uebernaechster->b, x1, x2));
    if (!passt) return;
    const auto w = wort_an(b, x2);
    if (!w) return;
    const std::u32string vorher = text::rstrip(std::u32string_view(b.text).substr(0, w->offset));
    const std::u32string_view nachher = std::u32string_view(b.text).substr(w->offset);
    if (ist_leer(vorher) || ist_leer(nachher)) return;
    a.urtext = b.text;
    a.urspalten = b.spalten_x;
    a.urworte = b.wort_x;
    std::u32string neu = vorher + U'\t' + std::u32string(nachher);
    // Word starts behind the split move with the text.
    const std::size_t neuer_anfang = vorher.size() + 1;
    for (auto& l : b.wort_x)
        l.offset = l.offset >= w->offset ? l.offset - w->offset + neuer_anfang : std::min(l.offset, vorher.size());
    b.text = std::move(neu);
    b.spalten_x = {x1, x2};
}

void teilung_versuchen(std::vector<Arbeitsblock>& bloecke, std::size_t i, const Raster& r) {
    an_spaltenlage_teilen(bloecke[i], r.first, r.second, i + 1 < bloecke.size() ? &bloecke[i + 1] : nullptr,
                          i + 2 < bloecke.size() ? &bloecke[i + 2] : nullptr, i > 0 ? &bloecke[i - 1] : nullptr);
}

struct Rasterabstand {
    double abstand = 0;
    bool absatzluecken = false;
};

using Lauf = std::vector<Arbeitsblock*>;

// The line pitch of a run (the smallest distance between tops in one column, at most 1.5 sizes)
// and whether some distance exceeds 1.25 pitches (paragraph gaps).
Rasterabstand rasterabstand(const Lauf& lauf) {
    auto gleiche_spalte = [&](std::size_t a, std::size_t b) {
        return hat_tab(lauf[a]->b) || hat_tab(lauf[b]->b) || nah(_textanfang_x(lauf[a]->b), _textanfang_x(lauf[b]->b));
    };
    std::vector<double> abstaende;
    for (std::size_t k = 1; k < lauf.size(); ++k) {
        std::optional<double> d;
        if (gleiche_spalte(k - 1, k))
            d = lauf[k]->b.bbox[1] - lauf[k - 1]->b.bbox[1];
        else if (k >= 2 && gleiche_spalte(k - 2, k))
            // A term centred beside a two-line explanation is no measure of the pitch.
            d = lauf[k]->b.bbox[1] - lauf[k - 2]->b.bbox[1];
        if (d && *d > 0.5) abstaende.push_back(*d);
    }
    Rasterabstand r;
    r.abstand = abstaende.empty() ? 0.0 : *std::min_element(abstaende.begin(), abstaende.end());
    std::vector<double> groessen;
    for (const auto* a : lauf)
        if (a->b.size > 0) groessen.push_back(a->b.size);
    const double s = oberer_median(std::move(groessen), 0.0);
    if (s != 0 && (r.abstand == 0 || r.abstand > 1.5 * s)) r.abstand = 1.5 * s;
    r.absatzluecken = r.abstand != 0 && std::any_of(abstaende.begin(), abstaende.end(),
                                                    [&](double d) { return d > _RASTER_SCHWELLE * r.abstand; });
    return r;
}

// A letterhead or register: most tab lines follow one another at the plain line pitch.
bool raster_dicht(const Lauf& lauf, double grund) {
    if (grund == 0) return false;
    std::vector<double> tops;
    for (const auto* a : lauf)
        if (hat_tab(a->b)) tops.push_back(a->b.bbox[1]);
    std::size_t eng = 0, alle = 0;
    for (std::size_t k = 1; k < tops.size(); ++k, ++alle) {
        const double d = tops[k] - tops[k - 1];
        if (d > 0 && d <= _RASTER_SCHWELLE * grund) ++eng;
    }
    return eng >= 2 && 2 * eng >= alle;
}

void zelle_anfuegen(std::vector<std::u32string>& zelle, std::u32string_view roh) {
    std::u32string t = text::strip(roh);
    if (t.empty()) return;
    if (!zelle.empty())
        if (auto verbunden = silbentrennung_aufloesen(zelle.back(), t)) {
            zelle.back() = std::move(*verbunden);
            return;
        }
    zelle.push_back(std::move(t));
}

// The run's members grouped into table rows: left cell, tab, right cell.
std::vector<PageBlock> tabellenzeilen_bilden(const Lauf& lauf) {
    const Rasterabstand r = rasterabstand(lauf);
    const bool dicht = raster_dicht(lauf, r.abstand);
    std::vector<Lauf> zeilen;
    for (std::size_t k = 0; k < lauf.size(); ++k) {
        bool neu = k == 0;
        if (!neu) {
            const double d = lauf[k]->b.bbox[1] - lauf[k - 1]->b.bbox[1];
            if (r.absatzluecken && !dicht)
                neu = d > _RASTER_SCHWELLE * r.abstand;
            else if (hat_tab(lauf[k]->b))
                neu = true;
            else if (lauf[k]->linke_fortsetzung)
                neu = dicht && r.abstand != 0 && d > _RASTER_SCHWELLE * r.abstand;
            else
                neu = dicht;
        }
        if (neu) zeilen.emplace_back();
        zeilen.back().push_back(lauf[k]);
    }
    std::vector<PageBlock> aus;
    for (const auto& zeile : zeilen) {
        PageBlock b = zeile.front()->b;
        b.zweispaltig = true;
        if (zeile.size() == 1) {
            if (!hat_tab(b) && !zeile.front()->linke_fortsetzung) {
                b.text = U"\t" + text::lstrip(b.text);
                b.zeichenstil.clear();
                b.wort_x = {{b.bbox[0], 0}};
            }
            aus.push_back(std::move(b));
            continue;
        }
        std::vector<std::u32string> links, rechts;
        b.bold = b.italic = true;
        for (const Arbeitsblock* a : zeile) {
            const std::u32string& t = a->b.text;
            if (const auto tab = t.find(U'\t'); tab != std::u32string::npos) {
                zelle_anfuegen(links, std::u32string_view(t).substr(0, tab));
                zelle_anfuegen(rechts, std::u32string_view(t).substr(tab + 1));
            } else if (a->linke_fortsetzung) {
                zelle_anfuegen(links, t);
            } else {
                zelle_anfuegen(rechts, t);
            }
            b.bbox = vereinigt(b.bbox, a->b.bbox);
            b.bold = b.bold && a->b.bold;
            b.italic = b.italic && a->b.italic;
        }
        b.text = text::strip(text::join(links, U" ")) + U'\t' + text::strip(text::join(rechts, U" "));
        b.zeichenstil.clear();
        b.wort_x = {{b.bbox[0], 0}};
        aus.push_back(std::move(b));
    }
    return aus;
}

// Each run of blanks that holds a tab becomes one blank. The word starts move with the text:
// a split at the second column looks them up by offset, and a stale one would cut a word.
void tabs_als_blank(PageBlock& b) {
    const std::u32string& t = b.text;
    const auto blank = [](char32_t c) { return c == U' ' || c == U'\t'; };
    std::u32string neu;
    std::vector<std::size_t> neue_lage(t.size() + 1);
    for (std::size_t i = 0; i < t.size();) {
        std::size_t j = i;
        while (j < t.size() && blank(t[j])) ++j;
        if (std::find(t.begin() + static_cast<std::ptrdiff_t>(i), t.begin() + static_cast<std::ptrdiff_t>(j), U'\t') !=
            t.begin() + static_cast<std::ptrdiff_t>(j)) {
            std::fill(neue_lage.begin() + static_cast<std::ptrdiff_t>(i), neue_lage.begin() + static_cast<std::ptrdiff_t>(j),
                      neu.size());
            neu += U' ';
            i = j;
        } else {
            neue_lage[i] = neu.size();
            neu += t[i++];
        }
    }
    neue_lage[t.size()] = neu.size();
    for (auto& l : b.wort_x) l.offset = neue_lage[std::min(l.offset, t.size())];
    b.text = std::move(neu);
}

// The walk over a page's blocks with one open run at a time. Blocks stay in their list, so
// that the neighbours a split looks at are seen as they are at that moment.
class Tabellendurchgang {
public:
    Tabellendurchgang(std::vector<Arbeitsblock>& bloecke, const std::vector<Raster>& raster)
        : bloecke_(bloecke), raster_(raster) {}

    std::vector<PageBlock> gehen() {
        for (std::size_t i = 0; i < bloecke_.size(); ++i) {
            Arbeitsblock& a = bloecke_[i];
            if (offen_ && hat_tab(a.b) && nah(_textanfang_x(a.b), x2_)) {
                // A continuation of the right cell with a stray tab.
                tabs_als_blank(a.b);
                a.b.zeichenstil.clear();
                a.b.spalten_x = {x2_};
            }
            if (offen_ && !zweite(a.b)) teilung_versuchen(bloecke_, i, {x1_, x2_});
            std::optional<double> x2 = zweite(a.b);
            if (!x2 && offen_ && std::count(a.b.text.begin(), a.b.text.end(), U'\t') >= 2) {
                const auto lagen = zellenlagen(a.b);
                if (lagen.size() >= 2 && nah(lagen[0], x1_) && nah(lagen[1], x2_)) x2 = lagen[1];
            }
            if (x2) {
                if (offen_ && std::abs(x2_ - *x2) > LAGE_TOLERANZ) abschliessen();
                if (!offen_) oeffnen(zellenlagen(a.b).front(), *x2);
                lauf_.push_back(&a);
            } else if (offen_ && fortsetzung(a.b, x2_)) {
                lauf_.push_back(&a);
            } else if (offen_ && linke_zeile(a.b, x1_, x2_)) {
                a.linke_fortsetzung = true;
                lauf_.push_back(&a);
            } else {
                abschliessen();
                if (!vorlauf_beginnen(a)) {
                    teilung_zuruecknehmen(a);
                    aus_.push_back(a.b);
                }
            }
        }
        abschliessen();
        return std::move(aus_);
    }

private:
    void oeffnen(double x1, double x2) {
        offen_ = true;
        x1_ = x1;
        x2_ = x2;
    }

    // A block may open a run ahead of its first tab line, at a raster seen on the page.
    bool vorlauf_beginnen(Arbeitsblock& a) {
        for (const auto& [x1, x2] : raster_) {
            if (fortsetzung(a.b, x2)) {
                oeffnen(x1, x2);
                lauf_.push_back(&a);
                return true;
            }
            if (linke_zeile(a.b, x1, x2)) {
                oeffnen(x1, x2);
                a.linke_fortsetzung = true;
                lauf_.push_back(&a);
                return true;
            }
        }
        return false;
    }

    void ausgeben(Arbeitsblock* a) {
        a->linke_fortsetzung = false;
        teilung_zuruecknehmen(*a);
        aus_.push_back(a->b);
    }

    void abschliessen() {
        if (!offen_) return;
        offen_ = false;
        Lauf lauf = std::move(lauf_);
        lauf_.clear();
        const Rasterabstand r = rasterabstand(lauf);
        auto nahe = [&](const Arbeitsblock* a, const Arbeitsblock* b) {
            return r.abstand != 0 && b->b.bbox[1] - a->b.bbox[1] <= _RASTER_SCHWELLE * r.abstand;
        };
        Lauf vorlauf, nachlauf;
        while (!lauf.empty() && lauf.back()->linke_fortsetzung) {
            const std::size_t n = lauf.size();
            if (n >= 2 && r.absatzluecken && nahe(lauf[n - 2], lauf[n - 1])) break;
            lauf.back()->linke_fortsetzung = false;
            nachlauf.insert(nachlauf.begin(), lauf.back());
            lauf.pop_back();
        }
        while (!lauf.empty() && !hat_tab(lauf.front()->b)) {
            if (lauf.size() >= 2) {
                const Arbeitsblock* erster = lauf[0];
                const Arbeitsblock* zweiter = lauf[1];
                const bool bleibt = erster->linke_fortsetzung
                                        ? fortsetzung(zweiter->b, x2_) || (r.absatzluecken && nahe(erster, zweiter))
                                        : hat_tab(zweiter->b) || (zweiter->linke_fortsetzung && nahe(erster, zweiter));
                if (bleibt) break;
            }
            lauf.front()->linke_fortsetzung = false;
            vorlauf.push_back(lauf.front());
            lauf.erase(lauf.begin());
        }
        const auto tabzeilen = std::count_if(lauf.begin(), lauf.end(), [](const Arbeitsblock* a) { return hat_tab(a->b); });
        if (tabzeilen < 3) {
            for (const Lauf* teil : {&vorlauf, &lauf, &nachlauf})
                for (Arbeitsblock* a : *teil) ausgeben(a);
            return;
        }
        for (Arbeitsblock* a : vorlauf) ausgeben(a);
        for (auto& b : tabellenzeilen_bilden(lauf)) aus_.push_back(std::move(b));
        for (Arbeitsblock* a : nachlauf) ausgeben(a);
    }

    std::vector<Arbeitsblock>& bloecke_;
    const std::vector<Raster>& raster_;
    std::vector<PageBlock> aus_;
    Lauf lauf_;
    bool offen_ = false;
    double x1_ = 0, x2_ = 0;
};

}  // namespace

std::vector<PageBlock> _zweispaltige_tabellen_markieren(std::vector<PageBlock> eingabe,
                                                        const std::vector<Raster>& zusatzraster) {
    std::vector<Arbeitsblock> bloecke;
    bloecke.reserve(eingabe.size());
    for (auto& b : eingabe) bloecke.push_back({std::move(b)});

    std::vector<Raster> reihenfolge;
    std::map<Raster, int> zaehlung;
    for (const auto& a : bloecke)
        if (const auto x2 = zweite(a.b)) {
            const Raster r{rund(zellenlagen(a.b).front()), rund(*x2)};
            if (zaehlung[r]++ == 0) reihenfolge.push_back(r);
        }
    std::vector<Raster> raster;
    for (const auto& r : reihenfolge)
        if (zaehlung[r] >= 3) {
            raster.push_back(r);
            for (std::size_t i = 0; i < bloecke.size(); ++i) teilung_versuchen(bloecke, i, r);
        }
    for (const auto& r : zusatzraster) {
        if (std::any_of(raster.begin(), raster.end(), [&](const Raster& q) { return nah(q.first, r.first) && nah(q.second, r.second); }))
            continue;
        raster.push_back(r);
        for (std::size_t i = 0; i < bloecke.size(); ++i) teilung_versuchen(bloecke, i, r);
    }
    return Tabellendurchgang(bloecke, raster).gehen();
}

namespace {

struct Zelle {
    std::u32string text;
    double top = 0, bottom = 0, links = 0, size = 0;
    bool bold = false, italic = false;
    std::string font;
    bool voll = false;  // its last line, a line of running text, reaches the column's right edge
};

// A justified line reaches the right edge of its column within this (points); the last line of a
// paragraph ends where its words end.
constexpr double BUENDIG = 0.5;

// Lines of this many characters or more are running text whose right edges mark a column's edge.
constexpr std::size_t LANGE_ZEILE = 40;

// The right edge of a column's running text: the largest right edge of its lines of 40
// characters or more, else of all its lines.
double spaltenrand_rechts(const std::vector<const PageBlock*>& spalte, double grenze) {
    double lang = 0, alle = 0;
    for (const PageBlock* b : spalte) {
        if (b->bbox[2] > grenze) continue;  // a line of the head across the gutter
        alle = std::max(alle, b->bbox[2]);
        if (text::strip(b->text).size() >= LANGE_ZEILE) lang = std::max(lang, b->bbox[2]);
    }
    return lang > 0 ? lang : alle;
}

// The line before b ended early: b's first word would have fitted behind it in the column (a
// heading, the last line of a paragraph).
bool frueh_beendet(const PageBlock& voriger, const PageBlock& b, double rechts) {
    const double groesse = voriger.size > 0 ? voriger.size : 10.0;
    const double anfang = _textanfang_x(b);
    const double wort = b.erstes_wort_x1 > anfang ? b.erstes_wort_x1 - anfang : std::max(0.0, b.bbox[2] - anfang);
    return voriger.bbox[2] + 0.25 * groesse + wort <= rechts - 2.0;
}

// The wrapped lines of one column joined into cells, at gaps clearly wider than the usual one
// and after a line that ended early, as the lines of a page of one column are joined into
// paragraphs: a heading stays apart from the paragraph below it however close it stands, so
// that the same text reads alike in a column and on a page of one column. The column's right edge
// is measured on its lines left of grenze (where the next column begins): a title across the page
// that goes with the first column would make every line of it end early.
std::vector<Zelle> spaltenzellen(std::vector<const PageBlock*> spalte, double grenze) {
    std::stable_sort(spalte.begin(), spalte.end(), [](const auto* a, const auto* b) { return a->bbox[1] < b->bbox[1]; });
    std::vector<double> luecken;
    for (std::size_t k = 1; k < spalte.size(); ++k)
        if (const double d = spalte[k]->bbox[1] - spalte[k - 1]->bbox[3]; d > -2) luecken.push_back(d);
    const double median = oberer_median(std::move(luecken), 0.0);
    const double schwelle = std::max({1.6 * median, median + 4, 6.0});
    const double rechts = spaltenrand_rechts(spalte, grenze);
    std::vector<Zelle> zellen;
    const PageBlock* voriger = nullptr;
    for (const PageBlock* b : spalte) {
        std::u32string t = b->text;
        std::replace(t.begin(), t.end(), U'\t', U' ');
        t = text::strip(t);
        if (t.empty()) continue;
        if (voriger && b->bbox[1] - voriger->bbox[3] <= schwelle && !frueh_beendet(*voriger, *b, rechts)) {
            Zelle& z = zellen.back();
            const std::u32string bisher = text::rstrip(z.text);
            if (auto verbunden = silbentrennung_aufloesen(bisher, t))
                z.text = std::move(*verbunden);
            else
                z.text = bisher + U' ' + t;
            z.bottom = std::max(z.bottom, b->bbox[3]);
            z.bold = z.bold || b->bold;
            z.italic = z.italic && b->italic;
        } else {
            zellen.push_back({std::move(t), b->bbox[1], b->bbox[3], b->bbox[0], b->size, b->bold, b->italic, b->font});
        }
        zellen.back().voll = t.size() >= LANGE_ZEILE && std::abs(b->bbox[2] - rechts) <= BUENDIG;
        voriger = b;
    }
    return zellen;
}

// Side by side stand clauses of different numbers ("1. Services" beside "5. Personnel"): columns of
// numbered clauses that run on, whose clauses only happen to begin level; the two versions of a
// bilingual contract number their clauses alike.
bool ungleich_nummeriert(const std::vector<Zelle>& links, const std::vector<Zelle>& rechts, double toleranz) {
    const auto nummer = [](const std::u32string& t) -> std::optional<std::u32string> {
        const auto m = enum_marker().match(t);
        if (!m) return std::nullopt;
        return m->group(t, 1);
    };
    int gleich = 0, verschieden = 0;
    for (const auto& l : links) {
        const auto nl = nummer(l.text);
        if (!nl) continue;
        for (const auto& r : rechts) {
            if (std::abs(r.top - l.top) > toleranz) continue;
            if (const auto nr = nummer(r.text)) ++(*nl == *nr ? gleich : verschieden);
            break;
        }
    }
    return verschieden >= 2 && verschieden > gleich;
}

// Left and right cells begin at the same heights throughout (a bilingual contract). The
// tolerances follow the height of the page's lines: measured on the cells, whole columns of a
// paper without paragraph spacing would let any two cells count as side by side. The first cells
// of two columns begin level on every page of columns: where they are the only cells that do
// (one cell beside one cell, the last lines of a section set side by side), the page tells
// nothing.
Spaltenlauf sieht_parallel_aus(const std::vector<Zelle>& links, const std::vector<Zelle>& rechts,
                               const std::vector<PageBlock>& zeilen) {
    if (links.empty() || rechts.empty()) return Spaltenlauf::nacheinander;
    std::vector<double> hoehen;
    for (const auto& b : zeilen)
        if (b.bbox[3] - b.bbox[1] > 0) hoehen.push_back(b.bbox[3] - b.bbox[1]);
    const double zeilenhoehe = oberer_median(std::move(hoehen), 12.0);
    const double toleranz = std::max(4.0, 0.4 * zeilenhoehe);
    std::vector<double> reste;
    for (const auto& l : links) {
        double naechster = std::abs(rechts.front().top - l.top);
        for (const auto& r : rechts) naechster = std::min(naechster, std::abs(r.top - l.top));
        if (naechster <= toleranz) reste.push_back(naechster);
    }
    if (reste.empty()) return Spaltenlauf::nacheinander;
    if (static_cast<double>(reste.size()) < 0.6 * static_cast<double>(links.size())) return Spaltenlauf::nacheinander;
    if (ungleich_nummeriert(links, rechts, toleranz)) return Spaltenlauf::nacheinander;
    if (2 * std::min(links.size(), rechts.size()) < std::max(links.size(), rechts.size())) return Spaltenlauf::nacheinander;
    if (oberer_median(std::move(reste), 0.0) > std::max(3.0, 0.2 * zeilenhoehe)) return Spaltenlauf::nacheinander;
    return links.size() == 1 && rechts.size() == 1 ? Spaltenlauf::offen : Spaltenlauf::zeilen;
}

PageBlock zellenblock(const Zelle& z, double page_height) {
    PageBlock b;
    b.bbox = {z.links, z.top, z.links + 1, z.bottom};
    b.text = z.text;
    b.page_height = page_height;
    b.size = z.size;
    b.bold = z.bold;
    b.paired = true;
    return b;
}

// The cells of each column of a page, columns left to right.
std::vector<std::vector<Zelle>> seitenzellen(const std::vector<PageBlock>& blocks) {
    std::map<int, std::vector<const PageBlock*>> spalten;
    for (const auto& b : blocks) spalten[b.col].push_back(&b);
    std::vector<std::vector<Zelle>> zellen;
    for (auto it = spalten.begin(); it != spalten.end(); ++it) {
        double grenze = std::numeric_limits<double>::infinity();
        if (const auto naechste = std::next(it); naechste != spalten.end())
            for (const PageBlock* b : naechste->second) grenze = std::min(grenze, b->bbox[0]);
        zellen.push_back(spaltenzellen(it->second, grenze));
    }
    return zellen;
}

// Three or more columns are running text (a gazette, a newspaper): read one after another.
Spaltenlauf spaltenlauf_der_zellen(const std::vector<std::vector<Zelle>>& zellen, const std::vector<PageBlock>& blocks) {
    if (zellen.size() > 2) return Spaltenlauf::nacheinander;
    return sieht_parallel_aus(zellen.front(), zellen.back(), blocks);
}

}  // namespace

Spaltenlauf _spaltenlauf(const std::vector<PageBlock>& blocks) {
    const auto zellen = seitenzellen(blocks);
    if (zellen.size() < 2) return Spaltenlauf::offen;
    return spaltenlauf_der_zellen(zellen, blocks);
}

Spaltenlauf _offener_spaltenlauf(const std::vector<Spaltenlauf>& seiten) {
    const auto hat = [&](Spaltenlauf l) { return std::find(seiten.begin(), seiten.end(), l) != seiten.end(); };
    return hat(Spaltenlauf::nacheinander) && !hat(Spaltenlauf::zeilen) ? Spaltenlauf::nacheinander : Spaltenlauf::zeilen;
}

std::vector<PageBlock> _reconstruct_two_column_page(std::vector<PageBlock> blocks, Spaltenlauf offen_als) {
    const auto zellen = seitenzellen(blocks);
    if (zellen.size() < 2) return blocks;
    const double page_height = blocks.front().page_height;

    std::vector<PageBlock> aus;
    Spaltenlauf lauf = spaltenlauf_der_zellen(zellen, blocks);
    if (lauf == Spaltenlauf::offen) lauf = offen_als;
    if (lauf != Spaltenlauf::zeilen) {
        for (std::size_t k = 0; k < zellen.size(); ++k)
            for (std::size_t i = 0; i < zellen[k].size(); ++i) {
                const Zelle& z = zellen[k][i];
                // A column whose last line is justified to its edge wraps its paragraph into the next
                // column, also where that line ends with a sentence (which the paragraph assembly
                // would take for the paragraph's end; a line without one it joins by itself).
                if (i == 0 && k > 0 && !aus.empty() && !zellen[k - 1].empty() && zellen[k - 1].back().voll &&
                    endet_wie_satz(zellen[k - 1].back().text)) {
                    aus.back().text = text::rstrip(aus.back().text) + U' ' + z.text;
                    continue;
                }
                aus.push_back(zellenblock(z, page_height));
            }
        return aus;
    }
    const auto& links = zellen.front();
    const auto& rechts = zellen.back();
    struct Zeile {
        double top;
        const Zelle* links;
        const Zelle* rechts;
    };
    std::vector<Zeile> zeilen;
    std::vector<bool> genommen(rechts.size(), false);
    for (const auto& l : links) {
        std::optional<std::size_t> beste;
        for (std::size_t k = 0; k < rechts.size(); ++k)
            if (!genommen[k] && (!beste || std::abs(rechts[k].top - l.top) < std::abs(rechts[*beste].top - l.top))) beste = k;
        if (beste && std::abs(rechts[*beste].top - l.top) <= std::max(8.0, l.bottom - l.top)) {
            genommen[*beste] = true;
            zeilen.push_back({std::min(l.top, rechts[*beste].top), &l, &rechts[*beste]});
        } else {
            zeilen.push_back({l.top, &l, nullptr});
        }
    }
    for (std::size_t k = 0; k < rechts.size(); ++k)
        if (!genommen[k]) zeilen.push_back({rechts[k].top, nullptr, &rechts[k]});
    std::stable_sort(zeilen.begin(), zeilen.end(), [](const Zeile& a, const Zeile& b) { return a.top < b.top; });
    for (const auto& z : zeilen) {
        PageBlock b;
        b.page_height = page_height;
        b.paired = true;
        if (z.links && z.rechts) {
            b.text = z.links->text + U'\t' + z.rechts->text;
            const double links_x = std::min(z.links->links, z.rechts->links);
            b.bbox = {links_x, z.top, links_x + 1, std::max(z.links->bottom, z.rechts->bottom)};
            b.size = z.links->size != 0 ? z.links->size : z.rechts->size;
            b.bold = z.links->bold || z.rechts->bold;
            b.italic = z.links->italic && z.rechts->italic;
            b.font = !z.links->font.empty() ? z.links->font : z.rechts->font;
        } else {
            const Zelle& c = z.links ? *z.links : *z.rechts;
            b.text = c.text;
            b.bbox = {c.links, z.top, c.links + 1, c.bottom};
            b.size = c.size;
            b.bold = c.bold;
            b.italic = c.italic;
            b.font = c.font;
        }
        aus.push_back(std::move(b));
    }
    return aus;
}

}  // namespace quarvel::reading

#include "quarvel/faithful/overlay_woerter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/faithful/tabellenfinder.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/kopf_fusszeilen.hpp"
#include "quarvel/reading/pdf_columns.hpp"
#include "quarvel/reading/seitenelemente.hpp"
#include "quarvel/reading/seitenlesung.hpp"
#include "quarvel/reading/seitenzeichen.hpp"

namespace quarvel::faithful {

namespace {

// Characters whose middles lie within this many points share a row.
constexpr double ZEILENTOLERANZ = 4.0;
// Raised: at most this share of the row's size, and above its middle by this share of it.
constexpr double HOCH_GROESSE = 0.72;
constexpr double HOCH_LAGE = 0.15;
// A gap wider than this share of the previous size (at least 1 point) ends a word.
constexpr double WORTLUECKE = 0.28;
// Where the word spaces are gaps between the glyphs' advances rather than blank characters (TeX
// and other typesetters; a quarter of the size and often less) a gap wider than this share of the
// size ends a word, where poppler's text output ends it too; kerning inside a word stays well
// below it.
constexpr double WORTLUECKE_OHNE_BLANKS = 0.1;
// Gaps that are no cell gap: up to this many sizes.
constexpr double HOECHSTENS_WORTABSTAND = 3.0;
// Letter-spaced text there: letters join up to this many times the row's narrowest gap, and at
// most up to this share of the size.
constexpr double GESPERRT_FAKTOR = 1.3;
constexpr double GESPERRT_HOECHSTENS = 0.4;
// Header band and footer band as shares of the page height.
constexpr double KOPFBAND = 0.16;
constexpr double FUSSBAND = 0.9;
// An outline-number picture: at most this wide and high, ending at most 1 point right of the
// line's start and beginning at most 60 points left of it, within the line widened by 3 points.
constexpr double MARKE_BREITE = 40.0;
constexpr double MARKE_HOEHE = 16.0;
constexpr double MARKE_UEBERSTAND = 1.0;
constexpr double MARKE_VORLAUF = 60.0;
constexpr double MARKE_RAND = 3.0;
// The smallest gap that splits a leading marker off as a cell of its own.
constexpr double MARKENLUECKE = 4.0;

double groesse_oder(double s, double ersatz) { return std::isfinite(s) && s > 0 ? s : ersatz; }

double mitte(const reading::Zeichen& z) { return (z.top + z.bottom) / 2.0; }

// The baseline of a character, held within its box.
double grundlinie(const reading::Zeichen& z) {
    const double u = std::isfinite(z.unterlaenge) ? static_cast<double>(z.unterlaenge) : 0.0;
    return std::max(z.top, std::min(z.bottom, z.bottom - u));
}

bool ist_leer(std::u32string_view t) { return text::is_space(t); }

struct Wortbau {
    OverlayWort wort;
    double top = 0, bottom = 0;
    bool offen = false;
};

void nach_x_ordnen(std::vector<const reading::Zeichen*>& reihe) {
    std::stable_sort(reihe.begin(), reihe.end(), [](const reading::Zeichen* a, const reading::Zeichen* b) { return a->x0 < b->x0; });
}

// The page's producer leaves its word spaces as gaps: between its non-blank glyphs there are more
// gaps wider than a word break (and narrower than a cell gap) than blank characters on the page.
bool luecken_statt_blanks(const std::vector<std::vector<const reading::Zeichen*>>& reihen) {
    std::size_t blanks = 0, luecken = 0;
    for (const auto& reihe : reihen)
        for (std::size_t i = 0; i < reihe.size(); ++i) {
            if (ist_leer(reihe[i]->text)) {
                ++blanks;
                continue;
            }
            if (i == 0 || ist_leer(reihe[i - 1]->text)) continue;
            const double groesse = groesse_oder(reihe[i - 1]->size, 10.0);
            const double luecke = reihe[i]->x0 - reihe[i - 1]->x1;
            if (luecke > WORTLUECKE_OHNE_BLANKS * groesse && luecke <= HOECHSTENS_WORTABSTAND * groesse) ++luecken;
        }
    return luecken > blanks;
}

// reihe: ordered by x0. luecken: the page leaves its word spaces as gaps.
OverlayZeile zeile_bauen(const std::vector<const reading::Zeichen*>& reihe, bool luecken) {
    std::vector<double> groessen, mitten;
    for (const reading::Zeichen* z : reihe) {
        groessen.push_back(std::isfinite(z->size) ? z->size : 0.0);
        mitten.push_back(mitte(*z));
    }
    std::sort(groessen.begin(), groessen.end());
    std::sort(mitten.begin(), mitten.end());
    const double ref = groessen[groessen.size() / 2];
    const double refmitte = mitten[mitten.size() / 2];

    OverlayZeile zeile;
    zeile.top = reihe.front()->top;
    zeile.bottom = reihe.front()->bottom;
    // A letter-spaced row of a page whose word spaces are gaps: every glyph stands apart. Its
    // letters join up to 1.3 times its narrowest gap (at most 0.4 of the size), as in poppler.
    double gesperrt = 0;
    if (luecken && reihe.size() >= 3) {
        double kleinste = std::numeric_limits<double>::infinity();
        bool alle_einzeln = true;
        for (std::size_t i = 1; i < reihe.size() && alle_einzeln; ++i) {
            const double g = reihe[i]->x0 - reihe[i - 1]->x1;
            alle_einzeln = !ist_leer(reihe[i]->text) && !ist_leer(reihe[i - 1]->text) &&
                           g > WORTLUECKE_OHNE_BLANKS * groesse_oder(reihe[i - 1]->size, 10.0);
            kleinste = std::min(kleinste, g);
        }
        if (alle_einzeln) gesperrt = std::min(GESPERRT_HOECHSTENS * ref, GESPERRT_FAKTOR * kleinste);
    }
    const auto wortluecke = [luecken, gesperrt](double groesse) {
        return luecken ? std::max(gesperrt, WORTLUECKE_OHNE_BLANKS * groesse) : std::max(1.0, WORTLUECKE * groesse);
    };
    bool erste_kante = true;
    double vorige_kante = 0;
    double vorige_groesse = 10.0;
    bool vorig_hoch = false;
    Wortbau w;
    auto schliessen = [&] {
        if (w.offen) zeile.words.push_back(std::move(w.wort));
        w = {};
    };
    for (const reading::Zeichen* z : reihe) {
        zeile.top = std::min(zeile.top, z->top);
        zeile.bottom = std::max(zeile.bottom, z->bottom);
        const double groesse = groesse_oder(z->size, 10.0);
        const double luecke = erste_kante ? 0.0 : z->x0 - vorige_kante;
        const bool leer = ist_leer(z->text);
        const bool hoch = ref > 0 && groesse <= HOCH_GROESSE * ref && mitte(*z) < refmitte - HOCH_LAGE * ref;
        if (w.offen && (leer || hoch != vorig_hoch || luecke > wortluecke(vorige_groesse))) schliessen();
        if (!leer) {
            if (!w.offen) {
                w.offen = true;
                w.wort.x0 = z->x0;
                w.wort.grundlinie = grundlinie(*z);
                w.wort.size = groesse;
                w.wort.font = z->font();
            }
            w.wort.t += z->text;
            w.wort.x1 = z->x1;
            w.wort.size = std::max(w.wort.size, groesse);
        }
        erste_kante = false;
        vorige_kante = z->x1;
        vorige_groesse = groesse;
        vorig_hoch = hoch;
    }
    schliessen();
    if (zeile.words.empty()) return zeile;
    zeile.x0 = zeile.words.front().x0;
    zeile.size = 0;
    std::vector<std::u32string> texte;
    for (const OverlayWort& wort : zeile.words) {
        zeile.x0 = std::min(zeile.x0, wort.x0);
        zeile.size = std::max(zeile.size, wort.size);
        texte.push_back(wort.t);
    }
    zeile.text = text::join(texte, U" ");
    const auto voll = std::find_if(zeile.words.begin(), zeile.words.end(), [&](const OverlayWort& x) { return x.size >= zeile.size; });
    zeile.grundlinie = voll->grundlinie;
    return zeile;
}

std::optional<double> markenbild(const OverlayZeile& zeile, const std::vector<pdf::Bild>& bilder) {
    std::optional<double> x;
    for (const pdf::Bild& b : bilder) {
        if (!std::isfinite(b.x0) || !std::isfinite(b.x1) || !std::isfinite(b.top) || !std::isfinite(b.bottom)) continue;
        if (b.x1 - b.x0 > MARKE_BREITE || b.bottom - b.top > MARKE_HOEHE) continue;
        if (b.x1 > zeile.x0 + MARKE_UEBERSTAND || b.x0 < zeile.x0 - MARKE_VORLAUF) continue;
        if (b.top < zeile.top - MARKE_RAND || b.bottom > zeile.bottom + MARKE_RAND) continue;
        x = x ? std::min(*x, b.x0) : b.x0;
    }
    return x;
}

bool im_kopfband(const OverlayZeile& z, double h) { return z.top < KOPFBAND * h; }

// The lines of a page in the page's one reading: on a page of columns the head's lines first,
// then each column's with its column and the column's right edge (the gutter), the foot's last;
// on a page of one column whose ruled tables are read by their cells each row of a table after
// the running text above it, its cells from the left, each cell's lines a block of its own row
// with the cell's right edge.
std::vector<OverlayZeile> lesezeilen(const std::vector<reading::Zeichen>& zeichen, const reading::Seitenlesung& lesung,
                                     const std::vector<pdf::Bild>& bilder) {
    const std::vector<reading::Leseteil> teile = reading::leseteile(zeichen, lesung);
    return reading::in_lesefolge<OverlayZeile>(
        teile, lesung,
        [&](const reading::Leseteil& t) {
            std::vector<reading::Zeichen> darin;
            darin.reserve(t.zeichen.size());
            for (std::size_t i : t.zeichen) darin.push_back(zeichen[i]);
            std::vector<OverlayZeile> zeilen = _seitenzeilen(darin, bilder);
            if (t.block >= 0)
                for (OverlayZeile& z : zeilen) {
                    z.block = t.block;
                    z.spalte = t.spalte;
                    if (t.rechts > 0) z.rechts = t.rechts - 2.0;
                }
            return zeilen;
        },
        [](const OverlayZeile& z) { return z.top; });
}
bool im_fussband(const OverlayZeile& z, double h) { return z.bottom > FUSSBAND * h; }

}  // namespace

std::vector<OverlayZeile> _seitenzeilen(const std::vector<reading::Zeichen>& zeichen, const std::vector<pdf::Bild>& bilder) {
    std::vector<const reading::Zeichen*> geordnet;
    geordnet.reserve(zeichen.size());
    for (const reading::Zeichen& z : zeichen)
        if (!z.text.empty() && std::isfinite(z.top) && std::isfinite(z.bottom) && std::isfinite(z.x0) && std::isfinite(z.x1))
            geordnet.push_back(&z);
    std::stable_sort(geordnet.begin(), geordnet.end(), [](const reading::Zeichen* a, const reading::Zeichen* b) {
        const double ma = std::nearbyint(mitte(*a));
        const double mb = std::nearbyint(mitte(*b));
        if (ma != mb) return ma < mb;
        return a->x0 < b->x0;
    });
    std::vector<std::vector<const reading::Zeichen*>> reihen;
    for (const reading::Zeichen* z : geordnet) {
        if (reihen.empty() || std::abs(mitte(*z) - mitte(*reihen.back().front())) > ZEILENTOLERANZ) reihen.emplace_back();
        reihen.back().push_back(z);
    }
    for (auto& reihe : reihen) nach_x_ordnen(reihe);
    const bool luecken = luecken_statt_blanks(reihen);
    std::vector<OverlayZeile> zeilen;
    for (const auto& reihe : reihen) {
        OverlayZeile z = zeile_bauen(reihe, luecken);
        if (z.words.empty()) continue;
        z.marke_x0 = markenbild(z, bilder);
        zeilen.push_back(std::move(z));
    }
    return zeilen;
}

std::u32string _hfnorm(std::u32string_view t) { return text::lower(text::join(text::split(t), U" ")); }

void _kopf_fuss_entfernen(std::vector<OverlaySeite>& seiten) {
    reading::Bandtexte oben, unten;
    for (const OverlaySeite& s : seiten) {
        std::vector<std::pair<double, std::u32string>> k, f;
        for (const OverlayZeile& z : s.lines) {
            std::u32string n = _hfnorm(z.text);
            if (n.empty()) continue;
            if (im_kopfband(z, s.H))
                k.emplace_back(z.top, std::move(n));
            else if (im_fussband(z, s.H))
                f.emplace_back(-z.bottom, std::move(n));
        }
        std::stable_sort(k.begin(), k.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::stable_sort(f.begin(), f.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::u32string> kt, ft;
        for (std::size_t i = 0; i < k.size() && i < reading::_HF_LINES_PER_BAND; ++i) kt.push_back(k[i].second);
        for (std::size_t i = 0; i < f.size() && i < reading::_HF_LINES_PER_BAND; ++i) ft.push_back(f[i].second);
        oben.push_back(std::move(kt));
        unten.push_back(std::move(ft));
    }
    const std::set<std::u32string> wiederkehrend =
        seiten.size() >= 2 ? reading::_recurring_hf_set(oben, unten, seiten.size()) : std::set<std::u32string>{};
    for (OverlaySeite& s : seiten) {
        std::erase_if(s.lines, [&](const OverlayZeile& z) {
            // The lines of a table's cells are its text: an amount alone in a cell at the foot
            // of the page is no page number.
            if (z.block >= 1) return false;
            const bool band = im_kopfband(z, s.H) || im_fussband(z, s.H);
            if (band && (wiederkehrend.count(_hfnorm(z.text)) || reading::ist_seitenzahlzeile(z.text))) return true;
            return reading::ist_seitenzaehlung_ausgesprochen(z.text, false);
        });
    }
}

void _trennstriche_zusammenfuehren(std::vector<OverlaySeite>& seiten) {
    OverlayZeile* vorige = nullptr;
    for (OverlaySeite& s : seiten)
        for (OverlayZeile& z : s.lines)
            for (OverlayWort& w : z.words) {
                w._key = w.t;
                w.getrennt = false;
            }
    for (OverlaySeite& s : seiten)
        for (OverlayZeile& z : s.lines) {
            if (z.words.empty()) continue;
            if (vorige) {
                OverlayWort& a = vorige->words.back();
                OverlayWort& b = z.words.front();
                if (a._key && a.t.size() >= 3 && text::is_alpha(std::u32string_view(a.t).substr(a.t.size() - 2, 1))) {
                    if (auto j = reading::silbentrennung_aufloesen(a.t, b.t)) {
                        a._key = std::move(*j);
                        a.getrennt = true;
                        b._key.reset();
                    }
                }
            }
            vorige = &z;
        }
}

OverlayDokument _collect(const std::filesystem::path& pfad, const std::vector<reading::Rinnenhinweis>& fremde) {
    const std::shared_ptr<const reading::PdfSeiten> daten = reading::pdf_page_data(pfad);
    std::vector<std::vector<reading::Zeichen>> zeichen;
    zeichen.reserve(daten->size());
    std::vector<reading::Seitenvorlage> vorlagen;
    std::vector<double> breiten;
    for (const reading::PageData& p : *daten) {
        zeichen.push_back(reading::seitenzeichen_bereinigt(p));
        breiten.push_back(p.width);
        std::vector<reading::Tabellengitter> gitter;  // the ruled tables read by their cells
        try {
            gitter = gitter_der_seite(p);
        } catch (const std::exception&) {
            stille_ausnahme("output_pdf_overlay._collect:tabellen");
            gitter.clear();
        }
        vorlagen.push_back({nullptr, p.width, p.height > 0 ? p.height : 842.0, std::move(gitter)});
    }
    for (std::size_t i = 0; i < vorlagen.size(); ++i) vorlagen[i].zeichen = &zeichen[i];
    const std::vector<reading::Seitenlesung> lesungen = reading::seiten_lesen(vorlagen, fremde);
    std::vector<reading::Spaltenteilung> teilungen;
    for (const reading::Seitenlesung& l : lesungen) teilungen.push_back(l.teilung);
    OverlayDokument d;
    d.rinnen = reading::rinnenhinweise(teilungen, breiten);
    for (std::size_t i = 0; i < daten->size(); ++i) {
        const reading::PageData& p = (*daten)[i];
        OverlaySeite s;
        s.W = p.width > 0 ? p.width : 595.0;
        s.H = p.height > 0 ? p.height : 842.0;
        s.lines = lesezeilen(zeichen[i], lesungen[i], p.images);
        d.breite = s.W;
        d.hoehe = s.H;
        d.seiten.push_back(std::move(s));
    }
    _kopf_fuss_entfernen(d.seiten);
    _trennstriche_zusammenfuehren(d.seiten);
    return d;
}

bool _ist_fussnotenmarke(const OverlayWort& wort, double zeilengroesse) {
    const std::u32string t = text::strip(wort.t);
    if (t.empty() || t.size() > 3) return false;
    const bool ziffern = std::all_of(t.begin(), t.end(), [](char32_t c) {
        return (c >= U'0' && c <= U'9') || c == U'\u00B9' || c == U'\u00B2' || c == U'\u00B3' || (c >= U'\u2070' && c <= U'\u2079');
    });
    if (!ziffern && t != U"*" && t != U"**" && t != U"\u2020" && t != U"\u2021") return false;
    if (!std::isfinite(wort.size) || !std::isfinite(zeilengroesse)) return false;
    return wort.size > 0 && zeilengroesse > 0 && wort.size < _HOCHGESTELLT_ANTEIL * zeilengroesse;
}

double _loeschgroesse(double wortgroesse, double zeilengroesse) {
    if (std::isnan(wortgroesse) || std::isnan(zeilengroesse)) return std::isfinite(wortgroesse) && wortgroesse > 0 ? wortgroesse : 10.0;
    if (wortgroesse <= 0) return zeilengroesse > 0 ? zeilengroesse : 10.0;
    if (zeilengroesse > 0 && wortgroesse < _HOCHGESTELLT_ANTEIL * zeilengroesse) return zeilengroesse;
    return wortgroesse;
}

std::vector<std::vector<std::size_t>> _zellen(const std::vector<OverlayWort>& woerter, double zeilengroesse) {
    std::vector<std::vector<std::size_t>> zellen;
    if (woerter.empty()) return zellen;
    auto luecke = [&](std::size_t i) {
        const double g = woerter[i].x0 - woerter[i - 1].x1;
        return std::isfinite(g) ? g : 0.0;
    };
    auto trennt = [&](std::size_t i) {
        const double s = groesse_oder(woerter[i - 1].size, 10.0);
        return luecke(i) > std::max(_ZELLENABSTAND * s, _ZELLENABSTAND_MIN);
    };
    zellen.push_back({0});
    std::size_t ab = 1;
    if (woerter.size() >= 2 && _ist_gliederungsmarke(woerter[0].t) && !_ist_fussnotenmarke(woerter[0], zeilengroesse) &&
        luecke(1) >= MARKENLUECKE) {
        zellen.push_back({1});
        ab = 2;
    }
    for (std::size_t i = ab; i < woerter.size(); ++i) {
        if (trennt(i))
            zellen.push_back({i});
        else
            zellen.back().push_back(i);
    }
    return zellen;
}

}  // namespace quarvel::faithful

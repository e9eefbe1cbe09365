#include "quarvel/faithful/zeilen.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/faithful/schriften.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/einzug_fussnoten.hpp"
#include "quarvel/reading/kopf_fusszeilen.hpp"
#include "quarvel/reading/pdf_columns.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/pdf_zeilen.hpp"
#include "quarvel/reading/schriftnamen.hpp"
#include "quarvel/reading/seitenelemente.hpp"
#include "quarvel/reading/seitenlesung.hpp"

namespace quarvel::faithful {

namespace {

using text::Regex;

// Hyphen-minus, hyphen and non-breaking hyphen: the characters of dash fills.
constexpr std::u32string_view STRICHE = U"-\u2010\u2011";

// One character of a page as the row builder sees it.
struct Glied {
    const reading::Zeichen* z = nullptr;
    double x0 = 0, x1 = 0, top = 0, bottom = 0, ymid = 0, size = 0;
    bool ocr = false;
    bool angehoben = false;  // joined to the row below from a raised row of its own
};

// The style of a font name, looked up once per name and read.
struct Stil {
    std::string familie;
    bool fett = false;
    bool kursiv = false;
};

class Stile {
public:
    const Stil& von(const std::string* name) {
        const std::string& n = name ? *name : leer_;
        auto [it, neu] = stile_.try_emplace(n);
        if (neu) it->second = {_font_family(n), _is_bold_font(n), _is_italic_font(n)};
        return it->second;
    }

private:
    std::string leer_;
    std::unordered_map<std::string, Stil> stile_;
};

double zehntel(double w) { return std::nearbyint(w * 10) / 10; }

bool endet_mit_blank(const std::u32string& t) { return !t.empty() && t.back() == U' '; }

std::u32string ohne_rechte_blanks(std::u32string t) {
    while (!t.empty() && t.back() == U' ') t.pop_back();
    return t;
}

// The text (after trailing white space) ends a sentence: ".", "!" or "?" (and ":" with mit_doppelpunkt),
// optionally followed by one closing quotation mark or parenthesis.
bool satzende(std::u32string_view t, bool mit_doppelpunkt) {
    std::size_t n = t.size();
    while (n > 0 && text::is_space(t[n - 1])) --n;
    if (n == 0) return false;
    if (std::u32string_view(U"\"')\u201C\u201D\u00BB").find(t[n - 1]) != std::u32string_view::npos) --n;
    if (n == 0) return false;
    const char32_t c = t[n - 1];
    return c == U'.' || c == U'!' || c == U'?' || (mit_doppelpunkt && c == U':');
}

std::optional<Glied> glied(const reading::Zeichen& z) {
    if (z.text.empty()) return std::nullopt;
    Glied g;
    g.z = &z;
    g.x0 = z.x0;
    g.x1 = z.x1;
    g.top = z.top;
    g.bottom = z.bottom;
    g.size = z.size;
    if (!std::isfinite(g.x0) || !std::isfinite(g.x1) || !std::isfinite(g.top) || !std::isfinite(g.bottom) ||
        !std::isfinite(g.size))
        return std::nullopt;
    g.ymid = (g.top + g.bottom) / 2;
    g.ocr = z.ocr_word.value_or(false);
    return g;
}

// The row of the characters (sorted by x0; raised footnote digits removed, or kept as raised
// runs with hochzahlen), or nothing when its text is blank.
std::optional<Zeile> zeile_bauen(std::vector<Glied> reihe, double W, double H, Stile& stile, bool hochzahlen) {
    std::stable_sort(reihe.begin(), reihe.end(), [](const Glied& a, const Glied& b) { return a.x0 < b.x0; });
    std::vector<bool> hoch(reihe.size(), false);
    {
        std::vector<reading::Zeilenzeichen> zz;
        zz.reserve(reihe.size());
        for (const Glied& g : reihe) zz.push_back({g.z->text, g.size, g.ymid, g.ocr});
        const std::vector<std::size_t> marken = reading::_fussnotenmarken(zz);
        if (hochzahlen) {
            for (std::size_t m : marken) hoch[m] = true;
            for (std::size_t i = 0; i < reihe.size(); ++i) hoch[i] = hoch[i] || reihe[i].angehoben;
        } else {
            for (auto it = marken.rbegin(); it != marken.rend(); ++it) {
                reihe.erase(reihe.begin() + static_cast<long>(*it));
                hoch.erase(hoch.begin() + static_cast<long>(*it));
            }
        }
    }
    if (reihe.empty()) return std::nullopt;
    Zeile r;
    r.W = W;
    r.H = H;
    r.x0 = reihe.front().x0;
    r.x1 = reihe.front().x1;
    const auto erste_normale = std::find(hoch.begin(), hoch.end(), false);
    r.y0 = reihe[erste_normale == hoch.end() ? 0 : static_cast<std::size_t>(erste_normale - hoch.begin())].top;
    std::vector<double> groessen;
    std::size_t fett_laenge = 0, laenge = 0;
    std::map<std::string, std::size_t> familien;
    std::vector<std::string> familien_reihe;
    for (std::size_t i = 0; i < reihe.size(); ++i) {
        const Glied& c = reihe[i];
        const std::u32string& t = c.z->text;
        const Stil& stil = stile.von(c.z->fontname);
        r.x0 = std::min(r.x0, c.x0);
        r.x1 = std::max(r.x1, c.x1);
        if (!hoch[i]) {
            r.y0 = std::min(r.y0, c.top);
            if (c.size > 0) groessen.push_back(c.size);
            laenge += t.size();
            if (stil.fett) fett_laenge += t.size();
            if (!stil.familie.empty()) {
                auto [it, neu] = familien.try_emplace(stil.familie, 0);
                if (neu) familien_reihe.push_back(stil.familie);
                it->second += t.size();
            }
        }
        if (i > 0) {
            const Glied& p = reihe[i - 1];
            const double luecke = c.x0 - p.x1;
            const double ref = c.size > 0 ? c.size : 10.0;
            const bool leerraum = text::is_space(t);
            if (luecke > 3 * ref && !leerraum) {
                if (!endet_mit_blank(r.text)) {
                    r.text.push_back(U' ');
                    r.spans.push_back({c.x0, U" "});
                }
                if (!r.runs.empty()) r.runs.back().text.push_back(U'\t');
                r.tabstops.push_back(c.x0);
            } else if ((c.ocr || p.ocr || luecke > reading::WORTLUECKE * ref) && !leerraum && !endet_mit_blank(r.text)) {
                r.text.push_back(U' ');
                r.spans.push_back({c.x0, U" "});
                if (!r.runs.empty()) r.runs.back().text.push_back(U' ');
            }
        }
        r.text += t;
        r.spans.push_back({c.x0, t});
        const double g = zehntel(c.size);
        if (!r.runs.empty() && r.runs.back().familie == stil.familie && r.runs.back().groesse == g &&
            r.runs.back().fett == stil.fett && r.runs.back().kursiv == stil.kursiv && r.runs.back().hoch == hoch[i])
            r.runs.back().text += t;
        else
            r.runs.push_back({t, stil.familie, g, stil.fett, stil.kursiv, hoch[i]});
    }
    if (text::strip(r.text).empty()) return std::nullopt;
    if (!groessen.empty()) {
        std::sort(groessen.begin(), groessen.end());
        r.size = zehntel(groessen[groessen.size() / 2]);
    }
    r.bold = laenge > 0 && static_cast<double>(fett_laenge) > 0.6 * static_cast<double>(laenge);
    {
        double kleinste = std::numeric_limits<double>::infinity(), groesste = 0, summe = 0;
        std::size_t n = 0;
        std::set<char32_t> buchstaben;
        for (std::size_t i = 0; i < reihe.size(); ++i) {
            const std::u32string& t = reihe[i].z->text;
            if (hoch[i] || t.size() != 1 || text::is_space(t.front())) continue;
            const double b = reihe[i].x1 - reihe[i].x0;
            kleinste = std::min(kleinste, b);
            groesste = std::max(groesste, b);
            summe += b;
            ++n;
            if (text::is_alpha(t.front())) buchstaben.insert(t.front());
        }
        r.festbreit = n >= 8 && buchstaben.size() >= 4 && summe > 0 && groesste - kleinste <= 0.02 * summe / static_cast<double>(n);
    }
    std::size_t beste = 0;
    for (const std::string& f : familien_reihe)
        if (familien[f] > beste) {
            beste = familien[f];
            r.fontfam = f;
        }
    return r;
}

// A raised footnote number or ordinal ending ("1st") set higher than half its size above the
// middle of its line forms a row of its own, which sorts before its line; it belongs to the row
// below it when it is made of at most three small digits or letters, its middle lies between that
// row's top and middle and it stands within that row's width (one character size to either side).
void hochzahlen_anschliessen(std::vector<std::vector<Glied>>& reihen) {
    for (std::size_t i = 0; i + 1 < reihen.size(); ++i) {
        std::vector<Glied>& hoch = reihen[i];
        std::vector<Glied>& unten = reihen[i + 1];
        if (hoch.empty() || hoch.size() > 3 || unten.size() < 3) continue;
        std::vector<double> groessen;
        double top = unten.front().top, x0 = unten.front().x0, x1 = unten.front().x1;
        std::vector<double> mitten;
        for (const Glied& g : unten) {
            if (g.size > 0) groessen.push_back(g.size);
            mitten.push_back(g.ymid);
            top = std::min(top, g.top);
            x0 = std::min(x0, g.x0);
            x1 = std::max(x1, g.x1);
        }
        if (groessen.empty()) continue;
        std::sort(groessen.begin(), groessen.end());
        std::sort(mitten.begin(), mitten.end());
        const double groesse = groessen[groessen.size() / 2], mitte = mitten[mitten.size() / 2];
        const bool passt = std::all_of(hoch.begin(), hoch.end(), [&](const Glied& g) {
            return !g.ocr && text::is_alnum(g.z->text) && g.size > 0 && g.size <= 0.68 * groesse && g.ymid >= top &&
                   g.ymid < mitte && g.x0 >= x0 - groesse && g.x1 <= x1 + groesse;
        });
        if (!passt) continue;
        for (Glied& g : hoch) g.angehoben = true;
        unten.insert(unten.end(), hoch.begin(), hoch.end());
        hoch.clear();
    }
}

// The page's characters that become rows (rotated ones dropped).
std::vector<reading::Zeichen> zeilenzeichen(const reading::BereinigteSeite& seite) { return reading::_drop_rotated_chars(seite.chars); }

// The rows of the characters of one page, or of one column of it, with the column set and moved
// left by versatz points (a further column set where the first stands, so that its indents and
// alignment read as those of the first).
void reihen_bauen(std::vector<Glied> glieder, Seitenzeilen& s, Stile& stile, bool hochzahlen, int spalte, double versatz = 0) {
    std::stable_sort(glieder.begin(), glieder.end(), [](const Glied& a, const Glied& b) {
        return a.ymid != b.ymid ? a.ymid < b.ymid : a.x0 < b.x0;
    });
    std::vector<std::vector<Glied>> reihen;
    for (std::size_t i = 0; i < glieder.size();) {
        const Glied& start = glieder[i];
        const double toleranz = start.size > 0 ? std::max(2.0, 0.5 * start.size) : 2.5;
        std::size_t k = i + 1;
        while (k < glieder.size() && !(glieder[k].ymid > start.ymid + toleranz)) ++k;
        reihen.emplace_back(glieder.begin() + static_cast<long>(i), glieder.begin() + static_cast<long>(k));
        i = k;
    }
    if (hochzahlen) hochzahlen_anschliessen(reihen);
    std::vector<Zeile> zeilen;
    for (std::vector<Glied>& reihe : reihen)
        if (!reihe.empty())
            if (auto z = zeile_bauen(std::move(reihe), s.W, s.H, stile, hochzahlen)) {
                z->spalte = spalte;
                z->versatz = versatz;
                z->x0 -= versatz;
                z->x1 -= versatz;
                for (double& t : z->tabstops) t -= versatz;
                for (Spanne& sp : z->spans) sp.x -= versatz;
                zeilen.push_back(std::move(*z));
            }
    std::stable_sort(zeilen.begin(), zeilen.end(), [](const Zeile& a, const Zeile& b) {
        const double ya = std::nearbyint(a.y0), yb = std::nearbyint(b.y0);
        return ya != yb ? ya < yb : a.x0 < b.x0;
    });
    s.zeilen.insert(s.zeilen.end(), std::make_move_iterator(zeilen.begin()), std::make_move_iterator(zeilen.end()));
}

// The rows of a page in the page's one reading: on a page of columns the head's rows, then each
// column's (a further column set where the first stands), then the foot's; on a page whose ruled
// tables are read by their cells the rows of each cell, a table row's cells from the left, each
// table row where its top stands among the other rows.
Seitenzeilen seite_lesen(const reading::BereinigteSeite& seite, const std::vector<reading::Zeichen>& zeichen, Stile& stile,
                         bool hochzahlen, const reading::Seitenlesung& lesung) {
    const std::vector<reading::Leseteil> teile = reading::leseteile(zeichen, lesung);
    auto links = [&](const reading::Leseteil& t) {
        double x = std::numeric_limits<double>::infinity();
        for (std::size_t i : t.zeichen)
            if (glied(zeichen[i])) x = std::min(x, zeichen[i].x0);
        return x;
    };
    double erste = std::numeric_limits<double>::infinity();
    for (const reading::Leseteil& t : teile)
        if (t.block == 0 && t.spalte == 0) erste = links(t);
    Seitenzeilen s{seite.width, seite.height, {}};
    s.zeilen = reading::in_lesefolge<Zeile>(
        teile, lesung,
        [&](const reading::Leseteil& t) {
            std::vector<Glied> glieder;
            glieder.reserve(t.zeichen.size());
            for (std::size_t i : t.zeichen)
                if (auto g = glied(zeichen[i])) glieder.push_back(*g);
            const double x = t.block == 0 && t.spalte > 0 ? links(t) : erste;
            const double versatz = std::isfinite(erste) && std::isfinite(x) ? x - erste : 0.0;
            Seitenzeilen teil{seite.width, seite.height, {}};
            reihen_bauen(std::move(glieder), teil, stile, hochzahlen, t.spalte, versatz);
            if (t.block >= 1)
                for (Zeile& z : teil.zeilen) z.block = t.block;
            return std::move(teil.zeilen);
        },
        [](const Zeile& z) { return z.y0; });
    return s;
}

std::u32string hf_norm(std::u32string_view t) { return text::lower(text::join(text::split(t), U" ")); }

// Removes the rows of the top and bottom bands that recur on most pages.
void kopf_fuss_entfernen(std::vector<Seitenzeilen>& seiten) {
    if (seiten.size() < 3) return;
    reading::Bandtexte oben(seiten.size()), unten(seiten.size());
    for (std::size_t i = 0; i < seiten.size(); ++i) {
        const Seitenzeilen& s = seiten[i];
        if (!(s.H > 0)) continue;
        std::vector<std::pair<double, std::u32string>> o, u;
        for (const Zeile& z : s.zeilen) {
            std::u32string n = hf_norm(z.text);
            if (n.empty()) continue;
            if (z.y0 < 0.16 * s.H) o.emplace_back(z.y0, std::move(n));
            else if (z.y0 > 0.88 * s.H) u.emplace_back(-z.y0, std::move(n));
        }
        auto erste = [](std::vector<std::pair<double, std::u32string>>& v, std::vector<std::u32string>& aus) {
            std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (std::size_t k = 0; k < v.size() && k < reading::_HF_LINES_PER_BAND; ++k) aus.push_back(v[k].second);
        };
        erste(o, oben[i]);
        erste(u, unten[i]);
    }
    const std::set<std::u32string> wiederkehrend = reading::_recurring_hf_set(oben, unten, seiten.size());
    if (wiederkehrend.empty()) return;
    for (Seitenzeilen& s : seiten)
        std::erase_if(s.zeilen, [&](const Zeile& z) {
            const bool im_band = z.y0 < 0.16 * s.H || z.y0 > 0.88 * s.H;
            return im_band && wiederkehrend.count(hf_norm(z.text));
        });
}

// --- classifying --------------------------------------------------------------------------------

struct Messung {
    double links = 71.0;   // dominant left edge
    double rechts = 524.0; // dominant right edge
};

Messung dokumentmasse(const std::vector<Seitenzeilen>& seiten) {
    Messung m;
    std::map<double, std::size_t> zaehler;
    std::vector<double> reihe, rechts;
    for (const Seitenzeilen& s : seiten)
        for (const Zeile& z : s.zeilen) {
            const double x = std::nearbyint(z.x0);
            if (zaehler[x]++ == 0) reihe.push_back(x);
            rechts.push_back(z.x1 + z.versatz);  // the page's own right edge
        }
    std::size_t beste = 0;
    for (double x : reihe)
        if (zaehler[x] > beste) {
            beste = zaehler[x];
            m.links = x;
        }
    if (!rechts.empty()) {
        std::sort(rechts.begin(), rechts.end());
        m.rechts = rechts[static_cast<std::size_t>(0.85 * static_cast<double>(rechts.size()))];
    }
    return m;
}

std::optional<std::u32string> marke(std::u32string_view t) {
    const auto m = MARKER().match(t);
    if (!m || !m->groups[0]) return std::nullopt;
    return m->group(t, 1);
}

double zeilenabstand(const Seitenzeilen& s) {
    std::vector<double> y;
    for (const Zeile& z : s.zeilen) y.push_back(z.y0);
    std::sort(y.begin(), y.end());
    std::vector<double> d;
    for (std::size_t i = 1; i < y.size(); ++i)
        if (y[i] - y[i - 1] > 0 && y[i] - y[i - 1] < 40) d.push_back(y[i] - y[i - 1]);
    if (d.empty()) return 16.0;
    std::sort(d.begin(), d.end());
    const std::size_t n = d.size();
    return n % 2 ? d[n / 2] : (d[n / 2 - 1] + d[n / 2]) / 2;
}

double rechter_rand(const Seitenzeilen& s) {
    std::vector<double> x;
    for (const Zeile& z : s.zeilen)
        if (!marke(z.text) && z.x1 - z.x0 > 0.2 * s.W) x.push_back(z.x1);
    if (x.empty()) return s.W;
    std::sort(x.begin(), x.end());
    return x[static_cast<std::size_t>(0.85 * static_cast<double>(x.size()))];
}

bool pfadartig(std::u32string_view t) {
    return t.find(U":\\") != std::u32string_view::npos || text::starts_with(t, U"P:") || text::starts_with(t, U"Semvora");
}

Art art_der_zeile(const Zeile& z, const Messung& m, bool vorher_ueberschrift) {
    const std::u32string t = text::rstrip(z.text);
    const double W = z.W, H = z.H;
    const double mitte = (z.x0 + z.x1) / 2, breite = z.x1 - z.x0;
    const bool zentriert = std::abs(mitte - W / 2) < 40 && breite < 0.55 * W;
    const bool locker_zentriert = std::abs(mitte - W / 2) < 60 && breite < 0.9 * W;
    const bool verzeichnis = DOTRUN().search(t).has_value();
    const std::optional<std::u32string> mk = marke(t);
    const std::u32string kern = text::strip(t);
    const bool versalien = text::is_upper(t) && kern.size() >= 6;
    const bool ueberschrift = (zentriert && (z.bold || versalien)) || (vorher_ueberschrift && versalien && locker_zentriert);
    // A file path or the program's own footer counts only in the top and bottom bands: a line of
    // running text that quotes a path stays text.
    const bool im_band = z.y0 < 0.16 * H || z.y0 > 0.88 * H;
    const bool seitenzahl = reading::ist_seitenzahlzeile(kern);
    const bool fuss = z.y0 < 50 || (H >= W && z.y0 > H - 60) || (pfadartig(t) && im_band) ||
                      (seitenzahl && (z.y0 < 70 || (H >= W && z.y0 > H - 82))) ||
                      reading::ist_seitenzaehlung_ausgesprochen(t);
    if (verzeichnis) return Art::toc;
    if (ueberschrift) return Art::heading;
    if (fuss) return Art::skip;
    if (mk && z.bold && breite < 0.62 * W && kern.size() <= 90) {
        const std::u32string rest = text::rstrip(std::u32string_view(t).substr(std::min<std::size_t>(1, t.size())));
        if (rest.empty() || (rest.back() != U'.' && rest.back() != U';' && rest.back() != U':')) return Art::abschnitt;
    }
    const double groesse = z.size != 0 ? z.size : 11.0;
    if (groesse <= 8.6 && z.x0 > 0.58 * W && breite < 0.42 * W) return Art::randkommentar;
    if (std::abs(mitte - W / 2) < 40 && breite < 0.78 * W && z.x0 > 0.18 * W && z.x0 > m.links + 15 && z.x1 < m.rechts - 15)
        return Art::zentriert;
    return Art::body;
}

Absatz eigener_absatz(const Zeile& z, Art art, int seite) {
    Absatz a;
    a.kind = art;
    a.text = text::rstrip(z.text);
    a.x0 = z.x0;
    a.x1 = z.x1;
    a.size = z.size;
    a.bold = z.bold;
    a.fontfam = z.fontfam;
    a.runs = z.runs;
    a.y0 = z.y0;
    a.W = z.W;
    a.H = z.H;
    a.page = seite;
    a.has_marker = art == Art::abschnitt;
    return a;
}

std::size_t ohne_leerraum(std::u32string_view t) {
    return static_cast<std::size_t>(std::count_if(t.begin(), t.end(), [](char32_t c) { return !text::is_space(c); }));
}

Absatz koerper_absatz(const Zeile& z, int seite) {
    Absatz a = eigener_absatz(z, Art::body, seite);
    a.text = z.text;
    a.tabstops = z.tabstops;
    a.marker_x = z.x0;
    if (const auto mk = marke(z.text)) {
        a.has_marker = true;
        const std::size_t schwelle = ohne_leerraum(*mk);
        std::size_t zahl = 0;
        for (const Spanne& s : z.spans) {
            zahl += ohne_leerraum(s.text);
            if (zahl > schwelle) {
                a.first_tcol = s.x;
                break;
            }
        }
    } else {
        a.align_right = z.x0 > 0.5 * z.W && z.W - z.x1 < 100;
    }
    return a;
}

// A hyphen at the end of a line that belongs to the word: Word breaks a line after the hyphen of
// a web address or path ("www.ecma-" / "international.org") and of a compound that goes on with a
// capital or a digit ("0000-" / "0000", "IBM-" / "Compatible"); the line is joined there without
// a blank and the hyphen stays.
bool festes_trennzeichen(std::u32string_view vorher, std::u32string_view weiter) {
    if (vorher.size() < 2 || weiter.empty() || STRICHE.find(vorher.back()) == std::u32string_view::npos) return false;
    const char32_t davor = vorher[vorher.size() - 2];
    if (text::is_space(davor) || STRICHE.find(davor) != std::u32string_view::npos) return false;
    const std::size_t blank = vorher.find_last_of(U" \t");
    const std::u32string_view wort = vorher.substr(blank == std::u32string_view::npos ? 0 : blank + 1);
    const bool adresse = wort.find(U"://") != std::u32string_view::npos || text::starts_with(wort, U"www.") ||
                         wort.find_first_of(U"/\\@") != std::u32string_view::npos;
    if (adresse) return !text::is_space(weiter.front());
    return text::is_word(davor) && (text::is_digit(weiter.front()) || text::is_upper(weiter.front()));
}

void fortsetzen(Absatz& a, const Zeile& z, const reading::Trennbelege* belege) {
    const std::u32string vorher = text::rstrip(a.text);
    const std::u32string weiter = text::lstrip(z.text);
    const bool fest = festes_trennzeichen(vorher, weiter);
    const auto verbunden = fest     ? std::optional<std::u32string>(vorher + weiter)
                           : belege ? belege->aufloesen(vorher, weiter)
                                    : reading::silbentrennung_aufloesen(vorher, weiter);
    // The blanks at the line's edges belong to neither line, in the runs as in the text: a run
    // of blanks alone at the end would hide the hyphen before it, blanks before the next line's
    // first word would stand where the hyphen joins the word.
    while (!a.runs.empty()) {
        a.runs.back().text = text::rstrip(a.runs.back().text);
        if (!a.runs.back().text.empty()) break;
        a.runs.pop_back();
    }
    const auto weiter_runs = std::find_if(z.runs.begin(), z.runs.end(), [](const Lauf& l) { return !text::strip(l.text).empty(); });
    if (fest || (verbunden && verbunden->size() == vorher.size() + weiter.size())) {
        a.text = *verbunden;
    } else if (verbunden) {
        a.text = *verbunden;
        if (!a.runs.empty()) {
            std::u32string& t = a.runs.back().text;
            if (!t.empty() && reading::_HYPHEN_CHARS.find(t.back()) != std::u32string_view::npos) t.pop_back();
        }
    } else {
        a.text = vorher + U" " + weiter;
        if (!a.runs.empty()) a.runs.back().text.push_back(U' ');
    }
    if (weiter_runs != z.runs.end()) {
        a.runs.push_back(*weiter_runs);
        a.runs.back().text = text::lstrip(a.runs.back().text);
        a.runs.insert(a.runs.end(), std::next(weiter_runs), z.runs.end());
    }
    a.contxs.push_back(z.x0);
    a.tabstops.insert(a.tabstops.end(), z.tabstops.begin(), z.tabstops.end());
}

// The width from the row's left edge to the start of the word after its first n words: what the
// row above would have needed to take them in. The whole row when it has no more words.
double wortbreite(const Zeile& z, int n) {
    for (const Spanne& s : z.spans)
        if (!s.text.empty() && text::is_space(s.text.front()) && --n == 0) return s.x - z.x0;
    return z.x1 - z.x0;
}

// Where the rows of a page end when they are full: the right edges at which at least four rows
// end within 2 points of each other (a justified column, also one of several side by side), and
// the page's right margin.
class Rechtskanten {
public:
    Rechtskanten(const Seitenzeilen& s, double rand) {
        std::vector<double> x;
        for (const Zeile& z : s.zeilen) x.push_back(z.x1);
        std::sort(x.begin(), x.end());
        for (std::size_t i = 0; i < x.size();) {
            const std::size_t j = static_cast<std::size_t>(std::upper_bound(x.begin() + static_cast<std::ptrdiff_t>(i), x.end(), x[i] + 2) - x.begin());
            if (j - i >= 4) {
                kanten_.push_back(x[j - 1]);
                i = j;
            } else {
                ++i;
            }
        }
        kanten_.push_back(rand);
        std::sort(kanten_.begin(), kanten_.end());
    }
    // The first edge a row ending at x1 reaches (none beyond the last: the row is full).
    std::optional<double> kante(double x1) const {
        for (double k : kanten_)
            if (k >= x1 - 2) return k;
        return std::nullopt;
    }

private:
    std::vector<double> kanten_;
};

// The row above stopped short of the edge its rows end at where the row's first word would have
// fit, by more than a quarter of the measure, and not after a hyphen that breaks a word: its line
// was broken on purpose.
bool kurz_geendet(const Absatz& a, const Zeile& z, double vorher_x1, const Rechtskanten& rechts) {
    const std::optional<double> kante = rechts.kante(vorher_x1);
    const std::u32string t = text::rstrip(a.text);
    if (!kante || t.empty() || reading::_HYPHEN_CHARS.find(t.back()) != std::u32string_view::npos) return false;
    const double frei = *kante - vorher_x1;
    return frei > wortbreite(z, 1) + 2 && frei > 0.25 * (*kante - std::min(a.marker_x, z.x0));
}

constexpr double EINZUG_SPIEL = 2.5;

// The row does not stand where a row of the open paragraph goes on: its continuation rows keep
// one left edge; the second row stands at the first row's edge or left of it (a first-line
// indent), or, after a marker, at the marker or the text column.
bool anders_eingezogen(const Absatz& a, const Zeile& z) {
    const auto bei = [&](double x) { return std::abs(z.x0 - x) <= EINZUG_SPIEL; };
    if (!a.contxs.empty()) return !bei(a.contxs.front());
    if (a.has_marker) return !(bei(a.marker_x) || (a.first_tcol && bei(*a.first_tcol)));
    return z.x0 > a.marker_x + EINZUG_SPIEL;
}

// A dash that opens the row continues the open paragraph's sentence: the row above was full (the
// dash and the word after it would not have fit), its sentence does not end or pause for a list
// there, the row stands where the paragraph's rows go on, and the paragraph is no dash item
// itself (whose like would be the next item).
bool strich_setzt_fort(const Absatz& a, const Zeile& z, std::u32string_view mk, double vorher_x1, const Rechtskanten& rechts) {
    if (mk.size() != 1 || std::u32string_view(U"-\u2212\u2013\u2014").find(mk.front()) == std::u32string_view::npos) return false;
    if (std::isnan(vorher_x1) || anders_eingezogen(a, z)) return false;
    if (const std::optional<double> kante = rechts.kante(vorher_x1); kante && *kante - vorher_x1 > wortbreite(z, 2) + 2) return false;
    const std::u32string t = text::rstrip(a.text);
    if (t.empty() || satzende(t, true) || t.back() == U';' || t.back() == U',') return false;
    if (a.has_marker) {
        const std::optional<std::u32string> eigene = marke(a.text);
        if (eigene && eigene->size() == 1 && eigene->front() == mk.front()) return false;
    }
    return true;
}

const Regex& schlussfuellung() {
    static const Regex re("[\\-\u2010\u2011]{3,}\\s*$");
    return re;
}

const Regex& innere_fuellung() {
    static const Regex re("\\s*[\\-\u2010\u2011]{4,}\\s*");
    return re;
}

bool nur_striche(std::u32string_view t) {
    return std::all_of(t.begin(), t.end(),
                       [](char32_t c) { return text::is_space(c) || STRICHE.find(c) != std::u32string_view::npos; });
}

void koerper_abschliessen(Absatz& a) {
    if (a.first_tcol && *a.first_tcol > a.marker_x + 1) {
        a.text_x = *a.first_tcol;
    } else if (!a.contxs.empty() && *std::min_element(a.contxs.begin(), a.contxs.end()) > a.marker_x + 1) {
        a.text_x = *std::min_element(a.contxs.begin(), a.contxs.end());
    } else {
        a.text_x = a.marker_x;
    }
    if (const auto m = schlussfuellung().search(a.text)) {
        a.dashfill = true;
        a.text = text::rstrip(std::u32string_view(a.text).substr(0, m->begin));
    }
    a.text = text::strip(innere_fuellung().sub(a.text, U" "));
    _bereinige_runs(a);
}

}  // namespace

std::string_view art_name(Art art) {
    switch (art) {
        case Art::body: return "body";
        case Art::toc: return "toc";
        case Art::heading: return "heading";
        case Art::skip: return "skip";
        case Art::abschnitt: return "abschnitt";
        case Art::randkommentar: return "randkommentar";
        case Art::zentriert: return "zentriert";
    }
    return "body";
}

const Regex& MARKER() {
    static const Regex re(
        "^\\s*(\\(\\d+\\)|\\([a-z]{1,2}\\)|\\((?:i|ii|iii|iv|v|vi|vii|viii|ix|x)\\)|§\\s*\\d+|"
        "[\u2022\u00B7\u25E6\u25AA\u25CF\u2023\u2043\u2212\u2013\u2014\\-](?=\\s)|(?:\\d{1,2}\\.){1,4}(?=\\s|$)|"
        "\\d{1,2}(?:\\.\\d{1,2}){1,3}(?=\\s))");
    return re;
}

const Regex& DOTRUN() {
    static const Regex re("\\.{4,}");
    return re;
}

namespace {

// The page's one reading (a gutter only one version shows looked for on the other's); the
// characters of the ruled tables read by their cells count for no gutter, as in the reading.
std::vector<reading::Seitenlesung> lesungen(const std::vector<reading::BereinigteSeite>& seiten,
                                            const std::vector<std::vector<reading::Zeichen>>& zeichen, bool spalten,
                                            const std::vector<reading::Rinnenhinweis>& fremde,
                                            const std::vector<std::vector<reading::Tabellengitter>>& gitter) {
    std::vector<reading::Seitenvorlage> vorlagen;
    for (std::size_t i = 0; i < seiten.size(); ++i)
        vorlagen.push_back({&zeichen[i], seiten[i].width, seiten[i].height, i < gitter.size() ? gitter[i] : std::vector<reading::Tabellengitter>{}});
    std::vector<reading::Seitenlesung> aus = reading::seiten_lesen(vorlagen, fremde);
    if (!spalten)
        for (reading::Seitenlesung& l : aus) l.teilung = {};
    return aus;
}

}  // namespace

std::vector<Seitenzeilen> _zeilen_aus_zeichen(const std::vector<reading::BereinigteSeite>& seiten, Zeilenbau bau) {
    Stile stile;
    std::vector<Seitenzeilen> aus;
    aus.reserve(seiten.size());
    std::vector<std::vector<reading::Zeichen>> zeichen;
    zeichen.reserve(seiten.size());
    for (const reading::BereinigteSeite& s : seiten) zeichen.push_back(zeilenzeichen(s));
    const std::vector<reading::Seitenlesung> l = lesungen(seiten, zeichen, bau.spalten, bau.fremde_rinnen, bau.gitter);
    for (std::size_t i = 0; i < seiten.size(); ++i) aus.push_back(seite_lesen(seiten[i], zeichen[i], stile, bau.hochzahlen, l[i]));
    if (bau.kopf_fuss) kopf_fuss_entfernen(aus);
    return aus;
}

std::vector<Seitenzeilen> _extract_lines(const std::filesystem::path& pfad,
                                         const std::vector<reading::BereinigteSeite>* seiten_chars, const Zeilenbau& bau) {
    std::optional<reading::SchriftenAus> schriften;
    if (reading::_aktiv().empty()) {
        try {
            schriften.emplace(pfad);
        } catch (const std::exception&) {
            stille_ausnahme("output_pdf_faithful._extract_lines:schriften");
        }
    }
    if (seiten_chars) return _zeilen_aus_zeichen(*seiten_chars, bau);
    const pdf::Dokument doc = pdf::Dokument::oeffnen(pfad);
    std::vector<reading::BereinigteSeite> seiten;
    double doctop = 0;
    for (int i = 0; i < doc.seitenzahl(); ++i) {
        reading::PageData p = reading::seitendaten(doc, i, doctop);
        doctop += p.height;
        seiten.push_back({p.width, p.height, std::move(p.chars), p.werte});
    }
    return _zeilen_aus_zeichen(seiten, bau);
}

std::vector<reading::Rinnenhinweis> _spaltenrinnen(const std::vector<reading::BereinigteSeite>& seiten,
                                                   const std::vector<std::vector<reading::Tabellengitter>>& gitter) {
    std::vector<std::vector<reading::Zeichen>> zeichen;
    std::vector<double> breiten;
    for (const reading::BereinigteSeite& s : seiten) {
        zeichen.push_back(zeilenzeichen(s));
        breiten.push_back(s.width);
    }
    std::vector<reading::Spaltenteilung> teilungen;
    for (const reading::Seitenlesung& l : lesungen(seiten, zeichen, true, {}, gitter)) teilungen.push_back(l.teilung);
    return reading::rinnenhinweise(teilungen, breiten);
}

reading::Trennbelege trennbelege(const std::vector<Seitenzeilen>& seiten) {
    reading::Trennbelege belege;
    std::vector<std::pair<std::u32string, std::u32string>> haelften;
    const Zeile* vorige = nullptr;
    for (const Seitenzeilen& s : seiten)
        for (const Zeile& z : s.zeilen) {
            belege.zaehlen(z.text);
            if (vorige) {
                const reading::Trennhaelften h = reading::trennhaelften(text::rstrip(vorige->text), z.text);
                if (!h.links.empty() && !h.rechts.empty()) {
                    belege.zaehlen(text::split(z.text).front(), -1);
                    haelften.emplace_back(h.links, h.rechts);
                }
            }
            vorige = &z;
        }
    belege.gewohnheit(belege.teilt_woerter(haelften));
    return belege;
}

std::vector<Absatz> _classify(const std::vector<Seitenzeilen>& seiten, const Absatzgrenzen& grenzen) {
    constexpr std::size_t KEINER = static_cast<std::size_t>(-1);
    std::vector<Absatz> aus;
    const Messung m = dokumentmasse(seiten);
    bool vorher_ueberschrift = false;
    std::size_t offen = KEINER;  // the open body paragraph
    for (std::size_t si = 0; si < seiten.size(); ++si) {
        const Seitenzeilen& s = seiten[si];
        const int seite = static_cast<int>(si);
        // The line distance, the right margin and the right edges of each column (of the page when
        // it has none).
        struct Masse {
            double abstand, rand;
            Rechtskanten rechts;
        };
        std::map<int, Masse> masse;
        for (const Zeile& z : s.zeilen)
            if (!masse.count(z.spalte)) {
                Seitenzeilen teil{s.W, s.H, {}};
                for (const Zeile& y : s.zeilen)
                    if (y.spalte == z.spalte) teil.zeilen.push_back(y);
                const double rand = rechter_rand(teil);
                masse.emplace(z.spalte, Masse{zeilenabstand(teil), rand, Rechtskanten(teil, rand)});
            }
        // The previous row's y0, right edge and the measures of its column on this page (NaN: none).
        double vorher_y0 = std::nan(""), vorher_x1 = std::nan(""), rand = s.W;
        const Rechtskanten leer(Seitenzeilen{s.W, s.H, {}}, s.W);
        const Rechtskanten* rechts = &leer;
        int vorher_block = -1, vorher_spalte = -1;
        // The previous body row's emphasis and size.
        bool vorher_fett = false;
        double vorher_groesse = 0;
        const std::vector<double>* tabellen = si < grenzen.tabellen.size() ? &grenzen.tabellen[si] : nullptr;
        for (const Zeile& z : s.zeilen) {
            const double abstand = masse.at(z.spalte).abstand;
            if (tabellen && std::any_of(tabellen->begin(), tabellen->end(), [&](double top) {
                    return (std::isnan(vorher_y0) || top > vorher_y0) && top <= z.y0;
                }))
                offen = KEINER;
            // The text of a table's cell is running text wherever it stands (an amount in a cell at
            // the foot of the page is no page number); each cell is a paragraph of its own.
            Art art = z.block >= 1 ? Art::body : art_der_zeile(z, m, vorher_ueberschrift);
            const bool neue_zelle = (z.block >= 1 || vorher_block >= 1) && (z.block != vorher_block || z.spalte != vorher_spalte);
            vorher_block = z.block;
            vorher_spalte = z.spalte;
            // A code line that happens to stand about the middle of the page is no centred line.
            if (grenzen.festbreit_zeilen && z.festbreit && art == Art::zentriert) art = Art::body;
            if (art != Art::body && art != Art::skip) vorher_ueberschrift = art == Art::heading;
            if (art == Art::body) vorher_ueberschrift = false;
            // Page furniture in the top and bottom bands (a page number, a copyright line the
            // recurring-line pass did not catch) stands between the two halves of a paragraph
            // that runs over a page boundary: it neither closes it nor counts as its last row.
            if (art == Art::skip && (z.y0 < 0.16 * z.H || z.y0 > 0.88 * z.H)) {
                if (grenzen.kopfband_trennt && z.y0 < 0.16 * z.H) offen = KEINER;
                aus.push_back(eigener_absatz(z, art, seite));
                continue;
            }
            if (art != Art::body) {
                offen = KEINER;
                aus.push_back(eigener_absatz(z, art, seite));
                vorher_y0 = z.y0;
                vorher_x1 = std::nan("");
                continue;
            }
            const bool fest = grenzen.festbreit_zeilen && z.festbreit;
            const std::optional<std::u32string> mk = marke(z.text);
            const bool markiert =
                mk && !(grenzen.zeilenbrueche && offen != KEINER && strich_setzt_fort(aus[offen], z, *mk, vorher_x1, *rechts));
            bool neu = fest || neue_zelle || offen == KEINER || markiert;
            if (!neu && !std::isnan(vorher_y0) && z.y0 > vorher_y0 + 1.45 * abstand) neu = true;
            if (!neu && !std::isnan(vorher_x1) && satzende(aus[offen].text, false) &&
                rand - vorher_x1 > std::max(3 * (z.size != 0 ? z.size : 10.0), 60.0))
                neu = true;
            if (!neu && grenzen.zeilenbrueche && !mk &&
                (anders_eingezogen(aus[offen], z) || (!std::isnan(vorher_x1) && kurz_geendet(aus[offen], z, vorher_x1, *rechts))))
                neu = true;
            // A bold row (a title standing at the left margin) followed by a row that is not bold,
            // or a row of another size, ends its paragraph: the text below is not part of the title.
            if (!neu && !std::isnan(vorher_x1) &&
                ((vorher_fett && !z.bold) || (z.size > 0 && vorher_groesse > 0 && std::abs(z.size - vorher_groesse) > 1.0)))
                neu = true;
            if (neu) {
                aus.push_back(koerper_absatz(z, seite));
                offen = aus.size() - 1;
            } else {
                fortsetzen(aus[offen], z, grenzen.belege);
            }
            if (fest) {
                aus.back().festbreit = true;
                offen = KEINER;
            }
            vorher_y0 = z.y0;
            vorher_x1 = z.x1;
            rand = masse.at(z.spalte).rand;
            rechts = &masse.at(z.spalte).rechts;
            vorher_fett = z.bold;
            vorher_groesse = z.size;
        }
        if (offen != KEINER && !std::isnan(vorher_x1) && satzende(aus[offen].text, true) &&
            rand - vorher_x1 > std::max(3 * (aus[offen].size != 0 ? aus[offen].size : 10.0), 60.0))
            offen = KEINER;
    }
    for (Absatz& a : aus)
        if (a.kind == Art::body) koerper_abschliessen(a);
    return aus;
}

void _bereinige_runs(Absatz& absatz) {
    for (Lauf& l : absatz.runs) l.text = innere_fuellung().sub(l.text, U" ");
    while (!absatz.runs.empty() && nur_striche(absatz.runs.back().text)) absatz.runs.pop_back();
    if (absatz.runs.empty()) return;
    std::u32string& t = absatz.runs.back().text;
    if (const auto m = schlussfuellung().search(t)) t.erase(m->begin);
    t = ohne_rechte_blanks(std::move(t));
}

std::pair<std::u32string, std::u32string> _toc_split(std::u32string_view t) {
    const auto m = DOTRUN().search(t);
    if (!m) return {text::strip(t), U""};
    return {text::strip(t.substr(0, m->begin)), text::strip(t.substr(m->end))};
}

std::pair<std::vector<std::u32string>, std::vector<std::u32string>> _toks(std::u32string_view t) {
    std::vector<std::u32string> tokens, gaps;
    std::size_t i = 0;
    while (i < t.size() && text::is_space(t[i])) ++i;
    while (i < t.size()) {
        std::size_t ende = i + 1;
        if (text::is_word(t[i]))
            while (ende < t.size() && text::is_word(t[ende])) ++ende;
        tokens.emplace_back(t.substr(i, ende - i));
        std::size_t weiter = ende;
        while (weiter < t.size() && text::is_space(t[weiter])) ++weiter;
        gaps.emplace_back(t.substr(ende, weiter - ende));
        i = weiter;
    }
    return {std::move(tokens), std::move(gaps)};
}

std::u32string _esc(std::u32string_view t) { return reading::zeichen_darstellbar(t); }

}  // namespace quarvel::faithful

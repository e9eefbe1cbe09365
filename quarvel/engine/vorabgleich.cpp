#include "quarvel/engine/vorabgleich.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/absatzschluessel.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/engine/satzregruppierung.hpp"

namespace quarvel::engine {

namespace {

using Woerter = std::vector<std::u32string>;
using Kandidaten = std::unordered_map<std::u32string, std::vector<std::size_t>>;

constexpr double DECKUNG_SCHWELLE = 0.92;
constexpr double ANFANG_SCHWELLE = 0.85;
constexpr double LETZTER_SCHNITT_ANTEIL = 0.9;
constexpr std::size_t MINDESTWOERTER = 8;
constexpr std::size_t KANDIDAT_MINDESTWOERTER = 4;
constexpr std::size_t ANFANG_HOECHSTWOERTER = 6;
constexpr std::u32string_view SATZENDE = U".;:,!?";
constexpr std::u32string_view WORTRAND = U" \t.,;:()[]{}\"'»«„“”‘’-–—_/\\";

struct WoerterHash {
    std::size_t operator()(const Woerter& w) const {
        std::size_t h = w.size();
        for (const auto& x : w) h = h * 1000003u ^ std::hash<std::u32string>{}(x);
        return h;
    }
};

using Matcher = BlockMatcher<std::u32string>;

// Per thread: two comparisons on two threads never share a matcher.
std::unordered_map<Woerter, std::unique_ptr<Matcher>, WoerterHash>& matcher_vorrat() {
    thread_local std::unordered_map<Woerter, std::unique_ptr<Matcher>, WoerterHash> vorrat;
    return vorrat;
}

Woerter abschnitt(const Woerter& w, std::size_t a, std::size_t e) {
    return Woerter(w.begin() + static_cast<long>(a), w.begin() + static_cast<long>(e));
}

double gerundet(double v) { return std::nearbyint(v * 1000.0) / 1000.0; }

// The non-whitespace runs of t, as the words of text::split stand in it.
std::vector<text::Match> wortspannen(std::u32string_view t) {
    static const text::Regex wort(std::u32string_view(U"\\S+"));
    return wort.find_all(t);
}

// The greedy cover: a cut after every stretch that matches a revised paragraph.
std::vector<std::size_t> ueberdeckung(const Woerter& w, const std::vector<Woerter>& neu, const Kandidaten& kandidaten) {
    std::vector<std::size_t> schnitte;
    std::size_t pos = 0;
    while (pos < w.size()) {
        auto it = kandidaten.find(w[pos]);
        std::optional<std::pair<double, std::size_t>> bester;
        if (it != kandidaten.end()) {
            for (std::size_t c : it->second) {
                const Woerter& cw = neu[c];
                const long k = static_cast<long>(cw.size());
                for (long laenge : {k, k - 1, k + 1, k - 2}) {
                    if (laenge < static_cast<long>(KANDIDAT_MINDESTWOERTER) ||
                        pos + static_cast<std::size_t>(laenge) > w.size())
                        continue;
                    const auto l = static_cast<std::size_t>(laenge);
                    const Woerter stueck = abschnitt(w, pos, pos + l);
                    double v = _aehnlichkeit_ab(stueck, cw, DECKUNG_SCHWELLE);
                    if (v < DECKUNG_SCHWELLE && l > 2)
                        v = _aehnlichkeit_ab(abschnitt(stueck, 1, l), abschnitt(cw, 1, cw.size()), DECKUNG_SCHWELLE);
                    if (v < DECKUNG_SCHWELLE) continue;
                    const std::pair<double, std::size_t> treffer{gerundet(v), l};
                    if (!bester || treffer > *bester) bester = treffer;
                }
            }
        }
        if (!bester) break;
        pos += bester->second;
        schnitte.push_back(pos);
    }
    return schnitte;
}

}  // namespace

std::vector<std::u32string> _woerter(std::u32string_view key) {
    std::vector<std::u32string> out;
    for (const auto& w : text::split(key)) out.push_back(text::strip(w, WORTRAND));
    return out;
}

double _aehnlichkeit_ab(const Woerter& a, const Woerter& b, double schwelle) {
    auto& vorrat = matcher_vorrat();
    auto it = vorrat.find(b);
    if (it == vorrat.end()) {
        if (vorrat.size() > MATCHER_VORRAT_HOECHSTENS) vorrat.clear();
        it = vorrat.emplace(b, std::make_unique<Matcher>(a, b, true)).first;
    } else {
        it->second->set_a(a);
    }
    const Matcher& m = *it->second;
    if (m.length_bound() < schwelle || m.multiset_bound() < schwelle) return 0.0;
    return m.ratio();
}

bool _ist_gliederungsmarke_wort(std::u32string_view wort) {
    const std::u32string w = text::strip(wort);
    if (w.empty() || w.size() > 5) return false;
    const std::u32string kern = text::rstrip(w, U".),:;");
    if (kern.empty() || kern.size() > 3) return false;
    return text::is_digit(kern) || (kern.size() == 1 && text::is_alpha(kern[0]));
}

std::vector<std::size_t> _trennstellen_an_absatzanfaengen(const Woerter& norm, const std::vector<Woerter>& neu_woerter,
                                                          const Kandidaten& kandidaten) {
    std::vector<std::size_t> out;
    const std::size_t n = norm.size();
    std::size_t zuletzt = 0;
    for (std::size_t pos = 3; pos + 3 <= n; ++pos) {
        const std::u32string& vorher = norm[pos - 1];
        const bool anfang = _ist_gliederungsmarke_wort(norm[pos]) ||
                            (!vorher.empty() && SATZENDE.find(vorher.back()) != std::u32string_view::npos);
        if (!anfang || pos < zuletzt + 3) continue;
        auto it = kandidaten.find(norm[pos]);
        if (it == kandidaten.end()) continue;
        const bool angenommen = std::any_of(it->second.begin(), it->second.end(), [&](std::size_t c) {
            const Woerter& cw = neu_woerter[c];
            const std::size_t k = std::min(cw.size(), ANFANG_HOECHSTWOERTER);
            if (k < KANDIDAT_MINDESTWOERTER || pos + k > n) return false;
            return _aehnlichkeit_ab(abschnitt(norm, pos, pos + k), abschnitt(cw, 0, k), ANFANG_SCHWELLE) >=
                       ANFANG_SCHWELLE ||
                   _aehnlichkeit_ab(abschnitt(norm, pos + 1, pos + k), abschnitt(cw, 1, k), ANFANG_SCHWELLE) >=
                       ANFANG_SCHWELLE;
        });
        if (!angenommen) continue;
        out.push_back(pos);
        zuletzt = pos;
    }
    if (!out.empty()) out.push_back(n);
    return out;
}

Absatzgrenzen _absatzgrenzen_angleichen(const std::vector<std::u32string>& alt, const std::vector<std::u32string>& neu,
                                        const CompareOptions& options) {
    Absatzgrenzen out;
    if (alt.empty() || neu.empty()) {
        out.paragraphs = alt;
        for (std::size_t k = 0; k < alt.size(); ++k) out.herkunft.push_back({k, 0, alt[k].size()});
        return out;
    }
    std::vector<Woerter> neu_woerter;
    Kandidaten kandidaten;
    for (std::size_t k = 0; k < neu.size(); ++k) {
        neu_woerter.push_back(_woerter(_norm_para(neu[k], options)));
        if (neu_woerter.back().size() >= KANDIDAT_MINDESTWOERTER) kandidaten[neu_woerter.back()[0]].push_back(k);
    }
    for (std::size_t k = 0; k < alt.size(); ++k) {
        const std::u32string& quelle = alt[k];
        auto ganz = [&] {
            out.paragraphs.push_back(quelle);
            out.herkunft.push_back({k, 0, quelle.size()});
        };
        const auto roh = text::split(quelle);
        const auto spannen = wortspannen(quelle);
        const Woerter w = _woerter(_norm_para(quelle, options));
        const long versatz = static_cast<long>(roh.size()) - static_cast<long>(w.size());
        if (roh.size() < MINDESTWOERTER || versatz < 0 || versatz > 2) {
            ganz();
            continue;
        }
        if (versatz > 0) {
            const Woerter rest(roh.begin() + versatz, roh.end());
            if (w.empty() || _woerter(_norm_para(text::join(rest, U" "), options)) != w) {
                ganz();
                continue;
            }
        }
        const double grenze = LETZTER_SCHNITT_ANTEIL * static_cast<double>(w.size());
        auto schnitte = ueberdeckung(w, neu_woerter, kandidaten);
        if (schnitte.size() == 1 && static_cast<double>(schnitte[0]) >= grenze) {
            ganz();
            continue;
        }
        if (schnitte.size() < 2 || static_cast<double>(schnitte.back()) < grenze)
            schnitte = _trennstellen_an_absatzanfaengen(w, neu_woerter, kandidaten);
        if (schnitte.size() < 2 || static_cast<double>(schnitte.back()) < grenze) {
            ganz();
            continue;
        }
        const auto v = static_cast<std::size_t>(versatz);
        if (schnitte.back() + v < roh.size()) schnitte.push_back(roh.size() - v);
        std::size_t anfang = 0;
        for (std::size_t s : schnitte) {
            const std::size_t grenze_roh = std::min(s + v, roh.size());
            if (grenze_roh <= anfang) continue;
            const std::size_t a = spannen[anfang].begin, e = spannen[grenze_roh - 1].end;
            out.paragraphs.push_back(quelle.substr(a, e - a));
            out.herkunft.push_back({k, a, e});
            anfang = grenze_roh;
        }
        ++out.geteilt;
    }
    return out;
}

bool _absatzgrenzen_stufe(std::vector<std::u32string>& old_paragraphs,
                          std::optional<std::vector<ParaFormat>>& old_formats, std::optional<AbsatzLaeufe>& old_runs,
                          const std::vector<std::u32string>& new_paragraphs, const CompareOptions& options) {
    Absatzgrenzen g = _absatzgrenzen_angleichen(old_paragraphs, new_paragraphs, options);
    if (g.geteilt == 0) return false;
    if (old_formats && old_formats->size() == old_paragraphs.size()) {
        std::vector<ParaFormat> neu;
        for (const auto& h : g.herkunft) neu.push_back((*old_formats)[h.absatz]);
        old_formats = std::move(neu);
    } else {
        old_formats.reset();
    }
    if (old_runs && old_runs->size() == old_paragraphs.size()) {
        AbsatzLaeufe neu;
        for (const auto& h : g.herkunft) {
            const auto& quelle = (*old_runs)[h.absatz];
            std::u32string t;
            if (quelle)
                for (const auto& r : *quelle) t += r.first;
            if (quelle && t == old_paragraphs[h.absatz])
                neu.push_back(_runs_ausschnitt(quelle, h.start, h.ende));
            else
                neu.emplace_back();
        }
        old_runs = std::move(neu);
    } else {
        old_runs.reset();
    }
    old_paragraphs = std::move(g.paragraphs);
    return true;
}

void _ohne_nebenteile(std::vector<std::u32string>& paragraphs, std::optional<std::vector<ParaFormat>>& formats,
                      std::optional<AbsatzLaeufe>& runs) {
    if (!formats || formats->size() != paragraphs.size() ||
        std::none_of(formats->begin(), formats->end(), [](const ParaFormat& f) { return !f.nebenteil.empty(); }))
        return;
    const bool mit_laeufen = runs && runs->size() == paragraphs.size();
    std::vector<std::u32string> p;
    std::vector<ParaFormat> f;
    AbsatzLaeufe r;
    for (std::size_t k = 0; k < paragraphs.size(); ++k) {
        if (!(*formats)[k].nebenteil.empty()) continue;
        p.push_back(std::move(paragraphs[k]));
        f.push_back(std::move((*formats)[k]));
        if (mit_laeufen) r.push_back(std::move((*runs)[k]));
    }
    paragraphs = std::move(p);
    formats = std::move(f);
    if (mit_laeufen) runs = std::move(r);
}

bool _tabellendominante_folge(const std::vector<std::u32string>& paragraphs) {
    std::size_t absaetze = 0, zeilen = 0, alle = 0, zeilenzeichen = 0;
    for (const auto& p : paragraphs) {
        if (text::strip(p).empty()) continue;
        ++absaetze;
        alle += p.size();
        if (std::count(p.begin(), p.end(), U'\t') >= 2) {
            ++zeilen;
            zeilenzeichen += p.size();
        }
    }
    if (absaetze < 3 || zeilen < 3) return false;
    return 2 * zeilenzeichen >= alle;
}

bool _gliederungsdominante_folge(const std::vector<std::u32string>& paragraphs) {
    static const text::Regex marke(std::u32string_view(
        U"\\s*(?:\\(?\\d{1,3}[.)]|\\(\\d{1,3}\\)|[a-zA-Z][.)]|\\([a-zA-Z]\\)|[ivxlIVXL]{1,5}[.)]|§{1,2}\\s*\\d{1,3}|"
        U"Erstens|Zweitens|Drittens|Viertens|Fünftens|Funftens|Sechstens|Siebentens|Siebtens|Achtens|Neuntens|"
        U"Zehntens|Elftens|Zwölftens|Zwolftens|Dreizehntens|Vierzehntens|Fünfzehntens|Funfzehntens|Sechzehntens|"
        U"Siebzehntens|Achtzehntens|Neunzehntens|Zwanzigstens)(?=[:.]|\\s)"));
    std::size_t absaetze = 0, markiert = 0;
    for (const auto& p : paragraphs) {
        if (text::strip(p).empty()) continue;
        ++absaetze;
        if (marke.match(p)) ++markiert;
    }
    if (absaetze < 8 || markiert < 6) return false;
    return markiert * 3 >= absaetze;
}

}  // namespace quarvel::engine

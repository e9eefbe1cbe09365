#include "quarvel/reading/pdf_columns.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <optional>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/median.hpp"

namespace quarvel::reading {

namespace {

// Wider pages than this (in bins; 100,000 points at the default bin width) exist only in broken
// files: they are read as one column instead of allocating a coverage grid for them.
constexpr long HOECHSTE_FAECHER = 20000;

long eimer(double top, double zeilenhoehe) { return static_cast<long>(std::floor(top / zeilenhoehe)); }

// The characters of each line bucket, buckets top to bottom.
std::vector<std::vector<std::size_t>> eimer_bilden(std::span<const Kasten> chars, double zeilenhoehe) {
    std::map<long, std::vector<std::size_t>> je;
    for (std::size_t i = 0; i < chars.size(); ++i) je[eimer(chars[i].top, zeilenhoehe)].push_back(i);
    std::vector<std::vector<std::size_t>> aus;
    aus.reserve(je.size());
    for (auto& [k, v] : je) aus.push_back(std::move(v));
    return aus;
}

// The share of line buckets with text on both sides of a centre (6 points clear of it).
class Parallelanteil {
public:
    Parallelanteil(std::span<const Kasten> chars, const std::vector<std::vector<std::size_t>>& eimer_) {
        for (const auto& e : eimer_) {
            double kleinstes_x1 = std::numeric_limits<double>::infinity();
            double groesstes_x0 = -std::numeric_limits<double>::infinity();
            for (std::size_t i : e) {
                kleinstes_x1 = std::min(kleinstes_x1, chars[i].x1);
                groesstes_x0 = std::max(groesstes_x0, chars[i].x0);
            }
            ausdehnung_.emplace_back(kleinstes_x1, groesstes_x0);
        }
    }
    double operator()(double mitte, double rand = 6.0) const {
        if (ausdehnung_.empty()) return 0.0;
        std::size_t n = 0;
        for (const auto& [x1, x0] : ausdehnung_)
            if (x1 <= mitte - rand && x0 >= mitte + rand) ++n;
        return static_cast<double>(n) / static_cast<double>(ausdehnung_.size());
    }

private:
    std::vector<std::pair<double, double>> ausdehnung_;
};

// The bins a bucket's characters touch, as merged intervals [a, b].
std::vector<std::pair<long, long>> strecken(std::span<const Kasten> chars, const std::vector<std::size_t>& eimer_,
                                            double fachbreite, long faecher) {
    std::vector<std::pair<long, long>> roh;
    for (std::size_t i : eimer_) {
        const long a = std::clamp(static_cast<long>(std::floor(chars[i].x0 / fachbreite)), 0L, faecher);
        const long b = std::clamp(static_cast<long>(std::floor(chars[i].x1 / fachbreite)), 0L, faecher);
        if (a <= b) roh.emplace_back(a, b);
    }
    std::sort(roh.begin(), roh.end());
    std::vector<std::pair<long, long>> aus;
    for (const auto& [a, b] : roh) {
        if (!aus.empty() && a <= aus.back().second + 1)
            aus.back().second = std::max(aus.back().second, b);
        else
            aus.emplace_back(a, b);
    }
    return aus;
}

// The distance between neighbouring lines of running text: the upper median of the distances
// between the line tops of either half of the page, each half by itself (the lines of two columns
// need not stand at the same heights). Distances below 0.6 of the median size (raised characters,
// mixed sizes on one line) are no line distances; 0 when there are none.
double zeilenabstand(std::span<const Kasten> chars, double page_width) {
    std::vector<double> groessen;
    for (const auto& c : chars)
        if (c.size > 0) groessen.push_back(c.size);
    const double groesse = oberer_median(std::move(groessen), 10.0);
    std::vector<double> abstaende;
    for (int seite = 0; seite < 2; ++seite) {
        std::vector<double> tops;
        for (const auto& c : chars)
            if (seite == 0 ? c.x1 <= page_width / 2 : c.x0 >= page_width / 2) tops.push_back(c.top);
        std::sort(tops.begin(), tops.end());
        for (std::size_t i = 1; i < tops.size(); ++i)
            if (tops[i] - tops[i - 1] >= 0.6 * groesse) abstaende.push_back(tops[i] - tops[i - 1]);
    }
    return oberer_median(std::move(abstaende), 0.0);
}

// The buckets of the parallel share: as high as the page's line distance (at least the line
// bucket of the coverage), so that every bucket holds one line of each column wherever the two
// columns run side by side, also when the lines of one column stand half a line lower than those
// of the other. With buckets lower than the line distance such a page would count only the
// buckets that happen to catch a line of both columns, and two versions of the same page, their
// lines moved by an edit, would be read one as two columns and the other as one.
double parallelhoehe(std::span<const Kasten> chars, double page_width, double line_height) {
    return std::max(line_height, 1.05 * zeilenabstand(chars, page_width));
}

// The coverage statistics of one page (or of the part of it below a head).
class Rinnensuche {
public:
    Rinnensuche(std::span<const Kasten> chars, double page_width, const Rinnenparameter& p)
        : chars_(chars), breite_(page_width), p_(p), eimer_(eimer_bilden(chars, p.line_height)),
          parallel_(chars, eimer_bilden(chars, parallelhoehe(chars, page_width, p.line_height))) {
        faecher_ = static_cast<long>(std::floor(page_width / p.bin_width)) + 1;
        deckung_ = abdeckung();
    }

    std::size_t zeilen() const { return eimer_.size(); }
    double parallel(double mitte) const { return parallel_(mitte); }

    // A page of table rows: at least a quarter of its lines (and 3) have two or more wide gaps;
    // gaps across one of the given gutters do not count.
    bool tabellenseite(const std::vector<double>& rinnen = {}) const {
        std::size_t breite_zeilen = 0;
        for (auto e : eimer_) {
            std::sort(e.begin(), e.end(), [&](std::size_t a, std::size_t b) { return chars_[a].x0 < chars_[b].x0; });
            std::size_t breite = 0;
            for (std::size_t k = 1; k < e.size(); ++k) {
                const Kasten& l = chars_[e[k - 1]];
                const Kasten& r = chars_[e[k]];
                const double groesse = l.size != 0 ? l.size : 10.0;
                if (r.x0 - l.x1 <= std::max(2 * groesse, 4.0)) continue;
                if (std::any_of(rinnen.begin(), rinnen.end(), [&](double g) { return l.x1 <= g && g <= r.x0; })) continue;
                ++breite;
            }
            if (breite >= 2) ++breite_zeilen;
        }
        return static_cast<double>(breite_zeilen) >= std::max(3.0, 0.25 * static_cast<double>(eimer_.size()));
    }

    // The accepted gutters whose measured centre lies between the two shares of the page width:
    // stretches of bins with little coverage, measured on the characters, with well-covered
    // columns on both sides that run side by side on most lines.
    std::vector<double> im_fenster(double von, double bis) const {
        const long anfang = static_cast<long>(von * breite_ / p_.bin_width);
        const long ende = std::min(static_cast<long>(bis * breite_ / p_.bin_width), faecher_);
        const long fenster = std::max(8L, static_cast<long>(std::nearbyint(0.12 * breite_ / p_.bin_width)));
        std::vector<double> rinnen;
        for (long b = anfang; b <= ende;) {
            if (deckung_[static_cast<std::size_t>(b)] > p_.gutter_max_coverage) {
                ++b;
                continue;
            }
            const long start = b;
            while (b + 1 <= ende && deckung_[static_cast<std::size_t>(b + 1)] <= p_.gutter_max_coverage) ++b;
            const long stop = b++;
            const double nominell = static_cast<double>(start + stop + 1) * 0.5 * p_.bin_width;
            const auto [weite, mitte] = rinnenmass(chars_, nominell, 10.0);
            if (weite < p_.min_gutter_width || mitte < von * breite_ || mitte > bis * breite_) continue;
            if (groesste_deckung(start - fenster, start - 1) < p_.min_side_coverage ||
                groesste_deckung(stop + 1, stop + fenster) < p_.min_side_coverage)
                continue;
            if (parallel_(mitte) < p_.min_parallel_fraction) continue;
            rinnen.push_back(mitte);
        }
        return rinnen;
    }

private:
    double groesste_deckung(long von, long bis) const {
        double m = 0;
        for (long b = std::max(0L, von); b <= std::min(faecher_, bis); ++b) m = std::max(m, deckung_[static_cast<std::size_t>(b)]);
        return m;
    }

    // Per bin of the page, the share of line buckets that have a character touching it.
    std::vector<double> abdeckung() const {
        std::vector<long> diff(static_cast<std::size_t>(faecher_) + 2, 0);
        for (const auto& e : eimer_)
            for (const auto& [a, b] : strecken(chars_, e, p_.bin_width, faecher_)) {
                ++diff[static_cast<std::size_t>(a)];
                --diff[static_cast<std::size_t>(b) + 1];
            }
        std::vector<double> aus(static_cast<std::size_t>(faecher_) + 1);
        long laufend = 0;
        for (std::size_t i = 0; i < aus.size(); ++i) {
            laufend += diff[i];
            aus[i] = static_cast<double>(laufend) / static_cast<double>(std::max<std::size_t>(1, eimer_.size()));
        }
        return aus;
    }

    std::span<const Kasten> chars_;
    double breite_;
    const Rinnenparameter& p_;
    std::vector<std::vector<std::size_t>> eimer_;
    Parallelanteil parallel_;
    long faecher_ = 0;
    std::vector<double> deckung_;
};

std::vector<Kasten> lesbare(std::span<const Kasten> eingabe) {
    std::vector<Kasten> chars;
    chars.reserve(eingabe.size());
    for (const auto& c : eingabe)
        if (std::isfinite(c.x0) && std::isfinite(c.x1) && std::isfinite(c.top) && std::isfinite(c.size)) chars.push_back(c);
    return chars;
}

bool suchbar(std::size_t zeichen, double page_width, const Rinnenparameter& p) {
    return zeichen > 0 && page_width > 0 && p.bin_width > 0 && p.line_height > 0 &&
           std::floor(page_width / p.bin_width) + 1 <= HOECHSTE_FAECHER;
}

std::vector<double> zwei_spalten(const Rinnensuche& s) {
    if (s.zeilen() < 6 || s.tabellenseite()) return {};
    auto rinnen = s.im_fenster(0.4, 0.63);
    if (rinnen.size() > 1) return {};
    return rinnen;
}

// Three columns of running text of about equal width (an official gazette, a newspaper): one
// gutter near a third and one near two thirds of the page, and no table once the gaps across
// the gutters are left aside.
std::vector<double> drei_spalten(const Rinnensuche& s, std::span<const Kasten> chars, double page_width) {
    if (s.zeilen() < 6) return {};
    const auto links = s.im_fenster(0.25, 0.45);
    const auto rechts = s.im_fenster(0.55, 0.75);
    if (links.size() != 1 || rechts.size() != 1) return {};
    std::vector<double> x0s, x1s;
    for (const auto& c : chars) {
        x0s.push_back(c.x0);
        x1s.push_back(c.x1);
    }
    const std::size_t n = chars.size();
    std::nth_element(x0s.begin(), x0s.begin() + static_cast<std::ptrdiff_t>(n / 20), x0s.end());
    std::nth_element(x1s.begin(), x1s.begin() + static_cast<std::ptrdiff_t>(n - 1 - n / 20), x1s.end());
    const double text_links = x0s[n / 20], text_rechts = x1s[n - 1 - n / 20];
    const std::array<double, 3> breiten = {links[0] - text_links, rechts[0] - links[0], text_rechts - rechts[0]};
    const auto [schmal, breit] = std::minmax_element(breiten.begin(), breiten.end());
    if (*schmal < 0.2 * page_width || *breit > 1.35 * *schmal) return {};
    std::vector<double> rinnen = {links[0], rechts[0]};
    if (s.tabellenseite(rinnen)) return {};
    return rinnen;
}

std::vector<double> spalten_suchen(std::span<const Kasten> chars, double page_width, const Rinnenparameter& p) {
    const Rinnensuche s(chars, page_width, p);
    if (auto zwei = zwei_spalten(s); !zwei.empty()) return zwei;
    return drei_spalten(s, chars, page_width);
}

// A line (the characters of a bucket) runs across a gutter: a character covers it, or the gap
// around it is narrower than a gutter.
bool laeuft_quer(std::span<const Kasten> chars, const std::vector<std::size_t>& e, const std::vector<double>& rinnen,
                 double mindestbreite) {
    return std::any_of(rinnen.begin(), rinnen.end(), [&](double g) {
        double links = -std::numeric_limits<double>::infinity();
        double rechts = std::numeric_limits<double>::infinity();
        for (std::size_t i : e) {
            if (chars[i].x0 < g && g < chars[i].x1) return true;
            if (chars[i].x1 <= g) links = std::max(links, chars[i].x1);
            if (chars[i].x0 >= g) rechts = std::min(rechts, chars[i].x0);
        }
        return rechts - links < mindestbreite;
    });
}

// All characters of a bucket stand between the same two gutters (a centred title no wider than a
// column).
bool in_einer_spalte(std::span<const Kasten> chars, const std::vector<std::size_t>& e, const std::vector<double>& rinnen) {
    std::optional<std::ptrdiff_t> spalte;
    for (std::size_t i : e) {
        const auto k = std::upper_bound(rinnen.begin(), rinnen.end(), (chars[i].x0 + chars[i].x1) / 2) - rinnen.begin();
        if (spalte && *spalte != k) return false;
        spalte = k;
    }
    return true;
}

// The lines at the top and at the bottom of the page that run across a gutter (a running head,
// a page foot, a title) stay whole: with the first column above, with the last below. Above such a
// line the head also takes the lines that stand within one column only (a centred title above a
// subtitle across the gutters), at most three of them before the first line across.
void randzeilen_ganz(const std::vector<Kasten>& chars, const Rinnenparameter& p, Spaltenteilung& t) {
    const auto eimer_ = eimer_bilden(chars, p.line_height);
    auto oberkante = [&](std::size_t j) { return std::floor(chars[eimer_[j].front()].top / p.line_height) * p.line_height; };
    std::size_t oben = 0;
    for (std::size_t j = 0; j + 1 < eimer_.size(); ++j) {
        if (laeuft_quer(chars, eimer_[j], t.rinnen, p.min_gutter_width))
            oben = j + 1;
        else if (oben > 0 || j >= 3 || !in_einer_spalte(chars, eimer_[j], t.rinnen))
            break;
    }
    if (oben > 0) t.kopf_bis = std::max(t.kopf_bis, oberkante(oben));
    std::size_t unten = eimer_.size();
    while (unten > oben + 1 && laeuft_quer(chars, eimer_[unten - 1], t.rinnen, p.min_gutter_width)) --unten;
    if (unten < eimer_.size()) t.fuss_ab = oberkante(unten);
}

// Two or more gaps wider than two font sizes between neighbouring characters of a bucket.
bool tabellenzeile(std::span<const Kasten> chars, std::vector<std::size_t> e) {
    std::sort(e.begin(), e.end(), [&](std::size_t a, std::size_t b) { return chars[a].x0 < chars[b].x0; });
    std::size_t breite = 0;
    for (std::size_t k = 1; k < e.size(); ++k) {
        const double groesse = chars[e[k - 1]].size != 0 ? chars[e[k - 1]].size : 10.0;
        if (chars[e[k]].x0 - chars[e[k - 1]].x1 > std::max(2 * groesse, 4.0)) ++breite;
    }
    return breite >= 2;
}

// A head that spans the page above its columns (a paper's title and authors, a table or a
// figure with its caption across the page) covers the gutter and hides it. The head may take at
// most the upper three quarters of the page's lines. Lines are taken away from the top; where
// the lines taken so far ran across a free stretch of a gutter window (or were table rows) and
// the next line does not, the rest is searched for columns; the head then reaches down to the
// last of the upper lines that runs across a gutter found, and below it no line may cross one
// but those of the page's foot.
Spaltenteilung kopf_abtrennen(const std::vector<Kasten>& chars, double page_width, const Rinnenparameter& p) {
    const auto eimer_ = eimer_bilden(chars, p.line_height);
    const std::size_t hoechstens = eimer_.size() * 3 / 4;
    if (eimer_.size() < 10) return {};
    const long faecher = static_cast<long>(std::floor(page_width / p.bin_width)) + 1;
    std::vector<long> zahl(static_cast<std::size_t>(faecher) + 2, 0);  // buckets touching a bin, as a difference array
    std::vector<std::vector<std::pair<long, long>>> je_eimer;
    std::vector<bool> tabelle;
    for (const auto& e : eimer_) {
        je_eimer.push_back(strecken(chars, e, p.bin_width, faecher));
        tabelle.push_back(tabellenzeile(chars, e));
        for (const auto& [a, b] : je_eimer.back()) {
            ++zahl[static_cast<std::size_t>(a)];
            --zahl[static_cast<std::size_t>(b) + 1];
        }
    }
    const std::array<std::pair<double, double>, 3> fenster = {{{0.4, 0.63}, {0.25, 0.45}, {0.55, 0.75}}};
    std::vector<bool> frei(static_cast<std::size_t>(faecher) + 1);
    auto freie_faecher = [&](std::size_t rest) {
        std::fill(frei.begin(), frei.end(), false);
        long laufend = 0;
        for (std::size_t i = 0; i < frei.size(); ++i) {
            laufend += zahl[i];
            frei[i] = static_cast<double>(laufend) <= p.gutter_max_coverage * static_cast<double>(rest);
        }
        for (std::size_t i = 0; i < frei.size(); ++i) {
            const double x = static_cast<double>(i) * p.bin_width;
            frei[i] = frei[i] && std::any_of(fenster.begin(), fenster.end(), [&](const auto& f) {
                          return x >= std::floor(f.first * page_width / p.bin_width) * p.bin_width &&
                                 x <= f.second * page_width;
                      });
        }
    };
    auto stoerend = [&](std::size_t j) {
        if (tabelle[j]) return true;
        for (const auto& [a, b] : je_eimer[j])
            for (long x = a; x <= b; ++x)
                if (frei[static_cast<std::size_t>(x)]) return true;
        return false;
    };
    auto unterhalb = [&](std::size_t k) {
        std::vector<Kasten> rest;
        const double grenze = std::floor(chars[eimer_[k].front()].top / p.line_height) * p.line_height;
        for (const auto& c : chars)
            if (c.top >= grenze) rest.push_back(c);
        return std::pair{rest, grenze};
    };
    int versuche = 0;
    for (std::size_t k = 1; k <= hoechstens && versuche < 8; ++k) {
        for (const auto& [a, b] : je_eimer[k - 1]) {
            --zahl[static_cast<std::size_t>(a)];
            ++zahl[static_cast<std::size_t>(b) + 1];
        }
        freie_faecher(eimer_.size() - k);
        if (!stoerend(k - 1) || stoerend(k)) continue;
        ++versuche;
        const std::vector<double> rinnen = spalten_suchen(unterhalb(k).first, page_width, p);
        if (rinnen.empty()) continue;
        // The head ends with the last upper line that runs across a gutter or is a table row.
        std::size_t kopf = 0;
        for (std::size_t j = 0; j < hoechstens; ++j) {
            const auto& e = eimer_[j];
            const bool quer = tabelle[j] || laeuft_quer(chars, e, rinnen, p.min_gutter_width);
            if (quer) kopf = j + 1;
        }
        if (kopf == 0) return {};
        auto [unten, kopf_bis] = unterhalb(kopf);
        std::vector<double> bestaetigt = spalten_suchen(unten, page_width, p);
        if (bestaetigt.size() != rinnen.size()) return {};
        // Below the head the columns run clean: no line crosses a gutter but those of the foot.
        std::size_t fuss = eimer_.size();
        while (fuss > kopf && laeuft_quer(chars, eimer_[fuss - 1], bestaetigt, p.min_gutter_width)) --fuss;
        for (std::size_t j = kopf; j < fuss; ++j)
            if (laeuft_quer(chars, eimer_[j], bestaetigt, p.min_gutter_width)) return {};
        Spaltenteilung t;
        t.rinnen = std::move(bestaetigt);
        t.kopf_bis = kopf_bis;
        return t;
    }
    return {};
}

// Lines that leave a gutter free, in a row, from where the columns begin: a head above them may
// hold a single line that happens to leave it free (a raised mark beside a centred name), and a
// line of the columns set too long crosses it below.
constexpr std::size_t SPALTENBEGINN_ZEILEN = 2;
// The fewest lines (line buckets) of columns on a page whose gutter is known from elsewhere, and
// the widest gap between such columns, in font sizes, where they are fewer than six.
constexpr std::size_t KURZE_SPALTEN = 2;
constexpr double KURZE_RINNE_EM = 3.0;

// A gutter known from elsewhere looked for on this page at x: the lines at the top and at the
// bottom that run across it, down to the first two lines in a row that leave it free (up to the
// last two from the bottom), are head and foot, together at most half of the page's lines;
// between them at most a few lines may cross it (a line set too long, a formula), and the
// measured gap, the columns side by side and the table test hold as for a gutter found by the
// search.
std::optional<Spaltenteilung> rinne_bestaetigen(const std::vector<Kasten>& chars, double page_width, double x,
                                                const Rinnenparameter& p) {
    const auto eimer_ = eimer_bilden(chars, p.line_height);
    const std::vector<double> g{x};
    std::vector<bool> quert;
    for (const auto& e : eimer_) quert.push_back(laeuft_quer(chars, e, g, p.min_gutter_width));
    const std::size_t n = quert.size();
    std::size_t kopf = 0;
    for (std::size_t j = 0, frei = 0; j < n && frei < SPALTENBEGINN_ZEILEN; ++j) {
        frei = quert[j] ? 0 : frei + 1;
        if (quert[j]) kopf = j + 1;
    }
    std::size_t fuss = n;
    for (std::size_t j = n, frei = 0; j > kopf && frei < SPALTENBEGINN_ZEILEN; --j) {
        frei = quert[j - 1] ? 0 : frei + 1;
        if (quert[j - 1]) fuss = j - 1;
    }
    // The columns hold most of the page: a figure whose labels leave the gutter free between
    // paragraphs across the page above and below it is no page of columns. They may be a few lines
    // only: the last page of a columned section, whose last lines are set side by side.
    if (fuss < kopf + KURZE_SPALTEN || 2 * (kopf + n - fuss) > n) return std::nullopt;
    const auto quer = static_cast<std::size_t>(std::count(quert.begin() + static_cast<std::ptrdiff_t>(kopf),
                                                           quert.begin() + static_cast<std::ptrdiff_t>(fuss), true));
    if (static_cast<double>(quer) > p.gutter_max_coverage * static_cast<double>(fuss - kopf)) return std::nullopt;
    auto oberkante = [&](std::size_t j) { return std::floor(chars[eimer_[j].front()].top / p.line_height) * p.line_height; };
    Spaltenteilung t;
    if (kopf > 0) t.kopf_bis = oberkante(kopf);
    if (fuss < eimer_.size()) t.fuss_ab = oberkante(fuss);
    std::vector<Kasten> mitte;
    for (const auto& c : chars)
        if (c.top >= t.kopf_bis && c.top < t.fuss_ab) mitte.push_back(c);
    const Rinnensuche s(mitte, page_width, p);
    if (s.tabellenseite(g)) return std::nullopt;
    const auto [weite, lage] = rinnenmass(mitte, x, 10.0);
    if (weite < p.min_gutter_width || std::abs(lage - x) > weite / 2) return std::nullopt;
    if (s.parallel(lage) < p.min_parallel_fraction) return std::nullopt;
    if (fuss < kopf + 6) {
        // So few lines side by side are two columns only where no line holds a second wide gap (a
        // page of three columns, a table) and the gap between them is as narrow as a gutter of
        // running text; labels and their values leave a wider one.
        for (std::size_t j = kopf; j < fuss; ++j)
            if (tabellenzeile(chars, eimer_[j])) return std::nullopt;
        std::vector<double> groessen;
        for (const auto& c : mitte)
            if (c.size > 0) groessen.push_back(c.size);
        if (weite > KURZE_RINNE_EM * oberer_median(std::move(groessen), 10.0)) return std::nullopt;
    }
    t.rinnen = {lage};
    return t;
}

}  // namespace

std::pair<double, double> rinnenmass(std::span<const Kasten> chars, double center, double line_height) {
    std::vector<std::pair<double, double>> paare;
    for (const auto& e : eimer_bilden(chars, line_height)) {
        double links = 0;
        double rechts = std::numeric_limits<double>::infinity();
        for (std::size_t i : e) {
            if (chars[i].x1 <= center) links = std::max(links, chars[i].x1);
            if (chars[i].x0 >= center) rechts = std::min(rechts, chars[i].x0);
        }
        if (links > 0 && std::isfinite(rechts)) paare.emplace_back(rechts - links, (links + rechts) / 2);
    }
    return oberer_median(std::move(paare), std::pair{0.0, center});
}

std::vector<double> detect_column_gutters(std::span<const Kasten> eingabe, double page_width, double /*page_height*/,
                                          const Rinnenparameter& p) {
    const std::vector<Kasten> chars = lesbare(eingabe);
    if (!suchbar(chars.size(), page_width, p)) return {};
    return zwei_spalten(Rinnensuche(chars, page_width, p));
}

Spaltenteilung spalten_erkennen(std::span<const Kasten> eingabe, double page_width, double /*page_height*/,
                                const Rinnenparameter& p) {
    const std::vector<Kasten> chars = lesbare(eingabe);
    if (!suchbar(chars.size(), page_width, p)) return {};
    Spaltenteilung t;
    t.rinnen = spalten_suchen(chars, page_width, p);
    if (t.rinnen.empty()) t = kopf_abtrennen(chars, page_width, p);
    if (!t.rinnen.empty()) randzeilen_ganz(chars, p, t);
    return t;
}

Spaltenteilung spalten_erkennen(std::span<const Kasten> eingabe, double page_width, double page_height,
                                const std::vector<double>& hinweise, const Rinnenparameter& p) {
    Spaltenteilung t = spalten_erkennen(eingabe, page_width, page_height, p);
    if (!t.rinnen.empty() || hinweise.empty()) return t;
    const std::vector<Kasten> chars = lesbare(eingabe);
    if (!suchbar(chars.size(), page_width, p)) return t;
    for (double x : hinweise)
        if (auto h = rinne_bestaetigen(chars, page_width, x, p)) return *h;
    return t;
}

std::vector<Rinnenhinweis> rinnenhinweise(const std::vector<Spaltenteilung>& teilungen, const std::vector<double>& breiten) {
    std::vector<Rinnenhinweis> aus;
    for (std::size_t i = 0; i < teilungen.size() && i < breiten.size(); ++i)
        for (double x : teilungen[i].rinnen)
            if (std::none_of(aus.begin(), aus.end(), [&](const Rinnenhinweis& h) { return h.passt(breiten[i], x); }))
                aus.push_back({x, breiten[i]});
    return aus;
}

std::vector<Spaltenteilung> spalten_je_seite(const std::vector<std::vector<Kasten>>& seiten, const std::vector<double>& breiten,
                                             const std::vector<Rinnenhinweis>& fremde) {
    std::vector<Spaltenteilung> aus;
    aus.reserve(seiten.size());
    for (std::size_t i = 0; i < seiten.size(); ++i)
        aus.push_back(spalten_erkennen(std::span<const Kasten>(seiten[i]), i < breiten.size() ? breiten[i] : 0.0, 0.0));
    std::vector<Rinnenhinweis> hinweise = rinnenhinweise(aus, breiten);
    for (const auto& h : fremde)
        if (std::none_of(hinweise.begin(), hinweise.end(), [&](const Rinnenhinweis& e) { return e.passt(h.seitenbreite, h.x); }))
            hinweise.push_back(h);
    if (hinweise.empty()) return aus;
    for (std::size_t i = 0; i < seiten.size() && i < breiten.size(); ++i) {
        if (!aus[i].rinnen.empty()) continue;
        const std::vector<double> hier = Rinnenhinweis::fuer(hinweise, breiten[i]);
        if (!hier.empty()) aus[i] = spalten_erkennen(std::span<const Kasten>(seiten[i]), breiten[i], 0.0, hier);
    }
    return aus;
}

std::vector<int> spalte_je_zeichen(std::span<const Kasten> chars, const std::vector<double>& gutters) {
    Spaltenteilung t;
    t.rinnen = gutters;
    return spalte_je_zeichen(chars, t);
}

std::vector<int> spalte_je_zeichen(std::span<const Kasten> chars, const Spaltenteilung& teilung) {
    const std::vector<double>& gutters = teilung.rinnen;
    std::vector<int> aus(chars.size(), 0);
    if (gutters.empty()) return aus;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].top < teilung.kopf_bis) continue;  // the head is read first, with the first column
        if (chars[i].top >= teilung.fuss_ab) {
            aus[i] = static_cast<int>(gutters.size());  // the foot last, with the last column
            continue;
        }
        const double mitte = (chars[i].x0 + chars[i].x1) / 2;
        if (!(mitte >= 0)) {
            aus[i] = -1;
            continue;
        }
        aus[i] = static_cast<int>(std::upper_bound(gutters.begin(), gutters.end(), mitte) - gutters.begin());
    }
    return aus;
}

std::vector<PageBlock> pair_blocks_into_rows(std::vector<PageBlock> blocks, double tol) {
    std::stable_sort(blocks.begin(), blocks.end(), [](const PageBlock& a, const PageBlock& b) {
        return a.bbox[1] != b.bbox[1] ? a.bbox[1] < b.bbox[1] : a.col < b.col;
    });
    std::vector<bool> genommen(blocks.size(), false);
    std::vector<PageBlock> aus;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (genommen[i]) continue;
        genommen[i] = true;
        std::vector<std::size_t> gruppe{i};
        for (std::size_t j = i + 1; j < blocks.size(); ++j) {
            if (blocks[j].bbox[1] - blocks[i].bbox[1] > tol) break;
            if (genommen[j] || blocks[j].col == blocks[gruppe.back()].col) continue;
            genommen[j] = true;
            gruppe.push_back(j);
        }
        std::stable_sort(gruppe.begin(), gruppe.end(), [&](std::size_t a, std::size_t b) { return blocks[a].col < blocks[b].col; });
        PageBlock zeile;
        zeile.page_height = blocks[i].page_height;
        zeile.bbox = blocks[gruppe.front()].bbox;
        std::vector<std::u32string> texte;
        std::vector<double> groessen;
        for (std::size_t k : gruppe) {
            const PageBlock& b = blocks[k];
            texte.push_back(text::rstrip(b.text));
            zeile.bbox = {std::min(zeile.bbox[0], b.bbox[0]), std::min(zeile.bbox[1], b.bbox[1]),
                          std::max(zeile.bbox[2], b.bbox[2]), std::max(zeile.bbox[3], b.bbox[3])};
            if (b.size > 0) groessen.push_back(b.size);
            zeile.bold = zeile.bold || b.bold;
        }
        zeile.text = text::join(texte, U"\t");
        zeile.size = oberer_median(std::move(groessen), 0.0);
        aus.push_back(std::move(zeile));
    }
    return aus;
}

}  // namespace quarvel::reading

#include "quarvel/engine/vorabgleich.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/absatzschluessel.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/engine/satzregruppierung.hpp"
#include "quarvel/engine/tokens.hpp"
#include "quarvel/engine/wortkennungen.hpp"

namespace quarvel::engine {

namespace {

using Ids = Wortids;

constexpr double DECKUNG_SCHWELLE = 0.92;
constexpr double ANFANG_SCHWELLE = 0.85;
constexpr double LETZTER_SCHNITT_ANTEIL = 0.9;
constexpr std::size_t MINDESTWOERTER = 8;
constexpr std::size_t KANDIDAT_MINDESTWOERTER = 4;
constexpr std::size_t ANFANG_HOECHSTWOERTER = 6;
constexpr std::size_t ZWEISEITIG_BIS = 64;
constexpr std::u32string_view SATZENDE = U".;:,!?";
constexpr std::u32string_view WORTRAND = U" \t.,;:()[]{}\"'»«„“”‘’-–—_/\\";

double gerundet(double v) { return std::nearbyint(v * 1000.0) / 1000.0; }

std::span<const std::int32_t> teil(const Ids& w, std::size_t a, std::size_t e) {
    return std::span<const std::int32_t>(w).subspan(a, e - a);
}

struct IdsHash {
    std::size_t operator()(const Ids& w) const {
        std::size_t h = w.size();
        for (std::int32_t x : w) h = h * 1000003u ^ static_cast<std::size_t>(x);
        return h;
    }
};

// A word list's words as a set of 128 bits, one per word (by its id). A bit a candidate sets
// and a stretch does not stands for at least one word of the candidate missing from the
// stretch, and different bits for different words: so the candidate shares at most its length
// less the number of such bits, a bound taken without counting.
struct Wortbits {
    std::uint64_t teil[2] = {0, 0};
    void setzen(std::int32_t x) {
        const auto b = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) * 0x9E3779B97F4A7C15ull) >> 57;
        teil[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
    // The bits of this set missing from o.
    int ohne(const Wortbits& o) const { return bitzahl(teil[0] & ~o.teil[0]) + bitzahl(teil[1] & ~o.teil[1]); }
    // The set bits of x, counted in place (without a processor's own instruction for it the
    // library would be called for every candidate).
    static int bitzahl(std::uint64_t x) {
        x -= (x >> 1) & 0x5555555555555555ull;
        x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
        x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
        return static_cast<int>((x * 0x0101010101010101ull) >> 56);
    }
};

Wortbits wortbits(const Ids& w) {
    Wortbits b;
    for (std::int32_t x : w) b.setzen(x);
    return b;
}

// The candidates worth a look at one place. A stretch reaches the similarity threshold with
// a candidate only when their multiset intersection is large enough, so the stretch must hold
// at least one of the candidate's rarest words (the prefix filter of set-similarity joins:
// with k words and at least t of them shared, one of any k - t + 1 of them is shared). The
// index maps a first word and a rare word to the candidates filed under that first word whose
// rare words include it; a candidate it does not name cannot reach the threshold, so passing
// it over never changes a result. The same holds from the stretch's side: with both word lists
// ordered by (frequency, id), the rarest |W| - t + 1 words of the window W the candidate is
// compared in and the candidate's rarest k - t + 1 words share a word whenever W and the
// candidate share t (the smallest shared word is among both). So a candidate of up to
// ZWEISEITIG_BIS words counts as named only through a word among its window's rarest.
class Vorfilter {
    struct Eintrag {
        std::uint32_t rang;
        std::uint32_t k;
        Wortbits bits;  // whole candidates: their words' bits
    };

public:
    // The least number of shared words with which a stretch can pass the bounds against a
    // candidate of k words: taken with the very expressions of the bounds, over every stretch
    // length tried, with and without the first word (which both share).
    static std::size_t mindestens_ganz(std::size_t k) {
        // Taken once per process for the usual lengths, read by every thread.
        static constexpr std::size_t TAFEL = 1024;
        static const std::vector<std::size_t> tafel = [] {
            std::vector<std::size_t> t(TAFEL);
            for (std::size_t n = 0; n < TAFEL; ++n) t[n] = mindestens_ganz_berechnet(n);
            return t;
        }();
        return k < TAFEL ? tafel[k] : mindestens_ganz_berechnet(k);
    }
    static std::size_t mindestens_ganz_berechnet(std::size_t k) {
        std::size_t t = k + 1;
        for (std::size_t l = std::max(KANDIDAT_MINDESTWOERTER, k - 2); l <= k + 1; ++l) {
            t = std::min(t, _mindestens_gemeinsam(l + k, DECKUNG_SCHWELLE));
            t = std::min(t, _mindestens_gemeinsam(l + k - 2, DECKUNG_SCHWELLE) + 1);
        }
        return t;
    }
    static std::size_t mindestens_kopf(std::size_t k) {
        return std::min(_mindestens_gemeinsam(2 * k, ANFANG_SCHWELLE), _mindestens_gemeinsam(2 * k - 2, ANFANG_SCHWELLE) + 1);
    }

    // `kopf`: 0 compares whole candidates (the least shared words for stretches of k - 2 to
    // k + 1 words at 0.92), else their first min(k, kopf) words (at 0.85). Words of frequency
    // 0 are placeholders that no stretch holds: a candidate needs its shared words among the
    // others, and one with fewer of them than it needs is never named.
    Vorfilter(const std::vector<Ids>& muster,
              const std::unordered_map<std::int32_t, std::vector<std::size_t>>& kandidaten,
              const std::vector<std::uint32_t>& haeufigkeit, std::size_t kopf)
        : haeufigkeit_(&haeufigkeit), kopf_(kopf) {
        // Every (key, rank, k) in one array, sorted by key: the list of a key is a range of it
        // (one allocation for all lists instead of one per key).
        std::vector<std::pair<std::uint64_t, Eintrag>> alle;
        for (const auto& [erstes, liste] : kandidaten) {
            for (std::size_t rang = 0; rang < liste.size(); ++rang) {
                const Ids& cw = muster[liste[rang]];
                const std::size_t k = kopf ? std::min(cw.size(), kopf) : cw.size();
                const std::size_t t = kopf ? mindestens_kopf(k) : mindestens_ganz(k);
                const Ids selten = _seltenste(teil(cw, 0, k), haeufigkeit, t);
                if (selten.empty()) continue;
                const Wortbits bits = kopf ? Wortbits{} : wortbits(cw);
                for (std::int32_t x : selten)
                    alle.push_back({schluessel(erstes, x), {static_cast<std::uint32_t>(rang), static_cast<std::uint32_t>(k), bits}});
                auto& f = fenster_[erstes];
                f = std::max(f, kopf ? k : k + 1);
            }
        }
        std::sort(alle.begin(), alle.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        eintraege_.reserve(alle.size());
        for (std::size_t i = 0; i < alle.size();) {
            std::size_t j = i;
            while (j < alle.size() && alle[j].first == alle[i].first) eintraege_.push_back(alle[j++].second);
            listen_.emplace(alle[i].first, std::pair(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)));
            i = j;
        }
    }

    // The ranks (in the candidate list of w[pos]) of the candidates worth comparing with a
    // stretch starting at pos, ascending.
    std::vector<std::uint32_t> kandidaten(const Ids& w, std::size_t pos) const {
        std::vector<std::uint32_t> out;
        auto f = fenster_.find(w[pos]);
        if (f == fenster_.end()) return out;
        const std::size_t ende = std::min(w.size(), pos + f->second);
        grenzen_.assign(ZWEISEITIG_BIS + 1, std::nullopt);
        vorn_.assign(1, Wortbits{});
        // Each word of the window once: a word is marked with the number of this call.
        ++aufruf_;
        for (std::size_t i = pos; i < ende; ++i) {
            const auto x = static_cast<std::size_t>(w[i]);
            if (x >= gesehen_.size()) gesehen_.resize(x + 1, 0);
            if (gesehen_[x] == aufruf_) continue;
            gesehen_[x] = aufruf_;
            auto it = listen_.find(schluessel(w[pos], w[i]));
            if (it == listen_.end()) continue;
            const auto [von, bis] = it->second;
            for (const Eintrag& e : std::span(eintraege_).subspan(von, bis - von))
                if (i - pos < fensterlaenge(e.k) && (kopf_ || genug_bits(w, pos, e)) &&
                    (e.k > ZWEISEITIG_BIS || unter_den_seltensten(w, pos, e.k, w[i])))
                    out.push_back(e.rang);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

private:

    static std::uint64_t schluessel(std::int32_t erstes, std::int32_t wort) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(erstes)) << 32) | static_cast<std::uint32_t>(wort);
    }

    // The window a candidate of k words (whole, or its first k) is compared in: k + 1 words
    // for whole candidates (the longest stretch), k for first words.
    std::size_t fensterlaenge(std::size_t k) const { return kopf_ ? k : k + 1; }

    std::pair<std::uint32_t, std::int32_t> rang_von(std::int32_t x) const {
        const auto k = static_cast<std::size_t>(x);
        return {k < haeufigkeit_->size() ? (*haeufigkeit_)[k] : 0u, x};
    }

    // Whether a whole candidate can share enough words with the stretch at pos by the bits of
    // its words that the longest stretch lacks (as the cover search itself asks, but here on
    // the list, before the candidate's own words are read).
    bool genug_bits(const Ids& w, std::size_t pos, const Eintrag& e) const {
        const std::size_t laengste = std::min<std::size_t>(w.size() - pos, e.k + 1);
        while (vorn_.size() <= laengste) {
            vorn_.push_back(vorn_.back());
            vorn_.back().setzen(w[pos + vorn_.size() - 2]);
        }
        const auto fehlend = static_cast<std::size_t>(e.bits.ohne(vorn_[laengste]));
        return fehlend <= e.k && e.k - fehlend >= mindestens_ganz(e.k);
    }

    // Whether x is among the |W| - t + 1 rarest words of the window W of a candidate of k
    // words at pos; false where no such candidate can give a result there at all (too few
    // words left, or fewer than t in the window).
    bool unter_den_seltensten(const Ids& w, std::size_t pos, std::size_t k, std::int32_t x) const {
        auto& grenze = grenzen_[k];
        if (!grenze) {
            const std::size_t rest = w.size() - pos;
            const std::size_t l = std::min(fensterlaenge(k), rest);
            const std::size_t t = kopf_ ? mindestens_kopf(k) : mindestens_ganz(k);
            const bool passt = kopf_ ? k <= rest : std::max(k - 2, KANDIDAT_MINDESTWOERTER) <= rest;
            if (!passt || l < t) {
                grenze = std::pair<std::uint32_t, std::int32_t>{0u, -1};
            } else {
                std::vector<std::pair<std::uint32_t, std::int32_t>> raenge;
                raenge.reserve(l);
                for (std::size_t i = pos; i < pos + l; ++i) raenge.push_back(rang_von(w[i]));
                std::nth_element(raenge.begin(), raenge.begin() + static_cast<long>(l - t), raenge.end());
                grenze = raenge[l - t];
            }
        }
        return rang_von(x) <= *grenze;
    }

    const std::vector<std::uint32_t>* haeufigkeit_;
    std::size_t kopf_;
    std::vector<Eintrag> eintraege_;  // the lists one after the other
    std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> listen_;  // key -> [von, bis)
    std::unordered_map<std::int32_t, std::size_t> fenster_;
    // Per stretch: the rank of the (|W| - t + 1)-th rarest window word for each k, once needed.
    mutable std::vector<std::optional<std::pair<std::uint32_t, std::int32_t>>> grenzen_;
    // Per stretch: the bits of its first m words, as far as needed.
    mutable std::vector<Wortbits> vorn_;
    // Per word: the call of kandidaten that last met it in its window.
    mutable std::vector<std::uint64_t> gesehen_;
    mutable std::uint64_t aufruf_ = 0;
};

// The revised paragraphs as candidates. Near-copies (paragraphs equal but for words found only
// once in the revised version, such as running numbers, or equal outright) form one candidate:
// their common pattern, those words replaced by placeholders that no stretch holds. Against a
// stretch that holds none of a copy's once-found words, the copy and the pattern give the
// matcher the very same sequences (words are renumbered by first occurrence), so the pattern
// stands for all such copies; a copy whose once-found word the stretch does hold is found
// through that word and compared itself. The results equal those of comparing every copy, at
// the cost of one comparison per pattern.
struct Vorabgleichswoerter {
    static constexpr std::size_t KEINER = static_cast<std::size_t>(-1);

    Wortkennungen ids;
    std::vector<Ids> neu;
    std::vector<Wortbits> neu_bits;         // per revised paragraph: its words' bits
    std::vector<Ids> muster;                // the candidates: a paragraph, or the pattern of its copies
    std::vector<Wortbits> muster_bits;      // per candidate: its words' bits
    std::vector<std::size_t> kopien;        // per candidate: how many paragraphs it stands for
    std::vector<std::size_t> muster_von;    // per revised paragraph: its candidate (KEINER under 4 words)
    std::vector<std::int32_t> einmalig_in;  // per word: the paragraph of its only occurrence, or -1
    std::size_t kopienfenster = 0;          // the longest copy of a shared pattern, plus one
    std::unordered_map<std::int32_t, std::vector<std::size_t>> kandidaten;  // by first word
    std::unordered_set<Ids, IdsHash> ganze;
    std::vector<std::uint32_t> haeufigkeit;  // per word: occurrences in the revised version
    std::optional<Vorfilter> deckung, anfaenge;

    // After the revised paragraphs are in: the candidates and the prefix filters, ordered by how
    // often each word occurs in the revised version.
    void kandidaten_bauen() {
        haeufigkeit.assign(ids.size(), 0);
        for (const Ids& p : neu)
            for (std::int32_t x : p) ++haeufigkeit[static_cast<std::size_t>(x)];
        einmalig_in.assign(ids.size(), -1);
        for (std::size_t k = 0; k < neu.size(); ++k)
            for (std::int32_t x : neu[k])
                if (haeufigkeit[static_cast<std::size_t>(x)] == 1)
                    einmalig_in[static_cast<std::size_t>(x)] = static_cast<std::int32_t>(k);
        std::unordered_map<Ids, std::vector<std::size_t>, IdsHash> nach_vorlage;
        std::vector<Ids> vorlagen(neu.size());
        for (std::size_t k = 0; k < neu.size(); ++k) {
            if (neu[k].size() < KANDIDAT_MINDESTWOERTER) continue;
            ganze.insert(neu[k]);
            vorlagen[k] = ids.mit_platzhaltern(neu[k], haeufigkeit, U"");
            nach_vorlage[vorlagen[k]].push_back(k);
        }
        haeufigkeit.resize(ids.size(), 0);
        muster_von.assign(neu.size(), KEINER);
        for (std::size_t k = 0; k < neu.size(); ++k) {
            if (neu[k].size() < KANDIDAT_MINDESTWOERTER) continue;
            const auto& gleiche = nach_vorlage[vorlagen[k]];
            if (gleiche.front() != k) {
                muster_von[k] = muster_von[gleiche.front()];
                continue;
            }
            muster_von[k] = muster.size();
            kopien.push_back(gleiche.size());
            muster.push_back(gleiche.size() == 1 ? neu[k] : vorlagen[k]);
            if (gleiche.size() > 1) kopienfenster = std::max(kopienfenster, neu[k].size() + 1);
            if (haeufigkeit[static_cast<std::size_t>(muster.back()[0])] > 0)
                kandidaten[muster.back()[0]].push_back(muster.size() - 1);
        }
        for (const Ids& p : neu) neu_bits.push_back(wortbits(p));
        for (const Ids& m : muster) muster_bits.push_back(wortbits(m));
        deckung.emplace(muster, kandidaten, haeufigkeit, 0);
        anfaenge.emplace(muster, kandidaten, haeufigkeit, ANFANG_HOECHSTWOERTER);
    }

    // anteile[m]: how many words of b the first m words of a share (multiset intersection), for
    // m from 0 to |a|.
    void geteilt(std::span<const std::int32_t> a, std::span<const std::int32_t> b, std::vector<std::size_t>& anteile) {
        if (zaehler_.size() < ids.size()) zaehler_.resize(ids.size(), 0);
        for (std::int32_t x : b) ++zaehler_[static_cast<std::size_t>(x)];
        anteile.assign(1, 0);
        for (std::int32_t x : a) {
            auto& z = zaehler_[static_cast<std::size_t>(x)];
            anteile.push_back(anteile.back() + (z ? 1 : 0));
            if (z) --z;
        }
        for (std::int32_t x : b) zaehler_[static_cast<std::size_t>(x)] = 0;
    }

    // The ratio (popular-element rule on) when it can reach schwelle, else 0.0.
    double aehnlichkeit_ab(std::span<const std::int32_t> a, std::span<const std::int32_t> b, double schwelle) {
        return ids.ratio_ab(a, b, schwelle, true);
    }

    // Calls pruefen with every candidate worth comparing with a stretch starting at pos: first
    // the copies of shared patterns with a once-found word among the `fenster` words from pos,
    // each itself, then the candidates `filter` names, a pattern only while it still stands for
    // a copy not compared yet. pruefen (given the candidate and its words' bits) returns true to
    // stop.
    template <class Pruefen>
    void jeder_kandidat(const Ids& w, std::size_t pos, const Vorfilter& filter, std::size_t fenster,
                        Pruefen&& pruefen) {
        auto it = kandidaten.find(w[pos]);
        getroffen_.clear();
        const std::size_t ende = std::min(w.size(), pos + std::min(fenster, kopienfenster));
        for (std::size_t i = pos; i < ende; ++i) {
            const auto x = static_cast<std::size_t>(w[i]);
            if (x >= einmalig_in.size() || einmalig_in[x] < 0) continue;
            const auto p = static_cast<std::size_t>(einmalig_in[x]);
            const std::size_t c = muster_von[p];
            if (c == KEINER || kopien[c] == 1 || neu[p][0] != w[pos]) continue;
            if (std::find(getroffen_.begin(), getroffen_.end(), std::pair(c, p)) != getroffen_.end()) continue;
            getroffen_.emplace_back(c, p);
            if (pruefen(neu[p], neu_bits[p])) return;
        }
        if (it == kandidaten.end()) return;
        auto verglichen = [&](std::size_t c) {
            return static_cast<std::size_t>(
                std::count_if(getroffen_.begin(), getroffen_.end(), [&](const auto& t) { return t.first == c; }));
        };
        for (std::uint32_t rang : filter.kandidaten(w, pos)) {
            const std::size_t c = it->second[rang];
            if (kopien[c] > 1 && verglichen(c) == kopien[c]) continue;
            if (pruefen(muster[c], muster_bits[c])) return;
        }
    }

private:
    std::vector<std::pair<std::size_t, std::size_t>> getroffen_;  // (candidate, paragraph) compared as copies
    std::vector<std::uint32_t> zaehler_;  // scratch of geteilt: occurrences in b, 0 outside a call
};

// The greedy cover: a cut after every stretch that matches a revised paragraph.
std::vector<std::size_t> ueberdeckung(const Ids& w, Vorabgleichswoerter& v) {
    std::vector<std::size_t> schnitte;
    std::size_t pos = 0;
    std::vector<Wortbits> vorn;  // vorn[m]: the bits of the first m words from pos
    std::vector<std::size_t> geteilt, geteilt_ohne;
    while (pos < w.size()) {
        std::optional<std::pair<double, std::size_t>> bester;
        vorn.assign(1, Wortbits{});
        v.jeder_kandidat(w, pos, *v.deckung, w.size(), [&](const Ids& cw, const Wortbits& bits) {
            const long k = static_cast<long>(cw.size());
            // The longest stretch shares the most words; when even that is fewer than any
            // stretch length needs, no length can pass the bounds.
            const std::size_t laengste = std::min(w.size(), pos + cw.size() + 1) - pos;
            while (vorn.size() <= laengste) {
                vorn.push_back(vorn.back());
                vorn.back().setzen(w[pos + vorn.size() - 2]);
            }
            const std::size_t mindestens = Vorfilter::mindestens_ganz(cw.size());
            const auto fehlend = static_cast<std::size_t>(bits.ohne(vorn[laengste]));
            if (fehlend > cw.size() || cw.size() - fehlend < mindestens) return false;
            // The shared words of every stretch length at once (the stretches are prefixes of
            // the longest), with and without the first word of both.
            v.geteilt(teil(w, pos, pos + laengste), cw, geteilt);
            const std::size_t hoechstens = geteilt[laengste];
            if (hoechstens < mindestens) return false;
            v.geteilt(teil(w, pos + 1, pos + laengste), teil(cw, 1, cw.size()), geteilt_ohne);
            // The matcher's ratio (popular-element rule on) where both bounds reach the
            // threshold, else 0.0, as Wortkennungen::ratio_ab gives it.
            const auto wert_von = [&](std::span<const std::int32_t> a, std::span<const std::int32_t> b,
                                      std::size_t gemeinsam) {
                const std::size_t gesamt = a.size() + b.size();
                if (_anteil(std::min(a.size(), b.size()), gesamt) < DECKUNG_SCHWELLE) return 0.0;
                if (_anteil(gemeinsam, gesamt) < DECKUNG_SCHWELLE) return 0.0;
                return v.ids.abgleich(a, b, true).ratio();
            };
            for (long laenge : {k, k - 1, k + 1, k - 2}) {
                if (laenge < static_cast<long>(KANDIDAT_MINDESTWOERTER) ||
                    pos + static_cast<std::size_t>(laenge) > w.size())
                    continue;
                const auto l = static_cast<std::size_t>(laenge);
                // A length whose best possible ratio (no more matched words than the two share)
                // cannot beat the best so far needs no matcher.
                if (bester) {
                    const std::size_t n = cw.size();
                    const double ganz = _anteil(geteilt[l], l + n);
                    const double ohne_erstes = l > 2 ? _anteil(geteilt_ohne[l - 1], l + n - 2) : 0.0;
                    if (!(std::pair(gerundet(std::max(ganz, ohne_erstes)), l) > *bester)) continue;
                }
                const auto stueck = teil(w, pos, pos + l);
                double wert = wert_von(stueck, cw, geteilt[l]);
                if (wert < DECKUNG_SCHWELLE && l > 2)
                    wert = wert_von(stueck.subspan(1), teil(cw, 1, cw.size()), geteilt_ohne[l - 1]);
                if (wert < DECKUNG_SCHWELLE) continue;
                const std::pair<double, std::size_t> treffer{gerundet(wert), l};
                if (!bester || treffer > *bester) bester = treffer;
            }
            return false;
        });
        if (!bester) break;
        pos += bester->second;
        schnitte.push_back(pos);
    }
    return schnitte;
}

// Cut positions at paragraph beginnings: at an outline mark (or behind a word ending a
// sentence) where the first words of a revised paragraph follow; ending with the word count.
// `roh` holds the key's words as written, `w` their ids after stripping.
std::vector<std::size_t> trennstellen(const std::vector<std::u32string>& roh, const std::vector<std::u32string>& norm,
                                      const Ids& w, Vorabgleichswoerter& v) {
    std::vector<std::size_t> out;
    const std::size_t n = w.size();
    std::size_t zuletzt = 0;
    for (std::size_t pos = 3; pos + 3 <= n; ++pos) {
        const std::u32string& vorher = norm[pos - 1];
        const bool anfang = _ist_gliederungsmarke_wort(roh[pos]) ||
                            (!vorher.empty() && SATZENDE.find(vorher.back()) != std::u32string_view::npos);
        if (!anfang || pos < zuletzt + 3) continue;
        bool angenommen = false;
        v.jeder_kandidat(w, pos, *v.anfaenge, ANFANG_HOECHSTWOERTER, [&](const Ids& cw, const Wortbits&) {
            const std::size_t k = std::min(cw.size(), ANFANG_HOECHSTWOERTER);
            if (k < KANDIDAT_MINDESTWOERTER || pos + k > n) return false;
            angenommen =
                v.aehnlichkeit_ab(teil(w, pos, pos + k), teil(cw, 0, k), ANFANG_SCHWELLE) >= ANFANG_SCHWELLE ||
                v.aehnlichkeit_ab(teil(w, pos + 1, pos + k), teil(cw, 1, k), ANFANG_SCHWELLE) >= ANFANG_SCHWELLE;
            return angenommen;
        });
        if (!angenommen) continue;
        out.push_back(pos);
        zuletzt = pos;
    }
    if (!out.empty()) out.push_back(n);
    return out;
}

std::vector<std::u32string> gestutzt(const std::vector<std::u32string>& woerter) {
    std::vector<std::u32string> out;
    out.reserve(woerter.size());
    for (const auto& w : woerter) out.push_back(text::strip(w, WORTRAND));
    return out;
}

}  // namespace

std::vector<std::u32string> _woerter(std::u32string_view key) { return gestutzt(text::split(key)); }

bool _ist_gliederungsmarke_wort(std::u32string_view wort) {
    const std::u32string w = text::strip(wort);
    const std::u32string kern = text::strip(w, WORTRAND);
    if (kern.empty() || kern.size() > 3) return false;
    if (text::is_digit(kern)) return true;
    // A single letter is a mark only in a marker shape ("a)", "(a)", "a."): the article "a"
    // and the pronoun "I" are words.
    const std::u32string ohne_klammer = text::lstrip(w, U"(");
    return ohne_klammer.size() == 2 && text::is_alpha(ohne_klammer[0]) &&
           (ohne_klammer[1] == U')' || ohne_klammer[1] == U'.');
}

Absatzgrenzen _absatzgrenzen_angleichen(const std::vector<std::u32string>& alt, const std::vector<std::u32string>& neu,
                                        const CompareOptions& options, const Ablauf* ablauf,
                                        const std::vector<std::u32string>* old_keys,
                                        const std::vector<std::u32string>* new_keys) {
    Absatzgrenzen out;
    std::vector<std::u32string> eigene_alt, eigene_neu;
    const auto& alt_keys = _norm_paras(alt, options, old_keys, eigene_alt);
    if (alt.empty() || neu.empty()) {
        out.paragraphs = alt;
        out.keys = alt_keys;
        for (std::size_t k = 0; k < alt.size(); ++k) out.herkunft.push_back({k, 0, alt[k].size()});
        return out;
    }
    const auto& neu_keys = _norm_paras(neu, options, new_keys, eigene_neu);
    // An original paragraph whose key is that of a revised paragraph has its best cover in it
    // and stays whole; the candidates are prepared only when another paragraph needs them.
    const std::unordered_set<std::u32string_view> neue_keys(neu_keys.begin(), neu_keys.end());
    std::optional<Vorabgleichswoerter> vorrat;
    auto kandidaten_von = [&]() -> Vorabgleichswoerter& {
        if (vorrat) return *vorrat;
        Vorabgleichswoerter& v = vorrat.emplace();
        v.neu.reserve(neu.size());
        for (std::size_t k = 0; k < neu.size(); ++k) {
            if (ablauf && k % ABLAUF_TAKT == 0) ablauf->pruefe();
            v.neu.push_back(v.ids.intern_woerter(neu_keys[k], WORTRAND));
        }
        v.kandidaten_bauen();
        return v;
    };
    for (std::size_t k = 0; k < alt.size(); ++k) {
        if (ablauf && k % ABLAUF_TAKT == 0) ablauf->pruefe();
        const std::u32string& quelle = alt[k];
        auto ganz = [&] {
            out.paragraphs.push_back(quelle);
            out.keys.push_back(alt_keys[k]);
            out.herkunft.push_back({k, 0, quelle.size()});
        };
        const std::size_t roh = _wortzahl(quelle);
        if (roh < MINDESTWOERTER || neue_keys.count(alt_keys[k])) {
            ganz();
            continue;
        }
        Vorabgleichswoerter& v = kandidaten_von();
        const Ids w = v.ids.intern_woerter(alt_keys[k], WORTRAND);
        const long versatz = static_cast<long>(roh) - static_cast<long>(w.size());
        if (versatz < 0 || versatz > 2) {
            ganz();
            continue;
        }
        if (versatz > 0) {
            const auto woerter = text::split(quelle);
            const std::vector<std::u32string> rest(woerter.begin() + versatz, woerter.end());
            if (w.empty() || _woerter(_norm_para(text::join(rest, U" "), options)) != _woerter(alt_keys[k])) {
                ganz();
                continue;
            }
        }
        // A paragraph that equals a revised one word for word has its best cover in that
        // one: a single cut at its end, so it stays whole.
        if (v.ganze.count(w)) {
            ganz();
            continue;
        }
        const double grenze = LETZTER_SCHNITT_ANTEIL * static_cast<double>(w.size());
        auto schnitte = ueberdeckung(w, v);
        if (schnitte.size() == 1 && static_cast<double>(schnitte[0]) >= grenze) {
            ganz();
            continue;
        }
        if (schnitte.size() < 2 || static_cast<double>(schnitte.back()) < grenze) {
            const auto schluesselwoerter = text::split(alt_keys[k]);
            schnitte = trennstellen(schluesselwoerter, gestutzt(schluesselwoerter), w, v);
        }
        if (schnitte.size() < 2 || static_cast<double>(schnitte.back()) < grenze) {
            ganz();
            continue;
        }
        const auto spannen = _wortspannen(quelle);
        const auto versatz_u = static_cast<std::size_t>(versatz);
        if (schnitte.back() + versatz_u < roh) schnitte.push_back(roh - versatz_u);
        std::size_t anfang = 0;
        for (std::size_t s : schnitte) {
            const std::size_t grenze_roh = std::min(s + versatz_u, roh);
            if (grenze_roh <= anfang) continue;
            const std::size_t a = spannen[anfang].first, e = spannen[grenze_roh - 1].second;
            out.paragraphs.push_back(quelle.substr(a, e - a));
            out.keys.push_back(_norm_para(out.paragraphs.back(), options));
            out.herkunft.push_back({k, a, e});
            anfang = grenze_roh;
        }
        ++out.geteilt;
    }
    return out;
}

void _laufbetonung(ParaFormat& f, const std::vector<std::pair<std::u32string, RunFormat>>& runs) {
    std::size_t gesamt = 0, fett = 0, kursiv = 0, unter = 0;
    int groesse = 0;
    std::string schrift;
    for (const auto& [t, rf] : runs) {
        const std::size_t gewicht = text::strip(t).size();
        if (gewicht == 0) continue;
        gesamt += gewicht;
        fett += rf.bold ? gewicht : 0;
        kursiv += rf.italic ? gewicht : 0;
        unter += rf.underline ? gewicht : 0;
        if (!groesse) groesse = rf.size_halfpt;
        if (schrift.empty()) schrift = rf.font;
    }
    if (gesamt == 0) return;
    f.bold = 2 * fett > gesamt;
    f.italic = 2 * kursiv > gesamt;
    f.underline = 2 * unter > gesamt;
    if (groesse) f.size_halfpt = groesse;
    if (!schrift.empty()) f.font = schrift;
}

bool _absatzgrenzen_stufe(std::vector<std::u32string>& old_paragraphs,
                          std::optional<std::vector<ParaFormat>>& old_formats, std::optional<AbsatzLaeufe>& old_runs,
                          std::vector<std::u32string>& old_keys, const std::vector<std::u32string>& new_paragraphs,
                          const std::vector<std::u32string>& new_keys, const CompareOptions& options,
                          const Ablauf* ablauf) {
    Absatzgrenzen g = _absatzgrenzen_angleichen(old_paragraphs, new_paragraphs, options, ablauf, &old_keys, &new_keys);
    if (g.geteilt == 0) return false;
    const bool mit_laeufen = old_runs && old_runs->size() == old_paragraphs.size();
    if (old_formats && old_formats->size() == old_paragraphs.size()) {
        std::vector<ParaFormat> neu;
        for (const auto& h : g.herkunft) {
            neu.push_back((*old_formats)[h.absatz]);
            // A piece of a split paragraph has the emphasis, size and font of its own runs.
            if (!mit_laeufen || !(*old_runs)[h.absatz] || (h.start == 0 && h.ende >= old_paragraphs[h.absatz].size()))
                continue;
            const auto& quelle = (*old_runs)[h.absatz];
            {
                std::u32string t;
                for (const auto& r : *quelle) t += r.first;
                if (t == old_paragraphs[h.absatz]) _laufbetonung(neu.back(), *_runs_ausschnitt(quelle, h.start, h.ende));
            }
        }
        old_formats = std::move(neu);
    } else {
        old_formats.reset();
    }
    if (mit_laeufen) {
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
    old_keys = std::move(g.keys);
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
    static constexpr std::array<std::u32string_view, 24> ORDNUNGSWOERTER{
        U"Erstens", U"Zweitens", U"Drittens", U"Viertens", U"Fünftens", U"Funftens", U"Sechstens", U"Siebentens",
        U"Siebtens", U"Achtens", U"Neuntens", U"Zehntens", U"Elftens", U"Zwölftens", U"Zwolftens", U"Dreizehntens",
        U"Vierzehntens", U"Fünfzehntens", U"Funfzehntens", U"Sechzehntens", U"Siebzehntens", U"Achtzehntens",
        U"Neunzehntens", U"Zwanzigstens"};
    // A text that starts with an ASCII letter can hold a mark only as a letter or a roman number
    // of up to five letters followed by "." or ")", or as one of the ordinal words: the usual
    // paragraph that starts with a word is answered without the regex engine.
    const auto vielleicht_marke = [](std::u32string_view t) {
        if (!(t[0] < 0x80 && text::is_alpha(t[0]))) return true;
        const auto klammer_oder_punkt = [&](std::size_t i) { return i < t.size() && (t[i] == U'.' || t[i] == U')'); };
        if (klammer_oder_punkt(1)) return true;
        std::size_t r = 0;
        while (r < 5 && r < t.size() && std::u32string_view(U"ivxlIVXL").find(t[r]) != std::u32string_view::npos) ++r;
        for (std::size_t i = 1; i <= r; ++i)
            if (klammer_oder_punkt(i)) return true;
        return std::any_of(ORDNUNGSWOERTER.begin(), ORDNUNGSWOERTER.end(),
                           [&](std::u32string_view w) { return t.starts_with(w); });
    };
    // The two usual marks, "(3) " or "3. " and "§ 12 ", found by hand: the regex would match them.
    const auto gewiss_marke = [](std::u32string_view t) {
        const auto ziffern_ab = [&](std::size_t i) {
            std::size_t e = i;
            while (e < t.size() && e < i + 4 && t[e] >= U'0' && t[e] <= U'9') ++e;
            return e;
        };
        const auto danach_frei = [&](std::size_t i) {
            return i < t.size() && (t[i] == U' ' || t[i] == U'\t' || t[i] == U'.' || t[i] == U':');
        };
        std::size_t i = t[0] == U'(' ? 1 : 0;
        std::size_t e = ziffern_ab(i);
        if (e > i && e - i <= 3 && e < t.size() && (t[e] == U'.' || t[e] == U')') && danach_frei(e + 1)) return true;
        if (t[0] != U'§') return false;
        i = t.size() > 1 && t[1] == U'§' ? 2 : 1;
        while (i < t.size() && (t[i] == U' ' || t[i] == U'\t')) ++i;
        e = ziffern_ab(i);
        return e > i && e - i <= 3 && danach_frei(e);
    };
    std::size_t absaetze = 0, markiert = 0;
    for (const auto& p : paragraphs) {
        const std::u32string t = text::lstrip(p);
        if (t.empty()) continue;
        ++absaetze;
        if (gewiss_marke(t)) {
            ++markiert;
            continue;
        }
        if (!vielleicht_marke(t)) continue;
        // Every mark but "§ n" ends within its first 13 characters, so the start of the text
        // suffices (the whole text is not handed to the regex engine).
        const std::u32string_view kopf = std::u32string_view(t).substr(0, 32);
        if (marke.match(kopf) || (kopf.size() < t.size() && t[0] == U'§' && marke.match(t))) ++markiert;
    }
    if (absaetze < 8 || markiert < 6) return false;
    return markiert * 3 >= absaetze;
}

}  // namespace quarvel::engine

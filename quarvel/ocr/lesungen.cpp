/*
 * Corrects doubtful words from confident readings in the same word list, and merges two readings
 * of one page. The correction runs twice over the words: the first pass gathers confidence for
 * each lower-cased core, the second compares doubtful cores with the well-supported ones of equal
 * length. Evidence is fixed before the first change, so a corrected word never supports another
 * correction. The merge is independent of this and returns a new list.
 */
#include "quarvel/ocr/lesungen.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "quarvel/base/text.hpp"

namespace quarvel::ocr {

namespace {

const std::set<std::pair<char32_t, char32_t>>& paare() {
    // Each pair is entered both ways, so a lookup needs no fixed order; the entries are lower
    // case, hence the lowering in _verwechselbar.
    static const std::set<std::pair<char32_t, char32_t>> s = [] {
        const std::u32string_view liste[] = {U"ce", U"eo", U"ef", U"eé", U"ft", U"bh", U"bo", U"bß", U"hn", U"hk",
                                             U"nu", U"nr", U"il", U"ij", U"rt", U"gs", U"ao", U"au", U"uv", U"vy",
                                             U"gq", U"oq", U"cd", U"mn", U"ck", U"ei", U"kx", U"aä", U"oö", U"uü",
                                             U"cs", U"dl", U"np", U"vw", U"lt", U"fl", U"st", U"sz", U"dp"};
        std::set<std::pair<char32_t, char32_t>> m;
        for (std::u32string_view p : liste) {
            m.emplace(p[0], p[1]);
            m.emplace(p[1], p[0]);
        }
        return m;
    }();
    return s;
}

bool nur_buchstaben(std::u32string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char32_t c) { return text::is_alpha(c); });
}

}  // namespace

std::u32string _lesungs_kern(std::u32string_view t) {
    return text::strip(text::strip(t, U" .,;:()[]{}\"'«»„“”-–—/*·"));
}

// Equal texts and texts with two or more differences both give nothing: "vertnag" against
// "vertrag" gives 4, against "vertrat" nothing.
std::optional<std::size_t> _eine_abweichung(std::u32string_view a, std::u32string_view b) {
    if (a.size() != b.size()) return std::nullopt;
    std::optional<std::size_t> stelle;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            if (stelle) return std::nullopt;
            stelle = i;
        }
    return stelle;
}

bool _verwechselbar(char32_t a, char32_t b) {
    const std::u32string x = text::lower(std::u32string(1, a)), y = text::lower(std::u32string(1, b));
    if (x.size() != 1 || y.size() != 1) return false;
    return paare().count({x[0], y[0]}) > 0;
}

int vereinheitliche_lesungen(Woerter& words, std::size_t mindestlaenge) {
    if (words.empty()) return 0;
    struct Eintrag {
        double hoechste = -1e300;
        int sicher = 0;  // readings of 80 or more
        std::size_t erste = 0;
    };
    std::map<std::u32string, Eintrag> tabelle;
    auto kern_von = [&](const OcrWord& w) -> std::optional<std::u32string> {
        const std::u32string k = _lesungs_kern(w.text);
        if (k.size() < mindestlaenge || !nur_buchstaben(k)) return std::nullopt;
        return k;
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const OcrWord& w = words[i];
        if (!w.conf) continue;
        const auto k = kern_von(w);
        if (!k) continue;
        const std::u32string key = text::lower(*k);
        auto [it, neu] = tabelle.try_emplace(key);
        if (neu) it->second.erste = i;
        it->second.hoechste = std::max(it->second.hoechste, *w.conf);
        if (*w.conf >= _LESUNG_BELEG_MEHRFACH) ++it->second.sicher;
    }
    // Evidence keys grouped by length, each group in the order of first appearance.
    std::map<std::size_t, std::vector<std::pair<std::size_t, std::u32string>>> belege;
    // One reading of 90 is enough as evidence; from 80 up to 90 it takes two, so 84 and 81 count
    // together but a lone 88 does not.
    for (const auto& [key, e] : tabelle)
        if (e.hoechste >= _LESUNG_BELEG_EINZELN || (e.hoechste >= _LESUNG_BELEG_MEHRFACH && e.sicher >= 2))
            belege[key.size()].emplace_back(e.erste, key);
    if (belege.empty()) return 0;
    for (auto& [n, liste] : belege) std::sort(liste.begin(), liste.end());
    int geaendert = 0;
    for (OcrWord& w : words) {
        if (!w.conf || *w.conf < 0 || *w.conf >= _LESUNG_VERDACHT) continue;
        const auto k = kern_von(w);
        if (!k) continue;
        const std::u32string key = text::lower(*k);
        // A spelling read at 80 or more anywhere counts as a word of its own and stays, even when
        // its single reading is too weak to be evidence.
        if (auto it = tabelle.find(key); it != tabelle.end() && it->second.sicher > 0) continue;
        auto gruppe = belege.find(key.size());
        if (gruppe == belege.end()) continue;
        const std::u32string* treffer = nullptr;
        std::size_t stelle = 0;
        int anzahl = 0;
        for (const auto& [erste, beleg] : gruppe->second) {
            if (beleg == key) continue;
            const auto a = _eine_abweichung(key, beleg);
            if (!a || !_verwechselbar(key[*a], beleg[*a])) continue;
            if (++anzahl == 2) break;
            treffer = &beleg;
            stelle = *a;
        }
        if (anzahl != 1) continue;
        std::u32string neu = *k;
        const char32_t ersatz = (*treffer)[stelle];
        // The case follows the character replaced. "Vertnag," at 60 with "Vertrag" at 95 elsewhere
        // has its one difference at index 4; n and r are a pair, so the core becomes "Vertrag" and
        // the comma stays.
        neu[stelle] = text::is_upper(neu[stelle]) ? text::upper(std::u32string(1, ersatz))[0] : ersatz;
        const std::size_t pos = w.text.find(*k);
        if (pos == std::u32string::npos) continue;
        w.text.replace(pos, k->size(), neu);
        w.lesung_vereinheitlicht = true;
        ++geaendert;
    }
    return geaendert;
}

Woerter _woerter_zusammenfuehren(const Woerter& base, const Woerter& extra) {
    if (extra.empty()) return base;
    // With nothing to merge into, the second reading is returned whole, without the confidence and
    // length tests below.
    if (base.empty()) return extra;
    Woerter aus = base;
    for (const OcrWord& e : extra) {
        if (e.conf.value_or(-1.0) < 35) continue;
        const auto zeichen = std::count_if(e.text.begin(), e.text.end(), [](char32_t c) { return text::is_alnum(c); });
        if (zeichen < 4) continue;
        const double cx = (e.x0 + e.x1) / 2.0, cy = (e.top + e.bottom) / 2.0;
        // Only the base words block a place: an extra word is dropped when its centre lies within
        // a base box widened by 2 on each side.
        const bool bedeckt = std::any_of(base.begin(), base.end(), [&](const OcrWord& b) {
            return cx >= b.x0 - 2 && cx <= b.x1 + 2 && cy >= b.top - 2 && cy <= b.bottom + 2;
        });
        if (!bedeckt) aus.push_back(e);
    }
    std::stable_sort(aus.begin(), aus.end(), [](const OcrWord& a, const OcrWord& b) {
        // Comparing rounded bands, not distances, keeps the order consistent for the sort: tops 13
        // and 14 share band 2 and are ordered by x0, while 16 falls into band 3.
        const double ka = std::nearbyint(a.top / 6.0), kb = std::nearbyint(b.top / 6.0);
        if (ka != kb) return ka < kb;
        return a.x0 < b.x0;
    });
    return aus;
}

}  // namespace quarvel::ocr

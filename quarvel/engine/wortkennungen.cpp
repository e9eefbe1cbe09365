/*
 * Turns words into small integers and compares word lists through them, putting cheap counts
 * before the costly matcher. Interning comes first: each new id also extends the two scratch
 * arrays, which the counting and matching steps index by id without a range check, so the ids
 * passed in must come from the same object. Those steps leave the scratch arrays as they found
 * them, yet write to them while running, so one object cannot serve two threads at once.
 */
#include "quarvel/engine/wortkennungen.hpp"

#include <algorithm>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/engine/tokens.hpp"

namespace quarvel::engine {

double _anteil(std::size_t gemeinsam, std::size_t laenge) {
    return laenge ? 2.0 * static_cast<double>(gemeinsam) / static_cast<double>(laenge) : 1.0;
}

std::size_t _mindestens_gemeinsam(std::size_t laenge, double schwelle) {
    // Counted up from just below the answer schwelle × laenge / 2, not from 0.
    const double schaetzung = schwelle * static_cast<double>(laenge) / 2.0;
    // With laenge 10 and schwelle 0.6 the estimate is 3.0, so counting starts at 1 and stops at 3
    // (2 × 3 / 10 = 0.6). Testing with _anteil itself keeps the result consistent with the bounds
    // despite rounding.
    std::size_t n = schaetzung > 2.0 ? static_cast<std::size_t>(schaetzung) - 2 : 0;
    while (_anteil(n, laenge) < schwelle) ++n;
    return n;
}

Wortids _seltenste(std::span<const std::int32_t> woerter, const std::vector<std::uint32_t>& haeufigkeit,
                   std::size_t t) {
    const auto rang = [&](std::int32_t x) {
        const auto k = static_cast<std::size_t>(x);
        return std::pair(k < haeufigkeit.size() ? haeufigkeit[k] : 0u, x);
    };
    Wortids out;
    out.reserve(woerter.size());
    std::copy_if(woerter.begin(), woerter.end(), std::back_inserter(out), [&](std::int32_t x) { return rang(x).first > 0; });
    const std::size_t m = out.size();
    // Also keeps the unsigned m + 1 - t below from wrapping around.
    if (t > m) return {};
    // Only the rarest m + 1 - t are kept: just they are put in order.
    const auto behalten = static_cast<long>(std::min(m, m + 1 - t));
    // With m = 5 and t = 4 the two rarest entries are kept. The id breaks ties in frequency, so
    // repeats of a word end up adjacent, as unique needs.
    std::partial_sort(out.begin(), out.begin() + behalten, out.end(),
                      [&](std::int32_t a, std::int32_t b) { return rang(a) < rang(b); });
    out.resize(static_cast<std::size_t>(behalten));
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::int32_t Wortkennungen::id(std::u32string_view wort) {
    if (auto it = ids_.find(wort); it != ids_.end()) return it->second;
    const auto neu = static_cast<std::int32_t>(ids_.size());
    ids_.emplace(std::u32string(wort), neu);
    // Both arrays grow with ids_, so that every id is a valid index into them.
    zaehler_.push_back(0), lokal_.push_back(-1);
    return neu;
}

Wortids Wortkennungen::intern(const std::vector<std::u32string>& woerter) {
    Wortids out;
    out.reserve(woerter.size());
    for (const auto& w : woerter) out.push_back(id(w));
    return out;
}

Wortids Wortkennungen::intern_woerter(std::u32string_view t, std::u32string_view rand) {
    // Gathered in a buffer kept per thread, so the result is allocated once at its size.
    thread_local Wortids puffer;
    puffer.clear();
    Wortids& out = puffer;
    // The ASCII characters of `rand` as a bit set: every word end is tested against them.
    std::uint64_t ascii[2] = {0, 0};
    for (char32_t c : rand)
        if (c < 0x80) ascii[c >> 6] |= std::uint64_t{1} << (c & 63);
    const auto am_rand = [&](char32_t c) {
        if (c < 0x80) return ((ascii[c >> 6] >> (c & 63)) & 1) != 0;
        return rand.find(c) != std::u32string_view::npos;
    };
    std::size_t k = 0;
    while (k < t.size()) {
        while (k < t.size() && _ist_leer(t[k])) ++k;
        // Without this stop, trailing whitespace would add an empty word.
        if (k == t.size()) break;
        std::size_t a = k;
        while (k < t.size() && !_ist_leer(t[k])) ++k;
        std::size_t e = k;
        while (a < e && am_rand(t[a])) ++a;
        while (e > a && am_rand(t[e - 1])) --e;
        out.push_back(id(t.substr(a, e - a)));
    }
    return Wortids(out.begin(), out.end());
}

Wortids Wortkennungen::mit_platzhaltern(const Wortids& woerter, const std::vector<std::uint32_t>& anzahl,
                                        std::u32string_view reihe) {
    Wortids out = woerter;
    std::size_t j = 0;
    for (std::int32_t& x : out) {
        const auto k = static_cast<std::size_t>(x);
        // Ids beyond anzahl stay as they are. j starts at 0 in each call, so the placeholders
        // depend only on the order within the list.
        if (k < anzahl.size() && anzahl[k] == 1)
            x = id(U" " + std::u32string(reihe) + text::from_utf8(std::to_string(j++)));
    }
    return out;
}

std::size_t Wortkennungen::gemeinsam(std::span<const std::int32_t> a, std::span<const std::int32_t> b) {
    for (std::int32_t x : b) ++zaehler_[static_cast<std::size_t>(x)];
    std::size_t n = 0;
    for (std::int32_t x : a) {
        auto& z = zaehler_[static_cast<std::size_t>(x)];
        // Each occurrence in b is used up once: a = {1, 1, 2} and b = {1, 2, 2} share 2.
        if (z) --z, ++n;
    }
    // Clearing the ids of b suffices, since a only lowers counters that b raised.
    for (std::int32_t x : b) zaehler_[static_cast<std::size_t>(x)] = 0;
    return n;
}

double Wortkennungen::ratio_ab(std::span<const std::int32_t> a, std::span<const std::int32_t> b, double schwelle,
                               bool autojunk) {
    const std::size_t gesamt = a.size() + b.size();
    // Lengths 2 and 8 give at most 2 × 2 / 10 = 0.4, so a schwelle of 0.5 ends here without
    // counting.
    if (_anteil(std::min(a.size(), b.size()), gesamt) < schwelle) return 0.0;
    if (_anteil(gemeinsam(a, b), gesamt) < schwelle) return 0.0;
    return abgleich(a, b, autojunk).ratio();
}

IdBlockMatcher Wortkennungen::abgleich(std::span<const std::int32_t> a, std::span<const std::int32_t> b, bool autojunk) {
    std::vector<std::int32_t> lb, la;
    lb.reserve(b.size());
    la.reserve(a.size());
    std::int32_t n = 0;
    // b must be numbered before a is looked up: b = {7, 3, 7} becomes {0, 1, 0}, and a = {3, 9}
    // then becomes {1, -1}.
    for (std::int32_t x : b) {
        auto& l = lokal_[static_cast<std::size_t>(x)];
        if (l < 0) l = n++;
        lb.push_back(l);
    }
    for (std::int32_t x : a) la.push_back(lokal_[static_cast<std::size_t>(x)]);
    for (std::int32_t x : b) lokal_[static_cast<std::size_t>(x)] = -1;
    return IdBlockMatcher(std::move(la), std::move(lb), autojunk);
}

}  // namespace quarvel::engine

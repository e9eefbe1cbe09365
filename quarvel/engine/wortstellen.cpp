/*
 * Marks the words that differ between two texts and shortens each text to the passages around the
 * marks. Both texts are split at whitespace, the words are matched as whole strings, and the
 * result is rebuilt as flagged pieces that together give the original text again. Shortening then
 * works on these pieces alone, so it needs no second look at the other text.
 */
#include "quarvel/engine/wortstellen.hpp"

#include <algorithm>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"

namespace quarvel::engine {

namespace {

// A half-open range of character positions, so the text between two words can be cut out as well.
struct Wort {
    std::size_t anfang = 0;
    std::size_t ende = 0;
};

// Words are the longest stretches without whitespace: "ab  c" gives 0-2 and 4-5. Punctuation stays
// attached to its word.
std::vector<Wort> woerter(std::u32string_view s) {
    std::vector<Wort> out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (text::is_space(s[i])) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < s.size() && !text::is_space(s[j])) ++j;
        out.push_back({i, j});
        i = j;
    }
    return out;
}

// Appends a piece, dropping empty ones and joining it to a predecessor with the same flag.
void anfuegen(Abschnitte& out, std::u32string_view text, bool changed) {
    if (text.empty()) return;
    if (!out.empty() && out.back().changed == changed) out.back().text += text;
    else out.push_back({std::u32string(text), changed});
}

// flags needs one entry per word. Whitespace is never flagged, so two changed words in a row stay
// separate pieces with an unflagged blank between them.
Abschnitte aufbauen(std::u32string_view s, const std::vector<Wort>& w, const std::vector<bool>& flags) {
    Abschnitte out;
    std::size_t pos = 0;
    for (std::size_t k = 0; k < w.size(); ++k) {
        anfuegen(out, s.substr(pos, w[k].anfang - pos), false);
        anfuegen(out, s.substr(w[k].anfang, w[k].ende - w[k].anfang), flags[k]);
        pos = w[k].ende;
    }
    anfuegen(out, s.substr(pos), false);
    return out;
}

}  // namespace

std::pair<Abschnitte, Abschnitte> abgleich(std::u32string_view alt, std::u32string_view neu) {
    const std::vector<Wort> wa = woerter(alt);
    const std::vector<Wort> wn = woerter(neu);
    // With no words on one side there is nothing to compare; leaving here also keeps the divisions
    // below from dividing by zero.
    if (wa.empty() || wn.empty()) {
        Abschnitte a;
        Abschnitte n;
        anfuegen(a, alt, false);
        anfuegen(n, neu, false);
        return {a, n};
    }
    std::vector<std::u32string> ta;
    std::vector<std::u32string> tn;
    for (const Wort& w : wa) ta.emplace_back(alt.substr(w.anfang, w.ende - w.anfang));
    for (const Wort& w : wn) tn.emplace_back(neu.substr(w.anfang, w.ende - w.anfang));
    std::vector<bool> fa(wa.size(), false);
    std::vector<bool> fn(wn.size(), false);
    std::size_t za = 0;
    std::size_t zn = 0;
    const BlockMatcher<std::u32string> matcher(ta, tn, false);
    for (const Opcode& o : matcher.opcodes()) {
        if (o.tag == Tag::equal) continue;
        std::fill(fa.begin() + static_cast<std::ptrdiff_t>(o.i1), fa.begin() + static_cast<std::ptrdiff_t>(o.i2), true);
        std::fill(fn.begin() + static_cast<std::ptrdiff_t>(o.j1), fn.begin() + static_cast<std::ptrdiff_t>(o.j2), true);
        za += o.i2 - o.i1;
        zn += o.j2 - o.j1;
    }
    // The side with the larger share decides: 1 of 4 old words and 2 of 5 new ones give 0.4.
    const double anteil = std::max(static_cast<double>(za) / static_cast<double>(wa.size()),
                                   static_cast<double>(zn) / static_cast<double>(wn.size()));
    // Above the limit all flags are cleared on both sides, so the texts come back whole but
    // unmarked; a share exactly at the limit keeps its marks.
    if (anteil > ANTEIL_HOECHST) {
        fa.assign(fa.size(), false);
        fn.assign(fn.size(), false);
    }
    return {aufbauen(alt, wa, fa), aufbauen(neu, wn, fn)};
}

Abschnitte kuerzen(const Abschnitte& abschnitte, std::size_t grenze, std::size_t kontext) {
    std::u32string text;
    for (const Abschnitt& a : abschnitte) text += a.text;
    if (text.size() <= grenze) return abschnitte;
    // Without a change there is no passage to centre on, so the beginning is kept. The marker
    // comes on top of grenze.
    if (std::none_of(abschnitte.begin(), abschnitte.end(), [](const Abschnitt& a) { return a.changed; }))
        return {{text.substr(0, grenze) + U" [...]", false}};

    struct Fenster {
        std::size_t anfang;
        std::size_t ende;
    };
    std::vector<Fenster> fenster;
    std::size_t p = 0;
    for (const Abschnitt& a : abschnitte) {
        if (a.changed) {
            // The comparison keeps the unsigned start from wrapping below 0. With kontext 10,
            // changes at 25-30 and 45-50 give 15-40 and 35-60, which merge into 15-60.
            const Fenster f{p > kontext ? p - kontext : 0, std::min(text.size(), p + a.text.size() + kontext)};
            if (!fenster.empty() && f.anfang <= fenster.back().ende) fenster.back().ende = std::max(fenster.back().ende, f.ende);
            else fenster.push_back(f);
        }
        p += a.text.size();
    }
    std::vector<Fenster> genommen;
    std::size_t budget = grenze;
    for (Fenster f : fenster) {
        if (budget == 0) break;
        // Windows are served from the front: with 30 characters left, 15-60 is cut to 15-45 and
        // later windows are dropped. Markers do not count against the budget.
        f.ende = std::min(f.ende, f.anfang + budget);
        budget -= f.ende - f.anfang;
        genommen.push_back(f);
    }

    // A change always yields a window, so this happens only when grenze is 0.
    if (genommen.empty()) return {{std::u32string(U"[...]"), false}};
    Abschnitte out;
    if (genommen.front().anfang > 0) anfuegen(out, U"[...]", false);
    for (std::size_t k = 0; k < genommen.size(); ++k) {
        if (k > 0) anfuegen(out, AUSLASSUNG, false);
        std::size_t pos = 0;
        for (const Abschnitt& a : abschnitte) {
            // Each piece is cut to its overlap with the window and keeps its flag, so a window may
            // begin or end inside a word.
            const std::size_t von = std::max(pos, genommen[k].anfang);
            const std::size_t bis = std::min(pos + a.text.size(), genommen[k].ende);
            if (von < bis) anfuegen(out, std::u32string_view(a.text).substr(von - pos, bis - von), a.changed);
            pos += a.text.size();
        }
    }
    if (genommen.back().ende < text.size()) anfuegen(out, U" [...]", false);
    return out;
}

std::pair<Abschnitte, Abschnitte> stellen(std::u32string_view alt, std::u32string_view neu, std::size_t grenze,
                                          std::size_t kontext) {
    auto [a, n] = abgleich(alt, neu);
    // Each side is shortened on its own, so the two excerpts need not show matching passages.
    return {kuerzen(a, grenze, kontext), kuerzen(n, grenze, kontext)};
}

}  // namespace quarvel::engine

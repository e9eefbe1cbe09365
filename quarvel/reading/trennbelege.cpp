/*
 * Decides from counted words whether a hyphen at a line end goes, stays or is left to the line-end
 * rule. zaehlen splits a text with wortbereiche, brings the words into one form with trennwort and
 * adds them up in zahl_; belegt forms its lookups with the same trennwort, so both sides must keep
 * spelling words alike. aufloesen cuts out the two halves with trennhaelften, asks belegt and
 * joins the pieces. Answers rest on zahl_ as it stands at the call, so the counting has to come
 * first.
 */
#include "quarvel/reading/trennbelege.hpp"

#include <algorithm>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/blockformat.hpp"
#include "quarvel/reading/seitenzeichen.hpp"

namespace quarvel::reading {

namespace {

// Punctuation, quotes and brackets around a word.
constexpr std::u32string_view UMRAHMUNG = U".,;:!?()[]{}\"'\u201C\u201D\u201E\u2018\u2019\u201A\u00AB\u00BB*/";
constexpr std::size_t HAELFTE_MINDEST = 3;  // letters a half needs to count as a word of its own

std::size_t buchstaben(std::u32string_view w) {
    std::size_t n = 0;
    for (char32_t c : w)
        if (text::is_alpha(c)) ++n;
    return n;
}

// "on" in "on-duty" has two letters and fails here, however often the text uses it.
bool eigenes_wort(std::u32string_view haelfte) {
    return buchstaben(haelfte) >= HAELFTE_MINDEST && !ist_umbruchwort(haelfte);
}

}  // namespace

// A hyphen is not part of UMRAHMUNG and survives at the end: "(Vertrags-" becomes "vertrags-",
// another key than "vertrags". Punctuation alone gives an empty word, which zaehlen skips.
std::u32string trennwort(std::u32string_view wort) {
    std::size_t anfang = 0, ende = wort.size();
    while (anfang < ende && UMRAHMUNG.find(wort[anfang]) != std::u32string_view::npos) ++anfang;
    while (ende > anfang && UMRAHMUNG.find(wort[ende - 1]) != std::u32string_view::npos) --ende;
    std::u32string aus;
    aus.reserve(ende - anfang);
    bool ascii = true;
    for (char32_t c : wort.substr(anfang, ende - anfang)) {
        if (c == U'\u00AD') continue;  // a soft hyphen inside a word is not seen
        if (c == U'\u2010' || c == U'\u2011') c = U'-';
        if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
        ascii = ascii && c < 0x80;
        aus.push_back(c);
    }
    return ascii ? aus : text::lower(aus);
}

std::vector<std::pair<std::size_t, std::size_t>> wortbereiche(std::u32string_view t) {
    std::vector<std::pair<std::size_t, std::size_t>> aus;
    for (std::size_t i = 0; i < t.size();) {
        if (text::is_space(t[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < t.size() && !text::is_space(t[j])) ++j;
        aus.emplace_back(i, j);
        i = j;
    }
    return aus;
}

void Trennbelege::zaehlen(std::u32string_view t, long mal) {
    for (const auto& [anfang, ende] : wortbereiche(t)) {
        std::u32string k = trennwort(t.substr(anfang, ende - anfang));
        if (!k.empty()) zahl_[std::move(k)] += mal;
    }
}

long Trennbelege::anzahl(std::u32string_view wort) const {
    const auto it = zahl_.find(std::u32string(wort));
    // Taking out more than was counted can leave a negative count; it reads as 0.
    return it == zahl_.end() ? 0 : std::max(0L, it->second);
}

Trennbelege::Form Trennbelege::belegt(std::u32string_view links, std::u32string_view rechts) const {
    const std::u32string l = trennwort(links), r = trennwort(rechts);
    if (l.empty() || r.empty()) return Form::offen;
    // "vertragslaufzeit" is weighed against "vertrags-laufzeit". Equal counts, 0 to 0 included,
    // settle nothing, and the halves are looked at next.
    const long verbunden = anzahl(l + r), getrennt = anzahl(l + U"-" + r);
    if (verbunden > getrennt) return Form::verbunden;
    if (getrennt > verbunden) return Form::getrennt;
    if (eigenes_wort(l) && eigenes_wort(r) && anzahl(l) > 0 && anzahl(r) > 0) return Form::getrennt;
    return Form::offen;
}

bool Trennbelege::teilt_woerter(const std::vector<std::pair<std::u32string, std::u32string>>& haelften) const {
    return std::any_of(haelften.begin(), haelften.end(), [&](const auto& h) { return belegt(h.first, h.second) == Form::verbunden; });
}

Trennhaelften trennhaelften(std::u32string_view vorher, std::u32string_view weiter) {
    Trennhaelften h;
    if (vorher.empty() || _HYPHEN_CHARS.find(vorher.back()) == std::u32string_view::npos) return h;
    h.strich = vorher.back();
    // In "die Vertrags-" (13 characters) the walk goes from 12 back to 4, and links takes the 8
    // characters before the hyphen.
    std::size_t anfang = vorher.size() - 1;
    while (anfang > 0 && !text::is_space(vorher[anfang - 1])) --anfang;
    h.links = text::lstrip(vorher.substr(anfang, vorher.size() - 1 - anfang), UMRAHMUNG);
    const std::u32string rest = text::lstrip(weiter);
    std::size_t ende = 0;
    while (ende < rest.size() && !text::is_space(rest[ende])) ++ende;
    h.rechts = text::rstrip(std::u32string_view(rest).substr(0, ende), UMRAHMUNG);
    return h;
}

std::optional<std::u32string> Trennbelege::aufloesen(std::u32string_view vorher, std::u32string_view weiter) const {
    if (_adresse_am_ende(vorher)) return silbentrennung_aufloesen(vorher, weiter);
    const Trennhaelften h = trennhaelften(vorher, weiter);
    const std::u32string rest = text::lstrip(weiter);
    if (h.links.empty() || h.rechts.empty() || rest.empty()) return silbentrennung_aufloesen(vorher, weiter);
    if (ist_ergaenzungswort(text::lower(h.rechts))) return std::nullopt;
    switch (belegt(h.links, h.rechts)) {
    case Form::verbunden:
        // A continuation that does not begin in lower case goes on to the line-end rule below.
        if (text::is_lower(rest.front())) return std::u32string(vorher.substr(0, vorher.size() - 1)) + rest;
        break;
    case Form::getrennt:
        return std::u32string(vorher) + rest;
    case Form::offen:
        break;
    }
    // A result shorter than the two pieces together has lost its hyphen: "on-" and "duty" are 7
    // characters, "onduty" is 6. With teilt_ set to false the hyphen is put back.
    std::optional<std::u32string> regel = silbentrennung_aufloesen(vorher, weiter);
    // no division shown in the document: the hyphen the rule would take stays
    if (regel && teilt_ && !*teilt_ && regel->size() < vorher.size() + rest.size()) return std::u32string(vorher) + rest;
    return regel;
}

bool zeichenbruch(std::u32string_view vorn, std::u32string_view weiter, double ende, double naechstes_zeichen, double grenze,
                  const std::function<const Trennbelege&()>& belege) {
    // With ende 95 and grenze 100, a character 6 wide reaches 101 and did not fit, so the word may
    // be broken; one 4 wide ends at 99, had room, and the result is false.
    if (vorn.empty() || weiter.empty() || vorn.find(U' ') != std::u32string_view::npos || !text::is_alpha(vorn.back()) ||
        !text::is_lower(weiter.front()) || ende + naechstes_zeichen <= grenze)
        return false;
    const std::u32string rest = text::split(weiter).front();
    return !(belege().anzahl(trennwort(rest)) >= 2 && belege().anzahl(trennwort(std::u32string(vorn) + rest)) == 0);
}

}  // namespace quarvel::reading

/*
 * Cleans the characters of a PDF page before its text is read, and joins words divided at a line
 * end. seitenzeichen_bereinigt is the chain: it drops characters turned against the page's main
 * direction, then struck ones, then a column of printed comments, merges glyphs printed over each
 * other and last removes what cannot be shown. Each step takes the character list by value and
 * hands on a list in the same order, mostly by setting one flag per character and filtering with
 * nur. The hyphen functions work on plain text and stand apart from this chain.
 */
#include "quarvel/reading/seitenzeichen.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"

namespace quarvel::reading {

namespace {

// After these words a line-end hyphen is a suspended compound ("Kauf- und Verkaufsvertrag").
const std::set<std::u32string, std::less<>>& ergaenzungswoerter() {
    // The words are lower case and compared exactly, so the caller must lower the word first;
    // std::less<> allows the lookup by string view without building a string.
    static const std::set<std::u32string, std::less<>> woerter = {
        U"und", U"oder", U"bzw", U"beziehungsweise", U"sowie", U"als", U"wie", U"bis", U"and", U"or", U"nor", U"to",
        U"et",  U"ou",   U"e",   U"o",               U"y",     U"of",  U"en",  U"i",   U"lub", U"oraz", U"ve", U"veya"};
    return woerter;
}

// Word's printed comment balloon begins "Kommentiert [AB1]:" and its kin in the program's languages.
const text::Regex& kommentar_such_re() {
    // The opening bracket is part of the pattern, so the bare word "Kommentar" in running text
    // does not match.
    static const text::Regex re(
        "(?:Kommentiert|Kommentar|Commented|Comment|Commentaire|Commentato|Comentado|Comentário|Comentario|Reactie|"
        "Opmerking|Komentarz|Yorum|Skomentowa\\w*|Yorumland\\w*)\\s*\\[");
    return re;
}

// The marks of the private-use bullet glyphs of the Symbol and Wingdings fonts.
std::optional<char32_t> privatzeichen_ersatz(char32_t c) {
    switch (c) {
        case 0xF0B7: case 0xF06C: case 0xF0D8: case 0xF0A1: case 0xF075: return U'\u2022';
        case 0xF0A7: return U'\u25AA';
        case 0xF0A8: return U'\u25AB';
        case 0xF0FC: return U'\u2713';
        case 0xF02D: case 0xF0BE: return U'-';
        default: return std::nullopt;
    }
}

// 0 (upright), 1, 2 or 3 quarter turns, -1 oblique, nothing without a usable matrix.
std::optional<int> ausrichtung(const Zeichen& z) {
    if (!z.matrix) return std::nullopt;
    const auto& [a, b, c, d] = *z.matrix;
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) {
        stille_ausnahme("extract._drop_rotated_chars:3102");
        return std::nullopt;
    }
    // The direction of the baseline (a, b) decides; a slant of the glyphs (c, d), as set for an
    // italic that the font lacks, leaves the text where it is.
    const double g = std::max({std::abs(a), std::abs(b), 0.000001});
    if (std::abs(b) <= 0.05 * g) return a >= 0 ? 0 : 2;
    if (std::abs(a) <= 0.05 * g) return b >= 0 ? 1 : 3;
    return -1;
}

bool leer(const std::u32string& s) { return text::strip(s).empty(); }

// The baseline of an upright character set on a horizontal line (its box's bottom less its
// descent, held within the box), or nothing when the character has no such baseline.
std::optional<double> grundlinie(const Zeichen& z) {
    if (!z.upright || !z.matrix || !std::isfinite(z.unterlaenge)) return std::nullopt;
    // A slant of the glyphs (the matrix's third value) leaves the baseline level.
    const double a = (*z.matrix)[0], b = (*z.matrix)[1], d = (*z.matrix)[3];
    if (!(a > 0 && d > 0 && std::abs(b) <= 0.05 * a)) return std::nullopt;
    return std::max(z.top, std::min(z.bottom, z.bottom - static_cast<double>(z.unterlaenge)));
}

// The characters whose flag is set, in their order.
std::vector<Zeichen> nur(std::vector<Zeichen> chars, const std::vector<bool>& behalten) {
    // behalten needs a flag for every character, as the index is not checked.
    std::vector<Zeichen> aus;
    aus.reserve(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (behalten[i]) aus.push_back(std::move(chars[i]));
    return aus;
}

}  // namespace

bool ist_ergaenzungswort(std::u32string_view wort) { return ergaenzungswoerter().count(wort) > 0; }

// Looks only at the last word, back to the nearest white space, and only if it ends in a hyphen. A
// web address may contain that hyphen itself, so silbentrennung_aufloesen must not remove it.
bool _adresse_am_ende(std::u32string_view vorher) {
    if (vorher.size() < 2 || _HYPHEN_CHARS.find(vorher.back()) == std::u32string_view::npos) return false;
    std::size_t anfang = vorher.size() - 1;
    while (anfang > 0 && !text::is_space(vorher[anfang - 1])) --anfang;
    const std::u32string_view wort = vorher.substr(anfang, vorher.size() - anfang);
    return wort.find(U"://") != std::u32string_view::npos || text::starts_with(text::lower(wort), U"www.");
}

// Gives the joined text, or nothing when the two lines are not one divided word. "Ver-" and "trag"
// give "Vertrag"; "Kauf-" and "und Verkauf" give nothing, because "und" marks a suspended
// compound.
std::optional<std::u32string> silbentrennung_aufloesen(std::u32string_view vorher, std::u32string_view weiter) {
    if (vorher.empty() || weiter.empty()) return std::nullopt;
    if (_HYPHEN_CHARS.find(vorher.back()) == std::u32string_view::npos) return std::nullopt;
    const std::u32string rest = text::lstrip(weiter);
    // This has to come before the lower-case test: an address may go on with a digit or a capital,
    // and it keeps its hyphen.
    if (!rest.empty() && _adresse_am_ende(vorher)) return std::u32string(vorher) + rest;
    if (rest.empty() || !text::is_lower(rest.front())) return std::nullopt;
    std::size_t ende = 0;
    while (ende < rest.size() && text::is_word(rest[ende])) ++ende;
    if (ist_ergaenzungswort(text::lower(std::u32string_view(rest).substr(0, ende)))) return std::nullopt;
    std::u32string ergebnis(vorher.substr(0, vorher.size() - 1));
    return ergebnis + rest;
}

// Keeps the most frequent of the four quarter-turn directions, so a page set sideways throughout
// survives: with 300 characters at one quarter turn and 40 upright, the 300 stay. On a tie the
// direction that appears first wins. Oblique characters are not counted and go, while those
// without a usable matrix stay.
std::vector<Zeichen> _drop_rotated_chars(std::vector<Zeichen> chars) {
    std::vector<std::optional<int>> lage;
    lage.reserve(chars.size());
    std::array<std::size_t, 4> anzahl{};
    std::array<std::size_t, 4> zuerst;
    zuerst.fill(std::numeric_limits<std::size_t>::max());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        lage.push_back(ausrichtung(chars[i]));
        if (lage.back() && *lage.back() >= 0) {
            const auto k = static_cast<std::size_t>(*lage.back());
            ++anzahl[k];
            zuerst[k] = std::min(zuerst[k], i);
        }
    }
    int herrschend = 0;
    for (int k = 1; k < 4; ++k) {
        const auto ku = static_cast<std::size_t>(k), hu = static_cast<std::size_t>(herrschend);
        if (anzahl[ku] > anzahl[hu] || (anzahl[ku] == anzahl[hu] && anzahl[ku] > 0 && zuerst[ku] < zuerst[hu])) herrschend = k;
    }
    std::vector<bool> behalten(chars.size());
    // herrschend is 0 to 3, so the -1 of an oblique character never equals it.
    for (std::size_t i = 0; i < chars.size(); ++i) behalten[i] = !lage[i] || *lage[i] == herrschend;
    return nur(std::move(chars), behalten);
}

// Collects the strokes that could cross out text, each as a height and a left and right end. Drawn
// lines count if nearly level; filled rectangles count if at most 1.4 high and at least 3 wide,
// and then stand at their middle.
std::vector<Strich> _streichungskandidaten(const std::vector<pdf::Form>& lines, const std::vector<pdf::Form>& rects) {
    std::vector<Strich> striche;
    for (const pdf::Form& l : lines) {
        // One infinite or undefined value makes the whole sum so, which lets a single test cover
        // all the coordinates.
        if (!std::isfinite(l.y0 + l.y1 + l.top + l.x0 + l.x1)) continue;
        if (std::abs(l.y0 - l.y1) < 0.8) striche.push_back({l.top, std::min(l.x0, l.x1), std::max(l.x0, l.x1)});
    }
    for (const pdf::Form& r : rects) {
        if (!std::isfinite(r.y0 + r.y1 + r.top + r.bottom + r.x0 + r.x1)) continue;
        if (std::abs(r.y1 - r.y0) <= 1.4 && std::abs(r.x1 - r.x0) >= 3.0)
            striche.push_back({(r.top + r.bottom) / 2, std::min(r.x0, r.x1), std::max(r.x0, r.x1)});
    }
    return striche;
}

// Sorts the strokes into groups by the whole part of their height, so that each character is
// compared only with strokes near its middle, not with all of the page.
std::vector<Zeichen> ohne_durchgestrichene_zeichen(std::vector<Zeichen> chars, const std::vector<pdf::Form>& lines,
                                                   const std::vector<pdf::Form>& rects) {
    const std::vector<Strich> striche = _streichungskandidaten(lines, rects);
    if (striche.empty() || chars.empty()) return chars;
    std::unordered_map<long long, std::vector<const Strich*>> gruppen;
    for (const Strich& s : striche)
        if (std::abs(s.y) < 1e15) gruppen[static_cast<long long>(s.y)].push_back(&s);

    std::vector<bool> gestrichen(chars.size(), false);
    std::size_t anzahl = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const Zeichen& z = chars[i];
        // Blanks are not tested and stay even under a stroke; the negated comparison also turns
        // away a height that is not a number.
        if (leer(z.text) || !(z.height > 0)) continue;
        const double m = (z.top + z.bottom) / 2;
        const double w = std::max(0.1, z.x1 - z.x0);
        // For a height of 10 the tolerance is 2.2: with the middle at 105, strokes from 102.8 to
        // 107.2 come into question.
        const double t = std::max(0.5, 0.22 * z.height);
        if (!std::isfinite(m + w + t) || std::abs(m) + t > 1e15) continue;
        // A stroke through the letters lies well above the baseline; one at or just above it is
        // an underline, which the box's middle reaches in fonts with a deep descent.
        const double hoechstens = grundlinie(z).value_or(z.bottom) - _STREICHUNG_UEBER_GRUNDLINIE * z.height;
        // The cast cuts off the fraction, so one group more is searched on either side; in the
        // example above these are groups 101 to 108.
        for (long long g = static_cast<long long>(m - t) - 1; g <= static_cast<long long>(m + t) + 1 && !gestrichen[i]; ++g) {
            const auto it = gruppen.find(g);
            if (it == gruppen.end()) continue;
            for (const Strich* s : it->second) {
                const double ueberdeckt = std::min(z.x1, s->x1) - std::max(z.x0, s->x0);
                // Three things must hold: the stroke is near the middle, clearly above the
                // baseline, and covers at least 60 % of the character's width.
                if (std::abs(s->y - m) <= t && s->y < hoechstens && ueberdeckt >= 0.6 * w) {
                    gestrichen[i] = true;
                    ++anzahl;
                    break;
                }
            }
        }
    }
    // Above this share of the page's characters the strokes are not taken as deletions, and the
    // page is returned whole.
    if (anzahl == 0 || static_cast<double>(anzahl) > _STREICHUNG_HOECHSTANTEIL * static_cast<double>(chars.size())) return chars;
    // The flags marked the struck characters; nur expects those to keep.
    gestrichen.flip();
    return nur(std::move(chars), gestrichen);
}

// Looks for the heading of a printed comment balloon in the right part of the page and cuts off
// everything from there to the right, over the full height. Without such a heading the page is
// unchanged.
std::vector<Zeichen> ohne_kommentarspalte(std::vector<Zeichen> chars, double seitenbreite) {
    if (chars.empty() || !(seitenbreite > 0)) return chars;
    std::map<long long, std::vector<const Zeichen*>> zeilen;
    for (const Zeichen& z : chars) {
        // Tops are grouped in steps of 2: 100.4 and 100.9 give 50.2 and 50.45, both row 50.
        const double k = std::nearbyint(z.top / 2);
        if (std::isfinite(k) && std::abs(k) < 1e15) zeilen[static_cast<long long>(k)].push_back(&z);
    }
    std::optional<double> grenze;
    for (auto& [schluessel, zeile] : zeilen) {
        // The characters may come in any order, so each row is sorted from the left before its
        // text is joined and searched.
        std::stable_sort(zeile.begin(), zeile.end(), [](const Zeichen* a, const Zeichen* b) { return a->x0 < b->x0; });
        std::u32string verbunden;
        for (const Zeichen* z : zeile) verbunden += z->text;
        for (const text::Match& treffer : kommentar_such_re().find_all(verbunden)) {
            if (treffer.begin >= zeile.size()) continue;
            const double x0 = zeile[treffer.begin]->x0;
            // The leftmost heading on the page sets the limit; one too far left is taken for
            // running text.
            if (x0 >= _KOMMENTARSPALTE_MINDESTLAGE * seitenbreite && (!grenze || x0 < *grenze)) grenze = x0;
        }
    }
    if (!grenze) return chars;
    std::vector<bool> behalten(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) behalten[i] = chars[i].x0 < *grenze - 3;
    return nur(std::move(chars), behalten);
}

// Replaces the known private-use bullets and drops the other characters of that range, the
// replacement character U+FFFD and control characters except tab and line feed. The result can be
// empty.
std::u32string zeichen_darstellbar(std::u32string_view text) {
    std::u32string aus;
    aus.reserve(text.size());
    for (char32_t c : text) {
        if (c >= 0xE000 && c <= 0xF8FF) {
            if (const auto ersatz = privatzeichen_ersatz(c)) aus.push_back(*ersatz);
        } else if (c == 0xFFFD || (c < 0x20 && c != U'\t' && c != U'\n')) {
            continue;
        } else {
            aus.push_back(c);
        }
    }
    return aus;
}

bool _ist_platzhalter(std::u32string_view t) {
    static constexpr std::u32string_view ANFANG = U"(cid:";
    // The minimum length asks for at least one digit: "(cid:7)" has 7 characters, 5 + 2, while
    // "(cid:)" fails.
    if (!t.starts_with(ANFANG) || !t.ends_with(U')') || t.size() < ANFANG.size() + 2) return false;
    const std::u32string_view ziffern = t.substr(ANFANG.size(), t.size() - ANFANG.size() - 1);
    return std::all_of(ziffern.begin(), ziffern.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

// Merges two glyphs that together show one sign. The merged sign stays in one of the two entries
// and the other is flagged for removal, so indexes hold until the end.
std::vector<Zeichen> _ueberdrucke_vereinen(std::vector<Zeichen> chars) {
    std::vector<bool> bleibt(chars.size(), true);
    const auto selbe_zeile = [](const Zeichen& a, const Zeichen& b) { return b.top < a.bottom && b.bottom > a.top; };
    // TeX's copyright and registered signs: a letter set inside its big circle, drawn just before
    // or just after it.
    const auto im_kreis = [&](const Zeichen& kreis, std::size_t j) -> char32_t {
        const Zeichen& l = chars[j];
        if (!bleibt[j] || l.text.size() != 1 || !selbe_zeile(kreis, l)) return 0;
        const double mx = (l.x0 + l.x1) / 2, my = (l.top + l.bottom) / 2;
        // The middle of the letter must lie strictly inside the circle's box; a letter merely
        // standing beside it is left alone.
        if (!(mx > kreis.x0 && mx < kreis.x1 && my > kreis.top && my < kreis.bottom)) return 0;
        const char32_t c = l.text[0];
        return c == U'c' || c == U'C' ? U'\u00A9' : c == U'r' || c == U'R' ? U'\u00AE' : 0;
    };
    for (std::size_t i = 0; i < chars.size(); ++i) {
        Zeichen& z = chars[i];
        if (z.text.size() != 1 || !bleibt[i]) continue;
        if (z.text[0] == U'\u25EF') {
            for (const std::size_t j : {i + 1, i - 1}) {
                if (j >= chars.size()) continue;  // i - 1 of the first wraps round
                if (const char32_t zeichen = im_kreis(z, j)) {
                    // The circle's entry takes the sign and keeps its own box; clearing the
                    // letter's flag also stops a later circle from using it again.
                    z.text.assign(1, zeichen);
                    bleibt[j] = false;
                    break;
                }
            }
        } else if ((z.text[0] == U'\u0338' || z.text[0] == U'\u0337') && i + 1 < chars.size()) {
            // A slash TeX sets over the next glyph (as for \not=): that glyph, struck (NFC
            // makes "=" with it "≠").
            Zeichen& n = chars[i + 1];
            const double toleranz = 0.1 * std::max(z.size, n.size);
            if (!n.text.empty() && selbe_zeile(z, n) && z.x0 >= n.x0 - toleranz && z.x0 <= n.x1 + toleranz) {
                // The slash is a combining mark and must follow its base character, although it
                // was drawn first.
                n.text = text::nfc(n.text + z.text);
                bleibt[i] = false;
            }
        }
    }
    return nur(std::move(chars), bleibt);
}

// Removes placeholders whole and unreadable characters singly: an entry with some readable text
// keeps that part, and one left with nothing goes. Entries that were empty from the start stay.
std::vector<Zeichen> _ohne_unlesbare_zeichen(std::vector<Zeichen> chars) {
    std::vector<bool> bleibt(chars.size(), true);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        Zeichen& z = chars[i];
        if (z.text.empty()) continue;
        if (_ist_platzhalter(z.text)) {
            bleibt[i] = false;
            continue;
        }
        std::u32string dargestellt = zeichen_darstellbar(z.text);
        if (dargestellt == z.text) continue;
        if (dargestellt.empty())
            bleibt[i] = false;
        else
            z.text = std::move(dargestellt);
    }
    return nur(std::move(chars), bleibt);
}

// zaehler may be null; otherwise its counts are added to, so one counter can serve several pages.
// Characters dropped for their direction are not counted, since vorher is taken after that step.
std::vector<Zeichen> seitenzeichen_bereinigt(const PageData& seite, Bereinigungszaehler* zaehler) {
    std::vector<Zeichen> chars = _drop_rotated_chars(seite.chars);
    std::size_t vorher = chars.size();
    chars = ohne_durchgestrichene_zeichen(std::move(chars), seite.lines, seite.rects);
    if (zaehler && chars.size() < vorher) (*zaehler)["streichung"] += static_cast<long>(vorher - chars.size());
    vorher = chars.size();
    chars = ohne_kommentarspalte(std::move(chars), seite.width);
    if (zaehler && chars.size() < vorher) (*zaehler)["kommentar"] += static_cast<long>(vorher - chars.size());
    if (zaehler) {
        // Placeholders must be counted here, after struck text and comments are gone and before
        // the last call removes them.
        const auto platzhalter = std::count_if(chars.begin(), chars.end(), [](const Zeichen& z) { return _ist_platzhalter(z.text); });
        if (platzhalter > 0) (*zaehler)["platzhalter"] += static_cast<long>(platzhalter);
    }
    return _ohne_unlesbare_zeichen(_ueberdrucke_vereinen(std::move(chars)));
}

// The result has one entry per page in the same order, each with the page's size and its werte
// beside the cleaned characters; no counts are kept on this path.
std::vector<BereinigteSeite> seitenzeichen_je_seite(const std::filesystem::path& pfad) {
    const auto seiten = pdf_page_data(pfad);
    std::vector<BereinigteSeite> aus;
    aus.reserve(seiten->size());
    for (const PageData& s : *seiten) aus.push_back({s.width, s.height, seitenzeichen_bereinigt(s), s.werte});
    return aus;
}

}  // namespace quarvel::reading

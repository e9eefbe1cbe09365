/*
 * Rewrites the segment lists of result paragraphs in place so that recognition differences appear
 * as unchanged text in the revised wording. _wortabstand_ausgleichen joins runs of changes that
 * differ in spacing only. _suppress_ocr_noise compares a neighbouring deletion and insertion word
 * by word through _ocr_noise_pair, which cuts each word pair down to its differing core and leaves
 * the verdict on plain letters to _verwechslung. Both passes build a new list and move over
 * whatever they do not merge.
 */
#include "quarvel/engine/ocrbereinigung.hpp"

#include <algorithm>
#include <array>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"

namespace quarvel::engine {

namespace {

// Each pair is listed once, since _verwechslung tries both directions. Entries must be lower case
// because the cores are lowered before the lookup.
constexpr std::array<std::pair<std::u32string_view, std::u32string_view>, 15> VERWECHSELBAR{{
    {U"f", U"t"}, {U"i", U"l"}, {U"c", U"e"}, {U"u", U"v"}, {U"v", U"y"}, {U"g", U"q"}, {U"rn", U"m"}, {U"cl", U"d"},
    {U"vv", U"w"}, {U".", U":"}, {U".", U","}, {U".", U"_"}, {U":", U";"}, {U"/", U"i"}, {U"/", U"l"},
}};
constexpr std::u32string_view SCHMUTZZEICHEN = U"il|.,'`\u00B4\u2018\u2019-\u2013 ";
// Tabs are left out on purpose of the comparison: ohne_abstaende keeps them, so a tab still counts
// as a difference.
constexpr std::u32string_view ABSTAENDE = U" \u00A0\u2007\u202F\u2009\u200A";

bool hat_ziffer(std::u32string_view t) {
    return std::any_of(t.begin(), t.end(), [](char32_t c) { return text::is_digit(c); });
}

bool aenderung(const Segment& s) { return s.op == "insert" || s.op == "delete"; }

bool mit_tab_oder_marke(std::u32string_view t) {
    return t.find(U'\t') != std::u32string_view::npos || t.find(PARA_BREAK) != std::u32string_view::npos;
}

std::u32string ohne_abstaende(std::u32string_view t) {
    std::u32string out;
    for (char32_t c : t)
        if (ABSTAENDE.find(c) == std::u32string_view::npos) out.push_back(c);
    return out;
}

}  // namespace

bool _verwechslung(std::u32string_view a, std::u32string_view b, std::u32string_view mid_a,
                   std::u32string_view mid_b) {
    // The longer word decides the minimum length, so "rnit" against "mit" is still considered.
    if (std::max(a.size(), b.size()) < VERWECHSLUNG_MINDESTLAENGE || mid_a.size() > 2 || mid_b.size() > 2)
        return false;
    const std::u32string ka = text::lower(mid_a), kb = text::lower(mid_b);
    if (ka == kb) return true;
    // One word has extra characters. They are forgiven only if all are dirt, as the full stop in
    // "vertrag." against "vertrag".
    if (ka.empty() != kb.empty()) {
        const std::u32string& rest = ka.empty() ? kb : ka;
        return std::all_of(rest.begin(), rest.end(),
                           [](char32_t c) { return SCHMUTZZEICHEN.find(c) != std::u32string_view::npos; });
    }
    return std::any_of(VERWECHSELBAR.begin(), VERWECHSELBAR.end(), [&](const auto& paar) {
        return (paar.first == ka && paar.second == kb) || (paar.first == kb && paar.second == ka);
    });
}

bool _ocr_noise_pair(std::u32string_view a, std::u32string_view b) {
    if (a == b) return true;
    // Comes after the identity test, so equal numbers pass, and before any tolerance, so "100" and
    // "1OO" remain a change.
    if (hat_ziffer(a) || hat_ziffer(b)) return false;
    const std::u32string fa = text::casefold(a), fb = text::casefold(b);
    if (fa == fb) return true;
    std::size_t vorn = 0;
    while (vorn < fa.size() && vorn < fb.size() && fa[vorn] == fb[vorn]) ++vorn;
    std::size_t hinten = 0;
    // The suffix is limited to what the prefix left over; otherwise "aaa" and "aa" would count
    // letters twice and the core lengths below would underflow.
    while (hinten < fa.size() - vorn && hinten < fb.size() - vorn &&
           fa[fa.size() - 1 - hinten] == fb[fb.size() - 1 - hinten])
        ++hinten;
    // For "kommen" and "komrnen" the prefix is "kom" and the suffix "en", which leaves the cores
    // "m" and "rn".
    const std::u32string_view ka = std::u32string_view(fa).substr(vorn, fa.size() - vorn - hinten);
    const std::u32string_view kb = std::u32string_view(fb).substr(vorn, fb.size() - vorn - hinten);
    if (ka.empty() && kb.empty()) return true;
    if (ka.size() > 3 || kb.size() > 3) return false;
    auto nicht_ascii = [](std::u32string_view t) {
        return std::any_of(t.begin(), t.end(), [](char32_t c) { return c > 0x7F; });
    };
    // A special letter in either core is accepted without the minimum length of _verwechslung, so
    // "für" and "fur" match. Cores of three characters can pass only here.
    if (nicht_ascii(ka) || nicht_ascii(kb)) return true;
    return _verwechslung(fa, fb, ka, kb);
}

void _wortabstand_ausgleichen(std::vector<DiffParagraph>& paragraphs) {
    for (auto& p : paragraphs) {
        auto& segs = p.segments;
        std::vector<Segment> out;
        out.reserve(segs.size());
        std::size_t k = 0;
        while (k < segs.size()) {
            if (!aenderung(segs[k])) {
                out.push_back(std::move(segs[k++]));
                continue;
            }
            // Index of the last change in the run. It advances on changes only, so an unchanged
            // segment at the end of the run is not drawn in.
            std::size_t letzte = k;
            for (std::size_t m = k + 1; m < segs.size(); ++m) {
                const Segment& s = segs[m];
                if (aenderung(s)) {
                    // Tabs and paragraph marks are structure, so a run must not extend across
                    // them.
                    if (mit_tab_oder_marke(s.text)) break;
                    letzte = m;
                } else if (s.op != "equal" || s.text.size() > ABSTAND_BRUECKE || mit_tab_oder_marke(s.text)) {
                    break;
                }
            }
            // A single change has no counterpart to compare with and is passed on.
            if (letzte > k) {
                std::u32string alt, neu;
                for (std::size_t m = k; m <= letzte; ++m) {
                    // Bridged unchanged segments go into both texts, which gives the complete old
                    // and new wording of the run.
                    if (segs[m].op != "insert") alt += segs[m].text;
                    if (segs[m].op != "delete") neu += segs[m].text;
                }
                const std::u32string a = ohne_abstaende(alt);
                // "ist zur" and "istzur" agree without spaces and become one segment "istzur". A
                // run of spaces alone is left as a change.
                if (!a.empty() && a == ohne_abstaende(neu)) {
                    out.push_back(_segment("equal", neu));
                    k = letzte + 1;
                    continue;
                }
            }
            // If the run does not match, only its first segment is passed on, and the next round
            // tries a shorter run starting one later.
            out.push_back(std::move(segs[k++]));
        }
        segs = std::move(out);
    }
}

void _suppress_ocr_noise(std::vector<DiffParagraph>& paragraphs) {
    for (auto& p : paragraphs) {
        auto& segs = p.segments;
        std::vector<Segment> out;
        out.reserve(segs.size());
        std::size_t k = 0;
        while (k < segs.size()) {
            if (k + 1 < segs.size()) {
                const Segment &a = segs[k], &b = segs[k + 1];
                // Either order of the two is accepted, but they must be direct neighbours.
                if (((a.op == "delete" && b.op == "insert") || (a.op == "insert" && b.op == "delete")) &&
                    !a.text.empty() && !b.text.empty()) {
                    const Segment& del = a.op == "delete" ? a : b;
                    const Segment& ins = a.op == "insert" ? a : b;
                    const auto wa = text::split(del.text), wb = text::split(ins.text);
                    // Words are paired by position, so unequal word counts rule out a match, and
                    // one failing pair keeps the whole change.
                    bool rauschen = !wa.empty() && wa.size() == wb.size();
                    for (std::size_t w = 0; w < wa.size() && rauschen; ++w) rauschen = _ocr_noise_pair(wa[w], wb[w]);
                    if (rauschen) {
                        out.push_back(_segment("equal", ins.text));
                        k += 2;
                        continue;
                    }
                }
            }
            out.push_back(std::move(segs[k++]));
        }
        segs = std::move(out);
    }
}

}  // namespace quarvel::engine

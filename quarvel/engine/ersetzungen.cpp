/*
 * Rebuilds the segment lists of result paragraphs in two independent passes. The refining pass
 * hands a deletion with an insertion right behind it to _split_common, which tries three cuts in
 * turn: punctuation alone, two whole list numbers, then shared text at both ends. Shared text is
 * measured character by character and then pulled back to a word boundary valid in both versions.
 * The merging pass works the other way, gathering the stretch between two fixed segments into one
 * deletion and one insertion. No state passes from one paragraph to the next.
 */
#include "quarvel/engine/ersetzungen.hpp"

#include <algorithm>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "quarvel/engine/tokens.hpp"

namespace quarvel::engine {

namespace {

bool hat_alnum(std::u32string_view t) {
    return std::any_of(t.begin(), t.end(), [](char32_t c) { return text::is_alnum(c); });
}

// Equal characters are counted first, then the cut steps back until it splits no word in either
// text. "der Hund" and "der Hase" share five characters, but position 5 lies inside a word, so the
// result is 4. "Vertrag" and "Vertrieb" share five and fall back to 0.
std::size_t gemeinsamer_anfang(std::u32string_view a, std::u32string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    while (n > 0 && !(_is_boundary(a, n) && _is_boundary(b, n))) --n;
    return n;
}

// Counts from the end, so the cut to test lies at size minus n. "alte Frist" and "neue Frist"
// agree on seven characters; the step back gives 6, the blank and the last word.
std::size_t gemeinsames_ende(std::u32string_view a, std::u32string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
    while (n > 0 && !(_is_boundary(a, a.size() - n) && _is_boundary(b, b.size() - n))) --n;
    return n;
}

// A short common piece holding a letter or digit is refused, since it would scatter crumbs through
// a replacement: "in " fails with three characters, while ", " passes.
bool genug(std::u32string_view t) { return t.size() >= MIN_COMMON || (!t.empty() && !hat_alnum(t)); }

}  // namespace

bool _is_boundary(std::u32string_view t, std::size_t pos) {
    // Both text ends count as boundaries, which also keeps the two index accesses below in range.
    if (pos == 0 || pos >= t.size()) return true;
    return !(text::is_alnum(t[pos - 1]) && text::is_alnum(t[pos]));
}

std::u32string _common_prefix_at_boundary(std::u32string_view a, std::u32string_view b) {
    const auto p = a.substr(0, gemeinsamer_anfang(a, b));
    return genug(p) ? std::u32string(p) : std::u32string();
}

std::u32string _common_suffix_at_boundary(std::u32string_view a, std::u32string_view b) {
    const auto s = a.substr(a.size() - gemeinsames_ende(a, b));
    return genug(s) ? std::u32string(s) : std::u32string();
}

std::pair<std::size_t, std::size_t> _rohe_raender(std::u32string_view a, std::u32string_view b) {
    const std::size_t p = gemeinsamer_anfang(a, b);
    // The end is measured on what the start left over, so the two can't overlap. For "a a" and "a
    // a a" the start takes 3 and the end 0; measured on the full texts the end would be 3 as well,
    // and the core lengths computed from the sizes would wrap around.
    return {p, gemeinsames_ende(a.substr(p), b.substr(p))};
}

std::optional<std::vector<Segment>> _satzzeichen_unterschied(std::u32string_view alt, std::u32string_view neu) {
    const auto [p, s] = _rohe_raender(alt, neu);
    if (p == 0 && s == 0) return std::nullopt;
    const auto kern_alt = alt.substr(p, alt.size() - p - s), kern_neu = neu.substr(p, neu.size() - p - s);
    // A letter or digit in either core means that wording changed, which is left to the caller.
    // "Hund, der" against "Hund der" has the cores "," and nothing, giving "Hund" unchanged, ","
    // deleted and " der" unchanged.
    if (hat_alnum(kern_alt) || hat_alnum(kern_neu)) return std::nullopt;
    if (kern_alt.empty() && kern_neu.empty()) return std::vector<Segment>{_segment("equal", alt)};
    std::vector<Segment> out;
    if (p > 0) out.push_back(_segment("equal", alt.substr(0, p)));
    if (!kern_alt.empty()) out.push_back(_segment("delete", kern_alt));
    if (!kern_neu.empty()) out.push_back(_segment("insert", kern_neu));
    if (s > 0) out.push_back(_segment("equal", alt.substr(alt.size() - s)));
    return out;
}

std::vector<Segment> _split_common(std::u32string_view alt, std::u32string_view neu) {
    // Comes first because it accepts shared ends of any length, whereas the trimming below drops
    // those that genug refuses. "a)" against "a." thus keeps its single letter unchanged.
    if (auto r = _satzzeichen_unterschied(alt, neu)) return *r;
    // Brackets alone satisfy genug, so without this branch a bracketed number could be cut apart
    // around its digits.
    if (_is_enum_token(text::strip(alt)) && _is_enum_token(text::strip(neu)))
        return {_segment("delete", alt), _segment("insert", neu)};
    const std::u32string anfang = _common_prefix_at_boundary(alt, neu);
    const auto ra = alt.substr(anfang.size()), rn = neu.substr(anfang.size());
    const std::u32string ende = _common_suffix_at_boundary(ra, rn);
    const auto ka = ra.substr(0, ra.size() - ende.size()), kn = rn.substr(0, rn.size() - ende.size());
    std::vector<Segment> out;
    if (ka.empty() && kn.empty() && (!anfang.empty() || !ende.empty())) return {_segment("equal", anfang + ende)};
    if (!anfang.empty()) out.push_back(_segment("equal", anfang));
    if (!ka.empty()) out.push_back(_segment("delete", ka));
    if (!kn.empty()) out.push_back(_segment("insert", kn));
    if (!ende.empty()) out.push_back(_segment("equal", ende));
    if (out.empty()) return {_segment("delete", alt), _segment("insert", neu)};
    return out;
}

void _refine_replacements(std::vector<DiffParagraph>& paragraphs) {
    for (auto& p : paragraphs) {
        std::vector<Segment> out;
        auto& segs = p.segments;
        for (std::size_t k = 0; k < segs.size(); ++k) {
            if (segs[k].op == "delete" && k + 1 < segs.size() && segs[k + 1].op == "insert") {
                // Just the two texts go in, so anything else attached to the old pair is not
                // carried into the new segments.
                for (auto& s : _split_common(segs[k].text, segs[k + 1].text)) out.push_back(std::move(s));
                ++k;
                continue;
            }
            out.push_back(std::move(segs[k]));
        }
        segs = std::move(out);
    }
}

void _merge_fragmented_replacements(std::vector<DiffParagraph>& paragraphs) {
    for (auto& p : paragraphs) {
        auto& segs = p.segments;
        // A merge needs three deletions and three insertions, so a list this short can't contain
        // one.
        if (segs.size() < FRAG_MERGE_MIN_SEGMENTE) continue;
        auto schranke = [](const Segment& s) {
            return s.move_id != 0 || s.op == "move_from" || s.op == "move_to" || s.fmt_changed ||
                   (s.op == "equal" && !text::is_space(s.text));
        };
        std::vector<Segment> out;
        std::size_t k = 0;
        while (k < segs.size()) {
            if (schranke(segs[k])) {
                out.push_back(segs[k++]);
                continue;
            }
            // The segment at k is no barrier, so the stretch holds at least one element and the
            // outer loop advances.
            std::size_t e = k;
            while (e < segs.size() && !schranke(segs[e])) ++e;
            const auto dels = std::count_if(segs.begin() + static_cast<long>(k), segs.begin() + static_cast<long>(e),
                                            [](const Segment& s) { return s.op == "delete"; });
            const auto inss = std::count_if(segs.begin() + static_cast<long>(k), segs.begin() + static_cast<long>(e),
                                            [](const Segment& s) { return s.op == "insert"; });
            // Blanks between the pieces join both texts. Deletions "a", "b", "c" alternating with
            // insertions "x", "y", "z" and two blanks make eight segments, which become the
            // deletion "a b c" and the insertion "x y z". A blank at the edge of the stretch is
            // absorbed too.
            if (static_cast<std::size_t>(std::min(dels, inss)) >= FRAG_MERGE_MIN_PAIRS) {
                std::u32string alt, neu;
                for (std::size_t m = k; m < e; ++m) {
                    if (segs[m].op != "insert") alt += segs[m].text_alt();
                    if (segs[m].op != "delete") neu += segs[m].text;
                }
                if (!alt.empty()) out.push_back(_segment("delete", alt));
                if (!neu.empty()) out.push_back(_segment("insert", neu));
            } else {
                for (std::size_t m = k; m < e; ++m) out.push_back(segs[m]);
            }
            k = e;
        }
        // A merge replaces at least six segments with at most two, so an equal count means that
        // nothing was merged and the old list can stay.
        if (out.size() != segs.size()) segs = std::move(out);
    }
}

}  // namespace quarvel::engine

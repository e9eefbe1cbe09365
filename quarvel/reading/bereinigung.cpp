/*
 * Turns raw reader text into paragraph text in four variants that differ in how they treat tabs,
 * line breaks and cell boundaries. Each variant unifies the special characters first, then
 * squeezes runs in one pass, and finally trims and composes the result. The unifying has to come
 * first, because the later scans test only for U+0020 and tab. strip_pairs works on the finished
 * paragraphs and keeps texts and formats in step.
 */
#include "quarvel/reading/bereinigung.hpp"

#include "quarvel/base/text.hpp"

namespace quarvel::reading {

namespace {

// The common first step: separators, no-break spaces and (unless kept) line breaks to blanks,
// no byte-order marks.
std::u32string vereinheitlichen(std::u32string_view text, bool umbrueche = false) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Dropped before runs are squeezed, so blanks on both sides of a mark meet and become one.
        if (c == U'\uFEFF') continue;
        const bool blank = c == U'\u00A0' || c == U'\u2028' || c == U'\u2029' || (c == U'\v' && !umbrueche);
        out.push_back(blank ? U' ' : c);
    }
    return out;
}

bool ist_blank_oder_tab(char32_t c) { return c == U' ' || c == U'\t'; }

}  // namespace

std::u32string clean_text(std::u32string_view text) {
    const std::u32string ein = vereinheitlichen(text);
    std::u32string out;
    for (std::size_t i = 0; i < ein.size();) {
        if (ist_blank_oder_tab(ein[i])) {
            while (i < ein.size() && ist_blank_oder_tab(ein[i])) ++i;
            out.push_back(U' ');
        } else {
            out.push_back(ein[i++]);
        }
    }
    return text::nfc(text::strip(out));
}

std::u32string clean_text_keep_breaks(std::u32string_view text) {
    const std::u32string ein = vereinheitlichen(text, true);
    std::u32string out;
    // A blank is written only if the last character written is not one. Tabs and breaks interrupt
    // a run, so blanks on both sides of a tab leave one on each side.
    for (std::size_t i = 0; i < ein.size(); ++i)
        if (ein[i] != U' ' || out.empty() || out.back() != U' ') out.push_back(ein[i]);
    return text::nfc(text::strip(out));
}

std::u32string clean_text_keep_tabs(std::u32string_view text) {
    const std::u32string ein = vereinheitlichen(text);
    std::u32string out;
    for (std::size_t i = 0; i < ein.size();) {
        if (!ist_blank_oder_tab(ein[i])) {
            out.push_back(ein[i++]);
            continue;
        }
        // Looks past the blanks to see whether a tab follows, which decides what the whole run
        // becomes: "a  \t \tb" gives "a\tb", while "a  b" gives "a b".
        std::size_t ende = i;
        while (ende < ein.size() && ein[ende] == U' ') ++ende;
        if (ende < ein.size() && ein[ende] == U'\t') {
            while (ende < ein.size() && ist_blank_oder_tab(ein[ende])) ++ende;
            out.push_back(U'\t');
        } else {
            out.push_back(U' ');
        }
        i = ende;
    }
    return text::nfc(text::strip(out));
}

std::u32string clean_text_keep_cells(std::u32string_view text) {
    const std::u32string ein = vereinheitlichen(text);
    std::u32string out;
    // Blanks next to a tab vanish but each tab is written: "a  \t\t b" becomes "a\t\tb", three
    // cells with an empty one in the middle.
    for (std::size_t i = 0; i < ein.size();) {
        if (ein[i] == U'\t') {
            while (!out.empty() && out.back() == U' ') out.pop_back();
            out.push_back(U'\t');
            ++i;
            while (i < ein.size() && ein[i] == U' ') ++i;
        } else if (ein[i] == U' ') {
            while (i < ein.size() && ein[i] == U' ') ++i;
            if (i == ein.size() || ein[i] != U'\t') out.push_back(U' ');
        } else {
            out.push_back(ein[i++]);
        }
    }
    // Trimming tabs here would remove empty outer cells and shift the columns.
    return text::nfc(text::strip(out, U" "));
}

std::pair<std::vector<std::u32string>, std::vector<engine::ParaFormat>> strip_pairs(std::vector<Absatzpaar>& pairs) {
    while (!pairs.empty() && pairs.back().first.empty()) pairs.pop_back();
    // A list of nothing but empty pairs is already empty here, so the erase below removes nothing.
    std::size_t anfang = 0;
    while (anfang < pairs.size() && pairs[anfang].first.empty()) ++anfang;
    pairs.erase(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(anfang));
    std::pair<std::vector<std::u32string>, std::vector<engine::ParaFormat>> out;
    out.first.reserve(pairs.size());
    out.second.reserve(pairs.size());
    for (const auto& [text_wert, format] : pairs) {
        out.first.push_back(text_wert);
        out.second.push_back(format);
    }
    return out;
}

}  // namespace quarvel::reading

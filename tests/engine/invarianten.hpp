// Checks every comparison result must pass, shared by the engine tests and the corpus tests.
//
// - The revised side rebuilt from the result (new wording of the paragraphs, a paragraph whose
//   mark was deleted joined to the next) equals the revised paragraphs exactly; in
//   recognition-tolerant comparisons up to the inserted noise tokens they drop.
// - The original side rebuilt the same way (a paragraph with an inserted mark joined to the
//   next) holds the original's text up to what the comparison deliberately does not keep:
//   whitespace (equal stretches show the revised spacing, the word stream drops the
//   original's paragraph breaks inside unchanged text) and punctuation under
//   ignore_punctuation; letter case and typographic variants are the original's own. In
//   recognition-tolerant comparisons misreadings show the revised reading and noise is
//   dropped, so the original side is not checked there; nor is it where contents lines lost
//   their old page number on purpose (the evidence warning says so).
// - Segments are in canonical shape and carry text; the change list is numbered 1..n, points
//   at existing paragraphs that hold what it reports (listenbelege.hpp) and holds no
//   paragraph-mark entries; the word totals are right.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/absatzschluessel.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/engine/nachsicht.hpp"
#include "quarvel/engine/tokens.hpp"
#include "quarvel/frame/i18n.hpp"
#include "tests/engine/listenbelege.hpp"

namespace quarvel::testing {

inline std::vector<std::u32string> rebuilt_side(const engine::CompareResult& r, bool neu) {
    std::vector<std::u32string> out;
    std::u32string acc;
    for (const auto& p : r.paragraphs) {
        acc += neu ? p.plain_new() : p.plain_old();
        if (p.break_op != (neu ? "delete" : "insert")) {
            out.push_back(acc);
            acc.clear();
        }
    }
    if (!acc.empty()) out.push_back(acc);
    return out;
}

// The original's text as far as the comparison keeps it.
inline std::u32string vergleichsform(const std::vector<std::u32string>& paragraphs, const engine::CompareOptions& o) {
    std::u32string alles;
    for (const auto& p : paragraphs) alles += p;
    std::u32string out;
    for (char32_t c : alles) {
        if (text::is_space(c)) continue;
        if (o.ignore_punctuation && !text::is_word(c)) continue;
        out.push_back(c);
    }
    return out;
}

// The inputs and the result paragraphs, one line each, for failure messages.
inline std::string beschreibung(const std::vector<std::u32string>& alt, const std::vector<std::u32string>& neu,
                                const engine::CompareResult& r) {
    std::string out = "old:\n";
    for (const auto& p : alt) out += "  [" + text::to_utf8(p) + "]\n";
    out += "new:\n";
    for (const auto& p : neu) out += "  [" + text::to_utf8(p) + "]\n";
    out += "result:\n";
    for (const auto& p : r.paragraphs) {
        out += "  " + p.break_op + ":";
        for (const auto& s : p.segments) out += " " + s.op.substr(0, 3) + "{" + text::to_utf8(s.text) + "}";
        out += "\n";
    }
    return out;
}

// Recognition-tolerant comparisons drop inserted noise tokens: the words of each paragraph
// without them.
inline std::vector<std::u32string> ohne_rauschen(const std::vector<std::u32string>& paragraphs) {
    std::vector<std::u32string> out;
    for (const auto& p : paragraphs) {
        std::vector<std::u32string> w;
        for (auto& x : text::split(p))
            if (!engine::_erkennungsrauschen_token(x)) w.push_back(std::move(x));
        out.push_back(text::join(w, U" "));
    }
    return out;
}

// The evidence warning names contents lines shown with their new page number only.
inline bool seitenzahlen_verworfen(const engine::CompareResult& r) {
    const std::string text = tr("nachweis_seitenzahl", "de", {{"n", 7}});
    const std::string vorn = text.substr(0, text.find('7'));
    return std::any_of(r.warnings.begin(), r.warnings.end(),
                       [&](const std::string& w) { return w.find(vorn) != std::string::npos; });
}

inline ::testing::AssertionResult invarianten(const std::vector<std::u32string>& alt,
                                              const std::vector<std::u32string>& neu, const engine::CompareResult& r,
                                              const engine::CompareOptions& o = {}) {
    if (o.ocr_tolerant && ohne_rauschen(rebuilt_side(r, true)) != ohne_rauschen(neu))
        return ::testing::AssertionFailure() << "revised side differs beyond recognition noise";
    const auto neu_seite = o.ocr_tolerant ? neu : rebuilt_side(r, true);
    if (neu_seite != neu) {
        std::size_t k = 0;
        while (k < neu.size() && k < neu_seite.size() && neu[k] == neu_seite[k]) ++k;
        return ::testing::AssertionFailure()
               << "revised side differs at paragraph " << k << " (" << neu_seite.size() << " rebuilt, " << neu.size()
               << " given): '" << (k < neu_seite.size() ? text::to_utf8(neu_seite[k]) : "") << "' vs '"
               << (k < neu.size() ? text::to_utf8(neu[k]) : "") << "'";
    }
    if (!o.ocr_tolerant && !seitenzahlen_verworfen(r)) {
        const auto a = vergleichsform(alt, o), b = vergleichsform(rebuilt_side(r, false), o);
        if (a != b) {
            std::size_t k = 0;
            while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
            return ::testing::AssertionFailure()
                   << "original side differs near '" << text::to_utf8(a.substr(k >= 30 ? k - 30 : 0, 60)) << "' vs '"
                   << text::to_utf8(b.substr(k >= 30 ? k - 30 : 0, 60)) << "'";
        }
    }
    for (std::size_t pi = 0; pi < r.paragraphs.size(); ++pi) {
        const auto& segs = r.paragraphs[pi].segments;
        for (std::size_t k = 0; k < segs.size(); ++k) {
            if (segs[k].text.empty()) return ::testing::AssertionFailure() << "empty segment in paragraph " << pi;
            if (k > 0 && segs[k].op == segs[k - 1].op && segs[k].move_id == segs[k - 1].move_id &&
                segs[k].fmt_changed == segs[k - 1].fmt_changed)
                return ::testing::AssertionFailure() << "segments not coalesced in paragraph " << pi;
        }
    }
    for (std::size_t k = 0; k < r.changes.size(); ++k) {
        const auto& c = r.changes[k];
        if (c.number != static_cast<int>(k) + 1)
            return ::testing::AssertionFailure() << "change " << k << " numbered " << c.number;
        if (c.paragraph_index < 1 || c.paragraph_index > static_cast<int>(r.paragraphs.size()))
            return ::testing::AssertionFailure()
                   << "change " << c.number << " points at paragraph " << c.paragraph_index;
        if (c.kind == "pbreak_ins" || c.kind == "pbreak_del")
            return ::testing::AssertionFailure() << "paragraph-mark entry left in the list";
    }
    if (auto b = liste_belegt(r); !b) return b;
    long woerter_neu = 0;
    for (const auto& p : neu) woerter_neu += static_cast<long>(text::split(p).size());
    if (woerter_neu != r.words_total_new)
        return ::testing::AssertionFailure() << "words_total_new " << r.words_total_new;
    return ::testing::AssertionSuccess();
}

}  // namespace quarvel::testing

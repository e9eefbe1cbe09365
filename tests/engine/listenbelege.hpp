// Every change-list entry must point at a result paragraph that really holds what it reports:
// the sentence texts of a wording entry stand in that paragraph's old and new wording (each with
// the paragraph's move pieces), its cores
// in its deleted and inserted segments; a format entry's texts in its flagged segments; a move
// lands there; numbering and style entries without wording sit on a paragraph with that marker.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/records.hpp"

namespace quarvel::testing {

inline std::u32string zusammengezogen(std::u32string_view t) {
    std::u32string ohne(t);
    for (auto& c : ohne)
        if (c == engine::PARA_BREAK) c = U' ';
    return text::join(text::split(ohne), U" ");
}

inline std::u32string segmenttexte(const engine::DiffParagraph& p, std::string_view op) {
    std::u32string t;
    for (const auto& s : p.segments)
        if (s.op == op) t += s.text + U" ";
    return zusammengezogen(t);
}

// The text without a trailing cut mark.
inline std::u32string ohne_kuerzung(std::u32string t) {
    if (text::ends_with(t, U" [...]")) t.resize(t.size() - 6);
    return t;
}

inline bool enthaelt_teile(std::u32string_view ganz, std::u32string_view kern) {
    for (const auto& teil : text::split(kern, U" … "))
        if (!teil.empty() && !text::contains(ganz, zusammengezogen(teil))) return false;
    return true;
}

inline ::testing::AssertionResult belegt(const engine::ChangeRecord& c, const engine::DiffParagraph& p) {
    auto fehler = [&](const char* was) {
        return ::testing::AssertionFailure()
               << "change " << c.number << " (" << c.kind << ") " << was << " not in paragraph " << c.paragraph_index
               << ": '" << text::to_utf8(c.old_text) << "' -> '" << text::to_utf8(c.new_text) << "'";
    };
    const std::u32string neu = zusammengezogen(p.plain_new());
    if (c.kind == "format") {
        std::u32string markiert;
        for (const auto& s : p.segments)
            if (s.fmt_changed) markiert += s.text_alt() + U" ";
        if (!enthaelt_teile(zusammengezogen(markiert), c.old_text.size() >= 400 ? U"" : c.old_text))
            return fehler("format text");
        return ::testing::AssertionSuccess();
    }
    if (c.kind == "stylechange") return p.style_changed ? ::testing::AssertionSuccess() : fehler("style change");
    if (c.kind == "numbering" && c.old_text.empty() && c.new_text.empty())
        return p.numbering_changed ? ::testing::AssertionSuccess() : fehler("numbering change");
    if (c.kind == "move") {
        if (!text::contains(neu, zusammengezogen(c.new_text))) return fehler("moved text");
        return ::testing::AssertionSuccess();
    }
    // Numbering and form-only entries may carry the raw changed words instead of the sentence.
    // A sentence takes the move pieces inside it on both sides; the old side spells unchanged
    // text as the original does.
    const bool roh = c.kind == "numbering" || c.kind == "schreibweise";
    auto seite = [&](std::string_view eigene) {
        std::u32string t;
        for (const auto& s : p.segments)
            if (s.op == "equal" && eigene == "delete")
                t += s.text_alt();
            else if (s.op == "equal" || s.op == eigene || s.op == "move_from" || s.op == "move_to")
                t += s.text;
        return zusammengezogen(t);
    };
    if (!roh && !text::contains(seite("delete"), zusammengezogen(ohne_kuerzung(c.old_text))))
        return fehler("old sentence");
    if (!roh && !text::contains(seite("insert"), zusammengezogen(ohne_kuerzung(c.new_text))))
        return fehler("new sentence");
    if (!enthaelt_teile(segmenttexte(p, "delete"), c.kern_alt)) return fehler("deleted core");
    if (!enthaelt_teile(segmenttexte(p, "insert"), c.kern_neu)) return fehler("inserted core");
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult liste_belegt(const engine::CompareResult& r) {
    for (const auto& c : r.changes) {
        if (c.paragraph_index < 1 || c.paragraph_index > static_cast<int>(r.paragraphs.size()))
            return ::testing::AssertionFailure()
                   << "change " << c.number << " points at paragraph " << c.paragraph_index;
        if (auto b = belegt(c, r.paragraphs[static_cast<std::size_t>(c.paragraph_index) - 1]); !b) return b;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace quarvel::testing

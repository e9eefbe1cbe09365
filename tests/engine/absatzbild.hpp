// Hand-built result paragraphs and a compact picture of them for the tests of the passes that
// rewrite segments: "equ{text}", "del{text}", "mov3{text}" (move pieces with their number), and
// " | " between paragraphs.
#pragma once
#include <string>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"

namespace quarvel::testing {

inline engine::Segment bewegt(std::string op, std::u32string_view t, int id) {
    engine::Segment s = engine::_segment(std::move(op), t);
    s.move_id = id;
    return s;
}

inline std::vector<engine::DiffParagraph> absaetze(std::vector<std::vector<engine::Segment>> segs) {
    std::vector<engine::DiffParagraph> out(segs.size());
    for (std::size_t k = 0; k < segs.size(); ++k) out[k].segments = std::move(segs[k]);
    return out;
}

inline std::string bild(const engine::DiffParagraph& p) {
    std::string out;
    for (const auto& s : p.segments)
        out += s.op.substr(0, 3) + (s.move_id ? std::to_string(s.move_id) : "") + "{" + text::to_utf8(s.text) + "}";
    return out;
}

inline std::string bild(const std::vector<engine::DiffParagraph>& p) {
    std::string out;
    for (std::size_t k = 0; k < p.size(); ++k) out += (k ? " | " : "") + bild(p[k]);
    return out;
}

}  // namespace quarvel::testing

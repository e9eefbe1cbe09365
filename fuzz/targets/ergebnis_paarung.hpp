// A comparison result made up from two lists of paragraph texts for the fuzz targets that apply
// results to foreign parts: the texts are paired by position, the input's bytes choosing for each
// pair whether it stays, is reworded (the old text deleted, the new one inserted) or stands on
// one side alone; the leftovers of the longer side stand alone.
#pragma once

#include <string>
#include <vector>

#include "quarvel/engine/records.hpp"
#include "wml_teil.hpp"

namespace fuzz {

inline quarvel::engine::Segment seg(const char* op, std::u32string text) {
    quarvel::engine::Segment s;
    s.op = op;
    s.text = std::move(text);
    return s;
}

inline quarvel::engine::CompareResult ergebnis(const std::vector<std::u32string>& alt,
                                               const std::vector<std::u32string>& neu, Wahl& wahl) {
    quarvel::engine::CompareResult r;
    std::size_t i = 0, j = 0;
    while (i < alt.size() || j < neu.size()) {
        quarvel::engine::DiffParagraph p;
        const unsigned art = wahl.zahl(4);
        if (j >= neu.size() || (i < alt.size() && art == 2)) {
            p.break_op = "delete";
            p.segments.push_back(seg("delete", alt[i++]));
        } else if (i >= alt.size() || art == 3) {
            p.break_op = "insert";
            p.segments.push_back(seg("insert", neu[j++]));
        } else if (art == 0 && alt[i] == neu[j]) {
            p.segments.push_back(seg("equal", neu[j]));
            ++i, ++j;
        } else {
            if (!alt[i].empty()) p.segments.push_back(seg("delete", alt[i]));
            if (!neu[j].empty()) p.segments.push_back(seg("insert", neu[j]));
            ++i, ++j;
        }
        p.suppress_break_mark = wahl.zahl(8) == 0;
        r.paragraphs.push_back(std::move(p));
    }
    return r;
}

}  // namespace fuzz

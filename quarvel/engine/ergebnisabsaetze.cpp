#include "quarvel/engine/ergebnisabsaetze.hpp"

#include "quarvel/base/text.hpp"

namespace quarvel::engine {

namespace {

bool spell(const Segment& s) {
    if (!s.runs) return false;
    std::u32string t;
    for (const auto& r : *s.runs) t += r.first;
    return t == s.text;
}

// Whitespace shared by both versions may join an insertion; joined to a deletion it would be
// missing from the revised wording.
bool hinzufuegend(const std::string& op) { return op == "insert" || op == "move_to"; }

}  // namespace

std::string op_name(Tag op) {
    switch (op) {
        case Tag::insert:
            return "insert";
        case Tag::delete_:
            return "delete";
        default:
            return "equal";
    }
}

Segment _segment(std::string op, std::u32string_view t) {
    Segment s;
    s.op = std::move(op);
    s.text = std::u32string(t);
    return s;
}

std::vector<DiffParagraph> _stream_to_paragraphs(const Tokenstrom& stream) {
    std::vector<DiffParagraph> out;
    // The tokens of the current paragraph: operation and token. One segment per token would
    // cost an allocation per word; the tokens are brought into the shape _coalesce gives
    // segments first, and only the merged stretches become segments.
    std::vector<std::pair<Tag, const StromToken*>> toks;
    auto schliessen = [&](Tag mark) {
        for (std::size_t k = 1; k + 1 < toks.size(); ++k) {
            auto& t = toks[k];
            const std::u32string& w = t.second->token;
            if (t.first != Tag::equal || w.empty() || !text::is_space(w)) continue;
            if (toks[k - 1].first == toks[k + 1].first && toks[k - 1].first == Tag::insert) t.first = Tag::insert;
        }
        DiffParagraph p;
        for (std::size_t k = 0; k < toks.size();) {
            std::size_t e = k;
            std::u32string t;
            bool anders = false;  // an unchanged token the original spells otherwise
            for (; e < toks.size() && toks[e].first == toks[k].first; ++e) {
                t += toks[e].second->token;
                anders = anders || (toks[e].first == Tag::equal && toks[e].second->original);
            }
            p.segments.push_back(_segment(op_name(toks[k].first), t));
            if (anders) {
                Originalstuecke& stuecke = p.segments.back().original.emplace();
                for (std::size_t m = k; m < e; ++m)
                    stuecke.emplace_back(toks[m].second->token, toks[m].second->original.value_or(toks[m].second->token));
            }
            k = e;
        }
        p.break_op = op_name(mark);
        out.push_back(std::move(p));
        toks.clear();
    };
    bool offen = false;
    for (const auto& t : stream) {
        if (t.token.size() == 1 && t.token[0] == PARA_BREAK) {
            schliessen(t.op);
            offen = false;
            continue;
        }
        toks.emplace_back(t.op, &t);
        offen = true;
    }
    if (offen) schliessen(Tag::equal);
    return out;
}

void _coalesce(std::vector<DiffParagraph>& paragraphs) {
    for (auto& p : paragraphs) {
        auto& segs = p.segments;
        for (std::size_t k = 1; k + 1 < segs.size(); ++k) {
            Segment& s = segs[k];
            if (s.op != "equal" || s.text.empty() || !text::is_space(s.text)) continue;
            if (segs[k - 1].op == segs[k + 1].op && hinzufuegend(segs[k - 1].op)) s.op = segs[k - 1].op;
        }
        std::vector<Segment> kept;
        kept.reserve(segs.size());
        for (auto& s : segs) {
            if (!kept.empty()) {
                Segment& last = kept.back();
                if (last.op == s.op && last.move_id == s.move_id && last.fmt_changed == s.fmt_changed) {
                    if (last.runs || s.runs) {
                        if (last.runs && s.runs && spell(last) && spell(s))
                            last.runs->insert(last.runs->end(), s.runs->begin(), s.runs->end());
                        else
                            last.runs.reset();
                    }
                    _original_anhaengen(last, s);
                    last.text += s.text;
                    continue;
                }
            }
            kept.push_back(std::move(s));
        }
        segs = std::move(kept);
    }
}

void _suppress_blank_line_marks(std::vector<DiffParagraph>& paragraphs) {
    for (auto& p : paragraphs) {
        if (p.break_op == "equal") continue;
        bool leer = true;
        for (const auto& s : p.segments)
            if (!s.text.empty() && !text::is_space(s.text)) leer = false;
        if (leer) p.suppress_break_mark = true;
    }
}

void _suppress_ocr_break_marks(std::vector<DiffParagraph>& paragraphs) {
    for (auto& p : paragraphs)
        if (p.break_op != "equal") p.suppress_break_mark = true;
}

}  // namespace quarvel::engine

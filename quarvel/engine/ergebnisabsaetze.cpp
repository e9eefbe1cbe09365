#include "quarvel/engine/ergebnisabsaetze.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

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

namespace quarvel::engine {

namespace {

std::size_t nicht_leer(std::u32string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char32_t c) { return !text::is_space(c); }));
}

// The position in s right after its n-th character that is no white space (0 for n = 0).
std::size_t nach_zeichen(std::u32string_view s, std::size_t n) {
    std::size_t i = 0;
    for (; i < s.size() && n > 0; ++i)
        if (!text::is_space(s[i])) --n;
    return i;
}

std::u32string ohne_leerraum(std::u32string_view s) {
    std::u32string aus;
    for (const char32_t c : s)
        if (!text::is_space(c)) aus += c;
    return aus;
}

// The characters of the original wording a segment holds that are no white space.
std::size_t alte_zeichen(const Segment& s) {
    if (s.op == "equal") return nicht_leer(s.text_alt());
    if (s.op == "delete" || s.op == "move_from") return nicht_leer(s.text);
    return 0;
}

// Where in the segment's text to cut so that n of its original characters (no white space) lie
// before the cut: inside an unchanged segment with other original spellings at the end of the
// piece that reaches n (inside it when both spellings are equally long).
std::size_t schnittstelle(const Segment& s, std::size_t n) {
    if (s.op != "equal" || !s.original) return nach_zeichen(s.text, n);
    std::size_t pos = 0, gezaehlt = 0;
    for (const auto& [neu, alt] : *s.original) {
        const std::size_t k = nicht_leer(alt);
        if (gezaehlt + k < n) {
            gezaehlt += k, pos += neu.size();
            continue;
        }
        return pos + (neu.size() == alt.size() ? nach_zeichen(alt, n - gezaehlt) : neu.size());
    }
    return pos;
}

// The segment cut at a position of its text into two of the same kind; character runs go.
std::pair<Segment, Segment> segment_teilen(const Segment& s, std::size_t pos) {
    Segment a = s, b = s;
    a.text = s.text.substr(0, pos);
    b.text = s.text.substr(pos);
    a.runs.reset(), b.runs.reset();
    if (s.original) {
        a.original = _original_ausschnitt(s, 0, pos);
        b.original = _original_ausschnitt(s, pos, s.text.size());
    }
    return {std::move(a), std::move(b)};
}

// The paragraph cut after n characters of its original wording: the part before (returned) takes
// a deleted mark, the rest stays in p; unchanged white space at the head of the rest is marked
// inserted (the version that joined the two has it, the original's paragraph does not).
DiffParagraph absatz_teilen(DiffParagraph& p, std::size_t n) {
    DiffParagraph vorn;
    vorn.fmt = p.fmt;
    vorn.break_op = "delete";
    std::vector<Segment> rest;
    std::size_t gezaehlt = 0, k = 0;
    for (; k < p.segments.size(); ++k) {
        Segment& s = p.segments[k];
        const std::size_t m = alte_zeichen(s);
        if (gezaehlt + m <= n) {
            gezaehlt += m;
            vorn.segments.push_back(std::move(s));
            if (gezaehlt == n && m > 0) {
                ++k;
                break;
            }
            continue;
        }
        auto [a, b] = segment_teilen(s, schnittstelle(s, n - gezaehlt));
        if (!a.text.empty()) vorn.segments.push_back(std::move(a));
        rest.push_back(std::move(b));
        ++k;
        break;
    }
    for (; k < p.segments.size(); ++k) rest.push_back(std::move(p.segments[k]));
    if (!rest.empty() && rest.front().op == "equal") {
        Segment& s = rest.front();
        std::size_t leer = 0;
        while (leer < s.text.size() && text::is_space(s.text[leer])) ++leer;
        if (leer > 0) {
            auto [a, b] = segment_teilen(s, leer);
            a.op = "insert";
            a.original.reset();
            rest.erase(rest.begin());
            if (!b.text.empty()) rest.insert(rest.begin(), std::move(b));
            rest.insert(rest.begin(), std::move(a));
        }
    }
    p.segments = std::move(rest);
    return vorn;
}

// Whether a paragraph holds no character in either version (white space at most).
bool ohne_zeichen(const DiffParagraph& p) {
    return std::all_of(p.segments.begin(), p.segments.end(), [](const Segment& s) { return nicht_leer(s.text) == 0; });
}

// Empty lines between the original's paragraphs with characters: at each place between two of
// them the original's version of the result holds as many empty paragraphs as the original. A
// paragraph is one there when it holds no character of the original and its mark counts in the
// original, that is, is not shown inserted. Surplus ones go, those with inserted text first: their
// marks become inserted, and an empty one with a deleted mark goes away; missing ones come back
// as deleted empty paragraphs after the last paragraph at that place. The ends of the text are
// left as they are.
void leerzeilen_angleichen(std::vector<DiffParagraph>& paragraphs, const std::map<std::size_t, std::size_t>& soll,
                           std::size_t laenge) {
    // The original's place at the end of each paragraph, the empty paragraphs it keeps there
    // and the last paragraph at each place.
    std::map<std::size_t, std::vector<std::size_t>> leere;
    std::map<std::size_t, std::size_t> letzter;
    std::size_t ort = 0;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const DiffParagraph& p = paragraphs[i];
        for (const Segment& s : p.segments) ort += alte_zeichen(s);
        if (ort == 0 || ort >= laenge) continue;
        letzter[ort] = i;
        const bool ohne_alte = std::all_of(p.segments.begin(), p.segments.end(), [](const Segment& s) { return alte_zeichen(s) == 0; });
        if (ohne_alte && !(p.break_op == "insert" && !p.suppress_break_mark)) leere[ort].push_back(i);
    }
    std::set<std::size_t> weg, umgestellt;
    std::map<std::size_t, std::size_t> dazu;  // paragraph -> deleted empty ones after it
    for (const auto& [stelle, letzt] : letzter) {
        const auto s = soll.find(stelle);
        const std::size_t gewollt = s == soll.end() ? 0 : s->second;
        std::vector<std::size_t>& da = leere[stelle];
        if (da.size() < gewollt) dazu[letzt] = gewollt - da.size();
        std::stable_partition(da.begin(), da.end(), [&](std::size_t i) { return ohne_zeichen(paragraphs[i]); });
        for (std::size_t k = da.size(); k > gewollt; --k) {
            DiffParagraph& p = paragraphs[da[k - 1]];
            if (ohne_zeichen(p) && p.break_op == "delete") {
                weg.insert(da[k - 1]);
            } else {
                p.suppress_break_mark = ohne_zeichen(p);
                p.break_op = "insert";
                umgestellt.insert(da[k - 1]);
            }
        }
    }
    // The marks of empty lines shown (they are no entries). Rejecting removes an empty paragraph
    // whichever neighbour a reader joins it to, so a surplus one shows its own inserted mark;
    // but LibreOffice takes an inserted mark of a paragraph without text together with an
    // insertion that ends where the paragraph before ends (inserted text, or the inserted mark
    // before an empty paragraph) and removes that paragraph's mark too. There the mark of the
    // paragraph before is the inserted one instead: rejecting joins the two, which leaves the
    // same lines.
    const auto eingefuegt = [](const DiffParagraph& p) { return p.break_op == "insert" && !p.suppress_break_mark; };
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        DiffParagraph& p = paragraphs[i];
        if (weg.count(i) || !p.suppress_break_mark || !ohne_zeichen(p)) continue;
        if (p.break_op == "delete") p.suppress_break_mark = false;
        if (!umgestellt.count(i)) continue;
        p.suppress_break_mark = false;
        if (i == 0 || !p.segments.empty() || weg.count(i - 1)) continue;
        DiffParagraph& davor = paragraphs[i - 1];
        const bool angrenzend = davor.segments.empty()
                                    ? i >= 2 && !weg.count(i - 2) && eingefuegt(paragraphs[i - 2])
                                    : hinzufuegend(davor.segments.back().op);
        if (eingefuegt(davor) || !angrenzend) continue;
        davor.break_op = "insert";
        davor.suppress_break_mark = false;
        p.break_op = "equal";
    }
    if (weg.empty() && dazu.empty()) return;
    std::vector<DiffParagraph> neu;
    neu.reserve(paragraphs.size() + dazu.size());
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (!weg.count(i)) neu.push_back(std::move(paragraphs[i]));
        const auto d = dazu.find(i);
        if (d == dazu.end()) continue;
        for (std::size_t k = 0; k < d->second; ++k) {
            DiffParagraph leer;
            leer.break_op = "delete";
            neu.push_back(std::move(leer));
        }
    }
    paragraphs = std::move(neu);
}

// The original: its characters (no white space), the white space before each inside its
// paragraph, the places of its paragraph ends between paragraphs with characters and the empty
// lines at each place.
struct Originalkette {
    std::u32string kette;
    std::vector<std::u32string> leer_davor;
    std::set<std::size_t> grenzen;
    std::map<std::size_t, std::size_t> leere_zeilen;  // place -> empty lines of the original there
};

Originalkette originalkette(const std::vector<std::u32string>& original) {
    Originalkette o;
    for (const std::u32string& absatz : original) {
        if (nicht_leer(absatz) == 0) {
            if (!o.kette.empty()) ++o.leere_zeilen[o.kette.size()];
            continue;
        }
        if (!o.kette.empty()) o.grenzen.insert(o.kette.size());
        std::u32string leer;
        bool erstes = true;
        for (const char32_t c : absatz) {
            if (text::is_space(c)) {
                if (!erstes) leer += c;
                continue;
            }
            o.kette += c;
            o.leer_davor.push_back(std::move(leer));
            leer.clear();
            erstes = false;
        }
    }
    return o;
}

// The result's original wording (no white space) and where each paragraph starts and ends in it.
struct Ergebniskette {
    std::u32string kette;
    std::vector<std::size_t> anfang, ende;
};

Ergebniskette ergebniskette(const std::vector<DiffParagraph>& paragraphs) {
    Ergebniskette e;
    for (const DiffParagraph& p : paragraphs) {
        e.anfang.push_back(e.kette.size());
        for (const Segment& s : p.segments) {
            if (alte_zeichen(s) == 0) continue;
            for (const char32_t c : s.op == "equal" ? s.text_alt() : s.text)
                if (!text::is_space(c)) e.kette += c;
        }
        e.ende.push_back(e.kette.size());
    }
    return e;
}

}  // namespace

bool _leerzeilen_herstellen(std::vector<DiffParagraph>& paragraphs, const std::vector<std::u32string>& original) {
    const Originalkette o = originalkette(original);
    if (ergebniskette(paragraphs).kette != o.kette) return false;
    leerzeilen_angleichen(paragraphs, o.leere_zeilen, o.kette.size());
    return true;
}

bool _absatzgrenzen_herstellen(std::vector<DiffParagraph>& paragraphs, const std::vector<std::u32string>& original) {
    const Originalkette orig = originalkette(original);
    const std::u32string& kette = orig.kette;
    const std::set<std::size_t>& grenzen = orig.grenzen;
    // The result's original wording must be the original's, character for character.
    const Ergebniskette e = ergebniskette(paragraphs);
    const std::vector<std::size_t>& anfang = e.anfang;
    const std::vector<std::size_t>& ende = e.ende;
    if (e.kette != kette) return false;
    const auto im_original = [](const DiffParagraph& p) { return !(p.break_op == "insert" && !p.suppress_break_mark); };
    // A deleted mark shown where the original has no paragraph end cannot be mended by a mark.
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
        if (paragraphs[i].break_op == "delete" && !paragraphs[i].suppress_break_mark && ende[i] > 0 &&
            ende[i] < kette.size() && !grenzen.count(ende[i]))
            return false;

    // The original wording as a file written from the result spells it: unchanged text as the
    // revised version has it (white space included), deleted and moved-away text.
    const auto geschrieben = [](const DiffParagraph& p) {
        std::u32string t;
        for (const Segment& s : p.segments)
            if (s.op == "equal" || s.op == "delete" || s.op == "move_from") t += s.text;
        return t;
    };
    const auto endet_leer = [&](const DiffParagraph& p) {
        const std::u32string t = geschrieben(p);
        return !t.empty() && text::is_space(t.back());
    };
    std::set<std::size_t> vorhanden;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        DiffParagraph& p = paragraphs[i];
        if (!im_original(p)) continue;
        if (ende[i] == 0 || ende[i] >= kette.size() || grenzen.count(ende[i])) {
            vorhanden.insert(ende[i]);
            // A paragraph end of the original that the revised version joined: its deleted mark
            // is shown, so that accepting joins the two.
            if (p.break_op == "delete" && ende[i] > anfang[i]) p.suppress_break_mark = false;
            continue;
        }
        // A paragraph end the original lacks: the mark becomes an inserted one, and the white
        // space the original has there comes back as deleted text.
        p.break_op = "insert";
        p.suppress_break_mark = false;
        const std::u32string& leer = orig.leer_davor[ende[i]];
        const bool naechstes_leer = i + 1 < paragraphs.size() && [&] {
            const std::u32string t = geschrieben(paragraphs[i + 1]);
            return !t.empty() && text::is_space(t.front());
        }();
        if (!leer.empty() && !endet_leer(p) && !naechstes_leer) p.segments.push_back(_segment("delete", leer));
    }
    // Paragraph ends of the original the result lacks: an inserted mark at that place becomes an
    // unchanged one, else the paragraph holding the place is cut there.
    std::map<std::size_t, std::vector<std::size_t>> schnitte;  // paragraph -> places inside it
    for (const std::size_t g : grenzen) {
        if (vorhanden.count(g)) continue;
        const auto it = std::upper_bound(ende.begin(), ende.end(), g - 1);  // first paragraph ending at or after g
        if (it == ende.end()) continue;
        const auto i = static_cast<std::size_t>(it - ende.begin());
        if (ende[i] == g) {
            paragraphs[i].break_op = "equal";
            paragraphs[i].suppress_break_mark = false;
        } else if (anfang[i] < g) {
            schnitte[i].push_back(g - anfang[i]);
        }
    }
    // Unchanged text whose original differs from it in white space alone (which the comparison
    // reads alike): the revised version's white space marked inserted beside the original's as
    // deleted, so that rejecting gives the original's.
    for (DiffParagraph& p : paragraphs) {
        if (std::none_of(p.segments.begin(), p.segments.end(), [](const Segment& s) { return s.op == "equal" && s.original; }))
            continue;
        std::vector<Segment> neu;
        for (const Segment& s : p.segments) {
            if (s.op != "equal" || !s.original) {
                neu.push_back(s);
                continue;
            }
            for (const auto& [stueck, alt] : *s.original) {
                if (ohne_leerraum(stueck) != ohne_leerraum(alt)) {
                    Segment g = _segment("equal", stueck);
                    if (stueck != alt) g.original.emplace(1, std::make_pair(stueck, alt));
                    neu.push_back(std::move(g));
                    continue;
                }
                // Character for character: the gaps before each character that is no white
                // space, and after the last.
                std::size_t i = 0, k = 0;
                while (i < stueck.size() || k < alt.size()) {
                    std::size_t i2 = i, k2 = k;
                    while (i2 < stueck.size() && text::is_space(stueck[i2])) ++i2;
                    while (k2 < alt.size() && text::is_space(alt[k2])) ++k2;
                    const std::u32string_view n(std::u32string_view(stueck).substr(i, i2 - i));
                    const std::u32string_view o(std::u32string_view(alt).substr(k, k2 - k));
                    std::size_t gleich = 0;
                    while (gleich < n.size() && gleich < o.size() && n[gleich] == o[gleich]) ++gleich;
                    if (gleich > 0) neu.push_back(_segment("equal", n.substr(0, gleich)));
                    if (gleich < o.size()) neu.push_back(_segment("delete", o.substr(gleich)));
                    if (gleich < n.size()) neu.push_back(_segment("insert", n.substr(gleich)));
                    if (i2 < stueck.size()) neu.push_back(_segment("equal", std::u32string_view(stueck).substr(i2, 1)));
                    i = i2 + 1;
                    k = k2 + 1;
                }
            }
        }
        p.segments = std::move(neu);
    }
    if (!schnitte.empty()) {
        std::vector<DiffParagraph> neu;
        neu.reserve(paragraphs.size() + schnitte.size());
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            const auto s = schnitte.find(i);
            if (s != schnitte.end()) {
                std::size_t vorher = 0;
                for (const std::size_t stelle : s->second) {
                    neu.push_back(absatz_teilen(paragraphs[i], stelle - vorher));
                    vorher = stelle;
                }
            }
            neu.push_back(std::move(paragraphs[i]));
        }
        paragraphs = std::move(neu);
    }
    _coalesce(paragraphs);
    leerzeilen_angleichen(paragraphs, orig.leere_zeilen, kette.size());
    return true;
}

}  // namespace quarvel::engine

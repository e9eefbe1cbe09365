/*
 * Builds the marked segments of the redline along two routes that both write into a Markierung.
 * _segmente_aus_ergebnis maps the comparison result onto the words of the new PDF and places
 * statuses and deletions. _verankerte_opcodes aligns two token streams, and opcodes_markieren then
 * walks its opcodes into the marking. Both routes read streams from tokenstrom, whose per-token
 * lists share one index and whose spans lead from paragraphs to tokens. The first route leaves the
 * marking untouched when it returns nothing, so the second can follow on the same object.
 * _redline_markup stands apart and compares two short strings.
 */
#include "quarvel/faithful/abgleich.hpp"

#include <algorithm>
#include <cctype>

#include "quarvel/base/text.hpp"
#include "quarvel/faithful/zeilen.hpp"
#include "quarvel/faithful/zuordnung.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"

namespace quarvel::faithful {

namespace {

using engine::Opcode;
using engine::Tag;

std::u32string ohne_rechte_blanks(std::u32string t) {
    while (!t.empty() && t.back() == U' ') t.pop_back();
    return t;
}

// A status not named here, the empty one included, counts as unchanged. Deleted words have no
// status of their own, since they are not words of the new PDF; they arrive as Loeschung lists.
Segmentart art_des_status(std::string_view status) {
    if (status == "ins") return Segmentart::ins;
    if (status == "mov") return Segmentart::mov;
    if (status == "fmt") return Segmentart::fmt;
    return Segmentart::eq;
}

// The position one past the last paragraph gives the token count, so half-open paragraph ranges
// turn into half-open token ranges. With spans 0 to 5 and 5 to 12, paragraph 1 gives 5 and
// paragraph 2 gives 12.
std::size_t tokenstelle(std::size_t absatz, const Tokenstrom& s) {
    return absatz < s.spans.size() ? s.spans[absatz].first : s.tokens.size();
}

std::vector<Opcode> opcodes(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b) {
    return engine::BlockMatcher<std::u32string>(a, b, false).opcodes();
}

// The old tokens i1 to i2 - 1 as deleted text (a line break before the first token of each
// further old paragraph) and the gap after the last.
std::pair<std::u32string, std::u32string> alter_ausschnitt(const Tokenstrom& alt, std::size_t i1, std::size_t i2) {
    std::u32string text;
    for (std::size_t i = i1; i < i2; ++i) {
        // A slice that starts at the beginning of a paragraph gets no leading break. The rstrip
        // removes the gap that the previous round already appended, so no blank is left hanging
        // before the break.
        if (i > i1 && alt.erstes[i]) {
            text = text::rstrip(text);
            text.push_back(U'\n');
        }
        text += alt.tokens[i];
        // The gap after the last token stays out of the text and is returned separately, which
        // lets the caller show it without a strike.
        if (i + 1 < i2) text += alt.gaps[i];
    }
    return {std::move(text), i2 > i1 ? alt.gaps[i2 - 1] : std::u32string()};
}

// The deleted words as runs of one kind each (a break entry ends a run with a line break), with
// trailing line breaks removed.
std::vector<Markiert> loeschlaeufe(const std::vector<Loeschung>& loeschungen) {
    std::vector<Markiert> laeufe;
    for (const Loeschung& d : loeschungen) {
        if (d.umbruch || d.text == _ABSATZ) {
            // A break with no run before it has nothing to end and is dropped, so the list does
            // not open with an empty line.
            if (laeufe.empty()) continue;
            laeufe.back().text = ohne_rechte_blanks(std::move(laeufe.back().text));
            laeufe.back().text.push_back(U'\n');
            continue;
        }
        const Segmentart art = d.verschoben ? Segmentart::movdel : Segmentart::del;
        if (!laeufe.empty() && laeufe.back().art == art) {
            // Words of a run are parted by one blank, except directly after a break. The entries
            // "a", "b", break, "c" of one kind become "a b", a line break and "c" in a single run.
            if (laeufe.back().text.empty() || laeufe.back().text.back() != U'\n') laeufe.back().text.push_back(U' ');
            laeufe.back().text += d.text;
        } else {
            laeufe.push_back({art, d.text});
        }
    }
    // This goes over the whole list, because a run also keeps a break at its end when the next run
    // is of the other kind.
    for (Markiert& l : laeufe)
        while (!l.text.empty() && l.text.back() == U'\n') l.text.pop_back();
    return laeufe;
}

void stueck(layout::Text& t, std::u32string_view text, std::optional<layout::Farbe> farbe = std::nullopt,
            layout::Linie unter = layout::Linie::keine, layout::Linie durch = layout::Linie::keine) {
    // Callers may pass empty gaps and slices unchecked, because an empty text adds no piece.
    if (text.empty()) return;
    layout::Stueck s;
    s.text = text::to_utf8(_esc(text));
    s.zeichen.farbe = farbe;
    s.zeichen.unterstrich = unter;
    s.zeichen.durchstrich = durch;
    t.push_back(std::move(s));
}

}  // namespace

std::string rueckfall_hinweis(std::string_view lang) {
    if (lang == "de")
        return "Die Kennzeichnung im Text konnte nicht aus dem Vergleichsergebnis übernommen werden und beruht auf "
               "einem eigenen wortweisen Abgleich der beiden PDF ohne Erkennung von Verschiebungen über "
               "Absatzgrenzen; das Änderungsverzeichnis folgt dem Vergleichsergebnis.";
    return "The marking in the text could not be taken from the comparison result and rests on a separate "
           "word-by-word alignment of the two PDFs without detection of moves across paragraphs; the list of "
           "changes follows the comparison result.";
}

std::string_view segmentart_name(Segmentart art) {
    switch (art) {
        case Segmentart::eq: return "eq";
        case Segmentart::ins: return "ins";
        case Segmentart::del: return "del";
        case Segmentart::mov: return "mov";
        case Segmentart::movdel: return "movdel";
        case Segmentart::fmt: return "fmt";
    }
    // Reached for a value outside the enumerators.
    return "eq";
}

Tokenstrom tokenstrom(const std::vector<Absatz>& absaetze, bool gesetzte) {
    Tokenstrom s;
    for (std::size_t p = 0; p < absaetze.size(); ++p) {
        const Art art = absaetze[p].kind;
        const bool koerper = art == Art::body;
        // Body paragraphs are taken in either mode. With gesetzte, every other kind follows except
        // skipped paragraphs and margin comments.
        if (!koerper && !(gesetzte && art != Art::skip && art != Art::randkommentar)) continue;
        auto [tokens, gaps] = _toks(absaetze[p].text);
        const std::size_t anfang = s.tokens.size();
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            s.tokens.push_back(std::move(tokens[k]));
            s.gaps.push_back(std::move(gaps[k]));
            s.absatz.push_back(p);
            s.erstes.push_back(k == 0);
            s.koerper.push_back(koerper);
            s.verzeichnis.push_back(art == Art::toc);
        }
        // A paragraph without tokens still gets an empty span, so spans, keys and absaetze stay in
        // step. If paragraph 0 has three tokens, 1 is left out and 2 has two tokens, the spans are
        // 0 to 3 and 3 to 5 and absaetze holds 0 and 2.
        s.spans.emplace_back(anfang, s.tokens.size());
        s.keys.push_back(absaetze[p].text);
        s.absaetze.push_back(p);
    }
    return s;
}

void Markierung::add(std::optional<std::size_t> absatz, Segmentart art, std::u32string_view text) {
    if (text.empty() || !absatz) return;
    // The entry is created after the check above, so a paragraph does not appear in segmente_
    // without text.
    std::vector<Markiert>& segs = segmente_[*absatz];
    if (!segs.empty() && segs.back().art == art)
        segs.back().text += text;
    else
        segs.push_back({art, std::u32string(text)});
    if (art != Segmentart::eq) geaendert_.insert(*absatz);
}

const std::vector<Markiert>& Markierung::von(std::size_t absatz) const {
    // The shared empty list lets a paragraph without marks be read without creating an entry for
    // it.
    static const std::vector<Markiert> leer;
    const auto t = segmente_.find(absatz);
    return t == segmente_.end() ? leer : t->second;
}

std::optional<std::map<std::size_t, std::set<int>>> _segmente_aus_ergebnis(const engine::CompareResult* result,
                                                                          const Tokenstrom& neu, Markierung& m) {
    // The body token required here is also what stops the backward search at the end of this
    // function.
    if (!result || result->paragraphs.empty() || std::find(neu.koerper.begin(), neu.koerper.end(), true) == neu.koerper.end())
        return std::nullopt;
    // PDF words: tokens of one paragraph without a gap between them (the engine separates words
    // at white space only, the token stream keeps punctuation apart).
    std::vector<std::pair<std::size_t, std::size_t>> grenzen;
    std::vector<PdfWort> woerter;
    for (std::size_t k = 0; k < neu.tokens.size();) {
        std::size_t e = k;
        std::u32string wort = neu.tokens[e];
        // The paragraph test matters at a paragraph's end, where the last gap can be empty and the
        // word would otherwise run on into the next paragraph. Three tokens "(", "Kauf" and ")"
        // with empty gaps between them become the one word "(Kauf)", and grenzen keeps their token
        // range.
        while (neu.gaps[e].empty() && e + 1 < neu.tokens.size() && neu.absatz[e + 1] == neu.absatz[e]) {
            ++e;
            wort += neu.tokens[e];
        }
        grenzen.emplace_back(k, e + 1);
        woerter.push_back({std::move(wort), std::nullopt, 0, static_cast<bool>(neu.koerper[k])});
        k = e + 1;
    }
    std::optional<Zuordnung> z;
    // An exception in the mapping is treated like a result that does not fit. Nothing has been
    // added to m up to this point, so the caller can still mark by the own alignment.
    try {
        z = _zuordnung_aus_ergebnis(result, woerter, _norm);
    } catch (const std::exception&) {
        stille_ausnahme("output_pdf_faithful._segmente_aus_ergebnis");
        return std::nullopt;
    }
    if (!z) return std::nullopt;

    std::map<std::size_t, std::set<int>> gefunden;
    std::vector<Loeschung> aufgeschoben;  // found before words of headings and contents lines
    for (std::size_t wi = 0; wi < woerter.size(); ++wi) {
        const auto [anfang, ende] = grenzen[wi];
        const std::size_t p = neu.absatz[anfang];
        // Deletions before a word are queued first, because the word may belong to a heading that
        // shows no marks. At a contents word of result paragraph 7, a deletion from paragraph 7 is
        // left out, while one from paragraph 6 or without a number (0) is queued.
        if (const auto pend = z->pend.find(wi); pend != z->pend.end())
            for (const Loeschung& d : pend->second)
                if (!neu.verzeichnis[anfang] || d.absatz == 0 || d.absatz != woerter[wi].absatz) aufgeschoben.push_back(d);
        // This creates an entry for each paragraph that has a word, so a paragraph without a match
        // is present with an empty set.
        auto& menge = gefunden[p];
        if (woerter[wi].absatz > 0) menge.insert(woerter[wi].absatz);
        const auto nach = z->nach.find(wi);
        // Words outside the body get no segments. Deletions that follow them join the queue and
        // wait for the next body word.
        if (!neu.koerper[anfang]) {
            if (nach != z->nach.end()) aufgeschoben.insert(aufgeschoben.end(), nach->second.begin(), nach->second.end());
            continue;
        }
        // A result paragraph whose words were deleted is credited to the paragraph that shows the
        // deletion, even if none of its words survive there.
        for (const Loeschung& d : aufgeschoben)
            if (d.absatz > 0) menge.insert(d.absatz);
        // The queue is written ahead of the word itself, and each run is followed by an unmarked
        // blank that keeps it apart from the next run or the word.
        for (const Markiert& l : loeschlaeufe(aufgeschoben)) {
            m.add(p, l.art, l.text);
            m.add(p, Segmentart::eq, U" ");
        }
        aufgeschoben.clear();
        const Segmentart art = art_des_status(z->status[wi]);
        // The status belongs to the whole word, so each of its tokens gets the same kind together
        // with its gap.
        for (std::size_t k = anfang; k < ende; ++k) m.add(p, art, neu.tokens[k] + neu.gaps[k]);
        // Deleted at the end of this word's paragraph: at its end, in its own paragraph.
        if (nach != z->nach.end()) {
            for (const Loeschung& d : nach->second)
                if (d.absatz > 0) menge.insert(d.absatz);
            for (const Markiert& l : loeschlaeufe(nach->second)) {
                // The last segment is looked up again for every run, because the run before has
                // changed it. A blank is added when the paragraph does not already end in white
                // space, as after a last word with an empty gap.
                const std::vector<Markiert>& bisher = m.von(p);
                if (bisher.empty() || bisher.back().text.empty() || !text::is_space(bisher.back().text.back()))
                    m.add(p, Segmentart::eq, U" ");
                m.add(p, l.art, l.text);
            }
        }
    }
    // Deletions after the last body word stand at its end.
    if (!aufgeschoben.empty()) {
        // Headings and contents lines at the end of the document are stepped over, so that the
        // remaining deletions land in a paragraph that shows marks.
        std::size_t letzter = neu.tokens.size();
        while (letzter > 0 && !neu.koerper[letzter - 1]) --letzter;
        const std::size_t p = neu.absatz[letzter - 1];
        for (const Loeschung& d : aufgeschoben)
            if (d.absatz > 0) gefunden[p].insert(d.absatz);
        for (const Markiert& l : loeschlaeufe(aufgeschoben)) {
            m.add(p, Segmentart::eq, U" ");
            m.add(p, l.art, l.text);
        }
    }
    return gefunden;
}

std::vector<Abschnitt> _abschnitte(const Tokenstrom& alt, const Tokenstrom& neu) {
    std::vector<Abschnitt> abschnitte;
    for (const Opcode& op : opcodes(alt.keys, neu.keys)) {
        // An equal run below the limit is treated like a change. Two identical paragraphs with
        // five tokens in total go into the island, while one with eight tokens becomes an anchor.
        if (op.tag == Tag::equal && tokenstelle(op.j2, neu) - tokenstelle(op.j1, neu) >= _ANKER_MIN_TOKENS) {
            abschnitte.push_back({true, op.i1, op.i2, op.j1, op.j2});
        } else if (!abschnitte.empty() && !abschnitte.back().anker) {
            // Opcodes follow each other without gaps, so moving the end is enough to take in the
            // next one. Neighbouring changes and short equal runs thus form one island.
            abschnitte.back().a2 = op.i2;
            abschnitte.back().b2 = op.j2;
        } else {
            abschnitte.push_back({false, op.i1, op.i2, op.j1, op.j2});
        }
    }
    for (std::size_t k = 0; k < abschnitte.size(); ++k) {
        Abschnitt& insel = abschnitte[k];
        if (insel.anker) continue;
        // The size is tested at its current value, so an anchor keeps at least one paragraph even
        // when islands on both sides draw on it. Of an anchor with three paragraphs, the island
        // before takes the first, the island after takes the last and the middle one remains. An
        // anchor may therefore end up with fewer tokens than _ANKER_MIN_TOKENS.
        if (k > 0 && abschnitte[k - 1].anker && abschnitte[k - 1].a2 - abschnitte[k - 1].a1 > 1) {
            --abschnitte[k - 1].a2;
            --abschnitte[k - 1].b2;
            --insel.a1;
            --insel.b1;
        }
        if (k + 1 < abschnitte.size() && abschnitte[k + 1].anker && abschnitte[k + 1].a2 - abschnitte[k + 1].a1 > 1) {
            ++abschnitte[k + 1].a1;
            ++abschnitte[k + 1].b1;
            ++insel.a2;
            ++insel.b2;
        }
    }
    return abschnitte;
}

std::vector<Opcode> _verankerte_opcodes(const Tokenstrom& alt, const Tokenstrom& neu) {
    // Without paragraphs on one side there is nothing to anchor on, and the tokens are compared
    // directly.
    if (alt.keys.empty() || neu.keys.empty()) return opcodes(alt.tokens, neu.tokens);
    std::vector<Opcode> ops;
    for (const Abschnitt& a : _abschnitte(alt, neu)) {
        const std::size_t i1 = tokenstelle(a.a1, alt), i2 = tokenstelle(a.a2, alt);
        const std::size_t j1 = tokenstelle(a.b1, neu), j2 = tokenstelle(a.b2, neu);
        if (a.anker) {
            // No token comparison is needed here: identical paragraph texts split into identical
            // tokens, so both ranges have the same length.
            ops.push_back({Tag::equal, i1, i2, j1, j2});
            continue;
        }
        const std::vector<std::u32string> altteil(alt.tokens.begin() + static_cast<long>(i1),
                                                  alt.tokens.begin() + static_cast<long>(i2));
        const std::vector<std::u32string> neuteil(neu.tokens.begin() + static_cast<long>(j1),
                                                  neu.tokens.begin() + static_cast<long>(j2));
        for (Opcode op : opcodes(altteil, neuteil)) {
            // The opcodes count from the start of the slice and are moved to positions in the
            // whole stream. For an island starting at old token 20 and new token 23, an opcode at
            // 2 and 2 becomes 22 and 25.
            op.i1 += i1;
            op.i2 += i1;
            op.j1 += j1;
            op.j2 += j1;
            ops.push_back(op);
        }
    }
    // The first pass joins anchors with equal runs at the edges of islands, so that the next step
    // measures neighbouring runs at full length. The second pass is needed because sliding can use
    // up an equal run completely; the empty opcode is dropped and changes that now touch are
    // merged.
    ops = _normalform(ops);
    _vereinheitliche_laeufe(ops, alt.tokens, neu.tokens);
    return _normalform(ops);
}

std::vector<Opcode> _normalform(const std::vector<Opcode>& ops) {
    std::vector<Opcode> aus;
    for (const Opcode& op : ops) {
        if (op.i1 == op.i2 && op.j1 == op.j2) continue;
        if (!aus.empty()) {
            Opcode& l = aus.back();
            const bool anschluss = l.i2 == op.i1 && l.j2 == op.j1;
            if (anschluss && l.tag == Tag::equal && op.tag == Tag::equal) {
                l.i2 = op.i2;
                l.j2 = op.j2;
                continue;
            }
            if (anschluss && ((l.tag == Tag::delete_ && op.tag == Tag::insert) ||
                              (l.tag == Tag::insert && op.tag == Tag::delete_))) {
                // Either order gives the same result. Deleting old 3 to 5 at new 7 and then
                // inserting new 7 to 9 at old 5 yields a replace of 3 to 5 by 7 to 9, and so does
                // inserting first.
                l = {Tag::replace, l.i1, op.i2, l.j1, op.j2};
                continue;
            }
        }
        aus.push_back(op);
    }
    return aus;
}

void _vereinheitliche_laeufe(std::vector<Opcode>& ops, const std::vector<std::u32string>& alt,
                             const std::vector<std::u32string>& neu) {
    // The first and last opcodes are left out because they lack a neighbour on one side.
    for (std::size_t k = 1; k + 1 < ops.size(); ++k) {
        Opcode& op = ops[k];
        if (op.tag != Tag::delete_ && op.tag != Tag::insert) continue;
        Opcode& vor = ops[k - 1];
        Opcode& nach = ops[k + 1];
        if (vor.tag != Tag::equal || nach.tag != Tag::equal) continue;
        const bool loeschung = op.tag == Tag::delete_;
        // The ambiguous words stand in the old text for a deletion and in the new text for an
        // insertion; on the other side the range is empty.
        const std::vector<std::u32string>& s = loeschung ? alt : neu;
        const std::size_t a = loeschung ? op.i1 : op.j1, b = loeschung ? op.i2 : op.j2;
        const std::size_t lv = vor.i2 - vor.i1, ln = nach.i2 - nach.i1;
        // Counts how far the range can slide left: each step needs the token before the range to
        // equal its last one. The count to the right works the same way with the first token and
        // the one after the range. Neither count goes beyond the neighbouring equal run.
        std::size_t links = 0;
        while (links < lv && links < a && s[a - links - 1] == s[b - links - 1]) ++links;
        std::size_t rechts = 0;
        while (rechts < ln && b + rechts < s.size() && s[a + rechts] == s[b + rechts]) ++rechts;
        if (links == 0 && rechts == 0) continue;
        // Both runs are compared without their ambiguous words, so the outcome does not depend on
        // where the matcher put the change. With old "A x y B" and new "A x y x y B", an insertion
        // found at tokens 1 to 3 can slide right by 2, the rest is 1 against 1, and it moves to 3
        // to 5. Found at 3 to 5, it stays.
        const long d = lv - links >= ln - rechts ? static_cast<long>(rechts) : -static_cast<long>(links);
        if (d == 0) continue;
        // The change moves as a whole, while the run before and the run after give or take the
        // same number of tokens in both streams. The opcodes therefore stay without gaps or
        // overlaps. The step is negative to the left, hence the signed arithmetic.
        auto schieben = [d](std::size_t& x) { x = static_cast<std::size_t>(static_cast<long>(x) + d); };
        schieben(op.i1);
        schieben(op.i2);
        schieben(op.j1);
        schieben(op.j2);
        schieben(vor.i2);
        schieben(vor.j2);
        schieben(nach.i1);
        schieben(nach.j1);
    }
}

void opcodes_markieren(const std::vector<Opcode>& ops, const Tokenstrom& alt, const Tokenstrom& neu, Markierung& m) {
    auto neue = [&](const Opcode& op, Segmentart art) {
        for (std::size_t j = op.j1; j < op.j2; ++j) {
            // Remembers the paragraph for the next deletion, which has no place of its own in the
            // new text. Deletions before the first new token go to the start paragraph of the
            // Markierung, or are dropped by add if it has none.
            m.aktuell_setzen(neu.absatz[j]);
            m.add(neu.absatz[j], art, neu.tokens[j] + neu.gaps[j]);
        }
    };
    auto alte = [&](const Opcode& op) {
        const auto [text, luecke] = alter_ausschnitt(alt, op.i1, op.i2);
        m.add(m.aktuell(), Segmentart::del, text);
        if (!luecke.empty()) m.add(m.aktuell(), Segmentart::eq, luecke);
    };
    for (const Opcode& op : ops) {
        switch (op.tag) {
            case Tag::equal: neue(op, Segmentart::eq); break;
            case Tag::insert: neue(op, Segmentart::ins); break;
            case Tag::delete_: alte(op); break;
            case Tag::replace:
                // The old wording must come before the new one, because neue moves the current
                // paragraph on. A replaced passage that opens a new paragraph thus leaves its
                // deletion at the end of the paragraph before.
                alte(op);
                neue(op, Segmentart::ins);
                break;
            case Tag::uebergangen: break;
        }
    }
}

layout::Text _redline_markup(std::u32string_view alt, std::u32string_view neu) {
    const auto [at, ag] = _toks(alt);
    const auto [nt, ng] = _toks(neu);
    layout::Text t;
    auto geloescht = [&](std::size_t i1, std::size_t i2) {
        // Deleted wording after kept wording that ends the new text keeps the old blank before
        // it ("substitution via", not "substitutionvia").
        if (i1 > 0 && i2 > i1 && !ag[i1 - 1].empty() && !t.empty() && !t.back().text.empty() &&
            std::isspace(static_cast<unsigned char>(t.back().text.back())) == 0)
            stueck(t, ag[i1 - 1]);
        // Gaps between deleted tokens are struck through with them, while the gap after the last
        // one follows as plain text.
        std::u32string s;
        for (std::size_t i = i1; i < i2; ++i) s += at[i] + (i + 1 < i2 ? ag[i] : U"");
        stueck(t, s, reports::RED, layout::Linie::keine, layout::Linie::einfach);
        if (i2 > i1) stueck(t, ag[i2 - 1]);
    };
    auto eingefuegt = [&](std::size_t j1, std::size_t j2) {
        std::u32string s;
        for (std::size_t j = j1; j < j2; ++j) s += nt[j] + (j + 1 < j2 ? ng[j] : U"");
        stueck(t, s, reports::BLUE, layout::Linie::einfach);
        if (j2 > j1) stueck(t, ng[j2 - 1]);
    };
    for (const Opcode& op : opcodes(at, nt)) {
        switch (op.tag) {
            case Tag::equal: {
                std::u32string s;
                // Kept wording is shown with the gaps of the new text, so a change of spacing
                // alone leaves no mark.
                for (std::size_t j = op.j1; j < op.j2; ++j) s += nt[j] + ng[j];
                stueck(t, s);
                break;
            }
            case Tag::delete_: geloescht(op.i1, op.i2); break;
            case Tag::insert: eingefuegt(op.j1, op.j2); break;
            case Tag::replace:
                geloescht(op.i1, op.i2);
                // Old wording that ends the text is kept apart from the new one ("7 8", not "78").
                if (op.i2 == at.size()) stueck(t, U" ");
                eingefuegt(op.j1, op.j2);
                break;
            case Tag::uebergangen: break;
        }
    }
    return t;
}

}  // namespace quarvel::faithful

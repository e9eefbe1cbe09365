/*
 * Tidies the diff of contents lines (title, leader, page number) and refines a deleted paragraph
 * that stands beside its reworded successor. One pass turns a line whose page number alone moved
 * on into unchanged text. Another splits a line with a grown title into title, leader and number,
 * and adopts the result only if the old and new plain texts still come out the same. The last one
 * diffs the deleted wording against the neighbouring inserted segment token by token. All of them
 * edit segments in place and leave the number of paragraphs as it was; the two contents passes
 * skip paragraphs whose mark changed.
 */
#include "quarvel/engine/verzeichniszeilen.hpp"

#include <algorithm>
#include <optional>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "quarvel/engine/nachsicht.hpp"
#include "quarvel/engine/satzregruppierung.hpp"
#include "quarvel/engine/tokens.hpp"

namespace quarvel::engine {

namespace {

// A leader is a tab, four or more dots, an ellipsis or three or more blanks. A single space is not
// enough, so a sentence that merely ends in a number does not match.
const text::Regex& verzeichniszeile() {
    static const text::Regex re(std::u32string_view(U"(?:\\t|\\.{4,}|\u2026|\\s{3,})\\s*\\d{1,4}\\s*\\Z"));
    return re;
}

const text::Regex& verzeichnis_ende() {
    static const text::Regex re(
        std::u32string_view(U"(?P<leader>(?:\\t|\\.{4,}|\u2026|\\s{3,})\\s*)(?P<nummer>\\d{1,4}\\s*)\\Z"));
    return re;
}

// Accepts one plain or no-break space as the leader. That is weak evidence, so umgeordnet() tries
// it only on lines whose new text starts with an outline number.
const text::Regex& verzeichnis_ende_weit() {
    static const text::Regex re(std::u32string_view(U"(?P<leader>[ \u00A0])(?P<nummer>\\d{1,4}\\s*)\\Z"));
    return re;
}

// At most two digits before the first dot and whitespace at the end: "2.10 Scope" counts, while
// "2026 report" does not.
const text::Regex& gliederungsnummer() {
    static const text::Regex re(std::u32string_view(U"\\s*\\d{1,2}(?:\\.\\d{1,3})*\\.?\\s"));
    return re;
}

bool hat_buchstaben(std::u32string_view t) {
    return std::any_of(t.begin(), t.end(), [](char32_t c) { return text::is_alpha(c); });
}

bool hat_ziffer(std::u32string_view t) {
    return std::any_of(t.begin(), t.end(), [](char32_t c) { return text::is_digit(c); });
}

// A contents line as a PDF reads it: outline number, tab, title, tab, page number.
bool verzeichniszellen(std::u32string_view t) {
    // The middle cell needs a letter, so "1\tScope\t5" is a contents line but "1\t20\t30" remains
    // a table row.
    static const text::Regex re(std::u32string_view(U"\\s*\\(?\\d{1,2}(?:\\.\\d{1,3})*\\.?\\)?\\t[^\\t]*[^\\W\\d_][^\\t]*\\t\\s*\\d{1,4}\\s*"));
    return re.fullmatch(t).has_value();
}

// A table row: two or more tabs, unless it is a contents line.
bool tabellenzeile(std::u32string_view t) { return std::count(t.begin(), t.end(), U'\t') >= 2 && !verzeichniszellen(t); }

// Moved pieces count as a deletion at the source and an insertion at the target. Equal segments
// are on neither side, so !neue_seite() means "part of the old text" and !alte_seite() "part of
// the new text".
bool alte_seite(const Segment& s) { return s.op == "delete" || s.op == "move_from"; }
bool neue_seite(const Segment& s) { return s.op == "insert" || s.op == "move_to"; }

// True for empty text as well, so empty segments count as blank.
bool nur_leerraum_oder_marken(std::u32string_view t) {
    return std::all_of(t.begin(), t.end(), [](char32_t c) { return c == PARA_BREAK || text::is_space(c); });
}

// Leader and number range of a contents line: [leader, nummer) and [nummer, end).
struct Ende {
    std::size_t leader = 0;
    std::size_t nummer = 0;
};

std::optional<Ende> ende_von(const text::Regex& re, std::u32string_view t) {
    // Both patterns end in a number and optional whitespace: without a digit there, no search.
    std::size_t e = t.size();
    while (e > 0 && text::is_space(t[e - 1])) --e;
    if (e == 0 || !text::is_decimal(t[e - 1])) return std::nullopt;
    auto m = re.search(t);
    if (!m) return std::nullopt;
    // Relies on the pattern having exactly the leader as its first group and the number as its
    // second.
    return Ende{m->groups[0]->first, m->groups[1]->first};
}

std::u32string verbunden(const std::vector<Segment>& segs) {
    std::u32string t;
    for (const auto& s : segs) t += s.text;
    return t;
}

// Clears the move number too, since the piece is no longer part of a move under its new op.
Segment als(Segment s, std::string op) {
    s.op = std::move(op);
    s.move_id = 0;
    return s;
}

// The reordered segments of a changed contents line, or nothing when the line stays as it is.
std::optional<std::vector<Segment>> umgeordnet(const DiffParagraph& p) {
    const std::u32string alt = p.plain_old(), neu = p.plain_new();
    auto ea = ende_von(verzeichnis_ende(), alt), en = ende_von(verzeichnis_ende(), neu);
    // If either side lacks a clear leader, both are measured again with the wide pattern, so the
    // two ends come from the same rule.
    if ((!ea || !en) && gliederungsnummer().match(neu)) {
        ea = ende_von(verzeichnis_ende_weit(), alt);
        en = ende_von(verzeichnis_ende_weit(), neu);
    }
    // In a table row the last number is a cell value, not a page number, so such rows stay
    // untouched.
    if (!ea || !en || tabellenzeile(alt) || tabellenzeile(neu)) return std::nullopt;
    if (!hat_buchstaben(std::u32string_view(alt).substr(0, ea->leader))) return std::nullopt;
    // Only a title that grew by some letters is reordered. The first test also keeps the old
    // offset within the new text for the substr() that follows.
    if (en->leader <= ea->leader ||
        !hat_buchstaben(std::u32string_view(neu).substr(ea->leader, en->leader - ea->leader)))
        return std::nullopt;

    // Example: "1 Scope\t5" becomes "1 Scope and terms\t7", with leaders at 7 and 17. From equal
    // "1 Scope", delete "\t5", insert " and terms\t7" the result is equal "1 Scope", insert " and
    // terms", equal tab, delete "5", insert "7".
    std::vector<Segment> vorn, leader_alt, leader_neu, nummer_alt, nummer_neu;
    std::size_t pa = 0, pn = 0;
    for (const Segment& s : p.segments) {
        if (s.text.empty()) continue;
        const bool alt_massstab = !neue_seite(s);
        // Equal segments are cut at the old text's offsets, although the new ones may differ; the
        // comparison at the end rejects a line where this does not work out.
        const Ende& e = alt_massstab ? *ea : *en;
        const std::size_t pos = alt_massstab ? pa : pn;
        const std::size_t n = s.text.size();
        // Clamping gives cut points inside the segment: [0, c1) is title, [c1, c2) leader, [c2, n)
        // number. A part the segment does not reach comes out empty.
        const std::size_t c1 = std::clamp(e.leader, pos, pos + n) - pos;
        const std::size_t c2 = std::clamp(e.nummer, pos, pos + n) - pos;
        if (c1 > 0) vorn.push_back(_teilsegment(s, 0, c1));
        if (c2 > c1) {
            Segment t = _teilsegment(s, c1, c2);
            if (!neue_seite(s)) leader_alt.push_back(t);
            if (!alte_seite(s)) leader_neu.push_back(t);
        }
        if (n > c2) {
            Segment t = _teilsegment(s, c2, n);
            if (!neue_seite(s)) nummer_alt.push_back(t);
            if (!alte_seite(s)) nummer_neu.push_back(t);
        }
        if (!neue_seite(s)) pa += n;
        if (!alte_seite(s)) pn += n;
    }
    const std::u32string la = verbunden(leader_alt), ln = verbunden(leader_neu);
    if (la.empty() || ln.empty()) return std::nullopt;
    std::vector<Segment> out = vorn;
    if (la == ln) {
        Segment l = als(leader_neu[0], "equal");
        // With several pieces, the runs and original of the first would not fit the joined text,
        // so they are dropped.
        if (leader_neu.size() > 1) {
            l.text = ln;
            l.runs.reset();
            l.original.reset();
        }
        out.push_back(std::move(l));
    } else {
        for (const auto& s : leader_alt) out.push_back(als(s, "delete"));
        for (const auto& s : leader_neu) out.push_back(als(s, "insert"));
    }
    if (verbunden(nummer_alt) == verbunden(nummer_neu)) {
        for (const auto& s : nummer_neu) out.push_back(als(s, "equal"));
    } else {
        for (const auto& s : nummer_alt) out.push_back(als(s, "delete"));
        for (const auto& s : nummer_neu) out.push_back(als(s, "insert"));
    }
    std::erase_if(out, [](const Segment& s) { return s.text.empty(); });
    // Moving pieces around must not alter either version: unless both plain texts are reproduced
    // exactly, the line keeps its old segments.
    DiffParagraph probe;
    probe.segments = out;
    if (probe.plain_old() != alt || probe.plain_new() != neu) return std::nullopt;
    return out;
}

}  // namespace

// False for a paragraph with blanks only, since at least one segment with content must carry the
// op.
bool _nur_art(const DiffParagraph& paragraph, std::string_view op) {
    bool eines = false;
    for (const auto& s : paragraph.segments) {
        if (nur_leerraum_oder_marken(s.text)) continue;
        if (s.op != op) return false;
        eines = true;
    }
    return eines;
}

std::u32string _absatztext(const DiffParagraph& paragraph) {
    std::u32string t;
    for (const auto& s : paragraph.segments)
        for (char32_t c : s.text)
            if (c != PARA_BREAK) t.push_back(c);
    return t;
}

// Changes must include a digit and no letter, and the titles before the leader must agree apart
// from outer blanks. "Scope....5" against "Scope....7" then becomes unchanged "Scope....7". A
// leader that changed along with the number is accepted as well; a changed leader alone stays
// visible.
void _verwerfe_verzeichnis_seitenzahlen(std::vector<DiffParagraph>& paragraphs) {
    for (auto& p : paragraphs) {
        if (p.break_op != "equal") continue;
        bool geaendert = false, ziffer = false, buchstabe = false;
        for (const auto& s : p.segments) {
            if (s.op == "equal" || s.text.empty()) continue;
            geaendert = true;
            ziffer = ziffer || hat_ziffer(s.text);
            buchstabe = buchstabe || hat_buchstaben(s.text);
        }
        if (!geaendert || buchstabe || !ziffer) continue;
        const std::u32string alt = p.plain_old(), neu = p.plain_new();
        if (tabellenzeile(alt) || tabellenzeile(neu)) continue;
        const auto ma = verzeichniszeile().search(alt), mn = verzeichniszeile().search(neu);
        if (!ma || !mn) continue;
        const std::u32string kopf_neu = neu.substr(0, mn->begin);
        if (!hat_buchstaben(kopf_neu) || text::strip(alt.substr(0, ma->begin)) != text::strip(kopf_neu)) continue;
        std::vector<Segment> out;
        for (auto& s : p.segments) {
            // Dropping the old side and marking the rest equal leaves the revised text exactly
            // once.
            if (alte_seite(s)) continue;
            out.push_back(als(std::move(s), "equal"));
        }
        p.segments = std::move(out);
        _nachweis_zaehlen("seitenzahl");
    }
}

void _ordne_verzeichniszeilen(std::vector<DiffParagraph>& paragraphs) {
    for (auto& p : paragraphs) {
        if (p.break_op != "equal") continue;
        if (std::none_of(p.segments.begin(), p.segments.end(),
                         [](const Segment& s) { return s.op != "equal" && !s.text.empty(); }))
            continue;
        if (auto neu = umgeordnet(p)) {
            // _coalesce() works on a list of paragraphs, so the line is wrapped in one of its own
            // and the others are not touched.
            std::vector<DiffParagraph> einzeln(1);
            einzeln[0].segments = std::move(*neu);
            _coalesce(einzeln);
            p.segments = std::move(einzeln[0].segments);
        }
    }
}

// Looks at each neighbouring pair for a paragraph with deleted content only and, on the side
// facing it, an inserted segment. If their words are similar enough, the deletion is merged into
// that segment as a fine-grained diff.
void _benachbarte_neufassungen_verfeinern(std::vector<DiffParagraph>& paragraphs, const CompareOptions& options) {
    auto hat_inhalt = [](const Segment& s) { return !nur_leerraum_oder_marken(s.text); };
    for (std::size_t i = 0; i + 1 < paragraphs.size(); ++i) {
        DiffParagraph& erster = paragraphs[i];
        DiffParagraph& zweiter = paragraphs[i + 1];
        DiffParagraph* alt = nullptr;
        DiffParagraph* neu = nullptr;
        std::size_t ziel = 0;
        if (_nur_art(erster, "delete")) {
            auto it = std::find_if(zweiter.segments.begin(), zweiter.segments.end(), hat_inhalt);
            if (it == zweiter.segments.end() || it->op != "insert") continue;
            alt = &erster, neu = &zweiter;
            ziel = static_cast<std::size_t>(it - zweiter.segments.begin());
        } else if (_nur_art(zweiter, "delete")) {
            auto it = std::find_if(erster.segments.rbegin(), erster.segments.rend(), hat_inhalt);
            if (it == erster.segments.rend() || it->op != "insert") continue;
            alt = &zweiter, neu = &erster;
            // Turns the reverse iterator into a forward index: the last of four segments gives 4 -
            // 1 = 3.
            ziel = static_cast<std::size_t>(erster.segments.rend() - it) - 1;
        } else {
            continue;
        }
        const Segment& z = neu->segments[ziel];
        const std::u32string alt_text = _absatztext(*alt);
        if (z.runs || alt_text.size() < NEUFASSUNG_MIN_ZEICHEN || z.text.size() < NEUFASSUNG_MIN_ZEICHEN ||
            alt_text == z.text)
            continue;
        // Splitting, joining and splitting again evens out the whitespace, so spacing does not
        // lower the word similarity.
        const auto wa = text::split(text::join(text::split(alt_text), U" "), U" ");
        const auto wn = text::split(text::join(text::split(z.text), U" "), U" ");
        const BlockMatcher<std::u32string> woerter(wa, wn, false);
        // The bounds come first so that ratio() runs only for pairs that pass both.
        if (woerter.length_bound() < NEUFASSUNG_AEHNLICHKEIT || woerter.multiset_bound() < NEUFASSUNG_AEHNLICHKEIT ||
            woerter.ratio() < NEUFASSUNG_AEHNLICHKEIT)
            continue;
        const auto ta = tokenize(alt_text), tn = tokenize(z.text);
        // The normalised keys serve for matching only. They line up one to one with ta and tn, so
        // the opcode ranges also index the real tokens.
        std::vector<std::u32string> ka, kn;
        for (const auto& t : ta) ka.push_back(_norm_token(t, options));
        for (const auto& t : tn) kn.push_back(_norm_token(t, options));
        const BlockMatcher<std::u32string> tokens(ka, kn, false);
        auto text_von = [](const std::vector<std::u32string>& ts, std::size_t a, std::size_t e) {
            std::u32string t;
            for (std::size_t k = a; k < e; ++k) t += ts[k];
            return t;
        };
        std::vector<Segment> neue;
        for (const Opcode& o : tokens.opcodes()) {
            if (o.tag == Tag::equal) {
                Segment g = _segment("equal", text_von(tn, o.j1, o.j2));
                // Tokens can match after normalisation and still differ in wording. The segment
                // then shows the new text and keeps (new, old) pairs in original; an equal opcode
                // covers equally many tokens on both sides.
                if (text_von(ta, o.i1, o.i2) != g.text) {
                    g.original.emplace();
                    for (std::size_t k = 0; k < o.j2 - o.j1; ++k) g.original->emplace_back(tn[o.j1 + k], ta[o.i1 + k]);
                }
                neue.push_back(std::move(g));
                continue;
            }
            if (const auto t = text_von(ta, o.i1, o.i2); !t.empty()) neue.push_back(_segment("delete", t));
            if (const auto t = text_von(tn, o.j1, o.j2); !t.empty()) neue.push_back(_segment("insert", t));
        }
        // Without a shared piece of real text the refinement gains nothing. Nothing has been
        // modified up to here, so skipping leaves both paragraphs intact.
        if (std::none_of(neue.begin(), neue.end(), [](const Segment& s) {
                return s.op == "equal" && !text::is_space(s.text) && !s.text.empty();
            }))
            continue;
        // The deleted paragraph keeps only its blanks, and its wording lives on as delete segments
        // in the neighbour. Being without content, it fails _nur_art() and is not merged again in
        // the next step.
        std::erase_if(alt->segments, hat_inhalt);
        alt->suppress_break_mark = true;
        // z refers to the element erased here and must not be used from this point on. The index
        // ziel stays valid because the erasure above was in the other paragraph.
        neu->segments.erase(neu->segments.begin() + static_cast<long>(ziel));
        neu->segments.insert(neu->segments.begin() + static_cast<long>(ziel), neue.begin(), neue.end());
    }
}

}  // namespace quarvel::engine

/*
 * Matches result paragraphs to their source paragraphs by text, copies the formats over and
 * records where unchanged text looks different. _assign_formats has to run before
 * _assign_run_formats, which reads the style names and the style marker left on the paragraph. For
 * characters, the source runs are spread out to one format per character, addressed by two offsets
 * that advance with the segments, and bundled into runs again. Size and font differences go
 * through the same two visibility tests when a part is flagged and when _describe_format_delta
 * words the change.
 */
#include "quarvel/engine/formatzuweisung.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/tokens.hpp"

namespace quarvel::engine {

namespace {

using Textindex = std::unordered_map<std::u32string, std::vector<std::size_t>>;
using Laeufe = std::vector<std::pair<std::u32string, RunFormat>>;

std::u32string gefaltet(std::u32string_view t) { return _leerraum_zusammen(t); }

Textindex text_index(const std::vector<std::u32string>& texte, bool normalisieren) {
    Textindex index;
    // Positions are appended in rising order, which the binary search in first_at_or_after relies
    // on. A repeated text collects several: with hits at 2 and 7, a start of 3 finds 7 and a start
    // of 8 finds nothing.
    for (std::size_t k = 0; k < texte.size(); ++k) index[normalisieren ? gefaltet(texte[k]) : texte[k]].push_back(k);
    return index;
}

std::optional<std::size_t> first_at_or_after(const Textindex& index, const std::u32string& t, std::size_t start) {
    auto it = index.find(t);
    if (it == index.end()) return std::nullopt;
    auto pos = std::lower_bound(it->second.begin(), it->second.end(), start);
    if (pos == it->second.end()) return std::nullopt;
    return *pos;
}

// Looks t up at or after the cursor and moves the cursor behind the hit.
std::optional<std::size_t> nachschlagen(const Textindex& index, const std::u32string& t, std::size_t& cursor) {
    auto k = first_at_or_after(index, t, cursor);
    // Entries before the hit can't be reached any more, so result paragraphs are found reliably
    // only when they come in source order.
    if (k) cursor = *k + 1;
    return k;
}

std::string ohne_rand(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    // A name of nothing but whitespace becomes empty, which the callers treat as no style name.
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

std::string punkte(int halfpt) {
    char buf[32];
    // %g drops needless zeros: 22 half points print as "11" and 21 as "10.5".
    std::snprintf(buf, sizeof buf, "%g", halfpt / 2.0);
    return buf;
}

// Works on a copy, so the source formats keep their estimated sizes, indents and fonts; the copies
// serve the comparison alone.
ParaFormat ohne_schaetzwerte(ParaFormat f) {
    f.size_halfpt = 0;
    f.indent_twips = f.hanging_twips = f.first_line_twips = 0;
    f.font.clear();
    return f;
}

// Element i is the format of character i in the joined text of the runs, which lets segment
// offsets be used directly as indexes.
std::vector<RunFormat> expand_runs(const Laeufe& runs) {
    std::vector<RunFormat> out;
    for (const auto& [t, f] : runs) out.insert(out.end(), t.size(), f);
    return out;
}

// Characters i of t read formate[ab + i], so ab plus the length of t must not exceed the number of
// formats. A run keeps the complete format of its first character, including the fields that key()
// leaves out.
Laeufe bundle(std::u32string_view t, const std::vector<RunFormat>& formate, std::size_t ab) {
    Laeufe out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const RunFormat& f = formate[ab + i];
        if (!out.empty() && out.back().second.key() == f.key())
            out.back().first.push_back(t[i]);
        else
            out.emplace_back(std::u32string(1, t[i]), f);
    }
    return out;
}

// The per-character formats of the source paragraph whose raw text is t, when its runs spell
// a text of exactly that length.
std::optional<std::vector<RunFormat>> zeichenformate(const std::optional<AbsatzLaeufe>& runs, const Textindex& index,
                                                     const std::u32string& t, std::size_t& cursor) {
    if (!runs) return std::nullopt;
    auto k = nachschlagen(index, t, cursor);
    // The lookup has already moved the cursor here, so a source paragraph without usable runs is
    // still used up. Without any runs on this side the cursor stays where it was.
    if (!k || *k >= runs->size() || !(*runs)[*k] || (*runs)[*k]->empty()) return std::nullopt;
    std::vector<RunFormat> f = expand_runs(*(*runs)[*k]);
    // With another length the offsets would give characters the format of a neighbour, so such
    // runs are dropped as a whole.
    if (f.size() != t.size()) return std::nullopt;
    return f;
}

// A size or font change shows when both values are set (an inherited one never counts) and the
// style is the same on both sides or either value is set on the run itself.
bool groesse_sichtbar(const RunFormat& a, const RunFormat& b, bool style_equal) {
    return a.size_halfpt && b.size_halfpt && a.size_halfpt != b.size_halfpt &&
           (style_equal || a.size_direkt || b.size_direkt);
}

bool schrift_sichtbar(const RunFormat& a, const RunFormat& b, bool style_equal) {
    return !a.font.empty() && !b.font.empty() && a.font != b.font && (style_equal || a.font_direkt || b.font_direkt);
}

// False also when no formats were found, so one test covers both presence and range before the
// iterators are formed.
bool deckt(const std::optional<std::vector<RunFormat>>& f, std::size_t pos, std::size_t laenge) {
    return f && pos + laenge <= f->size();
}

// The original's format of every revised character of an unchanged segment that starts at pa
// in the original: piece by piece, a piece spelt with another length takes the format of its
// first original character.
std::vector<RunFormat> alte_formate(const Segment& s, const std::vector<RunFormat>& fa, std::size_t pa) {
    // Without separate original pieces both versions are spelt alike, and old and new characters
    // line up one to one.
    if (!s.original)
        return {fa.begin() + static_cast<long>(pa), fa.begin() + static_cast<long>(pa + s.text.size())};
    std::vector<RunFormat> out;
    out.reserve(s.text.size());
    for (const auto& [neu, alt] : *s.original) {
        // If "ss" stands for an original "ß", both new characters take the format at pa and pa
        // moves on by 1. A piece with no original characters at the very end would point one past
        // the formats; the clamp gives it the last one instead. An empty fa has no element to
        // take, which the caller rules out.
        const std::size_t letzter = fa.empty() ? 0 : fa.size() - 1;
        for (std::size_t k = 0; k < neu.size(); ++k)
            out.push_back(fa[std::min(letzter, pa + (neu.size() == alt.size() ? k : 0))]);
        pa += alt.size();
    }
    return out;
}

}  // namespace

long _assign_formats(std::vector<DiffParagraph>& paragraphs, const std::vector<std::u32string>& old_texts,
                     const std::optional<std::vector<ParaFormat>>& old_formats,
                     const std::vector<std::u32string>& new_texts,
                     const std::optional<std::vector<ParaFormat>>& new_formats, bool size_uncertain) {
    if (!old_formats && !new_formats) return 0;
    // Keys are folded here and the result texts below are folded the same way, so differences in
    // spacing don't prevent a match. The character pass indexes the exact text instead, because
    // its offsets count real characters.
    const Textindex alt_index = text_index(old_texts, true), neu_index = text_index(new_texts, true);
    std::size_t alt_cursor = 0, neu_cursor = 0;
    long anzahl = 0;
    for (DiffParagraph& p : paragraphs) {
        const std::u32string neu = gefaltet(p.plain_new()), alt = gefaltet(p.plain_old());
        const ParaFormat* fn = nullptr;
        const ParaFormat* fa = nullptr;
        // The match may lie beyond the end of a shorter format list, hence the range check; the
        // cursor has moved on even then.
        if (!neu.empty() && new_formats)
            if (auto k = nachschlagen(neu_index, neu, neu_cursor); k && *k < new_formats->size())
                fn = &(*new_formats)[*k];
        if (!alt.empty() && old_formats)
            if (auto k = nachschlagen(alt_index, alt, alt_cursor); k && *k < old_formats->size())
                fa = &(*old_formats)[*k];
        if (fn)
            p.fmt = *fn;
        else if (fa)
            p.fmt = *fa;
        if (fa) p.unsichere_alt = fa->unsichere;
        if (fn) p.unsichere_neu = fn->unsichere;
        if (!fa || !fn) continue;
        const std::string stil_alt = ohne_rand(fa->style), stil_neu = ohne_rand(fn->style);
        // Stored before the equality test below leaves the iteration, because the character pass
        // needs both names even when the paragraph formats are equal.
        if (!stil_alt.empty() && !stil_neu.empty()) p.vorlagen = {stil_alt, stil_neu};
        if (*fa == *fn) continue;
        // Differences confined to the estimated fields end here, before any marker is set or
        // anything is counted.
        if (size_uncertain && ohne_schaetzwerte(*fa) == ohne_schaetzwerte(*fn)) continue;
        const bool geaendert = p.has_changes();
        // The three markers are reserved for paragraphs with unchanged wording, and the first that
        // fits wins; a reworded paragraph goes straight to the count. With the style "Text" on
        // both sides and Arial going from 22 to 24, the third branch stores "Text (Arial, 11 pt)"
        // and "Text (Arial, 12 pt)".
        if (!geaendert && _differs_only_in_numbering(*fa, *fn)) {
            p.numbering_changed = true;
        } else if (!geaendert && !stil_alt.empty() && !stil_neu.empty() && stil_alt != stil_neu) {
            p.style_changed = {stil_alt, stil_neu};
        } else if (!geaendert && !stil_alt.empty() && stil_alt == stil_neu && !size_uncertain && fa->size_halfpt &&
                   fn->size_halfpt && !fa->font.empty() && !fn->font.empty() &&
                   (fa->size_halfpt != fn->size_halfpt || fa->font != fn->font)) {
            p.style_changed = {stil_alt + " (" + fa->font + ", " + punkte(fa->size_halfpt) + " pt)",
                               stil_neu + " (" + fn->font + ", " + punkte(fn->size_halfpt) + " pt)"};
        } else {
            ++anzahl;
        }
    }
    return anzahl;
}

long _assign_run_formats(std::vector<DiffParagraph>& paragraphs, const std::vector<std::u32string>& old_texts,
                         const std::optional<AbsatzLaeufe>& old_runs, const std::vector<std::u32string>& new_texts,
                         const std::optional<AbsatzLaeufe>& new_runs, bool size_uncertain) {
    const Textindex alt_index = text_index(old_texts, false), neu_index = text_index(new_texts, false);
    std::size_t alt_cursor = 0, neu_cursor = 0;
    long anzahl = 0;
    for (DiffParagraph& p : paragraphs) {
        // Both lookups need the complete segment texts, so they come before the loop below starts
        // moving segments out.
        const auto fn = zeichenformate(new_runs, neu_index, p.plain_new(), neu_cursor);
        const auto fa = zeichenformate(old_runs, alt_index, p.plain_old(), alt_cursor);
        // A style marker switches this off even when both names are equal. A new look of the style
        // is then reported once on the paragraph, and inherited sizes and fonts aren't flagged
        // again on its characters.
        const bool stil_gleich = p.vorlagen && p.vorlagen->first == p.vorlagen->second && !p.style_changed;
        std::vector<Segment> out;
        out.reserve(p.segments.size());
        // Offsets into the revised and the original text. They must advance for segments without
        // usable formats too, or all later segments would read the wrong characters.
        std::size_t pn = 0, pa = 0;
        for (Segment& s : p.segments) {
            const std::size_t n = s.text.size();
            // Unchanged text may be spelt with another length in the original, so the two offsets
            // can move by different amounts.
            const std::size_t na = s.op == "equal" ? s.text_alt().size() : n;
            // A comparison needs formats on both sides. If one is missing, the segment falls
            // through and takes just the revised runs, without a format flag.
            if (s.op == "equal" && deckt(fn, pn, n) && deckt(fa, pa, na) && (!s.original || !fa->empty())) {
                const std::vector<RunFormat> a = alte_formate(s, *fa, pa);
                const std::vector<RunFormat> b(fn->begin() + static_cast<long>(pn),
                                               fn->begin() + static_cast<long>(pn + n));
                anzahl += _emit_equal_with_format(s, out, a, b, size_uncertain, stil_gleich);
                pn += n, pa += na;
                continue;
            }
            if (s.op == "equal" || s.op == "insert" || s.op == "move_to") {
                if (deckt(fn, pn, n)) s.runs = bundle(s.text, *fn, pn);
                pn += n;
                if (s.op == "equal") pa += na;
            } else if (s.op == "delete" || s.op == "move_from") {
                if (deckt(fa, pa, n)) s.runs = bundle(s.text, *fa, pa);
                pa += n;
            }
            out.push_back(std::move(s));
        }
        p.segments = std::move(out);
    }
    return anzahl;
}

bool _run_formats_differ(const RunFormat& a, const RunFormat& b, bool size_uncertain, bool style_equal) {
    if (a.bold != b.bold || a.italic != b.italic || a.underline != b.underline || a.strike != b.strike ||
        a.superscript != b.superscript || a.subscript != b.subscript || a.highlight != b.highlight ||
        a.color != b.color || a.zeichenvorlage != b.zeichenvorlage)
        return true;
    if (size_uncertain) return false;
    return groesse_sichtbar(a, b, style_equal) || schrift_sichtbar(a, b, style_equal);
}

long _emit_equal_with_format(const Segment& segment, std::vector<Segment>& out, const std::vector<RunFormat>& old_chars,
                             const std::vector<RunFormat>& new_chars, bool size_uncertain, bool style_equal) {
    const std::u32string& t = segment.text;
    long anzahl = 0;
    std::size_t a = 0;
    while (a < t.size()) {
        // Stretches follow the yes or no of the comparison, not the formats themselves. If
        // characters 3 to 5 of ten became bold, the result is three segments of 3, 3 and 4
        // characters and a count of 1. An empty segment yields no output at all.
        const bool anders = _run_formats_differ(old_chars[a], new_chars[a], size_uncertain, style_equal);
        std::size_t e = a + 1;
        while (e < t.size() && _run_formats_differ(old_chars[e], new_chars[e], size_uncertain, style_equal) == anders)
            ++e;
        // Built afresh, so a property of the segment survives only if it is copied here.
        Segment s;
        s.op = "equal";
        s.move_id = segment.move_id;
        s.unsicher = segment.unsicher;
        s.text = t.substr(a, e - a);
        s.original = _original_ausschnitt(segment, a, e);
        // One stretch can still hold several runs, since characters with the same decision may
        // differ in format among themselves.
        s.runs = bundle(s.text, new_chars, a);
        // A differing stretch of pure whitespace stays a segment of its own but is neither flagged
        // nor counted.
        if (anders && !text::is_space(s.text)) {
            s.fmt_changed = true;
            s.fmt_old = old_chars[a];
            s.fmt_new = new_chars[a];
            s.fmt_vorlage_gleich = style_equal;
            ++anzahl;
        }
        out.push_back(std::move(s));
        a = e;
    }
    return anzahl;
}

std::string _describe_format_delta(const std::optional<RunFormat>& old_fmt, const std::optional<RunFormat>& new_fmt,
                                   bool style_equal) {
    if (!old_fmt || !new_fmt) return "Formatierung geändert";
    const RunFormat &a = *old_fmt, &b = *new_fmt;
    std::vector<std::string> teile;
    // Member pointers let one loop word both directions for all six switches; the table order is
    // the order in the finished text.
    const std::pair<const char*, bool RunFormat::*> schalter[] = {
        {"Fett", &RunFormat::bold},
        {"Kursiv", &RunFormat::italic},
        {"Unterstreichung", &RunFormat::underline},
        {"Durchstreichung", &RunFormat::strike},
        {"Hochstellung", &RunFormat::superscript},
        {"Tiefstellung", &RunFormat::subscript},
    };
    for (const auto& [name, feld] : schalter) {
        if (a.*feld && !(b.*feld)) teile.push_back(std::string(name) + " entfernt");
        if (b.*feld && !(a.*feld)) teile.push_back(std::string(name) + " hinzugefügt");
    }
    // style_equal should be the value the part was flagged with, kept in fmt_vorlage_gleich. With
    // false, an inherited change from 22 to 24 isn't visible here and goes unnamed.
    if (groesse_sichtbar(a, b, style_equal))
        teile.push_back("Schriftgröße " + punkte(a.size_halfpt) + " auf " + punkte(b.size_halfpt));
    if (schrift_sichtbar(a, b, style_equal)) teile.push_back("Schriftart geändert");
    if (a.color != b.color) teile.push_back("Textfarbe geändert");
    if (!a.highlight.empty() && b.highlight.empty()) teile.push_back("Hervorhebung entfernt");
    if (a.highlight.empty() && !b.highlight.empty()) teile.push_back("Hervorhebung hinzugefügt");
    if (!a.highlight.empty() && !b.highlight.empty() && a.highlight != b.highlight)
        teile.push_back("Hervorhebung geändert");
    // Reached, for example, when just the character style differs, for which there is no wording
    // above.
    if (teile.empty()) return "Formatierung geändert";
    std::string out = teile[0];
    for (std::size_t k = 1; k < teile.size(); ++k) out += ", " + teile[k];
    return out;
}

}  // namespace quarvel::engine

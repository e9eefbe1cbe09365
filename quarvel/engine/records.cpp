/*
 * Answers questions about a comparison result from its segments, counts and flags: a paragraph's
 * old and new wording, whether anything changed, the percentages and the bar colour. Wording is
 * rebuilt by filtering segments on their op; an unchanged segment spelled differently in the
 * original supplies its old spelling from its piece pairs, which two helpers carry along when
 * segments are cut or joined. Nothing is cached, so each answer follows the record's current
 * fields. The progress calls at the end stop a comparison by throwing.
 */
#include "quarvel/engine/records.hpp"

#include <algorithm>

#include "quarvel/base/text.hpp"

namespace quarvel::engine {

bool DiffParagraph::has_changes() const {
    if (break_op != "equal") return true;
    return std::any_of(segments.begin(), segments.end(), [](const Segment& s) { return s.op != "equal"; });
}

namespace {

// Unchanged text belongs to both sides, so own and moved alone pick the side; segments with the
// other side's ops are skipped.
std::u32string join_ops(const std::vector<Segment>& segments, std::string_view own, std::string_view moved,
                        bool original) {
    std::u32string out;
    for (const Segment& s : segments) {
        if (s.op == "equal" && original)
            out += s.text_alt();
        else if (s.op == "equal" || s.op == own || s.op == moved)
            out += s.text;
    }
    return out;
}

Originalstuecke eigene_stuecke(const Segment& s) {
    if (s.original) return *s.original;
    if (s.text.empty()) return {};
    return {{s.text, s.text}};
}

bool is_blank_or_mark(char32_t c) { return c == PARA_BREAK || text::is_space(c); }

}  // namespace

std::u32string Segment::text_alt() const {
    if (!original) return text;
    std::u32string out;
    for (const auto& stueck : *original) out += stueck.second;
    return out;
}

std::optional<Originalstuecke> _original_ausschnitt(const Segment& segment, std::size_t start, std::size_t ende) {
    if (!segment.original) return std::nullopt;
    Originalstuecke out;
    std::size_t pos = 0;
    for (const auto& [neu, alt] : *segment.original) {
        // The overlap of the cut with this piece, in offsets of the revised text. With the single
        // pair ("a b", "a  b"), the cut [0, 1) gives ("a", "a  b") and [1, 3) gives (" b", ""), so
        // the old spelling appears once.
        const std::size_t a = std::max(start, pos), e = std::min(ende, pos + neu.size());
        if (a < e) {
            if (neu.size() == alt.size())
                out.emplace_back(neu.substr(a - pos, e - a), alt.substr(a - pos, e - a));
            else
                out.emplace_back(neu.substr(a - pos, e - a), a == pos ? alt : std::u32string());
        }
        pos += neu.size();
    }
    return out;
}

void _original_anhaengen(Segment& a, const Segment& b) {
    if (!a.original && !b.original) return;
    // Reads a.text, so a must not yet hold b's text here, or b's wording would enter the pieces
    // twice.
    if (!a.original) a.original = eigene_stuecke(a);
    if (b.original)
        a.original->insert(a.original->end(), b.original->begin(), b.original->end());
    else if (!b.text.empty())
        a.original->emplace_back(b.text, b.text);
}

std::u32string DiffParagraph::plain_old() const { return join_ops(segments, "delete", "move_from", true); }

std::u32string DiffParagraph::plain_new() const { return join_ops(segments, "insert", "move_to", false); }

// Moved text, paragraph marks and format flags do not count by themselves; they matter only
// through a change record.
bool CompareResult::identical() const {
    if (!changes.empty()) return false;
    for (const DiffParagraph& p : paragraphs)
        for (const Segment& s : p.segments)
            if ((s.op == "insert" || s.op == "delete") &&
                !std::all_of(s.text.begin(), s.text.end(), is_blank_or_mark))
                return false;
    return true;
}

long CompareResult::numbering_changes() const {
    return std::count_if(changes.begin(), changes.end(), [](const ChangeRecord& c) { return c.kind == "numbering"; });
}

namespace {

double eingefuegt(const CompareResult& r) {
    // A measured count of 0 still wins over words_inserted, as only a missing value falls back.
    return static_cast<double>(r.gemessen_inserted.value_or(r.words_inserted));
}

double geloescht(const CompareResult& r) { return static_cast<double>(r.gemessen_deleted.value_or(r.words_deleted)); }

}  // namespace

double CompareResult::similarity() const {
    // The floor of 1 avoids dividing by zero: two empty versions without counts give 100. With
    // totals 100 and 120, 30 inserted and 10 deleted, the result is 100 × (1 − 40 / 220), about
    // 81.8.
    const double basis = static_cast<double>(std::max(words_total_old + words_total_new, 1L));
    return std::max(0.0, 100.0 * (1.0 - (eingefuegt(*this) + geloescht(*this)) / basis));
}

double CompareResult::bestand_unveraendert() const {
    const double basis = static_cast<double>(std::max(words_total_old, 1L));
    return std::max(0.0, 100.0 * (1.0 - geloescht(*this) / basis));
}

double CompareResult::neuer_umfang() const {
    const double basis = static_cast<double>(std::max(words_total_new, 1L));
    return std::min(100.0, 100.0 * eingefuegt(*this) / basis);
}

std::optional<std::string> balkenfarbe(const DiffParagraph& p) {
    bool ins = false;
    bool del = false;
    bool move = false;
    for (const Segment& s : p.segments) {
        if (s.text.empty()) continue;
        if (s.op == "insert") ins = true;
        else if (s.op == "delete") del = true;
        else if (s.op == "move_from" || s.op == "move_to") move = true;
    }
    // The mark adds to what the segments set, so inserted text with a deleted mark gets the mixed
    // colour.
    if (!p.suppress_break_mark) {
        if (p.break_op == "insert") ins = true;
        else if (p.break_op == "delete") del = true;
    }
    // The order is the precedence: a paragraph with moved and inserted text gets the move colour,
    // and format shows only when nothing above applies.
    if (move) return std::string(COLOR_MOVE);
    if (ins && del) return std::string(BALKEN_GEMISCHT);
    if (ins) return std::string(COLOR_INSERT);
    if (del) return std::string(COLOR_DELETE);
    if (p.numbering_changed) return std::string(COLOR_NUMBERING);
    if (p.style_changed) return std::string(COLOR_STYLECHANGE);
    if (std::any_of(p.segments.begin(), p.segments.end(), [](const Segment& s) { return s.fmt_changed; }))
        return std::string(COLOR_FORMAT);
    return std::nullopt;
}

void Ablauf::pruefe() const {
    if (should_cancel && should_cancel()) throw CompareAbgebrochen{};
}

void Ablauf::takt(std::string_view phase, long done, long total) const {
    // Comes first so that a cancelled comparison reports no further progress.
    pruefe();
    if (on_progress) on_progress(phase, done, total);
}

}  // namespace quarvel::engine

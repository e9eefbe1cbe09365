/*
 * Finds wording that a paragraph deletes in one place and inserts in another, and marks both
 * places as a move with a common number. For each paragraph it works in rounds: every deletion is
 * compared with every insertion that has other text in between, the longest acceptable common run
 * wins, and the two segments are cut around it. The remainders keep their operation and take part
 * in the next round. Words are compared by their cores, without outer punctuation, while the cuts
 * are made in the original characters, so both wordings survive. The number counter runs on across
 * all paragraphs.
 */
#include "quarvel/engine/umstellungen.hpp"

#include <algorithm>
#include <map>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/aenderungsliste.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "quarvel/engine/tokens.hpp"
#include "quarvel/engine/verschiebungen.hpp"
#include "quarvel/engine/wortkennungen.hpp"

namespace quarvel::engine {

namespace {

bool hat_inhalt(std::u32string_view t) {
    return std::any_of(t.begin(), t.end(), [](char32_t c) { return !text::is_space(c); });
}

// The text before and after the core of a token; a token without core is all left margin.
std::pair<std::u32string_view, std::u32string_view> aeusserer_rand(std::u32string_view token) {
    // For "(Abs.1)," the margins are "(" and "),"; the full stop inside belongs to the core. The
    // views point into the token, which must outlive them.
    std::size_t a = 0, e = token.size();
    while (a < e && !text::is_alnum(token[a])) ++a;
    if (a == e) return {token, {}};
    while (e > a && !text::is_alnum(token[e - 1])) --e;
    return {token.substr(0, a), token.substr(e)};
}

// The segment cut at [start, end): the part before and after keep its operation, the run gets
// `op` and the number. Empty parts are left out.
std::vector<Segment> zerlegen(const Segment& s, std::size_t start, std::size_t ende, const char* op, int id) {
    // For "a b c" cut at [2, 3) the parts are "a ", "b" and " c". They always join to the old
    // text, and the outer two stay candidates for later rounds.
    std::vector<Segment> out;
    if (start > 0) out.push_back(_segment(s.op, s.text.substr(0, start)));
    Segment lauf = _segment(op, s.text.substr(start, ende - start));
    lauf.move_id = id;
    out.push_back(std::move(lauf));
    if (ende < s.text.size()) out.push_back(_segment(s.op, s.text.substr(ende)));
    return out;
}

// A segment text cut into tokens, with each token's comparison mark (a blank for whitespace,
// else its core, or "·" without one) as a word id, and the text's core sequence.
struct Zerlegt {
    // tokens and marken run in parallel, so a block found in the marks can be used directly as
    // token positions. Marks are comparable only when they come from the same Wortkennungen.
    std::vector<std::u32string> tokens;
    Wortids marken;
    std::u32string kernfolge;
};

Zerlegt zerlegt(Wortkennungen& ids, std::u32string_view t) {
    Zerlegt z{tokenize(t), {}, _kernfolge(t)};
    std::vector<std::u32string> marken;
    marken.reserve(z.tokens.size());
    for (const auto& tok : z.tokens) {
        if (text::is_space(tok)) {
            // One mark for all whitespace keeps a different blank or tab from breaking a run.
            marken.push_back(U" ");
            continue;
        }
        std::u32string k = _wortkern(tok);
        marken.push_back(k.empty() ? U"·" : std::move(k));
    }
    z.marken = ids.intern(marken);
    return z;
}

// The match is found on marks, trimmed to begin and end with a word, and then translated into
// character offsets of both texts. Without the trimming a shared blank or punctuation mark could
// count as a run.
std::optional<GemeinsamerLauf> laengster_lauf(Wortkennungen& ids, const Zerlegt& za, const Zerlegt& zn,
                                              std::u32string_view alt) {
    const auto& ta = za.tokens;
    const auto& tn = zn.tokens;
    if (ta.empty() || tn.empty()) return std::nullopt;
    Block b = ids.abgleich(za.marken, zn.marken, false).longest_match(0, ta.size(), 0, tn.size());
    auto ohne_kern = [](const std::u32string& t) { return _wortkern(t).empty(); };
    while (b.size > 0 && ohne_kern(ta[b.i])) ++b.i, ++b.j, --b.size;
    while (b.size > 0 && ohne_kern(ta[b.i + b.size - 1])) --b.size;
    if (b.size == 0) return std::nullopt;
    // Adding up token lengths gives a character offset because the tokens of tokenize join to the
    // text without gaps.
    auto anfang = [](const std::vector<std::u32string>& toks, std::size_t k) {
        std::size_t n = 0;
        for (std::size_t x = 0; x < k; ++x) n += toks[x].size();
        return n;
    };
    // The run's outer punctuation belongs to it only where both sides agree.
    const auto la = aeusserer_rand(ta[b.i]).first, ln = aeusserer_rand(tn[b.j]).first;
    const auto ra = aeusserer_rand(ta[b.i + b.size - 1]).second, rn = aeusserer_rand(tn[b.j + b.size - 1]).second;
    // Each end is judged on its own. With "der Frist," against "der Frist" the right margins
    // differ, so the old end is 10 - 1 = 9 and the comma stays deleted.
    const bool links_gleich = la == ln, rechts_gleich = ra == rn;
    GemeinsamerLauf l;
    l.alt_start = anfang(ta, b.i) + (links_gleich ? 0 : la.size());
    l.neu_start = anfang(tn, b.j) + (links_gleich ? 0 : ln.size());
    l.alt_ende = anfang(ta, b.i + b.size) - (rechts_gleich ? 0 : ra.size());
    l.neu_ende = anfang(tn, b.j + b.size) - (rechts_gleich ? 0 : rn.size());
    if (l.alt_ende <= l.alt_start || l.neu_ende <= l.neu_start) return std::nullopt;
    // Measuring the old side is enough: equal marks mean equal cores, and the letters and digits
    // counted lie in the cores.
    const std::u32string_view lauf = alt.substr(l.alt_start, l.alt_ende - l.alt_start);
    l.woerter = _wortzahl(_kernfolge(lauf));
    l.zeichen = _kernzeichen(lauf);
    return l;
}

struct Wahl {
    std::size_t loeschung = 0, einfuegung = 0;
    GemeinsamerLauf lauf;
};

// A round turns at most one pair into a move, so UMSTELLUNG_RUNDEN also limits the moves per
// paragraph. Indices and cut texts are collected anew each round because the replacement shifts
// the segments.
void umstellungen_eines_absatzes(DiffParagraph& p, int& naechste) {
    auto& segs = p.segments;
    for (int runde = 0; runde < UMSTELLUNG_RUNDEN; ++runde) {
        std::vector<std::size_t> dels, inss;
        for (std::size_t k = 0; k < segs.size(); ++k) {
            if (segs[k].op == "delete") dels.push_back(k);
            if (segs[k].op == "insert") inss.push_back(k);
        }
        // Limits the quadratic pair search. Cutting can add segments, so a later round may stop
        // here; moves already made stay.
        if (dels.empty() || inss.empty() || dels.size() * inss.size() > UMSTELLUNG_HOECHSTPAARE) return;
        // Each segment is cut into tokens and marks once per round.
        Wortkennungen ids;
        std::map<std::size_t, Zerlegt> zerlegte;
        for (std::size_t k : dels) zerlegte.emplace(k, zerlegt(ids, segs[k].text));
        for (std::size_t k : inss) zerlegte.emplace(k, zerlegt(ids, segs[k].text));
        std::optional<Wahl> beste;
        auto nehmen = [&](std::size_t d, std::size_t i, const GemeinsamerLauf& l, std::u32string_view kern) {
            if (!_umstellung_taugt(l.woerter, l.zeichen, segs[d].text, segs[i].text, kern)) return;
            // The strict comparison lets the first of equally long runs win, in the order of
            // deletions and then insertions.
            if (!beste || l.zeichen > beste->lauf.zeichen) beste = Wahl{d, i, l};
        };
        for (std::size_t d : dels)
            for (std::size_t i : inss) {
                // Neighbours form a replacement, not a reordering.
                bool dazwischen = false;
                // Only segments strictly between the two are tested, whatever their operation.
                // Adjacent segments, or ones parted by mere whitespace, are passed over.
                for (std::size_t k = std::min(d, i) + 1; k < std::max(d, i) && !dazwischen; ++k)
                    dazwischen = hat_inhalt(segs[k].text);
                if (!dazwischen) continue;
                const std::u32string& kd = zerlegte.at(d).kernfolge;
                // Equal core sequences move both segments whole, with their outer blanks and
                // punctuation even where these differ. If _umstellung_taugt refuses such a pair,
                // no shorter run is tried. Empty sequences are excluded, as two segments of mere
                // punctuation would otherwise look equal.
                if (!kd.empty() && kd == zerlegte.at(i).kernfolge) {
                    const GemeinsamerLauf ganz{0, segs[d].text.size(), 0, segs[i].text.size(), _wortzahl(kd),
                                               _kernzeichen(kd)};
                    nehmen(d, i, ganz, kd);
                    continue;
                }
                const auto lauf = laengster_lauf(ids, zerlegte.at(d), zerlegte.at(i), segs[d].text);
                if (!lauf) continue;
                nehmen(d, i, *lauf, std::u32string_view(segs[d].text).substr(lauf->alt_start, lauf->alt_ende - lauf->alt_start));
            }
        if (!beste) return;
        const int id = naechste++;
        const auto& l = beste->lauf;
        auto alt = zerlegen(segs[beste->loeschung], l.alt_start, l.alt_ende, "move_from", id);
        auto neu = zerlegen(segs[beste->einfuegung], l.neu_start, l.neu_ende, "move_to", id);
        // The later segment first, so that the other index stays valid.
        auto ersetzen = [&](std::size_t k, std::vector<Segment>& teile) {
            segs.erase(segs.begin() + static_cast<long>(k));
            segs.insert(segs.begin() + static_cast<long>(k), teile.begin(), teile.end());
        };
        if (beste->loeschung > beste->einfuegung) {
            ersetzen(beste->loeschung, alt);
            ersetzen(beste->einfuegung, neu);
        } else {
            ersetzen(beste->einfuegung, neu);
            ersetzen(beste->loeschung, alt);
        }
    }
}

}  // namespace

std::size_t _kernzeichen(std::u32string_view t) {
    return static_cast<std::size_t>(std::count_if(t.begin(), t.end(), [](char32_t c) { return text::is_alnum(c); }));
}

std::u32string _wortkern(std::u32string_view w) {
    const auto [links, rechts] = aeusserer_rand(w);
    return std::u32string(w.substr(links.size(), w.size() - links.size() - rechts.size()));
}

// Words without a core drop out: "Frist , die" gives "Frist die". Counting the words of the result
// therefore counts only real words.
std::u32string _kernfolge(std::u32string_view t) {
    std::vector<std::u32string> kerne;
    for (const auto& w : text::split(t))
        if (auto k = _wortkern(w); !k.empty()) kerne.push_back(std::move(k));
    return text::join(kerne, U" ");
}

// True for "nach Absatz 2", false for "und auch für die". _umstellung_taugt uses it to refuse
// short runs made only of common lower-case words.
bool _satzglied_mit_eigenwert(std::u32string_view t) {
    for (const auto& w : text::split(t)) {
        const std::u32string k = _wortkern(w);
        if (k.empty()) continue;
        if (text::is_upper(k[0]) || std::any_of(k.begin(), k.end(), [](char32_t c) { return text::is_digit(c); }))
            return true;
    }
    return false;
}

// Both texts are cut with the same Wortkennungen, since ids from separate ones could not be
// compared.
std::optional<GemeinsamerLauf> _laengster_gemeinsamer_lauf(std::u32string_view alt, std::u32string_view neu) {
    Wortkennungen ids;
    const Zerlegt za = zerlegt(ids, alt), zn = zerlegt(ids, neu);
    return laengster_lauf(ids, za, zn, alt);
}

bool _umstellung_taugt(std::size_t woerter, std::size_t zeichen, std::u32string_view alt, std::u32string_view neu,
                       std::u32string_view kern) {
    if (woerter < UMSTELLUNG_MIN_WOERTER || zeichen < UMSTELLUNG_MIN_ZEICHEN) return false;
    // An empty kern skips this test, so a caller can ask for the length rules alone.
    if (!kern.empty() && _wortzahl(kern) < UMSTELLUNG_FREI_WOERTER && !_satzglied_mit_eigenwert(kern))
        return false;
    if (zeichen >= UMSTELLUNG_FREI_ZEICHEN) return true;
    const double z = static_cast<double>(zeichen);
    // The run must reach the share on both sides, so the longer text decides: 30 characters
    // against texts of 100 and 40 are measured by the 100. The lower bound of 1 keeps a text
    // without letters or digits from setting a threshold of zero.
    return z >= UMSTELLUNG_ANTEIL * static_cast<double>(std::max<std::size_t>(1, _kernzeichen(alt))) &&
           z >= UMSTELLUNG_ANTEIL * static_cast<double>(std::max<std::size_t>(1, _kernzeichen(neu)));
}

void _umstellungen_erkennen(std::vector<DiffParagraph>& paragraphs) {
    // Starting above the highest number in use keeps new moves apart from those already in the
    // paragraphs.
    int naechste = _hoechste_verschiebung(paragraphs) + 1;
    for (auto& p : paragraphs) umstellungen_eines_absatzes(p, naechste);
}

}  // namespace quarvel::engine

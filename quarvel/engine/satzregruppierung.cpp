/*
 * Recuts the insertions and deletions of a compared paragraph, in two opposite directions.
 * _aenderungen_gruppieren divides the segment list into sentences at unchanged text, sets long
 * unchanged stretches apart, and then decides by the share of changed characters whether a group
 * stays word by word, has short unchanged islands folded into the change, or becomes one deletion
 * and one insertion. _gemeinsame_raender_freistellen goes the other way and takes a common
 * beginning or end out of a neighbouring delete/insert pair as unchanged text. Both replace a
 * paragraph's segments in place and carry nothing from one paragraph to the next.
 */
#include "quarvel/engine/satzregruppierung.hpp"

#include <algorithm>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "quarvel/engine/tokens.hpp"

namespace quarvel::engine {

namespace {

// _beendet_satz looks words up after lowering them and stripping punctuation from their ends, so
// an entry must be lower case and without a closing full stop to be found.
const std::set<std::u32string>& abkuerzungen() {
    static const std::set<std::u32string> liste = [] {
        std::set<std::u32string> s;
        for (auto& w : text::split(
                 U"abs art nr rz bd hrsg aufl kap lit vgl ca bzw ua dh zb ggf evtl inkl exkl dr mag prof dipl ing "
                 U"univ doz lic med jur rer nat phil habil em sog insb ivm gem idr etc pkt tz anm fn ff usw uvm mio "
                 U"mrd tsd eur usd chf ats dm jan feb maerz apr jun jul aug sep sept okt nov dez str sen bzgl bspw "
                 U"ggfs iss iva iso vs zit rspr"))
            s.insert(std::move(w));
        return s;
    }();
    return liste;
}

// The blank after the mark is required, so the point in "3.5" is no match. It is part of the
// match, and a cut at the match's end leaves it with the sentence just closed.
const text::Regex& satzgrenze() {
    static const text::Regex re(std::u32string_view(U"[.!?;:][\"\u201C\u201D\u2019')\\]]*\\s+"));
    return re;
}

bool ist_bewegung(const Segment& s) { return s.op == "move_from" || s.op == "move_to"; }

// Joins the texts whatever their op. A list holding deletions beside insertions therefore gives
// neither version's wording; _satzabschnitte can use it because _beendet_satz looks only at the
// last word.
std::u32string texte(const std::vector<Segment>& segs) {
    std::u32string t;
    for (const auto& s : segs) t += s.text;
    return t;
}

// What may open a sentence after a full stop: a capital, a digit, or an opening quote, bracket,
// section sign or dash. A lower-case letter means the sentence goes on.
bool buchstabe_oder_ziffer_vorn(char32_t c) {
    static constexpr std::u32string_view ERLAUBT = U"§„“\"'([–—-";
    return text::is_upper(c) || text::is_digit(c) || ERLAUBT.find(c) != std::u32string_view::npos;
}

// One "delete" with the deleted and unchanged texts and one "insert" with the inserted and
// unchanged texts, each only when non-empty. The deletion spells unchanged text as the original
// does.
void neufassung_anhaengen(const std::vector<Segment>& teil, std::vector<Segment>& out, bool mit_laeufen) {
    // The deletion is written before the insertion, whatever order the changes had in teil.
    for (const char* op : {"delete", "insert"}) {
        const bool alt = op == std::string_view("delete");
        std::vector<Segment> seite;
        for (const auto& s : teil) {
            if (s.op != op && s.op != "equal") continue;
            seite.push_back(s);
            // The old spelling replaces the text, so runs that spell the new one no longer fit and
            // are dropped. _laeufe_verketten then yields no runs for the whole deletion.
            if (alt && s.original) {
                seite.back().text = s.text_alt();
                seite.back().original.reset();
                seite.back().runs.reset();
            }
        }
        Segment neu = _segment(op, texte(seite));
        if (neu.text.empty()) continue;
        if (mit_laeufen) neu.runs = _laeufe_verketten(seite);
        out.push_back(std::move(neu));
    }
}

bool hat_beide(const std::vector<Segment>& teil) {
    bool del = false, ins = false;
    for (const auto& s : teil) {
        if (!_ist_aenderung(s)) continue;
        (s.op == "delete" ? del : ins) = true;
    }
    return del && ins;
}

// An unchanged segment long enough for _rand_taugt becomes a group of its own, so the changes
// before and after it are judged separately and it is never folded into a rewrite. One with
// changed formatting stays in its group; gruppe_umschreiben handles it.
std::vector<std::vector<Segment>> grosse_inseln_abtrennen(std::vector<std::vector<Segment>> gruppen) {
    std::vector<std::vector<Segment>> out;
    for (auto& g : gruppen) {
        std::vector<Segment> aktuell;
        for (auto& s : g) {
            if (s.op == "equal" && !s.fmt_changed && _rand_taugt(s.text)) {
                if (!aktuell.empty()) out.push_back(std::move(aktuell));
                // A moved-from vector has no guaranteed content; clearing it makes it usable for
                // the next group.
                aktuell.clear();
                out.push_back({std::move(s)});
            } else {
                aktuell.push_back(std::move(s));
            }
        }
        if (!aktuell.empty()) out.push_back(std::move(aktuell));
    }
    return out;
}

// Walks the group in stretches that begin and end with a change. Each stretch is either folded
// into one deletion and one insertion or copied as it was; whatever lies between stretches is
// copied.
void inseln_zusammenfassen(const std::vector<Segment>& g, std::vector<Segment>& out) {
    std::size_t k = 0;
    while (k < g.size()) {
        if (g.size() < 3 || !_ist_aenderung(g[k])) {
            out.push_back(g[k++]);
            continue;
        }
        std::size_t e = k, inseln = 0, inselzeichen = 0;
        while (e + 1 < g.size()) {
            const Segment& n = g[e + 1];
            if (_ist_aenderung(n)) {
                ++e;
                continue;
            }
            // An island joins the stretch only if another change follows it directly, hence the
            // step of two. For delete, equal, insert starting at k, e goes from k to k + 2.
            if (n.op == "equal" && !n.fmt_changed && n.text.size() <= INSEL_HOECHSTLAENGE && e + 2 < g.size() &&
                _ist_aenderung(g[e + 2])) {
                ++inseln;
                inselzeichen += n.text.size();
                e += 2;
                continue;
            }
            break;
        }
        const std::vector<Segment> strecke(g.begin() + static_cast<long>(k), g.begin() + static_cast<long>(e + 1));
        const Satzanteil a = _satzanteil(strecke);
        const std::size_t geaendert = a.geloescht + a.eingefuegt;
        // Folding needs an island to remove, changes of both kinds, and few island characters
        // against the changed ones: with 30 deleted, 40 inserted and an island of 3, the 3 is
        // measured against INSEL_HOECHSTANTEIL times 70.
        if (inseln > 0 && a.geloescht && a.eingefuegt && geaendert >= INSEL_MINDESTUMFANG &&
            static_cast<double>(inselzeichen) <= INSEL_HOECHSTANTEIL * static_cast<double>(geaendert))
            neufassung_anhaengen(strecke, out, false);
        else
            out.insert(out.end(), strecke.begin(), strecke.end());
        k = e + 1;
    }
}

void gruppe_umschreiben(const std::vector<Segment>& g, std::vector<Segment>& out) {
    // neufassung_anhaengen takes over only the ops "delete", "insert" and "equal"; a move folded
    // by it would lose its text, so a group containing one is copied unchanged.
    if (std::any_of(g.begin(), g.end(), ist_bewegung)) {
        out.insert(out.end(), g.begin(), g.end());
        return;
    }
    const Satzanteil a = _satzanteil(g);
    const auto fragmente = static_cast<std::size_t>(std::count_if(g.begin(), g.end(), _ist_aenderung));
    // A high share alone is not enough: a short group, or one with few separate changes, falls
    // through to the milder treatment below.
    if (a.geloescht && a.eingefuegt && a.anteil >= SATZ_NEUFASSUNG &&
        a.geloescht + a.eingefuegt + a.gleich >= SATZ_MINDESTLAENGE && fragmente >= SATZ_MINDESTFRAGMENTE) {
        std::vector<Segment> teil;
        // Closes the piece collected so far. With changes of one kind only, it is copied, since
        // folding would show its unchanged text as both deleted and inserted.
        auto abschliessen = [&] {
            if (hat_beide(teil))
                neufassung_anhaengen(teil, out, true);
            else
                out.insert(out.end(), teil.begin(), teil.end());
            teil.clear();
        };
        for (const auto& s : g) {
            // Folding would swallow the formatting change, so such a segment ends the piece before
            // it and is passed on as it is.
            if (s.op == "equal" && s.fmt_changed) {
                abschliessen();
                out.push_back(s);
            } else {
                teil.push_back(s);
            }
        }
        abschliessen();
        return;
    }
    if (a.anteil <= SATZ_WORTGENAU) {
        out.insert(out.end(), g.begin(), g.end());
        return;
    }
    inseln_zusammenfassen(g, out);
}

bool leerraum_oder_nichts(std::u32string_view t) {
    return std::all_of(t.begin(), t.end(), [](char32_t c) { return text::is_space(c); });
}

bool trenner(char32_t c) { return c == U' ' || c == U'\t'; }

}  // namespace

// Decides whether a full stop at the end of vorher closes a sentence. The last word is isolated
// first: "(vgl." is cut after the bracket and stripped to "vgl", a listed abbreviation, so the
// sentence goes on. A single letter counts as an initial or part of an abbreviation; a single
// digit does not.
bool _beendet_satz(std::u32string_view vorher, std::u32string_view nachher) {
    static constexpr std::u32string_view WORTGRENZE = U"\u00A0([\"„“";
    static constexpr std::u32string_view RAND = U".,;:!?()[]{}„“”\"'";
    const std::u32string v = text::rstrip(vorher);
    std::size_t ab = 0;
    for (std::size_t i = v.size(); i-- > 0;)
        if (text::is_space(v[i]) || WORTGRENZE.find(v[i]) != std::u32string_view::npos) {
            ab = i + 1;
            break;
        }
    const std::u32string wort = text::strip(std::u32string_view(v).substr(ab), RAND);
    if (abkuerzungen().count(text::lower(wort))) return false;
    if (wort.size() == 1 && text::is_alpha(wort[0])) return false;
    const std::u32string rest = text::lstrip(nachher);
    // With nothing after the stop to judge by, the sentence counts as ended.
    if (rest.empty()) return true;
    return buchstabe_oder_ziffer_vorn(rest[0]);
}

std::optional<Laufliste> _runs_ausschnitt(const std::optional<Laufliste>& runs, std::size_t start, std::size_t ende) {
    if (!runs) return std::nullopt;
    Laufliste out;
    std::size_t pos = 0;
    for (const auto& [t, f] : *runs) {
        // Intersects the wanted range with this run's place in the joined text. For runs "abc" and
        // "def" and the range 2 to 4, the result is "c" and "d", each with its own format.
        const std::size_t a = std::max(start, pos), e = std::min(ende, pos + t.size());
        if (a < e) out.emplace_back(t.substr(a - pos, e - a), f);
        pos += t.size();
    }
    return out;
}

// Text, runs and original must be cut together; the copy would otherwise keep runs and an original
// belonging to the whole segment.
Segment _teilsegment(const Segment& segment, std::size_t start, std::size_t ende) {
    Segment s = segment;
    s.text = segment.text.substr(start, ende - start);
    s.runs = _runs_ausschnitt(segment.runs, start, ende);
    s.original = _original_ausschnitt(segment, start, ende);
    return s;
}

// Cuts only inside unchanged text: a sentence mark in an insertion or deletion leaves its segment
// whole. An unchanged segment may come out as several, and joining the groups in order gives the
// same text again.
std::vector<std::vector<Segment>> _satzabschnitte(const std::vector<Segment>& segments) {
    std::vector<std::vector<Segment>> gruppen;
    std::vector<Segment> aktuell;
    for (const Segment& s : segments) {
        if (s.op != "equal" || s.text.empty()) {
            aktuell.push_back(s);
            continue;
        }
        std::size_t schnitt = 0;
        for (const auto& m : satzgrenze().find_all(s.text)) {
            if (s.text[m.begin] == U'.') {
                const std::u32string bisher = texte(aktuell) + s.text.substr(schnitt, m.begin + 1 - schnitt);
                // schnitt stays where it is after a rejected stop, so the next accepted mark takes
                // in the text before it too.
                if (!_beendet_satz(bisher, std::u32string_view(s.text).substr(m.end))) continue;
            }
            aktuell.push_back(_teilsegment(s, schnitt, m.end));
            gruppen.push_back(std::move(aktuell));
            aktuell.clear();
            schnitt = m.end;
        }
        if (schnitt < s.text.size()) aktuell.push_back(_teilsegment(s, schnitt, s.text.size()));
    }
    if (!aktuell.empty()) gruppen.push_back(std::move(aktuell));
    return gruppen;
}

Satzanteil _satzanteil(const std::vector<Segment>& group) {
    Satzanteil a;
    for (const auto& s : group) {
        if (s.op == "delete")
            a.geloescht += s.text.size();
        else if (s.op == "insert")
            a.eingefuegt += s.text.size();
        else if (s.op == "equal")
            a.gleich += s.text.size();
    }
    // Unchanged text counts twice because it stands in both versions: 10 deleted, 10 inserted and
    // 40 unchanged characters give 20 / 100 = 0.2. Moved text is not counted, and an empty group
    // gives 0.
    const std::size_t nenner = 2 * a.gleich + a.geloescht + a.eingefuegt;
    a.anteil = nenner ? static_cast<double>(a.geloescht + a.eingefuegt) / static_cast<double>(nenner) : 0.0;
    return a;
}

// All or nothing: one non-empty segment without runs, or with runs that do not spell its text,
// leaves the result without runs, so formatting never covers just part of a text.
std::optional<Laufliste> _laeufe_verketten(const std::vector<Segment>& segments) {
    Laufliste out;
    for (const auto& s : segments) {
        if (s.text.empty()) continue;
        if (!s.runs) return std::nullopt;
        std::u32string t;
        for (const auto& r : *s.runs) t += r.first;
        if (t != s.text) return std::nullopt;
        out.insert(out.end(), s.runs->begin(), s.runs->end());
    }
    if (out.empty()) return std::nullopt;
    return out;
}

bool _ist_aenderung(const Segment& s) { return (s.op == "insert" || s.op == "delete") && !s.text.empty(); }

void _aenderungen_gruppieren(std::vector<DiffParagraph>& paragraphs) {
    for (auto& p : paragraphs) {
        if (p.segments.size() < 3) continue;
        std::vector<Segment> out;
        for (const auto& g : grosse_inseln_abtrennen(_satzabschnitte(p.segments))) gruppe_umschreiben(g, out);
        p.segments = std::move(out);
    }
}

// Length of the common beginning, taken back to a word boundary. "der rote Hut" and "der rosa Hut"
// share "der ro"; the cut falls back to the blank at 3, which stays with the differing part.
std::size_t _gemeinsamer_anfang(std::u32string_view a, std::u32string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    if (n == 0) return 0;
    const bool grenze_a = n == a.size() || text::is_space(a[n]);
    const bool grenze_b = n == b.size() || text::is_space(b[n]);
    if (grenze_a && grenze_b) return n;
    for (std::size_t i = n; i-- > 0;)
        if (trenner(a[i])) return i;
    return 0;
}

// The counterpart from the end, except that the blank belongs to the common part: "roter Hut" and
// "neuer Hut" share "er Hut", of which " Hut" is kept, length 4.
std::size_t _gemeinsames_ende(std::u32string_view a, std::u32string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
    if (n == 0) return 0;
    const bool grenze_a = n == a.size() || text::is_space(a[a.size() - 1 - n]);
    const bool grenze_b = n == b.size() || text::is_space(b[b.size() - 1 - n]);
    if (grenze_a && grenze_b) return n;
    const std::u32string_view ende = a.substr(a.size() - n);
    for (std::size_t i = 0; i < ende.size(); ++i)
        if (trenner(ende[i])) return n - i;
    return 0;
}

bool _rand_taugt(std::u32string_view t) {
    return t.size() >= RAND_MIN_ZEICHEN && _wortzahl(t) >= RAND_MIN_WOERTER;
}

void _gemeinsame_raender_freistellen(std::vector<DiffParagraph>& paragraphs) {
    for (auto& p : paragraphs) {
        auto& segs = p.segments;
        if (segs.size() < 2) continue;
        std::size_t i = 0;
        while (i + 1 < segs.size()) {
            const Segment& x = segs[i];
            const Segment& y = segs[i + 1];
            // The new segments are built without runs, so a pair that carries any is left alone to
            // keep its formatting.
            const bool paar = ((x.op == "delete" && y.op == "insert") || (x.op == "insert" && y.op == "delete")) &&
                              !x.runs && !y.runs;
            if (!paar) {
                ++i;
                continue;
            }
            std::size_t anfang = _gemeinsamer_anfang(x.text, y.text);
            if (!_rand_taugt(std::u32string_view(x.text).substr(0, anfang))) anfang = 0;
            // The end is searched only in what the beginning left over, so the two can never claim
            // the same characters.
            const std::u32string_view rx = std::u32string_view(x.text).substr(anfang);
            const std::u32string_view ry = std::u32string_view(y.text).substr(anfang);
            std::size_t ende = _gemeinsames_ende(rx, ry);
            if (!_rand_taugt(rx.substr(rx.size() - ende))) ende = 0;
            const std::u32string_view mx = rx.substr(0, rx.size() - ende), my = ry.substr(0, ry.size() - ende);
            // If either side had nothing but blanks left, the pair would shrink to a one-sided
            // change with an empty or blank partner; it stays whole instead.
            if ((!anfang && !ende) || leerraum_oder_nichts(mx) || leerraum_oder_nichts(my)) {
                ++i;
                continue;
            }
            // x, y and the views taken from them point into segs, so the replacements must be
            // complete before the erase below.
            std::vector<Segment> neu;
            if (anfang) neu.push_back(_segment("equal", std::u32string_view(x.text).substr(0, anfang)));
            neu.push_back(_segment(x.op, mx));
            neu.push_back(_segment(y.op, my));
            if (ende) neu.push_back(_segment("equal", rx.substr(rx.size() - ende)));
            segs.erase(segs.begin() + static_cast<long>(i), segs.begin() + static_cast<long>(i + 2));
            segs.insert(segs.begin() + static_cast<long>(i), neu.begin(), neu.end());
            // Steps past the replacements, so the trimmed pair is not examined again.
            i += neu.size();
        }
    }
}

}  // namespace quarvel::engine

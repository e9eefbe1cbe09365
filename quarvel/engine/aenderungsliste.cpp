/*
 * Turns the segments of compared paragraphs into the numbered list of changes. _build_change_list
 * drives it: _verschiebungsbuendel first ties moved pieces and the edits between them together,
 * _satzgruppen then joins the remaining deletions and insertions of each paragraph into groups
 * within a sentence, and one walk over the segments writes the entries through Listenbau. The text
 * helpers cut a group's wording to its sentence and help to choose the kind of entry. Paragraph
 * numbers count from 1, segment indices from 0, and segment ranges include their last index. The
 * walk also marks uncertain segments in the paragraphs it is given.
 */
#include "quarvel/engine/aenderungsliste.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/absatzschluessel.hpp"
#include "quarvel/engine/formatzuweisung.hpp"
#include "quarvel/engine/nachsicht.hpp"
#include "quarvel/engine/tokens.hpp"

namespace quarvel::engine {

namespace {

constexpr std::size_t GRUPPENTEXT_HOECHST = 1200;

// A mark counts as a sentence end only with a blank behind it. After a digit a full stop also
// needs a capital to follow, so "am 3. des Monats" stays one sentence and "Ziffer 3. Die Miete" is
// split; the other marks end a sentence after digits too.
const text::Regex& satzende_re() {
    static const text::Regex re(std::u32string_view(
        U"(?<!\\d)[.;:!?]['\"»“]?\\s|(?<=\\d)[;:!?]['\"»“]?\\s|(?<=\\d)\\.['\"»“]?\\s+(?=[A-ZÄÖÜ])"));
    return re;
}

// For a mark at the very end of a text, where satzende_re may find no blank to match.
const text::Regex& satzende_am_ende_re() {
    static const text::Regex re(std::u32string_view(U"[.;:!?]['\"»“]?\\s*\\Z"));
    return re;
}

// Full stops at the end of a text that belong to a number, a single letter or an abbreviation. The
// look-behind wants the whole word: "max." is exempt, "Klimax." is not. An abbreviation longer
// than those listed must still fit into the stretch that schluss hands over.
const text::Regex& kein_satzende_davor_re() {
    static const text::Regex re(std::u32string_view(
        U"(?:\\d|/|(?<!\\w)[^\\W\\d_]|(?<!\\w)(?:bzw|gem|vgl|ca|Nr|Abs|Art|Pkt|Ziff|lit|inkl|exkl|zB|Hr|Fr|Dr|Mag|Ing|"
        U"Mr|Mrs|Ms|St|usw|etc|Beil|Anl|Ann|iSd|iVm|idF|ieS|iwS|uU|dh|sog|grds|insb|evtl|ggf|mind|max|rd|Tel|Fax|"
        U"No|Sec|para|cf|e\\.g|i\\.e|vs|approx|incl|excl|Ltd|Inc|Co|Corp|Jr|Sr|Prof))\\.['\"»“]?\\s*\\Z"));
    return re;
}

// Where the text after the last sentence end of t begins. Of a long text only the part from a
// place inside a word some 1200 characters before its end is searched (no sentence end can
// straddle such a place): an earlier sentence end would leave a remainder that is cut to its
// last 600 characters anyway, and the tests on a remainder look only at its end.
std::size_t rest_nach_satzende(std::u32string_view t) {
    std::size_t von = 0;
    if (t.size() > 2 * SATZ_HOECHSTLAENGE) {
        von = t.size() - 2 * SATZ_HOECHSTLAENGE;
        while (von > 0 && !(text::is_alnum(t[von - 1]) && text::is_alnum(t[von]))) --von;
    }
    // Every match starts with a mark behind that place, so its look-behind stays in the part.
    // Matches cannot overlap (each is a mark, a quotation mark and blanks), so the last one is at
    // the last mark where the pattern matches: the marks are tried from the end, each on the
    // few characters the pattern can see there (one before it for the look-behind; the mark, a
    // quotation mark, the blanks, and one more for the look-ahead). text::is_space holds every
    // character \s does, so the blanks taken are never fewer than the pattern's.
    const std::u32string_view teil = t.substr(von);
    for (std::size_t i = teil.size(); i-- > 0;) {
        if (std::u32string_view(U".;:!?").find(teil[i]) == std::u32string_view::npos) continue;
        std::size_t e = i + 1;
        if (e < teil.size() && std::u32string_view(U"'\"»“").find(teil[e]) != std::u32string_view::npos) ++e;
        while (e < teil.size() && text::is_space(teil[e])) ++e;
        e = std::min(teil.size(), e + 1);
        const std::size_t a = i > 0 ? i - 1 : 0;
        // The search starts at the mark itself but is given the character before it for the
        // look-behind; a and von turn the hit back into a place in t. In "ab. cd" the mark is at
        // 2, a is 1, the match ends at 3 of the cut part, and 0 + 1 + 3 = 4 is the "c".
        if (auto m = satzende_re().search(teil.substr(a, e - a), i - a)) return von + a + m->end;
    }
    // No sentence end found: the remainder starts where the search did, which for a short text is
    // its beginning.
    return von;
}

// The end of t that a match of satzende_am_ende_re or kein_satzende_davor_re must lie in: both
// end in blanks up to the end, so a match starts at most a word of 6 letters, a full stop and a
// quotation mark before the trailing blanks, and (?<!\w) looks one character further back.
// The blanks are skipped with text::is_space, which holds every character \s does.
std::u32string_view schluss(std::u32string_view t) {
    std::size_t p = t.size();
    while (p > 0 && text::is_space(t[p - 1])) --p;
    // The 16 characters are counted from the last visible one, but the trailing blanks stay in the
    // result because both patterns reach to the end of the text.
    return t.substr(p > 16 ? p - 16 : 0);
}

bool ist_bewegung(const Segment& s) { return s.op == "move_from" || s.op == "move_to"; }
bool ist_aenderung(const Segment& s) { return s.op == "delete" || s.op == "insert"; }

bool hat_ziffer(std::u32string_view t) {
    return std::any_of(t.begin(), t.end(), [](char32_t c) { return text::is_digit(c); });
}

// The first (or last) n characters of t, trimmed.
std::u32string kuerzen(std::u32string_view t, std::size_t n, bool vorn) {
    if (t.size() > n) t = vorn ? t.substr(0, n) : t.substr(t.size() - n);
    return text::strip(t);
}

// Joins the pieces of one operation without anything between them. The result is empty both when
// there is no such segment and when there are nothing but blanks in them, and callers take both as
// "nothing on this side".
std::u32string roh(const std::vector<Segment>& segs, std::size_t first, std::size_t last, std::string_view op) {
    std::u32string t;
    for (std::size_t k = first; k <= last; ++k)
        if (segs[k].op == op) t += segs[k].text;
    return text::strip(t);
}

// Reduces a text to comparable words: the joiner that _kernwortlaut puts between pieces goes,
// marks at the edges of a word go, marks inside stay. "1.000,-" gives "1.000", and a token of
// marks alone gives nothing.
std::vector<std::u32string> wortkerne(std::u32string_view t) {
    std::vector<std::u32string> out;
    for (auto& w : text::split(text::replace(t, U" … ", U" "))) {
        std::size_t a = 0, e = w.size();
        while (a < e && !text::is_alnum(w[a])) ++a;
        while (e > a && !text::is_alnum(w[e - 1])) --e;
        if (e > a) out.push_back(text::lower(w.substr(a, e - a)));
    }
    return out;
}

}  // namespace

// A mark at the very end of t does not count, since the pattern needs a blank after it.
bool _trennt_saetze(std::u32string_view t) { return satzende_re().search(t).has_value(); }

std::u32string _satz_vorspann(std::u32string_view t) {
    std::u32string rest(t.substr(rest_nach_satzende(t)));
    // When the remainder itself closes a sentence, what follows starts a new one and needs no
    // lead-in: "Das gilt." gives nothing, while "Das gilt gem." is kept because the full stop
    // belongs to an abbreviation.
    if (satzende_am_ende_re().search(schluss(rest)) && !kein_satzende_davor_re().search(schluss(rest))) return {};
    // Cut at the front, since the words nearest to the change matter; _satz_nachspann cuts at the
    // back for the same reason.
    if (rest.size() > SATZ_HOECHSTLAENGE) rest = rest.substr(rest.size() - SATZ_HOECHSTLAENGE);
    return rest;
}

std::u32string _satz_nachspann(std::u32string_view t) {
    std::u32string out(t);
    // Takes the text up to and including the first sentence end and the blanks after it. Without
    // one the whole text comes back, and _gruppentext reads an uncut result as a sign to look into
    // the next segment.
    if (auto m = satzende_re().search(t)) {
        std::size_t e = m->end;
        while (e < t.size() && text::is_space(t[e])) ++e;
        out = std::u32string(t.substr(0, e));
    }
    if (out.size() > SATZ_HOECHSTLAENGE) out.resize(SATZ_HOECHSTLAENGE);
    return out;
}

std::u32string _nur_form(std::u32string_view eingabe) {
    const std::u32string t = _klein(zeichen_falten(eingabe));
    std::u32string mit;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char32_t c = t[i];
        // A mark between two digits can change a value, so it is kept as its character code: "1.5"
        // becomes "1_46_5" and stays apart from "15". Other marks and blanks are dropped below, so
        // "E-Mail" and "email" come out the same.
        if (!text::is_alnum(c) && !text::is_space(c) && i > 0 && i + 1 < t.size() && text::is_digit(t[i - 1]) &&
            text::is_digit(t[i + 1])) {
            mit += U"_" + text::from_utf8(std::to_string(static_cast<unsigned long>(c))) + U"_";
        } else {
            mit.push_back(c);
        }
    }
    std::u32string out;
    for (char32_t c : mit)
        if (text::is_word(c)) out.push_back(c);
    return out;
}

std::vector<std::pair<std::size_t, std::size_t>> _satzgruppen(const std::vector<Segment>& segs,
                                                              const std::vector<bool>* excluded, bool zellen) {
    // A missing list, or one shorter than the segments, excludes nothing beyond its end.
    auto aus = [&](std::size_t k) { return excluded && k < excluded->size() && (*excluded)[k]; };
    // In a table row read cell by cell a tab is the border of a cell, and a group must not reach
    // across it.
    auto trennt = [&](const std::u32string& t) { return _trennt_saetze(t) || (zellen && t.find(U'\t') != std::u32string::npos); };
    std::vector<std::pair<std::size_t, std::size_t>> gruppen;
    std::size_t k = 0;
    while (k < segs.size()) {
        if (!ist_aenderung(segs[k]) || aus(k)) {
            ++k;
            continue;
        }
        // Moves on only at a deletion or insertion, so text passed over on the way to no further
        // change stays outside. Delete, equal " der ", insert, equal "Ende. Neu" gives the group 0
        // to 2.
        std::size_t last = k;
        for (std::size_t m = k + 1; m < segs.size(); ++m) {
            const Segment& s = segs[m];
            if (aus(m)) break;
            if (ist_aenderung(s)) {
                last = m;
                continue;
            }
            if (s.op == "equal" && !trennt(s.text)) continue;
            // A short moved piece may lie inside a group without cutting the sentence in two; a
            // long one, or one with a sentence end, closes the group.
            if (ist_bewegung(s) && _wortzahl(s.text) < UMSTELLUNG_FREI_WOERTER && !trennt(s.text)) continue;
            break;
        }
        gruppen.emplace_back(k, last);
        // Segments looked at beyond last are visited again, because an excluded change or a later
        // group may follow there.
        k = last + 1;
    }
    return gruppen;
}

std::u32string _gruppentext(const std::vector<Segment>& segs, std::size_t first, std::size_t last,
                            std::string_view side, bool zellen) {
    // Every value other than "alt" is read as the new side.
    const std::string_view eigene = side == "alt" ? "delete" : "insert";
    // Moved pieces belong to both sides, so a short one inside the sentence does not look like a
    // change there.
    auto gehoert = [&](const Segment& s) { return s.op == "equal" || s.op == eigene || ist_bewegung(s); };
    // The old side reads unchanged text as the original spells it.
    auto wortlaut = [&](const Segment& s) { return side == "alt" ? s.text_alt() : s.text; };
    std::u32string kern;
    for (std::size_t k = first; k <= last; ++k)
        if (gehoert(segs[k])) kern += wortlaut(segs[k]);
    std::u32string anfang;
    // True when the group begins without a blank and so continues the word before it.
    bool angehaengt = !segs[first].text.empty() && !text::is_space(segs[first].text.front());
    for (std::size_t k = first; k-- > 0;) {
        if (!gehoert(segs[k])) continue;
        std::u32string t = wortlaut(segs[k]);
        // a table row's cell begins after the tab before it
        const std::size_t tab = zellen ? t.rfind(U'\t') : std::u32string::npos;
        if (tab != std::u32string::npos) t.erase(0, tab + 1);
        // A change glued to the word before it (a mark added behind "rent;") belongs to the
        // sentence that word ends, even when it ends in a sentence mark.
        std::u32string rest = _satz_vorspann(t);
        // _satz_vorspann returns nothing for a text that ends in a sentence mark, which would cut
        // the glued change off from its own word. Here the last sentence is taken all the same,
        // under the same length limit.
        if (angehaengt && rest.empty() && !t.empty() && !text::is_space(t.back())) {
            rest = t.substr(rest_nach_satzende(t));
            if (rest.size() > SATZ_HOECHSTLAENGE) rest = rest.substr(rest.size() - SATZ_HOECHSTLAENGE);
        }
        // Holds for the nearest segment of this side only; further back the normal sentence limits
        // apply.
        angehaengt = false;
        anfang = rest + anfang;
        // The search goes further back only while a segment was taken whole, which means that no
        // start of the sentence was seen in it. A cell border or enough text ends it as well.
        if (tab != std::u32string::npos || rest.size() < t.size() || anfang.size() >= SATZ_HOECHSTLAENGE) break;
    }
    std::u32string ende;
    for (std::size_t k = last + 1; k < segs.size(); ++k) {
        if (!gehoert(segs[k])) continue;
        std::u32string t = wortlaut(segs[k]);
        // a table row's cell ends at the tab after it
        const std::size_t tab = zellen ? t.find(U'\t') : std::u32string::npos;
        if (tab != std::u32string::npos) t.resize(tab);
        const std::u32string rest = _satz_nachspann(t);
        ende += rest;
        // The sentence ends in this segment, also where the segment ends with it.
        if (tab != std::u32string::npos || _trennt_saetze(t) || rest.size() < t.size() || ende.size() >= SATZ_HOECHSTLAENGE)
            break;
    }
    std::u32string t = text::strip(anfang + kern + ende);
    // The marker is added after the cut, so a shortened text is a little longer than the limit.
    if (t.size() > GRUPPENTEXT_HOECHST) t = text::rstrip(t.substr(0, GRUPPENTEXT_HOECHST)) + U" [...]";
    return _leerraum_zusammen(t);
}

std::u32string _kernwortlaut(const std::vector<Segment>& segs, std::size_t first, std::size_t last,
                             std::string_view op) {
    std::vector<std::u32string> teile;
    for (std::size_t k = first; k <= last; ++k) {
        if (segs[k].op != op) continue;
        std::u32string t = segs[k].text;
        // A paragraph break would otherwise stay in the wording as a control sign; as a blank it
        // is collapsed with its neighbours. A piece that is then empty is dropped and leaves no
        // lone joiner.
        std::replace(t.begin(), t.end(), PARA_BREAK, U' ');
        t = _leerraum_zusammen(t);
        if (!t.empty()) teile.push_back(std::move(t));
    }
    return text::join(teile, U" … ");
}

std::u32string _context(const std::vector<Segment>& segs, std::size_t index) {
    std::vector<std::u32string> woerter;
    // Goes backwards and reads unchanged and deleted text, thus the old version's wording, until
    // enough words are gathered.
    for (std::size_t k = index; k-- > 0 && woerter.size() < CONTEXT_WORDS;) {
        if (segs[k].op != "equal" && segs[k].op != "delete") continue;
        auto w = text::split(segs[k].text_alt());
        woerter.insert(woerter.begin(), w.begin(), w.end());
    }
    // A whole segment is put in front at a time, so there may be too many words; the ones nearest
    // to the change are kept.
    if (woerter.size() > CONTEXT_WORDS) woerter.erase(woerter.begin(), woerter.end() - CONTEXT_WORDS);
    return text::join(woerter, U" ");
}

bool _unsichere_stelle(std::u32string_view kern_alt, std::u32string_view kern_neu,
                       const std::vector<std::u32string>& ua, const std::vector<std::u32string>& un) {
    if (ua.empty() && un.empty()) return false;
    auto menge = [](const std::vector<std::u32string>& ws) {
        std::set<std::u32string> m;
        for (const auto& w : ws)
            for (auto& k : wortkerne(w)) m.insert(std::move(k));
        return m;
    };
    const auto ma = menge(ua), mn = menge(un);
    const auto ka = wortkerne(kern_alt), kn = wortkerne(kern_neu);
    // A change of marks alone has no words to check. Without this exit the tests below would hold
    // for empty lists and call it uncertain.
    if (ka.empty() && kn.empty()) return false;
    if ((!ka.empty() && ma.empty()) || (!kn.empty() && mn.empty())) return false;
    // One word that was read with certainty is enough to make the change certain: if only "Mlete"
    // is doubtful, the old wording "Mlete" passes, "Mlete heute" does not.
    return std::all_of(ka.begin(), ka.end(), [&](const auto& w) { return ma.count(w) > 0; }) &&
           std::all_of(kn.begin(), kn.end(), [&](const auto& w) { return mn.count(w) > 0; });
}

bool _nur_leerraum(const Segment& s) { return !s.text.empty() && text::is_space(s.text); }

namespace {

// Move numbers in order with repeats in a row collapsed.
void folge_anhaengen(std::vector<int>& folge, int id) {
    if (folge.empty() || folge.back() != id) folge.push_back(id);
}

std::u32string zusammen(const std::vector<Segment>& segs, std::size_t first, std::size_t last, bool alt) {
    std::u32string t;
    for (std::size_t k = first; k <= last; ++k) t += alt ? segs[k].text_alt() : segs[k].text;
    return t;
}

// The source stretch of a candidate, or nothing when it is not valid.
std::optional<std::pair<std::size_t, std::size_t>> quellstrecke(
    const std::vector<DiffParagraph>& paragraphs,
    const std::map<int, std::vector<std::pair<int, std::size_t>>>& quellen, const std::vector<int>& folge,
    int& absatz) {
    absatz = 0;
    // folge must hold at least one id. With none, no paragraph would be found and the index absatz
    // - 1 below would be invalid.
    std::size_t first = SIZE_MAX, last = 0;
    for (int id : folge) {
        auto it = quellen.find(id);
        if (it == quellen.end() || it->second.empty()) return std::nullopt;
        for (const auto& [nr, k] : it->second) {
            // All sources have to lie in one paragraph, as a bundle names a single origin. On
            // failure absatz may already hold a number, so the caller may use it only with a
            // result.
            if (absatz && nr != absatz) return std::nullopt;
            absatz = nr;
            first = std::min(first, k);
            last = std::max(last, k);
        }
    }
    const auto& segs = paragraphs[static_cast<std::size_t>(absatz) - 1].segments;
    std::vector<int> dort;
    // Between the source pieces nothing may stand but deleted text and unchanged blanks, both
    // without a sentence end. Unchanged words or a move that is not in folge show that the passage
    // did not leave as one.
    for (std::size_t k = first; k <= last; ++k) {
        const Segment& s = segs[k];
        if (s.op == "move_from" && std::find(folge.begin(), folge.end(), s.move_id) != folge.end()) {
            folge_anhaengen(dort, s.move_id);
            continue;
        }
        if ((s.op == "delete" || (s.op == "equal" && _nur_leerraum(s))) && !_trennt_saetze(s.text)) continue;
        return std::nullopt;
    }
    // The pieces must have left in the order in which they arrive: a target order 4 5 with a
    // source order 5 4 gives no bundle. Repeats in a row are collapsed on both sides, so a piece
    // split in two does no harm.
    if (dort != folge) return std::nullopt;
    return std::make_pair(first, last);
}

}  // namespace

Verschiebungsbuendelung _verschiebungsbuendel(const std::vector<DiffParagraph>& paragraphs) {
    Verschiebungsbuendelung out;
    std::map<int, std::vector<std::pair<int, std::size_t>>> quellen;
    for (std::size_t pi = 0; pi < paragraphs.size(); ++pi)
        for (std::size_t k = 0; k < paragraphs[pi].segments.size(); ++k) {
            const Segment& s = paragraphs[pi].segments[k];
            // A move_id of 0 stands for no id and is left out here as well as on the target side.
            if (s.op == "move_from" && s.move_id) quellen[s.move_id].emplace_back(static_cast<int>(pi) + 1, k);
        }
    for (std::size_t pi = 0; pi < paragraphs.size(); ++pi) {
        const auto& segs = paragraphs[pi].segments;
        const int nr = static_cast<int>(pi) + 1;
        std::size_t k = 0;
        while (k < segs.size()) {
            if (segs[k].op != "move_to" || !segs[k].move_id) {
                ++k;
                continue;
            }
            std::size_t last = k;
            std::vector<int> folge{segs[k].move_id};
            for (std::size_t m = k + 1; m < segs.size(); ++m) {
                const Segment& s = segs[m];
                if (s.op == "move_to" && s.move_id) {
                    folge_anhaengen(folge, s.move_id);
                    // Set at moved pieces only, so insertions after the last one stay outside the
                    // bundle and are grouped as ordinary changes.
                    last = m;
                    continue;
                }
                if ((s.op == "insert" || (s.op == "equal" && _nur_leerraum(s))) && !_trennt_saetze(s.text)) continue;
                break;
            }
            int quelle = 0;
            const auto strecke = quellstrecke(paragraphs, quellen, folge, quelle);
            if (!strecke) {
                // Only one segment further, so that a shorter run gets its chance: if 4 5 6 fails
                // because 4 comes from elsewhere, 5 6 is tried next.
                ++k;
                continue;
            }
            const auto& qsegs = paragraphs[static_cast<std::size_t>(quelle) - 1].segments;
            Verschiebungsbuendel b;
            b.quelle = quelle;
            b.ende = last;
            b.moves = folge;
            // The old text is read at the source with its deletions, the new one at the target
            // with its insertions, so the entry shows the passage before and after the move.
            b.old_text = zusammen(qsegs, strecke->first, strecke->second, true);
            b.new_text = zusammen(segs, k, last, false);
            b.kern_alt = _kernwortlaut(qsegs, strecke->first, strecke->second, "delete");
            b.kern_neu = _kernwortlaut(segs, k, last, "insert");
            auto& aus_ziel = out.ausgeschlossen[nr];
            // The list may already hold flags, from an earlier bundle or from the same paragraph
            // acting as source; resize keeps them and fills up with false.
            aus_ziel.resize(segs.size());
            for (std::size_t m = k; m <= last; ++m)
                if (segs[m].op == "insert") aus_ziel[m] = true;
            // The deletions between the source pieces are part of the move. Without these flags
            // _satzgruppen would list them a second time as changes of the source paragraph.
            auto& aus_quelle = out.ausgeschlossen[quelle];
            aus_quelle.resize(qsegs.size());
            for (std::size_t m = strecke->first; m <= strecke->second; ++m)
                if (qsegs[m].op == "delete") aus_quelle[m] = true;
            // Filed under paragraph number and first target segment, the very pair
            // _build_change_list looks up when it reaches a moved piece.
            out.buendel.emplace(std::make_pair(nr, k), std::move(b));
            k = last + 1;
        }
    }
    return out;
}

namespace {

struct Listenbau {
    std::vector<ChangeRecord> liste;

    // Numbers run from 1 in the order of the calls. The returned reference holds until the next
    // call, since adding an entry may move the whole list.
    ChangeRecord& eintrag(std::string kind, std::u32string alt, std::u32string neu, int absatz,
                          std::u32string kontext) {
        ChangeRecord r;
        r.number = static_cast<int>(liste.size()) + 1;
        r.kind = std::move(kind);
        r.old_text = std::move(alt);
        r.new_text = std::move(neu);
        r.paragraph_index = absatz;
        r.context = std::move(kontext);
        liste.push_back(std::move(r));
        return liste.back();
    }
};

// Share of the changed characters in both wordings: 3 + 4 of 30 + 40 gives 0.1. The lower limit of
// 1 avoids a division by zero when both texts are empty.
double anteil(const ChangeRecord& r) {
    return static_cast<double>(r.kern_alt.size() + r.kern_neu.size()) /
           static_cast<double>(std::max<std::size_t>(r.old_text.size() + r.new_text.size(), 1));
}

// A row of a table read cell by cell, its cells apart by tabs (a tab of a row read across the
// page from the gaps of its lines may stand inside a word).
bool tabellenzeile(const DiffParagraph& p) { return p.fmt && p.fmt->zellen; }

// The entry of one sentence group, if it gives one.
void gruppe_entscheiden(Listenbau& bau, DiffParagraph& p, int nr, std::size_t first, std::size_t last, bool ocr) {
    auto& segs = p.segments;
    const std::u32string roh_alt = roh(segs, first, last, "delete"), roh_neu = roh(segs, first, last, "insert");
    // Nothing but blanks has changed, which is no entry.
    if (roh_alt.empty() && roh_neu.empty()) return;
    const bool zellen = tabellenzeile(p);
    const std::u32string satz_alt = _gruppentext(segs, first, last, "alt", zellen);
    const std::u32string satz_neu = _gruppentext(segs, first, last, "neu", zellen);
    // In scanned text a lone or glued outline number is counted as evidence instead of being
    // listed, as a misread mark would otherwise show up as a change.
    if (ocr && (_allein_gliederungsangabe(roh_alt, roh_neu) || _nur_verklebte_gliederungsnummer(satz_alt, satz_neu))) {
        _nachweis_zaehlen("nummernmarke");
        return;
    }
    const std::u32string kontext = _context(segs, first);
    const bool enum_alt = _is_enum_token(roh_alt), enum_neu = _is_enum_token(roh_neu);
    std::string kind;
    std::u32string alt = satz_alt, neu = satz_neu;
    // Either both sides are outline marks, or one is and the other is empty. A mark replaced by
    // ordinary words does not belong here and goes on to the tests below. The entry then shows
    // just the marks, not the sentence.
    if ((enum_alt && enum_neu) || (enum_alt && roh_neu.empty()) || (enum_neu && roh_alt.empty())) {
        if (ocr && (roh_alt.empty() || roh_neu.empty())) {
            _nachweis_zaehlen("nummernmarke");
            return;
        }
        kind = "numbering";
        alt = roh_alt, neu = roh_neu;
    } else if (!roh_alt.empty() && !roh_neu.empty() && _klein(roh_alt) == _klein(roh_neu) &&
               zeichen_falten(roh_alt) != zeichen_falten(roh_neu)) {
        // The two sides are the same after case folding yet differ once character variants are
        // unified, so the case is what changed: "miete" and "Miete".
        kind = "schreibweise";
        alt = roh_alt, neu = roh_neu;
    } else {
        kind = !roh_alt.empty() && !roh_neu.empty() ? "repl" : (roh_alt.empty() ? "ins" : "del");
        auto sichtbar = [](const std::u32string& t) {
            return std::count_if(t.begin(), t.end(), [](char32_t c) { return !text::is_space(c); });
        };
        // Findings that look like misreadings get a kind of their own. In scans that includes a
        // one-sided change whose two sentences together have at most 4 visible characters.
        if (_ist_lesefehlerbefund(alt, neu) || _ist_rauschbefund(alt, neu) ||
            (ocr && kind != "repl" && sichtbar(alt) + sichtbar(neu) <= 4)) {
            kind = "unlesbar";
            _nachweis_zaehlen("unlesbar");
        }
        // Comes after the test for misreadings and so overrules it. Changes with digits are kept
        // out, because a difference in a number must not pass as mere spelling.
        if (alt != neu && _nur_form(alt) == _nur_form(neu) && !hat_ziffer(roh_alt) && !hat_ziffer(roh_neu))
            kind = "schreibweise";
        // The sentences can read the same once their blanks are collapsed; there would be nothing
        // to show.
        if (alt == neu) return;
    }
    ChangeRecord& r = bau.eintrag(kind, alt, neu, nr, kontext);
    r.kern_alt = _kernwortlaut(segs, first, last, "delete");
    r.kern_neu = _kernwortlaut(segs, first, last, "insert");
    // The changed pieces are joined with extra signs and are not cut, while the sentences are cut
    // to a limit, so the share could exceed 1 without the cap.
    r.anteil = std::min(1.0, anteil(r));
    r.unsicher = _unsichere_stelle(r.kern_alt, r.kern_neu, p.unsichere_alt, p.unsichere_neu);
    if (r.unsicher)
        for (std::size_t k = first; k <= last; ++k)
            if (ist_aenderung(segs[k])) segs[k].unsicher = true;
}

}  // namespace

std::vector<ChangeRecord> _build_change_list(std::vector<DiffParagraph>& paragraphs) {
    Listenbau bau;
    const bool ocr = _nachweis().erkennung;
    // Has to come before the grouping, which leaves out the changes that the bundles already
    // cover.
    const Verschiebungsbuendelung buendelung = _verschiebungsbuendel(paragraphs);
    std::map<int, int> quellabsatz;
    for (std::size_t pi = 0; pi < paragraphs.size(); ++pi)
        for (const Segment& s : paragraphs[pi].segments)
            if (s.op == "move_from" && s.move_id) quellabsatz[s.move_id] = static_cast<int>(pi) + 1;
    // All groups are formed before any entry is written, because whether a move needs an entry of
    // its own depends on its pieces in every paragraph.
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> gruppen(paragraphs.size());
    for (std::size_t pi = 0; pi < paragraphs.size(); ++pi) {
        auto aus = buendelung.ausgeschlossen.find(static_cast<int>(pi) + 1);
        gruppen[pi] = _satzgruppen(paragraphs[pi].segments,
                                   aus == buendelung.ausgeschlossen.end() ? nullptr : &aus->second,
                                   tabellenzeile(paragraphs[pi]));
    }
    // A sentence entry takes in the short move pieces between its changes and shows them as if
    // they had always stood there. A passage moved here from another paragraph whose every piece
    // is taken in like that (edited on the way, so its pieces make no bundle) would have no entry
    // of its own: it is listed at its longest piece.
    std::map<int, std::pair<int, std::size_t>> verschluckt;
    {
        std::set<int> sichtbar;
        for (std::size_t pi = 0; pi < paragraphs.size(); ++pi) {
            const auto& segs = paragraphs[pi].segments;
            const int nr = static_cast<int>(pi) + 1;
            // Groups are in ascending order and do not overlap, so one iterator moving along with
            // k is enough.
            auto g = gruppen[pi].begin();
            for (std::size_t k = 0; k < segs.size(); ++k) {
                while (g != gruppen[pi].end() && g->second < k) ++g;
                const Segment& s = segs[k];
                if (s.op != "move_to" || !s.move_id) continue;
                // A piece outside every group is met by the walk below and gets its entry there,
                // so its move needs no replacement.
                if (g == gruppen[pi].end() || k < g->first) {
                    sichtbar.insert(s.move_id);
                    continue;
                }
                auto q = quellabsatz.find(s.move_id);
                // A move within the paragraph, or one without a known source, gets no entry for
                // being taken in.
                if (q == quellabsatz.end() || q->second == nr) continue;
                auto [it, neu] = verschluckt.try_emplace(s.move_id, nr, k);
                const Segment& bisher = paragraphs[static_cast<std::size_t>(it->second.first) - 1].segments[it->second.second];
                // Strictly more words are needed, so among pieces of equal length the first one
                // stays.
                if (!neu && _wortzahl(s.text) > _wortzahl(bisher.text)) it->second = {nr, k};
            }
        }
        for (int id : sichtbar) verschluckt.erase(id);
    }
    // Move numbers that already have an entry; a move in several pieces is listed once.
    std::set<int> gelistet;
    for (std::size_t pi = 0; pi < paragraphs.size(); ++pi) {
        DiffParagraph& p = paragraphs[pi];
        auto& segs = p.segments;
        const int nr = static_cast<int>(pi) + 1;
        std::map<std::size_t, std::size_t> gruppenende(gruppen[pi].begin(), gruppen[pi].end());
        std::size_t k = 0;
        while (k < segs.size()) {
            const Segment& s = segs[k];
            if (s.op == "equal" && s.fmt_changed) {
                const std::u32string beschreibung =
                    text::from_utf8(_describe_format_delta(s.fmt_old, s.fmt_new, s.fmt_vorlage_gleich));
                bau.eintrag("format", text::strip(s.text_alt()), beschreibung, nr, _context(segs, k)).kern_neu =
                    beschreibung;
            } else if (s.op == "move_to" && s.move_id) {
                // The whole bundle gives one entry, but only while none of its moves is listed
                // yet; otherwise the piece is treated on its own below.
                auto b = buendelung.buendel.find({nr, k});
                if (b != buendelung.buendel.end() && std::none_of(b->second.moves.begin(), b->second.moves.end(),
                                                                  [&](int id) { return gelistet.count(id) > 0; })) {
                    gelistet.insert(b->second.moves.begin(), b->second.moves.end());
                    ChangeRecord& r = bau.eintrag("move", text::strip(b->second.old_text),
                                                  text::strip(b->second.new_text), nr, _context(segs, k));
                    r.move_from_par = b->second.quelle;
                    r.kern_alt = b->second.kern_alt;
                    r.kern_neu = b->second.kern_neu;
                    r.anteil = anteil(r);
                    // Skips the pieces and the insertions between them, which the bundle's entry
                    // already shows.
                    k = b->second.ende + 1;
                    continue;
                }
                if (gelistet.insert(s.move_id).second) {
                    auto q = quellabsatz.find(s.move_id);
                    // A single piece has the same wording on both sides. 0 as source paragraph
                    // means that none was found.
                    bau.eintrag("move", text::strip(s.text), text::strip(s.text), nr, _context(segs, k)).move_from_par =
                        q == quellabsatz.end() ? 0 : q->second;
                }
            } else if (auto g = gruppenende.find(k); g != gruppenende.end()) {
                gruppe_entscheiden(bau, p, nr, k, g->second, ocr);
                // The walk jumps over the whole group, so the moves taken in by it must be listed
                // here. An entry arises only at the very segment chosen above.
                for (std::size_t m = k; m <= g->second; ++m) {
                    const Segment& t = segs[m];
                    auto v = t.op == "move_to" ? verschluckt.find(t.move_id) : verschluckt.end();
                    if (v == verschluckt.end() || v->second != std::make_pair(nr, m)) continue;
                    gelistet.insert(t.move_id);
                    bau.eintrag("move", text::strip(t.text), text::strip(t.text), nr, _context(segs, m)).move_from_par =
                        quellabsatz.at(t.move_id);
                }
                k = g->second + 1;
                continue;
            }
            ++k;
        }
        std::u32string neu_text = p.plain_new();
        // A paragraph with no visible new text is identified by its old wording.
        const std::u32string& bezug = text::strip(neu_text).empty() ? p.plain_old() : neu_text;
        // The entries for the paragraph as a whole follow those of its segments and carry no old
        // or new text here; the first 60 characters tell which paragraph is meant.
        if (p.numbering_changed) bau.eintrag("numbering", {}, {}, nr, kuerzen(bezug, 60, true));
        if (p.style_changed) {
            ChangeRecord& r = bau.eintrag("stylechange", text::from_utf8(p.style_changed->first),
                                          text::from_utf8(p.style_changed->second), nr, kuerzen(bezug, 60, true));
            // The style names are themselves what changed, so they serve as the core wording as
            // well.
            r.kern_alt = r.old_text;
            r.kern_neu = r.new_text;
        }
        if (p.break_op != "equal" && !p.suppress_break_mark)
            bau.eintrag(p.break_op == "insert" ? "pbreak_ins" : "pbreak_del", {}, {}, nr, kuerzen(bezug, 60, false));
    }
    return std::move(bau.liste);
}

}  // namespace quarvel::engine

/*
 * Tracks a text through successive versions as a list of pieces, each carrying the version that
 * brought it in (ein) and the one that removed it (aus, 0 while it lives). A transition turns the
 * new paragraphs into tokens, aligns them with the living pieces on normalised tokens, settles the
 * differences on the raw ones, then marks removals and splices new pieces into place. Stand ties
 * the list to iterators on its living pieces, and the two must change together. Merging, move
 * detection, counts and the register work on the flat pieces.
 */
#include "quarvel/batch/geschichte_stuecke.hpp"

#include <algorithm>
#include <iterator>
#include <list>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/tokens.hpp"
#include "quarvel/engine/wortopcodes.hpp"

namespace quarvel::batch {

using engine::Opcode;
using engine::Tag;

namespace {

const std::u32string UMBRUCH_TOKEN(1, engine::PARA_BREAK);

// An empty token does not count here, unlike in ist_leer_oder_blank, so it earns no boundary point
// in _gueteklasse.
bool ist_leerraum(std::u32string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char32_t c) { return engine::_ist_leer(c); });
}

bool ist_leer_oder_blank(std::u32string_view t) {
    return std::all_of(t.begin(), t.end(), [](char32_t c) { return engine::_ist_leer(c); });
}

// The token a piece stands for.
const std::u32string& marke(const Stueck& s) { return s.umbruch ? UMBRUCH_TOKEN : s.text; }

std::vector<std::u32string> normreihe(std::span<const std::u32string> tokens, const engine::CompareOptions& o) {
    std::vector<std::u32string> out;
    out.reserve(tokens.size());
    // A break bypasses normalisation and so still equals UMBRUCH_TOKEN, which _gueteklasse looks
    // for in the normalised sequences.
    for (const auto& t : tokens) out.push_back(t == UMBRUCH_TOKEN ? t : engine::_norm_token(t, o));
    return out;
}

// A break piece carries no text, only its flag, from which marke gives the token back.
Stueck stueck_aus_token(const std::u32string& token, bool umbruch, int n) {
    if (umbruch) return Stueck{{}, n, 0, Art::umbruch, Art::keine, true};
    return Stueck{token, n, 0, Art::eingefuegt, Art::keine, false};
}

// A removed break keeps the kind umbruch, so gestrichen stands on text pieces only.
Art entfernungsart(const Stueck& s) { return s.umbruch ? Art::umbruch : Art::gestrichen; }

std::u32string woerter_gefaltet(std::u32string_view t) { return engine::_leerraum_zusammen(t); }

std::size_t laenge_alt(const Opcode& o) { return o.i2 - o.i1; }
std::size_t laenge_neu(const Opcode& o) { return o.j2 - o.j1; }

// The opcodes of the raw tokens of an equal opcode whose sides differ in length, shifted to its
// place. Up to the engine's threshold for long lists this is the plain matcher without junk;
// a longer range (a white-space difference somewhere in a long unchanged stretch) takes the
// engine's anchored procedure, which keeps the cost near-linear.
void roh_abgleichen(const Opcode& o, const std::vector<std::u32string>& alt_roh,
                    const std::vector<std::u32string>& neu_roh, std::vector<Opcode>& out) {
    const std::span<const std::u32string> a(alt_roh.data() + o.i1, laenge_alt(o));
    const std::span<const std::u32string> b(neu_roh.data() + o.j1, laenge_neu(o));
    // The matcher counts from the start of the two spans, so its positions are moved back into the
    // full sequences: with o.i1 = 10, an old range 0 to 2 becomes 10 to 12.
    for (Opcode u : engine::_wortopcodes_roh(a, b, false, 0)) {
        u.i1 += o.i1;
        u.i2 += o.i1;
        u.j1 += o.j1;
        u.j2 += o.j1;
        out.push_back(u);
    }
}

}  // namespace

namespace intern {
namespace {

// Fills tokens and umbruch in step, one flag per token, and leaves norm empty for callers that do
// not align. Breaks stand only between paragraphs: three paragraphs give two breaks, an empty list
// gives no tokens.
Reihe reihe_roh(std::span<const std::u32string> absaetze) {
    Reihe r;
    for (std::size_t i = 0; i < absaetze.size(); ++i) {
        if (i > 0) {
            r.tokens.push_back(UMBRUCH_TOKEN);
            r.umbruch.push_back(1);
        }
        for (auto& t : engine::tokenize(absaetze[i])) {
            r.tokens.push_back(std::move(t));
            r.umbruch.push_back(0);
        }
    }
    return r;
}

// The tokens of the living pieces, in order.
Reihe lebende_reihe(const std::vector<Stueck>& stuecke, const engine::CompareOptions& options) {
    // Takes the pieces with aus == 0 in list order, the same choice stand_aus makes, so position i
    // here and lebend[i] there name the same piece.
    Reihe r;
    for (const Stueck& s : stuecke) {
        if (s.aus != 0) continue;
        r.tokens.push_back(marke(s));
        r.umbruch.push_back(s.umbruch ? 1 : 0);
    }
    r.norm = normreihe(r.tokens, options);
    return r;
}

}  // namespace

Reihe reihe_aus(std::span<const std::u32string> absaetze, const engine::CompareOptions& options) {
    Reihe r = reihe_roh(absaetze);
    r.norm = normreihe(r.tokens, options);
    return r;
}

// List iterators survive later insertions, splices and a move of the list, which is what lets
// lebend point into stuecke. A Stand must therefore be moved and not copied: a copied lebend would
// still point into the old list.
Stand stand_aus(std::vector<Stueck> stuecke) {
    Stand stand;
    for (Stueck& s : stuecke) {
        stand.stuecke.push_back(std::move(s));
        if (stand.stuecke.back().aus == 0) stand.lebend.push_back(std::prev(stand.stuecke.end()));
    }
    return stand;
}

std::vector<Stueck> als_vektor(Stand stand) {
    std::vector<Stueck> out;
    out.reserve(stand.stuecke.size());
    for (Stueck& s : stand.stuecke) out.push_back(std::move(s));
    return out;
}

std::vector<std::u32string> lebende_absaetze(const Stand& stand) {
    // One paragraph is open from the start, so the result is never empty: no living pieces give a
    // single empty paragraph, and k living breaks give k + 1 paragraphs.
    std::vector<std::u32string> out(1);
    for (const auto& it : stand.lebend) {
        if (it->umbruch)
            out.emplace_back();
        else
            out.back() += it->text;
    }
    return out;
}

// Works in three phases: align the sequences, plan removals and insertions by position, then apply
// the plan to the list. The returned Rueckweg holds iterators into stand and is usable only while
// those pieces exist.
Rueckweg einarbeiten(Stand& stand, const Reihe& alt, const Reihe& neu, int n) {
    const auto& lebend = stand.lebend;
    // Opcode positions index the tokens and lebend alike, so the subscripts below rely on equal
    // lengths. Only the count is compared, not the wording.
    if (lebend.size() != alt.tokens.size()) throw std::logic_error("living pieces and tokens differ");
    const auto& alt_norm = alt.norm;
    const auto& neu_norm = neu.norm;

    const bool gross = alt_norm.size() + neu_norm.size() > engine::LARGE_DOC_TOKENS;
    // Aligned on normalised tokens, so tokens that differ only in what the normalisation levels
    // out come back as equal; they are compared again in their raw form below.
    auto grob = _laeufe_ausrichten(engine::_word_level_opcodes(alt_norm, neu_norm, gross), alt_norm, neu_norm);
    std::vector<Opcode> ops;
    ops.reserve(grob.size());
    for (const Opcode& o : grob) {
        // An equal opcode with, say, five old and four new tokens cannot be walked pair by pair,
        // so its raw tokens are matched afresh.
        if (o.tag == Tag::equal && laenge_alt(o) != laenge_neu(o))
            roh_abgleichen(o, alt.tokens, neu.tokens, ops);
        else
            ops.push_back(o);
    }

    // Removal kinds by living position; new tokens by slot (slot k stands before the k-th
    // living piece), in placing order, which is ascending by slot.
    std::vector<Art> entfernung(lebend.size(), Art::keine);
    std::vector<std::pair<std::size_t, std::size_t>> plaetze;
    // Compares the raw wording and the break flag, so a text token that holds the break character
    // does not match a real break.
    const auto gleich = [&](std::size_t i, std::size_t j) {
        const Stueck& s = *lebend[i];
        return s.umbruch == (neu.umbruch[j] != 0) && (s.umbruch || s.text == neu.tokens[j]);
    };
    std::size_t entfernt = 0;
    for (const Opcode& o : ops) {
        switch (o.tag) {
            case Tag::equal:
                for (std::size_t k = 0; k < laenge_alt(o) && k < laenge_neu(o); ++k)
                    if (!gleich(o.i1 + k, o.j1 + k)) {
                        // Equal when normalised but not in the raw wording: the old piece goes and
                        // the new token takes the slot right behind it, so the living text keeps
                        // the new version's exact form. With i1 = 4, j1 = 6 and k = 1, piece 5 is
                        // removed and token 7 gets slot 6.
                        entfernung[o.i1 + k] = entfernungsart(*lebend[o.i1 + k]);
                        plaetze.emplace_back(o.i1 + k + 1, o.j1 + k);
                        ++entfernt;
                    }
                break;
            case Tag::delete_:
            case Tag::replace:
            case Tag::insert:
                // The three tags share one path because an insertion has an empty old range and a
                // deletion an empty new one. A replacement of old 3 to 5 by new 3 to 4 removes
                // pieces 3 and 4 and puts token 3 in slot 5, behind both.
                for (std::size_t i = o.i1; i < o.i2; ++i) entfernung[i] = entfernungsart(*lebend[i]);
                entfernt += o.i2 - o.i1;
                for (std::size_t j = o.j1; j < o.j2; ++j) plaetze.emplace_back(o.i2, j);
                break;
            case Tag::uebergangen: break;
        }
    }

    // The new pieces are built outside the state, in the order of plaetze, so that an allocation
    // that throws here leaves the state untouched and the front of neue is always the next one to
    // place.
    std::list<Stueck> neue;
    for (const auto& [platz, j] : plaetze) neue.push_back(stueck_aus_token(neu.tokens[j], neu.umbruch[j] != 0, n));
    Rueckweg rueckweg;
    rueckweg.neu.reserve(plaetze.size());
    rueckweg.entfernt.reserve(entfernt);
    std::vector<std::list<Stueck>::iterator> neu_lebend;
    // The exact number of living pieces afterwards: 100 before, 3 removed and 2 new need 99
    // places.
    neu_lebend.reserve(lebend.size() - entfernt + plaetze.size());
    // From here on only splices and pushes into reserved space: nothing can fail halfway. A new
    // piece goes directly before the living piece of its slot, so after every removed piece
    // that lies between that one and the living piece before it.
    auto naechstes = neue.begin();
    std::size_t p = 0;
    // Runs one step past the last living piece, because slot lebend.size() takes the tokens that
    // belong at the very end, behind trailing removed pieces too.
    for (std::size_t k = 0; k <= lebend.size(); ++k) {
        const auto ort = k < lebend.size() ? lebend[k] : stand.stuecke.end();
        for (; p < plaetze.size() && plaetze[p].first == k; ++p) {
            // Advance before the splice: afterwards the node belongs to the other list, and
            // stepping on from it would lead into the state's own pieces.
            const auto it = naechstes++;
            stand.stuecke.splice(ort, neue, it);
            rueckweg.neu.push_back(it);
            neu_lebend.push_back(it);
        }
        if (k == lebend.size()) break;
        if (entfernung[k] != Art::keine) {
            ort->aus = n;
            ort->aus_art = entfernung[k];
            rueckweg.entfernt.push_back(ort);
        } else {
            neu_lebend.push_back(ort);
        }
    }
    // The old vector moves whole into the way back. lebend is a reference to stand.lebend and
    // shows the new pieces from here on.
    rueckweg.lebend_vorher = std::exchange(stand.lebend, std::move(neu_lebend));
    return rueckweg;
}

// Undo transitions in the reverse of their order: lebend_vorher is the complete list from just
// before its transition, and may name pieces that undoing an earlier one erases. Setting aus to 0
// restores the old value, since a transition removes only living pieces.
void zuruecknehmen(Stand& stand, Rueckweg rueckweg) {
    for (const auto& it : rueckweg.neu) stand.stuecke.erase(it);
    for (const auto& it : rueckweg.entfernt) {
        it->aus = 0;
        it->aus_art = Art::keine;
    }
    stand.lebend = std::move(rueckweg.lebend_vorher);
}

// Does no alignment, so even unchanged words appear once as removed and once as new.
void als_ganzes_aufnehmen(Stand& stand, const Reihe& neu, int n) {
    std::list<Stueck> neue;
    for (std::size_t j = 0; j < neu.tokens.size(); ++j) neue.push_back(stueck_aus_token(neu.tokens[j], neu.umbruch[j] != 0, n));
    std::vector<std::list<Stueck>::iterator> neu_lebend;
    // The iterators can be gathered before the splice because it leaves them valid. Everything
    // that allocates is done by the end of the next loop, so a failure cannot leave pieces marked
    // as removed without their successors.
    neu_lebend.reserve(neue.size());
    for (auto it = neue.begin(); it != neue.end(); ++it) neu_lebend.push_back(it);
    for (const auto& it : stand.lebend) {
        it->aus = n;
        it->aus_art = entfernungsart(*it);
    }
    stand.stuecke.splice(stand.stuecke.end(), neue);
    stand.lebend = std::move(neu_lebend);
}

}  // namespace intern

std::string_view art_name(Art art) {
    switch (art) {
        case Art::eingefuegt: return ART_EINGEFUEGT;
        case Art::gestrichen: return ART_GESTRICHEN;
        case Art::verschoben: return ART_VERSCHOBEN;
        case Art::umbruch: return ART_UMBRUCH;
        case Art::keine: break;
    }
    return "";
}

std::string Fassung::dateiname() const { return pfad.filename().string(); }

// Splits at every break, living or removed, so paragraphs that a later version joined stay apart
// here and some groups may be empty. The groups point into stuecke and hold only as long as that
// vector is unchanged.
std::vector<Gruppe> Geschichte::absaetze() const {
    std::vector<Gruppe> gruppen(1);
    for (const Stueck& s : stuecke) {
        if (s.umbruch)
            gruppen.emplace_back();
        else if (!s.text.empty())
            gruppen.back().push_back(&s);
    }
    return gruppen;
}

std::map<int, Wortzahlen> Geschichte::zaehlung() const {
    std::map<int, Wortzahlen> z;
    // Creates a zero entry for each listed version, so one without changes appears too; pieces
    // naming an unlisted version are left out by the find calls below.
    for (const Fassung& f : fassungen) z[f.nummer];
    for (const Stueck& s : stuecke) {
        if (s.umbruch || ist_leer_oder_blank(s.text)) continue;
        const std::size_t woerter = engine::_wortzahl(s.text);
        // Version 1 is the starting text and no insertion. A piece with ein 2 and aus 4 counts as
        // inserted in 2 and as deleted in 4; moved pieces count like others.
        if (s.ein > 1)
            if (auto it = z.find(s.ein); it != z.end()) it->second.eingefuegt += woerter;
        if (s.aus != 0)
            if (auto it = z.find(s.aus); it != z.end()) it->second.gestrichen += woerter;
    }
    return z;
}

// ---- One transition ----------------------------------------------------------------------------

std::vector<std::u32string> _tokenreihe(std::span<const std::u32string> absaetze) {
    return intern::reihe_roh(absaetze).tokens;
}

// Rates how naturally the run from a up to b is cut: 3 points for each end of the run that is a
// break, 1 for each side bordering on the text's edge, a break or white space. In the tokens x,
// break, y, break, z the run "break, y" gets 3 for its start and 1 for the break after it, 4 in
// all.
int _gueteklasse(std::span<const std::u32string> t, std::size_t a, std::size_t b) {
    const auto umbruch = [&](std::size_t i) { return t[i] == UMBRUCH_TOKEN; };
    int g = 0;
    if (a < t.size() && umbruch(a)) g += 3;
    if (b > 0 && b - 1 < t.size() && umbruch(b - 1)) g += 3;
    if (a == 0 || (a - 1 < t.size() && (umbruch(a - 1) || ist_leerraum(t[a - 1])))) g += 1;
    if (b >= t.size() || umbruch(b) || ist_leerraum(t[b])) g += 1;
    return g;
}

// Slides each pure insertion or deletion along equal text to the best-rated cut, without changing
// what the opcodes turn into what. Old x, break, y and new x, break, q, x, break, y may be
// reported as inserting 0 to 3, rated 1; moved right by one the run is "break, q, x", rated 4.
std::vector<Opcode> _laeufe_ausrichten(std::vector<Opcode> ops, std::span<const std::u32string> alt,
                                       std::span<const std::u32string> neu) {
    for (std::size_t x = 0; x < ops.size(); ++x) {
        const Opcode o = ops[x];
        const bool einfuegung = o.tag == Tag::insert && o.i1 == o.i2 && o.j2 > o.j1;
        const bool streichung = o.tag == Tag::delete_ && o.j1 == o.j2 && o.i2 > o.i1;
        if (!einfuegung && !streichung) continue;
        const auto t = einfuegung ? neu : alt;
        const std::size_t a = einfuegung ? o.j1 : o.i1;
        const std::size_t b = einfuegung ? o.j2 : o.i2;
        // How far the text of a neighbouring equal opcode can move over: its length on the
        // run's side, and never more than its other side holds.
        const auto verfuegbar = [&](std::size_t y) -> std::size_t {
            if (y >= ops.size() || ops[y].tag != Tag::equal) return 0;
            return std::min(laenge_alt(ops[y]), laenge_neu(ops[y]));
        };
        const std::size_t links = x > 0 ? verfuegbar(x - 1) : 0;
        const std::size_t rechts = verfuegbar(x + 1);
        int beste = _gueteklasse(t, a, b);
        long verschiebung = 0;
        // A step to the left is allowed while the token entering at the front equals the one
        // leaving at the back; the first mismatch ends the search. Only a strictly better rating
        // wins, so ties keep the reported place or the shorter shift.
        for (std::size_t s = 1; s <= links && t[a - s] == t[b - s]; ++s)
            if (const int g = _gueteklasse(t, a - s, b - s); g > beste) {
                beste = g;
                verschiebung = -static_cast<long>(s);
            }
        for (std::size_t s = 1; s <= rechts && t[b + s - 1] == t[a + s - 1]; ++s)
            if (const int g = _gueteklasse(t, a + s, b + s); g > beste) {
                beste = g;
                verschiebung = static_cast<long>(s);
            }
        if (verschiebung == 0) continue;
        if (verschiebung < 0) {
            const std::size_t s = static_cast<std::size_t>(-verschiebung);
            Opcode& vor = ops[x - 1];
            // The tokens the run passes over leave the equal opcode before it and join the one
            // behind it, on both sides, so the opcodes go on covering both sequences without a
            // gap.
            vor.i2 -= s;
            vor.j2 -= s;
            Opcode& lauf = ops[x];
            lauf.i1 -= s, lauf.i2 -= s, lauf.j1 -= s, lauf.j2 -= s;
            if (x + 1 < ops.size() && ops[x + 1].tag == Tag::equal) {
                ops[x + 1].i1 -= s;
                ops[x + 1].j1 -= s;
            } else {
                // Built before the insertion, which may reallocate ops and leave lauf dangling.
                const Opcode neu_gleich{Tag::equal, lauf.i2, lauf.i2 + s, lauf.j2, lauf.j2 + s};
                ops.insert(ops.begin() + static_cast<long>(x) + 1, neu_gleich);
            }
        } else {
            const std::size_t s = static_cast<std::size_t>(verschiebung);
            Opcode& nach = ops[x + 1];
            nach.i1 += s;
            nach.j1 += s;
            Opcode& lauf = ops[x];
            lauf.i1 += s, lauf.i2 += s, lauf.j1 += s, lauf.j2 += s;
            if (x > 0 && ops[x - 1].tag == Tag::equal) {
                ops[x - 1].i2 += s;
                ops[x - 1].j2 += s;
            } else {
                // In the example above this is the new equal opcode for x, old 0 to 1 and new 0 to
                // 1. The extra step of x keeps the loop on the run, which has moved up one place,
                // so it is not handled twice.
                const Opcode neu_gleich{Tag::equal, lauf.i1 - s, lauf.i1, lauf.j1 - s, lauf.j1};
                ops.insert(ops.begin() + static_cast<long>(x), neu_gleich);
                ++x;
            }
        }
    }
    // Drops equal opcodes that a shift used up. One that is empty on a single side stays, and
    // einarbeiten settles it by the raw comparison because its lengths differ.
    std::erase_if(ops, [](const Opcode& o) { return o.i1 == o.i2 && o.j1 == o.j2; });
    return ops;
}

// Version 1 is no change, so its pieces carry Art::keine although ein is 1.
std::vector<Stueck> anfangsstuecke(std::span<const std::u32string> absaetze) {
    const intern::Reihe r = intern::reihe_roh(absaetze);
    std::vector<Stueck> out;
    out.reserve(r.tokens.size());
    for (std::size_t j = 0; j < r.tokens.size(); ++j)
        out.push_back(r.umbruch[j] ? Stueck{{}, 1, 0, Art::keine, Art::keine, true}
                                   : Stueck{r.tokens[j], 1, 0, Art::keine, Art::keine, false});
    return out;
}

bool uebergang_einarbeiten(std::vector<Stueck>& stuecke, const std::vector<std::u32string>& neue_absaetze, int nummer,
                           const engine::CompareOptions& options) {
    // Must be gathered before stand_aus moves the pieces out of the vector.
    const intern::Reihe alt = intern::lebende_reihe(stuecke, options);
    const intern::Reihe neu = intern::reihe_aus(neue_absaetze, options);
    intern::Stand stand = intern::stand_aus(std::move(stuecke));
    try {
        intern::einarbeiten(stand, alt, neu, nummer);
    } catch (...) {
        // The caller's vector was moved from, so the pieces have to go back before the exception
        // leaves.
        stuecke = intern::als_vektor(std::move(stand));
        throw;
    }
    // Checks paragraph by paragraph that the living pieces give exactly the new wording, not its
    // normalised form. On false the merged pieces are still handed back; nothing is undone here.
    const bool gelungen = intern::lebende_absaetze(stand) == neue_absaetze;
    stuecke = intern::als_vektor(std::move(stand));
    return gelungen;
}

std::vector<std::u32string> lebende_absaetze(std::span<const Stueck> stuecke) {
    std::vector<std::u32string> out(1);
    for (const Stueck& s : stuecke) {
        // Removed breaks are skipped as well, so two paragraphs that a version joined come out as
        // one.
        if (s.aus != 0) continue;
        if (s.umbruch)
            out.emplace_back();
        else
            out.back() += s.text;
    }
    return out;
}

// ---- Merging and moves -------------------------------------------------------------------------

std::vector<Stueck> _zusammenfassen(std::vector<Stueck> stuecke) {
    std::vector<Stueck> out;
    out.reserve(stuecke.size());
    for (Stueck& s : stuecke) {
        if (!out.empty()) {
            Stueck& vor = out.back();
            // Neighbours join only when versions and kinds agree on both ends of their life, and a
            // break always keeps its two sides apart. The tokens "the", " " and "court", all from
            // version 2 and living, become one piece.
            if (!s.umbruch && !vor.umbruch && s.ein == vor.ein && s.aus == vor.aus && s.ein_art == vor.ein_art &&
                s.aus_art == vor.aus_art) {
                vor.text += s.text;
                continue;
            }
        }
        out.push_back(std::move(s));
    }
    std::erase_if(out, [](const Stueck& s) { return !s.umbruch && s.text.empty(); });
    return out;
}

// Pairs a text deleted by n with the same text inserted by n and marks both as moved. Whole pieces
// are compared, so a passage is found only once its tokens have been merged into one piece.
void _verschiebungen_erkennen(std::vector<Stueck>& stuecke, int n) {
    struct Seiten {
        std::vector<std::size_t> quellen;
        std::vector<std::size_t> ziele;
    };
    std::unordered_map<std::u32string, Seiten> nach_wortlaut;
    std::vector<std::u32string> reihenfolge;
    for (std::size_t i = 0; i < stuecke.size(); ++i) {
        const Stueck& s = stuecke[i];
        if (s.umbruch || text::strip(s.text).size() < _VERSCHIEBUNG_MINDESTZEICHEN) continue;
        const bool quelle = s.aus == n && s.aus_art == Art::gestrichen;
        const bool ziel = s.ein == n && s.ein_art == Art::eingefuegt && s.aus == 0;
        if (!quelle && !ziel) continue;
        // The key has its white space folded, so a passage moved with different spacing still
        // finds its counterpart.
        auto [it, neu] = nach_wortlaut.try_emplace(woerter_gefaltet(s.text));
        if (neu) reihenfolge.push_back(it->first);
        (quelle ? it->second.quellen : it->second.ziele).push_back(i);
    }
    for (const auto& schluessel : reihenfolge) {
        const Seiten& seiten = nach_wortlaut.at(schluessel);
        // With two sources or two targets it is open which belongs to which, so such wordings stay
        // plain deletions and insertions.
        if (seiten.quellen.size() != 1 || seiten.ziele.size() != 1) continue;
        stuecke[seiten.quellen.front()].aus_art = Art::verschoben;
        stuecke[seiten.ziele.front()].ein_art = Art::verschoben;
    }
}

// ---- The register ------------------------------------------------------------------------------

std::u32string _umfeld(const Gruppe& gruppe, std::size_t index, std::size_t breite) {
    // Only the characters that can show are gathered: a long paragraph has many entries.
    std::u32string vor;
    for (std::size_t i = std::min(index, gruppe.size()); i > 0 && vor.size() < breite; --i)
        vor.insert(0, gruppe[i - 1]->text);
    std::u32string nach;
    for (std::size_t i = index + 1; i < gruppe.size() && nach.size() < breite; ++i) nach += gruppe[i]->text;
    // Whole pieces were gathered, so either side may be too long and is cut at the end away from
    // the entry: with breite 10, a left side of 14 characters loses its first 4.
    if (vor.size() > breite) vor.erase(0, vor.size() - breite);
    if (nach.size() > breite) nach.resize(breite);
    const std::u32string mitte = index < gruppe.size() ? text::strip(gruppe[index]->text) : std::u32string();
    return text::strip(vor + U"[" + mitte + U"]" + nach);
}

std::vector<Eintrag> verzeichnis(const Geschichte& gesch) {
    std::vector<Eintrag> out;
    int absatz = 0;
    for (const Gruppe& gruppe : gesch.absaetze()) {
        const bool traegt_text =
            std::any_of(gruppe.begin(), gruppe.end(), [](const Stueck* s) { return !ist_leer_oder_blank(s->text); });
        // Paragraphs of blanks alone get no number, while one whose text was entirely removed is
        // still counted.
        if (!traegt_text) continue;
        ++absatz;
        for (std::size_t i = 0; i < gruppe.size(); ++i) {
            const Stueck& s = *gruppe[i];
            if (s.unveraendert() || ist_leer_oder_blank(s.text)) continue;
            Eintrag e;
            e.nummer = static_cast<int>(out.size() + 1);
            // For example, ein 2 and aus 3 gives insdel, ein 2 and aus 0 gives ins, ein 1 and aus
            // 3 gives del.
            e.art = s.ein > 1 && s.aus != 0 ? "insdel" : s.ein > 1 ? "ins" : "del";
            e.text = text::strip(s.text);
            e.ein = s.ein;
            e.aus = s.aus;
            e.absatz = absatz;
            e.umfeld = _umfeld(gruppe, i);
            out.push_back(std::move(e));
        }
    }
    return out;
}

// Counts a deletion and its replacement as one place. Blank pieces neither count nor separate,
// while an unchanged word or a paragraph break ends the neighbourhood.
std::size_t geaenderte_stellen(const Geschichte& gesch) {
    std::size_t stellen = 0;
    for (const Gruppe& gruppe : gesch.absaetze()) {
        // The changed piece just before, while nothing but blanks stood between, and whether it
        // already took part in a replacement.
        const Stueck* vorher = nullptr;
        bool vorher_gepaart = false;
        for (const Stueck* s : gruppe) {
            if (ist_leer_oder_blank(s->text)) continue;
            if (s->unveraendert()) {
                vorher = nullptr;
                continue;
            }
            // One text replaces another when the version that removed the first also brought in
            // the second, and the second still lives.
            const auto ersetzt = [](const Stueck& weg, const Stueck& neu) {
                return weg.aus != 0 && neu.aus == 0 && neu.ein > 1 && weg.aus == neu.ein;
            };
            // The order of the two does not matter, but each piece pairs only once: deletion,
            // insertion, deletion, all by version 2, make two places, the third piece starting a
            // new one.
            const bool paar = vorher && !vorher_gepaart && (ersetzt(*vorher, *s) || ersetzt(*s, *vorher));
            if (!paar) ++stellen;
            vorher = s;
            vorher_gepaart = paar;
        }
    }
    return stellen;
}

}  // namespace quarvel::batch

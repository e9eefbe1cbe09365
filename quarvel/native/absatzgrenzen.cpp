/*
 * Works out which paragraph boundaries moved between the original and a comparison result, then
 * writes them into the document as tracked changes. absatzgrenzen_ableiten walks both paragraph
 * lists with two indices and compares texts stripped of white space; its seam positions count
 * non-white-space characters, and the cutting code counts the same way, so the two halves fit
 * together. teilung_kennzeichnen marks a split piece in place, while naehte_kennzeichnen calls
 * absatz_an_naht_teilen once per seam, working backwards. Cuts inside a run go through
 * kind_teilen, with lauf_ab as the fallback for runs holding several children.
 */
#include "quarvel/native/absatzgrenzen.hpp"

#include <algorithm>
#include <optional>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/native/absatzinhalte.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/injektor.hpp"
#include "quarvel/native/revisionen.hpp"
#include "quarvel/native/wbaum.hpp"

namespace quarvel::native {

namespace {

using xml::Node;

// How many paragraphs ahead, on either side, a mismatch looks for a partner before the pair is
// given up.
constexpr std::size_t NACHLAUF = 8;

std::u32string schluessel(std::u32string_view s) {
    std::u32string out;
    for (const char32_t c : s)
        if (!text::is_space(c)) out += c;
    return out;
}

// Tests for a followed by b without building the joined string. The size test has to come first,
// because compare throws when its start lies past the end of s.
bool beginnt(const std::u32string& s, const std::u32string& a, const std::u32string& b = {}) {
    return s.size() >= a.size() + b.size() && s.compare(0, a.size(), a) == 0 && s.compare(a.size(), b.size(), b) == 0;
}

// The white space right after the n-th non-white-space character of raw.
std::u32string leerraum_nach(const std::u32string& raw, std::size_t n) {
    // With raw "Ab  cd" and n = 2 the first loop stops at index 2 and the second at 4, so both
    // blanks are returned. An n beyond the text gives an empty string.
    std::size_t gezaehlt = 0, i = 0;
    for (; i < raw.size() && gezaehlt < n; ++i)
        if (!text::is_space(raw[i])) ++gezaehlt;
    std::size_t ende = i;
    while (ende < raw.size() && text::is_space(raw[ende])) ++ende;
    return raw.substr(i, ende - i);
}

// Whether a run lies in an insertion or move target below the element, in a nested paragraph
// or in a fallback branch: such runs are not part of the old wording.
bool nicht_alt(const Node& lauf, const Node& element) {
    // The walk starts at the parent and stops at element, so a run that is a direct child of
    // element counts as old wording.
    for (Node a = lauf.parent(); a && a != element; a = a.parent())
        if (ist_eins(a, {"ins", "moveTo", "p"}) || ist_fallback(a)) return true;
    return false;
}

std::size_t nicht_leer(std::u32string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char32_t c) { return !text::is_space(c); }));
}

std::u32string lauftext(const Node& lauf) {
    std::u32string out;
    for (const Node& k : lauf.children())
        if (wml::ist(k, "t") || wml::ist(k, "delText")) out += text::from_utf8(k.text());
    return out;
}

// Measures in the unit of the seam positions. A child that is itself an insertion gives 0, because
// its runs have it as an ancestor below element.
std::size_t altlaenge(const Node& kind, const Node& element) {
    if (wml::ist(kind, "r")) return nicht_alt(kind, element) ? 0 : nicht_leer(lauftext(kind));
    std::size_t summe = 0;
    for (const Node& lauf : wml::alle(kind, "r"))
        if (!nicht_alt(lauf, element)) summe += nicht_leer(lauftext(lauf));
    return summe;
}

// The single run of a child: the child itself, or the one direct run of a wrapper.
Node einziger_lauf(const Node& kind) {
    // Both counts must be 1: a wrapper with one direct run and further runs nested deeper gives an
    // empty node, since cutting it at the direct run would misplace the others.
    if (wml::ist(kind, "r")) return kind;
    const std::vector<Node> direkt = wml::kinder(kind, "r");
    return direkt.size() == 1 && wml::alle(kind, "r").size() == 1 ? direkt.front() : Node();
}

// A new paragraph right before the element, in its paragraph format (no section break, no
// tracked change of the format or the mark).
Node neuer_absatz_vor(const Node& element) {
    Node neu = neues_element_vor(element, "p");
    if (const Node ppr = wml::kind(element, "pPr")) {
        // The section break stays with the element alone, otherwise the section would end twice.
        // Revision marks of the copied paragraph mark go too, so that the caller can set its own.
        const Node kopie = neu.append(ppr.copy_for(neu));
        kinder_entfernen(kopie, {"sectPr", "pPrChange"});
        if (const Node rpr = wml::kind(kopie, "rPr")) kinder_entfernen(rpr, {"ins", "del", "moveFrom", "moveTo"});
    }
    return neu;
}

}  // namespace

// Each round either pairs two equal keys, skips an empty one, recognises a split or a merge, or
// realigns after a mismatch. A split or merge is recorded only when the pieces make up the longer
// key completely; a partial match leaves no entry.
Absatzgrenzen absatzgrenzen_ableiten(const engine::CompareResult& result, const std::vector<std::u32string>& roh) {
    Absatzgrenzen g;
    std::vector<std::u32string> ak;
    for (const std::u32string& t : roh) ak.push_back(schluessel(t));
    std::vector<std::size_t> index;
    std::vector<std::u32string> pk;
    for (std::size_t i = 0; i < result.paragraphs.size(); ++i)
        if (result.paragraphs[i].break_op != "insert") {
            // Inserted paragraphs are left out of pk, so its positions differ from those in the
            // result; index leads back to the result's own numbering, which the maps use as keys.
            index.push_back(i);
            pk.push_back(schluessel(result.paragraphs[i].plain_old()));
        }
    std::size_t i = 0, k = 0;
    while (i < pk.size() && k < ak.size()) {
        if (pk[i] == ak[k]) {
            ++i, ++k;
            continue;
        }
        // Empty keys must be gone before the prefix tests below, as an empty string is a prefix of
        // every text.
        if (pk[i].empty()) {
            ++i;
            continue;
        }
        if (ak[k].empty()) {
            ++k;
            continue;
        }
        // Split: original "Ab cd" against the pieces "Ab" and "cd" gives stuecke {0, 2}, {1, 4}.
        // The first piece is then recorded with the blank that follows the second character of the
        // original.
        if (beginnt(ak[k], pk[i])) {
            std::u32string summe = pk[i];
            std::vector<std::pair<std::size_t, std::size_t>> stuecke{{i, summe.size()}};
            for (std::size_t j = i + 1; j < pk.size() && summe.size() < ak[k].size(); ++j) {
                if (pk[j].empty()) continue;
                if (!beginnt(ak[k], summe, pk[j])) break;
                summe += pk[j];
                stuecke.emplace_back(j, summe.size());
            }
            if (summe == ak[k] && stuecke.size() >= 2) {
                for (std::size_t s = 0; s + 1 < stuecke.size(); ++s)
                    g.teilungen[index[stuecke[s].first]] = leerraum_nach(roh[k], stuecke[s].second);
                i = stuecke.back().first + 1;
                ++k;
                continue;
            }
        }
        // Merge: originals "Ab", "" and "cd" against one paragraph "Ab cd" give the seam 2, with
        // the empty paragraph listed at that seam.
        if (beginnt(pk[i], ak[k])) {
            std::u32string summe = ak[k];
            std::vector<std::size_t> stellen, leer;
            std::vector<std::vector<std::size_t>> leere;
            std::size_t letzter = k;
            for (std::size_t m = k + 1; m < ak.size() && summe.size() < pk[i].size(); ++m) {
                if (ak[m].empty()) {
                    leer.push_back(m);
                    continue;
                }
                if (!beginnt(pk[i], summe, ak[m])) break;
                stellen.push_back(summe.size());
                leere.push_back(std::move(leer));
                // The vector was just moved from and its content is unspecified, so it is cleared
                // before the next seam collects into it.
                leer.clear();
                summe += ak[m];
                letzter = m;
            }
            if (summe == pk[i] && !stellen.empty()) {
                g.naehte[index[i]] = std::move(stellen);
                g.leere_an_naehten[index[i]] = std::move(leere);
                // These empty paragraphs are counted but not consumed: k moves to the first of
                // them, and the main loop still pairs or skips it.
                std::size_t danach = 0;
                while (letzter + 1 + danach < ak.size() && ak[letzter + 1 + danach].empty()) ++danach;
                g.leere_nach_naehten[index[i]] = danach;
                ++i;
                k = letzter + 1;
                continue;
            }
        }
        // Nearest partner wins, and at equal distance the original's side is tried first. With "X"
        // against "Y", "X" the original index moves on by one and the next round pairs the two.
        // Without a partner both sides advance, which treats the pair as a rewritten paragraph.
        bool getroffen = false;
        for (std::size_t d = 1; d <= NACHLAUF && !getroffen; ++d) {
            if (k + d < ak.size() && ak[k + d] == pk[i]) {
                k += d;
                getroffen = true;
            } else if (i + d < pk.size() && pk[i + d] == ak[k]) {
                i += d;
                getroffen = true;
            }
        }
        if (!getroffen) ++i, ++k;
    }
    return g;
}

void teilung_kennzeichnen(Baukontext& ctx, const xml::Node& element, const std::u32string& leerraum) {
    if (!leerraum.empty()) {
        Node letztes;
        for (const Node& k : element.children())
            if (ist_eins(k, {"r", "ins", "del", "moveFrom", "moveTo", "hyperlink", "sdt", "fldSimple", "smartTag"}))
                letztes = k;
        // The format is taken before the new run exists, so it comes from the paragraph's present
        // content.
        const Node vorlage = first_rpr(ctx, element);
        Node p = element;
        const Node lauf = make_run(ctx, p, leerraum, vorlage, true);
        if (letztes) lauf.move_after(letztes);
        wrap(ctx, "del", lauf);
    }
    mark_paragraph_mark(ctx, element, "insert");
}

// Counts old wording child by child until the place is reached, cuts there if it lies inside a
// run, and moves what stands before it into the new paragraph. For runs "Ab" and "cd ef" and place
// 4, the second run is cut into "cd" and " ef".
xml::Node absatz_an_naht_teilen(Baukontext& ctx, const xml::Node& element, std::size_t stelle_alt) {
    std::vector<Node> kinder;
    for (const Node& k : element.children())
        if (!wml::ist(k, "pPr")) kinder.push_back(k);
    std::size_t zahl = 0;
    std::optional<std::size_t> schnitt;  // the cut lies before kinder[*schnitt]
    for (std::size_t c = 0; c < kinder.size() && !schnitt; ++c) {
        const std::size_t laenge = altlaenge(kinder[c], element);
        if (laenge == 0 || zahl + laenge < stelle_alt) {
            zahl += laenge;
            continue;
        }
        // Holds only for place 0, since a child that reaches a later place ends the search itself.
        if (zahl == stelle_alt) {
            schnitt = c;
            break;
        }
        const Node lauf = einziger_lauf(kinder[c]);
        // The child ends exactly at the place, or has no single run to cut, and goes into the
        // front part whole.
        if (!lauf || zahl + laenge == stelle_alt) {
            schnitt = c + 1;
            break;
        }
        const std::u32string roh = lauftext(lauf);
        // Translates the count without white space into an offset in the raw text, stopping right
        // behind the last counted character. White space at the cut therefore falls to the later
        // part.
        std::size_t rest = stelle_alt - zahl, offset = 0;
        for (; offset < roh.size() && rest > 0; ++offset)
            if (!text::is_space(roh[offset])) --rest;
        // Cut inside the run: a run that holds tabs or breaks beside its text at its text element
        // holding the place; a run that cannot be cut is taken whole.
        if (!kind_teilen(ctx, kinder[c], offset) && lauf == kinder[c]) {
            std::size_t davor = 0;
            for (const Node& k : lauf.children()) {
                if (!wml::ist(k, "t") && !wml::ist(k, "delText")) continue;
                const std::size_t n = text::from_utf8(k.text()).size();
                if (offset <= davor + n) {
                    lauf_ab(ctx, k, offset - davor);
                    break;
                }
                davor += n;
            }
        }
        // After a cut, kinder[c] holds the front piece. The back piece is a new sibling that is
        // not in the list, so it stays in the element.
        schnitt = c + 1;
    }
    // Either the place lies beyond the old wording or nothing stands before it.
    if (!schnitt || *schnitt == 0) return {};
    Node neu = neuer_absatz_vor(element);
    for (std::size_t c = 0; c < *schnitt; ++c) kinder[c].move_into(neu);
    mark_paragraph_mark(ctx, neu, "delete");

    Node erstes;
    for (const Node& k : element.children())
        if (!wml::ist(k, "pPr")) {
            erstes = k;
            break;
        }
    if (erstes && wml::ist(erstes, "r")) {
        const Node t = wml::kind(erstes, "t");
        const std::u32string inhalt = t ? text::from_utf8(t.text()) : std::u32string();
        std::size_t vorne = 0;
        while (vorne < inhalt.size() && text::is_space(inhalt[vorne])) ++vorne;
        // kind_teilen leaves the front piece in erstes, so it is the white space that gets wrapped
        // and the words stay unmarked.
        if (vorne > 0 && vorne < inhalt.size() && kind_teilen(ctx, erstes, vorne)) {
            wrap(ctx, "ins", erstes);
        } else if (vorne > 0 && vorne == inhalt.size()) {
            // A run of nothing but that white space (the blank typed where the mark went).
            std::size_t inhalte = 0;
            for (const Node& k : erstes.children())
                if (k.is_element() && !wml::ist(k, "rPr")) ++inhalte;
            // With other content beside the blank, wrapping the run would mark that content as
            // inserted too.
            if (inhalte == 1) wrap(ctx, "ins", erstes);
        }
    }
    return neu;
}

void naehte_kennzeichnen(Baukontext& ctx, const xml::Node& element, const std::vector<std::size_t>& stellen,
                         const std::vector<std::vector<xml::Node>>* leere) {
    Node teil = element;
    // Going backwards keeps the positions valid: with seams 2 and 5, the cut at 5 leaves a front
    // part that still starts at the paragraph's beginning, so 2 needs no correction. The loop form
    // also copes with an empty list.
    for (std::size_t n = stellen.size(); n-- > 0;) {
        const Node davor = absatz_an_naht_teilen(ctx, teil, stellen[n]);
        if (!davor) return;
        if (leere && n < leere->size()) {
            // The original's empty paragraphs between the two parts, in their own format.
            for (const Node& original : (*leere)[n]) {
                // teil is still the part behind the seam here, so inserting before it puts the
                // empty paragraphs between the two parts in their original order.
                Node neu = neues_element_vor(teil, "p");
                if (const Node ppr = wml::kind(original, "pPr")) {
                    const Node kopie = ctx.behalten(ppr.copy_for(neu));
                    kopie.move_into(neu);
                    kinder_entfernen(kopie, {"sectPr", "pPrChange", "numPr"});
                    if (const Node rpr = wml::kind(kopie, "rPr")) kinder_entfernen(rpr, {"ins", "del", "moveFrom", "moveTo"});
                }
                mark_paragraph_mark(ctx, neu, "delete");
            }
        }
        teil = davor;
    }
}

}  // namespace quarvel::native

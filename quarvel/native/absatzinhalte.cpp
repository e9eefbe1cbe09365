/*
 * Finds and cuts run content by character position, so that things a paragraph's text rebuild
 * would lose can be put back. The saving functions walk a paragraph, collect its text and note
 * where note marks, containers and formulas stand; leerraum_stellen then converts those raw
 * positions to the text the comparison read. The placing functions count through the rebuilt runs,
 * split where needed with teilen, and insert the saved copies. Saving has to happen before
 * clear_runs, which drops the content, and both sides must count tabs and breaks alike. The last
 * functions mark formulas as inserted or deleted and match them between two paragraphs.
 */
#include "quarvel/native/absatzinhalte.hpp"

#include <algorithm>
#include <functional>
#include <optional>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/native/revisionen.hpp"
#include "quarvel/native/wbaum.hpp"

namespace quarvel::native {

namespace {

bool ist_revisionshuelle(const xml::Node& n) { return ist_eins(n, {"ins", "del", "moveFrom", "moveTo"}); }
// Elements that enclose runs without being a revision; behaelter_sichern saves them as spans of
// text positions.
bool ist_behaelter(const xml::Node& n) { return ist_eins(n, {"hyperlink", "sdt", "fldSimple", "smartTag"}); }
bool ist_formel(const xml::Node& n) { return ist_m(n, "oMath") || ist_m(n, "oMathPara"); }

// Content that a run's text cannot express. A run with such a child is saved by
// notenmarken_sichern, whereas a br without a type, or with another type, does not make it one.
bool ist_inhaltsmarke(const xml::Node& k) {
    if (ist_eins(k, {"footnoteReference", "endnoteReference", "drawing", "pict", "object", "sym", "footnoteRef",
                     "endnoteRef", "separator", "continuationSeparator"}))
        return true;
    // A picture written for two kinds of reader, and a page or column break: both stand in a run
    // of their own and would be lost with the run's text.
    if (k.is(wml::MC, "AlternateContent")) return true;
    if (wml::ist(k, "br")) {
        std::optional<std::string> typ = wml::attr(k, "type");
        return typ && (*typ == "page" || *typ == "column");
    }
    return false;
}

// Whether an ancestor of n below p satisfies pred.
bool vorfahr(const xml::Node& n, const xml::Node& p, const std::function<bool(const xml::Node&)>& pred) {
    // Neither n nor p is tested itself, only what lies between them.
    for (xml::Node a = n.parent(); a && !(a == p); a = a.parent())
        if (pred(a)) return true;
    return false;
}

bool in_geloeschtem_kontext(const xml::Node& n, const xml::Node& p) {
    return vorfahr(n, p, [](const xml::Node& a) { return ist_eins(a, {"del", "moveFrom"}) || ist_fallback(a); });
}

// Recognises a deletion shown by formatting instead of a w:del element. Strike-through and one of
// the two colours must come together, so text that is merely struck or merely coloured still
// counts as present. The colour is compared in upper case because hex digits may be written either
// way.
bool flach_geloescht(const xml::Node& lauf) {
    xml::Node rpr = wml::kind(lauf, "rPr");
    if (!rpr || (!wml::kind(rpr, "strike") && !wml::kind(rpr, "dstrike"))) return false;
    std::optional<std::string> farbe = wml::kindwert(rpr, "color");
    if (!farbe) return false;
    std::string f = *farbe;
    std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return f == "C00000" || f == "1E7A3C";
}

// Counts code points, not bytes: "ä" is 1 although it takes two bytes in UTF-8.
std::size_t textlaenge(const xml::Node& t) { return text::from_utf8(t.text()).size(); }

// Length by the second way of counting: text and tabs, breaks 0.
std::size_t markenlaenge(const xml::Node& lauf) {
    // Must agree with lauftext without umbrueche, which notenmarken_sichern uses to measure its
    // positions; lauflaenge would be one too long for each break.
    std::size_t n = 0;
    for (const xml::Node& k : lauf.children()) {
        if (ist_eins(k, {"t", "delText"})) n += textlaenge(k);
        else if (wml::ist(k, "tab")) ++n;
    }
    return n;
}

// Decides which runs advance a position in the given reading. The rejected reading leaves out
// insertions and move targets, the accepted one leaves out deletions of both forms, and runs of
// nested paragraphs or fallback branches count in no reading.
bool lauf_zaehlt(const xml::Node& lauf, const xml::Node& p, Lesart lesart) {
    if (in_fremdem_absatz(lauf, p)) return false;
    switch (lesart) {
        case Lesart::alle: return true;
        case Lesart::abgelehnt: return !vorfahr(lauf, p, [](const xml::Node& a) { return ist_eins(a, {"ins", "moveTo"}); });
        case Lesart::angenommen: break;
    }
    return !lauf_ausgeblendet(lauf, p);
}

// Length of a child of p: its runs by the first way of counting.
std::size_t knotenlaenge(const xml::Node& kind, const xml::Node& p, Lesart lesart) {
    // A child that the reading hides has length 0, so a w:del is 0 when accepted and a w:ins is 0
    // when rejected. behaelter_setzen relies on this to tell hidden children from text.
    if (wml::ist(kind, "r")) return lauf_zaehlt(kind, p, lesart) ? lauflaenge(kind) : 0;
    std::size_t n = 0;
    for (const xml::Node& r : wml::alle(kind, "r"))
        if (lauf_zaehlt(r, p, lesart)) n += lauflaenge(r);
    return n;
}

// The one text element of a run when the run holds exactly one among its text, tab and break
// children, else an empty node.
xml::Node einziges_textelement(const xml::Node& lauf) {
    // A tab or break beside the text rules the run out, because an offset in the run would then no
    // longer be an offset in the text element.
    xml::Node einziges;
    int zahl = 0;
    for (const xml::Node& k : lauf.children()) {
        if (ist_eins(k, {"t", "delText", "tab"}) || zeilenumbruch(k)) {
            ++zahl;
            einziges = k;
        }
    }
    if (zahl != 1 || !ist_eins(einziges, {"t", "delText"})) return {};
    return einziges;
}

// A copied revision element still carries the id of its source. The root is checked as well, since
// the copy is often an ins or del itself.
void neue_kennungen(Baukontext& ctx, const xml::Node& wurzel) {
    std::vector<xml::Node> huellen = wml::suche(wurzel, ist_revisionshuelle);
    if (ist_revisionshuelle(wurzel)) huellen.insert(huellen.begin(), wurzel);
    for (const xml::Node& h : huellen) wattr(h, "id", ctx.ids.next());
}

// Splits ziel, whose only run is lauf with one text element, at offset inside that text.
xml::Node teilen(Baukontext& ctx, const xml::Node& ziel, const xml::Node& lauf, std::size_t offset) {
    // The original keeps the front and the returned copy holds the back: "Hallo" at offset 2
    // becomes "Ha" and "llo". An offset at either end gives an empty node and changes nothing, so
    // no empty run arises.
    xml::Node t = einziges_textelement(lauf);
    if (!t) return {};
    std::u32string inhalt = text::from_utf8(t.text());
    if (offset == 0 || offset >= inhalt.size()) return {};
    std::vector<xml::Node> laeufe = wml::alle(ziel, "r");
    // The whole of ziel is copied, so a second run inside it would appear twice.
    if (!(ziel == lauf) && !(laeufe.size() == 1 && laeufe[0] == lauf)) return {};
    xml::Node kopie = ctx.kopie(ziel);
    kopie.move_after(ziel);
    // The copy has the same shape as ziel, so its first run is the counterpart of lauf.
    xml::Node kopie_lauf = wml::ist(kopie, "r") ? kopie : wml::alle(kopie, "r").front();
    xml::Node kopie_t = einziges_textelement(kopie_lauf);
    t.set_text(text::to_utf8(inhalt.substr(0, offset)));
    kopie_t.set_text(text::to_utf8(inhalt.substr(offset)));
    bewahren(t);
    bewahren(kopie_t);
    neue_kennungen(ctx, kopie);
    return kopie;
}

// Removes every child node (elements and text) of n, except elements named in keep.
void leeren(const xml::Node& n, std::initializer_list<std::string_view> keep) {
    // The nodes are listed first, because a removed node no longer leads to its next sibling.
    std::vector<xml::Node> alle;
    for (xml::Node k = n.first_child(); k; k = k.next()) alle.push_back(k);
    for (const xml::Node& k : alle)
        if (!ist_eins(k, keep)) k.remove();
}

}  // namespace

// The text of a run as positions count it: w:t and w:delText, a tab as a tab and, with
// umbrueche, a line or page break as a vertical tab.
std::u32string lauftext(const xml::Node& lauf, bool umbrueche) {
    std::u32string aus;
    for (const xml::Node& k : lauf.children()) {
        if (ist_eins(k, {"t", "delText"})) aus += text::from_utf8(k.text());
        else if (wml::ist(k, "tab")) aus += U'\t';
        else if (umbrueche && zeilenumbruch(k)) aus += U'\v';
    }
    return aus;
}

// For every position in the runs' text roh (and its end), the position in the text the comparison
// reads (paragraph_text): no-break spaces are blanks, a run of blanks is one blank, a blank next
// to a tab goes, and so do the blanks at either end.
std::vector<std::size_t> leerraum_stellen(std::u32string_view roh) {
    // For "a  b " the kept characters are a, one blank and b, and the result is 0, 1, 2, 2, 3, 3:
    // b moves from position 3 to 2, and the end from 5 to 3.
    auto leer = [&](std::size_t i) { return roh[i] == U' ' || roh[i] == U'\u00A0'; };
    std::vector<std::size_t> bleibend;
    for (std::size_t i = 0; i < roh.size(); ++i) {
        if (leer(i) && !bleibend.empty() && (leer(bleibend.back()) || roh[bleibend.back()] == U'\t')) continue;
        // One blank at most can stand before the tab, as the line above has already reduced a run
        // of blanks to its first.
        if (roh[i] == U'\t' && !bleibend.empty() && leer(bleibend.back())) bleibend.pop_back();
        bleibend.push_back(i);
    }
    std::size_t a = 0, b = bleibend.size();
    while (a < b && leer(bleibend[a])) ++a;
    while (b > a && leer(bleibend[b - 1])) --b;
    std::vector<char> bleibt(roh.size(), 0);
    for (std::size_t k = a; k < b; ++k) bleibt[bleibend[k]] = 1;
    // A running sum with one entry more than the text, so that a node after the last character has
    // a valid position. The values never fall, which keeps saved nodes in order.
    std::vector<std::size_t> aus(roh.size() + 1, 0);
    for (std::size_t i = 0; i < roh.size(); ++i) aus[i + 1] = aus[i] + static_cast<std::size_t>(bleibt[i]);
    return aus;
}

void text_entfernen(const xml::Node& lauf) {
    for (const xml::Node& k : lauf.children())
        if (ist_eins(k, {"t", "delText", "tab"}) || zeilenumbruch(k)) k.remove();
}

// Equals the length of lauftext with umbrueche. Positions of containers and formulas are measured
// this way, with a break counting as 1.
std::size_t lauflaenge(const xml::Node& lauf) {
    std::size_t n = 0;
    for (const xml::Node& k : lauf.children()) {
        if (ist_eins(k, {"t", "delText"})) n += textlaenge(k);
        else if (wml::ist(k, "tab") || zeilenumbruch(k)) ++n;
    }
    return n;
}

// A paragraph inside a paragraph, as in a text box, has its own text; counting it would shift the
// positions of the outer one.
bool in_fremdem_absatz(const xml::Node& n, const xml::Node& p) {
    return vorfahr(n, p, [](const xml::Node& a) { return wml::ist(a, "p") || ist_fallback(a); });
}

bool lauf_ausgeblendet(const xml::Node& lauf, const xml::Node& p) {
    return in_geloeschtem_kontext(lauf, p) || flach_geloescht(lauf);
}

// Empties the paragraph except for its format and the starts of bookmarks and comment ranges.
// Their ends are dropped with the rest, so collect_bookmark_ends and collect_comment_ends must run
// first.
void clear_runs(const xml::Node& p) {
    auto eigene = [&](std::string_view local) {
        std::vector<xml::Node> aus;
        for (const xml::Node& n : wml::alle(p, local))
            if (!in_fremdem_absatz(n, p)) aus.push_back(n);
        return aus;
    };
    std::vector<xml::Node> anfaenge = eigene("bookmarkStart");
    for (const xml::Node& n : eigene("commentRangeStart")) anfaenge.push_back(n);
    // The starts are detached beforehand because they may sit inside a wrapper that is removed
    // below.
    for (const xml::Node& a : anfaenge) a.remove();
    std::vector<xml::Node> kinder;
    for (xml::Node k = p.first_child(); k; k = k.next()) kinder.push_back(k);
    for (const xml::Node& k : kinder)
        if (!wml::ist(k, "pPr")) k.remove();
    // Each start goes behind the one before it, which keeps the collected order: bookmarks, then
    // comment ranges, right after the paragraph format.
    xml::Node vorher = wml::kind(p, "pPr");
    for (const xml::Node& a : anfaenge) {
        if (vorher) a.move_after(vorher);
        else if (xml::Node erstes = p.first_child()) a.move_before(erstes);
        else a.move_into(p);
        vorher = a;
    }
}

std::vector<xml::Node> collect_bookmark_ends(const xml::Node& p) {
    std::vector<xml::Node> aus;
    for (const xml::Node& n : wml::alle(p, "bookmarkEnd"))
        if (!in_fremdem_absatz(n, p)) aus.push_back(n);
    return aus;
}

// Lists the range ends first and the runs with the comment reference second. Nothing is moved
// here.
std::pair<std::vector<xml::Node>, std::vector<xml::Node>> collect_comment_ends(const xml::Node& p) {
    std::pair<std::vector<xml::Node>, std::vector<xml::Node>> aus;
    for (const xml::Node& n : wml::alle(p, "commentRangeEnd"))
        if (!in_fremdem_absatz(n, p)) aus.first.push_back(n);
    for (const xml::Node& r : wml::alle(p, "r"))
        if (wml::kind(r, "commentReference") && !in_fremdem_absatz(r, p)) aus.second.push_back(r);
    return aus;
}

// A mark's position is the length of the visible text collected before it. The saved copy is a run
// without its text, as that text comes back through the rebuilt runs.
std::vector<Stellenknoten> notenmarken_sichern(Baukontext& ctx, const xml::Node& p) {
    std::vector<Stellenknoten> aus;
    std::u32string roh;
    xml::Node gesichert;  // the last saved run: runs inside it travel with it
    for (const xml::Node& r : wml::alle(p, "r")) {
        // A saved run may hold a drawing with paragraphs of its own. Runs inside it follow in
        // document order and would otherwise be counted or saved a second time.
        if (gesichert && gesichert.contains(r)) continue;
        if (in_geloeschtem_kontext(r, p) || wml::kind(r, "commentReference")) continue;
        bool marke = false;
        for (const xml::Node& k : r.children()) marke = marke || ist_inhaltsmarke(k);
        if (!marke) {
            roh += lauftext(r, false);
            continue;
        }
        gesichert = r;
        xml::Node kopie = ctx.kopie(r);
        text_entfernen(kopie);
        aus.push_back({roh.size(), kopie});
    }
    // The rebuilt runs hold the text as the comparison read it.
    const std::vector<std::size_t> stellen = leerraum_stellen(roh);
    // Converted only after the walk, since which blanks remain depends on the text that follows.
    // With runs "a  ", mark, "b" the raw position 3 becomes 2.
    for (Stellenknoten& m : aus) m.stelle = stellen[m.stelle];
    return aus;
}

void notenmarken_setzen(Baukontext& ctx, const xml::Node& p, const std::vector<Stellenknoten>& marken,
                        const std::vector<xml::Node>& ohne) {
    // The marks come in the order of their positions, so one walk over the runs places them all;
    // a mark at the same position as the one before goes after it.
    std::vector<xml::Node> laeufe;
    for (const xml::Node& r : wml::alle(p, "r"))
        if (!in_geloeschtem_kontext(r, p) && std::find(ohne.begin(), ohne.end(), r) == ohne.end()) laeufe.push_back(r);
    // i is the run being looked at and zahl the text length before it. Both carry over from mark
    // to mark, so the marks must come in ascending order.
    std::size_t i = 0, zahl = 0;
    for (const Stellenknoten& m : marken) {
        // A note's own number mark opening the note's text comes before all of it, also before a
        // deletion there: what follows the mark is the note's text in either version.
        if (m.stelle == 0 && (wml::kind(m.knoten, "footnoteRef") || wml::kind(m.knoten, "endnoteRef"))) {
            xml::Node erstes = p.first_child();
            while (erstes && (!erstes.is_element() || wml::ist(erstes, "pPr"))) erstes = erstes.next();
            if (erstes)
                m.knoten.move_before(erstes);
            else
                m.knoten.move_into(p);
            continue;
        }
        bool gesetzt = false;
        while (i < laeufe.size() && !gesetzt) {
            const xml::Node r = laeufe[i];
            const std::size_t laenge = markenlaenge(r);
            if (zahl + laenge < m.stelle) {
                zahl += laenge;
                ++i;
                continue;
            }
            // Each remaining path below places the mark, so the loop ends after this round.
            gesetzt = true;
            // At the edge of a revision, the mark stays outside it: it belongs to neither version alone.
            if (m.stelle <= zahl) {
                xml::Node ort = r;
                // Climbs out of a revision only while the run is its first element; further in,
                // the mark has to stay inside.
                while (!(ort.parent() == p) && ist_revisionshuelle(ort.parent()) && ort.prev_element() == xml::Node())
                    ort = ort.parent();
                m.knoten.move_before(ort);
                continue;
            }
            // Inside the run: split it, the mark goes between the two pieces.
            const std::size_t offset = m.stelle - zahl;
            // With a run "Hallo" and a mark at 2, the mark lands between "Ha" and "llo". At the
            // run's end, or when the run cannot be cut, rest is empty and the mark follows the
            // whole run.
            xml::Node rest = offset < laenge ? teilen(ctx, r, r, offset) : xml::Node();
            xml::Node ort = r;
            while (!rest && !(ort.parent() == p) && ist_revisionshuelle(ort.parent()) &&
                   ort.next_element() == xml::Node())
                ort = ort.parent();
            m.knoten.move_after(ort);
            if (rest) {
                // The back piece becomes the current run, starting at the mark's position. A
                // second mark there is then put before that piece, and so behind the first mark.
                laeufe[i] = rest;
                zahl += offset;
            } else {
                zahl += laenge;
                ++i;
            }
        }
        // The position lies at or beyond the end of the counted runs.
        if (!gesetzt) m.knoten.move_into(p);
    }
}

// Notes for each container the text range it encloses, its nesting depth and an emptied copy. For
// "Siehe " followed by a hyperlink "hier" the range is 6 to 10.
std::vector<Behaelterspanne> behaelter_sichern(Baukontext& ctx, const xml::Node& p) {
    struct Fund {
        Behaelterspanne spanne;
        int tiefe;
    };
    std::vector<Fund> funde;
    std::u32string roh;
    std::function<void(const xml::Node&, int)> gehen = [&](const xml::Node& n, int tiefe) {
        for (const xml::Node& k : n.children()) {
            if (wml::ist(k, "pPr") || ist_fallback(k) || wml::ist(k, "p")) continue;
            if (wml::ist(k, "r")) {
                if (!lauf_ausgeblendet(k, p)) roh += lauftext(k, true);
            } else if (ist_behaelter(k)) {
                std::size_t anfang = roh.size();
                gehen(k, tiefe + 1);
                // The copy keeps its attributes, and a content control also its properties. Its
                // sdtContent is dropped, and behaelter_setzen makes a new one.
                xml::Node huelle = ctx.kopie(k);
                leeren(huelle, wml::ist(k, "sdt") ? std::initializer_list<std::string_view>{"sdtPr", "sdtEndPr"}
                                                  : std::initializer_list<std::string_view>{});
                funde.push_back({{anfang, roh.size(), huelle, tiefe}, tiefe});
            } else {
                // Other elements, such as revisions or an sdtContent, are walked through without
                // adding a level.
                gehen(k, tiefe);
            }
        }
    };
    gehen(p, 0);
    const std::vector<std::size_t> stellen = leerraum_stellen(roh);
    for (Fund& f : funde) {
        f.spanne.anfang = stellen[f.spanne.anfang];
        f.spanne.ende = stellen[f.spanne.ende];
    }
    // Innermost containers come first: an outer one is laid around children that already include
    // the finished inner one.
    std::stable_sort(funde.begin(), funde.end(), [](const Fund& a, const Fund& b) {
        if (a.tiefe != b.tiefe) return a.tiefe > b.tiefe;
        return a.spanne.anfang < b.spanne.anfang;
    });
    std::vector<Behaelterspanne> aus;
    for (const Fund& f : funde) aus.push_back(f.spanne);
    return aus;
}

// For each span, walks the children of p, cuts those that cross its edges, and moves the covered
// ones into the hull. The hulls themselves are moved into the document, so a list of spans serves
// for one paragraph only.
void behaelter_setzen(Baukontext& ctx, const xml::Node& p, const std::vector<Behaelterspanne>& spannen, bool alle_zaehlen) {
    // Spans of one depth and reading come by their start, so the walk goes on from the last hull
    // laid; a new depth (whose children now include the inner hulls) starts from the front.
    auto erstes_kind = [&]() {
        xml::Node k = p.first_child();
        while (k && (!k.is_element() || wml::ist(k, "pPr"))) k = k.next_element();
        return k;
    };
    xml::Node zeiger;
    std::size_t zeiger_stelle = 0;
    int tiefe = -1;
    std::optional<Lesart> voriger_lesart;
    std::size_t voriger_anfang = 0;
    for (const Behaelterspanne& s : spannen) {
        if (s.ende <= s.anfang) continue;
        const Lesart lesart = alle_zaehlen ? Lesart::alle : s.lesart;
        // The saved pointer holds only while depth and reading stay the same, starts do not go
        // back, and the node is still a direct child of p.
        if (s.tiefe != tiefe || lesart != voriger_lesart || s.anfang < voriger_anfang || !zeiger ||
            !(zeiger.parent() == p)) {
            zeiger = erstes_kind();
            zeiger_stelle = 0;
        }
        tiefe = s.tiefe;
        voriger_lesart = lesart;
        voriger_anfang = s.anfang;
        std::vector<xml::Node> genommen;
        std::size_t erster_anfang = 0;
        std::size_t stelle = zeiger_stelle;
        bool fremd = false;  // a taken child that is no deletion, for a hull of the old version
        for (xml::Node k = zeiger; k;) {
            if (wml::ist(k, "pPr")) {
                k = k.next_element();
                continue;
            }
            const std::size_t laenge = knotenlaenge(k, p, lesart);
            std::size_t anfang = stelle;
            const std::size_t ende = stelle + laenge;
            if (anfang >= s.ende) break;
            if (laenge == 0) {
                // A deletion, bookmark or equation inside the span goes with it, unless the
                // hull holds only what its own version shows; what it leaves comes after it.
                if (!genommen.empty() && s.leere_mitnehmen) genommen.push_back(k);
                k = k.next_element();
                continue;
            }
            stelle = ende;
            if (ende <= s.anfang) {
                k = k.next_element();
                // The children up to here end before the span, so later spans of the same depth
                // can start behind them.
                zeiger = k;
                zeiger_stelle = ende;
                continue;
            }
            if (anfang < s.anfang) {
                // For a child "siehe hier" and a span from 6 to 10 the cut leaves "hier", which
                // the next round takes with its start at 6. A child that cannot be cut is taken
                // whole.
                if (xml::Node rest = kind_teilen(ctx, k, s.anfang - anfang)) {
                    k = rest;
                    stelle = s.anfang;
                    continue;
                }
            }
            if (ende > s.ende) kind_teilen(ctx, k, s.ende - anfang);
            if (genommen.empty()) erster_anfang = anfang;
            genommen.push_back(k);
            if (lesart == Lesart::abgelehnt && !ist_eins(k, {"del", "moveFrom"})) fremd = true;
            // Measured again, because the cut at the end may have shortened the child.
            stelle = anfang + knotenlaenge(k, p, lesart);
            k = k.next_element();
        }
        while (!genommen.empty() && knotenlaenge(genommen.back(), p, lesart) == 0) genommen.pop_back();
        // Children without length at the end were removed just above, so a deletion behind the
        // last text stays outside the hull. Cuts already made remain even if the hull is not laid.
        if (genommen.empty() || fremd) continue;
        s.huelle.move_before(genommen.front());
        xml::Node ziel = s.huelle;
        if (wml::ist(s.huelle, "sdt")) ziel = neues_element(s.huelle, "sdtContent");
        for (const xml::Node& k : genommen) k.move_into(ziel);
        // The hull is now a child of p and can cover later text; its start is that of its first
        // child, which may lie before the span when that child could not be cut.
        zeiger = s.huelle;
        zeiger_stelle = erster_anfang;
    }
}

// Cuts a run, or a wrapper with exactly one direct run, and returns the back piece. The run may
// hold nothing but its format and one text element: any second child, such as a drawing, refuses
// the cut, since copying would double it.
xml::Node kind_teilen(Baukontext& ctx, const xml::Node& kind, std::size_t offset) {
    xml::Node lauf;
    if (wml::ist(kind, "r")) {
        lauf = kind;
    } else {
        std::vector<xml::Node> direkt = wml::kinder(kind, "r");
        if (direkt.size() != 1) return {};
        lauf = direkt[0];
    }
    int inhalt = 0;
    for (const xml::Node& k : lauf.children())
        if (!wml::ist(k, "rPr")) ++inhalt;
    if (inhalt != 1 || !(wml::kind(lauf, "t") || wml::kind(lauf, "delText"))) return {};
    return teilen(ctx, kind, lauf, offset);
}

// Cuts a run with several children at its child e. An index of 0 or npos cuts before e, a larger
// one inside its text or, from the text's length on, behind it. The result is the run that begins
// at the cut: lauf itself if nothing stands before it, an empty node if nothing follows.
xml::Node lauf_ab(Baukontext& ctx, const xml::Node& e, std::size_t index) {
    const xml::Node lauf = e.parent();
    if (!lauf || !wml::ist(lauf, "r")) return {};
    const std::vector<xml::Node> kinder = lauf.children();
    const auto k = static_cast<std::size_t>(std::find(kinder.begin(), kinder.end(), e) - kinder.begin());
    const bool im_text = index != std::u32string::npos && index > 0;
    const std::u32string text = im_text ? text::from_utf8(e.text()) : std::u32string();
    const auto inhalt = [](const xml::Node& n) { return n.is_element() && !wml::ist(n, "rPr"); };
    bool davor = im_text, danach = !im_text || index < text.size();
    for (std::size_t j = 0; j < kinder.size(); ++j) {
        if (j < k && inhalt(kinder[j])) davor = true;
        if (j > k && inhalt(kinder[j])) danach = true;
    }
    if (!danach) return {};
    if (!davor) return lauf;
    const xml::Node kopie = ctx.kopie(lauf);
    kopie.move_after(lauf);
    // A copy has the same children in the same order, so one index addresses both runs.
    const std::vector<xml::Node> kopien = kopie.children();
    for (std::size_t j = 0; j < kinder.size(); ++j) {
        // The format stays in both pieces.
        if (!inhalt(kinder[j])) continue;
        if (j < k || (j == k && im_text && index >= text.size())) kopien[j].remove();
        if (j > k || (j == k && !im_text)) kinder[j].remove();
    }
    // e is still complete in both runs here. For "ab", tab, "cd" cut in the last text at 1, the
    // front ends with "c" and the back holds "d".
    if (im_text && index < text.size()) {
        xml::Node vorn = e, hinten = kopien[k];
        vorn.set_text(text::to_utf8(text.substr(0, index)));
        hinten.set_text(text::to_utf8(text.substr(index)));
        bewahren(vorn);
        bewahren(hinten);
    }
    return kopie;
}

// Positions count breaks here, unlike those of the note marks, to match lauflaenge in
// an_zeichenstelle_einsetzen. A formula is not walked into and adds nothing to the text.
std::vector<Stellenknoten> formeln_sichern(Baukontext& ctx, const xml::Node& p) {
    std::vector<Stellenknoten> aus;
    std::u32string roh;
    std::function<void(const xml::Node&)> gehen = [&](const xml::Node& n) {
        for (const xml::Node& k : n.children()) {
            if (ist_fallback(k) || wml::ist(k, "p")) continue;
            if (wml::ist(k, "r")) {
                if (!lauf_ausgeblendet(k, p)) roh += lauftext(k, true);
                continue;
            }
            if (ist_formel(k)) {
                aus.push_back({roh.size(), ctx.kopie(k)});
                continue;
            }
            gehen(k);
        }
    };
    gehen(p);
    const std::vector<std::size_t> stellen = leerraum_stellen(roh);
    for (Stellenknoten& f : aus) f.stelle = stellen[f.stelle];
    return aus;
}

void an_zeichenstelle_einsetzen(Baukontext& ctx, const xml::Node& p, std::size_t stelle, const xml::Node& knoten,
                                bool alle_zaehlen) {
    an_zeichenstelle_einsetzen(ctx, p, stelle, knoten, alle_zaehlen ? Lesart::alle : Lesart::angenommen);
}

// Looks for the first counted run that reaches the place and inserts the node outside any revision
// around it. For an insertion "abcd" and place 2 the whole w:ins is split, giving "ab", the node,
// then "cd" in a second w:ins.
void an_zeichenstelle_einsetzen(Baukontext& ctx, const xml::Node& p, std::size_t stelle, const xml::Node& knoten,
                                Lesart lesart) {
    std::size_t zahl = 0;
    for (const xml::Node& r : wml::alle(p, "r")) {
        // The node may already stand in the paragraph; its own runs must not shift the count or
        // become its anchor.
        if (!lauf_zaehlt(r, p, lesart) || knoten.contains(r)) continue;
        std::size_t laenge = lauflaenge(r);
        if (zahl + laenge < stelle) {
            zahl += laenge;
            continue;
        }
        xml::Node ziel = r;
        for (xml::Node a = r.parent(); a && !(a == p) && ist_revisionshuelle(a); a = a.parent()) ziel = a;
        if (stelle <= zahl) {
            knoten.move_before(ziel);
        } else {
            // If the cut is refused, the node goes behind the whole run or revision.
            if (stelle - zahl < laenge) teilen(ctx, ziel, r, stelle - zahl);
            knoten.move_after(ziel);
        }
        return;
    }
    knoten.move_into(p);
}

// Returns the runs that cover the range, cut at its edges. For "Vertrag" and the range 3 to 5 the
// first cut gives "Ver" and "trag", the second "tr" and "ag", and "tr" is returned. A run that
// cannot be cut is returned whole.
std::vector<xml::Node> laeufe_der_spanne(Baukontext& ctx, const xml::Node& p, std::size_t anfang, std::size_t ende,
                                         Lesart lesart) {
    std::vector<xml::Node> aus;
    if (ende <= anfang) return aus;
    // The outermost revision wrapper of the unbroken chain around a run, else the run.
    const auto huelle_von = [&](const xml::Node& r) {
        xml::Node ziel = r;
        for (xml::Node a = r.parent(); a && !(a == p) && ist_revisionshuelle(a); a = a.parent()) ziel = a;
        return ziel;
    };
    const auto teilstueck = [&](const xml::Node& r, std::size_t offset) {
        const xml::Node rest = teilen(ctx, huelle_von(r), r, offset);
        if (!rest) return xml::Node();
        return wml::ist(rest, "r") ? rest : wml::alle(rest, "r").front();
    };
    std::size_t zahl = 0;
    // The list is fixed before any cut, so pieces made in the loop are not visited by themselves;
    // the piece behind the start edge replaces r explicitly.
    for (xml::Node r : wml::alle(p, "r")) {
        if (!lauf_zaehlt(r, p, lesart)) continue;
        std::size_t laenge = lauflaenge(r);
        if (zahl >= ende) break;
        if (zahl + laenge <= anfang) {
            zahl += laenge;
            continue;
        }
        if (zahl < anfang) {
            const xml::Node rest = teilstueck(r, anfang - zahl);
            if (rest) {
                laenge -= anfang - zahl;
                zahl = anfang;
                r = rest;
            }
        }
        // r keeps the front piece, which ends at the range's end.
        if (zahl + laenge > ende) teilstueck(r, ende - zahl);
        aus.push_back(r);
        zahl += lauflaenge(r);
    }
    return aus;
}

// Uses a revision element around the formula or, in a flat build, styles each math run. Anything
// other than "delete" counts as an insertion. The return value is the result of wrap in the first
// case and the formula in the second.
xml::Node formel_kennzeichnen(Baukontext& ctx, const xml::Node& formel, std::string_view kind) {
    std::string_view op = kind == "delete" ? "delete" : "insert";
    if (!ctx.flat) return wrap(ctx, op == "delete" ? "del" : "ins", formel);
    std::vector<xml::Node> laeufe = wml::suche(formel, [](const xml::Node& n) { return ist_m(n, "r"); });
    for (const xml::Node& mr : laeufe) {
        xml::Node rpr = wml::kind(mr, "rPr");
        if (!rpr) {
            rpr = neues_element(mr, "rPr");
            xml::Node mrpr;
            for (const xml::Node& k : mr.children())
                if (ist_m(k, "rPr")) mrpr = k;
            // In a math run the Word format has to follow the math format and precede the text.
            if (mrpr) rpr.move_after(mrpr);
            else if (xml::Node erstes = mr.first_child(); erstes && !(erstes == rpr)) rpr.move_before(erstes);
        }
        apply_revision_style(rpr, op, true);
    }
    return formel;
}

void formeln_setzen(Baukontext& ctx, const xml::Node& p, const std::vector<Stellenknoten>& formeln, std::string_view kind) {
    for (const Stellenknoten& f : formeln) {
        // A deleted formula's place counts runs of every version, other places only the text
        // visible after accepting.
        an_zeichenstelle_einsetzen(ctx, p, f.stelle, f.knoten, kind == "delete");
        if (!kind.empty()) formel_kennzeichnen(ctx, f.knoten, kind);
    }
}

std::u32string formeltext(const xml::Node& formel) {
    std::u32string aus;
    for (const xml::Node& t : wml::suche(formel, [](const xml::Node& n) { return ist_m(n, "t"); }))
        aus += text::from_utf8(t.text());
    return aus;
}

namespace {

// Does not look inside a formula, so an oMathPara and the oMath within it count as one.
void formeln_sammeln(const xml::Node& n, std::vector<xml::Node>& aus) {
    for (xml::Node k = n.first_child(); k; k = k.next()) {
        if (!k.is_element() || ist_fallback(k) || wml::ist(k, "p")) continue;
        if (ist_formel(k)) aus.push_back(k);
        else formeln_sammeln(k, aus);
    }
}

std::vector<xml::Node> oberste_formeln(const xml::Node& p) {
    std::vector<xml::Node> aus;
    formeln_sammeln(p, aus);
    return aus;
}

}  // namespace

// Pairs formulas by their text, each new one at most once: with x twice in the original and once
// in the new paragraph, one x is reported as deleted. Deletions come before insertions in the
// returned list.
std::vector<std::pair<std::string, std::u32string>> formeln_abgleichen(Baukontext& ctx, const xml::Node& neu,
                                                                        const xml::Node& alt) {
    std::vector<std::pair<std::string, std::u32string>> aus;
    std::vector<xml::Node> neue = oberste_formeln(neu), alte = oberste_formeln(alt);
    if (neue.empty() && alte.empty()) return aus;
    std::vector<std::u32string> neue_texte, alte_texte;
    for (const xml::Node& f : neue) neue_texte.push_back(formeltext(f));
    for (const xml::Node& f : alte) alte_texte.push_back(formeltext(f));
    std::vector<bool> neu_vergeben(neue.size(), false);
    for (std::size_t i = 0; i < alte.size(); ++i) {
        bool gefunden = false;
        for (std::size_t j = 0; j < neue.size() && !gefunden; ++j)
            if (!neu_vergeben[j] && neue_texte[j] == alte_texte[i]) neu_vergeben[j] = gefunden = true;
        if (gefunden) continue;
        // A copy is inserted, so the original paragraph stays as it is.
        xml::Node kopie = ctx.behalten(alte[i].copy_for(neu));
        // Searched again for each formula: the one just marked as deleted is the last anchor by
        // then, which keeps several deletions in their order.
        xml::Node anker;
        for (const xml::Node& k : neu.children())
            if (wml::ist(k, "r") || ist_revisionshuelle(k) || ist_behaelter(k) || ist_formel(k)) anker = k;
        if (anker) kopie.move_after(anker);
        else kopie.move_into(neu);
        formel_kennzeichnen(ctx, kopie, "delete");
        aus.emplace_back("delete", alte_texte[i]);
    }
    for (std::size_t j = 0; j < neue.size(); ++j) {
        // A formula directly inside a revision already has its mark and is neither marked again
        // nor reported.
        if (neu_vergeben[j] || ist_revisionshuelle(neue[j].parent())) continue;
        formel_kennzeichnen(ctx, neue[j], "insert");
        aus.emplace_back("insert", neue_texte[j]);
    }
    return aus;
}

}  // namespace quarvel::native

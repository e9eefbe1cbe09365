/*
 * Puts paragraphs deleted from the original back into the output as deletions, together with what
 * they depend on. build_deleted_element copies the original paragraph, has
 * fremde_verweise_entfernen redirect or drop its references to other parts, and finds its place
 * among tables and cells. Notes pass through the shared state in ctx.noten:
 * noten_uebernahme_beginnen sets it up, note_uebernehmen copies notes into it, and
 * uebernommene_noten_schreiben renumbers and saves them, so these calls need that order. Hyperlink
 * targets and effective indents of the original are worked out separately, by
 * hyperlinks_uebernehmen and build_old_indent_resolver.
 */
#include "quarvel/native/geloeschte_absaetze.hpp"

#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/injektor.hpp"
#include "quarvel/native/revisionen.hpp"
#include "quarvel/native/tabellen.hpp"
#include "quarvel/native/wbaum.hpp"
#include "quarvel/native/uebernahme.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace quarvel::native {

namespace {

using xml::Node;

// Namespace of paraId and textId, which fremde_verweise_entfernen takes off copied elements.
constexpr std::string_view W14 = "http://schemas.microsoft.com/office/word/2010/wordml";

bool ist_r_namensraum(std::string_view ns) { return ns == wml::R || ns == wml::R_STRICT; }

// Looks at the element's own attributes only. An attribute of this namespace, such as r:embed on a
// picture, names a relationship id, which means nothing in another package.
bool hat_beziehungsattribut(const Node& n) {
    for (xmlAttrPtr a = n.raw()->properties; a; a = a->next)
        if (a->ns && ist_r_namensraum(reinterpret_cast<const char*>(a->ns->href))) return true;
    return false;
}

// The run below el that encloses n, or n itself when no run does.
Node lauf_oder_selbst(const Node& n, const Node& el) {
    // Stops below el, so a run that encloses el itself is not returned.
    for (Node a = n.parent(); a && a != el; a = a.parent())
        if (wml::ist(a, "r")) return a;
    return n;
}

// Takes nodes gathered beforehand, so that nothing is removed from a tree while it is being
// searched.
void entfernen(const std::vector<Node>& knoten) {
    for (const Node& n : knoten) n.remove();
}

namespace fs = std::filesystem;

// Both are beginnings of names that uebernommene_noten_schreiben completes: for "footnote" the
// type ends in "footnotes" and the content type in "footnotes+xml".
constexpr std::string_view REL_TYP = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view INHALT_TYP = "application/vnd.openxmlformats-officedocument.wordprocessingml.";

// A note without a type is an ordinary one; separators and their continuation forms carry a type
// of their own.
bool notentrenner(const Node& note) {
    const auto typ = wml::attr(note, "type");
    return typ && *typ != "normal";
}

// The whole string has to be a number that fits: "12" gives 12 and "-1" gives -1, while an empty
// string, "12a" or an overflowing value give nothing.
std::optional<long> zahl(const std::string& s) {
    long wert = 0;
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), wert);
    if (fehler != std::errc() || ende != s.data() + s.size()) return std::nullopt;
    return wert;
}

// The notes part of a kind, read at the first need; a package without it gets a new part with
// the original's separator notes, as far as the original has the part.
Notenuebernahme::Teil& notenteil(Notenuebernahme& n, const std::string& art) {
    Notenuebernahme::Teil& t = n.teile[art];
    if (t.gelesen) return t;
    // Set before reading, so that a missing or unreadable part is not tried again for each
    // reference; callers see from an empty root that there is nothing to take.
    t.gelesen = true;
    const fs::path alt_datei = n.alt_ordner / "word" / (art + "s.xml");
    const fs::path neu_datei = n.neu_ordner / "word" / (art + "s.xml");
    // Without the original's part both documents stay empty, and nothing is created in the output.
    if (!fs::is_regular_file(alt_datei)) return t;
    t.alt = reading::xml_lesen(alt_datei);
    if (fs::exists(neu_datei)) {
        t.neu = reading::xml_lesen(neu_datei);
    } else {
        t.neu = reading::xml_lesen(alt_datei);
        // Only the separators stay in a new part. Ordinary notes come in one by one, when a
        // reference in a deleted paragraph asks for them.
        for (const Node& note : t.neu.root().children())
            if (!notentrenner(note)) note.remove();
        t.neu_angelegt = true;
    }
    // New ids start above the highest one present: with -1, 0, 1 and 4 in the part, the next id is
    // at least 5. Ids that are not numbers are passed over.
    for (const Node& note : t.neu.root().children())
        if (const auto wert = zahl(wml::attr(note, "id").value_or(""))) t.naechste_id = std::max(t.naechste_id, *wert + 1);
    return t;
}

// Carries the note a reference in a deleted body paragraph names into the output and points the
// reference at the copy; false when there is no such note to carry.
bool note_uebernehmen(Baukontext& ctx, const Node& ref) {
    try {
        const std::string art = wml::ist(ref, "footnoteReference") ? "footnote" : "endnote";
        const std::optional<std::string> alt_id = wml::attr(ref, "id");
        if (!alt_id) return false;
        // Maps ids of the original to ids in the output, so a second reference to the same note
        // shares the copy made for the first. The caller has to make sure that ctx.noten is set.
        std::map<std::string, std::string>& karte = ctx.noten->ids[art];
        if (const auto it = karte.find(*alt_id); it != karte.end()) {
            wattr(ref, "id", it->second);
            return true;
        }
        Notenuebernahme::Teil& t = notenteil(*ctx.noten, art);
        if (!t.alt.root() || !t.neu.root()) return false;
        Node quelle;
        // Separators are skipped even when their id matches, since no wording belongs to them.
        for (const Node& note : wml::kinder(t.alt.root(), art))
            if (wml::attr(note, "id") == alt_id && !notentrenner(note)) {
                quelle = note;
                break;
            }
        if (!quelle) return false;
        Node ziel = t.neu.root();
        const Node kopie = ziel.append(quelle.copy_for(ziel));
        const std::string neue_id = std::to_string(t.naechste_id++);
        wattr(kopie, "id", neue_id);
        // Neither a link map nor a context is passed: relationship ids of the body do not hold in
        // the notes part, so links with such ids are dissolved. References to further notes are
        // removed, which also rules out endless recursion.
        fremde_verweise_entfernen(kopie, nullptr);
        zeile_als_geloescht(ctx, kopie);
        // Entered only after the copy stands in the part, so a failure before this point leaves no
        // id that leads nowhere.
        karte[*alt_id] = neue_id;
        // uebernommene_noten_schreiben leaves parts without this flag as they are on disk.
        t.geaendert = true;
        wattr(ref, "id", neue_id);
        return true;
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._note_uebernehmen");
    }
    return false;
}

// The order here is also the order of the entries in an Einzug that read_ind_attrs or
// ind_ueberlagern returns.
const std::vector<std::string_view> IND_ATTRS = {"left", "start", "hanging", "firstLine", "right", "end"};

// The paragraph properties that precede w:ind in schema order.
const std::vector<std::string_view> PPR_BEFORE_IND = {
    "pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr", "widowControl", "numPr", "suppressLineNumbers",
    "pBdr", "shd", "tabs", "suppressAutoHyphens", "kinsoku", "wordWrap", "overflowPunct", "topLinePunct",
    "autoSpaceDE", "autoSpaceDN", "bidi", "adjustRightInd", "snapToGrid", "spacing"};

bool hat(const Einzug& e, std::string_view name) {
    return std::any_of(e.begin(), e.end(), [&](const auto& kv) { return kv.first == name; });
}

// An existing entry keeps its place and gets the new value; a new name goes to the end, which is
// why ind_ueberlagern sorts afterwards.
void setzen(Einzug& e, const std::string& name, const std::string& wert) {
    for (auto& kv : e)
        if (kv.first == name) {
            kv.second = wert;
            return;
        }
    e.emplace_back(name, wert);
}

void weg(Einzug& e, std::string_view name) {
    e.erase(std::remove_if(e.begin(), e.end(), [&](const auto& kv) { return kv.first == name; }), e.end());
}

// List membership: list id (none when the numPr names none) and level.
using Liste = std::pair<std::optional<std::string>, std::string>;

// Tells two cases apart: no w:numPr gives nothing, while a w:numPr without a list id gives a list
// without id. A missing level counts as "0".
std::optional<Liste> liste_von(const Node& ppr) {
    const Node num = wml::kind(ppr, "numPr");
    if (!num) return std::nullopt;
    return Liste{wml::kindwert(num, "numId"), wml::kindwert(num, "ilvl").value_or("0")};
}

// Tables of the original's numbering and styles, from which the resolver works out indents. Both
// reading methods must run before the first call of kette, because memo keeps results and is not
// cleared.
struct Einzugsdaten {
    std::map<std::pair<std::string, std::string>, Einzug> ebenen;  // (list id, level)
    std::map<std::string, Einzug> stil_einzug;
    std::map<std::string, std::string> stil_basis;
    std::map<std::string, Liste> stil_liste;
    std::map<std::string, std::pair<Einzug, std::optional<Liste>>> memo;

    // Works in two steps, since a w:num only points to its w:abstractNum. If list 2 names abstract
    // list 5, whose level 0 has left 720, then the entry for (2, 0) gets left 720.
    void nummerierung_lesen(const Node& root) {
        std::map<std::pair<std::string, std::string>, Einzug> abstrakt;
        for (const Node& an : wml::kinder(root, "abstractNum")) {
            const std::string aid = wml::attr(an, "abstractNumId").value_or("");
            for (const Node& lvl : wml::kinder(an, "lvl")) {
                Einzug e = read_ind_attrs(wml::kind(wml::kind(lvl, "pPr"), "ind"));
                // Levels without indents are not stored, so a failed lookup later means that the
                // list adds nothing.
                if (!e.empty()) abstrakt[{aid, wml::attr(lvl, "ilvl").value_or("0")}] = std::move(e);
            }
        }
        for (const Node& num : wml::kinder(root, "num")) {
            const std::string id = wml::attr(num, "numId").value_or("");
            const std::string aid = wml::kindwert(num, "abstractNumId").value_or("");
            for (const auto& [schluessel, e] : abstrakt)
                if (schluessel.first == aid) ebenen[{id, schluessel.second}] = e;
            // Overrides come after the copied levels and therefore win. They replace the indents
            // of a level as a whole instead of merging with them. An override that only restarts
            // the counting has no w:lvl and changes nothing here.
            for (const Node& ueber : wml::kinder(num, "lvlOverride")) {
                const Node lvl = wml::kind(ueber, "lvl");
                if (!lvl) continue;
                Einzug e = read_ind_attrs(wml::kind(wml::kind(lvl, "pPr"), "ind"));
                if (!e.empty()) ebenen[{id, wml::attr(ueber, "ilvl").value_or("0")}] = std::move(e);
            }
        }
    }

    void stile_lesen(const Node& root) {
        for (const Node& stil : wml::kinder(root, "style")) {
            const auto id = wml::attr(stil, "styleId");
            if (!id) continue;
            const Node ppr = wml::kind(stil, "pPr");
            // Stored even when empty: kette takes an entry in stil_einzug as the sign that the
            // style exists.
            stil_einzug[*id] = read_ind_attrs(wml::kind(ppr, "ind"));
            if (const auto basis = wml::kindwert(stil, "basedOn")) stil_basis[*id] = *basis;
            if (const auto l = liste_von(ppr)) stil_liste[*id] = *l;
        }
    }

    // Returns the indents and the list that a style has together with its base styles. The
    // reference stays valid while further styles are added, because std::map does not move its
    // elements.
    const std::pair<Einzug, std::optional<Liste>>& kette(const std::string& id) {
        if (const auto it = memo.find(id); it != memo.end()) return it->second;
        std::vector<std::string> glieder;
        std::set<std::string> besucht;
        // The set of visited styles ends a circle: if A is based on B and B on A, the chain is A,
        // B. A base that is not defined ends the chain as well, and an unknown id gives an empty
        // result.
        for (std::string s = id; stil_einzug.count(s) && besucht.insert(s).second;) {
            glieder.push_back(s);
            const auto b = stil_basis.find(s);
            if (b == stil_basis.end()) break;
            s = b->second;
        }
        std::pair<Einzug, std::optional<Liste>> aus;
        // Goes from the base to the derived style, so the nearer one wins. A base with left 720
        // and hanging 360 under a style with firstLine 200 gives left 720 and firstLine 200.
        for (auto it = glieder.rbegin(); it != glieder.rend(); ++it) {
            aus.first = ind_ueberlagern(aus.first, stil_einzug[*it]);
            // A list named by the nearer style replaces the inherited one completely, level
            // included.
            if (const auto l = stil_liste.find(*it); l != stil_liste.end()) aus.second = l->second;
        }
        return memo.emplace(id, std::move(aus)).first->second;
    }
};

Node erstes_kind(const Node& eltern, std::string_view name) {
    Node neu = neues_element(eltern, name);
    // In a parent without other children the new element is itself the first child and must not be
    // moved before itself.
    if (const Node erstes = eltern.first_child(); erstes && erstes != neu) neu.move_before(erstes);
    return neu;
}

// Fills in only what the paragraph does not set itself; its own indents stay as they are.
void einzug_schreiben(const Node& absatz, const Einzug& einzug) {
    Node ppr = wml::kind(absatz, "pPr");
    if (!ppr) ppr = erstes_kind(absatz, "pPr");
    Node ind = wml::kind(ppr, "ind");
    if (!ind) {
        // Ends up as the last child that the schema puts before w:ind. With pStyle, spacing and jc
        // present this is spacing, and w:ind goes between spacing and jc. Without such a child it
        // goes to the front.
        Node davor;
        for (const Node& k : ppr.children())
            if (std::find(PPR_BEFORE_IND.begin(), PPR_BEFORE_IND.end(), k.name()) != PPR_BEFORE_IND.end() &&
                wml::ist(k, k.name()))
                davor = k;
        ind = davor ? neues_element(ppr, "ind") : erstes_kind(ppr, "ind");
        if (davor) ind.move_after(davor);
    }
    // Read before anything is written, so the checks below see the paragraph's own attributes and
    // not those just added.
    const Einzug eigen = read_ind_attrs(ind);
    for (const auto& [name, wert] : einzug) {
        // hanging and firstLine exclude each other, so neither is added where the paragraph has
        // chosen the other one.
        if (name == "hanging" && hat(eigen, "firstLine")) continue;
        if (name == "firstLine" && hat(eigen, "hanging")) continue;
        if (!hat(eigen, name)) wattr(ind, name, wert);
    }
}

}  // namespace

// Leaves out attributes that are missing, so "not set" stays distinct from a value of "0", which
// overrides an inherited indent.
Einzug read_ind_attrs(const xml::Node& ind) {
    Einzug e;
    if (!ind) return e;
    for (std::string_view name : IND_ATTRS)
        if (const auto wert = wml::attr(ind, name)) e.emplace_back(std::string(name), *wert);
    return e;
}

// Lays the nearer indents over the inherited ones, name by name: left 720 and hanging 360 under
// left 1440 give left 1440 and hanging 360.
Einzug ind_ueberlagern(const Einzug& basis, const Einzug& eigene) {
    Einzug aus = basis;
    // An inherited opposite has to go first, or the result would hold both hanging and firstLine.
    if (hat(eigene, "hanging")) weg(aus, "firstLine");
    if (hat(eigene, "firstLine")) weg(aus, "hanging");
    for (const auto& [name, wert] : eigene) setzen(aus, name, wert);
    // Keep the fixed order of the attributes.
    Einzug geordnet;
    for (std::string_view name : IND_ATTRS)
        for (const auto& kv : aus)
            if (kv.first == name) geordnet.push_back(kv);
    return geordnet;
}

// The returned function shares the tables through a shared_ptr and so outlives this call. Lookups
// write to memo, which copies of the function share, so it must be used by one thread at a time.
Einzugsaufloeser build_old_indent_resolver(const std::filesystem::path& alt_ordner) {
    auto daten = std::make_shared<Einzugsdaten>();
    try {
        const auto nummern = alt_ordner / "word" / "numbering.xml";
        if (std::filesystem::exists(nummern)) daten->nummerierung_lesen(xml::parse_file(nummern).root());
        const auto stile = alt_ordner / "word" / "styles.xml";
        if (std::filesystem::exists(stile)) daten->stile_lesen(xml::parse_file(stile).root());
    } catch (const std::exception&) {
        // After a failure the resolver works with whatever was read until then; at worst it knows
        // only the indents that stand in the paragraph itself.
        stille_ausnahme("native_docx._build_old_indent_resolver:2202");
    }
    // Three layers, the later one winning: style chain, list level, paragraph. A list level with
    // left 720 and hanging 360 under a paragraph with left 1000 gives left 1000 and hanging 360.
    return [daten](const xml::Node& absatz) {
        const Node ppr = wml::kind(absatz, "pPr");
        Einzug einzug;
        std::optional<Liste> liste;
        if (const auto stil = wml::kindwert(ppr, "pStyle")) {
            const auto& k = daten->kette(*stil);
            einzug = k.first;
            liste = k.second;
        }
        // The paragraph's own w:numPr takes the place of the list that comes with its style.
        if (const auto eigen = liste_von(ppr)) liste = eigen;
        // List id "0" takes a paragraph out of its list, so no list indents apply and those of the
        // style remain.
        if (liste && liste->first && *liste->first != "0") {
            const auto it = daten->ebenen.find({*liste->first, liste->second});
            if (it != daten->ebenen.end()) einzug = ind_ueberlagern(einzug, it->second);
        }
        return ind_ueberlagern(einzug, read_ind_attrs(wml::kind(ppr, "ind")));
    };
}

// Returns the ids of the original's external links, each with the id under which the output knows
// the same target. Targets that the output lacks are added to its relationships.
std::map<std::string, std::string> hyperlinks_uebernehmen(const std::filesystem::path& ausgabe_ordner,
                                                          const std::filesystem::path& alt_ordner) {
    std::map<std::string, std::string> karte;
    try {
        const auto quelle = alt_ordner / "word" / "_rels" / "document.xml.rels";
        const auto ziel = ausgabe_ordner / "word" / "_rels" / "document.xml.rels";
        // The empty map is a valid answer: fremde_verweise_entfernen then dissolves the links that
        // depend on a relationship.
        if (!std::filesystem::exists(quelle) || !std::filesystem::exists(ziel)) return karte;
        const xml::Document alt = xml::parse_file(quelle);
        const xml::Document neu = xml::parse_file(ziel);
        Node wurzel = neu.root();
        // New entries have to stand in the namespace of the existing ones to be read as
        // relationships.
        const std::string ns = wurzel.ns().empty() ? std::string(wml::PAKET_REL) : std::string(wurzel.ns());
        std::set<std::string> ids;
        std::map<std::tuple<std::string, std::string, std::string>, std::string> schluessel;
        for (const Node& r : wurzel.children()) {
            if (r.name() != "Relationship") continue;
            const std::string id = r.attr("Id").value_or("");
            // Ids of all kinds are gathered, not just those of links, because an id must be unique
            // in the whole relationship part.
            ids.insert(id);
            schluessel[{r.attr("Type").value_or(""), r.attr("Target").value_or(""), r.attr("TargetMode").value_or("")}] = id;
        }
        bool geaendert = false;
        int n = 0;
        for (const Node& r : alt.root().children()) {
            const std::string typ = r.attr("Type").value_or("");
            // Without "External" a target is a place inside the original's package, which the
            // output need not have. The ending matches the transitional and the strict form of the
            // type.
            if (r.name() != "Relationship" || !typ.ends_with("/hyperlink") || r.attr("TargetMode") != "External") continue;
            const std::string id = r.attr("Id").value_or("");
            const auto k = std::make_tuple(typ, r.attr("Target").value_or(""), std::string("External"));
            if (const auto it = schluessel.find(k); it != schluessel.end()) {
                karte[id] = it->second;
                continue;
            }
            std::string neue_id;
            // Counts on until an id is free: if "rIdAlt1" is taken, "rIdAlt2" is tried. n is not
            // reset between links.
            do neue_id = "rIdAlt" + std::to_string(++n);
            while (ids.count(neue_id));
            Node rel = wurzel.append_element(ns, "Relationship");
            rel.set_attr("Id", neue_id);
            rel.set_attr("Type", typ);
            rel.set_attr("Target", std::get<1>(k));
            rel.set_attr("TargetMode", "External");
            // The new entry is registered at once, so the next link gets another id and a second
            // link to the same target shares this one.
            ids.insert(neue_id);
            schluessel[k] = neue_id;
            karte[id] = neue_id;
            geaendert = true;
        }
        if (geaendert) teil_schreiben(neu, ziel);
    } catch (const std::exception&) {
        stille_ausnahme("native_docx._hyperlinks_uebernehmen");
    }
    return karte;
}

// Puts the former number and a blank as deleted text at the start of the paragraph, in the
// formatting of its first visible wording.
void prepend_number_change(Baukontext& ctx, const xml::Node& element, const std::u32string& old_num) {
    const std::u32string text = old_num + U" ";
    Node vorlage;
    // Only runs directly below the paragraph are asked; runs holding nothing but blanks are passed
    // over.
    for (const Node& r : wml::kinder(element, "r")) {
        std::u32string eigen;
        for (const Node& t : wml::kinder(r, "t")) eigen += text::from_utf8(t.text());
        if (!text::strip(eigen).empty()) {
            vorlage = wml::kind(r, "rPr");
            break;
        }
    }
    // With no visible wording the properties of the paragraph mark serve as the pattern.
    if (!vorlage) vorlage = wml::kind(wml::kind(element, "pPr"), "rPr");
    if (vorlage) {
        // Works on a copy, so that the run serving as the pattern keeps its own formatting.
        // Colours, lines and revision marks are taken out, because they would mix with the look of
        // the deletion or claim another revision.
        vorlage = ctx.kopie(vorlage);
        kinder_entfernen(vorlage, {"color", "strike", "u", "highlight", "ins", "del", "moveFrom", "moveTo", "rPrChange"});
    }
    Node absatz = element;
    Node knoten = make_run(ctx, absatz, text, vorlage, !ctx.flat, ctx.flat ? "delete" : "");
    // w:pPr must stay the first child, so the number goes right behind it, or to the very front
    // where there is none.
    if (const Node ppr = wml::kind(element, "pPr"))
        knoten.move_after(ppr);
    else if (const Node erstes = element.first_child(); erstes && erstes != knoten)
        knoten.move_before(erstes);
    if (!ctx.flat) {
        knoten = wrap(ctx, "del", knoten);
        // Replaces the author that the wrapper carries, so the number change goes under the author
        // for "nummer".
        wattr(knoten, "author", ctx.autoren.fuer("nummer"));
    }
    ctx.nummernmarken.emplace_back(element, text);
}

xml::Node append_paragraph(const xml::Node& container) {
    if (!container) return {};
    Node ziel = container;
    Node p = ziel.append_element(container.ns(), "p");
    // The section properties have to stay the last child of the body.
    if (const Node sect = wml::kind(container, "sectPr"); sect && sect != p) p.move_before(sect);
    return p;
}

// Has to run before deleted paragraphs are built: without this state their note references are
// removed instead of carried over. Another call starts afresh and forgets notes that have not been
// written.
void noten_uebernahme_beginnen(Baukontext& ctx, const std::filesystem::path& alt_ordner,
                               const std::filesystem::path& neu_ordner) {
    ctx.noten = std::make_shared<Notenuebernahme>();
    ctx.noten->alt_ordner = alt_ordner;
    ctx.noten->neu_ordner = neu_ordner;
}

// Runs after the deleted paragraphs are in place, since the numbering follows the references found
// below root. Parts that received no note are left alone.
void uebernommene_noten_schreiben(Baukontext& ctx, const xml::Node& root) {
    if (!ctx.noten) return;
    for (auto& [art, t] : ctx.noten->teile) {
        if (!t.geaendert) continue;
        // The notes in the order of their references, numbered in that order: LibreOffice pairs
        // notes and references by the order of the note ids.
        std::map<std::string, std::size_t> rang;
        for (const Node& ref : wml::alle(root, art + "Reference"))
            rang.emplace(wml::attr(ref, "id").value_or(""), rang.size());
        std::vector<Node> noten;
        for (const Node& note : wml::kinder(t.neu.root(), art))
            if (!notentrenner(note)) noten.push_back(note);
        auto rang_von = [&](const Node& note) {
            const auto it = rang.find(wml::attr(note, "id").value_or(""));
            // Notes that no reference names go behind the others, and the stable sort keeps their
            // order among themselves.
            return it == rang.end() ? rang.size() : it->second;
        };
        std::stable_sort(noten.begin(), noten.end(),
                         [&](const Node& x, const Node& y) { return rang_von(x) < rang_von(y); });
        // Numbering starts above the separators: with -1 and 0 it starts at 1, with 0 and 1 at 2.
        long id = 1;
        for (const Node& note : wml::kinder(t.neu.root(), art))
            if (notentrenner(note)) id = std::max(id, zahl(wml::attr(note, "id").value_or("")).value_or(0) + 1);
        std::map<std::string, std::string> neu_nummeriert;
        for (const Node& note : noten) {
            // Moving each note to the end in turn brings them into sorted order behind the
            // separators. The former id is noted before it is overwritten.
            note.move_into(t.neu.root());
            neu_nummeriert[wml::attr(note, "id").value_or("")] = std::to_string(id);
            wattr(note, "id", std::to_string(id++));
        }
        // References are rewritten in one pass from former to new ids, so notes that trade
        // numbers, 1 to 2 and 2 to 1, are not mapped twice.
        for (const Node& ref : wml::alle(root, art + "Reference"))
            if (const auto it = neu_nummeriert.find(wml::attr(ref, "id").value_or("")); it != neu_nummeriert.end())
                wattr(ref, "id", it->second);
        // The map from the original's ids follows, so that a later reference to a note already
        // carried over still finds its copy.
        for (auto& [alt_id, neu_id] : ctx.noten->ids[art])
            if (const auto it = neu_nummeriert.find(neu_id); it != neu_nummeriert.end()) neu_id = it->second;
        teil_schreiben(t.neu, ctx.noten->neu_ordner / "word" / (art + "s.xml"));
        // A part that did not exist before needs its relationship and content type, or the package
        // would hold a file that nothing refers to.
        if (t.neu_angelegt)
            teil_anmelden(ctx.noten->neu_ordner, "rIdNote", std::string(REL_TYP) + art + "s", art + "s.xml",
                          std::string(INHALT_TYP) + art + "s+xml");
        // Cleared so that another call neither writes the part again nor registers it twice.
        t.geaendert = t.neu_angelegt = false;
    }
}

namespace {

bool ist_notenverweis(const Node& n) { return wml::ist(n, "footnoteReference") || wml::ist(n, "endnoteReference"); }

// Whether n stands in a revision of one of these kinds below absatz.
bool in_revision(const Node& n, const Node& absatz, std::initializer_list<std::string_view> arten) {
    // Only ancestors below absatz count; a revision around the whole paragraph is not seen.
    for (Node a = n.parent(); a && a.is_element() && !(a == absatz); a = a.parent())
        if (ist_eins(a, arten)) return true;
    return false;
}

// The original's wording of a paragraph in document order: (text or tab element, its length in
// bytes), inserted text left out; and the note references with the length of the wording before them.
struct Wortlaut {
    std::vector<std::pair<Node, std::size_t>> stuecke;
    std::vector<std::pair<Node, std::size_t>> verweise;
};

// Measures positions in the original's wording: deleted text counts and inserted text does not.
// For "ab", a reference, then "c", the position is 2 both in the original and in a rebuilt
// paragraph where "b" is deleted and "xy" inserted behind it.
Wortlaut wortlaut(const Node& absatz) {
    Wortlaut w;
    std::size_t pos = 0;
    for (const Node& n : wml::suche(absatz, [](const Node& k) {
             return wml::ist(k, "t") || wml::ist(k, "delText") || wml::ist(k, "tab") || ist_notenverweis(k);
         })) {
        if (in_revision(n, absatz, {"ins", "moveTo"})) continue;
        if (ist_notenverweis(n)) {
            w.verweise.emplace_back(n, pos);
            continue;
        }
        // A tab counts as one, text by its bytes in UTF-8; einsetzen_bei cuts the text in the same
        // unit.
        const std::size_t laenge = wml::ist(n, "tab") ? 1 : n.text().size();
        w.stuecke.emplace_back(n, laenge);
        pos += laenge;
    }
    return w;
}

// Puts lauf into absatz where the original's wording reaches pos: after the run whose wording
// ends there, or into a plain run of the paragraph whose text holds that place, split in two; a
// place inside a revision or another wrapper takes the wrapper's end.
void einsetzen_bei(const Node& absatz, const Wortlaut& w, std::size_t pos, const Node& lauf) {
    std::size_t bisher = 0;
    for (const auto& [stueck, laenge] : w.stuecke) {
        const Node r = stueck.parent();
        // Pieces that end before the place are passed over. A piece that does not lie directly in
        // a run still counts towards the position but cannot take the new run. With pieces of 3
        // and 3 bytes, place 3 falls at the end of the first and place 4 into the second.
        if (bisher + laenge < pos || !r || !wml::ist(r, "r")) {
            bisher += laenge;
            continue;
        }
        // Climbs to the direct child of the paragraph, so that the new run never lands inside a
        // link or a revision.
        Node aussen = r;
        while (aussen.parent() && !(aussen.parent() == absatz)) aussen = aussen.parent();
        if (bisher + laenge == pos || !(aussen == r) || !wml::ist(stueck, "t")) {
            lauf.move_after(aussen);
            return;
        }
        // The text splits: a copy of the run behind it takes what follows the place.
        const std::string text = stueck.text();
        const std::size_t schnitt = pos - bisher;
        const std::vector<Node> kinder = r.children();
        // A copy has the same children in the same order, so this index finds the split text in
        // the copied run too.
        const std::size_t stelle =
            static_cast<std::size_t>(std::find(kinder.begin(), kinder.end(), stueck) - kinder.begin());
        const Node zweiter = xml::keep(r.copy_for(absatz));
        zweiter.move_after(r);
        const std::vector<Node> kopien = zweiter.children();
        // A run with properties, text "abcd" and a tab, cut at 2, keeps its properties and "ab";
        // the copy keeps the properties, "cd" and the tab.
        for (std::size_t i = stelle + 1; i < kinder.size(); ++i) kinder[i].remove();
        for (std::size_t i = 0; i < stelle && i < kopien.size(); ++i)
            if (!wml::ist(kopien[i], "rPr")) kopien[i].remove();
        Node vorn = stueck;
        vorn.set_text(text.substr(0, schnitt));
        // The cut may leave a blank at the edge of either half, and without this attribute it
        // could be dropped on reading.
        vorn.set_attr("space", "preserve", XML_NS);
        if (stelle < kopien.size()) {
            Node hinten = kopien[stelle];
            hinten.set_text(text.substr(schnitt));
            hinten.set_attr("space", "preserve", XML_NS);
        }
        // The second half already stands behind r, so the new run comes to lie between the two.
        lauf.move_after(r);
        return;
    }
    // The place lies beyond the wording or no run can take it: the run goes to the end of the
    // paragraph.
    lauf.move_into(absatz);
}

}  // namespace

// Pairs the note references of both paragraphs by their kind and by the original wording before
// them. One without a free partner is copied from the original, its note carried over, and the
// copy placed as a deletion. Returns the kind and the wording of each note brought in.
std::vector<std::pair<std::string, std::u32string>> entfallene_notenverweise_einsetzen(Baukontext& ctx,
                                                                                     const xml::Node& el,
                                                                                     const xml::Node& alt_el) {
    std::vector<std::pair<std::string, std::u32string>> gebracht;
    // The flat print template marks inserted wording by its look, not by w:ins, so the original's
    // wording cannot be told from it there; its references stay as they are.
    if (ctx.flat || !ctx.noten || !el || !alt_el) return gebracht;
    const Wortlaut alt = wortlaut(alt_el);
    if (alt.verweise.empty()) return gebracht;
    Wortlaut neu = wortlaut(el);
    // Notes which references of el already have a partner, so that one of them does not answer for
    // two of the original.
    std::vector<bool> vergeben(neu.verweise.size(), false);
    for (const auto& [ref, pos] : alt.verweise) {
        bool da = false;
        for (std::size_t j = 0; j < neu.verweise.size() && !da; ++j)
            if (!vergeben[j] && neu.verweise[j].first.name() == ref.name() && neu.verweise[j].second == pos)
                da = vergeben[j] = true;
        if (da) continue;
        const Node quelle = lauf_oder_selbst(ref, alt_el);
        if (!wml::ist(quelle, "r")) continue;
        const Node lauf = ctx.behalten(quelle.copy_for(el));
        std::vector<Node> fremd;
        // Just the reference and the run's formatting are wanted: other content of the run belongs
        // to the wording that el already has.
        for (const Node& k : lauf.children())
            if (!wml::ist(k, "rPr") && !ist_notenverweis(k)) fremd.push_back(k);
        entfernen(fremd);
        const std::vector<Node> kopie = wml::suche(lauf, ist_notenverweis);
        if (kopie.size() != 1) continue;
        const std::string art = wml::ist(ref, "footnoteReference") ? "footnote" : "endnote";
        std::string inhalt;
        // The wording is looked up in the original's part with the id of the original reference;
        // the copy's id changes in the next step.
        if (const Notenuebernahme::Teil& t = notenteil(*ctx.noten, art); t.alt.root())
            for (const Node& note : wml::kinder(t.alt.root(), art))
                if (wml::attr(note, "id") == wml::attr(ref, "id"))
                    for (const Node& teil : wml::alle(note, "t")) inhalt += teil.text();
        // If the note cannot be carried over, the copied run is never placed, and no reference
        // without a note appears.
        if (!note_uebernehmen(ctx, kopie.front())) continue;
        gebracht.emplace_back(art, text::strip(text::from_utf8(inhalt)));
        einsetzen_bei(el, neu, pos, lauf);
        wrap(ctx, "del", lauf);
        // Placing the run may have split a text and has added a reference, so the pieces are
        // measured again before the next one.
        neu = wortlaut(el);
        vergeben.assign(neu.verweise.size(), true);
    }
    return gebracht;
}

// Marks the runs of note references below absatz as deleted. They are gathered first, because
// wrapping changes the tree that the search walks through.
void notenverweise_als_geloescht(Baukontext& ctx, const xml::Node& absatz) {
    std::vector<Node> laeufe;
    for (const Node& ref : wml::suche(absatz, [](const Node& n) {
             return wml::ist(n, "footnoteReference") || wml::ist(n, "endnoteReference");
         })) {
        const Node lauf = lauf_oder_selbst(ref, absatz);
        bool geloescht = false;
        // A reference already inside a deletion or a move away is left alone, so that deletions do
        // not nest.
        for (Node a = lauf.parent(); a && a != absatz && !geloescht; a = a.parent())
            geloescht = wml::ist(a, "del") || wml::ist(a, "moveFrom");
        if (!geloescht && wml::ist(lauf, "r")) laeufe.push_back(lauf);
    }
    for (const Node& lauf : laeufe) {
        if (!ctx.flat) {
            wrap(ctx, "del", lauf);
            continue;
        }
        // Flat output has no revision elements, so the deletion shows in the run's own properties.
        Node rpr = wml::kind(lauf, "rPr");
        if (!rpr) rpr = erstes_kind(lauf, "rPr");
        apply_revision_style(rpr, "delete");
    }
}

// Settles everything in a copied element that points into other parts of the original's package.
// Notes and links are redirected where noten and hyperlink_map allow it; what remains unresolved
// is removed or dissolved.
void fremde_verweise_entfernen(const xml::Node& el, const std::map<std::string, std::string>* hyperlink_map,
                               Baukontext* noten) {
    std::vector<Node> weg;
    // A reference stays only when its note was carried over; otherwise its whole run goes, so that
    // no empty run is left.
    for (const Node& ref : wml::suche(el, [](const Node& n) {
             return wml::ist(n, "footnoteReference") || wml::ist(n, "endnoteReference");
         }))
        if (!noten || !noten->noten || !note_uebernehmen(*noten, ref)) weg.push_back(lauf_oder_selbst(ref, el));
    entfernen(weg);

    for (Node link : wml::alle(el, "hyperlink")) {
        std::optional<std::string> rid = link.attr("id", wml::R);
        if (!rid) rid = link.attr("id", wml::R_STRICT);
        if (!rid) {
            // A link to a place within the document needs no relationship and stays; one with
            // neither target nor anchor is dissolved.
            if (wml::attr(link, "anchor")) continue;
        } else if (hyperlink_map) {
            const auto it = hyperlink_map->find(*rid);
            if (it != hyperlink_map->end()) {
                // The new id goes into the attribute it came from, in the transitional or the
                // strict namespace, so the link does not end up with two.
                link.set_attr("id", it->second, link.attr("id", wml::R) ? wml::R : wml::R_STRICT);
                continue;
            }
        }
        wml::aufloesen(link);
    }

    weg.clear();
    // Links are settled by now. Other elements with a relationship, such as pictures, have no
    // counterpart in the output and go together with their run.
    for (const Node& n :
         wml::suche(el, [](const Node& n) { return !wml::ist(n, "hyperlink") && hat_beziehungsattribut(n); })) {
        const Node ziel = lauf_oder_selbst(n, el);
        if (el.contains(ziel)) weg.push_back(ziel);
    }
    // Innermost last: removing an outer run first leaves the inner one harmlessly detached.
    entfernen(weg);

    // These ids identify a paragraph within its document, and a copy must not repeat them. The
    // search covers what lies below el, so el itself is added.
    std::vector<Node> alle = wml::suche(el, [](const Node&) { return true; });
    alle.push_back(el);
    for (Node n : alle) {
        n.remove_attr("paraId", W14);
        n.remove_attr("textId", W14);
    }
}

// Builds a deleted paragraph and puts it in place. The rules for the place are tried in turn:
// before a table, behind the previous element, before the anchor, behind the previous element in a
// cell, and last the end of the container. Returns an empty node when neither anchor nor container
// is given.
xml::Node build_deleted_element(Baukontext& ctx, const xml::Node& source, const xml::Node& anchor,
                                const xml::Node& container, const xml::Node& prev_element, bool suppress_numbering,
                                const std::map<std::string, std::string>* numid_map, bool hauptteil,
                                const Einzug* explicit_ind) {
    Node ort = container ? container : anchor;
    if (!ort) return {};
    Node neu;
    if (source) {
        neu = ctx.behalten(source.copy_for(ort));
        // Bookmarks and comment ranges go: the copy could repeat a bookmark of the output, and the
        // comments stand in a part of the original.
        std::vector<Node> weg = wml::suche(neu, [](const Node& n) {
            return wml::ist(n, "bookmarkStart") || wml::ist(n, "bookmarkEnd") || wml::ist(n, "commentRangeStart") ||
                   wml::ist(n, "commentRangeEnd");
        });
        for (const Node& ref : wml::alle(neu, "commentReference")) weg.push_back(lauf_oder_selbst(ref, neu));
        entfernen(weg);
        // The link map and the carried notes belong to the main document part. Elsewhere nothing
        // is passed, so links that need a relationship are dissolved and note references removed.
        fremde_verweise_entfernen(neu, hauptteil ? &ctx.hyperlink_map : nullptr, hauptteil ? &ctx : nullptr);
        if (const Node ppr = wml::kind(neu, "pPr")) clean_deleted_ppr(ppr, suppress_numbering, numid_map);
        // Follows the cleaning, so that the indents are measured against the properties the
        // paragraph finally keeps.
        if (explicit_ind && !explicit_ind->empty()) einzug_schreiben(neu, *explicit_ind);
    } else {
        // Appended for a moment only, to create the element in the right document and namespace;
        // its place is found below.
        neu = ort.append_element(ort.ns(), "p");
        neu.remove();
        // Without an original paragraph the neighbour lends its properties, so that the new
        // paragraph fits in with its surroundings.
        if (const Node ppr = anchor ? wml::kind(anchor, "pPr") : Node()) {
            const Node kopie = ctx.kopie(ppr);
            kopie.move_into(neu);
            clean_deleted_ppr(kopie);
        }
    }
    // A paragraph of the body never slips into a cell of the table that follows it, also
    // where the comparison placed it past the table's first cells.
    if (anchor && source && !cell_of(source) && cell_of(anchor)) {
        Node tabelle;
        // The loop runs on to the outermost table, so the paragraph is not left in a cell around a
        // nested one.
        for (Node a = anchor.parent(); a && a.is_element(); a = a.parent())
            if (wml::ist(a, "tbl")) tabelle = a;
        if (tabelle) {
            neu.move_before(tabelle);
            return neu;
        }
    }
    // Where the anchor opens another cell than the one the previous element lies in, the
    // paragraph joins the anchor's cell only when it stood in the same column in the original;
    // otherwise it stays behind the previous element and never slips into the next column. A
    // heading row, repeated on every page, takes no deleted paragraph: grown beyond a page it
    // cannot be laid out (LibreOffice gives up on the whole table).
    if (anchor && prev_element && is_first_paragraph_in_cell(anchor) && cell_of(anchor) != cell_of(prev_element) &&
        (!source || spaltenindex(source) != spaltenindex(anchor) ||
         wml::kind(wml::kind(zeile_von(anchor), "trPr"), "tblHeader"))) {
        neu.move_after(prev_element);
        return neu;
    }
    if (anchor) {
        neu.move_before(anchor);
        return neu;
    }
    bool in_zelle = false;
    // Without an anchor the paragraph can only follow something, and it matters whether the
    // previous element lies in a cell.
    for (Node a = prev_element ? prev_element.parent() : Node(); a && a.is_element(); a = a.parent())
        if (wml::ist(a, "tc")) {
            in_zelle = true;
            break;
        }
    if (in_zelle) {
        // A paragraph of the body with nothing after it stays out of the table before it.
        Node tabelle;
        // As above, the outermost table counts; a paragraph that stood in a cell itself stays in
        // the cell of the previous element.
        if (source && !cell_of(source))
            for (Node a = prev_element.parent(); a && a.is_element(); a = a.parent())
                if (wml::ist(a, "tbl")) tabelle = a;
        neu.move_after(tabelle ? tabelle : prev_element);
        return neu;
    }
    // Outside a cell the previous element does not fix the place; without a container there is
    // none, and the copy is not inserted.
    if (!container) return {};
    // The section properties must remain the last child here too.
    if (const Node sect = wml::kind(container, "sectPr"))
        neu.move_before(sect);
    else
        neu.move_into(container);
    return neu;
}

}  // namespace quarvel::native

/*
 * Computes the number each paragraph displays and carries list definitions from one numbering part
 * into another. For the display, load_numbering builds a Definitionen, resolved_style_numpr
 * derives from it what each paragraph style contributes, and displayed_numbers_for_elements walks
 * the paragraphs in order, asking effective_numpr for list and level and advancing counters that
 * live for that one call. paket_nummern chains these steps for an unpacked package. uebernehmen
 * does not use Definitionen: it works on the XML itself, compares lists by their canonical text,
 * and copies into the target what has no equal there.
 */
#include "quarvel/native/numbering.hpp"

#include <algorithm>
#include <charconv>
#include <deque>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/native/aufnahme.hpp"

namespace quarvel::native::numbering {

namespace fs = std::filesystem;
using xml::Node;

namespace {

// An integer attribute value as Word writes it (blanks around it and a sign allowed).
std::optional<long> ganzzahl(std::optional<std::string> wert) {
    if (!wert) return std::nullopt;
    // The view looks into wert, a parameter held by value, so it stays valid until the function
    // returns.
    std::string_view s = *wert;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    // std::from_chars reads a minus sign but refuses a plus sign, so the plus is taken off first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    long n = 0;
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), n);
    // The whole rest must be digits: "12a" stops at the a and gives none, and a number too large
    // for long sets fehler and gives none as well.
    if (s.empty() || fehler != std::errc() || ende != s.data() + s.size()) return std::nullopt;
    return n;
}

// An absent attribute raises just like a malformed one. Callers that accept absence test for the
// attribute first, as parse_level does for w:start.
long ganzzahl_oder_fehler(const std::optional<std::string>& wert, std::string_view was) {
    const std::optional<long> n = ganzzahl(wert);
    if (!n) throw Error("Listendefinition mit ungueltiger Zahl in " + std::string(was));
    return *n;
}

// The w:ilvl attribute of a w:lvl or w:lvlOverride.
int ebene_von(const Node& element) {
    return static_cast<int>(ganzzahl_oder_fehler(wml::attr(element, "ilvl"), "w:ilvl"));
}

// The w:val of a w:ilvl element of numbering properties.
int ilvl_wert(const Node& ilvl) { return static_cast<int>(ganzzahl_oder_fehler(wml::attr(ilvl, "val"), "w:ilvl")); }

// Starts from the defaults of Ebene, so a child element that is missing leaves its default in
// force: decimal format, start 1, no restart rule, no bound style.
Ebene parse_level(const Node& lvl) {
    Ebene e;
    if (const auto f = wml::kindwert(lvl, "numFmt")) e.fmt = *f;
    e.text = wml::kindwert(lvl, "lvlText").value_or("");
    // A w:start without w:val keeps the default; only a value that is present and no integer
    // raises.
    if (const Node s = wml::kind(lvl, "start"); s && wml::attr(s, "val"))
        e.start = ganzzahl_oder_fehler(wml::attr(s, "val"), "w:start");
    if (const Node r = wml::kind(lvl, "lvlRestart"); r && wml::attr(r, "val"))
        e.restart = ganzzahl_oder_fehler(wml::attr(r, "val"), "w:lvlRestart");
    e.pstyle = wml::kindwert(lvl, "pStyle");
    // For "%1.%2" the loop finds a mark at positions 0 and 3 and stores the level indices 0 and 1.
    // Writing the bound as i + 1 < size keeps an empty text out of the loop, where size - 1 would
    // wrap around.
    for (std::size_t i = 0; i + 1 < e.text.size(); ++i)
        if (e.text[i] == '%' && e.text[i + 1] >= '0' && e.text[i + 1] <= '9') e.refs.insert(e.text[i + 1] - '0' - 1);
    return e;
}

// Replaces in place or appends, so an index occurs once and the order of first appearance is kept.
// load_numbering relies on that order when two levels bind the same style.
void setzen(Ebenen& ebenen, int index, Ebene e) {
    for (auto& [i, alt] : ebenen)
        if (i == index) {
            alt = std::move(e);
            return;
        }
    ebenen.emplace_back(index, std::move(e));
}

// The pointer leads into the vector itself and is good only until ebenen changes; nullptr means
// the definition has no such level.
const Ebene* finden(const Ebenen& ebenen, int index) {
    for (const auto& [i, e] : ebenen)
        if (i == index) return &e;
    return nullptr;
}

std::string stil_von(const Node& p) { return wml::kindwert(wml::kind(p, "pPr"), "pStyle").value_or(""); }

// The letter repeats instead of counting on as in a spreadsheet: 26 gives Z, 27 gives AA because
// 26 % 26 is 0 and 26 / 26 + 1 is 2, and 28 gives BB.
std::u32string buchstaben(long n, char32_t a) {
    if (n <= 0) return {};
    const auto zeichen = static_cast<char32_t>(a + (n - 1) % 26);
    return std::u32string(static_cast<std::size_t>((n - 1) / 26 + 1), zeichen);
}

std::u32string roemisch(long n, bool gross) {
    if (n <= 0) return {};
    // The values must stay in descending order with the subtractive pairs among them, because the
    // loop takes the largest part that fits each time: 14 gives X, leaves 4, and then IV instead
    // of IIII.
    static const std::pair<long, std::u32string_view> TEILE[] = {
        {1000, U"M"}, {900, U"CM"}, {500, U"D"}, {400, U"CD"}, {100, U"C"}, {90, U"XC"}, {50, U"L"},
        {40, U"XL"},  {10, U"X"},   {9, U"IX"},  {5, U"V"},    {4, U"IV"},  {1, U"I"}};
    std::u32string out;
    for (const auto& [wert, zeichen] : TEILE)
        for (; n >= wert; n -= wert) out += zeichen;
    return gross ? out : text::lower(out);
}

}  // namespace

std::u32string format_number(long n, std::string_view fmt) {
    if (fmt == "upperLetter") return buchstaben(n, U'A');
    if (fmt == "lowerLetter") return buchstaben(n, U'a');
    if (fmt == "upperRoman") return roemisch(n, true);
    if (fmt == "lowerRoman") return roemisch(n, false);
    if (fmt == "none") return {};
    // Every format not named above ends here as decimal, and zero or negative values are written
    // as they are.
    return text::from_utf8(std::to_string(n));
}

// The abstract lists are read before the instances, because each instance takes its levels from
// them by id.
Definitionen load_numbering(const Node& root) {
    Definitionen d;
    for (const Node& a : wml::kinder(root, "abstractNum")) {
        Ebenen& ebenen = d.abstracts[wml::attr(a, "abstractNumId").value_or("")];
        // When an abstractNumId occurs twice, the later definition replaces the earlier one
        // completely instead of adding levels to it.
        ebenen.clear();
        for (const Node& lvl : wml::kinder(a, "lvl")) setzen(ebenen, ebene_von(lvl), parse_level(lvl));
    }
    for (const Node& num : wml::kinder(root, "num")) {
        const std::string id = wml::attr(num, "numId").value_or("");
        Liste l;
        l.abstract = wml::kindwert(num, "abstractNumId");
        // The levels are copied, not referred to, since the overrides below change them for this
        // instance only. An unknown abstract list leaves them empty.
        if (l.abstract)
            if (const auto it = d.abstracts.find(*l.abstract); it != d.abstracts.end()) l.levels = it->second;
        for (const Node& o : wml::kinder(num, "lvlOverride")) {
            const int index = ebene_von(o);
            // Here a missing w:val raises, unlike in parse_level, because the absent attribute
            // goes straight to the number check.
            if (const Node s = wml::kind(o, "startOverride"))
                l.overrides[index] = ganzzahl_oder_fehler(wml::attr(s, "val"), "w:startOverride");
            // The override replaces the level as a whole: what its w:lvl leaves out falls back to
            // the defaults of Ebene, not to the abstract list. The index comes from the
            // w:lvlOverride, not from the inner w:lvl.
            if (const Node lvl = wml::kind(o, "lvl")) setzen(l.levels, index, parse_level(lvl));
        }
        // Runs after the overrides, so that a style bound by an overriding level is found too.
        for (const auto& [index, e] : l.levels)
            if (e.pstyle) l.style_to_level[*e.pstyle] = index;
        // Must come before the assignment below, which creates the entry. A repeated numId keeps
        // its first place in the order but takes the content of its last definition.
        if (!d.nums.count(id)) d.num_folge.push_back(id);
        d.nums[id] = std::move(l);
    }
    return d;
}

Definitionen load_numbering(const fs::path& ordner) {
    const fs::path teil = ordner / "word" / "numbering.xml";
    if (!fs::exists(teil)) return {};
    // An existing part that cannot be read lets the exception through; only a missing part counts
    // as a package without lists.
    const xml::Document doc = reading::xml_lesen(teil);
    return load_numbering(doc.root());
}

// The first pass notes what each style says itself, the second follows the base styles of each. A
// numId found along the chain wins; without one, a list level that binds a style of the chain
// decides. Styles that end up without numbering get no entry.
Stilnummern resolved_style_numpr(const Node& styles_root, const Definitionen& defs) {
    struct Stil {
        // What one style states itself, before inheritance: its base style, its list, whether it
        // switches numbering off with numId 0, and its level.
        std::optional<std::string> base, num_id;
        bool unterdrueckt = false;
        std::optional<int> ebene;
    };
    std::map<std::string, Stil> stile;
    for (const Node& s : wml::kinder(styles_root, "style")) {
        const auto id = wml::attr(s, "styleId");
        if (!id) continue;
        Stil st;
        st.base = wml::kindwert(s, "basedOn");
        const Node numpr = wml::kind(wml::kind(s, "pPr"), "numPr");
        if (const auto n = wml::kindwert(numpr, "numId")) {
            // A numId of 0 is kept apart from a missing one: it ends the search along the base
            // styles, while a missing one lets the search go on.
            if (*n == "0")
                st.unterdrueckt = true;
            else
                st.num_id = n;
        }
        if (const Node ilvl = wml::kind(numpr, "ilvl"); ilvl && wml::attr(ilvl, "val")) st.ebene = ilvl_wert(ilvl);
        stile[*id] = std::move(st);
    }
    Stilnummern out;
    for (const auto& [id, stil] : stile) {
        std::vector<std::string> kette;
        // Collects the style and its bases, nearest first. The walk ends at a base that is not
        // defined and at a style already collected, so a loop in which A is based on B and B on A
        // gives A, B and stops.
        for (std::optional<std::string> k = id; k && stile.count(*k) &&
                                                std::find(kette.begin(), kette.end(), *k) == kette.end();
             k = stile.at(*k).base)
            kette.push_back(*k);
        std::optional<std::string> num_id;
        std::optional<int> ebene;
        bool abbruch = false;
        for (const std::string& k : kette) {
            const Stil& s = stile.at(k);
            // The nearest style with a statement decides: once a list or a 0 has been met, styles
            // further up no longer count for the list.
            if (!num_id && !abbruch) {
                if (s.num_id)
                    num_id = s.num_id;
                else if (s.unterdrueckt)
                    abbruch = true;
            }
            // The level is inherited separately from the list: if the base gives numId 3 and the
            // style itself only w:ilvl 1, the result is list 3 at level 1.
            if (!ebene && s.ebene) ebene = s.ebene;
        }
        // Numbering that was switched off also skips the search for bindings below, which could
        // otherwise number the style again.
        if (abbruch && !num_id) continue;
        if (!num_id) {
            bool gefunden = false;
            // The nearest style of the chain has precedence over the order of the lists; for the
            // same style the first instance in the numbering part wins.
            for (const std::string& k : kette) {
                for (const std::string& n : defs.num_folge) {
                    // load_numbering enters each id of num_folge into nums as well, so at finds
                    // it.
                    const auto& bindung = defs.nums.at(n).style_to_level;
                    if (const auto it = bindung.find(k); it != bindung.end()) {
                        out[id] = {n, it->second};
                        gefunden = true;
                        break;
                    }
                }
                if (gefunden) break;
            }
            continue;
        }
        // A list without a stated level takes the level at which that list binds the nearest style
        // of the chain, and level 0 when it binds none of them.
        if (!ebene) {
            ebene = 0;
            if (const auto it = defs.nums.find(*num_id); it != defs.nums.end())
                for (const std::string& k : kette)
                    if (const auto b = it->second.style_to_level.find(k); b != it->second.style_to_level.end()) {
                        ebene = b->second;
                        break;
                    }
        }
        out[id] = {*num_id, *ebene};
    }
    return out;
}

Stilnummern resolved_style_numpr(const fs::path& ordner, const Definitionen& defs) {
    const fs::path teil = ordner / "word" / "styles.xml";
    if (!fs::exists(teil)) return {};
    try {
        const xml::Document doc = reading::xml_lesen(teil);
        return resolved_style_numpr(doc.root(), defs);
    } catch (const xml::XmlError&) {
        return {};
    }
}

// Numbering of the paragraph's own has precedence over that of its style. The style map is asked
// only when the paragraph has no w:numPr at all.
std::optional<std::tuple<std::string, int, bool>> effective_numpr(const Node& p, const Stilnummern* style_numpr,
                                                                  const Definitionen* defs) {
    const Node numpr = wml::kind(wml::kind(p, "pPr"), "numPr");
    std::string num_id;
    int ebene = 0;
    bool explizit = false;
    const auto eigene = wml::kindwert(numpr, "numId");
    if (eigene && *eigene != "0") {
        num_id = *eigene;
        if (const Node ilvl = wml::kind(numpr, "ilvl")) {
            // The level counts as explicit even when w:ilvl has no value; it is then 0, and the
            // style binding below is not consulted.
            explizit = true;
            if (wml::attr(ilvl, "val")) ebene = ilvl_wert(ilvl);
        }
    } else if (numpr) {
        // This covers numId 0, with which a paragraph switches off the numbering of its style.
        return std::nullopt;
    } else {
        if (!style_numpr) return std::nullopt;
        const auto it = style_numpr->find(stil_von(p));
        if (it == style_numpr->end()) return std::nullopt;
        std::tie(num_id, ebene) = it->second;
    }
    // Without an explicit level, the binding of the paragraph's style in its list decides and also
    // replaces the level from the style map. A paragraph with numId 5 whose style list 5 binds to
    // level 1 is thus counted at level 1.
    if (!explizit && defs)
        if (const auto it = defs->nums.find(num_id); it != defs->nums.end())
            if (const auto b = it->second.style_to_level.find(stil_von(p)); b != it->second.style_to_level.end())
                ebene = b->second;
    return std::tuple(num_id, ebene, explizit);
}

Nummern displayed_numbers_for_elements(const std::vector<Node>& elements, const Definitionen& defs,
                                       const Stilnummern* style_numpr) {
    // List key to the current value of each level. A level without an entry has not been counted
    // yet or has been reset.
    std::map<std::string, std::map<int, long>> zaehler;
    // Start overrides still to be applied, by instance and level; each is removed when used.
    std::map<std::pair<std::string, int>, long> ausstehend;
    std::set<std::string> gesehen;
    // Stands in for a level the definition lacks: it counts in decimal from 1, but its empty text
    // displays nothing.
    static const Ebene LEER;
    Nummern out;
    out.reserve(elements.size());
    for (const Node& p : elements) {
        // One entry per element is added before any early exit, so that the result keeps the same
        // indices as elements.
        out.emplace_back();
        const auto numpr = effective_numpr(p, style_numpr, &defs);
        if (!numpr) continue;
        const auto& [num_id, ebene, explizit] = *numpr;
        const auto it = defs.nums.find(num_id);
        if (it == defs.nums.end()) continue;
        const Liste& liste = it->second;
        const Ebenen* ebenen = &liste.levels;
        if (ebenen->empty() && liste.abstract)
            if (const auto a = defs.abstracts.find(*liste.abstract); a != defs.abstracts.end()) ebenen = &a->second;
        // Instances of one abstract list share a key and so continue each other's count. The
        // prefixes keep abstract list 1 and a numId 1 without an abstract list apart.
        const std::string schluessel = liste.abstract ? "a:" + *liste.abstract : "n:" + num_id;
        // The first paragraph of an instance queues all its overrides, including those for levels
        // that are reached only later.
        if (gesehen.insert(num_id).second)
            for (const auto& [index, wert] : liste.overrides) ausstehend[{num_id, index}] = wert;
        const Ebene* e = finden(*ebenen, ebene);
        const Ebene& stufe = e ? *e : LEER;
        // A bullet neither counts nor resets the deeper levels.
        if (stufe.fmt == "bullet") continue;
        std::map<int, long>& werte = zaehler[schluessel];
        // A pending override comes first, then the next value of a running counter, then the start
        // value. If a list stands at 3 and a second instance of it overrides the start with 1,
        // that instance's first paragraph shows 1 and the next one 2.
        if (const auto a = ausstehend.find({num_id, ebene}); a != ausstehend.end()) {
            werte[ebene] = a->second;
            ausstehend.erase(a);
        } else if (const auto w = werte.find(ebene); w != werte.end()) {
            ++w->second;
        } else {
            werte[ebene] = stufe.start;
        }
        // Looks only at levels deeper than the current one; an erased counter begins again at its
        // start value when next used.
        for (auto w = werte.upper_bound(ebene); w != werte.end();) {
            const Ebene* tiefer = finden(*ebenen, w->first);
            const std::optional<long> r = tiefer ? tiefer->restart : std::nullopt;
            // Without a restart rule any shallower level resets the counter, and 0 prevents the
            // reset. A value of 1 on level 2 means that level 0 resets it (0 <= 0) but level 1
            // does not (1 <= 0 fails).
            const bool fallen = !r || (*r != 0 && ebene <= *r - 1);
            w = fallen ? werte.erase(w) : std::next(w);
        }
        if (stufe.text.find('%') == std::string::npos) continue;
        std::u32string anzeige = text::from_utf8(stufe.text);
        for (const int r : stufe.refs) {
            const Ebene* bezug = finden(*ebenen, r);
            const auto w = werte.find(r);
            // A level that has not been counted yet shows its start value but gets no counter
            // here, so its first own paragraph still begins at the start.
            const long wert = w != werte.end() ? w->second : (bezug ? bezug->start : 1);
            const std::u32string zahl = format_number(wert, bezug ? bezug->fmt : "decimal");
            // Level index 0 belongs to the mark "%1". With counters 6 and 1, "%1.%2" first becomes
            // "6.%2" and then "6.1".
            const std::u32string marke = U"%" + std::u32string(1, static_cast<char32_t>(U'0' + r + 1));
            anzeige = text::replace(anzeige, marke, zahl);
        }
        // The text can become empty, for instance "%1" in the format none; the entry then stays
        // without a number.
        if (!anzeige.empty()) out.back() = std::move(anzeige);
    }
    return out;
}

Nummern paket_nummern(const fs::path& ordner, const std::vector<Node>& elements) {
    const Definitionen defs = load_numbering(ordner);
    const Stilnummern stile = resolved_style_numpr(ordner, defs);
    return displayed_numbers_for_elements(elements, defs, &stile);
}

std::string naechste(const std::vector<std::string>& ids) {
    std::optional<long> hoechste;
    // The comparison is by number, not by text, and ids that are no integers are passed over: "2",
    // "10" and "x" give "11".
    for (const std::string& id : ids)
        if (const auto n = ganzzahl(id); n && (!hoechste || *n > *hoechste)) hoechste = n;
    return std::to_string(hoechste ? *hoechste + 1 : 1);
}

namespace {

// The canonical form of a list definition: without w:nsid, w:tmpl, w:name at any depth and
// without its own abstractNumId and numId attributes.
std::string kanonisch(const Node& el) {
    // A copy declares on its top element every namespace used below it, as the canonical form does.
    const xml::Detached kopie = el.copy();
    // The node belongs to the copy, so the removals below do not touch the document.
    Node root = kopie.node();
    for (const std::string_view name : {"nsid", "tmpl", "name"})
        for (const Node& n : wml::alle(root, name)) n.remove();
    // The attributes may stand in the transitional or the strict namespace, so both are cleared.
    for (const std::string_view name : {"abstractNumId", "numId"})
        for (const std::string_view ns : {wml::W, wml::W_STRICT}) root.remove_attr(name, ns);
    return xml::canonical(root);
}

// The canonical forms of the list definitions one import has made, by element: every instance
// of a definition is keyed with its form, and a definition is not changed once keyed.
using Formen = std::map<const void*, std::string>;

// The returned reference stays valid while more forms are added, since a std::map does not move
// its entries.
const std::string& kanonisch(const Node& el, Formen& formen) {
    const auto it = formen.find(el.raw());
    if (it != formen.end()) return it->second;
    return formen.emplace(el.raw(), kanonisch(el)).first->second;
}

// Two instances get the same key when their abstract lists and overrides are equal in content,
// whatever their ids. An abstract list that is not found leaves the part before the bar empty.
std::string instanzschluessel(const Node& num, const std::map<std::string, Node>& abstracts, Formen& formen) {
    std::string schluessel;
    if (const auto a = wml::kindwert(num, "abstractNumId"))
        if (const auto it = abstracts.find(*a); it != abstracts.end()) schluessel = kanonisch(it->second, formen);
    schluessel += "|";
    for (const Node& o : wml::kinder(num, "lvlOverride")) schluessel += kanonisch(o);
    return schluessel;
}

void wert_setzen(Node el, std::string_view attr, std::string_view wert) {
    // The attribute follows the namespace of its element, so that a strict document does not get
    // transitional attributes.
    const std::string_view ns = el.ns().empty() ? wml::W : el.ns();
    el.set_attr(attr, wert, ns);
}

}  // namespace

std::map<std::string, std::string> uebernehmen(const fs::path& ziel_pfad, const fs::path& quelle_pfad,
                                               const std::optional<std::set<std::string>>& benoetigt) {
    std::map<std::string, std::string> zuordnung;
    Formen formen;
    if (!fs::exists(quelle_pfad)) return zuordnung;
    const xml::Document quelle = reading::xml_lesen(quelle_pfad);
    std::map<std::string, Node> q_abstracts;
    // When an id occurs twice, emplace keeps the first definition.
    for (const Node& a : wml::kinder(quelle.root(), "abstractNum"))
        q_abstracts.emplace(wml::attr(a, "abstractNumId").value_or(""), a);
    const std::vector<Node> q_nums = wml::kinder(quelle.root(), "num");
    if (q_nums.empty()) return zuordnung;

    const bool neu = !fs::exists(ziel_pfad);
    xml::Document ziel;
    if (neu) {
        // A new part whose root declares what the source's root declares.
        xml::Document leer = xml::parse(xml::canonical(quelle.root()));
        for (Node k = leer.root().first_child(); k;) {
            // The next sibling is fetched before the removal, since the removed node no longer
            // leads to it.
            const Node weiter = k.next();
            k.remove();
            k = weiter;
        }
        ziel = xml::parse(leer.to_string());
    } else {
        ziel = reading::xml_lesen(ziel_pfad);
    }
    const Node z_root = ziel.root();
    std::vector<std::pair<std::string, Node>> z_abstracts;  // canonical form, element
    std::vector<std::string> abstract_ids, num_ids;
    std::map<std::string, Node> z_abstract_nach_id;
    // New abstract lists go behind this one, because the schema of w:numbering wants them all
    // before the first w:num.
    Node letzter_abstract;
    for (const Node& a : wml::kinder(z_root, "abstractNum")) {
        z_abstracts.emplace_back(kanonisch(a, formen), a);
        const std::string id = wml::attr(a, "abstractNumId").value_or("");
        abstract_ids.push_back(id);
        z_abstract_nach_id.emplace(id, a);
        letzter_abstract = a;
    }
    std::map<std::string, std::string> z_schluessel;  // key to first numId
    for (const Node& n : wml::kinder(z_root, "num")) {
        const std::string id = wml::attr(n, "numId").value_or("");
        num_ids.push_back(id);
        // For equal instances emplace keeps the first numId, so that the mapping does not depend
        // on later duplicates.
        z_schluessel.emplace(instanzschluessel(n, z_abstract_nach_id, formen), id);
    }
    // The schema places this element last, so new instances must go in front of it.
    const Node aufraeumen = wml::kind(z_root, "numIdMacAtCleanup");

    bool geaendert = false;
    std::map<std::string, std::string> gewaehlte_abstracts;  // source abstract id to target id
    for (const Node& num : q_nums) {
        const std::string q_id = wml::attr(num, "numId").value_or("");
        if (benoetigt && !benoetigt->count(q_id)) continue;
        const std::string schluessel = instanzschluessel(num, q_abstracts, formen);
        // Also catches source instances that equal one copied earlier in this loop, because each
        // copy adds its key below.
        if (const auto it = z_schluessel.find(schluessel); it != z_schluessel.end()) {
            zuordnung[q_id] = it->second;
            continue;
        }
        const std::string q_abstract = wml::kindwert(num, "abstractNumId").value_or("");
        const auto qa = q_abstracts.find(q_abstract);
        if (!wml::kindwert(num, "abstractNumId") || qa == q_abstracts.end()) continue;
        std::string z_abstract;
        // Several source instances of one abstract list share the list that was found or copied
        // for the first of them.
        if (const auto g = gewaehlte_abstracts.find(q_abstract); g != gewaehlte_abstracts.end()) {
            z_abstract = g->second;
        } else {
            const std::string form = kanonisch(qa->second, formen);
            const auto gleich = std::find_if(z_abstracts.begin(), z_abstracts.end(),
                                             [&](const auto& p) { return p.first == form; });
            if (gleich != z_abstracts.end()) {
                z_abstract = wml::attr(gleich->second, "abstractNumId").value_or("");
            } else {
                z_abstract = naechste(abstract_ids);
                const Node kopie = xml::keep(qa->second.copy(&ziel));
                doppelte_eigenschaften_entfernen(kopie);
                // Each copy goes behind the previous one, so the source order is kept; in a target
                // without abstract lists the first copy goes to the front.
                if (letzter_abstract)
                    kopie.move_after(letzter_abstract);
                else
                    wml::vorne_einfuegen(z_root, {kopie}, "");
                wert_setzen(kopie, "abstractNumId", z_abstract);
                letzter_abstract = kopie;
                abstract_ids.push_back(z_abstract);
                // Filed under the form of the source, not that of the cleaned copy, so that a
                // further source list of equal form finds it.
                z_abstracts.emplace_back(form, kopie);
                z_abstract_nach_id.emplace(z_abstract, kopie);
            }
            gewaehlte_abstracts[q_abstract] = z_abstract;
        }
        const std::string z_id = naechste(num_ids);
        const Node kopie = xml::keep(num.copy(&ziel));
        if (aufraeumen)
            kopie.move_before(aufraeumen);
        else
            kopie.move_into(z_root);
        // The copy still carries the ids of the source, which may mean other lists in the target.
        // With 7 and 4 as the highest ids of instances and abstract lists there, source instance 3
        // of list 1 becomes instance 8 of list 5.
        wert_setzen(kopie, "numId", z_id);
        for (const Node& a : wml::kinder(kopie, "abstractNumId")) wert_setzen(a, "val", z_abstract);
        num_ids.push_back(z_id);
        // The key can be formed only now: it looks up the abstract list by the id just written
        // into the copy.
        z_schluessel.emplace(instanzschluessel(kopie, z_abstract_nach_id, formen), z_id);
        zuordnung[q_id] = z_id;
        geaendert = true;
    }
    // An existing target to which nothing was added is left as it is on disk; a new one is written
    // even when no instance was copied.
    if (geaendert || neu) teil_schreiben(ziel, ziel_pfad);
    return zuordnung;
}

}  // namespace quarvel::native::numbering

#include "quarvel/native/gueltigkeit.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quarvel/base/wml.hpp"
#include "quarvel/base/xml_canonical.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/native/injektor.hpp"
#include "quarvel/native/wbaum.hpp"

namespace quarvel::native {

namespace fs = std::filesystem;
using xml::Node;

namespace {

std::vector<Node> alle_elemente(const Node& root) {
    return wml::suche(root, [](const Node&) { return true; });
}

// The elements of these local names below root, in document order.
std::vector<Node> elemente_namens(const Node& root, std::initializer_list<std::string_view> namen) {
    return wml::suche(root, [namen](const Node& n) { return ist_eins(n, namen); });
}

std::string id_von(const Node& n) { return wml::attr(n, "id").value_or(""); }

bool ist_wrapper(const Node& n) { return ist_eins(n, {"ins", "del", "moveFrom", "moveTo"}); }

// A new empty element of that local name directly behind anchor.
Node neu_nach(const Node& anchor, std::string_view local) {
    const Node neu = neues_element(anchor.parent(), local);
    neu.move_after(anchor);
    return neu;
}

// Starts and ends balanced: the first start of an id stays, an end stays when a start of its id
// came before it and no end of that id stayed yet. Returns the starts that stay, with their end
// (or an empty node) in document order.
std::vector<std::pair<Node, Node>> ausgleichen(const std::vector<Node>& elemente, std::string_view start_name,
                                               std::string_view end_name) {
    std::map<std::string, std::size_t> starts;
    std::vector<std::pair<Node, Node>> bleiben;
    for (const Node& n : elemente) {
        if (wml::ist(n, start_name)) {
            const auto id = wml::attr(n, "id");
            if (!id || starts.count(*id)) {
                n.remove();
                continue;
            }
            starts.emplace(*id, bleiben.size());
            bleiben.emplace_back(n, Node());
        } else if (wml::ist(n, end_name)) {
            const auto it = starts.find(id_von(n));
            if (!wml::attr(n, "id") || it == starts.end() || bleiben[it->second].second) {
                n.remove();
                continue;
            }
            bleiben[it->second].second = n;
        }
    }
    return bleiben;
}

// The formatting key of a run: its w:rPr in canonical form, without the identity of a recorded
// property change. Empty when the properties have no canonical form (a relative namespace URI
// has none); such a run is not taken for equally formatted with any other.
std::string formatschluessel(const Node& run) {
    const Node rpr = wml::kind(run, "rPr");
    if (!rpr) return {};
    try {
        if (!wml::kind(rpr, "rPrChange")) return xml::canonical(rpr);
        xml::Document kopie = xml::parse(xml::canonical(rpr));
        for (const Node& n : alle_elemente(kopie.root()))
            for (const std::string_view name : {"id", "date", "author", "dateUtc"})
                for (const std::string_view ns : {wml::W, wml::W_STRICT}) {
                    Node k = n;
                    k.remove_attr(name, ns);
                }
        return xml::canonical(kopie.root());
    } catch (const xml::XmlError&) {
        return {};
    }
}

bool aenderungskennung(std::string_view ns, std::string_view local) {
    return wml::ist_w_namensraum(ns) && (local == "id" || local == "date" || local == "author" || local == "dateUtc");
}

// Whether two runs, both with or both without properties, have the same formatting key. The
// keys are written (once per run, into the given slots) only where comparing the trees cannot
// tell.
bool gleiches_format(const Node& a, const Node& b, std::optional<std::string>& schluessel_a,
                     std::optional<std::string>& schluessel_b) {
    const Node rpr_a = wml::kind(a, "rPr"), rpr_b = wml::kind(b, "rPr");
    if (!rpr_a) return true;
    const bool kennung_a = static_cast<bool>(wml::kind(rpr_a, "rPrChange"));
    const bool kennung_b = static_cast<bool>(wml::kind(rpr_b, "rPrChange"));
    std::optional<bool> gleich;
    if (kennung_a == kennung_b)
        gleich = xml::canonical_equal(rpr_a, rpr_b, kennung_a ? aenderungskennung : nullptr);
    else if (xml::canonical_equal(rpr_a, rpr_b))
        gleich = false;  // only one key keeps a recorded change among its top elements
    if (gleich) return *gleich;
    if (!schluessel_a) schluessel_a = formatschluessel(a);
    if (!schluessel_b) schluessel_b = formatschluessel(b);
    return !schluessel_a->empty() && *schluessel_a == *schluessel_b;
}

bool einfacher_lauf(const Node& n) {
    if (!wml::ist(n, "r")) return false;
    for (const Node& k : n.children())
        if (!wml::ist(k, "rPr") && !ist_eins(k, {"t", "delText", "tab", "br"})) return false;
    return true;
}

// Merges neighbouring simple runs of equal formatting among the children of container. Runs are
// only compared with a simple neighbour, and not when just one of the two has properties (an
// element's canonical form is never empty).
void laeufe_verschmelzen(const Node& container) {
    Node vorher;
    std::optional<std::string> vorher_schluessel;
    for (const Node& k : container.children()) {
        if (!einfacher_lauf(k)) {
            vorher = Node();
            continue;
        }
        if (!vorher || !wml::kind(vorher, "rPr") != !wml::kind(k, "rPr")) {
            vorher = k;
            vorher_schluessel.reset();
            continue;
        }
        std::optional<std::string> schluessel;
        if (gleiches_format(vorher, k, vorher_schluessel, schluessel)) {
            for (const Node& inhalt : k.children())
                if (!wml::ist(inhalt, "rPr")) inhalt.move_into(vorher);
            wml::entfernen_mit_einzug(k);
            continue;
        }
        vorher = k;
        vorher_schluessel = std::move(schluessel);
    }
}

// Joins neighbouring w:t (and neighbouring w:delText) elements of a run into the first.
void texte_verbinden(const Node& run) {
    Node vorher;
    for (const Node& k : run.children()) {
        if (vorher && ist_eins(k, {"t", "delText"}) && k.name() == vorher.name()) {
            vorher.set_text(vorher.text() + k.text());
            k.remove();
            continue;
        }
        vorher = ist_eins(k, {"t", "delText"}) ? k : Node();
    }
}

bool ist_leerzeichen(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::optional<std::set<std::string>> bekannte_anmerkungen(const fs::path& workdir) {
    const fs::path teil = workdir / "word" / "comments.xml";
    std::set<std::string> ids;
    if (!fs::exists(teil)) return ids;
    try {
        const xml::Document doc = reading::xml_lesen(teil);
        for (const Node& c : wml::kinder(doc.root(), "comment"))
            if (const auto id = wml::attr(c, "id")) ids.insert(*id);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return ids;
}

namespace {

// The elements of one walk over a part, by kind, each in document order.
struct Bestand {
    std::vector<Node> verschiebungen, lesezeichen, anmerkungen;  // move, bookmark and comment marks
    std::vector<Node> rpr, texte, laeufe, absaetze;              // rPr, t and delText, r, p
};

const std::initializer_list<std::string_view> VERSCHIEBUNGEN = {
    "moveFromRangeStart", "moveFromRangeEnd", "moveToRangeStart", "moveToRangeEnd", "moveFrom", "moveTo"};
const std::initializer_list<std::string_view> ANMERKUNGEN = {"commentRangeStart", "commentRangeEnd",
                                                             "commentReference"};

// The marks of moves, bookmarks and comments (marken) or the run properties, texts, runs and
// paragraphs (inhalt) below root, in one walk.
Bestand bestand(const Node& root, bool marken, bool inhalt) {
    Bestand b;
    wml::suche(root, [&](const Node& n) {
        std::vector<Node>* ziel = nullptr;
        if (marken && ist_eins(n, VERSCHIEBUNGEN))
            ziel = &b.verschiebungen;
        else if (marken && ist_eins(n, {"bookmarkStart", "bookmarkEnd"}))
            ziel = &b.lesezeichen;
        else if (marken && ist_eins(n, ANMERKUNGEN))
            ziel = &b.anmerkungen;
        else if (inhalt && wml::ist(n, "rPr"))
            ziel = &b.rpr;
        else if (inhalt && ist_eins(n, {"t", "delText"}))
            ziel = &b.texte;
        else if (inhalt && wml::ist(n, "r"))
            ziel = &b.laeufe;
        else if (inhalt && wml::ist(n, "p"))
            ziel = &b.absaetze;
        if (ziel) ziel->push_back(n);
        return false;
    });
    return b;
}

// Those of elemente that are still below root and carry one of the names (a step before may
// have removed or renamed some).
std::vector<Node> noch_da(const Node& root, const std::vector<Node>& elemente,
                          std::initializer_list<std::string_view> namen) {
    std::vector<Node> out;
    for (const Node& n : elemente)
        if (ist_eins(n, namen) && root.contains(n)) out.push_back(n);
    return out;
}

void verschiebungen_bereinigen(const std::vector<Node>& elemente, const Autoren& autoren) {
    struct Seite {
        std::map<std::string, int> anzahl;  // name to number of starts
        std::map<std::string, std::string> id;  // name to the id of its (last) start
        std::set<std::string> end_ids;
    };
    Seite von, nach;
    for (const Node& n : elemente) {
        Seite* s = wml::ist(n, "moveFromRangeStart") || wml::ist(n, "moveFromRangeEnd") ? &von
                   : wml::ist(n, "moveToRangeStart") || wml::ist(n, "moveToRangeEnd")   ? &nach
                                                                                        : nullptr;
        if (!s) continue;
        if (n.name().ends_with("Start")) {
            const std::string name = wml::attr(n, "name").value_or("");
            ++s->anzahl[name];
            s->id[name] = id_von(n);
        } else {
            s->end_ids.insert(id_von(n));
        }
    }
    auto gut = [&](const std::string& name) {
        const auto v = von.anzahl.find(name), z = nach.anzahl.find(name);
        return v != von.anzahl.end() && v->second == 1 && z != nach.anzahl.end() && z->second == 1 &&
               von.end_ids.count(von.id[name]) && nach.end_ids.count(nach.id[name]);
    };
    // Which start ids belong to good and to bad names, per side.
    std::map<std::string, bool> von_gut, nach_gut;  // id to "all its starts good"
    for (const Node& n : elemente) {
        const bool quelle = wml::ist(n, "moveFromRangeStart");
        if (!quelle && !wml::ist(n, "moveToRangeStart")) continue;
        auto& karte = quelle ? von_gut : nach_gut;
        const bool g = gut(wml::attr(n, "name").value_or(""));
        const auto [it, neu] = karte.emplace(id_von(n), g);
        if (!neu) it->second = it->second && g;
    }
    struct Zaehler {
        int schlecht = 0, gut = 0;
    };
    Zaehler z_von, z_nach;
    std::vector<Node> weg;
    for (const Node& n : elemente) {
        const bool quelle_start = wml::ist(n, "moveFromRangeStart"), ziel_start = wml::ist(n, "moveToRangeStart");
        const bool quelle_ende = wml::ist(n, "moveFromRangeEnd"), ziel_ende = wml::ist(n, "moveToRangeEnd");
        if (quelle_start || ziel_start) {
            Zaehler& z = quelle_start ? z_von : z_nach;
            if (gut(wml::attr(n, "name").value_or(""))) {
                ++z.gut;
            } else {
                ++z.schlecht;
                weg.push_back(n);
            }
        } else if (quelle_ende || ziel_ende) {
            Zaehler& z = quelle_ende ? z_von : z_nach;
            const auto& karte = quelle_ende ? von_gut : nach_gut;
            const auto it = karte.find(id_von(n));
            if (it == karte.end() || !it->second) {
                z.schlecht = std::max(0, z.schlecht - 1);
                weg.push_back(n);
            } else {
                z.gut = std::max(0, z.gut - 1);
            }
        } else if (wml::ist(n, "moveFrom") && (z_von.schlecht > 0 || z_von.gut == 0)) {
            n.rename("del");
            wattr(n, "author", autoren.fuer("del"));
        } else if (wml::ist(n, "moveTo") && (z_nach.schlecht > 0 || z_nach.gut == 0)) {
            n.rename("ins");
            wattr(n, "author", autoren.fuer("ins"));
        }
    }
    for (const Node& n : weg) n.remove();
}

void lesezeichen_bereinigen(const std::vector<Node>& elemente) {
    for (const auto& [start, ende] : ausgleichen(elemente, "bookmarkStart", "bookmarkEnd"))
        if (!ende) wattr(neu_nach(start, "bookmarkEnd"), "id", id_von(start));
}

// elemente: the comment marks below root in document order, as they stood before this step.
void anmerkungen_bereinigen(const Node& root, const std::vector<Node>& elemente,
                            const std::optional<std::set<std::string>>& bekannt) {
    // A reference goes with its run, unless the run holds another reference as well.
    auto referenz_entfernen = [](const Node& ref) {
        const Node eltern = ref.parent();
        if (eltern && wml::ist(eltern, "r") && wml::kinder(eltern, "commentReference").size() == 1)
            eltern.remove();
        else
            ref.remove();
    };
    if (bekannt) {
        for (const Node& n : elemente) {
            if (bekannt->count(id_von(n)) && wml::attr(n, "id")) continue;
            if (wml::ist(n, "commentReference"))
                referenz_entfernen(n);
            else
                n.remove();
        }
    }
    const std::vector<std::pair<Node, Node>> bereiche =
        ausgleichen(noch_da(root, elemente, {"commentRangeStart", "commentRangeEnd"}), "commentRangeStart",
                    "commentRangeEnd");
    std::map<std::string, Node> referenzen;
    for (const Node& ref : noch_da(root, elemente, {"commentReference"})) {
        const auto id = wml::attr(ref, "id");
        if (!id || referenzen.count(*id)) {
            referenz_entfernen(ref);
            continue;
        }
        referenzen.emplace(*id, ref);
    }
    for (const auto& [start, vorhandenes_ende] : bereiche) {
        // A start that stood in a run removed with a stray reference went with it.
        if (!root.contains(start)) continue;
        const std::string id = id_von(start);
        Node ende = vorhandenes_ende, neues_ende;
        if (!ende) {
            neues_ende = neu_nach(start, "commentRangeEnd");
            wattr(neues_ende, "id", id);
            ende = neues_ende;
        }
        if (referenzen.count(id)) continue;
        const Node nach = neues_ende ? neues_ende : start;
        Node lauf;
        if (nach.parent() && wml::ist(nach.parent(), "p")) {
            lauf = neu_nach(nach, "r");
        } else {
            Node absatz = nach.prev_element();
            while (absatz && !wml::ist(absatz, "p")) absatz = absatz.prev_element();
            if (!absatz) continue;
            lauf = neues_element(absatz, "r");
        }
        wattr(neues_element(lauf, "commentReference"), "id", id);
        referenzen.emplace(id, lauf);
    }
}

void laufeigenschaften_bereinigen(const std::vector<Node>& rprs) {
    for (const Node& rpr : rprs) {
        const Node eltern = rpr.parent();
        if (eltern && wml::ist(eltern, "pPr")) continue;
        kinder_entfernen(rpr, {"ins", "del", "moveFrom", "moveTo"});
    }
}

void steuerzeichen_zerlegen(const std::vector<Node>& texte) {
    // Each text is split in its own place, so both kinds are taken in one walk.
    for (const Node& t : texte) {
        const std::string text = t.text();
        if (text.find_first_of("\t\n\r") == std::string::npos) continue;
        const std::string name(t.name());
        std::string stueck;
        auto stueck_setzen = [&] {
            if (stueck.empty()) return;
            Node neu = neues_element_vor(t, name);
            neu.set_text(stueck);
            if (ist_leerzeichen(stueck.front()) || ist_leerzeichen(stueck.back())) bewahren(neu);
            stueck.clear();
        };
        for (const char c : text) {
            if (c == '\t' || c == '\n') {
                stueck_setzen();
                neues_element_vor(t, c == '\t' ? "tab" : "br");
            } else if (c != '\r') {
                stueck += c;
            }
        }
        stueck_setzen();
        t.remove();
    }
}

void zusammenfassen(const std::vector<Node>& absaetze) {
    for (const Node& p : absaetze) {
        Node vorher;
        for (const Node& k : p.children()) {
            if (!ist_wrapper(k)) {
                vorher = Node();
                continue;
            }
            if (vorher && vorher.name() == k.name() && wml::attr(vorher, "author") == wml::attr(k, "author")) {
                for (const Node& inhalt : k.children()) inhalt.move_into(vorher);
                wml::entfernen_mit_einzug(k);
                continue;
            }
            vorher = k;
        }
        std::vector<Node> behaelter;
        for (const Node& k : p.children())
            if (ist_wrapper(k)) behaelter.push_back(k);
        behaelter.push_back(p);
        for (const Node& b : behaelter) {
            laeufe_verschmelzen(b);
            for (const Node& r : wml::kinder(b, "r")) texte_verbinden(r);
        }
    }
}

void texte_benennen(const std::vector<Node>& laeufe) {
    for (const Node& r : laeufe) {
        bool geloescht = false;
        for (Node a = r.parent(); a; a = a.parent()) {
            if (ist_eins(a, {"ins", "moveTo", "p", "body"})) break;
            if (wml::ist(a, "del")) {
                geloescht = true;
                break;
            }
        }
        for (const Node& k : r.children()) {
            if (geloescht && wml::ist(k, "t")) k.rename("delText");
            if (geloescht && wml::ist(k, "instrText")) k.rename("delInstrText");
            if (!geloescht && wml::ist(k, "delText")) k.rename("t");
            if (!geloescht && wml::ist(k, "delInstrText")) k.rename("instrText");
        }
    }
}

}  // namespace

void sanitize_moves(const xml::Node& root, const Autoren& autoren) {
    verschiebungen_bereinigen(elemente_namens(root, VERSCHIEBUNGEN), autoren);
}

void sanitize_bookmarks(const xml::Node& root) {
    lesezeichen_bereinigen(elemente_namens(root, {"bookmarkStart", "bookmarkEnd"}));
}

void sanitize_comments(const xml::Node& root, const std::optional<std::set<std::string>>& bekannt) {
    anmerkungen_bereinigen(root, elemente_namens(root, ANMERKUNGEN), bekannt);
}

void sanitize_run_rpr(const xml::Node& root) { laufeigenschaften_bereinigen(wml::alle(root, "rPr")); }

void zerlege_steuerzeichen(const xml::Node& root) { steuerzeichen_zerlegen(elemente_namens(root, {"t", "delText"})); }

void consolidate_revisions(const xml::Node& root) { zusammenfassen(wml::alle(root, "p")); }

void revisionstexte_angleichen(const xml::Node& root) { texte_benennen(wml::alle(root, "r")); }

void sanitize_tracked_part(const xml::Node& root, const std::optional<std::set<std::string>>& bekannt,
                           const Autoren& autoren) {
    vereinheitliche_verschiebungsmarken(root);
    // The marks are taken in one walk: the move step removes and renames only move marks, the
    // bookmark step touches only bookmarks, and what the comment step removes of its own marks
    // it no longer finds below root.
    const Bestand marken = bestand(root, true, false);
    verschiebungen_bereinigen(marken.verschiebungen, autoren);
    lesezeichen_bereinigen(marken.lesezeichen);
    anmerkungen_bereinigen(root, marken.anmerkungen, bekannt);
    // So are the run properties, texts, runs and paragraphs of the steps after it: none of them
    // adds or removes an element another of them works on (removed elements are left out all the
    // same, in case a text stood in removed properties).
    const Bestand inhalt = bestand(root, false, true);
    laufeigenschaften_bereinigen(inhalt.rpr);
    steuerzeichen_zerlegen(noch_da(root, inhalt.texte, {"t", "delText"}));
    // Texts are named for their place before runs merge, so that joining them sees the final names.
    texte_benennen(noch_da(root, inhalt.laeufe, {"r"}));
    zusammenfassen(noch_da(root, inhalt.absaetze, {"p"}));
    for (const Node& t : wml::suche(root, [](const Node& n) {
             return ist_eins(n, {"t", "delText", "instrText", "delInstrText"});
         })) {
        const std::string text = t.text();
        if (!text.empty() && (ist_leerzeichen(text.front()) || ist_leerzeichen(text.back()))) bewahren(t);
    }
}

}  // namespace quarvel::native

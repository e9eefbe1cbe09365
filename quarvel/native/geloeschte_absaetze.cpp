#include "quarvel/native/geloeschte_absaetze.hpp"

#include <libxml/tree.h>

#include <vector>

#include "quarvel/base/wml.hpp"
#include "quarvel/native/injektor.hpp"

namespace quarvel::native {

namespace {

using xml::Node;

constexpr std::string_view W14 = "http://schemas.microsoft.com/office/word/2010/wordml";

bool ist_r_namensraum(std::string_view ns) { return ns == wml::R || ns == wml::R_STRICT; }

bool hat_beziehungsattribut(const Node& n) {
    for (xmlAttrPtr a = n.raw()->properties; a; a = a->next)
        if (a->ns && ist_r_namensraum(reinterpret_cast<const char*>(a->ns->href))) return true;
    return false;
}

// The run below el that encloses n, or n itself when no run does.
Node lauf_oder_selbst(const Node& n, const Node& el) {
    for (Node a = n.parent(); a && a != el; a = a.parent())
        if (wml::ist(a, "r")) return a;
    return n;
}

void entfernen(const std::vector<Node>& knoten) {
    for (const Node& n : knoten) n.remove();
}

}  // namespace

xml::Node append_paragraph(const xml::Node& container) {
    if (!container) return {};
    Node ziel = container;
    Node p = ziel.append_element(container.ns(), "p");
    if (const Node sect = wml::kind(container, "sectPr"); sect && sect != p) p.move_before(sect);
    return p;
}

void fremde_verweise_entfernen(const xml::Node& el, const std::map<std::string, std::string>* hyperlink_map) {
    std::vector<Node> weg;
    for (const Node& ref : wml::suche(el, [](const Node& n) {
             return wml::ist(n, "footnoteReference") || wml::ist(n, "endnoteReference");
         }))
        weg.push_back(lauf_oder_selbst(ref, el));
    entfernen(weg);

    for (Node link : wml::alle(el, "hyperlink")) {
        std::optional<std::string> rid = link.attr("id", wml::R);
        if (!rid) rid = link.attr("id", wml::R_STRICT);
        if (!rid) {
            if (wml::attr(link, "anchor")) continue;
        } else if (hyperlink_map) {
            const auto it = hyperlink_map->find(*rid);
            if (it != hyperlink_map->end()) {
                link.set_attr("id", it->second, link.attr("id", wml::R) ? wml::R : wml::R_STRICT);
                continue;
            }
        }
        wml::aufloesen(link);
    }

    weg.clear();
    for (const Node& n :
         wml::suche(el, [](const Node& n) { return !wml::ist(n, "hyperlink") && hat_beziehungsattribut(n); })) {
        const Node ziel = lauf_oder_selbst(n, el);
        if (el.contains(ziel)) weg.push_back(ziel);
    }
    // Innermost last: removing an outer run first leaves the inner one harmlessly detached.
    entfernen(weg);

    std::vector<Node> alle = wml::suche(el, [](const Node&) { return true; });
    alle.push_back(el);
    for (Node n : alle) {
        n.remove_attr("paraId", W14);
        n.remove_attr("textId", W14);
    }
}

xml::Node build_deleted_element(Baukontext& ctx, const xml::Node& source, const xml::Node& anchor,
                                const xml::Node& container, const xml::Node& prev_element, bool suppress_numbering,
                                const std::map<std::string, std::string>* numid_map, bool hauptteil) {
    Node ort = container ? container : anchor;
    if (!ort) return {};
    Node neu;
    if (source) {
        neu = ctx.behalten(source.copy_for(ort));
        std::vector<Node> weg = wml::suche(neu, [](const Node& n) {
            return wml::ist(n, "bookmarkStart") || wml::ist(n, "bookmarkEnd") || wml::ist(n, "commentRangeStart") ||
                   wml::ist(n, "commentRangeEnd");
        });
        for (const Node& ref : wml::alle(neu, "commentReference")) weg.push_back(lauf_oder_selbst(ref, neu));
        entfernen(weg);
        fremde_verweise_entfernen(neu, hauptteil ? &ctx.hyperlink_map : nullptr);
        if (const Node ppr = wml::kind(neu, "pPr")) clean_deleted_ppr(ppr, suppress_numbering, numid_map);
    } else {
        neu = ort.append_element(ort.ns(), "p");
        neu.remove();
        if (const Node ppr = anchor ? wml::kind(anchor, "pPr") : Node()) {
            const Node kopie = ctx.kopie(ppr);
            kopie.move_into(neu);
            clean_deleted_ppr(kopie);
        }
    }
    if (anchor) {
        neu.move_before(anchor);
        return neu;
    }
    bool in_zelle = false;
    for (Node a = prev_element ? prev_element.parent() : Node(); a && a.is_element(); a = a.parent())
        if (wml::ist(a, "tc")) {
            in_zelle = true;
            break;
        }
    if (in_zelle) {
        neu.move_after(prev_element);
        return neu;
    }
    if (!container) return {};
    if (const Node sect = wml::kind(container, "sectPr"))
        neu.move_before(sect);
    else
        neu.move_into(container);
    return neu;
}

}  // namespace quarvel::native

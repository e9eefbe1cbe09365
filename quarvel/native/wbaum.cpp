/*
 * Creates, tests and removes elements so that a Strict part stays Strict and a transitional one
 * transitional. New elements and attributes take their namespace from the nearest ancestor that
 * has one, so they should be made inside the tree they belong to.
 */
#include "quarvel/native/wbaum.hpp"

#include <algorithm>

namespace quarvel::native {

std::string_view wns(const xml::Node& n) {
    for (xml::Node k = n; k; k = k.parent())
        if (k.is_element() && wml::ist_w_namensraum(k.ns())) return k.ns();
    return wml::W;
}

xml::Node neues_element(const xml::Node& parent, std::string_view local) {
    xml::Node p = parent;
    return p.append_element(wns(parent), local);
}

xml::Node neues_element_vor(const xml::Node& anchor, std::string_view local) {
    xml::Node neu = neues_element(anchor.parent(), local);
    // The element is first appended to the anchor's parent and then moved, so the anchor must have
    // a parent.
    neu.move_before(anchor);
    return neu;
}

void wattr(const xml::Node& n, std::string_view local, std::string_view value) {
    xml::Node k = n;
    k.set_attr(local, value, wns(n));
}

bool ist_eins(const xml::Node& n, std::initializer_list<std::string_view> locals) {
    return wml::ist_einer(n, locals);
}

bool ist_m(const xml::Node& n, std::string_view local) {
    return n.is_element() && n.name() == local && (n.ns() == M || n.ns() == M_STRICT);
}

bool ist_fallback(const xml::Node& n) { return n.is(wml::MC, "Fallback"); }

bool zeilenumbruch(const xml::Node& k) {
    if (!ist_eins(k, {"br", "cr"})) return false;
    std::optional<std::string> typ = wml::attr(k, "type");
    // Page and column breaks carry another type and therefore do not count.
    return !typ || *typ == "textWrapping";
}

void bewahren(const xml::Node& t) {
    xml::Node k = t;
    k.set_attr("space", "preserve", XML_NS);
}

void kinder_entfernen(const xml::Node& n, std::initializer_list<std::string_view> locals) {
    for (const xml::Node& k : n.children())
        if (ist_eins(k, locals)) k.remove();
}

}  // namespace quarvel::native

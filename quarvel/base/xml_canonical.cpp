#include "quarvel/base/xml_canonical.hpp"

#include <libxml/tree.h>
#include <libxml/uri.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace quarvel::xml {

namespace {

std::string_view view(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

using Skip = std::function<bool(std::string_view, std::string_view)>;

std::string_view ns_href(const xmlNs* ns) { return ns ? view(ns->href) : std::string_view(); }
std::string_view ns_prefix(const xmlNs* ns) { return ns ? view(ns->prefix) : std::string_view(); }

// Whether every child of an attribute is text.
bool text_only(const xmlAttr* a) {
    for (const xmlNode* c = a->children; c; c = c->next)
        if (c->type != XML_TEXT_NODE) return false;
    return true;
}

std::string attr_value(const xmlAttr* a) {
    std::string value;
    for (const xmlNode* c = a->children; c; c = c->next)
        if (c->content) value += reinterpret_cast<const char*>(c->content);
    return value;
}

using Decl = std::pair<std::string_view, std::string_view>;  // prefix, URI

// A few namespaces, each once; a tree that uses more is not followed.
template <typename T>
struct Few {
    std::array<T, 8> items{};
    std::size_t n = 0;
    bool add(const T& t) {
        if (std::find(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n), t) != items.begin() + static_cast<std::ptrdiff_t>(n))
            return true;
        if (n == items.size()) return false;
        items[n++] = t;
        return true;
    }
    bool operator==(const Few& o) const { return n == o.n && std::equal(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n), o.items.begin()); }
};

// Collects the namespaces used in the subtree of e (apex: its top element); false when the
// subtree holds what canonical_equal does not follow.
bool simple_subtree(const xmlNode* e, const xmlNode* apex, Few<const xmlNs*>& used) {
    if (e != apex && e->nsDef) return false;
    auto use = [&](const xmlNs* ns) { return !ns || ns_prefix(ns) == "xml" || used.add(ns); };
    if (!use(e->ns)) return false;
    for (const xmlAttr* a = e->properties; a; a = a->next) {
        if ((a->ns && !a->ns->prefix) || !text_only(a) || !use(a->ns)) return false;
        for (const xmlAttr* b = e->properties; b != a; b = b->next)
            if (view(a->name) == view(b->name) && ns_href(a->ns) == ns_href(b->ns)) return false;
    }
    for (const xmlNode* c = e->children; c; c = c->next) {
        switch (c->type) {
            case XML_ELEMENT_NODE:
                if (!simple_subtree(c, apex, used)) return false;
                break;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
            case XML_COMMENT_NODE:
                break;
            default:
                return false;
        }
    }
    return true;
}

// Whether C14N takes this namespace URI (it refuses relative ones); the answers for the few
// URIs a thread meets are kept.
bool absolute_uri(std::string_view href) {
    thread_local std::vector<std::string> known;
    if (std::find(known.begin(), known.end(), href) != known.end()) return true;
    xmlURI* uri = xmlParseURI(std::string(href).c_str());
    const bool absolute = uri && uri->scheme && *uri->scheme;
    if (uri) xmlFreeURI(uri);
    if (absolute && known.size() < 16) known.emplace_back(href);
    return absolute;
}

// The namespace declarations the canonical form of e shows on its top element, sorted; nothing
// when e's subtree is not one canonical_equal follows.
std::optional<Few<Decl>> declared_namespaces(const xmlNode* e) {
    Few<const xmlNs*> used;
    for (const xmlNs* ns = e->nsDef; ns; ns = ns->next)
        if (ns_prefix(ns) == "xml" || !used.add(ns)) return std::nullopt;
    if (!simple_subtree(e, e, used)) return std::nullopt;
    Few<Decl> out;
    for (std::size_t i = 0; i < used.n; ++i) {
        const xmlNs* ns = used.items[i];
        // An empty default namespace is not shown on the top element.
        if (!ns->prefix && ns_href(ns).empty()) continue;
        // The copy that canonical() writes binds each prefix as it is bound at e.
        const xmlNs* bound = xmlSearchNs(e->doc, const_cast<xmlNode*>(e), ns->prefix);
        if (!bound || ns_href(bound) != ns_href(ns) || ns_href(ns).empty() || !absolute_uri(ns_href(ns))) return std::nullopt;
        out.add({ns_prefix(ns), ns_href(ns)});
    }
    std::sort(out.items.begin(), out.items.begin() + static_cast<std::ptrdiff_t>(out.n));
    for (std::size_t i = 1; i < out.n; ++i)
        if (out.items[i - 1].first == out.items[i].first) return std::nullopt;
    return out;
}

struct Item {
    const xmlNode* element = nullptr;
    std::string text;
};

// The next item from c on as the canonical form writes it: an element, or the text of the
// neighbouring text nodes (comments between them left out) when that is not empty. False at
// the end.
bool next_item(const xmlNode*& c, Item& item) {
    item.element = nullptr;
    item.text.clear();
    for (; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) {
            if (!item.text.empty()) return true;
            item.element = c;
            c = c->next;
            return true;
        }
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            item.text += reinterpret_cast<const char*>(c->content);
    }
    return !item.text.empty();
}

struct AttrKey {
    std::string_view href, name, prefix;
    std::string value;
    bool operator==(const AttrKey&) const = default;
};

std::vector<AttrKey> sorted_attrs(const xmlNode* e, const Skip& skip) {
    std::vector<AttrKey> out;
    for (const xmlAttr* a = e->properties; a; a = a->next) {
        if (skip && skip(ns_href(a->ns), view(a->name))) continue;
        out.push_back({ns_href(a->ns), view(a->name), ns_prefix(a->ns), attr_value(a)});
    }
    std::sort(out.begin(), out.end(), [](const AttrKey& x, const AttrKey& y) {
        return std::pair(x.href, x.name) < std::pair(y.href, y.name);
    });
    return out;
}

// Equal canonical forms of two subtrees canonical_equal follows, whose top elements show the
// same namespace declarations.
bool same_subtree(const xmlNode* a, const xmlNode* b, const Skip& skip) {
    if (view(a->name) != view(b->name) || ns_prefix(a->ns) != ns_prefix(b->ns) || ns_href(a->ns) != ns_href(b->ns) ||
        (a->ns == nullptr) != (b->ns == nullptr))
        return false;
    if (sorted_attrs(a, skip) != sorted_attrs(b, skip)) return false;
    const xmlNode* ca = a->children;
    const xmlNode* cb = b->children;
    Item x, y;
    while (true) {
        const bool more_a = next_item(ca, x), more_b = next_item(cb, y);
        if (more_a != more_b) return false;
        if (!more_a) return true;
        if ((x.element == nullptr) != (y.element == nullptr)) return false;
        if (x.element ? !same_subtree(x.element, y.element, skip) : x.text != y.text) return false;
    }
}

}  // namespace

std::optional<bool> canonical_equal(const Node& a, const Node& b, const Skip& skip) {
    if (!a.is_element() || !b.is_element()) return std::nullopt;
    const auto da = declared_namespaces(a.raw());
    if (!da) return std::nullopt;
    const auto db = declared_namespaces(b.raw());
    if (!db) return std::nullopt;
    return *da == *db && same_subtree(a.raw(), b.raw(), skip);
}

}  // namespace quarvel::xml

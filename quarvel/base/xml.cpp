#include "quarvel/base/xml.hpp"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <istream>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <unordered_set>

namespace quarvel::xml {

namespace {

const xmlChar* to_xml(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
std::string_view view(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// libxml2 wants NUL-terminated names; views from callers may not be.
struct CStr {
    std::string text;
    explicit CStr(std::string_view v) : text(v) {}
    const xmlChar* get() const { return to_xml(text.c_str()); }
};

xmlParserInputPtr refuse_external(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void no_output(void*, const char*, ...) {}

// Once per process: libxml2's global set-up, and the loader that refuses every external
// resource a document names (DTDs, external entities, XIncludes).
void ensure_initialised() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuse_external);
    });
    // libxml2 reports some failures (such as undecodable input) on its per-thread generic
    // channel, which writes to standard error; failures reach callers as XmlError instead.
    thread_local const bool silenced = (xmlSetGenericErrorFunc(nullptr, no_output), true);
    (void)silenced;
}

// Every document reaches libxml2 as UTF-8 (see xml_limits.hpp), so an encoding declaration
// must not switch the parser to another one.
int parse_options(const ParserSettings& settings) {
    int options = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC;
    if (settings.remove_blank_text) options |= XML_PARSE_NOBLANKS;
    return options;
}

// The sentence of a parser limit the error reports, or nothing when it reports a fault of the
// document itself.
std::optional<std::string> grenzsatz(const xmlError* error) {
    if (!error) return std::nullopt;
    const std::string_view message = error->message ? std::string_view(error->message) : std::string_view();
    if (error->code == XML_ERR_ENTITY_LOOP)
        return std::string(GRENZE_PRAEFIX) + "Entitaeten verweisen zu oft aufeinander (Entitaeten-Ausdehnung)";
    if (message.find("Excessive depth") != std::string_view::npos)
        return std::string(GRENZE_PRAEFIX) + "Elemente tiefer als " + std::to_string(xmlParserMaxDepth) + " Ebenen verschachtelt";
    if (error->code == XML_ERR_NAME_TOO_LONG || message.find("huge text node") != std::string_view::npos ||
        message.find("Huge input lookup") != std::string_view::npos || message.find("too long") != std::string_view::npos)
        return std::string(GRENZE_PRAEFIX) + "ein Text, Name oder Wert groesser als der Leser zulaesst";
    return std::nullopt;
}

std::string error_text(const xmlError* error, std::string_view fallback) {
    if (auto grenze = grenzsatz(error)) return *grenze;
    if (!error || !error->message) return std::string(fallback);
    std::string message = error->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return "XML-Fehler in Zeile " + std::to_string(error->line) + ": " + message;
}

// Text and CDATA below (or of) node, never looking into entity references.
void collect_text(const xmlNode* node, std::string& out) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        if (node->content) out += reinterpret_cast<const char*>(node->content);
        return;
    }
    if (node->type == XML_ENTITY_REF_NODE) return;
    for (const xmlNode* child = node->children; child; child = child->next) collect_text(child, out);
}

// Unlinks and frees the entity references below node, in attribute values too. Declared
// entities are never expanded, so a reference contributes nothing to what is read; left in the
// tree it would be written as a reference to a declaration the written document lacks.
void drop_entity_references(xmlNode* node) {
    for (xmlNode* child = node->children; child;) {
        xmlNode* next = child->next;
        if (child->type == XML_ENTITY_REF_NODE) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);  // its children are the declaration's, which it does not free
        } else {
            drop_entity_references(child);
        }
        child = next;
    }
    if (node->type == XML_ELEMENT_NODE)
        for (xmlAttr* a = node->properties; a; a = a->next) drop_entity_references(reinterpret_cast<xmlNode*>(a));
}

// A document type declaration (with its entity declarations) is read and then dropped, after the
// references to what it declared: nothing written from a tree carries a DOCTYPE.
void drop_document_type(xmlDoc* doc) {
    // Without a declaration there is nothing to refer to: an undeclared entity is malformed then.
    if (!doc->intSubset && !doc->extSubset) return;
    for (xmlNode* child = doc->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) drop_entity_references(child);
    while (xmlDtd* dtd = doc->intSubset ? doc->intSubset : doc->extSubset) {
        xmlUnlinkNode(reinterpret_cast<xmlNode*>(dtd));  // also clears the document's pointers to it
        doc->intSubset = doc->intSubset == dtd ? nullptr : doc->intSubset;
        doc->extSubset = doc->extSubset == dtd ? nullptr : doc->extSubset;
        xmlFreeDtd(dtd);
    }
}

void collect_descendants(xmlNode* node, std::string_view ns, std::string_view local, std::vector<Node>& out) {
    for (xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (Node(child).is(ns, local)) out.emplace_back(child);
        collect_descendants(child, ns, local, out);
    }
}

xmlAttr* find_attr(xmlNode* node, std::string_view local, std::string_view ns) {
    if (!node || node->type != XML_ELEMENT_NODE) return nullptr;
    for (xmlAttr* a = node->properties; a; a = a->next) {
        if (view(a->name) != local) continue;
        const std::string_view a_ns = a->ns ? view(a->ns->href) : std::string_view();
        if (a_ns == ns) return a;
    }
    return nullptr;
}

// The prefix some element of the subtree at node declares for href, or nothing.
const xmlChar* prefix_declared_below(const xmlNode* node, const xmlChar* href) {
    for (const xmlNs* d = node->nsDef; d; d = d->next)
        if (d->prefix && xmlStrEqual(d->href, href)) return d->prefix;
    for (const xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            if (const xmlChar* p = prefix_declared_below(child, href)) return p;
    return nullptr;
}

// The declaration of ns in scope at node. One that is not in scope is declared on the topmost
// element above node (the root of an attached node), so that whatever is written there names
// a namespace its readers can resolve: under the prefix another element of the document
// already uses for it (a writer that declared it on each of several siblings), else under the
// first free one of ns1, ns2, ...; never under a prefix bound at node's place.
xmlNs* namespace_in_scope(xmlNode* node, std::string_view ns) {
    if (ns.empty()) return nullptr;
    const CStr href(ns);
    if (xmlNs* found = xmlSearchNsByHref(node->doc, node, href.get())) return found;
    xmlNode* top = node;
    while (top->parent && top->parent->type == XML_ELEMENT_NODE) top = top->parent;
    const auto free_prefix = [&](const xmlChar* prefix) {
        return prefix && !xmlSearchNs(node->doc, node, prefix) && !xmlSearchNs(node->doc, top, prefix);
    };
    std::string prefix;
    if (const xmlChar* used = prefix_declared_below(top, href.get()); free_prefix(used))
        prefix = reinterpret_cast<const char*>(used);
    for (int n = 1; prefix.empty(); ++n)
        if (const std::string candidate = "ns" + std::to_string(n);
            free_prefix(reinterpret_cast<const xmlChar*>(candidate.c_str())))
            prefix = candidate;
    xmlNs* declared = xmlNewNs(top, href.get(), reinterpret_cast<const xmlChar*>(prefix.c_str()));
    if (!declared) throw std::bad_alloc();  // the prefix is free: only memory can be short
    return declared;
}

// libxml2 creates a node only short of memory.
xmlNode* checked(xmlNode* node) {
    if (!node) throw std::bad_alloc();
    return node;
}

// Whether libxml2 ran out of memory while it parsed. It says so once and may go on to report
// what the aborted parse left behind ("Extra content at the end of the document"), so every
// error is looked at, not the last one.
struct Parsestand {
    bool speicher = false;
};
void parse_error(void* context, xmlError* error) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    if (error && error->code == XML_ERR_NO_MEMORY && parser && parser->_private)
        static_cast<Parsestand*>(parser->_private)->speicher = true;
}

// The subtrees removed from one document, kept until the document is freed (held in the
// document's application pointer, which libxml2 leaves to its user).
using Removed = std::unordered_set<xmlNode*>;

Removed* removed_of(xmlDoc* doc, bool create) {
    if (!doc) return nullptr;
    if (!doc->_private && create) doc->_private = new Removed();
    return static_cast<Removed*>(doc->_private);
}

// A node leaving the set of removed subtrees gets an owner again: a parent, or a Detached.
void claimed(xmlNode* node) {
    if (Removed* removed = removed_of(node->doc, false)) removed->erase(node);
}

void unlink_removed(xmlNode* node) {
    xmlUnlinkNode(node);
    Removed* removed = removed_of(node->doc, true);
    if (!removed) {
        xmlFreeNode(node);
        return;
    }
    removed->insert(node);
}

void free_removed(xmlDoc* doc) {
    Removed* removed = removed_of(doc, false);
    if (!removed) return;
    doc->_private = nullptr;
    // A removed subtree linked into the tree again belongs to its new parent.
    std::vector<xmlNode*> roots;
    for (xmlNode* node : *removed)
        if (!node->parent) roots.push_back(node);
    delete removed;
    for (xmlNode* node : roots) xmlFreeNode(node);
}

bool inside(const xmlNode* node, const xmlNode* ancestor) {
    for (; node; node = node->parent)
        if (node == ancestor) return true;
    return false;
}

enum class Place { Before, After, LastChild };

// Links the unlinked node at the place next to anchor without merging it into a neighbouring
// text node: a placeholder element is linked first (elements never merge) and then replaced,
// which libxml2 does without merging.
void link(xmlNode* anchor, xmlNode* node, Place place) {
    if (!anchor || !node) throw XmlError("XML-Knoten fehlt");
    if (place != Place::LastChild && !anchor->parent) throw XmlError("XML-Knoten ohne Eltern");
    if (place == Place::LastChild && anchor->type != XML_ELEMENT_NODE) throw XmlError("Kinder nur an Elementen");
    xmlNode* holder = checked(xmlNewDocNode(anchor->doc, nullptr, to_xml("q"), nullptr));
    xmlNode* linked = place == Place::Before  ? xmlAddPrevSibling(anchor, holder)
                      : place == Place::After ? xmlAddNextSibling(anchor, holder)
                                              : xmlAddChild(anchor, holder);
    if (!linked) {
        xmlFreeNode(holder);
        throw XmlError("XML-Knoten konnte nicht eingefuegt werden");
    }
    xmlReplaceNode(holder, node);
    xmlFreeNode(holder);
    claimed(node);
}

}  // namespace

// --- Node -----------------------------------------------------------------------------------------

bool Node::is_element() const { return node_ && node_->type == XML_ELEMENT_NODE; }
bool Node::is_text() const {
    return node_ && (node_->type == XML_TEXT_NODE || node_->type == XML_CDATA_SECTION_NODE);
}

bool Node::is(std::string_view ns_uri, std::string_view local) const {
    return is_element() && name() == local && ns() == ns_uri;
}

std::string_view Node::name() const {
    if (!node_ || (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE)) return {};
    return view(node_->name);
}

std::string_view Node::ns() const {
    if (!node_ || (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE) || !node_->ns) return {};
    return view(node_->ns->href);
}

std::string Node::qname() const {
    std::string local(name());
    if (node_ && node_->ns && node_->ns->prefix && is_element()) return std::string(view(node_->ns->prefix)) + ":" + local;
    return local;
}

Node Node::parent() const {
    if (!node_ || !node_->parent || node_->parent->type == XML_DOCUMENT_NODE) return Node();
    return Node(node_->parent);
}
Node Node::first_child() const { return Node(node_ ? node_->children : nullptr); }
Node Node::last_child() const { return Node(node_ ? node_->last : nullptr); }
Node Node::next() const { return Node(node_ ? node_->next : nullptr); }
Node Node::prev() const { return Node(node_ ? node_->prev : nullptr); }

Node Node::next_element() const {
    for (Node n = next(); n; n = n.next())
        if (n.is_element()) return n;
    return Node();
}

Node Node::prev_element() const {
    for (Node n = prev(); n; n = n.prev())
        if (n.is_element()) return n;
    return Node();
}

std::vector<Node> Node::children() const {
    std::vector<Node> out;
    for (Node n = first_child(); n; n = n.next())
        if (n.is_element()) out.push_back(n);
    return out;
}

std::vector<Node> Node::children(std::string_view ns_uri, std::string_view local) const {
    std::vector<Node> out;
    for (Node n = first_child(); n; n = n.next())
        if (n.is(ns_uri, local)) out.push_back(n);
    return out;
}

Node Node::child(std::string_view ns_uri, std::string_view local) const {
    for (Node n = first_child(); n; n = n.next())
        if (n.is(ns_uri, local)) return n;
    return Node();
}

std::vector<Node> Node::descendants(std::string_view ns_uri, std::string_view local) const {
    std::vector<Node> out;
    if (node_) collect_descendants(node_, ns_uri, local, out);
    return out;
}

std::optional<std::string> Node::attr(std::string_view local, std::string_view ns_uri) const {
    xmlAttr* a = find_attr(node_, local, ns_uri);
    if (!a) return std::nullopt;
    std::string value;
    for (const xmlNode* child = a->children; child; child = child->next) collect_text(child, value);
    return value;
}

std::vector<Node::Attribut> Node::attributes() const {
    std::vector<Attribut> aus;
    if (!is_element()) return aus;
    for (const xmlAttr* a = node_->properties; a; a = a->next) {
        Attribut at;
        if (a->ns && a->ns->href) at.ns = reinterpret_cast<const char*>(a->ns->href);
        at.name = reinterpret_cast<const char*>(a->name);
        for (const xmlNode* child = a->children; child; child = child->next) collect_text(child, at.value);
        aus.push_back(std::move(at));
    }
    return aus;
}

void Node::set_attr(std::string_view local, std::string_view value, std::string_view ns_uri) {
    if (!is_element()) throw XmlError("Attribut nur an Elementen");
    xmlNs* space = namespace_in_scope(node_, ns_uri);
    // libxml2 sets an attribute of an element unless memory is short.
    if (!xmlSetNsProp(node_, space, CStr(local).get(), CStr(value).get())) throw std::bad_alloc();
}

bool Node::remove_attr(std::string_view local, std::string_view ns_uri) {
    xmlAttr* a = find_attr(node_, local, ns_uri);
    if (!a) return false;
    xmlRemoveProp(a);
    return true;
}

std::string Node::text() const {
    std::string out;
    if (node_) collect_text(node_, out);
    return out;
}

void Node::set_text(std::string_view text_value) {
    if (!node_) return;
    if (is_text()) {
        xmlNodeSetContentLen(node_, CStr(text_value).get(), static_cast<int>(text_value.size()));
        return;
    }
    while (node_->children) unlink_removed(node_->children);
    append_text(text_value);
}

void Node::rename(std::string_view local) const {
    if (!is_element()) throw XmlError("Nur Elemente lassen sich umbenennen");
    xmlNodeSetName(node_, CStr(local).get());
}

bool Node::contains(const Node& other) const { return node_ && inside(other.node_, node_); }

Node Node::append_element(std::string_view ns_uri, std::string_view local) {
    xmlNs* space = namespace_in_scope(node_, ns_uri);
    xmlNode* element = checked(xmlNewDocNode(node_->doc, space, CStr(local).get(), nullptr));
    link(node_, element, Place::LastChild);
    return Node(element);
}

Node Node::append_text(std::string_view text_value) {
    xmlNode* text_node =
        checked(xmlNewDocTextLen(node_->doc, CStr(text_value).get(), static_cast<int>(text_value.size())));
    try {
        link(node_, text_node, Place::LastChild);
    } catch (...) {
        xmlFreeNode(text_node);
        throw;
    }
    return Node(text_node);
}

namespace {
Node insert(xmlNode* anchor, Detached subtree, Place place) {
    xmlNode* node = subtree.node().raw();
    link(anchor, node, place);
    subtree.release();
    return Node(node);
}
}  // namespace

Node Node::append(Detached subtree) { return insert(node_, std::move(subtree), Place::LastChild); }

namespace {
// Points the names of node and its subtree that use one declaration at another.
void umbenennen(xmlNode* node, const xmlNs* alt, const xmlNs* neu) {
    if (node->type != XML_ELEMENT_NODE) return;
    if (node->ns == alt) node->ns = const_cast<xmlNs*>(neu);
    for (xmlAttr* a = node->properties; a; a = a->next)
        if (a->ns == alt) a->ns = const_cast<xmlNs*>(neu);
    for (xmlNode* kind = node->children; kind; kind = kind->next) umbenennen(kind, alt, neu);
}

// The declarations on a linked copy that its place already has in scope (the same prefix for the
// same namespace) go; the names that used them take the ones in scope.
void doppelte_weg(xmlNode* kopie) {
    for (xmlNs** d = &kopie->nsDef; *d;) {
        xmlNs* decl = *d;
        const xmlNs* oben = kopie->parent ? xmlSearchNs(kopie->doc, kopie->parent, decl->prefix) : nullptr;
        if (!oben || !xmlStrEqual(oben->href, decl->href)) {
            d = &decl->next;
            continue;
        }
        *d = decl->next;
        decl->next = nullptr;
        umbenennen(kopie, decl, oben);
        xmlFreeNs(decl);
    }
}
}  // namespace

Node Node::append_copy(const Node& source, bool deep) {
    if (!node_ || !source.node_) throw XmlError("XML-Knoten fehlt");
    // A copy made apart declares every namespace it uses on its top; once linked here, the
    // declarations this place already has are dropped again.
    xmlNode* kopie = checked(xmlDocCopyNode(source.node_, node_->doc, deep ? 1 : 2));
    link(node_, kopie, Place::LastChild);
    if (kopie->type == XML_ELEMENT_NODE) doppelte_weg(kopie);
    return Node(kopie);
}

std::string Node::markup() const {
    if (!node_) return {};
    xmlBuffer* puffer = xmlBufferCreate();
    if (!puffer) throw std::bad_alloc();
    std::unique_ptr<xmlBuffer, void (*)(xmlBuffer*)> halter(puffer, xmlBufferFree);
    // Writing UTF-8 into memory fails only for want of it.
    xmlSaveCtxt* sicherung = xmlSaveToBuffer(puffer, "UTF-8", XML_SAVE_NO_DECL);
    if (!sicherung) throw std::bad_alloc();
    const long geschrieben = xmlSaveTree(sicherung, node_);
    if (xmlSaveClose(sicherung) < 0 || geschrieben < 0) throw std::bad_alloc();
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(puffer)), static_cast<std::size_t>(xmlBufferLength(puffer)));
}
Node Node::insert_before(Detached subtree) { return insert(node_, std::move(subtree), Place::Before); }
Node Node::insert_after(Detached subtree) { return insert(node_, std::move(subtree), Place::After); }

namespace {
void move(xmlNode* node, xmlNode* anchor, Place place) {
    if (!node || !anchor) throw XmlError("XML-Knoten fehlt");
    if (inside(anchor, node)) throw XmlError("XML-Knoten kann nicht in sich selbst verschoben werden");
    if (node->doc != anchor->doc) throw XmlError("XML-Knoten gehoert zu einem anderen Dokument");
    xmlUnlinkNode(node);
    link(anchor, node, place);
    // The namespaces the subtree used may have been declared on its former ancestors.
    if (node->type == XML_ELEMENT_NODE) xmlReconciliateNs(node->doc, node);
}
}  // namespace

void Node::move_before(const Node& anchor) const { move(node_, anchor.raw(), Place::Before); }
void Node::move_after(const Node& anchor) const { move(node_, anchor.raw(), Place::After); }
void Node::move_into(const Node& parent) const { move(node_, parent.raw(), Place::LastChild); }

Detached Node::detach() {
    if (!node_) return Detached();
    xmlUnlinkNode(node_);
    claimed(node_);
    // Declarations the subtree used from its former ancestors move onto it, so that it stays
    // whole even when those ancestors are removed later.
    if (node_->type == XML_ELEMENT_NODE) xmlReconciliateNs(node_->doc, node_);
    return Detached(node_);
}

void Node::remove() const {
    if (!node_ || !node_->parent) return;
    unlink_removed(node_);
}

Detached Node::copy(const Document* target) const {
    if (!node_) return Detached();
    xmlDoc* doc = target ? target->raw() : node_->doc;
    return Detached(checked(xmlDocCopyNode(node_, doc, 1)));
}

Node keep(Detached subtree) {
    xmlNode* node = subtree.release();
    if (!node) return Node();
    Removed* removed = removed_of(node->doc, true);
    if (!removed) {
        xmlFreeNode(node);
        throw XmlError("XML-Knoten gehoert zu keinem Dokument");
    }
    removed->insert(node);
    return Node(node);
}

Detached Node::copy_for(const Node& place) const {
    if (!node_) return Detached();
    if (!place.node_) throw XmlError("XML-Knoten fehlt");
    return Detached(checked(xmlDocCopyNode(node_, place.node_->doc, 1)));
}

// --- Detached, Document -----------------------------------------------------------------------------

Detached& Detached::operator=(Detached&& other) noexcept {
    if (this != &other) {
        if (node_) xmlFreeNode(node_);
        node_ = other.release();
    }
    return *this;
}

Detached::~Detached() {
    if (node_) xmlFreeNode(node_);
}

void Document::Free::operator()(xmlDoc* doc) const {
    free_removed(doc);
    xmlFreeDoc(doc);
}

Document::Document(xmlDoc* doc) : doc_(doc) {}

Node Document::root() const { return Node(doc_ ? xmlDocGetRootElement(doc_.get()) : nullptr); }

Document Document::copy() const {
    if (!doc_) return Document();
    xmlDoc* kopie = xmlCopyDoc(doc_.get(), 1);
    if (!kopie) throw std::bad_alloc();
    return Document(kopie);
}

Document Document::with_root_like(const Node& element) {
    if (!element.is_element()) throw XmlError("XML-Element fehlt");
    const xmlDoc* quelle = element.raw()->doc;
    xmlDoc* doc = xmlNewDoc(quelle && quelle->version ? quelle->version : to_xml("1.0"));
    if (!doc) throw std::bad_alloc();
    Document aus(doc);
    if (quelle) doc->standalone = quelle->standalone;
    // Attributes and namespace declarations, no children.
    xmlNode* wurzel = checked(xmlDocCopyNode(element.raw(), doc, 2));
    xmlDocSetRootElement(doc, wurzel);
    return aus;
}

std::string Document::to_string() const {
    if (!doc_) return {};
    xmlChar* memory = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc_.get(), &memory, &size, "UTF-8");
    if (!memory) throw std::bad_alloc();  // writing UTF-8 into memory fails only for want of it
    std::string out(reinterpret_cast<const char*>(memory), static_cast<std::size_t>(size));
    xmlFree(memory);
    return out;
}

std::string canonical(const Node& element) {
    if (!element.is_element()) throw XmlError("XML-Element fehlt");
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(xmlNewDoc(to_xml("1.0")), xmlFreeDoc);
    if (!doc) throw std::bad_alloc();
    xmlDocSetRootElement(doc.get(), checked(xmlDocCopyNode(element.raw(), doc.get(), 1)));
    xmlChar* memory = nullptr;
    const int size = xmlC14NDocDumpMemory(doc.get(), nullptr, XML_C14N_1_0, nullptr, 0, &memory);
    if (size < 0 || !memory) throw XmlError("XML-Element konnte nicht kanonisch geschrieben werden");
    std::string out(reinterpret_cast<const char*>(memory), static_cast<std::size_t>(size));
    xmlFree(memory);
    return out;
}

// --- parsing --------------------------------------------------------------------------------------

Document parse(std::string_view input, const ParserSettings& settings) {
    ensure_initialised();
    std::string converted;
    const std::string_view bytes = as_utf8(input, converted);
    LimitCheck().feed(bytes);
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw XmlError("XML-Dokument zu gross");
    xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
    if (!context) throw XmlError(bytes.empty() ? "XML-Dokument ist leer" : "XML-Parser nicht verfuegbar");
    // Short texts (most attribute values of office documents) are kept inside their node rather
    // than in a block of their own, which makes building and freeing a large tree cheaper.
    xmlCtxtUseOptions(context, parse_options(settings) | XML_PARSE_COMPACT);
    Parsestand stand;
    context->_private = &stand;
    if (context->sax) context->sax->serror = parse_error;
    // Process-wide defaults of libxml2 could have been changed by other code: pin the
    // protections on this context whatever they say.
    context->replaceEntities = 0;
    context->loadsubset = 0;
    context->validate = 0;
    xmlParseDocument(context);
    xmlDoc* doc = context->myDoc;
    context->myDoc = nullptr;
    const bool well_formed = context->wellFormed != 0 && doc;
    std::string message = well_formed ? std::string() : error_text(&context->lastError, "XML-Dokument fehlerhaft");
    const bool speicher = stand.speicher || context->lastError.code == XML_ERR_NO_MEMORY;
    xmlFreeParserCtxt(context);
    if (speicher) {
        if (doc) xmlFreeDoc(doc);
        throw std::bad_alloc();
    }
    if (!well_formed) {
        if (doc) xmlFreeDoc(doc);
        if (message.rfind(GRENZE_PRAEFIX, 0) == 0) throw XmlGrenze(message);
        throw XmlError(message);
    }
    drop_document_type(doc);
    return Document(doc);
}

Document parse_stream(std::istream& in, const ParserSettings& settings) {
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) throw XmlError("XML-Datei nicht lesbar");
    return parse(buffer.str(), settings);
}

Document parse_file(const std::filesystem::path& path, const ParserSettings& settings) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw XmlError("XML-Datei nicht lesbar: " + path.filename().string());
    return parse_stream(in, settings);
}

// --- StreamReader ------------------------------------------------------------------------------------

namespace {
// The first error of a stream; running out of memory is marked, whatever came before it.
constexpr std::string_view SPEICHER_AUS = "\x01speicher";
void reader_error(void* context, xmlError* error) {
    auto* message = static_cast<std::string*>(context);
    if (error && error->code == XML_ERR_NO_MEMORY) *message = SPEICHER_AUS;
    if (error && error->level >= XML_ERR_ERROR && message->empty()) *message = error_text(error, "XML-Dokument fehlerhaft");
}
}  // namespace

std::size_t StreamReader::pull(char* buffer, std::size_t n) {
    if (!started_) {
        started_ = true;
        // The first bytes tell the encoding; UTF-16 is read whole and converted.
        char head[4];
        std::size_t have = 0;
        while (have < sizeof head) {
            const std::size_t k = source_(head + have, sizeof head - have);
            if (k == 0) break;
            have += k;
        }
        pending_.assign(head, have);
        if (is_utf16(pending_)) {
            std::string all = std::move(pending_);
            char chunk[65536];
            for (std::size_t k; (k = source_(chunk, sizeof chunk)) > 0;) all.append(chunk, k);
            std::string converted;
            as_utf8(all, converted);
            pending_ = std::move(converted);
        } else {
            std::string unused;
            as_utf8(pending_, unused);  // refuses encodings other than UTF-8 and UTF-16
        }
    }
    std::size_t k = 0;
    if (pending_pos_ < pending_.size()) {
        k = std::min(n, pending_.size() - pending_pos_);
        pending_.copy(buffer, k, pending_pos_);
        pending_pos_ += k;
        if (pending_pos_ == pending_.size()) {
            pending_.clear();
            pending_pos_ = 0;
            pending_.shrink_to_fit();
        }
    } else {
        k = source_(buffer, n);
    }
    limits_.feed(std::string_view(buffer, k));
    return k;
}

int StreamReader::read_callback(void* context, char* buffer, int length) {
    auto* self = static_cast<StreamReader*>(context);
    if (self->source_error_) return -1;
    try {
        return static_cast<int>(self->pull(buffer, static_cast<std::size_t>(length)));
    } catch (...) {
        self->source_error_ = std::current_exception();
        return -1;
    }
}

StreamReader::StreamReader(Source source, const ParserSettings& settings) : source_(std::move(source)) {
    ensure_initialised();
    reader_ = xmlReaderForIO(&StreamReader::read_callback, nullptr, this, nullptr, nullptr, parse_options(settings));
    if (!reader_) throw std::bad_alloc();  // libxml2 makes a reader unless memory is short
    xmlTextReaderSetStructuredErrorHandler(reader_, reader_error, &error_);
    xmlTextReaderSetParserProp(reader_, XML_PARSER_LOADDTD, 0);
    xmlTextReaderSetParserProp(reader_, XML_PARSER_DEFAULTATTRS, 0);
    xmlTextReaderSetParserProp(reader_, XML_PARSER_VALIDATE, 0);
    xmlTextReaderSetParserProp(reader_, XML_PARSER_SUBST_ENTITIES, 0);
}

StreamReader::~StreamReader() {
    if (reader_) xmlFreeTextReader(reader_);
}

void StreamReader::fail() {
    if (source_error_) std::rethrow_exception(source_error_);
    if (error_ == SPEICHER_AUS) throw std::bad_alloc();
    if (error_.rfind(GRENZE_PRAEFIX, 0) == 0) throw XmlGrenze(error_);
    throw XmlError(error_.empty() ? "XML-Dokument fehlerhaft" : error_);
}

bool StreamReader::next() {
    const int status = xmlTextReaderRead(reader_);
    if (status < 0 || source_error_ || !error_.empty()) fail();
    return status == 1;
}

StreamReader::Kind StreamReader::kind() const {
    switch (xmlTextReaderNodeType(reader_)) {
        case XML_READER_TYPE_ELEMENT: return Kind::Element;
        case XML_READER_TYPE_END_ELEMENT: return Kind::EndElement;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE: return Kind::Text;
        default: return Kind::Other;
    }
}

std::string_view StreamReader::name() const { return view(xmlTextReaderConstLocalName(reader_)); }
std::string_view StreamReader::ns() const { return view(xmlTextReaderConstNamespaceUri(reader_)); }
int StreamReader::depth() const { return xmlTextReaderDepth(reader_); }
bool StreamReader::is_empty_element() const { return xmlTextReaderIsEmptyElement(reader_) == 1; }

std::optional<std::string> StreamReader::attr(std::string_view local, std::string_view ns_uri) const {
    if (kind() != Kind::Element) return std::nullopt;
    return Node(xmlTextReaderCurrentNode(reader_)).attr(local, ns_uri);
}

std::string StreamReader::value() const {
    if (kind() != Kind::Text) return {};
    return std::string(view(xmlTextReaderConstValue(reader_)));
}

Node StreamReader::current() const { return Node(xmlTextReaderCurrentNode(reader_)); }

Node StreamReader::expand() {
    xmlNode* node = xmlTextReaderExpand(reader_);
    if (!node || source_error_ || !error_.empty()) fail();
    return Node(node);
}

bool StreamReader::skip() {
    const int status = xmlTextReaderNext(reader_);
    if (status < 0 || source_error_ || !error_.empty()) fail();
    return status == 1;
}

}  // namespace quarvel::xml

// XML through libxml2 with one hardened configuration for every document the program reads:
// declared entities are never expanded (the five predefined ones and character references are),
// no DTD is loaded or validated, nothing is fetched from the network or the file system on a
// document's behalf (a refusing external-entity loader is installed process-wide), libxml2's
// limits on depth and node size stay in force, and malformed XML fails instead of being
// repaired. Blank text, comments and processing instructions are kept; CDATA becomes text.
//
// Two ways in: parse() builds a tree (Document, with Node handles into it) and StreamReader
// walks a large part node by node without building one.
//
// Editing a tree. libxml2 frees nodes behind a caller's back in two ways: linking a text node
// next to another text node merges the two and frees the one linked, and freeing a subtree frees
// every node below it while the caller may still hold handles into it. Edits here never do
// either: no insertion or move merges text nodes (neighbouring text nodes are written out as one
// text), and remove() only unlinks, the removed subtree staying allocated until its Document
// goes. So a handle taken before an edit (a list of descendants, a neighbour) stays readable
// during the whole edit: a removed node has no parent and no node of the tree contains it,
// and changes made inside a removed subtree reach nothing that is written. Lists of nodes are
// snapshots, taken before the edit that they serve.
//
// Node lifetime: a Node is a plain handle, valid while its Document lives. detach() hands an
// unlinked subtree to a Detached owner, which frees it unless it is inserted again; a Detached
// must not outlive the Document it came from, and handles into it die with it.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/error.hpp"
#include "quarvel/base/xml_limits.hpp"

typedef struct _xmlNode xmlNode;
typedef struct _xmlDoc xmlDoc;
typedef struct _xmlTextReader xmlTextReader;

namespace quarvel::xml {

// Malformed XML, a document beyond libxml2's limits, or an edit that cannot be made (such as a
// node moved into its own subtree). The message is libxml2's, with the
// line number; it may quote a few characters of markup.
class XmlError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "XmlError"; }
};

// A document refused for a limit of the parser, not for its syntax: entities that refer to each
// other too often (entity expansion), elements nested deeper than the parser allows, a text or
// name beyond its size limit, or one of the limits of xml_limits.hpp. The message names the
// limit and starts with GRENZE_PRAEFIX.
class XmlGrenze : public XmlError {
public:
    using XmlError::XmlError;
    const char* kind() const noexcept override { return "XmlGrenze"; }
};
inline constexpr std::string_view GRENZE_PRAEFIX = "XML-Dokument ueber den Grenzen: ";

// The settings a caller may change. The protections above are not settings: no caller can
// switch entity expansion, DTD loading, network access or huge documents on.
struct ParserSettings {
    bool remove_blank_text = false;  // drop whitespace-only text between elements
};

class Detached;
class Document;

class Node {
public:
    Node() = default;
    explicit Node(xmlNode* node) : node_(node) {}
    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const Node& other) const { return node_ == other.node_; }
    xmlNode* raw() const { return node_; }

    bool is_element() const;
    bool is_text() const;  // a text node (CDATA is read as text)
    // An element with this namespace URI and local name.
    bool is(std::string_view ns, std::string_view local) const;
    std::string_view name() const;  // local name of an element or attribute; empty otherwise
    std::string_view ns() const;    // namespace URI, empty when the node has none
    std::string qname() const;      // "prefix:name" as written

    // Neighbours over all node kinds (text, comments, ...); an empty Node at the edges.
    Node parent() const;
    Node first_child() const;
    Node last_child() const;
    Node next() const;
    Node prev() const;
    // Element neighbours only.
    Node next_element() const;
    Node prev_element() const;

    // Child elements, in order; with ns and local only those of that name.
    std::vector<Node> children() const;
    std::vector<Node> children(std::string_view ns, std::string_view local) const;
    Node child(std::string_view ns, std::string_view local) const;  // the first such, or empty
    // Descendant elements of that name in document order (this node not included).
    std::vector<Node> descendants(std::string_view ns, std::string_view local) const;

    // An attribute by local name; ns empty means an attribute without namespace.
    std::optional<std::string> attr(std::string_view local, std::string_view ns = {}) const;
    // Every attribute of an element in document order: (namespace URI, local name, value).
    struct Attribut {
        std::string ns;
        std::string name;
        std::string value;
    };
    std::vector<Attribut> attributes() const;
    // Sets an attribute. A namespace that is not in scope here is declared on the topmost
    // element above (see append_element).
    void set_attr(std::string_view local, std::string_view value, std::string_view ns = {});
    bool remove_attr(std::string_view local, std::string_view ns = {});

    // The text of all descendant text nodes in document order (for a text node its own
    // content). An unexpanded entity reference contributes nothing.
    std::string text() const;
    // An element: its children are replaced by one text node. A text node: its content.
    void set_text(std::string_view text);

    // Gives an element another local name, keeping its namespace, attributes and children.
    void rename(std::string_view local) const;

    // Whether other is this node or lies below it (a removed node lies below nothing).
    bool contains(const Node& other) const;

    // New element as the last child, with the prefix in scope for ns; ns empty gives an element
    // without namespace. A namespace not in scope is declared on the topmost element above this
    // node (the root), under the prefix another element of the document declares for it, else
    // under a free one (ns1, ns2, ...), so that everything written names what it uses.
    Node append_element(std::string_view ns, std::string_view local);
    Node append_text(std::string_view text);
    // Inserting takes over the detached subtree and returns its handle.
    Node append(Detached subtree);
    Node insert_before(Detached subtree);  // as the previous sibling of this node
    Node insert_after(Detached subtree);   // as the next sibling of this node

    // Moves this node with its subtree within its document: before or after anchor, or to the
    // end of parent's children. Namespace references are pointed at the declarations in scope
    // at the new place. The handle stays valid. Moving a node into its own subtree raises
    // XmlError; a removed node may be moved back into the tree.
    void move_before(const Node& anchor) const;
    void move_after(const Node& anchor) const;
    void move_into(const Node& parent) const;

    // Unlinks this node with its subtree; the caller owns the result.
    Detached detach();
    // Unlinks this node with its subtree, which stays allocated (see above) until the
    // Document goes. Removing a node that is already detached changes nothing.
    void remove() const;
    // A deep copy, unattached, belonging to target (or to this node's own document).
    Detached copy(const Document* target = nullptr) const;
    // A deep copy, unattached, belonging to the document that place belongs to.
    Detached copy_for(const Node& place) const;

private:
    xmlNode* node_ = nullptr;
};

// An unlinked subtree, freed when the owner goes unless it was inserted somewhere.
class Detached {
public:
    Detached() = default;
    explicit Detached(xmlNode* node) : node_(node) {}
    Detached(Detached&& other) noexcept : node_(other.release()) {}
    Detached& operator=(Detached&& other) noexcept;
    ~Detached();
    Node node() const { return Node(node_); }
    xmlNode* release() {
        xmlNode* node = node_;
        node_ = nullptr;
        return node;
    }

private:
    xmlNode* node_ = nullptr;
};

// Hands an unlinked subtree (a copy, a detached node) to the document it belongs to, which keeps
// it allocated like a removed node until the document goes; the handle stays valid that long,
// and the subtree may still be inserted anywhere in its document. An empty owner gives an empty
// node.
Node keep(Detached subtree);

// A parsed document. It owns its tree and every subtree removed from it.
class Document {
public:
    Document() = default;
    explicit Document(xmlDoc* doc);
    Node root() const;
    xmlDoc* raw() const { return doc_.get(); }
    // The whole document as UTF-8 bytes with its XML declaration (standalone as parsed).
    std::string to_string() const;
    // A deep copy of the tree (removed subtrees are not part of it). The copy keeps its names to
    // itself, so threads may copy one document at once while nobody changes it.
    Document copy() const;

private:
    struct Free {
        void operator()(xmlDoc* doc) const;
    };
    std::unique_ptr<xmlDoc, Free> doc_;
};

// An element and its subtree as canonical XML (C14N 1.0 without comments), taken as a document
// of its own: namespaces declared above it are declared on it, attributes are sorted, empty
// elements are written with an end tag. Equal content gives equal bytes.
std::string canonical(const Node& element);

// Parses a whole document from bytes (the encoding is taken from the declaration or the BOM).
Document parse(std::string_view bytes, const ParserSettings& settings = {});
// Parses a file; the file is read here, so no loader of libxml2 ever opens a path.
Document parse_file(const std::filesystem::path& path, const ParserSettings& settings = {});
Document parse_stream(std::istream& in, const ParserSettings& settings = {});

// Forward-only reading of a large document with the same protections, node by node.
class StreamReader {
public:
    // Delivers up to n bytes into buffer, 0 at the end. Its exceptions pass to the caller of next().
    using Source = std::function<std::size_t(char* buffer, std::size_t n)>;

    explicit StreamReader(Source source, const ParserSettings& settings = {});
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;
    ~StreamReader();

    // Moves to the next node; false at the end. Throws XmlError on malformed input.
    bool next();

    enum class Kind { Element, EndElement, Text, Other };
    Kind kind() const;  // text includes CDATA and whitespace-only text
    std::string_view name() const;  // local name
    std::string_view ns() const;    // namespace URI
    int depth() const;
    bool is_empty_element() const;  // "<x/>": no EndElement follows
    std::optional<std::string> attr(std::string_view local, std::string_view ns = {}) const;
    std::string value() const;  // the content of a text node

private:
    static int read_callback(void* context, char* buffer, int length);
    std::size_t pull(char* buffer, std::size_t n);
    void fail();
    xmlTextReader* reader_ = nullptr;
    Source source_;
    bool started_ = false;
    std::string pending_;  // bytes read ahead (the first ones, or a converted UTF-16 document)
    std::size_t pending_pos_ = 0;
    LimitCheck limits_;
    std::exception_ptr source_error_;
    std::string error_;
};

}  // namespace quarvel::xml

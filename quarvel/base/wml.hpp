// WordprocessingML trees: names, lookups that accept both the transitional and the Strict
// namespaces, and the tree operations that accept all tracked changes of a part. Shared by the
// readers and by the writers that work inside a Word package; nothing here knows the product.
//
// Every lookup below matches an element of the WordprocessingML main namespace in either form
// (transitional "schemas.openxmlformats.org" or Strict "purl.oclc.org"), whatever prefix the
// document binds it to. Nodes that are not elements (comments, processing instructions) are
// passed over everywhere.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/xml.hpp"

namespace quarvel::wml {

inline constexpr std::string_view W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view W_STRICT = "http://purl.oclc.org/ooxml/wordprocessingml/main";
inline constexpr std::string_view R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view R_STRICT = "http://purl.oclc.org/ooxml/officeDocument/relationships";
inline constexpr std::string_view A = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view A_STRICT = "http://purl.oclc.org/ooxml/drawingml/main";
inline constexpr std::string_view DGM = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
inline constexpr std::string_view DGM_STRICT = "http://purl.oclc.org/ooxml/drawingml/diagram";
inline constexpr std::string_view MC = "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr std::string_view PAKET_REL = "http://schemas.openxmlformats.org/package/2006/relationships";

// The schema order of the children of w:settings (local names), for the writers that insert
// settings and the validity check alike.
extern const std::vector<std::string_view> EINSTELLUNGSFOLGE;

bool ist_w_namensraum(std::string_view ns);
// An element of the main namespace (either form) with this local name.
bool ist(const xml::Node& n, std::string_view local);
// An element of one of the two namespaces given (transitional, Strict) with this local name.
bool ist_in(const xml::Node& n, std::string_view ns, std::string_view ns_strict, std::string_view local);
// The first child element of that name, or an empty node.
xml::Node kind(const xml::Node& n, std::string_view local);
std::vector<xml::Node> kinder(const xml::Node& n, std::string_view local);
// Descendant elements (n excluded) matching pred, in document order.
std::vector<xml::Node> suche(const xml::Node& n, const std::function<bool(const xml::Node&)>& pred);
// Descendant elements of the main namespace with this local name, in document order.
std::vector<xml::Node> alle(const xml::Node& n, std::string_view local);
// Descendant elements matching pred, innermost first (reverse document order), so that removing
// or unwrapping one never touches a node still to come.
std::vector<xml::Node> von_innen(const xml::Node& n, const std::function<bool(const xml::Node&)>& pred);
// An element of the main namespace (either form) with one of these local names.
bool ist_einer(const xml::Node& n, std::initializer_list<std::string_view> locals);
// An attribute of the main namespace (either form), e.g. attr(n, "val") for w:val.
std::optional<std::string> attr(const xml::Node& n, std::string_view local);
// w:val of the child element of that name, or nothing when the child or its value is missing.
std::optional<std::string> kindwert(const xml::Node& n, std::string_view local);

// Renames an element, keeping its namespace, attributes and children.
void umbenennen(const xml::Node& n, std::string_view local);
// Moves the given nodes, in their order, to the start of target's content: right behind
// target's first child named behind_local when it has one, else before its first child.
void vorne_einfuegen(const xml::Node& target, const std::vector<xml::Node>& knoten, std::string_view behind_local);
// Replaces an element by its children, in place and in order.
void aufloesen(const xml::Node& n);
// Removes an element emptied by a merge together with the blank text that follows it (the
// indentation of a pretty-printed part), so that blank text does not pile up between the
// elements that stay when a long chain is merged.
void entfernen_mit_einzug(const xml::Node& n);

// Accepts inserted and deleted paragraph marks, from the last paragraph of the tree to the first:
// an inserted or moved-in mark (w:ins or w:moveTo in the w:rPr of the w:pPr) loses that record;
// a deleted or moved-away mark (w:del or w:moveFrom there) merges the paragraph into the next
// sibling w:p (passing over bookmark, comment-range, move-range, permission and proof-error
// markers): its children but its w:pPr go, in order, to the start of that paragraph behind its
// w:pPr, and the emptied paragraph goes. Without a following paragraph only the record goes, so
// a chain of deleted marks flows into the first surviving paragraph. Works on any part root.
void merge_deleted_paragraph_marks(const xml::Node& root);

// Accepts every remaining tracked change in place: rows marked deleted (w:del in w:trPr) and
// cells marked deleted (w:cellDel) go, w:cellIns records go; then, in rounds until nothing
// changes (at most 8), deletions and moves away go with their content, insertions and moves
// here are replaced by their content, and every property-change record goes; last, emptied
// inline containers go (leere_behaelter_entfernen). A w:fldSimple without a result stays.
void flatten_revisions(const xml::Node& root);

// Removes every w:hyperlink, w:smartTag and revision wrapper (w:ins, w:del, w:moveFrom,
// w:moveTo) that holds no run, paragraph, table or math object anywhere inside, unless its
// parent is run, row, cell or numbering properties; and every w:sdt with an empty w:sdtContent
// that stands in a paragraph, an inline container or a revision wrapper. A simple field without
// a result stays. Innermost first, so a container emptied by its children's removal goes too.
void leere_behaelter_entfernen(const xml::Node& root);

}  // namespace quarvel::wml

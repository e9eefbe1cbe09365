// Paragraphs whose mark exists only in the original: a copy of the original's paragraph element
// is the format template of the deleted paragraph, so that it shows its own alignment,
// indentation and character formatting; everything in the copy that points into the original's
// package is removed first, and the copy is placed where the paragraph stood.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/native/baukontext.hpp"

namespace quarvel::native {

// An indentation: w:ind attributes ("left", "start", "hanging", "firstLine", "right", "end")
// with their values as in the file, in that order.
using Einzug = std::vector<std::pair<std::string, std::string>>;

// The indentation of a w:ind element (empty for none).
Einzug read_ind_attrs(const xml::Node& ind);
// basis overlaid with eigene: "firstLine" and "hanging" are one property, so an own value of
// either drops the inherited other; then eigene's values win.
Einzug ind_ueberlagern(const Einzug& basis, const Einzug& eigene);

// The effective indentation of a paragraph of the original: its style chain, its list level
// (its own list membership winning over its style's) and its own w:ind, overlaid in that order.
// Read once from the original's unpacked package (word/numbering.xml, word/styles.xml); a part
// that cannot be read is logged and the resolver answers from what was read.
using Einzugsaufloeser = std::function<Einzug(const xml::Node&)>;
Einzugsaufloeser build_old_indent_resolver(const std::filesystem::path& alt_ordner);

// Carries the original's external hyperlinks into the output package's document relationships:
// a relationship of the same type, target and mode is reused, else a new one gets the first free
// id "rIdAlt<n>". Returns original id to output id. Only for an original Word package; a failure
// is logged and the map gathered so far returned.
std::map<std::string, std::string> hyperlinks_uebernehmen(const std::filesystem::path& ausgabe_ordner,
                                                          const std::filesystem::path& alt_ordner);

// Puts a former list number before the paragraph's content as deleted text (tracked: a w:del by
// the numbering author; flat: the deletion look) and notes it in ctx.nummernmarken.
void prepend_number_change(Baukontext& ctx, const xml::Node& element, const std::u32string& old_num);

// Cleans a copied original element in place: note references go with their run; a hyperlink
// stays when it is internal (w:anchor only) or, in the main part, when its relationship id is a
// key of hyperlink_map (it then takes the mapped id), any other is unwrapped; every other element
// carrying an attribute of the relationships namespace goes with its enclosing run; paragraph ids
// (w14:paraId, w14:textId) go.
void fremde_verweise_entfernen(const xml::Node& el, const std::map<std::string, std::string>* hyperlink_map);

// The new paragraph for a deleted result paragraph, already in the tree, or an empty node when
// there is no place for it. With a source (the original's element, of any document): a cleaned
// deep copy without bookmarks, comment ranges and comment references, whose paragraph properties
// lose section properties, property changes and mark revisions and, with suppress_numbering, their
// list membership. Without a source: a new empty w:p with the anchor's cleaned paragraph
// properties. explicit_ind, when given, is written into the copy's w:ind where the copy does not
// set the property itself. Placed directly before the anchor (the next revised paragraph not yet
// handed out), except when the anchor opens another table cell than the previous element's and
// the source stood in another column: then directly after the previous element. Without an
// anchor directly after the previous element when that lies in a table cell, else at the end of
// the container in front of its w:sectPr.
xml::Node build_deleted_element(Baukontext& ctx, const xml::Node& source, const xml::Node& anchor,
                                const xml::Node& container, const xml::Node& prev_element, bool suppress_numbering,
                                const std::map<std::string, std::string>* numid_map, bool hauptteil,
                                const Einzug* explicit_ind = nullptr);

// A new empty w:p appended to the container, directly before its own w:sectPr child when it
// has one; an empty node without container.
xml::Node append_paragraph(const xml::Node& container);

}  // namespace quarvel::native

// Paragraphs whose mark exists only in the original: a copy of the original's paragraph element
// is the format template of the deleted paragraph, so that it shows its own alignment,
// indentation and character formatting; everything in the copy that points into the original's
// package is removed first, and the copy is placed where the paragraph stood.
#pragma once

#include <map>
#include <string>

#include "quarvel/base/xml.hpp"
#include "quarvel/native/baukontext.hpp"

namespace quarvel::native {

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
// properties. Placed directly before the anchor (the next revised paragraph not yet handed
// out); without an anchor directly after the previous element when that lies in a table cell,
// else at the end of the container in front of its w:sectPr.
xml::Node build_deleted_element(Baukontext& ctx, const xml::Node& source, const xml::Node& anchor,
                                const xml::Node& container, const xml::Node& prev_element, bool suppress_numbering,
                                const std::map<std::string, std::string>* numid_map, bool hauptteil);

// A new empty w:p appended to the container, directly before its own w:sectPr child when it
// has one; an empty node without container.
xml::Node append_paragraph(const xml::Node& container);

}  // namespace quarvel::native

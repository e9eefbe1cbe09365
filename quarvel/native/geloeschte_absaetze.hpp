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

// The notes (footnotes, endnotes) of the original whose references stand in deleted body
// paragraphs: each is copied into the output's notes part of its kind under a new id, its content
// marked deleted, so that rejecting the deletion brings the note back with its text and accepting
// it removes the note with its reference. A package without the notes part gets one with the
// original's separator notes. The parts are read when first needed and written by
// uebernommene_noten_schreiben.
struct Notenuebernahme {
    std::filesystem::path alt_ordner, neu_ordner;  // the unpacked original and output packages
    struct Teil {
        bool gelesen = false;
        bool geaendert = false;
        bool neu_angelegt = false;
        xml::Document alt, neu;  // empty root when the package has no such part
        long naechste_id = 1;
    };
    std::map<std::string, Teil> teile;  // by kind ("footnote", "endnote")
    // Per kind, the original's note id to the id of its copy in the output.
    std::map<std::string, std::map<std::string, std::string>> ids;
};

// Makes ctx carry the notes of deleted body paragraphs from the package in alt_ordner into the
// one in neu_ordner.
void noten_uebernahme_beginnen(Baukontext& ctx, const std::filesystem::path& alt_ordner,
                               const std::filesystem::path& neu_ordner);
// Writes the notes parts that received notes, registering a new part in the package; their notes
// stand and are numbered (after the separator notes) in the order of their references in root
// (the output's main part), whose references take the new numbers. A failure passes on.
void uebernommene_noten_schreiben(Baukontext& ctx, const xml::Node& root);

// In a paragraph the revised version keeps (el, built from the original's alt_el): the note
// references of the original that the revised paragraph lost come back as deleted runs at their
// place in the original's wording, pointing at copies of their notes carried in (see
// Notenuebernahme), so that rejecting brings each note back with its reference and accepting
// leaves it out. References are told apart by kind and by the length of the original's wording
// before them. Returns the kind ("footnote", "endnote") and the text of each note brought back so.
std::vector<std::pair<std::string, std::u32string>> entfallene_notenverweise_einsetzen(Baukontext& ctx,
                                                                                     const xml::Node& el,
                                                                                     const xml::Node& alt_el);

// In a deleted paragraph, the runs of the note references that stand outside deleted text: in
// w:del (tracked) or in the deletion look (flat), so that accepting removes them with their notes.
void notenverweise_als_geloescht(Baukontext& ctx, const xml::Node& absatz);

// Cleans a copied original element in place: note references go with their run (unless noten,
// given for a body paragraph, carries their note over: then the reference names the copy); a hyperlink
// stays when it is internal (w:anchor only) or, in the main part, when its relationship id is a
// key of hyperlink_map (it then takes the mapped id), any other is unwrapped; every other element
// carrying an attribute of the relationships namespace goes with its enclosing run; paragraph ids
// (w14:paraId, w14:textId) go.
void fremde_verweise_entfernen(const xml::Node& el, const std::map<std::string, std::string>* hyperlink_map,
                               Baukontext* noten = nullptr);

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

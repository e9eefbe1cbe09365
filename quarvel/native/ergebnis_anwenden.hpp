// Writing one comparison result into the paragraphs of one Word part of the output package
// (the main body, a header or footer, the notes). The package is a copy of the revised
// document, so every paragraph whose mark survives in the revised version exists there; the
// result paragraphs follow that structure. One walk over the result paragraphs pairs each with
// its element of the revised part and of the original: changed paragraphs are rebuilt in place
// by the paragraph injector, paragraphs only the original has are built anew from the
// original's element and inserted where they stood, unchanged ones stay untouched. Paragraph
// property changes are recorded as w:pPrChange on the way.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/native/baukontext.hpp"
#include "quarvel/native/formataenderungen.hpp"
#include "quarvel/native/geloeschte_absaetze.hpp"
#include "quarvel/native/revisionen.hpp"

namespace quarvel::native {

// Everything a walk reads besides the result. Absent pointers mean "not known".
struct Anwendung {
    // The element whose paragraphs are walked: the w:body of the main part, else the part root.
    xml::Node container;
    // The paragraphs of the revised part the result is paired with, in document order; absent:
    // every paragraph below the container (a notes part passes its real-note paragraphs alone).
    const std::vector<xml::Node>* new_elements = nullptr;
    // Whether the part is the main body (the flat paragraph map and the carried hyperlinks
    // belong to it alone).
    bool hauptteil = true;
    // The original's paragraph elements in document order; absent when it is no Word package.
    const std::vector<xml::Node>* old_elements = nullptr;
    // Their paragraph texts (paragraph_text), index for index, when already read; absent: read here.
    const std::vector<std::u32string>* old_texts = nullptr;
    // The number texts Word displays, index for index with the elements (none for a paragraph
    // without a number).
    const std::vector<std::optional<std::u32string>>* new_numbers = nullptr;
    const std::vector<std::optional<std::u32string>>* old_numbers = nullptr;
    // Style emphasis of the original and of the output package.
    const Stilbetonung* old_style_props = nullptr;
    const Stilbetonung* new_style_props = nullptr;
    // The original's list ids mapped to list ids of the output package (given only when the
    // original's lists were carried over).
    const std::map<std::string, std::string>* numid_map = nullptr;
    // The package is the user's original: insertions are written as deletions and the reverse.
    bool invert_revisions = false;
    // The result's empty paragraphs already carry the marks that give back the original's empty
    // lines on rejecting (a text file's marking, laid over it): their marks stand as they are.
    bool leerzeilen_angeglichen = false;
    // The effective indentation of an original paragraph, written explicitly into deleted ones.
    Einzugsaufloeser old_indent_resolver;
    // Given: format changes in unchanged text of paired paragraphs are marked and collected here.
    std::vector<Formatbefund>* formatbefunde = nullptr;
};

// Applies the result to the part. The tree changes in place; the result's change list may gain
// findings, its warnings the field notice; the build context's lists fill. A failure of a
// paragraph rebuild or of building a deleted paragraph ends the call.
void apply_result(Baukontext& ctx, engine::CompareResult& result, const Anwendung& a);

// A paragraph inserted or removed right before a table cannot join its mark to the table when
// that is rejected or accepted: LibreOffice keeps an empty paragraph there. Its revised mark goes
// to the nearest paragraph before it (over others revised alike) whose mark is ordinary, so that
// rejecting or accepting joins that paragraph's text to the emptied one.
void marken_vor_tabellen_verlegen(Baukontext& ctx, const xml::Node& root);

// The body's last paragraph ends the document: its mark can join nothing that follows (Word and
// LibreOffice keep it, and the appendix takes it to end the section), so a paragraph inserted or
// removed there would stay behind empty on rejecting or accepting. Its revised mark goes to the
// nearest paragraph before it (over others revised alike) whose mark is ordinary, so that
// rejecting or accepting joins that paragraph's text to the emptied last one.
void marke_am_koerperende_verlegen(Baukontext& ctx, const xml::Node& root);

// A paragraph removed whole that had empty paragraphs right before it in the original, where
// the comparison paired them with the revised version's empty ones after it (and after
// paragraphs inserted there): it goes after as many of those as it lacks before it, so that
// rejecting gives the original's order and accepting joins nothing else.
void nach_leere_vorgaenger(const Baukontext& ctx);

// Paragraphs removed whole among empty paragraphs (between two blocks both versions keep, or
// one and the body's end), where the original has them with only empty paragraphs around and
// between them, as many as rejecting shows there: the comparison pairs empty paragraphs by
// count, not by place, and may put the revised version's empty ones before removed paragraphs
// the original has them after. The removed paragraphs and the empty ones that rejecting shows
// take the original's order; inserted empty paragraphs keep their places, so accepting reads
// as before.
void entfernte_unter_leeren_ordnen(const Baukontext& ctx, const xml::Node& root);

// Two paragraphs with inserted marks and an ordinary empty paragraph between them: LibreOffice
// takes the two insertions as one that holds the empty paragraph's mark, and rejecting it drops
// that paragraph. Where the second paragraph is inserted whole and shaped like the empty one, the
// ordinary mark goes to it and the empty paragraph's mark is the inserted one: both versions read
// the same, and the insertion runs unbroken up to the mark that stays.
void marken_um_leere_absaetze_verlegen(Baukontext& ctx, const xml::Node& root);

// Appends findings to the change list with number 0, sorts the list by (paragraph, number) so
// new entries stand first in their paragraph, and renumbers from 1.
void befunde_eintragen(engine::CompareResult& result, std::vector<engine::ChangeRecord> neue);

// Whether the paragraph changed its format in the sense of a tracked property change: it gained
// or lost its list number, or (its text not blank) its style or its explicit list level differ.
bool absatzformat_gewechselt(const xml::Node& old_el, const xml::Node& new_el, const std::u32string& old_number,
                             const std::u32string& new_number);

// Records the original's paragraph properties as a w:pPrChange (last child of the element's
// w:pPr): its style when the output knows it, and keep, break, spacing, indentation, alignment
// and outline properties; its numbering only when numid_map knows its list id.
void ppr_change_eintragen(Baukontext& ctx, const xml::Node& element, const xml::Node& old_el,
                          const Stilbetonung* new_style_props, const std::map<std::string, std::string>* numid_map);

// Tracked build, after the table marks: the last paragraph mark of a table cell carries no
// revision of its own. An inserted cell-end mark loses its mark, taking the content of a
// preceding paragraph with a deleted mark in front of its own; otherwise the mark of the last
// unmarked paragraph before the inserted ones at the cell's end becomes the inserted one. A
// deleted one goes the same way to the last unmarked paragraph before the deleted ones, and is
// dropped where every paragraph of the cell is deleted. Rows marked inserted or deleted keep
// their marks.
void zellenenden_bereinigen(Baukontext& ctx, const xml::Node& root);

}  // namespace quarvel::native

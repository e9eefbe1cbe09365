// Finishing touches of a written Word package: the document settings open it in the print layout
// with the revisions shown (in Word's simple-markup view inserted text looks like ordinary text
// and deleted text is not shown, while the report still counts the changes; the flat print
// template switches every kind of markup off instead); tabs leave deleted runs of paragraphs that
// set text at a position-bearing tab stop (the old version's tab inside a deletion in front of
// the new wording would push that wording to the right-hand stop and beyond the margin); and the
// flat print template loses its comments, for which Word would reserve a wide markup area on
// every page.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "quarvel/base/xml.hpp"

namespace quarvel::native {

// Inserts child (already a child of root, or a new element of root's document) at its schema
// place: before the first child element whose name comes later in wml::EINSTELLUNGSFOLGE
// (unknown names, comments and processing instructions passed over); at the end when none does or
// when its own name is unknown.
void einstellung_einfuegen(const xml::Node& root, const xml::Node& child);

// Sets w:view to "print". Nothing without "word/settings.xml"; a part that already says so is
// not written again. Read and write failures pass on.
void force_print_view(const std::filesystem::path& workdir);

// Writes w:revisionView: without attributes (every kind of markup shown), or with markup,
// comments, insertions and deletions, formatting and ink switched off. w:trackRevisions is left
// alone. Nothing without "word/settings.xml".
void force_revision_view(const std::filesystem::path& workdir, bool markup_off = false);

// Removes every comment of the package: range markers and references in the main, header,
// footer and notes parts (a run left with nothing but its properties goes too), the comment
// parts, their relationships and content-type overrides. Returns the number of markers and
// references removed; 0 without a "word/" folder.
int kommentare_entfernen(const std::filesystem::path& workdir);

// In paragraphs with a right, center, decimal or num tab stop, or a stop with a leader, removes
// the tabs of deleted runs (w:del, w:moveFrom, and the flat template's struck-through runs in the
// deletion or move colour); a blank takes a tab's place when text follows it in the run. A run
// left with nothing but its properties goes. Returns the number of tabs removed.
int geloeschte_tabulatoren_entschaerfen(const xml::Node& root);

}  // namespace quarvel::native

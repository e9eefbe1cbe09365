// Rejecting all tracked changes of a Word document: in one part tree held in memory, and as a
// copy of the whole package with every change rejected (the original version of a document that
// arrives with open changes). Comments are not revisions and stay; comment marks whose
// counterpart lay inside a removed insertion are cleaned up.
#pragma once

#include <filesystem>

#include "quarvel/base/error.hpp"
#include "quarvel/base/xml.hpp"

namespace quarvel::reading {

// A tracked change that cannot be rejected safely. The message is the local name of the
// revision element, "cellMerge".
class UnsupportedRevision : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "UnsupportedRevision"; }
};

// Rejects every tracked change below root in place: inserted rows, cells and content go (the
// grid of a table that lost cells shrinks to its fullest row), deleted rows and cells stay
// without their marks, deleted content comes back (w:delText as w:t, w:delInstrText as
// w:instrText), emptied containers and move ranges go, an inserted paragraph mark joins its
// paragraph to the following one (which keeps its own properties), a deleted one is restored,
// property changes give back their earlier properties (the mark's own run properties, a
// paragraph's section properties and a section's header and footer references are kept), grid
// and numbering change records go, and comment marks left unpaired go. Moves count as deletion
// (moved away) and insertion (moved here), on paragraph marks too. Raises UnsupportedRevision
// before changing anything when the tree holds a w:cellMerge.
void verwerfe_in_teil(const xml::Node& root);

// The path of a copy of the DOCX file src in which every tracked change of the document,
// header, footer, footnote and endnote parts is rejected; every other entry is copied as it is,
// and each entry keeps its name, time, attributes and compression method. The copy is
// "<name>_urspruenglich.docx" in a fresh work folder (prefix semvora_reject_) that the caller
// owns and removes. The source must keep the limits of unpacking (PaketAbgewiesen otherwise).
// Raises UnsupportedRevision for a cell merge and passes on every error of reading, parsing or
// writing; the work folder is gone before any error leaves.
std::filesystem::path reject_revisions_docx(const std::filesystem::path& src);

// Whether a package entry is one of the parts whose changes reject_revisions_docx rejects.
bool ist_revisionsteil(std::string_view eintrag);

// Takes back tracked format changes for the original version: every w:pPrChange gives back its
// earlier paragraph properties (the current mark run properties and section properties stay
// unless the earlier ones have their own), then every w:rPrChange its earlier run properties.
// Text and text revisions are untouched. Returns the number of changes taken back.
int formatrevisionen_zuruecknehmen(const xml::Node& root);

}  // namespace quarvel::reading

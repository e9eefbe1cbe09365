// The final validity pass of a written Word part. The native road's writers each repair the
// paragraph or element they touch; some defects arise only between paragraphs: a move whose
// source or target range is missing or doubled, a bookmark or comment range whose start and end
// lie in paragraphs of which only one was rebuilt, revision marks taken over into ordinary run
// properties from a paragraph-mark template, text in the wrong form for its revision, literal
// tabs and line feeds in text. Each makes Word report unreadable content. The pass repairs them
// once for a whole part, in a fixed order, and merges word-by-word revisions into one revision
// per contiguous change, so that Word counts change places rather than words. Running it again
// on a repaired part changes nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "quarvel/base/xml.hpp"
#include "quarvel/native/baukontext.hpp"

namespace quarvel::native {

// The w:id values of the comments in "word/comments.xml" of the unpacked package: empty when the
// part does not exist, none when it cannot be read (the comment filter is then skipped, so that
// nothing is removed on an incomplete basis).
std::optional<std::set<std::string>> bekannte_anmerkungen(const std::filesystem::path& workdir);

// The whole pass on one part's root, in this order: move marks of moved paragraphs, unpaired
// moves, bookmarks, comment ranges (filtered by bekannt when given), revision marks in run
// properties, control characters in text, consolidation, text forms, the space rule.
void sanitize_tracked_part(const xml::Node& root, const std::optional<std::set<std::string>>& bekannt,
                           const Autoren& autoren);

// A move name is good when exactly one source and one target range start carry it and both have
// an end; ranges of other names go, and their moveFrom / moveTo become w:del / w:ins (with the
// deletion or insertion author), as does every move wrapper outside an open good range.
void sanitize_moves(const xml::Node& root, const Autoren& autoren);
// The first start of a bookmark id stays, the first end after it stays, every other start or end
// goes; a start left without end gets one directly behind it.
void sanitize_bookmarks(const xml::Node& root);
// Ranges and reference runs of comments the package does not hold go (when bekannt is given);
// ranges are balanced like bookmarks, references kept once per id, and a remaining start gets
// a missing end and reference run behind it.
void sanitize_comments(const xml::Node& root, const std::optional<std::set<std::string>>& bekannt);
// Removes w:ins, w:del, w:moveFrom, w:moveTo from every w:rPr that is not a paragraph mark's.
void sanitize_run_rpr(const xml::Node& root);
// Tabs, line feeds and carriage returns inside w:t / w:delText become w:tab and w:br elements.
void zerlege_steuerzeichen(const xml::Node& root);
// Neighbouring wrappers of one kind and author merge; neighbouring simple runs of equal
// formatting merge; neighbouring text elements of a run join.
void consolidate_revisions(const xml::Node& root);
// Deleted runs carry w:delText / w:delInstrText, all others w:t / w:instrText (a move source
// is no deletion).
void revisionstexte_angleichen(const xml::Node& root);

}  // namespace quarvel::native

// Comments on the native Word road. The word comparison never sees comments, and Word marks a
// comment neither inserted nor deleted, so this module does it by their wording:
// - the comment comparison for the appendix (a comment whose wording changed counts as removed
//   and as new);
// - in the tracked package, each removed comment comes back as a new Word comment on the
//   paragraph where it stood, its text behind a "[Deleted comment]" marker, and each new comment
//   of the revised version gets a bold "[New comment]" marker; Word's comment extension parts
//   learn the comments added;
// - in the flat print template, every comment is collected with author, wording, state and
//   anchor text for the margin notes of the printed redline, and the comment marks leave the
//   template's text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/native/baukontext.hpp"
#include "quarvel/printing/kommentar_pdf.hpp"

namespace quarvel::native {

// One comment of the flat print template, as the margin notes of the printed redline take it.
// zustand is one of the notes' state words; anker is the text of the comment's paragraph up to
// its reference (the whole paragraph when that is blank).
using printing::KommentarAnker;

// The comment comparison of the original and the revised file: all "neu" entries, then
// "entfallen", then "unveraendert", each in its document's order. Never raises (a reading
// failure gives no entries).
std::vector<engine::KommentarBefund> anmerkungen_vergleichen(const std::filesystem::path& alt_pfad,
                                                             const std::filesystem::path& neu_pfad);

// Tracked and flat build: anchors each removed comment as a new comment on the paragraph of the
// body (root) most like its former one and tags each new comment; writes word/comments.xml of
// the package in workdir (creating and registering it when needed) and its extension parts.
// author is the build's author (may be empty). Returns the notices: the added comments under
// their heading, then every removed comment under its heading.
std::vector<std::string> inject_comment_annotations(Baukontext& ctx, const xml::Node& root,
                                                    const std::filesystem::path& workdir,
                                                    const std::filesystem::path& old_path,
                                                    const std::filesystem::path& new_path, std::string_view author);

// Puts the bold marker vermerk in front of the comment with id cid in the comments part root,
// unless it already begins with it. An empty marker or an unknown id does nothing.
void kommentar_als_neu_kennzeichnen(const xml::Node& croot, std::string_view cid, std::string_view vermerk);

// Flat build: the comments of the template in the reading order of their references, with
// their states; removes every comment reference and range mark from the body.
std::vector<KommentarAnker> kommentar_anker_sammeln(const xml::Node& root, const std::filesystem::path& workdir,
                                                    const std::filesystem::path& old_path,
                                                    const std::filesystem::path& new_path, std::string_view lang);

// Registers the new comment paragraphs (paragraph id, author) in the comment extension parts the
// package has (commentsExtended, commentsIds, people); absent parts stay absent.
void kommentarerweiterungen_ergaenzen(const std::filesystem::path& workdir,
                                      const std::vector<std::pair<std::string, std::string>>& neue);

// Registers a newly written word/comments.xml in the content types and the document's
// relationships (with the next free "rId" number).
void register_comments_part(const std::filesystem::path& workdir);

}  // namespace quarvel::native

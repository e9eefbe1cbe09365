// The paragraph injector: one changed paragraph of a Word part rewritten from the comparison's
// segments. The paragraph keeps its element, its properties, bookmarks, comments, note
// references, objects, equations, inline containers and fields; only its runs are replaced.
// Unchanged text becomes plain runs, inserted text w:ins, deleted text w:del with w:delText,
// moved text w:moveFrom / w:moveTo inside named move ranges; the flat build writes the same text
// as coloured, decorated runs without any revision. Every character keeps the run formatting
// of the character it came from: the revised paragraph's for text that stays or comes in, the
// old paragraph's for text that goes; the blanks too (runs of blanks, blanks at the ends and
// no-break spaces, which the comparison reads as one blank or none), in the flat template as in
// the tracked build.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "quarvel/base/xml.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/native/baukontext.hpp"
#include "quarvel/native/revisionen.hpp"

namespace quarvel::native {

struct InjectOptions {
    // The joined, emphasis-baked format map of the old paragraphs that make up the result
    // paragraph's old text; no value: the paragraph's own map serves the old side too.
    std::optional<Zeichenformate> old_charmap_override;
    // Text taken from the old side gets explicit emphasis (used where no old map was found).
    bool neutralize_deleted_bold = false;
    // The emphasis such a text had in the old version, when known.
    std::function<std::optional<Betonung>(std::u32string_view)> neutralize_resolver;
    // The emphasis of the target paragraph's style.
    std::optional<Betonung> ziel_eff;
    // The package is the old version's: insertions are shown as deletions and the reverse,
    // move sources as targets.
    bool invert_revisions = false;
    // False for a paragraph that exists only in the old version: its field results are written
    // as deleted text, and (tracked, not inverted) its fields around them as deleted field code.
    bool preserve_fields = true;
    // The old counterpart of the paragraph, a copy in this document (tracked build, not
    // inverted). When its text is the result's old text, its links, content controls, simple and
    // complex fields that the revised paragraph does not keep at the same place come back with
    // the old text: inside w:del, or around it as deleted field code, and the unchanged text they
    // covered is written as deleted and inserted.
    xml::Node alt_absatz;
    // The old version's external link relationships carried into this package (old id to id
    // here); a link of the old counterpart whose id it lacks does not come back.
    const std::map<std::string, std::string>* hyperlink_map = nullptr;
    // The original's paragraph (not inverted). When its text is the result's old
    // text, the deleted characters get back its blanks; the others take the revised paragraph's.
    xml::Node alt_wortlaut;
};

// Rewrites paragraph p in place from the result paragraph (tracked or flat after ctx.flat).
// Each version's links, controls and fields stay with that version's text.
// Fields whose displayed text changed and could not be rebuilt around the insertion are
// appended to ctx.feldaufloesungen. Failures other than those of the optional container and
// formula steps reach the caller.
void inject_paragraph(Baukontext& ctx, const xml::Node& p, const engine::DiffParagraph& para,
                      const InjectOptions& options = {});

// Whether p holds a link, content control, simple or complex field or smart tag.
bool traegt_inhalte(const xml::Node& p);
// Whether the links, content controls, simple and complex fields with a result of two versions
// of a paragraph with the same text differ in kind, number or place (alt a copy in the
// document of neu).
bool inhalte_weichen_ab(Baukontext& ctx, const xml::Node& alt, const xml::Node& neu);

// Tracked build: where the original's paragraph alt differs from p read with every change
// rejected in blanks alone (runs of blanks, blanks at the ends, no-break spaces), which the
// comparison reads as one blank or none, p gets the original's blanks in that reading: in deleted
// text they are set as the original had them; where unchanged text holds others, those become an
// insertion beside a deletion of the original's. The accepted reading stays as it was.
void leerraum_des_originals_zeigen(Baukontext& ctx, const xml::Node& p, const xml::Node& alt);

// Marks the paragraph mark of p as "insert", "delete", "move_to" or "move_from" (anything else
// counts as "insert"), ahead of every character property of the mark.
void mark_paragraph_mark(Baukontext& ctx, const xml::Node& p, std::string_view op);

// In a whole part: a deleted paragraph mark of a paragraph holding only moved-away content
// becomes a moveFrom mark, an inserted one of a paragraph holding only moved-in content a
// moveTo mark, keeping id, author and date.
void vereinheitliche_verschiebungsmarken(const xml::Node& root);

// Cleans the properties of a paragraph that exists only in the old version: no section
// properties or property changes, no paragraph-mark revision, and list numbering switched off
// (suppress_numbering) unless numid_map knows its list id (which it then takes) or it is "0".
void clean_deleted_ppr(const xml::Node& ppr, bool suppress_numbering = true,
                       const std::map<std::string, std::string>* numid_map = nullptr);

// Adds the field notice for anzahl dissolved fields (at least one) to the result's warnings,
// once per sentence.
void feldbefunde_eintragen(engine::CompareResult& result, std::size_t anzahl, std::string_view lang);

}  // namespace quarvel::native

// Headers, footers, footnotes and endnotes of the native Word redline. The body comparison sees
// only word/document.xml; these parts live apart in the package. Each is compared with its
// counterpart in the original (only when the original is a DOCX itself) and marked with the same
// revision machinery and the same id counter as the body; the changes found are taken into the
// change list, each labelled with the part it comes from ("Kopfzeile", "Fußnote 3", ...).
//
// Headers and footers are paired by their role: kind, reference type and section. Notes are
// compared over their real-note paragraphs (separator notes left aside). A revised notes part
// that kept no note text at all is not marked; its removed notes become notices instead.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/native/baukontext.hpp"
#include "quarvel/reading/kopfrollen.hpp"

namespace quarvel::native {

// The prefixes of the work folders holding the unpacked original.
inline constexpr std::string_view HF_PRAEFIX = "semvora_hf_";
inline constexpr std::string_view FN_PRAEFIX = "semvora_fn_";

using reading::hf_reference_map;
using reading::Rolle;
using reading::Rollenkarte;

// One compared part with changes: its kind ("header", "footer", "footnote", "endnote"), the
// comparison of its paragraph texts and, for notes, the 1-based ordinal of the note holding each
// real-note paragraph of the revised part (taken before marking).
struct Teilergebnis {
    std::string art;
    engine::CompareResult result;
    std::optional<std::vector<int>> ordinale;
};

// Compares and marks the header and footer parts of the package unpacked in new_workdir against
// the original at old_path (nothing happens unless that is a ".docx"); appends one entry per
// marked part to sammel. The original's work folder is removed whatever happens. The role maps
// of both packages, when the caller has them from its intake, spare reading the main parts again.
void compare_headers_footers(Baukontext& ctx, const std::filesystem::path& new_workdir,
                             const std::filesystem::path& old_path, const engine::CompareOptions& options,
                             std::vector<Teilergebnis>* sammel, const Rollenkarte* neue_rollen = nullptr,
                             const Rollenkarte* alte_rollen = nullptr);

// The same for word/footnotes.xml and word/endnotes.xml; returns the notices about removed notes
// of a revised part that kept no note text (in ctx.lang).
std::vector<std::string> compare_footnotes(Baukontext& ctx, const std::filesystem::path& new_workdir,
                                           const std::filesystem::path& old_path,
                                           const engine::CompareOptions& options, std::vector<Teilergebnis>* sammel);

// After the notes were compared: a note reference of the body (root, the main part) to a note
// whose whole text the comparison marked inserted (or to any note, where the original in
// old_workdir, when given, has no notes part of that kind) goes into a tracked insertion too,
// where it stands in no revision yet, so that rejecting takes the reference away with its note.
// Returns the kind and text of each note of a kind the original lacked (the comparison of the
// notes did not see them).
std::vector<std::pair<std::string, std::u32string>> neue_notenverweise_kennzeichnen(Baukontext& ctx, const xml::Node& root, const std::filesystem::path& new_workdir,
                                     const std::filesystem::path& old_workdir = {});

// Appends the changes of the part results to result.changes with their part label in front of
// the context and as the record's "teil", then numbers the whole list from 1. Returns the number
// taken over; with none the list stays untouched. Never raises.
int nebenteil_aenderungen_uebernehmen(engine::CompareResult& result, std::vector<Teilergebnis>& sammel,
                                      std::string_view lang);

// The part label of a kind in a language, with the note ordinal nr (left out when 0 or absent).
std::string teilname(std::string_view art, std::string_view lang, std::optional<int> nr = std::nullopt);

// The visible texts of the part's paragraphs (absaetze_unter(root), index for index) without the
// results of volatile fields (page, date, time, file name), white space collapsed to single
// blanks and trimmed. When the field removal fails, the texts with their fields.
std::vector<std::u32string> nebenteil_texte_ohne_fluechtige_felder(const xml::Node& root);

// The real-note paragraphs of a notes part (those not in separator or continuation notes), in
// document order.
std::vector<xml::Node> real_footnote_paragraphs(const xml::Node& root);

// After a result was applied to a notes part: a deleted note paragraph that landed outside every
// real note (in a separator note, or straight below the root when no revised paragraph followed
// it) goes behind the last real-note paragraph before it, or in front of the first one when none
// precedes it. echte are the real-note paragraphs the result was paired with, vorher every
// paragraph of the part before the result was applied: the separator notes' own stay where they are.
void geloeschte_notenabsaetze_einordnen(const xml::Node& root, const std::vector<xml::Node>& echte,
                                        const std::vector<xml::Node>& vorher);

}  // namespace quarvel::native

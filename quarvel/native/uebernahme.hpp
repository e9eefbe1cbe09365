// What the output package needs to carry paragraphs of the original: deleted paragraphs are
// copied from the original with their paragraph style, character styles and list numbering, so
// the original's list definitions are taken over (with new ids where needed) and the styles the
// package uses but lacks are added from the original (with their base, linked and next styles)
// or, for comment styles, from built-in templates. Also here: two clean-ups Word insists on (no
// list definition with numId 0; separator notes holding nothing but their technical content).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "quarvel/base/xml.hpp"

namespace quarvel::native {

using Listenzuordnung = std::map<std::string, std::string>;

// Every non-empty w:numId value of the original's main tree and of its styles part (the unpacked
// original in alt_ordner). A styles part that cannot be read raises.
std::set<std::string> benoetigte_listen(const xml::Node& alt_root, const std::filesystem::path& alt_ordner);

// Takes the original's list definitions (unpacked in alt_ordner) named in benoetigt into the
// output package in workdir; a package that had no numbering part gets one, with its
// relationship ("rIdNum" and the smallest free number) and content type. Returns the map of list
// ids, or none when the original has no numbering part. Failures pass on.
std::optional<Listenzuordnung> nummerierung_uebernehmen(const std::filesystem::path& workdir,
                                                         const std::filesystem::path& alt_ordner,
                                                         const std::set<std::string>& benoetigt);

// Registers a new part "word/<datei>" of the package in workdir: a document relationship of type
// typ with the first free id id_praefix<n> (n from 1) and, unless there is one, a content-type
// override. Failures pass on.
void teil_anmelden(const std::filesystem::path& workdir, std::string_view id_praefix, std::string_view typ,
                   std::string_view datei, std::string_view inhaltstyp);

// Adds to "word/styles.xml" of workdir the styles that its content parts use but it does not
// define: from the original (alt_ordner, may be empty) with their base, linked and next styles,
// their list membership mapped through numid_map or dropped; then the comment styles still
// missing from built-in templates. Nothing without a styles part; an unreadable one raises.
// hauptteil, when given, is the main part's tree as written to workdir, taken instead of reading
// the file again.
void ergaenze_fehlende_stile(const std::filesystem::path& workdir, const std::filesystem::path& alt_ordner,
                             const Listenzuordnung* numid_map, const xml::Node& hauptteil = xml::Node());

// Removes a list instance with numId 0 (Word reports it as unreadable content) and the abstract
// list only it used. Nothing without a numbering part; an unreadable one raises.
void ensure_numid0(const std::filesystem::path& workdir);

// The separator, continuation separator and continuation notice of the notes parts keep one
// paragraph (the one holding the separator run, else the first), reduced to its properties and
// separator runs. A failure in one part is logged and the other is still handled.
void sanitize_separator_notes(const std::filesystem::path& workdir);

}  // namespace quarvel::native

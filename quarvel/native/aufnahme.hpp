// Intake of a Word package for the native redline: the package is unpacked safely into a work
// folder of its own, parts that would make Word call the output damaged are removed, every
// revision the file already carries is accepted, and the body's paragraphs are listed with one
// visible text each. The list of texts goes to the comparison and the list of paragraph elements
// receives the result later, so entry i of one always belongs to entry i of the other.
//
// Also here: the fresh paragraph ids the whole native road shares. Its work folders come from
// spuren_ordner and its optional stages run through optional_stufe (both of the frame).
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/reading/docx_text.hpp"
#include "quarvel/reading/kopfrollen.hpp"

namespace quarvel::native {

// The prefix of the intake's work folders.
inline constexpr std::string_view NATIVE_PRAEFIX = "semvora_native_";

using reading::Rolle;
using reading::Rollenkarte;

// One unpacked Word package: the visible texts of the body's paragraphs, the parsed main part
// (changed in memory only; "word/document.xml" in the folder stays as unpacked until the build
// writes the tree back) and the work folder. texte[i] is paragraph_text(paragraph_elements()[i]).
struct Aufnahme {
    std::vector<std::u32string> texte;
    xml::Document baum;
    std::filesystem::path ordner;
    // The header and footer roles of the main part as unpacked; none when they cannot be read
    // (whoever needs them reads the folder and meets the failure there).
    std::optional<Rollenkarte> rollen;
};

// Unpacks the DOCX at pfad into a new work folder and takes it in (see above); a run property
// written twice in one w:rPr (as LibreOffice does) keeps its first occurrence. A refused package
// (reading::PaketAbgewiesen), a file that is no ZIP archive, a missing or malformed main part
// and a failure of accepting the revisions reach the caller after the work folder is removed.
// hauptteil, when given, is "word/document.xml" of the same file as already parsed, taken instead
// of parsing the unpacked part.
Aufnahme extract_docx_native(const std::filesystem::path& pfad, std::optional<xml::Document> hauptteil = std::nullopt);

// Removes the task-management parts of modern comments ("word/documenttasks/", their
// content-type entries and relationships). Never fails: a failure is logged and ends the step.
void strip_documenttasks(const std::filesystem::path& ordner);

// Removes every part that no relationship of the package names. A target is resolved against
// the folder of its relationship file; percent-escapes are decoded and letter case is ignored,
// as the package rules for part names allow, so a referenced part is never taken for an orphan.
// Targets that leave the package root name nothing. The content types, relationship files and
// the folder's own files (".semvora_...") always stay. Never fails.
void strip_orphan_parts(const std::filesystem::path& ordner);

using reading::docx::sonderzeichen_aufloesen;
using reading::docx::randleerraum_aufloesen;

using reading::docx::absaetze_unter;
using reading::docx::is_in_fallback;
using reading::docx::paragraph_text;

// Every w:p below the root's w:body at any depth, in document order, that does not lie in an
// mc:Fallback; empty for a root without a body (header, footer and note parts).
std::vector<xml::Node> paragraph_elements(const xml::Node& root);
// A fresh paragraph id: eight upper-case hex digits of a random number from 1 to 0x7FFFFFFF that
// is not in vergeben (compared upper-cased); it is added to vergeben.
std::string neue_absatzkennung(std::set<std::string>& vergeben);

// LibreOffice writes some run properties twice (two w:b in a paragraph mark, two w:rFonts in a
// list level), which the schema forbids and Word reports as damage: in every w:rPr below root
// the first of each name stays.
void doppelte_eigenschaften_entfernen(const xml::Node& root);

// The header and footer parts ("word/header*.xml", "word/footer*.xml", each group by name), then
// "word/footnotes.xml" and "word/endnotes.xml", those that exist as files in the work folder.
std::vector<std::filesystem::path> nebenteile(const std::filesystem::path& ordner);

// Writes a tree to a file of the work folder with an XML declaration, UTF-8 and standalone="yes".
void teil_schreiben(const xml::Document& doc, const std::filesystem::path& datei);
// The same for bytes teil_text made.
void teil_schreiben(std::string_view teil, const std::filesystem::path& datei);
// The bytes teil_schreiben writes for a tree.
std::string teil_text(const xml::Document& doc);

}  // namespace quarvel::native

// Intake of a Word package for the native redline: the package is unpacked safely into a work
// folder of its own, parts that would make Word call the output damaged are removed, every
// revision the file already carries is accepted, and the body's paragraphs are listed with one
// visible text each. The list of texts goes to the comparison and the list of paragraph elements
// receives the result later, so entry i of one always belongs to entry i of the other.
//
// Also here: two small routines the whole native road shares (the work folder and fresh
// paragraph ids).
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/xml.hpp"

namespace quarvel::native {

// The prefix of the intake's work folders.
inline constexpr std::string_view NATIVE_PRAEFIX = "semvora_native_";

// The role of a header or footer part: "header" or "footer", the reference type ("default",
// "first", "even") and the 0-based position of its w:sectPr among all of word/document.xml.
struct Rolle {
    std::string art;
    std::string typ;
    int sektion = 0;
    bool operator==(const Rolle&) const = default;
};

// Role to the part's file name inside word/, in the order of first appearance; a later reference
// with the same role replaces the file name in place.
using Rollenkarte = std::vector<std::pair<Rolle, std::string>>;

// The role map of an unpacked package from its main part as parsed from word/document.xml (before
// any change to the tree) and the relationships in the folder. Raises when they do not parse.
Rollenkarte hf_reference_map(const std::filesystem::path& workdir, const xml::Node& dokument);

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
Aufnahme extract_docx_native(const std::filesystem::path& pfad);

// A new registered work folder with the prefix; when the work-folder service fails, a plain
// temporary folder of that prefix (left to the prefix sweep).
std::filesystem::path spuren_ordner(std::string_view praefix);

// Removes the task-management parts of modern comments ("word/documenttasks/", their
// content-type entries and relationships). Never fails: a failure is logged and ends the step.
void strip_documenttasks(const std::filesystem::path& ordner);

// Removes every part that no relationship of the package names. A target is resolved against
// the folder of its relationship file; percent-escapes are decoded and letter case is ignored,
// as the package rules for part names allow, so a referenced part is never taken for an orphan.
// Targets that leave the package root name nothing. The content types, relationship files and
// the folder's own files (".semvora_...") always stay. Never fails.
void strip_orphan_parts(const std::filesystem::path& ordner);

// Replaces every w:noBreakHyphen by U+2011 and every w:softHyphen by U+00AD as a text element of
// its own (w:delText inside deleted content, else w:t). Returns the number replaced.
int sonderzeichen_aufloesen(const xml::Node& root);

// Whether an ancestor of n (starting at its parent) is an mc:Fallback.
bool is_in_fallback(const xml::Node& n);

// Every w:p below the root's w:body at any depth, in document order, that does not lie in an
// mc:Fallback; empty for a root without a body (header, footer and note parts).
std::vector<xml::Node> paragraph_elements(const xml::Node& root);
// Every w:p below the container outside mc:Fallback branches, in document order.
std::vector<xml::Node> absaetze_unter(const xml::Node& container);

// The visible text of a paragraph: w:t text, TAB for a w:tab without w:val, U+000B for a
// text-wrapping break; nested paragraphs and mc:Fallback skipped. No-break spaces become
// spaces, runs of spaces one space, spaces around tabs vanish; spaces are stripped from both
// ends, tabs only when nothing else remains.
std::u32string paragraph_text(const xml::Node& p);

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

}  // namespace quarvel::native

// The Word reader: one DOCX package becomes an ExtractedDocument with the paragraphs of the
// headers, the body, the footers and the notes in this reading order. Every table row is one
// tab-separated paragraph, text boxes and SmartArt texts are paragraphs of their own, and every
// ordinary paragraph carries its format and its runs.
//
// Tracked changes are resolved to the version asked for: "original" rejects all of them, any
// other mode accepts all of them. Hidden text is left out as Word leaves it out, symbol-font
// characters become real characters, and page-number, date and file-name fields are removed
// from headers and footers (their stored value depends on when the file was printed).
//
// Strict documents are read like transitional ones. A file that is no readable Word package is
// refused with DocxUnlesbar (quarvel/reading/docx_formate.hpp). The file is never changed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/reading/extract.hpp"

namespace quarvel::reading {

// Reads a DOCX file. Only a package that cannot be opened and a failure in a body paragraph
// reach the caller; every other step is guarded and logged. A table whose rows cannot be read
// keeps its text in a simpler form (one line per row) and adds a notice to the warnings. The
// notices and the refusal of a package are written in lang. hauptteil, when given, is the
// file's "word/document.xml" as already parsed (see docx::oeffnen). Tracked changes pending in
// the main part and taken as accepted (revision_mode "final") add a notice with their number,
// naming the file as anzeigename (empty: path's file name).
ExtractedDocument extract_docx(const std::filesystem::path& path, const std::string& revision_mode = "final",
                               std::string_view lang = "de", const xml::Document* hauptteil = nullptr,
                               std::string_view anzeigename = {});

// Whether the main document part holds an insertion, deletion or move of text, paragraph marks,
// rows or numbering (w:ins, w:del, w:moveFrom, w:moveTo under any prefix, transitional or
// Strict). False on any error.
bool docx_hat_revisionen(const zip::Archive& paket);

namespace docx {

// Removes the volatile fields (page numbers and counts, dates and times, the file name) from a
// header or footer tree in place: simple fields with such an instruction go with their result,
// and complex fields go with every run from their begin to their end mark. In nested fields only
// the innermost can go.
void felder_entfernen(const xml::Node& root);

// Whether a field instruction is volatile (a whole word PAGE, NUMPAGES, SECTIONPAGES, DATE,
// TIME, SAVEDATE, PRINTDATE, CREATEDATE or FILENAME in any letter case; PAGEREF is not).
bool feld_fluechtig(std::string_view anweisung);

// The row lines of a table for a version: a vertically continued cell is read only in its first
// row; a row of exactly two cells with the same number (two or more) of paragraphs gives one
// line per paragraph pair, left and right joined by a tab; every other row gives one line of its
// cells joined by tabs, each cell's paragraphs joined by blanks. Empty lines are dropped.
// Tables nested deeper than 32 levels raise quarvel::Error.
std::vector<std::u32string> tabellenzeilen(const xml::Node& tbl, bool original);

// Accepts ("final") or rejects ("original") the tracked changes of a part tree in place.
void revisionen_aufloesen(const xml::Node& root, bool original);

}  // namespace docx

}  // namespace quarvel::reading

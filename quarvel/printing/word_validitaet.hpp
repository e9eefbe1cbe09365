// The DOCX validity check: a written Word package against the known triggers of Word's repair
// dialog for unreadable content (missing mandatory parts, XML that is not well-formed, child
// elements out of schema order, revision wrappers with the wrong content, unbalanced fields and
// ranges, missing identifiers, dangling relationships, parts without a content type, missing
// styles and numbering definitions, comment parts that do not match). It only reads.
//
// The package is foreign input when the check runs from its command line: every part it reads
// keeps the document reader's package limits, and every part is parsed with the reader's
// hardened parser. Its command-line role is in quarvel/app/word_validitaet_rolle.hpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"

namespace quarvel::printing {

// A part the program has parsed already from the bytes it wrote: the check takes the tree
// instead of parsing the part again when the package stores exactly these bytes under the name.
struct GeparsterTeil {
    std::string name;
    std::string bytes;
    xml::Document dok;  // as reading::xml_aus_text parses bytes
};

// The findings, each a German text, in the order of the checks; empty when the package passed.
// Throws zip::ZipError when the file is no ZIP package or a part of it cannot be read, and
// reading::PaketAbgewiesen when the package breaks the reader's limits (too many entries, a
// part too large or expanding too far, too much XML in all).
std::vector<std::string> pruefe(const std::filesystem::path& pfad, std::optional<GeparsterTeil> geparst = std::nullopt);
std::vector<std::string> pruefe(const zip::Archive& paket, std::optional<GeparsterTeil> geparst = std::nullopt);

// Puts the children of every element of the main namespace whose schema fixes their order (run
// and paragraph properties, section, table, row and cell properties, borders, list levels and
// definitions, styles, settings) into that order, in place, as the check above reads it: children
// the order does not name keep their places among the others. Returns whether anything moved.
// A writer calls it on every part it writes, so that an input out of order gives no output out
// of order.
bool in_schemafolge(const xml::Node& wurzel);

}  // namespace quarvel::printing

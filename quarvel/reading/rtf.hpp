// RTF read as plain text. A small reader of our own over the control words that carry text:
// paragraphs, line, section and page breaks, table cells and rows, tabs, the named punctuation
// characters, \u with its fallback characters, hexadecimal bytes in the code page of the
// current font (its \fcharset or \cpg, else the document's), \bin data, fields (the shown
// result, never the instruction), list numbers written as \listtext. Groups that hold no body
// text are passed over: font, colour and style tables, document information, pictures, headers
// and footers, comments, bookmarks, old list-number definitions and every "\*" destination.
// Footnote texts follow the body as paragraphs of their own, in order.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "quarvel/reading/extract.hpp"

namespace quarvel::reading {

// The document's code page: the first "\ansicpg" with its number inside the first 4096 bytes,
// when the system knows that code page; else Windows-1252.
std::string rtf_codepage(std::string_view rtf);

// The plain text of an RTF document; paragraphs end with a line feed, table cells are
// separated by tabs. Bytes that cannot be decoded are dropped. Never fails: unbalanced groups
// and unknown control words are tolerated.
std::u32string rtf_zu_text(std::string_view rtf);

// Reads an RTF file (source_format "RTF"): one paragraph per line of its plain text, each line
// cleaned, empty lines at the start and the end dropped. Errors opening the file pass up.
ExtractedDocument extract_rtf(const std::filesystem::path& path);

}  // namespace quarvel::reading

// The pieces of the text-file comparison tool: plain text cut into paragraphs and a comparison
// result written as JSON.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarvel/engine/records.hpp"

namespace semvora::tools {

// Paragraphs of a UTF-8 text: runs of non-blank lines, separated by one or more blank lines
// (lines of whitespace only). The lines of a paragraph are joined with single blanks, without
// their trailing whitespace and without the indentation of continuation lines; the first
// line keeps its indentation. CR LF and CR line ends are accepted. A paragraph never holds
// the paragraph-mark character: it becomes a blank.
std::vector<std::u32string> text_absaetze(std::string_view utf8);

// The whole result: paragraphs with their segments, the change list, counts, similarity
// figures and warnings (all texts UTF-8).
nlohmann::json als_json(const quarvel::engine::CompareResult& result);

}  // namespace semvora::tools

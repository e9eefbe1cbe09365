// The roles of the header and footer parts of an unpacked Word package: which part each
// section refers to as its header or footer of which kind. The native Word road pairs the parts
// of two versions by their role, and the check against the source documents does the same.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/base/xml.hpp"

namespace quarvel::reading {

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

// The role map of an unpacked package. Raises when word/document.xml or its relationships are
// missing or do not parse.
Rollenkarte hf_reference_map(const std::filesystem::path& workdir);

// The same from the main part as already parsed (before any change to the tree); only the
// relationships are read from the folder.
Rollenkarte hf_reference_map(const std::filesystem::path& workdir, const xml::Node& dokument);

// The same from both trees as already parsed: the main part's relationships and the main part.
Rollenkarte hf_reference_map(const xml::Node& beziehungen, const xml::Node& dokument);

}  // namespace quarvel::reading

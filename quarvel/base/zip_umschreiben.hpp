// Writing a changed copy of a ZIP package through libzip: the entries kept are copied as they
// are stored (same bytes, order, time stamp and compression), changed entries keep their place,
// time stamp and compression method, removed entries go and new entries are appended deflated
// (or stored, where asked).
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel::zip {

struct Aenderungen {
    std::map<std::string, std::string> ersetzt;            // entry name -> new content
    std::vector<std::pair<std::string, std::string>> neu;  // appended in this order
    std::set<std::string> entfernt;                        // entry names
    std::set<std::string> ungepackt;                       // new entries stored, not deflated
};

// Writes the package at original, changed, to ziel (a file the caller created and owns; it is
// replaced). An entry named in ersetzt or entfernt that the package lacks raises ZipError, as does
// any failure of libzip; ziel is then left for the caller to remove.
void umschreiben(const std::filesystem::path& original, const std::filesystem::path& ziel, const Aenderungen& a);
// The same for a package held in memory: the changed package's bytes, as the file variant writes them.
std::string umschreiben(std::string_view original, const Aenderungen& a);

}  // namespace quarvel::zip

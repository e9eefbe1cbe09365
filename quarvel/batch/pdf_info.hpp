// The text entries of a PDF's document information dictionary. The PDF object library is
// included by pdf_info.cpp alone, which needs nothing newer than C++17 (the fuzz build compiles
// it so).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace quarvel::batch {

// The values (UTF-8) of those of the keys (such as "/Author") that the file's /Info dictionary
// holds as text, in the order of the keys; empty when there is no such dictionary. Throws when
// the file cannot be read as a PDF.
std::vector<std::string> pdf_info_werte(const std::filesystem::path& pfad, std::initializer_list<const char*> schluessel);

}  // namespace quarvel::batch

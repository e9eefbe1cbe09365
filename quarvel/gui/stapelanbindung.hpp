// What the window's fields and run starts need of folder batches and version chains: the
// documents of a folder, the pairs of two folders and the order of several versions.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "quarvel/batch/stapel.hpp"

namespace quarvel::gui {

// The documents directly in the folder as the batch collects them (one level, code-point order,
// supported kinds only, no lock files or overview workbooks); empty when it cannot be listed.
std::vector<std::filesystem::path> ordner_dokumente(const std::filesystem::path& ordner);
// How many pairs the batch pairing forms from two folders' documents. Throws when it fails.
std::size_t paare_zaehlen(const std::vector<std::filesystem::path>& alt,
                          const std::vector<std::filesystem::path>& neu);
// The pairing of two folders' documents, as the batch forms it. Throws when it fails.
batch::Paarung paaren(const std::vector<std::filesystem::path>& alt, const std::vector<std::filesystem::path>& neu);
// The versions in chain order. Throws when the ordering fails.
std::vector<std::filesystem::path> kette_ordnen(const std::vector<std::filesystem::path>& fassungen);

}  // namespace quarvel::gui

// OLE2 compound files (old Office formats, password-encrypted Office packages), read through
// libgsf.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarvel::ole {

// Sets libgsf up once per process; every caller of libgsf calls it first.
void bibliothek_bereit();

// The names of the streams and storages at the top of the compound file, or nothing when the
// file cannot be opened or is no compound file.
std::optional<std::vector<std::string>> oberste_namen(const std::filesystem::path& pfad);

}  // namespace quarvel::ole

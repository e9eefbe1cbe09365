// Path helpers shared by the frame and the readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

namespace quarvel {

// The extension of a path in lower case (Unicode, as Python's str.lower) with its dot; empty
// text when the name has none. A name that only starts with a dot (".docx") has none.
std::string kleine_endung(const std::filesystem::path& path);

// What tells a file's version apart for a cache: its absolute path (lexically normal), its
// modification time in nanoseconds and its size; nothing when its status cannot be read.
using Dateistand = std::tuple<std::string, long long, std::uintmax_t>;
std::optional<Dateistand> dateistand(const std::filesystem::path& path);

}  // namespace quarvel

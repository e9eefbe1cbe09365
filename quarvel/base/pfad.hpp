// Path helpers shared by the frame and the readers.
#pragma once

#include <filesystem>
#include <string>

namespace quarvel {

// The extension of a path in lower case (Unicode, as Python's str.lower) with its dot; empty
// text when the name has none. A name that only starts with a dot (".docx") has none.
std::string kleine_endung(const std::filesystem::path& path);

}  // namespace quarvel

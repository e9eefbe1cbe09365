#include "quarvel/base/pfad.hpp"

#include "quarvel/base/text.hpp"

namespace quarvel {

std::string kleine_endung(const std::filesystem::path& path) {
    return text::to_utf8(text::lower(text::from_utf8(path.extension().string())));
}

}  // namespace quarvel

// The per-paragraph character runs a reader hands to the comparison: for each paragraph its
// (text, format) runs, whose texts join to the paragraph text, or nothing for that paragraph.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/engine/formats.hpp"

namespace quarvel::engine {

using AbsatzLaeufe = std::vector<std::optional<std::vector<std::pair<std::u32string, RunFormat>>>>;

}  // namespace quarvel::engine

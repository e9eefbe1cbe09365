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

// The table cells the paragraphs stand in, where a reader knows which cells of the two versions
// are one (the paired rows of a Word table): per paragraph of each version a number its cell
// shares with the paired cell of the other version, 0 outside such cells.
struct Zellpaare {
    std::vector<std::size_t> alt, neu;
};

}  // namespace quarvel::engine

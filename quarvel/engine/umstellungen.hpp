// Reorderings inside one paragraph. For now none is detected.
#pragma once
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// Words moved within their paragraph become move pairs.
void _umstellungen_erkennen(std::vector<DiffParagraph>& paragraphs);

}  // namespace quarvel::engine

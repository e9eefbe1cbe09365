#include "quarvel/engine/umstellungen.hpp"

namespace quarvel::engine {

void _umstellungen_erkennen(std::vector<DiffParagraph>& paragraphs) { (void)paragraphs; }

}  // namespace quarvel::engine

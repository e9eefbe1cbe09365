// Clean-up of recognition noise in the result paragraphs of recognition-tolerant comparisons. For
// now the paragraphs pass unchanged.
#pragma once
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// Word-spacing differences of the recognition become unchanged.
void _wortabstand_ausgleichen(std::vector<DiffParagraph>& paragraphs);
// Changes made of recognition noise alone are withdrawn.
void _suppress_ocr_noise(std::vector<DiffParagraph>& paragraphs);

}  // namespace quarvel::engine

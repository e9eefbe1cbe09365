#include "quarvel/engine/ocrbereinigung.hpp"

namespace quarvel::engine {

void _wortabstand_ausgleichen(std::vector<DiffParagraph>& paragraphs) { (void)paragraphs; }

void _suppress_ocr_noise(std::vector<DiffParagraph>& paragraphs) { (void)paragraphs; }

}  // namespace quarvel::engine

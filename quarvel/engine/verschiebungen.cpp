#include "quarvel/engine/verschiebungen.hpp"

namespace quarvel::engine {

void _detect_moves(std::vector<DiffParagraph>& paragraphs) { (void)paragraphs; }

void _verschiebung_ausdehnen(std::vector<DiffParagraph>& paragraphs) { (void)paragraphs; }

std::set<int> _absatzumstellungen_erkennen(std::vector<DiffParagraph>& paragraphs) {
    (void)paragraphs;
    return {};
}

}  // namespace quarvel::engine

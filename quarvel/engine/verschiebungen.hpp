// Moves across paragraphs: deleted text found again as inserted text elsewhere becomes a numbered
// pair of move segments. For now no move is detected.
#pragma once
#include <set>
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// Pairs deleted and inserted passages into moves.
void _detect_moves(std::vector<DiffParagraph>& paragraphs);
// Extends moves over neighbouring unchanged text.
void _verschiebung_ausdehnen(std::vector<DiffParagraph>& paragraphs);
// Recognises reordered whole paragraphs; the move numbers it protects.
std::set<int> _absatzumstellungen_erkennen(std::vector<DiffParagraph>& paragraphs);

}  // namespace quarvel::engine

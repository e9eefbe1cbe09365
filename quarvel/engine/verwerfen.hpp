// Withdrawal of doubtful moves and of self-cancelling changes. For now nothing is withdrawn.
#pragma once
#include <set>
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// Moves over a short distance become deletion and insertion again.
void _verwerfe_nahe_verschiebungen(std::vector<DiffParagraph>& paragraphs, const std::set<int>& protected_moves,
                                   bool structure_reliable);
// Moves of text that occurs several times are withdrawn.
void _verwerfe_mehrdeutige_verschiebungen(std::vector<DiffParagraph>& paragraphs);
// A deletion and an insertion of the same text side by side become unchanged.
void _verwerfe_identische_paare(std::vector<DiffParagraph>& paragraphs);
// Deleted and inserted paragraph blocks of the same text become unchanged.
void _verwerfe_identische_bloecke(std::vector<DiffParagraph>& paragraphs);
// Paragraphs shown twice (deleted and inserted alike) are shown once.
void _verwerfe_verdoppelte_absaetze(std::vector<DiffParagraph>& paragraphs);

}  // namespace quarvel::engine

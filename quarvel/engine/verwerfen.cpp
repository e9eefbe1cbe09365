#include "quarvel/engine/verwerfen.hpp"

namespace quarvel::engine {

void _verwerfe_nahe_verschiebungen(std::vector<DiffParagraph>& paragraphs, const std::set<int>& protected_moves,
                                   bool structure_reliable) {
    (void)paragraphs, (void)protected_moves, (void)structure_reliable;
}

void _verwerfe_mehrdeutige_verschiebungen(std::vector<DiffParagraph>& paragraphs) { (void)paragraphs; }

void _verwerfe_identische_paare(std::vector<DiffParagraph>& paragraphs) { (void)paragraphs; }

void _verwerfe_identische_bloecke(std::vector<DiffParagraph>& paragraphs) { (void)paragraphs; }

void _verwerfe_verdoppelte_absaetze(std::vector<DiffParagraph>& paragraphs) { (void)paragraphs; }

}  // namespace quarvel::engine

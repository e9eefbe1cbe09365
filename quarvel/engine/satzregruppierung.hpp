// Sentence regrouping and common margins of rewritten passages. For now the paragraphs pass
// unchanged.
#pragma once
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// Gathers scattered changes of one sentence into a whole-sentence rewrite.
void _aenderungen_gruppieren(std::vector<DiffParagraph>& paragraphs);
// Common beginnings and ends of rewrites become unchanged again.
void _gemeinsame_raender_freistellen(std::vector<DiffParagraph>& paragraphs);

}  // namespace quarvel::engine

// Contents lines and neighbouring rewrites. For now the paragraphs pass unchanged.
#pragma once
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// Contents lines whose page number alone changed become unchanged.
void _verwerfe_verzeichnis_seitenzahlen(std::vector<DiffParagraph>& paragraphs);
// Neighbouring rewritten paragraphs are shown as whole rewrites.
void _benachbarte_neufassungen_verfeinern(std::vector<DiffParagraph>& paragraphs);
// Orders the segments of changed contents lines.
void _ordne_verzeichniszeilen(std::vector<DiffParagraph>& paragraphs);

}  // namespace quarvel::engine

#include "quarvel/engine/verzeichniszeilen.hpp"

namespace quarvel::engine {

void _verwerfe_verzeichnis_seitenzahlen(std::vector<DiffParagraph>& paragraphs) { (void)paragraphs; }

void _benachbarte_neufassungen_verfeinern(std::vector<DiffParagraph>& paragraphs) { (void)paragraphs; }

void _ordne_verzeichniszeilen(std::vector<DiffParagraph>& paragraphs) { (void)paragraphs; }

}  // namespace quarvel::engine

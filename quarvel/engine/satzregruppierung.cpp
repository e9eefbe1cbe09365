#include "quarvel/engine/satzregruppierung.hpp"

namespace quarvel::engine {

void _aenderungen_gruppieren(std::vector<DiffParagraph>& paragraphs) { (void)paragraphs; }

void _gemeinsame_raender_freistellen(std::vector<DiffParagraph>& paragraphs) { (void)paragraphs; }

}  // namespace quarvel::engine

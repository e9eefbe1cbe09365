/*
 * Passes its arguments unchanged to the batch code, so the window lists, pairs and orders files by
 * the batch's own rules; the pair count comes from forming the full pairing and taking its size.
 */
#include "quarvel/gui/stapelanbindung.hpp"

#include "quarvel/batch/stapel.hpp"

namespace fs = std::filesystem;

namespace quarvel::gui {

std::vector<fs::path> ordner_dokumente(const fs::path& ordner) { return batch::sammle_dokumente(ordner); }

batch::Paarung paaren(const std::vector<fs::path>& alt, const std::vector<fs::path>& neu) { return batch::paare_bilden(alt, neu); }

std::size_t paare_zaehlen(const std::vector<fs::path>& alt, const std::vector<fs::path>& neu) { return paaren(alt, neu).paare.size(); }

std::vector<fs::path> kette_ordnen(const std::vector<fs::path>& fassungen) { return batch::kette_ordnen(fassungen); }

}  // namespace quarvel::gui

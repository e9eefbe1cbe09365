#include "quarvel/gui/stapelanbindung.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "quarvel/batch/stapel.hpp"

namespace fs = std::filesystem;

namespace quarvel::gui {

std::vector<fs::path> ordner_dokumente(const fs::path& ordner) {
    std::vector<fs::path> dokumente;
    std::error_code ec;
    for (fs::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec))
        if (batch::ist_dokument(it->path())) dokumente.push_back(it->path());
    std::sort(dokumente.begin(), dokumente.end());
    return dokumente;
}

// The folder pairing and the chain ordering of the batch library are not built yet; until they
// are, the window shows no pairs and keeps versions in the order given.
std::size_t paare_zaehlen(const std::vector<fs::path>&, const std::vector<fs::path>&) {
    throw std::runtime_error("batch pairing (paare_bilden) is not built yet");
}

std::vector<fs::path> kette_ordnen(const std::vector<fs::path>&) {
    throw std::runtime_error("chain ordering (kette_ordnen) is not built yet");
}

}  // namespace quarvel::gui

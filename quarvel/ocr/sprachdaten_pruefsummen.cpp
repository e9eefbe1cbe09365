/*
 * Keeps the model digests behind one mutex; a replacement table, once set, hides the empty
 * built-in one entirely instead of being merged with it.
 */
#include "quarvel/ocr/sprachdaten_pruefsummen.hpp"

#include <mutex>

#include "quarvel/plattform/systemwerkzeug.hpp"

namespace quarvel::ocr::sprachdaten {

namespace {

std::mutex sperre;
std::optional<Pruefsummen> ersatz;

const Pruefsummen& eingebaut() {
    static const Pruefsummen tabelle{};
    return tabelle;
}

}  // namespace

// Returns a copy, so the caller's table stays valid when ersatz changes later.
Pruefsummen PRUEFSUMMEN() {
    std::lock_guard<std::mutex> lock(sperre);
    return ersatz ? *ersatz : eingebaut();
}

std::optional<std::string> _erwartete_pruefsumme(const std::string& name) {
    std::lock_guard<std::mutex> lock(sperre);
    const Pruefsummen& t = ersatz ? *ersatz : eingebaut();
    auto it = t.find(name);
    if (it == t.end()) return std::nullopt;
    std::string wert = klein_ascii(getrimmt(it->second));
    // An entry of blanks only counts as no entry, not as a digest.
    if (wert.empty()) return std::nullopt;
    return wert;
}

void _pruefsummen_festlegen(std::optional<Pruefsummen> tabelle) {
    std::lock_guard<std::mutex> lock(sperre);
    ersatz = std::move(tabelle);
}

}  // namespace quarvel::ocr::sprachdaten

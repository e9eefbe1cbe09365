#include "quarvel/ocr/ocr_vision.hpp"

namespace quarvel::ocr::vision {

bool verfuegbar() { return false; }

// Without the frameworks there is nothing to recognise with.
std::vector<Wort> worte(const std::string&, const std::vector<std::string>&) { return {}; }

std::string text(const std::string& bild_bytes, const std::vector<std::string>& sprachen) {
    std::string aus;
    for (const Wort& w : worte(bild_bytes, sprachen)) aus += (aus.empty() ? "" : " ") + w.text;
    return aus;
}

}  // namespace quarvel::ocr::vision

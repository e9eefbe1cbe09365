// The macOS Vision text recognition in the form the recognition engines use: words with their
// boxes and a confidence, the recognised text, and whether it is available. This build carries
// no binding to the macOS frameworks, so the adapter answers "not available" everywhere: no
// words, no text, and nothing is ever loaded.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::ocr::vision {

// The recognition languages handed to Vision when the caller names none.
inline constexpr std::array<std::string_view, 10> SPRACHEN = {"de-DE", "en-US", "fr-FR", "it-IT", "es-ES",
                                                              "pt-PT", "nl-NL", "pl-PL", "tr-TR", "hr-HR"};

// One word: its text, its box (x, y, width, height) in pixels from the top left, and the
// confidence of its line (0 to 1).
struct Wort {
    std::string text;
    std::array<double, 4> box{};
    double sicherheit = 0.0;
};

// Whether the Vision, Quartz and Foundation frameworks could be loaded (decided once).
bool verfuegbar();
// The words of an encoded image; empty when not available, for empty bytes and on any failure.
std::vector<Wort> worte(const std::string& bild_bytes, const std::vector<std::string>& sprachen = {});
// The words of worte joined by single blanks.
std::string text(const std::string& bild_bytes, const std::vector<std::string>& sprachen = {});

}  // namespace quarvel::ocr::vision

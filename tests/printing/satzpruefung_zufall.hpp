// Texts for the self-check tests: words of random letters, so that no 16-character piece of a
// character chain occurs twice and a lost stretch is uncovered exactly over its own length.
#pragma once

#include <random>
#include <string>

#include "quarvel/base/text.hpp"
#include "quarvel/printing/satzpruefung.hpp"

namespace quarvel::printing::testing {

inline std::string zufallstext(std::size_t zeichen, unsigned saat) {
    std::mt19937 zufall(saat);
    std::string s;
    while (s.size() < zeichen) {
        s += static_cast<char>('a' + zufall() % 26);
        if (zufall() % 6 == 0 && s.size() < zeichen) s += ' ';
    }
    return s;
}

// A random text of exactly n kept characters.
inline std::string satz_mit(std::size_t n, unsigned saat) {
    std::string s = zufallstext(2 * n + 20, saat);
    while (zeichenkette(text::from_utf8(s)).size() > n) s.pop_back();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace quarvel::printing::testing

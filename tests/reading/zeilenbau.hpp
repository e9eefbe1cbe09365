// Synthetic page characters for the layout tests: lines of text set in a fixed-pitch font, so
// that a test says exactly where every character stands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/pdf_zeilen.hpp"

namespace quarvel::testing {

struct Satz {
    double size = 10;    // font size and box height
    double breite = 5;   // advance of one character
    const std::string* font = nullptr;
    bool blanks = false;  // blanks become records of their own (as many PDF producers write them)
};

// The characters of text starting at x on a line whose top is top; a blank is a gap of one
// advance (or a record of its own with Satz::blanks).
inline std::vector<reading::Zeilenglied> zeichen(std::string_view utf8, double x, double top, const Satz& s = {}) {
    std::vector<reading::Zeilenglied> aus;
    for (char32_t c : text::from_utf8(utf8)) {
        if (c != U' ' || s.blanks) {
            reading::Zeilenglied g;
            g.text = std::u32string(1, c);
            g.x0 = x;
            g.x1 = x + s.breite;
            g.top = top;
            g.bottom = top + s.size;
            g.size = s.size;
            g.fontname = s.font;
            aus.push_back(std::move(g));
        }
        x += s.breite;
    }
    return aus;
}

// The same characters as the page model's records, appended to ziel.
inline void zeichen_anhaengen(std::vector<reading::Zeichen>& ziel, std::string_view utf8, double x, double top, const Satz& s = {}) {
    for (const reading::Zeilenglied& g : zeichen(utf8, x, top, s)) {
        reading::Zeichen z;
        z.text = g.text;
        z.x0 = g.x0;
        z.x1 = g.x1;
        z.top = g.top;
        z.bottom = g.bottom;
        z.size = g.size;
        ziel.push_back(std::move(z));
    }
}

// Cells of one line: (x, text) pairs.
inline std::vector<reading::Zeilenglied> zellen(std::initializer_list<std::pair<double, std::string_view>> teile, double top,
                                                const Satz& s = {}) {
    std::vector<reading::Zeilenglied> aus;
    for (const auto& [x, t] : teile) {
        auto z = zeichen(t, x, top, s);
        aus.insert(aus.end(), z.begin(), z.end());
    }
    return aus;
}

inline void anhaengen(std::vector<reading::Zeilenglied>& ziel, const std::vector<reading::Zeilenglied>& mehr) {
    ziel.insert(ziel.end(), mehr.begin(), mehr.end());
}

// A recognised word.
inline reading::Zeilenglied wort(std::string_view utf8, double x0, double x1, double top, double conf = 90, double size = 10) {
    reading::Zeilenglied g;
    g.text = text::from_utf8(utf8);
    g.x0 = x0;
    g.x1 = x1;
    g.top = top;
    g.bottom = top + size;
    g.size = size;
    g.ocr_word = true;
    g.conf = conf;
    return g;
}

inline std::vector<std::string> texte(const std::vector<reading::LineFragment>& fs) {
    std::vector<std::string> aus;
    for (const auto& f : fs) aus.push_back(text::to_utf8(f.text));
    return aus;
}

}  // namespace quarvel::testing

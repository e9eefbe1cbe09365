// Pages for the tests of the faithful redline: characters placed exactly (each character one
// record of a fixed advance) for the line and paragraph analysis, and small text PDFs drawn with
// the layout layer's free drawing for the whole build.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/pdf_zeichnen.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/reading/seitenzeichen.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::testing {

inline const std::string SCHRIFT_REGULAER = "ABCDEF+TimesNewRomanPSMT";
inline const std::string SCHRIFT_FETT = "ABCDEF+TimesNewRomanPS-BoldMT";

struct Glyphensatz {
    double size = 10;
    double advance = 5;  // of every character
    bool fett = false;
    bool blanks = false;  // blanks drawn as characters of their own, as some producers do
};

// The characters of a line starting at x whose characters' top is top; a blank is a gap of one
// advance (or a character, with blanks).
inline void zeile(reading::BereinigteSeite& seite, std::string_view utf8, double x, double top, const Glyphensatz& s = {}) {
    for (char32_t c : text::from_utf8(utf8)) {
        if (c != U' ' || s.blanks) {
            reading::Zeichen z;
            z.text = std::u32string(1, c);
            z.x0 = x;
            z.x1 = x + s.advance;
            z.top = top;
            z.bottom = top + s.size;
            z.size = s.size;
            z.fontname = s.fett ? &SCHRIFT_FETT : &SCHRIFT_REGULAER;
            seite.chars.push_back(std::move(z));
        }
        x += s.advance;
    }
}

inline reading::BereinigteSeite a4_seite() { return {595.28, 841.89, {}, nullptr}; }

// A line of a drawn PDF page: text at x with its baseline at y (points from the top).
struct Satzzeile {
    double x = 71;
    double y = 0;
    std::string text;
    double size = 11;
    bool fett = false;
};
struct PdfSeite {
    double breite = 595.28;
    double hoehe = 841.89;
    std::vector<Satzzeile> zeilen;
};

// Draws the pages in Liberation Serif and writes the PDF.
inline void pdf_schreiben(const std::filesystem::path& ziel, const std::vector<PdfSeite>& seiten) {
    pdf_zeichnen::Blatt blatt;
    for (const PdfSeite& s : seiten) {
        blatt.neue_seite(s.breite, s.hoehe);
        for (const Satzzeile& z : s.zeilen) blatt.text(z.x, z.y, z.text, "Liberation Serif", z.size, {}, z.fett);
    }
    write_file(ziel, blatt.abschliessen());
}

}  // namespace quarvel::testing

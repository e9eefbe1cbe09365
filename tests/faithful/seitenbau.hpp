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

// A page of two columns of running text (56 to 286 and 310 to 540 points, 10-point type, lines
// 13 points apart) under a title across the page; the lines of the right column stand versatz
// points lower than those of the left (TeX sets both columns on one grid; LibreOffice sets each
// on its own, often half a line apart). Line i of the left column begins with
// "Links<i>", of the right with "Rechts<i>". Line 5 of the left column reads "Links5 zahlt gern
// sofort" and more words up to the full width; in the revised version (neu) it has lost "gern
// sofort" and is filled up with the next words, so that a redline showing the lost words in the
// line runs past the column's edge.
inline PdfSeite zweispaltige_seite(bool neu, double versatz = 6.5) {
    static const char* const worte[] = {"Pflicht", "Lieferung", "Frist", "Zahlung", "Gewähr", "Mangel", "Haftung", "Kunde",
                                        "Ware", "Preis", "Recht", "Vertrag", "Partei", "Schaden", "Ersatz", "Termin"};
    pdf_zeichnen::Blatt mass;
    mass.neue_seite(100, 100);
    auto zeile = [&](std::string anfang, int i, double breite = 225) {
        std::string z = std::move(anfang);
        for (int k = 0;; ++k) {
            const std::string weiter = z + " " + worte[(i * 7 + k * 3) % std::size(worte)];
            if (mass.textbreite(weiter, "Liberation Serif", 10) > breite) return z;
            z = weiter;
        }
    };
    PdfSeite s;
    s.zeilen.push_back({200, 80, "Zweispaltige Bedingungen", 16, true});
    for (int i = 0; i < 40; ++i) {
        const std::string links = zeile(i != 5 ? "Links" + std::to_string(i) : neu ? "Links5 zahlt" : "Links5 zahlt gern sofort", i);
        s.zeilen.push_back({56, 130.0 + 13 * i, links, 10});
        s.zeilen.push_back({310, 130 + versatz + 13 * i, zeile("Rechts" + std::to_string(i), i + 40), 10});
    }
    return s;
}

}  // namespace quarvel::testing

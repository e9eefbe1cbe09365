// Pages for the tests of the faithful redline: characters placed exactly (each character one
// record of a fixed advance) for the line and paragraph analysis, and small text PDFs drawn with
// the layout layer's free drawing for the whole build.
#pragma once

#include <algorithm>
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

// A price table ruled on every edge (columns at 60, 160, 440 and 530 points), its descriptions
// wrapped over two or three lines and each amount on the first line of its row, written to ziel.
// In the revised version (neu) the support fee is 4,250 instead of 3,750 and the support
// description reads "contract year" instead of "calendar year".
inline void tabellen_pdf(const std::filesystem::path& ziel, bool neu) {
    struct Posten {
        std::string name;
        std::vector<std::string> zeilen;
        std::string betrag;
    };
    const std::vector<Posten> posten = {
        {"Item", {"Description"}, "Fee"},
        {"Licence", {"Licence to use the software on the premises of the", "Licensee for one calendar year"}, "12,000"},
        {"Support", {"Support and maintenance per", neu ? "contract year, with updates and answers" : "calendar year, with updates and answers",
                     "within two working days"}, neu ? "4,250" : "3,750"},
        {"Training", {"Two days of training for up to ten persons at the", "Licensee's offices"}, "2,400"},
        {"Hosting", {"Hosting of the software in the Licensor's data", "centre, including backups and monitoring"}, "1,950"},
        {"Travel", {"Travel costs of the Licensor's staff"}, "at cost"},
    };
    pdf_zeichnen::Blatt blatt;
    blatt.neue_seite(595.28, 841.89);
    blatt.text(60, 80, "Schedule of Fees", "Liberation Serif", 14, {}, true);
    const std::vector<double> x = {60, 160, 440, 530};
    double oben = 100;
    const layout::Farbe schwarz{};
    blatt.linie(x.front(), oben, x.back(), oben, schwarz, 0.5);
    for (const Posten& p : posten) {
        const double unten = oben + 6 + 13.0 * static_cast<double>(p.zeilen.size());
        blatt.text(x[0] + 4, oben + 13, p.name, "Liberation Serif", 10, {});
        for (std::size_t i = 0; i < p.zeilen.size(); ++i) blatt.text(x[1] + 4, oben + 13 + 13.0 * static_cast<double>(i), p.zeilen[i], "Liberation Serif", 10, {});
        blatt.text(x[3] - 4 - blatt.textbreite(p.betrag, "Liberation Serif", 10), oben + 13, p.betrag, "Liberation Serif", 10, {});
        blatt.linie(x.front(), unten, x.back(), unten, schwarz, 0.5);
        oben = unten;
    }
    for (double k : x) blatt.linie(k, 100, k, oben, schwarz, 0.5);
    const std::vector<std::string> fussnote = {
        "All fees are exclusive of value added tax. They are invoiced once a year in advance and are payable within",
        "thirty days of the date of the invoice. Amounts not paid when due bear interest at the statutory rate from",
        "the day after the due date. The Licensor may adjust the fees once a year with three months' notice; the",
        "Licensee may then terminate the agreement for the end of the year. Travel costs are invoiced as incurred",
        "and at cost, against receipts, and only where the Licensee asked for the visit in writing beforehand."};
    for (std::size_t i = 0; i < fussnote.size(); ++i)
        blatt.text(60, oben + 24 + 13.0 * static_cast<double>(i), fussnote[i], "Liberation Serif", 10, {});
    write_file(ziel, blatt.abschliessen());
}

// A table of calls ruled on every edge (columns at 72, 308 and 547 points, as a typesetter sets a
// two-column table on a US letter page): each call's declaration in a fixed-pitch face in the
// left cell, centred in its row, its description in serif type wrapped in the right cell. Both
// cells leave the space around the middle rule free on nearly every line, which looks like the
// gutter of a page of two columns. The first line of the second row's description touches the
// rule above it; the second line of the sfence row ("  const uintptr_t* harts, size_t asid);")
// runs over the middle rule. In the revised version (neu) the range of the second row reads
// "[0, number of harts - 1]." instead of "[0, num_harts()-1].". Written to ziel.
inline void aufruftabelle_pdf(const std::filesystem::path& ziel, bool neu) {
    struct Aufruf {
        std::vector<std::string> links, rechts;
    };
    const std::vector<Aufruf> aufrufe = {
        {{"const char* get_config(void);"}, {"Get pointer to configuration string."}},
        {{"size_t hart_id(void);"}, {"Get ID of current hart, in range", neu ? "[0, number of harts - 1]." : "[0, num_harts()-1]."}},
        {{"int send_ipi(size_t hart_id);"}, {"Send an interprocessor interrupt; returns 0 on", "success or -1 if hart ID is invalid."}},
        {{"bool clear_ipi(void);"}, {"Clear local interprocessor interrupt. Returns 1", "if an IPI was pending, else 0."}},
        {{"void shutdown(void);"}, {"Terminate this supervisor-mode process."}},
        {{"int console_putchar(uint8_t ch);"}, {"Write byte to debug console (blocking); returns", "0 on success, else -1."}},
        {{"int console_getchar(void);"}, {"Read byte from debug console; returns the byte", "on success, or -1 for failure."}},
        {{"void remote_sfence_vm(", "  const uintptr_t* harts, size_t asid);"},
         {"Instruct other harts to execute SFENCE.VM.", "harts points to a bitmask of remote hart IDs;", "NULL indicates all harts. asid holds the",
          "address-space ID; 0 indicates all address spaces."}},
        {{"void remote_fence_i(", "  const uintptr_t* harts);"}, {"Instruct remote harts to execute FENCE.I.", "harts is as with remote_sfence_vm."}},
        {{"int mask_interrupt(int which);"}, {"Disable a PLIC interrupt line. Returns 0 if pre-", "viously disabled, 1 if previously enabled, or -1 if",
                                              "which is invalid."}},
        {{"int unmask_interrupt(int which);"}, {"Enable a PLIC interrupt line. Return value is", "as with mask_interrupt."}},
    };
    pdf_zeichnen::Blatt blatt;
    blatt.neue_seite(612, 792);
    const layout::Farbe schwarz{};
    blatt.text(72, 50, "Volume II: Privileged Architectures", "Liberation Serif", 10, {}, false, true);
    const std::vector<double> x = {72, 308, 547};
    constexpr double zeile = 12.5;
    double oben = 200;
    blatt.linie(x.front(), oben, x.back(), oben, schwarz, 0.4);
    for (const Aufruf& a : aufrufe) {
        const double hoehe = 3 + zeile * static_cast<double>(std::max(a.links.size(), a.rechts.size()));
        // The description's first baseline so close to the rule that its capitals touch it.
        for (std::size_t i = 0; i < a.rechts.size(); ++i)
            blatt.text(x[1] + 6, oben + 8.6 + zeile * static_cast<double>(i), a.rechts[i], "Liberation Serif", 10, {});
        const double links_oben = oben + (hoehe - zeile * static_cast<double>(a.links.size())) / 2;
        for (std::size_t i = 0; i < a.links.size(); ++i)
            blatt.text(x[0] + 6, links_oben + 9 + zeile * static_cast<double>(i), a.links[i], "Liberation Mono", 10, {});
        oben += hoehe;
        blatt.linie(x.front(), oben, x.back(), oben, schwarz, 0.4);
    }
    for (double k : x) blatt.linie(k, 200, k, oben, schwarz, 0.4);
    blatt.text(250, oben + 30, "Table 9.1: Calls.", "Liberation Serif", 10, {});
    write_file(ziel, blatt.abschliessen());
}

}  // namespace quarvel::testing

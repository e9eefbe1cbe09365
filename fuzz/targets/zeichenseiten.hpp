// Pages of synthetic characters for the PDF layout targets: after two bytes that give the page
// width and height, every 8 bytes make one character (position, size, text, font, a recognised
// word now and then), and a byte 0xFF starts a new page. The pages come out as the page stage
// takes them, their characters already turned into line fragments column by column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/reading/pdf_seitenstufe.hpp"

namespace zeichenseiten {

namespace r = quarvel::reading;

// A few texts of every kind the steps look at: letters, digits, blanks, hyphens, markers, bullets.
inline constexpr std::u32string_view ZEICHEN = U"aeinrstAEIRS0123456789 -.:;()§@\t\u00AD\u00B9\u2013\u2022";
inline const std::string SCHRIFTEN[] = {"ABCDEF+Arial-BoldMT", "TimesNewRomanPS-ItalicMT", "Helvetica", ""};

inline r::Zeilenglied glied(const std::uint8_t* b) {
    r::Zeilenglied g;
    g.x0 = (b[0] | (b[1] << 8) & 0x3FF) * 0.75 - 20;
    g.x1 = g.x0 + b[2] * 0.25;
    g.top = (b[3] | (b[4] << 8) & 0x3FF) * 0.85 - 20;
    g.size = (b[5] & 0x1F) * 0.75;
    g.bottom = g.top + (b[5] & 0x80 ? g.size : g.size * 0.6);
    g.text = std::u32string(1, ZEICHEN[b[6] % ZEICHEN.size()]);
    if (b[6] >= 0xF0) g.text += g.text;
    g.fontname = &SCHRIFTEN[b[7] & 3];
    g.ocr_word = (b[7] & 0x30) == 0x30;
    g.conf = (b[7] >> 2) * 1.6 - 1;
    return g;
}

// The characters of at most `hoechstens` pages, page by page; nothing for fewer than two bytes.
inline std::vector<std::vector<r::Zeilenglied>> glieder_je_seite(const std::uint8_t* data, std::size_t size, std::size_t hoechstens) {
    if (size < 2) return {};
    std::vector<std::vector<r::Zeilenglied>> aus(1);
    for (std::size_t i = 2; i + 8 <= size && aus.size() < hoechstens;) {
        if (data[i] == 0xFF) {
            aus.emplace_back();
            ++i;
            continue;
        }
        aus.back().push_back(glied(data + i));
        i += 8;
    }
    return aus;
}

// At most `hoechstens` pages; nothing for fewer than two bytes.
inline std::vector<r::Arbeitsseite> seiten(const std::uint8_t* data, std::size_t size, std::size_t hoechstens) {
    if (size < 2) return {};
    const double breite = 200 + data[0] * 2.0, hoehe = 300 + data[1] * 3.0;
    std::vector<r::Arbeitsseite> aus(1);
    std::vector<r::Zeilenglied> glieder;
    auto abschliessen = [&] {
        aus.back().hoehe = hoehe;
        aus.back().erkannt = !glieder.empty() && glieder.front().ocr_word;
        aus.back().fragmente = r::spalten_fragmente(glieder, breite, hoehe);
        glieder.clear();
    };
    for (std::size_t i = 2; i + 8 <= size && aus.size() < hoechstens;) {
        if (data[i] == 0xFF) {
            abschliessen();
            aus.emplace_back();
            ++i;
            continue;
        }
        glieder.push_back(glied(data + i));
        i += 8;
    }
    abschliessen();
    return aus;
}

}  // namespace zeichenseiten

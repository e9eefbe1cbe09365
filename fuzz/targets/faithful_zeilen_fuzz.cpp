// Foreign characters through the line and paragraph analysis of the faithful redline: the bytes
// become pages of character records (position, size, text, font, now and then a recognised or a
// turned character), which are formed into rows, freed of running heads and grouped into
// paragraphs; every paragraph's text is then split as a contents line and into tokens, and the
// font class and base size are taken. The same rows are grouped once more as the rebuilt document
// groups them (line breaks and indents kept), where every row lands in exactly one paragraph. The
// pages are also formed into rows column by column (with a gutter handed in from elsewhere) and
// with a table of three columns read by its cells.
//
// Layout of the input: two bytes give the page width and height, then every 9 bytes make one
// character; a byte 0xFF starts a new page.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/faithful/schriften.hpp"
#include "quarvel/faithful/zeilen.hpp"
#include "quarvel/frame/diag.hpp"

// The diagnostic log is not part of this target.
void quarvel::stille_ausnahme(std::string_view) noexcept {}

namespace {

namespace r = quarvel::reading;
namespace f = quarvel::faithful;

// Letters, digits, blanks, markers, dot leaders, dashes and hyphens, a section sign, bullets,
// a path's colon and backslash, capitals, sentence ends and closing quotes.
constexpr std::u32string_view ZEICHEN = U"aeinrstEIRSPV0123456789 .-:;()§\\\"\u00AD\u2010\u2011\u2022\u00B7\u2013\u201D\t?!";
const std::string SCHRIFTEN[] = {"ABCDEF+TimesNewRomanPS-BoldMT", "Arial,Italic", "CIDFont+F1", "Calibri", ""};
const quarvel::pdf::Matrix GERADE{1, 0, 0, 1};
const quarvel::pdf::Matrix SCHRAEG{0.7, 0.7, -0.7, 0.7};

r::Zeichen zeichen(const std::uint8_t* b) {
    r::Zeichen z;
    z.x0 = (b[0] | ((b[1] & 0x03) << 8)) * 0.7 - 10;
    z.x1 = z.x0 + (b[2] & 0x3F) * 0.3;
    z.top = (b[3] | ((b[4] & 0x03) << 8)) * 0.85 - 10;
    z.size = (b[5] & 0x3F) * 0.5;
    z.bottom = z.top + (b[5] & 0x80 ? z.size : z.size * 0.6);
    z.text = std::u32string(1, ZEICHEN[b[6] % ZEICHEN.size()]);
    if (b[6] >= 0xF8) z.text.clear();
    z.fontname = &SCHRIFTEN[b[7] % std::size(SCHRIFTEN)];
    z.matrix = (b[8] & 0x0F) == 0x0F ? &SCHRAEG : &GERADE;
    if (b[8] & 0x10) z.ocr_word = true;
    return z;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::vector<r::BereinigteSeite> seiten(1);
    auto seite_beginnen = [&] {
        seiten.back().width = 200 + data[0] * 2.5;
        seiten.back().height = data[1] & 0x80 ? seiten.back().width * 0.7 : 300 + data[1] * 4.0;
    };
    seite_beginnen();
    for (std::size_t i = 2; i + 9 <= size && seiten.size() <= 8;) {
        if (data[i] == 0xFF) {
            seiten.emplace_back();
            seite_beginnen();
            ++i;
            continue;
        }
        seiten.back().chars.push_back(zeichen(data + i));
        i += 9;
    }
    f::Zeilenbau bau;
    bau.spalten = true;
    bau.fremde_rinnen = {{seiten.front().width * (0.3 + data[1] % 40 / 100.0), seiten.front().width}};
    r::Tabellengitter gitter;
    const double links = data[0] % 50, mitte = links + 40 + data[1] % 60, rechts = mitte + 80;
    for (double oben = 10; oben < seiten.front().height; oben += 4 + (data[static_cast<std::size_t>(oben) % size] % 6) * 9)
        gitter.zeilen.push_back({{links, oben, mitte, oben + 40}, {mitte, oben, rechts, oben + 40}, {rechts, oben, 600, oben + 40}});
    gitter.bbox = {links, 10, 600, seiten.front().height};
    bau.gitter.assign(seiten.size(), {gitter});
    f::_classify(f::_zeilen_aus_zeichen(seiten, bau));
    const auto zeilen = f::_zeilen_aus_zeichen(seiten);
    const auto absaetze = f::_classify(zeilen);
    for (const f::Absatz& a : absaetze) {
        f::_toc_split(a.text);
        const auto [tokens, gaps] = f::_toks(a.text);
        if (tokens.size() != gaps.size()) __builtin_trap();
    }
    f::_dominant_font_and_size(absaetze);
    // As the rebuilt document groups them: the rows keep their breaks and indents, fixed-pitch rows
    // stay rows, a row in the top band ends the paragraph before it. No row is lost or doubled.
    const auto wiederaufbau = f::_classify(f::_zeilen_aus_zeichen(seiten, {.kopf_fuss = false, .hochzahlen = true}),
                                           {std::vector<std::vector<double>>(seiten.size()), true, true, true});
    std::size_t zeilenzahl = 0, zusammen = 0;
    for (const auto& s : f::_zeilen_aus_zeichen(seiten, {.kopf_fuss = false, .hochzahlen = true})) zeilenzahl += s.zeilen.size();
    for (const f::Absatz& a : wiederaufbau) zusammen += 1 + a.contxs.size();
    if (zusammen != zeilenzahl) __builtin_trap();
    return 0;
}

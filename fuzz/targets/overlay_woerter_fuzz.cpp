// Foreign characters through the word and line collection of the overlay redline: the bytes
// become pages of character records (position, size, text, font) and small pictures, which are
// formed into lines of words with their outline-number pictures, freed of running heads and
// page numbers and joined at hyphenated line ends; every line is split into cells and its words
// are tested as markers; then the revised side is marked against the old one by the direct word
// comparison (half the pages each), and once more from a comparison result made of the revised
// side's own lines, each word's segment kind taken from the input bytes.
//
// Layout of the input: two bytes give the page width and height, then every 9 bytes make one
// character (its last byte the descent; a first byte 0xFE makes the next 8 bytes a picture); a
// byte 0xFF starts a new page.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/faithful/overlay_markierung.hpp"
#include "quarvel/faithful/overlay_woerter.hpp"
#include "quarvel/frame/diag.hpp"

// The diagnostic log is not part of this target.
void quarvel::stille_ausnahme(std::string_view) noexcept {}

namespace {

namespace r = quarvel::reading;
namespace f = quarvel::faithful;

// Letters, digits, blanks, markers, hyphens, bullets, superscripts, daggers and stars.
constexpr std::u32string_view ZEICHEN = U"aeinrstuEIRSPV0123456789 .-()\u00AD\u2010\u2022\u00B7\u00B2\u2020*\t";
const std::string SCHRIFTEN[] = {"ABCDEF+TimesNewRomanPS-BoldMT", "Arial,Italic", "CIDFont+F1", "Calibri", ""};

r::Zeichen zeichen(const std::uint8_t* b) {
    r::Zeichen z;
    z.x0 = (b[0] | ((b[1] & 0x03) << 8)) * 0.7 - 10;
    z.x1 = z.x0 + (b[2] & 0x3F) * 0.3;
    z.top = (b[3] | ((b[4] & 0x03) << 8)) * 0.85 - 10;
    z.size = (b[5] & 0x3F) * 0.5;
    z.bottom = z.top + (b[5] & 0x80 ? z.size : z.size * 0.6);
    z.text = std::u32string(1, ZEICHEN[b[6] % ZEICHEN.size()]);
    z.fontname = &SCHRIFTEN[b[7] % std::size(SCHRIFTEN)];
    z.unterlaenge = static_cast<float>((b[8] & 0x3F) * 0.3 - 2.0);  // also below 0 and beyond the box
    return z;
}

quarvel::pdf::Bild bild(const std::uint8_t* b) {
    quarvel::pdf::Bild p;
    p.x0 = (b[0] | ((b[1] & 0x03) << 8)) * 0.7 - 10;
    p.x1 = p.x0 + b[2] * 0.3;
    p.top = (b[3] | ((b[4] & 0x03) << 8)) * 0.85 - 10;
    p.bottom = p.top + b[5] * 0.2;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    struct Roh {
        std::vector<r::Zeichen> zeichen;
        std::vector<quarvel::pdf::Bild> bilder;
    };
    std::vector<Roh> roh(1);
    for (std::size_t i = 2; i + 9 <= size && roh.size() <= 8;) {
        if (data[i] == 0xFF) {
            roh.emplace_back();
            ++i;
            continue;
        }
        if (data[i] == 0xFE)
            roh.back().bilder.push_back(bild(data + i + 1));
        else
            roh.back().zeichen.push_back(zeichen(data + i));
        i += 9;
    }
    const double w = 200 + data[0] * 2.5;
    const double h = data[1] & 0x80 ? w * 0.7 : 300 + data[1] * 4.0;
    f::OverlayDokument alt, neu;
    for (std::size_t s = 0; s < roh.size(); ++s) {
        f::OverlaySeite seite{w, h, f::_seitenzeilen(roh[s].zeichen, roh[s].bilder)};
        for (const f::OverlayZeile& z : seite.lines) {
            if (z.words.empty() || z.bottom < z.top) __builtin_trap();
            if (!(z.grundlinie >= z.top && z.grundlinie <= z.bottom)) __builtin_trap();
            std::size_t n = 0;
            for (const auto& zelle : f::_zellen(z.words, z.size)) {
                if (zelle.empty()) __builtin_trap();
                n += zelle.size();
            }
            if (n != z.words.size()) __builtin_trap();
            for (const f::OverlayWort& wort : z.words) {
                f::_ist_fussnotenmarke(wort, z.size);
                f::_ist_gliederungsmarke(wort.t);
                f::_loeschgroesse(wort.size, z.size);
            }
        }
        (s % 2 ? neu : alt).seiten.push_back(std::move(seite));
    }
    for (f::OverlayDokument* d : {&alt, &neu}) {
        f::_kopf_fuss_entfernen(d->seiten);
        f::_trennstriche_zusammenfuehren(d->seiten);
    }
    const f::AlteWoerter alte = f::_old_word_list(alt, {});
    f::woerter_markieren(neu, {}, alte, nullptr);
    for (const auto& s : neu.seiten)
        for (const auto& z : s.lines)
            for (const auto& wort : z.words) f::_woerter_mit_umbruch(wort._del);

    static const char* const ARTEN[] = {"equal", "equal", "equal", "insert", "delete", "move_from", "move_to"};
    quarvel::engine::CompareResult ergebnis;
    std::size_t k = 0;
    for (const auto& s : neu.seiten)
        for (const auto& z : s.lines) {
            quarvel::engine::DiffParagraph p;
            for (const auto& wort : z.words) {
                quarvel::engine::Segment seg;
                seg.op = ARTEN[data[k++ % size] % std::size(ARTEN)];
                seg.text = wort.t + U" ";
                p.segments.push_back(std::move(seg));
            }
            ergebnis.paragraphs.push_back(std::move(p));
        }
    f::woerter_markieren(neu, {}, alte, &ergebnis);
    for (const auto& s : neu.seiten)
        for (const auto& z : s.lines)
            for (const auto& wort : z.words)
                if (wort._absatz < 0 || static_cast<std::size_t>(wort._absatz) > ergebnis.paragraphs.size()) __builtin_trap();
    return 0;
}

// Foreign strokes and characters through the table finder of the PDF-to-Word reconstruction: the
// bytes become a page of lines, rectangles and curves (now and then slanted, zero-length,
// overlapping or far outside the page) and of character boxes; the tables are searched with the
// page's strokes and again with explicit vertical boundaries taken from the bytes (some shapes
// filled white, which make no edges), every table's text is extracted and its slots joined into
// columns, each table's rows are joined to the one before as its continuation on the next page,
// tables ruled between their rows only are given columns from the characters' white space, and the
// page's words are taken with two tolerances.
//
// Layout of the input: the first byte chooses how many bytes of the rest are strokes (the rest
// are characters); every 7 bytes make one stroke, every 6 bytes one character.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quarvel/faithful/tabellenfinder.hpp"

namespace {

namespace f = quarvel::faithful;
namespace r = quarvel::reading;

double lage(std::uint8_t a, std::uint8_t b) { return (a | ((b & 0x03) << 8)) * 0.8 - 20; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t striche = std::min<std::size_t>(size - 1, static_cast<std::size_t>(data[0]) * 7);
    f::Seitenstriche s{595, 842, {}, {}, {}};
    std::vector<double> senkrechte;
    static const quarvel::pdf::Farbe weiss{1, 1, 1};
    for (std::size_t i = 1; i + 7 <= 1 + striche; i += 7) {
        const std::uint8_t* b = data + i;
        quarvel::pdf::Form form;
        form.x0 = lage(b[0], b[1]);
        form.top = lage(b[2], b[3]);
        const int art = b[6] % 4;
        const double laenge = b[4] * 2.5, dicke = (b[5] % 8) * 0.5;
        if (b[6] & 0x10) {
            form.fuellung = true;
            form.fuellfarbe = &weiss;
            form.strich = (b[6] & 0x20) != 0;
        }
        form.x1 = form.x0 + (art == 1 ? dicke : laenge);
        form.bottom = form.top + (art == 0 ? dicke : laenge);
        if (art == 3) {
            form.punkte = {{form.x0, form.top}, {form.x1, form.top}, {form.x1, form.bottom}, {form.x0, form.bottom}};
            s.curves.push_back(form);
        } else if (art == 2) {
            s.rects.push_back(form);
        } else {
            if (b[5] & 0x80) form.bottom = form.top;  // a flat line
            s.lines.push_back(form);
        }
        if (b[5] & 0x40) senkrechte.push_back(form.x0);
    }
    std::vector<r::Zeichen> zeichen;
    for (std::size_t i = 1 + striche; i + 6 <= size; i += 6) {
        const std::uint8_t* b = data + i;
        r::Zeichen z;
        z.x0 = lage(b[0], b[1]);
        z.x1 = z.x0 + (b[4] & 0x1F) * 0.4;
        z.top = lage(b[2], b[3]);
        z.bottom = z.top + (b[4] >> 5) * 2.0;
        z.size = z.bottom - z.top;
        z.text = std::u32string(1, b[5] % 3 == 0 ? U' ' : static_cast<char32_t>(U'a' + b[5] % 26));
        zeichen.push_back(z);
    }
    f::Tabellensuche explizit;
    explizit.senkrechte = senkrechte;
    if (size % 2) explizit.senkrecht_bereich = std::pair(lage(data[size - 1], 0), lage(data[size - 1], 3));
    std::vector<std::vector<std::optional<std::u32string>>> vorher;
    std::vector<double> vorher_kanten;
    for (const f::Tabellensuche& e : {f::Tabellensuche{}, explizit})
        for (f::GefundeneTabelle& t : f::tabellen_finden(s, e)) {
            auto raster = f::tabelle_extrahieren(t, zeichen, 1.5);
            if (raster.size() != t.zeilen.size()) __builtin_trap();
            f::spalten_zusammenlegen(t, raster);
            if (raster.size() != t.zeilen.size()) __builtin_trap();
            for (std::size_t r = 0; r < raster.size(); ++r)
                if (raster[r].size() != t.zeilen[r].size()) __builtin_trap();
            const std::vector<double> kanten = f::spaltenkanten(t);
            (void)f::gleiche_spalten(kanten, vorher_kanten);
            const std::size_t n = vorher.size() + raster.size();
            const f::Anschluss a = f::fortsetzung_anfuegen(vorher, raster);
            if (vorher.size() + a.kopf_wiederholt + a.zeile_geteilt != n) __builtin_trap();
            vorher_kanten = kanten;
        }
    const f::Reihentabellen geteilt = f::reihentabellen_teilen(s, f::tabellen_finden(s, {}), zeichen);
    for (f::GefundeneTabelle t : geteilt.tabellen) {
        auto raster = f::tabelle_extrahieren(t, zeichen, 1.5);
        if (raster.size() != t.zeilen.size()) __builtin_trap();
        f::spalten_zusammenlegen(t, raster);
        for (std::size_t r = 0; r < raster.size(); ++r)
            if (raster[r].size() != t.zeilen[r].size()) __builtin_trap();
    }
    (void)f::woerter(zeichen);
    (void)f::woerter(zeichen, 0.5);
    return 0;
}

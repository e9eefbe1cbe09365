/*
 * Draws coloured bars left of text that carries change colours. bar_paragraph and bar_table only
 * store a hook in nachher; the drawing happens when that hook receives the canvas and the laid-out
 * geometry. The hook reads the colours back from the laid-out stretches, turns them into bar
 * values and hands these through balken to the engine's drawing routine, whose calls Balkenflaeche
 * translates for the page.
 */
#include "quarvel/reports/pdf_balken.hpp"

#include <algorithm>
#include <array>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"

namespace quarvel::reports {

namespace {

// A stable key of the diagnostic log (the number is part of the key, not a line number).
constexpr std::string_view ORT_BALKEN_ZEICHNEN = "output_pdf.draw:169";

using layout::Farbe;

// The six change colours a bar recognises in text.
const std::array<std::string_view, 6> AENDERUNGSFARBEN = {engine::COLOR_DELETE, engine::COLOR_INSERT,
                                                          engine::COLOR_MOVE,   engine::COLOR_FORMAT,
                                                          engine::COLOR_NUMBERING, engine::COLOR_STYLECHANGE};

// Compares colours, not strings, and tries the six built-in ones first. Entries of zusatz need six
// hexadecimal digits: farbe turns anything else into black, which would then match black text.
std::optional<std::string> aenderungsfarbe(const std::optional<Farbe>& f, const std::vector<std::string>& zusatz = {}) {
    if (!f) return std::nullopt;
    for (std::string_view hex : AENDERUNGSFARBEN)
        if (farbe(hex) == *f) return std::string(hex);
    for (const std::string& hex : zusatz)
        if (farbe(hex) == *f) return hex;
    return std::nullopt;
}

// The engine's bar drawing on a page of the layout layer (whose y axis counts from the top).
class Balkenflaeche : public engine::Canvas {
public:
    explicit Balkenflaeche(layout::Leinwand& l) : l_(l) {}
    void save_state() override { l_.speichern(); }
    void restore_state() override { l_.wiederherstellen(); }
    void set_line_width(double width) override { l_.linienbreite(width); }
    void set_stroke_color(const engine::Rgb& c) override { l_.strichfarbe({c.r, c.g, c.b}); }
    // The engine counts y from the bottom edge, so each y is mirrored at the page height: on a
    // page 800 pt high, 700 becomes 100. balken_auf_leinwand mirrors its top-based values the
    // other way beforehand.
    void line(double x1, double y1, double x2, double y2) override {
        l_.linie(x1, l_.seitenhoehe() - y1, x2, l_.seitenhoehe() - y2);
    }

private:
    layout::Leinwand& l_;
};

// One bar at 12 pt left of x from oben to unten (from the page's top), as artifact content.
void balken(layout::Leinwand& l, double x, double oben, double unten, const std::vector<std::string>& werte) {
    balken_auf_leinwand(l, x - 12, oben, unten, werte);
}

void texte_sammeln(const layout::Baustein& b, std::vector<const layout::Stueck*>& aus) {
    if (const auto* a = dynamic_cast<const layout::Absatz*>(&b))
        for (const auto& s : a->text()) aus.push_back(&s);
}

}  // namespace

void balken_auf_leinwand(layout::Leinwand& l, double x, double oben, double unten, const std::vector<std::string>& werte) {
    Balkenflaeche flaeche(l);
    engine::balken_zeichnen(flaeche, x, l.seitenhoehe() - oben, l.seitenhoehe() - unten, werte);
}

std::optional<std::string> bar_color_for(const engine::DiffParagraph& paragraph) { return engine::balkenfarbe(paragraph); }

std::vector<std::string> hexwerte(std::string_view f) {
    if (!f.empty() && f.front() == '#') f.remove_prefix(1);
    // Tested before the general case because the mixed value is itself a readable colour and would
    // otherwise come back as a single plain one.
    if (text::to_utf8(text::upper(text::from_utf8(f))) == BAR_MIXED)
        return {std::string(engine::COLOR_DELETE), std::string(engine::COLOR_INSERT)};
    if (!Farbe::aus_hex(f)) return {std::string(engine::COLOR_FORMAT)};
    return {text::to_utf8(text::upper(text::from_utf8(f)))};
}

std::optional<std::vector<std::optional<std::string>>> zeilenfarben(const layout::Absatzbild& bild,
                                                                    const std::vector<std::string>& zusatzfarben) {
    std::vector<std::optional<std::string>> farben;
    bool eine = false;
    for (const auto& zeile : bild.zeilen) {
        std::optional<std::string> f;
        for (const layout::Stueck* s : zeile) {
            const auto a = aenderungsfarbe(s->zeichen.farbe, zusatzfarben);
            if (!a) continue;
            // The first change colour sets the line's colour and a different one turns it mixed:
            // red, blue, blue gives red, then mixed, and stays mixed.
            if (!f) f = a;
            else if (*f != *a) f = std::string(BAR_MIXED);
        }
        eine = eine || f.has_value();
        farben.push_back(std::move(f));
    }
    if (!eine) return std::nullopt;
    return farben;
}

void bar_paragraph(layout::Absatz& absatz, std::string bar_farbe, Balkenart art) {
    // The hook owns its colour and options, since it runs after this function has returned.
    // Assigning it replaces a hook set earlier.
    absatz.nachher = [bar_farbe = std::move(bar_farbe), art = std::move(art)](layout::Leinwand& l,
                                                                            const layout::Absatzbild& bild) {
        l.artefakt_beginn();
        l.speichern();
        try {
            const double h = bild.hoehe;
            const double L = bild.zeilenabstand;
            const auto farben = zeilenfarben(bild, art.zusatzfarben);
            // Without a coloured line, or without a line pitch to place bars by, one bar spans the
            // whole paragraph. nur_zeilen suppresses it only in the first case.
            if (!farben || L <= 0) {
                if (farben || !art.nur_zeilen) balken(l, bild.x, bild.y - 1, bild.y + h + 1, hexwerte(bar_farbe));
            } else {
                const std::size_t n = farben->size();
                for (std::size_t i = 0; i < n;) {
                    if (!(*farben)[i]) {
                        ++i;
                        continue;
                    }
                    // The run grows over every coloured line whatever its colour, so a red line
                    // followed by a blue one shares a single red bar.
                    std::size_t j = i;
                    while (j + 1 < n && (*farben)[j + 1]) ++j;
                    const double oben = std::max(bild.y - 1, bild.y + static_cast<double>(i) * L - 1);
                    const double unten = std::min(bild.y + h + 1, bild.y + static_cast<double>(j + 1) * L + 1);
                    balken(l, bild.x, oben, unten, hexwerte(*(*farben)[i]));
                    i = j + 1;
                }
            }
        } catch (const std::exception&) {
            // The exception ends here so that the graphics state and the artifact section are
            // still closed below.
            stille_ausnahme(ORT_BALKEN_ZEICHNEN);
        }
        l.wiederherstellen();
        l.artefakt_ende();
    };
}

std::vector<std::string> zeilenwerte(const layout::Tabellenzeile& zeile) {
    std::vector<const layout::Stueck*> stuecke;
    for (const auto& zelle : zeile)
        for (const auto& b : zelle.inhalt) texte_sammeln(*b, stuecke);
    bool ins = false, del = false, move = false, fmt = false;
    for (const layout::Stueck* s : stuecke) {
        const auto a = aenderungsfarbe(s->zeichen.farbe);
        if (!a) continue;
        ins = ins || *a == engine::COLOR_INSERT;
        del = del || *a == engine::COLOR_DELETE;
        move = move || *a == engine::COLOR_MOVE;
        fmt = fmt || *a == engine::COLOR_FORMAT;
    }
    // Numbering and style colours set no flag, so a row with only those gets no bar. fmt is not
    // passed on: three false flags reach balken_hexwerte only when a format change is the sole
    // flagged one.
    if (!ins && !del && !move && !fmt) return {};
    return engine::balken_hexwerte(ins, del, move);
}

void bar_table(layout::Tabelle& tabelle) {
    tabelle.nachher = [](layout::Leinwand& l, const layout::Tabellenbild& bild) {
        // Row i lies between grenzen[i] and grenzen[i + 1], so fewer than two borders enclose no
        // row.
        if (bild.grenzen.size() < 2) return;
        l.artefakt_beginn();
        l.speichern();
        try {
            for (std::size_t i = 0; i < bild.zeilen.size() && i + 1 < bild.grenzen.size(); ++i) {
                const auto werte = zeilenwerte(*bild.zeilen[i]);
                if (!werte.empty() && bild.grenzen[i + 1] > bild.grenzen[i])
                    balken(l, bild.x, bild.grenzen[i], bild.grenzen[i + 1], werte);
            }
        } catch (const std::exception&) {
            stille_ausnahme("output_pdf._BarTable.draw");
        }
        l.wiederherstellen();
        l.artefakt_ende();
    };
}

}  // namespace quarvel::reports

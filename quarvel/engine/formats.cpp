/*
 * Decides when two formats count as equal, supplies the effective look of a paragraph, and turns
 * change colours into a drawn bar. The colour path runs from the change flags to a list of
 * hexadecimal strings, which balken_zeichnen parses one at a time just before drawing each stroke.
 * Apart from that drawing, the functions compute values without changing anything.
 */
#include "quarvel/engine/formats.hpp"

namespace quarvel::engine {

RunFormat::Key RunFormat::key() const {
    // The order must match Key. Several neighbours share a type, so swapping two of them would
    // still compile.
    return {bold, italic, underline, strike, highlight, color, superscript, subscript, size_halfpt, font, zeichenvorlage};
}

bool operator==(const RunFormat& a, const RunFormat& b) {
    // The two direct flags are compared on top of the key, so two formats may be unequal although
    // their characters join into one run.
    return a.key() == b.key() && a.size_direkt == b.size_direkt && a.font_direkt == b.font_direkt;
}

int ParaFormat::effective_size_halfpt(int dflt) const {
    if (size_halfpt) return size_halfpt;
    switch (heading) {
        case 1: return 32;
        case 2: return 28;
        case 3: return 24;
        default: return dflt;
    }
}

bool ParaFormat::effective_bold() const { return bold || heading > 0; }

bool operator==(const ParaFormat& a, const ParaFormat& b) {
    // Both lists must name the same fields in the same order; a new field missing from them would
    // change without being noticed.
    return std::tie(a.heading, a.bold, a.italic, a.underline, a.size_halfpt, a.font, a.align, a.indent_twips,
                    a.hanging_twips, a.first_line_twips, a.list_id, a.list_level, a.style) ==
           std::tie(b.heading, b.bold, b.italic, b.underline, b.size_halfpt, b.font, b.align, b.indent_twips,
                    b.hanging_twips, b.first_line_twips, b.list_id, b.list_level, b.style);
}

std::vector<std::string> balken_hexwerte(bool hat_ins, bool hat_del, bool hat_move, std::string_view sonst) {
    if (hat_move) return {std::string(COLOR_MOVE)};
    if (hat_ins && hat_del) return {std::string(COLOR_DELETE), std::string(COLOR_INSERT)};
    if (hat_ins) return {std::string(COLOR_INSERT)};
    if (hat_del) return {std::string(COLOR_DELETE)};
    return {std::string(sonst.empty() ? COLOR_FORMAT : sonst)};
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Rgb rgb_aus_hex(std::string_view hex) {
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6) throw FarbwertUngueltig("colour is not six hexadecimal digits");
    double parts[3];
    for (int k = 0; k < 3; ++k) {
        const int hi = hex_digit(hex[2 * k]);
        const int lo = hex_digit(hex[2 * k + 1]);
        if (hi < 0 || lo < 0) throw FarbwertUngueltig("colour is not six hexadecimal digits");
        // "C0" gives 12 * 16 + 0 = 192, so 192 / 255, about 0.753. The floating divisor keeps the
        // fraction.
        parts[k] = (hi * 16 + lo) / 255.0;
    }
    return {parts[0], parts[1], parts[2]};
}

void balken_zeichnen(Canvas& canvas, double x, double oben, double unten, const std::vector<std::string>& hexwerte,
                     double staerke) {
    if (hexwerte.empty()) return;
    // The destructor restores the canvas on leaving the function, also when rgb_aus_hex throws
    // halfway through the strokes. Copying is deleted because a copy would restore a second time.
    struct Zustand {
        Canvas& c;
        explicit Zustand(Canvas& cv) : c(cv) { c.save_state(); }
        ~Zustand() { c.restore_state(); }
        Zustand(const Zustand&) = delete;
        Zustand& operator=(const Zustand&) = delete;
    } zustand(canvas);
    const double n = static_cast<double>(hexwerte.size());
    const double breite = staerke / n;
    // Centre of the leftmost stroke. With two colours and a width of 2.2, each stroke is 1.1 wide
    // and the centres lie at x - 0.55 and x + 0.55, so the bar spans x - 1.1 to x + 1.1.
    const double erste = x - (staerke - breite) / 2;
    canvas.set_line_width(breite);
    for (std::size_t i = 0; i < hexwerte.size(); ++i) {
        canvas.set_stroke_color(rgb_aus_hex(hexwerte[i]));
        const double xi = erste + static_cast<double>(i) * breite;
        canvas.line(xi, oben, xi, unten);
    }
}

}  // namespace quarvel::engine

// Plain strings: texts placed glyph by glyph from a table of glyphs and advances per font, and
// wrapped by the same advances, so that a table of many thousand cells is drawn without a layout
// per cell; what the table cannot serve is set by pango. Widths are measured the same way outside
// a build.
#include <glib.h>

#include "quarvel/base/layout_intern.hpp"

namespace quarvel::layout {

namespace {

// Code points below this bound are cached in a flat vector indexed by the code point, those from
// it on in a map. It lies after Greek and Cyrillic, so the flat part serves those too.
constexpr char32_t LATEIN_ENDE = 0x0530;

// Characters whose glyph is placed alone at its advance with the same result as shaping:
// no combining marks, joiners, invisible controls, right-to-left or complex scripts.
bool einfach(char32_t z) {
    // Tab and line feed fail the first test, so a text with a line break in it is left to pango.
    if (z < 0x20 || (z >= 0x7F && z < 0xA0) || z == 0xAD) return false;
    if (z < 0x0300) return true;
    if (z < 0x0370) return false;  // combining diacritical marks
    if (z < LATEIN_ENDE) return !(z >= 0x0483 && z <= 0x0489);
    if (z >= 0x1E00 && z < 0x2000) return true;
    // What lies between these ranges reaches the last return and fails there: U+200B, for one, is
    // past 0x2000 but short of 0x2010, so its text goes to pango.
    if (z >= 0x2010 && z < 0x2028) return true;
    if (z >= 0x2030 && z < 0x205F) return true;
    if (z >= 0x20A0 && z < 0x20C0) return true;
    if (z >= 0x2100 && z < 0x2300) return true;
    return z >= 0x25A0 && z < 0x2600;
}

}  // namespace

Glyphentabelle::Glyphentabelle(PangoContext* kontext, PangoFontDescription* schrift)
    : schrift_(pango_context_load_font(kontext, schrift)) {
    // The scaled font is borrowed from schrift_, so it is not destroyed here and lives as long as
    // that font does. A null skaliert_ makes glyphen and umbrechen return false, which sends their
    // callers to pango.
    if (schrift_ && PANGO_IS_CAIRO_FONT(schrift_)) skaliert_ = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(schrift_));
    if (skaliert_ && cairo_scaled_font_status(skaliert_) != CAIRO_STATUS_SUCCESS) skaliert_ = nullptr;
}

Glyphentabelle::~Glyphentabelle() {
    if (schrift_) g_object_unref(schrift_);
}

// Looks a character up once per table and keeps the answer even when there is none: an entry with
// glyph 0 tells glyphen and umbrechen to give up on the text. Needs a non-null skaliert_, which
// both check first.
const Glyphentabelle::Eintrag& Glyphentabelle::eintrag(char32_t zeichen) {
    const bool latein = zeichen < LATEIN_ENDE;
    if (latein) {
        if (latein_.empty()) {
            latein_.resize(LATEIN_ENDE);
            // Tells a character not yet looked up from one looked up without a usable glyph, which
            // the entry alone could not.
            latein_da_.assign(LATEIN_ENDE, false);
        }
        if (latein_da_[zeichen]) return latein_[zeichen];
    } else if (const auto t = weitere_.find(zeichen); t != weitere_.end()) {
        return t->second;
    }
    Eintrag e;
    char utf8[8];
    const int laenge = g_unichar_to_utf8(static_cast<gunichar>(zeichen), utf8);
    cairo_glyph_t* gl = nullptr;
    int anzahl = 0;
    // With gl null, cairo allocates the array itself, hence the cairo_glyph_free below. Index 0 is
    // the font's missing glyph; that, or a result of more than one glyph, leaves e as it was.
    if (cairo_scaled_font_text_to_glyphs(skaliert_, 0, 0, utf8, laenge, &gl, &anzahl, nullptr, nullptr, nullptr) ==
            CAIRO_STATUS_SUCCESS &&
        anzahl == 1 && gl[0].index != 0) {
        cairo_text_extents_t ausmass;
        cairo_scaled_font_glyph_extents(skaliert_, gl, 1, &ausmass);
        e = {gl[0].index, ausmass.x_advance};
    }
    cairo_glyph_free(gl);
    if (latein) {
        latein_[zeichen] = e;
        latein_da_[zeichen] = true;
        return latein_[zeichen];
    }
    return weitere_.emplace(zeichen, e).first->second;
}

// Places the text from (x, y) on the baseline by summing advances: with x = 10 and advances 5 and
// 6 the glyphs stand at 10 and 15 and breite becomes 11. On false, breite is untouched and aus may
// hold the glyphs before the failing character, so neither may be used.
bool Glyphentabelle::glyphen(std::string_view text, double x, double y, std::vector<cairo_glyph_t>& aus,
                             double& breite) {
    aus.clear();
    if (!skaliert_) return false;
    double vorschub = 0;
    const char* p = text.data();
    const char* ende = text.data() + text.size();
    while (p < ende) {
        const gunichar z = g_utf8_get_char_validated(p, ende - p);
        if (z == static_cast<gunichar>(-1) || z == static_cast<gunichar>(-2) || !einfach(z)) return false;
        const Eintrag& e = eintrag(z);
        if (e.glyphe == 0) return false;
        aus.push_back({e.glyphe, x + vorschub, y});
        vorschub += e.vorschub;
        p = g_utf8_next_char(p);
    }
    breite = vorschub;
    return true;
}

// Returns lines as byte ranges into text, with the blanks at a break belonging to neither line. On
// true there is at least one line, even for an empty text; on false aus is empty and the caller
// has to ask pango.
bool Glyphentabelle::umbrechen(std::string_view text, double breite, std::vector<Zeile>& aus) {
    aus.clear();
    if (!skaliert_) return false;
    // The characters with their byte offsets and advances.
    struct Zeichen {
        std::size_t von, bis;
        char32_t z;
        double vorschub;
    };
    std::vector<Zeichen> zeichen;
    const char* anfang = text.data();
    const char* ende = anfang + text.size();
    for (const char* p = anfang; p < ende; p = g_utf8_next_char(p)) {
        const gunichar z = g_utf8_get_char_validated(p, ende - p);
        if (z == static_cast<gunichar>(-1) || z == static_cast<gunichar>(-2) || !einfach(z)) return false;
        const Eintrag& e = eintrag(z);
        if (e.glyphe == 0) return false;
        const auto von = static_cast<std::size_t>(p - anfang);
        zeichen.push_back({von, static_cast<std::size_t>(g_utf8_next_char(p) - anfang), z, e.vorschub});
    }
    // Greedy first fit: a line takes words (and the blanks before them) while they fit; a break
    // falls at blanks or after a hyphen; a word wider than a line is cut at its characters.
    const std::size_t n = zeichen.size();
    // After a hyphen inside a word, not before a digit (2024-12-23, -5 stay whole), as the line
    // breaking rules of Unicode have it.
    auto bruch_nach = [&](std::size_t i) {
        // "Nord-Ost" may break after its hyphen, "A-4" may not. The index tests come first because
        // both neighbours are read.
        return zeichen[i].z == U'-' && i > 0 && i + 1 < n && zeichen[i - 1].z != U' ' && zeichen[i + 1].z != U' ' &&
               !(zeichen[i + 1].z >= U'0' && zeichen[i + 1].z <= U'9');
    };
    std::size_t i = 0;
    while (i < n && zeichen[i].z == U' ') ++i;
    // A text that is empty or all blanks gets one line of width 0 at its end.
    Zeile zeile{i < n ? zeichen[i].von : text.size(), i < n ? zeichen[i].von : text.size(), 0};
    bool leer = true;
    while (i < n) {
        // The next word: up to a blank, or through a hyphen that allows a break.
        std::size_t j = i;
        double w = 0;
        while (j < n && zeichen[j].z != U' ') {
            w += zeichen[j].vorschub;
            // The increment takes the hyphen into the word before the loop stops, so j is one past
            // the word's last character either way.
            if (bruch_nach(j++)) break;
        }
        double blanks = 0;
        // Walks back over the blanks between the open line and this word. After a hyphen there are
        // none, so the next part joins without a gap.
        if (!leer)
            for (std::size_t k = i; k > 0 && zeichen[k - 1].z == U' ' && zeichen[k - 1].von >= zeile.bis; --k)
                blanks += zeichen[k - 1].vorschub;
        // The small allowance keeps rounding in the summed advances from breaking a line that fits
        // exactly. With breite 100, a line of 60, a blank of 5 and a word of 40 make 105: the line
        // closes at 60 and the word opens the next.
        if (!leer && zeile.breite + blanks + w > breite + 1e-9) {
            aus.push_back(zeile);
            zeile = {zeichen[i].von, zeichen[i].von, 0};
            leer = true;
            blanks = 0;
        }
        if (leer && w > breite + 1e-9) {
            // Cut the word at its characters, at least one to a line.
            std::size_t k = i;
            while (k < j) {
                double b = 0;
                // The first character is taken whatever its width, otherwise the loop would not
                // advance in a very narrow column. Five characters of 4 each in a width of 10
                // become pieces of 2, 2 and 1.
                std::size_t m = k;
                while (m < j && (m == k || b + zeichen[m].vorschub <= breite + 1e-9)) b += zeichen[m++].vorschub;
                zeile = {zeichen[k].von, zeichen[m - 1].bis, b};
                // The last piece is not pushed but stays the open line, so that following words
                // can still join it.
                if (m < j) aus.push_back(zeile);
                k = m;
            }
            leer = false;
        } else {
            zeile.bis = zeichen[j - 1].bis;
            zeile.breite += blanks + w;
            leer = false;
        }
        i = j;
        while (i < n && zeichen[i].z == U' ') ++i;
    }
    aus.push_back(zeile);
    return true;
}

namespace {

// Has to cover everything that selects the font, or two styles would share one table. Sizes that
// agree to six decimals give the same key.
std::string schriftschluessel(const std::string& familie, double groesse, bool fett) {
    return familie + '\n' + std::to_string(groesse) + (fett ? "b" : "");
}

}  // namespace

// Uses the glyph buffer of the shared measuring surface as scratch space, so what it held before
// is lost.
double schlichtbreite(std::string_view text, const std::string& familie, double groesse, bool fett) {
    Leinwand::Intern& m = messflaeche();
    Tabellenstil stil;
    stil.familie = familie;
    stil.groesse = groesse;
    double breite = 0;
    if (m.glyphentabelle(stil, fett).glyphen(text, 0, 0, m.glyphenpuffer, breite)) return breite;
    PangoLayout* l = m.schlicht_layout(Schlicht{.text = std::string(text), .fett = fett}, 0, stil);
    breite = layoutbreite(l);
    g_object_unref(l);
    return breite;
}

// Creates the table on first use. Its address is part of the key in glyphensammlung, so the table
// must outlive the glyphs collected for it.
Glyphentabelle& Leinwand::Intern::glyphentabelle(const Tabellenstil& stil, bool fett) {
    auto& tabelle = glyphentabellen[schriftschluessel(stil.familie, stil.groesse, fett)];
    if (!tabelle) tabelle = std::make_unique<Glyphentabelle>(kontext, schrift(stil.familie, stil.groesse, fett, false));
    return *tabelle;
}

// The caller owns the returned layout and must unref it.
PangoLayout* Leinwand::Intern::schlicht_layout(const Schlicht& s, double breite, const Tabellenstil& stil) {
    speicher::ab_und_zu_pruefen();
    PangoLayout* l = pango_layout_new(kontext);
    pango_layout_set_font_description(l, schrift(stil.familie, stil.groesse, s.fett, false));
    const std::string t = satzfaehig(s.text);
    pango_layout_set_text(l, t.data(), static_cast<int>(t.size()));
    if (s.umbrechen) {
        // Pango takes a negative width as no wrapping at all, so the width is kept at one unit or
        // more.
        pango_layout_set_width(l, static_cast<int>(std::max(1.0, breite) * PANGO_SCALE));
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    } else {
        pango_layout_set_single_paragraph_mode(l, TRUE);
    }
    return l;
}

// Overwrites zeilenpuffer. The result matches what schlicht_zeichnen sets only if both are given
// the same width and style.
int Leinwand::Intern::schlicht_zeilen(const Schlicht& s, double breite, const Tabellenstil& stil) {
    if (!s.umbrechen) return 1;
    if (glyphentabelle(stil, s.fett).umbrechen(s.text, breite, zeilenpuffer))
        return static_cast<int>(zeilenpuffer.size());
    PangoLayout* l = schlicht_layout(s, breite, stil);
    const int n = std::max(1, pango_layout_get_line_count(l));
    g_object_unref(l);
    return n;
}

// Text served by the table is only collected here and appears with schlicht_ausgeben; text set by
// pango is painted at once. Underlines and strikethroughs are collected in both cases.
void Leinwand::Intern::schlicht_zeichnen(double x, double breite, double grundlinie, const Schlicht& s,
                                         const Tabellenstil& stil) {
    if (s.text.empty()) return;
    Glyphentabelle& tabelle = glyphentabelle(stil, s.fett);
    // Not held at 0: a right-aligned text of 60 in a width of 50 starts 10 to the left of x.
    auto versatz = [&](double w) {
        if (s.lage == Ausrichtung::mitte) return (breite - w) / 2;
        if (s.lage == Ausrichtung::rechts) return breite - w;
        return 0.0;
    };
    const Farbe farbe = s.farbe.value_or(stil.farbe);
    const Farbschluessel schluessel{farbe.r, farbe.g, farbe.b};
    const double gr = stil.groesse;
    auto& linien = liniensammlung[{0.05 * gr, schluessel}];
    auto dekoriert = [&](double links, double w, double g) {
        // The y axis points down, so at size 8 the underline runs 1 below the baseline and the
        // strikethrough 2 above it.
        if (s.unterstrichen) linien.push_back({links, g + 0.125 * gr, links + w, g + 0.125 * gr});
        if (s.durchgestrichen) linien.push_back({links, g - 0.25 * gr, links + w, g - 0.25 * gr});
    };
    bool gesetzt = false;
    if (s.umbrechen) {
        gesetzt = tabelle.umbrechen(s.text, breite, zeilenpuffer);
    } else {
        double w = 0;
        gesetzt = tabelle.glyphen(s.text, 0, 0, glyphenpuffer, w);
        zeilenpuffer.assign(1, {0, s.text.size(), w});
    }
    if (gesetzt) {
        auto& sammlung = glyphensammlung[{&tabelle, schluessel}];
        double g = grundlinie;
        for (const Glyphentabelle::Zeile& z : zeilenpuffer) {
            double w = 0;
            // Set at x = 0 first, because the offset depends on the width this call returns; the
            // glyphs are shifted by links afterwards.
            tabelle.glyphen(std::string_view(s.text).substr(z.von, z.bis - z.von), 0, g, glyphenpuffer, w);
            const double links = x + versatz(w);
            for (cairo_glyph_t gl : glyphenpuffer) {
                gl.x += links;
                sammlung.push_back(gl);
            }
            dekoriert(links, w, g);
            g += stil.zeilenabstand;
        }
        return;
    }
    PangoLayout* l = schlicht_layout(s, breite, stil);
    cairo_save(cr);
    quelle(farbe);
    const int n = std::max(1, pango_layout_get_line_count(l));
    for (int i = 0; i < n; ++i) {
        PangoLayoutLine* zeile = pango_layout_get_line_readonly(l, i);
        PangoRectangle logisch;
        pango_layout_line_get_extents(zeile, nullptr, &logisch);
        const double w = static_cast<double>(logisch.width) / PANGO_SCALE;
        const double links = x + versatz(w);
        // Lines are spaced by the style, not by pango's own line height, so that the row height
        // computed from the line count holds here too.
        const double g = grundlinie + i * stil.zeilenabstand;
        cairo_move_to(cr, links, g);
        pango_cairo_show_layout_line(cr, zeile);
        dekoriert(links, w, g);
    }
    cairo_restore(cr);
    g_object_unref(l);
}

// Paints what schlicht_zeichnen collected, one call per font and colour and one stroke per line
// width and colour. The coordinates are those of the time of collecting, so the transformation of
// cr must be the same now. The vectors are emptied but their map entries stay for reuse, hence the
// checks for empty ones.
void Leinwand::Intern::schlicht_ausgeben() {
    for (auto& [schluessel, glyphen] : glyphensammlung) {
        if (glyphen.empty()) continue;
        const auto& [tabelle, f] = schluessel;
        cairo_save(cr);
        cairo_set_source_rgb(cr, f.r, f.g, f.b);
        cairo_set_scaled_font(cr, tabelle->skaliert());
        cairo_show_glyphs(cr, glyphen.data(), static_cast<int>(glyphen.size()));
        cairo_restore(cr);
        glyphen.clear();
    }
    for (auto& [schluessel, linien] : liniensammlung) {
        if (linien.empty()) continue;
        const auto& [breite, f] = schluessel;
        cairo_save(cr);
        cairo_set_source_rgb(cr, f.r, f.g, f.b);
        cairo_set_line_width(cr, breite);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        for (const auto& [x1, y1, x2, y2] : linien) {
            cairo_move_to(cr, x1, y1);
            cairo_line_to(cr, x2, y2);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
        linien.clear();
    }
}

}  // namespace quarvel::layout

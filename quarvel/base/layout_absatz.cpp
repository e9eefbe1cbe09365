// Paragraphs: the stretches become one pango layout with an attribute per stretch; lines are
// placed at the fixed leading; underlines, strike-throughs and their double and dotted forms are
// drawn by our own pass over the laid-out lines, so every decoration has the same geometry in
// every PDF.
#include <algorithm>
#include <cmath>

#include "quarvel/base/layout_intern.hpp"

namespace quarvel::layout {

namespace {

// The style of one stretch with the paragraph's values filled in.
struct Aufgeloest {
    std::string familie;
    double groesse = 10;
    bool fett = false;
    bool kursiv = false;
    Farbe farbe{};
};

Aufgeloest aufloesen(const Zeichen& z, const Absatzstil& s) {
    return {z.familie.value_or(s.familie), z.groesse.value_or(s.groesse), z.fett.value_or(s.fett),
            z.kursiv.value_or(s.kursiv), z.farbe.value_or(s.farbe)};
}

guint16 kanal(double wert) { return static_cast<guint16>(std::clamp(wert, 0.0, 1.0) * 65535.0 + 0.5); }

void anfuegen(PangoAttrList* liste, PangoAttribute* a, int von, int bis) {
    a->start_index = static_cast<guint>(von);
    a->end_index = static_cast<guint>(bis);
    pango_attr_list_insert(liste, a);
}

bool ist_leerraum(unsigned char z) { return z == ' ' || z == '\t'; }

// The widest line of a layout, in points.
double breiteste_zeile(PangoLayout* l) {
    double breite = 0;
    PangoLayoutIter* it = pango_layout_get_iter(l);
    do {
        PangoRectangle logisch;
        pango_layout_iter_get_line_extents(it, nullptr, &logisch);
        breite = std::max(breite, static_cast<double>(logisch.width) / PANGO_SCALE);
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    return breite;
}

}  // namespace

struct Absatz::Satz {
    PangoLayout* layout = nullptr;
    long bau = 0;
    double breite = -1;
    double x0 = 0;  // left edge of the layout within the paragraph's box
    std::string text;
    std::vector<std::pair<int, int>> bereiche;  // byte range of every stretch in text
    std::vector<Aufgeloest> stile;
    struct Zeile {
        int anfang = 0;
        int ende = 0;          // end of the line's visible text (trailing blanks and breaks left out)
        double x = 0;          // left edge of the line within the layout
    };
    std::vector<Zeile> zeilen;

    ~Satz() {
        if (layout) g_object_unref(layout);
    }
};

namespace {

// A pango layout of a paragraph's laid-out text at the width, with its attributes.
PangoLayout* pango_layout(Leinwand& leinwand, const Text& inhalt, const Absatzstil& stil, const Absatz::Satz& satz,
                          double weite, double erste, PangoWrapMode umbruch) {
    Leinwand::Intern& in = leinwand.intern();
    speicher::ab_und_zu_pruefen();
    PangoLayout* l = pango_layout_new(in.kontext);
    pango_layout_set_font_description(l, in.schrift(stil.familie, stil.groesse, stil.fett, stil.kursiv));
    pango_layout_set_text(l, satz.text.data(), static_cast<int>(satz.text.size()));
    pango_layout_set_width(l, static_cast<int>(weite * PANGO_SCALE));
    pango_layout_set_wrap(l, umbruch);
    pango_layout_set_indent(l, static_cast<int>(erste * PANGO_SCALE));
    switch (stil.ausrichtung) {
        case Ausrichtung::mitte: pango_layout_set_alignment(l, PANGO_ALIGN_CENTER); break;
        case Ausrichtung::rechts: pango_layout_set_alignment(l, PANGO_ALIGN_RIGHT); break;
        case Ausrichtung::block: pango_layout_set_justify(l, TRUE); break;
        case Ausrichtung::links: break;
    }
    PangoAttrList* attribute = pango_attr_list_new();
    // A word broken at a line end gets no hyphen (the PDF shows the document's characters only),
    // unless the paragraph keeps its words whole: then it breaks only where a hyphen belongs.
    pango_attr_list_insert(attribute, pango_attr_insert_hyphens_new(stil.woerter_ganz ? TRUE : FALSE));
    if (!stil.sprache.empty())
        pango_attr_list_insert(attribute, pango_attr_language_new(pango_language_from_string(stil.sprache.c_str())));
    for (std::size_t i = 0; i < inhalt.size() && i < satz.bereiche.size(); ++i) {
        const auto [von, bis] = satz.bereiche[i];
        if (von == bis) continue;
        const Aufgeloest& a = satz.stile[i];
        anfuegen(attribute, pango_attr_font_desc_new(in.schrift(a.familie, a.groesse, a.fett, a.kursiv)), von, bis);
        anfuegen(attribute, pango_attr_foreground_new(kanal(a.farbe.r), kanal(a.farbe.g), kanal(a.farbe.b)), von, bis);
        if (const auto& h = inhalt[i].zeichen.hintergrund)
            anfuegen(attribute, pango_attr_background_new(kanal(h->r), kanal(h->g), kanal(h->b)), von, bis);
        if (inhalt[i].zeichen.hebung != 0)
            anfuegen(attribute, pango_attr_rise_new(static_cast<int>(inhalt[i].zeichen.hebung * PANGO_SCALE)), von, bis);
    }
    pango_layout_set_attributes(l, attribute);
    pango_attr_list_unref(attribute);
    return l;
}

}  // namespace

double Absatz::mindestbreite(Leinwand& leinwand) {
    if (!stil_.woerter_ganz) return 0;
    Satz satz;
    for (const Stueck& st : text_) {
        const int von = static_cast<int>(satz.text.size());
        satz.text += satzfaehig(st.text);
        satz.bereiche.emplace_back(von, static_cast<int>(satz.text.size()));
        satz.stile.push_back(aufloesen(st.zeichen, stil_));
    }
    // Laid out one pango unit wide, every line holds one piece that is never divided.
    PangoLayout* l = pango_layout(leinwand, text_, stil_, satz, 1.0 / PANGO_SCALE, 0, PANGO_WRAP_WORD);
    const double breite = breiteste_zeile(l);
    g_object_unref(l);
    return breite + std::max(0.0, stil_.einzug_links) + std::max(0.0, stil_.einzug_rechts);
}

Absatz::Absatz(Text text, Absatzstil stil) : text_(std::move(text)), stil_(std::move(stil)) {
    if (stil_.zeilenabstand <= 0) stil_.zeilenabstand = stil_.groesse * 1.2;
}

Absatz::~Absatz() = default;

int Absatz::zeilenzahl() const {
    if (!satz_) return 0;
    const int n = static_cast<int>(satz_->zeilen.size());
    return zeilen_bis_ >= 0 ? std::min(n, zeilen_bis_) : n;
}

double Absatz::umbrechen(Leinwand& leinwand, double breite) {
    Leinwand::Intern& in = leinwand.intern();
    if (satz_ && satz_->bau == in.bau && std::abs(satz_->breite - breite) < 1e-9) return zeilenzahl() * stil_.zeilenabstand;
    zeilen_bis_ = -1;
    auto satz = std::make_shared<Satz>();
    satz->bau = in.bau;
    satz->breite = breite;
    // In a justified paragraph a line ending in a forced break is set flush left, not spread
    // over the width: the break becomes a paragraph separator of pango's, whose last lines pango
    // does not justify (with a first-line indent, which pango gives every such paragraph, the
    // break stays a line separator).
    const bool trennen = stil_.ausrichtung == Ausrichtung::block && stil_.einzug_erste == 0;
    for (const Stueck& s : text_) {
        const int von = static_cast<int>(satz->text.size());
        const std::string t = satzfaehig(s.text);
        if (trennen) {
            constexpr std::string_view BRUCH = "\u2028";
            for (std::size_t p = 0; p < t.size();) {
                const std::size_t q = std::min(t.find(BRUCH, p), t.size());
                satz->text.append(t, p, q - p);
                if (q < t.size()) satz->text.push_back('\n');
                p = q + BRUCH.size();
            }
        } else {
            satz->text += t;
        }
        satz->bereiche.emplace_back(von, static_cast<int>(satz->text.size()));
        satz->stile.push_back(aufloesen(s.zeichen, stil_));
    }
    // Indents of a document may reach beyond the frame; the text keeps at least a quarter of the
    // frame's width, and no line starts more than 36 pt left of the frame, so nothing is set
    // outside the page.
    const double mindestens = breite / 4;
    double erste = fortsetzung_ ? 0 : stil_.einzug_erste;
    const double links = std::clamp(stil_.einzug_links, 0.0, breite - mindestens);
    erste = std::clamp(erste, -36.0 - links, breite - mindestens - links);
    satz->x0 = links + std::min(erste, 0.0);
    const double rechts = std::clamp(stil_.einzug_rechts, 0.0, std::max(0.0, breite - satz->x0 - mindestens));
    const double weite = std::max(1.0, breite - satz->x0 - rechts);

    PangoLayout* l =
        pango_layout(leinwand, text_, stil_, *satz, weite, erste, stil_.woerter_ganz ? PANGO_WRAP_WORD : PANGO_WRAP_WORD_CHAR);
    if (stil_.woerter_ganz && breiteste_zeile(l) > weite + 0.5) {
        // A word wider than the whole line: the only one divided inside.
        g_object_unref(l);
        l = pango_layout(leinwand, text_, stil_, *satz, weite, erste, PANGO_WRAP_WORD_CHAR);
    }
    satz->layout = l;

    const bool leer = std::all_of(satz->text.begin(), satz->text.end(), [](char z) { return ist_leerraum(z); });
    if (!leer) {
        PangoLayoutIter* it = pango_layout_get_iter(l);
        do {
            PangoLayoutLine* zeile = pango_layout_iter_get_line_readonly(it);
            PangoRectangle logisch;
            pango_layout_iter_get_line_extents(it, nullptr, &logisch);
            Satz::Zeile z;
            z.anfang = zeile->start_index;
            z.ende = zeile->start_index + zeile->length;
            while (z.ende > z.anfang && ist_leerraum(static_cast<unsigned char>(satz->text[z.ende - 1]))) --z.ende;
            // A line broken by U+2028 (or ended by "\n") ends with it: it draws nothing.
            if (z.ende - z.anfang >= 3 && satz->text.compare(z.ende - 3, 3, "\u2028") == 0) z.ende -= 3;
            if (z.ende > z.anfang && satz->text[z.ende - 1] == '\n') --z.ende;
            z.x = static_cast<double>(logisch.x) / PANGO_SCALE;
            satz->zeilen.push_back(z);
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
    }
    satz_ = std::move(satz);
    return zeilenzahl() * stil_.zeilenabstand;
}

std::vector<std::shared_ptr<Baustein>> Absatz::teilen(Leinwand& leinwand, double breite, double hoehe) {
    umbrechen(leinwand, breite);
    const int n = zeilenzahl();
    const int k = static_cast<int>(std::floor((hoehe + 1e-6) / stil_.zeilenabstand));
    if (k < 1 || k >= n) return {};

    auto erster = std::make_shared<Absatz>(*this);
    erster->zeilen_bis_ = k;
    erster->stil_.abstand_nach = 0;

    const int schnitt = satz_->zeilen[static_cast<std::size_t>(k)].anfang;
    Text rest;
    for (std::size_t i = 0; i < text_.size(); ++i) {
        const auto [von, bis] = satz_->bereiche[i];
        if (bis <= schnitt && !(von == bis && von == schnitt)) continue;
        Stueck s = text_[i];
        if (von < schnitt) {
            s.text = satz_->text.substr(static_cast<std::size_t>(schnitt), static_cast<std::size_t>(bis - schnitt));
            s.ziel.clear();
        } else {
            s.text = satz_->text.substr(static_cast<std::size_t>(von), static_cast<std::size_t>(bis - von));
        }
        rest.push_back(std::move(s));
    }
    auto zweiter = std::make_shared<Absatz>(std::move(rest), stil_);
    zweiter->fortsetzung_ = true;
    zweiter->stil_.abstand_vor = 0;
    zweiter->nachher = nachher;
    return {erster, zweiter};
}

void Absatz::zeichnen(Leinwand& leinwand, double x, double y) {
    if (!satz_) return;
    Leinwand::Intern& in = leinwand.intern();
    cairo_t* cr = in.cr;
    const Satz& s = *satz_;
    const double L = stil_.zeilenabstand;
    const int n = zeilenzahl();
    const double links = x + s.x0;
    auto grundlinie = [&](int i) { return y + stil_.groesse + i * L; };

    for (int i = 0; i < n; ++i) {
        cairo_save(cr);
        in.quelle(stil_.farbe);
        cairo_move_to(cr, links + s.zeilen[static_cast<std::size_t>(i)].x, grundlinie(i));
        pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(s.layout, i));
        cairo_restore(cr);
    }
    if (stil_.marke && !fortsetzung_ && n > 0) {
        const Marke& m = *stil_.marke;
        leinwand.text(x + m.einzug, grundlinie(0), m.text, m.familie.empty() ? stil_.familie : m.familie,
                      m.groesse > 0 ? m.groesse : stil_.groesse, m.farbe, m.fett);
    }

    // Decorations, links and the stretches of every line.
    Absatzbild bild{x, y, s.breite, n * L, L, {}};
    for (int i = 0; i < n; ++i) {
        const Satz::Zeile& z = s.zeilen[static_cast<std::size_t>(i)];
        PangoLayoutLine* zeile = pango_layout_get_line_readonly(s.layout, i);
        const double g = grundlinie(i);
        std::vector<const Stueck*> auf_zeile;
        for (std::size_t k = 0; k < text_.size(); ++k) {
            const int von = std::max(s.bereiche[k].first, z.anfang);
            const int bis = std::min(s.bereiche[k].second, z.ende);
            if (von >= bis) continue;
            const bool sichtbar = std::any_of(s.text.begin() + von, s.text.begin() + bis,
                                              [](char c) { return !ist_leerraum(static_cast<unsigned char>(c)); });
            if (sichtbar) auf_zeile.push_back(&text_[k]);
            const Zeichen& zeichen = text_[k].zeichen;
            if (zeichen.unterstrich == Linie::keine && zeichen.durchstrich == Linie::keine && zeichen.verweis.empty())
                continue;
            int* bereiche = nullptr;
            int anzahl = 0;
            pango_layout_line_get_x_ranges(zeile, von, bis, &bereiche, &anzahl);
            const Aufgeloest& a = s.stile[k];
            const Farbe linienfarbe = zeichen.linienfarbe.value_or(a.farbe);
            const double gr = a.groesse;
            const double g_stueck = g - zeichen.hebung;
            for (int j = 0; j < anzahl; ++j) {
                const double x1 = links + static_cast<double>(bereiche[2 * j]) / PANGO_SCALE;
                const double x2 = links + static_cast<double>(bereiche[2 * j + 1]) / PANGO_SCALE;
                if (x2 <= x1) continue;
                auto strich = [&](double hoehe, double breite, std::vector<double> muster = {}) {
                    leinwand.speichern();
                    leinwand.linienbreite(breite);
                    leinwand.strichfarbe(linienfarbe);
                    leinwand.strichmuster(std::move(muster));
                    leinwand.linie(x1, hoehe, x2, hoehe);
                    leinwand.wiederherstellen();
                };
                switch (zeichen.unterstrich) {
                    case Linie::einfach: strich(g_stueck + 0.125 * gr, 0.05 * gr); break;
                    case Linie::doppelt:
                        strich(g_stueck + 0.125 * gr, 0.5);
                        strich(g_stueck + 0.125 * gr + 0.9, 0.5);
                        break;
                    case Linie::gepunktet: strich(g_stueck + 0.15 * L, 0.6, {0.8, 1.6}); break;
                    case Linie::keine: break;
                }
                switch (zeichen.durchstrich) {
                    case Linie::einfach:
                    case Linie::gepunktet: strich(g_stueck - 0.25 * gr, 0.05 * gr); break;
                    case Linie::doppelt:
                        strich(g_stueck - 0.25 * gr - 0.45, 0.5);
                        strich(g_stueck - 0.25 * gr + 0.45, 0.5);
                        break;
                    case Linie::keine: break;
                }
                if (!zeichen.verweis.empty()) leinwand.verweis(x1, g_stueck - gr - 0.5, x2, g_stueck + 1.5, zeichen.verweis);
            }
            g_free(bereiche);
        }
        bild.zeilen.push_back(std::move(auf_zeile));
    }

    // Destinations at the start of their stretches, then the outline entries that point to them.
    const int gezeichnet_bis = n > 0 ? s.zeilen[static_cast<std::size_t>(n - 1)].anfang +
                                           pango_layout_get_line_readonly(s.layout, n - 1)->length
                                     : 0;
    for (std::size_t k = 0; k < text_.size(); ++k) {
        if (text_[k].ziel.empty()) continue;
        const int index = s.bereiche[k].first;
        if (n == 0 || index > gezeichnet_bis || (index == gezeichnet_bis && zeilen_bis_ >= 0)) continue;
        int zeile = 0;
        int xpos = 0;
        pango_layout_index_to_line_x(s.layout, index, FALSE, &zeile, &xpos);
        PangoRectangle pos;
        pango_layout_index_to_pos(s.layout, index, &pos);
        leinwand.ziel(text_[k].ziel, links + static_cast<double>(pos.x) / PANGO_SCALE, y + std::min(zeile, n - 1) * L);
    }
    for (const auto& e : gliederung) leinwand.gliederung(e);
    if (nachher) nachher(leinwand, bild);
}

}  // namespace quarvel::layout

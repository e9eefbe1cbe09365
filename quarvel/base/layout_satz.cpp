// The build of one document: the cairo PDF surface and the pango context at 72 dpi, the
// drawing surface handed to the elements, and the loop that pours the story into the frames.
#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <deque>
#include <mutex>

#include "quarvel/base/layout_intern.hpp"

namespace quarvel::layout {

namespace {

// Build numbers start at 1, while Intern::bau defaults to 0 and messflaeche leaves it there, so a
// layout made in a build never matches the measuring surface. Atomic, because setzen may run on
// several threads and two builds must not share a number: Absatz reuses its cached layout when
// number and width agree.
std::atomic<long> naechster_bau{1};

// Tolerance for heights that fit exactly.
constexpr double SPIEL = 1e-6;

// The program's own family names and the families fontconfig knows them by.
struct Schriftnamen {
    std::mutex sperre;
    // The transparent comparison lets schriftname_bekannt look up a string_view without building a
    // string. Each access to the map holds sperre.
    std::map<std::string, std::string, std::less<>> familien;
};

// The table is created on first use, which C++ guarantees to happen once even when threads arrive
// together.
Schriftnamen& schriftnamen() {
    static Schriftnamen s;
    return s;
}

// The family fontconfig knows for a name: the registered one, else the name itself.
std::string familie_fuer(const std::string& name) {
    // The result is returned by value, so it stays valid after the lock is released and another
    // thread replaces the entry.
    Schriftnamen& s = schriftnamen();
    std::lock_guard<std::mutex> halten(s.sperre);
    const auto t = s.familien.find(name);
    return t == s.familien.end() ? name : t->second;
}

// The first family name a font file gives, or nothing when it cannot be read as a font.
std::optional<std::string> familie_der_datei(const std::filesystem::path& datei) {
    int anzahl = 0;
    FcPattern* muster = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(datei.c_str()), 0, nullptr, &anzahl);
    if (!muster) return std::nullopt;
    FcChar8* familie = nullptr;
    std::optional<std::string> aus;
    // fontconfig hands out a pointer into the pattern, not a copy. The name therefore has to be
    // copied into aus before the pattern is destroyed below.
    if (FcPatternGetString(muster, FC_FAMILY, 0, &familie) == FcResultMatch && familie)
        aus = reinterpret_cast<const char*>(familie);
    FcPatternDestroy(muster);
    return aus;
}

}  // namespace

std::string registrierte_familie(const std::string& name) { return familie_fuer(name); }

// Works in two passes: all four files are first read as fonts, and only then is the first one
// added to fontconfig, so an unreadable file returns false with the configuration untouched. The
// family of the first file stands for all four; the names in the others are not compared with it.
bool schriftfamilie_anmelden(const std::string& name, const std::array<std::filesystem::path, 4>& dateien) {
    std::optional<std::string> familie;
    for (const auto& d : dateien) {
        const auto f = familie_der_datei(d);
        if (!f) return false;
        if (!familie) familie = f;
    }
    for (const auto& d : dateien)
        if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(d.c_str()))) return false;
    // The fonts of this thread's font map are looked up again with the added files.
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(pango_cairo_font_map_get_default()));
    // The name is entered last, after the files are added and the font map is told of them, so
    // that a lookup that finds the name leads to a family fontconfig already has.
    schriftname_setzen(name, *familie);
    return true;
}

void schriftname_setzen(const std::string& name, const std::string& familie) {
    Schriftnamen& s = schriftnamen();
    std::lock_guard<std::mutex> halten(s.sperre);
    s.familien[name] = familie;
}

bool schriftname_bekannt(std::string_view name) {
    Schriftnamen& s = schriftnamen();
    std::lock_guard<std::mutex> halten(s.sperre);
    return s.familien.find(name) != s.familien.end();
}

cairo_status_t in_puffer(void* ziel, const unsigned char* daten, unsigned int laenge) {
    // Called from inside cairo, which no exception may pass: memory that runs out is said in
    // cairo's terms, and the surface keeps that status for its owner to raise.
    auto& puffer = *static_cast<std::string*>(ziel);
    // The room is checked only when the append will reallocate. With 1000 bytes held, 500 arriving
    // and a capacity of 1200, the check asks for 3000 bytes plus VORRAT_LAUFEND, which leaves
    // space for a string that grows by more than it strictly needs.
    try {
        // A buffer that grows takes room the layout libraries may want after it.
        if (puffer.size() + laenge > puffer.capacity())
            speicher::vorrat_pruefen(2 * (puffer.size() + laenge) + speicher::VORRAT_LAUFEND);
        puffer.append(reinterpret_cast<const char*>(daten), laenge);
    } catch (const std::bad_alloc&) {
        return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
}

// The counterpart of in_puffer: a lack of memory that passed through cairo as a status becomes
// std::bad_alloc again, and other failures become an Error with cairo's own text. A cairo context
// or surface keeps its first error, so setzen can check at page starts and at the end rather than
// after each drawing call.
static void zeichenstatus_pruefen(cairo_status_t status, std::string_view was) {
    if (status == CAIRO_STATUS_SUCCESS) return;
    if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
    throw Error(std::string(was) + cairo_status_to_string(status));
}

void schrift_bereitstellen(PangoContext* kontext, const PangoFontDescription* schrift) {
    speicher::vorrat_pruefen(speicher::VORRAT_LAUFEND);
    PangoFontset* satz = pango_context_load_fontset(kontext, schrift, pango_context_get_language(kontext));
    if (!satz) return;
    // The first font is the match, the second comes from the sorted list.
    int gesehen = 0;
    // Returning TRUE stops the walk, here at the second font. Going further would load fonts that
    // the wait does not need.
    pango_fontset_foreach(
        satz, [](PangoFontset*, PangoFont*, gpointer n) -> gboolean { return ++*static_cast<int*>(n) >= 2; }, &gesehen);
    g_object_unref(satz);
}

PangoContext* pango_kontext(cairo_t* cr) {
    // Fonts, their caches and pango's threads come with the first context.
    speicher::vorrat_pruefen(speicher::VORRAT_START);
    PangoContext* k = pango_cairo_create_context(cr);
    // Pango assumes 96 dpi by default, at which a 10 pt font would come out 13.33 units high. At
    // 72 dpi it is 10 units, and one unit of the PDF surface is one point.
    pango_cairo_context_set_resolution(k, 72);
    cairo_font_options_t* optionen = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(optionen, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(optionen, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(k, optionen);
    cairo_font_options_destroy(optionen);
    return k;
}

// Measures the logical rectangle rather than the ink, so blanks and the side bearings of the
// glyphs count towards the width.
double layoutbreite(PangoLayout* layout) {
    PangoRectangle logisch;
    pango_layout_get_extents(layout, nullptr, &logisch);
    return static_cast<double>(logisch.width) / PANGO_SCALE;
}

// Takes exactly six hex digits with or without a leading #, and returns nothing for other input.
// "#FF8000" gives 1.0, 128/255 (about 0.502) and 0.0.
std::optional<Farbe> Farbe::aus_hex(std::string_view hex) {
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6) return std::nullopt;
    double teile[3];
    for (int i = 0; i < 3; ++i) {
        unsigned wert = 0;
        const char* anfang = hex.data() + 2 * i;
        // from_chars stops at the first character that is no digit and still reports success, so
        // "1g" would pass as 1. Comparing ende with the end of the pair rejects it.
        const auto [ende, fehler] = std::from_chars(anfang, anfang + 2, wert, 16);
        if (fehler != std::errc() || ende != anfang + 2) return std::nullopt;
        teile[i] = wert / 255.0;
    }
    return Farbe{teile[0], teile[1], teile[2]};
}

// Works in two stages: the bytes are first made valid UTF-8, then each character is copied or
// replaced. The order matters, because g_utf8_get_char and g_utf8_next_char are defined for valid
// text only. The result can be longer than the input, as a one-byte line feed becomes the three
// bytes of U+2028, so byte offsets must be taken from the result, as Absatz does.
std::string satzfaehig(std::string_view text) {
    std::string gueltig(text);
    // NUL has to go first: the loop below ends at the first NUL and would drop the text behind it,
    // and g_utf8_validate with a given length rejects NUL.
    std::replace(gueltig.begin(), gueltig.end(), '\0', ' ');
    if (!g_utf8_validate(gueltig.data(), static_cast<gssize>(gueltig.size()), nullptr)) {
        gchar* repariert = g_utf8_make_valid(gueltig.data(), static_cast<gssize>(gueltig.size()));
        gueltig = repariert;
        g_free(repariert);
    }
    std::string aus;
    aus.reserve(gueltig.size());
    for (const char* p = gueltig.c_str(); *p; p = g_utf8_next_char(p)) {
        gunichar z = g_utf8_get_char(p);
        if (z == 0x0B || z == '\n' || z == '\r') {
            // CR LF counts as one break: p is moved onto the LF and the loop's step passes it.
            // "a\r\nb" gives a, one U+2028 and b, while "a\n\rb" gives two breaks.
            if (z == '\r' && p[1] == '\n') ++p;
            z = 0x2028;
        } else if (z < 0x20 && z != '\t') {
            z = ' ';
        } else if (z == 0x2029) {
            continue;
        } else if ((z & 0xFFFE) == 0xFFFE || (z >= 0xFDD0 && z <= 0xFDEF)) {
            // The mask in the condition finds the last two code points of each plane: U+1FFFF &
            // 0xFFFE is 0xFFFE, just as for U+FFFE itself. The range U+FDD0 to U+FDEF is tested
            // separately.
            z = 0xFFFD;  // noncharacters: cairo cannot draw them
        }
        char puffer[6];
        aus.append(puffer, static_cast<std::size_t>(g_unichar_to_utf8(z, puffer)));
    }
    return aus;
}

// --- the drawing surface -------------------------------------------------------------------------

Leinwand::Intern::~Intern() {
    // The tables hold fonts that come from the context. As members they would be destroyed only
    // after this body, when context and cairo_t have already been released, so they are cleared
    // here by hand.
    glyphentabellen.clear();
    for (auto& [schluessel, beschreibung] : schriften) pango_font_description_free(beschreibung);
    if (kontext) g_object_unref(kontext);
    if (cr) cairo_destroy(cr);
}

PangoFontDescription* Leinwand::Intern::schrift(const std::string& familie, double groesse, bool fett, bool kursiv) {
    // The line feed keeps the family name apart from the size, so a name ending in digits cannot
    // run into it. The key holds the name as asked for, not the fontconfig family it resolves to.
    std::string schluessel = familie + '\n' + std::to_string(groesse) + (fett ? "b" : "") + (kursiv ? "i" : "");
    auto& eintrag = schriften[schluessel];
    if (!eintrag) {
        eintrag = pango_font_description_new();
        pango_font_description_set_family(eintrag, familie_fuer(familie).c_str());
        // Pango counts sizes in 1/1024 pt; the added 0.5 rounds to the nearest unit. 10.5 pt
        // becomes 10752.
        pango_font_description_set_size(eintrag, static_cast<gint>(groesse * PANGO_SCALE + 0.5));
        pango_font_description_set_weight(eintrag, fett ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(eintrag, kursiv ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        schrift_bereitstellen(kontext, eintrag);
    }
    return eintrag;
}

PangoLayout* Leinwand::Intern::zeilenlayout(std::string_view text, const std::string& familie, double groesse,
                                            bool fett, bool kursiv) {
    speicher::ab_und_zu_pruefen();
    PangoLayout* l = pango_layout_new(kontext);
    pango_layout_set_font_description(l, schrift(familie, groesse, fett, kursiv));
    const std::string t = satzfaehig(text);
    // Pango copies the text, so the local string may end with this function while the layout lives
    // on.
    pango_layout_set_text(l, t.data(), static_cast<int>(t.size()));
    pango_layout_set_single_paragraph_mode(l, TRUE);
    return l;
}

Leinwand::Leinwand(std::unique_ptr<Intern> intern) : intern_(std::move(intern)) {}
Leinwand::~Leinwand() = default;

int Leinwand::seite() const { return intern_->seite; }
double Leinwand::seitenbreite() const { return intern_->vorlage->breite; }
double Leinwand::seitenhoehe() const { return intern_->vorlage->hoehe; }
double Leinwand::rahmenhoehe() const { return intern_->vorlage->rahmen[intern_->rahmen].hoehe; }
// Elements measure y downwards from the top of the page, PDF upwards from the bottom. On a page
// 842 high, y = 100 becomes 742. What goes into zusaetze passes through here; what cairo draws
// does not, since cairo turns its own coordinates.
double Leinwand::pdf_y(double y) const { return intern_->vorlage->hoehe - y; }

// Saves two states that must move in step: the line width, colour and dash pattern kept in
// zustand, and cairo's own. Each call needs one wiederherstellen.
void Leinwand::speichern() {
    intern_->stapel.push_back(intern_->zustand);
    cairo_save(intern_->cr);
}

void Leinwand::wiederherstellen() {
    // A call without a matching speichern is ignored. cairo_restore without a save would put the
    // context into an error state that lasts for the rest of the build.
    if (intern_->stapel.empty()) return;
    intern_->zustand = intern_->stapel.back();
    intern_->stapel.pop_back();
    cairo_restore(intern_->cr);
}

void Leinwand::linienbreite(double breite) { intern_->zustand.breite = breite; }
void Leinwand::strichfarbe(const Farbe& farbe) { intern_->zustand.farbe = farbe; }
void Leinwand::strichmuster(std::vector<double> muster) { intern_->zustand.muster = std::move(muster); }

void Leinwand::linie(double x1, double y1, double x2, double y2) { linien({{x1, y1, x2, y2}}); }

void Leinwand::linien(const std::vector<std::array<double, 4>>& strecken) {
    const Zustand& z = intern_->zustand;
    // While an artefact is open, lines are not drawn with cairo but recorded in zusaetze with the
    // current pen and in PDF coordinates. Filled areas and text are not diverted.
    if (intern_->artefakte_offen > 0) {
        for (const auto& [x1, y1, x2, y2] : strecken)
            intern_->zusaetze.artefakte.push_back({.seite = intern_->seite,
                                                   .x1 = x1,
                                                   .y1 = pdf_y(y1),
                                                   .x2 = x2,
                                                   .y2 = pdf_y(y2),
                                                   .breite = z.breite,
                                                   .r = z.farbe.r,
                                                   .g = z.farbe.g,
                                                   .b = z.farbe.b,
                                                   .muster = z.muster});
        return;
    }
    if (strecken.empty()) return;
    cairo_t* cr = intern_->cr;
    cairo_save(cr);
    cairo_set_line_width(cr, z.breite);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_dash(cr, z.muster.empty() ? nullptr : z.muster.data(), static_cast<int>(z.muster.size()), 0);
    intern_->quelle(z.farbe);
    // All segments go into one path and share a single stroke, which is why they must have the
    // same width, colour and pattern. The move_to before each one keeps them from being joined.
    for (const auto& [x1, y1, x2, y2] : strecken) {
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

void Leinwand::flaeche(double x, double y, double breite, double hoehe, const Farbe& farbe) {
    cairo_t* cr = intern_->cr;
    cairo_save(cr);
    intern_->quelle(farbe);
    cairo_rectangle(cr, x, y, breite, hoehe);
    cairo_fill(cr);
    cairo_restore(cr);
}

double Leinwand::textbreite(std::string_view text, const std::string& familie, double groesse, bool fett,
                            bool kursiv) {
    PangoLayout* l = intern_->zeilenlayout(text, familie, groesse, fett, kursiv);
    const double breite = layoutbreite(l);
    g_object_unref(l);
    return breite;
}

void Leinwand::text(double x, double grundlinie, std::string_view text, const std::string& familie, double groesse,
                    const Farbe& farbe, bool fett, bool kursiv) {
    PangoLayout* l = intern_->zeilenlayout(text, familie, groesse, fett, kursiv);
    cairo_t* cr = intern_->cr;
    cairo_save(cr);
    intern_->quelle(farbe);
    cairo_move_to(cr, x, grundlinie);
    pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(l, 0));
    cairo_restore(cr);
    g_object_unref(l);
}

void Leinwand::text_gedreht(double x, double grundlinie, double grad, std::string_view text, const std::string& familie,
                            double groesse, const Farbe& farbe, bool fett, bool kursiv) {
    PangoLayout* l = intern_->zeilenlayout(text, familie, groesse, fett, kursiv);
    cairo_t* cr = intern_->cr;
    cairo_save(cr);
    // The origin is moved first and rotated second, so the text turns about (x, grundlinie).
    // Cairo's positive angles run clockwise on a y axis that points down; the minus sign makes
    // grad count anticlockwise, and 90 reads upwards.
    cairo_translate(cr, x, grundlinie);
    cairo_rotate(cr, -grad * M_PI / 180.0);
    intern_->quelle(farbe);
    // Starting half the width before the origin centres the text on the anchor: a text 40 pt wide
    // runs from -20 to 20 along the turned baseline.
    cairo_move_to(cr, -layoutbreite(l) / 2, 0);
    pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(l, 0));
    cairo_restore(cr);
    g_object_unref(l);
}

// The first place given to a name wins, and later ones are dropped, so each name has one
// destination and seite_von reports the page that links lead to. Unnamed destinations are ignored.
void Leinwand::ziel(const std::string& name, double x, double y) {
    if (name.empty() || intern_->zielseiten.count(name)) return;
    intern_->zielseiten.emplace(name, intern_->seite);
    intern_->zusaetze.ziele.push_back({.name = name, .seite = intern_->seite, .x = x, .y = pdf_y(y)});
}

std::optional<int> Leinwand::seite_von(std::string_view name) const {
    const auto treffer = intern_->zielseiten.find(name);
    if (treffer == intern_->zielseiten.end()) return std::nullopt;
    return treffer->second;
}

// y0 is the upper edge and y1 the lower one, both measured from the top. Turning the axis swaps
// them: on a page 800 high, 100 and 112 become y0 = 688 and y1 = 700, so y0 stays the smaller
// value.
void Leinwand::verweis(double x0, double y0, double x1, double y1, const std::string& ziel) {
    intern_->zusaetze.verweise.push_back(
        {.seite = intern_->seite, .x0 = x0, .y0 = pdf_y(y1), .x1 = x1, .y1 = pdf_y(y0), .ziel = ziel});
}

void Leinwand::gliederung(pdf_write::Gliederungseintrag eintrag) {
    intern_->zusaetze.gliederung.push_back(std::move(eintrag));
}

// A counter rather than a flag, so that artefacts can nest: lines go back to cairo only once the
// outermost one is closed.
void Leinwand::artefakt_beginn() { ++intern_->artefakte_offen; }

void Leinwand::artefakt_ende() {
    if (intern_->artefakte_offen > 0) --intern_->artefakte_offen;
}

// --- elements without content of their own -----------------------------------------------------

std::vector<std::shared_ptr<Baustein>> Baustein::teilen(Leinwand&, double, double) { return {}; }

// Returns the height of the group without its outer spacing, which abstand_vor and abstand_nach
// report to the caller. Between two elements both spacings are added, not merged: heights 20 and
// 30 with 6 after the first and 4 before the second give 60. The heights stay in hoehen_, which
// teilen and zeichnen read, so this must run before drawing.
double ZusammenHalten::umbrechen(Leinwand& leinwand, double breite) {
    hoehen_.clear();
    double summe = 0;
    for (std::size_t i = 0; i < inhalt_.size(); ++i) {
        hoehen_.push_back(inhalt_[i]->umbrechen(leinwand, breite));
        summe += hoehen_.back();
        if (i > 0) summe += inhalt_[i]->abstand_vor();
        if (i + 1 < inhalt_.size()) summe += inhalt_[i]->abstand_nach();
    }
    return summe;
}

std::vector<std::shared_ptr<Baustein>> ZusammenHalten::teilen(Leinwand& leinwand, double breite, double hoehe) {
    // The call also refreshes hoehen_ for this width. An empty result means that the group fits a
    // whole frame, so the caller moves it there undivided.
    if (umbrechen(leinwand, breite) <= leinwand.rahmenhoehe() + SPIEL) return {};
    // Larger than a frame: the elements before the last stay here only with a first part of the
    // last one beside them (a heading with the first rows of its table), else they go to the
    // next frame together; at the top of a frame they flow as usual.
    if (inhalt_.size() > 1) {
        // davor is all that stands above the last element's own content. A heading of height 20
        // with 6 after it and a table with 4 before it give 30, so of 100 pt free the table is
        // offered 70. The group's own leading space is left out, because the caller has already
        // taken it from hoehe.
        double davor = inhalt_.back()->abstand_vor();
        for (std::size_t i = 0; i + 1 < inhalt_.size(); ++i)
            davor += hoehen_[i] + inhalt_[i]->abstand_nach() + (i > 0 ? inhalt_[i]->abstand_vor() : 0);
        if (hoehe - davor > SPIEL) {
            std::vector<std::shared_ptr<Baustein>> teile = inhalt_.back()->teilen(leinwand, breite, hoehe - davor);
            if (!teile.empty()) {
                teile.insert(teile.begin(), inhalt_.begin(), inhalt_.end() - 1);
                return teile;
            }
        }
        // The last element gave no first part for the room left, but this is not a full frame: the
        // empty result sends the whole group to the next one, where the division is tried again.
        if (hoehe < leinwand.rahmenhoehe() - SPIEL) return {};
    }
    // The group dissolves into its elements, which the caller then places one by one. A group of
    // one element larger than the frame comes straight here, and the element is divided by its own
    // teilen.
    return inhalt_;
}

// Follows the same spacing rule as umbrechen and must stay in line with it, or the group would
// draw over a height other than the one it reported. y already includes the space before the first
// element.
void ZusammenHalten::zeichnen(Leinwand& leinwand, double x, double y) {
    for (std::size_t i = 0; i < inhalt_.size(); ++i) {
        if (i > 0) y += inhalt_[i]->abstand_vor();
        inhalt_[i]->zeichnen(leinwand, x, y);
        y += hoehen_[i];
        if (i + 1 < inhalt_.size()) y += inhalt_[i]->abstand_nach();
    }
}

double ZusammenHalten::abstand_vor() const { return inhalt_.empty() ? 0 : inhalt_.front()->abstand_vor(); }
double ZusammenHalten::abstand_nach() const { return inhalt_.empty() ? 0 : inhalt_.back()->abstand_nach(); }

Seitenvorlage seitenvorlage(double breite, double hoehe, double links, double rechts, double oben, double unten) {
    Seitenvorlage v;
    v.breite = breite;
    v.hoehe = hoehe;
    v.rahmen.push_back({links, oben, breite - links - rechts, hoehe - oben - unten});
    return v;
}

// --- the build ------------------------------------------------------------------------------------

Satzergebnis setzen(const Story& story, const Seitenvorlage& vorlage) {
    if (vorlage.rahmen.empty()) throw LayoutFehler("Die Seitenvorlage hat keinen Rahmen.");
    // Cairo holds a pointer to ergebnis.pdf, so it is declared before the canvas. If an exception
    // leaves this function, the canvas is destroyed first, and whatever cairo still writes then
    // reaches a living string.
    Satzergebnis ergebnis;
    cairo_surface_t* flaeche = cairo_pdf_surface_create_for_stream(in_puffer, &ergebnis.pdf, vorlage.breite, vorlage.hoehe);
    auto intern = std::make_unique<Leinwand::Intern>();
    intern->cr = cairo_create(flaeche);
    cairo_surface_destroy(flaeche);  // the context keeps its own reference
    intern->kontext = pango_kontext(intern->cr);
    intern->bau = naechster_bau++;
    intern->vorlage = &vorlage;
    Leinwand leinwand(std::move(intern));
    Leinwand::Intern& in = leinwand.intern();

    bool seite_leer = true;
    auto seite_beginnen = [&] {
        zeichenstatus_pruefen(cairo_status(in.cr), "Die PDF kann nicht gezeichnet werden: ");
        speicher::vorrat_pruefen(speicher::VORRAT_LAUFEND);
        if (vorlage.bei_seite) {
            // bei_seite runs before the content of the page, so its drawing lies beneath. The save
            // and restore keep its pen and cairo settings from reaching the elements.
            leinwand.speichern();
            vorlage.bei_seite(leinwand);
            leinwand.wiederherstellen();
        }
        seite_leer = true;
    };
    double y = vorlage.rahmen[0].y;
    bool oben = true;
    auto naechster_rahmen = [&] {
        // Frames are filled in the order of the template; past the last one the page is closed and
        // the first frame of a new page follows. The page number and frame index are updated
        // before seite_beginnen, as bei_seite can ask the canvas for both the page and the frame
        // height.
        if (++in.rahmen >= vorlage.rahmen.size()) {
            cairo_show_page(in.cr);
            ++in.seite;
            in.rahmen = 0;
            seite_beginnen();
        }
        y = vorlage.rahmen[in.rahmen].y;
        oben = true;
    };
    seite_beginnen();

    std::deque<std::shared_ptr<Baustein>> warteschlange(story.begin(), story.end());
    while (!warteschlange.empty()) {
        // A copy of the pointer, not a reference: it keeps the element alive after pop_front,
        // while it is still being drawn or a Wegmarke is being reported.
        const std::shared_ptr<Baustein> b = warteschlange.front();
        if (const auto* marke = dynamic_cast<const Wegmarke*>(b.get())) {
            warteschlange.pop_front();
            marke->erreichen();
            continue;
        }
        if (dynamic_cast<Seitenumbruch*>(b.get())) {
            warteschlange.pop_front();
            // A break on a page without drawn content does nothing, so several breaks in a row, or
            // one at the very start, leave no blank page.
            if (!seite_leer) {
                // Pretending to be in the last frame makes naechster_rahmen open a new page, even
                // if frames of this page are unused. With three frames the index goes from 2 to 3
                // and wraps to 0.
                in.rahmen = vorlage.rahmen.size() - 1;
                naechster_rahmen();
            }
            continue;
        }
        const Rahmen& r = vorlage.rahmen[in.rahmen];
        const double vor = oben ? 0 : b->abstand_vor();
        // At the top of a frame the space before an element is dropped. The space after the
        // previous element is already in y, so frei can be negative; the element then goes on to
        // the next frame.
        const double frei = r.y + r.hoehe - y - vor;
        const double h = b->umbrechen(leinwand, r.breite);
        if (h <= frei + SPIEL) {
            warteschlange.pop_front();
            // An element of height 0 is not drawn and leaves seite_leer as it is. Below other
            // content it adds only its leading space, at the top of a frame nothing.
            if (h > 0) {
                b->zeichnen(leinwand, r.x, y + vor);
                y += vor + h + b->abstand_nach();
                oben = false;
                seite_leer = false;
            } else if (!oben) {
                y += vor;
            }
            continue;
        }
        // The parts take the element's place at the front of the queue and are measured afresh.
        // Twelve lines at 14.4 pt with 100 pt free give a first part of six lines, 86.4 pt high;
        // the other six find 13.6 pt, cannot be divided there and move on. A teilen that returned
        // its own element unchanged would keep this loop running for ever.
        std::vector<std::shared_ptr<Baustein>> teile = b->teilen(leinwand, r.breite, frei);
        if (!teile.empty()) {
            warteschlange.pop_front();
            warteschlange.insert(warteschlange.begin(), teile.begin(), teile.end());
            continue;
        }
        // An undividable element that does not fit at the top of a frame would not fit after
        // moving on either in a template with equal frames, and the loop would produce pages
        // without end.
        if (oben)
            throw LayoutFehler("Ein Element ist groesser als eine leere Seite und laesst sich nicht teilen (Seite " +
                               std::to_string(in.seite) + ").");
        naechster_rahmen();
    }

    ergebnis.seiten = in.seite;
    ergebnis.zusaetze = std::move(in.zusaetze);
    cairo_surface_t* ziel = cairo_get_target(in.cr);
    // Finishing writes what cairo still holds, including the end of the document, through
    // in_puffer. Only after that is ergebnis.pdf complete and the status final, so the check
    // follows it and precedes the return.
    cairo_surface_finish(ziel);
    zeichenstatus_pruefen(cairo_surface_status(ziel), "Die PDF kann nicht gezeichnet werden: ");
    return ergebnis;
}

// Uses the same pango_kontext settings as a build, on a 1 by 1 image that only serves to carry the
// context. No page template is set, so it is fit for measuring text but not for the page queries
// of Leinwand. The reference is valid until the calling thread ends and belongs to that thread.
Leinwand::Intern& messflaeche() {
    // One per thread, with the pango context of a build.
    thread_local const std::unique_ptr<Leinwand::Intern> messung = [] {
        auto m = std::make_unique<Leinwand::Intern>();
        cairo_surface_t* flaeche = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        m->cr = cairo_create(flaeche);
        cairo_surface_destroy(flaeche);
        m->kontext = pango_kontext(m->cr);
        return m;
    }();
    return *messung;
}

// Gives the width that Leinwand::textbreite would, through the same layout path, but needs no
// build, so callers can size things before setzen runs.
double textbreite(std::string_view text, const std::string& familie, double groesse, bool fett, bool kursiv) {
    PangoLayout* l = messflaeche().zeilenlayout(text, familie, groesse, fett, kursiv);
    const double breite = layoutbreite(l);
    g_object_unref(l);
    return breite;
}

}  // namespace quarvel::layout

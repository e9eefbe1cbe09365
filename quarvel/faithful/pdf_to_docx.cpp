#include "quarvel/faithful/pdf_to_docx.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/faithful/rekonstruktion_cache.hpp"
#include "quarvel/faithful/schriften.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/version.hpp"
#include "quarvel/reading/blockformat.hpp"
#include "quarvel/reading/pdf_lesen.hpp"
#include "quarvel/reading/schriftnamen.hpp"
#include "quarvel/reports/docx_paket.hpp"
#include "quarvel/reports/word_lauf.hpp"

namespace fs = std::filesystem;

namespace quarvel::faithful {

namespace {

constexpr std::string_view STANDARDSCHRIFT = "Times New Roman";
constexpr std::u32string_view REGEL = U"________________________";  // 24 underscores
constexpr std::string_view W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view DEKLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

std::string zahl(long v) { return std::to_string(v); }
std::string twips(double pt) { return zahl(_pt_to_twips(pt)); }

std::u32string getrimmt(std::u32string_view t) {
    std::size_t a = 0, b = t.size();
    while (a < b && text::is_space(t[a])) ++a;
    while (b > a && text::is_space(t[b - 1])) --b;
    return std::u32string(t.substr(a, b - a));
}

// --- paragraph properties --------------------------------------------------------------------

struct Tabstopp {
    std::string val = "left";
    double pos = 0;
    bool punkte = false;
};

struct Absatzformat {
    std::string jc;  // "", "left", "center", "right", "both"
    bool keep_next = false;
    bool umbruch_davor = false;
    std::optional<double> vor, nach, faktor;
    std::optional<double> links, haengend;
    std::vector<Tabstopp> tabs;
};

std::string ppr(const Absatzformat& f) {
    std::string x;
    if (f.keep_next) x += "<w:keepNext/>";
    if (f.umbruch_davor) x += "<w:pageBreakBefore/>";
    if (!f.tabs.empty()) {
        x += "<w:tabs>";
        std::vector<Tabstopp> tabs = f.tabs;
        std::stable_sort(tabs.begin(), tabs.end(), [](const Tabstopp& a, const Tabstopp& b) { return a.pos < b.pos; });
        for (const Tabstopp& t : tabs)
            x += "<w:tab w:val=\"" + t.val + "\"" + (t.punkte ? " w:leader=\"dot\"" : "") + " w:pos=\"" + twips(t.pos) + "\"/>";
        x += "</w:tabs>";
    }
    if (f.vor || f.nach || f.faktor) {
        x += "<w:spacing";
        if (f.vor) x += " w:before=\"" + twips(*f.vor) + "\"";
        if (f.nach) x += " w:after=\"" + twips(*f.nach) + "\"";
        if (f.faktor) x += " w:line=\"" + zahl(std::lround(*f.faktor * 240)) + "\" w:lineRule=\"auto\"";
        x += "/>";
    }
    if (f.links || f.haengend) {
        x += "<w:ind";
        if (f.links) x += " w:left=\"" + twips(*f.links) + "\"";
        if (f.haengend) x += " w:hanging=\"" + twips(*f.haengend) + "\"";
        x += "/>";
    }
    if (!f.jc.empty()) x += "<w:jc w:val=\"" + f.jc + "\"/>";
    return x.empty() ? std::string() : "<w:pPr>" + x + "</w:pPr>";
}

std::string absatz(const Absatzformat& f, const std::string& inhalt) { return "<w:p>" + ppr(f) + inhalt + "</w:p>"; }

// --- the document being built ----------------------------------------------------------------

struct Dokumentbau {
    std::string koerper;
    bool umbruch = false;  // the next paragraph starts a new page
    bool nach_tabelle = false;
    void p(Absatzformat f, const std::string& inhalt) {
        if (umbruch) f.umbruch_davor = true;
        umbruch = false;
        nach_tabelle = false;
        koerper += absatz(f, inhalt);
    }
    // Two tables in a row get an empty paragraph between them: Word would join them into one.
    void tabelle(const std::string& xml) {
        if (umbruch) koerper += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
        else if (nach_tabelle) koerper += "<w:p/>";
        umbruch = false;
        nach_tabelle = true;
        koerper += xml;
    }
    // The body ends in a paragraph, as Word expects before the section properties.
    std::string abgeschlossen() const { return nach_tabelle ? koerper + "<w:p/>" : koerper; }
};

// --- reading the pages -----------------------------------------------------------------------

struct Block {
    Kasten bbox;
    std::vector<std::vector<std::optional<std::u32string>>> grid;
    std::vector<Kasten> cells;
    std::vector<double> kanten;  // the column edges, to find the table's continuation on the next page
    // Too small to be a table on its own (one row, few filled cells); it may be the first or last
    // piece of a table running over a page break.
    bool bruchstueck = false;
    // Its rows went into the table on the page before.
    bool fortgesetzt = false;
    // The cell format, taken from the page's characters once the pages are cleaned: the column
    // widths (none when the cell edges do not give them), bold per cell, the sizes of the
    // characters inside and their families by count, in the order first met.
    std::vector<double> breiten;
    std::vector<std::vector<bool>> fett;
    std::vector<double> groessen;
    std::vector<std::pair<std::string, int>> familien;
    // The characters its cells took beyond its box (a word over its outer rule), by their boxes.
    std::vector<Kasten> ueberhang;
};

// Text the line analysis reads as such: a character of it in the margin is no drawn number (a
// number set as text is a marker of the line analysis already); glyphs without a readable
// character (private use, replacement character) may be one.
bool gelesener_text(std::u32string_view t) {
    return std::all_of(t.begin(), t.end(), [](char32_t c) { return text::is_printable(c) && c != U'\uFFFD'; });
}

void band_eintragen(Baender& b, double x0, double x1, double top, double bottom) {
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(top) || !std::isfinite(bottom)) return;
    const long a = static_cast<long>(std::floor(top / 4)), e = static_cast<long>(std::floor(bottom / 4));
    if (e - a > 400 || e < a) return;
    for (long k = a; k <= e; ++k) b[k].emplace_back(std::min(x0, x1), std::max(x0, x1));
}

void baender_mischen(Baender& b) {
    for (auto& [k, iv] : b) {
        std::sort(iv.begin(), iv.end());
        std::vector<std::pair<double, double>> m;
        for (const auto& s : iv) {
            if (!m.empty() && s.first <= m.back().second + 0.5) m.back().second = std::max(m.back().second, s.second);
            else m.push_back(s);
        }
        iv = std::move(m);
    }
}

struct Regel {
    double x0 = 0, x1 = 0, top = 0;
};

// A vertical stroke: a drawn vertical line or the side of a rectangle taller than a rule.
struct Senkrechte {
    double x = 0, top = 0, bottom = 0;
};

struct Gelesen {
    Seitenliste seiten;
    std::vector<std::vector<Regel>> regeln;
    std::vector<std::vector<Senkrechte>> senkrechte;
    std::map<int, std::vector<Block>> tabellenseiten;
    // Tables among running text: pages whose words lie mostly outside their tables.
    std::map<int, std::vector<Block>> eingebettet;
    std::vector<std::optional<Baender>> baender;
    // Per page the ruled tables the reading's table finder gives, and whether its characters
    // come from text recognition: what the reading of the page decides furniture with.
    std::vector<std::vector<reading::Tabellengitter>> gitter;
    std::vector<bool> erkannt;
};

bool genug_striche(const reading::Seitenobjekte& so) {
    long h = 0, v = 0;
    for (const pdf::Form& l : so.seite.lines) (l.top == l.bottom ? h : v) += 1;
    h += 2 * static_cast<long>(so.seite.rects.size());
    v += 2 * static_cast<long>(so.seite.rects.size());
    for (const pdf::Form& c : so.curves)
        if (c.punkte.size() > 1) {
            h += static_cast<long>(c.punkte.size()) - 1;
            v += static_cast<long>(c.punkte.size()) - 1;
        }
    return h >= 2 && v >= 3;  // the piece of a table left on a page may be a single row
}

// The tables of a page and the pieces too small to stand alone, sorted by top, and whether the
// tables hold at least half of the page's words (a table page) or stand among running text.
struct Tabellenfund {
    std::vector<Block> bloecke;
    bool seite = false;
};

bool im_kasten(const Kasten& k, double x, double y, double rand = 0) {
    return x >= k.x0 - rand && x <= k.x1 + rand && y >= k.top - rand && y <= k.bottom + rand;
}

using Raster = std::vector<std::vector<std::optional<std::u32string>>>;

struct Rastermass {
    std::size_t zeilen = 0, spalten = 0, gefuellt = 0;
};

Rastermass vermessen(const Raster& grid) {
    Rastermass m{grid.size(), 0, 0};
    for (const auto& r : grid) {
        m.spalten = std::max(m.spalten, r.size());
        for (const auto& c : r)
            if (c && !getrimmt(*c).empty()) ++m.gefuellt;
    }
    return m;
}

bool ist_tabelle(const Rastermass& m) {
    return m.zeilen >= 2 && m.zeilen <= 300 && m.spalten >= 2 && m.spalten <= 63 && m.zeilen * m.spalten <= 5000 &&
           m.gefuellt >= std::max<std::size_t>(4, m.zeilen * m.spalten / 10);
}

bool ist_bruchstueck(const Rastermass& m) {
    return m.zeilen >= 1 && m.zeilen <= 300 && m.spalten >= 2 && m.spalten <= 63 && m.zeilen * m.spalten <= 5000 && m.gefuellt >= 1;
}

// Whether a character belongs to a table: its centre in the table's box, or its cells took it.
bool in_tabelle(const Block& b, const reading::Zeichen& z) {
    return im_kasten(b.bbox, (z.x0 + z.x1) / 2, (z.top + z.bottom) / 2, 1) ||
           std::find(b.ueberhang.begin(), b.ueberhang.end(), Kasten{z.x0, z.top, z.x1, z.bottom}) != b.ueberhang.end();
}

// The blocks of the tables found on a page (tabellen, found on the page's strokes).
Tabellenfund tabellenbloecke(const Seitenstriche& st, const std::vector<reading::Zeichen>& chars, std::vector<GefundeneTabelle> tabellen) {
    tabellen = _verfeinere_spalten(st, chars, std::move(tabellen));
    std::vector<Block> bloecke;
    for (GefundeneTabelle& t : tabellen) {
        const auto zuordnung = zellzeichen(t, chars);
        auto grid = zellen_text(t, chars, zuordnung, _zellen_y_toleranz(chars, t.bbox).value_or(ZEILEN_TOLERANZ));
        std::vector<Kasten> ueberhang;
        for (const auto& zeile : zuordnung)
            for (const auto& zelle : zeile)
                for (std::size_t i : zelle)
                    if (const reading::Zeichen& z = chars[i]; !im_kasten(t.bbox, (z.x0 + z.x1) / 2, (z.top + z.bottom) / 2, 1))
                        ueberhang.push_back({z.x0, z.top, z.x1, z.bottom});
        spalten_zusammenlegen(t, grid);
        const Rastermass m = vermessen(grid);
        if (!ist_tabelle(m) && !ist_bruchstueck(m)) continue;
        Block b{t.bbox, std::move(grid), {}, spaltenkanten(t)};
        b.ueberhang = std::move(ueberhang);
        b.bruchstueck = !ist_tabelle(m);
        for (std::size_t r = 0; r < t.zeilen.size(); ++r)
            for (std::size_t c = 0; c < t.zeilen[r].size(); ++c)
                if (t.zeilen[r][c] && b.grid[r][c] && !getrimmt(*b.grid[r][c]).empty()) b.cells.push_back(*t.zeilen[r][c]);
        bloecke.push_back(std::move(b));
    }
    if (bloecke.empty()) return {};
    std::sort(bloecke.begin(), bloecke.end(), [](const Block& a, const Block& b) { return a.bbox.top < b.bbox.top; });
    const auto ws = woerter(chars);
    std::size_t innen = 0;
    for (const Wort& w : ws)
        if (std::any_of(bloecke.begin(), bloecke.end(), [&](const Block& b) {
                return !b.bruchstueck && im_kasten(b.bbox, (w.x0 + w.x1) / 2, (w.top + w.bottom) / 2);
            }))
            ++innen;
    const bool gefunden = std::any_of(bloecke.begin(), bloecke.end(), [](const Block& b) { return !b.bruchstueck; });
    return {std::move(bloecke), gefunden && ws.size() >= 8 && innen * 2 >= ws.size()};
}

Gelesen seiten_lesen(const fs::path& pfad) {
    Gelesen g;
    const pdf::Dokument doc = pdf::Dokument::oeffnen(pfad);
    const int n = doc.seitenzahl();
    double doctop = 0;
    std::vector<int> ohne_text;
    std::vector<reading::Seitenobjekte> objekte;
    for (int i = 0; i < n; ++i) {
        reading::Seitenobjekte so = reading::seiten_objekte(doc, i, doctop);
        doctop += so.seite.height;
        std::vector<reading::Zeichen> chars;
        try {
            chars = reading::seitenzeichen_bereinigt(so.seite);
        } catch (const std::exception&) {
            stille_ausnahme("pdf_to_docx.build_docx_from_pdf:1236");
            chars = so.seite.chars;
        }
        if (chars.empty()) ohne_text.push_back(i);
        g.seiten.push_back({so.seite.width, so.seite.height, std::move(chars), so.seite.werte});
        std::optional<Baender> b;
        try {
            b.emplace();
            for (const auto& z : g.seiten.back().chars)
                if (!getrimmt(z.text).empty() && !gelesener_text(z.text)) band_eintragen(*b, z.x0, z.x1, z.top, z.bottom);
            for (const auto* liste : {&so.seite.lines, &so.seite.rects, &so.curves})
                for (const pdf::Form& f : *liste) band_eintragen(*b, f.x0, f.x1, f.top, f.bottom);
            for (const pdf::Bild& bild : so.seite.images) band_eintragen(*b, bild.x0, bild.x1, bild.top, bild.bottom);
            baender_mischen(*b);
        } catch (const std::exception&) {
            b.reset();
        }
        g.baender.push_back(std::move(b));
        // The page's ruled tables, found once: the reading's grids (of the lines and rectangles, as
        // the comparison's reading finds them) and the rebuild's cells. Curves that give edges
        // (a PageData keeps none) are searched with for the rebuild's own tables only.
        Seitenstriche striche{so.seite.width, so.seite.height, so.seite.lines, so.seite.rects, {}};
        std::vector<GefundeneTabelle> tabellen;
        std::size_t reihentabellen = 0;
        const auto finden = [&] {
            Reihentabellen r = reihentabellen_teilen(striche, tabellen_finden(striche), g.seiten.back().chars);
            tabellen = std::move(r.tabellen);
            reihentabellen = r.geteilt;
        };
        try {
            finden();
        } catch (const std::exception&) {
            stille_ausnahme("pdf_to_docx.seiten_lesen:gitter");
        }
        try {
            g.gitter.push_back(lesegitter(striche, tabellen, g.seiten.back().chars));
        } catch (const std::exception&) {
            stille_ausnahme("pdf_to_docx.seiten_lesen:lesegitter");
            g.gitter.push_back(gitter_aus(tabellen));
        }
        std::vector<Regel> regeln;
        for (const pdf::Form& l : so.seite.lines) regeln.push_back({l.x0, l.x1, l.top});
        for (const pdf::Form& r : so.seite.rects)
            if (r.bottom - r.top <= 3) regeln.push_back({r.x0, r.x1, r.top});
        g.regeln.push_back(std::move(regeln));
        std::vector<Senkrechte> senkrecht;
        for (const pdf::Form& l : so.seite.lines)
            if (std::abs(l.x1 - l.x0) <= 1 && l.bottom - l.top > 3) senkrecht.push_back({l.x0, l.top, l.bottom});
        for (const pdf::Form& r : so.seite.rects)
            if (r.bottom - r.top > 3) {
                senkrecht.push_back({r.x0, r.top, r.bottom});
                senkrecht.push_back({r.x1, r.top, r.bottom});
            }
        g.senkrechte.push_back(std::move(senkrecht));
        try {
            if (genug_striche(so) || reihentabellen > 0) {
                if (kurven_geben_kanten(so.curves)) {
                    striche.curves = so.curves;
                    finden();
                }
                Tabellenfund fund = tabellenbloecke(striche, g.seiten.back().chars, std::move(tabellen));
                if (!fund.bloecke.empty()) (fund.seite ? g.tabellenseiten : g.eingebettet)[i] = std::move(fund.bloecke);
            }
        } catch (const std::exception&) {
            g.tabellenseiten.erase(i);
            g.eingebettet.erase(i);
        }
    }
    g.erkannt.assign(g.seiten.size(), false);
    for (auto& [i, zeichen] : _ocr_seitenzeichen(pfad, ohne_text))
        if (i >= 0 && i < n) {
            g.seiten[static_cast<std::size_t>(i)].chars = std::move(zeichen);
            g.erkannt[static_cast<std::size_t>(i)] = true;
        }
    return g;
}

// --- tables among running text ----------------------------------------------------------------

// A table among the paragraphs of a run of text pages: written before the paragraph at index vor.
struct Einschub {
    std::size_t vor = 0;
    int seite = 0;
    const Block* block = nullptr;
};

// Takes the characters of the page's tables out of its running text.
void tabellen_herausnehmen(std::vector<reading::Zeichen>& chars, int seite, const std::vector<Block>& bloecke, std::vector<Einschub>& aus) {
    for (const Block& b : bloecke) aus.push_back({0, seite, &b});
    std::erase_if(chars, [&](const reading::Zeichen& z) {
        return std::any_of(bloecke.begin(), bloecke.end(), [&](const Block& b) { return in_tabelle(b, z); });
    });
}

// Each table goes before the first paragraph that begins below its top or on a later page.
void einschuebe_einordnen(const std::vector<Datensatz>& saetze, std::vector<Einschub>& tabellen) {
    std::size_t i = 0;
    for (Einschub& t : tabellen) {
        while (i < saetze.size() && (saetze[i].a.page < t.seite || (saetze[i].a.page == t.seite && saetze[i].a.y0 < t.block->bbox.top))) ++i;
        t.vor = i;
    }
}

// --- running heads and footnotes -------------------------------------------------------------

// The running heads and feet the comparison's reading leaves out of the pages read, per page:
// their normalised texts (normalize_hf) with whether they stand at the top. The reading decides
// on the pages as read here, the same way for every road, so the rebuilt file drops what the
// comparison drops: a head that keeps its place and style while its words change too.
using Laufzeilen = std::vector<std::vector<std::pair<std::u32string, bool>>>;
Laufzeilen gelesene_laufzeilen(const Gelesen& g) {
    std::vector<reading::Textseite> seiten;
    seiten.reserve(g.seiten.size());
    for (std::size_t i = 0; i < g.seiten.size(); ++i)
        seiten.push_back({&g.seiten[i].chars, g.seiten[i].width, g.seiten[i].height, i < g.gitter.size() ? g.gitter[i] : std::vector<reading::Tabellengitter>{},
                          i < g.erkannt.size() && g.erkannt[i]});
    Laufzeilen aus = reading::laufzeilen_lesen(seiten);
    for (auto& seite : aus)
        for (auto& [text, oben] : seite) text = reading::normalize_hf(text);
    return aus;
}

// What a run of running heads whose words change has in common: the words all of them begin
// with up to the last dash, colon or bar among them, without it ("Master Services Agreement" of
// "Master Services Agreement — Part II Payment and Risk" and its siblings); nothing without one.
std::u32string gemeinsamer_anfang(const std::vector<std::u32string>& texte) {
    if (texte.empty()) return {};
    std::vector<std::u32string> anfang = text::split(texte.front());
    for (const auto& t : texte) {
        const std::vector<std::u32string> w = text::split(t);
        std::size_t k = 0;
        while (k < anfang.size() && k < w.size() && anfang[k] == w[k]) ++k;
        anfang.resize(k);
    }
    const auto trenner = [](const std::u32string& w) { return text::strip(w, U"\u2014\u2013-:|\u00B7").empty(); };
    while (!anfang.empty() && !trenner(anfang.back())) anfang.pop_back();
    while (!anfang.empty() && trenner(anfang.back())) anfang.pop_back();
    return text::join(anfang, U" ");
}

// Removes the recurring lines of the top and bottom 72 points from the pages, and the lines of
// the top 16 and the bottom 12 per cent that the comparison's reading takes for running heads and
// feet (gelesen, per page). Returns, per zone (top, bottom), the templates of the removed lines
// from top to bottom as first met, so that a zone without a header (footer) template of its own
// can carry them there instead of losing them (of heads whose words change, what they have in
// common), and whether the first page lacks the zone's recurring lines that later pages carry (a
// title page without running head or foot).
struct Zonenvorlagen {
    std::vector<std::u32string> first, second;
    bool kopf_fehlt_auf_seite1 = false, fuss_fehlt_auf_seite1 = false;
    bool kopf_wechselt = false, fuss_wechselt = false;  // heads (feet) whose words change were removed
};
Zonenvorlagen kopfzeilen_entfernen(Seitenliste& seiten, const std::optional<std::u32string>& kopf, const std::optional<std::u32string>& fuss,
                                   const Laufzeilen& gelesen = {}) {
    struct Zonenzeile {
        std::size_t seite;
        bool oben;
        std::vector<std::size_t> zeichen;
        std::u32string vorlage;
        std::vector<std::u32string> ziffern;
        double top = 0;
        bool im_band = true;   // within 72 points of the edge
        std::u32string text;
    };
    std::vector<Zonenzeile> zeilen;
    std::map<std::pair<bool, std::u32string>, std::set<std::size_t>> zahl;
    for (std::size_t s = 0; s < seiten.size(); ++s) {
        for (bool oben : {true, false}) {
            std::vector<std::size_t> zone;
            for (std::size_t k = 0; k < seiten[s].chars.size(); ++k) {
                const auto& z = seiten[s].chars[k];
                const double H = seiten[s].height;
                if (oben ? z.top < std::max(72.0, 0.16 * H) : z.top > H - std::max(72.0, 0.12 * H)) zone.push_back(k);
            }
            const auto& ch = seiten[s].chars;
            std::sort(zone.begin(), zone.end(), [&](std::size_t a, std::size_t b) { return std::pair(ch[a].top, ch[a].x0) < std::pair(ch[b].top, ch[b].x0); });
            std::size_t i = 0;
            while (i < zone.size()) {
                std::size_t j = i + 1;
                while (j < zone.size() && std::abs(ch[zone[j]].top - ch[zone[i]].top) <= 3) ++j;
                std::vector<std::size_t> glieder(zone.begin() + static_cast<long>(i), zone.begin() + static_cast<long>(j));
                std::vector<const reading::Zeichen*> zz;
                for (std::size_t k : glieder) zz.push_back(&ch[k]);
                const std::u32string t = _bandtext(std::move(zz));
                if (!t.empty()) {
                    const double top = ch[zone[i]].top;
                    const bool im_band = oben ? top < 72 : top > seiten[s].height - 72;
                    zeilen.push_back({s, oben, std::move(glieder), _als_vorlage(t), _ziffernfolgen(t), top, im_band, t});
                    if (im_band) zahl[{oben, zeilen.back().vorlage}].insert(s);
                }
                i = j;
            }
        }
    }
    const std::size_t schwelle = std::max<std::size_t>(2, seiten.size() / 2);
    std::map<std::size_t, std::set<std::size_t>> weg;
    std::map<bool, std::set<std::size_t>> seiten_mit;  // per zone, the pages that lost a line
    std::map<std::pair<bool, std::u32string>, std::vector<std::vector<std::u32string>>> ziffern;
    std::vector<const Zonenzeile*> erste;  // the first line of each removed template
    std::map<bool, std::vector<std::u32string>> wechselnd;  // per zone, heads removed as the reading reads them
    // Whether the reading left the line out on its page.
    const auto gelesen_weg = [&](const Zonenzeile& z) {
        if (z.seite >= gelesen.size()) return false;
        const std::pair<std::u32string, bool> n{reading::normalize_hf(z.text), z.oben};
        return std::find(gelesen[z.seite].begin(), gelesen[z.seite].end(), n) != gelesen[z.seite].end();
    };
    for (const Zonenzeile& z : zeilen) {
        const bool passt = z.vorlage.size() <= 40 || (kopf && getrimmt(_als_vorlage(*kopf)) == getrimmt(z.vorlage)) ||
                           (fuss && getrimmt(_als_vorlage(*fuss)) == getrimmt(z.vorlage));
        if (!z.im_band || !passt || zahl[{z.oben, z.vorlage}].size() < schwelle) {
            if (gelesen_weg(z)) {
                weg[z.seite].insert(z.zeichen.begin(), z.zeichen.end());
                seiten_mit[z.oben].insert(z.seite);
                wechselnd[z.oben].push_back(z.text);
            }
            continue;
        }
        weg[z.seite].insert(z.zeichen.begin(), z.zeichen.end());
        seiten_mit[z.oben].insert(z.seite);
        auto& f = ziffern[{z.oben, z.vorlage}];
        if (f.empty()) erste.push_back(&z);
        f.push_back(z.ziffern);
    }
    std::stable_sort(erste.begin(), erste.end(), [](const Zonenzeile* a, const Zonenzeile* b) {
        return std::pair(a->seite, a->top) < std::pair(b->seite, b->top);
    });
    Zonenvorlagen vorlagen;
    for (bool oben : {true, false}) {
        // A recurring line of the same family as heads whose words change (the part named on two
        // pages of three) gives what the family shares, not its own words on every page.
        const std::vector<std::u32string>& andere = wechselnd[oben];
        bool familie = false;
        for (const Zonenzeile* z : erste) {
            if (z->oben != oben) continue;
            std::vector<std::u32string> alle = andere;
            alle.push_back(z->text);
            const std::u32string gemeinsam = andere.empty() ? std::u32string() : gemeinsamer_anfang(alle);
            auto& v = oben ? vorlagen.first : vorlagen.second;
            if (gemeinsam.empty()) {
                v.push_back(_feste_ziffern(z->vorlage, ziffern[{z->oben, z->vorlage}]));
            } else if (!familie) {
                v.push_back(gemeinsam);
                familie = true;
            }
        }
        const std::u32string gemeinsam = gemeinsamer_anfang(andere);
        if (!familie && !gemeinsam.empty()) (oben ? vorlagen.first : vorlagen.second).push_back(gemeinsam);
        (oben ? vorlagen.kopf_wechselt : vorlagen.fuss_wechselt) = !andere.empty();
    }
    auto fehlt_auf_seite1 = [](const std::set<std::size_t>& s) { return !s.empty() && *s.begin() > 0; };
    vorlagen.kopf_fehlt_auf_seite1 = fehlt_auf_seite1(seiten_mit[true]);
    vorlagen.fuss_fehlt_auf_seite1 = fehlt_auf_seite1(seiten_mit[false]);
    for (auto& [s, ks] : weg) {
        std::vector<reading::Zeichen> rest;
        for (std::size_t k = 0; k < seiten[s].chars.size(); ++k)
            if (!ks.count(k)) rest.push_back(std::move(seiten[s].chars[k]));
        seiten[s].chars = std::move(rest);
    }
    return vorlagen;
}

using Fussnote = std::pair<int, std::vector<Zeile>>;

void fussnoten_sammeln(Gelesen& g, std::vector<Fussnote>& noten) {
    for (std::size_t s = 0; s < g.seiten.size(); ++s) {
        if (g.tabellenseiten.count(static_cast<int>(s))) continue;
        auto& seite = g.seiten[s];
        const double W = seite.width, H = seite.height;
        std::vector<double> boeden, tops;
        for (const auto& z : seite.chars) tops.push_back(z.top);
        std::sort(tops.begin(), tops.end());
        std::optional<double> trenner;
        for (const Regel& r : g.regeln[s]) {
            const double breite = r.x1 - r.x0;
            if (!(r.top > 0.35 * H && r.top < H - 60) || r.x0 > 0.25 * W || breite < 60 || breite > W / 2) continue;
            // A border of a table or a box is no footnote rule: a vertical stroke meets it.
            const bool umrandung = std::any_of(g.senkrechte[s].begin(), g.senkrechte[s].end(), [&](const Senkrechte& v) {
                return v.x >= r.x0 - 2 && v.x <= r.x1 + 2 && v.top <= r.top + 2 && v.bottom >= r.top - 2;
            });
            if (umrandung) continue;
            // An underline runs through the lower edge of its characters' boxes; a footnote rule
            // set a few points below the last line of text is none.
            const bool unterstrich = std::any_of(seite.chars.begin(), seite.chars.end(), [&](const reading::Zeichen& z) {
                return z.bottom - r.top < 4 && z.bottom - r.top > -1 && z.x0 >= r.x0 - 2 && z.x0 <= r.x1 + 2;
            });
            if (unterstrich) continue;
            const double bis = std::min(r.top + 60, H - 72);
            auto it = std::upper_bound(tops.begin(), tops.end(), r.top + 1);
            if (it == tops.end() || *it >= bis) continue;
            if (!trenner || r.top < *trenner) trenner = r.top;
        }
        if (!trenner) continue;
        std::vector<reading::Zeichen> fuss, rest;
        for (auto& z : seite.chars) ((z.top > *trenner + 1 && z.top <= H - 72) ? fuss : rest).push_back(std::move(z));
        seite.chars = std::move(rest);
        if (fuss.empty()) continue;
        std::vector<Seitenzeilen> zeilen;
        try {
            zeilen = _zeilen_aus_zeichen({reading::BereinigteSeite{W, H, std::move(fuss), seite.werte}}, {.hochzahlen = true});
        } catch (const std::exception&) {
            zeilen.clear();
        }
        // A footnote begins with its number: set on the line ("1 Text") or raised ("¹Text").
        static const text::Regex neue_note("^\\d{1,3}\\s");
        static const text::Regex hohe_nummer("^\\s*\\d{1,3}\\s*$");
        for (const Seitenzeilen& sz : zeilen)
            for (const Zeile& z : sz.zeilen) {
                const bool hoch = !z.runs.empty() && z.runs.front().hoch && hohe_nummer.match(z.runs.front().text);
                if (noten.empty() || hoch || neue_note.match(z.text)) noten.push_back({static_cast<int>(s), {}});
                noten.back().second.push_back(z);
            }
    }
}

// --- tables over a page break -----------------------------------------------------------------

// The tables of a page, on a table page or among running text; none when it has none.
std::vector<Block>* bloecke_der_seite(Gelesen& g, int s) {
    if (auto it = g.tabellenseiten.find(s); it != g.tabellenseiten.end()) return &it->second;
    if (auto it = g.eingebettet.find(s); it != g.eingebettet.end()) return &it->second;
    return nullptr;
}

// The cell format of a table from the characters of its page: the column widths from the left
// edges of its filled cells, the sizes and families of the characters inside, and bold by the
// vote of the characters of each cell.
void zellen_formatieren(Block& block, const std::vector<reading::Zeichen>& chars) {
    const std::size_t zeilen = block.grid.size();
    std::size_t spalten = 0;
    for (const auto& r : block.grid) spalten = std::max(spalten, r.size());
    block.fett.assign(zeilen, std::vector<bool>(spalten, false));
    auto innen = [&](const reading::Zeichen& z) { return im_kasten(block.bbox, (z.x0 + z.x1) / 2, (z.top + z.bottom) / 2, 1); };
    for (const auto& z : chars) {
        if (!innen(z)) continue;
        if (z.size > 0) block.groessen.push_back(z.size);
        const std::string f = _font_family(z.font());
        if (f.empty()) continue;
        auto it = std::find_if(block.familien.begin(), block.familien.end(), [&](const auto& e) { return e.first == f; });
        if (it == block.familien.end()) block.familien.emplace_back(f, 1);
        else ++it->second;
    }
    auto kanten = [](std::vector<double> starts, double ende) {
        std::set<double> s;
        for (double v : starts) s.insert(std::nearbyint(v * 10) / 10);
        std::vector<double> k(s.begin(), s.end());
        k.push_back(ende);
        return k;
    };
    std::vector<double> xs, ts;
    double rechts = 0, unten = 0;
    for (const Kasten& c : block.cells) {
        xs.push_back(c.x0);
        ts.push_back(c.top);
        rechts = std::max(rechts, c.x1);
        unten = std::max(unten, c.bottom);
    }
    const std::vector<double> sk = kanten(xs, rechts), zk = kanten(ts, unten);
    if (block.cells.empty() || sk.size() != spalten + 1) return;
    for (std::size_t c = 0; c < spalten; ++c) block.breiten.push_back(sk[c + 1] - sk[c]);
    if (zk.size() != zeilen + 1) return;
    auto bereich = [](const std::vector<double>& k, double v) -> std::pair<long, long> {
        const long n = static_cast<long>(k.size()) - 1;
        const long a = std::max(0L, static_cast<long>(std::lower_bound(k.begin(), k.end(), v) - k.begin()) - 1);
        const long e = std::min(n - 1, static_cast<long>(std::upper_bound(k.begin(), k.end(), v) - k.begin()) - 1);
        return {a, e};
    };
    std::vector<std::vector<int>> fett(zeilen, std::vector<int>(spalten, 0)), normal = fett;
    for (const auto& z : chars) {
        if (!innen(z)) continue;
        const double mx = (z.x0 + z.x1) / 2, my = (z.top + z.bottom) / 2;
        if (mx < sk.front() || mx > sk.back() || my < zk.front() || my > zk.back()) continue;
        const bool f = _is_bold_font(z.font());
        const auto [c0, c1] = bereich(sk, mx);
        const auto [r0, r1] = bereich(zk, my);
        for (long r = r0; r <= r1; ++r)
            for (long c = c0; c <= c1; ++c) (f ? fett : normal)[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]++;
    }
    for (std::size_t r = 0; r < zeilen; ++r)
        for (std::size_t c = 0; c < spalten; ++c) block.fett[r][c] = fett[r][c] > 0 && normal[r][c] <= fett[r][c];
}

// Whether anything is printed on the page between the given heights (the running heads in the top
// and bottom 72 points left aside, they are off the pages already): a character, or a drawn
// object that is no readable text.
bool etwas_zwischen(const reading::BereinigteSeite& seite, const std::optional<Baender>& baender, double von, double bis) {
    von = std::max(von, 72.0);
    bis = std::min(bis, seite.height - 72);
    if (von >= bis) return false;
    if (std::any_of(seite.chars.begin(), seite.chars.end(), [&](const reading::Zeichen& z) {
            const double my = (z.top + z.bottom) / 2;
            return my > von && my < bis && !getrimmt(z.text).empty();
        }))
        return true;
    if (!baender) return true;
    for (auto it = baender->lower_bound(static_cast<long>(std::ceil(von / 4))); it != baender->end() && (it->first + 1) * 4 <= bis; ++it)
        if (!it->second.empty()) return true;
    return false;
}

// A table that fills a page to its bottom and goes on at the top of the next page on the same
// columns, with nothing but the running heads between, is one table: the rows of the continuation
// join the table on the page before (a repeated header row left out, a row split by the break
// joined), and the continuation writes nothing of its own. The pieces of a single row that make a
// table with their other half count then; pieces that join nothing are dropped.
void tabellen_verbinden(Gelesen& g) {
    std::map<const Block*, Block*> wurzel;
    const int n = static_cast<int>(g.seiten.size());
    for (int s = 0; s + 1 < n; ++s) {
        std::vector<Block>* oben = bloecke_der_seite(g, s);
        std::vector<Block>* unten = bloecke_der_seite(g, s + 1);
        if (!oben || !unten || oben->empty() || unten->empty()) continue;
        Block* a = &*std::max_element(oben->begin(), oben->end(), [](const Block& x, const Block& y) { return x.bbox.bottom < y.bbox.bottom; });
        Block* b = &*std::min_element(unten->begin(), unten->end(), [](const Block& x, const Block& y) { return x.bbox.top < y.bbox.top; });
        const auto& sa = g.seiten[static_cast<std::size_t>(s)];
        const auto& sb = g.seiten[static_cast<std::size_t>(s + 1)];
        if (!gleiche_spalten(a->kanten, b->kanten) || etwas_zwischen(sa, g.baender[static_cast<std::size_t>(s)], a->bbox.bottom + 2, sa.height) ||
            etwas_zwischen(sb, g.baender[static_cast<std::size_t>(s + 1)], 0, b->bbox.top - 2))
            continue;
        Block* w = wurzel.count(a) ? wurzel[a] : a;
        Raster grid = w->grid;
        const Anschluss an = fortsetzung_anfuegen(grid, b->grid);
        if (!ist_tabelle(vermessen(grid))) continue;
        w->grid = std::move(grid);
        const std::size_t ab = (an.kopf_wiederholt ? 1 : 0) + (an.zeile_geteilt ? 1 : 0);
        for (std::size_t r = ab; r < b->fett.size(); ++r) w->fett.push_back(b->fett[r]);
        w->fett.resize(w->grid.size());
        w->groessen.insert(w->groessen.end(), b->groessen.begin(), b->groessen.end());
        for (const auto& [f, k] : b->familien) {
            auto it = std::find_if(w->familien.begin(), w->familien.end(), [&](const auto& e) { return e.first == f; });
            if (it == w->familien.end()) w->familien.emplace_back(f, k);
            else it->second += k;
        }
        if (w->breiten.empty()) w->breiten = b->breiten;
        w->bruchstueck = false;
        b->bruchstueck = false;
        b->fortgesetzt = true;
        wurzel[b] = w;
    }
    for (auto* seiten : {&g.tabellenseiten, &g.eingebettet})
        for (auto it = seiten->begin(); it != seiten->end();) {
            std::erase_if(it->second, [](const Block& b) { return b.bruchstueck; });
            it = it->second.empty() ? seiten->erase(it) : std::next(it);
        }
}

// A table page whose text goes on below its tables is read as the pages around it are: the rows
// of that text make paragraphs as the comparison reads them, running on over the page breaks,
// with the tables among them. A page of tables under a title stays a page of its own.
void tabellenseiten_mit_text_einreihen(Gelesen& g) {
    for (auto it = g.tabellenseiten.begin(); it != g.tabellenseiten.end();) {
        const std::vector<Block>& bloecke = it->second;
        double unten = 0;
        for (const Block& k : bloecke) unten = std::max(unten, k.bbox.bottom);
        const auto& chars = g.seiten[static_cast<std::size_t>(it->first)].chars;
        const bool darunter = std::any_of(chars.begin(), chars.end(), [&](const reading::Zeichen& z) {
            return !getrimmt(z.text).empty() && z.top > unten + 1;
        });
        if (!darunter) {
            ++it;
            continue;
        }
        g.eingebettet[it->first] = std::move(it->second);
        it = g.tabellenseiten.erase(it);
    }
}

// --- document figures ------------------------------------------------------------------------

double mittel_median(std::vector<double> w) {
    std::sort(w.begin(), w.end());
    const std::size_t n = w.size();
    return n % 2 ? w[n / 2] : (w[n / 2 - 1] + w[n / 2]) / 2;
}

std::optional<double> zeilenfaktor(const std::vector<Seitenzeilen>& seiten) {
    std::vector<double> abstaende, groessen;
    for (const Seitenzeilen& s : seiten) {
        std::vector<const Zeile*> z;
        for (const Zeile& r : s.zeilen) z.push_back(&r);
        std::stable_sort(z.begin(), z.end(), [](const auto* a, const auto* b) { return a->y0 < b->y0; });
        for (std::size_t i = 1; i < z.size(); ++i) {
            const double d = z[i]->y0 - z[i - 1]->y0;
            const double g = z[i - 1]->size > 0 ? z[i - 1]->size : 0;
            if (d > 5 && d < 2.4 * std::max(1.0, g > 0 ? g : 1.0)) {
                abstaende.push_back(d);
                groessen.push_back(g > 0 ? g : 11);
            }
        }
    }
    if (abstaende.size() < 20) return std::nullopt;
    const double m = mittel_median(abstaende) / (1.18 * std::max(1.0, mittel_median(groessen)));
    for (double f : {1.15, 1.5, 2.0})
        if (std::abs(m - f) <= 0.13) return f;
    if (m >= 1.1) return std::nearbyint(m * 100) / 100;
    return std::nullopt;
}

double absatzabstand(const std::vector<Seitenzeilen>& seiten) {
    std::vector<double> d;
    for (const Seitenzeilen& s : seiten) {
        std::vector<double> y;
        for (const Zeile& r : s.zeilen) y.push_back(r.y0);
        std::sort(y.begin(), y.end());
        for (std::size_t i = 1; i < y.size(); ++i)
            if (y[i] - y[i - 1] > 4 && y[i] - y[i - 1] < 70) d.push_back(y[i] - y[i - 1]);
    }
    if (d.size() < 30) return 0;
    std::map<double, int> haeufig;
    std::vector<double> reihe;
    for (double v : d) {
        const double r = std::nearbyint(v * 2) / 2;
        if (haeufig[r]++ == 0) reihe.push_back(r);
    }
    double takt = 0;
    int beste = 0;
    for (double r : reihe)
        if (haeufig[r] > beste) beste = haeufig[r], takt = r;
    std::vector<double> absatz;
    for (double v : d)
        if (v > 1.3 * takt && v <= 2.6 * takt) absatz.push_back(v);
    if (takt <= 0 || absatz.size() < 8) return 0;
    const double r = std::min(12.0, std::nearbyint(std::max(0.0, mittel_median(absatz) - takt) * 10) / 10);
    return r < 1.0 ? 0 : r;
}

// --- the Word package ------------------------------------------------------------------------

std::string w_teil(std::string_view wurzel, std::string_view inhalt) {
    return std::string(DEKLARATION) + "<w:" + std::string(wurzel) + " xmlns:w=\"" + std::string(W_NS) + "\" xmlns:r=\"" +
           std::string(R_NS) + "\">" + std::string(inhalt) + "</w:" + std::string(wurzel) + ">";
}

std::string styles(std::string_view schrift, double nach, std::optional<double> faktor) {
    const std::string f = reports::xml_escape(schrift);
    std::string abstand = "<w:spacing w:before=\"0\" w:after=\"" + twips(nach) + "\"";
    abstand += faktor ? " w:line=\"" + zahl(std::lround(*faktor * 240)) + "\" w:lineRule=\"auto\"/>" : " w:line=\"240\" w:lineRule=\"auto\"/>";
    const std::string rand = "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/><w:left w:val=\"single\" w:sz=\"4\" "
                             "w:space=\"0\" w:color=\"auto\"/><w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
                             "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/><w:insideH w:val=\"single\" "
                             "w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/><w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
    return w_teil("styles",
                  "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"" + f + "\" w:hAnsi=\"" + f + "\" w:cs=\"" + f +
                      "\"/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>" + abstand +
                      "</w:pPr></w:pPrDefault></w:docDefaults>"
                      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/><w:pPr>" +
                      abstand + "</w:pPr><w:rPr><w:rFonts w:ascii=\"" + f + "\" w:hAnsi=\"" + f + "\" w:cs=\"" + f +
                      "\"/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/></w:rPr></w:style>"
                      "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
                      "<w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" "
                      "w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
                      "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:basedOn w:val=\"TableNormal\"/>"
                      "<w:tblPr><w:tblBorders>" + rand + "</w:tblBorders></w:tblPr></w:style>");
}

struct Seiteneinrichtung {
    double breite = 595.3, hoehe = 841.9;
    double links = 72, rechts = 72, oben = 72, unten = 72;
};

// The running head and foot (paragraph XML each) and whether the first page shows them; a first
// page without them gets a section with a different, empty first-page head or foot.
struct Kopfteile {
    std::optional<std::string> kopf, fuss;
    bool kopf_seite1 = true, fuss_seite1 = true;
    bool titelseite() const { return (kopf && !kopf_seite1) || (fuss && !fuss_seite1); }
};

struct Kopfteil {
    std::string id, art, datei, inhalt;  // art: "header" or "footer"
    std::string verweise;                // the section's references to it
};

std::vector<Kopfteil> kopfteile(const Kopfteile& k) {
    std::vector<Kopfteil> teile;
    auto zone = [&](const std::optional<std::string>& x, bool seite1, const char* art, const char* id, const char* datei, const char* leer) {
        if (!x) return;
        const std::string bezug = std::string("<w:") + art + "Reference w:type=\"";
        Kopfteil t{id, art, datei, *x, bezug + "default\" r:id=\"" + id + "\"/>"};
        if (k.titelseite() && seite1) t.verweise += bezug + "first\" r:id=\"" + id + "\"/>";
        teile.push_back(std::move(t));
        if (k.titelseite() && !seite1)
            teile.push_back({std::string(id) + "1", art, leer, "<w:p/>", bezug + "first\" r:id=\"" + id + "1\"/>"});
    };
    zone(k.kopf, k.kopf_seite1, "header", "rIdKopf", "header1.xml", "header2.xml");
    zone(k.fuss, k.fuss_seite1, "footer", "rIdFuss", "footer1.xml", "footer2.xml");
    return teile;
}

std::string sect_pr(const Seiteneinrichtung& s, const Kopfteile& k) {
    std::string x = "<w:sectPr>";
    const auto teile = kopfteile(k);
    for (const auto& t : teile)
        if (t.art == "header") x += t.verweise;
    for (const auto& t : teile)
        if (t.art == "footer") x += t.verweise;
    x += "<w:pgSz w:w=\"" + twips(s.breite) + "\" w:h=\"" + twips(s.hoehe) + "\"" +
         (s.breite > s.hoehe ? " w:orient=\"landscape\"" : "") + "/>";
    x += "<w:pgMar w:top=\"" + twips(s.oben) + "\" w:right=\"" + twips(s.rechts) + "\" w:bottom=\"" + twips(s.unten) +
         "\" w:left=\"" + twips(s.links) + "\" w:header=\"" + twips(std::min(36.0, s.oben / 2)) + "\" w:footer=\"" +
         twips(std::min(36.0, s.unten / 2)) + "\" w:gutter=\"0\"/>";
    if (k.titelseite()) x += "<w:titlePg/>";
    return x + "</w:sectPr>";
}

void paket_schreiben(const fs::path& ziel, const std::string& koerper, const std::string& styles_xml, const Kopfteile& k) {
    std::string typen = std::string(DEKLARATION) +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                        "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
                        "<Override PartName=\"/word/settings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
                        "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
                        "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>";
    const auto teile = kopfteile(k);
    for (const auto& t : teile)
        typen += "<Override PartName=\"/word/" + t.datei + "\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml." +
                 t.art + "+xml\"/>";
    typen += "</Types>";
    const std::string rel = std::string(R_NS);
    auto beziehung = [](std::string_view id, const std::string& typ, std::string_view teil) {
        return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + typ + "\" Target=\"" + std::string(teil) + "\"/>";
    };
    const std::string paket_rels =
        std::string(DEKLARATION) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
        beziehung("rId1", rel + "/officeDocument", "word/document.xml") +
        beziehung("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties", "docProps/core.xml") +
        beziehung("rId3", rel + "/extended-properties", "docProps/app.xml") + "</Relationships>";
    std::string dok_rels = std::string(DEKLARATION) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                           beziehung("rId1", rel + "/styles", "styles.xml") + beziehung("rId2", rel + "/settings", "settings.xml");
    for (const auto& t : teile) dok_rels += beziehung(t.id, rel + "/" + t.art, t.datei);
    dok_rels += "</Relationships>";
    const std::string core = std::string(DEKLARATION) +
                             "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                             "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>Semvora</dc:creator></cp:coreProperties>";
    const std::string app = std::string(DEKLARATION) +
                            "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\"><Application>Semvora</Application><AppVersion>" +
                            std::string(programmversion()) + "</AppVersion></Properties>";
    std::vector<std::pair<std::string, std::string>> e = {
        {"[Content_Types].xml", typen},
        {"_rels/.rels", paket_rels},
        {"word/document.xml", w_teil("document", "<w:body>" + koerper + "</w:body>")},
        {"word/_rels/document.xml.rels", dok_rels},
        {"word/styles.xml", styles_xml},
        {"word/settings.xml", w_teil("settings", "<w:defaultTabStop w:val=\"709\"/><w:compat><w:compatSetting w:name=\"compatibilityMode\" "
                                                 "w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat>")},
        {"docProps/core.xml", core},
        {"docProps/app.xml", app},
    };
    for (const auto& t : teile) e.emplace_back("word/" + t.datei, w_teil(t.art == "header" ? "hdr" : "ftr", t.inhalt));
    reports::zip_schreiben(ziel, e);
}

// --- emission --------------------------------------------------------------------------------

struct Bau {
    std::string basisschrift;
    std::optional<double> faktor;
    Inhaltsnummern toc_nummern;
    double links_ref = 71;
    Dokumentbau dok;
    std::vector<const Datensatz*> randkommentare;
};

std::string tabelle_xml(const Block& block, std::string_view basisschrift);

void absaetze_ausgeben(Bau& b, const std::vector<Datensatz>& saetze, const std::vector<Einschub>& tabellen) {
    std::size_t ti = 0;
    auto tabellen_bis = [&](std::size_t vor) {
        for (; ti < tabellen.size() && tabellen[ti].vor <= vor; ++ti)
            if (std::string t = tabellen[ti].block->fortgesetzt ? std::string() : tabelle_xml(*tabellen[ti].block, b.basisschrift); !t.empty())
                b.dok.tabelle(t);
    };
    for (std::size_t i = 0; i < saetze.size(); ++i) {
        tabellen_bis(i);
        const Datensatz& d = saetze[i];
        const Absatz& a = d.a;
        // A row the line analysis set aside as page furniture (the top 50 or bottom 60 points, a
        // page number) that is no recurring running head is text of its page: kept as a paragraph.
        if (getrimmt(a.text).empty()) continue;
        if (a.kind == Art::randkommentar) {
            b.randkommentare.push_back(&d);
            continue;
        }
        const std::string fam = a.fontfam.empty() ? b.basisschrift : a.fontfam;
        Absatzformat f;
        if (a.kind == Art::abschnitt) {
            f.jc = "left";
            f.vor = 12;
            f.nach = 6;
            f.keep_next = true;
            f.faktor = b.faktor;
            b.dok.p(f, _emit(a, {true, {}, {}, {}}, b.basisschrift));
        } else if (a.kind == Art::heading || a.kind == Art::zentriert) {
            f.jc = "center";
            b.dok.p(f, _emit(a, {a.bold, {}, {}, {}}, b.basisschrift));
        } else if (a.kind == Art::toc) {
            auto [titel, nummer] = _toc_split(a.text);
            std::optional<std::u32string> treffer;
            const long y = static_cast<long>(std::nearbyint(a.y0));
            for (long dy : {0L, 1L, -1L, 2L, -2L, 3L, -3L})
                if (auto it = b.toc_nummern.find({a.page, y + dy}); it != b.toc_nummern.end()) {
                    treffer = it->second;
                    break;
                }
            const std::u32string zahl_text = treffer ? *treffer : _toc_neue_seitenzahl(nummer);
            const double W = a.W > 0 ? a.W : 595;
            double stopp = W - b.links_ref - 71;
            if (stopp < 72) stopp = 400;
            f.tabs.push_back({"right", stopp, true});
            b.dok.p(f, _emit_toc_titel(a, titel, b.basisschrift) + _tab_run(a.size, a.bold, fam) + _lauf(zahl_text, a.size, a.bold, fam));
        } else {
            f.faktor = b.faktor;
            if (a.align_right) {
                f.jc = "right";
                b.dok.p(f, _emit(a, {}, b.basisschrift));
                continue;
            }
            // Code lines stay lines: left-aligned, without paragraph space inside their block.
            f.jc = a.festbreit ? "left" : "both";
            if (a.festbreit && i + 1 < saetze.size() && saetze[i + 1].a.festbreit) f.nach = 0;
            const double mx = a.marker_x != 0 ? a.marker_x : b.links_ref;
            const double tx = a.text_x != 0 ? a.text_x : mx;
            const double einzug = std::max(0.0, mx - b.links_ref), haengend = std::max(0.0, tx - mx);
            if (haengend > 1) {
                f.links = einzug + haengend;
                f.haengend = haengend;
            } else if (einzug > 1) {
                f.links = einzug;
            }
            for (double t : a.tabstops)
                if (t - b.links_ref > 4) f.tabs.push_back({"left", t - b.links_ref, false});
            std::string inhalt;
            if (!d.ocr_marker.empty()) inhalt += _lauf(d.ocr_marker, a.size, a.bold, fam) + _tab_run(a.size, a.bold, fam);
            b.dok.p(f, inhalt + _emit(a, {}, b.basisschrift));
        }
    }
    tabellen_bis(saetze.size());
}

std::string tabelle_xml(const Block& block, std::string_view basisschrift) {
    const std::size_t zeilen = block.grid.size();
    std::size_t spalten = 0;
    for (const auto& r : block.grid) spalten = std::max(spalten, r.size());
    if (zeilen == 0 || spalten == 0) return {};
    double groesse = 0;
    if (!block.groessen.empty()) {
        std::vector<double> g = block.groessen;
        std::nth_element(g.begin(), g.begin() + static_cast<long>(g.size() / 2), g.end());
        groesse = std::nearbyint(g[g.size() / 2] * 10) / 10;
    }
    std::string fam(basisschrift);
    int beste = 0;
    for (const auto& [f, n] : block.familien)
        if (n > beste) beste = n, fam = f;
    const bool breiten = block.breiten.size() == spalten;
    auto breite = [&](std::size_t c) { return breiten ? twips(block.breiten[c]) : zahl(9000 / static_cast<long>(spalten)); };
    std::string x = "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>";
    for (std::size_t c = 0; c < spalten; ++c) x += "<w:gridCol w:w=\"" + breite(c) + "\"/>";
    x += "</w:tblGrid>";
    for (std::size_t r = 0; r < zeilen; ++r) {
        x += "<w:tr>";
        for (std::size_t c = 0; c < spalten; ++c) {
            const bool f = r < block.fett.size() && c < block.fett[r].size() && block.fett[r][c];
            x += "<w:tc><w:tcPr><w:tcW w:w=\"" + breite(c) + "\" w:type=\"dxa\"/></w:tcPr>";
            std::u32string t;
            if (c < block.grid[r].size() && block.grid[r][c]) t = *block.grid[r][c];
            std::vector<std::u32string> teile;
            for (const std::u32string& teil : text::split(t, U"\n"))
                if (auto g = getrimmt(teil); !g.empty()) teile.push_back(g);
            Absatzformat pf;
            pf.nach = 0;
            if (teile.empty()) x += absatz(pf, "");
            for (const auto& teil : teile) x += absatz(pf, _mit_tabs(teil, groesse, f, fam));
            x += "</w:tc>";
        }
        x += "</w:tr>";
    }
    return x + "</w:tbl>";
}

Absatz als_absatz(const Zeile& z) {
    Absatz a;
    a.text = z.text;
    a.size = z.size;
    a.bold = z.bold;
    a.fontfam = z.fontfam;
    a.runs = z.runs;
    return a;
}

void tabellenseite_ausgeben(Bau& b, const reading::BereinigteSeite& seite, const std::vector<Block>& bloecke) {
    std::vector<reading::Zeichen> rest;
    for (const auto& z : seite.chars)
        if (std::none_of(bloecke.begin(), bloecke.end(), [&](const Block& k) { return in_tabelle(k, z); })) rest.push_back(z);
    std::vector<Zeile> zeilen;
    try {
        for (const Seitenzeilen& s : _zeilen_aus_zeichen({reading::BereinigteSeite{seite.width, seite.height, std::move(rest), seite.werte}},
                                                                 {.hochzahlen = true}))
            zeilen.insert(zeilen.end(), s.zeilen.begin(), s.zeilen.end());
    } catch (const std::exception&) {
        zeilen.clear();
    }
    std::size_t zi = 0, bi = 0;
    while (zi < zeilen.size() || bi < bloecke.size()) {
        if (zi < zeilen.size() && (bi >= bloecke.size() || zeilen[zi].y0 <= bloecke[bi].bbox.top)) {
            const Absatz a = als_absatz(zeilen[zi]);
            if (!getrimmt(a.text).empty()) b.dok.p({}, _emit(a, {}, b.basisschrift));
            ++zi;
        } else {
            const std::string t = bloecke[bi].fortgesetzt ? std::string() : tabelle_xml(bloecke[bi], b.basisschrift);
            if (!t.empty()) b.dok.tabelle(t);
            ++bi;
        }
    }
}

void skalieren(std::vector<std::vector<Datensatz>*> segmente, std::vector<Fussnote>& noten) {
    std::map<double, double> tally;
    std::vector<double> reihe;
    for (auto* seg : segmente)
        for (const Datensatz& d : *seg)
            if (d.a.size > 0) {
                const double g = std::nearbyint(d.a.size * 10) / 10;
                if (tally.find(g) == tally.end()) reihe.push_back(g);
                tally[g] += static_cast<double>(d.a.text.size());
            }
    double dominant = 0, beste = -1;
    for (double g : reihe)
        if (tally[g] > beste) beste = tally[g], dominant = g;
    if (dominant <= 0) return;
    const double f = 11 / dominant;
    if (f >= 0.95 && f <= 1.05) return;
    auto mal = [&](double& v) {
        if (v != 0) v *= f;
    };
    for (auto* seg : segmente)
        for (Datensatz& d : *seg) {
            try {
                mal(d.a.size);
                mal(d.a.x0);
                mal(d.a.x1);
                mal(d.a.marker_x);
                mal(d.a.text_x);
                for (double& t : d.a.tabstops) t *= f;
                for (Lauf& l : d.a.runs) mal(l.groesse);
            } catch (const std::exception&) {
                stille_ausnahme("pdf_to_docx._skaliere:1683");
            }
        }
    for (auto& [s, zeilen] : noten)
        for (Zeile& z : zeilen) {
            mal(z.size);
            mal(z.x0);
            mal(z.x1);
            for (double& t : z.tabstops) t *= f;
            for (Lauf& l : z.runs) mal(l.groesse);
        }
}

std::string basisschrift_von(const fs::path& pdf) {
    try {
        const std::string f = _font_family(reading::vorherrschende_familie(pdf));
        if (!f.empty()) return f;
    } catch (const std::exception&) {
        stille_ausnahme("pdf_to_docx.build_docx_from_pdf:basisschrift");
    }
    return std::string(STANDARDSCHRIFT);
}

}  // namespace

// --- runs ------------------------------------------------------------------------------------

std::string _lauf(std::u32string_view text, double size, bool bold, std::string_view fam, bool italic, bool hoch) {
    reports::RunProps p;
    p.font = std::string(fam);
    p.bold = bold;
    p.italic = italic;
    p.superscript = hoch;
    p.size = size > 0 ? static_cast<int>(std::nearbyint(size * 2)) : 0;
    return reports::run(text, p);
}

std::string _tab_run(double size, bool bold, std::string_view fam) { return _lauf(U"\t", size, bold, fam); }

std::string _mit_tabs(std::u32string_view text, double size, bool bold, std::string_view fam, bool italic, bool hoch) {
    std::string x;
    bool erste = true;
    for (const std::u32string& teil : text::split(text, U"\t")) {
        if (!erste) x += _tab_run(size, bold, fam);
        erste = false;
        if (!teil.empty()) x += _lauf(teil, size, bold, fam, italic, hoch);
    }
    return x;
}

std::string _seitenzahl_feld() {
    return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r>"
           "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

std::string _fuelle_kopf_fuss(std::u32string_view vorlage) {
    std::string x;
    bool erste = true;
    for (const std::u32string& teil : text::split(vorlage, SEITE_PLATZHALTER)) {
        if (!erste) x += _seitenzahl_feld();
        erste = false;
        if (!teil.empty()) x += _mit_tabs(teil, 0, false, {});
    }
    Absatzformat f;
    f.jc = "center";
    return absatz(f, x);
}

std::string _emit(const Absatz& a, const Emitbasis& basis, std::string_view default_font) {
    const double groesse = basis.size.value_or(a.size);
    const bool fett = basis.bold.value_or(a.bold);
    const std::string fam = !basis.fam.empty() ? basis.fam : !a.fontfam.empty() ? a.fontfam : std::string(default_font);
    if (basis.nur_text || a.runs.empty()) return _mit_tabs(basis.nur_text ? *basis.nur_text : a.text, groesse, fett, fam);
    std::string x;
    for (const Lauf& l : a.runs) {
        if (l.text.empty()) continue;
        const double g = l.groesse > 0 && !(l.hoch && groesse > 0) ? l.groesse : groesse;
        const bool b = l.fett || (fett && l.groesse <= 0);
        x += _mit_tabs(l.text, g, b, l.familie.empty() ? fam : l.familie, l.kursiv, l.hoch);
    }
    return x;
}

std::string _emit_toc_titel(const Absatz& a, std::u32string_view titel, std::string_view default_font) {
    const std::string fam = a.fontfam.empty() ? std::string(default_font) : a.fontfam;
    if (a.runs.empty()) return _lauf(titel, a.size, a.bold, fam);
    std::string x;
    long rest = static_cast<long>(titel.size());
    for (const Lauf& l : a.runs) {
        if (rest <= 0) break;
        std::u32string stueck = l.text.substr(0, static_cast<std::size_t>(rest));
        while (!stueck.empty() && stueck.back() == U'.') stueck.pop_back();
        while (!stueck.empty() && text::is_space(stueck.back())) stueck.pop_back();
        if (!stueck.empty())
            x += _mit_tabs(stueck, l.groesse > 0 ? l.groesse : a.size, l.fett, l.familie.empty() ? fam : l.familie, l.kursiv);
        rest -= static_cast<long>(l.text.size());
    }
    return x;
}

// --- the build -------------------------------------------------------------------------------

fs::path build_docx_from_pdf(const fs::path& pdf, const fs::path& output, std::string default_font) {
    const auto scope = reading::schriften_aus(pdf);
    Bau b;
    b.basisschrift = default_font.empty() ? basisschrift_von(pdf) : default_font;

    std::optional<std::string> schluessel;
    try {
        schluessel = _recon_schluessel(pdf, b.basisschrift);
        if (schluessel && _recon_nachschlagen(*schluessel, output)) return output;
    } catch (const std::exception&) {
        schluessel.reset();
    }

    Gelesen g = seiten_lesen(pdf);
    _raste_ocr_groessen(g.seiten);
    std::pair<std::optional<std::u32string>, std::optional<std::u32string>> kf;
    try {
        kf = _kopf_fuss_erkennen(g.seiten);
    } catch (const std::exception&) {
        kf = {};
    }
    // Header and footer lines: the recurring band's template, else (or when heads whose words
    // change left the pages beside it) the recurring lines taken off the pages.
    std::vector<std::u32string> kopfzeilen, fusszeilen;
    Kopfteile kt;
    if (kf.first) kopfzeilen.push_back(*kf.first);
    if (kf.second) fusszeilen.push_back(*kf.second);
    try {
        Laufzeilen gelesen;
        try {
            gelesen = gelesene_laufzeilen(g);
        } catch (const std::exception&) {
            stille_ausnahme("pdf_to_docx.build_docx_from_pdf:laufzeilen");
        }
        Zonenvorlagen zonen = kopfzeilen_entfernen(g.seiten, kf.first, kf.second, gelesen);
        if (!kf.first || zonen.kopf_wechselt) kopfzeilen = std::move(zonen.first);
        if (!kf.second || zonen.fuss_wechselt) fusszeilen = std::move(zonen.second);
        kt.kopf_seite1 = !zonen.kopf_fehlt_auf_seite1;
        kt.fuss_seite1 = !zonen.fuss_fehlt_auf_seite1;
    } catch (const std::exception&) {
        stille_ausnahme("pdf_to_docx.build_docx_from_pdf:1520");
    }
    std::vector<Fussnote> noten;
    try {
        fussnoten_sammeln(g, noten);
    } catch (const std::exception&) {
        noten.clear();
    }
    for (auto* seiten : {&g.tabellenseiten, &g.eingebettet})
        for (auto& [s, bloecke] : *seiten)
            for (Block& block : bloecke) zellen_formatieren(block, g.seiten[static_cast<std::size_t>(s)].chars);
    tabellen_verbinden(g);
    tabellenseiten_mit_text_einreihen(g);

    // Segments: a table page alone, or the paragraphs of a run of other pages.
    struct Segment {
        std::optional<int> tabellenseite;
        std::vector<Datensatz> saetze;
        std::vector<Einschub> tabellen;
        int erste_seite = 0;
    };
    std::vector<Segment> segmente;
    std::optional<std::vector<Seitenzeilen>> alle_zeilen;
    const int n = static_cast<int>(g.seiten.size());
    for (int s = 0; s < n;) {
        if (g.tabellenseiten.count(s)) {
            segmente.push_back({s, {}, {}, s});
            ++s;
            continue;
        }
        int e = s;
        while (e < n && !g.tabellenseiten.count(e)) ++e;
        Seitenliste lauf(g.seiten.begin() + s, g.seiten.begin() + e);
        Segment seg;
        seg.erste_seite = s;
        for (int p = s; p < e; ++p)
            if (auto it = g.eingebettet.find(p); it != g.eingebettet.end())
                tabellen_herausnehmen(lauf[static_cast<std::size_t>(p - s)].chars, p, it->second, seg.tabellen);
        // The running heads are off the pages already; rows that merely look alike on several
        // pages (numbered clauses at the top of a page) are text. Pages of columns give their rows
        // column by column, as the comparison reads them.
        std::vector<Seitenzeilen> zeilen = _zeilen_aus_zeichen(lauf, {.kopf_fuss = false, .hochzahlen = true, .spalten = true});
        // A paragraph reaching the foot of a page does not run on across a table or a kept row at
        // the top of the next page: they stand between its rows and the rows below them. The rows
        // keep the line breaks and indents the page shows.
        const reading::Trennbelege belege = trennbelege(zeilen);
        Absatzgrenzen grenzen{std::vector<std::vector<double>>(lauf.size()), true, true, true, &belege};
        for (const Einschub& t : seg.tabellen) grenzen.tabellen[static_cast<std::size_t>(t.seite - s)].push_back(t.block->bbox.top);
        for (Absatz& a : _classify(zeilen, grenzen)) {
            Datensatz d;
            d.a = std::move(a);
            d.a.page += s;
            d.mess_x0 = d.a.x0;
            d.mess_size = d.a.size;
            seg.saetze.push_back(std::move(d));
        }
        einschuebe_einordnen(seg.saetze, seg.tabellen);
        if (s == 0 && e == n) alle_zeilen = std::move(zeilen);
        segmente.push_back(std::move(seg));
        s = e;
    }

    std::vector<std::vector<Datensatz>*> seg_zeiger;
    for (Segment& s : segmente)
        if (!s.tabellenseite) seg_zeiger.push_back(&s.saetze);
    try {
        skalieren(seg_zeiger, noten);
    } catch (const std::exception&) {
        stille_ausnahme("pdf_to_docx.build_docx_from_pdf:1693");
    }
    try {
        if (!alle_zeilen) alle_zeilen = _zeilen_aus_zeichen(g.seiten, {.kopf_fuss = false});
        b.faktor = zeilenfaktor(*alle_zeilen);
    } catch (const std::exception&) {
        b.faktor.reset();
    }
    double nach = 0;
    try {
        nach = alle_zeilen ? absatzabstand(*alle_zeilen) : 0;
    } catch (const std::exception&) {
        nach = 0;
    }
    try {
        b.toc_nummern = _neue_seitenzahl_farbig(g.seiten);
    } catch (const std::exception&) {
        b.toc_nummern.clear();
    }

    Seiteneinrichtung einrichtung;
    try {
        if (!g.seiten.empty() && g.seiten[0].width > 0 && g.seiten[0].height > 0) {
            einrichtung.breite = g.seiten[0].width;
            einrichtung.hoehe = g.seiten[0].height;
            double x0 = 1e18, x1 = -1e18, top = 1e18, bottom = -1e18;
            for (const auto& s : g.seiten)
                for (const auto& z : s.chars) x0 = std::min(x0, z.x0), x1 = std::max(x1, z.x1), top = std::min(top, z.top), bottom = std::max(bottom, z.bottom);
            if (x0 < 1e17) {
                auto grenze = [](double v) { return std::clamp(v, 36.0, 108.0); };
                einrichtung.links = grenze(x0);
                einrichtung.rechts = grenze(einrichtung.breite - x1);
                einrichtung.oben = grenze(top);
                einrichtung.unten = grenze(einrichtung.hoehe - bottom);
            }
        }
    } catch (const std::exception&) {
        stille_ausnahme("pdf_to_docx.build_docx_from_pdf:1847");
    }

    // The left reference edge and the outline numbers in the margin.
    std::vector<Datensatz> alle;
    for (Segment& s : segmente)
        for (Datensatz& d : s.saetze) alle.push_back(std::move(d));
    double ref = 1e18;
    for (const Datensatz& d : alle)
        if (d.a.kind == Art::body && d.a.marker_x > 0) ref = std::min(ref, d.a.marker_x);
    b.links_ref = ref < 1e17 ? ref : 71;
    try {
        _rand_marker_ocr(pdf, alle, b.links_ref, g.baender);
    } catch (const std::exception&) {
        stille_ausnahme("pdf_to_docx.build_docx_from_pdf:1878");
    }
    std::size_t k = 0;
    for (Segment& s : segmente)
        for (Datensatz& d : s.saetze) d = std::move(alle[k++]);

    for (std::size_t i = 0; i < segmente.size(); ++i) {
        // A segment whose page begins with the rest of the table before it goes on after that
        // table: the table itself runs over the page break.
        const std::vector<Block>* oben = bloecke_der_seite(g, segmente[i].erste_seite);
        const bool fortsetzung = oben && std::any_of(oben->begin(), oben->end(), [](const Block& t) { return t.fortgesetzt; });
        if (i > 0) b.dok.umbruch = !fortsetzung;
        if (segmente[i].tabellenseite) {
            const int s = *segmente[i].tabellenseite;
            tabellenseite_ausgeben(b, g.seiten[static_cast<std::size_t>(s)], g.tabellenseiten[s]);
        } else {
            absaetze_ausgeben(b, segmente[i].saetze, segmente[i].tabellen);
        }
    }

    if (!noten.empty()) {
        Absatzformat regel;
        regel.vor = 12;
        regel.nach = 4;
        b.dok.p(regel, _lauf(REGEL, 0, false, {}));
        for (const auto& [seite, zeilen] : noten) {
            Absatzformat f;
            f.nach = 2;
            std::string inhalt;
            for (std::size_t z = 0; z < zeilen.size(); ++z) {
                if (z > 0 && !inhalt.empty() && !zeilen[z - 1].text.empty() && zeilen[z - 1].text.back() != U' ') inhalt += _lauf(U" ", 0, false, {});
                inhalt += _emit(als_absatz(zeilen[z]), {}, b.basisschrift);
            }
            b.dok.p(f, inhalt);
        }
    }
    if (!b.randkommentare.empty()) {
        Absatzformat regel;
        regel.vor = 14;
        b.dok.p(regel, _lauf(REGEL, 0, false, {}));
        b.dok.p({}, _lauf(U"Randkommentare der Vorlage", 9, true, {}));
        for (const Datensatz* d : b.randkommentare) {
            Absatzformat f;
            f.nach = 2;
            const std::u32string t = text::from_utf8("[S. " + std::to_string(d->a.page + 1) + "] ") + getrimmt(d->a.text);
            b.dok.p(f, _lauf(t, 8, false, {}, true));
        }
    }

    for (const auto& z : kopfzeilen) kt.kopf = kt.kopf.value_or("") + _fuelle_kopf_fuss(z);
    for (const auto& z : fusszeilen) kt.fuss = kt.fuss.value_or("") + _fuelle_kopf_fuss(z);
    paket_schreiben(output, b.dok.abgeschlossen() + sect_pr(einrichtung, kt), styles(b.basisschrift, nach, b.faktor), kt);
    if (schluessel) _recon_ablegen(*schluessel, output);
    return output;
}

}  // namespace quarvel::faithful

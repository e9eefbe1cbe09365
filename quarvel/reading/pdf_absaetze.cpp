#include "quarvel/reading/pdf_absaetze.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/engine/satzregruppierung.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/bereinigung.hpp"
#include "quarvel/reading/blockformat.hpp"
#include "quarvel/reading/einzug_fussnoten.hpp"
#include "quarvel/reading/pdf_seitenstufe.hpp"
#include "quarvel/reading/seitenelemente.hpp"
#include "quarvel/reading/seitenzeichen.hpp"
#include "quarvel/reading/trennbelege.hpp"

namespace quarvel::reading {

namespace {

constexpr double ZELLEN_TOLERANZ = 3.0;   // a cell continues within this many points of its column
constexpr double RECHTS_ABSTAND = 2.0;    // a left-cell continuation ends this far left of the right column
constexpr double EINZUG_RASTER = 3.0;     // left edges are counted in buckets of this width
constexpr double VOLLZEILE_ANTEIL = 0.88;
constexpr int MARKEN_EINZUG = 340;        // twips a recognised marker paragraph hangs
constexpr double ABSATZLUECKE = 1.3;      // a line distance above this many usual ones is a paragraph gap
constexpr double ABSATZLUECKE_OHNE = 1.6; // without a usual distance: above this many font sizes
constexpr double PASS_TOLERANZ = 1.0;     // points a word may overhang and still count as not fitting

bool leer(std::u32string_view t) { return text::strip(t).empty(); }
bool beginnt_klein(std::u32string_view t) { return !t.empty() && text::is_lower(t.front()); }
bool endet_mit_trennstrich(std::u32string_view t) {
    return !t.empty() && _HYPHEN_CHARS.find(t.back()) != std::u32string_view::npos;
}
std::size_t tabs(std::u32string_view t) { return static_cast<std::size_t>(std::count(t.begin(), t.end(), U'\t')); }
bool hat_marke(std::u32string_view t) { return enum_marker().match(t).has_value(); }

std::u32string tabs_zu_blanks(std::u32string t) {
    std::replace(t.begin(), t.end(), U'\t', U' ');
    return t;
}

// A text at its first tab: left and right part.
std::pair<std::u32string, std::u32string> am_tab(std::u32string_view t) {
    const auto tab = t.find(U'\t');
    if (tab == std::u32string_view::npos) return {std::u32string(t), {}};
    return {std::u32string(t.substr(0, tab)), std::u32string(t.substr(tab + 1))};
}

std::u32string hyphen_oder_blank(std::u32string_view a, std::u32string_view b, const Trennbelege* belege = nullptr) {
    if (auto verbunden = belege ? belege->aufloesen(a, b) : silbentrennung_aufloesen(a, b)) return std::move(*verbunden);
    return std::u32string(a) + U" " + std::u32string(b);
}

bool frei(const PageBlock& b) {
    return !b.paired && !b.zweispaltig && !b.gitterzeile && b.text.find(U'\t') == std::u32string::npos && !leer(b.text);
}

// A word of a block with its emphasis (STIL_FETT, STIL_KURSIV).
struct Wortstil {
    std::u32string wort;
    std::uint8_t stil = 0;
};

// The words of a block with the emphasis most of their characters carry; the block's own when
// its characters tell nothing.
std::vector<Wortstil> wortstile(const PageBlock& b) {
    const bool einzeln = b.zeichenstil.size() == b.text.size();
    const auto eigener = static_cast<std::uint8_t>((b.bold ? STIL_FETT : 0) | (b.italic ? STIL_KURSIV : 0));
    std::vector<Wortstil> aus;
    for (const auto& [i, j] : wortbereiche(b.text)) {
        Wortstil w{b.text.substr(i, j - i), eigener};
        if (einzeln) {
            std::size_t fett = 0, kursiv = 0;
            for (std::size_t k = i; k < j; ++k) {
                fett += (b.zeichenstil[k] & STIL_FETT) != 0;
                kursiv += (b.zeichenstil[k] & STIL_KURSIV) != 0;
            }
            w.stil = static_cast<std::uint8_t>((2 * fett > j - i ? STIL_FETT : 0) | (2 * kursiv > j - i ? STIL_KURSIV : 0));
        }
        aus.push_back(std::move(w));
    }
    return aus;
}

// The runs of a paragraph text whose words come from the given words with their emphasis, in
// order: the words are matched in sequence, a word without a match takes the emphasis of the
// word standing in its place; a blank between two words carries what both carry.
std::vector<Lauf> laeufe_bilden(const std::u32string& t, const std::vector<Wortstil>& quelle) {
    const auto lagen = wortbereiche(t);
    std::vector<std::u32string> woerter;
    for (const auto& [anfang, ende] : lagen) woerter.push_back(t.substr(anfang, ende - anfang));
    std::vector<std::uint8_t> stil(woerter.size(), 0);
    if (!quelle.empty() && !woerter.empty()) {
        std::vector<std::u32string> q;
        q.reserve(quelle.size());
        for (const auto& w : quelle) q.push_back(w.wort);
        const engine::BlockMatcher<std::u32string> m(woerter, q, false);
        for (const auto& op : m.opcodes()) {
            if (op.i2 == op.i1) continue;
            const std::size_t breite = op.j2 > op.j1 ? op.j2 - op.j1 : 1;
            for (std::size_t k = op.i1; k < op.i2; ++k) {
                const std::size_t j = op.j2 > op.j1 ? op.j1 + std::min(k - op.i1, breite - 1) : std::min(op.j1, q.size() - 1);
                stil[k] = quelle[j].stil;
            }
        }
    }
    std::vector<std::uint8_t> zeichen(t.size(), 0);
    for (std::size_t k = 0; k < lagen.size(); ++k) {
        for (std::size_t i = lagen[k].first; i < lagen[k].second; ++i) zeichen[i] = stil[k];
        if (k + 1 < lagen.size())
            for (std::size_t i = lagen[k].second; i < lagen[k + 1].first; ++i)
                zeichen[i] = static_cast<std::uint8_t>(stil[k] & stil[k + 1] & (t[i] == U'\t' ? 0 : 0xFF));
    }
    std::vector<Lauf> aus;
    for (std::size_t i = 0; i < t.size();) {
        std::size_t j = i;
        while (j < t.size() && zeichen[j] == zeichen[i]) ++j;
        engine::RunFormat f;
        f.bold = (zeichen[i] & STIL_FETT) != 0;
        f.italic = (zeichen[i] & STIL_KURSIV) != 0;
        aus.emplace_back(t.substr(i, j - i), std::move(f));
        i = j;
    }
    return aus;
}

// The usual distance between the tops of two lines of one paragraph, per font size: the most
// frequent distance between neighbouring lines of equal size on a page (within three sizes).
class Zeilenabstaende {
public:
    void erfassen(const std::vector<PageBlock>& bloecke) {
        for (std::size_t i = 1; i < bloecke.size(); ++i) {
            const PageBlock& a = bloecke[i - 1];
            const PageBlock& b = bloecke[i];
            if (!frei(a) || !frei(b) || a.col != b.col || a.size <= 0 || std::abs(a.size - b.size) > 0.5) continue;
            const double d = b.bbox[1] - a.bbox[1];
            if (d <= 0.3 * a.size || d > 3 * a.size) continue;
            ++zaehlung_[schluessel(a.size)][std::lround(d * 2)];
        }
    }
    // The document sets its paragraphs apart by gaps: at least one in twenty neighbouring lines
    // stand farther apart than the usual distance allows.
    bool luecken() const {
        long alle = 0, weit = 0;
        for (const auto& [groesse, verteilung] : zaehlung_) {
            const double ueblich = abstand(static_cast<double>(groesse) / 2);
            for (const auto& [d, n] : verteilung) {
                alle += n;
                if (static_cast<double>(d) / 2 > ABSATZLUECKE * ueblich) weit += n;
            }
        }
        return alle > 0 && 20 * weit >= alle;
    }
    // 0 when no distance was seen for that size.
    double abstand(double size) const {
        const auto it = zaehlung_.find(schluessel(size));
        if (it == zaehlung_.end()) return 0;
        long beste = 0, anzahl = 0;
        for (const auto& [d, n] : it->second)
            if (n > anzahl) {
                anzahl = n;
                beste = d;
            }
        return static_cast<double>(beste) / 2;
    }

private:
    static long schluessel(double size) { return std::lround(size * 2); }
    std::map<long, std::map<long, long>> zaehlung_;
};

// The last line placed in the body, as the break before the next one needs it.
struct Zeilenende {
    std::array<double, 4> bbox{};
    double size = 0;
    std::size_t seite = 0;
    double rechts = 0;  // right edge of its page's type area
    bool frei = false;
    std::optional<double> nach_marke;  // where its text begins behind a leading outline marker
    bool spaltenzelle = false;  // a cell of a column of a page of running-text columns
};

// A cell of a column that the page's rebuild set apart from the cells around it (a paragraph or
// a heading of a column of running text; no row of side-by-side cells).
bool spaltenzelle(const PageBlock& b) { return b.paired && b.text.find(U'\t') == std::u32string::npos && !leer(b.text); }

// Where the text of a block begins behind a leading outline marker ("5.  You represent"): the
// position a hanging indentation aligns the following lines to.
std::optional<double> text_nach_marke(const PageBlock& b) {
    const auto m = enum_marker().match(b.text);
    if (!m) return std::nullopt;
    for (const auto& l : b.wort_x)
        if (l.offset >= m->end && l.offset < b.text.size() && !text::is_space(b.text[l.offset])) return l.x;
    return std::nullopt;
}

// What the layout says of the break between the body's last line a and line b: a paragraph gap
// or an early line end (b's first word would have fitted behind a) begins a new paragraph. Where
// the text wrapped into b, b continues a's paragraph when the document sets its paragraphs apart
// by gaps (so that a missing gap tells), or after a page break when a's text does not end like a
// sentence; otherwise the text decides. A line indented further than the one before, or one
// beside it, tells nothing.
Umbruch umbruch(const Zeilenende& a, const std::u32string& a_text, const PageBlock& b, std::size_t seite, double koerper_links,
                const Zeilenabstaende& z, bool luecken) {
    // Below the cell before it in the same column: the rebuild of the page already parted them.
    if (a.spaltenzelle && spaltenzelle(b) && a.seite == seite && b.bbox[1] >= a.bbox[3] - 1.0 &&
        std::abs(b.bbox[0] - a.bbox[0]) <= 3.0)
        return Umbruch::absatz;
    if (!a.frei || !frei(b)) return Umbruch::unbekannt;
    const double groesse = a.size > 0 ? a.size : 10.0;
    const double breite = a.rechts - koerper_links;
    const double links_frei = a.bbox[0] - koerper_links, rechts_frei = a.rechts - a.bbox[2];
    const bool zentriert = links_frei > 10 && std::abs(links_frei - rechts_frei) <= std::max(3.0, 0.05 * breite);
    if (a.seite == seite) {
        const double d = b.bbox[1] - a.bbox[1];
        if (d <= 0.3 * groesse) return Umbruch::unbekannt;
        const double ueblich = z.abstand(a.size);
        if (ueblich > 0 ? d > ABSATZLUECKE * ueblich : d > ABSATZLUECKE_OHNE * groesse) return Umbruch::absatz;
    }
    const double anfang = _textanfang_x(b);
    const double wort = b.erstes_wort_x1 > anfang ? b.erstes_wort_x1 - anfang : std::max(0.0, b.bbox[2] - anfang);
    const double blank = 0.25 * groesse;
    const bool passt = zentriert ? (a.bbox[2] - a.bbox[0]) + blank + wort <= breite - PASS_TOLERANZ
                                 : a.bbox[2] + blank + wort <= a.rechts - PASS_TOLERANZ;
    if (passt) return Umbruch::absatz;
    if (a.seite == seite) {
        const bool haengend = a.nach_marke && std::abs(b.bbox[0] - *a.nach_marke) <= 3.0;
        if (!zentriert && !haengend && b.bbox[0] > a.bbox[0] + 1.5 * groesse) return Umbruch::unbekannt;
        return luecken ? Umbruch::umlauf : Umbruch::unbekannt;
    }
    return endet_wie_satz(a_text) ? Umbruch::unbekannt : Umbruch::umlauf;
}

// The right edge of a page's type area: the largest right edge of its lines of running text
// (40 characters or more, no cells), else the document's.
double seitenrand_rechts(const std::vector<PageBlock>& content, double dokument) {
    double rechts = 0;
    for (const auto& b : content)
        if (frei(b) && text::strip(b.text).size() >= 40) rechts = std::max(rechts, b.bbox[2]);
    if (rechts > 0) return rechts;
    if (dokument > 0) return dokument;
    for (const auto& b : content) rechts = std::max(rechts, b.bbox[2]);
    return rechts;
}

// Distinct positions rounded to 0.1 pt, ascending.
std::vector<double> lagen(const std::vector<double>& xs) {
    std::vector<double> aus;
    for (double x : xs) aus.push_back(std::nearbyint(x * 10) / 10);
    std::sort(aus.begin(), aus.end());
    aus.erase(std::unique(aus.begin(), aus.end()), aus.end());
    return aus;
}

// The last two-column table row placed in the body: its column positions and the table's header.
struct OffeneZeile {
    std::optional<double> links, rechts;
    std::optional<std::u32string> kopf;
    bool offen() const { return links || rechts || kopf; }
    void schliessen() { *this = {}; }
};

// The document figures every block's format is measured against.
struct Masse {
    double grundgroesse = 11;
    double koerper_links = 0;
    std::vector<double> ebenen;
    double satzspiegel_rechts = 0;
};

Masse messen(const std::vector<std::vector<PageBlock>>& seiten, const std::set<std::u32string>& kopf_fuss) {
    Masse m;
    std::vector<double> groessen;
    for (const auto& bloecke : seiten)
        for (const auto& b : bloecke)
            if (b.size > 0) groessen.push_back(b.size);
    if (!groessen.empty()) {
        std::sort(groessen.begin(), groessen.end());
        m.grundgroesse = groessen[groessen.size() / 2];
    }
    // Left edges in 3 pt buckets; the most frequent is the body's (the first counted on a tie).
    std::map<double, long> kanten;
    std::vector<double> reihenfolge;
    for (const auto& bloecke : seiten)
        for (const auto& b : bloecke) {
            if (!kopf_fuss.empty() && kopf_fuss.count(normalize_hf(b.text))) continue;
            const double kante = std::nearbyint(b.bbox[0] / EINZUG_RASTER) * EINZUG_RASTER;
            if (kanten[kante]++ == 0) reihenfolge.push_back(kante);
        }
    long beste = 0;
    for (double k : reihenfolge)
        if (kanten[k] > beste) {
            beste = kanten[k];
            m.koerper_links = k;
        }
    m.ebenen = _einzugsebenen_bilden(kanten, m.koerper_links);
    std::vector<double> rechts;
    for (const auto& bloecke : seiten)
        for (const auto& b : bloecke)
            if (text::strip(b.text).size() >= 40) rechts.push_back(b.bbox[2]);
    if (!rechts.empty()) {
        std::sort(rechts.begin(), rechts.end());
        m.satzspiegel_rechts = rechts[static_cast<std::size_t>(std::floor(0.9 * static_cast<double>(rechts.size() - 1)))];
    }
    return m;
}

// Carries a two-column table over a page break: the blocks at the top of the page that continue
// the last row of the body are merged into it and leave content.
void tabelle_fortsetzen(std::vector<PageBlock>& content, long& fussnote_ab, std::vector<Absatzpaar>& body,
                        const OffeneZeile& zeile, std::vector<Wortstil>* wortliste, const Trennbelege& belege) {
    // Dropped blocks are counted and leave content together at the end.
    std::size_t weg = 0;
    const auto vor_fussnoten = [&] { return weg < content.size() && fussnote_ab != 0; };
    const auto erster_weg = [&] {
        if (wortliste) {
            auto dazu = wortstile(content[weg]);
            wortliste->insert(wortliste->end(), std::make_move_iterator(dazu.begin()), std::make_move_iterator(dazu.end()));
        }
        ++weg;
        if (fussnote_ab > 0) --fussnote_ab;
    };
    const auto letzter_hat_tab = [&] { return body.back().first.find(U'\t') != std::u32string::npos; };

    // A repeated table header.
    if (vor_fussnoten() && zeile.kopf && text::strip(clean_text_keep_tabs(content[weg].text)) == *zeile.kopf) erster_weg();

    // A row whose cells both continue.
    if (vor_fussnoten() && zeile.links && zeile.rechts && tabs(content[weg].text) == 1 && letzter_hat_tab()) {
        const PageBlock& b = content[weg];
        const std::vector<double> pos = lagen(!b.spalten_x.empty() ? b.spalten_x : b.zellen_x);
        const std::u32string neu = clean_text_keep_tabs(b.text);
        if (pos.size() >= 2 && std::abs(pos[0] - *zeile.links) <= ZELLEN_TOLERANZ &&
            std::abs(pos[1] - *zeile.rechts) <= ZELLEN_TOLERANZ && neu.find(U'\t') != std::u32string::npos) {
            const auto [alt_l, alt_r] = am_tab(body.back().first);
            const auto [neu_l, neu_r] = am_tab(neu);
            const auto woerter = text::split(alt_r);
            const std::u32string letztes = woerter.empty() ? U"" : text::strip(text::lower(woerter.back()), U"()");
            const bool unfertig = ist_umbruchwort(letztes) || endet_mit_trennstrich(letztes) ||
                                  beginnt_klein(text::strip(neu_r));
            if (unfertig && !hat_marke(text::strip(neu_l) + U" x") && !leer(neu_r)) {
                body.back().first = _anfuegen(alt_l, neu_l) + U"\t" + _anfuegen(alt_r, neu_r);
                erster_weg();
            }
        }
    }

    // A continued left cell.
    if (vor_fussnoten() && zeile.links && zeile.rechts && tabs(content[weg].text) == 0 && !leer(content[weg].text) &&
        letzter_hat_tab()) {
        const PageBlock& b = content[weg];
        if (std::abs(_textanfang_x(b) - *zeile.links) <= ZELLEN_TOLERANZ && b.bbox[2] < *zeile.rechts - RECHTS_ABSTAND &&
            !hat_marke(b.text)) {
            const std::u32string weiter = text::strip(tabs_zu_blanks(clean_text_keep_tabs(b.text)));
            auto [alt_l, alt_r] = am_tab(body.back().first);
            const std::u32string links = text::strip(alt_l);
            if (!links.empty() && (endet_mit_trennstrich(links) || beginnt_klein(weiter))) {
                body.back().first = hyphen_oder_blank(links, weiter, &belege) + U"\t" + alt_r;
                erster_weg();
            }
        }
    }

    // A continued right cell, as many blocks as continue it.
    while (vor_fussnoten() && zeile.rechts) {
        const PageBlock& b = content[weg];
        const std::u32string t = text::lstrip(b.text, U" \t");
        if (t.find(U'\t') != std::u32string::npos || leer(t) ||
            std::abs(_textanfang_x(b) - *zeile.rechts) > ZELLEN_TOLERANZ || hat_marke(t))
            break;
        const std::u32string weiter = text::strip(tabs_zu_blanks(clean_text_keep_tabs(t)));
        std::u32string& letzter = body.back().first;
        if (endet_wie_satz(letzter) && !beginnt_klein(weiter) && engine::_beendet_satz(letzter, weiter)) break;
        letzter = hyphen_oder_blank(letzter, weiter, &belege);
        erster_weg();
    }
    content.erase(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(weg));
}

// The text of a block as a paragraph: cells kept for table rows and rebuilt two-column rows, and
// the leader of a contents line kept as its tab (verzeichnis: t is the block's contents line).
std::u32string absatztext(const PageBlock& b, const std::u32string& t, bool verzeichnis) {
    if (verzeichnis && tabs(t) == 1) return clean_text_keep_tabs(t);
    if (b.paired || b.zweispaltig || b.gitterzeile || tabs(t) >= 2) {
        const bool zellen = t.find(U"\t\t") != std::u32string::npos || text::lstrip(t, U" ").starts_with(U'\t');
        return zellen ? clean_text_keep_cells(t) : clean_text_keep_tabs(t);
    }
    return clean_text(text::replace(t, U"\t", U"   "));
}

// The final form of a paragraph text, or nothing when it goes.
std::optional<std::u32string> schlussform(const std::u32string& t, bool erkannt, bool marken) {
    if (ist_seitenzaehlung_ausgesprochen(t)) return std::nullopt;
    if (erkannt) {
        std::u32string ohne = strip_ocr_fill(t);
        if (ohne.empty()) return std::nullopt;
        return ohne;
    }
    const std::size_t n = tabs(t);
    if (n >= 2) return t;
    if (n == 1 && !marken) return marken_je_spalte_entfernen(t);
    const auto m = enum_marker().match(t);
    if (n >= 1 && !m) return t;
    if (marken) return m ? m->group(t, 1) + U" " + t.substr(m->end) : t;
    return strip_list_markers(t);
}

}  // namespace

std::u32string _anfuegen(std::u32string_view a_, std::u32string_view b_) {
    const std::u32string a = text::strip(a_), b = text::strip(b_);
    if (b.empty()) return a;
    if (a.empty()) return b;
    return hyphen_oder_blank(a, b);
}

std::u32string _verzeichniszeile(std::u32string_view text_) {
    static const text::Regex punktfuehrer(U"[ \\t]*(?:\\.[ \\t]?){4,}[ \\t]*(?=[0-9IVXivx]{1,5}[ \\t]*$)");
    const auto f = punktfuehrer.search(text_);
    if (!f) return std::u32string(text_);
    std::u32string t = std::u32string(text_.substr(0, f->begin)) + U"\t" + std::u32string(text_.substr(f->end));
    if (const auto m = enum_marker().match(t)) t = m->group(t, 1) + U"\t" + t.substr(m->end);
    return t;
}

namespace {

// A pair of the paragraph stage with what it knows of the blocks it came from.
struct Quellpaar {
    std::vector<Wortstil> woerter;  // the words with their emphasis (only when runs are wanted)
    std::vector<Trennung> trennungen;  // line-end hyphens met inside it
};

// Pairs joined by _rejoin_split_pairs take the words and hyphens of the pairs they join: the
// hyphens met inside them (cells, which are never joined) before those met joining them.
std::vector<Quellpaar> verbundene_quellen(std::vector<Quellpaar> quellen, const std::vector<std::size_t>& anfaenge,
                                          std::vector<std::vector<Trennung>> trennungen) {
    std::vector<Quellpaar> aus(anfaenge.size());
    for (std::size_t k = 0; k < anfaenge.size(); ++k) {
        const std::size_t ende = k + 1 < anfaenge.size() ? anfaenge[k + 1] : quellen.size();
        for (std::size_t i = anfaenge[k]; i < ende && i < quellen.size(); ++i) {
            auto& w = quellen[i].woerter;
            aus[k].woerter.insert(aus[k].woerter.end(), std::make_move_iterator(w.begin()), std::make_move_iterator(w.end()));
            auto& t = quellen[i].trennungen;
            aus[k].trennungen.insert(aus[k].trennungen.end(), std::make_move_iterator(t.begin()), std::make_move_iterator(t.end()));
        }
        if (k < trennungen.size())
            aus[k].trennungen.insert(aus[k].trennungen.end(), std::make_move_iterator(trennungen[k].begin()),
                                     std::make_move_iterator(trennungen[k].end()));
    }
    return aus;
}

// The line-end hyphens of the paragraphs, found again in their final texts.
void trennstellen_finden(const std::vector<Absatzpaar>& paare, const std::vector<Quellpaar>& quellen,
                         std::vector<Trennstelle>& aus) {
    for (std::size_t p = 0; p < paare.size() && p < quellen.size(); ++p) {
        const std::u32string& t = paare[p].first;
        std::size_t ab = 0;
        for (const Trennung& tr : quellen[p].trennungen) {
            const std::u32string form = tr.links + (tr.verbunden ? U"" : std::u32string(1, tr.strich)) + tr.rechts;
            const std::size_t pos = t.find(form, ab);
            if (pos == std::u32string::npos) continue;
            aus.push_back({p, pos + tr.links.size(), tr.links, tr.rechts, tr.strich, tr.verbunden});
            ab = pos + tr.links.size();
        }
    }
}

}  // namespace

std::pair<std::vector<std::u32string>, std::vector<engine::ParaFormat>> _absatzstufe(
    const std::vector<std::vector<PageBlock>>& seiten, const Absatzstufe& o, std::vector<std::string>& warnings,
    Absatzbeigaben* beigaben) {
    std::set<std::u32string> kopf_fuss;
    if (o.kopf_fuss_entfernen) {
        kopf_fuss = kopf_fuss_menge(seiten);
        if (!kopf_fuss.empty()) warnings.push_back(tr("warn_headers_removed", o.warn_lang));
    }
    const auto im_kopf_fuss = [&](const PageBlock& b) { return !kopf_fuss.empty() && kopf_fuss.count(normalize_hf(b.text)); };
    const Masse m = messen(seiten, kopf_fuss);
    const bool laeufe = o.laeufe && beigaben;

    // The words of the document as evidence for line-end hyphens, and the usual line distances.
    Trennbelege belege;
    Zeilenabstaende abstaende;
    std::vector<std::vector<PageBlock>> inhalte;
    inhalte.reserve(seiten.size());
    if (beigaben) beigaben->kopf_fuss = kopf_fuss_je_seite(seiten, kopf_fuss);
    for (std::size_t s = 0; s < seiten.size(); ++s) {
        auto& content = inhalte.emplace_back();
        for (const auto& b : seiten[s])
            if (!im_kopf_fuss(b)) content.push_back(b);
        if (!o.erkannt) abstaende.erfassen(content);
    }
    // The words are counted only when some line ends with a hyphen.
    const bool trennungen_da = std::any_of(inhalte.begin(), inhalte.end(), [](const std::vector<PageBlock>& bloecke) {
        return std::any_of(bloecke.begin(), bloecke.end(), [](const PageBlock& b) { return endet_mit_trennstrich(text::rstrip(b.text)); });
    });
    if (trennungen_da)
        for (const auto& bloecke : inhalte)
            for (const auto& b : bloecke) belege.zaehlen(b.text);

    const bool luecken = abstaende.luecken();
    std::vector<Absatzpaar> body;
    std::vector<Quellpaar> body_quellen;
    std::vector<Umbruch> umbrueche;
    struct Fussnotengruppe {
        std::size_t body_anzahl;
        std::vector<Absatzpaar> paare;
        std::vector<Quellpaar> quellen;
    };
    std::vector<Fussnotengruppe> fussnotengruppen;
    OffeneZeile zeile;
    Zeilenende ende;
    for (std::size_t s = 0; s < inhalte.size(); ++s) {
        std::vector<PageBlock>& content = inhalte[s];
        double seite_rechts = 0;
        for (const auto& b : content) seite_rechts = std::max(seite_rechts, b.bbox[2]);
        const double satzrand = seitenrand_rechts(content, m.satzspiegel_rechts);
        const bool allein = content.size() == 1;
        const double hoehe = content.empty() ? 0 : content.front().page_height;
        long fussnote_ab = o.erkannt ? -1 : _fussnotenbereich(content, hoehe);

        if (zeile.offen() && !body.empty() && !content.empty())
            tabelle_fortsetzen(content, fussnote_ab, body, zeile, laeufe ? &body_quellen.back().woerter : nullptr, belege);

        Fussnotengruppe fussnoten{0, {}, {}};
        for (std::size_t i = 0; i < content.size(); ++i) {
            const PageBlock& b = content[i];
            const bool in_fussnoten = fussnote_ab >= 0 && static_cast<long>(i) >= fussnote_ab;
            std::u32string t = _verzeichniszeile(b.text);

            engine::ParaFormat f = _pdf_block_format(b, m.grundgroesse);
            if (o.erkannt) _refine_ocr_layout(f, b, m.koerper_links, seite_rechts, allein);
            const double einzug = _einzugsebene(b.bbox[0], m.koerper_links, m.ebenen);
            if (f.align != "center" && einzug > 0) f.indent_twips = static_cast<int>(einzug * 20);
            if (o.erkannt && f.align != "center" && hat_marke(t)) {
                f.indent_twips += MARKEN_EINZUG;
                f.hanging_twips = MARKEN_EINZUG;
            }
            if (m.satzspiegel_rechts - m.koerper_links > 50 &&
                (b.bbox[2] - m.koerper_links) / (m.satzspiegel_rechts - m.koerper_links) >= VOLLZEILE_ANTEIL)
                f.vollzeile = true;

            if (b.zweispaltig || b.gitterzeile) f.tabelle = true;
            f.zellen = b.gitterzeile;
            if (!in_fussnoten) {
                if (b.zweispaltig) {
                    const std::vector<double> pos = lagen(b.spalten_x);
                    if (!zeile.offen()) zeile.kopf = text::strip(clean_text_keep_tabs(b.text));
                    if (pos.size() >= 2) {
                        zeile.links = pos[0];
                        zeile.rechts = pos[1];
                    } else if (pos.size() == 1) {
                        zeile.rechts = pos[0];
                    } else {
                        zeile.schliessen();
                    }
                } else {
                    zeile.schliessen();
                }
            }

            std::u32string absatz = absatztext(b, t, t != b.text);
            if (in_fussnoten && b.fnmark) absatz = nackte_marke_entfernen(absatz);
            Quellpaar quelle;
            if (laeufe) quelle.woerter = wortstile(b);
            quelle.trennungen = b.trennungen;
            if (in_fussnoten) {
                fussnoten.paare.emplace_back(std::move(absatz), std::move(f));
                fussnoten.quellen.push_back(std::move(quelle));
                continue;
            }
            umbrueche.push_back(o.erkannt || body.empty()
                                    ? Umbruch::unbekannt
                                    : umbruch(ende, body.back().first, b, s, m.koerper_links, abstaende, luecken));
            body.emplace_back(std::move(absatz), std::move(f));
            body_quellen.push_back(std::move(quelle));
            ende = {b.bbox, b.size, s, satzrand, frei(b), text_nach_marke(b), spaltenzelle(b)};
        }
        if (!fussnoten.paare.empty()) {
            fussnoten.body_anzahl = body.size();
            fussnotengruppen.push_back(std::move(fussnoten));
        }
    }

    // The paragraph before the line-end hyphens join counts its halves as words no more.
    for (std::size_t i = 1; trennungen_da && i < body.size(); ++i)
        if (endet_mit_trennstrich(text::rstrip(body[i - 1].first))) {
            const auto woerter = text::split(body[i].first);
            if (!woerter.empty()) belege.zaehlen(woerter.front(), -1);
        }

    // Rejoined body paragraphs, each footnote group before the first paragraph that began after
    // its page ended.
    std::vector<std::size_t> anfaenge;
    std::vector<std::vector<Trennung>> trennungen;
    const std::vector<Absatzpaar> verbunden =
        _rejoin_split_pairs(body, o.erkannt, &anfaenge, {&umbrueche, &belege, &trennungen});
    std::vector<Quellpaar> verbunden_quellen = verbundene_quellen(std::move(body_quellen), anfaenge, std::move(trennungen));
    struct Gruppe {
        std::size_t stelle;
        std::vector<Absatzpaar> paare;
        std::vector<Quellpaar> quellen;
    };
    std::vector<Gruppe> gruppen;
    for (auto& gruppe : fussnotengruppen) {
        // the start indexes ascend: the paragraphs that began before are a prefix
        const auto stelle = static_cast<std::size_t>(std::lower_bound(anfaenge.begin(), anfaenge.end(), gruppe.body_anzahl) -
                                                     anfaenge.begin());
        std::vector<std::size_t> g_anfaenge;
        std::vector<std::vector<Trennung>> g_trennungen;
        auto paare = _rejoin_split_pairs(gruppe.paare, o.erkannt, &g_anfaenge, {nullptr, &belege, &g_trennungen});
        gruppen.push_back({stelle, std::move(paare), verbundene_quellen(std::move(gruppe.quellen), g_anfaenge, std::move(g_trennungen))});
    }
    std::stable_sort(gruppen.begin(), gruppen.end(), [](const Gruppe& a, const Gruppe& b) { return a.stelle < b.stelle; });
    std::vector<Absatzpaar> alle;
    std::vector<Quellpaar> alle_quellen;
    auto g = gruppen.begin();
    for (std::size_t k = 0; k <= verbunden.size(); ++k) {
        for (; g != gruppen.end() && (g->stelle <= k || k == verbunden.size()); ++g) {
            alle.insert(alle.end(), g->paare.begin(), g->paare.end());
            alle_quellen.insert(alle_quellen.end(), std::make_move_iterator(g->quellen.begin()),
                                std::make_move_iterator(g->quellen.end()));
        }
        if (k < verbunden.size()) {
            alle.push_back(verbunden[k]);
            alle_quellen.push_back(std::move(verbunden_quellen[k]));
        }
    }

    std::vector<Absatzpaar> paare;
    std::vector<Quellpaar> quellen;
    for (std::size_t k = 0; k < alle.size(); ++k)
        if (auto form = schlussform(alle[k].first, o.erkannt, o.marken_behalten)) {
            paare.emplace_back(std::move(*form), std::move(alle[k].second));
            quellen.push_back(std::move(alle_quellen[k]));
        }
    if (!o.marken_behalten) {
        std::vector<std::u32string> texte;
        for (const auto& p : paare) texte.push_back(p.first);
        for (std::size_t i : nackte_markenstellen(texte)) paare[i].first = nackte_marke_entfernen(paare[i].first);
    }
    if (o.erkannt) _einzug_vereinheitlichen(paare);
    // The pairs strip_pairs keeps: from the first to the last with text.
    std::size_t erstes = 0, letztes = paare.size();
    while (erstes < letztes && paare[erstes].first.empty()) ++erstes;
    while (letztes > erstes && paare[letztes - 1].first.empty()) --letztes;
    if (beigaben) {
        const std::vector<Absatzpaar> behalten(paare.begin() + static_cast<std::ptrdiff_t>(erstes),
                                               paare.begin() + static_cast<std::ptrdiff_t>(letztes));
        const std::vector<Quellpaar> behaltene_quellen(std::make_move_iterator(quellen.begin() + static_cast<std::ptrdiff_t>(erstes)),
                                                       std::make_move_iterator(quellen.begin() + static_cast<std::ptrdiff_t>(letztes)));
        trennstellen_finden(behalten, behaltene_quellen, beigaben->trennstellen);
        if (laeufe)
            for (std::size_t k = 0; k < behalten.size(); ++k)
                beigaben->laeufe.push_back(laeufe_bilden(behalten[k].first, behaltene_quellen[k].woerter));
    }
    return strip_pairs(paare);
}

}  // namespace quarvel::reading

#include "quarvel/reading/pdf_absaetze.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/satzregruppierung.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/bereinigung.hpp"
#include "quarvel/reading/blockformat.hpp"
#include "quarvel/reading/einzug_fussnoten.hpp"
#include "quarvel/reading/pdf_seitenstufe.hpp"
#include "quarvel/reading/seitenelemente.hpp"
#include "quarvel/reading/seitenzeichen.hpp"

namespace quarvel::reading {

namespace {

constexpr double ZELLEN_TOLERANZ = 3.0;   // a cell continues within this many points of its column
constexpr double RECHTS_ABSTAND = 2.0;    // a left-cell continuation ends this far left of the right column
constexpr double EINZUG_RASTER = 3.0;     // left edges are counted in buckets of this width
constexpr double VOLLZEILE_ANTEIL = 0.88;
constexpr int MARKEN_EINZUG = 340;        // twips a recognised marker paragraph hangs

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

std::u32string hyphen_oder_blank(std::u32string_view a, std::u32string_view b) {
    if (auto verbunden = silbentrennung_aufloesen(a, b)) return std::move(*verbunden);
    return std::u32string(a) + U" " + std::u32string(b);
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
                        const OffeneZeile& zeile) {
    // Dropped blocks are counted and leave content together at the end.
    std::size_t weg = 0;
    const auto vor_fussnoten = [&] { return weg < content.size() && fussnote_ab != 0; };
    const auto erster_weg = [&] {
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
                body.back().first = hyphen_oder_blank(links, weiter) + U"\t" + alt_r;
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
        letzter = hyphen_oder_blank(letzter, weiter);
        erster_weg();
    }
    content.erase(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(weg));
}

// The text of a block as a paragraph: cells kept for table rows and rebuilt two-column rows.
std::u32string absatztext(const PageBlock& b, const std::u32string& t) {
    if (b.paired || b.zweispaltig || tabs(t) >= 2) {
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

std::pair<std::vector<std::u32string>, std::vector<engine::ParaFormat>> _absatzstufe(
    const std::vector<std::vector<PageBlock>>& seiten, const Absatzstufe& o, std::vector<std::string>& warnings) {
    std::set<std::u32string> kopf_fuss;
    if (o.kopf_fuss_entfernen) {
        kopf_fuss = kopf_fuss_menge(seiten);
        if (!kopf_fuss.empty()) warnings.push_back(tr("warn_headers_removed", o.warn_lang));
    }
    const auto im_kopf_fuss = [&](const PageBlock& b) { return !kopf_fuss.empty() && kopf_fuss.count(normalize_hf(b.text)); };
    const Masse m = messen(seiten, kopf_fuss);

    std::vector<Absatzpaar> body;
    std::vector<std::pair<std::size_t, std::vector<Absatzpaar>>> fussnotengruppen;
    OffeneZeile zeile;
    for (const auto& bloecke : seiten) {
        std::vector<PageBlock> content;
        for (const auto& b : bloecke)
            if (!im_kopf_fuss(b)) content.push_back(b);
        double seite_rechts = 0;
        for (const auto& b : content) seite_rechts = std::max(seite_rechts, b.bbox[2]);
        const bool allein = content.size() == 1;
        const double hoehe = content.empty() ? 0 : content.front().page_height;
        long fussnote_ab = o.erkannt ? -1 : _fussnotenbereich(content, hoehe);

        if (zeile.offen() && !body.empty() && !content.empty()) tabelle_fortsetzen(content, fussnote_ab, body, zeile);

        std::vector<Absatzpaar> fussnoten;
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

            if (b.zweispaltig) f.tabelle = true;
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

            std::u32string absatz = absatztext(b, t);
            if (in_fussnoten && b.fnmark) absatz = nackte_marke_entfernen(absatz);
            (in_fussnoten ? fussnoten : body).emplace_back(std::move(absatz), std::move(f));
        }
        if (!fussnoten.empty()) fussnotengruppen.emplace_back(body.size(), std::move(fussnoten));
    }

    // Rejoined body paragraphs, each footnote group before the first paragraph that began after
    // its page ended.
    std::vector<std::size_t> anfaenge;
    const std::vector<Absatzpaar> verbunden = _rejoin_split_pairs(body, o.erkannt, &anfaenge);
    std::vector<std::pair<std::size_t, std::vector<Absatzpaar>>> gruppen;
    for (const auto& gruppe : fussnotengruppen) {
        const std::size_t anzahl = gruppe.first;
        // the start indexes ascend: the paragraphs that began before are a prefix
        const auto stelle = static_cast<std::size_t>(std::lower_bound(anfaenge.begin(), anfaenge.end(), anzahl) - anfaenge.begin());
        gruppen.emplace_back(stelle, _rejoin_split_pairs(gruppe.second, o.erkannt));
    }
    std::stable_sort(gruppen.begin(), gruppen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Absatzpaar> alle;
    auto g = gruppen.begin();
    for (std::size_t k = 0; k <= verbunden.size(); ++k) {
        for (; g != gruppen.end() && (g->first <= k || k == verbunden.size()); ++g)
            alle.insert(alle.end(), g->second.begin(), g->second.end());
        if (k < verbunden.size()) alle.push_back(verbunden[k]);
    }

    std::vector<Absatzpaar> paare;
    for (auto& [t, f] : alle)
        if (auto form = schlussform(t, o.erkannt, o.marken_behalten)) paare.emplace_back(std::move(*form), std::move(f));
    if (!o.marken_behalten) {
        std::vector<std::u32string> texte;
        for (const auto& p : paare) texte.push_back(p.first);
        for (std::size_t i : nackte_markenstellen(texte)) paare[i].first = nackte_marke_entfernen(paare[i].first);
    }
    if (o.erkannt) _einzug_vereinheitlichen(paare);
    return strip_pairs(paare);
}

}  // namespace quarvel::reading

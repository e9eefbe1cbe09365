/*
 * Turns the characters of all pages into blocks, fragments first, then furniture, then structure.
 * textebene_lesen runs the whole path: it prepares the pages in one loop, has the columns divided
 * over all of them together, cuts fragments in a second loop and hands them to _seitenstufe. That
 * stage needs the whole document at once, because recurring page numbers, the run of columns and
 * the grid of two-column tables are judged across pages. kopf_fuss_menge then reads the finished
 * blocks and only names repeated texts, removing nothing. Results are tied to their page by index
 * alone, so the lists must keep one entry per page.
 */
#include "quarvel/reading/pdf_seitenstufe.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/blockformat.hpp"
#include "quarvel/reading/pdf_columns.hpp"
#include "quarvel/reading/seitenzeichen.hpp"
#include "quarvel/reading/tabellengitter.hpp"

namespace quarvel::reading {

// Judges the gutters from this one page; textebene_lesen takes the other overload with a division
// that spalten_je_seite found over all pages.
std::vector<LineFragment> spalten_fragmente(const std::vector<Zeilenglied>& glieder, double page_width, double page_height) {
    return spalten_fragmente(glieder, spalten_erkennen(glieder, page_width, page_height), page_height);
}

std::vector<LineFragment> spalten_fragmente(const std::vector<Zeilenglied>& glieder, const Spaltenteilung& teilung,
                                            double page_height) {
    if (teilung.rinnen.empty()) return _pdf_chars_to_line_fragments(std::span<const Zeilenglied>(glieder), page_height);
    std::vector<LineFragment> aus;
    // Goes up for each group assign_columns returns, even when a group yields no fragment, so a
    // number can be absent among the fragments.
    int spalte = 0;
    for (const auto& zeichen : assign_columns(glieder, teilung)) {
        // Each column goes through line forming by itself; otherwise lines at the same height in
        // neighbouring columns would be joined into one fragment with a tab between them.
        for (auto& f : _pdf_chars_to_line_fragments(std::span<const Zeilenglied>(zeichen), page_height)) {
            f.col = spalte;
            aus.push_back(std::move(f));
        }
        ++spalte;
    }
    return aus;
}

namespace {

// Pages each of the odd and the even pages must count before they are searched by themselves
// for running heads and feet.
constexpr std::size_t GERADE_UNGERADE_MINDESTSEITEN = 4;

// The document grid of two-column tables: column pairs of table rows that occur at least 3 times.
std::vector<Raster> dokumentraster(const std::vector<std::vector<PageBlock>>& seiten) {
    // Keeps the grids in the order first met, which the map, sorted by key, would lose.
    std::vector<Raster> reihenfolge;
    std::map<Raster, int> zaehlung;
    for (const auto& bloecke : seiten)
        for (const auto& b : bloecke) {
            if (!b.zweispaltig) continue;
            std::vector<double> lagen;
            // Rounded to a tenth of a point so that unique can drop near-equal positions: 71.98
            // and 72.04 both become 72.0 and leave one entry.
            for (double x : b.spalten_x) lagen.push_back(std::nearbyint(x * 10) / 10);
            std::sort(lagen.begin(), lagen.end());
            lagen.erase(std::unique(lagen.begin(), lagen.end()), lagen.end());
            if (lagen.size() < 2) continue;
            // The key holds the two leftmost positions in whole points, so a row at 72.3 and 198.6
            // counts for the pair 72 and 199.
            const Raster r{std::nearbyint(lagen[0]), std::nearbyint(lagen[1])};
            // The old count is 0 only at the first sighting. Rows are counted, not pages, so three
            // rows on one page are enough for a grid.
            if (zaehlung[r]++ == 0) reihenfolge.push_back(r);
        }
    std::vector<Raster> raster;
    for (const auto& r : reihenfolge)
        if (zaehlung[r] >= 3) raster.push_back(r);
    return raster;
}

// The letterhead lines (normalised) in the margin bands of at least two pages.
std::set<std::u32string> wiederkehrende_briefkoepfe(const std::vector<Arbeitsseite>& seiten) {
    std::map<std::u32string, std::size_t> seitenzahl;
    for (const auto& s : seiten) {
        // A set per page, so that a line standing twice on one page still adds only one to its
        // page count.
        std::set<std::u32string> hier;
        for (const auto& f : s.fragmente)
            if (briefkopfzeile_am_rand(f, s.hoehe)) hier.insert(normalize_hf(f.text));
        for (const auto& t : hier) ++seitenzahl[t];
    }
    std::set<std::u32string> aus;
    for (const auto& [t, n] : seitenzahl)
        if (n >= 2) aus.insert(t);
    return aus;
}

}  // namespace

// Takes the pages by value because it empties them: fragments are moved out in the first loop,
// table rows in the last.
Seitenstufe _seitenstufe(std::vector<Arbeitsseite> seiten) {
    // The page numbering and the letterheads are judged over all pages before the loop below,
    // which moves the fragments away.
    std::vector<bool> nummeriert;
    for (const auto& s : seiten) nummeriert.push_back(seite_nummeriert(s.fragmente, s.hoehe));
    const bool wiederkehrend = seitenzahlen_wiederkehrend(nummeriert);
    const std::set<std::u32string> briefkoepfe = wiederkehrende_briefkoepfe(seiten);

    Seitenstufe aus;
    for (auto& s : seiten) {
        std::vector<LineFragment> bleiben;
        // One entry per page even when nothing is removed, so the index stays the page number.
        auto& entfernt = aus.entfernt.emplace_back();
        for (auto& f : s.fragmente) {
            const Randelement art = randelement(f, s.hoehe, wiederkehrend, s.erkannt, briefkoepfe);
            if (art == Randelement::keins) {
                bleiben.push_back(std::move(f));
                continue;
            }
            if (art == Randelement::seitenzaehlung) {
                // Must be built before f is moved into entfernt further down. Splitting and
                // joining collapses the white space, so counts that differ only in spacing are
                // listed once.
                std::u32string t = text::join(text::split(f.text), U" ");
                if (std::find(aus.seitenzaehlungen.begin(), aus.seitenzaehlungen.end(), t) == aus.seitenzaehlungen.end())
                    aus.seitenzaehlungen.push_back(std::move(t));
            }
            entfernt.emplace_back(std::move(f), art);
        }
        // Brings the lines into reading order for the block builder: the whole first column from
        // top to bottom, then the next one; at equal height the left one first.
        std::stable_sort(bleiben.begin(), bleiben.end(), [](const LineFragment& a, const LineFragment& b) {
            if (a.col != b.col) return a.col < b.col;
            if (a.ymid != b.ymid) return a.ymid < b.ymid;
            return a.x0 < b.x0;
        });
        aus.bloecke.push_back(_pdf_fragments_to_blocks(bleiben, s.hoehe));
    }
    // Pages of columns: a page that does not show how its columns run is read as the document's
    // other pages of columns are.
    const auto spaltenseite = [](const std::vector<PageBlock>& bloecke) {
        return std::any_of(bloecke.begin(), bloecke.end(), [](const PageBlock& b) { return b.col != 0; });
    };
    // The runs of all column pages are collected before any page is rebuilt, since even the first
    // page may need what a later one shows. A page that throws adds no run.
    std::vector<Spaltenlauf> laeufe;
    for (const auto& bloecke : aus.bloecke)
        if (spaltenseite(bloecke)) {
            try {
                laeufe.push_back(_spaltenlauf(bloecke));
            } catch (const std::exception&) {
                stille_ausnahme("extract._extract_pdf:spaltenlauf");
            }
        }
    const Spaltenlauf offen_als = _offener_spaltenlauf(laeufe);
    for (auto& bloecke : aus.bloecke)
        if (spaltenseite(bloecke)) {
            try {
                // Assigned only once the call has returned; a throw concerns this page alone and
                // the loop goes on with the next.
                bloecke = _reconstruct_two_column_page(bloecke, offen_als);
            } catch (const std::exception&) {
                stille_ausnahme("extract._extract_pdf:2291");
            }
        }

    // Runs on the rebuilt blocks. Pages that already have a two-column row are left alone; the
    // others are searched again with the grid of the document, which a page with few rows could
    // not establish by itself.
    try {
        const std::vector<Raster> raster = dokumentraster(aus.bloecke);
        if (!raster.empty())
            for (auto& bloecke : aus.bloecke)
                if (std::none_of(bloecke.begin(), bloecke.end(), [](const PageBlock& b) { return b.zweispaltig; }))
                    bloecke = _zweispaltige_tabellen_markieren(bloecke, raster);
    } catch (const std::exception&) {
        stille_ausnahme("extract._extract_pdf:dokraster");
    }
    // The ruled tables go in last, so their rows take no part in the column run or in the count of
    // table grids.
    for (std::size_t i = 0; i < seiten.size() && i < aus.bloecke.size(); ++i)
        aus.bloecke[i] = gitterzeilen_einsetzen(std::move(aus.bloecke[i]), std::move(seiten[i].tabellenzeilen));
    return aus;
}

Textebene textebene_lesen(const PdfSeiten& seiten) {
    Textebene aus;
    std::vector<Arbeitsseite> arbeit;
    std::vector<std::vector<Zeilenglied>> glieder;
    std::vector<std::vector<Kasten>> kaesten_;
    std::vector<double> breiten;
    std::vector<std::vector<Zeichen>> zeichen;
    for (const PageData& s : seiten) {
        // The cleaned characters stay here for the whole call, so whatever in glieder refers to
        // them remains valid; a growing outer list moves the inner ones without moving their
        // elements.
        zeichen.push_back(seitenzeichen_bereinigt(s));
        glieder.push_back(zeilenglieder(zeichen.back()));
        kaesten_.push_back(kaesten(std::span<const Zeilenglied>(glieder.back())));
        breiten.push_back(s.width);
    }
    const std::vector<Spaltenteilung> teilungen = spalten_je_seite(kaesten_, breiten);
    for (std::size_t i = 0; i < seiten.size(); ++i) {
        const PageData& s = seiten[i];
        // erkannt and tabellenzeilen keep their defaults, as only the text layer is read here.
        Arbeitsseite a;
        a.hoehe = s.height;
        a.fragmente = spalten_fragmente(glieder[i], teilungen[i], s.height);
        // The highest column index plus one: indices 0 and 1 give 2, an empty page gives 1.
        int spalten = 1;
        for (const auto& f : a.fragmente) spalten = std::max(spalten, f.col + 1);
        aus.spalten.push_back(spalten);
        // A copy, taken before the page is handed on, because _seitenstufe takes the fragments
        // apart.
        aus.fragmente.push_back(a.fragmente);
        arbeit.push_back(std::move(a));
    }
    aus.stufe = _seitenstufe(std::move(arbeit));
    aus.kopf_fuss = kopf_fuss_menge(aus.stufe.bloecke);
    return aus;
}

std::set<std::u32string> kopf_fuss_menge(const std::vector<std::vector<PageBlock>>& seiten) {
    if (seiten.size() < 2) return {};
    Bandtexte oben, unten;
    for (const auto& bloecke : seiten) {
        // Every page adds one entry above and below, even an empty one; the odd and even search
        // picks pages by these indices.
        auto [o, u] = kopf_fuss_kandidaten(bloecke);
        oben.push_back(std::move(o));
        unten.push_back(std::move(u));
    }
    std::set<std::u32string> menge = _recurring_hf_set(oben, unten, seiten.size());
    menge.merge(_formgleiche_kopf_fuss(seiten));
    // Books set one running head on the left-hand pages and another on the right-hand ones, each
    // on only half of the pages: the odd and the even pages are also searched by themselves.
    if (seiten.size() >= 2 * GERADE_UNGERADE_MINDESTSEITEN)
        for (std::size_t rest : {0u, 1u}) {
            // With 9 pages, rest 0 takes five pages and rest 1 four. The size of the half is
            // passed on, so a head on every second page is measured against its own half.
            Bandtexte o, u;
            for (std::size_t i = rest; i < seiten.size(); i += 2) {
                o.push_back(oben[i]);
                u.push_back(unten[i]);
            }
            menge.merge(_recurring_hf_set(o, u, o.size()));
        }
    if (menge.empty()) return menge;
    std::size_t alle = 0, darin = 0;
    for (const auto& bloecke : seiten)
        for (const auto& b : bloecke) {
            alle += b.text.size();
            if (menge.count(normalize_hf(b.text))) darin += b.text.size();
        }
    // Measured in characters, not blocks, and strictly: 500 of 1000 keeps the set, 501 empties it.
    if (2 * darin > alle) menge.clear();
    return menge;
}

std::vector<std::vector<std::pair<std::u32string, bool>>> kopf_fuss_je_seite(const std::vector<std::vector<PageBlock>>& seiten,
                                                                            const std::set<std::u32string>& menge) {
    // Sized up front, so an empty menge still gives one empty list per page.
    std::vector<std::vector<std::pair<std::u32string, bool>>> aus(seiten.size());
    if (menge.empty()) return aus;
    for (std::size_t s = 0; s < seiten.size(); ++s)
        for (const PageBlock& b : seiten[s])
            if (menge.count(normalize_hf(b.text))) aus[s].emplace_back(b.text, b.bbox[1] < 0.5 * b.page_height);
    return aus;
}

}  // namespace quarvel::reading

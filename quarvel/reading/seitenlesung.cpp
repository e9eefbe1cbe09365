/*
 * Reads pages in two steps and then cuts each one into pieces. seiten_lesen refines the grids and
 * collects the boxes page by page, then has the columns of all pages divided in one call, since a
 * page may take its gutters from others. leseteile turns such a reading into pieces: by column
 * where there are gutters, else by table cell and running text.
 */
#include "quarvel/reading/seitenlesung.hpp"

#include "quarvel/frame/diag.hpp"

namespace quarvel::reading {

std::vector<Seitenlesung> seiten_lesen(const std::vector<Seitenvorlage>& seiten, const std::vector<Rinnenhinweis>& fremde) {
    std::vector<Seitenlesung> aus(seiten.size());
    std::vector<std::vector<Kasten>> kaesten_;
    std::vector<double> breiten;
    for (std::size_t i = 0; i < seiten.size(); ++i) {
        const Seitenvorlage& s = seiten[i];
        static const std::vector<Zeichen> keine;
        const std::vector<Zeichen>& zeichen = s.zeichen ? *s.zeichen : keine;
        if (!s.gitter.empty()) {
            try {
                aus[i].gitter = gitter_verfeinert(s.gitter, zeichen, s.hoehe > 0 ? s.hoehe : 842.0);
            } catch (const std::exception&) {
                stille_ausnahme("seitenlesung.gitter");
                // A failed refinement costs only this page its tables; with the list empty, the
                // boxes below are taken from all its characters.
                aus[i].gitter.clear();
            }
        }
        // Every page adds one entry here and to breiten, even without characters, because the
        // divisions are matched to the pages by index.
        kaesten_.push_back(aus[i].gitter.empty() ? kaesten(std::span<const Zeichen>(zeichen)) : kaesten_ausser_gitter(zeichen, aus[i].gitter));
        breiten.push_back(s.breite);
    }
    const std::vector<Spaltenteilung> teilungen = spalten_je_seite(kaesten_, breiten, fremde);
    for (std::size_t i = 0; i < aus.size() && i < teilungen.size(); ++i) aus[i].teilung = teilungen[i];
    return aus;
}

std::vector<Leseteil> leseteile(const std::vector<Zeichen>& zeichen, const Seitenlesung& lesung) {
    std::vector<Leseteil> aus;
    const Spaltenteilung& t = lesung.teilung;
    if (!t.rinnen.empty()) {
        const std::vector<Kasten> k = kaesten(std::span<const Zeichen>(zeichen));
        const std::vector<int> spalte = spalte_je_zeichen(std::span<const Kasten>(k), t);
        const std::size_t n = t.rinnen.size() + 1;
        // With one gutter n is 2 and there are four pieces: 0 the head, 1 and 2 the columns, 3 the
        // foot. Head and foot keep block -1.
        std::vector<Leseteil> teile(n + 2);  // head, the columns, foot
        for (std::size_t s = 0; s < n; ++s) {
            teile[s + 1].block = 0;
            teile[s + 1].spalte = static_cast<int>(s);
            if (s + 1 < n) teile[s + 1].rechts = t.rinnen[s];
        }
        for (std::size_t i = 0; i < zeichen.size(); ++i) {
            if (spalte[i] < 0) continue;
            const std::size_t teil = k[i].top < t.kopf_bis ? 0 : k[i].top >= t.fuss_ab ? n + 1 : static_cast<std::size_t>(spalte[i]) + 1;
            teile[teil].zeichen.push_back(i);
        }
        return teile;
    }
    std::vector<bool> genommen(zeichen.size(), false);
    if (!lesung.gitter.empty()) {
        const auto zuordnung = zeichen_der_zellen(lesung.gitter, zeichen);
        int block = 1;
        for (const Tabellengitter& g : lesung.gitter)
            for (const auto& zeile : g.zeilen) {
                // block runs on over all grids of the page, so block - 1 is the row's place in the
                // assignment; a row without cells must advance it too.
                const auto& zellen = zuordnung[static_cast<std::size_t>(block - 1)];
                for (std::size_t k = 0; k < zeile.size() && k < zellen.size(); ++k) {
                    Leseteil teil;
                    teil.block = block;
                    teil.spalte = static_cast<int>(k);
                    teil.top = zeile.front()[1];
                    teil.rechts = zeile[k][2];
                    teil.zeichen = zellen[k];
                    for (std::size_t i : teil.zeichen) genommen[i] = true;
                    aus.push_back(std::move(teil));
                }
                ++block;
            }
    }
    Leseteil rest;
    for (std::size_t i = 0; i < zeichen.size(); ++i)
        if (!genommen[i]) rest.zeichen.push_back(i);
    // Added even when empty, so a page without gutters and tables gives exactly one piece.
    aus.push_back(std::move(rest));
    return aus;
}

}  // namespace quarvel::reading

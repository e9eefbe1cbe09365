#include "quarvel/reading/angleichung.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/blockformat.hpp"
#include "quarvel/reading/seitenelemente.hpp"
#include "quarvel/reading/trennbelege.hpp"

namespace quarvel::reading {

namespace {

// A marker at the end of a text: "(", one to three digits, ")", white space around.
const text::Regex& marke_am_ende() {
    static const text::Regex r("\\s*\\(\\d{1,3}\\)\\s*$");
    return r;
}

// The most frequent positive size (the first met on a tie), 0 when there is none.
int grundgroesse(const std::vector<engine::ParaFormat>& formate) {
    std::map<int, std::size_t> zaehlung;
    std::vector<int> reihenfolge;
    for (const auto& f : formate)
        if (f.size_halfpt > 0 && zaehlung[f.size_halfpt]++ == 0) reihenfolge.push_back(f.size_halfpt);
    int beste = 0;
    std::size_t anzahl = 0;
    for (int g : reihenfolge)
        if (zaehlung[g] > anzahl) {
            anzahl = zaehlung[g];
            beste = g;
        }
    return beste;
}

// The size scaled, in whole points (halves to the even one), as half points, at least 4 pt.
int skaliert(int halbpunkte, double faktor) {
    return std::max(8, 2 * static_cast<int>(std::nearbyint(halbpunkte * faktor / 2)));
}

// A list label at the start of a printed line: a number ("3.", "2.1", "(4)", "5"), one or two
// letters or a Roman numeral with or without "." or ")" ("a.", "iv)"), or a bullet.
const text::Regex& listenbeschriftung() {
    static const text::Regex r(std::u32string_view(
        U"^\\s*(?:\\(?(?:\\d{1,3}(?:\\.\\d{1,3})*|[A-Za-z]{1,2}|[ivxlcdmIVXLCDM]{1,6})[.)]?\\)?|"
        U"[\u2022\u00B7\u25AA\u25E6\u25A0\u25CF\u25CB\u25BA\u27A2\u2713\\-\u2013\u2014*o])[ \\t]+(?=\\S)"));
    return r;
}

// The first words of a text (up to six) as the key a numbered paragraph is found by.
std::u32string anfangsschluessel(std::u32string_view t) {
    auto woerter = text::split(t);
    if (woerter.size() > 6) woerter.resize(6);
    return text::join(woerter, U" ");
}

bool aus_pdf(const ExtractedDocument& d) {
    return std::any_of(d.formats.begin(), d.formats.end(), [](const engine::ParaFormat& f) { return f.quelle == "pdf"; });
}

// A Word document carries its list numbers and bullets outside the text; printed, they stand at
// the start of the lines. A leading label of a printed paragraph goes when the rest begins like
// a numbered or bulleted paragraph of the Word document. Returns the number of paragraphs changed.
std::size_t listenbeschriftungen_angleichen(ExtractedDocument& pdf, const ExtractedDocument& word) {
    std::set<std::u32string> nummeriert;
    for (std::size_t i = 0; i < word.paragraphs.size() && i < word.formats.size(); ++i)
        if (word.formats[i].list_id != 0) nummeriert.insert(anfangsschluessel(word.paragraphs[i]));
    if (nummeriert.empty()) return 0;
    std::size_t geaendert = 0;
    for (std::size_t i = 0; i < pdf.paragraphs.size(); ++i) {
        std::u32string& t = pdf.paragraphs[i];
        const auto m = listenbeschriftung().match(t);
        if (!m || m->end >= t.size() || !nummeriert.count(anfangsschluessel(std::u32string_view(t).substr(m->end)))) continue;
        if (i < pdf.runs.size() && !pdf.runs[i].empty()) pdf.runs[i] = _runs_kuerzen(std::move(pdf.runs[i]), static_cast<long>(m->end));
        t.erase(0, m->end);
        ++geaendert;
    }
    return geaendert;
}

// A character taken out of, or put into, a paragraph's runs at a position of its text.
void lauf_zeichen_weg(std::vector<Lauf>& runs, std::size_t stelle) {
    for (auto it = runs.begin(); it != runs.end(); ++it) {
        if (stelle < it->first.size()) {
            it->first.erase(stelle, 1);
            if (it->first.empty()) runs.erase(it);
            return;
        }
        stelle -= it->first.size();
    }
}

void lauf_zeichen_dazu(std::vector<Lauf>& runs, std::size_t stelle, char32_t c) {
    for (auto& [t, f] : runs) {
        if (stelle <= t.size()) {
            t.insert(t.begin() + static_cast<std::ptrdiff_t>(stelle), c);
            return;
        }
        stelle -= t.size();
    }
}

std::u32string trennform(const Trennstelle& s) {
    return s.links + (s.verbunden ? U"" : std::u32string(1, s.strich)) + s.rechts;
}

// One kind of furniture line of a document: its text with the page numbers in it made "#" (the
// digits that differ between its pages), a text as it stands, and where it stood.
struct Randgruppe {
    std::u32string zeichen;
    std::u32string text;
    bool oben = false;
};

// The running heads and feet and recurring letterhead lines of a document, by normalised text,
// in the order first seen.
std::vector<std::pair<std::u32string, Randgruppe>> randgruppen(const ExtractedDocument& d) {
    static const text::Regex ziffern("\\d+");
    std::vector<std::pair<std::u32string, std::vector<std::u32string>>> texte;
    std::vector<bool> oben;
    for (const Randzeile& z : d.randzeilen) {
        if (z.art != "kopf_fuss" && z.art != "briefkopf") continue;
        const std::u32string t = text::join(text::split(z.text), U" ");
        if (t.empty()) continue;
        const std::u32string n = normalize_hf(t);
        auto it = std::find_if(texte.begin(), texte.end(), [&](const auto& p) { return p.first == n; });
        if (it == texte.end()) {
            texte.push_back({n, {t}});
            oben.push_back(z.oben);
        } else {
            it->second.push_back(t);
        }
    }
    std::vector<std::pair<std::u32string, Randgruppe>> aus;
    for (std::size_t g = 0; g < texte.size(); ++g) {
        const auto& glieder = texte[g].second;
        // The digit runs of the members, position by position: equal ones stay, others are page numbers.
        std::vector<std::vector<text::Match>> laeufe;
        for (const auto& t : glieder) laeufe.push_back(ziffern.find_all(t));
        const std::u32string& erstes = glieder.front();
        std::u32string zeichen;
        std::size_t ab = 0;
        for (std::size_t k = 0; k < laeufe.front().size(); ++k) {
            const auto& m = laeufe.front()[k];
            const std::u32string wert = erstes.substr(m.begin, m.end - m.begin);
            bool gleich = true;
            for (std::size_t i = 1; i < glieder.size() && gleich; ++i)
                gleich = k < laeufe[i].size() &&
                         glieder[i].substr(laeufe[i][k].begin, laeufe[i][k].end - laeufe[i][k].begin) == wert;
            zeichen += erstes.substr(ab, m.begin - ab) + (gleich ? wert : U"#");
            ab = m.end;
        }
        zeichen += erstes.substr(ab);
        aus.push_back({texte[g].first, {std::move(zeichen), erstes, oben[g]}});
    }
    return aus;
}

// Puts the furniture lines of d that other does not carry alike back into d's paragraphs.
std::size_t randzeilen_zurueck(ExtractedDocument& d, const std::vector<std::pair<std::u32string, Randgruppe>>& eigene,
                               const std::vector<std::pair<std::u32string, Randgruppe>>& andere) {
    std::vector<std::u32string> vorn, hinten;
    for (const auto& [n, g] : eigene) {
        const std::u32string& schluessel = n;
        const auto it = std::find_if(andere.begin(), andere.end(), [&](const auto& p) { return p.first == schluessel; });
        if (it != andere.end() && it->second.zeichen == g.zeichen) continue;
        (g.oben ? vorn : hinten).push_back((g.oben ? U"[Kopfzeile] " : U"[Fu\u00DFzeile] ") + g.text);
    }
    if (vorn.empty() && hinten.empty()) return 0;
    engine::ParaFormat f;
    f.quelle = "pdf";
    const bool mit_laeufen = !d.runs.empty();
    const auto lauf = [](const std::u32string& t) { return std::vector<Lauf>{{t, engine::RunFormat{}}}; };
    d.paragraphs.insert(d.paragraphs.begin(), vorn.begin(), vorn.end());
    d.formats.insert(d.formats.begin(), vorn.size(), f);
    for (auto& s : d.trennstellen) s.absatz += vorn.size();
    for (const auto& t : hinten) {
        d.paragraphs.push_back(t);
        d.formats.push_back(f);
    }
    if (mit_laeufen) {
        std::vector<std::vector<Lauf>> neu;
        for (const auto& t : vorn) neu.push_back(lauf(t));
        for (auto& r : d.runs) neu.push_back(std::move(r));
        for (const auto& t : hinten) neu.push_back(lauf(t));
        d.runs = std::move(neu);
    }
    return vorn.size() + hinten.size();
}

}  // namespace

std::size_t trennungen_angleichen(ExtractedDocument& alt_doc, ExtractedDocument& neu_doc) {
    if (alt_doc.trennstellen.empty() && neu_doc.trennstellen.empty()) return 0;
    Trennbelege belege;
    for (const ExtractedDocument* d : {&alt_doc, &neu_doc}) {
        for (const auto& p : d->paragraphs) belege.zaehlen(p);
        for (const auto& s : d->trennstellen) belege.zaehlen(trennform(s), -1);
    }
    // Whether the typesetter of either version divides words: a line-end hyphen the words prove a
    // division. Where none is, a hyphen the words leave open is a hard hyphen and stays.
    std::vector<std::pair<std::u32string, std::u32string>> haelften;
    for (const ExtractedDocument* d : {&alt_doc, &neu_doc})
        for (const auto& s : d->trennstellen) haelften.emplace_back(s.links, s.rechts);
    const bool teilt = belege.teilt_woerter(haelften);
    std::size_t geaendert = 0;
    for (ExtractedDocument* d : {&alt_doc, &neu_doc}) {
        // From the back, so that a change does not move the places still to come.
        for (auto it = d->trennstellen.rbegin(); it != d->trennstellen.rend(); ++it) {
            Trennstelle& s = *it;
            if (s.absatz >= d->paragraphs.size()) continue;
            std::u32string& t = d->paragraphs[s.absatz];
            if (t.compare(s.stelle - s.links.size(), trennform(s).size(), trennform(s)) != 0) continue;
            const Trennbelege::Form form = belege.belegt(s.links, s.rechts);
            const bool verbinden = form == Trennbelege::Form::verbunden && !s.rechts.empty() && text::is_lower(s.rechts.front());
            const bool trennen = form == Trennbelege::Form::getrennt || (form == Trennbelege::Form::offen && !teilt);
            std::vector<Lauf>* runs = s.absatz < d->runs.size() && !d->runs[s.absatz].empty() ? &d->runs[s.absatz] : nullptr;
            if (verbinden && !s.verbunden) {
                t.erase(s.stelle, 1);
                if (runs) lauf_zeichen_weg(*runs, s.stelle);
                s.verbunden = true;
                ++geaendert;
            } else if (trennen && s.verbunden) {
                t.insert(t.begin() + static_cast<std::ptrdiff_t>(s.stelle), s.strich);
                if (runs) lauf_zeichen_dazu(*runs, s.stelle, s.strich);
                s.verbunden = false;
                ++geaendert;
            }
        }
    }
    return geaendert;
}

std::size_t randzeilen_angleichen(ExtractedDocument& alt_doc, ExtractedDocument& neu_doc) {
    if (!aus_pdf(alt_doc) || !aus_pdf(neu_doc)) return 0;
    const auto alt = randgruppen(alt_doc), neu = randgruppen(neu_doc);
    return randzeilen_zurueck(alt_doc, alt, neu) + randzeilen_zurueck(neu_doc, neu, alt);
}

std::size_t _marken_zaehlen(const std::vector<std::u32string>& paragraphs) {
    std::size_t n = 0;
    for (const auto& p : paragraphs)
        if (!p.empty() && enum_marker().match(p)) ++n;
    return n;
}

std::vector<Lauf> _runs_kuerzen(std::vector<Lauf> runs, long anzahl) {
    if (runs.empty() || anzahl <= 0) return runs;
    std::vector<Lauf> aus;
    auto rest = static_cast<std::size_t>(anzahl);
    for (auto& [t, f] : runs) {
        if (rest >= t.size() && rest > 0) {
            rest -= t.size();
            continue;
        }
        if (rest > 0) {
            t.erase(0, rest);
            rest = 0;
        }
        aus.emplace_back(std::move(t), std::move(f));
    }
    return aus;
}

std::size_t gliederungsmarken_angleichen(ExtractedDocument& alt_doc, ExtractedDocument& neu_doc) {
    std::size_t beschriftungen = 0;
    if (aus_pdf(alt_doc) != aus_pdf(neu_doc))
        beschriftungen = aus_pdf(alt_doc) ? listenbeschriftungen_angleichen(alt_doc, neu_doc)
                                          : listenbeschriftungen_angleichen(neu_doc, alt_doc);
    const std::size_t a = _marken_zaehlen(alt_doc.paragraphs), b = _marken_zaehlen(neu_doc.paragraphs);
    const std::size_t groesser = std::max(a, b), kleiner = std::min(a, b);
    if (groesser < _MARKEN_MINDESTZAHL) return beschriftungen;
    if (static_cast<double>(kleiner) > _MARKEN_ANTEIL * static_cast<double>(groesser)) return beschriftungen;
    ExtractedDocument& ziel = a > b ? alt_doc : neu_doc;

    std::vector<std::u32string> texte = ziel.paragraphs;
    const std::set<std::size_t> nackt = nackte_markenstellen(texte);
    std::size_t geaendert = 0;
    for (std::size_t i = 0; i < texte.size(); ++i) {
        const std::u32string& text = texte[i];
        std::u32string vorn = strip_list_markers(text);
        if (nackt.count(i)) vorn = text::strip(nackte_marke_entfernen(vorn));
        const std::u32string ohne = marke_am_ende().sub(vorn, U"");
        if (ohne.empty() || ohne == text) continue;
        const long weg = static_cast<long>(text.size()) - static_cast<long>(vorn.size());
        if (i < ziel.runs.size() && !ziel.runs[i].empty()) ziel.runs[i] = _runs_kuerzen(std::move(ziel.runs[i]), weg);
        texte[i] = ohne;
        ++geaendert;
    }
    if (geaendert > 0) ziel.paragraphs = std::move(texte);
    return beschriftungen + geaendert;
}

void erkennungsgroessen_angleichen(ExtractedDocument& alt_doc, const ExtractedDocument& neu_doc) {
    if (alt_doc.formats.empty() || neu_doc.formats.empty()) return;
    const int alt = grundgroesse(alt_doc.formats), neu = grundgroesse(neu_doc.formats);
    if (alt == 0 || neu == 0 || alt == neu) return;
    const double faktor = static_cast<double>(neu) / static_cast<double>(alt);
    for (auto& f : alt_doc.formats)
        if (f.size_halfpt > 0) f.size_halfpt = skaliert(f.size_halfpt, faktor);
    for (auto& laeufe : alt_doc.runs)
        for (auto& [t, f] : laeufe)
            if (f.size_halfpt > 0) f.size_halfpt = skaliert(f.size_halfpt, faktor);
}

}  // namespace quarvel::reading

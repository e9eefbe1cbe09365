#include "quarvel/reading/angleichung.hpp"

#include <cmath>
#include <map>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/seitenelemente.hpp"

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

}  // namespace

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
    const std::size_t a = _marken_zaehlen(alt_doc.paragraphs), b = _marken_zaehlen(neu_doc.paragraphs);
    const std::size_t groesser = std::max(a, b), kleiner = std::min(a, b);
    if (groesser < _MARKEN_MINDESTZAHL) return 0;
    if (static_cast<double>(kleiner) > _MARKEN_ANTEIL * static_cast<double>(groesser)) return 0;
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
    return geaendert;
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

/*
 * Evaluates the version history of a contract-like text: where each paragraph belongs, which
 * passages changed repeatedly, what each version changed and how each clause's wording developed.
 * The history is a sequence of pieces, each with the version that brought it in and the one that
 * took it out, and breaks between paragraphs are pieces too. Groups between breaks are therefore
 * fixed for the whole history, while the paragraphs of one version come from joining groups across
 * breaks that do not live in it. Entries and labels meet through a paragraph number that counts
 * only groups with non-blank text. auswerten runs the steps in the order they depend on each
 * other.
 */
#include "quarvel/batch/fassungsanalyse.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/tokens.hpp"

namespace quarvel::batch {

namespace {

// True for an empty text as well, so a group without pieces has no text.
bool blank(std::u32string_view t) {
    return std::all_of(t.begin(), t.end(), [](char32_t c) { return engine::_ist_leer(c); });
}

bool hat_text(const Gruppe& g) {
    return std::any_of(g.begin(), g.end(), [](const Stueck* s) { return !blank(s->text); });
}

// The last version of the chain (1 for a history without versions).
int letzte_fassung(const Geschichte& gesch) { return std::max<int>(1, static_cast<int>(gesch.fassungen.size())); }

// Joins the pieces alive in version n in their stored order; the result is empty when none is.
std::u32string lebender_text(const Gruppe& g, int n) {
    std::u32string out;
    for (const Stueck* s : g)
        if (s->lebt_in(n)) out += s->text;
    return out;
}

// The wording a paragraph's label is read from: its text in the last version in which it has
// non-blank text.
std::u32string letzter_wortlaut(const Gruppe& g, int letzte) {
    // aus is the version in which a piece is gone, so it last lived in aus - 1; 0 means it was
    // never removed. Non-blank pieces with aus 3 and 5 give version 4. With blank pieces only, the
    // version stays 0.
    int fassung = 0;
    for (const Stueck* s : g)
        if (!blank(s->text)) fassung = std::max(fassung, s->aus == 0 ? letzte : s->aus - 1);
    return lebender_text(g, fassung);
}

// For output that needs a name in any case: a missing or empty label becomes the paragraph's
// number.
std::u32string ort_oder_absatz(const Orte& orte, int absatz) {
    const auto it = orte.find(absatz);
    if (it != orte.end() && !it->second.empty()) return it->second;
    return absatz_bezeichnung(absatz);
}

// Leaves the label empty where there is none, so that callers can tell.
std::u32string ort_von(const Orte& orte, int absatz) {
    const auto it = orte.find(absatz);
    return it != orte.end() ? it->second : std::u32string();
}

// The versions an entry involves: ein when above 1, aus when set.
void fassungen_von(const Eintrag& e, std::set<int>& out) {
    // Version 1 is the starting text, so an ein of 1 is no change.
    if (e.ein > 1) out.insert(e.ein);
    if (e.aus != 0) out.insert(e.aus);
}

// Lower-case words that mark a line as a sentence when they end it. Umlaut words stand here in
// both spellings, since the lookup compares exactly.
const std::set<std::u32string, std::less<>>& verbende() {
    static const std::set<std::u32string, std::less<>> w = {
        U"dürfen",  U"können",  U"müssen",  U"beträgt",  U"erklären", U"übernimmt", U"is",       U"are",
        U"hat",     U"ist",     U"war",     U"darf",     U"gibt",     U"gilt",      U"kann",     U"muss",
        U"sind",    U"wird",    U"folgt",   U"haben",    U"means",    U"shall",     U"steht",    U"waren",
        U"wurde",   U"bedarf",  U"folgen",  U"gelten",   U"haftet",   U"lauten",    U"lautet",   U"stehen",
        U"werden",  U"wurden",  U"besteht", U"duerfen",  U"erfolgt",  U"follows",   U"koennen",  U"muessen",
        U"bestehen", U"betraegt", U"erklaeren", U"uebernimmt", U"vereinbaren"};
    return w;
}

}  // namespace

std::u32string absatz_bezeichnung(int absatz) { return U"Absatz " + text::from_utf8(std::to_string(absatz)); }

// Comparison key under which a removed and a re-inserted passage meet even when they differ in
// letter case.
std::u32string _schluessel(std::u32string_view t) { return engine::_leerraum_zusammen(text::lower(t)); }

// The patterns are tried in order and the first hit wins, so the specific forms stand before bare
// numbers and letters. Group 1 leaves out a closing full stop: "3.1. Entgelt" gives "3.1". The
// last three forms require text after the mark, so a number standing alone is no mark there. Empty
// when nothing matches.
std::u32string _marke(std::u32string_view t) {
    static const text::Regex MARKEN[] = {
        text::Regex(R"((§+\s*\d+[a-z]?(?:\s*Abs\.?\s*\d+)?))"),
        text::Regex(R"((Art(?:ikel|icle)?\.?\s+(?:[IVXLC]+|\d+))\b)", text::Regex::IgnoreCase),
        text::Regex(R"(((?:Punkt|Ziffer|Klausel|Clause|Section|Nr\.?)\s*\d+(?:\.\d+)*))", text::Regex::IgnoreCase),
        text::Regex(R"((\d{1,2}(?:\.\d{1,2}){0,3})\.?(?=\s+\S))"),
        text::Regex(R"(([IVXLC]{1,6})\.(?=\s+\S))"),
        text::Regex(R"((\(?[a-z]\))(?=\s+\S))"),
    };
    const std::u32string s = text::strip(t);
    for (const text::Regex& muster : MARKEN)
        if (const auto m = muster.match(s)) return engine::_leerraum_zusammen(m->group(s, 1));
    return {};
}

// Judges by form alone: 3 to 70 characters, at most seven spaces, no closing punctuation, a
// capital or digit in front and no listed verb at the end. "Haftung der Parteien" passes, "Der
// Mieter haftet" does not.
bool _ist_ueberschrift(std::u32string_view t) {
    const std::u32string s = text::strip(t);
    if (s.size() < 3 || s.size() > 70) return false;
    if (std::u32string_view(U".;:,").find(s.back()) != std::u32string_view::npos) return false;
    if (std::count(s.begin(), s.end(), U' ') > 7) return false;
    // After the length check s is not empty, so there is a last word; its trailing non-word
    // characters go, so that "haftet)" is still found as "haftet".
    std::u32string letztes = text::split(s).back();
    while (!letztes.empty() && !text::is_word(letztes.back())) letztes.pop_back();
    if (verbende().contains(text::lower(letztes))) return false;
    return text::is_upper(s.front()) || text::is_digit(s.front());
}

// Carries the latest label forward: a paragraph with neither mark nor heading belongs to the one
// before it, and paragraphs ahead of the first label get an empty one. A mark takes precedence
// over a heading, so "§ 5 Haftung" is filed under "§ 5".
Orte fundstellen(const Geschichte& gesch) {
    Orte orte;
    const int letzte = letzte_fassung(gesch);
    std::u32string laufend;
    int absatz = 0;
    for (const Gruppe& g : gesch.absaetze()) {
        // Skipped groups use up no number. klauselverlauf counts in the same way, and both must
        // stay in step or entries land at the wrong clause.
        if (!hat_text(g)) continue;
        ++absatz;
        const std::u32string wortlaut = letzter_wortlaut(g, letzte);
        if (std::u32string eigene = _marke(wortlaut); !eigene.empty())
            laufend = std::move(eigene);
        else if (_ist_ueberschrift(wortlaut))
            laufend = text::strip(wortlaut);
        orte[absatz] = laufend;
    }
    return orte;
}

// Merges entries that agree in paragraph, both versions and kind. The first one keeps its place
// and its other fields, later ones only add their text, and the result is numbered anew from 1.
std::vector<Eintrag> posten_buendeln(const std::vector<Eintrag>& posten) {
    std::vector<Eintrag> out;
    // Holds indexes rather than pointers, because out may reallocate while it grows.
    std::map<std::tuple<int, int, int, std::string>, std::size_t> stelle;
    for (const Eintrag& e : posten) {
        const auto [it, neu] = stelle.try_emplace({e.absatz, e.ein, e.aus, e.art}, out.size());
        if (neu)
            out.push_back(e);
        else
            out[it->second].text += U" \u2026 " + e.text;
    }
    for (std::size_t i = 0; i < out.size(); ++i) out[i].nummer = static_cast<int>(i + 1);
    return out;
}

// Passes the unbundled entries: texts joined by posten_buendeln would no longer match a single
// re-inserted passage.
std::vector<Mehrfachstelle> mehrfachstellen(const Geschichte& gesch) {
    return mehrfachstellen(gesch, fundstellen(gesch), verzeichnis(gesch));
}

// Collects three patterns one after the other: text inserted and later removed, text removed and
// later inserted again, and places touched by at least three versions. The result keeps this
// order, and within a pattern that of the entries.
std::vector<Mehrfachstelle> mehrfachstellen(const Geschichte&, const Orte& orte, const std::vector<Eintrag>& posten) {
    std::vector<Mehrfachstelle> out;
    for (const Eintrag& e : posten)
        if (e.art == "insdel" && text::strip(e.text).size() >= _MINDESTZEICHEN)
            out.push_back({std::string(MUSTER_EIN_UND_AUS), ort_von(orte, e.absatz), e.absatz, e.text, {e.ein, e.aus}, 0});

    // The pointers refer to posten, which must stay unchanged until the pairing is done.
    std::map<std::u32string, std::vector<const Eintrag*>> entfernt, wieder;
    std::vector<std::u32string> schluessel_folge;
    for (const Eintrag& e : posten) {
        if (text::strip(e.text).size() < _MINDESTZEICHEN_WIEDER) continue;
        const std::u32string k = _schluessel(e.text);
        // An entry with both versions set counts as a removal here, not as a re-insertion.
        if (e.aus != 0) {
            auto& liste = entfernt[k];
            // Remembers the order of first appearance, which the sorted map loses.
            if (liste.empty()) schluessel_folge.push_back(k);
            liste.push_back(&e);
        } else if (e.ein > 1) {
            wieder[k].push_back(&e);
        }
    }
    for (const std::u32string& k : schluessel_folge) {
        const auto w = wieder.find(k);
        if (w == wieder.end()) continue;
        for (const Eintrag* a : entfernt[k]) {
            // Takes the first insertion in entry order that is strictly later than the removal.
            // Removed in 2 and inserted in 4 gives {2, 4}; an insertion in version 2 itself is a
            // move and does not count. One insertion may serve several removals.
            const auto b = std::find_if(w->second.begin(), w->second.end(), [&](const Eintrag* x) { return x->ein > a->aus; });
            if (b == w->second.end()) continue;
            out.push_back({std::string(MUSTER_AUS_UND_EIN), ort_von(orte, (*b)->absatz), (*b)->absatz, (*b)->text,
                           {a->aus, (*b)->ein}, 0});
        }
    }

    struct Ort {
        int absatz = 0;
        std::set<int> fassungen;
    };
    std::vector<std::u32string> ort_folge;
    std::map<std::u32string, Ort> orte_liste;
    for (const Eintrag& e : posten) {
        const std::u32string name = ort_oder_absatz(orte, e.absatz);
        // Paragraphs sharing a label pool their versions, and the first of them supplies the
        // paragraph number. Entries with versions 2 and 3 in one and 5 in another give {2, 3, 5},
        // which reaches the limit of three.
        auto [it, neu] = orte_liste.try_emplace(name, Ort{e.absatz, {}});
        if (neu) ort_folge.push_back(name);
        fassungen_von(e, it->second.fassungen);
    }
    for (const std::u32string& name : ort_folge) {
        const Ort& ort = orte_liste.at(name);
        if (ort.fassungen.size() < 3) continue;
        out.push_back({std::string(MUSTER_MEHRFACH), name, ort.absatz, {}, {ort.fassungen.begin(), ort.fassungen.end()},
                       static_cast<int>(ort.fassungen.size())});
    }
    return out;
}

std::vector<Fassungsbilanz> bilanzen(const Geschichte& gesch) {
    // The entries are bundled first, so a change split into several pieces counts once.
    return bilanzen(gesch, fundstellen(gesch), posten_buendeln(verzeichnis(gesch)));
}

std::vector<Fassungsbilanz> bilanzen(const Geschichte& gesch, const Orte& orte, const std::vector<Eintrag>& posten) {
    const auto zaehlung = gesch.zaehlung();
    std::vector<Fassungsbilanz> out;
    for (const Fassung& f : gesch.fassungen) {
        Fassungsbilanz b;
        b.nummer = f.nummer;
        if (const auto it = zaehlung.find(f.nummer); it != zaehlung.end()) {
            b.eingefuegt = it->second.eingefuegt;
            b.gestrichen = it->second.gestrichen;
        }
        for (const Eintrag& e : posten) {
            // An entry inserted in 2 and removed in 4 counts in both balances; text present from
            // version 1 is no insertion.
            if (!((e.ein == f.nummer && f.nummer != 1) || e.aus == f.nummer)) continue;
            ++b.eintraege;
            const std::u32string ort = ort_von(orte, e.absatz);
            // A linear search instead of a set keeps the labels in the order of the entries.
            if (!ort.empty() && std::find(b.fundstellen.begin(), b.fundstellen.end(), ort) == b.fundstellen.end())
                b.fundstellen.push_back(ort);
        }
        out.push_back(std::move(b));
    }
    return out;
}

// There is one group more than there are breaks, and trenner[i] stands between gruppen[i] and
// gruppen[i + 1]; the functions below rely on this. Both lists point into gesch.stuecke, so the
// history must outlive the result and stay unchanged.
GruppenUndTrenner gruppen_und_trenner(const Geschichte& gesch) {
    GruppenUndTrenner out;
    out.gruppen.emplace_back();
    for (const Stueck& s : gesch.stuecke) {
        if (s.umbruch) {
            out.trenner.push_back(&s);
            out.gruppen.emplace_back();
        } else {
            out.gruppen.back().push_back(&s);
        }
    }
    return out;
}

// Walks from the newest version back, so each group gets the format of the latest version that
// records formats and shows non-blank text of the group. Groups found in no such version stay
// without one.
std::vector<std::optional<engine::ParaFormat>> gruppenformate(const Geschichte& gesch) {
    const GruppenUndTrenner gt = gruppen_und_trenner(gesch);
    std::vector<std::optional<engine::ParaFormat>> formate(gt.gruppen.size());
    for (auto f = gesch.fassungen.rbegin(); f != gesch.fassungen.rend(); ++f) {
        if (f->formate.empty()) continue;
        const int n = f->nummer;
        // Index of the paragraph within version n, which moves on only at breaks alive there. With
        // groups A, B, C and the break between A and B gone, A and B share format 0 and C has
        // format 1.
        std::size_t p = 0;
        for (std::size_t g = 0; g < gt.gruppen.size(); ++g) {
            if (!formate[g] && p < f->formate.size() &&
                std::any_of(gt.gruppen[g].begin(), gt.gruppen[g].end(),
                            [n](const Stueck* s) { return s->lebt_in(n) && !blank(s->text); }))
                formate[g] = f->formate[p];
            if (g < gt.trenner.size() && gt.trenner[g]->lebt_in(n)) ++p;
        }
    }
    return formate;
}

// Gathers the groups that form one paragraph in the last version. With three groups, the first
// break gone and the second alive, the result is {0, 1}, {2}. Every group lands in exactly one
// unit.
std::vector<std::vector<std::size_t>> einheiten(const std::vector<Gruppe>& gruppen, const std::vector<const Stueck*>& trenner,
                                                int letzte) {
    std::vector<std::vector<std::size_t>> out;
    if (gruppen.empty()) return out;
    out.push_back({0});
    for (std::size_t k = 0; k < trenner.size() && k + 1 < gruppen.size(); ++k) {
        if (trenner[k]->lebt_in(letzte)) out.emplace_back();
        out.back().push_back(k + 1);
    }
    return out;
}

// Wording of a unit in an earlier or later version: where a break inside it was alive then, a
// break sign marks the place. The break ahead of the unit's first group is left out.
std::u32string einheit_in_fassung(const std::vector<Gruppe>& gruppen, const std::vector<const Stueck*>& trenner,
                                  const std::vector<std::size_t>& einheit, int fassung) {
    std::u32string out;
    for (std::size_t i = 0; i < einheit.size(); ++i) {
        const std::size_t g = einheit[i];
        if (i > 0 && g > 0 && g - 1 < trenner.size() && trenner[g - 1]->lebt_in(fassung)) out += UMBRUCHZEICHEN;
        if (g < gruppen.size()) out += lebender_text(gruppen[g], fassung);
    }
    // The outer call removes the space laid bare once the pilcrows at the edges are gone.
    return text::strip(text::strip(text::strip(out), U"\u00B6"));
}

std::vector<Klauselverlauf> klauselverlauf(const Geschichte& gesch, int mindestens) {
    return klauselverlauf(gesch, fundstellen(gesch), verzeichnis(gesch), mindestens);
}

// Assigns the entries to units of the last version, then follows each unit's wording through all
// versions. Units involving fewer than mindestens distinct versions are dropped; those touched
// most often come first.
std::vector<Klauselverlauf> klauselverlauf(const Geschichte& gesch, const Orte& orte, const std::vector<Eintrag>& posten,
                                           int mindestens) {
    std::map<int, std::vector<const Eintrag*>> nach_absatz;
    for (const Eintrag& e : posten) nach_absatz[e.absatz].push_back(&e);
    const GruppenUndTrenner gt = gruppen_und_trenner(gesch);
    const auto einh = einheiten(gt.gruppen, gt.trenner, letzte_fassung(gesch));
    // The reverse of einh, from group to unit.
    std::vector<std::size_t> einheit_von(gt.gruppen.size(), 0);
    for (std::size_t u = 0; u < einh.size(); ++u)
        for (std::size_t g : einh[u]) einheit_von[g] = u;

    struct Sammlung {
        int absatz = 0;
        std::vector<const Eintrag*> eintraege;
    };
    std::vector<Sammlung> je_einheit(einh.size());
    int absatz = 0;
    for (std::size_t g = 0; g < gt.gruppen.size(); ++g) {
        if (!hat_text(gt.gruppen[g])) continue;
        // Must be counted before the lookup below, since paragraphs without entries have a number
        // too.
        ++absatz;
        const auto it = nach_absatz.find(absatz);
        if (it == nach_absatz.end()) continue;
        Sammlung& s = je_einheit[einheit_von[g]];
        // The first paragraph with entries gives the unit its number and label.
        if (s.eintraege.empty()) s.absatz = absatz;
        s.eintraege.insert(s.eintraege.end(), it->second.begin(), it->second.end());
    }

    std::vector<Klauselverlauf> out;
    for (std::size_t u = 0; u < einh.size(); ++u) {
        const Sammlung& s = je_einheit[u];
        if (s.eintraege.empty()) continue;
        std::set<int> fassungen;
        for (const Eintrag* e : s.eintraege) fassungen_von(*e, fassungen);
        if (static_cast<int>(fassungen.size()) < mindestens) continue;
        Klauselverlauf k;
        k.fundstelle = ort_oder_absatz(orte, s.absatz);
        k.absatz = s.absatz;
        k.fassungen.assign(fassungen.begin(), fassungen.end());
        // No value means that the clause has not appeared yet, an empty text that it was removed.
        // The wordings "A", "A", "", "B" give steps at versions 1, 3 and 4, and only the first of
        // them is not marked as a change.
        std::optional<std::u32string> vorher;
        for (const Fassung& f : gesch.fassungen) {
            const std::u32string w = engine::_leerraum_zusammen(einheit_in_fassung(gt.gruppen, gt.trenner, einh[u], f.nummer));
            if (w.empty()) {
                if (vorher && !vorher->empty()) {
                    k.schritte.push_back({f.nummer, {}, true});
                    vorher = std::u32string();
                }
            } else if (!vorher || w != *vorher) {
                k.schritte.push_back({f.nummer, w, vorher.has_value()});
                vorher = w;
            }
        }
        out.push_back(std::move(k));
    }
    std::stable_sort(out.begin(), out.end(), [](const Klauselverlauf& a, const Klauselverlauf& b) {
        // The count is made signed before it is negated, so that larger counts sort first; ties go
        // by paragraph number.
        return std::pair(-static_cast<long>(a.fassungen.size()), a.absatz) <
               std::pair(-static_cast<long>(b.fassungen.size()), b.absatz);
    });
    return out;
}

// A break not alive in the version is skipped, which joins the text on both sides. There is always
// at least one paragraph, possibly empty.
std::vector<std::u32string> fassungsabsaetze(const Geschichte& gesch, int fassung) {
    std::vector<std::u32string> out(1);
    for (const Stueck& s : gesch.stuecke) {
        if (!s.lebt_in(fassung)) continue;
        if (s.umbruch)
            out.emplace_back();
        else
            out.back() += s.text;
    }
    return out;
}

// Widens from the group at index to both sides across breaks not alive in the version, so any
// group of a joined paragraph yields the same full text. An index past the end gives an empty
// text.
std::u32string absatz_in_fassung(const std::vector<Gruppe>& gruppen, const std::vector<const Stueck*>& trenner,
                                 std::size_t index, int fassung) {
    if (index >= gruppen.size()) return {};
    std::size_t von = index;
    std::size_t bis = index;
    while (von > 0 && von - 1 < trenner.size() && !trenner[von - 1]->lebt_in(fassung)) --von;
    while (bis + 1 < gruppen.size() && bis < trenner.size() && !trenner[bis]->lebt_in(fassung)) ++bis;
    std::u32string out;
    for (std::size_t g = von; g <= bis; ++g) out += lebender_text(gruppen[g], fassung);
    return out;
}

// Stays within the one group, unlike absatz_in_fassung, which follows joined paragraphs.
std::u32string absatz_wortlaut(const Gruppe& absatz, int fassung) { return lebender_text(absatz, fassung); }

Auswertung auswerten(const Geschichte& gesch) {
    Auswertung a;
    a.orte = fundstellen(gesch);
    std::vector<Eintrag> register_ = verzeichnis(gesch);
    // Has to happen before the bundling, which copies the entries together with their label.
    for (Eintrag& e : register_) e.fundstelle = ort_von(a.orte, e.absatz);
    a.posten = posten_buendeln(register_);
    try {
        a.formate = gruppenformate(gesch);
    } catch (const std::exception&) {
        // A failure here costs only the formats; the rest of the evaluation goes on without them.
        a.formate.clear();
    }
    // This and klauselverlauf take the single entries, while the balances count the bundled ones.
    a.mehrfach = mehrfachstellen(gesch, a.orte, register_);
    a.bilanz = bilanzen(gesch, a.orte, a.posten);
    a.verlauf = klauselverlauf(gesch, a.orte, register_, 1);
    for (const Fassung& f : gesch.fassungen) a.verfasser[f.nummer] = verfasser(f.pfad);
    return a;
}

}  // namespace quarvel::batch

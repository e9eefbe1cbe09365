/*
 * Four passes shorten a change list in place. Each one marks entries in a flag vector that runs
 * parallel to the list and compacts only at its end, so the positions collected on the way stay
 * valid. Two of them compare wording through a shared folded key. Surviving entries keep their
 * order, and no pass renumbers them; compare does that after the last one.
 */
#include "quarvel/engine/buendelung.hpp"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <tuple>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/nachsicht.hpp"
#include "quarvel/engine/tokens.hpp"

namespace quarvel::engine {

namespace {

bool leer(const std::u32string& t) { return text::strip(t).empty(); }

// Keeps the entries not marked for removal, in order.
void entfernen(std::vector<ChangeRecord>& changes, const std::vector<bool>& weg) {
    // Needs a flag for every entry. Survivors are moved out, so the old list is unusable until the
    // assignment below.
    std::vector<ChangeRecord> out;
    out.reserve(changes.size());
    for (std::size_t k = 0; k < changes.size(); ++k)
        if (!weg[k]) out.push_back(std::move(changes[k]));
    changes = std::move(out);
}

// The first entry's own paragraph is not added: entries in paragraphs 4, 9 and 12 raise the count
// by 2 and append 9 and 12.
void wiederholung_anhaengen(ChangeRecord& erster, const ChangeRecord& weiterer) {
    ++erster.wiederholungen;
    erster.wiederholungs_absaetze.push_back(weiterer.paragraph_index);
}

}  // namespace

std::u32string _tilgungsschluessel(std::u32string_view t) {
    return _leerraum_zusammen(text::lower(zeichen_falten(t)));
}

void _gegenstuecke_tilgen(std::vector<ChangeRecord>& changes) {
    // Each queue holds list positions in ascending order, so its front is the earliest deletion
    // not yet paired.
    std::map<std::u32string, std::deque<std::size_t>> loeschungen;
    for (std::size_t k = 0; k < changes.size(); ++k)
        if (changes[k].kind == "del" && !leer(changes[k].old_text))
            loeschungen[_tilgungsschluessel(changes[k].old_text)].push_back(k);
    std::vector<bool> weg(changes.size(), false);
    for (std::size_t k = 0; k < changes.size(); ++k) {
        ChangeRecord& ins = changes[k];
        if (ins.kind != "ins" || leer(ins.new_text)) continue;
        const std::u32string schluessel = _tilgungsschluessel(ins.new_text);
        auto it = loeschungen.find(schluessel);
        if (it == loeschungen.end() || it->second.empty()) continue;
        const std::size_t d = it->second.front();
        // The deletion is used up even when neither branch below applies, so the next insertion
        // with this key meets the next deletion.
        it->second.pop_front();
        const ChangeRecord& del = changes[d];
        if (std::abs(ins.paragraph_index - del.paragraph_index) <= 1) {
            weg[k] = weg[d] = true;
            _nachweis_zaehlen("gegenstueck");
        } else if (_wortzahl(schluessel) >= MIN_MOVE_WORDS) {
            // The record is built completely before it replaces the insertion, because it still
            // reads from it. The move stands at the insertion's place in the list, and the
            // deletion's entry goes.
            ChangeRecord move;
            move.number = ins.number;
            move.kind = "move";
            move.old_text = del.old_text;
            move.new_text = ins.new_text;
            move.paragraph_index = ins.paragraph_index;
            move.context = ins.context;
            move.move_from_par = del.paragraph_index;
            ins = std::move(move);
            weg[d] = true;
        }
    }
    entfernen(changes, weg);
}

void _gleichlautende_buendeln(std::vector<ChangeRecord>& changes) {
    static const std::vector<std::string> ARTEN{"repl", "ins", "del", "schreibweise", "numbering", "unlesbar"};
    std::map<std::tuple<std::string, std::u32string, std::u32string>, std::vector<std::size_t>> gruppen;
    for (std::size_t k = 0; k < changes.size(); ++k) {
        const ChangeRecord& c = changes[k];
        if (std::find(ARTEN.begin(), ARTEN.end(), c.kind) == ARTEN.end()) continue;
        auto alt = _tilgungsschluessel(c.old_text), neu = _tilgungsschluessel(c.new_text);
        if (alt.empty() && neu.empty()) continue;
        gruppen[{c.kind, std::move(alt), std::move(neu)}].push_back(k);
    }
    std::vector<bool> weg(changes.size(), false);
    for (const auto& [schluessel, glieder] : gruppen) {
        // Two equal entries stay separate. Positions were collected in ascending order, so
        // glieder[0] is the earliest whatever order the map yields the groups in.
        if (glieder.size() < 3) continue;
        for (std::size_t m = 1; m < glieder.size(); ++m) {
            wiederholung_anhaengen(changes[glieder[0]], changes[glieder[m]]);
            weg[glieder[m]] = true;
        }
    }
    entfernen(changes, weg);
}

void _unlesbare_buendeln(std::vector<ChangeRecord>& changes) {
    std::vector<bool> weg(changes.size(), false);
    std::size_t k = 0;
    while (k < changes.size()) {
        std::size_t e = k;
        while (e < changes.size() && changes[e].kind == "unlesbar") ++e;
        if (e - k >= 3)
            for (std::size_t m = k + 1; m < e; ++m) {
                wiederholung_anhaengen(changes[k], changes[m]);
                weg[m] = true;
            }
        // When the entry at k is not unreadable, e equals k; the k + 1 then keeps the loop moving.
        k = std::max(e, k + 1);
    }
    entfernen(changes, weg);
}

void _formatbefunde_buendeln(std::vector<ChangeRecord>& changes) {
    std::map<std::pair<int, std::u32string>, std::size_t> erste;
    std::vector<bool> weg(changes.size(), false);
    for (std::size_t k = 0; k < changes.size(); ++k) {
        ChangeRecord& c = changes[k];
        if (c.kind != "format") continue;
        // try_emplace leaves an existing position untouched, so later entries all join the first
        // one.
        auto [it, neu] = erste.try_emplace({c.paragraph_index, c.new_text}, k);
        if (neu) continue;
        ChangeRecord& f = changes[it->second];
        std::u32string t = text::strip(f.old_text) + U" … " + text::strip(c.old_text);
        // The limit counts code points and includes the separator: 390 + 3 + 50 gives 443, cut to
        // 400.
        if (t.size() > FORMATBUENDEL_HOECHST) t.resize(FORMATBUENDEL_HOECHST);
        f.old_text = std::move(t);
        weg[k] = true;
    }
    entfernen(changes, weg);
}

}  // namespace quarvel::engine

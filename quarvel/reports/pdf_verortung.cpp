/*
 * Turns a comparison result into change items, finds them among the words of PDF pages and gives
 * them numbers. _collect_change_items supplies the items; _page_charmap prepares each page and
 * _seitenindex the optional index over those same pages. _locate then takes one item at a time and
 * records the words it marks in used_per_page, which the caller carries from call to call, so the
 * order of the items decides who gets a repeated passage. _nummern_zuordnen works from the items
 * and the change records alone and needs no page position.
 */
#include "quarvel/reports/pdf_verortung.hpp"

#include <algorithm>
#include <map>

#include "quarvel/base/text.hpp"

namespace quarvel::reports {

namespace {

using engine::ChangeRecord;
using engine::CompareResult;

// Must drop the same characters as _page_charmap does, or no pattern built from these words could
// match a page string.
std::u32string ohne_leerraum(std::u32string_view s) {
    std::u32string aus;
    for (char32_t c : s)
        if (!text::is_space(c)) aus += c;
    return aus;
}

std::u32string verbinden(const std::vector<std::u32string>& woerter, std::size_t ab = 0) {
    std::u32string aus;
    for (std::size_t i = ab; i < woerter.size(); ++i) aus += ohne_leerraum(woerter[i]);
    return aus;
}

std::u32string mit_blanks(const std::vector<std::u32string>& woerter) {
    std::u32string aus;
    for (const auto& w : woerter) {
        if (!aus.empty()) aus += U' ';
        aus += w;
    }
    return aus;
}

struct Lauf {
    std::size_t anfang = 0, ende = 0;  // token indexes [anfang, ende)
    std::vector<std::u32string> entfernt, eingefuegt;
    bool verschiebung = false;
};

constexpr std::size_t GRAMM = 4;

// Packs GRAMM characters into one key, with a multiplier above every Unicode code point; the
// caller ensures that ab + GRAMM stays within s. The 64-bit value can wrap, so different runs may
// share a key. That only adds candidate pages, because _locate still compares the real characters.
std::uint64_t gramm(const std::u32string& s, std::size_t ab) {
    std::uint64_t k = 0;
    for (std::size_t i = ab; i < ab + GRAMM; ++i) k = k * 0x110001u + s[i];
    return k;
}

std::u32string gefaltet(std::u32string_view s) { return mit_blanks(text::split(s)); }

// One side is enough: the new or the old texts match when either contains the other, so "30 days"
// fits a record with "within 30 days". Empty texts are skipped because an empty string is found in
// every string and would match any record.
bool passt(const AenderungsItem& item, const ChangeRecord& e) {
    auto enthaelt = [](const std::u32string& a, const std::u32string& b) {
        return a.find(b) != std::u32string::npos || b.find(a) != std::u32string::npos;
    };
    const std::u32string neu = gefaltet(item.neu), alt = gefaltet(item.old);
    if (!neu.empty())
        for (const std::u32string* t : {&e.new_text, &e.kern_neu}) {
            const std::u32string f = gefaltet(*t);
            if (!f.empty() && enthaelt(neu, f)) return true;
        }
    if (!alt.empty())
        for (const std::u32string* t : {&e.old_text, &e.kern_alt}) {
            const std::u32string f = gefaltet(*t);
            if (!f.empty() && enthaelt(alt, f)) return true;
        }
    return false;
}

}  // namespace

// Each segment is split on its own, so a word whose letters lie in two segments becomes two
// tokens, each with its segment's operation.
std::vector<std::pair<std::u32string, std::string>> _tokens_with_ops(const engine::DiffParagraph& paragraph) {
    std::vector<std::pair<std::u32string, std::string>> aus;
    for (const engine::Segment& s : paragraph.segments) {
        if (s.text.size() == 1 && s.text[0] == engine::PARA_BREAK) continue;
        for (std::u32string& w : text::split(s.text)) aus.emplace_back(std::move(w), s.op);
    }
    return aus;
}

std::vector<AenderungsItem> _collect_change_items(const CompareResult& result) {
    std::vector<AenderungsItem> items;
    for (std::size_t p = 0; p < result.paragraphs.size(); ++p) {
        const auto tokens = _tokens_with_ops(result.paragraphs[p]);
        std::vector<Lauf> laeufe;
        for (std::size_t i = 0; i < tokens.size();) {
            if (tokens[i].second == "equal") {
                ++i;
                continue;
            }
            Lauf l;
            l.anfang = i;
            for (; i < tokens.size() && tokens[i].second != "equal"; ++i) {
                const auto& [wort, op] = tokens[i];
                (op == "delete" || op == "move_from" ? l.entfernt : l.eingefuegt).push_back(wort);
                if (op == "move_from" || op == "move_to") l.verschiebung = true;
            }
            l.ende = i;
            // Two runs one unchanged word apart become one, with that word on both sides:
            // thirty/sixty, "calendar", days/weeks gives "thirty calendar days" and "sixty
            // calendar weeks". Longer chains join the same way, since the last run keeps growing.
            // Runs with and without a move stay apart.
            if (!laeufe.empty() && l.anfang - laeufe.back().ende == 1 && laeufe.back().verschiebung == l.verschiebung) {
                Lauf& vorher = laeufe.back();
                const std::u32string& bruecke = tokens[vorher.ende].first;
                vorher.entfernt.push_back(bruecke);
                vorher.eingefuegt.push_back(bruecke);
                vorher.entfernt.insert(vorher.entfernt.end(), l.entfernt.begin(), l.entfernt.end());
                vorher.eingefuegt.insert(vorher.eingefuegt.end(), l.eingefuegt.begin(), l.eingefuegt.end());
                vorher.ende = l.ende;
            } else {
                laeufe.push_back(std::move(l));
            }
        }
        for (Lauf& l : laeufe) {
            AenderungsItem it;
            // The token right before a run is always unchanged, so leaving out changed tokens can
            // only drop the farther one and the context stays adjacent to the change.
            for (std::size_t k = l.anfang >= 2 ? l.anfang - 2 : 0; k < l.anfang; ++k)
                if (tokens[k].second == "equal") it.ctx_before.push_back(tokens[k].first);
            if (l.ende < tokens.size() && tokens[l.ende].second == "equal") it.ctx_after = tokens[l.ende].first;
            const bool ein = !l.eingefuegt.empty(), ent = !l.entfernt.empty();
            // A run with both removed and added words counts as a replacement even when a move is
            // part of it.
            if (l.verschiebung && ein && !ent)
                it.kind = "move_to";
            else if (l.verschiebung && ent && !ein)
                it.kind = "move_from";
            else
                it.kind = ein && ent ? "replace" : ein ? "insert" : "delete";
            it.old = mit_blanks(l.entfernt);
            it.neu = mit_blanks(l.eingefuegt);
            // Takes the vector over, so neu has to be built before this.
            it.new_words = std::move(l.eingefuegt);
            it.par_index = static_cast<int>(p + 1);
            items.push_back(std::move(it));
        }
    }
    return items;
}

Seitenkarte_pdf _page_charmap(std::vector<reading::PdfWort> words) {
    Seitenkarte_pdf k;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::u32string& t = words[i].text;
        std::size_t letztes = std::u32string::npos;  // the last non-whitespace character of the word
        for (std::size_t j = 0; j < t.size(); ++j)
            if (!text::is_space(t[j])) letztes = j;
        // The hyphen counts as a word division only after a letter, at a line end and before a
        // lower-case letter on the same page: "Ver-" and "trag" give "Ver-trag" in the first
        // string and "Vertrag" in the second.
        const bool getrennt = words[i].zeilenende && letztes != std::u32string::npos && letztes > 0 &&
                              (t[letztes] == U'-' || t[letztes] == U'\u00AD') && text::is_alpha(t[letztes - 1]) &&
                              i + 1 < words.size() && !words[i + 1].text.empty() && text::is_lower(words[i + 1].text.front());
        for (std::size_t j = 0; j < t.size(); ++j) {
            if (text::is_space(t[j])) continue;
            k.zeichen += t[j];
            // eigner runs parallel to its string: entry n is the index of the word that character
            // n came from. The search relies on both growing together.
            k.eigner.push_back(i);
            if (getrennt && j == letztes) continue;
            k.zeichen_ungetrennt += t[j];
            k.eigner_ungetrennt.push_back(i);
        }
    }
    k.woerter = std::move(words);
    return k;
}

Seitenindex _seitenindex(const std::vector<Seitenkarte_pdf>& pages) {
    Seitenindex index;
    for (std::size_t s = 0; s < pages.size(); ++s)
        for (const std::u32string* t : {&pages[s].zeichen, &pages[s].zeichen_ungetrennt})
            for (std::size_t i = 0; i + GRAMM <= t->size(); ++i) {
                std::vector<int>& liste = index.seiten_je_gramm[gramm(*t, i)];
                // Pages are visited in ascending order, so comparing with the last entry is enough
                // to keep each page once per key, and the lists stay sorted for the search from
                // the first page.
                if (liste.empty() || liste.back() != static_cast<int>(s)) liste.push_back(static_cast<int>(s));
            }
    return index;
}

std::optional<Fundstelle> _locate(const std::vector<Seitenkarte_pdf>& pages, const AenderungsItem& item,
                                  std::vector<std::set<std::size_t>>& used_per_page, const Seitenindex* index) {
    if (used_per_page.size() < pages.size()) used_per_page.resize(pages.size());
    const std::u32string ziel = verbinden(item.new_words);
    const std::u32string nach = item.ctx_after ? ohne_leerraum(*item.ctx_after) : std::u32string();
    const std::u32string letztes = item.ctx_before.empty() ? std::u32string() : ohne_leerraum(item.ctx_before.back());
    const std::u32string beide = verbinden(item.ctx_before, item.ctx_before.size() >= 2 ? item.ctx_before.size() - 2 : 0);
    std::vector<std::pair<std::u32string, std::size_t>> muster;  // (pattern, length of its leading context)
    const bool anker = ziel.empty();
    if (!anker) {
        // With "within", "the" before, "60" as the change and "days" after, the patterns are
        // "withinthe60days" (context 9), "the60days" (3) and "60days" (0). The bare "60" is not
        // tried: under three characters it would turn up in too many unrelated places.
        if (item.ctx_before.size() >= 2) muster.emplace_back(beide + ziel + nach, beide.size());
        if (!item.ctx_before.empty()) muster.emplace_back(letztes + ziel + nach, letztes.size());
        if (!nach.empty()) muster.emplace_back(ziel + nach, 0);
        if (ziel.size() >= 3) muster.emplace_back(ziel, 0);
    } else {
        // Without new words there is nothing of the change on the page, so a neighbouring word is
        // marked instead. For "last" before and "day" after, the pattern is "lastday" with context
        // 4, and the character at pos + 3 leads to "last".
        muster.emplace_back(letztes + nach, letztes.size());
        if (!item.ctx_before.empty()) muster.emplace_back(beide, 0);
    }
    // The pages that may hold a pattern, in order: those of its rarest run of four characters.
    std::vector<int> alle(pages.size());
    for (std::size_t s = 0; s < pages.size(); ++s) alle[s] = static_cast<int>(s);
    const std::vector<int> keine;
    auto kandidaten = [&](const std::u32string& m) -> const std::vector<int>& {
        // A pattern shorter than a key cannot be looked up, so every page is searched. Otherwise
        // one missing key proves that no page holds the pattern. The lambda returns references,
        // which is why alle and keine are named objects outside it.
        if (!index || m.size() < GRAMM) return alle;
        const std::vector<int>* seltenste = nullptr;
        for (std::size_t i = 0; i + GRAMM <= m.size(); ++i) {
            const auto t = index->seiten_je_gramm.find(gramm(m, i));
            if (t == index->seiten_je_gramm.end()) return keine;
            if (!seltenste || t->second.size() < seltenste->size()) seltenste = &t->second;
        }
        return *seltenste;
    };
    // All patterns on all pages are tried in the first string before the second one is used at
    // all, so even a bare match there wins over a match with context in the second.
    for (const bool ungetrennt : {false, true}) {
        for (const auto& [m, kontext] : muster) {
            // An item without new words and without neighbours, such as a wholly deleted
            // paragraph, yields an empty pattern, which would match at every position.
            if (m.empty()) continue;
            for (const int seite : kandidaten(m)) {
                const auto s = static_cast<std::size_t>(seite);
                if (s >= pages.size()) continue;
                const std::u32string& zeichen = ungetrennt ? pages[s].zeichen_ungetrennt : pages[s].zeichen;
                const std::vector<std::size_t>& eigner = ungetrennt ? pages[s].eigner_ungetrennt : pages[s].eigner;
                std::set<std::size_t>& benutzt = used_per_page[s];
                for (std::size_t pos = zeichen.find(m); pos != std::u32string::npos; pos = zeichen.find(m, pos + 1)) {
                    std::vector<std::size_t> woerter;
                    if (anker) {
                        const std::size_t z = kontext >= 1 ? pos + kontext - 1 : pos;
                        if (benutzt.count(eigner[z])) continue;
                        woerter.push_back(eigner[z]);
                    } else {
                        // Only the characters of the change itself select words; context words are
                        // neither marked nor checked for earlier use. A word that is only partly
                        // covered is marked whole.
                        for (std::size_t z = pos + kontext; z < pos + kontext + ziel.size(); ++z)
                            if (woerter.empty() || woerter.back() != eigner[z]) woerter.push_back(eigner[z]);
                        std::sort(woerter.begin(), woerter.end());
                        woerter.erase(std::unique(woerter.begin(), woerter.end()), woerter.end());
                        // One word already used rules out this occurrence, and the search goes on
                        // one character further.
                        if (woerter.empty() ||
                            std::any_of(woerter.begin(), woerter.end(), [&](std::size_t w) { return benutzt.count(w) > 0; }))
                            continue;
                    }
                    benutzt.insert(woerter.begin(), woerter.end());
                    return Fundstelle{static_cast<int>(s), std::move(woerter), anker};
                }
            }
        }
    }
    return std::nullopt;
}

void _nummern_zuordnen(std::vector<AenderungsItem*>& items, const CompareResult& result) {
    // A move is filed under both its target and its source paragraph, so the two items of one move
    // can find the same record.
    std::map<int, std::vector<const ChangeRecord*>> je_absatz, je_quelle;
    int naechste = 0;
    for (const ChangeRecord& c : result.changes) {
        je_absatz[c.paragraph_index].push_back(&c);
        if (c.kind == "move") je_quelle[c.move_from_par].push_back(&c);
        naechste = std::max(naechste, c.number);
    }
    // Keyed by number and side: the source taking a move's number does not block its target from
    // taking it too.
    std::set<std::pair<int, bool>> vergeben;
    const std::vector<const ChangeRecord*> keine;
    for (AenderungsItem* item : items) {
        const bool quelle = item->kind == "move_from";
        const auto& karte = quelle ? je_quelle : je_absatz;
        const auto treffer = karte.find(item->par_index);
        const std::vector<const ChangeRecord*>& kandidaten = treffer == karte.end() ? keine : treffer->second;
        const ChangeRecord* gefunden = nullptr;
        if (quelle || item->kind == "move_to") {
            for (const ChangeRecord* c : kandidaten)
                if (c->kind == "move" && !vergeben.count({c->number, quelle})) {
                    gefunden = c;
                    break;
                }
        } else {
            // A match by text ignores vergeben, so several items covered by one record share its
            // number. Only when no text fits does the item take the paragraph's first record not
            // yet given out.
            for (const ChangeRecord* c : kandidaten)
                if (c->kind != "move" && passt(*item, *c)) {
                    gefunden = c;
                    break;
                }
            if (!gefunden)
                for (const ChangeRecord* c : kandidaten)
                    if (c->kind != "move" && !vergeben.count({c->number, false})) {
                        gefunden = c;
                        break;
                    }
        }
        if (gefunden) {
            item->number = gefunden->number;
            vergeben.insert({gefunden->number, quelle});
        } else {
            // Items without a record continue above the highest number in use: after 12 they get
            // 13, 14 and so on, never colliding with a listed change.
            item->number = ++naechste;
        }
    }
}

}  // namespace quarvel::reports

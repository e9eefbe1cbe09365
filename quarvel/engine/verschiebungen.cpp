#include "quarvel/engine/verschiebungen.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "quarvel/engine/tokens.hpp"
#include "quarvel/engine/wortkennungen.hpp"

namespace quarvel::engine {

namespace {

bool hat_inhalt(std::u32string_view t) {
    return std::any_of(t.begin(), t.end(), [](char32_t c) { return !text::is_space(c); });
}

std::size_t wortzahl(std::u32string_view t) { return _wortzahl(t); }

Segment stueck(std::string op, std::u32string_view t, int id) {
    Segment s = _segment(std::move(op), t);
    s.move_id = id;
    return s;
}

// A move candidate's size: 8 words and 40 characters of its key, or 6 and 25 for a
// paragraph's whole content.
bool gross_genug(std::u32string_view key, bool ganzer_absatz, std::size_t woerter = MIN_MOVE_WORDS,
                 std::size_t zeichen = MIN_MOVE_CHARS) {
    const std::size_t n = wortzahl(key);
    return (key.size() >= zeichen && n >= woerter) ||
           (ganzer_absatz && key.size() >= MIN_MOVE_CHARS_ABSATZ && n >= MIN_MOVE_WORDS_ABSATZ);
}

void melden(const Ablauf* ablauf, std::size_t k, std::size_t anzahl) {
    if (ablauf && k % ABLAUF_TAKT == 0)
        ablauf->takt("verschiebungen", static_cast<long>(k), static_cast<long>(anzahl));
}

// Where a segment stands while move detection splits segments: the paragraph, the segment as
// the pass found it, and the piece of that segment.
struct Ort {
    std::size_t absatz = 0;
    std::size_t segment = 0;
    std::size_t teil = 0;
};

// The result paragraphs during move detection: each segment as the pass found it may be split
// into pieces, so that places taken at the start of the pass stay valid.
class Stuecke {
public:
    explicit Stuecke(std::vector<DiffParagraph>& p) : p_(p), teile_(p.size()) {
        for (std::size_t a = 0; a < p.size(); ++a)
            for (auto& s : p[a].segments) teile_[a].push_back({std::move(s)});
    }
    ~Stuecke() {
        for (std::size_t a = 0; a < p_.size(); ++a) {
            p_[a].segments.clear();
            for (auto& t : teile_[a])
                for (auto& s : t) p_[a].segments.push_back(std::move(s));
        }
    }
    Stuecke(const Stuecke&) = delete;
    Stuecke& operator=(const Stuecke&) = delete;

    std::size_t absaetze() const { return teile_.size(); }
    std::size_t segmente(std::size_t a) const { return teile_[a].size(); }
    std::vector<Segment>& teile(std::size_t a, std::size_t s) { return teile_[a][s]; }
    Segment& at(const Ort& o) { return teile_[o.absatz][o.segment][o.teil]; }
    // The segment as found when it is still whole and of that operation.
    Segment* ganz(const Ort& o, std::string_view op) {
        auto& t = teile_[o.absatz][o.segment];
        return t.size() == 1 && t[0].op == op ? &t[0] : nullptr;
    }
    void ersetzen(const Ort& o, std::vector<Segment> neu) {
        auto& t = teile_[o.absatz][o.segment];
        t.erase(t.begin() + static_cast<long>(o.teil));
        t.insert(t.begin() + static_cast<long>(o.teil), std::make_move_iterator(neu.begin()),
                 std::make_move_iterator(neu.end()));
    }
    // The piece is the only one of its paragraph holding anything but whitespace.
    bool ganzer_absatz(const Ort& o) const {
        for (std::size_t s = 0; s < teile_[o.absatz].size(); ++s)
            for (std::size_t k = 0; k < teile_[o.absatz][s].size(); ++k)
                if ((s != o.segment || k != o.teil) && hat_inhalt(teile_[o.absatz][s][k].text)) return false;
        return true;
    }
    // Every piece of that operation, in document order.
    std::vector<Ort> alle(std::string_view op) const {
        std::vector<Ort> out;
        for (std::size_t a = 0; a < teile_.size(); ++a)
            for (std::size_t s = 0; s < teile_[a].size(); ++s)
                for (std::size_t k = 0; k < teile_[a][s].size(); ++k)
                    if (teile_[a][s][k].op == op) out.push_back({a, s, k});
        return out;
    }

private:
    std::vector<DiffParagraph>& p_;
    std::vector<std::vector<std::vector<Segment>>> teile_;
};

struct Kandidat {
    Ort ort;
    std::u32string key;
};

// Deleted and inserted segments large enough to be moved, in document order.
std::pair<std::vector<Kandidat>, std::vector<Kandidat>> kandidaten(Stuecke& st) {
    std::pair<std::vector<Kandidat>, std::vector<Kandidat>> out;
    for (std::size_t a = 0; a < st.absaetze(); ++a)
        for (std::size_t s = 0; s < st.segmente(a); ++s) {
            const Ort o{a, s, 0};
            const Segment& seg = st.at(o);
            if (seg.op != "delete" && seg.op != "insert") continue;
            std::u32string key = _move_key(seg.text);
            if (!gross_genug(key, st.ganzer_absatz(o))) continue;
            (seg.op == "delete" ? out.first : out.second).push_back({o, std::move(key)});
        }
    return out;
}

void exakte_verschiebungen(Stuecke& st, const std::vector<Kandidat>& loeschungen,
                           const std::vector<Kandidat>& einfuegungen, std::vector<bool>& benutzt, int& naechste,
                           const Ablauf* ablauf) {
    std::unordered_map<std::u32string, std::pair<std::vector<std::size_t>, std::size_t>> nach_key;
    for (std::size_t k = 0; k < einfuegungen.size(); ++k) nach_key[einfuegungen[k].key].first.push_back(k);
    for (std::size_t d = 0; d < loeschungen.size(); ++d) {
        melden(ablauf, d, loeschungen.size());
        Segment* del = st.ganz(loeschungen[d].ort, "delete");
        if (!del) continue;
        auto it = nach_key.find(loeschungen[d].key);
        if (it == nach_key.end()) continue;
        auto& [liste, cursor] = it->second;
        while (cursor < liste.size() && (benutzt[liste[cursor]] || !st.ganz(einfuegungen[liste[cursor]].ort, "insert")))
            ++cursor;
        if (cursor == liste.size()) continue;
        const std::size_t e = liste[cursor++];
        const int id = naechste++;
        del->op = "move_from", del->move_id = id;
        Segment* ins = st.ganz(einfuegungen[e].ort, "insert");
        ins->op = "move_to", ins->move_id = id;
        benutzt[e] = true;
    }
}

// Deleted and inserted texts whose words differ only in words found once among all of them
// (running numbers, names) share a pattern: those words replaced by placeholders, one set for
// each side. Such a word is never in the text of the other side, so it matches nothing there,
// and the matcher gets the very same sequences from the patterns as from the texts (words
// renumbered by first occurrence): one ratio per pair of patterns serves every pair of texts.
struct Vorlagen {
    std::vector<Wortids> muster;                  // per pattern
    std::vector<std::vector<std::size_t>> glieder;  // per pattern: its texts, ascending
};

Vorlagen vorlagen(const std::vector<std::size_t>& welche, const std::vector<Wortids>& woerter,
                  const std::vector<std::uint32_t>& haeufigkeit, Wortkennungen& ids, std::u32string_view seite) {
    Vorlagen out;
    std::unordered_map<std::u32string, std::size_t> nach_muster;
    for (std::size_t k : welche) {
        Wortids m = ids.mit_platzhaltern(woerter[k], haeufigkeit, seite);
        std::u32string schluessel(m.begin(), m.end());
        auto [it, neu] = nach_muster.try_emplace(std::move(schluessel), out.muster.size());
        if (neu) {
            out.muster.push_back(std::move(m));
            out.glieder.emplace_back();
        }
        out.glieder[it->second].push_back(k);
    }
    return out;
}

void ungefaehre_verschiebungen(Stuecke& st, const std::vector<Kandidat>& loeschungen,
                               const std::vector<Kandidat>& einfuegungen, std::vector<bool>& benutzt, int& naechste,
                               const Ablauf* ablauf) {
    Wortkennungen ids;
    std::vector<std::size_t> dels, inss;
    std::vector<Wortids> del_woerter(loeschungen.size()), ins_woerter(einfuegungen.size());
    for (std::size_t d = 0; d < loeschungen.size(); ++d) {
        if (!st.ganz(loeschungen[d].ort, "delete")) continue;
        del_woerter[d] = ids.intern(text::split(loeschungen[d].key));
        dels.push_back(d);
    }
    for (std::size_t e = 0; e < einfuegungen.size(); ++e) {
        if (benutzt[e] || !st.ganz(einfuegungen[e].ort, "insert")) continue;
        ins_woerter[e] = ids.intern(text::split(einfuegungen[e].key));
        inss.push_back(e);
    }
    std::vector<std::uint32_t> haeufigkeit(ids.size(), 0);
    for (std::size_t d : dels)
        for (std::int32_t x : del_woerter[d]) ++haeufigkeit[static_cast<std::size_t>(x)];
    for (std::size_t e : inss)
        for (std::int32_t x : ins_woerter[e]) ++haeufigkeit[static_cast<std::size_t>(x)];
    const Vorlagen alt = vorlagen(dels, del_woerter, haeufigkeit, ids, U"a");
    const Vorlagen neu = vorlagen(inss, ins_woerter, haeufigkeit, ids, U"n");
    // Only pairs sharing enough words can reach their threshold (the ratio never exceeds the
    // share of the multiset intersection), and a partner is at least MOVE_LEN_RATIO as long: a
    // text of n words needs at least mindestens(n) shared words with any partner, so only the
    // patterns holding one of the rarest words of both sides' prefixes are compared.
    const auto mindestens = [](std::size_t n) {
        const auto kuerzester = static_cast<std::size_t>(static_cast<double>(n) * MOVE_LEN_RATIO);
        return _mindestens_gemeinsam(n + kuerzester, n >= MOVE_LANG_WOERTER ? MOVE_SIMILARITY_LANG : MOVE_SIMILARITY);
    };
    std::vector<std::vector<std::size_t>> alte_mit(haeufigkeit.size());
    for (std::size_t a = 0; a < alt.muster.size(); ++a)
        for (std::int32_t x : _seltenste(alt.muster[a], haeufigkeit, mindestens(alt.muster[a].size())))
            alte_mit[static_cast<std::size_t>(x)].push_back(a);
    // Best partner of each side: (ratio, position); a tie keeps the smaller position. Taken per
    // pattern, whose first text has the smallest position.
    std::map<std::size_t, std::pair<double, std::size_t>> best_alt, best_neu;
    std::vector<std::size_t> gesehen(alt.muster.size(), neu.muster.size());
    std::vector<std::size_t> in_frage;
    for (std::size_t k = 0; k < neu.muster.size(); ++k) {
        melden(ablauf, k, neu.muster.size());
        const std::size_t n = neu.muster[k].size();
        if (n == 0) continue;
        const std::size_t e = neu.glieder[k].front();
        in_frage.clear();
        for (std::int32_t x : _seltenste(neu.muster[k], haeufigkeit, mindestens(n)))
            for (std::size_t a : alte_mit[static_cast<std::size_t>(x)])
                if (gesehen[a] != k) gesehen[a] = k, in_frage.push_back(a);
        const auto von = static_cast<std::size_t>(static_cast<double>(n) * MOVE_LEN_RATIO);
        const auto bis = static_cast<std::size_t>(static_cast<double>(n) / MOVE_LEN_RATIO) + 1;
        for (std::size_t a : in_frage) {
            const std::size_t m = alt.muster[a].size();
            if (m < von || m > bis) continue;
            if (static_cast<double>(std::min(n, m)) / static_cast<double>(std::max(n, m)) < MOVE_LEN_RATIO) continue;
            const double schwelle =
                n >= MOVE_LANG_WOERTER && m >= MOVE_LANG_WOERTER ? MOVE_SIMILARITY_LANG : MOVE_SIMILARITY;
            const double r = ids.ratio_ab(alt.muster[a], neu.muster[k], MOVE_SIMILARITY_LANG, false);
            if (r < schwelle) continue;
            const std::size_t d = alt.glieder[a].front();
            auto ba = best_alt.find(a);
            if (ba == best_alt.end() || r > ba->second.first || (r == ba->second.first && e < ba->second.second))
                best_alt[a] = {r, e};
            auto bn = best_neu.find(k);
            if (bn == best_neu.end() || r > bn->second.first || (r == bn->second.first && d < bn->second.second))
                best_neu[k] = {r, d};
        }
    }
    std::map<std::size_t, std::pair<double, std::size_t>> best_del, best_ins;
    for (const auto& [a, paar] : best_alt)
        for (std::size_t d : alt.glieder[a]) best_del[d] = paar;
    for (const auto& [k, paar] : best_neu)
        for (std::size_t e : neu.glieder[k]) best_ins[e] = paar;
    for (const auto& [d, paar] : best_del) {
        const std::size_t e = paar.second;
        if (benutzt[e] || best_ins[e].second != d) continue;
        Segment* del = st.ganz(loeschungen[d].ort, "delete");
        Segment* ins = st.ganz(einfuegungen[e].ort, "insert");
        if (!del || !ins) continue;
        auto teile = _split_fuzzy_move(del->text, ins->text, naechste);
        if (!teile) continue;
        st.ersetzen(loeschungen[d].ort, std::move(teile->alt));
        st.ersetzen(einfuegungen[e].ort, std::move(teile->neu));
        benutzt[e] = true;
    }
}

// Where the guest's words stand in the host in order, separated by runs of blanks or tabs,
// exactly as written: the character range, or none.
std::optional<std::pair<std::size_t, std::size_t>> wortfolge_in(std::u32string_view wirt,
                                                                 const std::vector<std::u32string>& woerter) {
    for (std::size_t pos = wirt.find(woerter[0]); pos != std::u32string_view::npos;
         pos = wirt.find(woerter[0], pos + 1)) {
        std::size_t e = pos + woerter[0].size();
        bool passt = true;
        for (std::size_t k = 1; k < woerter.size() && passt; ++k) {
            const std::size_t luecke = e;
            while (e < wirt.size() && (wirt[e] == U' ' || wirt[e] == U'\t')) ++e;
            passt = e > luecke && wirt.substr(e, woerter[k].size()) == woerter[k];
            e += woerter[k].size();
        }
        if (passt) return std::make_pair(pos, e);
    }
    return std::nullopt;
}

// Contained moves: a guest of the one operation found verbatim inside a longer host of the
// other operation splits the host around it.
void enthaltene(Stuecke& st, const std::vector<Kandidat>& gaeste, std::string_view gast_op,
                std::string_view wirt_op, int& naechste, const Ablauf* ablauf) {
    const bool gast_neu = gast_op == "insert";
    const std::string quelle = gast_neu ? "move_from" : "move_to";
    // The hosts, their word counts and, for each word, the hosts holding it as a whole word:
    // a guest's inner words stand between blanks in the host, so a host lacking one of them as
    // a word cannot hold the guest. A split host is retired and its parts come in as new hosts.
    struct Wirt {
        Ort ort;
        std::size_t woerter = 0;
        bool da = true;
    };
    std::vector<Wirt> wirte;
    std::unordered_map<std::u32string, std::vector<std::size_t>> wirte_mit;
    auto aufnehmen = [&](const Ort& o) {
        auto w = text::split(st.at(o).text);
        wirte.push_back({o, w.size(), true});
        std::sort(w.begin(), w.end());
        w.erase(std::unique(w.begin(), w.end()), w.end());
        for (auto& x : w) wirte_mit[std::move(x)].push_back(wirte.size() - 1);
    };
    for (const Ort& o : st.alle(wirt_op)) aufnehmen(o);
    static const std::vector<std::size_t> keine;
    for (std::size_t g = 0; g < gaeste.size(); ++g) {
        melden(ablauf, g, gaeste.size());
        Segment* gast = st.ganz(gaeste[g].ort, gast_op);
        if (!gast) continue;
        const auto woerter = text::split(gast->text);
        if (woerter.size() < MIN_CONTAIN_WORDS || gaeste[g].key.size() < MIN_CONTAIN_CHARS) continue;
        const std::vector<std::size_t>* liste = nullptr;
        for (std::size_t k = 1; k + 1 < woerter.size(); ++k) {
            auto it = wirte_mit.find(woerter[k]);
            const auto* l = it == wirte_mit.end() ? &keine : &it->second;
            if (!liste || l->size() < liste->size()) liste = l;
        }
        // In document order: the first host that holds the guest takes it.
        std::vector<std::size_t> in_frage;
        for (std::size_t h : *liste)
            if (wirte[h].da && wirte[h].woerter > woerter.size()) in_frage.push_back(h);
        std::sort(in_frage.begin(), in_frage.end(), [&](std::size_t x, std::size_t y) {
            const Ort &a = wirte[x].ort, &b = wirte[y].ort;
            return std::tie(a.absatz, a.segment, a.teil) < std::tie(b.absatz, b.segment, b.teil);
        });
        for (std::size_t h : in_frage) {
            const Ort wirt_ort = wirte[h].ort;
            const std::u32string& im_wirt = st.at(wirt_ort).text;
            if (im_wirt.find(woerter[0]) == std::u32string::npos) continue;
            const auto treffer = wortfolge_in(im_wirt, woerter);
            if (!treffer) continue;
            const std::u32string wirt = im_wirt;
            const int id = naechste++;
            std::vector<Segment> teile;
            if (treffer->first > 0) teile.push_back(_segment(std::string(wirt_op), wirt.substr(0, treffer->first)));
            teile.push_back(stueck(quelle, wirt.substr(treffer->first, treffer->second - treffer->first), id));
            if (treffer->second < wirt.size())
                teile.push_back(_segment(std::string(wirt_op), wirt.substr(treffer->second)));
            const std::size_t anzahl = teile.size();
            st.ersetzen(wirt_ort, std::move(teile));
            gast = st.ganz(gaeste[g].ort, gast_op);
            gast->op = gast_neu ? "move_to" : "move_from";
            gast->move_id = id;
            // The pieces after the split ones in its segment moved on by the new pieces.
            for (Wirt& w : wirte)
                if (w.ort.absatz == wirt_ort.absatz && w.ort.segment == wirt_ort.segment && w.ort.teil > wirt_ort.teil)
                    w.ort.teil += anzahl - 1;
            wirte[h].da = false;
            for (std::size_t t = 0; t < anzahl; ++t) {
                const Ort o{wirt_ort.absatz, wirt_ort.segment, wirt_ort.teil + t};
                if (st.at(o).op == wirt_op) aufnehmen(o);
            }
            break;
        }
    }
}

// The best window of the host for the guest, on word ids: (start, end, hits), or none.
std::optional<std::tuple<std::size_t, std::size_t, std::size_t>> bester_ausschnitt(Wortkennungen& ids,
                                                                                    const Wortids& wirt,
                                                                                    const Wortids& gast) {
    if (wirt.empty() || gast.empty()) return std::nullopt;
    const IdBlockMatcher m = ids.abgleich(wirt, gast, false);
    std::vector<bool> gedeckt(wirt.size(), false);
    bool irgendeiner = false;
    for (const Block& blk : m.matching_blocks()) {
        for (std::size_t k = 0; k < blk.size; ++k) gedeckt[blk.i + k] = true;
        irgendeiner = irgendeiner || blk.size > 0;
    }
    if (!irgendeiner) return std::nullopt;
    const std::size_t breite = std::min(
        wirt.size(), std::max(gast.size(), static_cast<std::size_t>(static_cast<double>(gast.size()) / TEIL_DICHTE)));
    std::size_t zahl = 0;
    for (std::size_t k = 0; k < breite; ++k) zahl += gedeckt[k];
    std::size_t bester_start = 0, beste_zahl = zahl;
    for (std::size_t s = 1; s + breite <= wirt.size(); ++s) {
        zahl += gedeckt[s + breite - 1];
        zahl -= gedeckt[s - 1];
        if (zahl > beste_zahl) beste_zahl = zahl, bester_start = s;
    }
    if (beste_zahl == 0) return std::nullopt;
    const IdBlockMatcher f = ids.abgleich(std::span<const std::int32_t>(wirt).subspan(bester_start, breite), gast, false);
    std::size_t start = SIZE_MAX, ende = 0, treffer = 0;
    for (const Block& blk : f.matching_blocks()) {
        if (blk.size == 0) continue;
        start = std::min(start, blk.i);
        ende = std::max(ende, blk.i + blk.size);
        treffer += blk.size;
    }
    if (treffer == 0) return std::nullopt;
    return std::make_tuple(bester_start + start, bester_start + ende, treffer);
}

bool vor(const Ort& a, const Ort& b) {
    return std::tie(a.absatz, a.segment, a.teil) < std::tie(b.absatz, b.segment, b.teil);
}

// Partly contained text: an inserted guest whose words stand, for the most part and densely,
// in one window of a longer deleted host becomes a fuzzy move with that window. Each round
// looks at every guest and, in document order, at every host large enough that holds 0.7 of
// the guest's distinct words, until the budget of pairs is spent. Only the two pieces a round
// splits change, so what was found for the other pairs is kept for the next round.
class Teilenthaltensein {
public:
    Teilenthaltensein(Stuecke& st, int& naechste) : st_(st), naechste_(naechste) {}

    void laufen(const Ablauf* ablauf) {
        long budget = TEIL_HOECHSTPAARE;
        einsammeln({});
        for (int runde = 0; runde < TEIL_RUNDEN; ++runde) {
            if (ablauf) ablauf->takt("verschiebungen", 1, 1);
            if (gaeste_.empty() || wirte_.empty()) return;
            std::optional<Wahl> beste;
            for (std::size_t g = 0; g < gaeste_.size(); ++g) {
                const Text& gast = gaeste_[g];
                const double n = static_cast<double>(gast.woerter.size());
                for (std::size_t h : gast.wirte) {
                    if (budget <= 0) return;
                    --budget;
                    const Text& wirt = *nach_kennung_[h];
                    auto gemerkt = fenster_.find({gast.kennung, h});
                    if (gemerkt == fenster_.end())
                        gemerkt =
                            fenster_.emplace(std::pair(gast.kennung, h), bester_ausschnitt(ids_, wirt.woerter, gast.woerter))
                                .first;
                    if (!gemerkt->second) continue;
                    const auto [start, ende, treffer] = *gemerkt->second;
                    if (ende <= start || treffer < (gast.ganz ? MIN_MOVE_WORDS_ABSATZ : MIN_MOVE_WORDS)) continue;
                    const double anteil = static_cast<double>(treffer) / n;
                    const double dichte = static_cast<double>(treffer) / static_cast<double>(ende - start);
                    if (anteil < TEIL_ANTEIL || dichte < TEIL_DICHTE) continue;
                    if (!beste || anteil * dichte > beste->wert) beste = Wahl{g, h, start, ende, anteil * dichte};
                }
            }
            if (!beste || !teilen(*beste)) return;
        }
    }

private:
    struct Text {
        std::size_t kennung = 0;
        Ort ort;
        Wortids woerter;
        Wortids verschieden;  // ascending
        bool ganz = false;
        std::vector<std::size_t> wirte;  // a guest's hosts worth a look, in document order
    };
    struct Wahl {
        std::size_t gast, wirt, start, ende;
        double wert;
    };

    Text text_von(const Ort& o, bool ganz) {
        Text t{kennungen_++, o, ids_.intern(text::split(st_.at(o).text)), {}, ganz, {}};
        t.verschieden = t.woerter;
        std::sort(t.verschieden.begin(), t.verschieden.end());
        t.verschieden.erase(std::unique(t.verschieden.begin(), t.verschieden.end()), t.verschieden.end());
        return t;
    }

    static bool gross_fuer(const Text& gast, const Text& wirt) {
        return static_cast<double>(wirt.woerter.size()) >= TEIL_WIRT_FAKTOR * static_cast<double>(gast.woerter.size()) &&
               wirt.woerter.size() >= TEIL_WIRT_MINDESTWOERTER;
    }

    // The host is large enough for the guest and holds 0.7 of its distinct words.
    static bool passt(const Text& gast, const Text& wirt) {
        if (!gross_fuer(gast, wirt)) return false;
        const auto gefunden = std::count_if(gast.verschieden.begin(), gast.verschieden.end(), [&](std::int32_t w) {
            return std::binary_search(wirt.verschieden.begin(), wirt.verschieden.end(), w);
        });
        return static_cast<double>(gefunden) >= TEIL_VORFILTER * static_cast<double>(gast.verschieden.size());
    }

    // The guests and hosts of the current pieces. Pieces outside the `geaendert` segments
    // keep their texts and findings; a new guest gets its hosts found anew, and every other
    // guest drops the hosts that went and takes in the new ones that fit.
    void einsammeln(const std::vector<std::pair<std::size_t, std::size_t>>& geaendert) {
        auto neu = [&](const Ort& o) {
            return std::find(geaendert.begin(), geaendert.end(), std::pair(o.absatz, o.segment)) != geaendert.end();
        };
        std::map<std::tuple<std::size_t, std::size_t, std::size_t>, Text> alte_gaeste, alte_wirte;
        for (auto& t : gaeste_) alte_gaeste.emplace(std::tuple(t.ort.absatz, t.ort.segment, t.ort.teil), std::move(t));
        for (auto& t : wirte_) alte_wirte.emplace(std::tuple(t.ort.absatz, t.ort.segment, t.ort.teil), std::move(t));
        gaeste_.clear();
        wirte_.clear();
        std::vector<std::size_t> neue_wirte;
        for (const Ort& o : st_.alle("delete")) {
            if (!neu(o) && !alte_wirte.empty()) {
                auto it = alte_wirte.find(std::tuple(o.absatz, o.segment, o.teil));
                if (it != alte_wirte.end()) wirte_.push_back(std::move(it->second));
                continue;
            }
            if (wortzahl(st_.at(o).text) < TEIL_WIRT_MINDESTWOERTER) continue;
            wirte_.push_back(text_von(o, false));
            neue_wirte.push_back(wirte_.back().kennung);
        }
        // The hosts that went: those of the changed segments.
        std::vector<std::size_t> weg;
        for (const auto& [ort, t] : alte_wirte)
            if (neu(t.ort)) weg.push_back(t.kennung);
        std::sort(weg.begin(), weg.end());
        nach_kennung_.assign(kennungen_, nullptr);
        for (const Text& t : wirte_) nach_kennung_[t.kennung] = &t;
        for (const Ort& o : st_.alle("insert")) {
            if (!neu(o) && !alte_gaeste.empty()) {
                auto it = alte_gaeste.find(std::tuple(o.absatz, o.segment, o.teil));
                if (it == alte_gaeste.end()) continue;
                Text& g = it->second;
                if (!weg.empty())
                    std::erase_if(g.wirte, [&](std::size_t h) { return std::binary_search(weg.begin(), weg.end(), h); });
                for (std::size_t h : neue_wirte) {
                    if (!passt(g, *nach_kennung_[h])) continue;
                    const Ort& wo = nach_kennung_[h]->ort;
                    g.wirte.insert(std::upper_bound(g.wirte.begin(), g.wirte.end(), wo,
                                                    [&](const Ort& x, std::size_t y) { return vor(x, nach_kennung_[y]->ort); }),
                                   h);
                }
                gaeste_.push_back(std::move(g));
                continue;
            }
            const bool ganz = st_.ganzer_absatz(o);
            if (!gross_genug(_move_key(st_.at(o).text), ganz)) continue;
            gaeste_.push_back(text_von(o, ganz));
            neue_gaeste_.push_back(gaeste_.size() - 1);
        }
        wirte_finden();
        std::unordered_set<std::size_t> gaeste;
        for (const Text& g : gaeste_) gaeste.insert(g.kennung);
        std::erase_if(fenster_, [&](const auto& eintrag) {
            return !nach_kennung_[eintrag.first.second] || !gaeste.count(eintrag.first.first);
        });
    }

    // The hosts of each new guest. Such a host holds one of the guest's rarest D - t + 1
    // distinct words (t the least number it must hold), so only the hosts of those words are
    // counted, and of those only the ones large enough for it (each word's hosts are kept
    // longest first).
    void wirte_finden() {
        if (neue_gaeste_.empty()) return;
        std::unordered_map<std::int32_t, std::vector<std::size_t>> wirte_mit;
        for (std::size_t h = 0; h < wirte_.size(); ++h)
            for (std::int32_t w : wirte_[h].verschieden) wirte_mit[w].push_back(h);
        for (auto& [w, liste] : wirte_mit)
            std::stable_sort(liste.begin(), liste.end(), [&](std::size_t a, std::size_t b) {
                return wirte_[a].woerter.size() > wirte_[b].woerter.size();
            });
        auto posten = [&](std::int32_t w) {
            auto it = wirte_mit.find(w);
            return it == wirte_mit.end() ? std::size_t{0} : it->second.size();
        };
        for (std::size_t g : neue_gaeste_) {
            Text& gast = gaeste_[g];
            const double d = static_cast<double>(gast.verschieden.size());
            std::size_t mindestens = 0;
            while (static_cast<double>(mindestens) < TEIL_VORFILTER * d) ++mindestens;
            Wortids selten = gast.verschieden;
            std::sort(selten.begin(), selten.end(),
                      [&](std::int32_t a, std::int32_t b) { return std::pair(posten(a), a) < std::pair(posten(b), b); });
            selten.resize(std::min(selten.size(), selten.size() + 1 - std::min(mindestens, selten.size())));
            std::vector<std::size_t> in_frage;
            for (std::int32_t w : selten)
                if (auto it = wirte_mit.find(w); it != wirte_mit.end())
                    for (std::size_t h : it->second) {
                        if (!gross_fuer(gast, wirte_[h])) break;
                        in_frage.push_back(h);
                    }
            std::sort(in_frage.begin(), in_frage.end());
            in_frage.erase(std::unique(in_frage.begin(), in_frage.end()), in_frage.end());
            for (std::size_t h : in_frage)
                if (passt(gast, wirte_[h])) gast.wirte.push_back(wirte_[h].kennung);
        }
        neue_gaeste_.clear();
    }

    // Splits the chosen host around its window and makes the window and the guest a fuzzy
    // move; false when the fuzzy split fails.
    bool teilen(const Wahl& w) {
        const Text& gast = gaeste_[w.gast];
        const Ort gast_ort = gast.ort, wirt_ort = nach_kennung_[w.wirt]->ort;
        const std::u32string wirt = st_.at(wirt_ort).text;
        const auto spannen = _wortspannen(wirt);
        const std::size_t a = spannen[w.start].first, e = spannen[w.ende - 1].second;
        auto teile = gast.ganz ? _split_fuzzy_move(wirt.substr(a, e - a), st_.at(gast_ort).text, naechste_,
                                                   MIN_MOVE_WORDS_ABSATZ, MIN_MOVE_CHARS_ABSATZ)
                               : _split_fuzzy_move(wirt.substr(a, e - a), st_.at(gast_ort).text, naechste_);
        if (!teile) return false;
        std::vector<Segment> wirtteile;
        if (a > 0) wirtteile.push_back(_segment("delete", wirt.substr(0, a)));
        for (auto& s : teile->alt) wirtteile.push_back(std::move(s));
        if (e < wirt.size()) wirtteile.push_back(_segment("delete", wirt.substr(e)));
        // The guest and the host never share a segment: replacing one leaves the other's place.
        st_.ersetzen(gast_ort, std::move(teile->neu));
        st_.ersetzen(wirt_ort, std::move(wirtteile));
        einsammeln({{gast_ort.absatz, gast_ort.segment}, {wirt_ort.absatz, wirt_ort.segment}});
        return true;
    }

    Stuecke& st_;
    int& naechste_;
    Wortkennungen ids_;
    std::size_t kennungen_ = 0;
    std::vector<Text> gaeste_, wirte_;
    std::vector<std::size_t> neue_gaeste_;
    std::vector<const Text*> nach_kennung_;  // by kennung; null for hosts that went
    std::map<std::pair<std::size_t, std::size_t>, std::optional<std::tuple<std::size_t, std::size_t, std::size_t>>>
        fenster_;
};

}  // namespace

std::u32string _move_key(std::u32string_view t) { return _leerraum_zusammen(t); }

bool _ist_ganzer_absatz(const DiffParagraph& p, std::size_t segment) {
    for (std::size_t k = 0; k < p.segments.size(); ++k)
        if (k != segment && hat_inhalt(p.segments[k].text)) return false;
    return true;
}

std::optional<std::size_t> _einziges_segment(const DiffParagraph& p, std::string_view op) {
    std::optional<std::size_t> out;
    for (std::size_t k = 0; k < p.segments.size(); ++k) {
        if (p.segments[k].op != op || !hat_inhalt(p.segments[k].text)) continue;
        if (out) return std::nullopt;
        out = k;
    }
    return out;
}

int _hoechste_verschiebung(const std::vector<DiffParagraph>& paragraphs) {
    int n = 0;
    for (const auto& p : paragraphs)
        for (const auto& s : p.segments) n = std::max(n, s.move_id);
    return n;
}

std::optional<FuzzyTeile> _split_fuzzy_move(std::u32string_view geloescht, std::u32string_view eingefuegt,
                                            int& naechste, std::size_t mindestwoerter, std::size_t mindestzeichen) {
    const auto ta = tokenize(geloescht), tn = tokenize(eingefuegt);
    auto schluessel = [](const std::vector<std::u32string>& toks) {
        std::vector<std::u32string> out;
        out.reserve(toks.size());
        for (const auto& t : toks) {
            if (!t.empty() && text::is_space(t))
                out.push_back(t.find(U'\t') != std::u32string::npos ? U"\t" : U" ");
            else
                out.push_back(t);
        }
        return out;
    };
    const BlockMatcher<std::u32string> m(schluessel(ta), schluessel(tn), false);
    const int id = naechste++;
    auto verbinden = [](const std::vector<std::u32string>& toks, std::size_t von, std::size_t bis) {
        std::u32string t;
        for (std::size_t k = von; k < bis; ++k) t += toks[k];
        return t;
    };
    FuzzyTeile out;
    std::vector<std::pair<std::size_t, std::size_t>> kurze;  // positions in out.alt / out.neu
    std::size_t verschoben = 0;
    for (const Opcode& op : m.opcodes()) {
        const std::u32string alt = verbinden(ta, op.i1, op.i2), neu = verbinden(tn, op.j1, op.j2);
        if (op.tag == Tag::equal) {
            const std::u32string key = _move_key(alt);
            const std::size_t woerter = wortzahl(key);
            if (woerter >= mindestwoerter || key.size() >= mindestzeichen) {
                out.alt.push_back(stueck("move_from", alt, id));
                out.neu.push_back(stueck("move_to", neu, id));
                verschoben += woerter;
            } else {
                kurze.emplace_back(out.alt.size(), out.neu.size());
                out.alt.push_back(_segment("delete", alt));
                out.neu.push_back(_segment("insert", neu));
            }
            continue;
        }
        if (!alt.empty()) out.alt.push_back(_segment("delete", alt));
        if (!neu.empty()) out.neu.push_back(_segment("insert", neu));
    }
    if (verschoben < mindestwoerter) return std::nullopt;
    for (const auto& [a, n] : kurze) {
        out.alt[a].op = "move_from", out.alt[a].move_id = id;
        out.neu[n].op = "move_to", out.neu[n].move_id = id;
    }
    return out;
}

std::optional<std::tuple<std::size_t, std::size_t, std::size_t>> _bester_ausschnitt(
    const std::vector<std::u32string>& wirt, const std::vector<std::u32string>& gast) {
    Wortkennungen ids;
    const Wortids w = ids.intern(wirt);
    return bester_ausschnitt(ids, w, ids.intern(gast));
}

void _detect_moves(std::vector<DiffParagraph>& paragraphs, const Ablauf* ablauf) {
    int naechste = _hoechste_verschiebung(paragraphs) + 1;
    Stuecke st(paragraphs);
    const auto [loeschungen, einfuegungen] = kandidaten(st);
    std::vector<bool> benutzt(einfuegungen.size(), false);
    exakte_verschiebungen(st, loeschungen, einfuegungen, benutzt, naechste, ablauf);
    ungefaehre_verschiebungen(st, loeschungen, einfuegungen, benutzt, naechste, ablauf);
    enthaltene(st, einfuegungen, "insert", "delete", naechste, ablauf);
    enthaltene(st, loeschungen, "delete", "insert", naechste, ablauf);
    Teilenthaltensein(st, naechste).laufen(ablauf);
}

void _verschiebung_ausdehnen(std::vector<DiffParagraph>& paragraphs) {
    struct Seiten {
        std::vector<std::size_t> quellen, ziele;
    };
    std::map<int, Seiten> moves;
    std::vector<int> reihenfolge;  // by first source piece
    for (std::size_t a = 0; a < paragraphs.size(); ++a)
        for (const Segment& s : paragraphs[a].segments) {
            if (!s.move_id) continue;
            auto& m = moves[s.move_id];
            if (s.op == "move_from") {
                if (m.quellen.empty()) reihenfolge.push_back(s.move_id);
                m.quellen.push_back(a);
            } else if (s.op == "move_to") {
                m.ziele.push_back(a);
            }
        }
    std::vector<bool> quelle_genommen(paragraphs.size(), false), ziel_genommen(paragraphs.size(), false);
    auto schritt = [&](int id, std::size_t q, std::size_t z) {
        if (quelle_genommen[q] || ziel_genommen[z]) return false;
        const auto d = _einziges_segment(paragraphs[q], "delete");
        const auto i = _einziges_segment(paragraphs[z], "insert");
        if (!d || !i) return false;
        Segment& del = paragraphs[q].segments[*d];
        Segment& ins = paragraphs[z].segments[*i];
        const std::u32string key = _move_key(del.text);
        if (key.size() < AUSDEHNUNG_MINDESTLAENGE || key != _move_key(ins.text)) return false;
        del.op = "move_from", del.move_id = id;
        ins.op = "move_to", ins.move_id = id;
        quelle_genommen[q] = ziel_genommen[z] = true;
        return true;
    };
    for (int id : reihenfolge) {
        const Seiten& m = moves[id];
        if (m.ziele.empty()) continue;
        const auto [q0, q1] = std::minmax_element(m.quellen.begin(), m.quellen.end());
        const auto [z0, z1] = std::minmax_element(m.ziele.begin(), m.ziele.end());
        for (std::size_t q = *q0, z = *z0; q > 0 && z > 0 && schritt(id, q - 1, z - 1); --q, --z) {
        }
        for (std::size_t q = *q1 + 1, z = *z1 + 1; q < paragraphs.size() && z < paragraphs.size() && schritt(id, q, z);
             ++q, ++z) {
        }
    }
}

std::set<int> _absatzumstellungen_erkennen(std::vector<DiffParagraph>& paragraphs) {
    // The wording of a paragraph whose text is all deleted or all inserted.
    std::map<std::u32string, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> wortlaute;
    std::vector<std::u32string> reihenfolge;
    for (std::size_t a = 0; a < paragraphs.size(); ++a) {
        std::u32string t;
        bool alle_del = true, alle_ins = true, etwas = false;
        for (const Segment& s : paragraphs[a].segments) {
            if (!hat_inhalt(s.text)) continue;
            etwas = true;
            alle_del = alle_del && s.op == "delete";
            alle_ins = alle_ins && s.op == "insert";
            t += s.text;
        }
        if (!etwas || (!alle_del && !alle_ins)) continue;
        std::u32string key = _move_key(t);
        if (key.size() < UMSTELLUNG_MINDESTLAENGE) continue;
        auto [it, neu] = wortlaute.try_emplace(key);
        (alle_del ? it->second.first : it->second.second).push_back(a);
        if (alle_del && it->second.first.size() == 1) reihenfolge.push_back(key);
    }
    int naechste = _hoechste_verschiebung(paragraphs) + 1;
    struct Paar {
        std::size_t quelle, ziel;
        int id;
    };
    std::vector<Paar> paare;
    for (const auto& key : reihenfolge) {
        const auto& [dels, inss] = wortlaute[key];
        if (inss.empty() || dels.size() > UMSTELLUNG_HOECHSTE_VIELFACHHEIT || inss.size() > UMSTELLUNG_HOECHSTE_VIELFACHHEIT)
            continue;
        for (std::size_t k = 0; k < std::min(dels.size(), inss.size()); ++k) paare.push_back({dels[k], inss[k], naechste++});
    }
    std::sort(paare.begin(), paare.end(),
              [](const Paar& a, const Paar& b) { return std::pair(a.quelle, a.ziel) < std::pair(b.quelle, b.ziel); });
    std::set<int> geschuetzt;
    for (std::size_t k = 0; k < paare.size(); ++k) {
        if (k > 0 && paare[k].quelle == paare[k - 1].quelle + 1 && paare[k].ziel == paare[k - 1].ziel + 1 &&
            paare[k].id != paare[k - 1].id)
            paare[k].id = paare[k - 1].id;
        geschuetzt.insert(paare[k].id);
        for (Segment& s : paragraphs[paare[k].quelle].segments)
            if (s.op == "delete") s.op = "move_from", s.move_id = paare[k].id;
        for (Segment& s : paragraphs[paare[k].ziel].segments)
            if (s.op == "insert") s.op = "move_to", s.move_id = paare[k].id;
    }
    return geschuetzt;
}

}  // namespace quarvel::engine

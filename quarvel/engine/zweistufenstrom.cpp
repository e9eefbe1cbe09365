#include "quarvel/engine/zweistufenstrom.hpp"

#include <algorithm>
#include <unordered_map>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/absatzschluessel.hpp"
#include "quarvel/engine/regionenpaarung.hpp"
#include "quarvel/engine/tokens.hpp"
#include "quarvel/engine/verschiebungen.hpp"
#include "quarvel/engine/wortopcodes.hpp"
#include "quarvel/engine/wortstrom.hpp"

namespace quarvel::engine {

namespace {

std::vector<Opcode> einfach(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b) {
    return _absatzopcodes(a, b);
}

template <typename T>
std::vector<T> teil(const std::vector<T>& v, std::size_t von, std::size_t bis) {
    return {v.begin() + static_cast<long>(von), v.begin() + static_cast<long>(bis)};
}

}  // namespace

namespace {

// A key with its hash, taken once: the maps of the anchor search look every key up several
// times, and keys are whole paragraphs.
struct GehashterSchluessel {
    std::u32string_view text;
    std::size_t hash;
    bool operator==(const GehashterSchluessel& o) const { return hash == o.hash && text == o.text; }
};
struct SchluesselHash {
    std::size_t operator()(const GehashterSchluessel& k) const { return k.hash; }
};

// Whether text holds at least n whitespace-separated words (counted only that far).
bool mindestens_woerter(std::u32string_view text, std::size_t n) {
    std::size_t gezaehlt = 0;
    bool im_wort = false;
    for (char32_t c : text) {
        const bool leer = _ist_leer(c);
        if (!leer && !im_wort && ++gezaehlt >= n) return true;
        im_wort = !leer;
    }
    return gezaehlt >= n;
}

// The longest increasing chain of the anchors' new positions js (all below n); among equally
// long ones the one whose anchors have the most alike paragraphs around them, but the chain the
// patience method finds wherever that one is not outweighed.
std::vector<std::size_t> staerkste_kette(const std::vector<Anchor>& anker, const std::vector<std::size_t>& js,
                                         std::size_t n, const Ankerumfeld& umfeld) {
    std::vector<std::size_t> kette = _lis_increasing(js);
    struct Stand {
        std::size_t laenge = 0, gewicht = 0, ende = SIZE_MAX;
        bool besser(const Stand& o) const { return laenge != o.laenge ? laenge > o.laenge : gewicht > o.gewicht; }
    };
    std::vector<std::size_t> gewicht(anker.size()), vorgaenger(anker.size(), SIZE_MAX);
    for (std::size_t k = 0; k < anker.size(); ++k) gewicht[k] = umfeld(anker[k].first, anker[k].second);
    // Best chain ending below each new position, by a Fenwick tree of maxima.
    std::vector<Stand> baum(n + 1);
    Stand bester;
    for (std::size_t k = 0; k < anker.size(); ++k) {
        Stand davor;
        for (std::size_t p = js[k]; p > 0; p &= p - 1)
            if (baum[p].besser(davor)) davor = baum[p];
        const Stand hier{davor.laenge + 1, davor.gewicht + gewicht[k], k};
        vorgaenger[k] = davor.ende;
        for (std::size_t p = js[k] + 1; p <= n; p += p & (~p + 1))
            if (hier.besser(baum[p])) baum[p] = hier;
        if (hier.besser(bester)) bester = hier;
    }
    std::size_t alt_gewicht = 0;
    for (std::size_t k : kette) alt_gewicht += gewicht[k];
    if (bester.laenge != kette.size() || bester.gewicht <= alt_gewicht) return kette;
    kette.clear();
    for (std::size_t k = bester.ende; k != SIZE_MAX; k = vorgaenger[k]) kette.push_back(k);
    std::reverse(kette.begin(), kette.end());
    return kette;
}

// A run the revised version has just before an equal stretch and a run the original has just
// after it (or the reverse), the two alike in more paragraphs than the stretch holds: what moved
// is the stretch, not the run (a paragraph moved across a form table, whose short labels anchor
// nothing). The stretch is then deleted and inserted, and the runs are aligned with each other.
// Where they are alike in as many paragraphs as the stretch holds, either reading is as short;
// the stretch is taken as what moved when each of its paragraphs is long enough to be shown as a
// moved paragraph and none of the run's alike ones is (a short heading would otherwise show as
// deleted and inserted beside a long paragraph that stayed). The original's side of the run may
// then also be replaced by other revised paragraphs (after the stretch in the revised version
// where the run stands first in it, before it otherwise): those stay inserted.
std::vector<Opcode> kuerzer_verschieben(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b,
                                        std::vector<Opcode> ops) {
    const auto gleiche = [](const std::vector<Opcode>& v) {
        std::size_t n = 0;
        for (const Opcode& o : v)
            if (o.tag == Tag::equal) n += o.i2 - o.i1;
        return n;
    };
    const auto zeigbar = [](std::u32string_view key) {
        return key.size() >= MIN_MOVE_CHARS_ABSATZ && _wortzahl(key) >= MIN_MOVE_WORDS_ABSATZ;
    };
    // On a tie: every paragraph of the stretch shows as moved, none of the run's alike ones would.
    const auto gleichstand_verschieben = [&](const Opcode& mitte, const std::vector<Opcode>& lauf, std::size_t ai1) {
        for (std::size_t i = mitte.i1; i < mitte.i2; ++i)
            if (!zeigbar(a[i])) return false;
        for (const Opcode& o : lauf)
            if (o.tag == Tag::equal)
                for (std::size_t i = o.i1; i < o.i2; ++i)
                    if (zeigbar(a[ai1 + i])) return false;
        return true;
    };
    for (std::size_t k = 1; k + 1 < ops.size(); ++k) {
        const Opcode vor = ops[k - 1], mitte = ops[k], nach = ops[k + 1];
        if (mitte.tag != Tag::equal) continue;
        const bool neu_davor = vor.tag == Tag::insert && (nach.tag == Tag::delete_ || nach.tag == Tag::replace);
        const bool alt_davor = (vor.tag == Tag::delete_ || vor.tag == Tag::replace) && nach.tag == Tag::insert;
        if (!neu_davor && !alt_davor) continue;
        const bool ersetzt = (neu_davor ? nach : vor).tag == Tag::replace;
        // The run on the old side and on the new side, and where each lies.
        const std::size_t ai1 = neu_davor ? nach.i1 : vor.i1, ai2 = neu_davor ? nach.i2 : vor.i2;
        const std::size_t bj1 = neu_davor ? vor.j1 : nach.j1, bj2 = neu_davor ? vor.j2 : nach.j2;
        std::vector<Opcode> lauf = einfach(teil(a, ai1, ai2), teil(b, bj1, bj2));
        const std::size_t e = mitte.i2 - mitte.i1, gleich = gleiche(lauf);
        if (gleich < e || (gleich == e && !gleichstand_verschieben(mitte, lauf, ai1))) continue;
        if (ersetzt && gleich > e) continue;  // only the tie reads the replaced run this way
        std::vector<Opcode> neu;
        const std::size_t ia = vor.i1, jb = vor.j1;  // where the three opcodes start
        if (neu_davor) {
            // old: stretch, run; new: run, stretch (and what replaced the run's old side).
            neu.push_back({Tag::delete_, ia, ia + e, jb, jb});
            for (Opcode o : lauf) {
                o.i1 += ai1, o.i2 += ai1, o.j1 += bj1, o.j2 += bj1;
                neu.push_back(o);
            }
            neu.push_back({Tag::insert, ai2, ai2, bj2, bj2 + e});
            if (ersetzt) neu.push_back({Tag::insert, ai2, ai2, nach.j1, nach.j2});
        } else {
            // old: run, stretch; new: (what replaced the run's old side,) stretch, run.
            if (ersetzt) neu.push_back({Tag::insert, ia, ia, vor.j1, vor.j2});
            const std::size_t js = mitte.j1;
            neu.push_back({Tag::insert, ia, ia, js, js + e});
            for (Opcode o : lauf) {
                o.i1 += ai1, o.i2 += ai1, o.j1 += bj1, o.j2 += bj1;
                neu.push_back(o);
            }
            neu.push_back({Tag::delete_, ai2, ai2 + e, bj2, bj2});
        }
        ops.erase(ops.begin() + static_cast<long>(k - 1), ops.begin() + static_cast<long>(k + 2));
        ops.insert(ops.begin() + static_cast<long>(k - 1), neu.begin(), neu.end());
        k += neu.size() - 2;
    }
    return _coalesce_opcodes(ops);
}

}  // namespace

std::vector<Opcode> _absatzanker_opcodes(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b,
                                         const Ankerumfeld& umfeld) {
    if (a.size() < 2 || b.size() < 2) return einfach(a, b);
    const auto gehasht = [](const std::vector<std::u32string>& keys) {
        std::vector<GehashterSchluessel> out;
        out.reserve(keys.size());
        for (const auto& k : keys) out.push_back({k, std::hash<std::u32string_view>{}(k)});
        return out;
    };
    const auto ha = gehasht(a), hb = gehasht(b);
    std::unordered_map<GehashterSchluessel, std::pair<int, std::size_t>, SchluesselHash> in_a, in_b;
    in_a.reserve(a.size());
    in_b.reserve(b.size());
    // Each key's own entry, kept (entries of a map stay in place) instead of looked up again.
    std::vector<const std::pair<int, std::size_t>*> eintrag_a(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto& e = in_a[ha[i]];
        ++e.first, e.second = i;
        eintrag_a[i] = &e;
    }
    for (std::size_t j = 0; j < b.size(); ++j) {
        auto& e = in_b[hb[j]];
        ++e.first, e.second = j;
    }
    std::vector<Anchor> anker;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (eintrag_a[i]->first != 1) continue;
        auto it = in_b.find(ha[i]);
        if (it == in_b.end() || it->second.first != 1) continue;
        if (!mindestens_woerter(a[i], ABSATZANKER_WOERTER)) continue;
        anker.emplace_back(i, it->second.second);
    }
    if (anker.size() < 2) return einfach(a, b);
    std::vector<std::size_t> js;
    for (const auto& [i, j] : anker) js.push_back(j);
    std::vector<Opcode> ops;
    std::size_t pi = 0, pj = 0;
    auto luecke = [&](std::size_t i, std::size_t j) {
        if (i == pi && j == pj) return;
        for (Opcode op : einfach(teil(a, pi, i), teil(b, pj, j))) {
            op.i1 += pi, op.i2 += pi, op.j1 += pj, op.j2 += pj;
            ops.push_back(op);
        }
    };
    for (std::size_t k : umfeld ? staerkste_kette(anker, js, b.size(), umfeld) : _lis_increasing(js)) {
        const auto [i, j] = anker[k];
        luecke(i, j);
        ops.push_back({Tag::equal, i, i + 1, j, j + 1});
        pi = i + 1, pj = j + 1;
    }
    luecke(a.size(), b.size());
    return kuerzer_verschieben(a, b, _coalesce_opcodes(ops));
}

bool _zeilen_neu_umbrochen(const std::vector<std::u32string>& alt, const std::vector<std::u32string>& neu,
                           const CompareOptions& options) {
    // A line end inside a common stretch needs a line with words after it: with words on one
    // line only, a side's single line end is its last word, which ends every stretch holding it.
    const auto mehrzeilig = [](const std::vector<std::u32string>& zeilen) {
        std::size_t mit_worten = 0;
        for (const auto& z : zeilen)
            if (std::any_of(z.begin(), z.end(), [](char32_t c) { return !_ist_leer(c); }) && ++mit_worten == 2)
                return true;
        return false;
    };
    if (!mehrzeilig(alt) || !mehrzeilig(neu)) return false;
    // The words of each side in one sequence, and for each word whether a line ends after it.
    const auto woerter = [&](const std::vector<std::u32string>& zeilen, std::vector<std::u32string>& keys,
                             std::vector<bool>& zeilenende) {
        for (const auto& z : zeilen) {
            for (const auto& w : text::split(z)) {
                auto k = _ascii_wortschluessel(w, options);
                if (!k) {
                    const std::u32string n = _norm_token(w, options);
                    k = options.case_sensitive ? n : text::lower(n);
                }
                keys.push_back(std::move(*k));
                zeilenende.push_back(false);
            }
            if (!zeilenende.empty()) zeilenende.back() = true;
        }
    };
    std::vector<std::u32string> ka, kn;
    std::vector<bool> ea, en;
    woerter(alt, ka, ea);
    woerter(neu, kn, en);
    std::size_t gleich = 0;
    bool nur_alt = false, nur_neu = false;
    for (const Opcode& op : _word_level_opcodes(ka, kn, false)) {
        if (op.tag != Tag::equal) continue;
        gleich += op.i2 - op.i1;
        if (op.i2 - op.i1 < UMBRUCH_MINDESTLAUF) continue;
        for (std::size_t d = 0; d + 1 < op.i2 - op.i1; ++d) {
            nur_alt = nur_alt || (ea[op.i1 + d] && !en[op.j1 + d]);
            nur_neu = nur_neu || (en[op.j1 + d] && !ea[op.i1 + d]);
        }
    }
    return nur_alt && nur_neu && 2 * gleich >= std::min(ka.size(), kn.size());
}

Tokenstrom _two_stage_stream(const std::vector<std::u32string>& alt, const std::vector<std::u32string>& neu,
                             const CompareOptions& options, const std::vector<std::u32string>* old_norm,
                             const std::vector<std::u32string>* new_norm, const Ablauf* ablauf, bool umbrueche_frei,
                             const Zellpaare* zellen) {
    if (zellen && (zellen->alt.size() != alt.size() || zellen->neu.size() != neu.size())) zellen = nullptr;
    std::vector<std::u32string> eigene_alt, eigene_neu;
    const auto& ak = _norm_paras(alt, options, old_norm, eigene_alt);
    const auto& nk = _norm_paras(neu, options, new_norm, eigene_neu);
    std::vector<std::size_t> apos, npos;
    std::vector<std::u32string> ainhalt, ninhalt;
    for (std::size_t i = 0; i < ak.size(); ++i)
        if (!ak[i].empty()) apos.push_back(i), ainhalt.push_back(ak[i]);
    for (std::size_t j = 0; j < nk.size(); ++j)
        if (!nk[j].empty()) npos.push_back(j), ninhalt.push_back(nk[j]);
    // Alike paragraphs (empty ones included) around an anchor, a few on each side.
    const auto umfeld = [&](std::size_t i, std::size_t j) {
        constexpr std::size_t WEITE = 8;
        const std::size_t x = apos[i], y = npos[j];
        std::size_t gleich = 0;
        for (std::size_t d = 1; d <= WEITE && d <= x && d <= y && ak[x - d] == nk[y - d]; ++d) ++gleich;
        for (std::size_t d = 1; d <= WEITE && x + d < ak.size() && y + d < nk.size() && ak[x + d] == nk[y + d]; ++d)
            ++gleich;
        return gleich;
    };
    const std::vector<Opcode> ops = _absatzanker_opcodes(ainhalt, ninhalt, umfeld);
    // The block of differing paragraphs each content paragraph stands in (0: none), and of each
    // key how often and where last each side has it.
    std::vector<std::size_t> block_a(ainhalt.size()), block_n(ninhalt.size());
    struct Vorkommen {
        std::size_t alt = 0, neu = 0, i = 0, j = 0;
    };
    std::unordered_map<std::u32string_view, Vorkommen> vorkommen;
    {
        std::size_t b = 0;
        for (std::size_t k = 0; k < ops.size(); ++k) {
            if (ops[k].tag == Tag::equal) continue;
            if (k == 0 || ops[k - 1].tag == Tag::equal) ++b;
            for (std::size_t i = ops[k].i1; i < ops[k].i2; ++i) block_a[i] = b;
            for (std::size_t j = ops[k].j1; j < ops[k].j2; ++j) block_n[j] = b;
        }
        if (b >= 2) {
            for (std::size_t i = 0; i < ainhalt.size(); ++i) {
                auto& v = vorkommen[ainhalt[i]];
                ++v.alt, v.i = i;
            }
            for (std::size_t j = 0; j < ninhalt.size(); ++j) {
                auto& v = vorkommen[ninhalt[j]];
                ++v.neu, v.j = j;
            }
        }
    }
    // A paragraph each side has once, in two different blocks, long enough to show as moved: it is
    // what moved, no counterpart of the paragraphs beside it in its old block.
    const auto anderswo = [&](const std::u32string& key) {
        const auto it = vorkommen.find(key);
        if (it == vorkommen.end() || it->second.alt != 1 || it->second.neu != 1) return false;
        const std::size_t ba = block_a[it->second.i], bn = block_n[it->second.j];
        return ba != 0 && bn != 0 && ba != bn && key.size() >= MIN_MOVE_CHARS_ABSATZ &&
               _wortzahl(key) >= MIN_MOVE_WORDS_ABSATZ;
    };

    Tokenstrom s;
    std::size_t ca = 0, cn = 0;
    // The paragraphs between the cursors and the stop positions are all empty.
    // A paragraph without a key may still hold text (blanks, or punctuation under
    // ignore_punctuation): it is written out with its mark, so no revised text is lost.
    auto leere_abgleichen = [&](std::size_t bis_a, std::size_t bis_n) {
        const std::size_t na = bis_a - ca, nn = bis_n - cn, gemeinsam = std::min(na, nn);
        for (std::size_t k = 0; k < nn; ++k)
            if (k < gemeinsam)
                _emit_equal_paragraph(s, neu[cn + k], alt[ca + k]);
            else
                _emit_side_paragraph(s, neu[cn + k], Tag::insert);
        for (std::size_t k = gemeinsam; k < na; ++k) _emit_side_paragraph(s, alt[ca + k], Tag::delete_);
        ca = bis_a, cn = bis_n;
    };
    std::size_t schritt = 0;
    for (std::size_t k = 0; k < ops.size();) {
        if (ablauf && schritt++ % ABLAUF_TAKT == 0)
            ablauf->takt("vergleich", static_cast<long>(k), static_cast<long>(ops.size()));
        const Opcode& op = ops[k];
        if (op.tag == Tag::equal) {
            // Each pair of equal paragraphs after the empty ones before it, paired in their own
            // gap, so that an empty paragraph one version lacks stays where the other has it.
            for (std::size_t g = op.i1; g < op.i2; ++g) {
                const std::size_t ziel_a = apos[g], ziel_n = npos[op.j1 + (g - op.i1)];
                leere_abgleichen(ziel_a, ziel_n);
                const std::u32string& alt_text = alt[ziel_a];
                if (options.case_sensitive && alt_text != neu[ziel_n])
                    _emit_word_diff(s, alt_text, neu[ziel_n], options);
                else
                    _emit_equal_paragraph(s, neu[ziel_n], alt_text);
                ca = ziel_a + 1, cn = ziel_n + 1;
            }
            ++k;
            continue;
        }
        std::size_t r = k;
        while (r < ops.size() && ops[r].tag != Tag::equal) ++r;
        const std::size_t i1 = ops[k].i1, i2 = ops[r - 1].i2, j1 = ops[k].j1, j2 = ops[r - 1].j2;
        const std::size_t erst_a = i1 < apos.size() ? apos[i1] : alt.size();
        const std::size_t erst_n = j1 < npos.size() ? npos[j1] : neu.size();
        leere_abgleichen(erst_a, erst_n);
        std::size_t ende_a = i2 > i1 ? apos[i2 - 1] + 1 : erst_a;
        std::size_t ende_n = j2 > j1 ? npos[j2 - 1] + 1 : erst_n;
        // The empty paragraphs of a paired table cell right after the block on one side join it
        // when their cell stands in the block on the other side: the block's pairing keeps them in
        // their cell (else an empty cell before a paragraph removed after the table came back
        // deleted, and its partner inserted after the table).
        if (zellen) {
            const auto im_block = [](const std::vector<std::size_t>& z, std::size_t von, std::size_t bis, std::size_t zelle) {
                return zelle != 0 && std::find(z.begin() + static_cast<long>(von), z.begin() + static_cast<long>(bis), zelle) !=
                                         z.begin() + static_cast<long>(bis);
            };
            const std::size_t alt_bis = ende_a, neu_bis = ende_n;
            while (ende_n < neu.size() && nk[ende_n].empty() && im_block(zellen->alt, erst_a, alt_bis, zellen->neu[ende_n]))
                ++ende_n;
            while (ende_a < alt.size() && ak[ende_a].empty() && im_block(zellen->neu, erst_n, neu_bis, zellen->alt[ende_a]))
                ++ende_a;
        }
        // Where both sides hold paragraphs, the original's ones that open the block and moved to
        // another block go first, deleted whole, so that the pairing does not take them for
        // rewordings. (A revised paragraph moved here stays in the pairing, which places the
        // block's deleted paragraphs before it.)
        std::size_t von_a = erst_a;
        if (i2 > i1 && j2 > j1) {
            std::size_t a1 = i1;
            while (a1 < i2 && anderswo(ainhalt[a1])) ++a1;
            for (const std::size_t bis = a1 > i1 ? apos[a1 - 1] + 1 : von_a; von_a < bis; ++von_a)
                _emit_side_paragraph(s, alt[von_a], Tag::delete_);
        }
        const auto ab = teil(alt, von_a, ende_a), nb = teil(neu, erst_n, ende_n);
        if (umbrueche_frei && _zeilen_neu_umbrochen(ab, nb, options)) {
            for (auto& t : _word_level_stream(ab, nb, options)) s.push_back(std::move(t));
        } else if (!ab.empty() || !nb.empty()) {
            const auto akb = teil(ak, von_a, ende_a), nkb = teil(nk, erst_n, ende_n);
            std::optional<Zellpaare> zb;
            if (zellen) zb = Zellpaare{teil(zellen->alt, von_a, ende_a), teil(zellen->neu, erst_n, ende_n)};
            _emit_replace_block(s, ab, nb, options, &akb, &nkb, ablauf, zb ? &*zb : nullptr);
        }
        ca = ende_a, cn = ende_n;
        k = r;
    }
    leere_abgleichen(alt.size(), neu.size());
    return s;
}

}  // namespace quarvel::engine

/*
 * Turns paragraphs into comparison keys and measures how alike two keys are. _norm_para folds a
 * paragraph to its key, and the similarity functions then take the keys with their words or word
 * ids. They go from cheap to costly: a count of shared words, for long pairs the length of the
 * common subsequence, then the block matcher. The early bounds end a comparison with 0.0 just when
 * the caller asks for a min_relevant above 0. _anchor_quality works on two whole lists of finished
 * keys and weighs the paragraphs found again by their words.
 */
#include "quarvel/engine/absatzschluessel.hpp"

#include <algorithm>
#include <bit>
#include <unordered_map>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/engine/nachsicht.hpp"
#include "quarvel/engine/tokens.hpp"
#include "quarvel/engine/wortopcodes.hpp"

namespace quarvel::engine {

namespace {

// Mirrors the last step of _para_similarity and _wortaehnlichkeit, so it must switch formula at
// the same limit as they do. With 2 shared words of 2 and 10, 2 / 10 is below the limit and the
// bound is 4 / 12 = 0.33; with 3 shared of 4 and 10 it is 3 / 4 = 0.75. hi must be above 0.
double schranke(long gemeinsam, std::size_t lo, std::size_t hi) {
    if (static_cast<double>(lo) / static_cast<double>(hi) < LAENGENVERHAELTNIS_GRENZE)
        return 2.0 * static_cast<double>(gemeinsam) / static_cast<double>(lo + hi);
    return static_cast<double>(gemeinsam) / static_cast<double>(lo);
}

}  // namespace

namespace {

// The case folding of one character, looked up once per thread instead of handing every text to
// ICU (case folding maps each character on its own).
const std::u32string& gefaltet(char32_t c) {
    // One table per thread needs no lock. The returned reference stays valid while the table
    // grows, since an unordered_map does not move its elements on a rehash and nothing is erased
    // here.
    thread_local std::unordered_map<char32_t, std::u32string> tabelle;
    auto it = tabelle.find(c);
    if (it == tabelle.end()) it = tabelle.emplace(c, text::casefold(std::u32string(1, c))).first;
    return it->second;
}

// Appends the case folding of c: ASCII lowered, "ß" and "ẞ" spelt "sz", any other character as
// ICU folds it.
void klein_anhaengen(std::u32string& out, char32_t c) {
    // The two sharp s must be caught before the general folding, which would turn them into "ss".
    if (c < 0x80)
        out.push_back(c >= U'A' && c <= U'Z' ? c + 32 : c);
    else if (c == U'ß' || c == U'\u1E9E')
        out += U"sz";
    else
        out += gefaltet(c);
}

// _klein(_leerraum_zusammen(zeichen_falten(t))) (without the folding when `streng`) in one
// pass: the key of every paragraph under the default options.
std::u32string einfacher_schluessel(std::u32string_view t, bool streng) {
    std::u32string out;
    out.reserve(t.size());
    bool begonnen = false, luecke = false;
    const auto zeichen = [&](char32_t d) {
        if (_ist_leer(d)) {
            // A blank is only noted, and noted only after some content: leading blanks vanish, a
            // run becomes one, and a trailing one is never written because no character follows
            // it. "  A \t b " gives "a b".
            luecke = begonnen;
            return;
        }
        if (luecke) out.push_back(U' ');
        luecke = false;
        begonnen = true;
        klein_anhaengen(out, d);
    };
    for (char32_t c : t) {
        // ASCII but for the straight single quote and the grave accent has no replacement.
        const auto ersatz = streng || (c < 0x80 && c != U'\'' && c != U'`') ? std::nullopt : _zeichen_ersatz(c);
        if (!ersatz) {
            zeichen(c);
            continue;
        }
        // Each character of a replacement takes the same path as an original one, so a blank that
        // comes out of a replacement is collapsed with its neighbours too.
        for (char32_t d : *ersatz) zeichen(d);
    }
    return out;
}

}  // namespace

std::u32string _klein(std::u32string_view t) {
    std::u32string out;
    out.reserve(t.size());
    for (char32_t c : t) klein_anhaengen(out, c);
    return out;
}

std::u32string _norm_para(std::u32string_view t, const CompareOptions& options) {
    if (!options.ignore_case && !options.ignore_punctuation && !options.ocr_tolerant)
        return einfacher_schluessel(t, options.zeichen_streng);
    // The steps below build on each other: the character variants are unified first, so that the
    // later tests and the scan folding see one spelling.
    std::u32string key = _leerraum_zusammen(options.zeichen_streng ? std::u32string(t) : zeichen_falten(t));
    if (options.ignore_case) key = text::lower(key);
    if (options.ignore_punctuation) {
        std::u32string rein;
        for (char32_t c : key)
            if (text::is_word(c) || text::is_space(c)) rein.push_back(c);
        // Dropping marks can leave two blanks side by side or one at the edge: "a - b" becomes "a
        // b" and must be collapsed again to "a b".
        key = _leerraum_zusammen(rein);
    }
    // Runs whatever ignore_case says, as the short path above does, so both ways give case-folded
    // keys.
    key = _klein(key);
    // Comes last because it works on the folded key. When every word is taken for noise the key
    // ends up empty, and the paragraph then counts as one without content.
    if (options.ocr_tolerant) {
        Woerter rest;
        for (auto& w : text::split(_ocr_fold(key, options.ocr_lang)))
            if (!_erkennungsrauschen_token(w)) rest.push_back(std::move(w));
        key = text::join(rest, U" ");
    }
    return key;
}

std::vector<std::u32string> _norm_paras(const std::vector<std::u32string>& paragraphs, const CompareOptions& options) {
    std::vector<std::u32string> k;
    k.reserve(paragraphs.size());
    for (const auto& p : paragraphs) k.push_back(_norm_para(p, options));
    return k;
}

// The result refers either to the caller's given list or to own, so whichever it is must outlive
// the use of the result. own stays untouched when keys are given.
const std::vector<std::u32string>& _norm_paras(const std::vector<std::u32string>& paragraphs,
                                               const CompareOptions& options, const std::vector<std::u32string>* given,
                                               std::vector<std::u32string>& own) {
    if (given) return *given;
    own = _norm_paras(paragraphs, options);
    return own;
}

std::u32string _ohne_marke_vorn(std::u32string_view key) {
    // Lower-case letters suffice because keys are already folded. The blank after the mark is
    // required, so a key that is nothing but "3." stays whole, while "(2.1) miete" becomes
    // "miete". A bare number of one or two digits before a blank counts as a mark too.
    static const text::Regex marke(
        std::u32string_view(U"^\\s*(?:\\(?\\d{1,2}(?:\\.\\d{1,2})*\\.?\\)?|\\(?[a-z]\\)|\\(?[ivx]{1,4}\\))\\s+"));
    const auto m = marke.match(key);
    if (!m) return std::u32string(key);
    return std::u32string(key.substr(m->end));
}

Wortzaehlung _zaehlung(const Woerter& words) {
    Wortzaehlung z;
    for (const auto& w : words) ++z[w];
    return z;
}

// Counts shared words with repeats, each as often as both sides have it: {a:2, b:1} and {a:1, c:4}
// share 1. Walking the smaller table saves lookups and does not change the sum.
long _counter_intersection(const Wortzaehlung& ca, const Wortzaehlung& cb) {
    const Wortzaehlung& klein = ca.size() <= cb.size() ? ca : cb;
    const Wortzaehlung& gross = ca.size() <= cb.size() ? cb : ca;
    long n = 0;
    for (const auto& [w, k] : klein) {
        auto it = gross.find(w);
        if (it != gross.end()) n += std::min(k, it->second);
    }
    return n;
}

namespace {

template <class Masken, class Folge>
Masken masken_von(const Folge& words) {
    Masken m;
    const std::size_t breite = (words.size() + 63) / 64;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The first sight of a word creates an empty mask, which is then sized to the whole list.
        // lcs_laenge reads every mask at that full width, so no mask may be shorter.
        auto& maske = m[words[i]];
        if (maske.empty()) maske.assign(breite, 0);
        maske[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    return m;
}

// Keeps one bit per word of a in v, all set at first; each step that lengthens the common
// subsequence clears one more, so la minus the bits left is the length. For a = "x y" and b = "y":
// v = 11, u = 10, sum 101, difference 01, joined and cut to 2 bits 01; one bit is left and the
// length is 2 - 1 = 1.
template <class Masken, class Folge>
std::size_t lcs_laenge(const Masken& masks_a, std::size_t la, const Folge& words_b) {
    // Without this, la = 0 would give n = 0 and v[n - 1] below would reach outside the vector.
    if (la == 0 || words_b.empty()) return 0;
    const std::size_t n = (la + 63) / 64;
    // Covers the bits of a in the last block. A full block is a case of its own, since the shift
    // formula would give 0 for it instead of all ones.
    const std::uint64_t letzte = la % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (la % 64)) - 1;
    std::vector<std::uint64_t> v(n, ~std::uint64_t{0}), u(n);
    v[n - 1] = letzte;
    for (const auto& w : words_b) {
        auto it = masks_a.find(w);
        // A word that a does not hold cannot lengthen the subsequence, so v stays as it is.
        if (it == masks_a.end()) continue;
        const auto& m = it->second;
        for (std::size_t k = 0; k < n; ++k) u[k] = v[k] & m[k];
        std::uint64_t uebertrag = 0, borg = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint64_t s1 = v[k] + u[k];
            const std::uint64_t summe = s1 + uebertrag;
            // Unsigned sums wrap round, so a result smaller than an operand shows the overflow; it
            // has to travel into the next block for lists of more than 64 words.
            uebertrag = (s1 < v[k] || summe < s1) ? 1 : 0;
            const std::uint64_t d1 = v[k] - u[k];
            const std::uint64_t differenz = d1 - borg;
            borg = (v[k] < u[k] || d1 < borg) ? 1 : 0;
            v[k] = summe | differenz;
        }
        // Drops what the addition carried past the last word of a. Such bits would be counted at
        // the end and make the length too small.
        v[n - 1] &= letzte;
    }
    std::size_t gesetzt = 0;
    for (auto x : v) gesetzt += static_cast<std::size_t>(std::popcount(x));
    return la - gesetzt;
}

}  // namespace

Positionsmasken _positionsmasken(const Woerter& words) { return masken_von<Positionsmasken>(words); }

Idmasken _positionsmasken(const Wortids& words) { return masken_von<Idmasken>(words); }

std::size_t _lcs_laenge(const Positionsmasken& masks_a, std::size_t la, const Woerter& words_b) {
    return lcs_laenge(masks_a, la, words_b);
}

std::size_t _lcs_laenge(const Idmasken& masks_a, std::size_t la, const Wortids& words_b) {
    return lcs_laenge(masks_a, la, words_b);
}

double _schranke(std::size_t gemeinsam, std::size_t lo, std::size_t hi) {
    return schranke(static_cast<long>(gemeinsam), lo, hi);
}

double _zeichenaehnlichkeit(std::u32string_view a, std::u32string_view b, double min_relevant) {
    if (min_relevant > 0) {
        // The matcher's two bounds, taken before its index of b is built.
        const std::size_t gesamt = a.size() + b.size();
        if (_anteil(std::min(a.size(), b.size()), gesamt) < min_relevant) return 0.0;
        // Merging the sorted copies counts the characters both have, repeats included and order
        // ignored: "abca" and "aad" share 2.
        std::u32string sa(a), sb(b);
        std::sort(sa.begin(), sa.end());
        std::sort(sb.begin(), sb.end());
        std::size_t gemeinsam = 0;
        for (std::size_t i = 0, j = 0; i < sa.size() && j < sb.size();) {
            if (sa[i] == sb[j]) ++gemeinsam, ++i, ++j;
            else if (sa[i] < sb[j]) ++i;
            else ++j;
        }
        if (_anteil(gemeinsam, gesamt) < min_relevant) return 0.0;
    }
    return BlockMatcher(a, b, false).ratio();
}

double _kurzaehnlichkeit(std::u32string_view a, std::u32string_view b, const Wortids& aw, const Wortids& bw,
                         double min_relevant) {
    const bool a_kuerzer = aw.size() <= bw.size();
    const Wortids& kurz = a_kuerzer ? aw : bw;
    const Wortids& lang = a_kuerzer ? bw : aw;
    // A short key that begins a slightly longer one counts as the same: 2 words against 8 that
    // start with them give 1.0, against 9 the characters decide. An empty list would pass as a
    // beginning too, hence the need for non-empty keys.
    if (lang.size() <= KURZ_PRAEFIX_HOECHSTWOERTER && lang.size() > kurz.size() &&
        std::equal(kurz.begin(), kurz.end(), lang.begin()))
        return 1.0;
    return _zeichenaehnlichkeit(a, b, min_relevant);
}

double _wortaehnlichkeit(Wortkennungen& ids, const Wortids& aw, const Wortids& bw, double min_relevant,
                         const Idmasken* ma) {
    const std::size_t lo = std::min(aw.size(), bw.size()), hi = std::max(aw.size(), bw.size());
    if (min_relevant > 0) {
        if (_schranke(ids.gemeinsam(aw, bw), lo, hi) < min_relevant) return 0.0;
        // The subsequence respects word order and is thus a tighter bound than the plain count,
        // but costs more; it is tried from 30 by 30 words on, for instance.
        if (lo * hi >= LCS_SCHRANKE_AB_PAARE) {
            Idmasken eigene;
            // ma then points into this block's own masks and must not be used after it.
            if (!ma) eigene = _positionsmasken(aw), ma = &eigene;
            if (_schranke(_lcs_laenge(*ma, aw.size(), bw), lo, hi) < min_relevant) return 0.0;
        }
    }
    const IdBlockMatcher m = ids.abgleich(aw, bw, false);
    const double ratio = m.ratio();
    std::size_t gefunden = 0;
    for (const auto& blk : m.matching_blocks()) gefunden += blk.size;
    if (static_cast<double>(lo) / static_cast<double>(hi) < LAENGENVERHAELTNIS_GRENZE) return ratio;
    // Lets a paragraph that was mostly extended still count as alike: 4 words all found among 10
    // give 4 / 4 = 1.0. Among 12, 4 / 12 lies below the limit and the plain ratio is returned
    // above.
    return std::max(ratio, static_cast<double>(gefunden) / static_cast<double>(lo));
}

double _para_similarity(std::u32string_view a, std::u32string_view b, const Woerter* aw, const Woerter* bw,
                        double min_relevant, const Wortzaehlung* ca, const Wortzaehlung* cb,
                        const Positionsmasken* ma) {
    Woerter eigene_a, eigene_b;
    if (!aw) eigene_a = text::split(a), aw = &eigene_a;
    if (!bw) eigene_b = text::split(b), bw = &eigene_b;
    // Settles the empty cases first; past them lo and hi are at least 1, which the divisions below
    // rely on.
    if (aw->empty() && bw->empty()) return 1.0;
    if (aw->empty() || bw->empty()) return 0.0;
    const bool a_kuerzer = aw->size() <= bw->size();
    const Woerter& kurz = a_kuerzer ? *aw : *bw;
    const Woerter& lang = a_kuerzer ? *bw : *aw;
    const std::size_t lo = kurz.size(), hi = lang.size();
    if (lo <= 3) {
        if (hi <= KURZ_PRAEFIX_HOECHSTWOERTER && hi > lo && std::equal(kurz.begin(), kurz.end(), lang.begin()))
            return 1.0;
        return _zeichenaehnlichkeit(a, b, min_relevant);
    }
    if (min_relevant > 0) {
        Wortzaehlung eigene_ca, eigene_cb;
        if (!ca) eigene_ca = _zaehlung(*aw), ca = &eigene_ca;
        if (!cb) eigene_cb = _zaehlung(*bw), cb = &eigene_cb;
        if (schranke(_counter_intersection(*ca, *cb), lo, hi) < min_relevant) return 0.0;
        if (lo * hi >= LCS_SCHRANKE_AB_PAARE) {
            Positionsmasken eigene_ma;
            // The masks belong to a, whichever side is shorter; masks given by the caller must be
            // built from the same word list as aw.
            if (!ma) eigene_ma = _positionsmasken(*aw), ma = &eigene_ma;
            const auto lcs = _lcs_laenge(*ma, aw->size(), *bw);
            if (schranke(static_cast<long>(lcs), lo, hi) < min_relevant) return 0.0;
        }
    }
    BlockMatcher m(*aw, *bw, false);
    const double ratio = m.ratio();
    std::size_t gefunden = 0;
    for (const auto& blk : m.matching_blocks()) gefunden += blk.size;
    if (static_cast<double>(lo) / static_cast<double>(hi) < LAENGENVERHAELTNIS_GRENZE) return ratio;
    return std::max(ratio, static_cast<double>(gefunden) / static_cast<double>(lo));
}

double _anchor_quality(const std::vector<std::u32string>& old_keys, const std::vector<std::u32string>& new_keys,
                       bool nachsichtig) {
    // Empty paragraphs carry no words: blank lines between the paragraphs of a text file must
    // not cut the matching into runs of one paragraph, so only keys with content take part.
    std::vector<std::u32string> alt, neu;
    std::vector<std::size_t> neu_woerter;
    std::size_t gesamt = 0;
    for (const auto& k : old_keys)
        if (!k.empty()) alt.push_back(nachsichtig ? _ohne_marke_vorn(k) : k);
    for (const auto& k : new_keys) {
        if (k.empty()) continue;
        neu.push_back(nachsichtig ? _ohne_marke_vorn(k) : k);
        // Counted on the key with its outline mark still on, and pushed together with neu so that
        // both lists share one index.
        neu_woerter.push_back(_wortzahl(k));
        gesamt += neu_woerter.back();
    }
    if (gesamt == 0) return 1.0;
    std::size_t gefunden = 0;
    for (const Opcode& op : _absatzopcodes(alt, neu)) {
        if (op.tag == Tag::equal) {
            for (std::size_t j = op.j1; j < op.j2; ++j) gefunden += neu_woerter[j];
        } else if (nachsichtig && op.tag == Tag::replace) {
            // Replaced paragraphs are paired by position; with 3 old against 2 new ones, 2 pairs
            // are tried and the third old one is passed over.
            const std::size_t paare = std::min(op.i2 - op.i1, op.j2 - op.j1);
            for (std::size_t k = 0; k < paare; ++k) {
                const std::size_t j = op.j1 + k;
                if (neu_woerter[j] < 4 || alt[op.i1 + k].empty()) continue;
                BlockMatcher wm(text::split(alt[op.i1 + k]), text::split(neu[j]), false);
                if (wm.ratio() >= ANKER_AEHNLICH) gefunden += neu_woerter[j];
            }
        }
    }
    return static_cast<double>(gefunden) / static_cast<double>(gesamt);
}

}  // namespace quarvel::engine

#include "quarvel/engine/regionenpaarung.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/nachsicht.hpp"
#include "quarvel/engine/tokens.hpp"
#include "quarvel/engine/wortopcodes.hpp"

namespace quarvel::engine {

namespace {

constexpr double NIE = -1e9;

Woerter woerter_ohne_satzzeichen(std::u32string_view s) {
    std::u32string t(s);
    for (char32_t& c : t)
        if (!text::is_word(c) && !text::is_space(c)) c = U' ';
    return text::split(t);
}

bool endet_mit_satzzeichen(std::u32string_view s) {
    const std::u32string r = text::rstrip(s);
    return !r.empty() && std::u32string_view(U".:;!?").find(r.back()) != std::u32string_view::npos;
}

// A short remainder of a paragraph a reader split: few words, no outline mark at its start,
// and its words found in the new paragraph.
bool kurzer_rest(std::u32string_view bisher, std::u32string_view fragment, std::u32string_view fragment_key,
                 std::u32string_view neu, std::u32string_view neu_key) {
    const Woerter w = woerter_ohne_satzzeichen(fragment);
    if (w.size() > 12) return false;
    const std::u32string getrimmt = text::strip(fragment);
    if (_ohne_marke_vorn(getrimmt) != getrimmt) return false;
    if (_woerter_enthalten(fragment, neu)) return true;
    if (endet_mit_satzzeichen(bisher)) return false;
    if (!getrimmt.empty() && text::is_upper(getrimmt[0])) return false;
    const Woerter fw = text::split(fragment_key);
    const Woerter nw = text::split(neu_key);
    const std::set<std::u32string> neue(nw.begin(), nw.end());
    const auto gefunden =
        std::count_if(fw.begin(), fw.end(), [&](const std::u32string& x) { return neue.count(x) > 0; });
    return !fw.empty() && static_cast<std::size_t>(gefunden) * 2 >= fw.size();
}

}  // namespace

double _wortquote(std::u32string_view a, std::u32string_view b) {
    const Woerter wa = text::split(a), wb = text::split(b);
    if (wa.empty() && wb.empty()) return 1.0;
    return BlockMatcher(wa, wb, false).ratio();
}

bool _anschliessen(std::u32string_view stueck, std::u32string_view gegenueber, double vorher, double nachher) {
    if (nachher >= vorher + ZUSAMMENFUEHRUNG_GEWINN && nachher >= ZUSAMMENFUEHRUNG_MINDEST) return true;
    return nachher > vorher && _woerter_enthalten(stueck, gegenueber);
}

int _zeilenklasse(std::u32string_view t) {
    const auto tabs = std::count(t.begin(), t.end(), U'\t');
    return tabs >= 2 ? 2 : static_cast<int>(tabs);
}

bool _bauart_unvereinbar(int a, int b) { return (a == 2 && b == 0) || (a == 0 && b == 2); }

bool _woerter_enthalten(std::u32string_view part, std::u32string_view whole) {
    const Woerter p = woerter_ohne_satzzeichen(part), w = woerter_ohne_satzzeichen(whole);
    if (p.empty() || p.size() > w.size()) return false;
    return std::search(w.begin(), w.end(), p.begin(), p.end()) != w.end();
}

std::optional<std::u32string> _ascii_wortschluessel(std::u32string_view token, const CompareOptions& options) {
    if (token.empty() || options.ignore_punctuation || options.ocr_tolerant) return std::nullopt;
    const bool senken = options.ignore_case || !options.case_sensitive;
    std::u32string k(token.size(), U' ');
    for (std::size_t i = 0; i < token.size(); ++i) {
        char32_t c = token[i];
        if (c >= 0x80 || _ist_leer(c)) return std::nullopt;
        if (!options.zeichen_streng && (c == U'\'' || c == U'`')) c = U'"';
        if (senken && c >= U'A' && c <= U'Z') c += 32;
        k[i] = c;
    }
    return k;
}

namespace {

// The word key of a token (_ascii_wortschluessel, else the general way) appended to out.
void wortschluessel_anhaengen(std::u32string& out, std::u32string_view token, const CompareOptions& options) {
    // Blanks of ASCII (the usual gap between words): a tab, else the blanks themselves or one.
    if (!token.empty() && std::all_of(token.begin(), token.end(), [](char32_t c) { return c < 0x80 && _ist_leer(c); })) {
        if (token.find(U'\t') != std::u32string_view::npos)
            out.push_back(U'\t');
        else
            out += options.ignore_multiple_spaces ? std::u32string_view(U" ") : token;
        return;
    }
    const bool ascii = !token.empty() && !options.ignore_punctuation && !options.ocr_tolerant &&
                       std::none_of(token.begin(), token.end(), [](char32_t c) { return c >= 0x80 || _ist_leer(c); });
    if (!ascii) {
        out += options.case_sensitive ? _norm_token(token, options) : _klein(_norm_token(token, options));
        return;
    }
    const bool senken = options.ignore_case || !options.case_sensitive;
    for (char32_t c : token) {
        if (!options.zeichen_streng && (c == U'\'' || c == U'`')) c = U'"';
        if (senken && c >= U'A' && c <= U'Z') c += 32;
        out.push_back(c);
    }
}

// Keys interned in order of first appearance through a flat table of ids, probed linearly: no
// allocation per key. The keys are views the caller keeps alive.
class Schluesselkennungen {
public:
    void neu(std::size_t hoechstens) {
        std::size_t groesse = 16;
        while (groesse < 2 * hoechstens) groesse *= 2;
        tafel_.assign(groesse, -1);
        schluessel_.clear();
    }
    std::int32_t id(std::u32string_view k) {
        const std::size_t maske = tafel_.size() - 1;
        for (std::size_t h = std::hash<std::u32string_view>{}(k) & maske;; h = (h + 1) & maske) {
            const std::int32_t x = tafel_[h];
            if (x < 0) {
                tafel_[h] = static_cast<std::int32_t>(schluessel_.size());
                schluessel_.push_back(k);
                return tafel_[h];
            }
            if (schluessel_[static_cast<std::size_t>(x)] == k) return x;
        }
    }
    std::size_t size() const { return schluessel_.size(); }

private:
    std::vector<std::int32_t> tafel_;
    std::vector<std::u32string_view> schluessel_;
};

}  // namespace

namespace {

// The word opcodes of two token lists, keyed as the word comparison keys them.
std::vector<Opcode> token_opcodes(const std::vector<std::u32string>& ta, const std::vector<std::u32string>& tn,
                                  const CompareOptions& options) {
    // The keys of both token lists one after the other in one buffer, then interned as views.
    thread_local std::u32string puffer;
    thread_local std::vector<std::size_t> enden;
    thread_local Schluesselkennungen kennungen;
    puffer.clear();
    enden.clear();
    for (const auto* toks : {&ta, &tn})
        for (const auto& t : *toks) {
            wortschluessel_anhaengen(puffer, t, options);
            enden.push_back(puffer.size());
        }
    kennungen.neu(enden.size());
    std::vector<std::int32_t> ia(ta.size()), ib(tn.size());
    std::vector<bool> fuell;
    for (std::size_t k = 0, von = 0; k < enden.size(); von = enden[k++]) {
        const std::u32string_view schluessel = std::u32string_view(puffer).substr(von, enden[k] - von);
        const std::int32_t id = kennungen.id(schluessel);
        if (static_cast<std::size_t>(id) == fuell.size()) fuell.push_back(_ist_fuellzeichen(schluessel));
        (k < ta.size() ? ia[k] : ib[k - ta.size()]) = id;
    }
    std::vector<Opcode> ops = _wortopcodes(ia, ib, fuell, false, WORD_DIFF_AUTOJUNK_PRODUCT);
    if (options.ocr_tolerant) ops = _erkennungsnachsicht_anwenden(ops, ta, tn, options);
    return ops;
}

// The original paragraph cut into as many pieces as the revised paragraphs it was split into:
// each cut lies where the word comparison of the original with the revised pieces, read one
// after the other, puts the start of the next piece (in a changed stretch: before it when the
// piece starts there, else after it). White space at a cut goes, as it went from the revised
// text with the paragraph mark.
std::vector<std::u32string> an_grenzen_teilen(std::u32string_view alt, const std::vector<std::u32string_view>& neu,
                                              const CompareOptions& options) {
    const std::vector<std::u32string> ta = tokenize(alt);
    std::vector<std::u32string> tn;
    std::vector<std::size_t> grenzen;  // token index in tn where each piece after the first starts
    for (std::size_t k = 0; k < neu.size(); ++k) {
        if (k > 0) grenzen.push_back(tn.size());
        for (auto& t : tokenize(neu[k])) tn.push_back(std::move(t));
    }
    const std::vector<Opcode> ops = token_opcodes(ta, tn, options);
    std::vector<std::size_t> schnitte{0};
    for (const std::size_t g : grenzen) {
        std::size_t schnitt = ta.size();
        for (const Opcode& op : ops) {
            if (op.j2 <= g) continue;
            if (op.tag == Tag::equal)
                schnitt = op.i1 + (g - op.j1);
            else
                schnitt = g == op.j1 ? op.i1 : op.i2;
            break;
        }
        schnitte.push_back(std::max(schnitt, schnitte.back()));
    }
    schnitte.push_back(ta.size());
    std::vector<std::u32string> stuecke;
    for (std::size_t k = 0; k + 1 < schnitte.size(); ++k) {
        std::size_t von = schnitte[k], bis = schnitte[k + 1];
        if (k > 0)
            while (von < bis && text::is_space(ta[von])) ++von;
        if (k + 2 < schnitte.size())
            while (bis > von && text::is_space(ta[bis - 1])) --bis;
        std::u32string stueck;
        for (std::size_t i = von; i < bis; ++i) stueck += ta[i];
        stuecke.push_back(std::move(stueck));
    }
    return stuecke;
}

}  // namespace

void _emit_word_diff(Tokenstrom& stream, std::u32string_view alt, std::u32string_view neu,
                     const CompareOptions& options) {
    auto ta = tokenize(alt), tn = tokenize(neu);
    const std::vector<Opcode> ops = token_opcodes(ta, tn, options);
    // Every token goes to the stream once, so it is moved there.
    for (const Opcode& op : ops) {
        if (op.tag == Tag::uebergangen) continue;
        if (op.tag == Tag::delete_ || op.tag == Tag::replace)
            for (std::size_t i = op.i1; i < op.i2; ++i) stream.push_back({Tag::delete_, std::move(ta[i])});
        if (op.tag == Tag::equal)
            _emit_equal_tokens(stream, std::span(tn).subspan(op.j1, op.j2 - op.j1),
                               std::span(ta).subspan(op.i1, op.i2 - op.i1));
        else if (op.tag != Tag::delete_)
            for (std::size_t j = op.j1; j < op.j2; ++j) stream.push_back({Tag::insert, std::move(tn[j])});
    }
    _emit_mark(stream, Tag::equal);
}

Region::Region(std::vector<std::u32string> alt_keys, std::vector<std::u32string> neu_keys, std::vector<int> alt_klassen,
               std::vector<int> neu_klassen)
    : alt(std::move(alt_keys)),
      neu(std::move(neu_keys)),
      alt_klasse(std::move(alt_klassen)),
      neu_klasse(std::move(neu_klassen)),
      alt_ids(alt.size()),
      neu_ids(neu.size()),
      alt_masken(alt.size()),
      partner(neu.size(), -1) {}

double Region::aehnlichkeit(std::size_t i, std::size_t j, double untergrenze) {
    if (_bauart_unvereinbar(alt_klasse[i], neu_klasse[j])) return 0.0;
    // Known cells: no paragraph pairs with another cell's.
    if (!alt_zelle.empty() && alt_zelle[i] != 0 && neu_zelle[j] != 0 && alt_zelle[i] != neu_zelle[j]) return 0.0;
    // The words as text::split cuts them, interned without building them.
    if (!alt_ids[i]) alt_ids[i] = ids.intern_woerter(alt[i], U"");
    if (!neu_ids[j]) neu_ids[j] = ids.intern_woerter(neu[j], U"");
    const Wortids &a = *alt_ids[i], &b = *neu_ids[j];
    // Short pairs are compared by their characters.
    if (std::min(a.size(), b.size()) <= 3) return _kurzaehnlichkeit(alt[i], neu[j], a, b, untergrenze);
    if (!alt_masken[i] && a.size() * b.size() >= LCS_SCHRANKE_AB_PAARE) alt_masken[i] = _positionsmasken(a);
    return _wortaehnlichkeit(ids, a, b, untergrenze, alt_masken[i] ? &*alt_masken[i] : nullptr);
}

void _align_region(const std::vector<std::size_t>& alt_pos, const std::vector<std::size_t>& neu_pos, Region& r) {
    const std::size_t n = alt_pos.size(), m = neu_pos.size();
    if (n == 0 || m == 0) return;
    if (n * m > r.max_paare) {
        const std::size_t mitte = n / 2;
        const std::size_t i = alt_pos[mitte];
        double best = 0.0;
        std::optional<std::size_t> partner;
        for (std::size_t k = 0; k < m; ++k) {
            const std::size_t j = neu_pos[k];
            if (_bauart_unvereinbar(r.alt_klasse[i], r.neu_klasse[j])) continue;
            const double s = r.aehnlichkeit(i, j, std::max(best, PARA_MATCH_THRESHOLD));
            if (s > best) best = s, partner = k;
        }
        const std::vector<std::size_t> alt_vor(alt_pos.begin(), alt_pos.begin() + static_cast<long>(mitte));
        if (partner) {
            r.partner[neu_pos[*partner]] = static_cast<long>(i);
            _align_region(alt_vor, {neu_pos.begin(), neu_pos.begin() + static_cast<long>(*partner)}, r);
            _align_region({alt_pos.begin() + static_cast<long>(mitte) + 1, alt_pos.end()},
                          {neu_pos.begin() + static_cast<long>(*partner) + 1, neu_pos.end()}, r);
            return;
        }
        // A single old paragraph without any partner: the cut below would hand the same
        // region back unchanged, so the region ends here unpaired.
        if (mitte == 0) return;
        const std::size_t schnitt = m * mitte / n;
        _align_region(alt_vor, {neu_pos.begin(), neu_pos.begin() + static_cast<long>(schnitt)}, r);
        _align_region({alt_pos.begin() + static_cast<long>(mitte), alt_pos.end()},
                      {neu_pos.begin() + static_cast<long>(schnitt), neu_pos.end()}, r);
        return;
    }
    std::vector<double> sim(n * m);
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < m; ++b)
            sim[a * m + b] = r.aehnlichkeit(alt_pos[a], neu_pos[b], PARA_MATCH_THRESHOLD);
    const std::size_t w = m + 1;
    std::vector<double> S((n + 1) * w, 0.0);
    for (std::size_t a = 1; a <= n; ++a)
        for (std::size_t b = 1; b <= m; ++b) {
            const double s = sim[(a - 1) * m + (b - 1)];
            const double diag = s >= PARA_MATCH_THRESHOLD ? S[(a - 1) * w + b - 1] + s : NIE;
            S[a * w + b] = std::max({S[(a - 1) * w + b], S[a * w + b - 1], diag});
        }
    std::size_t a = n, b = m;
    while (a > 0 && b > 0) {
        const double s = sim[(a - 1) * m + (b - 1)];
        if (s >= PARA_MATCH_THRESHOLD && std::abs(S[a * w + b] - (S[(a - 1) * w + b - 1] + s)) <= 1e-12) {
            r.partner[neu_pos[b - 1]] = static_cast<long>(alt_pos[a - 1]);
            --a, --b;
        } else if (S[a * w + b] == S[(a - 1) * w + b]) {
            --a;
        } else {
            --b;
        }
    }
}

void _emit_replace_block(Tokenstrom& stream, const std::vector<std::u32string>& alt_block,
                         const std::vector<std::u32string>& neu_block, const CompareOptions& options,
                         const std::vector<std::u32string>* alt_norm, const std::vector<std::u32string>* neu_norm,
                         const Ablauf* ablauf, const Zellpaare* zellen) {
    if (zellen && (zellen->alt.size() != alt_block.size() || zellen->neu.size() != neu_block.size())) zellen = nullptr;
    std::vector<std::u32string> eigene_alt, eigene_neu;
    alt_norm = &_norm_paras(alt_block, options, alt_norm, eigene_alt);
    neu_norm = &_norm_paras(neu_block, options, neu_norm, eigene_neu);
    // Content positions (non-empty keys) on both sides.
    std::vector<std::size_t> ac, nc;
    std::vector<std::u32string> ak, nk;
    std::vector<int> aklasse, nklasse;
    std::vector<std::size_t> azelle, nzelle;  // the cell pair of each content position, when known
    for (std::size_t i = 0; i < alt_block.size(); ++i)
        if (!(*alt_norm)[i].empty()) {
            ac.push_back(i), ak.push_back((*alt_norm)[i]), aklasse.push_back(_zeilenklasse(alt_block[i]));
            if (zellen) azelle.push_back(zellen->alt[i]);
        }
    for (std::size_t j = 0; j < neu_block.size(); ++j)
        if (!(*neu_norm)[j].empty()) {
            nc.push_back(j), nk.push_back((*neu_norm)[j]), nklasse.push_back(_zeilenklasse(neu_block[j]));
            if (zellen) nzelle.push_back(zellen->neu[j]);
        }
    // Pieces of one merge or split stand in one cell (or all outside known cells).
    const auto alt_beisammen = [&](std::size_t a, std::size_t b) { return !zellen || azelle[a] == azelle[b]; };
    const auto neu_beisammen = [&](std::size_t a, std::size_t b) { return !zellen || nzelle[a] == nzelle[b]; };

    std::vector<long> partner(nc.size(), -1);
    std::vector<bool> identisch(nc.size(), false);
    {
        for (const Opcode& op : _absatzopcodes(ak, nk)) {
            if (op.tag == Tag::equal) {
                for (std::size_t k = 0; k < op.i2 - op.i1; ++k) {
                    partner[op.j1 + k] = static_cast<long>(op.i1 + k);
                    identisch[op.j1 + k] = true;
                }
            } else if (op.tag == Tag::replace) {
                Region region({ak.begin() + static_cast<long>(op.i1), ak.begin() + static_cast<long>(op.i2)},
                              {nk.begin() + static_cast<long>(op.j1), nk.begin() + static_cast<long>(op.j2)},
                              {aklasse.begin() + static_cast<long>(op.i1), aklasse.begin() + static_cast<long>(op.i2)},
                              {nklasse.begin() + static_cast<long>(op.j1), nklasse.begin() + static_cast<long>(op.j2)});
                if (zellen) {
                    region.alt_zelle.assign(azelle.begin() + static_cast<long>(op.i1), azelle.begin() + static_cast<long>(op.i2));
                    region.neu_zelle.assign(nzelle.begin() + static_cast<long>(op.j1), nzelle.begin() + static_cast<long>(op.j2));
                }
                std::vector<std::size_t> ap(op.i2 - op.i1), np(op.j2 - op.j1);
                for (std::size_t k = 0; k < ap.size(); ++k) ap[k] = k;
                for (std::size_t k = 0; k < np.size(); ++k) np[k] = k;
                _align_region(ap, np, region);
                for (std::size_t k = 0; k < np.size(); ++k)
                    if (region.partner[k] >= 0) partner[op.j1 + k] = static_cast<long>(op.i1) + region.partner[k];
            }
        }
    }

    // A cell pair whose paragraphs the wording paired nowhere: its first unpaired paragraphs pair
    // where that crosses no pair (a form label renamed is its row's replacement).
    if (zellen) {
        std::map<std::size_t, std::size_t> erste_alte, erste_neue;
        std::set<std::size_t> gepaarte_zellen;
        std::vector<bool> alt_gepaart(ac.size(), false);
        for (std::size_t k = 0; k < nc.size(); ++k)
            if (partner[k] >= 0) alt_gepaart[static_cast<std::size_t>(partner[k])] = true, gepaarte_zellen.insert(nzelle[k]);
        for (std::size_t i = ac.size(); i-- > 0;)
            if (azelle[i] != 0 && !alt_gepaart[i]) erste_alte[azelle[i]] = i;
        for (std::size_t k = nc.size(); k-- > 0;)
            if (nzelle[k] != 0 && partner[k] < 0) erste_neue[nzelle[k]] = k;
        for (const auto& [zelle, k] : erste_neue) {
            const auto a = erste_alte.find(zelle);
            if (a == erste_alte.end() || gepaarte_zellen.count(zelle)) continue;
            const auto i = static_cast<long>(a->second);
            bool kreuzt = false;
            for (std::size_t q = 0; q < nc.size() && !kreuzt; ++q)
                if (partner[q] >= 0 && q != k) kreuzt = (q < k) != (partner[q] < i);
            if (!kreuzt) partner[k] = i;
        }
    }

    // Splits: an original paragraph paired with one revised paragraph also takes the unpaired
    // revised paragraphs right before and after it that hold the rest of its wording, so that a
    // short piece split off (a heading, a label, one sentence) is no deleted and inserted text
    // but unchanged text with a new paragraph mark.
    std::vector<std::size_t> gruppe_bis(nc.size(), 0);  // at a split's first piece: one past its last
    std::vector<bool> folgestueck(nc.size(), false);    // a split's later pieces
    for (std::size_t pos = 0; pos < nc.size(); ++pos) {
        if (partner[pos] < 0 || identisch[pos]) continue;
        const auto p = static_cast<std::size_t>(partner[pos]);
        std::size_t von = pos, bis = pos + 1;
        std::u32string key = nk[pos];
        double vorher = _wortquote(ak[p], key);
        while (von > 0 && partner[von - 1] < 0 && nc[von - 1] + 1 == nc[von] && neu_beisammen(von - 1, pos)) {
            std::u32string kandidat = nk[von - 1] + U" " + key;
            const double nachher = _wortquote(ak[p], kandidat);
            if (!_anschliessen(neu_block[nc[von - 1]], alt_block[ac[p]], vorher, nachher)) break;
            key = std::move(kandidat), vorher = nachher, --von;
        }
        while (bis < nc.size() && partner[bis] < 0 && nc[bis] == nc[bis - 1] + 1 && neu_beisammen(bis, pos)) {
            std::u32string kandidat = key + U" " + nk[bis];
            const double nachher = _wortquote(ak[p], kandidat);
            if (!_anschliessen(neu_block[nc[bis]], alt_block[ac[p]], vorher, nachher)) break;
            key = std::move(kandidat), vorher = nachher, ++bis;
        }
        if (bis - von < 2) continue;
        for (std::size_t q = von; q < bis; ++q) partner[q] = static_cast<long>(p), folgestueck[q] = q > von;
        gruppe_bis[von] = bis;
        pos = bis - 1;
    }

    std::vector<bool> gepaart(ac.size(), false), benutzt(ac.size(), false);
    long letzter_gepaarter = -1;
    for (std::size_t k = 0; k < nc.size(); ++k)
        if (partner[k] >= 0)
            gepaart[static_cast<std::size_t>(partner[k])] = true, letzter_gepaarter = static_cast<long>(k);
    std::deque<std::size_t> leere_alte;
    for (std::size_t i = 0; i < alt_block.size(); ++i)
        if ((*alt_norm)[i].empty()) leere_alte.push_back(i);
    // For each new content position: the partner of the next paired one at or after it.
    std::vector<long> naechster(nc.size() + 1, static_cast<long>(ac.size()));
    for (std::size_t k = nc.size(); k-- > 0;) naechster[k] = partner[k] >= 0 ? partner[k] : naechster[k + 1];

    std::size_t zeiger = 0;  // over the old contents
    // An original paragraph comes after the original's empty paragraphs before it that no revised
    // one took, deleted: the original's order holds on its side of the stream.
    auto leere_vor = [&](std::size_t i) {
        for (; !leere_alte.empty() && leere_alte.front() < i; leere_alte.pop_front())
            _emit_side_paragraph(stream, alt_block[leere_alte.front()], Tag::delete_);
    };
    auto alte_bis = [&](std::size_t grenze) {
        for (; zeiger < grenze && zeiger < ac.size(); ++zeiger)
            if (!gepaart[zeiger] && !benutzt[zeiger]) {
                leere_vor(ac[zeiger]);
                _emit_side_paragraph(stream, alt_block[ac[zeiger]], Tag::delete_);
                benutzt[zeiger] = true;
            }
    };
    // A paragraph without a key keeps whatever text it holds (blanks, punctuation under
    // ignore_punctuation), so no revised text is lost.
    auto leere_zeile = [&](std::size_t j) {
        if (leere_alte.empty()) return _emit_side_paragraph(stream, neu_block[j], Tag::insert);
        _emit_equal_paragraph(stream, neu_block[j], alt_block[leere_alte.front()]);
        leere_alte.pop_front();
    };
    std::vector<std::size_t> zurueck;
    std::size_t k = 0;  // new content position
    for (std::size_t j = 0; j < neu_block.size(); ++j) {
        if (ablauf && j % ABLAUF_TAKT == 0)
            ablauf->takt("vergleich", static_cast<long>(j), static_cast<long>(neu_block.size()));
        if ((*neu_norm)[j].empty()) {
            // Behind a held-back paragraph a blank line waits too, or it would come first.
            if (zurueck.empty())
                leere_zeile(j);
            else
                zurueck.push_back(j);
            continue;
        }
        const std::size_t pos = k++;
        if (folgestueck[pos]) continue;
        if (partner[pos] >= 0) {
            const auto p = static_cast<std::size_t>(partner[pos]);
            if (gruppe_bis[pos] > pos + 1) {
                alte_bis(p);
                leere_vor(ac[p]);
                std::vector<std::u32string_view> stuecke;
                for (std::size_t q = pos; q < gruppe_bis[pos]; ++q) stuecke.push_back(neu_block[nc[q]]);
                const std::vector<std::u32string> alt_stuecke = an_grenzen_teilen(alt_block[ac[p]], stuecke, options);
                for (std::size_t q = 0; q < stuecke.size(); ++q) _emit_word_diff(stream, alt_stuecke[q], stuecke[q], options);
            } else if (identisch[pos]) {
                alte_bis(p);
                leere_vor(ac[p]);
                _emit_equal_paragraph(stream, neu_block[j], alt_block[ac[p]]);
            } else {
                std::u32string alt_text = alt_block[ac[p]];
                std::u32string alt_key = ak[p];
                std::size_t erster = p;
                // A merge: unpaired original paragraphs right before the partner whose wording
                // stands in the revised paragraph before the partner's are taken in first
                // (a short first paragraph, such as a heading, pairs less well than the long
                // one after it); those after it below.
                double bisher = _wortquote(alt_key, nk[pos]);
                for (std::size_t q = p; q > zeiger && !gepaart[q - 1] && !benutzt[q - 1] && alt_beisammen(q - 1, p); --q) {
                    std::u32string kandidat_key = ak[q - 1] + U" " + alt_key;
                    const double nachher = _wortquote(kandidat_key, nk[pos]);
                    if (!_anschliessen(alt_block[ac[q - 1]], neu_block[j], bisher, nachher)) break;
                    alt_text = alt_block[ac[q - 1]] + U" " + alt_text;
                    alt_key = std::move(kandidat_key);
                    bisher = nachher;
                    benutzt[q - 1] = true;
                    erster = q - 1;
                }
                alte_bis(p);
                leere_vor(ac[erster]);
                for (std::size_t q = p + 1; q < ac.size() && !gepaart[q] && !benutzt[q] && alt_beisammen(q, p); ++q) {
                    const std::u32string kandidat = alt_text + U" " + alt_block[ac[q]];
                    const std::u32string kandidat_key = alt_key + U" " + ak[q];
                    const double vorher = _para_similarity(alt_key, nk[pos]);
                    const double nachher = _para_similarity(kandidat_key, nk[pos]);
                    const bool rest = kurzer_rest(alt_text, alt_block[ac[q]], ak[q], neu_block[j], nk[pos]);
                    if (!rest && (nachher < vorher + ZUSAMMENFUEHRUNG_GEWINN || nachher < ZUSAMMENFUEHRUNG_MINDEST))
                        break;
                    alt_text = kandidat;
                    alt_key = kandidat_key;
                    benutzt[q] = true;
                }
                _emit_word_diff(stream, alt_text, neu_block[j], options);
            }
            benutzt[p] = true;
            zeiger = std::max(zeiger, p + 1);
        } else if (static_cast<long>(pos) < letzter_gepaarter) {
            alte_bis(static_cast<std::size_t>(naechster[pos]));
            _emit_side_paragraph(stream, neu_block[j], Tag::insert);
        } else {
            zurueck.push_back(j);
        }
    }
    zeiger = 0;
    alte_bis(ac.size());
    for (std::size_t j : zurueck) {
        if ((*neu_norm)[j].empty())
            leere_zeile(j);
        else
            _emit_side_paragraph(stream, neu_block[j], Tag::insert);
    }
    for (std::size_t i : leere_alte) _emit_side_paragraph(stream, alt_block[i], Tag::delete_);
}

}  // namespace quarvel::engine

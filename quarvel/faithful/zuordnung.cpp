/*
 * Joins the segments of a comparison result back into whole words and aligns them with the words
 * of the PDF. Wortbau takes the result paragraph by paragraph and gives each word its status and
 * the deletions around it; word opcodes over the normal forms then decide where these go. Equal
 * ranges copy them word for word, other ranges spread or gather them, and changed words left over
 * are tried once more against unmatched PDF words. The share of equal pairs is tested last.
 */
#include "quarvel/faithful/zuordnung.hpp"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/wortopcodes.hpp"

namespace quarvel::faithful {

namespace {

using engine::Opcode;
using engine::Tag;

// A word of the result as the PDF would show it, with the deletions standing before it.
struct Ergebniswort {
    std::u32string text;
    std::string status;
    std::vector<Loeschung> vorher;
    std::vector<Loeschung> nachher;  // deleted at the end of its paragraph, after this word
    bool oeffnet = false;  // the first word of its paragraph
    int absatz = 0;
};

// Rebuilds the words of the result: a word whose segments mix equal, deleted and inserted parts
// becomes one word as the PDF shows it ("ins"), its old form one deletion before it.
class Wortbau {
public:
    std::vector<Ergebniswort> woerter;
    std::vector<Loeschung> offen;  // deletions waiting for the next word

    // The word before must already be closed, since its buffer is dropped here. Deletions still
    // open after absatz_beenden come from paragraphs without a word, and a break entry sets them
    // apart from what follows.
    void absatz_beginnen(int nummer) {
        absatz_beenden();
        if (!offen.empty()) offen.push_back({std::u32string(_ABSATZ), false, false, true, 0});
        absatz_ = nummer;
        puffer_.clear();
        status_ = "eq";
        alt_.clear();
        anders_ = false;
        vorne_.clear();
        oeffnet_ = true;
    }

    // A segment may end inside a word. Equal "Ver", deleted "trag" and inserted "kauf" gather
    // "Verkauf" in puffer_ and "Vertrag" in alt_; closing gives the deletion "Vertrag" before the
    // inserted word "Verkauf".
    void segment(const engine::Segment& s) {
        const std::u32string& t = s.text;
        if (s.op == "delete" || s.op == "move_from") {
            const bool loeschung = s.op == "delete";
            if (!puffer_.empty() && !t.empty() && text::is_space(t.front())) wort_schliessen();
            if (!puffer_.empty() && loeschung) {
                alt_ += t;
                anders_ = true;
                if (!t.empty() && text::is_space(t.back())) wort_schliessen();
                return;
            }
            // Without white space the deletion may be the front of the next word: deleted "un"
            // before equal "klar" has the old form "unklar". It is held until text joins it; white
            // space or another deletion releases it as a word of its own.
            if (puffer_.empty() && loeschung && !t.empty() &&
                std::none_of(t.begin(), t.end(), [](char32_t c) { return text::is_space(c); })) {
                vorne_freigeben();
                vorne_ = t;
                return;
            }
            // Moved-away text comes this way even while a word is open: it does not join the old
            // form and lands before that word.
            vorne_freigeben();
            for (auto& w : text::split(t)) offen.push_back({std::move(w), false, !loeschung, false, absatz_});
            return;
        }
        const std::string st = s.op == "equal" ? (s.fmt_changed ? "fmt" : "eq") : s.op == "move_to" ? "mov" : "ins";
        std::size_t i = 0;
        while (i < t.size()) {
            const bool leer = text::is_space(t[i]);
            std::size_t ende = i + 1;
            while (ende < t.size() && text::is_space(t[ende]) == leer) ++ende;
            if (leer) {
                wort_schliessen();
            } else {
                const std::u32string_view lauf(t.data() + i, ende - i);
                if (!vorne_.empty() && puffer_.empty()) {
                    alt_ = std::move(vorne_);
                    anders_ = true;
                    vorne_.clear();
                }
                // The first piece sets the status and a later unchanged piece does not reset it:
                // inserted "un" and equal "klar" make one word with "ins".
                if (puffer_.empty())
                    status_ = st;
                else if (st != "eq")
                    status_ = st;
                puffer_ += lauf;
                if (st == "eq" || st == "fmt") alt_ += lauf;
            }
            i = ende;
        }
    }

    void wort_schliessen() {
        vorne_freigeben();
        if (!puffer_.empty()) {
            if (anders_) {
                for (auto& w : text::split(alt_)) offen.push_back({std::move(w), false, false, false, absatz_});
                // A word that only lost letters has no inserted part, yet its wording changed:
                // "Vertrages" cut to "Vertrag" becomes "ins".
                if (status_ == "eq" || status_ == "fmt") status_ = "ins";
            }
            woerter.push_back({std::move(puffer_), status_, std::move(offen), {}, oeffnet_, absatz_});
            offen.clear();
            oeffnet_ = false;
        }
        puffer_.clear();
        status_ = "eq";
        alt_.clear();
        anders_ = false;
    }

    // Deletions after the last word of a paragraph stood at its end: they stay with that word
    // rather than waiting for the first word of the next paragraph. The deletions of a paragraph
    // without any word of its own keep waiting.
    void absatz_beenden() {
        // The first word of a paragraph takes everything that was waiting, so when the last word
        // belongs to this paragraph, the open deletions are its own.
        if (offen.empty() || woerter.empty() || woerter.back().absatz != absatz_) return;
        auto& nachher = woerter.back().nachher;
        nachher.insert(nachher.end(), offen.begin(), offen.end());
        offen.clear();
    }

private:
    void vorne_freigeben() {
        if (vorne_.empty()) return;
        for (auto& w : text::split(vorne_)) offen.push_back({std::move(w), false, false, false, absatz_});
        vorne_.clear();
    }

    int absatz_ = 0;
    std::u32string puffer_;
    std::string status_ = "eq";
    std::u32string alt_;
    bool anders_ = false;
    std::u32string vorne_;
    bool oeffnet_ = true;
};

// Allows up to five groups of at most three digits, so "12.5" matches and "2019" does not; a
// letter needs its closing bracket.
const text::Regex& gliederungsmarke() {
    static const text::Regex re(
        "\\(?\\d{1,3}(?:\\.\\d{1,3}){0,4}\\)?\\.?|\\(?[A-Za-z]\\)|\\(?[ivxlcdmIVXLCDM]{1,7}\\)|"
        "[\u2022\u00B7\u25AA\u25CF\u2023\u2043\u25E6\u2212\\-]");
    return re;
}

// A changed result word without a PDF partner; anfang is the PDF position where its opcode range
// starts.
struct Waise {
    std::string status;
    std::size_t anfang = 0;
};

}  // namespace

// Punctuation alone gives an empty string, so under this form a lone dash and a lone comma compare
// as equal.
std::u32string _norm(std::u32string_view wort) {
    std::u32string kern;
    for (char32_t c : wort)
        if (text::is_word(c)) kern.push_back(c);
    return text::lower(kern);
}

bool _ist_gliederungsmarke(std::u32string_view roh) {
    const std::u32string t = text::strip(roh);
    if (t.empty() || t.size() > 12) return false;
    return gliederungsmarke().fullmatch(t).has_value();
}

std::optional<Zuordnung> _zuordnung_aus_ergebnis(const engine::CompareResult* result, std::vector<PdfWort>& woerter,
                                                 const Normierer& norm) {
    if (!result || result->paragraphs.empty()) return std::nullopt;
    Wortbau bau;
    for (std::size_t p = 0; p < result->paragraphs.size(); ++p) {
        bau.absatz_beginnen(static_cast<int>(p + 1));
        for (const engine::Segment& s : result->paragraphs[p].segments) bau.segment(s);
        // White space need not follow the last word, and the next absatz_beginnen would empty the
        // buffer.
        bau.wort_schliessen();
    }
    bau.absatz_beenden();
    const std::vector<Ergebniswort>& rw = bau.woerter;
    if (rw.empty()) return std::nullopt;

    std::vector<std::u32string> r, f;
    r.reserve(rw.size());
    for (const Ergebniswort& w : rw) r.push_back(norm(w.text));
    f.reserve(woerter.size());
    for (const PdfWort& w : woerter) f.push_back(norm(w.key && !w.key->empty() ? *w.key : w.t));

    Zuordnung z;
    z.status.assign(f.size(), "eq");
    std::size_t gleich = 0;
    std::vector<std::size_t> nur_pdf;
    std::unordered_map<std::u32string, std::deque<Waise>> waisen;
    bool hat_waisen = false;
    // A position past the end falls back on the last word, with ten words 10 on 9. f must not be
    // empty, or the subtraction wraps around.
    auto ziel_von = [&](std::size_t j) { return j < f.size() ? j : f.size() - 1; };
    auto marke_am_anfang = [&](std::size_t i) { return rw[i].oeffnet && _ist_gliederungsmarke(rw[i].text); };

    // Opcodes lead from the result to the PDF: a delete range holds result words the PDF lacks, an
    // insert range PDF words the result lacks.
    for (Opcode op : engine::_wortopcodes_roh(r, f, false, 0)) {
        if (op.tag == Tag::equal) {
            for (std::size_t k = 0; k < op.i2 - op.i1; ++k) {
                const Ergebniswort& w = rw[op.i1 + k];
                const std::size_t j = op.j1 + k;
                z.status[j] = w.status;
                if (!w.vorher.empty()) {
                    auto& ziel = z.pend[j];
                    ziel.insert(ziel.end(), w.vorher.begin(), w.vorher.end());
                }
                if (!w.nachher.empty()) {
                    auto& ziel = z.nach[j];
                    ziel.insert(ziel.end(), w.nachher.begin(), w.nachher.end());
                }
                woerter[j].absatz = w.absatz;
            }
            for (std::size_t j = op.j1; j < op.j2; ++j) gleich += woerter[j].zaehlt;
            continue;
        }
        if (op.tag == Tag::insert) {
            for (std::size_t j = op.j1; j < op.j2; ++j) nur_pdf.push_back(j);
            continue;
        }
        // Outline numbers missing from the PDF's words can share a range with unrelated PDF words.
        // If every result word here is a marker opening its paragraph and none equals a PDF word
        // of the range, the range is handled as deleted: its PDF words keep "eq" and the markers
        // go to vor, at the word after the range.
        bool nur_marken = op.tag == Tag::replace;
        for (std::size_t i = op.i1; nur_marken && i < op.i2; ++i) nur_marken = marke_am_anfang(i);
        for (std::size_t i = op.i1; nur_marken && i < op.i2; ++i)
            for (std::size_t j = op.j1; nur_marken && j < op.j2; ++j) nur_marken = r[i] != f[j];
        Tag tag = op.tag;
        if (nur_marken) {
            tag = Tag::delete_;
            op.j1 = op.j2;
        }
        if (f.empty()) continue;
        std::vector<Loeschung> gesammelt;
        std::vector<std::pair<std::u32string, std::string>> nummern;
        const std::size_t pdf_laenge = op.j2 - op.j1;
        const std::size_t laenge_r = op.i2 - op.i1;
        for (std::size_t i = op.i1; i < op.i2; ++i) {
            const Ergebniswort& w = rw[i];
            gesammelt.insert(gesammelt.end(), w.vorher.begin(), w.vorher.end());
            if (!w.nachher.empty()) {
                // After the PDF word at the same share of the range; with no PDF word in the
                // range, before the word that follows it, like the deletions before.
                if (tag == Tag::replace && pdf_laenge > 0) {
                    auto& ziel = z.nach[op.j1 + (i - op.i1) * pdf_laenge / laenge_r];
                    ziel.insert(ziel.end(), w.nachher.begin(), w.nachher.end());
                } else {
                    gesammelt.insert(gesammelt.end(), w.nachher.begin(), w.nachher.end());
                }
            }
            // A replaced range pairs by position, so only result words beyond its PDF words are
            // missing: of five against three, the fourth and fifth.
            const bool fehlt = tag == Tag::delete_ || i - op.i1 >= pdf_laenge;
            if (!fehlt) continue;
            if (marke_am_anfang(i)) {
                nummern.emplace_back(w.text, w.status);
            } else if (w.status != "eq") {
                waisen[r[i]].push_back({w.status, op.j1});
                hat_waisen = true;
            }
        }
        const std::size_t ziel = ziel_von(op.j1);
        if (!gesammelt.empty()) {
            auto& p = z.pend[ziel];
            p.insert(p.end(), gesammelt.begin(), gesammelt.end());
        }
        if (!nummern.empty()) {
            auto& v = z.vor[ziel];
            v.insert(v.end(), nummern.begin(), nummern.end());
        }
        if (tag == Tag::replace) {
            // Words of a replaced range have no exact partner, so one status serves them all, the
            // first one present of "ins", "mov" and "fmt".
            std::string st = "eq";
            auto hat = [&](std::string_view s) {
                return std::any_of(rw.begin() + static_cast<long>(op.i1), rw.begin() + static_cast<long>(op.i2),
                                   [&](const Ergebniswort& w) { return w.status == s; });
            };
            if (hat("ins")) st = "ins";
            else if (hat("mov")) st = "mov";
            else if (hat("fmt")) st = "fmt";
            // Each PDF word takes the paragraph of the result word at the same share of the
            // range: a range over several paragraphs (contents lines whose leader and page number
            // run into one PDF word) leaves none of them without a word and so without its place.
            for (std::size_t j = op.j1; j < op.j2; ++j) {
                z.status[j] = st;
                // Five PDF words over two result words take the offsets 0, 0, 0, 1, 1.
                woerter[j].absatz = rw[op.i1 + (j - op.j1) * laenge_r / pdf_laenge].absatz;
            }
        }
    }
    // What still waits belongs to closing paragraphs without a word; no word follows, so it is
    // filed under the last one.
    if (!bau.offen.empty() && !f.empty()) {
        auto& p = z.pend[f.size() - 1];
        p.insert(p.end(), bau.offen.begin(), bau.offen.end());
    }
    if (hat_waisen)
        for (std::size_t j : nur_pdf) {
            // Takes the first leftover with the same normal form inside the window, in result
            // order and not by nearness. Each serves once, so two equal PDF words need two
            // leftovers. A range starting at 100 reaches the PDF word 160 but not 161.
            const auto t = waisen.find(f[j]);
            if (t == waisen.end()) continue;
            auto& liste = t->second;
            const auto passt = std::find_if(liste.begin(), liste.end(), [&](const Waise& w) {
                return (w.anfang > j ? w.anfang - j : j - w.anfang) <= _WAISEN_FENSTER;
            });
            if (passt == liste.end()) continue;
            z.status[j] = passt->status;
            liste.erase(passt);
        }
    // Only words from equal ranges count, not the leftovers placed above: of 200 counting words,
    // 169 equal ones are refused and 170 are enough. Without a counting word the test is skipped.
    const auto zaehlend = std::count_if(woerter.begin(), woerter.end(), [](const PdfWort& w) { return w.zaehlt; });
    if (zaehlend > 0 && static_cast<double>(gleich) < _ANNAHME_ANTEIL * static_cast<double>(zaehlend)) return std::nullopt;
    return z;
}

}  // namespace quarvel::faithful

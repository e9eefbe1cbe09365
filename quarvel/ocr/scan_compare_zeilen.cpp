// Line fragments of a scanned page and the pairing of the fragments of two versions.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/ocr/scan_compare_zeilen.hpp"

namespace quarvel::ocr {

namespace {

// Boxes of zero or negative height count as one pixel, so a median height stays at 1 or more and
// the gaps and tolerances derived from it cannot collapse to zero.
double wortHoehe(const OcrWord& w) { return std::max(1.0, w.bottom - w.top); }

// Takes its list by value because it sorts it. The list must not be empty, since element 0 of an
// empty list would be read. For 10, 12, 14, 30 the index is 4 / 2 = 2 and the result 14.
double obermedian(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    return werte[werte.size() / 2];
}

double median_hoehe(const Woerter& woerter) {
    std::vector<double> h;
    h.reserve(woerter.size());
    for (const OcrWord& w : woerter) h.push_back(wortHoehe(w));
    return obermedian(std::move(h));
}

// The upper median of the words' vertical middles.
double mittlere_mitte(const Woerter& woerter) {
    std::vector<double> m;
    m.reserve(woerter.size());
    for (const OcrWord& w : woerter) m.push_back((w.top + w.bottom) / 2);
    return obermedian(std::move(m));
}

// A word of letters that reach neither above the middle height nor below the line ("as", "owner",
// "a," and the like): its box is only as high as those letters, some two thirds of a capital's.
bool nur_mittellaengen(std::u32string_view t) {
    bool buchstabe = false;
    for (const char32_t c : t) {
        if (std::u32string_view(U"acemnorsuvwxz").find(c) != std::u32string_view::npos)
            buchstabe = true;
        else if (std::u32string_view(U".,;:-\u2013").find(c) == std::u32string_view::npos)
            return false;
    }
    // A word of marks alone, such as a dash, holds no letter to judge by and gives false, so its
    // height is not scaled up.
    return buchstabe;
}

// Fine print is told by the size of the type, not by the box of the letters a word happens to
// have: the box of a word of short letters counts as high as a capital of its type would stand.
bool feindruck(const Woerter& woerter) {
    std::vector<double> h;
    h.reserve(woerter.size());
    // "owner" in a box 24 pixels high counts as 24 x 1.4 = 33.6, above the limit of 30, and so
    // speaks for body text; "Owner" at 24 pixels counts as 24 and speaks for fine print.
    for (const OcrWord& w : woerter) h.push_back(wortHoehe(w) * (nur_mittellaengen(w.text) ? _MITTELLAENGE_ZU_VERSAL : 1.0));
    return obermedian(std::move(h)) < _FINE_HEIGHT * 300;
}

// A NaN would break the strict ordering the sorts in _words_to_lines rely on, and a single
// infinite middle would spoil the mean of its whole row.
bool endlich(const OcrWord& w) {
    return std::isfinite(w.x0) && std::isfinite(w.x1) && std::isfinite(w.top) && std::isfinite(w.bottom) &&
           std::isfinite(w.ymid);
}

// A speck of the scan that the recognition read as a letter or a figure: under 6 x 6 pixels, or
// under 10 x 10 and read unsurely (no letter of body text is that small).
bool fleck(const OcrWord& w) {
    const double breit = w.x1 - w.x0, hoch = w.bottom - w.top;
    // Both sides must be small: a dash 20 pixels wide and 4 high stays. A word without a
    // confidence can be dropped by this first rule but not by the second.
    if (breit < _FLECK_GROESSE && hoch < _FLECK_GROESSE) return true;
    return breit < _FLECK_UNSICHER && hoch < _FLECK_UNSICHER && w.conf && *w.conf < _LOW_CONF;
}

// Builds a line from at least one word; front() is read without a check, so callers must not pass
// an empty list. Runs are merged first, so text, size class and box are all taken from the merged
// words.
ScanLine fragment(Woerter woerter) {
    ScanLine l;
    l.words = _merge_spaced_runs(woerter);
    std::vector<std::u32string> texte;
    texte.reserve(l.words.size());
    for (const OcrWord& w : l.words) texte.push_back(w.text);
    l.text = text::strip(text::join(texte, U" "));
    l.fine = feindruck(l.words);
    l.x0 = l.words.front().x0;
    l.x1 = l.words.front().x1;
    l.y0 = l.words.front().top;
    l.y1 = l.words.front().bottom;
    for (const OcrWord& w : l.words) {
        l.x0 = std::min(l.x0, w.x0);
        l.x1 = std::max(l.x1, w.x1);
        l.y0 = std::min(l.y0, w.top);
        l.y1 = std::max(l.y1, w.bottom);
    }
    return l;
}

double aehnlichkeit(std::u32string_view a, std::u32string_view b) {
    return engine::BlockMatcher<char32_t>(a, b, false).ratio();
}

}  // namespace

// Scans for runs of words that have one character after trimming. "T O T A L" becomes the single
// word "TOTAL", while "a b" stays two words, as two short words may well stand side by side in
// normal text.
Woerter _merge_spaced_runs(const Woerter& words) {
    auto einzeln = [](const OcrWord& w) { return text::strip(w.text).size() == 1; };
    Woerter aus;
    aus.reserve(words.size());
    for (std::size_t i = 0; i < words.size();) {
        std::size_t ende = i;
        while (ende < words.size() && einzeln(words[ende])) ++ende;
        if (ende - i >= 3) {
            // The copy keeps the first word's left edge and its confidence for the whole run, so
            // one later letter read unsurely does not show in the merged word.
            OcrWord w = words[i];
            w.text.clear();
            for (std::size_t k = i; k < ende; ++k) {
                w.text += text::strip(words[k].text);
                w.x1 = std::max(w.x1, words[k].x1);
                w.top = std::min(w.top, words[k].top);
                w.bottom = std::max(w.bottom, words[k].bottom);
            }
            // The merged box may be taller than the first letter's, so the middle has to be worked
            // out again.
            w.ymid = (w.top + w.bottom) / 2;
            aus.push_back(std::move(w));
            i = ende;
        } else if (ende > i) {
            for (; i < ende; ++i) aus.push_back(words[i]);
        } else {
            aus.push_back(words[i++]);
        }
    }
    return aus;
}

// Filters the words, gathers them into rows from the top down, then cuts each row at wide gaps.
// The filter comes first because the sort needs finite numbers and specks would pull down the
// median height that sets both limits.
std::vector<ScanLine> _words_to_lines(const Woerter& words) {
    Woerter woerter;
    woerter.reserve(words.size());
    for (const OcrWord& w : words)
        if (endlich(w) && !fleck(w)) woerter.push_back(w);
    if (woerter.empty()) return {};
    // Ordering by middle first is what lets the row loop close rows for good; by left edge alone,
    // words of far apart rows would alternate.
    std::stable_sort(woerter.begin(), woerter.end(), [](const OcrWord& a, const OcrWord& b) {
        return std::pair(a.ymid, a.x0) < std::pair(b.ymid, b.x0);
    });
    const double h = median_hoehe(woerter);
    // A median height of 30 gives a tolerance of 21 pixels; a height of 5 would give 3.5 and is
    // lifted to 4.
    const double toleranz = std::max(4.0, 0.7 * h);

    // Rows in the order they were opened; a row far above the current word is closed for good,
    // since the words come from the top down.
    struct Reihe {
        Woerter woerter;
        double summe = 0;
        // The mean moves with each word taken in, so a slightly tilted row can be followed along.
        // It divides by the word count, which is why a row gets its first word in the same pass
        // that opens it.
        double mitte() const { return summe / static_cast<double>(woerter.size()); }
    };
    std::vector<Reihe> reihen;
    std::vector<std::size_t> offen, bleiben;
    for (OcrWord& w : woerter) {
        std::optional<std::size_t> nehmer;
        bleiben.clear();
        for (std::size_t k : offen) {
            const double mitte = reihen[k].mitte();
            // The first open row within the tolerance takes the word, even if a later one lies
            // nearer; once it is taken, the remaining rows are merely checked for staying open.
            if (!nehmer && std::abs(mitte - w.ymid) <= toleranz) {
                nehmer = k;
                bleiben.push_back(k);
            } else if (mitte >= w.ymid - toleranz) {
                bleiben.push_back(k);
            }
        }
        if (!nehmer) {
            nehmer = reihen.size();
            reihen.emplace_back();
            bleiben.push_back(*nehmer);
        }
        reihen[*nehmer].summe += w.ymid;
        reihen[*nehmer].woerter.push_back(std::move(w));
        std::swap(offen, bleiben);
    }

    // A median height of 30 gives a limit of 66 pixels; a height of 20 gives 44, which is raised
    // to 45.
    const double luecke = std::max(_FRAG_GAP_MIN, _FRAG_GAP_FACTOR * h);
    std::vector<ScanLine> zeilen;
    for (Reihe& r : reihen) {
        // The row was filled in order of the words' middles, so it must be put from left to right
        // before gaps between neighbours mean anything.
        std::stable_sort(r.woerter.begin(), r.woerter.end(), [](const OcrWord& a, const OcrWord& b) { return a.x0 < b.x0; });
        Woerter stueck;
        auto abschliessen = [&] {
            if (stueck.empty()) return;
            ScanLine l = fragment(std::move(stueck));
            // The list was moved from; clearing it brings it back to a known empty state before
            // the next piece is collected.
            stueck.clear();
            if (!l.text.empty()) zeilen.push_back(std::move(l));
        };
        for (OcrWord& w : r.woerter) {
            // The gap runs from the right edge of the last word to the left edge of this one.
            // Overlapping boxes give a negative gap and are not cut.
            if (!stueck.empty() && w.x0 - stueck.back().x1 > luecke) abschliessen();
            stueck.push_back(std::move(w));
        }
        abschliessen();
    }
    std::stable_sort(zeilen.begin(), zeilen.end(), [](const ScanLine& a, const ScanLine& b) {
        return std::pair(a.y0, a.x0) < std::pair(b.y0, b.x0);
    });
    return zeilen;
}

// The old lines are adjusted first, then the new ones against the already adjusted old ones. Both
// lists are rebuilt, so this must run before _pair_lines, whose result points into them.
void _fragmente_angleichen(std::vector<ScanLine>& alte, std::vector<ScanLine>& neue) {
    auto angleichen = [](std::vector<ScanLine>& zeilen, const std::vector<ScanLine>& andere) {
        std::set<std::u32string> schluessel;
        for (const ScanLine& l : andere) schluessel.insert(_line_key(l));
        // By the middles and heights of their words, not by their boxes: one word the
        // recognition boxed as high as two lines would join a line to the row below it.
        const auto eine_reihe = [](const ScanLine& a, const ScanLine& b) {
            const double toleranz = 0.5 * std::max(median_hoehe(a.words), median_hoehe(b.words));
            return std::abs(mittlere_mitte(a.words) - mittlere_mitte(b.words)) <= toleranz;
        };
        std::vector<ScanLine> aus;
        for (std::size_t i = 0; i < zeilen.size();) {
            // Each neighbour is compared with the row's first line, not with the one before it, so
            // small differences cannot add up and chain one row to the next.
            std::size_t ende = i + 1;
            while (ende < zeilen.size() && eine_reihe(zeilen[i], zeilen[ende])) ++ende;
            std::stable_sort(zeilen.begin() + static_cast<std::ptrdiff_t>(i), zeilen.begin() + static_cast<std::ptrdiff_t>(ende),
                             [](const ScanLine& a, const ScanLine& b) { return a.x0 < b.x0; });
            // The value i + 1 means that nothing was joined; the loop below uses it as its stop
            // sign too.
            std::size_t genommen = i + 1;
            // Tries the longest join first, and joins start at i. For fragments A, B, C it looks
            // for "A B C", then "A B"; if neither is a line of the other page, A is kept alone and
            // the outer loop goes on from B.
            for (std::size_t k = ende; k >= i + 2 && genommen == i + 1; --k) {
                std::vector<std::u32string> teile;
                for (std::size_t t = i; t < k; ++t) teile.push_back(_line_key(zeilen[t]));
                if (schluessel.contains(text::join(teile, U" "))) genommen = k;
            }
            if (genommen == i + 1) {
                aus.push_back(std::move(zeilen[i]));
            } else {
                Woerter woerter;
                for (std::size_t t = i; t < genommen; ++t)
                    woerter.insert(woerter.end(), zeilen[t].words.begin(), zeilen[t].words.end());
                // Rebuilding from the words renews text, box and fine-print class together. Single
                // letters that met at the former cut may now form a run and be merged.
                aus.push_back(fragment(std::move(woerter)));
            }
            i = genommen;
        }
        zeilen = std::move(aus);
    };
    angleichen(alte, neue);
    angleichen(neue, alte);
}

std::u32string _norm(std::u32string_view t) {
    std::u32string aus;
    for (char32_t c : text::lower(t))
        if (text::is_alnum(c)) aus += c;
    return aus;
}

// "7", "A53" and "ABCD123" are guarded; "A5" is not, with one digit against one letter, and
// neither is "B0ok".
bool _guarded(std::u32string_view word) {
    std::size_t ziffern = 0, buchstaben = 0;
    for (char32_t c : word) {
        if (text::is_digit(c))
            ++ziffern;
        else if (text::is_alpha(c))
            ++buchstaben;
    }
    return ziffern > 0 && (ziffern > buchstaben || ziffern > 2);
}

std::u32string _fold(std::u32string_view word) {
    std::u32string f = _norm(word);
    // The test looks at the word as read, before any 0 is replaced. "B0ok" becomes "book", while
    // "100" keeps its zeros, so an amount is not turned into letters.
    if (!_guarded(word)) std::replace(f.begin(), f.end(), U'0', U'o');
    return f;
}

std::u32string _letters(std::u32string_view t) {
    std::u32string aus;
    for (char32_t c : text::lower(t)) {
        // Writing ß as two letters lets "Straße" and "Strasse" give the same sequence.
        if (c == U'ß')
            aus += U"ss";
        else if (text::is_alpha(c))
            aus += c;
    }
    return aus;
}

namespace {

// The figure a letter is read for beside a figure ("AS346" for "A5346"), or 0.
char32_t ziffer_gelesen_als(char32_t c) {
    // Case matters here: a small l stands for 1, a capital L for nothing, and small s, z and b are
    // not taken for figures.
    switch (c) {
        case U'O': case U'o': return U'0';
        case U'I': case U'l': return U'1';
        case U'Z': return U'2';
        case U'S': return U'5';
        case U'B': return U'8';
        default: return 0;
    }
}

}  // namespace

std::u32string _digit_guard(const ScanLine& line) {
    std::vector<std::u32string> teile;
    for (const OcrWord& w : line.words) {
        if (!_guarded(w.text)) continue;
        std::u32string ziffern;
        const std::u32string& t = w.text;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (text::is_digit(t[i])) {
                ziffern += t[i];
                continue;
            }
            // Neighbours are judged by the characters as read, not by figures already substituted.
            // In "OO512" the first O stands beside another O and is dropped, the second stands
            // beside the 5 and counts, giving "0512".
            const bool neben_ziffer = (i > 0 && text::is_digit(t[i - 1])) || (i + 1 < t.size() && text::is_digit(t[i + 1]));
            if (const char32_t z = ziffer_gelesen_als(t[i]); z && neben_ziffer) ziffern += z;
        }
        // One entry per guarded word keeps the word borders: "12 50" gives "12|50", which differs
        // from the "1250" of a single word.
        teile.push_back(std::move(ziffern));
    }
    return text::join(teile, U"|");
}

std::u32string _line_key(const ScanLine& line) {
    std::vector<std::u32string> teile;
    for (const OcrWord& w : line.words)
        if (!_norm(w.text).empty()) teile.push_back(_fold(w.text));
    return text::join(teile, U" ");
}

namespace {

// Folding comes before the letters are picked, so a 0 read inside a word counts as an o instead of
// vanishing. Blanks drop out, and a word split in two leaves the same sequence.
std::u32string buchstabenfolge(const Woerter& woerter) {
    std::vector<std::u32string> folds;
    folds.reserve(woerter.size());
    for (const OcrWord& w : woerter) folds.push_back(_fold(w.text));
    return _letters(text::join(folds, U" "));
}

}  // namespace

bool _noise_equal(const ScanLine& a, const ScanLine& b) {
    // The guards are compared first and exactly: "100 EUR" against "700 EUR" fails here, however
    // alike the letters are.
    if (_digit_guard(a) != _digit_guard(b)) return false;
    const std::u32string la = buchstabenfolge(a.words), lb = buchstabenfolge(b.words);
    // Lines without letters, such as a column of amounts, have nothing left to compare once their
    // guards agree.
    if (la.empty() && lb.empty()) return true;
    return aehnlichkeit(la, lb) >= (a.fine && b.fine ? _NOISE_RATIO_FINE : _NOISE_RATIO);
}

namespace {

// The words' letters, joined without blanks.
std::u32string buchstaben_von(std::span<const OcrWord> woerter) {
    std::u32string aus;
    for (const OcrWord& w : woerter) aus += _letters(_fold(w.text));
    return aus;
}

bool sicher_gelesen(std::span<const OcrWord> woerter) {
    return _mittlere_sicherheit(Woerter(woerter.begin(), woerter.end())).first >= _LOW_CONF;
}

// Every word read with a confidence of at least _ZEICHEN_SICHER.
bool ganz_sicher_gelesen(std::span<const OcrWord> woerter) {
    // A word without a confidence fails the test. An empty side passes it, so a purely inserted or
    // removed stretch is judged by the other side's words.
    return std::all_of(woerter.begin(), woerter.end(), [](const OcrWord& w) { return w.conf && *w.conf >= _ZEICHEN_SICHER; });
}

}  // namespace

// Aligns the words by their folds and keeps those changed stretches that are too unlike to be a
// misreading. The result spans from the first kept stretch to the last, including unchanged words
// in between.
std::optional<std::pair<Woerter, Woerter>> _wortwechsel(const ScanLine& a, const ScanLine& b) {
    std::vector<std::u32string> fa, fb;
    for (const OcrWord& w : a.words) fa.push_back(_fold(w.text));
    for (const OcrWord& w : b.words) fb.push_back(_fold(w.text));
    std::optional<std::size_t> i_von, j_von;
    std::size_t i_bis = 0, j_bis = 0;
    const std::span<const OcrWord> wa(a.words), wb(b.words);
    const engine::BlockMatcher<std::u32string> matcher(fa, fb, false);
    for (const engine::Opcode& op : matcher.opcodes()) {
        if (op.tag == engine::Tag::equal) continue;
        const std::span<const OcrWord> alt = wa.subspan(op.i1, op.i2 - op.i1), neu = wb.subspan(op.j1, op.j2 - op.j1);
        const std::u32string la = buchstaben_von(alt), lb = buchstaben_von(neu);
        // "of" against "in" has two letters at most and is passed over: so short a stretch says
        // too little to tell a change from a misreading.
        if (std::max(la.size(), lb.size()) < _WORT_BUCHSTABEN || !sicher_gelesen(alt) || !sicher_gelesen(neu)) continue;
        // A misreading that splits or joins words keeps their letters; where the number of words
        // changes and every word of both sides is read surely, letters only fairly alike are
        // other words ("nothing" and "in writing," are 0.625 alike).
        const bool anders_gezaehlt = alt.size() != neu.size() && ganz_sicher_gelesen(alt) && ganz_sicher_gelesen(neu);
        const double aehnlich = aehnlichkeit(la, lb);
        // At a likeness of 0.625 a stretch with equal word counts is passed over as a reading,
        // being above 0.6; with differing counts, all read surely, it is kept as a change, being
        // below 0.86.
        if (anders_gezaehlt ? aehnlich >= _NOISE_RATIO : aehnlich > _WORT_AEHNLICH) continue;
        if (!i_von) {
            i_von = op.i1;
            j_von = op.j1;
        }
        // Only the ends move with later stretches; the starts stay at the first one. For a pure
        // insertion the old start and end coincide, so the old side can come back empty.
        i_bis = op.i2;
        j_bis = op.j2;
    }
    if (!i_von) return std::nullopt;
    return std::pair{Woerter(a.words.begin() + static_cast<std::ptrdiff_t>(*i_von), a.words.begin() + static_cast<std::ptrdiff_t>(i_bis)),
                     Woerter(b.words.begin() + static_cast<std::ptrdiff_t>(*j_von), b.words.begin() + static_cast<std::ptrdiff_t>(j_bis))};
}

double _pair_score(const ScanLine& a, const ScanLine& b) {
    const std::u32string ka = _line_key(a), kb = _line_key(b);
    if (ka.empty() && kb.empty()) return 1.0;
    return aehnlichkeit(ka, kb);
}

// Fills a table in which each cell holds the best sum for the first i old and first j new lines,
// then walks it back from the last cell. Row 0 and column 0 stay at zero, since leaving lines
// unpaired costs nothing.
Blockpaarung _align_block(std::span<const ScanLine> alte, std::span<const ScanLine> neue) {
    Blockpaarung p;
    const std::size_t n = alte.size(), m = neue.size();
    if (n == 0 || m == 0) {
        for (std::size_t i = 0; i < n; ++i) p.alte_frei.push_back(i);
        for (std::size_t j = 0; j < m; ++j) p.neue_frei.push_back(j);
        return p;
    }
    std::vector<std::u32string> ka, kb;
    for (const ScanLine& l : alte) ka.push_back(_line_key(l));
    for (const ScanLine& l : neue) kb.push_back(_line_key(l));
    enum Schritt : unsigned char { diagonal, oben, links };
    const std::size_t breite = m + 1;
    std::vector<double> wert((n + 1) * breite, 0.0);
    std::vector<unsigned char> weg((n + 1) * breite, oben);
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            const double s = ka[i - 1].empty() && kb[j - 1].empty() ? 1.0 : aehnlichkeit(ka[i - 1], kb[j - 1]);
            double bester = wert[(i - 1) * breite + j];
            unsigned char wahl = oben;
            // Reaching the same sum is enough for pairing to win. With one old line scoring 0.5
            // and 0.9 against two new ones, the second cell compares 0 + 0.9 with 0.5 from the
            // left, so the old line goes to the second and the first stays free.
            if (s >= _ALIGN_GAP && wert[(i - 1) * breite + j - 1] + s >= bester) {
                bester = wert[(i - 1) * breite + j - 1] + s;
                wahl = diagonal;
            }
            // Strictly greater, so on a tie pairing, or leaving the old line unpaired, keeps its
            // place.
            if (wert[i * breite + j - 1] > bester) {
                bester = wert[i * breite + j - 1];
                wahl = links;
            }
            wert[i * breite + j] = bester;
            weg[i * breite + j] = wahl;
        }
    std::size_t i = n, j = m;
    while (i > 0 && j > 0) {
        switch (weg[i * breite + j]) {
            case diagonal:
                p.paare.emplace_back(i - 1, j - 1);
                --i;
                --j;
                break;
            case oben:
                p.alte_frei.push_back(--i);
                break;
            default:
                p.neue_frei.push_back(--j);
                break;
        }
    }
    while (i > 0) p.alte_frei.push_back(--i);
    while (j > 0) p.neue_frei.push_back(--j);
    // The walk ran from the end to the start. blockpaare searches the pairs by bisection, which
    // needs them ascending.
    std::reverse(p.paare.begin(), p.paare.end());
    std::reverse(p.alte_frei.begin(), p.alte_frei.end());
    std::reverse(p.neue_frei.begin(), p.neue_frei.end());
    return p;
}

namespace {

// The pairs of a changed block: the best pairing's anchors, then within each gap between two
// anchors the lines that are the same line read differently, then the rest one by one in order.
std::vector<std::pair<std::size_t, std::size_t>> blockpaare(std::span<const ScanLine> alte, std::span<const ScanLine> neue,
                                                            std::vector<bool>& alt_gepaart, std::vector<bool>& neu_gepaart) {
    std::vector<std::pair<std::size_t, std::size_t>> paare;
    auto paaren = [&](std::size_t i, std::size_t j) {
        paare.emplace_back(i, j);
        alt_gepaart[i] = neu_gepaart[j] = true;
    };
    // A block of 500 x 500 lines is exactly at the limit and still gets the full search; 501 x 500
    // is paired in order. Lines left over on the longer side stay unmarked and become removals or
    // additions in _pair_lines.
    if (alte.size() * neue.size() > _BLOCK_HOECHSTENS) {
        for (std::size_t k = 0; k < std::min(alte.size(), neue.size()); ++k) paaren(k, k);
        return paare;
    }
    const Blockpaarung b = _align_block(alte, neue);
    for (const auto& [i, j] : b.paare) paaren(i, j);
    // The segment of an unpaired line: how many anchors lie before it.
    auto segment = [&](std::size_t index, bool alt) {
        return static_cast<std::size_t>(std::lower_bound(b.paare.begin(), b.paare.end(), index,
                                                         [&](const auto& anker, std::size_t v) {
                                                             return (alt ? anker.first : anker.second) < v;
                                                         }) -
                                        b.paare.begin());
    };
    // One segment more than there are anchors: the last one holds the lines after the final
    // anchor.
    std::vector<std::vector<std::size_t>> alte_seg(b.paare.size() + 1), neue_seg(b.paare.size() + 1);
    for (std::size_t i : b.alte_frei) alte_seg[segment(i, true)].push_back(i);
    for (std::size_t j : b.neue_frei) neue_seg[segment(j, false)].push_back(j);
    for (std::size_t s = 0; s < alte_seg.size(); ++s) {
        const std::vector<std::size_t>& as = alte_seg[s];
        const std::vector<std::size_t>& ns = neue_seg[s];
        if (as.empty() || ns.empty()) continue;
        std::vector<std::u32string> wa, wb;
        for (std::size_t i : as) wa.push_back(_digit_guard(alte[i]));
        for (std::size_t j : ns) wb.push_back(_digit_guard(neue[j]));
        // Each old line takes the first free new line that reads the same. Such pairs may cross
        // within a gap, so new indices need not ascend along the finished list.
        for (std::size_t x = 0; x < as.size(); ++x)
            for (std::size_t y = 0; y < ns.size(); ++y)
                if (!neu_gepaart[ns[y]] && wa[x] == wb[y] && _noise_equal(alte[as[x]], neue[ns[y]])) {
                    paaren(as[x], ns[y]);
                    break;
                }
        std::vector<std::size_t> ra, rb;
        for (std::size_t i : as)
            if (!alt_gepaart[i]) ra.push_back(i);
        for (std::size_t j : ns)
            if (!neu_gepaart[j]) rb.push_back(j);
        // What is left is paired by position alone, so the two lines of such a pair may have
        // nothing in common.
        for (std::size_t k = 0; k < std::min(ra.size(), rb.size()); ++k) paaren(ra[k], rb[k]);
    }
    std::sort(paare.begin(), paare.end());
    return paare;
}

}  // namespace

// Lines with equal keys are matched first; each changed block between them goes to blockpaare and
// is then put into reading order. The steps hold pointers into the two lists, which must be
// neither changed nor destroyed while the result is in use.
std::vector<Zeilenpaar> _pair_lines(const std::vector<ScanLine>& alte, const std::vector<ScanLine>& neue) {
    std::vector<std::u32string> ka, kb;
    for (const ScanLine& l : alte) ka.push_back(_line_key(l));
    for (const ScanLine& l : neue) kb.push_back(_line_key(l));
    const engine::BlockMatcher<std::u32string> matcher(ka, kb, false);
    std::vector<Zeilenpaar> ergebnis;
    for (const engine::Opcode& op : matcher.opcodes()) {
        if (op.tag == engine::Tag::equal) {
            for (std::size_t k = 0; k < op.i2 - op.i1; ++k) ergebnis.push_back({"equal", &alte[op.i1 + k], &neue[op.j1 + k]});
            continue;
        }
        const std::span<const ScanLine> ba(alte.data() + op.i1, op.i2 - op.i1), bb(neue.data() + op.j1, op.j2 - op.j1);
        std::vector<bool> alt_gepaart(ba.size(), false), neu_gepaart(bb.size(), false);
        const auto paare = blockpaare(ba, bb, alt_gepaart, neu_gepaart);

        // Each step at its new line's position; a removed line just before the first paired new
        // line whose partner comes after it, else at the end of the block; removals first.
        struct Platz {
            std::size_t stelle;
            int rang;  // 0 for a removal, 1 for the rest
            std::size_t folge;
            Zeilenpaar paar;
        };
        std::vector<Platz> plaetze;
        // Passing the noise test is not enough: two long lines can be alike as a whole and still
        // differ in one real word, which _wortwechsel finds.
        for (const auto& [i, j] : paare)
            plaetze.push_back({j, 1, plaetze.size(),
                               {_noise_equal(ba[i], bb[j]) && !_wortwechsel(ba[i], bb[j]) ? "noise" : "repl", &ba[i], &bb[j]}});
        for (std::size_t j = 0; j < bb.size(); ++j)
            if (!neu_gepaart[j]) plaetze.push_back({j, 1, plaetze.size(), {"ins", nullptr, &bb[j]}});
        for (std::size_t i = 0; i < ba.size(); ++i) {
            if (alt_gepaart[i]) continue;
            std::size_t stelle = bb.size();
            for (const auto& [pi, pj] : paare)
                if (pi > i) stelle = std::min(stelle, pj);
            plaetze.push_back({stelle, 0, plaetze.size(), {"del", &ba[i], nullptr}});
        }
        // The running number settles equal places, as std::sort does not keep the order of equal
        // elements.
        std::sort(plaetze.begin(), plaetze.end(), [](const Platz& a, const Platz& b) {
            return std::tie(a.stelle, a.rang, a.folge) < std::tie(b.stelle, b.rang, b.folge);
        });
        for (Platz& p : plaetze) ergebnis.push_back(std::move(p.paar));
    }
    return ergebnis;
}

bool _tok_match(std::u32string_view alt, std::u32string_view neu) {
    // Where either word is guarded, 0 and o stay different: "100" does not match "1OO", while
    // "B0ok" matches "Book".
    if (_guarded(alt) || _guarded(neu)) return _norm(alt) == _norm(neu);
    return _fold(alt) == _fold(neu);
}

std::pair<std::size_t, std::size_t> _trim_grenzen(const ScanLine& a, const ScanLine& b) {
    const std::size_t na = a.words.size(), nb = b.words.size();
    std::size_t vorn = 0;
    while (vorn < std::min(na, nb) && _tok_match(a.words[vorn].text, b.words[vorn].text)) ++vorn;
    std::size_t hinten = 0;
    // Subtracting the words matched at the start keeps a word from being counted twice. For "sehr
    // sehr gut" against "sehr gut" the result is one at the start and one at the end, leaving the
    // old "sehr" and no new word.
    while (hinten < std::min(na, nb) - vorn && _tok_match(a.words[na - 1 - hinten].text, b.words[nb - 1 - hinten].text))
        ++hinten;
    return {vorn, hinten};
}

std::pair<Woerter, Woerter> _trim_pair(const ScanLine& a, const ScanLine& b) {
    const auto [vorn, hinten] = _trim_grenzen(a, b);
    Woerter alt(a.words.begin() + static_cast<std::ptrdiff_t>(vorn), a.words.end() - static_cast<std::ptrdiff_t>(hinten));
    Woerter neu(b.words.begin() + static_cast<std::ptrdiff_t>(vorn), b.words.end() - static_cast<std::ptrdiff_t>(hinten));
    // A word one scan reads in two or three pieces ("http://www." "apache.org/licenses/") is the
    // same word: taken off at either end like a matching pair.
    const auto geteilt = [](const Woerter& eins, const Woerter& teile, bool vorne) -> std::size_t {
        if (eins.empty()) return 0;
        const std::u32string ganz = _fold(vorne ? eins.front().text : eins.back().text);
        // A word of marks alone has an empty fold and would equal any pieces that are marks too.
        if (ganz.empty()) return 0;
        std::u32string zusammen;
        // The first piece is collected but not accepted, since a split takes at least two. The raw
        // texts are joined before folding because whether a word is guarded depends on the whole
        // of it.
        for (std::size_t k = 1; k <= std::min<std::size_t>(3, teile.size()); ++k) {
            const std::u32string& t = vorne ? teile[k - 1].text : teile[teile.size() - k].text;
            zusammen = vorne ? zusammen + t : t + zusammen;
            if (k >= 2 && _fold(zusammen) == ganz) return k;
        }
        return 0;
    };
    // Works on the start until no split word is found there, then on the end, trying both
    // directions of the split. Each pass takes at least one word off each side, so the loop ends.
    for (const bool vorne : {true, false})
        while (!alt.empty() && !neu.empty()) {
            std::size_t na = 0, nn = 0;
            if (const std::size_t k = geteilt(alt, neu, vorne)) {
                na = 1;
                nn = k;
            } else if (const std::size_t k2 = geteilt(neu, alt, vorne)) {
                na = k2;
                nn = 1;
            } else {
                break;
            }
            const auto weg = [vorne](Woerter& w, std::size_t n) {
                if (vorne)
                    w.erase(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(n));
                else
                    w.erase(w.end() - static_cast<std::ptrdiff_t>(n), w.end());
            };
            weg(alt, na);
            weg(neu, nn);
        }
    // Either side may be empty, for instance where the lines differ merely by added words.
    return {std::move(alt), std::move(neu)};
}

}  // namespace quarvel::ocr

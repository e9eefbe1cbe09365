/*
 * Pairs the rows of an old table with those of a new one and returns the pairs in order, with -1
 * on the side where a row has no partner. Rows become integer ids, equal rows at both ends of a
 * section are paired directly, and rows or key values that occur once on both sides serve as
 * anchors. The sections between the anchors are treated the same way, until one without anchors,
 * or too deep in the recursion, is aligned by similarity inside a band. All steps append to one
 * result list, so they have to run from top to bottom. A separate search picks the column whose
 * values suit as row keys.
 */
#include "quarvel/spreadsheet/tabellen_zuordnung.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "quarvel/base/text.hpp"

namespace quarvel::spreadsheet {

namespace {

// Stands for "not reachable" in the band: subtracting a cost leaves it infinite, so a finite score
// beats it. The search for the key column starts from it too.
constexpr double MINUS_UNENDLICH = -std::numeric_limits<double>::infinity();

// Dense ids for texts: equal texts get equal ids; the empty text -1 where asked.
class Kennungen {
public:
    // The number of ids so far is the next free id, so "x", "y", "x" give 0, 1, 0. An empty text
    // gets an ordinary id here; the -1 is assigned in schluessel_ids().
    int id(std::u32string_view text) {
        const auto [it, neu] = ids_.try_emplace(text, static_cast<int>(ids_.size()));
        return it->second;
    }
    std::size_t anzahl() const { return ids_.size(); }

private:
    // The keys are views, not copies: the strings passed to id() must stay alive and unchanged as
    // long as this map is used.
    std::unordered_map<std::u32string_view, int> ids_;
};

// The moves of the banded alignment.
enum Zug : std::uint8_t { DIAGONAL = 0, DIAGONAL_TREFFER = 1, OBEN = 2, LINKS = 3 };

// Holds one alignment and its working memory. The result is moved out at the end, so an object
// serves for a single call of ergebnis().
class Zuordnung {
public:
    // The ids index the counters directly and must lie below n_ids and n_schluessel. The last two
    // vectors take their size from the members a_ and b_, since the parameters have been moved
    // from by then.
    Zuordnung(std::vector<int> a, std::vector<int> b, std::size_t n_ids, std::vector<int> ka, std::vector<int> kb,
              std::size_t n_schluessel, const Zeilenaehnlichkeit& aehnlich)
        : a_(std::move(a)),
          b_(std::move(b)),
          ka_(std::move(ka)),
          kb_(std::move(kb)),
          aehnlich_(aehnlich),
          zahl_a_(n_ids, 0),
          zahl_b_(n_ids, 0),
          ort_b_(n_ids, -1),
          schl_a_(n_schluessel, 0),
          schl_b_(n_schluessel, 0),
          schl_ort_b_(n_schluessel, -1),
          belegt_a_(a_.size(), 0),
          belegt_b_(b_.size(), 0) {}

    Zeilenpaarung ergebnis() {
        abschnitt(0, static_cast<int>(a_.size()), 0, static_cast<int>(b_.size()), 0);
        return std::move(aus_);
    }

private:
    std::vector<int> a_, b_;
    std::vector<int> ka_, kb_;  // empty when no key values were given; -1 for an empty key
    const Zeilenaehnlichkeit& aehnlich_;
    // Scratch counters by id, zero between uses.
    std::vector<int> zahl_a_, zahl_b_, ort_b_;
    std::vector<int> schl_a_, schl_b_, schl_ort_b_;
    // Marks rows already used by a text anchor while key anchors are added; zero again after each
    // use, like the counters.
    std::vector<char> belegt_a_, belegt_b_;
    Zeilenpaarung aus_;

    // Without a similarity function only equal rows count as similar, with 1.0 against 0.0.
    double aehnlichkeit(int i, int j) const {
        if (aehnlich_) return aehnlich_(i, j);
        return a_[i] == b_[j] ? 1.0 : 0.0;
    }

    // Candidates: (old, new) of every id that occurs exactly once in a[i1:i2] and in b[j1:j2].
    static std::vector<std::pair<int, int>> einmalige(const std::vector<int>& a, const std::vector<int>& b, int i1,
                                                      int i2, int j1, int j2, std::vector<int>& zahl_a,
                                                      std::vector<int>& zahl_b, std::vector<int>& ort_b) {
        std::vector<std::pair<int, int>> kandidaten;
        // Negative ids are skipped, so rows with an empty key are no candidates. ort_b keeps the
        // last position of an id, which is the only one when its count is 1. Old ids 4, 7, 7 and
        // new ids 7, 4 give just the pair for 4. The pairs come out in ascending order of the old
        // row.
        for (int i = i1; i < i2; ++i)
            if (a[i] >= 0) ++zahl_a[a[i]];
        for (int j = j1; j < j2; ++j)
            if (b[j] >= 0) {
                ++zahl_b[b[j]];
                ort_b[b[j]] = j;
            }
        for (int i = i1; i < i2; ++i)
            if (a[i] >= 0 && zahl_a[a[i]] == 1 && zahl_b[a[i]] == 1) kandidaten.emplace_back(i, ort_b[a[i]]);
        // Clears only the counters touched above, so the cost follows the length of the section
        // and not the number of ids. The next call relies on finding zeros.
        for (int i = i1; i < i2; ++i)
            if (a[i] >= 0) zahl_a[a[i]] = 0;
        for (int j = j1; j < j2; ++j)
            if (b[j] >= 0) {
                zahl_b[b[j]] = 0;
                ort_b[b[j]] = -1;
            }
        return kandidaten;
    }

    // Pairs equal rows from the top, then from the bottom of what is left, so no row is taken
    // twice. Old A B C against new A X C pairs the two A and the two C and leaves B and X to
    // mitte().
    void abschnitt(int i1, int i2, int j1, int j2, int tiefe) {
        while (i1 < i2 && j1 < j2 && a_[i1] == b_[j1]) aus_.emplace_back(i1++, j1++);
        Zeilenpaarung schwanz;
        while (i1 < i2 && j1 < j2 && a_[i2 - 1] == b_[j2 - 1]) schwanz.emplace_back(--i2, --j2);
        // The tail was gathered from the bottom up. It is turned round and appended after the
        // middle, which keeps the result in row order.
        std::reverse(schwanz.begin(), schwanz.end());
        mitte(i1, i2, j1, j2, tiefe);
        aus_.insert(aus_.end(), schwanz.begin(), schwanz.end());
    }

    // Handles a section after its equal ends are gone. If one side is empty, the rows of the other
    // have no partner; otherwise anchors divide the section, or band() aligns it.
    void mitte(int i1, int i2, int j1, int j2, int tiefe) {
        if (i1 == i2 && j1 == j2) return;
        if (i1 == i2) {
            for (int j = j1; j < j2; ++j) aus_.emplace_back(-1, j);
            return;
        }
        if (j1 == j2) {
            for (int i = i1; i < i2; ++i) aus_.emplace_back(i, -1);
            return;
        }
        std::vector<std::pair<int, int>> kandidaten = einmalige(a_, b_, i1, i2, j1, j2, zahl_a_, zahl_b_, ort_b_);
        if (!ka_.empty()) {
            const std::vector<std::pair<int, int>> schluessel =
                einmalige(ka_, kb_, i1, i2, j1, j2, schl_a_, schl_b_, schl_ort_b_);
            if (kandidaten.empty()) {
                kandidaten = schluessel;
            } else if (!schluessel.empty()) {
                // Equal text takes precedence over equal keys: a key pair is added only if both of
                // its rows are still free. Without this, a row could end up in two anchors.
                for (const auto& [i, j] : kandidaten) belegt_a_[i] = belegt_b_[j] = 1;
                const std::size_t bisher = kandidaten.size();
                for (const auto& [i, j] : schluessel)
                    if (!belegt_a_[i] && !belegt_b_[j]) kandidaten.emplace_back(i, j);
                // Only the first entries up to bisher were marked, so only these need to be reset.
                for (std::size_t k = 0; k < bisher; ++k) belegt_a_[kandidaten[k].first] = belegt_b_[kandidaten[k].second] = 0;
                // The added key pairs stand at the end; _laengste_steigende() needs the candidates
                // in order of the old row.
                std::sort(kandidaten.begin(), kandidaten.end());
            }
        }
        // Drops anchors that cross, since the result can only run downwards on both sides. A row
        // that has moved may therefore remain without a partner here.
        const std::vector<std::pair<int, int>> anker = _laengste_steigende(kandidaten);
        // The depth limit bounds the recursion; a section that reaches it goes to the band even if
        // it has anchors.
        if (anker.empty() || tiefe >= TIEFE_HOECHSTENS) {
            band(i1, i2, j1, j2);
            return;
        }
        int i = i1, j = j1;
        for (const auto& [ai, aj] : anker) {
            // The gap before an anchor is a section of its own. A row that was repeated in the
            // larger section may occur once in the gap and become an anchor there.
            if (i < ai || j < aj) abschnitt(i, ai, j, aj, tiefe + 1);
            aus_.emplace_back(ai, aj);
            i = ai + 1;
            j = aj + 1;
        }
        if (i < i2 || j < j2) abschnitt(i, i2, j, j2, tiefe + 1);
    }

    // Global alignment by row similarity inside a band around the diagonal. Only the moves of the
    // band cells are kept (one byte each) and two rows of scores.
    void band(int i1, int i2, int j1, int j2) {
        const int n = i2 - i1;
        const int m = j2 - j1;
        if (n == 0 && m == 0) return;
        if (n == 0 || m == 0) {
            for (int i = i1; i < i2; ++i) aus_.emplace_back(i, -1);
            for (int j = j1; j < j2; ++j) aus_.emplace_back(-1, j);
            return;
        }
        // The band is as wide as the difference in length plus an allowance, up to a cap that
        // bounds time and memory.
        const int bw = static_cast<int>(std::min<std::size_t>(BAND_HOECHSTENS, std::abs(n - m) + BAND_ZUSCHLAG));
        const std::size_t breite = static_cast<std::size_t>(2 * bw + 1);
        std::vector<std::uint8_t> zuege(static_cast<std::size_t>(n) * breite, DIAGONAL);
        std::vector<double> vorher(m + 1, MINUS_UNENDLICH), jetzt(m + 1, MINUS_UNENDLICH);
        // Skipping a row costs 0.25, so three leading new rows without partner start at -0.75.
        for (int j = 0; j <= std::min(m, bw); ++j) vorher[j] = -0.25 * j;
        for (int i = 1; i <= n; ++i) {
            const int lo = std::max(1, i - bw);
            const int hi = std::min(m, i + bw);
            // After the swap this row still holds scores from two rows earlier. The cells just
            // beside the band are cleared as well, because the left neighbour and the next row
            // read them.
            for (int j = lo - 1; j <= std::min(m, hi + 1); ++j) jetzt[j] = MINUS_UNENDLICH;
            // Must follow the clearing, which also covers column 0 as long as the band touches it.
            if (i <= bw) jetzt[0] = -0.25 * i;
            std::uint8_t* zeile = &zuege[static_cast<std::size_t>(i - 1) * breite];
            for (int j = lo; j <= hi; ++j) {
                const double s = aehnlichkeit(i1 + i - 1, j1 + j - 1);
                const bool treffer = s >= SCHWELLE;
                // A match adds its similarity; an unmatched pair costs 0.25 once, not once per
                // row. From neighbours that all score 1.0, a match of 0.9 gives 1.9 and the other
                // moves 0.75. The comparisons below are strict, so a tie keeps the diagonal.
                double best = vorher[j - 1] + (treffer ? s : -0.25);
                std::uint8_t zug = treffer ? DIAGONAL_TREFFER : DIAGONAL;
                if (vorher[j] - 0.25 > best) {
                    best = vorher[j] - 0.25;
                    zug = OBEN;
                }
                if (jetzt[j - 1] - 0.25 > best) {
                    best = jetzt[j - 1] - 0.25;
                    zug = LINKS;
                }
                jetzt[j] = best;
                // Shifts the column into the band: with bw = 2 and i = 5, columns 3 to 7 use slots
                // 0 to 4.
                zeile[j - i + bw] = zug;
            }
            std::swap(vorher, jetzt);
        }
        Zeilenpaarung rueckwaerts;
        int i = n, j = m;
        while (i > 0 && j > 0) {
            // Outside the band no move was stored and the index would leave the slots of this row,
            // so the cell counts as an unmatched pair.
            const std::uint8_t zug =
                std::abs(i - j) > bw ? std::uint8_t{DIAGONAL} : zuege[static_cast<std::size_t>(i - 1) * breite + (j - i + bw)];
            if (zug == DIAGONAL_TREFFER) {
                rueckwaerts.emplace_back(i1 + i - 1, j1 + j - 1);
                --i;
                --j;
            } else if (zug == DIAGONAL) {
                // In the final order: the new row first, then the old one.
                rueckwaerts.emplace_back(i1 + i - 1, -1);
                rueckwaerts.emplace_back(-1, j1 + j - 1);
                --i;
                --j;
            } else if (zug == OBEN) {
                rueckwaerts.emplace_back(i1 + i - 1, -1);
                --i;
            } else {
                rueckwaerts.emplace_back(-1, j1 + j - 1);
                --j;
            }
        }
        // One side is used up when the loop above ends, so at most one of these two loops adds
        // anything.
        for (; i > 0; --i) rueckwaerts.emplace_back(i1 + i - 1, -1);
        for (; j > 0; --j) rueckwaerts.emplace_back(-1, j1 + j - 1);
        aus_.insert(aus_.end(), rueckwaerts.rbegin(), rueckwaerts.rend());
    }
};

// An empty key becomes -1, which einmalige() passes over; otherwise two rows could be paired for
// having no key.
std::vector<int> schluessel_ids(const std::vector<std::u32string>& werte, Kennungen& ids) {
    std::vector<int> aus;
    aus.reserve(werte.size());
    for (const std::u32string& w : werte) aus.push_back(w.empty() ? -1 : ids.id(w));
    return aus;
}

}  // namespace

// Finds a longest chain in which the new row strictly increases, by sorting into piles. The
// candidates must be in ascending order of the old row. For (0,2), (1,0), (2,1) the result is
// (1,0), (2,1).
std::vector<std::pair<int, int>> _laengste_steigende(const std::vector<std::pair<int, int>>& kandidaten) {
    std::vector<int> oben;         // new row on top of each pile
    std::vector<std::size_t> ort;  // candidate on top of each pile
    std::vector<long> vorgaenger(kandidaten.size(), -1);
    for (std::size_t t = 0; t < kandidaten.size(); ++t) {
        const int x = kandidaten[t].second;
        // The tops stay sorted, so a binary search finds the first pile whose top is not smaller.
        // The top of the pile to its left is the best predecessor, and a new pile means a chain
        // longer by one.
        const std::size_t k = static_cast<std::size_t>(std::lower_bound(oben.begin(), oben.end(), x) - oben.begin());
        vorgaenger[t] = k > 0 ? static_cast<long>(ort[k - 1]) : -1;
        if (k == oben.size()) {
            oben.push_back(x);
            ort.push_back(t);
        } else {
            oben[k] = x;
            ort[k] = t;
        }
    }
    std::vector<std::pair<int, int>> folge;
    // Follows the predecessors back from the top of the last pile; without candidates it starts at
    // -1 and the result is empty.
    for (long t = ort.empty() ? -1 : static_cast<long>(ort.back()); t >= 0; t = vorgaenger[t])
        folge.push_back(kandidaten[t]);
    std::reverse(folge.begin(), folge.end());
    return folge;
}

Zeilenpaarung zeilen_zuordnen(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b,
                              const Zeilenaehnlichkeit& aehnlich, const std::vector<std::u32string>* schluessel_alt,
                              const std::vector<std::u32string>* schluessel_neu) {
    // Both tables share one set of ids, which is what lets equal rows be recognised by comparing
    // integers.
    Kennungen ids;
    std::vector<int> ia, ib;
    ia.reserve(a.size());
    ib.reserve(b.size());
    for (const std::u32string& f : a) ia.push_back(ids.id(f));
    for (const std::u32string& f : b) ib.push_back(ids.id(f));
    Kennungen schluessel;
    std::vector<int> ka, kb;
    // Keys take part only if both sides supply them.
    if (schluessel_alt && schluessel_neu) {
        ka = schluessel_ids(*schluessel_alt, schluessel);
        kb = schluessel_ids(*schluessel_neu, schluessel);
        // Brings the keys to the number of rows, since they are read by row number: missing ones
        // become -1, surplus ones are dropped.
        ka.resize(a.size(), -1);
        kb.resize(b.size(), -1);
    }
    // Counted after the last id has been given, because the counters are sized by these totals.
    const std::size_t n_ids = ids.anzahl();
    const std::size_t n_schluessel = schluessel.anzahl();
    Zuordnung z(std::move(ia), std::move(ib), n_ids, std::move(ka), std::move(kb), n_schluessel, aehnlich);
    return z.ergebnis();
}

// Tells whether the values, in whatever order, are whole numbers that follow each other without
// gap or repetition: 3, 1, 2 is accepted, 1, 2, 2 is not.
bool _ist_laufende_nummer(const std::vector<std::u32string>& werte) {
    std::vector<long long> zahlen;
    for (const std::u32string& w : werte) {
        std::u32string ohne;
        for (char32_t c : w)
            if (c != U'.' && c != U',') ohne.push_back(c);
        const std::u32string t = text::strip(ohne);
        const std::size_t ab = !t.empty() && t[0] == U'-' ? 1 : 0;
        // Turns away an empty value and a lone minus. The digit test below also excludes "1e5" or
        // "inf", which from_chars() would accept.
        if (t.size() <= ab) return false;
        for (std::size_t k = ab; k < t.size(); ++k)
            if (t[k] < U'0' || t[k] > U'9') return false;
        std::string zahl = text::to_utf8(text::strip(w));
        std::replace(zahl.begin(), zahl.end(), ',', '.');
        double wert = 0;
        const auto [ende, fehler] = std::from_chars(zahl.data(), zahl.data() + zahl.size(), wert);
        // The number must be read to its end, so a text with two marks such as "1.234.567" ends
        // the test with false. Up to 9e15 a double holds whole numbers exactly and the cast to
        // long long cannot overflow.
        if (fehler != std::errc() || ende != zahl.data() + zahl.size() || !std::isfinite(wert) ||
            std::abs(wert) > 9e15)
            return false;
        zahlen.push_back(static_cast<long long>(std::trunc(wert)));
    }
    if (zahlen.size() < 3) return false;
    std::sort(zahlen.begin(), zahlen.end());
    for (std::size_t k = 1; k < zahlen.size(); ++k)
        if (zahlen[k] != zahlen[k - 1] + 1) return false;
    return true;
}

// The outer vectors are columns, the inner ones their rows. A column is considered only if both
// tables have it at the same index and both sides pass the tests in lesen(). The result is empty
// if no column qualifies.
std::optional<std::size_t> schluesselspalte(const std::vector<std::vector<std::u32string>>& werte_alt,
                                            const std::vector<std::vector<std::u32string>>& werte_neu,
                                            std::size_t kopfzeilen) {
    struct Seite {
        std::vector<std::u32string> werte;
        std::set<std::u32string> verschieden;
    };
    const auto lesen = [&](const std::vector<std::u32string>& spalte) -> std::optional<Seite> {
        Seite s;
        for (std::size_t r = kopfzeilen; r < spalte.size(); ++r)
            if (!spalte[r].empty()) s.werte.push_back(spalte[r]);
        if (s.werte.size() < 5) return std::nullopt;
        const std::size_t zeilen = spalte.size() > kopfzeilen ? spalte.size() - kopfzeilen : 0;
        // At least 90 percent of the rows below the head must be filled: 17 of 20 are too few.
        if (static_cast<double>(s.werte.size()) < 0.9 * static_cast<double>(std::max<std::size_t>(1, zeilen)))
            return std::nullopt;
        s.verschieden.insert(s.werte.begin(), s.werte.end());
        // Nearly all values must differ, since a repeated key identifies no row: 18 distinct ones
        // among 20 are below the 95 percent.
        if (static_cast<double>(s.verschieden.size()) < 0.95 * static_cast<double>(s.werte.size())) return std::nullopt;
        // A running number follows the position, so after an inserted row the same number can
        // stand for a different row.
        if (_ist_laufende_nummer(s.werte)) return std::nullopt;
        return s;
    };
    std::optional<std::size_t> beste;
    double beste_wertung = MINUS_UNENDLICH;
    for (std::size_t k = 0; k < std::min(werte_alt.size(), werte_neu.size()); ++k) {
        const std::optional<Seite> alt = lesen(werte_alt[k]);
        if (!alt) continue;
        const std::optional<Seite> neu = lesen(werte_neu[k]);
        if (!neu) continue;
        std::size_t gemeinsam = 0;
        for (const std::u32string& w : alt->verschieden) gemeinsam += neu->verschieden.count(w);
        // Measured against the smaller set, so that rows added on one side do not count against
        // the column: 10 old values that all recur among 30 new ones give 1.0.
        const double ueberdeckung = static_cast<double>(gemeinsam) /
                                    static_cast<double>(std::min(alt->verschieden.size(), neu->verschieden.size()));
        if (ueberdeckung < 0.5) continue;
        // The small deduction favours columns further left when the overlap is nearly equal: 0.900
        // in column 0 beats 0.902 in column 3, which counts as 0.899.
        const double wertung = ueberdeckung - 0.001 * static_cast<double>(k);
        if (wertung > beste_wertung) {
            beste_wertung = wertung;
            beste = k;
        }
    }
    return beste;
}

}  // namespace quarvel::spreadsheet

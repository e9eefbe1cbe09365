// Similarity measures and the column alignment of one sheet pair.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/spreadsheet/vergleich.hpp"

namespace quarvel::spreadsheet {

namespace {

// Alignment and the search for moved columns look at no more than the first 80 rows of each sheet,
// which limits the cost of comparing two columns. A difference further down has no influence on
// which columns are paired.
constexpr std::size_t PROBE_ZEILEN = 80;
constexpr std::size_t _KURZE_SPALTE_ZEILEN = 2;
// Rows with one or two fully weighted pairs never score below 0.5 in _row_similarity and are
// therefore kept out of its early exit.
constexpr int _SCHMALE_ZEILE_SPALTEN = 2;
// A moved column must score above this, not just reach it: by the plain share, 61 equal filled
// entries out of 80 give 0.7625 and pass, while 60 give exactly 0.75 and do not.
constexpr double VERSCHIEBUNG_MINDEST = 0.75;
// Rounding room of the early exit with the tighter reserve: a row whose full similarity is 0.5
// exactly is never ended early by a rounding error of the running sums.
constexpr double SPIELRAUM = 1e-9;

// A reference as the formula skeleton sees it: an optional sheet prefix, a cell and optionally a
// second cell after ":", wherever it stands (also inside longer words).
const text::Regex& bezugsmuster() {
    // Compiled on the first call and then kept. A range such as $A$1:B7 matches as one piece and
    // so counts as one reference.
    static const text::Regex muster(
        std::u32string_view(U"(?:(?:'[^']*'|[A-Za-z0-9_.]+)!)?\\$?[A-Za-z]{1,3}\\$?[0-9]+"
                            U"(?::\\$?[A-Za-z]{1,3}\\$?[0-9]+)?"));
    return muster;
}

// Sampled columns as dense ids, so that many column pairs are compared without hashing texts.
struct Proben {
    // The old side only, by column and then row. The new side goes to the ids_neu argument of
    // proben_aus and uses the same numbering.
    std::vector<std::vector<int>> spalten;
    std::vector<char> leer;  // by id: the empty text
};

// Numbers the texts in the order they are first seen, with one numbering for both sides, so equal
// ids mean equal texts across the sheets. Old x, "", x and new "", y become 0, 1, 0 and 1, 2. The
// map keys are views into alt and neu, which need to live only until the function returns, since
// the result holds nothing but ids.
Proben proben_aus(const std::vector<std::vector<std::u32string>>& alt, const std::vector<std::vector<std::u32string>>& neu,
                  std::vector<std::vector<int>>& ids_neu) {
    std::unordered_map<std::u32string_view, int> ids;
    Proben p;
    const auto kennung = [&](const std::u32string& w) {
        // The size is taken before the insertion, so a new text gets the next free number and its
        // entry in leer lands at that same index.
        const auto [it, neu_] = ids.try_emplace(w, static_cast<int>(ids.size()));
        if (neu_) p.leer.push_back(w.empty() ? 1 : 0);
        return it->second;
    };
    for (const auto& spalte : alt) {
        std::vector<int>& s = p.spalten.emplace_back();
        for (const std::u32string& w : spalte) s.push_back(kennung(w));
    }
    for (const auto& spalte : neu) {
        std::vector<int>& s = ids_neu.emplace_back();
        for (const std::u32string& w : spalte) s.push_back(kennung(w));
    }
    return p;
}

// The column similarity over ids; zahl_a and zahl_b are zero scratch counters by id.
double spaltenaehnlichkeit(const std::vector<int>& a, const std::vector<int>& b, const std::vector<char>& leer,
                           std::vector<int>& zahl_a, std::vector<int>& zahl_b) {
    // The longer column sets the divisor, so rows present on one side only lower the score.
    const std::size_t n = std::max(a.size(), b.size());
    if (n == 0) return 0.0;
    double kopf = 0.0;
    const bool kopf_a = !a.empty(), kopf_b = !b.empty();
    // A column without entries counts as having an empty header. Two empty headers are weak
    // evidence and earn half of what equal ones do.
    const bool a_leer = !kopf_a || leer[a[0]], b_leer = !kopf_b || leer[b[0]];
    if (a_leer && b_leer)
        kopf = 0.5;
    else if (kopf_a && kopf_b && a[0] == b[0])
        kopf = 1.0;
    // Overlap of the entries after the header, then the header's own share for the plain score.
    const auto ueberdeckung = [&](std::size_t ab) {
        // The order of the rows does not matter, and a repeated text counts as often as both sides
        // have it: ids 1, 1, 2 against 1, 2, 2 give min(2, 1) + min(1, 2) = 2. A shared empty text
        // earns half, so gaps weigh less than content.
        for (std::size_t k = ab; k < a.size(); ++k) ++zahl_a[a[k]];
        for (std::size_t k = ab; k < b.size(); ++k) ++zahl_b[b[k]];
        double summe = 0.0;
        for (std::size_t k = ab; k < a.size(); ++k) {
            const int id = a[k];
            if (zahl_a[id] == 0) continue;  // counted already
            summe += std::min(zahl_a[id], zahl_b[id]) * (leer[id] ? 0.5 : 1.0);
            zahl_a[id] = 0;
        }
        // The next call relies on finding zeros everywhere. Resetting just the counters touched
        // here avoids clearing the whole vectors for each pair of columns.
        for (std::size_t k = ab; k < a.size(); ++k) zahl_a[a[k]] = 0;
        for (std::size_t k = ab; k < b.size(); ++k) zahl_b[b[k]] = 0;
        return summe;
    };
    // The first score gives the header extra weight, the second treats it like any other row.
    // Taking the larger keeps a renamed column recognisable: with three rows, different headers
    // and two equal filled values, the plain score is still 2/3.
    const double gewichtet = (HEAD_WEIGHT * kopf + ueberdeckung(1)) / (HEAD_WEIGHT + static_cast<double>(n - 1));
    const double schlicht = ueberdeckung(0) / static_cast<double>(n);
    double s = std::max(gewichtet, schlicht);
    if (n <= _KURZE_SPALTE_ZEILEN && s < 0.5) s = 0.5;
    return s;
}

// The character-similarity cache: ordered text pairs, looked up without copying the texts.
struct Vorrat {
    // The stored form owns its texts, because an entry outlives the rows it was computed from.
    struct Schluessel {
        std::u32string a, b;
    };
    struct Ansicht {
        std::u32string_view a, b;
    };
    struct Streuung {
        using is_transparent = void;
        std::size_t operator()(const Ansicht& s) const {
            const std::size_t h = std::hash<std::u32string_view>{}(s.a);
            return h ^ (std::hash<std::u32string_view>{}(s.b) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
        }
        // A stored key hashes through its view, since a lookup by view finds an entry only when
        // both forms hash alike.
        std::size_t operator()(const Schluessel& s) const { return (*this)(Ansicht{s.a, s.b}); }
    };
    struct Gleich {
        using is_transparent = void;
        static Ansicht ansicht(const Schluessel& s) { return {s.a, s.b}; }
        static Ansicht ansicht(const Ansicht& s) { return s; }
        template <class X, class Y>
        bool operator()(const X& x, const Y& y) const {
            const Ansicht l = ansicht(x), r = ansicht(y);
            return l.a == r.a && l.b == r.b;
        }
    };
    std::unordered_map<Schluessel, double, Streuung, Gleich> werte;
};

Vorrat& vorrat() {
    static Vorrat v;
    return v;
}

// 2 x the size of the multiset intersection of the characters / the total length: what the
// matcher's multiset_bound gives, without building a matcher.
double zeichenschranke(std::u32string_view a, std::u32string_view b) {
    // Two empty texts count as equal; without this the division at the end would be 0/0.
    if (a.empty() && b.empty()) return 1.0;
    std::size_t gemeinsam = 0;
    const auto ascii = [](std::u32string_view t) {
        return std::all_of(t.begin(), t.end(), [](char32_t c) { return c < 128; });
    };
    if (ascii(a) && ascii(b)) {
        // Each match uses up one occurrence, so "aab" and "abb" share two characters and give 4/6.
        std::array<std::uint32_t, 128> zahl{};
        for (char32_t c : a) ++zahl[c];
        for (char32_t c : b)
            if (zahl[c] > 0) {
                --zahl[c];
                ++gemeinsam;
            }
    } else {
        // Beyond ASCII a table of counters would be too large, so sorted copies are walked side by
        // side. Equal characters advance both, which yields the same count as the table.
        std::u32string x(a), y(b);
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        for (std::size_t i = 0, j = 0; i < x.size() && j < y.size();) {
            if (x[i] < y[j]) {
                ++i;
            } else if (y[j] < x[i]) {
                ++j;
            } else {
                ++gemeinsam;
                ++i;
                ++j;
            }
        }
    }
    return 2.0 * static_cast<double>(gemeinsam) / static_cast<double>(a.size() + b.size());
}

}  // namespace

// SUM(A1:A9)*B2 becomes SUM(#)*#, so formulas that differ only in their references give the same
// text.
std::u32string _formelgeruest(std::u32string_view formel) {
    if (formel.empty()) return {};
    return bezugsmuster().sub(formel, U"#");
}

// The equals sign sets a formula apart from a plain value of the same wording. Only the column
// samples use this form; the row comparisons work on the real formulas.
std::u32string _zuordnungswert(const Cell& cell) {
    if (!cell.formula().empty()) return U"=" + _formelgeruest(cell.formula());
    return cell.value();
}

// Columns count from 1. Rows may differ in length, and a column outside the row, 0 included, gives
// one shared empty cell that lives as long as the program. Otherwise the reference points into the
// row and holds only while the row is unchanged.
const Cell& _cell_at(const Zeile& row, int spalte) {
    static const Cell leer;
    if (spalte < 1 || static_cast<std::size_t>(spalte) > row.size()) return leer;
    return row[static_cast<std::size_t>(spalte) - 1];
}

// A row too short for the column adds an empty text instead of being skipped, so entry k belongs
// to rows[k].
std::vector<std::u32string> _vergleichswerte(const Sheet& sheet, int spalte) {
    std::vector<std::u32string> werte;
    werte.reserve(sheet.rows.size());
    for (const Zeile& z : sheet.rows) werte.push_back(_cell_at(z, spalte).value());
    return werte;
}

// Each column gets the same number of entries, short rows being padded with empty texts;
// _align_columns relies on these equal lengths. The width is that of the widest row in the whole
// sheet, even if that row lies below the sample.
std::vector<std::vector<std::u32string>> _column_values(const Sheet& sheet, std::size_t zeilen) {
    const std::size_t n = sheet.ncols();
    const std::size_t r = std::min(zeilen, sheet.rows.size());
    std::vector<std::vector<std::u32string>> spalten(n);
    for (std::size_t c = 0; c < n; ++c) {
        spalten[c].reserve(r);
        for (std::size_t z = 0; z < r; ++z)
            spalten[c].push_back(_zuordnungswert(_cell_at(sheet.rows[z], static_cast<int>(c) + 1)));
    }
    return spalten;
}

// Numbers the texts of these two columns for this one call. _align_columns numbers all columns
// together once instead, because it compares each old column with each new one.
double _col_similarity(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b) {
    std::vector<std::vector<int>> ids_b;
    const Proben p = proben_aus({a}, {b}, ids_b);
    std::vector<int> zahl_a(p.leer.size(), 0), zahl_b(p.leer.size(), 0);
    return spaltenaehnlichkeit(p.spalten[0], ids_b[0], p.leer, zahl_a, zahl_b);
}

// Finds the order-keeping pairing of old and new columns with the highest total by dynamic
// programming, then joins split neighbours with equal headers. The result holds 1-based column
// numbers, 0 standing for no partner, and each column of both sheets appears exactly once.
Spaltenpaarung _align_columns(const Sheet& old, const Sheet& neu) {
    const auto probe_alt = _column_values(old, PROBE_ZEILEN);
    const auto probe_neu = _column_values(neu, PROBE_ZEILEN);
    const int n = static_cast<int>(probe_alt.size());
    const int m = static_cast<int>(probe_neu.size());
    Spaltenpaarung paare;
    // The code below reads the first column of both samples, so a side without columns has to be
    // settled here: whatever the other side has stays unpaired.
    if (n == 0 || m == 0) {
        for (int i = 1; i <= n; ++i) paare.emplace_back(i, 0);
        for (int j = 1; j <= m; ++j) paare.emplace_back(0, j);
        return paare;
    }
    std::vector<std::vector<int>> ids_neu;
    const Proben p = proben_aus(probe_alt, probe_neu, ids_neu);
    std::vector<int> zahl_a(p.leer.size(), 0), zahl_b(p.leer.size(), 0);
    // All columns of a sample are equally long, so the first speaks for its sheet. These are
    // sample lengths: sheets of 100 and 5000 rows both give 80 and count as near.
    const bool laengen_nah =
        std::abs(static_cast<long>(probe_alt[0].size()) - static_cast<long>(probe_neu[0].size())) <= 1;

    // DIAG pairs both columns, OBEN leaves the old one alone, LINKS the new one.
    enum : std::uint8_t { DIAG, OBEN, LINKS };
    // An entry at (i, j) is the best total for the first i old and the first j new columns. Row 0
    // and column 0 stay at zero, so leaving columns unpaired costs nothing.
    std::vector<double> wert(static_cast<std::size_t>((n + 1) * (m + 1)), 0.0);
    std::vector<std::uint8_t> zug(wert.size(), DIAG);
    const auto at = [m](int i, int j) { return static_cast<std::size_t>(i * (m + 1) + j); };
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= m; ++j) {
            // Positions run from 0 to 1 so that sheets of different width compare. Column 2 of 5
            // lies at 0.25 and column 3 of 6 at 0.4; the distance of 0.15 gives a bonus of 0.3 *
            // 0.85 = 0.255. The inner maximum avoids dividing by zero for a single column.
            const double pos_a = (i - 1) / static_cast<double>(std::max(n - 1, 1));
            const double pos_b = (j - 1) / static_cast<double>(std::max(m - 1, 1));
            const double abstand = std::abs(pos_a - pos_b);
            const double sim = spaltenaehnlichkeit(p.spalten[i - 1], ids_neu[j - 1], p.leer, zahl_a, zahl_b);
            const double wirksam = sim + 0.3 * (1.0 - abstand);
            // Content alone may carry a pair. If it is too weak, the position bonus can help, but
            // only for samples of nearly equal length and columns at nearly the same place.
            const bool paarbar = sim >= THRESH || (wirksam >= THRESH && laengen_nah && abstand < 0.2);
            // The neighbouring entry above is at least as large as the diagonal one, so a pair
            // carrying the penalty loses to a gap and never reaches the result. Both comparisons
            // below are strict: on a tie pairing wins, then the old column staying alone.
            double best = wert[at(i - 1, j - 1)] + (paarbar ? wirksam : -0.25);
            std::uint8_t z = DIAG;
            if (wert[at(i - 1, j)] > best) {
                best = wert[at(i - 1, j)];
                z = OBEN;
            }
            if (wert[at(i, j - 1)] > best) {
                best = wert[at(i, j - 1)];
                z = LINKS;
            }
            wert[at(i, j)] = best;
            zug[at(i, j)] = z;
        }
    }
    // The moves are followed from the last columns back to the first, so the pairs arrive in
    // reverse and are turned round at the end. At most one of the two loops after this one still
    // has columns to add.
    int i = n, j = m;
    while (i > 0 && j > 0) {
        const std::uint8_t z = zug[at(i, j)];
        if (z == DIAG) {
            paare.emplace_back(i--, j--);
        } else if (z == OBEN) {
            paare.emplace_back(i--, 0);
        } else {
            paare.emplace_back(0, j--);
        }
    }
    for (; i > 0; --i) paare.emplace_back(i, 0);
    for (; j > 0; --j) paare.emplace_back(0, j);
    std::reverse(paare.begin(), paare.end());

    // Header rescue: an old-only and a new-only column next to each other with the same header.
    const auto kopf = [](const std::vector<std::vector<std::u32string>>& probe, int spalte) -> const std::u32string& {
        static const std::u32string leer;
        const auto& s = probe[static_cast<std::size_t>(spalte) - 1];
        return s.empty() ? leer : s.front();
    };
    for (std::size_t k = 0; k + 1 < paare.size();) {
        // These are copies, so they stay valid when the entries are overwritten and erased below.
        const auto [a1, b1] = paare[k];
        const auto [a2, b2] = paare[k + 1];
        int alt = 0, neu_ = 0;
        if (a1 > 0 && b1 == 0 && a2 == 0 && b2 > 0) {
            alt = a1;
            neu_ = b2;
        } else if (a1 == 0 && b1 > 0 && a2 > 0 && b2 == 0) {
            alt = a2;
            neu_ = b1;
        }
        // alt is set only for an old-only entry next to a new-only one, in either order. Empty
        // headers prove nothing. For example (0, 3) and (3, 0), both headed "Preis", become (3,
        // 3).
        if (alt > 0 && !kopf(probe_alt, alt).empty() && kopf(probe_alt, alt) == kopf(probe_neu, neu_)) {
            paare[k] = {alt, neu_};
            paare.erase(paare.begin() + static_cast<long>(k) + 1);
            continue;
        }
        ++k;
    }
    return paare;
}

// A name matches a column letter or a header in the first row, on either side, ignoring case and
// outer whitespace. One hit removes the whole pair: "b" drops (2, 5) as well as (1, 2).
Spaltenpaarung _ohne_ausgeschlossene(const Spaltenpaarung& colmap, const Sheet& old, const Sheet& neu,
                                     const std::vector<std::u32string>& namen) {
    std::vector<std::u32string> gesucht;
    for (const std::u32string& n : namen) {
        std::u32string t = text::lower(text::strip(n));
        if (!t.empty()) gesucht.push_back(std::move(t));
    }
    if (gesucht.empty()) return colmap;
    const auto kopf = [](const Sheet& s, int spalte) {
        if (s.rows.empty()) return std::u32string();
        return text::lower(text::strip(_cell_at(s.rows.front(), spalte).value()));
    };
    const auto getroffen = [&](const std::u32string& t) {
        return !t.empty() && std::find(gesucht.begin(), gesucht.end(), t) != gesucht.end();
    };
    Spaltenpaarung bleibt;
    for (const auto& [a, b] : colmap) {
        bool weg = false;
        if (a > 0) weg = getroffen(text::lower(col_letter(a))) || getroffen(kopf(old, a));
        if (!weg && b > 0) weg = getroffen(text::lower(col_letter(b))) || getroffen(kopf(neu, b));
        if (!weg) bleibt.emplace_back(a, b);
    }
    // If the names would remove every pair, the exclusion is ignored as a whole, so a filled
    // colmap never comes back empty.
    return bleibt.empty() ? colmap : bleibt;
}

// Looks for old-only columns that reappear as new-only ones and records them as (old, new). The
// choice is greedy in the order of colmap: an earlier old column takes its best free partner, even
// if a later one would fit it better.
void _spaltenverschiebungen(SheetDiff& sd, const Sheet& old, const Sheet& neu, const Spaltenpaarung& colmap) {
    std::vector<int> nur_alt, nur_neu;
    for (const auto& [a, b] : colmap) {
        if (a > 0 && b == 0) nur_alt.push_back(a);
        if (a == 0 && b > 0) nur_neu.push_back(b);
    }
    if (nur_alt.empty() || nur_neu.empty()) return;
    const auto probe_alt = _column_values(old, PROBE_ZEILEN);
    const auto probe_neu = _column_values(neu, PROBE_ZEILEN);
    std::vector<char> vergeben(nur_neu.size(), 0);
    for (int a : nur_alt) {
        double beste = VERSCHIEBUNG_MINDEST;
        std::optional<std::size_t> wahl;
        for (std::size_t k = 0; k < nur_neu.size(); ++k) {
            if (vergeben[k]) continue;
            const double s = _col_similarity(probe_alt[static_cast<std::size_t>(a) - 1],
                                             probe_neu[static_cast<std::size_t>(nur_neu[k]) - 1]);
            // Being strict, this enforces the minimum and, among equal scores, keeps the first
            // candidate.
            if (s > beste) {
                beste = s;
                wahl = k;
            }
        }
        if (!wahl) continue;
        vergeben[*wahl] = 1;
        sd.spalten_verschoben.emplace_back(a, nur_neu[*wahl]);
    }
}

// Turns each move into an ordinary pair standing where the new column stands. With the move (2,
// 3), the list (1, 1), (2, 0), (3, 2), (0, 3) becomes (1, 1), (3, 2), (2, 3), so the old numbers
// need not ascend afterwards.
Spaltenpaarung _colmap_mit_verschiebungen(const Spaltenpaarung& colmap, const std::vector<std::pair<int, int>>& moves) {
    std::map<int, int> ziel_zu_alt;
    std::set<int> verschoben;
    for (const auto& [a, b] : moves) {
        ziel_zu_alt[b] = a;
        verschoben.insert(a);
    }
    Spaltenpaarung aus;
    for (const auto& [a, b] : colmap) {
        if (a > 0 && b == 0 && verschoben.count(a)) continue;
        if (a == 0 && b > 0 && ziel_zu_alt.count(b)) {
            aus.emplace_back(ziel_zu_alt[b], b);
            continue;
        }
        aus.emplace_back(a, b);
    }
    return aus;
}

std::u32string _row_key(const Zeile& row, const Spaltenpaarung& colmap, std::string_view side) {
    const bool alt = side == "old";
    std::u32string schluessel;
    bool erstes = true;
    for (const auto& [a, b] : colmap) {
        // The separator keeps "ab", "c" apart from "a", "bc". It is also written for a column
        // missing on this side, so the keys of both sides have the same number of fields and stay
        // comparable.
        if (!erstes) schluessel.push_back(U'\u0001');
        erstes = false;
        const int spalte = alt ? a : b;
        if (spalte > 0) schluessel += _cell_at(row, spalte).value();
    }
    return schluessel;
}

// Returns 0 for pairs whose shared characters already rule out a ratio of 0.5, and the matcher's
// ratio otherwise. A result below 0.5 is therefore not always the exact ratio.
double _zeichenaehnlichkeit(std::u32string_view a, std::u32string_view b) {
    Vorrat& v = vorrat();
    if (const auto it = v.werte.find(Vorrat::Ansicht{a, b}); it != v.werte.end()) return it->second;
    const double wert = zeichenschranke(a, b) < 0.5 ? 0.0 : engine::BlockMatcher<char32_t>(a, b).ratio();
    // A full cache is emptied completely before the insertion, so it never exceeds its limit. The
    // result is held by value and is not affected.
    if (v.werte.size() >= _AEHNLICHKEIT_VORRAT_HOECHSTENS) v.werte.clear();
    v.werte.emplace(Vorrat::Schluessel{std::u32string(a), std::u32string(b)}, wert);
    return wert;
}

std::size_t _aehnlichkeit_vorrat_groesse() { return vorrat().werte.size(); }

// Scores the paired columns of two rows between 0 and 1. Equal cells count at once; differing
// texts are put off with the most they could still add, so that hopeless rows end before the
// costly matching. A row ended early returns that upper bound, not its real similarity, so the
// result is good only for comparing with SCHWELLE.
double _row_similarity(const Zeile& old_row, const Zeile& new_row, const Spaltenpaarung& colmap) {
    double gewicht = 0.0, wertung = 0.0, vorbehalt = 0.0;
    int voll = 0;
    struct Aufgeschoben {
        const std::u32string* a;
        const std::u32string* b;
        bool formel;
        double vorbehalt;  // the most the pair can still add
    };
    std::vector<Aufgeschoben> aufgeschoben;
    for (const auto& [sa, sb] : colmap) {
        if (sa == 0 || sb == 0) continue;
        const Cell& o = _cell_at(old_row, sa);
        const Cell& n = _cell_at(new_row, sb);
        if (!o.formula().empty() && !n.formula().empty()) {
            gewicht += 1.0;
            ++voll;
            if (o.formula() == n.formula()) {
                wertung += 1.0;
            } else {
                // Differing formulas earn between 0.7 and 1.0 later, so the full point is held in
                // reserve.
                aufgeschoben.push_back({&o.formula(), &n.formula(), true, 1.0});
                vorbehalt += 1.0;
            }
            continue;
        }
        const std::u32string& va = o.value();
        const std::u32string& vb = n.value();
        // Two empty cells agree but say little, so they weigh a quarter.
        if (va.empty() && vb.empty()) {
            gewicht += 0.25;
            wertung += 0.25;
            continue;
        }
        gewicht += 1.0;
        ++voll;
        // Texts of very different length cannot reach a ratio of 0.5 and earn nothing: lengths 2
        // and 10 allow at most 4/12. The others can add up to 0.8.
        if (va == vb) {
            wertung += 1.0;
        } else if (!va.empty() && !vb.empty() &&
                   2.0 * static_cast<double>(std::min(va.size(), vb.size())) /
                           static_cast<double>(va.size() + vb.size()) >=
                       0.5) {
            aufgeschoben.push_back({&va, &vb, false, 0.8});
            vorbehalt += 0.8;
        }
    }
    if (gewicht == 0.0) return 0.0;
    // Narrow rows are excluded because their score is raised to 0.5 at the end, which an early
    // return would skip.
    const bool frueh = voll > _SCHMALE_ZEILE_SPALTEN;
    const auto schranke = [&] { return (wertung + vorbehalt) / gewicht; };
    if (frueh && !aufgeschoben.empty()) {
        if (schranke() < SCHWELLE) return schranke();
        // A tighter reserve from the characters the texts share (the ratio never exceeds it):
        // it only ends more rows early, and every row ended early lies below 0.5 as before.
        for (Aufgeschoben& p : aufgeschoben) {
            const double m = zeichenschranke(*p.a, *p.b);
            // This must mirror the scoring loop below, or rows would be ended wrongly. With m =
            // 0.6 a formula can still reach 0.88 and a value 0.48; with m below 0.5 they are left
            // with 0.7 and 0.
            const double enger = p.formel ? 0.7 + 0.3 * (m >= 0.5 ? m : 0.0) : (m >= 0.5 ? 0.8 * m : 0.0);
            vorbehalt -= p.vorbehalt - enger;
            p.vorbehalt = enger;
        }
        if (schranke() < SCHWELLE - SPIELRAUM) return schranke();
    }
    for (const Aufgeschoben& p : aufgeschoben) {
        const double r = _zeichenaehnlichkeit(*p.a, *p.b);
        if (p.formel)
            wertung += 0.7 + 0.3 * r;
        else if (r >= 0.5)
            wertung += 0.8 * r;
        // The reserve of this pair is replaced by its real score, so the bound only shrinks as the
        // loop goes on.
        vorbehalt -= p.vorbehalt;
        if (frueh && schranke() < SCHWELLE - SPIELRAUM) return schranke();
    }
    double s = wertung / gewicht;
    if (voll >= 1 && voll <= _SCHMALE_ZEILE_SPALTEN && s < 0.5) s = 0.5;
    return s;
}

// Scores a row that may have moved from row r to row s, without early exit or lower limit.
// nummernspalten holds indexes into colmap, not column numbers; those pairs are left out entirely
// and do not weigh either.
double _verschiebungs_aehnlichkeit(const Zeile& old_row, const Zeile& new_row, const Spaltenpaarung& colmap, int r,
                                   int s, const Nummernspalten& nummernspalten) {
    double gewicht = 0.0, wertung = 0.0;
    for (std::size_t k = 0; k < colmap.size(); ++k) {
        const auto [sa, sb] = colmap[k];
        if (sa == 0 || sb == 0 || nummernspalten.count(k)) continue;
        const Cell& o = _cell_at(old_row, sa);
        const Cell& n = _cell_at(new_row, sb);
        if (!o.formula().empty() && !n.formula().empty()) {
            gewicht += 1.0;
            // Same text at the same place needs no conversion.
            if (o.formula() == n.formula() && r == s && sa == sb) {
                wertung += 1.0;
                continue;
            }
            // Relative notation makes a formula independent of its place: A5*2 in B5 and A9*2 in
            // B9 both refer to the cell on the left and become equal. Each side is converted with
            // its own row and column.
            const std::u32string fa = vereinheitlichen(nach_r1c1(o.formula(), r, sa));
            const std::u32string fb = vereinheitlichen(nach_r1c1(n.formula(), s, sb));
            if (fa == fb) {
                // Different formulas with the same filled result count almost as equal. Otherwise
                // the converted texts decide, and a ratio of 0.75 earns 0.6.
                wertung += 1.0;
            } else if (!o.value().empty() && o.value() == n.value()) {
                wertung += 0.9;
            } else {
                const double ratio = engine::BlockMatcher<char32_t>(fa, fb).ratio();
                if (ratio >= 0.5) wertung += 0.8 * ratio;
            }
            continue;
        }
        const std::u32string& va = o.value();
        const std::u32string& vb = n.value();
        if (va.empty() && vb.empty()) {
            gewicht += 0.25;
            wertung += 0.25;
            continue;
        }
        gewicht += 1.0;
        if (va == vb) {
            wertung += 1.0;
        } else if (!va.empty() && !vb.empty()) {
            const double ratio = engine::BlockMatcher<char32_t>(va, vb).ratio();
            if (ratio >= 0.5) wertung += 0.8 * ratio;
        }
    }
    return gewicht == 0.0 ? 0.0 : wertung / gewicht;
}

}  // namespace quarvel::spreadsheet

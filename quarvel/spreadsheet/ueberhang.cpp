#include "quarvel/spreadsheet/ueberhang.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/spreadsheet/formelform.hpp"
#include "quarvel/spreadsheet/werte.hpp"

namespace quarvel::spreadsheet {

namespace {

// A stretch of rows at most this long on each side is aligned by the sequence matcher; longer
// ones first by their anchors (see zeilen_paaren).
constexpr std::size_t LUECKE_HOECHSTENS = 2000;

std::u32string zahl(long n) { return text::from_utf8(std::to_string(n)); }

// The digest of a whole row as one key for the alignment.
std::uint64_t schluessel(std::pair<std::uint64_t, std::uint64_t> d) { return d.first ^ (d.second * 0x9E3779B97F4A7C15ULL); }

using Paaren = std::function<void(std::size_t, std::size_t)>;

// Pairs equal rows of a[a0, a1) and b[b0, b1) in order, in near-linear time whatever the rows
// are: equal ends first; then the rows whose digest occurs once on each side (anchors), as many
// as keep their order (the longest rising run of their places in b), and the same again between
// them; a stretch short on both sides goes to the sequence matcher. Where nothing anchors a long
// stretch (rows repeated throughout), rows are paired only where they stand at the same offset.
void zeilen_paaren(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b, std::size_t a0,
                   std::size_t a1, std::size_t b0, std::size_t b1, const Paaren& paaren, int tiefe = 0) {
    while (a0 < a1 && b0 < b1 && a[a0] == b[b0]) paaren(a0++, b0++);
    while (a0 < a1 && b0 < b1 && a[a1 - 1] == b[b1 - 1]) paaren(--a1, --b1);
    if (a0 == a1 || b0 == b1) return;
    if (a1 - a0 <= LUECKE_HOECHSTENS && b1 - b0 <= LUECKE_HOECHSTENS) {
        const std::vector<std::uint64_t> ta(a.begin() + static_cast<std::ptrdiff_t>(a0), a.begin() + static_cast<std::ptrdiff_t>(a1));
        const std::vector<std::uint64_t> tb(b.begin() + static_cast<std::ptrdiff_t>(b0), b.begin() + static_cast<std::ptrdiff_t>(b1));
        const engine::BlockMatcher<std::uint64_t> abgleich(ta, tb);
        for (const engine::Block& blk : abgleich.matching_blocks())
            for (std::size_t k = 0; k < blk.size; ++k) paaren(a0 + blk.i + k, b0 + blk.j + k);
        return;
    }
    struct Vorkommen {
        std::size_t in_a = 0, in_b = 0, ort_b = 0;
    };
    std::unordered_map<std::uint64_t, Vorkommen> vorkommen;
    for (std::size_t i = a0; i < a1; ++i) ++vorkommen[a[i]].in_a;
    for (std::size_t k = b0; k < b1; ++k)
        if (const auto it = vorkommen.find(b[k]); it != vorkommen.end()) {
            ++it->second.in_b;
            it->second.ort_b = k;
        }
    std::vector<std::pair<std::size_t, std::size_t>> anker;
    for (std::size_t i = a0; i < a1; ++i) {
        const Vorkommen& v = vorkommen.at(a[i]);
        if (v.in_a == 1 && v.in_b == 1) anker.emplace_back(i, v.ort_b);
    }
    if (anker.empty() || tiefe > 16) {
        for (std::size_t k = 0; a0 + k < a1 && b0 + k < b1; ++k)
            if (a[a0 + k] == b[b0 + k]) paaren(a0 + k, b0 + k);
        return;
    }
    // The longest run of anchors rising in b (patience sorting).
    std::vector<std::size_t> enden, vorgaenger(anker.size());
    for (std::size_t k = 0; k < anker.size(); ++k) {
        const auto stelle = std::lower_bound(enden.begin(), enden.end(), anker[k].second,
                                             [&](std::size_t e, std::size_t ort) { return anker[e].second < ort; });
        vorgaenger[k] = stelle == enden.begin() ? anker.size() : *(stelle - 1);
        if (stelle == enden.end())
            enden.push_back(k);
        else
            *stelle = k;
    }
    std::vector<std::size_t> lauf;
    for (std::size_t k = enden.back(); k != anker.size(); k = vorgaenger[k]) lauf.push_back(k);
    std::reverse(lauf.begin(), lauf.end());
    std::size_t ia = a0, ib = b0;
    for (std::size_t k : lauf) {
        const auto [i, j] = anker[k];
        zeilen_paaren(a, b, ia, i, ib, j, paaren, tiefe + 1);
        paaren(i, j);
        ia = i + 1;
        ib = j + 1;
    }
    zeilen_paaren(a, b, ia, a1, ib, b1, paaren, tiefe + 1);
}

}  // namespace

std::uint64_t zellprobe(int spalte, std::u32string_view wert, std::u32string_view formel_r1c1, std::u32string_view fmt) {
    thread_local std::u32string puffer;
    puffer.clear();
    puffer += static_cast<char32_t>(spalte);
    puffer += U'\u001F';
    // A formula cell is judged as the cell comparison judges it: by its formula (normalised) and
    // format, never by its stored result, which one program stores and another leaves out, and
    // which a recalculation changes only as a follow-on.
    if (formel_r1c1.empty()) {
        puffer += wert;
        puffer += U'\u001F';
    } else {
        puffer += U'\u001F';
        puffer += vereinheitlichen(formel_r1c1);
    }
    puffer += U'\u001F';
    puffer += fmt;
    // Odd, so that a row of one filled cell never has the digest of an empty row.
    return std::hash<std::u32string_view>{}(puffer) | 1U;
}

std::uint64_t zeilendigest(const Zeile& zeile, int zeile_nummer) {
    std::uint64_t summe = 0;
    for (std::size_t j = 0; j < zeile.size(); ++j) {
        const Cell& c = zeile[j];
        if (c.value().empty() && c.formula().empty()) continue;
        const int spalte = static_cast<int>(j) + 1;
        const std::u32string r1c1 = c.formula().empty() ? std::u32string() : nach_r1c1(c.formula(), zeile_nummer, spalte);
        summe += zellprobe(spalte, c.value(), r1c1, c.fmt());
    }
    return summe;
}

void Ueberhangsammler::zelle(int zeile, int spalte, std::u32string_view wert, std::u32string_view formel_r1c1,
                             std::u32string_view fmt) {
    if (!im_raster(zeile, spalte)) return;
    if (wert.empty() && formel_r1c1.empty()) return;
    stelle(zeile, spalte);
    if (!vollstaendig_) return;
    budget_->proben -= formel_r1c1.empty() ? 1 : FORMELGEWICHT;
    if (budget_->proben < 0) {
        brechen(zeile);
        return;
    }
    const std::uint64_t probe = zellprobe(spalte, wert, formel_r1c1, fmt);
    if (zeile <= MAX_ROWS_PER_SHEET) {
        const auto k = static_cast<std::size_t>(zeile - 1);
        if (rechts_.size() <= k) {
            if (!zeilen_nehmen(k + 1 - rechts_.size(), zeile)) return;
            rechts_.resize(k + 1, 0);
            rechts_zellen_.resize(k + 1, 0);
        }
        rechts_[k] += probe;
        ++rechts_zellen_[k];
        return;
    }
    const auto k = static_cast<std::size_t>(zeile - MAX_ROWS_PER_SHEET - 1);
    if (danach_.size() <= k) {
        if (!zeilen_nehmen(k + 1 - danach_.size(), zeile)) return;
        danach_.resize(k + 1, {0, 0});
    }
    (spalte <= MAX_COLS_PER_SHEET ? danach_[k].first : danach_[k].second) += probe;
}

void Ueberhangsammler::stelle(int zeile, int spalte) {
    if (!im_raster(zeile, spalte)) return;
    spalten_ = std::max(spalten_, spalte);
    if (zeile > MAX_ROWS_PER_SHEET) zeilen_ = std::max(zeilen_, zeile);
}

void Ueberhangsammler::zeile_wiederholen(int von, int bis) {
    bis = std::min(bis, letzte_zeile_);
    if (von < 1 || bis <= von || !vollstaendig_) return;
    budget_->proben -= bis - von;
    if (budget_->proben < 0) {
        brechen(von + 1);
        return;
    }
    if (von <= MAX_ROWS_PER_SHEET) {
        const auto k = static_cast<std::size_t>(von - 1);
        if (k >= rechts_.size() || rechts_[k] == 0) return;
        const std::uint64_t digest = rechts_[k];
        const int zellen = rechts_zellen_[k];
        const int kopf_bis = std::min(bis, MAX_ROWS_PER_SHEET);
        const auto bis_k = static_cast<std::size_t>(kopf_bis);
        if (bis_k > rechts_.size() && !zeilen_nehmen(bis_k - rechts_.size(), von + 1)) return;
        rechts_.resize(std::max(rechts_.size(), bis_k), 0);
        rechts_zellen_.resize(rechts_.size(), 0);
        for (int z = von + 1; z <= kopf_bis; ++z) {
            rechts_[static_cast<std::size_t>(z - 1)] = digest;
            rechts_zellen_[static_cast<std::size_t>(z - 1)] = zellen;
        }
        return;
    }
    const auto k = static_cast<std::size_t>(von - MAX_ROWS_PER_SHEET - 1);
    if (k >= danach_.size()) return;
    const std::pair<std::uint64_t, std::uint64_t> zeile = danach_[k];
    if (zeile == std::pair<std::uint64_t, std::uint64_t>{0, 0}) return;
    zeilen_ = std::max(zeilen_, bis);
    const auto bis_k = static_cast<std::size_t>(bis - MAX_ROWS_PER_SHEET);
    if (bis_k > danach_.size() && !zeilen_nehmen(bis_k - danach_.size(), von + 1)) return;
    danach_.resize(std::max(danach_.size(), bis_k), {0, 0});
    for (int z = von + 1; z <= bis; ++z) danach_[static_cast<std::size_t>(z - MAX_ROWS_PER_SHEET - 1)] = zeile;
}

bool Ueberhangsammler::zeilen_nehmen(std::size_t n, int zeile) {
    budget_->zeilen -= static_cast<long>(n);
    if (budget_->zeilen >= 0) return true;
    brechen(zeile);
    return false;
}

void Ueberhangsammler::brechen(int zeile) {
    if (!vollstaendig_) return;
    vollstaendig_ = false;
    bruch_ = std::max(zeile, 1);
}

void Ueberhangsammler::abschliessen(Sheet& blatt) {
    // Rows come in order: those before the one the budget ran out in were collected whole, and
    // are kept to be compared; the rest, that row included, is not compared.
    if (!vollstaendig_) {
        rechts_.resize(std::min(rechts_.size(), static_cast<std::size_t>(bruch_ - 1)));
        rechts_zellen_.resize(rechts_.size());
        danach_.resize(std::min(danach_.size(), static_cast<std::size_t>(std::max(0, bruch_ - 1 - MAX_ROWS_PER_SHEET))));
    }
    while (!danach_.empty() && danach_.back() == std::pair<std::uint64_t, std::uint64_t>{0, 0}) danach_.pop_back();
    Ueberhang& u = blatt.ueberhang;
    u = Ueberhang{};
    u.vollstaendig = vollstaendig_;
    u.gelesen_bis = vollstaendig_ ? 0 : bruch_ - 1;
    if (!danach_.empty()) u.zeilen = MAX_ROWS_PER_SHEET + static_cast<int>(danach_.size());
    u.zeilen = std::max(u.zeilen, zeilen_);
    if (spalten_ > MAX_COLS_PER_SHEET) u.spalten = spalten_;
    if (!rechts_.empty()) {
        u.rechts = std::move(rechts_);
        u.rechts_zellen = std::move(rechts_zellen_);
    }
    u.danach = std::move(danach_);
    if (u.zeilen > 0 || u.spalten > 0 || !u.vollstaendig) blatt.truncated = true;
}

void _ueberhang_vergleichen(SheetDiff& sd, const Sheet& old, const Sheet& neu) {
    const Ueberhang& ua = old.ueberhang;
    const Ueberhang& un = neu.ueberhang;
    Jenseits& j = sd.jenseits;
    const auto zeilen_von = [](const Sheet& s) { return std::max<int>(s.ueberhang.zeilen, static_cast<int>(s.rows.size())); };
    const auto spalten_von = [](const Sheet& s) { return std::max<int>(s.ueberhang.spalten, static_cast<int>(s.ncols())); };
    if (ua.zeilen > 0 || un.zeilen > 0) j.zeilen = std::max(zeilen_von(old), zeilen_von(neu));
    if (ua.spalten > 0 || un.spalten > 0) j.spalten = std::max(spalten_von(old), spalten_von(neu));
    j.vollstaendig = ua.vollstaendig && un.vollstaendig;
    if (j.zeilen == 0 && j.spalten == 0) return;
    // A sheet not read whole beyond the limits is compared up to the row its digests reach.
    const auto gelesen = [](const Sheet& s) {
        const int bis = std::max<int>(s.ueberhang.zeilen, static_cast<int>(s.rows.size()));
        return s.ueberhang.vollstaendig ? bis : std::min(bis, s.ueberhang.gelesen_bis);
    };
    const int gelesen_alt = gelesen(old), gelesen_neu = gelesen(neu);
    const long breite = std::max<long>(1, static_cast<long>(sd.col_letters.size()));

    // The parts beyond the column limit of the paired rows (and of a moved row and its target).
    const auto rechts = [](const Ueberhang& u, int zeile) -> std::pair<std::uint64_t, int> {
        const auto k = static_cast<std::size_t>(zeile - 1);
        if (zeile < 1 || k >= u.rechts.size()) return {0, 0};
        return {u.rechts[k], u.rechts_zellen[k]};
    };
    int letzte_alt = 0, letzte_neu = 0;
    for (const RowDiff& r : sd.grid) {
        int a = 0, b = 0;
        if ((r.op == "equal" || r.op == "pair") && r.row_old > 0 && r.row_new > 0) {
            a = r.row_old;
            b = r.row_new;
            if (a > letzte_alt) {
                letzte_alt = a;
                letzte_neu = b;
            }
        } else if (r.op == "delete" && r.moved_to > 0) {
            a = r.row_old;
            b = r.moved_to;
        }
        if (a == 0 || a > gelesen_alt || b > gelesen_neu) continue;
        const auto [da, na] = rechts(ua, a);
        const auto [dn, nn] = rechts(un, b);
        if (na == 0 && nn == 0) continue;
        const long zellen = std::max(na, nn);
        j.zellen += zellen;
        if (da == dn) {
            j.gleich += zellen;
        } else {
            j.zeilen_alt.insert(a);
            j.zeilen_neu.insert(b);
            j.stellen.push_back({a, a, b, b});
        }
    }

    // The rows after the last paired row, in order on both sides: those up to the row limit by
    // their read cells, those beyond it by their digests. A row that only moved down or up with
    // rows inserted or deleted above finds its equal partner; only rows beyond the limit count.
    if (j.zeilen == 0) return;
    const auto folge = [](const Sheet& s, int ab, int bis) {
        std::vector<std::uint64_t> f;
        for (int z = ab; z <= bis; ++z) {
            if (z <= MAX_ROWS_PER_SHEET) {
                const auto k = static_cast<std::size_t>(z - 1);
                const std::uint64_t links = k < s.rows.size() ? zeilendigest(s.rows[k], z) : 0;
                const std::uint64_t r = k < s.ueberhang.rechts.size() ? s.ueberhang.rechts[k] : 0;
                f.push_back(schluessel({links, r}));
            } else {
                // Rows after the last digest held are empty (a file may repeat empty rows).
                const auto k = static_cast<std::size_t>(z - MAX_ROWS_PER_SHEET - 1);
                f.push_back(schluessel(k < s.ueberhang.danach.size() ? s.ueberhang.danach[k]
                                                                     : std::pair<std::uint64_t, std::uint64_t>{0, 0}));
            }
        }
        return f;
    };
    const int ab_alt = letzte_alt + 1, ab_neu = letzte_neu + 1;
    const std::vector<std::uint64_t> fa = folge(old, ab_alt, gelesen_alt), fn = folge(neu, ab_neu, gelesen_neu);
    // partner[k]: the index on the other side of an equal row, -1 for none.
    std::vector<long> partner_alt(fa.size(), -1), partner_neu(fn.size(), -1);
    const auto paaren = [&](std::size_t i, std::size_t k) {
        partner_alt[i] = static_cast<long>(k);
        partner_neu[k] = static_cast<long>(i);
    };
    zeilen_paaren(fa, fn, 0, fa.size(), 0, fn.size(), paaren);

    // A row of one sheet's read part whose equal partner lies beyond the other sheet's limit only
    // crossed the limit (rows were inserted or deleted above it): it was not deleted or inserted,
    // as the cell-by-cell comparison, which could not see its partner, had to assume.
    std::map<int, std::size_t> geloescht, eingefuegt;
    for (std::size_t g = 0; g < sd.grid.size(); ++g) {
        const RowDiff& r = sd.grid[g];
        if (r.op == "delete" && r.moved_to == 0) geloescht[r.row_old] = g;
        if (r.op == "insert" && r.moved_from == 0) eingefuegt[r.row_new] = g;
    }
    const auto uebertreten = [&](std::size_t g, int zeile_seite, int zeile_partner, bool alt_seite) {
        RowDiff& r = sd.grid[g];
        r.op = "equal";
        (alt_seite ? r.row_new : r.row_old) = zeile_partner;
        for (CellDiff& c : r.cells) {
            const std::u32string text = alt_seite ? c.old() : c.neu();
            const std::u32string formel = alt_seite ? c.old_formula() : c.new_formula();
            const std::u32string gerueckt = formel.empty() ? formel : verschieben(formel, zeile_partner - zeile_seite, 0);
            c = CellDiff("equal");
            c.set_texte(text, text);
            c.set_formeln(alt_seite ? formel : gerueckt, alt_seite ? gerueckt : formel);
        }
        --(alt_seite ? sd.n_row_del : sd.n_row_ins);
    };
    for (std::size_t i = 0; i < fa.size(); ++i) {
        if (partner_alt[i] < 0) continue;
        const int za = ab_alt + static_cast<int>(i), zn = ab_neu + static_cast<int>(partner_alt[i]);
        if (za <= MAX_ROWS_PER_SHEET && zn > MAX_ROWS_PER_SHEET) {
            if (const auto g = geloescht.find(za); g != geloescht.end()) uebertreten(g->second, za, zn, true);
        } else if (zn <= MAX_ROWS_PER_SHEET && za > MAX_ROWS_PER_SHEET) {
            if (const auto g = eingefuegt.find(zn); g != eingefuegt.end()) uebertreten(g->second, zn, za, false);
        }
    }

    // Where either sheet was not read whole, the rows after the last equal pair may have their
    // partners in what was not read: they are not compared.
    std::size_t na = fa.size(), nn = fn.size();
    if (!j.vollstaendig) {
        while (na > 0 && partner_alt[na - 1] < 0) --na;
        nn = na > 0 ? static_cast<std::size_t>(partner_alt[na - 1]) + 1 : 0;
    }

    // The places: the rows beyond the row limit between two equal rows (or the ends), both sides.
    for (std::size_t i = 0, k = 0; i < na || k < nn;) {
        if (i < na && k < nn && partner_alt[i] == static_cast<long>(k)) {
            ++i;
            ++k;
            continue;
        }
        const std::size_t i0 = i, k0 = k;
        while (i < na && partner_alt[i] < 0) ++i;
        while (k < nn && partner_neu[k] < 0) ++k;
        if (i == i0 && k == k0) {  // the pairs rise on both sides; never here
            ++i;
            ++k;
            continue;
        }
        const auto seite = [](int ab, std::size_t von, std::size_t bis) -> std::pair<int, int> {
            const int erste = std::max(ab + static_cast<int>(von), MAX_ROWS_PER_SHEET + 1);
            const int letzte = ab + static_cast<int>(bis) - 1;
            return erste <= letzte ? std::pair{erste, letzte} : std::pair{0, 0};
        };
        const auto [va, ba] = seite(ab_alt, i0, i);
        const auto [vn, bn] = seite(ab_neu, k0, k);
        if (va > 0 || vn > 0) j.stellen.push_back({va, ba, vn, bn});
    }

    long gleiche_zeilen = 0;
    for (std::size_t k = 0; k < na; ++k) {
        const int z = ab_alt + static_cast<int>(k);
        if (partner_alt[k] >= 0) {
            if (z > MAX_ROWS_PER_SHEET) ++gleiche_zeilen;
        } else if (z > MAX_ROWS_PER_SHEET) {
            j.zeilen_alt.insert(z);
            j.zellen += breite;
        }
    }
    for (std::size_t k = 0; k < nn; ++k) {
        const int z = ab_neu + static_cast<int>(k);
        if (partner_neu[k] < 0 && z > MAX_ROWS_PER_SHEET) {
            j.zeilen_neu.insert(z);
            j.zellen += breite;
        }
    }
    j.zellen += gleiche_zeilen * breite;
    j.gleich += gleiche_zeilen * breite;
}

std::string grenzhinweis(const SheetDiff& sd, std::string_view lang) {
    const Jenseits& j = sd.jenseits;
    if (j.zeilen == 0 && j.spalten == 0) return {};
    const std::string sprache(lang.substr(0, 2));
    const auto gruppiert = [&](long n) { return text::to_utf8(_gruppieren(zahl(n), sprache)); };
    const std::string blatt = text::to_utf8(sd.name);
    std::vector<std::string> saetze;
    if (j.zeilen > 0)
        saetze.push_back(tr("xl_grenze_zeilen", lang,
                            {{"blatt", blatt}, {"n", gruppiert(j.zeilen)}, {"grenze", gruppiert(MAX_ROWS_PER_SHEET)}}));
    if (j.spalten > 0)
        saetze.push_back(tr("xl_grenze_spalten", lang,
                            {{"blatt", blatt}, {"n", gruppiert(j.spalten)}, {"grenze", gruppiert(MAX_COLS_PER_SHEET)}}));
    // Rows read are compared also where the rest was not: their differences are named first.
    if (!j.vollstaendig && !(j.zeilen_alt.empty() && j.zeilen_neu.empty()))
        saetze.push_back(tr("xl_grenze_abweichend", lang,
                            {{"n", gruppiert(static_cast<long>(std::max(j.zeilen_alt.size(), j.zeilen_neu.size())))}}));
    if (!j.vollstaendig)
        saetze.push_back(tr("xl_grenze_nicht_verglichen", lang));
    else if (j.zeilen_alt.empty() && j.zeilen_neu.empty())
        saetze.push_back(tr("xl_grenze_gleich", lang));
    else
        saetze.push_back(tr("xl_grenze_abweichend", lang,
                            {{"n", gruppiert(static_cast<long>(std::max(j.zeilen_alt.size(), j.zeilen_neu.size())))}}));
    std::string satz;
    for (const std::string& s : saetze) satz += (satz.empty() ? "" : " ") + s;
    return satz;
}

}  // namespace quarvel::spreadsheet

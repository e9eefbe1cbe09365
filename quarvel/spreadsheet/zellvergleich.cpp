// The cell comparison of paired rows: row and column maps, changed values against changed
// formulas, formats, comments and hyperlinks, and follow-on changes (references carried along,
// results recalculated), with a second look at formulas that refer to other sheets.
#include <algorithm>
#include <memory>

#include "quarvel/base/text.hpp"
#include "quarvel/spreadsheet/vergleich.hpp"
#include "quarvel/spreadsheet/werte.hpp"

namespace quarvel::spreadsheet {

namespace {

// A map from a table of targets by old number (index 1..n; 0: deleted), with its flags.
Positionskarte karte_aus(std::vector<int> ziel, int n_alt, int n_neu) {
    Positionskarte karte;
    int vorher = 0;
    // Both flags start true and are only lowered, so a table in which everything is deleted counts
    // as monotone and as identity.
    karte.monoton = true;
    karte.identitaet = true;
    for (int k = 1; k < static_cast<int>(ziel.size()); ++k) {
        const int z = ziel[static_cast<std::size_t>(k)];
        // Deleted entries do not touch the flags themselves, but they can shift what follows:
        // targets 1, 0, 2 are still monotone, yet no longer identity, since 3 goes to 2. With 1,
        // 2, 0 both flags stay true.
        if (z == 0) continue;
        if (z <= vorher) karte.monoton = false;
        if (z != k) karte.identitaet = false;
        vorher = z;
    }
    karte.bereich = n_alt;
    // The table moves into shared ownership, so copies of the closure use one table and it
    // outlives this call. The loop above must run first, since ziel is moved from here.
    const auto tabelle = std::make_shared<const std::vector<int>>(std::move(ziel));
    karte.abbilden = [tabelle, n_alt, n_neu](int nummer) -> std::optional<int> {
        // Numbers behind the old end shift by the difference in length: with n_alt 10 and n_neu
        // 12, 15 becomes 17.
        if (nummer > n_alt) {
            const int z = nummer + (n_neu - n_alt);
            if (z < 1) return std::nullopt;
            return z;
        }
        if (nummer < 1 || static_cast<std::size_t>(nummer) >= tabelle->size()) return std::nullopt;
        const int z = (*tabelle)[static_cast<std::size_t>(nummer)];
        if (z == 0) return std::nullopt;
        return z;
    };
    return karte;
}

// Characters of an unquoted sheet name: letters, digits, "_", "." and U+00C0..U+024F.
const text::Regex& blattpraefix() {
    // Group 1 is a quoted name in which an apostrophe is doubled, as in 'Q1''24'!, and group 2 an
    // unquoted one. The pattern is built once, at the first call.
    static const text::Regex muster(std::u32string_view(U"'((?:[^']|'')+)'!|([A-Za-z0-9_.\u00C0-\u024F]+)!"));
    return muster;
}

// Underscores are ignored, so "A_1" passes, but a name made only of underscores does not.
bool nur_buchstaben_und_ziffern(std::u32string_view name) {
    std::u32string ohne;
    for (char32_t c : name)
        if (c != U'_') ohne.push_back(c);
    return !ohne.empty() && text::is_alnum(ohne);
}

bool beide_nicht_leer(const std::u32string& a, const std::u32string& b) { return !a.empty() && !b.empty(); }

}  // namespace

Positionskarte _zeilenkarte(const Zeilenpaarung& paare, int n_alt, int n_neu) {
    std::vector<int> ziel(static_cast<std::size_t>(std::max(n_alt, 0)) + 1, 0);
    // Row pairs count from 0 and a negative number marks a missing partner, while the table counts
    // from 1: the pair (2, 4) sets entry 3 to 5.
    for (const auto& [a, b] : paare)
        if (a >= 0 && b >= 0 && a < n_alt) ziel[static_cast<std::size_t>(a) + 1] = b + 1;
    return karte_aus(std::move(ziel), n_alt, n_neu);
}

Positionskarte _spaltenkarte(const Spaltenpaarung& colmap, int n_alt, int n_neu) {
    std::vector<int> ziel(static_cast<std::size_t>(std::max(n_alt, 0)) + 1, 0);
    // Column pairs already count from 1, with 0 for a missing partner, so nothing is added and a
    // may equal n_alt.
    for (const auto& [a, b] : colmap)
        if (a > 0 && b > 0 && a <= n_alt) ziel[static_cast<std::size_t>(a)] = b;
    return karte_aus(std::move(ziel), n_alt, n_neu);
}

Positionskarte _karte_mit_verschiebungen(const Positionskarte& zeilenkarte, const SheetDiff& sd) {
    auto verschoben = std::make_shared<std::map<int, int>>();
    // A moved row stands in the grid as a deletion that knows its target; these targets are
    // collected by old row number.
    for (const RowDiff& r : sd.grid)
        if (r.op == "delete" && r.moved_to > 0) (*verschoben)[r.row_old] = r.moved_to;
    // Without moves the given map is returned with its flags intact. The new map below sets only
    // abbilden.
    if (verschoben->empty()) return zeilenkarte;
    Positionskarte karte;
    // Moves are asked first and all other rows fall through to the given map. Both are captured by
    // value, so the result does not depend on the lifetime of the arguments.
    karte.abbilden = [verschoben, zeilenkarte](int nummer) -> std::optional<int> {
        if (const auto it = verschoben->find(nummer); it != verschoben->end()) return it->second;
        return zeilenkarte(nummer);
    };
    return karte;
}

std::u32string _blattnamen_angleichen(std::u32string_view formel, const Blattnamenkarte& blattkarte) {
    if (formel.empty() || blattkarte.empty()) return std::u32string(formel);
    return blattpraefix().sub(formel, [&](const text::Match& m) {
        // groups counts from the first bracket, so groups[0] is the quoted name, while group()
        // takes 0 for the whole match.
        const bool zitiert = m.groups[0].has_value();
        std::u32string name = m.group(formel, zitiert ? 1 : 2);
        // The lookup needs the plain name, so doubled apostrophes are halved here and doubled
        // again when the new name is written.
        if (zitiert) name = text::replace(name, U"''", U"'");
        const auto it = blattkarte.find(name);
        if (it == blattkarte.end()) return m.group(formel, 0);
        const std::u32string& neu = it->second;
        // Quotes are kept, and added if the new name needs them: with Alt renamed to "Neu 2",
        // Alt!A1 becomes 'Neu 2'!A1.
        if (zitiert || !nur_buchstaben_und_ziffern(neu)) return U"'" + text::replace(neu, U"'", U"''") + U"'!";
        return neu + U"!";
    });
}

std::vector<CellDiff> _diff_pair_row(const Zeile& old_row, const Zeile& new_row, const Spaltenpaarung& colmap,
                                     int zeile_alt, int zeile_neu, const Zellvergleich& wie, Zeilenzaehlung& z) {
    std::vector<CellDiff> zellen;
    zellen.reserve(colmap.size());
    const bool umbenennung = wie.blattkarte && !wie.blattkarte->empty();
    // Strict mode applies when both maps keep the order but at least one shifts something. Equal
    // text then proves nothing: after a row is inserted above row 5, "=A5" on both sides points at
    // different cells, so gleichbedeutend has to decide.
    const bool streng = wie.zeilenkarte && wie.spaltenkarte && wie.zeilenkarte->monoton && wie.spaltenkarte->monoton &&
                        !(wie.zeilenkarte->identitaet && wie.spaltenkarte->identitaet);
    for (const auto& [sa, sb] : colmap) {
        const Cell& o = _cell_at(old_row, sa);
        const Cell& n = _cell_at(new_row, sb);
        CellDiff& c = zellen.emplace_back();
        c.set_texte(o.disp(), n.disp());
        c.set_formeln(o.formula(), n.formula());
        // A column present on one side only gets its texts and formulas, but no counter, format or
        // comment check.
        if (sa == 0 || sb == 0) {
            c.op = sa > 0 ? "coldel" : "colins";
            continue;
        }
        // A cell holding a formula is not empty, also when its result was not stored.
        const bool beide_leer = o.value().empty() && n.value().empty() && o.formula().empty() && n.formula().empty();
        // With no_formulas set, formula cells too are compared by value in the branch below.
        if (!wie.no_formulas && (!o.formula().empty() || !n.formula().empty())) {
            const std::u32string alt =
                umbenennung ? _blattnamen_angleichen(o.formula(), *wie.blattkarte) : o.formula();
            const bool umbenannt = umbenennung && alt != o.formula();
            const bool gleicher_text = alt == n.formula();
            bool gleich = gleicher_text && !streng;
            if (!gleich) {
                Gleichbedeutend g;
                g.zeilenkarte = wie.zeilenkarte;
                g.spaltenkarte = wie.spaltenkarte;
                g.lage_alt = std::pair{zeile_alt, sa};
                g.lage_neu = std::pair{zeile_neu, sb};
                g.streng = streng;
                gleich = gleichbedeutend(alt, n.formula(), g);
            }
            // The order of these tests is a ranking, and a cell gets just one op from it: a
            // changed formula hides a changed format, which hides a recalculated result, which
            // hides a reference carried along.
            if (!gleich) {
                c.op = "formula";
                ++z.formula;
            } else if (o.fmt() != n.fmt() && !beide_leer) {
                c.op = "format";
                c.set_formate(o.fmt(), n.fmt());
                ++z.format;
            } else if (o.value() != n.value() && beide_nicht_leer(o.value(), n.value())) {
                // Both values must be present, so a result stored on one side only does not count
                // as recalculated.
                c.op = "folge";
                c.folge_art = "neuberechnet";
                ++z.folge;
            } else if (umbenannt || (!gleicher_text && vereinheitlichen(alt) != vereinheitlichen(n.formula()))) {
                // The formulas mean the same but are written differently, for example "=B5" and
                // "=B6" after a row was inserted. Differences that vereinheitlichen removes are
                // not reported, unless a sheet name was replaced.
                c.op = "folge";
                c.folge_art = "bezug";
                ++z.folge;
            }
        } else if (o.value() != n.value()) {
            c.op = "change";
            // The change counts as one of type if the values agree without their mark or both
            // cells display the same non-empty text.
            c.typ_wechsel = _ohne_marke(o.value()) == _ohne_marke(n.value()) || (o.disp() == n.disp() && !o.disp().empty());
            ++z.changed;
        } else if (o.fmt() != n.fmt() && !beide_leer) {
            c.op = "format";
            c.set_formate(o.fmt(), n.fmt());
            ++z.format;
        }
        // Comments and hyperlinks are counted besides any other finding, but set op only while it
        // is still "equal". A cell with a new value and a new comment stays "change" and raises
        // both counters; if comment and hyperlink both changed, op is "kommentar".
        if (o.kommentar() != n.kommentar()) {
            c.set_kommentare(o.kommentar(), n.kommentar());
            ++z.kommentar;
            if (c.op == "equal") c.op = "kommentar";
        }
        if (o.hyperlink() != n.hyperlink()) {
            c.set_hyperlinks(o.hyperlink(), n.hyperlink());
            ++z.hyperlink;
            if (c.op == "equal") c.op = "hyperlink";
        }
    }
    return zellen;
}

std::vector<CellDiff> _full_row(const Zeile& row, const Spaltenpaarung& colmap, std::string_view side,
                                std::string_view op) {
    const bool alt = side == "old";
    std::vector<CellDiff> zellen;
    zellen.reserve(colmap.size());
    for (const auto& [sa, sb] : colmap) {
        CellDiff& c = zellen.emplace_back(op);
        const int spalte = alt ? sa : sb;
        // A column missing on this side still leaves an empty cell, so the positions keep matching
        // colmap.
        if (spalte == 0) continue;
        const Cell& zelle = _cell_at(row, spalte);
        if (alt) {
            c.set_texte(zelle.disp(), {});
            c.set_formeln(zelle.formula(), {});
        } else {
            c.set_texte({}, zelle.disp());
            c.set_formeln({}, zelle.formula());
        }
    }
    return zellen;
}

void _fremdbezuege_nachpruefen(SheetDiff& sd, const Blattkarten& blattkarten, const Blattnamenkarte& blattkarte) {
    if (blattkarten.empty()) return;
    const Positionskarte mit_verschiebungen = _karte_mit_verschiebungen(sd.zeilenkarte, sd);
    const auto spalten = [&](std::size_t k) {
        // An index without column letters gives two zeros, which pruefen rejects like a column
        // with no partner.
        if (k >= sd.col_letters.size()) return std::pair{0, 0};
        return std::pair{spalte_zu_nummer(sd.col_letters[k].first), spalte_zu_nummer(sd.col_letters[k].second)};
    };
    const auto pruefen = [&](CellDiff& c, std::size_t k, const Positionskarte& zeilenkarte, int zeile_alt,
                             int zeile_neu) {
        if (c.op != "formula") return false;
        // Only a formula that names a sheet can be judged differently with the maps of the other
        // sheets.
        if (c.old_formula().find(U'!') == std::u32string::npos && c.new_formula().find(U'!') == std::u32string::npos)
            return false;
        const auto [sa, sb] = spalten(k);
        if (sa == 0 || sb == 0) return false;
        Gleichbedeutend g;
        g.zeilenkarte = &zeilenkarte;
        g.spaltenkarte = &sd.spaltenkarte;
        g.lage_alt = std::pair{zeile_alt, sa};
        g.lage_neu = std::pair{zeile_neu, sb};
        g.blattkarten = &blattkarten;
        g.eigenes_blatt = sd.name_new;
        // The cell holds the old formula as it was written, so renamed sheets have to be aligned
        // again before comparing.
        if (!gleichbedeutend(_blattnamen_angleichen(c.old_formula(), blattkarte), c.new_formula(), g)) return false;
        c.op = "folge";
        c.folge_art = c.old() != c.neu() && beide_nicht_leer(c.old(), c.neu()) ? "neuberechnet" : "bezug";
        // Both counters change together with op, so the finding moves from one to the other and
        // their sum stays the same.
        --sd.n_formula;
        ++sd.n_folge;
        return true;
    };
    for (RowDiff& r : sd.grid) {
        if (r.op == "insert" && r.moved_from > 0) {
            // A moved row is compared from its old place moved_from, with the map that knows the
            // moves. The row stays an insertion whatever pruefen returns.
            for (auto& [k, c] : r.move_aenderungen) pruefen(c, k, mit_verschiebungen, r.moved_from, r.row_new);
        } else if (r.op == "pair" || r.op == "equal") {
            // The operator |= does not short-circuit, so pruefen runs for each cell even after one
            // was converted.
            bool gewandelt = false;
            for (std::size_t k = 0; k < r.cells.size(); ++k)
                gewandelt |= pruefen(r.cells[k], k, sd.zeilenkarte, r.row_old, r.row_new);
            const bool befund = std::any_of(r.cells.begin(), r.cells.end(), [](const CellDiff& c) {
                return c.op == "change" || c.op == "formula" || c.op == "format";
            });
            // A pair whose last finding became a follow-on change is now an equal row. Changed
            // comments and hyperlinks do not hold it back, since befund looks only at values,
            // formulas and formats.
            if (gewandelt && r.op == "pair" && !befund) r.op = "equal";
        }
    }
}

}  // namespace quarvel::spreadsheet

// The workbook comparison and its change list.
//
// Sheets are paired by name, then by content; every pair goes through _compare_sheets; formulas
// that refer to other sheets are rechecked with all sheets' maps; then the grids and findings
// become one flat change list. Its kinds, with the forms of cell, old and new ("ref" is the new
// column letter and row number, else the old ones; "(n)" a blank and the count in brackets):
//   change, typ          a cell's value changed (typ: only its type)    ref | old text | new text
//   zell_ins, zell_del   a cell filled from blank, emptied              ref | old | new (one side empty)
//   col_clear, row_clear at least 3 cells of a column/row emptied        letter (header) or row | values | count
//   formula, formula_weg, formula_neu  a formula changed, replaced by a value, or put in
//   format               a format signature changed; row groups "B2:D2 (3)", column groups "E (40)"
//   comment, hyperlink   ref | old | new
//   folge_bezug, folge_neuberechnet, folge_nummer  follow-on changes, one entry per sheet and kind:
//                        first ref, with (n) when n > 1 | example old | example new
//   folge_name           a defined name that only followed (sheet empty)
//   row_ins, row_del     new/old row number | the row's texts joined " | "
//   row_move             "3 → 8", for a block "4–6 → 10–12" | old texts | block size when above 1
//   col_ins, col_del, col_move  letter (header) | values... ; col_move "C → A" | old letter | new letter
//   sheet_ren, sheet_add, sheet_del, sheet_order
//   the 16 sheet findings (protect ... condformat) with an empty cell
//   chart_changed, pivot_changed, name_add, name_del, name_change, makro_changed ("vbaProject.bin")
//   jenseits             rows whose part beyond the limits differs (compared by digests only):
//                        empty | old rows | new rows (a part not read whole is no entry: see
//                        WorkbookDiff::nicht_verglichen)
// Kinds beginning "folge_" are consequences of other changes: listed, never counted.
#include <algorithm>
#include <tuple>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/spreadsheet/vergleich.hpp"
#include "quarvel/spreadsheet/werte.hpp"

namespace quarvel::spreadsheet {

namespace {

// The kinds whose entries get the header of their column.
const std::set<std::string> _ZELLARTEN = {"change",  "typ",      "formula",  "formula_weg", "formula_neu",
                                          "comment", "zell_del", "zell_ins", "hyperlink"};

// Limits in code points for the joined row text, for value lists and chart or pivot texts, and for
// chart and pivot titles. They bound only what is shown: comparisons work on the full texts.
constexpr std::size_t ZEILENTEXT_HOECHSTENS = 200;
constexpr std::size_t LISTE_HOECHSTENS = 400;
constexpr std::size_t TITEL_HOECHSTENS = 60;

std::u32string zahl(long n) { return text::from_utf8(std::to_string(n)); }
bool leer(std::u32string_view t) { return text::strip(t).empty(); }
// Cuts hard at n code points and leaves no mark that something is gone. The text is taken by
// value, so a caller can move its string in.
std::u32string gekuerzt(std::u32string t, std::size_t n) {
    if (t.size() > n) t.resize(n);
    return t;
}

// Matches a leading sheet prefix. Group 1 is the name inside apostrophes, with inner apostrophes
// still doubled; group 2 is a bare name. Just one of the two takes part in a match, which is how
// blatt_und_rest tells them apart. The pattern is built once, on first use.
const text::Regex& blattpraefix() {
    static const text::Regex muster(std::u32string_view(U"^(?:'((?:[^']|'')*)'|([A-Za-z0-9_.\u00C0-\u024F]+))!"));
    return muster;
}
// A single cell such as "AB12" with the letter and the row as groups. Group references such as
// "B2:D2 (3)" or "E (40)" do not match as a whole, so koepfe passes over them.
const text::Regex& einfacher_bezug() {
    static const text::Regex muster(std::u32string_view(U"^([A-Z]{1,3})([0-9]+)$"));
    return muster;
}

// The entries of one sheet pair and what they need.
class Blatteintraege {
public:
    // Keeps references only. sd has to be the element already standing in wd.sheets, and that
    // vector must not grow while this object lives; compare_workbooks therefore uses it as a
    // temporary within one statement.
    Blatteintraege(WorkbookDiff& wd, SheetDiff& sd, const Sheet& old, const Sheet& neu)
        : wd_(wd), sd_(sd), old_(old), neu_(neu) {}

    // Runs the whole sheet pair once. The collecting members below are filled on the way and never
    // reset, so an object serves for one call.
    void alle(bool beide_csv, const Blattkarten& blattkarten, const Blattnamenkarte& blattkarte,
              std::string_view sprache);

private:
    // An emptied cell held back until the whole grid has been walked, because only then is it
    // known whether its column or row has enough of them for a group entry. The letter and row are
    // those of the new side where it has them.
    struct Geleert {
        std::u32string ref, spalte;
        int zeile;
        std::u32string alt;
    };
    // A changed format signature, held back for formatgruppen for the same reason.
    struct Formatwechsel {
        std::u32string ref, spalte;
        int zeile;
        std::u32string alt, neu;
    };
    // The tally of one follow-on kind: how many cells, and the place and texts of the first one as
    // the example.
    struct Folge {
        long anzahl = 0;
        std::u32string ref, alt, neu;
    };

    WorkbookDiff& wd_;
    SheetDiff& sd_;
    const Sheet& old_;
    const Sheet& neu_;
    std::vector<Geleert> geleert_;
    std::vector<Formatwechsel> formate_;
    // Keyed by the full kind. Being an ordered map, it gives the follow-on entries in the
    // alphabetical order of their kinds, not in the order they were met.
    std::map<std::string, Folge> folgen_;

    // Appends directly to the workbook's flat list under this pair's sheet name. The last field,
    // the column header, stays empty here and is filled by koepfe at the end.
    void eintrag(std::string kind, std::u32string cell, std::u32string alt, std::u32string neu) {
        wd_.changes.push_back({sd_.name, std::move(cell), std::move(kind), std::move(alt), std::move(neu), {}});
    }
    // Takes letter and row from the same side, never mixed. With columns C/D and rows 5/7 the
    // result is "D7"; if the column has no new letter, or the row no new number, it is "C5".
    std::u32string bezug(const RowDiff& r, std::size_t k) const {
        const auto& [la, ln] = sd_.col_letters[k];
        if (r.row_new > 0 && !ln.empty()) return ln + zahl(r.row_new);
        return la + zahl(r.row_old);
    }
    void zellbefund(const CellDiff& c, const std::u32string& ref, const std::u32string& spalte, int zeile, bool bewegt);
    void formelbefund(const CellDiff& c, const std::u32string& ref);
    void folge(const CellDiff& c, const std::u32string& ref);
    void zeile(const RowDiff& r);
    void geleerte();
    void formatgruppen();
    void spalten();
    void objekte(const Blattkarten& blattkarten, const Blattnamenkarte& blattkarte);
    void jenseits(std::string_view sprache);
    void koepfe(std::size_t ab);
};

// Stripping blanks and bars at the ends removes the separators left by empty outer cells: the
// cells "", "A", "", "B" give "A |  | B". A row of blank cells thus becomes an empty text, which
// zeile uses to pass over blank inserted rows. The cut comes last.
std::u32string zeilentext(const std::vector<CellDiff>& zellen, bool alt) {
    std::vector<std::u32string> teile;
    for (const CellDiff& c : zellen) teile.push_back(alt ? c.old() : c.neu());
    return gekuerzt(text::strip(text::join(teile, U" | "), U" |"), ZEILENTEXT_HOECHSTENS);
}

// Counts cells, not words: the words_ figures of a workbook result are fed with numbers of filled
// cells.
long nicht_leere(const std::vector<CellDiff>& zellen, bool alt) {
    return static_cast<long>(
        std::count_if(zellen.begin(), zellen.end(), [&](const CellDiff& c) { return !leer(alt ? c.old() : c.neu()); }));
}

// The stripped texts only decide the kind. A vanished formula is shown against the value now in
// the cell, and a new formula against the value it replaces, so neither side is needlessly empty.
// A plain formula change keeps both texts unstripped.
void Blatteintraege::formelbefund(const CellDiff& c, const std::u32string& ref) {
    const std::u32string alt = text::strip(c.old_formula());
    const std::u32string neu = text::strip(c.new_formula());
    if (!alt.empty() && neu.empty())
        eintrag("formula_weg", ref, alt, c.neu());
    else if (alt.empty() && !neu.empty())
        eintrag("formula_neu", ref, c.old(), neu);
    else
        eintrag("formula", ref, c.old_formula(), c.new_formula());
}

// Only the first cell of a kind leaves its reference and texts; later ones just raise the count. A
// formula is preferred to the value as example text, for each side separately.
void Blatteintraege::folge(const CellDiff& c, const std::u32string& ref) {
    Folge& f = folgen_["folge_" + std::string(c.folge_art)];
    if (f.anzahl++ == 0) {
        f.ref = ref;
        f.alt = !c.old_formula().empty() ? c.old_formula() : c.old();
        f.neu = !c.new_formula().empty() ? c.new_formula() : c.neu();
    }
}

// Sorts one cell finding into an immediate entry or one of the collections. An op not named here
// yields nothing, which lets zeile pass in cells that differ only in comment or hyperlink.
void Blatteintraege::zellbefund(const CellDiff& c, const std::u32string& ref, const std::u32string& spalte, int zeile,
                                bool bewegt) {
    // Blank means empty after stripping. The order of the tests matters: filled to blank is
    // collected for grouping, blank to filled is entered as zell_ins, the rest as typ or change.
    // In a moved row an emptied cell is not collected but entered as a change at once, so it never
    // joins a column or row group.
    if (c.op == "change") {
        if (!bewegt && leer(c.neu()) && !leer(c.old()))
            geleert_.push_back({ref, spalte, zeile, c.old()});
        else if (leer(c.old()) && !leer(c.neu()))
            eintrag("zell_ins", ref, {}, c.neu());
        else
            eintrag(c.typ_wechsel ? "typ" : "change", ref, c.old(), c.neu());
    } else if (c.op == "formula") {
        formelbefund(c, ref);
    } else if (c.op == "format") {
        formate_.push_back({ref, spalte, zeile, c.old_fmt(), c.new_fmt()});
    } else if (c.op == "folge") {
        folge(c, ref);
    }
}

// Handles one grid row in two stages: first the findings of its single cells, then, for inserted
// and deleted rows, the entry for the row as a whole.
void Blatteintraege::zeile(const RowDiff& r) {
    for (std::size_t k = 0; k < r.cells.size(); ++k) {
        const CellDiff& c = r.cells[k];
        // Cells of these ops give no entry of their own; inserted and deleted rows are told as a
        // whole below. The comment and hyperlink checks come after this line, so they too apply
        // only to the remaining ops.
        if (c.op == "equal" || c.op == "insert" || c.op == "delete") continue;
        const std::u32string ref = bezug(r, k);
        const auto& [la, ln] = sd_.col_letters[k];
        zellbefund(c, ref, !ln.empty() ? ln : la, r.row_new > 0 ? r.row_new : r.row_old, false);
        if (c.old_kommentar() != c.new_kommentar()) eintrag("comment", ref, c.old_kommentar(), c.new_kommentar());
        if (c.old_hyperlink() != c.new_hyperlink()) eintrag("hyperlink", ref, c.old_hyperlink(), c.new_hyperlink());
    }
    if (r.op == "insert") {
        // The target row of a move. Only the cells altered during the move are reported, at their
        // new place; the move itself is entered from the source row, so returning here avoids a
        // second entry and keeps the row out of words_inserted.
        if (r.moved_from > 0) {
            for (const auto& [k, c] : r.move_aenderungen) {
                const std::u32string& ln = sd_.col_letters[k].second;
                zellbefund(c, ln + zahl(r.row_new), ln, r.row_new, true);
            }
            return;
        }
        const std::u32string t = zeilentext(r.cells, false);
        // An inserted row without any text gives neither an entry nor a count.
        if (t.empty()) return;
        eintrag("row_ins", zahl(r.row_new), {}, t);
        wd_.words_inserted += nicht_leere(r.cells, false);
    } else if (r.op == "delete") {
        if (r.moved_to > 0) {
            // Counted before the test for the block's first row: each row of a moved block adds
            // its filled cells, although only the first one makes the entry.
            wd_.words_moved += nicht_leere(r.cells, true);
            if (!r.move_start) return;
            std::u32string ort = zahl(r.row_old) + U" → " + zahl(r.moved_to);
            // Both ranges follow from the first row and the block size: row_old 4, moved_to 10 and
            // move_count 3 give "4–6 → 10–12". The text shown is that of the first row alone.
            if (r.move_count > 1)
                ort = zahl(r.row_old) + U"–" + zahl(r.row_old + r.move_count - 1) + U" → " + zahl(r.moved_to) + U"–" +
                      zahl(r.moved_to + r.move_count - 1);
            eintrag("row_move", ort, zeilentext(r.cells, true), r.move_count > 1 ? zahl(r.move_count) : U"");
            return;
        }
        eintrag("row_del", zahl(r.row_old), zeilentext(r.cells, true), {});
        wd_.words_deleted += nicht_leere(r.cells, true);
    }
}

// Groups in order of preference: columns first, then rows from what the columns left, then single
// cells. With a threshold of 3, emptied B2, B3, B4 and C2 give one col_clear for B with count 3
// and a zell_del for C2, as B2 is already used up and row 2 has just one cell left.
void Blatteintraege::geleerte() {
    // Marks the cells that already have an entry, so that each emptied cell is told exactly once.
    std::vector<char> erledigt(geleert_.size(), 0);
    // Groups come out in the text order of the letters, so "AA" stands before "B". The index lists
    // keep the order of the grid.
    std::map<std::u32string, std::vector<std::size_t>> nach_spalte;
    for (std::size_t k = 0; k < geleert_.size(); ++k) nach_spalte[geleert_[k].spalte].push_back(k);
    const auto werte = [&](const std::vector<std::size_t>& ks) {
        std::vector<std::u32string> w;
        for (std::size_t k : ks) w.push_back(geleert_[k].alt);
        return _werteliste(w);
    };
    for (const auto& [spalte, ks] : nach_spalte) {
        if (ks.size() < _SAMMELSCHWELLE) continue;
        const std::u32string kopf = _kopf_der_spalte(&old_, spalte);
        eintrag("col_clear", kopf.empty() ? spalte : spalte + U" (" + kopf + U")", werte(ks), zahl(static_cast<long>(ks.size())));
        for (std::size_t k : ks) erledigt[k] = 1;
    }
    // Built only after the column pass, from the cells not yet marked; built earlier, it would
    // count cells of a cleared column towards the row threshold.
    std::map<int, std::vector<std::size_t>> nach_zeile;
    for (std::size_t k = 0; k < geleert_.size(); ++k)
        if (!erledigt[k]) nach_zeile[geleert_[k].zeile].push_back(k);
    for (const auto& [z, ks] : nach_zeile) {
        if (ks.size() < _SAMMELSCHWELLE) continue;
        eintrag("row_clear", zahl(z), werte(ks), zahl(static_cast<long>(ks.size())));
        for (std::size_t k : ks) erledigt[k] = 1;
    }
    for (std::size_t k = 0; k < geleert_.size(); ++k)
        if (!erledigt[k]) eintrag("zell_del", geleert_[k].ref, geleert_[k].alt, {});
}

// Condenses the collected format changes in two passes: across a row for changes that are unique
// in their column, then down each column for all that remain. Both passes compare the difference
// of the signatures, not the signatures themselves, so cells with different formats that gained
// the same feature fall together.
void Blatteintraege::formatgruppen() {
    using Dreier = std::tuple<std::u32string, std::u32string, std::u32string>;
    using Delta = std::pair<std::set<std::u32string>, std::set<std::u32string>>;
    // Counts how often the very same change of signature occurs in a column. A change that repeats
    // down a column is better told as a column group and is kept out of the row groups.
    std::map<Dreier, long> haeufigkeit;
    for (const Formatwechsel& f : formate_) ++haeufigkeit[{f.spalte, f.alt, f.neu}];
    std::vector<char> erledigt(formate_.size(), 0);

    // Row groups: a change that occurs once in its column, with others of the same difference in its row.
    std::map<std::pair<int, Delta>, std::vector<std::size_t>> zeilengruppen;
    for (std::size_t k = 0; k < formate_.size(); ++k) {
        const Formatwechsel& f = formate_[k];
        if (haeufigkeit[{f.spalte, f.alt, f.neu}] != 1) continue;
        // Keyed by row and difference: "a;b" to "a;b;c" and "d" to "d;c" both add just c and land
        // in one group.
        zeilengruppen[{f.zeile, _formatdelta(f.alt, f.neu)}].push_back(k);
    }
    for (const auto& [schluessel, ks] : zeilengruppen) {
        if (ks.size() < _ZEILENFORMAT_MINDEST) continue;
        const Formatwechsel& erste = formate_[ks.front()];
        const Formatwechsel& letzte = formate_[ks.back()];
        // The range runs from the first to the last member in grid order and may span cells that
        // did not change: B2, D2 and E2 give "B2:E2 (3)", where the number is that of the members.
        // The signatures shown are those of the first.
        eintrag("format", erste.ref + U":" + letzte.ref + U" (" + zahl(static_cast<long>(ks.size())) + U")", erste.alt,
                erste.neu);
        for (std::size_t k : ks) erledigt[k] = 1;
    }

    // Column groups of the rest: (column, old, new) with their counts, by column and difference.
    struct Mitglied {
        long anzahl = 0;
        std::u32string ref;
    };
    // Counts what the row groups left, per column and exact change of signature, and keeps the
    // first reference of each.
    std::map<Dreier, Mitglied> rest;
    for (std::size_t k = 0; k < formate_.size(); ++k) {
        if (erledigt[k]) continue;
        const Formatwechsel& f = formate_[k];
        Mitglied& m = rest[{f.spalte, f.alt, f.neu}];
        if (m.anzahl++ == 0) m.ref = f.ref;
    }
    struct Gruppe {
        long anzahl = 0;
        // Points at a key inside rest. This holds because map nodes do not move and rest is not
        // altered once the groups are being built; rest must also outlive the groups.
        const Dreier* erstes = nullptr;
        std::u32string ref;
    };
    std::map<std::pair<std::u32string, Delta>, Gruppe> spaltengruppen;
    for (const auto& [dreier, m] : rest) {
        // Merges the exact changes of one column that share a difference and adds up their counts.
        // The signatures shown come from the member that sorts first in rest, which need not be
        // the topmost in the sheet.
        Gruppe& g = spaltengruppen[{std::get<0>(dreier), _formatdelta(std::get<1>(dreier), std::get<2>(dreier))}];
        if (!g.erstes) {
            g.erstes = &dreier;
            g.ref = m.ref;
        }
        g.anzahl += m.anzahl;
    }
    for (const auto& [schluessel, g] : spaltengruppen) {
        // A lone cell is named by its reference; 40 cells of column E become "E (40)".
        const std::u32string ort = g.anzahl == 1 ? g.ref : schluessel.first + U" (" + zahl(g.anzahl) + U")";
        eintrag("format", ort, std::get<1>(*g.erstes), std::get<2>(*g.erstes));
    }
}

void Blatteintraege::spalten() {
    // Moved columns also lack a partner letter in col_letters, or may do so. Their numbers are
    // gathered here so that einseitig leaves them out and they appear only as col_move.
    std::set<int> ziele, quellen;
    for (const auto& [a, b] : sd_.spalten_verschoben) {
        quellen.insert(a);
        ziele.insert(b);
    }
    // Columns on one side only, not moved: values and header from that side's sheet.
    const auto einseitig = [&](bool neu_seite) {
        const Sheet& blatt = neu_seite ? neu_ : old_;
        for (const auto& [la, ln] : sd_.col_letters) {
            const std::u32string& hier = neu_seite ? ln : la;
            // A letter on the other side means the column exists in both; a number among the moved
            // ones means it is told elsewhere. What passes is really inserted or deleted.
            if (!(neu_seite ? la : ln).empty() || (neu_seite ? ziele : quellen).count(spalte_zu_nummer(hier))) continue;
            const std::u32string kopf = _kopf_der_spalte(&blatt, hier);
            const std::vector<std::u32string> werte = _spaltenwerte(blatt, spalte_zu_nummer(hier));
            std::u32string liste = _werteliste(werte);
            // An entry should show something even for a column without values below its first row:
            // the header stands in, and failing that the letter.
            if (liste.empty()) liste = !kopf.empty() ? kopf : hier;
            const std::u32string ort = kopf.empty() ? hier : hier + U" (" + kopf + U")";
            if (neu_seite) {
                eintrag("col_ins", ort, {}, liste);
                // The figure counts all filled cells below the first row, also those that the
                // shortened list no longer shows.
                wd_.words_inserted += static_cast<long>(werte.size());
            } else {
                eintrag("col_del", ort, liste, werte.empty() ? U"" : zahl(static_cast<long>(werte.size())));
                wd_.words_deleted += static_cast<long>(werte.size());
            }
        }
    };
    if (sd_.n_col_ins > 0) einseitig(true);
    if (sd_.n_col_del > 0) einseitig(false);
    for (const auto& [a, b] : sd_.spalten_verschoben)
        eintrag("col_move", col_letter(a) + U" → " + col_letter(b), col_letter(a), col_letter(b));
}

// A chart's or pivot's range carried into the new coordinates and unified; only unified when that fails.
std::u32string getragen(std::u32string_view bereich, const SheetDiff& sd, const Blattkarten& blattkarten,
                        const Blattnamenkarte& blattkarte) {
    try {
        // The sheet names are brought to their new form first, because the maps in blattkarten are
        // keyed by new names. Only then are rows and columns carried over, with name_new as the
        // sheet that unprefixed references belong to, and the outcome is unified for the
        // comparison.
        return vereinheitlichen(bezuege_abbilden(_blattnamen_angleichen(bereich, blattkarte), &sd.zeilenkarte,
                                                 &sd.spaltenkarte, &blattkarten, sd.name_new));
    } catch (const std::exception&) {
        return vereinheitlichen(bereich);
    }
}

// Joins the words again with single blanks, so that chart titles differing only in line breaks or
// repeated blanks count as equal.
std::u32string leerraum_einfach(std::u32string_view t) { return text::join(text::split(t), U" "); }

// Charts and pivots are matched by their position in the sheet, up to the shorter of the two
// lists; a surplus one on either side gives no entry here.
void Blatteintraege::objekte(const Blattkarten& blattkarten, const Blattnamenkarte& blattkarte) {
    for (std::size_t k = 0; k < std::min(old_.diagramme.size(), neu_.diagramme.size()); ++k) {
        const Diagramm& a = old_.diagramme[k];
        const Diagramm& b = neu_.diagramme[k];
        std::vector<std::u32string> ba, bb;
        // Only the old ranges go through the maps; the new ones are already in new coordinates. A
        // range that merely shifted with inserted rows thus equals its counterpart and gives no
        // entry. The entry itself shows the ranges as they stand in the files.
        for (const std::u32string& r : a.bereiche) ba.push_back(getragen(r, sd_, blattkarten, blattkarte));
        for (const std::u32string& r : b.bereiche) bb.push_back(vereinheitlichen(r));
        if (ba == bb && a.typ == b.typ && leerraum_einfach(a.titel) == leerraum_einfach(b.titel)) continue;
        eintrag("chart_changed", gekuerzt(!b.titel.empty() ? b.titel : a.titel, TITEL_HOECHSTENS), _diagrammtext(a),
                _diagrammtext(b));
    }
    for (std::size_t k = 0; k < std::min(old_.pivots.size(), neu_.pivots.size()); ++k) {
        const Pivot& a = old_.pivots[k];
        const Pivot& b = neu_.pivots[k];
        // The order of the fields counts, as the lists are compared element by element. A pivot
        // that differs in its name alone is passed over.
        if (getragen(a.quelle, sd_, blattkarten, blattkarte) == vereinheitlichen(b.quelle) && a.zeilen == b.zeilen &&
            a.spalten == b.spalten && a.werte == b.werte)
            continue;
        eintrag("pivot_changed", gekuerzt(!b.name.empty() ? b.name : a.name, TITEL_HOECHSTENS), _pivottext(a),
                _pivottext(b));
    }
}

// Fills in the column headers for the entries from index ab on, that is, for those of this sheet
// pair.
void Blatteintraege::koepfe(std::size_t ab) {
    for (std::size_t k = ab; k < wd_.changes.size(); ++k) {
        ChangeRecord& c = wd_.changes[k];
        if (!_ZELLARTEN.count(c.kind) || !c.kopf.empty()) continue;
        const std::optional<text::Match> m = einfacher_bezug().fullmatch(c.cell);
        if (!m) continue;
        // A cell in row 1 is usually the header itself, so it is not given one.
        if (m->group(c.cell, 2) == U"1") continue;
        const std::u32string buchstabe = m->group(c.cell, 1);
        // The new sheet is asked first; the old one helps only when the new one has no text near
        // the top of that column.
        c.kopf = _kopf_der_spalte(&neu_, buchstabe);
        if (c.kopf.empty()) c.kopf = _kopf_der_spalte(&old_, buchstabe);
    }
}

// Beyond the limits: one entry per place that differs there, so that every such row is named
// (cell: the new rows, else the old ones; old and new: the rows on each side), or that the part
// was not read whole; and the notice on what was compared how.
void Blatteintraege::jenseits(std::string_view sprache) {
    const Jenseits& j = sd_.jenseits;
    const auto zeilen = [](int von, int bis) {
        // A start of 0 stands for no rows on that side and gives an empty text. Otherwise 7 and 7
        // give "7", and 7 and 9 give "7-9".
        if (von == 0) return std::u32string();
        return von == bis ? zahl(von) : zahl(von) + U"-" + zahl(bis);
    };
    // A part not read whole is no change: the notice says it was not compared, and the result
    // is not called identical (see compare_workbooks); the places in the rows read are named.
    for (const Jenseitsstelle& s : j.stellen) {
        const std::u32string alt = zeilen(s.von_alt, s.bis_alt), neu = zeilen(s.von_neu, s.bis_neu);
        eintrag("jenseits", neu.empty() ? alt : neu, alt, neu);
    }
    if (const std::string hinweis = grenzhinweis(sd_, sprache); !hinweis.empty())
        wd_.warnings.push_back(text::from_utf8(hinweis));
}

// Fixes the order of a pair's entries: rename, cell and row findings, groups, follow-ons, columns,
// sheet findings, rows beyond the limits, charts and pivots. The groups must come after the whole
// grid, since zeile fills the collections they work on.
void Blatteintraege::alle(bool beide_csv, const Blattkarten& blattkarten, const Blattnamenkarte& blattkarte,
                          std::string_view sprache) {
    // Two single CSV sheets are paired whatever their names, so a different name is not reported
    // as a rename there.
    if (sd_.name_old != sd_.name_new && !beide_csv) eintrag("sheet_ren", {}, sd_.name_old, sd_.name_new);
    // Taken after the rename entry, so koepfe looks only at what follows.
    const std::size_t ab = wd_.changes.size();
    for (const RowDiff& r : sd_.grid) zeile(r);
    geleerte();
    formatgruppen();
    for (const auto& [kind, f] : folgen_)
        eintrag(kind, f.anzahl > 1 ? f.ref + U" (" + zahl(f.anzahl) + U")" : f.ref, f.alt, f.neu);
    // A changed cell counts on both sides, as one taken out and one put in.
    wd_.words_inserted += sd_.n_changed;
    wd_.words_deleted += sd_.n_changed;
    spalten();
    for (const Blattbefund& b : sd_.blattbefunde) eintrag(b.kind, {}, b.old, b.neu);
    jenseits(sprache);
    // A failure among charts or pivots must not cost the rest of the comparison: it is noted,
    // entries made up to that point stay, and the run goes on.
    try {
        objekte(blattkarten, blattkarte);
    } catch (const std::exception&) {
        stille_ausnahme("spreadsheet.compare_workbooks:objekte");
    }
    // Has to come last, as it completes entries already in the list.
    koepfe(ab);
}

// The result of a sheet found on one side only: every row deleted (or inserted), letters on that side.
SheetDiff einseitig(const Sheet& s, bool alt) {
    // Builds a grid with the same shape as that of a compared pair, with row number 0 and empty
    // letters on the absent side left at that. It makes no change entries; compare_workbooks adds
    // a single one for the sheet.
    SheetDiff sd;
    sd.name = s.name;
    sd.status = alt ? "removed" : "added";
    (alt ? sd.name_old : sd.name_new) = s.name;
    // Each column is paired with 0 for the side that lacks it: for two columns of a removed sheet
    // (1,0) and (2,0), for an added one (0,1) and (0,2).
    Spaltenpaarung colmap;
    for (int k = 1; k <= static_cast<int>(s.ncols()); ++k) {
        colmap.emplace_back(alt ? k : 0, alt ? 0 : k);
        sd.col_letters.emplace_back(alt ? col_letter(k) : U"", alt ? U"" : col_letter(k));
    }
    for (std::size_t z = 0; z < s.rows.size(); ++z) {
        RowDiff& r = sd.grid.emplace_back();
        r.op = alt ? "delete" : "insert";
        (alt ? r.row_old : r.row_new) = static_cast<int>(z) + 1;
        // The cells' op must be a literal: r.op lives in the row, which moves as the grid grows.
        r.cells = _full_row(s.rows[z], colmap, alt ? "old" : "new", alt ? "delete" : "insert");
    }
    (alt ? sd.n_row_del : sd.n_row_ins) = static_cast<int>(s.rows.size());
    sd.truncated = s.truncated;
    return sd;
}

// Used for sheets on one side only, where it decides whether two workbooks without a compared cell
// still hold something.
long rasterzellen(const SheetDiff& sd) {
    long n = 0;
    for (const RowDiff& r : sd.grid) n += static_cast<long>(r.cells.size());
    return n;
}

// Text of a defined name's reference: ('sheet', rest) when it begins with a sheet prefix.
std::optional<std::pair<std::u32string, std::u32string>> blatt_und_rest(std::u32string_view bezug) {
    // Splits "'It''s'!$B$2" into the name It's and the rest "$B$2": the doubled apostrophe inside
    // quotes becomes one, a bare name is taken as it is. Text without a prefix at its start gives
    // nothing.
    const std::u32string t = text::strip(bezug);
    const std::optional<text::Match> m = blattpraefix().search(t);
    if (!m) return std::nullopt;
    std::u32string name = m->groups[0] ? text::replace(m->group(t, 1), U"''", U"'") : m->group(t, 2);
    return std::pair{std::move(name), t.substr(m->end)};
}

}  // namespace

// The share of values the two sheets have in common, with repeats counted and positions ignored.
// For x, x, y against x, y, y, z the overlap is 1 + 1 = 2 and the larger sheet has 4 values, which
// gives 0.5.
double _sheet_content_similarity(const Sheet& a, const Sheet& b) {
    const auto werte = [](const Sheet& s) {
        std::map<std::u32string, long> m;
        long n = 0;
        for (const Zeile& z : s.rows)
            for (const Cell& c : z) {
                std::u32string t = text::strip(c.value());
                if (t.empty()) continue;
                ++m[std::move(t)];
                ++n;
            }
        return std::pair{std::move(m), n};
    };
    const auto [ma, na] = werte(a);
    const auto [mb, nb] = werte(b);
    // These two cases are settled first, as the division below would otherwise be by zero for two
    // blank sheets. Two blank sheets count as alike, a blank and a filled one as wholly different.
    if (na == 0 && nb == 0) return 1.0;
    if (na == 0 || nb == 0) return 0.0;
    long gemeinsam = 0;
    for (const auto& [w, n] : ma)
        if (const auto it = mb.find(w); it != mb.end()) gemeinsam += std::min(n, it->second);
    return static_cast<double>(gemeinsam) / static_cast<double>(std::max(na, nb));
}

// Pairs by name first, so that content decides only for sheets whose name found no partner. The
// order of the result, name pairs, then the remaining old sheets, then the added ones, is also the
// order of the sheets in the comparison.
std::vector<std::pair<std::optional<std::size_t>, std::optional<std::size_t>>> _pair_sheets(const Workbook& old,
                                                                                           const Workbook& neu) {
    using Paar = std::pair<std::optional<std::size_t>, std::optional<std::size_t>>;
    std::vector<Paar> paare;
    if (old.csv && neu.csv && old.sheets.size() == 1 && neu.sheets.size() == 1) {
        // With one CSV sheet on each side there is nothing to choose, however little the two have
        // in common.
        paare.emplace_back(0, 0);
        return paare;
    }
    std::map<std::u32string, std::size_t> nach_name;
    // Names are compared without outer blanks and case. Should two new sheets share such a name,
    // the later one takes the slot and the other is left to the content pass.
    for (std::size_t j = 0; j < neu.sheets.size(); ++j) nach_name[text::lower(text::strip(neu.sheets[j].name))] = j;
    std::vector<char> vergeben(neu.sheets.size(), 0);
    std::vector<std::size_t> wartend;
    for (std::size_t i = 0; i < old.sheets.size(); ++i) {
        const auto it = nach_name.find(text::lower(text::strip(old.sheets[i].name)));
        // The second test keeps a new sheet from being given away twice when two old names fall
        // together; the later old sheet then waits for the content pass.
        if (it != nach_name.end() && !vergeben[it->second]) {
            vergeben[it->second] = 1;
            paare.emplace_back(i, it->second);
        } else {
            wartend.push_back(i);
        }
    }
    // Greedy in the order of the old sheets: each takes the best new sheet still free, and an
    // earlier choice is not revised. Every waiting sheet gives a pair, with an empty second half
    // when nothing suits.
    for (std::size_t i : wartend) {
        double beste = PAIR_THRESHOLD;
        std::optional<std::size_t> wahl;
        for (std::size_t j = 0; j < neu.sheets.size(); ++j) {
            if (vergeben[j]) continue;
            const double s = _sheet_content_similarity(old.sheets[i], neu.sheets[j]);
            // Strictly greater: a likeness exactly at the threshold is not enough, and among
            // equals the first sheet wins.
            if (s > beste) {
                beste = s;
                wahl = j;
            }
        }
        if (wahl) vergeben[*wahl] = 1;
        paare.emplace_back(i, wahl);
    }
    for (std::size_t j = 0; j < neu.sheets.size(); ++j)
        if (!vergeben[j]) paare.emplace_back(std::nullopt, j);
    return paare;
}

std::u32string _werteliste(const std::vector<std::u32string>& werte) {
    std::vector<std::u32string> teile;
    bool mehr = false;
    for (const std::u32string& w : werte) {
        std::u32string t = text::strip(w);
        if (t.empty()) continue;
        // Reached only with a further non-empty value in hand, so the "…" appears just when
        // something was really left out; trailing blanks do not trigger it.
        if (teile.size() == _HOECHSTWERTE) {
            mehr = true;
            break;
        }
        teile.push_back(std::move(t));
    }
    std::u32string liste = text::join(teile, U"; ");
    if (mehr) liste += U"; …";
    // The length limit applies to the finished list, so with long values it can also take off the
    // "…".
    return gekuerzt(std::move(liste), LISTE_HOECHSTENS);
}

// Takes the first non-empty text among the top five rows as the header, so a title row or blank
// rows above the table do not leave it empty. The displayed text goes before the raw value, and 40
// code points are kept. No sheet, or no text there, gives an empty header.
std::u32string _kopf_der_spalte(const Sheet* blatt, std::u32string_view buchstabe) {
    if (!blatt) return {};
    const int spalte = spalte_zu_nummer(buchstabe);
    for (std::size_t z = 0; z < std::min<std::size_t>(5, blatt->rows.size()); ++z) {
        const Cell& c = _cell_at(blatt->rows[z], spalte);
        const std::u32string t = text::strip(!c.disp().empty() ? c.disp() : c.value());
        if (!t.empty()) return gekuerzt(t, 40);
    }
    return {};
}

std::vector<std::u32string> _spaltenwerte(const Sheet& blatt, int spalte) {
    std::vector<std::u32string> werte;
    // Begins at the second row, the first being taken as the header, so the values and their count
    // leave it out.
    for (std::size_t z = 1; z < blatt.rows.size(); ++z) {
        const Cell& c = _cell_at(blatt.rows[z], spalte);
        std::u32string t = text::strip(!c.disp().empty() ? c.disp() : c.value());
        if (!t.empty()) werte.push_back(std::move(t));
    }
    return werte;
}

// Returns the features added and those dropped: "a;b" against "a;c" gives c as added and b as
// dropped. The order within a signature plays no part, and the result can serve as a map key
// because sets compare by content.
std::pair<std::set<std::u32string>, std::set<std::u32string>> _formatdelta(std::u32string_view alt,
                                                                           std::u32string_view neu) {
    const auto merkmale = [](std::u32string_view sig) {
        std::set<std::u32string> m;
        // An empty signature means no features at all; it is settled before splitting so that no
        // empty feature can enter the set.
        if (sig.empty()) return m;
        for (std::u32string& t : text::split(sig, U";")) m.insert(std::move(t));
        return m;
    };
    const std::set<std::u32string> a = merkmale(alt), b = merkmale(neu);
    std::set<std::u32string> hinzu, weg;
    // set_difference needs sorted ranges, which std::set provides.
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::inserter(hinzu, hinzu.end()));
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(weg, weg.end()));
    return {hinzu, weg};
}

// Gives for instance "Sales (bar): A1:A9; B1:B9". A missing title or type drops out along with its
// brackets, and with neither of them only the ranges remain.
std::u32string _diagrammtext(const Diagramm& d) {
    std::u32string kopf;
    if (!d.titel.empty() && !d.typ.empty())
        kopf = d.titel + U" (" + d.typ + U")";
    else
        kopf = !d.titel.empty() ? d.titel : d.typ;
    const std::u32string bereiche = text::join(d.bereiche, U"; ");
    return gekuerzt(kopf.empty() ? bereiche : kopf + U": " + bereiche, LISTE_HOECHSTENS);
}

// Joins the parts that are there, for instance "P: Data!A1:C9; Zeilen: Region; Werte: Sum". Empty
// field lists leave no label behind.
std::u32string _pivottext(const Pivot& p) {
    std::vector<std::u32string> teile;
    if (!p.quelle.empty()) teile.push_back(p.quelle);
    const auto feld = [&](const char32_t* wort, const std::vector<std::u32string>& felder) {
        if (!felder.empty()) teile.push_back(std::u32string(wort) + U": " + text::join(felder, U", "));
    };
    feld(U"Zeilen", p.zeilen);
    feld(U"Spalten", p.spalten);
    feld(U"Werte", p.werte);
    const std::u32string rest = text::join(teile, U"; ");
    return gekuerzt(p.name.empty() ? rest : p.name + U": " + rest, LISTE_HOECHSTENS);
}

// Tells whether a defined name changed only because its target moved. The old reference is carried
// through its sheet's maps and any renaming, and the outcome is compared with the new reference.
// Whatever cannot be settled counts as not followed, so doubt leads to a reported change.
bool _name_gefolgt(std::u32string_view alt, std::u32string_view neu, const std::vector<SheetDiff>& sheets,
                   const Blattnamenkarte& blattkarte) {
    try {
        const auto a = blatt_und_rest(alt);
        if (!a) return false;
        const auto sd = std::find_if(sheets.begin(), sheets.end(),
                                     [&](const SheetDiff& s) { return s.status == "both" && s.name_old == a->first; });
        // Only a sheet present in both workbooks, found by its old name, has maps that can carry
        // the reference.
        if (sd == sheets.end() || !sd->zeilenkarte.abbilden) return false;
        // With one row inserted above it, "$A$2" becomes "$A$3" here, and a new text of the same
        // form counts as followed.
        const std::u32string rest = bezuege_abbilden(a->second, &sd->zeilenkarte, &sd->spaltenkarte);
        // The target itself is gone, which is more than a shift.
        if (text::contains(rest, U"#REF!")) return false;
        const auto umbenannt = blattkarte.find(a->first);
        // Both sides are put together with the name in apostrophes, so quoting in the files makes
        // no difference. A sheet missing from blattkarte kept its name.
        const std::u32string erwartet =
            U"'" + (umbenannt != blattkarte.end() ? umbenannt->second : a->first) + U"'!" + rest;
        const auto n = blatt_und_rest(neu);
        if (!n) return false;
        const std::u32string tatsaechlich = U"'" + n->first + U"'!" + n->second;
        const auto ohne_dollar = [](const std::u32string& t) { return text::upper(text::replace(t, U"$", U"")); };
        const auto dollar = [](const std::u32string& t) { return std::count(t.begin(), t.end(), U'$'); };
        // Case is ignored, and the number of dollar signs must agree: "$A$3" against "A3" is a
        // change made by hand to the name, not a shift.
        return ohne_dollar(erwartet) == ohne_dollar(tatsaechlich) && dollar(erwartet) == dollar(tatsaechlich);
    } catch (const std::exception&) {
        return false;
    }
}

// Works in passes that build on each other: pair the sheets, compare each pair, recheck references
// between sheets, write the entries, then compare names, sheet order and macros, and finally work
// out the totals. An entry's place in the list follows from this order.
WorkbookDiff compare_workbooks(const Workbook& old, const Workbook& neu, const Optionen& optionen) {
    WorkbookDiff wd;
    wd.optionen = optionen;
    wd.uncached = old.uncached + neu.uncached > 0;
    // If one side comes without formulas, formulas are left out of the comparison on both, as each
    // would otherwise look removed or added.
    wd.no_formulas = old.no_formulas || neu.no_formulas;
    const auto paare = _pair_sheets(old, neu);
    Blattnamenkarte blattkarte;
    // Holds only the pairs whose names differ, old name to new; a difference in case alone is
    // included, as pairing ignores case.
    for (const auto& [i, j] : paare)
        if (i && j && old.sheets[*i].name != neu.sheets[*j].name) blattkarte[old.sheets[*i].name] = neu.sheets[*j].name;

    std::vector<std::optional<SheetDiff>> verglichen(paare.size());
    Blattkarten karten;
    for (std::size_t p = 0; p < paare.size(); ++p) {
        const auto& [i, j] = paare[p];
        if (!i || !j) continue;
        const Sheet& a = old.sheets[*i];
        const Sheet& b = neu.sheets[*j];
        const std::u32string name = a.name == b.name ? b.name : a.name + U" / " + b.name;
        SheetDiff sd = _compare_sheets(a, b, name, wd.no_formulas, optionen, blattkarte);
        sd.name_old = a.name;
        sd.name_new = b.name;
        // The maps are copied under the new sheet name before sd is moved away. The later passes
        // find them by that name.
        karten[b.name] = Blattkarte{sd.zeilenkarte, sd.spaltenkarte};
        verglichen[p] = std::move(sd);
    }
    // Needs a loop of its own: a formula on the first sheet may refer to the last, whose maps
    // exist only once all pairs have been compared.
    if (!wd.no_formulas)
        for (auto& sd : verglichen)
            if (sd) _fremdbezuege_nachpruefen(*sd, karten, blattkarte);

    const bool beide_csv = old.csv && neu.csv;
    for (std::size_t p = 0; p < paare.size(); ++p) {
        const auto& [i, j] = paare[p];
        if (verglichen[p]) {
            // The result is moved to its final place first and the entries are written against
            // that element; the reference is not used after the next sheet is added.
            SheetDiff& sd = wd.sheets.emplace_back(std::move(*verglichen[p]));
            Blatteintraege(wd, sd, old.sheets[*i], neu.sheets[*j])
                .alle(beide_csv, karten, blattkarte, optionen.meldungssprache);
        } else if (i) {
            // A sheet on one side gives one entry with its name, and its rows add nothing to the
            // words_ figures.
            const Sheet& s = old.sheets[*i];
            wd.sheets.push_back(einseitig(s, true));
            wd.changes.push_back({s.name, {}, "sheet_del", s.name, {}, {}});
        } else {
            const Sheet& s = neu.sheets[*j];
            wd.sheets.push_back(einseitig(s, false));
            wd.changes.push_back({s.name, {}, "sheet_add", {}, s.name, {}});
        }
    }

    // The union of both name lists, so each name is handled once and in sorted order.
    std::set<std::u32string> namen;
    for (const auto& [n, b] : old.namen) namen.insert(n);
    for (const auto& [n, b] : neu.namen) namen.insert(n);
    for (const std::u32string& n : namen) {
        const auto a = old.namen.find(n);
        const auto b = neu.namen.find(n);
        if (a != old.namen.end() && b != neu.namen.end()) {
            if (a->second == b->second) continue;
            // Runs against wd.sheets, where the compared pairs have been moved by now; verglichen
            // no longer holds usable results.
            const bool gefolgt = _name_gefolgt(a->second, b->second, wd.sheets, blattkarte);
            wd.changes.push_back({{}, n, gefolgt ? "folge_name" : "name_change", a->second, b->second, {}});
        } else if (b != neu.namen.end()) {
            wd.changes.push_back({{}, n, "name_add", {}, b->second, {}});
        } else {
            wd.changes.push_back({{}, n, "name_del", a->second, {}, {}});
        }
    }

    try {
        // Both lists use the new names, so a rename alone does not look like a new order. Added
        // and removed sheets are left out, as they shift the positions without any sheet being
        // moved.
        std::vector<std::pair<std::size_t, std::u32string>> nach_alt, nach_neu;
        for (const auto& [i, j] : paare) {
            if (!i || !j) continue;
            nach_alt.emplace_back(*i, neu.sheets[*j].name);
            nach_neu.emplace_back(*j, neu.sheets[*j].name);
        }
        if (nach_alt.size() >= 2) {
            // Sorting by index gives the order within each workbook: A, B, C in the old one and C,
            // A, B in the new one are entered as "A, B, C" and "C, A, B".
            std::sort(nach_alt.begin(), nach_alt.end());
            std::sort(nach_neu.begin(), nach_neu.end());
            std::vector<std::u32string> alt_folge, neu_folge;
            for (const auto& e : nach_alt) alt_folge.push_back(e.second);
            for (const auto& e : nach_neu) neu_folge.push_back(e.second);
            if (alt_folge != neu_folge)
                wd.changes.push_back({{}, {}, "sheet_order", gekuerzt(text::join(alt_folge, U", "), LISTE_HOECHSTENS),
                                      gekuerzt(text::join(neu_folge, U", "), LISTE_HOECHSTENS), {}});
        }
    } catch (const std::exception&) {
        stille_ausnahme("spreadsheet.compare_workbooks:blattfolge");
    }
    if (old.makro_pruefsumme != neu.makro_pruefsumme)
        wd.changes.push_back({{}, U"vbaProject.bin", "makro_changed", text::from_utf8(old.makro_pruefsumme),
                              text::from_utf8(neu.makro_pruefsumme), {}});

    // A part beyond the limits that was not read whole is neither a change nor identical.
    wd.nicht_verglichen = std::any_of(wd.sheets.begin(), wd.sheets.end(),
                                      [](const SheetDiff& sd) { return !sd.jenseits.vollstaendig; });
    // Follow-on entries also stand in the change list, so a pair with nothing but consequences is
    // not identical.
    wd.identical = wd.changes.empty() && !wd.nicht_verglichen;
    // Cells beyond the limits count by their digests (see Jenseits).
    long gesamt = 0, gleich = 0, einseitige = 0;
    for (const SheetDiff& sd : wd.sheets) {
        if (sd.status != "both") {
            // Sheets on one side are kept out of the share while any cell was compared; they
            // matter only in the last branch below.
            einseitige += rasterzellen(sd);
            continue;
        }
        gesamt += sd.jenseits.zellen;
        gleich += sd.jenseits.gleich;
        for (const RowDiff& r : sd.grid) {
            gesamt += static_cast<long>(r.cells.size());
            // Source and target row of a move are both in the grid and both count as wholly equal,
            // so moving a row does not lower the share.
            if (r.moved_to > 0 || r.moved_from > 0) {
                gleich += static_cast<long>(r.cells.size());
                continue;
            }
            // Inserted and deleted rows have raised the total above and add nothing to the equal
            // cells, which is how they lower the share.
            if (r.op != "equal" && r.op != "pair") continue;
            // Follow-on cells count as equal: with 10 cells, 8 equal, 1 follow-on and 1 changed,
            // the share is 90.
            gleich += std::count_if(r.cells.begin(), r.cells.end(),
                                    [](const CellDiff& c) { return c.op == "equal" || c.op == "folge"; });
        }
    }
    // Without a compared cell the share is that of the removed and added sheets, whose cells all
    // differ: 100 only when neither workbook holds a cell.
    if (gesamt > 0)
        wd.similarity = 100.0 * static_cast<double>(gleich) / static_cast<double>(gesamt);
    else
        wd.similarity = einseitige == 0 ? 100.0 : 0.0;
    return wd;
}

WorkbookDiff compare_files(const std::filesystem::path& path_old, const std::filesystem::path& path_new,
                           const Optionen& optionen) {
    // Resets the display language and the collected unknown keys however the function is left,
    // also when reading a file throws; otherwise they would reach into the next comparison.
    struct Zuruecksetzen {
        ~Zuruecksetzen() {
            anzeigesprache_setzen("");
            _schluessel_unbekannt().clear();
        }
    };
    // Reduces a tag such as "DE-at" to "de". An empty option stays empty, and the hints below then
    // fall back to German.
    std::string sprache = optionen.sprache.substr(0, 2);
    for (char& c : sprache)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Also cleared at the start, so that names left by other callers do not turn up as hints of
    // this pair.
    _schluessel_unbekannt().clear();
    const Zuruecksetzen zuruecksetzen;
    anzeigesprache_setzen(sprache);
    const Workbook alt = read_workbook(path_old, optionen.rundung, optionen.meldungssprache);
    const Workbook neu = read_workbook(path_new, optionen.rundung, optionen.meldungssprache);
    WorkbookDiff wd = compare_workbooks(alt, neu, optionen);
    try {
        // Copied into a set, so each name gives one hint and the hints come in sorted order.
        const std::set<std::u32string> unbekannt(_schluessel_unbekannt().begin(), _schluessel_unbekannt().end());
        for (const std::u32string& name : unbekannt)
            wd.hinweise.push_back(
                text::from_utf8(tr("xl_schluessel_unbekannt", sprache.empty() ? "de" : sprache, {{"text", text::to_utf8(name)}})));
    } catch (const std::exception&) {
        // A hint that cannot be put into words is dropped and noted; the finished comparison is
        // still returned.
        stille_ausnahme("spreadsheet.compare_files:schluessel_hinweis");
    }
    // The ODS reader takes no formats: a pair that differs only there is identical here, and the
    // reader is told so.
    if (kleine_endung(path_old) == ".ods" || kleine_endung(path_new) == ".ods")
        wd.hinweise.push_back(text::from_utf8(tr("xl_ods_ohne_formate", sprache.empty() ? "de" : sprache)));
    return wd;
}

}  // namespace quarvel::spreadsheet

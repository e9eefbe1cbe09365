// One sheet pair: the cell comparison of paired rows, sheet properties, row moves and
// renumbering, and the stages of the sheet comparison.
#include <gtest/gtest.h>

#include "quarvel/spreadsheet/vergleich.hpp"
#include "tests/spreadsheet/blattbau.hpp"

using namespace quarvel::spreadsheet;
using quarvel::testing::blatt;
using quarvel::testing::liste;
using quarvel::testing::zahl;
using quarvel::testing::zelle;

namespace {

// The maps of a sheet of n rows into which one row was inserted before old row `vor` (1-based),
// and the identity of c columns.
Positionskarte eingefuegt_vor(int vor, int n) {
    Zeilenpaarung p;
    for (int i = 0; i < n; ++i) p.emplace_back(i, i + 1 >= vor ? i + 1 : i);
    return _zeilenkarte(p, n, n + 1);
}
Positionskarte gleiche_zeilen(int n) {
    Zeilenpaarung p;
    for (int i = 0; i < n; ++i) p.emplace_back(i, i);
    return _zeilenkarte(p, n, n);
}
Spaltenpaarung gleiche_spalten(int c) {
    Spaltenpaarung s;
    for (int k = 1; k <= c; ++k) s.emplace_back(k, k);
    return s;
}

struct Zellfall {
    const char* was;
    std::vector<std::u32string> alt, neu;
    int zeile_alt, zeile_neu;
    bool eingefuegt;  // a row was inserted above row 5; otherwise every row kept its place
    std::string_view op, folge_art;
};

}  // namespace

TEST(Zellvergleich, FormulasValuesAndFollowOnChanges) {
    const std::vector<Zellfall> faelle = {
        {"references carried along after an insertion", {U"2", U"3", U"=C5*D5|6"}, {U"2", U"3", U"=C6*D6|6"}, 5, 6, true,
         "folge", "bezug"},
        {"the same formula in an unchanged sheet", {U"2", U"3", U"=A5*B5|6"}, {U"2", U"3", U"=A5*B5|6"}, 5, 5, false,
         "equal", ""},
        {"the same formula with a new stored result", {U"2", U"3", U"=A5*B5|6"}, {U"2", U"4", U"=A5*B5|8"}, 5, 5, false,
         "folge", "neuberechnet"},
        {"=B7 kept its text below an inserted row", {U"1", U"2", U"=B7|2"}, {U"1", U"2", U"=B7|2"}, 7, 8, true, "formula",
         ""},
        {"a formula replaced by a number", {U"1", U"2", U"=A5+B5|3"}, {U"1", U"2", U"3"}, 5, 5, false, "formula", ""},
        {"the number 5 against the text 5", {U"5", U"x", U"y"}, {U"'5", U"x", U"y"}, 5, 5, false, "change", ""},
    };
    for (const Zellfall& f : faelle) {
        const Positionskarte zk = f.eingefuegt ? eingefuegt_vor(5, 12) : gleiche_zeilen(12);
        const Positionskarte sk = _spaltenkarte(gleiche_spalten(3), 3, 3);
        const Zellvergleich wie{&zk, &sk, false, nullptr};
        Zeilenzaehlung z;
        const auto zellen = _diff_pair_row(blatt({f.alt}).rows[0], blatt({f.neu}).rows[0], gleiche_spalten(3),
                                           f.zeile_alt, f.zeile_neu, wie, z);
        const CellDiff& c = f.op == "change" ? zellen[0] : zellen[2];
        EXPECT_EQ(c.op, f.op) << f.was;
        EXPECT_EQ(c.folge_art, f.folge_art) << f.was;
    }
    // The type-change flag, the counts and both texts of every cell.
    Zeilenzaehlung z;
    const auto zellen = _diff_pair_row(blatt({{U"5", U"=A1|5"}}).rows[0], blatt({{U"'5", U"=A1|5"}}).rows[0],
                                       gleiche_spalten(2), 1, 1, {}, z);
    EXPECT_TRUE(zellen[0].typ_wechsel);
    EXPECT_EQ(zellen[0].old(), U"5");
    EXPECT_EQ(zellen[0].neu(), U"5");
    EXPECT_EQ(zellen[1].new_formula(), U"=A1");
    EXPECT_EQ(z.changed, 1);
}

TEST(Zellvergleich, FormatsCommentsHyperlinksAndColumns) {
    Sheet a = blatt({{U"=A2*2|4", U"7", U"x"}});
    Sheet n = blatt({{U"=A2*2|4", U"7", U"x", U"neu"}});
    n.rows[0][0].set_fmt(U"b");
    a.rows[0][1].set_kommentar(U"Hinweis");
    a.rows[0][2].set_kommentar(U"alt");
    n.rows[0][2].set_hyperlink(U"#Blatt2!A1");
    Zeilenzaehlung z;
    const auto zellen = _diff_pair_row(a.rows[0], n.rows[0], {{1, 1}, {2, 2}, {3, 3}, {0, 4}}, 1, 1, {}, z);
    EXPECT_EQ(zellen[0].op, "format");
    EXPECT_EQ(zellen[0].new_fmt(), U"b");
    EXPECT_EQ(zellen[1].op, "kommentar");
    EXPECT_EQ(zellen[1].old_kommentar(), U"Hinweis");
    EXPECT_EQ(zellen[2].op, "kommentar");  // comment and hyperlink both differ: the comment shows
    EXPECT_EQ(zellen[2].new_hyperlink(), U"#Blatt2!A1");
    EXPECT_EQ(zellen[3].op, "colins");
    EXPECT_EQ(zellen[3].neu(), U"neu");
    EXPECT_EQ(z.format, 1);
    EXPECT_EQ(z.kommentar, 2);
    EXPECT_EQ(z.hyperlink, 1);
    EXPECT_EQ(z.changed, 0);

    // A formula saved without its result (a workbook written by a program) is content: a fill
    // added to it is a format change, as on a value cell; an empty cell's fill is none.
    Sheet fa = blatt({{U"=E207*F207", U""}});
    Sheet fn = blatt({{U"=E207*F207", U""}});
    fn.rows[0][0].set_fmt(U"fFFFF00");
    fn.rows[0][1].set_fmt(U"fFFFF00");
    Zeilenzaehlung zf;
    const auto formel = _diff_pair_row(fa.rows[0], fn.rows[0], {{1, 1}, {2, 2}}, 207, 207, {}, zf);
    EXPECT_EQ(formel[0].op, "format");
    EXPECT_EQ(formel[0].new_fmt(), U"fFFFF00");
    EXPECT_EQ(formel[1].op, "equal");
    EXPECT_EQ(zf.format, 1);
}

TEST(Zellvergleich, RenamedSheetsInFormulas) {
    const Blattnamenkarte umbenannt{{U"Data", U"Input"}, {U"Alt", U"Mein Blatt"}};
    EXPECT_EQ(_blattnamen_angleichen(U"=Data!B2+'Alt'!C3+Other!A1+XData!A1", umbenannt),
              U"=Input!B2+'Mein Blatt'!C3+Other!A1+XData!A1");
    EXPECT_EQ(_blattnamen_angleichen(U"=Alt!A1", umbenannt), U"='Mein Blatt'!A1");
    const Zellvergleich wie{nullptr, nullptr, false, &umbenannt};
    Zeilenzaehlung z;
    const auto zellen =
        _diff_pair_row(blatt({{U"=Data!B2|1"}}).rows[0], blatt({{U"=Input!B2|1"}}).rows[0], {{1, 1}}, 2, 2, wie, z);
    EXPECT_EQ(zellen[0].op, "folge");
    EXPECT_EQ(zellen[0].folge_art, "bezug");
}

TEST(Zellvergleich, RowAndColumnMaps) {
    const Positionskarte zk = _zeilenkarte({{0, 0}, {1, -1}, {2, 1}, {-1, 2}, {3, 3}}, 4, 4);
    EXPECT_EQ(zk(1), 1);
    EXPECT_EQ(zk(2), std::nullopt);  // deleted
    EXPECT_EQ(zk(3), 2);
    EXPECT_EQ(zk(9), 9);  // beyond the sheet: follows the shift at its end
    EXPECT_TRUE(zk.monoton);
    EXPECT_FALSE(zk.identitaet);
    EXPECT_EQ(zk.bereich, 4);
    const Positionskarte sk = _spaltenkarte({{2, 1}, {1, 2}, {0, 3}}, 2, 3);
    EXPECT_FALSE(sk.monoton);
    EXPECT_EQ(sk(3), 4);
    const Positionskarte leer = _zeilenkarte({}, 0, 0);
    EXPECT_TRUE(leer.monoton && leer.identitaet);
}

TEST(Blatteigenschaften, FindingsInNewCoordinates) {
    const Positionskarte zk = eingefuegt_vor(3, 20);
    const Positionskarte sk = _spaltenkarte({{1, 1}, {0, 2}, {2, 3}, {3, 4}, {4, 5}}, 4, 5);
    std::vector<std::vector<std::u32string>> zeilen;
    for (int i = 1; i <= 21; ++i) zeilen.push_back({U"Zeile " + zahl(i), U"b" + zahl(i), U"c" + zahl(i), U"d"});
    Sheet a = blatt(zeilen), n = blatt(zeilen);
    a.zeilen_versteckt = {5};
    n.zeilen_versteckt = {6, 12};                 // 5 followed the insertion to 6; 12 is new
    a.merges = {{1, 1, 1, 3}, {2, 1, 2, 2}};      // A1:C1 -> A1:D1 through the inserted column
    n.merges = {{1, 1, 1, 4}, {2, 1, 2, 4}};      // A2:B2 grew to A2:D2
    a.spaltenbreiten = {{2, 20.0}};                // column B (new C) lost its width
    n.breite_standard = 8.43;
    a.gueltigkeit = {{U"B2:B10", U"list: ja,nein"}};
    n.gueltigkeit = {{U"C2:C20", U"list: ja,nein"}};  // carried to C2:C11 it still differs in range
    n.objekte = {{"diagramme", 1}};
    n.schutz = true;
    SheetDiff sd;
    _blatteigenschaften_vergleichen(sd, a, n, zk, sk, true);
    const std::vector<Blattbefund> erwartet = {
        {"protect", U"0", U"1"},
        {"row_hidden", {}, U"12 (12: Zeile 12 | b12 | c12)"},
        {"col_width", U"C: 20", U"C: 8.43"},
        {"merge_add", {}, U"A2:D2"},
        {"merge_del", U"A2:C2", {}},
        {"objekt_diagramme", U"0", U"1"},
        {"validation", U"C2:C11: list: ja,nein", U"C2:C20: list: ja,nein"},
    };
    EXPECT_EQ(sd.blattbefunde, erwartet);
    EXPECT_EQ(sd.n_masse, 1);

    SheetDiff ohne_masse;
    _blatteigenschaften_vergleichen(ohne_masse, a, n, zk, sk, false);
    EXPECT_EQ(ohne_masse.n_masse, 0);
    EXPECT_EQ(ohne_masse.blattbefunde.size(), erwartet.size() - 1);
}

TEST(Blatteigenschaften, TextsOfRowsRangesAndSizes) {
    EXPECT_EQ(_bereichstext({3, 4, 5, 9}), U"3-5, 9");
    EXPECT_EQ(_bereichstext({}), U"");
    std::vector<std::vector<std::u32string>> zeilen;
    for (int i = 1; i <= 9; ++i) zeilen.push_back({U"", U"  Wert " + zahl(i) + U"  ", U"x", U"y", U"z"});
    const Sheet s = blatt(zeilen);
    EXPECT_EQ(_zeilen_mit_inhalt({1, 2, 3, 4, 5, 6, 7}, s),
              U"1-7 (1: Wert 1 | x | y; 2: Wert 2 | x | y; 3: Wert 3 | x | y; 4: Wert 4 | x | y; 5: Wert 5 | x | y; "
              U"6: Wert 6 | x | y; …)");
    EXPECT_EQ(_zeilen_mit_inhalt({40}, s), U"40");
    SheetDiff sd;
    _masse_vergleichen(sd, "col_width", {{2, 20.0}}, {}, _spaltenkarte(gleiche_spalten(3), 3, 3), 0.0, 0.0, 3,
                       [](int k) { return col_letter(k); });
    ASSERT_EQ(sd.blattbefunde.size(), 1u);
    EXPECT_EQ(sd.blattbefunde[0].neu, U"B: {standard}");
    SheetDiff klein;
    _masse_vergleichen(klein, "row_height", {{1, 15.0}}, {{1, 15.04}}, gleiche_zeilen(3), 0.0, 0.0, 3,
                       [](int k) { return zahl(k); });
    EXPECT_TRUE(klein.blattbefunde.empty());
}

TEST(Verschiebungen, RunningNumbers) {
    const auto f = [](std::initializer_list<const char32_t*> t) { return std::vector<std::u32string>(t.begin(), t.end()); };
    EXPECT_TRUE(_ist_folge(f({U"Nr", U"1", U"2", U"3", U"4", U"5", U"", U"Summe"})));
    EXPECT_TRUE(_ist_folge(f({U"7", U"8", U"9", U"10", U" 11 "})));
    EXPECT_FALSE(_ist_folge(f({U"1", U"2", U"3", U"Text", U"5", U"6"})));
    EXPECT_FALSE(_ist_folge(f({U"1", U"2", U"3", U"4"})));
    EXPECT_FALSE(_ist_folge(f({U"1", U"2", U"4", U"5", U"6"})));
    EXPECT_FALSE(_ist_folge(f({U"100", U"250", U"80", U"90", U"12"})));

    // A numbered list with a total row: one row inserted after row 3 renumbers the rest.
    auto alt = liste(10);
    alt.push_back({U"", U"Summe", U"=SUM(C2:C11)|4000"});
    auto neu = alt;
    neu.insert(neu.begin() + 4, {U"4", U"Neuer Posten", U"999"});
    for (std::size_t r = 5; r <= 11; ++r) neu[r][0] = zahl(static_cast<long>(r));
    neu.back()[2] = U"=SUM(C2:C12)|4999";
    const SheetDiff sd = _compare_sheets(blatt(alt), blatt(neu), U"Blatt");
    EXPECT_EQ(sd.n_row_ins, 1);
    EXPECT_EQ(sd.n_changed, 0);
    EXPECT_EQ(sd.n_folge, 8);  // seven renumbered rows and the recalculated total
    int nummer = 0;
    for (const RowDiff& r : sd.grid)
        if (!r.cells.empty() && r.cells[0].folge_art == "nummer") ++nummer;
    EXPECT_EQ(nummer, 7);
}

TEST(Verschiebungen, MovedRowsAndBlocks) {
    // Rows 4 to 6 moved below row 10, and one amount changed in a moved row.
    const auto alt = liste(10);
    auto neu = alt;
    std::vector<std::vector<std::u32string>> block(neu.begin() + 4, neu.begin() + 7);
    neu.erase(neu.begin() + 4, neu.begin() + 7);
    neu.insert(neu.end(), block.begin(), block.end());
    const std::u32string betrag = neu.back()[2] + U"0";  // still similar enough for a move
    neu.back()[2] = betrag;
    const SheetDiff sd = _compare_sheets(blatt(alt), blatt(neu), U"Blatt");
    EXPECT_EQ(sd.n_row_move, 3);
    EXPECT_EQ(sd.n_move_blocks, 1);
    EXPECT_EQ(sd.n_row_ins, 0);
    EXPECT_EQ(sd.n_row_del, 0);
    EXPECT_EQ(sd.n_changed, 1);
    const RowDiff* start = nullptr;
    const RowDiff* ziel = nullptr;
    for (const RowDiff& r : sd.grid) {
        if (r.op == "delete" && r.move_start) start = &r;
        if (r.op == "insert" && r.moved_from == 7) ziel = &r;
    }
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->row_old, 5);
    EXPECT_EQ(start->moved_to, 9);
    EXPECT_EQ(start->move_count, 3);
    ASSERT_NE(ziel, nullptr);
    ASSERT_EQ(ziel->move_aenderungen.size(), 1u);
    EXPECT_EQ(ziel->move_aenderungen[0].first, 2u);
    EXPECT_EQ(ziel->move_aenderungen[0].second.neu(), betrag);
}

TEST(Verschiebungen, MovedRowWithOwnRowFormulasAndRenumbering) {
    // Old row 3 moved to the end (row 8); its formula refers to its own row; the running
    // numbers in between were renumbered.
    std::vector<std::vector<std::u32string>> alt{{U"Nr", U"Menge", U"Preis", U"Summe"}};
    for (int i = 1; i <= 7; ++i) {
        const std::u32string z = zahl(i + 1);
        alt.push_back({zahl(i), zahl(i * 3), zahl(i * 11), U"=B" + z + U"*C" + z + U"|" + zahl(i * 33 * i)});
    }
    std::vector<std::vector<std::u32string>> neu{alt[0]};
    for (int i : {1, 3, 4, 5, 6, 7, 2}) neu.push_back(alt[static_cast<std::size_t>(i)]);
    for (std::size_t r = 1; r < neu.size(); ++r) {
        const std::u32string z = zahl(static_cast<long>(r) + 1);
        neu[r][0] = zahl(static_cast<long>(r));
        neu[r][3] = U"=B" + z + U"*C" + z + U"|" + neu[r][3].substr(neu[r][3].find(U'|') + 1);
    }
    const SheetDiff sd = _compare_sheets(blatt(alt), blatt(neu), U"Blatt");
    EXPECT_EQ(sd.n_row_move, 1);
    EXPECT_EQ(sd.n_changed, 0);
    EXPECT_EQ(sd.n_formula, 0);
    for (const RowDiff& r : sd.grid) {
        if (r.op == "delete") {
            EXPECT_EQ(std::pair(r.row_old, r.moved_to), std::pair(3, 8));
        }
        if (r.op == "insert") {
            EXPECT_EQ(r.moved_from, 3);
            ASSERT_EQ(r.move_aenderungen.size(), 1u);  // the running number, a follow-on change
            EXPECT_EQ(r.move_aenderungen[0].second.folge_art, "nummer");
        }
    }
}

TEST(Verschiebungen, TooManyCombinationsSeekNoMoves) {
    SheetDiff sd;
    const Sheet a = blatt(std::vector<std::vector<std::u32string>>(150, {U"x"}));
    const Sheet n = blatt(std::vector<std::vector<std::u32string>>(300, {U"x"}));
    for (int i = 1; i <= 150; ++i) sd.grid.push_back({"delete", i, 0, _full_row(a.rows[0], {{1, 1}}, "old", "delete")});
    for (int j = 1; j <= 300; ++j) sd.grid.push_back({"insert", 0, j, _full_row(n.rows[0], {{1, 1}}, "new", "insert")});
    _detect_row_moves(sd, a, n, {{1, 1}}, {}, {});
    EXPECT_EQ(sd.n_row_move, 0);
}

TEST(Blattvergleich, StagesOfOnePair) {
    // Identical sheets: every row equal, nothing counted.
    const Sheet l = blatt(liste(8));
    const SheetDiff gleich = _compare_sheets(l, l, U"Blatt");
    EXPECT_TRUE(gleich.unchanged());
    EXPECT_TRUE(std::all_of(gleich.grid.begin(), gleich.grid.end(), [](const RowDiff& r) { return r.op == "equal"; }));

    // An empty old sheet: every row inserted, no column counted as inserted.
    const SheetDiff neu = _compare_sheets(blatt({}), l, U"Blatt");
    EXPECT_EQ(neu.n_row_ins, 9);
    EXPECT_EQ(neu.n_col_ins, 0);

    // An excluded column takes no part at all.
    auto geaendert = liste(8);
    for (std::size_t r = 1; r < geaendert.size(); ++r) geaendert[r][2] = U"0";
    Optionen ohne_betrag;
    ohne_betrag.ausschluss = {U"betrag"};
    const SheetDiff ausgeschlossen = _compare_sheets(l, blatt(geaendert), U"Blatt", false, ohne_betrag);
    EXPECT_TRUE(ausgeschlossen.unchanged());
    EXPECT_EQ(ausgeschlossen.col_letters.size(), 2u);
}

TEST(Blattvergleich, KeyColumnChoice) {
    std::vector<std::vector<std::u32string>> zeilen{{U"Pos", U"Invoice", U"Betrag"}};
    for (int i = 1; i <= 7; ++i) zeilen.push_back({zahl(i), U"R-" + zahl(100 + i * 7), zahl(i * 100)});
    const Sheet s = blatt(zeilen);
    const Spaltenpaarung sp = gleiche_spalten(3);
    _schluessel_unbekannt().clear();
    EXPECT_EQ(_schluesselspalte_nach_wunsch(s, s, sp, U" invoice "), std::optional<std::size_t>(1));
    EXPECT_EQ(_schluesselspalte_nach_wunsch(s, s, sp, U"c"), std::optional<std::size_t>(2));
    const auto gewaehlt = _schluesselwerte(s, s, sp, U"invoice");
    ASSERT_TRUE(gewaehlt);
    EXPECT_EQ(gewaehlt->first[1], U"R-107");
    // A choice that names no column: noted, and the automatic choice (the invoice numbers) stands.
    const auto automatisch = _schluesselwerte(s, s, sp, U"Kunde");
    ASSERT_TRUE(automatisch);
    EXPECT_EQ(automatisch->first[1], U"R-107");
    EXPECT_EQ(_schluessel_unbekannt(), std::vector<std::u32string>{U"Kunde"});
    EXPECT_TRUE(_schluesselwerte(s, s, sp, U"  "));
    EXPECT_EQ(_schluessel_unbekannt().size(), 1u);
    // Sheets of five rows have no key column, even when one is chosen.
    const Sheet kurz = blatt({zeilen.begin(), zeilen.begin() + 5});
    EXPECT_FALSE(_schluesselwerte(kurz, kurz, sp, U"invoice"));
    _schluessel_unbekannt().clear();
}

TEST(Blattvergleich, SwappedNeighboursBecomeAMove) {
    // Two partners of the same build changed places while their shares also changed.
    std::vector<std::vector<std::u32string>> alt{{U"Partner", U"Ort", U"Anteil", U"Betrag"}};
    for (int i = 1; i <= 8; ++i)
        alt.push_back({U"Partner " + zahl(i), U"Ort " + zahl(i), zahl(i * 5), U"=C" + zahl(i + 1) + U"*1000|" + zahl(i * 5000)});
    const Sheet a = blatt(alt);
    auto neu = alt;
    std::swap(neu[6], neu[7]);
    neu[6][3] = U"=C7*1000|35000";
    neu[7][3] = U"=C8*1000|30000";
    const Sheet n = blatt(neu);
    Zeilenpaarung gerade;
    for (int i = 0; i <= 8; ++i) gerade.emplace_back(i, i);
    const Zeilenpaarung aufgeloest = _umstellungen_aufloesen(gerade, a, n, gleiche_spalten(4), false, {});
    Zeilenpaarung erwartet(gerade.begin(), gerade.begin() + 6);
    erwartet.insert(erwartet.end(), {{6, -1}, {7, 6}, {-1, 7}, {8, 8}});
    EXPECT_EQ(aufgeloest, erwartet);
    EXPECT_EQ(_umstellungen_aufloesen(gerade, a, n, gleiche_spalten(4), true, {}), gerade);  // not with key values

    const SheetDiff sd = _compare_sheets(a, n, U"Blatt");
    EXPECT_EQ(sd.n_row_move, 1);
    EXPECT_EQ(sd.n_changed, 0);
}

TEST(Blattvergleich, MergedRangesOnTheGrid) {
    SheetDiff sd;
    sd.grid = {{"equal", 1, 1, {}}, {"equal", 2, 2, {}}, {"delete", 3, 0, {}}, {"equal", 4, 3, {}}, {"equal", 5, 4, {}}};
    Sheet n;
    n.merges = {{1, 1, 2, 2}, {2, 1, 3, 1}, {3, 2, 4, 3}};
    _map_merges(sd, n, gleiche_spalten(3));
    // 2-3 has a deleted row shown between: not placed.
    EXPECT_EQ(sd.merges_grid, (std::vector<std::array<int, 4>>{{0, 0, 2, 2}, {3, 1, 2, 2}}));
}

// A range merged over empty columns of a one-column sheet (a title over A1:C1) is placed on the
// grid with its three columns: the grid shows the columns of the merged ranges, empty on both
// sides, paired and never reported as inserted.
TEST(Blattvergleich, AMergeOverEmptyColumnsKeepsItsWidthOnTheGrid) {
    const Sheet a = blatt({{U"Titel"}, {U"1"}, {U"2"}});
    Sheet n = a;
    n.merges = {{1, 1, 1, 3}};
    const WorkbookDiff d = compare_workbooks(quarvel::testing::mappe({a}), quarvel::testing::mappe({n}));
    ASSERT_EQ(d.sheets.size(), 1u);
    const SheetDiff& sd = d.sheets[0];
    EXPECT_EQ(sd.col_letters.size(), 3u);
    EXPECT_EQ(sd.merges_grid, (std::vector<std::array<int, 4>>{{0, 0, 1, 3}}));
    std::vector<std::string> arten;
    for (const ChangeRecord& c : d.changes) arten.push_back(c.kind);
    EXPECT_EQ(arten, std::vector<std::string>{"merge_add"});
}

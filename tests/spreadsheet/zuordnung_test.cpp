// Column alignment, the similarity measures and the row matching of a sheet pair.
#include <gtest/gtest.h>

#include "quarvel/spreadsheet/tabellen_zuordnung.hpp"
#include "quarvel/spreadsheet/vergleich.hpp"
#include "tests/spreadsheet/blattbau.hpp"

using namespace quarvel::spreadsheet;
using quarvel::testing::blatt;
using quarvel::testing::zahl;
using quarvel::testing::zelle;
using Paare = std::vector<std::pair<int, int>>;

TEST(Spaltenabgleich, ExamplesOfTheAlignment) {
    struct Fall {
        const char* was;
        std::vector<std::vector<std::u32string>> alt, neu;
        Spaltenpaarung erwartet;
    };
    // 80 rows whose amounts all changed under a kept header.
    std::vector<std::vector<std::u32string>> betrag_alt{{U"Name", U"Betrag"}}, betrag_neu{{U"Name", U"Betrag"}};
    for (int i = 1; i < 80; ++i) {
        betrag_alt.push_back({U"Person " + zahl(i), zahl(i)});
        betrag_neu.push_back({U"Person " + zahl(i), zahl(1000 + i)});
    }
    const std::vector<Fall> faelle = {
        {"two sheets without columns", {}, {}, {}},
        {"no columns against three", {}, {{U"a", U"b", U"c"}}, {{0, 1}, {0, 2}, {0, 3}}},
        {"one row each: every column pairs", {{U"x", U"y", U"z"}}, {{U"p", U"q", U"r"}}, {{1, 1}, {2, 2}, {3, 3}}},
        {"a column inserted before Name",
         {{U"Name", U"Betrag"}, {U"Anna", U"10"}, {U"Bernd", U"20"}, {U"Clara", U"30"}},
         {{U"Nr", U"Name", U"Betrag"}, {U"1", U"Anna", U"10"}, {U"2", U"Bernd", U"20"}, {U"3", U"Clara", U"30"}},
         {{0, 1}, {1, 2}, {2, 3}}},
        {"header rescue: every value below a kept header changed", betrag_alt, betrag_neu, {{1, 1}, {2, 2}}},
        {"a sum over a shifted range keeps its column",
         {{U"a", U"b", U"=SUM(A1:A9)|3"}, {U"c", U"d", U"=SUM(A2:A9)|4"}, {U"e", U"f", U"=SUM(A3:A9)|5"}},
         {{U"n", U"a", U"b", U"=SUM(B1:B9)|7"}, {U"m", U"c", U"d", U"=SUM(B2:B9)|8"}, {U"o", U"e", U"f", U"=SUM(B3:B9)|9"}},
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
    };
    for (const Fall& f : faelle) EXPECT_EQ(_align_columns(blatt(f.alt), blatt(f.neu)), f.erwartet) << f.was;
    EXPECT_EQ(_zuordnungswert(zelle(U"=SUM(A1:A9)|3")), _zuordnungswert(zelle(U"=SUM(B1:B9)|5")));
    EXPECT_EQ(_formelgeruest(U"=LOG10(Blatt2!A1:B5)+'Mein Blatt'!$C$3"), U"=#(#)+#");
}

TEST(Spaltenabgleich, MovedColumnsAreFoundAndPutInPlace) {
    // C's contents now stand in column A; A and B shifted to B and C.
    std::vector<std::vector<std::u32string>> alt{{U"Stadt", U"Menge", U"Code"}}, neu{{U"Code", U"Stadt", U"Menge"}};
    const std::vector<std::u32string> staedte = {U"Bern", U"Genf", U"Basel", U"Chur", U"Sitten"};
    for (std::size_t i = 0; i < staedte.size(); ++i) {
        const std::u32string menge = zahl(static_cast<long>(i) * 7 + 3), code = U"K-" + zahl(static_cast<long>(i) * 13 + 101);
        alt.push_back({staedte[i], menge, code});
        neu.push_back({code, staedte[i], menge});
    }
    const Sheet a = blatt(alt), n = blatt(neu);
    const Spaltenpaarung ausrichtung = _align_columns(a, n);
    EXPECT_EQ(ausrichtung, (Spaltenpaarung{{0, 1}, {1, 2}, {2, 3}, {3, 0}}));
    SheetDiff sd;
    _spaltenverschiebungen(sd, a, n, ausrichtung);
    EXPECT_EQ(sd.spalten_verschoben, (std::vector<std::pair<int, int>>{{3, 1}}));
    EXPECT_EQ(_colmap_mit_verschiebungen(ausrichtung, sd.spalten_verschoben), (Spaltenpaarung{{3, 1}, {1, 2}, {2, 3}}));
}

TEST(Spaltenabgleich, ExcludedColumnsByLetterOrHeader) {
    const Sheet a = blatt({{U"Name", U"b", U"Wert"}, {U"x", U"y", U"z"}});
    const Sheet n = blatt({{U"Name", U"B", U"Wert"}, {U"x", U"y", U"z"}});
    const Spaltenpaarung alle{{1, 1}, {2, 2}, {3, 3}};
    EXPECT_EQ(_ohne_ausgeschlossene(alle, a, n, {U" B "}), (Spaltenpaarung{{1, 1}, {3, 3}}));
    EXPECT_EQ(_ohne_ausgeschlossene(alle, a, n, {U"wert", U""}), (Spaltenpaarung{{1, 1}, {2, 2}}));
    EXPECT_EQ(_ohne_ausgeschlossene(alle, a, n, {U"a", U"b", U"c"}), alle);  // all would go: none goes
    EXPECT_EQ(_ohne_ausgeschlossene(alle, a, n, {U"  "}), alle);
}

TEST(Aehnlichkeit, RowsColumnsAndMoves) {
    const Spaltenpaarung drei{{1, 1}, {2, 2}, {3, 3}};
    // Berlin -> Bern: lengths pass (2 x 4 / 10), r = 0.8, (1 + 1 + 0.8 x 0.8) / 3.
    EXPECT_NEAR(_row_similarity(blatt({{U"A", U"B", U"Berlin"}}).rows[0], blatt({{U"A", U"B", U"Bern"}}).rows[0], drei),
                0.88, 1e-12);
    // Narrow rows stay pairable; a wide row of three unrelated values returns an early bound.
    EXPECT_EQ(_row_similarity(blatt({{U"x"}}).rows[0], blatt({{U"y"}}).rows[0], {{1, 1}}), 0.5);
    EXPECT_LT(_row_similarity(blatt({{U"Apfel", U"Birne", U"Kirsche"}}).rows[0],
                              blatt({{U"Zebra", U"Quokka", U"Yak"}}).rows[0], drei),
              0.5);
    // A formula doubling B5 in row 5 and one doubling B9 in row 9: equal as a move.
    const Spaltenpaarung zwei{{1, 1}, {2, 2}};
    EXPECT_EQ(_verschiebungs_aehnlichkeit(blatt({{U"7", U"=B5*2|14"}}).rows[0], blatt({{U"7", U"=B9*2|14"}}).rows[0],
                                          zwei, 5, 9, {}),
              1.0);
    // A running-number column is skipped.
    EXPECT_EQ(_verschiebungs_aehnlichkeit(blatt({{U"3", U"x"}}).rows[0], blatt({{U"8", U"x"}}).rows[0], zwei, 3, 8, {0}),
              1.0);
    // Columns of one or two rows are never judged dissimilar.
    EXPECT_EQ(_col_similarity({U"a"}, {U"b"}), 0.5);
    EXPECT_EQ(_col_similarity({U"Kopf", U"1", U"2", U"3"}, {U"Kopf", U"1", U"2", U"3"}), 1.0);
    // The character cache keeps (a, b) and (b, a) apart.
    const std::size_t vorher = _aehnlichkeit_vorrat_groesse();
    const double ab = _zeichenaehnlichkeit(U"Vorratstest eins", U"Vorratstest zwei");
    EXPECT_EQ(_zeichenaehnlichkeit(U"Vorratstest zwei", U"Vorratstest eins"), ab);
    EXPECT_EQ(_aehnlichkeit_vorrat_groesse(), vorher + 2);
    EXPECT_EQ(_zeichenaehnlichkeit(U"abc", U"xyz"), 0.0);  // the cheap bound says no
}

TEST(Zeilenzuordnung, ExamplesOfTheMatching) {
    const auto f = [](std::initializer_list<const char32_t*> t) { return std::vector<std::u32string>(t.begin(), t.end()); };
    struct Fall {
        const char* was;
        std::vector<std::u32string> a, b;
        Paare erwartet;
    };
    const std::vector<Fall> faelle = {
        {"no old rows", {}, f({U"x", U"y", U"z"}), {{-1, 0}, {-1, 1}, {-1, 2}}},
        {"a row inserted in the middle", f({U"a", U"b", U"c", U"d"}), f({U"a", U"b", U"n", U"c", U"d"}),
         {{0, 0}, {1, 1}, {-1, 2}, {2, 3}, {3, 4}}},
        {"two rows swapped: the second old row anchors", f({U"x", U"y"}), f({U"y", U"x"}), {{0, -1}, {1, 0}, {-1, 1}}},
        {"repeated rows around an anchor", f({U"r", U"r", U"u", U"r"}), f({U"r", U"u", U"r", U"r"}),
         {{0, 0}, {1, -1}, {2, 1}, {-1, 2}, {3, 3}}},
    };
    for (const Fall& c : faelle) EXPECT_EQ(zeilen_zuordnen(c.a, c.b), c.erwartet) << c.was;

    // Identical sequences never ask for a similarity.
    int fragen = 0;
    const std::vector<std::u32string> gleich = f({U"a", U"b", U"a", U"c"});
    EXPECT_EQ(zeilen_zuordnen(gleich, gleich, [&](int, int) { return ++fragen, 1.0; }), (Paare{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(fragen, 0);

    // A changed row without anchors is paired by similarity; one below 0.5 stands opposite its
    // neighbour as a new-only and an old-only row.
    EXPECT_EQ(zeilen_zuordnen(f({U"a", U"p", U"b"}), f({U"a", U"q", U"b"}), [](int, int) { return 0.7; }),
              (Paare{{0, 0}, {1, 1}, {2, 2}}));
    EXPECT_EQ(zeilen_zuordnen(f({U"a", U"p", U"b"}), f({U"a", U"q", U"b"}), [](int, int) { return 0.2; }),
              (Paare{{0, 0}, {-1, 1}, {1, -1}, {2, 2}}));

    // 10 old against 600 new rows without anchors: the corner lies outside the band.
    std::vector<std::u32string> zehn, sechshundert;
    for (int i = 0; i < 10; ++i) zehn.push_back(U"alt" + zahl(i));
    for (int i = 0; i < 600; ++i) sechshundert.push_back(U"neu" + zahl(i));
    const Paare band = zeilen_zuordnen(zehn, sechshundert, [](int, int) { return 1.0; });
    EXPECT_EQ(band.size(), 610u);
    EXPECT_EQ(std::count_if(band.begin(), band.end(), [](auto p) { return p.first >= 0 && p.second >= 0; }), 0);
}

TEST(Zeilenzuordnung, KeyValuesGiveCandidates) {
    // A list re-sorted by another column: every row changed a little (no equal fingerprints), the
    // keys find the partners; rows outside the largest rising set stay one-sided.
    const std::vector<std::u32string> a{U"k1|x", U"k2|x", U"k3|x", U"k4|x"};
    const std::vector<std::u32string> b{U"k2|y", U"k1|y", U"k3|y", U"k4|y"};
    const std::vector<std::u32string> ka{U"k1", U"k2", U"k3", U"k4"}, kb{U"k2", U"k1", U"k3", U"k4"};
    EXPECT_EQ(zeilen_zuordnen(a, b, [](int, int) { return 0.0; }, &ka, &kb),
              (Paare{{0, -1}, {1, 0}, {-1, 1}, {2, 2}, {3, 3}}));
    // Empty keys pair nothing.
    const std::vector<std::u32string> leer{U"", U"", U"", U""};
    EXPECT_EQ(zeilen_zuordnen(a, b, [](int, int) { return 0.0; }, &leer, &leer),
              (Paare{{-1, 0}, {0, -1}, {-1, 1}, {1, -1}, {-1, 2}, {2, -1}, {-1, 3}, {3, -1}}));
}

TEST(Zeilenzuordnung, KeyColumnChoice) {
    const auto spalte = [](std::vector<std::u32string> w) {
        w.insert(w.begin(), U"Kopf");
        return w;
    };
    const auto codes = spalte({U"A7", U"B2", U"C9", U"D4", U"E1", U"F6"});
    const auto nummern = spalte({U"3", U"1", U"2", U"5", U"4", U"6"});  // a running number in any order
    const auto luecken = spalte({U"x", U"", U"", U"y", U"z", U"w"});
    EXPECT_TRUE(_ist_laufende_nummer({U"3", U"1", U"2", U"5", U"4"}));
    EXPECT_FALSE(_ist_laufende_nummer({U"1", U"2", U"4"}));
    EXPECT_FALSE(_ist_laufende_nummer({U"1", U"2"}));
    EXPECT_EQ(schluesselspalte({nummern, codes}, {nummern, codes}), std::optional<std::size_t>(1));
    EXPECT_EQ(schluesselspalte({luecken, nummern}, {luecken, nummern}), std::nullopt);
    // Two equally good columns: the left one.
    EXPECT_EQ(schluesselspalte({luecken, nummern, codes, codes}, {luecken, nummern, codes, codes}),
              std::optional<std::size_t>(2));
    // Fewer than five values below the header, or too little overlap: none.
    EXPECT_EQ(schluesselspalte({spalte({U"a", U"b", U"c", U"d"})}, {spalte({U"a", U"b", U"c", U"d"})}), std::nullopt);
    EXPECT_EQ(schluesselspalte({codes}, {spalte({U"Q1", U"Q2", U"Q3", U"Q4", U"A7", U"B2"})}), std::nullopt);
    // The longest rising subsequence keeps the later of two swapped candidates.
    EXPECT_EQ(_laengste_steigende({{0, 1}, {1, 0}}), (Paare{{1, 0}}));
    EXPECT_EQ(_laengste_steigende({{0, 2}, {1, 0}, {2, 1}, {3, 3}}), (Paare{{1, 0}, {2, 1}, {3, 3}}));
}

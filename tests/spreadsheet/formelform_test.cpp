/*
 * Exercises the formula helpers, from the scanner that finds cell references up to the decision
 * whether two formulas mean the same. The scanner hands each reference to a callback and puts the
 * returned text in its place. Shifting applies one offset to relative references, while mapping
 * looks up new rows and columns in position maps, which may differ per sheet. The equivalence
 * table at the end combines these ideas: it compares formulas by their own positions, through
 * maps, or strictly.
 */
#include "quarvel/spreadsheet/formelform.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"

namespace {

using namespace quarvel::spreadsheet;
using quarvel::text::to_utf8;

// Old rows from `ab` on move down by one (a row inserted before it); the old sheet has `bereich` rows.
Positionskarte eingefuegt_vor(int ab, int bereich = 0) {
    Positionskarte k;
    // With ab = 5, row 4 stays 4 and row 5 becomes 6. This map never returns an empty optional,
    // which would stand for a deleted row.
    k.abbilden = [ab](int n) -> std::optional<int> { return n >= ab ? n + 1 : n; };
    k.monoton = true;
    k.bereich = bereich;
    return k;
}

TEST(Formelform, ColumnLettersBothWays) {
    // The pairs sit where a letter is added: there is no zero digit, so 26 is Z, 27 is AA, and 703
    // = 1*676 + 1*26 + 1 is AAA.
    for (auto [n, s] : std::vector<std::pair<int, std::u32string>>{{1, U"A"}, {26, U"Z"}, {27, U"AA"}, {256, U"IV"},
                                                                     {702, U"ZZ"}, {703, U"AAA"}, {16384, U"XFD"}}) {
        EXPECT_EQ(nummer_zu_spalte(n), s);
        EXPECT_EQ(col_letter(n), s);
        EXPECT_EQ(spalte_zu_nummer(quarvel::text::lower(s)), n);
    }
    EXPECT_EQ(nummer_zu_spalte(0), U"");
    EXPECT_EQ(col_letter(-3), U"");
}

TEST(Formelform, TheScannerFindsOnlyRealReferences) {
    const auto bezuege = [](std::u32string_view f) {
        std::vector<std::string> gefunden;
        _durchlaufen(f, [&](const Bezug& b) {
            gefunden.push_back(to_utf8(b.blatt.value_or(U"")) + "!" + to_utf8(bezug_text(b)));
            return std::u32string(U"#");
        }, true);
        return gefunden;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(bezuege(U"=LOG10(A1)"), (V{"!A1"}));
    // UST is column 14710 and so a real cell. The others fall outside the grid: four letters, row
    // 1048577, column 16385 and row 0.
    EXPECT_EQ(bezuege(U"=UST2024+MWST2024+A1048577+XFE1+A0"), (V{"!UST2024"}));
    EXPECT_EQ(bezuege(U"=\"A1\"&A1"), (V{"!A1"}));
    // The sheet prefix carries over to the second end of the range but not to the next operand.
    EXPECT_EQ(bezuege(U"=Blatt2!A1:B5+C3"), (V{"Blatt2!A1", "Blatt2!B5", "!C3"}));
    EXPECT_EQ(bezuege(U"='Umsatz ''24'!$A$1*SUM(A:A)"), (V{"Umsatz '24!$A$1"}));
    EXPECT_EQ(bezuege(U"=Tabelle1[[#This Row],[Betrag]]*B2"), (V{"!B2"}));
    EXPECT_EQ(bezuege(U"='[Mappe2.xlsx]Blatt1'!A1"), (V{"[Mappe2.xlsx]Blatt1!A1"}));
    EXPECT_EQ(_durchlaufen(U"=SUM( a1 : b2 )&\"x\"", [](const Bezug&) { return std::u32string(U"R"); }),
              U"=SUM( R : R )&\"x\"");
}

TEST(Formelform, RelativeFormAndShifting) {
    EXPECT_EQ(nach_r1c1(U"=C5*D5", 5, 5), U"=R[0]C[-2]*R[0]C[-1]");
    EXPECT_EQ(nach_r1c1(U"=$A$1", 9, 9), U"=R1C1");
    // Row 1 seen from row 2 gives R[-1], and column A seen from column 2 gives C[-1]; the parts
    // marked with $ keep their absolute number.
    EXPECT_EQ(nach_r1c1(U"=$A1+A$1", 2, 2), U"=R[-1]C1+R1C[-1]");
    EXPECT_EQ(verschieben(U"=A2*2", 1, 0), U"=A3*2");
    EXPECT_EQ(verschieben(U"=$A$2*2", 2, 0), U"=$A$2*2");
    EXPECT_EQ(verschieben(U"=SUM(A1:B2)&\"A1\"", 1, 1), U"=SUM(B2:C3)&\"A1\"");
    // Row 1 moved up by one would be row 0, so the reference becomes an error.
    EXPECT_EQ(verschieben(U"=A1", -1, 0), U"=#REF!");
}

TEST(Formelform, MappingThroughRowAndColumnMaps) {
    const Positionskarte zeilen = eingefuegt_vor(5);
    EXPECT_EQ(bezuege_abbilden(U"=SUM(E2:E7)", &zeilen, nullptr), U"=SUM(E2:E8)");
    // Old row 3 has no entry and counts as deleted, while row 4 moves to 3. Unlike shifting,
    // mapping moves absolute references too.
    const Positionskarte geloescht = Positionskarte::tabelle({{1, 1}, {2, 2}, {4, 3}});
    EXPECT_EQ(bezuege_abbilden(U"=A3+1", &geloescht, nullptr), U"=#REF!+1");
    EXPECT_EQ(bezuege_abbilden(U"=A4+$B$4", &geloescht, nullptr), U"=A3+$B$3");
    // Another sheet follows its own maps; a sheet of another workbook never matches.
    Blattkarten blaetter;
    blaetter[U"Daten"] = Blattkarte{eingefuegt_vor(1), std::nullopt};
    EXPECT_EQ(bezuege_abbilden(U"=daten!A1+A1+'[Mappe2.xlsx]Daten'!A1+Sonst!A1", nullptr, nullptr, &blaetter, U"Haupt"),
              U"=daten!A2+A1+'[Mappe2.xlsx]Daten'!A1+Sonst!A1");
    EXPECT_EQ(bezuege_abbilden(U"=Haupt!A5", &zeilen, nullptr, &blaetter, U"haupt"), U"=Haupt!A6");
}

TEST(Formelform, Normalisation) {
    EXPECT_EQ(vereinheitlichen(U"= sum( a1 : a2 )"), vereinheitlichen(U"=SUM(A1:A2)"));
    EXPECT_EQ(vereinheitlichen(U"='Umsatz'!A1"), vereinheitlichen(U"=Umsatz!a1"));
    EXPECT_EQ(vereinheitlichen(U"='Umsatz 2024'!a1"), U"='UMSATZ 2024'!A1");
    // The quotes must stay here, since a bare A1 would read as a cell.
    EXPECT_EQ(vereinheitlichen(U"='A1'!B2"), U"='A1'!B2");
    EXPECT_EQ(vereinheitlichen(U"=T[[#This Row], [Betrag]]"), U"=T[[#THIS ROW],[BETRAG]]");
    EXPECT_NE(vereinheitlichen(U"=\"ab\""), vereinheitlichen(U"=\"AB\""));
    EXPECT_EQ(vereinheitlichen(U""), U"");
}

TEST(Formelform, EquivalenceCases) {
    const Positionskarte zeilen = eingefuegt_vor(5, 600);
    const Positionskarte spalten = Positionskarte::tabelle({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    struct Fall {
        const char* name;
        std::u32string alt, neu;
        Gleichbedeutend wie;
        bool erwartet;
    };
    Gleichbedeutend positionen;
    // Seen from E5 and E6, both formulas multiply the cells two and one columns to the left.
    positionen.lage_alt = std::pair{5, 5};
    positionen.lage_neu = std::pair{6, 5};
    Gleichbedeutend karte;
    karte.zeilenkarte = &zeilen;
    // Copied after the row map is set, so the strict cases use it too. B7 should then have become
    // B8, whereas row 1000 lies past the 600 used rows and may stay.
    Gleichbedeutend streng = karte;
    streng.spaltenkarte = &spalten;
    streng.streng = true;
    const std::vector<Fall> faelle = {
        {"both empty", U"", U"", {}, true},
        {"one empty", U"=A1", U"", {}, false},
        {"relative form", U"=C5*D5", U"=C6*D6", positionen, true},
        {"no maps no positions", U"=C5*D5", U"=C6*D6", {}, false},
        {"range grows", U"=SUM(E2:E7)", U"=SUM(E2:E8)", karte, true},
        {"strict, reference not moved", U"=A3", U"=A3", streng, true},
        {"strict, reference should have moved", U"=B7", U"=B7", streng, false},
        {"not strict keeps literal equality", U"=B7", U"=B7", karte, true},
        {"strict beyond the used range", U"=SUM(E2:E1000)", U"=SUM(E2:E1000)", streng, true},
        {"blanks and case", U"= sum( a1 : a2 )", U"=SUM(A1:A2)", {}, true},
        {"literal blanks matter", U"=\"a  b\"", U"=\"a b\"", {}, false},
    };
    for (const Fall& f : faelle) EXPECT_EQ(gleichbedeutend(f.alt, f.neu, f.wie), f.erwartet) << f.name;
}

}  // namespace

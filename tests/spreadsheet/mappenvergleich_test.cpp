// The workbook comparison: sheet pairing, the change list and its counts, the similarity, the
// format descriptions and the common view of results.
#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/spreadsheet/mappenansicht.hpp"
#include "quarvel/spreadsheet/vergleich.hpp"
#include "tests/spreadsheet/blattbau.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel::spreadsheet;
using quarvel::testing::blatt;
using quarvel::testing::liste;
using quarvel::testing::mappe;
using quarvel::testing::zahl;

namespace {

// The change list as "kind | sheet | cell | old | new" lines.
std::vector<std::string> zeilen(const WorkbookDiff& d) {
    // One string per record, in the order of d.changes, so that the tests below pin the order of
    // the entries as well as their contents. An empty field leaves its two blanks standing: a
    // deleted sheet reads "sheet_del | Old |  | Old | ", with a blank at the end.
    std::vector<std::string> z;
    for (const ChangeRecord& c : d.changes)
        z.push_back(c.kind + " | " + quarvel::text::to_utf8(c.sheet) + " | " + quarvel::text::to_utf8(c.cell) + " | " +
                    quarvel::text::to_utf8(c.old) + " | " + quarvel::text::to_utf8(c.neu));
    return z;
}

}  // namespace

TEST(Mappenvergleich, IdenticalAndRenamed) {
    // The same object stands on both sides, so an entry here could come from nothing but the
    // comparison itself.
    const Workbook w = mappe({blatt(liste(5), U"Data")});
    const WorkbookDiff gleich = compare_workbooks(w, w);
    EXPECT_TRUE(gleich.identical);
    EXPECT_TRUE(gleich.changes.empty());
    EXPECT_EQ(gleich.similarity, 100.0);

    const WorkbookDiff umbenannt = compare_workbooks(w, mappe({blatt(liste(5), U"Input")}));
    // A pair of sheets whose names differ carries both names in the sheet field, "Data / Input";
    // the cell field stays empty because the entry concerns the whole sheet.
    EXPECT_EQ(zeilen(umbenannt), std::vector<std::string>{"sheet_ren | Data / Input |  | Data | Input"});
    // Two CSV files under different names: no rename.
    Workbook a = mappe({blatt(liste(5), U"a")}), b = mappe({blatt(liste(5), U"b")});
    // The flag is set on both sides. With it the differing names a and b yield no sheet_ren entry
    // and the workbooks count as identical, although the same contents without the flag gave a
    // rename above.
    a.csv = b.csv = true;
    EXPECT_TRUE(compare_workbooks(a, b).identical);
}

TEST(Mappenvergleich, SheetsPairedByNameThenByContent) {
    // Ten values each; three or five of them shared.
    const auto werte = [](int gemeinsam, const std::u32string& rest) {
        std::vector<std::vector<std::u32string>> z;
        // One cell per row: the first `gemeinsam` rows read g0, g1 and so on, the others take the
        // prefix. werte(3, U"n") gives g0 to g2 and n3 to n9; werte(10, U"") has no row left for
        // the prefix.
        for (int i = 0; i < 10; ++i) z.push_back({i < gemeinsam ? U"g" + zahl(i) : rest + zahl(i)});
        return z;
    };
    // Three of ten shared values are too few for a pair, so the old sheet is reported as deleted
    // and the new one as added. Five of ten, in the next comparison, are enough. The two cases
    // fence in the threshold from both sides without fixing its exact value.
    const WorkbookDiff getrennt =
        compare_workbooks(mappe({blatt(werte(10, U""), U"Old")}), mappe({blatt(werte(3, U"n"), U"New")}));
    EXPECT_EQ(zeilen(getrennt), (std::vector<std::string>{"sheet_del | Old |  | Old | ", "sheet_add | New |  |  | New"}));
    const WorkbookDiff gepaart =
        compare_workbooks(mappe({blatt(werte(10, U""), U"Old")}), mappe({blatt(werte(5, U"n"), U"New")}));
    // The size is asserted first because the next line indexes sheets[0]; with no pair the test
    // has to stop here.
    ASSERT_EQ(gepaart.sheets.size(), 1u);
    EXPECT_EQ(gepaart.sheets[0].name, U"Old / New");
    // The limits of the measure: two empty sheets count as equal, while an empty sheet against a
    // filled one shares nothing.
    EXPECT_EQ(_sheet_content_similarity(blatt({}), blatt({})), 1.0);
    EXPECT_EQ(_sheet_content_similarity(blatt({}), blatt({{U"x"}})), 0.0);

    // Name pairs first (case and blanks ignored), then content partners, then the rest.
    const Workbook alt = mappe({blatt({{U"a"}}, U"Eins"), blatt(werte(10, U""), U"Zwei"), blatt({{U"q"}}, U"Drei")});
    // The new sheets stand in a different order from their partners, so pairing by position would
    // fail. " eins " belongs to "Eins" by name although their contents b and a differ, and
    // "Andere" matches "Zwei" by its ten values.
    const Workbook neu = mappe({blatt(werte(10, U""), U"Andere"), blatt({{U"b"}}, U" eins "), blatt({{U"z"}}, U"Vier")});
    using P = std::pair<std::optional<std::size_t>, std::optional<std::size_t>>;
    // The first index points into the old workbook and the second into the new one; nullopt marks
    // a sheet without a partner. The pairs follow the old order, and the added sheet "Vier" comes
    // last.
    EXPECT_EQ(_pair_sheets(alt, neu), (std::vector<P>{{0, 1}, {1, 0}, {2, std::nullopt}, {std::nullopt, 2}}));
}

TEST(Mappenvergleich, CellEntriesAndGroups) {
    // Column D (Amount): five cells emptied; B2:D2 bold; column E bold in 8 rows; one formula
    // replaced by its value; one type change; one comment.
    std::vector<std::vector<std::u32string>> alt{{U"Name", U"Ort", U"Menge", U"Amount", U"Preis", U"Formel"}};
    // Index i is sheet row i + 1, because the header takes row 1. A formula cell is written as
    // formula, bar, result: i = 1 gives "=C2*2|2", where C2 holds 1.
    for (int i = 1; i <= 8; ++i)
        alt.push_back({U"Name " + zahl(i), U"Ort " + zahl(i), zahl(i), zahl(i * 10), zahl(i * 3),
                       U"=C" + zahl(i + 1) + U"*2|" + zahl(i * 2)});
    auto neu = alt;
    // Indices 2 to 6 are sheet rows 3 to 7, so column D loses 20, 30, 40, 50 and 60. Five emptied
    // cells in one column are gathered into one col_clear entry that lists the old values and
    // gives the count as its new value.
    for (int r = 2; r <= 6; ++r) neu[static_cast<std::size_t>(r)][3] = U"";
    // F9 keeps its result 16 and loses the formula "=C9*2", so the entry has to be formula_weg and
    // not a changed value.
    neu[8][5] = zahl(16);
    // The leading apostrophe makes the cell text. Both sides show 7, and just the type differs,
    // which is why the expected typ entry reads "7 | 7".
    neu[7][2] = U"'7";
    Sheet a = blatt(alt, U"S"), n = blatt(neu, U"S");
    // Formats are set on the finished sheet, since the strings given to blatt carry the contents.
    // Row index 1 with columns 1 to 3 is B2:D2, and the next loop covers E2 to E9. The first is
    // reported as a range, the second as a whole column with its eight cells.
    for (int c = 1; c <= 3; ++c) n.rows[1][static_cast<std::size_t>(c)].set_fmt(U"b");
    for (int r = 1; r <= 8; ++r) n.rows[static_cast<std::size_t>(r)][4].set_fmt(U"b");
    n.rows[3][0].set_kommentar(U"geprüft");
    const WorkbookDiff d = compare_workbooks(mappe({a}), mappe({n}));
    EXPECT_EQ(zeilen(d), (std::vector<std::string>{
                             "comment | S | A4 |  | geprüft",
                             "typ | S | C8 | 7 | 7",
                             "formula_weg | S | F9 | =C9*2 | 16",
                             "col_clear | S | D (Amount) | 20; 30; 40; 50; 60 | 5",
                             "format | S | B2:D2 (3) |  | b",
                             "format | S | E (8) |  | b",
                         }));
    // Entry 1 is the type change in C8; kopf holds the header of its column. n_changed below
    // equals the six entries listed above, so a grouped entry counts once there, whereas the
    // similarity counts single cells.
    EXPECT_EQ(d.changes[1].kopf, U"Menge");
    EXPECT_EQ(d.sheets[0].n_changed, 6);
    EXPECT_EQ(d.words_inserted, 6);
    EXPECT_FALSE(d.identical);
    // 9 rows of 6 cells; unequal: 5 emptied, 1 type change, 1 formula, 11 formats, 1 comment.
    EXPECT_NEAR(d.similarity, 100.0 * (54 - 19) / 54, 1e-9);

    // Two emptied cells are two entries.
    auto zwei = alt;
    // These are D3 and D4, holding 20 and 30. The pair stays below the number at which emptied
    // cells of a column are merged, the counterpart to the five cells above.
    zwei[2][3] = zwei[3][3] = U"";
    EXPECT_EQ(zeilen(compare_workbooks(mappe({blatt(alt, U"S")}), mappe({blatt(zwei, U"S")}))),
              (std::vector<std::string>{"zell_del | S | D3 | 20 | ", "zell_del | S | D4 | 30 | "}));
}

TEST(Mappenvergleich, FilledEmptiedFormulaLinkAndObjectEntries) {
    // Eight columns of distinct contents; row 4 loses three cells, E5 is filled, a value becomes a
    // formula, a formula changes, a link is set; one chart changes its type, one only the blanks
    // of its title, and a pivot table its value field.
    std::vector<std::vector<std::u32string>> alt{{U"Name", U"Ort", U"Menge", U"Preis", U"Notiz", U"Code", U"Satz", U"Tag"}};
    // Two places are prepared for later changes: i = 4 leaves E5 empty so that it can be filled,
    // and i = 6 puts a formula into G7 whose result 12 is twice the 6 in C7.
    for (int i = 1; i <= 8; ++i)
        alt.push_back({U"Name " + zahl(i), U"Ort " + zahl(i), zahl(i), zahl(i * 10), i == 4 ? U"" : U"N" + zahl(i),
                       U"K" + zahl(i * 11), i == 6 ? U"=C7*2|12" : zahl(i * 3), U"T" + zahl(i)});
    auto neu = alt;
    // B4, D4 and F4 held "Ort 3", 30 and K33. They do not touch each other but lie in one row, so
    // they become one row_clear entry with the count 3.
    neu[3][1] = neu[3][3] = neu[3][5] = U"";
    neu[4][4] = U"neu";
    // G6 held the plain value 15, and the new formula gives 15 as well (C6 is 5). The result is
    // equal, so the entry rests on the formula alone and shows the old value against it.
    neu[5][6] = U"=C6*3|15";
    // Here the result changes too, from 12 to 24. One entry is expected for the cell, with the two
    // formulas in it and not the two results.
    neu[6][6] = U"=C7*4|24";
    Sheet a = blatt(alt, U"S"), n = blatt(neu, U"S");
    n.rows[7][0].set_hyperlink(U"https://example.org/7");
    // The second chart's title has its double blank after "Anteil" here and after "je" below. No
    // entry is expected for it, so titles are compared with runs of blanks evened out; the first
    // chart differs in its type.
    a.diagramme = {{U"barChart", U"Umsatz", {U"S!$D$2:$D$9"}}, {U"pieChart", U"Anteil  je Ort", {U"S!$C$2:$C$9"}}};
    n.diagramme = {{U"lineChart", U"Umsatz", {U"S!$D$2:$D$9"}}, {U"pieChart", U"Anteil je  Ort", {U"S!$C$2:$C$9"}}};
    // The lists after the source range are row fields, an empty list and value fields. The empty
    // one leaves no section in the description, which goes straight from "Zeilen: Ort" to "Werte:
    // Menge".
    a.pivots = {{U"P1", U"S!$A$1:$H$9", {U"Ort"}, {}, {U"Menge"}}};
    n.pivots = {{U"P1", U"S!$A$1:$H$9", {U"Ort"}, {}, {U"Preis"}}};
    const WorkbookDiff d = compare_workbooks(mappe({a}), mappe({n}));
    EXPECT_EQ(zeilen(d), (std::vector<std::string>{
                             "zell_ins | S | E5 |  | neu",
                             "formula_neu | S | G6 | 15 | =C6*3",
                             "formula | S | G7 | =C7*2 | =C7*4",
                             "hyperlink | S | A8 |  | https://example.org/7",
                             "row_clear | S | 4 | Ort 3; 30; K33 | 3",
                             "chart_changed | S | Umsatz | Umsatz (barChart): S!$D$2:$D$9 | Umsatz (lineChart): S!$D$2:$D$9",
                             "pivot_changed | S | P1 | P1: S!$A$1:$H$9; Zeilen: Ort; Werte: Menge | "
                             "P1: S!$A$1:$H$9; Zeilen: Ort; Werte: Preis",
                         }));
    // The header is looked up for a cell that was empty before (E5) and for one where nothing but
    // the link changed (A8).
    EXPECT_EQ(d.changes[0].kopf, U"Notiz");
    EXPECT_EQ(d.changes[3].kopf, U"Name");
}

TEST(Mappenvergleich, RowsColumnsAndFollowOnEntries) {
    // A list of 30 rows with a running total; a row without text inserted after row 11, the last
    // row deleted.
    std::vector<std::vector<std::u32string>> alt{{U"Nr", U"Posten", U"Betrag", U"Summe"}};
    // The total after row i is 10 + 20 + ... + 10i = 5i(i + 1): the second entry gives "=D2+C3|30"
    // and the thirtieth ends at 4650. The first row has no total above it and refers to C2 alone.
    for (int i = 1; i <= 30; ++i)
        alt.push_back({zahl(i), U"Posten " + zahl(i), zahl(i * 10),
                       i == 1 ? U"=C2|10" : U"=D" + zahl(i) + U"+C" + zahl(i + 1) + U"|" + zahl(5 * i * (i + 1))});
    std::vector<std::vector<std::u32string>> neu{alt[0]};
    for (int i = 1; i <= 29; ++i) {
        // The empty row goes in before entry 11 and so lands at index 11, sheet row 12. Entry 11
        // moves to index 12, sheet row 13. Entry 30 is not copied, which makes it the deleted row.
        if (i == 11) neu.push_back({U"", U"", U"", U""});
        neu.push_back(alt[static_cast<std::size_t>(i)]);
    }
    for (std::size_t r = 12; r < neu.size(); ++r) {
        const std::u32string z = zahl(static_cast<long>(r) + 1);
        std::u32string& f = neu[r][3];
        // The formulas are rewritten as a spreadsheet would carry them along. At r = 12 the total
        // above is still D11, because row 12 is empty, giving "=D11+C13"; r = 13 gives "=D13+C14".
        // The part from the bar on keeps the old result, so that the references are the sole
        // difference.
        f = U"=D" + zahl(static_cast<long>(r) == 12 ? 11 : static_cast<long>(r)) + U"+C" + z + f.substr(f.find(U'|'));
        // At r = 12 this gives 11, the number the entry had before the insertion, so column A adds
        // no change of its own.
        neu[r][0] = zahl(static_cast<long>(r) - 1);
    }
    const WorkbookDiff d = compare_workbooks(mappe({blatt(alt, U"L")}), mappe({blatt(neu, U"L")}));
    // The inserted empty row gives no entry, the deleted row one, and the 19 shifted formulas one
    // follow-on entry with the number of cells it stands for.
    EXPECT_EQ(zeilen(d), (std::vector<std::string>{"row_del | L | 31 | 30 | Posten 30 | 300 | 4650 | ",
                                                   "folge_bezug | L | D13 (19) | =D11+C12 | =D11+C13"}));
    const Mappenansicht ansicht(d);
    // The view keeps real changes apart from their consequences: the deleted row is the one
    // change, and the follow-on entry counts with its 19 cells (indices 12 to 30), not as one.
    EXPECT_EQ(ansicht.aenderungen(), 1);
    EXPECT_EQ(ansicht.folgen(), 19);
    EXPECT_EQ(ansicht.arten().at("row_del"), 1);
    EXPECT_EQ(ansicht.zaehlungen().words_deleted, 4);
}

TEST(Mappenvergleich, ColumnsMovesAndWorkbookFindings) {
    std::vector<std::vector<std::u32string>> alt{{U"Name", U"Wert", U"Code"}};
    for (int i = 1; i <= 6; ++i) alt.push_back({U"Name " + zahl(i), zahl(i * 7), U"K" + zahl(i * 11)});
    std::vector<std::vector<std::u32string>> neu;
    // The code column goes to the front and a new column is appended, filled from the values: 7
    // gives n7, 42 gives n42. Name and value move one place to the right, which is expected to
    // give no entry beside the move of C.
    for (const auto& r : alt) neu.push_back({r[2], r[0], r[1], r[0] == U"Name" ? U"Neu" : U"n" + r[1]});
    Workbook a = mappe({blatt(alt, U"T"), blatt({{U"x"}}, U"Zweites")});
    Workbook b = mappe({blatt({{U"x"}}, U"Zweites"), blatt(neu, U"T")});
    // "Gesamt" has the same text on both sides and gives no entry. "Fest" loses its dollar signs,
    // which counts as a change because an absolute reference becomes a relative one. "Weg" and
    // "Neu" exist on one side each.
    a.namen = {{U"Gesamt", U"'T'!$B$7"}, {U"Weg", U"T!A1"}, {U"Fest", U"T!$A$2"}};
    b.namen = {{U"Gesamt", U"'T'!$B$7"}, {U"Neu", U"T!B2"}, {U"Fest", U"T!A2"}};
    // The checksums merely have to differ; the entry shows both, with vbaProject.bin in the cell
    // field and no sheet.
    a.makro_pruefsumme = "0123456789abcdef";
    b.makro_pruefsumme = "fedcba9876543210";
    const WorkbookDiff d = compare_workbooks(a, b);
    EXPECT_EQ(zeilen(d), (std::vector<std::string>{
                             "col_ins | T | D (Neu) |  | n7; n14; n21; n28; n35; n42",
                             "col_move | T | C → A | C | A",
                             "name_change |  | Fest | T!$A$2 | T!A2",
                             "name_add |  | Neu |  | T!B2",
                             "name_del |  | Weg | T!A1 | ",
                             "sheet_order |  |  | T, Zweites | Zweites, T",
                             "makro_changed |  | vbaProject.bin | 0123456789abcdef | fedcba9876543210",
                         }));
}

TEST(Mappenvergleich, DefinedNamesThatFollowed) {
    auto alt = liste(12);
    auto neu = alt;
    // The new row lands at index 3, sheet row 4, above the row the names point to, so row 10
    // becomes row 11. "Total" moves with it and is a mere consequence. "Ohne" moves and also drops
    // its dollar signs, so it remains a real change.
    neu.insert(neu.begin() + 3, {U"x", U"Einschub", U"1"});
    Workbook a = mappe({blatt(alt, U"Data")}), b = mappe({blatt(neu, U"Data")});
    a.namen = {{U"Total", U"'Data'!$B$10"}, {U"Ohne", U"'Data'!$B$10"}};
    b.namen = {{U"Total", U"'Data'!$B$11"}, {U"Ohne", U"'Data'!B11"}};
    const WorkbookDiff d = compare_workbooks(a, b);
    std::vector<std::string> namen;
    // The search is case-sensitive and covers the whole line. It keeps name_change and folge_name
    // and leaves out the entry for the inserted row, which is not the subject here.
    for (const std::string& z : zeilen(d))
        if (z.find("name") != std::string::npos) namen.push_back(z);
    EXPECT_EQ(namen, (std::vector<std::string>{"name_change |  | Ohne | 'Data'!$B$10 | 'Data'!B11",
                                               "folge_name |  | Total | 'Data'!$B$10 | 'Data'!$B$11"}));
}

TEST(Mappenvergleich, SimilarityWithoutAComparedPair) {
    // The only sheet replaced by an unrelated one: nothing is the same.
    const WorkbookDiff ersetzt =
        compare_workbooks(mappe({blatt(liste(4, U"Alt"), U"Eins")}), mappe({blatt({{U"ganz"}, {U"anders"}}, U"Zwei")}));
    EXPECT_FALSE(ersetzt.identical);
    EXPECT_EQ(ersetzt.similarity, 0.0);
    // Workbooks without cells are the same.
    const WorkbookDiff leer = compare_workbooks(mappe({blatt({}, U"Eins")}), mappe({blatt({}, U"Zwei")}));
    // With no cells on either side there is no share to work out; the result is set to 100, even
    // though the sheets are named differently.
    EXPECT_EQ(leer.similarity, 100.0);
    EXPECT_EQ(compare_workbooks(mappe({}), mappe({})).similarity, 100.0);
    // A compared pair next to an added sheet: only the pair counts.
    const WorkbookDiff dazu = compare_workbooks(mappe({blatt(liste(4), U"Eins")}),
                                                mappe({blatt(liste(4), U"Eins"), blatt({{U"neu"}}, U"Zwei")}));
    // A similarity of 100 therefore does not imply identical: the added sheet clears that flag
    // without lowering the figure.
    EXPECT_EQ(dazu.similarity, 100.0);
    EXPECT_FALSE(dazu.identical);
}

TEST(Mappenvergleich, FilesWithAnUnknownKeyColumn) {
    quarvel::testing::ScratchDir dir;
    std::string text = "Nr;Name;Betrag\n";
    for (int i = 1; i <= 8; ++i) text += std::to_string(i) + ";Name " + std::to_string(i) + ";" + std::to_string(i * 5) + "\n";
    quarvel::testing::write_file(dir / "a.csv", text);
    quarvel::testing::write_file(dir / "b.csv", text + "9;Name 9;45\n");
    Optionen o;
    // No column has this header. The comparison must go on regardless, matching rows without the
    // key and leaving a note. The capital "EN" checks that the language code is accepted in that
    // spelling too.
    o.schluessel = U"Kunde";
    o.sprache = "EN";
    const WorkbookDiff d = compare_files(dir / "a.csv", dir / "b.csv", o);
    EXPECT_EQ(d.hinweise, std::vector<std::u32string>{
                              U"The chosen key column \"Kunde\" was not found in the workbooks; rows were matched automatically."});
    // The ninth record stands in row 10 because of the header. The sheets are named after their
    // files, and the differing names give no rename entry, as for CSV workbooks in the first test.
    EXPECT_EQ(zeilen(d), std::vector<std::string>{"row_ins | a / b | 10 |  | 9 | Name 9 | 45"});
    // The record of unknown keys is reached without an argument and so outlasts a single call. It
    // has to be empty after a successful comparison and, below, after one that ended in an
    // exception; otherwise a note could turn up in a later comparison.
    EXPECT_TRUE(_schluessel_unbekannt().empty());
    EXPECT_THROW(compare_files(dir / "a.csv", dir / "fehlt.xlsx", o), std::exception);
    EXPECT_TRUE(_schluessel_unbekannt().empty());
}

TEST(Formatworte, SignaturesInWords) {
    struct Fall {
        std::u32string sig;
        std::string lang;
        std::u32string worte;
    };
    // A signature is a list of parts separated by semicolons. Unknown parts are passed over:
    // "x;n0;-0" yields the number format alone, and "zz", with nothing known in it, the word for
    // the default. A language without its own words, here "ru", gets the German ones.
    const std::vector<Fall> faelle = {
        {U"", "de", U"Standard"},
        {U"", "en", U"default"},
        {U"b;cFF0000", "en", U"bold, font colour"},
        {U"i;u;f00FF00;acenter", "de", U"kursiv, unterstrichen, Füllfarbe, Ausrichtung"},
        {U"n0.0%", "en", U"number format (1 decimal place, percent)"},
        {U"n#,##0", "de", U"Zahlenformat (ohne Nachkommastellen, Tausendertrennung)"},
        {U"n0.00chf", "en", U"number format (2 decimal places, CHF)"},
        {U"n#,##0.00€", "fr", U"format de nombre (2 décimales, séparateur de milliers, €)"},
        {U"ndd.mm.yyyy", "en", U"number format (date)"},
        {U"n@", "de", U"Zahlenformat (@)"},
        {U"b", "ru", U"fett"},
        {U"x;n0;-0", "en", U"number format (no decimal places)"},
        {U"zz", "en", U"default"},
    };
    for (const Fall& f : faelle) EXPECT_EQ(_describe_format(f.sig, f.lang), f.worte) << quarvel::text::to_utf8(f.sig);
    // A term missing from the table comes back as its own key, and an empty number format is given
    // the word for the default.
    EXPECT_EQ(_fmt_term("gibtsnicht", "en"), U"gibtsnicht");
    EXPECT_EQ(_zahlformat_worte(U"", "nl"), U"standaard");
}

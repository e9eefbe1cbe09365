// The XLSX reader on small packages written here, each showing one rule, and on the corpus.
#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"
#include "quarvel/spreadsheet/werte.hpp"
#include "tests/support/paketbau.hpp"

namespace {

using namespace quarvel::spreadsheet;
using quarvel::testing::ScratchDir;
using quarvel::text::to_utf8;
namespace fs = std::filesystem;

constexpr const char* HAUPT = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* PR = "http://schemas.openxmlformats.org/package/2006/relationships";
// Ends in a slash because the name of the relationship type is appended to it.
constexpr const char* TYP = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// One sheet of a test package. The strings go into the XML unescaped, so a caller must write an
// ampersand as an entity.
struct Blattteil {
    std::string name;
    std::string inhalt;  // the children of <worksheet>
    // Left empty, the state attribute is not written at all, which differs from an explicit
    // "visible".
    std::string zustand;
    // The entries get the ids x1, x2 and so on in this order, and the sheet content refers to them
    // by r:id.
    std::vector<std::pair<std::string, std::string>> rels;  // (type, target)
};

// A minimal workbook package with the given sheets and extra parts.
fs::path mappe(const ScratchDir& dir, const std::vector<Blattteil>& blaetter,
               std::vector<std::pair<std::string, std::string>> teile = {}, const std::string& mappenzusatz = "",
               const std::string& name = "m.xlsx") {
    // The parts are taken by value because the generated ones are appended to the list before
    // everything is zipped. A caller that needs several packages in one directory has to pass
    // different names, since the name forms the path.
    std::string liste, rels;
    for (std::size_t i = 0; i < blaetter.size(); ++i) {
        // The same number, counted from 1, serves as sheet id, relationship id and file name,
        // which ties the three places together.
        const std::string n = std::to_string(i + 1);
        liste += "<sheet name=\"" + blaetter[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"" +
                 (blaetter[i].zustand.empty() ? "" : " state=\"" + blaetter[i].zustand + "\"") + "/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + std::string(TYP) + "worksheet\" Target=\"worksheets/sheet" + n +
                ".xml\"/>";
        teile.emplace_back("xl/worksheets/sheet" + n + ".xml", "<worksheet xmlns=\"" + std::string(HAUPT) + "\" xmlns:r=\"" +
                                                                   R + "\">" + blaetter[i].inhalt + "</worksheet>");
        if (!blaetter[i].rels.empty()) {
            std::string br;
            int k = 0;
            // A target starting with "http" is marked as external. Without that mark it would be
            // taken as the path of a part inside the package.
            for (const auto& [typ, ziel] : blaetter[i].rels)
                br += "<Relationship Id=\"x" + std::to_string(++k) + "\" Type=\"" + TYP + typ + "\" Target=\"" + ziel + "\"" +
                      (ziel.starts_with("http") ? " TargetMode=\"External\"" : "") + "/>";
            teile.emplace_back("xl/worksheets/_rels/sheet" + n + ".xml.rels",
                               "<Relationships xmlns=\"" + std::string(PR) + "\">" + br + "</Relationships>");
        }
    }
    // Styles and shared strings are linked from the workbook only if the caller supplied such a
    // part, so the package has no relationship to a part that does not exist.
    for (const char* extra : {"styles", "sharedStrings"})
        for (const auto& [n, inhalt] : teile)
            if (n == "xl/" + std::string(extra) + ".xml")
                rels += "<Relationship Id=\"" + std::string(extra) + "\" Type=\"" + TYP + extra + "\" Target=\"" + extra +
                        ".xml\"/>";
    teile.emplace_back("[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    teile.emplace_back("_rels/.rels", "<Relationships xmlns=\"" + std::string(PR) + "\"><Relationship Id=\"r1\" Type=\"" + TYP +
                                          "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    teile.emplace_back("xl/workbook.xml", "<workbook xmlns=\"" + std::string(HAUPT) + "\" xmlns:r=\"" + R + "\">" + mappenzusatz +
                                              "<sheets>" + liste + "</sheets></workbook>");
    teile.emplace_back("xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + std::string(PR) + "\">" + rels + "</Relationships>");
    const fs::path pfad = dir / name;
    quarvel::testing::echtes_zip(pfad, teile);
    return pfad;
}

std::string zelle(const Workbook& b, std::size_t blatt, int zeile, int spalte) {
    const auto& rows = b.sheets.at(blatt).rows;
    if (static_cast<std::size_t>(zeile) > rows.size() || static_cast<std::size_t>(spalte) > rows[zeile - 1].size()) return "<none>";
    return to_utf8(rows[zeile - 1][spalte - 1].value());
}

// Looks at the first sheet. The checked access throws for a missing cell, so an absent cell cannot
// pass as one without a formula.
std::string formel(const Workbook& b, int zeile, int spalte) {
    return to_utf8(b.sheets.at(0).rows.at(zeile - 1).at(spalte - 1).formula());
}

TEST(Xlsx, ValuesStylesAndDisplayTexts) {
    ScratchDir dir;
    // Cells choose a style by its position in cellXfs, counted from 0: 1 is the built-in date
    // format 14, 2 the custom format 164 in bold, red and centred, and 3 the built-in text format
    // 49.
    const std::string stile =
        "<styleSheet xmlns=\"" + std::string(HAUPT) +
        "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"#,##0.00\"/></numFmts>"
        "<fonts><font/><font><b/><color rgb=\"FFFF0000\"/></font></fonts><fills><fill/></fills>"
        "<cellXfs><xf/><xf numFmtId=\"14\"/><xf numFmtId=\"164\" fontId=\"1\"><alignment horizontal=\"center\"/></xf>"
        "<xf numFmtId=\"49\"/></cellXfs></styleSheet>";
    // Cells of type "s" hold an index into this table. Its entries cover a plain text, one split
    // into runs with a phonetic reading, a text made of digits, and an escaped carriage return.
    const std::string texte = "<sst xmlns=\"" + std::string(HAUPT) +
                              "\"><si><t>Betrag</t></si><si><r><t>zwei </t></r><r><t>Teile</t></r><rPh><t>x</t></rPh></si>"
                              "<si><t>12</t></si><si><t>Zeile_x000D_Ende</t></si></sst>";
    const fs::path pfad = mappe(
        dir,
        {{"Daten",
          "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
          "<c r=\"D1\" t=\"s\"><v>3</v></c></row>"
          "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45000</v></c><c r=\"B2\" s=\"2\"><v>1234567.891</v></c><c r=\"C2\"><v>12</v></c>"
          "<c r=\"D2\" t=\"b\"><v>1</v></c><c r=\"E2\" t=\"e\"><v>#DIV/0!</v></c><c r=\"F2\" t=\"inlineStr\"><is><t>frei</t></is></c>"
          "<c r=\"G2\" s=\"3\"><v>12.5</v></c></row></sheetData>",
          "",
          {}}},
        {{"xl/styles.xml", stile}, {"xl/sharedStrings.xml", texte}});
    // Display texts are formed while the workbook is read, so the language must be set before the
    // call. It can be reset before the checks because the texts are already stored in the cells.
    anzeigesprache_setzen("de");
    const Workbook b = read_workbook(pfad);
    anzeigesprache_setzen("");
    const Zeile& z1 = b.sheets[0].rows[0];
    // The runs are joined, while the phonetic reading "x" is not part of the text.
    EXPECT_EQ(z1[1].value(), U"zwei Teile");
    // The shared text "12" carries the mark that sets it apart from the number 12 in C2, whose key
    // is a bare "12". The mark does not reach the display text.
    EXPECT_EQ(z1[2].value(), U"\u000112");
    EXPECT_EQ(z1[2].disp(), U"12");
    // The package writes the control character as _x000D_, and the reader has to turn that back
    // into one character.
    EXPECT_EQ(z1[3].value(), U"Zeile\rEnde");
    const Zeile& z2 = b.sheets[0].rows[1];
    EXPECT_EQ(z2[0].value(), U"45000");
    EXPECT_EQ(z2[0].disp(), U"15.03.2023");
    // The package contains no code for format 14, so the reader supplies the built-in one. The
    // display text still follows the day, month, year order.
    EXPECT_EQ(z2[0].fmt(), U"nmm-dd-yy");
    EXPECT_EQ(z2[1].disp(), U"1.234.567,89");
    EXPECT_EQ(z2[1].fmt(), U"b;cFF0000;acenter;n#,##0.00");
    // A date and the number of the same serial have equal keys; only the format differs.
    EXPECT_EQ(z2[2].value(), U"12");
    EXPECT_EQ(z2[2].fmt(), U"");
    EXPECT_EQ(z2[3].value(), U"WAHR");
    EXPECT_EQ(z2[4].value(), U"#DIV/0!");
    EXPECT_EQ(z2[5].value(), U"frei");
    // Under the text format the number keeps its decimal point although the report language was
    // German.
    EXPECT_EQ(z2[6].disp(), U"12.5");

    // Rounding to 0 decimals changes the comparison value alone: 12.5 goes to the even 12, and the
    // display text stays 12.5.
    const Workbook gerundet = read_workbook(pfad, 0);
    EXPECT_EQ(gerundet.sheets[0].rows[1][6].value(), U"12");
    EXPECT_EQ(gerundet.sheets[0].rows[1][6].disp(), U"12.5");
}

TEST(Xlsx, FormulasSharedUncachedAndBoolean) {
    ScratchDir dir;
    const fs::path pfad = mappe(
        dir, {{"F",
               "<sheetData>"
               "<row r=\"1\"><c r=\"C1\"><f t=\"shared\" si=\"1\"/><v>9</v></c></row>"  // member before its master
               "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><f t=\"shared\" ref=\"B2:B4\" si=\"0\">A2*2</f><v>2</v></c>"
               "<c r=\"C2\"><f t=\"shared\" ref=\"C2:C3\" si=\"1\">$A$2*2</f><v>2</v></c></row>"
               "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>4</v></c><c r=\"C3\"><f t=\"shared\" si=\"1\"/></c>"
               "<c r=\"D3\"><f>TRUE()</f><v>1</v></c><c r=\"E3\" t=\"b\"><f> wahr( ) </f><v>0</v></c></row>"
               "<row r=\"4\"><c r=\"B4\"><f t=\"shared\" si=\"0\"/><v>6</v></c><c r=\"C4\"><f>SUM(B2:B4)</f></c>"
               "<c r=\"D4\"><f t=\"array\" ref=\"D4\">A2:A3*2</f><v>2</v></c><c r=\"E4\" t=\"str\"><v>=A1</v></c></row>"
               // An empty stored value, as some libraries write a formula they did not calculate,
               // is none; a text formula whose result is the empty text has one.
               "<row r=\"5\"><c r=\"A5\"><f>A2+1</f><v></v></c><c r=\"B5\"><f>A2+2</f><v/></c>"
               "<c r=\"C5\" t=\"str\"><f>\"\"</f><v></v></c></row>"
               "</sheetData>",
               "",
               {}}});
    const Workbook b = read_workbook(pfad);
    // The member in row 1 comes before the cell that carries the formula text, so there is nothing
    // yet to derive its formula from.
    EXPECT_EQ(formel(b, 1, 3), "");
    EXPECT_EQ(formel(b, 2, 2), "=A2*2");
    // Relative references move with the distance from the master cell: one row down turns A2 into
    // A3, two rows down into A4.
    EXPECT_EQ(formel(b, 3, 2), "=A3*2");
    EXPECT_EQ(formel(b, 4, 2), "=A4*2");
    // Absolute references do not move, so the member repeats the formula of its master.
    EXPECT_EQ(formel(b, 3, 3), "=$A$2*2");
    // A formula that just states a boolean constant counts as a plain value. This holds for the
    // German spelling too, in lower case and with blanks, as E3 shows.
    EXPECT_EQ(formel(b, 3, 4), "");
    EXPECT_EQ(zelle(b, 0, 3, 4), "1");
    EXPECT_EQ(formel(b, 3, 5), "");
    EXPECT_EQ(zelle(b, 0, 3, 5), "FALSCH");
    EXPECT_EQ(formel(b, 4, 3), "=SUM(B2:B4)");
    // Without a stored result the value is empty, but the cell remains in the grid because it has
    // a formula.
    EXPECT_EQ(zelle(b, 0, 4, 3), "");
    EXPECT_EQ(formel(b, 4, 4), "=A2:A3*2");
    // A text beginning with "=" stored as a value is no formula.
    EXPECT_EQ(formel(b, 4, 5), "");
    EXPECT_EQ(zelle(b, 0, 4, 5), "=A1");
    EXPECT_EQ(formel(b, 5, 1), "=A2+1");
    // Counts formulas without a stored result. C1 is not among them because it has no formula, nor
    // is C5, whose stored result is the empty text.
    EXPECT_EQ(b.uncached, 4);  // C3, C4, A5 and B5
}

TEST(Xlsx, SheetPropertiesNamesAndHiddenSheets) {
    ScratchDir dir;
    // The first col element spans all 16384 columns and overlaps the later ones. It stands for
    // formatting of the whole sheet and must leave no trace in the expected widths and hidden
    // columns.
    const std::string blatt =
        "<sheetFormatPr defaultRowHeight=\"15\" defaultColWidth=\"9.140625\"/>"
        "<cols><col min=\"1\" max=\"16384\" width=\"20\" customWidth=\"1\" hidden=\"1\"/>"
        "<col min=\"2\" max=\"3\" width=\"12.345\" customWidth=\"1\"/><col min=\"5\" max=\"5\" hidden=\"true\"/></cols>"
        "<sheetData><row r=\"1\" ht=\"30.5\" customHeight=\"1\"><c r=\"A1\"><v>1</v></c></row>"
        "<row r=\"3\" hidden=\"1\"><c r=\"B3\"><v>2</v></c></row></sheetData>"
        "<sheetProtection sheet=\"1\"/>"
        "<mergeCells><mergeCell ref=\"A1:B2\"/><mergeCell ref=\"a5:b6\"/></mergeCells>"
        "<conditionalFormatting sqref=\"A1:A9\"><cfRule type=\"cellIs\" operator=\"greaterThan\"><formula>5</formula></cfRule>"
        "<cfRule type=\"expression\"><formula>A1&gt;\n  B1</formula></cfRule></conditionalFormatting>"
        "<dataValidations><dataValidation type=\"whole\" operator=\"between\" sqref=\"C1 C3\"><formula1>1</formula1>"
        "<formula2>9</formula2></dataValidation><dataValidation type=\"list\" sqref=\"D1\"><formula1>\"a,b\"</formula1>"
        "<formula2>x</formula2></dataValidation><dataValidation sqref=\"E1\"/></dataValidations>"
        "<hyperlinks><hyperlink ref=\"A1\" location=\"Tabelle2!A1\"/><hyperlink ref=\"B3:C4\" r:id=\"x1\"/></hyperlinks>";
    // Mixes a workbook-wide name, a built-in print area, a name local to one sheet and a name
    // without content. Their places in the package differ only by attributes.
    const std::string namen =
        "<definedNames><definedName name=\"Zins\">Daten!$B$1</definedName><definedName name=\"_xlnm.Print_Area\">Daten!$A$1"
        "</definedName><definedName name=\"Lokal\" localSheetId=\"0\">Daten!$C$1</definedName><definedName name=\"Leer\"/>"
        "</definedNames>";
    // The hyperlink is the first relationship of the sheet and so gets the id x1 that the second
    // hyperlink element refers to.
    const fs::path pfad = mappe(dir,
                                {{"Daten", blatt, "", {{"hyperlink", "http://example.org/a?b=1&amp;c=2"}}},
                                 {"Geheim", "<sheetData/>", "veryHidden", {}},
                                 {"Sichtbar", "<sheetData/>", "visible", {}}},
                                {}, namen);
    const Workbook b = read_workbook(pfad);
    ASSERT_EQ(b.sheets.size(), 3u);
    const Sheet& s = b.sheets[0];
    // Widths are rounded to two decimals, here from 9.140625.
    EXPECT_EQ(s.breite_standard, 9.14);
    EXPECT_EQ(s.hoehe_standard, 15.0);
    // The range from 2 to 3 is spread out to one entry per column.
    EXPECT_EQ(s.spaltenbreiten, (std::map<int, double>{{2, 12.35}, {3, 12.35}}));
    // Hidden is accepted as "true" as well as "1".
    EXPECT_EQ(s.spalten_versteckt, (std::set<int>{5}));
    EXPECT_EQ(s.zeilenhoehen, (std::map<int, double>{{1, 30.5}}));
    EXPECT_EQ(s.zeilen_versteckt, (std::set<int>{3}));
    EXPECT_TRUE(s.schutz);
    // The four numbers are first row, first column, last row and last column. The reference
    // written in lower case yields no range.
    EXPECT_EQ(s.merges, (std::vector<Bereich>{{1, 1, 2, 2}}));
    // The text joins type, operator and formula, and a run of white space shrinks to one blank, so
    // a line break inside a formula makes no difference.
    EXPECT_EQ(s.bedingt, (std::vector<Regel>{{U"A1:A9", U"cellIs greaterThan 5"}, {U"A1:A9", U"expression A1> B1"}}));
    // The operator "between" is left out, a list drops its second formula, and a rule without a
    // type is shown as a question mark.
    EXPECT_EQ(s.gueltigkeit,
              (std::vector<Regel>{{U"C1 C3", U"whole 1 9"}, {U"D1", U"list \"a,b\""}, {U"E1", U"?"}}));
    // A jump inside the workbook gets a leading "#", which keeps it apart from an external
    // address.
    EXPECT_EQ(s.rows[0][0].hyperlink(), U"#Tabelle2!A1");
    // For a link over a range the address is found at its first cell, B3. It comes from the
    // relationship, with the entity already resolved.
    EXPECT_EQ(s.rows[2][1].hyperlink(), U"http://example.org/a?b=1&c=2");
    EXPECT_FALSE(s.versteckt);
    // "veryHidden" counts as hidden, just like the ordinary state.
    EXPECT_TRUE(b.sheets[1].versteckt);
    EXPECT_FALSE(b.sheets[2].versteckt);
    // The print area and the sheet-local name are left out. The name without content is kept with
    // an empty text, so that adding or removing it can still be noticed.
    EXPECT_EQ(b.namen, (std::map<std::u32string, std::u32string>{{U"Zins", U"Daten!$B$1"}, {U"Leer", U""}}));
}

TEST(Xlsx, CommentsSurviveAndABrokenCommentsPartCostsOnlyTheComments) {
    ScratchDir dir;
    const std::string kommentare = "<comments xmlns=\"" + std::string(HAUPT) +
                                   "\"><commentList><comment ref=\"B2\"><text><r><t>Anna:</t></r><r><t>\n  bitte  prüfen</t>"
                                   "</r></text></comment><comment ref=\"A1\"><text><t> </t></text></comment></commentList></comments>";
    // The target is relative to the folder of the sheet, so "../comments1.xml" means the part
    // xl/comments1.xml passed in below.
    const std::vector<Blattteil> blaetter = {
        {"K", "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><mergeCells><mergeCell ref=\"A1:A2\"/></mergeCells>",
         "", {{"comments", "../comments1.xml"}}}};
    const Workbook gut = read_workbook(mappe(dir, blaetter, {{"xl/comments1.xml", kommentare}}, "", "gut.xlsx"));
    // The sheet has a single cell in row 1, and the comment on B2 extends the grid to a second row
    // and column.
    ASSERT_EQ(gut.sheets[0].rows.size(), 2u);
    // Runs are joined, and line breaks and double blanks shrink to one blank.
    EXPECT_EQ(gut.sheets[0].rows[1][1].kommentar(), U"Anna: bitte prüfen");
    // A comment consisting of a blank counts as none.
    EXPECT_EQ(gut.sheets[0].rows[0][0].kommentar(), U"");
    const Workbook kaputt = read_workbook(mappe(dir, blaetter, {{"xl/comments1.xml", "<comments><oops"}}, "", "kaputt.xlsx"));
    // Malformed XML in the comments part does not stop the reading: cells and merged ranges arrive
    // as usual, and the grid stays at one cell because nothing extends it.
    EXPECT_EQ(kaputt.sheets[0].rows, (std::vector<Zeile>{{Cell(U"1")}}));
    EXPECT_EQ(kaputt.sheets[0].merges.size(), 1u);
}

TEST(Xlsx, SheetsBeyondTheLimitsAreCutAndFlagged) {
    ScratchDir dir;
    std::string zeilen = "<sheetData>";
    // The cells carry no reference, so the reader has to derive their column from their order in
    // the row.
    for (int r = 1; r <= MAX_ROWS_PER_SHEET + 1; ++r) zeilen += "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r) + "</v></c></row>";
    zeilen += "</sheetData>";
    // IV is column 256, from 9 * 26 + 22, and the last one kept. IW is column 257 and must trigger
    // the cut.
    const std::string breit = "<sheetData><row r=\"1\"><c r=\"IV1\"><v>1</v></c><c r=\"IW1\"><v>2</v></c></row></sheetData>";
    // The value sits exactly on both limits. The row behind it holds just a styled, empty cell,
    // which is no loss of content and must not set the flag.
    const std::string genau = "<sheetData><row r=\"20000\"><c r=\"IV20000\"><v>1</v></c></row>"
                              "<row r=\"20001\"><c r=\"A20001\" s=\"0\"/></row></sheetData>";
    const Workbook b = read_workbook(mappe(dir, {{"Lang", zeilen, "", {}}, {"Breit", breit, "", {}}, {"Genau", genau, "", {}}}));
    EXPECT_TRUE(b.sheets[0].truncated);
    EXPECT_EQ(b.sheets[0].rows.size(), 20000u);
    EXPECT_EQ(b.sheets[0].rows.back()[0].value(), U"20000");
    EXPECT_TRUE(b.sheets[1].truncated);
    EXPECT_EQ(b.sheets[1].ncols(), 256u);
    EXPECT_FALSE(b.sheets[2].truncated);
}

TEST(Xlsx, ColumnHeadersReadOnlyTheFirstRow) {
    ScratchDir dir;
    const fs::path pfad = mappe(
        dir, {{"Kopf",
               "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t> Nr </t></is></c><c r=\"B1\"><v>2024</v></c>"
               "<c r=\"D1\" t=\"inlineStr\"><is><t>Betrag</t></is></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c></row></sheetData>",
               "", {}},
              {"Leer", "<sheetData><row r=\"2\"><c r=\"A2\"><v>1</v></c></row></sheetData>", "", {}}});
    // The limit of 3 ends at column C, so "Betrag" in D is missing. In the second sheet the first
    // row does not exist, and the value in A2 must not move up as a header: one empty entry for A
    // stands in its place.
    EXPECT_EQ(spaltenkoepfe(pfad, 3),
              (std::vector<Spaltenkopf>{{U"Kopf", U"A", U"Nr"}, {U"Kopf", U"B", U"2024"}, {U"Kopf", U"C", U""}, {U"Leer", U"A", U""}}));
    const auto gruppen = spaltenkoepfe_gruppiert(pfad);
    ASSERT_EQ(gruppen.size(), 2u);
    // Without a limit the headers are A, B and D, as the empty C is skipped.
    EXPECT_EQ(gruppen[0].koepfe.size(), 3u);
    EXPECT_TRUE(gruppen[0].kopfzeile);
    EXPECT_TRUE(gruppen[1].koepfe.empty());
    // A sheet without headers still gets its group, so the groups line up with the sheets.
    EXPECT_FALSE(gruppen[1].kopfzeile);
}

TEST(Xlsx, BrokenAndForeignFilesAreRefusedWithASentence) {
    ScratchDir dir;
    // Starts with the same two letters as a ZIP file but is none, so looking at the beginning is
    // not enough to accept it.
    quarvel::testing::write_file(dir / "kein.xlsx", "PK nicht wirklich");
    quarvel::testing::write_file(dir / "ole.xlsx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'));
    // Written out as try and catch because the wording matters here; EXPECT_THROW would check just
    // the type. FAIL keeps a successful read from passing unnoticed.
    try {
        read_workbook(dir / "kein.xlsx");
        FAIL();
    } catch (const MappeUnlesbar& e) {
        EXPECT_STREQ(e.what(), "Die Arbeitsmappe kein.xlsx kann nicht gelesen werden: sie ist kein gueltiges Excel-Paket "
                               "(beschaedigt oder unvollstaendig).");
    }
    EXPECT_THROW(read_workbook(dir / "ole.xlsx"), MappeUnlesbar);
    // The c element is never closed. Damage in a sheet part refuses the whole workbook, unlike
    // damage in a comments part.
    const fs::path schlecht = mappe(dir, {{"X", "<sheetData><row><c><v>1</v></row></sheetData>", "", {}}}, {}, "", "x.xlsm");
    EXPECT_THROW(read_workbook(schlecht), MappeUnlesbar);
    // The package limits of the readers apply: a name leaving the package is refused.
    quarvel::testing::echtes_zip(dir / "boese.xlsx", {{"../boese.xml", "x"}, {"xl/workbook.xml", "<x/>"}});
    // This is a type of its own, apart from MappeUnlesbar, so callers can tell a rejected package
    // from a damaged one.
    EXPECT_THROW(read_workbook(dir / "boese.xlsx"), quarvel::reading::PaketAbgewiesen);
}

TEST(Xlsx, CorpusWorkbooksRead) {
    SEMVORA_REQUIRE_SHARED();
    const auto pfad = [](const char* name) { return *quarvel::testing::corpus_path(name); };
    const Workbook validierung = read_workbook(pfad("single/xlsx/DataValidations-49244.xlsx"));
    EXPECT_EQ(validierung.sheets[0].gueltigkeit.size(), 52u);
    const Workbook pivot = read_workbook(pfad("single/xlsx/ExcelPivotTableSample.xlsx"));
    // Summed over all sheets, so the check does not depend on which sheet holds the pivot tables.
    std::size_t pivots = 0;
    for (const Sheet& s : pivot.sheets) pivots += s.pivots.size();
    EXPECT_EQ(pivots, 2u);
    const Workbook diagramme = read_workbook(pfad("single/xlsx/WithThreeCharts.xlsx"));
    std::size_t beschrieben = 0;
    int gezaehlt = 0;
    for (const Sheet& s : diagramme.sheets) {
        beschrieben += s.diagramme.size();
        // The map of object counts may lack the key for a sheet without charts, and at() would
        // throw, so its presence is tested first.
        gezaehlt += s.objekte.contains("diagramme") ? s.objekte.at("diagramme") : 0;
        for (const Diagramm& d : s.diagramme) EXPECT_TRUE(d.typ.ends_with(U"Chart")) << to_utf8(d.typ);
    }
    EXPECT_EQ(beschrieben, 3u);
    // Charts are recorded twice, as descriptions and as a plain count, and both must arrive at
    // three.
    EXPECT_EQ(gezaehlt, 3);
    const Workbook makro = read_workbook(pfad("single/xlsm/SimpleMacro.xlsm"));
    EXPECT_EQ(makro.makro_pruefsumme.size(), 16u);
    // The strict variant of the format uses other namespace addresses than the constants above, so
    // a reader that compares just those would find no rows.
    const Workbook strikt = read_workbook(pfad("single/xlsx/sample.strict.xlsx"));
    EXPECT_FALSE(strikt.sheets.at(0).rows.empty());
    const Workbook namen = read_workbook(pfad("pairs/xlsx-calamine-issues-sheets-and-names-added/b.xlsx"));
    EXPECT_GE(namen.namen.size(), 3u);
    // The protected workbook ends in the same exception as a damaged one, not in an empty result.
    EXPECT_THROW(read_workbook(pfad("single/xlsx/protected_passtika.xlsx")), MappeUnlesbar);
}

}  // namespace

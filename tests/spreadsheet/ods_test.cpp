// The ODS reader on small content parts written here, and the corpus ODS files.
#include <gtest/gtest.h>
#include <algorithm>

#include "quarvel/base/text.hpp"
#include "quarvel/spreadsheet/leser.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"
#include "tests/support/paketbau.hpp"

namespace {

using namespace quarvel::spreadsheet;
using quarvel::testing::ScratchDir;
using quarvel::text::to_utf8;
namespace fs = std::filesystem;

fs::path ods(const ScratchDir& dir, const std::string& tabellen, const std::string& name = "t.ods",
             const std::string& manifest = "") {
    // The frame declares the prefixes used by the tests, so that they can pass bare table
    // elements. A prefix used in `tabellen` but not declared here would break the XML.
    const std::string inhalt =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><office:body><office:spreadsheet>" +
        tabellen + "</office:spreadsheet></office:body></office:document-content>";
    // The mimetype part comes first, as the OpenDocument package format wants it.
    std::vector<std::pair<std::string, std::string>> teile = {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                                              {"content.xml", inhalt}};
    // A manifest is added just for the encryption test; the other packages do without one, and the
    // reader has to accept that.
    if (!manifest.empty()) teile.emplace_back("META-INF/manifest.xml", manifest);
    quarvel::testing::echtes_zip(dir / name, teile);
    return dir / name;
}

// The repeat attribute is left out for a count of 1, so the ordinary rows have the plain form. A
// count stays one element however large it is, which lets the tests below declare a million rows
// in a few bytes.
std::string zeile(const std::string& zellen, int wiederholt = 1) {
    return "<table:table-row" + (wiederholt > 1 ? " table:number-rows-repeated=\"" + std::to_string(wiederholt) + "\"" : std::string()) +
           ">" + zellen + "</table:table-row>";
}
// The text goes into the XML as it is, so characters such as & or < would have to be escaped by
// the caller.
std::string text_zelle(const std::string& t) { return "<table:table-cell office:value-type=\"string\"><text:p>" + t + "</text:p></table:table-cell>"; }
const std::string LEER = "<table:table-cell/>";

TEST(Ods, ValuesDisplayTextsFormulasAndMerges) {
    ScratchDir dir;
    // The second row opens a merge of two by two cells. Its covered places are written once as a
    // single element and once, in the third row, as a repeated one; both must hold their columns,
    // or the "12" after them would slip to the left.
    const std::string tabelle =
        "<table:table table:name=\"Werte\">" +
        zeile("<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"><text:p>25 %</text:p></table:table-cell>"
              "<table:table-cell office:value-type=\"float\" office:value=\"3\" table:formula=\"of:=SUM([.A1:.B2];[.C3])\">"
              "<text:p>3</text:p></table:table-cell>"
              "<table:table-cell office:value-type=\"date\" office:date-value=\"2023-03-15\"><text:p>15.03.23</text:p></table:table-cell>"
              "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>WAHR</text:p></table:table-cell>"
              "<table:table-cell office:value-type=\"time\" office:time-value=\"PT12H\"><text:p>12:00</text:p></table:table-cell>") +
        zeile("<table:table-cell table:number-columns-spanned=\"2\" table:number-rows-spanned=\"2\" office:value-type=\"string\">"
              "<text:p>Zwei <text:span>Teile</text:span><text:s text:c=\"2\"/>x</text:p><text:p>zweiter</text:p>"
              "<office:annotation><dc:creator>A</dc:creator><text:p>Bitte</text:p><text:p>prüfen</text:p></office:annotation>"
              "</table:table-cell><table:covered-table-cell/>"
              "<table:table-cell office:value-type=\"float\" office:value=\"1.5\"/>") +
        zeile("<table:covered-table-cell table:number-columns-repeated=\"2\"/>" + text_zelle("12")) + "</table:table>"
        "<table:table table:name=\"\">" + zeile(text_zelle("x")) + "</table:table>";
    const Workbook b = read_workbook(ods(dir, tabelle));
    ASSERT_EQ(b.sheets.size(), 2u);
    const Sheet& s = b.sheets[0];
    // The stored number and the shown text are kept apart: value() gives 0.25, disp() the "25 %"
    // from the paragraph.
    EXPECT_EQ(s.rows[0][0].value(), U"0.25");
    EXPECT_EQ(s.rows[0][0].disp(), U"25 %");
    EXPECT_EQ(s.rows[0][1].formula(), U"=SUM(A1:B2,C3)");
    // Dates become day numbers as in XLSX: 15 March 2023 is day 45000. Dates from the two formats
    // can thus be compared by value.
    EXPECT_EQ(s.rows[0][2].value(), U"45000");
    EXPECT_EQ(s.rows[0][2].disp(), U"15.03.23");
    EXPECT_EQ(s.rows[0][3].value(), U"WAHR");
    EXPECT_EQ(s.rows[0][4].value(), U"12:00");  // times are compared as their text
    // The text is gathered across the span, text:s with c="2" becomes two blanks, and the second
    // paragraph starts a new line. The annotation lies inside the same cell but must not leak into
    // its value.
    EXPECT_EQ(s.rows[1][0].value(), U"Zwei Teile  x\nzweiter");
    // The paragraphs of a comment are joined by a blank, not by a line break as in the cell text,
    // and the author "A" is left out.
    EXPECT_EQ(s.rows[1][0].kommentar(), U"Bitte prüfen");
    EXPECT_EQ(s.rows[1][1], Cell());
    // This cell has no paragraph, so the shown text is taken from the number.
    EXPECT_EQ(s.rows[1][2].disp(), U"1.5");
    // The literal is the character U+0001 followed by "12". This mark sets text that looks like a
    // number apart from the number 12, so that the comparison can tell the two types from each
    // other.
    EXPECT_EQ(s.rows[2][2].value(), U"\u000112");
    // The four numbers count from 1: first row, first column, last row, last column. The merge
    // starts in A2 and spans two each way, so it ends in row 3, column 2.
    EXPECT_EQ(s.merges, (std::vector<Bereich>{{2, 1, 3, 2}}));
    EXPECT_EQ(b.sheets[1].name, U"Tabelle");
    // The second argument sets the decimal places for rounding; with 0 the 1.5 becomes 2. The file
    // gets a name of its own beside t.ods.
    EXPECT_EQ(read_workbook(ods(dir, tabelle, "r.ods"), 0).sheets[0].rows[1][2].value(), U"2");
}

// ODS formulas take the form of XLSX formulas, so that a reference is one wherever it stands and
// a range's second corner, a sheet's name and "$" signs move with the sheet's rows and columns.
TEST(Ods, FormulasTakeTheFormOfXlsxFormulas) {
    // Besides the plain references the cases hold the limits. Text in quotation marks stays as it
    // is, including its semicolon and bracket. References to another file and #REF! keep their
    // brackets, an unclosed bracket is still resolved, and an input without "=" after the prefix
    // gives an empty formula.
    const std::vector<std::pair<std::u32string, std::u32string>> faelle = {
        {U"of:=SUM([.G2:.G501])", U"=SUM(G2:G501)"},
        {U"of:=VLOOKUP([.A2];[$Rates.$A$2:.$B$8];2;0)", U"=VLOOKUP(A2,Rates!$A$2:$B$8,2,0)"},
        {U"of:=['Umsatz 2024'.A1]+['It''s'.B2:.C3]", U"='Umsatz 2024'!A1+'It''s'!B2:C3"},
        {U"of:=[Blatt1.A1:Blatt2.B2]", U"=Blatt1!A1:Blatt2!B2"},
        {U"of:=SUM([.A:.A])", U"=SUM(A:A)"},
        {U"of:=IF([.A1]=\"a;[.b]\";1;2)", U"=IF(A1=\"a;[.b]\",1,2)"},
        {U"of:=['file:///x.ods'#$Tabelle1.A1]", U"=['file:///x.ods'#$Tabelle1.A1]"},
        {U"of:=[.#REF!]+[.A1", U"=[.#REF!]+A1"},
        {U"=[.B3]", U"=B3"},
        {U"of:A1", U""},
        {U"", U""},
    };
    for (const auto& [ods, xlsx] : faelle) EXPECT_EQ(to_utf8(_ods_formel(ods)), to_utf8(xlsx)) << to_utf8(ods);
}

// A column inserted before the summed column and a renamed lookup sheet: the totals and lookups
// only carried their references along, as the same pair in XLSX says.
TEST(Ods, AColumnInsertAndASheetRenameGiveFollowOnEntriesOnly) {
    ScratchDir dir;
    const auto zahl = [](int n) {
        return "<table:table-cell office:value-type=\"float\" office:value=\"" + std::to_string(n) + "\"/>";
    };
    // The stored result is 1 in both versions, so a difference in these cells can come from the
    // formula text alone.
    const auto formel = [](const std::string& f) {
        return "<table:table-cell office:value-type=\"float\" office:value=\"1\" table:formula=\"of:=" + f + "\"/>";
    };
    const auto daten = [&](bool neu) {
        // The inserted column pushes the amounts from B to C, and the total has to follow. The
        // lookup key stays in column A, so in the lookups just the sheet name changes.
        const std::string spalte = neu ? "C" : "B";
        const std::string tarife = neu ? "Tarife" : "Rates";
        const std::string leer = neu ? text_zelle("x") : "";
        std::string rows = zeile(text_zelle("Art") + (neu ? text_zelle("Neu") : "") + text_zelle("Betrag") + text_zelle("Satz"));
        // i is the sheet row, beginning below the header. i % 3 spreads the keys A0, A1 and A2
        // over the eight rows, which are the keys held by the lookup sheet in rows 2 to 4, the
        // range $A$2:$B$4.
        for (int i = 2; i <= 9; ++i)
            rows += zeile(text_zelle("A" + std::to_string(i % 3)) + leer + zahl(i * 10) +
                          formel("VLOOKUP([." + std::string("A") + std::to_string(i) + "];[$" + tarife + ".$A$2:.$B$4];2;0)"));
        rows += zeile(text_zelle("Summe") + leer + formel("SUM([." + spalte + "2:." + spalte + "9])"));
        std::string saetze;
        for (int i = 0; i < 3; ++i) saetze += zeile(text_zelle("A" + std::to_string(i)) + zahl(i + 1));
        return "<table:table table:name=\"Daten\">" + rows + "</table:table><table:table table:name=\"" + tarife + "\">" +
               zeile(text_zelle("Art") + text_zelle("Satz")) + saetze + "</table:table>";
    };
    // Both packages lie in the same folder, so they need different names; the new one must not
    // replace the old.
    const WorkbookDiff d = compare_files(ods(dir, daten(false), "alt.ods"), ods(dir, daten(true), "neu.ods"));
    std::vector<std::string> arten;
    for (const ChangeRecord& c : d.changes) arten.push_back(c.kind);
    // A formula entry would mean that a carried reference was taken for an edit. The follow-on
    // entries are checked with "at least one" because how they are grouped is not the point here.
    EXPECT_EQ(std::count(arten.begin(), arten.end(), "formula"), 0) << ::testing::PrintToString(arten);
    EXPECT_EQ(std::count(arten.begin(), arten.end(), "col_ins"), 1) << ::testing::PrintToString(arten);
    EXPECT_EQ(std::count(arten.begin(), arten.end(), "sheet_ren"), 1) << ::testing::PrintToString(arten);
    EXPECT_GE(std::count(arten.begin(), arten.end(), "folge_bezug"), 1) << ::testing::PrintToString(arten);
}

TEST(Ods, RepeatedRowsKeepTheirPlaceAndContentIsNeverCollapsed) {
    ScratchDir dir;
    const std::string voll = zeile(text_zelle("a") + text_zelle("b"));
    // 1500 identical rows with content, an empty block of 1200 rows, a row, and the usual
    // million empty rows up to the edge of the grid.
    const std::string tabelle = "<table:table table:name=\"T\">" + zeile(text_zelle("Kopf")) +
                                zeile(text_zelle("gleich"), 1500) + zeile(LEER, 1200) + voll +
                                zeile("<table:table-cell table:number-columns-repeated=\"1024\"/>", 1048000) +
                                "</table:table>";
    // Header, 1,500 repeated rows, the gap of 1,200 and the last full row make 2,702. The empty
    // tail is dropped and must not set the truncated flag, even though it runs past the row limit.
    const Sheet s = read_workbook(ods(dir, tabelle)).sheets[0];
    ASSERT_EQ(s.rows.size(), 1u + 1500u + 1200u + 1u);
    EXPECT_EQ(s.rows[1500][0].value(), U"gleich");
    // Indices 1 to 1500 hold the repeated rows and 1501 to 2700 the gap, which is kept as rows
    // without cells so that the full row stays at index 2701.
    EXPECT_TRUE(s.rows[1501].empty());
    EXPECT_EQ(s.rows[2701][1].value(), U"b");
    EXPECT_FALSE(s.truncated);

    // Content repeated past the row limit is cut there and flagged; so are cells past the
    // column limit, while empty repeated cells before a value keep its column.
    const std::string lang = "<table:table table:name=\"L\">" + zeile(text_zelle("x"), 30000) + "</table:table>" +
                             "<table:table table:name=\"B\">" +
                             zeile("<table:table-cell table:number-columns-repeated=\"300\"/>" + text_zelle("weit")) +
                             zeile("<table:table-cell table:number-columns-repeated=\"10\"/>" + text_zelle("z") +
                                   "<table:table-cell office:value-type=\"string\" table:number-columns-repeated=\"300\">"
                                   "<text:p>v</text:p></table:table-cell>") +
                             "</table:table>";
    // In sheet B the first row has its value in column 301, beyond the 256 that are kept, so that
    // row comes out empty. The second row has 10 empty cells, z and 300 times v, 311 columns in
    // total.
    const Workbook b = read_workbook(ods(dir, lang, "lang.ods"));
    EXPECT_EQ(b.sheets[0].rows.size(), 20000u);
    EXPECT_TRUE(b.sheets[0].truncated);
    EXPECT_TRUE(b.sheets[1].truncated);
    EXPECT_TRUE(b.sheets[1].rows[0].empty());
    EXPECT_EQ(b.sheets[1].rows[1][10].value(), U"z");
    EXPECT_EQ(b.sheets[1].rows[1].size(), 256u);
    // What lies beyond is read as digests: 10,000 equal rows, and the cells past column 256.
    const Ueberhang& l = b.sheets[0].ueberhang;
    EXPECT_EQ(l.zeilen, 30000);
    // The size is asserted before front() and back(), which need a filled vector. The 10,000 are
    // the 30,000 declared rows less the 20,000 kept; equal rows must give equal digests, and a row
    // with content one other than 0.
    ASSERT_EQ(l.danach.size(), 10000u);
    EXPECT_NE(l.danach.front().first, 0u);
    EXPECT_EQ(l.danach.front(), l.danach.back());
    const Ueberhang& w = b.sheets[1].ueberhang;
    EXPECT_EQ(w.spalten, 311);
    ASSERT_EQ(w.rechts_zellen.size(), 2u);
    // Cells beyond column 256 for each row: the single value in column 301, and 311 - 256 = 55 in
    // the second row.
    EXPECT_EQ(w.rechts_zellen, (std::vector<int>{1, 55}));
}

// Files of a few hundred bytes that declare whole grids: empty repeats cost nothing, and copies
// of content are bounded for the whole workbook, so that such a file is refused at once with its
// sentence instead of filling gigabytes.
TEST(Ods, RepeatsOfContentAreBoundedPerWorkbook) {
    ScratchDir dir;
    const std::string grid_leer = zeile("<table:table-cell table:number-columns-repeated=\"16384\"/>", 1048575);
    const std::string ganz_unten = zeile("<table:table-cell table:number-columns-repeated=\"16383\"/>" + text_zelle("x"));
    // Declared 1,048,576 x 16,384 with one value in the last cell: only that value is held.
    const Sheet leer = read_workbook(ods(dir, "<table:table table:name=\"T\">" + grid_leer + ganz_unten + "</table:table>")).sheets[0];
    // The one value lies beyond both the row and the column limit, so no row is held here; the
    // extent is still recorded in full.
    EXPECT_TRUE(leer.rows.empty());
    EXPECT_EQ(leer.ueberhang.zeilen, 1048576);
    EXPECT_EQ(leer.ueberhang.spalten, 16384);

    const std::string wert_ueberall =
        "<table:table-cell office:value-type=\"string\" table:number-columns-repeated=\"16384\"><text:p>v</text:p></table:table-cell>";
    // The value sits in column 250, just inside the column limit. To keep its place the row has to
    // hold the empty cells before it, so a short element costs 250 cells per row.
    const std::string spaet = "<table:table-cell table:number-columns-repeated=\"249\"/>" + text_zelle("v");
    struct Fall {
        const char* name;
        std::string tabellen;
        bool abgewiesen;
    };
    const auto blatt = [](int n, const std::string& zeilen) {
        return "<table:table table:name=\"S" + std::to_string(n) + "\">" + zeilen + "</table:table>";
    };
    const Fall faelle[] = {
        {"a value filling the declared grid", blatt(1, zeile(wert_ueberall, 1048576)), true},
        {"a row to the row limit, a value after 249 empty cells", blatt(1, zeile(spaet, 20000)), true},
        // A sheet of 4,000 such rows passes, and so do two; the third is past the workbook's bound.
        {"one such sheet, shorter", blatt(1, zeile(spaet, 4000)), false},
        {"three such sheets", blatt(1, zeile(spaet, 4000)) + blatt(2, zeile(spaet, 4000)) + blatt(3, zeile(spaet, 4000)), true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const fs::path datei = ods(dir, f.tabellen, "f.ods");
        // The size proves that the load comes from the repeat counts and not from the stored data.
        EXPECT_LT(fs::file_size(datei), 2048u);
        if (!f.abgewiesen) {
            const Workbook b = read_workbook(datei);
            EXPECT_EQ(b.sheets[0].rows.size(), 4000u);
            // The value at index 249 shows that the empty cells before it are held: 4,000 rows of
            // 250 come to 1,000,000 cells. Three such sheets reach 3,000,000 and are refused,
            // although each would pass alone, so the count runs across sheets.
            EXPECT_EQ(b.sheets[0].rows[3999][249].value(), U"v");
            continue;
        }
        try {
            // The language is given because the check below looks for a piece of the English
            // sentence. This tells the refusal for repeats from others that throw the same type.
            read_workbook(datei, -1, "en");
            ADD_FAILURE() << "read";
        } catch (const MappeUnlesbar& e) {
            EXPECT_NE(std::string(e.what()).find("repeats rows and cells far beyond what it stores"), std::string::npos)
                << e.what();
        }
    }
}

TEST(Ods, EncryptedAndBrokenPackagesAreRefused) {
    ScratchDir dir;
    const std::string manifest =
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"><manifest:file-entry "
        "manifest:full-path=\"content.xml\"><manifest:encryption-data/></manifest:file-entry></manifest:manifest>";
    // The content part itself is well-formed and readable; the encryption entry in the manifest
    // must be enough for the refusal.
    EXPECT_THROW(read_workbook(ods(dir, "", "g.ods", manifest)), MappeUnlesbar);
    // Built without ods(), whose frame would make the content well-formed; here the root element
    // is cut off inside its tag.
    quarvel::testing::echtes_zip(dir / "k.ods", {{"content.xml", "<office:document-content"}});
    EXPECT_THROW(read_workbook(dir / "k.ods"), MappeUnlesbar);
}

TEST(Ods, CorpusFilesRead) {
    // This has to come before the reads, since the results of corpus_path are dereferenced
    // directly.
    SEMVORA_REQUIRE_SHARED();
    const Workbook verbund = read_workbook(*quarvel::testing::corpus_path("single/ods/merged_cells.ods"));
    EXPECT_FALSE(verbund.sheets.at(0).merges.empty());
    const Workbook notiz = read_workbook(*quarvel::testing::corpus_path("single/ods/with-annotation.ods"));
    bool kommentar = false;
    // Any cell of the first sheet may carry the comment; its position and wording are not pinned
    // here.
    for (const Zeile& z : notiz.sheets.at(0).rows)
        for (const Cell& c : z) kommentar = kommentar || !c.kommentar().empty();
    EXPECT_TRUE(kommentar);
    EXPECT_THROW(read_workbook(*quarvel::testing::corpus_path("single/ods/pass_protected.ods")), MappeUnlesbar);
}

}  // namespace

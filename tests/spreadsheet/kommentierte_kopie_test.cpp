// The annotated copy of a revised XLSX/XLSM workbook, on workbooks written with libxlsxwriter:
// re-inserted rows and columns, moved ranges and rules, tables, filters, print areas, comments,
// stored formula results, the macro project left out, the fall-back to the grid; read back by our
// own reader, checked by the structural checker and, where installed, opened by LibreOffice.
#include <gtest/gtest.h>

#include <xlsxwriter.h>

#include <fstream>
#include <functional>
#include <map>

#include "quarvel/base/text.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/spreadsheet/kommentierte_kopie.hpp"
#include "quarvel/spreadsheet/kopie_strom.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"
#include "quarvel/spreadsheet/xlsx_reparatur.hpp"
#include "tests/spreadsheet/lo_umwandlung.hpp"
#include "tests/support/paketbau.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
namespace sp = quarvel::spreadsheet;
namespace qz = quarvel::zip;
using quarvel::text::to_utf8;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

constexpr const char* NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

std::string strukturfehler(const fs::path& xlsx) {
    const auto r = quarvel::testing::run_command(
        "/usr/bin/python3 " +
        quarvel::testing::shell_quote((quarvel::testing::source_dir() / "tools" / "xlsx_pruefen.py").string()) + " " +
        quarvel::testing::shell_quote(xlsx.string()) + " 2>&1");
    return r.exit_code == 0 ? std::string() : r.output;
}

std::string teil(const fs::path& xlsx, const std::string& name) {
    const qz::Archive a = qz::Archive::open(xlsx);
    const qz::Entry* e = a.find(name);
    return e ? a.read(*e, 1 << 24) : std::string();
}

// A list of rows "Nr, Text, Betrag, Doppelt" with `weg` (1-based data row) left out.
void liste(lxw_worksheet* ws, int zeilen, int weg, const std::function<std::string(int)>& text) {
    worksheet_write_string(ws, 0, 0, "Nr", nullptr);
    worksheet_write_string(ws, 0, 1, "Text", nullptr);
    worksheet_write_string(ws, 0, 2, "Betrag", nullptr);
    worksheet_write_string(ws, 0, 3, "Doppelt", nullptr);
    lxw_row_t r = 1;
    for (int i = 1; i <= zeilen; ++i) {
        if (i == weg) continue;
        worksheet_write_number(ws, r, 0, i, nullptr);
        worksheet_write_string(ws, r, 1, text(i).c_str(), nullptr);
        worksheet_write_number(ws, r, 2, i * 10, nullptr);
        const std::string f = "=C" + std::to_string(r + 1) + "*2";
        worksheet_write_formula_num(ws, r, 3, f.c_str(), nullptr, i * 20);
        ++r;
    }
}

std::string posten(int i) { return i == 2 ? "Posten zwei neu" : "Posten " + std::to_string(i); }
std::string alt_posten(int i) { return "Posten " + std::to_string(i); }

class Kopie : public ::testing::Test {
protected:
    fs::path pfad(const std::string& n) const { return scratch_ / n; }

    // The original: 7 data rows; the revised file lacks data row 4 (sheet row 5), changes row 2
    // and carries the ranges the copy must move.
    void mappen(const std::string& neu_name, bool vba = false) {
        lxw_workbook* a = workbook_new(pfad("alt.xlsx").c_str());
        liste(workbook_add_worksheet(a, "Daten"), 7, 0, alt_posten);
        workbook_close(a);
        lxw_workbook* b = workbook_new(pfad(neu_name).c_str());
        lxw_worksheet* ws = workbook_add_worksheet(b, "Daten");
        liste(ws, 7, 4, posten);
        worksheet_merge_range(ws, 2, 5, 4, 5, "Verbund", nullptr);  // F3:F5
        lxw_conditional_format cf{};
        cf.type = LXW_CONDITIONAL_TYPE_CELL;
        cf.criteria = LXW_CONDITIONAL_CRITERIA_GREATER_THAN;
        cf.value = 30;
        cf.format = workbook_add_format(b);
        format_set_bold(cf.format);
        worksheet_conditional_format_range(ws, 1, 2, 6, 2, &cf);  // C2:C7
        lxw_table_column spalten[4] = {};
        char koepfe[4][8] = {"Nr", "Text", "Betrag", "Doppelt"};
        lxw_table_column* zeiger[5] = {};
        for (int i = 0; i < 4; ++i) {
            spalten[i].header = koepfe[i];
            zeiger[i] = &spalten[i];
        }
        lxw_table_options optionen{};
        optionen.columns = zeiger;
        worksheet_add_table(ws, 0, 0, 6, 3, &optionen);  // A1:D7
        worksheet_print_area(ws, 0, 0, 6, 3);
        worksheet_write_comment(ws, 5, 1, "Notiz zu Posten 6");  // B6
        worksheet_set_column(ws, 5, 5, 30, nullptr);
        workbook_define_name(b, "Betraege", "=Daten!$C$2:$C$7");
        lxw_chart* diagramm = workbook_add_chart(b, LXW_CHART_COLUMN);
        chart_add_series(diagramm, nullptr, "=Daten!$C$2:$C$7");
        worksheet_insert_chart(ws, 9, 0, diagramm);  // anchored at A10
        if (vba) {
            write_file(pfad("vbaProject.bin"), std::string(512, '\x01'));
            workbook_add_vba_project(b, pfad("vbaProject.bin").c_str());
        }
        workbook_close(b);
    }

    sp::WorkbookDiff schreiben(const std::string& neu_name) {
        sp::WorkbookDiff d = sp::compare_files(pfad("alt.xlsx"), pfad(neu_name));
        sp::build_result_workbook(
            {.result = d, .output_path = pfad("r.xlsx"), .file_old = pfad("alt.xlsx"), .file_new = pfad(neu_name)});
        return d;
    }

    ScratchDir scratch_;
    quarvel::testing::LogOrdner log_{scratch_ / "diag"};
};

std::string text(const sp::Sheet& s, int z, int sp_) {
    if (z < 1 || static_cast<std::size_t>(z) > s.rows.size()) return {};
    const auto& r = s.rows[static_cast<std::size_t>(z - 1)];
    if (sp_ < 1 || static_cast<std::size_t>(sp_) > r.size()) return {};
    return to_utf8(r[static_cast<std::size_t>(sp_ - 1)].disp());
}

}  // namespace

TEST_F(Kopie, DeletedRowShownAgainAndEveryRangeFollowsTheCells) {
    mappen("neu.xlsx");
    const sp::WorkbookDiff d = schreiben("neu.xlsx");
    ASSERT_TRUE(d.downgrade_msg.empty()) << to_utf8(d.downgrade_msg);
    EXPECT_FALSE(d.makros_entfallen);
    EXPECT_EQ(strukturfehler(pfad("r.xlsx")), "");

    const sp::Workbook w = sp::read_workbook(pfad("r.xlsx"));
    ASSERT_EQ(w.sheets.size(), 2u);
    EXPECT_EQ(to_utf8(w.sheets[0].name), "Prüfung");
    const sp::Sheet& s = w.sheets[1];
    EXPECT_EQ(to_utf8(s.name), "Daten");
    // Copy row 5 holds the deleted row's old texts with its comment; revised rows 5 on stand lower.
    EXPECT_EQ(text(s, 5, 2), "Posten 4");
    EXPECT_EQ(to_utf8(s.rows[4][0].kommentar()), "Zeile gelöscht (5)");
    EXPECT_EQ(text(s, 6, 2), "Posten 5");
    EXPECT_EQ(text(s, 8, 2), "Posten 7");
    // The changed text as word-level rich text with the old value in the comment.
    EXPECT_EQ(text(s, 3, 2), "Posten 2 zwei neu");
    EXPECT_EQ(to_utf8(s.rows[2][1].kommentar()), "Alter Wert: Posten 2");
    // A formula with a stored result holds the result only.
    EXPECT_EQ(text(s, 2, 4), "20");
    EXPECT_TRUE(s.rows[1][3].formula().empty());
    // Revised B6 got a comment: at B7 now, the mark's comment quotes it.
    EXPECT_NE(to_utf8(s.rows[6][1].kommentar()).find("Neuer Wert: Notiz zu Posten 6"), std::string::npos);
    // The merged range F3:F5 grows over the re-inserted row; the width of F stays.
    EXPECT_NE(std::find(s.merges.begin(), s.merges.end(), sp::Bereich{3, 6, 6, 6}), s.merges.end());

    const std::string blatt = teil(pfad("r.xlsx"), "xl/worksheets/sheet1.xml");
    EXPECT_NE(blatt.find("sqref=\"C2:C4 C6:C8\""), std::string::npos);  // skips the re-inserted row
    EXPECT_EQ(blatt.find("<f>"), std::string::npos);
    const std::string tabelle = teil(pfad("r.xlsx"), "xl/tables/table1.xml");
    EXPECT_NE(tabelle.find("ref=\"A1:D8\""), std::string::npos) << tabelle;
    const std::string mappe = teil(pfad("r.xlsx"), "xl/workbook.xml");
    EXPECT_NE(mappe.find("$A$1:$D$8"), std::string::npos) << mappe;
    EXPECT_NE(mappe.find("localSheetId=\"1\""), std::string::npos);  // the overview stands first
    EXPECT_FALSE(teil(pfad("r.xlsx"), "xl/calcChain.xml").size());
    // Names, chart data and the chart's anchor follow the cells.
    EXPECT_NE(mappe.find(">Daten!$C$2:$C$8<"), std::string::npos) << mappe;
    EXPECT_NE(teil(pfad("r.xlsx"), "xl/charts/chart1.xml").find("Daten!$C$2:$C$8"), std::string::npos);
    EXPECT_NE(teil(pfad("r.xlsx"), "xl/drawings/drawing1.xml").find("<xdr:row>10</xdr:row>"), std::string::npos);
    EXPECT_TRUE(d.objects_dropped);
}

// An inserted column whose head is white on dark blue: light blue with the insert font in the
// copy, never white on light blue.
TEST_F(Kopie, AnInsertedColumnTakesTheInsertFont) {
    for (const bool neu : {false, true}) {
        lxw_workbook* b = workbook_new(pfad(neu ? "neu.xlsx" : "alt.xlsx").c_str());
        lxw_worksheet* ws = workbook_add_worksheet(b, "Daten");
        lxw_format* kopf = workbook_add_format(b);
        format_set_font_color(kopf, LXW_COLOR_WHITE);
        format_set_bg_color(kopf, 0x1F3864);
        lxw_col_t s = 0;
        for (const char* name : {"Nr", "Neu", "Betrag"}) {
            if (!neu && std::string(name) == "Neu") continue;
            worksheet_write_string(ws, 0, s, name, kopf);
            const double basis = std::string(name) == "Nr" ? 0 : std::string(name) == "Neu" ? 1000 : 500;
            for (lxw_row_t z = 1; z <= 6; ++z) worksheet_write_number(ws, z, s, basis + z * 7, nullptr);
            ++s;
        }
        workbook_close(b);
    }
    const sp::WorkbookDiff d = schreiben("neu.xlsx");
    ASSERT_TRUE(d.downgrade_msg.empty()) << to_utf8(d.downgrade_msg);
    const sp::Workbook w = sp::read_workbook(pfad("r.xlsx"));
    const sp::Cell& kopf = w.sheets.at(1).rows.at(0).at(1);
    EXPECT_EQ(to_utf8(kopf.disp()), "Neu");
    EXPECT_NE(to_utf8(kopf.fmt()).find("c0050B3"), std::string::npos) << to_utf8(kopf.fmt());
    EXPECT_NE(to_utf8(kopf.fmt()).find("fD9EAFF"), std::string::npos) << to_utf8(kopf.fmt());
}

// A workbook as a common Python library writes it: the relationships prefix declared on each
// sheet entry of the workbook part, not on its root. The copy declares what it writes (the
// overview's entry among them) and is made, not replaced by the grid.
TEST_F(Kopie, AWorkbookDeclaringItsPrefixOnEachSheetEntryGetsItsCopy) {
    mappen("roh.xlsx");
    const std::string r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::vector<std::pair<std::string, std::string>> teile;
    {
        const qz::Archive a = qz::Archive::open(pfad("roh.xlsx"));
        for (const qz::Entry& e : a.entries()) {
            std::string inhalt = a.read(e, 1 << 24);
            if (e.name == "xl/workbook.xml") {
                const std::string root = " xmlns:r=\"" + r + "\"";
                ASSERT_NE(inhalt.find(root), std::string::npos);
                inhalt.erase(inhalt.find(root), root.size());
                for (std::size_t i = 0; (i = inhalt.find("<sheet ", i)) != std::string::npos; i += 7)
                    inhalt.insert(i + 7, "xmlns:r=\"" + r + "\" ");
            }
            teile.emplace_back(e.name, inhalt);
        }
    }
    quarvel::testing::echtes_zip(pfad("neu.xlsx"), teile);
    const sp::WorkbookDiff d = schreiben("neu.xlsx");
    EXPECT_TRUE(d.downgrade_msg.empty()) << to_utf8(d.downgrade_msg);
    EXPECT_EQ(strukturfehler(pfad("r.xlsx")), "");
    EXPECT_EQ(sp::read_workbook(pfad("r.xlsx")).sheets.size(), 2u);
}

// A workbook written as a package of parts, the revised sheet past the row limit: its rows up
// to the limit are edited as a tree, the rest stream through the copy row by row. Old: rows of
// "k, Posten k, k*10, =A*2"; revised: data row 5 and column C gone (the copy shows both again,
// so every row below moves down one and every cell right of B one to the right), and past the
// limit a shared formula whose master (in the last row of the tree) and members (past it) have
// no stored result but one member, a text result, a bare text with blanks at its edges and a
// formula without result. A second sheet is new and streams whole with the insertion marks.
TEST_F(Kopie, ASheetPastTheLimitStreamsThroughTheCopyRowByRow) {
    constexpr int N = sp::MAX_ROWS_PER_SHEET + 150;  // data rows of the old sheet
    constexpr int BIS = sp::MAX_ROWS_PER_SHEET;      // last row of the revised tree
    const auto blatt = [](const std::string& daten) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
               "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><cols><col min=\"1\" "
               "max=\"3\" width=\"14\" customWidth=\"1\"/></cols><sheetData>" +
               daten + "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";
    };
    const auto zelle = [](const std::string& ref, const std::string& inhalt, const std::string& art = "") {
        return "<c r=\"" + ref + "\"" + (art.empty() ? "" : " t=\"" + art + "\"") + ">" + inhalt + "</c>";
    };
    const auto wort = [&](const std::string& ref, const std::string& t) {
        return zelle(ref, "<is><t>" + t + "</t></is>", "inlineStr");
    };
    std::string alt = "<row r=\"1\">" + wort("A1", "Nr") + wort("B1", "Posten") + wort("C1", "Betrag") + wort("D1", "Doppelt") + "</row>";
    std::string neu = "<row r=\"1\">" + wort("A1", "Nr") + wort("B1", "Posten") + wort("C1", "Doppelt") + "</row>";
    std::map<int, int> posten;  // revised sheet row -> k
    for (int k = 1, r = 2; k <= N; ++k) {
        const std::string a = std::to_string(k + 1), z = std::to_string(r);
        alt += "<row r=\"" + a + "\">" + zelle("A" + a, "<v>" + std::to_string(k) + "</v>") + wort("B" + a, "Posten " + std::to_string(k)) +
               zelle("C" + a, "<v>" + std::to_string(k * 10) + "</v>") + zelle("D" + a, "<f>A" + a + "*2</f><v>" + std::to_string(2 * k) + "</v>") + "</row>";
        if (k == 5) continue;
        posten[r] = k;
        std::string c = zelle("C" + z, "<f>A" + z + "*2</f><v>" + std::to_string(2 * k) + "</v>");
        if (r == BIS) c = zelle("C" + z, "<f t=\"shared\" ref=\"C" + z + ":C" + std::to_string(r + 3) + "\" si=\"0\">A" + z + "*2</f>");
        if (r == BIS + 1 || r == BIS + 3) c = zelle("C" + z, "<f t=\"shared\" si=\"0\"/>");
        if (r == BIS + 2) c = zelle("C" + z, "<f t=\"shared\" si=\"0\"/><v>" + std::to_string(2 * k) + "</v>");
        std::string b = wort("B" + z, "Posten " + std::to_string(k));
        if (r == BIS + 10) b = zelle("B" + z, "<f>\"Posten \"&amp;A" + z + "</f><v>Posten " + std::to_string(k) + "</v>", "str");
        if (r == BIS + 11) b = wort("B" + z, " Posten " + std::to_string(k) + " ");
        if (r == BIS + 12) c = zelle("C" + z, "<f>A" + z + "+A" + z + "</f>");
        neu += "<row r=\"" + z + "\">" + zelle("A" + z, "<v>" + std::to_string(k) + "</v>") + b + c + "</row>";
        ++r;
    }
    const std::string mappe_eins =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"Daten\" sheetId=\"1\" r:id=\"rId1\"/>";
    const std::string rel = "<Relationship Id=\"rId{}\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const auto beziehung = [&](int id, const std::string& typ, const std::string& ziel) {
        std::string t = rel;
        t.replace(t.find("{}"), 2, std::to_string(id));
        return t + typ + "\" Target=\"" + ziel + "\"/>";
    };
    const std::string stile =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" "
        "fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs></styleSheet>";
    const auto paket = [&](const fs::path& ziel, const std::string& daten, bool zweites) {
        std::string typen = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
                            "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
                            "spreadsheetml.sheet.main+xml\"/><Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
                            "spreadsheetml.styles+xml\"/>";
        std::vector<std::pair<std::string, std::string>> teile;
        std::string mappe = mappe_eins, rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                                                 beziehung(1, "worksheet", "worksheets/sheet1.xml") + beziehung(2, "styles", "styles.xml");
        for (int i = 1; i <= (zweites ? 2 : 1); ++i)
            typen += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
                     ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        if (zweites) {
            mappe += "<sheet name=\"Neu\" sheetId=\"2\" r:id=\"rId3\"/>";
            rels += beziehung(3, "worksheet", "worksheets/sheet2.xml");
            teile.emplace_back("xl/worksheets/sheet2.xml", blatt("<row r=\"1\">" + wort("A1", "Neu") + "</row><row r=\"2\">" +
                                                                 zelle("A2", "<v>7</v>") + zelle("B2", "<f>A2*3</f><v>21</v>") + "</row>"));
        }
        teile.emplace_back("[Content_Types].xml", typen + "</Types>");
        teile.emplace_back("_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                                              beziehung(1, "officeDocument", "xl/workbook.xml") + "</Relationships>");
        teile.emplace_back("xl/workbook.xml", mappe + "</sheets></workbook>");
        teile.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
        teile.emplace_back("xl/styles.xml", stile);
        teile.emplace_back("xl/worksheets/sheet1.xml", blatt(daten));
        quarvel::testing::echtes_zip(ziel, teile);
    };
    paket(pfad("alt.xlsx"), alt, false);
    paket(pfad("neu.xlsx"), neu, true);
    const sp::WorkbookDiff d = schreiben("neu.xlsx");
    ASSERT_TRUE(d.downgrade_msg.empty()) << to_utf8(d.downgrade_msg);
    EXPECT_EQ(strukturfehler(pfad("r.xlsx")), "");

    // Read back: every revised row one row down, its third column (C) in D; the old C and row 5
    // shown again; the formulas with a result replaced by it, the members of the shared formula
    // without one written out in full, the blanks of the text kept. (The reader compares rows
    // past the limit as digests, so the part's cells are looked at themselves.)
    const sp::Workbook w = sp::read_workbook(pfad("r.xlsx"));
    ASSERT_EQ(w.sheets.size(), 3u);
    const sp::Sheet& k = w.sheets.at(1);
    ASSERT_EQ(to_utf8(k.name), "Daten");
    EXPECT_EQ(text(k, 6, 2), "Posten 5");  // the deleted row, shown again
    EXPECT_EQ(text(k, 3, 3), "20");        // the deleted column, shown again
    const std::string teil1 = teil(pfad("r.xlsx"), "xl/worksheets/sheet1.xml");
    const quarvel::xml::Document doc = quarvel::xml::parse(teil1);
    std::map<std::string, quarvel::xml::Node> zellen;
    for (const quarvel::xml::Node c : doc.root().descendants(NS, "c")) zellen[c.attr("r").value_or("")] = c;
    const auto inhalt = [&](const std::string& ref, const std::string& was) {
        const auto c = zellen.find(ref);
        return c == zellen.end() ? std::string("-") : c->second.child(NS, was).text();
    };
    int geprueft = 0;
    for (const auto& [r, n] : posten) {
        if (r < BIS - 5) continue;
        const std::string nr = std::to_string(n), z = std::to_string(r), kz = std::to_string(r + 1);
        EXPECT_EQ(inhalt("A" + kz, "v"), nr) << r;
        EXPECT_EQ(inhalt("B" + kz, "is"), r == BIS + 11 ? " Posten " + nr + " " : "Posten " + nr) << r;
        // (The last row of the tree has no partner among the old rows up to the limit: it is
        // marked as inserted, its C empty.)
        EXPECT_EQ(inhalt("C" + kz, "is"), r < BIS ? std::to_string(10 * n) : r == BIS ? "" : "-") << r;
        const std::string formel = r == BIS || r == BIS + 1 || r == BIS + 3 ? "A" + z + "*2"
                                   : r == BIS + 12                          ? "A" + z + "+A" + z
                                                                            : "";
        EXPECT_EQ(inhalt("D" + kz, "f"), formel) << r;
        EXPECT_EQ(inhalt("D" + kz, "v"), formel.empty() ? std::to_string(2 * n) : "") << r;
        ++geprueft;
    }
    EXPECT_EQ(geprueft, 156);
    EXPECT_NE(teil1.find("<t xml:space=\"preserve\"> Posten"), std::string::npos);
    EXPECT_EQ(teil1.find("si=\"0\""), std::string::npos);  // no member is left without its master
    EXPECT_EQ(teil1.find("xmlns", teil1.find("<sheetData")), std::string::npos) << "declarations only on the root";
    // The added sheet streamed whole, each cell with a value marked as inserted.
    const sp::Sheet& dazu = w.sheets.at(2);
    ASSERT_EQ(to_utf8(dazu.name), "Neu");
    EXPECT_EQ(text(dazu, 2, 2), "21");
    EXPECT_NE(to_utf8(dazu.rows.at(1).at(1).fmt()).find("c0050B3"), std::string::npos) << to_utf8(dazu.rows.at(1).at(1).fmt());

    // LibreOffice reads the copy's sheet the same: the rows past the limit as the revised file has
    // them, one row down and one column right from C on.
    if (!quarvel::testing::have_program("soffice")) GTEST_SKIP() << "LibreOffice not installed; the rest skipped";
    const std::string aus = quarvel::testing::lo_umwandeln(scratch_.path(), "csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,false,false,false,2",
                                                           {pfad("r.xlsx").string()});
    std::ifstream csv(pfad("aus") / "r-Daten.csv");
    ASSERT_TRUE(csv) << aus;
    std::vector<std::string> zeilen;
    for (std::string z; std::getline(csv, z);) zeilen.push_back(z);
    ASSERT_EQ(zeilen.size(), static_cast<std::size_t>(N + 1)) << aus;
    int gleich = 0;
    for (const auto& [r, n] : posten) {
        if (r <= BIS || r == BIS + 1 || r == BIS + 3 || r == BIS + 12) continue;
        const std::string b = r == BIS + 11 ? " Posten " + std::to_string(n) + " " : "Posten " + std::to_string(n);
        EXPECT_EQ(zeilen[r], std::to_string(n) + ";" + b + ";;" + std::to_string(2 * n)) << r;
        ++gleich;
    }
    EXPECT_EQ(gleich, 147);
}

// Every worksheet of the corpus workbooks read with all its rows left to the stream and written
// unchanged: the bytes are those of the part parsed as a tree and written (with the blanks at the
// edges of texts kept, as every part the copy writes), so streaming changes nothing of a sheet.
TEST(Kopiestrom, ACorpusSheetStreamedWholeIsWrittenAsItsTree) {
    SEMVORA_REQUIRE_SHARED();
    namespace k = sp::kopie;
    const ScratchDir scratch;
    std::vector<fs::path> mappen;
    for (const std::string ordner : {"single/xlsx", "pairs"})
        for (const auto& e : fs::recursive_directory_iterator(*quarvel::testing::corpus_path(ordner)))
            if (e.path().extension() == ".xlsx") mappen.push_back(e.path());
    int blaetter = 0;
    for (const fs::path& mappe : mappen) {
        std::optional<k::Paket> p;
        try {
            p.emplace(mappe);
        } catch (const std::exception&) {
            continue;  // a damaged or refused package
        }
        std::map<std::string, std::string> erwartet;
        const qz::Archive a = qz::Archive::open(mappe);
        for (const qz::Entry& e : a.entries()) {
            if (e.name.rfind("xl/worksheets/sheet", 0) != 0 || e.name.find('/', 14) != std::string::npos) continue;
            quarvel::xml::Document doc = quarvel::xml::parse(a.read(e, 1 << 26));
            if (!doc.root().is(NS, "worksheet")) continue;
            sp::kanten_sichern(doc.root());
            erwartet[e.name] = doc.to_string();
            k::blatt_lesen(*p, e.name, 0, [](quarvel::xml::Node, int, bool) {}, [](quarvel::xml::Node, int) {});
        }
        const fs::path aus = scratch / (mappe.stem().string() + std::to_string(blaetter) + ".xlsx");
        p->speichern(aus);
        for (const auto& [name, text] : erwartet) {
            EXPECT_EQ(teil(aus, name), text) << mappe << " " << name;
            ++blaetter;
        }
    }
    EXPECT_GE(blaetter, 20);
}

TEST_F(Kopie, AnXlsmBecomesAPlainWorkbookWithTheMacroNote) {
    mappen("neu.xlsm", true);
    const sp::WorkbookDiff d = schreiben("neu.xlsm");
    ASSERT_TRUE(d.downgrade_msg.empty()) << to_utf8(d.downgrade_msg);
    EXPECT_TRUE(d.makros_entfallen);
    EXPECT_EQ(strukturfehler(pfad("r.xlsx")), "");
    EXPECT_TRUE(teil(pfad("r.xlsx"), "xl/vbaProject.bin").empty());
    const std::string typen = teil(pfad("r.xlsx"), "[Content_Types].xml");
    EXPECT_EQ(typen.find("macroEnabled"), std::string::npos) << typen;
    EXPECT_EQ(teil(pfad("r.xlsx"), "xl/_rels/workbook.xml.rels").find("vbaProject"), std::string::npos);
    const sp::Workbook w = sp::read_workbook(pfad("r.xlsx"));
    bool notiz = false;
    for (const auto& z : w.sheets.at(0).rows)
        for (const auto& c : z) notiz = notiz || to_utf8(c.disp()).find("enthält Makros") != std::string::npos;
    EXPECT_TRUE(notiz);
}

TEST_F(Kopie, AnUnreadableRevisedWorkbookGivesTheGridWithTheReason) {
    write_file(pfad("a.csv"), "a;b\n1;2\n");
    write_file(pfad("b.csv"), "a;b\n1;3\n");
    write_file(pfad("kaputt.xlsx"), "kein Paket");
    sp::WorkbookDiff d = sp::compare_files(pfad("a.csv"), pfad("b.csv"));
    sp::build_result_workbook({.result = d, .output_path = pfad("r.xlsx"), .file_old = pfad("a.csv"), .file_new = pfad("kaputt.xlsx")});
    EXPECT_EQ(to_utf8(d.downgrade_msg).rfind("Warnung: Die formattreue Ergebnismappe konnte nicht erstellt werden;", 0), 0u);
    EXPECT_EQ(strukturfehler(pfad("r.xlsx")), "");
    // Written again for a CSV pair, the note goes.
    sp::build_result_workbook({.result = d, .output_path = pfad("r2.xlsx"), .file_old = pfad("a.csv"), .file_new = pfad("b.csv")});
    EXPECT_TRUE(d.downgrade_msg.empty());
}

TEST(Kopiebereiche, RangesAndRuleFormulasInTheCopy) {
    sp::marken::Lagekarte k;
    // Revised rows 1..29, a deleted row re-inserted after revised rows 4, 9, 14, 19, 24 and 29;
    // rows beyond the grid move by all six.
    int kopie = 0;
    for (int r = 1; r <= 29; ++r) {
        k.zeilen_neu[r] = ++kopie;
        if (r % 5 == 4) k.zeilen_alt[100 + r] = ++kopie;
    }
    k.zeilen_neu_max = 29;
    k.zeilen_aus = kopie;
    for (int s = 1; s <= 6; ++s) k.spalten_neu[sp::col_letter(s)] = s;
    k.spalten_neu_max = 6;
    const auto stuecke = sp::_bereich_in_kopie(k, "C2:C30");
    ASSERT_TRUE(stuecke);
    EXPECT_EQ(*stuecke, (std::vector<std::string>{"C2:C4", "C6:C10", "C12:C16", "C18:C22", "C24:C28", "C30:C34", "C36"}));
    EXPECT_EQ(sp::_formel_in_kopie(k, "$F$10>B2"), "$F$12>B2");
    // A deleted row after every row and a deleted column after every column: 29 x 6 pieces are
    // too many.
    sp::marken::Lagekarte z;
    for (int r = 1; r <= 29; ++r) z.zeilen_neu[r] = 2 * r;
    z.zeilen_neu_max = 29;
    z.zeilen_aus = 58;
    for (int s = 1; s <= 6; ++s) z.spalten_neu[sp::col_letter(s)] = 2 * s;
    z.spalten_neu_max = 6;
    z.spalten_versatz = 6;
    EXPECT_FALSE(sp::_bereich_in_kopie(z, "A1:F29"));
    // An excluded column inside the compared area cannot be mapped.
    sp::marken::Lagekarte x = k;
    x.spalten_neu.erase(U"C");
    EXPECT_FALSE(sp::_bereich_in_kopie(x, "C2"));
    EXPECT_FALSE(sp::_formel_in_kopie(x, "$C$2=1"));
    EXPECT_EQ(sp::_formel_in_kopie(x, "C2=1"), "C2=1");
}

TEST_F(Kopie, LibreOfficeOpensTheCopyAndTheGridAndPrintsThem) {
    if (!quarvel::testing::have_program("soffice") || !quarvel::testing::have_program("pdftotext"))
        GTEST_SKIP() << "LibreOffice or pdftotext not installed; skipped";
    mappen("neu.xlsx");
    schreiben("neu.xlsx");
    write_file(pfad("a.csv"), "a;b\n1;2\n");
    write_file(pfad("b.csv"), "a;b\n1;3\n");
    sp::WorkbookDiff d = sp::compare_files(pfad("a.csv"), pfad("b.csv"));
    sp::build_result_workbook({.result = d, .output_path = pfad("g.xlsx"), .file_old = pfad("a.csv"), .file_new = pfad("b.csv")});
    quarvel::testing::nutzerordner_anlegen(pfad("lo"));
    const auto r = quarvel::testing::run_command(
        quarvel::testing::als_neuer_nutzer(pfad("lo"), "soffice") + " --headless --convert-to pdf --outdir " +
        quarvel::testing::shell_quote(pfad("pdf").string()) + " " + quarvel::testing::shell_quote(pfad("r.xlsx").string()) +
        " " + quarvel::testing::shell_quote(pfad("g.xlsx").string()) + " 2>&1");
    for (const std::string n : {"r", "g"}) {
        const fs::path pdf = pfad("pdf/" + n + ".pdf");
        ASSERT_TRUE(fs::exists(pdf)) << r.output;
        const auto t = quarvel::testing::run_command("pdftotext -q -enc UTF-8 " + quarvel::testing::shell_quote(pdf.string()) + " -");
        EXPECT_NE(t.output.find("Ursprungsdokument"), std::string::npos) << n;
        if (n == "r") {
            EXPECT_NE(t.output.find("Posten 4"), std::string::npos);  // the re-inserted row is printed
            EXPECT_NE(t.output.find("Verbund"), std::string::npos);
        }
    }
}

// The annotated copy of a revised XLSX/XLSM workbook, on workbooks written with libxlsxwriter:
// re-inserted rows and columns, moved ranges and rules, tables, filters, print areas, comments,
// stored formula results, the macro project left out, the fall-back to the grid; read back by our
// own reader, checked by the structural checker and, where installed, opened by LibreOffice.
#include <gtest/gtest.h>

#include <xlsxwriter.h>

#include <functional>

#include "quarvel/base/text.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/spreadsheet/kommentierte_kopie.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"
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

// One sheet saved by LibreOffice in all five formats reads to the same cells, and the XLS
// reader on the corpus.
#include <xlsxwriter.h>

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/plattform/libreoffice_ipc.hpp"
#include "quarvel/plattform/regeln.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"
#include "tests/support/testsupport.hpp"

namespace {

using namespace quarvel::spreadsheet;
using quarvel::testing::ScratchDir;
using quarvel::text::to_utf8;
namespace fs = std::filesystem;

// The source workbook: numbers in several forms, texts, a formula with its result, an empty
// cell inside the data and a merged title; a second sheet for the formats that keep sheets.
void quelle_schreiben(const fs::path& pfad) {
    lxw_workbook* buch = workbook_new(pfad.c_str());
    lxw_worksheet* daten = workbook_add_worksheet(buch, "Daten");
    lxw_format* tausender = workbook_add_format(buch);
    format_set_num_format(tausender, "#,##0.00");
    // libxlsxwriter counts rows and columns from 0, the reader's ranges from 1: row 0, columns 0
    // to 2 here is the merge {1, 1, 1, 3} expected further down.
    worksheet_merge_range(daten, 0, 0, 0, 2, "Übersicht Müller & Söhne", nullptr);
    const char* koepfe[] = {"Nr", "Posten", "Betrag", "Menge"};
    for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_string(daten, 1, c, koepfe[c], nullptr);
    worksheet_write_number(daten, 2, 0, 1, nullptr);
    worksheet_write_string(daten, 2, 1, "Miete", nullptr);
    worksheet_write_number(daten, 2, 2, 1234.5, tausender);
    worksheet_write_number(daten, 2, 3, -3.25, nullptr);
    worksheet_write_number(daten, 3, 0, 2, nullptr);
    worksheet_write_string(daten, 3, 1, "Strom (\"grün\")", nullptr);
    worksheet_write_number(daten, 3, 2, 0.1, nullptr);
    // Column B of this row is never written, so it leaves a gap between filled cells that has to
    // read back as an empty text, not shift the later values to the left.
    worksheet_write_number(daten, 4, 0, 3, nullptr);
    // libxlsxwriter does not calculate, so the result is passed along with the formula: C3 is the
    // 1234.5 written above, times 2 gives 2469.
    worksheet_write_formula_num(daten, 4, 2, "=C3*2", nullptr, 2469);
    worksheet_write_number(daten, 4, 3, 1234567.891, nullptr);
    lxw_worksheet* zwei = workbook_add_worksheet(buch, "Zweites");
    worksheet_write_string(zwei, 0, 0, "nur hier", nullptr);
    ASSERT_EQ(workbook_close(buch), LXW_NO_ERROR);
}

// The values of a sheet row by row, trailing empty cells dropped.
std::vector<std::vector<std::string>> werte(const Sheet& s) {
    std::vector<std::vector<std::string>> w;
    for (const Zeile& z : s.rows) {
        std::vector<std::string> zeile;
        // Only the end of a row is trimmed, so that formats which pad rows differently compare
        // equal. An empty cell between filled ones stays, and a row without values stays as an
        // empty list, which keeps the row indexes aligned.
        for (const Cell& c : z) zeile.push_back(to_utf8(c.value()));
        while (!zeile.empty() && zeile.back().empty()) zeile.pop_back();
        w.push_back(std::move(zeile));
    }
    return w;
}

TEST(Formate, OneSheetInAllFiveFormatsReadsToTheSameCells) {
    SEMVORA_REQUIRE_PROGRAM("soffice");
    ScratchDir dir;
    quelle_schreiben(dir / "quelle.xlsx");
    const fs::path profil = dir / "lo-profil";
    const auto q = quarvel::testing::shell_quote;
    std::string ausgabe;
    // Each entry is the target extension, followed after a colon by the export filter; ods names
    // none and gets LibreOffice's default.
    for (const char* ziel : {"xlsx:Calc MS Excel 2007 XML", "xlsm:Calc MS Excel 2007 VBA XML", "xls:MS Excel 97", "ods",
                             "csv:Text - txt - csv (StarCalc):44,34,76,1"}) {
        // The working directory makes the relative source name resolve. The separate output folder
        // is needed because the XLSX conversion keeps the name quelle.xlsx and would otherwise
        // land on its own source. A conversion that hangs is ended by timeout after 180 seconds
        // with a non-zero exit code, which fails the assertion below.
        const auto lo = quarvel::testing::run_command(
            "cd " + q(dir.path()) + " && HOME=" + q(dir / "home") + " timeout 180 soffice " +
            q("-env:UserInstallation=" + quarvel::plattform_regeln::datei_uri(profil.string())) +
            " --headless --norestore --convert-to " + q(ziel) + " --outdir " + q(dir / "lo") + " quelle.xlsx");
        ausgabe += lo.output;
        ASSERT_EQ(lo.exit_code, 0) << lo.output;
    }
    quarvel::libreoffice_ipc_entfernen(profil);

    // The reference is LibreOffice's XLSX, not the source workbook, so all compared files went
    // through the same program.
    const Workbook xlsx = read_workbook(dir / "lo" / "quelle.xlsx");
    const auto erwartet = werte(xlsx.sheets.at(0));
    ASSERT_EQ(erwartet.size(), 5u) << ausgabe;
    EXPECT_EQ(erwartet[0], (std::vector<std::string>{"Übersicht Müller & Söhne"}));
    EXPECT_EQ(erwartet[2], (std::vector<std::string>{"1", "Miete", "1234.5", "-3.25"}));
    EXPECT_EQ(erwartet[4], (std::vector<std::string>{"3", "", "2469", "1234567.891"}));
    EXPECT_EQ(xlsx.sheets[0].rows[4][2].formula(), U"=C3*2");
    // The value is 1234.5, but the display text follows the number format's two decimals, and is
    // expected without its thousands separator.
    EXPECT_EQ(xlsx.sheets[0].rows[2][2].disp(), U"1234.50");
    for (const char* name : {"quelle.xlsm", "quelle.xls", "quelle.ods", "quelle.csv"}) {
        const Workbook b = read_workbook(dir / "lo" / name);
        EXPECT_EQ(werte(b.sheets.at(0)), erwartet) << name;
        // A CSV holds a single sheet without merges or formulas, so only its values are compared.
        if (b.csv) continue;
        ASSERT_EQ(b.sheets.size(), 2u) << name;
        EXPECT_EQ(b.sheets[1].name, U"Zweites");
        EXPECT_EQ(b.sheets[0].merges, (std::vector<Bereich>{{1, 1, 1, 3}})) << name;
        // Where the reader reports no_formulas, the cell must have an empty formula; its result
        // 2469 was already checked with the values.
        EXPECT_EQ(b.sheets[0].rows[4][2].formula(), b.no_formulas ? U"" : U"=C3*2") << name;
    }
    EXPECT_EQ(xlsx.sheets[0].merges, (std::vector<Bereich>{{1, 1, 1, 3}}));
}

TEST(Xls, CorpusWorkbooksReadWithStoredFormulaResults) {
    SEMVORA_REQUIRE_SHARED();
    const auto pfad = [](const char* name) { return *quarvel::testing::corpus_path(name); };
    const Workbook formeln = read_workbook(pfad("single/xls/FormulaEvalTestData.xls"));
    EXPECT_TRUE(formeln.no_formulas);
    ASSERT_FALSE(formeln.sheets.empty());
    EXPECT_EQ(formeln.sheets[0].rows.size(), 1548u);
    // Results of formulas are read from their records (numbers, texts, booleans and errors).
    std::set<std::string> gesehen;
    for (const Zeile& z : formeln.sheets[0].rows)
        for (const Cell& c : z) {
            const std::string v = to_utf8(c.value());
            // The set counts each distinct result once, however often it occurs; four of these
            // five are enough to pass.
            if (v == "WAHR" || v == "FALSCH" || v == "#DIV/0!" || v == "#N/A" || v == "#VALUE!") gesehen.insert(v);
        }
    EXPECT_GE(gesehen.size(), 4u);
    const Workbook alt = read_workbook(pfad("single/xls/testEXCEL_95.xls"));
    EXPECT_EQ(alt.sheets.at(0).name, U"Feuil1");
    EXPECT_EQ(alt.sheets[0].rows.at(0).at(0).value(), U"Sample Excel Worksheet - Numbers and their Squares");
    EXPECT_THROW(read_workbook(pfad("single/xls/password.xls")), MappeUnlesbar);
    // Only reading without an exception is checked here, not the contents.
    EXPECT_NO_THROW(read_workbook(pfad("single/xls/61045_govdocs1_626534.xls")));
    ScratchDir dir;
    // The extension alone must not be enough: plain text named .xls has to give the same error as
    // the password-protected workbook.
    quarvel::testing::write_file(dir / "kein.xls", "kein OLE");
    EXPECT_THROW(read_workbook(dir / "kein.xls"), MappeUnlesbar);
}

}  // namespace

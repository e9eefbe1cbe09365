// Format changes seen in every format that keeps them: a pair written with libxlsxwriter whose
// revised version changes one format feature per cell, compared as XLSX and as the XLS copies
// LibreOffice makes of it, with the changes in words.
#include <xlsxwriter.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "quarvel/base/text.hpp"
#include "quarvel/spreadsheet/abweichungen_json.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"
#include "tests/spreadsheet/lo_umwandlung.hpp"
#include "tests/support/testsupport.hpp"

namespace {

using namespace quarvel::spreadsheet;
using quarvel::testing::ScratchDir;
namespace fs = std::filesystem;

struct Formatfall {
    const char* zelle;  // the cell whose format the revised version changes
    void (*setzen)(lxw_format*);
    const char* worte;  // the new format in words (English)
};

const std::vector<Formatfall>& faelle() {
    static const std::vector<Formatfall> f = {
        {"B2", [](lxw_format* x) { format_set_bg_color(x, 0xFFFF00); }, "fill colour"},
        {"C3", [](lxw_format* x) { format_set_bg_color(x, 0xFFFF00); }, "fill colour"},  // a formula cell
        {"B4", [](lxw_format* x) { format_set_num_format(x, "#,##0.00"); }, "number format (2 decimal places, thousands separator)"},
        {"B5", [](lxw_format* x) { format_set_bold(x); }, "bold"},
        {"B6", [](lxw_format* x) { format_set_italic(x); format_set_underline(x, LXW_UNDERLINE_SINGLE); }, "italic, underline"},
        {"B7", [](lxw_format* x) { format_set_font_color(x, 0xFF0000); }, "font colour"},
        {"B8", [](lxw_format* x) { format_set_align(x, LXW_ALIGN_CENTER); }, "alignment"},
        {"B9", [](lxw_format* x) { format_set_num_format(x, "0.0%"); }, "number format (1 decimal place, percent)"},
    };
    return f;
}

// Rows 2 to 9: A a label, B a number, C =B*2 with its result; row 10 a date shown as yyyy-mm-dd.
void schreiben(const fs::path& pfad, bool geaendert) {
    lxw_workbook* buch = workbook_new(pfad.c_str());
    lxw_worksheet* blatt = workbook_add_worksheet(buch, "Formate");
    worksheet_write_string(blatt, 0, 0, "Merkmal", nullptr);
    worksheet_write_string(blatt, 0, 1, "Zahl", nullptr);
    worksheet_write_string(blatt, 0, 2, "Doppelt", nullptr);
    for (lxw_row_t z = 1; z <= 8; ++z) {
        const Formatfall& f = faelle()[z - 1];
        lxw_format* format = nullptr;
        if (geaendert) {
            format = workbook_add_format(buch);
            f.setzen(format);
        }
        const bool formelzelle = f.zelle[0] == 'C';
        worksheet_write_string(blatt, z, 0, f.worte, nullptr);
        worksheet_write_number(blatt, z, 1, 1234.5 + z, formelzelle ? nullptr : format);
        const std::string formel = "=B" + std::to_string(z + 1) + "*2";
        worksheet_write_formula_num(blatt, z, 2, formel.c_str(), formelzelle ? format : nullptr, 2 * (1234.5 + z));
    }
    lxw_format* datum = workbook_add_format(buch);
    format_set_num_format(datum, "yyyy-mm-dd");
    lxw_datetime tag = {2025, 6, 6, 0, 0, 0};
    worksheet_write_datetime(blatt, 9, 1, &tag, datum);
    ASSERT_EQ(workbook_close(buch), LXW_NO_ERROR);
}

}  // namespace

TEST(Formatwechsel, EveryFeatureIsSeenInXlsxAndXls) {
    ScratchDir dir;
    schreiben(dir / "alt.xlsx", false);
    schreiben(dir / "neu.xlsx", true);
    std::vector<std::pair<fs::path, fs::path>> paare = {{dir / "alt.xlsx", dir / "neu.xlsx"}};
    if (quarvel::testing::have_program("soffice")) {
        const std::string ausgabe = quarvel::testing::lo_umwandeln(dir.path(), "xls:MS Excel 97", {"alt.xlsx", "neu.xlsx"});
        ASSERT_TRUE(fs::exists(dir / "aus" / "neu.xls")) << ausgabe;
        paare.emplace_back(dir / "aus" / "alt.xls", dir / "aus" / "neu.xls");
    }
    for (const auto& [alt, neu] : paare) {
        SCOPED_TRACE(neu.filename().string());
        Optionen o;
        o.sprache = "en";
        const WorkbookDiff d = compare_files(alt, neu, o);
        EXPECT_FALSE(d.identical);
        std::vector<std::string> gesehen, erwartet;
        for (const auto& e : abweichungen_json(d, "en"))
            gesehen.push_back(e["art"].get<std::string>() + " " + e["bezug"].get<std::string>() + ": " +
                              e["alt"].get<std::string>() + " -> " + e["neu"].get<std::string>());
        for (const Formatfall& f : faelle())
            erwartet.push_back(std::string("format ") + f.zelle + ": default -> " + f.worte);
        std::sort(gesehen.begin(), gesehen.end());
        std::sort(erwartet.begin(), erwartet.end());
        EXPECT_EQ(gesehen, erwartet);
        // A date shows in the fixed date form, whatever its own number format and the language.
        const Workbook b = read_workbook(neu);
        EXPECT_EQ(b.sheets.at(0).rows.at(9).at(1).disp(), U"06.06.2025");
    }
}

// Hidden sheets, rows and columns are seen in every format that keeps them: the pair written as
// XLSX and LibreOffice's XLS and ODS copies of it give the same three findings. An ODS pair,
// whose formats are not read, says so.
TEST(Formatwechsel, HiddenSheetsRowsAndColumnsInEveryFormat) {
    ScratchDir dir;
    for (const bool neu : {false, true}) {
        lxw_workbook* buch = workbook_new((dir / (neu ? "neu.xlsx" : "alt.xlsx")).c_str());
        lxw_worksheet* a = workbook_add_worksheet(buch, "Daten");
        lxw_worksheet* b = workbook_add_worksheet(buch, "Anhang");
        for (lxw_row_t z = 0; z < 6; ++z)
            for (lxw_col_t s = 0; s < 4; ++s) worksheet_write_number(a, z, s, z * 10 + s, nullptr);
        worksheet_write_string(b, 0, 0, "Anhang", nullptr);
        if (neu) {
            lxw_row_col_options versteckt{.hidden = 1, .level = 0, .collapsed = 0};
            worksheet_set_row_opt(a, 2, LXW_DEF_ROW_HEIGHT, nullptr, &versteckt);
            worksheet_set_column_opt(a, 2, 2, LXW_DEF_COL_WIDTH, nullptr, &versteckt);
            worksheet_hide(b);
            worksheet_activate(a);
        }
        ASSERT_EQ(workbook_close(buch), LXW_NO_ERROR);
    }
    std::vector<std::pair<fs::path, fs::path>> paare = {{dir / "alt.xlsx", dir / "neu.xlsx"}};
    if (quarvel::testing::have_program("soffice")) {
        for (const auto& [filter, endung] : {std::pair{"xls:MS Excel 97", ".xls"}, std::pair{"ods", ".ods"}}) {
            const std::string ausgabe = quarvel::testing::lo_umwandeln(dir.path(), filter, {"alt.xlsx", "neu.xlsx"});
            ASSERT_TRUE(fs::exists(dir / "aus" / ("neu" + std::string(endung)))) << ausgabe;
            paare.emplace_back(dir / "aus" / ("alt" + std::string(endung)), dir / "aus" / ("neu" + std::string(endung)));
        }
    }
    for (const auto& [alt, neu] : paare) {
        SCOPED_TRACE(neu.filename().string());
        const WorkbookDiff d = compare_files(alt, neu);
        std::vector<std::string> arten;
        for (const ChangeRecord& c : d.changes)  // (a hidden column's width may differ by format)
            if (c.kind != "col_width") arten.push_back(c.kind + " " + quarvel::text::to_utf8(c.sheet));
        std::sort(arten.begin(), arten.end());
        EXPECT_EQ(arten, (std::vector<std::string>{"col_hidden Daten", "row_hidden Daten", "sheet_hidden Anhang"}));
        const bool ods = neu.extension() == ".ods";
        ASSERT_EQ(d.hinweise.size(), ods ? 1u : 0u);
        if (ods) {
            EXPECT_NE(quarvel::text::to_utf8(d.hinweise[0]).find("ODS"), std::string::npos);
        }
    }
}

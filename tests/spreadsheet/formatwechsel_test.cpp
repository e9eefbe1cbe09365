// Format changes seen in every format that keeps them: a pair written with libxlsxwriter whose
// revised version changes one format feature per cell, compared as XLSX and as the XLS copies
// LibreOffice makes of it, with the changes in words.
#include <xlsxwriter.h>

#include <gtest/gtest.h>

#include <algorithm>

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

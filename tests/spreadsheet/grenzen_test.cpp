// Sheets beyond the limits of the cell-by-cell comparison: the rows and columns past them are read
// as one digest per row, so that the result says whether they differ and is never "identical" or
// 100 % when they do; the notice names the sheet, its rows and the limit. Every reader, on
// workbooks written here (XLSX with libxlsxwriter, XLS and ODS by LibreOffice, CSV as text).
#include <xlsxwriter.h>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/spreadsheet/formelform.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"
#include "quarvel/spreadsheet/ueberhang.hpp"
#include "tests/spreadsheet/lo_umwandlung.hpp"
#include "tests/support/paketbau.hpp"
#include "tests/support/testsupport.hpp"

namespace {

using namespace quarvel::spreadsheet;
using quarvel::testing::ScratchDir;
using quarvel::text::to_utf8;
namespace fs = std::filesystem;

// A sheet "Daten" of a header and `inhalt` rows: A the running number k, B "Posten k" (or its
// edit), C =A*2 with its result, and with `spalten` above 3 further numbers up to that column.
struct Entwurf {
    int inhalt = MAX_ROWS_PER_SHEET + 300;
    int spalten = 3;
    int eingefuegt_vor = 0;             // a new row stands before content row k; the rest moves down
    std::map<int, std::string> posten;  // content row k -> another text in B
    std::set<int> gefuellt;             // content rows whose B has a yellow fill
    std::map<int, int> weit;            // content row k -> column beyond 3 that holds another number
};

void xlsx_schreiben(const fs::path& pfad, const Entwurf& e) {
    lxw_workbook_options optionen{};
    optionen.constant_memory = LXW_TRUE;
    lxw_workbook* buch = workbook_new_opt(pfad.c_str(), &optionen);
    lxw_worksheet* blatt = workbook_add_worksheet(buch, "Daten");
    lxw_format* gelb = workbook_add_format(buch);
    format_set_bg_color(gelb, 0xFFFF00);
    worksheet_write_string(blatt, 0, 0, "Nr", nullptr);
    worksheet_write_string(blatt, 0, 1, "Posten", nullptr);
    worksheet_write_string(blatt, 0, 2, "Doppelt", nullptr);
    lxw_row_t zeile = 1;
    for (int k = 1; k <= e.inhalt; ++k, ++zeile) {
        if (k == e.eingefuegt_vor) worksheet_write_string(blatt, zeile++, 1, "neu eingefuegt", nullptr);
        worksheet_write_number(blatt, zeile, 0, k, nullptr);
        const auto p = e.posten.find(k);
        const std::string text = p != e.posten.end() ? p->second : "Posten " + std::to_string(k);
        worksheet_write_string(blatt, zeile, 1, text.c_str(), e.gefuellt.count(k) ? gelb : nullptr);
        const std::string formel = "=A" + std::to_string(zeile + 1) + "*2";
        worksheet_write_formula_num(blatt, zeile, 2, formel.c_str(), nullptr, 2.0 * k);
        for (int s = 4; s <= e.spalten; ++s) {
            const auto w = e.weit.find(k);
            const double wert = w != e.weit.end() && w->second == s ? -1.0 : k * 1000.0 + s;
            worksheet_write_number(blatt, zeile, static_cast<lxw_col_t>(s - 1), wert, nullptr);
        }
    }
    ASSERT_EQ(workbook_close(buch), LXW_NO_ERROR);
}

// The same table as CSV (the formula column as its result).
void csv_schreiben(const fs::path& pfad, const Entwurf& e) {
    std::string t = "Nr;Posten;Doppelt\n";
    for (int k = 1; k <= e.inhalt; ++k) {
        if (k == e.eingefuegt_vor) t += ";neu eingefuegt\n";
        const auto p = e.posten.find(k);
        t += std::to_string(k) + ";" + (p != e.posten.end() ? p->second : "Posten " + std::to_string(k)) + ";" +
             std::to_string(2 * k);
        for (int s = 4; s <= e.spalten; ++s) {
            const auto w = e.weit.find(k);
            t += ";" + (w != e.weit.end() && w->second == s ? std::string("-1") : std::to_string(k * 1000 + s));
        }
        t += "\n";
    }
    quarvel::testing::write_file(pfad, t);
}

struct Fall {
    const char* name;
    Entwurf neu;
    std::string zeilen;  // rows that differ beyond the limits, as the change entry lists them
    bool ohne_formate = true;  // the case has a meaning without formats (CSV, and the copies tested)
};

// An edit and a fill past row 20,000, each alone, and a row inserted above the limit, which moves
// every later row down by one: beyond the limit the rows only moved, formulas carried along, and
// nothing there differs.
const std::vector<Fall>& faelle() {
    static const int k_spaet = MAX_ROWS_PER_SHEET + 150;  // content row k stands in sheet row k + 1
    static const std::vector<Fall> f = {
        {"gleich", {}, "", false},
        {"wert", {.posten = {{k_spaet, "Posten geaendert"}}}, "20151", true},
        {"fuellung", {.gefuellt = {k_spaet}}, "20151", false},
        {"eingefuegt", {.eingefuegt_vor = 10}, "", true},
    };
    return f;
}

// The entry on what lies beyond the limits, if any.
const ChangeRecord* jenseits(const WorkbookDiff& d) {
    for (const ChangeRecord& c : d.changes)
        if (c.kind == "jenseits" || c.kind == "jenseits_offen") return &c;
    return nullptr;
}

WorkbookDiff pruefen(const Fall& f, const fs::path& alt, const fs::path& neu) {
    SCOPED_TRACE(std::string(f.name) + " " + neu.extension().string());
    Optionen o;
    o.meldungssprache = "de";
    WorkbookDiff d = compare_files(alt, neu, o);
    EXPECT_EQ(d.sheets.size(), 1u);
    EXPECT_TRUE(d.sheets.at(0).truncated);
    EXPECT_EQ(d.warnings.size(), 1u);
    const std::string hinweis = to_utf8(d.warnings.at(0));
    // The sheet, its rows and the limit, grouped as in German (a CSV sheet is named after its file).
    const std::string blatt = to_utf8(d.sheets[0].name);
    EXPECT_NE(hinweis.find("Blatt \u201E" + blatt + "\u201C: 20.30"), std::string::npos) << hinweis;
    EXPECT_NE(hinweis.find("die ersten 20.000 (Obergrenze)"), std::string::npos) << hinweis;
    const ChangeRecord* j = jenseits(d);
    if (f.zeilen.empty()) {
        EXPECT_EQ(j, nullptr) << to_utf8(j->neu);
        EXPECT_NE(hinweis.find("Dort weicht keine Zeile ab."), std::string::npos) << hinweis;
        if (f.neu.eingefuegt_vor == 0) {
            EXPECT_TRUE(d.identical);
            EXPECT_EQ(d.similarity, 100.0);
            return d;
        }
        // The row pushed across the limit by the insertion is found beyond it, not deleted.
        std::vector<std::string> arten;
        for (const ChangeRecord& c : d.changes)
            if (!c.kind.starts_with("folge_")) arten.push_back(c.kind + " " + to_utf8(c.cell));
        EXPECT_EQ(arten, std::vector<std::string>{"row_ins 11"});
        return d;
    }
    EXPECT_NE(j, nullptr);
    if (!j) return d;
    EXPECT_EQ(j->kind, "jenseits");
    EXPECT_EQ(to_utf8(j->cell), f.zeilen);
    EXPECT_EQ(to_utf8(j->neu), f.zeilen);
    EXPECT_EQ(to_utf8(j->old), f.zeilen);
    EXPECT_FALSE(d.identical);
    EXPECT_LT(d.similarity, 100.0);
    EXPECT_GT(d.similarity, 99.0);
    // A sheet that differs only beyond the limits is not unchanged, and its line in the reports
    // counts the place there.
    EXPECT_FALSE(d.sheets[0].unchanged());
    EXPECT_NE(_status_text(d.sheets[0], d, "de", true).find("Abweichung jenseits der Obergrenze (nur zeilenweise verglichen): 1"),
              std::string::npos)
        << _status_text(d.sheets[0], d, "de", true);
    EXPECT_NE(hinweis.find("Dort abweichende Zeilen: 1;"), std::string::npos) << hinweis;
    return d;
}

// The old file and the revised one of every case, as XLSX and, where it has a meaning, as CSV.
void schreiben(const ScratchDir& dir) {
    xlsx_schreiben(dir / "alt.xlsx", {});
    csv_schreiben(dir / "alt.csv", {});
    for (const Fall& f : faelle()) {
        xlsx_schreiben(dir / (std::string(f.name) + ".xlsx"), f.neu);
        if (f.ohne_formate) csv_schreiben(dir / (std::string(f.name) + ".csv"), f.neu);
    }
}

// One sheet of a header and `zeilen` rows of A k, B 3k (or an edit) and C =A+B, written as
// three programs write it: the formula without a stored result (as a library that does not
// calculate), with its result and blanks inside it, or as one shared formula with results.
enum class Formelart { ohne_ergebnis, mit_ergebnis, geteilt };
void formelmappe(const fs::path& pfad, int zeilen, Formelart art, std::map<int, std::string> bearbeitet = {}) {
    const std::string haupt = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string pr = "http://schemas.openxmlformats.org/package/2006/relationships";
    std::string daten = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>A</t></is></c><c r=\"B1\" t=\"inlineStr\">"
                        "<is><t>B</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>Summe</t></is></c></row>";
    for (int z = 2; z <= zeilen + 1; ++z) {
        const std::string n = std::to_string(z), a = std::to_string(z - 1);
        const auto b = bearbeitet.find(z);
        const std::string wert_b = b != bearbeitet.end() ? b->second : std::to_string(3 * (z - 1));
        std::string formel;
        if (art == Formelart::ohne_ergebnis)
            formel = "<f>A" + n + "+B" + n + "</f>";
        else if (art == Formelart::mit_ergebnis)
            formel = "<f>A" + n + " + B" + n + "</f><v>" + std::to_string(4 * (z - 1)) + "</v>";
        else
            formel = (z == 2 ? "<f t=\"shared\" ref=\"C2:C" + std::to_string(zeilen + 1) + "\" si=\"0\">A2+B2</f>"
                             : std::string("<f t=\"shared\" si=\"0\"/>")) +
                     "<v>" + std::to_string(4 * (z - 1)) + "</v>";
        daten += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + a + "</v></c><c r=\"B" + n + "\"><v>" + wert_b +
                 "</v></c><c r=\"C" + n + "\">" + formel + "</c></row>";
    }
    quarvel::testing::echtes_zip(
        pfad,
        {{"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
         {"_rels/.rels", "<Relationships xmlns=\"" + pr + "\"><Relationship Id=\"r1\" Type=\"" + rel +
                             "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
         {"xl/workbook.xml", "<workbook xmlns=\"" + haupt + "\" xmlns:r=\"" + rel +
                                 "\"><sheets><sheet name=\"Daten\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + pr + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                                            "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + haupt + "\"><sheetData>" + daten + "</sheetData></worksheet>"}});
}

}  // namespace

TEST(Grenzen, RowsBeyondTheLimitAreComparedByTheirDigests) {
    ScratchDir dir;
    schreiben(dir);
    WorkbookDiff wert;
    for (const Fall& f : faelle()) {
        WorkbookDiff d = pruefen(f, dir / "alt.xlsx", dir / (std::string(f.name) + ".xlsx"));
        if (std::string(f.name) == "wert") wert = std::move(d);
        if (f.ohne_formate) pruefen(f, dir / "alt.csv", dir / (std::string(f.name) + ".csv"));
    }

    // The notice in every language names the sheet and the figures and leaves no placeholder.
    for (const char* lang : {"de", "en", "fr", "it", "es", "pt", "nl", "pl", "tr", "hr"}) {
        const std::string satz = grenzhinweis(wert.sheets.at(0), lang);
        EXPECT_NE(satz.find("Daten"), std::string::npos) << lang;
        EXPECT_NE(satz.find("000"), std::string::npos) << lang;
        EXPECT_EQ(satz.find('{'), std::string::npos) << lang << ": " << satz;
    }
    // The result workbook's overview says it in its own language.
    build_result_workbook(
        {.result = wert, .output_path = dir / "ergebnis.xlsx", .file_old = dir / "alt.xlsx", .file_new = dir / "wert.xlsx", .lang = "en"});
    EXPECT_EQ(wert.downgrade_msg, U"");  // the annotated copy takes the entry as it takes a sheet finding
    bool gesagt = false;
    const Workbook ergebnis = read_workbook(dir / "ergebnis.xlsx");
    for (const Zeile& z : ergebnis.sheets.at(0).rows)
        for (const Cell& c : z) gesagt = gesagt || to_utf8(c.value()).starts_with("Sheet \u201CDaten\u201D: 20,301 rows");
    EXPECT_TRUE(gesagt);
    // Inside the copy the row that differs past the limit (sheet row 20151) is marked as a changed
    // row is below it: every cell filled, the first with the comment saying how it was compared;
    // its neighbours are not. Read from the package's XML (the reader stops at the limit).
    const auto paket = quarvel::zip::Archive::open(dir / "ergebnis.xlsx");
    const auto lesen = [&](const std::string& name) {
        const auto* e = paket.find(name);
        return e ? paket.read(*e, 256 << 20) : std::string();
    };
    const std::string blatt = lesen("xl/worksheets/sheet1.xml"), stile = lesen("xl/styles.xml");
    // The start tags (or, with bis_ende, the whole text up to the next one) of the elements
    // `name` inside the first element `huelle`, with or without a prefix.
    const auto elemente = [](const std::string& t, const std::string& huelle, const std::string& name, bool bis_ende = false) {
        std::vector<std::string> aus;
        const std::regex anfang("<(?:[A-Za-z]+:)?" + huelle + "[ >]"), ende("</(?:[A-Za-z]+:)?" + huelle + ">");
        std::smatch m;
        if (!std::regex_search(t, m, anfang)) return aus;
        const std::size_t von = static_cast<std::size_t>(m.position(0)) + 1;
        const std::string innen = t.substr(von, std::regex_search(t.begin() + static_cast<long>(von), t.end(), m, ende)
                                                    ? static_cast<std::size_t>(m.position(0))
                                                    : std::string::npos);
        const std::regex element("<(?:[A-Za-z]+:)?" + name + "[ >/]");
        std::vector<std::size_t> orte;
        for (auto i = std::sregex_iterator(innen.begin(), innen.end(), element); i != std::sregex_iterator(); ++i)
            orte.push_back(static_cast<std::size_t>(i->position(0)));
        for (std::size_t k = 0; k < orte.size(); ++k)
            aus.push_back(bis_ende ? innen.substr(orte[k], (k + 1 < orte.size() ? orte[k + 1] : innen.size()) - orte[k])
                                   : innen.substr(orte[k], innen.find('>', orte[k]) - orte[k] + 1));
        return aus;
    };
    const auto attr = [](const std::string& e, const std::string& name) {
        const std::size_t i = e.find(" " + name + "=\"");
        return i == std::string::npos ? std::string() : e.substr(i + name.size() + 3, e.find('"', i + name.size() + 3) - i - name.size() - 3);
    };
    const std::vector<std::string> xfs = elemente(stile, "cellXfs", "xf");
    const std::vector<std::string> fuellungen = elemente(stile, "fills", "fill", true);
    // Per cell of a sheet row: whether it has the fill of a changed cell.
    const auto fuellung = [&](int zeile) {
        std::vector<bool> aus;
        const std::size_t a = blatt.find("<row r=\"" + std::to_string(zeile) + "\""), b = blatt.find("</row>", a);
        if (a == std::string::npos) return aus;
        for (const std::string& c : elemente(blatt.substr(a, b - a + 6), "row", "c")) {
            const std::string st = attr(c, "s");
            const std::size_t x = st.empty() ? 0 : std::stoul(st);
            const std::string f = x < xfs.size() ? attr(xfs[x], "fillId") : "";
            const std::size_t fi = f.empty() ? 0 : std::stoul(f);
            aus.push_back(fi < fuellungen.size() && fuellungen[fi].find("FFE3D1") != std::string::npos);
        }
        return aus;
    };
    EXPECT_EQ(fuellung(20151), std::vector<bool>(3, true));
    EXPECT_EQ(fuellung(20150), std::vector<bool>(3, false));
    EXPECT_EQ(fuellung(20152), std::vector<bool>(3, false));
    std::string kommentare;
    for (int i = 1; i <= 3; ++i) kommentare += lesen("xl/comments" + std::to_string(i) + ".xml");
    const std::size_t k = kommentare.find("ref=\"A20151\"");
    ASSERT_NE(k, std::string::npos);
    EXPECT_NE(kommentare.find("Difference beyond the limit (compared row by row only)", k), std::string::npos);
    EXPECT_EQ(kommentare.find("ref=\"A20152\""), std::string::npos);
    EXPECT_EQ(kommentare.find("ref=\"A20150\""), std::string::npos);
}

TEST(Grenzen, XlsAndOdsCopiesByLibreOfficeAlike) {
    SEMVORA_REQUIRE_PROGRAM("soffice");
    ScratchDir dir;
    schreiben(dir);
    std::vector<std::string> dateien = {"alt.xlsx"};
    for (const Fall& f : faelle())
        if (f.ohne_formate) dateien.push_back(std::string(f.name) + ".xlsx");
    for (const auto& [filter, endung] : {std::pair{"xls:MS Excel 97", ".xls"}, std::pair{"ods", ".ods"}}) {
        const std::string ausgabe = quarvel::testing::lo_umwandeln(dir.path(), filter, dateien);
        ASSERT_TRUE(fs::exists(dir / "aus" / ("alt" + std::string(endung)))) << ausgabe;
        for (const Fall& f : faelle())
            if (f.ohne_formate)
                pruefen(f, dir / "aus" / ("alt" + std::string(endung)), dir / "aus" / (std::string(f.name) + endung));
    }
}

TEST(Grenzen, ColumnsBeyondTheLimitAreComparedRowByRow) {
    ScratchDir dir;
    const Entwurf breit{.inhalt = 40, .spalten = 300};
    Entwurf geaendert = breit;
    geaendert.weit = {{7, 280}};
    for (const auto& [name, e] : {std::pair{"alt", breit}, std::pair{"neu", geaendert}}) {
        xlsx_schreiben(dir / (std::string(name) + ".xlsx"), e);
        csv_schreiben(dir / (std::string(name) + ".csv"), e);
    }
    for (const char* endung : {".xlsx", ".csv"}) {
        SCOPED_TRACE(endung);
        const WorkbookDiff gleich = compare_files(dir / ("alt" + std::string(endung)), dir / ("alt" + std::string(endung)));
        EXPECT_TRUE(gleich.identical);
        const WorkbookDiff d = compare_files(dir / ("alt" + std::string(endung)), dir / ("neu" + std::string(endung)));
        EXPECT_FALSE(d.identical);
        EXPECT_LT(d.similarity, 100.0);
        const ChangeRecord* j = jenseits(d);
        ASSERT_NE(j, nullptr);
        EXPECT_EQ(j->old, U"8");
        EXPECT_EQ(j->neu, U"8");
        EXPECT_FALSE(d.sheets[0].unchanged());
        ASSERT_EQ(d.warnings.size(), 1u);
        EXPECT_NE(to_utf8(d.warnings[0]).find("300 Spalten"), std::string::npos) << to_utf8(d.warnings[0]);
        EXPECT_NE(to_utf8(d.warnings[0]).find("die ersten 256"), std::string::npos);
    }
}

// The pair of the report: 50,000 rows of 20 columns with 100 edits spread over the sheet, 60 of
// them past row 20,000, and the same pair whose edits all lie before the limit.
TEST(Grenzen, FiftyThousandRowsOfTwentyColumns) {
    ScratchDir dir;
    Entwurf alt{.inhalt = 50000, .spalten = 20};
    Entwurf ueberall = alt, vorn = alt;
    for (int k = 250; k <= 50000; k += 500) ueberall.posten[k] = "bearbeitet";
    for (int k = 100; k <= 19900; k += 200) vorn.posten[k] = "bearbeitet";
    xlsx_schreiben(dir / "alt.xlsx", alt);
    xlsx_schreiben(dir / "ueberall.xlsx", ueberall);
    xlsx_schreiben(dir / "vorn.xlsx", vorn);

    const WorkbookDiff d = compare_files(dir / "alt.xlsx", dir / "ueberall.xlsx");
    long im_einzelnen = 0;
    for (const ChangeRecord& c : d.changes) im_einzelnen += c.kind == "change";
    EXPECT_EQ(im_einzelnen, 40);
    const ChangeRecord* j = jenseits(d);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(d.sheets[0].jenseits.zeilen_neu.size(), 60u);
    EXPECT_EQ(j->neu, U"20251");
    // Every differing row is named, one entry per place (content row k stands in row k + 1).
    std::set<std::string> genannt, erwartet;
    for (const ChangeRecord& c : d.changes)
        if (c.kind == "jenseits") {
            EXPECT_EQ(c.old, c.neu);
            genannt.insert(to_utf8(c.neu));
        }
    for (int k = 20250; k <= 50000; k += 500) erwartet.insert(std::to_string(k + 1));
    EXPECT_EQ(genannt, erwartet);
    EXPECT_FALSE(d.identical);
    EXPECT_LT(d.similarity, 100.0);
    EXPECT_NE(to_utf8(d.warnings.at(0)).find("Dort abweichende Zeilen: 60;"), std::string::npos);

    const WorkbookDiff v = compare_files(dir / "alt.xlsx", dir / "vorn.xlsx");
    EXPECT_EQ(v.changes.size(), 100u);
    EXPECT_EQ(jenseits(v), nullptr);
    EXPECT_NE(to_utf8(v.warnings.at(0)).find("50.001 Zeilen"), std::string::npos) << to_utf8(v.warnings.at(0));
    EXPECT_NE(to_utf8(v.warnings.at(0)).find("Dort weicht keine Zeile ab."), std::string::npos);
}

// A CSV file knows no last row: records past the grid's 1,048,576 rows are read and compared like
// any beyond the limit, so that a pair differing only there is never identical.
TEST(Grenzen, CsvRecordsPastTheGridAreComparedToo) {
    ScratchDir dir;
    constexpr int ZEILEN = MAX_ZEILE + 4;
    std::string alt;
    alt.reserve(static_cast<std::size_t>(ZEILEN) * 10);
    for (int k = 1; k <= ZEILEN; ++k) alt += std::to_string(k) + ";x\n";
    std::string neu = alt;
    neu.replace(neu.size() - 2, 1, "y");  // the last record only
    quarvel::testing::write_file(dir / "a.csv", alt);
    quarvel::testing::write_file(dir / "b.csv", neu);
    const WorkbookDiff d = compare_files(dir / "a.csv", dir / "b.csv");
    EXPECT_FALSE(d.identical);
    const ChangeRecord* j = jenseits(d);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->kind, "jenseits");
    EXPECT_EQ(to_utf8(j->neu), std::to_string(ZEILEN));
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_NE(to_utf8(d.warnings[0]).find("1.048.580 Zeilen"), std::string::npos) << to_utf8(d.warnings[0]);
    EXPECT_TRUE(compare_files(dir / "a.csv", dir / "a.csv").identical);
}

// Content at the grid's last row in sheet after sheet: what is held beyond the limits is bounded
// for the whole workbook, not per sheet, so that the memory a small file can claim does not grow
// with its number of sheets. The sheets past the budget keep their extent and say they were not
// compared there; the ones before it are compared as usual. XLSX with one cell at the last row,
// ODS with a row repeated down to it.
TEST(Grenzen, WhatIsHeldBeyondTheLimitsIsBoundedPerWorkbook) {
    ScratchDir dir;
    constexpr int BLAETTER = 8;
    {
        lxw_workbook* buch = workbook_new((dir / "viele.xlsx").c_str());
        for (int b = 1; b <= BLAETTER; ++b) {
            lxw_worksheet* blatt = workbook_add_worksheet(buch, ("B" + std::to_string(b)).c_str());
            worksheet_write_string(blatt, 0, 0, "oben", nullptr);
            worksheet_write_string(blatt, LXW_ROW_MAX - 1, 0, "unten", nullptr);
        }
        ASSERT_EQ(workbook_close(buch), LXW_NO_ERROR);
    }
    std::string tabellen;
    for (int b = 1; b <= BLAETTER; ++b)
        tabellen += "<table:table table:name=\"B" + std::to_string(b) +
                    "\"><table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell "
                    "office:value-type=\"string\"><text:p>x</text:p></table:table-cell></table:table-row></table:table>";
    quarvel::testing::echtes_zip(
        dir / "viele.ods",
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
         {"content.xml",
          "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>" +
              tabellen + "</office:spreadsheet></office:body></office:document-content>"}});

    for (const char* name : {"viele.xlsx", "viele.ods"}) {
        SCOPED_TRACE(name);
        const Workbook buch = read_workbook(dir / name);
        ASSERT_EQ(buch.sheets.size(), static_cast<std::size_t>(BLAETTER));
        std::size_t gehalten = 0;
        for (int b = 0; b < BLAETTER; ++b) {
            const Ueberhang& u = buch.sheets[static_cast<std::size_t>(b)].ueberhang;
            EXPECT_EQ(u.zeilen, 1048576) << b;
            // A sheet takes some 1.03 million row digests of the 4.2 million of the budget.
            EXPECT_EQ(u.vollstaendig, b < 4) << b;
            gehalten += u.danach.size();
        }
        EXPECT_LE(gehalten, std::size_t{1} << 22);

        Optionen o;
        o.meldungssprache = "de";
        const WorkbookDiff d = compare_files(dir / name, dir / name, o);
        // What was not compared is neither a change nor identical.
        EXPECT_TRUE(d.changes.empty()) << d.changes.at(0).kind;
        EXPECT_TRUE(d.nicht_verglichen);
        EXPECT_FALSE(d.identical);
        EXPECT_EQ(d.similarity, 100.0);
        for (int b = 0; b < BLAETTER; ++b) EXPECT_EQ(d.sheets[static_cast<std::size_t>(b)].jenseits.vollstaendig, b < 4) << b;
        ASSERT_EQ(d.warnings.size(), static_cast<std::size_t>(BLAETTER));
        EXPECT_NE(to_utf8(d.warnings[0]).find("1.048.576 Zeilen"), std::string::npos) << to_utf8(d.warnings[0]);
        EXPECT_NE(to_utf8(d.warnings[0]).find("Dort weicht keine Zeile ab."), std::string::npos);
        EXPECT_NE(to_utf8(d.warnings[7]).find("1.048.576 Zeilen"), std::string::npos) << to_utf8(d.warnings[7]);
        EXPECT_NE(to_utf8(d.warnings[7]).find("NICHT verglichen"), std::string::npos);
    }
}

// The same sheet saved by programs that store formula results and by one that does not: every row
// is judged by one rule, the rows past the limit as those before it (a missing stored result
// against a stored one is no difference, nor are blanks inside a formula or a shared formula).
// An edit past the limit is still found, and only that row is named.
TEST(Grenzen, FormulaResultsStoredOrNotAreAlikePastTheLimitToo) {
    ScratchDir dir;
    constexpr int ZEILEN = MAX_ROWS_PER_SHEET + 5000;
    formelmappe(dir / "ohne.xlsx", ZEILEN, Formelart::ohne_ergebnis);
    formelmappe(dir / "mit.xlsx", ZEILEN, Formelart::mit_ergebnis);
    formelmappe(dir / "geteilt.xlsx", ZEILEN, Formelart::geteilt);
    formelmappe(dir / "bearbeitet.xlsx", ZEILEN, Formelart::mit_ergebnis, {{22000, "1"}});
    for (const char* neu : {"mit.xlsx", "geteilt.xlsx"}) {
        SCOPED_TRACE(neu);
        const WorkbookDiff d = compare_files(dir / "ohne.xlsx", dir / neu);
        EXPECT_EQ(jenseits(d), nullptr) << to_utf8(jenseits(d)->neu);
        EXPECT_TRUE(d.sheets.at(0).jenseits.zeilen_neu.empty());
        EXPECT_TRUE(d.identical);
        EXPECT_EQ(d.similarity, 100.0);
        EXPECT_TRUE(d.uncached);
    }
    const WorkbookDiff d = compare_files(dir / "ohne.xlsx", dir / "bearbeitet.xlsx");
    std::vector<std::string> stellen;
    for (const ChangeRecord& c : d.changes) stellen.push_back(c.kind + " " + to_utf8(c.cell));
    EXPECT_EQ(stellen, std::vector<std::string>{"jenseits 22000"});
    EXPECT_GT(d.similarity, 99.9);
}

// Past the budget of what is held beyond the limits: the rows whose digests were gathered are
// compared (a change there is named), the rest is said to be not compared, and the pair is then
// neither identical nor changed for it.
TEST(Grenzen, RowsReadBeforeTheBudgetRanOutAreCompared) {
    const auto blatt = [](int geaendert) {
        Sheet s;
        s.name = U"Daten";
        s.rows.push_back({Cell(U"Nr"), Cell(U"Wert")});
        Ueberhangbudget budget{.proben = 1L << 20, .zeilen = 60};
        Ueberhangsammler sammler(budget, true);
        for (int z = MAX_ROWS_PER_SHEET + 1; z <= MAX_ROWS_PER_SHEET + 100; ++z) {
            sammler.zelle(z, 1, quarvel::text::from_utf8(std::to_string(z)), {}, {});
            sammler.zelle(z, 2, z == geaendert ? U"anders" : U"x", {}, {});
        }
        sammler.abschliessen(s);
        return s;
    };
    Workbook alt, gleich, geaendert, spaet;
    alt.sheets.push_back(blatt(0));
    gleich.sheets.push_back(blatt(0));
    geaendert.sheets.push_back(blatt(MAX_ROWS_PER_SHEET + 30));
    spaet.sheets.push_back(blatt(MAX_ROWS_PER_SHEET + 90));
    ASSERT_FALSE(alt.sheets[0].ueberhang.vollstaendig);

    const WorkbookDiff g = compare_workbooks(alt, gleich);
    EXPECT_TRUE(g.changes.empty());
    EXPECT_TRUE(g.nicht_verglichen);
    EXPECT_FALSE(g.identical);
    EXPECT_EQ(g.similarity, 100.0);
    const std::string satz = grenzhinweis(g.sheets.at(0), "de");
    EXPECT_NE(satz.find("NICHT verglichen"), std::string::npos) << satz;
    EXPECT_EQ(satz.find("Dort weicht keine Zeile ab"), std::string::npos) << satz;

    const WorkbookDiff d = compare_workbooks(alt, geaendert);
    std::vector<std::string> stellen;
    for (const ChangeRecord& c : d.changes) stellen.push_back(c.kind + " " + to_utf8(c.cell));
    EXPECT_EQ(stellen, std::vector<std::string>{"jenseits 20030"});
    EXPECT_FALSE(d.identical);
    EXPECT_LT(d.similarity, 100.0);
    EXPECT_NE(grenzhinweis(d.sheets.at(0), "de").find("Dort abweichende Zeilen: 1;"), std::string::npos);

    // A change past what was read is not seen, and not claimed either way.
    const WorkbookDiff s = compare_workbooks(alt, spaet);
    EXPECT_TRUE(s.changes.empty());
    EXPECT_FALSE(s.identical);
}

// The spreadsheet PDF, read back by qpdf and poppler: the corpus pairs give clean files that
// carry every listed value and a linked destination per change, and the display texts agree
// with LibreOffice's own CSV export of the input workbooks; page orientation and chunks of
// columns, cut texts, collapsed empty rows, merged ranges, the colours of a changed cell, the
// notes, and cancellation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "quarvel/base/text.hpp"
#include "quarvel/plattform/libreoffice_ipc.hpp"
#include "quarvel/plattform/regeln.hpp"
#include "quarvel/spreadsheet/csv.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"
#include "quarvel/spreadsheet/pdf_raster.hpp"
#include "quarvel/spreadsheet/spreadsheet_pdf.hpp"
#include "tests/spreadsheet/blattbau.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
namespace sp = quarvel::spreadsheet;
namespace t = quarvel::testing;
using quarvel::text::from_utf8;
using quarvel::text::to_utf8;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A text without whitespace and hyphens, so that cells wrapped over lines read as one in the text
// poppler reads from the PDF (which joins a word broken after a hyphen without it).
std::string ohne_leerraum(const std::string& s) {
    std::string aus;
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '-') aus += c;
    return aus;
}

std::string gelesen(const fs::path& pdf) {
    return t::run_command("pdftotext -enc UTF-8 " + t::shell_quote(pdf.string()) + " - 2>/dev/null").output;
}

std::string erste(std::u32string_view s, std::size_t n) { return to_utf8(s.substr(0, std::min(n, s.size()))); }

sp::WorkbookDiff vergleich(std::vector<sp::Sheet> alt, std::vector<sp::Sheet> neu) {
    return sp::compare_workbooks(t::mappe(std::move(alt)), t::mappe(std::move(neu)));
}

// n rows of c columns: row r, column k holds "r.k"; the first row is the header.
std::vector<std::vector<std::u32string>> raster(int n, int c) {
    std::vector<std::vector<std::u32string>> z;
    for (int r = 1; r <= n; ++r) {
        auto& zeile = z.emplace_back();
        for (int k = 1; k <= c; ++k) zeile.push_back(t::zahl(r) + U"." + t::zahl(k));
    }
    return z;
}

class TabellenPdf : public ::testing::Test {
protected:
    fs::path schreiben(sp::WorkbookDiff d, const std::string& name = "aus.pdf") {
        const fs::path pfad = ordner_ / name;
        EXPECT_EQ(sp::build_spreadsheet_pdf({.result = d, .output_path = pfad, .file_old = "/daten/alt.xlsx",
                                             .file_new = "/daten/neu.xlsx", .author = "Prüferin"}),
                  pfad);
        return pfad;
    }
    t::ScratchDir ordner_;
    t::LogOrdner log_{ordner_ / "diag"};
};

// --- the corpus pairs ------------------------------------------------------------------------------

struct Paar {
    const char* ordner;
    const char* endung;
    bool libreoffice;  // also checked against LibreOffice's export (once per kind of file)
};
const Paar PAARE[] = {
    {"csv-sp500-constituents-2024-vs-2025", "csv", false},
    {"csv-va-education-recipients-fy2009-vs-fy2010", "csv", true},
    {"ods-calamine-issues-sheet-and-names-added", "ods", true},
    {"xls-poi-dget-columns-inserted", "xls", true},
    {"xls-poi-lookup-cell-cleared-rows-added", "xls", false},
    {"xls-poi-subtotals-row-and-column-inserted", "xls", false},
    {"xlsx-calamine-issues-sheets-and-names-added", "xlsx", false},
    {"xlsx-poi-dateformat-rows-appended", "xlsx", false},
    {"xlsx-poi-multisheet-refs-columns-added", "xlsx", true},
    {"xlsx-poi-numberformat-row-moved", "xlsx", false},
};

TEST_F(TabellenPdf, EveryCorpusPairGivesACleanFileWithEveryListedValueAndALinkedDestinationPerChange) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("qpdf");
    SEMVORA_REQUIRE_PROGRAM("pdftotext");
    for (const Paar& p : PAARE) {
        SCOPED_TRACE(p.ordner);
        const std::string basis = std::string("pairs/") + p.ordner + "/";
        const fs::path a = *t::corpus_path(basis + "a." + p.endung), b = *t::corpus_path(basis + "b." + p.endung);
        sp::WorkbookDiff d = sp::compare_files(a, b);
        sp::build_result_workbook(
            {.result = d, .output_path = ordner_ / (std::string(p.ordner) + ".xlsx"), .file_old = a, .file_new = b, .author = "Prüferin"});
        const fs::path pdf = ordner_ / (std::string(p.ordner) + ".pdf");
        sp::build_spreadsheet_pdf({.result = d, .output_path = pdf, .file_old = a, .file_new = b, .author = "Prüferin"});
        std::string befund;
        ASSERT_TRUE(t::qpdf_sauber(pdf, &befund)) << befund;

        // Every value of the change table, as the reports show it, stands in the text.
        const std::string text = ohne_leerraum(gelesen(pdf));
        for (const sp::ChangeRecord& c : d.changes) {
            const auto [alt, neu] = sp::_befundwerte(c, "de");
            for (const std::string& wert : {alt, neu})
                EXPECT_THAT(text, HasSubstr(ohne_leerraum(erste(from_utf8(wert), 300)))) << c.kind << " " << to_utf8(c.cell);
        }

        // One destination per change (and one more at the source of each row move), each linked
        // from the change table; every link lands on a destination.
        const auto ziele = t::pdf_ziele(pdf);
        std::map<std::string, int> verweise;
        for (const t::PdfVerweis& v : t::pdf_verweise(pdf)) {
            EXPECT_TRUE(ziele.count(v.ziel)) << v.ziel;
            ++verweise[v.ziel];
        }
        std::size_t aenderungsziele = 0;
        for (const auto& [name, seite] : ziele) aenderungsziele += name.rfind("svaend_", 0) == 0 && name.back() != 'q';
        EXPECT_EQ(aenderungsziele, d.changes.size());
        for (std::size_t i = 1; i <= d.changes.size(); ++i) {
            const std::string name = "svaend_" + std::to_string(i);
            EXPECT_TRUE(ziele.count(name)) << name;
            EXPECT_GE(verweise[name], 1) << name;  // one link per line of a wrapped reference
        }
        EXPECT_EQ(t::pdf_info(pdf)["Title"], "Tabellenvergleich");
    }
}

// LibreOffice's CSV export of every sheet of the workbooks, converted in one run: (file name
// given, sheet name) -> rows. optionen: the export's options after the separators ("true,false":
// cells as shown; "false,true": formulas, and values unformatted, dates as "MM/DD/YYYY
// HH:MM:SS"). CSV input is read with every column as text. The workbooks are linked into the
// work folder under those names, so that the exports of like-named inputs do not meet.
using Csvblaetter = std::map<std::pair<std::string, std::u32string>, std::vector<std::vector<std::u32string>>>;

Csvblaetter libreoffice_csv(const std::vector<std::pair<std::string, fs::path>>& mappen, const fs::path& arbeit,
                            const std::string& optionen, bool csv) {
    const auto q = t::shell_quote;
    const fs::path ein = arbeit / "ein", aus = arbeit / (optionen + (csv ? "-csv" : ""));
    fs::create_directories(ein);
    std::string dateien;
    for (const auto& [name, pfad] : mappen) {
        const fs::path verweis = ein / (name + pfad.extension().string());
        if (!fs::exists(verweis)) fs::create_symlink(pfad, verweis);
        dateien += " " + q(verweis.string());
    }
    std::string einlesen;
    if (csv) {
        einlesen = "Text - txt - csv (StarCalc):44,34,76,1,";
        for (int k = 1; k <= 64; ++k) einlesen += (k > 1 ? "/" : "") + std::to_string(k) + "/2";
        einlesen = " --infilter=" + q(einlesen);
    }
    const fs::path profil = arbeit / "lo-profil";
    const auto lo = t::run_command(
        "cd " + q(arbeit.string()) + " && HOME=" + q((arbeit / "home").string()) + " timeout 300 soffice " +
        q("-env:UserInstallation=" + quarvel::plattform_regeln::datei_uri(profil.string())) + " --headless --norestore" +
        einlesen + " --convert-to " + q("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true," + optionen + ",false,-1") +
        " --outdir " + q(aus.string()) + dateien + " 2>&1");
    quarvel::libreoffice_ipc_entfernen(profil);
    EXPECT_EQ(lo.exit_code, 0) << lo.output;
    Csvblaetter blaetter;
    for (const auto& e : fs::directory_iterator(aus)) {
        const std::string stamm = e.path().stem().string();
        for (const auto& [name, pfad] : mappen) {
            if (stamm.rfind(name + "-", 0) != 0) continue;
            const sp::Workbook w = sp::read_workbook(e.path());
            auto& zeilen = blaetter[{name, from_utf8(stamm.substr(name.size() + 1))}];
            for (const sp::Zeile& z : w.sheets.at(0).rows) {
                auto& zeile = zeilen.emplace_back();
                for (const sp::Cell& c : z) zeile.push_back(c.disp());
            }
        }
    }
    return blaetter;
}

std::optional<std::u32string> csv_zelle(const Csvblaetter& b, const std::string& mappe, const std::u32string& blatt,
                                        int zeile, const std::u32string& spalte) {
    auto s = b.find({mappe, blatt});
    // A CSV file has one sheet, which LibreOffice names after the file.
    if (s == b.end() && b.count({mappe, {}}) == 0) {
        const auto erstes = b.lower_bound({mappe, {}});
        if (erstes != b.end() && erstes->first.first == mappe && std::next(erstes) != b.end() &&
            std::next(erstes)->first.first != mappe)
            s = erstes;
        if (erstes != b.end() && erstes->first.first == mappe && std::next(erstes) == b.end()) s = erstes;
    }
    if (s == b.end()) return std::nullopt;
    if (zeile < 1 || static_cast<std::size_t>(zeile) > s->second.size()) return std::u32string();
    const auto& z = s->second[static_cast<std::size_t>(zeile - 1)];
    int k = 0;
    for (char32_t c : spalte) k = k * 26 + static_cast<int>(c - U'A' + 1);
    return k >= 1 && static_cast<std::size_t>(k) <= z.size() ? z[static_cast<std::size_t>(k - 1)] : std::u32string();
}

// Whether a display text of ours says what LibreOffice shows: the same text, leading and trailing
// blanks aside; or, where the program writes dates, times and truth values in its own fixed form
// ("%d.%m.%Y %H:%M:%S", "WAHR", "FALSCH"), the same value as LibreOffice's unformatted export.
bool gleich_gezeigt(std::u32string_view unser, std::u32string_view gezeigt, std::u32string_view wert) {
    const std::string u = to_utf8(quarvel::text::strip(unser));
    const std::string g = to_utf8(quarvel::text::strip(gezeigt));
    if (u == g) return true;
    const std::string w = to_utf8(quarvel::text::strip(wert));
    if (u == "WAHR" || u == "FALSCH")
        return g == (u == "WAHR" ? "TRUE" : "FALSE") || w == (u == "WAHR" ? "TRUE" : "FALSE") || w == (u == "WAHR" ? "1" : "0");
    int tag = 0, monat = 0, jahr = 0, h = 0, m = 0, s = 0;
    char rest = 0;
    if (std::sscanf(u.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%c", &tag, &monat, &jahr, &h, &m, &s, &rest) >= 3 && !rest) {
        char erwartet[40];
        std::snprintf(erwartet, sizeof erwartet, "%02d/%02d/%04d", monat, tag, jahr);
        return w.rfind(erwartet, 0) == 0 && (w.size() == 10 || w.find(u.substr(std::min(u.size(), std::size_t{11}))) != std::string::npos);
    }
    if (std::sscanf(u.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &rest) == 3 && !rest) return w.find(u) != std::string::npos;
    return false;
}

TEST_F(TabellenPdf, DisplayTextsOfTheGridsAreThoseLibreOfficeShowsForBothWorkbooks) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    std::vector<std::pair<std::string, fs::path>> tabellen, csv;
    for (const Paar& p : PAARE)
        if (p.libreoffice)
            for (const char* seite : {"a", "b"})
                (std::string(p.endung) == "csv" ? csv : tabellen)
                    .emplace_back(std::string(p.ordner) + "~" + seite,
                                  *t::corpus_path(std::string("pairs/") + p.ordner + "/" + seite + "." + p.endung));
    Csvblaetter gezeigt = libreoffice_csv(tabellen, ordner_ / "lo", "true,false", false);
    const Csvblaetter formeln = libreoffice_csv(tabellen, ordner_ / "lo", "false,true", false);
    gezeigt.merge(libreoffice_csv(csv, ordner_ / "lo", "true,false", true));
    for (const Paar& p : PAARE) {
        if (!p.libreoffice) continue;
        SCOPED_TRACE(p.ordner);
        const std::string a = std::string(p.ordner) + "~a", b = std::string(p.ordner) + "~b";
        sp::WorkbookDiff d = sp::compare_files(*t::corpus_path(std::string("pairs/") + p.ordner + "/a." + p.endung),
                                                     *t::corpus_path(std::string("pairs/") + p.ordner + "/b." + p.endung));
        int geprueft = 0;
        auto pruefen = [&](const std::string& mappe, const std::u32string& blatt, int zeile, const std::u32string& spalte,
                           const std::u32string& unser) {
            const auto g = csv_zelle(gezeigt, mappe, blatt, zeile, spalte);
            if (!g) {
                ADD_FAILURE() << "LibreOffice exported no sheet " << to_utf8(blatt) << " of " << mappe;
                return;
            }
            const std::u32string w = csv_zelle(formeln, mappe, blatt, zeile, spalte).value_or(*g);
            // LibreOffice recalculates the formulas of an XLS file as it loads it; Excel's stored
            // results, which the program shows, are not what it exports then.
            if (std::string(p.endung) == "xls" && w.rfind(U"=", 0) == 0) return;
            EXPECT_TRUE(gleich_gezeigt(unser, *g, w)) << to_utf8(blatt) << "!" << to_utf8(spalte) << zeile << ": "
                                                      << to_utf8(unser) << " | " << to_utf8(*g) << " | " << to_utf8(w);
            ++geprueft;
        };
        // Every cell of the grids, on the side or sides it has.
        for (const sp::SheetDiff& sd : d.sheets) {
            const std::u32string blatt_a = sd.name_old.empty() ? sd.name : sd.name_old;
            const std::u32string blatt_b = sd.name_new.empty() ? sd.name : sd.name_new;
            for (const sp::RowDiff& r : sd.grid)
                for (std::size_t k = 0; k < r.cells.size() && k < sd.col_letters.size(); ++k) {
                    const sp::CellDiff& c = r.cells[k];
                    const auto& [la, ln] = sd.col_letters[k];
                    if (r.row_old > 0 && !la.empty() && r.op != "insert" && c.op != "insert" && c.op != "colins")
                        pruefen(a, blatt_a, r.row_old, la, c.old());
                    if (r.row_new > 0 && !ln.empty() && r.op != "delete" && c.op != "delete" && c.op != "coldel")
                        pruefen(b, blatt_b, r.row_new, ln, c.neu());
                }
        }
        EXPECT_GT(geprueft, 0);
    }
}

// --- the page and the grid -----------------------------------------------------------------------

// The head rows of the grid tables: the lines of the laid-out text that begin with the word for
// row, blanks between the words reduced to one.
std::vector<std::string> kopfzeilen(const fs::path& pdf) {
    std::vector<std::string> aus;
    std::istringstream zeilen(t::pdf_text(pdf));
    std::string zeile;
    while (std::getline(zeilen, zeile)) {
        std::istringstream woerter(zeile);
        std::string wort, einfach;
        while (woerter >> wort) einfach += (einfach.empty() ? "" : " ") + wort;
        if (einfach.rfind("Zeile A", 0) == 0 || einfach.rfind("Zeile M", 0) == 0 || einfach.rfind("Zeile Y", 0) == 0)
            aus.push_back(einfach);
    }
    aus.erase(std::unique(aus.begin(), aus.end()), aus.end());  // a table's head repeated on its next page
    return aus;
}

TEST_F(TabellenPdf, EightColumnsStayPortraitNineTurnLandscapeAndThirtyComeInChunksOfTwelve) {
    struct Fall {
        int spalten;
        const char* seite;
        std::vector<std::string> koepfe;
    };
    const Fall faelle[] = {
        {8, "595.276 x 841.89 pts (A4)", {"Zeile A B C D E F G H"}},
        {9, "841.89 x 595.276 pts (A4)", {"Zeile A B C D E F G H I"}},
        {30, "841.89 x 595.276 pts (A4)",
         {"Zeile A B C D E F G H I J K L", "Zeile M N O P Q R S T U V W X", "Zeile Y Z AA AB AC AD"}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.spalten);
        auto neu = raster(5, f.spalten);
        neu[2][1] = U"anders";
        const fs::path pdf = schreiben(vergleich({t::blatt(raster(5, f.spalten))}, {t::blatt(neu)}));
        EXPECT_EQ(t::pdf_info(pdf)["Page size"], f.seite);
        EXPECT_EQ(kopfzeilen(pdf), f.koepfe);
    }
    EXPECT_EQ(sp::pdfraster::spalten_je_abschnitt(17.8 * quarvel::layout::CM), 8u);
    EXPECT_EQ(sp::pdfraster::spalten_je_abschnitt(26.5 * quarvel::layout::CM), 12u);
    EXPECT_EQ(sp::pdfraster::spalten_je_abschnitt(2 * quarvel::layout::CM), 1u);
}

TEST_F(TabellenPdf, LongTextsAreCutInTheGridAndTheChangeTableAndArrowsBecomeAscii) {
    const std::u32string lang = std::u32string(990, U'x') + U"ENDE123456";  // 1000 characters
    const std::u32string wert = std::u32string(295, U'w') + U"ABCDEFGHIJ";  // 305 characters
    auto alt = t::liste(12);
    auto neu = alt;
    alt[3][1] = U"kurz";
    neu[3][1] = lang;
    neu[5][1] = wert;
    std::rotate(neu.begin() + 2, neu.begin() + 3, neu.begin() + 10);  // row 3 moves down
    sp::WorkbookDiff d = vergleich({t::blatt(alt)}, {t::blatt(neu)});
    const std::string roh = gelesen(schreiben(d));
    const std::string text = ohne_leerraum(roh);
    const auto anzahl = [&](const std::u32string& teil) {
        const std::string gesucht = to_utf8(teil);
        int n = 0;
        for (auto i = text.find(gesucht); i != std::string::npos; i = text.find(gesucht, i + 1)) ++n;
        return n;
    };
    // The change table shows 300 characters of each value, the grid 400 of each cell.
    EXPECT_EQ(anzahl(lang.substr(0, 400)), 1);
    EXPECT_EQ(anzahl(lang.substr(0, 401)), 0);
    EXPECT_EQ(anzahl(wert.substr(0, 300)), 2);
    EXPECT_EQ(anzahl(wert), 1);
    bool verschoben = false;
    for (const sp::ChangeRecord& c : d.changes) verschoben = verschoben || c.kind == "row_move";
    ASSERT_TRUE(verschoben);
    EXPECT_THAT(roh, HasSubstr("Zeile 3 ->"));
    EXPECT_THAT(roh, Not(HasSubstr("\u2192")));
}

TEST_F(TabellenPdf, LongRunsOfEmptyRowsCollapseIntoOneLine) {
    // Rows 3 to 22 empty (twenty), rows 25 to 31 empty (seven), row 34 holds a blank, row 36 a
    // changed comment: only the twenty collapse.
    std::vector<std::vector<std::u32string>> z(40, std::vector<std::u32string>{U"", U""});
    for (int r : {1, 2, 23, 24, 32, 33, 35, 37, 38, 39, 40}) z[static_cast<std::size_t>(r - 1)] = {t::zahl(r), U"text"};
    z[33] = {U" ", U""};
    sp::Sheet alt = t::blatt(z), neu = t::blatt(z);
    neu.rows[0][1] = sp::Cell(U"geändert");
    alt.rows[35][0].set_kommentar(U"alt");
    neu.rows[35][0].set_kommentar(U"neu");
    sp::WorkbookDiff d = vergleich({alt}, {neu});
    const auto& g = d.sheets.at(0).grid;
    EXPECT_TRUE(sp::pdfraster::_zeile_leer_im_abschnitt(g[33], 0, 2));   // only a blank
    EXPECT_FALSE(sp::pdfraster::_zeile_leer_im_abschnitt(g[35], 0, 2));  // a changed comment
    const std::string text = gelesen(schreiben(d));
    EXPECT_THAT(text, HasSubstr("3–22"));
    EXPECT_THAT(text, HasSubstr("Zeilen 3 bis 22 (20): in diesen Spalten ohne Inhalt und ohne Änderung."));
    EXPECT_THAT(text, Not(HasSubstr("Zeilen 25 bis")));
    EXPECT_THAT(text, Not(HasSubstr("Zeilen 34 bis")));
    for (int r : {25, 31, 34, 36}) EXPECT_THAT(text, HasSubstr("\n" + std::to_string(r) + "\n")) << r;
}

// Whether the grid line between two columns is drawn at the height of a text: the pixel on the
// column border in that text's row, rendered at 4x.
bool linie_zwischen(const fs::path& pdf, const std::string& wort, double rand_x) {
    for (const t::PdfZeile& z : t::pdf_zeilen(pdf))
        for (const t::PdfWortbox& w : z.woerter)
            if (w.text == wort) {
                const t::Seitenbild bild = t::pdf_seitenbild(pdf, z.seite, 288);
                const auto f = bild.farbe_pt(rand_x, (w.y0 + w.y1) / 2);
                return f[0] < 245 || f[1] < 245 || f[2] < 245;
            }
    ADD_FAILURE() << wort << " not found";
    return false;
}

TEST_F(TabellenPdf, MergedRangesAreOneCellOnlyWhenWhollyDrawnInOneChunk) {
    // Ten columns (landscape, chunks of twelve): a range over columns A and B holds "Vereint";
    // a range over C and D reaches over ten empty rows that collapse, so it is drawn cell by cell.
    auto z = raster(14, 10);
    z[0][0] = U"Vereint";
    z[0][1] = U"";
    z[1][2] = U"Getrennt";
    for (int r = 2; r <= 12; ++r) z[static_cast<std::size_t>(r)] = std::vector<std::u32string>(10, U"");
    sp::Sheet alt = t::blatt(z), neu = t::blatt(z);
    neu.rows[13][9] = sp::Cell(U"neu");
    for (sp::Sheet* s : {&alt, &neu}) s->merges = {{1, 1, 1, 2}, {2, 3, 13, 4}};
    sp::WorkbookDiff d = vergleich({alt}, {neu});
    const fs::path pdf = schreiben(d);
    const double links = 1.6 * quarvel::layout::CM + sp::pdfraster::ZEILENNUMMER_BREITE;
    const double spalte = (26.5 * quarvel::layout::CM - sp::pdfraster::ZEILENNUMMER_BREITE) / 10;
    EXPECT_FALSE(linie_zwischen(pdf, "Vereint", links + spalte));      // between A and B
    EXPECT_TRUE(linie_zwischen(pdf, "Getrennt", links + 3 * spalte));  // between C and D
    EXPECT_THAT(gelesen(pdf), HasSubstr("Zeilen 3 bis 13 (11)"));
}

TEST_F(TabellenPdf, AChangedNumberShowsTheOldStruckInRedAndTheNewUnderlinedInBlueOnItsBackground) {
    auto alt = t::liste(4);
    auto neu = alt;
    alt[2][2] = U"4711";
    neu[2][2] = U"8150";
    const fs::path pdf = schreiben(vergleich({t::blatt(alt)}, {t::blatt(neu)}));
    const auto farbe_von = [&](const std::string& wort, bool zweites) {
        int treffer = 0;
        for (const t::PdfZeile& z : t::pdf_zeilen(pdf))
            for (const t::PdfWortbox& w : z.woerter)
                if (w.text == wort && (treffer++ == 1) == zweites) {
                    const t::Seitenbild bild = t::pdf_seitenbild(pdf, z.seite, 288);
                    std::map<std::array<int, 3>, int> farben;
                    for (double x = w.x0; x < w.x1; x += 0.25)
                        for (double y = w.y0; y < w.y1 + 1.5; y += 0.25) ++farben[bild.farbe_pt(x, y)];
                    return farben;
                }
        return std::map<std::array<int, 3>, int>{};
    };
    // The grid is the second place of each number (the change table comes first).
    const auto rot = farbe_von("4711", true), blau = farbe_von("8150", true);
    auto hat = [](const std::map<std::array<int, 3>, int>& f, std::array<int, 3> ziel) {
        for (const auto& [c, n] : f)
            if (std::abs(c[0] - ziel[0]) < 40 && std::abs(c[1] - ziel[1]) < 40 && std::abs(c[2] - ziel[2]) < 40 && n > 3) return true;
        return false;
    };
    EXPECT_TRUE(hat(rot, {0xC0, 0x00, 0x00}));
    EXPECT_TRUE(hat(blau, {0x00, 0x50, 0xB3}));
    EXPECT_TRUE(hat(blau, {0xFF, 0xE3, 0xD1}));  // the background of a changed value
    EXPECT_FALSE(hat(rot, {0x00, 0x50, 0xB3}));
}

TEST_F(TabellenPdf, NotesFollowTheResultAndASheetWithoutColumnsIsUnchanged) {
    sp::WorkbookDiff d = vergleich({t::blatt({}, U"Leer"), t::blatt(t::liste(3))}, {t::blatt({}, U"Leer"), t::blatt(t::liste(3))});
    const std::string ohne = gelesen(schreiben(d, "ohne.pdf"));
    EXPECT_THAT(ohne, HasSubstr("Leer: Blatt unverändert"));
    EXPECT_THAT(ohne, HasSubstr("Blatt: Leer\nBlatt unverändert"));
    EXPECT_THAT(ohne, Not(HasSubstr("Makros")));
    EXPECT_THAT(ohne, Not(HasSubstr("Zusammenfassung der Änderungen")));
    d.makros_entfallen = true;
    d.uncached = true;
    // A sheet past the row limit: what was compared how, never that the rest was not compared
    // when its rows were compared as a whole.
    d.sheets.at(1).jenseits.zeilen = 25000;
    d.sheets.at(1).jenseits.zeilen_neu = {24000};
    const std::string mit = gelesen(schreiben(d, "mit.pdf"));
    EXPECT_THAT(mit, HasSubstr("enthält Makros"));
    EXPECT_THAT(mit, HasSubstr("ohne gespeicherten Ergebniswert"));
    EXPECT_THAT(mit, HasSubstr("25.000"));
    EXPECT_THAT(mit, HasSubstr("Obergrenze"));
    EXPECT_THAT(mit, Not(HasSubstr("NICHT verglichen")));
}

// A sheet on one side only: every row of it deleted (or inserted) in the grid, and every cell
// shown in the PDF with that mark (the cells' marks outlived the rows they were made from once).
TEST_F(TabellenPdf, ASheetOnOneSideOnlyIsShownWhollyDeletedOrInserted) {
    sp::WorkbookDiff d =
        vergleich({t::blatt(t::liste(3)), t::blatt(t::liste(20, U"Alt"), U"Weg")}, {t::blatt(t::liste(3)), t::blatt(raster(21, 3), U"Dazu")});
    ASSERT_EQ(d.sheets.size(), 3u);
    for (const sp::SheetDiff& sd : d.sheets) {
        if (sd.status == "both") continue;
        const std::string_view op = sd.status == "removed" ? "delete" : "insert";
        ASSERT_EQ(sd.grid.size(), 21u) << to_utf8(sd.name);
        for (const sp::RowDiff& r : sd.grid)
            for (const sp::CellDiff& c : r.cells) EXPECT_EQ(c.op, op);
    }
    const std::string text = ohne_leerraum(gelesen(schreiben(d)));
    for (const char* w : {"Alt20", "Alt1", "21.3", "1.1"}) EXPECT_THAT(text, HasSubstr(w));
}

// A range of rows beyond the limit in the narrow reference column wraps between its two numbers,
// never inside one ("20251-2025" above "2" reads as another range).
TEST_F(TabellenPdf, ARowRangeWrapsBetweenItsNumbers) {
    sp::WorkbookDiff d = vergleich({t::blatt(t::liste(3))}, {t::blatt(t::liste(3))});
    d.changes.push_back({.sheet = d.sheets.at(0).name, .cell = U"20251-20252", .kind = "jenseits", .old = U"20251-20252",
                         .neu = U"20251-20252", .kopf = {}});
    d.identical = false;
    std::vector<std::string> stuecke;
    for (const t::PdfZeile& z : t::pdf_zeilen(schreiben(d)))
        for (const t::PdfWortbox& w : z.woerter) {
            if (w.text.find("2025") == std::string::npos) continue;
            std::string wort = w.text;
            for (std::size_t i; (i = wort.find("\u2013")) != std::string::npos;) wort.replace(i, 3, "-");
            std::stringstream teile(wort);
            for (std::string teil; std::getline(teile, teil, '-');)
                if (!teil.empty()) stuecke.push_back(teil);
        }
    ASSERT_FALSE(stuecke.empty());
    for (const std::string& s : stuecke) EXPECT_TRUE(s == "20251" || s == "20252") << s;
}

TEST_F(TabellenPdf, ACancelTestThatAnswersYesStopsAtTheFirstCheckAndLeavesNoFile) {
    auto neu = t::liste(40);
    neu[7][1] = U"anders";
    sp::WorkbookDiff mit = vergleich({t::blatt(t::liste(40))}, {t::blatt(neu)});
    sp::WorkbookDiff ohne = vergleich({t::blatt(t::liste(40))}, {t::blatt(t::liste(40))});
    for (sp::WorkbookDiff* d : {&mit, &ohne}) {
        int gefragt = 0;
        std::vector<std::string> stufen;
        const fs::path pfad = ordner_ / "abgebrochen.pdf";
        EXPECT_THROW(sp::build_spreadsheet_pdf({.result = *d,
                                                .output_path = pfad,
                                                .file_old = "alt.xlsx",
                                                .file_new = "neu.xlsx",
                                                .on_progress = [&](std::string_view s, long, long) { stufen.emplace_back(s); },
                                                .should_cancel = [&] { return ++gefragt > 0; }}),
                     sp::AbgebrochenError);
        EXPECT_EQ(gefragt, 1);
        EXPECT_TRUE(stufen.empty());
        EXPECT_FALSE(fs::exists(pfad));
    }
    // Without cancelling: the stages in order, the grid every 16th row.
    std::vector<std::string> stufen;
    sp::build_spreadsheet_pdf({.result = mit,
                               .output_path = ordner_ / "ganz.pdf",
                               .file_old = "alt.xlsx",
                               .file_new = "neu.xlsx",
                               .on_progress = [&](std::string_view s, long fertig, long gesamt) {
                                   stufen.push_back(std::string(s) + " " + std::to_string(fertig) + "/" + std::to_string(gesamt));
                               }});
    EXPECT_EQ(stufen, (std::vector<std::string>{"changes 1/1", "grid 16/41", "grid 32/41", "sheets 1/1", "write 1/1"}));
}

}  // namespace

// The result workbook: the grid workbook of CSV pairs read back by our own reader and checked by
// the structural checker (tools/xlsx_pruefen.py) and LibreOffice; the shared texts (labels, sheet
// titles, option rows); the white-space repair of written workbooks.
#include <gtest/gtest.h>

#include <zip.h>

#include "quarvel/base/text.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"
#include "quarvel/spreadsheet/xlsx_reparatur.hpp"
#include "quarvel/spreadsheet/zellmarken.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
namespace sp = quarvel::spreadsheet;
namespace qz = quarvel::zip;
using quarvel::text::from_utf8;
using quarvel::text::to_utf8;
using quarvel::testing::read_file;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

// The structural checker's faults; empty when the package passes.
std::string strukturfehler(const fs::path& xlsx) {
    const auto r = quarvel::testing::run_command(
        "/usr/bin/python3 " + quarvel::testing::shell_quote((quarvel::testing::source_dir() / "tools" / "xlsx_pruefen.py").string()) +
        " " + quarvel::testing::shell_quote(xlsx.string()) + " 2>&1");
    return r.exit_code == 0 ? std::string() : r.output + "(exit " + std::to_string(r.exit_code) + ")";
}

const sp::Cell* zelle(const sp::Sheet& s, int zeile, int spalte) {
    if (zeile < 1 || static_cast<std::size_t>(zeile) > s.rows.size()) return nullptr;
    const sp::Zeile& z = s.rows[static_cast<std::size_t>(zeile - 1)];
    if (spalte < 1 || static_cast<std::size_t>(spalte) > z.size()) return nullptr;
    return &z[static_cast<std::size_t>(spalte - 1)];
}

std::string text(const sp::Sheet& s, int zeile, int spalte) {
    const sp::Cell* c = zelle(s, zeile, spalte);
    return c ? to_utf8(c->disp()) : std::string();
}

// The row of the overview whose column A holds the text, or 0.
int zeile_mit(const sp::Sheet& s, const std::string& a) {
    for (std::size_t i = 0; i < s.rows.size(); ++i)
        if (text(s, static_cast<int>(i + 1), 1) == a) return static_cast<int>(i + 1);
    return 0;
}

class Ergebnismappe : public ::testing::Test {
protected:
    fs::path pfad(const std::string& name) const { return scratch_ / name; }

    // Compares two CSV files and writes the result workbook.
    sp::WorkbookDiff schreiben(const std::string& alt, const std::string& neu, const std::string& lang = "de") {
        write_file(pfad("alt.csv"), alt);
        write_file(pfad("neu.csv"), neu);
        sp::WorkbookDiff d = sp::compare_files(pfad("alt.csv"), pfad("neu.csv"));
        EXPECT_EQ(sp::build_result_workbook({.result = d,
                                                 .output_path = pfad("r.xlsx"),
                                                 .file_old = pfad("alt.csv"),
                                                 .file_new = pfad("neu.csv"),
                                                 .author = "Anna",
                                                 .lang = lang}),
                  pfad("r.xlsx"));
        return d;
    }

    ScratchDir scratch_;
    quarvel::testing::LogOrdner log_{scratch_ / "diag"};
};

}  // namespace

TEST_F(Ergebnismappe, GridWorkbookOfACsvPairReadsBackWithItsMarks) {
    const sp::WorkbookDiff d =
        schreiben("Nr;Text;Betrag\n1;Miete bis Ende Mai;10\n2;Bernd;20\n3;Clara;30\n4;Dieter;=A1\n",
                  "Nr;Text;Betrag\n1;Miete bis Ende Juni;10\n2;Bernd;25\n4;Dieter;=A1\n5;Emil;50\n");
    EXPECT_TRUE(d.downgrade_msg.empty());
    EXPECT_EQ(strukturfehler(pfad("r.xlsx")), "");

    const sp::Workbook w = sp::read_workbook(pfad("r.xlsx"));
    ASSERT_EQ(w.sheets.size(), 2u);
    EXPECT_EQ(to_utf8(w.sheets[0].name), "Prüfung");
    const sp::Sheet& u = w.sheets[0];
    const int erste = zeile_mit(u, "Ursprungsdokument");
    ASSERT_GT(erste, 0);
    EXPECT_EQ(text(u, erste, 2), "alt.csv");
    EXPECT_EQ(text(u, erste + 1, 1), "Vergleichsdokument");
    EXPECT_EQ(text(u, erste + 1, 2), "neu.csv");
    EXPECT_GT(zeile_mit(u, "Autor der Änderungen: Anna."), 0);
    EXPECT_EQ(text(u, zeile_mit(u, "Zahlen runden auf"), 2), "nicht runden");
    // The change table lists every record, the formula-like text as its wording.
    const int kopf = zeile_mit(u, "Blatt");
    ASSERT_GT(kopf, 0);
    int tabelle = 0;
    for (int z = kopf + 1; z <= static_cast<int>(u.rows.size()); ++z)
        if (text(u, z, 1) == "Blatt" && text(u, z, 2) == "Zelle") tabelle = z;
    ASSERT_GT(tabelle, 0);
    for (std::size_t i = 0; i < d.changes.size(); ++i)
        EXPECT_EQ(text(u, tabelle + 1 + static_cast<int>(i), 3), sp::_kind_label(d.changes[i].kind, "de")) << i;

    // The grid: head row of letters, row numbers, the marks' values and comments.
    const sp::Sheet& g = w.sheets[1];
    EXPECT_EQ(text(g, 1, 1), "Zeile");
    EXPECT_EQ(text(g, 1, 2), "A");
    EXPECT_EQ(text(g, 1, 4), "C");
    bool text_geaendert = false, zahl_geaendert = false, geloescht = false, formel_als_text = false;
    for (std::size_t z = 2; z <= g.rows.size(); ++z) {
        const int r = static_cast<int>(z);
        // The rich text reads as its runs: the unchanged words, the old and the new word.
        if (text(g, r, 3) == "Miete bis Ende Mai Juni") {
            text_geaendert = true;
            EXPECT_EQ(to_utf8(zelle(g, r, 3)->kommentar()), "Alter Wert: Miete bis Ende Mai");
        }
        if (text(g, r, 4) == "25") {
            zahl_geaendert = true;
            EXPECT_EQ(to_utf8(zelle(g, r, 4)->kommentar()), "Alter Wert: 20");
        }
        if (text(g, r, 1) == "(4)") geloescht = text(g, r, 3) == "Clara";
        if (text(g, r, 4) == "=A1") formel_als_text = zelle(g, r, 4)->formula().empty();
    }
    EXPECT_TRUE(text_geaendert);
    EXPECT_TRUE(zahl_geaendert);
    EXPECT_TRUE(geloescht);
    EXPECT_TRUE(formel_als_text);

    // The word-level rich text of the changed text: struck-through old and underlined new words,
    // the blanks between the runs kept.
    const qz::Archive paket = qz::Archive::open(pfad("r.xlsx"));
    const std::string sst = paket.read(*paket.find("xl/sharedStrings.xml"), 1 << 20);
    EXPECT_NE(sst.find("<strike/>"), std::string::npos);
    EXPECT_NE(sst.find("Juni"), std::string::npos);
    EXPECT_FALSE(sp::zeichenketten_sichern(pfad("r.xlsx")));  // already repaired once
}

TEST_F(Ergebnismappe, OverviewTextsInEnglishWithoutAuthorAndIdenticalSheets) {
    const sp::WorkbookDiff d = schreiben("a;b\n1;2\n", "a;b\n1;2\n", "en");
    EXPECT_TRUE(d.changes.empty());
    const sp::Workbook w = sp::read_workbook(pfad("r.xlsx"));
    const sp::Sheet& u = w.sheets.at(0);
    EXPECT_EQ(to_utf8(u.name), "Review");
    EXPECT_EQ(text(u, zeile_mit(u, "Sheet") + 1, 2), "Sheet unchanged");
    EXPECT_EQ(zeile_mit(u, "Cell"), 0);  // no change table
    EXPECT_EQ(strukturfehler(pfad("r.xlsx")), "");
}

TEST_F(Ergebnismappe, AnOutputFolderThatCannotBeWrittenFails) {
    sp::WorkbookDiff d;
    EXPECT_THROW(sp::build_result_workbook(
                     {.result = d, .output_path = pfad("fehlt/r.xlsx"), .file_old = pfad("a.csv"), .file_new = pfad("b.csv")}), quarvel::Error);
}

TEST(Ergebnistexte, SheetTitlesLabelsValuesAndOptions) {
    std::set<std::u32string> used;
    EXPECT_EQ(sp::_safe_title(U"a/b:c", used), "a b c");
    EXPECT_EQ(sp::_safe_title(U"  ", used), "Blatt");
    const std::u32string lang(40, U'x');
    EXPECT_EQ(sp::_safe_title(lang, used), std::string(31, 'x'));
    EXPECT_EQ(sp::_safe_title(lang, used), std::string(27, 'x') + " (2)");
    EXPECT_EQ(sp::_safe_title(U"BLATT", used), "BLATT (2)");

    EXPECT_EQ(sp::_kind_label("gibt_es_nicht", "de"), "Wert geändert");
    EXPECT_EQ(sp::_kind_label("formula_weg", "en"), "Formula replaced by value");
    EXPECT_EQ(sp::_befundwerte({U"S", U"", "protect", U"0", U"1", {}}, "en"),
              (std::pair<std::string, std::string>{"not protected", "protected"}));
    EXPECT_EQ(sp::_befundwerte({U"S", U"B", "col_width", U"{standard}", U"12", {}}, "de").first, "Standard");

    sp::WorkbookDiff d;
    d.optionen.rundung = 0;
    d.optionen.ausschluss = {U" Datum ", U"", U"C"};
    auto z = sp::_optionen_zeilen(d, "de");
    ASSERT_EQ(z.size(), 3u);
    EXPECT_EQ(z[0].second, "0 Nachkommastellen");
    EXPECT_EQ(z[1].second, "Datum; C");
    EXPECT_EQ(z[2].second, "ja");
    d.optionen = {};
    d.optionen.schluessel = U" Nr ";
    z = sp::_optionen_zeilen(d, "en");
    ASSERT_EQ(z.size(), 3u);
    EXPECT_EQ(z[0].second, "do not round");
    EXPECT_EQ(z[1], (std::pair<std::string, std::string>{"Key column", "Nr"}));
}

// The counts of a sheet's line take the grammatical number of each count, in every language that
// has one, and numbers are grouped as the language groups them.
TEST(Ergebnistexte, TheCountsOfASheetTakeTheirGrammaticalNumber) {
    sp::WorkbookDiff d;
    sp::SheetDiff sd;
    sd.status = "both";
    sd.n_changed = 1;
    sd.n_row_ins = 1;
    sd.n_row_del = 2;
    sd.n_col_ins = 1;
    EXPECT_EQ(sp::_status_text(sd, d, "de"),
              "1 Wert geändert, 0 Formeln geändert, 1 Zeile eingefügt, 2 Zeilen gelöscht, 1 Spalte eingefügt, 0 Spalten gelöscht");
    EXPECT_EQ(sp::_status_text(sd, d, "en"),
              "1 value changed, 0 formulas changed, 1 row inserted, 2 rows deleted, 1 column inserted, 0 columns deleted");
    EXPECT_TRUE(sp::_status_text(sd, d, "fr").starts_with("1 valeur modifiée, 0 formule modifiée, 1 ligne insérée, 2 lignes"));
    sd.n_changed = 20500;
    EXPECT_TRUE(sp::_status_text(sd, d, "de").starts_with("20.500 Werte geändert, ")) << sp::_status_text(sd, d, "de");
    for (const char* lang : {"es", "it", "nl", "pt", "pl", "hr", "tr"})
        EXPECT_EQ(sp::_status_text(sd, d, lang).find('{'), std::string::npos) << lang;
}

// A place past the row limit in the annotated copy: its revised rows stand lower there by the
// deleted rows the copy shows again above them; it is linked at its first row, and rows deleted
// only (not in the copy) have no place. Its value columns name rows, labelled as such.
TEST(Ergebnistexte, RowsPastTheLimitByTheCopysNumbering) {
    namespace m = sp::marken;
    m::Lagekarte k;
    k.zeilen_neu = {{1, 1}, {2, 4}};
    k.zeilen_neu_max = 20000;
    k.zeilen_aus = 20002;
    const m::Lagen lage{{U"Daten", {"Daten", k}}};
    const sp::ChangeRecord bereich{U"Daten", U"20143-20150", "jenseits", U"20141-20148", U"20143-20150", {}};
    EXPECT_EQ(m::_jenseitszeilen_in_kopie(bereich, lage), (std::pair<int, int>{20145, 20152}));
    const auto ort = m::_zelllage(bereich, lage);
    ASSERT_TRUE(ort.has_value());
    EXPECT_EQ(ort->spalte + std::to_string(ort->zeile), "A20145");
    const sp::ChangeRecord geloescht{U"Daten", U"20141", "jenseits", U"20141", U"", {}};
    EXPECT_FALSE(m::_zelllage(geloescht, lage).has_value());
    EXPECT_EQ(sp::_befundwerte(bereich, "de"), (std::pair<std::string, std::string>{"Zeile 20141\u201320148", "Zeile 20143\u201320150"}));
}

TEST(Reparatur, EdgeBlankRunsGetPreserveAndNothingElseChanges) {
    ScratchDir scratch;
    const fs::path x = scratch / "m.xlsx";
    const std::string sst =
        "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><r><t>          </t></r><r><t>Sem</t></r></si><si><r><t>alt </t></r><r><t xml:space=\"preserve\"> x</t></r>"
        "<r><t></t></r><r><t>\u00a0nb</t></r></si></sst>";
    const std::string styles = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><t> a </t></styleSheet>";
    {
        int fehler = 0;
        zip_t* za = zip_open(x.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &fehler);
        ASSERT_NE(za, nullptr);
        for (const auto& [name, inhalt] : {std::pair<const char*, const std::string*>{"xl/sharedStrings.xml", &sst},
                                           {"xl/styles.xml", &styles}})
            zip_file_add(za, name, zip_source_buffer(za, inhalt->data(), inhalt->size(), 0), 0);
        ASSERT_EQ(zip_close(za), 0);
    }
    EXPECT_TRUE(sp::zeichenketten_sichern(x));
    const qz::Archive paket = qz::Archive::open(x);
    const std::string neu = paket.read(*paket.find("xl/sharedStrings.xml"), 1 << 20);
    EXPECT_NE(neu.find("<t xml:space=\"preserve\">          </t>"), std::string::npos) << neu;
    EXPECT_NE(neu.find("<t xml:space=\"preserve\">alt </t>"), std::string::npos);
    EXPECT_NE(neu.find("<t>Sem</t>"), std::string::npos);
    EXPECT_NE(neu.find("<t>\u00a0nb</t>"), std::string::npos);
    EXPECT_EQ(paket.read(*paket.find("xl/styles.xml"), 1 << 20), styles);
    const auto vorher = fs::last_write_time(x);
    EXPECT_FALSE(sp::zeichenketten_sichern(x));
    EXPECT_EQ(fs::last_write_time(x), vorher);
    EXPECT_FALSE(sp::zeichenketten_sichern(scratch / "fehlt.xlsx"));
    EXPECT_FALSE(fs::exists(scratch / "fehlt.xlsx"));
    std::size_t dateien = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(scratch.path())) ++dateien;
    EXPECT_EQ(dateien, 1u);  // no side file left
}

// The overview printed by LibreOffice: its long sentences (the notes, a key column's note, a
// long author line) wrap inside the page's five columns, so that the page fitted to one sheet
// wide prints at a readable size; before, a sentence running past column E widened what was
// printed and shrank the page to tiny text. A row is as high as the lines of its wrapped cells,
// so that none runs into the row below.
TEST_F(Ergebnismappe, TheOverviewPrintsReadably) {
    if (!quarvel::testing::have_program("soffice") || !quarvel::testing::have_program("pdftotext"))
        GTEST_SKIP() << "LibreOffice or pdftotext not installed; skipped";
    write_file(pfad("alt.csv"), "Nr;Name;Betrag\n1;Anna;10\n2;Bernd;20\n3;Clara;30\n4;Dora;40\n5;Emil;50\n6;Fritz;60\n");
    // A changed name long enough to wrap over several lines of its column.
    write_file(pfad("neu.csv"),
               "Nr;Name;Betrag\n1;Anna Beispiel, wohnhaft in der Musterstrasse 12, vertreten durch ihre Bevollmaechtigte "
               "Berta Beispiel, handelnd im eigenen Namen und Schlusswort;10\n2;Bernd;25\n3;Clara;30\n4;Dora;40\n5;Emil;50\n"
               "6;Fritz;60\n7;Gustav;70\n");
    sp::Optionen o;
    o.schluessel = U"Eine Schlüsselspalte, die es in keiner der beiden Mappen gibt";
    sp::WorkbookDiff d = sp::compare_files(pfad("alt.csv"), pfad("neu.csv"), o);
    ASSERT_EQ(d.hinweise.size(), 1u);
    d.uncached = true;
    d.downgrade_msg = from_utf8(quarvel::tr("xl_downgrade", "de", {{"e", std::string(120, 'x')}}));
    sp::build_result_workbook({.result = d,
                               .output_path = pfad("r.xlsx"),
                               .file_old = pfad("alt.csv"),
                               .file_new = pfad("neu.csv"),
                               .author = std::string(80, 'A') + " " + std::string(80, 'B')});
    quarvel::testing::nutzerordner_anlegen(pfad("lo"));
    const auto r = quarvel::testing::run_command(
        quarvel::testing::als_neuer_nutzer(pfad("lo"), "soffice") + " --headless --convert-to pdf --outdir " +
        quarvel::testing::shell_quote(pfad("pdf").string()) + " " + quarvel::testing::shell_quote(pfad("r.xlsx").string()) +
        " 2>&1");
    const fs::path pdf = pfad("pdf/r.pdf");
    ASSERT_TRUE(fs::exists(pdf)) << r.output;
    // The height of the label's box on the printed page: some 10 points at a readable size.
    const auto t = quarvel::testing::run_command("pdftotext -f 1 -l 1 -bbox " + quarvel::testing::shell_quote(pdf.string()) + " -");
    const std::size_t wort = t.output.find(">Ursprungsdokument<");
    ASSERT_NE(wort, std::string::npos) << t.output.substr(0, 2000);
    const std::size_t auf = t.output.rfind("<word", wort);
    double y_min = 0, y_max = 0;
    ASSERT_EQ(std::sscanf(t.output.c_str() + auf, "<word xMin=\"%*f\" yMin=\"%lf\" xMax=\"%*f\" yMax=\"%lf\"", &y_min, &y_max), 2);
    EXPECT_GT(y_max - y_min, 7.0) << "the overview prints at " << (y_max - y_min) << " pt";
    // A label that wraps in its column makes its row as high: the second checksum label begins
    // below the last line of the first one, never on it. So is a row of the change table: the next
    // change begins below the last line of the long name (or on the next page).
    const auto w = quarvel::testing::run_command("pdftotext -f 1 -l 2 -bbox " + quarvel::testing::shell_quote(pdf.string()) + " -");
    struct Wort {
        std::string text;
        int seite;
        double oben, unten;
    };
    std::vector<Wort> woerter;
    int seite = 0;
    for (std::size_t i = 0; (i = w.output.find('<', i)) != std::string::npos; ++i) {
        if (w.output.compare(i, 6, "<page ") == 0) ++seite;
        double oben = 0, unten = 0;
        char inhalt[256] = {};
        if (std::sscanf(w.output.c_str() + i, "<word xMin=\"%*f\" yMin=\"%lf\" xMax=\"%*f\" yMax=\"%lf\">%255[^<]", &oben, &unten,
                        inhalt) == 3)
            woerter.push_back({inhalt, seite, oben, unten});
    }
    const auto stelle = [&](const std::string& gesucht, int n) {
        for (const Wort& x : woerter)
            if (x.text == gesucht && --n == 0) return x;
        return Wort{gesucht, 0, -1.0, -1.0};
    };
    const auto darunter = [](const Wort& oben, const Wort& unten) {
        return oben.seite > 0 && unten.seite > 0 && (unten.seite > oben.seite || unten.oben >= oben.unten - 1.0);
    };
    EXPECT_TRUE(darunter(stelle("(SHA-256)", 1), stelle("Prüfsumme", 2))) << "the checksum labels overlap";
    EXPECT_TRUE(darunter(stelle("Schlusswort", 1), stelle("25", 1))) << "the rows of the change table overlap";
}

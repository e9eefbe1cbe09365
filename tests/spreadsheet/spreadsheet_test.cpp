/*
 * Checks the spreadsheet module from the outside: which files it accepts, how CSV text becomes
 * records, numbers and cells, and how column headers and plain paragraphs are drawn from a
 * workbook. The parsing tests run on literals, while the others write small files into a scratch
 * directory and read them back through the public functions. CSV parsing goes in stages, first the
 * delimiter, then the records, then the value and display text of a cell, and these stages are
 * tested apart before whole files are read. The corpus test also changes reader state that
 * outlives it and puts it back at its end.
 */
#include "quarvel/spreadsheet/spreadsheet.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/spreadsheet/csv.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel::spreadsheet;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;
using quarvel::text::to_utf8;
namespace fs = std::filesystem;
namespace reading = quarvel::reading;
using Records = std::vector<std::vector<std::u32string>>;

TEST(Model, SpreadsheetExtensionsAndUnchangedSheetPairs) {
    for (const char* ja : {"a.xlsx", "B.XLSX", "c.Csv", "d.ods", "e.xls", "f.xlsm"}) EXPECT_TRUE(is_spreadsheet(ja)) << ja;
    // A bare "xlsx" is a file name without a dot and so has no extension. The accepted names above
    // mix upper and lower case because case must not matter.
    for (const char* nein : {"a.xlsb", "a.tsv", "xlsx", "a.docx"}) EXPECT_FALSE(is_spreadsheet(nein)) << nein;
    SheetDiff paar;
    paar.status = "both";
    EXPECT_TRUE(paar.unchanged());
    // Being present on both sides is not enough: one finding on the sheet itself, here the width
    // of column B, makes the pair changed.
    paar.blattbefunde.push_back({"spaltenbreite", U"B", U"12"});
    EXPECT_FALSE(paar.unchanged());
    SheetDiff entfernt;
    // A sheet found on one side counts as changed even with its list of findings empty.
    entfernt.status = "removed";
    EXPECT_FALSE(entfernt.unchanged());
}

TEST(Model, RefusedFormatsCarryTheirSentences) {
    ScratchDir dir;
    write_file(dir / "m.xlsb", "x");
    write_file(dir / "m.numbers", "x");
    // Returns the sentence of the refusal. Another exception type passes through and fails the
    // test, and a read that succeeds yields a text that matches neither expectation.
    const auto meldung = [](const fs::path& p) {
        try {
            read_workbook(p);
        } catch (const reading::FormatNichtUnterstuetzt& e) {
            return std::string(e.what());
        }
        return std::string("kein Fehler");
    };
    EXPECT_EQ(meldung(dir / "m.xlsb"),
              "Das Binaerformat .xlsb kann nicht gelesen werden. Speichern Sie die Mappe in Excel unter „Speichern unter“ als "
              "„Excel-Arbeitsmappe (*.xlsx)“ und vergleichen Sie diese Fassung.");
    EXPECT_EQ(meldung(dir / "m.numbers"), "Nicht unterstuetztes Tabellenformat: .numbers");
}

TEST(Csv, SplitsRecordsWithQuotesAndAllLineEnds) {
    // A delimiter inside quotes stays in the field, a doubled quote becomes one quote, and the
    // final line end opens no further record.
    EXPECT_EQ(csv_zerlegen(U"a,b,c\r\n1,\"2,5\",\"sagt \"\"ja\"\"\"\n", U','),
              (Records{{U"a", U"b", U"c"}, {U"1", U"2,5", U"sagt \"ja\""}}));
    // A lone carriage return ends a record outside quotes but is kept as text inside them. The
    // last line holds just a comma and therefore gives two empty fields.
    EXPECT_EQ(csv_zerlegen(U"a,b\r\"Once upon\ra time\",5\r,\r", U','),
              (Records{{U"a", U"b"}, {U"Once upon\ra time", U"5"}, {U"", U""}}));
    // A blank line in the middle stays as a record without fields, so the records after it keep
    // their position.
    EXPECT_EQ(csv_zerlegen(U"x;y\n\n1;2", U';'), (Records{{U"x", U"y"}, {}, {U"1", U"2"}}));
    // The last argument caps the number of records: with 2, the third line is not returned.
    EXPECT_EQ(csv_zerlegen(U"a\nb\nc\n", U',', 2), (Records{{U"a"}, {U"b"}}));
}

TEST(Csv, FindsTheDelimiterOrFallsBackByCount) {
    EXPECT_EQ(csv_trennzeichen_oder_ersatz(U"a,b,c\n1,2,3\n"), U',');
    // Semicolons occur twice in each of the three lines. Commas also come to two in the data
    // lines, but the first line has none.
    EXPECT_EQ(csv_trennzeichen_oder_ersatz(U"Klasse;Wert;Satz\n3 stars;0,61;81,2\n4 stars;0,55;111,03\n"), U';');
    EXPECT_EQ(csv_trennzeichen_oder_ersatz(U"a\tb\tc, d\n1\t2\t3\n"), U'\t');
    // The comma stands inside quotes, so it does not speak against the bar.
    EXPECT_EQ(csv_trennzeichen_oder_ersatz(U"a|b|c\n1|\"x,y\"|3\n"), U'|');
    // Undecided: as many semicolons as commas gives the semicolon, more commas the comma, even
    // where the commas are decimal signs.
    EXPECT_FALSE(csv_trennzeichen(U"nur eine Spalte\nzweite Zeile\n"));
    EXPECT_EQ(csv_trennzeichen_oder_ersatz(U"nur eine Spalte\nzweite Zeile\n"), U';');
    EXPECT_EQ(csv_trennzeichen_oder_ersatz(U"1,5\n2,5\n"), U',');
}

TEST(Csv, NumbersInTheirNationalForms) {
    struct Fall {
        std::u32string feld;
        std::optional<double> zahl;
    };
    // With both signs present the last one is the decimal sign. A single sign is decimal even
    // before three digits, so "1,234" is 1.234, while a repeated one groups thousands and needs
    // groups of three. Leading zeros, as in "007", and a run of sixteen digits stay text, so that
    // codes and long identifiers are not changed.
    const std::vector<Fall> faelle = {
        {U"1.234,56", 1234.56}, {U"1,234.56", 1234.56}, {U"1,5", 1.5},          {U"1.5", 1.5},
        {U"1,234", 1.234},      {U"1.234", 1.234},      {U"1.234.567", 1234567}, {U"1,234,567", 1234567},
        {U"1 234 567", 1234567}, {U"1\u00A0234,5", 1234.5}, {U"007", std::nullopt}, {U"00", std::nullopt},
        {U"0,5", 0.5},          {U"-12", -12},          {U"+3", 3},              {U"12%", std::nullopt},
        {U"1e5", std::nullopt}, {U"1234567890123456", std::nullopt},            {U"1.23.4", std::nullopt},
        {U"", std::nullopt},    {U"-", std::nullopt},   {U"1,2345,678", std::nullopt},
    };
    for (const Fall& f : faelle) EXPECT_EQ(_csv_zahl(f.feld), f.zahl) << to_utf8(f.feld);
    // Outer blanks and trailing zeros do not affect the comparison value, but the display text
    // keeps "1,50" as it was written.
    EXPECT_EQ(_csv_zelle(U" 1,50 ").value(), _csv_zelle(U"1,5").value());
    EXPECT_EQ(_csv_zelle(U" 1,50 ").disp(), U"1,50");
    EXPECT_NE(_csv_zelle(U"007").value(), _csv_zelle(U"7").value());
    EXPECT_EQ(_csv_zelle(U"007").value(), U"007");
    // The second argument rounds the value to that many decimals: 1.006 becomes 1.01.
    EXPECT_EQ(_csv_zelle(U"1,006", 2).value(), U"1.01");
}

TEST(Csv, OneSheetNamedAfterTheFileAndCutAtTheLimit) {
    ScratchDir dir;
    std::string lang;
    // Writes one row more than the limit, so exactly the last row must be lost.
    for (int i = 1; i <= MAX_ROWS_PER_SHEET + 1; ++i) lang += std::to_string(i) + ";x\n";
    write_file(dir / "Ein sehr langer Dateiname fuer eine Tabelle.csv", lang);
    const Workbook b = read_workbook(dir / "Ein sehr langer Dateiname fuer eine Tabelle.csv");
    EXPECT_TRUE(b.csv);
    ASSERT_EQ(b.sheets.size(), 1u);
    // The name is cut after 31 characters, the longest sheet name Excel allows. The cut falls
    // behind a blank, which stays.
    EXPECT_EQ(b.sheets[0].name, U"Ein sehr langer Dateiname fuer ");
    EXPECT_TRUE(b.sheets[0].truncated);
    EXPECT_EQ(b.sheets[0].rows.size(), 20000u);
    EXPECT_EQ(b.sheets[0].rows.back()[0].value(), U"20000");
    write_file(dir / "kurz.csv", "a;b\n\n;\n");
    const Workbook kurz = read_workbook(dir / "kurz.csv");
    EXPECT_FALSE(kurz.sheets[0].truncated);
    // The blank line and the line with two empty fields stand at the end and are dropped, which
    // leaves one row of three.
    EXPECT_EQ(kurz.sheets[0].rows.size(), 1u);
}

TEST(Csv, EveryCorpusCsvReadsThroughExtract) {
    SEMVORA_REQUIRE_SHARED();
    beim_leser_anmelden();
    int dateien = 0;
    for (const auto& e : fs::recursive_directory_iterator(*quarvel::testing::corpus_path(""))) {
        if (e.path().extension() != ".csv") continue;
        SCOPED_TRACE(e.path().string());
        const auto doc = reading::extract(e.path());
        ++dateien;
        ASSERT_GE(doc.paragraphs.size(), 3u);
        EXPECT_EQ(doc.source_format, "CSV");
        // U+FFFD is the replacement character, so finding it would mean that bytes were decoded
        // with the wrong encoding.
        EXPECT_EQ(quarvel::text::join(doc.paragraphs, U"\n").find(U'\uFFFD'), std::u32string::npos);
    }
    // The exact count keeps the loop from passing on an empty folder. It has to follow when a CSV
    // file is added to or removed from the corpus.
    EXPECT_EQ(dateien, 14);
    const auto absaetze = [](const char* name) { return reading::extract(*quarvel::testing::corpus_path(name)).paragraphs; };
    for (const char* name : {"single/csv/test_utf16_little.csv", "single/csv/test_utf16_big.csv", "single/csv/test_utf8_bom.csv"})
        EXPECT_EQ(absaetze(name).back(), U"4 | 5 | \u02A4") << name;
    // A byte order mark left in the text would show up in front of "foo".
    EXPECT_EQ(absaetze("single/csv/test_utf8_bom.csv").front(), U"foo | bar | baz");
    EXPECT_EQ(absaetze("single/csv/test_latin1.csv").back(), U"4 | 5 | \u00A9");  // the byte A9
    EXPECT_EQ(absaetze("single/csv/mac_newlines.csv")[2], U"Once upon a time | 5 | 6");
    EXPECT_EQ(absaetze("single/csv/table-with-accents.csv")[0].substr(0, 38), U"Classement | Quartier | Date | Ann\u00E9e |");
    // Takes the registration back and empties the cache, so that later tests in the same process
    // start without them.
    reading::arbeitsmappenleser_eintragen(nullptr);
    reading::clear_pdf_page_cache();
}

TEST(Kopfzeilen, HeaderRowTest) {
    using T = std::vector<std::u32string>;
    EXPECT_TRUE(_sieht_wie_kopfzeile_aus(T{U"Nr", U"Name", U"Betrag"}));
    // One filled field of three looks like a title. In the other cases two texts of three suffice,
    // while one of two or one of three does not.
    EXPECT_FALSE(_sieht_wie_kopfzeile_aus(T{U"Titel", U"", U""}));
    EXPECT_FALSE(_sieht_wie_kopfzeile_aus(T{U"01.01.2024", U"Umsatz"}));
    EXPECT_TRUE(_sieht_wie_kopfzeile_aus(T{U"Name", U"2024", U"Betrag"}));
    EXPECT_FALSE(_sieht_wie_kopfzeile_aus(T{U"12 %", U"3:30", U"x"}));
}

TEST(Kopfzeilen, HeadersOfACsvFileAndFailuresGiveNothing) {
    ScratchDir dir;
    write_file(dir / "k.csv", "Nr;Name;;2024\n1;a;b;c\n");
    // The limit of 3 counts columns, not filled headers: C is listed with an empty header and D is
    // left out.
    EXPECT_EQ(spaltenkoepfe(dir / "k.csv", 3), (std::vector<Spaltenkopf>{{U"k", U"A", U"Nr"}, {U"k", U"B", U"Name"}, {U"k", U"C", U""}}));
    const auto gruppen = spaltenkoepfe_gruppiert(dir / "k.csv");
    ASSERT_EQ(gruppen.size(), 1u);
    // The grouped form skips the empty header, yet "2024" keeps its real letter D.
    EXPECT_EQ(gruppen[0].koepfe,
              (std::vector<std::pair<std::u32string, std::u32string>>{{U"A", U"Nr"}, {U"B", U"Name"}, {U"D", U"2024"}}));
    EXPECT_TRUE(gruppen[0].kopfzeile);
    // A missing file gives an empty list instead of an exception.
    EXPECT_TRUE(spaltenkoepfe(dir / "fehlt.xlsx").empty());
    EXPECT_TRUE(spaltenkoepfe_gruppiert(dir / "fehlt.ods").empty());
}

TEST(Kopfzeilen, WorkbookAsParagraphs) {
    // Blanks and bars at the end of a joined row are stripped, even a bar belonging to the cell,
    // so "x|" becomes "x". Leading empty cells stay, as in " | c", and a row without content gives
    // no paragraph.
    Workbook book{{Sheet{U"Eins", {{Cell(U"a"), Cell(U"b"), Cell(), Cell(U" ")}, {Cell(), Cell(U" ")}, {Cell(U"x|")}}},
                   Sheet{U"Zwei", {{Cell(), Cell(U"c")}}}}};
    EXPECT_EQ(sheet_as_text_paragraphs(book),
              (std::vector<std::u32string>{U"Blatt: Eins", U"a | b", U"x", U"Blatt: Zwei", U" | c"}));
    // With a single sheet left, the title line "Blatt: Eins" disappears.
    book.sheets.pop_back();
    EXPECT_EQ(sheet_as_text_paragraphs(book), (std::vector<std::u32string>{U"a | b", U"x"}));
}

#include "quarvel/spreadsheet/spreadsheet.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/extract.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel::spreadsheet;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;
namespace fs = std::filesystem;
namespace reading = quarvel::reading;
using Records = std::vector<std::vector<std::u32string>>;

TEST(Csv, SplitsRecordsWithQuotesAndAllLineEnds) {
    EXPECT_EQ(csv_zerlegen(U"a,b,c\r\n1,\"2,5\",\"sagt \"\"ja\"\"\"\n", U','),
              (Records{{U"a", U"b", U"c"}, {U"1", U"2,5", U"sagt \"ja\""}}));
    EXPECT_EQ(csv_zerlegen(U"a,b\r\"Once upon\ra time\",5\r,\r", U','),
              (Records{{U"a", U"b"}, {U"Once upon\ra time", U"5"}, {U"", U""}}));
    EXPECT_EQ(csv_zerlegen(U"x;y\n\n1;2", U';'), (Records{{U"x", U"y"}, {U""}, {U"1", U"2"}}));
    EXPECT_EQ(csv_zerlegen(U"a\nb\nc\n", U',', 2), (Records{{U"a"}, {U"b"}}));
}

TEST(Csv, FindsTheDelimiterThatSplitsConsistently) {
    EXPECT_EQ(csv_trennzeichen(U"a,b,c\n1,2,3\n"), U',');
    EXPECT_EQ(csv_trennzeichen(U"Klasse;Wert;Satz\n3 stars;0,61;81,2\n4 stars;0,55;111,03\n"), U';');
    EXPECT_EQ(csv_trennzeichen(U"a\tb\tc, d\n1\t2\t3\n"), U'\t');
    EXPECT_EQ(csv_trennzeichen(U"a|b|c\n1|\"x,y\"|3\n"), U'|');
    EXPECT_EQ(csv_trennzeichen(U"nur eine Spalte\nzweite Zeile\n"), U',');
}

TEST(Csv, WorkbookAsParagraphs) {
    Workbook book{{Sheet{U"Eins", {{Cell{U"a"}, Cell{U"b"}, Cell{U""}, Cell{U" "}}, {Cell{U""}, Cell{U" "}}, {Cell{U"x|"}}}},
                   Sheet{U"Zwei", {{Cell{U""}, Cell{U"c"}}}}}};
    EXPECT_EQ(sheet_as_text_paragraphs(book),
              (std::vector<std::u32string>{U"Blatt: Eins", U"a | b", U"x", U"Blatt: Zwei", U" | c"}));
    book.sheets.pop_back();
    EXPECT_EQ(sheet_as_text_paragraphs(book), (std::vector<std::u32string>{U"a | b", U"x"}));
}

TEST(Csv, OtherWorkbookFormatsAreRefusedClearly) {
    ScratchDir dir;
    write_file(dir / "m.xlsb", "x");
    write_file(dir / "m.numbers", "x");
    write_file(dir / "m.xlsx", "x");
    EXPECT_THROW(read_workbook(dir / "m.xlsb"), reading::FormatNichtUnterstuetzt);
    try {
        read_workbook(dir / "m.numbers");
        FAIL();
    } catch (const reading::FormatNichtUnterstuetzt& e) {
        EXPECT_STREQ(e.what(), "Nicht unterstuetztes Tabellenformat: .numbers");
    }
    EXPECT_THROW(read_workbook(dir / "m.xlsx"), reading::LeserFehlt);
    EXPECT_TRUE(is_spreadsheet("A.XLSM"));
    EXPECT_FALSE(is_spreadsheet("a.tsv"));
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
        EXPECT_EQ(quarvel::text::join(doc.paragraphs, U"\n").find(U'\uFFFD'), std::u32string::npos);
    }
    EXPECT_EQ(dateien, 14);
    const auto absaetze = [](const char* name) { return reading::extract(*quarvel::testing::corpus_path(name)).paragraphs; };
    for (const char* name : {"single/csv/test_utf16_little.csv", "single/csv/test_utf16_big.csv", "single/csv/test_utf8_bom.csv"})
        EXPECT_EQ(absaetze(name).back(), U"4 | 5 | \u02A4") << name;
    EXPECT_EQ(absaetze("single/csv/test_utf8_bom.csv").front(), U"foo | bar | baz");
    EXPECT_EQ(absaetze("single/csv/test_latin1.csv").back(), U"4 | 5 | \u00A9");  // the byte A9
    EXPECT_EQ(absaetze("single/csv/mac_newlines.csv")[2], U"Once upon a time | 5 | 6");
    EXPECT_EQ(absaetze("single/csv/table-with-accents.csv")[0].substr(0, 38), U"Classement | Quartier | Date | Ann\u00E9e |");
    reading::arbeitsmappenleser_eintragen(nullptr);
    reading::clear_pdf_page_cache();
}

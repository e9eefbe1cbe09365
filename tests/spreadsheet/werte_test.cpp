/*
 * Pins down how raw cell values turn into two texts: a key used for comparing and a display text
 * that depends on number format and report language. Around these it tests the helpers they rest
 * on, such as serial dates, the recognition of date formats and format signatures, and then
 * trimming, word differences and the cell type itself. The report language is state shared by the
 * whole process, so the display cases set it through a small scope object that resets it. Most
 * tests are tables of input and expected text, compared as UTF-8 so that a failure prints
 * readably.
 */
#include "quarvel/spreadsheet/werte.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"

namespace {

using namespace quarvel::spreadsheet;
using quarvel::text::to_utf8;

// Sets the report language for one test and empties it again.
struct Sprache {
    explicit Sprache(const char* s) { anzeigesprache_setzen(s); }
    // Runs when a check leaves the scope early, too, so one case cannot pass its language on to
    // the next.
    ~Sprache() { anzeigesprache_setzen(""); }
};

// The result is dereferenced without a test, so the arguments must form an existing calendar date.
// The time of day is given in microseconds since midnight.
Zeitpunkt datum(int j, int m, int t, std::int64_t mikro = 0, Zeitpunkt::Art art = Zeitpunkt::Art::DatumZeit) {
    return *Zeitpunkt::aus_datum(j, m, t, mikro, art);
}

// An hour in microseconds is 3,600,000,000, more than a 32-bit int holds, hence the LL suffixes.
constexpr std::int64_t STUNDE = 3600LL * 1000000LL;

TEST(Werte, ComparisonKeysFollowTheirRulesInOrder) {
    struct Fall {
        Rohwert wert;
        int rundung;
        std::u32string schluessel;
    };
    // A rounding of -1 means none, and booleans and whole numbers ignore it. Dates turn into
    // serial numbers, so noon on day 45000 is 45000.5. Numbers keep 15 significant digits, which
    // makes 0.1 + 0.2 equal to 0.3. A text that reads like a number gets the mark U+0001 in front,
    // so the text "12" never equals the number 12; the escape takes exactly four hex digits, and
    // the "12" after it is plain text.
    const std::vector<Fall> faelle = {
        {std::monostate{}, -1, U""},
        {true, -1, U"WAHR"},
        {false, 2, U"FALSCH"},
        {datum(2023, 3, 15), -1, U"45000"},
        {datum(2023, 3, 15, 12 * STUNDE), 2, U"45000.5"},
        {datum(1899, 12, 30, 6 * STUNDE, Zeitpunkt::Art::Zeit), -1, U"0.25"},
        {1.004, 2, U"1"},
        {1.001, 2, U"1"},
        {1.004, -1, U"1.004"},
        {2.675, 2, U"2.67"},  // the stored binary value lies below the half
        {0.125, 2, U"0.12"},  // an exact half goes to the even digit
        {0.1 + 0.2, -1, U"0.3"},
        {-0.0, -1, U"0"},
        {1e15, -1, U"1e+15"},
        {1.0 / 3.0 * 1e-4, -1, U"3.33333333333333e-05"},
        {123456789012345.0, -1, U"123456789012345"},
        {std::int64_t{42}, 3, U"42"},
        {U"12", -1, U"\u000112"},
        {U"1.234,50", -1, U"\u00011.234,50"},
        {U" Betrag ", -1, U" Betrag "},
        {U"#DIV/0!", -1, U"#DIV/0!"},
    };
    for (const Fall& f : faelle) EXPECT_EQ(to_utf8(_format_value(f.wert, f.rundung)), to_utf8(f.schluessel));
}

TEST(Werte, TextsThatReadLikeNumbers) {
    // Grouping signs, outer blanks, a percent sign and even a phone number count as numeric. A
    // hyphen or colon between digits, a currency code or an exponent without digits does not.
    for (const char32_t* ja : {U"1.234,50", U"12 %", U"1e5", U"+41 44 123 45 67", U"-3", U"1'000", U" 7 "})
        EXPECT_TRUE(_sieht_aus_wie_zahl(ja)) << to_utf8(ja);
    for (const char32_t* nein : {U"2023-01-01", U"12:30", U"CHF 12", U"", U"abc", U"%", U"1e"})
        EXPECT_FALSE(_sieht_aus_wie_zahl(nein)) << to_utf8(nein);
    EXPECT_EQ(_ohne_marke(U"\u000112"), U"12");
}

TEST(Werte, DisplayByNumberFormatAndReportLanguage) {
    struct Fall {
        Rohwert wert;
        std::u32string format;
        const char* sprache;
        std::u32string anzeige;
    };
    // Rounding goes to the even digit, so 1234.5 without decimals shows 1.234 in German. A percent
    // format multiplies by 100: 0.256 becomes 25,6%. A plain number under a date format stays a
    // number, and a real date or time ignores the number format. With "General" the decimal point
    // stays even in German.
    const std::vector<Fall> faelle = {
        {1234567.891, U"#,##0.00", "", U"1234567.89"},
        {1234567.891, U"#,##0.00", "de", U"1.234.567,89"},
        {1234567.891, U"#,##0.00", "en", U"1,234,567.89"},
        {1234567.891, U"#,##0.00", "fr", U"1\u202F234\u202F567,89"},
        {0.256, U"0.0%", "de", U"25,6%"},
        {1234.5, U"#,##0 €", "de", U"1.234 €"},
        {5.0, U"0 \"Stk.\"", "", U"5 Stk."},
        {1234.5, U"0.00", "de", U"1234,50"},
        {1234.5, U"0.00", "", U"1234.50"},
        {45000.0, U"dd.mm.yyyy", "de", U"45000"},
        {2.5, U"General", "de", U"2.5"},
        {12.5, U"@", "", U"12.5"},
        {1234.5, U"\"€\"#,##0.00", "de", U"€ 1.234,50"},
        {-1234.5, U"#,##0.00 [$€-407];-#,##0.00", "de", U"-1.234,50"},
        {U"Text", U"0.00", "de", U"Text"},
        {true, U"0", "", U"WAHR"},
        {datum(2023, 3, 15), U"0.00", "", U"15.03.2023"},
        {datum(2023, 3, 15, 13 * STUNDE + 5 * 60000000LL + 9000000LL), U"", "", U"15.03.2023 13:05:09"},
        {datum(1899, 12, 30, 6 * STUNDE, Zeitpunkt::Art::Zeit), U"h:mm", "", U"06:00:00"},
    };
    for (const Fall& f : faelle) {
        Sprache s(f.sprache);
        EXPECT_EQ(to_utf8(_format_display(f.wert, f.format)), to_utf8(f.anzeige))
            << to_utf8(f.format) << " / " << f.sprache;
    }
    // The language is passed directly here, independent of the report language. The sign is not
    // counted as a digit when the groups of three are formed.
    EXPECT_EQ(_gruppieren(U"-1234567.5", "it"), U"-1.234.567,5");
    EXPECT_EQ(_gruppieren(U"999", "de"), U"999");
}

TEST(Werte, SerialNumbersBecomeTheDatesTheSpreadsheetShows) {
    EXPECT_EQ(Zeitpunkt::aus_seriennummer(45000.5, false), datum(2023, 3, 15, 12 * STUNDE));
    EXPECT_EQ(Zeitpunkt::aus_seriennummer(0.25, false), datum(1899, 12, 30, 6 * STUNDE, Zeitpunkt::Art::Zeit));
    // Excel's 1900 system counts a 29 February 1900 that never existed. From serial 61 on, the
    // days therefore count from 30 December 1899, while serial 1 must be shifted by one day to
    // give 1 January.
    EXPECT_EQ(Zeitpunkt::aus_seriennummer(1, false), datum(1900, 1, 1));
    EXPECT_EQ(Zeitpunkt::aus_seriennummer(61, false), datum(1900, 3, 1));
    // The 1904 system counts from 1 January 1904: the same day gets the same key in both systems.
    EXPECT_EQ(_format_value(*Zeitpunkt::aus_seriennummer(43538, true)), _format_value(*Zeitpunkt::aus_seriennummer(45000, false)));
    // A serial far beyond the calendar gives an empty result rather than a wrong date.
    EXPECT_FALSE(Zeitpunkt::aus_seriennummer(1e9, false));
}

TEST(Werte, DateTimeFormatsAreRecognised) {
    for (const char32_t* ja : {U"dd.mm.yyyy", U"mm-dd-yy", U"h:mm AM/PM", U"[h]:mm:ss", U"[$-407]d. mmmm yyyy", U"yyyy\\-mm"})
        EXPECT_TRUE(ist_datumsformat(ja)) << to_utf8(ja);
    // Letters inside quotes or in a colour name do not count, although "[Red]" contains a d. "[h]"
    // above does count, as it stands for elapsed hours.
    for (const char32_t* nein : {U"General", U"0.00", U"#,##0 \"Tage\"", U"[Red]0.00", U"@", U"0.00E+00", U"_-* #,##0_-"})
        EXPECT_FALSE(ist_datumsformat(nein)) << to_utf8(nein);
}

TEST(Werte, FormatSignatureAndItsKeys) {
    Zellstil stil;
    EXPECT_EQ(_cell_format_signature(stil), U"");
    stil.fett = true;
    stil.schriftfarbe = "FFFF0000";
    stil.ausrichtung = "center";
    stil.zahlformat = U"0.00";
    // The parts come in a fixed order, joined by semicolons, and the first two of the eight colour
    // digits are dropped.
    EXPECT_EQ(_cell_format_signature(stil), U"b;cFF0000;acenter;n0.00");
    Zellstil alles{false, true, "single", "ff00ff00", "solid", "FFFFFF00", "general", U"General"};
    EXPECT_EQ(_cell_format_signature(alles), U"i;u;c00FF00;fFFFF00");
    // Without a fill pattern the fill colour is not visible, so it leaves the signature although
    // it is still set.
    alles.muster = "none";
    alles.unterstrichen = "none";
    EXPECT_EQ(_cell_format_signature(alles), U"i;c00FF00");

    // Black text is the default and yields no key. Outer blanks and letter case do not matter.
    EXPECT_EQ(_farbschluessel(" ff000000 "), "");
    EXPECT_EQ(_farbschluessel("00FF0000"), "FF0000");
    EXPECT_EQ(_farbschluessel("F00"), "");
    // A bracket holding just a locale is dropped, but one with a currency sign changes what is
    // shown and stays.
    EXPECT_EQ(_zahlformat_schluessel(U"#,##0.00 [$-407]"), _zahlformat_schluessel(U"#,##0.00"));
    EXPECT_NE(_zahlformat_schluessel(U"0.00"), _zahlformat_schluessel(U"0.000"));
    EXPECT_EQ(_zahlformat_schluessel(U"#,##0.00 [$€-407]"), U"#,##0.00[$€-407]");
    EXPECT_EQ(_zahlformat_schluessel(U"_-* #,##0\\ \"€\"_-"), U"#,##0€");
    EXPECT_EQ(_zahlformat_schluessel(U"STANDARD"), U"");
}

TEST(Werte, TrimmingKeepsLeadingEmptinessAndDropsTrailingFormats) {
    Cell formatiert;
    formatiert.set_fmt(U"b");
    Cell kommentar;
    kommentar.set_kommentar(U"Hinweis");
    std::vector<Zeile> zeilen = {{}, {Cell(U"a"), Cell(), formatiert}, {Cell(), kommentar, Cell()}, {formatiert}, {}};
    // Rows and columns are cut behind the last one with content, and a comment is content while a
    // format alone is not. The comment in column 2 sets the width for the whole grid, so row 1
    // keeps its empty second cell. The empty first row stays because the index is the row number.
    _trim_grid(zeilen);
    ASSERT_EQ(zeilen.size(), 3u);
    EXPECT_TRUE(zeilen[0].empty());
    EXPECT_EQ(zeilen[1].size(), 2u);
    EXPECT_EQ(zeilen[2].size(), 2u);
    EXPECT_EQ(zeilen[2][1].kommentar(), U"Hinweis");
}

TEST(Werte, WordDiffOfCellTexts) {
    const auto segmente = word_diff(U"Betrag netto", U"Betrag brutto");
    ASSERT_TRUE(segmente);
    EXPECT_EQ(*segmente, (std::vector<Segment>{{"equal", U"Betrag"}, {"delete", U"netto"}, {"insert", U"brutto"}}));
    // These amounts share the group "500" and still give no word difference. Neither do an empty
    // side or texts without a common word.
    EXPECT_FALSE(word_diff(U"12 500", U"13 500"));
    EXPECT_FALSE(word_diff(U"", U"Betrag"));
    EXPECT_FALSE(word_diff(U"Alpha", U"Beta"));
    EXPECT_FALSE(word_diff(U"ganz andere Worte hier", U"nichts gleich bleibt da"));
}

TEST(Cells, DisplayTextDefaultsToTheValue) {
    EXPECT_EQ(Cell(U"5").disp(), U"5");
    EXPECT_EQ(Cell(U"", U"x").disp(), U"x");
    EXPECT_EQ(Cell(U"0.25", U"25 %").disp(), U"25 %");
    // A formula alone makes a cell non-empty, even with no value and no display text.
    Cell c(U"", U"", U"=A1");
    EXPECT_FALSE(c.leer());
    c.set_formula(U"");
    EXPECT_TRUE(c.leer());
    EXPECT_EQ(c, Cell());
}

}  // namespace

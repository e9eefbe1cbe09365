/*
 * Pins down by example which single lines of a page count as page numbers, letterheads or
 * ornaments, and what is cut from lines that carry fill runs or outline markers. Literals pass
 * through one UTF-8 to UTF-32 helper and go straight into the function under test. The tests share
 * no state, so their order does not matter. Accepted and refused examples often differ in one
 * detail, which marks the border of a rule.
 */
#include "quarvel/reading/seitenelemente.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarvel/base/text.hpp"

using namespace quarvel;
using namespace quarvel::reading;

namespace {

std::u32string u(const std::string& s) { return text::from_utf8(s); }

}  // namespace

TEST(Seitenelemente, PageNumberLines) {
    for (const char* ja : {"- 5 -", "[5]", "5/12", "Seite 5 von 12", "Page 3 of 9", "8 8", "  17 ", "Satzung Seite 4 von 12",
                           "Seite drei", "Blatt 5", "12 | 13"})
        EXPECT_TRUE(ist_seitenzahlzeile(u(ja))) << ja;
    // A leading word is tolerated before "Seite 4 von 12" above, but not before "Blatt 5", which
    // has no total.
    for (const char* nein : {"12345", "Jahr 2020", "Vertrag Blatt 5", "", "Der Vertrag endet am 5.", "3 Tage"})
        EXPECT_FALSE(ist_seitenzahlzeile(u(nein))) << nein;
    EXPECT_FALSE(ist_seitenzahlzeile(std::u32string(45, U'x') + U" 1 2"));
    EXPECT_TRUE(ist_seitenzahlzeile(U"Seite 1"));
}

TEST(Seitenelemente, SpelledOutPageCountsAndMisreadings) {
    EXPECT_TRUE(ist_seitenzaehlung_ausgesprochen(u("Satzung Seite 4 von 12")));
    EXPECT_FALSE(ist_seitenzaehlung_ausgesprochen(u("Satzung Seile 4 von 12")));
    // The flag admits "Seile" as a misread "Seite", yet not just any word before the count:
    // "Vertrag" still fails below.
    EXPECT_TRUE(ist_seitenzaehlung_ausgesprochen(u("Satzung Seile 4 von 12"), true));
    EXPECT_FALSE(ist_seitenzaehlung_ausgesprochen(u("Satzung Vertrag 4 von 12"), true));
    EXPECT_FALSE(seitenzeile_mit_titel(u("Jahr 2024")));
    EXPECT_TRUE(seitenzeile_mit_titel(u("Blatt 3")));
    EXPECT_FALSE(seitenzeile_mit_titel(u("Anlage Blatt 3")));
}

TEST(Seitenelemente, BareNumbersOrnamentsAndLetterheads) {
    EXPECT_TRUE(ist_nackte_zahlzeile(u("2 | 13")));
    EXPECT_TRUE(ist_nackte_zahlzeile(u("2/13")));
    // The accepted pairs rise, 2 before 13; this one falls.
    EXPECT_FALSE(ist_nackte_zahlzeile(u("13 / 2")));
    EXPECT_TRUE(ist_nackte_zahlzeile(u("- 7 -")));
    EXPECT_TRUE(ist_seitenzier(u("2 | 13")));
    EXPECT_FALSE(ist_seitenzier(u("13 / 2")));
    EXPECT_TRUE(ist_seitenzier(u("- 5 -")));
    EXPECT_FALSE(ist_seitenzier(u("1.000")));
    EXPECT_TRUE(ist_seitenzier(u("AZ/12345 3")));
    EXPECT_FALSE(ist_seitenzier(u("Seite 3 vertrag")));
    EXPECT_TRUE(ist_seitenbruchzeile(u("- 2 | 13 -")));

    EXPECT_TRUE(ist_briefkopfzeile(u("Hauptstraße 12")));
    // The same street and number as above, but inside a sentence.
    EXPECT_FALSE(ist_briefkopfzeile(u("Die Parteien treffen sich in der Hauptstraße 12.")));
    EXPECT_TRUE(ist_briefkopfzeile(u("Tel. +49 30 1234")));
    EXPECT_TRUE(ist_briefkopfzeile(u("kanzlei@example.de")));
    EXPECT_TRUE(ist_briefkopfzeile(u("D-10115 Berlin")));
    EXPECT_FALSE(ist_briefkopfzeile(u("Der Mieter zahlt die Miete.")));

    EXPECT_TRUE(in_randzone(50, 800));
    // A line without a known position counts as lying in the margin.
    EXPECT_TRUE(in_randzone(std::nullopt, 800));
    EXPECT_TRUE(in_randzone(700, 800));
    EXPECT_FALSE(in_randzone(400, 800));
}

TEST(Seitenelemente, FillRunsAndOutlineMarkers) {
    EXPECT_EQ(strip_ocr_fill(u("Unterschrift ............")), u("Unterschrift"));
    EXPECT_EQ(strip_ocr_fill(u("am 1.2.2024 - heute")), u("am 1.2.2024 - heute"));
    EXPECT_EQ(strip_list_markers(u("2. a) Der Mieter")), u("Der Mieter"));
    EXPECT_EQ(strip_list_markers(u("2.2.3 Haftung")), u("Haftung"));
    EXPECT_EQ(strip_list_markers(u("(iv) Frist")), u("Frist"));
    // A letter with a full stop stays, whereas "a)" goes.
    EXPECT_EQ(strip_list_markers(u("a. Frist")), u("a. Frist"));
    EXPECT_EQ(strip_list_markers(u("§ 3 Frist")), u("§ 3 Frist"));
    EXPECT_EQ(marken_je_spalte_entfernen(u("1. Links\t(a) Rechts")), u("Links\tRechts"));
    // Only the first column has a marker here, and the line stays whole.
    EXPECT_EQ(marken_je_spalte_entfernen(u("1. a\tb\tc")), u("1. a\tb\tc"));
    const auto m = enum_marker().match(u("  (3)\tText"));
    // Must stop the test on failure, since m is dereferenced next.
    ASSERT_TRUE(m);
    EXPECT_EQ(m->group(u("  (3)\tText"), 1), u("(3)"));
}

TEST(Seitenelemente, RunningCountOfBareNumbers) {
    const std::vector<std::u32string> texte = {u("1 Einleitung"), u("7 Tage Frist"), u("2 Pflichten"), u("3 Haftung")};
    // The numbers 1, 2, 3 at indices 0, 2 and 3 form the count; the 7 between them is passed over.
    EXPECT_EQ(nackte_markenstellen(texte), (std::set<std::size_t>{0, 2, 3}));
    // Three rising numbers are not enough when they start at 2, nor is a count from 1 with two
    // entries.
    EXPECT_TRUE(nackte_markenstellen({u("2 a"), u("3 b"), u("4 c")}).empty());
    EXPECT_TRUE(nackte_markenstellen({u("1 a"), u("2 b")}).empty());
    EXPECT_EQ(nackte_marke_entfernen(u("3 Haftung")), u("Haftung"));
    EXPECT_EQ(nackte_marke_entfernen(u("Haftung 3")), u("Haftung 3"));
}

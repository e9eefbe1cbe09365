// Ruled tables read by their cells.
#include "quarvel/reading/tabellengitter.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/pdf_absaetze.hpp"
#include "zeilenbau.hpp"

using namespace quarvel;
using namespace quarvel::reading;

namespace {

// A line of text starting at x whose top is top (10-point type, 5 points a character).
void zeile(std::vector<Zeichen>& aus, std::string_view utf8, double x, double top) { quarvel::testing::zeichen_anhaengen(aus, utf8, x, top); }

}  // namespace

TEST(Tabellengitter, AWrappedCellsLinesAreOneTextAndAnAmountStaysInItsCell) {
    // Item | Description | Fee, ruled at 50, 150, 450 and 520; the description of the second row
    // wraps over three lines, a word hyphenated at a line end, its amount on the first line. The
    // header row, a row of single lines, is read by its cells beside it, as the rebuild sets it.
    std::vector<Zeichen> z;
    zeile(z, "Vorspann ueber der Tabelle", 50, 80);
    zeile(z, "Item", 54, 104), zeile(z, "Description", 154, 104), zeile(z, "Fee", 454, 104);
    zeile(z, "Support", 54, 124), zeile(z, "Support and mainte-", 154, 124), zeile(z, "3,750", 480, 124);
    zeile(z, "nance per calendar year", 154, 137), zeile(z, "with answers in two days", 154, 150);
    zeile(z, "Nachspann", 50, 200);
    Tabellengitter g;
    g.bbox = {50, 100, 520, 166};
    g.zeilen = {{{50, 100, 150, 118}, {150, 100, 450, 118}, {450, 100, 520, 118}},
                {{50, 118, 150, 166}, {150, 118, 450, 166}, {450, 118, 520, 166}},
                {{50, 166, 150, 180}, {150, 166, 450, 180}, {450, 166, 520, 180}}};  // a row without text
    const Gitterlesung l = gitter_lesen(z, {g}, 842);
    ASSERT_EQ(l.zeilen.size(), 2u);
    EXPECT_EQ(l.zeilen[0].text, U"Item\tDescription\tFee");
    EXPECT_EQ(l.zeilen[1].text, U"Support\tSupport and maintenance per calendar year with answers in two days\t3,750");
    EXPECT_TRUE(l.zeilen[1].gitterzeile);
    EXPECT_EQ(l.zeilen[1].spalten_x, (std::vector<double>{50, 150, 450}));
    EXPECT_EQ(l.zeilen[1].bbox, (std::array<double, 4>{50, 118, 520, 166}));
    std::u32string rest;
    for (const auto& c : l.rest) rest += c.text;
    EXPECT_EQ(rest, U"VorspannueberderTabelleNachspann");

    // A table ruled only every few rows, its lines side by side in every cell (a register table):
    // each line reads across the page; a line of dots between them changes nothing.
    std::vector<Zeichen> register_;
    for (int i = 0; i < 4; ++i) {
        zeile(register_, "0x70" + std::to_string(i), 54, 124 + 13.0 * i), zeile(register_, "MRW", 154, 124 + 13.0 * i);
        zeile(register_, "counter " + std::to_string(i), 454, 124 + 13.0 * i);
    }
    zeile(register_, ".", 154, 176);
    EXPECT_TRUE(gitter_lesen(register_, {g}, 842).zeilen.empty());

    // Beside a row whose lines stand side by side, read line by line, the header row stays with
    // the lines too.
    std::vector<Zeichen> gemischt = z;
    gemischt.pop_back();  // the Nachspann
    for (double top : {170.0, 183.0}) zeile(gemischt, "0x70", 54, top), zeile(gemischt, "MRW", 154, top), zeile(gemischt, "counter", 454, top);
    Tabellengitter drei = g;
    drei.bbox[3] = 200;
    drei.zeilen[2] = {{50, 166, 150, 200}, {150, 166, 450, 200}, {450, 166, 520, 200}};
    const Gitterlesung m = gitter_lesen(gemischt, {drei}, 842);
    ASSERT_EQ(m.zeilen.size(), 1u);
    EXPECT_EQ(m.zeilen[0].text, l.zeilen[1].text);

    // A grid of one row, or of rows of one cell, is left to the lines.
    Tabellengitter eine = g;
    eine.zeilen.resize(1);
    Tabellengitter schmal = g;
    for (auto& r : schmal.zeilen) r.resize(1);
    for (const auto& t : {eine, schmal}) {
        const Gitterlesung n = gitter_lesen(z, {t}, 842);
        EXPECT_TRUE(n.zeilen.empty());
        EXPECT_EQ(n.rest.size(), z.size());
    }

    // The rows go among the page's blocks by their tops; a row of two cells keeps its tab as a
    // paragraph, marked as a table row.
    PageBlock vor, nach;
    vor.text = U"Vorspann";
    vor.bbox = {50, 80, 200, 90};
    nach.text = U"Nachspann";
    nach.bbox = {50, 200, 200, 210};
    PageBlock zwei = l.zeilen[1];
    zwei.text = U"Support\t3,750";
    zwei.page_height = vor.page_height = nach.page_height = 842;
    const auto bloecke = gitterzeilen_einsetzen({vor, nach}, {zwei});
    ASSERT_EQ(bloecke.size(), 3u);
    EXPECT_EQ(bloecke[1].text, U"Support\t3,750");
    std::vector<std::string> hinweise;
    const auto [texte, formate] = _absatzstufe({bloecke}, {}, hinweise);
    ASSERT_EQ(texte.size(), 3u);
    EXPECT_EQ(texte[1], U"Support\t3,750");
    EXPECT_TRUE(formate[1].tabelle);
}

TEST(Tabellengitter, ACharacterBelongsToTheCellItsWordStartsIn) {
    // Two cells ruled at 50, 150 and 300, one row from 100 to 130 (10-point type, 5 points a
    // character). A word that runs over a rule belongs to the cell it starts in, also over the
    // table's outer edge; a word that starts right of a rule, however close, is the next cell's.
    Tabellengitter g;
    g.bbox = {50, 100, 300, 130};
    g.zeilen = {{{50, 100, 150, 130}, {150, 100, 300, 130}}};
    struct Fall {
        const char* name;
        std::vector<std::pair<double, std::string>> zeilen;  // (x, text) on the row's first line
        std::u32string links, rechts;
    };
    const std::vector<Fall> faelle = {
        {"over the middle rule", {{100, "size_t asid);"}, {174, "NULL"}}, U"size_tasid);", U"NULL"},
        {"up to the rule, the next cell 2 points after it", {{120, "harts,"}, {152, "NULL"}}, U"harts,", U"NULL"},
        {"over the outer rule", {{54, "a"}, {260, "uintptr_t"}}, U"a", U"uintptr_t"},
    };
    for (const Fall& f : faelle) {
        std::vector<Zeichen> z;
        for (const auto& [x, t] : f.zeilen) zeile(z, t, x, 104);
        const auto zuordnung = zeichen_der_zellen({g}, z);
        ASSERT_EQ(zuordnung.size(), 1u);
        ASSERT_EQ(zuordnung[0].size(), 2u);
        std::u32string zellen[2];
        for (std::size_t k = 0; k < 2; ++k)
            for (std::size_t i : zuordnung[0][k]) zellen[k] += z[i].text;
        EXPECT_EQ(zellen[0], f.links) << f.name;
        EXPECT_EQ(zellen[1], f.rechts) << f.name;
    }
}

#include <numeric>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/reports/output_docx.hpp"
#include "tests/reports/docx_pruefung.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::reports {
namespace {

using engine::DiffParagraph;
using engine::RunFormat;
using engine::Segment;

using pruefung::seg;

DiffParagraph zeile(std::vector<Segment> s) { return pruefung::par(std::move(s)); }

DiffParagraph gleich(std::u32string t) { return zeile({seg("equal", std::move(t))}); }

std::vector<std::string> texte(const std::vector<Segmente>& zellen) {
    std::vector<std::string> aus;
    for (const auto& z : zellen) {
        std::u32string t;
        for (const auto& s : z) t += s.text;
        aus.push_back(text::to_utf8(t));
    }
    return aus;
}

TEST(Tabellen, WhichParagraphsFormTables) {
    EXPECT_TRUE(tabellenbereiche({gleich(U"a\tb\tc")}).empty());
    const auto zwei = tabellenbereiche({gleich(U"x"), gleich(U"a\tb\tc"), gleich(U"d\te\tf"), gleich(U"y")});
    ASSERT_EQ(zwei.size(), 1u);
    EXPECT_THAT(zwei[0].zeilen, ::testing::ElementsAre(1, 2));
    EXPECT_EQ(zwei[0].spalten, 3);
    // Two-cell rows only after a wider row or when marked as table rows.
    EXPECT_TRUE(tabellenbereiche({gleich(U"a\tb"), gleich(U"c\td")}).empty());
    EXPECT_EQ(tabellenbereiche({gleich(U"a\tb\tc"), gleich(U"c\td")}).at(0).zeilen.size(), 2u);
    DiffParagraph markiert = gleich(U"a\tb");
    markiert.fmt = engine::ParaFormat{};
    markiert.fmt->tabelle = true;
    EXPECT_EQ(tabellenbereiche({markiert, gleich(U"c\td")}).size(), 1u);
    // 21 columns: no table.
    std::u32string breit = U"a";
    for (int i = 0; i < 20; ++i) breit += U"\tb";
    EXPECT_TRUE(tabellenbereiche({gleich(breit), gleich(breit)}).empty());
    // A deleted row counts its cells on the old side.
    EXPECT_EQ(zellenzahl(zeile({seg("delete", U"a\tb\tc\td")})), 4);
}

TEST(Tabellen, ColumnWidths) {
    const std::vector<DiffParagraph> z = {gleich(U"ab\t" + std::u32string(30, U'x') + U"\t" + std::u32string(100, U'y')),
                                          gleich(U"a\tb\tc")};
    EXPECT_THAT(spaltenbreiten(z, {0, 1}, 3), ::testing::ElementsAre(400, 1603, 2997));
    const std::vector<DiffParagraph> g = {gleich(U"0123456789\t0123456789"), gleich(U"a\tb")};
    EXPECT_THAT(spaltenbreiten(g, {0, 1}, 2), ::testing::ElementsAre(2500, 2500));
    // Many narrow columns beside one wide one: no width below the minimum, none negative, the
    // whole table width shared out.
    for (int spalten : {13, 20}) {
        std::u32string zeile = std::u32string(200, U'w');
        for (int i = 1; i < spalten; ++i) zeile += U"\tx";
        const auto breiten = spaltenbreiten({gleich(zeile)}, {0}, spalten);
        ASSERT_EQ(breiten.size(), static_cast<std::size_t>(spalten));
        EXPECT_EQ(std::accumulate(breiten.begin(), breiten.end(), 0), 5000) << spalten;
        EXPECT_GE(*std::min_element(breiten.begin(), breiten.end()), std::min(400, 5000 / spalten)) << spalten;
    }
}

TEST(Tabellen, RowGroupsAndCells) {
    // Deleted cells before the surviving row become a row of their own.
    const Segmente mit_geloeschten = {seg("delete", U"Alt\t1\tx"), seg("equal", U"Neu\t2\ty")};
    const auto gruppen = zeilengruppen(mit_geloeschten);
    ASSERT_EQ(gruppen.size(), 2u);
    EXPECT_EQ(gruppen[0][0].op, "delete");
    const std::set<std::string> alle = {"equal", "insert", "delete", "move_from", "move_to"};
    EXPECT_THAT(texte(segmente_in_zellen(gruppen[0], alle, 3)), ::testing::ElementsAre("Alt", "1", "x"));

    // Tabs inside a deleted segment of a row whose new side carries the columns become blanks.
    const Segmente innen = {seg("equal", U"a\t"), seg("delete", U"p\tq"), seg("insert", U"b"), seg("equal", U"\tc")};
    const std::set<std::string> neu = {"equal", "insert", "move_to"};
    EXPECT_THAT(texte(segmente_in_zellen(innen, neu, 3)), ::testing::ElementsAre("a", "p qb", "c"));

    // Five cells into three columns; one cell into three.
    EXPECT_THAT(texte(segmente_in_zellen({seg("equal", U"1\t2\t3\t4\t5")}, neu, 3)),
                ::testing::ElementsAre("1", "2", "3 4 5"));
    EXPECT_THAT(texte(segmente_in_zellen({seg("equal", U"1")}, neu, 3)), ::testing::ElementsAre("1", "", ""));

    // A two-run inserted text whose first run ends with the tab keeps its runs per cell.
    Segment zwei = seg("insert", U"A\tBC");
    RunFormat fett;
    fett.bold = true;
    zwei.runs = std::vector<std::pair<std::u32string, RunFormat>>{{U"A\t", RunFormat{}}, {U"BC", fett}};
    const auto zellen = segmente_in_zellen({zwei}, neu, 2);
    EXPECT_THAT(texte(zellen), ::testing::ElementsAre("A", "BC"));
    ASSERT_TRUE(zellen[1][0].runs);
    ASSERT_EQ(zellen[1][0].runs->size(), 1u);
    EXPECT_TRUE(zellen[1][0].runs->at(0).second.bold);
    EXPECT_EQ(zellen[0][0].runs->at(0).first, U"A");
}

TEST(Tabellen, OrientationFromTheRevisedPdf) {
    testing::ScratchDir tmp;
    testing::write_file(tmp / "drei.PDF", pruefung::pdf({{842, 595}, {842, 595}, {842, 595}, {595, 842}, {595, 842}}));
    testing::write_file(tmp / "zwei.pdf", pruefung::pdf({{842, 595}, {842, 595}, {595, 842}, {595, 842}}));
    testing::write_file(tmp / "kaputt.pdf", "kein PDF");
    EXPECT_TRUE(quelle_querformat(tmp / "drei.PDF"));
    EXPECT_FALSE(quelle_querformat(tmp / "zwei.pdf"));
    EXPECT_FALSE(quelle_querformat(tmp / "kaputt.pdf"));
    EXPECT_FALSE(quelle_querformat(tmp / "fehlt.pdf"));
    testing::write_file(tmp / "quer.docx", pruefung::pdf({{842, 595}, {842, 595}}));
    EXPECT_FALSE(quelle_querformat(tmp / "quer.docx"));
}

// The orientation is read while a document of the PDF adapter is open and after it: the library
// state the adapter set up for the process stays usable (pages read, text extracted, rendered).
TEST(Tabellen, OrientationReadBesideTheOpenPdfAdapter) {
    testing::ScratchDir tmp;
    testing::write_file(tmp / "quer.pdf", pruefung::pdf({{842, 595}, {842, 595}, {595, 842}}));
    const pdf::Dokument offen = pdf::Dokument::oeffnen(tmp / "quer.pdf");
    (void)offen.seite(0);
    for (int runde = 0; runde < 2; ++runde) {
        EXPECT_TRUE(quelle_querformat(tmp / "quer.pdf"));
        EXPECT_EQ(offen.seite(1).width, 842);
        EXPECT_NO_THROW((void)offen.textzeichen(2));
        EXPECT_TRUE(offen.rendern(2, 10));
        const pdf::Dokument neu = pdf::Dokument::oeffnen(tmp / "quer.pdf");
        EXPECT_EQ(neu.seitengroesse(2), std::make_pair(595.0, 842.0));
        EXPECT_NO_THROW((void)neu.seite(2));
    }
}

}  // namespace
}  // namespace quarvel::reports

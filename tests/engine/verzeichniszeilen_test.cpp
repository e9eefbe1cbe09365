/*
 * Exercises the handling of contents lines, meaning paragraphs that end in a leader and a page
 * number, and of a deleted paragraph followed by its rewritten version. The first test runs
 * compare on plain text; the others build segments by hand, and the passes under test change them
 * in place. Withdrawing page numbers removes a change from view, whereas ordering a line keeps its
 * changes and only puts new title words ahead of leader and number. Expected results are mostly
 * written as rendered segments, so their borders matter as well as their text.
 */
#include "quarvel/engine/verzeichniszeilen.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "quarvel/frame/i18n.hpp"
#include "tests/engine/invarianten.hpp"

namespace quarvel::engine {
namespace {

// Cuts each op to three letters, so "insert" with text x gives ins{x}. Neighbours of the same op
// are not joined, which keeps segment borders visible to the tests.
std::string bild(const DiffParagraph& p) {
    std::string out;
    for (const auto& s : p.segments) out += s.op.substr(0, 3) + "{" + text::to_utf8(s.text) + "}";
    return out;
}

const std::u32string EINS = U"1. Gegenstand des Vertrags\t3";
const std::u32string DREI = U"3. Kündigung\t9";

TEST(Verzeichniszeilen, PageNumberAloneIsWithdrawnAndCounted) {
    const std::vector<std::u32string> alt{EINS, U"2. Pflichten der Parteien\t12", DREI};
    const std::vector<std::u32string> neu{EINS, U"2. Pflichten der Parteien\t13", DREI};
    CompareInputs in;
    in.structure_reliable = true;
    const auto r = compare(alt, neu, in);
    EXPECT_TRUE(r.changes.empty());
    // The new number 13 appears as unchanged text and the old 12 is gone from the paragraph, so
    // the warning with n = 1 is what still reports the difference.
    EXPECT_EQ(bild(r.paragraphs[1]), "equ{2. Pflichten der Parteien\t13}");
    const std::string erwartet = tr("nachweis_seitenzahl", "de", {{"n", 1}});
    EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(), erwartet), r.warnings.end());
    EXPECT_TRUE(testing::seitenzahlen_verworfen(r));
    EXPECT_TRUE(testing::invarianten(alt, neu, r, CompareOptions{.case_sensitive = true}));
}

TEST(Verzeichniszeilen, APdfContentsLineOfMarkerTitleAndNumberCellsIsOneToo) {
    // A PDF reads "4.1 General ..... 3" as three cells; its page number alone changed.
    std::vector<DiffParagraph> p(3);
    p[0].segments = {_segment("equal", U"4.1\tGeneral\t"), _segment("delete", U"3"), _segment("insert", U"4")};
    // A table row of three cells whose last one is a number stays a table row.
    p[1].segments = {_segment("equal", U"Miete\tJahr\t"), _segment("delete", U"12"), _segment("insert", U"13")};
    // Four cells, with a second number between title and page number, do not count as a contents
    // line, even behind an outline marker.
    p[2].segments = {_segment("equal", U"4.1\tGeneral\t5\t"), _segment("delete", U"3"), _segment("insert", U"4")};
    _verwerfe_verzeichnis_seitenzahlen(p);
    // The deletion is dropped and the insertion becomes equal in a segment of its own; this pass
    // does not merge it with the text before it.
    EXPECT_EQ(bild(p[0]), "equ{4.1\tGeneral\t}equ{4}");
    EXPECT_EQ(p[1].segments.size(), 3u);
    EXPECT_EQ(p[2].segments.size(), 3u);

    std::vector<DiffParagraph> titel(1);
    titel[0].segments = {_segment("equal", U"4.\tPayment"), _segment("insert", U" and invoicing"), _segment("equal", U" terms\t"),
                         _segment("delete", U"3"), _segment("insert", U"4")};
    // The new words already stand inside the title, ahead of the tab, so ordering has nothing to
    // move and the number change stays visible.
    _ordne_verzeichniszeilen(titel);
    EXPECT_EQ(titel[0].plain_new(), U"4.\tPayment and invoicing terms\t4");
    EXPECT_EQ(bild(titel[0]), "equ{4.\tPayment}ins{ and invoicing}equ{ terms\t}del{3}ins{4}");
}

TEST(Verzeichniszeilen, TableRowsAndChangedTitlesAreNoPageNumberChange) {
    std::vector<DiffParagraph> p(2);
    p[0].segments = {_segment("equal", U"Miete\t2024\t"), _segment("delete", U"12"), _segment("insert", U"13")};
    // The changed number belongs to the title and the page number 14 is the same in both versions,
    // so nothing may be withdrawn.
    p[1].segments = {_segment("equal", U"Zweck "), _segment("delete", U"2"), _segment("insert", U"3"),
                     _segment("equal", U" der Sache ....... 14")};
    _verwerfe_verzeichnis_seitenzahlen(p);
    EXPECT_EQ(p[0].segments.size(), 3u);
    EXPECT_EQ(p[1].segments.size(), 4u);
}

TEST(Verzeichniszeilen, ExtendedTitleComesBeforeLeaderAndNumbers) {
    std::vector<DiffParagraph> p(1);
    p[0].segments = {_segment("equal", U"Zweck"), _segment("delete", U"\t12"), _segment("insert", U" und Umfang\t14")};
    _ordne_verzeichniszeilen(p);
    // Both versions have the tab, so it is split off as equal, leaving 12 and 14 as a pair of
    // their own.
    EXPECT_EQ(bild(p[0]), "equ{Zweck}ins{ und Umfang}equ{\t}del{12}ins{14}");

    std::vector<DiffParagraph> punkte(1);
    punkte[0].segments = {_segment("equal", U"Zweck "), _segment("delete", U"......... 12"),
                          _segment("insert", U"und Umfang ....... 14")};
    _ordne_verzeichniszeilen(punkte);
    // Nine dots against seven are different text: the leaders stay a deletion and an insertion,
    // between the title words and the numbers.
    EXPECT_EQ(bild(punkte[0]), "equ{Zweck }ins{und Umfang }del{......... }ins{....... }del{12}ins{14}");

    // A single blank as leader counts after an outline number.
    std::vector<DiffParagraph> q(1);
    q[0].segments = {_segment("equal", U"3.1 Zweck"), _segment("delete", U" 12"),
                     _segment("insert", U" und Umfang 14")};
    _ordne_verzeichniszeilen(q);
    EXPECT_EQ(bild(q[0]), "equ{3.1 Zweck}ins{ und Umfang}equ{ }del{12}ins{14}");
    // Segments may be split and moved, but each version must still read back character for
    // character.
    EXPECT_EQ(q[0].plain_old(), U"3.1 Zweck 12");
    EXPECT_EQ(q[0].plain_new(), U"3.1 Zweck und Umfang 14");

    std::vector<DiffParagraph> zeile(1);
    zeile[0].segments = {_segment("equal", U"Zweck\t"), _segment("delete", U"12"),
                         _segment("insert", U"und\tUmfang 14")};
    const std::string vorher = bild(zeile[0]);
    _ordne_verzeichniszeilen(zeile);
    EXPECT_EQ(bild(zeile[0]), vorher);
}

const std::u32string SATZ_ALT =
    U"Der Mieter hat die Mietsache pfleglich zu behandeln und Schäden unverzüglich dem Vermieter anzuzeigen.";
// Fourteen words as in SATZ_ALT, two of them replaced: Mietsache by Wohnung and Schäden by Mängel.
const std::u32string SATZ_NEU =
    U"Der Mieter hat die Wohnung pfleglich zu behandeln und Mängel unverzüglich dem Vermieter anzuzeigen.";

TEST(Verzeichniszeilen, NeighbouringRewriteIsComparedWordByWord) {
    std::vector<DiffParagraph> p(2);
    p[0].segments = {_segment("delete", SATZ_ALT)};
    p[0].break_op = "delete";
    p[1].segments = {_segment("insert", SATZ_NEU + U" "), _segment("equal", U"Weiter.")};
    _benachbarte_neufassungen_verfeinern(p, CompareOptions{});
    // The comparison is moved into the following paragraph; the emptied one also hides its mark,
    // so no trace of a separate paragraph is displayed.
    EXPECT_TRUE(p[0].segments.empty());
    EXPECT_TRUE(p[0].suppress_break_mark);
    _coalesce(p);
    std::size_t geaendert = 0;
    for (const auto& s : p[1].segments)
        if (s.op != "equal" && !text::is_space(s.text)) ++geaendert;
    // Two replaced words, each a deletion plus an insertion, make four; blank segments are not
    // counted.
    EXPECT_EQ(geaendert, 4u) << bild(p[1]);
    EXPECT_EQ(p[1].plain_new(), SATZ_NEU + U" Weiter.");

    std::vector<DiffParagraph> kurz(2);
    // Eight words with one replaced, and no deleted break: this pair is not refined, and the
    // deletion stays in its own paragraph.
    kurz[0].segments = {_segment("delete", U"Der Mieter hat die Mietsache pfleglich zu behandeln.")};
    kurz[1].segments = {_segment("insert", U"Der Mieter hat die Wohnung pfleglich zu behandeln.")};
    _benachbarte_neufassungen_verfeinern(kurz, CompareOptions{});
    EXPECT_FALSE(kurz[0].segments.empty());
}

TEST(Verzeichniszeilen, KindOfParagraph) {
    DiffParagraph p;
    p.segments = {_segment("delete", U"weg"), _segment("equal", U" "), _segment("delete", U"auch")};
    EXPECT_TRUE(_nur_art(p, "delete"));
    p.segments.push_back(_segment("equal", U"x"));
    EXPECT_FALSE(_nur_art(p, "delete"));
    DiffParagraph leer;
    // Unchanged blanks do not stop a paragraph from being wholly deleted, but blanks alone are not
    // enough to make it so.
    leer.segments = {_segment("delete", U"  ")};
    EXPECT_FALSE(_nur_art(leer, "delete"));
    // The text joins all segments whatever their op, deleted ones included.
    EXPECT_EQ(_absatztext(p), U"weg auchx");
}

}  // namespace
}  // namespace quarvel::engine

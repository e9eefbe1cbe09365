/*
 * Checks the regrouping that shows a heavily rewritten sentence as one deletion and one insertion
 * instead of alternating scraps. Segments are cut into sentence sections, and short unchanged text
 * between changes is taken into both sides; a long unchanged passage, a format change or a single
 * exchanged word in a long sentence stays as it is. A separate step works the other way and frees
 * the long common beginning or end of a pair as unchanged text. The passes edit the paragraphs in
 * place.
 */
#include "quarvel/engine/satzregruppierung.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "tests/engine/invarianten.hpp"

namespace quarvel::engine {
namespace {

// Wraps the segments in a list of one paragraph, the form in which the passes take and change
// them.
std::vector<DiffParagraph> absatz(std::vector<Segment> segs) {
    std::vector<DiffParagraph> p(1);
    p[0].segments = std::move(segs);
    return p;
}

// Writes each segment as the first three letters of its op and its text, such as del{Alt}. Both
// move ops would read mov, so the picture cannot tell them apart.
std::string bild(const DiffParagraph& p) {
    std::string out;
    for (const auto& s : p.segments) out += s.op.substr(0, 3) + "{" + text::to_utf8(s.text) + "}";
    return out;
}

TEST(Satzregruppierung, SentenceEnds) {
    // The second argument is the text after the stop. An abbreviation or an initial ends no
    // sentence, not even before a capital letter as in the next line.
    EXPECT_FALSE(_beendet_satz(U"nach Abs.", U" 3 des Vertrags"));
    EXPECT_FALSE(_beendet_satz(U"Herr J.", U" Müller"));
    EXPECT_TRUE(_beendet_satz(U"der Satz.", U" Weiter geht es"));
    // Nothing but white space after the stop counts as an end, while a lower-case letter, as in
    // the next line, speaks against one.
    EXPECT_TRUE(_beendet_satz(U"der Satz.", U"   "));
    EXPECT_FALSE(_beendet_satz(U"der Satz.", U" weiter klein"));
    EXPECT_TRUE(_beendet_satz(U"(siehe oben).", U" „Zitat“"));
    // A stop without whitespace after it is no boundary; a stop at the end of an unchanged
    // segment before a change ends its sentence.
    const auto g = _satzabschnitte({_segment("equal", U"Der Betrag 1.000 gilt. "), _segment("delete", U"Alt"),
                                    _segment("equal", U" bleibt. Neu")});
    // The white space after a stop stays with the sentence it closes, so the last unchanged
    // segment is cut into " bleibt. " and "Neu", and the deletion shares its section with the
    // first part.
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].size(), 1u);
    EXPECT_EQ(g[0][0].text, U"Der Betrag 1.000 gilt. ");
    EXPECT_EQ(g[1].back().text, U" bleibt. ");
    EXPECT_EQ(g[2][0].text, U"Neu");
}

TEST(Satzregruppierung, OneExchangedWordStaysWordExact) {
    // The long filler makes the exchanged word a small part of its sentence; rewriting the whole
    // sentence for it would hide what changed.
    const std::u32string lang(180, U'x');
    auto p = absatz({_segment("equal", U"Der Mieter " + lang + U" "), _segment("delete", U"zahlt"),
                     _segment("insert", U"leistet"), _segment("equal", U" die Miete.")});
    const std::string vorher = bild(p[0]);
    _aenderungen_gruppieren(p);
    EXPECT_EQ(bild(p[0]), vorher);
}

TEST(Satzregruppierung, RewrittenSentenceBecomesOneDeletionAndOneInsertion) {
    const std::vector<std::u32string> alt{
        U"Der Verkäufer haftet nur für Vorsatz und grobe Fahrlässigkeit im Rahmen der Lieferung. Schluss."};
    const std::vector<std::u32string> neu{
        U"Die Käuferin trägt der Gefahr selbst und übernimmt sämtliche Risiken ab Übergabe. Schluss."};
    const auto r = compare(alt, neu);
    const auto& segs = r.paragraphs[0].segments;
    // Stops the test before the segments are indexed, and prints the case if the grouping came out
    // differently.
    ASSERT_GE(segs.size(), 3u) << testing::beschreibung(alt, neu, r);
    EXPECT_EQ(segs[0].op, "delete");
    // The common word "der" is taken into both sides (unchanged text shows the revised spelling).
    EXPECT_TRUE(text::ends_with(segs[0].text, U"im Rahmen der Lieferung. ")) << text::to_utf8(segs[0].text);
    EXPECT_EQ(segs[1].text, U"Die Käuferin trägt der Gefahr selbst und übernimmt sämtliche Risiken ab Übergabe. ");
    EXPECT_EQ(segs[1].op, "insert");
    EXPECT_EQ(segs[2].op, "equal");
    // The deletion and insertion of the regrouped sentence are listed as one replacement.
    ASSERT_EQ(r.changes.size(), 1u);
    EXPECT_EQ(r.changes[0].kind, "repl");
    EXPECT_TRUE(testing::invarianten(alt, neu, r));
}

TEST(Satzregruppierung, FormatChangedWordStaysInPlace) {
    Segment fett = _segment("equal", U" und ");
    fett.fmt_changed = true;
    auto p = absatz({_segment("delete", U"Der Verkäufer haftet"), _segment("insert", U"Die Käuferin trägt"),
                     _segment("equal", U" nur "), _segment("delete", U"für Vorsatz"), _segment("insert", U"die Gefahr"),
                     fett, _segment("delete", U"grobe Fahrlässigkeit"), _segment("insert", U"sämtliche Risiken"),
                     _segment("equal", U".")});
    // " nur " is plain unchanged text and goes into both sides of the first pair, and the final
    // stop into both sides of the second. " und " carries a format change, which would be lost
    // inside a deletion or insertion, so it stays and separates the two pairs.
    _aenderungen_gruppieren(p);
    EXPECT_EQ(bild(p[0]),
              "del{Der Verkäufer haftet nur für Vorsatz}ins{Die Käuferin trägt nur die Gefahr}equ{ und }"
              "del{grobe Fahrlässigkeit.}ins{sämtliche Risiken.}");
    EXPECT_TRUE(p[0].segments[2].fmt_changed);
}

TEST(Satzregruppierung, LongIslandIsNeitherMergedNorRepeated) {
    const std::u32string insel =
        U" bleibt in allen seinen Teilen unverändert bestehen und wird von dieser Änderung in keiner Weise berührt ";
    auto p = absatz({_segment("delete", U"Der alte Vertrag"), _segment("insert", U"Die neue Vereinbarung"),
                     _segment("equal", insel), _segment("delete", U"heute"), _segment("insert", U"morgen"),
                     _segment("equal", U".")});
    _aenderungen_gruppieren(p);
    std::size_t vorkommen = 0;
    for (const auto& s : p[0].segments)
        if (text::contains(s.text, U"unverändert")) ++vorkommen;
    // Taken into both sides, the passage would appear twice, once deleted and once inserted; a
    // count of 1 shows that it stayed a segment of its own.
    EXPECT_EQ(vorkommen, 1u);
}

TEST(Satzregruppierung, CommonBeginningOfAPairIsShownUnchanged) {
    auto p = absatz({_segment("delete", U"Die Frist für die Zahlung der Miete endet am 1. Januar"),
                     _segment("insert", U"Die Frist für die Zahlung der Miete endet am 1. Februar")});
    _gemeinsame_raender_freistellen(p);
    // The common part ends at a word boundary, after "1.", and the space before the month goes to
    // both sides.
    EXPECT_EQ(bild(p[0]), "equ{Die Frist für die Zahlung der Miete endet am 1.}del{ Januar}ins{ Februar}");

    // Here the insertion stands before the deletion, and that order is kept when the common end is
    // split off.
    auto ende = absatz({_segment("insert", U"Neu: die Frist für die Zahlung der Miete endet am Monatsende"),
                        _segment("delete", U"Alt: die Frist für die Zahlung der Miete endet am Monatsende")});
    _gemeinsame_raender_freistellen(ende);
    EXPECT_EQ(bild(ende[0]), "ins{Neu:}del{Alt:}equ{ die Frist für die Zahlung der Miete endet am Monatsende}");

    Segment mit_laeufen = _segment("delete", U"Die Frist für die Zahlung der Miete endet am 1. Januar");
    // A pair in which one side carries a run list is left whole, so two segments remain although
    // the texts begin alike.
    mit_laeufen.runs = Laufliste{{mit_laeufen.text, RunFormat{}}};
    auto laeufe = absatz({mit_laeufen, _segment("insert", U"Die Frist für die Zahlung der Miete endet am 1. Februar")});
    _gemeinsame_raender_freistellen(laeufe);
    EXPECT_EQ(laeufe[0].segments.size(), 2u);

    // Six characters agree, but only the three before the space form a whole word. "abc" and "abd"
    // share two letters and no whole word, hence 0.
    EXPECT_EQ(_gemeinsamer_anfang(U"abc def", U"abc deg"), 3u);
    EXPECT_EQ(_gemeinsamer_anfang(U"abc", U"abd"), 0u);
    // The space before the common word counts too, which gives 4. In the next case the match
    // begins inside a word and yields nothing.
    EXPECT_EQ(_gemeinsames_ende(U"xx abc", U"y abc"), 4u);
    EXPECT_EQ(_gemeinsames_ende(U"xabc", U"yabc"), 0u);
}

TEST(Satzregruppierung, RunsAreCutWithTheirText) {
    RunFormat fett;
    fett.bold = true;
    const Laufliste runs{{U"abc", RunFormat{}}, {U"def", fett}};
    // The bounds 2 and 4 are start and end in the joined text "abcdef": the cut takes "c" from the
    // plain run and "d" from the bold one, each with its own format.
    const auto teil = _runs_ausschnitt(runs, 2, 4);
    ASSERT_TRUE(teil.has_value());
    ASSERT_EQ(teil->size(), 2u);
    EXPECT_EQ((*teil)[0].first, U"c");
    EXPECT_EQ((*teil)[1].first, U"d");
    EXPECT_TRUE((*teil)[1].second.bold);
    // A missing list stays missing, whereas an empty range of an existing list gives a list that
    // is present but empty.
    EXPECT_FALSE(_runs_ausschnitt(std::nullopt, 0, 1).has_value());
    EXPECT_TRUE(_runs_ausschnitt(runs, 3, 3)->empty());
}

}  // namespace
}  // namespace quarvel::engine

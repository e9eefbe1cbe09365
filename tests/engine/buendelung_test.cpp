/*
 * Tests the passes that shorten a finished change list: pairing deletions with insertions of the
 * same text, folding entries of equal wording, and joining unreadable places and format entries.
 * The passes work on the vector in place, so a test builds a list by hand, runs one pass and looks
 * at what is left. One test also sends whole paragraphs through compare() to see the same rule at
 * the end of the full run. The tally of cancelled pairs sits in the shared _nachweis(), which a
 * test has to switch on and reset itself.
 */
#include "quarvel/engine/buendelung.hpp"

#include <gtest/gtest.h>

#include "quarvel/engine/compare.hpp"
#include "quarvel/engine/nachsicht.hpp"
#include "tests/engine/invarianten.hpp"

namespace quarvel::engine {
namespace {

// All records get the same context, so a pass cannot tell them apart by it. The number keeps its
// default unless a test sets one.
ChangeRecord eintrag(std::string kind, std::u32string alt, std::u32string neu, int absatz) {
    ChangeRecord r;
    r.kind = std::move(kind);
    r.old_text = std::move(alt);
    r.new_text = std::move(neu);
    r.paragraph_index = absatz;
    r.context = U"vorher";
    return r;
}

std::vector<std::string> arten(const std::vector<ChangeRecord>& l) {
    std::vector<std::string> out;
    for (const auto& c : l) out.push_back(c.kind);
    return out;
}

// Ten words are enough for a move between distant places; the seven words of SIEBEN are not. The
// limit lies between the two.
const std::u32string ZEHN = U"Der Mieter trägt die Kosten der Reparatur der gemieteten Sache.";
const std::u32string SIEBEN = U"Der Mieter trägt alle Kosten der Reparatur.";

TEST(Buendelung, CounterpartsCancelOnlyAsNeighbours) {
    _nachweis().stand.emplace();
    // The two texts differ in the case of the first letter and in a double blank, and still count
    // as the same. Paragraphs 3 and 4 are neighbours, so both entries go and the unrelated
    // replacement stays.
    std::vector<ChangeRecord> nah{
        eintrag("del", ZEHN, {}, 3), eintrag("repl", U"a", U"b", 3),
        eintrag("ins", {}, U"der mieter  trägt die Kosten der Reparatur der gemieteten Sache.", 4)};
    _gegenstuecke_tilgen(nah);
    EXPECT_EQ(arten(nah), std::vector<std::string>{"repl"});
    EXPECT_EQ((*_nachweis().stand)["gegenstueck"], 1);
    // Without this reset later tests on the thread would go on counting into the same tally.
    _nachweis().stand.reset();

    // Far apart and long enough: the insertion becomes a move from the deletion's paragraph.
    std::vector<ChangeRecord> weit{eintrag("del", ZEHN, {}, 3), eintrag("ins", {}, ZEHN, 40)};
    weit[1].number = 7;
    weit[1].kern_neu = U"kern";
    // The insertion's record survives with its own number and place and takes the old text and
    // source paragraph from the deletion. Its core is cleared, since the whole text has moved.
    _gegenstuecke_tilgen(weit);
    ASSERT_EQ(weit.size(), 1u);
    EXPECT_EQ(weit[0].kind, "move");
    EXPECT_EQ(weit[0].number, 7);
    EXPECT_EQ(weit[0].move_from_par, 3);
    EXPECT_EQ(weit[0].paragraph_index, 40);
    EXPECT_EQ(weit[0].old_text, ZEHN);
    EXPECT_TRUE(weit[0].kern_neu.empty());
}

// A short sentence deleted in one place and inserted far away is no move; both places changed
// and both stay in the list rather than vanish.
TEST(Buendelung, ShortPairsFarApartStayListed) {
    std::vector<ChangeRecord> l{eintrag("del", SIEBEN, {}, 3), eintrag("ins", {}, SIEBEN, 40)};
    _gegenstuecke_tilgen(l);
    EXPECT_EQ(arten(l), (std::vector<std::string>{"del", "ins"}));

    const std::vector<std::u32string> alt{SIEBEN, U"Zwei.", U"Drei.", U"Vier.", U"Fünf.", U"Sechs."};
    const std::vector<std::u32string> neu{U"Zwei.", U"Drei.", U"Vier.", U"Fünf.", U"Sechs.", SIEBEN};
    CompareInputs in;
    in.options = CompareOptions{.ocr_tolerant = true};  // no move detection
    in.structure_reliable = true;
    const auto r = compare(alt, neu, in);
    EXPECT_EQ(arten(r.changes), (std::vector<std::string>{"del", "ins"}));
    EXPECT_TRUE(testing::invarianten(alt, neu, r, *in.options));
}

TEST(Buendelung, EachInsertionTakesTheFirstUnpairedDeletion) {
    // The insertion in paragraph 2 takes the deletion in 1, which leaves the deletion in 2 for the
    // insertion in 3. Pairing by the same paragraph first would leave deletion 1 and insertion 3,
    // two paragraphs apart.
    std::vector<ChangeRecord> l{eintrag("del", U"Satz eins.", {}, 1), eintrag("del", U"Satz eins.", {}, 2),
                                eintrag("ins", {}, U"Satz eins.", 2), eintrag("ins", {}, U"Satz eins.", 3)};
    _gegenstuecke_tilgen(l);
    EXPECT_TRUE(l.empty());
}

TEST(Buendelung, ThreeIdenticalEntriesBecomeOne) {
    std::vector<ChangeRecord> l{eintrag("repl", U"100 Euro", U"120 Euro", 2), eintrag("move", U"x", U"x", 3),
                                eintrag("repl", U"100  euro", U"120 Euro", 5),
                                eintrag("repl", U"100 Euro", U"120 Euro", 9)};
    _gleichlautende_buendeln(l);
    ASSERT_EQ(arten(l), (std::vector<std::string>{"repl", "move"}));
    // The count covers the folded entries, not the one that is kept: paragraph 2 stays, 5 and 9
    // are the two repeats.
    EXPECT_EQ(l[0].wiederholungen, 2);
    EXPECT_EQ(l[0].wiederholungs_absaetze, (std::vector<int>{5, 9}));

    // Two equal replacements are too few to fold, and format entries are left alone here even when
    // three are alike.
    std::vector<ChangeRecord> zwei{
        eintrag("repl", U"a", U"b", 1), eintrag("repl", U"a", U"b", 2), eintrag("format", U"a", U"Fett hinzugefügt", 3),
        eintrag("format", U"a", U"Fett hinzugefügt", 4), eintrag("format", U"a", U"Fett hinzugefügt", 5)};
    _gleichlautende_buendeln(zwei);
    EXPECT_EQ(zwei.size(), 5u);
}

TEST(Buendelung, UnreadableRunsAddToEarlierRepeats) {
    std::vector<ChangeRecord> l;
    // The new texts all differ (yz, yzz and so on), so the run is joined by kind and not by
    // wording. The two repeats already on the first entry stay and four are added, which makes 6.
    // The deletion ends the run, and the two entries behind it are too few to join.
    for (int k = 1; k <= 5; ++k) l.push_back(eintrag("unlesbar", U"x", U"y" + std::u32string(k, U'z'), k));
    l[0].wiederholungen = 2;
    l[0].wiederholungs_absaetze = {10, 11};
    l.push_back(eintrag("del", U"a", {}, 6));
    l.push_back(eintrag("unlesbar", U"a", U"b", 7));
    l.push_back(eintrag("unlesbar", U"a", U"c", 8));
    _unlesbare_buendeln(l);
    ASSERT_EQ(arten(l), (std::vector<std::string>{"unlesbar", "del", "unlesbar", "unlesbar"}));
    EXPECT_EQ(l[0].wiederholungen, 6);
    EXPECT_EQ(l[0].wiederholungs_absaetze, (std::vector<int>{10, 11, 2, 3, 4, 5}));
}

TEST(Buendelung, FormatEntriesOfOneParagraphAndWordingJoin) {
    std::vector<ChangeRecord> l;
    for (auto w : {U"eins", U"zwei", U"drei", U"vier"}) l.push_back(eintrag("format", w, U"Fett hinzugefügt", 2));
    l.push_back(eintrag("format", U"fünf", U"Kursiv hinzugefügt", 2));
    l.push_back(eintrag("format", U"sechs", U"Fett hinzugefügt", 3));
    _formatbefunde_buendeln(l);
    // Four entries share paragraph and wording and become one. The italic entry differs in wording
    // and the last one in paragraph, so three remain.
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].old_text, U"eins … zwei … drei … vier");
    std::vector<ChangeRecord> lang;
    // Ten texts of 60 characters with nine separators of 3 would make 627, so the joined text has
    // to be cut to the limit exactly.
    for (int k = 0; k < 10; ++k) lang.push_back(eintrag("format", std::u32string(60, U'a'), U"Fett hinzugefügt", 1));
    _formatbefunde_buendeln(lang);
    ASSERT_EQ(lang.size(), 1u);
    EXPECT_EQ(lang[0].old_text.size(), FORMATBUENDEL_HOECHST);
}

}  // namespace
}  // namespace quarvel::engine

/*
 * These tests lay the segments of a comparison result over the words of a PDF and check where each
 * change ends up. The mapping gives every word a status, hangs deletions before a word (pend) or
 * after it (nach), keeps outline numbers that have no word of their own (vor), and writes the
 * paragraph number into the word list it is given. Keys are word indexes from 0, whereas paragraph
 * numbers count from 1. If result and words fit too badly, no mapping comes back.
 */
#include "quarvel/faithful/zuordnung.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"

namespace quarvel::faithful {
namespace {

using engine::CompareResult;
using engine::Segment;

// Builds a segment from its operation and text. Blanks inside the text matter, since neighbouring
// segments without a blank between them belong to one word.
engine::Segment seg(std::string op, std::u32string text, bool fmt = false) {
    Segment s;
    s.op = std::move(op);
    s.text = std::move(text);
    s.fmt_changed = fmt;
    return s;
}

// Takes the segments by value so that they can be moved into the result. The position in the list,
// counted from 1, is the paragraph number the tests expect.
CompareResult ergebnis(std::vector<std::vector<Segment>> absaetze) {
    CompareResult r;
    for (auto& segs : absaetze) {
        engine::DiffParagraph p;
        p.segments = std::move(segs);
        r.paragraphs.push_back(std::move(p));
    }
    return r;
}

// Splits at blanks. Callers keep the list in a variable that can be changed, because the mapping
// writes absatz into it.
std::vector<PdfWort> woerter(std::u32string_view text) {
    std::vector<PdfWort> aus;
    for (auto& w : text::split(text)) aus.push_back({std::move(w), std::nullopt, 0});
    return aus;
}

// Numbered words from von up to but not including bis: folge("w", 1, 4) gives "w1 w2 w3 ". The
// trailing blank keeps whatever is appended a separate word.
std::u32string folge(const std::string& praefix, int von, int bis) {
    std::u32string t;
    for (int i = von; i < bis; ++i) t += text::from_utf8(praefix + std::to_string(i)) + U" ";
    return t;
}

TEST(Zuordnung, WordsChangedInsideAreInsertedWithTheirOldFormBefore) {
    struct Fall {
        std::vector<Segment> segmente;
        std::u32string pdf;
        std::u32string alt;
    };
    const std::vector<Fall> faelle = {
        {{seg("equal", U"6.2."), seg("delete", U"7"), seg("insert", U"8")}, U"6.2.8", U"6.2.7"},
        {{seg("equal", U"4.2("), seg("delete", U"e"), seg("insert", U"c"), seg("equal", U")")}, U"4.2(c)", U"4.2(e)"},
        {{seg("delete", U"Ver"), seg("insert", U"Ent"), seg("equal", U"scheidung")}, U"Entscheidung", U"Verscheidung"},
    };
    for (const Fall& f : faelle) {
        // The segments join to one old and one new word: "6.2." with "7" is the old form, "6.2."
        // with "8" the new one. The whole word counts as inserted and the whole old word waits
        // before it, not just the changed digit.
        const CompareResult r = ergebnis({f.segmente});
        auto w = woerter(f.pdf);
        const auto z = _zuordnung_aus_ergebnis(&r, w, _norm);
        ASSERT_TRUE(z) << text::to_utf8(f.pdf);
        EXPECT_EQ(z->status[0], "ins");
        ASSERT_EQ(z->pend.at(0).size(), 1u);
        EXPECT_EQ(z->pend.at(0)[0].text, f.alt);
        EXPECT_EQ(w[0].absatz, 1);
    }
}

TEST(Zuordnung, DeletedParagraphEndsWithABreakEntry) {
    const CompareResult r = ergebnis({{seg("delete", U"Alt weg")}, {seg("equal", U"Neu bleibt")}});
    auto w = woerter(U"Neu bleibt");
    const auto z = _zuordnung_aus_ergebnis(&r, w, _norm);
    ASSERT_TRUE(z);
    // The deleted words wait before word 0, the first word of the next paragraph. The last value
    // of an entry is the number of the paragraph the word came from. The closing line break has
    // its own flag set and carries 0 there.
    EXPECT_THAT(z->pend.at(0), ::testing::ElementsAre(Loeschung{U"Alt", false, false, false, 1},
                                                      Loeschung{U"weg", false, false, false, 1},
                                                      Loeschung{U"\n", false, false, true, 0}));
    EXPECT_EQ(w[1].absatz, 2);
}

TEST(Zuordnung, DeletionAtTheEndOfAParagraphStaysAfterItsLastWord) {
    // The last sentence of clause 2 deleted: it stays after "date." rather than waiting for "3.";
    // so does a deletion at the end of the last paragraph after its last word.
    const CompareResult r = ergebnis({{seg("equal", U"Due at the date."), seg("delete", U" Late payments bear interest.")},
                                      {seg("equal", U"3. Term"), seg("delete", U" ends.")}});
    auto w = woerter(U"Due at the date. 3. Term");
    const auto z = _zuordnung_aus_ergebnis(&r, w, _norm);
    ASSERT_TRUE(z);
    EXPECT_TRUE(z->pend.empty());
    // The words are numbered from 0, so "date." is word 3 and "Term" is word 5.
    EXPECT_THAT(z->nach.at(3), ::testing::ElementsAre(Loeschung{U"Late", false, false, false, 1},
                                                      Loeschung{U"payments", false, false, false, 1},
                                                      Loeschung{U"bear", false, false, false, 1},
                                                      Loeschung{U"interest.", false, false, false, 1}));
    EXPECT_THAT(z->nach.at(5), ::testing::ElementsAre(Loeschung{U"ends.", false, false, false, 2}));
}

TEST(Zuordnung, MovesAndOutlineNumbersWithoutAWordOfTheirOwn) {
    const CompareResult r = ergebnis({{seg("equal", U"Alpha "), seg("move_from", U"Gamma "), seg("equal", U"Beta")},
                                      {seg("equal", U"3. Delta "), seg("move_to", U"Gamma"), seg("equal", U" Epsilon")}});
    auto w = woerter(U"Alpha Beta Delta Gamma Epsilon");  // the number 3. is a picture in the PDF
    const auto z = _zuordnung_aus_ergebnis(&r, w, _norm);
    ASSERT_TRUE(z);
    // "Gamma" counts as moved at its new place, word 3. Its old place is an entry before "Beta",
    // word 1, with the second flag set to mark the move.
    EXPECT_THAT(z->status, ::testing::ElementsAre("eq", "eq", "eq", "mov", "eq"));
    EXPECT_THAT(z->pend.at(1), ::testing::ElementsAre(Loeschung{U"Gamma", false, true, false, 1}));
    // "3." has no word to carry it, so it is kept before "Delta", word 2, and the words after it
    // still line up.
    ASSERT_TRUE(z->vor.count(2));
    EXPECT_EQ(z->vor.at(2)[0].first, U"3.");
}

// Contents lines whose dot leader runs into the page number are one PDF word each: the replaced
// range covers three result paragraphs, and each line keeps its own paragraph (the inserted
// line's change needs a place to link to).
TEST(Zuordnung, ReplacedWordsOverSeveralParagraphsKeepTheirOwn) {
    // The result has "Overview" and "3" as two words where the PDF has one, so these lines cannot
    // match word for word. The 80 equal words around them keep the fit at 80 of 83, well above the
    // required share.
    const CompareResult r = ergebnis({{seg("equal", folge("w", 0, 40))},
                                      {seg("equal", U"Overview\t3")},
                                      {seg("insert", U"GraalVM\t5")},
                                      {seg("equal", U"Samples\t5")},
                                      {seg("equal", folge("v", 0, 40))}});
    auto w = woerter(folge("w", 0, 40) + U"Overview.....3 GraalVM.....5 Samples.....5 " + folge("v", 0, 40));
    ASSERT_TRUE(_zuordnung_aus_ergebnis(&r, w, _norm));
    // The leading 40 words take the indexes 0 to 39, and the contents lines are paragraphs 2 to 4
    // of the result.
    EXPECT_EQ(w[40].absatz, 2);
    EXPECT_EQ(w[41].absatz, 3);
    EXPECT_EQ(w[42].absatz, 4);
}

TEST(Zuordnung, AnUnplacedInsertionFindsItsWordWithinSixtyWords) {
    for (int abstand : {60, 61}) {
        // The result has the inserted word in front, the PDF has it after abstand other words. At
        // index 60 it is still found and marked; at index 61 it stays "eq".
        const CompareResult r = ergebnis({{seg("insert", U"Xneu "), seg("equal", folge("w", 1, 101))}});
        auto w = woerter(folge("w", 1, abstand + 1) + U"Xneu " + folge("w", abstand + 1, 101));
        const auto z = _zuordnung_aus_ergebnis(&r, w, _norm);
        ASSERT_TRUE(z);
        EXPECT_EQ(z->status[static_cast<std::size_t>(abstand)], abstand == 60 ? "ins" : "eq") << abstand;
    }
}

TEST(Zuordnung, ResultMustFitEightyFivePercentOfTheWords) {
    for (int gleich : {84, 85}) {
        // Both sides have 100 words, of which the first gleich agree. The rest differ in their
        // prefix and cannot match, so 84 gives no mapping and 85 gives one.
        const CompareResult r = ergebnis({{seg("equal", folge("w", 0, gleich) + folge("y", gleich, 100))}});
        auto w = woerter(folge("w", 0, gleich) + folge("z", gleich, 100));
        EXPECT_EQ(_zuordnung_aus_ergebnis(&r, w, _norm).has_value(), gleich == 85) << gleich;
    }
    // A missing result is answered like a bad fit, with no mapping.
    auto w = woerter(U"a b");
    EXPECT_FALSE(_zuordnung_aus_ergebnis(nullptr, w, _norm));
}

TEST(Zuordnung, NormalFormsAndOutlineMarkers) {
    // The normal form is lower case without quotes and punctuation, so that "4.2(c)" and "42c"
    // compare as equal.
    EXPECT_EQ(_norm(U"„Käufer“,"), U"käufer");
    EXPECT_EQ(_norm(U"4.2(c)"), U"42c");
    // Short numbers, numbers with a few levels, single letters, Roman numerals and bullets count
    // as markers. Four digits, six levels, two letters that form no Roman numeral and an empty
    // text do not.
    for (std::u32string_view m : {U"3", U"3.2", U"(1)", U"12)", U"1.2.3.", U"a)", U"(b)", U"(ii)", U"IV)", U"\u2022", U"-"})
        EXPECT_TRUE(_ist_gliederungsmarke(m)) << text::to_utf8(m);
    for (std::u32string_view m : {U"", U"Vertrag", U"1234", U"(ab)", U"1.2.3.4.5.6"})
        EXPECT_FALSE(_ist_gliederungsmarke(m)) << text::to_utf8(m);
}

}  // namespace
}  // namespace quarvel::faithful

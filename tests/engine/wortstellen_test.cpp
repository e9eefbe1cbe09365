/*
 * Checks how two wordings are matched word by word into lists of pieces, and how such a list is
 * cut down to the surroundings of its flagged words. Each piece holds a text and a flag that says
 * whether it differs, and the pieces of a match, joined in order, give back the wording. The
 * cutting needs no match before it, so it is tested on lists built by hand.
 */
#include "quarvel/engine/wortstellen.hpp"

#include <gtest/gtest.h>

namespace quarvel::engine {
namespace {

using A = Abschnitte;

TEST(Wortstellen, MatchingFlagsTheDifferingWords) {
    auto [alt, neu] = abgleich(U"Der Kaufpreis beträgt 100 Euro.", U"Der Kaufpreis beträgt 120 Euro.");
    EXPECT_EQ(alt, (A{{U"Der Kaufpreis beträgt ", false}, {U"100", true}, {U" Euro.", false}}));
    EXPECT_EQ(neu, (A{{U"Der Kaufpreis beträgt ", false}, {U"120", true}, {U" Euro.", false}}));

    std::tie(alt, neu) = abgleich(U"a b c d", U"a x y d");
    EXPECT_EQ(alt, (A{{U"a ", false}, {U"b", true}, {U" ", false}, {U"c", true}, {U" d", false}}));
    EXPECT_EQ(neu, (A{{U"a ", false}, {U"x", true}, {U" ", false}, {U"y", true}, {U" d", false}}));

    // Half of the words differ: still flagged.
    std::tie(alt, neu) = abgleich(U"eins zwei drei vier fünf sechs sieben acht", U"eins Zwei drei VIER fünf 6 sieben 8");
    // Four of the eight words differ, as case counts (zwei/Zwei, vier/VIER). Flagged and unflagged
    // pieces alternate, which makes eight.
    EXPECT_EQ(alt[1], (Abschnitt{U"zwei", true}));
    EXPECT_EQ(alt.size(), 8u);
}

TEST(Wortstellen, MostlyDifferentOrEmptyWordingsAreNotFlagged) {
    // Without a word in common each side comes back whole, as one unflagged piece.
    auto [alt, neu] = abgleich(U"Eins zwei drei", U"Vier fünf sechs");
    EXPECT_EQ(alt, (A{{U"Eins zwei drei", false}}));
    EXPECT_EQ(neu, (A{{U"Vier fünf sechs", false}}));
    std::tie(alt, neu) = abgleich(U"", U" neu ");
    EXPECT_TRUE(alt.empty());
    EXPECT_EQ(neu, (A{{U" neu ", false}}));
    std::tie(alt, neu) = abgleich(U"  ", U"x");
    EXPECT_EQ(alt, (A{{U"  ", false}}));
}

TEST(Wortstellen, ShorteningKeepsTheContextOfTheChanges) {
    const std::u32string lang500(500, U'x');
    // The sign comes on top of the limit: 400 characters are kept and 406 returned.
    EXPECT_EQ(kuerzen({{lang500, false}}, 400), (A{{std::u32string(400, U'x') + U" [...]", false}}));
    EXPECT_EQ(kuerzen({{U"kurz", true}}, 400), (A{{U"kurz", true}}));

    // 849 characters with one flagged word of 6 at offset 410.
    const A einzeln{{std::u32string(410, U'a'), false}, {U"WORT12", true}, {std::u32string(433, U'b'), false}};
    EXPECT_EQ(kuerzen(einzeln, 400), (A{{U"[...]" + std::u32string(90, U'a'), false},
                                        {U"WORT12", true},
                                        {std::u32string(90, U'b') + U" [...]", false}}));

    // Two flagged words 100 characters apart share one window.
    const A nah{{std::u32string(300, U'a'), false}, {U"X", true}, {std::u32string(99, U'b'), false},
                {U"Y", true}, {std::u32string(300, U'c'), false}};
    // With 90 characters of context, X's window ends at 391 and Y's begins at 310, so they merge.
    const A k = kuerzen(nah, 400);
    ASSERT_EQ(k.size(), 5u);
    EXPECT_EQ(k[2].text, std::u32string(99, U'b'));

    // Far apart: two windows with the omission sign between; the budget cuts the second.
    const A fern{{std::u32string(300, U'a'), false}, {U"X", true}, {std::u32string(600, U'b'), false},
                 {U"Y", true}, {std::u32string(300, U'c'), false}};
    // The first window takes 90 + 1 + 90 = 181 of the 250. The 69 left for the second run out
    // before Y is reached; the omission signs do not count.
    const A f = kuerzen(fern, 250);
    std::u32string joined;
    for (const Abschnitt& s : f) joined += s.text;
    EXPECT_EQ(joined, U"[...]" + std::u32string(90, U'a') + U"X" + std::u32string(90, U'b') + U" [...] " +
                          std::u32string(69, U'b') + U" [...]");
}

}  // namespace
}  // namespace quarvel::engine

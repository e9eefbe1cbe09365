/*
 * Pins down with small literal inputs how paragraph text becomes a comparison key, how alike two
 * keys count, and how well two lists of keys line up. The similarity and quality tests are given
 * finished keys in lower case, so they do not depend on the step that makes keys. The word-level
 * common subsequence is checked against a plain dynamic-programming table instead of fixed
 * numbers.
 */
#include "quarvel/engine/absatzschluessel.hpp"

#include <random>

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"

namespace quarvel::engine {
namespace {

TEST(Absatzschluessel, Keys) {
    CompareOptions o;
    // Lower-casing leaves ß alone. A full Unicode case fold would turn it into ss and make these
    // two keys equal.
    EXPECT_NE(_norm_para(U"Maße", o), _norm_para(U"Masse", o));
    EXPECT_EQ(_norm_para(U"MASSE", o), _norm_para(U"Masse", o));
    EXPECT_EQ(_norm_para(U"  Der\t„Vertrag“  gilt ", o), U"der \"vertrag\" gilt");
    o.ignore_punctuation = true;
    // A paragraph of punctuation alone gets an empty key although it has text, so an empty key
    // does not prove an empty paragraph.
    EXPECT_EQ(_norm_para(U"—", o), U"");
    EXPECT_EQ(_norm_para(U"Abs. 3, lit. a", o), U"abs 3 lit a");
    CompareOptions ocr;
    ocr.ocr_tolerant = true;
    EXPECT_EQ(_norm_para(U"Vertrag mmnn gilt", ocr), U"vertrag gilt");
}

TEST(Absatzschluessel, Similarity) {
    EXPECT_EQ(_para_similarity(U"", U""), 1.0);
    EXPECT_EQ(_para_similarity(U"a", U""), 0.0);
    EXPECT_EQ(_para_similarity(U"die miete", U"die miete ist monatlich zu zahlen"), 1.0);
    // Both words of the short key open the long one. Against 6 words that counts as full
    // containment, against these 11 it does not, and the result falls back to the character ratio,
    // 2*9/(9+59).
    const double lang = _para_similarity(U"die miete", U"die miete ist monatlich im voraus bis zum fünften zu zahlen");
    EXPECT_LT(lang, 1.0);
    EXPECT_EQ(lang,
              (BlockMatcher(std::u32string_view(U"die miete"),
                            std::u32string_view(U"die miete ist monatlich im voraus bis zum fünften zu zahlen"), false)
                   .ratio()));
    // 4 against 20 words sharing 2: the bound 2*2/24 is below the floor.
    const std::u32string a = U"a b x y";
    const std::u32string b = U"a b c d e f g h i j k l m n o p q r s t";
    EXPECT_EQ(_para_similarity(a, b, nullptr, nullptr, 0.3), 0.0);
    // Without the explicit floor of 0.3 the same pair keeps a small positive value, so the 0.0
    // above comes from the floor and not from a lack of shared words.
    EXPECT_GT(_para_similarity(a, b), 0.0);
    // Containment: a paragraph continued by added text stays related.
    EXPECT_EQ(_para_similarity(U"der mieter zahlt die miete", U"der mieter zahlt die miete und die nebenkosten"), 1.0);
}

TEST(Absatzschluessel, BitParallelLcsIsExact) {
    std::mt19937 g(3);
    for (int fall = 0; fall < 200; ++fall) {
        Woerter a, b;
        // Lengths reach 150, more than two 64-bit words hold, so position masks have to carry
        // across word borders. Five letters give many repeated words.
        const std::size_t la = 1 + g() % 150, lb = 1 + g() % 150;
        for (std::size_t k = 0; k < la; ++k) a.push_back(std::u32string(1, U'a' + g() % 5));
        for (std::size_t k = 0; k < lb; ++k) b.push_back(std::u32string(1, U'a' + g() % 5));
        // t[i][j] is the common length of the first i and first j words; row and column 0 stay
        // zero for the empty prefix.
        std::vector<std::vector<std::size_t>> t(la + 1, std::vector<std::size_t>(lb + 1, 0));
        for (std::size_t i = 1; i <= la; ++i)
            for (std::size_t j = 1; j <= lb; ++j)
                t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
        ASSERT_EQ(_lcs_laenge(_positionsmasken(a), la, b), t[la][lb]) << fall;
    }
    EXPECT_EQ(_lcs_laenge({}, 0, {U"x"}), 0u);
}

TEST(Absatzschluessel, AnchorQuality) {
    EXPECT_EQ(_anchor_quality({}, {}), 1.0);
    EXPECT_EQ(_anchor_quality({U"a"}, {U"", U""}), 1.0);
    const std::vector<std::u32string> alt{U"3. der mieter zahlt die miete monatlich im voraus an den vermieter"};
    const std::vector<std::u32string> neu{U"4. der mieter zahlt die miete monatlich im voraus an den vermieter"};
    EXPECT_EQ(_anchor_quality(alt, neu, true), 1.0);
    EXPECT_EQ(_anchor_quality(alt, neu, false), 0.0);
    // Blank lines between the paragraphs (a text file) carry no words and change nothing: the
    // same thirty questions with short recurring answers, one answer changed.
    std::vector<std::u32string> fragen, antworten;
    for (int k = 1; k <= 30; ++k) {
        fragen.push_back(U"does clause " + text::from_utf8(std::to_string(k)) + U" apply?");
        // The index runs 0, 1, 2 for k = 1, 2, 3 and then repeats, so each answer occurs ten times
        // and just the numbered questions are unique.
        fragen.push_back(std::vector<std::u32string>{U"yes.", U"no.", U"it depends."}[(k * 7 - 7) % 3]);
    }
    antworten = fragen;
    antworten[1] = U"yes indeed.";
    const auto mit_leerzeilen = [](const std::vector<std::u32string>& keys, std::size_t leer) {
        std::vector<std::u32string> out;
        for (const auto& k : keys) {
            out.push_back(k);
            out.insert(out.end(), leer, U"");
        }
        return out;
    };
    const double ohne = _anchor_quality(fragen, antworten);
    EXPECT_GT(ohne, 0.95);
    for (const auto& [leer_alt, leer_neu] : {std::pair{1, 1}, {2, 2}, {1, 2}, {0, 1}})
        EXPECT_DOUBLE_EQ(_anchor_quality(mit_leerzeilen(fragen, leer_alt), mit_leerzeilen(antworten, leer_neu)), ohne)
            << leer_alt << " " << leer_neu;
    EXPECT_EQ(_ohne_marke_vorn(U"(iv) text"), U"text");
    EXPECT_EQ(_ohne_marke_vorn(U"12.3.4. text"), U"text");
    // Three digits before the full stop are not taken as a mark, so the number stays in the text.
    EXPECT_EQ(_ohne_marke_vorn(U"123. text"), U"123. text");
}

}  // namespace
}  // namespace quarvel::engine

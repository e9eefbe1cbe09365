/*
 * Pins down the recognition-tolerant mode, in which typical misreadings of scanned text count as
 * equal: which tokens are noise, which word pairs are the same reading, how opcodes are rewritten
 * and which findings are dismissed. The code under test shares state behind _nachweis(): a tally,
 * a recognition flag and a vocabulary. Tests that need this state hold a Tally for their scope,
 * which opens it and clears it again so that nothing leaks into the next test.
 */
#include "quarvel/engine/nachsicht.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/tokens.hpp"

namespace quarvel::engine {
namespace {

// Opens a recognition-tolerant tally for one test and closes it again.
struct Tally {
    // With false the tally is open but the flag stays off, which lets a test show that the finding
    // checks depend on the flag.
    explicit Tally(bool erkennung = true) {
        _nachweis().stand.emplace();
        _nachweis().erkennung = erkennung;
    }
    // Drops the vocabulary as well, although the constructor does not set one, because a test may
    // have filled it while the tally was open.
    ~Tally() {
        _nachweis().stand.reset();
        _nachweis().erkennung = false;
        _nachweis().vokabular.reset();
    }
    // A key that was never counted reads as 0. The tally must be open, since the optional is
    // dereferenced without a check.
    long count(const std::string& k) const {
        auto it = _nachweis().stand->find(k);
        return it == _nachweis().stand->end() ? 0 : it->second;
    }
};

TEST(Nachsicht, NoiseTokens) {
    for (auto t : {U"", U"  ", U"...", U"—", U"mmmnnm", U"l", U"x", U"nnnn", U"ee", U"iminimumimnu", U"umnu"})
        EXPECT_TRUE(_erkennungsrauschen_token(t)) << text::to_utf8(t);
    // Near misses of the noise list: umnu is noise but nu and nun are words, l and x are noise but
    // a, i and o are kept, and so are 12 and n1, which hold a digit.
    for (auto t :
         {U"nun", U"immer", U"wein", U"a", U"i", U"o", U"in", U"nu", U"12", U"n1", U"Vertrag", U"wer", U"mieten"})
        EXPECT_FALSE(_erkennungsrauschen_token(t)) << text::to_utf8(t);
}

TEST(Nachsicht, RecognitionEqual) {
    struct Fall {
        std::u32string_view alt, neu;
        bool gleich;
    };
    const Fall faelle[] = {
        {U"§ 12", U"§ 13", false},
        {U"1.000", U"1.001", false},
        {U"1.2", U"12", false},
        {U"Vertrages", U"Vertrag", false},   // genitive appendix
        {U"Mieterinnen", U"Mieter", false},  // listed ending
        {U"Vertragsende", U"Vertrag", false},
        {U"Gesellschaft", U"Gesellsehaft", true},  // one letter inside a long word
        {U"Miete", U"Xiete", false},               // first letter of a short word
        {U"dem", U"den", true},                    // confusable pair n/m
        {U"dem", U"der", false},
        {U"das", U"dus", true},  // listed short-word reading
        {U"§ 5", U"$ 5", true},
        {U"Vertrag", U"Vertrag mmmnnm", true},  // noise dropped
    };
    for (const auto& f : faelle)
        EXPECT_EQ(_erkennungsgleich(f.alt, f.neu, "de"), f.gleich)
            << text::to_utf8(f.alt) << " / " << text::to_utf8(f.neu);
    // x alone counts as noise, so dropping noise would leave two empty sides; the pair must still
    // be unequal.
    EXPECT_FALSE(_erkennungsgleich(U"", U"x", "de"));
}

TEST(Nachsicht, VocabularyMisreading) {
    Tally t;
    _nachweis().vokabular.emplace();
    auto& v = *_nachweis().vokabular;
    v[_vokabelschluessel(U"Kaution", "de")] = 4;
    v[_vokabelschluessel(U"Kautlon", "de")] = 1;
    v[_vokabelschluessel(U"Januar", "de")] = 5;
    v[_vokabelschluessel(U"Janoar", "de")] = 1;
    // Kautlon, seen once, is one letter away from Kaution, seen four times, so it passes as a
    // misreading of it. The next line adds a second word and must fail.
    EXPECT_TRUE(_vokabular_lesefehler(U"Kautlon", U"Kaution", "de"));
    EXPECT_FALSE(_vokabular_lesefehler(U"Kautlon", U"Kaution extra", "de"));
    EXPECT_FALSE(_vokabular_lesefehler(U"Janoar", U"Januar", "de"));  // protected word
}

TEST(Nachsicht, LeniencyOnOpcodes) {
    Tally t;
    const std::vector<std::u32string> alt{U"Die", U" ", U"Gesellschaft", U" ", U"mmnn", U" ", U"haftet"};
    const std::vector<std::u32string> neu{U"Die", U" ", U"Gesellsehaft", U" ", U"haftet", U" ", U"~~"};
    // Each opcode holds a tag, a half-open range in alt and one in neu. The deletion 4 to 6 covers
    // mmnn and the space after it, the insertion 5 to 7 a space and the tildes.
    const std::vector<Opcode> ops{{Tag::equal, 0, 2, 0, 2},   {Tag::replace, 2, 3, 2, 3}, {Tag::equal, 3, 4, 3, 4},
                                  {Tag::delete_, 4, 6, 4, 4}, {Tag::equal, 6, 7, 4, 5},   {Tag::insert, 7, 7, 5, 7}};
    CompareOptions o;
    o.ocr_tolerant = true;
    const auto r = _erkennungsnachsicht_anwenden(ops, alt, neu, o);
    // Six opcodes become five because the deleted noise disappears entirely, leaving a gap in the
    // old ranges from 4 to 6. The misread word turns into equal text and the inserted noise is
    // kept but tagged as passed over, which makes three counted cases.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[1].tag, Tag::equal);
    EXPECT_EQ(r[3], (Opcode{Tag::equal, 6, 7, 4, 5}));
    EXPECT_EQ(r[4].tag, Tag::uebergangen);
    EXPECT_EQ(t.count("erkennung"), 3);
}

TEST(Nachsicht, FindingTests) {
    {
        // The inner block closes this tally before the second one opens; both work on the same
        // shared state, so they must not overlap.
        Tally t;
        EXPECT_TRUE(_ist_rauschbefund(U"sr ed.", U""));
        EXPECT_FALSE(_ist_rauschbefund(U"eins zwei drei vier fünf sechs sieben acht neun", U""));
        EXPECT_FALSE(_ist_rauschbefund(U"Vertrag", U""));
        EXPECT_FALSE(_ist_lesefehlerbefund(U"2019", U"2020"));
        EXPECT_TRUE(_ist_lesefehlerbefund(U"Die Gesellschaft haftet", U"Die Gesellsehaft haftet"));
        EXPECT_TRUE(_wort_unlesbar(U"Ge|ell"));
        EXPECT_TRUE(_wort_unlesbar(U"a1b2"));
        EXPECT_TRUE(_wort_unlesbar(U"prstk"));
        EXPECT_FALSE(_wort_unlesbar(U"Vertrag"));
        EXPECT_TRUE(_wort_traegt_inhalt(U"(GmbH)"));
        EXPECT_TRUE(_wort_traegt_inhalt(U"12"));
        EXPECT_FALSE(_wort_traegt_inhalt(U"1"));
        EXPECT_FALSE(_wort_traegt_inhalt(U"xy"));
    }
    Tally ohne(false);
    // The same inputs as above now give false: an open tally is not enough while the flag is off.
    EXPECT_FALSE(_ist_rauschbefund(U"sr ed.", U""));
    EXPECT_FALSE(_ist_lesefehlerbefund(U"Die Gesellschaft haftet", U"Die Gesellsehaft haftet"));
}

TEST(Nachsicht, CountingOutsideAComparisonDoesNothing) {
    // Starts from a closed tally; counting must neither fail nor open one.
    _nachweis().stand.reset();
    _nachweis_zaehlen("erkennung");
    EXPECT_FALSE(_nachweis().stand.has_value());
}

TEST(Nachsicht, BoundedEditDistance) {
    // Three edits are needed: k to s, e to i, and an added g. In the third case the lengths 1 and
    // 4 alone already differ by more than the limit of 2.
    EXPECT_TRUE(_abstand_hoechstens(U"kitten", U"sitting", 3));
    EXPECT_FALSE(_abstand_hoechstens(U"kitten", U"sitting", 2));
    EXPECT_FALSE(_abstand_hoechstens(U"a", U"abcd", 2));
    EXPECT_TRUE(_abstand_hoechstens(U"", U"", 0));
    EXPECT_TRUE(_ist_fuellrest(U"nnnmm"));
    EXPECT_FALSE(_ist_fuellrest(U"schaft"));
    // The pairs 8$ and s$ and the underscore go along with the sign itself, while spaces stay,
    // hence the two spaces before 6.
    EXPECT_EQ(_ohne_paragraphzeichen(U"§ 5 und 8$ 6 s$7_"), U" 5 und  6 7");
}

}  // namespace
}  // namespace quarvel::engine

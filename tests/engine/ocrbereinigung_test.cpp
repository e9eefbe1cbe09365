/*
 * Checks how differences that stem only from character recognition are taken out of a comparison:
 * first the test on a single pair, then the passes over finished paragraphs. The passes edit the
 * segment lists in place and fold a spacing or misread variant into unchanged text in the revised
 * wording.
 */
#include "quarvel/engine/ocrbereinigung.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"

namespace quarvel::engine {
namespace {

TEST(Ocrbereinigung, NoisePairs) {
    struct Fall {
        const char32_t *a, *b;
        bool rauschen;
    };
    const Fall faelle[] = {
        {U"Vermögens", U"Vermigens", true},  // a core outside ASCII
        {U"Straße", U"StraBe", false},       // ss against b: plain ASCII letters
        {U"dem", U"den", false},             // too short, and no listed pair
        {U"Vertrag", U"Vertraq", true},      // g and q
        {U"Vermietung", U"Verrnietung", true},  // rn and m
        {U"1.000", U"1.800", false},         // digits never
        {U"GESELLSCHAFT", U"Gesellschaft", true},
        {U"Vertrag", U"Vertrag.", true},     // dirt
        {U"Vertrag", U"Vertragx", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(_ocr_noise_pair(f.a, f.b), f.rauschen) << text::to_utf8(f.a);
}

TEST(Ocrbereinigung, SpacingAndWordVariants) {
    std::vector<DiffParagraph> p(2);
    p[0].segments = {_segment("equal", U"Er "), _segment("delete", U"ist zur"), _segment("insert", U"istzur"),
                     _segment("equal", U" Zahlung.")};
    p[1].segments = {_segment("delete", U"Der Vertraq gilt"), _segment("insert", U"Der Vertrag gilt"),
                     _segment("equal", U" und "), _segment("delete", U"zwei Worte"),
                     _segment("insert", U"zwei Worte mehr")};
    // The folded pieces are joined with their unchanged neighbours after each pass, which is why
    // the segment counts below are so small.
    _wortabstand_ausgleichen(p);
    _coalesce(p);
    _suppress_ocr_noise(p);
    _coalesce(p);
    ASSERT_EQ(p[0].segments.size(), 1u);
    EXPECT_EQ(p[0].segments[0].text, U"Er istzur Zahlung.");
    // The folded first sentence has merged with the unchanged word after it; the deletion and the
    // insertion of the second pair remain.
    ASSERT_EQ(p[1].segments.size(), 3u);
    EXPECT_EQ(p[1].segments[0].text, U"Der Vertrag gilt und ");
    EXPECT_EQ(p[1].segments[1].op, "delete");  // two words against three: never folded
}

}  // namespace
}  // namespace quarvel::engine

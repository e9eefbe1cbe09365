/*
 * Checks how replaced text is cut to the words that differ and how scattered replacements are
 * joined again. The segment lists are flattened by bild() into one string, so a single comparison
 * covers operation, order and cut positions.
 */
#include "quarvel/engine/ersetzungen.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"

namespace quarvel::engine {
namespace {

// An operation other than "equal" or "insert" is drawn as "-", so a move segment would look like a
// deletion here.
std::string bild(const std::vector<Segment>& segs) {
    std::string t;
    for (const auto& s : segs)
        t += (s.op == "equal" ? "=" : s.op == "insert" ? "+" : "-") + text::to_utf8(s.text) + "|";
    return t;
}

TEST(Ersetzungen, SplitCommon) {
    struct Fall {
        std::u32string_view alt, neu;
        std::string erwartet;
    };
    // Cuts respect word boundaries: abcd and abcx share "abc" but are replaced whole, while " efg"
    // is kept.
    const Fall faelle[] = {
        {U"the said agreement", U"the amended agreement", "=the |-said|+amended|= agreement|"},
        {U"abcd efg", U"abcx efg", "-abcd|+abcx|= efg|"},
        {U"gilt.", U"gilt;", "=gilt|-.|+;|"},
        {U"(a)", U"(b)", "-(a)|+(b)|"},
        {U"Miete", U"Pacht", "-Miete|+Pacht|"},
        {U"x, y", U"x, y", "=x, y|"},
    };
    for (const auto& f : faelle) EXPECT_EQ(bild(_split_common(f.alt, f.neu)), f.erwartet) << text::to_utf8(f.alt);
    EXPECT_TRUE(_is_boundary(U"ab", 0));
    EXPECT_FALSE(_is_boundary(U"ab", 1));
}

TEST(Ersetzungen, RefineOnlyDeletionThenInsertion) {
    // The insertion before the deletion stays whole although both begin with "neue ". The later
    // pair gives up "die " and " Regel", and "die " is not joined to the equal " x " before it.
    std::vector<DiffParagraph> p(1);
    p[0].segments = {_segment("insert", U"neue Regel"), _segment("delete", U"neue Reform"), _segment("equal", U" x "),
                     _segment("delete", U"die alte Regel"), _segment("insert", U"die neue Regel")};
    _refine_replacements(p);
    EXPECT_EQ(bild(p[0].segments), "+neue Regel|-neue Reform|= x |=die |-alte|+neue|= Regel|");
}

TEST(Ersetzungen, MergeFragmentedReplacements) {
    auto wechsel = [](int paare) {
        std::vector<DiffParagraph> p(1);
        p[0].segments.push_back(_segment("equal", U"Anfang "));
        for (int k = 0; k < paare; ++k) {
            if (k) p[0].segments.push_back(_segment("equal", U" "));
            p[0].segments.push_back(_segment("delete", U"a" + text::from_utf8(std::to_string(k))));
            p[0].segments.push_back(_segment("insert", U"b" + text::from_utf8(std::to_string(k))));
        }
        _merge_fragmented_replacements(p);
        return bild(p[0].segments);
    };
    // Three replacements become one, with the blanks between them taken into both sides; two are
    // left alone.
    EXPECT_EQ(wechsel(3), "=Anfang |-a0 a1 a2|+b0 b1 b2|");
    EXPECT_EQ(wechsel(2), "=Anfang |-a0|+b0|= |-a1|+b1|");
}

}  // namespace
}  // namespace quarvel::engine

#include "quarvel/engine/umstellungen.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "tests/engine/absatzbild.hpp"

namespace quarvel::engine {
namespace {

using testing::bild;

std::string umgestellt(std::vector<Segment> segs) {
    std::vector<DiffParagraph> p(1);
    p[0].segments = std::move(segs);
    _umstellungen_erkennen(p);
    return bild(p[0]);
}

TEST(Umstellungen, WordsMovedWithinASentence) {
    // The same words on both sides, their comma once behind and once in front: the two
    // segments are the reordered part.
    EXPECT_EQ(umgestellt({_segment("equal", U"Es zahlt "), _segment("delete", U"Hans Müller, "),
                          _segment("equal", U"der Mieter"), _segment("insert", U", Hans Müller"),
                          _segment("equal", U".")}),
              "equ{Es zahlt }mov1{Hans Müller, }equ{der Mieter}mov1{, Hans Müller}equ{.}");
    // Inside longer segments the longest common run moves; a comma on different sides stays a
    // deletion and an insertion.
    EXPECT_EQ(umgestellt({_segment("equal", U"Es zahlt "), _segment("delete", U"Hans Müller, am Ersten"),
                          _segment("equal", U" der Mieter"), _segment("insert", U", Hans Müller"),
                          _segment("equal", U".")}),
              "equ{Es zahlt }mov1{Hans Müller}del{, am Ersten}equ{ der Mieter}ins{, }mov1{Hans Müller}equ{.}");
    // A deletion directly followed by an insertion is a replacement, whatever the texts.
    EXPECT_EQ(umgestellt({_segment("equal", U"Es zahlt "), _segment("delete", U"Hans Müller"),
                          _segment("insert", U"Hans Müller jun."), _segment("equal", U".")}),
              "equ{Es zahlt }del{Hans Müller}ins{Hans Müller jun.}equ{.}");
}

TEST(Umstellungen, WhichPartsCount) {
    struct Fall {
        std::size_t woerter, zeichen;
        const char32_t *alt, *neu, *kern;
        bool taugt;
    };
    const Fall faelle[] = {
        {2, 8, U"ab cdefgh", U"ab cdefgh", U"", false},                        // under 9 letters
        {3, 20, U"sehr viele kleine", U"sehr viele kleine", U"sehr viele kleine", false},  // lower case, no digit
        {2, 20, U"Hans Müllerchenx", U"Hans Müllerchenx", U"Hans Müllerchenx", true},  // capitalised, whole segments
        {2, 20, U"Hans Müllerchenx und noch sehr viel mehr Text daneben hier und dort", U"Hans Müllerchenx",
         U"Hans Müllerchenx", false},                                        // under 0.4 of the deleted text
        {4, 25, U"x", U"y", U"am 3. Mai des Jahres", true},                   // 25 letters and digits
        {6, 20, U"lauter kleine worte ohne jede zahl", U"x", U"lauter kleine worte ohne jede zahl", true},  // six words
    };
    for (const auto& f : faelle)
        EXPECT_EQ(_umstellung_taugt(f.woerter, f.zeichen, f.alt, f.neu, f.kern), f.taugt) << text::to_utf8(f.kern);
    EXPECT_EQ(_kernfolge(U"Müller, Hans; (GmbH)"), U"Müller Hans GmbH");
    EXPECT_TRUE(_satzglied_mit_eigenwert(U"am 3. mai"));
    EXPECT_FALSE(_satzglied_mit_eigenwert(U"am dritten mai"));
}

TEST(Umstellungen, Limits) {
    // 21 deletions and 20 insertions (420 pairs): left alone.
    std::vector<Segment> viele;
    for (int k = 0; k < 21; ++k) {
        viele.push_back(_segment("delete", U"Hans Müller Meier"));
        viele.push_back(_segment("equal", U" x "));
        if (k < 20) viele.push_back(_segment("insert", U"Hans Müller Meier"));
        viele.push_back(_segment("equal", U" y "));
    }
    std::vector<DiffParagraph> p(1);
    p[0].segments = viele;
    _umstellungen_erkennen(p);
    EXPECT_EQ(bild(p[0]), [&] {
        DiffParagraph q;
        q.segments = viele;
        return bild(q);
    }());
    // At most 8 reorderings in one paragraph.
    std::vector<Segment> neun;
    for (int k = 0; k < 9; ++k) {
        neun.push_back(_segment("delete", U"Name Nummer " + text::from_utf8(std::to_string(k))));
        neun.push_back(_segment("equal", U" und "));
    }
    for (int k = 0; k < 9; ++k) {
        neun.push_back(_segment("insert", U"Name Nummer " + text::from_utf8(std::to_string(k))));
        neun.push_back(_segment("equal", U" oder "));
    }
    p[0].segments = neun;
    _umstellungen_erkennen(p);
    int bewegt = 0;
    for (const auto& s : p[0].segments) bewegt += s.op == "move_to";
    EXPECT_EQ(bewegt, 8);
}

}  // namespace
}  // namespace quarvel::engine

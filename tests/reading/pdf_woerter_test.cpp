#include "quarvel/reading/pdf_woerter.hpp"

#include <gtest/gtest.h>

namespace quarvel::reading {
namespace {

Zeichen z(char32_t c, double x0, double top, bool aufrecht = true) {
    Zeichen r;
    r.text = std::u32string(1, c);
    r.x0 = x0;
    r.x1 = x0 + 5;
    r.top = top;
    r.bottom = top + 10;
    r.upright = aufrecht;
    return r;
}

// Lines by their top edge (drawn in any order), words cut at blanks and wide gaps, the last word
// of each line marked, rotated characters on lines of their own after the upright ones.
TEST(PdfWoerter, LayoutOrder) {
    const std::vector<Zeichen> zeichen = {
        z(U'd', 0, 50),   z(U'e', 5, 51),          // second line, drawn first
        z(U'a', 0, 10),   z(U'b', 5, 11.5),        // first line, a little uneven
        z(U' ', 10, 10),  z(U'c', 15, 10),
        z(U'f', 30, 50),                           // a gap of 20 points: a word of its own
        z(U'r', 0, 200, false),
    };
    const std::vector<PdfWort> w = seitenwoerter(zeichen);
    ASSERT_EQ(w.size(), 5u);
    const std::vector<std::u32string> texte = {w[0].text, w[1].text, w[2].text, w[3].text, w[4].text};
    EXPECT_EQ(texte, (std::vector<std::u32string>{U"ab", U"c", U"de", U"f", U"r"}));
    EXPECT_DOUBLE_EQ(w[0].x1, 10);
    EXPECT_DOUBLE_EQ(w[0].bottom, 21.5);
    EXPECT_FALSE(w[0].zeilenende);
    EXPECT_TRUE(w[1].zeilenende);
    EXPECT_TRUE(w[3].zeilenende);
    EXPECT_TRUE(seitenwoerter({}).empty());
}

}  // namespace
}  // namespace quarvel::reading

#include "quarvel/faithful/kopf_hintergrund.hpp"

#include <gtest/gtest.h>

namespace quarvel::faithful {
namespace {

TEST(Kopfzeile, RedlineOfTwoHeaders) {
    using S = std::vector<Kopfstueck>;
    EXPECT_EQ(_header_redline_segments(U"Entwurf vom 1. März", U"Entwurf vom 3. März"),
              (S{{U"Entwurf vom", "equal"}, {U"1.", "del"}, {U"3.", "ins"}, {U"März", "equal"}}));
    EXPECT_EQ(_header_redline_segments(U"", U"X"), (S{{U"X", "ins"}}));
    EXPECT_EQ(_header_redline_segments(U"Docx4j - Getting Started", U"Docx4j - Getting Started"),
              (S{{U"Docx4j - Getting Started", "equal"}}));
}

}  // namespace
}  // namespace quarvel::faithful

#include "quarvel/reading/blockformat.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"

using namespace quarvel;
using namespace quarvel::reading;

namespace {
std::u32string u(const std::string& s) { return text::from_utf8(s); }
}  // namespace

TEST(Blockformat, HeadingShapes) {
    EXPECT_TRUE(ist_ueberschriftenzeile(u("Artikel 3 Haftung")));
    EXPECT_FALSE(ist_ueberschriftenzeile(u("Der Mieter zahlt.")));
    EXPECT_FALSE(ist_ueberschriftenzeile(u("Haftung. Der Mieter haftet nicht")));
    EXPECT_TRUE(ist_ueberschriftenzeile(u("Abs. 3 Nr. 2")));
    EXPECT_FALSE(ist_ueberschriftenzeile(u("eins zwei drei vier fünf sechs sieben acht neun zehn elf zwölf dreizehn")));
    EXPECT_FALSE(ist_ueberschriftenzeile(u("  ")));
}

TEST(Blockformat, ShortOutlineHeadings) {
    EXPECT_TRUE(ist_kurze_gliederungszeile(u("2. Haftung des Mieters")));
    EXPECT_TRUE(ist_kurze_gliederungszeile(u("(a) Pflichten (allgemein)")));
    EXPECT_FALSE(ist_kurze_gliederungszeile(u("2. Haftung des Mieters, soweit")));
    EXPECT_FALSE(ist_kurze_gliederungszeile(u("2. Haftung und")));
    EXPECT_FALSE(ist_kurze_gliederungszeile(u("Haftung des Mieters")));
    EXPECT_FALSE(ist_kurze_gliederungszeile(u("3. Frist 2024")));
}

TEST(Blockformat, HeaderAndFooterComparisonForm) {
    EXPECT_EQ(normalize_hf(u("  Seite 3  von\t12 ")), u("seite # von #"));
    EXPECT_EQ(normalize_hf(u("Vertrag 2024-01")), u("vertrag #-#"));
}

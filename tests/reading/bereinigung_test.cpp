#include "quarvel/reading/bereinigung.hpp"

#include <gtest/gtest.h>

using namespace quarvel::reading;

TEST(Bereinigung, ThreeCleanUpsOfLinesCellsAndRows) {
    struct Fall {
        std::u32string ein, text, tabs, zellen;
    };
    const Fall faelle[] = {
        {U"  a \t b  ", U"a b", U"a\tb", U"a\tb"},
        {U"\ta\t\tb\t", U"a b", U"a\tb", U"\ta\t\tb\t"},
        {U"x \t \t y", U"x y", U"x\ty", U"x\t\ty"},
        {U"\uFEFFA\u00A0B\u2028C\u2029", U"A B C", U"A B C", U"A B C"},
        {U"e\u0301t\u00e9", U"\u00e9t\u00e9", U"\u00e9t\u00e9", U"\u00e9t\u00e9"},
        {U"\u3000Titel\u3000", U"Titel", U"Titel", U"\u3000Titel\u3000"},
        {U"", U"", U"", U""},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(clean_text(f.ein), f.text);
        EXPECT_EQ(clean_text_keep_tabs(f.ein), f.tabs);
        EXPECT_EQ(clean_text_keep_cells(f.ein), f.zellen);
    }
}

TEST(Bereinigung, StripPairsDropsOnlyOuterEmptyParagraphs) {
    quarvel::engine::ParaFormat fett;
    fett.bold = true;
    std::vector<Absatzpaar> paare = {{U"", {}}, {U"a", fett}, {U"", {}}, {U"b", {}}, {U"", {}}, {U"", {}}};
    auto [texte, formate] = strip_pairs(paare);
    EXPECT_EQ(texte, (std::vector<std::u32string>{U"a", U"", U"b"}));
    ASSERT_EQ(formate.size(), 3u);
    EXPECT_TRUE(formate[0].bold);
    EXPECT_EQ(paare.size(), 3u);
    std::vector<Absatzpaar> leer = {{U"", {}}};
    EXPECT_TRUE(strip_pairs(leer).first.empty());
}

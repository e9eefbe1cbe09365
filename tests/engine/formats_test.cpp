/*
 * Checks the format records and the drawing of change bars. Equality decides what counts as a
 * different format, effective sizes combine explicit values with heading defaults, and bar colours
 * chosen from flags are passed on to a canvas that records its calls.
 */
#include "quarvel/engine/formats.hpp"

#include <gtest/gtest.h>

namespace quarvel::engine {
namespace {

TEST(Formats, RunFormatEqualityIgnoresConfidenceOnly) {
    RunFormat a;
    RunFormat b;
    b.konfidenz = 0.4;
    EXPECT_EQ(a, b);
    // The direct mark counts for equality but not for key(), so unequal formats can share a key.
    b.size_direkt = true;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.key(), b.key());
}

TEST(Formats, ParaFormatEqualityIgnoresReaderMarks) {
    ParaFormat a;
    ParaFormat b;
    b.nebenteil = "kopf";
    b.unsichere = {U"Wort"};
    b.tabelle = true;
    b.vollzeile = true;
    b.quelle = "pdf";
    EXPECT_EQ(a, b);
    b.style = "Heading1";
    EXPECT_NE(a, b);
}

TEST(Formats, EffectiveSizeAndBold) {
    ParaFormat p;
    // Level 4 is still bold but brings no size of its own, so the default applies, or the caller's
    // fallback such as 30.
    p.heading = 4;
    EXPECT_EQ(p.effective_size_halfpt(), DEFAULT_SIZE_HALFPT);
    EXPECT_EQ(p.effective_size_halfpt(30), 30);
    EXPECT_TRUE(p.effective_bold());
    p.heading = 1;
    EXPECT_EQ(p.effective_size_halfpt(), 32);
    // An explicit size beats the heading's 32; setting it back to 0 lets the heading decide again.
    p.size_halfpt = 20;
    EXPECT_EQ(p.effective_size_halfpt(), 20);
    p.heading = 2;
    p.size_halfpt = 0;
    EXPECT_EQ(p.effective_size_halfpt(), 28);
    p.heading = 3;
    EXPECT_EQ(p.effective_size_halfpt(), 24);
    EXPECT_FALSE(DEFAULT_FORMAT.effective_bold());
}

TEST(Formats, BarColours) {
    using V = std::vector<std::string>;
    // The third flag overrides the first two. The fourth argument matters when no flag is set,
    // with 7030A0 used if it is absent.
    EXPECT_EQ(balken_hexwerte(true, true, true), V{"1E7A3C"});
    EXPECT_EQ(balken_hexwerte(true, true), (V{"C00000", "0050B3"}));
    EXPECT_EQ(balken_hexwerte(true, false), V{"0050B3"});
    EXPECT_EQ(balken_hexwerte(false, true), V{"C00000"});
    EXPECT_EQ(balken_hexwerte(false, false, false, "C55A11"), V{"C55A11"});
    EXPECT_EQ(balken_hexwerte(false, false), V{"7030A0"});
}

struct Aufzeichnung : Canvas {
    std::vector<std::string> ops;
    void save_state() override { ops.push_back("save"); }
    void restore_state() override { ops.push_back("restore"); }
    void set_line_width(double w) override { ops.push_back("width " + std::to_string(w)); }
    void set_stroke_color(const Rgb& c) override {
        // Channels run from 0 to 1; adding 0.5 before the cast rounds, so B3 reads as 179 even if
        // the product lands just below it.
        ops.push_back("colour " + std::to_string(static_cast<int>(c.r * 255 + 0.5)) + "," +
                      std::to_string(static_cast<int>(c.g * 255 + 0.5)) + "," +
                      std::to_string(static_cast<int>(c.b * 255 + 0.5)));
    }
    void line(double x1, double y1, double x2, double y2) override {
        ops.push_back("line " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                      std::to_string(y2));
    }
};

TEST(Formats, BarDrawing) {
    Aufzeichnung leer;
    balken_zeichnen(leer, 30, 700, 690, {});
    EXPECT_TRUE(leer.ops.empty());

    Aufzeichnung eins;
    balken_zeichnen(eins, 30, 700, 690, {"0050B3"});
    EXPECT_EQ(eins.ops, (std::vector<std::string>{"save", "width 2.200000", "colour 0,80,179",
                                                   "line 30.000000 700.000000 30.000000 690.000000", "restore"}));

    // Two colours share the width of one bar: 2.2 becomes two lines of 1.1, centred 0.55 to either
    // side of x = 30.
    Aufzeichnung zwei;
    balken_zeichnen(zwei, 30, 700, 690, balken_hexwerte(true, true));
    EXPECT_EQ(zwei.ops, (std::vector<std::string>{"save", "width 1.100000", "colour 192,0,0",
                                                   "line 29.450000 700.000000 29.450000 690.000000",
                                                   "colour 0,80,179",
                                                   "line 30.550000 700.000000 30.550000 690.000000", "restore"}));
}

TEST(Formats, MalformedColourStillRestoresCanvas) {
    Aufzeichnung c;
    // The second colour is malformed, yet the saved state must be restored before the exception
    // reaches the caller.
    EXPECT_THROW(balken_zeichnen(c, 10, 5, 1, {"C00000", "zz0000"}), FarbwertUngueltig);
    ASSERT_FALSE(c.ops.empty());
    EXPECT_EQ(c.ops.front(), "save");
    EXPECT_EQ(c.ops.back(), "restore");
    EXPECT_EQ(rgb_aus_hex("#ffFFff"), (Rgb{1, 1, 1}));
    EXPECT_THROW(rgb_aus_hex("12345"), FarbwertUngueltig);
}

}  // namespace
}  // namespace quarvel::engine

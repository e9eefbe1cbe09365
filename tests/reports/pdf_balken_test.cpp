/*
 * Checks the coloured change bars left of the text by looking at the rendered page. A test builds
 * a paragraph or table with coloured words, lets bar_paragraph or bar_table prepare it, has bauen
 * write the PDF and then reads the picture at points computed from the margin and the line height.
 * The bars have to be asked for before bauen, because the layout is fixed there. The last test
 * checks the choice of colours directly, without a PDF.
 */
#include "quarvel/reports/pdf_balken.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/pdf_write.hpp"
#include "quarvel/reports/pdf_anker.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::reports {
namespace {

using layout::CM;
using layout::Text;
using testing::ScratchDir;

// Used for all four margins, so the text frame starts at (RAND, RAND) and the bars are looked for
// at x = RAND - 12.
constexpr double RAND = 2 * CM;
// Height of a body line in points. It has to agree with the line spacing of the body style, which
// stil() leaves as it is; otherwise the sampled points drift away from the lines.
constexpr double L = 14.5;

// A paragraph of lines (one stretch each, ending in a line break), the lines with a colour set.
Text zeilen(int n, const std::map<int, std::vector<std::string>>& farbig) {
    Text t;
    for (int i = 0; i < n; ++i) {
        const auto f = farbig.find(i);
        if (f == farbig.end()) {
            t.push_back({"Zeile " + std::to_string(i), {}, ""});
        } else {
            // The plain start of the line stays uncoloured, so a single coloured word has to be
            // enough to bring up the bar.
            t.push_back({"Zeile ", {}, ""});
            // One word for each colour in the given order, so a line can carry two kinds of
            // change.
            for (const auto& hex : f->second) {
                layout::Zeichen z;
                z.farbe = farbe(hex);
                t.push_back({"wort ", z, ""});
            }
        }
        // No break follows the last line, since it would open a further, empty one.
        if (i + 1 < n) t.push_back({"\u2028", {}, ""});
    }
    return t;
}

// The file name is fixed, so a second call with the same directory replaces the first PDF.
std::filesystem::path bauen(const ScratchDir& ordner, const layout::Story& story, double breite = layout::A4_BREITE,
                            double hoehe = layout::A4_HOEHE) {
    auto satz = layout::setzen(story, layout::seitenvorlage(breite, hoehe, RAND, RAND, RAND, RAND));
    const auto pfad = ordner / "balken.pdf";
    pdf_write::fertigstellen(satz.pdf, satz.zusaetze, pfad);
    return pfad;
}

// What the page shows 12 pt left of the text at the middle of line i (from the frame's top):
// 'R' red, 'B' blue, 'G' green, 'V' violet, 'O' orange, '.' white, '?' anything else. A double
// bar is read at its left and its right half.
std::string farbe_an(const testing::Seitenbild& bild, double x, double y) {
    const auto f = bild.farbe_pt(x, y);
    // Each channel may be off by less than 40, which leaves room for blended edges. The closest
    // pair, red and orange, differs by 90 in green, so no pixel can match two colours and the
    // order of the checks does not matter.
    auto nah = [&](int r, int g, int b) { return std::abs(f[0] - r) < 40 && std::abs(f[1] - g) < 40 && std::abs(f[2] - b) < 40; };
    if (nah(255, 255, 255)) return ".";
    if (nah(0xC0, 0, 0)) return "R";
    if (nah(0, 0x50, 0xB3)) return "B";
    if (nah(0x1E, 0x7A, 0x3C)) return "G";
    if (nah(0x70, 0x30, 0xA0)) return "V";
    if (nah(0xC5, 0x5A, 0x11)) return "O";
    return "?";
}

// Gives one letter per line, read at half the line height. With dx the point moves sideways from
// the middle of the bar, which tells its two halves apart.
std::string spalte(const testing::Seitenbild& bild, int zeilen_anzahl, double dx = 0, double oben = RAND) {
    std::string s;
    for (int i = 0; i < zeilen_anzahl; ++i) s += farbe_an(bild, RAND - 12 + dx, oben + (i + 0.5) * L);
    return s;
}

layout::Absatzstil stil() {
    // Works on a copy, so the shared body style keeps its own space after the paragraph.
    layout::Absatzstil s = pdf_stile().body;
    s.abstand_nach = 0;
    return s;
}

TEST(PdfBalken, BarsStandBesideTheChangedLinesOnly) {
    struct Fall {
        const char* name;
        std::map<int, std::vector<std::string>> farbig;
        std::string bar_farbe;
        std::string links;   // left half of the bar, line by line
        std::string rechts;  // right half
    };
    const std::string ins(engine::COLOR_INSERT), del(engine::COLOR_DELETE), mov(engine::COLOR_MOVE);
    // The map counts lines from 0 and the strings hold one letter per line: key 4 is the fifth
    // line and the fifth letter. Two change colours in one line give the red and blue pair, even
    // if one of them is the move colour. Neighbouring changed lines share a bar in the colour of
    // the first, so an insertion above a deletion reads blue twice.
    const std::vector<Fall> faelle = {
        {"one inserted word in line 5", {{4, {ins}}}, ins, "....B......", "....B......"},
        {"deleted and inserted word in one line", {{1, {del, ins}}}, std::string(BAR_MIXED), ".R.........", ".B........."},
        {"moved and inserted word in one line", {{1, {mov, ins}}}, mov, ".R.........", ".B........."},
        {"line 2 inserted and line 3 deleted: one bar in the first line's colour", {{1, {ins}}, {2, {del}}}, std::string(BAR_MIXED),
         ".BB........", ".BB........"},
        {"no change colour in the text: the bar colour over the whole paragraph", {}, std::string(engine::COLOR_NUMBERING),
         "OOOOOOOOOOO", "OOOOOOOOOOO"},
        {"mixed bar colour without detail", {}, std::string(BAR_MIXED), "RRRRRRRRRRR", "BBBBBBBBBBB"},
    };
    for (const Fall& f : faelle) {
        ScratchDir ordner;
        auto a = std::make_shared<layout::Absatz>(zeilen(11, f.farbig), stil());
        bar_paragraph(*a, f.bar_farbe);
        const auto pfad = bauen(ordner, {a});
        ASSERT_TRUE(testing::qpdf_sauber(pfad)) << f.name;
        // The picture is finer here than in the page tests, because the two halves are read only
        // 1.1 pt apart.
        const auto bild = testing::pdf_seitenbild(pfad, 1, 288);
        EXPECT_EQ(spalte(bild, 11, -0.55), f.links) << f.name;
        EXPECT_EQ(spalte(bild, 11, 0.55), f.rechts) << f.name;
        // Bars are artifacts: the text layer holds only the paragraph.
        EXPECT_EQ(testing::pdf_text(pfad).find("\u2502"), std::string::npos) << f.name;
    }
}

TEST(PdfBalken, BarReachesOnePointBeyondItsLine) {
    ScratchDir ordner;
    // Key 4 is the fifth line, which reaches from 4 * L = 58 pt to 5 * L = 72.5 pt below the top
    // of the frame. With one point added at each end the bar runs from 57 to 73.5, so points 0.6
    // pt outside the line are still blue and points 1.5 pt outside are white.
    auto a = std::make_shared<layout::Absatz>(zeilen(9, {{4, {std::string(engine::COLOR_INSERT)}}}), stil());
    bar_paragraph(*a, std::string(engine::COLOR_INSERT));
    const auto bild = testing::pdf_seitenbild(bauen(ordner, {a}), 1, 288);
    const double x = RAND - 12;
    EXPECT_EQ(farbe_an(bild, x, RAND + 4 * L - 0.6), "B");
    EXPECT_EQ(farbe_an(bild, x, RAND + 5 * L + 0.6), "B");
    EXPECT_EQ(farbe_an(bild, x, RAND + 4 * L - 1.5), ".");
    EXPECT_EQ(farbe_an(bild, x, RAND + 5 * L + 1.5), ".");
}

TEST(PdfBalken, ParagraphBrokenAcrossPagesKeepsItsBarOnBothPages) {
    ScratchDir ordner;
    // 80 lines, all inserted: the first page holds 50.
    Text t = zeilen(80, {});
    // Colours the line breaks along with the words, so no stretch of the paragraph is left without
    // the change colour.
    for (auto& s : t) s.zeichen.farbe = BLUE;
    auto a = std::make_shared<layout::Absatz>(t, stil());
    bar_paragraph(*a, std::string(engine::COLOR_INSERT));
    const auto pfad = bauen(ordner, {a});
    // With 50 lines on the first page the second one holds the other 30. Its first three lines
    // must show the bar as well, which fails if the bar is drawn only where the paragraph starts.
    for (int s = 1; s <= 2; ++s)
        EXPECT_EQ(spalte(testing::pdf_seitenbild(pfad, s, 144), 3), "BBB") << s;
}

TEST(PdfBalken, TableRowsGetOneBarEachOnEveryPage) {
    ScratchDir ordner;
    auto zelle = [](const std::string& t, std::optional<std::string> hex = {}) {
        layout::Zeichen z;
        if (hex) z.farbe = farbe(*hex);
        layout::Absatzstil s = stil();
        s.groesse = 6.4;
        // The line spacing sets the height of a row, and the sampling below steps by the same 8.2
        // pt.
        s.zeilenabstand = 8.2;
        return layout::Zelle{{std::make_shared<layout::Absatz>(Text{{t, z, ""}}, s)}, 1};
    };
    std::vector<layout::Tabellenzeile> zeilen = {{zelle("Kopf"), zelle("Kopf")}};
    // The rows repeat in threes: a format change, a move beside an insertion, and no change at
    // all.
    for (int i = 0; i < 250; ++i) {
        if (i % 3 == 0) zeilen.push_back({zelle("a"), zelle("b", std::string(engine::COLOR_FORMAT))});
        else if (i % 3 == 1) zeilen.push_back({zelle("a", std::string(engine::COLOR_MOVE)), zelle("b", std::string(engine::COLOR_INSERT))});
        else zeilen.push_back({zelle("a"), zelle("b")});
    }
    layout::Tabellenstil ts;
    // Puts the table at the left margin, so that its bars lie where those of a paragraph do.
    ts.lage = layout::Ausrichtung::links;
    // The last argument makes the first row a header that is repeated on each page.
    auto t = std::make_shared<layout::Tabelle>(zeilen, std::vector<double>{5 * CM, 5 * CM}, ts, 1);
    bar_table(*t);
    const auto pfad = bauen(ordner, {t});
    // The frame is about 728 pt high and takes 88 rows of 8.2 pt. One is the header, so 250 rows
    // split into 87, 87 and 76.
    EXPECT_EQ(testing::pdf_info(pfad)["Pages"], "3");
    // Rows are 8.2 pt high: the header, then violet, green, none, violet, ... on every page.
    for (int s = 1; s <= 3; ++s) {
        const auto bild = testing::pdf_seitenbild(pfad, s, 144);
        std::string reihe;
        // Seven rows are the header and two full cycles, so "VG." turns up whichever row of the
        // cycle a page starts with.
        for (int i = 0; i < 7; ++i) reihe += farbe_an(bild, RAND - 12, RAND + (i + 0.5) * 8.2);
        if (s == 1) {
            EXPECT_EQ(reihe, ".VG.VG.");
        }
        EXPECT_EQ(reihe.front(), '.') << s;
        EXPECT_NE(reihe.find("VG."), std::string::npos) << s << ": " << reihe;
    }
}

TEST(PdfBalken, ColoursOfBarsAndRows) {
    EXPECT_EQ(hexwerte(BAR_MIXED), (std::vector<std::string>{"C00000", "0050B3"}));
    EXPECT_EQ(hexwerte("c55a11"), (std::vector<std::string>{"C55A11"}));
    // A value that is not a colour falls back to violet instead of failing.
    EXPECT_EQ(hexwerte("kaputt"), (std::vector<std::string>{"7030A0"}));
    // Builds a row with one cell per colour, enough for zeilenwerte to read the text colours.
    auto zeile = [](std::vector<std::string_view> farben) {
        layout::Tabellenzeile z;
        for (auto hex : farben) {
            layout::Zeichen c;
            c.farbe = farbe(hex);
            z.push_back({{std::make_shared<layout::Absatz>(Text{{"x", c, ""}}, layout::Absatzstil{})}, 1});
        }
        return z;
    };
    // In a table row a move outweighs an insertion and gives plain green, unlike in a paragraph
    // line, where the two give the double bar.
    EXPECT_EQ(zeilenwerte(zeile({engine::COLOR_MOVE, engine::COLOR_INSERT})), (std::vector<std::string>{"1E7A3C"}));
    EXPECT_EQ(zeilenwerte(zeile({engine::COLOR_DELETE, engine::COLOR_INSERT})), (std::vector<std::string>{"C00000", "0050B3"}));
    EXPECT_EQ(zeilenwerte(zeile({engine::COLOR_FORMAT})), (std::vector<std::string>{"7030A0"}));
    // Black is not a change colour, so the row gets no bar.
    EXPECT_TRUE(zeilenwerte(zeile({"000000"})).empty());
}

}  // namespace
}  // namespace quarvel::reports

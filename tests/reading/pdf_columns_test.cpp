#include "quarvel/reading/pdf_columns.hpp"

#include <gtest/gtest.h>

#include "zeilenbau.hpp"

using namespace quarvel;
using namespace quarvel::reading;
using namespace quarvel::testing;

namespace {

constexpr double BREITE = 600;

// Lines 12 points apart; each line is a list of (x0, x1) stretches of text.
std::vector<Kasten> seite(const std::vector<std::vector<std::pair<double, double>>>& zeilen) {
    std::vector<Kasten> aus;
    double top = 100;
    for (const auto& zeile : zeilen) {
        for (const auto& [von, bis] : zeile)
            for (double x = von; x + 5 <= bis + 0.001; x += 5) aus.push_back({x, x + 5, top, 10});
        top += 12;
    }
    return aus;
}

std::vector<std::vector<std::pair<double, double>>> mal(std::size_t n, std::vector<std::pair<double, double>> zeile) {
    return std::vector<std::vector<std::pair<double, double>>>(n, zeile);
}

std::vector<std::vector<std::pair<double, double>>> plus(std::vector<std::vector<std::pair<double, double>>> a,
                                                         const std::vector<std::vector<std::pair<double, double>>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Kasten> seite_aus(const std::vector<std::vector<std::pair<double, double>>>& zeilen) { return seite(zeilen); }

std::vector<double> rinnen(const std::vector<Kasten>& k) { return detect_column_gutters(std::span<const Kasten>(k), BREITE, 842); }

}  // namespace

TEST(ColumnGutters, TwoColumnDetection) {
    // A bilingual page: an 11-point gap at the middle, text on both sides on 22 of 25 lines; on
    // three lines a stray character narrows the gap to 7 points.
    auto zweisprachig = plus(mal(19, {{54.5, 294.5}, {305.5, 545.5}}), mal(3, {{54.5, 294.5}, {305.5, 545.5}}));
    zweisprachig = plus(zweisprachig, mal(3, {{54.5, 294.5}}));
    std::vector<Kasten> k = seite(zweisprachig);
    for (int i = 19; i < 22; ++i) k.push_back({294.5, 298.5, 100.0 + 12 * i, 10});
    const auto g = rinnen(k);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_DOUBLE_EQ(g[0], 300);
    EXPECT_EQ(rinnenmass(k, 300), (std::pair<double, double>{11, 300}));

    struct Fall {
        const char* name;
        std::vector<std::vector<std::pair<double, double>>> zeilen;
    };
    const std::vector<Fall> ohne = {
        {"fewer than 6 line buckets", mal(5, {{50, 290}, {310, 550}})},
        {"a table page: two wide gaps on a quarter of the lines", mal(20, {{50, 150}, {200, 290}, {310, 400}, {450, 550}})},
        {"an indented signature block beside fewer than 45 % of the lines",
         plus(mal(12, {{50, 290}}), mal(8, {{50, 290}, {320, 450}}))},
        {"a gutter at 0.65 of the width", mal(20, {{50, 385}, {395, 550}})},
        {"two gutters in the middle window", mal(20, {{50, 245}, {255, 370}, {385, 550}})},
        {"running text across the page", mal(20, {{50, 550}})},
    };
    for (const auto& f : ohne) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(rinnen(seite(f.zeilen)).empty());
    }
    EXPECT_TRUE(detect_column_gutters(std::span<const Kasten>(), BREITE, 842).empty());
    EXPECT_TRUE(detect_column_gutters(std::span<const Kasten>(k), 0, 842).empty());
    EXPECT_TRUE(detect_column_gutters(std::span<const Kasten>(k), 1e12, 842).empty());
}

TEST(ColumnGutters, ColumnAssignmentByCharacterCentre) {
    // A heading across the gutter at 300 is split character by character.
    const std::vector<Kasten> k = {{250, 260, 90, 10}, {294, 304, 90, 10}, {297, 307, 90, 10}, {-20, -10, 90, 10}, {400, 410, 100, 10}};
    EXPECT_EQ(spalte_je_zeichen(k, std::vector<double>{300}), (std::vector<int>{0, 0, 1, -1, 1}));
    const auto spalten = assign_columns(k, std::vector<double>{300});
    ASSERT_EQ(spalten.size(), 2u);
    EXPECT_EQ(spalten[0].size(), 2u);
    // Empty columns are left out.
    EXPECT_EQ(assign_columns(std::vector<Kasten>{{400, 410, 100, 10}}, std::vector<double>{300}).size(), 1u);
}

TEST(ColumnGutters, ThreeColumnsAndHeadsAcrossThePage) {
    const auto drei = seite(mal(30, {{45, 210}, {220, 385}, {395, 565}}));
    EXPECT_TRUE(rinnen(drei).empty());  // the middle window sees no gutter
    const Spaltenteilung t = spalten_erkennen(std::span<const Kasten>(drei), BREITE, 842);
    ASSERT_EQ(t.rinnen.size(), 2u);
    EXPECT_DOUBLE_EQ(t.rinnen[0], 215);
    EXPECT_DOUBLE_EQ(t.rinnen[1], 390);
    EXPECT_EQ(t.kopf_bis, 0);

    // A table whose cells leave the same two gutters is no three-column page.
    const auto tabelle = seite(mal(30, {{45, 100}, {150, 210}, {220, 280}, {330, 385}, {395, 450}, {510, 565}}));
    EXPECT_TRUE(spalten_erkennen(std::span<const Kasten>(tabelle), BREITE, 842).rinnen.empty());
    // Columns of unequal width neither.
    const auto ungleich = seite(mal(30, {{45, 150}, {160, 385}, {395, 565}}));
    EXPECT_TRUE(spalten_erkennen(std::span<const Kasten>(ungleich), BREITE, 842).rinnen.empty());

    // A title and authors across the page above two columns; a running head and a foot line.
    auto zeilen = plus(mal(1, {{100, 500}}), mal(8, {{150, 450}}));
    zeilen = plus(zeilen, mal(30, {{50, 290}, {310, 550}}));
    zeilen = plus(zeilen, mal(1, {{50, 550}}));
    const auto mit_kopf = seite(zeilen);
    EXPECT_TRUE(rinnen(mit_kopf).empty());
    const Spaltenteilung k = spalten_erkennen(std::span<const Kasten>(mit_kopf), BREITE, 842);
    ASSERT_EQ(k.rinnen.size(), 1u);
    EXPECT_DOUBLE_EQ(k.rinnen[0], 300);
    EXPECT_DOUBLE_EQ(k.kopf_bis, 200);  // the first column line stands at 208
    EXPECT_DOUBLE_EQ(k.fuss_ab, 560);   // the foot line at 568
    const std::vector<Kasten> probe = {{400, 410, 100, 10}, {400, 410, 208, 10}, {60, 70, 568, 10}};
    EXPECT_EQ(spalte_je_zeichen(probe, k), (std::vector<int>{0, 1, 1}));

    // A newsletter: a centred title no wider than the middle column, a subtitle across the first
    // gutter, then three columns; the title goes with the head, not into the middle column. A first
    // line within one column under no line across stays in its column.
    const auto zeitung = seite(plus(plus(mal(1, {{235, 370}}), mal(1, {{45, 300}})), mal(30, {{45, 210}, {220, 385}, {395, 565}})));
    const Spaltenteilung z = spalten_erkennen(std::span<const Kasten>(zeitung), BREITE, 842);
    ASSERT_EQ(z.rinnen.size(), 2u);
    EXPECT_DOUBLE_EQ(z.kopf_bis, 120);  // the first column line stands at 124
    const auto ohne_quer = seite(plus(mal(1, {{235, 370}}), mal(30, {{45, 210}, {220, 385}, {395, 565}})));
    EXPECT_EQ(spalten_erkennen(std::span<const Kasten>(ohne_quer), BREITE, 842).kopf_bis, 0);

    // Two-column text under a head of more than three quarters of the page stays one column.
    const auto zu_hoch = seite(plus(mal(31, {{50, 550}}), mal(9, {{50, 290}, {310, 550}})));
    EXPECT_TRUE(spalten_erkennen(std::span<const Kasten>(zu_hoch), BREITE, 842).rinnen.empty());
}

TEST(ColumnGutters, OrderAndRowPairingHelpers) {
    std::vector<Zeilenglied> g = zeichen("rechts", 350, 100);
    anhaengen(g, zeichen("links", 60, 112));
    for (int i = 0; i < 10; ++i) {
        anhaengen(g, zeichen(std::string(40, 'l'), 50, 130.0 + 12 * i));
        anhaengen(g, zeichen(std::string(40, 'r'), 310, 130.0 + 12 * i));
    }
    const auto [geordnet, spalten] = order_chars_by_column(g, BREITE, 842);
    EXPECT_EQ(spalten, 2);
    EXPECT_EQ(geordnet.front().text, U"l");
    EXPECT_EQ(geordnet.front().x0, 60);
    const auto [ungeordnet, eine] = order_chars_by_column(zeichen("kurz", 50, 100), BREITE, 842);
    EXPECT_EQ(eine, 1);

    auto block = [](const char* t, int col, double top, double size, bool bold = false) {
        PageBlock b;
        b.text = text::from_utf8(t);
        b.col = col;
        b.bbox = {col * 300.0 + 50, top, col * 300.0 + 250, top + size};
        b.size = size;
        b.bold = bold;
        b.page_height = 842;
        return b;
    };
    const auto reihen = pair_blocks_into_rows({block("Rechts ", 1, 102, 12, true), block("Links", 0, 100, 10), block("Allein", 0, 200, 10),
                                               block("Auch links", 0, 110, 10)});
    ASSERT_EQ(reihen.size(), 3u);
    EXPECT_EQ(reihen[0].text, U"Links\tRechts");
    EXPECT_EQ(reihen[0].bbox, (std::array<double, 4>{50, 100, 550, 114}));
    EXPECT_DOUBLE_EQ(reihen[0].size, 12);
    EXPECT_TRUE(reihen[0].bold);
    EXPECT_EQ(reihen[1].text, U"Auch links");
    EXPECT_EQ(reihen[2].text, U"Allein");
}

namespace {

// Columns of running text from 50 to 290 and from 310 to 550, lines 14 points apart, the lines of
// the right column standing versatz points lower than those of the left; above them the given
// head lines across the page, below them a line of the left column set too long into the gutter
// when ueberlang.
std::vector<Kasten> spaltenseite(double versatz, std::size_t kopfzeilen = 0, bool ueberlang = false) {
    std::vector<Kasten> aus;
    double top = 80;
    for (std::size_t i = 0; i < kopfzeilen; ++i, top += 14)
        for (double x = 100; x + 5 <= 500; x += 5) aus.push_back({x, x + 5, top, 11});
    top += 20;
    for (int i = 0; i < 40; ++i) {
        const double bis = ueberlang && i == 34 ? 306 : 290;
        for (double x = 50; x + 5 <= bis + 0.001; x += 5) aus.push_back({x, x + 5, top + 14 * i, 11});
        for (double x = 310; x + 5 <= 550.001; x += 5) aus.push_back({x, x + 5, top + 14 * i + versatz, 11});
    }
    return aus;
}

}  // namespace

TEST(ColumnGutters, ColumnsWhoseLinesStandHalfALineApartAreColumns) {
    // Whatever the offset between the lines of the two columns (LibreOffice sets each column on
    // its own grid; an edit moves it), the page has its gutter at the middle.
    for (double versatz : {0.0, 3.0, 5.0, 7.0, 10.0}) {
        SCOPED_TRACE(versatz);
        const auto g = rinnen(spaltenseite(versatz));
        ASSERT_EQ(g.size(), 1u);
        EXPECT_DOUBLE_EQ(g[0], 300);
    }
}

TEST(ColumnGutters, AGutterFoundElsewhereIsLookedForOnAPageWithoutOne) {
    // A head of ten lines across the page and one line of the columns set too long into the
    // gutter: the search finds no gutter, the gutter known from another page is confirmed with the head above it.
    const auto seite = spaltenseite(0, 10, true);
    EXPECT_TRUE(spalten_erkennen(std::span<const Kasten>(seite), BREITE, 842).rinnen.empty());
    const Spaltenteilung t = spalten_erkennen(std::span<const Kasten>(seite), BREITE, 842, std::vector<double>{301});
    ASSERT_EQ(t.rinnen.size(), 1u);
    EXPECT_DOUBLE_EQ(t.rinnen[0], 300);
    EXPECT_DOUBLE_EQ(t.kopf_bis, 240);  // the columns begin at 240

    // Where the page does not show it, the hint gives nothing: running text across the page, a
    // table, a gutter elsewhere.
    const std::vector<std::pair<const char*, std::vector<Kasten>>> ohne = {
        {"running text", seite_aus(mal(30, {{50, 550}}))},
        {"a table", seite_aus(mal(20, {{50, 150}, {200, 290}, {310, 400}, {450, 550}}))},
        {"a gutter at 200", seite_aus(mal(30, {{50, 190}, {210, 550}}))},
    };
    for (const auto& [name, k] : ohne) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(spalten_erkennen(std::span<const Kasten>(k), BREITE, 842, std::vector<double>{300}).rinnen.empty());
    }

    // The last page of a columned section: a paragraph's last lines set side by side, three in the
    // left column, two in the right, are columns; one line side by side, short labels with their
    // values far to the right, or the few lines of three columns, are not.
    struct Kurz {
        const char* name;
        std::vector<std::vector<std::pair<double, double>>> zeilen;
        std::size_t rinnen;
    };
    const std::vector<Kurz> kurz = {
        {"three and two lines", plus(mal(2, {{50, 290}, {310, 550}}), mal(1, {{50, 290}})), 1},
        {"one line side by side", mal(1, {{50, 290}, {310, 550}}), 0},
        {"labels and values", mal(3, {{50, 120}, {310, 550}}), 0},
        {"three columns", mal(3, {{50, 170}, {200, 280}, {310, 550}}), 0},
    };
    for (const auto& [name, zeilen, anzahl] : kurz) {
        SCOPED_TRACE(name);
        const auto k = seite_aus(zeilen);
        EXPECT_TRUE(spalten_erkennen(std::span<const Kasten>(k), BREITE, 842).rinnen.empty());
        EXPECT_EQ(spalten_erkennen(std::span<const Kasten>(k), BREITE, 842, std::vector<double>{300}).rinnen.size(), anzahl);
    }

    // Per document: the page without a gutter of its own takes the one of the other page, or the
    // one found in the other version; a page of another width does not.
    const std::vector<std::vector<Kasten>> seiten = {spaltenseite(0), seite};
    const auto je_seite = spalten_je_seite(seiten, {BREITE, BREITE});
    ASSERT_EQ(je_seite[1].rinnen.size(), 1u);
    EXPECT_EQ(rinnenhinweise(je_seite, {BREITE, BREITE}).size(), 1u);
    EXPECT_TRUE(spalten_je_seite({seite}, {BREITE})[0].rinnen.empty());
    EXPECT_EQ(spalten_je_seite({seite}, {BREITE}, {{300, BREITE}})[0].rinnen.size(), 1u);
    EXPECT_TRUE(spalten_je_seite({seite}, {BREITE}, {{300, 612}})[0].rinnen.empty());
}

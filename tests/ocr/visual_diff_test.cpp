#include "quarvel/ocr/visual_diff.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "quarvel/ocr/seitenbild.hpp"

namespace quarvel::ocr {
namespace {

// A page of 773 x 1000 pixels: a logo at the top, lines of text, a table grid and a rule.
cv::Mat seite() {
    cv::Mat s(1000, 773, CV_8UC3, cv::Scalar::all(255));
    cv::circle(s, {120, 80}, 30, cv::Scalar(20, 60, 160), cv::FILLED);
    cv::rectangle(s, cv::Rect(160, 60, 140, 40), cv::Scalar(20, 60, 160), cv::FILLED);
    for (int zeile = 0; zeile < 20; ++zeile)
        cv::putText(s, "Der Mieter zahlt die Miete monatlich im Voraus, spaetestens am dritten Werktag " + std::to_string(zeile),
                    {60, 180 + 22 * zeile}, cv::FONT_HERSHEY_SIMPLEX, 0.45, cv::Scalar::all(0), 1, cv::LINE_AA);
    for (int y = 660; y <= 820; y += 40) cv::line(s, {60, y}, {700, y}, cv::Scalar::all(0), 1);
    for (int x = 60; x <= 700; x += 160) cv::line(s, {x, 660}, {x, 820}, cv::Scalar::all(0), 1);
    cv::line(s, {60, 900}, {700, 900}, cv::Scalar::all(0), 2);
    return s;
}

cv::Mat mit_stempel(cv::Mat s, cv::Point mitte = {560, 880}) {
    cv::ellipse(s, mitte, {90, 45}, -15, 0, 360, cv::Scalar(200, 0, 0), 5, cv::LINE_AA);
    cv::putText(s, "GENEHMIGT", mitte + cv::Point(-70, 10), cv::FONT_HERSHEY_DUPLEX, 0.8, cv::Scalar(200, 0, 0), 2, cv::LINE_AA);
    return s;
}

// b shifted by (dx, dy) pixels, white where nothing comes in.
cv::Mat verschoben(const cv::Mat& b, int dx, int dy) {
    cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    cv::Mat aus;
    cv::warpAffine(b, aus, m, b.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    return aus;
}

bool umschliesst(const Pixelbox& box, const cv::Rect& r) {
    return box[0] <= r.x && box[1] <= r.y && box[2] >= r.x + r.width && box[3] >= r.y + r.height;
}

TEST(VisualDiff, SamePageShiftedOrScannedAskewGivesNothing) {
    const cv::Mat a = seite();
    struct Fall {
        const char* name;
        cv::Mat neu;
    } faelle[] = {
        {"identisch", a.clone()},
        {"um 3 Pixel verschoben", verschoben(a, 3, -2)},
        {"um 12 Pixel verschoben", verschoben(a, -12, 9)},
        {"um 1 Grad gedreht", gedreht(a, 1.0)},
        {"um 1,5 Grad gedreht und verschoben", verschoben(gedreht(a, -1.5), 4, 4)},
        {"grau statt farbig", grau(a)},
    };
    for (const Fall& f : faelle) EXPECT_EQ(compare_images(a, f.neu).size(), 0u) << f.name;
    EXPECT_TRUE(compare_images(cv::Mat(), a).empty());
    EXPECT_TRUE(compare_images(a, cv::Mat()).empty());
}

TEST(VisualDiff, StampAddedRemovedAndReplaced) {
    const cv::Mat a = seite();
    const cv::Mat b = mit_stempel(a.clone());
    cv::Mat anders_als_a;
    cv::cvtColor(a != b, anders_als_a, cv::COLOR_RGB2GRAY);
    const cv::Rect stempel = cv::boundingRect(anders_als_a);

    auto hinzu = compare_images(a, b, 4);
    ASSERT_EQ(hinzu.size(), 1u);
    EXPECT_EQ(hinzu[0].kind, "added");
    EXPECT_EQ(hinzu[0].page_index, 4);
    EXPECT_FALSE(hinzu[0].old_page_index);
    EXPECT_TRUE(umschliesst(hinzu[0].box, stempel)) << hinzu[0].box[0] << "," << hinzu[0].box[1];
    EXPECT_GT(hinzu[0].score, 0.0);
    EXPECT_NEAR(hinzu[0].box_frac[0], hinzu[0].box[0] / 773.0, 1e-12);
    EXPECT_NEAR(hinzu[0].box_frac[3], hinzu[0].box[3] / 1000.0, 1e-12);

    auto weg = compare_images(b, a);
    ASSERT_EQ(weg.size(), 1u);
    EXPECT_EQ(weg[0].kind, "removed");
    EXPECT_EQ(weg[0].box, hinzu[0].box);

    // a bar moved within its box: the same ink, one region
    cv::Mat vorher = a.clone(), nachher = a.clone();
    vorher(cv::Rect(500, 40, 40, 50)).setTo(0);
    nachher(cv::Rect(540, 40, 40, 50)).setTo(0);
    auto anders = compare_images(vorher, nachher);
    ASSERT_EQ(anders.size(), 1u);
    EXPECT_EQ(anders[0].kind, "changed");
    EXPECT_EQ(anders[0].score, 0.0);

    // A block added in the middle of a page whose one line of text stands in the top margin: the
    // middle of the old page is bare paper, so it gives nothing to turn or move the new page by,
    // and the text, drawn alike on both, is no finding.
    cv::Mat zeile(1000, 773, CV_8UC3, cv::Scalar::all(255));
    cv::putText(zeile, "Der Mieter zahlt monatlich 500 Euro.", {91, 116}, cv::FONT_HERSHEY_SIMPLEX, 0.45,
                cv::Scalar::all(0), 1, cv::LINE_AA);
    for (const cv::Rect& block : {cv::Rect(379, 646, 202, 101), cv::Rect(150, 300, 202, 101), cv::Rect(300, 500, 120, 60)}) {
        cv::Mat mit_block = zeile.clone();
        mit_block(block).setTo(cv::Scalar(204, 0, 0));
        const auto befunde = compare_images(zeile, mit_block);
        ASSERT_EQ(befunde.size(), 1u) << block;
        EXPECT_EQ(befunde[0].kind, "added");
        EXPECT_TRUE(umschliesst(befunde[0].box, block)) << block;
    }
}

TEST(VisualDiff, ReportsDisplacementBeyondFifteenPercent) {
    const cv::Mat a = seite();
    // 160 pixels down is more than 15 % of 1000: not corrected, the content shows as moved
    EXPECT_FALSE(compare_images(a, verschoben(a, 0, 160)).empty());
    VisualDiffOptions ohne;
    ohne.align = false;
    EXPECT_FALSE(compare_images(a, verschoben(a, 3, 0), 0, ohne).empty());
}

TEST(VisualDiff, SpecksAreNoiseWhileShortRulesAreFindings) {
    const cv::Mat a(1000, 800, CV_8U, cv::Scalar::all(255));
    struct Fall {
        const char* name;
        cv::Rect fleck;
        std::size_t befunde;
    } faelle[] = {
        {"Fleck 3 x 3", cv::Rect(400, 400, 3, 3), 0},
        {"Haarlinie 1 x 60", cv::Rect(400, 400, 60, 1), 1},
        {"kurze Linie 3 x 40", cv::Rect(400, 400, 40, 3), 1},
        {"Kaestchen 12 x 12", cv::Rect(400, 400, 12, 12), 1},
    };
    for (const Fall& f : faelle) {
        cv::Mat b = a.clone();
        b(f.fleck).setTo(0);
        EXPECT_EQ(compare_images(a, b).size(), f.befunde) << f.name;
    }
}

TEST(VisualDiff, BlocksJoinDiagonallyAndComeInRowOrder) {
    cv::Mat maske(40, 40, CV_8U, cv::Scalar::all(0));
    maske(cv::Rect(24, 0, 4, 4)).setTo(255);   // block (row 0, column 6)
    maske(cv::Rect(20, 4, 4, 4)).setTo(255);   // (1, 5): lower-left of the first, one region
    maske(cv::Rect(0, 12, 4, 4)).setTo(255);   // (3, 0) alone
    const auto r = _label_blocks(maske, 4);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], (Pixelbox{20, 0, 28, 8}));
    EXPECT_EQ(r[1], (Pixelbox{0, 12, 4, 16}));
    // a block is occupied from 6 % of its pixels on: 1 of 25 is not, 2 are
    cv::Mat wenig(10, 10, CV_8U, cv::Scalar::all(0));
    wenig.at<std::uint8_t>(1, 1) = 255;
    EXPECT_TRUE(_label_blocks(wenig, 5).empty());
    wenig.at<std::uint8_t>(2, 2) = 1;
    EXPECT_EQ(_label_blocks(wenig, 5), (std::vector<Pixelbox>{{0, 0, 5, 5}}));
    // edge blocks are smaller and the boxes stop at the array
    cv::Mat rand(10, 10, CV_8U, cv::Scalar::all(0));
    rand(cv::Rect(8, 8, 2, 2)).setTo(255);
    EXPECT_EQ(_label_blocks(rand, 4), (std::vector<Pixelbox>{{8, 8, 10, 10}}));
}

TEST(VisualDiff, RegionsMostlyInsideTheIgnoreBoxesAreDropped) {
    const cv::Mat a = seite();
    const cv::Mat b = mit_stempel(a.clone());
    const auto befund = compare_images(a, b);
    ASSERT_EQ(befund.size(), 1u);
    const Bruchbox f = befund[0].box_frac;
    // a word box over the whole region: dropped; one over a third of it: kept
    EXPECT_TRUE(compare_images(a, b, 0, {}, {f}).empty());
    const Bruchbox drittel{f[0], f[1], f[0] + (f[2] - f[0]) / 3, f[3]};
    EXPECT_EQ(compare_images(a, b, 0, {}, {drittel}).size(), 1u);
    // grown by the smallest region edge (12 pixels): a box just inside the region still covers it
    const Bruchbox innen{f[0] + 10.0 / 773, f[1] + 10.0 / 1000, f[2] - 10.0 / 773, f[3] - 10.0 / 1000};
    EXPECT_TRUE(compare_images(a, b, 0, {}, {innen}).empty());
    // boxes that are not finite or empty change nothing
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(compare_images(a, b, 0, {}, {{nan, 0, 1, 1}, {0.5, 0.5, 0.5, 0.5}}).size(), 1u);
    const cv::Mat m = _build_ignore_mask({{-5, -5, 1e300, 0.5}}, 10, 10, 0);
    EXPECT_EQ(cv::countNonZero(m), 50);
}

TEST(VisualDiff, ImagesOfDifferentSizesAreComparedOverTheirCommonCentre) {
    const cv::Mat a = seite()(cv::Rect(36, 50, 700, 900)).clone();
    cv::Mat gross(960, 740, CV_8UC3, cv::Scalar::all(255));
    mit_stempel(a.clone(), {524, 830}).copyTo(gross(cv::Rect(20, 30, 700, 900)));
    const auto befunde = compare_images(a, gross);
    ASSERT_EQ(befunde.size(), 1u);
    EXPECT_EQ(befunde[0].kind, "added");
    EXPECT_NEAR(befunde[0].box_frac[2], befunde[0].box[2] / 700.0, 1e-12);
    EXPECT_NEAR(befunde[0].box_frac[3], befunde[0].box[3] / 900.0, 1e-12);
    EXPECT_GT(befunde[0].box[1], 750);
}

TEST(VisualDiff, SensitivitySetsTheThreshold) {
    const cv::Mat a(200, 200, CV_8U, cv::Scalar::all(200));
    struct Fall {
        int unterschied;
        double empfindlichkeit;
        bool gesetzt;
    } faelle[] = {{10, 1.0, true}, {9, 1.0, false}, {40, 0.5, true}, {39, 0.5, false},
                  {70, 0.0, true}, {69, 0.0, false}, {70, -3.0, true}, {10, 7.0, true}};
    for (const Fall& f : faelle) {
        const cv::Mat b(200, 200, CV_8U, cv::Scalar::all(200 - f.unterschied));
        EXPECT_EQ(!_diff_mask(a, b, f.empfindlichkeit).empty(), f.gesetzt)
            << f.unterschied << " bei " << f.empfindlichkeit;
    }
}

TEST(VisualDiff, ClassingByInk) {
    cv::Mat a(20, 20, CV_8U, cv::Scalar::all(255)), b = a.clone();
    b.setTo(0);
    EXPECT_EQ(_classify(a, b, {0, 0, 20, 20}), (std::pair<std::string, double>{"added", 1.0}));
    EXPECT_EQ(_classify(b, a, {0, 0, 20, 20}).first, "removed");
    EXPECT_EQ(_classify(b, b, {0, 0, 20, 20}), (std::pair<std::string, double>{"changed", 0.0}));
    EXPECT_EQ(_classify(a, b, {5, 5, 5, 9}), (std::pair<std::string, double>{"changed", 0.0}));
    // 64 levels more ink on the new side: score 0.5
    const cv::Mat c(20, 20, CV_8U, cv::Scalar::all(191));
    EXPECT_DOUBLE_EQ(_classify(a, c, {0, 0, 20, 20}).second, 0.5);
}

TEST(VisualDiff, AnalysisArraysAndShapes) {
    const cv::Mat rgb(1500, 1100, CV_8UC3, cv::Scalar(0, 0, 255));  // pure blue: luma 0.114 x 255
    const cv::Mat g = _to_gray_array(rgb, 1000);
    EXPECT_EQ(g.type(), CV_8U);
    EXPECT_EQ(g.size(), cv::Size(733, 1000));  // 1100 x 2/3 = 733.3
    EXPECT_NEAR(g.at<std::uint8_t>(500, 300), 29, 1);
    EXPECT_EQ(_to_gray_array(cv::Mat(3, 2000, CV_8UC4, cv::Scalar::all(9)), 1000).size(), cv::Size(1000, 2));
    EXPECT_EQ(_to_gray_array(cv::Mat(1, 5000, CV_16U, cv::Scalar::all(60000)), 750).at<std::uint8_t>(0, 0), 255);
    EXPECT_EQ(_to_gray_array(cv::Mat(40, 30, CV_8U, cv::Scalar::all(3)), 1000).size(), cv::Size(30, 40));
    const auto [x, y] = _match_shapes(cv::Mat(11, 20, CV_8U), cv::Mat(8, 25, CV_8U));
    EXPECT_EQ(x.size(), cv::Size(20, 8));
    EXPECT_EQ(y.size(), cv::Size(20, 8));
    EXPECT_TRUE(std::isinf(_residual_central(cv::Mat(), cv::Mat())));
    const cv::Mat r(5, 5, CV_8U, cv::Scalar::all(7));
    EXPECT_EQ(cv::countNonZero(_rotate_arr(r, 0.0009) != r), 0);
}

}  // namespace
}  // namespace quarvel::ocr

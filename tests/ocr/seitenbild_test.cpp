/*
 * Checks PDF page rendering, the cache of open documents and the straightening of scans against
 * values worked out by hand. The tests write small PDFs into the scratch folder or draw bars with
 * OpenCV, then compare sizes, ink share and angles. The document cache is shared, so the test that
 * counts its entries empties it first.
 */
#include "quarvel/ocr/seitenbild.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include <opencv2/imgproc.hpp>

#include "quarvel/ocr/erkennung.hpp"
#include "quarvel/ocr/ocr.hpp"
#include "tests/ocr/hilfen.hpp"
#include "tests/support/pdfbau.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {
namespace {

using testing::ocr_wurzel;

fs::path pdf(const std::string& name, const std::string& inhalt = "0 0 0 rg 100 600 200 100 re f") {
    const fs::path p = ocr_wurzel() / name;
    testing::write_file(p, testing::helvetica_pdf(inhalt));
    return p;
}

TEST(Seitenbild, RendersPagesAndCrops) {
    const fs::path p = pdf("seite.pdf");
    // The file has one page, so -1 and 1 lie just outside the range and give no image and a height
    // of zero.
    EXPECT_FALSE(render_pdf_page_to_image(p, -1));
    EXPECT_FALSE(render_pdf_page_to_image(p, 1));
    EXPECT_EQ(_page_height_pt(p, -1), 0.0);
    EXPECT_EQ(_page_height_pt(p, 1), 0.0);
    EXPECT_EQ(_page_height_pt(p, 0), 792.0);
    EXPECT_EQ(pdf_page_count(p), 1);
    EXPECT_EQ(pdf_page_count(ocr_wurzel() / "fehlt.pdf"), 0);
    auto ganz = render_pdf_page_to_image(p, 0, 72, nullptr, pdf::Rand{0, 0, 0, 0});
    ASSERT_TRUE(ganz);
    EXPECT_EQ(ganz->cols, 612);
    EXPECT_EQ(ganz->rows, 792);
    EXPECT_EQ(ganz->type(), CV_8UC3);
    // the left strip only, at the requested resolution
    auto streifen = render_pdf_page_to_image(p, 0, 144, nullptr, pdf::Rand{0, 0, 512, 0});
    ASSERT_TRUE(streifen);
    // The crop leaves 612 - 512 = 100 points, and 144 dpi makes two pixels of each: 200 wide, 2 x
    // 792 = 1584 high.
    EXPECT_EQ(streifen->cols, 200);
    EXPECT_EQ(streifen->rows, 1584);
    // the filled rectangle (x 100..300, 92..192 from the top) is ink
    EXPECT_NEAR(_img_ink_ratio(*ganz), 200.0 * 100 / (612 * 792), 0.002);
}

TEST(Seitenbild, KeepsTwoDocumentsAndReopensChangedFiles) {
    clear_pdfium_doc_cache();
    const fs::path a = pdf("a.pdf"), b = pdf("b.pdf"), c = pdf("c.pdf");
    ASSERT_EQ(pdf_page_count(a), 1);
    ASSERT_EQ(pdf_page_count(b), 1);
    EXPECT_EQ(_dokumente_offen(), 2u);
    ASSERT_EQ(pdf_page_count(c), 1);
    // The count stays at two because opening the third document closes one of those held.
    EXPECT_EQ(_dokumente_offen(), 2u);
    // a changed file (another size) is opened anew, the older state closed
    testing::PdfBau bau;
    bau.seite("");
    bau.seite("");
    testing::write_file(c, bau.pdf());
    // The time moves on as well, so the change shows even if both writes got the same time stamp.
    fs::last_write_time(c, fs::last_write_time(c) + std::chrono::seconds(2));
    EXPECT_EQ(pdf_page_count(c), 2);
    EXPECT_EQ(_dokumente_offen(), 2u);
    clear_pdfium_doc_cache();
    EXPECT_EQ(_dokumente_offen(), 0u);
}

// A grey page of text-like dark bars turned by the angle.
cv::Mat balken(int hoehe, double winkel) {
    cv::Mat bild(hoehe, 600, CV_8UC1, cv::Scalar(255));
    for (int y = 10; y + 6 < hoehe; y += 16) cv::rectangle(bild, cv::Rect(40, y, 520, 6), cv::Scalar(0), cv::FILLED);
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(299.5f, (hoehe - 1) / 2.0f), winkel, 1.0);
    cv::Mat aus;
    // The corners freed by the turn are filled with white, since black ones would count as ink.
    cv::warpAffine(bild, aus, m, bild.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    return aus;
}

TEST(Seitenbild, DeskewFindsTheTurnAndSmallImagesStay) {
    auto [gerade, w0] = _deskew_gray(balken(400, 0.0));
    EXPECT_EQ(w0, 0.0);
    auto [schief, w] = _deskew_gray(balken(400, 2.0));
    // The angle returned is the correcting turn, so bars turned by 2 degrees give -2.
    EXPECT_EQ(w, -2.0);
    // Height decides here: 149 rows are left alone although turned, 150 rows are straightened.
    EXPECT_EQ(_preprocess_for_ocr(balken(149, 2.0)).second, 0.0);
    EXPECT_EQ(_preprocess_for_ocr(balken(150, 1.0)).second, -1.0);
    EXPECT_EQ(_preprocess_for_ocr(balken(400, 2.0), false).second, 0.0);
    EXPECT_EQ(_preprocess_for_ocr(balken(400, 2.0)).first.type(), CV_8UC1);
}

TEST(Seitenbild, BoxesOfATurnedImageMapBack) {
    // a box turned by +2 degrees and mapped back encloses the original box
    const int w = 2480, h = 3508;
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, a = 2.0 * M_PI / 180;
    const double x = 500, y = 700;  // a point of the page as rendered
    const double xs = cx + (x - cx) * std::cos(a) + (y - cy) * std::sin(a);
    const double ys = cy - (x - cx) * std::sin(a) + (y - cy) * std::cos(a);
    // The mapped box grows, but its centre stays on the point. A wrong sign would miss it by about
    // 90 pixels.
    const auto box = _rotate_back(xs - 1, ys - 1, xs + 1, ys + 1, 2.0, w, h);
    EXPECT_NEAR((box[0] + box[2]) / 2, x, 0.01);
    EXPECT_NEAR((box[1] + box[3]) / 2, y, 0.01);
}

}  // namespace
}  // namespace quarvel::ocr

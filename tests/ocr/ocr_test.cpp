#include "quarvel/ocr/ocr.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include <opencv2/imgproc.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/ocr/ergebniscache.hpp"
#include "quarvel/ocr/scan_compare.hpp"
#include "quarvel/ocr/seitenbild.hpp"
#include "tests/ocr/hilfen.hpp"
#include "tests/support/scanbau.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {
namespace {

using testing::ocr_wurzel;

// Two pages of contract text: the first upright, the second laid 1.5 degrees askew.
fs::path vertragsscan() {
    const fs::path pdf = ocr_wurzel() / "vertrag.pdf";
    if (!fs::exists(pdf)) testing::scan_pdf(pdf, {testing::vertragsseite(1), testing::vertragsseite(2, 1.5)});
    return pdf;
}

std::u32string text_von(const Woerter& ws) {
    std::u32string t;
    for (const OcrWord& w : ws) t += w.text + U" ";
    return t;
}

// The share of words whose box, in the page image at 300 dpi, covers ink.
double treffsicherheit(const fs::path& pdf, int seite, const Woerter& ws) {
    const cv::Mat bild = grau(*render_pdf_page_to_image(pdf, seite, 300));
    int auf_tinte = 0;
    for (const OcrWord& w : ws) {
        const double s = 300.0 / 72;
        const cv::Rect r(cv::Point(static_cast<int>(w.x0 * s), static_cast<int>(w.top * s)),
                         cv::Point(static_cast<int>(w.x1 * s), static_cast<int>(w.bottom * s)));
        const cv::Mat teil = bild(r & cv::Rect(0, 0, bild.cols, bild.rows));
        if (!teil.empty() && cv::countNonZero(teil < 128) > 0.05 * teil.total()) ++auf_tinte;
    }
    return ws.empty() ? 0.0 : static_cast<double>(auf_tinte) / ws.size();
}

TEST(Seitenerkennung, WordsAndBoxesOfGeneratedScansWithSectionSignsIntact) {
    SEMVORA_REQUIRE_TESSERACT();
    const fs::path pdf = vertragsscan();
    for (int seite : {0, 1}) {
        const auto [ws, hoehe] = ocr_pdf_page_words(pdf, seite);
        EXPECT_NEAR(hoehe, 841.89, 0.01);
        ASSERT_GE(ws.size(), 80u) << seite;
        const std::u32string t = text_von(ws);
        EXPECT_NE(t.find(U"gemäß § 21 Abs. 2 BGB"), std::u32string::npos) << text::to_utf8(t);
        EXPECT_NE(t.find(U"nach § 288 Abs. 1 BGB"), std::u32string::npos) << text::to_utf8(t);
        EXPECT_NE(t.find(U"§ " + text::from_utf8(std::to_string(seite + 1)) + U" Kaufpreis"), std::u32string::npos);
        EXPECT_NE(t.find(U"The buyer shall pay the purchase price"), std::u32string::npos);
        for (const OcrWord& w : ws) {
            EXPECT_GE(w.x0, 0);
            EXPECT_LE(w.x1, 595.28);
            EXPECT_LT(w.top, w.bottom);
            EXPECT_TRUE(w.ocr_word);
        }
        // every box lies on the words of the page as rendered, the askew page's too
        EXPECT_GE(treffsicherheit(pdf, seite, ws), 0.97) << seite;
    }
}

TEST(Seitenerkennung, APageOfTextAndScansKeepsTheWordsOfTheScanComparison) {
    SEMVORA_REQUIRE_TESSERACT();
    // A scan at 200 dpi, askew, stored as JPEG, with short words at the ends of its lines: the
    // page words of a document's reading (in points) are the words the scan comparison reads on
    // the same page (in pixels), word for word, box for box, margin readings alike; none is
    // lost, glued to its neighbour or moved by a preparation of the image only one road makes.
    const fs::path pdf = ocr_wurzel() / "zeilenenden.pdf";
    testing::Scanseite seite;
    seite.absaetze = {"A \"Secondary Section\" is a named appendix or a front-matter section of the Document that deals "
                      "exclusively with the relationship of the publishers or authors of the Document to the Document's overall "
                      "subject and contains nothing that could fall directly within that overall subject. Thus, if the Document "
                      "is in part a textbook of mathematics, a Secondary Section may not explain any mathematics.",
                      "Examples of suitable formats for Transparent copies include plain ASCII without markup, Texinfo input "
                      "format, LaTeX input format, SGML or XML using a publicly available DTD, and standard-conforming simple "
                      "HTML, PostScript or PDF designed for human modification. A Front-Cover Text may be at most 5 words, "
                      "and a Back-Cover Text may be at most 25 words."};
    seite.winkel = 0.4;
    testing::scan_pdf(pdf, {seite}, 200, 11.0, true);
    const auto [punkte, hoehe] = ocr_pdf_page_words(pdf, 0, "eng", "en");
    const cv::Mat g = *_page_gray(pdf, 0, nullptr, false).first;
    const Woerter pixel = _page_words(g, "eng", "en");
    ASSERT_GE(pixel.size(), 80u);
    ASSERT_EQ(punkte.size(), pixel.size()) << text::to_utf8(text_von(punkte)) << "\n" << text::to_utf8(text_von(pixel));
    const double s = 72.0 / _DPI;
    for (std::size_t i = 0; i < pixel.size(); ++i) {
        EXPECT_EQ(text::to_utf8(punkte[i].text), text::to_utf8(pixel[i].text)) << i;
        EXPECT_NEAR(punkte[i].x0, pixel[i].x0 * s, 1e-6) << i;
        EXPECT_NEAR(punkte[i].bottom, pixel[i].bottom * s, 1e-6) << i;
        EXPECT_EQ(punkte[i].randlesung, pixel[i].randlesung) << i;
    }
}

TEST(Seitenerkennung, ASecondRunIsServedFromTheCache) {
    SEMVORA_REQUIRE_TESSERACT();
    const fs::path pdf = vertragsscan();
    std::atomic<int> schritte{0};
    begin_ocr_progress(2, [&](int, int, std::string_view art) {
        EXPECT_EQ(art, "ocr");
        ++schritte;
    });
    const auto erste = ocr_pdf_page_words(pdf, 0);
    EXPECT_EQ(schritte, 1);
    const auto zweite = ocr_pdf_page_words(pdf, 0, "auto", "de", nullptr, [] { return true; });  // no cancel test on a hit
    EXPECT_EQ(schritte, 1);
    EXPECT_EQ(zweite, erste);
    // and from disk in a later run of the program
    _ocr_cache_zuruecksetzen();
    clear_pdfium_doc_cache();
    EXPECT_EQ(ocr_pdf_page_words(pdf, 0), erste);
    EXPECT_EQ(schritte, 1);
    end_ocr_progress();
}

TEST(Seitenerkennung, PageTextAndRegions) {
    SEMVORA_REQUIRE_TESSERACT();
    const fs::path pdf = vertragsscan();
    const std::u32string t = ocr_pdf_page(pdf, 0);
    EXPECT_NE(t.find(U"Kaufpreis"), std::u32string::npos);
    EXPECT_NE(t.find(U'\n'), std::u32string::npos);
    // the third paragraph lies roughly 150 to 200 points from the top
    const Region r{60, 60, 540, 200};
    const Woerter ws = ocr_pdf_region_words(pdf, 0, r);
    ASSERT_GE(ws.size(), 20u);
    for (const OcrWord& w : ws) {
        EXPECT_GE(w.x0, r[0] - 1);
        EXPECT_LE(w.x1, r[2] + 1);
        EXPECT_GE(w.top, r[1] - 1);
        EXPECT_LE(w.bottom, r[3] + 1);
    }
    EXPECT_GE(treffsicherheit(pdf, 0, ws), 0.97);
    // the truncated corners find the same entry
    EXPECT_EQ(ocr_pdf_region_words(pdf, 0, {60.9, 60.2, 540.7, 200.1}), ws);
    EXPECT_TRUE(ocr_pdf_region_words(pdf, 0, {60, 60, 63.9, 200}).empty());
    EXPECT_TRUE(ocr_pdf_region_words(pdf, 0, {700, 60, 800, 200}).empty());
    EXPECT_EQ(ocr_pdf_regions_words(pdf, 0, {r, {60, 60, 63.9, 200}}), (std::vector<Woerter>{ws, {}}));
}

TEST(Seitenerkennung, CancelledBeforeReadingStoresNothing) {
    SEMVORA_REQUIRE_TESSERACT();
    const fs::path pdf = vertragsscan();
    try {
        ocr_pdf_page_words(pdf, 1, "auto", "de", nullptr, [] { return true; });
        ADD_FAILURE() << "not cancelled";
    } catch (const OcrCancelled& e) {
        EXPECT_STREQ(e.what(), "Texterkennung abgebrochen");
    }
    EXPECT_FALSE(_ocr_cache_get(_ocr_cache_key("words", pdf, 1, "auto", "de")));
    // a cancel test that fails itself lets the reading go on
    const auto [ws, h] = ocr_pdf_page_words(pdf, 1, "auto", "de", nullptr, []() -> bool { throw std::runtime_error("x"); });
    EXPECT_FALSE(ws.empty());
}

TEST(Seitenerkennung, ABlankPageIsReadOnceAndNotStored) {
    SEMVORA_REQUIRE_TESSERACT();
    const fs::path pdf = ocr_wurzel() / "leer.pdf";
    testing::scan_pdf(pdf, {testing::Scanseite{{}, 0.0}});
    const auto [ws, h] = ocr_pdf_page_words(pdf, 0);
    EXPECT_TRUE(ws.empty());
    EXPECT_FALSE(_ocr_cache_get(_ocr_cache_key("words", pdf, 0, "auto", "de")));
}

TEST(Seitenerkennung, PagesRunInParallelWithProgressAndCancellation) {
    SEMVORA_REQUIRE_TESSERACT();
    const fs::path pdf = vertragsscan();
    std::atomic<int> schritte{0};
    std::atomic<int> seitensumme{0};
    const auto seiten = ocr_pdf_seiten_lesen(pdf, {0, 1}, "auto", "de", nullptr, [&](int seite, int, int gesamt) {
        EXPECT_EQ(gesamt, 2);
        seitensumme += seite;
        ++schritte;
    });
    ASSERT_EQ(seiten.size(), 2u);
    EXPECT_EQ(seiten[1].seite, 1);
    EXPECT_GE(seiten[0].woerter.size(), 80u);
    EXPECT_GE(seiten[1].woerter.size(), 80u);
    // every page counts, also the probe page the language decision's reading left in the cache
    EXPECT_EQ(schritte, 2);
    EXPECT_EQ(seitensumme, 1);
    EXPECT_THROW(ocr_pdf_seiten_lesen(ocr_wurzel() / "leer_nicht_da.pdf", {0, 1, 2}, "auto", "de", [] { return true; }),
                 OcrCancelled);
}

}  // namespace
}  // namespace quarvel::ocr

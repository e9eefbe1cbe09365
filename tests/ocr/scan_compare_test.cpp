#include "quarvel/ocr/scan_compare.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "quarvel/ocr/seitenbild.hpp"
#include "tests/ocr/hilfen.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/scanbau.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {
namespace {

using testing::ocr_wurzel;

fs::path text_pdf(const std::string& name, int zeichen) {
    const fs::path p = ocr_wurzel() / name;
    testing::write_file(p, testing::helvetica_pdf("BT /F1 10 Tf 72 700 Td (" + std::string(zeichen, 'x') + ") Tj ET"));
    return p;
}

TEST(Scantests, CharactersOfTheFirstPagesDecide) {
    EXPECT_TRUE(is_scanned_pdf(text_pdf("vierzig.pdf", 40)));
    EXPECT_FALSE(is_scanned_pdf(text_pdf("einundvierzig.pdf", 41)));
    EXPECT_TRUE(is_scanned_pdf(text_pdf("GROSS.PDF", 3)));
    EXPECT_FALSE(is_scanned_pdf(text_pdf("kein_pdf.dat", 3)));
    EXPECT_TRUE(is_scanned_pdf(text_pdf("grenze.pdf", 41), 41));
    const fs::path kaputt = ocr_wurzel() / "kaputt.pdf";
    testing::write_file(kaputt, "%PDF-1.4\n%%EOF\n");
    EXPECT_FALSE(is_scanned_pdf(kaputt));
    // a file replaced by one of another size gives a fresh answer
    const fs::path p = text_pdf("wechsel.pdf", 3);
    EXPECT_TRUE(is_scanned_pdf(p));
    text_pdf("wechsel.pdf", 300);
    EXPECT_FALSE(is_scanned_pdf(p));
    EXPECT_FALSE(traegt_erkennungstext(p));
}

TEST(Scantests, PageCountsMatchOnlyWhenThereArePages) {
    const fs::path a = text_pdf("a.pdf", 3), b = text_pdf("b.pdf", 5);
    EXPECT_TRUE(page_counts_match(a, b));
    testing::PdfBau bau;
    bau.seite("");
    bau.seite("");
    const fs::path zwei = ocr_wurzel() / "zwei.pdf";
    testing::write_file(zwei, bau.pdf());
    EXPECT_FALSE(page_counts_match(a, zwei));
    // two files that cannot be read have no pages to pair: no match
    EXPECT_FALSE(page_counts_match(ocr_wurzel() / "fehlt1.pdf", ocr_wurzel() / "fehlt2.pdf"));
    EXPECT_EQ(_page_count(ocr_wurzel() / "fehlt1.pdf"), 0);
}

TEST(Scantests, GeneratedScansAndTheirPageImages) {
    const fs::path scan = ocr_wurzel() / "scan.pdf";
    testing::scan_pdf(scan, {testing::vertragsseite(1)});
    EXPECT_TRUE(is_scanned_pdf(scan));
    EXPECT_FALSE(traegt_erkennungstext(scan));
    EXPECT_TRUE(both_scanned(scan, scan));
    EXPECT_FALSE(both_scanned(text_pdf("t.pdf", 300), scan));
    auto [grau, farbe] = _page_gray(scan, 0);
    ASSERT_TRUE(grau && farbe);
    EXPECT_EQ(grau->type(), CV_8UC1);
    EXPECT_EQ(farbe->cols, 2480);
    auto [nur_grau, keine] = _page_gray(scan, 0, nullptr, false);
    EXPECT_FALSE(keine);
    EXPECT_EQ(cv::countNonZero(*nur_grau != *grau), 0);
    EXPECT_FALSE(_page_gray(scan, 3).first);
}

// The grey page and the colour test come from the rendering row by row: the same grey as the RGB
// rendering's, whether the page is one picture taken from its pixels or drawn by the renderer, and
// whether its rows are grey, in colour, or grey up to a coloured pixel near their end.
TEST(Scantests, PageGreyAndColourTestMatchTheRgbRendering) {
    // A grey row is copied as it is: the converter gives every grey pixel its own value.
    cv::Mat grauwerte(1, 256, CV_8UC3), umgerechnet;
    for (int v = 0; v < 256; ++v) grauwerte.at<cv::Vec3b>(0, v) = cv::Vec3b::all(static_cast<std::uint8_t>(v));
    cv::cvtColor(grauwerte, umgerechnet, cv::COLOR_RGB2GRAY);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(umgerechnet.at<std::uint8_t>(0, v), v);
    struct Fall {
        const char* name;
        bool farbig;
        bool bild;  // one picture at the rendering's resolution, else a drawn page
        bool flecken = false;  // a grey picture with a coloured pixel near the end of every fifth row
    };
    for (const Fall& f : {Fall{"grey picture", false, true}, Fall{"colour picture", true, true},
                          Fall{"grey picture, coloured specks", true, true, true}, Fall{"drawn grey", false, false},
                          Fall{"drawn colour", true, false}}) {
        testing::PdfBau bau;
        if (f.bild) {
            // 100 x 80 points at 300 dpi are 417 x 333 pixels; the picture lies a fraction off the
            // edges, one pixel wider and two taller, as a scanner's does.
            const int w = 418, h = 335;
            std::string daten;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const char v = static_cast<char>((x * 7 + y * 13) % 251);
                    const bool bunt = f.flecken ? y % 5 == 0 && x == w - 3 : f.farbig;
                    daten += bunt ? std::string{v, static_cast<char>(255 - v), static_cast<char>(x % 256)} : std::string(3, v);
                }
            const int bild = bau.strom("/Type /XObject /Subtype /Image /Width 418 /Height 335 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                       daten);
            bau.seite("q 100.1 0 0 80.2 0 -0.1 cm /Im1 Do Q", "/XObject << /Im1 " + std::to_string(bild) + " 0 R >>",
                      "/MediaBox [0 0 100 80]");
        } else {
            bau.seite(std::string(f.farbig ? "1 0 0 rg" : "0.3 g") + " 10 10 50 40 re f 0 g 0.7 w 5 5 m 95 70 l S", "",
                      "/MediaBox [0 0 100 80]");
        }
        const fs::path p = ocr_wurzel() / "zeilen.pdf";
        testing::write_file(p, bau.pdf());
        const pdf::Dokument doc = pdf::Dokument::oeffnen(p);
        const std::optional<cv::Mat> rgb = render_pdf_page_to_image(p, 0, _DPI, &doc);
        ASSERT_TRUE(rgb) << f.name;
        EXPECT_EQ(rgb->size(), cv::Size(417, 333)) << f.name;
        cv::Mat soll;
        cv::cvtColor(*rgb, soll, cv::COLOR_RGB2GRAY);
        const auto gleich = [](const cv::Mat& a, const cv::Mat& b) {
            return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
        };
        auto [grau, farbe] = _page_gray(p, 0, &doc, true);
        ASSERT_TRUE(grau && farbe) << f.name;
        EXPECT_TRUE(gleich(*grau, soll)) << f.name;
        EXPECT_TRUE(gleich(*farbe, *rgb)) << f.name;
        const auto getestet = _page_gray_farbtest(p, 0, &doc);
        ASSERT_TRUE(getestet) << f.name;
        EXPECT_TRUE(gleich(getestet->first, soll)) << f.name;
        EXPECT_EQ(getestet->second, !f.farbig) << f.name;
        EXPECT_EQ(getestet->second, ohne_farbe(*rgb)) << f.name;
    }
}

TEST(Scantests, WordsOfATurnedScanComeOutOnTheLevelPage) {
    SEMVORA_REQUIRE_TESSERACT();
    // Tesseract reads the page as scanned, turned 0.8 degrees; the words come out where they lie
    // on the page made level: the words of one line share their top within a few pixels, as do
    // the words read on the level page itself.
    const fs::path scan = ocr_wurzel() / "schief_gelesen.pdf";
    testing::scan_pdf(scan, {testing::vertragsseite(1, 0.8)}, 200);
    const cv::Mat grau = *_page_gray(scan, 0, nullptr, false).first;
    const GeradeSeite gerade = _gerade_seite(grau);
    ASSERT_NEAR(gerade.drehung, -0.8, 0.1);
    const Woerter gelesen = _page_words(grau, "deu+eng", "de", nullptr, gerade.drehung), eben = _page_words(gerade.grau, "deu+eng", "de");
    const auto zeile = [](const Woerter& w, const std::u32string& erstes, const std::u32string& letztes) {
        std::optional<double> a, b;
        for (const OcrWord& o : w) {
            if (!a && o.text == erstes) a = o.top;
            if (!b && o.text == letztes) b = o.top;
        }
        return std::pair(a, b);
    };
    // the first line of clause (3): "(3) The buyer shall pay the purchase price within thirty"
    for (const Woerter* w : {&gelesen, &eben}) {
        const auto [links, rechts] = zeile(*w, U"buyer", U"thirty");
        ASSERT_TRUE(links && rechts);
        EXPECT_NEAR(*links, *rechts, 6.0);
    }
    EXPECT_NEAR(*zeile(gelesen, U"buyer", U"thirty").first, *zeile(eben, U"buyer", U"thirty").first, 4.0);
}

TEST(Scantests, TheLabelsOfAFormTableAreRead) {
    SEMVORA_REQUIRE_TESSERACT();
    // The labels of a ruled form (9 pt, one cell each, an empty cell beside it) are read as
    // Tesseract reads them when it knows the page's resolution; left to guess it, Tesseract took
    // the cells for pictures and read none of the labels.
    const fs::path scan = ocr_wurzel() / "formular.pdf";
    testing::Scanseite s;
    s.absaetze = {"Please read this document carefully before signing and keep a copy for your records.", "Full name",
                  "Mailing Address", "", "", "Country", "Telephone", "Email",
                  "You accept and agree to the following terms and conditions for Your present and future Contributions "
                  "submitted to the Sponsor."};
    testing::scan_pdf(scan, {s}, 300, 9.0);
    cv::Mat seite = *_page_gray(scan, 0, nullptr, false).first;
    const std::vector<std::u32string> namen = {U"Full", U"name", U"Mailing", U"Address", U"Country", U"Telephone", U"Email"};
    // the rules of the form around each label's row
    for (const OcrWord& w : _page_words(seite, "deu+eng", "de"))
        if (w.text == U"Full" || w.text == U"Mailing" || w.text == U"Country" || w.text == U"Telephone" || w.text == U"Email") {
            const int x = static_cast<int>(w.x0) - 25, y = static_cast<int>(w.top) - 25, h = static_cast<int>(w.bottom - w.top) + 50;
            cv::rectangle(seite, cv::Rect(x, y, 2000, h), cv::Scalar(0), 3);
            cv::line(seite, {x + 525, y}, {x + 525, y + h}, cv::Scalar(0), 3);
        }
    std::vector<std::u32string> gelesen;
    for (const OcrWord& w : _page_words(seite, "deu+eng", "de"))
        if (std::find(namen.begin(), namen.end(), w.text) != namen.end()) gelesen.push_back(w.text);
    EXPECT_EQ(gelesen, namen);
}

TEST(Scantests, CorpusScansAreToldFromTextPdfs) {
    SEMVORA_REQUIRE_SHARED();
    for (const char* scan : {"c02-22.pdf", "cardinal.pdf", "linn.pdf", "multipage.pdf", "skew.pdf"})
        EXPECT_TRUE(is_scanned_pdf(*testing::corpus_path(std::string("single/pdf/") + scan))) << scan;
    for (const char* text : {"federal-register-2020-17221.pdf", "pdkids.pdf", "scotus-transcript-p1.pdf",
                             "GeoBase_NHNC1_Data_Model_UML_EN.pdf", "testPDFVarious.pdf", "graph_ocred.pdf",
                             "Seige_of_Vicksburg_Sample_OCR.pdf"})
        EXPECT_FALSE(is_scanned_pdf(*testing::corpus_path(std::string("single/pdf/") + text))) << text;
    EXPECT_TRUE(traegt_erkennungstext(*testing::corpus_path("single/pdf/Seige_of_Vicksburg_Sample_OCR.pdf")));
    EXPECT_FALSE(traegt_erkennungstext(*testing::corpus_path("single/pdf/pdkids.pdf")));
    EXPECT_FALSE(traegt_erkennungstext(*testing::corpus_path("single/pdf/skew.pdf")));
}

}  // namespace
}  // namespace quarvel::ocr

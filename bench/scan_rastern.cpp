// A printed PDF made a scan: every page rendered at a resolution in grey, laid askew and shifted
// like a sheet on the scanner, given the grain and specks of a scanner, and placed as one image
// per page in a PDF without any text layer. The input of bench/scan_funde.py.
//
//   build/bench/bench_scan_rastern QUELLE.pdf ZIEL.pdf DPI [WINKEL] [DX] [DY] [SAAT] [JPEG]
//
// WINKEL in degrees counter-clockwise as seen (0), DX and DY in points right and down (0), SAAT
// the seed of the grain and the specks (1; 0 for a clean image), JPEG the quality of pages stored
// as JPEG like a scanner's (0: stored without loss).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <cairo.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "quarvel/ocr/seitenbild.hpp"
#include "tests/support/scanbau.hpp"

namespace {

cv::Mat gescannt(const cv::Mat& rgb, double dpi, double winkel, double dx, double dy, unsigned saat) {
    cv::Mat bild = quarvel::ocr::grau(rgb);
    const cv::Point2f mitte((bild.cols - 1) / 2.0F, (bild.rows - 1) / 2.0F);
    cv::Mat m = cv::getRotationMatrix2D(mitte, winkel, 1.0);
    m.at<double>(0, 2) += dx * dpi / 72.0;
    m.at<double>(1, 2) += dy * dpi / 72.0;
    cv::Mat gedreht;
    cv::warpAffine(bild, gedreht, m, bild.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    if (saat == 0) return gedreht;
    std::mt19937 zufall(saat);
    cv::Mat koernung(gedreht.size(), CV_16SC1);
    cv::randn(koernung, 0, 7);
    cv::Mat summe;
    gedreht.convertTo(summe, CV_16SC1);
    summe += koernung;
    summe.convertTo(gedreht, CV_8UC1);
    // Specks of dust: small dark dots spread over the page.
    std::uniform_int_distribution<int> x(0, gedreht.cols - 1), y(0, gedreht.rows - 1), r(1, 2);
    const int flecken = static_cast<int>(gedreht.total() / 400000);
    for (int i = 0; i < flecken; ++i) cv::circle(gedreht, {x(zufall), y(zufall)}, r(zufall), cv::Scalar(60), cv::FILLED);
    cv::GaussianBlur(gedreht, gedreht, cv::Size(3, 3), 0.6);
    return gedreht;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s QUELLE.pdf ZIEL.pdf DPI [WINKEL] [DX] [DY] [SAAT] [JPEG]\n", argv[0]);
        return 2;
    }
    const double dpi = std::atof(argv[3]);
    const double winkel = argc > 4 ? std::atof(argv[4]) : 0.0;
    const double dx = argc > 5 ? std::atof(argv[5]) : 0.0, dy = argc > 6 ? std::atof(argv[6]) : 0.0;
    const unsigned saat = argc > 7 ? static_cast<unsigned>(std::atoi(argv[7])) : 1U;
    const int jpeg = argc > 8 ? std::atoi(argv[8]) : 0;
    const int seiten = quarvel::ocr::pdf_page_count(argv[1]);
    if (seiten <= 0 || dpi <= 0) {
        std::fprintf(stderr, "%s: no pages\n", argv[1]);
        return 1;
    }
    try {
        quarvel::testing::bilder_pdf(argv[2], seiten, [&](int s) -> cairo_surface_t* {
            const std::optional<cv::Mat> rgb = quarvel::ocr::render_pdf_page_to_image(argv[1], s, dpi);
            if (!rgb) throw std::runtime_error(std::string(argv[1]) + ": page " + std::to_string(s + 1) + " not rendered");
            const cv::Mat bild = gescannt(*rgb, dpi, winkel, dx, dy, saat + static_cast<unsigned>(s));
            cairo_surface_t* flaeche = cairo_image_surface_create(CAIRO_FORMAT_RGB24, bild.cols, bild.rows);
            unsigned char* daten = cairo_image_surface_get_data(flaeche);
            const int schritt = cairo_image_surface_get_stride(flaeche);
            for (int y = 0; y < bild.rows; ++y) {
                auto* zeile = reinterpret_cast<std::uint32_t*>(daten + static_cast<std::ptrdiff_t>(y) * schritt);
                const std::uint8_t* g = bild.ptr<std::uint8_t>(y);
                for (int x = 0; x < bild.cols; ++x) zeile[x] = 0xFF000000U | (g[x] * 0x010101U);
            }
            cairo_surface_mark_dirty(flaeche);
            if (jpeg > 0) {
                auto* kodiert = new std::vector<unsigned char>;
                cv::imencode(".jpg", bild, *kodiert, {cv::IMWRITE_JPEG_QUALITY, jpeg});
                cairo_surface_set_mime_data(flaeche, CAIRO_MIME_TYPE_JPEG, kodiert->data(), kodiert->size(),
                                            [](void* d) { delete static_cast<std::vector<unsigned char>*>(d); }, kodiert);
            }
            return flaeche;
        }, dpi);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// The page images of the scan comparison made level: a sheet laid slightly askew on the scanner
// turns every text line, so that the ink of two scans of one page no longer lies alike. The skew
// is measured with Leptonica's projection-profile search and taken out with OpenCV's rotation
// before a page is read, so that words, lines and ink of both versions are compared level; the
// markers are turned back onto the new page as it was scanned.
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include <leptonica/allheaders.h>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "quarvel/ocr/scan_compare.hpp"
#include "quarvel/ocr/seitenbild.hpp"
#include "quarvel/ocr/tesseract_tabelle.hpp"

namespace quarvel::ocr {

namespace {

struct PixFrei {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixHalter = std::unique_ptr<PIX, PixFrei>;

// A word's 32 bits in reverse order.
l_uint32 umgekehrt(l_uint32 v) {
    v = ((v >> 1) & 0x55555555U) | ((v & 0x55555555U) << 1);
    v = ((v >> 2) & 0x33333333U) | ((v & 0x33333333U) << 2);
    v = ((v >> 4) & 0x0F0F0F0FU) | ((v & 0x0F0F0F0FU) << 4);
    v = ((v >> 8) & 0x00FF00FFU) | ((v & 0x00FF00FFU) << 8);
    return (v >> 16) | (v << 16);
}

// The ink of a grey image (Otsu) as a one-bit Leptonica image, ink set. Its rows are packed a
// word of 32 pixels at a time, the leftmost pixel in the word's highest bit as Leptonica keeps
// them: a pixel at a time, the packing cost more than the skew search itself.
PixHalter tintenbild(const cv::Mat& grau) {
    cv::Mat tinte;
    cv::threshold(grau, tinte, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    PixHalter pix(pixCreate(tinte.cols, tinte.rows, 1));
    if (!pix) return nullptr;
    l_uint32* daten = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < tinte.rows; ++y) {
        const std::uint8_t* z = tinte.ptr<std::uint8_t>(y);
        l_uint32* zeile = daten + static_cast<std::ptrdiff_t>(y) * wpl;
        int x0 = 0, w = 0;
#if CV_SIMD128
        // The sign bits of 2 x 16 pixels give the word with the leftmost pixel lowest.
        for (; x0 + 32 <= tinte.cols; x0 += 32, ++w) {
            const auto links = static_cast<l_uint32>(cv::v_signmask(cv::v_load(z + x0)));
            const auto rechts = static_cast<l_uint32>(cv::v_signmask(cv::v_load(z + x0 + 16)));
            zeile[w] = umgekehrt(links | rechts << 16);
        }
#endif
        for (; x0 < tinte.cols; x0 += 32, ++w) {
            const int n = std::min(32, tinte.cols - x0);
            l_uint32 wort = 0;
            for (int b = 0; b < n; ++b) wort |= static_cast<l_uint32>(z[x0 + b] != 0) << (31 - b);
            zeile[w] = wort;
        }
    }
    return pix;
}

}  // namespace

double _geraderichtung(const cv::Mat& grau) {
    static std::once_flag still;
    std::call_once(still, [] { setMsgSeverity(L_SEVERITY_NONE); });
    try {
        if (grau.empty() || grau.type() != CV_8UC1 || grau.rows < _DESKEW_MIN_HEIGHT_PX) return 0.0;
        const PixHalter pix = tintenbild(grau);
        if (!pix) return 0.0;
        l_float32 winkel = 0, sicherheit = 0;
        if (pixFindSkew(pix.get(), &winkel, &sicherheit) != 0) return 0.0;
        if (!(sicherheit >= _SCHRAEGE_SICHERHEIT) || !std::isfinite(winkel)) return 0.0;
        // Leptonica's angle turns clockwise to level the page; ours count counter-clockwise.
        const double drehung = -static_cast<double>(winkel);
        return std::abs(drehung) < _SCHRAEGE_MIN ? 0.0 : drehung;
    } catch (const std::exception&) {
        return 0.0;
    }
}

GeradeSeite _gerade_seite(const cv::Mat& grau) {
    const double drehung = _geraderichtung(grau);
    if (drehung == 0.0) return {grau, 0.0};
    return {gedreht(grau, drehung), drehung};
}

Kasten _wie_gescannt(const Kasten& box, double drehung, int breite, int hoehe) {
    if (drehung == 0.0) return box;
    const std::array<double, 4> k = _rotate_back(box[0], box[1], box[2], box[3], drehung, breite, hoehe);
    return {k[0], k[1], k[2], k[3]};
}

}  // namespace quarvel::ocr

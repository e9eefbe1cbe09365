// Two small page images of any size, colour mode and content, with any settings and ignore boxes,
// through the comparison of page images: alignment, difference mask, block regions and classing
// must hold for every input (no crash, no undefined behaviour, boxes inside the analysis image).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>

#include "quarvel/ocr/visual_diff.hpp"

using namespace quarvel::ocr;

namespace {

struct Leser {
    const std::uint8_t* daten;
    std::size_t groesse;
    std::size_t stelle = 0;
    std::uint8_t byte() { return stelle < groesse ? daten[stelle++] : 0; }
};

// An image of 1 to 64 x 1 to 64 pixels in one of five modes, its pixels from the input (repeated
// when it runs out), or drawn as a few blocks when the mode byte says so.
cv::Mat bild(Leser& l) {
    const int h = 1 + l.byte() % 64, w = 1 + l.byte() % 64;
    const std::uint8_t art = l.byte();
    static const int typen[] = {CV_8UC1, CV_8UC3, CV_8UC4, CV_16UC1, CV_32FC3};
    cv::Mat m(h, w, typen[art % 5]);
    if (art & 0x80) {
        m.setTo(cv::Scalar::all(255));
        for (int k = 0; k < 3; ++k) {
            const int x = l.byte() % w, y = l.byte() % h, bw = 1 + l.byte() % 32, bh = 1 + l.byte() % 32;
            m(cv::Rect(x, y, std::min(bw, w - x), std::min(bh, h - y))).setTo(cv::Scalar::all(l.byte()));
        }
        return m;
    }
    const std::size_t bytes = m.total() * m.elemSize();
    auto* ziel = m.ptr<std::uint8_t>();
    const std::size_t rest = l.groesse - std::min(l.groesse, l.stelle);
    for (std::size_t i = 0; i < bytes; ++i) ziel[i] = rest ? l.daten[l.stelle + i % rest] : 0;
    if (m.depth() == CV_32F) cv::patchNaNs(m, 0.0);
    return m;
}

double reell(Leser& l) {
    std::uint64_t roh = 0;
    for (int i = 0; i < 8; ++i) roh = roh << 8 | l.byte();
    double d;
    std::memcpy(&d, &roh, sizeof d);
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Leser l{data, size};
    VisualDiffOptions o;
    o.analysis_long_side = 1 + l.byte() % 96;
    o.sensitivity = l.byte() / 200.0 - 0.1;
    o.align = l.byte() % 4 != 0;
    o.min_region_frac = l.byte() % 16 == 0 ? reell(l) : l.byte() / 1000.0;
    std::vector<Bruchbox> boxen(l.byte() % 4);
    for (Bruchbox& b : boxen)
        for (double& v : b) v = l.byte() % 8 == 0 ? reell(l) : l.byte() / 200.0 - 0.1;
    const cv::Mat a = bild(l), b = bild(l);
    for (const VisualChange& c : compare_images(a, b, 0, o, boxen)) {
        if (c.box[0] < 0 || c.box[1] < 0 || c.box[0] >= c.box[2] || c.box[1] >= c.box[3] || c.box[2] > 96 || c.box[3] > 96)
            std::abort();
        if (!(c.score >= 0.0 && c.score <= 1.0) || c.box_frac[2] > 1.0 || c.box_frac[3] > 1.0) std::abort();
    }
    return 0;
}

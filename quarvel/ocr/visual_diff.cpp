// Comparing two page images: alignment, difference mask, regions on the block grid, classing.
#include "quarvel/ocr/visual_diff.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "quarvel/ocr/seitenbild.hpp"

namespace quarvel::ocr {

namespace {

constexpr double SCHIEBUNG_HOECHSTENS = 0.15;   // of the page's height and width
constexpr int SCHAETZSEITE = 256;               // the shift is estimated at no more pixels
constexpr int DREHSUCHSEITE = 360;              // the rotation is searched at no more pixels
constexpr double RESTWERT_GUT = 0.45;           // a shift alone that leaves less needs no turning
constexpr double GROBE_WINKEL[] = {-2.0, -1.5, -1.0, -0.5, 0.5, 1.0, 1.5, 2.0};
constexpr double FEINER_SCHRITT = 0.15;
constexpr double FEINE_SCHRITTE[] = {-2 * FEINER_SCHRITT, -FEINER_SCHRITT, FEINER_SCHRITT, 2 * FEINER_SCHRITT};
constexpr double DIFF_SIGMA = 2.0;
constexpr double REST_SIGMA = 1.5;
constexpr double BLOCK_BELEGT = 0.06;           // share of set pixels that occupies a block
constexpr double IGNORIERT_AB = 0.60;           // share of a region inside the ignore mask
constexpr double TINTENANTEIL = 0.10;           // of the ink sum that tells added from changed

int gerundet(double v) { return static_cast<int>(std::nearbyint(v)); }

// Saturated to 8 bits per channel, then to one grey channel (luma for RGB and RGBA).
cv::Mat grau8(const cv::Mat& bild) {
    cv::Mat acht = bild;
    if (bild.depth() != CV_8U) bild.convertTo(acht, CV_8U);
    const int kanaele = acht.channels();
    if (kanaele == 3 || kanaele == 4) return grau(acht);
    if (kanaele == 1) return acht;
    cv::Mat erster;
    cv::extractChannel(acht, erster, 0);
    return erster;
}

// Scaled to the size: reduction area-weighted, enlargement bilinear.
cv::Mat skaliert(const cv::Mat& arr, cv::Size groesse) {
    if (groesse == arr.size()) return arr;
    cv::Mat aus;
    const bool kleiner = groesse.width <= arr.cols && groesse.height <= arr.rows;
    cv::resize(arr, aus, groesse, 0, 0, kleiner ? cv::INTER_AREA : cv::INTER_LINEAR);
    return aus;
}

// Blurred with a Gaussian of sigma over the array alone; unchanged on failure.
cv::Mat geglaettet(const cv::Mat& arr, double sigma) {
    try {
        cv::Mat aus;
        cv::GaussianBlur(arr, aus, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED);
        return aus;
    } catch (const cv::Exception&) {
        return arr;
    }
}

// Copies of at most DREHSUCHSEITE pixels on the longer side (sizes rounded down, at least 1).
cv::Mat verkleinert(const cv::Mat& arr, int seite) {
    const int laenger = std::max(arr.rows, arr.cols);
    if (laenger <= seite) return arr;
    const double f = static_cast<double>(seite) / laenger;
    return skaliert(arr, cv::Size(std::max(1, static_cast<int>(arr.cols * f)), std::max(1, static_cast<int>(arr.rows * f))));
}

// The mean-free array as 32-bit reals, padded with zeros to the given size.
cv::Mat mittelwertfrei(const cv::Mat& arr, cv::Size groesse) {
    cv::Mat reell;
    arr.convertTo(reell, CV_32F);
    reell -= cv::mean(reell)[0];
    cv::Mat aus;
    cv::copyMakeBorder(reell, aus, 0, groesse.height - arr.rows, 0, groesse.width - arr.cols, cv::BORDER_CONSTANT,
                       cv::Scalar::all(0));
    return aus;
}

// The array less its blur: edges and strokes remain, flat paper and flat areas become 0. In whole
// numbers (the 8-bit blur is exact in fixed point), so that flat paper is exactly 0 and the edge
// weights below are exact sums: where two pages share no edge the weights tie at 0 and the
// alignment keeps what it had, rather than following the rounding of a floating-point blur, which
// differs from one processor's vector instructions to another's.
cv::Mat hochpass(const cv::Mat& arr) {
    cv::Mat acht = arr;
    if (arr.depth() != CV_8U) arr.convertTo(acht, CV_8U);
    cv::Mat weich, kanten;
    cv::GaussianBlur(acht, weich, cv::Size(0, 0), DIFF_SIGMA, DIFF_SIGMA, cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED);
    cv::subtract(acht, weich, kanten, cv::noArray(), CV_32S);
    return kanten;
}

// The old array with what every alignment against it needs, made once: the estimation size and
// scale f, the spectrum of its estimation copy (padded to a size the transform handles quickly;
// the mean-free zeros add nothing) and, when first needed, its edges.
struct Bezug {
    cv::Mat arr;
    double f = 1;
    cv::Size schaetzgroesse, dftgroesse;
    cv::Mat spektrum;
    cv::Mat kanten;

    explicit Bezug(const cv::Mat& a) : arr(a) {
        f = static_cast<double>(SCHAETZSEITE) / std::max(a.rows, a.cols);
        cv::Mat klein = a;
        if (f < 1) {
            schaetzgroesse = cv::Size(std::max(1, static_cast<int>(a.cols * f)), std::max(1, static_cast<int>(a.rows * f)));
            klein = skaliert(a, schaetzgroesse);
        } else {
            f = 1;
            schaetzgroesse = a.size();
        }
        dftgroesse = cv::Size(cv::getOptimalDFTSize(klein.cols), cv::getOptimalDFTSize(klein.rows));
        cv::dft(mittelwertfrei(klein, dftgroesse), spektrum, cv::DFT_COMPLEX_OUTPUT);
    }

    const cv::Mat& kantenbild() {
        if (kanten.empty()) kanten = hochpass(arr);
        return kanten;
    }
};

// The phase correlation of a against b's estimation copy: the inverse transform of their
// normalised cross-power spectrum, whose peak lies at the shift (dy, dx) by which b must move to
// match a (rows and columns past the middle stand for negative shifts).
cv::Mat korrelation(const Bezug& a, const cv::Mat& eb) {
    cv::Mat fb, r;
    cv::dft(mittelwertfrei(eb, a.dftgroesse), fb, cv::DFT_COMPLEX_OUTPUT);
    cv::mulSpectrums(a.spektrum, fb, r, 0, true);
    for (int y = 0; y < r.rows; ++y) {
        cv::Vec2f* z = r.ptr<cv::Vec2f>(y);
        for (int x = 0; x < r.cols; ++x) {
            const float betrag = std::hypot(z[x][0], z[x][1]);
            z[x] /= betrag > 0 ? betrag : 1e-9f;
        }
    }
    cv::Mat k;
    cv::idft(r, k, cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
    return k;
}

// The first largest value of the correlation in row order, as a signed shift.
std::pair<int, int> spitze(const cv::Mat& k) {
    int dy = 0, dx = 0;
    float bester = -std::numeric_limits<float>::infinity();
    for (int y = 0; y < k.rows; ++y) {
        const float* z = k.ptr<float>(y);
        for (int x = 0; x < k.cols; ++x)
            if (z[x] > bester) {
                bester = z[x];
                dy = y;
                dx = x;
            }
    }
    if (dy > k.rows / 2) dy -= k.rows;
    if (dx > k.cols / 2) dx -= k.cols;
    return {dy, dx};
}

// How well the edges of two arrays of one size are in register: the correlation of their
// high-passed central parts (15 % margins left out, where turning fills in white). Content found
// on one page only meets flat paper, whose edges are 0, and so weighs nothing wherever it lies.
double kantengewicht(const cv::Mat& kanten_a, const cv::Mat& kanten_b) {
    const int cy = static_cast<int>(0.15 * kanten_a.rows), cx = static_cast<int>(0.15 * kanten_a.cols);
    const cv::Rect mitte(cx, cy, kanten_a.cols - 2 * cx, kanten_a.rows - 2 * cy);
    return mitte.area() > 0 ? kanten_a(mitte).dot(kanten_b(mitte)) : 0.0;
}

// The shift found at the estimation size is exact only to 1 / f pixels of the full arrays, and a
// page off by one pixel differs along every edge. The shifts within `radius` of (dy, dx) are
// therefore weighed on the full arrays by the correlation of their edges over the central part,
// and the strongest wins (the estimate on equal values). Content found on one page only (a stamp,
// a removed logo) meets flat paper on the other, whose edges are 0, and so weighs nothing.
std::pair<int, int> verfeinert(Bezug& a, const cv::Mat& b, int dy, int dx, int radius) {
    if (radius <= 0) return {dy, dx};
    const int rand = std::max(std::abs(dy), std::abs(dx)) + radius;
    const int rand_y = std::max(rand, static_cast<int>(0.15 * b.rows)), rand_x = std::max(rand, static_cast<int>(0.15 * b.cols));
    if (b.rows - 2 * rand_y <= 0 || b.cols - 2 * rand_x <= 0) return {dy, dx};
    const cv::Mat kb = hochpass(b);
    const cv::Rect mitte(rand_x, rand_y, b.cols - 2 * rand_x, b.rows - 2 * rand_y);
    const cv::Mat fenster = a.kantenbild()(mitte);
    auto gewicht = [&](int y, int x) { return fenster.dot(kb(mitte - cv::Point(x, y))); };
    std::pair<int, int> bester{dy, dx};
    double bestwert = gewicht(dy, dx);
    for (int y = dy - radius; y <= dy + radius; ++y)
        for (int x = dx - radius; x <= dx + radius; ++x)
            if (const double w = gewicht(y, x); w > bestwert) {
                bestwert = w;
                bester = {y, x};
            }
    return bester;
}

// b moved by (dy, dx) on a white array of its size.
cv::Mat verschoben(const cv::Mat& b, int dy, int dx) {
    cv::Mat aus(b.size(), b.type(), cv::Scalar::all(255));
    const int breite = b.cols - std::abs(dx), hoehe = b.rows - std::abs(dy);
    if (breite <= 0 || hoehe <= 0) return aus;
    b(cv::Rect(std::max(0, -dx), std::max(0, -dy), breite, hoehe))
        .copyTo(aus(cv::Rect(std::max(0, dx), std::max(0, dy), breite, hoehe)));
    return aus;
}

// _align_translation against a prepared old array.
cv::Mat ausgerichtet(Bezug& a, const cv::Mat& b) {
    try {
        if (a.arr.empty() || b.empty() || a.arr.size() != b.size()) return b;
        const auto [spitze_y, spitze_x] = spitze(korrelation(a, skaliert(b, a.schaetzgroesse)));
        const auto [dy, dx] = verfeinert(a, b, gerundet(spitze_y / a.f), gerundet(spitze_x / a.f),
                                         a.f < 1 ? static_cast<int>(std::ceil(0.5 / a.f)) : 0);
        if ((dy == 0 && dx == 0) || std::abs(dy) > SCHIEBUNG_HOECHSTENS * b.rows ||
            std::abs(dx) > SCHIEBUNG_HOECHSTENS * b.cols)
            return b;
        return verschoben(b, dy, dx);
    } catch (const cv::Exception&) {
        return b;
    }
}

}  // namespace

cv::Mat _to_gray_array(const cv::Mat& image, int long_side) {
    cv::Mat g = grau8(image);
    const int laenger = std::max(g.rows, g.cols);
    const int seite = std::max(1, long_side);
    if (laenger <= seite) return g;
    const double f = static_cast<double>(seite) / laenger;
    return skaliert(g, cv::Size(std::max(1, gerundet(g.cols * f)), std::max(1, gerundet(g.rows * f))));
}

std::pair<cv::Mat, cv::Mat> _match_shapes(const cv::Mat& a, const cv::Mat& b) {
    const int h = std::min(a.rows, b.rows), w = std::min(a.cols, b.cols);
    auto mitte = [&](const cv::Mat& m) { return m(cv::Rect((m.cols - w) / 2, (m.rows - h) / 2, w, h)); };
    return {mitte(a), mitte(b)};
}

cv::Mat _align_translation(const cv::Mat& a, const cv::Mat& b) {
    try {
        if (a.empty() || b.empty() || a.size() != b.size()) return b;
        Bezug bezug(a);
        return ausgerichtet(bezug, b);
    } catch (const cv::Exception&) {
        return b;
    }
}

cv::Mat _rotate_arr(const cv::Mat& arr, double degrees) {
    if (!(std::abs(degrees) >= 0.001)) return arr;
    try {
        return gedreht(arr, degrees);
    } catch (const cv::Exception&) {
        return arr;
    }
}

double _residual_central(const cv::Mat& a, const cv::Mat& b) {
    const int h = std::min(a.rows, b.rows), w = std::min(a.cols, b.cols);
    const int cy = static_cast<int>(0.15 * h), cx = static_cast<int>(0.15 * w);
    if (h - 2 * cy <= 0 || w - 2 * cx <= 0) return std::numeric_limits<double>::infinity();
    const cv::Rect mitte(cx, cy, w - 2 * cx, h - 2 * cy);
    cv::Mat unterschied;
    cv::absdiff(geglaettet(a(mitte), REST_SIGMA), geglaettet(b(mitte), REST_SIGMA), unterschied);
    return cv::mean(unterschied)[0];
}

cv::Mat _align_rigid(const cv::Mat& a, const cv::Mat& b) {
    if (a.empty() || b.empty() || a.size() != b.size()) return b;
    try {
        Bezug voll(a);
        cv::Mat geschoben = ausgerichtet(voll, b);
        const double rest = _residual_central(a, geschoben);
        if (rest < RESTWERT_GUT) return geschoben;

        Bezug klein(verkleinert(a, DREHSUCHSEITE));
        const cv::Mat klein_b = verkleinert(b, DREHSUCHSEITE);
        auto wert = [&](double winkel) {
            return _residual_central(klein.arr, ausgerichtet(klein, _rotate_arr(klein_b, winkel)));
        };
        double bester = 0.0, bestwert = wert(0.0);
        auto versuchen = [&](double winkel) {
            const double w = wert(winkel);
            if (w < bestwert) {
                bester = winkel;
                bestwert = w;
            }
        };
        for (double winkel : GROBE_WINKEL) versuchen(winkel);
        if (bester != 0.0) {
            const double grob = bester;
            for (double schritt : FEINE_SCHRITTE) versuchen(grob + schritt);
        }
        if (std::abs(bester) < 0.001) return geschoben;
        // The residual that chose the angle also falls when content found on one page only (a
        // stamp at the foot of the page) is carried out of the central part, so a page turned for
        // that reason would show its whole text as changed. The turn is taken only when it brings
        // the edges both pages share into better register than the shift alone; and as the shift
        // on the small copies is whole only to almost three pixels of the full arrays, which weighs
        // as much as a tenth of a degree, the angle's two fine neighbours are weighed with it.
        cv::Mat gewaehlt = geschoben;
        double gewaehlt_gewicht = kantengewicht(voll.kantenbild(), hochpass(geschoben));
        for (double winkel : {bester, bester - FEINER_SCHRITT, bester + FEINER_SCHRITT}) {
            if (std::abs(winkel) < 0.001) continue;
            cv::Mat versuch = ausgerichtet(voll, _rotate_arr(b, winkel));
            if (const double g = kantengewicht(voll.kantenbild(), hochpass(versuch)); g > gewaehlt_gewicht) {
                gewaehlt = std::move(versuch);
                gewaehlt_gewicht = g;
            }
        }
        return gewaehlt;
    } catch (const cv::Exception&) {
        return b;
    }
}

cv::Mat _diff_mask(const cv::Mat& a, const cv::Mat& b, double sensitivity) {
    const double s = std::isnan(sensitivity) ? 0.0 : std::clamp(sensitivity, 0.0, 1.0);
    const double schwelle = 70.0 - 60.0 * s;
    cv::Mat unterschied;
    cv::absdiff(geglaettet(a, DIFF_SIGMA), geglaettet(b, DIFF_SIGMA), unterschied);
    // Whole grey levels: at least the threshold is more than its ceiling minus one.
    cv::Mat maske = unterschied > std::ceil(schwelle) - 1;
    if (cv::countNonZero(maske) == 0) return {};
    try {
        const cv::Mat kern = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
        cv::Mat geoeffnet;
        cv::morphologyEx(maske, geoeffnet, cv::MORPH_OPEN, kern);
        return geoeffnet;
    } catch (const cv::Exception&) {
        return maske;
    }
}

std::vector<Pixelbox> _label_blocks(const cv::Mat& mask, int block) {
    const int h = mask.rows, w = mask.cols;
    block = std::max(1, block);
    const int zeilen = (h + block - 1) / block, spalten = (w + block - 1) / block;
    cv::Mat summen;
    cv::integral(mask != 0, summen, CV_32S);
    std::vector<char> belegt(static_cast<std::size_t>(zeilen) * spalten, 0);
    for (int r = 0; r < zeilen; ++r)
        for (int c = 0; c < spalten; ++c) {
            const int y0 = r * block, x0 = c * block, y1 = std::min(h, y0 + block), x1 = std::min(w, x0 + block);
            const int gesetzt = (summen.at<int>(y1, x1) - summen.at<int>(y0, x1) - summen.at<int>(y1, x0) +
                                 summen.at<int>(y0, x0)) /
                                255;
            belegt[static_cast<std::size_t>(r) * spalten + c] =
                static_cast<double>(gesetzt) / ((y1 - y0) * (x1 - x0)) >= BLOCK_BELEGT;
        }

    // Union-find over the blocks with path halving; the second root goes under the first.
    std::vector<std::size_t> eltern(belegt.size());
    std::iota(eltern.begin(), eltern.end(), std::size_t{0});
    auto wurzel = [&](std::size_t i) {
        while (eltern[i] != i) {
            eltern[i] = eltern[eltern[i]];
            i = eltern[i];
        }
        return i;
    };
    auto vereinen = [&](std::size_t erster, std::size_t zweiter) {
        const std::size_t a = wurzel(erster), b = wurzel(zweiter);
        if (a != b) eltern[b] = a;
    };
    auto ist_belegt = [&](int r, int c) {
        return r >= 0 && c >= 0 && r < zeilen && c < spalten && belegt[static_cast<std::size_t>(r) * spalten + c];
    };
    for (int r = 0; r < zeilen; ++r)
        for (int c = 0; c < spalten; ++c) {
            if (!ist_belegt(r, c)) continue;
            const std::size_t i = static_cast<std::size_t>(r) * spalten + c;
            for (const auto& [dr, dc] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1}, std::pair{1, -1}})
                if (ist_belegt(r + dr, c + dc)) vereinen(i, static_cast<std::size_t>(r + dr) * spalten + c + dc);
        }

    // Bounding boxes in block units, in the order of each component's first block.
    std::vector<std::array<int, 4>> kaesten;  // first column, first row, last column, last row
    std::vector<int> nummer(belegt.size(), -1);
    for (int r = 0; r < zeilen; ++r)
        for (int c = 0; c < spalten; ++c) {
            if (!ist_belegt(r, c)) continue;
            int& n = nummer[wurzel(static_cast<std::size_t>(r) * spalten + c)];
            if (n < 0) {
                n = static_cast<int>(kaesten.size());
                kaesten.push_back({c, r, c, r});
            }
            auto& k = kaesten[static_cast<std::size_t>(n)];
            k = {std::min(k[0], c), std::min(k[1], r), std::max(k[2], c), std::max(k[3], r)};
        }
    std::vector<Pixelbox> regionen;
    regionen.reserve(kaesten.size());
    for (const auto& k : kaesten)
        regionen.push_back({k[0] * block, k[1] * block, std::min(w, (k[2] + 1) * block), std::min(h, (k[3] + 1) * block)});
    return regionen;
}

cv::Mat _build_ignore_mask(const std::vector<Bruchbox>& boxes, int h, int w, int wachstum) {
    cv::Mat maske(h, w, CV_8U, cv::Scalar::all(0));
    // Cut to whole pixels (fractions dropped) and clipped to the array.
    auto pixel = [](double v, int grenze) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(grenze))); };
    for (const Bruchbox& b : boxes) {
        if (!std::all_of(b.begin(), b.end(), [](double v) { return std::isfinite(v); })) continue;
        const int x0 = pixel(b[0] * w - wachstum, w), y0 = pixel(b[1] * h - wachstum, h);
        const int x1 = pixel(b[2] * w + wachstum, w), y1 = pixel(b[3] * h + wachstum, h);
        if (x1 > x0 && y1 > y0) maske(cv::Rect(x0, y0, x1 - x0, y1 - y0)).setTo(255);
    }
    return maske;
}

std::pair<std::string, double> _classify(const cv::Mat& a, const cv::Mat& b, const Pixelbox& region) {
    const cv::Rect r(region[0], region[1], region[2] - region[0], region[3] - region[1]);
    if (r.width <= 0 || r.height <= 0) return {"changed", 0.0};
    const double tinte_a = 255.0 - cv::mean(a(r))[0], tinte_b = 255.0 - cv::mean(b(r))[0];
    const double d = tinte_b - tinte_a;
    const double nenner = std::max(1.0, tinte_a + tinte_b);
    const double score = std::min(1.0, std::abs(d) / 128.0);
    if (d > TINTENANTEIL * nenner) return {"added", score};
    if (d < -TINTENANTEIL * nenner) return {"removed", score};
    return {"changed", score};
}

std::vector<VisualChange> compare_images(const cv::Mat& old_img, const cv::Mat& new_img, int page_index,
                                         const VisualDiffOptions& options,
                                         const std::vector<Bruchbox>& ignore_boxes_frac) {
    if (old_img.empty() || new_img.empty()) return {};
    auto [a, b] = _match_shapes(_to_gray_array(old_img, options.analysis_long_side),
                                _to_gray_array(new_img, options.analysis_long_side));
    if (options.align) b = _align_rigid(a, b);
    const cv::Mat maske = _diff_mask(a, b, options.sensitivity);
    if (maske.empty()) return {};

    const int h = a.rows, w = a.cols;
    const double anteil = std::isfinite(options.min_region_frac) ? options.min_region_frac : 0.0;
    const double kante = std::clamp(anteil * std::max(h, w), 0.0, static_cast<double>(std::max(h, w)));
    const int min_edge = std::max(4, gerundet(kante));
    const int block = std::clamp(min_edge / 3, 3, 24);
    const cv::Mat ignoriert =
        ignore_boxes_frac.empty() ? cv::Mat() : _build_ignore_mask(ignore_boxes_frac, h, w, min_edge);

    std::vector<VisualChange> befunde;
    for (const Pixelbox& region : _label_blocks(maske, block)) {
        const int rw = region[2] - region[0], rh = region[3] - region[1];
        if (rw < min_edge && rh < min_edge) continue;
        if (!ignoriert.empty()) {
            const cv::Rect r(region[0], region[1], rw, rh);
            if (cv::countNonZero(ignoriert(r)) >= IGNORIERT_AB * r.area()) continue;
        }
        auto [kind, score] = _classify(a, b, region);
        VisualChange c;
        c.page_index = page_index;
        c.box = region;
        c.box_frac = {static_cast<double>(region[0]) / w, static_cast<double>(region[1]) / h,
                      static_cast<double>(region[2]) / w, static_cast<double>(region[3]) / h};
        c.kind = std::move(kind);
        c.score = std::nearbyint(score * 1000.0) / 1000.0;
        befunde.push_back(std::move(c));
    }
    auto flaeche = [](const Pixelbox& p) { return static_cast<long>(p[2] - p[0]) * (p[3] - p[1]); };
    std::stable_sort(befunde.begin(), befunde.end(), [&](const VisualChange& x, const VisualChange& y) {
        if (x.score != y.score) return x.score > y.score;
        return flaeche(x.box) > flaeche(y.box);
    });
    return befunde;
}

}  // namespace quarvel::ocr

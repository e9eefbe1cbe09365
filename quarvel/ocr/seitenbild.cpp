/*
 * Renders PDF pages to images and prepares such images for Tesseract. A render or page query takes
 * the one render lock, picks the caller's document or one from a small cache, and works on it
 * while the lock is held; the cache has no lock of its own and relies on that one. A failure to
 * open the document becomes an empty answer (false, nothing or 0) instead of an exception. The
 * preparation works on plain matrices without the lock, in a fixed order: grey, contrast stretch,
 * deskew, sharpening.
 */
#include "quarvel/ocr/seitenbild.hpp"

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "quarvel/frame/diag.hpp"
#include "quarvel/ocr/ocrwort.hpp"
#include "quarvel/plattform/procutil.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {

namespace {

struct Dokumentcache {
    std::vector<std::pair<std::string, std::shared_ptr<pdf::Dokument>>> eintraege;  // in insertion order
};

Dokumentcache& cache() {
    static Dokumentcache c;
    return c;
}

std::string absolut(const fs::path& path) {
    std::error_code ec;
    fs::path a = fs::absolute(path, ec);
    return ec ? path.string() : a.string();
}

// Only while holding the render lock.
std::shared_ptr<pdf::Dokument> gecacht(const fs::path& path) {
    Dokumentcache& c = cache();
    const std::string pfad = absolut(path);
    // The key follows the file's signature, so a changed file misses the cache and is opened anew;
    // without a signature the absolute path alone is the key.
    const std::string key = _ocr_file_sig(path).value_or(pfad);
    for (auto& [k, d] : c.eintraege)
        if (k == key) return d;
    // Older states of the same file go.
    const std::string vorsilbe = pfad + ":";
    std::erase_if(c.eintraege, [&](const auto& e) { return e.first.rfind(vorsilbe, 0) == 0; });
    // When opening throws, nothing is inserted, but older states of the file are already gone from
    // the cache.
    auto doc = std::make_shared<pdf::Dokument>(pdf::Dokument::oeffnen(path));
    // A hit does not move its entry, so the loop below drops the document opened first, not the
    // one unused for longest.
    c.eintraege.emplace_back(key, doc);
    while (c.eintraege.size() > _PDFIUM_DOC_CACHE_MAX) c.eintraege.erase(c.eintraege.begin());
    return doc;
}

// The given document, or the cached one (opened when needed); only under the render lock.
const pdf::Dokument* dokument(const fs::path& path, const pdf::Dokument* doc, std::shared_ptr<pdf::Dokument>& halter) {
    if (doc) return doc;
    halter = gecacht(path);
    return halter.get();
}

// Sums the squared change in dark pixels (below 128) from row to row. Level text lines give sharp
// jumps: counts 0, 10, 0 yield 100 + 100 = 200, while the same ink smeared to 3, 4, 3 yields only
// 1 + 1 = 2. _deskew_gray looks for the angle with the largest value.
double profilwert(const cv::Mat& bild) {
    double summe = 0;
    double vorher = 0;
    for (int y = 0; y < bild.rows; ++y) {
        const std::uint8_t* zeile = bild.ptr<std::uint8_t>(y);
        int dunkel = 0;
        for (int x = 0; x < bild.cols; ++x) dunkel += zeile[x] < 128 ? 1 : 0;
        if (y > 0) summe += (dunkel - vorher) * (dunkel - vorher);
        vorher = dunkel;
    }
    return summe;
}

// The contrast stretch of the preparation: cut the darkest `unten` and the lightest `oben`
// percent of the pixels from the histogram, then map the remaining range onto 0..255.
cv::Mat kontrast(const cv::Mat& grau_bild, int unten, int oben) {
    std::array<long long, 256> h{};
    for (int y = 0; y < grau_bild.rows; ++y) {
        const std::uint8_t* z = grau_bild.ptr<std::uint8_t>(y);
        for (int x = 0; x < grau_bild.cols; ++x) ++h[z[x]];
    }
    long long n = 0;
    for (long long v : h) n += v;
    // Integer division: at 1 percent, an image of fewer than 100 pixels loses nothing.
    long long schnitt = n * unten / 100;
    for (int lo = 0; lo < 256 && schnitt > 0; ++lo) {
        const long long weg = std::min(schnitt, h[lo]);
        h[lo] -= weg;
        schnitt -= weg;
    }
    // With 1000 pixels and 1 percent, 10 pixels go: if value 255 holds 4 and 254 holds 20, 255 is
    // emptied, 254 keeps 14, and the upper end becomes 254.
    schnitt = n * oben / 100;
    for (int hi = 255; hi >= 0 && schnitt > 0; --hi) {
        const long long weg = std::min(schnitt, h[hi]);
        h[hi] -= weg;
        schnitt -= weg;
    }
    int lo = 0, hi = 255;
    while (lo < 256 && h[lo] == 0) ++lo;
    while (hi >= 0 && h[hi] == 0) --hi;
    // A single remaining grey value, or an empty histogram (lo 256, hi -1), has no range to
    // stretch and would break the division below.
    if (hi <= lo) return grau_bild.clone();
    cv::Mat lut(1, 256, CV_8U);
    const double skala = 255.0 / (hi - lo);
    const double versatz = -lo * skala;
    // For lo 100 and hi 151 the scale is 5 and the offset -500: 120 becomes 100, 90 gives -50 and
    // is clamped to 0, 160 gives 300 and is clamped to 255.
    for (int i = 0; i < 256; ++i) {
        const int v = static_cast<int>(i * skala + versatz);
        lut.at<std::uint8_t>(i) = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    }
    cv::Mat aus;
    cv::LUT(grau_bild, lut, aus);
    return aus;
}

cv::Mat unscharf_maskieren(const cv::Mat& bild, double radius, int prozent, int schwelle) {
    cv::Mat weich;
    // A size of (0, 0) lets OpenCV derive the kernel size from `radius`, which serves as the
    // sigma.
    cv::GaussianBlur(bild, weich, cv::Size(0, 0), radius);
    cv::Mat aus(bild.size(), CV_8U);
    for (int y = 0; y < bild.rows; ++y) {
        const std::uint8_t* a = bild.ptr<std::uint8_t>(y);
        const std::uint8_t* b = weich.ptr<std::uint8_t>(y);
        std::uint8_t* z = aus.ptr<std::uint8_t>(y);
        for (int x = 0; x < bild.cols; ++x) {
            const int diff = a[x] - b[x];
            // Adds the difference from the blurred image, scaled by `prozent`: 100 against a
            // blurred 90 at 120 percent gives 100 + 12 = 112. Differences below the threshold
            // leave the pixel as it is, so faint noise is not amplified.
            z[x] = std::abs(diff) >= schwelle ? static_cast<std::uint8_t>(std::clamp(a[x] + diff * prozent / 100, 0, 255))
                                              : a[x];
        }
    }
    return aus;
}

}  // namespace

// A timed mutex, so that _render_page_rows can wait in slices and ask the stop test in between. It
// is not recursive: code that holds it, row callbacks included, must not call a function here that
// locks it again.
std::timed_mutex& _render_lock() {
    static std::timed_mutex m;
    return m;
}

bool _render_page_rows(const fs::path& path, int page_index, double dpi, const pdf::Dokument* doc, const pdf::Rand& crop,
                       const CancelTest& stop, bool behalten, const std::function<void(cv::Size)>& anfang,
                       const std::function<void(int, const cv::Mat&)>& zeile) {
    std::unique_lock<std::timed_mutex> lock(_render_lock(), std::defer_lock);
    while (!lock.try_lock_for(ABBRUCH_TAKT)) _check_cancel(stop);
    _check_cancel(stop);  // the stop may have come while the lock was taken
    // Declared after the lock, so the reference is given up before the lock is released.
    std::shared_ptr<pdf::Dokument> halter;
    const pdf::Dokument* d = nullptr;
    // Only opening and the page check are caught. The rendering stays outside, so that exceptions
    // from the callbacks reach the caller.
    try {
        d = dokument(path, doc, halter);
        if (page_index < 0 || page_index >= d->seitenzahl()) return false;
    } catch (const std::exception&) {
        return false;
    }
    int breite = 0;
    const pdf::Rasterzeilen ziel{[&](int b, int h) {
                                     breite = b;
                                     anfang(cv::Size(b, h));
                                 },
                                 [&](int y, const std::uint8_t* rgb) {
                                     // Wraps the row without copying. The renderer passes no width
                                     // with a row, so it comes from the preceding start callback;
                                     // the cast only satisfies the matrix constructor, and the
                                     // callback receives the matrix as const.
                                     zeile(y, cv::Mat(1, breite, CV_8UC3, const_cast<std::uint8_t*>(rgb)));
                                 }};
    return d->rendern_zeilen(page_index, dpi, crop, ziel, behalten && doc);
}

std::optional<cv::Mat> render_pdf_page_to_image(const fs::path& path, int page_index, double dpi,
                                                const pdf::Dokument* doc, const pdf::Rand& crop, const CancelTest& stop) {
    cv::Mat bild;
    try {
        // The rows only borrow the renderer's memory and must be copied. If the start callback
        // comes again, create() keeps a buffer of the same size or replaces it, and the repeated
        // rows overwrite the earlier ones.
        if (!_render_page_rows(path, page_index, dpi, doc, crop, stop, false, [&](cv::Size g) { bild.create(g, CV_8UC3); },
                               [&](int y, const cv::Mat& z) { z.copyTo(bild.row(y)); }))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return bild;
}

double _page_height_pt(const fs::path& path, int page_index, const pdf::Dokument* doc) {
    try {
        std::lock_guard<std::timed_mutex> lock(_render_lock());
        std::shared_ptr<pdf::Dokument> halter;
        const pdf::Dokument* d = dokument(path, doc, halter);
        if (page_index < 0 || page_index >= d->seitenzahl()) return 0.0;
        return d->seitengroesse(page_index).second;
    } catch (const std::exception&) {
        return 0.0;
    }
}

int pdf_page_count(const fs::path& path, const pdf::Dokument* doc) {
    try {
        std::lock_guard<std::timed_mutex> lock(_render_lock());
        std::shared_ptr<pdf::Dokument> halter;
        return dokument(path, doc, halter)->seitenzahl();
    } catch (const std::exception&) {
        return 0;
    }
}

void _dokumente_schliessen() {
    std::lock_guard<std::timed_mutex> lock(_render_lock());
    cache().eintraege.clear();
}

std::size_t _dokumente_offen() {
    std::lock_guard<std::timed_mutex> lock(_render_lock());
    return cache().eintraege.size();
}

cv::Mat gedreht(const cv::Mat& bild, double winkel) {
    const cv::Point2f mitte(static_cast<float>(bild.cols - 1) / 2.0f, static_cast<float>(bild.rows - 1) / 2.0f);
    const cv::Mat m = cv::getRotationMatrix2D(mitte, winkel, 1.0);
    cv::Mat aus;
    cv::warpAffine(bild, aus, m, bild.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    return aus;
}

// A single-channel image comes back as it is and shares its pixels with the argument, so writing
// into the result would change the input too. Four channels are read as RGBA.
cv::Mat grau(const cv::Mat& image) {
    if (image.channels() == 1) return image;
    cv::Mat g;
    cv::cvtColor(image, g, image.channels() == 4 ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGB2GRAY);
    return g;
}

double _img_ink_ratio(const cv::Mat& image) {
    try {
        if (image.empty()) return 0.0;
        const cv::Mat g = grau(image);
        const int tinte = cv::countNonZero(g < INK_SCHWELLE);
        return static_cast<double>(tinte) / static_cast<double>(g.total());
    } catch (const std::exception&) {
        return 1.0;
    }
}

std::pair<cv::Mat, double> _deskew_gray(const cv::Mat& gray) {
    try {
        const int w = gray.cols, h = gray.rows;
        const int m = std::max(w, h);
        cv::Mat arbeit = gray;
        if (m > 900) {
            // The search runs on a reduced copy for speed: 2480 x 3508 becomes 636 x 900. The
            // lower bound of 1 matters for very narrow images, where 5000 x 3 would otherwise get
            // a height of 0.
            const int bw = std::max(1, w * 900 / m), bh = std::max(1, h * 900 / m);
            cv::resize(gray, arbeit, cv::Size(bw, bh), 0, 0, cv::INTER_AREA);
        }
        double bester = 0.0, bestwert = 0.0;
        bool erster = true;
        for (int i = 0; i <= 12; ++i) {
            const double winkel = -3.0 + 0.5 * i;
            const double wert = profilwert(gedreht(arbeit, winkel));
            if (erster || wert > bestwert) {
                bester = winkel;
                bestwert = wert;
                erster = false;
            }
        }
        // With steps of 0.5 degrees only the angle 0.0 falls below this limit. The grey image is
        // then returned without resampling, sharing its pixels.
        if (std::abs(bester) < 0.25) return {gray, 0.0};
        // Turns the full-size input, not the reduced copy, so the result is resampled only once.
        return {gedreht(gray, bester), bester};
    } catch (const std::exception&) {
        return {gray, 0.0};
    }
}

std::pair<cv::Mat, double> _preprocess_for_ocr(const cv::Mat& image, bool allow_deskew) {
    cv::Mat g;
    try {
        g = grau(image);
        cv::Mat bild = kontrast(g, 0, 1);
        double winkel = 0.0;
        if (allow_deskew && bild.rows >= _DESKEW_MIN_HEIGHT_PX) std::tie(bild, winkel) = _deskew_gray(bild);
        // Sharpening has its own handler: if it fails, `bild` still holds the stretched and
        // possibly deskewed image, and the angle returned still matches it.
        try {
            bild = unscharf_maskieren(bild, 1.2, 120, 2);
        } catch (const std::exception&) {
            stille_ausnahme("ocr._preprocess_for_ocr:919");
        }
        return {bild, winkel};
    } catch (const std::exception&) {
        return {g.empty() ? image : g, 0.0};
    }
}

}  // namespace quarvel::ocr

/*
 * Classifies PDFs by their extracted text and images, and turns pages into grey images and
 * recognised words for comparing scans. The two PDF tests look in a shared, mutex-guarded cache
 * first, open the document on a miss and store the answer under the file's signature. Both page
 * renderers go through one row-by-row routine, which builds the grey image and, on request, keeps
 * the RGB rows or tests them for colour. Word recognition is a separate step that takes such a
 * grey image from its caller.
 */
#include "quarvel/ocr/scan_compare.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "quarvel/base/pfad.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/ocr/erkennung.hpp"
#include "quarvel/ocr/seitenbild.hpp"
#include "quarvel/ocr/sprachwahl.hpp"
#include "quarvel/reading/pdf_seiten.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {

namespace {

// The one mutex guards both maps. Scan answers are keyed by signature and limit together, because
// the same file can pass with one limit and fail with another.
struct Testcaches {
    std::mutex sperre;
    std::map<std::pair<std::string, int>, bool> gescannt;
    std::map<std::string, bool> erkennungstext;
};

Testcaches& caches() {
    static Testcaches c;
    return c;
}

bool ist_pdf_name(const fs::path& path) { return kleine_endung(path) == ".pdf"; }

}  // namespace

bool is_scanned_pdf(const fs::path& path, int limit) {
    if (!ist_pdf_name(path)) return false;
    // Without a signature both the lookup and the store are skipped, so the PDF is examined afresh
    // on each call.
    const auto sig = _ocr_file_sig(path);
    Testcaches& c = caches();
    if (sig) {
        // The lock covers the lookup alone and is not held while the PDF is read. Two threads may
        // therefore examine the same file at once, and each then stores its answer.
        std::lock_guard<std::mutex> lock(c.sperre);
        if (auto it = c.gescannt.find({*sig, limit}); it != c.gescannt.end()) return it->second;
    }
    bool scan = false;
    try {
        const pdf::Dokument doc = pdf::Dokument::oeffnen(path);
        const int seiten = doc.seitenzahl();
        if (seiten > 0) {
            // Holds until the running sum passes the limit: with limit 40, pages of 15, 20 and 10
            // characters reach 45 and end the loop with false. Pages without any text leave it
            // true.
            scan = true;
            std::size_t summe = 0;
            for (int i = 0; i < std::min(3, seiten) && scan; ++i) {
                summe += reading::pdf_zeichenzahl(doc, i);
                // A negative limit is raised to 0 before the cast, which would otherwise turn it
                // into a huge unsigned number that no sum exceeds.
                if (summe > static_cast<std::size_t>(std::max(0, limit))) scan = false;
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    if (sig) {
        std::lock_guard<std::mutex> lock(c.sperre);
        c.gescannt[{*sig, limit}] = scan;
    }
    return scan;
}

bool traegt_erkennungstext(const fs::path& path) {
    if (!ist_pdf_name(path)) return false;
    const auto sig = _ocr_file_sig(path);
    Testcaches& c = caches();
    if (sig) {
        std::lock_guard<std::mutex> lock(c.sperre);
        if (auto it = c.erkennungstext.find(*sig); it != c.erkennungstext.end()) return it->second;
    }
    bool traegt = false;
    try {
        const pdf::Dokument doc = pdf::Dokument::oeffnen(path);
        const int seiten = std::min(4, doc.seitenzahl());
        int treffer = 0;
        for (int i = 0; i < seiten; ++i) {
            if (reading::pdf_zeichenzahl(doc, i) < 200) continue;
            const auto [breite, hoehe] = doc.seitengroesse(i);
            const double flaeche = breite * hoehe;
            if (flaeche <= 0) continue;
            double bilder = 0;
            // Areas are added up without regard to overlap, so a page image cut into strips still
            // counts: two strips of half a page each reach the full area.
            for (const pdf::Bild& b : doc.seite(i).bilder) bilder += b.width * b.height;
            if (bilder >= 0.9 * flaeche) ++treffer;
        }
        // Of three pages two must qualify, of four also two. The test for pages is needed because
        // 0 * 2 >= 0 would accept an empty document.
        traegt = seiten > 0 && treffer * 2 >= seiten;
    } catch (const std::exception&) {
        // Falls through to the store below, so with a signature the false is remembered, whereas
        // is_scanned_pdf returns early on an exception and stores nothing.
        traegt = false;
    }
    if (sig) {
        std::lock_guard<std::mutex> lock(c.sperre);
        c.erkennungstext[*sig] = traegt;
    }
    return traegt;
}

bool both_scanned(const fs::path& alt, const fs::path& neu) { return is_scanned_pdf(alt) && is_scanned_pdf(neu); }

int _page_count(const fs::path& path, const pdf::Dokument* doc) {
    if (doc) {
        try {
            return doc->seitenzahl();
        } catch (const std::exception&) {
            stille_ausnahme("scan_compare._page_count:312");
        }
    }
    // Reached without a caller's document and also when that document failed to give its count;
    // the file is then opened anew.
    try {
        return pdf::Dokument::oeffnen(path).seitenzahl();
    } catch (const std::exception&) {
        return 0;
    }
}

bool page_counts_match(const fs::path& alt, const fs::path& neu) {
    try {
        const int a = _page_count(alt), b = _page_count(neu);
        return a > 0 && a == b;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// An RGB row whose pixels all hold one value in their three channels, that value written to
// `grau`: the grey OpenCV gives such a pixel (its weights add up to one). False at the first
// pixel with channels apart (`grau` then holds a part of the row).
bool einfarbig_kopiert(const cv::Mat& zeile, std::uint8_t* grau) {
    const std::uint8_t* rgb = zeile.ptr<std::uint8_t>(0);
    for (int x = 0; x < zeile.cols; ++x, rgb += 3) {
        if (rgb[0] != rgb[1] || rgb[0] != rgb[2]) return false;
        grau[x] = rgb[0];
    }
    return true;
}

// The page rendered row by row into its grey image `g`; with `farbe` its RGB rows are kept too,
// with `ohne` it is noted whether no row has colour. False when the page cannot be rendered.
// A scan in grey comes as rows of equal channels: those are copied, not converted (a converter's
// call per row costs more than the row).
bool zeilenweise_grau(const fs::path& path, int index, const pdf::Dokument* doc, const CancelTest& stop, cv::Mat& g,
                      cv::Mat* farbe, bool* ohne) {
    try {
        return _render_page_rows(
            path, index, _DPI, doc, {}, stop, true,
            [&](cv::Size groesse) {
                // Allocates the targets, so the size must arrive before the first row is written.
                g.create(groesse, CV_8UC1);
                if (farbe) farbe->create(groesse, CV_8UC3);
                if (ohne) *ohne = true;
            },
            [&](int y, const cv::Mat& zeile) {
                if (!einfarbig_kopiert(zeile, g.ptr<std::uint8_t>(y))) {
                    // A header onto row y of `g`: size and type already fit, so the conversion
                    // writes straight into the page and overwrites what the failed copy left
                    // there.
                    cv::Mat grau_zeile = g.row(y);
                    cv::cvtColor(zeile, grau_zeile, cv::COLOR_RGB2GRAY);
                    // Rows with equal channels never get here, as they cannot hold colour. Once
                    // one row has failed, the short circuit spares the later ones the test.
                    if (ohne) *ohne = *ohne && ohne_farbe(zeile);
                }
                if (farbe) zeile.copyTo(farbe->row(y));
            });
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::pair<std::optional<cv::Mat>, std::optional<cv::Mat>> _page_gray(const fs::path& path, int index,
                                                                     const pdf::Dokument* doc, bool farbe, const CancelTest& stop) {
    cv::Mat g, f;
    // A failed rendering may leave `g` partly filled, so neither image is handed out.
    if (!zeilenweise_grau(path, index, doc, stop, g, farbe ? &f : nullptr, nullptr)) return {std::nullopt, std::nullopt};
    if (!farbe) return {std::move(g), std::nullopt};
    return {std::move(g), std::move(f)};
}

std::optional<std::pair<cv::Mat, bool>> _page_gray_farbtest(const fs::path& path, int index, const pdf::Dokument* doc,
                                                             const CancelTest& stop) {
    cv::Mat g;
    bool grau = true;
    if (!zeilenweise_grau(path, index, doc, stop, g, nullptr, &grau)) return std::nullopt;
    return std::pair{std::move(g), grau};
}

// Sixteen pixels at a time: every page of a scan without colour is read to its end.
bool ohne_farbe(const cv::Mat& rgb) {
    if (rgb.empty() || rgb.type() != CV_8UC3) return false;
    for (int y = 0; y < rgb.rows; ++y) {
        const cv::Vec3b* z = rgb.ptr<cv::Vec3b>(y);
        int x = 0;
#if CV_SIMD128
        const cv::v_uint8x16 rauschen = cv::v_setall_u8(FARBRAUSCHEN);
        for (; x + 16 <= rgb.cols; x += 16) {
            cv::v_uint8x16 r, g, b;
            cv::v_load_deinterleave(z[x].val, r, g, b);
            // The spread per pixel is its largest channel less its smallest, which cannot wrap
            // below zero in unsigned bytes. A pixel of 120, 124, 130 spreads by 10, over the 8
            // allowed, and ends the search.
            if (cv::v_check_any(cv::v_max(cv::v_max(r, g), b) - cv::v_min(cv::v_min(r, g), b) > rauschen)) return false;
        }
#endif
        // Takes the pixels left after the blocks of sixteen, such as the last 4 of a row of 100,
        // or the whole row where no SIMD is compiled in.
        for (; x < rgb.cols; ++x) {
            const int r = z[x][0], g = z[x][1], b = z[x][2];
            if (std::max({r, g, b}) - std::min({r, g, b}) > FARBRAUSCHEN) return false;
        }
    }
    return true;
}

Woerter _page_words(const cv::Mat& grau_bild, std::string_view lang, std::string_view ui_hint,
                    const CancelTest& should_cancel, double drehung, const fs::path& datei) {
    try {
        // The interface hint chooses the languages only when `lang` is empty or "auto"; any other
        // value is passed on unchanged.
        const std::string sprache = lang.empty() || lang == "auto"
                                        ? _combo_tess_langs(hinweis_oder_de(ui_hint))
                                        : std::string(lang);
        // Read as scanned, the words turned onto the level page.
        return _woerter_wie_gescannt(grau_bild, sprache, _DPI, 1.0, drehung, datei, should_cancel);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace quarvel::ocr

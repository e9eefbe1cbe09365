/*
 * Reads pages and regions of a PDF into positioned words or plain text. Each request looks in the
 * result cache first; otherwise the page is rendered and recognised at OCR_RENDER_DPI, and a poor
 * result with enough ink brings a second try at OCR_DPI_HIGH, kept only when it yields more.
 * Results that are not empty are cached. The reading of many pages decides the language first,
 * then spreads the pages over worker threads that call the single-page functions. Regions of one
 * page share a kept rendering.
 */
#include "quarvel/ocr/ocr.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/ocr/ergebniscache.hpp"
#include "quarvel/ocr/erkennung.hpp"
#include "quarvel/ocr/paragraphzeichen.hpp"
#include "quarvel/ocr/seitenbild.hpp"
#include "quarvel/ocr/sprachwahl.hpp"
#include "quarvel/ocr/tesseract_programm.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {

namespace {

bool automatisch(std::string_view lang) { return lang.empty() || lang == "auto"; }

struct Lesung {
    Woerter woerter;
    double hoehe = 0.0;
    double tinte = 0.0;
};

// One reading of a page at a resolution.
Lesung seite_lesen(const fs::path& path, int page, double dpi, const std::string& sprache, const pdf::Dokument* doc,
                   const CancelTest& should_cancel) {
    Lesung l;
    const std::optional<cv::Mat> bild = render_pdf_page_to_image(path, page, dpi, doc, {}, should_cancel);
    if (!bild) return l;
    l.hoehe = _page_height_pt(path, page, doc);
    if (l.hoehe == 0) l.hoehe = bild->rows * 72.0 / dpi;
    _check_cancel(should_cancel);
    // Read as a scan is read in the scan comparison, so that both roads keep the same words.
    const cv::Mat g = grau(*bild);
    const double scale = 72.0 / dpi;
    l.woerter = _woerter_wie_gescannt(g, sprache, static_cast<int>(dpi), scale, 0.0, {}, should_cancel);
    // English is the second choice when the language gives no words, unless it was already part of
    // the string, as in "deu+eng".
    if (l.woerter.empty() && _resolve_tess(sprache).find("eng") == std::string::npos) {
        _check_cancel(should_cancel);
        l.woerter = _woerter_wie_gescannt(g, "eng", static_cast<int>(dpi), scale, 0.0, {}, should_cancel);
    }
    l.tinte = _img_ink_ratio(*bild);
    return l;
}

// The kept region image: one rendered page (or the finding that rendering it failed).
struct Regionsbild {
    std::mutex sperre;
    std::optional<std::tuple<std::string, int, double>> key;
    std::optional<cv::Mat> bild;
};

Regionsbild& regionsbild() {
    static Regionsbild r;
    return r;
}

std::optional<cv::Mat> seite_fuer_regionen(const fs::path& path, int page, double dpi, const pdf::Dokument* doc) {
    std::error_code ec;
    const std::string datei = _ocr_file_sig(path).value_or(fs::absolute(path, ec).string());
    const auto key = std::make_tuple(datei, page, dpi);
    Regionsbild& r = regionsbild();
    {
        // The lock is not held while rendering, so other threads can use the kept image meanwhile;
        // two threads asking for the same new page may both render it, and the last one stored
        // stays. A kept empty image is returned as well, which avoids rendering a failing page
        // again.
        std::lock_guard<std::mutex> lock(r.sperre);
        if (r.key == key) return r.bild;
    }
    std::optional<cv::Mat> bild = render_pdf_page_to_image(path, page, dpi, doc);
    std::lock_guard<std::mutex> lock(r.sperre);
    r.key = key;
    // The copy shares its pixels by reference count, so it stays valid for its holder after
    // another page takes the slot, but nobody may write into it; region_lesen therefore clones its
    // crop.
    r.bild = bild;
    return bild;
}

struct Regionslesung {
    Woerter woerter;
    std::optional<double> tinte;  // of the 300-dpi crop, when one was cut
};

Regionslesung region_lesen(const fs::path& path, int page, const Region& b, double dpi, const std::string& sprache,
                           const pdf::Dokument* doc, const CancelTest& should_cancel) {
    Regionslesung l;
    const std::optional<cv::Mat> seite = seite_fuer_regionen(path, page, dpi, doc);
    if (!seite) return l;
    const double s = dpi / 72.0;
    // The region comes in points: at 300 dpi a left edge of 72 becomes pixel 300. The edges are
    // cut to the picture, and a region wholly outside it gives a width or height of zero or less,
    // which the test below turns away before cv::Rect is built.
    const int links = std::max(0, static_cast<int>(b[0] * s)), oben = std::max(0, static_cast<int>(b[1] * s));
    const int rechts = std::min(static_cast<int>(b[2] * s), seite->cols);
    const int unten = std::min(static_cast<int>(b[3] * s), seite->rows);
    if (rechts - links < REGION_MINDESTMASS || unten - oben < REGION_MINDESTMASS) return l;
    const cv::Mat ausschnitt = (*seite)(cv::Rect(links, oben, rechts - links, unten - oben)).clone();
    if (dpi == OCR_RENDER_DPI) l.tinte = _img_ink_ratio(ausschnitt);
    const double scale = 72.0 / dpi;
    Vorbereitung v;
    std::tie(v.bild, v.winkel) = _preprocess_for_ocr(ausschnitt, true);
    v.dpi = static_cast<int>(dpi);
    l.woerter = _tesseract_words(ausschnitt, sprache, scale, {}, {}, {}, &v);
    if (l.woerter.empty() && _resolve_tess(sprache).find("eng") == std::string::npos) {
        _check_cancel(should_cancel);
        l.woerter = _tesseract_words(ausschnitt, "eng", scale, {}, {}, {}, &v);
    }
    // The boxes are relative to the crop; adding the region's corner puts them on the page, so x0
    // = 10 in a region starting at 72 becomes 82. ymid follows from the moved edges.
    for (OcrWord& w : l.woerter) {
        w.x0 += b[0];
        w.x1 += b[0];
        w.top += b[1];
        w.bottom += b[1];
        w.ymid = (w.top + w.bottom) / 2.0;
    }
    return l;
}

// Cuts the fraction off, so corners of 72.2 and 72.9 both enter the key as 72. The value must be
// finite, which the caller tests first.
std::string ganz(double v) { return std::to_string(static_cast<long long>(v)); }

}  // namespace

std::pair<Woerter, double> ocr_pdf_page_words(const fs::path& path, int page_index, std::string_view lang,
                                              std::string_view ui_hint, const pdf::Dokument* doc,
                                              const CancelTest& should_cancel) {
    const auto key = _ocr_cache_key("words", path, page_index, lang, ui_hint);
    if (auto wert = _ocr_cache_get(key))
        if (auto* s = std::get_if<Seitenwoerter>(&*wert)) return *s;
    _check_cancel(should_cancel);
    if (!_tesseract_path()) return {{}, 0.0};
    std::string sprache;
    if (!automatisch(lang)) sprache = std::string(lang);
    else sprache = _doc_lang(path, ui_hint).value_or(_combo_tess_langs(hinweis_oder_de(ui_hint)));

    Lesung l = seite_lesen(path, page_index, OCR_RENDER_DPI, sprache, doc, should_cancel);
    double dpi = OCR_RENDER_DPI;
    if (l.woerter.size() < SEITE_ZU_WENIG_WOERTER && l.tinte >= _MIN_INK_FOR_RETRY) {
        _check_cancel(should_cancel);
        Lesung hoch = seite_lesen(path, page_index, OCR_DPI_HIGH, sprache, doc, should_cancel);
        if (hoch.woerter.size() > l.woerter.size()) {
            l = std::move(hoch);
            dpi = OCR_DPI_HIGH;
        }
    }
    // The repair may render the page anew, and that picture must have the resolution the word
    // boxes came from.
    const Bildquelle neu_rendern = [path, page_index, dpi, doc] { return render_pdf_page_to_image(path, page_index, dpi, doc); };
    Woerter woerter = seite_reparieren(std::move(l.woerter), sprache, neu_rendern, 72.0 / dpi);
    // An empty result is not stored, so the next request reads the page again.
    if (!woerter.empty()) _ocr_cache_put(key, Seitenwoerter{woerter, l.hoehe});
    _ocr_progress_step();
    return {std::move(woerter), l.hoehe};
}

std::u32string ocr_pdf_page(const fs::path& path, int page_index, std::string_view lang, std::string_view ui_hint,
                            const pdf::Dokument* doc, const CancelTest& should_cancel) {
    const auto key = _ocr_cache_key("page", path, page_index, lang, ui_hint);
    if (auto wert = _ocr_cache_get(key))
        if (auto* t = std::get_if<std::u32string>(&*wert)) return *t;
    _check_cancel(should_cancel);
    std::u32string t;
    // A first rendering that fails counts as full ink, not as a blank page, when the second try is
    // decided.
    double tinte = 1.0;
    if (auto bild = render_pdf_page_to_image(path, page_index, OCR_RENDER_DPI, doc, {}, should_cancel)) {
        tinte = _img_ink_ratio(*bild);
        t = ocr_image(*bild, lang, ui_hint, should_cancel);
    }
    if (text::strip(t).size() < SEITE_ZU_WENIG_ZEICHEN && tinte >= _MIN_INK_FOR_RETRY) {
        _check_cancel(should_cancel);
        if (auto bild = render_pdf_page_to_image(path, page_index, OCR_DPI_HIGH, doc, {}, should_cancel)) {
            std::u32string hoch = ocr_image(*bild, lang, ui_hint, should_cancel);
            if (text::strip(hoch).size() > text::strip(t).size()) t = std::move(hoch);
        }
    }
    if (!t.empty()) _ocr_cache_put(key, t);
    _ocr_progress_step();
    return t;
}

Woerter ocr_pdf_region_words(const fs::path& path, int page_index, const Region& b, std::string_view lang,
                             std::string_view ui_hint, const pdf::Dokument* doc, const CancelTest& should_cancel) {
    // NaN would pass the size test below, because its comparisons are false, and has no defined
    // conversion to the integers of the key and the crop.
    if (!std::all_of(b.begin(), b.end(), [](double v) { return std::isfinite(v); })) return {};
    if (b[2] - b[0] < REGION_MINDESTMASS || b[3] - b[1] < REGION_MINDESTMASS) return {};
    if (!_tesseract_path()) return {};
    const std::string art = "region:" + ganz(b[0]) + ":" + ganz(b[1]) + ":" + ganz(b[2]) + ":" + ganz(b[3]);
    const auto key = _ocr_cache_key(art, path, page_index, lang, ui_hint);
    if (auto wert = _ocr_cache_get(key))
        if (auto* w = std::get_if<Woerter>(&*wert)) return *w;
    _check_cancel(should_cancel);
    const std::string sprache = automatisch(lang) ? _combo_tess_langs(hinweis_oder_de(ui_hint)) : std::string(lang);
    Regionslesung l = region_lesen(path, page_index, b, OCR_RENDER_DPI, sprache, doc, should_cancel);
    // Without an ink value, because rendering failed or the crop was too small, 1.0 stands in for
    // full ink.
    if (l.woerter.size() < REGION_ZU_WENIG_WOERTER && l.tinte.value_or(1.0) >= _MIN_INK_FOR_RETRY) {
        _check_cancel(should_cancel);
        Regionslesung hoch = region_lesen(path, page_index, b, OCR_DPI_HIGH, sprache, doc, should_cancel);
        if (hoch.woerter.size() > l.woerter.size()) l = std::move(hoch);
    }
    if (!l.woerter.empty()) _ocr_cache_put(key, l.woerter);
    return l.woerter;
}

std::vector<Woerter> ocr_pdf_regions_words(const fs::path& path, int page_index, const std::vector<Region>& bboxes,
                                           std::string_view lang, std::string_view ui_hint, const pdf::Dokument* doc,
                                           const CancelTest& should_cancel) {
    std::vector<Woerter> aus;
    for (const Region& b : bboxes) aus.push_back(ocr_pdf_region_words(path, page_index, b, lang, ui_hint, doc, should_cancel));
    return aus;
}

void clear_pdfium_doc_cache() {
    _dokumente_schliessen();
    try {
        Regionsbild& r = regionsbild();
        // Key and image are cleared together: a key left with an empty image would read as a page
        // that failed to render.
        std::lock_guard<std::mutex> lock(r.sperre);
        r.key.reset();
        r.bild.reset();
    } catch (const std::exception&) {
        stille_ausnahme("ocr.clear_pdfium_doc_cache:566");
    }
}

std::vector<Seitenlesung> ocr_pdf_seiten_lesen(const fs::path& path, const std::vector<int>& seiten, std::string_view lang,
                                                std::string_view ui_hint, const CancelTest& should_cancel,
                                                const Seitenfortschritt& fortschritt, int threads) {
    std::vector<Seitenlesung> ergebnis(seiten.size());
    if (seiten.empty()) return ergebnis;
    const int prozessoren = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    int anzahl = threads > 0 ? threads : std::min({static_cast<int>(seiten.size()), prozessoren, ERKENNUNG_HOECHSTENS_THREADS});
    anzahl = std::max(1, std::min(anzahl, static_cast<int>(seiten.size())));
    try {
        // Done before the workers start, so that the pages ask for the document's language after
        // the decision; a failure is recorded and does not stop the reading.
        decide_doc_langs(path, lang, ui_hint, pdf_page_count(path), nullptr, should_cancel);
    } catch (const std::exception&) {
        stille_ausnahme("ocr.ocr_pdf_seiten_lesen:sprache");
    }
    // Must precede the first page: it sets the thread limit of later Tesseract children, for
    // example 8 processors over 4 readings giving 2 threads each.
    setze_gleichzeitige_erkennungen(anzahl);
    const int gesamt = static_cast<int>(seiten.size());
    std::atomic<int> fertig{0};
    std::atomic<std::size_t> naechste{0};
    std::atomic<bool> abgebrochen{false};
    auto arbeiten = [&] {
        while (!abgebrochen) {
            // Each index goes to exactly one worker, and ergebnis keeps its size, so the entries
            // need no lock and stay in the order of seiten.
            const std::size_t i = naechste++;
            if (i >= seiten.size()) return;
            Seitenlesung& s = ergebnis[i];
            s.seite = seiten[i];
            try {
                auto [woerter, hoehe] = ocr_pdf_page_words(path, s.seite, lang, ui_hint, nullptr, should_cancel);
                s.woerter = std::move(woerter);
                s.hoehe = hoehe;
                if (s.woerter.empty()) s.text = ocr_pdf_page(path, s.seite, lang, ui_hint, nullptr, should_cancel);
            } catch (const OcrCancelled&) {
                // Caught ahead of the general handlers, which would count a cancel as a failed
                // page and go on; the other workers stop after their current page at the latest.
                abgebrochen = true;
                return;
            } catch (const std::exception&) {
                log_exception("ocr.ocr_pdf_seiten_lesen");
            } catch (...) {
                stille_ausnahme("ocr.ocr_pdf_seiten_lesen");
            }
            // Runs on several threads at once, so the callback must be thread-safe and must not
            // throw. A failed page is counted too; the count follows completion, not page order.
            if (fortschritt) fortschritt(s.seite, ++fertig, gesamt);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < anzahl; ++t) pool.emplace_back(arbeiten);
    arbeiten();
    // Joining comes before the throw, because the workers hold references to the locals here.
    for (std::thread& t : pool) t.join();
    if (abgebrochen) throw OcrCancelled{};
    return ergebnis;
}

}  // namespace quarvel::ocr

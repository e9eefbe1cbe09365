/*
 * Judges a PDF as a whole in one pass over its pages and decides from that whether to offer the
 * annotated output. _analyze_new_pdf does the work and keeps finished results in a small
 * mutex-guarded cache shared by the whole process; the other functions only read flags of its
 * result. The suggestion tests the file names and the number of changes first, since these cost
 * nothing, and opens the revised PDF only when they pass.
 */
#include "quarvel/reports/pdf_analyse.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <utility>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/pdf_zeilen.hpp"
#include "quarvel/reading/texterkennung.hpp"

namespace quarvel::reports {

namespace fs = std::filesystem;

namespace {

constexpr double UNTERLEGT_ANTEIL = 0.8;
constexpr int WORTSEITEN = 5;

struct Analysecache {
    std::mutex sperre;
    std::deque<std::pair<Dateistand, PdfAnalyse>> eintraege;  // oldest first
};

Analysecache& cache() {
    static Analysecache c;
    return c;
}

std::size_t woerter(const reading::PageData& seite) {
    std::size_t n = 0;
    for (const auto& f : reading::_pdf_chars_to_line_fragments(std::span<const reading::Zeichen>(seite.chars), seite.height))
        n += text::split(f.text).size();
    return n;
}

}  // namespace

// A file without a key is neither looked up nor stored. The lock is held for the lookup and the
// store only, so a long analysis does not block other callers.
PdfAnalyse _analyze_new_pdf(const fs::path& path, std::size_t text_layer_min_words) {
    const std::optional<Dateistand> key = dateistand(path);
    if (key) {
        std::lock_guard sperre(cache().sperre);
        for (const auto& [k, a] : cache().eintraege)
            if (k == *key) return a;
    }
    PdfAnalyse a;
    std::size_t gezaehlt = 0;
    try {
        const pdf::Dokument doc = pdf::Dokument::oeffnen(path);
        const int seiten = std::max(0, doc.seitenzahl());
        std::size_t zeichen = 0;
        int grafisch = 0, unterlegt = 0;
        for (int i = 0; i < seiten; ++i) {
            const reading::Seitenobjekte objekte = reading::seiten_objekte(doc, i, 0);
            const reading::PageData& s = objekte.seite;
            for (const auto& z : s.chars) zeichen += z.text.size();
            if (!s.images.empty() ||
                s.lines.size() + s.rects.size() + objekte.curves.size() >= _VECTOR_OBJECTS_THRESHOLD)
                ++grafisch;
            const double breite = s.width > 0 ? s.width : 1.0, hoehe = s.height > 0 ? s.height : 1.0;
            double groesste = 0;
            // The largest single picture counts, not the sum: 595 x 700 on a page of 595 x 842
            // gives 0.83 and underlays it, while two halves of 0.5 each do not.
            for (const pdf::Bild& b : s.images) {
                const double anteil = (b.x1 - b.x0) * (b.bottom - b.top) / (breite * hoehe);
                if (std::isfinite(anteil)) groesste = std::max(groesste, anteil);
            }
            if (groesste >= UNTERLEGT_ANTEIL) ++unterlegt;
            if (i < WORTSEITEN) {
                a.words_first5 += woerter(s);
                ++gezaehlt;
            }
        }
        a.avg_chars = static_cast<double>(zeichen) / std::max(1, seiten);
        // Half is rounded up and at least 1: 5 pages need 3, and a document without pages gets
        // neither flag.
        const int haelfte = std::max(1, (seiten + 1) / 2);
        a.graphics_heavy = grafisch >= haelfte && a.avg_chars < _TEXT_DENSITY_THRESHOLD;
        a.image_underlaid = unterlegt >= haelfte;
        a.text_fehler = false;
        a.has_text_layer = a.words_first5 >= text_layer_min_words;
    } catch (const std::exception&) {
        // After a failure beyond the fifth page the word count is complete, so the text layer
        // verdict still holds; the graphics flags fall back to false. This return bypasses the
        // cache, so the next call tries again.
        PdfAnalyse f;
        f.words_first5 = a.words_first5;
        f.text_fehler = gezaehlt < WORTSEITEN;
        f.has_text_layer = gezaehlt == WORTSEITEN && a.words_first5 >= text_layer_min_words;
        return f;
    }
    if (key) {
        std::lock_guard sperre(cache().sperre);
        auto& e = cache().eintraege;
        while (e.size() >= _ANALYSE_CACHE_MAX) e.pop_front();
        e.emplace_back(*key, a);
    }
    return a;
}

bool pdf_is_graphics_heavy(const fs::path& path) { return _analyze_new_pdf(path).graphics_heavy; }

bool should_suggest_annotated_pdf(const fs::path& old_path, const fs::path& new_path, const engine::CompareResult& result) {
    if (kleine_endung(old_path) != ".pdf" || kleine_endung(new_path) != ".pdf") return false;
    const std::size_t n = result.changes.size();
    if (n > std::max(_MAX_CHANGES_FOR_ANNOTATED, _MAX_CHANGES_FOR_ANNOTATED_SCAN)) return false;
    const PdfAnalyse a = _analyze_new_pdf(new_path);
    const bool scan = a.image_underlaid;
    // With 100 changes a scan passes here, a merely graphics-heavy PDF does not.
    if (n > (scan ? _MAX_CHANGES_FOR_ANNOTATED_SCAN : _MAX_CHANGES_FOR_ANNOTATED)) return false;
    if (!scan && !a.graphics_heavy) return false;
    return a.has_text_layer;
}

void beim_leser_anmelden() { reading::grafiktest_eintragen([](const fs::path& p) { return pdf_is_graphics_heavy(p); }); }

}  // namespace quarvel::reports

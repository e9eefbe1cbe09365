// Comparing two PDFs page image by page image: pairing the pages, the text-layer boxes, the
// comparison of the pairs on several threads and the summary.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <opencv2/imgproc.hpp>

#include "quarvel/base/nebenlauf.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/ocr/seitenbild.hpp"
#include "quarvel/ocr/visual_diff.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/pdf_woerter.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {

namespace {

constexpr std::size_t TEXTSEITE_ZEICHEN = 40;  // average characters per page for pairing by text
constexpr double DAUMEN_DPI = 20;
constexpr int DAUMEN_SEITE = 120;
// The alignment keeps a table of (old pages + 1) x (new pages + 1) sums: beyond this many page
// pairs the pages are paired by position instead (two documents of 2,000 pages each).
constexpr std::size_t PAARUNG_HOECHSTENS = 4'000'000;
// Caps the threads for the similarity table and for the page comparison alike; a machine with
// fewer processors uses fewer.
constexpr unsigned VERGLEICH_HOECHSTENS_THREADS = 8;

// An absent, zero or negative max_pages means no limit. With a limit of 5, 12 pages become 5 and 3
// pages stay 3.
int begrenzt(int seiten, std::optional<int> max_pages) {
    return max_pages && *max_pages > 0 ? std::min(seiten, *max_pages) : seiten;
}

// The words of a page holding a letter, as (word number, count) sorted by number, and their total.
struct Wortbestand {
    std::vector<std::pair<int, int>> woerter;
    long summe = 0;
};

// Numbers stand for words only within one object, so both texts of a comparison must pass through
// the same one. Nothing here is locked: it is filled before any threads start.
class Woerterbuch {
public:
    Wortbestand bestand(std::u32string_view text) {
        // The ordered map delivers the words sorted by number, which the merge in jaccard relies
        // on.
        std::map<int, int> zaehler;
        for (const std::u32string& wort : text::split(text, U" ")) {
            // Tokens without a letter, such as page numbers or sums of money, don't count. A page
            // holding nothing else ends up with a total of 0, like a blank page.
            if (!std::any_of(wort.begin(), wort.end(), [](char32_t c) { return text::is_alpha(c); })) continue;
            // The size is taken before the insertion, so a new word gets the next free number,
            // starting at 0; a known word keeps the one it has.
            const auto [it, neu] = nummern_.try_emplace(wort, static_cast<int>(nummern_.size()));
            ++zaehler[it->second];
        }
        Wortbestand b;
        b.woerter.assign(zaehler.begin(), zaehler.end());
        for (const auto& [nummer, anzahl] : zaehler) b.summe += anzahl;
        return b;
    }

private:
    std::unordered_map<std::u32string, int> nummern_;
};

// The weighted Jaccard index; below `unter` it may answer any value below `unter` early.
double jaccard(const Wortbestand& a, const Wortbestand& b, double unter = 0.0) {
    // Two pages without words count as equal, while one such page against a page with words scores
    // 0. This also keeps the divisions below away from a zero denominator.
    if (a.summe == 0 && b.summe == 0) return 1.0;
    if (a.summe == 0 || b.summe == 0) return 0.0;
    // The overlap can't exceed the smaller total and the union can't be less than the larger one.
    // Totals of 10 and 40 give at most 0.25, so with a higher threshold the merge is skipped.
    const double obergrenze = static_cast<double>(std::min(a.summe, b.summe)) / static_cast<double>(std::max(a.summe, b.summe));
    if (obergrenze < unter) return obergrenze;
    long gemeinsam = 0;
    auto i = a.woerter.begin(), j = b.woerter.begin();
    while (i != a.woerter.end() && j != b.woerter.end()) {
        if (i->first < j->first) {
            ++i;
        } else if (j->first < i->first) {
            ++j;
        } else {
            // A word counts as often as both pages have it: three times on one and once on the
            // other makes one in common.
            gemeinsam += std::min(i->second, j->second);
            ++i;
            ++j;
        }
    }
    // With counts {1: 2, 2: 1} and {1: 1, 3: 2} the overlap is 1 and both totals are 3, giving 1 /
    // (3 + 3 - 1) = 0.2.
    return static_cast<double>(gemeinsam) / static_cast<double>(a.summe + b.summe - gemeinsam);
}

// Fills werte[0 .. anzahl) with rechne(k) on up to `threads` threads.
void parallel_fuellen(std::vector<double>& werte, const std::function<double(std::size_t)>& rechne, unsigned threads) {
    // rechne runs on several threads at once and must not throw, since an exception leaving a
    // std::thread ends the process. Every index is handed out once, so the writes to werte need no
    // lock.
    std::atomic<std::size_t> naechste{0};
    // Handing out blocks keeps the threads off the shared counter for most values. 600 values go
    // out as 0-255, 256-511 and 512-599.
    const std::size_t stueck = 256;
    auto arbeiten = [&] {
        for (;;) {
            const std::size_t anfang = naechste.fetch_add(stueck);
            if (anfang >= werte.size()) return;
            for (std::size_t k = anfang; k < std::min(werte.size(), anfang + stueck); ++k) werte[k] = rechne(k);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(arbeiten);
    // The calling thread works too, hence the pool starts at 1 and holds one thread fewer than
    // asked for. The joins keep the captured references valid until all the work is done.
    arbeiten();
    for (std::thread& t : pool) t.join();
}

// hardware_concurrency may answer 0 when the number is unknown; callers need at least one thread.
unsigned prozessoren() { return std::max(1u, std::thread::hardware_concurrency()); }

// The similarity of every pair of pages (row-major, old pages as rows).
std::vector<double> aehnlichkeiten(const fs::path& old_path, const fs::path& new_path, const pdf::Dokument& alt,
                                   const pdf::Dokument& neu, int n, int m) {
    // The texts of both versions at the same time, each document read by one thread only (one
    // document given for both is read twice over, one after the other).
    std::vector<std::u32string> alte, neue;
    if (&alt == &neu) {
        alte = _seitentexte(alt, n);
        neue = _seitentexte(neu, m);
    } else {
        Nebenlauf<std::vector<std::u32string>> alte_texte([&] { return _seitentexte(alt, n); });
        neue = _seitentexte(neu, m);
        alte = alte_texte.holen();
    }
    auto zeichen = [](const std::vector<std::u32string>& texte) {
        std::size_t summe = 0;
        for (const std::u32string& t : texte) summe += t.size();
        return summe;
    };
    std::vector<double> sim(static_cast<std::size_t>(n) * m);
    const std::size_t breite = static_cast<std::size_t>(m);
    // The average is taken over the whole document, so single blank pages do no harm: three pages
    // need 120 characters together. Both versions must reach it, otherwise both are compared by
    // thumbnails.
    if (zeichen(alte) >= TEXTSEITE_ZEICHEN * alte.size() && zeichen(neue) >= TEXTSEITE_ZEICHEN * neue.size()) {
        // One dictionary serves both versions, and all pages are counted before the threads start,
        // which then only read.
        Woerterbuch buch;
        std::vector<Wortbestand> a, b;
        for (const std::u32string& t : alte) a.push_back(buch.bestand(t));
        for (const std::u32string& t : neue) b.push_back(buch.bestand(t));
        // k runs through the table row by row: with 3 new pages, k = 7 is old page 2 (7 / 3)
        // against new page 1 (7 % 3).
        parallel_fuellen(sim, [&](std::size_t k) { return jaccard(a[k / breite], b[k % breite], _PAARUNG_MINDESTAEHNLICHKEIT); },
                         std::min(prozessoren(), VERGLEICH_HOECHSTENS_THREADS));
        return sim;
    }
    auto daumen = [](const fs::path& pfad, const pdf::Dokument& doc, int anzahl) {
        std::vector<cv::Mat> bilder;
        for (int i = 0; i < anzahl; ++i) {
            std::optional<cv::Mat> bild = render_pdf_page_to_image(pfad, i, DAUMEN_DPI, &doc);
            // A page that can't be rendered leaves an empty matrix, so the list position still
            // equals the page index. _bildaehnlichkeit scores such a page 0.
            bilder.push_back(bild ? _to_gray_array(*bild, DAUMEN_SEITE) : cv::Mat());
        }
        return bilder;
    };
    const std::vector<cv::Mat> a = daumen(old_path, alt, n), b = daumen(new_path, neu, m);
    parallel_fuellen(sim, [&](std::size_t k) { return _bildaehnlichkeit(a[k / breite], b[k % breite]); },
                     std::min(prozessoren(), VERGLEICH_HOECHSTENS_THREADS));
    return sim;
}

// Word boxes as fractions of the page size, which makes them independent of the rendering
// resolution. An index out of range or an unreadable page gives no boxes instead of an exception.
std::vector<Bruchbox> seitenboxen(const pdf::Dokument& doc, int index) {
    try {
        if (index < 0 || index >= doc.seitenzahl()) return {};
        const reading::PageData seite = reading::seitendaten(doc, index, 0);
        // A missing page size is replaced by 1 to avoid dividing by zero. On a page 600 wide, a
        // word from 60 to 120 becomes 0.1 to 0.2.
        const double breite = seite.width != 0 ? seite.width : 1.0, hoehe = seite.height != 0 ? seite.height : 1.0;
        std::vector<Bruchbox> boxen;
        for (const reading::PdfWort& w : reading::seitenwoerter(seite.chars))
            boxen.push_back({w.x0 / breite, w.top / hoehe, w.x1 / breite, w.bottom / hoehe});
        return boxen;
    } catch (const std::exception&) {
        return {};
    }
}

// A finding for a whole page: the fractional box covers all of it, while the pixel box stays zero.
// page_index always counts in the new document, even for a removed page, whose own number goes
// into old_page_index.
VisualChange seitenbefund(int page_index, std::string kind, std::optional<int> old_page_index) {
    VisualChange c;
    c.page_index = page_index;
    c.box = {0, 0, 0, 0};
    c.box_frac = {0.0, 0.0, 1.0, 1.0};
    c.kind = std::move(kind);
    c.score = 1.0;
    c.old_page_index = old_page_index;
    return c;
}

// The page rendered at dpi (behind the render lock, as render_pdf_page_to_image renders) as a grey
// analysis array, an empty matrix when it yields no image: compare_images makes the same array of
// it, so only the small array is kept, and the rendering is read in place rather than copied.
cv::Mat analysebild(int index, double dpi, const pdf::Dokument& doc, int long_side) {
    // Declared outside the try block so that it outlives the lock: only the rendering is
    // serialised, and the grey conversion runs while another thread renders.
    std::optional<pdf::Rasterbild> raster;
    try {
        std::lock_guard<std::timed_mutex> sperre(_render_lock());
        if (index < 0 || index >= doc.seitenzahl()) return {};
        raster = doc.rendern(index, dpi);
    } catch (const std::exception&) {
        return {};
    }
    if (!raster || raster->breite <= 0 || raster->hoehe <= 0) return {};
    // The matrix only points into the raster's pixels and assumes rows of exactly three bytes per
    // pixel without padding. It is valid only as long as raster lives.
    const cv::Mat bild(raster->hoehe, raster->breite, CV_8UC3, raster->pixel.data());
    // The clone owns its pixels whatever _to_gray_array hands back, so the result doesn't depend
    // on raster, which is destroyed on return.
    return _to_gray_array(bild, long_side).clone();
}

}  // namespace

// Gives exactly one text per page for n pages, in order, so that the position in the list is the
// page index. The text is lower-cased with single spaces, as Woerterbuch::bestand splits it.
std::vector<std::u32string> _seitentexte(const pdf::Dokument& doc, int n) {
    std::vector<std::u32string> texte;
    // A negative n converted to size_t would become a huge number.
    texte.reserve(static_cast<std::size_t>(std::max(0, n)));
    for (int i = 0; i < n; ++i) {
        std::u32string roh;
        try {
            for (const pdf::Textzeichen& z : doc.textzeichen(i)) {
                roh += z.code;
                // Without the space, the last word of one run and the first of the next would
                // merge into one.
                if (z.wortende) roh += U' ';
            }
        } catch (const std::exception&) {
            // A page that fails halfway counts as empty, not as the part read so far; the pages
            // after it are still read.
            roh.clear();
        }
        texte.push_back(text::lower(text::join(text::split(roh), U" ")));
    }
    return texte;
}

double _textaehnlichkeit(std::u32string_view a, std::u32string_view b) {
    // The shared dictionary makes the numbers comparable. Which argument is counted first is left
    // open by the language, but this changes only the numbers, not the result.
    Woerterbuch buch;
    return jaccard(buch.bestand(a), buch.bestand(b));
}

double _bildaehnlichkeit(const cv::Mat& a, const cv::Mat& b) {
    try {
        if (a.empty() || b.empty()) return 0.0;
        // absdiff needs two arrays of equal size, which is why the shapes are matched first.
        const auto [ga, gb] = _match_shapes(a, b);
        cv::Mat unterschied;
        cv::absdiff(ga, gb, unterschied);
        // The mean grey difference is weighted fourfold, so pages that are mostly paper still
        // differ visibly: a mean of 12.75 gives 1 - 0.2 = 0.8, and from 63.75 upwards the result
        // is 0.
        return std::max(0.0, 1.0 - 4.0 * cv::mean(unterschied)[0] / 255.0);
    } catch (const std::exception&) {
        return 0.0;
    }
}

// Finds the order-preserving pairing with the greatest sum of similarities, where only pairs of at
// least `minimum` count. sim holds n x m values row by row; it isn't read when n or m is 0, so it
// may be empty then.
std::vector<Seitenpaar> _zuordnen(int n, int m, const std::vector<double>& sim, double minimum) {
    const std::size_t spalten = static_cast<std::size_t>(m) + 1;
    // S(i, j) is the best sum reachable with the old pages from i and the new pages from j on. The
    // extra row and column stay 0: one document has no pages left there.
    std::vector<double> s((static_cast<std::size_t>(n) + 1) * spalten, 0.0);
    auto S = [&](int i, int j) -> double& { return s[static_cast<std::size_t>(i) * spalten + static_cast<std::size_t>(j)]; };
    auto aehnlich = [&](int i, int j) { return sim[static_cast<std::size_t>(i) * static_cast<std::size_t>(m) + static_cast<std::size_t>(j)]; };
    // Each cell needs its neighbours below, to the right and diagonally, so the table is filled
    // from the end.
    for (int i = n - 1; i >= 0; --i)
        for (int j = m - 1; j >= 0; --j) {
            double bester = std::max(S(i + 1, j), S(i, j + 1));
            if (aehnlich(i, j) >= minimum) bester = std::max(bester, S(i + 1, j + 1) + aehnlich(i, j));
            S(i, j) = bester;
        }
    std::vector<Seitenpaar> paare;
    // Walks the table from the start. With minimum 0.5, two old and three new pages, similarities
    // 1.0 for (0, 0), 0.9 for (1, 2) and 0.1 elsewhere, S(0, 0) is 1.9 and the path is (0, 0), new
    // page 1 alone, (1, 2).
    int i = 0, j = 0;
    while (i < n && j < m) {
        // A pair is preferred when skipping a page would give the same sum. The tolerance absorbs
        // differences in floating-point rounding.
        if (aehnlich(i, j) >= minimum && std::abs(S(i, j) - (S(i + 1, j + 1) + aehnlich(i, j))) <= 1e-9) {
            paare.emplace_back(i++, j++);
        } else if (S(i, j) == S(i + 1, j)) {
            // When no pair was taken, S(i, j) is a plain copy of one neighbour, so the exact
            // comparison holds. On a tie the old page is skipped first.
            paare.emplace_back(i++, std::nullopt);
        } else {
            paare.emplace_back(std::nullopt, j++);
        }
    }
    // At most one of these two loops runs, as the walk ends when one document is used up.
    for (; i < n; ++i) paare.emplace_back(i, std::nullopt);
    for (; j < m; ++j) paare.emplace_back(std::nullopt, j);
    // Between two paired pages (or the ends) the old and the new pages left over stand in the same
    // place of both documents: as many of them as both sides have are one page changed, paired in
    // order; only the rest was inserted or removed.
    std::vector<Seitenpaar> aus;
    for (std::size_t k = 0; k < paare.size();) {
        if (paare[k].first && paare[k].second) {
            aus.push_back(paare[k++]);
            continue;
        }
        // Collects one gap up to the next real pair. Each entry has at least one side, so reading
        // the new page when the old one is absent is valid.
        std::vector<int> alte, neue;
        for (; k < paare.size() && !(paare[k].first && paare[k].second); ++k)
            (paare[k].first ? alte : neue).push_back(paare[k].first ? *paare[k].first : *paare[k].second);
        // Old pages 4 and 5 against new page 4 become the pair (4, 4) and the removed page 5. Such
        // pairs are made regardless of `minimum`.
        const std::size_t beide = std::min(alte.size(), neue.size());
        for (std::size_t t = 0; t < beide; ++t) aus.emplace_back(alte[t], neue[t]);
        for (std::size_t t = beide; t < alte.size(); ++t) aus.emplace_back(alte[t], std::nullopt);
        for (std::size_t t = beide; t < neue.size(); ++t) aus.emplace_back(std::nullopt, neue[t]);
    }
    return aus;
}

std::vector<Seitenpaar> seitenpaare(const fs::path& old_path, const fs::path& new_path, const pdf::Dokument* old_doc,
                                    const pdf::Dokument* new_doc, std::optional<int> max_pages) {
    // Kept outside the try block so that the handler can tell whether both page counts were known
    // before the failure.
    std::optional<int> n, m;
    try {
        // Documents are opened here only if the caller passed none; these live until the end of
        // the try block, and the pointers into them with them.
        std::optional<pdf::Dokument> eigenes_alt, eigenes_neu;
        if (!old_doc) old_doc = &eigenes_alt.emplace(pdf::Dokument::oeffnen(old_path));
        if (!new_doc) new_doc = &eigenes_neu.emplace(pdf::Dokument::oeffnen(new_path));
        n = begrenzt(old_doc->seitenzahl(), max_pages);
        m = begrenzt(new_doc->seitenzahl(), max_pages);
        // With one side empty there is nothing to compare: _zuordnen lists the other side's pages
        // as unpaired.
        if (*n == 0 || *m == 0) return _zuordnen(*n, *m, {});
        // The factors are widened before multiplying so that the product can't overflow int. The
        // exception leads straight to the pairing by position below.
        if (static_cast<std::size_t>(*n) * static_cast<std::size_t>(*m) > PAARUNG_HOECHSTENS)
            throw std::length_error("Zu viele Seiten fuer die Seitenpaarung; Seiten werden nach ihrer Stellung gepaart.");
        return _zuordnen(*n, *m, aehnlichkeiten(old_path, new_path, *old_doc, *new_doc, *n, *m));
    } catch (const std::exception&) {
        stille_ausnahme("visual_diff.seitenpaare");
        std::vector<Seitenpaar> paare;
        // Page k is paired with page k up to the shorter document's length, and pages beyond that
        // don't appear in the list. If a count is unknown, because a document didn't open, the
        // list stays empty.
        if (n && m)
            for (int i = 0; i < std::min(*n, *m); ++i) paare.emplace_back(i, i);
        return paare;
    }
}

std::vector<Bruchbox> pdf_text_boxes_frac(const fs::path& path, int page_index) {
    try {
        if (page_index < 0) return {};
        const pdf::Dokument doc = pdf::Dokument::oeffnen(path);
        return seitenboxen(doc, page_index);
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<std::vector<Bruchbox>> _text_boxes_frac_all(const fs::path& path, int n) {
    // Sized before anything can fail: callers may index any page below n, and a document that
    // doesn't open simply leaves all the lists empty.
    std::vector<std::vector<Bruchbox>> alle(static_cast<std::size_t>(std::max(0, n)));
    try {
        const pdf::Dokument doc = pdf::Dokument::oeffnen(path);
        for (int i = 0; i < n; ++i) alle[static_cast<std::size_t>(i)] = seitenboxen(doc, i);
    } catch (const std::exception&) {
        erwartetes_fehlschlagen("visual_diff._text_boxes_frac_all");
    }
    return alle;
}

// Pairs the pages, compares the pairs on several threads and returns the findings in pairing
// order. A document that doesn't open or has no pages gives an empty result, whereas an error
// during the comparison is thrown to the caller.
std::vector<VisualChange> compare_pdf_pages(const fs::path& old_path, const fs::path& new_path, double dpi,
                                            const VisualDiffOptions& options, std::optional<int> max_pages,
                                            bool exclude_text_layer) {
    std::optional<pdf::Dokument> alt, neu;
    try {
        alt.emplace(pdf::Dokument::oeffnen(old_path));
        neu.emplace(pdf::Dokument::oeffnen(new_path));
        if (alt->seitenzahl() == 0 || neu->seitenzahl() == 0) return {};
    } catch (const std::exception&) {
        erwartetes_fehlschlagen("visual_diff.compare_pdf_pages:577");
        return {};
    }
    const std::vector<Seitenpaar> paare = seitenpaare(old_path, new_path, &*alt, &*neu, max_pages);

    // The text-layer boxes of the pages that take part, both files at the same time, each read
    // through a document of its own while the first pages are rendered.
    using Boxen = std::vector<std::vector<Bruchbox>>;
    std::shared_future<Boxen> alte_boxen, neue_boxen;
    if (exclude_text_layer) {
        // Reading stops at the highest page that takes part: starting from -1, highest + 1 is the
        // number of pages to read, and 0 if a side has none.
        int hoechste_alt = -1, hoechste_neu = -1;
        for (const auto& [i, j] : paare) {
            if (i) hoechste_alt = std::max(hoechste_alt, *i);
            if (j) hoechste_neu = std::max(hoechste_neu, *j);
        }
        const auto lesen = [](fs::path pfad, int n) {
            // The path is captured by value because the task may run after this lambda has
            // returned. The library may start it at once or defer it to the first get(); share()
            // allows the result to be read once per pair rather than only once.
            return std::async(std::launch::async | std::launch::deferred, [pfad = std::move(pfad), n] {
                       return _text_boxes_frac_all(pfad, n);
                   }).share();
        };
        alte_boxen = lesen(old_path, hoechste_alt + 1);
        neue_boxen = lesen(new_path, hoechste_neu + 1);
    }

    // The paired pages: rendered one after the other behind the render lock, compared in parallel.
    std::vector<std::size_t> gepaart;
    for (std::size_t k = 0; k < paare.size(); ++k)
        if (paare[k].first && paare[k].second) gepaart.push_back(k);
    // One slot per entry of paare, each written by a single thread, so no lock is needed and the
    // order of the findings doesn't depend on which thread finishes first.
    std::vector<std::vector<VisualChange>> je_paar(paare.size());
    std::atomic<std::size_t> naechstes{0};
    std::atomic<bool> gescheitert{false};
    std::exception_ptr fehler;
    std::mutex fehler_sperre;
    auto arbeiten = [&] {
        while (!gescheitert) {
            const std::size_t g = naechstes++;
            if (g >= gepaart.size()) return;
            const std::size_t k = gepaart[g];
            const int i = *paare[k].first, j = *paare[k].second;
            try {
                const cv::Mat a = analysebild(i, dpi, *alt, options.analysis_long_side);
                // If the old page yields no image, the new one isn't rendered at all. An empty b
                // thus stands for either failure, and the pair is left without findings.
                const cv::Mat b = a.empty() ? cv::Mat() : analysebild(j, dpi, *neu, options.analysis_long_side);
                if (b.empty()) continue;
                std::vector<Bruchbox> ignorieren;
                if (exclude_text_layer) {
                    // get() waits until the boxes are read. The index is in range because the
                    // lists reach up to the highest page that takes part.
                    const auto& ba = alte_boxen.get()[static_cast<std::size_t>(i)];
                    const auto& bb = neue_boxen.get()[static_cast<std::size_t>(j)];
                    ignorieren.reserve(ba.size() + bb.size());
                    // Text areas of either version are ignored, so text that moved is masked at
                    // both its old and its new place.
                    ignorieren.insert(ignorieren.end(), ba.begin(), ba.end());
                    ignorieren.insert(ignorieren.end(), bb.begin(), bb.end());
                }
                je_paar[k] = compare_images(a, b, j, options, ignorieren);
                // compare_images is told only the new page index, so the old one is added here.
                for (VisualChange& c : je_paar[k]) c.old_page_index = i;
            } catch (...) {
                // An exception must not leave a pool thread. The first one is kept, and the flag
                // makes the other threads stop before taking their next pair.
                std::lock_guard<std::mutex> sperre(fehler_sperre);
                if (!fehler) fehler = std::current_exception();
                gescheitert = true;
            }
        }
    };
    // There are never more threads than pairs: 3 pairs on 16 processors use 3. The lower bound of
    // 1 covers the case without pairs.
    const unsigned threads = static_cast<unsigned>(
        std::min<std::size_t>(std::min(prozessoren(), VERGLEICH_HOECHSTENS_THREADS), std::max<std::size_t>(1, gepaart.size())));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(arbeiten);
    arbeiten();
    for (std::thread& t : pool) t.join();
    // Only after all joins, since destroying a running std::thread would end the process. Findings
    // gathered so far are dropped.
    if (fehler) std::rethrow_exception(fehler);

    std::vector<VisualChange> befunde;
    const int neue_seiten = neu->seitenzahl();
    // The new page passed last, which gives removed pages their place in the new document; -1
    // means none yet.
    int letzte_neue = -1;
    for (std::size_t k = 0; k < paare.size(); ++k) {
        const auto& [i, j] = paare[k];
        if (!i) {
            befunde.push_back(seitenbefund(*j, "page_added", std::nullopt));
            letzte_neue = *j;
        } else if (!j) {
            // A removed page is reported on the new page that follows it: between new pages 2 and
            // 3 that is 3, and before the first one it is 0. After the last of 5 pages there is no
            // successor, so it stays on page 4.
            const int seite = letzte_neue + 1 < neue_seiten ? letzte_neue + 1 : std::max(0, neue_seiten - 1);
            befunde.push_back(seitenbefund(seite, "page_removed", *i));
        } else {
            letzte_neue = *j;
            for (VisualChange& c : je_paar[k]) befunde.push_back(std::move(c));
        }
    }
    return befunde;
}

VisualSummary summarize(const std::vector<VisualChange>& changes) {
    VisualSummary s;
    // total counts every change, including kinds not listed below, so it can exceed the sum of the
    // single counters.
    s.total = static_cast<int>(changes.size());
    for (const VisualChange& c : changes) {
        if (c.kind == "added") ++s.added;
        else if (c.kind == "removed") ++s.removed;
        else if (c.kind == "changed") ++s.changed;
        else if (c.kind == "page_added") ++s.page_added;
        else if (c.kind == "page_removed") ++s.page_removed;
        s.pages.push_back(c.page_index);
    }
    // unique drops only neighbouring duplicates, so the pages must be sorted first: 3, 1, 3
    // becomes 1, 3.
    std::sort(s.pages.begin(), s.pages.end());
    s.pages.erase(std::unique(s.pages.begin(), s.pages.end()), s.pages.end());
    return s;
}

// ordered_json keeps the keys in the order written here, where the plain json type would sort them
// by name.
nlohmann::ordered_json als_json(const VisualSummary& s) {
    return {{"total", s.total},           {"added", s.added},
            {"removed", s.removed},       {"changed", s.changed},
            {"page_added", s.page_added}, {"page_removed", s.page_removed},
            {"pages", s.pages}};
}

}  // namespace quarvel::ocr

/*
 * Turns an input file into an ExtractedDocument with the reader found under its extension, and
 * remembers a few results. extract builds a key from the file's state and the options, searches
 * the cache, and on a miss lets lesen pick and run a reader before storing a copy. Reader table,
 * workbook reader and cache share one process-wide Register and its mutex, which is not held while
 * a file is read. The workbook reader has to be installed before a workbook is asked for, else
 * lesen throws LeserFehlt.
 */
#include "quarvel/reading/extract.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/docx.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/reading/pdf_lesen.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/rtf.hpp"
#include "quarvel/reading/txt.hpp"
#include "quarvel/reading/umwandlung.hpp"

namespace quarvel::reading {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t CACHE_GROESSE = 6;

using CacheKey = std::tuple<std::string, long long, std::uintmax_t, std::string, std::string, bool, std::string,
                            std::string, bool, std::vector<std::pair<double, double>>>;

// The constructor enters the built-in readers, so the table is filled before reg() first hands it
// out. Workbook extensions get no entry here and fall to arbeitsmappe.
struct Register {
    Register() {
        leser[".txt"] = [](const fs::path& p, const ExtractOptions& o) { return extract_txt(p, o.warn_lang); };
        leser[".rtf"] = [](const fs::path& p, const ExtractOptions&) { return extract_rtf(p); };
        leser[".docx"] = [](const fs::path& p, const ExtractOptions& o) {
            return extract_docx(p, o.revision_mode, o.warn_lang, o.hauptteil.get());
        };
        leser[".doc"] = [](const fs::path& p, const ExtractOptions& o) {
            return extract_doc(p, o.revision_mode, o.warn_lang);
        };
        leser[".pdf"] = [](const fs::path& p, const ExtractOptions& o) {
            PdfLeseoptionen pdf;
            pdf.ocr_language = o.ocr_language;
            pdf.enable_ocr = o.enable_ocr;
            pdf.ocr_ui_hint = o.ocr_ui_hint;
            pdf.warn_lang = o.warn_lang;
            pdf.marken_behalten = o.marken_behalten;
            pdf.rinnen_hinweise = o.rinnen_hinweise;
            return _extract_pdf(p, pdf);
        };
    }
    std::mutex mutex;
    std::map<std::string, Leser, std::less<>> leser;
    Arbeitsmappenleser arbeitsmappe;
    std::deque<std::pair<CacheKey, ExtractedDocument>> cache;  // oldest first
};

Register& reg() {
    static Register r;
    return r;
}

bool ist_arbeitsmappe(std::string_view endung) {
    return endung == ".xlsx" || endung == ".xlsm" || endung == ".csv" || endung == ".xls" || endung == ".ods";
}

// Needs a non-empty extension, since substr(1) throws on an empty one; it is reached only after
// lesen has checked SUPPORTED_EXTENSIONS. ".xlsx" gives "XLSX".
std::string gross_ohne_punkt(std::string_view endung) {
    return text::to_utf8(text::upper(text::from_utf8(endung.substr(1))));
}

// An option that changes the result has to enter this key, or a read with another setting would
// return the earlier document. hauptteil is left out: it is the same file's main part already
// parsed, so it changes the work, not the text. Without a key extract neither searches nor fills
// the cache.
std::optional<CacheKey> cache_key(const fs::path& path, const ExtractOptions& o) {
    const auto stand = dateistand(path);
    if (!stand) return std::nullopt;
    const auto& [absolut, ns, groesse] = *stand;
    std::vector<std::pair<double, double>> rinnen;
    for (const auto& h : o.rinnen_hinweise) rinnen.emplace_back(h.x, h.seitenbreite);
    return CacheKey{absolut, ns, groesse, o.revision_mode, o.ocr_language, o.enable_ocr, o.ocr_ui_hint, o.warn_lang,
                    o.marken_behalten, std::move(rinnen)};
}

ExtractedDocument arbeitsmappe_als_text(const fs::path& path, std::string_view endung, const Arbeitsmappenleser& leser) {
    ExtractedDocument doc;
    doc.paragraphs = leser(path);
    // A line break inside a cell stands for a blank in paragraph text.
    for (auto& absatz : doc.paragraphs)
        std::replace_if(absatz.begin(), absatz.end(), [](char32_t c) { return c == U'\r' || c == U'\n'; }, U' ');
    doc.formats.assign(doc.paragraphs.size(), engine::ParaFormat{});
    doc.source_path = path;
    doc.source_format = gross_ohne_punkt(endung);
    return doc;
}

ExtractedDocument lesen(const fs::path& path, const ExtractOptions& options) {
    const std::string endung = kleine_endung(path);
    if (!SUPPORTED_EXTENSIONS.count(endung))
        throw FormatNichtUnterstuetzt(tr("err_format_fremd", options.warn_lang, {{"e", endung}}));
    Leser leser;
    Arbeitsmappenleser arbeitsmappe;
    {
        // The readers are copied under the lock and run after its release. Run inside it, a slow
        // file would hold up other calls, and a reader that itself calls extract would block on
        // the non-recursive mutex.
        std::lock_guard lock(reg().mutex);
        if (auto it = reg().leser.find(endung); it != reg().leser.end()) leser = it->second;
        arbeitsmappe = reg().arbeitsmappe;
    }
    if (leser) return leser(path, options);
    if (ist_arbeitsmappe(endung) && arbeitsmappe) return arbeitsmappe_als_text(path, endung, arbeitsmappe);
    throw LeserFehlt(tr("weg_fehlt_leser", options.warn_lang, {{"f", gross_ohne_punkt(endung)}}));
}

}  // namespace

std::optional<engine::AbsatzLaeufe> absatzlaeufe(std::vector<std::vector<Lauf>> runs) {
    // all_of is true for an empty list as well, so a document without paragraphs also gives no
    // value.
    if (std::all_of(runs.begin(), runs.end(), [](const auto& r) { return r.empty(); })) return std::nullopt;
    engine::AbsatzLaeufe out;
    out.reserve(runs.size());
    for (auto& r : runs) {
        // The empty entry keeps the indices aligned with the paragraphs: runs on only the second
        // of three paragraphs give none, runs, none.
        if (r.empty())
            out.emplace_back();
        else
            out.emplace_back(std::move(r));
    }
    return out;
}

std::size_t ExtractedDocument::word_count() const {
    std::size_t anzahl = 0;
    for (const auto& absatz : paragraphs) anzahl += text::split(absatz).size();
    return anzahl;
}

ExtractedDocument extract(const fs::path& path, const ExtractOptions& options) {
    // The key is taken before the read. If the file is saved meanwhile, the result lies under the
    // old time and size, and a later call with the new ones does not find it.
    const std::optional<CacheKey> key = cache_key(path, options);
    if (key) {
        std::lock_guard lock(reg().mutex);
        for (const auto& [k, doc] : reg().cache)
            if (k == *key) return doc;
    }
    ExtractedDocument ergebnis;
    try {
        ergebnis = lesen(path, options);
    } catch (Uebersetzbar& e) {
        // The layers below the table (the PDF library, file access) give their sentence's key.
        in_sprache(e, options.warn_lang);
        // Passes on the object changed above with its own type, so callers can still catch the
        // specific error.
        throw;
    }
    if (key) {
        std::lock_guard lock(reg().mutex);
        auto& cache = reg().cache;
        // Two calls that both missed append equal keys, and the search then meets the older entry
        // first. With six entries held, a seventh drops the first.
        cache.emplace_back(*key, ergebnis);
        while (cache.size() > CACHE_GROESSE) cache.pop_front();
    }
    return ergebnis;
}

void clear_pdf_page_cache() {
    pdf_seitencache_leeren();
    std::lock_guard lock(reg().mutex);
    reg().cache.clear();
}

// An extension outside SUPPORTED_EXTENSIONS can be entered, but lesen refuses it before it looks
// into the table. An entry for a workbook extension takes precedence over the workbook reader.
void leser_eintragen(std::string_view endung, Leser leser) {
    std::lock_guard lock(reg().mutex);
    reg().leser[std::string(endung)] = std::move(leser);
}

void arbeitsmappenleser_eintragen(Arbeitsmappenleser leser) {
    std::lock_guard lock(reg().mutex);
    reg().arbeitsmappe = std::move(leser);
}

bool has_tracked_changes(const fs::path& path) {
    try {
        const std::string endung = kleine_endung(path);
        if (endung == ".docx") return docx_hat_revisionen(zip::Archive::open(path));
        if (endung != ".doc") return false;
        const std::optional<fs::path> kopie = konvertiert_nach_docx(path);
        return kopie && docx_hat_revisionen(zip::Archive::open(*kopie));
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace quarvel::reading

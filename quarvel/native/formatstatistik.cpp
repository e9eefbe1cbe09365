#include "quarvel/native/formatstatistik.hpp"

#include <deque>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

#include "quarvel/base/nebenlauf.hpp"
#include "quarvel/base/pfad.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/reading/extract.hpp"

namespace quarvel::native {

namespace {

// The same unchanged pair compared again with the same options is neither read nor compared a
// second time: the last four results are kept for the life of the process, keyed by both files'
// versions, the options that change what counts as a format change, the structure flag and the
// language of the reader's notices.
using Schluessel = std::tuple<Dateistand, Dateistand, bool, bool, bool, bool, bool, std::string>;
constexpr std::size_t CACHE_GROESSE = 4;

struct Cache {
    std::mutex sperre;
    std::deque<std::pair<Schluessel, Formatstatistik>> eintraege;  // oldest first
};

Cache& cache() {
    static Cache c;
    return c;
}

Formatstatistik berechnen(const std::filesystem::path& old_path, const std::filesystem::path& new_path,
                          const engine::CompareOptions& options, const std::string& lang, bool structure_reliable,
                          std::shared_ptr<const xml::Document> alt_hauptteil,
                          std::shared_ptr<const xml::Document> neu_hauptteil) {
    reading::ExtractOptions lesen;
    lesen.warn_lang = lang;
    reading::ExtractOptions lesen_neu = lesen;
    lesen.hauptteil = std::move(alt_hauptteil);
    lesen_neu.hauptteil = std::move(neu_hauptteil);
    // Both files are read side by side; the original's failure counts first, as when read one
    // after the other.
    Nebenlauf<reading::ExtractedDocument> neu_lesen([&] { return reading::extract(new_path, lesen_neu); });
    reading::ExtractedDocument alt = reading::extract(old_path, lesen);
    reading::ExtractedDocument neu = neu_lesen.holen();
    Formatstatistik s;
    for (auto* d : {&alt, &neu}) s.warnings.insert(s.warnings.end(), d->warnings.begin(), d->warnings.end());
    engine::CompareInputs inputs;
    inputs.options = options;
    inputs.options->ocr_lang = lang;
    inputs.old_formats = std::move(alt.formats);
    inputs.new_formats = std::move(neu.formats);
    inputs.old_runs = reading::absatzlaeufe(std::move(alt.runs));
    inputs.new_runs = reading::absatzlaeufe(std::move(neu.runs));
    inputs.structure_reliable = structure_reliable;
    const engine::CompareResult r =
        engine::compare(std::move(alt.paragraphs), std::move(neu.paragraphs), std::move(inputs));
    s.format_changes = r.format_changes;
    for (const engine::ChangeRecord& c : r.changes)
        if (c.kind == "format" || c.kind == "stylechange") s.records.push_back(c);
    return s;
}

}  // namespace

Formatstatistik format_stats(const std::filesystem::path& old_path, const std::filesystem::path& new_path,
                             const engine::CompareOptions& options, const std::string& lang, bool structure_reliable,
                             std::shared_ptr<const xml::Document> alt_hauptteil,
                             std::shared_ptr<const xml::Document> neu_hauptteil) {
    const std::optional<Dateistand> alt = dateistand(old_path), neu = dateistand(new_path);
    std::optional<Schluessel> schluessel;
    if (alt && neu)
        schluessel = Schluessel(*alt, *neu, options.ignore_case, options.ignore_punctuation, options.ignore_formatting,
                                options.ignore_multiple_spaces, structure_reliable, lang);
    Cache& c = cache();
    if (schluessel) {
        const std::lock_guard<std::mutex> halt(c.sperre);
        for (const auto& [k, wert] : c.eintraege)
            if (k == *schluessel) return wert;
    }
    Formatstatistik s =
        berechnen(old_path, new_path, options, lang, structure_reliable, std::move(alt_hauptteil), std::move(neu_hauptteil));
    if (schluessel) {
        const std::lock_guard<std::mutex> halt(c.sperre);
        c.eintraege.emplace_back(*schluessel, s);
        while (c.eintraege.size() > CACHE_GROESSE) c.eintraege.pop_front();
    }
    return s;
}

}  // namespace quarvel::native

#include "quarvel/native/formatstatistik.hpp"

#include "quarvel/engine/compare.hpp"
#include "quarvel/reading/extract.hpp"

namespace quarvel::native {

Formatstatistik format_stats(const std::filesystem::path& old_path, const std::filesystem::path& new_path,
                             const engine::CompareOptions& options, const std::string& lang, bool structure_reliable) {
    reading::ExtractOptions lesen;
    lesen.warn_lang = lang;
    reading::ExtractedDocument alt = reading::extract(old_path, lesen);
    reading::ExtractedDocument neu = reading::extract(new_path, lesen);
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

}  // namespace quarvel::native

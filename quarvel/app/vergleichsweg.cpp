#include "quarvel/app/vergleichsweg.hpp"

#include "quarvel/app/cli.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/reading/umwandlung.hpp"

namespace quarvel::kommandozeile {

std::filesystem::path arbeitspfad(const std::filesystem::path& pfad) {
    if (endet_auf(pfad, ".doc") || endet_auf(pfad, ".rtf")) return reading::ensure_docx(pfad);
    return pfad;
}

std::string darstellung(const std::exception& e) {
    const auto* q = dynamic_cast<const Error*>(&e);
    return std::string(q ? q->kind() : "Exception") + "('" + e.what() + "')";
}

reports::Herkunftsangaben pruefsummen_herkunft() {
    reports::Herkunftsangaben h;
    h.pruefsummen = [](const std::filesystem::path& alt, const std::filesystem::path& neu, std::string_view lang) {
        return angaben(alt, neu, lang);
    };
    return h;
}

bool _aus_erkennung(const reading::ExtractedDocument& dokument) { return dokument.ocr_used || dokument.erkennungstext; }

Lesepaar paar_lesen(const std::filesystem::path& alt, const std::filesystem::path& neu, const std::string& warn_lang) {
    reading::ExtractOptions o;
    o.warn_lang = warn_lang;
    o.marken_behalten = endet_auf(alt, ".pdf") && endet_auf(neu, ".pdf");
    Lesepaar paar;
    paar.alt = reading::extract(alt, o);
    paar.neu = reading::extract(neu, o);
    return paar;
}

engine::CompareResult paar_vergleichen(Lesepaar paar, const std::filesystem::path& alt, const std::filesystem::path& neu,
                                       engine::CompareOptions& options, const std::string& lang,
                                       std::optional<std::vector<std::string>> warnungen) {
    // The engine writes its warnings in the run's language, which it also takes for matching
    // leniently when both documents come from text recognition.
    options.ocr_lang = lang;
    if (_aus_erkennung(paar.alt) && _aus_erkennung(paar.neu)) options.ocr_tolerant = true;
    engine::CompareInputs eingaben;
    eingaben.options = options;
    eingaben.old_formats = std::move(paar.alt.formats);
    eingaben.new_formats = std::move(paar.neu.formats);
    eingaben.warnings = std::move(warnungen);
    eingaben.old_runs = reading::absatzlaeufe(std::move(paar.alt.runs));
    eingaben.new_runs = reading::absatzlaeufe(std::move(paar.neu.runs));
    eingaben.structure_reliable = _struktur_verlaesslich(alt, neu);
    return engine::compare(std::move(paar.alt.paragraphs), std::move(paar.neu.paragraphs), std::move(eingaben));
}

}  // namespace quarvel::kommandozeile

#include "quarvel/app/vergleichsweg.hpp"

#include "quarvel/app/cli.hpp"
#include "quarvel/base/pdf_read.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/reading/angleichung.hpp"
#include "quarvel/reading/docx_formate.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/reading/txt.hpp"
#include "quarvel/reading/umwandlung.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::kommandozeile {

namespace {

// Both documents come from text recognition: their size estimates are aligned and the engine
// matches leniently, in the output language.
void _erkennungsnachsicht(engine::CompareOptions& options, reading::ExtractedDocument& alt,
                          const reading::ExtractedDocument& neu, const std::string& lang) {
    if (!_aus_erkennung(alt) || !_aus_erkennung(neu)) return;
    try {
        reading::erkennungsgroessen_angleichen(alt, neu);
    } catch (const std::exception&) {
    }
    options.ocr_tolerant = true;
    options.ocr_lang = lang;
}

// Outline markers that only one version carries as text leave it, for every pair; the note that
// says so is German, whatever the output language.
void _gliederungsmarken(reading::ExtractedDocument& alt, reading::ExtractedDocument& neu,
                        std::vector<std::string>* warnings) {
    try {
        const std::size_t n = reading::gliederungsmarken_angleichen(alt, neu);
        if (n > 0 && warnings)
            warnings->push_back(tr("warn_marken_angeglichen", "de", {{"n", static_cast<std::int64_t>(n)}}));
    } catch (const std::exception&) {
    }
}

// Line-end hyphens are decided again with the words of both documents, and page furniture of
// two PDFs that differs goes back into their text.
void _lesungen_angleichen(reading::ExtractedDocument& alt, reading::ExtractedDocument& neu) {
    try {
        reading::trennungen_angleichen(alt, neu);
        reading::randzeilen_angleichen(alt, neu);
    } catch (const std::exception&) {
    }
}

// The failure's kind: the program's own, or "Exception" for failures from outside it.
std::string art(const std::exception& e) {
    const auto* q = dynamic_cast<const Error*>(&e);
    return q ? q->kind() : "Exception";
}

}  // namespace

bool wird_umgewandelt(const std::filesystem::path& pfad) { return endet_auf(pfad, ".doc") || endet_auf(pfad, ".rtf"); }

std::filesystem::path arbeitspfad(const std::filesystem::path& pfad) {
    return wird_umgewandelt(pfad) ? reading::ensure_docx(pfad) : pfad;
}

bool eingabe_unlesbar(const std::exception& e) {
    return dynamic_cast<const spreadsheet::MappeUnlesbar*>(&e) || dynamic_cast<const reading::docx::DocxUnlesbar*>(&e) ||
           dynamic_cast<const pdf::PdfFehler*>(&e) || dynamic_cast<const reading::PaketAbgewiesen*>(&e) ||
           dynamic_cast<const reading::FormatNichtUnterstuetzt*>(&e) || dynamic_cast<const reading::KeineTextdatei*>(&e);
}

std::string darstellung(const std::exception& e) { return art(e) + "('" + e.what() + "')"; }

std::string grund(const std::exception& e) {
    if (auto voll = platte_voll(e)) return *voll;
    // A failure of the system that is no sentence of ours: the system's reason in our words, after
    // our own text or, for the file system's failures (whose own text is the library's), the path.
    if (const auto* s = dynamic_cast<const std::system_error*>(&e); s && !dynamic_cast<const Uebersetzbar*>(&e)) {
        const std::string grund = systemgrund(s->code());
        if (const auto* f = dynamic_cast<const std::filesystem::filesystem_error*>(&e))
            return f->path1().empty() ? grund : f->path1().string() + ": " + grund;
        std::string text = e.what();
        const std::string englisch = s->code().message();
        if (const auto an = text.rfind(englisch); an != std::string::npos) return text.replace(an, englisch.size(), grund);
        return text + ": " + grund;
    }
    return *e.what() ? std::string(e.what()) : art(e);
}

reports::Herkunftsangaben pruefsummen_herkunft() {
    reports::Herkunftsangaben h;
    h.pruefsummen = [](const std::filesystem::path& alt, const std::filesystem::path& neu, std::string_view lang) {
        return angaben(alt, neu, lang);
    };
    return h;
}

bool _aus_erkennung(const reading::ExtractedDocument& dokument) { return dokument.ocr_used || dokument.erkennungstext; }

Lesepaar paar_lesen(const std::filesystem::path& alt, const std::filesystem::path& neu, const std::string& warn_lang,
                    const std::string& revision_mode) {
    reading::ExtractOptions o;
    o.warn_lang = warn_lang;
    // Recognised pages start from the run's language, as the scan comparison reads them.
    if (!warn_lang.empty()) o.ocr_ui_hint = warn_lang;
    o.revision_mode = revision_mode;
    o.marken_behalten = endet_auf(alt, ".pdf") && endet_auf(neu, ".pdf");
    Lesepaar paar;
    paar.alt = reading::extract(alt, o);
    paar.neu = reading::extract(neu, o);
    // A gutter that only one version shows on its pages is looked for on the other's: an edit can
    // move the lines of a page of two columns across a threshold of the column search, and the
    // same page must not be read as two columns in one version and row by row in the other.
    if (o.marken_behalten) {
        const auto fuer_alt = reading::fehlende_rinnen(paar.alt.spaltenrinnen, paar.neu.spaltenrinnen);
        const auto fuer_neu = reading::fehlende_rinnen(paar.neu.spaltenrinnen, paar.alt.spaltenrinnen);
        if (!fuer_alt.empty()) {
            reading::ExtractOptions mit = o;
            mit.rinnen_hinweise = fuer_alt;
            paar.alt = reading::extract(alt, mit);
        }
        if (!fuer_neu.empty()) {
            reading::ExtractOptions mit = o;
            mit.rinnen_hinweise = fuer_neu;
            paar.neu = reading::extract(neu, mit);
        }
    }
    return paar;
}

engine::CompareResult paar_vergleichen(Lesepaar paar, const std::filesystem::path& alt, const std::filesystem::path& neu,
                                       engine::CompareOptions& options, const std::string& lang,
                                       std::optional<std::vector<std::string>> warnungen, bool markenhinweis,
                                       engine::CancelCallback should_cancel) {
    // The engine writes its warnings in the run's language, which it also takes for matching
    // leniently when both documents come from text recognition.
    options.ocr_lang = lang;
    _erkennungsnachsicht(options, paar.alt, paar.neu, lang);
    // In two typeset PDFs a capital is the author's, as in Word files (a defined term in legal
    // text); recognised text keeps its leniency.
    const bool gesetzt =
        endet_auf(alt, ".pdf") && endet_auf(neu, ".pdf") && !_aus_erkennung(paar.alt) && !_aus_erkennung(paar.neu);
    std::vector<std::string> hinweise;
    _lesungen_angleichen(paar.alt, paar.neu);
    _gliederungsmarken(paar.alt, paar.neu, markenhinweis ? &hinweise : nullptr);
    engine::CompareInputs eingaben;
    eingaben.options = options;
    eingaben.old_formats = std::move(paar.alt.formats);
    eingaben.new_formats = std::move(paar.neu.formats);
    eingaben.warnings = std::move(warnungen);
    if (!hinweise.empty()) {
        if (!eingaben.warnings) eingaben.warnings.emplace();
        eingaben.warnings->insert(eingaben.warnings->end(), hinweise.begin(), hinweise.end());
    }
    eingaben.old_runs = reading::absatzlaeufe(std::move(paar.alt.runs));
    eingaben.new_runs = reading::absatzlaeufe(std::move(paar.neu.runs));
    eingaben.structure_reliable = _struktur_verlaesslich(alt, neu);
    eingaben.case_reliable = gesetzt;
    // Outside PDFs the paragraphs are the files' own (lines of a text file, Word and RTF
    // paragraphs): rejecting every change of the redline gives them back.
    eingaben.absatzgrenzen_zeigen = !endet_auf(alt, ".pdf") && !endet_auf(neu, ".pdf");
    eingaben.should_cancel = std::move(should_cancel);
    return engine::compare(std::move(paar.alt.paragraphs), std::move(paar.neu.paragraphs), std::move(eingaben));
}

}  // namespace quarvel::kommandozeile

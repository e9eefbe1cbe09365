/*
 * Runs the page comparison, condenses its findings into a summary and, where a report is wanted
 * and something was found, renders it next to the result file, unless that path is one of the two
 * inputs.
 */
#include "quarvel/app/bildvergleich.hpp"

#include "quarvel/app/vergleichsweg.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/util.hpp"

namespace fs = std::filesystem;

namespace quarvel::kommandozeile {

fs::path bildbericht_pfad(const fs::path& ergebnis_oder_neu) {
    fs::path p = ergebnis_oder_neu;
    p.replace_extension();
    // By now the last extension alone is gone: "out/a.b.docx" becomes "out/a.b_visuell.pdf". The
    // control characters are taken out of the file name, while the folder stays as given.
    return p.parent_path() / (ohne_steuerzeichen(p.filename().string()) + "_visuell.pdf");
}

Bildvergleich bildvergleich(const fs::path& alt, const fs::path& neu, Bildwunsch wunsch,
                            const std::optional<fs::path>& ergebnisdatei) {
    const bool bericht = wunsch == Bildwunsch::bericht || wunsch == Bildwunsch::bericht_voll;
    ocr::VisualDiffOptions optionen;
    // The summary runs at this smaller size; a report keeps the size the options start with.
    if (!bericht) optionen.analysis_long_side = 750;
    const std::vector<ocr::VisualChange> befunde =
        ocr::compare_pdf_pages(alt, neu, bericht ? 150 : 110, optionen, std::nullopt, wunsch != Bildwunsch::bericht_voll);
    Bildvergleich v;
    v.zusammenfassung = ocr::summarize(befunde);
    if (bericht && !befunde.empty()) {
        const fs::path ziel = bildbericht_pfad(ergebnisdatei.value_or(neu));
        // "a_visuell.pdf" compared with "a.pdf": the report would take the place of the original.
        if (ist_eine_von(ziel, {alt, neu}))
            v.berichtsfehler = darstellung(AusgabedateiFehler(tr("ausgabe_ist_eingabe", "de", {{"f", ziel.string()}})));
        else
            v.bericht = ocr::render_report_pdf(neu, befunde, ziel, 150);
    }
    return v;
}

}  // namespace quarvel::kommandozeile

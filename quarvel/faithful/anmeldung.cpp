/*
 * Connects the redline router to the builders and image functions of this library.
 * beim_router_anmelden fills the router's table with small adapters that unpack a request or turn
 * references into the pointers the functions take, and optionen supplies the settings for both
 * builders.
 */
#include "quarvel/faithful/anmeldung.hpp"

#include "quarvel/faithful/output_pdf_faithful.hpp"
#include "quarvel/faithful/output_pdf_overlay.hpp"
#include "quarvel/faithful/overlay_bilder.hpp"
#include "quarvel/reports/output_pdf.hpp"

namespace quarvel::faithful {

namespace {

// Copies the settings alone; the adapters pass the files, the output path and the result as
// separate arguments.
FaithfulOptionen optionen(const reports::Dokumentauftrag& a) {
    FaithfulOptionen o;
    o.author = a.author;
    o.lang = a.lang;
    o.detail = a.detail;
    o.options = a.options;
    o.herkunft = a.herkunft;
    o.should_cancel = a.should_cancel;
    return o;
}

}  // namespace

void beim_router_anmelden() {
    // Starting from the present table keeps entries that are not set here. The changes take effect
    // with the call at the end.
    reports::FormattreueWege wege = reports::formattreue_wege();
    wege.faithful = [](const reports::Dokumentauftrag& a) {
        return build_faithful_redline_pdf(a.file_old, a.file_new, a.output_path, &a.result, optionen(a));
    };
    wege.overlay = [](const reports::Dokumentauftrag& a) {
        return build_overlay_redline_pdf(a.file_old, a.file_new, a.output_path, &a.result, optionen(a));
    };
    wege.bildbefunde_entfernen = [](engine::CompareResult& r) { return bildbefunde_entfernen(&r); };
    wege.bilder = [](const std::filesystem::path& p) { return _bilder(p); };
    wege.bilder_abgleichen = [](const reports::Seitenbilder& alt, reports::Seitenbilder& neu) {
        return _bilder_abgleichen(alt, neu);
    };
    wege.bildbefunde_eintragen = [](engine::CompareResult& r, const reports::Seitenbilder& neu,
                                    const std::vector<reports::BildEintrag>& entfallen) {
        _bildbefunde_eintragen(&r, neu, entfallen);
    };
    reports::formattreue_wege_setzen(std::move(wege));
}

}  // namespace quarvel::faithful

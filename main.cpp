// The program entry: the first command-line words decide which role this process plays. The
// child switches are decided before anything else; the command line's roads are gathered from
// the subsystems of this build only when the command line runs.
#include <memory>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/app/cli.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/app/start.hpp"
#include "quarvel/reading/eingabepruefung.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reports/output_docx.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace {

using namespace quarvel;
namespace kz = quarvel::kommandozeile;
using kz::Pfad;

using ErgebnisZeiger = std::shared_ptr<engine::CompareResult>;
using DokumentZeiger = std::shared_ptr<const reading::ExtractedDocument>;

engine::CompareResult& ergebnis(const kz::Ergebnis& e) { return *std::any_cast<const ErgebnisZeiger&>(e.inhalt); }

const reading::ExtractedDocument& dokument(const kz::Dokument& d) {
    return *std::any_cast<const DokumentZeiger&>(d.inhalt);
}

engine::CompareOptions engine_optionen(const kz::Vergleichsoptionen& o) {
    engine::CompareOptions e;
    e.xl_rundung = o.xl_rundung;
    e.xl_ausschluss = o.xl_ausschluss;
    e.xl_schluessel = o.xl_schluessel;
    e.ignore_case = o.ignore_case;
    e.ignore_punctuation = o.ignore_punctuation;
    e.ignore_formatting = o.ignore_formatting;
    e.ignore_multiple_spaces = o.ignore_multiple_spaces;
    e.case_sensitive = o.case_sensitive;
    e.ocr_tolerant = o.ocr_tolerant;
    e.ocr_lang = o.ocr_lang;
    e.zeichen_streng = o.zeichen_streng;
    return e;
}

kz::Befund befund(const kz::Ergebnis& handle) {
    const engine::CompareResult& r = ergebnis(handle);
    kz::Befund b;
    b.identisch = r.identical();
    b.similarity = r.similarity();
    b.bestand_unveraendert = r.bestand_unveraendert();
    b.neuer_umfang = r.neuer_umfang();
    b.words_inserted = r.words_inserted;
    b.words_deleted = r.words_deleted;
    b.words_moved = r.words_moved;
    b.format_changes = r.format_changes;
    for (const engine::ChangeRecord& c : r.changes)
        b.changes.push_back({c.number, c.kind, text::to_utf8(c.old_text), text::to_utf8(c.new_text), c.paragraph_index});
    b.warnings = r.warnings;
    for (auto [name, feld] : {std::pair{"objekte_eingefuegt", &b.objekte_eingefuegt},
                              std::pair{"objekte_entfallen", &b.objekte_entfallen}}) {
        const auto it = r.zusaetze.find(name);
        if (it != r.zusaetze.end() && it->second.type() == typeid(long)) *feld = std::any_cast<long>(it->second);
    }
    return b;
}

reports::Herkunftsangaben herkunft() {
    reports::Herkunftsangaben h;
    h.pruefsummen = [](const Pfad& alt, const Pfad& neu, std::string_view lang) { return angaben(alt, neu, lang); };
    h.nachweis = [](std::string_view lang) { return nachweis_angaben(lang); };
    return h;
}

// The roads of this build. Every road whose subsystem is not part of it stays empty.
kz::Wege wege_dieses_builds() {
    spreadsheet::beim_leser_anmelden();
    kz::Wege w;
    w.eingabe_pruefen = [](const Pfad& p, const std::string& lang) { return reading::eingabe_pruefen(p, lang); };
    w.ist_tabelle = [](const Pfad& p) { return spreadsheet::is_spreadsheet(p); };
    w.lesen = [](const Pfad& p, const std::string& lang, bool marken) {
        reading::ExtractOptions o;
        o.warn_lang = lang;
        o.marken_behalten = marken;
        auto doc = std::make_shared<const reading::ExtractedDocument>(reading::extract(p, o));
        kz::Dokument d;
        d.warnings = doc->warnings;
        d.aus_erkennung = doc->ocr_used || doc->erkennungstext;
        d.inhalt = DokumentZeiger(std::move(doc));
        return d;
    };
    w.vergleichen = [](const kz::Dokument& alt, const kz::Dokument& neu, const kz::Vergleichsoptionen& o,
                       const std::vector<std::string>& warnings, bool struktur) {
        const reading::ExtractedDocument& a = dokument(alt);
        const reading::ExtractedDocument& n = dokument(neu);
        engine::CompareInputs eingaben;
        eingaben.options = engine_optionen(o);
        eingaben.old_formats = a.formats;
        eingaben.new_formats = n.formats;
        if (!warnings.empty()) eingaben.warnings = warnings;
        eingaben.structure_reliable = struktur;
        kz::Ergebnis e;
        e.inhalt = std::make_shared<engine::CompareResult>(engine::compare(a.paragraphs, n.paragraphs, std::move(eingaben)));
        return e;
    };
    w.befund = befund;
    w.warnung_anfuegen = [](const kz::Ergebnis& e, const std::string& warnung) {
        ergebnis(e).warnings.push_back(warnung);
    };
    w.rueckgewinnung_setzen = [](const kz::Ergebnis& e, const kz::Rueckgewinnungswerte& werte) {
        if (werte.empty())
            ergebnis(e).zusaetze.erase(std::string(reports::ZUSATZ_RUECKGEWINNUNG));
        else
            ergebnis(e).zusaetze[std::string(reports::ZUSATZ_RUECKGEWINNUNG)] = werte;
    };
    w.docx_schreiben = [](const kz::Ergebnis& e, const kz::Schreibauftrag& a) {
        return reports::build_trackchanges_docx(ergebnis(e), a.ziel, a.anzeige_alt, a.anzeige_neu, a.author, a.lang,
                                                a.detail, engine_optionen(a.options), false, herkunft());
    };
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    return quarvel::programm(argc, argv, [](const quarvel::Worte& worte) {
        return quarvel::kommandozeile::_cli(worte, wege_dieses_builds());
    });
}

// The road of one run (see lauf.hpp): targets and signed outputs, the workbook road, the document
// road with its result decision, the PDF roads, the checks of written Word files, the JSON result
// and the certificate.
#include "quarvel/app/lauf.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <list>
#include <memory>

#include "quarvel/app/cli.hpp"
#include "quarvel/app/vergleichsweg.hpp"
#include "quarvel/base/nebenlauf.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/batch/output_pdf_historie.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/faithful/pdf_to_docx.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/certificate_einbetten.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/native/native_docx.hpp"
#include "quarvel/ocr/ergebniscache.hpp"
#include "quarvel/ocr/ocrwort.hpp"
#include "quarvel/ocr/scan_compare.hpp"
#include "quarvel/printing/rueckgewinnung.hpp"
#include "quarvel/printing/word_druck.hpp"
#include "quarvel/printing/word_validitaet.hpp"
#include "quarvel/reading/annotations.hpp"
#include "quarvel/reading/eingabepruefung.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/reading/revisions.hpp"
#include "quarvel/reports/output_docx.hpp"
#include "quarvel/reports/output_pdf.hpp"
#include "quarvel/reports/output_pdf_annotated.hpp"
#include "quarvel/reports/pdf_analyse.hpp"
#include "quarvel/spreadsheet/abweichungen_json.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"
#include "quarvel/spreadsheet/spreadsheet_pdf.hpp"

namespace fs = std::filesystem;

namespace quarvel::lauf {

using kommandozeile::darstellung;
using kommandozeile::endet_auf;

namespace {

using Uhr = std::chrono::steady_clock;

// Stable keys of the diagnostic log (not line numbers).
constexpr std::string_view ORT_UMWANDLUNG = "cli._to_docx:76";
constexpr std::string_view ORT_EINGABE = "main._cli:eingabe_pruefen";
constexpr std::string_view ORT_TABELLE = "main._cli:is_spreadsheet";
constexpr std::string_view ORT_NATIV = "main._cli:native_word";
constexpr std::string_view ORT_DRUCK = "main._cli:pdf_druck";
constexpr std::string_view ORT_KOMMENTIERT = "main._cli:annotated";
constexpr std::string_view ORT_RUECKGEWINNUNG = "main._rueckgewinnung_pruefen";
constexpr std::string_view ORT_VALIDITAET = "main._cli:word_validitaet";
constexpr std::string_view ORT_BILDVERGLEICH = "maschinen_cli.bildvergleich";
constexpr std::string_view ORT_VERWERFEN = "worker.reject_revisions";
constexpr std::string_view ORT_PDF_WORD = "worker.pdf_to_docx";
constexpr std::string_view ORT_ERSATZ = "worker._save:fallback";
constexpr std::string_view ORT_SCAN = "worker.scan_compare";
constexpr std::string_view ORT_SCAN_DRUCK = "worker.scan_print";
constexpr std::string_view ORT_VORLAGE_ORDNER = "worker.native_flat_tmp";
constexpr std::string_view ORT_KOMMENTIERT_HINWEIS = "gui.run:1623";
constexpr std::string_view ORT_KOMMENTIERT_HINWEIS_MASCHINE = "cli._run_word:276";

// The prefix of the folder that holds the flat print template from the native build to the end
// of the PDF roads.
constexpr std::string_view VORLAGE_PRAEFIX = "semvora_flat_";
// The work folder of two PDFs rebuilt as Word files.
constexpr std::string_view PDF_WORD_PRAEFIX = "sv_pdf2docx_";
// The work folder of the printed PDF of two scans.
constexpr std::string_view SCAN_PRAEFIX = "sv_scanpdf_";

// Creating the certificate failed; the message is kept for the closing certificate.
class AusstellungGescheitert {};

// A work folder removed when its owner ends, whatever way.
struct Ordner {
    Pfad pfad;
    Ordner() = default;
    Ordner(const Ordner&) = delete;
    Ordner& operator=(const Ordner&) = delete;
    ~Ordner() { weg(); }
    void weg() {
        std::error_code egal;
        if (!pfad.empty()) fs::remove_all(pfad, egal);
        pfad.clear();
    }
};

bool ist_docx(const Pfad& p) { return endet_auf(p, ".docx"); }

// Appends a warning to the result unless it has that text already.
void warnung_anfuegen(engine::CompareResult& result, const std::string& text) {
    if (std::find(result.warnings.begin(), result.warnings.end(), text) == result.warnings.end())
        result.warnings.push_back(text);
}

// Why the printed PDF has no template: the failure of the flat build.
ereignis::WegNichtMoeglich ohne_vorlage(const std::exception_ptr& fehler) {
    try {
        if (fehler) std::rethrow_exception(fehler);
    } catch (const std::exception& e) {
        return {Weg::druck, e.what(), darstellung(e)};
    } catch (...) {
    }
    return {Weg::druck, {}, {}};
}
bool ist_pdf(const Pfad& p) { return endet_auf(p, ".pdf"); }

// Moves a finished side file to the first free name "<basis><ext>" in the folder: the certificate
// goes into a copy made for the name about to be taken (signieren(copy, name)), and that copy
// takes the name atomically, so that runs writing into one folder at once never take the same
// name. The side file is gone afterwards; on a failure the caller removes it.
Pfad signiert_ablegen(const Pfad& seite, const Pfad& ordner, const std::string& basis, const std::string& ext,
                      const std::function<void(const Pfad& datei, const Pfad& name)>& signieren) {
    return ablegen(seite, ordner, basis, ext, [&](const Pfad& name) {
        const Pfad signiert = seitendatei_anlegen(name);
        try {
            fs::copy_file(seite, signiert, fs::copy_options::overwrite_existing);
        } catch (...) {
            std::error_code ec;
            fs::remove(signiert, ec);
            throw;
        }
        signieren(signiert, name);
        return signiert;
    });
}

// Whether a certificate names exactly these outputs, in their order, as certificates name them.
bool nennt_alle(const std::optional<Nachweis>& cert, const std::vector<std::string>& ausgaben) {
    if (!cert) return false;
    const auto claim = cert->find("claim");
    if (claim == cert->end() || !claim->is_object()) return false;
    const auto genannt = claim->find("outputs");
    if (genannt == claim->end() || !genannt->is_array() || genannt->size() != ausgaben.size()) return false;
    for (std::size_t i = 0; i < ausgaben.size(); ++i)
        if ((*genannt)[i] != fs::path(ausgaben[i]).filename().string()) return false;
    return true;
}

class Fahrt {
public:
    explicit Fahrt(const Auftrag& a) : a_(a), arbeit_alt_(a.alt), arbeit_neu_(a.neu), optionen_(a.optionen) {}

    Ausgang los();
    Ausgang durchfuehren();

private:
    const Auftrag& a_;
    Ausgang aus_;
    Pfad arbeit_alt_;
    Pfad arbeit_neu_;
    // The comparison options as finally used (with the recognition leniency of two scans).
    engine::CompareOptions optionen_;
    // The Word main parts the input check parsed, for the native build's intake.
    std::shared_ptr<std::vector<reading::Vorgelesen>> vorgelesen_ = std::make_shared<std::vector<reading::Vorgelesen>>();
    Pfad ordner_;
    std::string basis_;
    // What the certificates of the run say, once the result is known.
    std::optional<Nachweisauftrag> nachweis_;
    std::optional<std::string> ausstellungsfehler_;
    // The certificate last embedded into an output: the run's one certificate, which the
    // certificate file repeats when it names every output.
    std::optional<Nachweis> eingebettet_;
    // Word's re-save of each written DOCX, made before its certificate goes in; a failure of the
    // step as a whole ends it.
    std::vector<printing::Nachspeicherung> nachspeicherungen_;
    std::optional<std::string> nachspeicherung_fehler_;
    // The time of the re-saves made since the last step was timed.
    double nachspeicherung_sekunden_ = 0;
    // The document part of the DOCX written last, as its proof wrote and parsed it.
    std::optional<printing::GeparsterTeil> geschrieben_;
    Uhr::time_point uhr_;
    // The print template of the native build, its folder, and why there is none when the printed
    // PDF was planned.
    bool druck_geplant_ = false;
    std::optional<printing::Druckvorlage> vorlage_;
    Ordner vorlage_ordner_;
    std::optional<ereignis::WegNichtMoeglich> ohne_vorlage_;
    // The folders of the copies with all changes rejected; when they could not be made, the
    // native Word build is closed and the reader rejects the changes itself.
    std::list<Ordner> verwurf_ordner_;
    bool verwerfen_beim_lesen_ = false;
    // The folder of the Word files rebuilt from two PDFs.
    Ordner pdf_word_ordner_;
    // The Word output was built natively in this run.
    bool nativ_geschrieben_ = false;
    // Two scans without text with the PDF wanted: the image-anchored comparison is tried first;
    // once it is made, its result is the run's result and the certificate's (scan_fest_), and the
    // PDF stage has nothing left to do. When it failed, the PDF roads print the flat generated
    // Word file of two scans before the text PDF.
    bool scans_ = false;
    bool scan_fest_ = false;
    bool scan_gescheitert_ = false;

    void melden(ereignis::Hinweis h) { melden(Meldung{std::move(h)}); }
    void wegzeile(std::string text) { melden(Meldung{ereignis::Wegzeile{std::move(text)}}); }
    void schritt(ereignis::Stufe stufe) { schritt(ereignis::Schritt{stufe}); }
    void schritt(ereignis::Schritt s) {
        melden(Meldung{s});
        if (a_.abbrechen && a_.abbrechen()) throw engine::CompareAbgebrochen();
    }
    void melden(Meldung m) {
        if (a_.melden) a_.melden(m);
        aus_.meldungen.push_back(std::move(m));
    }
    // The time since the last step, under the name of what it timed. Word's re-save runs inside
    // the writing of a Word output (before its certificate goes in); its time is taken out of that
    // step and recorded after it as "Nachspeicherung".
    void messen(const std::string& name) {
        const auto jetzt = Uhr::now();
        aus_.zeiten.emplace_back(name, std::chrono::duration<double>(jetzt - uhr_).count() - nachspeicherung_sekunden_);
        if (nachspeicherung_sekunden_ > 0) aus_.zeiten.emplace_back("Nachspeicherung", nachspeicherung_sekunden_);
        nachspeicherung_sekunden_ = 0;
        uhr_ = jetzt;
    }
    bool haupt() const { return a_.stil == Stil::haupt; }
    // The PDF is still to be written by the PDF stage.
    bool pdf_offen() const { return a_.pdf && !scan_fest_; }
    // A native build starts, its print template's folder made.
    void bau_beginnt() const {
        if (a_.vor_nativem_bau) a_.vor_nativem_bau();
    }

    bool abgewiesen();
    void ziel_pruefen() const;
    bool ordner_finden();
    reports::Herkunftsangaben herkunft() const;
    template <class Ergebnis>
    reports::Schreibauftrag<Ergebnis> schreibauftrag(Ergebnis& result, const Pfad& ziel) const;
    template <class Ergebnis>
    void nachweis_vorbereiten(const Ergebnis& result, const Nachweis& settings);
    Ausgabe ausgabe(const std::string& ext, Ausgabeart art, const std::function<void(const Pfad&)>& schreiber,
                    const std::string& zusatz = {});
    Ausgabe ausgabe_in(const Pfad& ordner, bool ersetzen, const std::string& ext, Ausgabeart art,
                       const std::function<void(const Pfad&)>& schreiber, const std::string& zusatz);
    void einbetten(const Pfad& datei, const Pfad& name, bool& gemeldet);
    Nachweis ausstellen(const Pfad& name, const std::optional<Ausgabebindung>& bindung);
    std::string geschuetzt(const Pfad& pfad) const;

    void tabellen();
    void dokumente();
    void umwandeln();
    void verwerfen();
    void pdf_nach_word();
    bool nativ_gewollt() const;
    native::NativeAuftrag native_auftrag(const Pfad& ziel) const;
    std::optional<engine::CompareResult> nativ();
    Pfad vorlage_pfad();
    std::optional<Pfad> vorlage_planen();
    void vorlage_bauen();
    engine::CompareResult lesen_und_vergleichen();
    engine::CompareResult textpdf_vergleichen() const;
    std::vector<Meldung> rueckgewinnung_pruefen(const Pfad& docx, engine::CompareResult& result,
                                                std::shared_ptr<printing::rueckgewinnung::Vorlesung> vorlesung = nullptr,
                                                bool leerzeilen_genau = false);
    void nachspeichern(const Pfad& docx);
    void pdf(engine::CompareResult& result);
    bool kommentiert_vorziehen();
    bool zwei_scans() const;
    void scan_vergleichen();
    engine::CompareResult scan_pdf(const Pfad& seite);
    void scan_drucken(engine::CompareResult& result, const Pfad& seite) const;
    void pdf_zeiten_benennen();
    void word_nachbereiten();
    void bildvergleich();
    void json();
    void nachweis_ablegen();
};

// --- the run ---------------------------------------------------------------------------------------

// A run short of memory ends with a sentence that says no result was written: what it wrote
// before goes again.
Ausgang Fahrt::los() {
    try {
        return durchfuehren();
    } catch (const std::bad_alloc&) {
        for (const Ausgabe& o : aus_.ausgaben) {
            std::error_code ec;
            fs::remove(o.pfad, ec);
        }
        throw;
    }
}

Ausgang Fahrt::durchfuehren() {
    if (a_.nachweis) lauf_beginnen();
    struct Schluss {
        bool offen;
        ~Schluss() {
            if (offen) lauf_beenden();
        }
    } schluss{a_.nachweis};
    if (abgewiesen()) return std::move(aus_);
    ziel_pruefen();
    bool tabelle = false;
    try {
        tabelle = spreadsheet::is_spreadsheet(a_.alt) && spreadsheet::is_spreadsheet(a_.neu);
    } catch (const std::exception&) {
        stille_ausnahme(ORT_TABELLE);
    }
    if (!ordner_finden()) return std::move(aus_);
    ocr::Erkennungsaufsicht aufsicht({.frist = a_.erkennungsfrist,
                                      .abbrechen = a_.abbrechen,
                                      .melden = a_.erkennung_melden});
    try {
        const ocr::Aufsichtsbindung bindung(aufsicht);
        if (tabelle)
            tabellen();
        else
            dokumente();
    } catch (const ocr::OcrCancelled&) {
        const std::optional<ocr::Erkennungsende> ende = aufsicht.ende();
        if (!ende) throw;
        // The user's stop ends the run as a stop anywhere else does.
        if (*ende == ocr::Erkennungsende::abgebrochen) throw engine::CompareAbgebrochen();
        const ocr::Seitenstand summe = aufsicht.summe();
        aus_.stand = Ausgang::Stand::erkennung_beendet;
        aus_.ergebnis = std::monostate{};
        aus_.erkennung = Erkennungsabbruch{summe.gelesen, summe.gesamt, a_.erkennungsfrist->count(),
                                           ocr::ocr_plattencache_an()};
        return std::move(aus_);
    }
    bildvergleich();
    json();
    if (a_.nachweis) nachweis_ablegen();
    return std::move(aus_);
}

bool Fahrt::abgewiesen() {
    if (!a_.eingangspruefung) return false;
    std::string satz;
    try {
        // The translation table is built beside the check: a run wants its first sentence after it.
        Nebenlauf<void> uebersetzungen([] { (void)S(); });
        // Both files are checked side by side, the revised one into a list of its own; the
        // original's answer counts first, as when one is checked after the other.
        std::vector<reading::Vorgelesen> neu_gelesen;
        Nebenlauf<std::string> neu([&] { return reading::eingabe_pruefen(a_.neu, a_.lang, neu_gelesen); });
        satz = reading::eingabe_pruefen(a_.alt, a_.lang, *vorgelesen_);
        if (satz.empty()) {
            satz = neu.holen();
            for (reading::Vorgelesen& v : neu_gelesen) vorgelesen_->push_back(std::move(v));
        }
    } catch (const std::exception&) {
        erwartetes_fehlschlagen(ORT_EINGABE);
        return false;
    }
    if (satz.empty()) return false;
    aus_.stand = Ausgang::Stand::abgewiesen;
    aus_.satz = std::move(satz);
    return true;
}

// A fixed output path is never one of the compared files, nor a folder.
void Fahrt::ziel_pruefen() const {
    if (!a_.datei) return;
    if (ist_eine_von(*a_.datei, {a_.alt, a_.neu}))
        throw AusgabedateiFehler(tr("ausgabe_ist_eingabe", "de", {{"f", a_.datei->string()}}));
    std::error_code ec;
    if (fs::is_directory(*a_.datei, ec))
        throw AusgabedateiFehler(tr("mcli_ziel_ist_ordner", "de", {{"f", a_.datei->string()}}));
}

// False, with the sentence that says so, when neither the folder nor a fallback can be written.
bool Fahrt::ordner_finden() {
    if (a_.datei || (!a_.word && !a_.pdf)) return true;
    std::error_code ec;
    const Pfad gewuenscht = a_.ordner ? *a_.ordner : fs::absolute(a_.neu, ec).parent_path();
    const auto [ordner, ersatz] = resolve_output_dir(gewuenscht);
    if (ordner.empty()) {
        aus_.stand = Ausgang::Stand::ohne_ordner;
        aus_.satz = tr("ausgabeordner_fehlt", "de", {{"o", gewuenscht.string()}});
        return false;
    }
    ordner_ = ordner;
    if (ersatz) melden(Meldung{ereignis::Ersatzordner{ordner}});
    basis_ = a_.basis ? *a_.basis : kommandozeile::ausgabe_basisname(a_.alt, a_.neu);
    // Side files that ended runs left in the folder.
    seitendateien_wegraeumen(ordner_);
    return true;
}

// The provenance rows of the appendices: the checksums of both files, and the certificate of the
// run when there is one.
reports::Herkunftsangaben Fahrt::herkunft() const {
    reports::Herkunftsangaben h = kommandozeile::pruefsummen_herkunft();
    if (a_.nachweis) h.nachweis = [](std::string_view lang) { return nachweis_angaben(lang); };
    return h;
}

template <class Ergebnis>
reports::Schreibauftrag<Ergebnis> Fahrt::schreibauftrag(Ergebnis& result, const Pfad& ziel) const {
    return {.result = result,
            .output_path = ziel,
            .file_old = a_.alt,
            .file_new = a_.neu,
            .author = a_.author,
            .lang = a_.lang,
            .detail = a_.detail,
            .options = haupt() ? std::optional(optionen_) : std::nullopt,
            .herkunft = herkunft(),
            .on_progress = {},
            .should_cancel = {}};
}

template <class Ergebnis>
void Fahrt::nachweis_vorbereiten(const Ergebnis& result, const Nachweis& settings) {
    // The scan comparison's result, once made, is what every certificate of the run says.
    if (!a_.nachweis || scan_fest_) return;
    Nachweisauftrag n;
    n.old_path = a_.alt;
    n.new_path = a_.neu;
    n.kennzahlen = kennzahlen_aus(result);
    n.digest = changes_digest(result);
    n.settings = settings;
    n.author = a_.author;
    nachweis_ = std::move(n);
}

// The certificate embedded into the output about to take the name: it names the outputs
// written so far and this one, and binds this one's content.
Nachweis Fahrt::ausstellen(const Pfad& name, const std::optional<Ausgabebindung>& bindung) {
    try {
        Nachweisauftrag n = *nachweis_;
        for (const Ausgabe& o : aus_.ausgaben) n.outputs.push_back(o.pfad.string());
        n.outputs.push_back(name.string());
        if (bindung) n.ausgabe = ausgabe_json(name, *bindung);
        return nachweis_schreiben(n);
    } catch (const std::exception& e) {
        ausstellungsfehler_ = e.what();
        throw AusstellungGescheitert();
    }
}

void Fahrt::einbetten(const Pfad& datei, const Pfad& name, bool& gemeldet) {
    if (!nachweis_ || ausstellungsfehler_) return;
    try {
        std::optional<Nachweis> cert;
        if (nachweis_einbetten(datei, [&](const std::optional<Ausgabebindung>& b) { return *(cert = ausstellen(name, b)); }))
            eingebettet_ = std::move(cert);
    } catch (const AusstellungGescheitert&) {
    } catch (const std::exception& e) {
        if (!gemeldet) melden(Meldung{ereignis::Einbettungsfehler{name, e.what()}});
        gemeldet = true;
    }
}

// Writes one output: the writer fills a side file beside the target. With a folder, the
// certificate goes into a copy made for the name about to be taken, and that copy takes the first
// free name atomically, so that parallel runs never write over each other and a run that fails
// later still leaves signed outputs; with a fixed path, the file replaces what is there. Failures
// of the writer pass on, without a side file left; where the record asks for it, an operating
// system failure in the folder (a full disk, a folder gone or closed midway) is followed by a
// second attempt in the fallback folder under the first free name, whose failure passes on.
Ausgabe Fahrt::ausgabe(const std::string& ext, Ausgabeart art, const std::function<void(const Pfad&)>& schreiber,
                       const std::string& zusatz) {
    try {
        return ausgabe_in(ordner_, a_.ersetzen, ext, art, schreiber, zusatz);
    } catch (const std::system_error&) {
        if (!a_.ersatz_beim_schreiben || a_.datei) throw;
        const Pfad ersatz = fallback_dir();
        std::error_code ec;
        if (ersatz.empty() || fs::equivalent(ersatz, ordner_, ec)) throw;
        log_exception(ORT_ERSATZ);
        Ausgabe o = ausgabe_in(ersatz, false, ext, art, schreiber, zusatz);
        melden(Meldung{ereignis::Ersatzordner{ersatz}});
        return o;
    }
}

Ausgabe Fahrt::ausgabe_in(const Pfad& ordner, bool ersetzen, const std::string& ext, Ausgabeart art,
                          const std::function<void(const Pfad&)>& schreiber, const std::string& zusatz) {
    const std::string basis = basis_ + zusatz;
    const Pfad seite = seitendatei_anlegen(a_.datei ? *a_.datei : ordner / (basis + ext));
    try {
        schreiber(seite);
        bool gemeldet = false;
        Pfad pfad;
        if (a_.datei) {
            einbetten(seite, *a_.datei, gemeldet);
            fs::rename(seite, *a_.datei);
            pfad = *a_.datei;
        } else {
            if (ersetzen) {
                // A file of the name goes (never a folder); one that stays keeps its name.
                std::error_code ec;
                const Pfad frueher = ordner / (basis + ext);
                if (!fs::is_directory(fs::symlink_status(frueher, ec))) fs::remove(frueher, ec);
            }
            pfad = signiert_ablegen(seite, ordner, basis, ext,
                                    [&](const Pfad& datei, const Pfad& name) { einbetten(datei, name, gemeldet); });
        }
        aus_.ausgaben.push_back({pfad, art, 0});
        return aus_.ausgaben.back();
    } catch (...) {
        std::error_code ec;
        fs::remove(seite, ec);
        throw;
    }
}

// Why a file the user named for the JSON result or the certificate is not written there: it is
// one of the compared documents or an output of this run. Empty when it may be written.
std::string Fahrt::geschuetzt(const Pfad& pfad) const {
    if (ist_eine_von(pfad, {a_.alt, a_.neu})) return tr("ausgabe_ist_eingabe", "de", {{"f", pfad.string()}});
    std::vector<Pfad> ausgaben;
    for (const Ausgabe& o : aus_.ausgaben) ausgaben.push_back(o.pfad);
    if (ist_eine_von(pfad, ausgaben)) return tr("ausgabe_geschuetzt", "de", {{"f", pfad.string()}});
    return {};
}

// --- workbooks -------------------------------------------------------------------------------------

// The result workbook (with a folder also beside the PDF unless the record says otherwise; as the
// Word output with a fixed path) and the spreadsheet PDF: beside the workbook a failure of the PDF
// is named and the run goes on; as the run's one output it fails the run.
void Fahrt::tabellen() {
    schritt(ereignis::Stufe::alt_lesen);
    schritt(ereignis::Stufe::neu_lesen);
    schritt(ereignis::Stufe::vergleichen);
    aus_.ergebnis = spreadsheet::compare_files(a_.alt, a_.neu, a_.tabellen);
    spreadsheet::WorkbookDiff& diff = std::get<spreadsheet::WorkbookDiff>(aus_.ergebnis);
    if (haupt()) {
        for (const std::string& w : spreadsheet::mappenwarnungen(diff, a_.tabellen.meldungssprache))
            melden(ereignis::Hinweis{w});
    }
    nachweis_vorbereiten(diff, Nachweis::object());
    const bool mit_mappe = a_.word || (a_.pdf && !a_.datei && a_.mappe_zum_pdf);
    if (mit_mappe) {
        if (a_.word) schritt(ereignis::Stufe::mappe);
        const Ausgabe mappe = ausgabe(".xlsx", Ausgabeart::mappe, [&](const Pfad& seite) {
            spreadsheet::build_result_workbook(schreibauftrag(diff, seite));
        });
        melden(Meldung{ereignis::Erstellt{mappe}});
        if (!diff.downgrade_msg.empty()) melden(Meldung{ereignis::Mappenhinweis{text::to_utf8(diff.downgrade_msg)}});
    }
    if (!a_.pdf || (a_.datei && a_.word)) return;
    schritt(ereignis::Stufe::pdf);
    const auto tabellen_pdf = [&] {
        const Ausgabe pdf = ausgabe(".pdf", Ausgabeart::tabellen_pdf, [&](const Pfad& seite) {
            spreadsheet::build_spreadsheet_pdf(schreibauftrag(diff, seite));
        });
        melden(Meldung{ereignis::Erstellt{pdf}});
    };
    // As the run's only output, its failure fails the run.
    if (a_.datei || !mit_mappe) return tabellen_pdf();
    try {
        tabellen_pdf();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        log_exception("lauf.tabellen:pdf");
        melden(Meldung{ereignis::WegNichtMoeglich{Weg::tabellen_pdf, kommandozeile::grund(e), darstellung(e)}});
    }
}

// --- documents -------------------------------------------------------------------------------------

void Fahrt::dokumente() {
    umwandeln();
    verwerfen();
    scans_ = a_.pdf && a_.grafik != Grafik::text && zwei_scans();
    if (scans_) {
        uhr_ = Uhr::now();
        scan_vergleichen();
        messen("Scanvergleich");
    }
    // The scan comparison needs no Word files: two scans are rebuilt only for a Word output.
    if (!scans_ || a_.word) pdf_nach_word();
    if (haupt() && (!ist_docx(arbeit_neu_) || verwerfen_beim_lesen_)) melden(Meldung{ereignis::Treuehinweis{}});
    uhr_ = Uhr::now();
    druck_geplant_ = pdf_offen() && nativ_gewollt();
    // With the print's own build, the native build gives the result only with the Word output.
    const bool nativ_ergebnis_gewollt = nativ_gewollt() && (a_.word || !a_.druck_eigener_bau);
    if (!haupt() && !nativ_gewollt() && (a_.word || (a_.pdf && !(ist_pdf(arbeit_alt_) && ist_pdf(arbeit_neu_)))))
        melden(Meldung{ereignis::Treuehinweis{}});

    // The result of the Word output and of the PDF stage: the run's result, unless the scan
    // comparison gave that (then a result of their own, made only for a Word output).
    std::optional<engine::CompareResult> eigenes;
    engine::CompareResult* result = nullptr;
    bool generisch = true;
    if (!scan_fest_ || a_.word) {
        if (nativ_ergebnis_gewollt) {
            schritt({ereignis::Stufe::alt_lesen, true});
            schritt({ereignis::Stufe::neu_lesen, true});
            schritt({ereignis::Stufe::vergleichen, true});
            if (a_.word) schritt({ereignis::Stufe::word, true});
        }
        std::optional<engine::CompareResult> nativ_ergebnis = nativ_ergebnis_gewollt ? nativ() : std::nullopt;
        vorgelesen_->clear();
        generisch = !nativ_ergebnis;
        // The native build read, compared and wrote the Word output in one.
        if (nativ_geschrieben_) messen("Word-Datei");
        engine::CompareResult gelesen = generisch ? lesen_und_vergleichen() : std::move(*nativ_ergebnis);
        if (scan_fest_) {
            result = &eigenes.emplace(std::move(gelesen));
        } else {
            aus_.ergebnis = std::move(gelesen);
            result = &std::get<engine::CompareResult>(aus_.ergebnis);
            aus_.vergleichswarnungen = result->warnings;
        }
        messen("Vergleich");
    }
    if (generisch && a_.word) {
        schritt(ereignis::Stufe::word);
        std::vector<Meldung> nachweiszeilen;
        const Ausgabe docx = ausgabe(
            ".docx", Ausgabeart::word,
            [&](const Pfad& seite) {
                reports::build_trackchanges_docx(schreibauftrag(*result, seite));
                if (a_.selbstpruefungen) nachweiszeilen = rueckgewinnung_pruefen(seite, *result);
                if (a_.nachspeichern) nachspeichern(seite);
            },
            a_.word_zusatz);
        melden(Meldung{ereignis::Erstellt{docx}});
        for (Meldung& m : nachweiszeilen) melden(std::move(m));
        messen("Word-Datei");
    }
    if (pdf_offen()) pdf(*result);
    vorlage_ordner_.weg();
    if (pdf_offen()) {
        messen("PDF");
        pdf_zeiten_benennen();
    }
    word_nachbereiten();
    if (a_.selbstpruefungen) messen("Word-Pruefung");
}

// DOC and RTF become Word working copies; the display paths stay the user's. The main command line
// says a failed conversion once and leaves that path, and any after it, as it was; the machine
// command line converts each file on its own and only logs a failure.
void Fahrt::umwandeln() {
    const auto umgewandelt = [&](Pfad& p) {
        if (kommandozeile::wird_umgewandelt(p))
            schritt(&p == &arbeit_alt_ ? ereignis::Stufe::alt_umwandeln : ereignis::Stufe::neu_umwandeln);
        return kommandozeile::arbeitspfad(p);
    };
    if (haupt()) {
        try {
            for (Pfad* p : {&arbeit_alt_, &arbeit_neu_}) *p = umgewandelt(*p);
        } catch (const std::exception& e) {
            melden(ereignis::Hinweis{e.what()});
        }
        return;
    }
    for (Pfad* p : {&arbeit_alt_, &arbeit_neu_}) {
        try {
            *p = umgewandelt(*p);
        } catch (const std::exception&) {
            stille_ausnahme(ORT_UMWANDLUNG);
        }
    }
}

// Word working paths with tracked changes become copies with all changes rejected. When a copy
// cannot be made, both paths stay as they were, the note says why, and the reader rejects the
// changes while reading (the native Word build, which would compare the files as they are, is
// not taken).
void Fahrt::verwerfen() {
    if (!a_.aenderungen_verwerfen) return;
    const Pfad alt = arbeit_alt_, neu = arbeit_neu_;
    try {
        for (Pfad* p : {&arbeit_alt_, &arbeit_neu_}) {
            if (!ist_docx(*p) || !reading::has_tracked_changes(*p)) continue;
            const Pfad kopie = reading::reject_revisions_docx(*p);
            verwurf_ordner_.emplace_back().pfad = kopie.parent_path();
            *p = kopie;
        }
        // The input check's parsed parts belong to the files as they were.
        vorgelesen_->clear();
    } catch (const std::exception& e) {
        log_exception(ORT_VERWERFEN);
        arbeit_alt_ = alt;
        arbeit_neu_ = neu;
        verwurf_ordner_.clear();
        verwerfen_beim_lesen_ = true;
        melden(ereignis::Hinweis{e.what()});
    }
}

// Two PDFs become Word files in a work folder of the run, through Word's PDF reflow when it works
// in this process, else both through the program's reconstruction (so that both versions are
// always converted the same way); the Word files then take the native Word build. When that
// fails, the PDFs stay the working paths (the failure is logged).
void Fahrt::pdf_nach_word() {
    if (!a_.pdf_nach_word || (!a_.word && !a_.pdf) || !ist_pdf(arbeit_alt_) || !ist_pdf(arbeit_neu_)) return;
    melden(Meldung{ereignis::PdfNachWord{}});
    try {
        pdf_word_ordner_.pfad = arbeitsordner(PDF_WORD_PRAEFIX);
        const Pfad alt = pdf_word_ordner_.pfad / "alt.docx", neu = pdf_word_ordner_.pfad / "neu.docx";
        bool durch_word = false;
        if (printing::word_pdf_reflow_moeglich()) {
            try {
                durch_word = printing::word_pdf_to_docx(arbeit_alt_, alt) && printing::word_pdf_to_docx(arbeit_neu_, neu);
            } catch (const std::exception&) {
                log_exception(ORT_PDF_WORD);
            }
        } else {
            const std::string grund = printing::word_pdf_reflow_grund();
            melden(Meldung{ereignis::Wegzeile{"Word-Weg entfaellt: " + (grund.empty() ? std::string("ohne Angabe") : grund)}});
        }
        if (!durch_word) {
            faithful::build_docx_from_pdf(arbeit_alt_, alt);
            faithful::build_docx_from_pdf(arbeit_neu_, neu);
        }
        arbeit_alt_ = alt;
        arbeit_neu_ = neu;
        vorgelesen_->clear();
        melden(Meldung{ereignis::Wegzeile{std::string("Weg: PDF nach Word ueber ") +
                                          (durch_word ? "Microsoft Word (PDF Reflow)" : "eigene Rekonstruktion")}});
    } catch (const std::exception&) {
        log_exception(ORT_PDF_WORD);
        pdf_word_ordner_.weg();
    }
}

// The result comes from the native Word build when a Word output or the printed PDF is wanted and
// the revised file (for the machine command line either file) is a Word file.
bool Fahrt::nativ_gewollt() const {
    if ((!a_.word && !pdf_offen()) || verwerfen_beim_lesen_) return false;
    return ist_docx(arbeit_neu_) || (!haupt() && ist_docx(arbeit_alt_));
}

native::NativeAuftrag Fahrt::native_auftrag(const Pfad& ziel) const {
    native::NativeAuftrag n;
    n.old_path = arbeit_alt_;
    n.new_path = arbeit_neu_;
    n.output_path = ziel;
    n.options = optionen_;
    n.author = a_.author;
    n.lang = a_.lang;
    n.detail = a_.detail;
    n.display_old = a_.alt;
    n.display_new = a_.neu;
    n.herkunft = herkunft();
    n.vorgelesen = vorgelesen_;
    n.leerzeilen_zeigen = endet_auf(a_.alt, ".rtf");
    return n;
}

// The native build: the revised file's own package with the changes as genuine revisions when a
// Word output is wanted, and the flat print template when the printed PDF is wanted, both from
// one reading and comparison. Any failure of the build means the road is not possible for this
// pair: it is named (for the Word output at once, for the printed PDF where the PDF roads pass
// it) and the result comes from reading + engine. A failure of the output itself passes on.
std::optional<engine::CompareResult> Fahrt::nativ() {
    std::optional<engine::CompareResult> result;
    std::optional<ereignis::WegNichtMoeglich> gescheitert;
    const auto bauen = [&](const std::function<void()>& bau) {
        try {
            bau();
        } catch (const std::exception& e) {
            log_exception(ORT_NATIV);
            gescheitert = ereignis::WegNichtMoeglich{Weg::nativ, kommandozeile::grund(e), darstellung(e)};
            throw;
        }
    };
    try {
        if (a_.word) {
            std::vector<Meldung> nachweiszeilen;
            const Ausgabe docx = ausgabe(".docx", Ausgabeart::word_nativ, [&](const Pfad& seite) {
                std::shared_ptr<printing::rueckgewinnung::Vorlesung> vorlesung;
                bool leerzeilen_genau = false;
                bauen([&] {
                    const std::optional<Pfad> vorlage = druck_geplant_ ? vorlage_planen() : std::nullopt;
                    bau_beginnt();
                    native::NativeAuftrag n = native_auftrag(seite);
                    n.nachweis_vorlesen = a_.selbstpruefungen;
                    if (vorlage) {
                        native::NativePaar paar = native::build_native_trackchanges_pair(n, *vorlage);
                        if (paar.flat)
                            vorlage_ = printing::Druckvorlage{*paar.flat, std::move(paar.kommentare)};
                        else
                            ohne_vorlage_ = ohne_vorlage(paar.flat_fehler);
                        result = std::move(paar.result);
                        leerzeilen_genau = paar.leerzeilen_genau;
                        vorlesung = std::move(paar.vorlesung);
                    } else {
                        native::NativeErgebnis gebaut = native::build_native_trackchanges_docx(n);
                        result = std::move(gebaut.result);
                        leerzeilen_genau = gebaut.leerzeilen_genau;
                        vorlesung = std::move(gebaut.vorlesung);
                    }
                });
                if (a_.selbstpruefungen)
                    nachweiszeilen = rueckgewinnung_pruefen(seite, *result, std::move(vorlesung), leerzeilen_genau);
                nachweis_vorbereiten(*result, einstellungen_aus(optionen_));
                if (a_.nachspeichern) nachspeichern(seite);
            }, a_.word_zusatz);
            melden(Meldung{ereignis::Erstellt{docx}});
            for (Meldung& m : nachweiszeilen) melden(std::move(m));
            nativ_geschrieben_ = true;
            wegzeile("Nativer Vergleich und Word-Ausgabe (Aenderungsmodus)");
        } else {
            bauen([&] {
                native::NativeAuftrag n = native_auftrag(vorlage_pfad());
                bau_beginnt();
                n.flat = true;
                native::NativeErgebnis gebaut = native::build_native_trackchanges_docx(n);
                vorlage_ = printing::Druckvorlage{gebaut.pfad, std::move(gebaut.kommentare)};
                result = std::move(gebaut.result);
            });
            nachweis_vorbereiten(*result, einstellungen_aus(optionen_));
        }
    } catch (const std::exception&) {
        if (!gescheitert) throw;  // the output, not the road, failed
        vorlage_ordner_.weg();
        vorlage_.reset();
        if (a_.word) melden(Meldung{*gescheitert});
        ohne_vorlage_ = ereignis::WegNichtMoeglich{Weg::druck, gescheitert->grund, gescheitert->darstellung};
        return std::nullopt;
    }
    return result;
}

// A fresh folder for the flat print template, named after the output.
Pfad Fahrt::vorlage_pfad() {
    vorlage_ordner_.weg();
    vorlage_ordner_.pfad = spuren_ordner(VORLAGE_PRAEFIX);
    return vorlage_ordner_.pfad / ((a_.datei ? a_.datei->stem().string() : basis_) + ".docx");
}

// The template planned beside the Word output's native build. With the print's own build, a
// folder that cannot be made plans none (the print builds its own later); else its failure is the
// native build's.
std::optional<Pfad> Fahrt::vorlage_planen() {
    if (!a_.druck_eigener_bau) return vorlage_pfad();
    try {
        return vorlage_pfad();
    } catch (const std::exception&) {
        log_exception(ORT_VORLAGE_ORDNER);
        return std::nullopt;
    }
}

// The flat print template from a native build made for the print alone; the run keeps its result.
void Fahrt::vorlage_bauen() {
    try {
        native::NativeAuftrag n = native_auftrag(vorlage_pfad());
        bau_beginnt();
        n.flat = true;
        native::NativeErgebnis gebaut = native::build_native_trackchanges_docx(n);
        vorlage_ = printing::Druckvorlage{gebaut.pfad, std::move(gebaut.kommentare)};
    } catch (...) {
        vorlage_ordner_.weg();
        throw;
    }
}

// Reading and the engine. The main command line reports the reader warnings as notes and keeps an
// outline-marker note among the result's warnings; the machine command line takes the reader
// warnings (German) and the comment and watermark notes into the result's warnings.
engine::CompareResult Fahrt::lesen_und_vergleichen() {
    engine::CompareOptions& optionen = optionen_;
    engine::CompareResult result;
    schritt(ereignis::Stufe::alt_lesen);
    schritt(ereignis::Stufe::neu_lesen);
    if (haupt()) {
        kommandozeile::Lesepaar paar =
            kommandozeile::paar_lesen(arbeit_alt_, arbeit_neu_, a_.lang, verwerfen_beim_lesen_ ? "original" : "final");
        for (const std::string& w : paar.alt.warnings) melden(ereignis::Hinweis{w, true});
        for (const std::string& w : paar.neu.warnings) melden(ereignis::Hinweis{w, true});
        if (kommandozeile::_aus_erkennung(paar.alt) && kommandozeile::_aus_erkennung(paar.neu))
            melden(Meldung{ereignis::BeideAusErkennung{}});
        schritt(ereignis::Stufe::vergleichen);
        result = kommandozeile::paar_vergleichen(std::move(paar), arbeit_alt_, arbeit_neu_, optionen, a_.lang, std::nullopt,
                                                 true, a_.abbrechen);
    } else {
        kommandozeile::Lesepaar paar =
            kommandozeile::paar_lesen(arbeit_alt_, arbeit_neu_, "de", verwerfen_beim_lesen_ ? "original" : "final");
        const bool ohne_text = paar.alt.has_non_text_regions || paar.neu.has_non_text_regions;
        std::vector<std::string> warnungen = paar.alt.warnings;
        warnungen.insert(warnungen.end(), paar.neu.warnings.begin(), paar.neu.warnings.end());
        for (std::string& notiz : reading::annotation_notes(arbeit_alt_, arbeit_neu_, a_.lang))
            warnungen.push_back(std::move(notiz));
        schritt(ereignis::Stufe::vergleichen);
        result = kommandozeile::paar_vergleichen(std::move(paar), arbeit_alt_, arbeit_neu_, optionen, a_.lang,
                                                 std::move(warnungen), false, a_.abbrechen);
        if (ohne_text) result.text_unavailable = true;
    }
    // The certificate names the options as finally used (the recognition leniency among them).
    nachweis_vorbereiten(result, einstellungen_aus(optionen));
    return result;
}

// The text PDF's own reading and comparison of the working paths, made as the reading road makes
// them, with both documents' warnings in the result; the run's result stays as it is.
engine::CompareResult Fahrt::textpdf_vergleichen() const {
    engine::CompareOptions optionen = a_.optionen;
    kommandozeile::Lesepaar paar =
        kommandozeile::paar_lesen(arbeit_alt_, arbeit_neu_, a_.lang, verwerfen_beim_lesen_ ? "original" : "final");
    std::vector<std::string> warnungen = paar.alt.warnings;
    warnungen.insert(warnungen.end(), paar.neu.warnings.begin(), paar.neu.warnings.end());
    return kommandozeile::paar_vergleichen(std::move(paar), arbeit_alt_, arbeit_neu_, optionen, a_.lang,
                                           std::move(warnungen), false, a_.abbrechen);
}

// The recoverability proof of one written DOCX, made on the file before its certificate goes in
// (the proof changes the content the certificate binds); its findings go into the result. The
// events it has to report are returned, to follow the file's creation.
std::vector<Meldung> Fahrt::rueckgewinnung_pruefen(const Pfad& docx, engine::CompareResult& result,
                                                   std::shared_ptr<printing::rueckgewinnung::Vorlesung> vorlesung,
                                                   bool leerzeilen_genau) {
    std::vector<Meldung> meldungen;
    try {
        geschrieben_.reset();
        const printing::rueckgewinnung::Selbstnachweis s = printing::rueckgewinnung::nachweisen(
            docx, result, a_.lang, a_.nachspeichern ? nullptr : &geschrieben_, std::move(vorlesung), leerzeilen_genau);
        printing::rueckgewinnung::uebernehmen(result, s);
        // The proof could not read the file: is it one the program can read back at all?
        if (s.bewertung < 0) {
            const zip::Archive paket = zip::Archive::open(docx);
            if (const std::optional<std::string> teil = reading::teil_lesen(paket, "word/document.xml"))
                (void)reading::xml_aus_text(*teil);
        }
        if (s.warnung) meldungen.push_back(Meldung{ereignis::Hinweis{*s.warnung}});
        if (s.bewertung == 0)
            meldungen.push_back(Meldung{ereignis::Selbstnachweis{docx, s.werte.at("alt_zeichen"), s.werte.at("neu_zeichen"),
                                                                 s.verworfen}});
    } catch (const xml::XmlError& e) {
        // A file the program cannot read back itself (XML nested beyond the reader's limits, which
        // the writer kept from the input and deepened) is no output: it never takes its name.
        log_exception(ORT_RUECKGEWINNUNG);
        throw Error("Die Ausgabedatei kann nicht geschrieben werden: " + std::string(e.what()),
                    {"err_ausgabe_schreiben", {{"f", a_.datei ? a_.datei->filename().string() : basis_ + ".docx"}, {"e", e.what()}}});
    } catch (const std::exception&) {
        stille_ausnahme(ORT_RUECKGEWINNUNG);
    }
    return meldungen;
}

void Fahrt::nachspeichern(const Pfad& docx) {
    if (nachspeicherung_fehler_) return;
    const auto beginn = Uhr::now();
    try {
        nachspeicherungen_.push_back(printing::word_normalize_docx(docx));
    } catch (const std::exception& e) {
        nachspeicherung_fehler_ = darstellung(e);
    }
    nachspeicherung_sekunden_ += std::chrono::duration<double>(Uhr::now() - beginn).count();
}

// --- the PDF roads ---------------------------------------------------------------------------------

// The run's PDF from the first road of the list that applies and succeeds: the print of the native
// build's template, the flat generated Word file of two scans printed (after the image-anchored
// comparison failed, or where the record rebuilds PDFs as Word files), the annotated PDF for two
// PDFs, the redline router. A road that fails is
// named and the next one tried; the router is the last and its failure passes on. The print
// chain's findings go into the result.
void Fahrt::pdf(engine::CompareResult& result) {
    struct Pdfweg {
        Weg weg;
        Ausgabeart art;
        std::function<bool()> passt;
        std::function<int(const Pfad& seite)> schreiben;  // the marks drawn, where that counts
        std::string_view ort;
    };
    const bool beide_pdf = ist_pdf(a_.alt) && ist_pdf(a_.neu);
    // The text PDF's result, compared once more for it when the record asks so after a native
    // Word build.
    std::optional<engine::CompareResult> eigenes;
    const auto textergebnis = [&]() -> engine::CompareResult& {
        if (!a_.textpdf_eigener_vergleich || !nativ_geschrieben_) return result;
        if (!eigenes) {
            eigenes = textpdf_vergleichen();
            wegzeile("Extraktion und Textvergleich (Rueckfallweg)");
        }
        return *eigenes;
    };
    // The annotated PDF preferred before the print, where the record has it decided first.
    bool vorgezogen = false;
    const auto kommentiert = [&] {
        if (!beide_pdf || a_.grafik == Grafik::text) return false;
        return a_.grafik == Grafik::kommentiert || reports::should_suggest_annotated_pdf(a_.alt, a_.neu, textergebnis());
    };
    const std::vector<Pdfweg> wege{
        {Weg::druck, Ausgabeart::pdf_gedruckt, [&] { return druck_geplant_ && !vorgezogen; },
         [&](const Pfad& seite) {
             std::error_code ec;
             const bool eigener_bau = !vorlage_ || (a_.druck_eigener_bau && !fs::exists(vorlage_->docx, ec));
             if (eigener_bau) vorlage_bauen();
             const printing::Druckbefund befund = printing::redline_pdf_drucken(*vorlage_, schreibauftrag(result, seite));
             for (const std::string& w : befund.warnungen) warnung_anfuegen(result, w);
             aus_.druck = befund;
             if (a_.druck_eigener_bau)
                 melden(Meldung{ereignis::Wegzeile{eigener_bau ? "Nativer Vergleich und Vergleichs-PDF gedruckt"
                                                               : "Vergleichs-PDF aus vorliegender Fassung gedruckt"}});
             return 0;
         },
         ORT_DRUCK},
        {Weg::scan_druck, Ausgabeart::pdf,
         [&] { return (scan_gescheitert_ || a_.pdf_nach_word) && zwei_scans(); },
         [&](const Pfad& seite) {
             scan_drucken(result, seite);
             return 0;
         },
         ORT_SCAN_DRUCK},
        {Weg::kommentiert, Ausgabeart::pdf_kommentiert, kommentiert,
         [&](const Pfad& seite) { return reports::build_annotated_pdf(schreibauftrag(textergebnis(), seite)).second; },
         ORT_KOMMENTIERT},
        {Weg::redline, Ausgabeart::pdf, [] { return true; },
         [&](const Pfad& seite) {
             reports::build_redline_pdf(schreibauftrag(textergebnis(), seite));
             return 0;
         },
         {}},
    };
    schritt(ereignis::Stufe::pdf);
    if (a_.kommentiert_vorab) vorgezogen = kommentiert_vorziehen();
    for (std::size_t i = 0; i < wege.size(); ++i) {
        const Pdfweg& w = wege[i];
        if (!w.passt()) continue;
        if (w.weg == Weg::druck && !vorlage_ && !a_.druck_eigener_bau) {
            if (ohne_vorlage_) melden(Meldung{*ohne_vorlage_});
            continue;
        }
        if (w.weg == Weg::druck || w.weg == Weg::scan_druck) schritt(ereignis::Stufe::druck);
        const bool letzter = i + 1 == wege.size();
        try {
            int marken = 0;
            Ausgabe pdf = ausgabe(".pdf", w.art, [&](const Pfad& seite) { marken = w.schreiben(seite); });
            pdf.marken = aus_.ausgaben.back().marken = marken;
            if (w.weg == Weg::scan_druck) melden(Meldung{ereignis::Wegzeile{"Scan-Weg: Track-Changes-PDF gedruckt"}});
            melden(Meldung{ereignis::Erstellt{pdf}});
            return;
        } catch (const std::exception& e) {
            if (letzter) throw;
            log_exception(w.ort);
            melden(Meldung{ereignis::WegNichtMoeglich{w.weg, kommandozeile::grund(e), darstellung(e)}});
            if (w.weg == Weg::kommentiert && (a_.kommentiert_hinweis || !haupt())) {
                engine::CompareResult& pdf_ergebnis = textergebnis();
                try {
                    const std::string warum = a_.kommentiert_hinweis ? kommandozeile::grund(e) : darstellung(e);
                    warnung_anfuegen(pdf_ergebnis, tr("warn_pdf_annotated_failed", a_.lang, {{"reason", warum}}));
                } catch (const std::exception&) {
                    stille_ausnahme(a_.kommentiert_hinweis ? ORT_KOMMENTIERT_HINWEIS : ORT_KOMMENTIERT_HINWEIS_MASCHINE);
                }
            }
        }
    }
}

// Whether the annotated PDF is preferred to every other road, with the support line that says
// why: the mode chosen, or (automatic mode, two PDFs) the analysis of the revised PDF.
bool Fahrt::kommentiert_vorziehen() {
    if (a_.grafik == Grafik::text) {
        wegzeile("Textvergleich ausdruecklich gewaehlt");
        return false;
    }
    if (!ist_pdf(a_.alt) || !ist_pdf(a_.neu)) return false;
    if (a_.grafik == Grafik::kommentiert) {
        wegzeile("Kommentierte Originalfassung ausdruecklich gewaehlt");
        return true;
    }
    const reports::PdfAnalyse analyse = reports::_analyze_new_pdf(a_.neu);
    if (!analyse.image_underlaid || !analyse.has_text_layer) return false;
    if (analyse.graphics_heavy) return true;
    std::array<char, 160> zeile{};
    std::snprintf(zeile.data(), zeile.size(),
                  "Bildunterlegung erkannt, Textebene jedoch dicht (%.0f Zeichen je Seite): Rekonstruktion gewaehlt",
                  analyse.avg_chars);
    wegzeile(zeile.data());
    return false;
}

// Both working paths are scanned PDFs without text. A failing test says no.
bool Fahrt::zwei_scans() const {
    if (!ist_pdf(arbeit_alt_) || !ist_pdf(arbeit_neu_)) return false;
    try {
        return ocr::both_scanned(arbeit_alt_, arbeit_neu_);
    } catch (const std::exception&) {
        return false;
    }
}

// The image-anchored comparison of two scans as the run's PDF: once written, its result is the
// run's result and goes into every certificate of the run. When it cannot be made, the road is
// named as not possible (with the failure's text) and the run goes on without it; a failure of
// the output itself (its folder, its name) passes on as for every output.
void Fahrt::scan_vergleichen() {
    schritt(ereignis::Stufe::pdf);
    schritt(ereignis::Stufe::scan_lesen);
    std::optional<engine::CompareResult> ergebnis;
    bool gescheitert = false;
    try {
        const Ausgabe pdf = ausgabe(".pdf", Ausgabeart::pdf, [&](const Pfad& seite) {
            try {
                ergebnis = scan_pdf(seite);
            } catch (const std::exception&) {
                gescheitert = true;
                throw;
            }
            engine::CompareOptions optionen = optionen_;
            optionen.ocr_tolerant = true;
            optionen.ocr_lang = a_.lang;
            nachweis_vorbereiten(*ergebnis, einstellungen_aus(optionen));
            scan_fest_ = true;
        });
        aus_.vergleichswarnungen = ergebnis->warnings;
        aus_.ergebnis = std::move(*ergebnis);
        wegzeile("Scan-Weg: bildverankerter Scanvergleich erstellt");
        melden(Meldung{ereignis::Erstellt{pdf}});
    } catch (const std::exception& e) {
        if (!gescheitert) throw;  // the output, not the road, failed
        scan_gescheitert_ = true;
        log_exception(ORT_SCAN);
        melden(Meldung{ereignis::WegNichtMoeglich{Weg::scan, e.what(), darstellung(e)}});
    }
}

// Writes the image-anchored comparison of the two scans to the side file and returns its result.
// Recognition runs under the run's watch: the pages of both scans are announced, each page read
// is counted, and the watch's test (time limit, stop) ends the reading. The pages are assembled
// once both scans are read.
engine::CompareResult Fahrt::scan_pdf(const Pfad& seite) {
    ocr::Erkennungsaufsicht* aufsicht = ocr::gebundene_aufsicht();
    const int alt_seiten = ocr::_page_count(arbeit_alt_), neu_seiten = ocr::_page_count(arbeit_neu_);
    struct Ende {
        ocr::Erkennungsaufsicht* aufsicht;
        int lesungen = 0;
        ~Ende() {
            for (; aufsicht && lesungen > 0; --lesungen) aufsicht->beenden();
        }
    } ende{aufsicht};
    const auto seiten = [](int n) {
        std::vector<int> v(static_cast<std::size_t>(std::max(0, n)));
        for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i;
        return v;
    };
    const auto beginnen = [&](const Pfad& pfad, int n) {
        if (!aufsicht) return;
        aufsicht->beginnen(pfad, seiten(n));
        ++ende.lesungen;
    };
    // The old scan's pages are read first, then the new one's, each in page order; the new one's
    // are announced once the old one is read.
    beginnen(arbeit_alt_, alt_seiten);
    bool neu_begonnen = false, gebaut = false;
    const ocr::ProgressCallback fortschritt = [&](int erledigt, int, std::string_view phase) {
        if (phase == "compose") {
            if (!gebaut) melden(Meldung{ereignis::Schritt{ereignis::Stufe::scan_bauen}});
            gebaut = true;
            return;
        }
        if (!aufsicht || erledigt < 1) return;
        if (erledigt <= alt_seiten) {
            aufsicht->gelesen(arbeit_alt_, erledigt - 1);
        } else {
            aufsicht->gelesen(arbeit_neu_, erledigt - alt_seiten - 1);
        }
        if (erledigt >= alt_seiten && !neu_begonnen) {
            beginnen(arbeit_neu_, neu_seiten);
            neu_begonnen = true;
        }
    };
    const ocr::CancelTest abbrechen = aufsicht ? ocr::CancelTest([aufsicht] { return aufsicht->soll_enden(); })
                                               : ocr::CancelTest(a_.abbrechen);
    return ocr::build_scan_annotated_pdf(arbeit_alt_, arbeit_neu_, seite, a_.author, a_.lang, "auto", fortschritt,
                                         abbrechen)
        .second;
}

// The flat, coloured generated DOCX of the result printed (Word, else LibreOffice) in a work folder
// of its own, which goes whatever the end.
void Fahrt::scan_drucken(engine::CompareResult& result, const Pfad& seite) const {
    Ordner ordner;
    ordner.pfad = arbeitsordner(SCAN_PRAEFIX);
    const Pfad docx = ordner.pfad / "redline.docx";
    reports::build_trackchanges_docx(schreibauftrag(result, docx), true);
    reading::Officefehler warum = reading::Officefehler::nicht_verfuegbar;
    const std::optional<Pfad> gedruckt = printing::docx_to_pdf(docx, ordner.pfad, &warum);
    std::error_code ec;
    if (!gedruckt || !fs::is_regular_file(*gedruckt, ec)) throw printing::DruckNichtVerfuegbar(warum);
    fs::copy_file(*gedruckt, seite, fs::copy_options::overwrite_existing);
}

// "PDF" becomes "PDF (Druck 3.2, Balken 1.0)": the print chain's stages of 0.05 s or more.
void Fahrt::pdf_zeiten_benennen() {
    if (!aus_.druck || aus_.zeiten.empty() || aus_.zeiten.back().first != "PDF") return;
    std::string stufen;
    for (const auto& [name, sekunden] : aus_.druck->zeiten) {
        if (name == "Rueckgewinnung" || name == "Verweise" || sekunden < 0.05) continue;
        stufen += (stufen.empty() ? "" : ", ") + name + " " + kommandozeile::dezimal(sekunden, 1);
    }
    if (!stufen.empty()) aus_.zeiten.back().first = "PDF (" + stufen + ")";
}

// The validity check of every written DOCX and what Word's re-save of each did.
void Fahrt::word_nachbereiten() {
    std::vector<Pfad> docx_dateien;
    for (const Ausgabe& o : aus_.ausgaben)
        if (o.art == Ausgabeart::word || o.art == Ausgabeart::word_nativ) docx_dateien.push_back(o.pfad);
    if (a_.selbstpruefungen) {
        try {
            for (const Pfad& docx : docx_dateien)
                for (std::string& befund : printing::pruefe(
                         docx, docx == docx_dateien.back() ? std::exchange(geschrieben_, std::nullopt) : std::nullopt))
                    melden(Meldung{ereignis::Pruefbefund{docx, std::move(befund)}});
        } catch (const std::exception&) {
            stille_ausnahme(ORT_VALIDITAET);
        }
    }
    if (!a_.nachspeichern) return;
    for (std::size_t i = 0; i < nachspeicherungen_.size() && i < docx_dateien.size(); ++i)
        melden(Meldung{ereignis::Nachspeicherung{docx_dateien[i], nachspeicherungen_[i].ok, nachspeicherungen_[i].grund}});
    if (nachspeicherung_fehler_) melden(Meldung{ereignis::NachspeicherungFehler{*nachspeicherung_fehler_}});
}

// The visual comparison of two PDFs, when asked for. It never ends the run: a failure, or a report
// whose path would name a compared file, is an event, and the run goes on without it (or with the
// summary alone).
void Fahrt::bildvergleich() {
    if (a_.bildvergleich == kommandozeile::Bildwunsch::aus) return;
    if (!(ist_pdf(a_.alt) && ist_pdf(a_.neu))) {
        if (a_.bildvergleich != kommandozeile::Bildwunsch::zusammenfassung) melden(Meldung{ereignis::BildvergleichNurPdf{}});
        return;
    }
    try {
        aus_.bildvergleich = kommandozeile::bildvergleich(a_.alt, a_.neu, a_.bildvergleich, a_.datei);
        if (const auto& fehler = aus_.bildvergleich->berichtsfehler)
            melden(Meldung{ereignis::WegNichtMoeglich{Weg::bildvergleich, *fehler, *fehler}});
    } catch (const std::exception& e) {
        log_exception(ORT_BILDVERGLEICH);
        melden(Meldung{ereignis::WegNichtMoeglich{Weg::bildvergleich, kommandozeile::grund(e), darstellung(e)}});
    }
}

// --- JSON result and certificate -------------------------------------------------------------------

void Fahrt::json() {
    if (!a_.json) return;
    try {
        if (const std::string grund = geschuetzt(*a_.json); !grund.empty()) throw AusgabedateiFehler(grund);
        if (const auto* r = std::get_if<engine::CompareResult>(&aus_.ergebnis))
            kommandozeile::json_schreiben(*a_.json, kommandozeile::dokument_json(*r, a_.alt, a_.neu));
        else if (const auto* d = std::get_if<spreadsheet::WorkbookDiff>(&aus_.ergebnis))
            kommandozeile::json_schreiben(*a_.json, kommandozeile::tabellen_json(*d, a_.alt, a_.neu, a_.lang));
        aus_.json_geschrieben = true;
    } catch (const std::exception& e) {
        aus_.json_fehler = e.what();
    }
}

// The run's closing certificate: the outputs carry theirs already; this one names all of them
// and goes into the separate file when one is wanted.
void Fahrt::nachweis_ablegen() {
    Nachweisstand& stand = aus_.nachweis.emplace();
    try {
        if (ausstellungsfehler_) throw Error(*ausstellungsfehler_);
        std::optional<Pfad> datei = a_.nachweisdatei;
        if (!datei && nachweisdatei_gewuenscht()) {
            std::error_code ec;
            Pfad basis = aus_.ausgaben.empty() ? fs::absolute(a_.neu, ec) : aus_.ausgaben.front().pfad;
            datei = basis.replace_extension(".nachweis.json");
        }
        // One id names one certificate: where the last output carries the certificate naming all
        // outputs, the file is that certificate as signed, not a second one issued later.
        Nachweisauftrag n = *nachweis_;
        for (const Ausgabe& o : aus_.ausgaben) n.outputs.push_back(o.pfad.string());
        const Nachweis cert = nennt_alle(eingebettet_, n.outputs) ? *eingebettet_ : nachweis_schreiben(n);
        if (datei) {
            try {
                if (const std::string grund = geschuetzt(*datei); !grund.empty()) throw AusgabedateiFehler(grund);
                nachweisdatei_schreiben(*datei, cert);
                stand.datei = datei;
            } catch (const std::exception& e) {
                stand.dateifehler = e.what();
            }
        }
        stand.kennung = cert.value("id", std::string());
        stand.ausgaben = aus_.ausgaben.size();
    } catch (const std::exception& e) {
        stand.fehler = e.what();
    }
}

}  // namespace

Ausgang fahren(const Auftrag& auftrag) { return Fahrt(auftrag).los(); }

std::string erkennungsabbruch_satz(const Erkennungsabbruch& a, std::string_view lang) {
    // The limit as a number: the language's plural rule chooses "Sekunde" or "Sekunden" by it.
    const double sekunden = a.frist_sekunden == std::floor(a.frist_sekunden) ? a.frist_sekunden
                                                                            : std::round(a.frist_sekunden * 10.0) / 10.0;
    return tr("erkennung_frist", lang, {{"s", sekunden}, {"n", a.gelesen}, {"m", a.gesamt}}) + " " +
           tr(a.gespeichert ? "erkennung_seiten_bleiben" : "erkennung_seiten_verworfen", lang);
}

std::string erkennungsstand_satz(const ocr::Seitenstand& s, std::chrono::duration<double> seit_beginn,
                                 std::string_view lang) {
    return tr("erkennung_stand", lang,
              {{"f", s.datei.filename().string()}, {"n", s.gelesen}, {"m", s.gesamt}, {"s", kommandozeile::dezimal(seit_beginn.count(), 0)}});
}

Ausgabe historie_schreiben(const Historienlauf& h) {
    const batch::Geschichte& g = h.geschichte;
    if (g.fassungen.empty()) throw Error("Eine Fassungsgeschichte ohne Fassung hat keinen Bericht.");
    batch::Historienangaben angaben = h.angaben;
    if (!angaben.auswertung) angaben.auswertung = batch::auswerten(g);
    // What the certificate records: the first and the last version, the words all versions
    // inserted and deleted, the share of words the first and the last version have in common
    // (text of the first version that lived to the last), and the register entries.
    Nachweisauftrag n;
    n.old_path = g.fassungen.front().pfad;
    n.new_path = g.fassungen.back().pfad;
    n.kennzahlen.changes_total = static_cast<long>(angaben.auswertung->posten.size());
    for (const auto& [nummer, z] : g.zaehlung()) {
        n.kennzahlen.words_inserted += static_cast<long>(z.eingefuegt);
        n.kennzahlen.words_deleted += static_cast<long>(z.gestrichen);
    }
    const int letzte = static_cast<int>(g.fassungen.size());
    double erste_woerter = 0, letzte_woerter = 0, gemeinsam = 0;
    for (const batch::Stueck& s : g.stuecke) {
        const auto w = static_cast<double>(text::split(s.text).size());
        if (s.lebt_in(1)) erste_woerter += w;
        if (s.lebt_in(letzte)) letzte_woerter += w;
        if (s.unveraendert()) gemeinsam += w;
    }
    n.kennzahlen.similarity_percent =
        erste_woerter + letzte_woerter > 0 ? 200.0 * gemeinsam / (erste_woerter + letzte_woerter) : 100.0;
    std::vector<Digesteintrag> eintraege;
    for (const batch::Eintrag& e : angaben.auswertung->posten) {
        const std::string wortlaut = text::to_utf8(e.text);
        eintraege.push_back({e.art + ":" + std::to_string(e.ein) + "-" + std::to_string(e.aus), e.aus ? wortlaut : "",
                             e.ein > 1 ? wortlaut : ""});
    }
    n.digest = changes_digest(eintraege);
    n.settings = einstellungen_aus(engine::CompareOptions{});
    n.author = h.author;

    const Pfad seite = seitendatei_anlegen(h.ordner / (h.basis + ".pdf"));
    try {
        batch::build_historie_pdf({.result = g, .output_path = seite, .author = h.author, .lang = h.lang}, angaben);
        const Pfad pfad = signiert_ablegen(seite, h.ordner, h.basis, ".pdf", [&](const Pfad& datei, const Pfad& name) {
            if (!h.nachweis) return;
            nachweis_einbetten(datei, [&](const std::optional<Ausgabebindung>& bindung) {
                Nachweisauftrag m = n;
                m.outputs = {name.string()};
                if (bindung) m.ausgabe = ausgabe_json(name, *bindung);
                return nachweis_schreiben(m);
            });
        });
        return {pfad, Ausgabeart::historie, 0};
    } catch (...) {
        std::error_code ec;
        fs::remove(seite, ec);
        throw;
    }
}

}  // namespace quarvel::lauf

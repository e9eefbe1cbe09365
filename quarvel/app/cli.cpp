// The main command line: option parsing, the subcommands and the road of one comparison.
#include "quarvel/app/cli.hpp"

#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <utility>

#include <CLI/CLI.hpp>

#include "quarvel/app/vergleichsweg.hpp"
#include "quarvel/app/verify.hpp"
#include "quarvel/base/nebenlauf.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/engine/ergebnisansicht.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/certificate_einbetten.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/native_docx.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"
#include "quarvel/printing/rueckgewinnung.hpp"
#include "quarvel/printing/word_druck.hpp"
#include "quarvel/printing/word_validitaet.hpp"
#include "quarvel/reading/angleichung.hpp"
#include "quarvel/reading/eingabepruefung.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/umwandlung.hpp"
#include "quarvel/reports/output_docx.hpp"
#include "quarvel/reports/output_pdf.hpp"
#include "quarvel/reports/output_pdf_annotated.hpp"
#include "quarvel/reports/pdf_analyse.hpp"
#include "quarvel/spreadsheet/mappenansicht.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"
#include "quarvel/spreadsheet/spreadsheet_pdf.hpp"

namespace fs = std::filesystem;

namespace quarvel::kommandozeile {

bool endet_auf(const Pfad& pfad, std::string_view endung) {
    const std::string name = klein_ascii(pfad.string());
    return name.size() >= endung.size() && name.compare(name.size() - endung.size(), endung.size(), endung) == 0;
}

std::string fidelity_notice(std::string_view lang) { return tr("fidelity_notice", lang); }

namespace {

using Uhr = std::chrono::steady_clock;

constexpr const char* BESCHREIBUNG = "Dokumentenvergleich (DOCX, DOC, RTF, TXT, PDF)";

struct Argumente {
    std::string alt;
    std::string neu;
    bool docx = false;
    bool pdf = false;
    bool ignore_formatting = false;
    std::string report = "detail";
    std::string lang = "de";
    std::string author;
    bool ignore_case = false;
    bool ignore_punctuation = false;
    bool zeichen_streng = false;
    std::string output;
    std::string json_out;
    bool nachspeichern = false;
    std::string graphics = "auto";
    std::string certificate;
};

void parser_aufbauen(CLI::App& app, Argumente& a) {
    // A repeated option counts with its last value, as users of such command lines expect.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("alt", a.alt, "Ursprungsdokument")->required();
    app.add_option("neu", a.neu, "Vergleichsdokument")->required();
    app.add_flag("--docx", a.docx, "Word mit nachverfolgten Aenderungen erzeugen");
    app.add_flag("--pdf", a.pdf, "Vergleichs-PDF erzeugen");
    app.add_flag("--ignore-formatting", a.ignore_formatting, "Formatierungsaenderungen nicht ausweisen");
    app.add_option("--report", a.report,
                   "Zusammenfassung der Änderungen: kurze Darstellung (summary) oder detaillierte Beschreibung "
                   "(detail)")
        ->check(CLI::IsMember({"detail", "summary"}));
    app.add_option("--lang", a.lang, "Sprache der Ergebnisdokumente (de, en, fr, it, es, pt, nl, pl, tr)");
    app.add_option("--author", a.author, "Autorenname fuer inhaltliche Aenderungen (leer = ohne Autor)");
    app.add_flag("--ignore-case", a.ignore_case);
    app.add_flag("--ignore-punctuation", a.ignore_punctuation);
    app.add_flag("--zeichen-streng", a.zeichen_streng,
                 "Gleichwertige Schriftzeichen (Anfuehrungszeichen, Striche, Aufzaehlungszeichen, geschuetzte "
                 "Leerzeichen, Ligaturen) NICHT als gleich behandeln. Ein blosser Wechsel der Zeichenart, etwa von "
                 "den englischen auf die deutschen Anfuehrungszeichen, erscheint dann als Aenderung.");
    app.add_option("-o,--output", a.output, "Ausgabeordner");
    app.add_option("--json-out", a.json_out,
                   "Pfad einer JSON-Datei, in die das Ergebnis maschinenlesbar geschrieben wird. Ermoeglicht die "
                   "Auswertung durch eine KI auch dann, wenn das Fensterprogramm keine Konsolenausgabe besitzt.");
    app.add_flag("--nachspeichern", a.nachspeichern,
                 "Die erzeugte Word-Datei zusaetzlich durch Microsoft Word nachspeichern lassen");
    app.add_option("--graphics", a.graphics,
                   "Darstellung bei grafiklastigen PDF: auto (Befund), annotated (kommentierte Originalseite) oder "
                   "text (neu gesetzter Textvergleich; redline gilt als Altbezeichnung). Voreinstellung auto.")
        ->check(CLI::IsMember({"auto", "annotated", "text", "redline"}));
    app.add_option("--certificate", a.certificate,
                   "Pfad einer JSON-Datei, in die ein signierter, eigenstaendig pruefbarer Vergleichsnachweis "
                   "geschrieben wird (Pruefsummen beider Fassungen, Zeitpunkt, Version, Aenderungszahlen). Offline "
                   "nutzbar; unterschrieben mit dem Signierschluessel dieser Installation.");
}

// The provenance rows of the reports' appendix: the checksums of both files and the certificate
// of the run.
reports::Herkunftsangaben herkunft() {
    reports::Herkunftsangaben h = pruefsummen_herkunft();
    h.nachweis = [](std::string_view lang) { return nachweis_angaben(lang); };
    return h;
}

// Creating the certificate failed; the message is kept for the run's closing line.
class AusstellungGescheitert : public std::exception {
public:
    const char* what() const noexcept override { return "Vergleichsnachweis nicht erstellt"; }
};

// One run of the document or workbook road.
class Lauf {
public:
    Lauf(const Argumente& a, std::ostream& out) : a_(a), out_(out), arbeit_alt_(a.alt), arbeit_neu_(a.neu) {}
    Lauf(const Lauf&) = delete;
    Lauf& operator=(const Lauf&) = delete;
    ~Lauf() {
        std::error_code egal;
        if (!vorlage_ordner_.empty()) fs::remove_all(vorlage_ordner_, egal);
    }

    int ausfuehren();

private:
    const Argumente& a_;
    std::ostream& out_;

    // Reading and the road decisions use the working paths; everything shown to the user and the
    // certificate use the paths as given.
    Pfad arbeit_alt_;
    Pfad arbeit_neu_;
    // The Word main parts the input check parsed, for the native road's intake.
    std::shared_ptr<std::vector<reading::Vorgelesen>> vorgelesen_ = std::make_shared<std::vector<reading::Vorgelesen>>();
    Pfad ordner_;
    std::string basis_;
    // Every output written, in order: each is signed as soon as it is written.
    std::vector<Pfad> outputs_;
    // What the certificates of the run say, once the comparison result is known.
    std::optional<Nachweisauftrag> nachweis_;
    std::optional<std::string> ausstellungsfehler_;
    // Word's re-save of each written DOCX, made before its certificate goes in (a re-save after
    // it would change the bound content) and reported with the checks: the reason text, and
    // whether it succeeded; a failure of the step as a whole ends it.
    std::vector<std::pair<bool, std::string>> nachspeicherungen_;
    std::optional<std::string> nachspeicherung_fehler_;
    // The document part of the DOCX written last, as its self-proof wrote and parsed it; the
    // validity check takes the tree where the output still stores these bytes.
    std::optional<printing::GeparsterTeil> geschrieben_;
    std::vector<std::pair<std::string, double>> zeiten_;
    Uhr::time_point uhr_;
    // The run's result came from the native Word road.
    bool nativ_ = false;
    // The print chain ran in this run: its stage times name the PDF's timing.
    bool druck_versucht_ = false;
    // The flat print template the native road made beside the Word file, for the printed PDF; its
    // folder goes when the PDF step ends.
    std::optional<Pfad> vorlage_;
    Pfad vorlage_ordner_;

    void zeile(const std::string& text) { out_ << text << '\n' << std::flush; }
    void hinweis(const std::string& text) { zeile("Hinweis: " + text); }
    void messen(const std::string& name) {
        const auto jetzt = Uhr::now();
        zeiten_.emplace_back(name, std::chrono::duration<double>(jetzt - uhr_).count());
        uhr_ = jetzt;
    }
    bool detail() const { return a_.report == "detail"; }

    bool eingaben_abgewiesen();
    bool ausgabeordner();
    int tabellen();
    template <class Ergebnis>
    void nachweis_vorbereiten(const Ergebnis& ergebnis, const Nachweis& settings);
    Pfad ausgabe(const std::string& ext, const std::function<void(const Pfad&)>& schreiber);
    void einbetten(const Pfad& datei, const Pfad& name, bool& gemeldet);
    Nachweis ausstellen(const Pfad& name, const std::optional<Ausgabebindung>& bindung);
    std::string geschuetzt(const Pfad& pfad) const;
    int dokumente();
    engine::CompareResult vergleichen(engine::CompareOptions& options);
    // vorlesung: the document part as the writer of the file parsed it, when it did.
    std::vector<std::string> _rueckgewinnung_pruefen(const Pfad& docx, engine::CompareResult& ergebnis,
                                                     std::shared_ptr<printing::rueckgewinnung::Vorlesung> vorlesung = nullptr);
    std::optional<engine::CompareResult> native_word(const engine::CompareOptions& options);
    native::NativeAuftrag native_auftrag(const engine::CompareOptions& options, const Pfad& ziel) const;
    bool gedruckte_pdf(engine::CompareResult& ergebnis, const engine::CompareOptions& options);
    void pdf(engine::CompareResult& ergebnis, const engine::CompareOptions& options);
    void pdf_zeiten_benennen();
    void nachspeichern(const Pfad& docx);
    void word_nachbereiten();
    void zusammenfassung(const engine::Ergebnisansicht& ergebnis);
    void _pruefsummen_ausgeben();
    void json(const std::function<nlohmann::ordered_json()>& bauen);
    void _nachweis_ablegen();
};

bool Lauf::eingaben_abgewiesen() {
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
        erwartetes_fehlschlagen("main._cli:eingabe_pruefen");
        return false;
    }
    if (satz.empty()) return false;
    zeile(satz);
    return true;
}

// False, with the sentence that says so, when neither the folder nor a fallback can be written.
bool Lauf::ausgabeordner() {
    std::error_code ec;
    const Pfad gewuenscht = !a_.output.empty() ? Pfad(a_.output) : fs::absolute(Pfad(a_.neu), ec).parent_path();
    const auto [ordner, ersatz] = resolve_output_dir(gewuenscht);
    if (ordner.empty()) {
        zeile(tr("ausgabeordner_fehlt", "de", {{"o", gewuenscht.string()}}));
        return false;
    }
    ordner_ = ordner;
    if (ersatz) zeile("Hinweis: Zielordner nicht beschreibbar, Ergebnis wird gespeichert unter: " + ordner.string());
    basis_ = ausgabe_basisname(a_.alt, a_.neu);
    // Side files that ended runs left in the folder.
    seitendateien_wegraeumen(ordner_);
    return true;
}

int Lauf::ausfuehren() {
    lauf_beginnen();
    if (eingaben_abgewiesen()) return 2;
    bool tabelle = false;
    try {
        tabelle = spreadsheet::is_spreadsheet(a_.alt) && spreadsheet::is_spreadsheet(a_.neu);
    } catch (const std::exception&) {
        stille_ausnahme("main._cli:is_spreadsheet");
    }
    if (!ausgabeordner()) return 1;
    return tabelle ? tabellen() : dokumente();
}

// The workbook road: the result workbook under a free name, then on request the spreadsheet PDF,
// each signed as it is written; a failure of the PDF is said and the run goes on.
int Lauf::tabellen() {
    spreadsheet::Optionen optionen;
    optionen.meldungssprache = a_.lang;
    spreadsheet::WorkbookDiff diff = spreadsheet::compare_files(a_.alt, a_.neu, optionen);
    const spreadsheet::Mappenansicht ansicht(diff);
    for (const std::string& w : ansicht.warnungen()) hinweis(w);
    nachweis_vorbereiten(diff, Nachweis::object());
    const Pfad mappe = ausgabe(".xlsx", [&](const Pfad& seite) {
        spreadsheet::build_result_workbook(diff, seite, a_.alt, a_.neu, a_.author, a_.lang);
    });
    if (!diff.downgrade_msg.empty()) zeile(text::to_utf8(diff.downgrade_msg));
    zeile("Erstellt: " + mappe.string());
    if (a_.pdf) {
        try {
            const Pfad pdf = ausgabe(".pdf", [&](const Pfad& seite) {
                spreadsheet::build_spreadsheet_pdf(diff, seite, a_.alt, a_.neu, a_.author, a_.lang);
            });
            zeile("Erstellt: " + pdf.string() + " (Tabellendarstellung als PDF)");
        } catch (const std::exception& e) {
            log_exception("main._cli:tabellen_pdf");
            zeile(std::string("Hinweis: Tabellen-PDF nicht moeglich (") + e.what() + ").");
        }
    }
    _pruefsummen_ausgeben();
    zusammenfassung(ansicht);
    json([&] { return tabellen_json(diff, a_.alt, a_.neu, a_.lang); });
    _nachweis_ablegen();
    return 0;
}

template <class Ergebnis>
void Lauf::nachweis_vorbereiten(const Ergebnis& ergebnis, const Nachweis& settings) {
    Nachweisauftrag a;
    a.old_path = a_.alt;
    a.new_path = a_.neu;
    a.kennzahlen = kennzahlen_aus(ergebnis);
    a.digest = changes_digest(ergebnis);
    a.settings = settings;
    a.author = a_.author;
    nachweis_ = std::move(a);
}

// The certificate embedded into the output about to take the name: it names the outputs
// written so far and this one, and binds this one's content.
Nachweis Lauf::ausstellen(const Pfad& name, const std::optional<Ausgabebindung>& bindung) {
    try {
        Nachweisauftrag a = *nachweis_;
        for (const Pfad& o : outputs_) a.outputs.push_back(o.string());
        a.outputs.push_back(name.string());
        if (bindung) a.ausgabe = ausgabe_json(name, *bindung);
        return nachweis_schreiben(a);
    } catch (const std::exception& e) {
        ausstellungsfehler_ = e.what();
        throw AusstellungGescheitert();
    }
}

void Lauf::einbetten(const Pfad& datei, const Pfad& name, bool& gemeldet) {
    if (!nachweis_ || ausstellungsfehler_) return;
    try {
        nachweis_einbetten(datei, [&](const std::optional<Ausgabebindung>& b) { return ausstellen(name, b); });
    } catch (const AusstellungGescheitert&) {
    } catch (const std::exception& e) {
        if (!gemeldet)
            zeile("Hinweis: Nachweis konnte nicht eingebettet werden in " + name.filename().string() + " ( " + e.what() + " )");
        gemeldet = true;
    }
}

// Writes one output: the writer fills a side file in the output folder, the certificate goes
// into a copy made for the name about to be taken, and that copy takes the first free name
// atomically, so that parallel runs never write over each other and a run that fails later
// still leaves signed outputs. Failures of the writer pass on, without a side file left.
Pfad Lauf::ausgabe(const std::string& ext, const std::function<void(const Pfad&)>& schreiber) {
    const Pfad seite = seitendatei_anlegen(ordner_ / (basis_ + ext));
    try {
        schreiber(seite);
        bool gemeldet = false;
        const Pfad pfad = ablegen(seite, ordner_, basis_, ext, [&](const Pfad& name) {
            const Pfad signiert = seitendatei_anlegen(name);
            try {
                fs::copy_file(seite, signiert, fs::copy_options::overwrite_existing);
            } catch (...) {
                std::error_code ec;
                fs::remove(signiert, ec);
                throw;
            }
            einbetten(signiert, name, gemeldet);
            return signiert;
        });
        outputs_.push_back(pfad);
        return pfad;
    } catch (...) {
        std::error_code ec;
        fs::remove(seite, ec);
        throw;
    }
}

// Why a file the user named for the JSON result or the certificate is not written there: it is
// one of the compared documents or an output of this run. Empty when it may be written.
std::string Lauf::geschuetzt(const Pfad& pfad) const {
    if (ist_eine_von(pfad, {Pfad(a_.alt), Pfad(a_.neu)})) return tr("ausgabe_ist_eingabe", "de", {{"f", pfad.string()}});
    if (ist_eine_von(pfad, outputs_)) return tr("ausgabe_geschuetzt", "de", {{"f", pfad.string()}});
    return {};
}

int Lauf::dokumente() {
    engine::CompareOptions options;
    options.ignore_case = a_.ignore_case;
    options.ignore_punctuation = a_.ignore_punctuation;
    options.ignore_formatting = a_.ignore_formatting;
    options.zeichen_streng = a_.zeichen_streng;

    // DOC and RTF become Word working copies; the display paths stay the user's. A failed
    // conversion is said once and leaves that path, and any after it, as it was.
    try {
        for (Pfad* p : {&arbeit_alt_, &arbeit_neu_}) *p = arbeitspfad(*p);
    } catch (const std::exception& e) {
        hinweis(e.what());
    }
    const bool neu_docx = endet_auf(arbeit_neu_.string(), ".docx");
    if (!neu_docx) hinweis(fidelity_notice("de"));
    uhr_ = Uhr::now();
    std::optional<engine::CompareResult> nativ;
    if (a_.docx && neu_docx) nativ = native_word(options);
    vorgelesen_->clear();

    nativ_ = nativ.has_value();
    engine::CompareResult ergebnis = nativ ? std::move(*nativ) : vergleichen(options);
    if (!nativ) nachweis_vorbereiten(ergebnis, einstellungen_aus(options));
    if (a_.docx && !nativ) {
        std::vector<std::string> nachweiszeilen;
        const Pfad docx = ausgabe(".docx", [&](const Pfad& pfad) {
            reports::build_trackchanges_docx(ergebnis, pfad, a_.alt, a_.neu, a_.author, a_.lang, detail(), options, false,
                                             herkunft());
            nachweiszeilen = _rueckgewinnung_pruefen(pfad, ergebnis);
            if (a_.nachspeichern) nachspeichern(pfad);
        });
        zeile("Erstellt: " + docx.string());
        for (const std::string& z : nachweiszeilen) zeile(z);
    }
    messen("Vergleich");
    if (a_.pdf) pdf(ergebnis, options);
    messen("PDF");
    pdf_zeiten_benennen();
    word_nachbereiten();
    messen("Nachspeicherung");
    zeile(zeitenzeile(zeiten_));

    const engine::Dokumentansicht ansicht(ergebnis);
    for (const std::string& w : ansicht.warnungen()) hinweis(w);
    _pruefsummen_ausgeben();
    zusammenfassung(ansicht);
    json([&] { return dokument_json(ergebnis, a_.alt, a_.neu); });
    _nachweis_ablegen();
    return 0;
}

native::NativeAuftrag Lauf::native_auftrag(const engine::CompareOptions& options, const Pfad& ziel) const {
    native::NativeAuftrag auftrag;
    auftrag.old_path = arbeit_alt_;
    auftrag.new_path = arbeit_neu_;
    auftrag.output_path = ziel;
    auftrag.options = options;
    auftrag.author = a_.author;
    auftrag.lang = a_.lang;
    auftrag.detail = detail();
    auftrag.display_old = a_.alt;
    auftrag.display_new = a_.neu;
    auftrag.herkunft = herkunft();
    auftrag.vorgelesen = vorgelesen_;
    return auftrag;
}

// The revised file's own package with the changes as genuine revisions; with a PDF asked for as
// well, the flat print template is made from the same reading and comparison. Any failure means the
// road is not possible for this pair: the notice names it and the generated Word file follows.
std::optional<engine::CompareResult> Lauf::native_word(const engine::CompareOptions& options) {
    std::optional<engine::CompareResult> ergebnis;
    std::vector<std::string> nachweiszeilen;
    try {
        const Pfad docx = ausgabe(".docx", [&](const Pfad& seite) {
            native::NativeAuftrag auftrag = native_auftrag(options, seite);
            auftrag.nachweis_vorlesen = true;
            std::shared_ptr<printing::rueckgewinnung::Vorlesung> vorlesung;
            if (a_.pdf) {
                if (vorlage_ordner_.empty()) vorlage_ordner_ = native::spuren_ordner("semvora_flat_");
                native::NativePaar paar =
                    native::build_native_trackchanges_pair(auftrag, vorlage_ordner_ / (basis_ + ".docx"));
                vorlage_ = paar.flat;
                ergebnis = std::move(paar.result);
                vorlesung = std::move(paar.vorlesung);
            } else {
                native::NativeErgebnis gebaut = native::build_native_trackchanges_docx(auftrag);
                ergebnis = std::move(gebaut.result);
                vorlesung = std::move(gebaut.vorlesung);
            }
            nachweiszeilen = _rueckgewinnung_pruefen(seite, *ergebnis, std::move(vorlesung));
            nachweis_vorbereiten(*ergebnis, einstellungen_aus(options));
            if (a_.nachspeichern) nachspeichern(seite);
        });
        zeile("Erstellt: " + docx.string());
        for (const std::string& z : nachweiszeilen) zeile(z);
    } catch (const std::exception& e) {
        log_exception("main._cli:native_word");
        hinweis("nativer Word-Modus nicht moeglich (" + std::string(e.what()) + "), Standardmodus wird verwendet.");
        ergebnis.reset();
    }
    return ergebnis;
}

// The recoverability proof of one written DOCX, made on the file before its certificate goes in
// (the proof changes the content the certificate binds). The lines it has to say are returned,
// to stand after the file's "Erstellt:" line; a failed check also leaves its warning in the
// result.
std::vector<std::string> Lauf::_rueckgewinnung_pruefen(const Pfad& docx, engine::CompareResult& ergebnis,
                                                       std::shared_ptr<printing::rueckgewinnung::Vorlesung> vorlesung) {
    std::vector<std::string> zeilen;
    try {
        geschrieben_.reset();
        const printing::rueckgewinnung::Selbstnachweis s = printing::rueckgewinnung::nachweisen(
            docx, ergebnis, a_.lang, a_.nachspeichern ? nullptr : &geschrieben_, std::move(vorlesung));
        if (s.bewertung > 0)
            zeilen.push_back("Hinweis: " + tr("warn_rueckgewinnung", a_.lang, {{"n", s.bewertung}}));
        if (s.bewertung == 0) {
            if (s.verworfen) zeilen.push_back("Hinweis: Der Selbstnachweis konnte nicht in den Anhang eingetragen werden.");
            zeilen.push_back("Selbstnachweis: Ausgangs- und Zielfassung vollstaendig zurueckgewinnbar (" +
                             std::to_string(s.werte.at("alt_zeichen")) + " und " +
                             std::to_string(s.werte.at("neu_zeichen")) + " Schriftzeichen).");
        }
    } catch (const std::exception&) {
        stille_ausnahme("main._rueckgewinnung_pruefen");
    }
    return zeilen;
}

engine::CompareResult Lauf::vergleichen(engine::CompareOptions& options) {
    Lesepaar paar = paar_lesen(arbeit_alt_, arbeit_neu_, a_.lang);
    for (const std::string& w : paar.alt.warnings) hinweis(w);
    for (const std::string& w : paar.neu.warnings) hinweis(w);
    return paar_vergleichen(std::move(paar), arbeit_alt_, arbeit_neu_, options, a_.lang, std::nullopt, true);
}

// The printed redline PDF of a revised Word file: from the flat template the native road made
// (the chain's warnings go into the run's result), else from a native comparison of its own. A
// failure is named and leaves the other roads to the caller; the template's folder goes either way.
bool Lauf::gedruckte_pdf(engine::CompareResult& ergebnis, const engine::CompareOptions& options) {
    bool gedruckt = false;
    try {
        const Pfad pfad = ausgabe(".pdf", [&](const Pfad& seite) {
            if (vorlage_)
                native::redline_pdf_aus_druckvorlage(*vorlage_, seite, ergebnis, a_.lang);
            else
                native::build_native_redline_pdf(native_auftrag(options, seite));
        });
        zeile("Erstellt: " + pfad.string() + " (originalgetreue Vergleichs-PDF)");
        gedruckt = true;
    } catch (const std::exception& e) {
        log_exception("main._cli:pdf_druck");
        hinweis("Druck der Vergleichs-PDF nicht moeglich (" + std::string(e.what()) + "), Ersatzdarstellung wird verwendet.");
    }
    if (!vorlage_ordner_.empty()) {
        std::error_code egal;
        fs::remove_all(vorlage_ordner_, egal);
        vorlage_ordner_.clear();
        vorlage_.reset();
    }
    return gedruckt;
}

// A revised Word file is printed first. Otherwise, two PDFs go the annotated road when the user
// asks for it (--graphics annotated) or, in the automatic mode, when the analysis of the revised
// PDF suggests it; a failure there leaves a notice and hands over to the redline PDF router, which
// may add notices of its own roads to the result. A Word pair whose print failed gets a generic
// comparison of its own for these roads, as the native road's result is shaped for the Word
// package.
void Lauf::pdf(engine::CompareResult& run_ergebnis, const engine::CompareOptions& options) {
    std::optional<engine::CompareResult> eigenes;
    if (endet_auf(arbeit_neu_.string(), ".docx")) {
        druck_versucht_ = true;
        if (gedruckte_pdf(run_ergebnis, options)) return;
        if (nativ_) {
            engine::CompareOptions eigene_optionen = options;
            eigenes = paar_vergleichen(paar_lesen(arbeit_alt_, arbeit_neu_, a_.lang), arbeit_alt_, arbeit_neu_,
                                       eigene_optionen, a_.lang, std::nullopt, false);
        }
    }
    engine::CompareResult& ergebnis = eigenes ? *eigenes : run_ergebnis;
    const bool beide_pdf = endet_auf(a_.alt, ".pdf") && endet_auf(a_.neu, ".pdf");
    if (beide_pdf && (a_.graphics == "annotated" ||
                      (a_.graphics == "auto" && reports::should_suggest_annotated_pdf(a_.alt, a_.neu, ergebnis)))) {
        try {
            const Pfad pfad = ausgabe(".pdf", [&](const Pfad& seite) {
                reports::build_annotated_pdf(a_.alt, a_.neu, seite, ergebnis, a_.author, a_.lang, nullptr, nullptr,
                                             herkunft());
            });
            zeile("Erstellt: " + pfad.string());
            return;
        } catch (const std::exception& e) {
            log_exception("main._cli:annotated");
            hinweis(tr("warn_pdf_annotated_failed", "de", {{"reason", darstellung(e)}}));
        }
    }
    const Pfad pfad = ausgabe(".pdf", [&](const Pfad& seite) {
        reports::build_redline_pdf(ergebnis, seite, a_.alt, a_.neu, a_.author, a_.lang, detail(), options, herkunft());
    });
    zeile("Erstellt: " + pfad.string());
}

// "PDF" becomes "PDF (Druck 3.2, Balken 1.0)": the print chain's stages of 0.05 s or more.
void Lauf::pdf_zeiten_benennen() {
    if (!druck_versucht_ || zeiten_.empty() || zeiten_.back().first != "PDF") return;
    std::string stufen;
    for (const auto& [name, sekunden] : native::letzte_pdf_zeiten()) {
        if (name == "Rueckgewinnung" || name == "Verweise" || sekunden < 0.05) continue;
        stufen += (stufen.empty() ? "" : ", ") + name + " " + dezimal(sekunden, 1);
    }
    if (!stufen.empty()) zeiten_.back().first = "PDF (" + stufen + ")";
}

void Lauf::nachspeichern(const Pfad& docx) {
    if (nachspeicherung_fehler_) return;
    try {
        const bool ok = printing::word_normalize_docx(docx);
        nachspeicherungen_.emplace_back(ok, printing::word_normalize_letzter_grund());
    } catch (const std::exception& e) {
        nachspeicherung_fehler_ = darstellung(e);
    }
}

// The validity check of every written DOCX and, on request, what Word's re-save of each did.
void Lauf::word_nachbereiten() {
    std::vector<Pfad> docx_dateien;
    for (const Pfad& o : outputs_)
        if (endet_auf(o, ".docx")) docx_dateien.push_back(o);
    try {
        for (const Pfad& docx : docx_dateien)
            for (const std::string& befund :
                 printing::pruefe(docx, docx == docx_dateien.back() ? std::exchange(geschrieben_, std::nullopt) : std::nullopt))
                zeile("WORD-PRUEFUNG " + docx.filename().string() + ": " + befund);
    } catch (const std::exception&) {
        stille_ausnahme("main._cli:word_validitaet");
    }
    if (!a_.nachspeichern) return;
    for (std::size_t i = 0; i < nachspeicherungen_.size() && i < docx_dateien.size(); ++i) {
        const std::string name = docx_dateien[i].filename().string();
        const auto& [ok, grund] = nachspeicherungen_[i];
        if (ok) {
            zeile("Word-Nachspeicherung: " + name);
            if (!grund.empty()) zeile("WORD-BEFUND " + name + ": " + grund);
        } else {
            zeile("Word-Nachspeicherung unterblieben (" + (grund.empty() ? std::string("ohne Angabe") : grund) + "): " + name);
        }
    }
    if (nachspeicherung_fehler_) zeile("Word-Nachspeicherung nicht durchfuehrbar: " + *nachspeicherung_fehler_);
}

// The summary of either road; follow-on entries of a workbook are listed but not counted.
void Lauf::zusammenfassung(const engine::Ergebnisansicht& r) {
    const bool tabelle = r.art() == "tabelle";
    if (r.identisch()) {
        zeile(tabelle ? "Ergebnis: Die Arbeitsmappen sind zellgenau ident."
                      : "Ergebnis: Die Dokumente sind auf Textebene ident.");
        return;
    }
    if (tabelle) {
        zeile("Ergebnis: " + std::to_string(r.aenderungen()) + " geaenderte Stellen, Uebereinstimmung " +
              dezimal(r.aehnlichkeit()) + " Prozent.");
        return;
    }
    zeile("Ergebnis: " + std::to_string(r.aenderungen()) + " geaenderte Stellen, " +
          std::to_string(r.zaehlungen().words_moved) + " Woerter lediglich verschoben, Uebereinstimmung " +
          dezimal(r.aehnlichkeit()) + " Prozent.");
    zeile("          Vom bisherigen Bestand sind " + dezimal(r.bestand_unveraendert().value_or(0.0)) +
          " Prozent unveraendert; " + dezimal(r.neuer_umfang().value_or(0.0)) +
          " Prozent der neuen Fassung sind neu hinzugekommen.");
}

void Lauf::_pruefsummen_ausgeben() {
    try {
        const std::string alt = sha256_datei(a_.alt);
        const std::string neu = sha256_datei(a_.neu);
        if (alt.empty() && neu.empty()) return;
        zeile("Pruefsummen (SHA-256): Ursprungsdokument " + (alt.empty() ? std::string("nicht lesbar") : alt) +
              " | Vergleichsdokument " + (neu.empty() ? std::string("nicht lesbar") : neu));
    } catch (const std::exception&) {
        stille_ausnahme("main._pruefsummen_ausgeben");
    }
}

void Lauf::json(const std::function<nlohmann::ordered_json()>& bauen) {
    if (a_.json_out.empty()) return;
    try {
        if (const std::string grund = geschuetzt(a_.json_out); !grund.empty()) throw AusgabedateiFehler(grund);
        json_schreiben(a_.json_out, bauen());
        zeile("Maschinenlesbares Ergebnis: " + a_.json_out);
    } catch (const std::exception& e) {
        zeile(std::string("Hinweis: JSON-Ergebnis konnte nicht geschrieben werden: ") + e.what());
    }
}

// The run's closing certificate: the outputs carry theirs already; this one names all of them
// and goes into the separate file when one is wanted.
void Lauf::_nachweis_ablegen() {
    try {
        if (ausstellungsfehler_) throw Error(*ausstellungsfehler_);
        std::optional<Pfad> datei;
        if (!a_.certificate.empty()) {
            datei = Pfad(a_.certificate);
        } else if (nachweisdatei_gewuenscht()) {
            std::error_code ec;
            Pfad basis = outputs_.empty() ? fs::absolute(Pfad(a_.neu), ec) : outputs_.front();
            datei = basis.replace_extension(".nachweis.json");
        }
        Nachweisauftrag auftrag = *nachweis_;
        for (const Pfad& o : outputs_) auftrag.outputs.push_back(o.string());
        const Nachweis cert = nachweis_schreiben(auftrag);
        bool geschrieben = false;
        if (datei) {
            try {
                if (const std::string grund = geschuetzt(*datei); !grund.empty()) throw AusgabedateiFehler(grund);
                nachweisdatei_schreiben(*datei, cert);
                geschrieben = true;
            } catch (const std::exception& e) {
                hinweis(tr("nachweisdatei_nicht_geschrieben", "de", {{"e", std::string(e.what())}}));
            }
        }
        const std::string kurz = kennung_kurz(cert.value("id", std::string()));
        const std::string anzahl = std::to_string(outputs_.size());
        if (geschrieben)
            zeile("Vergleichsnachweis: " + datei->string() + " (Kennung " + kurz + ", signiert, in " + anzahl +
                  " Ausgabe(n) eingebettet)");
        else
            zeile("Vergleichsnachweis: Kennung " + kurz + ", signiert, in " + anzahl + " Ausgabe(n) eingebettet.");
    } catch (const std::exception& e) {
        zeile(std::string("Hinweis: Vergleichsnachweis konnte nicht erstellt werden: ") + e.what());
    }
    lauf_beenden();
}

}  // namespace

std::string nutzung() {
    Argumente a;
    CLI::App app(BESCHREIBUNG, "Semvora");
    parser_aufbauen(app, a);
    return CLI::Formatter().make_usage(&app, "Semvora");
}

int _cli(const Worte& argv, std::ostream& out, std::ostream& err) {
    if (!argv.empty() && argv[0] == "verify") return _verify_cli(Worte(argv.begin() + 1, argv.end()), out);
    if (!argv.empty() && (argv[0] == "stapel" || argv[0] == "kette")) {
        // Their own options (the language among them) are not parsed here.
        err << nutzung() << "Semvora: Fehler: " << tr("weg_fehlt_befehl", DEFAULT_LANGUAGE, {{"b", argv[0]}}) << '\n';
        return 2;
    }

    Argumente a;
    CLI::App app(BESCHREIBUNG, "Semvora");
    parser_aufbauen(app, a);
    std::vector<const char*> roh{"Semvora"};
    for (const std::string& w : argv) roh.push_back(w.c_str());
    try {
        app.parse(static_cast<int>(roh.size()), roh.data());
    } catch (const CLI::CallForHelp&) {
        out << app.help() << std::flush;
        return 0;
    } catch (const CLI::ParseError& e) {
        err << nutzung() << "Semvora: Fehler: " << e.what() << '\n' << std::flush;
        return 2;
    }
    if (a.author.empty()) a.author = std::string(PRODUCT);
    if (!a.docx && !a.pdf) a.docx = true;
    if (a.graphics == "redline") a.graphics = "text";

    Lauf lauf(a, out);
    try {
        return lauf.ausfuehren();
    } catch (Uebersetzbar& e) {
        // What failed below the translation table (writing an output, say) ends the run in its language.
        in_sprache(e, a.lang);
        throw;
    }
}

int _cli(const Worte& argv) { return _cli(argv, std::cout, std::cerr); }

}  // namespace quarvel::kommandozeile

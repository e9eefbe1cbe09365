// The main command line: option parsing, the subcommands and the road of one comparison.
#include "quarvel/app/cli.hpp"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>

#include <CLI/CLI.hpp>

#include "quarvel/app/verify.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/certificate_einbetten.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"
#include "quarvel/frame/util.hpp"

namespace fs = std::filesystem;

namespace quarvel::kommandozeile {

bool endet_auf(const Pfad& pfad, std::string_view endung) {
    const std::string name = klein_ascii(pfad.string());
    return name.size() >= endung.size() && name.compare(name.size() - endung.size(), endung.size(), endung) == 0;
}

WegFehlt::WegFehlt(std::string_view weg) : Error(std::string(weg) + " ist in diesem Programm nicht enthalten") {}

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

// The error as Python's repr writes it: type name and message in parentheses and quotes.
std::string darstellung(const std::exception& e) {
    const auto* q = dynamic_cast<const Error*>(&e);
    return std::string(q ? q->kind() : "Exception") + "('" + e.what() + "')";
}

// One run of the document or workbook road.
class Lauf {
public:
    Lauf(const Argumente& a, const Wege& w, std::ostream& out) : a_(a), w_(w), out_(out) {}

    int ausfuehren();

private:
    const Argumente& a_;
    const Wege& w_;
    std::ostream& out_;

    Pfad ordner_;
    std::string basis_;
    std::vector<Pfad> outputs_;
    std::vector<Pfad> docx_dateien_;
    std::vector<std::pair<std::string, double>> zeiten_;
    Uhr::time_point uhr_;

    void zeile(const std::string& text) { out_ << text << '\n' << std::flush; }
    void hinweis(const std::string& text) { zeile("Hinweis: " + text); }
    void messen(const std::string& name) {
        const auto jetzt = Uhr::now();
        zeiten_.emplace_back(name, std::chrono::duration<double>(jetzt - uhr_).count());
        uhr_ = jetzt;
    }

    bool eingaben_abgewiesen();
    void ausgabeordner();
    int tabellen();
    int dokumente();
    Ergebnis generisch_vergleichen(const Pfad& alt, const Pfad& neu, Vergleichsoptionen& options);
    void pdf(Ergebnis& ergebnis, bool eigenes_ergebnis, const std::optional<Pfad>& vorlage, const Pfad& walt,
             const Pfad& wneu, const Vergleichsoptionen& options);
    void word_nachbereiten();
    void zusammenfassung(const Befund& b);
    void _rueckgewinnung_pruefen(const Pfad& pfad, const Ergebnis& ergebnis);
    void _pruefsummen_ausgeben();
    void json(const std::function<nlohmann::ordered_json()>& bauen);
    template <class B>
    void _nachweis_ablegen(const B& befund, const Nachweis& settings);

    Schreibauftrag schreibauftrag(const Pfad& ziel, const Vergleichsoptionen& o) const {
        return {ziel, a_.alt, a_.neu, a_.author, a_.lang, a_.report == "detail", o};
    }
    Eigenauftrag eigenauftrag(const Pfad& alt, const Pfad& neu, const Pfad& ziel, const Vergleichsoptionen& o) const {
        return {alt, neu, ziel, o, a_.author, a_.lang, a_.report == "detail", a_.alt, a_.neu};
    }
    Befund befund(const Ergebnis& e) const {
        if (!w_.befund) throw WegFehlt("Das Lesen von Vergleichsergebnissen");
        return w_.befund(e);
    }
};

bool Lauf::eingaben_abgewiesen() {
    if (!w_.eingabe_pruefen) return false;
    std::string satz;
    try {
        satz = w_.eingabe_pruefen(a_.alt, a_.lang);
        if (satz.empty()) satz = w_.eingabe_pruefen(a_.neu, a_.lang);
    } catch (const std::exception&) {
        erwartetes_fehlschlagen("main._cli:eingabe_pruefen");
        return false;
    }
    if (satz.empty()) return false;
    zeile(satz);
    return true;
}

void Lauf::ausgabeordner() {
    std::error_code ec;
    const Pfad gewuenscht = !a_.output.empty() ? Pfad(a_.output) : fs::absolute(Pfad(a_.neu), ec).parent_path();
    const auto [ordner, ersatz] = resolve_output_dir(gewuenscht);
    ordner_ = ordner;
    if (ersatz) zeile("Hinweis: Zielordner nicht beschreibbar, Ergebnis wird gespeichert unter: " + ordner.string());
    basis_ = ausgabe_basisname(a_.alt, a_.neu);
}

int Lauf::ausfuehren() {
    lauf_beginnen();
    if (eingaben_abgewiesen()) return 2;
    bool tabelle = false;
    try {
        tabelle = w_.ist_tabelle && w_.ist_tabelle(a_.alt) && w_.ist_tabelle(a_.neu);
    } catch (const std::exception&) {
        stille_ausnahme("main._cli:is_spreadsheet");
    }
    ausgabeordner();
    return tabelle ? tabellen() : dokumente();
}

int Lauf::tabellen() {
    if (!w_.tabellen_vergleichen || !w_.tabellenbefund) throw WegFehlt("Der Tabellenvergleich");
    const Tabellenergebnis diff = w_.tabellen_vergleichen(a_.alt, a_.neu);
    for (const std::string& w : w_.tabellenbefund(diff).warnings) hinweis(w);

    if (!w_.ergebnismappe) throw WegFehlt("Die Ergebnis-Arbeitsmappe");
    const Pfad mappe = w_.ergebnismappe(diff, unique_path(ordner_, basis_, ".xlsx"), a_.alt, a_.neu, a_.author, a_.lang);
    outputs_.push_back(mappe);
    zeile("Erstellt: " + mappe.string() + " (Ergebnis-Arbeitsmappe, zellgenau)");
    if (a_.pdf) {
        try {
            if (!w_.tabellen_pdf) throw WegFehlt("Die Tabellen-PDF");
            const Pfad pdf = w_.tabellen_pdf(diff, unique_path(ordner_, basis_, ".pdf"), a_.alt, a_.neu, a_.author, a_.lang);
            outputs_.push_back(pdf);
            zeile("Erstellt: " + pdf.string() + " (Tabellendarstellung als PDF)");
        } catch (const std::exception& e) {
            zeile(std::string("Hinweis: Tabellen-PDF nicht moeglich (") + e.what() + ").");
        }
    }
    _pruefsummen_ausgeben();
    const Tabellenbefund b = w_.tabellenbefund(diff);
    if (b.identisch)
        zeile("Ergebnis: Die Arbeitsmappen sind zellgenau ident.");
    else
        zeile("Ergebnis: " + std::to_string(b.changes.size()) + " geaenderte Stellen, Uebereinstimmung " +
              dezimal(b.similarity) + " Prozent.");
    json([&] {
        const auto worte = [&](const std::string& s) {
            return w_.format_beschreiben ? w_.format_beschreiben(s, a_.lang) : s;
        };
        return tabellen_json(b, a_.alt, a_.neu, worte);
    });
    _nachweis_ablegen(b, Nachweis::object());
    return 0;
}

int Lauf::dokumente() {
    Vergleichsoptionen options;
    options.ignore_case = a_.ignore_case;
    options.ignore_punctuation = a_.ignore_punctuation;
    options.ignore_formatting = a_.ignore_formatting;
    options.zeichen_streng = a_.zeichen_streng;

    Pfad walt = a_.alt;
    Pfad wneu = a_.neu;
    try {
        for (Pfad* p : {&walt, &wneu}) {
            if (!endet_auf(*p, ".doc") && !endet_auf(*p, ".rtf")) continue;
            if (!w_.ensure_docx) throw std::runtime_error(std::string(KONVERTIERUNG_UNMOEGLICH));
            *p = w_.ensure_docx(*p);
        }
    } catch (const std::exception& e) {
        hinweis(e.what());
    }
    const bool neu_docx = endet_auf(wneu, ".docx");
    if (!neu_docx) hinweis(std::string(FIDELITY_NOTICE.substr(0, FIDELITY_NOTICE.size() - 1)));
    uhr_ = Uhr::now();

    std::optional<Ergebnis> ergebnis;
    std::optional<Pfad> vorlage;
    std::optional<Pfad> vorlagenordner;
    if (a_.docx && neu_docx) {
        try {
            const Pfad ziel = unique_path(ordner_, basis_, ".docx");
            const Eigenauftrag auftrag = eigenauftrag(walt, wneu, ziel, options);
            Pfad docx;
            if (a_.pdf) {
                if (!w_.native_paar) throw WegFehlt("Der native Word-Modus");
                vorlagenordner = arbeitsordner("semvora_flat_");
                NativesPaar paar = w_.native_paar(auftrag, *vorlagenordner / (basis_ + ".docx"));
                docx = paar.docx;
                vorlage = paar.druckvorlage;
                ergebnis = paar.ergebnis;
            } else {
                if (!w_.native_docx) throw WegFehlt("Der native Word-Modus");
                auto [pfad, e] = w_.native_docx(auftrag);
                docx = pfad;
                ergebnis = e;
            }
            outputs_.push_back(docx);
            docx_dateien_.push_back(docx);
            zeile("Erstellt: " + docx.string() + " (nativer Word-Modus, Originalformatierung erhalten)");
            _rueckgewinnung_pruefen(docx, *ergebnis);
            messen("Word-Datei");
        } catch (const std::exception& e) {
            ergebnis.reset();
            vorlage.reset();
            zeile(std::string("Hinweis: nativer Word-Modus nicht moeglich (") + e.what() +
                  "), Standardmodus wird verwendet.");
        }
    }
    if (!ergebnis) {
        ergebnis = generisch_vergleichen(walt, wneu, options);
        if (a_.docx) {
            if (!w_.docx_schreiben) throw WegFehlt("Der Word-Vergleich");
            const Pfad docx = w_.docx_schreiben(*ergebnis, schreibauftrag(unique_path(ordner_, basis_, ".docx"), options));
            outputs_.push_back(docx);
            docx_dateien_.push_back(docx);
            zeile("Erstellt: " + docx.string());
            _rueckgewinnung_pruefen(docx, *ergebnis);
        }
    }
    messen("Vergleich");

    if (a_.pdf) {
        try {
            // While nothing has been written from the run's result, the printed PDF may bring
            // the result it is made from, which then serves every output.
            pdf(*ergebnis, outputs_.empty(), vorlage, walt, wneu, options);
        } catch (...) {
            std::error_code ec;
            if (vorlagenordner) fs::remove_all(*vorlagenordner, ec);
            throw;
        }
    }
    if (vorlagenordner) {
        std::error_code ec;
        fs::remove_all(*vorlagenordner, ec);
    }
    messen("PDF");
    try {
        if (w_.letzte_pdf_zeiten) {
            const auto stufen = w_.letzte_pdf_zeiten();
            std::string teile;
            for (const char* stufe : {"Druck", "Satzpruefung", "Schriften", "Balken", "Sprechblasen", "Verdichten"}) {
                const auto it = stufen.find(stufe);
                if (it == stufen.end() || it->second < 0.05) continue;
                teile += (teile.empty() ? "" : ", ") + std::string(stufe) + " " + dezimal(it->second);
            }
            if (!teile.empty()) zeiten_.back().first = "PDF (" + teile + ")";
        }
    } catch (const std::exception&) {
        stille_ausnahme("main._cli:pdf_zeiten");
    }
    word_nachbereiten();
    messen("Nachspeicherung");
    zeile(zeitenzeile(zeiten_));

    const Befund b = befund(*ergebnis);
    for (const std::string& w : b.warnings) hinweis(w);
    _pruefsummen_ausgeben();
    zusammenfassung(b);
    json([&] { return dokument_json(b, a_.alt, a_.neu); });
    _nachweis_ablegen(b, einstellungen_aus(options));
    return 0;
}

Ergebnis Lauf::generisch_vergleichen(const Pfad& alt, const Pfad& neu, Vergleichsoptionen& options) {
    if (!w_.lesen) throw WegFehlt("Das Lesen der Dokumente");
    if (!w_.vergleichen) throw WegFehlt("Der Dokumentvergleich");
    const bool marken = endet_auf(alt, ".pdf") && endet_auf(neu, ".pdf");
    Dokument dalt = w_.lesen(alt, a_.lang, marken);
    Dokument dneu = w_.lesen(neu, a_.lang, marken);
    for (const std::string& w : dalt.warnings) hinweis(w);
    for (const std::string& w : dneu.warnings) hinweis(w);
    // Recognition leniency: both documents come from text recognition.
    if (dalt.aus_erkennung && dneu.aus_erkennung) {
        try {
            if (w_.erkennungsgroessen_angleichen) w_.erkennungsgroessen_angleichen(dalt, dneu);
        } catch (const std::exception&) {
            erwartetes_fehlschlagen("main._erkennungsnachsicht");
        }
        options.ocr_tolerant = true;
        options.ocr_lang = a_.lang;
    }
    std::vector<std::string> warnings;
    try {
        const int n = w_.gliederungsmarken_angleichen ? w_.gliederungsmarken_angleichen(dalt, dneu) : 0;
        if (n > 0)
            warnings.push_back("Die Gliederungsmarken lagen nur in einer Fassung als Text vor (gescannte gegen "
                               "gesetzte Vorlage). Sie wurden fuer den Vergleich in " +
                               std::to_string(n) +
                               " Absaetzen angeglichen, damit sie nicht als Aenderung erscheinen.");
    } catch (const std::exception&) {
        erwartetes_fehlschlagen("main._gliederungsmarken");
    }
    return w_.vergleichen(dalt, dneu, options, warnings, _struktur_verlaesslich(alt, neu));
}

void Lauf::pdf(Ergebnis& ergebnis, bool eigenes_ergebnis, const std::optional<Pfad>& vorlage, const Pfad& walt,
               const Pfad& wneu, const Vergleichsoptionen& options) {
    const Pfad ziel = unique_path(ordner_, basis_, ".pdf");
    std::optional<Pfad> pdf;
    if (endet_auf(wneu, ".docx")) {
        try {
            if (vorlage) {
                if (!w_.pdf_aus_druckvorlage) throw WegFehlt("Der PDF-Druck");
                pdf = w_.pdf_aus_druckvorlage(*vorlage, ziel, ergebnis, a_.lang);
            } else if (eigenes_ergebnis) {
                if (!w_.native_redline_pdf) throw WegFehlt("Der PDF-Druck");
                auto [pfad, e] = w_.native_redline_pdf(eigenauftrag(walt, wneu, ziel, options));
                pdf = pfad;
                ergebnis = e;
            } else {
                throw Error("keine Druckvorlage zu diesem Vergleichsergebnis");
            }
            outputs_.push_back(*pdf);
            zeile("Erstellt: " + pdf->string() + " (originalgetreue Vergleichs-PDF)");
        } catch (const std::exception& e) {
            pdf.reset();
            zeile(std::string("Hinweis: Druck der Vergleichs-PDF nicht moeglich (") + e.what() +
                  "), Ersatzdarstellung wird verwendet.");
        }
    }
    if (pdf) return;

    bool kommentiert = false;
    if (a_.graphics == "annotated") {
        kommentiert = endet_auf(a_.alt, ".pdf") && endet_auf(a_.neu, ".pdf");
    } else if (a_.graphics == "auto" && w_.annotierte_pdf_empfohlen) {
        try {
            kommentiert = w_.annotierte_pdf_empfohlen(a_.alt, a_.neu, ergebnis);
        } catch (const std::exception&) {
            stille_ausnahme("main._cli:should_suggest_annotated_pdf");
        }
    }
    if (kommentiert) {
        try {
            if (!w_.annotierte_pdf) throw WegFehlt("Die kommentierte PDF");
            const auto [pfad, anzahl] = w_.annotierte_pdf(a_.alt, a_.neu, ziel, ergebnis, a_.author, a_.lang);
            outputs_.push_back(pfad);
            zeile("Erstellt: " + pfad.string() + " (kommentierte PDF; alle Darstellungen erhalten, " +
                  std::to_string(anzahl) + " Kommentare)");
            return;
        } catch (const std::exception& e) {
            zeile(std::string("Hinweis: kommentierte PDF nicht moeglich (") + e.what() +
                  "), Textvergleich wird verwendet.");
        }
    }
    if (!w_.redline_pdf) throw WegFehlt("Die Vergleichs-PDF");
    const Pfad pfad = w_.redline_pdf(ergebnis, schreibauftrag(ziel, options));
    outputs_.push_back(pfad);
    zeile("Erstellt: " + pfad.string());
}

void Lauf::word_nachbereiten() {
    try {
        if (w_.docx_pruefen) {
            for (const Pfad& docx : docx_dateien_)
                for (const std::string& befund : w_.docx_pruefen(docx))
                    zeile("WORD-PRUEFUNG " + docx.filename().string() + ": " + befund);
        }
    } catch (const std::exception&) {
        stille_ausnahme("main._cli:word_validitaet");
    }
    if (!a_.nachspeichern) return;
    try {
        if (!w_.word_nachspeichern) throw WegFehlt("Die Word-Nachspeicherung");
        for (const Pfad& docx : docx_dateien_) {
            const std::string name = docx.filename().string();
            const auto [ok, grund] = w_.word_nachspeichern(docx);
            if (ok) {
                zeile("Word-Nachspeicherung: " + name);
                if (!grund.empty()) zeile("WORD-BEFUND " + name + ": " + grund);
            } else {
                zeile("Word-Nachspeicherung unterblieben (" + (grund.empty() ? std::string("ohne Angabe") : grund) +
                      "): " + name);
            }
        }
    } catch (const std::exception& e) {
        zeile("Word-Nachspeicherung nicht durchfuehrbar: " + darstellung(e));
    }
}

void Lauf::zusammenfassung(const Befund& b) {
    if (b.identisch) {
        zeile("Ergebnis: Die Dokumente sind auf Textebene ident.");
        return;
    }
    zeile("Ergebnis: " + std::to_string(b.changes.size()) + " geaenderte Stellen, " + std::to_string(b.words_moved) +
          " Woerter lediglich verschoben, Uebereinstimmung " + dezimal(b.similarity) + " Prozent.");
    zeile("          Vom bisherigen Bestand sind " + dezimal(b.bestand_unveraendert) + " Prozent unveraendert; " +
          dezimal(b.neuer_umfang) + " Prozent der neuen Fassung sind neu hinzugekommen.");
    const long ins = b.objekte_eingefuegt.value_or(0);
    const long weg = b.objekte_entfallen.value_or(0);
    if ((b.objekte_eingefuegt || b.objekte_entfallen) && (ins != 0 || weg != 0))
        hinweis(tr("objekt_hinweis", "de", {{"ins", ins}, {"weg", weg}}));
}

void Lauf::_rueckgewinnung_pruefen(const Pfad& pfad, const Ergebnis& ergebnis) {
    try {
        if (!w_.rueckgewinnung_messen || !w_.beanstandet) return;
        const Rueckgewinnungswerte werte = w_.rueckgewinnung_messen(pfad, ergebnis);
        const long luecke = w_.beanstandet(werte);
        if (w_.rueckgewinnung_setzen) w_.rueckgewinnung_setzen(ergebnis, werte);
        if (luecke > 0) {
            const std::string warnung = tr("warn_rueckgewinnung", a_.lang, {{"n", luecke}});
            const std::vector<std::string> bisher = befund(ergebnis).warnings;
            if (std::find(bisher.begin(), bisher.end(), warnung) == bisher.end() && w_.warnung_anfuegen)
                w_.warnung_anfuegen(ergebnis, warnung);
            hinweis(warnung);
            return;
        }
        if (luecke != 0 || werte.empty()) return;
        if (w_.nachweis_eintragen) {
            const Pfad ordner = arbeitsordner("semvora_rg_");
            const Pfad kopie = ordner / "vorher.docx";
            fs::copy_file(pfad, kopie);
            try {
                if (w_.nachweis_eintragen(pfad, werte, a_.lang) &&
                    w_.beanstandet(w_.rueckgewinnung_messen(pfad, ergebnis)) != 0) {
                    fs::copy_file(kopie, pfad, fs::copy_options::overwrite_existing);
                    hinweis("Der Selbstnachweis konnte nicht in den Anhang eingetragen werden.");
                }
            } catch (...) {
                std::error_code ec;
                fs::remove_all(ordner, ec);
                throw;
            }
            std::error_code ec;
            fs::remove_all(ordner, ec);
        }
        const auto zahl = [&](const char* name) {
            const auto it = werte.find(name);
            return std::to_string(it == werte.end() ? 0 : it->second);
        };
        zeile("Selbstnachweis: Ausgangs- und Zielfassung vollstaendig zurueckgewinnbar (" + zahl("alt_zeichen") +
              " und " + zahl("neu_zeichen") + " Schriftzeichen).");
    } catch (const std::exception&) {
        stille_ausnahme("main._rueckgewinnung_pruefen");
    }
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
        json_schreiben(a_.json_out, bauen());
        zeile("Maschinenlesbares Ergebnis: " + a_.json_out);
    } catch (const std::exception& e) {
        zeile(std::string("Hinweis: JSON-Ergebnis konnte nicht geschrieben werden: ") + e.what());
    }
}

template <class B>
void Lauf::_nachweis_ablegen(const B& befund, const Nachweis& settings) {
    try {
        std::optional<Pfad> datei;
        if (!a_.certificate.empty()) {
            datei = Pfad(a_.certificate);
        } else if (nachweisdatei_gewuenscht()) {
            std::error_code ec;
            Pfad basis = outputs_.empty() ? fs::absolute(Pfad(a_.neu), ec) : outputs_.front();
            datei = basis.replace_extension(".nachweis.json");
        }
        std::vector<std::string> namen;
        for (const Pfad& o : outputs_) namen.push_back(o.string());
        const Nachweis cert =
            nachweis_schreiben(datei, a_.alt, a_.neu, befund, settings, a_.author, std::nullopt, namen);
        for (const Pfad& o : outputs_) {
            try {
                nachweis_einbetten(o, cert);
            } catch (const std::exception& e) {
                zeile("Hinweis: Nachweis konnte nicht eingebettet werden in " + o.filename().string() + " ( " +
                      e.what() + " )");
            }
        }
        const std::string kurz = kennung_kurz(cert.value("id", std::string()));
        const std::string anzahl = std::to_string(outputs_.size());
        if (datei)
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

int _cli(const Worte& argv, const Wege& wege, std::ostream& out, std::ostream& err) {
    if (!argv.empty() && argv[0] == "verify") return _verify_cli(Worte(argv.begin() + 1, argv.end()), out);
    if (!argv.empty() && (argv[0] == "stapel" || argv[0] == "kette")) {
        if (!wege.stapel) {
            err << nutzung() << "Semvora: Fehler: " << WegFehlt("Der Befehl " + argv[0]).what() << '\n';
            return 2;
        }
        return wege.stapel(Worte(argv.begin() + 1, argv.end()), argv[0]);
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

    Lauf lauf(a, wege, out);
    return lauf.ausfuehren();
}

int _cli(const Worte& argv, const Wege& wege) { return _cli(argv, wege, std::cout, std::cerr); }

}  // namespace quarvel::kommandozeile

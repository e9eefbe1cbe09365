// The main command line: option parsing and the subcommands; a comparison is the run record
// handed to the road (lauf.hpp), whose events and outcome are printed here.
#include "quarvel/app/cli.hpp"

#include <iostream>
#include <optional>
#include <type_traits>
#include <variant>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "quarvel/app/hilfe.hpp"
#include "quarvel/app/lauf.hpp"
#include "quarvel/app/stapel_cli.hpp"
#include "quarvel/app/vergleichsweg.hpp"
#include "quarvel/app/verify.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/engine/ergebnisansicht.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"
#include "quarvel/spreadsheet/mappenansicht.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace fs = std::filesystem;

namespace quarvel::kommandozeile {

// The path alone goes through klein_ascii and the ending is compared as given, so callers must
// pass it in lower case: "A.PDF" ends in ".pdf". The length test comes first because the
// subtraction is unsigned and would wrap for a name shorter than the ending. An empty ending
// matches every path.
bool endet_auf(const Pfad& pfad, std::string_view endung) {
    const std::string name = klein_ascii(pfad.string());
    return name.size() >= endung.size() && name.compare(name.size() - endung.size(), endung.size(), endung) == 0;
}

std::string fidelity_notice(std::string_view lang) { return tr("fidelity_notice", lang); }

namespace {

constexpr const char* BESCHREIBUNG = "Dokumentenvergleich (DOCX, DOC, RTF, TXT, PDF)";

// The parser writes straight into these fields, so the initial values are the defaults of options
// that were not given. Empty strings mean "not given"; auftrag_aus and ausgeben test for that.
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
    double ocr_zeitlimit = 0;  // seconds; 0: no limit
};

// Binds the options to the fields of a by reference, so a must outlive every use of app. The
// policy for repeated options has to be set before the first add_option, because an option takes
// over the defaults at the moment it is added. _cli and nutzung both build their parser here,
// which keeps the usage text in step with what is accepted.
void parser_aufbauen(CLI::App& app, Argumente& a) {
    hilfe_auf_deutsch(app);
    // A repeated option counts with its last value, as users of such command lines expect.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The program's other commands, then the exit statuses.
    app.footer(tr("cli_befehle", "de") + "\n\n" + tr("cli_rueckgabewerte", "de"));
    app.add_option("alt", a.alt, "Ursprungsdokument")->required();
    app.add_option("neu", a.neu, "Vergleichsdokument")->required();
    app.add_flag("--docx", a.docx, "Word mit nachverfolgten Aenderungen erzeugen");
    app.add_flag("--pdf", a.pdf, "Vergleichs-PDF erzeugen");
    app.add_flag("--ignore-formatting", a.ignore_formatting, "Formatierungsaenderungen nicht ausweisen");
    app.add_option("--report", a.report,
                   "Zusammenfassung der Änderungen: kurze Darstellung (summary) oder detaillierte Beschreibung "
                   "(detail)")
        ->check(CLI::IsMember({"detail", "summary"}));
    // Joined from LANGUAGES, so the help needs no second list of codes; the separator is left out
    // before the first one.
    std::string sprachen;
    for (const Language& l : LANGUAGES) sprachen += (sprachen.empty() ? "" : ", ") + std::string(l.code);
    app.add_option("--lang", a.lang, "Sprache der Ergebnisdokumente (" + sprachen + ")");
    app.add_option("--author", a.author, "Autorenname fuer inhaltliche Aenderungen (leer = ohne Autor)");
    app.add_flag("--ignore-case", a.ignore_case, "Unterschiede allein der Gross- und Kleinschreibung nicht ausweisen");
    app.add_flag("--ignore-punctuation", a.ignore_punctuation, "Unterschiede allein der Satzzeichen nicht ausweisen");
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
    // PositiveNumber refuses 0 and negative values, so a 0 in ocr_zeitlimit can only mean that the
    // option was absent; auftrag_aus relies on this.
    app.add_option("--ocr-time-limit", a.ocr_zeitlimit,
                   "Zeitvorgabe der Texterkennung in Sekunden. Ist sie erreicht, endet der Lauf mit einer Meldung; "
                   "die bis dahin gelesenen Seiten bleiben gespeichert und werden beim naechsten Lauf nicht erneut "
                   "gelesen. Ohne Angabe gilt keine Zeitvorgabe.")
        ->check(CLI::PositiveNumber);
}

// One line on the console; the names of files in it cannot print lines or terminal controls of
// their own.
void zeile(std::ostream& out, const std::string& text) { out << sichtbar(text) << '\n' << std::flush; }

std::string hinweis(const std::string& text) { return "Hinweis: " + text; }
// In this file a line with this prefix goes with exit status 1, while a line made by hinweis
// leaves the status as it is.
std::string fehler(const std::string& text) { return "Fehler: " + text; }

// The line of an output written.
std::string erstellt(const lauf::Ausgabe& a) {
    const std::string pfad = "Erstellt: " + a.pfad.string();
    // The kinds without a remark of their own are listed instead of caught by a default, so a
    // compiler that checks switches over enums can point here when Ausgabeart gains a value. They
    // leave the switch and get the bare path line.
    switch (a.art) {
        case lauf::Ausgabeart::word_nativ: return pfad + " (nativer Word-Modus, Originalformatierung erhalten)";
        case lauf::Ausgabeart::pdf_gedruckt: return pfad + " (originalgetreue Vergleichs-PDF)";
        case lauf::Ausgabeart::pdf_kommentiert:
            return pfad + " (kommentierte PDF; alle Darstellungen erhalten, " + std::to_string(a.marken) + " Kommentare)";
        case lauf::Ausgabeart::mappe: return pfad + " (Ergebnis-Arbeitsmappe, zellgenau)";
        case lauf::Ausgabeart::tabellen_pdf: return pfad + " (Tabellendarstellung als PDF)";
        case lauf::Ausgabeart::word:
        case lauf::Ausgabeart::pdf:
        case lauf::Ausgabeart::historie: break;
    }
    return pfad;
}

// The line of a road that was not possible.
std::string nicht_moeglich(const lauf::ereignis::WegNichtMoeglich& w) {
    // The roads grouped at the end have no sentence of their own and print the bare reason as a
    // notice. Both kinds of printing share one sentence, since the user gets the substitute
    // rendering either way.
    switch (w.weg) {
        case lauf::Weg::nativ: return hinweis("nativer Word-Modus nicht moeglich (" + w.grund + "), Standardmodus wird verwendet.");
        case lauf::Weg::druck:
        case lauf::Weg::scan_druck:
            return hinweis("Druck der Vergleichs-PDF nicht moeglich (" + w.grund + "), Ersatzdarstellung wird verwendet.");
        // The plain reason is preferred; darstellung stands in when the reason is empty, so that
        // the sentence does not end up with a gap.
        case lauf::Weg::scan: return hinweis(tr("warn_scan_fallback", "de", {{"e", w.grund.empty() ? w.darstellung : w.grund}}));
        case lauf::Weg::kommentiert:
            return hinweis("kommentierte PDF nicht moeglich (" + w.grund + "), Textvergleich wird verwendet.");
        case lauf::Weg::tabellen_pdf: return hinweis("Tabellen-PDF nicht moeglich (" + w.grund + ").");
        case lauf::Weg::redline:
        case lauf::Weg::bildvergleich: break;
    }
    return hinweis(w.grund);
}

// Each event of the run as the lines it prints, as it happens.
void melden(std::ostream& out, const lauf::Meldung& m) {
    namespace e = lauf::ereignis;
    // The branch is chosen at compile time from the type the event holds. A type that no branch
    // names still compiles and prints nothing, so a new event must be given its branch here to be
    // seen. The empty last branch keeps its event silent on this command line.
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, e::Hinweis>) {
                zeile(out, hinweis(x.text));
            } else if constexpr (std::is_same_v<T, e::Ersatzordner>) {
                zeile(out, hinweis("Zielordner nicht beschreibbar, Ergebnis wird gespeichert unter: " + x.ordner.string()));
            } else if constexpr (std::is_same_v<T, e::Treuehinweis>) {
                zeile(out, hinweis(fidelity_notice("de")));
            } else if constexpr (std::is_same_v<T, e::Erstellt>) {
                zeile(out, erstellt(x.ausgabe));
            } else if constexpr (std::is_same_v<T, e::Mappenhinweis>) {
                zeile(out, x.text);
            } else if constexpr (std::is_same_v<T, e::WegNichtMoeglich>) {
                zeile(out, nicht_moeglich(x));
            } else if constexpr (std::is_same_v<T, e::Selbstnachweis>) {
                // A rejected entry into the appendix adds a notice but does not replace the line
                // below: the event still carries the character counts of both versions, and these
                // are reported in either case.
                if (x.verworfen) zeile(out, hinweis("Der Selbstnachweis konnte nicht in den Anhang eingetragen werden."));
                zeile(out, "Selbstnachweis: Ausgangs- und Zielfassung vollstaendig zurueckgewinnbar (" +
                               std::to_string(x.alt_zeichen) + " und " + std::to_string(x.neu_zeichen) + " Schriftzeichen).");
            } else if constexpr (std::is_same_v<T, e::Pruefbefund>) {
                zeile(out, "WORD-PRUEFUNG " + x.datei.filename().string() + ": " + x.befund);
            } else if constexpr (std::is_same_v<T, e::Nachspeicherung>) {
                const std::string name = x.datei.filename().string();
                // The field grund has two meanings: after a successful save it holds a finding and
                // gets a second line, after a skipped one it is the reason and goes into the same
                // line.
                if (x.ok) {
                    zeile(out, "Word-Nachspeicherung: " + name);
                    if (!x.grund.empty()) zeile(out, "WORD-BEFUND " + name + ": " + x.grund);
                } else {
                    zeile(out, "Word-Nachspeicherung unterblieben (" + (x.grund.empty() ? std::string("ohne Angabe") : x.grund) +
                                   "): " + name);
                }
            } else if constexpr (std::is_same_v<T, e::NachspeicherungFehler>) {
                zeile(out, "Word-Nachspeicherung nicht durchfuehrbar: " + x.darstellung);
            } else if constexpr (std::is_same_v<T, e::Einbettungsfehler>) {
                zeile(out, hinweis("Nachweis konnte nicht eingebettet werden in " + x.datei.filename().string() + " ( " +
                                   x.text + " )"));
            } else if constexpr (std::is_same_v<T, e::BildvergleichNurPdf>) {
            }
        },
        m.inhalt);
}

std::string stellen(long n) { return anzahl_de(n, "geaenderte Stelle", "geaenderte Stellen"); }

// The summary of either road. A workbook counts every entry of its change list, as its JSON
// result and its certificate do, and says how many of them are follow-on entries (consequences of
// another change, not changes of their own). A document whose native build entered inserted or
// removed embedded objects says so.
void zusammenfassung(std::ostream& out, const engine::Ergebnisansicht& r, const engine::CompareResult* dokument) {
    // Identity is asked of the view before any count is looked at, because a workbook with no
    // entries need not be identical. The workbook branch returns early; the lines after it belong
    // to documents.
    const bool tabelle = r.art() == "tabelle";
    if (r.identisch()) {
        zeile(out, tabelle ? "Ergebnis: Die Arbeitsmappen sind zellgenau ident."
                           : "Ergebnis: Die Dokumente sind auf Textebene ident.");
        return;
    }
    if (tabelle) {
        const long eintraege = static_cast<long>(r.anzahl_eintraege());
        // Nothing found, but a part beyond the limits was not compared (the notice names it):
        // neither identical nor a change.
        if (eintraege == 0) {
            zeile(out, "Ergebnis: Im verglichenen Teil weichen die Arbeitsmappen nicht ab; ein Bereich jenseits der "
                       "Obergrenze wurde NICHT verglichen.");
            return;
        }
        // A pair that differs never reads 100 (99.96 rounded); it is said to be under 100 there.
        const std::string prozent = unter_hundert(r.aehnlichkeit(), false, 1) ? "unter 100" : dezimal(r.aehnlichkeit());
        // Entries that are not changes of their own are follow-on entries: 12 entries with 9
        // changes give 3, printed in brackets after the 12. With a difference of 0 the brackets
        // are left out.
        const long folgen = eintraege - r.aenderungen();
        const std::string davon =
            folgen > 0 ? " (davon " + std::to_string(folgen) + " nur als Folge einer anderen Aenderung)" : std::string();
        zeile(out, "Ergebnis: " + stellen(eintraege) + davon + ", Uebereinstimmung " + prozent +
                       " Prozent.");
        return;
    }
    zeile(out, "Ergebnis: " + stellen(r.aenderungen()) + ", " + anzahl_de(r.zaehlungen().words_moved, "Wort", "Woerter") +
                   " lediglich verschoben, Uebereinstimmung " +
                   dezimal(r.aehnlichkeit()) + " Prozent.");
    // A share the view does not supply is printed as 0.
    zeile(out, "          Vom bisherigen Bestand sind " + dezimal(r.bestand_unveraendert().value_or(0.0)) +
                   " Prozent unveraendert; " + dezimal(r.neuer_umfang().value_or(0.0)) +
                   " Prozent der neuen Fassung sind neu hinzugekommen.");
    // The conditional yields a temporary optional, which the const reference keeps alive for the
    // whole if statement. No line appears for a workbook, for a document without object counts, or
    // when both counts are 0.
    if (const auto& o = dokument ? dokument->nachtrag.objekte : std::nullopt; o && (o->eingefuegt || o->entfallen))
        zeile(out, hinweis(tr("objekt_hinweis", "de", {{"ins", o->eingefuegt}, {"weg", o->entfallen}})));
}

void pruefsummen_ausgeben(std::ostream& out, const Pfad& alt, const Pfad& neu) {
    // The files are read again from disk here, after the run. An empty checksum stands for a file
    // that could not be read: if both are empty the line is dropped, if one is, that side reads
    // "nicht lesbar".
    try {
        const std::string a = sha256_datei(alt);
        const std::string n = sha256_datei(neu);
        if (a.empty() && n.empty()) return;
        zeile(out, "Pruefsummen (SHA-256): Ursprungsdokument " + (a.empty() ? std::string("nicht lesbar") : a) +
                       " | Vergleichsdokument " + (n.empty() ? std::string("nicht lesbar") : n));
    } catch (const std::exception&) {
        // The outputs already exist at this point, so a failure to compute a checksum is noted and
        // swallowed; passing it on would end a finished run with an error and lose the summary
        // that follows.
        stille_ausnahme("main._pruefsummen_ausgeben");
    }
}

// The run record of the command line.
lauf::Auftrag auftrag_aus(const Argumente& a) {
    // Expects the arguments after _cli has settled them, with at least one output kind chosen and
    // the old graphics name replaced. Options left empty do not touch their field, so the record
    // keeps its own default for folder, JSON file and certificate file.
    lauf::Auftrag r;
    r.alt = a.alt;
    r.neu = a.neu;
    r.author = a.author;
    r.lang = a.lang;
    r.detail = a.report == "detail";
    r.optionen.ignore_case = a.ignore_case;
    r.optionen.ignore_punctuation = a.ignore_punctuation;
    r.optionen.ignore_formatting = a.ignore_formatting;
    r.optionen.zeichen_streng = a.zeichen_streng;
    r.tabellen.meldungssprache = a.lang;
    r.word = a.docx;
    r.pdf = a.pdf;
    // Whatever is not named here becomes automatic. An untranslated "redline" would therefore
    // silently choose the automatic display instead of the text comparison, which is why _cli
    // rewrites it first.
    r.grafik = a.graphics == "annotated" ? lauf::Grafik::kommentiert
               : a.graphics == "text"    ? lauf::Grafik::text
                                         : lauf::Grafik::automatisch;
    if (!a.output.empty()) r.ordner = Pfad(a.output);
    if (!a.json_out.empty()) r.json = Pfad(a.json_out);
    // Every run from this command line asks for a certificate to embed; --certificate merely adds
    // a separate file of it. That is why ausgeben treats a failed certificate more strictly when
    // the option was given.
    r.nachweis = true;
    if (!a.certificate.empty()) r.nachweisdatei = Pfad(a.certificate);
    if (a.ocr_zeitlimit > 0) r.erkennungsfrist = std::chrono::duration<double>(a.ocr_zeitlimit);
    r.eingangspruefung = true;
    r.selbstpruefungen = true;
    r.nachspeichern = a.nachspeichern;
    return r;
}

// What the run printed as it went, then its closing lines: timing, the result's warnings, the
// checksums, the summary, the JSON result and the certificate.
int ausgeben(std::ostream& out, const Argumente& a, const lauf::Ausgang& g) {
    // The endings without a result come first and return before g.ergebnis is looked at. A refused
    // input gives 2, like a refused command line; a missing output folder or a stopped text
    // recognition gives 1.
    if (g.stand == lauf::Ausgang::Stand::abgewiesen) {
        zeile(out, g.satz);
        return 2;
    }
    if (g.stand == lauf::Ausgang::Stand::ohne_ordner) {
        zeile(out, g.satz);
        return 1;
    }
    if (g.erkennung) {
        zeile(out, lauf::erkennungsabbruch_satz(*g.erkennung, a.lang));
        return 1;
    }
    // Null means that workbooks were compared. The std::get of the workbook result further down
    // depends on this and would throw if the variant held anything else.
    const auto* dokument = std::get_if<engine::CompareResult>(&g.ergebnis);
    if (dokument) {
        if (const std::string z = zeitenzeile(g.zeiten); !z.empty()) zeile(out, z);
        for (const std::string& w : dokument->warnings) zeile(out, hinweis(w));
    }
    pruefsummen_ausgeben(out, a.alt, a.neu);
    if (dokument)
        zusammenfassung(out, engine::Dokumentansicht(*dokument), dokument);
    else
        zusammenfassung(out, spreadsheet::Mappenansicht(std::get<spreadsheet::WorkbookDiff>(g.ergebnis)), nullptr);
    // A JSON result or a certificate file the user asked for and did not get ends the run with
    // status 1; the outputs written stay.
    int status = 0;
    if (g.json_geschrieben) zeile(out, "Maschinenlesbares Ergebnis: " + a.json_out);
    if (!g.json_fehler.empty()) {
        zeile(out, fehler("JSON-Ergebnis konnte nicht geschrieben werden: " + g.json_fehler));
        status = 1;
    }
    if (g.nachweis) {
        const lauf::Nachweisstand& n = *g.nachweis;
        // Two separate failures: here the certificate exists but its file could not be written,
        // below the certificate itself could not be made. After the first alone, the closing line
        // with the identifier and the number of embedded copies still follows, though the status
        // is already 1.
        if (!n.dateifehler.empty()) {
            zeile(out, fehler(tr("nachweisdatei_nicht_geschrieben", "de", {{"e", n.dateifehler}})));
            status = 1;
        }
        if (!n.fehler.empty()) {
            const std::string satz = "Vergleichsnachweis konnte nicht erstellt werden: " + n.fehler;
            // Without --certificate nobody asked for the file, so the failure is a notice and the
            // status stays as it was.
            zeile(out, a.certificate.empty() ? hinweis(satz) : fehler(satz));
            if (!a.certificate.empty()) status = 1;
        } else {
            const std::string kurz = kennung_kurz(n.kennung);
            const std::string anzahl = anzahl_de(static_cast<long>(n.ausgaben), "Ausgabe", "Ausgaben");
            if (n.datei)
                zeile(out, "Vergleichsnachweis: " + n.datei->string() + " (Kennung " + kurz + ", signiert, in " + anzahl +
                               " eingebettet)");
            else
                zeile(out, "Vergleichsnachweis: Kennung " + kurz + ", signiert, in " + anzahl + " eingebettet.");
        }
    }
    return status;
}

}  // namespace

// Opens melden, which is local to this file, to other callers, so that they print the same lines
// for the same events.
void meldung_ausgeben(std::ostream& out, const lauf::Meldung& meldung) { melden(out, meldung); }

// Builds a fresh parser on default values and never parses with it, so the text does not depend on
// a command line that has just failed.
std::string nutzung() {
    Argumente a;
    CLI::App app(BESCHREIBUNG, "Semvora");
    parser_aufbauen(app, a);
    return deutsche_hilfe()->make_usage(&app, "Semvora");
}

int _cli(const Worte& argv, std::ostream& out, std::ostream& err) {
    // The subcommands are recognised before the parser exists, since it would take "verify" for
    // the first document. Only the exact first word counts: a document of that name can still be
    // compared when it is written "./verify".
    if (!argv.empty() && argv[0] == "verify") return _verify_cli(Worte(argv.begin() + 1, argv.end()), out);
    // Both names lead to the same entry, which is told the one that was used. The terminal test
    // looks at the standard input of the process, the same source that std::cin reads.
    if (!argv.empty() && (argv[0] == "stapel" || argv[0] == "kette"))
        return stapel_cli::main(Worte(argv.begin() + 1, argv.end()), argv[0],
                                {.out = out, .err = err, .in = std::cin, .terminal = ::isatty(STDIN_FILENO) == 1});

    Argumente a;
    CLI::App app(BESCHREIBUNG, "Semvora");
    parser_aufbauen(app, a);
    // The parser expects the program's name in first place and skips it. The pointers refer to the
    // strings in argv, which must stay unchanged until parsing is over.
    std::vector<const char*> roh{"Semvora"};
    for (const std::string& w : argv) roh.push_back(w.c_str());
    // A request for help also arrives as an exception, and its type derives from ParseError. Its
    // handler must stay first, otherwise --help would print an error and return 2.
    try {
        app.parse(static_cast<int>(roh.size()), roh.data());
    } catch (const CLI::CallForHelp&) {
        out << app.help() << std::flush;
        return 0;
    } catch (const CLI::ParseError& e) {
        // The default language is used because parsing may have failed before --lang was stored.
        // Usage and message go to the error stream, so the output stream stays empty.
        err << nutzung() << "Semvora: " << tr("mcli_fehler", DEFAULT_LANGUAGE, {{"e", aufruffehler(e, DEFAULT_LANGUAGE)}}) << '\n'
            << std::flush;
        return 2;
    }
    if (a.author.empty()) a.author = std::string(PRODUCT);
    // Word is the default only when no kind was named: --pdf alone yields just the PDF, and both
    // flags yield both.
    if (!a.docx && !a.pdf) a.docx = true;
    if (a.graphics == "redline") a.graphics = "text";

    lauf::Auftrag auftrag = auftrag_aus(a);
    // Holds out by reference, which is enough because the record does not outlive this call. The
    // event lines appear while the run is under way, ahead of the closing lines from ausgeben.
    auftrag.melden = [&out](const lauf::Meldung& m) { melden(out, m); };
    // Progress of text recognition goes to the error stream, so that the lines of the result stay
    // as they are.
    auftrag.erkennung_melden = [&err, lang = a.lang](const ocr::Seitenstand& s, std::chrono::duration<double> seit) {
        zeile(err, lauf::erkennungsstand_satz(s, seit, lang));
    };
    // The errors are caught by non-const reference so that in_sprache can change them in place.
    // The bare throw then passes on that same object with its full type and the translated text;
    // throwing e by name would copy it and cut off a derived type.
    try {
        return ausgeben(out, a, lauf::fahren(auftrag));
    } catch (Error& e) {
        // What failed below the translation table (writing an output, say) ends the run in its language.
        in_sprache(e, a.lang);
        // A file found damaged while it was read is refused like one the input check found.
        if (eingabe_unlesbar(e)) {
            // Printed on the output stream with status 2, just as ausgeben does for a refused
            // input, so callers need not tell apart when the damage was noticed.
            zeile(out, e.what());
            return 2;
        }
        throw;
    } catch (Uebersetzbar& e) {
        in_sprache(e, a.lang);
        throw;
    }
}

int _cli(const Worte& argv) { return _cli(argv, std::cout, std::cerr); }

}  // namespace quarvel::kommandozeile

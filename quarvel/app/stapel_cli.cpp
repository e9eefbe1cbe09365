// The batch and chain commands: parsing, the listing and the question, each pair through the run
// road, the overview, the chain's history, and the closing lines or the JSON.
#include "quarvel/app/stapel_cli.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <system_error>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "quarvel/app/cli.hpp"
#include "quarvel/app/hilfe.hpp"
#include "quarvel/app/lauf.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/batch/stapel.hpp"
#include "quarvel/batch/stapel_lauf.hpp"
#include "quarvel/batch/stapel_uebersicht.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/plattform/procutil.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"

namespace fs = std::filesystem;

namespace quarvel::stapel_cli {

namespace {

using Pfad = fs::path;
using Json = nlohmann::ordered_json;

// Compares documents in bulk: two folders pair by pair, or several versions of one document as a
// chain. main parses both commands into this one record, whose folder fields serve the batch and
// whose dateien serves the chain, checks the paths and goes on to stapel or _kette. stapel forms
// pairs, waits for _bestaetigt, sends each pair through _ein_paar and then writes the overview;
// _kette plans the order, builds the history and writes it as one PDF without asking. Streams and
// terminal state travel in a Konsole. With json set, a run leaves standard output to one JSON
// object and sends notices to the error stream.
struct Argumente {
    std::string ordner_alt;
    std::string ordner_neu;
    std::vector<std::string> dateien;
    // Chain only: handed to kette_planen, it keeps the versions in the order given instead of
    // sorting them by date.
    bool reihenfolge = false;
    std::string out;
    std::string format = "pdf";
    std::string author;
    std::string lang = "de";
    bool ja = false;
    bool json = false;
};

// Flushes after each line, so progress is seen at once even when the stream is a pipe, and lines
// on both streams keep their order.
void zeile(std::ostream& s, const std::string& text) { s << sichtbar(text) << '\n' << std::flush; }

std::string name_von(const Pfad& p) { return p.filename().string(); }

// The text cut to n code points and padded with blanks to n.
std::string spalte(const std::string& text, std::size_t n) {
    // Works on code points, not bytes, so an umlaut is neither split nor counted twice. With n =
    // 5, "Prüfung" becomes "Prüfu" and "ab" becomes "ab" plus three blanks.
    std::u32string t = text::from_utf8(text);
    // Must come before the padding: n - t.size() is unsigned and would wrap round to a huge count
    // for a longer text.
    if (t.size() > n) t.resize(n);
    t.append(n - t.size(), U' ');
    return text::to_utf8(t);
}

// form must contain exactly one conversion for a double; "%.2f" with 0.876 gives "0.88". snprintf
// cuts longer output to the 31 characters that fit.
std::string zahl(const char* form, double wert) {
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, form, wert);
    return puffer;
}

void _paare_ausgeben(std::ostream& out, const batch::Paarung& p) {
    zeile(out, "Gebildete Paare:");
    int nummer = 0;
    for (const batch::Paar& paar : p.paare) {
        ++nummer;
        // A pair found by its content shows both measures, such as "Name 0.40, Inhalt 0.93";
        // without an entry in inhaltspaare the pair's single guete is shown.
        const auto inhalt = batch::zuordnung_nach_inhalt(p.inhaltspaare, paar.alt, paar.neu);
        const std::string mass = inhalt ? "Name " + zahl("%.2f", inhalt->name) + ", Inhalt " + zahl("%.2f", inhalt->inhalt)
                                        : "Guete " + zahl("%.2f", paar.guete);
        char nr[16];
        // Sixteen bytes suffice: four fixed characters, at most ten digits of a positive int and
        // the closing zero make fifteen. Pair 7 becomes "    7. ", which keeps the names aligned
        // up to number 999.
        std::snprintf(nr, sizeof nr, "  %3d. ", nummer);
        zeile(out, nr + spalte(name_von(paar.alt), 50) + " -> " + spalte(name_von(paar.neu), 50) + "  (" + mass + ")");
    }
    const auto liste = [&](const char* titel, const std::vector<Pfad>& dateien) {
        // No heading without entries: an empty list prints nothing at all.
        if (dateien.empty()) return;
        zeile(out, std::string(titel) + ":");
        for (const Pfad& d : dateien) zeile(out, "       " + name_von(d));
    };
    liste("Nur in der Ausgangsfassung, nicht verglichen", p.nur_alt);
    liste("Nur in der Vergleichsfassung, nicht verglichen", p.nur_neu);
}

// One pair through the run road: its own certificate run, its report in the folder under the
// first free name of the base; the road's notices go to the error stream, each line naming its
// pair. A refused input or an output folder that cannot be written ends the pair with the road's
// sentence.
batch::Paarausgang _ein_paar(const batch::Paarauftrag& p, const Argumente& a, std::ostream& err) {
    lauf::Auftrag r;
    r.alt = p.alt;
    r.neu = p.neu;
    r.author = a.author;
    r.lang = a.lang;
    r.tabellen.meldungssprache = a.lang;
    // The option check admits only "pdf" and "docx", so these two lines order exactly one report
    // for the pair.
    r.word = p.format != "pdf";
    r.pdf = p.format == "pdf";
    // A folder and a base name are given here, not a finished path; the name actually used comes
    // back in g.ausgaben.
    r.ordner = p.ordner;
    r.basis = p.basis;
    r.nachweis = true;
    r.eingangspruefung = true;
    r.selbstpruefungen = true;
    // The prefix is built once and stored in the lambda by value, while err is held by reference
    // and has to outlive the run.
    r.melden = [&err, paar = "Paar " + name_von(p.neu) + ": "](const lauf::Meldung& m) {
        // The notice of a created file is dropped; the report's path goes back to the caller in
        // aus.bericht instead.
        if (std::holds_alternative<lauf::ereignis::Erstellt>(m.inhalt)) return;
        // One event may print several lines. They are collected in a buffer first and split again,
        // so that each line gets the pair's prefix; blank ones are dropped.
        std::ostringstream zeilen;
        kommandozeile::meldung_ausgeben(zeilen, m);
        std::istringstream lesen(zeilen.str());
        for (std::string z; std::getline(lesen, z);)
            if (!z.empty()) err << paar << z << '\n';
        err << std::flush;
    };
    lauf::Ausgang g = lauf::fahren(r);
    // Checked before the result is touched. A pair that did not finish leaves by exception and so
    // yields no Paarausgang, only the sentence.
    if (g.stand != lauf::Ausgang::Stand::fertig) throw batch::Paarbefund(g.satz);
    batch::Paarausgang aus;
    // Moved, not copied, so g.ergebnis must not be read after this line.
    aus.result = std::move(g.ergebnis);
    if (!g.ausgaben.empty()) aus.bericht = g.ausgaben.front().pfad;
    if (g.nachweis) aus.nachweis = g.nachweis->kennung;
    return aus;
}

// Invalid UTF-8, which a file name can contain, is replaced instead of making dump throw at the
// very end of a long run.
void json_ausgeben(std::ostream& out, const Json& j) {
    out << j.dump(2, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

int stapel(const Argumente& a, Konsole& k) {
    // Pair after pair in one process: without huge pages, each pair's memory is there for the next.
    ohne_riesenseiten();
    const batch::Ordnerinhalt inhalt_alt = batch::ordner_lesen(a.ordner_alt);
    const batch::Ordnerinhalt inhalt_neu = batch::ordner_lesen(a.ordner_neu);
    // Files left out of both folders go into one list, those of the old folder first.
    std::vector<batch::Ausgelassen> ausgelassen = inhalt_alt.ausgelassen;
    ausgelassen.insert(ausgelassen.end(), inhalt_neu.ausgelassen.begin(), inhalt_neu.ausgelassen.end());
    // The stream is a parameter because the list goes to the error stream when no pair was found,
    // and to standard output as part of the normal listing.
    const auto ausgelassen_ausgeben = [&](std::ostream& out) {
        if (ausgelassen.empty()) return;
        zeile(out, "Ausgelassen:");
        for (const batch::Ausgelassen& x : ausgelassen) zeile(out, "       " + name_von(x.pfad) + ": " + x.grund);
    };
    const batch::Paarung paarung = batch::paare_bilden(inhalt_alt.dokumente, inhalt_neu.dokumente);
    // Ends with status 1 before any question is asked and before the report folder is created.
    if (paarung.paare.empty()) {
        ausgelassen_ausgeben(k.err);
        zeile(k.err, "Es konnte kein Paar gebildet werden.");
        return 1;
    }
    if (!a.json) {
        _paare_ausgeben(k.out, paarung);
        ausgelassen_ausgeben(k.out);
    }
    // Stands ahead of berichtordner_anlegen, so a declined assignment leaves no report folder
    // behind.
    if (!_bestaetigt(a.ja, a.json, k)) {
        zeile(k.err, "Abgebrochen.");
        return 1;
    }
    std::error_code ec;
    // Without --out the results go into the folder of the new versions.
    const Pfad gewuenscht = a.out.empty() ? Pfad(a.ordner_neu) : Pfad(a.out);
    // If no absolute path can be formed, ec is set and the path is used as given. The overview
    // further down asks the same ec again, so it must not be reused for another call in between,
    // or reports and overview could part ways.
    const Pfad ziel = fs::absolute(gewuenscht, ec);
    // The report folder's name is German whatever the reports' language.
    const Pfad berichte = batch::berichtordner_anlegen(ec ? gewuenscht : ziel, "de");
    // The three callbacks are the work on a pair, the progress line and the handling of a finished
    // entry. An entry with a non-empty befund counts as failed from here on.
    const std::vector<batch::StapelEintrag> eintraege = batch::stapel_fahren(
        {.paarung = paarung, .berichtordner = berichte, .format = a.format, .lang = a.lang},
        [&](const batch::Paarauftrag& p) { return _ein_paar(p, a, k.err); },
        [&](int nummer, int anzahl, const Pfad& neu) {
            // Silent with JSON, since progress on standard output would break the single object.
            if (!a.json) zeile(k.out, "Paar " + std::to_string(nummer) + " von " + std::to_string(anzahl) + ": " + name_von(neu));
        },
        [&](const batch::StapelEintrag& e) {
            if (!e.befund.empty())
                zeile(k.err, tr("stapel_log_fehler", DEFAULT_LANGUAGE, {{"name", name_von(e.neu)}, {"grund", e.befund}}));
        });
    // Written after the pairs whether or not some failed; it also receives the unpaired files of
    // both sides and the two folder names.
    const Pfad uebersicht = batch::stapel_uebersicht_ablegen(ec ? gewuenscht : ziel, eintraege, a.lang, paarung.nur_alt,
                                                             paarung.nur_neu, a.ordner_alt, a.ordner_neu);
    bool fehler = false;
    for (const batch::StapelEintrag& e : eintraege) fehler = fehler || !e.befund.empty();
    if (a.json) {
        Json paare = Json::array();
        for (const batch::StapelEintrag& e : eintraege) {
            // monostate means that the pair has no result. Its three figures then become null,
            // which keeps "not compared" apart from a genuine 0.
            const bool da = !std::holds_alternative<std::monostate>(e.result);
            paare.push_back({{"alt", e.alt.string()},
                             {"neu", e.neu.string()},
                             {"bericht", e.bericht.string()},
                             {"befund", e.befund},
                             {"anzahl_abweichungen", da ? Json(batch::aenderungen(e.result, true)) : Json(nullptr)},
                             // the overview's "Geänderte Stellen": without follow-on entries
                             {"geaenderte_stellen", da ? Json(batch::aenderungen(e.result, false)) : Json(nullptr)},
                             {"uebereinstimmung",
                              da ? Json(kommandozeile::gerundet(batch::uebereinstimmung(e.result), 2)) : Json(nullptr)}});
        }
        // Explicit arrays, so that a side without unpaired files prints as [] and not as null.
        Json nur_alt = Json::array(), nur_neu = Json::array();
        for (const Pfad& p : paarung.nur_alt) nur_alt.push_back(name_von(p));
        for (const Pfad& p : paarung.nur_neu) nur_neu.push_back(name_von(p));
        Json weg = Json::array();
        for (const batch::Ausgelassen& x : ausgelassen) weg.push_back({{"datei", x.pfad.string()}, {"grund", x.grund}});
        json_ausgeben(k.out, {{"betriebsart", "stapel"},
                              {"uebersicht", uebersicht.string()},
                              {"paare", paare},
                              {"nicht_verglichen",
                               {{"nur_ausgangsfassung", nur_alt}, {"nur_vergleichsfassung", nur_neu}, {"ausgelassen", weg}}}});
    } else {
        zeile(k.out, batch::stapel_schlusssatz(eintraege, DEFAULT_LANGUAGE));
        zeile(k.out, "Uebersicht: " + uebersicht.string());
        zeile(k.out, "Einzelberichte: " + berichte.string());
    }
    // A single failed pair makes the status 1, although overview and output are complete by then.
    return fehler ? 1 : 0;
}

// Counts code points, so no character is cut in half. A shorter or empty text comes back whole; a
// cut one gets no mark.
std::string erste(const std::u32string& t, std::size_t n) { return text::to_utf8(t.substr(0, n)); }

int _kette(const Argumente& a, const std::vector<Pfad>& vorhanden, Konsole& k) {
    // Notices share standard output with the result lines in plain mode and move to the error
    // stream with JSON.
    std::ostream& hinweise = a.json ? k.err : k.out;
    const batch::Kettenplan plan = batch::kette_planen(vorhanden, a.reihenfolge, a.lang);
    // Comes ahead of the two checks below, so the user sees which files were rejected even if the
    // chain then fails.
    for (const std::string& grund : plan.abgelehnt) zeile(hinweise, "Nicht beruecksichtigt: " + grund);
    if (!plan.eignung.tragfaehig()) {
        zeile(k.err, tr("kette_zu_wenige", a.lang));
        return 1;
    }
    for (const batch::Zweifel& z : plan.zweifel)
        zeile(hinweise, tr("kette_reihenfolge_zweifel", a.lang,
                           {{"stelle", static_cast<long>(z.stelle)}, {"datei", z.datei}, {"aehnlich", z.aehnlich}}));
    // Asked separately from the suitability above, because a comparison needs two versions that
    // remained in the plan, not merely two that were named.
    if (plan.fassungen.size() < 2) {
        zeile(k.err, "Es sind mindestens zwei lesbare Fassungen anzugeben.");
        return 1;
    }
    std::error_code ec;
    // vorhanden must not be empty; main guarantees at least two entries. The default is the folder
    // of the file named last on the command line, not of the last version in the planned order.
    const Pfad gewuenscht = a.out.empty() ? vorhanden.back().parent_path() : Pfad(a.out);
    // A bare name such as "c.pdf" has an empty parent path; "." takes its place, so the history
    // lands in the working directory.
    Pfad ziel = fs::absolute(gewuenscht.empty() ? Pfad(".") : gewuenscht, ec);
    if (ec) ziel = gewuenscht;
    try {
        // A folder that already exists is no error here. A failure does not end the run: it is
        // passed to stille_ausnahme, and the history is written with ziel all the same.
        fs::create_directories(ziel);
    } catch (const std::exception&) {
        stille_ausnahme("stapel_cli._kette:146");
    }
    if (!a.json)
        for (const batch::Fassung& f : plan.fassungen) zeile(k.out, "Fassung " + std::to_string(f.nummer) + ": " + f.dateiname());
    const batch::Kettenbau bau = batch::kette_bauen(plan);
    // The base name is translated with --lang, unlike the report folder of the batch, whose name
    // stays German.
    const lauf::Ausgabe pdf = lauf::historie_schreiben(
        {.geschichte = bau.geschichte, .angaben = bau.angaben, .ordner = ziel, .basis = tr("hist_datei", a.lang),
         .author = a.author, .lang = a.lang});
    // Requires that kette_bauen has filled auswertung. The reference points into bau, which
    // therefore has to live until the output is done.
    const batch::Auswertung& w = *bau.angaben.auswertung;
    if (a.json) {
        Json fassungen = Json::array(), aenderungen = Json::array(), mehrfach = Json::array(), pruefsummen = Json::object();
        for (const batch::Fassung& f : bau.geschichte.fassungen)
            fassungen.push_back({{"nummer", f.nummer}, {"datei", f.dateiname()}, {"datum", f.datum}, {"datumsquelle", f.datumsquelle}});
        for (const batch::Eintrag& e : w.posten)
            aenderungen.push_back({{"nummer", e.nummer}, {"art", e.art}, {"ein", e.ein}, {"aus", e.aus}, {"absatz", e.absatz},
                                   {"fundstelle", text::to_utf8(e.fundstelle)}, {"text", erste(e.text, 400)}});
        for (const batch::Mehrfachstelle& m : w.mehrfach)
            mehrfach.push_back({{"art", m.art}, {"fundstelle", text::to_utf8(m.fundstelle)}, {"fassungen", m.fassungen},
                                {"text", erste(m.text, 200)}});
        // JSON keys are strings, hence the conversion: the checksum of version 3 stands under "3".
        for (const auto& [nummer, summe] : bau.angaben.pruefsummen) pruefsummen[std::to_string(nummer)] = summe;
        json_ausgeben(k.out, {{"betriebsart", "kette"},
                              {"historie", pdf.pfad.string()},
                              {"fassungen", fassungen},
                              {"anzahl_aenderungen", w.posten.size()},
                              {"geaenderte_stellen", batch::geaenderte_stellen(bau.geschichte)},
                              {"aenderungen", aenderungen},
                              {"mehrfach_geaendert", mehrfach},
                              {"nicht_beruecksichtigt", plan.abgelehnt},
                              {"pruefsummen", pruefsummen},
                              {"warnungen", bau.geschichte.warnungen}});
    } else {
        zeile(k.out, kommandozeile::anzahl_de(static_cast<long>(batch::geaenderte_stellen(bau.geschichte)), "geaenderte Stelle",
                                              "geaenderte Stellen") +
                         " ueber " + std::to_string(bau.geschichte.fassungen.size()) + " Fassungen.");
        zeile(k.out, "Erstellt: " + pdf.pfad.string());
    }
    return 0;
}

}  // namespace

bool _bestaetigt(bool ja, bool json, Konsole& k) {
    // Comes before the terminal test, so that --ja also works in a job without any input.
    if (ja) return true;
    // Without a terminal nothing is read from k.in: the answer is no, and the message names the
    // switch to set.
    if (!k.terminal) {
        zeile(k.err, "Die Zuordnung ist zu bestaetigen. Ohne Eingabemoeglichkeit ist der Schalter --ja zu setzen.");
        return false;
    }
    // With JSON, standard output carries the JSON alone.
    std::ostream& frage = json ? k.err : k.out;
    // Written without zeile, because the cursor should stay behind the question. That makes the
    // explicit flush necessary; otherwise the prompt could remain in the buffer while the program
    // waits.
    frage << "Zuordnung uebernehmen und Lauf beginnen? [j/N] " << std::flush;
    std::string antwort;
    // End of input counts as a no.
    if (!std::getline(k.in, antwort)) return false;
    // Blanks and case do not matter: " JA " becomes "ja" and is accepted. Plain Enter leaves an
    // empty text and declines, as the capital N in the prompt announces.
    antwort = klein_ascii(text::to_utf8(text::strip(text::from_utf8(antwort))));
    return antwort == "j" || antwort == "ja" || antwort == "y" || antwort == "yes";
}

int main(const Worte& argv, std::string_view betriebsart, Konsole k) {
    // Any other word than "kette" selects the batch.
    const bool kette = betriebsart == "kette";
    const std::string programm = std::string("Semvora ") + std::string(betriebsart);
    Argumente a;
    CLI::App app(kette ? "Wertet mehrere Fassungen desselben Dokuments als Versionskette aus und erstellt die "
                         "Fassungsgeschichte als eine einzige PDF."
                       : "Vergleicht die Dokumente zweier Ordner paarweise.",
                 programm);
    kommandozeile::hilfe_auf_deutsch(app);
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    if (kette) {
        // Takes all positional words. required() only ensures one of them; the minimum of two is
        // checked after the parse.
        app.add_option("dateien", a.dateien,
                       "Die Fassungen; die Reihenfolge wird aus dem Datum im Dateinamen, hilfsweise aus dem "
                       "Aenderungsdatum bestimmt")
            ->required();
        app.add_flag("--reihenfolge", a.reihenfolge,
                     "Die Fassungen in der angegebenen Reihenfolge uebernehmen, ohne sie nach dem Datum zu ordnen.");
    } else {
        app.add_option("ordner_alt", a.ordner_alt, "Ordner der Ausgangsfassungen")->required();
        app.add_option("ordner_neu", a.ordner_neu, "Ordner der Vergleichsfassungen")->required();
    }
    app.add_option("--out", a.out,
                   kette ? "Zielordner. Voreinstellung ist der Ordner der letzten Fassung."
                         : "Zielordner. Voreinstellung ist der Ordner der Vergleichsfassungen.");
    // The chain writes one history PDF and asks nothing: it takes these two of the batch without
    // effect and does not offer them.
    CLI::Option* format =
        app.add_option("--format", a.format, "Format der Einzelberichte (Standard pdf)")->check(CLI::IsMember({"pdf", "docx"}));
    app.add_option("--author", a.author, "Autor der Aenderungen");
    app.add_option("--lang", a.lang, "Sprache der Ausgabe");
    CLI::Option* ja = app.add_flag(
        "--ja", a.ja, "Die gebildete Zuordnung ohne Rueckfrage uebernehmen. Im unbeaufsichtigten Betrieb erforderlich.");
    // CLI11 leaves an option with an empty group name out of the help but still parses it. The
    // check on --format stays active too, so the chain refuses "--format xlsx" as well.
    if (kette)
        for (CLI::Option* o : {format, ja}) o->group("");
    app.add_flag("--json", a.json, "Ergebnis maschinenlesbar auf die Standardausgabe");

    const auto nutzungsfehler = [&](const std::string& text) {
        k.err << kommandozeile::deutsche_hilfe()->make_usage(&app, programm) << programm << ": "
              << sichtbar(tr("mcli_fehler", DEFAULT_LANGUAGE, {{"e", text}})) << '\n'
              << std::flush;
        return 2;
    };
    // Element 0 is skipped by parse as the program name; without it the first real argument would
    // be lost.
    std::vector<const char*> roh{"Semvora"};
    for (const std::string& w : argv) roh.push_back(w.c_str());
    try {
        app.parse(static_cast<int>(roh.size()), roh.data());
    } catch (const CLI::CallForHelp&) {
        // Help is caught before ParseError, its base class, and ends with status 0 on standard
        // output.
        k.out << app.help() << std::flush;
        return 0;
    } catch (const CLI::ParseError& e) {
        return nutzungsfehler(kommandozeile::aufruffehler(e, DEFAULT_LANGUAGE));
    }

    if (kette) {
        std::vector<Pfad> vorhanden;
        for (const std::string& d : a.dateien) {
            std::error_code ec;
            // Only regular files are kept, in the order given. Of three named files with one
            // missing, the other two still form a chain; with fewer than two left it is a usage
            // error.
            if (fs::is_regular_file(d, ec)) vorhanden.emplace_back(d);
        }
        if (vorhanden.size() < 2) return nutzungsfehler("Es sind mindestens zwei vorhandene Fassungen anzugeben.");
        return _kette(a, vorhanden, k);
    }
    // Both folders are checked before anything is read, and the first one not found is named in
    // the message.
    for (const std::string& ordner : {a.ordner_alt, a.ordner_neu}) {
        std::error_code ec;
        if (!fs::is_directory(ordner, ec)) return nutzungsfehler("Ordner nicht gefunden: " + ordner);
    }
    return stapel(a, k);
}

// Binds the process's own streams; the overload above takes them from its caller, as the lean
// command line does. The terminal flag describes standard input, because that is where the answer
// is read.
int main(const Worte& argv, std::string_view betriebsart) {
    return main(argv, betriebsart, {.out = std::cout, .err = std::cerr, .in = std::cin, .terminal = ::isatty(STDIN_FILENO) == 1});
}

}  // namespace quarvel::stapel_cli

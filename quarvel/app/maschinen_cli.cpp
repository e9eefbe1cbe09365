// The lean command line: options, the run record and what goes to standard output.
#include "quarvel/app/maschinen_cli.hpp"

#include <iostream>
#include <new>
#include <tuple>
#include <variant>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "quarvel/app/cli.hpp"
#include "quarvel/app/hilfe.hpp"
#include "quarvel/app/lauf.hpp"
#include "quarvel/app/stapel_cli.hpp"
#include "quarvel/app/vergleichsweg.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"
#include "quarvel/spreadsheet/abweichungen_json.hpp"

namespace fs = std::filesystem;

namespace quarvel::maschinen_cli {

using kommandozeile::endet_auf;

namespace {

// Turns the words of one command line into one comparison of two files and an exit status. main
// passes the batch and chain commands on to stapel_cli; otherwise it parses into Argumente, lets
// art_beider check both files, fills a lauf::Auftrag and calls lauf::fahren once. While that runs,
// melden turns its events into German lines on the error stream. The returned lauf::Ausgang is
// tested for a refusal and a stopped recognition first; then one of the two _summary functions
// makes entries and a summary of it, which main prints as JSON or as short lines.
constexpr const char* PROGRAMM = "semvora";
// The notices of this command line are German, like the readers' warnings it passes on.
constexpr const char* HINWEISSPRACHE = "de";

// Texts go through here in German whatever --lang says; that option reaches the run record and the
// workbook summary instead.
std::string satz(const std::string& key, std::initializer_list<TrArg> werte = {}) {
    return tr(key, HINWEISSPRACHE, werte);
}

// The parser writes into these fields by reference, so the object must outlive the parse. An empty
// out or format means the option was not given, and main then derives the value.
struct Argumente {
    std::string alt;
    std::string neu;
    std::string out;
    std::string format;
    bool json = false;
    std::string author;
    std::string lang = "de";
    bool visual_diff = false;
    bool visual_diff_full = false;
    bool no_visual_diff = false;
    double ocr_zeitlimit = 0;  // seconds; 0: no limit
};

void parser_aufbauen(CLI::App& app, Argumente& a) {
    kommandozeile::hilfe_auf_deutsch(app);
    // Has to precede the add_option calls, because CLI11 copies the defaults into an option when
    // it is created. With TakeLast a repeated option is no error: "--out a.pdf --out b.pdf" gives
    // b.pdf.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.footer(satz("cli_rueckgabewerte"));
    app.add_option("alt", a.alt, satz("mcli_hilfe_alt"))->required();
    app.add_option("neu", a.neu, satz("mcli_hilfe_neu"))->required();
    app.add_option("--out", a.out, satz("mcli_hilfe_out"));
    // The membership test is exact, so "PDF" in capitals is refused during the parse and ends in
    // the usage error with status 2.
    app.add_option("--format", a.format, satz("mcli_hilfe_format"))->check(CLI::IsMember({"pdf", "docx", "xlsx"}));
    app.add_flag("--json", a.json, satz("mcli_hilfe_json"));
    app.add_option("--author", a.author, satz("mcli_hilfe_author"));
    app.add_option("--lang", a.lang, satz("mcli_hilfe_lang"));
    app.add_flag("--visual-diff", a.visual_diff, satz("mcli_hilfe_visual_diff"));
    app.add_flag("--visual-diff-full", a.visual_diff_full, satz("mcli_hilfe_visual_diff_full"));
    app.add_flag("--no-visual-diff", a.no_visual_diff, satz("mcli_hilfe_no_visual_diff"));
    app.add_option("--ocr-time-limit", a.ocr_zeitlimit, satz("mcli_hilfe_ocr_zeitlimit"))->check(CLI::PositiveNumber);
}

std::string utf8(const std::u32string& t) { return text::to_utf8(t); }

// The file kind of both paths, or the usage error that refuses them.
std::string art_beider(const Argumente& a) {
    for (const std::string& p : {a.alt, a.neu}) {
        std::error_code ec;
        // Asked before the regular-file test, which a folder fails too; the other way round a
        // folder would be reported with the sentence for a missing file. The error_code overloads
        // keep a failed file query from throwing.
        if (fs::is_directory(p, ec)) throw CLI::ValidationError(satz("err_ordner_statt_datei", {{"f", p}}));
        if (!fs::is_regular_file(p, ec)) throw CLI::ValidationError(satz("mcli_datei_fehlt", {{"f", p}}));
    }
    std::string alt_art, neu_art;
    try {
        alt_art = _kind_of(a.alt);
        neu_art = _kind_of(a.neu);
    } catch (const FormatAbgelehnt& e) {
        // Turned into the parser's error type because main catches only that around art_beider; a
        // FormatAbgelehnt would pass its handler by.
        throw CLI::ValidationError(e.what());
    }
    if (alt_art != neu_art) throw CLI::ValidationError(satz("mcli_typen_gemischt"));
    return alt_art;
}

// The result path without an --out: the revised path without its extension, "_Vergleich." and
// the kind's default format.
Pfad abgeleiteter_pfad(const std::string& kind, const Pfad& neu) {
    // Only the last extension goes: "b/plan.v2.docx" as a document gives
    // "b/plan.v2_Vergleich.pdf". The empty path passed to _default_format makes the kind alone
    // decide the ending.
    Pfad p = neu;
    p.replace_extension();
    return p.parent_path() / (ohne_steuerzeichen(p.filename().string()) + "_Vergleich." + _default_format(kind, {}));
}

// The events of the run that this command line names on the error stream: the fidelity notice, a
// Word road, an annotated PDF or the image-anchored scan comparison that was not possible, a result
// workbook written as the neutral grid because its annotated copy failed, and the visual comparison.
void melden(std::ostream& err, const lauf::Meldung& m) {
    namespace e = lauf::ereignis;
    if (const auto* h = std::get_if<e::Mappenhinweis>(&m.inhalt)) {
        err << sichtbar(h->text) << '\n';
    } else if (std::holds_alternative<e::Treuehinweis>(m.inhalt)) {
        err << kommandozeile::fidelity_notice(HINWEISSPRACHE) << '\n';
    } else if (std::holds_alternative<e::BildvergleichNurPdf>(m.inhalt)) {
        err << satz("mcli_bildvergleich_nur_pdf") << '\n';
    } else if (const auto* w = std::get_if<e::WegNichtMoeglich>(&m.inhalt)) {
        // The reason in w->grund is put into the sentence of the road that failed. The roads that
        // end in a bare break print nothing here, and neither does an event type that no branch
        // above names.
        switch (w->weg) {
            case lauf::Weg::nativ:
            case lauf::Weg::druck: err << sichtbar(satz("mcli_nativ_nicht_moeglich", {{"e", w->grund}})) << '\n'; break;
            case lauf::Weg::kommentiert: err << sichtbar(satz("mcli_kommentiert_nicht_moeglich", {{"e", w->grund}})) << '\n'; break;
            case lauf::Weg::bildvergleich: err << sichtbar(satz("mcli_bildvergleich_fehlt", {{"e", w->grund}})) << '\n'; break;
            case lauf::Weg::scan: err << sichtbar(satz("warn_scan_fallback", {{"e", w->grund}})) << '\n'; break;
            case lauf::Weg::scan_druck:
            case lauf::Weg::redline:
            case lauf::Weg::tabellen_pdf: break;
        }
    }
}

}  // namespace

std::string _kind_of(const Pfad& pfad) {
    // Lower case first, so ".PDF" and ".pdf" are the same. PDFs share the kind "word" with the
    // text formats, which is why a .docx against a .pdf passes the mixed-kind test in art_beider
    // while a .docx against an .xlsx does not. A path without extension matches neither list and
    // reaches the throw with an empty text.
    const std::string endung = klein_ascii(pfad.extension().string());
    for (const char* e : {".csv", ".ods", ".xls", ".xlsm", ".xlsx"})
        if (endung == e) return "xlsx";
    for (const char* e : {".txt", ".doc", ".pdf", ".rtf", ".docx"})
        if (endung == e) return "word";
    throw FormatAbgelehnt(satz("mcli_format_abgelehnt", {{"e", endung}}));
}

std::string _default_format(std::string_view kind, const Pfad& out_path) {
    // A known ending decides before the kind is looked at. "liste.xlsm" gives "xlsx", while
    // "bericht.out" falls through to the kind, so "pdf" for documents.
    if (!out_path.empty()) {
        if (endet_auf(out_path, ".pdf")) return "pdf";
        if (endet_auf(out_path, ".docx")) return "docx";
        if (endet_auf(out_path, ".xlsx") || endet_auf(out_path, ".xlsm")) return "xlsx";
    }
    return kind == "xlsx" ? "xlsx" : "pdf";
}

std::pair<Eintraege, Zusammenfassung> _summary_from_result(const engine::CompareResult& r,
                                                           const std::vector<std::string>& warnungen) {
    // Created as an array on purpose: a comparison without changes then prints as [] and not as
    // null, which a default JSON value would give.
    Eintraege liste = Eintraege::array();
    for (const engine::ChangeRecord& c : r.changes) {
        nlohmann::ordered_json e{{"nummer", c.number},
                                 {"art", c.kind},
                                 {"alt", utf8(c.old_text)},
                                 {"neu", utf8(c.new_text)},
                                 {"absatz", c.paragraph_index}};
        // The keys from here on appear only when they carry something; an empty text or a zero
        // means "not applicable". Readers of the JSON must therefore expect them to be absent.
        if (!c.kern_alt.empty()) e["kern_alt"] = utf8(c.kern_alt);
        if (!c.kern_neu.empty()) e["kern_neu"] = utf8(c.kern_neu);
        if (c.move_from_par != 0) e["von_absatz"] = c.move_from_par;
        if (!c.teil.empty()) e["teil"] = c.teil;
        if (c.wiederholungen != 0) e["wiederholungen"] = c.wiederholungen;
        liste.push_back(std::move(e));
    }
    Zusammenfassung z;
    z["art"] = "text";
    z["formataenderungen"] = r.format_changes;
    z["warnungen"] = warnungen;
    // Counted before the return moves the list out; afterwards its size would no longer be
    // reliable.
    z["anzahl_abweichungen"] = liste.size();
    return {std::move(liste), std::move(z)};
}

std::pair<Eintraege, Zusammenfassung> _summary_from_diff(const spreadsheet::WorkbookDiff& d, const std::string& lang) {
    // Unlike the notices on the error stream, the entries and the warnings of a workbook follow
    // the language passed in, which main takes from --lang.
    Eintraege liste = spreadsheet::abweichungen_json(d, lang);
    Zusammenfassung z;
    z["art"] = "excel";
    z["identisch"] = d.identical;
    // Rounded as the main command line's result: a pair with a change never reads 100.
    z["aehnlichkeit"] = kommandozeile::gerundet(angezeigte_aehnlichkeit(d.similarity, d.identical || d.changes.empty(), 2), 2);
    z["anzahl_abweichungen"] = liste.size();
    z["warnungen"] = spreadsheet::mappenwarnungen(d, lang);
    return {std::move(liste), std::move(z)};
}

int main(const Worte& argv, std::ostream& out, std::ostream& err) {
    // Tested before any parsing, since these commands have options of their own. The command word
    // is cut off, and the remaining words are passed on together with its name.
    if (!argv.empty() && (argv[0] == "stapel" || argv[0] == "kette"))
        return stapel_cli::main(Worte(argv.begin() + 1, argv.end()), argv[0],
                                {.out = out, .err = err, .in = std::cin, .terminal = ::isatty(STDIN_FILENO) == 1});
    Argumente a;
    CLI::App app(satz("mcli_beschreibung"), PROGRAMM);
    parser_aufbauen(app, a);
    // parse expects the layout of a C argv and skips element 0, hence the program name in front.
    // The pointers refer to the strings in argv, which stay alive for the whole call.
    std::vector<const char*> roh{PROGRAMM};
    for (const std::string& w : argv) roh.push_back(w.c_str());
    std::string kind;
    // Prints usage and sentence and hands back status 2, so a caller can leave main with a single
    // return statement.
    const auto nutzungsfehler = [&](const std::string& text) {
        err << kommandozeile::deutsche_hilfe()->make_usage(&app, PROGRAMM) << PROGRAMM << ": "
            << sichtbar(satz("mcli_fehler", {{"e", text}})) << '\n'
            << std::flush;
        return 2;
    };
    try {
        app.parse(static_cast<int>(roh.size()), roh.data());
    } catch (const CLI::CallForHelp&) {
        // This handler must stay ahead of the one for ParseError: CallForHelp derives from it, and
        // in the other order "-h" would end as a usage error.
        out << app.help() << std::flush;
        return 0;
    } catch (const CLI::ParseError& e) {
        return nutzungsfehler(kommandozeile::aufruffehler(e, HINWEISSPRACHE));
    }
    // The program's own refusals of the two files are sentences of its table already.
    try {
        kind = art_beider(a);
    } catch (const CLI::ValidationError& e) {
        return nutzungsfehler(e.what());
    }

    std::optional<Pfad> ziel;
    // With --json alone ziel stays empty and no result file is ordered. Without --json there is a
    // target in either case, the given path or the derived one.
    if (!a.out.empty() || !a.json) ziel = !a.out.empty() ? Pfad(a.out) : abgeleiteter_pfad(kind, a.neu);
    // Order of precedence: --format, then the ending of the target, then the default of the kind.
    const std::string format = !a.format.empty() ? a.format : _default_format(kind, ziel.value_or(Pfad()));

    lauf::Auftrag auftrag;
    auftrag.alt = a.alt;
    auftrag.neu = a.neu;
    auftrag.author = a.author;
    auftrag.lang = a.lang;
    auftrag.tabellen.sprache = a.lang;
    auftrag.tabellen.meldungssprache = a.lang;
    auftrag.stil = lauf::Stil::maschine;
    // Damaged, empty or protected inputs are refused before the run, with the main command
    // line's sentence and status 2.
    auftrag.eingangspruefung = true;
    // One result file: for documents a Word file for "docx" and a PDF otherwise, for workbooks a
    // spreadsheet PDF for "pdf" and the result workbook otherwise.
    if (ziel) {
        auftrag.datei = ziel;
        // word is the complement of pdf, so exactly one output is ordered. For a workbook, the
        // word flag stands for the result workbook.
        const bool pdf = kind == "xlsx" ? format == "pdf" : format != "docx";
        auftrag.pdf = pdf;
        auftrag.word = !pdf;
    }
    // The first match wins: the full report beats the plain one, and both beat --no-visual-diff.
    // Without a switch only the summary is requested.
    auftrag.bildvergleich = a.visual_diff_full ? kommandozeile::Bildwunsch::bericht_voll
                            : a.visual_diff    ? kommandozeile::Bildwunsch::bericht
                            : a.no_visual_diff ? kommandozeile::Bildwunsch::aus
                                               : kommandozeile::Bildwunsch::zusammenfassung;
    auftrag.melden = [&err](const lauf::Meldung& m) { melden(err, m); };
    // The option check admits positive numbers only, so 0 can only be the default, and the run's
    // own setting is then left untouched.
    if (a.ocr_zeitlimit > 0) auftrag.erkennungsfrist = std::chrono::duration<double>(a.ocr_zeitlimit);
    // Progress goes to the error stream: standard output carries only the result.
    auftrag.erkennung_melden = [&err](const ocr::Seitenstand& s, std::chrono::duration<double> seit) {
        err << sichtbar(lauf::erkennungsstand_satz(s, seit, HINWEISSPRACHE)) << '\n' << std::flush;
    };

    lauf::Ausgang g;
    try {
        g = lauf::fahren(auftrag);
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception and needs its handler first to get its own
        // sentence.
        err << satz("err_speicher_erschoepft") << '\n' << std::flush;
        return 1;
    } catch (std::exception& e) {
        // A file found damaged while it was read: its sentence and the status of a refused input.
        if (auto* fehler = dynamic_cast<Error*>(&e); fehler && kommandozeile::eingabe_unlesbar(e)) {
            // The exception is caught as non-const because in_sprache works on the object itself;
            // what() is read only after that call.
            in_sprache(*fehler, HINWEISSPRACHE);
            err << sichtbar(fehler->what()) << '\n' << std::flush;
            return 2;
        }
        err << sichtbar(satz("mcli_vergleich_fehler", {{"e", kommandozeile::grund(e)}})) << '\n' << std::flush;
        return 1;
    }
    if (g.stand == lauf::Ausgang::Stand::abgewiesen) {
        err << sichtbar(g.satz) << '\n' << std::flush;
        return 2;
    }
    // Returns before anything was written to standard output, so a caller reading it finds it
    // empty after a stopped recognition.
    if (g.erkennung) {
        err << sichtbar(lauf::erkennungsabbruch_satz(*g.erkennung, HINWEISSPRACHE)) << '\n' << std::flush;
        return 1;
    }
    if (const auto* d = std::get_if<spreadsheet::WorkbookDiff>(&g.ergebnis)) {
        for (const spreadsheet::SheetDiff& sd : d->sheets)
            if (const std::string h = spreadsheet::grenzhinweis(sd, HINWEISSPRACHE); !h.empty()) err << satz("hint") << h << '\n';
        for (const std::u32string& h : d->hinweise) err << satz("hint") << sichtbar(text::to_utf8(h)) << '\n';
    }
    // Flushed before the result is written, so that the notices come first when both streams end
    // on one terminal.
    err << std::flush;

    // Both types are aliases of the same JSON class, so the compiler would not notice if the two
    // were swapped in the std::tie below. The else branch relies on the run having left one of the
    // two result types: std::get throws on anything else.
    Eintraege liste;
    Zusammenfassung z;
    if (const auto* r = std::get_if<engine::CompareResult>(&g.ergebnis))
        std::tie(liste, z) = _summary_from_result(*r, g.vergleichswarnungen);
    else
        std::tie(liste, z) = _summary_from_diff(std::get<spreadsheet::WorkbookDiff>(g.ergebnis), a.lang);
    std::optional<Pfad> geschrieben;
    // One output was ordered at most, so the first is the result file.
    if (!g.ausgaben.empty()) geschrieben = g.ausgaben.front().pfad;
    const std::optional<kommandozeile::Bildvergleich>& bild = g.bildvergleich;

    if (a.json) {
        nlohmann::ordered_json j;
        j["zusammenfassung"] = std::move(z);
        j["abweichungen"] = std::move(liste);
        // The key is present in either case, with null when no file was written; the two image
        // keys below are left out instead.
        j["ergebnisdatei"] = geschrieben ? nlohmann::ordered_json(geschrieben->string()) : nlohmann::ordered_json();
        if (bild) j["bildunterschiede"] = ocr::als_json(bild->zusammenfassung);
        if (bild && bild->bericht) j["bildvergleich"] = bild->bericht->string();
        // The replace handler swaps invalid UTF-8 for the replacement character. File names may
        // hold such bytes, and the default handler would throw on them.
        out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
    } else if (geschrieben) {
        out << sichtbar(satz("mcli_ergebnis_geschrieben", {{"f", geschrieben->string()}})) << '\n'
            << satz("mcli_geaenderte_stellen", {{"n", z.value("anzahl_abweichungen", std::int64_t{0})}}) << '\n';
        if (bild && bild->zusammenfassung.total > 0)
            out << satz("mcli_bildunterschiede", {{"n", bild->zusammenfassung.total}})
                << (bild->bericht ? "" : satz("mcli_bildbericht_anregung")) << '\n';
        if (bild && bild->bericht) out << sichtbar(satz("mcli_bildvergleich_geschrieben", {{"f", bild->bericht->string()}})) << '\n';
        out << std::flush;
    }
    // Found differences do not change the status: 0 says that the comparison ran, not that the
    // files are equal.
    return 0;
}

}  // namespace quarvel::maschinen_cli

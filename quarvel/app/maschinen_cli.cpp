// The lean command line: options, the two roads and the output on standard output.
#include "quarvel/app/maschinen_cli.hpp"

#include <functional>
#include <iostream>

#include <CLI/CLI.hpp>

#include "quarvel/app/bildvergleich.hpp"
#include "quarvel/app/cli.hpp"
#include "quarvel/app/vergleichsweg.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"
#include "quarvel/reading/annotations.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"
#include "quarvel/native/native_docx.hpp"
#include "quarvel/reports/output_docx.hpp"
#include "quarvel/reports/output_pdf.hpp"
#include "quarvel/reports/output_pdf_annotated.hpp"
#include "quarvel/reports/pdf_analyse.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"

namespace fs = std::filesystem;

namespace quarvel::maschinen_cli {

using kommandozeile::endet_auf;
using kommandozeile::WegFehlt;

namespace {

constexpr const char* PROGRAMM = "semvora";
// The notices of this command line are German, like the readers' warnings it passes on.
constexpr const char* HINWEISSPRACHE = "de";

std::string satz(const std::string& key, std::initializer_list<TrArg> werte = {}) {
    return tr(key, HINWEISSPRACHE, werte);
}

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
};

void parser_aufbauen(CLI::App& app, Argumente& a) {
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("alt", a.alt, satz("mcli_hilfe_alt"))->required();
    app.add_option("neu", a.neu, satz("mcli_hilfe_neu"))->required();
    app.add_option("--out", a.out, satz("mcli_hilfe_out"));
    app.add_option("--format", a.format, satz("mcli_hilfe_format"))->check(CLI::IsMember({"pdf", "docx", "xlsx"}));
    app.add_flag("--json", a.json, satz("mcli_hilfe_json"));
    app.add_option("--author", a.author, satz("mcli_hilfe_author"));
    app.add_option("--lang", a.lang, satz("mcli_hilfe_lang"));
    app.add_flag("--visual-diff", a.visual_diff, satz("mcli_hilfe_visual_diff"));
    app.add_flag("--visual-diff-full", a.visual_diff_full, satz("mcli_hilfe_visual_diff_full"));
    app.add_flag("--no-visual-diff", a.no_visual_diff, satz("mcli_hilfe_no_visual_diff"));
}

std::string utf8(const std::u32string& t) { return text::to_utf8(t); }

// The file kind of both paths, or the usage error that refuses them.
std::string art_beider(const Argumente& a) {
    for (const std::string& p : {a.alt, a.neu}) {
        std::error_code ec;
        if (!fs::is_regular_file(p, ec)) throw CLI::ValidationError(satz("mcli_datei_fehlt", {{"f", p}}));
    }
    std::string alt_art, neu_art;
    try {
        alt_art = _kind_of(a.alt);
        neu_art = _kind_of(a.neu);
    } catch (const FormatAbgelehnt& e) {
        throw CLI::ValidationError(e.what());
    }
    if (alt_art != neu_art) throw CLI::ValidationError(satz("mcli_typen_gemischt"));
    return alt_art;
}

// The result path without an --out: the revised path without its extension, "_Vergleich." and
// the kind's default format.
Pfad abgeleiteter_pfad(const std::string& kind, const Pfad& neu) {
    Pfad p = neu;
    p.replace_extension();
    return p.string() + "_Vergleich." + _default_format(kind, {});
}

// Fills a side file beside the target with the writer and moves it over the target, so that a
// failed writer leaves an existing file as it was and nothing half-written under its name.
Pfad ersetzend_schreiben(const Pfad& ziel, const Pfad& alt, const Pfad& neu,
                         const std::function<void(const Pfad&)>& schreiber) {
    if (ist_eine_von(ziel, {alt, neu})) throw AusgabedateiFehler(tr("ausgabe_ist_eingabe", HINWEISSPRACHE, {{"f", ziel.string()}}));
    std::error_code ec;
    if (fs::is_directory(ziel, ec)) throw AusgabedateiFehler(satz("mcli_ziel_ist_ordner", {{"f", ziel.string()}}));
    const Pfad seite = seitendatei_anlegen(ziel);
    try {
        schreiber(seite);
        fs::rename(seite, ziel);
    } catch (...) {
        fs::remove(seite, ec);
        throw;
    }
    return ziel;
}

}  // namespace

std::string _kind_of(const Pfad& pfad) {
    const std::string endung = klein_ascii(pfad.extension().string());
    for (const char* e : {".csv", ".ods", ".xls", ".xlsm", ".xlsx"})
        if (endung == e) return "xlsx";
    for (const char* e : {".txt", ".doc", ".pdf", ".rtf", ".docx"})
        if (endung == e) return "word";
    throw FormatAbgelehnt(satz("mcli_format_abgelehnt", {{"e", endung}}));
}

std::string _default_format(std::string_view kind, const Pfad& out_path) {
    if (!out_path.empty()) {
        if (endet_auf(out_path, ".pdf")) return "pdf";
        if (endet_auf(out_path, ".docx")) return "docx";
        if (endet_auf(out_path, ".xlsx") || endet_auf(out_path, ".xlsm")) return "xlsx";
    }
    return kind == "xlsx" ? "xlsx" : "pdf";
}

Pfad _to_docx(const Pfad& pfad) {
    try {
        return kommandozeile::arbeitspfad(pfad);
    } catch (const std::exception&) {
        stille_ausnahme("cli._to_docx:76");
        return pfad;
    }
}

std::pair<Eintraege, Zusammenfassung> _summary_from_result(const engine::CompareResult& r) {
    Eintraege liste = Eintraege::array();
    for (const engine::ChangeRecord& c : r.changes) {
        nlohmann::ordered_json e{{"nummer", c.number},
                                 {"art", c.kind},
                                 {"alt", utf8(c.old_text)},
                                 {"neu", utf8(c.new_text)},
                                 {"absatz", c.paragraph_index}};
        if (!c.kern_alt.empty()) e["kern_alt"] = utf8(c.kern_alt);
        if (!c.kern_neu.empty()) e["kern_neu"] = utf8(c.kern_neu);
        if (c.move_from_par != 0) e["von_absatz"] = c.move_from_par;
        if (std::string teil = reports::aenderungsteil(c); !teil.empty()) e["teil"] = std::move(teil);
        if (c.wiederholungen != 0) e["wiederholungen"] = c.wiederholungen;
        liste.push_back(std::move(e));
    }
    Zusammenfassung z;
    z["art"] = "text";
    z["formataenderungen"] = r.format_changes;
    z["warnungen"] = r.warnings;
    z["anzahl_abweichungen"] = liste.size();
    return {std::move(liste), std::move(z)};
}

std::pair<Eintraege, Zusammenfassung> _summary_from_diff(const spreadsheet::WorkbookDiff& d) {
    Eintraege liste = Eintraege::array();
    for (const spreadsheet::ChangeRecord& c : d.changes)
        liste.push_back({{"blatt", utf8(c.sheet)},
                         {"zelle", utf8(c.cell)},
                         {"art", c.kind},
                         {"alt", utf8(c.old)},
                         {"neu", utf8(c.neu)}});
    Zusammenfassung z;
    z["art"] = "excel";
    z["identisch"] = d.identical;
    z["aehnlichkeit"] = d.similarity;
    z["anzahl_abweichungen"] = liste.size();
    return {std::move(liste), std::move(z)};
}

std::tuple<engine::CompareResult, Eintraege, Zusammenfassung> _compare_word(const Pfad& alt, const Pfad& neu,
                                                                           const std::string&,
                                                                           const std::string& lang) {
    kommandozeile::Lesepaar paar = kommandozeile::paar_lesen(alt, neu, HINWEISSPRACHE);
    const bool ohne_text = paar.alt.has_non_text_regions || paar.neu.has_non_text_regions;
    std::vector<std::string> warnungen = paar.alt.warnings;
    warnungen.insert(warnungen.end(), paar.neu.warnings.begin(), paar.neu.warnings.end());
    for (std::string& notiz : reading::annotation_notes(alt, neu, lang)) warnungen.push_back(std::move(notiz));
    engine::CompareOptions options;
    engine::CompareResult r = kommandozeile::paar_vergleichen(std::move(paar), alt, neu, options, lang, std::move(warnungen), false);
    if (ohne_text) r.text_unavailable = true;
    auto [liste, z] = _summary_from_result(r);
    return {std::move(r), std::move(liste), std::move(z)};
}

std::tuple<spreadsheet::WorkbookDiff, Eintraege, Zusammenfassung> _compare_xlsx(const Pfad& alt, const Pfad& neu,
                                                                               const std::string& lang) {
    spreadsheet::Optionen optionen;
    optionen.sprache = lang;
    optionen.meldungssprache = lang;
    spreadsheet::WorkbookDiff d = spreadsheet::compare_files(alt, neu, optionen);
    auto [liste, z] = _summary_from_diff(d);
    return {std::move(d), std::move(liste), std::move(z)};
}

std::tuple<Eintraege, Zusammenfassung, std::optional<Pfad>, engine::CompareResult> _run_word(
    const Pfad& display_old, const Pfad& display_new, const std::optional<Pfad>& out_path, const std::string& out_format,
    const std::string& author, const std::string& lang, std::ostream& err) {
    const Pfad alt = _to_docx(display_old);
    const Pfad neu = _to_docx(display_new);
    const bool nativ = out_path && (out_format == "docx" || out_format == "pdf") &&
                       (endet_auf(alt, ".docx") || endet_auf(neu, ".docx"));
    if (nativ) {
        // The revised file's own package with genuine revisions, or the redline PDF printed from
        // its flat template; when the road is not possible for this pair, its notice and then the
        // text road.
        std::optional<engine::CompareResult> result;
        std::optional<std::string> grund;
        try {
            Pfad geschrieben = ersetzend_schreiben(*out_path, display_old, display_new, [&](const Pfad& seite) {
                native::NativeAuftrag auftrag;
                auftrag.old_path = alt;
                auftrag.new_path = neu;
                auftrag.output_path = seite;
                auftrag.author = author;
                auftrag.lang = lang;
                auftrag.display_old = display_old;
                auftrag.display_new = display_new;
                auftrag.herkunft = kommandozeile::pruefsummen_herkunft();
                try {
                    result = out_format == "docx" ? native::build_native_trackchanges_docx(auftrag).result
                                                  : native::build_native_redline_pdf(auftrag).result;
                } catch (const std::exception& e) {
                    grund = kommandozeile::darstellung(e);
                    throw;
                }
            });
            auto [liste, z] = _summary_from_result(*result);
            return {std::move(liste), std::move(z), std::move(geschrieben), std::move(*result)};
        } catch (const std::exception&) {
            if (!grund) throw;  // the target, not the road, failed
            log_exception("cli._run_word:nativ");
            err << satz("mcli_nativ_nicht_moeglich", {{"e", *grund}}) << '\n';
        }
    } else if (out_path && (out_format == "docx" || !(endet_auf(alt, ".pdf") && endet_auf(neu, ".pdf")))) {
        err << kommandozeile::fidelity_notice(HINWEISSPRACHE) << '\n';
    }
    auto [result, liste, z] = _compare_word(alt, neu, author, lang);
    if (!out_path) return {std::move(liste), std::move(z), std::nullopt, std::move(result)};
    Pfad geschrieben = _write_output(result, *out_path, display_old, display_new, author, lang, out_format);
    return {std::move(liste), std::move(z), std::move(geschrieben), std::move(result)};
}

Pfad _write_output(engine::CompareResult& result, const Pfad& out_path, const Pfad& alt, const Pfad& neu,
                   const std::string& author, const std::string& lang, const std::string& out_format, bool detail,
                   const std::optional<engine::CompareOptions>& options) {
    return ersetzend_schreiben(out_path, alt, neu, [&](const Pfad& seite) {
        if (out_format == "docx") {
            reports::build_trackchanges_docx(result, seite, alt, neu, author, lang, detail, options, false,
                                             kommandozeile::pruefsummen_herkunft());
            return;
        }
        // Graphics-heavy and scanned PDFs are marked in place when the analysis suggests it; a
        // failure there leaves its notice in the result and the redline PDF is written instead.
        if (reports::should_suggest_annotated_pdf(alt, neu, result)) {
            try {
                reports::build_annotated_pdf(alt, neu, seite, result, author, lang, nullptr, nullptr,
                                             kommandozeile::pruefsummen_herkunft());
                return;
            } catch (const std::exception& e) {
                log_exception("maschinen_cli._write_output:annotated");
                result.warnings.push_back(tr("warn_pdf_annotated_failed", lang, {{"reason", kommandozeile::darstellung(e)}}));
            }
        }
        reports::build_redline_pdf(result, seite, alt, neu, author, lang, detail, options,
                                   kommandozeile::pruefsummen_herkunft());
    });
}

Pfad _write_output(spreadsheet::WorkbookDiff& diff, const Pfad& out_path, const Pfad& alt, const Pfad& neu,
                   const std::string& author, const std::string& lang, const std::string& out_format) {
    // The spreadsheet PDF is not in this build yet.
    if (out_format == "pdf") throw WegFehlt(satz("weg_fehlt_tabellen_pdf"));
    return ersetzend_schreiben(out_path, alt, neu, [&](const Pfad& seite) {
        spreadsheet::build_result_workbook(diff, seite, alt, neu, author, lang);
    });
}

int main(const Worte& argv, std::ostream& out, std::ostream& err) {
    if (!argv.empty() && (argv[0] == "stapel" || argv[0] == "kette")) {
        err << satz("weg_fehlt_befehl", {{"b", argv[0]}}) << '\n' << std::flush;
        return 2;
    }
    Argumente a;
    CLI::App app(satz("mcli_beschreibung"), PROGRAMM);
    parser_aufbauen(app, a);
    std::vector<const char*> roh{PROGRAMM};
    for (const std::string& w : argv) roh.push_back(w.c_str());
    std::string kind;
    try {
        app.parse(static_cast<int>(roh.size()), roh.data());
        kind = art_beider(a);
    } catch (const CLI::CallForHelp&) {
        out << app.help() << std::flush;
        return 0;
    } catch (const CLI::ParseError& e) {
        err << CLI::Formatter().make_usage(&app, PROGRAMM) << PROGRAMM << ": " << satz("mcli_fehler", {{"e", e.what()}})
            << '\n'
            << std::flush;
        return 2;
    }

    std::optional<Pfad> ziel;
    if (!a.out.empty() || !a.json) ziel = !a.out.empty() ? Pfad(a.out) : abgeleiteter_pfad(kind, a.neu);
    const std::string format = !a.format.empty() ? a.format : _default_format(kind, ziel.value_or(Pfad()));

    Eintraege liste;
    Zusammenfassung z;
    std::optional<Pfad> geschrieben;
    try {
        if (kind == "word") {
            auto [l, s, g, r] = _run_word(a.alt, a.neu, ziel, format, a.author, a.lang, err);
            liste = std::move(l);
            z = std::move(s);
            geschrieben = std::move(g);
        } else {
            auto [d, l, s] = _compare_xlsx(a.alt, a.neu, a.lang);
            if (ziel) geschrieben = _write_output(d, *ziel, a.alt, a.neu, a.author, a.lang, format);
            liste = std::move(l);
            z = std::move(s);
        }
    } catch (const std::exception& e) {
        err << satz("mcli_vergleich_fehler", {{"e", kommandozeile::darstellung(e)}}) << '\n' << std::flush;
        return 1;
    }

    // Two PDFs: the visual summary unless switched off, the report on request. It never ends the
    // run: a failure is a notice, and the run goes on without visual data.
    const bool bericht = a.visual_diff || a.visual_diff_full;
    std::optional<kommandozeile::Bildvergleich> bild;
    if (endet_auf(a.alt, ".pdf") && endet_auf(a.neu, ".pdf")) {
        if (bericht || !a.no_visual_diff) {
            const auto wunsch = a.visual_diff_full ? kommandozeile::Bildwunsch::bericht_voll
                                : bericht          ? kommandozeile::Bildwunsch::bericht
                                                   : kommandozeile::Bildwunsch::zusammenfassung;
            try {
                bild = kommandozeile::bildvergleich(a.alt, a.neu, wunsch, ziel);
                if (bild->berichtsfehler) err << satz("mcli_bildvergleich_fehlt", {{"e", *bild->berichtsfehler}}) << '\n';
            } catch (const std::exception& e) {
                log_exception("maschinen_cli.bildvergleich");
                err << satz("mcli_bildvergleich_fehlt", {{"e", kommandozeile::darstellung(e)}}) << '\n';
            }
        }
    } else if (bericht) {
        err << satz("mcli_bildvergleich_nur_pdf") << '\n';
    }
    err << std::flush;

    if (a.json) {
        nlohmann::ordered_json j;
        j["zusammenfassung"] = std::move(z);
        j["abweichungen"] = std::move(liste);
        j["ergebnisdatei"] = geschrieben ? nlohmann::ordered_json(geschrieben->string()) : nlohmann::ordered_json();
        if (bild) j["bildunterschiede"] = ocr::als_json(bild->zusammenfassung);
        if (bild && bild->bericht) j["bildvergleich"] = bild->bericht->string();
        out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
    } else if (geschrieben) {
        out << satz("mcli_ergebnis_geschrieben", {{"f", geschrieben->string()}}) << '\n'
            << satz("mcli_geaenderte_stellen", {{"n", z.value("anzahl_abweichungen", std::int64_t{0})}}) << '\n';
        if (bild && bild->zusammenfassung.total > 0)
            out << satz("mcli_bildunterschiede", {{"n", bild->zusammenfassung.total}})
                << (bild->bericht ? "" : satz("mcli_bildbericht_anregung")) << '\n';
        if (bild && bild->bericht) out << satz("mcli_bildvergleich_geschrieben", {{"f", bild->bericht->string()}}) << '\n';
        out << std::flush;
    }
    return 0;
}

}  // namespace quarvel::maschinen_cli

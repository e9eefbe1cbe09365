/*
 * Runs one comparison for the window: a request record is filled from the window's fields, fahren
 * carries it out within the call, and the output paths and the result are handed back. During the
 * run each event reaches the lambda in a.melden, which picks a progress value through wert and a
 * message key through schluessel, or words the line itself. Some events leave something for later:
 * the reason of a failed native build waits for the next warning or comparison, and failed
 * certificate embeddings are needed after the run.
 */
#include "quarvel/app/fensterlauf.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "quarvel/app/cli.hpp"
#include "quarvel/app/lauf.hpp"
#include "quarvel/base/error.hpp"
#include "quarvel/frame/i18n.hpp"

namespace quarvel::lauf {

namespace {

namespace e = ereignis;

// Progress values of the steps; workbooks, the native Word build (announced before it starts, the
// original's reading not on its own) and the other documents count differently.
int wert(e::Schritt s, bool mappen) {
    // Only two stages differ for a native step. alt_lesen gives -2, which the caller's test for -1
    // or more keeps silent; the others fall through to the table below, so a native vergleichen of
    // documents gives 50.
    if (s.nativ) {
        switch (s.stufe) {
        case e::Stufe::alt_lesen: return -2;
        case e::Stufe::neu_lesen: return 20;
        default: break;
        }
    }
    switch (s.stufe) {
    case e::Stufe::alt_umwandeln:
    case e::Stufe::neu_umwandeln: return 5;
    case e::Stufe::alt_lesen: return 10;
    case e::Stufe::neu_lesen: return mappen ? 25 : 30;
    case e::Stufe::vergleichen: return mappen ? 40 : 50;
    case e::Stufe::word: return 70;
    case e::Stufe::mappe: return 60;
    case e::Stufe::pdf: return mappen ? 80 : 85;
    case e::Stufe::druck: return 88;
    case e::Stufe::scan_lesen: return 88;
    case e::Stufe::scan_bauen: return 94;
    }
    return -1;
}

// Converting and reading the same side share one key. The views point to string literals, so they
// stay valid after the call.
std::string_view schluessel(e::Stufe stufe) {
    switch (stufe) {
    case e::Stufe::alt_umwandeln:
    case e::Stufe::alt_lesen: return "log_read_old";
    case e::Stufe::neu_umwandeln:
    case e::Stufe::neu_lesen: return "log_read_new";
    case e::Stufe::vergleichen: return "log_compare";
    case e::Stufe::word: return "log_docx";
    case e::Stufe::mappe: return "log_xlsx";
    case e::Stufe::pdf: return "log_pdf";
    case e::Stufe::druck: return "log_pdf_print";
    case e::Stufe::scan_lesen: return "log_scan_pdf";
    case e::Stufe::scan_bauen: return "log_scan_build";
    }
    return {};
}

}  // namespace

gui::Fensterausgang fensterlauf(const gui::Fensterauftrag& f, const gui::Melder& melde,
                                const std::function<bool()>& abgebrochen) {
    // The empty braces make an empty std::function, which the test before anpassen skips.
    return fensterlauf_angepasst(f, melde, abgebrochen, {});
}

gui::Fensterausgang fensterlauf_angepasst(const gui::Fensterauftrag& f, const gui::Melder& melde,
                                          const std::function<bool()>& abgebrochen,
                                          const std::function<void(Auftrag&)>& anpassen) {
    const std::string& lang = f.lang;
    const auto hinweis = [&](const std::string& text) { return tr("hint", lang) + text; };
    // Chooses progress values only. The run makes the same test itself to pick its road, so a test
    // that throws here just leaves false.
    bool mappen = false;
    try {
        mappen = spreadsheet::is_spreadsheet(f.alt) && spreadsheet::is_spreadsheet(f.neu);
    } catch (const std::exception&) {
    }

    Auftrag a;
    a.alt = f.alt;
    a.neu = f.neu;
    a.author = f.author;
    a.lang = lang;
    a.detail = f.detail;
    a.optionen = f.optionen;
    a.tabellen = f.tabellen;
    a.tabellen.meldungssprache = lang;
    a.word = f.word;
    a.pdf = f.pdf;
    a.grafik = f.grafik == "annotated" ? Grafik::kommentiert : f.grafik == "redline" ? Grafik::text : Grafik::automatisch;
    a.ordner = f.ordner;
    a.basis = f.basis;
    // Goes into the names of Word outputs only: with the basis "X" the PDF is still X.pdf.
    a.word_zusatz = "_" + tr("suffix_tracked", lang);
    // An earlier file of the same name is removed first; if it cannot be, it stays and the new
    // output takes a free name.
    a.ersetzen = true;
    a.ersatz_beim_schreiben = true;
    // Without the extra workbook, a PDF-only run of two workbooks has the PDF as its one output,
    // so a failure there fails the run.
    a.mappe_zum_pdf = false;
    a.nachweis = true;
    a.selbstpruefungen = true;
    a.aenderungen_verwerfen = f.aenderungen_verwerfen;
    a.pdf_nach_word = true;
    // With this set, a PDF-only run takes its result from reading and comparing, and the print
    // builds its own template.
    a.druck_eigener_bau = true;
    a.kommentiert_vorab = true;
    a.kommentiert_hinweis = true;
    a.textpdf_eigener_vergleich = true;
    a.abbrechen = abgebrochen;
    // The hook sees every field filled above and may change it, but a.melden is assigned
    // afterwards and would overwrite one set here. The messages below keep using f, so changing
    // the language or the Word wish in the record does not change them.
    if (anpassen) anpassen(a);
    std::vector<Pfad> ohne_nachweis;
    // A failed native build is noted at once; the notice with its reason then leads the warnings
    // given before the comparison.
    std::optional<std::string> nativ_gescheitert;
    // The exchange empties the optional, so the reason is given once however many warnings follow.
    // After a failed native build, the first reader warning is preceded by this line; without
    // warnings the comparison step brings it out.
    const auto vor_den_warnungen = [&] {
        if (nativ_gescheitert) melde(35, hinweis(*std::exchange(nativ_gescheitert, std::nullopt)));
    };
    // The lines for support carry the seconds since the previous one (or since the start).
    auto uhr = std::chrono::steady_clock::now();
    a.melden = [&](const Meldung& m) {
        // Events without a branch, such as Erstellt, produce no line; the outputs are collected
        // from the result after the run.
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, e::Schritt>) {
                    // The native comparison step is announced before the build starts, when no
                    // failure can be waiting yet.
                    if (x.stufe == e::Stufe::vergleichen && !x.nativ) vor_den_warnungen();
                    if (const int w = wert(x, mappen); w >= -1) melde(w, tr(schluessel(x.stufe), lang));
                } else if constexpr (std::is_same_v<T, e::Hinweis>) {
                    if (x.lesewarnung) vor_den_warnungen();
                    melde(x.lesewarnung ? 35 : -1, hinweis(x.text));
                } else if constexpr (std::is_same_v<T, e::BeideAusErkennung>) {
                    vor_den_warnungen();
                    melde(35, hinweis(tr("warn_both_ocr", lang)));
                } else if constexpr (std::is_same_v<T, e::PdfNachWord>) {
                    melde(8, hinweis(tr("pdf2docx_notice", lang)));
                } else if constexpr (std::is_same_v<T, e::Wegzeile>) {
                    const auto jetzt = std::chrono::steady_clock::now();
                    const double sekunden = std::chrono::duration<double>(jetzt - uhr).count();
                    // Only this event resets the clock: lines sent 2 and 5.5 seconds after the
                    // start show 2 and 3.5 seconds.
                    uhr = jetzt;
                    melde(-1, "· " + x.text + " (" + kommandozeile::dezimal(sekunden, 1) + " s)");
                } else if constexpr (std::is_same_v<T, e::Mappenhinweis>) {
                    melde(-1, hinweis(x.text));
                } else if constexpr (std::is_same_v<T, e::Ersatzordner>) {
                    melde(92, tr("out_fallback", lang, {{"d", x.ordner.string()}}));
                } else if constexpr (std::is_same_v<T, e::Treuehinweis>) {
                    // It speaks of the Word output only.
                    if (f.word) melde(12, hinweis(tr("fidelity_limited_notice", lang)));
                } else if constexpr (std::is_same_v<T, e::WegNichtMoeglich>) {
                    if (x.weg == Weg::nativ) {
                        melde(15, hinweis(tr("native_fallback_notice", lang)));
                        // The short notice goes out at once; the version with the reason is held
                        // for vor_den_warnungen.
                        nativ_gescheitert = tr("native_fallback_notice", lang) + " (" + x.grund + ")";
                    } else if (x.weg == Weg::druck) {
                        melde(88, hinweis(tr("native_fallback_notice", lang)));
                    } else if (x.weg == Weg::scan) {
                        melde(88, hinweis(tr("warn_scan_fallback", lang, {{"e", x.grund.empty() ? x.darstellung : x.grund}})));
                    } else if (x.weg == Weg::kommentiert) {
                        melde(-1, hinweis(tr("warn_pdf_annotated_failed", lang,
                                             {{"reason", x.grund.empty() ? x.darstellung : x.grund}})));
                    } else {
                        melde(-1, hinweis(x.grund));
                    }
                } else if constexpr (std::is_same_v<T, e::Pruefbefund>) {
                    melde(-1, "· WORD-PRUEFUNG " + x.datei.filename().string() + ": " + x.befund);
                } else if constexpr (std::is_same_v<T, e::Einbettungsfehler>) {
                    // Remembered so that the closing log does not name this output as carrying a
                    // certificate.
                    ohne_nachweis.push_back(x.datei);
                    melde(-1, tr("warn_nachweis_fehlt", lang, {{"e", x.text.substr(0, 120)}}));
                }
            },
            m.inhalt);
    };

    Ausgang g = fahren(a);
    // A refused input or an unwritable output folder comes back as a state with a sentence, not as
    // an exception, so it is turned into one here.
    if (g.stand != Ausgang::Stand::fertig) throw Error(g.satz);

    gui::Fensterausgang aus;
    for (const Ausgabe& o : g.ausgaben) aus.ausgaben.push_back(o.pfad);
    if (g.nachweis) {
        const Nachweisstand& n = *g.nachweis;
        if (n.fehler.empty()) {
            for (const Pfad& p : aus.ausgaben)
                if (std::find(ohne_nachweis.begin(), ohne_nachweis.end(), p) == ohne_nachweis.end())
                    melde(-1, tr("log_nachweis_eingebettet", lang, {{"f", p.filename().string()}}));
        } else {
            melde(99, tr("warn_nachweis_fehlt", lang, {{"e", n.fehler.substr(0, 120)}}));
        }
        if (n.datei) {
            // Added after the loop above, so the certificate file is not itself logged as an
            // output with an embedded certificate.
            aus.ausgaben.push_back(*n.datei);
            melde(99, tr("log_nachweis", lang, {{"f", n.datei->filename().string()}}));
        }
    }
    // d points into g.ergebnis, so both flags must be read before the result is moved out below.
    // For documents it is null.
    if (const auto* d = std::get_if<spreadsheet::WorkbookDiff>(&g.ergebnis)) {
        if (d->uncached) melde(95, tr("xl_no_cache", lang));
        if (d->no_formulas) melde(96, tr("xl_no_formulas", lang));
    }
    aus.ergebnis = std::move(g.ergebnis);
    return aus;
}

}  // namespace quarvel::lauf

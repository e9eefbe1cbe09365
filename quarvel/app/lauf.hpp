// The one road of a comparison run. Every front end (the main command line, the machine command
// line; later the batch, the chain and the window) fills one run record and hands it to fahren,
// which decides once where the result comes from and gives that one result to every writer the
// record asks for:
//
//   pre-check → workbooks: compare_files → result workbook, spreadsheet PDF
//             → documents: Word working copies of DOC and RTF
//                          → the native Word build (the revised file, or for the machine command
//                            line either file, is Word, and a Word output or the printed PDF is
//                            wanted): tracked DOCX and/or the flat print template, and the result
//                          → else reading + engine, and the generated DOCX when wanted
//                          → two scans without text with the PDF wanted: the image-anchored scan
//                            comparison first, whose result is the run's result when it is made
//                          → the PDF roads in one ordered list: printed → annotated → redline
//                            router (which itself tries the format-faithful roads before the
//                            simple layout); each road that does not apply is passed, each that
//                            fails is named and the next one tried, the last one's failure ends
//                            the run
//             → checks of every written DOCX
//   → two PDFs: the visual comparison when asked for (quarvel/app/bildvergleich.hpp)
//   → JSON result, certificate.
//
// No writer reads or compares the documents again, and what later stages find (the print chain's
// warnings, a failed road's notice) goes into the run's result before the summary, the JSON
// result and the certificate are made from it. The road keeps nothing between runs; runs may go
// one after another or side by side on several threads (the certificate run of each is bound to
// its thread).
//
// Text recognition anywhere on the road (scanned pages of a PDF, the annotated PDF, the rebuilt
// PDF) runs under the run's watch (quarvel/ocr/aufsicht.hpp): the pages read are reported every few
// seconds, and the record's time limit ends the run without a result (its stop ends it as every
// stop does); pages read before stay in recognition's result cache for the next run.
//
// Two scans without text (PDFs whose first pages carry no text) with the PDF wanted, unless the
// text comparison was chosen, get the image-anchored scan comparison (quarvel/ocr/scan_compare.hpp)
// as the run's PDF before anything else is read, and its result is the run's result (summary, JSON
// result, certificate); its recognition runs under the watch like every other. When it cannot be
// made, the road is named as not possible and the run goes on as for any other pair: reading +
// engine, then the PDF roads, where two scans still PDFs get the flat generated Word file printed
// before the text PDF. A Word output wanted beside it comes from its own road and result.
//
// What happens on the way is reported as events (Meldung), in order, to the record's callback
// and in the outcome; each front end words them its own way. The outcome also carries the result,
// the outputs written, the timing, and what became of the JSON result and the certificate.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quarvel/app/bildvergleich.hpp"
#include "quarvel/batch/output_pdf_historie.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/ocr/aufsicht.hpp"
#include "quarvel/printing/druckkette.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::lauf {

using Pfad = std::filesystem::path;

// The conventions in which the front ends' roads differ. The main command line (and the window and
// the batch, which follow it) reports reader warnings and a failed conversion as notes, keeps them
// out of the result, names a revised file that is no Word file, and gives its writers the
// comparison options. The machine command line puts the reader warnings (German) and the comment
// and watermark notes into the result's warnings, converts each file on its own (a failure only
// logged), takes the native road also when only the original is a Word file, names a failed
// annotated PDF in the result too, marks a document with regions without text, and names the
// fidelity notice only when an output would have wanted the Word road.
enum class Stil { haupt, maschine };

// When two PDFs get the annotated PDF: when the analysis of the revised one suggests it, always,
// or never.
enum class Grafik { automatisch, kommentiert, text };

// The roads of a run, as it names those that are not possible (the redline router is the last PDF
// road: its failure ends the run). scan is the image-anchored comparison of two scans, scan_druck
// the flat generated Word file of two scans printed as their PDF.
enum class Weg { nativ, druck, scan, scan_druck, kommentiert, redline, tabellen_pdf, bildvergleich };

enum class Ausgabeart { word_nativ, word, pdf_gedruckt, pdf_kommentiert, pdf, mappe, tabellen_pdf, historie };

struct Ausgabe {
    Pfad pfad;
    Ausgabeart art = Ausgabeart::word;
    int marken = 0;  // the annotated PDF: the marks drawn
};

namespace ereignis {
// A note in a sentence of its own: a reader warning, a failed conversion, a workbook warning, a
// failed recoverability proof.
struct Hinweis {
    std::string text;
    bool lesewarnung = false;  // a reader's warning, given before the comparison
};
// The output folder cannot be written; the outputs go to this one.
struct Ersatzordner {
    Pfad ordner;
};
// The revised file is no Word file: the comparison is the simplified text version.
struct Treuehinweis {};
struct Erstellt {
    Ausgabe ausgabe;
};
// The result workbook could not be the annotated copy; the sentence says why.
struct Mappenhinweis {
    std::string text;
};
// A road was not possible: the failure's message, and the failure as kind and message.
struct WegNichtMoeglich {
    Weg weg;
    std::string grund;
    std::string darstellung;
};
// A written DOCX passed the recoverability proof: both versions' lengths; verworfen when the
// proof could not be entered into its appendix.
struct Selbstnachweis {
    Pfad datei;
    long alt_zeichen = 0;
    long neu_zeichen = 0;
    bool verworfen = false;
};
// A finding of the validity check of a written DOCX.
struct Pruefbefund {
    Pfad datei;
    std::string befund;
};
// Word's re-save of a written DOCX, or why the step as a whole failed.
struct Nachspeicherung {
    Pfad datei;
    bool ok = false;
    std::string grund;
};
struct NachspeicherungFehler {
    std::string darstellung;
};
// The certificate could not be embedded into an output.
struct Einbettungsfehler {
    Pfad datei;
    std::string text;
};
// A visual report was asked for files that are not two PDFs.
struct BildvergleichNurPdf {};
// A step of the work is about to start (announced before it, since most report nothing while
// they work); the record's cancel test is asked right after.
// A DOC or RTF file becoming its Word working copy is a step of its own (alt_umwandeln,
// neu_umwandeln).
enum class Stufe {
    alt_umwandeln,
    neu_umwandeln,
    alt_lesen,
    neu_lesen,
    vergleichen,
    word,
    mappe,
    pdf,
    druck,
    scan_lesen,
    scan_bauen
};
struct Schritt {
    Stufe stufe;
    bool nativ = false;  // a step of the native Word build (announced before it starts)
};
// Two PDFs are about to be rebuilt as Word files for the native Word build.
struct PdfNachWord {};
// Both documents were read through text recognition (now or in an earlier layer), so differences
// in recognition may show as changes; given after the readers' warnings, before the comparison.
struct BeideAusErkennung {};
// A line for support about the road taken (German, not translated).
struct Wegzeile {
    std::string text;
};
}  // namespace ereignis

struct Meldung {
    std::variant<ereignis::Hinweis, ereignis::Ersatzordner, ereignis::Treuehinweis, ereignis::Erstellt,
                 ereignis::Mappenhinweis, ereignis::WegNichtMoeglich, ereignis::Selbstnachweis, ereignis::Pruefbefund,
                 ereignis::Nachspeicherung, ereignis::NachspeicherungFehler, ereignis::Einbettungsfehler,
                 ereignis::BildvergleichNurPdf, ereignis::Schritt, ereignis::PdfNachWord, ereignis::Wegzeile,
                 ereignis::BeideAusErkennung>
        inhalt;
};

// What a front end asks of one run.
struct Auftrag {
    Pfad alt;  // the compared files as the user named them
    Pfad neu;
    std::string author;  // empty: each writer's own default
    std::string lang = "de";
    bool detail = true;
    engine::CompareOptions optionen;   // documents
    spreadsheet::Optionen tabellen;    // workbooks
    Stil stil = Stil::haupt;

    // The outputs: the Word file (for two workbooks the result workbook) and the PDF.
    bool word = false;
    bool pdf = false;
    Grafik grafik = Grafik::automatisch;
    // Two PDFs: the visual comparison, its report (when wanted) beside the result file (without
    // one, the revised file). For other files a wanted report is only named (BildvergleichNurPdf).
    kommandozeile::Bildwunsch bildvergleich = kommandozeile::Bildwunsch::aus;
    // Where they go: each output under the first free name "<base>.<ext>", "<base> (2).<ext>" ...
    // in the folder (none: the revised file's folder), signed as it takes its name; or, with a
    // file, the one output at that path, replacing what is there (never one of the compared files).
    std::optional<Pfad> ordner;
    std::optional<Pfad> datei;
    // The outputs' base name in the folder (none: "Semvora <original> vs <revised>") and what the
    // Word output of documents adds to it.
    std::optional<std::string> basis;
    std::string word_zusatz;
    // In the folder, an output replaces a file of its name; where that file cannot be removed
    // (open in another program), the output takes the first free numbered name beside it.
    bool ersetzen = false;
    // An output whose writing in the folder fails with an operating-system failure midway (a full
    // disk, the folder gone or closed) is written once more in the fallback folder (Ersatzordner).
    bool ersatz_beim_schreiben = false;
    // Two workbooks with the PDF wanted in a folder: the result workbook is written beside it
    // (the command lines); without, only the outputs asked for (the window).
    bool mappe_zum_pdf = true;
    // The JSON result file, when wanted (never one of the compared files or an output).
    std::optional<Pfad> json;

    // The certificate run: every output carries the run's certificate, and the closing one goes
    // into the file when one is given or the settings ask for one.
    bool nachweis = false;
    std::optional<Pfad> nachweisdatei;
    // The input check before anything else, the recoverability proof and the validity check of
    // every written DOCX, and Word's re-save of each.
    bool eingangspruefung = false;
    bool selbstpruefungen = false;
    bool nachspeichern = false;

    // Word files with tracked changes are compared as they were before the changes: each is
    // replaced by a copy with all changes rejected (removed at the end of the run).
    bool aenderungen_verwerfen = false;
    // Two PDFs (neither a Word file) with an output wanted are first rebuilt as Word files (Word's
    // own PDF reflow where it works, else the program's reconstruction), which then take the
    // native Word build; when that fails, the PDFs are compared as they are. Two scans that still
    // reach the PDF roads as PDFs get the flat generated DOCX printed as their PDF before the
    // other roads are tried. (Two scans with only the PDF wanted are not rebuilt: the image-anchored
    // comparison needs no Word files.)
    bool pdf_nach_word = false;
    // The printed PDF of a run whose Word output left no flat print template on disk (its native
    // build failed, the template's folder could not be made or the template is gone by the print,
    // or only the PDF is wanted) comes from a native build of its own, made for the print; the
    // run's result then comes from reading + engine unless the Word output was built natively.
    // A template folder that cannot be made leaves the Word output's native build without a
    // template rather than failing it. Without, the result and the template of a PDF-only run come
    // from one native build, and a failed build (its template folder among it) goes straight to
    // the next PDF road.
    bool druck_eigener_bau = false;
    // The PDF stage first decides whether the annotated PDF is preferred and says why in support
    // lines: always for two PDFs in "annotated" mode, never in "redline" mode, and in automatic
    // mode for two PDFs whose revised one is underlaid by page pictures, graphics-heavy and has a
    // text layer. The printed PDF is then not tried.
    bool kommentiert_vorab = false;
    // A failed annotated PDF leaves its notice (with the failure's text) among the warnings of the
    // text PDF's result, so that the redline PDF written instead says why. The machine command line
    // always does so.
    bool kommentiert_hinweis = false;
    // The text PDF (annotated or redline) of a run whose Word output was built natively comes
    // from a reading and comparison of its own, made for the PDF; the run keeps the native
    // build's result for everything else.
    bool textpdf_eigener_vergleich = false;

    // Text recognition of the run: the time it may take (counted from its first page; none: no
    // limit) and the pages read so far of each PDF, every five seconds while it goes on (called
    // from a thread of the run's own, one call at a time). Reaching the limit ends the run
    // (Ausgang::Stand::erkennung_beendet); the stop below also ends a recognition under way.
    std::optional<std::chrono::duration<double>> erkennungsfrist;
    std::function<void(const ocr::Seitenstand& stand, std::chrono::duration<double> seit_beginn)> erkennung_melden;

    // Each event as it happens (may be empty). A front end may end the run from it by throwing
    // something outside the std::exception hierarchy, which passes every guard of the road.
    std::function<void(const Meldung&)> melden;
    // Asked after every announced step and by the engine while it compares: true ends the run
    // with engine::CompareAbgebrochen. Every work folder of the run is removed either way.
    std::function<bool()> abbrechen;
    // Called as a native Word build starts (its print template's folder already made); what it
    // throws counts as the build's failure (tests take the road past a failed build with it).
    std::function<void()> vor_nativem_bau;
};

// How far text recognition came when the time limit ended the run. The pages read are kept in
// recognition's result cache when its disk level is on (gespeichert), so that a new run of the
// same files reads only the rest.
struct Erkennungsabbruch {
    int gelesen = 0;
    int gesamt = 0;
    double frist_sekunden = 0;
    bool gespeichert = false;
};

// The sentence that ends such a run, in the language given.
std::string erkennungsabbruch_satz(const Erkennungsabbruch& a, std::string_view lang);
// The progress line of one PDF, in the language given.
std::string erkennungsstand_satz(const ocr::Seitenstand& s, std::chrono::duration<double> seit_beginn,
                                 std::string_view lang);

// What became of the closing certificate.
struct Nachweisstand {
    std::string kennung;          // the certificate id, empty when it could not be made
    std::optional<Pfad> datei;    // the certificate file written
    std::string dateifehler;      // why the wanted file was not written
    std::string fehler;           // why the certificate could not be made
    std::size_t ausgaben = 0;     // the outputs it names
};

struct Ausgang {
    enum class Stand {
        fertig,
        abgewiesen,  // the input check refused a file: satz says why
        ohne_ordner,  // no output folder could be written: satz says so
        // text recognition reached the time limit: erkennung says how far it came; no result, no
        // JSON result and no closing certificate (outputs written before stay)
        erkennung_beendet
    };
    Stand stand = Stand::fertig;
    std::string satz;
    std::variant<std::monostate, engine::CompareResult, spreadsheet::WorkbookDiff> ergebnis;
    // A document's warnings as the comparison left them, before any output's road added a notice.
    std::vector<std::string> vergleichswarnungen;
    std::vector<Ausgabe> ausgaben;
    std::vector<Meldung> meldungen;
    // Documents: (step, seconds) in order: "Word-Datei" (a native build, which compares and
    // writes in one), "Vergleich" (reading and comparing), "Word-Datei" (the generated Word
    // output), "PDF" (named with the print's stages when it was printed), "Word-Pruefung" (the
    // validity check of the written Word files); "Nachspeicherung" after the step whose Word
    // output Word re-saved, with the re-save's time taken out of that step.
    std::vector<std::pair<std::string, double>> zeiten;
    std::optional<printing::Druckbefund> druck;  // the print chain's findings, when it printed
    bool json_geschrieben = false;
    std::string json_fehler;  // why the wanted JSON result was not written
    std::optional<Nachweisstand> nachweis;
    // Two PDFs with the visual comparison asked for: its summary and report, when it could be made
    // (a failure, or a report refused for its path, is a WegNichtMoeglich event).
    std::optional<kommandozeile::Bildvergleich> bildvergleich;
    std::optional<Erkennungsabbruch> erkennung;
};

// Runs the comparison the record asks for. Failures of reading, comparing, the last writers of
// the roads (the generated DOCX, the redline router, the result workbook) and of a fixed output
// path pass to the caller; so does a failure of the spreadsheet PDF wanted at a fixed path. Every
// other failure is an event or a field of the outcome.
Ausgang fahren(const Auftrag& auftrag);

// The report of a chain: its history, built and checked before, and where the report goes.
struct Historienlauf {
    const batch::Geschichte& geschichte;
    batch::Historienangaben angaben;  // the analysis is made here when absent
    Pfad ordner;
    std::string basis;   // the file name without ".pdf"
    std::string author;  // empty: the product name
    std::string lang = "de";
    // The report carries a signed certificate that binds it: the first and the last version as the
    // compared files, the words inserted and deleted over the chain and the digest of the register.
    bool nachweis = true;
};

// Writes the history PDF into a side file in the folder, embeds the certificate and takes the first
// free name "<basis>.pdf", "<basis> (2).pdf" ... atomically; no side file is left. Failures of
// the report and of the folder pass to the caller.
Ausgabe historie_schreiben(const Historienlauf& lauf);

}  // namespace quarvel::lauf

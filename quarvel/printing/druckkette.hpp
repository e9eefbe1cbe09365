// The print chain of the redline PDF: a flat print template (a Word file that shows the changes
// in their colours, made by the native Word road) is checked against the result, printed (Word on
// Windows, else LibreOffice) into a work folder, checked for completeness, moved over the output
// by one rename, and finished in place stage by stage: fonts subset, change bars beside every
// marked line, destinations made "svaend_N", links from the list of changes and bookmarks,
// properties, comment margin notes, compaction.
//
// Only the print and the move can fail the chain; every later stage logs its failure and leaves
// the file as the stage before left it. What the chain found comes back as one record, which the
// caller takes into the run's result: the chain itself changes nothing but the output file, keeps
// nothing between calls, and may run on several threads at once. No work folder of the chain
// stays behind, whatever way it ends.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/base/error.hpp"
#include "quarvel/reading/umwandlung.hpp"
#include "quarvel/printing/kommentar_pdf.hpp"
#include "quarvel/reports/schreibauftrag.hpp"

namespace quarvel::printing {

// A flat print template and what the chain needs of it besides its pages.
struct Druckvorlage {
    std::filesystem::path docx;
    // The template's comments in reading order, for the margin notes.
    std::vector<KommentarAnker> kommentare;
};

// What one run of the chain found.
struct Druckbefund {
    // Warnings for the result, in the chain's language, each once, in the order found: the
    // template's recoverability, the typesetting check, bars left open or unproven, comments
    // without a place.
    std::vector<std::string> warnungen;
    // The seconds of each stage in stage order ("Rueckgewinnung", "Druck", "Satzpruefung",
    // "Schriften", "Balken", "Verweise", "Sprechblasen", "Verdichten"), each from the end of the
    // stage before.
    std::vector<std::pair<std::string, double>> zeiten;
    // The bars: 0 every marked line has its bar, n > 0 that many lack one, -1 not verifiable; and
    // why the survey rests on one reader only (empty when both agreed).
    int offene_zeilen = 0;
    std::string balkengrund;
    // The typesetting check's rating (the largest stretch of the template missing from the print,
    // 0 when complete, -1 when it could not be made).
    int satzluecke = 0;
    // Links from the list of changes and bookmarks set.
    int verweise = 0;
    int lesezeichen = 0;
    // Comments placed as margin notes, and those that found no place.
    int kommentare = 0;
    int kommentare_ohne_platz = 0;
};

// Neither Word nor LibreOffice produced a PDF. The message says why where it is known: a
// LibreOffice print that ran past its time limit was ended, and says so.
class DruckNichtVerfuegbar : public Error {
public:
    explicit DruckNichtVerfuegbar(reading::Officefehler warum = reading::Officefehler::nicht_verfuegbar)
        : Error(warum == reading::Officefehler::zeitgrenze
                    ? "Der PDF-Druck durch LibreOffice hat seine Zeitgrenze ueberschritten und wurde abgebrochen"
                    : "PDF-Druck nicht verfuegbar") {}
    const char* kind() const noexcept override { return "DruckNichtVerfuegbar"; }
};

// Prints a DOCX into a folder and answers the PDF's path (none when no PDF came).
using Druckweg = std::function<std::optional<std::filesystem::path>(const std::filesystem::path& docx,
                                                                    const std::filesystem::path& outdir)>;

// Prints the template to a.output_path (an existing file there is replaced) and finishes it for
// the result a.result, in a.lang; a.file_old and a.file_new name the document's title. The print
// is made in a work folder of the chain's own. drucken stands in for Word and LibreOffice (tests).
// Throws DruckNichtVerfuegbar when no PDF could be printed, and whatever error the move into
// place raises.
Druckbefund redline_pdf_drucken(const Druckvorlage& vorlage, const reports::Dokumentauftrag& a,
                                const Druckweg& drucken = {});

// Rewrites the change destinations a printer wrote as "svaend5F12" or into the catalog's /Dests
// dictionary as text keys "svaend_12" of one sorted name-tree node, keeping every other
// destination. Returns the number rewritten; 0 (file untouched) when there was nothing to do or on
// any failure.
int _druckziele_berichtigen(const std::filesystem::path& pdf_pfad);

}  // namespace quarvel::printing

// Running a confirmed pairing pair after pair, and preparing a chain of versions for its history.
//
// The runners belong to no front end: the command line and the window hand them the one thing
// they do their own way, the comparison of one pair (a Paarfahrer: the command line's goes the
// one run road of quarvel/app, which signs every report with the pair's own certificate run),
// and get back one record per pair. A pair that fails never stops the others: its record carries
// the failure in one line. A cancellation (an exception outside std::exception thrown by the
// progress callback or the pair's comparison) passes to the caller; reports already written stay.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarvel/base/error.hpp"
#include "quarvel/batch/fassungsanalyse.hpp"
#include "quarvel/batch/fassungsgeschichte.hpp"
#include "quarvel/batch/kette_eignung.hpp"
#include "quarvel/batch/output_pdf_historie.hpp"
#include "quarvel/batch/stapel.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::batch {

using Vergleichsergebnis = std::variant<std::monostate, engine::CompareResult, spreadsheet::WorkbookDiff>;

// One pair of a batch run, in run order.
struct StapelEintrag {
    std::filesystem::path alt;
    std::filesystem::path neu;
    // None while the pair has not run or when it failed. The changes and figures of the result;
    // the batch runner leaves out the texts of both versions and the cell grids.
    Vergleichsergebnis result;
    std::filesystem::path bericht;  // the pair's first written report; empty when none
    std::string befund;            // why the pair was not compared; empty when it ran
    std::string hinweis;           // the second-stage pairing note; empty for pairs by name
    std::string nachweis;          // the id of the certificate its report carries; empty when none
};

// The form of one pair's report: "pdf" or "docx" for documents, always "xlsx" for workbooks.
struct Paarauftrag {
    std::filesystem::path alt;
    std::filesystem::path neu;
    std::filesystem::path ordner;  // the report folder
    std::string basis;             // the report's name without extension (stapel_basisname)
    std::string format;
};
struct Paarausgang {
    Vergleichsergebnis result;
    std::filesystem::path bericht;  // empty when no report was written
    std::string nachweis;
};
// Compares one pair and writes its report into the folder under the first free name of the base
// with the format's extension. A failure raises.
using Paarfahrer = std::function<Paarausgang(const Paarauftrag&)>;

// A pair's comparison that has already said its failure in one line (the window's worker does):
// the record takes that line as it stands, without a kind in front.
class Paarbefund : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "Paarbefund"; }
};

// Called before each pair with its number (from 1), the number of pairs and the revised file.
using Stapelfortschritt = std::function<void(int nummer, int anzahl, const std::filesystem::path& neu)>;
// Called with each pair's record once it is complete, before the next pair starts.
using Stapelabschluss = std::function<void(const StapelEintrag& eintrag)>;

struct Stapelauftrag {
    Paarung paarung;
    std::filesystem::path berichtordner;
    std::string format = "pdf";
    std::string lang = "de";  // of the pairing notes
};

// Every pair of the pairing in its order through the pair's comparison: the record starts with
// the pairing note; two files of different kinds (a workbook and a document) fail with "Beide
// Fassungen muessen vom selben Typ sein."; any failure of std::exception's hierarchy becomes the
// record's befund (the failure's sentence on one line, at most 200 characters; a failure without
// a sentence is named as unexpected). Before the first pair the
// pairing's word sequences are let go, and after each pair the readers' page and result caches
// and the renderer's open documents, so that no pair's documents stay in memory for the next.
std::vector<StapelEintrag> stapel_fahren(const Stapelauftrag& auftrag, const Paarfahrer& fahrer,
                                         const Stapelfortschritt& fortschritt = {},
                                         const Stapelabschluss& abschluss = {});

// "Semvora {0} vs {1}" from both names without extension, each cut to its first 40 code points,
// with \ / : * ? " < > | removed; a name that would take more than 200 bytes is cut further on its
// longer side, so that a numbered name with any extension fits a file name.
std::string stapel_basisname(const std::filesystem::path& alt, const std::filesystem::path& neu);

// The report folder of a batch inside the target: translation stapel_ordner_stapel in the
// language with today's ISO date, \ / : * ? " < > | removed and blanks trimmed ("Einzelberichte"
// when nothing is left), created with missing parents; an existing folder of that name is used,
// an entry of that name that is no folder (a link to one included) is not. The target itself
// when the folder cannot be had.
std::filesystem::path berichtordner_anlegen(const std::filesystem::path& ziel, std::string_view lang);

// "xlsx" for a workbook (.csv .ods .xls .xlsm .xlsx), "word" for any other file.
std::string_view dateiart(const std::filesystem::path& pfad);

// The changes a result counts: all its entries with folge (follow-on entries of a workbook
// included), else without them.
std::size_t aenderungen(const Vergleichsergebnis& result, bool folge);
// The similarity of a result, 0..100 (unrounded); 0 without result.
double uebereinstimmung(const Vergleichsergebnis& result);

// The batch's closing sentence in lang: the pairs compared and, when any failed, the pairs not
// compared.
std::string stapel_schlusssatz(const std::vector<StapelEintrag>& eintraege, std::string_view lang);

// ---- chains ---------------------------------------------------------------------------------

// A chain before its history is built: the suitability findings, the versions in order and the
// doubts about that order.
struct Kettenplan {
    Eignung eignung;
    std::vector<Fassung> fassungen;
    std::vector<Zweifel> zweifel;
    std::vector<std::string> abgelehnt;  // the rejection sentences, in the language
};

// Checks the suitability of the files (made absolute), orders the suitable ones (reihenfolge:
// as given, numbered without dates; else the proposed order) and checks that order. Raises
// nothing for ordinary input.
Kettenplan kette_planen(const std::vector<std::filesystem::path>& dateien, bool reihenfolge, std::string_view lang);
// The same for versions whose order the user confirmed: the suitable ones keep their order,
// numbers and dates (the history renumbers). A failing order check is recorded and leaves no
// doubts.
Kettenplan kette_planen(const std::vector<Fassung>& fassungen, std::string_view lang);

// Builds and analyses the history of the plan's versions and gathers what its report shows (the
// analysis, the checksums of the suitability findings by version number, the rejections). The
// reader's errors and those of the progress callback pass to the caller.
struct Kettenbau {
    Geschichte geschichte;
    Historienangaben angaben;
};
Kettenbau kette_bauen(const Kettenplan& plan, const engine::CompareOptions& optionen = {},
                      const Fortschritt& fortschritt = {});

}  // namespace quarvel::batch

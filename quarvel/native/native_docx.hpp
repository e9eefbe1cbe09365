// The front door of the native Word road: two documents of which at least one is a DOCX are
// compared, and the result is written into a copy of that DOCX's own package, either as
// genuine tracked changes (the tracked build) or as colours and decoration without revisions
// (the flat build, the print template of the redline PDF). Styles, numbering, headers, footers,
// notes and embedded objects stay as the document had them.
//
// Every failure of a build means that the native road is not possible for this pair: callers
// fall back to the generated tracked-changes DOCX and show the failure's message. Nothing is
// written at the output path before the package is complete, and no work folder stays behind.
// All state of a build lives in its own build context, so builds may run one after another or
// side by side.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/engine/records.hpp"
#include "quarvel/printing/rueckgewinnung.hpp"
#include "quarvel/reading/eingabepruefung.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"

namespace quarvel::native {

// What a build is asked for.
struct NativeAuftrag {
    std::filesystem::path old_path;  // the original and the revised file as read (DOC and RTF
    std::filesystem::path new_path;  // already converted by the caller)
    std::filesystem::path output_path;  // an existing file there is replaced
    engine::CompareOptions options;
    std::string author;  // base name of the revision authors; empty: the product name
    std::string lang = "de";
    bool detail = true;                 // the appendix carries the list of changes
    std::filesystem::path display_old;  // the names the user knows the files by; empty: the paths
    std::filesystem::path display_new;
    bool flat = false;  // the flat print template instead of the tracked document
    reports::Herkunftsangaben herkunft;  // provenance rows of the appendix
    // Main parts the input check already parsed; the intake of an unchanged file takes its tree
    // (once: a second build of the pair parses again). None: every intake parses.
    std::shared_ptr<std::vector<reading::Vorgelesen>> vorgelesen;
    // The tracked build parses its document part beside the packing, for the caller's self-check
    // of the written file (NativeErgebnis::vorlesung).
    bool nachweis_vorlesen = false;
};

struct NativeErgebnis {
    std::filesystem::path pfad;
    engine::CompareResult result;
    std::shared_ptr<printing::rueckgewinnung::Vorlesung> vorlesung;  // when asked for
};

// What the tracked and the flat build of one pair share: the original side and the comparison.
struct Teilhabe;

// One build. Raises when a mandatory stage fails: a refused or unreadable package, a main part
// that does not parse, a failure of the reader or the engine, of applying the result to the body
// or of writing the package. Optional stages log their failure and the output goes without
// their contribution. shared, when given, is the pair's reuse of the original side and the
// comparison.
NativeErgebnis build_native_trackchanges_docx(const NativeAuftrag& auftrag, Teilhabe* shared = nullptr);

struct NativePaar {
    std::filesystem::path tracked;
    std::optional<std::filesystem::path> flat;  // none when the flat build failed
    engine::CompareResult result;               // of the tracked build
    std::shared_ptr<printing::rueckgewinnung::Vorlesung> vorlesung;  // of the tracked build, when asked for
};

// The tracked build at auftrag.output_path, then the flat build at flat_path from the same
// reading and comparison. A failure of the tracked build reaches the caller; one of the flat build
// is logged and gives no flat file.
NativePaar build_native_trackchanges_pair(const NativeAuftrag& auftrag, const std::filesystem::path& flat_path);

// The redline PDF print chain. The flat print template is printed (Word on Windows, else
// LibreOffice) into a work folder, checked, moved over the output by one rename, and finished in
// place stage by stage: destination names, links, bookmarks and properties. Only the print and the
// move can fail the chain; every later stage logs its failure and leaves the file as the stage
// before left it. Findings of the checks become warnings of the result in the chain's language.
// No work folder of the chain stays behind, whatever way it ends.

// Neither Word nor LibreOffice produced a PDF.
class DruckNichtVerfuegbar : public Error {
public:
    DruckNichtVerfuegbar() : Error("PDF-Druck nicht verfuegbar") {}
    const char* kind() const noexcept override { return "DruckNichtVerfuegbar"; }
};

// Prints a DOCX into a folder and answers the PDF's path (none when no PDF came).
using Druckweg = std::function<std::optional<std::filesystem::path>(const std::filesystem::path& docx,
                                                                    const std::filesystem::path& outdir)>;

// Finishes an existing flat template into output_pdf (an existing file there is replaced) and
// returns output_pdf; the result gains the warnings of the checks. The print is made in tmpdir,
// else in a work folder of the chain's own. Throws DruckNichtVerfuegbar when no PDF could be
// printed, and whatever error the print or the move into place raises.
std::filesystem::path redline_pdf_aus_druckvorlage(const std::filesystem::path& flat_docx,
                                                   const std::filesystem::path& output_pdf,
                                                   engine::CompareResult& result, std::string_view lang = "de",
                                                   const std::optional<std::filesystem::path>& tmpdir = std::nullopt);
// The same with another printer (tests).
std::filesystem::path redline_pdf_aus_druckvorlage(const std::filesystem::path& flat_docx,
                                                   const std::filesystem::path& output_pdf,
                                                   engine::CompareResult& result, std::string_view lang,
                                                   const std::optional<std::filesystem::path>& tmpdir,
                                                   const Druckweg& drucken);

// Builds the flat template of the pair (auftrag as for the flat build; its output_path is the
// PDF's) in a work folder of its own and finishes it with the chain. Throws what the template
// build or the chain throws.
NativeErgebnis build_native_redline_pdf(const NativeAuftrag& auftrag);
NativeErgebnis build_native_redline_pdf(const NativeAuftrag& auftrag, const Druckweg& drucken);

// The seconds of each stage of the last chain run, in stage order ("Rueckgewinnung", "Druck",
// "Satzpruefung", "Schriften", "Balken", "Verweise", "Sprechblasen", "Verdichten"), each from the
// end of the stage before; a run that failed at the print holds "Rueckgewinnung" only.
std::vector<std::pair<std::string, double>> letzte_pdf_zeiten();

// Rewrites the change destinations a printer wrote as "svaend5F12" or into the catalog's /Dests
// dictionary as text keys "svaend_12" of one sorted name-tree node, keeping every other
// destination. Returns the number rewritten; 0 (file untouched) when there was nothing to do or on
// any failure.
int _druckziele_berichtigen(const std::filesystem::path& pdf_pfad);

}  // namespace quarvel::native

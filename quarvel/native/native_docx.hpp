// The front door of the native Word road: two documents of which at least one is a DOCX are
// compared, and the result is written into a copy of that DOCX's own package, either as
// genuine tracked changes (the tracked build) or as colours and decoration without revisions
// (the flat build, the print template that printing/druckkette turns into the redline PDF).
// Styles, numbering, headers, footers, notes and embedded objects stay as the document had them.
// A build is where such a run's one result comes from: it reads and compares the pair itself,
// because it writes into the package it reads.
//
// Every failure of a build means that the native road is not possible for this pair: callers
// fall back to the generated tracked-changes DOCX and show the failure's message. Nothing is
// written at the output path before the package is complete, and no work folder stays behind.
// All state of a build lives in its own build context, so builds may run one after another or
// side by side.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/engine/records.hpp"
#include "quarvel/printing/kommentar_pdf.hpp"
#include "quarvel/printing/rueckgewinnung.hpp"
#include "quarvel/printing/rueckgewinnung_quellen.hpp"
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
    // The original is an RTF file: its empty paragraphs are lines of its own, and rejecting every
    // change gives them back (a Word original's are left to the comparison's order).
    bool leerzeilen_zeigen = false;
};

struct NativeErgebnis {
    std::filesystem::path pfad;
    engine::CompareResult result;
    // The result's marks give the original's empty lines (an RTF original's, see
    // NativeAuftrag::leerzeilen_zeigen): the self-check compares them.
    bool leerzeilen_genau = false;
    std::shared_ptr<printing::rueckgewinnung::Vorlesung> vorlesung;  // when asked for
    // The flat build: the template's comments for the margin notes of the printed PDF.
    std::vector<printing::KommentarAnker> kommentare;
    // The tracked build of two Word files: its check against both sources.
    std::optional<printing::rueckgewinnung::Quellennachweis> quellennachweis;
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
    std::exception_ptr flat_fehler;             // then its failure
    engine::CompareResult result;               // of the tracked build
    bool leerzeilen_genau = false;              // of the tracked build
    std::shared_ptr<printing::rueckgewinnung::Vorlesung> vorlesung;  // of the tracked build, when asked for
    std::vector<printing::KommentarAnker> kommentare;                // of the flat build
    std::optional<printing::rueckgewinnung::Quellennachweis> quellennachweis;  // of the tracked build
};

// The tracked build at auftrag.output_path, then the flat build at flat_path from the same
// reading and comparison. A failure of the tracked build reaches the caller; one of the flat build
// is logged and gives no flat file.
NativePaar build_native_trackchanges_pair(const NativeAuftrag& auftrag, const std::filesystem::path& flat_path);

}  // namespace quarvel::native

// Printing and conversions on top of the Word job runner: a DOCX printed to PDF (through Word on
// Windows, else or when Word fails through LibreOffice), a PDF reflowed into a DOCX by Word
// (guarded by a probe that runs once per process), and a written DOCX re-saved in place by Word
// with a check that Word really rewrote it. Word is used only when the program runs on Windows;
// elsewhere every Word road answers as failed, with its reason, and starts no job.
//
// Every road is written once over a `Wordzugang` (the platform test, the job runner, the
// LibreOffice conversion and the pause between two attempts), so the Windows roads are tested on
// any system; the functions without that argument use the real ones.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "quarvel/printing/word_worker.hpp"
#include "quarvel/reading/umwandlung.hpp"

namespace quarvel::printing {

// Time limits of the Word jobs, in seconds.
inline constexpr double WORD_FRIST_PDF_ZU_DOCX = 300.0;
inline constexpr double WORD_FRIST_NORMALISIEREN = 300.0;  // each attempt of the re-save
inline constexpr double WORD_FRIST_DRUCK = 600.0;
inline constexpr double WORD_FRIST_PROBE = 45.0;

// LibreOffice's conversion target for the print: Word bookmarks become named destinations of the
// PDF. LibreOffice writes them into the catalog's /Dests dictionary with every character other
// than a letter or digit spelled as its hexadecimal code ("svaend_1" becomes "svaend5F1").
inline constexpr std::string_view DRUCKFILTER =
    "pdf:writer_pdf_Export:{\"ExportBookmarksToPDFDestination\":{\"type\":\"boolean\",\"value\":\"true\"}}";

// True only when the operating-system layer reports Windows and paths use the backslash; a
// failing query counts as false (recorded as a swallowed failure).
bool unter_windows();

struct Wordzugang {
    std::function<bool()> unter_windows;
    // One Word job (kind, source, target, time limit in seconds), as word_auftrag runs it.
    std::function<Auftragsantwort(std::string_view, const std::filesystem::path&, const std::filesystem::path&, double)>
        auftrag;
    // One LibreOffice conversion (source, conversion target, output folder), as
    // libreoffice_versuchen: the file, or why there is none.
    std::function<reading::Officeergebnis(const std::filesystem::path&, std::string_view, const std::filesystem::path&)>
        libreoffice;
    std::function<void(std::chrono::milliseconds)> warten;
};
const Wordzugang& echter_wordzugang();

// Prints the DOCX to "<outdir>/<DOCX name>.pdf": through the Word job "docx_zu_pdf" on Windows;
// when that does not give an existing PDF (and on every other system) through LibreOffice with
// DRUCKFILTER. The path of the written PDF, or nothing; then, with warum, why LibreOffice gave
// none (its time limit passed, it is not there, or it failed).
std::optional<std::filesystem::path> docx_to_pdf(const std::filesystem::path& docx, const std::filesystem::path& outdir,
                                                 reading::Officefehler* warum = nullptr);
std::optional<std::filesystem::path> docx_to_pdf(const std::filesystem::path& docx, const std::filesystem::path& outdir,
                                                 const Wordzugang& z, reading::Officefehler* warum = nullptr);

// True when Word reflowed the PDF into out_docx (Windows only; the probe is the caller's
// business). A failure Word reports is noted in the diagnostic log.
bool word_pdf_to_docx(const std::filesystem::path& pdf, const std::filesystem::path& out_docx);
bool word_pdf_to_docx(const std::filesystem::path& pdf, const std::filesystem::path& out_docx, const Wordzugang& z);

// The outcome of the reflow probe: none until the first question, then kept.
struct Reflowprobe {
    std::mutex wache;
    std::optional<bool> moeglich;
    std::string grund;  // why the road is unavailable; empty when it is available
};
// Whether Word's PDF reflow works in this process: asked once (Word reflows a one-page probe PDF
// under WORD_FRIST_PROBE), then answered from the process's probe, so a hanging Word costs its
// time once. word_pdf_reflow_grund gives the reason of a false answer.
bool word_pdf_reflow_moeglich();
std::string word_pdf_reflow_grund();
bool word_pdf_reflow_moeglich(Reflowprobe& probe, const Wordzugang& z);

// What Word's re-save of one DOCX did: ok only when Word reported success, the file's bytes
// changed and the package carries Word's application entry; grund is the reason of a failure, or
// a finding of a success (Word had to repair the file), else empty.
struct Nachspeicherung {
    bool ok = false;
    std::string grund;
};

// Lets Word re-save the DOCX in place (job "docx_normalisieren"; a failure not caused by a
// damaged file is tried once more after 2 s) and verifies the result. Whatever Word wrote stays.
Nachspeicherung word_normalize_docx(const std::filesystem::path& pfad);
Nachspeicherung word_normalize_docx(const std::filesystem::path& pfad, const Wordzugang& z);

// Writes "probe.pdf" into the folder: one A4 page with "Semvora Probe" in Helvetica 12 pt at
// (72, 760). Its path, or empty text when it could not be written.
std::string probe_pdf(const std::filesystem::path& ordner);

// Whether the package's "docProps/app.xml" names Word as the application (within its first
// 4000 bytes). A package that cannot be opened or read does not count as written by Word.
bool von_word_geschrieben(const std::filesystem::path& pfad);

}  // namespace quarvel::printing

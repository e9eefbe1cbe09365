// The diagnostic log: swallowed failures of optional steps are written, masked, into a small
// rotating file in the user's profile ("~/.semvora/diagnose.log", at most 512 KiB, the previous
// file kept as "diagnose.log.1") and counted for the process. Nothing here ever throws; an
// unwritable folder means no log, and the next call tries again.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarvel {

// Call inside a catch block that swallows its failure: counts it and logs "still:" + ort (the
// label cut to 200 characters). Outside a catch block it only counts.
void stille_ausnahme(std::string_view ort) noexcept;
// Call inside a catch block for a failure that is the normal case: logs "erwartet:" + ort and
// does not count.
void erwartetes_fehlschlagen(std::string_view ort) noexcept;
// Logs the failure being handled under context: its kind and message and those of the failures
// nested in it, on one line. Outside a catch block nothing is written.
void log_exception(std::string_view context) noexcept;
// Logs a note without a failure; the message is masked, the context is written as given.
void log_note(std::string_view context, std::string_view message) noexcept;
// The number of silent failures of this process (all threads).
long stille_anzahl() noexcept;
void stille_zuruecksetzen() noexcept;
// Masks document paths, bare file names with a document extension ("<Datei 1f4a9a45, Art pdf>",
// with the words in front of a bare name on the same line) and user names in home-folder paths
// ("/home/<Benutzer 3097525b>/"). The values are the first 8 hex digits of the SHA-256 of the
// lower-cased text, so one name gives one value everywhere. Empty text is returned unchanged;
// when masking fails the whole text becomes "<Angabe verdeckt>".
std::string verdecken(std::string_view text) noexcept;
// Runs an optional step: a failure is recorded as silent under its place label and the caller goes
// on without the step's contribution.
template <class F>
void optional_stufe(std::string_view ort, F&& stufe) {
    try {
        stufe();
    } catch (const std::exception&) {
        stille_ausnahme(ort);
    }
}

// Installs, once per process, the filter for the link-annotation warning of the PDF object
// library. The library used here emits no such warning, so nothing needs filtering.
void pdf_verweiswarnung_daempfen() noexcept;

// The log file currently in use ("diagnose.log" in its folder).
std::filesystem::path diagnose_datei() noexcept;
// Moves the log to another folder (tests, portable installs); an empty path returns to the
// folder in the user's profile.
void diagnose_ordner_festlegen(const std::filesystem::path& ordner) noexcept;

}  // namespace quarvel

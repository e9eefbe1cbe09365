// Old Word formats (DOC) and RTF become DOCX working copies, so that the DOCX reader can read them
// and the native Word road can write into them. On Windows the conversion goes to Microsoft Word,
// run as a job in a child process; when Word gives no result, and on every other system,
// LibreOffice converts the file headless. Each source file is converted at most once per process:
// the working copy is remembered, and concurrent requests for one file wait for one conversion.
//
// libreoffice_umwandeln is the one place where the program starts LibreOffice: by the absolute
// path of the program, on a throw-away profile of its own with macros switched off, under a time
// limit that ends the office with every process it started, and with the profile always removed.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quarvel/base/error.hpp"
#include "quarvel/reading/extract.hpp"

namespace quarvel::reading {

inline constexpr std::string_view KONVERTIERUNG_UNMOEGLICH =
    "Die Datei konnte nicht nach DOCX konvertiert werden. Bitte installieren Sie Microsoft Word oder LibreOffice, "
    "oder speichern Sie die Datei als DOCX.";

// No program could convert the file. The message is one of the two sentences above.
class UmwandlungFehlgeschlagen : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "UmwandlungFehlgeschlagen"; }
};

// Why LibreOffice gave no file: it was not found (or its profile could not be made), it ran past
// its time limit and was ended, or it ended with a failure or without writing the file. The last
// two are the file's own: a second attempt would end the same way.
enum class Officefehler { keiner, nicht_verfuegbar, zeitgrenze, misslungen };

// A working copy and the program that made it: "word" or "soffice"; no copy and an empty way when
// no conversion succeeded, with why LibreOffice gave none.
struct Umwandlung {
    std::optional<std::filesystem::path> kopie;
    std::string weg;
    Officefehler fehler = Officefehler::keiner;
};

// DOC and RTF (any letter case) give their remembered working copy; every other path, a DOCX
// included, comes back unchanged. Throws UmwandlungFehlgeschlagen when no conversion succeeds:
// with KONVERTIERUNG_UNMOEGLICH when no program could be asked, else with the sentence that says
// what happened to LibreOffice's attempt (umwandlung_zeitgrenze, umwandlung_misslungen).
std::filesystem::path ensure_docx(const std::filesystem::path& path);

// The remembered conversion of a DOC or RTF file (any other file is converted just the same).
// The key is the absolute path, the modification time and the size: a file saved again is
// converted again, and so is one whose working copy has gone. A file that cannot be queried is
// converted without remembering. Successes are remembered, and so are the failures a second
// attempt cannot mend (Officefehler::zeitgrenze and misslungen): the tracked-changes test, the
// native road and the reader all ask, and a hanging office is waited for once.
Umwandlung konvertiert_nach_docx_mit_weg(const std::filesystem::path& path);
std::optional<std::filesystem::path> konvertiert_nach_docx(const std::filesystem::path& path);

// Forgets every remembered conversion and failure (the working copies stay), for when work
// folders were removed behind this module's back.
void konvertierungsspeicher_leeren();

// Reads a DOC file: its working copy through the DOCX reader in the given revision mode (the
// conversion keeps tracked changes), with source_path the DOC file and source_format naming the
// converting program. Throws UmwandlungFehlgeschlagen when no conversion succeeds, with the
// sentence err_doc_umwandlung in lang when no program could be asked, else with the one that
// says what happened; the reader's notices are written in lang too.
ExtractedDocument extract_doc(const std::filesystem::path& path, const std::string& revision_mode = "final",
                              std::string_view lang = "de");

// Converts one file with LibreOffice into outdir. endung is LibreOffice's conversion target, an
// extension optionally followed by ":" and a filter ("pdf:writer_pdf_Export"); frist the time
// limit in seconds. Answers outdir/<source stem>.<extension> when LibreOffice ended in time with
// status 0 and that file exists; nothing when LibreOffice is not found, its profile or the profile's
// macro settings cannot be written, it fails, or it runs past the limit (it is then killed with
// every process it started). Never throws.
std::optional<std::filesystem::path> libreoffice_umwandeln(const std::filesystem::path& quelle, std::string_view endung,
                                                           const std::filesystem::path& outdir, double frist = 180.0);

// The same, with why there is no file (Officefehler::keiner with a file).
struct Officeergebnis {
    std::optional<std::filesystem::path> datei;
    Officefehler fehler = Officefehler::keiner;
};
Officeergebnis libreoffice_versuchen(const std::filesystem::path& quelle, std::string_view endung,
                                     const std::filesystem::path& outdir, double frist = 180.0);

// The time limit of the DOCX conversions this module asks LibreOffice for (180 s); a test makes
// it short.
void umwandlungsfrist_setzen(double sekunden);

// The LibreOffice program: found once per process on the safe search path, then at the usual
// places of the operating-system layer; each candidate must start and end with "--version" within
// 30 s. Nothing when none does (a failed search is not remembered).
std::optional<std::filesystem::path> find_soffice();
// Forgets the found program, so that the next search looks again (an office installed or removed
// while the program runs, and tests).
void soffice_vergessen();

// Writes the registry file that keeps macros from running into a LibreOffice profile folder:
// "user/registrymodifications.xcu", unless one exists already. Throws when it cannot be written.
void makrosicherheit_schreiben(const std::filesystem::path& profil);

// The Word road as the conversion sees it. The subsystem that runs Word jobs fills it in at
// start-up; while it is empty, Word is never asked.
struct Wordantwort {
    bool fertig = false;  // the job ran and gave an answer
    bool ok = false;      // the answer reported success
};
struct Wordweg {
    // Runs one Word job (kind, source, target, time limit in seconds) in a child process. Throws
    // only when the job call itself failed.
    std::function<Wordantwort(std::string_view, const std::filesystem::path&, const std::filesystem::path&, double)>
        auftrag;
    // Converts source to target through Word automation inside this process; false when that is
    // not possible. Used only when the job call itself failed.
    std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> im_prozess;
};
void wordweg_eintragen(Wordweg weg);

}  // namespace quarvel::reading

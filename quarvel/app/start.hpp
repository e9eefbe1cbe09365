// Start-up dispatch: one executable serves every role of the program, and the first command-line
// words decide which one this process plays. Dispatch order (the first that applies wins):
//   1. "--word-worker": the Word job child, with the words after the switch;
//   2. "--balken-erhebung": the change-bar survey child, with the words after the switch;
//   3. "--word-validitaet": the DOCX validity check of the files after the switch;
//   4. "--bildvergleich": the visual comparison of two PDFs with its report (ALT NEU BERICHT [dpi]);
//   5. the Explorer entry's evaluation ("beendet" ends with its status, "fenster" opens the window
//      preset; a failure counts as "keine");
//   6. any words: the start sweep of the temp root (with grace), the exit sweep registered for
//      process exit, then the command line;
//   7. no words: the window.
// Nothing here runs during static initialisation, so the child switches stay cheap.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {

using Worte = std::vector<std::string>;

struct ExplorerAntwort {
    enum class Art { keine, beendet, fenster };
    Art art = Art::keine;
    int status = 0;          // for "beendet"
    std::string original;    // for "fenster"
    std::string revidiert;   // for "fenster"; may be empty
    bool sofort = false;     // for "fenster": start the comparison at once
};

struct Vorbelegung {
    std::string original;
    std::string revidiert;
};

// The roles the dispatch hands the process to. Each returns the process's exit status; the window
// returns 0 once it has closed.
struct Rollen {
    std::function<int(const Worte&)> word_worker;
    std::function<int(const Worte&)> balken_erhebung;
    std::function<ExplorerAntwort(const Worte&)> auswerten;
    std::function<int(const std::optional<Vorbelegung>&, bool sofort)> fenster;
    std::function<int(const Worte&)> kommandozeile;
};

// The roles of this build: the main command line, the Word job child, the change-bar survey
// child, the Explorer entry (quarvel/desktop/shellstart.hpp) and the window (quarvel/gui).
Rollen rollen_dieses_builds();

// Dispatches the words (the program name excluded) and returns the exit status.
int starte(const Worte& worte, const Rollen& rollen);

// Runs the command line. When standard output or standard error is missing (a start without a
// console), everything printed during the run is captured and appended to the command-line log
// afterwards, however the run ended; failures pass on after that.
int cli(const Worte& worte, const std::function<int(const Worte&)>& kommandozeile);

// Where the captured text of a run goes: "Semvora_Kommandozeile.log" in the folder after the last
// "-o"/"--output" word, else in the folder of the last word naming an existing file; when that
// folder does not exist, "semvora_kommandozeile.log" in the temp root (removed by the sweeps).
// Empty when there is no temp root either.
std::filesystem::path protokoll_datei(const Worte& worte);
// Appends the text (with a final line break) to protokoll_datei(worte); empty text writes
// nothing. The file is created owner-only; an existing entry is written only when it is a
// regular file of the current user, never through a symbolic link. Never fails outwards.
void _protokoll_schreiben(const std::string& text, const Worte& worte);

// The signal dispositions every role needs, whatever the starting process left: SIGCHLD at its
// default, so that the status of a child is never lost (ignored, the system reaps children and
// a failing one would count as a success); SIGPIPE ignored, so that a reader that stops reading
// (a pipe into "head") gives write errors instead of ending a run before its outputs are
// finished and signed. Children get SIGPIPE back at its default.
void signale_einrichten() noexcept;

// The start sweep of the temp root (with grace) and, once per process, the exit sweep registered
// for process exit. Never fails outwards.
void temp_pflege_einrichten() noexcept;

// Fills the narrow interfaces through which lower libraries reach higher ones: the
// operating-system layer's frame services, the reading entry's workbook reader and converter.
void dienste_anbinden();

// The program entry: sets the signal dispositions, fills the narrow interfaces through which lower libraries reach higher ones
// (the operating-system layer's frame services, the reading entry's workbook reader), then
// dispatches with this build's roles; a failure that nothing caught is reported on the error
// stream and gives status 1.
int programm(int argc, char** argv) noexcept;

// The entry of the lean command line (quarvel/app/maschinen_cli.hpp): the same signal
// dispositions, interfaces and temp sweeps, then that command line; the start-up dispatch never
// leads there.
int maschinen_programm(int argc, char** argv) noexcept;

}  // namespace quarvel

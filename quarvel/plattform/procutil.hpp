// The one runner of child processes (LibreOffice, Tesseract, the Word job child, survey children,
// the system's tools). A child is started by the absolute path of its program with an argument
// vector, never through a shell, so no word of a document name is ever read as a command.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quarvel/base/error.hpp"

namespace quarvel {

// A process environment, names to values.
using Umgebung = std::map<std::string, std::string>;

// The start settings of a child: its working folder and its environment. A missing working folder
// keeps the program's own; a missing environment passes the program's own environment on.
struct Startumgebung {
    std::optional<std::filesystem::path> arbeitsordner;
    std::optional<Umgebung> umgebung;
};

// Start settings that keep a child from showing a console window. On Windows the creation flag
// CREATE_NO_WINDOW and a hidden start-up window; empty elsewhere.
struct FensterEinstellungen {
    unsigned long erstellungsflags = 0;
    bool fenster_verborgen = false;
    bool leer() const { return erstellungsflags == 0 && !fenster_verborgen; }
};
FensterEinstellungen no_window_kwargs();

// What a time limit ends: the child alone (its own children live on), or the child with every
// process it started (the process group on POSIX, the process tree through taskkill on Windows).
enum class Fristende { nur_kind, prozessbaum };

struct Kindauftrag {
    std::filesystem::path programm;       // absolute path of an existing program
    std::vector<std::string> argumente;   // the words after the program name
    Startumgebung start;
    std::string eingabe;                  // written to standard input, which is closed afterwards
    std::optional<std::chrono::milliseconds> frist;  // none: wait for the end
    Fristende beim_fristende = Fristende::nur_kind;
    // Binds the child to the program's lifetime: on Linux it receives SIGKILL when the thread
    // that started it ends (so the starting thread waits for it, as the runner does), on Windows
    // it is put into the process-wide kill-on-close job object before it runs.
    bool binden = false;
    bool ohne_fenster = true;  // applies no_window_kwargs() on Windows
    // Asked at least every ABBRUCH_TAKT while the child runs (from the calling thread); true ends
    // the child as the time limit would, and the result says so. A test that throws counts as
    // false.
    std::function<bool()> abbrechen;
};

inline constexpr std::chrono::milliseconds ABBRUCH_TAKT{100};

struct Kindergebnis {
    int exit_code = -1;         // -1 when the child ended through a signal or could not be waited for
    int signal = 0;             // the ending signal on POSIX, else 0
    bool frist_ueberschritten = false;  // the time limit ran out and the child was killed
    bool abgebrochen = false;           // the stop test answered true and the child was killed
    bool gebunden = false;      // the lifetime binding was in place
    std::string ausgabe;        // standard output, as bytes
    std::string fehlerausgabe;  // standard error, as bytes
};

// A child could not be started at all: the path is not absolute, names no executable file, or
// the system refused the start (the message says which; it never quotes arguments).
class KindNichtGestartet : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "KindNichtGestartet"; }
};

// Runs the child to its end, to its time limit or until its stop test answers true, writing `eingabe` to its standard input and
// draining standard output and standard error at the same time, so a child that fills one pipe
// while the other is read never blocks. On time-out or stop the child (or its whole process group/tree,
// as `beim_fristende` says) is killed and waited for up to 15 s more. Output that descendants
// keep writing after the child has ended is read for at most two more seconds.
// Throws KindNichtGestartet when the child cannot be started; every other failure is reported
// in the result.
Kindergebnis kind_ausfuehren(const Kindauftrag& auftrag);

// Starts the child without waiting for it and without pipes (opening a file with its program).
// Such a child is never bound to the program's lifetime. True when it was started.
bool kind_starten_ohne_warten(const Kindauftrag& auftrag) noexcept;

// Joins the program and its arguments into one Windows command line that the usual splitting
// (CommandLineToArgvW, the C runtime) turns back into exactly the same words: blanks and tabs
// are quoted, embedded quotation marks and the backslashes before them escaped.
std::string windows_befehlszeile(const std::string& programm, const std::vector<std::string>& argumente);

// A started child as the layer sees it.
struct Kindprozess {
    long pid = 0;
    void* handle = nullptr;  // the Windows process handle, when there is one
    bool gebunden = false;   // the child was started with the lifetime binding in place
};

// Binds an already started child to the program's one kill-on-close job object (Windows only;
// created on the first attempt, with no breakaway). False off Windows, without a process handle
// and on failure (recorded under "procutil.an_lebenszeit_binden"); the child then runs unbound.
bool an_lebenszeit_binden(const Kindprozess& proc) noexcept;

// The processors this process may run on: its affinity mask where the system keeps one (a
// program started with taskset, or in a container given fewer cores), else the machine's count;
// 0 when neither can be had. Pools of child processes size themselves by it.
unsigned verfuegbare_prozessoren() noexcept;

}  // namespace quarvel

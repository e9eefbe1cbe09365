// Absolute paths of the system tools the program starts, the safe search-path lookup and the
// working folder given to children. Outside programs are started by absolute path only: a
// comparison is often started from the folder holding a document received from the other side,
// and a program of a tool's name planted there must never run.
//
// Every rule is written once over an injected `Systemzugang` (environment, file tests, current
// folder), so the Windows rules are tested on any system; the functions without that argument
// use the running system.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "quarvel/plattform/procutil.hpp"

namespace quarvel {

// What the rules may ask of the system. Paths are texts in the system's own spelling (Windows
// paths with backslashes, also when the rules run elsewhere).
struct Systemzugang {
    std::function<std::optional<std::string>(const std::string&)> variable;  // unset: no value
    std::function<bool(const std::string&)> ist_datei;
    std::function<bool(const std::string&)> ist_ordner;
    std::function<bool(const std::string&)> ist_ausfuehrbar;  // a regular file the user may execute
    std::function<std::optional<std::string>()> arbeitsordner;  // no value when it cannot be had
    std::function<std::string()> heimordner;
    std::function<Umgebung()> umgebung;          // a copy of the process environment
    std::function<std::string()> eigenes_programm;  // the running executable, "" when unknown
    std::function<Kindergebnis(const Kindauftrag&)> ausfuehren;
    std::function<bool(const Kindauftrag&)> starten;  // without waiting
};

// The running system; `windows` tells the rules which system's spelling to use.
const Systemzugang& echter_systemzugang();
inline constexpr bool IST_WINDOWS =
#ifdef _WIN32
    true;
#else
    false;
#endif

// Paths as UTF-8 texts and back (on Windows the native form is UTF-16, never the ANSI page).
std::filesystem::path utf8_pfad(const std::string& text);
std::string pfad_utf8(const std::filesystem::path& pfad);

// ASCII lower case (tool names, Windows paths, yes/no words) and Python-style trimming of ASCII
// white space.
std::string klein_ascii(std::string text);
std::string getrimmt(const std::string& text);

// A variable's value when it is set and not empty.
std::optional<std::string> gesetzt(const Systemzugang& z, const std::string& name);

// Windows path spelling: joins with one backslash; lower-cases and turns "/" into "\" for
// comparisons; tells whether a path carries a drive letter or a network share.
std::string win_verbinden(const std::string& ordner, const std::string& name);
std::string win_vergleichsform(std::string pfad);
bool win_hat_laufwerk(const std::string& pfad);

// The Windows system folder: SystemRoot (else "C:\Windows") followed by "System32";
// "" on other systems.
std::string systemverzeichnis();
std::string systemverzeichnis(const Systemzugang& z);
// PowerShell, taskkill and Explorer at their fixed places; "" when the file is missing (and
// always off Windows).
std::string powershell();
std::string powershell(const Systemzugang& z);
std::string taskkill();
std::string taskkill(const Systemzugang& z);
std::string explorer();
std::string explorer(const Systemzugang& z);

// True when a found program may be started: the path is not empty, exists once made absolute,
// its folder is not the current working folder (unsafe too when that cannot be had), and on
// Windows it carries a drive or a share.
bool ist_sicherer_ort(const std::string& pfad);
bool ist_sicherer_ort(const std::string& pfad, const Systemzugang& z, bool windows);

// The absolute path of a program found through PATH, or no value. Empty, "." and relative
// PATH entries are never searched (on POSIX an empty entry means the current folder); on Windows
// the current folder is looked at first, as Windows does, and a hit there is refused. The lookup
// stops at the first hit: a refused hit answers no value and callers fall back to their fixed
// install locations. A name holding a path separator answers no value on POSIX.
std::optional<std::string> which_sicher(const std::string& name);
std::optional<std::string> which_sicher(const std::string& name, const Systemzugang& z, bool windows);

// The working folder for children: on Windows the system folder (else SystemRoot, else
// "C:\Windows"); elsewhere the first existing of "/usr/bin", "/bin" and "/", the current folder
// only when none exists.
std::string sicheres_arbeitsverzeichnis();
std::string sicheres_arbeitsverzeichnis(const Systemzugang& z, bool windows);

// The start settings giving a child the safe working folder (nothing when it is not a folder).
// The environment is left unset here: callers that limit the search path add their own.
Startumgebung startumgebung();
Startumgebung startumgebung(const Systemzugang& z, bool windows);

// A search path without empty, "." and relative entries, order kept.
std::string suchpfad_bereinigt(const std::string& pfad, bool windows);

// True off Windows, where starting a tool by bare name cannot reach the current folder.
bool posix_name_erlaubt();

}  // namespace quarvel

// The first-run shortcuts' own file writer: a shell-link (.lnk) file written byte by byte, used
// when neither the shell's automation object nor PowerShell produced a shortcut, and its reader,
// which checks what was written. The file carries no item list; the shell finds the target
// through the link information block (a fixed local volume, the path in the ANSI code page and in
// UTF-16). Both directions are pure and the same on every system.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarvel::einrichtung {

// A shortcut as the direct writer stores it; empty texts are left out of the file.
struct Verknuepfung {
    std::string ziel;  // the target path (UTF-8)
    std::string arbeitsordner;
    std::string argumente;
    std::string beschreibung;  // at most 250 characters are written
    std::string symbol;        // the icon file; its index is 0
};

// A file that is no shell link of the shape read here, or a shortcut that cannot be written.
struct LnkFehler : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Turns the target path into the system's ANSI code page (characters it cannot hold replaced).
using AnsiUmwandlung = std::function<std::string(const std::u16string&)>;
// ASCII kept, every other character replaced by "?": what any ANSI code page holds.
std::string nur_ascii(const std::u16string& text);

// The bytes of the shortcut's file.
std::string lnk_daten(const Verknuepfung& v, const AnsiUmwandlung& ansi = nur_ascii);
// Reads such bytes back: "ziel", then "beschreibung", "relativ", "arbeitsordner", "argumente",
// "symbol" as far as present. Raises LnkFehler on a format error.
std::map<std::string, std::string> lnk_lesen_daten(std::string_view daten);
// Reads a shortcut file; a file that cannot be read raises as well.
std::map<std::string, std::string> lnk_lesen(const std::filesystem::path& pfad);

}  // namespace quarvel::einrichtung

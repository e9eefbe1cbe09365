// The first-run shortcuts: a desktop shortcut and a "Send to" entry, created once, silently, at
// the first start on Windows; a shortcut the user deletes is not created again, and a set-up that
// failed completely is repeated at the next start. A shortcut is written by the first of three
// ways that leaves a file: the shell's own shortcut object, Windows PowerShell, and the program's
// own shell-link (.lnk) writer, whose file is read back before it counts. The shortcuts point to
// the packaged build's execution alias (or its application entry) where there is one, and carry
// a copy of the program's icon kept in the user's program folder.
//
// The .lnk writer and reader are pure and the same on every system: the file carries no item
// list; the shell finds the target through the link information block (a fixed local volume, the
// path in the ANSI code page and in UTF-16). Everything else asks the system through an `Umfeld`,
// so tests run it against an in-memory registry, a made-up environment and recorded children.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/desktop/shellreg.hpp"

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
// The first 250 UTF-16 units of a description, never ending inside a surrogate pair.
std::string beschreibung_gekuerzt(std::string_view text);

// --- the set-up ------------------------------------------------------------------------------------

inline constexpr std::string_view SCHREIBTISCH = "schreibtisch";
inline constexpr std::string_view SENDEN_AN = "senden_an";
inline constexpr std::array<std::string_view, 2> PUNKTE = {SCHREIBTISCH, SENDEN_AN};
inline constexpr std::string_view DATEINAME = "Semvora.lnk";
inline constexpr std::string_view ICONDATEI = "Semvora.ico";
inline constexpr std::string_view MERKDATEI = "einrichtung.txt";
inline constexpr std::string_view SYMBOLVERMERK = "symbol.txt";
inline constexpr std::string_view BESCHREIBUNG = "Semvora";

// A way of writing a shortcut failed (the message says how).
struct VerknuepfungFehler : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes the shortcut through the shell's own shortcut object; raises when it cannot.
using ComWeg = std::function<void(const std::filesystem::path& datei, const Verknuepfung& v)>;
// The Windows implementation (COM initialised and uninitialised on the calling thread); raises
// VerknuepfungFehler off Windows.
void com_verknuepfung_schreiben(const std::filesystem::path& datei, const Verknuepfung& v);
// The target path in the system's ANSI code page (Windows); nur_ascii elsewhere.
std::string ansi_seite(const std::u16string& text);

struct Umfeld {
    shellreg::Umfeld system;                              // Windows, registry, package, environment, runner
    std::function<std::string()> anwendungskennung;       // the package's application id, or ""
    std::function<std::filesystem::path()> icon_quelle;   // the program's icon file (may be missing)
    ComWeg com;                                           // empty: the first way fails
    AnsiUmwandlung ansi = nur_ascii;
    std::chrono::milliseconds powershell_frist{60000};
};
Umfeld umfeld_dieses_systems();

using Ergebnis = std::map<std::string, std::string>;  // point -> result word

// A folder of the user's shell folders (value name of "User Shell Folders": "Desktop", "SendTo",
// "Personal"), environment references expanded, when it names an existing folder; else empty.
std::filesystem::path sonderordner(const Umfeld& u, const std::string& wertname);
// %NAME% references replaced by the variables' values; unknown ones stay as they are.
std::string umgebung_einsetzen(const std::string& text, const Systemzugang& z);

std::filesystem::path ordner(const Umfeld& u, std::string_view punkt);
std::filesystem::path pfad(const Umfeld& u, std::string_view punkt);
bool besteht(const Umfeld& u, std::string_view punkt);
std::vector<std::string> bestand(const Umfeld& u);
// The user's program folder (memos, icon copy).
std::filesystem::path merkordner(const Umfeld& u);

std::pair<std::string, std::string> ziel_aufruf(const Umfeld& u);
std::string paketziel(const Umfeld& u);
bool im_paket(const Umfeld& u);
bool verfuegbar(const Umfeld& u);

std::filesystem::path icon_quelle(const Umfeld& u);
std::filesystem::path icon_pfad(const Umfeld& u);
std::filesystem::path icon_bereitstellen(const Umfeld& u);
bool icon_pflegen(const Umfeld& u);

Ergebnis vermerk_lesen(const Umfeld& u);
bool bereits_eingerichtet(const Umfeld& u);
bool merken(const Umfeld& u, const Ergebnis& ergebnis);
bool symbol_vermerkt(const Umfeld& u);
bool symbol_vermerken(const Umfeld& u);
void vermerk_loeschen(const Umfeld& u);

// Writes one shortcut by the first way that leaves a file; true and no reasons when written,
// else false and one reason per way tried ("<way>: <kind>: <message>" or "<way>: ohne Ausnahme").
std::pair<bool, std::vector<std::string>> schreibe_verknuepfung(const Umfeld& u, const std::filesystem::path& datei,
                                                                std::string ziel, std::string arbeitsordner,
                                                                const std::string& argumente, const std::string& symbol);

Ergebnis anlegen(const Umfeld& u, const std::vector<std::string>& punkte, const std::string& lang = "de");
Ergebnis entfernen(const Umfeld& u, const std::vector<std::string>& punkte);
Ergebnis symbol_nachtragen(const Umfeld& u);
Ergebnis selbsttaetig_einrichten(const Umfeld& u, const std::string& lang = "de");
// The reasons of the points that failed in the last `anlegen` of the process, joined by " | ".
Ergebnis gruende();

}  // namespace quarvel::einrichtung

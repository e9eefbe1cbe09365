// The Explorer entry: turns a call from the context menu ("--merken", "--vergleichen") or a bare
// document path into either an immediate end with an exit status or a window with one or both
// fields preset. A menu verb hands over one item per call, so one verb remembers the item as the
// original and the other compares an item with the remembered original; the items of one click
// that arrive in several processes are merged through a small collection file.
//
// The start-up dispatch calls `auswerten` before anything else is loaded: this module uses no
// window toolkit, no translation table and nothing of the program but the diagnostic log and the
// system layer (which tells whether the file manager has the program's entries), so that a
// remembering call returns at once (apart from the first call's collection wait). Its texts are
// German only. The explanation after the first remembering names the file manager's entry where
// the system has one, else the "--vergleichen" command.
//
// Files, in the folder `_ordner()`: "gemerkte_fassung.json" (the remembered original: "pfad" and
// "zeit"), "auswahl_sammlung.json" (the collection of one click: "zeit" and "pfade"),
// "merkhinweis.txt" (the one-time explanation was shown). The collection's read-modify-write
// runs under an exclusive lock on "auswahl_sammlung.lock", and every file is written through a
// side file and renamed into place, so that concurrent calls of one click lose no path and a
// reader never sees half a file.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::shellstart {

inline constexpr std::array<std::string_view, 10> ENDUNGEN = {".docx", ".doc", ".rtf", ".txt", ".pdf",
                                                              ".xlsx", ".xlsm", ".xls", ".ods", ".csv"};
inline constexpr double GUELTIGKEIT_SEKUNDEN = 28800.0;
inline constexpr double SAMMELFENSTER_SEKUNDEN = 0.9;
inline constexpr double _SAMMLUNG_ALTER = 3.0;

inline constexpr std::string_view GEMERKT_DATEI = "gemerkte_fassung.json";
inline constexpr std::string_view SAMMLUNG_DATEI = "auswahl_sammlung.json";
inline constexpr std::string_view SAMMLUNG_SPERRE = "auswahl_sammlung.lock";
inline constexpr std::string_view HINWEIS_DATEI = "merkhinweis.txt";

struct Ergebnis {
    enum class Art { keine, beendet, fenster };
    Art art = Art::keine;
    int status = 0;          // beendet: 0 done, 2 refused
    std::string alt;         // fenster: the original
    std::string neu;         // fenster: the revised document, may be empty
    bool sofort = false;     // fenster: start the comparison at once
};

// Evaluates the arguments after the program name. A failure that escapes (a selected file that
// vanished before its modification time was read) is for the caller to treat as "keine".
Ergebnis auswerten(const std::vector<std::string>& argv);

// Merges the calls of one click: the first call waits `wartezeit` seconds and returns the whole
// selection (its own paths when nobody joined); a call that joined a fresh collection returns
// nothing. When the collection cannot be written the call acts alone and returns its own paths.
std::optional<std::vector<std::string>> sammeln(const std::vector<std::string>& pfade,
                                                double wartezeit = SAMMELFENSTER_SEKUNDEN);

// Remembers the path (made absolute) as the original, replacing any earlier one.
void merken(const std::string& pfad);
// The remembered original when it is set, still exists and is at most 8 hours old; else "".
std::string gemerkt();
// Deletes the remembered original.
void vergessen();

// Whether the one-time explanation after the first remembering was shown (also read by the
// window's tips).
bool _hinweis_bereits_gezeigt();
// An existing folder, or an existing file with one of ENDUNGEN (any case).
bool _ist_dokument(const std::string& pfad);

// The folder of the entry's files: "Semvora" below APPDATA, else below "~/.config"; created when
// missing; the home folder when it cannot be created.
std::filesystem::path _ordner();

// A message box: information, or warning with `warnung`; with `sekunden` above 0 it closes by
// itself. Without a system message box (here) the text goes to standard output.
void _meldung(const std::string& text, const std::string& titel = "Semvora", double sekunden = 0,
              bool warnung = false);
void _fehlermeldung(const std::string& text);

// Where the message boxes go (tests record them); empty restores the default.
struct Meldung {
    std::string text;
    std::string titel;
    double sekunden = 0;
    bool warnung = false;
};
void meldungsweg_setzen(std::function<void(const Meldung&)> weg);

}  // namespace quarvel::shellstart

// The Explorer verbs' fixed data and the registry files for the Registry Editor: the file that adds
// the verbs below HKEY_CURRENT_USER, the one that removes them again, and the one that deletes the
// user's file-type choices. The packaged build needs these files because its own registry writes
// land in the package's private container; the Registry Editor runs outside it.
//
// The builders here are pure: they return the file's bytes (UTF-16LE with a byte-order mark, every
// line ended by CR LF), so they are the same on every system.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::shellreg {

inline constexpr std::string_view REG_EINTRAGEN = "Semvora_Explorer_Eintraege.reg";
inline constexpr std::string_view REG_ENTFERNEN = "Semvora_Explorer_Eintraege_entfernen.reg";
inline constexpr std::string_view REG_ZUORDNUNG_AUFHEBEN = "Semvora_Dateizuordnung_aufheben.reg";

struct Verb {
    std::string_view schluessel;  // key name below a branch
    std::string_view schalter;    // switch handed to the program
    std::string_view textschluessel;  // translation key of its label
};

inline constexpr std::array<Verb, 2> VERBEN = {{
    {"SemvoraMerken", "--merken", "shell_verb_merken"},
    {"SemvoraVergleichen", "--vergleichen", "shell_verb_vergleichen"},
}};

// The branches below HKEY_CURRENT_USER that receive the verbs, in order: one per document
// extension, then folders.
std::vector<std::string> zweige();
// The verbs a branch receives (every branch receives both).
std::vector<Verb> verben_fuer(std::string_view zweig);
// Relative path of a user's choice of program for an extension (with its dot).
std::string benutzerwahl_pfad(std::string_view endung);

// A text as a quoted registry-file string: backslashes doubled, then double quotes escaped.
std::string reg_text(std::string_view text);
// Lines (UTF-8) as a registry file: FF FE, then UTF-16LE, every line ended by CR LF.
std::string reg_datei(const std::vector<std::string>& zeilen);

// The file adding every verb key for the program at `exe`; `beschriftungen` holds the labels of
// VERBEN, in that order, in the wanted language.
std::string eintraege_datei(std::string_view exe, const std::vector<std::string>& beschriftungen);
// The file deleting every verb key.
std::string entfernen_datei();
// The file deleting the user's choice for each extension that starts with a dot and holds neither
// a backslash nor "]" (others are passed over).
std::string zuordnung_loeschdatei(const std::vector<std::string>& endungen);

// Read access to the registry the association diagnosis needs. An empty value name is the key's
// default value; `wert` answers nothing for a missing key or value and may raise on other errors
// (an extension whose choice cannot be judged is then passed over; `ohne_zuordnung` lets it reach
// the caller).
enum class Wurzel { hkcu, hkcr, hklm };
struct RegistryLesen {
    std::function<std::optional<std::string>(Wurzel, const std::string& schluessel, const std::string& name)> wert;
    std::function<bool(Wurzel, const std::string& schluessel)> existiert;
};

// Whether a programmatic id belongs to this program: by its name, else by its open command, else
// by its application id (a store package's id is opaque, so its name alone says nothing).
bool progid_ist_unser(const RegistryLesen& reg, const std::string& id);
// Whether a user's choice is orphaned: a package id ("AppX", with case) without a class key.
bool verwaist(const RegistryLesen& reg, const std::string& id);
// The open command of an id (current user first), or empty.
std::string oeffnen_befehl(const RegistryLesen& reg, const std::string& id);

// The extensions of ENDUNGEN, in order, whose user choice is this program's, respectively
// orphaned. An extension whose choice cannot be judged is passed over.
std::vector<std::string> standardzuordnungen(const RegistryLesen& reg);
std::vector<std::string> verwaiste_zuordnungen(const RegistryLesen& reg);
// The given extensions for which a double click reaches no program without asking: no user choice
// and no system association, or an id without open command.
std::vector<std::string> ohne_zuordnung(const RegistryLesen& reg, const std::vector<std::string>& endungen);

// The state of the verbs and associations for the window's Explorer-entry check.
struct Zustand {
    std::string befehl;  // the compare command this program writes, or empty
    int hkcu = 0;        // verb commands found below the current user
    int hklm = 0;        // the same below the machine
    std::optional<bool> ziel_vorhanden;  // whether the first quoted command names an existing file
    std::vector<std::string> standard;
    std::vector<std::string> ohne_zuordnung;
};

// The report from the registry view, the command template (with "{schalter}", empty without an
// executable) and a file test. A verb command counts when its default value can be read.
Zustand zustand(const RegistryLesen& reg, const std::string& vorlage,
                const std::function<bool(const std::string&)>& datei_existiert);

}  // namespace quarvel::shellreg

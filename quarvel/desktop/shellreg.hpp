// The Explorer verbs: their fixed data, their registration below HKEY_CURRENT_USER (written at
// every window start when anything differs from what was last written, self-repairing, removable
// without residue), the diagnosis of file associations that send documents to this program or to
// a vanished package, and the registry files for the Registry Editor: the file that adds the
// verbs, the one that removes them again, and the one that deletes the user's file-type choices.
// The packaged build needs these files because its own registry writes land in the package's
// private container; the Registry Editor runs outside it.
//
// The file builders and the diagnosis over `RegistryLesen` are pure (the files are UTF-16LE with
// a byte-order mark, every line ended by CR LF). The operations over an `Umfeld` ask the system
// through it, so tests run them against an in-memory registry; off Windows they give the neutral
// answers (false, 0, empty lists, the initial report).
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/plattform/registry.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"

namespace quarvel {
class JsonSettings;
}

namespace quarvel::shellreg {

using quarvel::Wurzel;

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
struct RegistryLesen {
    std::function<std::optional<std::string>(Wurzel, const std::string& schluessel, const std::string& name)> wert;
    std::function<bool(Wurzel, const std::string& schluessel)> existiert;
};
// The read view of a registry (kept alive by the caller).
RegistryLesen lesesicht(const Registry& registry);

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
// executable) and a file test. A verb command counts when its default value can be read. A list
// that cannot be read stays empty and `still` is told the place ("shellreg.zustand:...").
Zustand zustand(const RegistryLesen& reg, const std::string& vorlage,
                const std::function<bool(const std::string&)>& datei_existiert,
                const std::function<void(std::string_view ort)>& still = {});

// --- registration and the system's state ------------------------------------------------------

inline constexpr std::string_view STAND_SCHLUESSEL = "shell/stand";
inline constexpr std::string_view AUS_SCHLUESSEL = "shell/aus";

// What the operations ask of the system.
struct Umfeld {
    bool windows = IST_WINDOWS;
    std::shared_ptr<Registry> registry;
    std::function<bool()> im_paket;  // package identity; a failure counts as not packaged
    Systemzugang zugang;             // environment, file tests, the running executable
    std::string version;             // the program version, part of the stamp
};
// The running system.
Umfeld umfeld_dieses_systems();

// The running executable and the command template: the path in double quotes, " {schalter} ",
// "%1" in double quotes; two empty texts when no executable is known.
std::pair<std::string, std::string> programmbefehl(const Umfeld& u);
// The packaged build's per-user execution alias below LOCALAPPDATA, or "" when that is not set.
std::string paket_aufrufname(const Umfeld& u);

// Makes sure the 22 verb keys exist with the labels of `lang`; true when they do afterwards (and
// in the packaged build, which writes nothing). Writes nothing while the stored stamp (version,
// language, template) and the first command still match. Never raises. The registration calls
// of the process run one at a time.
bool sicherstellen(const Umfeld& u, JsonSettings* settings = nullptr, const std::string& lang = "de");
// Removes the verb keys of the current user (never the machine's) and the stored stamp; returns
// how many keys went.
int entfernen(const Umfeld& u, JsonSettings* settings = nullptr);
// Removes verb keys whose command is missing, empty or blank; returns how many went.
int unvollstaendige_entfernen(const Umfeld& u);

std::vector<std::string> standardzuordnungen(const Umfeld& u);
std::vector<std::string> verwaiste_zuordnungen(const Umfeld& u);
// Deletes the user's choice of each extension (default: those that are this program's); returns
// the extensions where that succeeded. Nothing in the packaged build, whose deletions would only
// reach its private container.
std::vector<std::string> standardzuordnungen_aufheben(const Umfeld& u,
                                                      std::optional<std::vector<std::string>> endungen = std::nullopt);
// Default: every extension of the program.
std::vector<std::string> ohne_zuordnung(const Umfeld& u, std::optional<std::vector<std::string>> endungen = std::nullopt);
Zustand zustand(const Umfeld& u);

// Writes the user-choice removal file into the folder (created when missing) and returns its
// path. Failures raise.
std::filesystem::path zuordnung_loeschdatei_schreiben(const std::vector<std::string>& endungen,
                                                      const std::filesystem::path& ordner);
// Writes the adding and the removing verb file (labels in `lang`, commands for `exe`, default the
// execution alias) into the folder; returns both paths. Failures raise, also when no program path
// is known (a file adding verbs that start nothing would be worse than none).
std::pair<std::filesystem::path, std::filesystem::path> registrierungsdateien_schreiben(
    const Umfeld& u, const std::filesystem::path& ordner, const std::string& lang = "de",
    std::optional<std::string> exe = std::nullopt);

}  // namespace quarvel::shellreg

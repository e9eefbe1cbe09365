// The desktop services the window's start-up housekeeping, its about box and its Explorer-entry
// check call: the Explorer verbs, the file-association diagnosis, the other installed editions,
// the first-run shortcuts, the update check and the package identity. Most exist only on
// Windows; `dienste_dieses_systems` gives what this system offers and the neutral answers
// elsewhere (no associations, no editions, no shortcuts, no update, not packaged). The window
// takes the record it is given, so tests hand it fakes.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarvel {
class JsonSettings;
}

namespace quarvel::desktop {

// Another installed edition of the program found as a package.
struct FremdesPaket {
    std::string name;
    std::string version;
    std::string vollname;
};

// What the Explorer verbs look like now: the command line this program writes for its compare
// verb (or empty), the number of verb command keys found per hive and whether the program file
// the first command names exists (unknown without a command).
struct Eintragszustand {
    std::string befehl;
    int hkcu = 0;
    int hklm = 0;
    std::optional<bool> ziel_vorhanden;
};

// An update manifest as the update check returns it; only "version" is read here.
using Manifest = nlohmann::json;

struct Dienste {
    // The system has the Explorer entries (Windows); elsewhere the window offers no check of them.
    bool windows = false;
    // The program updates itself here (not on Linux, not in the store build, not sandboxed);
    // elsewhere the window offers no update check.
    bool selbstaktualisierung = false;
    // Package identity of the running program.
    std::function<bool()> is_packaged;
    std::function<bool()> is_store_package;
    std::function<bool()> is_web_package;
    // Opens a file, folder or web address with the system's default program.
    std::function<bool(const std::string&)> oeffnen;
    // The user's Documents folder, or empty.
    std::function<std::filesystem::path()> dokumente_ordner;

    // Explorer verbs: make sure they exist (true when they do), remove those of the current user
    // (count removed), remove verb entries left without a command, read their state.
    std::function<bool(JsonSettings*, const std::string& lang)> sicherstellen;
    std::function<int(JsonSettings*)> entfernen;
    std::function<void()> unvollstaendige_entfernen;
    std::function<Eintragszustand()> zustand;
    // Writes the two registry files (add, remove) into the folder; returns their paths.
    std::function<std::pair<std::filesystem::path, std::filesystem::path>(const std::filesystem::path&,
                                                                          const std::string& lang)>
        registrierungsdateien_schreiben;

    // File associations: extensions whose user choice is this program, or an orphaned package;
    // removal of the user choices (returns those removed); the extensions that now open nothing
    // without a question; the registry file that deletes the user choices (returns its path).
    std::function<std::vector<std::string>()> standardzuordnungen;
    std::function<std::vector<std::string>()> verwaiste_zuordnungen;
    std::function<std::vector<std::string>(const std::vector<std::string>&)> standardzuordnungen_aufheben;
    std::function<std::vector<std::string>(const std::vector<std::string>&)> ohne_zuordnung;
    std::function<std::filesystem::path(const std::filesystem::path&, const std::vector<std::string>&)>
        zuordnung_loeschdatei_schreiben;

    // Other installed editions and the removal of one package by its full name.
    std::function<std::vector<FremdesPaket>()> fremde_pakete;
    std::function<std::vector<std::string>()> klassische_installationen;
    std::function<bool(const std::string& vollname)> paket_entfernen;

    // First-run shortcuts: point -> result word; the kept failure reasons per point; the upkeep
    // of the icon of existing shortcuts.
    std::function<std::map<std::string, std::string>(const std::string& lang)> selbsttaetig_einrichten;
    std::function<std::map<std::string, std::string>()> gruende;
    std::function<bool()> icon_pflegen;

    // Update check: a newer version's manifest or none; whether the last check reached a valid
    // signed manifest; the package's update address; the verified installer's download; its
    // start (true when it started).
    std::function<std::optional<Manifest>(const std::string& version)> check_for_update;
    std::function<bool()> letzte_pruefung_erreichbar;
    std::function<std::string(const Manifest&)> appinstaller_url;
    std::function<std::optional<std::filesystem::path>(const Manifest&)> download_installer;
    std::function<bool(const std::filesystem::path&)> launch_installer_and_exit;
};

// Where files written for the user go: the Documents folder the services name, else the home
// folder.
std::filesystem::path ablageordner(const Dienste& dienste);

// The services of this system: the Explorer verbs, the associations and the first-run shortcuts
// (neutral answers off Windows), the package identity, opening through the system, the other
// installed builds (desktop/fassungen: none off Windows) and, where the program updates itself,
// the update check (desktop/updater).
Dienste dienste_dieses_systems();

// Hands the Explorer verbs and the shortcut-icon upkeep to the operating-system layer, whose
// Windows implementation offers them. Called once at start-up.
void beim_system_anmelden();

}  // namespace quarvel::desktop

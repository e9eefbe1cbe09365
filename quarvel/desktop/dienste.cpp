/*
 * Builds the record of callables through which the window reaches the desktop, most of them thin
 * forwards to shellreg, einrichtung, fassungen, updater or the system layer. One environment
 * object is created per record and shared by the callables that need it, so the record can be
 * copied and can outlive the function that built it. The update callables are bound either to the
 * updater or to neutral answers, depending on what the system layer reports. A separate start-up
 * step hands three of the same operations to the platform layer.
 */
#include "quarvel/desktop/dienste.hpp"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "quarvel/desktop/einrichtung.hpp"
#include "quarvel/desktop/fassungen.hpp"
#include "quarvel/desktop/shellreg.hpp"
#include "quarvel/desktop/updater.hpp"
#include "quarvel/frame/paketidentitaet.hpp"
#include "quarvel/plattform/plattform.hpp"

namespace fs = std::filesystem;

namespace quarvel::desktop {

// Falls back step by step: the folder service, then HOME, then the working directory. An unset
// service, one that throws and one that returns an empty path are all treated alike, so a record
// with few services filled in still works here.
fs::path ablageordner(const Dienste& dienste) {
    fs::path ordner;
    try {
        if (dienste.dokumente_ordner) ordner = dienste.dokumente_ordner();
    } catch (const std::exception&) {
    }
    if (ordner.empty()) {
        const char* heim = std::getenv("HOME");
        ordner = heim && *heim ? fs::path(heim) : fs::current_path();
    }
    return ordner;
}

namespace {

// The user's Documents folder: on Windows as the user's shell folders name it (else in the
// profile), elsewhere "Documents" in the home folder; empty when it does not exist.
fs::path dokumente(const einrichtung::Umfeld& u) {
    std::error_code ec;
    if (u.system.windows) {
        // The shell's entry comes first because a user can move Documents, for example to another
        // drive, and the folder in the profile would then be the wrong one.
        if (fs::path o = einrichtung::sonderordner(u, "Personal"); !o.empty()) return o;
        const auto profil = gesetzt(u.system.zugang, "USERPROFILE");
        const fs::path ordner = profil ? utf8_pfad(*profil) / "Documents" : fs::path();
        // With the error code, is_directory answers false instead of throwing when the path cannot
        // be examined. The empty result then sends ablageordner on to its next choice.
        return !ordner.empty() && fs::is_directory(ordner, ec) ? ordner : fs::path();
    }
    const char* heim = std::getenv("HOME");
    const fs::path ordner = heim && *heim ? fs::path(heim) / "Documents" : fs::path();
    return !ordner.empty() && fs::is_directory(ordner, ec) ? ordner : fs::path();
}

}  // namespace

void beim_system_anmelden() {
    const auto sys = std::make_shared<const einrichtung::Umfeld>(einrichtung::umfeld_dieses_systems());
    // Starts from the set already registered and replaces three entries, so that the others keep
    // their values when the whole set is written back.
    Anbindungen a = anbindungen();
    a.kontextmenue_sicherstellen = [sys](JsonSettings* settings, const std::string& lang) {
        return shellreg::sicherstellen(sys->system, settings, lang);
    };
    a.kontextmenue_entfernen = [sys](JsonSettings* settings) { return shellreg::entfernen(sys->system, settings); };
    a.icon_pflegen = [sys] { return einrichtung::icon_pflegen(*sys); };
    anbindungen_setzen(std::move(a));
}

Dienste dienste_dieses_systems() {
    const auto sys = std::make_shared<const einrichtung::Umfeld>(einrichtung::umfeld_dieses_systems());
    // Refers into the object sys owns. The lambdas below that use reg also capture sys, although
    // their bodies do not mention it: that copy keeps the object alive after this function
    // returns. Without it reg would dangle.
    const shellreg::Umfeld& reg = sys->system;
    Dienste d;
    d.windows = reg.windows;
    d.is_packaged = [] { return quarvel::is_packaged(); };
    d.is_store_package = [] { return quarvel::is_store_package(); };
    d.is_web_package = [] { return quarvel::is_web_package(); };
    d.oeffnen = [](const std::string& ziel) { return system().datei_oeffnen(ziel); };
    d.dokumente_ordner = [sys] { return dokumente(*sys); };
    d.sicherstellen = [sys, &reg](JsonSettings* settings, const std::string& lang) {
        return shellreg::sicherstellen(reg, settings, lang);
    };
    d.entfernen = [sys, &reg](JsonSettings* settings) { return shellreg::entfernen(reg, settings); };
    d.unvollstaendige_entfernen = [sys, &reg] { shellreg::unvollstaendige_entfernen(reg); };
    d.zustand = [sys, &reg] {
        const shellreg::Zustand z = shellreg::zustand(reg);
        // Filled by position, so the order must follow the fields of Eintragszustand. The two hive
        // counts are neighbours of the same type, and swapping them would still compile.
        return Eintragszustand{z.befehl, z.hkcu, z.hklm, z.ziel_vorhanden};
    };
    d.registrierungsdateien_schreiben = [sys, &reg](const fs::path& ordner, const std::string& lang) {
        return shellreg::registrierungsdateien_schreiben(reg, ordner, lang);
    };
    d.standardzuordnungen = [sys, &reg] { return shellreg::standardzuordnungen(reg); };
    d.verwaiste_zuordnungen = [sys, &reg] { return shellreg::verwaiste_zuordnungen(reg); };
    d.standardzuordnungen_aufheben = [sys, &reg](const std::vector<std::string>& endungen) {
        return shellreg::standardzuordnungen_aufheben(reg, endungen);
    };
    d.ohne_zuordnung = [sys, &reg](const std::vector<std::string>& endungen) { return shellreg::ohne_zuordnung(reg, endungen); };
    d.zuordnung_loeschdatei_schreiben = [](const fs::path& ordner, const std::vector<std::string>& endungen) {
        // The service takes the folder first, shellreg the extensions first.
        return shellreg::zuordnung_loeschdatei_schreiben(endungen, ordner);
    };
    d.fremde_pakete = [] { return fassungen::fremde_pakete(); };
    d.klassische_installationen = [] { return fassungen::klassische_installationen(); };
    d.paket_entfernen = [](const std::string& vollname) { return fassungen::paket_entfernen(vollname); };
    d.selbsttaetig_einrichten = [sys](const std::string& lang) { return einrichtung::selbsttaetig_einrichten(*sys, lang); };
    d.gruende = [] { return einrichtung::gruende(); };
    d.icon_pflegen = [sys] { return einrichtung::icon_pflegen(*sys); };
    // The own update road exists where the system updates the program itself (not on Linux,
    // not in the store build, not sandboxed).
    bool selbst = false;
    // If the question itself throws, selbst stays false and the neutral answers below are used.
    try {
        selbst = system().selbstaktualisierung();
    } catch (const std::exception&) {
    }
    d.selbstaktualisierung = selbst;
    if (selbst) {
        // Shared by the check and the query after it, and also by copies of the record, so a check
        // made through one copy shows in the others. Being atomic, it can be read from a different
        // thread than the one checking.
        auto erreichbar = std::make_shared<std::atomic<bool>>(false);
        d.check_for_update = [erreichbar](const std::string& version) {
            // Cleared before the check so that an exception cannot leave the previous answer
            // standing: after one successful check and a second that throws, the query answers
            // false.
            erreichbar->store(false);
            updater::Pruefung p = updater::check_for_update(version);
            erreichbar->store(p.erreichbar);
            return p.manifest;
        };
        d.letzte_pruefung_erreichbar = [erreichbar] { return erreichbar->load(); };
        d.appinstaller_url = [](const Manifest& m) { return updater::appinstaller_url(m); };
        d.download_installer = [](const Manifest& m) { return updater::download_installer(m); };
        d.launch_installer_and_exit = [](const fs::path& p) { return updater::launch_installer_and_exit(p, false); };
    } else {
        // These are filled in rather than left empty because calling an empty std::function
        // throws. No manifest together with "not reached" keeps this case apart from a check that
        // succeeded and found nothing newer.
        d.check_for_update = [](const std::string&) { return std::optional<Manifest>{}; };
        d.letzte_pruefung_erreichbar = [] { return false; };
        d.appinstaller_url = [](const Manifest&) { return std::string(); };
        d.download_installer = [](const Manifest&) { return std::optional<fs::path>{}; };
        d.launch_installer_and_exit = [](const fs::path&) { return false; };
    }
    return d;
}

}  // namespace quarvel::desktop

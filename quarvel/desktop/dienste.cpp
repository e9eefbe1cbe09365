#include "quarvel/desktop/dienste.hpp"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "quarvel/desktop/fassungen.hpp"
#include "quarvel/desktop/updater.hpp"
#include "quarvel/frame/paketidentitaet.hpp"
#include "quarvel/plattform/plattform.hpp"

namespace fs = std::filesystem;

namespace quarvel::desktop {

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

Dienste dienste_dieses_systems() {
    Dienste d;
#ifdef _WIN32
    d.windows = true;
#endif
    d.is_packaged = [] { return quarvel::is_packaged(); };
    d.is_store_package = [] { return quarvel::is_store_package(); };
    d.is_web_package = [] { return quarvel::is_web_package(); };
    d.oeffnen = [](const std::string& ziel) { return system().datei_oeffnen(ziel); };
    d.dokumente_ordner = []() -> fs::path {
        const char* heim = std::getenv("HOME");
        std::error_code ec;
        const fs::path ordner = heim && *heim ? fs::path(heim) / "Documents" : fs::path();
        return !ordner.empty() && fs::is_directory(ordner, ec) ? ordner : fs::path();
    };
    d.sicherstellen = [](JsonSettings* settings, const std::string& lang) {
        return system().kontextmenue_sicherstellen(settings, lang);
    };
    d.entfernen = [](JsonSettings* settings) { return system().kontextmenue_entfernen(settings); };
    d.unvollstaendige_entfernen = [] {};
    d.zustand = [] { return Eintragszustand{}; };
    d.registrierungsdateien_schreiben = [](const fs::path&, const std::string&) -> std::pair<fs::path, fs::path> {
        throw std::runtime_error("registry files exist only on Windows");
    };
    d.standardzuordnungen = [] { return std::vector<std::string>{}; };
    d.verwaiste_zuordnungen = [] { return std::vector<std::string>{}; };
    d.standardzuordnungen_aufheben = [](const std::vector<std::string>&) { return std::vector<std::string>{}; };
    d.ohne_zuordnung = [](const std::vector<std::string>&) { return std::vector<std::string>{}; };
    d.zuordnung_loeschdatei_schreiben = [](const fs::path&, const std::vector<std::string>&) -> fs::path {
        throw std::runtime_error("registry files exist only on Windows");
    };
    d.fremde_pakete = [] { return fassungen::fremde_pakete(); };
    d.klassische_installationen = [] { return fassungen::klassische_installationen(); };
    d.paket_entfernen = [](const std::string& vollname) { return fassungen::paket_entfernen(vollname); };
    d.selbsttaetig_einrichten = [](const std::string&) { return std::map<std::string, std::string>{}; };
    d.gruende = [] { return std::map<std::string, std::string>{}; };
    d.icon_pflegen = [] { return false; };
    // The own update road exists where the system updates the program itself (not on Linux,
    // not in the store build, not sandboxed).
    bool selbst = false;
    try {
        selbst = system().selbstaktualisierung();
    } catch (const std::exception&) {
    }
    if (selbst) {
        auto erreichbar = std::make_shared<std::atomic<bool>>(false);
        d.check_for_update = [erreichbar](const std::string& version) {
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
        d.check_for_update = [](const std::string&) { return std::optional<Manifest>{}; };
        d.letzte_pruefung_erreichbar = [] { return false; };
        d.appinstaller_url = [](const Manifest&) { return std::string(); };
        d.download_installer = [](const Manifest&) { return std::optional<fs::path>{}; };
        d.launch_installer_and_exit = [](const fs::path&) { return false; };
    }
    return d;
}

}  // namespace quarvel::desktop

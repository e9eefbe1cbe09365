/*
 * Finds other builds of the program and removes a package on request. Package queries send a fixed
 * script through the environment's `powershell` function, read the JSON it prints and then narrow
 * the list by publisher id; classic installations are found by testing fixed paths. The functions
 * hold no state of their own: what they know of the system comes from the `Fassungsumgebung`
 * passed in, which `echte_fassungsumgebung` fills with the real calls. Failures inside
 * `_powershell`, the parser and the folder search are reported through `stille_ausnahme` and end
 * as a false result, an empty list or a skipped item.
 */
#include "quarvel/desktop/fassungen.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/paketidentitaet.hpp"
#include "quarvel/plattform/plattform.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"

namespace fs = std::filesystem;

namespace quarvel::fassungen {

namespace {

// Strips only these four ASCII characters. A text made of nothing else becomes empty, since the
// first loop already uses it up.
std::string getrimmt(std::string s) {
    const auto leer = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && leer(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t a = 0;
    while (a < s.size() && leer(static_cast<unsigned char>(s[a]))) ++a;
    return s.substr(a);
}

// An unset function and a throwing one both give "", the same answer as a build without package
// identity. `ort` tells the report which caller was asking.
std::string eigener_vollname(const Fassungsumgebung& u, const char* ort) {
    try {
        return u.paket_vollname ? u.paket_vollname() : std::string();
    } catch (const std::exception&) {
        stille_ausnahme(ort);
        return {};
    }
}

}  // namespace

PsErgebnis _powershell(const std::string& befehl, std::chrono::seconds frist, const Umgebung& zusatz) {
    try {
        if (!IST_WINDOWS) return {false, ""};
        const std::string programm = powershell();
        std::error_code ec;
        // The error_code overload makes a failed file test count as a missing program instead of
        // throwing.
        if (programm.empty() || !fs::is_regular_file(programm, ec)) return {false, ""};
        Kindauftrag a;
        a.programm = programm;
        a.argumente = {"-NoProfile", "-NonInteractive", "-Command", befehl};
        a.start = system().startumgebung();
        if (!zusatz.empty()) {
            // The additions need a complete environment beneath them. When the start settings
            // carry none, the system's is copied first, so the child does not run with the
            // additions alone. An addition replaces a variable of the same name.
            Umgebung umgebung = a.start.umgebung ? *a.start.umgebung : echter_systemzugang().umgebung();
            for (const auto& [name, wert] : zusatz) umgebung[name] = wert;
            a.start.umgebung = std::move(umgebung);
        }
        a.frist = frist;
        a.binden = true;
        a.ohne_fenster = true;
        const Kindergebnis e = kind_ausfuehren(a);
        // Caught by the handler below, so a timeout is reported like any other failure and gives
        // (false, "") without partial output.
        if (e.frist_ueberschritten) throw std::runtime_error("Zeitlimit ueberschritten");
        std::string ausgabe = getrimmt(text::to_utf8(text::from_utf8(e.ausgabe)));
        if (e.exit_code != 0) {
            log_note("fassungen._powershell",
                     "Rueckgabe " + std::to_string(e.exit_code) + ": " + text::to_utf8(text::from_utf8(e.fehlerausgabe.substr(0, 300))));
            // Unlike the other failures, a non-zero exit code still hands back what the script
            // printed.
            return {false, ausgabe};
        }
        return {true, ausgabe};
    } catch (const std::exception&) {
        stille_ausnahme("fassungen._powershell");
        return {false, ""};
    }
}

Fassungsumgebung echte_fassungsumgebung() {
    Fassungsumgebung u;
    u.windows = IST_WINDOWS;
    u.powershell = [](const std::string& befehl, std::chrono::seconds frist, const Umgebung& zusatz) {
        return _powershell(befehl, frist, zusatz);
    };
    u.paket_vollname = [] { return quarvel::paket_vollname(); };
    u.umgebungsvariable = [](const std::string& name) -> std::optional<std::string> {
        const char* w = std::getenv(name.c_str());
        // A variable set to an empty text counts as unset.
        return w && *w ? std::optional<std::string>(w) : std::nullopt;
    };
    // This overload throws when the test itself fails; `klassische_installationen` catches that
    // for each place.
    u.ist_datei = [](const std::string& pfad) { return fs::is_regular_file(utf8_pfad(pfad)); };
    std::string_view rest = PAKET_HERAUSGEBER;
    // Cuts one piece per round and drops blank ones: "a, b,,c" gives a, b and c. Without a further
    // comma the piece is the whole remainder, and emptying `rest` ends the loop.
    while (!rest.empty()) {
        const std::size_t komma = rest.find(',');
        const std::string teil = getrimmt(std::string(rest.substr(0, komma)));
        if (!teil.empty()) u.herausgeber.push_back(teil);
        rest = komma == std::string_view::npos ? std::string_view() : rest.substr(komma + 1);
    }
    return u;
}

std::string herausgeber_von(const std::string& vollname) {
    const std::size_t strich = vollname.rfind('_');
    return strich == std::string::npos ? std::string() : vollname.substr(strich + 1);
}

std::vector<Paket> pakete_lesen(const std::string& ausgabe) {
    std::vector<Paket> pakete;
    // No matching package means no output at all. Returning here keeps that ordinary case from
    // being reported as a parse error.
    if (getrimmt(ausgabe).empty()) return pakete;
    nlohmann::json daten;
    try {
        daten = nlohmann::json::parse(ausgabe);
    } catch (const std::exception&) {
        stille_ausnahme("fassungen.installierte_pakete:json");
        return pakete;
    }
    // ConvertTo-Json prints a single package as a bare object, so it is wrapped to let one loop
    // serve both shapes.
    if (daten.is_object()) daten = nlohmann::json::array({daten});
    if (!daten.is_array()) return pakete;
    for (const nlohmann::json& eintrag : daten) {
        // The try sits inside the loop so that one bad entry does not cost the others.
        try {
            if (!eintrag.is_object() || !eintrag.contains("Name")) continue;
            // A missing or null field becomes "", and a value that is no string keeps its JSON
            // text: the number 3 becomes "3". An entry whose "Name" is null is therefore dropped
            // by the test on `p.name`.
            const auto text = [&](const char* schluessel) {
                const auto it = eintrag.find(schluessel);
                if (it == eintrag.end() || it->is_null()) return std::string();
                return it->is_string() ? it->get<std::string>() : it->dump();
            };
            Paket p{text("Name"), text("Version"), text("PackageFullName")};
            if (!p.name.empty()) pakete.push_back(std::move(p));
        } catch (const std::exception&) {
            stille_ausnahme("fassungen.installierte_pakete:eintrag");
        }
    }
    return pakete;
}

std::vector<Paket> installierte_pakete(const Fassungsumgebung& u) {
    if (!u.windows || !u.powershell) return {};
    // The script switches the console to UTF-8 first because `_powershell` decodes the captured
    // output as UTF-8; names outside ASCII would otherwise be garbled.
    const std::string befehl = "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8; Get-AppxPackage -Name '" +
                               std::string(_SUCHMUSTER) +
                               "' | Select-Object Name, Version, PackageFullName | ConvertTo-Json";
    const auto [erfolg, ausgabe] = u.powershell(befehl, _FRIST, {});
    if (!erfolg || ausgabe.empty()) return {};
    return pakete_lesen(ausgabe);
}

std::vector<Paket> fremde_pakete(const Fassungsumgebung& u) {
    const std::string eigen = eigener_vollname(u, "fassungen.fremde_pakete:eigen");
    std::vector<std::string> herausgeber = u.herausgeber;
    // Added to a local copy, so the caller's environment stays unchanged. With no configured ids
    // and no package identity the list is empty and no package qualifies.
    if (const std::string id = herausgeber_von(eigen); !id.empty()) herausgeber.push_back(id);
    std::vector<Paket> fremde;
    for (Paket& p : installierte_pakete(u)) {
        if (!eigen.empty() && p.vollname == eigen) continue;
        const std::string id = herausgeber_von(p.vollname);
        // The comparison is exact, including case. The search pattern matches by package name
        // only, so this test is what keeps out another publisher's package with a similar name.
        if (id.empty() || std::find(herausgeber.begin(), herausgeber.end(), id) == herausgeber.end()) continue;
        fremde.push_back(std::move(p));
    }
    return fremde;
}

std::vector<std::string> klassische_installationen(const Fassungsumgebung& u) {
    std::vector<std::string> gefunden;
    if (!u.windows || !u.umgebungsvariable || !u.ist_datei) return gefunden;
    const std::pair<const char*, const char*> orte[] = {
        {"ProgramFiles", ""}, {"ProgramFiles(x86)", ""}, {"LOCALAPPDATA", "Programs\\"}};
    for (const auto& [variable, unter] : orte) {
        // Guarded per place, so a failing lookup or file test still lets the remaining folders be
        // searched.
        try {
            const auto wurzel = u.umgebungsvariable(variable);
            if (!wurzel || wurzel->empty()) continue;
            std::string pfad = *wurzel;
            // Avoids a doubled separator: "C:\Program Files" and "C:\Program Files\" both lead to
            // "C:\Program Files\Semvora\Semvora.exe". `back()` is valid because empty roots were
            // skipped above.
            if (pfad.back() != '\\' && pfad.back() != '/') pfad += '\\';
            pfad += std::string(unter) + "Semvora\\Semvora.exe";
            if (u.ist_datei(pfad)) gefunden.push_back(pfad);
        } catch (const std::exception&) {
            stille_ausnahme("fassungen.klassische_installationen");
        }
    }
    return gefunden;
}

bool paket_entfernen(const std::string& vollname, const Fassungsumgebung& u) {
    if (vollname.empty() || !u.powershell) return false;
    // The own name is asked for again at the moment of removal rather than taken from an earlier
    // listing.
    if (vollname == eigener_vollname(u, "fassungen.paket_entfernen:eigen")) {
        log_note("fassungen.paket_entfernen", "verweigert: die laufende Fassung wird nicht entfernt");
        return false;
    }
    // The script refers to the name only through the environment variable, so quotes or semicolons
    // in it are not parsed as PowerShell. Removal gets its own, longer time limit than the
    // queries.
    const std::string befehl = "Remove-AppxPackage -Package $env:" + std::string(WERT_VARIABLE);
    const bool erfolg = u.powershell(befehl, ENTFERNEN_FRIST, {{std::string(WERT_VARIABLE), vollname}}).first;
    log_note("fassungen.paket_entfernen", vollname + ": " + (erfolg ? "entfernt" : "misslungen"));
    return erfolg;
}

}  // namespace quarvel::fassungen

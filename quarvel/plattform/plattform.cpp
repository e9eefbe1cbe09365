/*
 * Supplies the base-class answers of the operating-system layer and keeps its process-wide state:
 * the registered services and the current implementation, each behind its own mutex. Callers reach
 * the implementation through system(), which creates one on demand, while setzen() swaps in
 * another. Base operations either give a neutral value or throw through fehlt(), so an
 * implementation that forgets a required override is noticed at the first call and not at compile
 * time.
 */
#include "quarvel/plattform/plattform.hpp"

#include <mutex>

#include "quarvel/plattform/regeln.hpp"

namespace quarvel {

namespace {

std::mutex g_anbindungen_sperre;
Anbindungen g_anbindungen;

std::mutex g_system_sperre;
std::shared_ptr<Plattform> g_system;
// Replaced implementations stay alive, so a reference handed out earlier never dangles.
std::vector<std::shared_ptr<Plattform>> g_abgeloest;

// Being [[noreturn]], it lets the required operations below have a non-void result type without a
// return statement. The operation name ends up in the exception text.
[[noreturn]] void fehlt(const char* operation) {
    throw NichtUmgesetzt(std::string("Betriebssystemschicht ohne Umsetzung von ") + operation);
}

}  // namespace

void anbindungen_setzen(Anbindungen anbindungen) {
    std::lock_guard<std::mutex> l(g_anbindungen_sperre);
    g_anbindungen = std::move(anbindungen);
}

// Hands out a copy made under the lock, so the caller runs the registered functions with the mutex
// released. A later anbindungen_setzen() does not change a copy already taken.
Anbindungen anbindungen() {
    std::lock_guard<std::mutex> l(g_anbindungen_sperre);
    return g_anbindungen;
}

std::string Plattform::kennung() const { fehlt("kennung"); }
std::string Plattform::anzeigename() const { fehlt("anzeigename"); }
bool Plattform::verknuepfungen_pflegen(JsonSettings*, const std::string&) const { return false; }
bool Plattform::kontextmenue_sicherstellen(JsonSettings*, const std::string&) const { return false; }
int Plattform::kontextmenue_entfernen(JsonSettings*) const { return 0; }
std::string Plattform::kontextmenue_name() const { return ""; }
FensterEinstellungen Plattform::no_window_kwargs() const { return {}; }
bool Plattform::an_lebenszeit_binden(const Kindprozess&) const { return false; }
std::optional<std::string> Plattform::which_sicher(const std::string&) const { fehlt("which_sicher"); }
std::string Plattform::sicheres_arbeitsverzeichnis() const { fehlt("sicheres_arbeitsverzeichnis"); }
// Only the environment is filled in here; the base leaves the working folder untouched.
Startumgebung Plattform::startumgebung() const {
    Startumgebung s;
    s.umgebung = z_.umgebung();
    return s;
}
std::string Plattform::datenordner() const { fehlt("datenordner"); }
std::string Plattform::protokollordner() const { fehlt("protokollordner"); }
bool Plattform::datei_oeffnen(const std::string&) const { fehlt("datei_oeffnen"); }
bool Plattform::im_dateiverwalter_zeigen(const std::string&) const { fehlt("im_dateiverwalter_zeigen"); }
std::vector<std::string> Plattform::schriftordner() const { return {}; }
std::vector<Schriftsatz> Plattform::ersatzschriften(const std::string&) const { return {}; }
std::vector<std::string> Plattform::werkzeugorte(const std::string&) const { return {}; }
std::string Plattform::aktualisierungspfad() const { return "/semvora/update/latest.json"; }
bool Plattform::geheim_ablegen(const std::string&, const std::string&) const { return false; }
std::optional<std::string> Plattform::geheim_holen(const std::string&) const { return std::nullopt; }
std::string Plattform::ocr_maschine() const { return "tesseract"; }
bool Plattform::doc_umwandlung_moeglich() const { return false; }
bool Plattform::doc_nach_docx(const std::string&, const std::string&, double) const { return false; }
bool Plattform::selbstaktualisierung() const { return false; }
bool Plattform::sandkasten() const { return false; }
bool Plattform::benannten_mutex_halten(const std::string&) const { return false; }
bool Plattform::anwendungs_id_setzen(const std::string&) const { return false; }
bool Plattform::fehlermeldung_zeigen(const std::string&, const std::string&) const { return false; }

// The lock covers both the test and the creation, so concurrent first calls get the same object.
// The returned reference is used after the lock is released, which works because setzen() keeps
// replaced objects alive.
Plattform& system() {
    std::lock_guard<std::mutex> l(g_system_sperre);
    if (!g_system) {
#if defined(__APPLE__)
        g_system = std::make_shared<MacOS>();
#elif defined(__linux__)
        g_system = std::make_shared<Linux>();
#else
        g_system = std::make_shared<Windows>();
#endif
    }
    return *g_system;
}

// The old pointer is stored before it is overwritten, so its object outlives the swap. Passing
// null empties g_system, and the next system() call creates the default for this platform again.
void setzen(std::shared_ptr<Plattform> eigene) {
    std::lock_guard<std::mutex> l(g_system_sperre);
    if (g_system) g_abgeloest.push_back(g_system);
    g_system = std::move(eigene);
}

std::filesystem::path eigenes_programm() { return utf8_pfad(echter_systemzugang().eigenes_programm()); }

}  // namespace quarvel

// The operating-system layer: everything that differs between Windows, macOS and Linux behind one
// interface. The rest of the program asks `system()` for the running system's implementation and
// calls its operations without knowing which system it is.
//
// Every operation fails soft: a missing or failing capability gives the neutral answer (false, 0,
// an empty text or list, no value) and the program carries on. The eight operations marked
// "required" have no answer in the base class, which throws `NichtUmgesetzt` for them.
//
// The implementations keep their decision rules over an injected `Systemzugang` (environment,
// file tests, tool runner), so the Windows and macOS rules are tested on any system; only the few
// real system calls are compiled per system.
//
// The layer links nothing above base. What it needs of the frame (the diagnostic log, work
// folders) comes through rahmen.hpp, the services of later subsystems through Anbindungen; both
// are filled at start-up.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/error.hpp"
#include "quarvel/plattform/procutil.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"

namespace quarvel {

class JsonSettings;

inline constexpr std::string_view KENNUNG_WINDOWS = "windows";
inline constexpr std::string_view KENNUNG_MACOS = "macos";
inline constexpr std::string_view KENNUNG_LINUX = "linux";

// The 26 operations, in the order of the interface.
inline constexpr std::array<std::string_view, 26> SCHNITTSTELLE = {
    "kennung", "anzeigename", "verknuepfungen_pflegen", "kontextmenue_sicherstellen", "kontextmenue_entfernen",
    "kontextmenue_name", "no_window_kwargs", "an_lebenszeit_binden", "which_sicher", "sicheres_arbeitsverzeichnis",
    "startumgebung", "datenordner", "protokollordner", "datei_oeffnen", "im_dateiverwalter_zeigen",
    "schriftordner", "ersatzschriften", "werkzeugorte", "aktualisierungspfad", "geheim_ablegen",
    "geheim_holen", "ocr_maschine", "doc_umwandlung_moeglich", "doc_nach_docx", "selbstaktualisierung",
    "sandkasten"};

// An operation the base class has no answer for was called on an implementation lacking it.
class NichtUmgesetzt : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "NichtUmgesetzt"; }
};

// One substitute font family: face key ("" regular, "-Bold", "-Italic", "-BoldItalic") to the
// font file name.
using Schriftsatz = std::map<std::string, std::string>;

// Services of later subsystems that some implementations hand over to. They are registered at
// start-up by the subsystems that own them; an unregistered service gives the neutral answer.
struct Anbindungen {
    // Explorer verbs of the desktop integration (Windows).
    std::function<bool(JsonSettings*, const std::string&)> kontextmenue_sicherstellen;
    std::function<int(JsonSettings*)> kontextmenue_entfernen;
    // Shortcut-icon upkeep of the desktop integration (Windows).
    std::function<bool()> icon_pflegen;
    // Whether the Word job component is part of the build (Windows DOC conversion).
    bool word_auftrag_vorhanden = false;
    // Availability of the Vision text recognition adapter (macOS).
    std::function<bool()> vision_verfuegbar;
};
void anbindungen_setzen(Anbindungen anbindungen);
Anbindungen anbindungen();

class Plattform {
public:
    virtual ~Plattform() = default;

    virtual std::string kennung() const;                                                       // required
    virtual std::string anzeigename() const;                                                   // required
    virtual bool verknuepfungen_pflegen(JsonSettings* settings, const std::string& lang = "de") const;
    virtual bool kontextmenue_sicherstellen(JsonSettings* settings, const std::string& lang = "de") const;
    virtual int kontextmenue_entfernen(JsonSettings* settings) const;
    virtual std::string kontextmenue_name() const;
    virtual FensterEinstellungen no_window_kwargs() const;
    virtual bool an_lebenszeit_binden(const Kindprozess& proc) const;
    virtual std::optional<std::string> which_sicher(const std::string& name) const;           // required
    virtual std::string sicheres_arbeitsverzeichnis() const;                                   // required
    // The base answers a copy of the process environment; implementations add the working
    // folder (Windows, Linux) or limit the search path (macOS, Linux).
    virtual Startumgebung startumgebung() const;
    virtual std::string datenordner() const;                                                   // required
    virtual std::string protokollordner() const;                                               // required
    virtual bool datei_oeffnen(const std::string& pfad) const;                                 // required
    virtual bool im_dateiverwalter_zeigen(const std::string& pfad) const;                      // required
    virtual std::vector<std::string> schriftordner() const;
    // Ordered candidate sets; "serif" gives serif families, any other value sans families.
    virtual std::vector<Schriftsatz> ersatzschriften(const std::string& art) const;
    // Usual full paths of a tool (name without regard to case; "soffice" and "libreoffice" are
    // LibreOffice), in order of preference; the caller checks which exist.
    virtual std::vector<std::string> werkzeugorte(const std::string& name) const;
    virtual std::string aktualisierungspfad() const;
    virtual bool geheim_ablegen(const std::string& name, const std::string& wert) const;
    virtual std::optional<std::string> geheim_holen(const std::string& name) const;
    virtual std::string ocr_maschine() const;
    virtual bool doc_umwandlung_moeglich() const;
    virtual bool doc_nach_docx(const std::string& quelle, const std::string& ziel, double frist = 120.0) const;
    virtual bool selbstaktualisierung() const;
    virtual bool sandkasten() const;

    // The window process's start. Only Windows has these services; elsewhere nothing happens and
    // the answer is false. A named mutex held (not initially owned) until the process ends, so it
    // exists exactly while a window process runs; the process's explicit application user model
    // id (its task-bar button and icon); the system's message box without an owner window, with
    // the error icon and one OK button (false where it cannot be shown).
    virtual bool benannten_mutex_halten(const std::string& name) const;
    virtual bool anwendungs_id_setzen(const std::string& id) const;
    virtual bool fehlermeldung_zeigen(const std::string& titel, const std::string& text) const;

protected:
    explicit Plattform(const Systemzugang& zugang) : z_(zugang) {}
    Plattform() : z_(echter_systemzugang()) {}
    const Systemzugang& zugang() const { return z_; }

private:
    Systemzugang z_;
};

class Windows : public Plattform {
public:
    Windows() = default;
    explicit Windows(const Systemzugang& zugang) : Plattform(zugang) {}
    std::string kennung() const override;
    std::string anzeigename() const override;
    bool verknuepfungen_pflegen(JsonSettings* settings, const std::string& lang) const override;
    bool kontextmenue_sicherstellen(JsonSettings* settings, const std::string& lang) const override;
    int kontextmenue_entfernen(JsonSettings* settings) const override;
    std::string kontextmenue_name() const override;
    FensterEinstellungen no_window_kwargs() const override;
    bool an_lebenszeit_binden(const Kindprozess& proc) const override;
    std::optional<std::string> which_sicher(const std::string& name) const override;
    std::string sicheres_arbeitsverzeichnis() const override;
    Startumgebung startumgebung() const override;
    std::string datenordner() const override;
    std::string protokollordner() const override;
    bool datei_oeffnen(const std::string& pfad) const override;
    bool im_dateiverwalter_zeigen(const std::string& pfad) const override;
    std::vector<std::string> schriftordner() const override;
    std::vector<Schriftsatz> ersatzschriften(const std::string& art) const override;
    std::vector<std::string> werkzeugorte(const std::string& name) const override;
    std::string aktualisierungspfad() const override;
    bool geheim_ablegen(const std::string& name, const std::string& wert) const override;
    std::optional<std::string> geheim_holen(const std::string& name) const override;
    std::string ocr_maschine() const override;
    bool doc_umwandlung_moeglich() const override;
    bool doc_nach_docx(const std::string& quelle, const std::string& ziel, double frist) const override;
    bool selbstaktualisierung() const override;
    bool sandkasten() const override;
    bool benannten_mutex_halten(const std::string& name) const override;
    bool anwendungs_id_setzen(const std::string& id) const override;
    bool fehlermeldung_zeigen(const std::string& titel, const std::string& text) const override;
};

class MacOS : public Plattform {
public:
    static constexpr std::array<std::string_view, 7> SICHERE_ORTE = {
        "/usr/bin", "/bin", "/usr/sbin", "/sbin", "/usr/local/bin", "/opt/homebrew/bin", "/Applications"};
    static constexpr std::array<std::string_view, 2> DIENSTE = {"Semvora Merken.workflow",
                                                                "Semvora Vergleichen.workflow"};
    static constexpr std::string_view DIENST = "Semvora";

    MacOS() = default;
    explicit MacOS(const Systemzugang& zugang, std::optional<std::string> dienste_quelle = std::nullopt)
        : Plattform(zugang), dienste_quelle_(std::move(dienste_quelle)) {}
    std::string kennung() const override;
    std::string anzeigename() const override;
    bool verknuepfungen_pflegen(JsonSettings* settings, const std::string& lang) const override;
    bool kontextmenue_sicherstellen(JsonSettings* settings, const std::string& lang) const override;
    int kontextmenue_entfernen(JsonSettings* settings) const override;
    std::string kontextmenue_name() const override;
    FensterEinstellungen no_window_kwargs() const override;
    bool an_lebenszeit_binden(const Kindprozess& proc) const override;
    std::optional<std::string> which_sicher(const std::string& name) const override;
    std::string sicheres_arbeitsverzeichnis() const override;
    Startumgebung startumgebung() const override;
    std::string datenordner() const override;
    std::string protokollordner() const override;
    bool datei_oeffnen(const std::string& pfad) const override;
    bool im_dateiverwalter_zeigen(const std::string& pfad) const override;
    std::vector<std::string> schriftordner() const override;
    std::vector<Schriftsatz> ersatzschriften(const std::string& art) const override;
    std::vector<std::string> werkzeugorte(const std::string& name) const override;
    std::string aktualisierungspfad() const override;
    bool geheim_ablegen(const std::string& name, const std::string& wert) const override;
    std::optional<std::string> geheim_holen(const std::string& name) const override;
    std::string ocr_maschine() const override;
    bool doc_umwandlung_moeglich() const override;
    bool doc_nach_docx(const std::string& quelle, const std::string& ziel, double frist) const override;
    bool selbstaktualisierung() const override;
    bool sandkasten() const override;

    // The folder holding the two service workflows in the program's resources, or "" when none.
    std::string dienste_quelle() const;

private:
    std::string tool(const char* name, const char* ersatz) const;
    std::optional<std::string> dienste_quelle_;
};

// Linux: folders after the XDG conventions, fonts from the system font folders, LibreOffice and
// Tesseract at their Debian paths, xdg-open; neutral answers where Linux has no such service
// (context menu, shortcuts, secret store, self-update, sandbox).
class Linux : public Plattform {
public:
    Linux() = default;
    explicit Linux(const Systemzugang& zugang) : Plattform(zugang) {}
    std::string kennung() const override;
    std::string anzeigename() const override;
    bool an_lebenszeit_binden(const Kindprozess& proc) const override;
    std::optional<std::string> which_sicher(const std::string& name) const override;
    std::string sicheres_arbeitsverzeichnis() const override;
    Startumgebung startumgebung() const override;
    std::string datenordner() const override;
    std::string protokollordner() const override;
    bool datei_oeffnen(const std::string& pfad) const override;
    bool im_dateiverwalter_zeigen(const std::string& pfad) const override;
    std::vector<std::string> schriftordner() const override;
    std::vector<Schriftsatz> ersatzschriften(const std::string& art) const override;
    std::vector<std::string> werkzeugorte(const std::string& name) const override;
    bool doc_umwandlung_moeglich() const override;
    bool doc_nach_docx(const std::string& quelle, const std::string& ziel, double frist) const override;
};

// The process-wide implementation of the running system (MacOS on macOS, Linux on Linux, Windows
// everywhere else), created on the first call and kept. Not locked: two first calls at once may
// each create one, which is harmless since implementations keep no state.
Plattform& system();
// Replaces the process-wide implementation; with no value the next system() chooses again.
void setzen(std::shared_ptr<Plattform> eigene = nullptr);

// The program's own executable (for the Word job child and the survey children), empty when it
// cannot be found.
std::filesystem::path eigenes_programm();

// The thin DPAPI calls of the Windows layer (current user, no prompt, description "Semvora");
// no value off Windows and on any failure.
std::optional<std::string> dpapi_schuetzen(const std::string& bytes);
std::optional<std::string> dpapi_entschuetzen(const std::string& blob);

}  // namespace quarvel

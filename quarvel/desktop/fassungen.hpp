// Other installed builds of the program beside the running one: the user's packages of the
// product (store package, web-site package) and classic installations at their known folders.
// The window offers, with the user's consent, to remove a foreign package; a classic installation
// is only named. The package list comes from Windows PowerShell in the user's scope.
//
// Everything that touches the system goes through `Fassungsumgebung`, so the rules are tested on
// any system with fakes; `echte_fassungsumgebung()` is the running system (neutral off Windows).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/desktop/dienste.hpp"
#include "quarvel/plattform/procutil.hpp"

namespace quarvel::fassungen {

using Paket = desktop::FremdesPaket;

inline constexpr std::string_view _SUCHMUSTER = "*Semvora*";
inline constexpr std::chrono::seconds _FRIST{30};
inline constexpr std::chrono::seconds ENTFERNEN_FRIST{120};
// The environment variable that hands a value to a fixed PowerShell script: values never become
// part of the script text.
inline constexpr std::string_view WERT_VARIABLE = "SEMVORA_WERT";

#ifndef SEMVORA_PAKET_HERAUSGEBER
#define SEMVORA_PAKET_HERAUSGEBER ""
#endif
// The publisher ids (the last part of a package full name) of the product's own packages, as a
// build setting separated by ",". The running package's own publisher id always counts.
inline constexpr std::string_view PAKET_HERAUSGEBER = SEMVORA_PAKET_HERAUSGEBER;

// Result of one PowerShell run: success and the trimmed standard output.
using PsErgebnis = std::pair<bool, std::string>;

struct Fassungsumgebung {
    bool windows = false;
    // Runs a fixed PowerShell script with extra environment variables and a time limit.
    std::function<PsErgebnis(const std::string& befehl, std::chrono::seconds frist, const Umgebung& zusatz)>
        powershell;
    // The running build's package full name ("" without package identity); may throw.
    std::function<std::string()> paket_vollname;
    std::function<std::optional<std::string>(const std::string& name)> umgebungsvariable;
    // Whether the path names an existing file; may throw.
    std::function<bool(const std::string& pfad)> ist_datei;
    // The product's package publisher ids (besides the running package's own).
    std::vector<std::string> herausgeber;
};

// The running system's: Windows PowerShell by absolute path from the system folder, no profile,
// non-interactive, without console window, in the safe working folder, bound to the program's
// lifetime; (false, "") off Windows and whenever it is missing.
Fassungsumgebung echte_fassungsumgebung();

// Runs one PowerShell command the running system's way (see above).
PsErgebnis _powershell(const std::string& befehl, std::chrono::seconds frist = _FRIST, const Umgebung& zusatz = {});

// The publisher id of a package full name (the part after its last "_"), "" when there is none.
std::string herausgeber_von(const std::string& vollname);

// Parses the package list PowerShell printed (one object or an array of them); malformed entries
// and entries without "Name" are passed over, unparsable output gives an empty list.
std::vector<Paket> pakete_lesen(const std::string& ausgabe);

std::vector<Paket> installierte_pakete(const Fassungsumgebung& u = echte_fassungsumgebung());
// The installed packages other than the running build whose publisher id is one of the
// product's: only those may be offered for removal.
std::vector<Paket> fremde_pakete(const Fassungsumgebung& u = echte_fassungsumgebung());
std::vector<std::string> klassische_installationen(const Fassungsumgebung& u = echte_fassungsumgebung());
// Removes the package with that full name; never the running build. Called only after the user
// agreed.
bool paket_entfernen(const std::string& vollname, const Fassungsumgebung& u = echte_fassungsumgebung());

}  // namespace quarvel::fassungen

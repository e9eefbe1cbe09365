// The folder of language models Tesseract is pointed at, kept complete without any action of the
// user: the models shipped with the program when they are all there; else a writable working
// folder that collects the shipped models and those of the system's Tesseract. A model still
// missing is downloaded only when the user or the administrator allows it, only into a writable
// folder, only when the file has exactly the reference digest stored for it, and within size and
// time limits. Without permission nothing is fetched; a document's content is never sent.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarvel::ocr::sprachdaten {

struct Modell {
    std::string_view code;      // program language code ("" for the extra model)
    std::string_view name;      // model name, file name before ".traineddata"
    std::string_view variante;  // "best" or "fast"
};

inline constexpr std::array<Modell, 10> MODELLE{{{"de", "deu", "best"},
                                                {"en", "eng", "best"},
                                                {"fr", "fra", "best"},
                                                {"es", "spa", "best"},
                                                {"pt", "por", "best"},
                                                {"pl", "pol", "best"},
                                                {"it", "ita", "fast"},
                                                {"nl", "nld", "fast"},
                                                {"tr", "tur", "fast"},
                                                {"hr", "hrv", "best"}}};
inline constexpr Modell ZUSATZ{"", "osd", "fast"};

inline constexpr long _TIMEOUT_VERBINDUNG = 20;   // seconds for connecting and for every read
inline constexpr long _TIMEOUT_GESAMT = 180;      // seconds for the whole transfer
inline constexpr long long _HOECHSTGROESSE = 125829120;  // 120 MiB
inline constexpr long long _MINDESTGROESSE = 100000;

// The eleven required model names: the ten in table order, then osd.
std::vector<std::string> alle_namen();

// The folder Tesseract is pointed at: the shipped folder when complete, else the working folder
// (filled from the shipped and the system folder on the first question), else the shipped folder
// or an empty path. Decided once per process (until a download pass); never downloads.
std::filesystem::path verzeichnis();
// (model name, variant) of every requested language (all ten when none given) whose model is
// missing from verzeichnis(), in order, then osd when missing; unknown codes are ignored.
std::vector<std::pair<std::string, std::string>> fehlende(const std::vector<std::string>& sprachen = {});
// True when afterwards no model requested (and osd) is missing. Each missing model is attempted
// at most once per process: without a writable folder or without permission the open models are
// noted as attempted (without permission with one log note) and false comes back; with
// permission `melde` receives the names about to be fetched and each is downloaded.
bool sicherstellen(const std::vector<std::string>& sprachen,
                   const std::function<void(const std::string&)>& melde = nullptr);
// Whether downloading is allowed (administrator value, else the user setting; off by default).
bool bezug_erlaubt();
// A summary for diagnostics: verzeichnis, mitgeliefert, vorhanden (sorted), fehlend.
nlohmann::json zustand();
// The working folder "Semvora/tessdata" under LOCALAPPDATA, else APPDATA, else ".config" in the
// home folder (created owner-only), else ".semvora_tessdata" in the home folder; empty when none
// can be made.
std::filesystem::path arbeitsverzeichnis();
// The shipped model folder, or an empty path.
std::filesystem::path _mitgeliefert();
// The model folder the system's Tesseract names in its language list, or nothing.
std::optional<std::filesystem::path> _systemverzeichnis();
// Raised after every download pass: users of the installed-language list ask Tesseract anew.
int stand();

// One download into the folder: refused without a reference digest (log note), rejected when the
// transfer passes the size or time limit, is smaller than the least size or has another digest;
// a rejected or failed download leaves no file behind and never replaces an existing model.
bool _laden(const std::string& name, const std::string& variante, const std::filesystem::path& ordner);

// Tests: forget the decided folder and the attempted models; take models from another base
// address ("file://" bases are accepted only here).
void _zuruecksetzen();
void _bezugsquelle_festlegen(std::optional<std::string> basis);

}  // namespace quarvel::ocr::sprachdaten

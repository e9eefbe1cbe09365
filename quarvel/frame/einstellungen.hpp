// The per-user settings store, the administrator file and the protection of secrets.
//
// Settings live in one flat JSON object ("semvora_settings.json", keys grouped by "/"), read once
// per store and rewritten whole on every change: first into a side file of this writer alone
// (created exclusively, ".<pid>-<random>.neu" appended), flushed to disk, then renamed over the
// old file, so the file on disk is always either the old or a new mapping in full, whatever
// other processes write at the same time. A damaged settings file is kept beside it as
// "<name>.defekt-<date and time>" and noted in the diagnostic log before it is replaced. Every
// operation holds the store's re-entrant lock; none raises.
//
// JSON from outside the program (settings, administrator file, certificates) is read with a
// limit on its nesting, so that no crafted file can exhaust the stack of a later step.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarvel/base/error.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"

namespace quarvel {

using Einstellungswert = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// The deepest nesting of arrays and objects accepted in JSON from outside the program.
inline constexpr int JSON_TIEFE_MAX = 64;

// JSON nested deeper than the limit.
class JsonZuTief : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "JsonZuTief"; }
};

// The JSON text with at most tiefe levels of arrays and objects. Throws JsonZuTief beyond that
// and nlohmann::json::parse_error for text that is no JSON.
Einstellungswert json_lesen(std::string_view text, int tiefe = JSON_TIEFE_MAX);

// What a store found when it read its file.
enum class Lesezustand { fehlt, gelesen, unlesbar };

// The type a value is read as: none (as stored), truth value, whole number, decimal number, text.
enum class Einstellungstyp { keiner, wahrheit, ganzzahl, kommazahl, text };

class JsonSettings {
public:
    // A store on the given file, or on the default settings file.
    explicit JsonSettings(std::optional<std::filesystem::path> pfad = std::nullopt);

    // The stored value, or the default when the key is absent (null is "no value"). With a type
    // the value is converted: a truth value from a text is true for "1", "true", "wahr", "yes"
    // and "ja" (trimmed, any case), else by the value's truth; numbers convert as the types do
    // (text "3" gives 3, 2.7 gives 2, text "2.7" fails); a failed conversion gives the default
    // unconverted. An absent key converts the default.
    Einstellungswert value(const std::string& key, const Einstellungswert& standard = nullptr,
                           Einstellungstyp typ = Einstellungstyp::keiner) const;
    // Stores the value and rewrites the file. A value JSON cannot hold (a number that is not
    // finite) is refused as a silent failure and nothing changes.
    void setValue(const std::string& key, const Einstellungswert& wert);
    // Bytes are stored as their Base64 text.
    void setValue(const std::string& key, const Bytes& wert);
    // Removes the key and every key below it ("key/..."), then rewrites the file.
    void remove(const std::string& key);

    // Whether the key is stored (also with the value null).
    bool hat(const std::string& key) const;
    // Whether the file was missing, read, or there but unreadable (no access, no JSON, too
    // deeply nested, no object); unreadable gives an empty store all the same, and the file is
    // kept dated before the store's first write replaces it.
    Lesezustand lesezustand() const { return lesezustand_; }

    const std::filesystem::path& pfad() const { return pfad_; }

private:
    void schreiben();
    std::filesystem::path pfad_;
    Einstellungswert daten_;
    Lesezustand lesezustand_ = Lesezustand::fehlt;
    mutable std::recursive_mutex sperre_;
};

// The default settings file: "semvora_settings.json" in "Semvora" under APPDATA; where that is
// unset or empty, under XDG_CONFIG_HOME on Linux (when absolute), else under ".config" in the home
// folder. The folder is created (owner-only on POSIX) when missing; when it cannot be, the file
// lies in the home folder itself.
std::filesystem::path standard_einstellungsdatei();
std::filesystem::path standard_einstellungsdatei(const Systemzugang& z, bool linux);

// The process's one shared store, created on the first call (concurrent first calls create one).
JsonSettings& shared_settings();

// How the untyped switches `nachweis_datei` and `zeichen_streng` are read: a truth value as
// itself, a text as true when, trimmed and lower-cased, it is "1", "true", "ja", "yes" or "on",
// anything else by its truth value.
bool locker_wahr(const Einstellungswert& wert);

// Python's str() of a JSON value ("True", "None", "2.7", texts as they are).
std::string als_text(const Einstellungswert& wert);

// Whether the program runs as the delivered executable (not from a source tree) or the
// environment variable SEMVORA_RELEASE is exactly "1".
bool _is_release_build();

// The administrator mapping from the first candidate file holding a JSON object, with
// "_source_path" added; empty when there is none. Read anew on every call; never raises.
// Candidates: SEMVORA_ENTERPRISE_CONFIG (development builds only), PROGRAMDATA/Semvora,
// the source tree's base folder (development builds only), "/etc/semvora/enterprise.json"
// (not on Windows, where any user may create that folder).
Einstellungswert enterprise_config();
Einstellungswert enterprise_config(const Systemzugang& z, bool release, bool windows,
                                   const std::optional<std::string>& quellbaum);

// The administrator's preset of one key: a truth value counts as itself, anything else as true
// when its text form, trimmed and lower-cased, is "1", "true", "ja" or "yes". No value when the
// mapping lacks the key.
std::optional<bool> administrator_vorgabe(const Einstellungswert& mapping, const std::string& key);

// The permission accessors, on the given store or the shared one. The administrator's preset wins.
bool update_check_enabled(JsonSettings* settings = nullptr);
void set_update_check_enabled(bool erlaubt, JsonSettings* settings = nullptr);
bool sprachdaten_bezug_erlaubt(JsonSettings* settings = nullptr);
void set_sprachdaten_bezug_erlaubt(bool erlaubt, JsonSettings* settings = nullptr);
std::string update_mode(JsonSettings* settings = nullptr);
void set_update_mode(const std::string& mode, JsonSettings* settings = nullptr);
// The same two permissions with an explicitly given administrator mapping.
bool update_check_enabled(JsonSettings& settings, const Einstellungswert& admin);
bool sprachdaten_bezug_erlaubt(JsonSettings& settings, const Einstellungswert& admin);

// Protects a secret for storing: "dpapi:" + Base64 on Windows, else "svs-ablage:" + the name of an
// entry of the system's secret store (macOS keychain). Where neither exists (Linux) the value
// comes back unchanged, which callers detect by comparing. Empty and already protected values are
// returned unchanged.
std::string geheim_schuetzen(const std::string& wert);
// The secret of a stored text: plain text as it is, protected forms unprotected; an empty text
// when a protected form cannot be read back.
std::string geheim_lesen(const std::string& wert);
// The name of a secret-store entry: a fixed prefix and the first 16 hexadecimal digits of the
// SHA-256 of the secret, so storing the same secret again replaces its entry.
std::string geheim_eintragsname(const std::string& wert);

// Standard Base64 with padding, and its strict decoding (no value for malformed text).
std::string base64(const std::string& bytes);
std::optional<std::string> base64_lesen(const std::string& text);

}  // namespace quarvel

/*
 * Keeps the application's settings as one JSON object in memory, mirrors accepted changes to a
 * file, and answers the policy questions that rest on them. JsonSettings reads the file once, in
 * its constructor; setValue and remove change the object under the lock and then call schreiben,
 * which fills a side file and renames it over the real one. Reads go through value, which converts
 * the stored JSON to the requested type or falls back to the caller's default. The update and
 * language-data switches ask the administrator's file first and the settings second. Secrets are
 * handled by separate helpers that mark a protected value with a prefix, and the store itself does
 * not call them.
 */
#include "quarvel/frame/einstellungen.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "quarvel/frame/diag.hpp"
#include "quarvel/plattform/plattform.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace quarvel {

namespace {

constexpr const char* DATEINAME = "semvora_settings.json";
constexpr const char* EINTRAGSPRAEFIX = "semvora-";

// Truth in the manner of Python: null, zero, empty text and empty arrays or objects are false.
// Text is tested for emptiness alone, so "0" would be true here; callers that want words
// understood must deal with strings first, as umwandeln and locker_wahr do.
bool wahrheit(const Einstellungswert& w) {
    switch (w.type()) {
        case Einstellungswert::value_t::null: return false;
        case Einstellungswert::value_t::boolean: return w.get<bool>();
        case Einstellungswert::value_t::number_integer: return w.get<std::int64_t>() != 0;
        case Einstellungswert::value_t::number_unsigned: return w.get<std::uint64_t>() != 0;
        case Einstellungswert::value_t::number_float: return w.get<double>() != 0.0;
        case Einstellungswert::value_t::string: return !w.get_ref<const std::string&>().empty();
        default: return !w.empty();
    }
}

// Python's int() of a text: blanks around, an optional sign, digits with single underscores
// between them.
std::optional<std::int64_t> ganzzahl_aus_text(const std::string& text) {
    std::string t = getrimmt(text);
    std::string ziffern;
    std::size_t i = 0;
    bool negativ = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negativ = t[i++] == '-';
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            ziffern += c;
        } else if (c == '_' && !ziffern.empty() && i + 1 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '9') {
            // An underscore is dropped only between two digits: "1_000" gives 1000, while "_1",
            // "1_" and "1__0" are refused.
            continue;
        } else {
            return std::nullopt;
        }
    }
    if (ziffern.empty()) return std::nullopt;
    // from_chars accepts a minus but no plus, so the sign was taken off above and only a minus is
    // put back. Converting with the sign in place lets the smallest int64 value through; numbers
    // outside the range end as nullopt.
    if (negativ) ziffern.insert(0, "-");
    std::int64_t wert = 0;
    auto [ende, fehler] = std::from_chars(ziffern.data(), ziffern.data() + ziffern.size(), wert);
    if (fehler != std::errc() || ende != ziffern.data() + ziffern.size()) return std::nullopt;
    return wert;
}

// Python's float() of a text (decimal notation, "inf", "nan"; no hexadecimal).
std::optional<double> kommazahl_aus_text(const std::string& text) {
    std::string t = getrimmt(text);
    // strtod would also read hexadecimal numbers and the "nan(...)" form; looking for x, X and the
    // bracket keeps both out.
    if (t.empty() || t.find_first_of("xX(") != std::string::npos) return std::nullopt;
    char* ende = nullptr;
    double wert = std::strtod(t.c_str(), &ende);
    // The whole text must be used up: "1.5 kg" stops after 1.5 and is refused.
    if (ende != t.c_str() + t.size()) return std::nullopt;
    return wert;
}

// Python's repr of a float: the shortest digits that read back, fixed notation for decimal
// exponents from -4 to 15, else scientific with at least two exponent digits.
std::string float_text(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char puffer[64];
    auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, d, std::chars_format::scientific);
    if (fehler != std::errc()) return std::to_string(d);
    std::string s(puffer, ende);
    bool negativ = s[0] == '-';
    if (negativ) s.erase(0, 1);
    auto e = s.find('e');
    // 123.45 arrives as "1.2345e+02": exponent 2 and digits 12345 put three digits before the
    // point. 0.00012 has exponent -4 and gets three zeros after "0.". 100.0 arrives as "1e+02" and
    // is padded to "100.0", and 1e16 leaves the fixed range and becomes "1e+16".
    int exponent = std::atoi(s.c_str() + e + 1);
    std::string ziffern = s.substr(0, e);
    ziffern.erase(std::remove(ziffern.begin(), ziffern.end(), '.'), ziffern.end());
    std::string out;
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + ziffern;
        } else {
            auto ganz = static_cast<std::size_t>(exponent) + 1;
            if (ziffern.size() <= ganz)
                out = ziffern + std::string(ganz - ziffern.size(), '0') + ".0";
            else
                out = ziffern.substr(0, ganz) + "." + ziffern.substr(ganz);
        }
    } else {
        out = ziffern.substr(0, 1);
        if (ziffern.size() > 1) out += "." + ziffern.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp;
    }
    return negativ ? "-" + out : out;
}

// nullopt means that the value cannot be read as typ, upon which value hands out its default.
std::optional<Einstellungswert> umwandeln(const Einstellungswert& w, Einstellungstyp typ) {
    using T = Einstellungswert::value_t;
    switch (typ) {
        case Einstellungstyp::keiner: return w;
        case Einstellungstyp::wahrheit:
            if (w.is_string()) {
                std::string t = klein_ascii(getrimmt(w.get<std::string>()));
                // Any other text is false and not a failed conversion, so a misspelt word does not
                // bring back the default.
                return t == "1" || t == "true" || t == "wahr" || t == "yes" || t == "ja";
            }
            return wahrheit(w);
        case Einstellungstyp::ganzzahl:
            if (w.type() == T::boolean) return w.get<bool>() ? 1 : 0;
            // The library counts unsigned numbers as integers too, so a value above the int64
            // range is passed on unchanged.
            if (w.is_number_integer()) return w;
            if (w.is_number_float()) {
                double d = w.get<double>();
                // Converting a double outside the int64 range is undefined, and that range ends
                // near 9.22e18, so the limit lies just below it. Inside it the fraction is cut
                // towards zero: -2.7 gives -2.
                if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
                return static_cast<std::int64_t>(std::trunc(d));
            }
            if (w.is_string()) {
                if (auto z = ganzzahl_aus_text(w.get<std::string>())) return *z;
            }
            return std::nullopt;
        case Einstellungstyp::kommazahl:
            if (w.type() == T::boolean) return w.get<bool>() ? 1.0 : 0.0;
            if (w.is_number()) return w.get<double>();
            if (w.is_string()) {
                if (auto d = kommazahl_aus_text(w.get<std::string>())) return *d;
            }
            return std::nullopt;
        case Einstellungstyp::text: return als_text(w);
    }
    return std::nullopt;
}

// JSON has no notation for infinity or NaN, and the library would write them as null. The search
// goes through nested arrays and objects, so setValue can refuse such a number at any depth.
bool endlich(const Einstellungswert& w) {
    if (w.is_number_float()) return std::isfinite(w.get<double>());
    if (w.is_structured())
        for (const auto& element : w)
            if (!endlich(element)) return false;
    return true;
}

void ordner_anlegen(const fs::path& ordner) {
    std::error_code ec;
    if (fs::is_directory(ordner, ec)) return;
    // An error here is not looked at, because creating the last folder then fails as well and
    // reports it.
    fs::create_directories(ordner.parent_path(), ec);
#ifdef _WIN32
    fs::create_directory(ordner);
#else
    // Owner-only: the folder also holds the signing key of the certificates.
    if (::mkdir(ordner.c_str(), 0700) != 0 && errno != EEXIST)
        throw fs::filesystem_error("mkdir", ordner, std::error_code(errno, std::generic_category()));
#endif
}

// Writes the bytes into a new file of this writer alone (created exclusively, never through a
// link, owner-only) and forces them to disk; a failure to force is recorded and the write goes
// on. A failed write removes the file and throws.
void neu_schreiben_und_sichern(const fs::path& pfad, const std::string& text) {
#ifdef _WIN32
    const int fd = _wopen(pfad.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) throw fs::filesystem_error("open", pfad, std::error_code(errno, std::generic_category()));
    // Three lambdas with the same names on both platforms let the write loop, the sync and the
    // error handling below exist once.
    const auto schreiben = [&](const char* d, std::size_t n) { return _write(fd, d, static_cast<unsigned>(n)); };
    const auto sichern = [&] { return _commit(fd); };
    const auto schliessen = [&] { return _close(fd); };
#else
    const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw fs::filesystem_error("open", pfad, std::error_code(errno, std::generic_category()));
    const auto schreiben = [&](const char* d, std::size_t n) { return ::write(fd, d, n); };
    const auto sichern = [&] { return ::fsync(fd); };
    const auto schliessen = [&] { return ::close(fd); };
#endif
    int fehler = 0;
    std::size_t geschrieben = 0;
    while (geschrieben < text.size()) {
        const auto n = schreiben(text.data() + geschrieben, text.size() - geschrieben);
        // A signal that arrives before any byte is written is no failure, so the call is repeated.
        // A result of 0 sets no errno and is reported as EIO, which also keeps the loop from
        // running forever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fehler = n < 0 ? errno : EIO;
            break;
        }
        geschrieben += static_cast<std::size_t>(n);
    }
    if (!fehler && sichern() != 0) {
        // Thrown and caught on the spot because stille_ausnahme logs the exception being handled;
        // without one it would only count.
        try {
            throw fs::filesystem_error("fsync", pfad, std::error_code(errno, std::generic_category()));
        } catch (...) {
            stille_ausnahme("einstellungen.JsonSettings._schreiben:fsync");
        }
    }
    // The file is closed after a failed write too, so the descriptor is not lost. An error from
    // closing counts only when there was none before, so that the first cause is the one reported.
    if (schliessen() != 0 && !fehler) fehler = errno;
    if (fehler) {
        std::error_code ec;
        fs::remove(pfad, ec);
        throw fs::filesystem_error("write", pfad, std::error_code(fehler, std::generic_category()));
    }
}

std::string zufallshex() {
    unsigned char roh[4] = {};
    if (RAND_bytes(roh, sizeof roh) != 1) throw Error("Zufallszahlen nicht verfuegbar");
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", roh[0], roh[1], roh[2], roh[3]);
    return text;
}

// The side file of one write: its name belongs to this process and this write alone.
fs::path seitendatei(const fs::path& pfad) {
    // "a.json" in process 4711 becomes "a.json.4711-" plus eight hex digits and ".neu". The side
    // file lies in the folder of its target, so the later rename stays within one file system.
    fs::path seite = pfad;
#ifdef _WIN32
    seite += "." + std::to_string(_getpid()) + "-" + zufallshex() + ".neu";
#else
    seite += "." + std::to_string(::getpid()) + "-" + zufallshex() + ".neu";
#endif
    return seite;
}

// The settings file as it is on disk: its state and, when it holds an object, the object.
std::pair<Lesezustand, Einstellungswert> datei_lesen(const fs::path& pfad) {
    std::error_code ec;
    // symlink_status does not follow links: a link whose target is gone counts as unreadable, not
    // as missing, and schreiben will try to keep it before replacing it.
    if (fs::symlink_status(pfad, ec).type() == fs::file_type::not_found) return {Lesezustand::fehlt, Einstellungswert::object()};
    try {
        std::ifstream ein(pfad, std::ios::binary);
        std::ostringstream text;
        // Copying from an empty file inserts nothing, which sets the fail state of text; an empty
        // file is therefore reported as unreadable, just like JSON that is no object.
        if (ein && (text << ein.rdbuf()) && !ein.bad()) {
            Einstellungswert gelesen = json_lesen(text.str());
            if (gelesen.is_object()) return {Lesezustand::gelesen, std::move(gelesen)};
        }
    } catch (...) {
        erwartetes_fehlschlagen("einstellungen.JsonSettings:lesen");
    }
    return {Lesezustand::unlesbar, Einstellungswert::object()};
}

std::string jetzt_als_name() {
    const std::time_t t = std::time(nullptr);
    std::tm lokal{};
#ifdef _WIN32
    localtime_s(&lokal, &t);
#else
    localtime_r(&t, &lokal);
#endif
    char puffer[32];
    std::strftime(puffer, sizeof puffer, "%Y%m%d-%H%M%S", &lokal);
    return puffer;
}

// A damaged settings file on disk is kept as "<name>.defekt-<date>-<time>" (numbered when that
// name is taken) and noted in the log; false when it is damaged and could not be kept.
bool defekte_datei_aufbewahren(const fs::path& pfad) {
    // The file is read again because it may have been repaired or removed since it was loaded;
    // then there is nothing to keep and the write may go on.
    if (datei_lesen(pfad).first != Lesezustand::unlesbar) return true;
    const std::string datum = jetzt_als_name();
    for (int nummer = 1; nummer < 100; ++nummer) {
        fs::path sicherung = pfad;
        sicherung += ".defekt-" + datum + (nummer > 1 ? "-" + std::to_string(nummer) : "");
        std::error_code ec;
        // A hard link keeps the old content reachable after the rename in schreiben has replaced
        // the original name. Where linking fails, the file is copied. Both ways refuse an existing
        // target, so an earlier backup is not overwritten.
        fs::create_hard_link(pfad, sicherung, ec);
        if (ec && ec != std::errc::file_exists) {
            ec.clear();
            fs::copy_file(pfad, sicherung, fs::copy_options::none, ec);
        }
        // Only a taken name leads to the next number, "-2" up to "-99"; any other error ends the
        // attempt.
        if (ec == std::errc::file_exists) continue;
        if (ec) break;
        log_note("einstellungen.JsonSettings._schreiben",
                 "Einstellungsdatei war beschaedigt und wird ersetzt; aufbewahrt als " + sicherung.filename().string() + ".");
        return true;
    }
    log_note("einstellungen.JsonSettings._schreiben",
             "Einstellungsdatei ist beschaedigt und liess sich nicht aufbewahren; sie bleibt unveraendert.");
    return false;
}

}  // namespace

std::string als_text(const Einstellungswert& w) {
    using T = Einstellungswert::value_t;
    switch (w.type()) {
        case T::null: return "None";
        // Spelled with a capital as in Python, so code that compares this text has to lower-case
        // it first or list "True" and "False" as well.
        case T::boolean: return w.get<bool>() ? "True" : "False";
        case T::string: return w.get<std::string>();
        case T::number_integer: return std::to_string(w.get<std::int64_t>());
        case T::number_unsigned: return std::to_string(w.get<std::uint64_t>());
        case T::number_float: return float_text(w.get<double>());
        // Invalid UTF-8 inside arrays and objects is replaced, where the default handler would
        // throw.
        default: return w.dump(-1, ' ', false, Einstellungswert::error_handler_t::replace);
    }
}

// The word list differs from the one in umwandeln: "on" is true here but not there, "wahr" is true
// there but not here.
bool locker_wahr(const Einstellungswert& wert) {
    if (wert.is_string()) {
        std::string t = klein_ascii(getrimmt(wert.get<std::string>()));
        return t == "1" || t == "true" || t == "ja" || t == "yes" || t == "on";
    }
    return wahrheit(wert);
}

fs::path standard_einstellungsdatei(const Systemzugang& z, bool linux) {
    fs::path ordner;
    // APPDATA is asked first on every platform. XDG_CONFIG_HOME counts only when linux is true and
    // the path is absolute; a relative value such as "config" falls through to ".config" in the
    // home folder.
    if (auto appdata = gesetzt(z, "APPDATA")) {
        ordner = utf8_pfad(*appdata) / "Semvora";
    } else if (auto xdg = gesetzt(z, "XDG_CONFIG_HOME"); linux && xdg && (*xdg)[0] == '/') {
        ordner = fs::path(*xdg) / "Semvora";
    } else {
        ordner = utf8_pfad(z.heimordner()) / ".config" / "Semvora";
    }
    try {
        ordner_anlegen(ordner);
        return ordner / DATEINAME;
    } catch (...) {
        // When the folder cannot be made, the settings file is placed directly in the home folder.
        erwartetes_fehlschlagen("einstellungen.standard_einstellungsdatei");
        return utf8_pfad(z.heimordner()) / DATEINAME;
    }
}

fs::path standard_einstellungsdatei() {
#ifdef __linux__
    return standard_einstellungsdatei(echter_systemzugang(), true);
#else
    return standard_einstellungsdatei(echter_systemzugang(), false);
#endif
}

Einstellungswert json_lesen(std::string_view text, int tiefe) {
    // The callback runs while the text is being parsed, so nesting that is too deep stops the
    // parser early. The outermost object is level 0 and its keys are level 1: with tiefe 2,
    // {"a":{}} passes and {"a":{"b":1}} throws at the key b, which is level 2.
    return Einstellungswert::parse(text.begin(), text.end(),
                                   [tiefe](int ebene, nlohmann::json::parse_event_t, Einstellungswert&) {
                                       if (ebene >= tiefe)
                                           throw JsonZuTief("Die JSON-Daten sind tiefer als " + std::to_string(tiefe) +
                                                            " Ebenen verschachtelt.");
                                       return true;
                                   });
}

JsonSettings::JsonSettings(std::optional<fs::path> pfad)
    : pfad_(pfad ? *pfad : standard_einstellungsdatei()), daten_(Einstellungswert::object()) {
    // A missing file and a damaged one both start the store empty. The state tells them apart
    // later, since schreiben keeps a damaged file before it replaces it.
    auto [zustand, daten] = datei_lesen(pfad_);
    lesezustand_ = zustand;
    daten_ = std::move(daten);
}

bool JsonSettings::hat(const std::string& key) const {
    std::lock_guard<std::recursive_mutex> l(sperre_);
    return daten_.contains(key);
}

Einstellungswert JsonSettings::value(const std::string& key, const Einstellungswert& standard, Einstellungstyp typ) const {
    std::lock_guard<std::recursive_mutex> l(sperre_);
    auto it = daten_.find(key);
    const Einstellungswert& wert = it == daten_.end() ? standard : *it;
    // A stored null is returned as null even when a type is asked for. The default stands in for a
    // missing key, where it is converted like a stored value, and for a failed conversion, where
    // it is returned as given.
    if (typ == Einstellungstyp::keiner || wert.is_null()) return wert;
    try {
        if (auto umgewandelt = umwandeln(wert, typ)) return *umgewandelt;
    } catch (...) {
        erwartetes_fehlschlagen("einstellungen.JsonSettings.value");
    }
    return standard;
}

void JsonSettings::setValue(const std::string& key, const Einstellungswert& wert) {
    std::lock_guard<std::recursive_mutex> l(sperre_);
    try {
        // Thrown only to give stille_ausnahme a failure to log. The previous value stays in memory
        // and on disk.
        if (!endlich(wert)) throw Error("Einstellungswert ist nicht speicherbar: " + std::string(wert.type_name()));
    } catch (...) {
        stille_ausnahme("einstellungen.JsonSettings.setValue");
        return;
    }
    daten_[key] = wert;
    schreiben();
}

void JsonSettings::setValue(const std::string& key, const Bytes& wert) {
    // JSON text has no type for raw bytes, so they are stored as base64 and a reader has to decode
    // them.
    setValue(key, Einstellungswert(base64(std::string(wert.begin(), wert.end()))));
}

void JsonSettings::remove(const std::string& key) {
    std::lock_guard<std::recursive_mutex> l(sperre_);
    // Everything below the key goes too. Removing "update" drops "update" and "update/check" but
    // keeps "updates", because the slash is part of the prefix.
    std::string praefix = key + "/";
    Einstellungswert behalten = Einstellungswert::object();
    for (auto& [k, v] : daten_.items())
        if (k != key && k.rfind(praefix, 0) != 0) behalten[k] = v;
    daten_ = std::move(behalten);
    schreiben();
}

// The caller must hold sperre_, because daten_ and lesezustand_ are used without locking here.
// Failures are recorded and not thrown, so after one the change exists in memory alone until a
// later write succeeds.
void JsonSettings::schreiben() {
    std::string text;
    try {
        // With its default handler dump throws on invalid UTF-8, so such content ends the write
        // before any file is touched.
        text = daten_.dump(2, ' ', false);
    } catch (...) {
        stille_ausnahme("einstellungen.JsonSettings._schreiben:serialisieren");
        return;
    }
    fs::path seite;
    try {
        // A file this store found damaged is kept before it is replaced (when it still is).
        if (lesezustand_ == Lesezustand::unlesbar && !defekte_datei_aufbewahren(pfad_)) return;
        seite = seitendatei(pfad_);
        // The side file must be complete and closed before the rename. A failure up to that point
        // leaves the old settings file in place, and a reader of pfad_ does not see a half-written
        // one.
        neu_schreiben_und_sichern(seite, text);
        fs::rename(seite, pfad_);
        // The file now holds this store's own content, so later writes skip the damage check.
        lesezustand_ = Lesezustand::gelesen;
    } catch (...) {
        stille_ausnahme("einstellungen.JsonSettings._schreiben");
        std::error_code ec;
        // seite is still empty when the failure came before its name was formed; then there is
        // nothing to remove.
        if (!seite.empty()) fs::remove(seite, ec);
    }
}

JsonSettings& shared_settings() {
    // Built on the first call, which is also when the path is chosen and the file is read; later
    // changes to the environment have no effect on it.
    static JsonSettings gemeinsam;
    return gemeinsam;
}

namespace {

std::optional<std::string> quellbaum() {
    // This file lies at <source tree>/quarvel/frame/; a development build runs from there.
    fs::path basis = fs::path(__FILE__).parent_path().parent_path().parent_path();
    std::error_code ec;
    // __FILE__ can be a relative path, depending on how the compiler was called, and the tree may
    // not exist on the running machine; in both cases no source tree is reported.
    if (basis.is_absolute() && fs::is_directory(basis / "quarvel", ec)) return basis.string();
    return std::nullopt;
}

bool ist_release(const Systemzugang& z) {
    if (z.variable("SEMVORA_RELEASE") == std::optional<std::string>("1")) return true;
    auto baum = quellbaum();
    std::string programm = z.eigenes_programm();
    if (!baum || programm.empty()) return true;
    // Only a program below the source tree counts as a development build. With the tree /src,
    // /src/build/app gives "build/app" and is none of the release cases, while /opt/app gives
    // "../opt/app" and is a release. An unknown tree or program path counts as a release too.
    auto rel = fs::path(programm).lexically_relative(*baum);
    return rel.empty() || *rel.begin() == "..";
}

}  // namespace

bool _is_release_build() { return ist_release(echter_systemzugang()); }

Einstellungswert enterprise_config(const Systemzugang& z, bool release, bool windows, const std::optional<std::string>& baum) {
    try {
        // The candidates are tried in the order they are added, and the first one that exists and
        // holds a JSON object is returned whole; files are not merged. A release build skips the
        // environment override and the source tree.
        std::vector<fs::path> kandidaten;
        if (!release)
            if (auto p = gesetzt(z, "SEMVORA_ENTERPRISE_CONFIG")) kandidaten.push_back(utf8_pfad(*p));
        if (auto p = z.variable("PROGRAMDATA")) kandidaten.push_back(utf8_pfad(*p) / "Semvora" / "enterprise.json");
        if (!release && baum) kandidaten.push_back(utf8_pfad(*baum) / "enterprise.json");
        if (!windows) kandidaten.emplace_back("/etc/semvora/enterprise.json");
        for (const auto& k : kandidaten) {
            try {
                if (!z.ist_datei(pfad_utf8(k))) continue;
                std::ifstream ein(k, std::ios::binary);
                std::ostringstream text;
                text << ein.rdbuf();
                auto gelesen = json_lesen(text.str());
                if (!gelesen.is_object()) continue;
                // Tells the caller which file was used, and replaces an entry of that name in the
                // file itself.
                gelesen["_source_path"] = pfad_utf8(k);
                return gelesen;
            } catch (...) {
                // A candidate that cannot be read or parsed does not end the search; the next one
                // gets its turn.
                erwartetes_fehlschlagen("einstellungen.enterprise_config:kandidat");
            }
        }
    } catch (...) {
        stille_ausnahme("einstellungen.enterprise_config");
    }
    return Einstellungswert::object();
}

Einstellungswert enterprise_config() {
    return enterprise_config(echter_systemzugang(), _is_release_build(), IST_WINDOWS, quellbaum());
}

std::optional<bool> administrator_vorgabe(const Einstellungswert& mapping, const std::string& key) {
    if (!mapping.is_object()) return std::nullopt;
    auto it = mapping.find(key);
    // nullopt means that the administrator left the question open and the user's setting decides.
    // A key that is present settles it: text outside the list below gives false, and so does null,
    // which als_text turns into "None".
    if (it == mapping.end()) return std::nullopt;
    if (it->is_boolean()) return it->get<bool>();
    std::string t = klein_ascii(getrimmt(als_text(*it)));
    return t == "1" || t == "true" || t == "ja" || t == "yes";
}

bool update_check_enabled(JsonSettings& settings, const Einstellungswert& admin) {
    if (auto vorgabe = administrator_vorgabe(admin, "update_check")) return *vorgabe;
    std::string t = getrimmt(als_text(settings.value("update/check", "1", Einstellungstyp::text)));
    // On unless one of these words switches it off, so unknown text leaves the check enabled. A
    // stored JSON false arrives here as "False", which is why that spelling is listed.
    return !(t == "0" || t == "false" || t == "False" || t == "nein");
}

bool sprachdaten_bezug_erlaubt(JsonSettings& settings, const Einstellungswert& admin) {
    if (auto vorgabe = administrator_vorgabe(admin, "sprachdaten_bezug")) return *vorgabe;
    std::string t = getrimmt(als_text(settings.value("ocr/sprachdaten_bezug", "0", Einstellungstyp::text)));
    // The reverse of update_check_enabled: unknown text and a missing setting mean no, and only a
    // listed word gives permission.
    return t == "1" || t == "true" || t == "True" || t == "ja";
}

bool update_check_enabled(JsonSettings* settings) {
    // The administrator's file is read again on each call, so a change to it acts without a
    // restart, whereas the settings come from memory.
    return update_check_enabled(settings ? *settings : shared_settings(), enterprise_config());
}

void set_update_check_enabled(bool erlaubt, JsonSettings* settings) {
    (settings ? *settings : shared_settings()).setValue("update/check", erlaubt ? "1" : "0");
}

bool sprachdaten_bezug_erlaubt(JsonSettings* settings) {
    return sprachdaten_bezug_erlaubt(settings ? *settings : shared_settings(), enterprise_config());
}

void set_sprachdaten_bezug_erlaubt(bool erlaubt, JsonSettings* settings) {
    (settings ? *settings : shared_settings()).setValue("ocr/sprachdaten_bezug", erlaubt ? "1" : "0");
}

std::string update_mode(JsonSettings* settings) {
    auto wert = (settings ? *settings : shared_settings()).value("update/mode", "auto", Einstellungstyp::text);
    // Anything but exactly "manual" reads as "auto", the same rule that set_update_mode applies
    // when storing.
    return wert.is_string() && wert.get<std::string>() == "manual" ? "manual" : "auto";
}

void set_update_mode(const std::string& mode, JsonSettings* settings) {
    (settings ? *settings : shared_settings()).setValue("update/mode", mode == "manual" ? "manual" : "auto");
}

std::string base64(const std::string& bytes) {
    // Four characters for each started group of three bytes, plus one for the zero that
    // EVP_EncodeBlock appends: 4 bytes need 4 * 2 + 1 = 9. The returned length leaves out that
    // zero, so the resize drops it.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<std::string> base64_lesen(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alphabet = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
        // Padding may stand only in the last two places, and in the last but one only when another
        // "=" follows: "QQ==" passes, "Q=Q=" does not.
        bool polster = c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
        if (!alphabet && !polster) return std::nullopt;
    }
    std::string out(3 * (text.size() / 4) + 1, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as decoded zero bytes: for "QQ==" it returns 3, and taking
    // off the two padding characters leaves the 1 real byte.
    std::size_t polster = text.size() >= 2 ? (text.back() == '=') + (text[text.size() - 2] == '=') : 0;
    out.resize(static_cast<std::size_t>(n) - polster);
    return out;
}

std::string geheim_eintragsname(const std::string& wert) {
    // The name comes from the secret's own SHA-256, its first 8 bytes written as 16 hex digits
    // after the prefix, so storing the same secret again asks for the same entry.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int laenge = 0;
    EVP_Digest(wert.data(), wert.size(), digest, &laenge, EVP_sha256(), nullptr);
    static const char* ziffern = "0123456789abcdef";
    std::string name = EINTRAGSPRAEFIX;
    for (unsigned int i = 0; i < 8 && i < laenge; ++i) {
        name += ziffern[digest[i] >> 4];
        name += ziffern[digest[i] & 15];
    }
    return name;
}

std::string geheim_schuetzen(const std::string& wert) {
    // A value that already carries a marker is returned as it is, so protecting it twice does not
    // wrap it again.
    if (wert.empty() || wert.rfind("dpapi:", 0) == 0 || wert.rfind("svs-ablage:", 0) == 0) return wert;
    // The prefix records which way was taken, and geheim_lesen chooses its branch by it; both
    // functions must use the same spelling.
    if (auto blob = dpapi_schuetzen(wert)) return "dpapi:" + base64(*blob);
    try {
        std::string name = geheim_eintragsname(wert);
        if (system().geheim_ablegen(name, wert)) return "svs-ablage:" + name;
    } catch (...) {
        stille_ausnahme("einstellungen.geheim_schuetzen");
    }
    return wert;
}

std::string geheim_lesen(const std::string& wert) {
    if (wert.empty()) return "";
    if (wert.rfind("svs-ablage:", 0) == 0) {
        try {
            // 11 is the length of "svs-ablage:", as 6 is that of "dpapi:" below; the numbers have
            // to change along with the markers. A missing entry gives empty text, the same answer
            // as for a secret that cannot be decrypted.
            return system().geheim_holen(wert.substr(11)).value_or("");
        } catch (...) {
            stille_ausnahme("einstellungen.geheim_lesen");
            return "";
        }
    }
    // Text without a marker is handed back as it stands.
    if (wert.rfind("dpapi:", 0) != 0) return wert;
    auto blob = base64_lesen(wert.substr(6));
    if (!blob) return "";
    auto bytes = dpapi_entschuetzen(*blob);
    if (!bytes) return "";
    try {
        // The secret is UTF-8 text; other bytes mean it cannot be read back.
        (void)Einstellungswert(*bytes).dump();
    } catch (...) {
        return "";
    }
    return *bytes;
}

}  // namespace quarvel

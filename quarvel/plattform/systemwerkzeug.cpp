/*
 * Works out paths, variables and child settings for starting outside programs, by rules that see
 * the system only through a Systemzugang. echter_systemzugang fills that struct once with calls to
 * the running system, and the overloads without arguments pass it on together with IST_WINDOWS. A
 * lookup in which_sicher first cleans PATH through suchpfad_bereinigt, stops at the first file
 * found and then lets ist_sicherer_ort decide whether that hit may be used. The win_ helpers treat
 * paths as plain text, because std::filesystem would read backslashes by the rules of the system
 * it was built for.
 */
#include "quarvel/plattform/systemwerkzeug.hpp"

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
extern char** environ;
#endif
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace fs = std::filesystem;

namespace quarvel {

namespace {

// Keeps empty parts, the last one included: getline drops an empty part after a final separator,
// so it is added by hand. "a;b;" gives "a", "b" and "", while an empty text gives no parts.
std::vector<std::string> teilen(const std::string& text, char trenner) {
    std::vector<std::string> teile;
    std::string teil;
    std::stringstream s(text);
    while (std::getline(s, teil, trenner)) teile.push_back(teil);
    if (!text.empty() && text.back() == trenner) teile.emplace_back();
    return teile;
}

bool win_absolut(const std::string& pfad) {
    return win_hat_laufwerk(pfad) || (!pfad.empty() && (pfad[0] == '\\' || pfad[0] == '/'));
}

bool posix_absolut(const std::string& pfad) { return !pfad.empty() && pfad[0] == '/'; }

std::string win_ordner_von(const std::string& pfad) {
    auto pos = pfad.find_last_of("\\/");
    return pos == std::string::npos ? std::string() : pfad.substr(0, pos);
}

// The absolute, lexically normal form of a POSIX path (".", ".." and double slashes resolved).
std::string posix_normal(const std::string& pfad) { return fs::path(pfad).lexically_normal().string(); }

// Stops at one character, so the root "/" stays "/" and does not turn into an empty text.
std::string ohne_schlussstrich(std::string pfad, char trenner) {
    while (pfad.size() > 1 && pfad.back() == trenner) pfad.pop_back();
    return pfad;
}

std::string windows_wurzel(const Systemzugang& z) {
    auto root = gesetzt(z, "SystemRoot");
    return root ? *root : std::string("C:\\Windows");
}

}  // namespace

// Only the bytes A to Z change, whatever the locale; the bytes of multi-byte UTF-8 characters lie
// above them and pass through whole.
std::string klein_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// In "  a b " the first character to keep is at 2 and the last at 4, so 3 characters, "a b", are
// cut out. The early return is for blank text, where the search finds nothing.
std::string getrimmt(const std::string& text) {
    const char* leer = " \t\n\r\f\v";
    auto anfang = text.find_first_not_of(leer);
    if (anfang == std::string::npos) return "";
    return text.substr(anfang, text.find_last_not_of(leer) - anfang + 1);
}

// The char8_t text tells std::filesystem that the bytes are UTF-8; from plain char it would assume
// the system's narrow encoding.
fs::path utf8_pfad(const std::string& text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string pfad_utf8(const fs::path& pfad) {
    auto u8 = pfad.u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

const Systemzugang& echter_systemzugang() {
    static const Systemzugang zugang = [] {
        Systemzugang z;
        z.variable = [](const std::string& name) -> std::optional<std::string> {
#ifdef _WIN32
            std::wstring wname = utf8_pfad(name).wstring();
            // The size call counts the closing null and the second call does not, so the resize
            // cuts the text to its real length: for "abc" the two calls give 4 and 3.
            DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
            if (n == 0) return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>("");
            std::wstring wert(n, L'\0');
            n = GetEnvironmentVariableW(wname.c_str(), wert.data(), n);
            wert.resize(n);
            return pfad_utf8(fs::path(wert));
#else
            const char* wert = std::getenv(name.c_str());
            if (!wert) return std::nullopt;
            return std::string(wert);
#endif
        };
        z.ist_datei = [](const std::string& p) {
            std::error_code ec;
            return fs::is_regular_file(utf8_pfad(p), ec);
        };
        z.ist_ordner = [](const std::string& p) {
            std::error_code ec;
            return fs::is_directory(utf8_pfad(p), ec);
        };
        z.ist_ausfuehrbar = [](const std::string& p) {
            std::error_code ec;
            if (!fs::is_regular_file(utf8_pfad(p), ec)) return false;
#ifdef _WIN32
            return true;
#else
            return ::access(p.c_str(), X_OK) == 0;
#endif
        };
        z.arbeitsordner = []() -> std::optional<std::string> {
            std::error_code ec;
            auto p = fs::current_path(ec);
            if (ec) return std::nullopt;
            return pfad_utf8(p);
        };
        z.heimordner = []() -> std::string {
#ifdef _WIN32
            // The lambda can ask for the object it belongs to because it runs only after the
            // static has been built; a call during the initialisation would enter that
            // initialisation again.
            const Systemzugang& selbst = echter_systemzugang();
            if (auto p = gesetzt(selbst, "USERPROFILE")) return *p;
            auto laufwerk = gesetzt(selbst, "HOMEDRIVE");
            auto pfad = gesetzt(selbst, "HOMEPATH");
            if (laufwerk && pfad) return *laufwerk + *pfad;
            return "C:\\";
#else
            if (const char* p = std::getenv("HOME"); p && *p) return p;
            if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
            return "/";
#endif
        };
        z.umgebung = [] {
            Umgebung u;
#ifdef _WIN32
            wchar_t* block = GetEnvironmentStringsW();
            if (!block) return u;
            // The block is a row of null-terminated texts closed by an empty one; each step skips
            // a text and its null.
            for (const wchar_t* e = block; *e; e += std::wcslen(e) + 1) {
                std::string eintrag = pfad_utf8(fs::path(std::wstring(e)));
                auto gleich = eintrag.find('=', 1);  // names like "=C:" begin with "="
                if (gleich != std::string::npos) u[eintrag.substr(0, gleich)] = eintrag.substr(gleich + 1);
            }
            FreeEnvironmentStringsW(block);
#else
            for (char** e = environ; e && *e; ++e) {
                std::string eintrag(*e);
                auto gleich = eintrag.find('=');
                if (gleich != std::string::npos) u[eintrag.substr(0, gleich)] = eintrag.substr(gleich + 1);
            }
#endif
            return u;
        };
        z.eigenes_programm = [] {
#ifdef _WIN32
            std::wstring puffer(32768, L'\0');
            DWORD n = GetModuleFileNameW(nullptr, puffer.data(), static_cast<DWORD>(puffer.size()));
            // A length equal to the buffer size means the path was cut off, and a cut path must
            // not be used, so it answers "" like a failure.
            if (n == 0 || n >= puffer.size()) return std::string();
            puffer.resize(n);
            return pfad_utf8(fs::path(puffer));
#elif defined(__APPLE__)
            char puffer[4096];
            uint32_t groesse = sizeof puffer;
            if (_NSGetExecutablePath(puffer, &groesse) != 0) return std::string();
            std::error_code ec;
            auto p = fs::weakly_canonical(puffer, ec);
            return ec ? std::string(puffer) : p.string();
#else
            std::error_code ec;
            auto p = fs::read_symlink("/proc/self/exe", ec);
            return ec ? std::string() : p.string();
#endif
        };
        z.ausfuehren = [](const Kindauftrag& a) { return kind_ausfuehren(a); };
        z.starten = [](const Kindauftrag& a) { return kind_starten_ohne_warten(a); };
        return z;
    }();
    return zugang;
}

std::optional<std::string> gesetzt(const Systemzugang& z, const std::string& name) {
    auto wert = z.variable(name);
    if (!wert || wert->empty()) return std::nullopt;
    return wert;
}

std::string win_verbinden(const std::string& ordner, const std::string& name) {
    if (ordner.empty()) return name;
    if (ordner.back() == '\\' || ordner.back() == '/') return ordner + name;
    return ordner + "\\" + name;
}

// Slashes are turned first so that a closing "/" is stripped as well: "C:/Temp/" becomes
// "c:\temp". The result is for comparing only.
std::string win_vergleichsform(std::string pfad) {
    std::replace(pfad.begin(), pfad.end(), '/', '\\');
    return ohne_schlussstrich(klein_ascii(pfad), '\\');
}

bool win_hat_laufwerk(const std::string& pfad) {
    if (pfad.size() >= 2 && std::isalpha(static_cast<unsigned char>(pfad[0])) && pfad[1] == ':') return true;
    if (pfad.size() > 2 && (pfad[0] == '\\' || pfad[0] == '/') && (pfad[1] == '\\' || pfad[1] == '/')) {
        // \\server\share: a share needs both names.
        auto rest = pfad.substr(2);
        // For "\\server\share" rest is "server\share" and the separator is at 6 with more text
        // behind it; "\\server\" ends at the separator and is refused.
        auto trenn = rest.find_first_of("\\/");
        return trenn != std::string::npos && trenn > 0 && trenn + 1 < rest.size();
    }
    return false;
}

std::string systemverzeichnis(const Systemzugang& z) { return win_verbinden(windows_wurzel(z), "System32"); }

std::string powershell(const Systemzugang& z) {
    std::string p = win_verbinden(systemverzeichnis(z), "WindowsPowerShell\\v1.0\\powershell.exe");
    return z.ist_datei(p) ? p : std::string();
}

std::string taskkill(const Systemzugang& z) {
    std::string p = win_verbinden(systemverzeichnis(z), "taskkill.exe");
    return z.ist_datei(p) ? p : std::string();
}

std::string explorer(const Systemzugang& z) {
    std::string p = win_verbinden(windows_wurzel(z), "explorer.exe");
    return z.ist_datei(p) ? p : std::string();
}

// Off Windows these four answer "" before any lookup; the overloads taking a Systemzugang have no
// such check and follow the Windows rules wherever they run.
std::string systemverzeichnis() { return IST_WINDOWS ? systemverzeichnis(echter_systemzugang()) : std::string(); }
std::string powershell() { return IST_WINDOWS ? powershell(echter_systemzugang()) : std::string(); }
std::string taskkill() { return IST_WINDOWS ? taskkill(echter_systemzugang()) : std::string(); }
std::string explorer() { return IST_WINDOWS ? explorer(echter_systemzugang()) : std::string(); }

// The working folder is asked for once and serves twice: to complete a relative path and to refuse
// a program lying directly in it. A doubt, such as a missing file or an unknown working folder,
// answers false.
bool ist_sicherer_ort(const std::string& pfad, const Systemzugang& z, bool windows) {
    if (pfad.empty()) return false;
    auto cwd = z.arbeitsordner();
    std::string absolut = pfad;
    if (windows ? !win_absolut(pfad) : !posix_absolut(pfad)) {
        if (!cwd) return false;
        absolut = windows ? win_verbinden(*cwd, pfad) : *cwd + "/" + pfad;
    }
    // Dots are resolved before the folders are compared: with the working folder "/home/x", the
    // path "/home/x/sub/../tool" must be seen as lying in it.
    if (!windows) absolut = posix_normal(absolut);
    if (!z.ist_datei(absolut) && !z.ist_ordner(absolut)) return false;
    if (!cwd) return false;
    if (windows) {
        // The folder of "C:\tool.exe" is cut to "C:", and a working folder "C:\" loses its
        // backslash in win_vergleichsform, so the two still match.
        if (win_vergleichsform(win_ordner_von(absolut)) == win_vergleichsform(*cwd)) return false;
        return win_hat_laufwerk(absolut);
    }
    std::string ordner = fs::path(absolut).parent_path().string();
    return ohne_schlussstrich(ordner, '/') != ohne_schlussstrich(posix_normal(*cwd), '/');
}

bool ist_sicherer_ort(const std::string& pfad) { return ist_sicherer_ort(pfad, echter_systemzugang(), IST_WINDOWS); }

// "/usr/bin::.:lib:/bin" becomes "/usr/bin:/bin" on POSIX. The separator is written only before a
// later entry, because a leading one would itself form an empty entry.
std::string suchpfad_bereinigt(const std::string& pfad, bool windows) {
    std::string ergebnis;
    for (const auto& eintrag : teilen(pfad, windows ? ';' : ':')) {
        if (eintrag.empty() || eintrag == ".") continue;
        if (windows ? !win_hat_laufwerk(eintrag) : !posix_absolut(eintrag)) continue;
        if (!ergebnis.empty()) ergebnis += windows ? ';' : ':';
        ergebnis += eintrag;
    }
    return ergebnis;
}

std::optional<std::string> which_sicher(const std::string& name, const Systemzugang& z, bool windows) {
    if (name.empty()) return std::nullopt;
    std::optional<std::string> treffer;
    if (windows) {
        std::vector<std::string> ordner;
        if (auto cwd = z.arbeitsordner()) ordner.push_back(*cwd);
        for (const auto& e : teilen(suchpfad_bereinigt(z.variable("PATH").value_or(""), true), ';')) ordner.push_back(e);
        std::string pathext = z.variable("PATHEXT").value_or(".COM;.EXE;.BAT;.CMD;.VBS;.JS;.WS;.MSC");
        // The bare name is tried before the extensions: "tool" with ".COM;.EXE" gives "tool",
        // "tool.COM" and "tool.EXE", which are all tried in one folder before the next folder's
        // turn.
        std::vector<std::string> namen{name};
        for (const auto& ext : teilen(pathext, ';'))
            if (!ext.empty()) namen.push_back(name + ext);
        std::set<std::string> gesehen;
        for (const auto& o : ordner) {
            // A folder listed twice, also in another spelling, is searched once; the second value
            // of insert tells whether the form is new.
            if (!gesehen.insert(win_vergleichsform(o)).second) continue;
            for (const auto& n : namen) {
                std::string kandidat = win_verbinden(o, n);
                if (z.ist_datei(kandidat)) {
                    treffer = kandidat;
                    break;
                }
            }
            if (treffer) break;
        }
    } else {
        if (name.find('/') != std::string::npos) return std::nullopt;
        // The default applies only to an unset PATH; a PATH set to an empty text leaves no folder
        // to search and so no hit.
        std::string pfad = z.variable("PATH").value_or("/bin:/usr/bin");
        for (const auto& o : teilen(suchpfad_bereinigt(pfad, false), ':')) {
            std::string kandidat = ohne_schlussstrich(o, '/') + "/" + name;
            if (z.ist_ausfuehrbar(kandidat)) {
                treffer = posix_normal(kandidat);
                break;
            }
        }
    }
    if (treffer && ist_sicherer_ort(*treffer, z, windows)) return treffer;
    return std::nullopt;
}

std::optional<std::string> which_sicher(const std::string& name) {
    return which_sicher(name, echter_systemzugang(), IST_WINDOWS);
}

std::string sicheres_arbeitsverzeichnis(const Systemzugang& z, bool windows) {
    if (windows) {
        std::string sys = systemverzeichnis(z);
        if (z.ist_ordner(sys)) return sys;
        return windows_wurzel(z);
    }
    for (const char* o : {"/usr/bin", "/bin", "/"})
        if (z.ist_ordner(o)) return o;
    return z.arbeitsordner().value_or("/");
}

std::string sicheres_arbeitsverzeichnis() { return sicheres_arbeitsverzeichnis(echter_systemzugang(), IST_WINDOWS); }

// The folder is tested again because the last fallbacks of sicheres_arbeitsverzeichnis come back
// unchecked; when the test fails the field stays as Startumgebung sets it up.
Startumgebung startumgebung(const Systemzugang& z, bool windows) {
    Startumgebung s;
    std::string ordner = sicheres_arbeitsverzeichnis(z, windows);
    if (z.ist_ordner(ordner)) s.arbeitsordner = ordner;
    return s;
}

Startumgebung startumgebung() { return startumgebung(echter_systemzugang(), IST_WINDOWS); }

bool posix_name_erlaubt() { return !IST_WINDOWS; }

}  // namespace quarvel

/*
 * Finds the user's home, runtime and temporary folders from environment variables, taking only
 * absolute paths. Home falls back on the password database and temp on /tmp; an empty path means
 * none was found.
 */
#include "quarvel/frame/benutzerordner.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace quarvel {

namespace {

fs::path absoluter_wert(const char* name) {
    const char* wert = std::getenv(name);
    if (!wert || *wert != '/') return {};
    return fs::path(wert);
}

}  // namespace

fs::path heimordner() {
    if (auto heim = absoluter_wert("HOME"); !heim.empty()) return heim;
    std::vector<char> puffer(16384);
    passwd eintrag{};
    passwd* gefunden = nullptr;
    // getpwuid_r also returns 0 when no entry matches, so gefunden must be tested too.
    if (::getpwuid_r(::geteuid(), &eintrag, puffer.data(), puffer.size(), &gefunden) == 0 && gefunden &&
        gefunden->pw_dir && *gefunden->pw_dir == '/')
        return fs::path(gefunden->pw_dir);
    return {};
}

fs::path laufzeitordner() { return absoluter_wert("XDG_RUNTIME_DIR"); }

fs::path systemtemp() {
    if (auto temp = absoluter_wert("TMPDIR"); !temp.empty()) return temp;
    return fs::path("/tmp");
}

}  // namespace quarvel

#include "quarvel/frame/util.hpp"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <openssl/rand.h>

#include "quarvel/frame/benutzerordner.hpp"
#include "quarvel/frame/spuren.hpp"

namespace fs = std::filesystem;

namespace quarvel {

namespace {

std::string probename() {
    unsigned char zufall[4] = {};
    if (RAND_bytes(zufall, sizeof zufall) != 1) return {};
    char hex[9];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", zufall[0], zufall[1], zufall[2], zufall[3]);
    return std::string(".semvora-") + hex + ".tmp";
}

bool eintrag_da(const fs::path& pfad) {
    struct stat st {};
    return ::lstat(pfad.c_str(), &st) == 0;
}

fs::path vergleichsform(const fs::path& pfad) {
    std::error_code ec;
    fs::path form = fs::absolute(pfad, ec).lexically_normal();
    if (form.has_relative_path() && form.filename().empty()) form = form.parent_path();
    return form;
}

}  // namespace

bool is_writable(const fs::path& directory) {
    const std::string name = probename();
    if (name.empty()) return false;
    const fs::path probe = directory / name;
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool geschrieben = ::write(fd, "probe", 5) == 5;
    const bool geschlossen = ::close(fd) == 0;
    return ::unlink(probe.c_str()) == 0 && geschrieben && geschlossen;
}

fs::path fallback_dir() {
    try {
        if (const fs::path heim = heimordner(); !heim.empty()) {
            for (const fs::path& kandidat :
                 {heim / "Documents" / "Semvora", heim / "Dokumente" / "Semvora", heim / "Semvora"}) {
                std::error_code ec;
                fs::create_directories(kandidat, ec);
                if (!ec && is_writable(kandidat)) return kandidat;
            }
        }
        if (fs::path privat = temp_ordner(); !privat.empty()) return privat;
    } catch (const std::exception&) {
    }
    return systemtemp();
}

std::pair<fs::path, bool> resolve_output_dir(const fs::path& preferred) {
    std::error_code ec;
    fs::create_directories(preferred, ec);
    if (!ec && is_writable(preferred)) return {preferred, false};
    return {fallback_dir(), true};
}

fs::path unique_path(const fs::path& directory, const std::string& base, const std::string& ext) {
    fs::path kandidat = directory / (base + ext);
    for (unsigned long long nummer = 2; eintrag_da(kandidat); ++nummer)
        kandidat = directory / (base + " (" + std::to_string(nummer) + ")" + ext);
    return kandidat;
}

std::pair<fs::path, bool> write_with_fallback(const std::function<void(const fs::path&)>& build_func,
                                              const fs::path& directory, const std::string& base,
                                              const std::string& ext) {
    try {
        const fs::path ziel = unique_path(directory, base, ext);
        build_func(ziel);
        return {ziel, false};
    } catch (const std::system_error&) {
        const fs::path ersatz = fallback_dir();
        if (vergleichsform(ersatz) == vergleichsform(directory)) throw;
        const fs::path ziel = unique_path(ersatz, base, ext);
        build_func(ziel);
        return {ziel, true};
    }
}

}  // namespace quarvel

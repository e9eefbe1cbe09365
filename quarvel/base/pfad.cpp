/*
 * Reads and writes whole files, makes names for side files and takes the stamp that tells file
 * versions apart. Replacing a file goes through a side file and a rename, while a new file is
 * created directly under its name; both share one write loop and try to remove what they wrote
 * when it fails.
 */
#include "quarvel/base/pfad.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>

#include "quarvel/base/text.hpp"

namespace quarvel {

namespace fs = std::filesystem;

std::string kleine_endung(const fs::path& path) {
    return text::to_utf8(text::lower(text::from_utf8(path.extension().string())));
}

std::string datei_einlesen(const fs::path& pfad) {
    std::FILE* f = std::fopen(pfad.c_str(), "rb");
    if (!f) throw fs::filesystem_error("Datei nicht lesbar", pfad, std::error_code(errno, std::generic_category()));
    std::string daten;
    char puffer[65536];
    std::size_t n;
    while ((n = std::fread(puffer, 1, sizeof puffer, f)) > 0) daten.append(puffer, n);
    // fread returns 0 at the end and on an error alike; the stream has to be asked before fclose
    // ends it.
    const bool fehler = std::ferror(f) != 0;
    std::fclose(f);
    if (fehler) throw fs::filesystem_error("Datei nicht lesbar", pfad, std::make_error_code(std::errc::io_error));
    return daten;
}

fs::path seitendateiname(const fs::path& ziel, std::string_view praefix) {
    std::random_device zufall;
    char name[24];
    // Both numbers are padded to eight digits, 16 in all plus the terminator: process 4242 gives
    // "00001092" as the first half.
    std::snprintf(name, sizeof name, "%08x%08x", static_cast<unsigned>(::getpid()), zufall());
    // The same folder as ziel, because a rename cannot cross file systems.
    return ziel.parent_path() / (std::string(praefix) + name + ziel.extension().string());
}

namespace {

// Writes all bytes to the descriptor; 0, or the system's error number.
int alles_schreiben(int fd, std::string_view bytes) {
    std::size_t fertig = 0;
    while (fertig < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + fertig, bytes.size() - fertig);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write may take fewer bytes than offered; the loop goes on with the rest.
        fertig += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

void datei_ersetzen(const fs::path& ziel, std::string_view bytes, bool auf_platte) {
    const fs::path seite = seitendateiname(ziel);
    const int fd = ::open(seite.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        throw AusgabeFehler("Die Ausgabedatei kann nicht angelegt werden.", "err_ausgabe_anlegen", ziel,
                            std::error_code(errno, std::generic_category()));
    int fehler = alles_schreiben(fd, bytes);
    // Flushed before the rename, so that after a crash the name does not stand for contents that
    // were not yet on disk. The first error is kept, here and below.
    if (!fehler && auf_platte && ::fsync(fd) != 0) fehler = errno;
    // close can report a delayed write error, and it runs after a failed write too, so the
    // descriptor is released.
    if (::close(fd) != 0 && !fehler) fehler = errno;
    std::error_code umbenannt;
    if (!fehler) fs::rename(seite, ziel, umbenannt);
    if (fehler || umbenannt) {
        // Takes the outcome of the removal, so that the exception carries the original reason.
        std::error_code egal;
        fs::remove(seite, egal);
        throw AusgabeFehler("Die Ausgabedatei kann nicht geschrieben werden.", "err_ausgabe_schreiben", ziel,
                            fehler ? std::error_code(fehler, std::generic_category()) : umbenannt);
    }
}

void neue_datei_schreiben(const fs::path& ziel, std::string_view bytes) {
    const int fd = ::open(ziel.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Datei nicht neu anlegbar: " + ziel.string());
    int fehler = alles_schreiben(fd, bytes);
    if (::close(fd) != 0 && !fehler) fehler = errno;
    if (fehler) {
        ::unlink(ziel.c_str());
        throw std::system_error(fehler, std::generic_category(), "Datei nicht schreibbar: " + ziel.string());
    }
}

std::optional<Dateistand> dateistand(const std::filesystem::path& path) {
    std::error_code ec;
    const auto groesse = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    const auto zeit = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    const std::filesystem::path absolut = std::filesystem::absolute(path, ec);
    if (ec) return std::nullopt;
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(zeit.time_since_epoch()).count();
    // Normalised by text alone: "a/./b" and "a/b" give the same stamp, but links are not resolved.
    return Dateistand{absolut.lexically_normal().string(), ns, groesse};
}

}  // namespace quarvel

/*
 * Answers a repeated conversion from a private folder of finished DOCX files, each named by a hash
 * of the inputs it was built from. One key serves both directions: a lookup copies the entry out,
 * and a store copies a fresh result in and then prunes the folder. Both first have the folder
 * checked, open their source as a descriptor and pass it to the same copy routine, whose final
 * rename means a reader meets a whole file or none. A failed system call ends as a miss or an
 * unstored result, so a conversion need not depend on the cache.
 */
#include "quarvel/faithful/rekonstruktion_cache.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/frame/version.hpp"
#include "quarvel/reading/texterkennung.hpp"

namespace fs = std::filesystem;

namespace quarvel::faithful {

// The fingerprint of the reconstruction's sources, made by the build (rekonstruktion_stufe.cmake).
const char* rekonstruktion_fingerabdruck() noexcept;

namespace {

// lstat looks at the name itself, so a symbolic link fails the regular-file test even when its
// target would pass; a missing file gives false.
bool eigene_datei(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// Copies from an open descriptor into a fresh owner-only side file beside ziel and renames it
// over ziel; the side file goes on any failure.
bool kopieren(int quelle, const fs::path& ziel) {
    // Process id and counter together keep the side names of parallel threads and processes apart.
    static std::atomic<unsigned> zaehler{0};
    // The side file must share the target's folder, because a rename replaces atomically only
    // within one file system.
    const fs::path seite = ziel.parent_path() /
                           (".semvora_teil_" + std::to_string(::getpid()) + "_" + std::to_string(++zaehler) + "_" + ziel.filename().string());
    const int fd = ::open(seite.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool gut = true;
    char puffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(quelle, puffer, sizeof puffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            gut = false;
            break;
        }
        // write may take fewer bytes than offered: of 65536 read, 40000 may go first, and the next
        // round offers the remaining 25536.
        for (ssize_t geschrieben = 0; geschrieben < n;) {
            const ssize_t w = ::write(fd, puffer + geschrieben, static_cast<std::size_t>(n - geschrieben));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                gut = false;
                break;
            }
            geschrieben += w;
        }
        if (!gut) break;
    }
    // close stands first so that it runs even after a failed copy; its own error counts too, since
    // a delayed write error can surface there.
    gut = ::close(fd) == 0 && gut;
    if (gut && std::rename(seite.c_str(), ziel.c_str()) == 0) return true;
    ::unlink(seite.c_str());
    return false;
}

// Opens a file for reading without following a link; for a cache entry only a regular file of
// the current user.
int oeffnen(const fs::path& p, bool nur_eigene) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // These checks ask the open descriptor, so they hold for the very file that will be read, even
    // if its name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (nur_eigene && st.st_uid != ::geteuid())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string _recon_stufe() {
    static const std::string stufe = [] {
        try {
            const std::string f = rekonstruktion_fingerabdruck();
            if (f.size() >= 16) return "r" + f.substr(0, 16);
        } catch (const std::exception&) {
            stille_ausnahme("pdf_to_docx._recon_stufe");
        }
        return std::string(_RECON_STUFE_MANUELL);
    }();
    return stufe;
}

std::string _recon_erkennungsfeld() {
    try {
        const reading::Texterkennung te = reading::texterkennung();
        return te.verfuegbar && te.verfuegbar() ? "ocr1" : "ocr0";
    } catch (const std::exception&) {
        return "ocrx";
    }
}

std::optional<std::string> _recon_schluessel(const fs::path& pdf, std::string_view basisschrift) {
    std::error_code ec;
    const fs::path absolut = fs::absolute(pdf, ec).lexically_normal();
    if (ec) return std::nullopt;
    struct stat st {};
    if (::stat(absolut.c_str(), &st) != 0) return std::nullopt;
    // The full nanosecond value tells apart two writes within one second: 5 s and 7 ns give
    // 5000000007.
    const long long ns = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    std::string roh = absolut.string() + "|" + std::to_string(ns) + "|" + std::to_string(st.st_size) + "|" +
                      programmversion() + "|" + std::string(basisschrift) + "|" + _recon_erkennungsfeld() + "|" + _recon_stufe();
    return sha256_hex(roh).substr(0, 32);
}

fs::path _recon_ordner() {
    const fs::path wurzel = temp_ordner();
    if (wurzel.empty()) return {};
    const fs::path ordner = wurzel / std::string(RECON_ORDNERNAME);
    ::mkdir(ordner.c_str(), 0700);
    struct stat st {};
    if (::lstat(ordner.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};
    // Mode 0755 leaves 055 under the mask and is tightened to 0700; 0700 leaves 0 and needs no
    // chmod.
    if ((st.st_mode & 077) != 0 && ::chmod(ordner.c_str(), 0700) != 0) return {};
    return ordner;
}

bool _recon_nachschlagen(const std::string& schluessel, const fs::path& ausgabe) {
    const fs::path ordner = _recon_ordner();
    if (ordner.empty()) return false;
    const fs::path eintrag = ordner / (schluessel + ".docx");
    // Checked by name before opening, because opening a named pipe for reading could block;
    // oeffnen then repeats the check on the descriptor.
    if (!eigene_datei(eintrag)) return false;
    const int fd = oeffnen(eintrag, true);
    if (fd < 0) return false;
    const bool gut = kopieren(fd, ausgabe);
    ::close(fd);
    return gut;
}

void _recon_ablegen(const std::string& schluessel, const fs::path& ausgabe) noexcept {
    try {
        const fs::path ordner = _recon_ordner();
        if (ordner.empty()) return;
        const int fd = oeffnen(ausgabe, false);
        if (fd < 0) return;
        kopieren(fd, ordner / (schluessel + ".docx"));
        ::close(fd);

        const std::time_t jetzt = std::time(nullptr);
        std::vector<std::pair<std::time_t, fs::path>> eintraege;
        for (const fs::directory_entry& e : fs::directory_iterator(ordner)) {
            // Side files also end in ".docx"; their leading dot keeps pruning from deleting a copy
            // still being written.
            if (e.path().extension() != ".docx" || e.path().filename().string().starts_with(".")) continue;
            struct stat st {};
            if (::lstat(e.path().c_str(), &st) != 0) continue;
            // Age runs from the time of storing, as a lookup does not touch the entry; one exactly
            // at the limit stays.
            if (jetzt - st.st_mtime > RECON_HOECHSTALTER_SEKUNDEN) {
                if (::unlink(e.path().c_str()) != 0) stille_ausnahme("pdf_to_docx.build_docx_from_pdf:2324");
                continue;
            }
            eintraege.emplace_back(st.st_mtime, e.path());
        }
        std::sort(eintraege.begin(), eintraege.end());
        // The oldest go first: 42 entries lose two. The list shrinks even when unlink fails, so
        // the loop ends.
        while (eintraege.size() > RECON_HOECHSTENS_EINTRAEGE) {
            if (::unlink(eintraege.front().second.c_str()) != 0) stille_ausnahme("pdf_to_docx.build_docx_from_pdf:2332");
            eintraege.erase(eintraege.begin());
        }
    } catch (const std::exception&) {
        stille_ausnahme("pdf_to_docx.build_docx_from_pdf:2334");
    }
}

long _pt_to_twips(double pt) { return static_cast<long>(std::nearbyint(pt * 20)); }

}  // namespace quarvel::faithful

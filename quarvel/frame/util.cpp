/*
 * Gets finished output into a folder under a free name without overwriting anything, and words the
 * failures that can occur on the way. write_with_fallback drives the main path: it creates an
 * empty side file beside the target, lets the caller fill it, then moves it to the first free
 * numbered name, repeating all of it in the fallback folder after a system failure. Checks for a
 * free name are only hints; the move itself decides who gets the name. The rest cleans text for
 * names and console and turns error numbers into translated reasons. No state is kept between
 * calls, but errno must be read before another call changes it.
 */
#include "quarvel/frame/util.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <openssl/rand.h>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/benutzerordner.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/spuren.hpp"

namespace fs = std::filesystem;

namespace quarvel {

namespace {

// n random bytes as lower-case hex; empty when no random numbers are to be had.
std::string zufallshex(std::size_t n) {
    unsigned char zufall[16] = {};
    // The buffer sets the limit: a request above 16 bytes gives the same empty result as a failed
    // generator, so callers must test for empty.
    if (n > sizeof zufall || RAND_bytes(zufall, static_cast<int>(n)) != 1) return {};
    std::string hex;
    for (std::size_t i = 0; i < n; ++i) {
        char paar[3];
        std::snprintf(paar, sizeof paar, "%02x", zufall[i]);
        hex += paar;
    }
    return hex;
}

std::string probename() {
    // Four bytes become the eight hex digits of the name; an empty result tells is_writable to
    // give up.
    const std::string hex = zufallshex(4);
    return hex.empty() ? std::string() : std::string(".semvora-") + hex + ".tmp";
}

// Reads errno at the moment of the call, so nothing that may change errno can stand between the
// failed call and this one.
std::system_error os_fehler(const char* was) { return std::system_error(errno, std::generic_category(), was); }

// The id of the process a side-file name names (one of the prefixes, then 16 lower-case hex
// digits, the first eight the process id); nothing for any other name.
std::optional<long long> seitendatei_prozess(std::string_view name) {
    for (std::string_view praefix : {SEITENDATEI_PRAEFIX, NACHWEIS_SEITENPRAEFIX}) {
        // The length test keeps the digit loop inside the name; characters after the sixteenth
        // digit are not looked at.
        if (name.substr(0, praefix.size()) != praefix || name.size() < praefix.size() + 16) continue;
        bool hex = true;
        long long pid = 0;
        for (std::size_t i = 0; i < 16; ++i) {
            const char c = name[praefix.size() + i];
            const bool ziffer = c >= '0' && c <= '9';
            hex = hex && (ziffer || (c >= 'a' && c <= 'f'));
            // Only the first eight digits build the number, the other eight are merely checked:
            // "000004d2" gives 4 * 256 + 13 * 16 + 2 = 1234. Eight digits reach at most
            // 4294967295, which long long holds.
            if (hex && i < 8) pid = pid * 16 + (ziffer ? c - '0' : c - 'a' + 10);
        }
        if (hex) return pid;
    }
    return std::nullopt;
}

// An inode number is unique only within its device, so both must match.
bool gleiche_datei(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Does not follow links, so a dangling link still counts as an entry and its name as taken.
bool eintrag_da(const fs::path& pfad) {
    struct stat st {};
    return ::lstat(pfad.c_str(), &st) == 0;
}

fs::path vergleichsform(const fs::path& pfad) {
    std::error_code ec;
    fs::path form = fs::absolute(pfad, ec).lexically_normal();
    // "/a/b/" keeps an empty last part after normalising and becomes "/a/b" here, equal to the
    // form without the slash. The root has no relative part and stays as it is.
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
    // The unlink stands first because && stops at the first false: the probe is removed even when
    // writing or closing failed.
    return ::unlink(probe.c_str()) == 0 && geschrieben && geschlossen;
}

fs::path fallback_dir() {
    try {
        if (const fs::path heim = heimordner(); !heim.empty()) {
            for (const fs::path& kandidat :
                 {heim / "Documents" / "Semvora", heim / "Dokumente" / "Semvora", heim / "Semvora"}) {
                std::error_code ec;
                fs::create_directories(kandidat, ec);
                // Creating a folder that already exists is no error, so the probe is what proves
                // that files can be written there.
                if (!ec && is_writable(kandidat)) return kandidat;
            }
        }
    } catch (const std::exception&) {
    }
    return {};
}

std::pair<fs::path, bool> resolve_output_dir(const fs::path& preferred) {
    std::error_code ec;
    fs::create_directories(preferred, ec);
    if (!ec && is_writable(preferred)) return {preferred, false};
    // The flag is true even when the path is empty, so callers must test the path as well.
    return {fallback_dir(), true};
}

fs::path nummerierter_name(const fs::path& directory, const std::string& base, const std::string& ext,
                           unsigned long long n) {
    return directory / (n <= 1 ? base + ext : base + " (" + std::to_string(n) + ")" + ext);
}

fs::path unique_path(const fs::path& directory, const std::string& base, const std::string& ext) {
    unsigned long long nummer = 1;
    while (eintrag_da(nummerierter_name(directory, base, ext, nummer))) ++nummer;
    return nummerierter_name(directory, base, ext, nummer);
}

fs::path seitendatei_anlegen(const fs::path& ziel, std::string_view praefix) {
    // Only a name that already exists is worth another try; any other error would come back and is
    // thrown at once.
    for (int versuch = 0; versuch < 16; ++versuch) {
        const fs::path seite = seitendateiname(ziel, praefix);
        const int fd = ::open(seite.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return seite;
        }
        if (errno != EEXIST) throw os_fehler("Hilfsdatei nicht anlegbar");
    }
    throw std::system_error(EEXIST, std::generic_category(), "Hilfsdatei nicht anlegbar");
}

int seitendateien_wegraeumen(const fs::path& ordner) {
    int entfernt = 0;
    const int fd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    // On success the stream owns the descriptor and closedir closes it; on failure it is still
    // ours to close.
    DIR* verzeichnis = ::fdopendir(fd);
    if (!verzeichnis) {
        ::close(fd);
        return 0;
    }
    while (const dirent* eintrag = ::readdir(verzeichnis)) {
        const std::optional<long long> pid = seitendatei_prozess(eintrag->d_name);
        // A file of this process or of any other that still runs is being written.
        if (!pid || *pid == ::getpid() || prozess_lebt(*pid)) continue;
        struct stat st {};
        // Checking and deleting relative to the open descriptor keeps both in the same folder,
        // even if its path is renamed meanwhile.
        if (::fstatat(fd, eintrag->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(fd, eintrag->d_name, 0) == 0) ++entfernt;
    }
    ::closedir(verzeichnis);
    return entfernt;
}

// Tries three ways in turn, going on only when the error says that the file system or kernel lacks
// the current one; a taken name ends the attempt with false in each.
bool ohne_ersetzen_verschieben(const fs::path& quelle, const fs::path& ziel) {
#ifdef __linux__
    if (::renameat2(AT_FDCWD, quelle.c_str(), AT_FDCWD, ziel.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) throw os_fehler("Ausgabe nicht ablegbar");
#endif
    // Without a no-replace rename a hard link takes the name exclusively.
    if (::link(quelle.c_str(), ziel.c_str()) == 0) {
        ::unlink(quelle.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS)
        throw os_fehler("Ausgabe nicht ablegbar");
    // Without hard links either: the name is reserved by an exclusive creation, then replaced.
    const int fd = ::open(ziel.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        throw os_fehler("Ausgabe nicht ablegbar");
    }
    ::close(fd);
    // Replaces the empty placeholder just created; until then other processes see an empty file
    // under the target name.
    if (::rename(quelle.c_str(), ziel.c_str()) != 0) {
        // Built before the unlink below, which could overwrite errno.
        const std::system_error fehler = os_fehler("Ausgabe nicht ablegbar");
        ::unlink(ziel.c_str());
        throw fehler;
    }
    return true;
}

fs::path ablegen(const fs::path& seite, const fs::path& directory, const std::string& base, const std::string& ext,
                 const std::function<fs::path(const fs::path&)>& vorbereiten) {
    for (unsigned long long nummer = 1;; ++nummer) {
        const fs::path ziel = nummerierter_name(directory, base, ext, nummer);
        // Saves preparing a file for a name that is plainly taken; a name taken after this test is
        // caught by the move.
        if (eintrag_da(ziel)) continue;
        const fs::path datei = vorbereiten ? vorbereiten(ziel) : seite;
        bool genommen = false;
        try {
            genommen = ohne_ersetzen_verschieben(datei, ziel);
        } catch (...) {
            std::error_code ec;
            // Only the prepared file is removed here; the side file stays with the caller, who
            // cleans it up.
            if (datei != seite) fs::remove(datei, ec);
            throw;
        }
        std::error_code ec;
        if (genommen) {
            // The prepared file took the name, so the side file is left over. Without preparation
            // the side file itself was moved.
            if (datei != seite) fs::remove(seite, ec);
            return ziel;
        }
        // Another writer was faster. The prepared file may carry the lost name inside, so the next
        // number gets a new one.
        if (datei != seite) fs::remove(datei, ec);
    }
}

void ausgabedatei_schreiben(const fs::path& pfad, std::string_view bytes) {
    // A bare file name has no parent path and means the current folder.
    const fs::path ordner = pfad.parent_path().empty() ? fs::path(".") : pfad.parent_path();
    std::error_code ec;
    if (!fs::is_directory(ordner, ec)) throw AusgabedateiFehler(tr("ordner_fehlt", "de", {{"o", ordner.string()}}));
    try {
        datei_ersetzen(pfad, bytes);
    } catch (const std::system_error& e) {
        throw AusgabedateiFehler(pfad.string() + ": " + systemgrund(e.code()));
    }
}

namespace {

// Covers C0 and C1 controls with DEL, the line and paragraph separators, and the directional
// marks, embeddings, overrides and isolates.
bool steuernd(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E ||
           c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string sichtbar(std::string_view text) {
    std::string aus;
    for (char32_t c : text::from_utf8(text)) {
        if (steuernd(c)) {
            char puffer[8];
            std::snprintf(puffer, sizeof puffer, "\\u%04x", static_cast<unsigned>(c));
            aus += puffer;
        } else {
            aus += text::to_utf8(c);
        }
    }
    return aus;
}

std::string ohne_steuerzeichen(std::string_view name) {
    std::u32string sauber = text::from_utf8(name);
    for (char32_t& c : sauber)
        if (steuernd(c)) c = U'_';
    return text::to_utf8(sauber);
}

namespace {

constexpr std::size_t NAMENSTEIL = 60;
// Room left for " (n)", the longest output extension and the certificate file's
// ".nachweis.json" within the 255 bytes of a file name.
constexpr std::size_t BASIS_BYTES = 200;

std::string ohne_verbotene(const std::string& name) {
    std::string sauber;
    // Going byte by byte is sound in UTF-8, because bytes of multi-byte characters are never
    // ASCII.
    for (char c : name) {
        if (std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos) sauber += c;
    }
    return sauber;
}

}  // namespace

std::string ausgabe_basisname(const fs::path& alt, const fs::path& neu) {
    std::u32string a = text::from_utf8(alt.filename().stem().string()).substr(0, NAMENSTEIL);
    std::u32string n = text::from_utf8(neu.filename().stem().string()).substr(0, NAMENSTEIL);
    // Shortens one code point per round and measures the cleaned name. With two names of 60
    // three-byte characters, 12 fixed bytes + 360 = 372; the cuts alternate until 31 remain of
    // each, 12 + 186 = 198 bytes.
    for (;;) {
        const std::string name = ohne_verbotene(ohne_steuerzeichen("Semvora " + text::to_utf8(a) + " vs " + text::to_utf8(n)));
        if (name.size() <= BASIS_BYTES || (a.empty() && n.empty())) return name;
        // Compares bytes, not code points. As not both are empty here, the longer one has a
        // character to remove.
        std::u32string& laenger = text::to_utf8(a).size() >= text::to_utf8(n).size() ? a : n;
        laenger.pop_back();
    }
}


bool ist_eine_von(const fs::path& pfad, const std::vector<fs::path>& dateien) {
    struct stat name {};
    if (::lstat(pfad.c_str(), &name) != 0) return false;
    struct stat ziel {};
    const bool ziel_da = ::stat(pfad.c_str(), &ziel) == 0;
    for (const fs::path& datei : dateien) {
        struct stat d {};
        // Each listed file is compared both as its link target and as the link itself, against
        // both forms of the path, so links on either side and hard links are found. A listed file
        // that is missing is skipped.
        for (const bool folgen : {true, false}) {
            if ((folgen ? ::stat(datei.c_str(), &d) : ::lstat(datei.c_str(), &d)) != 0) continue;
            if (gleiche_datei(d, name) || (ziel_da && gleiche_datei(d, ziel))) return true;
        }
    }
    return false;
}

namespace {

fs::path ablegen_mit(const std::function<void(const fs::path&)>& build_func, const fs::path& directory,
                     const std::string& base, const std::string& ext) {
    // Stands outside the try: if creation fails, there is nothing to remove.
    const fs::path seite = seitendatei_anlegen(directory / (base + ext));
    try {
        build_func(seite);
        return ablegen(seite, directory, base, ext);
    } catch (...) {
        std::error_code ec;
        fs::remove(seite, ec);
        throw;
    }
}

}  // namespace

std::pair<fs::path, bool> write_with_fallback(const std::function<void(const fs::path&)>& build_func,
                                              const fs::path& directory, const std::string& base,
                                              const std::string& ext) {
    try {
        // The folder is not created here, so a missing one fails at the side file and leads to the
        // fallback.
        return {ablegen_mit(build_func, directory, base, ext), false};
    } catch (const std::system_error&) {
        const fs::path ersatz = fallback_dir();
        // Rethrows the first failure, since a second attempt in the same folder would gain
        // nothing.
        if (ersatz.empty() || vergleichsform(ersatz) == vergleichsform(directory)) throw;
        // Runs build_func a second time on a new, empty side file, so it must be able to start
        // from the beginning.
        return {ablegen_mit(build_func, ersatz, base, ext), true};
    }
}

namespace {

// The error numbers with words of their own, and their key.
constexpr std::pair<int, const char*> SYSTEMGRUENDE[] = {
    {EISDIR, "sys_ordner"},        {EROFS, "sys_schreibschutz"},   {EACCES, "sys_berechtigung"},
    {EPERM, "sys_berechtigung"},   {ENOENT, "sys_fehlt"},          {ENOTDIR, "sys_kein_ordner"},
    {ENOSPC, "sys_voll"},          {EDQUOT, "sys_voll"},           {ENAMETOOLONG, "sys_name_lang"},
    {EBUSY, "sys_belegt"},         {ETXTBSY, "sys_belegt"},        {EEXIST, "sys_vorhanden"},
    {ENOTEMPTY, "sys_vorhanden"},  {EIO, "sys_datentraeger"},
};

}  // namespace

std::string systemgrund(const std::error_code& code, std::string_view lang) {
    // Numbers of other categories are not errno values and could match an entry by chance, so they
    // get the general sentence.
    if (code.category() == std::generic_category() || code.category() == std::system_category())
        for (const auto& [nummer, key] : SYSTEMGRUENDE)
            if (code.value() == nummer) return tr(key, lang);
    return tr("sys_sonst", lang, {{"n", std::to_string(code.value())}});
}

std::optional<std::string> systemgrund(std::string_view englisch, std::string_view lang) {
    // Works backwards by producing the system's text for each known number; the whole text must be
    // equal, not just contain it.
    for (const auto& [nummer, key] : SYSTEMGRUENDE)
        if (englisch == std::generic_category().message(nummer)) return tr(key, lang);
    return std::nullopt;
}

std::optional<std::string> platte_voll(const std::exception& e, std::string_view lang, const fs::path& ort) {
    const auto voll = [](const std::error_code& c) {
        // The quota error has no std::errc constant, so it is compared by number in both
        // categories.
        return c == std::errc::no_space_on_device || (c.category() == std::generic_category() && c.value() == EDQUOT) ||
               (c.category() == std::system_category() && (c.value() == ENOSPC || c.value() == EDQUOT));
    };
    fs::path wo = ort;
    bool getroffen = false;
    // Tested before the plain system_error, its base class, because only this type carries a path.
    if (const auto* f = dynamic_cast<const fs::filesystem_error*>(&e); f && voll(f->code())) {
        getroffen = true;
        if (!f->path1().empty()) {
            std::error_code ec;
            // A failed file such as "/x/out.pdf" names its folder "/x"; a path that is a folder is
            // named itself.
            wo = fs::is_directory(f->path1(), ec) ? f->path1() : f->path1().parent_path();
        }
    } else if (const auto* s = dynamic_cast<const std::system_error*>(&e); s && voll(s->code())) {
        getroffen = true;
    } else {
        // Libraries that give only their text (libzip, qpdf) carry the system's words for it.
        const std::string_view text = e.what();
        // Also reached by system errors whose code did not match, so their text is searched too.
        getroffen = text.find(std::strerror(ENOSPC)) != std::string_view::npos ||
                    text.find(std::strerror(EDQUOT)) != std::string_view::npos;
    }
    if (!getroffen) return std::nullopt;
    // Without a path of its own the failure came from a library writing a work file.
    if (wo.empty()) wo = temp_ordner();
    std::error_code ec;
    const fs::path absolut = fs::absolute(wo, ec);
    return tr("err_platte_voll", lang, {{"o", (ec ? wo : absolut).string()}});
}

}  // namespace quarvel

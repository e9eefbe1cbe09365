/*
 * Creates the process's temporary work folders under one private root and removes them again,
 * together with leftovers of processes that no longer run. temp_ordner settles the root,
 * arbeitsordner makes a marked folder in it and registers it, laufspuren_entfernen removes the
 * registered ones, and bereinige sweeps the root by name prefix, using the pid in each marker to
 * spare other live processes. The root and the lists are shared under one mutex that is not
 * recursive, so nothing that calls temp_ordner may hold it. Roots made for this process alone go
 * last, because a sweep or a count after that would settle a new root.
 */
#include "quarvel/frame/spuren.hpp"

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <csignal>
#include <random>
#include <ctime>
#include <fcntl.h>
#include <stdio.h>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "quarvel/frame/benutzerordner.hpp"
#include "quarvel/frame/diag.hpp"

namespace fs = std::filesystem;

namespace quarvel {

namespace {

// bestimmt says that a root has been looked for, even if none was found; festgelegt says that it
// was set from outside. The mutex guards all the other fields.
struct Zustand {
    std::mutex sperre;
    bool bestimmt = false;
    bool festgelegt = false;
    fs::path wurzel;
    std::set<fs::path> registriert;
    // Roots made for this process alone (neither shared root could be had).
    std::vector<fs::path> eigene_wurzeln;
};

// Never destroyed: the exit sweep runs after static objects have gone.
Zustand& zustand() {
    static Zustand* z = new Zustand;
    return *z;
}

// A real folder (no symlink) owned by this user; access for others is taken away when found.
bool ist_privat(const fs::path& ordner) {
    struct stat st {};
    // lstat looks at the name itself, so a link to a folder fails the test. Ownership is checked
    // before the mode is changed.
    if (::lstat(ordner.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // Mode 0755 leaves 055 under the mask and is cut to 0700; a folder that cannot be cut is
    // refused.
    if ((st.st_mode & 077) != 0 && ::chmod(ordner.c_str(), 0700) != 0) return false;
    return true;
}

// The result of mkdir is ignored because the folder usually exists already; ist_privat decides in
// either case whether it can be used.
fs::path private_wurzel(const fs::path& ordner) {
    if (ordner.empty()) return {};
    ::mkdir(ordner.c_str(), 0700);
    return ist_privat(ordner) ? ordner : fs::path();
}

// Tries three places in turn: "semvora" in the runtime folder, "semvora-1000" in the temp folder
// for user 1000, and at last a random name beside it. Only the last is noted in eigene_wurzeln,
// since the first two are shared by the user's processes and must outlive this one. The caller
// holds the lock.
fs::path bestimme_wurzel(std::vector<fs::path>& eigene_wurzeln) {
    const std::string uid = std::to_string(::geteuid());
    // The runtime folder counts only when it is this user's own and nobody else may write into it
    // (a root process started with another user's environment must not settle there).
    struct stat lauf_st {};
    // Others may read the runtime folder but not write to it: 0755 passes, 0775 leaves 020 and is
    // skipped.
    if (const fs::path lauf = laufzeitordner(); !lauf.empty() && ::lstat(lauf.c_str(), &lauf_st) == 0 &&
                                                 S_ISDIR(lauf_st.st_mode) && lauf_st.st_uid == ::geteuid() &&
                                                 (lauf_st.st_mode & 022) == 0)
        if (auto wurzel = private_wurzel(lauf / "semvora"); !wurzel.empty()) return wurzel;
    if (auto wurzel = private_wurzel(systemtemp() / ("semvora-" + uid)); !wurzel.empty()) return wurzel;
    std::string vorlage = (systemtemp() / ("semvora-" + uid + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so vorlage holds the real name afterwards.
    if (::mkdtemp(vorlage.data()) == nullptr) return {};
    eigene_wurzeln.emplace_back(vorlage);
    return fs::path(vorlage);
}

// Reads errno, so it has to be called before anything else can overwrite the failing call's code.
fs::filesystem_error os_fehler(const char* was, const fs::path& pfad) {
    return fs::filesystem_error(was, pfad, std::error_code(errno, std::system_category()));
}

// Removes a folder with its content without following links; single failures are passed over.
void entferne_baum(const fs::path& ordner) {
    std::error_code ec;
    for (fs::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
        std::error_code ec2;
        // A link to a folder has the type of a link here, so the link itself is removed and its
        // target stays untouched.
        if (it->symlink_status(ec2).type() == fs::file_type::directory)
            entferne_baum(it->path());
        else
            fs::remove(it->path(), ec2);
    }
    // This fails while anything is left inside, which is why callers check existiert before they
    // count a folder as removed.
    fs::remove(ordner, ec);
}

// Only ENOENT proves that the name is gone; with any other error, such as denied access, it counts
// as still there.
bool existiert(const fs::path& pfad) {
    struct stat st {};
    return ::lstat(pfad.c_str(), &st) == 0 || errno != ENOENT;
}

// The pid in the marker, or nothing when there is no readable marker holding a whole number.
std::optional<long long> marker_pid(const fs::path& ordner) {
    // A link in the marker's place is not followed; the open fails and the folder counts as
    // unmarked.
    const int fd = ::open((ordner / KENNZEICHEN).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // One byte more than is accepted: a full buffer shows that the marker is longer than 64 bytes,
    // and it is rejected rather than read as a cut-off number.
    char puffer[65];
    const ssize_t n = ::read(fd, puffer, sizeof puffer);
    ::close(fd);
    if (n < 0 || n == static_cast<ssize_t>(sizeof puffer)) return std::nullopt;
    std::string_view text(puffer, static_cast<std::size_t>(n));
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x7F) return std::nullopt;
    const auto anfang = text.find_first_not_of(" \t\r\n\v\f");
    // A blank marker reads as pid 0, which prozess_lebt reports as not alive, so it protects the
    // folder no more than a missing one.
    if (anfang == std::string_view::npos) return 0;
    text = text.substr(anfang, text.find_last_not_of(" \t\r\n\v\f") - anfang + 1);
    // from_chars does not take a leading plus, so it is dropped: " +123\n" gives 123. "12a" is
    // rejected below because the whole text must be used up, and so is a number too large for the
    // type.
    if (text.size() > 1 && text.front() == '+') text.remove_prefix(1);
    long long pid = 0;
    const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (fehler != std::errc() || ende != text.data() + text.size()) return std::nullopt;
    return pid;
}

// An unmarked folder and one with this process's pid both give false. The own pid may also stand
// in a leftover of an earlier process that had the same number.
bool von_anderem_lebenden_prozess(const fs::path& ordner) {
    const auto pid = marker_pid(ordner);
    if (!pid || *pid == static_cast<long long>(::getpid())) return false;
    return prozess_lebt(*pid);
}

// Adds up the lengths of regular files; links, folders and other kinds count as zero, and an error
// ends the walk with the sum so far.
std::uintmax_t groesse(const fs::path& pfad, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return S_ISREG(st.st_mode) ? static_cast<std::uintmax_t>(st.st_size) : 0;
    std::uintmax_t summe = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(pfad, fs::directory_options::skip_permission_denied, ec), ende;
         !ec && it != ende; it.increment(ec)) {
        struct stat innen {};
        if (::lstat(it->path().c_str(), &innen) == 0 && S_ISREG(innen.st_mode))
            summe += static_cast<std::uintmax_t>(innen.st_size);
    }
    return summe;
}

// The names in the temp root that carry a prefix, in listing order; empty when it cannot be listed.
std::vector<fs::path> kandidaten(const fs::path& wurzel) {
    std::vector<fs::path> liste;
    if (wurzel.empty()) return liste;
    std::error_code ec;
    for (fs::directory_iterator it(wurzel, ec), ende; !ec && it != ende; it.increment(ec))
        if (hat_praefix(it->path().filename().string())) liste.push_back(it->path());
    return liste;
}

}  // namespace

bool hat_praefix(std::string_view name) {
    for (std::string_view p : PRAEFIXE)
        if (name.substr(0, p.size()) == p) return true;
    return false;
}

fs::path temp_ordner() {
    Zustand& z = zustand();
    std::lock_guard<std::mutex> lock(z.sperre);
    // A chosen root is checked again on each call and replaced if it has vanished or is no longer
    // private. A search that found nothing is not repeated, and a root set from outside is neither
    // checked nor replaced.
    if (!z.festgelegt && (!z.bestimmt || (!z.wurzel.empty() && !ist_privat(z.wurzel)))) {
        z.wurzel = bestimme_wurzel(z.eigene_wurzeln);
        z.bestimmt = true;
    }
    return z.wurzel;
}

void temp_ordner_festlegen(const fs::path& ordner) {
    Zustand& z = zustand();
    std::lock_guard<std::mutex> lock(z.sperre);
    z.wurzel = ordner;
    // An empty path lifts the setting, and the next temp_ordner call searches again.
    z.festgelegt = !ordner.empty();
    z.bestimmt = z.festgelegt;
}

fs::path kennzeichne(const fs::path& pfad) {
    const fs::path marker = pfad / KENNZEICHEN;
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw os_fehler("cannot write the marker", marker);
    const std::string pid = std::to_string(::getpid());
    const bool ganz = ::write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
    // close stands first so that the descriptor is released after a short write too.
    if (::close(fd) != 0 || !ganz) throw os_fehler("cannot write the marker", marker);
    return pfad;
}

namespace {

// A stable key of the diagnostic log (the number is part of the key, not a line number).
constexpr std::string_view ORT_KENNZEICHNEN = "spuren.kennzeichne:133";

// A new folder "<name><random>" in the root, with the marker written into it; a failure to mark
// is a silent one.
fs::path gekennzeichnet_anlegen(const fs::path& wurzel, std::string_view name) {
    std::string vorlage = (wurzel / (std::string(name) + "XXXXXX")).string();
    if (::mkdtemp(vorlage.data()) == nullptr) throw os_fehler("cannot create the work folder", wurzel);
    // A folder whose marker could not be written is still handed out; marker_pid then finds
    // nothing, and the check for live processes does not protect it.
    try {
        kennzeichne(vorlage);
    } catch (const std::exception&) {
        stille_ausnahme(ORT_KENNZEICHNEN);
    }
    return vorlage;
}

// The folder under its prefixed name, shown only once it carries its marker: it is made under a
// name no sweep takes, marked, and then renamed into place without replacing anything, so that
// another process's exit sweep, which takes unmarked folders at once, never finds it in between.
// A file system without the no-replace rename gets the folder made under its name directly.
fs::path ordner_anlegen(const fs::path& wurzel, std::string_view praefix) {
    constexpr int VERSUCHE = 64;
    for (int versuch = 1;; ++versuch) {
        const fs::path entwurf = gekennzeichnet_anlegen(wurzel, ".semvora_neu_");
        // The random part is carried over, so ".semvora_neu_Ab3xYz" becomes the prefix followed by
        // "Ab3xYz".
        const std::string zufall = entwurf.filename().string().substr(std::string_view(".semvora_neu_").size());
        const fs::path ordner = wurzel / (std::string(praefix) + zufall);
        if (::renameat2(AT_FDCWD, entwurf.c_str(), AT_FDCWD, ordner.c_str(), RENAME_NOREPLACE) == 0) return ordner;
        // Kept for the tests below, because remove_all may change errno.
        const int fehler = errno;
        std::error_code egal;
        fs::remove_all(entwurf, egal);
        // The target name is taken, so a new draft with another random part is made; the 64th
        // collision ends in the exception.
        if (fehler == EEXIST && versuch < VERSUCHE) continue;
        if (fehler == EINVAL || fehler == ENOSYS || fehler == ENOTSUP || fehler == EOPNOTSUPP)
            return gekennzeichnet_anlegen(wurzel, praefix);
        throw os_fehler("cannot create the work folder", wurzel);
    }
}

}  // namespace

fs::path arbeitsordner(std::string_view praefix) {
    const fs::path wurzel = temp_ordner();
    if (wurzel.empty())
        throw fs::filesystem_error("no private temp folder", std::make_error_code(std::errc::permission_denied));
    const fs::path ordner = ordner_anlegen(wurzel, praefix);
    // A folder that could not be registered is still returned; laufspuren_entfernen will not know
    // it, and only the sweeps by prefix can find it.
    try {
        Zustand& z = zustand();
        std::lock_guard<std::mutex> lock(z.sperre);
        z.registriert.insert(ordner);
    } catch (const std::exception&) {
        stille_ausnahme("spuren.arbeitsordner:vermerk");
    }
    return ordner;
}

// Works on a copy of the list, so the lock is free during the slow removal and other threads can
// go on creating folders. Each entry is then dropped whether or not its folder could be removed,
// and a second call does not try it again.
int laufspuren_entfernen() {
    Zustand& z = zustand();
    std::vector<fs::path> liste;
    {
        std::lock_guard<std::mutex> lock(z.sperre);
        liste.assign(z.registriert.begin(), z.registriert.end());
    }
    int entfernt = 0;
    for (const fs::path& ordner : liste) {
        try {
            std::error_code ec;
            if (fs::symlink_status(ordner, ec).type() == fs::file_type::directory) {
                entferne_baum(ordner);
                if (!existiert(ordner)) ++entfernt;
            }
            std::lock_guard<std::mutex> lock(z.sperre);
            z.registriert.erase(ordner);
        } catch (const std::exception&) {
        }
    }
    return entfernt;
}

// Removes the prefixed entries of the root that belong to this user and returns how many are
// really gone. A folder marked by another live process stays whatever its age; the remaining
// entries stay only if they are younger than schonfrist seconds or, with eigene_schonen, carry
// this process's pid. An error on one entry does not stop the others.
int bereinige(int schonfrist, bool eigene_schonen) {
    int entfernt = 0;
    try {
        const std::time_t jetzt = std::time(nullptr);
        for (const fs::path& eintrag : kandidaten(temp_ordner())) {
            try {
                struct stat st {};
                if (::lstat(eintrag.c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
                const bool ordner = S_ISDIR(st.st_mode);
                if (ordner && von_anderem_lebenden_prozess(eintrag)) continue;
                if (ordner && eigene_schonen && marker_pid(eintrag) == static_cast<long long>(::getpid())) continue;
                // With a grace of 3600, an entry changed 600 s ago is left alone; so is one dated
                // in the future, whose age is negative. A grace of 0 skips the test.
                if (schonfrist > 0 && std::difftime(jetzt, st.st_mtime) < schonfrist) continue;
                if (ordner) {
                    entferne_baum(eintrag);
                    if (!existiert(eintrag)) ++entfernt;
                } else if (::unlink(eintrag.c_str()) == 0) {
                    ++entfernt;
                }
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return entfernt;
}

int bereinige_beim_start() { return bereinige(SCHONFRIST_SEKUNDEN); }

int eigene_wurzeln_entfernen() {
    int entfernt = 0;
    try {
        Zustand& z = zustand();
        std::vector<fs::path> liste;
        {
            std::lock_guard<std::mutex> lock(z.sperre);
            // Swapping empties the shared list, so each root is handled by one call only.
            liste.swap(z.eigene_wurzeln);
            // If the current root is about to go, it is forgotten under the same lock, so that
            // temp_ordner does not hand out a folder that is being removed.
            if (std::find(liste.begin(), liste.end(), z.wurzel) != liste.end()) {
                z.wurzel.clear();
                z.bestimmt = z.festgelegt = false;
            }
        }
        for (const fs::path& wurzel : liste) {
            struct stat st {};
            if (::lstat(wurzel.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
            entferne_baum(wurzel);
            if (!existiert(wurzel)) ++entfernt;
        }
    } catch (const std::exception&) {
    }
    return entfernt;
}

// Without a grace period, ownership and the pid in the marker decide alone, so even a folder made
// a moment ago can go.
int bereinige_beim_ende() { return bereinige(0); }

Bestand bestand() {
    Bestand b;
    try {
        b.ordner = temp_ordner();
        for (const fs::path& eintrag : kandidaten(b.ordner)) {
            // Counted before the size is looked up, so an entry that vanishes in between adds to
            // the number but not to the bytes.
            ++b.eintraege;
            struct stat st {};
            if (::lstat(eintrag.c_str(), &st) == 0) b.bytes += groesse(eintrag, st);
        }
    } catch (const std::exception&) {
    }
    return b;
}

bool prozess_lebt(long long pid) {
    // Zero and negative numbers address process groups in kill, and a number beyond pid_t would be
    // changed by the cast.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    // Signal 0 delivers nothing and only tests the target. EPERM still means that the process
    // exists, so ESRCH alone counts as dead.
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    return errno != ESRCH;
}

fs::path spuren_ordner(std::string_view praefix) {
    try {
        return arbeitsordner(praefix);
    } catch (const std::exception&) {
        stille_ausnahme("spuren.spuren_ordner");
    }
    // The fallback when arbeitsordner fails: a folder straight in the system's temp folder,
    // neither marked nor registered.
    std::random_device zufall;
    for (int versuch = 0; versuch < 100; ++versuch) {
        // Two numbers of eight hex digits each and the closing zero make 17 characters.
        char teil[17];
        std::snprintf(teil, sizeof teil, "%08x%08x", zufall(), zufall());
        const fs::path ordner = fs::temp_directory_path() / (std::string(praefix) + teil);
        // False means that the name already exists, and another is tried; other failures throw.
        if (fs::create_directory(ordner)) {
            fs::permissions(ordner, fs::perms::owner_all, fs::perm_options::replace);
            return ordner;
        }
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists), "Kein Arbeitsordner");
}

}  // namespace quarvel

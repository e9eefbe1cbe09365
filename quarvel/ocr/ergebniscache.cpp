/*
 * Stores recognition results under a hash key in two levels, a map in memory and JSON files in a
 * private folder. A lookup tries memory, then disk, and copies a disk hit into memory; a store
 * fills memory first and then writes the file, with a prune of the folder now and then. Both
 * levels hang on one process-wide Cache object whose two mutexes guard the map and the folder
 * decision. Trouble with the disk level costs a cache entry but does not reach the recognition as
 * an error.
 */
#include "quarvel/ocr/ergebniscache.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/benutzerordner.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/pruefsumme.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace quarvel::ocr {

namespace {

// Where both locks are held, as in clearing and resetting, sperre is taken first and ordner_sperre
// second. Keep that order, or two threads could block each other.
struct Cache {
    std::mutex sperre;  // memory map, write counter, prune runs
    std::map<std::string, Cachewert> werte;
    // Holds the same keys as werte, each once; whatever empties one must empty the other.
    std::vector<std::string> reihenfolge;  // keys in order of first insertion
    int schreibungen = 0;

    std::mutex ordner_sperre;  // the folder decision, once per process
    bool ordner_bestimmt = false;
    fs::path ordner;
};

Cache& cache() {
    static Cache c;
    return c;
}

// A variable that is set but empty counts as unset. Without a home folder the result is an empty
// path, which leaves the cache with memory alone.
fs::path basisordner() {
    for (const char* v : {"LOCALAPPDATA", "APPDATA"})
        if (const char* w = std::getenv(v); w && *w) return fs::path(w);
    const fs::path heim = heimordner();
    return heim.empty() ? fs::path() : heim / ".cache";
}

// A real folder (no link) of this user with no access for others; access for others is taken
// away when found.
bool privater_ordner(const fs::path& ordner) {
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link fails the folder test even when it
    // points to a folder.
    if (::lstat(ordner.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // Mode 0755 has 055 in the masked bits and is therefore tightened to 0700; if that fails, the
    // folder is not used.
    return (st.st_mode & 077) == 0 || ::chmod(ordner.c_str(), 0700) == 0;
}

fs::path ordner_bereitstellen() {
    const fs::path basis = basisordner();
    if (basis.empty()) return {};
    const fs::path produkt = basis / "Semvora";
    const fs::path ordner = produkt / "ocrcache";
    std::error_code ec;
    // Errors here and from the two mkdir calls are ignored, as a folder that already exists is the
    // normal case. The check at the end decides on what is really there.
    fs::create_directories(basis, ec);
    ::mkdir(produkt.c_str(), 0700);
    ::mkdir(ordner.c_str(), 0700);
    return privater_ordner(ordner) ? ordner : fs::path();
}

// The JSON shape alone tells the three kinds apart: a string is page text, an array of word list
// and height is a page's words, a plain array is a region. aus_json depends on these shapes, so
// change both together.
json als_json(const Cachewert& wert) {
    if (const auto* t = std::get_if<std::u32string>(&wert)) return text::to_utf8(*t);
    auto liste = [](const Woerter& ws) {
        json a = json::array();
        for (const OcrWord& w : ws) a.push_back(wort_als_json(w));
        return a;
    };
    if (const auto* s = std::get_if<Seitenwoerter>(&wert)) return json::array({liste(s->first), s->second});
    return liste(std::get<Woerter>(wert));
}

std::optional<Woerter> woerter_aus(const json& a) {
    if (!a.is_array()) return std::nullopt;
    Woerter ws;
    for (const json& j : a) {
        auto w = wort_aus_json(j);
        // One malformed word rejects the whole list; a result with a gap would otherwise pass for
        // a complete one.
        if (!w) return std::nullopt;
        ws.push_back(std::move(*w));
    }
    return ws;
}

std::optional<Cachewert> aus_json(const json& j) {
    if (j.is_string()) return Cachewert{text::from_utf8(j.get<std::string>())};
    // A pair such as [[...], 842.0] is a page with its height. An array of another length, or one
    // whose first element is no array, is read as a region's words, and an empty array gives an
    // empty region.
    if (j.is_array() && j.size() == 2 && j[0].is_array()) {
        if (!j[1].is_number()) return std::nullopt;
        auto ws = woerter_aus(j[0]);
        if (!ws) return std::nullopt;
        return Cachewert{Seitenwoerter{std::move(*ws), j[1].get<double>()}};
    }
    auto ws = woerter_aus(j);
    if (!ws) return std::nullopt;
    return Cachewert{std::move(*ws)};
}

// Only under the cache lock.
void merken(Cache& c, const std::string& key, const Cachewert& wert) {
    // Storing a known key again replaces the value but keeps its place in the order, so eviction
    // goes by first insertion and not by last use.
    auto [it, neu] = c.werte.insert_or_assign(key, wert);
    (void)it;
    if (neu) c.reihenfolge.push_back(key);
    // With 512 entries present, a new key makes 513 and the key at the front leaves.
    while (c.werte.size() > _OCR_MEM_CACHE_MAX && !c.reihenfolge.empty()) {
        c.werte.erase(c.reihenfolge.front());
        c.reihenfolge.erase(c.reihenfolge.begin());
    }
}

// Writes the bytes owner-only into a fresh side file and renames it over the entry file.
bool schreiben(const fs::path& ziel, const std::string& bytes) {
    static std::atomic<unsigned> zaehler{0};
    // Process id and counter keep side names apart between processes and threads, as in
    // "<key>.json.4711-3.tmp". The ending also keeps unfinished files out of eintragsdateien,
    // which looks for ".json".
    const fs::path seite = ziel.string() + "." + std::to_string(::getpid()) + "-" + std::to_string(++zaehler) + ".tmp";
    // O_EXCL makes the open fail if the name is already taken, so nothing existing is written
    // into.
    const int fd = ::open(seite.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t geschrieben = 0;
    bool gut = true;
    // write may accept fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is repeated.
    while (geschrieben < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + geschrieben, bytes.size() - geschrieben);
        if (n < 0) {
            if (errno == EINTR) continue;
            gut = false;
            break;
        }
        geschrieben += static_cast<std::size_t>(n);
    }
    // close stands on the left so that it runs even after a failed write. An error it reports also
    // counts as a failed write.
    gut = ::close(fd) == 0 && gut;
    // The rename puts the complete file in place in one step, so a reader finds the old entry or
    // the new one, never half of one.
    if (gut && std::rename(seite.c_str(), ziel.c_str()) == 0) return true;
    ::unlink(seite.c_str());
    return false;
}

std::vector<fs::path> eintragsdateien(const fs::path& ordner) {
    std::vector<fs::path> dateien;
    for (const fs::directory_entry& e : fs::directory_iterator(ordner))
        if (e.path().extension() == ".json" && e.is_regular_file()) dateien.push_back(e.path());
    return dateien;
}

}  // namespace

bool ocr_plattencache_an() {
    try {
        return shared_settings().value(std::string(EINSTELLUNG_PLATTENCACHE), true, Einstellungstyp::wahrheit).get<bool>();
    } catch (const std::exception&) {
        // A setting that cannot be read counts as on, like the default.
        stille_ausnahme("ocr.ocr_plattencache_an");
        return true;
    }
}

fs::path _ocr_cache_ordner() {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.ordner_sperre);
    if (!c.ordner_bestimmt) {
        c.ordner = ordner_bereitstellen();
        // An empty result is remembered too: a folder that could not be made ready is not tried
        // again until the reset.
        c.ordner_bestimmt = true;
    }
    return c.ordner;
}

std::optional<std::string> _ocr_cache_key(std::string_view kind, const fs::path& path, int page_index,
                                          std::string_view lang, std::string_view ui_hint) {
    const auto sig = _ocr_file_sig(path);
    // Without a signature there is no key, and both get and put do nothing for a missing key.
    if (!sig) return std::nullopt;
    std::string roh;
    roh += kind;
    roh += "|" + *sig + "|" + std::to_string(page_index) + "|" + std::to_string(300) + "|";
    roh += lang;
    roh += "|";
    roh += ui_hint;
    // The version is part of the hashed text, so raising it makes entries of earlier versions
    // unreachable; they stay on disk until pruned or cleared.
    roh += "|v" + std::to_string(_OCR_PIPELINE_VERSION);
    return sha256_hex(roh);
}

std::optional<Cachewert> _ocr_cache_get(const std::optional<std::string>& key) {
    if (!key) return std::nullopt;
    Cache& c = cache();
    {
        std::lock_guard<std::mutex> lock(c.sperre);
        if (auto it = c.werte.find(*key); it != c.werte.end()) return it->second;
    }
    // The setting governs the disk alone; a value in memory was already returned above.
    if (!ocr_plattencache_an()) return std::nullopt;
    const fs::path ordner = _ocr_cache_ordner();
    if (ordner.empty()) return std::nullopt;
    try {
        std::ifstream ein(ordner / (*key + ".json"), std::ios::binary);
        if (!ein) return std::nullopt;
        std::stringstream inhalt;
        inhalt << ein.rdbuf();
        // With exceptions switched off, broken JSON comes back as a discarded value and is treated
        // as a miss.
        const json j = json::parse(inhalt.str(), nullptr, false);
        if (j.is_discarded()) return std::nullopt;
        auto wert = aus_json(j);
        if (!wert) return std::nullopt;
        // File reading and parsing ran without the lock. Two threads may load the same entry at
        // once, and the second merely assigns the value again.
        std::lock_guard<std::mutex> lock(c.sperre);
        merken(c, *key, *wert);
        return wert;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void _ocr_cache_put(const std::optional<std::string>& key, const Cachewert& value) {
    if (!key) return;
    Cache& c = cache();
    {
        std::lock_guard<std::mutex> lock(c.sperre);
        merken(c, *key, value);
    }
    if (!ocr_plattencache_an()) return;
    const fs::path ordner = _ocr_cache_ordner();
    if (ordner.empty()) return;
    try {
        // Invalid UTF-8 is replaced while dumping, where the default handler would throw and the
        // entry would be lost.
        if (!schreiben(ordner / (*key + ".json"), als_json(value).dump(-1, ' ', false, json::error_handler_t::replace)))
            return;
    } catch (const std::exception&) {
        return;
    }
    bool beschneiden = false;
    {
        std::lock_guard<std::mutex> lock(c.sperre);
        // Only completed writes get here, so the 64th, 128th and so on trigger a prune.
        beschneiden = ++c.schreibungen % _OCR_CACHE_PRUNE_EVERY == 0;
    }
    // Called after the lock is released, because _ocr_cache_prune takes the same mutex, which
    // cannot be locked twice by one thread.
    if (beschneiden) _ocr_cache_prune();
}

void _ocr_cache_prune() {
    Cache& c = cache();
    const fs::path ordner = _ocr_cache_ordner();
    if (ordner.empty()) return;
    std::lock_guard<std::mutex> lock(c.sperre);
    try {
        std::vector<fs::path> dateien = eintragsdateien(ordner);
        if (dateien.size() <= _OCR_CACHE_MAX_FILES) return;
        std::vector<std::pair<fs::file_time_type, fs::path>> alter;
        for (const fs::path& p : dateien) {
            std::error_code ec;
            // A file whose time cannot be read gets the smallest time value and sorts as the
            // oldest.
            alter.emplace_back(fs::last_write_time(p, ec), p);
        }
        std::sort(alter.begin(), alter.end());
        const auto behalten = static_cast<std::size_t>(_OCR_CACHE_MAX_FILES * _OCR_CACHE_PRUNE_KEEP);
        // With 4001 files and 3600 to keep, i runs from 0 to 400 and the 401 oldest go.
        for (std::size_t i = 0; i + behalten < alter.size(); ++i) {
            try {
                fs::remove(alter[i].second);
            } catch (const std::exception&) {
                stille_ausnahme("ocr._ocr_cache_prune:232");
            }
        }
    } catch (const std::exception&) {
        stille_ausnahme("ocr._ocr_cache_prune:234");
    }
}

// Memory is emptied before the folder is looked at, so that part happens even when there is no
// disk folder and the result is 0.
int ocr_cache_leeren() {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.sperre);
    c.werte.clear();
    c.reihenfolge.clear();
    int entfernt = 0;
    try {
        const fs::path ordner = _ocr_cache_ordner();
        if (ordner.empty()) return 0;
        for (const fs::directory_entry& e : fs::directory_iterator(ordner)) {
            const std::string name = e.path().filename().string();
            // Side files left over from an interrupted write go as well.
            const bool eintrag = e.path().extension() == ".json" || name.ends_with(".tmp");
            std::error_code ec;
            // symlink_status does not follow links, so a link is neither removed nor counted.
            if (eintrag && e.symlink_status(ec).type() == fs::file_type::regular && fs::remove(e.path(), ec)) ++entfernt;
        }
    } catch (const std::exception&) {
        stille_ausnahme("ocr.ocr_cache_leeren");
    }
    return entfernt;
}

void _ocr_cache_zuruecksetzen() {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.sperre);
    c.werte.clear();
    c.reihenfolge.clear();
    c.schreibungen = 0;
    // Taken second, after sperre, as in ocr_cache_leeren.
    std::lock_guard<std::mutex> ordner_lock(c.ordner_sperre);
    c.ordner_bestimmt = false;
    c.ordner.clear();
}

}  // namespace quarvel::ocr

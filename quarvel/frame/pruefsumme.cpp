/*
 * Hashes files and memory with SHA-256 and turns the results into labelled rows for display.
 * sha256_datei first reads the file's state, looks that state up in a process-wide cache and
 * hashes the content only on a miss; the rows are built on it and simply leave out a file without
 * a checksum. The uncached readers throw instead, so a caller chooses between empty text and an
 * exception. The cache is touched only under cache_sperre, which is not held while a file is being
 * read.
 */
#include "quarvel/frame/pruefsumme.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <tuple>

#include <openssl/evp.h>

#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/i18n.hpp"

namespace fs = std::filesystem;

namespace quarvel {
namespace {

constexpr std::size_t BLOCK = 1048576;
// The size is tested before an insertion, so the map may reach 65 entries; the next new value then
// empties it entirely and starts again at one.
constexpr std::size_t HOECHSTE_EINTRAEGE = 64;
constexpr std::int64_t UNSICHER_NS = 2'000'000'000;

// The cache key. A field left out of tupel() would no longer tell two states apart, and a stale
// checksum could be returned.
struct Zustand {
    fs::path pfad;
    std::uint64_t geraet = 0;
    std::uint64_t inode = 0;
    std::int64_t groesse = 0;
    std::int64_t geaendert_ns = 0;
    std::int64_t status_ns = 0;
    auto tupel() const { return std::tie(pfad, geraet, inode, groesse, geaendert_ns, status_ns); }
    bool operator<(const Zustand& o) const { return tupel() < o.tupel(); }
};

std::mutex cache_sperre;
std::map<Zustand, std::string>& cache() {
    static std::map<Zustand, std::string> werte;
    return werte;
}

#ifdef _WIN32

// Unix time in nanoseconds from a Windows time stamp (steps of 100 ns since 1601).
std::int64_t unix_ns(LARGE_INTEGER t) { return (t.QuadPart - 116444736000000000LL) * 100; }

// The state of a regular file, links followed: the volume and file index stand for device and
// inode, the last write and change times for modification and status change; false when the
// name is no regular file or cannot be looked at.
bool zustand_lesen(const fs::path& pfad, Zustand& z) {
    // Asking for attributes only and sharing everything keeps this look from getting in the way of
    // programs that read, write or delete the file.
    HANDLE h = ::CreateFileW(pfad.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO zeiten{};
    const bool gelesen = ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
                         ::GetFileInformationByHandleEx(h, FileBasicInfo, &zeiten, sizeof zeiten);
    ::CloseHandle(h);
    if (!gelesen || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    z.geraet = info.dwVolumeSerialNumber;
    z.inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    z.groesse = std::int64_t((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    z.geaendert_ns = unix_ns(zeiten.LastWriteTime);
    z.status_ns = unix_ns(zeiten.ChangeTime);
    return true;
}

#else

// Seconds and the nanosecond rest become one number: 2 s and 5 ns give 2000000005.
std::int64_t ns(const struct timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The state of a regular file, links followed; false when the name is no regular file or cannot
// be looked at.
bool zustand_lesen(const fs::path& pfad, Zustand& z) {
    struct stat s {};
    if (::stat(pfad.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return false;
    z.geraet = std::uint64_t(s.st_dev);
    z.inode = std::uint64_t(s.st_ino);
    z.groesse = std::int64_t(s.st_size);
    z.geaendert_ns = ns(s.st_mtim);
    z.status_ns = ns(s.st_ctim);
    return true;
}

#endif

std::int64_t jetzt_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string hex(const unsigned char* daten, std::size_t n) {
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string aus;
    aus.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        // The high half of the byte comes first, so 0xAF becomes "af".
        aus.push_back(ziffern[daten[i] >> 4]);
        aus.push_back(ziffern[daten[i] & 15]);
    }
    return aus;
}

// One running hash, good for a single result: after fertig() the context is finished and takes no
// more data. The context is owned by ctx, so it is freed even when the constructor throws.
struct Digest {
    Digest() : ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw Error("SHA-256 nicht verfuegbar");
    }
    void update(const char* daten, std::size_t n) {
        if (EVP_DigestUpdate(ctx.get(), daten, n) != 1) throw Error("SHA-256 fehlgeschlagen");
    }
    std::string fertig() {
        // The buffer has room for the largest digest OpenSSL knows; laenge comes back as 32 for
        // SHA-256, which gives 64 digits.
        std::array<unsigned char, EVP_MAX_MD_SIZE> wert{};
        unsigned int laenge = 0;
        if (EVP_DigestFinal_ex(ctx.get(), wert.data(), &laenge) != 1) throw Error("SHA-256 fehlgeschlagen");
        return hex(wert.data(), laenge);
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx;
};

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    Digest d;
    d.update(bytes.data(), bytes.size());
    return d.fertig();
}

std::string datei_bytes(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    std::error_code ec;
    // On some systems a folder can be opened as a stream, so it is ruled out by name.
    if (!ein || fs::is_directory(pfad, ec)) throw DateiNichtLesbar("Datei nicht lesbar");
    std::ostringstream puffer;
    puffer << ein.rdbuf();
    if (ein.bad()) throw DateiNichtLesbar("Datei nicht lesbar");
    return puffer.str();
}

std::string sha256_gelesen(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    std::error_code ec;
    if (!ein || fs::is_directory(pfad, ec)) throw DateiNichtLesbar("Datei nicht lesbar");
    Digest d;
    std::string block(BLOCK, '\0');
    // A short last read sets the end and fail flags and ends the loop, but its bytes are still
    // counted by gcount and hashed. A file of 2.5 MiB arrives as 1048576, 1048576 and 524288
    // bytes; an empty file gives one update of zero bytes.
    while (ein) {
        ein.read(block.data(), std::streamsize(block.size()));
        d.update(block.data(), std::size_t(ein.gcount()));
    }
    if (ein.bad()) throw DateiNichtLesbar("Datei nicht lesbar");
    return d.fertig();
}

std::string sha256_datei(const fs::path& pfad) {
    if (pfad.empty()) return {};
    try {
        Zustand z;
        // The state is taken before the content is read. If the file changes while it is hashed,
        // its status-change time moves on, and later lookups use another key than the one stored
        // here.
        if (!zustand_lesen(pfad, z)) return {};
        z.pfad = fs::absolute(pfad);
        {
            std::lock_guard<std::mutex> l(cache_sperre);
            if (auto it = cache().find(z); it != cache().end()) return it->second;
        }
        const std::int64_t beginn = jetzt_ns();
        std::string wert = sha256_gelesen(pfad);
        // A status change 1.5 s before the start of hashing leaves the value unstored, one 2 s
        // before or older lets it in. A time in the future gives a negative difference and is not
        // stored either.
        if (beginn - z.status_ns >= UNSICHER_NS) {
            // Two threads that miss together both hash the file and write under the same key,
            // which costs time but does no harm.
            std::lock_guard<std::mutex> l(cache_sperre);
            if (cache().size() > HOECHSTE_EINTRAEGE) cache().clear();
            cache()[z] = wert;
        }
        return wert;
    } catch (...) {
        return {};
    }
}

std::string gruppiert(std::string_view wert, std::size_t gruppe) {
    std::string aus;
    // A group size of zero would never advance the loop below.
    if (gruppe == 0) return std::string(wert);
    for (std::size_t i = 0; i < wert.size(); i += gruppe) {
        // The blank goes before each group but the first, so none trails: "abcdefghij" in fours is
        // "abcd efgh ij", and 64 digits in eights take 71 characters.
        if (i) aus.push_back(' ');
        aus.append(wert.substr(i, gruppe));
    }
    return aus;
}

Angaben angaben(const fs::path& file_old, const fs::path& file_new, std::string_view lang) {
    Angaben zeilen;
    if (auto alt = sha256_datei(file_old); !alt.empty()) zeilen.emplace_back(tr("doc_hash_old", lang), gruppiert(alt));
    if (auto neu = sha256_datei(file_new); !neu.empty()) zeilen.emplace_back(tr("doc_hash_new", lang), gruppiert(neu));
    return zeilen;
}

std::string hinweis(std::string_view lang) { return tr("doc_hash_hint", lang); }

std::pair<Angaben, std::string> nachweis_angaben(std::string_view lang) {
    const std::string kennung = laufkennung();
    // An empty run id gives neither row nor note, so the note does not stand without its row.
    if (kennung.empty()) return {};
    return {Angaben{{tr("doc_nachweis_id", lang), kennung_kurz(kennung)}}, tr("doc_nachweis_hint", lang)};
}

}  // namespace quarvel

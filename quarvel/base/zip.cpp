/*
 * Opens ZIP packages through libzip for reading and hands out their entries as streams, strings or
 * files. open() and from_bytes() obtain a handle, and the Archive constructor reads the whole
 * directory at once, so find() works on entries_ alone. read() and extract_to() both go through
 * stream() and EntryStream::read(), which holds the content to its declared size. An Archive owns
 * its handle and an EntryStream its open file; the stream reads through the archive's handle, so
 * the Archive has to stay alive meanwhile.
 */
#include "quarvel/base/zip.hpp"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>
#include <unordered_set>

namespace quarvel::zip {

namespace {

std::string libzip_error_text(int code) {
    if (code == ZIP_ER_INCONS) return "Kopf- und Verzeichnisangaben widersprechen einander";
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // Copied before zip_error_fini(), because the returned text belongs to the error object.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Packages are opened with libzip's consistency checks: each local header must agree with its
// central record (name, method, time, CRC and sizes), entries may not overlap, and nothing may
// follow the end record. A package whose local headers tell another story than its directory is
// read differently by different programs, so it is refused. The checks refuse two entries of one
// name as well; only the check that reports a package's faults (DuplicateNames::Allow) opens
// without them, to name those faults itself.
int oeffnen(DuplicateNames duplicates) { return ZIP_RDONLY | (duplicates == DuplicateNames::Refuse ? ZIP_CHECKCONS : 0); }

std::vector<Entry> read_directory(zip_t* handle, DuplicateNames duplicates) {
    std::vector<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(handle, 0);
    // A negative count would become a huge number in the cast for reserve().
    if (count < 0) throw ZipError("ZIP-Verzeichnis nicht lesbar");
    entries.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(handle, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) != 0)
            throw ZipError(std::string("ZIP-Eintrag nicht lesbar: ") + zip_strerror(handle));
        Entry entry;
        // stream() opens by this position, so two entries of one name stay distinct.
        entry.index = static_cast<std::uint64_t>(i);
        // A field that libzip does not mark as valid keeps the value Entry starts with.
        if (st.valid & ZIP_STAT_NAME) entry.name = st.name;
        if (st.valid & ZIP_STAT_SIZE) entry.size = st.size;
        if (st.valid & ZIP_STAT_COMP_SIZE) entry.compressed_size = st.comp_size;
        entries.push_back(std::move(entry));
    }
    if (duplicates == DuplicateNames::Allow) return entries;
    // The views point into entries, which must not change while the set is in use.
    std::unordered_set<std::string_view> names;
    for (const Entry& entry : entries)
        if (!names.insert(entry.name).second) throw ZipError("ZIP-Eintrag doppelt vorhanden: " + entry.name);
    return entries;
}

// The backslash separates on every platform, so safe_relative_path() also finds the ".." in
// "a\..\b".
bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// --- EntryStream ---------------------------------------------------------------------------------

EntryStream::EntryStream(zip_file_t* file, std::uint64_t declared, std::string name)
    : file_(file), declared_(declared), name_(std::move(name)) {}

EntryStream::EntryStream(EntryStream&& other) noexcept
    : file_(other.file_), declared_(other.declared_), delivered_(other.delivered_), name_(std::move(other.name_)) {
    // Leaves one owner, so the file is closed once; read() on the emptied stream returns 0.
    other.file_ = nullptr;
}

EntryStream& EntryStream::operator=(EntryStream&& other) noexcept {
    // Without this test, assigning a stream to itself would close the file it goes on holding.
    if (this != &other) {
        if (file_) zip_fclose(file_);
        file_ = other.file_;
        declared_ = other.declared_;
        delivered_ = other.delivered_;
        name_ = std::move(other.name_);
        other.file_ = nullptr;
    }
    return *this;
}

EntryStream::~EntryStream() {
    if (file_) zip_fclose(file_);
}

// Returns 0 at the end of the entry, and also for n == 0 or a moved-from stream. The checksum is
// verified by the call that finds nothing left, so a caller has to read on until 0 before relying
// on the content.
std::size_t EntryStream::read(char* buffer, std::size_t n) {
    if (!file_ || n == 0) return 0;
    // Cannot wrap around: want is at most left, so delivered_ does not pass declared_. With 10
    // bytes declared and n = 4, full reads deliver 4, 4 and 2 before the probe.
    const std::uint64_t left = declared_ - delivered_;
    if (left == 0) {
        // One more read past the declared end lets libzip verify the checksum and shows
        // content that runs longer than declared.
        char probe = 0;
        const zip_int64_t extra = zip_fread(file_, &probe, 1);
        if (extra < 0) throw ZipError("ZIP-Eintrag beschaedigt: " + name_ + ": " + zip_file_strerror(file_));
        if (extra > 0) throw ZipError("ZIP-Eintrag laenger als angegeben: " + name_);
        return 0;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, n));
    const zip_int64_t got = zip_fread(file_, buffer, want);
    if (got < 0) throw ZipError("ZIP-Eintrag beschaedigt: " + name_ + ": " + zip_file_strerror(file_));
    if (got == 0) throw ZipError("ZIP-Eintrag kuerzer als angegeben: " + name_);
    delivered_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
}

// --- Archive ------------------------------------------------------------------------------------

Archive::Archive(zip_t* handle, std::shared_ptr<std::string> keep_alive, DuplicateNames duplicates)
    : handle_(handle), buffer_(std::move(keep_alive)) {
    try {
        entries_ = read_directory(handle_, duplicates);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle taken over is
        // released here and not by the caller.
        zip_discard(handle_);
        handle_ = nullptr;
        throw;
    }
}

// Moving the shared_ptr leaves the string itself in place, so the pointer libzip holds into it
// stays valid.
Archive::Archive(Archive&& other) noexcept
    : handle_(other.handle_), buffer_(std::move(other.buffer_)), entries_(std::move(other.entries_)) {
    other.handle_ = nullptr;
}

Archive& Archive::operator=(Archive&& other) noexcept {
    if (this != &other) {
        // Must come before buffer_ is replaced: a handle made by from_bytes() refers to that
        // memory until it is closed.
        if (handle_) zip_discard(handle_);
        handle_ = other.handle_;
        buffer_ = std::move(other.buffer_);
        entries_ = std::move(other.entries_);
        other.handle_ = nullptr;
    }
    return *this;
}

Archive::~Archive() {
    if (handle_) zip_discard(handle_);
}

Archive Archive::open(const std::filesystem::path& path, DuplicateNames duplicates) {
    int code = 0;
    zip_t* handle = zip_open(path.c_str(), oeffnen(duplicates), &code);
    if (!handle) throw ZipError("Kein lesbares ZIP-Paket: " + libzip_error_text(code));
    return Archive(handle, nullptr, duplicates);
}

Archive Archive::from_bytes(std::string_view bytes, DuplicateNames duplicates) {
    auto keep = std::make_shared<std::string>(bytes);
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the memory with keep: libzip neither copies nor frees it.
    zip_source_t* source = zip_source_buffer_create(keep->data(), keep->size(), 0, &error);
    if (!source) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ZipError("Kein lesbares ZIP-Paket: " + text);
    }
    zip_t* handle = zip_open_from_source(source, oeffnen(duplicates), &error);
    if (!handle) {
        // zip_open_from_source() takes the source over on success only, so it is freed here.
        zip_source_free(source);
        std::string text = libzip_error_text(zip_error_code_zip(&error));
        zip_error_fini(&error);
        throw ZipError("Kein lesbares ZIP-Paket: " + text);
    }
    zip_error_fini(&error);
    return Archive(handle, std::move(keep), duplicates);
}

// Compares names exactly and returns the first match when duplicates were allowed. The pointer
// leads into entries_ and is valid no longer than that.
const Entry* Archive::find(std::string_view name) const {
    for (const Entry& entry : entries_)
        if (entry.name == name) return &entry;
    return nullptr;
}

EntryStream Archive::stream(const Entry& entry) const {
    // Opens by index, not by name, so the entry has to come from this same archive.
    zip_file_t* file = zip_fopen_index(handle_, entry.index, 0);
    if (!file) throw ZipError("ZIP-Eintrag nicht lesbar: " + entry.name + ": " + zip_strerror(handle_));
    return EntryStream(file, entry.size, entry.name);
}

std::string Archive::read(const Entry& entry, std::uint64_t max_bytes) const {
    // Testing the declared size is enough, since EntryStream::read() delivers no more than that.
    if (entry.size > max_bytes)
        throw ZipError("ZIP-Eintrag zu gross zum Lesen: " + entry.name);
    // Memory grows with the bytes that really arrive, not with what the directory claims.
    constexpr std::size_t STUECK = 1 << 20;
    std::string content;
    EntryStream in = stream(entry);
    for (;;) {
        const std::size_t alt = content.size();
        const std::uint64_t erwartet = entry.size > alt ? entry.size - alt : 0;
        // The extra byte keeps the request above zero, so that the final check in
        // EntryStream::read() takes place. For 5 bytes the first request is 6 and yields at most
        // 5; once all have arrived, a request for 1 returns 0 and ends the loop.
        const std::size_t stueck = static_cast<std::size_t>(std::min<std::uint64_t>(STUECK, erwartet + 1));
        content.resize(alt + stueck);
        const std::size_t n = in.read(content.data() + alt, stueck);
        content.resize(alt + n);
        if (n == 0) return content;
    }
}

void Archive::extract_to(const Entry& entry, const std::filesystem::path& target) const {
    // Opened before the target, so an entry that cannot be opened leaves an existing file
    // untouched.
    EntryStream in = stream(entry);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) throw ZipError(std::string("Datei nicht anlegbar: ") + std::strerror(errno));
    try {
        char buffer[64 * 1024];
        for (std::size_t n; (n = in.read(buffer, sizeof buffer)) > 0;) {
            out.write(buffer, static_cast<std::streamsize>(n));
            if (!out) throw ZipError(std::string("Datei nicht schreibbar: ") + std::strerror(errno));
        }
        // Closing writes out what is still buffered; left to the destructor, a failure there would
        // go unnoticed.
        out.close();
        if (!out) throw ZipError(std::string("Datei nicht schreibbar: ") + std::strerror(errno));
    } catch (...) {
        // Closed before the removal, because Windows does not delete a file that is still open
        // this way. A checksum error shows up after the last byte is written, so even a
        // full-length file can be removed here.
        out.close();
        std::error_code ec;
        // The overload with ec does not throw, so the original exception is the one passed on.
        std::filesystem::remove(target, ec);
        throw;
    }
}

// --- names ----------------------------------------------------------------------------------------

std::optional<std::filesystem::path> safe_relative_path(std::string_view name) {
    // A zero byte would cut the name short in system calls that take C strings.
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    if (is_separator(name.front())) return std::nullopt;
#ifdef _WIN32
    // A colon can introduce a drive or an alternate data stream on Windows.
    if (name.find(':') != std::string_view::npos) return std::nullopt;
#endif
    std::filesystem::path relative;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end])) ++end;
        std::string_view part = name.substr(start, end - start);
        // Refuses the whole name instead of resolving it, so "a/../b" is rejected too.
        if (part == "..") return std::nullopt;
        // Empty and "." parts drop out: "a//./b/" becomes a/b, and the folder name "a/" gives the
        // same path as "a".
        if (!part.empty() && part != ".") relative /= std::string(part);
        start = end + 1;
    }
    // Reached by names such as "." or "./", which leave no part over.
    if (relative.empty()) return std::nullopt;
    return relative;
}

}  // namespace quarvel::zip

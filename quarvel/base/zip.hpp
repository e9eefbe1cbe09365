// Reading ZIP packages (DOCX, XLSX and the like) through libzip, with the bounds every caller
// needs against hostile packages: nothing is read into memory or written to disk beyond the
// size the central directory declares for an entry, and no entry name is trusted as a path.
// libzip sanitises no names; safe_relative_path is the one place that does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/error.hpp"

typedef struct zip zip_t;
typedef struct zip_file zip_file_t;

namespace quarvel::zip {

// The deflate level of every entry the program compresses into a package: zlib's own default,
// about three times as fast as the best compression for some 5 % more bytes.
inline constexpr std::uint32_t DEFLATE_STUFE = 6;

// A package that cannot be opened, an entry that cannot be read, or content that does not
// match what the central directory declares (size or checksum).
class ZipError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "ZipError"; }
};

// One entry of the central directory, as declared there.
struct Entry {
    std::uint64_t index = 0;
    std::string name;  // as stored, decoded to UTF-8 (CP437 names are converted)
    std::uint64_t size = 0;             // declared uncompressed size
    std::uint64_t compressed_size = 0;  // declared compressed size
    bool is_directory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

class Archive;

// Two entries of one name make a package ambiguous: one program shows the first, another the
// last. Readers refuse such packages; only a check that reports a package's faults opens it.
enum class DuplicateNames { Refuse, Allow };

// Sequential reading of one entry, never yielding more than its declared size: content that
// runs past it, or does not match its recorded checksum, fails with ZipError. Valid while the
// archive lives.
class EntryStream {
public:
    EntryStream(EntryStream&&) noexcept;
    EntryStream& operator=(EntryStream&&) noexcept;
    ~EntryStream();
    // Up to n bytes into buffer; 0 at the end of the entry.
    std::size_t read(char* buffer, std::size_t n);
    std::uint64_t declared_size() const { return declared_; }

private:
    friend class Archive;
    EntryStream(zip_file_t* file, std::uint64_t declared, std::string name);
    zip_file_t* file_ = nullptr;
    std::uint64_t declared_ = 0;
    std::uint64_t delivered_ = 0;
    std::string name_;
};

// A package opened read-only. Opening reads only the central directory; entries are read on
// demand. Not safe for use from two threads at once (open a second Archive instead).
class Archive {
public:
    // Throws ZipError when the file is no ZIP package, is truncated, its directory is damaged,
    // or (unless allowed) two of its entries have the same name, a local header contradicts its
    // central record or bytes follow the end record.
    static Archive open(const std::filesystem::path& path, DuplicateNames duplicates = DuplicateNames::Refuse);
    // The same for a package held in memory (the bytes are copied).
    static Archive from_bytes(std::string_view bytes, DuplicateNames duplicates = DuplicateNames::Refuse);

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    // The entries in the order of the central directory.
    const std::vector<Entry>& entries() const { return entries_; }
    // The entry stored under exactly this name (the first one where names are doubled), or nothing.
    const Entry* find(std::string_view name) const;

    // The whole content of an entry. Throws ZipError without reading when the declared size
    // exceeds max_bytes, and when the content does not match its declaration.
    std::string read(const Entry& entry, std::uint64_t max_bytes) const;
    EntryStream stream(const Entry& entry) const;
    // Writes the entry's content to a new regular file at target (replacing a file there),
    // never more than the declared size. A partly written file is removed on failure.
    void extract_to(const Entry& entry, const std::filesystem::path& target) const;

private:
    Archive(zip_t* handle, std::shared_ptr<std::string> keep_alive, DuplicateNames duplicates);
    zip_t* handle_ = nullptr;
    std::shared_ptr<std::string> buffer_;  // backing bytes of from_bytes
    std::vector<Entry> entries_;
};

// The entry name as a relative path below an extraction folder: backslashes count as
// separators, empty and "." components are dropped. Nothing for a name that would leave the
// folder or name something else than a file below it: an absolute name (also "//server"), a
// ".." component, a NUL byte, or a name without any component. On Windows a colon anywhere is
// refused as well (drives and alternate data streams); elsewhere it is an ordinary character.
std::optional<std::filesystem::path> safe_relative_path(std::string_view name);

}  // namespace quarvel::zip

// File checksums and the provenance rows of every output's appendix. A checksum is the SHA-256
// of the whole file as 64 lower-case hex digits; the empty text stands for "no checksum" (no
// path, missing or unreadable file), never a wrong value.
//
// sha256_datei keeps a process-wide cache of at most 65 values. A cached value is used only for
// the same file object in the same state: the key holds the absolute path, the device and inode,
// the size and the modification and status-change times in nanoseconds. A file replaced by one
// of the same size and time stamp is a new inode or carries a new status-change time, which no
// program can set back; a value hashed while its file's status-change time was younger than two
// seconds is not stored at all, so changes within one clock tick of the file system cannot hide.
// The cache is locked; any thread may call.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/error.hpp"

namespace quarvel {

// A file whose checksum was asked for explicitly cannot be read (missing, a folder, no access).
class DateiNichtLesbar : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "DateiNichtLesbar"; }
};

// The checksum, or empty text. Never fails outwards. An empty file has the checksum of empty
// input.
std::string sha256_datei(const std::filesystem::path& pfad);
// The checksum read anew, without the cache; throws DateiNichtLesbar when the file cannot be read.
std::string sha256_gelesen(const std::filesystem::path& pfad);
// The whole content of a file; throws DateiNichtLesbar when it cannot be read.
std::string datei_bytes(const std::filesystem::path& pfad);
// SHA-256 of bytes in memory, lower-case hex.
std::string sha256_hex(std::string_view bytes);

// The value in groups of `gruppe` characters separated by one blank; empty text for empty text.
std::string gruppiert(std::string_view wert, std::size_t gruppe = 8);

using Angaben = std::vector<std::pair<std::string, std::string>>;

// (label, grouped checksum) rows in the language: the original's row when it is readable, then
// the revised file's when it is readable.
Angaben angaben(const std::filesystem::path& file_old, const std::filesystem::path& file_new,
                std::string_view lang);
// The note below the checksum rows.
std::string hinweis(std::string_view lang);
// The certificate-id row and its note when the calling thread has an open comparison run;
// otherwise no row and an empty note.
std::pair<Angaben, std::string> nachweis_angaben(std::string_view lang);

}  // namespace quarvel

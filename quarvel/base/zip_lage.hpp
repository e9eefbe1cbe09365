// Where the records of one entry lie in the bytes of a ZIP package. libzip reads and writes the
// packages; it does not tell where in the file an entry's headers and data are, which a digest
// over the file's own bytes with one entry taken out needs to know (the certificate embedded in
// a Word or Excel output, frame/certificate_einbetten.hpp). This reads only the fixed fields that
// say so (the end record, the central directory, one local header); nothing is decompressed.
//
// Only the plain form is understood: an end record that ends the file (its comment included), a
// central directory right before it, no 64-bit extension anywhere in the fields read. Anything
// else gives no position, which the caller treats as a package it cannot place.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarvel::zip {

struct Lage {
    std::uint64_t lokal = 0;        // the entry's local header
    std::uint64_t daten = 0;        // its first stored byte
    std::uint64_t gepackt = 0;      // stored (compressed) size, as the central record says
    std::uint64_t entpackt = 0;     // uncompressed size, as the central record says
    std::uint32_t crc = 0;          // CRC-32, as the central record says
    std::uint16_t methode = 0;      // compression method (0: stored)
    std::uint16_t flags = 0;        // general purpose bits of the central record
    // The same three values as the local header gives them (zero where a data descriptor
    // follows the data instead).
    std::uint32_t lokal_crc = 0;
    std::uint64_t lokal_gepackt = 0;
    std::uint64_t lokal_entpackt = 0;
    std::uint64_t zentral = 0;      // the entry's central record
    std::uint64_t verzeichnis = 0;  // the central directory's first byte
    std::uint64_t ende = 0;         // the end record
};

// Offsets of the fields a digest leaves out, relative to their record: CRC-32, compressed and
// uncompressed size (12 bytes) in a local header and in a central record, and the central
// directory's offset (4 bytes) in the end record.
inline constexpr std::uint64_t LOKAL_CRC = 14;
inline constexpr std::uint64_t ZENTRAL_CRC = 16;
inline constexpr std::uint64_t CRC_UND_GROESSEN = 12;
inline constexpr std::uint64_t ENDE_VERZEICHNIS = 16;
inline constexpr std::uint64_t VERZEICHNIS_OFFSET = 4;

// The position of the one entry stored under exactly this name; nothing when the package is not
// of the plain form above, names the entry not exactly once, or its records run outside the
// file or into each other.
std::optional<Lage> lage(std::string_view bytes, std::string_view name);

}  // namespace quarvel::zip

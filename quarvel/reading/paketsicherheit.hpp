// The one door through which the program unpacks a package and parses an XML part of a Word or
// spreadsheet package. The documents are foreign files, so a package must keep fixed limits
// before anything of it is written to disk or read into memory, and every XML part is parsed
// with the hardened configuration of quarvel/base/xml (no entity expansion, no DTD, no network).
// The module keeps no state; any thread may call it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quarvel/base/error.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"

namespace quarvel::reading {

// Largest number of entries: 20000 pass, 20001 are refused.
inline constexpr std::uint64_t HOECHSTEINTRAEGE = 20000;
// Largest sum of the declared uncompressed sizes of all entries (1 GiB); equal passes.
inline constexpr std::uint64_t HOECHSTGROESSE = 1073741824;
// Largest ratio of declared uncompressed to compressed size of one entry read into memory;
// equal passes. Only tested for entries of more than VERHAELTNIS_AB_GEPACKT compressed bytes and
// a non-zero size.
inline constexpr double HOECHSTVERHAELTNIS = 250.0;
inline constexpr std::uint64_t VERHAELTNIS_AB_GEPACKT = 4096;
// What unpacking may write to disk in all: HOECHSTVERHAELTNIS times the package's packed size
// (the sum of its entries' compressed sizes), but never less than ENTPACKEN_SOCKEL (64 MiB).
// Media entries keep no ratio of their own (a white bitmap compresses a thousandfold), so this
// budget is what bounds them; it is checked before anything is written.
inline constexpr std::uint64_t ENTPACKEN_SOCKEL = 67108864;
// Largest declared size of one part read into memory by teil_lesen (256 MiB); equal passes.
inline constexpr std::uint64_t HOECHSTE_TEILGROESSE = 268435456;

// A refused package. The message is one German sentence naming the broken limit.
class PaketAbgewiesen : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "PaketAbgewiesen"; }
};

// Whether the readers take an entry of this name into memory: the XML parts of a package
// (".xml", ".rels" and ".vml", in any letter case). Every other entry (images, embedded objects,
// fonts) is only carried: copied or written out as it is, never decompressed into memory, so
// the ratio of its sizes says nothing about the cost of reading.
bool im_speicher_gelesen(std::string_view name);

// Checks the package against the limits of unpacking it to disk, from the sizes its central
// directory declares, and raises PaketAbgewiesen with the sentence of the first broken rule:
// the entry count first, then per entry in stored order its name (an absolute name or a ".."
// component after backslashes became slashes; a drive "X:" only under Windows rules) and, for
// an entry read into memory, its ratio, and the total of all entries last. A file that is no
// ZIP package (or names two entries alike) raises zip::ZipError instead.
void pruefe_paket(const std::filesystem::path& pfad);
void pruefe_paket(const zip::Archive& paket);
// The same rules with the drive test of Windows switched on or off explicitly.
void pruefe_paket(const zip::Archive& paket, bool laufwerksregeln);
// The same rules for reading the package's parts in place, without unpacking it: the total
// counts only the entries read into memory, so large carried media never refuse a document.
void pruefe_paket_zum_lesen(const zip::Archive& paket);

// Checks the package, and what it would write against the unpacking budget above (refused with
// the sentence naming the entry at which the running total passes it), and when both pass,
// writes every entry as an ordinary file or folder below ziel (links become ordinary files);
// nothing is written for a refused package. ziel
// should be a fresh folder of the caller's, which the caller removes. A failure while writing
// (a damaged entry, a full disk) raises and may leave a partly filled ziel.
void entpacken(const std::filesystem::path& pfad, const std::filesystem::path& ziel);

// The bytes of the part stored under exactly this name, or nothing when there is none. A part
// declared larger than HOECHSTE_TEILGROESSE, or expanding beyond HOECHSTVERHAELTNIS, is
// refused with PaketAbgewiesen before anything is read; content that differs from its
// declaration raises zip::ZipError.
std::optional<std::string> teil_lesen(const zip::Archive& paket, std::string_view name);
// A hardened streaming reader over one part for parts too large for a tree; the part must
// keep the ratio limit and HOECHSTGROESSE. Nothing when the part is missing. The archive
// must outlive the reader.
std::unique_ptr<xml::StreamReader> teil_strom(const zip::Archive& paket, std::string_view name,
                                              const xml::ParserSettings& einstellungen = {});

// Parses an XML file (a path, or an open stream) with the hardened parser. A missing,
// unreadable or malformed file raises xml::XmlError.
xml::Document xml_lesen(const std::filesystem::path& quelle, const xml::ParserSettings& einstellungen = {});
xml::Document xml_lesen(std::istream& quelle, const xml::ParserSettings& einstellungen = {});
// Parses XML given as the raw bytes of a part (or as UTF-8 text); the root element is
// result.root(), valid while the returned document lives. Malformed XML raises xml::XmlError.
xml::Document xml_aus_text(std::string_view daten, const xml::ParserSettings& einstellungen = {});

}  // namespace quarvel::reading

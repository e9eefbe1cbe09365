// The result cache of the PDF-to-Word reconstruction: a conversion of the same, unchanged PDF by
// the same program version and reconstruction code, with the same base font and the same
// availability of text recognition, is answered by copying the DOCX built before, without reading
// the PDF's pages again. The stage key stands for the reconstruction code itself: a fingerprint of
// its sources made when the program is built, so that a cached result never outlives a change of
// that code.
//
// The cache folder "semvora_reconcache" lies in the program's private temp root (never in the
// shared temp folder, where another user could plant an entry or read a cached document); it is
// made owner-only and used only when it is a real folder (no link) of the current user, and an
// entry is served only when it is a regular file (no link) of the current user. Entries are written
// through a side file in the folder and one rename, owner-only; the folder keeps at most 40 entries
// younger than 14 days. The work-file sweep empties it with the program's other work files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel::faithful {

inline constexpr std::string_view RECON_ORDNERNAME = "semvora_reconcache";
inline constexpr std::string_view _RECON_STUFE_MANUELL = "r20";
inline constexpr long RECON_HOECHSTALTER_SEKUNDEN = 1209600;
inline constexpr std::size_t RECON_HOECHSTENS_EINTRAEGE = 40;

// "r" and 16 hexadecimal digits of the reconstruction code's fingerprint ("r20" without one);
// the same for the life of the process.
std::string _recon_stufe();

// The availability field of the key: "ocr1", "ocr0", or "ocrx" when asking failed.
std::string _recon_erkennungsfeld();

// The cache key (32 lower-case hexadecimal digits of the SHA-256 of the seven fields joined by
// "|"), or nothing when the PDF's status cannot be read.
std::optional<std::string> _recon_schluessel(const std::filesystem::path& pdf, std::string_view basisschrift);

// The cache folder, made ready; empty when it cannot be had safely (then nothing is cached).
std::filesystem::path _recon_ordner();

// Copies the entry of the key to output (atomically, replacing a file there) and returns true;
// false when there is no acceptable entry or the copy fails (output then untouched).
bool _recon_nachschlagen(const std::string& schluessel, const std::filesystem::path& ausgabe);

// Stores the output under the key and prunes the folder. Never throws.
void _recon_ablegen(const std::string& schluessel, const std::filesystem::path& ausgabe) noexcept;

// Whole twips of a length in points (halves to even).
long _pt_to_twips(double pt);

}  // namespace quarvel::faithful

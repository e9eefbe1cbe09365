// The result cache of recognition: every non-empty result of a page or a page region is kept in
// a bounded map in memory and as one JSON file in the user's cache folder, so that a scanned
// document compared again is not recognised again.
//
// The disk folder is "Semvora/ocrcache" under LOCALAPPDATA, else APPDATA, else ".cache" in the
// home folder; it is created owner-only (0700) and used only when it is a real folder of the
// current user, and every entry file is written owner-only (0600): recognised contract text is as
// confidential as the contract. The setting "ocr/ergebniscache" (default on) switches the disk
// level off; ocr_cache_leeren() empties both levels.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "quarvel/ocr/ocrwort.hpp"

namespace quarvel::ocr {

inline constexpr std::size_t _OCR_MEM_CACHE_MAX = 512;
inline constexpr std::size_t _OCR_CACHE_MAX_FILES = 4000;
inline constexpr int _OCR_CACHE_PRUNE_EVERY = 64;
inline constexpr double _OCR_CACHE_PRUNE_KEEP = 0.9;
inline constexpr int _OCR_PIPELINE_VERSION = 13;
inline constexpr std::string_view EINSTELLUNG_PLATTENCACHE = "ocr/ergebniscache";

// The words of a page and the page height in points.
using Seitenwoerter = std::pair<Woerter, double>;
// A stored value: the text of a page ("page"), the words of a page ("words"), or the words of a
// region ("region:..."); region lists stay lists whatever their length.
using Cachewert = std::variant<std::u32string, Seitenwoerter, Woerter>;

// The SHA-256 (lower-case hex) of "kind|file signature|page|300|lang|ui_hint|v11"; nothing when
// the file cannot be examined (the call then runs without the cache).
std::optional<std::string> _ocr_cache_key(std::string_view kind, const std::filesystem::path& path, int page_index,
                                          std::string_view lang, std::string_view ui_hint);
// The stored value: memory first, then the disk entry (which then enters memory). A missing,
// unreadable or malformed entry is a miss; so is a missing key.
std::optional<Cachewert> _ocr_cache_get(const std::optional<std::string>& key);
// Stores a value in memory (the oldest-inserted entries leave beyond 512) and, with the disk
// level on, as an entry file written through a side file and one rename; every 64th write of the
// process prunes the folder to 3600 files when it holds more than 4000. Failures are ignored.
void _ocr_cache_put(const std::optional<std::string>& key, const Cachewert& value);

// Whether the disk level is on (the setting, default on).
bool ocr_plattencache_an();
// Empties the memory level and removes every entry file of the disk folder; returns how many
// files went. Never throws.
int ocr_cache_leeren();
// The disk folder (made ready on first use), or an empty path when there is none.
std::filesystem::path _ocr_cache_ordner();
// Deletes the oldest entry files down to 3600 when there are more than 4000.
void _ocr_cache_prune();
// Forgets the memory level, the folder decision and the write counter (tests).
void _ocr_cache_zuruecksetzen();

}  // namespace quarvel::ocr

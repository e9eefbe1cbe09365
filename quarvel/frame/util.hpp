// Output paths: proving a target folder by writing into it, the local fallback folder, and free
// numbered file names, so that outputs never overwrite an existing (perhaps open) file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace quarvel {

// True when a probe file ".semvora-<8 hex>.tmp" holding "probe" can be created, written, closed
// and removed in the folder. A probe that was written but could not be removed stays behind.
bool is_writable(const std::filesystem::path& directory);

// The first of ~/Documents/Semvora, ~/Dokumente/Semvora, ~/Semvora that can be created and
// written; when none can, the program's private temp folder (not proved). Never throws.
std::filesystem::path fallback_dir();

// The preferred folder and false when it can be created and written, else fallback_dir() and
// true. Never throws.
std::pair<std::filesystem::path, bool> resolve_output_dir(const std::filesystem::path& preferred);

// directory / (base + ext), or the first free "base (2)ext", "base (3)ext", ... when an entry of
// that name exists (file, folder or link). ext includes its dot and may be empty. The name is
// free at the moment of the test, not reserved.
std::filesystem::path unique_path(const std::filesystem::path& directory, const std::string& base,
                                  const std::string& ext);

// Calls build_func with a free path in directory; when it fails with an operating-system failure
// (std::system_error, which includes filesystem errors), calls it once more with a free path in
// fallback_dir(). Returns the written path and whether the fallback was used. The failure passes
// on when the fallback folder is the target folder itself; any other failure passes on at once,
// as does a failure of the second attempt.
std::pair<std::filesystem::path, bool> write_with_fallback(const std::function<void(const std::filesystem::path&)>& build_func,
                                                           const std::filesystem::path& directory,
                                                           const std::string& base, const std::string& ext);

}  // namespace quarvel

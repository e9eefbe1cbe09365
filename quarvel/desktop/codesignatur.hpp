// The system's check of an executable's code signature (Authenticode through WinVerifyTrust on
// Windows). Where no such check exists the answer is "no check", which callers treat as a failed
// check: nothing downloaded is ever started unchecked.
#pragma once

#include <filesystem>
#include <optional>

namespace quarvel::codesignatur {

// The WinVerifyTrust result for the file (0: a valid signature with a chain up to a trusted root,
// revocation checked for the whole chain); no value where the system has no such check. Throws
// std::runtime_error when the check itself cannot run.
std::optional<long> winverifytrust(const std::filesystem::path& datei);

}  // namespace quarvel::codesignatur

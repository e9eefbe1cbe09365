// The per-user folders the frame needs, read from the environment. Nothing here creates a
// folder or throws.
#pragma once

#include <filesystem>

namespace quarvel {

// HOME, else the home folder of the user database entry, else empty.
std::filesystem::path heimordner();
// XDG_RUNTIME_DIR when set to an absolute path, else empty.
std::filesystem::path laufzeitordner();
// The system folder for temporary files: TMPDIR when set to an absolute path, else "/tmp".
// Shared by all users: the program keeps its own files in the private root of spuren.hpp.
std::filesystem::path systemtemp();

}  // namespace quarvel

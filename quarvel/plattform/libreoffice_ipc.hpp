// The single-instance pipe of a LibreOffice running on a profile of the program's own (POSIX).
// Every office creates the socket "/tmp/OSL_PIPE_<uid>_SingleOfficeIPC_<hex>" for its profile,
// whatever TMPDIR says, and removes it only when it ends cleanly: an office killed at a time limit,
// or one whose launcher is ended first, leaves it behind. After such a run the socket of exactly
// that profile is removed; an office the user runs on a profile of their own has another name
// and is never touched.
#pragma once

#include <filesystem>
#include <string>

namespace quarvel {

// The pipe's name for a profile folder (an absolute path) given to the office as a file URL in
// any valid spelling: the office turns it into plattform_regeln::datei_uri's spelling and names
// the pipe "SingleOfficeIPC_" followed by the MD5 digest of that URL's UTF-16 code units in the
// machine's byte order, each digest byte in lower-case hex without a leading zero (16 to 32 digits).
std::string libreoffice_ipc_name(const std::filesystem::path& profil);

// Where an office on that profile keeps the socket for the current user.
std::filesystem::path libreoffice_ipc_pfad(const std::filesystem::path& profil);

// Removes the entry when it is a socket owned by the current user; a link is not followed, and
// anything else (a file, a folder, a link, another user's socket) stays. True when removed.
bool eigenen_socket_entfernen(const std::filesystem::path& pfad) noexcept;

// Removes the socket an office on that profile left behind (see above). Only for profiles of the
// program's own, after the office has ended. True when one was removed; never throws.
bool libreoffice_ipc_entfernen(const std::filesystem::path& profil) noexcept;

}  // namespace quarvel

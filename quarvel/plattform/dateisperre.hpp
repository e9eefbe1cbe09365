// An exclusive lock on a file, shared by the program's processes: held from construction until
// the object goes (flock on POSIX, LockFileEx on Windows). The file is created when missing and
// never opened through a link planted under its name.
#pragma once

#include <cstdint>
#include <filesystem>

namespace quarvel {

class Dateisperre {
public:
    // Waits for the lock; throws std::filesystem::filesystem_error when the file cannot be opened
    // or locked.
    explicit Dateisperre(const std::filesystem::path& datei);
    ~Dateisperre();
    Dateisperre(const Dateisperre&) = delete;
    Dateisperre& operator=(const Dateisperre&) = delete;

private:
    std::intptr_t griff_ = -1;  // the descriptor, or the Windows handle
};

}  // namespace quarvel

/*
 * Holds an exclusive lock for the lifetime of an object, with one implementation for Windows and
 * one for POSIX. The constructor stores the handle or descriptor in griff_ only once the lock is
 * held, and the destructor unlocks and closes it. When locking fails, the constructor closes it
 * itself, because no destructor runs for an object whose constructor threw.
 */
#include "quarvel/plattform/dateisperre.hpp"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace quarvel {

#ifdef _WIN32

Dateisperre::Dateisperre(const fs::path& datei) {
    HANDLE h = CreateFileW(datei.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw fs::filesystem_error("lock", datei, std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    OVERLAPPED o{};
    // Locks one byte at offset 0; the destructor must name the same range. Without
    // LOCKFILE_FAIL_IMMEDIATELY the call waits.
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &o)) {
        // Read before CloseHandle, which may overwrite the last error.
        const DWORD fehler = GetLastError();
        CloseHandle(h);
        throw fs::filesystem_error("lock", datei, std::error_code(static_cast<int>(fehler), std::system_category()));
    }
    griff_ = reinterpret_cast<std::intptr_t>(h);
}

Dateisperre::~Dateisperre() {
    HANDLE h = reinterpret_cast<HANDLE>(griff_);
    OVERLAPPED o{};
    UnlockFileEx(h, 0, 1, 0, &o);
    CloseHandle(h);
}

#else

Dateisperre::Dateisperre(const fs::path& datei) {
    const int fd = ::open(datei.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw fs::filesystem_error("lock", datei, std::error_code(errno, std::generic_category()));
    while (::flock(fd, LOCK_EX) != 0) {
        // A signal can interrupt the wait without any real failure, so it starts again.
        if (errno == EINTR) continue;
        const int fehler = errno;
        ::close(fd);
        throw fs::filesystem_error("lock", datei, std::error_code(fehler, std::generic_category()));
    }
    griff_ = fd;
}

Dateisperre::~Dateisperre() {
    const int fd = static_cast<int>(griff_);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

#endif

}  // namespace quarvel

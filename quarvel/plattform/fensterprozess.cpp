// The Windows services of the window process's start: the named mutex that marks a running
// window process, the process's application user model id, and the system message box of a
// failed start. Off Windows the Windows implementation answers false like the base.
#include "quarvel/plattform/plattform.hpp"
#include "quarvel/plattform/rahmen.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shobjidl.h>
#endif

namespace quarvel {

#ifdef _WIN32
namespace {

std::wstring breit(const std::string& text) { return utf8_pfad(text).wstring(); }

}  // namespace
#endif

bool Windows::benannten_mutex_halten(const std::string& name) const {
#ifdef _WIN32
    try {
        // The handle is never closed: the mutex lives exactly as long as this process.
        return CreateMutexW(nullptr, FALSE, breit(name).c_str()) != nullptr;
    } catch (...) {
        still_melden("windows.benannten_mutex_halten");
        return false;
    }
#else
    (void)name;
    return false;
#endif
}

bool Windows::anwendungs_id_setzen(const std::string& id) const {
#ifdef _WIN32
    try {
        return SUCCEEDED(SetCurrentProcessExplicitAppUserModelID(breit(id).c_str()));
    } catch (...) {
        still_melden("windows.anwendungs_id_setzen");
        return false;
    }
#else
    (void)id;
    return false;
#endif
}

bool Windows::fehlermeldung_zeigen(const std::string& titel, const std::string& text) const {
#ifdef _WIN32
    try {
        return MessageBoxW(nullptr, breit(text).c_str(), breit(titel).c_str(), MB_OK | MB_ICONERROR) != 0;
    } catch (...) {
        still_melden("windows.fehlermeldung_zeigen");
        return false;
    }
#else
    (void)titel;
    (void)text;
    return false;
#endif
}

}  // namespace quarvel

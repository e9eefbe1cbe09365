/*
 * Asks Windows for its verdict on a file's signature, calling WinVerifyTrust through a pointer
 * looked up at run time; other systems answer with no value. The library is loaded once per
 * process. Each check then makes two calls on the same structure, one to verify and one to release
 * the state, and returns the code of the first.
 */
#include "quarvel/desktop/codesignatur.hpp"

#include <stdexcept>

#include "quarvel/plattform/rahmen.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"

#ifdef _WIN32
#include <windows.h>
#include <softpub.h>
#include <wintrust.h>
#endif

namespace quarvel::codesignatur {

#ifdef _WIN32

namespace {

using WinVerifyTrustFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);

HMODULE wintrust_laden() {
    const std::filesystem::path sys = utf8_pfad(systemverzeichnis());
    std::error_code ec;
    if (!sys.empty() && std::filesystem::is_regular_file(sys / L"wintrust.dll", ec))
        return LoadLibraryW((sys / L"wintrust.dll").c_str());
    return LoadLibraryExW(L"wintrust.dll", nullptr, 0x800);  // LOAD_LIBRARY_SEARCH_SYSTEM32
}

}  // namespace

std::optional<long> winverifytrust(const std::filesystem::path& datei) {
    // Initialised on the first call only. A failed load is kept too, so every later call throws as
    // well.
    static HMODULE modul = wintrust_laden();
    if (!modul) throw std::runtime_error("wintrust.dll nicht geladen");
    auto pruefen = reinterpret_cast<WinVerifyTrustFn>(reinterpret_cast<void*>(GetProcAddress(modul, "WinVerifyTrust")));
    if (!pruefen) throw std::runtime_error("WinVerifyTrust fehlt");
    // Must outlive both calls below, because info holds only a raw pointer into it.
    const std::wstring pfad = datei.wstring();
    WINTRUST_FILE_INFO info{};
    info.cbStruct = sizeof(info);
    info.pcwszFilePath = pfad.c_str();
    WINTRUST_DATA daten{};
    daten.cbStruct = sizeof(daten);
    daten.dwUIChoice = WTD_UI_NONE;
    daten.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    daten.dwUnionChoice = WTD_CHOICE_FILE;
    daten.pFile = &info;
    daten.dwStateAction = WTD_STATEACTION_VERIFY;
    daten.dwProvFlags = WTD_SAFER_FLAG | WTD_REVOCATION_CHECK_CHAIN;
    GUID aktion = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG ergebnis = pruefen(nullptr, &aktion, &daten);
    // The verify call leaves state data behind in daten, which the same structure must hand back
    // whatever the verdict was. A failure here is only reported and does not change the result.
    daten.dwStateAction = WTD_STATEACTION_CLOSE;
    if (pruefen(nullptr, &aktion, &daten) != 0) still_melden("updater._winverifytrust:408");
    return static_cast<long>(ergebnis);
}

#else

// An empty optional rather than 0, since 0 would mean a valid signature.
std::optional<long> winverifytrust(const std::filesystem::path&) { return std::nullopt; }

#endif

}  // namespace quarvel::codesignatur

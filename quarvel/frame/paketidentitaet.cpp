/*
 * Finds out under which package name the process runs and answers questions about it. The system
 * functions are looked up by name on each query and nothing is kept, while the rules that cut and
 * compare names work on plain strings and need no Windows. Off Windows the queries end in false or
 * empty text.
 */
#include "quarvel/frame/paketidentitaet.hpp"

#include <vector>

#include "quarvel/plattform/systemwerkzeug.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quarvel {

namespace {

#ifdef _WIN32

// GetCurrentPackageFullName and GetCurrentPackageFamilyName exist from Windows 8 on: looked up at
// run time, so older systems simply count as not packaged.
using Abfrage = LONG(WINAPI*)(UINT32*, PWSTR);

Abfrage abfrage(const char* name) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return nullptr;
    return reinterpret_cast<Abfrage>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

std::string utf8(const std::wstring& w) {
    // WideCharToMultiByte fails on a length of zero, so empty text is answered before it.
    if (w.empty()) return "";
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The first call passes no buffer and only fetches the length, the second fills a buffer of that
// length. The length counts the closing zero, so the text is read up to that zero.
std::string zweimal_fragen(const char* name) {
    try {
        Abfrage f = abfrage(name);
        if (!f) return "";
        UINT32 laenge = 0;
        LONG r = f(&laenge, nullptr);
        if (r == APPMODEL_ERROR_NO_PACKAGE || laenge == 0) return "";
        std::vector<wchar_t> puffer(laenge);
        if (f(&laenge, puffer.data()) != ERROR_SUCCESS) return "";
        return utf8(std::wstring(puffer.data()));
    } catch (...) {
        return "";
    }
}

#endif

}  // namespace

std::string paketname_aus(const std::string& vollname) {
    if (vollname.empty()) return "";
    return vollname.substr(0, vollname.find('_'));
}

std::string anwendungskennung_aus(const std::string& familienname) {
    return familienname.empty() ? "" : familienname + "!Semvora";
}

bool ist_store_paketname(const std::string& paketname, std::string_view store) {
    if (paketname.empty()) return false;
    return klein_ascii(getrimmt(paketname)) == klein_ascii(getrimmt(std::string(store)));
}

bool is_packaged() {
#ifdef _WIN32
    Abfrage f = abfrage("GetCurrentPackageFullName");
    if (!f) return false;
    UINT32 laenge = 0;
    // A packaged process gets a buffer-too-small error here, not success, so the test is against
    // the one code that means no package.
    return f(&laenge, nullptr) != APPMODEL_ERROR_NO_PACKAGE;
#else
    return false;
#endif
}

std::string paket_vollname() {
#ifdef _WIN32
    return zweimal_fragen("GetCurrentPackageFullName");
#else
    return "";
#endif
}

std::string paket_familienname() {
#ifdef _WIN32
    return zweimal_fragen("GetCurrentPackageFamilyName");
#else
    return "";
#endif
}

std::string anwendungskennung() { return anwendungskennung_aus(paket_familienname()); }
std::string paketname() { return paketname_aus(paket_vollname()); }
bool is_store_package() { return ist_store_paketname(paketname()); }
bool is_web_package() { return is_packaged() && !is_store_package(); }

}  // namespace quarvel

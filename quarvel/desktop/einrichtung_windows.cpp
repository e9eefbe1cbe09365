// The Windows calls of the shortcut set-up: the shell's own shortcut object and the ANSI code
// page. Off Windows the first fails and the second keeps ASCII only.
#include "quarvel/desktop/einrichtung.hpp"

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#endif

namespace quarvel::einrichtung {

#ifdef _WIN32

namespace {

std::wstring breit(const std::string& text) { return utf8_pfad(text).wstring(); }

// SUCCEEDED looks only at the sign of the code, so S_FALSE passes as well. A failure becomes an
// exception naming the step and the code in hex, for example "SetPath misslungen (0x80004005)";
// those ten characters and the terminator fit the 16-byte buffer.
void pruefen(HRESULT hr, const char* schritt) {
    if (SUCCEEDED(hr)) return;
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    throw VerknuepfungFehler(std::string(schritt) + " misslungen (" + text + ")");
}

// COM for the calling thread, uninitialised with the object when this call initialised it.
class ComEinsatz {
public:
    ComEinsatz() {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        if (hr == RPC_E_CHANGED_MODE) return;  // the thread already runs COM in another mode
        pruefen(hr, "CoInitializeEx");
        // Set only after the check, so a refused or failed initialisation is not undone. S_FALSE,
        // meaning COM was already up in this mode, also lands here because it needs its own
        // CoUninitialize.
        eigen_ = true;
    }
    ~ComEinsatz() {
        if (eigen_) CoUninitialize();
    }
    // A copy would call CoUninitialize a second time for one initialisation.
    ComEinsatz(const ComEinsatz&) = delete;
    ComEinsatz& operator=(const ComEinsatz&) = delete;

private:
    bool eigen_ = false;
};

// Owns one COM reference and releases it at scope end. It starts null because the creating call
// fills `p` through its address; after a failed call there is nothing to release.
template <class T>
struct Zeiger {
    T* p = nullptr;
    ~Zeiger() {
        if (p) p->Release();
    }
};

}  // namespace

void com_verknuepfung_schreiben(const std::filesystem::path& datei, const Verknuepfung& v) {
    // Declared first so that it is destroyed last: both interface pointers must be released before
    // COM is uninitialised, also when a step throws.
    ComEinsatz com;
    Zeiger<IShellLinkW> link;
    pruefen(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, reinterpret_cast<void**>(&link.p)),
            "CoCreateInstance");
    pruefen(link.p->SetPath(breit(v.ziel).c_str()), "SetPath");
    pruefen(link.p->SetArguments(breit(v.argumente).c_str()), "SetArguments");
    pruefen(link.p->SetWorkingDirectory(breit(v.arbeitsordner).c_str()), "SetWorkingDirectory");
    pruefen(link.p->SetDescription(breit(beschreibung_gekuerzt(v.beschreibung)).c_str()), "SetDescription");
    if (!v.symbol.empty()) pruefen(link.p->SetIconLocation(breit(v.symbol).c_str(), 0), "SetIconLocation");
    Zeiger<IPersistFile> datei_schnittstelle;
    pruefen(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&datei_schnittstelle.p)), "QueryInterface");
    // Nothing is written to `datei` before this step, so a failure in an earlier one leaves an
    // existing shortcut as it was.
    pruefen(datei_schnittstelle.p->Save(datei.wstring().c_str(), TRUE), "Save");
}

std::string ansi_seite(const std::u16string& text) {
    if (text.empty()) return {};
    // wchar_t has 16 bits on Windows, so the units copy one to one and surrogate pairs stay
    // intact.
    const std::wstring w(text.begin(), text.end());
    // The first call only measures. With an explicit length the count includes no terminator, so
    // `out` gets exactly the text's bytes.
    const int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return nur_ascii(text);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.c_str(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

#else

void com_verknuepfung_schreiben(const std::filesystem::path&, const Verknuepfung&) {
    throw VerknuepfungFehler("die Windows-Schnittstelle gibt es nur unter Windows");
}

std::string ansi_seite(const std::u16string& text) { return nur_ascii(text); }

#endif

}  // namespace quarvel::einrichtung

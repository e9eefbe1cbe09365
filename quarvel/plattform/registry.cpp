/*
 * Gives access to the Windows registry with narrow strings at the interface and wide strings
 * towards the system. A missing key or value is an ordinary answer (no value, false or an empty
 * list), while other system errors are raised as RegistryFehler with the status number. On other
 * systems reads find nothing and writing raises. Callers get either variant through one shared
 * instance.
 */
#include "quarvel/plattform/registry.hpp"

#include "quarvel/plattform/systemwerkzeug.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quarvel {

namespace {

#ifdef _WIN32

HKEY wurzel_von(Wurzel w) {
    switch (w) {
        case Wurzel::hkcu: return HKEY_CURRENT_USER;
        case Wurzel::hkcr: return HKEY_CLASSES_ROOT;
        case Wurzel::hklm: return HKEY_LOCAL_MACHINE;
    }
    return HKEY_CURRENT_USER;
}

// The path helpers do the conversion for key names and values too, not just for file paths.
std::wstring breit(const std::string& text) { return utf8_pfad(text).wstring(); }
std::string schmal(const std::wstring& text) { return pfad_utf8(std::filesystem::path(text)); }

// Being noreturn, it lets da() and loeschen() end on a call to it without a return value.
[[noreturn]] void fehler(const char* was, LSTATUS status) {
    throw RegistryFehler(std::string("Registry: ") + was + " misslungen (" + std::to_string(status) + ")");
}

// An open key, closed with its owner.
class Offen {
public:
    // A failed open does not raise here; the status is kept until da() sorts a missing key from a
    // real failure.
    Offen(Wurzel w, const std::string& schluessel, REGSAM rechte) {
        status_ = RegOpenKeyExW(wurzel_von(w), breit(schluessel).c_str(), 0, rechte, &h_);
        if (status_ != ERROR_SUCCESS) h_ = nullptr;
    }
    ~Offen() {
        if (h_) RegCloseKey(h_);
    }
    // A copy would close the same handle a second time.
    Offen(const Offen&) = delete;
    Offen& operator=(const Offen&) = delete;
    HKEY h() const { return h_; }
    // False for a missing key; raises on any other failure.
    bool da(const char* was) const {
        if (status_ == ERROR_SUCCESS) return true;
        if (status_ == ERROR_FILE_NOT_FOUND || status_ == ERROR_PATH_NOT_FOUND) return false;
        fehler(was, status_);
    }

private:
    HKEY h_ = nullptr;
    LSTATUS status_ = ERROR_SUCCESS;
};

// Holds no open key between calls: each method opens what it needs with just the right for its
// task.
class WindowsRegistry : public Registry {
public:
    std::optional<std::string> wert(Wurzel w, const std::string& schluessel, const std::string& name) const override {
        Offen k(w, schluessel, KEY_QUERY_VALUE);
        if (!k.da("Oeffnen")) return std::nullopt;
        const std::wstring wname = breit(name);
        DWORD typ = 0;
        DWORD groesse = 0;
        // Without a buffer this call yields only the type and the size in bytes, so the type is
        // checked before any data is read.
        LSTATUS s = RegQueryValueExW(k.h(), wname.c_str(), nullptr, &typ, nullptr, &groesse);
        if (s == ERROR_FILE_NOT_FOUND) return std::nullopt;
        if (s != ERROR_SUCCESS) fehler("Lesen", s);
        if (typ != REG_SZ && typ != REG_EXPAND_SZ) throw RegistryFehler("Registry: Wert ist kein Text");
        // Stored text may lack its terminator, hence one spare character. "abc" with terminator
        // takes 8 bytes: the buffer gets 5 characters, the second call reports 8 bytes, the text
        // shrinks to 4 and the loop drops the null. A value that outgrows the buffer between the
        // calls raises.
        std::wstring text(groesse / sizeof(wchar_t) + 1, L'\0');
        groesse = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        s = RegQueryValueExW(k.h(), wname.c_str(), nullptr, &typ, reinterpret_cast<BYTE*>(text.data()), &groesse);
        if (s != ERROR_SUCCESS) fehler("Lesen", s);
        text.resize(groesse / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return schmal(text);
    }

    bool existiert(Wurzel w, const std::string& schluessel) const override {
        // The temporary closes the key at the end of the statement. A key that exists but may not
        // be opened raises instead of giving false.
        return Offen(w, schluessel, KEY_QUERY_VALUE).da("Oeffnen");
    }

    void setzen(Wurzel w, const std::string& schluessel, const std::string& name, const std::string& wert) override {
        HKEY h = nullptr;
        // Opens the key if it exists and creates it otherwise.
        LSTATUS s = RegCreateKeyExW(wurzel_von(w), breit(schluessel).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_SET_VALUE, nullptr, &h, nullptr);
        if (s != ERROR_SUCCESS) fehler("Anlegen", s);
        const std::wstring text = breit(wert);
        // The size counts bytes including the terminator: "abc" is written as 8.
        s = RegSetValueExW(h, breit(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        // Closed before the status check because fehler() throws and no Offen owns this handle.
        RegCloseKey(h);
        if (s != ERROR_SUCCESS) fehler("Schreiben", s);
    }

    std::vector<std::string> unterschluessel(Wurzel w, const std::string& schluessel) const override {
        std::vector<std::string> namen;
        Offen k(w, schluessel, KEY_ENUMERATE_SUB_KEYS);
        if (!k.da("Oeffnen")) return namen;
        for (DWORD i = 0;; ++i) {
            wchar_t name[256];
            // Must be set anew on each pass, as the call overwrites it with the name's length
            // without terminator. Key names have at most 255 characters, so 256 suffice.
            DWORD laenge = 256;
            const LSTATUS s = RegEnumKeyExW(k.h(), i, name, &laenge, nullptr, nullptr, nullptr, nullptr);
            if (s == ERROR_NO_MORE_ITEMS) break;
            if (s != ERROR_SUCCESS) fehler("Aufzaehlen", s);
            namen.push_back(schmal(std::wstring(name, laenge)));
        }
        return namen;
    }

    bool loeschen(Wurzel w, const std::string& schluessel) override {
        // Windows refuses to delete a key that still has subkeys this way; that ends in fehler(),
        // not in false.
        const LSTATUS s = RegDeleteKeyW(wurzel_von(w), breit(schluessel).c_str());
        if (s == ERROR_SUCCESS) return true;
        if (s == ERROR_FILE_NOT_FOUND || s == ERROR_PATH_NOT_FOUND) return false;
        fehler("Loeschen", s);
    }
};

#else

class KeineRegistry : public Registry {
public:
    std::optional<std::string> wert(Wurzel, const std::string&, const std::string&) const override { return std::nullopt; }
    bool existiert(Wurzel, const std::string&) const override { return false; }
    void setzen(Wurzel, const std::string&, const std::string&, const std::string&) override {
        throw RegistryFehler("Registry: auf diesem System nicht vorhanden");
    }
    std::vector<std::string> unterschluessel(Wurzel, const std::string&) const override { return {}; }
    bool loeschen(Wurzel, const std::string&) override { return false; }
};

#endif

}  // namespace

std::shared_ptr<Registry> system_registry() {
#ifdef _WIN32
    // Built on the first call, which the language makes safe across threads, and then shared.
    static const std::shared_ptr<Registry> r = std::make_shared<WindowsRegistry>();
#else
    static const std::shared_ptr<Registry> r = std::make_shared<KeineRegistry>();
#endif
    return r;
}

}  // namespace quarvel

// The Windows implementation of the operating-system layer. It adds nothing of its own: each
// operation hands over to the module doing the work (child processes, system tools, the desktop
// integration) and is guarded, so a failure there gives the neutral answer. Only DPAPI and the
// shell's "open" are called here directly, under _WIN32; everything else is a portable rule.
#include <cstring>

#include "quarvel/plattform/plattform.hpp"
#include "quarvel/plattform/rahmen.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include <wincrypt.h>
#endif

namespace quarvel {

namespace {

// Spelled as a number because the name for it comes from windows.h, which is included only under
// _WIN32, while no_window_kwargs compiles elsewhere too.
constexpr unsigned long CREATE_NO_WINDOW_FLAG = 134217728;  // 0x08000000

// An unset or empty variable puts the name directly under the home folder.
std::string im_ordner(const Systemzugang& z, const char* variable, const std::string& name) {
    if (auto wert = gesetzt(z, variable)) return win_verbinden(*wert, name);
    return win_verbinden(z.heimordner(), name);
}

}  // namespace

std::string Windows::kennung() const { return std::string(KENNUNG_WINDOWS); }
std::string Windows::anzeigename() const { return "Windows"; }

// anbindungen() hands out the hooks; one that is not set answers false like a failure. Nothing may
// be thrown to the caller, so the catch-all reports the method's name and gives the neutral
// answer, a pattern the guarded methods below repeat.
bool Windows::verknuepfungen_pflegen(JsonSettings*, const std::string&) const {
    try {
        auto a = anbindungen();
        return a.icon_pflegen ? a.icon_pflegen() : false;
    } catch (...) {
        still_melden("windows.verknuepfungen_pflegen");
        return false;
    }
}

bool Windows::kontextmenue_sicherstellen(JsonSettings* settings, const std::string& lang) const {
    try {
        auto a = anbindungen();
        return a.kontextmenue_sicherstellen ? a.kontextmenue_sicherstellen(settings, lang) : false;
    } catch (...) {
        still_melden("windows.kontextmenue_sicherstellen");
        return false;
    }
}

int Windows::kontextmenue_entfernen(JsonSettings* settings) const {
    try {
        auto a = anbindungen();
        return a.kontextmenue_entfernen ? a.kontextmenue_entfernen(settings) : 0;
    } catch (...) {
        still_melden("windows.kontextmenue_entfernen");
        return 0;
    }
}

std::string Windows::kontextmenue_name() const { return "Kontextmenue des Explorers"; }

FensterEinstellungen Windows::no_window_kwargs() const {
    FensterEinstellungen f;
    f.erstellungsflags = CREATE_NO_WINDOW_FLAG;
    f.fenster_verborgen = true;
    return f;
}

// The quarvel:: prefix is needed: inside the class the plain name finds this method first, and it
// would call itself without end.
bool Windows::an_lebenszeit_binden(const Kindprozess& proc) const { return quarvel::an_lebenszeit_binden(proc); }

std::optional<std::string> Windows::which_sicher(const std::string& name) const {
    try {
        // The flag is true rather than IST_WINDOWS, so the Windows rules apply on whatever system
        // this class is run.
        return quarvel::which_sicher(name, zugang(), true);
    } catch (...) {
        still_melden("windows.which_sicher");
        return std::nullopt;
    }
}

std::string Windows::sicheres_arbeitsverzeichnis() const {
    try {
        return quarvel::sicheres_arbeitsverzeichnis(zugang(), true);
    } catch (...) {
        still_melden("windows.sicheres_arbeitsverzeichnis");
        return zugang().heimordner();
    }
}

Startumgebung Windows::startumgebung() const {
    try {
        return quarvel::startumgebung(zugang(), true);
    } catch (...) {
        still_melden("windows.startumgebung");
        // Qualified to reach the base class's version; the plain name would run this override
        // again, and with it the failure just caught.
        return Plattform::startumgebung();
    }
}

std::string Windows::datenordner() const { return im_ordner(zugang(), "APPDATA", "Semvora"); }
std::string Windows::protokollordner() const { return im_ordner(zugang(), "LOCALAPPDATA", "Semvora"); }

bool Windows::datei_oeffnen(const std::string& pfad) const {
#ifdef _WIN32
    try {
        std::wstring w = utf8_pfad(pfad).wstring();
        auto r = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, w.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        // ShellExecuteW reports success by a value above 32, smaller ones being error codes. True
        // means that the shell took the request, not that the document has been shown.
        return r > 32;
    } catch (...) {
        still_melden("windows.datei_oeffnen");
        return false;
    }
#else
    (void)pfad;
    return false;
#endif
}

// Gives up with false before starting anything when Explorer is missing, the path is empty or a
// needed working folder is unknown. True means only that the process was started, since starten
// does not wait.
bool Windows::im_dateiverwalter_zeigen(const std::string& pfad) const {
    try {
        std::string werkzeug = explorer(zugang());
        if (werkzeug.empty() || pfad.empty()) return false;
        std::string absolut = pfad;
        // With the working folder "C:\Arbeit", "neu\a.docx" becomes "C:\Arbeit\neu\a.docx"; the
        // path must not depend on the folder the new process runs in.
        if (!win_hat_laufwerk(pfad)) {
            auto cwd = zugang().arbeitsordner();
            if (!cwd) return false;
            absolut = win_verbinden(*cwd, pfad);
        }
        Kindauftrag a;
        a.programm = utf8_pfad(werkzeug);
        a.argumente = {"/select,", absolut};
        a.ohne_fenster = true;
        return zugang().starten(a);
    } catch (...) {
        still_melden("windows.im_dateiverwalter_zeigen");
        return false;
    }
}

std::vector<std::string> Windows::schriftordner() const {
    std::vector<std::string> ordner;
    // WINDIR is asked only when SYSTEMROOT is missing or empty. The second folder holds fonts
    // installed for the current user alone. Neither is tested for existence, and without the
    // variables the list is empty.
    auto wurzel = gesetzt(zugang(), "SYSTEMROOT");
    if (!wurzel) wurzel = gesetzt(zugang(), "WINDIR");
    if (wurzel) ordner.push_back(win_verbinden(*wurzel, "Fonts"));
    if (auto lokal = gesetzt(zugang(), "LOCALAPPDATA")) ordner.push_back(win_verbinden(*lokal, "Microsoft\\Windows\\Fonts"));
    return ordner;
}

std::vector<Schriftsatz> Windows::ersatzschriften(const std::string& art) const {
    if (art == "serif")
        return {{{"", "times.ttf"}, {"-Bold", "timesbd.ttf"}, {"-Italic", "timesi.ttf"}, {"-BoldItalic", "timesbi.ttf"}}};
    // An art other than "serif" gets these two sets, in this order. The first text of a pair is
    // the style suffix, empty for the regular cut, the second a file name without folder.
    return {{{"", "verdana.ttf"}, {"-Bold", "verdanab.ttf"}, {"-Italic", "verdanai.ttf"}, {"-BoldItalic", "verdanaz.ttf"}},
            {{"", "arial.ttf"}, {"-Bold", "arialbd.ttf"}, {"-Italic", "ariali.ttf"}, {"-BoldItalic", "arialbi.ttf"}}};
}

// Only names candidates: no place is tested, an unknown tool gives an empty list, and the
// variables may repeat a folder. In a 32-bit process PROGRAMFILES points to the x86 folder and
// PROGRAMW6432 to the 64-bit one, hence both are asked.
std::vector<std::string> Windows::werkzeugorte(const std::string& name) const {
    std::string n = klein_ascii(name);
    std::vector<std::string> orte;
    const char* programmordner[] = {"PROGRAMFILES", "PROGRAMW6432", "PROGRAMFILES(X86)"};
    if (n == "soffice" || n == "libreoffice") {
        for (const char* v : programmordner)
            if (auto wert = zugang().variable(v)) orte.push_back(win_verbinden(*wert, "LibreOffice\\program\\soffice.exe"));
        orte.push_back("C:\\Program Files\\LibreOffice\\program\\soffice.exe");
        orte.push_back("C:\\Program Files (x86)\\LibreOffice\\program\\soffice.exe");
    } else if (n == "tesseract") {
        for (const char* v : programmordner)
            if (auto wert = zugang().variable(v)) orte.push_back(win_verbinden(*wert, "Tesseract-OCR\\tesseract.exe"));
    }
    return orte;
}

std::string Windows::aktualisierungspfad() const { return "/semvora/update/latest.json"; }
bool Windows::geheim_ablegen(const std::string&, const std::string&) const { return false; }
std::optional<std::string> Windows::geheim_holen(const std::string&) const { return std::nullopt; }
std::string Windows::ocr_maschine() const { return "tesseract"; }
bool Windows::doc_umwandlung_moeglich() const { return anbindungen().word_auftrag_vorhanden; }
bool Windows::doc_nach_docx(const std::string&, const std::string&, double) const { return false; }
bool Windows::selbstaktualisierung() const { return true; }
bool Windows::sandkasten() const { return false; }

#ifdef _WIN32

// The system allocates aus.pbData, so the result is copied before LocalFree. The flag forbids
// prompts: where one would be needed the call fails and no value is returned. The const_cast only
// suits the struct's field type; the input is read, not changed.
std::optional<std::string> dpapi_schuetzen(const std::string& bytes) {
    DATA_BLOB ein{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
    DATA_BLOB aus{0, nullptr};
    if (!CryptProtectData(&ein, L"Semvora", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &aus)) return std::nullopt;
    std::string blob(reinterpret_cast<const char*>(aus.pbData), aus.cbData);
    LocalFree(aus.pbData);
    if (blob.empty()) return std::nullopt;
    return blob;
}

std::optional<std::string> dpapi_entschuetzen(const std::string& blob) {
    DATA_BLOB ein{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
    DATA_BLOB aus{0, nullptr};
    if (!CryptUnprotectData(&ein, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &aus)) return std::nullopt;
    std::string bytes(reinterpret_cast<const char*>(aus.pbData), aus.cbData);
    // The buffer holds the clear text, so it is overwritten before it is freed; SecureZeroMemory
    // is used because a plain memset before a free may be optimised away.
    SecureZeroMemory(aus.pbData, aus.cbData);
    LocalFree(aus.pbData);
    return bytes;
}

#else

std::optional<std::string> dpapi_schuetzen(const std::string&) { return std::nullopt; }
std::optional<std::string> dpapi_entschuetzen(const std::string&) { return std::nullopt; }

#endif

}  // namespace quarvel

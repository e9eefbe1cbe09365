/*
 * Looks up the Tesseract program and its model folder once and keeps both answers, found or not,
 * in one record behind a mutex. _tesseract_path and _tessdata_dir lock that record and search only
 * if no search has finished; _tesseract_neu_suchen empties it. The lookup rule reaches the machine
 * only through the Systemzugang it is given, so its order can be tried on an invented system.
 */
#include "quarvel/ocr/tesseract_programm.hpp"

#include <mutex>

#include "quarvel/frame/diag.hpp"
#include "quarvel/plattform/plattform.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {

namespace {

struct Fund {
    std::mutex sperre;
    // Kept apart from the two answers, because an empty answer also means "looked and found
    // nothing", which must not start another search.
    bool gesucht = false;
    std::optional<fs::path> programm;
    std::optional<fs::path> modelle;
};

Fund& fund() {
    static Fund f;
    return f;
}

std::vector<std::string> basen_als_text() {
    std::vector<std::string> basen;
    for (const fs::path& b : _resource_bases()) basen.push_back(b.string());
    return basen;
}

// The caller must hold f.sperre; it is not taken here, and a std::mutex must not be locked twice
// by one thread.
void suchen(Fund& f) {
    if (f.gesucht) return;
    const Systemzugang& z = echter_systemzugang();
    const std::vector<std::string> basen = basen_als_text();
    std::vector<std::string> orte;
    try {
        // If the platform layer throws, the list stays empty and the lookup goes on with the other
        // places.
        orte = system().werkzeugorte("tesseract");
    } catch (const std::exception&) {
        stille_ausnahme("ocr._resolve_tesseract_path:plattform");
    }
    if (auto pfad = tesseract_finden(basen, z, IST_WINDOWS, orte)) f.programm = fs::path(*pfad);
    // Asked again because tesseract_finden does not tell where its answer came from; with a
    // program of the machine, modelle stays empty.
    if (auto mit = _mitgelieferter_tesseract(basen, z)) {
        std::error_code ec;
        const fs::path td = fs::path(*mit).parent_path() / "tessdata";
        if (fs::is_directory(td, ec)) f.modelle = td;
    }
    // Set last, so that an exception on the way leaves the next question to search again.
    f.gesucht = true;
}

}  // namespace

std::vector<fs::path> _resource_bases() {
    std::vector<fs::path> basen;
    auto dazu = [&](const fs::path& p) {
        if (p.empty()) return;
        for (const fs::path& b : basen)
            if (b == p) return;
        basen.push_back(p);
    };
    const fs::path programm = eigenes_programm();
    if (!programm.empty()) {
        dazu(programm.parent_path());
        // For /opt/q/build/app this adds /opt/q after /opt/q/build; directly under the root both
        // are "/", and the repeat is dropped.
        dazu(programm.parent_path().parent_path());
    }
    return basen;
}

std::optional<std::string> _mitgelieferter_tesseract(const std::vector<std::string>& basen, const Systemzugang& z) {
    for (const std::string& basis : basen)
        for (const char* unter : {"tesseract", "assets/tesseract", "quarvel/assets/tesseract"})
            for (const char* name : {"tesseract.exe", "tesseract"}) {
                const std::string pfad = (fs::path(basis) / unter / name).string();
                if (z.ist_ausfuehrbar(pfad)) return pfad;
            }
    return std::nullopt;
}

std::optional<std::string> tesseract_finden(const std::vector<std::string>& basen, const Systemzugang& z, bool windows,
                                            const std::vector<std::string>& werkzeugorte) {
    if (auto mit = _mitgelieferter_tesseract(basen, z)) return mit;
    if (auto pfad = which_sicher("tesseract", z, windows)) return pfad;
    if (windows) {
        std::vector<std::string> kandidaten;
        for (const char* v : {"PROGRAMFILES", "PROGRAMW6432", "PROGRAMFILES(X86)", "LOCALAPPDATA"})
            if (auto wert = gesetzt(z, v)) {
                kandidaten.push_back(win_verbinden(*wert, "Tesseract-OCR\\tesseract.exe"));
                kandidaten.push_back(win_verbinden(win_verbinden(*wert, "Programs"), "Tesseract-OCR\\tesseract.exe"));
            }
        kandidaten.push_back("C:\\Program Files\\Tesseract-OCR\\tesseract.exe");
        kandidaten.push_back("C:\\Program Files (x86)\\Tesseract-OCR\\tesseract.exe");
        for (const std::string& k : kandidaten)
            if (z.ist_datei(k)) return k;
    }
    // On Windows being a file is enough, elsewhere the place must be executable.
    for (const std::string& ort : werkzeugorte)
        if (windows ? z.ist_datei(ort) : z.ist_ausfuehrbar(ort)) return ort;
    return std::nullopt;
}

std::optional<fs::path> _tesseract_path() {
    Fund& f = fund();
    std::lock_guard<std::mutex> lock(f.sperre);
    suchen(f);
    return f.programm;
}

std::optional<fs::path> _tessdata_dir() {
    Fund& f = fund();
    std::lock_guard<std::mutex> lock(f.sperre);
    suchen(f);
    return f.modelle;
}

void _tesseract_neu_suchen() {
    Fund& f = fund();
    std::lock_guard<std::mutex> lock(f.sperre);
    f.gesucht = false;
    f.programm.reset();
    f.modelle.reset();
}

}  // namespace quarvel::ocr

// The macOS implementation of the operating-system layer. Programs are looked for only in a fixed
// list of system folders; secrets go to the user's keychain through the system's `security` tool,
// the secret passed on standard input (never as a command-line word, which other processes of
// the machine can read); service workflows stand in for a context menu. No macOS library is
// called: everything goes through tools and files, so the rules run and are tested anywhere.
#include <cctype>
#include <filesystem>

#include "quarvel/plattform/plattform.hpp"
#include "quarvel/plattform/rahmen.hpp"
#include "quarvel/plattform/regeln.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quarvel {

namespace {

using plattform_regeln::heim;

// The fixed kind text every keychain item of the program carries.
constexpr const char* SCHLUESSELBUND_ART = "Semvora-Geheimnis";

// Keychain account names go into a command line of the tool's interactive mode: only plain
// characters are accepted, so no name can add words to that line.
bool kontoname_zulaessig(const std::string& name) {
    if (name.empty() || name.size() > 128) return false;
    // The name stands unquoted in the command line: a space would split it and a line end would
    // start a second command.
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

// Two digits for each byte, high half first, so "ab" becomes "6162". The loop variable is unsigned
// because a negative char would index outside the digit table.
std::string hex(const std::string& bytes) {
    static const char* ziffern = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += ziffern[c >> 4];
        out += ziffern[c & 15];
    }
    return out;
}

// Entries below a folder (files and folders over all levels), -1 when it cannot be counted.
long eintraege(const fs::path& ordner) {
    std::error_code ec;
    long n = 0;
    // An error while opening or advancing ends the loop and makes the result -1, so a missing
    // folder is told apart from an empty one, which gives 0.
    for (fs::recursive_directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) ++n;
    return ec ? -1 : n;
}

}  // namespace

// Prefers a hit in the fixed system folders. The fallback path is returned without a check that it
// exists, so the keychain methods and the pbs step test the result with ist_datei before running
// it.
std::string MacOS::tool(const char* name, const char* ersatz) const {
    if (auto p = which_sicher(name)) return *p;
    return ersatz;
}

std::string MacOS::kennung() const { return std::string(KENNUNG_MACOS); }
std::string MacOS::anzeigename() const { return "macOS"; }
bool MacOS::verknuepfungen_pflegen(JsonSettings*, const std::string&) const { return false; }

// Finds the folder with the workflows to install: a preset dienste_quelle_ wins, then the assets
// beside the program, then those in the bundle's Resources. For a program at
// X.app/Contents/MacOS/x the last two are X.app/Contents/MacOS/assets/macos/dienste and
// X.app/Contents/Resources/assets/macos/dienste. Empty when neither folder exists.
std::string MacOS::dienste_quelle() const {
    if (dienste_quelle_) return *dienste_quelle_;
    std::string programm = zugang().eigenes_programm();
    if (programm.empty()) return "";
    fs::path daten = fs::path(programm).parent_path();
    fs::path eigen = daten / "assets" / "macos" / "dienste";
    if (zugang().ist_ordner(eigen.string())) return eigen.string();
    fs::path buendel = daten.parent_path() / "Resources" / "assets" / "macos" / "dienste";
    if (zugang().ist_ordner(buendel.string())) return buendel.string();
    return "";
}

// Copies the workflows found in dienste_quelle into the user's Library/Services and then has pbs
// refresh the system's list of services. True only when each workflow found at the source is in
// place: with three found and two placed, the refresh still runs but the answer is false.
bool MacOS::kontextmenue_sicherstellen(JsonSettings*, const std::string&) const {
    try {
        if (sandkasten()) return false;
        std::string quelle = dienste_quelle();
        if (quelle.empty()) return false;
        std::vector<fs::path> quellen;
        for (auto name : DIENSTE) {
            fs::path q = fs::path(quelle) / std::string(name);
            if (zugang().ist_ordner(q.string())) quellen.push_back(q);
        }
        if (quellen.empty()) return false;
        fs::path dienste = fs::path(zugang().heimordner()) / "Library" / "Services";
        std::size_t platziert = 0;
        for (const auto& q : quellen) {
            // Each workflow has its own try block, so one that cannot be copied does not keep the
            // others from being installed.
            try {
                fs::path ziel = dienste / q.filename();
                std::error_code ec;
                if (fs::exists(ziel, ec) && eintraege(ziel) == eintraege(q)) {
                    ++platziert;
                    continue;
                }
                // The old folder has to go first: the recursive copy has no overwrite option and
                // would fail on the first file already there, and files dropped from the source
                // would otherwise stay behind.
                fs::remove_all(ziel, ec);
                fs::create_directories(dienste);
                fs::copy(q, ziel, fs::copy_options::recursive);
                ++platziert;
            } catch (...) {
                erwartet_melden("macos.kontextmenue_sicherstellen:dienst");
            }
        }
        if (platziert == 0) return false;
        std::string pbs = tool("pbs", "/System/Library/CoreServices/pbs");
        if (zugang().ist_datei(pbs)) {
            // A failed refresh is only reported; the workflows are already in place, so the result
            // does not depend on it.
            try {
                Kindauftrag a;
                a.programm = pbs;
                a.argumente = {"-flush"};
                a.frist = 20s;
                a.start = startumgebung();
                zugang().ausfuehren(a);
            } catch (...) {
                erwartet_melden("macos.kontextmenue_sicherstellen:pbs");
            }
        }
        return platziert == quellen.size();
    } catch (...) {
        still_melden("macos.kontextmenue_sicherstellen");
        return false;
    }
}

int MacOS::kontextmenue_entfernen(JsonSettings*) const {
    int entfernt = 0;
    try {
        fs::path dienste = fs::path(zugang().heimordner()) / "Library" / "Services";
        // Only the names in DIENSTE are looked at, since the folder also holds workflows of the
        // user and of other programs.
        for (auto name : DIENSTE) {
            fs::path ziel = dienste / std::string(name);
            if (!zugang().ist_ordner(ziel.string())) continue;
            std::error_code ec;
            fs::remove_all(ziel, ec);
            ++entfernt;
        }
    } catch (...) {
        still_melden("macos.kontextmenue_entfernen");
    }
    return entfernt;
}

std::string MacOS::kontextmenue_name() const { return "Dienste-Menue des Finders"; }
FensterEinstellungen MacOS::no_window_kwargs() const { return {}; }
bool MacOS::an_lebenszeit_binden(const Kindprozess& proc) const { return proc.pid > 0; }

std::optional<std::string> MacOS::which_sicher(const std::string& name) const {
    // A slash would let a name such as "../x" lead out of the listed folders.
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    // The order of SICHERE_ORTE decides when several folders hold the program; the PATH variable
    // plays no part.
    for (auto ort : SICHERE_ORTE) {
        std::string kandidat = std::string(ort) + "/" + name;
        if (zugang().ist_ausfuehrbar(kandidat)) return kandidat;
    }
    return std::nullopt;
}

std::string MacOS::sicheres_arbeitsverzeichnis() const {
    // On macOS /tmp is a link to /private/tmp, so the real folder is tried first; the home folder
    // is the last resort.
    for (const char* o : {"/private/tmp", "/tmp"})
        if (zugang().ist_ordner(o)) return o;
    return zugang().heimordner();
}

// Passes on the program's environment but replaces PATH with the folders that which_sicher
// searches, so a child looking up a helper by name searches the same places.
Startumgebung MacOS::startumgebung() const {
    Startumgebung s;
    Umgebung u = zugang().umgebung();
    std::string pfad;
    for (auto ort : SICHERE_ORTE) {
        // The separator goes only between entries: an empty entry in PATH would mean the current
        // folder.
        if (!pfad.empty()) pfad += ':';
        pfad += ort;
    }
    u["PATH"] = pfad;
    s.umgebung = std::move(u);
    return s;
}

std::string MacOS::datenordner() const { return heim(zugang(), "~/Library/Application Support/Semvora"); }
std::string MacOS::protokollordner() const { return heim(zugang(), "~/Library/Logs/Semvora"); }

bool MacOS::datei_oeffnen(const std::string& pfad) const {
    return plattform_regeln::werkzeug_auf_pfad(zugang(), tool("open", "/usr/bin/open"), {}, pfad);
}

bool MacOS::im_dateiverwalter_zeigen(const std::string& pfad) const {
    // With -R the tool selects the file in the Finder instead of opening it.
    return plattform_regeln::werkzeug_auf_pfad(zugang(), tool("open", "/usr/bin/open"), {"-R"}, pfad);
}

std::vector<std::string> MacOS::schriftordner() const {
    return {"/System/Library/Fonts/Supplemental", "/Library/Fonts", heim(zugang(), "~/Library/Fonts"),
            "/System/Library/Fonts"};
}

std::vector<Schriftsatz> MacOS::ersatzschriften(const std::string& art) const {
    // Builds the four file names from the family name, so "Georgia" gives "Georgia.ttf", "Georgia
    // Bold.ttf", "Georgia Italic.ttf" and "Georgia Bold Italic.ttf". The style keys match those of
    // the Linux implementation.
    auto familie = [](const std::string& name) {
        return Schriftsatz{{"", name + ".ttf"},
                           {"-Bold", name + " Bold.ttf"},
                           {"-Italic", name + " Italic.ttf"},
                           {"-BoldItalic", name + " Bold Italic.ttf"}};
    };
    if (art == "serif") return {familie("Times New Roman"), familie("Georgia")};
    return {familie("Verdana"), familie("Arial")};
}

// Lists candidate paths in order of preference without checking that they exist; the caller has to
// test them.
std::vector<std::string> MacOS::werkzeugorte(const std::string& name) const {
    std::string n = klein_ascii(name);
    if (n == "soffice" || n == "libreoffice")
        return {"/Applications/LibreOffice.app/Contents/MacOS/soffice",
                heim(zugang(), "~/Applications/LibreOffice.app/Contents/MacOS/soffice"), "/opt/homebrew/bin/soffice",
                "/usr/local/bin/soffice"};
    if (n == "tesseract")
        return {"/opt/homebrew/bin/tesseract", "/usr/local/bin/tesseract", "/opt/local/bin/tesseract", "/usr/bin/tesseract"};
    std::vector<std::string> orte;
    // Other tools are expected directly in the system folders. /Applications is left out because
    // it holds app bundles, not bare programs.
    for (auto ort : SICHERE_ORTE)
        if (ort != "/Applications") orte.push_back(std::string(ort) + "/" + n);
    return orte;
}

std::string MacOS::aktualisierungspfad() const { return "/semvora/update/latest-macos.json"; }

bool MacOS::geheim_ablegen(const std::string& name, const std::string& wert) const {
    try {
        std::string security = tool("security", "/usr/bin/security");
        if (!zugang().ist_datei(security) || !kontoname_zulaessig(name)) return false;
        // The interactive mode reads the command from standard input; the secret travels as
        // hexadecimal data (-X), so no quoting of its characters is needed.
        Kindauftrag a;
        a.programm = security;
        a.argumente = {"-i"};
        // -U updates an existing entry instead of failing on it. Service and account together
        // identify the entry, so geheim_holen must use the same pair. No word here is quoted,
        // which is why the kind text must stay free of spaces, and the line end completes the
        // command.
        a.eingabe = "add-generic-password -U -s " + std::string(DIENST) + " -a " + name + " -X " + hex(wert) + " -D " +
                    SCHLUESSELBUND_ART + "\n";
        a.frist = 20s;
        a.start = startumgebung();
        Kindergebnis e = zugang().ausfuehren(a);
        if (e.frist_ueberschritten || e.exit_code != 0) return false;
        // The interactive mode may end with status 0 after a failed command: the entry counts
        // as stored only when it reads back as written (reading drops trailing line ends).
        std::string erwartet = wert;
        while (!erwartet.empty() && (erwartet.back() == '\n' || erwartet.back() == '\r')) erwartet.pop_back();
        return geheim_holen(name).value_or("") == erwartet;
    } catch (...) {
        erwartet_melden("macos.geheim_ablegen");
        return false;
    }
}

std::optional<std::string> MacOS::geheim_holen(const std::string& name) const {
    try {
        std::string security = tool("security", "/usr/bin/security");
        if (!zugang().ist_datei(security) || name.empty()) return std::nullopt;
        Kindauftrag a;
        a.programm = security;
        a.argumente = {"find-generic-password", "-s", std::string(DIENST), "-a", name, "-w"};
        a.frist = 20s;
        a.start = startumgebung();
        Kindergebnis e = zugang().ausfuehren(a);
        // A time-out, a missing entry and a refused access all end in the same empty answer, so
        // callers cannot tell them apart.
        if (e.frist_ueberschritten || e.exit_code != 0) return std::nullopt;
        // The tool ends its output with a line end that is not part of the secret. Line ends at
        // the end of the secret itself are lost too, and nothing but line ends counts as no entry.
        std::string wert = e.ausgabe;
        while (!wert.empty() && (wert.back() == '\n' || wert.back() == '\r')) wert.pop_back();
        if (wert.empty()) return std::nullopt;
        return wert;
    } catch (...) {
        erwartet_melden("macos.geheim_holen");
        return std::nullopt;
    }
}

std::string MacOS::ocr_maschine() const {
    try {
        auto a = anbindungen();
        // The probe may be unset, so it is tested before it is called. An unset probe, a negative
        // answer and an exception all lead to Tesseract.
        if (a.vision_verfuegbar && a.vision_verfuegbar()) return "vision";
    } catch (...) {
        erwartet_melden("macos.ocr_maschine");
    }
    return "tesseract";
}

namespace {

// Leaves out the copy in the home folder's Applications that werkzeugorte lists, so an office
// installed only there does not make the conversion available.
std::string kurzliste_soffice(const Systemzugang& z) {
    for (const char* p : {"/Applications/LibreOffice.app/Contents/MacOS/soffice", "/opt/homebrew/bin/soffice",
                          "/usr/local/bin/soffice"})
        if (z.ist_ausfuehrbar(p)) return p;
    return "";
}

}  // namespace

bool MacOS::doc_umwandlung_moeglich() const { return !sandkasten() && !kurzliste_soffice(zugang()).empty(); }

bool MacOS::doc_nach_docx(const std::string& quelle, const std::string& ziel, double frist) const {
    Startumgebung start = startumgebung();
    // The child gets a neutral working folder instead of inheriting the program's own. Unlike on
    // Linux, no profile folder is created here, so none has to be removed afterwards.
    start.arbeitsordner = sicheres_arbeitsverzeichnis();
    return plattform_regeln::libreoffice_nach_docx(zugang(), kurzliste_soffice(zugang()), quelle, ziel, frist, start,
                                                  Fristende::nur_kind);
}

// Climbs from the program to the nearest enclosing .app folder and answers false when that bundle
// carries an App Store receipt, since the store then delivers the updates. For
// /Applications/X.app/Contents/MacOS/x the third step reaches X.app. A program outside a bundle,
// or an exception, gives true.
bool MacOS::selbstaktualisierung() const {
    try {
        fs::path p = zugang().eigenes_programm();
        // The parent of the root is the root itself, so comparing the two ends the climb there;
        // eight steps are the upper limit.
        for (int stufe = 0; stufe < 8 && !p.empty() && p != p.parent_path(); ++stufe) {
            p = p.parent_path();
            std::string name = p.filename().string();
            if (name.size() > 4 && name.ends_with(".app"))
                return !zugang().ist_datei((p / "Contents" / "_MASReceipt" / "receipt").string());
        }
    } catch (...) {
        erwartet_melden("macos.selbstaktualisierung");
    }
    return true;
}

// Either sign is enough: the variable the system sets for sandboxed apps, or a home folder that
// has been moved into a container, as in /Users/u/Library/Containers/id/Data.
bool MacOS::sandkasten() const {
    if (gesetzt(zugang(), "APP_SANDBOX_CONTAINER_ID")) return true;
    return zugang().heimordner().find("/Library/Containers/") != std::string::npos;
}

}  // namespace quarvel

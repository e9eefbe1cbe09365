// The Linux implementation of the operating-system layer: folders after the XDG base-directory
// conventions, fonts from the system and user font folders, LibreOffice and Tesseract at their
// Debian places, files opened with xdg-open. Where Linux has no such service (context menu,
// shortcuts, a secret store, self-update, a sandbox) the base class's neutral answer stands.
#ifndef _WIN32

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "quarvel/plattform/libreoffice_ipc.hpp"
#include "quarvel/plattform/plattform.hpp"
#include "quarvel/plattform/rahmen.hpp"
#include "quarvel/plattform/regeln.hpp"

namespace fs = std::filesystem;

namespace quarvel {

namespace {

// An XDG base folder: the variable's value when it is an absolute path (relative values are
// ignored, as the convention says), else the fallback below the home folder.
std::string xdg(const Systemzugang& z, const char* variable, const char* unter_heim) {
    if (auto wert = gesetzt(z, variable); wert && (*wert)[0] == '/') return *wert;
    return (fs::path(z.heimordner()) / unter_heim).string();
}

// The folder and every folder below it, sorted, when it exists.
void mit_unterordnern(const std::string& wurzel, std::vector<std::string>& ordner) {
    std::error_code ec;
    if (!fs::is_directory(wurzel, ec)) return;
    ordner.push_back(wurzel);
    std::vector<std::string> unter;
    for (fs::recursive_directory_iterator it(wurzel, fs::directory_options::skip_permission_denied, ec), ende;
         !ec && it != ende; it.increment(ec))
        if (it->is_directory(ec)) unter.push_back(it->path().string());
    std::sort(unter.begin(), unter.end());
    ordner.insert(ordner.end(), unter.begin(), unter.end());
}

}  // namespace

std::string Linux::kennung() const { return std::string(KENNUNG_LINUX); }
std::string Linux::anzeigename() const { return "Linux"; }

bool Linux::an_lebenszeit_binden(const Kindprozess& proc) const { return quarvel::an_lebenszeit_binden(proc); }

std::optional<std::string> Linux::which_sicher(const std::string& name) const {
    try {
        return quarvel::which_sicher(name, zugang(), false);
    } catch (...) {
        still_melden("linux.which_sicher");
        return std::nullopt;
    }
}

std::string Linux::sicheres_arbeitsverzeichnis() const { return quarvel::sicheres_arbeitsverzeichnis(zugang(), false); }

Startumgebung Linux::startumgebung() const {
    Startumgebung s = quarvel::startumgebung(zugang(), false);
    Umgebung u = zugang().umgebung();
    if (auto pfad = u.find("PATH"); pfad != u.end()) pfad->second = suchpfad_bereinigt(pfad->second, false);
    s.umgebung = std::move(u);
    return s;
}

std::string Linux::datenordner() const { return (fs::path(xdg(zugang(), "XDG_CONFIG_HOME", ".config")) / "Semvora").string(); }

std::string Linux::protokollordner() const {
    return (fs::path(xdg(zugang(), "XDG_STATE_HOME", ".local/state")) / "Semvora").string();
}

namespace {

std::string xdg_open(const Linux& l, const Systemzugang& z) {
    if (auto p = l.which_sicher("xdg-open")) return *p;
    return z.ist_datei("/usr/bin/xdg-open") ? "/usr/bin/xdg-open" : "";
}

}  // namespace

bool Linux::datei_oeffnen(const std::string& pfad) const {
    return plattform_regeln::werkzeug_auf_pfad(zugang(), xdg_open(*this, zugang()), {}, pfad);
}

// Desktops differ in how a file is selected in the file manager; its folder is opened instead.
bool Linux::im_dateiverwalter_zeigen(const std::string& pfad) const {
    std::string absolut = plattform_regeln::absolut(zugang(), pfad);
    if (absolut.empty()) return false;
    return plattform_regeln::werkzeug_auf_pfad(zugang(), xdg_open(*this, zugang()), {},
                                               fs::path(absolut).parent_path().string());
}

std::vector<std::string> Linux::schriftordner() const {
    std::vector<std::string> ordner;
    std::string datenordner = gesetzt(zugang(), "XDG_DATA_DIRS").value_or("/usr/local/share:/usr/share");
    for (const auto& basis : [&] {
             std::vector<std::string> teile;
             std::string rest = datenordner;
             for (auto pos = rest.find(':'); ; pos = rest.find(':')) {
                 teile.push_back(rest.substr(0, pos));
                 if (pos == std::string::npos) break;
                 rest = rest.substr(pos + 1);
             }
             return teile;
         }())
        if (!basis.empty() && basis[0] == '/') mit_unterordnern((fs::path(basis) / "fonts").string(), ordner);
    mit_unterordnern((fs::path(xdg(zugang(), "XDG_DATA_HOME", ".local/share")) / "fonts").string(), ordner);
    mit_unterordnern((fs::path(zugang().heimordner()) / ".fonts").string(), ordner);
    return ordner;
}

std::vector<Schriftsatz> Linux::ersatzschriften(const std::string& art) const {
    if (art == "serif")
        return {{{"", "LiberationSerif-Regular.ttf"},
                 {"-Bold", "LiberationSerif-Bold.ttf"},
                 {"-Italic", "LiberationSerif-Italic.ttf"},
                 {"-BoldItalic", "LiberationSerif-BoldItalic.ttf"}},
                {{"", "DejaVuSerif.ttf"},
                 {"-Bold", "DejaVuSerif-Bold.ttf"},
                 {"-Italic", "DejaVuSerif-Italic.ttf"},
                 {"-BoldItalic", "DejaVuSerif-BoldItalic.ttf"}}};
    return {{{"", "DejaVuSans.ttf"},
             {"-Bold", "DejaVuSans-Bold.ttf"},
             {"-Italic", "DejaVuSans-Oblique.ttf"},
             {"-BoldItalic", "DejaVuSans-BoldOblique.ttf"}},
            {{"", "LiberationSans-Regular.ttf"},
             {"-Bold", "LiberationSans-Bold.ttf"},
             {"-Italic", "LiberationSans-Italic.ttf"},
             {"-BoldItalic", "LiberationSans-BoldItalic.ttf"}}};
}

std::vector<std::string> Linux::werkzeugorte(const std::string& name) const {
    std::string n = klein_ascii(name);
    if (n == "soffice" || n == "libreoffice")
        return {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice", "/usr/bin/libreoffice",
                "/usr/local/bin/soffice", "/opt/libreoffice/program/soffice"};
    if (n == "tesseract") return {"/usr/bin/tesseract", "/usr/local/bin/tesseract"};
    return {};
}

namespace {

std::string soffice(const Linux& l, const Systemzugang& z) {
    for (const auto& p : l.werkzeugorte("soffice"))
        if (z.ist_ausfuehrbar(p)) return p;
    return "";
}

}  // namespace

bool Linux::doc_umwandlung_moeglich() const { return !soffice(*this, zugang()).empty(); }

// LibreOffice runs on a fresh profile of its own, so a LibreOffice the user has open neither takes
// the job over nor holds the profile lock. Debian's soffice is a launcher that starts the office
// process as its child: on time-out the whole process group is killed, else the office process
// would live on. The office keeps its temporary files in the profile folder too, so a killed
// office leaves none in the temp folder; the profile goes afterwards, and with it the pipe socket
// that a killed office leaves in /tmp.
bool Linux::doc_nach_docx(const std::string& quelle, const std::string& ziel, double frist) const {
    std::string programm = soffice(*this, zugang());
    if (programm.empty()) return false;
    fs::path profil;
    try {
        profil = rahmen_arbeitsordner("semvora_lo_");
    } catch (...) {
        still_melden("linux.doc_nach_docx:profil");
        return false;
    }
    Startumgebung start = startumgebung();
    if (start.umgebung) (*start.umgebung)["TMPDIR"] = profil.string();
    bool ok = plattform_regeln::libreoffice_nach_docx(zugang(), programm, quelle, ziel, frist, start,
                                                      Fristende::prozessbaum, profil.string());
    libreoffice_ipc_entfernen(profil);
    std::error_code ec;
    fs::remove_all(profil, ec);
    return ok;
}

}  // namespace quarvel

#endif

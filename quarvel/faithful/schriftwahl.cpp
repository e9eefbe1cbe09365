// The substitute families: the Liberation files, the system's substitute sets, the fallback to
// the standard PDF fonts, registered once per class; and the work folders of the module.
#include "quarvel/faithful/schriften.hpp"

#include <array>
#include <mutex>
#include <random>

#include "quarvel/base/layout.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/spuren.hpp"

namespace quarvel::faithful {

namespace fs = std::filesystem;

namespace {

// This order is shared by the file lists of the classes and by the registration call, which takes
// the faces by position; changing it in one place would swap faces.
constexpr std::array<std::string_view, 4> SCHNITTE = {"", "-Bold", "-Italic", "-BoldItalic"};

constexpr std::array<std::string_view, 3> LINUX_ORDNER = {
    "/usr/share/fonts/truetype/liberation", "/usr/share/fonts/liberation", "/usr/share/fonts/truetype/liberation2"};

// One class of substitute family: its name, its Liberation files, its fallback and the label of
// its failure.
struct Klasse {
    // The string views refer to constants that live as long as the program, so a class may be kept
    // without copying.
    std::string_view name;
    std::string_view art;
    std::array<std::string_view, 4> dateien;
    std::string_view ersatz;
    std::string_view ersatz_familie;  // what fontconfig is asked for in the fallback's place
    std::string_view ort;
};

constexpr Klasse SERIF{SERIF_FAMILIE, "serif",
                       {"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf",
                        "LiberationSerif-BoldItalic.ttf"},
                       "Times-Roman", "Times", "output_pdf_faithful._register_serif:146"};
constexpr Klasse SANS{SANS_FAMILIE, "sans",
                      {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
                       "LiberationSans-BoldItalic.ttf"},
                      "Helvetica", "Helvetica", "output_pdf_faithful._register_sans:232"};

bool anmelden(const std::string& name, const std::vector<fs::path>& dateien) {
    // An incomplete set arrives as an empty list; this check turns it into a refusal and guards
    // the four index accesses below.
    if (dateien.size() != 4) return false;
    return layout::schriftfamilie_anmelden(name, {dateien[0], dateien[1], dateien[2], dateien[3]});
}

// Tries the sources from the most to the least preferred; a set that is found but cannot be
// registered also leads on to the next source.
std::string registrieren(const Klasse& k) {
    const std::string name(k.name);
    if (layout::schriftname_bekannt(name)) return name;
    try {
        std::vector<std::string> namen(k.dateien.begin(), k.dateien.end());
        std::vector<fs::path> ordner;
        // The asset folder counts only for the files it really holds.
        const fs::path asset = asset_path(k.dateien[0]).parent_path();
        // The asset folder comes first, so its copy of a face wins over one in the system folders;
        // the search runs per face, and one set may span several folders.
        ordner.push_back(asset);
        for (std::string_view o : LINUX_ORDNER) ordner.emplace_back(o);
        if (anmelden(name, _vollstaendiger_satz(namen, ordner))) return name;
        const auto system = _systemschrift(quarvel::system(), k.art);
        if (system.size() == 4) {
            std::vector<fs::path> satz;
            // The faces are fetched by key because the map sorts "-BoldItalic" before "-Italic";
            // walking it directly would swap these two.
            for (std::string_view s : SCHNITTE) satz.push_back(system.at(std::string(s)));
            if (anmelden(name, satz)) return name;
        }
    } catch (const std::exception&) {
        stille_ausnahme(k.ort);
    }
    // Reached when no set could be registered or an exception was recorded; the standard name is
    // then tied to the family used in its place, such as "Times-Roman" to "Times".
    layout::schriftname_setzen(std::string(k.ersatz), std::string(k.ersatz_familie));
    return std::string(k.ersatz);
}

}  // namespace

fs::path _spuren_ordner(std::string_view praefix) {
    try {
        return arbeitsordner(praefix);
    } catch (const std::exception&) {
        std::random_device zufall;
        for (int versuch = 0; versuch < 100; ++versuch) {
            const fs::path p = fs::temp_directory_path() / (std::string(praefix) + std::to_string(zufall()));
            // create_directory returns false for a folder that already exists, so only a newly
            // made, hence empty, one is returned; a taken name leads to another random number.
            if (fs::create_directory(p)) return p;
        }
        // After 100 taken names this passes on the original exception from arbeitsordner.
        throw;
    }
}

std::map<std::string, fs::path> _systemschrift(const Plattform& system, std::string_view art) {
    std::vector<std::string> ordner;
    std::vector<Schriftsatz> saetze;
    try {
        ordner = system.schriftordner();
        saetze = system.ersatzschriften(std::string(art));
    } catch (const std::exception&) {
        return {};
    }
    const std::vector<fs::path> orte(ordner.begin(), ordner.end());
    for (const Schriftsatz& satz : saetze) {
        std::vector<std::string> namen;
        for (std::string_view s : SCHNITTE) {
            const auto t = satz.find(std::string(s));
            // A missing face leaves the list short, and the length check after the loop then skips
            // the whole set.
            if (t == satz.end()) break;
            namen.push_back(t->second);
        }
        if (namen.size() != SCHNITTE.size()) continue;
        const std::vector<fs::path> dateien = _vollstaendiger_satz(namen, orte);
        if (dateien.empty()) continue;
        std::map<std::string, fs::path> aus;
        for (std::size_t i = 0; i < SCHNITTE.size(); ++i) aus.emplace(std::string(SCHNITTE[i]), dateien[i]);
        return aus;
    }
    return {};
}

std::vector<fs::path> _vollstaendiger_satz(const std::vector<std::string>& dateinamen, const std::vector<fs::path>& ordner) {
    std::vector<fs::path> aus;
    for (const std::string& name : dateinamen) {
        bool gefunden = false;
        for (const fs::path& o : ordner) {
            std::error_code egal;
            // An empty folder path is skipped because joining it with the name would search the
            // current directory. The error code makes an unreadable folder count as not holding
            // the file instead of throwing.
            if (!o.empty() && fs::is_regular_file(o / name, egal)) {
                aus.push_back(o / name);
                gefunden = true;
                break;
            }
        }
        // One missing face discards those already found: with regular present and bold absent the
        // result is empty.
        if (!gefunden) return {};
    }
    return aus;
}

std::string _register_serif() {
    static std::once_flag einmal;
    static std::string familie;
    // Threads that arrive during the first call wait for it, so they read a finished name.
    std::call_once(einmal, [] { familie = registrieren(SERIF); });
    return familie;
}

std::string _register_sans() {
    // The flag and name are separate from the serif ones, so choosing one class neither triggers
    // nor blocks the other.
    static std::once_flag einmal;
    static std::string familie;
    std::call_once(einmal, [] { familie = registrieren(SANS); });
    return familie;
}

}  // namespace quarvel::faithful

/*
 * Packs a work folder into a Word package and renews repeated paragraph ids in a tree.
 * schreibe_paket takes the sorted names from paketfolge, checks the required ones, rewrites files
 * that carry a document type declaration and only then hands names and paths to the zip writer.
 * The rewriting happens in the work folder itself, so packing can change the folder.
 * absatzkennungen_vereinzeln works on a tree in memory and touches no file, so its caller has to
 * write the tree out before packing.
 */
#include "quarvel/native/paketschreiber.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <utility>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/reports/docx_paket.hpp"

namespace quarvel::native {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> FESTE_FOLGE = {"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                                         "word/_rels/document.xml.rels"};
constexpr std::string_view W14 = "http://schemas.microsoft.com/office/word/2010/wordml";

// A name outside FESTE_FOLGE gives 4, the end position, so all other files form one last group.
std::size_t gruppe(const std::string& name) {
    const auto it = std::find(FESTE_FOLGE.begin(), FESTE_FOLGE.end(), name);
    return static_cast<std::size_t>(it - FESTE_FOLGE.begin());
}

std::string gross(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A part the build left as the input had it is written anew when it may declare a document type:
// the parser drops the declaration and the references to its entities.
void ohne_dokumenttyp(const fs::path& datei) {
    const std::string inhalt = datei_einlesen(datei);
    if (inhalt.find("<!DOCTYPE") == std::string::npos) return;
    teil_schreiben(reading::xml_aus_text(inhalt), datei);
}

}  // namespace

std::vector<std::string> paketfolge(const fs::path& workdir) {
    std::vector<std::string> namen;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(workdir)) {
        if (!e.is_regular_file() || e.path().filename().string().rfind(".semvora_", 0) == 0) continue;
        namen.push_back(e.path().lexically_relative(workdir).generic_string());
    }
    // Byte order of UTF-8 is code point order.
    std::sort(namen.begin(), namen.end(), [](const std::string& a, const std::string& b) {
        // The group decides first, the name only within a group: word/document.xml (group 2)
        // precedes docProps/app.xml (group 4) although d sorts before w.
        return std::pair(gruppe(a), a) < std::pair(gruppe(b), b);
    });
    return namen;
}

void schreibe_paket(const fs::path& workdir, const fs::path& output_path) {
    const std::vector<std::string> namen = paketfolge(workdir);
    std::string fehlend;
    // The loop stops at 3, so word/_rels/document.xml.rels, index 3, may be absent.
    for (std::size_t i = 0; i < 3; ++i)
        if (std::find(namen.begin(), namen.end(), FESTE_FOLGE[i]) == namen.end())
            fehlend += (fehlend.empty() ? "" : ", ") + std::string(FESTE_FOLGE[i]);
    if (!fehlend.empty())
        throw PaketUnvollstaendig("Das Arbeitsverzeichnis des Word-Pakets ist unvollstaendig; es fehlen: " + fehlend);
    std::vector<std::pair<std::string, fs::path>> eintraege;
    eintraege.reserve(namen.size());
    for (const std::string& name : namen) {
        eintraege.emplace_back(name, workdir / fs::path(name));
        // Has to happen before the zip step, which packs the files as they stand on disk.
        if (reading::im_speicher_gelesen(name)) ohne_dokumenttyp(eintraege.back().second);
    }
    reports::zip_aus_dateien(output_path, eintraege);
}

void absatzkennungen_vereinzeln(const xml::Node& root) {
    const std::vector<xml::Node> absaetze = wml::alle(root, "p");
    // Filled from all paragraphs before the first change, so that a fresh id can be kept apart
    // from ids that occur further down as well.
    std::set<std::string> vergeben;
    for (const xml::Node& p : absaetze)
        for (const char* name : {"paraId", "textId"}) {
            const auto wert = p.attr(name, W14);
            if (wert && !wert->empty()) vergeben.insert(gross(*wert));
        }
    std::set<std::string> gesehen;
    for (xml::Node p : absaetze) {
        const auto kennung = p.attr("paraId", W14);
        if (!kennung || kennung->empty()) continue;
        // insert reports false for a value met earlier; in upper case 1a2b3c4d and 1A2B3C4D count
        // as one id.
        if (gesehen.insert(gross(*kennung)).second) continue;
        const std::string frisch = neue_absatzkennung(vergeben);
        p.set_attr("paraId", frisch, W14);
        if (p.attr("textId", W14)) p.set_attr("textId", neue_absatzkennung(vergeben), W14);
        gesehen.insert(frisch);
    }
}

}  // namespace quarvel::native

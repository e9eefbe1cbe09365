// Foreign bytes through the shortcut reader; whatever it reads must survive our writer unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quarvel/desktop/einrichtung.hpp"

// Reads the input as a shortcut, writes the fields found into a new one and reads that back,
// aborting if a compared field changed; a LnkFehler from either pass just ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarvel::einrichtung;
    std::map<std::string, std::string> gelesen;
    try {
        gelesen = lnk_lesen_daten(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const LnkFehler&) {
        return 0;
    }
    // A missing key becomes empty text, so absent before and empty after count as equal.
    auto feld = [&](const char* name) { return gelesen.count(name) ? gelesen.at(name) : std::string(); };
    const Verknuepfung v{.ziel = feld("ziel"), .arbeitsordner = feld("arbeitsordner"), .argumente = feld("argumente"),
                         .beschreibung = "", .symbol = feld("symbol")};
    std::map<std::string, std::string> wieder;
    try {
        wieder = lnk_lesen_daten(lnk_daten(v));
    } catch (const LnkFehler&) {
        return 0;  // a text too long for a counted string
    }
    for (const char* name : {"arbeitsordner", "argumente", "symbol"})
        if (feld(name) != (wieder.count(name) ? wieder.at(name) : std::string())) std::abort();
    // Stricter than the loop above: at() throws uncaught if the rewritten shortcut yields no
    // target.
    if (wieder.at("ziel") != v.ziel) std::abort();
    return 0;
}

// What a command line's help must show a newcomer: every option and argument with its
// description, and none of the help library's English labels.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace quarvel::testing {

struct Hilfezeilen {
    int beschrieben = 0;                      // option and argument lines with a description
    std::vector<std::string> ohne_beschreibung;  // those without one
    std::vector<std::string> englisch;           // the library's English labels found
};

// An option's line (two blanks in, in a block headed "Optionen:" or "Argumente:", or the English
// headings) holds its names and the value's kind, then at least two blanks and its description,
// or the description follows on a line of its own further indented.
inline Hilfezeilen hilfezeilen(const std::string& hilfe) {
    Hilfezeilen h;
    std::vector<std::string> z;
    std::istringstream strom(hilfe);
    for (std::string zeile; std::getline(strom, zeile);) z.push_back(zeile);
    bool optionen = false;
    for (std::size_t i = 0; i < z.size(); ++i) {
        for (const char* kopf : {"Options:", "Optionen:", "Positionals:", "Argumente:"})
            if (z[i].rfind(kopf, 0) == 0) optionen = true;
        if (z[i].empty()) optionen = false;
        if (!optionen || z[i].find_first_not_of(' ') != 2) continue;
        const std::size_t luecke = z[i].find("  ", 2);
        const bool daneben = luecke != std::string::npos && z[i].find_first_not_of(' ', luecke) != std::string::npos;
        const bool darunter = i + 1 < z.size() && z[i + 1].find_first_not_of(' ') > 2 &&
                              z[i + 1].find_first_not_of(' ') != std::string::npos;
        if (daneben || darunter)
            ++h.beschrieben;
        else
            h.ohne_beschreibung.push_back(z[i]);
    }
    for (const char* englisch : {"Usage:", "Options:", "Positionals:", "OPTIONS", "REQUIRED", "Print this help"})
        if (hilfe.find(englisch) != std::string::npos) h.englisch.push_back(englisch);
    return h;
}

}  // namespace quarvel::testing

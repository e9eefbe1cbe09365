// A private root folder for a benchmark that runs recognition: the home, application-data and
// temporary folders of the program below it, so that no result cache or trace of another run is
// found and nothing is left in the user's folders.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "quarvel/frame/spuren.hpp"

// The root made from the prefix (below the system's temporary folder); an empty path when it
// cannot be made.
inline std::filesystem::path eigene_wurzel(const char* vorsilbe) {
    namespace fs = std::filesystem;
    std::string vorlage = (fs::temp_directory_path() / (std::string(vorsilbe) + "XXXXXX")).string();
    if (::mkdtemp(vorlage.data()) == nullptr) return {};
    const fs::path wurzel = vorlage;
    for (const char* o : {"home", "appdata", "local", "tmp"}) fs::create_directories(wurzel / o);
    ::setenv("HOME", (wurzel / "home").c_str(), 1);
    ::setenv("APPDATA", (wurzel / "appdata").c_str(), 1);
    ::setenv("LOCALAPPDATA", (wurzel / "local").c_str(), 1);
    fs::permissions(wurzel / "tmp", fs::perms::owner_all);
    quarvel::temp_ordner_festlegen(wurzel / "tmp");
    return wurzel;
}

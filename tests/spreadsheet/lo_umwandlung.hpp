// LibreOffice turns workbooks written by the tests into the other formats (XLS, ODS), once per
// format and test: one run converts every file given.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "quarvel/plattform/libreoffice_ipc.hpp"
#include "quarvel/plattform/regeln.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::testing {

// Converts the files (in dir) with the filter, e.g. "xls:MS Excel 97" or "ods", into dir/aus;
// returns what LibreOffice printed (for failure messages).
inline std::string lo_umwandeln(const std::filesystem::path& dir, const std::string& filter,
                                const std::vector<std::string>& dateien) {
    const std::filesystem::path profil = dir / "lo-profil";
    std::string worte;
    for (const std::string& d : dateien) worte += " " + shell_quote(d);
    const auto lo = run_command("cd " + shell_quote(dir.string()) + " && HOME=" + shell_quote((dir / "home").string()) +
                                " timeout 300 soffice " +
                                shell_quote("-env:UserInstallation=" + plattform_regeln::datei_uri(profil.string())) +
                                " --headless --norestore --convert-to " + shell_quote(filter) + " --outdir " +
                                shell_quote((dir / "aus").string()) + worte + " 2>&1");
    libreoffice_ipc_entfernen(profil);
    return lo.output;
}

}  // namespace quarvel::testing

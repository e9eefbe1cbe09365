// The LibreOffice tools of tools/ for the native road's round-trip tests: whether LibreOffice
// with python3-uno is installed, and the command that runs one of the tools.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/testsupport.hpp"

namespace quarvel::native::testing {

inline bool libreoffice_da() {
    return quarvel::testing::have_program("soffice") && std::filesystem::exists("/usr/lib/python3/dist-packages/uno.py");
}

inline std::string werkzeug(const std::string& name) {
    return "/usr/bin/python3 " + quarvel::testing::shell_quote((quarvel::testing::source_dir() / "tools" / name).string());
}

}  // namespace quarvel::native::testing

// The program's process-wide folders pointed into a test's own scratch folder, each set back to
// its default when the object goes. Declare the object after the ScratchDir it points into, so
// that it goes first. For test programs that link the frame.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/spuren.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::testing {

// The diagnostic log, written into ordner/diagnose.log.
class LogOrdner {
public:
    explicit LogOrdner(std::filesystem::path ordner) : ordner_(std::move(ordner)) { diagnose_ordner_festlegen(ordner_); }
    ~LogOrdner() { diagnose_ordner_festlegen({}); }
    LogOrdner(const LogOrdner&) = delete;
    LogOrdner& operator=(const LogOrdner&) = delete;
    std::filesystem::path datei() const { return ordner_ / "diagnose.log"; }
    // What the log holds; empty while there is none.
    std::string text() const {
        std::error_code ec;
        return std::filesystem::exists(datei(), ec) ? read_file(datei()) : std::string();
    }

private:
    std::filesystem::path ordner_;
};

// The temp root, created with mode 0700 as the program creates its own.
class TempWurzel {
public:
    explicit TempWurzel(const std::filesystem::path& ordner) {
        std::filesystem::create_directories(ordner);
        std::filesystem::permissions(ordner, std::filesystem::perms::owner_all);
        temp_ordner_festlegen(ordner);
    }
    ~TempWurzel() { temp_ordner_festlegen({}); }
    TempWurzel(const TempWurzel&) = delete;
    TempWurzel& operator=(const TempWurzel&) = delete;
};

}  // namespace quarvel::testing

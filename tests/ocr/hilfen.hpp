// Shared by the recognition tests: every test process runs as a fresh user below a scratch root
// (home, settings, model working folder, result cache, temp root and diagnostic log all there),
// and the tests that need the Tesseract program skip where it is not installed.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/testsupport.hpp"

namespace quarvel::testing {

// The scratch root of this test process.
const std::filesystem::path& ocr_wurzel();
// The diagnostic log of this test process so far ("" when none was written).
std::string ocr_protokoll();

}  // namespace quarvel::testing

#define SEMVORA_REQUIRE_TESSERACT()                                                   \
    do {                                                                              \
        if (!std::filesystem::exists("/usr/bin/tesseract"))                           \
            GTEST_SKIP() << "tesseract not installed; skipped";                       \
    } while (0)

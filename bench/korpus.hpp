// Where the benchmarks find the shared corpus: SEMVORA_SHARED, else beside the checkout.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path korpus(const std::string& relativ) {
    const char* geteilt = std::getenv("SEMVORA_SHARED");
    const std::filesystem::path basis = geteilt ? std::filesystem::path(geteilt) : std::filesystem::path(SEMVORA_SOURCE_DIR) / ".." / "shared";
    return basis / "corpus" / relativ;
}

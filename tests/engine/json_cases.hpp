// Differential cases written by the oracle scripts of tools/ as JSON lines: a committed golden
// file, or fresh seeded cases when python3 is at hand.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace quarvel::testing {

// Checks every case of a file of JSON lines; check returns an empty text when the case agrees,
// else what differs. The first five faults are reported with their seed and index. Returns the
// number of cases.
int check_json_lines(const std::filesystem::path& path, const std::function<std::string(const nlohmann::json&)>& check);

// Checks count fresh cases of seed "live" written by python3 tools/<script>; count comes from
// the environment variable count_variable when set, else fallback. Skips without python3.
void check_fresh_cases(const std::string& script, const char* count_variable, int fallback,
                       const std::function<std::string(const nlohmann::json&)>& check);

}  // namespace quarvel::testing

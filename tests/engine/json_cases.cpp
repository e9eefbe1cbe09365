/*
 * Feeds JSON lines to a check function and turns its answers into test failures. The cases come
 * from an existing file or are first written by a Python script into a scratch directory, after
 * which both ways share the same reading loop.
 */
#include "tests/engine/json_cases.hpp"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/testsupport.hpp"

namespace quarvel::testing {

int check_json_lines(const std::filesystem::path& path, const std::function<std::string(const nlohmann::json&)>& check) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::string line;
    int cases = 0;
    int faults = 0;
    while (std::getline(in, line)) {
        const nlohmann::json c = nlohmann::json::parse(line);
        ++cases;
        const std::string fault = check(c);
        // The counter rises with each fault, but only the first five are printed; the total is
        // checked after the loop.
        if (!fault.empty() && ++faults <= 5)
            ADD_FAILURE() << "case " << c["seed"].get<std::string>() << ":" << c["index"] << ": " << fault;
    }
    EXPECT_EQ(faults, 0) << "of " << cases << " cases";
    return cases;
}

void check_fresh_cases(const std::string& script, const char* count_variable, int fallback,
                       const std::function<std::string(const nlohmann::json&)>& check) {
    // Skipping returns from this function only, so the calling test carries on after it.
    if (!have_program("python3")) GTEST_SKIP() << "python3 not installed; skipped";
    const char* wanted = std::getenv(count_variable);
    const int count = wanted ? std::atoi(wanted) : fallback;
    ScratchDir dir;
    const auto file = dir / "cases.jsonl";
    const auto run = run_command("python3 " + shell_quote((source_dir() / "tools" / script).string()) +
                                 " --seed live --count " + std::to_string(count) + " --out " +
                                 shell_quote(file.string()));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // Comparing with count catches a script that succeeds but writes too few cases.
    EXPECT_EQ(check_json_lines(file, check), count);
}

}  // namespace quarvel::testing

#include "quarvel/engine/wortopcodes.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "tests/engine/json_cases.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::engine {
namespace {

using nlohmann::json;
using Tokens = std::vector<std::u32string>;

TEST(WordOpcodes, FillerIsLeftOutAndPutBack) {
    EXPECT_EQ(_wortopcodes(Tokens{U"A", U" ", U"B"}, Tokens{U"A", U"B"}),
              (std::vector<Opcode>{{Tag::equal, 0, 3, 0, 2}}));
    // Whitespace on both sides is equal even when it differs; a tab is a word of its own.
    EXPECT_EQ(_wortopcodes(Tokens{U"A", U" ", U"B", U" "}, Tokens{U"A", U"\u00A0\u00A0", U"C", U"\t"}),
              (std::vector<Opcode>{{Tag::equal, 0, 2, 0, 2}, {Tag::replace, 2, 3, 2, 4}, {Tag::delete_, 3, 4, 4, 4}}));
    EXPECT_EQ(_wortopcodes(Tokens{U" ", U" "}, Tokens{}), (std::vector<Opcode>{{Tag::delete_, 0, 2, 0, 0}}));
    EXPECT_TRUE(_wortopcodes(Tokens{}, Tokens{}).empty());
    EXPECT_EQ(_kernindizes(Tokens{U" ", U"a", U"\t", U"\u2029", U"\u00A0"}), (std::vector<std::size_t>{1, 2, 3}));
}

TEST(WordOpcodes, AnchorRunsNeedSixConsecutivePairs) {
    std::vector<Anchor> fuenf;
    for (std::size_t k = 0; k < 5; ++k) fuenf.emplace_back(10 + k, 20 + k);
    EXPECT_TRUE(_anchor_runs(fuenf).empty());
    auto sechs = fuenf;
    sechs.emplace_back(15, 25);
    sechs.emplace_back(16, 3);  // breaks the increasing chain and is left out
    EXPECT_EQ(_anchor_runs(sechs), (std::vector<Block>{{10, 20, 6}}));
}

TEST(WordOpcodes, IncreasingSubsequenceAndCoalescing) {
    const std::vector<std::size_t> v{3, 1, 4, 1, 5, 9, 2, 6};
    EXPECT_EQ(_lis_increasing(v), (std::vector<std::size_t>{1, 2, 4, 7}));
    EXPECT_TRUE(_lis_increasing({}).empty());
    EXPECT_EQ(_coalesce_opcodes({{Tag::equal, 0, 1, 0, 1}, {Tag::equal, 1, 2, 1, 3}, {Tag::insert, 2, 2, 3, 3},
                                 {Tag::delete_, 2, 4, 3, 3}}),
              (std::vector<Opcode>{{Tag::equal, 0, 2, 0, 3}, {Tag::delete_, 2, 4, 3, 3}}));
}

TEST(WordOpcodes, RollingHashesAndRunAnchors) {
    const std::vector<std::int32_t> ids{4, 0, 7, 4, 0, 7, 1};
    const auto h = _rolling_hashes(ids, 3);
    ASSERT_EQ(h.size(), 5u);
    EXPECT_EQ(h[0], h[3]);
    EXPECT_EQ(h[0], ((5 * ROLLING_BASE + 1) * ROLLING_BASE + 8) % ROLLING_MOD);
    EXPECT_TRUE(_rolling_hashes(ids, 8).empty());
    // The window (1 2 3) is unique on both sides; (5 5 5) is not unique in a.
    const std::vector<std::int32_t> a{9, 1, 2, 3, 5, 5, 5, 5};
    const std::vector<std::int32_t> b{1, 2, 3, 8, 5, 5, 5};
    EXPECT_EQ(_ngram_anchors(a, b, 3), (std::vector<Anchor>{{1, 0}, {2, 1}, {3, 2}}));
    EXPECT_EQ(_unique_token_anchors(a, b), (std::vector<Anchor>{{1, 0}, {2, 1}, {3, 2}}));
}

// --- differential cases answered by the Python statement of the rules -------------------------

std::string check_case(const json& c) {
    const auto seq = [](const json& s) {
        Tokens out;
        for (const json& t : s) out.push_back(text::from_utf8(t.get<std::string>()));
        return out;
    };
    json ops = json::array();
    for (const Opcode& o : _wortopcodes(seq(c["a"]), seq(c["b"]), c["autojunk"], c["product"]))
        ops.push_back({tag_name(o.tag), o.i1, o.i2, o.j1, o.j2});
    return ops == c["opcodes"] ? std::string() : "opcodes " + ops.dump().substr(0, 300);
}

TEST(WordOpcodes, AgreesWithTheGoldenCases) {
    EXPECT_GE(testing::check_json_lines(testing::source_dir() / "tests/fixtures/engine/wortopcodes_golden.jsonl",
                                        check_case),
              80);
}

// SEMVORA_WORTOPCODES_CASES sets the number of fresh cases (default 150).
TEST(WordOpcodes, AgreesWithPythonOnFreshSeededCases) {
    testing::check_fresh_cases("wortopcodes_cases.py", "SEMVORA_WORTOPCODES_CASES", 150, check_case);
}

}  // namespace
}  // namespace quarvel::engine

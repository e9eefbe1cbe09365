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

// Paragraph keys: below the size limit the plain matcher's opcodes; above it, thousands of
// equal lines ("x.") with edits at the end, at the start, in the middle, at both ends, and with
// more edits than the shortest-script search takes, are aligned to those edits alone (or, past
// that search, still to a cover of both lists whose "equal" opcodes hold equal keys).
TEST(WordOpcodes, ParagraphKeysOfManyEqualLines) {
    const Tokens klein_a{U"a", U"x", U"x", U"b", U"x"}, klein_b{U"x", U"a", U"x", U"c", U"x"};
    EXPECT_EQ(_absatzopcodes(klein_a, klein_b), BlockMatcher<std::u32string>(klein_a, klein_b, false).opcodes());

    const std::size_t n = 20000;
    const Tokens gleich(n, U"x.");
    const auto mit = [&](std::vector<std::pair<std::size_t, std::u32string>> stellen) {
        Tokens t = gleich;
        for (auto& [i, k] : stellen) t[i] = k;
        return t;
    };
    struct Fall {
        const char* name;
        Tokens b;
        std::vector<Opcode> erwartet;
    };
    Tokens ende = gleich;
    for (std::size_t k = 0; k < 10; ++k) ende[n - 10 + k] = U"y" + text::from_utf8(std::to_string(k));
    Tokens eingefuegt = gleich;
    eingefuegt.insert(eingefuegt.begin() + 7000, {U"neu 1", U"neu 2"});
    const std::vector<Fall> faelle{
        {"last ten lines", ende, {{Tag::equal, 0, n - 10, 0, n - 10}, {Tag::replace, n - 10, n, n - 10, n}}},
        {"first line", mit({{0, U"y"}}), {{Tag::replace, 0, 1, 0, 1}, {Tag::equal, 1, n, 1, n}}},
        {"both ends",
         mit({{0, U"y"}, {n - 1, U"z"}}),
         {{Tag::replace, 0, 1, 0, 1}, {Tag::equal, 1, n - 1, 1, n - 1}, {Tag::replace, n - 1, n, n - 1, n}}},
        {"both ends and the middle",
         mit({{0, U"y"}, {n / 2, U"m"}, {n - 1, U"z"}}),
         {{Tag::replace, 0, 1, 0, 1},
          {Tag::equal, 1, n / 2, 1, n / 2},
          {Tag::replace, n / 2, n / 2 + 1, n / 2, n / 2 + 1},
          {Tag::equal, n / 2 + 1, n - 1, n / 2 + 1, n - 1},
          {Tag::replace, n - 1, n, n - 1, n}}},
        {"two lines inserted",
         eingefuegt,
         {{Tag::equal, 0, 7000, 0, 7000}, {Tag::insert, 7000, 7000, 7000, 7002}, {Tag::equal, 7000, n, 7002, n + 2}}},
    };
    for (const Fall& f : faelle) EXPECT_EQ(_absatzopcodes(gleich, f.b), f.erwartet) << f.name;

    // Every 20th line changed, and the first and last: more edits than the shortest-script
    // search takes.
    Tokens viele = gleich;
    for (std::size_t i = 0; i < n; i += 20) viele[i] = U"v" + text::from_utf8(std::to_string(i));
    viele[n - 1] = U"z";
    const auto ops = _absatzopcodes(gleich, viele);
    std::size_t i = 0, j = 0;
    for (const Opcode& o : ops) {
        ASSERT_EQ(o.i1, i);
        ASSERT_EQ(o.j1, j);
        if (o.tag == Tag::equal) {
            for (std::size_t k = 0; k < o.i2 - o.i1; ++k) ASSERT_EQ(gleich[o.i1 + k], viele[o.j1 + k]);
        }
        i = o.i2, j = o.j2;
    }
    EXPECT_EQ(i, n);
    EXPECT_EQ(j, n);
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

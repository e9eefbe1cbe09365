/*
 * Holds BlockMatcher to the results of Python's difflib, first with small cases for ties, junk,
 * frequent elements and empty input, then with recorded and freshly generated ones. A JSON case
 * enters through check_case, which picks characters or words as the element type and passes it on
 * to check_with. That function puts all queries to one matcher and returns a text of the
 * differences, empty when everything agrees. The same matcher then gets new sequences, so results
 * kept from the old ones would show up.
 */
#include "quarvel/engine/blockmatcher.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "tests/engine/json_cases.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::engine {
namespace {

using nlohmann::json;

std::vector<std::u32string> words(std::initializer_list<const char32_t*> list) {
    return {list.begin(), list.end()};
}

TEST(BlockMatcher, RotationKeepsTheLongerBlock) {
    const std::u32string a = U"xyz";
    const std::u32string b = U"yzx";
    BlockMatcher<char32_t> m(a, b);
    // The block yz (a[1], b[0], size 2) beats the single x, although x comes first in a. The x is
    // therefore deleted in front and inserted behind.
    EXPECT_EQ(m.longest_match(0, 3, 0, 3), (Block{1, 0, 2}));
    EXPECT_EQ(m.opcodes(), (std::vector<Opcode>{{Tag::delete_, 0, 1, 0, 0},
                                                 {Tag::equal, 1, 3, 0, 2},
                                                 {Tag::insert, 3, 3, 2, 3}}));
}

TEST(BlockMatcher, EqualBlocksPreferTheEarliestInA) {
    // "ab" occurs at a[0] and a[3]; b holds it at b[3] and b[0]: the block at a[0] wins even
    // though the other one starts earlier in b.
    const std::u32string a = U"abXab";
    const std::u32string b = U"abYab";
    EXPECT_EQ(BlockMatcher<char32_t>(a, b).longest_match(0, 5, 0, 5), (Block{0, 0, 2}));
    // Two blocks of size 2 cross here: ab at a[0] and b[3], cd at a[3] and b[0]. The earlier start
    // in a decides, even at the cost of leaving nothing of b behind the block.
    const std::u32string c = U"ab-cd";
    const std::u32string d = U"cd+ab";
    EXPECT_EQ(BlockMatcher<char32_t>(c, d).longest_match(0, 5, 0, 5), (Block{0, 3, 2}));
}

TEST(BlockMatcher, JunkNeverStartsABlockButIsAbsorbed) {
    const auto blank = [](const std::u32string& w) { return w == U" "; };
    const auto a = words({U"x", U" ", U"y", U" ", U"q"});
    const auto b = words({U"z", U" ", U"y", U" ", U"r"});
    BlockMatcher<std::u32string> m(blank, a, b);
    // The match starts from y at (2, 2) and then takes in the equal blanks on both sides, which
    // gives (1, 1, 3).
    EXPECT_EQ(m.longest_match(0, 5, 0, 5), (Block{1, 1, 3}));
    const auto c = words({U" ", U" "});
    const auto d = words({U"k", U" ", U" "});
    // With nothing but junk in common the result is the empty block at the range starts. The k at
    // the head of d matters: the empty block may also grow over equal junk, and a blank in that
    // place would be taken in.
    EXPECT_EQ(BlockMatcher<std::u32string>(blank, c, d).longest_match(0, 2, 0, 3), (Block{0, 0, 0}));
}

TEST(BlockMatcher, PopularRuleStartsAtTwoHundredElements) {
    // A value occurring 4 times in a b of 200 elements (more than 200 // 100 + 1) cannot start
    // a match; in a b of 199 elements it can.
    for (const int n : {199, 200}) {
        std::vector<int> b;
        // The fillers are all different and none is 7, so the four sevens are the one value that
        // can count as popular.
        for (int k = 0; k < n - 4; ++k) b.push_back(1000 + k);
        for (int k = 0; k < 4; ++k) b.push_back(7);
        const std::vector<int> a{7};
        BlockMatcher<int> on(a, b);
        BlockMatcher<int> off(a, b, false);
        EXPECT_EQ(on.longest_match(0, 1, 0, b.size()).size, n == 199 ? 1u : 0u) << n;
        EXPECT_EQ(off.longest_match(0, 1, 0, b.size()).size, 1u) << n;
        // A popular run that begins exactly at the range starts is still found.
        EXPECT_EQ(on.longest_match(0, 1, b.size() - 4, b.size()), (Block{0, b.size() - 4, 1})) << n;
    }
}

TEST(BlockMatcher, EmptyAndBounds) {
    const std::u32string empty;
    BlockMatcher<char32_t> m(empty, empty);
    EXPECT_EQ(m.ratio(), 1.0);
    EXPECT_EQ(m.multiset_bound(), 1.0);
    EXPECT_EQ(m.length_bound(), 1.0);
    EXPECT_TRUE(m.opcodes().empty());
    EXPECT_EQ(m.matching_blocks(), (std::vector<Block>{{0, 0, 0}}));
    // The order is reversed, so one character matches and the ratio is 2*1/10. The multiset bound
    // ignores order and counts all four, 2*4/10; the length bound takes the shorter length, also
    // 2*4/10. Both bounds must not fall below the ratio.
    BlockMatcher n(U"abcd", U"dcbaxx");
    EXPECT_DOUBLE_EQ(n.ratio(), 0.2);
    EXPECT_DOUBLE_EQ(n.multiset_bound(), 0.8);
    EXPECT_DOUBLE_EQ(n.length_bound(), 0.8);
}

// --- differential cases answered by difflib ---------------------------------------------------

std::u32string u32(const json& s) { return text::from_utf8(s.get<std::string>()); }

json blocks_json(const std::vector<Block>& blocks) {
    json out = json::array();
    for (const Block& m : blocks) out.push_back({m.i, m.j, m.size});
    return out;
}

template <class T>
std::string check_with(const json& c, const std::vector<T>& a, const std::vector<T>& b, const std::vector<T>& junk,
                       const std::function<std::vector<T>(const json&)>& seq) {
    // The predicate stays an empty std::function when the case has no junk. Otherwise it holds its
    // own copy of the junk list.
    std::function<bool(const T&)> isjunk;
    if (!junk.empty())
        isjunk = [junk](const T& x) { return std::find(junk.begin(), junk.end(), x) != junk.end(); };
    BlockMatcher<T> m(isjunk, a, b, c["autojunk"].get<bool>());
    std::ostringstream fault;
    // A query is seven numbers: the range in a, the range in b, then the expected i, j and size.
    for (const json& q : c["lm"]) {
        const Block got = m.longest_match(q[0], q[1], q[2], q[3]);
        if (got != Block{q[4], q[5], q[6]}) fault << "longest_match " << q.dump() << "; ";
    }
    if (blocks_json(m.matching_blocks()) != c["blocks"]) fault << "blocks " << blocks_json(m.matching_blocks()).dump() << "; ";
    json ops = json::array();
    for (const Opcode& o : m.opcodes()) ops.push_back({tag_name(o.tag), o.i1, o.i2, o.j1, o.j2});
    if (ops != c["opcodes"]) fault << "opcodes; ";
    if (m.ratio() != c["ratio"].get<double>()) fault << "ratio " << m.ratio() << "; ";
    if (m.multiset_bound() != c["quick"].get<double>()) fault << "multiset_bound; ";
    if (m.length_bound() != c["rquick"].get<double>()) fault << "length_bound; ";
    if (c.contains("a2")) {
        // set_a leaves b in place, so blocks_a2 belongs to a2 against the old b. The later set_b
        // meets a2, not the first a; swapping the two calls would break the expected values.
        m.set_a(seq(c["a2"]));
        if (blocks_json(m.matching_blocks()) != c["blocks_a2"]) fault << "blocks after set_a; ";
        m.set_b(seq(c["b2"]));
        if (blocks_json(m.matching_blocks()) != c["blocks_b2"]) fault << "blocks after set_b; ";
    }
    return fault.str();
}

std::string check_case(const json& c) {
    if (c["kind"] == "chars") {
        const auto seq = [](const json& s) {
            const std::u32string t = u32(s);
            return std::vector<char32_t>(t.begin(), t.end());
        };
        std::vector<char32_t> junk;
        // Just the first character of a junk string counts, and at(0) throws if the string is
        // empty.
        for (const json& j : c["junk"]) junk.push_back(u32(j).at(0));
        return check_with<char32_t>(c, seq(c["a"]), seq(c["b"]), junk, seq);
    }
    const auto seq = [](const json& s) {
        std::vector<std::u32string> out;
        for (const json& w : s) out.push_back(u32(w));
        return out;
    };
    return check_with<std::u32string>(c, seq(c["a"]), seq(c["b"]), seq(c["junk"]), seq);
}

TEST(BlockMatcher, AgreesWithTheGoldenDifflibCases) {
    // The lower limit of 300 makes a shortened or empty case file fail instead of passing with
    // nothing checked.
    EXPECT_GE(testing::check_json_lines(testing::source_dir() / "tests/fixtures/engine/blockmatcher_golden.jsonl",
                                        check_case),
              300);
}

// SEMVORA_DIFFLIB_CASES sets the number of fresh cases (default 2000).
TEST(BlockMatcher, AgreesWithDifflibOnFreshSeededCases) {
    testing::check_fresh_cases("difflib_cases.py", "SEMVORA_DIFFLIB_CASES", 2000, check_case);
}

}  // namespace
}  // namespace quarvel::engine

// The text helpers against Python: tests/base/fixtures/text_reference.json holds Python's answers
// for a table of awkward characters and strings (written by tools/text_reference.py); where
// python3 is installed the file is checked to be current and every code point is compared.
#include "quarvel/base/text.hpp"

#include <atomic>
#include <thread>
#include <unordered_map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include "tests/support/testsupport.hpp"

namespace t = quarvel::text;
using nlohmann::json;

namespace {

std::filesystem::path reference_script() { return quarvel::testing::source_dir() / "tools" / "text_reference.py"; }

// Parsed once on first use and kept for the whole run. The const operator[] used on it does not
// insert a missing key, so each key a test asks for has to exist.
const json& golden() {
    static const json data = json::parse(quarvel::testing::read_file(
        quarvel::testing::source_dir() / "tests" / "base" / "fixtures" / "text_reference.json"));
    return data;
}

// Strings are stored as arrays of code point numbers, so even lone surrogates can be kept, which a
// JSON string in UTF-8 cannot hold: [97, 55296] becomes an a followed by U+D800.
std::u32string str(const json& cps) {
    std::u32string s;
    for (const auto& c : cps) s.push_back(c.get<char32_t>());
    return s;
}

std::vector<std::u32string> strs(const json& list) {
    std::vector<std::u32string> out;
    for (const auto& s : list) out.push_back(str(s));
    return out;
}

// A readable label for failure messages (code points in hex).
std::string show(std::u32string_view s) {
    std::string out;
    char buf[16];
    for (char32_t c : s) {
        // Sixteen bytes are enough: the longest label, a space, U+ and eight hex digits, takes 11
        // characters and the terminator. The text 0x41, 0x1F600 gives [U+0041 U+1F600], an empty
        // one [].
        std::snprintf(buf, sizeof buf, "%sU+%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
        out += buf;
    }
    return "[" + out + "]";
}

// Characters whose properties differ only because ICU and Python's unicodedata know different
// Unicode versions: those assigned after Python's version, those ICU does not know yet (a newer
// Python), and changed ones: Unicode 15 made the modifier letters U+10FC, U+A7F2..U+A7F4 and
// U+AB69 lower case (Other_Lowercase); Python's 14.0 data does not.
bool newer_than_python(char32_t c, int python_major) {
    if (u_charType(static_cast<UChar32>(c)) == U_UNASSIGNED) return true;
    UVersionInfo age;
    u_charAge(static_cast<UChar32>(c), age);
    // The age is the Unicode version that introduced the character; only its major number counts.
    // With Python at 14, a character from 15.0 is left out and one from 14.0 is compared.
    if (age[0] > python_major) return true;
    const bool lowercase_since_15 = c == 0x10FC || (c >= 0xA7F2 && c <= 0xA7F4) || c == 0xAB69;
    return python_major < 15 && lowercase_since_15;
}

// The arguments are appended to the script path without separator or quoting, so a non-empty value
// has to start with a space, as " --ranges" does. The result is empty only when python3 is absent;
// a failing script throws, so it is not mistaken for a missing interpreter.
std::optional<json> run_reference(const std::string& arguments) {
    if (!quarvel::testing::have_program("python3")) return std::nullopt;
    auto r = quarvel::testing::run_command("python3 " + quarvel::testing::shell_quote(reference_script().string()) +
                                           arguments);
    if (r.exit_code != 0) throw std::runtime_error("reference script failed: " + r.output);
    return json::parse(r.output);
}

}  // namespace

TEST(TextReference, GoldenFileIsCurrent) {
    // run_reference is dereferenced below without a check, so this line has to end the test when
    // python3 is absent.
    SEMVORA_REQUIRE_PROGRAM("python3");
    // A python3 of another Unicode version may differ in the version field only.
    json current = *run_reference(""), stored = golden();
    current.erase("unidata_version");
    stored.erase("unidata_version");
    EXPECT_EQ(current, stored) << "regenerate with tools/text_reference.py > tests/base/fixtures/text_reference.json";
}

TEST(TextReference, CharacterPredicates) {
    for (const auto& e : golden()["chars"]) {
        const char32_t c = e["char"].get<char32_t>();
        SCOPED_TRACE(show(std::u32string(1, c)));
        EXPECT_EQ(t::is_alpha(c), e["alpha"].get<bool>());
        EXPECT_EQ(t::is_decimal(c), e["decimal"].get<bool>());
        EXPECT_EQ(t::is_digit(c), e["digit"].get<bool>());
        EXPECT_EQ(t::is_numeric(c), e["numeric"].get<bool>());
        EXPECT_EQ(t::is_alnum(c), e["alnum"].get<bool>());
        EXPECT_EQ(t::is_space(c), e["space"].get<bool>());
        EXPECT_EQ(t::is_upper(c), e["upper"].get<bool>());
        EXPECT_EQ(t::is_lower(c), e["lower"].get<bool>());
        EXPECT_EQ(t::is_printable(c), e["printable"].get<bool>());
        EXPECT_EQ(t::is_word(c), e["word"].get<bool>());
        EXPECT_EQ(t::category(c), e["category"].get<std::string>());
        EXPECT_EQ(t::combining(c), e["combining"].get<int>());
    }
}

// is_space answers most characters without asking ICU: every code point must still get the
// answer of the definition (a space separator, or of a blank or separator direction class).
TEST(TextReference, SpaceOverAllCodePoints) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const auto u = static_cast<UChar32>(c);
        const UCharDirection d = u_charDirection(u);
        // The direction classes catch what the general category misses: a tab is a control
        // character by category and counts only as a segment separator, while U+00A0 counts as a
        // space separator.
        const bool erwartet = u_charType(u) == U_SPACE_SEPARATOR || d == U_WHITE_SPACE_NEUTRAL ||
                              d == U_BLOCK_SEPARATOR || d == U_SEGMENT_SEPARATOR;
        if (t::is_space(c) != erwartet) ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
    }
}

TEST(TextReference, StringOperations) {
    for (const auto& e : golden()["strings"]) {
        const std::u32string s = str(e["text"]);
        SCOPED_TRACE(show(s));
        EXPECT_EQ(t::is_alpha(s), e["isalpha"].get<bool>());
        EXPECT_EQ(t::is_decimal(s), e["isdecimal"].get<bool>());
        EXPECT_EQ(t::is_digit(s), e["isdigit"].get<bool>());
        EXPECT_EQ(t::is_numeric(s), e["isnumeric"].get<bool>());
        EXPECT_EQ(t::is_alnum(s), e["isalnum"].get<bool>());
        EXPECT_EQ(t::is_space(s), e["isspace"].get<bool>());
        EXPECT_EQ(t::is_upper(s), e["isupper"].get<bool>());
        EXPECT_EQ(t::is_lower(s), e["islower"].get<bool>());
        EXPECT_EQ(show(t::lower(s)), show(str(e["lower"])));
        EXPECT_EQ(show(t::upper(s)), show(str(e["upper"])));
        EXPECT_EQ(show(t::casefold(s)), show(str(e["casefold"])));
        EXPECT_EQ(show(t::nfc(s)), show(str(e["nfc"])));
        EXPECT_EQ(show(t::nfd(s)), show(str(e["nfd"])));
        EXPECT_EQ(show(t::nfkc(s)), show(str(e["nfkc"])));
        EXPECT_EQ(show(t::nfkd(s)), show(str(e["nfkd"])));
        EXPECT_EQ(show(t::strip(s)), show(str(e["strip"])));
        EXPECT_EQ(show(t::lstrip(s)), show(str(e["lstrip"])));
        EXPECT_EQ(show(t::rstrip(s)), show(str(e["rstrip"])));
        EXPECT_EQ(t::split(s), strs(e["split"]));
        EXPECT_EQ(t::splitlines(s), strs(e["splitlines"]));
        EXPECT_EQ(t::splitlines(s, true), strs(e["splitlines_keepends"]));
    }
    for (const auto& e : golden()["strip_chars"]) {
        const std::u32string s = str(e["text"]), chars = str(e["chars"]);
        EXPECT_EQ(t::strip(s, chars), str(e["strip"])) << show(s);
        EXPECT_EQ(t::lstrip(s, chars), str(e["lstrip"])) << show(s);
        EXPECT_EQ(t::rstrip(s, chars), str(e["rstrip"])) << show(s);
    }
    for (const auto& e : golden()["split_sep"])
        EXPECT_EQ(t::split(str(e["text"]), str(e["sep"]), e["maxsplit"].get<int>()), strs(e["parts"]))
            << show(str(e["text"]));
}

TEST(TextReference, Utf8DecodingReplacesLikePython) {
    for (const auto& e : golden()["utf8"]) {
        // The input is held as hex because invalid UTF-8 cannot stand in a JSON string. Two digits
        // make one byte, so c3a4 becomes C3 A4, and the length has to be even.
        const std::string hex = e["bytes"].get<std::string>();
        std::string bytes;
        for (std::size_t i = 0; i < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        const std::u32string expected = str(e["text"]);
        EXPECT_EQ(show(t::from_utf8(bytes)), show(expected)) << hex;
        // Once a bad byte has been replaced, encoding yields EF BF BD and not the original byte,
        // so the way back is checked only for text without U+FFFD.
        if (expected.find(0xFFFD) == std::u32string::npos) {
            EXPECT_EQ(t::to_utf8(expected), bytes);
        }
    }
}

namespace {
// Builds the form in which the fixture stores a match: begin and end, then a pair for each group,
// or null for one that took no part. (b)(x)? on ab gives [1, 2, [1, 2], null]; no match at all
// gives null.
json spans(const std::optional<t::Match>& m) {
    if (!m) return nullptr;
    json out = json::array({m->begin, m->end});
    for (const auto& g : m->groups) out.push_back(g ? json::array({g->first, g->second}) : json(nullptr));
    return out;
}
}  // namespace

TEST(TextReference, RegexBehavesLikePythonRe) {
    for (const auto& e : golden()["regex"]) {
        // Flags are bits and may be combined; a name other than these three would leave the value
        // unchanged, so a new flag in the fixture needs a line here.
        unsigned flags = t::Regex::None;
        for (const auto& f : e["flags"]) {
            if (f == "IgnoreCase") flags |= t::Regex::IgnoreCase;
            if (f == "Multiline") flags |= t::Regex::Multiline;
            if (f == "DotAll") flags |= t::Regex::DotAll;
        }
        const std::u32string pattern = str(e["pattern"]), subject = str(e["subject"]);
        SCOPED_TRACE(t::to_utf8(pattern) + " on " + t::to_utf8(subject));
        const t::Regex re(pattern, flags);
        EXPECT_EQ(spans(re.search(subject)), e["search"]);
        EXPECT_EQ(spans(re.search(subject, 2)), e["search_from_2"]);
        EXPECT_EQ(spans(re.match(subject)), e["match"]);
        EXPECT_EQ(spans(re.fullmatch(subject)), e["fullmatch"]);
        // Starts as an array so that a subject without matches compares as [] and not as null.
        json all = json::array();
        for (const auto& m : re.find_all(subject)) all.push_back(spans(m));
        EXPECT_EQ(all, e["find_all"]);
        EXPECT_EQ(t::to_utf8(re.sub(subject, str(e["replacement"]))), t::to_utf8(str(e["sub"])));
    }
}

// Every code point, against Python's unicodedata of this machine.
TEST(TextReference, EveryCodePointAgreesWithPython) {
    SEMVORA_REQUIRE_PROGRAM("python3");
    const json ref = *run_reference(" --ranges");
    // stoi stops at the first dot, so 14.0.0 gives 14.
    const int major = std::stoi(ref["unidata_version"].get<std::string>());
    // The pointer type picks the overload for a single character; the same names also take whole
    // strings.
    const std::pair<const char*, bool (*)(char32_t)> predicates[] = {
        {"alpha", t::is_alpha},   {"decimal", t::is_decimal}, {"digit", t::is_digit}, {"numeric", t::is_numeric},
        {"space", t::is_space},   {"upper", t::is_upper},     {"lower", t::is_lower}, {"printable", t::is_printable},
    };
    for (const auto& [name, pred] : predicates) {
        // The reference lists ranges where the predicate holds, both ends included; whatever it
        // does not list is expected to be false.
        std::vector<bool> expected(0x110000, false);
        for (const auto& r : ref[name])
            for (auto c = r[0].get<char32_t>(); c <= r[1].get<char32_t>(); ++c) expected[c] = true;
        int failures = 0;
        for (char32_t c = 0; c < 0x110000 && failures < 10; ++c)
            if (!newer_than_python(c, major) && pred(c) != expected[c])
                ADD_FAILURE() << name << " differs at " << show(std::u32string(1, c)) << ++failures;
    }
    const json& cats = ref["category"];
    // An entry opens a run of one category that lasts until the next entry's start; the last one
    // runs up to 0x110000. After a mismatch the rest of the run is skipped, giving one report per
    // run.
    for (std::size_t i = 0; i < cats.size(); ++i) {
        const auto first = cats[i][0].get<char32_t>();
        const char32_t end = i + 1 < cats.size() ? cats[i + 1][0].get<char32_t>() : 0x110000;
        for (char32_t c = first; c < end; ++c)
            if (!newer_than_python(c, major) && t::category(c) != cats[i][1].get<std::string>()) {
                ADD_FAILURE() << "category differs at " << show(std::u32string(1, c));
                break;
            }
    }
    const std::pair<const char*, std::u32string (*)(std::u32string_view)> mappings[] = {
        {"lower", t::lower}, {"upper", t::upper}, {"casefold", t::casefold},
        {"nfc", t::nfc},     {"nfd", t::nfd},     {"nfkc", t::nfkc},  {"nfkd", t::nfkd},
    };
    for (const auto& [name, map] : mappings) {
        std::unordered_map<char32_t, std::u32string> expected;
        for (const auto& e : ref[std::string("to_") + name]) expected.emplace(e[0].get<char32_t>(), str(e[1]));
        int failures = 0;
        for (char32_t c = 0; c < 0x110000 && failures < 10; ++c) {
            const std::string cat = t::category(c);
            // Surrogates cannot be expected to map to themselves: upper, for one, turns a lone
            // U+D800 into U+FFFD, as EncodingReplacesWhatUtf8CannotHold checks.
            if (cat == "Co" || cat == "Cs" || newer_than_python(c, major)) continue;
            const auto it = expected.find(c);
            // A code point missing from the table is expected to map to itself.
            const std::u32string want = it == expected.end() ? std::u32string(1, c) : it->second;
            const std::u32string got = map(std::u32string(1, c));
            if (got != want)
                ADD_FAILURE() << name << " differs at " << show(std::u32string(1, c)) << ": " << show(got)
                              << " instead of " << show(want) << ++failures;
        }
    }
    for (const auto& e : ref["combining"]) {
        const auto c = e[0].get<char32_t>();
        if (newer_than_python(c, major)) continue;
        EXPECT_EQ(t::combining(c), e[1].get<int>()) << show(std::u32string(1, c));
    }
}

TEST(Text, EncodingReplacesWhatUtf8CannotHold) {
    EXPECT_EQ(t::to_utf8(U"a\xD800z"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(t::to_utf8(U"\xDFFF"), "\xEF\xBF\xBD");
    EXPECT_EQ(t::to_utf8(static_cast<char32_t>(0x110000)), "\xEF\xBF\xBD");
    EXPECT_EQ(t::to_utf8(U'😀'), "\xF0\x9F\x98\x80");
    EXPECT_EQ(t::upper(U"\xD800ß"), U"\xFFFDSS");
}

TEST(Text, SplitAndReplaceEdges) {
    EXPECT_THROW(t::split(U"abc", U""), std::invalid_argument);
    // An empty search text matches before each character and at the end, three places for ab. In
    // the next line aaa is scanned from the left without overlap, so one pair is replaced and the
    // last a stays.
    EXPECT_EQ(t::replace(U"ab", U"", U"-"), U"-a-b-");
    EXPECT_EQ(t::replace(U"aaa", U"aa", U"b"), U"ba");
    EXPECT_EQ(t::join({U"a", U"", U"b"}, U", "), U"a, , b");
    EXPECT_TRUE(t::starts_with(U"§ 7", U""));
    EXPECT_TRUE(t::contains(U"x😀y", U"😀y"));
    EXPECT_FALSE(t::ends_with(U"a", U"ba"));
}

TEST(TextRegex, OffsetsCountCodePoints) {
    const t::Regex re(U"(b)(x)?");
    // Counted in code points the two b stand at 3 and 5, so a search from 4 passes over the first;
    // in UTF-16 units the second would stand at 8.
    const std::u32string subject = U"😀😀ab😀b";
    const auto m = re.search(subject, 4);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->begin, 5u);
    EXPECT_EQ(m->group(subject, 1), U"b");
    // groups counts from 0 without the whole match, group() from 1, so groups[1] and group 2 are
    // both (x)?. A group that took no part is an empty optional in the first and an empty string
    // through the second.
    EXPECT_FALSE(m->groups[1]);
    EXPECT_EQ(m->group(subject, 2), U"");
    EXPECT_EQ(re.search(subject, 99), std::nullopt);
}

TEST(TextRegex, NamedGroupsAndReplacementTemplates) {
    const t::Regex re(std::string_view("(?P<the_n>\\d+)"));
    EXPECT_EQ(re.group_count(), 1u);
    EXPECT_EQ(re.group_index("the_n"), 1u);
    EXPECT_EQ(re.group_index("x"), std::nullopt);
    const std::u32string s = U"a1 b22 😀333";
    EXPECT_EQ(re.sub(s, [&](const t::Match& m) { return std::u32string(m.group(s, 1).size(), U'#'); }),
              U"a# b## 😀###");
    EXPECT_EQ(re.sub(s, U"<${the_n}>"), U"a<1> b<22> 😀<333>");
    EXPECT_EQ(re.sub(s, U"$10\\$"), U"a10$ b220$ 😀3330$");  // $1 then "0": there is no group 10
    // In turn: a dollar with nothing after it, one followed by a letter, a number above the only
    // group, an unknown name and an unclosed brace.
    for (const char32_t* bad : {U"$", U"$x", U"$2", U"${nope}", U"${the_n"})
        EXPECT_THROW(re.sub(s, bad), std::invalid_argument) << t::to_utf8(bad);
}

TEST(TextRegex, IgnoreCaseKeepsLigaturesAndSharpSApart) {
    // Case is matched one character to one: the capital sharp s matches the small one, but SS
    // would be two characters and does not. Likewise the ligature matches itself, with the letters
    // around it in either case, but not F and I.
    EXPECT_TRUE(t::Regex(U"(?i)straße").fullmatch(U"STRAẞE"));
    EXPECT_FALSE(t::Regex(U"(?i)straße").fullmatch(U"STRASSE"));
    EXPECT_FALSE(t::Regex(U"ﬁnal", t::Regex::IgnoreCase).fullmatch(U"FINAL"));
    EXPECT_TRUE(t::Regex(U"ﬁnal", t::Regex::IgnoreCase).fullmatch(U"ﬁNAL"));
    EXPECT_FALSE(t::Regex(U"ß").search(U"ẞ"));
    EXPECT_TRUE(t::Regex(U"kosten", t::Regex::IgnoreCase).fullmatch(U"\x212Aoſten"));
    EXPECT_FALSE(t::Regex(U"i", t::Regex::IgnoreCase).fullmatch(U"ı"));  // Python would match here
}

TEST(TextRegex, MalformedPatternsAreRejected) {
    // (?P=x) is well formed but refers to a group that does not exist; the pattern after it uses
    // one name twice, and * has nothing to repeat.
    for (const char* p : {"(", "[a", "a)", "(?P=x", "(?P=x)", "(?P<a>.)(?P<a>.)", "[\\B]", "*"})
        EXPECT_THROW(t::Regex(std::string_view(p)), std::invalid_argument) << p;
}

TEST(TextRegex, OnePatternServesManyThreads) {
    const t::Regex re(U"(\\w+)@(\\w+)");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // n is captured by value because the loop goes on changing it while the threads run. The n
    // emoji in front move the first match to n + 1: for n = 2 the subject starts with two emoji
    // and a space, so userc begins at 3. A result mixed up with another thread's subject would
    // therefore show.
    for (int n = 0; n < 8; ++n)
        threads.emplace_back([&, n] {
            const std::u32string subject = std::u32string(static_cast<std::size_t>(n), U'😀') + U" user" +
                                           std::u32string(1, static_cast<char32_t>(U'a' + n)) + U"@host x@y";
            for (int i = 0; i < 2000; ++i) {
                const auto all = re.find_all(subject);
                // The size is tested first, so all[0] is read only when it exists.
                if (all.size() != 2 || all[0].begin != static_cast<std::size_t>(n) + 1 ||
                    all[0].group(subject, 1) != U"user" + std::u32string(1, static_cast<char32_t>(U'a' + n)))
                    ++wrong;
            }
        });
    // Joining comes before the count is read, and keeps re and wrong alive for as long as a thread
    // uses them.
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

/*
 * Tests the text lookup with its fallbacks, placeholder filling and plural forms, and then the
 * translation files themselves. The first half builds small tables from inline JSON and compares
 * the results of tr_in, missing_translations and warn_if_incomplete. The second half reads the
 * i18n folder and a fixture listing keys, placeholders and edge blanks, and holds each language
 * file against that list, against the German file and against the plural rules ICU gives for the
 * language. The program's own table S() must match the same files. Tests that touch the
 * environment or the process locale put the former state back.
 */
#include "quarvel/frame/i18n.hpp"

#include <algorithm>
#include <clocale>
#include <limits>
#include <map>
#include <memory>
#include <cstdlib>
#include <optional>
#include <regex>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/messagepattern.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>

#include "tests/support/testsupport.hpp"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// Sets SEMVORA_DEBUG for one test and puts the previous state back.
class DebugEnv {
public:
    explicit DebugEnv(const char* value) {
        // The value is copied into a string because the pointer from getenv may become invalid
        // once setenv changes the variable.
        if (const char* old = std::getenv("SEMVORA_DEBUG")) old_ = old;
        if (value)
            setenv("SEMVORA_DEBUG", value, 1);
        else
            unsetenv("SEMVORA_DEBUG");
    }
    ~DebugEnv() {
        // An empty optional means the variable was not set before, which is different from set but
        // empty; in that case it is removed again.
        if (old_)
            setenv("SEMVORA_DEBUG", old_->c_str(), 1);
        else
            unsetenv("SEMVORA_DEBUG");
    }
    // Copying is barred because each copy would restore the environment once more, possibly after
    // a later guard has already changed it.
    DebugEnv(const DebugEnv&) = delete;
    DebugEnv& operator=(const DebugEnv&) = delete;

private:
    std::optional<std::string> old_;
};

// A table with the given keys in every one of the ten languages ("<key> <code>").
std::vector<std::pair<std::string, std::string>> full_documents(const std::vector<std::string>& keys) {
    std::vector<std::pair<std::string, std::string>> documents;
    for (const auto& language : LANGUAGES) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        // The key "alpha" gets the text "alpha pl" in Polish, so a text found in the wrong
        // language would be visible. The ordered JSON type keeps the keys in the order given,
        // which the warnings rely on when they list them.
        for (const auto& key : keys) object[key] = key + " " + std::string(language.code);
        documents.emplace_back(std::string(language.code), object.dump());
    }
    return documents;
}

TEST(Tr, UnknownKeyReturnsTheKeyWithOrWithoutValues) {
    EXPECT_EQ(tr("no_such_key", "de"), "no_such_key");
    // The unknown key comes back unchanged even with values given, so a missing text shows up as
    // its key instead of causing a failure.
    EXPECT_EQ(tr("no_such_key", "en", {{"n", 3}}), "no_such_key");
}

TEST(Tr, UnknownLanguageYieldsEnglish) {
    EXPECT_EQ(tr("doc_old", "xx"), "Original document");
    EXPECT_EQ(tr("doc_old", "de"), "Ursprungsdokument");
}

TEST(Tr, FallsBackFromEmptyToEnglishThenGermanThenKey) {
    const auto table = TranslationTable::from_json({
        {"de", R"({"both": "beide", "only_de": "nur deutsch", "empty_pl": "leer"})"},
        {"en", R"({"both": "both", "empty_pl": "empty"})"},
        {"pl", R"({"empty_pl": ""})"},
    });
    // French has no document here, so the English text is taken. "only_de" is missing in English
    // too and falls through to German, and an empty Polish text counts as missing, just like an
    // absent one.
    EXPECT_EQ(tr_in(table, "both", "fr", {}), "both");
    EXPECT_EQ(tr_in(table, "only_de", "fr", {}), "nur deutsch");
    EXPECT_EQ(tr_in(table, "empty_pl", "pl", {}), "empty");
    EXPECT_EQ(tr_in(table, "missing", "pl", {}), "missing");
}

TEST(Tr, SummarySimilarityWithoutValuesKeepsThePlaceholder) {
    // With no values given, filling is skipped altogether and the braces stay in the text.
    EXPECT_EQ(tr("summary_similarity", "de"), "Übereinstimmung: {s} %.");
}

TEST(Tr, SummarySimilarityFillsTheDoubleAndIgnoresUnusedValues) {
    // A whole double keeps its ".0", as in "100.0", and a value whose name does not occur in the
    // text is ignored instead of being an error.
    EXPECT_EQ(tr("summary_similarity", "de", {{"s", 87.5}, {"unused", "x"}}), "Übereinstimmung: 87.5 %.");
    EXPECT_EQ(tr("summary_similarity", "en", {{"s", 100.0}}), "Similarity: 100.0 %.");
}

TEST(Tr, MissingValueLeavesTheWholeTextUnreplaced) {
    // One missing value is enough to stop the filling: n is supplied, but total and engine are
    // not, so {n} stays as well. A half-filled sentence is never shown here.
    const std::string text = tr("warn_ocr_used", "de", {{"n", 2}});
    EXPECT_EQ(text, S().texts("warn_ocr_used").at("de"));
    EXPECT_NE(text.find("{n}"), std::string::npos);
    EXPECT_NE(text.find("{total, plural,"), std::string::npos);
    EXPECT_NE(text.find("{engine}"), std::string::npos);
}

// A text that chooses its words by a number takes the number also as its digits, and a value
// missing leaves it unfilled as a whole.
TEST(Tr, APluralTextTakesItsCountAsNumberOrDigits) {
    const std::string eins = "1 Tabelle konnte nicht Zelle für Zelle gelesen werden; ihr Text wurde zeilenweise vereinfacht übernommen.";
    EXPECT_EQ(tr("warn_docx_tabellen", "de", {{"n", 1}}), eins);
    EXPECT_EQ(tr("warn_docx_tabellen", "de", {{"n", "1"}}), eins);
    // rfind with start position 0 can match at the very beginning alone, so this checks that the
    // text starts with these words.
    EXPECT_EQ(tr("warn_docx_tabellen", "de", {{"n", "3"}}).rfind("3 Tabellen konnten", 0), 0u);
    // The value is named m while the text wants n, so n counts as missing and the raw message
    // comes back.
    EXPECT_EQ(tr("warn_docx_tabellen", "de", {{"m", 1}}), S().texts("warn_docx_tabellen").at("de"));
}

TEST(Tr, FillsEveryPlaceholderWithItsValue) {
    // The plural choice runs on the number 12345, while its digits are written with the English
    // thousands separator as "12,345".
    EXPECT_EQ(tr("warn_ocr_used", "en", {{"n", 2}, {"total", 12345}, {"engine", "text recognition"}}),
              "On 2 of 12,345 pages there was no text layer; the text was recognised using text recognition "
              "(scanned document). Recognised text may contain reading errors. An independent review is recommended.");
}

TEST(Tr, ListLineKeepsItsTwoLeadingBlanks) {
    EXPECT_EQ(tr("note_comment_new", "de", {{"t", "Frist prüfen"}}), "  neu: „Frist prüfen“");
    // Without values the placeholder stays, but the two blanks that indent the list line must
    // survive in both cases.
    EXPECT_EQ(tr("note_comment_new", "en"), "  new: “{t}”");
}

TEST(Tr, BraceFormsOtherThanNamedFieldsLeaveTheTextUnreplaced) {
    const auto table = TranslationTable::from_json({{"de", R"({
        "positional": "a {0} b", "empty": "a {} b", "fmt": "a {n:>3} b", "lone": "a { b {n}",
        "closing": "a } b {n}", "escaped": "{{n}} ist {n}"})"}});
    // Each of these holds a brace that is not a plain named field: a position, an empty pair, a
    // format spec or an unpaired brace. The whole text then stays as written, even where a valid
    // {n} stands next to it.
    for (const char* key : {"positional", "empty", "fmt", "lone", "closing"})
        EXPECT_EQ(tr_in(table, key, "de", {{"n", 1}}), table.texts(key).at("de")) << key;
    // Doubled braces stand for literal ones, so "{{n}} ist {n}" with n = 1 gives "{n} ist 1".
    EXPECT_EQ(tr_in(table, "escaped", "de", {{"n", 1}}), "{n} ist 1");
}

// A text that chooses its words by the number takes the form of its language's rules: German and
// English the singular for 1 only, French for 0 and 1, Polish three forms; a language missing the
// text falls back to English and its rules.
TEST(Tr, PluralMessagesTakeTheFormOfTheirLanguage) {
    // No Italian document is given on purpose: the case "it" below must take the English text and
    // choose its form by the English rules.
    const auto table = TranslationTable::from_json({
        {"de", R"({"k": "{n, plural, one {# Stelle} other {# Stellen}} in {f}"})"},
        {"en", R"({"k": "{n, plural, one {# passage} other {# passages}} in {f}"})"},
        {"fr", R"({"k": "{n, plural, one {# passage} many {# de passages} other {# passages}} dans {f}"})"},
        {"pl", R"({"k": "{n, plural, one {# fragment} few {# fragmenty} many {# fragmentów} other {# fragmentu}} w {f}"})"},
    });
    struct Fall {
        const char* lang;
        std::int64_t n;
        const char* text;
    };
    // The numbers sit where the rules part: Polish takes "few" for 3 and again for 22 but "many"
    // for 5, French counts 0 as singular, and English 21 stays plural although it ends in 1.
    for (const Fall& f : {Fall{"de", 1, "1 Stelle in a.xlsx"}, Fall{"de", 0, "0 Stellen in a.xlsx"},
                          Fall{"de", 2, "2 Stellen in a.xlsx"}, Fall{"en", 1, "1 passage in a.xlsx"},
                          Fall{"en", 21, "21 passages in a.xlsx"}, Fall{"fr", 0, "0 passage dans a.xlsx"},
                          Fall{"fr", 2, "2 passages dans a.xlsx"}, Fall{"pl", 1, "1 fragment w a.xlsx"},
                          Fall{"pl", 3, "3 fragmenty w a.xlsx"}, Fall{"pl", 5, "5 fragmentów w a.xlsx"},
                          Fall{"pl", 22, "22 fragmenty w a.xlsx"}, Fall{"it", 1, "1 passage in a.xlsx"}})
        EXPECT_EQ(tr_in(table, "k", f.lang, {{"n", f.n}, {"f", "a.xlsx"}}), f.text) << f.lang << " " << f.n;
    // Without values the message stays as written.
    EXPECT_EQ(tr_in(table, "k", "de", {}), table.texts("k").at("de"));
    EXPECT_EQ(plural_kategorie("de", 1), "one");
    EXPECT_EQ(plural_kategorie("de", 0), "other");
    EXPECT_EQ(plural_kategorie("fr", 0), "one");
    EXPECT_EQ(plural_kategorie("pl", 24), "few");
    EXPECT_EQ(plural_kategorie("pl", 25), "many");
    // Croatian goes by the last digit: 21 ends in 1 but not in 11 and so counts as "one", unlike
    // English 21 above.
    EXPECT_EQ(plural_kategorie("hr", 21), "one");
    EXPECT_EQ(plural_kategorie("tr", 1), "one");
}

TEST(PythonFloatText, WritesDoublesAsPythonStrDoes) {
    // The text has the fewest digits that read back as the same double. Fixed notation holds from
    // 0.0001 up to below 1e16; outside that range an exponent of at least two digits is used, so
    // 0.00001 becomes "1e-05" and 1e15 is still written out with ".0".
    const std::vector<std::pair<double, std::string>> cases = {
        {87.5, "87.5"},
        {100.0, "100.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {-2.5, "-2.5"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.2345678901234568e+17, "1.2345678901234568e+17"},
        {123456789.0, "123456789.0"},
        {1e300, "1e+300"},
        {5e-324, "5e-324"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(python_float_text(value), text) << text;
    EXPECT_EQ(python_float_text(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(python_float_text(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(python_float_text(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(PythonFloatText, IgnoresTheProcessLocale) {
    // setlocale returns a pointer into storage that the next call may overwrite, so the name is
    // copied before the locale is changed.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A failed call leaves the locale as it was, so skipping at this point leaves nothing to
    // restore. The second name is tried when the first is not installed.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "de_AT.UTF-8") == nullptr)
        SEMVORA_SKIP_ALLOWED() << "no German locale installed; skipped";
    const std::string text = python_float_text(87.5);
    const std::string whole = tr("drop_ordner", "de", {{"n", 1234567}});
    // Restored before the checks, so the locale is back in place for whatever runs next in the
    // process. The German locale would write a decimal comma and could group digits; neither may
    // reach the two texts.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, "87.5");
    EXPECT_EQ(whole, "1234567 Dokumente");
}

TEST(Completeness, OneKeyLackingPolishYieldsOneEntryForPl) {
    auto documents = full_documents({"alpha", "beta", "gamma"});
    // Replaces the Polish document as a whole. The key beta is present but empty, which has to
    // count as missing just as an absent key does.
    for (auto& [code, text] : documents)
        if (code == "pl") text = R"({"alpha": "alpha pl", "beta": "", "gamma": "gamma pl"})";
    const auto table = TranslationTable::from_json(documents);
    const MissingTranslations expected{{"pl", {"beta"}}};
    EXPECT_EQ(missing_translations(table), expected);
}

TEST(Completeness, KeysWithoutGermanTextAreNotChecked) {
    auto documents = full_documents({"alpha"});
    // A second document for a language already in the list adds to it. The key has no German text
    // and is therefore left out of the check, although nine languages lack it.
    documents.push_back({"en", R"({"english_only": "x"})"});
    EXPECT_TRUE(missing_translations(TranslationTable::from_json(documents)).empty());
}

TEST(Completeness, WarnsOnlyWithDebugSetToOneAndInCodeOrder) {
    auto documents = full_documents({"alpha", "beta"});
    for (auto& [code, text] : documents) {
        if (code == "pl") text = R"({"alpha": "a"})";
        if (code == "fr") text = R"({"beta": "b"})";
    }
    const auto table = TranslationTable::from_json(documents);
    std::vector<std::string> lines;
    const I18nLogger logger = [&](const std::string& line) { lines.push_back(line); };
    {
        DebugEnv env(nullptr);
        // The result names both incomplete languages even while nothing is logged; the variable
        // governs the logging alone.
        EXPECT_EQ(warn_if_incomplete(table, logger).size(), 2u);
        // The second guard saves the unset state made by the first. Leaving the block destroys
        // them in reverse order, so the original value returns last. The value "true" must not
        // switch the warnings on; "1" does.
        DebugEnv other("true");
        warn_if_incomplete(table, logger);
    }
    EXPECT_TRUE(lines.empty());
    DebugEnv env("1");
    warn_if_incomplete(table, logger);
    // One line per language, sorted by code, each with the count and the missing keys: French lost
    // alpha and Polish lost beta.
    const std::vector<std::string> expected{
        "Uebersetzung unvollstaendig fuer 'fr': 1 fehlende Schluessel (alpha)",
        "Uebersetzung unvollstaendig fuer 'pl': 1 fehlende Schluessel (beta)",
    };
    EXPECT_EQ(lines, expected);
}

TEST(Completeness, WarningNamesTheFirstTwentyKeys) {
    std::vector<std::string> keys;
    // The names are not padded, so table order and alphabetical order differ. Sorted as text, k20
    // would come 14th, right after k2, and would show up in the message.
    for (int i = 0; i < 25; ++i) keys.push_back("k" + std::to_string(i));
    auto documents = full_documents(keys);
    for (auto& [code, text] : documents)
        if (code == "hr") text = "{}";
    std::vector<std::string> lines;
    DebugEnv env("1");
    warn_if_incomplete(TranslationTable::from_json(documents), [&](const std::string& line) { lines.push_back(line); });
    ASSERT_EQ(lines.size(), 1u);
    // The count covers all 25 missing keys, while the list in brackets ends after the twentieth,
    // k19.
    EXPECT_NE(lines[0].find("'hr': 25 fehlende Schluessel (k0, k1, "), std::string::npos);
    EXPECT_NE(lines[0].find(", k19)"), std::string::npos);
    EXPECT_EQ(lines[0].find("k20"), std::string::npos);
}

TEST(Completeness, CompleteTableWritesNothingEvenInDebug) {
    DebugEnv env("1");
    bool called = false;
    const auto result = warn_if_incomplete(TranslationTable::from_json(full_documents({"alpha"})),
                                           [&](const std::string&) { called = true; });
    EXPECT_TRUE(result.empty());
    EXPECT_FALSE(called);
}

// ---- The delivered table -------------------------------------------------------------------

struct KeyList {
    // Holds the keys in table order; the order matters because files and program table are
    // compared with it element by element.
    std::vector<std::string> keys;
    std::map<std::string, std::set<std::string>> placeholders;
    std::vector<std::string> absent;
    // Maps a key to its leading and trailing blanks. It holds the keys that have such blanks; a
    // key without an entry must have none.
    std::map<std::string, std::pair<std::string, std::string>> edges;
};

const KeyList& key_list() {
    // Built once on first use and shared by the tests after that. A missing field throws from
    // at(), so a damaged fixture fails the test instead of yielding an empty list.
    static const KeyList list = [] {
        KeyList out;
        const auto doc = nlohmann::json::parse(
            testing::read_file(testing::source_dir() / "tests/frame/fixtures/i18n_keys.json"));
        for (const auto& entry : doc.at("keys")) {
            const auto key = entry.at("key").get<std::string>();
            out.keys.push_back(key);
            out.placeholders[key] = entry.at("placeholders").get<std::set<std::string>>();
        }
        out.absent = doc.at("absent").get<std::vector<std::string>>();
        for (const auto& [key, edge] : doc.at("edges").items())
            out.edges[key] = {edge.at(0).get<std::string>(), edge.at(1).get<std::string>()};
        return out;
    }();
    return list;
}

std::vector<fs::path> language_files() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(testing::source_dir() / "i18n"))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    // A directory is listed in no particular order. Sorting makes the failure output stable and
    // lets the codes be compared directly with the sorted list of the program table.
    std::sort(files.begin(), files.end());
    return files;
}

// The parts of a text written as an ICU message; nothing for any other text.
std::optional<icu::MessagePattern> message_pattern(const std::string& text) {
    // This marker decides how a text is read: with it the text is an ICU message, without it
    // braces are plain named fields, where ICU syntax rules must not be applied.
    if (text.find(", plural,") == std::string::npos) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::MessagePattern pattern(icu::UnicodeString::fromUTF8(text), nullptr, status);
    // A message that ICU cannot parse fails the running test but does not end it; the caller then
    // treats the text as having no pattern.
    EXPECT_FALSE(U_FAILURE(status)) << text;
    if (U_FAILURE(status)) return std::nullopt;
    return pattern;
}

std::string part_text(const icu::MessagePattern& pattern, int32_t i) {
    const icu::MessagePattern::Part& part = pattern.getPart(i);
    std::string out;
    // tempSubString refers to the characters held by the pattern without copying them, so the
    // conversion to UTF-8 has to happen while the pattern is alive. toUTF8String appends to out,
    // which starts empty.
    pattern.getPatternString().tempSubString(part.getIndex(), part.getLength()).toUTF8String(out);
    return out;
}

std::set<std::string> placeholders_of(const std::string& text) {
    std::set<std::string> names;
    if (const auto pattern = message_pattern(text)) {
        // Walking the flat list of parts also finds arguments nested inside a plural form.
        // Scanning for braces would take the forms themselves for names.
        for (int32_t i = 0; i < pattern->countParts(); ++i)
            if (pattern->getPartType(i) == UMSGPAT_PART_TYPE_ARG_NAME) names.insert(part_text(*pattern, i));
        return names;
    }
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        // A name is whatever stands between an opening brace and the next closing one: "{n} in
        // {f}" gives n and f. An opening brace with no closing one ends the search.
        const std::size_t close = text.find('}', open);
        if (close == std::string::npos) break;
        names.insert(text.substr(open + 1, close - open - 1));
    }
    return names;
}

std::string leading_blanks(const std::string& text) {
    // In a text made of blanks alone nothing is found, and substr then returns the whole text;
    // trailing_blanks gives the same answer for it.
    return text.substr(0, text.find_first_not_of(" \t\n"));
}

std::string trailing_blanks(const std::string& text) {
    const std::size_t last = text.find_last_not_of(" \t\n");
    return last == std::string::npos ? text : text.substr(last + 1);
}

std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    // Counts matches that do not overlap, since the search goes on behind each hit: three line
    // breaks in a row hold one "\n\n". The part must not be empty, or the position would not
    // advance.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Every member name of a language file in file order, duplicates included.
std::vector<std::string> member_names(const std::string& text) {
    std::vector<std::string> names;
    // The parser callback sees each name as it is read. The finished object could not serve here,
    // because it keeps a repeated key once and sorts its keys. Depth 1 is the outer object, so
    // names inside nested values are left out.
    nlohmann::json::parser_callback_t collect = [&](int depth, nlohmann::json::parse_event_t event,
                                                    nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::key && depth == 1) names.push_back(parsed.get<std::string>());
        // Returning true keeps the value; false would drop it from the parsed result.
        return true;
    };
    const auto parsed = nlohmann::json::parse(text, collect);
    EXPECT_TRUE(parsed.is_object());
    return names;
}

TEST(TranslationFiles, GermanAndEnglishAreDelivered) {
    const auto files = language_files();
    for (const char* code : {"de", "en"})
        EXPECT_NE(std::find(files.begin(), files.end(), testing::source_dir() / "i18n" / (std::string(code) + ".json")),
                  files.end())
            << code;
}

TEST(TranslationFiles, EveryFileHoldsExactlyTheKeysInTableOrder) {
    const auto& list = key_list();
    // Pins the length of the fixture list, so that keys lost from the fixture cannot make the
    // comparisons below pass unnoticed. Adding or removing a text means changing this number too.
    ASSERT_EQ(list.keys.size(), 674u);
    for (const auto& file : language_files()) {
        const std::string code = file.stem().string();
        const auto names = member_names(testing::read_file(file));
        const std::set<std::string> have(names.begin(), names.end());
        const std::set<std::string> want(list.keys.begin(), list.keys.end());
        // The set drops repeated names, so a difference in size means that a key occurs more than
        // once in the file.
        EXPECT_EQ(names.size(), have.size()) << code << ": a key occurs twice";
        for (const auto& key : list.keys) EXPECT_TRUE(have.count(key)) << code << ": missing key " << key;
        for (const auto& key : names) EXPECT_TRUE(want.count(key)) << code << ": unknown key " << key;
        for (const auto& key : list.absent) EXPECT_FALSE(have.count(key)) << code << ": key must be absent: " << key;
        // The order is compared when the counts agree; otherwise a single missing key would shift
        // everything behind it and bury the message that names it.
        if (names.size() == list.keys.size()) {
            EXPECT_EQ(names, list.keys) << code << ": keys out of table order";
        }
    }
}

TEST(TranslationFiles, EveryTextIsFilledWithTheListedPlaceholdersAndEdges) {
    const auto& list = key_list();
    const auto german = nlohmann::json::parse(testing::read_file(testing::source_dir() / "i18n/de.json"));
    for (const auto& file : language_files()) {
        const std::string code = file.stem().string();
        const auto texts = nlohmann::json::parse(testing::read_file(file));
        for (const auto& key : list.keys) {
            if (!texts.contains(key)) continue;  // reported by the key test
            // Ends the test here, because get<std::string> on another JSON type would throw
            // without naming the language and the key.
            ASSERT_TRUE(texts.at(key).is_string()) << code << ": " << key << " is not a text";
            const auto text = texts.at(key).get<std::string>();
            EXPECT_FALSE(text.empty()) << code << ": empty text for " << key;
            // Compared as sets: a translation may move or repeat a placeholder but may not drop,
            // rename or add one.
            EXPECT_EQ(placeholders_of(text), list.placeholders.at(key)) << code << ": placeholders of " << key;
            // A key not listed in the fixture gets a pair of empty strings, so stray blanks at its
            // edges are reported.
            const auto edge = list.edges.count(key) ? list.edges.at(key) : std::pair<std::string, std::string>{};
            EXPECT_EQ(leading_blanks(text), edge.first) << code << ": leading blanks of " << key;
            EXPECT_EQ(trailing_blanks(text), edge.second) << code << ": trailing blanks of " << key;
            if (german.contains(key)) {
                const auto de = german.at(key).get<std::string>();
                EXPECT_EQ(count_of(text, "\n"), count_of(de, "\n")) << code << ": line breaks of " << key;
                // Counted apart from single breaks, because "a\n\nb\nc" and "a\nb\n\nc" agree in
                // both counts while "a\nb\nc\nd" has the same three breaks and no paragraph.
                EXPECT_EQ(count_of(text, "\n\n"), count_of(de, "\n\n")) << code << ": paragraph breaks of " << key;
            }
        }
    }
}

// A text that chooses its words by the number has a form for every plural category of its
// language (Polish "few" and "many", French and Italian "many" for a million), each with the number.
TEST(TranslationFiles, PluralMessagesHaveAFormForEveryCategoryOfTheirLanguage) {
    int messages = 0;
    for (const auto& file : language_files()) {
        const std::string code = file.stem().string();
        UErrorCode status = U_ZERO_ERROR;
        // forLocale hands over an object that the caller must delete, as does getKeywords below;
        // both are therefore held in unique_ptr.
        const std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(code.c_str()), status));
        ASSERT_FALSE(U_FAILURE(status)) << code;
        std::set<std::string> categories;
        const std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
        for (const icu::UnicodeString* k = keywords->snext(status); k != nullptr; k = keywords->snext(status)) {
            std::string c;
            categories.insert(k->toUTF8String(c));
        }
        const auto texts = nlohmann::json::parse(testing::read_file(file));
        for (const auto& [key, value] : texts.items()) {
            const auto pattern = message_pattern(value.get<std::string>());
            if (!pattern) continue;
            ++messages;
            std::set<std::string> forms, names;
            for (int32_t i = 0; i < pattern->countParts(); ++i) {
                if (pattern->getPartType(i) == UMSGPAT_PART_TYPE_ARG_SELECTOR) forms.insert(part_text(*pattern, i));
                if (pattern->getPartType(i) == UMSGPAT_PART_TYPE_ARG_NAME) names.insert(part_text(*pattern, i));
            }
            // Equality works both ways: a missing category fails, and so does a surplus one. An
            // exact selector such as "=0" is also a selector part and would count as surplus.
            EXPECT_EQ(forms, categories) << code << ": forms of " << key;
            // The numbers reach the categories where languages differ: 1, 21 and 101 end in 1, 11
            // is the exception to that, 2, 3 and 22 give Polish "few", 5 and 25 "many", and
            // 1000000 gives "many" in French and Italian.
            for (const std::int64_t n : {0, 1, 2, 3, 5, 11, 21, 22, 25, 101, 1000000}) {
                // Every number of the text takes the same value.
                std::vector<TrArg> values;
                for (const auto& name : names) values.emplace_back(name, n);
                const std::string filled = tr(key, code, values);
                // A text that could not be filled comes back with its braces, and a "#" left over
                // means that a form did not take in its number.
                EXPECT_EQ(filled.find_first_of("{}#"), std::string::npos) << code << " " << key << " " << n << ": " << filled;
            }
        }
    }
    // Guards against passing on nothing: if the marker for plural texts no longer matched, the
    // loops above would check no message at all.
    EXPECT_GE(messages, 2);
}

// Every text that takes a number speaks of one thing in the singular and of two in the plural: each
// text is filled with 1 and with 2 in all its places, and no counted noun may follow the number in
// the wrong grammatical number, nor a hedge like "Tabelle(n)". Polish, Croatian and Turkish name
// their counts as "label: n" or need no plural after a number, so their nouns are not listed here.
TEST(TranslationFiles, ANumberTakesItsNounInTheRightGrammaticalNumber) {
    struct Nomen {
        // Both strings are pasted into larger expressions between round brackets, so alternatives
        // are separated by | and further brackets would shift the group numbers used below.
        std::string mehrzahl, einzahl;  // alternatives of a regular expression
    };
    const std::map<std::string, Nomen> nomen = {
        {"de", {"Stellen|Zeilen|Zellen|Seiten|Feldern|Felder|Wörter|Fassungen|Paare|Einträge|Dokumente|Kommentare|"
                "Absätzen|Absätze|Schritte|Sekunden|Spalten|Verzeichniszeilen|Textstellen|Tabellen|Änderungen|Werte|"
                "Formeln|Anmerkungen",
                "Stelle|Zeile|Zelle|Seite|Feld|Wort|Fassung|Paar|Eintrag|Dokument|Kommentar|Absatz|Schritt|Sekunde|"
                "Spalte|Tabelle|Änderung|Anmerkung|Textstelle|Verzeichniszeile"}},
        {"en", {"passages|lines|cells|pages|fields|words|versions|pairs|entries|documents|comments|paragraphs|steps|"
                "seconds|columns|tables|changes|values|formulas|characters|rows|places|runs|differences",
                "passage|line|cell|page|field|word|version|pair|entry|document|comment|paragraph|step|second|column|"
                "table|change|value|formula|character|row|place|run|difference"}},
        {"nl", {"passages|regels|cellen|pagina's|velden|woorden|versies|paren|items|documenten|opmerkingen|alinea's|"
                "stappen|seconden|kolommen|tabellen|wijzigingen|waarden|formules|tekens|rijen|plaatsen|tekstgedeelten",
                "passage|regel|cel|pagina|veld|woord|versie|paar|item|document|opmerking|alinea|stap|seconde|kolom|tabel|"
                "wijziging|waarde|formule|teken|rij|plaats|tekstgedeelte"}},
        {"fr", {"passages|lignes|cellules|pages|champs|mots|versions|paires|entrées|documents|commentaires|paragraphes|"
                "étapes|secondes|colonnes|tableaux|modifications|valeurs|formules|caractères",
                "passage|ligne|cellule|page|champ|mot|version|paire|entrée|document|commentaire|paragraphe|étape|seconde|"
                "colonne|tableau|modification|valeur|formule|caractère"}},
        {"it", {"passaggi|righe|celle|pagine|campi|parole|versioni|coppie|voci|documenti|commenti|paragrafi|operazioni|"
                "secondi|colonne|tabelle|modifiche|valori|formule|caratteri",
                "passaggio|riga|cella|pagina|campo|parola|versione|coppia|voce|documento|commento|paragrafo|operazione|"
                "secondo|colonna|tabella|modifica|valore|formula|carattere"}},
        {"es", {"pasajes|líneas|celdas|páginas|campos|palabras|versiones|pares|entradas|documentos|comentarios|párrafos|"
                "pasos|segundos|columnas|tablas|cambios|valores|fórmulas|caracteres|filas|fragmentos",
                "pasaje|línea|celda|página|campo|palabra|versión|par|entrada|documento|comentario|párrafo|paso|segundo|"
                "columna|tabla|cambio|valor|fórmula|carácter|fila|fragmento"}},
        {"pt", {"passagens|linhas|células|páginas|campos|palavras|versões|pares|entradas|documentos|comentários|"
                "parágrafos|passos|segundos|colunas|tabelas|alterações|valores|fórmulas|carateres",
                "passagem|linha|célula|página|campo|palavra|versão|par|entrada|documento|comentário|parágrafo|passo|"
                "segundo|coluna|tabela|alteração|valor|fórmula|caráter"}},
    };
    // Texts whose number never is 1, or whose number is a position, not a count.
    const std::set<std::string> ausgenommen = {
        "btn_kette", "drop_fassungen", "hist_log_fertig", "khist_unter", "khist_muster_mehrfach_txt",  // two versions or more
        "btn_stapel",                                          // one pair has btn_stapel_eins
        "doc_changes_capped", "summary_table_omitted",         // only past a limit of many entries
        "xl_grenze_zeilen", "xl_grenze_spalten",               // only past a limit of many rows or columns
        "shell_diag_ok",                                       // the registered entries, always several
        "nachweis_bestanden",                                  // the characters of a whole document
        "xl_move_note", "warn_scan_upside_down_old", "warn_scan_upside_down_new",  // a row or page number
        "komm_zusammen", "verify_ausgabe_ungebunden", "warn_docx_offene_aenderungen"};
    // The number must not be the end of a longer number or word: in "11 Zeilen" or "2.1 Zeilen"
    // the final 1 does not count as a one.
    const auto satzgrenze = std::string("(^|[^\\w.,])");
    for (const auto& [code, n] : nomen) {
        const auto texts = nlohmann::json::parse(testing::read_file(testing::source_dir() / "i18n" / (code + ".json")));
        // The noun right after the number, or after one word between (an adjective); a noun in
        // that place is the counted one.
        const std::string ende = ")(?=[\\s.,;:)]|$)";
        // Finds 1 followed by a plural noun, such as "1 neue Zeilen"; the next expression finds 2
        // followed by a singular noun. Group 1 is the character before the number, group 2 the
        // optional word between with its blank, group 3 the noun.
        const std::regex eins(satzgrenze + "1 ([^\\s\\d(]+ )?(" + n.mehrzahl + ende);
        const std::regex zwei(satzgrenze + "2 ([^\\s\\d(]+ )?(" + n.einzahl + ende);
        // The trailing blank belongs to the pattern because group 2 captures the word together
        // with the blank behind it.
        const std::regex nomen_allein("^(" + n.mehrzahl + "|" + n.einzahl + ") $");
        // Matches a noun with a bracketed or slashed ending after 1 or 2, such as "2 Tabelle(n)"
        // or "1 passaggio/i".
        const std::regex vorbehalt(satzgrenze + "[12] (\\S+ )?\\S+(\\((n|e|en|s|x|es)\\)|/[ie]\\b)");
        for (const auto& [key, value] : texts.items()) {
            if (ausgenommen.count(key)) continue;
            const auto names = placeholders_of(value.get<std::string>());
            if (names.empty()) continue;
            for (const std::int64_t zahl : {1, 2}) {
                std::vector<TrArg> values;
                // Each placeholder gets the number, also one that normally holds a name or a file,
                // so the sentence needs no knowledge of which field is the count.
                for (const auto& name : names) values.emplace_back(name, zahl);
                const std::string filled = tr(key, code, values);
                const std::regex& muster = zahl == 1 ? eins : zwei;
                for (auto t = std::sregex_iterator(filled.begin(), filled.end(), muster); t != std::sregex_iterator(); ++t)
                    EXPECT_TRUE(std::regex_match((*t)[2].str(), nomen_allein)) << code << " " << key << ": " << filled;
                EXPECT_FALSE(std::regex_search(filled, vorbehalt)) << code << " " << key << ": " << filled;
            }
        }
    }
}

// Words that must not stand in a text: each row is a mistranslation once delivered.
TEST(TranslationFiles, TermsThatMisnameTheirSubjectStayOut) {
    struct Row {
        const char* code;
        // Every word of a row is checked against every key of that row, so keys and words that do
        // not belong together need separate rows, as the two Croatian ones do.
        std::vector<const char*> keys;
        std::vector<const char*> words;
    };
    // The spelling-only change kind covers punctuation and spacing as well: a label that names
    // letter case alone mislabels a punctuation change that alters the meaning.
    const std::vector<const char*> kind = {"kind_schreibweise"};
    // The scanned original is the source document, not a template.
    const std::vector<const char*> scan = {"kind_unlesbar", "nachweis_unlesbar", "kette_abl_scan", "kette_grundsatz"};
    // Polish addresses the user formally throughout: no second person singular.
    const std::vector<const char*> polish_informal = {"chcesz", "Używasz", "umieścisz"};
    const std::vector<Row> rows = {
        {"fr", kind, {"casse"}},
        {"it", kind, {"maiuscole"}},
        {"es", kind, {"mayúsculas"}},
        {"pt", kind, {"maiúsculas"}},
        {"nl", kind, {"Hoofdletter"}},
        {"pl", kind, {"wielkości liter"}},
        {"tr", kind, {"Büyük/küçük"}},
        {"hr", kind, {"velikih i malih"}},
        {"hr", scan, {"predlož"}},
    };
    for (const Row& row : rows) {
        const auto file = testing::source_dir() / "i18n" / (std::string(row.code) + ".json");
        const auto texts = nlohmann::json::parse(testing::read_file(file));
        for (const char* key : row.keys)
            for (const char* word : row.words)
                EXPECT_EQ(texts.at(key).get<std::string>().find(word), std::string::npos) << row.code << ": " << key;
    }
    const auto polish = nlohmann::json::parse(testing::read_file(testing::source_dir() / "i18n/pl.json"));
    // These forms are searched in all Polish texts instead of a few keys, because the form of
    // address has to be the same everywhere.
    for (const auto& [key, text] : polish.items())
        for (const char* word : polish_informal)
            EXPECT_EQ(text.get<std::string>().find(word), std::string::npos) << "pl: " << key;
}

TEST(TranslationFiles, ProgramTableIsTheDeliveredFiles) {
    const auto& list = key_list();
    // Compares the order as well as the content, so the table in the program has to follow the key
    // list exactly.
    EXPECT_EQ(S().keys(), list.keys);
    std::vector<std::string> codes;
    for (const auto& file : language_files()) codes.push_back(file.stem().string());
    std::vector<std::string> embedded = S().languages();
    // The table lists its languages in an order of its own, while the file codes are sorted;
    // sorting both sides compares the content alone.
    std::sort(embedded.begin(), embedded.end());
    EXPECT_EQ(embedded, codes);
    for (const auto& file : language_files()) {
        const std::string code = file.stem().string();
        const auto texts = nlohmann::json::parse(testing::read_file(file));
        // The key lists were compared above, so going through the members of each file covers the
        // texts of the table for that language.
        for (const auto& [key, text] : texts.items())
            EXPECT_EQ(S().texts(key).at(code), text.get<std::string>()) << code << ": " << key;
    }
}

TEST(TranslationFiles, DeliveredLanguagesLackNothing) {
    const auto missing = missing_translations();
    for (const auto& code : S().languages()) {
        auto it = missing.find(code);
        // The streamed message is evaluated on failure alone, that is when the iterator points to
        // an entry, so reading it->second does not touch the end iterator.
        EXPECT_TRUE(it == missing.end()) << code << ": " << it->second.size() << " keys missing, first "
                                         << it->second.front();
    }
}

TEST(TranslationFiles, CompleteTableWarnsNothingInDebug) {
    if (S().languages().size() < LANGUAGES.size()) SEMVORA_SKIP_ALLOWED() << "not all ten languages delivered yet";
    DebugEnv env("1");
    bool called = false;
    // Called without a table, this overload checks the program's own one; with all ten languages
    // present, even debug mode has nothing to report.
    EXPECT_TRUE(warn_if_incomplete([&](const std::string&) { called = true; }).empty());
    EXPECT_FALSE(called);
}

TEST(TranslationTable, TrailingKeysStandLastInTheirOwnOrder) {
    // German has label2 before label1, but the trailing list decides their order at the end. The
    // key c is known from English alone and follows the German keys, and "not_there" occurs in no
    // file and adds nothing.
    const auto table = TranslationTable::from_json({{"de", R"({"a": "1", "label2": "2", "b": "3", "label1": "4"})"},
                                                    {"en", R"({"c": "5", "label1": "6"})"}},
                                                   {"label1", "label2", "not_there"});
    const std::vector<std::string> expected{"a", "b", "c", "label1", "label2"};
    EXPECT_EQ(table.keys(), expected);
    EXPECT_EQ(table.texts("label1").at("en"), "6");
}

// A language file is read member by member: the keys, their order and their texts are those of
// the file parsed as an ordered JSON object (a name given twice keeps its first place and its
// last value; members that are no strings are passed over), and what does not parse or is no
// object fails as parsing it does.
TEST(TranslationTable, ReadsAFileAsItsParsedObject) {
    // In the first text a ends as "3" and c, first an object, ends as the string "5", while b, e
    // and f are no strings, which leaves a, c, g. In the second text the last value of a is an
    // object, so no key remains. The third starts with a byte order mark.
    const std::vector<std::string> dateien = {
        R"({"a": "1", "b": 2, "c": {"d": "x"}, "a": "3", "e": ["y"], "f": null, "g": "4", "c": "5"})",
        R"({"a": "1", "a": {"b": "2"}})",
        "\xEF\xBB\xBF{\"a\": \"\\u00e4\"}",
        R"({})",
    };
    for (const std::string& datei : dateien) {
        SCOPED_TRACE(datei);
        std::vector<std::string> schluessel;
        std::map<std::string, std::string> texte;
        // Kept in a named variable because items() refers to the object; looping over the items of
        // a temporary would read it after its end.
        const auto geparst = nlohmann::ordered_json::parse(datei);
        for (const auto& [k, v] : geparst.items())
            if (v.is_string()) schluessel.push_back(k), texte[k] = v.get<std::string>();
        const auto table = TranslationTable::from_json({{"de", datei}});
        EXPECT_EQ(table.keys(), schluessel);
        for (const auto& [k, t] : texte) EXPECT_EQ(table.texts(k).at("de"), t);
    }
    // The first and the last do not parse, because of a trailing comma and of text behind the
    // object. The other two are valid JSON but not an object, so the expected message comes from
    // two different places.
    for (const char* falsch : {R"({"a": "1",})", R"(["a"])", R"("a")", R"({"a": "1"} x)"}) {
        SCOPED_TRACE(falsch);
        std::string erwartet;
        try {
            const auto doc = nlohmann::ordered_json::parse(falsch);
            // Reached when the plain parser accepts the text. The table then has to refuse it with
            // this exact message, including the prefix that the JSON library puts before its type
            // errors.
            erwartet = "[json.exception.type_error.302] language file is not an object";
        } catch (const nlohmann::json::exception& e) {
            erwartet = e.what();
        }
        try {
            (void)TranslationTable::from_json({{"de", falsch}});
            // Reached when from_json accepts the text; without this line a missing exception would
            // let the test pass.
            ADD_FAILURE() << "no failure";
        } catch (const nlohmann::json::exception& e) {
            EXPECT_EQ(e.what(), erwartet);
        }
    }
}

}  // namespace
}  // namespace quarvel

/*
 * Checks how text is cut into tokens and folded into comparison keys, first on hand-picked
 * examples, then against answers computed by Python. The stored and the fresh cases both go
 * through check_case, which recomputes one JSON record's answers and returns the names of the
 * functions that disagree, or an empty string when all match. Answers are matched by position, so
 * the option sets and the language list must keep the order used when the records were generated.
 */
#include "quarvel/engine/tokens.hpp"

#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "tests/engine/json_cases.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::engine {
namespace {

using nlohmann::json;

TEST(Tokens, CuttingAndFolding) {
    // Tab and no-break space form one run and stay a single token. Quotes and the comma are cut
    // off, while the apostrophe and the final full stop remain in "ging's.".
    EXPECT_EQ(tokenize(U"Er sagte „ja“, dann\t\u00A0ging's."),
              (std::vector<std::u32string>{U"Er", U" ", U"sagte", U" ", U"„", U"ja", U"“", U",", U" ", U"dann",
                                           U"\t\u00A0", U"ging's."}));
    EXPECT_TRUE(tokenize(U"").empty());
    // Folding can change the length: the ligature counts as one character, so five characters
    // become six. Offsets into folded text therefore do not fit the original.
    EXPECT_EQ(zeichen_falten(U"\uFB01nden").size(), 6u);
    EXPECT_EQ(zeichen_falten(U"Ver\u00ADtrag"), U"Vertrag");
    EXPECT_EQ(zeichen_falten(U"\u2018a\u2019 \u2013 \u2026"), U"\"a\" - ...");
    EXPECT_TRUE(zeichenvarianten(U"\u2022 Punkt"));
    EXPECT_FALSE(zeichenvarianten(U"\"plain\" - text"));
}

TEST(Tokens, TokenKeys) {
    CompareOptions o;
    EXPECT_EQ(_norm_token(U"\u201D", o), U"\"");
    CompareOptions streng = o;
    streng.zeichen_streng = true;
    EXPECT_EQ(_norm_token(U"\u201D", streng), U"\u201D");
    CompareOptions mehrfach = o;
    mehrfach.ignore_multiple_spaces = false;
    // When multiple spaces matter, a run containing a tab shrinks to one tab, but a run of plain
    // spaces keeps its length.
    EXPECT_EQ(_norm_token(U"  \t ", mehrfach), U"\t");
    EXPECT_EQ(_norm_token(U"   ", mehrfach), U"   ");
    EXPECT_EQ(_norm_token(U"   ", o), U" ");
    // The paragraph separator keeps its own key; folded to a blank, it would match an ordinary
    // space.
    EXPECT_EQ(_norm_token(U"\u2029", o), U"\u2029");
    CompareOptions satz = o;
    satz.ignore_punctuation = true;
    // Dropping punctuation must not leave this sign with an empty key, whereas "Abs." loses only
    // its full stop.
    EXPECT_EQ(_norm_token(U"§", satz), U"§");
    EXPECT_EQ(_norm_token(U"Abs.", satz), U"Abs");
    EXPECT_TRUE(_ist_fuellzeichen(U" \u00A0"));
    EXPECT_FALSE(_ist_fuellzeichen(U" \t"));
    EXPECT_FALSE(_ist_fuellzeichen(U"\u2029"));
    // A bare "all characters are blanks" test would accept the empty string, so this case is
    // pinned separately.
    EXPECT_FALSE(_ist_fuellzeichen(U""));
}

TEST(Tokens, RecognitionKeys) {
    // A capital B inside the word is read as a misrecognised ß and becomes "ss". This holds for
    // German and for no language given, but not for Italian.
    EXPECT_EQ(_ocr_fold(U"StraBe", "de"), U"strasse");
    EXPECT_EQ(_ocr_fold(U"StraBe"), U"strasse");
    EXPECT_EQ(_ocr_fold(U"StraBe", "it"), U"strabe");
    // "ii" counts as a misread ü, which then loses its dots: "Gebiihr" becomes "gebuhr".
    EXPECT_EQ(_ocr_fold(U"Gebiihr", "de"), U"gebuhr");
    EXPECT_EQ(_ocr_fold(U"\u00B2 \uFF11 \u017Fo \u00C6r\u00F8", "en"), U"2 1 so aero");
}

TEST(Tokens, OutlineMarks) {
    EXPECT_FALSE(_is_enum_token(U"3"));
    EXPECT_TRUE(_is_enum_token(U"(iv)"));
    EXPECT_TRUE(_is_enum_token(U" 3. "));
    EXPECT_TRUE(_allein_gliederungsangabe(U"", U" 7. "));
    EXPECT_TRUE(_allein_gliederungsangabe(U"§§", U""));
    // Digits follow the full stop here, so this is a grouped number and no outline mark.
    EXPECT_FALSE(_allein_gliederungsangabe(U"", U"1.000"));
    EXPECT_FALSE(_allein_gliederungsangabe(U"b)", U"c)"));
    EXPECT_TRUE(_nur_verklebte_gliederungsnummer(U"§ 7 Organe", U"Organe"));
    EXPECT_TRUE(_nur_verklebte_gliederungsnummer(U"Organe", U"7Organe"));
    // The number must be on one side only; two different numbers are a real change.
    EXPECT_FALSE(_nur_verklebte_gliederungsnummer(U"7 Organe", U"8 Organe"));
    EXPECT_FALSE(_nur_verklebte_gliederungsnummer(U"2024 Organe", U"Organe"));
}

TEST(Tokens, NumberingOnlyFormatChange) {
    ParaFormat alt;
    alt.list_id = 1;
    alt.list_level = 0;
    ParaFormat neu = alt;
    EXPECT_FALSE(_differs_only_in_numbering(alt, neu));
    neu.list_level = 1;
    // The differing source does not count as a format difference, so the result is still true.
    neu.quelle = "pdf";
    EXPECT_TRUE(_differs_only_in_numbering(alt, neu));
    neu.bold = true;
    EXPECT_FALSE(_differs_only_in_numbering(alt, neu));
}

// --- differential cases answered by Python ----------------------------------------------------

std::u32string u32(const json& s) { return text::from_utf8(s.get<std::string>()); }

json utf8_list(const std::vector<std::u32string>& list) {
    // Starting from an explicit array makes an empty list equal to [] in the record; a default
    // json value would be null.
    json out = json::array();
    for (const auto& t : list) out.push_back(text::to_utf8(t));
    return out;
}

// The option sets of tools/textfold_cases.py, in its order.
std::vector<CompareOptions> option_sets() {
    // Set 0 keeps the defaults, and set k is checked against entry k of the record's "norm" list.
    std::vector<CompareOptions> out(8);
    out[1].zeichen_streng = true;
    out[2].ignore_case = true;
    out[3].ignore_punctuation = true;
    out[4].ignore_multiple_spaces = false;
    out[5].ocr_tolerant = true;
    out[6].ocr_tolerant = true;
    out[6].ocr_lang = "it";
    out[7].ignore_case = out[7].ignore_punctuation = out[7].ocr_tolerant = true;
    out[7].ocr_lang = "de-CH";
    return out;
}

std::string check_case(const json& c) {
    std::ostringstream fault;
    const std::u32string s = u32(c["s"]);
    const auto tokens = tokenize(s);
    if (utf8_list(tokens) != c["tokens"]) fault << "tokens; ";
    if (text::to_utf8(zeichen_falten(s)) != c["falten"]) fault << "zeichen_falten; ";
    if (zeichenvarianten(s) != c["varianten"].get<bool>()) fault << "zeichenvarianten; ";
    const char* langs[] = {"", "de-AT", "it", "en"};
    for (int k = 0; k < 4; ++k)
        if (text::to_utf8(_ocr_fold(s, langs[k])) != c["ocr"][k]) fault << "_ocr_fold " << langs[k] << "; ";
    // Both bounds are needed: the record may list fewer entries than there are tokens, and
    // indexing a const json array past its end is undefined.
    for (std::size_t t = 0; t < tokens.size() && t < c["fuell"].size(); ++t)
        if (_ist_fuellzeichen(tokens[t]) != c["fuell"][t].get<bool>()) fault << "_ist_fuellzeichen " << t << "; ";
    const auto options = option_sets();
    for (std::size_t k = 0; k < options.size(); ++k) {
        std::vector<std::u32string> keys;
        for (const auto& t : tokens) keys.push_back(_norm_token(t, options[k]));
        if (utf8_list(keys) != c["norm"][k]) fault << "_norm_token options " << k << "; ";
    }
    if (_is_enum_token(s) != c["enum"].get<bool>()) fault << "_is_enum_token; ";
    const std::u32string other = u32(c["other"]);
    const std::u32string tail = u32(c["tail"]);
    const bool allein[] = {_allein_gliederungsangabe(s, U""), _allein_gliederungsangabe(U"", s),
                           _allein_gliederungsangabe(s, other)};
    // Both argument orders are asked because the number may stand on either side.
    const bool verklebt[] = {_nur_verklebte_gliederungsnummer(s, tail), _nur_verklebte_gliederungsnummer(tail, s),
                             _nur_verklebte_gliederungsnummer(s, other)};
    for (int k = 0; k < 3; ++k) {
        if (allein[k] != c["allein"][k].get<bool>()) fault << "_allein_gliederungsangabe " << k << "; ";
        if (verklebt[k] != c["verklebt"][k].get<bool>()) fault << "_nur_verklebte_gliederungsnummer " << k << "; ";
    }
    return fault.str();
}

TEST(Tokens, AgreesWithTheGoldenPythonCases) {
    // The minimum count keeps an empty or truncated fixture from passing unnoticed.
    EXPECT_GE(testing::check_json_lines(testing::source_dir() / "tests/fixtures/engine/textfold_golden.jsonl",
                                        check_case),
              400);
}

// SEMVORA_TEXTFOLD_CASES sets the number of fresh cases (default 2000).
TEST(Tokens, AgreesWithPythonOnFreshSeededCases) {
    testing::check_fresh_cases("textfold_cases.py", "SEMVORA_TEXTFOLD_CASES", 2000, check_case);
}

}  // namespace
}  // namespace quarvel::engine

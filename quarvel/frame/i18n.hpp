// The translation table and its lookup. There is no process-wide current language: every
// function that produces user-visible text takes a language code and passes it to tr.
//
// The table is built into the program: one JSON object per language (key -> text) is embedded
// at build time and parsed once, on first use, into an immutable table that any thread may
// read without a lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "quarvel/base/error.hpp"

namespace quarvel {

// A placeholder value: text as it is, whole numbers as decimal digits, doubles as Python's
// str() writes them ("87.5", "100.0").
using TrValue = std::variant<std::string, std::int64_t, double>;

struct TrArg {
    std::string name;
    TrValue value;
    TrArg(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    TrArg(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}
    TrArg(std::string n, std::string_view v) : name(std::move(n)), value(std::string(v)) {}
    template <typename Int, std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>, int> = 0>
    TrArg(std::string n, Int v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
    TrArg(std::string n, double v) : name(std::move(n)), value(v) {}
};

struct Language {
    std::string_view code;
    std::string_view name;  // the language's own name, as the window offers it
};

// The ten languages in the order the window offers them.
inline constexpr std::array<Language, 10> LANGUAGES{{
    {"de", "Deutsch"},
    {"en", "English"},
    {"fr", "Français"},
    {"it", "Italiano"},
    {"es", "Español"},
    {"pt", "Português"},
    {"nl", "Nederlands"},
    {"pl", "Polski"},
    {"tr", "Türkçe"},
    {"hr", "Hrvatski"},
}};

// German is the base language of the table; English is the first fallback.
inline constexpr std::string_view DEFAULT_LANGUAGE = "de";

// The texts of one key: language code -> text.
using TrTexts = std::map<std::string, std::string, std::less<>>;

// The translation table: keys in table order, each with its texts in every language that has
// one. Immutable once built.
class TranslationTable {
public:
    TranslationTable() = default;

    // Builds a table from (language code, JSON object key -> text) pairs, in the given order of
    // languages; a key's position is that of its first appearance, except that the keys of
    // trailing_keys that occur stand last, in that order. Members whose value is not a string
    // are skipped. Throws nlohmann::json::exception when a document is not valid JSON or not an
    // object.
    static TranslationTable from_json(const std::vector<std::pair<std::string, std::string>>& documents,
                                      const std::vector<std::string_view>& trailing_keys = {});

    // The texts of key across languages; an empty map for an unknown key.
    const TrTexts& texts(std::string_view key) const;
    bool contains(std::string_view key) const;
    const std::vector<std::string>& keys() const { return keys_; }
    // The language codes that hold at least one text, in order of first appearance.
    const std::vector<std::string>& languages() const { return languages_; }

private:
    std::vector<std::string> keys_;
    std::vector<std::string> languages_;
    std::unordered_map<std::string, TrTexts> entries_;
};

// The program's table (built on first use, thread-safe). A language file that cannot be parsed
// is left out; the table tests guard the delivered files.
const TranslationTable& S();

// The text of key in lang (UTF-8): falls back to English, then German, then the key itself.
// With values, every {name} is replaced; a placeholder without a value, or any other brace
// form the text cannot be filled with, leaves the whole text unreplaced. Values the text does
// not use are ignored. Never throws.
std::string tr(std::string_view key, std::string_view lang, std::initializer_list<TrArg> values = {});
std::string tr(std::string_view key, std::string_view lang, const std::vector<TrArg>& values);
// A text of the table may be an ICU message that chooses its words by the number, e.g.
// "{n, plural, one {# geänderte Stelle} other {# geänderte Stellen}}": it is filled in the language
// it is written in, by that language's plural rules, with numbers written as that language writes
// them. Every other text is filled as above.
//
// The plural category of n in lang by the language's rules ("zero", "one", "two", "few", "many"
// or "other"), for texts that pick their own words by the number; "other" when the rules cannot
// be had.
std::string plural_kategorie(std::string_view lang, std::int64_t n);
// An error that carries a sentence of the table is said in lang from then on; any other stays
// as it is.
void in_sprache(Uebersetzbar& fehler, std::string_view lang);
// The same lookup in another table (tests, tools).
std::string tr_in(const TranslationTable& table, std::string_view key, std::string_view lang,
                  const std::vector<TrArg>& values);

// Python's str() of a double: the shortest text that reads back to the same value, with ".0"
// on whole numbers and an exponent below 1e-4 and from 1e16 on ("1e-05", "1e+16"); "inf",
// "-inf", "nan". Independent of the process locale.
std::string python_float_text(double value);

// Language code -> keys lacking a non-empty text in that language, in table order. Only keys
// with a German text count; German itself is not checked; languages of LANGUAGES without a
// missing key do not appear.
using MissingTranslations = std::map<std::string, std::vector<std::string>, std::less<>>;
MissingTranslations missing_translations();
MissingTranslations missing_translations(const TranslationTable& table);

// Receives one finished warning line.
using I18nLogger = std::function<void(const std::string&)>;

// Runs the completeness check and returns its result. Only when the result is not empty and
// SEMVORA_DEBUG is exactly "1", writes one warning per language (codes in alphabetical order)
// naming the count and the first 20 missing keys, through logger, or without one to standard
// error under the channel "semvora.i18n". Not written to the diagnostic log.
MissingTranslations warn_if_incomplete(const I18nLogger& logger = {});
MissingTranslations warn_if_incomplete(const TranslationTable& table, const I18nLogger& logger);

}  // namespace quarvel

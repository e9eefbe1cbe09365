#include "quarvel/frame/i18n.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <unordered_map>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/messagepattern.h>
#include <unicode/msgfmt.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include "quarvel/frame/i18n_nachweis.hpp"
#include "quarvel/frame/i18n_tables.hpp"
#include "quarvel/frame/util.hpp"

namespace quarvel {

namespace {

const TrTexts& no_texts() {
    static const TrTexts empty;
    return empty;
}

TranslationTable build_program_table() {
    std::vector<std::pair<std::string, std::string>> documents;
    for (std::size_t i = 0; i < i18n_tables::FILE_COUNT; ++i) {
        const auto& file = i18n_tables::FILES[i];
        documents.emplace_back(file.code, std::string(reinterpret_cast<const char*>(file.json), file.size));
    }
    const std::vector<std::string_view> trailing(NACHWEIS.begin(), NACHWEIS.end());
    try {
        return TranslationTable::from_json(documents, trailing);
    } catch (const nlohmann::json::exception&) {
        // One broken file must not take the others with it: build language by language.
        std::vector<std::pair<std::string, std::string>> usable;
        for (auto& document : documents) {
            try {
                (void)TranslationTable::from_json({document});
                usable.push_back(std::move(document));
            } catch (const nlohmann::json::exception& e) {
                std::cerr << "semvora.i18n: language file '" << document.first << "' unreadable: " << e.what() << '\n';
            }
        }
        return TranslationTable::from_json(usable, trailing);
    }
}

// The text of an entry in lang, else English, else German, with the language it is in; no text
// when none of them is set.
struct Gewaehlt {
    std::string_view code;
    const std::string* text = nullptr;
};
Gewaehlt pick_text(const TrTexts& texts, std::string_view lang) {
    for (std::string_view code : {lang, std::string_view("en"), std::string_view("de")}) {
        auto it = texts.find(code);
        if (it != texts.end() && !it->second.empty()) return {code, &it->second};
    }
    return {};
}

std::string value_text(const TrValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* whole = std::get_if<std::int64_t>(&value)) return std::to_string(*whole);
    return python_float_text(std::get<double>(value));
}

const TrArg* find_value(const std::vector<TrArg>& values, std::string_view name) {
    for (const auto& value : values)
        if (value.name == name) return &value;
    return nullptr;
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Fills every {name} of text the way Python's str.format(**values) does for plain named
// fields ("{{" and "}}" stand for single braces). Nothing when a name has no value or the
// text holds any other brace form (positional or empty fields, conversions,
// format options, attribute or index access, a lone brace).
std::optional<std::string> fill(std::string_view text, const std::vector<TrArg>& values) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '}') {
            if (i + 1 < text.size() && text[i + 1] == '}') {
                out += '}';
                ++i;
                continue;
            }
            return std::nullopt;
        }
        if (c != '{') {
            out += c;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        const std::size_t close = text.find('}', i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view name = text.substr(i + 1, close - i - 1);
        if (name.empty() || !std::all_of(name.begin(), name.end(), is_name_char) ||
            (name.front() >= '0' && name.front() <= '9'))
            return std::nullopt;
        const TrArg* value = find_value(values, name);
        if (value == nullptr) return std::nullopt;
        out += value_text(value->value);
        i = close;
    }
    return out;
}

// The whole number a text spells in decimal digits, or nothing.
std::optional<std::int64_t> ganzzahl(const std::string& t) {
    std::int64_t n = 0;
    const auto [ende, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (t.empty() || ec != std::errc() || ende != t.data() + t.size()) return std::nullopt;
    return n;
}

// Fills a text written as an ICU message ("{n, plural, one {# Stelle} other {# Stellen}}") in the
// language it is written in: the language's plural rules choose the form, and numbers are written
// as the language writes them. Nothing when the text is no such message or cannot be formatted.
std::optional<std::string> icu_fill(std::string_view text, std::string_view code, const std::vector<TrArg>& values) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::MessageFormat format(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
                                    icu::Locale(std::string(code).c_str()), status);
    if (U_FAILURE(status)) return std::nullopt;
    // A value missing leaves the text unfilled, as with a plain text.
    const icu::MessagePattern pattern(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
                                      nullptr, status);
    if (U_FAILURE(status)) return std::nullopt;
    for (int32_t i = 0; i < pattern.countParts(); ++i) {
        if (pattern.getPartType(i) != UMSGPAT_PART_TYPE_ARG_NAME) continue;
        const icu::MessagePattern::Part& part = pattern.getPart(i);
        std::string name;
        pattern.getPatternString().tempSubString(part.getIndex(), part.getLength()).toUTF8String(name);
        if (std::none_of(values.begin(), values.end(), [&](const TrArg& v) { return v.name == name; })) return std::nullopt;
    }
    std::vector<icu::UnicodeString> names;
    std::vector<icu::Formattable> arguments;
    for (const TrArg& value : values) {
        names.push_back(icu::UnicodeString::fromUTF8(value.name));
        if (const auto* whole = std::get_if<std::int64_t>(&value.value))
            arguments.emplace_back(static_cast<int64_t>(*whole));
        else if (const auto* number = std::get_if<double>(&value.value))
            arguments.emplace_back(*number);
        else if (const std::string& t = std::get<std::string>(value.value); ganzzahl(t))
            arguments.emplace_back(static_cast<int64_t>(*ganzzahl(t)));  // a count handed over as its digits
        else
            arguments.emplace_back(icu::UnicodeString::fromUTF8(t));
    }
    icu::UnicodeString filled;
    format.format(names.data(), arguments.data(), static_cast<int32_t>(arguments.size()), filled, status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    filled.toUTF8String(out);
    return out;
}

// The members of a language file's top-level object whose values are strings, in file order,
// read without building the document: a member named twice keeps its first place and its last
// value, as a parsed object does. Malformed JSON throws as parsing does; a file whose top level
// is no object throws type error 302.
class Mitglieder {
public:
    explicit Mitglieder(const std::string& text) {
        nlohmann::json::sax_parse(text, this);
        if (!objekt_) throw nlohmann::json::type_error::create(302, "language file is not an object", nullptr);
    }
    // Name and value; no value where the member holds something else than a string.
    const std::vector<std::pair<std::string, std::optional<std::string>>>& liste() const { return liste_; }

    bool null() { return wert({}); }
    bool boolean(bool) { return wert({}); }
    bool number_integer(nlohmann::json::number_integer_t) { return wert({}); }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return wert({}); }
    bool number_float(nlohmann::json::number_float_t, const std::string&) { return wert({}); }
    bool string(std::string& s) { return wert(std::move(s)); }
    bool binary(nlohmann::json::binary_t&) { return wert({}); }
    bool start_object(std::size_t) {
        if (tiefe_ == 0) objekt_ = true;
        wert({});
        ++tiefe_;
        return true;
    }
    bool end_object() { return --tiefe_, true; }
    bool start_array(std::size_t) {
        wert({});
        ++tiefe_;
        return true;
    }
    bool end_array() { return --tiefe_, true; }
    bool key(std::string& k) {
        if (tiefe_ == 1) schluessel_ = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        if (const auto* p = dynamic_cast<const nlohmann::json::parse_error*>(&e)) throw *p;
        if (const auto* o = dynamic_cast<const nlohmann::json::out_of_range*>(&e)) throw *o;
        throw e;
    }

private:
    // A value at the top level's member depth goes to the member named last.
    bool wert(std::optional<std::string> w) {
        if (tiefe_ != 1 || !objekt_) return true;
        const auto [it, neu] = stelle_.try_emplace(schluessel_, liste_.size());
        if (neu)
            liste_.emplace_back(schluessel_, std::move(w));
        else
            liste_[it->second].second = std::move(w);
        return true;
    }

    int tiefe_ = 0;
    bool objekt_ = false;
    std::string schluessel_;
    std::vector<std::pair<std::string, std::optional<std::string>>> liste_;
    std::unordered_map<std::string, std::size_t> stelle_;
};

}  // namespace

TranslationTable TranslationTable::from_json(const std::vector<std::pair<std::string, std::string>>& documents,
                                             const std::vector<std::string_view>& trailing_keys) {
    TranslationTable table;
    std::vector<std::string> order;
    for (const auto& [code, text] : documents) {
        bool any = false;
        const Mitglieder mitglieder(text);
        for (const auto& [key, value] : mitglieder.liste()) {
            if (!value) continue;
            auto [entry, inserted] = table.entries_.try_emplace(key);
            if (inserted) order.push_back(key);
            entry->second[code] = *value;
            any = true;
        }
        if (any && std::find(table.languages_.begin(), table.languages_.end(), code) == table.languages_.end())
            table.languages_.push_back(code);
    }
    for (auto& key : order)
        if (std::find(trailing_keys.begin(), trailing_keys.end(), key) == trailing_keys.end())
            table.keys_.push_back(std::move(key));
    for (std::string_view key : trailing_keys)
        if (table.entries_.count(std::string(key)) != 0) table.keys_.emplace_back(key);
    return table;
}

const TrTexts& TranslationTable::texts(std::string_view key) const {
    auto it = entries_.find(std::string(key));
    return it == entries_.end() ? no_texts() : it->second;
}

bool TranslationTable::contains(std::string_view key) const {
    return entries_.count(std::string(key)) != 0;
}

const TranslationTable& S() {
    static const TranslationTable table = build_program_table();
    return table;
}

std::string tr_in(const TranslationTable& table, std::string_view key, std::string_view lang,
                  const std::vector<TrArg>& values) {
    try {
        const Gewaehlt text = pick_text(table.texts(key), lang);
        const std::string_view chosen = text.text != nullptr ? std::string_view(*text.text) : key;
        if (values.empty()) return std::string(chosen);
        if (auto filled = fill(chosen, values)) return std::move(*filled);
        if (text.text != nullptr && chosen.find(", plural,") != std::string_view::npos)
            if (auto filled = icu_fill(chosen, text.code, values)) return std::move(*filled);
        return std::string(chosen);
    } catch (...) {
        // Only allocation can fail here; the key itself is the last thing left to show.
        return std::string(key);
    }
}

std::string tr(std::string_view key, std::string_view lang, const std::vector<TrArg>& values) {
    return tr_in(S(), key, lang, values);
}

std::string tr(std::string_view key, std::string_view lang, std::initializer_list<TrArg> values) {
    return tr_in(S(), key, lang, std::vector<TrArg>(values));
}

std::string plural_kategorie(std::string_view lang, std::int64_t n) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::PluralRules> regeln(
        icu::PluralRules::forLocale(icu::Locale(std::string(lang.empty() ? DEFAULT_LANGUAGE : lang).c_str()), status));
    if (U_FAILURE(status) || !regeln) return "other";
    std::string kategorie;
    regeln->select(static_cast<double>(n)).toUTF8String(kategorie);
    return kategorie;
}

void in_sprache(Uebersetzbar& fehler, std::string_view lang) {
    const Meldung* satz = fehler.satz();
    if (!satz) return;
    std::vector<TrArg> werte;
    // The system's reason, where one was given in its English words, in the program's.
    for (const auto& [name, wert] : satz->werte) werte.emplace_back(name, systemgrund(wert, lang).value_or(wert));
    fehler.sagen(tr(satz->key, lang, werte));
}

std::string python_float_text(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    // Shortest round-trip digits in scientific form, e.g. "-8.75e+01".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));

    std::string sign;
    if (sci.front() == '-') {
        sign = "-";
        sci.remove_prefix(1);
    }
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    const std::string_view exp_text = sci.substr(e + 1);
    std::from_chars(exp_text.data() + (exp_text.front() == '+' ? 1 : 0), exp_text.data() + exp_text.size(), exponent);

    const int point = exponent + 1;  // position of the decimal point relative to the digits
    if (point > -4 && point <= 16) {
        std::string out = sign;
        if (point <= 0) {
            out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
        } else if (static_cast<std::size_t>(point) >= digits.size()) {
            out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
        }
        return out;
    }
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    const int shown = point - 1;
    out += shown < 0 ? "e-" : "e+";
    const std::string magnitude = std::to_string(std::abs(shown));
    if (magnitude.size() < 2) out += '0';
    out += magnitude;
    return out;
}

MissingTranslations missing_translations(const TranslationTable& table) {
    std::vector<const std::string*> base;
    for (const auto& key : table.keys()) {
        const auto& texts = table.texts(key);
        auto de = texts.find(DEFAULT_LANGUAGE);
        if (de != texts.end() && !de->second.empty()) base.push_back(&key);
    }
    MissingTranslations result;
    for (const auto& language : LANGUAGES) {
        if (language.code == DEFAULT_LANGUAGE) continue;
        std::vector<std::string> missing;
        for (const std::string* key : base) {
            const auto& texts = table.texts(*key);
            auto it = texts.find(language.code);
            if (it == texts.end() || it->second.empty()) missing.push_back(*key);
        }
        if (!missing.empty()) result.emplace(std::string(language.code), std::move(missing));
    }
    return result;
}

MissingTranslations missing_translations() {
    return missing_translations(S());
}

MissingTranslations warn_if_incomplete(const TranslationTable& table, const I18nLogger& logger) {
    MissingTranslations result = missing_translations(table);
    const char* debug = std::getenv("SEMVORA_DEBUG");
    if (result.empty() || debug == nullptr || std::string_view(debug) != "1") return result;
    // MissingTranslations is ordered by code, which is the order the warnings are written in.
    for (const auto& [code, keys] : result) {
        std::string first;
        for (std::size_t i = 0; i < keys.size() && i < 20; ++i) {
            if (i > 0) first += ", ";
            first += keys[i];
        }
        const std::string line = "Uebersetzung unvollstaendig fuer '" + code + "': " + std::to_string(keys.size()) +
                                 " fehlende Schluessel (" + first + ")";
        if (logger)
            logger(line);
        else
            std::cerr << "semvora.i18n: WARNING: " << line << '\n';
    }
    return result;
}

MissingTranslations warn_if_incomplete(const I18nLogger& logger) {
    return warn_if_incomplete(S(), logger);
}

}  // namespace quarvel

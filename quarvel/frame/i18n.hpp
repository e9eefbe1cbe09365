// The translation table and its lookup. There is no process-wide current language: every
// function that produces user-visible text takes a language code and passes it to tr.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarvel {

// A placeholder value: text as it is, whole numbers as decimal digits, doubles as Python's
// str() writes them ("87.5", "100.0").
using TrValue = std::variant<std::string, std::int64_t, double>;

struct TrArg {
    std::string name;
    TrValue value;
    TrArg(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    TrArg(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}
    TrArg(std::string n, std::int64_t v) : name(std::move(n)), value(v) {}
    TrArg(std::string n, int v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
    TrArg(std::string n, long v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
    TrArg(std::string n, std::size_t v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
    TrArg(std::string n, double v) : name(std::move(n)), value(v) {}
};

// The text of key in lang (UTF-8): falls back to English, then German, then the key itself.
// With values, every {name} is replaced; a placeholder without a value leaves the text
// unreplaced. Never throws.
std::string tr(std::string_view key, std::string_view lang, std::initializer_list<TrArg> values = {});
std::string tr(std::string_view key, std::string_view lang, const std::vector<TrArg>& values);

}  // namespace quarvel

// The language files of the translation table, embedded at build time (generated source).
#pragma once

#include <cstddef>

namespace quarvel::i18n_tables {

struct LanguageFile {
    const char* code;           // "de", "en", ...
    const unsigned char* json;  // the file's bytes, UTF-8, not terminated
    std::size_t size;
};

// German first, then English, then the others by code.
extern const LanguageFile FILES[];
extern const std::size_t FILE_COUNT;

}  // namespace quarvel::i18n_tables

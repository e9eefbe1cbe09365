// Path helpers shared by the frame, the readers and the writers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>

#include "quarvel/base/error.hpp"

namespace quarvel {

// An output file that cannot be written: a filesystem error (callers fall back to another folder
// on it) whose sentence names the file ({f}) and the system's reason ({e}).
class AusgabeFehler : public std::filesystem::filesystem_error, public Uebersetzbar {
public:
    AusgabeFehler(const std::string& message, std::string key, const std::filesystem::path& ziel, std::error_code code)
        : std::filesystem::filesystem_error(message, ziel, code),
          Uebersetzbar(Meldung{std::move(key), {{"f", ziel.string()}, {"e", code.message()}}}) {}
    const char* what() const noexcept override {
        return gesagt() ? gesagt()->c_str() : std::filesystem::filesystem_error::what();
    }
};

// The extension of a path in lower case (Unicode, as Python's str.lower) with its dot; empty
// text when the name has none. A name that only starts with a dot (".docx") has none.
std::string kleine_endung(const std::filesystem::path& path);

// Side files of outputs are named with a prefix, 16 lower-case hexadecimal digits (the writing process's id in
// eight, then eight random ones) and the output's extension, so that a later run recognises what a killed one
// left in an output folder and whose it was (a library writing such a file may append to its name).
inline constexpr std::string_view SEITENDATEI_PRAEFIX = ".semvora_teil_";
// A fresh name for a side file of an output, in the output's folder, as above. Nothing is
// created.
std::filesystem::path seitendateiname(const std::filesystem::path& ziel, std::string_view praefix = SEITENDATEI_PRAEFIX);

// Writes bytes to a new side file of ziel (created exclusively, never through a link), flushes
// it to disk (not with auf_platte false: for a file that is only a step of a run, which a later
// step copies or replaces) and moves it over ziel, so that a link under the name is replaced,
// never followed. A failure leaves ziel untouched and removes the side file; it is raised as
// AusgabeFehler carrying the system's error code.
void datei_ersetzen(const std::filesystem::path& ziel, std::string_view bytes, bool auf_platte = true);

// Writes bytes to a file that does not exist yet, created exclusively and owner-only, never
// through a link: an existing file (or link) under the name is left as it is and the call throws
// std::system_error (EEXIST). A partly written file is removed before a write failure passes on.
void neue_datei_schreiben(const std::filesystem::path& ziel, std::string_view bytes);

// The whole content of a file; a file that cannot be opened or read throws
// std::filesystem::filesystem_error.
std::string datei_einlesen(const std::filesystem::path& pfad);

// What tells a file's version apart for a cache: its absolute path (lexically normal), its
// modification time in nanoseconds and its size; nothing when its status cannot be read.
using Dateistand = std::tuple<std::string, long long, std::uintmax_t>;
std::optional<Dateistand> dateistand(const std::filesystem::path& path);

}  // namespace quarvel

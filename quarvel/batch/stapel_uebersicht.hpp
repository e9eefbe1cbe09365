// The overview workbook of a folder batch: one row per pair with its similarity, the number of
// changed passages and their split by kind, a link to the pair's report and the pair's failure or
// pairing note; below the table the files that found no partner. Failed rows are light red, rows
// without any change light green.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/batch/stapel_lauf.hpp"

namespace quarvel::batch {

// The seven change kinds with a column of their own, in column order.
inline constexpr std::string_view ARTEN[] = {"ins", "del", "repl", "move", "format", "stylechange", "numbering"};

// Writes the overview to pfad (replacing a file there) and returns pfad. Missing brand images and
// a failed link, filter or page setup leave those parts out; a failure to save raises.
std::filesystem::path build_stapel_uebersicht(const std::filesystem::path& pfad, const std::vector<StapelEintrag>& eintraege,
                                              std::string_view lang = "de",
                                              const std::vector<std::filesystem::path>& nur_alt = {},
                                              const std::vector<std::filesystem::path>& nur_neu = {},
                                              const std::string& ordner_alt = {}, const std::string& ordner_neu = {});

// The overview of a run in the target folder: written to a side file that then replaces
// "Semvora Stapelvergleich.xlsx"; when that file cannot be replaced (it is open elsewhere), the
// overview takes the first free numbered name. Returns the path written.
std::filesystem::path stapel_uebersicht_ablegen(const std::filesystem::path& ziel, const std::vector<StapelEintrag>& eintraege,
                                                std::string_view lang, const std::vector<std::filesystem::path>& nur_alt,
                                                const std::vector<std::filesystem::path>& nur_neu,
                                                const std::string& ordner_alt, const std::string& ordner_neu);

// The link target of a report: "file://" and the absolute path with slashes (a drive path gets a
// slash before it), every byte outside letters, digits, "-._~/:" percent-encoded, so that names
// with "#", "%" or blanks open.
std::string datei_uri(const std::filesystem::path& pfad);

}  // namespace quarvel::batch

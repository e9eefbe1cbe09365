// Which files a run over several documents takes, and the date a file's name carries. The
// version history orders its versions with these; the folder batch collects and pairs with them.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quarvel::batch {

// True for an existing regular file (links followed) whose lower-cased extension is one the
// document reader accepts (reading::SUPPORTED_EXTENSIONS). Never throws.
bool ist_dokument(const std::filesystem::path& pfad);

// A calendar date as read from a name. The day is not checked against the month's length.
struct Datum {
    int jahr = 0;
    int monat = 0;
    int tag = 0;
    friend auto operator<=>(const Datum&, const Datum&) = default;
};

// The date in a file name (base name with extension, UTF-8). First the year-first form anywhere
// in the name ("20" and two digits, an optional separator ".", "_" or "-", two digits for the
// month, an optional separator, two digits for the day: "20230512", "2023-05-12"); only its
// first occurrence counts. Failing that, the day-first form at a word start (1-2 digits, a
// separator, 1-2 digits, a separator, and a year of "20" and two digits or any two digits, 2000
// added, followed by a word end: "01.03.2024", "12.05.23"); again only the first occurrence.
// Nothing when neither gives a month of 1..12 and a day of 1..31; years before 2000 are never
// recognised, and "Vertrag_12.05.2023" has none (the underscore joins the date to the word).
std::optional<Datum> _datum_aus_name(std::string_view name);

}  // namespace quarvel::batch

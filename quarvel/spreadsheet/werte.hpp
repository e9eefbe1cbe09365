// Cell values, display texts and format signatures, formed alike by every workbook reader.
//
// Each raw value becomes two texts: the comparison key (Cell::value), which must not depend on
// the number format, and the display text (Cell::disp). A date is compared as the serial number
// the spreadsheet stores for it (days since 30 December 1899 plus the elapsed part of the day),
// so that a mere change of number format is no change of value; the format change shows through
// the format signature instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::spreadsheet {

// Put in front of the key of a text that reads like a number, so that the text 12 and the
// number 12 differ. Never part of a display text.
inline constexpr char32_t TEXTMARKE = U'\u0001';

// A date, date-time or time of day.
struct Zeitpunkt {
    enum class Art { Datum, DatumZeit, Zeit };
    Art art = Art::DatumZeit;
    std::int64_t tage = 0;           // days since 30 December 1899 (0 for a time)
    std::int64_t mikrosekunden = 0;  // elapsed part of the day, 0 to 86399999999
    friend bool operator==(const Zeitpunkt&, const Zeitpunkt&) = default;

    // The calendar date (proleptic Gregorian); nothing when the year is outside 1 to 9999.
    static std::optional<Zeitpunkt> aus_datum(int jahr, int monat, int tag, std::int64_t mikrosekunden = 0,
                                              Art art = Art::DatumZeit);
    // A serial number of a workbook as the spreadsheet shows it: a value from 0 to below 1 is a
    // time of day; in the 1900 system the serials 1 to 59 lie one day later than their count
    // (the system counts a 29 February 1900), so that they name the calendar day the
    // spreadsheet shows; the 1904 system counts from 1 January 1904. Milliseconds are rounded.
    // Nothing outside the years 1 to 9999.
    static std::optional<Zeitpunkt> aus_seriennummer(double serial, bool system1904);
};

// The raw value of a cell as a reader gives it: nothing, a boolean, an integer, a real number,
// a date or time, or a text (error values such as #DIV/0! come as text).
using Rohwert = std::variant<std::monostate, bool, std::int64_t, double, Zeitpunkt, std::u32string>;

// The report language: two lower-case letters or empty, process-wide. Set by the comparison
// around its reading; every other reading happens without one. One comparison at a time.
void anzeigesprache_setzen(std::string_view sprache);
const std::string& anzeigesprache();

// A real number as stable text: a whole number as its integer digits, any other with 10
// decimal places less trailing zeros and a trailing point.
std::u32string _zahltext(double x);
// x rounded to `stellen` decimal places, exact halves of the stored binary value to the even
// digit (as the spreadsheet rounds for display).
double _runden(double x, int stellen);
// The serial number of a date, date-time or time as stable number text (15 March 2023 45000,
// its noon 45000.5, 06:00 0.25).
std::u32string _als_zahl(const Zeitpunkt& z);

// The comparison key of a raw value; rundung >= 0 rounds numbers (not dates) to that many
// decimal places, exact halves of the stored binary value to the even digit.
std::u32string _format_value(const Rohwert& v, int rundung = -1);

// True when the trimmed text reads like a number: at most 40 characters, a digit, an optional
// sign, digits with points, commas, white space, no-break spaces and apostrophes, an optional
// exponent, optional white space and an optional "%" (1.234,50; 12 %; 1e5; +41 44 123 45 67).
bool _sieht_aus_wie_zahl(std::u32string_view t);
// The text without one leading TEXTMARKE.
std::u32string _ohne_marke(std::u32string_view t);

// The date display: "%d.%m.%Y" for a date or a midnight date-time, "%d.%m.%Y %H:%M:%S" for any
// other date-time, "%H:%M:%S" for a time; whatever the report language.
std::u32string _datum_text(const Zeitpunkt& z);

// The display text of a raw value under a number-format text, with the grouping and decimal
// sign of the report language when one is set.
std::u32string _format_display(const Rohwert& v, std::u32string_view fmt);

// A number format taken apart once, for the display of many cells (what _format_display does
// with a format text). The report language is read when a value is shown.
class Zahlformat {
public:
    Zahlformat() = default;  // the General format
    explicit Zahlformat(std::u32string_view fmt);
    std::u32string anzeigen(const Rohwert& v) const;

private:
    bool nach_muster_ = false;  // false: numbers show their comparison key (General and alike)
    bool prozent_ = false;
    int stellen_ = 0;
    bool gruppiert_ = false;
    std::u32string praefix_, suffix_;
};

// A number text (optional "-", digits, optional point and digits) grouped by thousands with the
// signs of the language (fr and pl: U+202F and comma; de it es pt nl tr hr: point and comma;
// any other: comma and point).
std::u32string _gruppieren(std::u32string_view zahl, std::string_view sprache);

// Whether the positive section of a number format shows a date or a time (the test the
// spreadsheet applies to decide that a number is a date): a letter y, m, d, h or s outside
// quoted literals, escapes, padding and bracketed tags other than elapsed-time ones.
bool ist_datumsformat(std::u32string_view fmt);

// A cell's style as the readers give it, for the format signature.
struct Zellstil {
    bool fett = false;
    bool kursiv = false;
    std::string unterstrichen;  // the underline value; empty or "none" for none
    std::string schriftfarbe;   // RGB text of the font colour, empty when none or not RGB
    std::string muster;         // pattern type of the fill, empty when none
    std::string fuellfarbe;     // RGB text of the fill's foreground colour
    std::string ausrichtung;    // horizontal alignment as stored, empty when not set
    std::u32string zahlformat;  // the number-format text
};

// The format signature: the parts b, i, u, c<colour key>, f<colour key>, a<alignment> and
// n<number-format key> that apply, joined by ";" (b;cFF0000;acenter;n0.00); empty for the
// default format.
std::u32string _cell_format_signature(const Zellstil& stil);
// The colour key of an RGB text: trimmed and upper-cased, an 8-digit text loses its alpha
// pair; the key when 6 characters remain and they are not 000000, else empty.
std::string _farbschluessel(std::string_view rgb);
// The number-format key: empty for none, General and Standard; otherwise without locale tags
// ([$-407], but not [$€-407]), spacing and fill pairs (_x, *x), backslashes, quotes and white
// space, lower-cased.
std::u32string _zahlformat_schluessel(std::u32string_view fmt);

// Removes empty rows at the end, then cuts every row to the last column holding a non-empty
// cell in any row. Empty rows and columns before the last filled one stay.
void _trim_grid(std::vector<Zeile>& rows);

// Word comparison of two cell texts: (operation, text) segments with "equal", "delete" and
// "insert", or nothing when a comparison by words makes no sense (an empty text, a text
// without Latin letter, fewer than two words on both sides, similarity below 0.3).
using Segment = std::pair<std::string, std::u32string>;
std::optional<std::vector<Segment>> word_diff(std::u32string_view old, std::u32string_view neu);

}  // namespace quarvel::spreadsheet

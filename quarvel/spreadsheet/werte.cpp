/*
 * Turns raw cell values into two kinds of text and cell styles into comparable keys. The
 * comparison text (_format_value) ignores the number format and the language, while the display
 * text (Zahlformat::anzeigen) follows both. The display language is process-wide state, so
 * anzeigesprache_setzen has to run before the first display text is made. Points in time are kept
 * as days from 1899-12-30 plus microseconds, and enter the comparison as the matching serial
 * number. Text that reads like a number carries TEXTMARKE in the comparison form, and the display
 * path removes it again. Grid trimming and the word-level difference of two texts complete the
 * set.
 */
#include "quarvel/spreadsheet/werte.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"

namespace quarvel::spreadsheet {

namespace {

namespace chr = std::chrono;

// The product, 86,400,000,000, does not fit in 32 bits, hence the LL factors. It is the exclusive
// upper bound for a time of day.
constexpr std::int64_t MIKRO_PRO_TAG = 86400LL * 1000000LL;
// The order counts: Zahlformat takes the first sign of this list that occurs in the format, not
// the one standing furthest left.
constexpr std::array<char32_t, 7> WAEHRUNGEN = {U'€', U'$', U'£', U'¥', U'₣', U'₱', U'₽'};

// Built on first use, so it can be reached from other static initialisers whatever their order.
std::string& sprache_speicher() {
    static std::string sprache;
    return sprache;
}

// With this day zero, serial 61 falls on 1 March 1900. Smaller positive serials need the extra day
// added in aus_seriennummer.
chr::sys_days tag_null() { return chr::sys_days{chr::year{1899} / 12 / 30}; }

// Widens byte by byte, so it is right for pure ASCII input only; a multi-byte UTF-8 character
// would come out as several characters.
std::u32string ascii(std::string_view s) { return std::u32string(s.begin(), s.end()); }

bool ist_ziffer(char32_t c) { return c >= U'0' && c <= U'9'; }

// Python's str.isspace for the characters a number text may hold.
bool ist_leer(char32_t c) { return text::is_space(c); }

// Zeros go only when there is a point: "1.500" becomes "1.5" and "2.000" becomes "2", but "100"
// stays. "-0" becomes "0", so a tiny negative value that rounds to zero equals a real zero.
std::u32string ohne_null_schwanz(std::string s) {
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s.empty() || s == "-0") return U"0";
    return ascii(s);
}

// Fixed-point text with `stellen` decimals, rounded correctly from the exact binary value
// (exact halves to the even digit), independent of the process locale.
std::string festkomma(double x, int stellen) {
    // The largest double has 309 digits before the point; with sign and point that still leaves 89
    // decimals. If the text does not fit, the result is "0".
    std::array<char, 400> puffer{};
    const auto [ende, fehler] = std::to_chars(puffer.data(), puffer.data() + puffer.size(), x,
                                              std::chars_format::fixed, stellen);
    if (fehler != std::errc{}) return "0";
    return std::string(puffer.data(), ende);
}

}  // namespace

// Rounds by way of the decimal text, so no multiplication by a power of ten adds an error of its
// own. 2.675 is stored slightly below that value and gives 2.67 at two places; the exact half
// 0.125 gives 0.12.
double _runden(double x, int stellen) {
    const std::string s = festkomma(x, stellen);
    double r = 0.0;
    std::from_chars(s.data(), s.data() + s.size(), r);
    return r;
}

namespace {

// The finiteness test is needed because floor(inf) equals inf, which would make infinity a whole
// number.
bool ganz(double x) { return std::isfinite(x) && std::floor(x) == x; }

// Fifteen significant digits hide binary noise: 0.1 + 0.2 gives "0.3". Whole numbers below 1e15
// have at most 15 digits and are written out; from there on the general form switches to an
// exponent, as in "1e+15".
std::u32string realtext(double x) {
    if (ganz(x) && std::fabs(x) < 1e15) return ohne_null_schwanz(festkomma(x, 0));
    std::array<char, 64> puffer{};
    const auto [ende, fehler] = std::to_chars(puffer.data(), puffer.data() + puffer.size(), x,
                                              std::chars_format::general, 15);
    std::string s = fehler == std::errc{} ? std::string(puffer.data(), ende) : std::string("0");
    // Exponent forms must bypass the zero stripping, which would turn "1.5e+20" into "1.5e+2".
    if (s.find('e') != std::string::npos || s == "inf" || s == "-inf" || s == "nan") return ascii(s);
    return ohne_null_schwanz(std::move(s));
}

// A bool yields nothing here, as do dates and text, so a truth value is not run through a number
// pattern.
std::optional<double> als_zahl_roh(const Rohwert& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
}

// Keeps the last two digits of a non-negative number; larger values lose their front, so a year
// has to be passed in two halves.
std::u32string zwei(int n) {
    std::u32string s;
    s.push_back(U'0' + static_cast<char32_t>((n / 10) % 10));
    s.push_back(U'0' + static_cast<char32_t>(n % 10));
    return s;
}

// Fractions of a second are cut, not rounded: 23:59:59.999 stays 23:59:59 and cannot spill into a
// 24th hour.
std::u32string uhrzeit(std::int64_t mikro) {
    const std::int64_t sekunden = mikro / 1000000;
    return zwei(static_cast<int>(sekunden / 3600)) + U":" + zwei(static_cast<int>(sekunden / 60 % 60)) + U":" +
           zwei(static_cast<int>(sekunden % 60));
}

// The positive section of a format with every bracketed part removed.
std::u32string positiver_abschnitt(std::u32string_view fmt) {
    // Without a semicolon find returns npos and the whole format is taken. Brackets have to go
    // because a colour such as [Red] contains a d, which the date test in Zahlformat would take
    // for a day.
    const std::u32string_view abschnitt = fmt.substr(0, fmt.find(U';'));
    std::u32string ohne;
    for (std::size_t i = 0; i < abschnitt.size(); ++i) {
        if (abschnitt[i] == U'[') {
            const std::size_t zu = abschnitt.find(U']', i);
            // A bracket that is never closed is copied like an ordinary character.
            if (zu != std::u32string_view::npos) {
                i = zu;
                continue;
            }
        }
        ohne.push_back(abschnitt[i]);
    }
    return ohne;
}

bool ist_platzhalter(char32_t c) { return c == U'0' || c == U'#'; }

// Decimal places of a section: the first run of 0 and # (commas ignored), optionally followed
// by a point and a second run; the length of the second run.
int nachkommastellen(std::u32string_view abschnitt) {
    // Dropping the commas first lets "#,##0.00" read as "###0.00", one run, a point and two
    // places. A point without a placeholder after it, as in "0.", counts as no decimals.
    std::u32string ohne_komma;
    for (char32_t c : abschnitt)
        if (c != U',') ohne_komma.push_back(c);
    std::size_t i = 0;
    while (i < ohne_komma.size() && !ist_platzhalter(ohne_komma[i])) ++i;
    if (i == ohne_komma.size()) return 0;
    while (i < ohne_komma.size() && ist_platzhalter(ohne_komma[i])) ++i;
    if (i + 1 < ohne_komma.size() && ohne_komma[i] == U'.' && ist_platzhalter(ohne_komma[i + 1])) {
        int stellen = 0;
        for (++i; i < ohne_komma.size() && ist_platzhalter(ohne_komma[i]); ++i) ++stellen;
        return stellen;
    }
    return 0;
}

// Whether the first run of 0, # and , that ends in 0 or # holds a comma (thousands grouping).
bool gruppiert(std::u32string_view abschnitt) {
    std::size_t p = 0;
    while (p < abschnitt.size()) {
        const auto im_lauf = [](char32_t c) { return c == U'0' || c == U'#' || c == U','; };
        if (!im_lauf(abschnitt[p])) {
            ++p;
            continue;
        }
        std::size_t q = p;
        while (q < abschnitt.size() && im_lauf(abschnitt[q])) ++q;
        // q stands for "no placeholder in this run", so a run of commas alone is passed over.
        // Commas after the last placeholder are left out: "#,##0" groups, "0," does not.
        std::size_t letzter = q;
        for (std::size_t k = p; k < q; ++k)
            if (ist_platzhalter(abschnitt[k])) letzter = k;
        if (letzter != q) return abschnitt.substr(p, letzter - p + 1).find(U',') != std::u32string_view::npos;
        p = q;
    }
    return false;
}

// Returns thousands separator, then decimal separator. The language must be two lower-case
// letters, as anzeigesprache_setzen stores it; one not listed gets comma and point. The views
// point to literals and stay valid.
std::pair<std::u32string_view, std::u32string_view> trennzeichen(std::string_view sprache) {
    static constexpr std::array<std::string_view, 7> PUNKT_KOMMA = {"de", "it", "es", "pt", "nl", "tr", "hr"};
    for (std::string_view s : PUNKT_KOMMA)
        if (sprache == s) return {U".", U","};
    if (sprache == "fr" || sprache == "pl") return {U"\u202F", U","};
    return {U",", U"."};
}

// Strips quoted literals, escapes, padding pairs and bracketed tags other than elapsed-time
// ones ([h], [mm], [ss]) from the positive section.
std::u32string datumskern(std::u32string_view fmt) {
    const std::u32string_view abschnitt = fmt.substr(0, fmt.find(U';'));
    std::u32string kern;
    for (std::size_t i = 0; i < abschnitt.size(); ++i) {
        const char32_t c = abschnitt[i];
        if (c == U'[') {
            const std::size_t zu = abschnitt.find(U']', i);
            // An unclosed bracket or quote ends the scan; what was collected up to there still
            // counts.
            if (zu == std::u32string_view::npos) break;
            const std::u32string inhalt = text::lower(abschnitt.substr(i + 1, zu - i - 1));
            static constexpr std::array<std::u32string_view, 6> DAUER = {U"h", U"hh", U"m", U"mm", U"s", U"ss"};
            bool dauer = false;
            for (auto d : DAUER) dauer = dauer || inhalt == d;
            // Elapsed-time tags keep their letters so that a format made of [h] alone is still
            // recognised as a time, while the d of [Red] disappears.
            if (dauer) kern += inhalt;
            i = zu;
        } else if (c == U'"') {
            const std::size_t zu = abschnitt.find(U'"', i + 1);
            if (zu == std::u32string_view::npos) break;
            i = zu;
        } else if (c == U'\\' || c == U'_' || c == U'*') {
            // Skips the following character too, so an escaped \d is not read as a day.
            ++i;
        } else {
            kern.push_back(c);
        }
    }
    return kern;
}

// Covers A to Z and the accented Latin letters up to U+024F. Text purely in Greek, Cyrillic or
// Chinese script therefore has no letters for word_diff, which then returns nothing.
bool lateinischer_buchstabe(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0xC0 && c <= 0x24F);
}

}  // namespace

std::optional<Zeitpunkt> Zeitpunkt::aus_datum(int jahr, int monat, int tag, std::int64_t mikrosekunden, Art art) {
    if (jahr < 1 || jahr > 9999 || mikrosekunden < 0 || mikrosekunden >= MIKRO_PRO_TAG) return std::nullopt;
    const chr::year_month_day ymd{chr::year{jahr}, chr::month{static_cast<unsigned>(monat)},
                                  chr::day{static_cast<unsigned>(tag)}};
    // Catches days the calendar lacks, such as 30 February. This applies to a pure time as well,
    // although its day is dropped below.
    if (!ymd.ok()) return std::nullopt;
    Zeitpunkt z;
    z.art = art;
    z.tage = (chr::sys_days{ymd} - tag_null()).count();
    // The fields that do not belong to the kind are zeroed, so two equal dates or two equal times
    // also agree in their unused part.
    z.mikrosekunden = art == Art::Datum ? 0 : mikrosekunden;
    if (art == Art::Zeit) z.tage = 0;
    return z;
}

std::optional<Zeitpunkt> Zeitpunkt::aus_seriennummer(double serial, bool system1904) {
    // The last day of the year 9999 is serial 2958465, so the bound lets every usable day through
    // and keeps the integer and calendar conversions in range. The exact year check follows at the
    // end.
    if (!std::isfinite(serial) || serial > 3e6 || serial < -3e6) return std::nullopt;
    // Floor, not truncation, keeps the time of day positive for negative serials: -0.25 becomes
    // day -1 at 18:00.
    const double tag = std::floor(serial);
    // Rounding to milliseconds absorbs the binary error of the fraction. The result can reach
    // 86400000, a full day, which the steps below must carry over.
    const std::int64_t ms = static_cast<std::int64_t>(std::nearbyint((serial - tag) * 86400000.0));
    std::int64_t tage = static_cast<std::int64_t>(tag);
    // A serial from 0 up to 1 is a time without a day. If it rounds up to a full day, it falls
    // through and becomes midnight of the next day.
    if (serial >= 0 && serial < 1 && ms < 86400000) {
        Zeitpunkt z;
        z.art = Art::Zeit;
        z.mikrosekunden = ms * 1000;
        return z;
    }
    // The 1900 system counts a 29 February 1900 that never existed, as serial 60. Serials before
    // it need one more day: 1 becomes day 2, 1 January 1900, and 59 becomes day 60, 28 February.
    if (!system1904 && serial > 0 && serial < 60) tage += 1;
    // 1462 days lie between 1899-12-30 and 1904-01-01, the start of the 1904 system.
    if (system1904) tage += 1462;
    tage += ms / 86400000;
    Zeitpunkt z;
    z.art = Art::DatumZeit;
    z.tage = tage;
    z.mikrosekunden = (ms % 86400000) * 1000;
    const chr::year_month_day ymd{tag_null() + chr::days{tage}};
    // Checked only now, because the shift and the carry above can still move the day over a year
    // boundary.
    if (ymd.year() < chr::year{1} || ymd.year() > chr::year{9999}) return std::nullopt;
    return z;
}

// Reduces a tag such as "de-DE" to "de". An empty text clears the language; anzeigen then leaves
// the decimal point and does not group.
void anzeigesprache_setzen(std::string_view sprache) {
    std::string s(sprache.substr(0, 2));
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    sprache_speicher() = s;
}

const std::string& anzeigesprache() { return sprache_speicher(); }

// Ten decimals, against the fifteen significant digits of realtext. Whole numbers of any size are
// written out in full; infinity and NaN go through realtext.
std::u32string _zahltext(double x) {
    if (ganz(x)) return ohne_null_schwanz(festkomma(x, 0));
    if (!std::isfinite(x)) return realtext(x);
    return ohne_null_schwanz(festkomma(x, 10));
}

// Gives a date the text of its serial number, so noon on 1 March 1900 becomes "61.5" and equals a
// plain number 61.5. A pure time contributes its fraction only: 06:00 gives "0.25".
std::u32string _als_zahl(const Zeitpunkt& z) {
    const double sekunden = static_cast<double>(z.mikrosekunden / 1000000) +
                            static_cast<double>(z.mikrosekunden % 1000000) / 1000000.0;
    const double tage = z.art == Zeitpunkt::Art::Zeit ? 0.0 : static_cast<double>(z.tage);
    return _zahltext(tage + sekunden / 86400.0);
}

// A negative rundung means no rounding. Integers skip the conversion to double and keep all digits
// even above 2^53. The mark keeps the text "12" apart from the number 12.
std::u32string _format_value(const Rohwert& v, int rundung) {
    if (std::holds_alternative<std::monostate>(v)) return {};
    if (const auto* b = std::get_if<bool>(&v)) return *b ? U"WAHR" : U"FALSCH";
    if (const auto* z = std::get_if<Zeitpunkt>(&v)) return _als_zahl(*z);
    if (const auto* i = std::get_if<std::int64_t>(&v)) return ascii(std::to_string(*i));
    if (const auto* d = std::get_if<double>(&v)) return rundung >= 0 ? _zahltext(_runden(*d, rundung)) : realtext(*d);
    const auto& t = std::get<std::u32string>(v);
    if (_sieht_aus_wie_zahl(t)) return TEXTMARKE + t;
    return t;
}

// Deliberately generous: the order and number of separators are not checked, so "1.234,56", "1
// 000" and even "01.02.2024" count as numbers. "12a" does not, since the whole text must be used
// up.
bool _sieht_aus_wie_zahl(std::u32string_view roh) {
    const std::u32string t = text::strip(roh);
    if (t.empty() || t.size() > 40) return false;
    std::size_t i = 0;
    if (t[i] == U'+' || t[i] == U'-') ++i;
    bool ziffer = false;
    while (i < t.size() && (ist_ziffer(t[i]) || t[i] == U'.' || t[i] == U',' || t[i] == U'\'' || t[i] == U'\u00A0' ||
                            ist_leer(t[i]))) {
        ziffer = ziffer || ist_ziffer(t[i]);
        ++i;
    }
    if (!ziffer) return false;
    if (i < t.size() && (t[i] == U'e' || t[i] == U'E')) {
        std::size_t k = i + 1;
        if (k < t.size() && (t[k] == U'+' || t[k] == U'-')) ++k;
        const std::size_t ziffern_ab = k;
        while (k < t.size() && ist_ziffer(t[k])) ++k;
        // The exponent is taken only with digits behind it; in "12e" the e stays unread and the
        // final test fails.
        if (k > ziffern_ab) i = k;
    }
    while (i < t.size() && ist_leer(t[i])) ++i;
    if (i < t.size() && t[i] == U'%') ++i;
    return i == t.size();
}

std::u32string _ohne_marke(std::u32string_view t) {
    if (!t.empty() && t.front() == TEXTMARKE) t.remove_prefix(1);
    return std::u32string(t);
}

// Uses a fixed day.month.year form, independent of cell format and language. A date with time at
// exactly midnight shows the date alone.
std::u32string _datum_text(const Zeitpunkt& z) {
    if (z.art == Zeitpunkt::Art::Zeit) return uhrzeit(z.mikrosekunden);
    const chr::year_month_day ymd{tag_null() + chr::days{z.tage}};
    const int jahr = static_cast<int>(ymd.year());
    std::u32string datum = zwei(static_cast<int>(static_cast<unsigned>(ymd.day()))) + U"." +
                           zwei(static_cast<int>(static_cast<unsigned>(ymd.month()))) + U"." +
                           zwei(jahr / 100) + zwei(jahr % 100);
    if (z.art == Zeitpunkt::Art::Datum || z.mikrosekunden == 0) return datum;
    return datum + U" " + uhrzeit(z.mikrosekunden);
}

// Every early return happens before nach_muster_ is set, and anzeigen then shows a number in its
// comparison form. "#,##0.00 €" ends with two decimals, grouping and the suffix " €".
Zahlformat::Zahlformat(std::u32string_view fmt) {
    if (fmt.empty() || text::lower(fmt) == U"general") return;
    const std::u32string abschnitt = positiver_abschnitt(fmt);
    bool datum = false;
    // A letter found here is only a hint, because a literal as in 0 "Stück" contains an s too. The
    // next test keeps such a format numeric if a 0 remains.
    for (char32_t c : text::lower(abschnitt)) datum = datum || c == U'y' || c == U'm' || c == U'd' || c == U'h' || c == U's';
    // A date format applied to a plain number shows the number as it is; so does a section
    // without any digit placeholder (such as the text format "@"), instead of losing decimals.
    if (datum && text::replace(abschnitt, U"0.", U"").find(U'0') == std::u32string::npos) return;
    if (abschnitt.find_first_of(U"0#") == std::u32string::npos) return;
    nach_muster_ = true;
    if (abschnitt.find(U'%') != std::u32string::npos) {
        prozent_ = true;
        suffix_ = U"%";
    }
    stellen_ = nachkommastellen(abschnitt);
    gruppiert_ = gruppiert(abschnitt);
    bool waehrung = false;
    for (char32_t zeichen : WAEHRUNGEN) {
        const std::size_t wo = abschnitt.find(zeichen);
        if (wo == std::u32string::npos) continue;
        // The first placeholder decides the side: a sign before it becomes a prefix, one after it
        // a suffix placed ahead of a percent sign already set.
        if (wo < abschnitt.find_first_of(U"0#"))
            praefix_ = std::u32string(1, zeichen) + U" ";
        else
            suffix_ = U" " + std::u32string(1, zeichen) + suffix_;
        waehrung = true;
        break;
    }
    // A quoted literal is appended unless a suffix was set; a currency sign placed in front of
    // the number is not repeated by its own quoted literal ("€"#,##0.00).
    if (suffix_.empty() && !(waehrung && !praefix_.empty())) {
        std::optional<std::u32string> letztes;
        for (std::size_t i = abschnitt.find(U'"'); i != std::u32string::npos;) {
            const std::size_t zu = abschnitt.find(U'"', i + 1);
            if (zu == std::u32string::npos) break;
            // Overwritten on each round, so the last complete literal wins; an unclosed quote ends
            // the search and keeps the one before.
            letztes = abschnitt.substr(i + 1, zu - i - 1);
            i = abschnitt.find(U'"', zu + 1);
        }
        if (letztes) {
            const std::u32string literal = text::strip(*letztes);
            if (!literal.empty()) suffix_ = U" " + literal;
        }
    }
}

// Points in time ignore the pattern, and bools and texts go through the comparison form without
// its mark. 1234.5 under "#,##0.00 €" becomes "1234.50", in "de" grouped to "1.234,50", and ends
// as "1.234,50 €".
std::u32string Zahlformat::anzeigen(const Rohwert& v) const {
    if (std::holds_alternative<std::monostate>(v)) return {};
    if (const auto* z = std::get_if<Zeitpunkt>(&v)) return _datum_text(*z);
    const std::optional<double> zahl = als_zahl_roh(v);
    if (!zahl) return _ohne_marke(_format_value(v));
    if (!nach_muster_) return _format_value(v);
    std::u32string zahltext = ascii(festkomma(prozent_ ? *zahl * 100.0 : *zahl, stellen_));
    const std::string& sprache = anzeigesprache();
    if (!sprache.empty()) {
        if (gruppiert_)
            zahltext = _gruppieren(zahltext, sprache);
        else
            zahltext = text::replace(zahltext, U".", trennzeichen(sprache).second);
    }
    return text::strip(praefix_ + zahltext + suffix_);
}

std::u32string _format_display(const Rohwert& v, std::u32string_view fmt) { return Zahlformat(fmt).anzeigen(v); }

// Expects the form festkomma produces: optional minus, digits, optional point and decimals. The
// sign comes off first, or "-123" would count as four characters and get a separator after the
// minus.
std::u32string _gruppieren(std::u32string_view zahl, std::string_view sprache) {
    const auto [tausender, dezimal] = trennzeichen(sprache);
    std::u32string vorzeichen;
    if (!zahl.empty() && zahl.front() == U'-') {
        vorzeichen = U"-";
        zahl.remove_prefix(1);
    }
    const std::size_t punkt = zahl.find(U'.');
    const std::u32string_view ganzteil = zahl.substr(0, punkt);
    std::u32string gruppen;
    for (std::size_t i = 0; i < ganzteil.size(); ++i) {
        // Separates wherever the digits still to come are a multiple of three: "1234567" gets one
        // before the 2 and one before the 5. The test on i prevents a leading separator in "123".
        if (i > 0 && (ganzteil.size() - i) % 3 == 0) gruppen += tausender;
        gruppen.push_back(ganzteil[i]);
    }
    if (punkt != std::u32string_view::npos) gruppen += std::u32string(dezimal) + std::u32string(zahl.substr(punkt + 1));
    return vorzeichen + gruppen;
}

bool ist_datumsformat(std::u32string_view fmt) {
    const std::u32string klein = text::lower(fmt);
    // "standard" needs this early exit, since its s and d would pass for date letters below.
    if (klein.empty() || klein == U"general" || klein == U"standard" || klein == U"@") return false;
    for (char32_t c : datumskern(fmt)) {
        const char32_t k = c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
        if (k == U'd' || k == U'm' || k == U'h' || k == U'y' || k == U's') return true;
    }
    return false;
}

// Eight digits are read as alpha plus colour and lose the first two: "FF1F4E79" becomes "1F4E79".
// Black gives the empty key, so explicit black equals no colour.
std::string _farbschluessel(std::string_view rgb) {
    std::string s = text::to_utf8(text::upper(text::strip(text::from_utf8(rgb))));
    if (s.size() == 8) s.erase(0, 2);
    if (s.size() != 6 || s == "000000") return {};
    return s;
}

std::u32string _zahlformat_schluessel(std::u32string_view fmt) {
    const std::u32string klein = text::lower(fmt);
    if (klein.empty() || klein == U"general" || klein == U"standard") return {};
    std::u32string ohne_tags;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == U'[') {
            std::size_t k = i + 1;
            if (k < fmt.size() && fmt[k] == U'$') ++k;
            // Removes pure locale tags such as [$-407]. A tag with a currency sign, [$€-407],
            // stays, because no minus directly follows the dollar sign.
            if (k < fmt.size() && fmt[k] == U'-') {
                ++k;
                while (k < fmt.size() && (text::is_alnum(fmt[k]) && fmt[k] < 0x80)) ++k;
                if (k < fmt.size() && fmt[k] == U']') {
                    i = k;
                    continue;
                }
            }
        }
        ohne_tags.push_back(fmt[i]);
    }
    std::u32string schluessel;
    for (std::size_t i = 0; i < ohne_tags.size(); ++i) {
        const char32_t c = ohne_tags[i];
        // These two take the next character with them, as it only sets padding or fill. Quotes
        // below lose just the marks: 0.00 "€" and 0.00€ get the same key.
        if (c == U'_' || c == U'*') {
            ++i;
            continue;
        }
        if (c == U'\\' || c == U'"' || c == U'\'' || ist_leer(c)) continue;
        schluessel.push_back(c);
    }
    schluessel = text::lower(schluessel);
    // Asked again because [$-407]General turns into "general" only once its tag is gone.
    if (schluessel == U"general" || schluessel == U"standard") return {};
    return schluessel;
}

// The parts come in a fixed order, so equal formatting gives equal text; default properties add
// nothing. Bold with font colour FFFF0000 and format 0.00 gives "b;cFF0000;n0.00".
std::u32string _cell_format_signature(const Zellstil& stil) {
    std::vector<std::u32string> teile;
    if (stil.fett) teile.push_back(U"b");
    if (stil.kursiv) teile.push_back(U"i");
    if (!stil.unterstrichen.empty() && stil.unterstrichen != "none") teile.push_back(U"u");
    if (const std::string k = _farbschluessel(stil.schriftfarbe); !k.empty()) teile.push_back(U"c" + ascii(k));
    // A fill colour counts only together with a fill pattern, as it is not visible without one.
    if (!stil.muster.empty() && stil.muster != "none")
        if (const std::string k = _farbschluessel(stil.fuellfarbe); !k.empty()) teile.push_back(U"f" + ascii(k));
    if (!stil.ausrichtung.empty() && stil.ausrichtung != "general")
        teile.push_back(U"a" + text::from_utf8(stil.ausrichtung));
    if (const std::u32string k = _zahlformat_schluessel(stil.zahlformat); !k.empty()) teile.push_back(U"n" + k);
    return text::join(teile, U";");
}

// Cuts empty rows at the bottom and empty columns at the right. Empty ones at the top, left or
// inside stay, because removing them would shift the row and column numbers of the cells after
// them.
void _trim_grid(std::vector<Zeile>& rows) {
    const auto zeile_leer = [](const Zeile& z) {
        for (const Cell& c : z)
            if (!c.leer()) return false;
        return true;
    };
    while (!rows.empty() && zeile_leer(rows.back())) rows.pop_back();
    // Becomes the rightmost filled column of the grid. Each row is searched from its end only down
    // to the width already known, since cells left of that cannot widen it.
    std::size_t breite = 0;
    for (const Zeile& z : rows)
        for (std::size_t j = z.size(); j > breite; --j)
            if (!z[j - 1].leer()) {
                breite = j;
                break;
            }
    // Rows are shortened but not padded, so they can still differ in length afterwards.
    for (Zeile& z : rows)
        if (z.size() > breite) z.resize(breite);
}

// Returns nothing where a word-level view would not help: an empty side, a side without Latin
// letters, a single word on both sides, or texts too unlike each other. One side with two words is
// enough to go on.
std::optional<std::vector<Segment>> word_diff(std::u32string_view old, std::u32string_view neu) {
    if (old.empty() || neu.empty()) return std::nullopt;
    const auto hat_buchstaben = [](std::u32string_view t) {
        for (char32_t c : t)
            if (lateinischer_buchstabe(c)) return true;
        return false;
    };
    if (!hat_buchstaben(old) || !hat_buchstaben(neu)) return std::nullopt;
    const std::vector<std::u32string> a = text::split(old, U" ");
    const std::vector<std::u32string> b = text::split(neu, U" ");
    if (a.size() < 2 && b.size() < 2) return std::nullopt;
    const engine::BlockMatcher<std::u32string> matcher(a, b, false);
    if (matcher.ratio() < 0.3) return std::nullopt;
    // Spaces are restored inside a segment but not at its ends, so whoever strings segments
    // together has to add them.
    const auto woerter = [](const std::vector<std::u32string>& w, std::size_t von, std::size_t bis) {
        return text::join(std::vector<std::u32string>(w.begin() + static_cast<std::ptrdiff_t>(von),
                                                      w.begin() + static_cast<std::ptrdiff_t>(bis)),
                          U" ");
    };
    std::vector<Segment> segmente;
    for (const engine::Opcode& op : matcher.opcodes()) {
        switch (op.tag) {
            case engine::Tag::equal: segmente.emplace_back("equal", woerter(a, op.i1, op.i2)); break;
            case engine::Tag::delete_: segmente.emplace_back("delete", woerter(a, op.i1, op.i2)); break;
            case engine::Tag::insert: segmente.emplace_back("insert", woerter(b, op.j1, op.j2)); break;
            // Split into delete, then insert, so the result uses three kinds of segment only.
            // "Januar" replaced by "Februar" gives delete "Januar" followed by insert "Februar".
            case engine::Tag::replace:
                segmente.emplace_back("delete", woerter(a, op.i1, op.i2));
                segmente.emplace_back("insert", woerter(b, op.j1, op.j2));
                break;
            case engine::Tag::uebergangen: break;
        }
    }
    return segmente;
}

}  // namespace quarvel::spreadsheet

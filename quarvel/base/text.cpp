/*
 * Gives code-point text the behaviour of Python's str and re on top of ICU: UTF-8 conversion,
 * character tests, case mapping, normal forms, splitting and regular expressions. Callers hold
 * UTF-32, where an index is a code point, while ICU works in UTF-16; to_icu and from_icu carry
 * text across, and Subject carries match offsets back. Character tests and case mapping answer
 * ASCII without ICU. A Regex translates and compiles its pattern once when built, and each call
 * then leases a matcher from its pool, so several threads can use one object for matching.
 */
#include "quarvel/base/text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <stdexcept>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace quarvel::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Leaves out the surrogates U+D800 to U+DFFF and everything above U+10FFFF, which neither UTF-8
// nor UTF-16 can encode as a character.
bool is_scalar(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// --- ASCII table: the predicates of the first 128 code points without a look-up in ICU -------
enum AsciiFlag : unsigned char {
    // The bits combine: 'A' has kAlpha, kUpper and kPrintable, which is 41. kDecimal also answers
    // the digit and numeric tests, which agree below U+0080.
    kAlpha = 1, kDecimal = 2, kSpace = 4, kUpper = 8, kLower = 16, kPrintable = 32,
};

constexpr std::array<unsigned char, 128> make_ascii_table() {
    std::array<unsigned char, 128> t{};
    for (unsigned c = 0; c < 128; ++c) {
        unsigned char f = 0;
        if (c >= 'A' && c <= 'Z') f |= kAlpha | kUpper;
        if (c >= 'a' && c <= 'z') f |= kAlpha | kLower;
        if (c >= '0' && c <= '9') f |= kDecimal;
        // The separators 0x1C to 0x1F count as white space in Python's isspace, though not in C's.
        if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20)) f |= kSpace;
        if (c >= 0x20 && c < 0x7F) f |= kPrintable;
        t[c] = f;
    }
    return t;
}
constexpr std::array<unsigned char, 128> kAscii = make_ascii_table();

// The table has 128 entries, so callers must have checked that c is below 0x80.
bool ascii_has(char32_t c, unsigned char flag) { return (kAscii[c] & flag) != 0; }

int numeric_type(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
}

bool all_ascii(std::u32string_view s) {
    return std::all_of(s.begin(), s.end(), [](char32_t c) { return c < 0x80; });
}

template <class Pred>
bool all_of_nonempty(std::u32string_view s, Pred pred) {
    // Empty text is false, as for Python's isalpha and its relatives; std::all_of alone would say
    // true.
    return !s.empty() && std::all_of(s.begin(), s.end(), pred);
}

// --- UTF-16 bridge to ICU ---------------------------------------------------------------------
icu::UnicodeString to_icu(std::u32string_view s) {
    icu::UnicodeString u;
    if (s.empty()) return u;
    // A character may need two UTF-16 units, and the doubled length must still fit the int32_t
    // that ICU counts in.
    if (s.size() > static_cast<std::size_t>(INT32_MAX / 2)) throw std::length_error("text too long for ICU");
    // Encoded straight into the string's own buffer: appending one character at a time costs
    // a call and a capacity check per character, and regular expressions see whole paragraphs.
    char16_t* p = u.getBuffer(static_cast<int32_t>(2 * s.size()));
    if (p == nullptr) throw std::bad_alloc();
    int32_t n = 0;
    // The macro checks nothing, so values that are no characters are replaced first. Each input
    // element becomes exactly one character, so code-point offsets stay the same; Subject depends
    // on this.
    for (char32_t c : s) U16_APPEND_UNSAFE(p, n, static_cast<UChar32>(is_scalar(c) ? c : kReplacement));
    // The string gets its length here; between getBuffer and this call it must not be used
    // otherwise.
    u.releaseBuffer(n);
    return u;
}

std::u32string from_icu(const icu::UnicodeString& u) {
    std::u32string out;
    out.reserve(static_cast<std::size_t>(u.length()));
    const char16_t* p = u.getBuffer();
    const int32_t n = u.length();
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U16_NEXT(p, i, n, c);
        // A surrogate without its partner becomes one U+FFFD, so the result holds only values that
        // can be encoded again.
        out.push_back(U_IS_SURROGATE(c) ? kReplacement : static_cast<char32_t>(c));
    }
    return out;
}

// A subject held for ICU with the mapping between UTF-16 and code-point offsets (identity
// unless the text holds characters beyond the BMP).
struct Subject {
    icu::UnicodeString u;
    std::vector<std::size_t> cp_of_u16;  // empty when every character is in the BMP

    explicit Subject(std::u32string_view s) : u(to_icu(s)) {
        // Equal lengths mean that no character took two units, so both kinds of offset agree and
        // no table is needed.
        if (static_cast<std::size_t>(u.length()) == s.size()) return;
        // One entry more than there are units, because the end of a match may lie at the end of
        // the text.
        cp_of_u16.resize(static_cast<std::size_t>(u.length()) + 1);
        std::size_t cp = 0;
        // "a😀b" has the four units a, lead, trail, b and gets the table 0, 1, 1, 2, 3: the count
        // moves on only after the last unit of a character.
        for (int32_t i = 0; i < u.length(); ++i) {
            cp_of_u16[static_cast<std::size_t>(i)] = cp;
            if (!U16_IS_LEAD(u[i]) || i + 1 >= u.length() || !U16_IS_TRAIL(u[i + 1])) ++cp;
        }
        cp_of_u16.back() = cp;
    }
    std::size_t to_cp(int64_t i16) const {
        return cp_of_u16.empty() ? static_cast<std::size_t>(i16) : cp_of_u16[static_cast<std::size_t>(i16)];
    }
    int64_t to_u16(std::size_t cp) const {
        if (cp_of_u16.empty()) return static_cast<int64_t>(cp);
        // Walks cp characters from the start of the text, so the cost grows with cp; the other
        // direction is a table look-up.
        return u.moveIndex32(0, static_cast<int32_t>(cp));
    }
};

enum class Form { NFC, NFD, NFKC, NFKD };

// Below the bound every character is unchanged by the form and combines with no neighbour.
char32_t stable_below(Form form) {
    switch (form) {
        // U+0300 is the first combining mark; composed letters below it, such as "é", are already
        // in this form.
        case Form::NFC: return 0x300;
        // U+00C0 is the first letter that decomposes, into "A" and a grave accent.
        case Form::NFD: return 0xC0;
        // The compatibility forms already change U+00A0, which becomes an ordinary blank.
        default: return 0xA0;
    }
}

std::u32string normalise(std::u32string_view s, Form form) {
    const char32_t bound = stable_below(form);
    if (std::all_of(s.begin(), s.end(), [bound](char32_t c) { return c < bound; })) return std::u32string(s);
    // ICU makes each normaliser once per process; fetched here under the language's own guard of
    // a static, so that threads meeting here for the first time see the finished instances.
    static const std::array<const icu::Normalizer2*, 4> normalisierer = [] {
        const auto holen = [](const icu::Normalizer2* (*instanz)(UErrorCode&)) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::Normalizer2* n = instanz(status);
            // A failure is kept as null for the life of the process, and every later call for that
            // form that reaches ICU throws below.
            return U_FAILURE(status) ? nullptr : n;
        };
        return std::array<const icu::Normalizer2*, 4>{
            holen(icu::Normalizer2::getNFCInstance), holen(icu::Normalizer2::getNFDInstance),
            holen(icu::Normalizer2::getNFKCInstance), holen(icu::Normalizer2::getNFKDInstance)};
    }();
    // The form serves as the index, so the array above must keep the order of the enum.
    const icu::Normalizer2* n = normalisierer[static_cast<std::size_t>(form)];
    if (n == nullptr) throw std::runtime_error("ICU normaliser unavailable");
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = n->normalize(to_icu(s), status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU normalisation failed");
    return from_icu(out);
}

// Shifts the characters from from_lo to from_hi by delta and copies the others: 'A' (65) with 32
// becomes 'a' (97).
std::u32string ascii_map(std::u32string_view s, char32_t from_lo, char32_t from_hi, int delta) {
    std::u32string out(s);
    for (char32_t& c : out)
        if (c >= from_lo && c <= from_hi) c = static_cast<char32_t>(static_cast<int>(c) + delta);
    return out;
}

}  // namespace

// --- conversion -------------------------------------------------------------------------------

std::u32string from_utf8(std::string_view utf8) {
    std::u32string out;
    // A code point takes at least one byte, so the reserved room is enough.
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto n = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            out.push_back(p[i++]);
            continue;
        }
        UChar32 c;
        // Malformed bytes become U+FFFD and reading goes on behind them: "a", the byte 0xFF and
        // "b" give three characters with U+FFFD in the middle.
        U8_NEXT_OR_FFFD(p, i, n, c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

std::string utf8_ohne_fehler(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto n = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < n;) {
        const int32_t anfang = i;
        UChar32 c;
        U8_NEXT(p, i, n, c);
        // c is negative for a malformed sequence, whose bytes are then left out. Valid ones are
        // copied as they stand, so a U+FFFD already in the input survives.
        if (c >= 0) out.append(bytes.substr(static_cast<std::size_t>(anfang), static_cast<std::size_t>(i - anfang)));
    }
    return out;
}

std::string to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        uint8_t buf[4];
        int32_t len = 0;
        // Surrogates and values beyond U+10FFFF are written as U+FFFD, because the macro would
        // encode them unchecked; the longest character fills the four bytes of buf.
        U8_APPEND_UNSAFE(buf, len, static_cast<UChar32>(is_scalar(c) ? c : kReplacement));
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
    }
    return out;
}

std::string to_utf8(char32_t c) { return to_utf8(std::u32string_view(&c, 1)); }

// --- character predicates ---------------------------------------------------------------------

bool is_alpha(char32_t c) {
    if (c < 0x80) return ascii_has(c, kAlpha);
    // Letters of all five letter categories count, also those without case such as ideographs.
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

// The three number tests widen step by step: "٣" passes all of them, "²" is a digit but not
// decimal, and "½" is numeric only.
bool is_decimal(char32_t c) {
    if (c < 0x80) return ascii_has(c, kDecimal);
    return numeric_type(c) == U_NT_DECIMAL;
}

bool is_digit(char32_t c) {
    if (c < 0x80) return ascii_has(c, kDecimal);
    const int t = numeric_type(c);
    return t == U_NT_DECIMAL || t == U_NT_DIGIT;
}

bool is_numeric(char32_t c) {
    if (c < 0x80) return ascii_has(c, kDecimal);
    return numeric_type(c) != U_NT_NONE;
}

bool is_alnum(char32_t c) {
    if (c < 0x80) return ascii_has(c, kAlpha | kDecimal);
    return is_alpha(c) || is_numeric(c);
}

bool is_space(char32_t c) {
    if (c < 0x80) return ascii_has(c, kSpace);
    // Up to U+3000 the blanks are few and fixed: the letters, quotation marks and dashes of
    // European texts are answered without two property look-ups.
    if (c <= 0x3000)
        return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
               c == 0x202F || c == 0x205F || c == 0x3000;
    // The same category and direction classes that kSpaceSet names, so that this test and \s in
    // patterns agree.
    if (u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR) return true;
    const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
    return d == U_WHITE_SPACE_NEUTRAL || d == U_BLOCK_SEPARATOR || d == U_SEGMENT_SEPARATOR;
}

bool is_upper(char32_t c) {
    if (c < 0x80) return ascii_has(c, kUpper);
    // The derived property and not the letter category: the Roman numeral U+2160 counts as upper
    // case although it is no letter.
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE) != 0;
}

bool is_lower(char32_t c) {
    if (c < 0x80) return ascii_has(c, kLower);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE) != 0;
}

bool is_printable(char32_t c) {
    if (c < 0x80) return ascii_has(c, kPrintable);
    // Control, format, unassigned and separator characters are not printable. The ASCII blank is
    // the exception, and the table grants it above.
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_C_MASK | U_GC_Z_MASK)) == 0;
}

// Describes the same characters as kWordSet, which stands for \w and \b in translated patterns;
// change both together.
bool is_word(char32_t c) { return c == U'_' || is_alnum(c); }

std::string category(char32_t c) {
    const char* name = u_getPropertyValueName(UCHAR_GENERAL_CATEGORY, u_charType(static_cast<UChar32>(c)),
                                              U_SHORT_PROPERTY_NAME);
    return name ? name : "Cn";
}

int combining(char32_t c) { return u_getCombiningClass(static_cast<UChar32>(c)); }

// --- string predicates ------------------------------------------------------------------------

bool is_alpha(std::u32string_view s) { return all_of_nonempty(s, [](char32_t c) { return is_alpha(c); }); }
bool is_digit(std::u32string_view s) { return all_of_nonempty(s, [](char32_t c) { return is_digit(c); }); }
bool is_decimal(std::u32string_view s) { return all_of_nonempty(s, [](char32_t c) { return is_decimal(c); }); }
bool is_numeric(std::u32string_view s) { return all_of_nonempty(s, [](char32_t c) { return is_numeric(c); }); }
bool is_alnum(std::u32string_view s) { return all_of_nonempty(s, [](char32_t c) { return is_alnum(c); }); }
bool is_space(std::u32string_view s) { return all_of_nonempty(s, [](char32_t c) { return is_space(c); }); }

namespace {
// Letters such as "ǅ" (U+01C5), a capital joined to a small letter; ASCII has none.
bool is_title(char32_t c) { return c >= 0x80 && u_charType(static_cast<UChar32>(c)) == U_TITLECASE_LETTER; }

// Python's isupper/islower: no character of the opposite case or title case, at least one of the case.
template <class Same, class Opposite>
bool cased_only(std::u32string_view s, Same same, Opposite opposite) {
    bool cased = false;
    for (char32_t c : s) {
        // "ABC1" is upper because the digit has no case, "ABc" fails at the "c", and "123" as well
        // as empty text leave cased false.
        if (opposite(c) || is_title(c)) return false;
        cased = cased || same(c);
    }
    return cased;
}
}  // namespace

bool is_upper(std::u32string_view s) {
    return cased_only(s, [](char32_t c) { return is_upper(c); }, [](char32_t c) { return is_lower(c); });
}

bool is_lower(std::u32string_view s) {
    return cased_only(s, [](char32_t c) { return is_lower(c); }, [](char32_t c) { return is_upper(c); });
}

// --- case mapping -----------------------------------------------------------------------------

std::u32string lower(std::u32string_view s) {
    if (all_ascii(s)) return ascii_map(s, U'A', U'Z', 32);
    // The root locale makes the result independent of the system's language, so "I" becomes "i"
    // under Turkish settings too. The length may change: "İ" gives two code points, so offsets
    // into s do not fit the result.
    return from_icu(to_icu(s).toLower(icu::Locale::getRoot()));
}

std::u32string upper(std::u32string_view s) {
    if (all_ascii(s)) return ascii_map(s, U'a', U'z', -32);
    // May lengthen the text: "ß" becomes "SS".
    return from_icu(to_icu(s).toUpper(icu::Locale::getRoot()));
}

std::u32string casefold(std::u32string_view s) {
    if (all_ascii(s)) return ascii_map(s, U'A', U'Z', 32);
    // Meant for comparison and not for display: "ß" becomes "ss", so it folds like "SS", which
    // lower would keep apart.
    return from_icu(to_icu(s).foldCase(U_FOLD_CASE_DEFAULT));
}

// --- normalisation ----------------------------------------------------------------------------

std::u32string nfc(std::u32string_view s) { return normalise(s, Form::NFC); }
std::u32string nfd(std::u32string_view s) { return normalise(s, Form::NFD); }
std::u32string nfkc(std::u32string_view s) { return normalise(s, Form::NFKC); }
std::u32string nfkd(std::u32string_view s) { return normalise(s, Form::NFKD); }

// --- white space, splitting, joining ----------------------------------------------------------

namespace {
template <class Pred>
std::u32string strip_if(std::u32string_view s, bool left, bool right, Pred drop) {
    std::size_t b = 0, e = s.size();
    if (left)
        while (b < e && drop(s[b])) ++b;
    if (right)
        while (e > b && drop(s[e - 1])) --e;
    // The second loop stops at b, so text made up of dropped characters alone gives an empty
    // result.
    return std::u32string(s.substr(b, e - b));
}

auto in(std::u32string_view chars) {
    // The lambda holds a view of chars and no copy, so it must not outlive the caller's text.
    return [chars](char32_t c) { return chars.find(c) != std::u32string_view::npos; };
}
constexpr auto space = [](char32_t c) { return is_space(c); };
}  // namespace

std::u32string strip(std::u32string_view s) { return strip_if(s, true, true, space); }
std::u32string lstrip(std::u32string_view s) { return strip_if(s, true, false, space); }
std::u32string rstrip(std::u32string_view s) { return strip_if(s, false, true, space); }
std::u32string strip(std::u32string_view s, std::u32string_view chars) { return strip_if(s, true, true, in(chars)); }
std::u32string lstrip(std::u32string_view s, std::u32string_view chars) { return strip_if(s, true, false, in(chars)); }
std::u32string rstrip(std::u32string_view s, std::u32string_view chars) { return strip_if(s, false, true, in(chars)); }

std::vector<std::u32string> split(std::u32string_view s) {
    std::vector<std::u32string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i])) ++i;
        const std::size_t b = i;
        while (i < s.size() && !is_space(s[i])) ++i;
        // Trailing blanks leave b equal to i and add nothing: "  a b " gives "a" and "b", and
        // blank text gives no parts at all.
        if (i > b) out.emplace_back(s.substr(b, i - b));
    }
    return out;
}

std::vector<std::u32string> split(std::u32string_view s, std::u32string_view sep, int maxsplit) {
    if (sep.empty()) throw std::invalid_argument("empty separator");
    std::vector<std::u32string> out;
    std::size_t b = 0;
    // A negative maxsplit means no limit and 0 means no split; "a,b,c" with 1 gives "a" and "b,c".
    for (int n = 0; maxsplit < 0 || n < maxsplit; ++n) {
        const std::size_t at = s.find(sep, b);
        if (at == std::u32string_view::npos) break;
        out.emplace_back(s.substr(b, at - b));
        b = at + sep.size();
    }
    // The rest is added even when empty, so "a," gives "a" and "", and empty text gives one empty
    // part, unlike the split at white space.
    out.emplace_back(s.substr(b));
    return out;
}

std::vector<std::u32string> splitlines(std::u32string_view s, bool keepends) {
    std::vector<std::u32string> out;
    std::size_t b = 0;
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = s[i];
        const bool brk = c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D ||
                         c == 0x1E || c == 0x85 || c == 0x2028 || c == 0x2029;
        if (!brk) {
            ++i;
            continue;
        }
        std::size_t e = i + 1;
        // "\r\n" is one break; taken singly, the "\n" would produce an empty line.
        if (c == U'\r' && e < s.size() && s[e] == U'\n') ++e;
        out.emplace_back(s.substr(b, (keepends ? e : i) - b));
        b = i = e;
    }
    // Only a last line without a break is left over here: "a\n" gives one line and not an empty
    // second one.
    if (b < s.size()) out.emplace_back(s.substr(b));
    return out;
}

std::u32string join(const std::vector<std::u32string>& parts, std::u32string_view sep) {
    std::u32string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::u32string replace(std::u32string_view s, std::u32string_view from, std::u32string_view to) {
    std::u32string out;
    if (from.empty()) {  // Python inserts the replacement before every character and at the end
        for (char32_t c : s) {
            out += to;
            out.push_back(c);
        }
        out += to;
        return out;
    }
    std::size_t b = 0;
    // The search goes on behind the match in s, so inserted text is not looked at again: "aaa"
    // with "aa" replaced by "b" gives "ba".
    for (std::size_t at; (at = s.find(from, b)) != std::u32string_view::npos; b = at + from.size()) {
        out += s.substr(b, at - b);
        out += to;
    }
    out += s.substr(b);
    return out;
}

bool starts_with(std::u32string_view s, std::u32string_view prefix) { return s.starts_with(prefix); }
bool ends_with(std::u32string_view s, std::u32string_view suffix) { return s.ends_with(suffix); }
bool contains(std::u32string_view s, std::u32string_view part) { return s.find(part) != std::u32string_view::npos; }

// --- regular expressions ----------------------------------------------------------------------

namespace {

// Python's character classes as ICU set contents.
constexpr std::u32string_view kWordSet = U"\\p{L}\\P{Nt=None}_";
// These constants are set contents without brackets, so that they can be put into a set that is
// already open as well as into one of their own.
constexpr std::u32string_view kSpaceSet = U"\\p{Zs}\\p{bc=WS}\\p{bc=B}\\p{bc=S}";
constexpr std::u32string_view kDecimalSet = U"\\p{Nt=De}";

std::u32string bracket(std::u32string_view set, bool negate) {
    return std::u32string(negate ? U"[^" : U"[") + std::u32string(set) + U"]";
}

std::u32string boundary(bool at_boundary) {
    // Spelled out with look-arounds because ICU's own \b has a different idea of a word character.
    // The negative look-arounds also hold at either end of the text, so the ends count as
    // non-word.
    const std::u32string w = bracket(kWordSet, false);
    if (at_boundary) return U"(?:(?<=" + w + U")(?!" + w + U")|(?<!" + w + U")(?=" + w + U"))";
    return U"(?:(?<=" + w + U")(?=" + w + U")|(?<!" + w + U")(?!" + w + U"))";
}

std::u32string hex_escape(char32_t c) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::u32string hex;
    // Digits are put in front, lowest first: U+00DF gives \x{DF}. The test for an empty text lets
    // 0 come out as \x{0}.
    for (char32_t v = c; v || hex.empty(); v >>= 4) hex.insert(hex.begin(), static_cast<char32_t>(digits[v & 15]));
    return U"\\x{" + hex + U"}";
}

[[noreturn]] void malformed() { throw std::invalid_argument("malformed regular expression"); }

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Length of a Python quantifier "{m}", "{m,}", "{,n}" or "{m,n}" starting at p[i], 0 when the
// brace is a literal.
std::size_t quantifier_length(std::u32string_view p, std::size_t i) {
    std::size_t j = i + 1, digits = 0;
    while (j < p.size() && is_ascii_digit(p[j])) ++j, ++digits;
    if (j < p.size() && p[j] == U',') {
        ++j;
        while (j < p.size() && is_ascii_digit(p[j])) ++j, ++digits;
    }
    // Digits on both sides of the comma are counted together: "{2,5}" gives 5 and "{,3}" gives 4,
    // while "{,}" and "{a}" give 0 and stay literal.
    if (j < p.size() && p[j] == U'}' && digits > 0) return j - i + 1;
    return 0;
}

// True when the pattern begins with inline flags that include the given one, as "(?ix)".
bool inline_flag(std::u32string_view p, char32_t flag) {
    if (!p.starts_with(U"(?")) return false;
    constexpr std::u32string_view flags = U"aiLmsux";
    // Stops at the first character that is no flag, so "(?P<" and "(?:" are not taken for flags.
    for (std::size_t i = 2; i < p.size() && flags.find(p[i]) != std::u32string_view::npos; ++i)
        if (p[i] == flag) return true;
    return false;
}

// Under IgnoreCase ICU lets a character whose full case folding has several characters ("ß",
// "ﬁ") match that folding ("SS", "FI"); Python matches only the characters with the same simple
// lower case. Such a literal becomes a case-sensitive set of exactly those characters.
std::optional<std::u32string> simple_case_literal(char32_t c) {
    if (c < 0x80 || !is_scalar(c)) return std::nullopt;
    icu::UnicodeString folded(static_cast<UChar32>(c));
    // A folding of one character needs no special care; ICU's own matching then serves.
    if (folded.foldCase(U_FOLD_CASE_DEFAULT).countChar32() < 2) return std::nullopt;
    // For "ß" the closure holds "ß" and "ẞ", both with the lower case "ß", so the result is
    // (?-i:[\x{DF}\x{1E9E}]). Only the single characters of the closure are walked, so a string
    // such as "ss" does not get in.
    icu::UnicodeSet closure(static_cast<UChar32>(c), static_cast<UChar32>(c));
    closure.closeOver(USET_CASE_INSENSITIVE);
    const UChar32 key = u_tolower(static_cast<UChar32>(c));
    std::u32string out = U"(?-i:[";
    for (int32_t r = 0; r < closure.getRangeCount(); ++r)
        for (UChar32 x = closure.getRangeStart(r); x <= closure.getRangeEnd(r); ++x)
            if (u_tolower(x) == key) out += hex_escape(static_cast<char32_t>(x));
    return out + U"])";
}

struct Translated {
    std::u32string pattern;
    std::vector<std::pair<std::u32string, std::size_t>> names;  // named group and its number
};

// Rewrites a pattern in Python's re syntax into ICU's with the same meaning. Named groups become
// plain groups (ICU names allow no underscore); their numbers are kept beside the pattern.
Translated translate(std::u32string_view p, bool verbose, bool ignore_case) {
    // Inline flags count like those of the caller, since both change the translation. In a verbose
    // pattern comments are dropped, so that a bracket or parenthesis in one is not read as syntax
    // or counted as a group.
    verbose = verbose || inline_flag(p, U'x');
    ignore_case = ignore_case || inline_flag(p, U'i');
    Translated result;
    std::size_t groups = 0;
    std::u32string& out = result.pattern;
    bool in_set = false;
    // A "]" at this index is a member of the set and does not close it.
    std::size_t set_start = 0;  // index of the first member of the current set
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        // A lone backslash at the end of the pattern is not taken here; it is copied below, and
        // ICU rejects the pattern.
        if (c == U'\\' && i + 1 < p.size()) {
            const char32_t e = p[++i];
            switch (e) {
                // Inside a set the contents are merged, so [\w-] becomes [\p{L}\P{Nt=None}_-]. The
                // negated classes keep their brackets, as ICU accepts a set within a set and adds
                // its members.
                case U'w': out += in_set ? std::u32string(kWordSet) : bracket(kWordSet, false); break;
                case U'W': out += bracket(kWordSet, true); break;
                case U's': out += in_set ? std::u32string(kSpaceSet) : bracket(kSpaceSet, false); break;
                case U'S': out += bracket(kSpaceSet, true); break;
                case U'd': out += in_set ? std::u32string(kDecimalSet) : bracket(kDecimalSet, false); break;
                case U'D': out += bracket(kDecimalSet, true); break;
                // Within a set Python reads \b as the backspace character, outside it as the word
                // boundary.
                case U'b': out += in_set ? hex_escape(0x08) : boundary(true); break;
                case U'B':
                case U'Z':
                    if (in_set) malformed();
                    // Python's \Z holds only at the very end, which is ICU's \z; ICU's \Z would
                    // also match before a final line break.
                    out += e == U'Z' ? U"\\z" : boundary(false);
                    break;
                // Python means the vertical tab alone, whereas \v in ICU stands for a whole class
                // of line breaks.
                case U'v': out += hex_escape(0x0B); break;
                default:
                    out.push_back(U'\\');
                    out.push_back(e);
                    // Copied together with its escape, or the brace would be taken for a
                    // quantifier or a literal in the next round.
                    if (i + 1 < p.size() && p[i + 1] == U'{') {  // \N{NAME}, \x{...}: copied whole
                        const std::size_t close = p.find(U'}', i);
                        if (close == std::u32string_view::npos) malformed();
                        out += p.substr(i + 1, close - i);
                        i = close;
                    }
            }
            continue;
        }
        if (in_set) {
            // In "[]a]" the first "]" stands at set_start, so it is written as an escape and the
            // second one closes the set.
            if (c == U']' && i > set_start) {
                in_set = false;
                out.push_back(c);
            } else if (c == U'[' || c == U'&' || c == U']' || is_space(c) || c == U'#' || c == U'$') {
                // ICU gives these characters a meaning within a set, such as nesting, or skips
                // blanks in comment mode, while Python reads them literally: "[a b]" becomes
                // [a\x{20}b].
                out += hex_escape(c);
            } else {
                out.push_back(c);
            }
            continue;
        }
        if (c == U'[') {
            in_set = true;
            out.push_back(c);
            set_start = i + 1;
            if (set_start < p.size() && p[set_start] == U'^') {
                out.push_back(U'^');
                // Steps over the "^", so that a "]" right after it still counts as a member.
                ++i;
                ++set_start;
            }
        } else if (verbose && c == U'#') {
            while (i < p.size() && p[i] != U'\n') ++i;
        } else if (c == U'{') {
            const std::size_t len = quantifier_length(p, i);
            if (len == 0) {
                // Python takes a brace that forms no quantifier literally; ICU would refuse the
                // pattern.
                out += U"\\{";
            } else {
                std::u32string q(p.substr(i, len));
                // ICU demands a lower bound, so "{,3}" becomes "{0,3}".
                if (q[1] == U',') q.insert(1, U"0");
                out += q;
                // One less than the length, because the loop adds the last step; the other
                // branches that move i do the same.
                i += len - 1;
            }
        } else if (c == U'}') {
            out += U"\\}";
        } else if (c == U'(' && (p.substr(i).starts_with(U"(?P<") || p.substr(i).starts_with(U"(?P="))) {
            // The character after "(?P" tells a definition, closed by ">", from a back-reference,
            // closed by ")".
            const std::size_t close = p.find(p[i + 3] == U'<' ? U'>' : U')', i);
            if (close == std::u32string_view::npos) malformed();
            const std::u32string name(p.substr(i + 4, close - i - 4));
            const auto known = std::find_if(result.names.begin(), result.names.end(),
                                            [&](const auto& n) { return n.first == name; });
            if (p[i + 3] == U'<') {
                if (name.empty() || known != result.names.end()) malformed();
                // Named and plain groups share one counter in the order of their opening
                // parentheses, which is how ICU numbers them once the names are gone.
                result.names.emplace_back(name, ++groups);
                out.push_back(U'(');
            } else {
                if (known == result.names.end()) malformed();
                // Wrapped in a group of its own so that a digit behind it stays apart: "(?P=a)0"
                // becomes (?:\1)0 and not a reference to group 10.
                out += U"(?:\\" + from_utf8(std::to_string(known->second)) + U")";
            }
            i = close;
        } else if (c == U'(') {
            // "(?" opens look-arounds, flags and groups that do not capture; counting one would
            // shift the numbers kept for all later names.
            if (i + 1 >= p.size() || p[i + 1] != U'?') ++groups;
            out.push_back(c);
        } else if (auto literal = ignore_case ? simple_case_literal(c) : std::nullopt) {
            out += *literal;
        } else {
            out.push_back(c);
        }
    }
    return result;
}

}  // namespace

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
    std::vector<std::pair<std::u32string, std::size_t>> names;
    // Guards idle alone; pattern and names are set in the constructor and only read afterwards.
    std::mutex mutex;
    std::vector<std::unique_ptr<icu::RegexMatcher>> idle;  // matchers not in use by any thread

    // One matching attempt on a leased matcher: `attempt` is find, lookingAt or matches.
    template <class Attempt>
    std::optional<Match> once(std::u32string_view subject, Attempt attempt);

    // A matcher for one call, returned to the pool afterwards: ICU matchers are not thread-safe.
    class Lease {
    public:
        explicit Lease(Impl& impl) : impl_(impl) {
            {
                // Held just for the look into the pool, so that making a new matcher does not keep
                // other threads waiting.
                std::lock_guard<std::mutex> lock(impl_.mutex);
                if (!impl_.idle.empty()) {
                    matcher_ = std::move(impl_.idle.back());
                    impl_.idle.pop_back();
                }
            }
            if (!matcher_) {
                UErrorCode status = U_ZERO_ERROR;
                matcher_.reset(impl_.pattern->matcher(status));
                if (U_FAILURE(status) || !matcher_) throw std::runtime_error("ICU matcher unavailable");
            }
        }
        ~Lease() {
            std::lock_guard<std::mutex> lock(impl_.mutex);
            // At most 16 matchers stay for later calls; beyond that the returned one is freed. A
            // constructor that throws runs no destructor, so no null pointer gets into the pool.
            if (impl_.idle.size() < 16) impl_.idle.push_back(std::move(matcher_));
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        icu::RegexMatcher& operator*() const { return *matcher_; }
        icu::RegexMatcher* operator->() const { return matcher_.get(); }

    private:
        Impl& impl_;
        std::unique_ptr<icu::RegexMatcher> matcher_;
    };
};

namespace {

Match current_match(const icu::RegexMatcher& m, const Subject& subject) {
    UErrorCode status = U_ZERO_ERROR;
    Match result;
    // The status is passed through all calls and tested once at the end: ICU calls do nothing once
    // it holds an error.
    result.begin = subject.to_cp(m.start64(status));
    result.end = subject.to_cp(m.end64(status));
    const int32_t groups = m.groupCount();
    result.groups.reserve(static_cast<std::size_t>(groups));
    for (int32_t g = 1; g <= groups; ++g) {
        const int64_t b = m.start64(g, status);
        // A start of -1 marks a group that took no part in the match. It gets an empty entry,
        // which keeps groups[n - 1] the place of group n.
        if (b < 0)
            result.groups.emplace_back();
        else
            result.groups.emplace_back(std::make_pair(subject.to_cp(b), subject.to_cp(m.end64(g, status))));
    }
    if (U_FAILURE(status)) throw std::runtime_error("ICU match failed");
    return result;
}

void check(UErrorCode status) {
    if (U_FAILURE(status)) throw std::runtime_error("regular expression evaluation failed");
}

}  // namespace

Regex::Regex(std::u32string_view pattern, unsigned flags) : impl_(std::make_unique<Impl>()) {
    // Makes "\n" the only line end for ".", "^" and "$", as in Python; ICU would otherwise accept
    // "\r" and others too.
    uint32_t icu_flags = UREGEX_UNIX_LINES;
    if (flags & IgnoreCase) icu_flags |= UREGEX_CASE_INSENSITIVE;
    if (flags & Multiline) icu_flags |= UREGEX_MULTILINE;
    if (flags & DotAll) icu_flags |= UREGEX_DOTALL;
    if (flags & Verbose) icu_flags |= UREGEX_COMMENTS;
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    // Both flags are handed over as well as set for ICU, because comments and letters with long
    // foldings are dealt with in the translation.
    Translated translated = translate(pattern, (flags & Verbose) != 0, (flags & IgnoreCase) != 0);
    impl_->names = std::move(translated.names);
    impl_->pattern.reset(icu::RegexPattern::compile(to_icu(translated.pattern), icu_flags, where, status));
    // A pattern that ICU rejects throws the same std::invalid_argument as one that translate
    // rejects.
    if (U_FAILURE(status) || !impl_->pattern) malformed();
}

Regex::Regex(std::string_view utf8_pattern, unsigned flags) : Regex(from_utf8(utf8_pattern), flags) {}
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

template <class Attempt>
std::optional<Match> Regex::Impl::once(std::u32string_view subject, Attempt attempt) {
    const Subject s(subject);
    Lease m(*this);
    // ICU keeps a reference to the text and no copy. A matcher from the pool still refers to the
    // text of its last call, so it must be reset before use, and s has to live until the matching
    // is done.
    m->reset(s.u);
    UErrorCode status = U_ZERO_ERROR;
    const bool found = attempt(*m, s, status);
    // A failed evaluation also returns false; without this test it would pass for "no match".
    check(status);
    if (!found) return std::nullopt;
    return current_match(*m, s);
}

std::optional<Match> Regex::search(std::u32string_view subject, std::size_t from) const {
    return impl_->once(subject, [&](icu::RegexMatcher& m, const Subject& s, UErrorCode& status) {
        // from counts code points and is cut to the length of the text. The whole text stays the
        // subject, so a look-behind can still see what comes before from, and the offsets found
        // count from its start.
        return m.find(s.to_u16(std::min(from, subject.size())), status);
    });
}

std::optional<Match> Regex::match(std::u32string_view subject) const {
    return impl_->once(subject,
                      [](icu::RegexMatcher& m, const Subject&, UErrorCode& status) { return m.lookingAt(status); });
}

std::optional<Match> Regex::fullmatch(std::u32string_view subject) const {
    return impl_->once(subject,
                      [](icu::RegexMatcher& m, const Subject&, UErrorCode& status) { return m.matches(status); });
}

std::vector<Match> Regex::find_all(std::u32string_view subject) const {
    // Converted once for all matches, where repeated calls of search would convert the whole text
    // each time.
    const Subject s(subject);
    Impl::Lease m(*impl_);
    m->reset(s.u);
    std::vector<Match> out;
    UErrorCode status = U_ZERO_ERROR;
    while (m->find(status)) out.push_back(current_match(*m, s));
    // The loop ends in the same way after the last match and after an error; only the status tells
    // them apart.
    check(status);
    return out;
}

std::u32string Regex::sub(std::u32string_view subject, std::u32string_view replacement) const {
    // The template as pieces: literal text, or a group number (kLiteral marks literal pieces).
    constexpr std::size_t kLiteral = static_cast<std::size_t>(-1);
    const std::size_t groups = group_count();
    std::vector<std::pair<std::size_t, std::u32string>> pieces;
    auto literal = [&](char32_t c) {
        // Neighbouring characters are collected in one piece, so a piece is appended in one go for
        // every match.
        if (pieces.empty() || pieces.back().first != kLiteral) pieces.emplace_back(kLiteral, U"");
        pieces.back().second.push_back(c);
    };
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        const char32_t c = replacement[i];
        if (c == U'\\' && i + 1 < replacement.size()) {
            // The character after a backslash stands for itself, so "\$" gives a dollar sign. A
            // backslash at the very end is literal too.
            literal(replacement[++i]);
        } else if (c != U'$') {
            literal(c);
        } else if (i + 1 < replacement.size() && replacement[i + 1] == U'{') {
            const std::size_t close = replacement.find(U'}', i);
            // Looks the text between the braces up among the group names; a missing "}" and an
            // unknown name both end in the exception below.
            const auto n = close == std::u32string_view::npos
                               ? std::nullopt
                               : group_index(to_utf8(replacement.substr(i + 2, close - i - 2)));
            if (!n) throw std::invalid_argument("malformed replacement");
            pieces.emplace_back(*n, U"");
            i = close;
        } else {
            // As many digits as still name an existing group, at least one.
            std::size_t n = 0, j = i + 1;
            while (j < replacement.size() && is_ascii_digit(replacement[j]) &&
                   (j == i + 1 || n * 10 + (replacement[j] - U'0') <= groups))
                n = n * 10 + (replacement[j++] - U'0');
            if (j == i + 1 || n > groups) throw std::invalid_argument("malformed replacement");
            pieces.emplace_back(n, U"");
            i = j - 1;
        }
    }
    return sub(subject, [&](const Match& m) {
        std::u32string out;
        // A group that took no part in the match adds nothing.
        for (const auto& [group, text] : pieces) out += group == kLiteral ? text : m.group(subject, group);
        return out;
    });
}

std::u32string Regex::sub(std::u32string_view subject,
                          const std::function<std::u32string(const Match&)>& replacement) const {
    std::u32string out;
    std::size_t done = 0;
    // All matches are collected before the first call of replacement, so no matcher is on lease
    // while it runs. The offsets refer to subject, so inserted text is not searched.
    for (const Match& m : find_all(subject)) {
        out += subject.substr(done, m.begin - done);
        out += replacement(m);
        done = m.end;
    }
    out += subject.substr(done);
    return out;
}

std::size_t Regex::group_count() const {
    // The number is read from a matcher, so this call too takes one from the pool or makes one.
    Impl::Lease m(*impl_);
    return static_cast<std::size_t>(m->groupCount());
}

std::optional<std::size_t> Regex::group_index(std::string_view name) const {
    // Names are compared as code points; plain groups have no entry and are reached by number
    // only.
    const std::u32string wanted = from_utf8(name);
    for (const auto& [n, number] : impl_->names)
        if (n == wanted) return number;
    return std::nullopt;
}

std::u32string Match::group(std::u32string_view subject, std::size_t n) const {
    // The match holds offsets and no text, so subject must be the text that was searched. Group 0
    // is the whole match.
    if (n == 0) return std::u32string(subject.substr(begin, end - begin));
    // A number that is too high gives the same empty text as a group that took no part.
    if (n > groups.size() || !groups[n - 1]) return {};
    return std::u32string(subject.substr(groups[n - 1]->first, groups[n - 1]->second - groups[n - 1]->first));
}

}  // namespace quarvel::text

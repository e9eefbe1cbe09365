// Code-point text helpers with the meaning Python's str methods and unicodedata give them,
// built on ICU. Document text is held as std::u32string (one element per code point); UTF-8
// std::string is used only at the edges (files, XML, JSON, paths).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::text {

// --- conversion -------------------------------------------------------------------------------
// Malformed UTF-8 becomes U+FFFD per maximal ill-formed subsequence (as Python's
// bytes.decode("utf-8", "replace")).
std::u32string from_utf8(std::string_view utf8);
// Lone surrogates and values above U+10FFFF become U+FFFD.
std::string to_utf8(std::u32string_view text);
std::string to_utf8(char32_t c);
// The bytes as UTF-8 with every ill-formed subsequence dropped (Python's
// bytes.decode("utf-8", "ignore")).
std::string utf8_ohne_fehler(std::string_view bytes);

// --- character predicates (Python str.isX on a single character) -----------------------------
bool is_alpha(char32_t c);    // general category L*
bool is_decimal(char32_t c);  // Nd
bool is_digit(char32_t c);    // numeric type Decimal or Digit (superscript digits count)
bool is_numeric(char32_t c);  // any numeric type (fractions, Roman numerals, CJK numbers)
bool is_alnum(char32_t c);    // alpha, decimal, digit or numeric
bool is_space(char32_t c);    // Python's str.isspace: bidi WS, B or S, or category Zs
bool is_upper(char32_t c);    // cased and upper case (Lu or Other_Uppercase)
bool is_lower(char32_t c);    // cased and lower case (Ll or Other_Lowercase)
bool is_printable(char32_t c);
// Word character of Python's re module (\w): alnum or underscore.
bool is_word(char32_t c);
// Two-letter general category, as unicodedata.category ("Lu", "Zs", "Cn", ...).
std::string category(char32_t c);
// unicodedata.combining: the canonical combining class.
int combining(char32_t c);

// --- string predicates (Python semantics: false on the empty string) -------------------------
bool is_alpha(std::u32string_view s);
bool is_digit(std::u32string_view s);
bool is_decimal(std::u32string_view s);
bool is_numeric(std::u32string_view s);
bool is_alnum(std::u32string_view s);
bool is_space(std::u32string_view s);
bool is_upper(std::u32string_view s);  // at least one cased character and no lower-case one
bool is_lower(std::u32string_view s);

// The operations below that go through ICU (case mapping, normalisation) turn lone surrogates
// into U+FFFD; from_utf8 never produces them.

// --- case mapping (full mappings: "ß".upper() == "SS", "İ".lower() == "i̇") ---------------------
// Locale-independent (no Turkish dotless-i rule); lower() applies the final-sigma rule.
std::u32string lower(std::u32string_view s);
std::u32string upper(std::u32string_view s);
std::u32string casefold(std::u32string_view s);

// --- normalisation ------------------------------------------------------------------------------
std::u32string nfc(std::u32string_view s);
std::u32string nfd(std::u32string_view s);
std::u32string nfkc(std::u32string_view s);
std::u32string nfkd(std::u32string_view s);

// --- white space, splitting, joining -----------------------------------------------------------
std::u32string strip(std::u32string_view s);   // Python str.strip(): is_space characters
std::u32string lstrip(std::u32string_view s);
std::u32string rstrip(std::u32string_view s);
std::u32string strip(std::u32string_view s, std::u32string_view chars);  // str.strip(chars)
std::u32string lstrip(std::u32string_view s, std::u32string_view chars);
std::u32string rstrip(std::u32string_view s, std::u32string_view chars);
// str.split(): runs of white space separate, no empty pieces.
std::vector<std::u32string> split(std::u32string_view s);
// str.split(sep, maxsplit): sep must not be empty; maxsplit < 0 means no limit.
std::vector<std::u32string> split(std::u32string_view s, std::u32string_view sep, int maxsplit = -1);
// str.splitlines(): breaks at \n, \r, \r\n, \v, \f, U+001C..U+001E, U+0085, U+2028, U+2029.
std::vector<std::u32string> splitlines(std::u32string_view s, bool keepends = false);
std::u32string join(const std::vector<std::u32string>& parts, std::u32string_view sep);
std::u32string replace(std::u32string_view s, std::u32string_view from, std::u32string_view to);
bool starts_with(std::u32string_view s, std::u32string_view prefix);
bool ends_with(std::u32string_view s, std::u32string_view suffix);
bool contains(std::u32string_view s, std::u32string_view part);

// --- regular expressions over document text (ICU regex; compile once, use from any thread) ------
// Patterns are written in Python's re syntax and keep its meaning where the engines differ:
// \w, \W, \b, \B (word characters are is_word), \s, \S (is_space), \d, \D (is_decimal), \Z (the
// very end), \v (U+000B only), "." and "$" know only \n as a line end (U+2029 and U+2028 are
// ordinary characters), (?P<name>...) and (?P=name) groups (names may hold "_"), "{,n}", and a
// "{" or "}" that is no quantifier is literal; a literal "[" inside a set is allowed as in
// Python. Other syntax is ICU's, which agrees with Python for the common forms.
// IgnoreCase matches as Python does for literals ("ß" matches "ẞ" but not "SS"; "k" matches the
// Kelvin sign, "s" the long s), except that Python's extra pairing of "i" with "ı" and "İ" is not
// made; inside a set ICU may also let a ligature match its full folding ("[ﬁ]" against "FI").
struct Match {
    std::size_t begin = 0;  // code-point offsets into the searched text
    std::size_t end = 0;
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> groups;  // group 1..n
    std::u32string group(std::u32string_view subject, std::size_t n = 0) const;
};

class Regex {
public:
    enum Flags : unsigned { None = 0, IgnoreCase = 1, Multiline = 2, DotAll = 4, Verbose = 8 };
    // Throws std::invalid_argument for a malformed pattern (also a repeated or unknown group name).
    explicit Regex(std::u32string_view pattern, unsigned flags = None);
    explicit Regex(std::string_view utf8_pattern, unsigned flags = None);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    // Python's pattern.search(subject, from): a start beyond the end is the end; "^" and \A
    // still mean the real start, and look-behinds and \b see the text before the start.
    std::optional<Match> search(std::u32string_view subject, std::size_t from = 0) const;
    std::optional<Match> match(std::u32string_view subject) const;      // anchored at the start
    std::optional<Match> fullmatch(std::u32string_view subject) const;  // the whole subject
    std::vector<Match> find_all(std::u32string_view subject) const;     // non-overlapping
    // Replaces every match. In the replacement "$n" is group n (as many digits as still name an
    // existing group: "$10" with one group is group 1 and "0"), "${name}" a named group, "\\"
    // takes the next character literally; a group that did not take part gives nothing. Throws
    // std::invalid_argument for a bad reference. Empty matches are handled as in Python 3.7+
    // ("x*" on "abxd" with "-" gives "-a-b--d-").
    std::u32string sub(std::u32string_view subject, std::u32string_view replacement) const;
    // Replaces every match by what the function returns for it (Python's re.sub with a function).
    std::u32string sub(std::u32string_view subject,
                       const std::function<std::u32string(const Match&)>& replacement) const;
    // Number of capturing groups; the group number of a named group (nothing when unknown).
    std::size_t group_count() const;
    std::optional<std::size_t> group_index(std::string_view name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarvel::text

// How texts are cut into tokens and how a token becomes its matching key: the folding of
// typographic variants (every comparison), the folding of recognition misreadings (scans), the
// filler test that keeps blanks out of the matching, and small tests on outline marks and list
// numbering. Output always shows the original characters; folding only ever affects keys.
//
// "Whitespace", "letter", "digit" and "lower case" have the meaning of Python's str methods
// (text::is_space, is_word, lower), also inside the outline-mark patterns, whose letter
// classes match case-insensitively the way Python's re does (so "ſ", "K", "ı" and "İ" count
// as letters a to z).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// The nine quotation marks that always form a token of their own.
inline constexpr std::u32string_view QUOTE_CHARS = U"\u201E\u201C\u201D\u201F\u00AB\u00BB\u0022\u2039\u203A";

// Cuts text, left to right, into single quotation marks of QUOTE_CHARS, runs of other
// non-whitespace characters (a word with its punctuation; apostrophes stay inside) and runs of
// whitespace. Joining the tokens gives the text back.
std::vector<std::u32string> tokenize(std::u32string_view text);

// text::is_space with the answer for ASCII at hand.
inline bool _ist_leer(char32_t c) {
    if (c < 0x80) return c == U' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    return text::is_space(c);
}
// The number of whitespace-separated words of text (text::split(text).size(), without building
// the words).
std::size_t _wortzahl(std::u32string_view text);
// The text with its whitespace runs collapsed to single blanks and the ends trimmed
// (text::join(text::split(text), " ")).
std::u32string _leerraum_zusammen(std::u32string_view text);
// The whitespace-separated words of text (as text::split cuts them) with their character
// ranges [begin, end).
std::vector<std::pair<std::size_t, std::size_t>> _wortspannen(std::u32string_view text);

// True for the 53 characters that zeichen_falten replaces (the bullet U+2022 maps to itself
// but belongs to them).
bool ist_gleichwertig(char32_t c);

// Folds typographic variants to one form: quotation marks and apostrophes to '"', dashes and
// the minus sign to '-', bullets to U+2022, special spaces to a blank, the ligatures ff to st
// to their letters, "…" to "...", "⁄" to "/"; the soft hyphen is removed. The result may be
// shorter or longer than s.
std::u32string zeichen_falten(std::u32string_view s);
// What zeichen_falten puts for the single character c, or no value where c stays.
std::optional<std::u32string_view> _zeichen_ersatz(char32_t c);

// True when s holds at least one character that zeichen_falten replaces.
bool zeichenvarianten(std::u32string_view s);

// The recognition key of s: compatibility forms, quotation marks and dashes unified, lower
// case without diacritics, ligatures and special letters spelt out; with German rules (lang
// empty or starting with "de") a misread "B" between lower-case letters becomes "ss" and "ii"
// becomes "u". Digits stay as they are. Memoised for up to 200000 (s, lang) pairs, least
// recently used dropped; safe to call from several threads.
std::u32string _ocr_fold(std::u32string_view s, std::string_view lang = {});

// A filler token: non-empty whitespace holding no tab and not the paragraph mark.
bool _ist_fuellzeichen(std::u32string_view token);

// The matching key of one token: the paragraph mark is its own key; whitespace becomes a tab
// when it holds one, else one blank under ignore_multiple_spaces; any other token is folded
// (unless zeichen_streng), lower-cased (ignore_case), stripped of punctuation
// (ignore_punctuation, unless nothing would remain) and recognition-folded (ocr_tolerant,
// unless that gives an empty key).
std::u32string _norm_token(std::u32string_view token, const CompareOptions& options);

// "3.", "(a)", "iv)" are outline marks; "3" alone is not: the trimmed text must hold "(", ")"
// or "." and be an optional "(", 1-3 digits, 1-7 Roman letters or one letter, an optional ")"
// and an optional "." or ")".
bool _is_enum_token(std::u32string_view text);

// Exactly one side is empty (after trimming) and the other is a bare outline mark such as
// "§", "7." or "b)"; amounts, dates and file numbers are not.
bool _allein_gliederungsangabe(std::u32string_view alt, std::u32string_view neu);

// Both sides non-empty and different, the longer ends with the shorter, and what precedes it
// is a non-blank outline number ("7Organe" against "Organe", "§ 7 Organe" against "Organe");
// a renumbering with a number on both sides never qualifies.
bool _nur_verklebte_gliederungsnummer(std::u32string_view alt, std::u32string_view neu);

// The list (list_id, list_level) differs and nothing else of the paragraph format does.
bool _differs_only_in_numbering(const ParaFormat& old_fmt, const ParaFormat& new_fmt);

}  // namespace quarvel::engine

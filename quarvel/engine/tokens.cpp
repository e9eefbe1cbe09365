/*
 * Splits text into tokens, turns each token into the string it is matched by, and answers small
 * questions about outline marks, numbering and word counts. _norm_token drives the key path: a
 * character table folds typographic variants, then case, punctuation and recognition folding
 * follow as the options ask, each working on the result of the step before. Both foldings draw on
 * the same helpers for quotes, dashes and ligatures. Apart from the compiled patterns, the only
 * lasting state is the memo behind _ocr_fold, which threads share under a lock.
 */
#include "quarvel/engine/tokens.hpp"

#include <algorithm>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "quarvel/base/text.hpp"

namespace quarvel::engine {

namespace {

// Decides where tokenize cuts, not what is folded: U+2018 and U+2019 are absent here although
// anfuehrung has them, so "geht’s" stays one token and only its folded form holds a straight
// double quote.
bool is_quote(char32_t c) { return QUOTE_CHARS.find(c) != std::u32string_view::npos; }

// Quotation marks and apostrophes that both foldings turn into a straight double quote.
bool anfuehrung(char32_t c) {
    switch (c) {
        case 0x201E: case 0x201C: case 0x201D: case 0x201F: case 0x00AB: case 0x00BB: case 0x2039:
        case 0x203A: case 0x201A: case 0x2018: case 0x2019: case 0x00B4: case 0x0060: case 0x0027:
            return true;
        default: return false;
    }
}

// Dashes and the minus sign, which both foldings turn into a hyphen-minus.
bool strich(char32_t c) { return (c >= 0x2010 && c <= 0x2015) || c == 0x2212; }

// The ligatures U+FB00 to U+FB06 spelt out, or empty.
std::u32string_view ligatur(char32_t c) {
    switch (c) {
        case 0xFB00: return U"ff";
        case 0xFB01: return U"fi";
        case 0xFB02: return U"fl";
        case 0xFB03: return U"ffi";
        case 0xFB04: return U"ffl";
        case 0xFB05: case 0xFB06: return U"st";
        default: return {};
    }
}

// The replacement of a character of the equivalence table, or no value.
std::optional<std::u32string_view> gleichwertig(char32_t c) {
    if (c < 0x80) {  // of ASCII only the straight single quote and the grave accent
        if (c == 0x27 || c == 0x60) return U"\"";
        return std::nullopt;
    }
    // From the accented letters up to the general punctuation only the modifier apostrophe.
    if (c >= 0xC0 && c < 0x2000) return c == 0x02BC ? std::optional<std::u32string_view>(U"\"") : std::nullopt;
    if (anfuehrung(c) || c == 0x02BC || c == 0x2032) return U"\"";
    if (strich(c)) return U"-";
    if (const std::u32string_view l = ligatur(c); !l.empty()) return l;
    switch (c) {
        // An empty replacement differs from no value: the soft hyphen counts as replaceable and
        // adds nothing to the folded text, whereas no value keeps the character.
        case 0x00AD:
            return U"";
        case 0xF0B7: case 0x00B7: case 0x2022: case 0x25CF: case 0x25AA: case 0x25A0: case 0x2023:
        case 0x2043: case 0xF0A7: case 0xF0D8:
            return U"\u2022";
        case 0x00A0: case 0x2007: case 0x202F: case 0x2009: case 0x2002: case 0x2003: case 0x2004:
        case 0x2005: case 0x2006: case 0x2008:
            return U" ";
        case 0x2026: return U"...";
        case 0x2044: return U"/";
        default: return std::nullopt;
    }
}

}  // namespace

// Each pass takes at least one character, so the loop ends. A quotation mark enters neither inner
// loop and stays alone: „Abs. 1“ gives „ then Abs. then a blank then 1 then “.
std::vector<std::u32string> tokenize(std::u32string_view text) {
    std::vector<std::u32string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t c = text[i];
        std::size_t j = i + 1;
        if (_ist_leer(c)) {
            while (j < text.size() && _ist_leer(text[j])) ++j;
        } else if (!is_quote(c)) {
            while (j < text.size() && !_ist_leer(text[j]) && !is_quote(text[j])) ++j;
        }
        out.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

bool ist_gleichwertig(char32_t c) { return gleichwertig(c).has_value(); }

std::optional<std::u32string_view> _zeichen_ersatz(char32_t c) { return gleichwertig(c); }

std::u32string zeichen_falten(std::u32string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        if (const auto r = gleichwertig(c)) out += *r;
        else out += c;
    }
    return out;
}

bool zeichenvarianten(std::u32string_view s) { return std::any_of(s.begin(), s.end(), ist_gleichwertig); }

namespace {

// Only the first two characters are compared, and case counts: "de-AT" selects the German rules,
// "DE" does not.
bool german(std::string_view lang) { return lang.empty() || lang.substr(0, 2) == "de"; }

bool lower_umlaut_letter(char32_t c) { return (c >= U'a' && c <= U'z') || c == U'ä' || c == U'ö' || c == U'ü'; }

// Unlike gleichwertig, this turns the soft hyphen into a hyphen instead of dropping it. In
// _norm_token that shows only under zeichen_streng, since zeichen_falten has otherwise removed it
// already. No entry maps to nothing, so an empty result can stand for "keep the character".
std::u32string_view ocr_zeichen(char32_t c) {
    if (anfuehrung(c) || c == 0x0022) return U"\"";
    if (strich(c) || c == 0x00AD) return U"-";
    return {};
}

// Ligatures first, then the base letters; a character of neither stays.
std::u32string_view ocr_buchstabe(char32_t c) {
    if (c == 0x017F) return U"s";
    if (const std::u32string_view l = ligatur(c); !l.empty()) return l;
    switch (c) {
        case U'ł': case U'ŀ': return U"l";
        case U'ı': return U"i";
        case U'ø': return U"o";
        case U'đ': case U'ð': return U"d";
        case U'þ': return U"th";
        case U'æ': return U"ae";
        case U'œ': return U"oe";
        case U'ħ': return U"h";
        case U'ŧ': return U"t";
        case U'ŋ': return U"n";
        default: return {};
    }
}

// The order of the steps matters. The "B" rule needs the original case and so runs before
// lower-casing, and the "ii" rule runs last, on plain letters. With German rules "StraBe" and
// "Straße" both end as "strasse".
std::u32string ocr_fold_uncached(std::u32string_view eingabe, bool deutsch) {
    std::u32string s = text::nfkc(eingabe);
    // Doubled marks go before the single characters: the next loop would turn each apostrophe of
    // '' into its own double quote and leave two where one is meant.
    for (std::u32string_view doppelt : {U",,", U"''", U"``", U"<<", U">>"}) s = text::replace(s, doppelt, U"\"");
    std::u32string t;
    t.reserve(s.size());
    for (char32_t c : s) {
        const std::u32string_view r = ocr_zeichen(c);
        if (r.empty()) t += c;
        else t += r;
    }
    if (deutsch) {
        // A "B" between lower-case letters, or ending a word after one, is a misread "ß".
        s.clear();
        for (std::size_t i = 0; i < t.size(); ++i) {
            // The neighbours are read from t, which this loop does not change. "GroB." gives
            // "Gross.", while the "B" of "ABC" stays because a capital precedes it.
            const bool ss = t[i] == U'B' && i > 0 && lower_umlaut_letter(t[i - 1]) &&
                            (i + 1 == t.size() || lower_umlaut_letter(t[i + 1]) || !text::is_word(t[i + 1]));
            if (ss) s += U"ss";
            else s += t[i];
        }
        t = std::move(s);
    }
    // After the move above s holds an unspecified value, so it has to be cleared before it is
    // filled again.
    s.clear();
    for (char32_t c : text::lower(t)) {
        if (c == U'ä') s += U'a';
        else if (c == U'ö') s += U'o';
        else if (c == U'ü') s += U'u';
        else if (c == U'ß') s += U"ss";
        else s += c;
    }
    t.clear();
    // Decomposition splits "é" into "e" and an accent, which is skipped. Letters such as "ø" or
    // "đ" have no decomposition and need the table of ocr_buchstabe.
    for (char32_t c : text::nfkd(s)) {
        if (text::combining(c) != 0) continue;
        const std::u32string_view r = ocr_buchstabe(c);
        if (r.empty()) t += c;
        else t += r;
    }
    // "ü" has become "u" by now, so a scan's "fiir" and the correct "für" meet in the key "fur".
    if (deutsch) t = text::replace(t, U"ii", U"u");
    return t;
}

// Least-recently-used memo of recognition keys.
class OcrMemo {
public:
    static constexpr std::size_t kapazitaet = 200000;

    // The lock also covers the computation, so a missing key is worked out once while other
    // callers wait. The result is returned as a copy, which a later eviction cannot touch.
    std::u32string get(std::u32string_view s, bool deutsch) {
        std::u32string schluessel(s);
        // The rule set is part of the key because the same text can fold differently under each.
        // The language itself is not, so all non-German languages share entries.
        schluessel += deutsch ? U'\x01' : U'\x02';
        std::lock_guard lock(mutex_);
        if (auto it = index_.find(schluessel); it != index_.end()) {
            // Splicing relinks the node without invalidating iterators, so the one stored in
            // index_ stays usable.
            reihe_.splice(reihe_.begin(), reihe_, it->second);
            return it->second->second;
        }
        std::u32string wert = ocr_fold_uncached(s, deutsch);
        reihe_.emplace_front(schluessel, wert);
        index_.emplace(std::move(schluessel), reihe_.begin());
        if (reihe_.size() > kapazitaet) {
            // The index entry goes first, since its key is read from the node that pop_back
            // destroys. One insertion exceeds the limit by at most one, so a single eviction is
            // enough.
            index_.erase(reihe_.back().first);
            reihe_.pop_back();
        }
        return wert;
    }

private:
    std::mutex mutex_;
    std::list<std::pair<std::u32string, std::u32string>> reihe_;
    std::unordered_map<std::u32string, std::list<std::pair<std::u32string, std::u32string>>::iterator> index_;
};

}  // namespace

std::u32string _ocr_fold(std::u32string_view s, std::string_view lang) {
    static OcrMemo memo;
    return memo.get(s, german(lang));
}

bool _ist_fuellzeichen(std::u32string_view token) {
    if (token.empty() || token == std::u32string_view(&PARA_BREAK, 1)) return false;
    return std::all_of(token.begin(), token.end(), [](char32_t c) { return c != U'\t' && text::is_space(c); });
}

// Each later step sees the folded key: with ignore_case and ignore_punctuation "(Abs.)" becomes
// "(abs.)" and then "abs". A tab wins over ignore_multiple_spaces, so a tab and a blank never
// share a key.
std::u32string _norm_token(std::u32string_view token, const CompareOptions& options) {
    if (token == std::u32string_view(&PARA_BREAK, 1)) return std::u32string(token);
    if (text::is_space(token)) {
        if (token.find(U'\t') != std::u32string_view::npos) return U"\t";
        return options.ignore_multiple_spaces ? U" " : std::u32string(token);
    }
    std::u32string key = options.zeichen_streng ? std::u32string(token) : zeichen_falten(token);
    if (options.ignore_case) key = text::lower(key);
    if (options.ignore_punctuation) {
        std::u32string ohne;
        for (char32_t c : key)
            if (text::is_word(c) || text::is_space(c)) ohne += c;
        // A token made only of punctuation keeps its key; otherwise "-" and "%" would both become
        // empty and match each other.
        if (!ohne.empty()) key = std::move(ohne);
    }
    if (options.ocr_tolerant) {
        std::u32string gefaltet = _ocr_fold(key, options.ocr_lang);
        if (!gefaltet.empty()) key = std::move(gefaltet);
    }
    return key;
}

namespace {

// Python's case-insensitive letter classes, spelt out: re.IGNORECASE lets "ſ" and "K" match
// [a-z], and "ı" and "İ" match "i".
#define QV_LETTER "[a-zA-Z\\x{017F}\\x{212A}\\x{0130}\\x{0131}]"
#define QV_ROMAN "[ivxlcdmIVXLCDM\\x{0130}\\x{0131}]"

// The Roman branch tests the letters only, not the form of the numeral, so "iiii." matches as
// well. The pattern is compiled on the first call and kept.
const text::Regex& enum_token_re() {
    static const text::Regex re(std::string_view("\\(?(?:\\d{1,3}|" QV_ROMAN "{1,7}|" QV_LETTER ")\\)?[.)]?"));
    return re;
}

// Accepts a bare number or a lone "§", unlike enum_token_re, but no opening bracket: "7" and "§
// 7." match, "(a)" does not.
const text::Regex& allein_gliederung_re() {
    static const text::Regex re(std::string_view("\\s*(?:§+|§?\\s*(?:\\d{1,3}|" QV_ROMAN
                                                 "{1,6}|" QV_LETTER ")[.)]?)\\s*"));
    return re;
}

const text::Regex& verklebte_nummer_re() {
    static const text::Regex re(std::string_view("\\s*(?:§\\s*)?(?:\\d{1,3}|" QV_ROMAN "{1,6}|" QV_LETTER
                                                 ")[.)]?\\s*"));
    return re;
}

#undef QV_LETTER
#undef QV_ROMAN

}  // namespace

bool _is_enum_token(std::u32string_view text) {
    const std::u32string t = text::strip(text);
    // The pattern alone would accept "3" or "a"; this test is what demands a bracket or a full
    // stop.
    if (t.empty() || t.find_first_of(U"().") == std::u32string::npos) return false;
    return enum_token_re().fullmatch(t).has_value();
}

bool _allein_gliederungsangabe(std::u32string_view alt, std::u32string_view neu) {
    const std::u32string a = text::strip(alt);
    const std::u32string n = text::strip(neu);
    // Rejects both the case where neither side has text and the case where both do, so exactly one
    // filled side is left for the pattern.
    if (a.empty() == n.empty()) return false;
    return allein_gliederung_re().fullmatch(a.empty() ? n : a).has_value();
}

bool _nur_verklebte_gliederungsnummer(std::u32string_view alt, std::u32string_view neu) {
    const std::u32string a = text::strip(alt);
    const std::u32string n = text::strip(neu);
    if (a.empty() || n.empty() || a == n) return false;
    const std::u32string& lang = a.size() >= n.size() ? a : n;
    const std::u32string& kurz = a.size() >= n.size() ? n : a;
    // Different texts of equal length fail here, as neither can end with the other. For "§ 7
    // Organe" against "Organe" the part in front is "§ 7 ", which the pattern accepts.
    if (!text::ends_with(lang, kurz)) return false;
    const std::u32string_view vorn = std::u32string_view(lang).substr(0, lang.size() - kurz.size());
    if (text::strip(vorn).empty()) return false;
    return verklebte_nummer_re().fullmatch(vorn).has_value();
}

bool _differs_only_in_numbering(const ParaFormat& old_fmt, const ParaFormat& new_fmt) {
    if (old_fmt.list_id == new_fmt.list_id && old_fmt.list_level == new_fmt.list_level) return false;
    ParaFormat angeglichen = old_fmt;
    angeglichen.list_id = new_fmt.list_id;
    angeglichen.list_level = new_fmt.list_level;
    // Comparing whole formats after aligning the two list fields lets the equality of ParaFormat
    // decide about everything else.
    return angeglichen == new_fmt;
}

std::vector<std::pair<std::size_t, std::size_t>> _wortspannen(std::u32string_view t) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t k = 0;
    while (k < t.size()) {
        while (k < t.size() && _ist_leer(t[k])) ++k;
        // Trailing whitespace ends here without adding an empty range: "  ab c " gives (2, 4) and
        // (5, 6).
        if (k == t.size()) break;
        const std::size_t a = k;
        while (k < t.size() && !_ist_leer(t[k])) ++k;
        out.emplace_back(a, k);
    }
    return out;
}

std::size_t _wortzahl(std::u32string_view t) {
    // The blanks of _ist_leer below U+0040 as a bit mask (tab to carriage return, the four
    // separators, the space): one shift per character of the usual text.
    constexpr std::uint64_t LEER = 0x1F0003E00ull;
    std::size_t n = 0;
    bool im_wort = false;
    for (char32_t c : t) {
        // The test against 64 keeps the shift within the width of the mask. The result has to
        // agree with _ist_leer, or the count would differ from the ranges of _wortspannen.
        const bool leer = c < 64 ? ((LEER >> c) & 1) != 0 : c >= 0x80 && text::is_space(c);
        n += !leer && !im_wort;
        im_wort = !leer;
    }
    return n;
}

std::u32string _leerraum_zusammen(std::u32string_view t) {
    std::u32string out;
    out.reserve(t.size());
    bool luecke = false;
    for (char32_t c : t) {
        if (_ist_leer(c)) {
            // A gap is only noted once something has been written, and its blank is only written
            // before a following character, so neither end gets one: " a  b " gives "a b".
            luecke = !out.empty();
            continue;
        }
        if (luecke) out.push_back(U' ');
        luecke = false;
        out.push_back(c);
    }
    return out;
}

}  // namespace quarvel::engine

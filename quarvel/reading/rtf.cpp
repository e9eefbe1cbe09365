/*
 * Turns RTF bytes into Unicode text in one pass. The reader saves its state at each opening brace
 * and restores it at the closing one, so a skipped destination, a font or the footnote target ends
 * with its group. Text bytes are collected and decoded together, using the code page of the
 * current font or else the document's; the buffer therefore has to be flushed before font, target
 * or group changes. Footnote text is gathered apart and placed after the main text, and the result
 * is handed on as an extracted document.
 */
#include "quarvel/reading/rtf.hpp"

#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "quarvel/base/codepage.hpp"
#include "quarvel/reading/txt.hpp"

namespace quarvel::reading {

namespace {

constexpr std::size_t CODEPAGE_SUCHBEREICH = 4096;
// Used when no \ansicpg stands in the searched range, when it has no digits, or when
// windows_codepage has no name for its number.
constexpr std::string_view ERSATZ_CODEPAGE = "windows-1252";

// Destinations without body text (besides every "\*" destination).
const std::set<std::string, std::less<>> OHNE_TEXT = {
    "aftncn",   "aftnsep",   "aftnsepc",  "annotation", "atnauthor", "atndate",   "atnicn",     "atnid",
    "atnparent", "atnref",   "atntime",   "atrfend",    "atrfstart", "author",    "bkmkend",    "bkmkstart",
    "buptim",   "colortbl",  "comment",   "company",    "creatim",   "datafield", "do",         "doccomm",
    "docvar",   "falt",      "fldinst",   "filetbl",    "footer",    "footerf",   "footerl",    "footerr",
    "ftncn",    "ftnsep",    "ftnsepc",   "header",     "headerf",   "headerl",   "headerr",    "info",
    "keywords", "listoverridetable", "listtable", "nonshppict", "objclass", "objdata", "operator", "pgdsctbl",
    "pict",     "pn",        "pntxta",    "pntxtb",     "printim",   "private",   "revtbl",     "revtim",
    "rsidtbl",  "rxe",       "shpinst",   "sp",         "stylesheet", "subject",  "tc",         "template",
    "themedata", "title",    "txe",       "userprops",  "xe",        "xmlnstbl",  "latentstyles", "datastore",
    "colorschememapping", "generator", "listpicture", "mmathPr"};

// Control words that stand for one character. Cells end in a tab and rows in a line break, so
// a\cell b\cell\row becomes a, tab, b, tab, newline.
const std::map<std::string, char32_t, std::less<>> ZEICHENWOERTER = {
    {"par", U'\n'},        {"line", U'\n'},       {"sect", U'\n'},      {"page", U'\n'},     {"row", U'\n'},
    {"cell", U'\t'},       {"nestcell", U'\t'},   {"tab", U'\t'},       {"emdash", U'\u2014'},
    {"endash", U'\u2013'}, {"emspace", U'\u2003'}, {"enspace", U'\u2002'}, {"qmspace", U'\u2005'},
    {"bullet", U'\u2022'}, {"lquote", U'\u2018'}, {"rquote", U'\u2019'}, {"ldblquote", U'\u201C'},
    {"rdblquote", U'\u201D'}};

// Windows code page of an RTF font character set.
std::optional<int> codepage_des_zeichensatzes(int zeichensatz) {
    static const std::map<int, int> TABELLE = {
        {77, 10000}, {128, 932},  {129, 949},  {130, 1361}, {134, 936}, {136, 950}, {161, 1253}, {162, 1254},
        {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874}, {238, 1250}, {254, 437},
        {255, 850}};
    auto it = TABELLE.find(zeichensatz);
    // A number missing from the table, such as 0, gives no code page, and the font then falls back
    // to the document's.
    if (it == TABELLE.end()) return std::nullopt;
    return it->second;
}

enum class Ziel { Haupttext, Fussnote };

// State copied on "{" and put back on "}". A nested group starts from a copy, so what lies inside
// a skipped group is skipped too.
struct Gruppe {
    bool ueberspringen = false;
    bool schriftentabelle = false;
    int uc = 1;
    int schrift = -1;  // -1: the document's default font
    Ziel ziel = Ziel::Haupttext;
};

class RtfLeser {
public:
    // The reader keeps a view, so the bytes must outlive it.
    explicit RtfLeser(std::string_view rtf) : rtf_(rtf), dokument_codepage_(rtf_codepage(rtf)) {}

    std::u32string lesen() {
        while (pos_ < rtf_.size()) {
            const char c = rtf_[pos_];
            if (c == '{') {
                ++pos_;
                gruppe_beginnen();
            } else if (c == '}') {
                ++pos_;
                gruppe_beenden();
            } else if (c == '\\') {
                steuerung();
            } else {
                ++pos_;
                // Bare line breaks are no text in RTF. gruppenanfang_ is left untouched, so a
                // control word after "{" and a break still counts as first.
                if (c == '\r' || c == '\n') continue;
                textbyte(c);
            }
        }
        bytes_ausgeben();
        std::u32string text = haupttext_;
        if (!fussnoten_.empty()) text += U'\n' + fussnoten_;
        return text;
    }

private:
    void gruppe_beginnen() {
        // Flushed under the old state, because bytes_ausgeben picks its target from z_ at that
        // moment.
        bytes_ausgeben();
        fallback_rest_ = 0;
        stapel_.push_back(z_);
        gruppenanfang_ = true;
    }

    void gruppe_beenden() {
        bytes_ausgeben();
        fallback_rest_ = 0;
        gruppenanfang_ = false;
        // A surplus "}" is ignored and the current state kept.
        if (!stapel_.empty()) {
            z_ = stapel_.back();
            stapel_.pop_back();
        }
    }

    void steuerung() {
        ++pos_;
        if (pos_ >= rtf_.size()) return;
        const char c = rtf_[pos_];
        if (std::isalpha(static_cast<unsigned char>(c))) return steuerwort_lesen();
        ++pos_;
        if (c == '\'') return hexbyte();
        const bool erstes = gruppenanfang_;
        gruppenanfang_ = false;
        if (c == '*') {
            if (erstes) z_.ueberspringen = true;
            return;
        }
        if (c == '{' || c == '}' || c == '\\') return textbyte(c);
        if (z_.ueberspringen) return;
        if (fallback_rest_ > 0) {
            --fallback_rest_;
            return;
        }
        if (c == '\r' || c == '\n') return zeichen(U'\n');
        if (c == '~') return zeichen(U'\u00A0');
        if (c == '_') return zeichen(U'\u2011');
        // "\-" (an optional hyphen) and the other symbols add nothing to the words.
    }

    void steuerwort_lesen() {
        std::size_t ende = pos_;
        while (ende < rtf_.size() && ende - pos_ < 32 && std::isalpha(static_cast<unsigned char>(rtf_[ende]))) ++ende;
        const std::string_view wort = rtf_.substr(pos_, ende - pos_);
        pos_ = ende;
        std::optional<long> parameter;
        const std::size_t vorzeichen_ab = pos_;
        if (pos_ < rtf_.size() && rtf_[pos_] == '-') ++pos_;
        const std::size_t ziffern_ab = pos_;
        while (pos_ < rtf_.size() && pos_ - ziffern_ab < 10 && std::isdigit(static_cast<unsigned char>(rtf_[pos_]))) ++pos_;
        // Ten digits at most fit a 64-bit long. A minus without digits is given back as text, so
        // \par-x yields a line break and "-x".
        if (pos_ > ziffern_ab)
            parameter = std::stol(std::string(rtf_.substr(vorzeichen_ab, pos_ - vorzeichen_ab)));
        else
            pos_ = vorzeichen_ab;
        // One space ends the control word and belongs to it; a second one is text.
        if (pos_ < rtf_.size() && rtf_[pos_] == ' ') ++pos_;
        steuerwort(wort, parameter);
    }

    void steuerwort(std::string_view wort, std::optional<long> parameter) {
        const bool erstes = gruppenanfang_;
        gruppenanfang_ = false;
        // Handled before the skip tests: raw data may contain braces and backslashes that would
        // upset the group stack, even in a skipped group. The jump stops at the end of the input.
        if (wort == "bin") {
            bytes_ausgeben();
            const std::size_t laenge = parameter && *parameter > 0 ? static_cast<std::size_t>(*parameter) : 0;
            pos_ = std::min(rtf_.size(), pos_ + laenge);
            if (fallback_rest_ > 0) --fallback_rest_;
            return;
        }
        // A destination is recognised by the first word of its group; the same word later in the
        // group has no such effect.
        if (erstes && !z_.ueberspringen) {
            if (wort == "fonttbl") {
                z_.schriftentabelle = true;
                z_.ueberspringen = true;
            } else if (OHNE_TEXT.count(wort)) {
                z_.ueberspringen = true;
            }
        }
        // The font table is skipped as text but still read for its fonts, so this test has to
        // precede the next one.
        if (z_.schriftentabelle) return schriftentabelle(wort, parameter);
        if (z_.ueberspringen) return;
        if (wort == "u" && parameter) return unicode(*parameter);
        // Within the fallback a whole control word counts as one character.
        if (fallback_rest_ > 0) {
            --fallback_rest_;
            return;
        }
        bytes_ausgeben();
        if (wort == "uc") {
            z_.uc = parameter ? static_cast<int>(std::max(0L, *parameter)) : 1;
        } else if (wort == "f") {
            z_.schrift = parameter ? static_cast<int>(*parameter) : -1;
        } else if (wort == "deff") {
            standardschrift_ = parameter ? static_cast<int>(*parameter) : 0;
        } else if (wort == "plain") {
            z_.schrift = -1;
        } else if (wort == "footnote") {
            z_.ziel = Ziel::Fussnote;
            if (!fussnoten_.empty() && fussnoten_.back() != U'\n') fussnoten_ += U'\n';
        } else if (auto it = ZEICHENWOERTER.find(wort); it != ZEICHENWOERTER.end()) {
            zeichen(it->second);
        }
    }

    // \f picks the entry and \fcharset or \cpg fills it; the last one that yields a code page name
    // wins. For \f2\fcharset204, font 2 gets the name for 1251.
    void schriftentabelle(std::string_view wort, std::optional<long> parameter) {
        if (!parameter) return;
        if (wort == "f") {
            aufzubauende_schrift_ = static_cast<int>(*parameter);
        } else if (wort == "fcharset" && aufzubauende_schrift_ >= 0) {
            if (auto cp = codepage_des_zeichensatzes(static_cast<int>(*parameter))) {
                if (auto name = codepage::windows_codepage(*cp)) schrift_codepage_[aufzubauende_schrift_] = *name;
            }
        } else if (wort == "cpg" && aufzubauende_schrift_ >= 0) {
            if (auto name = codepage::windows_codepage(static_cast<int>(*parameter)))
                schrift_codepage_[aufzubauende_schrift_] = *name;
        }
    }

    // \uN names a UTF-16 code unit as a signed 16-bit number (-32768 to 65535 are read). A
    // value outside that range, or one that names no text character (a control other than the
    // tab), gives nothing; its fallback characters are skipped all the same.
    void unicode(long wert) {
        bytes_ausgeben();
        fallback_rest_ = z_.uc;
        if (wert < -32768 || wert > 65535) {
            hoher_surrogat_ = 0;
            return;
        }
        // For example, -10179 becomes 55357, which is 0xD83D, a high surrogate.
        if (wert < 0) wert += 65536;
        const auto c = static_cast<char32_t>(wert);
        if (c < 0x20 && c != U'\t') {
            hoher_surrogat_ = 0;
            return;
        }
        // A high surrogate waits for its low half, and the fallback characters between them leave
        // it pending. 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Either half
        // alone gives no character.
        if (c >= 0xD800 && c <= 0xDBFF) {
            hoher_surrogat_ = c;
            return;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) {
            if (hoher_surrogat_) zeichen(0x10000 + ((hoher_surrogat_ - 0xD800) << 10) + (c - 0xDC00));
            hoher_surrogat_ = 0;
            return;
        }
        hoher_surrogat_ = 0;
        zeichen(c);
    }

    void hexbyte() {
        gruppenanfang_ = false;
        int wert = 0;
        int ziffern = 0;
        // Takes up to two hex digits: \'e4 gives 14 * 16 + 4 = 228. Through textbyte it can also
        // count as one fallback character.
        while (ziffern < 2 && pos_ < rtf_.size() && std::isxdigit(static_cast<unsigned char>(rtf_[pos_]))) {
            const char h = rtf_[pos_++];
            wert = wert * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
            ++ziffern;
        }
        if (ziffern == 0) return;
        textbyte(static_cast<char>(wert));
    }

    void textbyte(char c) {
        gruppenanfang_ = false;
        if (z_.ueberspringen) return;
        if (fallback_rest_ > 0) {
            --fallback_rest_;
            return;
        }
        const std::string& cp = aktuelle_codepage();
        // Bytes gather while the code page stays the same, because a character may need two:
        // \'82\'a0 in 932 is the single character U+3042, which decoding byte by byte would lose.
        if (!bytes_.empty() && cp != bytes_codepage_) bytes_ausgeben();
        bytes_codepage_ = cp;
        bytes_.push_back(c);
    }

    void zeichen(char32_t c) {
        if (z_.ueberspringen) return;
        // Pending bytes precede c in the source, so they are written out first.
        bytes_ausgeben();
        (z_.ziel == Ziel::Fussnote ? fussnoten_ : haupttext_).push_back(c);
    }

    const std::string& aktuelle_codepage() const {
        // No font chosen means the default font; a font without a known code page means the
        // document's.
        const int schrift = z_.schrift >= 0 ? z_.schrift : standardschrift_;
        auto it = schrift_codepage_.find(schrift);
        return it != schrift_codepage_.end() ? it->second : dokument_codepage_;
    }

    void bytes_ausgeben() {
        if (bytes_.empty()) return;
        std::u32string text = codepage::decode_lenient(bytes_, bytes_codepage_, true);
        bytes_.clear();
        // Decoded characters below 0x20 are dropped, apart from the tab; line breaks reach the
        // text through zeichen.
        for (char32_t c : text) {
            if (c == U'\t' || c >= 0x20) (z_.ziel == Ziel::Fussnote ? fussnoten_ : haupttext_).push_back(c);
        }
    }

    std::string_view rtf_;
    std::size_t pos_ = 0;
    std::string dokument_codepage_;
    Gruppe z_;
    std::vector<Gruppe> stapel_;
    // True from "{" until the first control word, symbol or text byte after it.
    bool gruppenanfang_ = false;
    int standardschrift_ = 0;
    int aufzubauende_schrift_ = -1;
    std::map<int, std::string> schrift_codepage_;
    std::string bytes_;
    std::string bytes_codepage_;
    int fallback_rest_ = 0;
    char32_t hoher_surrogat_ = 0;
    std::u32string haupttext_;
    std::u32string fussnoten_;
};

}  // namespace

std::string rtf_codepage(std::string_view rtf) {
    const std::string_view anfang = rtf.substr(0, CODEPAGE_SUCHBEREICH);
    constexpr std::string_view MARKE = "\\ansicpg";
    const std::size_t at = anfang.find(MARKE);
    if (at == std::string_view::npos) return std::string(ERSATZ_CODEPAGE);
    std::size_t ende = at + MARKE.size();
    const std::size_t ziffern_ab = ende;
    while (ende < anfang.size() && ende - ziffern_ab < 9 && std::isdigit(static_cast<unsigned char>(anfang[ende]))) ++ende;
    if (ende == ziffern_ab) return std::string(ERSATZ_CODEPAGE);
    // At most nine digits were taken, so the number fits a 32-bit int and std::stoi cannot
    // overflow.
    const int nummer = std::stoi(std::string(anfang.substr(ziffern_ab, ende - ziffern_ab)));
    return codepage::windows_codepage(nummer).value_or(std::string(ERSATZ_CODEPAGE));
}

std::u32string rtf_zu_text(std::string_view rtf) { return RtfLeser(rtf).lesen(); }

ExtractedDocument extract_rtf(const std::filesystem::path& path) {
    return aus_text(rtf_zu_text(datei_bytes(path)), path, "RTF");
}

}  // namespace quarvel::reading

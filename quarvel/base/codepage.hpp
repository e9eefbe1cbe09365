// Decoding bytes of a named character encoding (Windows and DOS code pages, Mac Roman, the
// East Asian double-byte sets, UTF-8 and UTF-16) into code points, through ICU converters.
// Encoding names are ICU's or IANA's ("windows-1250", "UTF-16LE", "macintosh"). For the
// single-byte Windows code pages the bytes that Windows leaves undefined (0x81 in
// windows-1252, for instance) count as invalid, as they do for Windows itself; ICU alone would
// map them to C1 control characters.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::codepage {

// True when ICU can convert from this encoding.
bool is_known(std::string_view encoding);

// The encoding name of a Windows code page number (1252 -> "windows-1252", 10000 -> Mac
// Roman, 932 -> Shift-JIS, 65001 -> UTF-8), or nothing when ICU knows no such code page.
std::optional<std::string> windows_codepage(int number);

// The code points of bytes, or nothing when any byte sequence is invalid in the encoding.
// Throws std::invalid_argument for an unknown encoding.
std::optional<std::u32string> decode(std::string_view bytes, std::string_view encoding);

// The same, but an invalid sequence becomes U+FFFD, or is dropped with drop_invalid.
std::u32string decode_lenient(std::string_view bytes, std::string_view encoding, bool drop_invalid = false);

// Where decode_with_fallback read an invalid sequence another way: the code points
// text[stelle, stelle + laenge).
struct Ersetzung {
    std::size_t stelle = 0, laenge = 0;
};

// The same, but each invalid sequence is read by fallback from its bytes (U+FFFD when ICU does
// not hand the bytes over); every such place is appended to ersetzt, in text order.
std::u32string decode_with_fallback(std::string_view bytes, std::string_view encoding,
                                    const std::function<std::u32string(std::string_view)>& fallback,
                                    std::vector<Ersetzung>& ersetzt);

// One answer of ICU's charset detection: the encoding's name ("windows-1250", "ISO-8859-2",
// "UTF-16LE"), the language it found the text to be in (empty when none) and its confidence
// (0 to 100).
struct Erkennung {
    std::string name;
    std::string sprache;
    int sicherheit = 0;
};

// ICU's charset detection of bytes: every encoding it considers, the most likely first.
std::vector<Erkennung> detect(std::string_view bytes);

}  // namespace quarvel::codepage

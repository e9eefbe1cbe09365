// Decoding bytes of a named character encoding (Windows and DOS code pages, Mac Roman, the
// East Asian double-byte sets, UTF-8 and UTF-16) into code points, through ICU converters.
// Encoding names are ICU's or IANA's ("windows-1250", "UTF-16LE", "macintosh"). For the
// single-byte Windows code pages the bytes that Windows leaves undefined (0x81 in
// windows-1252, for instance) count as invalid, as they do for Windows itself; ICU alone would
// map them to C1 control characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace quarvel::codepage

// Plain-text files: decoding their bytes and reading them as one paragraph per line.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/error.hpp"
#include "quarvel/reading/extract.hpp"

namespace quarvel::reading {

// A file that cannot be opened or read. The message carries the system's reason, not the name.
class DateiNichtLesbar : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "DateiNichtLesbar"; }
};

// A file read as text that holds no text in any encoding it can be read in: null bytes that do
// not make it UTF-16.
class KeineTextdatei : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "KeineTextdatei"; }
};

// The whole content of a file; DateiNichtLesbar when it cannot be opened or read.
std::string datei_bytes(const std::filesystem::path& path);

// How the bytes of a plain-text file were read.
struct Textlesung {
    std::u32string text;
    // The encoding the text was read in, as said to the user: "UTF-8", "UTF-16LE", "UTF-16BE",
    // "Windows-1252", "Windows-1250", "ISO-8859-2", "Windows-1254" or "ISO-8859-1".
    std::string kodierung;
    // The file says its encoding itself: a byte-order mark, or valid UTF-8 throughout.
    bool eindeutig = true;
    // In a UTF-8 file, where bytes that are not UTF-8 were read as Windows-1252: line and
    // character in the line (both from 1; a line ends where aus_text ends it), and how many
    // characters they gave.
    struct Stelle {
        std::size_t zeile = 0, zeichen = 0;
    };
    std::vector<Stelle> fremde_stellen;
    std::size_t fremde_zeichen = 0;
};

// The text of a plain-text file:
// - UTF-16 (little or big endian) when the file begins with its byte-order mark (an odd byte
//   at the end gets U+FFFD), or when ICU's detection finds UTF-16 in a file with null bytes;
// - else UTF-8 (a leading byte-order mark removed), when no more of its byte sequences are
//   invalid than valid ones stand beyond ASCII; each invalid sequence is read as Windows-1252
//   (as Latin-1 where Windows-1252 leaves the byte undefined) and its place noted;
// - else the 8-bit code page in which ICU's detection finds text of a language the program
//   offers (Windows-1250 or ISO-8859-2, Windows-1254), when the file decodes in it;
// - else Windows-1252; else Latin-1, which always succeeds.
// Text that still holds a null byte in every sixteenth character or more raises KeineTextdatei,
// naming `name`.
Textlesung textdatei_lesen(std::string_view bytes, std::string_view name = {});

// The text alone of textdatei_lesen.
std::u32string textdatei_dekodieren(std::string_view bytes);

// A document of one paragraph per line of text (a line ends at CR LF, a lone CR or a lone
// LF): each line cleaned with clean_text, empty lines at the start and at the end dropped
// (empty lines between others stay), default paragraph formats, no runs. Memory grows with the
// paragraphs kept, not with the lines read: a text of blank lines gives an empty document.
ExtractedDocument aus_text(std::u32string_view text, const std::filesystem::path& path, std::string source_format);

// Reads a TXT file (source_format "TXT"). A file not read as valid UTF-8 or by its byte-order
// mark gets a notice in lang naming the encoding used; a UTF-8 file with bytes read another way
// gets one naming where. Errors opening or reading the file pass up.
ExtractedDocument extract_txt(const std::filesystem::path& path, std::string_view lang = "de");

}  // namespace quarvel::reading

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

// The whole content of a file; DateiNichtLesbar when it cannot be opened or read.
std::string datei_bytes(const std::filesystem::path& path);

// The text of a plain-text file, in the first encoding that decodes all of it: UTF-16 (little
// or big endian) when the file begins with its byte-order mark; else UTF-8 (a leading
// byte-order mark removed); else Windows-1252; else Latin-1, which always succeeds. A UTF-16
// file with an odd byte at the end gets U+FFFD for it.
std::u32string textdatei_dekodieren(std::string_view bytes);

// A document of one paragraph per line of text (a line ends at CR LF, a lone CR or a lone
// LF): each line cleaned with clean_text, empty lines at the start and at the end dropped
// (empty lines between others stay), default paragraph formats, no runs. Memory grows with the
// paragraphs kept, not with the lines read: a text of blank lines gives an empty document.
ExtractedDocument aus_text(std::u32string_view text, const std::filesystem::path& path, std::string source_format);

// Reads a TXT file (source_format "TXT"). Errors opening or reading the file pass up.
ExtractedDocument extract_txt(const std::filesystem::path& path);

}  // namespace quarvel::reading

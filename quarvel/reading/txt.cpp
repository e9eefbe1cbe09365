#include "quarvel/reading/txt.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "quarvel/base/codepage.hpp"
#include "quarvel/reading/bereinigung.hpp"

namespace quarvel::reading {

std::string datei_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const auto nicht_lesbar = [] {
        const std::string grund = std::strerror(errno);
        return DateiNichtLesbar("Die Datei ist nicht lesbar: " + grund, {"err_datei_nicht_lesbar", {{"e", grund}}});
    };
    if (!in) throw nicht_lesbar();
    std::ostringstream inhalt;
    inhalt << in.rdbuf();
    if (in.bad()) throw nicht_lesbar();
    return inhalt.str();
}

std::u32string textdatei_dekodieren(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return codepage::decode_lenient(bytes.substr(2), "UTF-16LE");
    if (bytes.starts_with("\xFE\xFF")) return codepage::decode_lenient(bytes.substr(2), "UTF-16BE");
    if (auto utf8 = codepage::decode(bytes, "UTF-8")) {
        if (!utf8->empty() && utf8->front() == U'\uFEFF') utf8->erase(0, 1);
        return *utf8;
    }
    if (auto ansi = codepage::decode(bytes, "windows-1252")) return *ansi;
    return *codepage::decode(bytes, "ISO-8859-1");
}

ExtractedDocument aus_text(std::u32string_view text, const std::filesystem::path& path, std::string source_format) {
    ExtractedDocument doc;
    // Empty lines wait until a line with text follows; those at the end never become paragraphs.
    std::size_t wartend = 0;
    const auto zeile = [&](std::u32string_view roh) {
        std::u32string sauber = clean_text(roh);
        if (sauber.empty()) {
            if (!doc.paragraphs.empty()) ++wartend;
            return;
        }
        doc.paragraphs.resize(doc.paragraphs.size() + wartend);
        doc.formats.resize(doc.formats.size() + wartend);
        wartend = 0;
        doc.paragraphs.push_back(std::move(sauber));
        doc.formats.emplace_back();
    };
    std::size_t anfang = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c != U'\r' && c != U'\n') continue;
        zeile(text.substr(anfang, i - anfang));
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        anfang = i + 1;
    }
    zeile(text.substr(std::min(anfang, text.size())));
    doc.paragraphs.shrink_to_fit();
    doc.formats.shrink_to_fit();
    doc.source_path = path;
    doc.source_format = std::move(source_format);
    return doc;
}

ExtractedDocument extract_txt(const std::filesystem::path& path) {
    return aus_text(textdatei_dekodieren(datei_bytes(path)), path, "TXT");
}

}  // namespace quarvel::reading

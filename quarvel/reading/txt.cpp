#include "quarvel/reading/txt.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "quarvel/base/codepage.hpp"
#include "quarvel/reading/bereinigung.hpp"

namespace quarvel::reading {

std::string datei_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DateiNichtLesbar(std::string("Die Datei ist nicht lesbar: ") + std::strerror(errno));
    std::ostringstream inhalt;
    inhalt << in.rdbuf();
    if (in.bad()) throw DateiNichtLesbar(std::string("Die Datei ist nicht lesbar: ") + std::strerror(errno));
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

std::vector<std::u32string> zeilen(std::u32string_view text) {
    std::vector<std::u32string> out;
    std::u32string zeile;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r' || c == U'\n') {
            out.push_back(std::move(zeile));
            zeile.clear();
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        } else {
            zeile.push_back(c);
        }
    }
    if (!zeile.empty()) out.push_back(std::move(zeile));
    return out;
}

ExtractedDocument aus_zeilen(const std::vector<std::u32string>& zeilen_, const std::filesystem::path& path,
                             std::string source_format) {
    std::vector<Absatzpaar> paare;
    paare.reserve(zeilen_.size());
    for (const auto& zeile : zeilen_) paare.emplace_back(clean_text(zeile), engine::ParaFormat{});
    ExtractedDocument doc;
    std::tie(doc.paragraphs, doc.formats) = strip_pairs(paare);
    doc.source_path = path;
    doc.source_format = std::move(source_format);
    return doc;
}

ExtractedDocument extract_txt(const std::filesystem::path& path) {
    return aus_zeilen(zeilen(textdatei_dekodieren(datei_bytes(path))), path, "TXT");
}

}  // namespace quarvel::reading

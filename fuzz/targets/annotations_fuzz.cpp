// Foreign Word parts through the comment and watermark reading: the input holds the main document,
// the comments part and one header part, separated by NUL bytes; they are packed into a DOCX
// package on disk and read as the comparison reads two documents.
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/reading/annotations.hpp"

namespace {

std::vector<std::string_view> teile(std::string_view daten) {
    std::vector<std::string_view> out;
    for (int i = 0; i < 2; ++i) {
        const std::size_t pos = daten.find('\0');
        if (pos == std::string_view::npos) break;
        out.push_back(daten.substr(0, pos));
        daten.remove_prefix(pos + 1);
    }
    out.push_back(daten);
    return out;
}

// The package file of this process, removed when the process ends.
struct Paketdatei {
    std::filesystem::path pfad =
        std::filesystem::temp_directory_path() / ("annotations_fuzz_" + std::to_string(::getpid()) + ".docx");
    ~Paketdatei() {
        std::error_code ec;
        std::filesystem::remove(pfad, ec);
    }
};

const std::filesystem::path& paketpfad() {
    static const Paketdatei datei;
    return datei.pfad;
}

bool packen(const std::vector<std::string_view>& inhalt) {
    static const char* namen[] = {"word/document.xml", "word/comments.xml", "word/header1.xml"};
    int fehler = 0;
    zip_t* z = zip_open(paketpfad().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &fehler);
    if (!z) return false;
    for (std::size_t i = 0; i < inhalt.size(); ++i) {
        zip_source_t* s = zip_source_buffer(z, inhalt[i].data(), inhalt[i].size(), 0);
        if (!s || zip_file_add(z, namen[i], s, ZIP_FL_OVERWRITE) < 0) {
            if (s) zip_source_free(s);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view daten(reinterpret_cast<const char*>(data), size);
    if (!packen(teile(daten))) return 0;
    namespace r = quarvel::reading;
    const auto kommentare = r::extract_comments(paketpfad());
    const auto zeichen = r::extract_watermark_texts(paketpfad());
    std::vector<std::string> texte;
    for (const auto& k : kommentare) texte.push_back(k.text + k.anchor + k.context + k.before);
    r::multiset_diff(texte, zeichen);
    return 0;
}

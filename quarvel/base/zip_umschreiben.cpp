// Changed copies of ZIP packages through libzip.
#include "quarvel/base/zip_umschreiben.hpp"

#include <zip.h>

#include "quarvel/base/zip.hpp"

namespace fs = std::filesystem;

namespace quarvel::zip {

namespace {

[[noreturn]] void fehler(zip_t* za, const std::string& was) {
    const std::string grund = za ? zip_strerror(za) : "";
    throw ZipError(was + (grund.empty() ? "" : ": " + grund));
}

zip_source_t* quelle(zip_t* za, const std::string& inhalt) {
    zip_source_t* q = zip_source_buffer(za, inhalt.data(), inhalt.size(), 0);
    if (!q) fehler(za, "Paketteil nicht schreibbar");
    return q;
}

zip_uint64_t eintrag(zip_t* za, const std::string& name) {
    const zip_int64_t idx = zip_name_locate(za, name.c_str(), ZIP_FL_ENC_GUESS);
    if (idx < 0) fehler(nullptr, "Paketteil fehlt: " + name);
    return static_cast<zip_uint64_t>(idx);
}

}  // namespace

void umschreiben(const fs::path& original, const fs::path& ziel, const Aenderungen& a) {
    fs::copy_file(original, ziel, fs::copy_options::overwrite_existing);
    int code = 0;
    zip_t* za = zip_open(ziel.c_str(), 0, &code);
    if (!za) throw ZipError("Paket nicht zu oeffnen");
    try {
        for (const auto& [name, inhalt] : a.ersetzt) {
            const zip_uint64_t idx = eintrag(za, name);
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(za, idx, 0, &st) != 0) fehler(za, "Paketteil nicht lesbar");
            zip_source_t* q = quelle(za, inhalt);
            if (zip_file_replace(za, idx, q, 0) != 0) {
                zip_source_free(q);
                fehler(za, "Paketteil nicht ersetzbar");
            }
            const zip_int32_t methode =
                (st.valid & ZIP_STAT_COMP_METHOD) && zip_compression_method_supported(st.comp_method, 1)
                    ? static_cast<zip_int32_t>(st.comp_method)
                    : ZIP_CM_DEFLATE;
            if (zip_set_file_compression(za, idx, methode, 0) != 0 ||
                ((st.valid & ZIP_STAT_MTIME) && zip_file_set_mtime(za, idx, st.mtime, 0) != 0))
                fehler(za, "Eintragseinstellungen nicht uebernehmbar");
        }
        for (const std::string& name : a.entfernt)
            if (zip_delete(za, eintrag(za, name)) != 0) fehler(za, "Paketteil nicht entfernbar");
        for (const auto& [name, inhalt] : a.neu) {
            zip_source_t* q = quelle(za, inhalt);
            const zip_int64_t idx = zip_file_add(za, name.c_str(), q, ZIP_FL_ENC_UTF_8);
            if (idx < 0) {
                zip_source_free(q);
                fehler(za, "Paketteil nicht hinzufuegbar");
            }
            if (zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0) != 0)
                fehler(za, "Kompression nicht setzbar");
        }
        if (zip_close(za) != 0) fehler(za, "Paket nicht schreibbar");
    } catch (...) {
        zip_discard(za);
        throw;
    }
}

}  // namespace quarvel::zip

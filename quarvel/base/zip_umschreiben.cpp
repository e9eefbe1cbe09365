// Changed copies of ZIP packages through libzip.
#include "quarvel/base/zip_umschreiben.hpp"

#include <zip.h>

#include <memory>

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

// The changes applied to the open archive, written out by zip_close.
void aendern(zip_t* za, const Aenderungen& a) {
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
        // libzip takes a level only with a change of method and deflates an entry that keeps
        // its method at its own default level; its default method is deflate at the level given.
        if (zip_set_file_compression(za, idx, methode == ZIP_CM_DEFLATE ? ZIP_CM_DEFAULT : methode, DEFLATE_STUFE) != 0 ||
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
        const bool gespeichert = a.ungepackt.count(name) > 0;
        if (zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), gespeichert ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     gespeichert ? 0 : DEFLATE_STUFE) != 0)
            fehler(za, "Kompression nicht setzbar");
    }
    if (zip_close(za) != 0) fehler(za, "Paket nicht schreibbar");
}

// The archive changed and closed; on failure it is discarded and the failure passes on.
void aendern_oder_verwerfen(zip_t* za, const Aenderungen& a) {
    try {
        aendern(za, a);
    } catch (...) {
        zip_discard(za);
        throw;
    }
}

struct Quellfreigabe {
    void operator()(zip_source_t* q) const { zip_source_free(q); }
};

}  // namespace

void umschreiben(const fs::path& original, const fs::path& ziel, const Aenderungen& a) {
    fs::copy_file(original, ziel, fs::copy_options::overwrite_existing);
    int code = 0;
    zip_t* za = zip_open(ziel.c_str(), 0, &code);
    if (!za) throw ZipError("Paket nicht zu oeffnen");
    aendern_oder_verwerfen(za, a);
}

std::string umschreiben(std::string_view original, const Aenderungen& a) {
    zip_error_t fehlercode;
    zip_error_init(&fehlercode);
    // The buffer source writes the new package into buffers of its own; the original's bytes are only read.
    std::unique_ptr<zip_source_t, Quellfreigabe> q(zip_source_buffer_create(original.data(), original.size(), 0, &fehlercode));
    if (!q) {
        zip_error_fini(&fehlercode);
        throw ZipError("Paket nicht zu oeffnen");
    }
    zip_t* za = zip_open_from_source(q.get(), 0, &fehlercode);
    zip_error_fini(&fehlercode);
    if (!za) throw ZipError("Paket nicht zu oeffnen");
    zip_source_keep(q.get());  // the archive holds the source from here on; this reference outlives zip_close
    aendern_oder_verwerfen(za, a);

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(q.get(), &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(q.get()) != 0)
        throw ZipError("Geschriebenes Paket nicht lesbar");
    std::string aus(static_cast<std::size_t>(st.size), '\0');
    const zip_int64_t n = zip_source_read(q.get(), aus.data(), aus.size());
    zip_source_close(q.get());
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) throw ZipError("Geschriebenes Paket nicht lesbar");
    return aus;
}

}  // namespace quarvel::zip

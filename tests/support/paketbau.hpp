// Test fixtures for ZIP packages: real packages written by libzip, and raw packages whose
// central directory declares whatever uncompressed sizes a hostile file would claim (with no
// real content behind them), so that limits on declared sizes can be tested without writing
// gigabytes.
#pragma once

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/testsupport.hpp"

namespace quarvel::testing {

struct RohEintrag {
    std::string name;
    std::uint64_t groesse = 0;  // declared uncompressed size
    std::uint64_t gepackt = 0;  // declared compressed size
};

namespace paketbau_detail {
inline void le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
}  // namespace paketbau_detail

// A ZIP (no ZIP64; sizes below 4 GiB) whose entries declare the given sizes: each local header
// is followed by as many zero bytes as the entry declares compressed (so that the package is
// consistent as a ZIP reader checks it), which decompress to nothing like the declared size.
inline std::string roh_zip(const std::vector<RohEintrag>& eintraege) {
    using paketbau_detail::le;
    std::string datei;
    std::string verzeichnis;
    for (const RohEintrag& e : eintraege) {
        const std::uint64_t offset = datei.size();
        le(datei, 0x04034b50, 4);
        le(datei, 20, 2);
        le(datei, 0x0800, 2);  // names in UTF-8
        le(datei, 8, 2);       // deflate
        le(datei, 0, 4);       // time, date
        le(datei, 0, 4);       // crc
        le(datei, e.gepackt, 4);
        le(datei, e.groesse, 4);
        le(datei, e.name.size(), 2);
        le(datei, 0, 2);
        datei += e.name;
        datei.append(e.gepackt, '\0');

        le(verzeichnis, 0x02014b50, 4);
        le(verzeichnis, 20, 2);
        le(verzeichnis, 20, 2);
        le(verzeichnis, 0x0800, 2);
        le(verzeichnis, 8, 2);
        le(verzeichnis, 0, 4);
        le(verzeichnis, 0, 4);
        le(verzeichnis, e.gepackt, 4);
        le(verzeichnis, e.groesse, 4);
        le(verzeichnis, e.name.size(), 2);
        le(verzeichnis, 0, 2);  // extra
        le(verzeichnis, 0, 2);  // comment
        le(verzeichnis, 0, 2);  // disk
        le(verzeichnis, 0, 2);  // internal attributes
        le(verzeichnis, 0, 4);  // external attributes
        le(verzeichnis, offset, 4);
        verzeichnis += e.name;
    }
    const std::uint64_t verzeichnis_ab = datei.size();
    datei += verzeichnis;
    le(datei, 0x06054b50, 4);
    le(datei, 0, 2);
    le(datei, 0, 2);
    le(datei, eintraege.size(), 2);
    le(datei, eintraege.size(), 2);
    le(datei, verzeichnis.size(), 4);
    le(datei, verzeichnis_ab, 4);
    le(datei, 0, 2);
    return datei;
}

// Writes a real package with libzip: (name, content) pairs, deflated unless gespeichert.
inline void echtes_zip(const std::filesystem::path& pfad,
                       const std::vector<std::pair<std::string, std::string>>& eintraege,
                       bool gespeichert = false) {
    int fehler = 0;
    zip_t* paket = zip_open(pfad.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &fehler);
    if (!paket) throw std::runtime_error("zip_open failed");
    for (const auto& [name, inhalt] : eintraege) {
        zip_source_t* quelle = zip_source_buffer(paket, inhalt.data(), inhalt.size(), 0);
        const zip_int64_t index = zip_file_add(paket, name.c_str(), quelle, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(quelle);
            zip_discard(paket);
            throw std::runtime_error("zip_file_add failed");
        }
        zip_set_file_compression(paket, static_cast<zip_uint64_t>(index), gespeichert ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    }
    if (zip_close(paket) != 0) {
        zip_discard(paket);
        throw std::runtime_error("zip_close failed");
    }
}

}  // namespace quarvel::testing

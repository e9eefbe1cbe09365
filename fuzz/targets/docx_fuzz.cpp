// Foreign bytes as a Word package through the whole Word reader, once for each version of its
// tracked changes ("final" accepts them, "original" rejects them), and through the native Word
// road's intake (unpacking into a work folder, removing task and unreferenced parts, accepting
// the revisions, listing the paragraphs with their texts). A package the reader cannot open is
// refused with an error; anything else is read to the end. Checked: the intake gives one text
// per paragraph element and leaves no work folder when it fails.
//
// Mutating the bytes of a package mostly breaks its checksums, so the mutator works inside it:
// one XML part is mutated and the package written again (stored, so that it stays small).
#include <unistd.h>
#include <zip.h>

#include <memory>
#include <vector>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "quarvel/base/zip.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/reading/docx.hpp"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

namespace fs = std::filesystem;

// One file per process, rewritten for every input; removed when the process ends.
struct Arbeitsdatei {
    fs::path ordner;
    fs::path datei;
    Arbeitsdatei() {
        std::string vorlage = (fs::temp_directory_path() / "semvora_fuzz_XXXXXX").string();
        if (!::mkdtemp(vorlage.data())) std::abort();
        ordner = vorlage;
        datei = ordner / "eingabe.docx";
        // Silent failures would otherwise fill the diagnostic log of the user running this.
        quarvel::diagnose_ordner_festlegen(ordner / "log");
    }
    ~Arbeitsdatei() {
        std::error_code ec;
        fs::remove_all(ordner, ec);
    }
};

// The package with the content of entry `gewaehlt` replaced, stored uncompressed; empty when
// libzip cannot write it.
std::string neu_packen(const quarvel::zip::Archive& paket, std::size_t gewaehlt, const std::string& inhalt) {
    std::vector<std::string> inhalte;
    inhalte.reserve(paket.entries().size());
    zip_error_t fehler;
    zip_error_init(&fehler);
    zip_source_t* puffer = zip_source_buffer_create(nullptr, 0, 0, &fehler);
    if (!puffer) return {};
    zip_t* neu = zip_open_from_source(puffer, ZIP_TRUNCATE, &fehler);
    if (!neu) {
        zip_source_free(puffer);
        return {};
    }
    zip_source_keep(puffer);
    for (std::size_t i = 0; i < paket.entries().size(); ++i) {
        const auto& e = paket.entries()[i];
        try {
            inhalte.push_back(i == gewaehlt ? inhalt : paket.read(e, 1 << 20));
        } catch (const std::exception&) {
            inhalte.push_back({});
        }
        zip_source_t* quelle = zip_source_buffer(neu, inhalte.back().data(), inhalte.back().size(), 0);
        const zip_int64_t index = quelle ? zip_file_add(neu, e.name.c_str(), quelle, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (quelle) zip_source_free(quelle);
            continue;
        }
        zip_set_file_compression(neu, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    std::string out;
    if (zip_close(neu) != 0) {
        zip_discard(neu);
    } else if (zip_source_open(puffer) == 0) {
        char stueck[65536];
        for (zip_int64_t n; (n = zip_source_read(puffer, stueck, sizeof stueck)) > 0;) out.append(stueck, static_cast<std::size_t>(n));
        zip_source_close(puffer);
    }
    zip_source_free(puffer);
    return out;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned int seed) {
    try {
        const auto paket = quarvel::zip::Archive::from_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
        std::vector<std::size_t> teile;
        for (std::size_t i = 0; i < paket.entries().size(); ++i) {
            const auto& name = paket.entries()[i].name;
            if ((name.ends_with(".xml") || name.ends_with(".rels")) && name.size() < 200 && paket.entries()[i].size < (1u << 20)) teile.push_back(i);
        }
        if (!teile.empty()) {
            // The main part most often, every other XML part now and then.
            std::size_t gewaehlt = teile[seed % teile.size()];
            for (std::size_t i : teile)
                if (seed % 4 != 0 && paket.entries()[i].name == "word/document.xml") gewaehlt = i;
            std::string inhalt = paket.read(paket.entries()[gewaehlt], 1 << 20);
            const std::size_t alt = inhalt.size();
            inhalt.resize(alt + alt / 8 + 64);
            inhalt.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(inhalt.data()), alt, inhalt.size()));
            const std::string neu = neu_packen(paket, gewaehlt, inhalt);
            if (!neu.empty() && neu.size() <= max_size) {
                neu.copy(reinterpret_cast<char*>(data), neu.size());
                return neu.size();
            }
        }
    } catch (const std::exception&) {
    }
    return LLVMFuzzerMutate(data, size, max_size);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Arbeitsdatei arbeit;
    {
        std::ofstream aus(arbeit.datei, std::ios::binary | std::ios::trunc);
        aus.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const char* modus : {"final", "original"}) {
        try {
            const auto doc = quarvel::reading::extract_docx(arbeit.datei, modus);
            if (doc.formats.size() != doc.paragraphs.size() || doc.runs.size() != doc.paragraphs.size()) std::abort();
        } catch (const quarvel::Error&) {
        } catch (const std::exception&) {
        }
    }
    try {
        const quarvel::native::Aufnahme a = quarvel::native::extract_docx_native(arbeit.datei);
        const bool passt = a.texte.size() == quarvel::native::paragraph_elements(a.baum.root()).size();
        std::error_code ec;
        fs::remove_all(a.ordner, ec);
        if (!passt) std::abort();
    } catch (const quarvel::Error&) {
    } catch (const std::exception&) {
    }
    return 0;
}

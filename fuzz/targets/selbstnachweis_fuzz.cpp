// Foreign bytes as a Word package through the self-checks of a written DOCX: both versions read
// back from it, the check against the sources with the package as the comparison and as both
// sources (parts read in place, roles from the main part and its relationships as read, every revision accepted and
// rejected), and the proof entered into its appendix, after which the package must still open
// and its main part parse. Then the whole self-proof against a result stating the file's own
// versions: where it enters its proof, the file as now read from disk must pass the check too, and
// the part it hands on must be the one the file stores.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <string_view>
#include <stdlib.h>

#include "quarvel/base/zip.hpp"
#include "quarvel/printing/rueckgewinnung.hpp"
#include "quarvel/printing/rueckgewinnung_quellen.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace fs = std::filesystem;
namespace rg = quarvel::printing::rueckgewinnung;

namespace {

// A private work folder of this process, removed at exit.
struct Ordner {
    fs::path pfad;
    Ordner() {
        std::string muster = (fs::temp_directory_path() / "selbstnachweis_fuzz_XXXXXX").string();
        pfad = mkdtemp(muster.data());
    }
    ~Ordner() {
        std::error_code ec;
        fs::remove_all(pfad, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Ordner ordner;
    const fs::path docx = ordner.pfad / "f.docx";
    {
        std::ofstream aus(docx, std::ios::binary | std::ios::trunc);
        aus.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    rg::Fassungen fassungen;
    try {
        fassungen = rg::aus_datei(docx);
    } catch (const std::exception&) {
        return 0;
    }
    rg::fassungen_pruefen(docx, docx, docx, "en");
    if (rg::nachweis_eintragen(docx, {{"alt_zeichen", 1234}, {"neu_zeichen", 5678}}, "en")) {
        const auto paket = quarvel::zip::Archive::open(docx);
        const auto teil = quarvel::reading::teil_lesen(paket, "word/document.xml");
        if (!teil) __builtin_trap();
        quarvel::reading::xml_aus_text(*teil);
    }

    {
        std::ofstream aus(docx, std::ios::binary | std::ios::trunc);
        aus.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    quarvel::engine::CompareResult ergebnis;
    ergebnis.paragraphs.emplace_back().segments = {{"delete", fassungen.alt}, {"insert", fassungen.neu}};
    std::optional<quarvel::printing::GeparsterTeil> geschrieben;
    if (rg::nachweisen(docx, ergebnis, "en", &geschrieben).eingetragen) {
        if (rg::beanstandet(rg::pruefen(docx, ergebnis)) != 0) __builtin_trap();
        const auto paket = quarvel::zip::Archive::open(docx);
        if (!geschrieben || quarvel::reading::teil_lesen(paket, "word/document.xml") != geschrieben->bytes) __builtin_trap();
    }
    return 0;
}

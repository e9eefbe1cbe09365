// Foreign bytes through the DOCX validity check: as a ZIP package, every part read within the
// reader's limits, parsed and walked by every check. Refused packages and unreadable parts end
// the check with an error, as they do for its callers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarvel/base/zip.hpp"
#include "quarvel/printing/word_validitaet.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto paket = quarvel::zip::Archive::from_bytes(bytes);
        quarvel::printing::pruefe(paket);
    } catch (const quarvel::Error&) {
    }
    return 0;
}

// Foreign bytes through the RTF reader and the decoding of text files.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarvel/reading/rtf.hpp"
#include "quarvel/reading/txt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Both RTF calls stand outside the try, so an exception from either ends the run as a crash.
    quarvel::reading::rtf_codepage(bytes);
    quarvel::reading::rtf_zu_text(bytes);
    try {
        const quarvel::reading::Textlesung l = quarvel::reading::textdatei_lesen(bytes, "f.txt");
        // Positions count from 1: in a text of 5, zeichen 1 to 5 passes, 0 or 6 traps; an empty
        // text allows no entry.
        for (const auto& s : l.fremde_stellen)
            if (s.zeile == 0 || s.zeichen == 0 || s.zeichen > l.text.size()) __builtin_trap();
    } catch (const quarvel::reading::KeineTextdatei&) {
    }
    return 0;
}

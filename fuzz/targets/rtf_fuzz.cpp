// Foreign bytes through the RTF reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarvel/reading/rtf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    quarvel::reading::rtf_codepage(bytes);
    quarvel::reading::rtf_zu_text(bytes);
    return 0;
}

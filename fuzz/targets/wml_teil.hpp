// What the fuzz targets on single WordprocessingML parts share: the input parsed as a part (or
// nothing when it is no XML the reader would accept), no diagnostic log written on the way, and
// the check that an edited tree still writes XML that parses again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace fuzz {

inline std::optional<quarvel::xml::Document> teil(const std::uint8_t* data, std::size_t size) {
    static const bool still = (quarvel::diagnose_ordner_festlegen("/dev/null/semvora"), true);
    (void)still;
    try {
        return quarvel::reading::xml_aus_text(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const quarvel::Error&) {
        return std::nullopt;
    }
}

// Choices drawn from the input's bytes, from a position on; past the end every choice is 0.
struct Wahl {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    unsigned zahl(unsigned bis) {
        if (bis == 0) return 0;
        unsigned v = pos < size ? data[pos] : 0;
        ++pos;
        return v % bis;
    }
};

inline void wieder_lesbar(const quarvel::xml::Document& doc) {
    try {
        quarvel::reading::xml_aus_text(doc.to_string());
    } catch (const quarvel::Error&) {
        std::abort();  // the edit left a tree that does not parse again
    }
}

}  // namespace fuzz

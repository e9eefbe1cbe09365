// Small helpers of the version-history tests: histories built from paragraph lists in memory.
#pragma once

#include <string>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/batch/fassungsgeschichte.hpp"

namespace quarvel::batch::test {

inline std::string u8(std::u32string_view t) { return text::to_utf8(t); }

// The history of versions given as paragraph lists (none is read from a file).
inline Geschichte geschichte_aus(const std::vector<std::vector<std::u32string>>& versionen,
                                 const engine::CompareOptions& options = {}) {
    std::vector<Fassung> fassungen;
    for (const auto& absaetze : versionen) {
        Fassung f;
        f.absaetze = absaetze;
        fassungen.push_back(std::move(f));
    }
    return geschichte_aufbauen(std::move(fassungen), options);
}

}  // namespace quarvel::batch::test

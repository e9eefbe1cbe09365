// The median the layout steps use throughout.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quarvel::reading {

// The upper median: the element at position n div 2 (counted from 0) of the ascending list;
// leer for an empty list.
template <class T>
T oberer_median(std::vector<T> werte, T leer) {
    if (werte.empty()) return leer;
    const auto mitte = werte.begin() + static_cast<std::ptrdiff_t>(werte.size() / 2);
    std::nth_element(werte.begin(), mitte, werte.end());
    return *mitte;
}

}  // namespace quarvel::reading

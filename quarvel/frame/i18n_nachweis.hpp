// The labels of the signed comparison certificate in the translation table. They stand after
// every other key of the table, in this order.
#pragma once

#include <array>
#include <string_view>

namespace quarvel {

inline constexpr std::array<std::string_view, 4> NACHWEIS{
    "doc_nachweis_title",
    "doc_nachweis_id",
    "doc_nachweis_hint",
    "log_nachweis_eingebettet",
};

}  // namespace quarvel

// Comparing the canonical forms of two elements without writing them out.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "quarvel/base/xml.hpp"

namespace quarvel::xml {

// Whether canonical(a) == canonical(b), told by walking both trees instead of writing them out;
// attributes for which skip holds are left out at every depth (their namespaces still count as
// declared). Nothing when a tree holds what the walk does not follow (a namespace declared below
// its top element, an attribute in a default namespace, a processing instruction, an entity
// reference, a prefix bound differently above the element, a relative namespace URI): the
// canonical forms then decide.
std::optional<bool> canonical_equal(const Node& a, const Node& b,
                                    const std::function<bool(std::string_view ns, std::string_view local)>& skip = {});

}  // namespace quarvel::xml

// Compact expectations for WordprocessingML tree edits: a body fragment parsed into a document,
// changed by a step, and given back as the inner markup of w:body.
#pragma once

#include <functional>
#include <string>

#include "quarvel/base/xml.hpp"

namespace quarvel::testing {

inline const std::string W_DEKLARATION = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// The body after the step, without the repeated declarations of the main namespace that moved
// elements carry.
inline std::string koerper_nach(const std::string& body, const std::function<void(const xml::Node&)>& schritt) {
    const xml::Document dok = xml::parse("<w:document " + W_DEKLARATION + "><w:body>" + body + "</w:body></w:document>");
    schritt(dok.root());
    std::string s = dok.to_string();
    const auto anfang = s.find("<w:body>");
    const auto ende = s.rfind("</w:body>");
    if (anfang == std::string::npos || ende == std::string::npos) return "";
    s = s.substr(anfang + 8, ende - anfang - 8);
    for (std::string::size_type pos; (pos = s.find(" " + W_DEKLARATION)) != std::string::npos;)
        s.erase(pos, W_DEKLARATION.size() + 1);
    return s;
}

}  // namespace quarvel::testing

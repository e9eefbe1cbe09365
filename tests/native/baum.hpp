// A Word body fragment parsed for a test of the native road, and its markup after a step.
#pragma once

#include <string>
#include <vector>

#include "quarvel/base/wml.hpp"
#include "quarvel/base/xml.hpp"
#include "tests/support/wml_koerper.hpp"

namespace quarvel::native::test {

inline const std::string M_DEKLARATION = "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";
inline const std::string R_DEKLARATION =
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

struct Baum {
    xml::Document dok;

    explicit Baum(const std::string& body)
        : dok(xml::parse("<w:document " + testing::W_DEKLARATION + " " + M_DEKLARATION + " " + R_DEKLARATION +
                         "><w:body>" + body + "</w:body></w:document>")) {}

    xml::Node body() const { return wml::kind(dok.root(), "body"); }
    xml::Node p(std::size_t i = 0) const { return wml::kinder(body(), "p").at(i); }

    // The inner markup of w:body, without repeated namespace declarations.
    std::string markup() const {
        std::string s = dok.to_string();
        const auto anfang = s.find("<w:body>");
        const auto ende = s.rfind("</w:body>");
        s = s.substr(anfang + 8, ende - anfang - 8);
        for (const std::string& d : {testing::W_DEKLARATION, M_DEKLARATION, R_DEKLARATION})
            for (std::string::size_type pos; (pos = s.find(" " + d)) != std::string::npos;) s.erase(pos, d.size() + 1);
        return s;
    }
};

}  // namespace quarvel::native::test

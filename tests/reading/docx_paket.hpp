// Small Word packages for the reader tests: a main document from a body fragment, with optional
// styles, numbering-free relationships and extra parts.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/paketbau.hpp"

namespace quarvel::testing {

inline const std::string WNS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline const std::string RNS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

struct DocxTeile {
    std::string body;                 // inner XML of w:body (prefix w bound to the main namespace)
    std::string styles;               // inner XML of w:styles, empty: no styles part
    std::string rels;                 // extra <Relationship .../> elements of the main part
    std::vector<std::pair<std::string, std::string>> weitere;  // further (name, content) entries
    std::string wurzel_ns = WNS;      // the main namespace the document binds
    std::string praefix = "w";        // the prefix used in body and styles
};

inline void docx_schreiben(const std::filesystem::path& pfad, const DocxTeile& t) {
    const std::string p = t.praefix;
    const std::string kopf = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    std::vector<std::pair<std::string, std::string>> eintraege = {
        {"[Content_Types].xml",
         kopf + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
        {"_rels/.rels",
         kopf + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
        {"word/document.xml", kopf + "<" + p + ":document xmlns:" + p + "=\"" + t.wurzel_ns + "\" xmlns:r=\"" + RNS +
                                  "\"><" + p + ":body>" + t.body + "</" + p + ":body></" + p + ":document>"},
    };
    std::string rels = t.rels;
    if (!t.styles.empty()) {
        eintraege.push_back({"word/styles.xml", kopf + "<" + p + ":styles xmlns:" + p + "=\"" + t.wurzel_ns + "\">" +
                                                    t.styles + "</" + p + ":styles>"});
        rels += "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/styles\" Target=\"styles.xml\"/>";
    }
    eintraege.push_back({"word/_rels/document.xml.rels",
                         kopf + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                             rels + "</Relationships>"});
    for (const auto& e : t.weitere) eintraege.push_back(e);
    echtes_zip(pfad, eintraege);
}

// A paragraph of one run with this text.
inline std::string absatz(const std::string& text, const std::string& ppr = "", const std::string& rpr = "") {
    return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "<w:r>" +
           (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

}  // namespace quarvel::testing

// A small Word package for the native road's tests: a body fragment becomes a complete DOCX
// with content types, relationships, styles and settings; further parts may be added.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/paketbau.hpp"

namespace quarvel::native::testing {

// The root elements of document.xml and styles.xml both carry these declarations, so a body may
// use w, r, w14 and mc without declaring them; another prefix has to be declared in the fragment
// itself. mc:Ignorable names w14 by its prefix, so the two must stay declared together.
inline const std::string NAMENSRAEUME =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"w14\"";

// The body goes in verbatim: it has to be well-formed, already escaped XML, with a section, if it
// has one, as its last element.
inline std::string dokument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document " + NAMENSRAEUME + "><w:body>" +
           body + "</w:body></w:document>";
}

// A paragraph of plain runs, one per text.
inline std::string absatz(const std::string& text) {
    // The text is not escaped, so an ampersand has to arrive as an entity. xml:space keeps blanks
    // at either end, which a reader may otherwise drop.
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// In the document's relationships rId1 is taken by the styles, so a test that replaces that part
// has to keep the entry and number its own from rId2. A further XML part without an Override of
// its own falls under the Default for xml.
inline std::vector<std::pair<std::string, std::string>> teile(const std::string& body) {
    return {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/word/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
         "</Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
        {"word/document.xml", dokument(body)},
        {"word/_rels/document.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "styles\" Target=\"styles.xml\"/></Relationships>"},
        {"word/styles.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:styles " + NAMENSRAEUME +
             "><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault></w:docDefaults>"
             "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
             "</w:styles>"},
    };
}

// Writes a DOCX of the body (with a final section) at pfad; extra parts are added or replace
// the part of that name.
inline void docx(const std::filesystem::path& pfad, const std::string& body,
                 const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    // SEKTION is not appended here; a body that needs it brings it along at its end.
    auto t = teile(body);
    for (const auto& [name, inhalt] : extra) {
        bool ersetzt = false;
        // Names are compared exactly, and a replaced part keeps its place in the package order.
        for (auto& [n, i] : t)
            if (n == name) i = inhalt, ersetzt = true;
        // An added part joins the list being searched, so of two extras with the same name the
        // later one wins.
        if (!ersetzt) t.emplace_back(name, inhalt);
    }
    quarvel::testing::echtes_zip(pfad, t);
}

// An A4 page in twentieths of a point: 11906 / 20 = 595.3 pt wide. The side margins of 1417 (about
// 2.5 cm) leave 11906 - 2 * 1417 = 9072 for the text. In the schema this element comes last in the
// body.
inline const std::string SEKTION =
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1417\" w:bottom=\"1134\" "
    "w:left=\"1417\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>";

}  // namespace quarvel::native::testing

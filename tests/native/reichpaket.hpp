// A Word package with the parts around the body: a header and a footer of the one section,
// footnotes and endnotes (with their separator notes) and comments, each optional.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/base/zip.hpp"
#include "quarvel/native/native_docx.hpp"
#include "tests/native/kleinpaket.hpp"

namespace quarvel::native::testing {

// The strings are ready markup and go into the parts unescaped. Which fields are filled decides
// which parts, relationships and content types reichpaket writes.
struct Reichpaket {
    // The section is left out because reichpaket appends it itself, with references to the header
    // and footer it has just added.
    std::string body;                  // paragraphs, without the final section
    std::string kopf, fuss;            // paragraphs of the header and footer part; empty: none
    // The id is the position plus one, so the first entry is reached with mit_verweis(text,
    // "footnote", 1).
    std::vector<std::string> fussnoten;  // paragraphs of each real footnote (ids 1, 2, ...)
    std::vector<std::string> endnoten;
    std::string kommentare;            // w:comment elements; empty: no comments part
    // Takes precedence over fussnoten: the part is written even if that list is empty, and notes
    // in a filled list are left out.
    bool nur_trenner = false;          // the footnotes part keeps only its separator notes
};

// xml:space keeps blanks at the edges, which notenabsatz relies on for the blank after the mark.
// Characters such as & must arrive already escaped.
inline std::string lauf(const std::string& text) { return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>"; }

// A paragraph of a footnote or endnote with its own mark in front.
inline std::string notenabsatz(const std::string& art, const std::string& text) {
    // The kind is the stem of the element name: "footnote" gives w:footnoteRef and "endnote" gives
    // w:endnoteRef.
    return "<w:p><w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:" + art + "Ref/></w:r>" + lauf(" " + text) +
           "</w:p>";
}

// A paragraph with a reference to note id of the kind ("footnote", "endnote").
inline std::string mit_verweis(const std::string& text, const std::string& art, int id) {
    // Only the reference is written here; the note with this id has to be in the matching list of
    // the Reichpaket, or the reference points nowhere.
    return "<w:p>" + lauf(text) + "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:" + art +
           "Reference w:id=\"" + std::to_string(id) + "\"/></w:r></w:p>";
}

// A paragraph whose whole text carries comment id.
inline std::string kommentiert(const std::string& text, int id) {
    const std::string i = std::to_string(id);
    // Range start, range end and reference are tied together by the same id, and a kommentar with
    // that id must be in Reichpaket::kommentare.
    return "<w:p><w:commentRangeStart w:id=\"" + i + "\"/>" + lauf(text) + "<w:commentRangeEnd w:id=\"" + i +
           "\"/><w:r><w:commentReference w:id=\"" + i + "\"/></w:r></w:p>";
}

// The date is fixed so that the same input gives the same markup on every run. Several comments
// are simply joined into one string.
inline std::string kommentar(int id, const std::string& autor, const std::string& text) {
    return "<w:comment w:id=\"" + std::to_string(id) + "\" w:author=\"" + autor +
           "\" w:date=\"2024-01-01T00:00:00Z\" w:initials=\"X\"><w:p><w:r><w:annotationRef/></w:r>" + lauf(text) +
           "</w:p></w:comment>";
}

// Collects three strings side by side, the content types, the document's relationships and the
// section's references, and closes them only after the last optional part. The finished parts then
// go to docx together with the body.
inline void reichpaket(const std::filesystem::path& pfad, const Reichpaket& r) {
    const std::string kopf = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    std::string typen =
        kopf + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Override PartName=\"/word/document.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
               "<Override PartName=\"/word/styles.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>";
    std::string rels = kopf +
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships/styles\" Target=\"styles.xml\"/>";
    std::vector<std::pair<std::string, std::string>> extra;
    std::string verweise;
    const std::string typ = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Keeps the three places in step that a part needs: its content type, its relationship and its
    // content. The word art serves twice: "header" ends the content type as "header+xml" and the
    // relationship type as "/header".
    auto teil = [&](const std::string& name, const std::string& art, const std::string& id, const std::string& inhalt) {
        typen += "<Override PartName=\"/word/" + name + "\" ContentType=\"" + typ + art + "+xml\"/>";
        rels += "<Relationship Id=\"" + id + "\" Type=\"" + rel + art + "\" Target=\"" + name + "\"/>";
        extra.emplace_back("word/" + name, kopf + inhalt);
    };
    if (!r.kopf.empty()) {
        // Each part has a fixed relationship id, so ids stay unique whichever parts are present.
        // The reference below must repeat the id given here.
        teil("header1.xml", "header", "rId2", "<w:hdr " + NAMENSRAEUME + ">" + r.kopf + "</w:hdr>");
        verweise += "<w:headerReference w:type=\"default\" r:id=\"rId2\"/>";
    }
    if (!r.fuss.empty()) {
        teil("footer1.xml", "footer", "rId3", "<w:ftr " + NAMENSRAEUME + ">" + r.fuss + "</w:ftr>");
        verweise += "<w:footerReference w:type=\"default\" r:id=\"rId3\"/>";
    }
    // Takes the kind in the singular and forms the root with an s: "footnote" gives w:footnotes
    // holding w:footnote elements.
    auto noten = [&](const std::string& art, const std::vector<std::string>& liste, bool nur_trenner) {
        std::string inhalt = "<w:" + art + "s " + NAMENSRAEUME + ">";
        // The two separator notes take the ids -1 and 0, which leaves 1 and up for the real notes
        // in the loop below.
        inhalt += "<w:" + art + " w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:" + art + ">";
        inhalt += "<w:" + art +
                  " w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:" +
                  art + ">";
        if (!nur_trenner)
            for (std::size_t i = 0; i < liste.size(); ++i)
                inhalt += "<w:" + art + " w:id=\"" + std::to_string(i + 1) + "\">" + liste[i] + "</w:" + art + ">";
        return inhalt + "</w:" + art + "s>";
    };
    // Either condition is enough, so a part with nothing but separators can be made from an empty
    // list.
    if (!r.fussnoten.empty() || r.nur_trenner)
        teil("footnotes.xml", "footnotes", "rId4", noten("footnote", r.fussnoten, r.nur_trenner));
    if (!r.endnoten.empty()) teil("endnotes.xml", "endnotes", "rId5", noten("endnote", r.endnoten, false));
    if (!r.kommentare.empty())
        teil("comments.xml", "comments", "rId6", "<w:comments " + NAMENSRAEUME + ">" + r.kommentare + "</w:comments>");
    // The closing tags come this late because every call of teil still appends to both strings.
    extra.emplace_back("[Content_Types].xml", typen + "</Types>");
    extra.emplace_back("word/_rels/document.xml.rels", rels + "</Relationships>");
    // The header and footer references stand before the page size, as the schema orders the
    // children of w:sectPr.
    const std::string sektion = "<w:sectPr>" + verweise +
                                "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1417\" "
                                "w:bottom=\"1134\" w:left=\"1417\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"
                                "</w:sectPr>";
    // The section has to be the last child of the body, so it follows the paragraphs.
    docx(pfad, r.body + sektion, extra);
}

// One build of the native road in German.
inline NativeErgebnis bauen(const std::filesystem::path& alt, const std::filesystem::path& neu,
                            const std::filesystem::path& aus, bool flat = false) {
    // Fields not named here keep the defaults of NativeAuftrag; flat chooses the flat print
    // template instead of tracked changes.
    NativeAuftrag a;
    a.old_path = alt;
    a.new_path = neu;
    a.output_path = aus;
    a.lang = "de";
    a.flat = flat;
    return build_native_trackchanges_docx(a);
}

// A part of a package as stored; empty when there is none.
inline std::string teil_lesen(const std::filesystem::path& docx, const std::string& name) {
    const zip::Archive z = zip::Archive::open(docx);
    const zip::Entry* e = z.find(name);
    // A part that is stored empty reads the same as a missing one, so a test cannot tell them
    // apart by this result.
    return e ? z.read(*e, 1 << 24) : std::string();
}

}  // namespace quarvel::native::testing

/*
 * Builds small unpacked Word packages in scratch folders and runs on them the functions that carry
 * styles and lists from an old package into a new one, or tidy numbering and footnotes. A test
 * writes the parts it needs as strings under "word", calls the function on the folder, then reads
 * the changed part back from disk and checks it as text or as parsed nodes. The functions work on
 * the files in place, so each part must be written before the call and read again after it. The
 * list import yields the same kind of map, old list id to new one, that the style import takes.
 */
#include "quarvel/native/uebernahme.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quarvel/base/wml.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/wml_koerper.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
using quarvel::testing::read_file;
using quarvel::testing::W_DEKLARATION;
using quarvel::testing::write_file;

std::string teil(const std::string& wurzel, const std::string& kinder) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:" + wurzel + " " + W_DEKLARATION + ">" +
           kinder + "</w:" + wurzel + ">";
}

// Ids come back in document order, so a test can check where a style was placed as well as that it
// arrived. A style without an id shows up as an empty string instead of dropping out.
std::vector<std::string> stil_ids(const fs::path& styles) {
    const xml::Document d = xml::parse(read_file(styles));
    std::vector<std::string> out;
    for (const xml::Node& s : wml::kinder(d.root(), "style")) out.push_back(wml::attr(s, "styleId").value_or(""));
    return out;
}

std::string stil(const std::string& id, const std::string& kinder = "") {
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\">" + kinder + "</w:style>";
}

// Verzeichnis pulls in Basis through basedOn and Folge through next, although the document uses
// neither directly. Fremd is used by nothing and must stay behind.
TEST(Stiluebernahme, MissingStylesComeFromTheOriginalWithTheirChainAndMappedLists) {
    quarvel::testing::ScratchDir neu, alt;
    for (const auto* d : {&neu, &alt}) fs::create_directories(*d / "word");
    write_file(neu / "word" / "document.xml",
               teil("document", "<w:body><w:p><w:pPr><w:pStyle w:val=\"Verzeichnis\"/></w:pPr></w:p><w:p><w:pPr>"
                                "<w:pStyle w:val=\"Gezaehlt\"/></w:pPr></w:p><w:p><w:pPr><w:pStyle w:val=\"Ohne\"/>"
                                "</w:pPr></w:p></w:body>"));
    // Neither package defines these two comment styles, so their definitions have to come from the
    // function itself.
    write_file(neu / "word" / "comments.xml",
               teil("comments", "<w:comment w:id=\"0\"><w:p><w:pPr><w:pStyle w:val=\"CommentText\"/></w:pPr><w:r>"
                                "<w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr></w:r></w:p></w:comment>"));
    write_file(neu / "word" / "styles.xml", teil("styles", stil("Normal")));
    write_file(alt / "word" / "styles.xml",
               teil("styles", stil("Normal") +
                                  stil("Verzeichnis", "<w:basedOn w:val=\"Basis\"/><w:next w:val=\"Folge\"/><w:pPr><w:tabs>"
                                                      "<w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"9000\"/></w:tabs>"
                                                      "</w:pPr>") +
                                  stil("Basis") + stil("Folge") + stil("Fremd") +
                                  stil("Gezaehlt", "<w:pPr><w:numPr><w:numId w:val=\"7\"/></w:numPr></w:pPr>") +
                                  stil("Ohne", "<w:pPr><w:numPr><w:numId w:val=\"8\"/></w:numPr></w:pPr>")));
    // List 7 becomes 12. List 8 has no entry, which is the case of a list that was not carried
    // over.
    const Listenzuordnung karte{{"7", "12"}};
    ergaenze_fehlende_stile(neu.path(), alt.path(), &karte);
    // The order is checked too: the style already there, then the used ones sorted by id, then
    // those reached through them, then the comment styles. CommentTextChar comes along although no
    // paragraph or run names it.
    EXPECT_THAT(stil_ids(neu / "word" / "styles.xml"),
                ::testing::ElementsAre("Normal", "Gezaehlt", "Ohne", "Verzeichnis", "Basis", "Folge", "CommentReference",
                                       "CommentText", "CommentTextChar"));
    const std::string stile = read_file(neu / "word" / "styles.xml");
    EXPECT_NE(stile.find("<w:numId w:val=\"12\"/>"), std::string::npos);
    // Ohne itself is taken over, but its reference to list 8 must go: in the new package that id
    // would point at no list or at an unrelated one.
    EXPECT_EQ(stile.find("w:val=\"8\""), std::string::npos);
    EXPECT_NE(stile.find("w:leader=\"dot\""), std::string::npos);
    // "Normal" is defined, so CommentText keeps its base; CommentReference loses the base the
    // package lacks.
    const xml::Document d = xml::parse(stile);
    // The loop checks nothing for a style that is absent; the id list above is what shows that
    // both are there.
    for (const xml::Node& s : wml::kinder(d.root(), "style")) {
        if (wml::attr(s, "styleId") == "CommentText") {
            EXPECT_EQ(wml::kindwert(s, "basedOn"), "Normal");
        }
        if (wml::attr(s, "styleId") == "CommentReference") {
            EXPECT_FALSE(wml::kind(s, "basedOn"));
        }
    }
}

TEST(Stiluebernahme, ListImportRegistersANewNumberingPart) {
    quarvel::testing::ScratchDir neu, alt;
    fs::create_directories(neu / "word" / "_rels");
    fs::create_directories(alt / "word");
    // rIdNum1 is already taken by another relationship, so the import has to move on to rIdNum2;
    // ids must be unique within a relationships part.
    write_file(neu / "word" / "_rels" / "document.xml.rels",
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rIdNum1\" Type=\"t\" Target=\"x.xml\"/></Relationships>");
    write_file(neu / "[Content_Types].xml",
               "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"></Types>");
    // The old package has no numbering.xml yet, and the answer is nullopt rather than an empty
    // map. This call must stay ahead of the write below.
    EXPECT_EQ(nummerierung_uebernehmen(neu.path(), alt.path(), {"1"}), std::nullopt);
    write_file(alt / "word" / "numbering.xml",
               teil("numbering", "<w:abstractNum w:abstractNumId=\"3\"><w:lvl w:ilvl=\"0\"><w:lvlText w:val=\"%1.\"/>"
                                 "</w:lvl></w:abstractNum><w:num w:numId=\"5\"><w:abstractNumId w:val=\"3\"/></w:num>"));
    // List 5 becomes 1 because the new package has no lists so far. The extra parentheses keep the
    // macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(nummerierung_uebernehmen(neu.path(), alt.path(), {"5"}), (Listenzuordnung{{"5", "1"}}));
    const std::string rels = read_file(neu / "word" / "_rels" / "document.xml.rels");
    EXPECT_NE(rels.find("Id=\"rIdNum2\""), std::string::npos);
    EXPECT_NE(rels.find("relationships/numbering\" Target=\"numbering.xml\""), std::string::npos);
    EXPECT_NE(read_file(neu / "[Content_Types].xml").find("PartName=\"/word/numbering.xml\""), std::string::npos);
}

// In a paragraph, numId 0 means "no list", so a list defined under that number has to go. Its
// abstract list goes with it only if no other list refers to it.
TEST(Stiluebernahme, NumIdZeroAndItsOwnAbstractListGo) {
    quarvel::testing::ScratchDir tmp;
    fs::create_directories(tmp / "word");
    write_file(tmp / "word" / "numbering.xml",
               teil("numbering", "<w:abstractNum w:abstractNumId=\"1\"/><w:abstractNum w:abstractNumId=\"2\"/>"
                                 "<w:num w:numId=\"0\"><w:abstractNumId w:val=\"1\"/></w:num>"
                                 "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"2\"/></w:num>"));
    ensure_numid0(tmp.path());
    std::string n = read_file(tmp / "word" / "numbering.xml");
    EXPECT_EQ(n.find("w:numId=\"0\""), std::string::npos);
    // With the equals sign the search hits the definition's attribute alone; a reference is an
    // element of that name with w:val.
    EXPECT_EQ(n.find("w:abstractNumId=\"1\""), std::string::npos);
    EXPECT_NE(n.find("w:abstractNumId=\"2\""), std::string::npos);

    // Now lists 0 and 3 share abstract list 2. It must outlive list 0, or list 3 would lose its
    // definition.
    write_file(tmp / "word" / "numbering.xml",
               teil("numbering", "<w:abstractNum w:abstractNumId=\"2\"/><w:num w:numId=\"0\"><w:abstractNumId w:val=\"2\"/>"
                                 "</w:num><w:num w:numId=\"3\"><w:abstractNumId w:val=\"2\"/></w:num>"));
    ensure_numid0(tmp.path());
    n = read_file(tmp / "word" / "numbering.xml");
    EXPECT_EQ(n.find("w:numId=\"0\""), std::string::npos);
    EXPECT_NE(n.find("w:abstractNumId=\"2\""), std::string::npos);
}

TEST(Stiluebernahme, SeparatorNotesKeepOnlyTheirTechnicalParagraph) {
    quarvel::testing::ScratchDir tmp;
    fs::create_directories(tmp / "word");
    // The separator note has text before the separator, text beside it and an empty paragraph
    // after it; of all this only the separator run and its paragraph's properties may remain.
    write_file(tmp / "word" / "footnotes.xml",
               teil("footnotes",
                    "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:t>davor</w:t></w:r></w:p><w:p><w:pPr>"
                    "<w:spacing w:after=\"0\"/></w:pPr><w:r><w:separator/></w:r><w:r><w:t>x</w:t></w:r></w:p><w:p/>"
                    "</w:footnote><w:footnote w:type=\"continuationNotice\" w:id=\"1\"><w:p><w:r><w:t>a</w:t></w:r>"
                    "</w:p><w:p/></w:footnote><w:footnote w:id=\"2\"><w:p><w:r><w:t>Echte Note</w:t></w:r></w:p>"
                    "<w:p/></w:footnote>"));
    sanitize_separator_notes(tmp.path());
    const std::string n = read_file(tmp / "word" / "footnotes.xml");
    EXPECT_NE(n.find("<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr>"
                     "<w:r><w:separator/></w:r></w:p></w:footnote>"),
              std::string::npos)
        << n;
    // This note holds no separator element to keep, so it shrinks to a single empty paragraph
    // instead of losing its paragraphs altogether.
    EXPECT_NE(n.find("<w:footnote w:type=\"continuationNotice\" w:id=\"1\"><w:p/></w:footnote>"), std::string::npos) << n;
    // A note without a type is real content and stays as it is, down to its empty last paragraph.
    EXPECT_NE(n.find("<w:p><w:r><w:t>Echte Note</w:t></w:r></w:p><w:p/>"), std::string::npos) << n;
}

}  // namespace
}  // namespace quarvel::native

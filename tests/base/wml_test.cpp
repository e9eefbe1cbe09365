/*
 * Feeds body markup and an edit to koerper_nach and compares the returned string with the exact
 * markup expected, so a leftover empty element fails a case too. Paragraph merging, flattening of
 * tracked changes and removal of empty containers are first run one at a time; the last case
 * chains merging and flattening on plain and indented input. The namespace lookups are checked
 * directly on parsed documents.
 */
#include "quarvel/base/wml.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/wml_koerper.hpp"

using namespace quarvel;

namespace {

using quarvel::testing::koerper_nach;

// Marks the paragraph's end as deleted, not its runs, so the text beside it has to survive.
const std::string DEL_MARK = "<w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"A\"/></w:rPr></w:pPr>";

}  // namespace

TEST(Wml, DeletedParagraphMarksFlowIntoTheNextParagraph) {
    // A chain of deleted marks ends in the first surviving paragraph, which keeps its properties;
    // markers between paragraphs are passed over; without a following paragraph only the record goes.
    const std::string body = "<w:p>" + DEL_MARK + "<w:r><w:t>a</w:t></w:r></w:p><w:p>" + DEL_MARK +
                             "<w:r><w:t>b</w:t></w:r></w:p><w:bookmarkEnd w:id=\"0\"/>"
                             "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>c</w:t></w:r></w:p>"
                             "<w:p><w:pPr><w:rPr><w:ins w:id=\"2\" w:author=\"A\"/></w:rPr></w:pPr><w:r><w:t>d</w:t></w:r></w:p><w:p>" +
                             DEL_MARK + "<w:r><w:t>e</w:t></w:r></w:p><w:sectPr/>";
    // a and b move in front of c in document order and lose their own pPr, so only the centred
    // alignment is left. The w:ins on d's mark is dropped too but joins nothing. Only sectPr
    // follows e, so e stays a paragraph; d and e each keep an emptied rPr.
    EXPECT_EQ(koerper_nach(body, wml::merge_deleted_paragraph_marks),
              "<w:bookmarkEnd w:id=\"0\"/><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r>"
              "<w:r><w:t>c</w:t></w:r></w:p><w:p><w:pPr><w:rPr/></w:pPr><w:r><w:t>d</w:t></w:r></w:p>"
              "<w:p><w:pPr><w:rPr/></w:pPr><w:r><w:t>e</w:t></w:r></w:p><w:sectPr/>");
}

TEST(Wml, AcceptingAllRemainingChanges) {
    const std::string body =
        "<w:tbl><w:tr><w:trPr><w:del w:id=\"1\" w:author=\"A\"/></w:trPr><w:tc><w:p/></w:tc></w:tr>"
        "<w:tr><w:tc><w:tcPr><w:cellDel w:id=\"2\" w:author=\"A\"/></w:tcPr><w:p/></w:tc>"
        "<w:tc><w:tcPr><w:cellIns w:id=\"3\" w:author=\"A\"/></w:tcPr><w:p/></w:tc></w:tr></w:tbl>"
        "<w:p><w:pPr><w:jc w:val=\"left\"/><w:pPrChange w:id=\"4\" w:author=\"A\"><w:pPr/></w:pPrChange></w:pPr>"
        "<w:ins w:id=\"5\" w:author=\"A\"><w:del w:id=\"6\" w:author=\"A\"><w:r><w:delText>x</w:delText></w:r></w:del>"
        "<w:ins w:id=\"7\" w:author=\"A\"><w:r><w:t>y</w:t></w:r></w:ins></w:ins>"
        "<w:moveFrom w:id=\"8\" w:author=\"A\"><w:r><w:t>z</w:t></w:r></w:moveFrom>"
        "<w:hyperlink><w:del w:id=\"9\" w:author=\"A\"><w:r><w:delText>l</w:delText></w:r></w:del></w:hyperlink>"
        "<w:fldSimple w:instr=\"PAGE\"/></w:p>";
    // The deleted row goes whole, and the second row keeps just its inserted cell with an emptied
    // tcPr. x goes although an insertion wraps its deletion, while y survives two nested
    // insertions. The hyperlink goes once its deleted run leaves it empty, but the equally empty
    // fldSimple stays.
    EXPECT_EQ(koerper_nach(body, wml::flatten_revisions),
              "<w:tbl><w:tr><w:tc><w:tcPr/><w:p/></w:tc></w:tr></w:tbl>"
              "<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr><w:r><w:t>y</w:t></w:r><w:fldSimple w:instr=\"PAGE\"/></w:p>");
}

TEST(Wml, EmptyContainersGoWherePropertiesDoNotHoldThem) {
    const std::string body =
        "<w:p><w:pPr><w:rPr><w:ins w:id=\"1\" w:author=\"A\"/></w:rPr></w:pPr>"
        "<w:hyperlink><w:smartTag/></w:hyperlink><w:hyperlink><w:r><w:t>bleibt</w:t></w:r></w:hyperlink>"
        "<w:sdt><w:sdtPr/><w:sdtContent/></w:sdt><w:ins w:id=\"2\" w:author=\"A\"><w:bookmarkStart w:id=\"0\"/></w:ins></w:p>"
        "<w:sdt><w:sdtPr/><w:sdtContent/></w:sdt>";
    // The w:ins inside rPr is empty but records a property, so it stays. A hyperlink holding only
    // an empty smartTag goes, as does an insertion holding only a bookmarkStart. An empty sdt goes
    // inside the paragraph but stays at body level.
    EXPECT_EQ(koerper_nach(body, wml::leere_behaelter_entfernen),
              "<w:p><w:pPr><w:rPr><w:ins w:id=\"1\" w:author=\"A\"/></w:rPr></w:pPr>"
              "<w:hyperlink><w:r><w:t>bleibt</w:t></w:r></w:hyperlink></w:p><w:sdt><w:sdtPr/><w:sdtContent/></w:sdt>");
}

TEST(Wml, LookupsAcceptStrictAndAnyPrefix) {
    const xml::Document dok = xml::parse(
        "<s:document xmlns:s=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><s:body><s:p><s:pPr><s:jc s:val=\"center\"/></s:pPr></s:p></s:body></s:document>");
    const xml::Node p = wml::kind(wml::kind(dok.root(), "body"), "p");
    ASSERT_TRUE(wml::ist(p, "p"));
    EXPECT_EQ(wml::kindwert(wml::kind(p, "pPr"), "jc"), "center");
    EXPECT_EQ(wml::alle(dok.root(), "jc").size(), 1u);
    // The usual prefix bound to another URI must not match: the namespace decides, not the prefix.
    const xml::Document fremd = xml::parse("<w:p xmlns:w=\"urn:fremd\"/>");
    EXPECT_FALSE(wml::ist(fremd.root(), "p"));
}

// Word trees re-saved by tools that indent their XML have blank text between all elements:
// merging, unwrapping and removing must not hand libxml2 a text node to merge and then use it.
TEST(Wml, IndentedTreesAreEditedAlike) {
    // Closing tags are indented too, so text such as a also gains trailing blanks inside its w:t.
    const auto eingerueckt = [](std::string body) {
        std::string out;
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (body[i] == '<' && i > 0) out += "\n    ";
            out.push_back(body[i]);
        }
        return out;
    };
    // The five-character indents must go first; removing bare newlines before them would leave
    // their four spaces behind.
    const auto ohne_leerraum = [](std::string s) {
        for (std::size_t pos; (pos = s.find("\n    ")) != std::string::npos;) s.erase(pos, 5);
        for (std::size_t pos; (pos = s.find("\n")) != std::string::npos;) s.erase(pos, 1);
        return s;
    };
    const std::string body = "<w:p>" + DEL_MARK + "<w:r><w:t>a</w:t></w:r></w:p><w:p>" + DEL_MARK +
                             "<w:ins w:id=\"3\" w:author=\"A\"><w:r><w:t>b</w:t></w:r></w:ins></w:p>"
                             "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>c</w:t></w:r>"
                             "<w:del w:id=\"4\" w:author=\"A\"><w:r><w:delText>d</w:delText></w:r></w:del></w:p>";
    const auto beide = [](const xml::Node& root) {
        wml::merge_deleted_paragraph_marks(root);
        wml::flatten_revisions(root);
    };
    EXPECT_EQ(ohne_leerraum(koerper_nach(eingerueckt(body), beide)), ohne_leerraum(koerper_nach(body, beide)));
    // Pins the plain result itself, since the comparison above would also hold if both inputs came
    // out equally wrong.
    EXPECT_EQ(ohne_leerraum(koerper_nach(body, beide)),
              "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r>"
              "<w:r><w:t>c</w:t></w:r></w:p>");
}

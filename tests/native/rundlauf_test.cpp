// Packages whose changed paragraphs the injector rebuilt, proved against their inputs: the
// schema kit finds no problem, and LibreOffice accepting all changes reads the revised input's
// text, rejecting them the original's (both inputs read by LibreOffice itself).
#include <gtest/gtest.h>

#include "tests/native/kleinpaket.hpp"
#include "tests/native/lo_pruefung.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using testing::pruefen;

const std::string LINK_RELS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/><Relationship Id=\"rId9\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
    "Target=\"https://example.org/terms\" TargetMode=\"External\"/></Relationships>";

std::string lauf(const std::string& text, const std::string& rpr = "") {
    return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r>";
}
std::string p(const std::string& inhalt) { return "<w:p>" + inhalt + "</w:p>"; }
std::string feld(const std::string& code, const std::string& ergebnis) {
    return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">" + code +
           "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + lauf(ergebnis) +
           "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}
std::string link(const std::string& text) { return "<w:hyperlink r:id=\"rId9\">" + lauf(text, "<w:u w:val=\"single\"/>") + "</w:hyperlink>"; }
const std::string SEITENUMBRUCH = "<w:r><w:br w:type=\"page\"/></w:r>";

TEST(NativeRundlauf, RebuiltParagraphsKeepTheirContentAndRoundTrip) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    qt::ScratchDir dir;
    const std::string fett = "<w:b/>";
    const std::string kursiv = "<w:i/>";
    const std::string alt =
        p(lauf("The ") + lauf("Seller", fett) + lauf(" shall deliver the goods within ten days.")) +
        p(lauf("Visit ") + link("our site") + lauf(" for terms.")) + p(lauf("See the ") + feld(" HYPERLINK \"https://example.org/a\" ", "example site") + lauf(" below.")) +
        p(lauf("Terms at ") + feld(" HYPERLINK \"https://example.org/b\" ", "the page") + lauf(" apply.")) +
        p(lauf("Before the break") + SEITENUMBRUCH + lauf("after the break.")) +
        p("<w:bookmarkStart w:id=\"0\" w:name=\"Marke\"/>" + lauf("Marked words") + "<w:bookmarkEnd w:id=\"0\"/>" +
          lauf(" stay here.")) +
        p(lauf("Alpha sentence one stays long enough to be moved elsewhere. ") + lauf("Beta sentence two follows here.", kursiv)) +
        p(lauf("Gamma closes the section.")) + p(lauf("This paragraph goes away entirely.")) +
        p(lauf("Name:") + "<w:r><w:tab/></w:r>" + lauf("John") + "<w:r><w:br/></w:r>" + lauf("Main Street 1")) +
        p(lauf("Area ") + "<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><m:r><m:t>a=b</m:t></m:r></m:oMath>" + lauf(" holds.")) + native::testing::SEKTION;
    const std::string neu =
        p(lauf("The ") + lauf("Seller", fett) + lauf(" shall promptly deliver the goods within fourteen days.")) +
        p(lauf("Visit ") + link("our new site") + lauf(" for the terms.")) +
        p(lauf("See the ") + feld(" HYPERLINK \"https://example.org/a\" ", "example web site") + lauf(" below.")) +
        p(lauf("Terms at ") + feld(" HYPERLINK \"https://example.org/b\" ", "the page") + lauf(" now apply.")) +
        p(lauf("Before the break") + SEITENUMBRUCH + lauf("after the short break.")) +
        p("<w:bookmarkStart w:id=\"0\" w:name=\"Marke\"/>" + lauf("Marked words") + "<w:bookmarkEnd w:id=\"0\"/>" +
          lauf(" stay right here.")) +
        p(lauf("Beta sentence two follows here.", kursiv)) +
        p(lauf("Gamma closes the section. ") + lauf("Alpha sentence one stays long enough to be moved elsewhere.")) +
        p(lauf("A brand new paragraph ", fett) + lauf("arrives.")) +
        p(lauf("Name:") + "<w:r><w:tab/></w:r>" + lauf("Jane") + "<w:r><w:br/></w:r>" + lauf("Main Street 2")) +
        p(lauf("Area ") + "<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><m:r><m:t>a=c</m:t></m:r></m:oMath>" + lauf(" now holds.")) + native::testing::SEKTION;
    const std::vector<std::pair<std::string, std::string>> extra{{"word/_rels/document.xml.rels", LINK_RELS}};
    native::testing::docx(dir / "alt.docx", alt, extra);
    native::testing::docx(dir / "neu.docx", neu, extra);
    native::testing::pruefen({{dir / "alt.docx", dir / "neu.docx"}}, dir);
}

// Real paragraphs of Word-written documents: formatting runs, hyperlinks, fields, tables.
TEST(NativeRundlauf, CorpusPairsRoundTrip) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    qt::ScratchDir dir;
    std::vector<std::pair<fs::path, fs::path>> paare;
    // (The contributor agreement pair is left out here: its revised file's own styles and list
    // definitions already break the schema, and the road keeps those parts as they are.)
    for (const char* paar : {"docx-pandoc-inline-formatting-one-word", "docx-poi-testdocument-sentence-added"}) {
        const auto a = qt::corpus_path(std::string("pairs/") + paar + "/a.docx");
        const auto b = qt::corpus_path(std::string("pairs/") + paar + "/b.docx");
        ASSERT_TRUE(a && b && fs::exists(*a)) << paar;
        paare.emplace_back(*a, *b);
    }
    native::testing::pruefen(paare, dir);
}

}  // namespace
}  // namespace quarvel::native

/*
 * Runs append_appendix on a small unpacked package and checks both the resulting body and the
 * files it adds. anhaengen writes the parts of a given body below "w" in a scratch folder, parses
 * the same body into a tree, applies the step and returns that tree with its body children. The
 * tests read section properties from the tree and look for added parts on disk, so the scratch
 * folder has to live until the last check. Index 0 is the first element of the given body; what
 * the step adds comes behind the given content.
 */
#include "quarvel/native/anhang.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quarvel/base/wml.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/reports/docx_paket.hpp"
#include "tests/native/kleinpaket.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using quarvel::testing::ScratchDir;

// The nodes in koerper come from doc, so both are handed back together: tests check single
// children by position and can still search the whole tree.
struct Angehaengt {
    xml::Document doc;
    std::vector<xml::Node> koerper;  // the body's element children after the step
};

// Body changes show in the returned tree, added parts below tmp / "w"; nothing here reads
// document.xml back from the folder.
Angehaengt anhaengen(const ScratchDir& tmp, const std::string& body) {
    for (const auto& [name, inhalt] : testing::teile(body)) {
        // Part names carry folders such as "word/", which must exist before the file can be
        // written. A folder that is already there is no error.
        fs::create_directories((tmp / "w" / name).parent_path());
        quarvel::testing::write_file(tmp / "w" / name, inhalt);
    }
    Angehaengt a{xml::parse(testing::dokument(body)), {}};
    engine::CompareResult r;
    Anhangsangaben angaben;
    // Only the two paths are handed over; this helper creates neither file.
    angaben.file_old = tmp / "alt.docx";
    angaben.file_new = tmp / "neu.docx";
    angaben.nachverfolgt = true;
    append_appendix(a.doc.root(), r, tmp / "w", angaben);
    // Read after the step, because the list has to include the appendix and a paragraph that may
    // have been added to close the section.
    a.koerper = wml::kind(a.doc.root(), "body").children();
    return a;
}

// Names come in document order and repeated ones stay, so ElementsAre on the result checks order
// and number as well as presence.
std::vector<std::string> namen(const xml::Node& n) {
    std::vector<std::string> out;
    for (const xml::Node& c : n.children()) out.emplace_back(c.name());
    return out;
}

// Each setting here tells the document's section from the appendix's: the type is continuous where
// the appendix needs nextPage, titlePg must not carry over, and the single header reference for
// the first page stands against three in the appendix.
const std::string ZWEISPALTIG =
    "<w:sectPr><w:headerReference w:type=\"first\" r:id=\"rIdBrief\"/><w:footerReference w:type=\"default\" "
    "r:id=\"rIdFuss\"/><w:type w:val=\"continuous\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1\" "
    "w:right=\"1\" w:bottom=\"1\" w:left=\"1\" w:header=\"1\" w:footer=\"1\" w:gutter=\"0\"/><w:cols w:num=\"2\"/>"
    "<w:titlePg/></w:sectPr>";

TEST(NativerAnhang, LastParagraphClosesTheDocumentSectionAndTheAppendixHasItsOwn) {
    ScratchDir tmp;
    const Angehaengt a = anhaengen(tmp, testing::absatz("Schluss") + ZWEISPALTIG);
    const xml::Node schluss = a.koerper.front();
    const xml::Node eigene = wml::kind(wml::kind(schluss, "pPr"), "sectPr");
    ASSERT_TRUE(eigene);
    // The section moves into the paragraph complete: all seven children, in their old order.
    EXPECT_THAT(namen(eigene),
                ElementsAre("headerReference", "footerReference", "type", "pgSz", "pgMar", "cols", "titlePg"));
    // no empty page-break paragraph: the brand header's table comes next
    EXPECT_TRUE(wml::ist(a.koerper[1], "tbl"));
    const xml::Node letzte = a.koerper.back();
    ASSERT_TRUE(wml::ist(letzte, "sectPr"));
    // The appendix keeps the footer, page size and margins but has three header references and no
    // titlePg.
    EXPECT_THAT(namen(letzte), ElementsAre("headerReference", "headerReference", "headerReference",
                                           "footerReference", "type", "pgSz", "pgMar", "cols"));
    EXPECT_EQ(wml::kindwert(letzte, "type"), "nextPage");
    EXPECT_EQ(wml::attr(wml::kind(letzte, "cols"), "space"), "708");
    // All three header references share one id, that of the empty header, so none of the
    // document's headers shows on the appendix pages.
    for (const xml::Node& k : wml::kinder(letzte, "headerReference"))
        EXPECT_EQ(k.attr("id", std::string(wml::R)), "rIdSvLeererKopf");
    EXPECT_TRUE(fs::exists(tmp / "w/word/header_sv_leer.xml"));
    // The logo is written exactly when a brand image is available; comparing the two booleans lets
    // the test hold in both situations.
    EXPECT_EQ(fs::exists(tmp / "w/word/media/orsavik-logo.jpg"), reports::markenbilder().logo.has_value());
}

TEST(NativerAnhang, TableEndGetsANewTerminatingParagraph) {
    ScratchDir tmp;
    const Angehaengt a =
        anhaengen(tmp, std::string("<w:tbl><w:tr><w:tc>") + testing::absatz("Zelle") + "</w:tc></w:tr></w:tbl>" +
                           testing::SEKTION);
    // A section break sits in the properties of a paragraph and a table has none. Index 0 is the
    // table, index 1 the added paragraph, which holds nothing but pPr.
    ASSERT_TRUE(wml::ist(a.koerper[1], "p"));
    EXPECT_THAT(namen(a.koerper[1]), ElementsAre("pPr"));
    EXPECT_TRUE(wml::kind(wml::kind(a.koerper[1], "pPr"), "sectPr"));
}

// A revised mark of the last paragraph would join it, on accepting or rejecting, to the paragraph
// that ends the section (LibreOffice aborts on that); the last paragraph closes the section
// itself and its mark stands in both versions, also behind range marks of a move.
TEST(NativerAnhang, LastParagraphWithARevisedMarkClosesTheSectionWithAPlainMark) {
    const std::string rev = " w:author=\"a\" w:date=\"2020-01-01T00:00:00Z\"";
    // The cases cover a mark that is deleted, moved away or inserted. In the last one
    // moveToRangeEnd stands behind the paragraph as a body child of its own, so the last paragraph
    // is not the last element before the section.
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {"geloescht", "<w:p><w:pPr><w:rPr><w:del w:id=\"1\"" + rev + "/></w:rPr></w:pPr><w:del w:id=\"2\"" + rev +
                          "><w:r><w:delText>x</w:delText></w:r></w:del></w:p>"},
        {"weggezogen", "<w:p><w:pPr><w:rPr><w:moveFrom w:id=\"1\"" + rev + "/></w:rPr></w:pPr>"
                           "<w:moveFromRangeStart w:id=\"3\" w:name=\"move1\"" + rev + "/><w:moveFrom w:id=\"2\"" +
                           rev + "><w:r><w:t>x</w:t></w:r></w:moveFrom><w:moveFromRangeEnd w:id=\"3\"/></w:p>"},
        {"hergezogen", "<w:p><w:pPr><w:rPr><w:ins w:id=\"1\"" + rev + "/></w:rPr></w:pPr>"
                           "<w:moveToRangeStart w:id=\"3\" w:name=\"move1\"" + rev + "/><w:moveTo w:id=\"2\"" + rev +
                           "><w:r><w:t>x</w:t></w:r></w:moveTo></w:p><w:moveToRangeEnd w:id=\"3\"/>"},
    };
    for (const auto& [name, ende] : faelle) {
        ScratchDir tmp;
        const Angehaengt a = anhaengen(tmp, ende + testing::SEKTION);
        const xml::Node ppr = wml::kind(a.koerper[0], "pPr");
        EXPECT_TRUE(wml::kind(ppr, "sectPr")) << name;
        EXPECT_THAT(namen(wml::kind(ppr, "rPr")), ::testing::IsEmpty()) << name;
        int abschluesse = 0;
        // Counts body children that carry a section in their pPr. The appendix's own sectPr is a
        // direct child of the body and does not count, so 1 means the given paragraph took the
        // section itself.
        for (const xml::Node& k : a.koerper) abschluesse += wml::kind(wml::kind(k, "pPr"), "sectPr") ? 1 : 0;
        EXPECT_EQ(abschluesse, 1) << name << ": no new terminating paragraph";
    }
    // A section break of its own stays where it is: a new paragraph closes the last section.
    ScratchDir tmp;
    const Angehaengt a = anhaengen(tmp, "<w:p><w:pPr>" + testing::SEKTION + "</w:pPr></w:p>" + testing::SEKTION);
    EXPECT_TRUE(wml::kind(wml::kind(a.koerper[1], "pPr"), "sectPr"));
}

TEST(NativerAnhang, BrandDrawingsTakeTheIdsAboveTheDocumentsAndNoSectionMeansPlainAppend) {
    ScratchDir tmp;
    const std::string bild = "<w:p><w:r><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/"
                             "drawingml/2006/wordprocessingDrawing\"><wp:docPr id=\"41\" name=\"b\"/></wp:inline>"
                             "</w:drawing></w:r></w:p>";
    // The highest id in use is 41, so the next free one is 42; a document without drawings starts
    // at 1.
    EXPECT_EQ(erste_zeichnungs_id(xml::parse(testing::dokument(bild)).root()), 42);
    EXPECT_EQ(erste_zeichnungs_id(xml::parse(testing::dokument(testing::absatz("x"))).root()), 1);
    const Angehaengt a = anhaengen(tmp, bild);
    std::vector<std::string> ids;
    for (const xml::Node& d : wml::suche(a.doc.root(), [](const xml::Node& n) { return n.name() == "docPr"; }))
        ids.push_back(d.attr("id").value_or(""));
    EXPECT_EQ(ids.front(), "41");
    // The brand drawings may be absent, and then only the document's own id 41 is found.
    if (ids.size() > 1) {
        EXPECT_EQ(ids[1], "42");
    }
    // without a final section the page-break paragraph stays and nothing else changes
    EXPECT_TRUE(wml::kind(wml::kind(a.koerper[1], "pPr"), "pageBreakBefore"));
    // The empty header belongs to the appendix's own section, so without a section no such part is
    // written.
    EXPECT_FALSE(fs::exists(tmp / "w/word/header_sv_leer.xml"));
}

}  // namespace
}  // namespace quarvel::native

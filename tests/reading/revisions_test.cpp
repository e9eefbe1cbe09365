/*
 * Checks that rejecting tracked changes brings back a document as it stood before them, first on
 * body fragments and then on whole packages. The fragment tests send WML through verwerfe_in_teil
 * by way of one helper and compare the resulting markup as a string, so elements left empty and
 * the order of properties count as much as the text. The package tests write a DOCX into a scratch
 * folder, call reject_revisions_docx and read the copy back part by part. The last test moves the
 * temporary root into its scratch folder beforehand, so that anything a failed call left behind
 * would show there.
 */
#include "quarvel/reading/revisions.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "quarvel/base/wml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"
#include "tests/support/wml_koerper.hpp"

using namespace quarvel;
using namespace quarvel::reading;
namespace qt = quarvel::testing;
namespace fs = std::filesystem;

namespace {

const std::string W = qt::W_DEKLARATION;

// An exception thrown during the rejection passes through here, which the w:cellMerge check below
// relies on.
std::string verworfen(const std::string& body) { return qt::koerper_nach(body, verwerfe_in_teil); }

}  // namespace

// The whole body is compared, so the expectations also fix which empty shells stay. A paragraph
// whose runs were all inserted remains as an empty w:p, and a restored paragraph mark keeps an
// empty w:rPr, while a hyperlink with nothing left in it goes.
TEST(Revisions, RejectingTextParagraphMarksAndProperties) {
    struct Fall {
        const char* name;
        std::string body;
        std::string erwartet;
    };
    // Rejecting drops inserted content and keeps deleted content, with w:delText and
    // w:delInstrText turned back into w:t and w:instrText. An inserted mark merges its paragraph
    // into the following one, whose properties win: in the first case "center" goes and "right"
    // stays. A w:pPrChange swaps the paragraph properties but leaves the w:rPr of the mark alone,
    // so w:jc goes, w:ind comes and w:b remains. Comment 7 loses its end and its reference because
    // its start went with the insertion; reference 8 never had a range and stays.
    const Fall faelle[] = {
        {"inserted paragraph joins the next, which keeps its properties",
         "<w:p><w:pPr><w:jc w:val=\"center\"/><w:rPr><w:ins w:id=\"1\" w:author=\"A\"/></w:rPr></w:pPr>"
         "<w:ins w:id=\"2\" w:author=\"A\"><w:r><w:t>neu</w:t></w:r></w:ins></w:p>"
         "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr><w:r><w:t>alt</w:t></w:r></w:p>",
         "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr><w:r><w:t>alt</w:t></w:r></w:p>"},
        {"deleted run inside an inserted run goes with it",
         "<w:p><w:ins w:id=\"1\" w:author=\"A\"><w:r><w:t>a</w:t></w:r><w:del w:id=\"2\" w:author=\"A\"><w:r><w:delText>b</w:delText></w:r></w:del></w:ins></w:p>",
         "<w:p/>"},
        {"deleted text and field instruction come back",
         "<w:p><w:del w:id=\"1\" w:author=\"A\"><w:r><w:delInstrText> PAGE </w:delInstrText></w:r><w:r><w:delText xml:space=\"preserve\">x </w:delText></w:r></w:del></w:p>",
         "<w:p><w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:t xml:space=\"preserve\">x </w:t></w:r></w:p>"},
        {"a mark both inserted and deleted joins the next paragraph",
         "<w:p><w:pPr><w:rPr><w:ins w:id=\"1\" w:author=\"A\"/><w:del w:id=\"2\" w:author=\"A\"/></w:rPr></w:pPr><w:r><w:t>a</w:t></w:r></w:p>"
         "<w:p><w:r><w:t>b</w:t></w:r></w:p>",
         "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r></w:p>"},
        {"deleted mark restored, moves treated as deletion and insertion",
         "<w:p><w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"A\"/></w:rPr></w:pPr><w:moveFromRangeStart w:id=\"5\" w:name=\"m\"/>"
         "<w:moveFrom w:id=\"3\" w:author=\"A\"><w:r><w:t>weg</w:t></w:r></w:moveFrom><w:moveFromRangeEnd w:id=\"5\"/>"
         "<w:moveTo w:id=\"4\" w:author=\"A\"><w:r><w:t>hin</w:t></w:r></w:moveTo></w:p>",
         "<w:p><w:pPr><w:rPr/></w:pPr><w:r><w:t>weg</w:t></w:r></w:p>"},
        {"run and paragraph property changes give back the earlier properties",
         "<w:p><w:pPr><w:jc w:val=\"center\"/><w:rPr><w:b/></w:rPr><w:pPrChange w:id=\"1\" w:author=\"A\"><w:pPr><w:ind w:left=\"10\"/></w:pPr></w:pPrChange></w:pPr>"
         "<w:r><w:rPr><w:i/><w:rPrChange w:id=\"2\" w:author=\"A\"><w:rPr><w:u w:val=\"single\"/></w:rPr></w:rPrChange></w:rPr><w:t>t</w:t></w:r></w:p>",
         "<w:p><w:pPr><w:ind w:left=\"10\"/><w:rPr><w:b/></w:rPr></w:pPr><w:r><w:rPr><w:u w:val=\"single\"/></w:rPr><w:t>t</w:t></w:r></w:p>"},
        {"comment marks whose start lay in an insertion go, a lone reference stays",
         "<w:p><w:ins w:id=\"1\" w:author=\"A\"><w:commentRangeStart w:id=\"7\"/><w:r><w:t>n</w:t></w:r></w:ins><w:r><w:t>a</w:t></w:r>"
         "<w:commentRangeEnd w:id=\"7\"/><w:r><w:commentReference w:id=\"7\"/></w:r><w:r><w:commentReference w:id=\"8\"/></w:r></w:p>",
         "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:commentReference w:id=\"8\"/></w:r></w:p>"},
        {"emptied hyperlink goes, a simple field without result stays",
         "<w:p><w:hyperlink r:id=\"x\" xmlns:r=\"urn:r\"><w:ins w:id=\"1\" w:author=\"A\"><w:r><w:t>l</w:t></w:r></w:ins></w:hyperlink>"
         "<w:fldSimple w:instr=\"PAGE\"/></w:p>",
         "<w:p><w:fldSimple w:instr=\"PAGE\"/></w:p>"},
    };
    // A failing case does not stop the loop, and its name in the message tells which body was at
    // fault.
    for (const Fall& f : faelle) EXPECT_EQ(verworfen(f.body), f.erwartet) << f.name;
}

// Well-formed trees that a careless edit would free under its own feet: move ranges nested in
// each other, two change records in one property element, one run holding both references of an
// unpaired comment, and an indented document with an inserted paragraph mark (blank text beside
// every element). The sanitizer build shows any use of freed memory.
TEST(Revisions, HostileButWellFormedTreesAreRejectedSafely) {
    struct Fall {
        const char* name;
        std::string body;
        std::string erwartet;
    };
    // In the first case the start of range 5 holds the start of 6, which in turn holds the end of
    // 5, so removing the outermost element takes the other two with it. Comment 9 has a start but
    // no end; its start and both references go, and so does the run they leave empty. In the
    // indented case "a" moves into the second paragraph, ahead of the restored "b", and that
    // paragraph's alignment is kept.
    const Fall faelle[] = {
        {"nested move ranges",
         "<w:p><w:moveFromRangeStart w:id=\"5\" w:name=\"m\"><w:moveToRangeStart w:id=\"6\" w:name=\"n\">"
         "<w:moveFromRangeEnd w:id=\"5\"/></w:moveToRangeStart></w:moveFromRangeStart><w:r><w:t>a</w:t></w:r></w:p>",
         "<w:p><w:r><w:t>a</w:t></w:r></w:p>"},
        {"two change records in one property element: the last one gives the earlier properties",
         "<w:p><w:r><w:rPr><w:i/><w:rPrChange w:id=\"2\" w:author=\"A\"><w:rPr><w:b/></w:rPr></w:rPrChange>"
         "<w:rPrChange w:id=\"3\" w:author=\"A\"><w:rPr><w:u w:val=\"single\"/></w:rPr></w:rPrChange></w:rPr><w:t>t</w:t></w:r></w:p>",
         "<w:p><w:r><w:rPr><w:u w:val=\"single\"/></w:rPr><w:t>t</w:t></w:r></w:p>"},
        {"one run holding both references of an unpaired comment",
         "<w:p><w:commentRangeStart w:id=\"9\"/><w:r><w:t>a</w:t></w:r>"
         "<w:r><w:commentReference w:id=\"9\"/><w:commentReference w:id=\"9\"/></w:r></w:p>",
         "<w:p><w:r><w:t>a</w:t></w:r></w:p>"},
        {"indented inserted paragraph mark",
         "\n  <w:p>\n    <w:pPr>\n      <w:rPr>\n        <w:ins w:id=\"1\" w:author=\"A\"/>\n      </w:rPr>\n    </w:pPr>\n"
         "    <w:r>\n      <w:t>a</w:t>\n    </w:r>\n  </w:p>\n  <w:p>\n    <w:pPr>\n      <w:jc w:val=\"right\"/>\n    </w:pPr>\n"
         "    <w:del w:id=\"2\" w:author=\"A\">\n      <w:r>\n        <w:delText>b</w:delText>\n      </w:r>\n    </w:del>\n  </w:p>\n",
         "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr><w:r><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r></w:p>"},
    };
    // Drops blanks and line breaks between tags but keeps those inside a tag, where they separate
    // attributes. Text between tags is treated the same way, so "a b" would come out as "ab"; the
    // texts of these cases therefore hold no blanks.
    const auto ohne_leerraum = [](std::string s) {
        std::string out;
        // Starts as true so that the indentation before the first tag goes as well.
        bool zwischen = true;
        for (char c : s) {
            if (c == '>') zwischen = true;
            if (c == '<') zwischen = false;
            if (zwischen && (c == '\n' || c == ' ')) continue;
            out.push_back(c);
        }
        return out;
    };
    // Only the result is stripped; the expected strings must be written without blanks between
    // tags.
    for (const Fall& f : faelle) EXPECT_EQ(ohne_leerraum(verworfen(f.body)), f.erwartet) << f.name;
}

TEST(Revisions, RejectingRowsCellsAndTheGrid) {
    const std::string zelle = "<w:tc><w:p/></w:tc>";
    // Row one is inserted and goes. Row two is deleted and comes back with an empty w:trPr. In row
    // three the inserted cell goes and the deleted one stays, with an empty w:tcPr. Both remaining
    // rows have two cells, so the grid shrinks from three columns to two.
    const std::string body =
        "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>"
        "<w:tr><w:trPr><w:ins w:id=\"1\" w:author=\"A\"/></w:trPr>" + zelle + zelle + "</w:tr>"
        "<w:tr><w:trPr><w:del w:id=\"2\" w:author=\"A\"/></w:trPr>" + zelle + zelle + "</w:tr>"
        "<w:tr>" + zelle + "<w:tc><w:tcPr><w:cellIns w:id=\"3\" w:author=\"A\"/></w:tcPr><w:p/></w:tc><w:tc><w:tcPr><w:cellDel w:id=\"4\" w:author=\"A\"/></w:tcPr><w:p/></w:tc></w:tr>"
        "</w:tbl>";
    EXPECT_EQ(verworfen(body),
              "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid><w:tr><w:trPr/>" + zelle + zelle + "</w:tr><w:tr>" + zelle +
                  "<w:tc><w:tcPr/><w:p/></w:tc></w:tr></w:tbl>");
    // A cell merge is refused by an exception instead of being passed over, so no caller takes a
    // body with this change still in it for a rejected one.
    EXPECT_THROW(verworfen("<w:tbl><w:tr><w:tc><w:tcPr><w:cellMerge w:id=\"1\" w:author=\"A\"/></w:tcPr><w:p/></w:tc></w:tr></w:tbl>"),
                 UnsupportedRevision);
}

TEST(Revisions, RejectedCopyOfAPackage) {
    qt::ScratchDir dir;
    const std::string kopf = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    // Holds an insertion on purpose: the copy must carry this part over unchanged, so the string
    // serves as input and as expectation.
    const std::string kommentare = kopf + "<w:comments " + W + "><w:comment w:id=\"1\"><w:p><w:ins w:id=\"9\" w:author=\"A\"><w:r><w:t>k</w:t></w:r></w:ins></w:p></w:comment></w:comments>";
    qt::DocxTeile t;
    t.body = "<w:p><w:r><w:t>a</w:t></w:r><w:ins w:id=\"1\" w:author=\"A\"><w:r><w:t>b</w:t></w:r></w:ins></w:p>";
    // The glossary part is the one written here without an XML declaration; the check further down
    // expects the rewritten part to begin with one.
    t.weitere = {{"word/comments.xml", kommentare},
                 {"word/glossary/document.xml", "<w:glossaryDocument " + W + "><w:docParts><w:docPart><w:docPartBody><w:p>"
                                                "<w:ins w:id=\"2\" w:author=\"A\"><w:r><w:t>g</w:t></w:r></w:ins></w:p></w:docPartBody></w:docPart></w:docParts></w:glossaryDocument>"},
                 {"word/header3.xml", kopf + "<w:hdr " + W + "><w:p><w:del w:id=\"3\" w:author=\"A\"><w:r><w:delText>h</w:delText></w:r></w:del></w:p></w:hdr>"},
                 {"word/media/bild.png", "PNG" + std::string(100000, 'x')}};
    qt::docx_schreiben(dir / "Vertrag.docx", t);
    const fs::path kopie = reject_revisions_docx(dir / "Vertrag.docx");
    EXPECT_EQ(kopie.filename(), "Vertrag_urspruenglich.docx");
    // rfind with position 0 matches at the beginning only, so this asks whether the folder name
    // starts with the prefix.
    EXPECT_EQ(kopie.parent_path().filename().string().rfind("semvora_reject_", 0), 0u);
    const auto paket = zip::Archive::open(kopie);
    const auto quelle = zip::Archive::open(dir / "Vertrag.docx");
    // The loop below indexes both lists with one counter, so unequal sizes must end the test here.
    // Comparing by index also requires the parts to keep their order.
    ASSERT_EQ(paket.entries().size(), quelle.entries().size());
    for (std::size_t i = 0; i < paket.entries().size(); ++i) EXPECT_EQ(paket.entries()[i].name, quelle.entries()[i].name);
    // The result is dereferenced unchecked, so ask only for parts the package has.
    const auto teil = [&](const char* name) { return *teil_lesen(paket, name); };
    // The angle brackets tie the match to a whole text node; a bare "b" would also be found in tag
    // names such as w:body.
    EXPECT_EQ(teil("word/document.xml").find(">b<"), std::string::npos);
    EXPECT_NE(teil("word/document.xml").find("standalone=\"yes\""), std::string::npos);
    EXPECT_EQ(teil("word/glossary/document.xml").find(">g<"), std::string::npos);
    EXPECT_EQ(teil("word/glossary/document.xml").rfind(kopf, 0), 0u);
    EXPECT_NE(teil("word/header3.xml").find("<w:t>h</w:t>"), std::string::npos);
    // Insertion 9 is still there: comments are copied byte for byte.
    EXPECT_EQ(teil("word/comments.xml"), kommentare);
    EXPECT_EQ(paket.read(*paket.find("word/media/bild.png"), 1 << 20), "PNG" + std::string(100000, 'x'));
    // The work folder outlives the call and belongs to the caller, who removes it together with
    // the copy.
    fs::remove_all(kopie.parent_path());

    // Numbered footers count as well as fixed names. The last check shows that the folder matters
    // too: a document.xml under customXml is not a part to rewrite.
    EXPECT_TRUE(ist_revisionsteil("word/footer12.xml"));
    EXPECT_TRUE(ist_revisionsteil("word/endnotes.xml"));
    EXPECT_FALSE(ist_revisionsteil("word/_rels/document.xml.rels"));
    EXPECT_FALSE(ist_revisionsteil("word/styles.xml"));
    EXPECT_FALSE(ist_revisionsteil("customXml/document.xml"));
}

TEST(Revisions, FailedCopyLeavesNoWorkFolder) {
    qt::ScratchDir dir;
    qt::DocxTeile t;
    t.body = "<w:tbl><w:tr><w:tc><w:tcPr><w:cellMerge w:id=\"1\" w:author=\"A\"/></w:tcPr><w:p/></w:tc></w:tr></w:tbl>";
    qt::docx_schreiben(dir / "m.docx", t);
    qt::write_file(dir / "kein.docx", "kein Paket");
    // A package declaring more than may be unpacked is refused before anything of it is copied.
    qt::write_file(dir / "bombe.docx", qt::roh_zip({{"[Content_Types].xml", 0, 0}, {"word/document.xml", 0, 0},
                                                    {"word/media/a.bin", 600u << 20, 4u << 20},
                                                    {"word/media/b.bin", 600u << 20, 4u << 20}}));
    // Set up only after the three inputs are written, which lie beside this folder and not in it,
    // so the folder can hold nothing but what the calls below create.
    qt::TempWurzel wurzel(dir / "tmp");
    // The three calls fail for different reasons: a change that cannot be rejected, a file that is
    // no ZIP, and declared sizes above the limit. Each reason keeps its own exception type.
    EXPECT_THROW(reject_revisions_docx(dir / "m.docx"), UnsupportedRevision);
    EXPECT_THROW(reject_revisions_docx(dir / "kein.docx"), zip::ZipError);
    EXPECT_THROW(reject_revisions_docx(dir / "bombe.docx"), PaketAbgewiesen);
    // Checked once after all three calls, so a folder left by any of them fails the test.
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

/*
 * Runs functions that edit the settings, body and comment parts of a Word package and compares
 * what is left. For the settings, a helper writes a part with chosen children into a scratch
 * folder, the function edits it on disk, and the part is read back as a list in document order, so
 * position counts as well as presence. The tab test works on body markup held as strings, the
 * comment test on a small folder of linked parts. Folders without parts are passed in as well.
 */
#include "quarvel/native/einstellungsteil.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quarvel/base/wml.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/wml_koerper.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
using quarvel::testing::W_DEKLARATION;

// A package folder with only a settings part of these children.
struct Einstellungen {
    quarvel::testing::ScratchDir tmp;
    // The children go in as raw markup; the prefix x is bound to a foreign namespace, for elements
    // that have no place in the settings schema.
    explicit Einstellungen(const std::string& kinder) {
        fs::create_directories(tmp / "word");
        quarvel::testing::write_file(tmp / "word" / "settings.xml",
                                     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:settings " +
                                         W_DEKLARATION + " xmlns:x=\"urn:x\">" + kinder + "</w:settings>");
    }
    // Parses the file again at each call, so it shows what the last edit left on disk. A child
    // gives its local name and whichever of the three attributes it has: a view with val print
    // gives "view val=print", while the percent of zoom does not show.
    std::vector<std::string> namen() const {
        const xml::Document d = xml::parse(quarvel::testing::read_file(tmp / "word" / "settings.xml"));
        std::vector<std::string> out;
        for (const xml::Node& k : d.root().children()) {
            std::string n(k.name());
            for (const auto& a : {"val", "insDel", "markup"})
                if (const auto v = wml::attr(k, a)) n += std::string(" ") + a + "=" + *v;
            out.push_back(n);
        }
        return out;
    }
};

TEST(Einstellungsteil, ViewsGoToTheirSchemaPlace) {
    using ::testing::ElementsAre;
    Einstellungen a("<w:zoom w:percent=\"100\"/><w:proofState w:spelling=\"clean\"/>");
    // The children of the settings have a fixed order in the schema: the view belongs before zoom,
    // the revision view after proofState, so neither can simply be appended.
    force_print_view(a.tmp.path());
    force_revision_view(a.tmp.path());
    EXPECT_THAT(a.namen(), ElementsAre("view val=print", "zoom", "proofState", "revisionView"));

    // A file that records its changes (w:trackRevisions): the view stands before that switch.
    Einstellungen b("<w:proofState w:spelling=\"clean\"/><w:trackRevisions/><w:defaultTabStop w:val=\"708\"/>");
    force_revision_view(b.tmp.path());
    EXPECT_THAT(b.namen(), ElementsAre("proofState", "revisionView", "trackRevisions", "defaultTabStop val=708"));

    // An existing element is brought to the wanted state, not joined by a second one. The plain
    // call drops insDel="0", so insertions and deletions show again; the call with true then sets
    // insDel and markup to 0 on the same file.
    Einstellungen c("<w:revisionView w:insDel=\"0\"/>");
    force_revision_view(c.tmp.path());
    EXPECT_THAT(c.namen(), ElementsAre("revisionView"));
    force_revision_view(c.tmp.path(), true);
    EXPECT_THAT(c.namen(), ElementsAre("revisionView insDel=0 markup=0"));

    // No child here has a known place to measure against, so the view comes last.
    Einstellungen d("<x:eins/><x:zwei/>");
    force_print_view(d.tmp.path());
    EXPECT_THAT(d.namen(), ElementsAre("eins", "zwei", "view val=print"));

    // A folder without a settings part must be accepted without an exception.
    quarvel::testing::ScratchDir leer;
    EXPECT_NO_THROW(force_print_view(leer.path()));
    EXPECT_NO_THROW(force_revision_view(leer.path()));
}

TEST(Einstellungsteil, TabsLeaveDeletedRunsOnlyWherePositionStopsAlignText) {
    // A left stop counts as a position stop here because of its dot leader; the same stop without
    // a leader, below, does not.
    const std::string stopp = "<w:pPr><w:tabs><w:tab w:val=\"left\" w:leader=\"dot\" w:pos=\"9000\"/></w:tabs></w:pPr>";
    const std::string links = "<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"9000\"/></w:tabs></w:pPr>";
    struct Fall {
        const char* name;
        std::string vorher, nachher;
        int anzahl;
    };
    // Only struck tabs are touched: in the first case the tab in the live run after the deletion
    // stays, so the count is 1, not 2. Between two deleted words a blank takes the tab's place, or
    // "a" and "b" would read as one word. The flat template has no deletion element, so there
    // strike and colour mark the run as deleted.
    const std::vector<Fall> faelle = {
        {"old name and tab in a deletion: the tab goes, the run stays",
         "<w:p>" + stopp + "<w:del><w:r><w:delText>Alt GmbH</w:delText><w:tab/></w:r></w:del><w:r><w:tab/></w:r></w:p>",
         "<w:p>" + stopp + "<w:del><w:r><w:delText>Alt GmbH</w:delText></w:r></w:del><w:r><w:tab/></w:r></w:p>", 1},
        {"word, tab, word: a blank between the words",
         "<w:p>" + stopp + "<w:del><w:r><w:delText>a</w:delText><w:tab/><w:delText>b</w:delText></w:r></w:del></w:p>",
         "<w:p>" + stopp + "<w:del><w:r><w:delText>a</w:delText><w:delText xml:space=\"preserve\"> </w:delText>"
             "<w:delText>b</w:delText></w:r></w:del></w:p>", 1},
        {"a run of nothing but a tab goes with it, also in the flat template",
         "<w:p><w:pPr><w:tabs><w:tab w:val=\"right\" w:pos=\"9000\"/></w:tabs></w:pPr><w:r><w:rPr><w:strike/>"
         "<w:color w:val=\"c00000\"/></w:rPr><w:tab/></w:r></w:p>",
         "<w:p><w:pPr><w:tabs><w:tab w:val=\"right\" w:pos=\"9000\"/></w:tabs></w:pPr></w:p>", 1},
        {"a plain left stop keeps the tabs",
         "<w:p>" + links + "<w:del><w:r><w:tab/><w:delText>a</w:delText></w:r></w:del></w:p>",
         "<w:p>" + links + "<w:del><w:r><w:tab/><w:delText>a</w:delText></w:r></w:del></w:p>", 0},
    };
    for (const Fall& f : faelle) {
        // Starts at -1 so that a callback that never ran cannot pass for the expected count of 0.
        int n = -1;
        EXPECT_EQ(quarvel::testing::koerper_nach(f.vorher, [&](const xml::Node& r) { n = geloeschte_tabulatoren_entschaerfen(r); }),
                  f.nachher)
            << f.name;
        EXPECT_EQ(n, f.anzahl) << f.name;
    }
}

TEST(Einstellungsteil, TheFlatTemplateLosesEveryComment) {
    quarvel::testing::ScratchDir tmp;
    fs::create_directories(tmp / "word" / "_rels");
    const std::string dok = "<w:document " + W_DEKLARATION +
                            "><w:body><w:p><w:commentRangeStart w:id=\"1\"/><w:r><w:t>x</w:t></w:r>"
                            "<w:commentRangeEnd w:id=\"1\"/><w:r><w:rPr><w:b/></w:rPr><w:commentReference w:id=\"1\"/>"
                            "</w:r></w:p></w:body></w:document>";
    quarvel::testing::write_file(tmp / "word" / "document.xml", dok);
    // Here the reference shares its run with text, so the run has to outlive it; in the main part
    // the reference is alone in its run.
    quarvel::testing::write_file(tmp / "word" / "header1.xml", "<w:hdr " + W_DEKLARATION + "><w:p><w:r>"
                                                                   "<w:commentReference w:id=\"2\"/><w:t>k</w:t></w:r></w:p></w:hdr>");
    for (const char* teil : {"comments.xml", "commentsExtended.xml", "commentsIds.xml"})
        quarvel::testing::write_file(tmp / "word" / teil, "<x/>");
    // One target is relative to the part, the other absolute from the package root; both spellings
    // have to be recognised.
    quarvel::testing::write_file(
        tmp / "word" / "_rels" / "document.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"t\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" Type=\"t\" "
        "Target=\"comments.xml\"/><Relationship Id=\"rId3\" Type=\"t\" Target=\"/word/commentsIds.xml\"/></Relationships>");
    quarvel::testing::write_file(tmp / "[Content_Types].xml",
                                 "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "
                                 "PartName=\"/word/comments.xml\" ContentType=\"c\"/><Override "
                                 "PartName=\"/word/document.xml\" ContentType=\"d\"/></Types>");
    // The main part holds three marks (start, end and reference) and the header one, which gives
    // the 4.
    EXPECT_EQ(kommentare_entfernen(tmp.path()), 4);
    const std::string haupt = quarvel::testing::read_file(tmp / "word" / "document.xml");
    EXPECT_EQ(haupt.find("comment"), std::string::npos);
    EXPECT_NE(haupt.find("<w:t>x</w:t>"), std::string::npos);
    EXPECT_NE(quarvel::testing::read_file(tmp / "word" / "header1.xml").find("<w:t>k</w:t>"), std::string::npos);
    for (const char* teil : {"comments.xml", "commentsExtended.xml", "commentsIds.xml"})
        EXPECT_FALSE(fs::exists(tmp / "word" / teil)) << teil;
    // A relationship or content type left behind would name a part that no longer exists, so both
    // lists must lose their entries and keep the others.
    const std::string rels = quarvel::testing::read_file(tmp / "word" / "_rels" / "document.xml.rels");
    EXPECT_EQ(rels.find("comments"), std::string::npos);
    EXPECT_NE(rels.find("styles.xml"), std::string::npos);
    const std::string typen = quarvel::testing::read_file(tmp / "[Content_Types].xml");
    EXPECT_EQ(typen.find("comments"), std::string::npos);
    EXPECT_NE(typen.find("Default"), std::string::npos);

    quarvel::testing::ScratchDir leer;
    EXPECT_EQ(kommentare_entfernen(leer.path()), 0);
}

}  // namespace
}  // namespace quarvel::native

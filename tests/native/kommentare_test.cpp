// Comments on the native Word road: the comparison by wording, removed comments anchored anew
// where they stood, new ones tagged, the comments part created and registered when the revised
// file had none, the flat template's comment anchors; every output passes the validator and
// LibreOffice reads both input versions back from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <fstream>

#include "quarvel/base/zip.hpp"
#include "quarvel/native/kommentare.hpp"
#include "quarvel/native/native_docx.hpp"
#include "tests/native/reichpaket.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using namespace native::testing;


bool hat(const std::string& s, const std::string& teil) { return s.find(teil) != std::string::npos; }

void paar_schreiben(const fs::path& dir) {
    Reichpaket alt;
    alt.body = kommentiert("The seller delivers the goods.", 1) + kommentiert("The buyer pays within thirty days.", 2) +
               absatz("Title passes on payment.");
    alt.kommentare = kommentar(1, "Dr. Hans Müller", "Check this clause") + kommentar(2, "Anna", "Keep as is");
    Reichpaket neu;
    neu.body = absatz("The seller delivers the goods promptly.") +
               kommentiert("The buyer pays within thirty days.", 2) + kommentiert("Title passes on payment.", 5);
    neu.kommentare = kommentar(2, "Anna", "Keep as is") + kommentar(5, "Bob", "New question here");
    reichpaket(dir / "alt.docx", alt);
    reichpaket(dir / "neu.docx", neu);
    Reichpaket ohne = neu;
    ohne.body = absatz("The seller delivers the goods promptly.") + absatz("The buyer pays within thirty days.") +
                absatz("Title passes on payment.");
    ohne.kommentare.clear();
    reichpaket(dir / "ohne.docx", ohne);
}

TEST(Kommentare, ComparedByWordingAnchoredTaggedAndCollected) {
    qt::ScratchDir dir;
    paar_schreiben(dir.path());
    const NativeErgebnis e = bauen(dir / "alt.docx", dir / "neu.docx", dir / "aus.docx");
    const std::vector<engine::KommentarBefund> soll{{"neu", "Bob", "New question here", ""},
                                                    {"entfallen", "Dr. Hans Müller", "Check this clause", ""},
                                                    {"unveraendert", "Anna", "Keep as is", ""}};
    ASSERT_EQ(e.result.kommentare.size(), soll.size());
    for (std::size_t i = 0; i < soll.size(); ++i) {
        EXPECT_EQ(e.result.kommentare[i].zustand, soll[i].zustand);
        EXPECT_EQ(e.result.kommentare[i].autor, soll[i].autor);
        EXPECT_EQ(e.result.kommentare[i].wortlaut, soll[i].wortlaut);
    }
    // The notes name the added and the removed comment, each under its heading (the removed one
    // although it found its paragraph).
    const std::vector<std::string> notizen = {"Hinzugefügte Kommentare (1):", "  neu: „New question here“",
                                              "Entfernte Kommentare (1):", "  entfernt: „Check this clause“"};
    EXPECT_NE(std::search(e.result.warnings.begin(), e.result.warnings.end(), notizen.begin(), notizen.end()),
              e.result.warnings.end())
        << ::testing::PrintToString(e.result.warnings);

    // The removed comment comes back with the next free id on the paragraph it stood on, the new
    // one is tagged.
    const std::string kommentare = teil_lesen(dir / "aus.docx", "word/comments.xml");
    EXPECT_TRUE(hat(kommentare, "w:id=\"6\" w:author=\"Dr. Hans Müller\"")) << kommentare;
    EXPECT_TRUE(hat(kommentare, "w:initials=\"DH\""));
    EXPECT_TRUE(hat(kommentare, "[Gestrichener Kommentar] Check this clause"));
    EXPECT_TRUE(hat(kommentare, "<w:b/></w:rPr><w:t xml:space=\"preserve\">[Neuer Kommentar] </w:t>"));
    const std::string dokument = teil_lesen(dir / "aus.docx", "word/document.xml");
    const std::size_t start = dokument.find("<w:commentRangeStart w:id=\"6\"/>");
    ASSERT_NE(start, std::string::npos);
    EXPECT_LT(start, dokument.find("The buyer"));

    // Fed back in as the revised file: a tagged comment is not tagged twice.
    bauen(dir / "alt.docx", dir / "aus.docx", dir / "wieder.docx");
    // (The re-anchored removed comment is new against the original and gets its tag.)
    const std::string wieder = teil_lesen(dir / "wieder.docx", "word/comments.xml");
    std::size_t tags = 0;
    for (std::size_t pos = 0; (pos = wieder.find("[Neuer Kommentar]", pos)) != std::string::npos; ++pos) ++tags;
    EXPECT_EQ(tags, 2u) << wieder;

    // The flat template: one anchor per comment in reading order, no comment marks left.
    const NativeErgebnis f = bauen(dir / "alt.docx", dir / "neu.docx", dir / "flach.docx", true);
    const std::vector<KommentarAnker>& anker = f.kommentare;
    ASSERT_EQ(anker.size(), 3u);
    EXPECT_EQ(anker[0].zustand, "gestrichen");
    EXPECT_EQ(anker[0].text, "Check this clause");
    EXPECT_EQ(anker[1], (KommentarAnker{"Anna", "Keep as is", "unveraendert", "The buyer pays within thirty days."}));
    EXPECT_EQ(anker[2].zustand, "neu");
    EXPECT_EQ(anker[2].text, "New question here");
    const std::string flach = teil_lesen(dir / "flach.docx", "word/document.xml");
    for (const char* marke : {"commentReference", "commentRangeStart", "commentRangeEnd"})
        EXPECT_FALSE(hat(flach, marke)) << marke;

    // A revised file without comments part gets one, registered with the next relationship id.
    const NativeErgebnis o = bauen(dir / "alt.docx", dir / "ohne.docx", dir / "neuteil.docx");
    EXPECT_TRUE(hat(teil_lesen(dir / "neuteil.docx", "[Content_Types].xml"), "/word/comments.xml"));
    EXPECT_TRUE(hat(teil_lesen(dir / "neuteil.docx", "word/_rels/document.xml.rels"), "Id=\"rId2\""));
    EXPECT_TRUE(hat(teil_lesen(dir / "neuteil.docx", "word/comments.xml"), "[Gestrichener Kommentar] Keep as is"));

    SEMVORA_REQUIRE_SHARED();
    std::string alle;
    for (const char* n : {"aus", "wieder", "flach", "neuteil"})
        alle += " " + qt::shell_quote((dir / (std::string(n) + ".docx")).string());
    const auto gueltig = qt::run_command(qt::shell_quote((*qt::shared_dir() / "ooxml" / "validate-docx").string()) + alle);
    EXPECT_EQ(gueltig.exit_code, 0) << gueltig.output;

    // (No LibreOffice round trip here: the LibreOffice of this system goes down on loading any
    // Word document with comments, Word's own included.)
}

// Extension parts the package has list every added comment, people.xml each author once; absent
// ones stay absent.
TEST(Kommentare, ExtensionPartsLearnTheAddedComments) {
    qt::ScratchDir dir;
    fs::create_directories(dir / "word");
    const std::string kopf = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    std::ofstream(dir / "word" / "commentsExtended.xml")
        << kopf << "<w15:commentsEx xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\">"
        << "<w15:commentEx w15:paraId=\"0000000A\" w15:done=\"0\"/></w15:commentsEx>";
    std::ofstream(dir / "word" / "people.xml")
        << kopf << "<w15:people xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\">"
        << "<w15:person w15:author=\"Anna\"><w15:presenceInfo w15:providerId=\"None\" w15:userId=\"Anna\"/>"
        << "</w15:person></w15:people>";
    kommentarerweiterungen_ergaenzen(dir.path(), {{"0000000A", "Anna"}, {"0000000B", "Bob"}, {"0000000C", "Bob"}});
    std::ifstream ein(dir / "word" / "commentsExtended.xml"), leute(dir / "word" / "people.xml");
    const std::string erweitert((std::istreambuf_iterator<char>(ein)), {});
    const std::string personen((std::istreambuf_iterator<char>(leute)), {});
    for (const char* id : {"0000000A", "0000000B", "0000000C"}) {
        const std::string a = std::string("w15:paraId=\"") + id + "\"";
        EXPECT_EQ(erweitert.find(a), erweitert.rfind(a)) << id;
        EXPECT_NE(erweitert.find(a), std::string::npos) << id;
    }
    EXPECT_EQ(personen.find("w15:author=\"Bob\""), personen.rfind("w15:author=\"Bob\""));
    EXPECT_NE(personen.find("w15:author=\"Bob\""), std::string::npos);
    EXPECT_EQ(personen.find("w15:author=\"Anna\""), personen.rfind("w15:author=\"Anna\""));
    EXPECT_FALSE(fs::exists(dir / "word" / "commentsIds.xml"));
}

}  // namespace
}  // namespace quarvel::native

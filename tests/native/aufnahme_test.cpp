/*
 * Follows a document from the packed file to its list of paragraph texts and back into a package.
 * The first tests feed small body fragments to the functions that list paragraphs, read their
 * text, resolve special characters and issue paragraph ids. The middle ones run
 * extract_docx_native and the whole build on real zip files, including packages that must be
 * refused. The last ones pack a folder with schreibe_paket and renew duplicate ids. Paragraph
 * elements and texts are matched by position, so both must list the same paragraphs in the same
 * order.
 */
#include "quarvel/native/aufnahme.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/native/native_docx.hpp"
#include "quarvel/native/paketschreiber.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "tests/native/kleinpaket.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
using quarvel::testing::ScratchDir;
using testing::absatz;
using testing::docx;

// Gives the text of the first paragraph only; at(0) throws if the fragment holds none. For an
// anchor with a text box, that first paragraph is the anchor.
std::u32string text_von(const std::string& absatz_xml) {
    const xml::Document d = xml::parse(testing::dokument(absatz_xml));
    return paragraph_text(paragraph_elements(d.root()).at(0));
}

TEST(Absatztext, TabsBreaksAndBlanksAreNormalisedAsWordShowsThem) {
    // Opens a run and a text element that keeps its blanks; each case using it closes both itself.
    const std::string r = "<w:r><w:t xml:space=\"preserve\">";
    // Runs of blanks, no-break spaces included, shrink to one, and blanks at the ends or beside a
    // tab vanish: "a ", tab, " b" gives "a\tb". A line break becomes \v, while a page break adds
    // nothing. A paragraph of only blanks and tabs is empty, yet a tab before text stays. Tab
    // stops in pPr are settings and give no character, and deleted text and field instructions are
    // left out.
    const struct {
        std::string xml;
        std::u32string text;
    } faelle[] = {
        {"<w:p>" + r + "(a)</w:t><w:tab/><w:t>Wort</w:t></w:r></w:p>", U"(a)\tWort"},
        {"<w:p>" + r + "a  \u00a0b</w:t></w:r></w:p>", U"a b"},
        {"<w:p>" + r + " x </w:t></w:r></w:p>", U"x"},
        {"<w:p><w:r><w:br/></w:r></w:p>", U"\v"},
        {"<w:p><w:r><w:t>a</w:t><w:br w:type=\"page\"/><w:t>b</w:t></w:r></w:p>", U"ab"},
        {"<w:p>" + r + " </w:t><w:tab/><w:t xml:space=\"preserve\">  </w:t></w:r></w:p>", U""},
        {"<w:p>" + r + "a </w:t><w:tab/><w:t xml:space=\"preserve\"> b</w:t></w:r></w:p>", U"a\tb"},
        {"<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"1\"/></w:tabs></w:pPr><w:r><w:tab/><w:t>a</w:t></w:r></w:p>",
         U"\ta"},
        {"<w:p><w:r><w:delText>weg</w:delText><w:instrText>PAGE</w:instrText><w:t>da</w:t></w:r></w:p>", U"da"},
        // A text box's paragraphs are their own; the fallback copy counts nowhere.
        {"<w:p><w:r><w:t>Anker</w:t><mc:AlternateContent><mc:Choice Requires=\"w14\"><w:txbxContent><w:p>" + r +
             "Box</w:t></w:r></w:p></w:txbxContent></mc:Choice><mc:Fallback><w:t>Kopie</w:t></mc:Fallback>"
             "</mc:AlternateContent></w:r></w:p>",
         U"Anker"},
    };
    // The comparison is made in UTF-8 so that a failure prints both texts as readable strings.
    for (const auto& f : faelle) EXPECT_EQ(text::to_utf8(text_von(f.xml)), text::to_utf8(f.text)) << f.xml;
}

TEST(Absatzliste, TextBoxParagraphsFollowTheirAnchorOnceAndFallbackCopiesAreLeftOut) {
    // "Box" stands twice in the markup, once in the Choice and once in the Fallback, but may be
    // listed only once.
    const xml::Document d = xml::parse(testing::dokument(
        "<w:p><w:r><w:t>Anker</w:t><mc:AlternateContent><mc:Choice Requires=\"w14\"><w:txbxContent>" + absatz("Box") +
        "</w:txbxContent></mc:Choice><mc:Fallback><w:pict><w:txbxContent>" + absatz("Box") +
        "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>"
        "<w:tbl><w:tr><w:tc>" +
        absatz("Zelle") + "</w:tc></w:tr></w:tbl>" + absatz("Ende")));
    std::vector<std::string> texte;
    for (const xml::Node& p : paragraph_elements(d.root())) texte.push_back(text::to_utf8(paragraph_text(p)));
    EXPECT_THAT(texte, ::testing::ElementsAre("Anker", "Box", "Zelle", "Ende"));
    // A header root has no w:body, so its paragraph is not listed and the result is empty.
    const xml::Document kopf = xml::parse("<w:hdr " + testing::NAMENSRAEUME + ">" + absatz("x") + "</w:hdr>");
    EXPECT_TRUE(paragraph_elements(kopf.root()).empty());
}

TEST(Sonderzeichen, HyphensBecomeCharactersAndStayDeletedInDeletions) {
    const xml::Document d = xml::parse(testing::dokument(
        "<w:p><w:r><w:t>a</w:t><w:noBreakHyphen/><w:t>b</w:t><w:softHyphen/></w:r>"
        "<w:del w:id=\"1\" w:author=\"x\"><w:r><w:noBreakHyphen/></w:r></w:del></w:p>"));
    // The count includes the hyphen inside the deletion: two in the plain run and one in w:del
    // make 3.
    EXPECT_EQ(sonderzeichen_aufloesen(d.root()), 3);
    const std::string s = d.to_string();
    // Inside w:del the character has to go into w:delText. As w:t it would count as current text,
    // and the paragraph text below would end with a second U+2011.
    EXPECT_THAT(s, ::testing::HasSubstr("<w:delText xml:space=\"preserve\">\u2011</w:delText>"));
    EXPECT_EQ(text::to_utf8(paragraph_text(paragraph_elements(d.root()).at(0))), "a\u2011b\u00ad");
}

TEST(Absatzkennung, FreshIdsAreUniqueNonZeroAndBelowTheWordLimit) {
    // The set is input and output at once: neue_absatzkennung avoids the ids in it and enters the
    // new one itself, as the loop adds nothing.
    std::set<std::string> vergeben = {"00000001"};
    for (int i = 0; i < 2000; ++i) {
        const std::string k = neue_absatzkennung(vergeben);
        ASSERT_EQ(k.size(), 8u);
        EXPECT_NE(k, "00000000");
        // With eight hex digits, a first digit of at most 7 keeps the value below 0x80000000.
        EXPECT_LE(k[0], '7');
        EXPECT_EQ(k.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
    // One id given and 2000 drawn make 2001; any repeated id would leave the set smaller.
    EXPECT_EQ(vergeben.size(), 2001u);
}

// Content types with the extra overrides and relationships that name parts in other spellings.
std::vector<std::pair<std::string, std::string>> aufraeumteile() {
    // modus is placed directly behind the Target attribute, so a value for it has to begin with a
    // blank.
    auto beziehung = [](const std::string& id, const std::string& ziel, const std::string& modus = "") {
        return "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
               "relationships/x\" Target=\"" + ziel + "\"" + modus + "/>";
    };
    // Targets are relative to word/. rId2 meets its part only after percent-decoding and without
    // regard to case. rId3 leads to item1.xml, whose own relationships lead on to itemProps1.xml,
    // so both are reachable. rId4 climbs out of the package and rId5 is external, so neither names
    // a part. No relationship here names item2.xml or LabelInfo.xml, while documenttasks1.xml is
    // named by rId6.
    return {
        {"word/_rels/document.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
             beziehung("rId1", "styles.xml") + beziehung("rId2", "media/Bild%20Eins.PNG") +
             beziehung("rId3", "../customXml/item1.xml") + beziehung("rId4", "../../ausserhalb.xml") +
             beziehung("rId5", "https://example.org/", " TargetMode=\"External\"") +
             beziehung("rId6", "documenttasks/documenttasks1.xml") + "</Relationships>"},
        {"word/media/bild eins.png", "PNG"},
        {"customXml/item1.xml", "<a/>"},
        {"customXml/_rels/item1.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
             beziehung("rId1", "itemProps1.xml") + "</Relationships>"},
        {"customXml/itemProps1.xml", "<b/>"},
        {"customXml/item2.xml", "<verwaist/>"},
        {"docMetadata/LabelInfo.xml", "<verwaist/>"},
        {"word/documenttasks/documenttasks1.xml", "<t/>"},
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/word/documenttasks/documenttasks1.xml\" ContentType=\"application/vnd.x+xml\"/>"
         "<Override PartName=\"/docMetadata/LabelInfo.xml\" ContentType=\"application/vnd.y+xml\"/>"
         "</Types>"},
    };
}

TEST(Aufnahme, PackageIsCleanedRevisionsAcceptedAndTextsMatchTheElements) {
    ScratchDir tmp;
    const fs::path quelle = tmp / "a.docx";
    // The first paragraph repeats w:b; the marks of A and B are deleted, so both run on into C.
    // The table has one deleted row and one cell whose only paragraph has a deleted mark.
    docx(quelle,
         std::string("<w:p><w:pPr><w:rPr><w:b/><w:i/><w:b/></w:rPr></w:pPr><w:r><w:t>eins</w:t></w:r></w:p>") +
             "<w:p><w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"x\" w:date=\"2020-01-01T00:00:00Z\"/></w:rPr></w:pPr>"
             "<w:r><w:t>A</w:t></w:r></w:p>"
             "<w:p><w:pPr><w:rPr><w:del w:id=\"2\" w:author=\"x\" w:date=\"2020-01-01T00:00:00Z\"/></w:rPr></w:pPr>"
             "<w:r><w:t>B</w:t></w:r></w:p>"
             "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>C</w:t></w:r>"
             "<w:del w:id=\"3\" w:author=\"x\"><w:r><w:delText>alt</w:delText></w:r></w:del>"
             "<w:ins w:id=\"4\" w:author=\"x\"><w:r><w:t>neu</w:t></w:r></w:ins></w:p>"
             "<w:tbl><w:tr><w:trPr><w:del w:id=\"5\" w:author=\"x\"/></w:trPr><w:tc>" +
             absatz("weg") + "</w:tc></w:tr><w:tr><w:tc><w:p><w:pPr><w:rPr><w:del w:id=\"6\" w:author=\"x\"/>"
                              "</w:rPr></w:pPr><w:r><w:t>Zelle</w:t></w:r></w:p></w:tc></w:tr></w:tbl>" +
             testing::SEKTION,
         aufraeumteile());
    const Aufnahme a = extract_docx_native(quelle);
    const fs::path o = a.ordner;
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the
    // folder name starts with the prefix.
    EXPECT_EQ(o.filename().string().rfind(std::string(NATIVE_PRAEFIX), 0), 0u);
    EXPECT_TRUE(fs::exists(o / ".semvora_lauf"));
    // This part goes although rId6 names it, and its relationship and content type go with it. The
    // two parts below go because nothing refers to them.
    EXPECT_FALSE(fs::exists(o / "word/documenttasks"));
    EXPECT_FALSE(fs::exists(o / "customXml/item2.xml"));
    EXPECT_FALSE(fs::exists(o / "docMetadata/LabelInfo.xml"));
    EXPECT_TRUE(fs::exists(o / "word/media/bild eins.png"));  // named as "Bild%20Eins.PNG"
    EXPECT_TRUE(fs::exists(o / "customXml/item1.xml"));
    // Kept through a chain of two steps: document.xml names item1.xml, and only that part's own
    // relationships name this one.
    EXPECT_TRUE(fs::exists(o / "customXml/itemProps1.xml"));
    const std::string typen = quarvel::testing::read_file(o / "[Content_Types].xml");
    EXPECT_THAT(typen, ::testing::Not(::testing::HasSubstr("documenttasks")));
    // Removing an unreferenced part leaves its override in place; only the documenttasks entry is
    // taken out.
    EXPECT_THAT(typen, ::testing::HasSubstr("LabelInfo"));
    // The input had no standalone attribute, so this declaration shows that the content types were
    // written anew.
    EXPECT_THAT(typen, ::testing::StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
    EXPECT_THAT(quarvel::testing::read_file(o / "word/_rels/document.xml.rels"),
                ::testing::Not(::testing::HasSubstr("documenttasks")));

    std::vector<std::string> texte;
    for (const auto& t : a.texte) texte.push_back(text::to_utf8(t));
    // A joins B and B joins C, "alt" is dropped and "neu" accepted, which gives "ABCneu". "weg"
    // goes with its deleted row. "Zelle" stays despite its deleted mark, since no paragraph
    // follows it in the cell to join.
    EXPECT_THAT(texte, ::testing::ElementsAre("eins", "ABCneu", "Zelle"));
    const auto elemente = paragraph_elements(a.baum.root());
    // An ASSERT, because the checks below index into elemente and rely on one element for each
    // text.
    ASSERT_EQ(elemente.size(), a.texte.size());
    // A property written twice keeps its first occurrence.
    EXPECT_EQ(wml::kind(wml::kind(elemente[0], "pPr"), "rPr").children().size(), 2u);
    // The merged paragraph keeps the properties of the one that survived.
    EXPECT_TRUE(wml::kind(wml::kind(elemente[1], "pPr"), "jc"));
    // The work folder outlives the call, so the test has to delete it itself.
    fs::remove_all(o);
}

TEST(Aufnahme, RefusedPackageNamesTheLimitAndWritesNothingOfIt) {
    ScratchDir tmp;
    const fs::path quelle = tmp / "boese.docx";
    auto t = testing::teile(absatz("x"));
    // The entry name climbs two levels above the folder into which the package is unpacked.
    t.emplace_back("../../entkommen.xml", "<x/>");
    quarvel::testing::echtes_zip(quelle, t);
    // Written as try and catch because the message is checked too; an exception of another type
    // leaves the test and fails it.
    try {
        extract_docx_native(quelle);
        FAIL() << "not refused";
    } catch (const reading::PaketAbgewiesen& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("unzulaessigen Pfad"));
    }
    EXPECT_FALSE(fs::exists(tmp.path().parent_path().parent_path() / "entkommen.xml"));
}

// The original is taken in beside the revised file: when the revised one is refused, the
// refusal reaches the caller and the original's work folder goes too.
TEST(Aufnahme, RefusedRevisedFileLeavesNoWorkFolderOfTheOriginal) {
    ScratchDir tmp;
    // The old file is a sound package, so only the new one can cause the refusal.
    docx(tmp / "a.docx", absatz("Bleibt.") + testing::SEKTION);
    auto t = testing::teile(absatz("x"));
    t.emplace_back("../../entkommen.xml", "<x/>");
    quarvel::testing::echtes_zip(tmp / "b.docx", t);
    // Counts the entries of the common temp folder whose names start with the work folder prefix.
    const auto arbeitsordner = [] {
        int n = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(temp_ordner()))
            n += e.path().filename().string().starts_with(std::string(NATIVE_PRAEFIX));
        return n;
    };
    // Work folders of other runs may already lie there, so the test compares with this count and
    // not with zero.
    const int vorher = arbeitsordner();
    NativeAuftrag a;
    a.old_path = tmp / "a.docx";
    a.new_path = tmp / "b.docx";
    a.output_path = tmp / "aus.docx";
    EXPECT_THROW(build_native_trackchanges_docx(a), reading::PaketAbgewiesen);
    EXPECT_EQ(arbeitsordner(), vorher);
    EXPECT_FALSE(fs::exists(tmp / "aus.docx"));
}

TEST(Paketschreiber, FixedOrderWithoutMarkerAndMissingPartsNamed) {
    ScratchDir tmp;
    const fs::path o = tmp / "w";
    // Everything a package needs except _rels/.rels, plus the marker file, which must not be
    // packed. The names are deliberately out of order, so the order in the result has to come from
    // the writer.
    for (const std::string name : {"word/styles.xml", "docProps/app.xml", "word/media/image1.png", "customXml/item1.xml",
                                   "word/_rels/document.xml.rels", "word/document.xml", "[Content_Types].xml",
                                   "Zeta.xml", ".semvora_lauf"}) {
        fs::create_directories((o / name).parent_path());
        quarvel::testing::write_file(o / name, "<x/>");
    }
    const fs::path ziel = tmp / "aus.docx";
    try {
        schreibe_paket(o, ziel);
        FAIL() << "incomplete folder packed";
    } catch (const PaketUnvollstaendig& e) {
        // The message must end with the one missing part, so no part that is present may be listed
        // after it.
        EXPECT_THAT(e.what(), ::testing::EndsWith("es fehlen: _rels/.rels"));
    }
    // The check for missing parts must not leave a half-written target behind.
    EXPECT_FALSE(fs::exists(ziel));
    fs::create_directories(o / "_rels");
    quarvel::testing::write_file(o / "_rels/.rels", "<x/>");
    // An older file at the target has to be replaced; its text "alt" is no zip, so opening the
    // archive below would fail if it stayed.
    quarvel::testing::write_file(ziel, "alt");
    schreibe_paket(o, ziel);
    const zip::Archive paket = zip::Archive::open(ziel);
    std::vector<std::string> namen;
    for (const zip::Entry& e : paket.entries()) namen.push_back(e.name);
    // Four parts come first in fixed order: content types, package relationships, the document and
    // its relationships. The rest follow by byte value, which puts "Zeta.xml" before
    // "customXml/item1.xml", because capitals sort before small letters.
    EXPECT_THAT(namen, ::testing::ElementsAre("[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                              "word/_rels/document.xml.rels", "Zeta.xml", "customXml/item1.xml",
                                              "docProps/app.xml", "word/media/image1.png", "word/styles.xml"));
}

TEST(Paketschreiber, DuplicateParagraphIdsAreRenewedFromTheSecondOnIgnoringCase) {
    const xml::Document d = xml::parse(testing::dokument(
        "<w:p w14:paraId=\"1A2B3C4D\" w14:textId=\"77777777\"/><w:p w14:paraId=\"1a2b3c4d\" w14:textId=\"77777777\"/>"
        "<w:p w14:paraId=\"1A2B3C4D\"/><w:p/>"));
    // The first paragraph keeps its ids. The second differs from it only in case and still counts
    // as a duplicate, as does the third.
    absatzkennungen_vereinzeln(d.root());
    const auto p = paragraph_elements(d.root());
    // The ids are attributes in this namespace, so each lookup has to pass it along with the local
    // name.
    const std::string w14 = "http://schemas.microsoft.com/office/word/2010/wordml";
    EXPECT_EQ(p[0].attr("paraId", w14), "1A2B3C4D");
    EXPECT_EQ(p[0].attr("textId", w14), "77777777");
    EXPECT_NE(p[1].attr("paraId", w14), "1a2b3c4d");
    // The textId is renewed together with the paraId of a duplicate, but only where one was
    // present.
    EXPECT_NE(p[1].attr("textId", w14), "77777777");
    EXPECT_NE(p[2].attr("paraId", w14), "1A2B3C4D");
    // The replacements must differ from each other too, not only from the id they replace.
    EXPECT_NE(p[1].attr("paraId", w14), p[2].attr("paraId", w14));
    // No attribute is added: the third paragraph had no textId and the fourth no paraId, and both
    // stay that way.
    EXPECT_FALSE(p[2].attr("textId", w14));
    EXPECT_FALSE(p[3].attr("paraId", w14));
}

}  // namespace
}  // namespace quarvel::native

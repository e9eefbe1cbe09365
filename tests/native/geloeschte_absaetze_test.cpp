// Paragraphs only the original has: their effective indentation, their external links carried
// into the output package, their former list numbers; and, end to end through LibreOffice, a
// revision with a split and a merged paragraph, a bolded phrase and a deleted list item with a
// link, whose rejection gives back the original paragraphs exactly.
#include "quarvel/native/geloeschte_absaetze.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/zip.hpp"
#include "tests/native/baum.hpp"
#include "tests/native/kleinpaket.hpp"
#include "tests/native/lo_pruefung.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using test::Baum;
using xml::Node;

const std::string KOPF = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
const std::string W_NS = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// Builds a numbering part with one decimal list whose level 0 carries the given indentation. List
// 1 points to abstract definition 4; as the two ids differ, a lookup that took the numId for the
// abstract id would find no level.
std::string nummerierung(const std::string& ind) {
    return KOPF + "<w:numbering " + W_NS +
           "><w:abstractNum w:abstractNumId=\"4\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
           "<w:lvlText w:val=\"%1.\"/><w:pPr>" + ind + "</w:pPr></w:lvl></w:abstractNum>"
           "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"4\"/></w:num></w:numbering>";
}

TEST(GeloeschteAbsaetze, EffectiveIndentationFromStylesAndListLevels) {
    qt::ScratchDir dir;
    fs::create_directories(dir / "word");
    qt::write_file(dir / "word" / "numbering.xml", nummerierung("<w:ind w:left=\"720\" w:hanging=\"360\"/>"));
    // "Eng" sets firstLine where its base "Basis" sets hanging, which tests that the two exclude
    // each other across inheritance. "Schleife" is based on itself, so the resolver must stop
    // following a chain that returns to a style it has already seen.
    qt::write_file(dir / "word" / "styles.xml",
                   KOPF + "<w:styles " + W_NS +
                       "><w:style w:styleId=\"Basis\"><w:pPr><w:ind w:hanging=\"567\"/></w:pPr></w:style>"
                       "<w:style w:styleId=\"Eng\"><w:basedOn w:val=\"Basis\"/><w:pPr><w:ind w:left=\"0\" "
                       "w:firstLine=\"0\"/></w:pPr></w:style>"
                       "<w:style w:styleId=\"Schleife\"><w:basedOn w:val=\"Schleife\"/></w:style></w:styles>");
    const Einzugsaufloeser einzug = build_old_indent_resolver(dir.path());
    // Three sources of indentation: a list level alone, a style chain alone, and a looping style
    // with a list and a direct firstLine. The third names no w:ilvl, which means level 0.
    Baum b("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:p>"
           "<w:p><w:pPr><w:pStyle w:val=\"Eng\"/></w:pPr></w:p>"
           "<w:p><w:pPr><w:pStyle w:val=\"Schleife\"/><w:numPr><w:numId w:val=\"1\"/></w:numPr>"
           "<w:ind w:firstLine=\"100\"/></w:pPr></w:p>");
    EXPECT_EQ(einzug(b.p(0)), (Einzug{{"left", "720"}, {"hanging", "360"}}));
    // The 567 hanging inherited from "Basis" is gone, because the derived style's firstLine
    // replaces it even with the value 0.
    EXPECT_EQ(einzug(b.p(1)), (Einzug{{"left", "0"}, {"firstLine", "0"}}));
    // The looping style adds nothing, the list level gives left 720 and hanging 360, and the
    // paragraph's own firstLine 100 then displaces the hanging value while left stays.
    EXPECT_EQ(einzug(b.p(2)), (Einzug{{"left", "720"}, {"firstLine", "100"}}));

    // Written into a deleted paragraph: its own firstLine keeps "hanging" out; numbering off.
    Baukontext ctx(true);
    Baum ziel("<w:p><w:r><w:t>anchor</w:t></w:r></w:p>");
    // Handed over as already resolved values. The source paragraph has only firstLine of its own,
    // so left is filled in from here.
    const Einzug geerbt{{"left", "720"}, {"hanging", "360"}};
    const Node neu = build_deleted_element(ctx, b.p(2), ziel.p(0), ziel.body(), Node(), true, nullptr, true, &geerbt);
    ASSERT_TRUE(neu);
    const Node ind = wml::kind(wml::kind(neu, "pPr"), "ind");
    EXPECT_EQ(wml::attr(ind, "left"), "720");
    EXPECT_EQ(wml::attr(ind, "firstLine"), "100");
    EXPECT_FALSE(wml::attr(ind, "hanging"));
    // The source paragraph belongs to list 1. In WordprocessingML a numId of 0 removes numbering,
    // so the deleted paragraph does not count as an item and shift the numbers of those that
    // remain.
    EXPECT_EQ(wml::kindwert(wml::kind(wml::kind(neu, "pPr"), "numPr"), "numId"), "0");
}

// A removed paragraph with nothing after it, placed behind the last paragraph of a table: one of
// the body goes after the table (rejecting would put it into the last cell), one of a cell stays
// in the cell.
TEST(GeloeschteAbsaetze, ARemovedBodyParagraphWithNothingAfterItStaysOutOfTheTableBefore) {
    // The body paragraph comes first and the cell paragraph last, which is why the loop below
    // takes p(0) for the one and the last paragraph found for the other.
    Baum alt("<w:p><w:r><w:t>body</w:t></w:r></w:p>"
             "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>");
    for (const bool aus_zelle : {false, true}) {
        Baukontext ctx(true);
        // The target consists of the table alone, so its last paragraph is "B" in the second cell.
        // Both sources therefore get the same predecessor, and only where the source stood can
        // decide the place.
        Baum ziel("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>A</w:t></w:r></w:p></w:tc>"
                  "<w:tc><w:p><w:r><w:t>B</w:t></w:r></w:p></w:tc></w:tr></w:tbl>");
        const Node letzter = wml::alle(ziel.body(), "p").back();
        const Node quelle = aus_zelle ? wml::alle(alt.body(), "p").back() : alt.p(0);
        // The empty third argument says there is no following paragraph to stand before; the
        // predecessor is passed instead. The test above does the reverse, with an anchor and no
        // predecessor.
        const Node neu = build_deleted_element(ctx, quelle, Node(), ziel.body(), letzter, true, nullptr, true, nullptr);
        ASSERT_TRUE(neu);
        // The two checks complement each other: the body paragraph must be a direct child of the
        // body, the cell paragraph must sit in the cell directly behind "B".
        EXPECT_EQ(wml::ist(neu.parent(), "body"), !aus_zelle) << ziel.markup();
        EXPECT_EQ(wml::ist(neu.parent(), "tc") && neu.prev_element() == letzter, aus_zelle) << ziel.markup();
    }
}

TEST(GeloeschteAbsaetze, ExternalLinksAreCarriedWithFreeIds) {
    qt::ScratchDir dir;
    const std::string rels = KOPF + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const std::string typ = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
    auto link = [&](const std::string& id, const std::string& ziel) {
        return "<Relationship Id=\"" + id + "\" Type=\"" + typ + "\" Target=\"" + ziel + "\" TargetMode=\"External\"/>";
    };
    fs::create_directories(dir / "alt" / "word" / "_rels");
    fs::create_directories(dir / "neu" / "word" / "_rels");
    // Three links of the original. The first has a target the new package already knows under
    // another id, the other two are missing there.
    qt::write_file(dir / "alt" / "word" / "_rels" / "document.xml.rels",
                   rels + link("rId3", "https://a.example/") + link("rId4", "https://b.example/") +
                       link("rId5", "https://c.example/") + "</Relationships>");
    // "rIdAlt1" is already taken, and by a link with a different target, so new ids of that
    // pattern have to step over it.
    qt::write_file(dir / "neu" / "word" / "_rels" / "document.xml.rels",
                   rels + link("rId7", "https://a.example/") + link("rIdAlt1", "https://z.example/") + "</Relationships>");
    const auto karte = hyperlinks_uebernehmen(dir / "neu", dir / "alt");
    // The map leads from original ids to ids valid in the output. rId3 reuses rId7 because the
    // targets are equal; rId4 and rId5 receive the next free ids, starting at rIdAlt2.
    EXPECT_EQ(karte, (std::map<std::string, std::string>{{"rId3", "rId7"}, {"rId4", "rIdAlt2"}, {"rId5", "rIdAlt3"}}));
    const xml::Document geschrieben = xml::parse_file(dir / "neu" / "word" / "_rels" / "document.xml.rels");
    // The two relationships present before plus the two added ones; the reused link is not written
    // a second time.
    EXPECT_EQ(geschrieben.root().children().size(), 4u);
}

TEST(GeloeschteAbsaetze, FormerNumberStandsAsDeletedTextByTheNumberingAuthor) {
    // The run has both bold and a colour, to tell apart what the number takes over from the text
    // beside it and what it does not.
    Baum b("<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr><w:r><w:rPr><w:b/><w:color w:val=\"FF0000\"/></w:rPr>"
           "<w:t>Clause</w:t></w:r></w:p>");
    Baukontext ctx;
    prepend_number_change(ctx, b.p(0), U"3.");
    // Child 0 is w:pPr, which must stay first in a paragraph, so the deletion with the number
    // comes directly behind it and before the text.
    const Node del = b.p(0).children()[1];
    ASSERT_TRUE(wml::ist(del, "del"));
    // The number carries an author name of its own kind, so it can be told from deletions of
    // wording.
    EXPECT_NE(wml::attr(del, "author")->find("Gliederungsnummer"), std::string::npos);
    // A blank is added after the number to keep it apart from the text that follows.
    EXPECT_EQ(wml::alle(del, "delText").front().text(), "3. ");
    // Bold is copied from the paragraph's run, so the number looks as it did; the red colour is
    // left behind.
    EXPECT_TRUE(wml::alle(del, "b").size() == 1 && wml::alle(del, "color").empty());
    // The mark is also recorded in the context, exactly once for one number.
    ASSERT_EQ(ctx.nummernmarken.size(), 1u);
}

std::string lauf(const std::string& text, const std::string& rpr = "") {
    return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r>";
}
// Puts the paragraph properties first, as the schema demands, and leaves them out when there are
// none.
std::string p(const std::string& inhalt, const std::string& ppr = "") {
    return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + inhalt + "</w:p>";
}

TEST(GeloeschteAbsaetze, SplitMergeBoldAndDeletedListItemRoundTripThroughLibreOffice) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    qt::ScratchDir dir;
    const std::string liste = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>";
    // The link refers to rId9, which is declared only in the relationships of the old document.
    const std::string link = "<w:hyperlink r:id=\"rId9\">" + lauf("the portal", "<w:u w:val=\"single\"/>") + "</w:hyperlink>";
    // The old version: one paragraph to be split, two to be merged, one to gain bold, and a list
    // of three items whose second holds the link.
    const std::string alt =
        p(lauf("The Supplier shall deliver the goods. Payment is due within thirty days.")) +
        p(lauf("Notices must be in writing.")) + p(lauf("They are sent by registered mail.")) +
        p(lauf("The Buyer accepts the terms of sale.")) + p(lauf("First obligation of the parties."), liste) +
        p(lauf("Second obligation is reported through ") + link + lauf("."), liste) +
        p(lauf("Third obligation of the parties."), liste) + p(lauf("Final clause.")) + native::testing::SEKTION;
    // The new version has eight paragraphs against the old version's eight, although one was
    // split, two were merged and one was dropped. Equal counts mean that pairing by position would
    // go wrong in the middle.
    const std::string neu =
        p(lauf("The Supplier shall deliver the goods.")) + p(lauf("Payment is due within thirty days.")) +
        p(lauf("Notices must be in writing. They are sent by registered mail.")) +
        p(lauf("The ") + lauf("Buyer accepts", "<w:b/>") + lauf(" the terms of sale.")) +
        p(lauf("First obligation of the parties."), liste) + p(lauf("Third obligation of the parties."), liste) +
        p(lauf("Final clause.")) + native::testing::SEKTION;
    std::string typen = native::testing::teile("").front().second;
    // The override has to stand inside the root element, so it goes in front of the last closing
    // tag. It gives the numbering part its content type, without which it would not be recognised
    // as one.
    typen.insert(typen.rfind("</Types>"),
                 "<Override PartName=\"/word/numbering.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>");
    // Both versions share the styles and numbering relationships, and only the old one gets the
    // link. Its target can thus reach the redline only by being carried over.
    auto rels = [&](bool mit_link) {
        return KOPF + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" "
                      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" "
                      "Target=\"numbering.xml\"/>" +
               (mit_link ? "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships/hyperlink\" Target=\"https://example.org/portal\" TargetMode=\"External\"/>"
                         : "") +
               "</Relationships>";
    };
    const std::string nummern = nummerierung("<w:ind w:left=\"720\" w:hanging=\"360\"/>");
    native::testing::docx(dir / "alt.docx", alt,
                          {{"[Content_Types].xml", typen}, {"word/_rels/document.xml.rels", rels(true)}, {"word/numbering.xml", nummern}});
    native::testing::docx(dir / "neu.docx", neu,
                          {{"[Content_Types].xml", typen}, {"word/_rels/document.xml.rels", rels(false)}, {"word/numbering.xml", nummern}});
    std::vector<NativePaar> ergebnisse;
    // Runs the comparison on the pair and hands back its results, so that the checks below can
    // look into the redline itself.
    testing::pruefen({{dir / "alt.docx", dir / "neu.docx"}}, dir, &ergebnisse);
    ASSERT_EQ(ergebnisse.size(), 1u);

    const engine::CompareResult& r = ergebnisse[0].result;
    // Looks for one entry holding the whole phrase; two entries of one word each would not satisfy
    // it.
    bool fett = false;
    for (const engine::ChangeRecord& c : r.changes)
        if (c.kind == "format" && c.old_text == U"Buyer accepts") fett = true;
    EXPECT_TRUE(fett);

    const zip::Archive tracked = zip::Archive::open(ergebnisse[0].tracked);
    const std::string haupt = tracked.read(*tracked.find("word/document.xml"), 1 << 24);
    EXPECT_NE(haupt.find("rPrChange"), std::string::npos);
    // Every paragraph is paired with its own original, also after the split: no paragraph
    // claims properties it never had.
    EXPECT_EQ(haupt.find("pPrChange"), std::string::npos);
    // A relationship for the link must be in the redline's package, as the deleted item still
    // refers to it.
    const std::string beziehungen = tracked.read(*tracked.find("word/_rels/document.xml.rels"), 1 << 20);
    EXPECT_NE(beziehungen.find("https://example.org/portal"), std::string::npos);
    // The paragraphs handed in carry no indentation of their own; 720 stands only in the list
    // level. Since a deleted item loses its numbering, it has to be written out on the paragraph
    // to keep its place.
    EXPECT_NE(haupt.find("w:left=\"720\""), std::string::npos);
}

}  // namespace
}  // namespace quarvel::native

/*
 * Checks how many words a reader sees as inserted, deleted or moved, both in tracked changes and
 * in a flat version that shows changes by formatting alone. The small builders make runs and
 * tracked wrappers as strings, zaehlen puts them into a document, parses it and counts. The last
 * test counts over a package folder, where headers and notes add to the body.
 */
#include "quarvel/native/zaehlung.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/wml.hpp"
#include "tests/native/kleinpaket.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;

std::string lauf(const std::string& text, const std::string& rpr = "") {
    return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r>";
}
std::string geloescht(const std::string& text) {
    return "<w:r><w:delText xml:space=\"preserve\">" + text + "</w:delText></w:r>";
}
std::string huelle(const std::string& tag, const std::string& inhalt) {
    return "<w:" + tag + " w:id=\"1\" w:author=\"a\" w:date=\"2020-01-01T00:00:00Z\">" + inhalt + "</w:" + tag + ">";
}

// Parses a document of its own on every call, so a context that names paragraphs of the counted
// tree cannot be prepared for it beforehand.
Sichtbar zaehlen(const std::string& body, bool flat = false, const Baukontext* ctx = nullptr) {
    const xml::Document d = xml::parse(testing::dokument(body));
    return sichtbare_zaehlung(d.root(), flat, ctx);
}

TEST(SichtbareZaehlung, TrackedWordsAreCountedOncePerStretchAndMoveSourcesNotAtAll) {
    // three inserted words in a bold and a plain run, one word cut by a format change
    Sichtbar z = zaehlen("<w:p>" + lauf("a ") + huelle("ins", lauf("drei neue W", "<w:b/>") + lauf("oerter")) + "</w:p>");
    // The runs join to "drei neue Woerter", three words; counting run by run would give 3 + 1 = 4.
    EXPECT_EQ(z.eingefuegt, 3);
    // a moved sentence of five words counts once, at its target
    z = zaehlen("<w:p>" + huelle("moveFrom", lauf("eins zwei drei vier fuenf")) + "</w:p><w:p>" +
                huelle("moveTo", lauf("eins zwei drei vier fuenf")) + "</w:p>" + "<w:p>" +
                huelle("del", geloescht("weg damit")) + "</w:p>");
    EXPECT_EQ(z.verschoben, 5);
    EXPECT_EQ(z.geloescht, 2);
    // Text at the target of a move counts as moved and not as inserted as well.
    EXPECT_EQ(z.eingefuegt, 0);
}

TEST(SichtbareZaehlung, FormerListNumberIsNoDeletedWord) {
    const xml::Document d =
        xml::parse(testing::dokument("<w:p>" + huelle("del", geloescht("3.2 ")) + huelle("del", geloescht("zwei Worte")) +
                                     lauf(" Rest") + "</w:p><w:p>" + huelle("del", geloescht("3.3 ")) + "</w:p>"));
    Baukontext ctx;
    const auto absaetze = wml::alle(d.root(), "p");
    // Each mark pairs a paragraph node with its former number, trailing space included; the nodes
    // come from the same tree that is counted below.
    ctx.nummernmarken.emplace_back(absaetze[0], U"3.2 ");
    ctx.nummernmarken.emplace_back(absaetze[1], U"3.3 ");
    // With the marks only "zwei Worte" is left, 2 words. Without them the first paragraph gives 3
    // and the second 1, together 4.
    EXPECT_EQ(sichtbare_zaehlung(d.root(), false, &ctx).geloescht, 2);
    EXPECT_EQ(sichtbare_zaehlung(d.root(), false).geloescht, 4);
}

// It takes colour and decoration together: "nur rot" has the colour without the strike and adds
// nothing. The double strike marks "quelle" as the source of a move, which is not counted.
// Lower-case c00000 matches like C00000.
TEST(SichtbareZaehlung, FlatTemplateCountsByColourAndDecoration) {
    const Sichtbar z = zaehlen(
        "<w:p>" + lauf("rot gestrichen", "<w:strike/><w:color w:val=\"c00000\"/>") +
        lauf("blau unterstrichen hier", "<w:color w:val=\"0050B3\"/><w:u w:val=\"single\"/>") +
        lauf("gruen verschoben", "<w:color w:val=\"1E7A3C\"/><w:u w:val=\"double\"/>") +
        lauf("quelle", "<w:dstrike/><w:color w:val=\"1E7A3C\"/><w:u w:val=\"double\"/>") +
        lauf("nur rot", "<w:color w:val=\"C00000\"/>") + "</w:p>",
        true);
    EXPECT_EQ(z.geloescht, 2);
    EXPECT_EQ(z.eingefuegt, 3);
    EXPECT_EQ(z.verschoben, 2);
}

TEST(SichtbareZaehlung, HeadersAndNotesOfThePackageCountTextBoxesOnce) {
    quarvel::testing::ScratchDir tmp;
    fs::create_directories(tmp.path() / "word");
    const std::string ns = testing::NAMENSRAEUME;
    quarvel::testing::write_file(tmp / "word/header1.xml",
                                 "<w:hdr " + ns + "><w:p>" + huelle("ins", lauf("Kopf neu")) + "</w:p></w:hdr>");
    quarvel::testing::write_file(tmp / "word/footnotes.xml", "<w:footnotes " + ns + "><w:footnote><w:p>" +
                                                                 huelle("ins", lauf("Fussnote")) +
                                                                 "</w:p></w:footnote></w:footnotes>");
    // Not XML at all: a part that cannot be parsed must not stop the count of the others.
    quarvel::testing::write_file(tmp / "word/footer1.xml", "kaputt");
    const xml::Document d = xml::parse(testing::dokument(
        "<w:p>" + huelle("ins", lauf("Anker")) + "<w:r><w:txbxContent><w:p>" + huelle("ins", lauf("in Box")) +
        "</w:p></w:txbxContent></w:r></w:p>"));
    // Header 2, footnote 1, anchor 1 and text box 2 make 6. The box paragraph lies inside the
    // anchor's paragraph, so counting it with both would give 8.
    EXPECT_EQ(sichtbare_zaehlung_paket(d.root(), tmp.path(), false).eingefuegt, 6);
}

}  // namespace
}  // namespace quarvel::native

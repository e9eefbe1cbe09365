/*
 * Checks two things: that paragraphs get the list numbers Word would show, and that list instances
 * can be carried from one numbering part into another. The counting cases build small
 * WordprocessingML strings, parse them, load the list definitions, resolve the style numbering
 * against those and compare one string per paragraph. The carry-over cases work on files in a
 * scratch directory, because the result is written to the target on disk. They check the returned
 * map of old to new ids and then read the target again.
 */
#include "quarvel/native/numbering.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "tests/native/kleinpaket.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native::numbering {
namespace {

namespace fs = std::filesystem;

// Spliced into each root start tag built here. Without this declaration the w: prefix in the
// fragments would be unbound.
const std::string W = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// Every level starts at 1. The extra markup goes between w:numFmt and w:lvlText, which is where
// the schema expects w:lvlRestart and w:pStyle.
std::string lvl(int i, const std::string& fmt, const std::string& text, const std::string& extra = "") {
    return "<w:lvl w:ilvl=\"" + std::to_string(i) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + fmt +
           "\"/>" + extra + "<w:lvlText w:val=\"" + text + "\"/></w:lvl>";
}

// A paragraph: "numId/level" numbered directly ("1/0"), "numId/" without w:ilvl, "s:Style" through
// its style, "-" plain.
std::string p(const std::string& art) {
    if (art == "-") return "<w:p/>";
    if (art.rfind("s:", 0) == 0) return "<w:p><w:pPr><w:pStyle w:val=\"" + art.substr(2) + "\"/></w:pPr></w:p>";
    // The slash is required here: without one, the whole string would serve as both id and level.
    // "1/" leaves the level empty, so no w:ilvl is written and the level has to be found another
    // way.
    const auto slash = art.find('/');
    const std::string id = art.substr(0, slash), ebene = art.substr(slash + 1);
    return "<w:p><w:pPr><w:numPr>" + (ebene.empty() ? "" : "<w:ilvl w:val=\"" + ebene + "\"/>") +
           "<w:numId w:val=\"" + id + "\"/></w:numPr></w:pPr></w:p>";
}

// The last two lists run in parallel, with one expected text for each paragraph in the same order.
struct Fall {
    const char* name;
    std::string numbering;  // children of w:numbering
    std::string styles;     // children of w:styles
    std::vector<std::string> absaetze;
    std::vector<std::string> erwartet;  // "" for no number
};

// Runs one case from markup to displayed texts: it wraps the fragments in their root elements,
// loads both parts and numbers the body's paragraphs in one call, so counters carry on from
// paragraph to paragraph.
std::vector<std::string> zaehlen(const Fall& f) {
    const xml::Document num = xml::parse("<w:numbering " + W + ">" + f.numbering + "</w:numbering>");
    const xml::Document stile = xml::parse("<w:styles " + W + ">" + f.styles + "</w:styles>");
    std::string body;
    for (const std::string& a : f.absaetze) body += p(a);
    const xml::Document dok = xml::parse("<w:document " + W + "><w:body>" + body + "</w:body></w:document>");
    const Definitionen defs = load_numbering(num.root());
    // Needs the loaded lists as well as the styles, since a list level can name the style it
    // belongs to. H3 below states only numId 1 and gets level 2 that way.
    const Stilnummern sn = resolved_style_numpr(stile.root(), defs);
    std::vector<std::string> out;
    // A paragraph without a number and one whose number is an empty text both come out as "", so
    // the cases cannot tell them apart.
    for (const auto& n : displayed_numbers_for_elements(paragraph_elements(dok.root()), defs, &sn))
        out.push_back(n ? text::to_utf8(*n) : "");
    return out;
}

// Instances 1 and 2 point at the same abstract list and therefore share its counters: three
// paragraphs of instance 1 followed by one of instance 2 give 1., 2., 3., 4.
const std::string ZWEI_INSTANZEN = "<w:abstractNum w:abstractNumId=\"0\">" + lvl(0, "decimal", "%1.") +
                                   lvl(1, "decimal", "%1.%2") + "</w:abstractNum>"
                                   "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
                                   "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"0\"/></w:num>";

TEST(Listennummern, CountsAsWordDisplaysThem) {
    // lvlRestart 0 keeps level 1 from ever restarting, so it reaches 3 after the second level 0
    // paragraph. lvlRestart 1 lets level 2 restart only after level 0: it shows 2 after another
    // level 1 paragraph, but 1 again after the next level 0.
    const std::string neustart = "<w:abstractNum w:abstractNumId=\"0\">" + lvl(0, "decimal", "%1") +
                                 lvl(1, "decimal", "%2", "<w:lvlRestart w:val=\"0\"/>") +
                                 lvl(2, "decimal", "%3", "<w:lvlRestart w:val=\"1\"/>") + "</w:abstractNum>"
                                 "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
    // In the override case, the level 1 paragraph of instance 2 still shows 3.1, because the start
    // of 5 waits for that instance's first level 0 paragraph; then come 5. and 6. In the case of
    // the unused level, 1.1 borrows level 0's start without using it up, so the first real level 0
    // paragraph shows 1. and not 2.
    const std::vector<Fall> faelle = {
        {"two instances of one abstract list count on together", ZWEI_INSTANZEN, "",
         {"1/0", "1/0", "1/0", "2/0", "2/0"}, {"1.", "2.", "3.", "4.", "5."}},
        {"a start override applies once, at the first paragraph of its level in that instance",
         "<w:abstractNum w:abstractNumId=\"0\">" + lvl(0, "decimal", "%1.") + lvl(1, "decimal", "%1.%2") +
             "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
             "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"0\">"
             "<w:startOverride w:val=\"5\"/></w:lvlOverride></w:num>",
         "", {"1/0", "1/0", "1/0", "2/1", "2/0", "2/0"}, {"1.", "2.", "3.", "3.1", "5.", "6."}},
        {"mixed formats in one level text",
         "<w:abstractNum w:abstractNumId=\"0\">" + lvl(0, "upperRoman", "%1.") + lvl(1, "decimal", "%1.%2.") +
             "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>",
         "", {"1/0", "1/0", "1/1", "1/1", "1/1"}, {"I.", "II.", "II.1.", "II.2.", "II.3."}},
        {"deeper levels restart, unless lvlRestart says otherwise", neustart, "",
         {"1/0", "1/1", "1/2", "1/1", "1/2", "1/0", "1/1", "1/2"}, {"1", "1", "1", "2", "2", "2", "3", "1"}},
        {"a level not yet used shows its start; bullets and texts without % show nothing",
         "<w:abstractNum w:abstractNumId=\"0\">" + lvl(0, "decimal", "%1.") + lvl(1, "decimal", "%1.%2") +
             lvl(2, "bullet", "o") + lvl(3, "decimal", "Anlage") + "</w:abstractNum>"
             "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>",
         "", {"1/1", "1/2", "1/1", "1/0", "1/3", "1/1"}, {"1.1", "", "1.2", "1.", "", "1.1"}},
        {"numId 0 suppresses the style's number; a style with numId 0 cuts its base off",
         ZWEI_INSTANZEN,
         "<w:style w:styleId=\"Liste\"><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>"
         "<w:style w:styleId=\"Aus\"><w:basedOn w:val=\"Liste\"/><w:pPr><w:numPr><w:numId w:val=\"0\"/></w:numPr>"
         "</w:pPr></w:style><w:style w:styleId=\"Wieder\"><w:basedOn w:val=\"Aus\"/><w:pPr><w:numPr>"
         "<w:numId w:val=\"2\"/></w:numPr></w:pPr></w:style>",
         {"s:Liste", "0/0", "s:Aus", "s:Wieder", "-"}, {"1.", "", "", "2.", ""}},
        {"a heading style bound to a level inside the list definition",
         "<w:abstractNum w:abstractNumId=\"0\">" + lvl(0, "decimal", "%1.") +
             lvl(1, "decimal", "%1.%2.", "<w:pStyle w:val=\"H2\"/>") +
             lvl(2, "decimal", "%1.%2.%3.", "<w:pStyle w:val=\"H3\"/>") + "</w:abstractNum>"
             "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>",
         "<w:style w:styleId=\"H3\"><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>"
         "<w:style w:styleId=\"H2\"/>",
         {"1/", "s:H2", "s:H3", "s:H3", "s:H2", "s:H3"}, {"1.", "1.1.", "1.1.1.", "1.1.2.", "1.2.", "1.2.1."}},
        {"an unknown list or one whose abstract list has no levels gives no number",
         "<w:abstractNum w:abstractNumId=\"7\"/><w:num w:numId=\"1\"><w:abstractNumId w:val=\"7\"/></w:num>", "",
         {"1/0", "9/0"}, {"", ""}},
    };
    for (const Fall& f : faelle) EXPECT_EQ(zaehlen(f), f.erwartet) << f.name;
}

// The paragraph names list 1 but no level, while the list's level 1 names style B. That binding
// must win over level 0, which would give "1." instead of "(a)".
TEST(Listennummern, OwnNumberingWithoutLevelInABoundStyleTakesTheBoundLevel) {
    Fall f{"", "<w:abstractNum w:abstractNumId=\"0\">" + lvl(0, "decimal", "%1.") +
                   lvl(1, "lowerLetter", "(%2)", "<w:pStyle w:val=\"B\"/>") + "</w:abstractNum>"
                   "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>",
           "<w:style w:styleId=\"B\"/>", {}, {}};
    const xml::Document num = xml::parse("<w:numbering " + W + ">" + f.numbering + "</w:numbering>");
    const xml::Document dok = xml::parse("<w:document " + W + "><w:body><w:p><w:pPr><w:pStyle w:val=\"B\"/><w:numPr>"
                                         "<w:numId w:val=\"1\"/></w:numPr></w:pPr></w:p></w:body></w:document>");
    const Definitionen defs = load_numbering(num.root());
    // No style numbering is passed, so the level can come only from the w:pStyle inside the list.
    const auto n = displayed_numbers_for_elements(paragraph_elements(dok.root()), defs, nullptr);
    // Stops the test on a wrong count, as the next line indexes the result.
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0], std::optional<std::u32string>(U"(a)"));
}

TEST(Listennummern, NumberFormats) {
    // Letters repeat after z instead of counting on as ab: 27 is one past 26 and gives aa, 28
    // gives bb, 52 gives ZZ. Zero has no letter or Roman form and yields an empty text, and
    // "ordinal" comes out as plain digits.
    const std::vector<std::tuple<long, std::string, std::u32string>> faelle = {
        {27, "lowerLetter", U"aa"}, {28, "lowerLetter", U"bb"}, {52, "upperLetter", U"ZZ"}, {0, "decimal", U"0"},
        {0, "lowerLetter", U""},    {0, "upperRoman", U""},     {4000, "upperRoman", U"MMMM"},
        {1994, "lowerRoman", U"mcmxciv"}, {3, "none", U""},     {12, "ordinal", U"12"}};
    for (const auto& [n, fmt, text] : faelle) EXPECT_EQ(format_number(n, fmt), text) << n << " " << fmt;
}

TEST(Listennummern, NonIntegerLevelsFail) {
    EXPECT_THROW(load_numbering(xml::parse("<w:numbering " + W + "><w:abstractNum w:abstractNumId=\"0\"><w:lvl "
                                           "w:ilvl=\"x\"/></w:abstractNum></w:numbering>")
                                    .root()),
                 Error);
    EXPECT_THROW(load_numbering(xml::parse("<w:numbering " + W + "><w:num w:numId=\"1\"><w:lvlOverride w:ilvl=\"0\">"
                                           "<w:startOverride w:val=\"\"/></w:lvlOverride></w:num></w:numbering>")
                                    .root()),
                 Error);
    // Unlike the loader, the choice of the next id passes over ids that are not integers: "x7" is
    // ignored and 3 follows 2. With no usable id it begins at 1.
    EXPECT_EQ(naechste({"1", "2", "x7"}), "3");
    EXPECT_EQ(naechste({"x"}), "1");
}

// The original's list instances taken into a target numbering part.
struct Import {
    // Must stay declared before the two paths, whose initialisers use it. Neither file exists
    // until it is written, which the missing-file test relies on.
    quarvel::testing::ScratchDir tmp;
    fs::path ziel = tmp / "ziel.xml", quelle = tmp / "quelle.xml";
    void schreiben(const fs::path& pfad, const std::string& kinder) {
        quarvel::testing::write_file(pfad, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:numbering " +
                                               W + ">" + kinder + "</w:numbering>");
    }
    xml::Document lesen() { return xml::parse(quarvel::testing::read_file(ziel)); }
};

// Its nsid differs from that of the target's list below and it has a w:tmpl the other lacks, yet
// the two must count as equal because type and levels agree.
const std::string ABSTRAKT = "<w:abstractNum w:abstractNumId=\"4\"><w:nsid w:val=\"1234ABCD\"/>"
                             "<w:multiLevelType w:val=\"hybridMultilevel\"/><w:tmpl w:val=\"99\"/>" +
                             lvl(0, "decimal", "%1.") + "</w:abstractNum>";

TEST(Listenuebernahme, EqualListsAreMappedAndNewOnesCopiedWithFreshIds) {
    Import im;
    im.schreiben(im.ziel, "<w:abstractNum w:abstractNumId=\"1\"><w:nsid w:val=\"FFFF0000\"/>"
                          "<w:multiLevelType w:val=\"hybridMultilevel\"/>" +
                              lvl(0, "decimal", "%1.") + "</w:abstractNum><w:abstractNum w:abstractNumId=\"x7\"/>"
                              "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num>"
                              "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>"
                              "<w:num w:numId=\"x7\"><w:abstractNumId w:val=\"x7\"/></w:num>"
                              "<w:numIdMacAtCleanup w:val=\"3\"/>");
    const std::string anders = "<w:abstractNum w:abstractNumId=\"5\">" + lvl(0, "lowerRoman", "(%1)") + "</w:abstractNum>";
    // Instance 8 matches an existing list. 9 and 10 share a new one, but the start override on 10
    // needs an instance of its own. 11 points at an abstract list that is not there, and 12 is not
    // asked for.
    im.schreiben(im.quelle, ABSTRAKT + anders +
                                "<w:num w:numId=\"8\"><w:abstractNumId w:val=\"4\"/></w:num>"
                                "<w:num w:numId=\"9\"><w:abstractNumId w:val=\"5\"/></w:num>"
                                "<w:num w:numId=\"10\"><w:abstractNumId w:val=\"5\"/><w:lvlOverride w:ilvl=\"0\">"
                                "<w:startOverride w:val=\"3\"/></w:lvlOverride></w:num>"
                                "<w:num w:numId=\"11\"><w:abstractNumId w:val=\"6\"/></w:num>"
                                "<w:num w:numId=\"12\"><w:abstractNumId w:val=\"4\"/></w:num>");
    const auto karte = uebernehmen(im.ziel, im.quelle, std::set<std::string>{"8", "9", "10", "11"});
    // 8 maps to the first of the two equal instances in the target. 11 and 12 get no entry.
    EXPECT_EQ(karte, (std::map<std::string, std::string>{{"8", "1"}, {"9", "3"}, {"10", "4"}}));
    const xml::Document z = im.lesen();
    std::vector<std::string> folge;
    // A w:num holds its abstractNumId as a child element, not an attribute, so the fallback to
    // numId labels it. The closing element has neither and ends in a bare colon.
    for (const xml::Node& k : z.root().children())
        folge.push_back(std::string(k.name()) + ":" + wml::attr(k, "abstractNumId").value_or(wml::attr(k, "numId").value_or("")));
    // One abstract copy (id 2, after the last abstract list) for both instances of list 5; the new
    // instances stand before numIdMacAtCleanup.
    EXPECT_THAT(folge, ::testing::ElementsAre("abstractNum:1", "abstractNum:x7", "abstractNum:2", "num:1", "num:2",
                                              "num:x7", "num:3", "num:4", "numIdMacAtCleanup:"));
    // Index 4 is the new instance 4, after 1, 2, x7 and 3.
    EXPECT_EQ(wml::kindwert(wml::kinder(z.root(), "num")[4], "abstractNumId"), "2");
}

TEST(Listenuebernahme, AMissingTargetIsCreatedAndAMissingSourceGivesNothing) {
    Import im;
    EXPECT_TRUE(uebernehmen(im.ziel, im.quelle, std::nullopt).empty());
    // A missing source must not leave an empty target behind.
    EXPECT_FALSE(fs::exists(im.ziel));
    im.schreiben(im.quelle, ABSTRAKT + "<w:num w:numId=\"8\"><w:abstractNumId w:val=\"4\"/></w:num>");
    // No set of ids is given, and the source's instance is still taken. In the new target both the
    // instance and its abstract list are numbered from 1, whatever their ids were.
    EXPECT_EQ(uebernehmen(im.ziel, im.quelle, std::nullopt), (std::map<std::string, std::string>{{"8", "1"}}));
    const xml::Document z = im.lesen();
    EXPECT_EQ(wml::kinder(z.root(), "abstractNum").size(), 1u);
    EXPECT_EQ(wml::kindwert(wml::kind(z.root(), "num"), "abstractNumId"), "1");
    // Looks at the raw text, because this belongs to the XML declaration and not to the element
    // tree.
    EXPECT_NE(quarvel::testing::read_file(im.ziel).find("standalone=\"yes\""), std::string::npos);
}

}  // namespace
}  // namespace quarvel::native::numbering

/*
 * Checks the pass that repairs tracked markup, so that Word opens the part, by running it over
 * small document bodies and comparing the markup that comes out as exact text. Most tests go
 * through pass(), which sets the author names and hands over the set of comment ids known to the
 * package, or no set if that is undecided. The cases cover moves, bookmarks, comments, run
 * properties, control characters and the merging of runs and revisions. Further tests require a
 * second pass to change nothing and the single walk to agree with the separate steps run in order.
 * The last one covers how the set of known comments is read from an unpacked package.
 */
#include "quarvel/native/gueltigkeit.hpp"

#include <gtest/gtest.h>

#include "quarvel/frame/spuren.hpp"
#include "quarvel/native/injektor.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/wml_koerper.hpp"

namespace quarvel::native {
namespace {

using quarvel::testing::koerper_nach;

// Opens a run with plain text and RE closes it, so R + "x" + RE is one complete run. Text with a
// blank at either end would need xml:space as well and is written out in the cases.
const std::string R = "<w:r><w:t>";
const std::string RE = "</w:t></w:r>";

// Runs the whole pass over one body and returns the body's markup. Leaving out the second argument
// means that the package's comments are not known, which differs from an empty set: then no
// comment mark is removed for lack of its comment.
std::string pass(const std::string& body, std::optional<std::set<std::string>> bekannt = std::nullopt) {
    const Autoren autoren = autoren_setzen("A", "de");
    return koerper_nach(body, [&](const xml::Node& root) { sanitize_tracked_part(root, bekannt, autoren); });
}

TEST(Gueltigkeit, RepairsWhatWordWouldCallUnreadable) {
    const Autoren a = autoren_setzen("A", "de");
    // Taken from the same settings as in pass(), so the expected markup holds the names the pass
    // writes. They appear where a move turns into a deletion or insertion: the element keeps its
    // w:id, but its author "x" is replaced.
    const std::string del = a.fuer("del"), ins = a.fuer("ins");
    // The name is printed on failure, vorher is the input and nachher the complete expected
    // markup.
    struct Fall {
        const char* name;
        std::string vorher, nachher;
    };
    // Because the comparison is textual, attribute order and xml:space count too. The attribute is
    // added only where text begins or ends with a blank: in "a\tb\r\nc " the pieces "a" and "b" go
    // without it and "c " gets it, and the line end pair gives one w:br, not two. When neighbours
    // merge, the first one's identity survives: deletions 1 and 2 become deletion 1 with "a b ",
    // while deletion 3 stays apart because joining it would carry text across the bookmark.
    const std::vector<Fall> faelle = {
        {"a move without target range becomes a deletion and loses its range",
         "<w:p><w:moveFromRangeStart w:id=\"1\" w:name=\"m\"/><w:moveFrom w:id=\"2\" w:author=\"x\">" + R + "weg" + RE +
             "</w:moveFrom><w:moveFromRangeEnd w:id=\"1\"/></w:p>",
         "<w:p><w:del w:id=\"2\" w:author=\"" + del + "\"><w:r><w:delText>weg</w:delText></w:r></w:del></w:p>"},
        {"a sound move stays",
         "<w:p><w:moveFromRangeStart w:id=\"1\" w:name=\"m\"/><w:moveFrom w:id=\"2\" w:author=\"x\">" + R + "a" + RE +
             "</w:moveFrom><w:moveFromRangeEnd w:id=\"1\"/></w:p><w:p><w:moveToRangeStart w:id=\"3\" w:name=\"m\"/>"
             "<w:moveTo w:id=\"4\" w:author=\"x\">" + R + "a" + RE + "</w:moveTo><w:moveToRangeEnd w:id=\"3\"/></w:p>",
         "<w:p><w:moveFromRangeStart w:id=\"1\" w:name=\"m\"/><w:moveFrom w:id=\"2\" w:author=\"x\">" + R + "a" + RE +
             "</w:moveFrom><w:moveFromRangeEnd w:id=\"1\"/></w:p><w:p><w:moveToRangeStart w:id=\"3\" w:name=\"m\"/>"
             "<w:moveTo w:id=\"4\" w:author=\"x\">" + R + "a" + RE + "</w:moveTo><w:moveToRangeEnd w:id=\"3\"/></w:p>"},
        {"two sources of one name: both deleted, the target inserted",
         "<w:p><w:moveFromRangeStart w:id=\"1\" w:name=\"m\"/><w:moveFrom w:id=\"2\" w:author=\"x\">" + R + "a" + RE +
             "</w:moveFrom><w:moveFromRangeEnd w:id=\"1\"/><w:moveFromRangeStart w:id=\"5\" w:name=\"m\"/>"
             "<w:moveFromRangeEnd w:id=\"5\"/></w:p><w:p><w:moveToRangeStart w:id=\"3\" w:name=\"m\"/>"
             "<w:moveTo w:id=\"4\" w:author=\"x\">" + R + "a" + RE + "</w:moveTo><w:moveToRangeEnd w:id=\"3\"/></w:p>",
         "<w:p><w:del w:id=\"2\" w:author=\"" + del + "\"><w:r><w:delText>a</w:delText></w:r></w:del></w:p><w:p>"
             "<w:ins w:id=\"4\" w:author=\"" + ins + "\">" + R + "a" + RE + "</w:ins></w:p>"},
        {"a bookmark end before its start goes and the start gets an end behind it",
         "<w:p><w:bookmarkEnd w:id=\"1\"/>" + R + "x" + RE + "<w:bookmarkStart w:id=\"1\" w:name=\"b\"/>"
             "<w:bookmarkStart w:id=\"1\" w:name=\"c\"/></w:p>",
         "<w:p>" + R + "x" + RE + "<w:bookmarkStart w:id=\"1\" w:name=\"b\"/><w:bookmarkEnd w:id=\"1\"/></w:p>"},
        {"a comment start whose end and reference were lost gets both",
         "<w:p><w:commentRangeStart w:id=\"0\"/>" + R + "x" + RE + "</w:p>",
         "<w:p><w:commentRangeStart w:id=\"0\"/><w:commentRangeEnd w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/>"
         "</w:r>" + R + "x" + RE + "</w:p>"},
        {"a comment start in a run that goes with a reference without id goes with it",
         "<w:p>" + R + "x" + RE + "<w:r><w:commentReference w:ed=\"9\"/><w:commentRangeStart w:id=\"7\"/></w:r></w:p>",
         "<w:p>" + R + "x" + RE + "</w:p>"},
        {"a run holding one comment's reference twice keeps one of them",
         "<w:p><w:commentRangeStart w:id=\"9\"/>" + R + "x" + RE + "<w:commentRangeEnd w:id=\"9\"/><w:r>"
             "<w:commentReference w:id=\"9\"/><w:commentReference w:id=\"9\"/></w:r></w:p>",
         "<w:p><w:commentRangeStart w:id=\"9\"/>" + R + "x" + RE + "<w:commentRangeEnd w:id=\"9\"/><w:r>"
             "<w:commentReference w:id=\"9\"/></w:r></w:p>"},
        {"revision marks leave ordinary run properties, not the paragraph mark's",
         "<w:p><w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"x\"/></w:rPr></w:pPr><w:r><w:rPr><w:del w:id=\"1\" "
         "w:author=\"x\"/><w:b/></w:rPr><w:t>x</w:t></w:r></w:p>",
         "<w:p><w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"x\"/></w:rPr></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>x</w:t>"
         "</w:r></w:p>"},
        {"tabs and line ends in text become elements",
         "<w:p><w:r><w:t>a\tb\r\nc </w:t></w:r></w:p>",
         "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t xml:space=\"preserve\">c </w:t></w:r></w:p>"},
        {"word-by-word deletions merge until a bookmark stands between them",
         "<w:p><w:del w:id=\"1\" w:author=\"x\"><w:r><w:delText>a </w:delText></w:r></w:del><w:del w:id=\"2\" "
         "w:author=\"x\"><w:r><w:delText>b </w:delText></w:r></w:del><w:bookmarkStart w:id=\"9\" w:name=\"b\"/>"
         "<w:bookmarkEnd w:id=\"9\"/><w:del w:id=\"3\" w:author=\"x\"><w:r><w:delText>c</w:delText></w:r></w:del></w:p>",
         "<w:p><w:del w:id=\"1\" w:author=\"x\"><w:r><w:delText xml:space=\"preserve\">a b </w:delText></w:r></w:del>"
         "<w:bookmarkStart w:id=\"9\" w:name=\"b\"/><w:bookmarkEnd w:id=\"9\"/><w:del w:id=\"3\" w:author=\"x\"><w:r>"
         "<w:delText>c</w:delText></w:r></w:del></w:p>"},
        {"runs differing only in the identity of their property change merge",
         "<w:p><w:r><w:rPr><w:b/><w:rPrChange w:id=\"1\" w:author=\"x\" w:date=\"d\"><w:rPr/></w:rPrChange></w:rPr>"
         "<w:t>a</w:t></w:r><w:r><w:rPr><w:b/><w:rPrChange w:id=\"2\" w:author=\"y\"><w:rPr/></w:rPrChange></w:rPr>"
         "<w:t>b</w:t></w:r></w:p>",
         "<w:p><w:r><w:rPr><w:b/><w:rPrChange w:id=\"1\" w:author=\"x\" w:date=\"d\"><w:rPr/></w:rPrChange></w:rPr>"
         "<w:t>ab</w:t></w:r></w:p>"},
        {"runs whose properties declare a namespace inside still merge when equal",
         "<w:p><w:r><w:rPr><x:glow xmlns:x=\"urn:x\"/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><x:glow xmlns:x=\"urn:x\"/>"
         "</w:rPr><w:t>b</w:t></w:r><w:r><w:rPr><x:glow xmlns:x=\"urn:y\"/></w:rPr><w:t>c</w:t></w:r></w:p>",
         "<w:p><w:r><w:rPr><x:glow xmlns:x=\"urn:x\"/></w:rPr><w:t>ab</w:t></w:r><w:r><w:rPr><x:glow xmlns:x=\"urn:y\"/>"
         "</w:rPr><w:t>c</w:t></w:r></w:p>"},
        {"runs whose properties bind a relative namespace URI have no canonical form and stay apart",
         "<w:p><w:r><w:rPr><x:glow xmlns:x=\"rel\"/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><x:glow xmlns:x=\"rel\"/>"
         "</w:rPr><w:t>b</w:t></w:r></w:p>",
         "<w:p><w:r><w:rPr><x:glow xmlns:x=\"rel\"/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><x:glow xmlns:x=\"rel\"/>"
         "</w:rPr><w:t>b</w:t></w:r></w:p>"},
        {"a field in a deletion is deleted text; in a move source it stays ordinary",
         "<w:p><w:del w:id=\"1\" w:author=\"x\"><w:r><w:instrText>PAGE</w:instrText></w:r></w:del><w:r>"
         "<w:delText>z</w:delText></w:r></w:p>",
         "<w:p><w:del w:id=\"1\" w:author=\"x\"><w:r><w:delInstrText>PAGE</w:delInstrText></w:r></w:del><w:r>"
         "<w:t>z</w:t></w:r></w:p>"},
    };
    for (const Fall& f : faelle) EXPECT_EQ(pass(f.vorher), f.nachher) << f.name;
}

TEST(Gueltigkeit, CommentsThePackageLacksGoUnlessTheCommentsPartIsUnreadable) {
    // A complete comment: start, end and a run holding only the reference. All three parts must go
    // or stay together.
    const std::string body = "<w:p><w:commentRangeStart w:id=\"3\"/>" + R + "x" + RE +
                             "<w:commentRangeEnd w:id=\"3\"/><w:r><w:commentReference w:id=\"3\"/></w:r></w:p>";
    // An empty set says that the package has no comments, so the marks go, and with them the run
    // that held nothing but the reference.
    EXPECT_EQ(pass(body, std::set<std::string>{}), "<w:p>" + R + "x" + RE + "</w:p>");
    EXPECT_EQ(pass(body, std::set<std::string>{"3"}), body);
    // Without a set it cannot be decided whether comment 3 exists, so its marks stay rather than
    // cutting off a comment that may be there.
    EXPECT_EQ(pass(body, std::nullopt), body);
}

TEST(Gueltigkeit, ASecondPassChangesNothing) {
    // The first body gives several steps work at once: a tab to take out of the text, ordinary
    // text inside a deletion, two neighbouring deletions and a bookmark without an end.
    for (const std::string body : {
             "<w:p><w:del w:id=\"1\" w:author=\"x\"><w:r><w:t>a\tb</w:t></w:r></w:del><w:del w:id=\"2\" "
             "w:author=\"x\"><w:r><w:t> c</w:t></w:r></w:del><w:bookmarkStart w:id=\"1\" w:name=\"q\"/></w:p>",
             // deleted text outside a deletion becomes ordinary text beside ordinary text
             "<w:p><w:r><w:t>a</w:t><w:delText>b</w:delText></w:r></w:p>",
         }) {
        // If one step left behind something that an earlier step would still act on, the second
        // pass would change it and the texts would differ. The second body shows this: "b" turns
        // into ordinary text and must be joined to "a" in the same pass.
        const std::string einmal = pass(body);
        EXPECT_EQ(pass(einmal), einmal) << body;
    }
}

// The pass takes each kind of element it works on in one walk; it leaves a part as its steps
// do one after the other, each walking the part anew, also where a step removes what a later
// one would have taken (texts, runs, paragraphs and comment marks inside removed elements) or
// renames what a later one takes (paragraph marks that become move marks).
TEST(Gueltigkeit, OneWalkLeavesThePartAsTheStepsOneAfterTheOther) {
    const Autoren a = autoren_setzen("A", "de");
    // The first variable stays without a value, so under it no comment counts as unknown; the
    // second knows comments 4 and 7 only.
    const std::optional<std::set<std::string>> alle, nur_4_und_7 = std::set<std::string>{"4", "7"};
    // The reference result: each step walks the tree anew and sees what the previous ones left.
    // The order matters. Paragraph marks become move marks before moves are judged, run properties
    // are cleaned before texts are touched, and merging comes last, when the texts have their
    // final element names. No comment step is among them, so the bodies compared with it contain
    // no comment marks.
    const auto schritte = [&](const std::string& body) {
        return koerper_nach(body, [&](const xml::Node& root) {
            vereinheitliche_verschiebungsmarken(root);
            sanitize_moves(root, a);
            sanitize_bookmarks(root);
            sanitize_run_rpr(root);
            zerlege_steuerzeichen(root);
            revisionstexte_angleichen(root);
            consolidate_revisions(root);
        });
    };
    // Opening tags only; each body below adds the closing tag itself, with or without content in
    // between.
    const std::string del = "<w:del w:id=\"1\" w:author=\"x\">", ins = "<w:ins w:id=\"1\" w:author=\"x\">";
    // These bodies nest elements in places where a step removes or renames their surroundings. A
    // walk that collects its elements beforehand could otherwise go on to treat a text or run that
    // is no longer in the tree.
    for (const std::string& body : {
             // a text, a run and a paragraph inside run properties' revision marks, which go
             "<w:p><w:r><w:rPr>" + ins + "<w:t>a\tb</w:t></w:ins><w:b/></w:rPr><w:t>c</w:t></w:r></w:p>",
             "<w:p><w:r><w:rPr>" + del + "<w:r><w:t>x</w:t></w:r><w:p><w:r><w:delText>y</w:delText></w:r></w:p>"
                 "</w:del></w:rPr><w:t>c</w:t></w:r></w:p>",
             // a deleted paragraph mark beside a moved-away run becomes a move mark
             "<w:p><w:pPr><w:rPr>" + del + "</w:del></w:rPr></w:pPr><w:moveFromRangeStart w:id=\"3\" w:name=\"m\"/>"
                 "<w:moveFrom w:id=\"4\" w:author=\"x\">" + R + "a" + RE + "</w:moveFrom><w:moveFromRangeEnd w:id=\"3\"/>"
                 "<w:bookmarkStart w:id=\"8\" w:name=\"b\"/></w:p><w:p><w:moveToRangeStart w:id=\"5\" w:name=\"m\"/>"
                 "<w:moveTo w:id=\"6\" w:author=\"x\">" + R + "a" + RE + "</w:moveTo><w:moveToRangeEnd w:id=\"5\"/>"
                 "<w:bookmarkEnd w:id=\"8\"/></w:p>",
         })
        EXPECT_EQ(pass(body), schritte(body)) << body;

    // Comment marks inside what the comment step itself removes are not taken later.
    struct Fall {
        // The same input can appear with different sets of known comments, so each case carries
        // its own set beside the expected markup.
        const char* name;
        std::string vorher;
        std::optional<std::set<std::string>> bekannt;
        std::string nachher;
    };
    // The only reference to comment 4 sits inside the second, surplus start. When that start is
    // removed, the reference and the text with the tab go with it, so the first start must be
    // given a new reference, which is placed directly behind it. The existing end stays where it
    // is.
    const std::string zweiter_start = "<w:p><w:commentRangeStart w:id=\"4\"/>" + R + "x" + RE +
                                      "<w:commentRangeStart w:id=\"4\"><w:r><w:commentReference w:id=\"4\"/>"
                                      "<w:t>p\tq</w:t></w:r></w:commentRangeStart><w:commentRangeEnd w:id=\"4\"/></w:p>";
    // The reference has no w:id, only w:ed, so its run is removed, and the start of comment 7 in
    // the same run disappears with it. The end of comment 7 lies outside that run.
    const std::string streuverweis = "<w:p>" + R + "x" + RE + "<w:r><w:commentReference w:ed=\"9\"/>"
                                     "<w:commentRangeStart w:id=\"7\"/><w:t>u\tv</w:t></w:r><w:commentRangeEnd w:id=\"7\"/></w:p>";
    // A comment that is sound in itself. It is used with a set that holds only "7", so all its
    // marks have to go and just the text remains.
    const std::string kommentiert = "<w:p><w:commentRangeStart w:id=\"4\"/>" + R + "x" + RE +
                                    "<w:commentRangeEnd w:id=\"4\"/><w:r><w:commentReference w:id=\"4\"/></w:r></w:p>";
    // Whether a set is given can change the result for the same input: without one, the end of
    // comment 7 stays in the stray reference case, and with one that contains 7 it goes as well.
    // For the second start both give the same markup.
    const std::vector<Fall> faelle = {
        {"a reference inside a second start goes with it: the first start gets one of its own", zweiter_start, alle,
         "<w:p><w:commentRangeStart w:id=\"4\"/><w:r><w:commentReference w:id=\"4\"/></w:r>" + R + "x" + RE +
             "<w:commentRangeEnd w:id=\"4\"/></w:p>"},
        {"the same with the comment known", zweiter_start, nur_4_und_7,
         "<w:p><w:commentRangeStart w:id=\"4\"/><w:r><w:commentReference w:id=\"4\"/></w:r>" + R + "x" + RE +
             "<w:commentRangeEnd w:id=\"4\"/></w:p>"},
        {"a start that went with a stray reference's run leaves its end paired before", streuverweis, alle,
         "<w:p>" + R + "x" + RE + "<w:commentRangeEnd w:id=\"7\"/></w:p>"},
        {"a start that went with a stray reference's run pairs with no end after", streuverweis, nur_4_und_7,
         "<w:p>" + R + "x" + RE + "</w:p>"},
        {"an unknown comment's marks go around what stays", kommentiert, std::set<std::string>{"7"},
         "<w:p>" + R + "x" + RE + "</w:p>"},
    };
    for (const Fall& f : faelle) EXPECT_EQ(pass(f.vorher, f.bekannt), f.nachher) << f.name;
}

// Covers the three answers that pass() tells apart: no comments, a set of ids, and no answer.
TEST(Gueltigkeit, KnownCommentsOfAPackage) {
    quarvel::testing::ScratchDir tmp;
    // A package without a comments part has no comments, which gives an empty set and not a
    // missing one; references in its text therefore count as unknown.
    EXPECT_EQ(bekannte_anmerkungen(tmp.path()), std::set<std::string>{});
    std::filesystem::create_directories(tmp / "word");
    // The root needs the namespace declaration, or the w prefix would be unbound and the part
    // could not be read as WordprocessingML.
    quarvel::testing::write_file(tmp / "word" / "comments.xml", "<w:comments " + quarvel::testing::W_DEKLARATION +
                                                                    "><w:comment w:id=\"4\"/></w:comments>");
    EXPECT_EQ(bekannte_anmerkungen(tmp.path()), std::set<std::string>{"4"});
    // Cut off in the middle of the root tag, so it does not parse. The result has no value, and
    // the pass then leaves comment marks alone instead of treating each of them as unknown.
    quarvel::testing::write_file(tmp / "word" / "comments.xml", "<w:comments");
    EXPECT_EQ(bekannte_anmerkungen(tmp.path()), std::nullopt);
}

}  // namespace
}  // namespace quarvel::native

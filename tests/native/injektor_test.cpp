/*
 * Builds small WordprocessingML paragraphs, runs the injector over them with hand-written diff
 * segments and checks the markup left in the tree. The segments carry the whole text of both
 * versions, while the paragraph supplies formatting, links, fields and marks, which have to be
 * matched to the segments by character position. Small readers then walk the result as if the
 * revisions had been accepted or rejected, so most checks compare what a reader would find and not
 * exact markup. Revision ids are drawn from the Baukontext, so calls sharing one context continue
 * a single number sequence, and the expected ids depend on the order of calls.
 */
#include "quarvel/native/injektor.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/native/absatzinhalte.hpp"
#include "tests/native/baum.hpp"

namespace quarvel::native {
namespace {

using test::Baum;

// The move id only matters for the move operations, where both halves of a move carry the same
// number; 0 stands in for the rest.
engine::Segment seg(std::string op, std::u32string text, int move_id = 0) {
    engine::Segment s;
    s.op = std::move(op);
    s.text = std::move(text);
    s.move_id = move_id;
    return s;
}

// The break operation describes the paragraph mark separately from the text, so a paragraph can
// have unchanged words and still an inserted or deleted mark.
engine::DiffParagraph absatz(std::vector<engine::Segment> segmente, std::string break_op = "equal") {
    engine::DiffParagraph p;
    p.segments = std::move(segmente);
    p.break_op = std::move(break_op);
    return p;
}

// The text a reader sees after accepting (neu) or rejecting every revision of a paragraph.
std::string fassung(const xml::Node& p, bool neu) {
    std::string aus;
    // The visibility flag is handed down by value, so a wrapper affects its own subtree and the
    // siblings after it start again from the parent's state.
    std::function<void(const xml::Node&, bool)> gehen = [&](const xml::Node& n, bool sichtbar) {
        for (const xml::Node& k : n.children()) {
            bool s = sichtbar;
            // Combined with the inherited flag and not assigned afresh: text in an insertion
            // nested inside a rejected wrapper stays hidden.
            if (wml::ist(k, "ins") || wml::ist(k, "moveTo")) s = sichtbar && neu;
            if (wml::ist(k, "del") || wml::ist(k, "moveFrom")) s = sichtbar && !neu;
            // Paragraph properties are skipped with everything below them, because a tab stop
            // defined there is also an element named tab and would be read as a tab character in
            // the text.
            if (wml::ist(k, "pPr") || wml::ist(k, "instrText")) continue;
            if (s && (wml::ist(k, "t") || wml::ist(k, "delText"))) aus += k.text();
            if (s && wml::ist(k, "tab")) aus += "\t";
            gehen(k, s);
        }
    };
    gehen(p, true);
    return aus;
}

// Word's own rule: no two text nodes side by side, every revision id unique.
void pruefe_baum(const Baum& b) {
    // One set serves all six tags, so an insertion and a move range sharing a number is caught
    // too. Range end elements are left out because they repeat the id of their start by design.
    std::set<std::string> ids;
    for (const char* tag : {"ins", "del", "moveFrom", "moveTo", "moveFromRangeStart", "moveToRangeStart"})
        for (const xml::Node& n : wml::alle(b.body(), tag))
            if (auto id = wml::attr(n, "id")) {
                // insert() reports false in its second member when the value was there already,
                // which is how a repeated id shows up.
                EXPECT_TRUE(ids.insert(*id).second) << "id " << *id << " twice";
            }
}

TEST(Injektor, FormattingFollowsTheCharactersBothWays) {
    // Revised: "Big small" with "Big" bold; old: "Big old small".
    Baum b("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Big</w:t></w:r><w:r><w:t xml:space=\"preserve\"> small</w:t></w:r></w:p>");
    Baukontext ctx;
    // The first segment runs across a formatting boundary: "Big " is four characters, but the bold
    // run ends after three. It therefore has to be cut into "Big" and " ", which with the deletion
    // and "small" makes the four runs expected below.
    inject_paragraph(ctx, b.p(), absatz({seg("equal", U"Big "), seg("delete", U"old "), seg("equal", U"small")}));
    EXPECT_EQ(fassung(b.p(), true), "Big small");
    EXPECT_EQ(fassung(b.p(), false), "Big old small");
    const std::vector<xml::Node> laeufe = wml::alle(b.p(), "r");
    // An assertion and not an expectation, because the indexing that follows would run past the
    // end if there were fewer runs.
    ASSERT_EQ(laeufe.size(), 4u);
    EXPECT_TRUE(wml::kind(wml::kind(laeufe[0], "rPr"), "b"));   // "Big"
    EXPECT_FALSE(wml::kind(wml::kind(laeufe[1], "rPr"), "b"));  // the blank after it carries no emphasis
    EXPECT_TRUE(wml::ist(laeufe[2].parent(), "del"));
    EXPECT_FALSE(wml::kind(laeufe[3], "rPr"));

    // An insertion in the middle of a bold run is bold.
    Baum c("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>abcdef</w:t></w:r></w:p>");
    Baukontext ctx2;
    // The inserted letters are part of the paragraph's own text at positions 2 to 4, so their
    // formatting comes from the run that already holds them, and the bold run is split in three.
    inject_paragraph(ctx2, c.p(), absatz({seg("equal", U"ab"), seg("insert", U"cd"), seg("equal", U"ef")}));
    xml::Node ins = wml::alle(c.p(), "ins").at(0);
    EXPECT_TRUE(wml::kind(wml::kind(wml::kind(ins, "r"), "rPr"), "b"));
    // The counter stands at 5000 before anything is written and unchanged text draws no id, so the
    // first wrapper gets 5001.
    EXPECT_EQ(wml::attr(ins, "id"), "5001");
}

TEST(Injektor, DeletionIntoABoldHeadingIsWrittenPlainWithoutOldMap) {
    Baum b("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Title</w:t></w:r></w:p>");
    Baukontext ctx;
    InjectOptions o;
    o.neutralize_deleted_bold = true;
    // Describes the emphasis the target already gives by itself. Deleted text is measured against
    // it, and a property is written only where the two differ.
    o.ziel_eff = Betonung{true, false, false};
    // Asked with the exact text of a deleted segment, trailing blank included. "Old " gets no
    // answer and is treated as plain, while "Bold " is answered with the same emphasis as the
    // target.
    o.neutralize_resolver = [](std::u32string_view t) -> std::optional<Betonung> {
        if (t == U"Bold ") return Betonung{true, false, false};
        return std::nullopt;
    };
    inject_paragraph(ctx, b.p(), absatz({seg("delete", U"Old "), seg("delete", U"Bold "), seg("equal", U"Title")}), o);
    const std::vector<xml::Node> geloescht = wml::alle(b.p(), "del");
    // Two neighbouring deletions stay two wrappers, which lets each carry its own formatting.
    ASSERT_EQ(geloescht.size(), 2u);
    // Leaving the property out would let the heading's bold through, so plain text needs an
    // explicit 0 here.
    EXPECT_EQ(wml::kindwert(wml::kind(wml::kind(geloescht[0], "r"), "rPr"), "b"), "0");
    // Bold wanted where the target's style gives bold: nothing to write.
    EXPECT_FALSE(wml::kind(wml::kind(wml::kind(geloescht[1], "r"), "rPr"), "b"));
    EXPECT_EQ(fassung(b.p(), false), "Old Bold Title");
}

TEST(Injektor, TrackedMovesWriteNamedRangesAroundTheirWrappers) {
    Baum b("<w:p><w:r><w:t>A moved B</w:t></w:r></w:p><w:p><w:r><w:rPr><w:i/></w:rPr><w:t>C</w:t></w:r>"
           "<w:r><w:t xml:space=\"preserve\"> D</w:t></w:r></w:p>");
    // Both paragraphs must share this context. With one each, both would start at 5001 and the id
    // check at the end of the test would fail.
    Baukontext ctx;
    // Old "C D" held "moved " first (two formats), the revised text has it in the first paragraph.
    inject_paragraph(ctx, b.p(0), absatz({seg("equal", U"A "), seg("move_to", U"moved ", 3), seg("equal", U"B")}));
    InjectOptions o;
    // The moved text is not part of this paragraph's own text "C D", so it takes up no position
    // there. Both the moved piece and the kept "C D" start at position 0, where the italic "C"
    // stands.
    inject_paragraph(ctx, b.p(1), absatz({seg("move_from", U"C moved", 3), seg("equal", U"C D")}), o);
    const std::string m = b.markup();
    // A move draws two ids, one for the range and one for the wrapper: 5001 and 5002 here, then
    // 5003 for the range in the second paragraph. The range end reuses its start's number, and the
    // name built from the move id 3 is what ties source and destination together.
    EXPECT_NE(m.find("<w:moveToRangeStart w:id=\"5001\" w:name=\"move3\" w:author=\"Semvora\u00ae (Verschiebung)\""),
              std::string::npos)
        << m;
    EXPECT_NE(m.find("<w:moveTo w:id=\"5002\""), std::string::npos);
    EXPECT_NE(m.find("<w:moveToRangeEnd w:id=\"5001\"/>"), std::string::npos);
    EXPECT_NE(m.find("<w:moveFromRangeStart w:id=\"5003\" w:name=\"move3\""), std::string::npos);
    EXPECT_NE(m.find("<w:moveFromRangeEnd w:id=\"5003\"/>"), std::string::npos);
    // The source is one run with the formatting of its first character, its text in w:t.
    xml::Node quelle = wml::kind(wml::alle(b.p(1), "moveFrom").at(0), "r");
    EXPECT_TRUE(wml::kind(wml::kind(quelle, "rPr"), "i"));
    EXPECT_EQ(wml::kind(quelle, "t").text(), "C moved");
    EXPECT_EQ(fassung(b.p(1), true), "C D");
    // Rejecting puts the source back in front of the kept text with nothing between them, hence "C
    // moved" followed directly by "C D".
    EXPECT_EQ(fassung(b.p(1), false), "C movedC D");
    pruefe_baum(b);
}

TEST(Injektor, InvertedFlatAndParagraphMarks) {
    const std::string quelle = "<w:p><w:r><w:t>keep new</w:t></w:r></w:p>";
    // One paragraph with four operations and an inserted mark, used for both the inverted and the
    // flat build. Its own text is only "keep new"; "old" and "x" exist in the segments alone.
    const engine::DiffParagraph para =
        absatz({seg("equal", U"keep "), seg("insert", U"new"), seg("delete", U"old"), seg("move_from", U"x", 1)},
               "insert");
    {
        Baum b(quelle);
        Baukontext ctx;
        InjectOptions o;
        // Inversion swaps the direction of each operation: the insertion is written as a deletion,
        // the deletion as an insertion, and the move source as a move destination. The paragraph
        // mark is swapped along with them.
        o.invert_revisions = true;
        inject_paragraph(ctx, b.p(), para, o);
        xml::Node del = wml::alle(b.p(), "del").at(1);  // the first is the paragraph mark's
        EXPECT_EQ(wml::kind(wml::kind(del, "r"), "delText").text(), "new");
        EXPECT_EQ(wml::kind(wml::kind(wml::alle(b.p(), "ins").at(0), "r"), "t").text(), "old");
        EXPECT_EQ(wml::alle(b.p(), "moveToRangeStart").size(), 1u);
        xml::Node marke = wml::kind(wml::kind(wml::kind(b.p(), "pPr"), "rPr"), "del");
        EXPECT_TRUE(marke);
    }
    {
        Baum b(quelle);
        // The flat mode writes no revision elements at all and shows each change through run
        // formatting: a colour for inserted text, a strike for deleted text and a double strike
        // for a move source.
        Baukontext ctx(true);
        inject_paragraph(ctx, b.p(), para);
        for (const char* tag : {"ins", "del", "moveFrom", "moveTo", "moveFromRangeStart", "moveToRangeStart"})
            EXPECT_TRUE(wml::alle(b.p(), tag).empty()) << tag;
        const std::vector<xml::Node> laeufe = wml::alle(b.p(), "r");
        ASSERT_EQ(laeufe.size(), 4u);
        EXPECT_EQ(wml::kindwert(wml::kind(laeufe[1], "rPr"), "color"), "0050B3");
        EXPECT_TRUE(wml::kind(wml::kind(laeufe[2], "rPr"), "strike"));
        EXPECT_TRUE(wml::kind(wml::kind(laeufe[3], "rPr"), "dstrike"));
        // The counter has not moved from its starting value, so the flat mode draws no ids.
        EXPECT_EQ(ctx.ids.wert(), 5000);
    }
    {
        // Only the mark changed: plain runs and the mark, first in the mark's properties.
        Baum b("<w:p><w:pPr><w:rPr><w:b/></w:rPr><w:sectPr/></w:pPr><w:r><w:t>same</w:t></w:r></w:p>");
        Baukontext ctx;
        inject_paragraph(ctx, b.p(), absatz({seg("equal", U"same")}, "delete"));
        // rfind with start position 0 can only match at the very beginning, so this is a prefix
        // test. It stops before the date, which changes from run to run.
        EXPECT_EQ(b.markup().rfind("<w:p><w:pPr><w:rPr><w:del w:id=\"5001\" w:author=\"Semvora\u00ae (Streichung)\" w:date=", 0), 0u)
            << b.markup();
    }
}

TEST(Injektor, MarksBookmarksCommentsAndPageBreaksComeBack) {
    Baum b("<w:p><w:bookmarkStart w:id=\"1\" w:name=\"b\"/><w:r><w:t xml:space=\"preserve\">one </w:t></w:r>"
           "<w:bookmarkEnd w:id=\"1\"/><w:commentRangeStart w:id=\"7\"/><w:r><w:t>two</w:t></w:r>"
           "<w:r><w:rPr><w:rStyle w:val=\"FN\"/></w:rPr><w:footnoteReference w:id=\"2\"/></w:r>"
           "<w:r><w:t xml:space=\"preserve\"> three</w:t></w:r><w:commentRangeEnd w:id=\"7\"/>"
           "<w:r><w:commentReference w:id=\"7\"/></w:r><w:r><w:br w:type=\"page\"/></w:r>"
           "<w:r><w:t>four</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing/></mc:Choice>"
           "<mc:Fallback><w:pict/></mc:Fallback></mc:AlternateContent></w:r></w:p>");
    Baukontext ctx;
    // The marks have no text of their own, so their places are counted in characters of the
    // paragraph's own text: the note reference at 7, after "one two", and the page break at 13,
    // after " three". The last segment " threefour" must therefore be cut after its sixth
    // character to let the break in.
    inject_paragraph(ctx, b.p(), absatz({seg("delete", U"zero "), seg("equal", U"one two"), seg("delete", U" old"),
                                         seg("equal", U" threefour")}));
    EXPECT_EQ(fassung(b.p(), true), "one two threefour");
    EXPECT_EQ(fassung(b.p(), false), "zero one two old threefour");
    // The reference comes back right after "two", the break between "three" and "four", the
    // picture at the end.
    const std::string m = b.markup();
    const auto ref = m.find("footnoteReference");
    // "one " and "two" came from separate runs but share their formatting, so they are written as
    // one text.
    EXPECT_LT(m.find(">one two<"), ref);
    // The deletion sits at the same position as the reference, so the order between the two is a
    // decision: the reference goes first and stays attached to its word.
    EXPECT_LT(ref, m.find("> old<")) << m;
    EXPECT_LT(m.find("> old<"), m.find("> three<"));
    EXPECT_LT(m.find("> three<"), m.find("w:type=\"page\""));
    EXPECT_LT(m.find("w:type=\"page\""), m.find(">four<"));
    // Bookmark and comment range widen to the whole paragraph.
    const std::vector<xml::Node> kinder = b.p().children();
    EXPECT_TRUE(wml::ist(kinder[0], "bookmarkStart"));
    EXPECT_TRUE(wml::ist(kinder[1], "commentRangeStart"));
    // The order at the end matters too: the run with the comment reference directly follows the
    // end of its range.
    EXPECT_NE(m.find("<w:bookmarkEnd w:id=\"1\"/><w:commentRangeEnd w:id=\"7\"/><w:r><w:commentReference"), std::string::npos)
        << m;
    // These counts guard against a mark being put back twice, once from each side of a cut
    // segment.
    EXPECT_EQ(wml::alle(b.p(), "footnoteReference").size(), 1u);
    EXPECT_EQ(wml::alle(b.p(), "br").size(), 1u);
    EXPECT_EQ(wml::alle(b.p(), "drawing").size(), 1u);  // a picture written for two kinds of reader
    EXPECT_LT(m.find(">four<"), m.find("AlternateContent"));
}

// In the flat template the other version's text stands in ordinary coloured runs: a note
// reference or a picture after it still comes back right after the word it followed, never early
// by that text's length. The paragraph's own text is the revised one, the original's in an
// inverted build, and the old one for a paragraph only the original has.
TEST(Injektor, FlatTemplateMarksFollowTheirWordNotTheOtherVersionsText) {
    struct Fall {
        const char* name;
        std::vector<engine::Segment> segmente;
        InjectOptions optionen;
    };
    InjectOptions invertiert, nur_alt;
    // Either option makes the paragraph's own text the old side of the diff, which is what the
    // selection of segments in the loop below depends on.
    invertiert.invert_revisions = true;
    nur_alt.preserve_fields = false;
    const std::vector<Fall> faelle = {
        {"deleted", {seg("equal", U"for "), seg("delete", U"the purposes of "), seg("equal", U"these terms. Next.")}, {}},
        {"moved away", {seg("equal", U"for "), seg("move_from", U"the purposes of ", 1), seg("equal", U"these terms. Next.")}, {}},
        {"inserted", {seg("equal", U"for "), seg("insert", U"all of "), seg("equal", U"these terms. Next.")}, {}},
        {"inverted", {seg("equal", U"for "), seg("insert", U"the purposes of "), seg("delete", U"all of "),
                      seg("equal", U"these terms. Next.")}, invertiert},
        {"only old", {seg("delete", U"for these terms. Next.")}, nur_alt},
    };
    for (const Fall& f : faelle) {
        // The paragraph as it stood: the mark after "terms" of its own text.
        std::u32string eigen;
        // Shared text counts in each case. Otherwise insertions belong to the paragraph in the
        // ordinary build, and the other operations do when either option turns it round. In the
        // "inverted" case this skips "the purposes of " and gives "for all of these terms. Next.".
        for (const engine::Segment& s : f.segmente)
            if (s.op == "equal" || (s.op == "insert") != (f.optionen.invert_revisions || !f.optionen.preserve_fields))
                eigen += s.text;
        // Cut just behind the word, 5 being the length of "terms". The cut is made on the UTF-32
        // text, before conversion, so the position counts characters and not bytes.
        const std::string vorher = text::to_utf8(eigen.substr(0, eigen.find(U"terms") + 5));
        for (const char* marke : {"<w:footnoteReference w:id=\"2\"/>", "<w:drawing/>"}) {
            Baum b("<w:p><w:r><w:t xml:space=\"preserve\">" + vorher + "</w:t></w:r><w:r>" + marke +
                   "</w:r><w:r><w:t>. Next.</w:t></w:r></w:p>");
            Baukontext ctx(true);
            inject_paragraph(ctx, b.p(), absatz(f.segmente), f.optionen);
            // Gathers the text of the runs in document order up to the one holding the mark. In
            // the flat build this includes the other version's words, since they stand in ordinary
            // text elements.
            std::string davor;
            bool gefunden = false;
            for (const xml::Node& r : wml::alle(b.p(), "r")) {
                if (wml::kind(r, "footnoteReference") || wml::kind(r, "drawing")) {
                    gefunden = true;
                    break;
                }
                for (const xml::Node& t : wml::kinder(r, "t")) davor += t.text();
            }
            EXPECT_TRUE(gefunden) << f.name;
            // In the "deleted" case "terms" ends at position 15 of the paragraph's own text, but
            // at 31 once the 16 characters of "the purposes of " are written in between. Counting
            // the written runs without allowing for that would drop the mark after "for the
            // purpose".
            EXPECT_TRUE(davor.ends_with("terms")) << f.name << " " << marke << ": " << b.markup();
        }
    }
}

TEST(Injektor, ContainersAreLaidAgainOverTheirWords) {
    Baum b("<w:p><w:r><w:t xml:space=\"preserve\">see </w:t></w:r><w:hyperlink r:id=\"rId5\" w:history=\"1\">"
           "<w:r><w:t>the site</w:t></w:r></w:hyperlink><w:r><w:t xml:space=\"preserve\"> now</w:t></w:r>"
           "<w:sdt><w:sdtPr><w:alias w:val=\"x\"/></w:sdtPr><w:sdtContent><w:r><w:t>gone</w:t></w:r></w:sdtContent></w:sdt></w:p>");
    Baukontext ctx;
    // The link covers positions 4 to 12 of the own text, "the site". Both equal segments reach
    // beyond it, so they are cut at its edges, and the deletion at position 8 falls between the
    // two halves.
    inject_paragraph(ctx, b.p(), absatz({seg("equal", U"see the "), seg("delete", U"old "), seg("equal", U"site now"),
                                         seg("delete", U"gone")}));
    // Revised "see the site nowgone"? No: the control's words are equal only when kept; here
    // they are deleted, so the control is not laid again.
    xml::Node link = wml::alle(b.p(), "hyperlink").at(0);
    // The relationship id lives in a namespace of its own. Looking it up as an ordinary w:
    // attribute must find nothing, otherwise the link would have been rebuilt with the wrong
    // attribute.
    EXPECT_EQ(wml::attr(link, "id").value_or(""), "");
    EXPECT_EQ(link.attr("id", wml::R).value_or(""), "rId5");
    EXPECT_EQ(fassung(link, true), "the site");
    EXPECT_EQ(fassung(link, false), "the old site");  // the deletion inside the span moved in
    EXPECT_TRUE(wml::alle(b.p(), "sdt").empty());
}

TEST(Injektor, ContentControlKeepsItsPropertiesAndGetsFreshContent) {
    Baum b("<w:p><w:sdt><w:sdtPr><w:alias w:val=\"x\"/></w:sdtPr><w:sdtEndPr/><w:sdtContent><w:r><w:t>Name</w:t></w:r>"
           "</w:sdtContent></w:sdt><w:r><w:t xml:space=\"preserve\"> here</w:t></w:r></w:p>");
    Baukontext ctx;
    // The insertion starts exactly where the control ends, at position 4. It stays outside, so the
    // control holds just "Name" afterwards.
    inject_paragraph(ctx, b.p(), absatz({seg("equal", U"Name"), seg("insert", U" is"), seg("equal", U" here")}));
    xml::Node sdt = wml::alle(b.p(), "sdt").at(0);
    std::vector<xml::Node> kinder = sdt.children();
    ASSERT_EQ(kinder.size(), 3u);
    // The order is part of the format: the properties come before the content, so the rebuilt
    // content has to go last.
    EXPECT_TRUE(wml::ist(kinder[0], "sdtPr") && wml::ist(kinder[1], "sdtEndPr") && wml::ist(kinder[2], "sdtContent"));
    EXPECT_EQ(fassung(kinder[2], true), "Name");
}

TEST(Injektor, SplittingAWrapperGivesTheSecondPieceAFreshId) {
    Baum b("<w:p><w:r><w:t>ab</w:t></w:r></w:p>");
    Baukontext ctx;
    inject_paragraph(ctx, b.p(), absatz({seg("insert", U"ab")}));
    xml::Node ins = wml::alle(b.p(), "ins").at(0);
    // The context is passed in because the second piece needs a number of its own. Copying the
    // wrapper with its id would leave two revisions numbered 5001.
    xml::Node zweite = kind_teilen(ctx, ins, 1);
    ASSERT_TRUE(zweite);
    EXPECT_EQ(wml::attr(zweite, "id"), "5002");
    EXPECT_EQ(fassung(b.p(), true), "ab");
}

const std::string ANFANG = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
const std::string TRENNER = "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
const std::string ENDE = "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
// A complex field as Word stores it: begin, instruction, separator, result, end, each in its own
// run. Both arguments go into the markup unescaped, so they must already be valid XML text.
std::string feld(const std::string& code, const std::string& ergebnis) {
    return ANFANG + "<w:r><w:instrText xml:space=\"preserve\">" + code + "</w:instrText></w:r>" + TRENNER +
           "<w:r><w:t>" + ergebnis + "</w:t></w:r>" + ENDE;
}

// What a reader finds in a paragraph after accepting (neu) or rejecting every revision: the
// text, each link holding text (its target), each field (simple or complex, by its instruction).
std::string bestand(const xml::Node& p, bool neu) {
    std::string text, inhalte, anweisung;
    // True between a field's begin and its separator, the stretch in which instruction text is
    // collected.
    bool im_code = false;
    std::function<void(const xml::Node&, bool)> gehen = [&](const xml::Node& n, bool sichtbar) {
        for (const xml::Node& k : n.children()) {
            bool s = sichtbar;
            if (wml::ist(k, "ins") || wml::ist(k, "moveTo")) s = sichtbar && neu;
            if (wml::ist(k, "del") || wml::ist(k, "moveFrom")) s = sichtbar && !neu;
            // A hidden node is skipped with its whole subtree, so a link or field inside a
            // rejected wrapper leaves no entry.
            if (!s || wml::ist(k, "pPr")) continue;
            if (wml::ist(k, "t") || wml::ist(k, "delText")) text += k.text();
            // Deleted instructions use another element name, so both are read; otherwise a field
            // restored by rejecting would appear without its code.
            if (wml::ist(k, "instrText") || wml::ist(k, "delInstrText")) anweisung += k.text();
            if (wml::ist(k, "fldChar")) {
                const std::string typ = wml::attr(k, "fldCharType").value_or("");
                // A new begin discards what was collected so far, so of two nested fields only the
                // inner one would be listed.
                if (typ == "begin") im_code = true, anweisung.clear();
                // The field is entered at its separator, with the blanks in its instruction evened
                // out, so " REF _Ref9 \r " becomes "[feld REF _Ref9 \r]". The comma keeps the
                // reset under the same condition as the entry.
                if (typ == "separate" && im_code) inhalte += "[feld " + text::to_utf8(text::join(text::split(text::from_utf8(anweisung)), U" ")) + "]", im_code = false;
            }
            // Remembering the length before the descent makes the link's own text the part added
            // since. A link with no visible text in this version adds nothing and is not listed.
            const std::size_t vorher = text.size();
            gehen(k, s);
            if (wml::ist(k, "hyperlink") && text.size() > vorher)
                inhalte += "[link " + wml::attr(k, "anchor").value_or("@") + " " + text.substr(vorher) + "]";
            if (wml::ist(k, "fldSimple"))
                inhalte += "[feld " + text::to_utf8(text::join(text::split(text::from_utf8(wml::attr(k, "instr").value_or(""))), U" ")) + "]";
        }
    };
    gehen(p, true);
    // The blank is there even when both halves are empty, so a paragraph with nothing left yields
    // " " and not an empty string.
    return text + " " + inhalte;
}

// Whether every field's begin, separator and end follow each other in one version.
bool ausgeglichen(const xml::Node& p, bool neu) {
    int tiefe = 0;
    bool gut = true;
    std::function<void(const xml::Node&, bool)> gehen = [&](const xml::Node& n, bool sichtbar) {
        for (const xml::Node& k : n.children()) {
            bool s = sichtbar;
            if (wml::ist(k, "ins") || wml::ist(k, "moveTo")) s = sichtbar && neu;
            if (wml::ist(k, "del") || wml::ist(k, "moveFrom")) s = sichtbar && !neu;
            if (!s) continue;
            if (wml::ist(k, "fldChar")) {
                const std::string typ = wml::attr(k, "fldCharType").value_or("");
                if (typ == "begin") ++tiefe;
                // The depth is lowered only for an end, since the && stops before the decrement
                // otherwise. A separator needs an open field, and an end without one takes the
                // depth below zero.
                if ((typ == "separate" && tiefe < 1) || (typ == "end" && --tiefe < 0)) gut = false;
            }
            gehen(k, s);
        }
    };
    gehen(p, true);
    // Both conditions are needed: a final depth above zero means a field was left open, while an
    // end followed by a begin comes out at zero and is caught only by the flag.
    return gut && tiefe == 0;
}

TEST(Injektor, FieldsSurviveARebuild) {
    // A table-of-contents entry: the heading text changed, the page number did not.
    Baum toc("<w:p><w:r><w:t>Scope</w:t></w:r><w:r><w:tab/></w:r>" + feld(" PAGEREF _Toc1 \\h ", "4") + "</w:p>");
    Baukontext ctx;
    // The tab element counts as one character and the field's result "4" as ordinary text, so the
    // unchanged segment runs straight across both. As no change touches the result, the field
    // stays in place outside any wrapper.
    inject_paragraph(ctx, toc.p(), absatz({seg("insert", U"Wide "), seg("equal", U"Scope\t4")}));
    EXPECT_EQ(wml::alle(toc.p(), "fldChar").size(), 3u);
    EXPECT_EQ(wml::alle(toc.p(), "instrText").at(0).text(), " PAGEREF _Toc1 \\h ");
    EXPECT_EQ(fassung(toc.p(), true), "Wide Scope\t4");
    EXPECT_TRUE(ctx.feldaufloesungen.empty());

    // A cross-reference whose number changed: the old number deleted in front of the field, the
    // field with its new number inserted whole.
    Baum ref("<w:p><w:r><w:t xml:space=\"preserve\">see </w:t></w:r>" + feld(" REF _Ref9 \\r ", "6.2") + "</w:p>");
    Baukontext ctx2;
    // The change falls inside the field's result, after "6.". A field cannot be half revised, so
    // the unchanged "6." is written twice: in the deletions, which together hold the old "6.1",
    // and again in the inserted field with "6.2".
    inject_paragraph(ctx2, ref.p(), absatz({seg("equal", U"see 6."), seg("delete", U"1"), seg("insert", U"2")}));
    EXPECT_TRUE(ctx2.feldaufloesungen.empty());
    std::string folge;
    for (const xml::Node& k : ref.p().children()) folge += std::string(k.name()) + " ";
    EXPECT_EQ(folge, "r del del ins ") << ref.markup();
    xml::Node eingefuegt = wml::kind(ref.p(), "ins");
    // All three field characters sit in the same insertion, so rejecting it removes the field
    // whole and leaves no loose begin or end.
    EXPECT_EQ(wml::alle(eingefuegt, "fldChar").size(), 3u);
    EXPECT_EQ(wml::alle(eingefuegt, "instrText").at(0).text(), " REF _Ref9 \\r ");
    EXPECT_EQ(fassung(ref.p(), true), "see 6.2");
    EXPECT_EQ(fassung(ref.p(), false), "see 6.1");
    pruefe_baum(ref);

    // A field that cannot be rebuilt (another field inside its instruction) is dissolved: its
    // text stays marked, its code goes, and one notice tells the user.
    Baum zerlegt("<w:p>" + ANFANG + "<w:r><w:instrText xml:space=\"preserve\">IF </w:instrText></w:r>" +
                 feld("REF x", "y") + "<w:r><w:instrText xml:space=\"preserve\">  = 1</w:instrText></w:r>" + TRENNER +
                 "<w:r><w:t>6.2</w:t></w:r>" + ENDE + "</w:p>");
    Baukontext ctx3;
    // The inner field's result "y" counts as text although it stands inside the outer instruction,
    // so the segments have to begin with it.
    inject_paragraph(ctx3, zerlegt.p(), absatz({seg("equal", U"y6."), seg("delete", U"1"), seg("insert", U"2")}));
    ASSERT_EQ(ctx3.feldaufloesungen.size(), 1u);
    // The notice joins the instruction pieces of the outer and inner field in document order and
    // evens out the blanks between them.
    EXPECT_EQ(ctx3.feldaufloesungen[0].anweisung, "IF REF x = 1");
    EXPECT_EQ(ctx3.feldaufloesungen[0].text, U"y6.2");
    EXPECT_EQ(fassung(zerlegt.p(), false), "y6.1");
    EXPECT_TRUE(wml::alle(zerlegt.p(), "fldChar").empty());
    engine::CompareResult r;
    feldbefunde_eintragen(r, 1, "en");
    // The same notice entered again is dropped, so repeated calls for one result do not pile up
    // warnings. Another language or another count gives different wording and is added, which
    // makes three below.
    feldbefunde_eintragen(r, 1, "en");
    ASSERT_EQ(r.warnings.size(), 1u);
    // one field in the singular, more in the plural
    EXPECT_EQ(r.warnings[0].substr(0, 31), "The displayed value of 1 field ");
    feldbefunde_eintragen(r, 1, "de");
    feldbefunde_eintragen(r, 2, "de");
    ASSERT_EQ(r.warnings.size(), 3u);
    EXPECT_EQ(r.warnings[1].rfind("Bei 1 Feld (Querverweis", 0), 0u) << r.warnings[1];
    EXPECT_EQ(r.warnings[2].rfind("Bei 2 Feldern (", 0), 0u) << r.warnings[2];

    // A paragraph that exists only in the old version keeps no live field: rejecting brings the
    // field back, accepting removes it with its text.
    Baum alt("<w:p><w:r><w:t xml:space=\"preserve\">p. </w:t></w:r>" + feld(" PAGE ", "3") + "</w:p>");
    Baukontext ctx4;
    InjectOptions o;
    // Without this the field would stay live outside the deletion and survive accepting.
    o.preserve_fields = false;
    inject_paragraph(ctx4, alt.p(), absatz({seg("delete", U"p. 3")}, "delete"), o);
    EXPECT_EQ(fassung(alt.p(), false), "p. 3");
    EXPECT_EQ(bestand(alt.p(), false), "p. 3 [feld PAGE]");
    EXPECT_EQ(bestand(alt.p(), true), " ");
    // The code is still there, but under the name used for deleted instructions, which is why
    // rejecting finds the field again in the check above.
    EXPECT_TRUE(wml::alle(alt.p(), "instrText").empty());
    // The parent of a field character is its run and the parent of that run must be the deletion,
    // so none of the three characters is left behind when the text goes.
    for (const xml::Node& f : wml::alle(alt.p(), "fldChar")) EXPECT_TRUE(wml::ist(f.parent().parent(), "del"));
}

TEST(Injektor, LinksAndFieldsStayWithTheTextOfTheirVersion) {
    const auto r = [](const std::string& t) { return "<w:r><w:t xml:space=\"preserve\">" + t + "</w:t></w:r>"; };
    const auto link = [&](const std::string& t) { return "<w:hyperlink w:anchor=\"Ziel\">" + r(t) + "</w:hyperlink>"; };
    // This link has a relationship id and no anchor, so the reader above lists it with "@" as its
    // target.
    const auto extern_link = [&](const std::string& t) { return "<w:hyperlink r:id=\"rId7\">" + r(t) + "</w:hyperlink>"; };
    const auto einfach = [&](const std::string& code, const std::string& t) {
        return "<w:fldSimple w:instr=\"" + code + "\">" + r(t) + "</w:fldSimple>";
    };
    struct Fall {
        const char* name;
        // Both versions are given as complete paragraph contents. In each case the equal and
        // deleted segments must add up to the text of alt, and the equal and inserted ones to that
        // of neu.
        std::string alt, neu;
        std::vector<engine::Segment> segmente;
    };
    const std::vector<Fall> faelle = {
        {"link dropped over unchanged words", r("We have ") + link("another") + r(" here."), r("We have another here, too."),
         {seg("equal", U"We have another here"), seg("insert", U", too"), seg("equal", U".")}},
        {"link added over unchanged words", r("See the terms now."), r("See ") + extern_link("the terms") + r(" today."),
         {seg("equal", U"See the terms "), seg("delete", U"now"), seg("insert", U"today"), seg("equal", U".")}},
        {"word replaced inside the link", r("Visit ") + link("our old site") + r(" for terms."),
         r("Visit ") + link("our new site") + r(" for terms."),
         {seg("equal", U"Visit our "), seg("delete", U"old"), seg("insert", U"new"), seg("equal", U" site for terms.")}},
        {"words replaced before and after the link", r("Read ") + link("the terms") + r(" now."),
         r("Please read ") + link("the terms") + r(" today."),
         {seg("insert", U"Please read"), seg("delete", U"Read"), seg("equal", U" the terms "), seg("delete", U"now"),
          seg("insert", U"today"), seg("equal", U".")}},
        {"whole link deleted", r("Read ") + extern_link("the terms") + r(" today."), r("Read today."),
         {seg("equal", U"Read "), seg("delete", U"the terms "), seg("equal", U"today.")}},
        {"link target text replaced whole", r("Go ") + link("there") + r(" now."), r("Go ") + link("elsewhere") + r(" now."),
         {seg("equal", U"Go "), seg("delete", U"there"), seg("insert", U"elsewhere"), seg("equal", U" now.")}},
        {"simple field dropped", r("Page ") + einfach(" PAGE ", "3") + r(" of the deed."), r("Page 3 of this deed."),
         {seg("equal", U"Page 3 of "), seg("delete", U"the"), seg("insert", U"this"), seg("equal", U" deed.")}},
        {"simple field added", r("Page 3 of the deed."), r("Page ") + einfach(" PAGE ", "3") + r(" of this deed."),
         {seg("equal", U"Page 3 of "), seg("delete", U"the"), seg("insert", U"this"), seg("equal", U" deed.")}},
        {"complex field result changed", r("see ") + feld(" REF _Ref9 \\r ", "6.1") + r(" above"),
         r("see ") + feld(" REF _Ref9 \\r ", "6.2") + r(" below"),
         {seg("equal", U"see 6."), seg("delete", U"1"), seg("insert", U"2"), seg("equal", U" "), seg("delete", U"above"),
          seg("insert", U"below")}},
        {"complex field dropped", r("Date: ") + feld(" DATE ", "1 May") + r(" signed"), r("Date: 1 May 2024 signed"),
         {seg("equal", U"Date: 1 May"), seg("insert", U" 2024"), seg("equal", U" signed")}},
        {"complex field added", r("Date: 1 May signed"), r("Date: ") + feld(" DATE ", "1 May") + r(" signed here"),
         {seg("equal", U"Date: 1 May signed"), seg("insert", U" here")}},
        {"complex field replaced by another", r("see ") + feld(" REF a ", "4") + r(" now"), r("see ") + feld(" REF b ", "5") + r(" now"),
         {seg("equal", U"see "), seg("delete", U"4"), seg("insert", U"5"), seg("equal", U" now")}},
        {"text inserted right next to a field", r("Total ") + feld(" = 2+2 ", "4") + r(" units"),
         r("Total ") + feld(" = 2+2 ", "4") + r("0 units"),
         {seg("equal", U"Total 4"), seg("insert", U"0"), seg("equal", U" units")}},
        {"link kept, paragraph unchanged", r("We have ") + link("another") + r(" here."), r("We have ") + link("another") + r(" here."),
         {seg("equal", U"We have another here.")}},
    };
    for (const Fall& f : faelle) {
        Baum alt("<w:p>" + f.alt + "</w:p>"), neu("<w:p>" + f.neu + "</w:p>");
        // Must be read before the injector runs, since it rewrites neu in place. For the first
        // case this gives "We have another here. [link Ziel another]" for the old side and "We
        // have another here, too. " for the new one.
        const std::string soll_alt = bestand(alt.p(), false), soll_neu = bestand(neu.p(), true);
        Baukontext ctx;
        InjectOptions o;
        // The segments carry bare text, so a link or field that only the old version had can come
        // back on rejection from this paragraph alone. In the first case neu contains no link at
        // all.
        o.alt_absatz = ctx.behalten(alt.p().copy_for(neu.p()));
        const std::map<std::string, std::string> verweise{{"rId7", "rId7"}};
        // The option holds the address of the map, so the map has to live until the injector has
        // returned.
        o.hyperlink_map = &verweise;
        inject_paragraph(ctx, neu.p(), absatz(f.segmente), o);
        EXPECT_EQ(bestand(neu.p(), true), soll_neu) << f.name << "\n" << neu.markup();
        EXPECT_EQ(bestand(neu.p(), false), soll_alt) << f.name << "\n" << neu.markup();
        pruefe_baum(neu);
        // The field characters of each version stay balanced; no hull is left holding nothing.
        for (const bool seite : {true, false}) EXPECT_TRUE(ausgeglichen(neu.p(), seite)) << f.name << "\n" << neu.markup();
        for (const char* huelle : {"hyperlink", "fldSimple"})
            for (const xml::Node& h : wml::alle(neu.p(), huelle)) EXPECT_FALSE(wml::alle(h, "r").empty()) << f.name;
    }
}

TEST(Injektor, EquationsReturnAndAreCompared) {
    const std::string formel = "<m:oMath><m:r><m:t>x=1</m:t></m:r></m:oMath>";
    Baum b("<w:p><w:r><w:t xml:space=\"preserve\">a </w:t></w:r>" + formel + "<w:r><w:t>b</w:t></w:r></w:p>"
           "<w:p><w:r><w:t>a</w:t></w:r><m:oMath><m:r><m:t>y=2</m:t></m:r></m:oMath></w:p>");
    Baukontext ctx;
    // The equation contributes no characters to the paragraph's text. It stands at position 2,
    // where the insertion starts as well, and has to come out ahead of it, next to the "a " it
    // followed.
    inject_paragraph(ctx, b.p(0), absatz({seg("equal", U"a "), seg("insert", U"new "), seg("equal", U"b")}));
    const std::string m = b.markup();
    EXPECT_LT(m.find(">a <"), m.find("<m:oMath>"));
    EXPECT_LT(m.find("<m:oMath>"), m.find(">new <")) << m;
    // The first paragraph is the revised one and the second the old one: "y=2" is reported as
    // deleted and "x=1" as inserted.
    const auto befunde = formeln_abgleichen(ctx, b.p(0), b.p(1));
    ASSERT_EQ(befunde.size(), 2u);
    EXPECT_EQ(befunde[0], (std::pair<std::string, std::u32string>{"delete", U"y=2"}));
    EXPECT_EQ(befunde[1], (std::pair<std::string, std::u32string>{"insert", U"x=1"}));
    // The comparison also writes into the first paragraph. The injected segments held no deletion,
    // so the single one found here is the old equation.
    EXPECT_EQ(wml::alle(b.p(0), "del").size(), 1u);
}

TEST(Injektor, ParagraphMarkRepairAndDeletedProperties) {
    Baum b("<w:p><w:pPr><w:rPr><w:del w:id=\"9\" w:author=\"A\" w:date=\"d\"/></w:rPr></w:pPr>"
           "<w:moveFrom w:id=\"10\"><w:r><w:t>x</w:t></w:r></w:moveFrom></w:p>"
           "<w:p><w:pPr><w:rPr><w:ins w:id=\"11\"/></w:rPr></w:pPr><w:moveTo w:id=\"12\"/><w:ins w:id=\"13\"/></w:p>");
    // The first paragraph consists of a move source only, so its deleted mark becomes part of the
    // move and keeps its id 9. A mark left as a plain deletion would be accepted or rejected apart
    // from the text it belongs to.
    vereinheitliche_verschiebungsmarken(b.body());
    EXPECT_EQ(wml::attr(wml::kind(wml::kind(wml::kind(b.p(0), "pPr"), "rPr"), "moveFrom"), "id"), "9");
    EXPECT_TRUE(wml::kind(wml::kind(wml::kind(b.p(1), "pPr"), "rPr"), "ins"));  // mixed content keeps its mark

    // Holds one of each thing the cleaning treats differently: a style, a list number, an
    // alignment, a revision mark next to ordinary formatting, and section properties.
    const std::string ppr = "<w:p><w:pPr><w:pStyle w:val=\"L\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"4\"/>"
                            "</w:numPr><w:jc w:val=\"center\"/><w:rPr><w:del w:id=\"1\"/><w:b/></w:rPr><w:sectPr/>"
                            "</w:pPr></w:p>";
    Baum ohne(ppr);
    clean_deleted_ppr(wml::kind(ohne.p(), "pPr"));
    // The list number becomes 0 instead of being removed, because 0 switches numbering off even
    // where the style "L" would bring its own. The section properties go, as they would end a
    // section at this paragraph, and the old revision mark goes while the bold beside it stays.
    EXPECT_EQ(ohne.markup(), "<w:p><w:pPr><w:pStyle w:val=\"L\"/><w:numPr><w:numId w:val=\"0\"/></w:numPr>"
                             "<w:jc w:val=\"center\"/><w:rPr><w:b/></w:rPr></w:pPr></w:p>");
    Baum mit(ppr);
    const std::map<std::string, std::string> karte{{"4", "17"}};
    // With numbering kept, the old list number is translated through the map, 4 to 17, because
    // list numbers are only valid within their own document.
    clean_deleted_ppr(wml::kind(mit.p(), "pPr"), true, &karte);
    EXPECT_EQ(wml::kindwert(wml::kind(wml::kind(mit.p(), "pPr"), "numPr"), "numId"), "17");
    // The numbering is replaced and not added to, as a paragraph may hold only one such element.
    EXPECT_EQ(wml::alle(mit.p(), "numPr").size(), 1u);
}

}  // namespace
}  // namespace quarvel::native

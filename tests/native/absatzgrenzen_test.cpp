// Paragraph splits and merges recovered from the wording and marked so that rejecting all
// changes gives back the original paragraphs.
#include "quarvel/native/absatzgrenzen.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "tests/native/baum.hpp"

namespace quarvel::native {
namespace {

using test::Baum;
using xml::Node;

engine::DiffParagraph gleich(std::u32string text, std::string break_op = "equal") {
    engine::DiffParagraph p;
    engine::Segment s;
    s.op = "equal";
    s.text = std::move(text);
    p.segments.push_back(std::move(s));
    p.break_op = std::move(break_op);
    return p;
}

std::string absaetze(const std::vector<std::string>& texte) {
    std::string s;
    for (const auto& t : texte) s += "<w:p><w:r><w:t xml:space=\"preserve\">" + t + "</w:t></w:r></w:p>";
    return s;
}

TEST(Absatzgrenzen, SplitsAndMergesAreFoundFromTheWording) {
    Baum alt(absaetze({"Intro stays.", "First sentence. Second sentence.", "", "Glued", "together", "here.",
                       "Third part.Fourth part.", "Tail stays."}));
    engine::CompareResult r;
    for (const char32_t* t : {U"Intro stays.", U"First sentence.", U"Second sentence.", U"Gluedtogether here.",
                              U"Third part.", U"Fourth part.", U"Tail stays."})
        r.paragraphs.push_back(gleich(t));
    r.paragraphs.insert(r.paragraphs.begin() + 1, gleich(U"Brand new.", "insert"));
    std::vector<std::u32string> alte_texte;
    for (const xml::Node& p : wml::kinder(alt.body(), "p")) alte_texte.push_back(paragraph_text(p));
    const Absatzgrenzen g = absatzgrenzen_ableiten(r, alte_texte);
    ASSERT_EQ(g.teilungen.size(), 2u);
    EXPECT_EQ(g.teilungen.at(2), U" ");  // index counts the inserted paragraph too
    EXPECT_EQ(g.teilungen.at(5), U"");   // split between two characters
    ASSERT_EQ(g.naehte.size(), 1u);
    EXPECT_EQ(g.naehte.at(4), (std::vector<std::size_t>{5, 13}));
}

// Three paragraphs merged into one: two cuts, each part before a seam gets a deleted mark; the
// blank the reviser typed at the second join is marked inserted.
TEST(Absatzgrenzen, SeamsCutTheMergedParagraph) {
    Baum b("<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:t>Alpha one.</w:t></w:r>"
           "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Beta two. Gamma</w:t></w:r>"
           "<w:r><w:t xml:space=\"preserve\"> three.</w:t></w:r></w:p>");
    Baukontext ctx;
    naehte_kennzeichnen(ctx, b.p(0), {9, 17});
    const std::vector<Node> ps = wml::kinder(b.body(), "p");
    ASSERT_EQ(ps.size(), 3u);
    const std::vector<std::string> texte = {ps[0].text(), ps[1].text(), ps[2].text()};
    EXPECT_EQ(texte, (std::vector<std::string>{"Alpha one.", "Beta two.", " Gamma three."}));
    for (int i : {0, 1}) {
        EXPECT_TRUE(wml::kind(wml::kind(wml::kind(ps[i], "pPr"), "rPr"), "del")) << i;
        EXPECT_TRUE(wml::kind(wml::kind(ps[i], "pPr"), "jc")) << i;
    }
    EXPECT_FALSE(wml::kind(wml::kind(wml::kind(ps[2], "pPr"), "rPr"), "del"));
    const Node ins = wml::kind(ps[2], "ins");
    ASSERT_TRUE(ins);
    EXPECT_EQ(ins.text(), " ");
}

// The original's empty paragraphs at a seam come back between the parts in their own format
// (its style and spacing, without its section break; none where it had none), not in the
// merged paragraph's.
TEST(Absatzgrenzen, EmptyParagraphsAtASeamComeBackInTheirOwnFormat) {
    Baum b("<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:t>Alpha one. Beta two.</w:t></w:r></w:p>");
    Baum alt("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:spacing w:after=\"0\"/><w:sectPr/></w:pPr></w:p><w:p/>");
    Baukontext ctx;
    const std::vector<std::vector<Node>> leere{{alt.p(0), alt.p(1)}};
    naehte_kennzeichnen(ctx, b.p(0), {9}, &leere);
    const std::vector<Node> ps = wml::kinder(b.body(), "p");
    ASSERT_EQ(ps.size(), 4u);
    const Node erstes = wml::kind(ps[1], "pPr");
    EXPECT_EQ(wml::attr(wml::kind(erstes, "pStyle"), "val").value_or(""), "Heading1");
    EXPECT_TRUE(wml::kind(erstes, "spacing"));
    EXPECT_FALSE(wml::kind(erstes, "sectPr") || wml::kind(erstes, "jc"));
    EXPECT_FALSE(wml::kind(wml::kind(ps[2], "pPr"), "jc"));
    for (int i : {1, 2}) EXPECT_TRUE(wml::kind(wml::kind(wml::kind(ps[i], "pPr"), "rPr"), "del")) << i;
}

TEST(Absatzgrenzen, SplitMarksTheNewMarkAndTheLostBlank) {
    Baum b("<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>First sentence.</w:t></w:r></w:p><w:p><w:r><w:t>x</w:t></w:r></w:p>");
    Baukontext ctx;
    teilung_kennzeichnen(ctx, b.p(0), U" ");
    teilung_kennzeichnen(ctx, b.p(1), U"");
    const Node del = wml::kind(b.p(0), "del");
    ASSERT_TRUE(del);
    EXPECT_TRUE(wml::alle(del, "delText").front().text() == " ");
    EXPECT_TRUE(wml::alle(del, "i").size() == 1);
    for (int i : {0, 1}) EXPECT_TRUE(wml::kind(wml::kind(wml::kind(b.p(i), "pPr"), "rPr"), "ins")) << i;
    EXPECT_FALSE(wml::kind(b.p(1), "del"));
}

}  // namespace
}  // namespace quarvel::native

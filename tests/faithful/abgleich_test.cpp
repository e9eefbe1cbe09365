/*
 * Tests the alignment of two lists of paragraphs and the marks that come from it. Paragraphs
 * become a token stream, the streams are cut into anchors and islands and turned into opcodes, and
 * the opcodes fill a marking that is read back paragraph by paragraph. A second road fills the
 * same kind of marking from a finished comparison result and refuses a result whose words do not
 * fit. The redline of short texts and the notice for the fallback are checked on their own.
 */
#include "quarvel/faithful/abgleich.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/faithful/zeilen.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"

namespace quarvel::faithful {
namespace {

using engine::Opcode;
using engine::Tag;

// Sets the text alone, so every other field keeps its default; a test that needs a heading sets
// the kind itself.
std::vector<Absatz> koerper(std::initializer_list<std::u32string_view> texte) {
    std::vector<Absatz> aus;
    for (auto t : texte) {
        Absatz a;
        a.text = std::u32string(t);
        aus.push_back(std::move(a));
    }
    return aus;
}

std::vector<std::u32string> worte(std::u32string_view t) { return text::split(t); }

TEST(Abgleich, SectionsAnchorsAndWidenedIslands) {
    const std::u32string zehn = U"eins zwei drei vier fuenf sechs sieben acht neun zehn";
    const std::u32string vier_a = U"a1 a2 a3 a4", vier_b = U"b1 b2 b3 b4", vier_c = U"c1 c2 c3 c4";
    const std::u32string vier_d = U"d1 d2 d3 d4", vier_e = U"e1 e2 e3 e4", vier_f = U"f1 f2 f3 f4";
    struct Fall {
        std::string name;
        std::vector<Absatz> alt, neu;
        std::vector<Abschnitt> abschnitte;
    };
    // The flag is true for an anchor; the four numbers are half-open paragraph ranges, first in
    // the old list, then in the new one. In the second case three paragraphs of 4 tokens anchor
    // together on each side of the change, and the island grows from paragraph 3 alone to 2 up to
    // 5, taking vier_c and vier_d. In the third case each anchor is a single paragraph, so the
    // island stays 1 up to 2.
    const std::vector<Fall> faelle = {
        {"an identical paragraph of 5 tokens is no anchor",
         koerper({zehn, U"x alt", U"p q r s t", U"y alt", zehn + U" z"}), koerper({zehn, U"x neu", U"p q r s t", U"y neu", zehn + U" z"}),
         {{true, 0, 1, 0, 1}, {false, 1, 4, 1, 4}, {true, 4, 5, 4, 5}}},
        {"an island takes one paragraph of each anchor of several",
         koerper({vier_a, vier_b, vier_c, U"alt", vier_d, vier_e, vier_f}), koerper({vier_a, vier_b, vier_c, U"neu", vier_d, vier_e, vier_f}),
         {{true, 0, 2, 0, 2}, {false, 2, 5, 2, 5}, {true, 5, 7, 5, 7}}},
        {"an anchor of one paragraph gives nothing away", koerper({zehn, U"alt", zehn + U" z"}), koerper({zehn, U"neu", zehn + U" z"}),
         {{true, 0, 1, 0, 1}, {false, 1, 2, 1, 2}, {true, 2, 3, 2, 3}}},
    };
    for (const Fall& f : faelle) EXPECT_EQ(_abschnitte(tokenstrom(f.alt), tokenstrom(f.neu)), f.abschnitte) << f.name;
}

TEST(Abgleich, AmbiguousRunGoesToTheLongerEqualBlock) {
    const auto alt = worte(U"die Urkunde Urkunde wird"), neu = worte(U"die Urkunde wird");
    // Either "Urkunde" can count as the deleted one. The input deletes word 1; the call rewrites
    // the opcodes in place so that word 2 is deleted and "die Urkunde" stays together. The normal
    // form is taken before comparing, so the result does not depend on how the rewritten opcodes
    // are split.
    std::vector<Opcode> ops = {{Tag::equal, 0, 1, 0, 1}, {Tag::delete_, 1, 2, 1, 1}, {Tag::equal, 2, 4, 1, 3}};
    _vereinheitliche_laeufe(ops, alt, neu);
    EXPECT_THAT(_normalform(ops), ::testing::ElementsAre(Opcode{Tag::equal, 0, 2, 0, 2}, Opcode{Tag::delete_, 2, 3, 2, 2},
                                                        Opcode{Tag::equal, 3, 4, 2, 3}));
}

TEST(Abgleich, NormalForm) {
    // The empty insert vanishes and the equal opcodes around it merge into 0 up to 2. A delete and
    // an insert that touch become one replace in either order: delete 2-3 with insert 2-4, then
    // insert 4-5 with delete 3-4. The two replaces that result stay apart although they touch.
    EXPECT_THAT(_normalform({{Tag::equal, 0, 1, 0, 1}, {Tag::insert, 1, 1, 1, 1}, {Tag::equal, 1, 2, 1, 2},
                             {Tag::delete_, 2, 3, 2, 2}, {Tag::insert, 3, 3, 2, 4}, {Tag::insert, 3, 3, 4, 5},
                             {Tag::delete_, 3, 4, 5, 5}}),
                ::testing::ElementsAre(Opcode{Tag::equal, 0, 2, 0, 2}, Opcode{Tag::replace, 2, 3, 2, 4},
                                       Opcode{Tag::replace, 3, 4, 4, 5}));
}

TEST(Abgleich, DeletionOverAParagraphEndIsOneSegmentWithALineBreak) {
    const Tokenstrom alt = tokenstrom(koerper({U"Alpha beta gamma.", U"Delta epsilon zeta."}));
    const Tokenstrom neu = tokenstrom(koerper({U"Alpha beta epsilon zeta."}));
    Markierung m(0);
    // The deleted words are the last of one old paragraph and the first of the next. The line
    // break inside the deleted text keeps that paragraph end visible, while the spaces around the
    // deletion stay with the equal text.
    opcodes_markieren(_verankerte_opcodes(alt, neu), alt, neu, m);
    EXPECT_THAT(m.von(0), ::testing::ElementsAre(Markiert{Segmentart::eq, U"Alpha beta "},
                                                 Markiert{Segmentart::del, U"gamma.\nDelta"},
                                                 Markiert{Segmentart::eq, U" epsilon zeta."}));
    EXPECT_TRUE(m.geaendert(0));
}

TEST(Abgleich, MarkingFromTheResultWithAMove) {
    engine::CompareResult r;
    auto absatz = [&](std::vector<engine::Segment> segs) {
        engine::DiffParagraph p;
        p.segments = std::move(segs);
        r.paragraphs.push_back(std::move(p));
    };
    absatz({{.op = "equal", .text = U"Alpha "}, {.op = "move_from", .text = U"Gamma "}, {.op = "equal", .text = U"Beta."}});
    absatz({{.op = "equal", .text = U"Delta "}, {.op = "move_to", .text = U"Gamma"}, {.op = "equal", .text = U" Epsilon."}});
    std::vector<Absatz> neu = koerper({U"Alpha Beta.", U"Delta Gamma Epsilon."});
    Absatz ueberschrift;
    ueberschrift.kind = Art::heading;
    ueberschrift.text = U"Titel";
    neu.insert(neu.begin(), ueberschrift);
    Markierung m(1);
    // The result has two paragraphs and the PDF three, because the heading has no counterpart in
    // the result. Its first paragraph must therefore land on PDF paragraph 1, not 0.
    const auto gefunden = _segmente_aus_ergebnis(&r, tokenstrom(neu, true), m);
    ASSERT_TRUE(gefunden);
    // Spaces may change sides: the result's "Gamma " loses its space to " Beta.", while at the
    // target "Gamma" gains the one that stood before "Epsilon.".
    EXPECT_THAT(m.von(1), ::testing::ElementsAre(Markiert{Segmentart::eq, U"Alpha "}, Markiert{Segmentart::movdel, U"Gamma"},
                                                 Markiert{Segmentart::eq, U" Beta."}));
    EXPECT_THAT(m.von(2), ::testing::ElementsAre(Markiert{Segmentart::eq, U"Delta "}, Markiert{Segmentart::mov, U"Gamma "},
                                                 Markiert{Segmentart::eq, U"Epsilon."}));
    EXPECT_TRUE(m.von(0).empty());  // headings are shown without marks
    EXPECT_THAT(gefunden->at(1), ::testing::ElementsAre(1));
    EXPECT_THAT(gefunden->at(2), ::testing::ElementsAre(2));
    // A result that does not fit the PDF's words gives no marking.
    Markierung leer(1);
    // On a misfit the return value is empty and the marking stays untouched, so a caller can go on
    // with another alignment without clearing it first.
    EXPECT_FALSE(_segmente_aus_ergebnis(&r, tokenstrom(koerper({U"ganz anderer Text hier"}), true), leer));
    EXPECT_TRUE(leer.segmente().empty());
}

TEST(Abgleich, DeletionAtTheEndOfAParagraphIsMarkedThere) {
    engine::CompareResult r;
    for (auto segs : std::vector<std::vector<engine::Segment>>{
             {{.op = "equal", .text = U"Due at the date."}, {.op = "delete", .text = U" Late payments bear interest."}},
             {{.op = "equal", .text = U"3. Term ends."}}}) {
        engine::DiffParagraph p;
        p.segments = std::move(segs);
        r.paragraphs.push_back(std::move(p));
    }
    Markierung m(0);
    // The deletion has no width in the new text and sits at word 4, which is both the end of
    // paragraph 0 and the start of paragraph 1. It has to stay with the paragraph it was deleted
    // from, or it would be shown before "3. Term ends.".
    ASSERT_TRUE(_segmente_aus_ergebnis(&r, tokenstrom(koerper({U"Due at the date.", U"3. Term ends."}), true), m));
    EXPECT_THAT(m.von(0), ::testing::ElementsAre(Markiert{Segmentart::eq, U"Due at the date. "},
                                                 Markiert{Segmentart::del, U"Late payments bear interest."}));
    EXPECT_THAT(m.von(1), ::testing::ElementsAre(Markiert{Segmentart::eq, U"3. Term ends."}));
}

TEST(Abgleich, RedlineOfShortTexts) {
    const layout::Text t = _redline_markup(U"7", U"8");
    // The plain space between the two runs keeps the struck 7 and the new 8 from reading as 78.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].text, "7");
    EXPECT_EQ(t[0].zeichen.farbe, reports::RED);
    EXPECT_EQ(t[0].zeichen.durchstrich, layout::Linie::einfach);
    EXPECT_EQ(t[1].text, " ");
    EXPECT_EQ(t[2].text, "8");
    EXPECT_EQ(t[2].zeichen.farbe, reports::BLUE);
    EXPECT_EQ(t[2].zeichen.unterstrich, layout::Linie::einfach);
    const layout::Text titel = _redline_markup(U"3. Mängel", U"3. Gewährleistung");
    std::string klar;
    for (const auto& s : titel) klar += s.text;
    EXPECT_EQ(klar, "3. Mängel Gewährleistung");
    // With nothing inserted after the struck words no separating space is added, so the joined
    // runs equal the old text exactly.
    klar.clear();
    for (const auto& s : _redline_markup(U"Text substitution via data", U"Text substitution")) klar += s.text;
    EXPECT_EQ(klar, "Text substitution via data");
}

TEST(Abgleich, FallbackNoticeInTwoLanguages) {
    EXPECT_THAT(rueckfall_hinweis("de"), ::testing::StartsWith("Die Kennzeichnung im Text"));
    // A language other than German gets the English notice.
    EXPECT_EQ(rueckfall_hinweis("fr"), rueckfall_hinweis("en"));
    EXPECT_THAT(rueckfall_hinweis("en"), ::testing::StartsWith("The marking in the text"));
}

}  // namespace
}  // namespace quarvel::faithful

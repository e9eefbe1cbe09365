/*
 * Exercises the steps that bring both versions into comparable paragraphs before they are
 * compared. An original paragraph that joins several revised ones is cut at their beginnings, and
 * each piece records which stretch of the source it came from, so that formats and runs can
 * follow. Further tests cover the outline marks that offer a cut when the wording does not match,
 * the checks for sequences dominated by tables or outlines, and the removal of page headers
 * against a PDF. Several cases also go through compare, to show that the preparation leaves no
 * false changes in the result.
 */
#include "quarvel/engine/vorabgleich.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/compare.hpp"
#include "tests/engine/invarianten.hpp"

namespace quarvel::engine {
namespace {

using Absaetze = std::vector<std::u32string>;

const std::u32string ZEHN = U"Der Mieter zahlt die Miete jeweils bis zum dritten Werktag.";
// This sentence and ZEHN have ten words each, unlike the seven words in total of the paragraph
// that is too short to split.
const std::u32string ZWOELF = U"Die Kaution beträgt drei Monatsmieten und wird getrennt angelegt verzinst.";

TEST(Vorabgleich, ShortParagraphsAreNeverSplit) {
    const auto g = _absatzgrenzen_angleichen({U"Eins zwei drei. Vier fünf sechs sieben."},
                                             {U"Eins zwei drei.", U"Vier fünf sechs sieben."}, {});
    // The revised paragraphs match the two halves exactly, so length alone keeps the paragraph
    // whole.
    EXPECT_EQ(g.geteilt, 0);
    EXPECT_EQ(g.paragraphs.size(), 1u);
}

TEST(Vorabgleich, JoinedParagraphIsCutWhereTheRevisedOnesBegin) {
    const std::u32string zusammen = ZEHN + U"  " + ZWOELF;
    const Absaetze alt{U"Vorab.", zusammen};
    const Absaetze neu{U"Vorab.", ZEHN, ZWOELF};
    const auto g = _absatzgrenzen_angleichen(alt, neu, {});
    // Counts original paragraphs that were cut, not the pieces: one paragraph became two here.
    EXPECT_EQ(g.geteilt, 1);
    EXPECT_EQ(g.paragraphs, (Absaetze{U"Vorab.", ZEHN, ZWOELF}));
    ASSERT_EQ(g.herkunft.size(), 3u);
    EXPECT_EQ(g.herkunft[1], (Herkunft{1, 0, ZEHN.size()}));
    // An entry holds the source paragraph, counted from zero, and a half-open character range.
    // ZEHN has 59 characters, so the pieces are 0 to 59 and 61 to 135; the two blanks between them
    // belong to neither.
    EXPECT_EQ(g.herkunft[2], (Herkunft{1, ZEHN.size() + 2, zusammen.size()}));

    // Through compare: the pieces keep the source format and their cut runs.
    RunFormat fett;
    fett.bold = true;
    ParaFormat stil;
    stil.style = "Vertrag";
    CompareInputs in;
    in.structure_reliable = true;
    in.old_formats = std::vector<ParaFormat>{ParaFormat{}, stil};
    in.new_formats = std::vector<ParaFormat>{ParaFormat{}, stil, stil};
    // The runs are those of the uncut paragraph, with the separating blanks at the end of the
    // first run. The bold run begins exactly where the second piece does, so it must end up on
    // that piece alone.
    in.old_runs = AbsatzLaeufe{
        std::nullopt, std::vector<std::pair<std::u32string, RunFormat>>{{ZEHN + U"  ", RunFormat{}}, {ZWOELF, fett}}};
    in.new_runs = AbsatzLaeufe{std::nullopt, std::vector<std::pair<std::u32string, RunFormat>>{{ZEHN, RunFormat{}}},
                               std::vector<std::pair<std::u32string, RunFormat>>{{ZWOELF, RunFormat{}}}};
    const auto r = compare(alt, neu, in);
    // The cut is not reported as a changed paragraph mark, and the word totals agree; the lost
    // bold is the one difference left.
    EXPECT_EQ(r.paragraph_marks, 0);
    EXPECT_EQ(r.words_total_old, r.words_total_new);
    ASSERT_EQ(r.changes.size(), 1u);
    EXPECT_EQ(r.changes[0].kind, "format");
    EXPECT_EQ(text::to_utf8(r.changes[0].new_text), "Fett entfernt");
    // Counted from one, unlike the source index in Herkunft: the third paragraph is the one
    // holding ZWOELF.
    EXPECT_EQ(r.changes[0].paragraph_index, 3);
    EXPECT_TRUE(testing::invarianten(alt, neu, r, CompareOptions{.case_sensitive = true}));
}

// Hundreds of revised items equal but for their numbers are compared as one pattern; the items
// whose numbers the original paragraph holds are compared themselves, so two joined items are
// cut exactly into those two.
TEST(Vorabgleich, JoinedItemsOfANumberedScheduleAreCutIntoTheirItems) {
    auto posten = [](int k) {
        return U"Item " + text::from_utf8(std::to_string(k)) +
               U": The Contractor shall deliver the goods to the site within thirty days of the order.";
    };
    Absaetze alt, neu;
    for (int k = 1; k <= 300; ++k) {
        neu.push_back(posten(k));
        // Item 8 is appended to the paragraph of item 7, so the original has 299 paragraphs
        // against 300 revised ones.
        if (k == 8)
            alt.back() += U" " + posten(k);
        else
            alt.push_back(posten(k));
    }
    const auto g = _absatzgrenzen_angleichen(alt, neu, {});
    EXPECT_EQ(g.geteilt, 1);
    // Equality with the whole revised list also proves that the other 298 items were left alone
    // and that the joining blank is gone.
    EXPECT_EQ(g.paragraphs, neu);
}

TEST(Vorabgleich, PartialMatchStaysWhole) {
    // The first half matches ZEHN word for word, but the rest resembles no revised paragraph. One
    // matching part does not justify a cut.
    const std::u32string zusammen = ZEHN + U" Ganz anderer Wortlaut folgt hier noch ohne jede Entsprechung irgendwo.";
    const auto g = _absatzgrenzen_angleichen({zusammen}, {ZEHN, ZWOELF}, {});
    EXPECT_EQ(g.geteilt, 0);
}

TEST(Vorabgleich, OutlineMarksCutWhenTheCoverFails) {
    const Absaetze neu{U"1. Der Mieter zahlt die Miete am dritten Werktag des Monats pünktlich.",
                       U"2. Die Kaution beträgt drei Monatsmieten und ist getrennt anzulegen."};
    const std::u32string alt =
        U"1. Der Mieter entrichtet den Zins spätestens zum Monatsende auf das Konto des Vermieters. "
        U"2. Die Kaution beträgt drei Monatsmieten, zahlbar in drei gleichen Raten.";
    const auto g = _absatzgrenzen_angleichen({alt}, neu, {});
    ASSERT_EQ(g.geteilt, 1);
    ASSERT_EQ(g.paragraphs.size(), 2u);
    // The wording after each mark differs from the revised text, so the cut rests on "2." standing
    // at the start of a revised paragraph and inside the original.
    EXPECT_TRUE(text::starts_with(g.paragraphs[1], U"2. Die Kaution"));
    // The expectation is false for "iv)" alone: a single letter or a short number is a mark, a
    // roman numeral of several letters is not. The view makes the comparison go by characters
    // instead of by pointer.
    for (const char32_t* marke : {U"12:", U"(3)", U"b)", U"(b)", U"b.", U"iv)"})
        EXPECT_EQ(_ist_gliederungsmarke_wort(marke), std::u32string_view(marke) != U"iv)") << text::to_utf8(marke);
    // Near misses: too many digits, two letters, a bare letter, a comma as closing sign and a
    // bracket left open.
    for (const char32_t* wort : {U"1234.", U"ab)", U"a", U"i", U"a,", U"(a"})
        EXPECT_FALSE(_ist_gliederungsmarke_wort(wort)) << text::to_utf8(wort);
}

// The article "a" (and the pronoun "I") inside a sentence is no place where a paragraph
// begins, even when a revised paragraph starts with the words that follow it: the original
// paragraph stays whole and nothing of it is shown deleted.
TEST(Vorabgleich, SingleLetterWordsAreNoOutlineMarks) {
    const Absaetze alt{U"The tenant pays the rent on time and provides a deposit of three months with the bank "
                       U"he chooses."};
    const Absaetze neu{U"Each tenant settles all charges punctually and provides a deposit of three months with the "
                       U"bank he chooses.",
                       U"A deposit of three months with the bank is returned at the end."};
    EXPECT_EQ(_absatzgrenzen_angleichen(alt, neu, {}).geteilt, 0);
    const auto r = compare(alt, neu);
    EXPECT_TRUE(testing::invarianten(alt, neu, r));
    // Only deletions are checked, since the second revised paragraph brings in a "deposit" of its
    // own that may well be shown as inserted.
    for (const auto& p : r.paragraphs)
        for (const auto& s : p.segments)
            EXPECT_FALSE(s.op == "delete" && text::contains(s.text, U"deposit")) << text::to_utf8(s.text);
}

TEST(Vorabgleich, StructureTests) {
    Absaetze register_;
    for (int k = 0; k < 10; ++k) register_.push_back(U"Nr " + std::u32string(1, U'0' + k) + U"\tMiete\t100");
    EXPECT_TRUE(_tabellendominante_folge(register_));
    register_.push_back(std::u32string(400, U'x'));
    // Ten of eleven paragraphs are still table rows, but they hold 140 characters against the 400
    // of the new one, so a majority of paragraphs is not enough.
    EXPECT_FALSE(_tabellendominante_folge(register_));

    Absaetze gliederung{U"a) eins", U"b) zwei", U"c) drei", U"d) vier", U"e) fünf", U"f) sechs", U"Text", U"Mehr"};
    EXPECT_TRUE(_gliederungsdominante_folge(gliederung));
    gliederung[0] = U"1.1 Scope";
    // "1.1" does not count as a mark here, which leaves five marked paragraphs of eight. Six of
    // eight suffice, as the cases before and after show.
    EXPECT_FALSE(_gliederungsdominante_folge(gliederung));
    gliederung[0] = U"  § 3 Zweck";
    EXPECT_TRUE(_gliederungsdominante_folge(gliederung));
    gliederung[0] = U"Erstens: dies";
    EXPECT_TRUE(_gliederungsdominante_folge(gliederung));
    // The first paragraph decides (five others are marked): the usual marks are recognised by
    // hand, their near misses still go to the full pattern.
    const std::vector<std::pair<std::u32string, bool>> erste{
        {U"(3) Rent", true},      {U"12. Rent", true},   {U"§ 12 Title", true},    {U"§§ 3: x", true},
        {U"ii) x", true},         {U"Iv. x", true},      {U"Zwölftens: x", true},  {U"(3)Rent", false},
        {U"3.5 Million", false},  {U"(1234) x", false},  {U"§ 1234 x", false},     {U"The x", false},
        {U"Erstens, dies", false}, {U"a.m. x", false},   {U"Vivid. x", false},
    };
    // These rules are wider than those of _ist_gliederungsmarke_wort: "ii)" counts here although
    // "iv)" is refused there. A blank must follow the mark, so "(3)Rent" fails.
    for (const auto& [erster, markiert] : erste) {
        gliederung[0] = erster;
        EXPECT_EQ(_gliederungsdominante_folge(gliederung), markiert) << text::to_utf8(erster);
    }
}

TEST(Vorabgleich, PageFurnitureLeavesOnlyAgainstAPdf) {
    ParaFormat kopf;
    kopf.nebenteil = "kopf";
    ParaFormat pdf;
    pdf.quelle = "pdf";
    const Absaetze alt{U"Kanzlei Muster – Entwurf", U"Der Vertrag beginnt heute.", U"Er endet morgen."};
    const Absaetze neu{U"Der Vertrag beginnt heute.", U"Er endet morgen."};
    CompareInputs in;
    in.old_formats = std::vector<ParaFormat>{kopf, {}, {}};
    in.new_formats = std::vector<ParaFormat>{pdf, pdf};
    const auto r = compare(alt, neu, in);
    EXPECT_TRUE(r.changes.empty());
    // Four words and three: the header is left out of the total as well as out of the changes.
    EXPECT_EQ(r.words_total_old, 7);

    // The old formats still mark the header, but the revised side no longer says it comes from a
    // PDF, so the header is compared like other text.
    in.new_formats = std::vector<ParaFormat>{{}, {}};
    EXPECT_FALSE(compare(alt, neu, in).changes.empty());

    Absaetze p = alt;
    std::optional<std::vector<ParaFormat>> f = std::vector<ParaFormat>{kopf, {}, {}};
    std::optional<AbsatzLaeufe> laeufe = AbsatzLaeufe(2);  // not as many as paragraphs: left alone
    _ohne_nebenteile(p, f, laeufe);
    EXPECT_EQ(p.size(), 2u);
    EXPECT_EQ(f->size(), 2u);
    // Paragraphs and formats went from three to two together, while the runs had two entries from
    // the start, so here the same size means that nothing was removed.
    EXPECT_EQ(laeufe->size(), 2u);
}

}  // namespace
}  // namespace quarvel::engine

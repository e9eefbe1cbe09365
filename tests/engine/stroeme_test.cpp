#include <gtest/gtest.h>

#include <algorithm>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "quarvel/engine/wortstrom.hpp"
#include "quarvel/engine/zweistufenstrom.hpp"

namespace quarvel::engine {
namespace {

std::vector<std::string> absaetze(const Tokenstrom& s) {
    auto p = _stream_to_paragraphs(s);
    _coalesce(p);
    std::vector<std::string> out;
    for (const auto& a : p) {
        std::string t = a.break_op + ":";
        for (const auto& seg : a.segments)
            t += (seg.op == "equal" ? "" : seg.op == "insert" ? "+" : "-") + text::to_utf8(seg.text) + "|";
        out.push_back(t);
    }
    return out;
}

// Blank lines of one version alone stay where it has them, between the equal paragraphs around.
TEST(Zweistufenstrom, EqualParagraphsAndBlankLines) {
    const std::vector<std::u32string> a{U"Absatz A bleibt.", U"", U"", U"", U"Absatz B bleibt."};
    const std::vector<std::u32string> b{U"Absatz A bleibt.", U"", U"Absatz B bleibt."};
    EXPECT_EQ(absaetze(_two_stage_stream(a, b, {})),
              (std::vector<std::string>{"equal:Absatz A bleibt.|", "equal:", "delete:", "delete:",
                                        "equal:Absatz B bleibt.|"}));
    EXPECT_EQ(absaetze(_two_stage_stream(b, b, {})),
              (std::vector<std::string>{"equal:Absatz A bleibt.|", "equal:", "equal:Absatz B bleibt.|"}));
}

TEST(Zweistufenstrom, InsertedParagraphAndCaseSensitivePairs) {
    const std::vector<std::u32string> a{U"Eins zwei drei.", U"Vier fünf sechs."};
    const std::vector<std::u32string> b{U"Eins zwei drei.", U"Ganz neu.", U"VIER fünf sechs."};
    EXPECT_EQ(absaetze(_two_stage_stream(a, b, {})),
              (std::vector<std::string>{"equal:Eins zwei drei.|", "insert:+Ganz neu.|", "equal:VIER fünf sechs.|"}));
    CompareOptions cs;
    cs.case_sensitive = true;
    EXPECT_EQ(absaetze(_two_stage_stream(a, b, cs))[2], "equal:-Vier|+VIER| fünf sechs.|");
}

// Entries with recurring lines: the unique date lines anchor every entry to its counterpart,
// so splitting one entry does not shift the others.
TEST(Zweistufenstrom, UniqueParagraphsAnchor) {
    std::vector<std::u32string> a, b;
    for (int k = 1; k <= 6; ++k) {
        const std::u32string datum = U"Nachricht vom " + text::from_utf8(std::to_string(k)) + U". März";
        a.insert(a.end(), {datum, U"Von: Kanzlei", U"Betreff: Vertrag"});
        b.insert(b.end(), {datum, U"Von: Kanzlei", U"Betreff: Vertrag"});
    }
    b.insert(b.begin() + 4, U"Kanzlei");
    const auto ops = _absatzanker_opcodes(a, b);
    std::size_t gleich = 0;
    for (const auto& op : ops)
        if (op.tag == Tag::equal) gleich += op.i2 - op.i1;
    EXPECT_EQ(gleich, a.size());
}

// A paragraph moved from below a run of short and empty paragraphs (the labels and empty values
// of a form table) to just before it, from right below or past another paragraph: the form stays
// in place and the paragraph is the one that moved, also where its anchor alone keeps the order.
TEST(Zweistufenstrom, AParagraphMovedAcrossShortParagraphsIsTheOneThatMoved) {
    const std::u32string vor = U"The opening clause stays where it was.", bleibt = U"This clause stays right after the form.",
                         wandert = U"This clause moves to just before the form.", ende = U"The closing clause stays too.";
    const std::vector<std::u32string> form{U"Name", U"", U"Company", U"", U"Mailing Address", U""};
    const auto mit_form = [&](std::u32string erst, std::vector<std::u32string> danach) {
        std::vector<std::u32string> v{vor};
        if (!erst.empty()) v.push_back(erst);
        v.insert(v.end(), form.begin(), form.end());
        v.insert(v.end(), danach.begin(), danach.end());
        v.push_back(ende);
        return v;
    };
    const std::vector<std::u32string> b = mit_form(wandert, {bleibt});
    for (const auto& a : {mit_form({}, {bleibt, wandert}), mit_form({}, {wandert, bleibt})}) {
        const auto p = absaetze(_two_stage_stream(a, b, {}));
        std::vector<std::string> neu;
        for (const auto& t : p)
            if (t.rfind("delete:", 0) != 0) neu.push_back(t);
        EXPECT_EQ(neu, (std::vector<std::string>{"equal:" + text::to_utf8(vor) + "|", "insert:+" + text::to_utf8(wandert) + "|",
                                                 "equal:Name|", "equal:", "equal:Company|", "equal:",
                                                 "equal:Mailing Address|", "equal:", "equal:" + text::to_utf8(bleibt) + "|",
                                                 "equal:" + text::to_utf8(ende) + "|"}))
            << text::to_utf8(a[7]);
    }
}

// A long paragraph moved past a short heading, with as many paragraphs alike either way: the long
// one is what moved (it shows as one move), the heading stays, also where the heading's old place
// is taken by another paragraph.
TEST(Zweistufenstrom, OnATieTheLongParagraphIsWhatMovedPastAShortOne) {
    const std::u32string p0 = U"The opening clause stays where it was in both versions.",
                         lang = U"Service volume review information report court of the parties.",
                         kopf = U"Claim Year", weg = U"Period premises month data goods volume audit defect.",
                         neu = U"Goods service confidential repair record guarantee customer liability.";
    const std::vector<std::u32string> b{p0, kopf, lang};
    for (const auto& [a, b_] : std::vector<std::pair<std::vector<std::u32string>, std::vector<std::u32string>>>{
             {{p0, lang, kopf, weg}, b}, {{p0, lang, kopf}, {p0, kopf, lang, neu}}}) {
        const auto ops = _absatzanker_opcodes(a, b_);
        std::vector<std::string> gleich;
        for (const auto& op : ops)
            if (op.tag == Tag::equal)
                for (std::size_t i = op.i1; i < op.i2; ++i) gleich.push_back(text::to_utf8(a[i]));
        EXPECT_EQ(gleich, (std::vector<std::string>{text::to_utf8(p0), "Claim Year"})) << a.size();
    }
}

// A paragraph moved to the end while one worded much like it takes its place: the moved one is
// deleted and inserted whole (for the move detection), not paired with its look-alike.
TEST(Zweistufenstrom, AParagraphMovedElsewhereIsNoRewordingOfItsLookAlike) {
    const auto satz = [](const char* n, const char* was) {
        return text::from_utf8(std::string("Paragraph ") + n + " holds the " + was + " of the goods under this agreement.");
    };
    const std::u32string p1 = satz("1", "party"), p2 = satz("2", "price"), wandert = satz("3", "notice"),
                         neu = satz("7", "invoice"), p4 = satz("4", "term"), p5 = satz("5", "payment");
    const auto p = absaetze(_two_stage_stream({p1, p2, wandert, p4, p5}, {p1, p2, neu, p4, p5, wandert}, {}));
    ASSERT_EQ(p.size(), 7u);
    EXPECT_EQ(p[2], "delete:-" + text::to_utf8(wandert) + "|");
    EXPECT_EQ(p[3], "insert:+" + text::to_utf8(neu) + "|");
    EXPECT_EQ(p[6], "insert:+" + text::to_utf8(wandert) + "|");
}

// A paragraph moved away from right after a table whose last label was renamed: the empty value
// cell before it stays in its cell, on both sides, instead of coming back deleted with the moved
// paragraph and inserted after the table.
TEST(Zweistufenstrom, TheEmptyCellBeforeAParagraphMovedAwayStaysInItsCell) {
    const std::u32string wandert = U"Paragraph 1 holds the party of the goods under this agreement.",
                         bleibt = U"Paragraph 2 holds the price of the goods under this agreement.";
    const std::vector<std::u32string> a{U"Email", U"", U"Position", U"", wandert, U"", U"", bleibt};
    const std::vector<std::u32string> b{U"Email", U"", U"Role", U"", U"", U"", bleibt, wandert};
    const Zellpaare zellen{{1, 2, 3, 4, 0, 0, 0, 0}, {1, 2, 3, 4, 0, 0, 0, 0}};
    const auto p = absaetze(_two_stage_stream(a, b, {}, nullptr, nullptr, nullptr, false, &zellen));
    ASSERT_EQ(p.size(), 9u);
    EXPECT_EQ(p[2], "equal:-Position|+Role|");
    EXPECT_EQ(p[3], "equal:");
    EXPECT_EQ(p[4].substr(0, 7), "delete:");
    EXPECT_EQ(p[5], "equal:");
    EXPECT_EQ(p[6], "equal:");
}

TEST(Wortstrom, StructureOfTheRevisedVersion) {
    const std::vector<std::u32string> a{U"Eins zwei drei vier.", U"Fünf sechs sieben."};
    const std::vector<std::u32string> b{U"", U"", U"Eins zwei", U"drei vier. Fünf sechs sieben."};
    EXPECT_EQ(
        absaetze(_word_level_stream(a, b, {})),
        (std::vector<std::string>{"equal:", "equal:", "equal:Eins zwei|", "equal:drei vier. Fünf sechs sieben.|"}));
}

TEST(Wortstrom, DeletedParagraphKeepsItsMark) {
    const std::vector<std::u32string> a{U"Bleibt hier.", U"Fällt ganz weg.", U"Bleibt auch."};
    const std::vector<std::u32string> b{U"Bleibt hier. Bleibt auch."};
    EXPECT_EQ(absaetze(_word_level_stream(a, b, {})),
              (std::vector<std::string>{"delete:Bleibt hier.|- |+ |-Fällt ganz weg.|", "equal:Bleibt auch.|"}));
}

TEST(Wortstrom, ShortDeletionAcrossParagraphsGetsABlank) {
    const std::vector<std::u32string> a{U"Punkt eins Seite 4", U"5 weiter im Text"};
    const std::vector<std::u32string> b{U"Punkt eins weiter im Text"};
    EXPECT_EQ(absaetze(_word_level_stream(a, b, {})),
              (std::vector<std::string>{"equal:Punkt eins |-Seite 4 5 |weiter im Text|"}));
}

// The original's words as the result shows them: unchanged and deleted text, each paragraph mark
// the original has (unchanged or deleted) ending a line.
std::vector<std::u32string> alte_woerter(const Tokenstrom& s) {
    std::u32string alt;
    for (const auto& a : _stream_to_paragraphs(s)) {
        for (const auto& seg : a.segments)
            if (seg.op == "equal" || seg.op == "delete") alt += seg.text;
        if (a.break_op != "insert") alt += U"\n";
    }
    return text::split(alt);
}

// An old paragraph end at the edge of a change: the two old words beside it must not run
// together on the old side.
TEST(Wortstrom, OldWordsStayApartAtEveryEdgeOfAChange) {
    struct Fall {
        std::vector<std::u32string> alt, neu;
    };
    const std::vector<Fall> faelle = {
        {{U"This is covered by", U"the licence today."}, {U"This is covered the licence today."}},
        {{U"Alpha beta gamma", U"delta epsilon zeta"}, {U"Alpha beta gamma epsilon zeta"}},
        {{U"Alpha beta gamma", U"delta epsilon zeta"}, {U"Alpha beta gamma new words here delta epsilon zeta"}},
        {{U"Alpha beta gamma", U"delta epsilon zeta"}, {U"Alpha beta other epsilon zeta"}},
        {{U"This is free software.  This", U"General Public License applies to most", U"software."},
         {U"This is free software. A rewritten sentence follows here."}},
    };
    for (const Fall& f : faelle) {
        std::u32string alt;
        for (const auto& p : f.alt) alt += p + U"\n";
        EXPECT_EQ(alte_woerter(_word_level_stream(f.alt, f.neu, {})), text::split(alt)) << text::to_utf8(alt);
    }
}

TEST(Ergebnisabsaetze, StreamToParagraphs) {
    EXPECT_TRUE(_stream_to_paragraphs({}).empty());
    const Tokenstrom s{{Tag::equal, U"a"}, {Tag::insert, std::u32string(1, PARA_BREAK)}, {Tag::delete_, U"b"}};
    const auto p = _stream_to_paragraphs(s);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].break_op, "insert");
    EXPECT_EQ(p[1].break_op, "equal");
    EXPECT_EQ(p[1].segments[0].op, "delete");
}

TEST(Ergebnisabsaetze, Coalesce) {
    auto seg = [](std::string op, std::u32string t, int move = 0) {
        Segment s;
        s.op = std::move(op);
        s.text = std::move(t);
        s.move_id = move;
        return s;
    };
    std::vector<DiffParagraph> p(4);
    p[0].segments = {seg("insert", U"a"), seg("equal", U" "), seg("insert", U"b")};
    p[1].segments = {seg("delete", U"a"), seg("equal", U" "), seg("insert", U"b")};
    p[2].segments = {seg("move_to", U"a", 1), seg("equal", U" "), seg("move_to", U"b", 2)};
    p[3].segments = {seg("delete", U"a"), seg("equal", U" "), seg("delete", U"b")};
    _coalesce(p);
    ASSERT_EQ(p[0].segments.size(), 1u);
    EXPECT_EQ(p[0].segments[0].text, U"a b");
    EXPECT_EQ(p[1].segments.size(), 3u);
    EXPECT_EQ(p[2].segments.size(), 3u);
    EXPECT_EQ(p[2].segments[1].op, "move_to");
    // Between deletions the blank stays in the revised wording.
    EXPECT_EQ(p[3].segments.size(), 3u);
    EXPECT_EQ(p[3].plain_new(), U" ");

    std::vector<DiffParagraph> marken(3);
    marken[0].break_op = "insert";
    marken[0].segments = {seg("equal", U"  ")};
    marken[1].break_op = "insert";
    marken[1].segments = {seg("insert", U"Text")};
    _suppress_blank_line_marks(marken);
    EXPECT_TRUE(marken[0].suppress_break_mark);
    EXPECT_FALSE(marken[1].suppress_break_mark);
    _suppress_ocr_break_marks(marken);
    EXPECT_TRUE(marken[1].suppress_break_mark);
    EXPECT_FALSE(marken[2].suppress_break_mark);
}

}  // namespace
}  // namespace quarvel::engine

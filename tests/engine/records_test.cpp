/*
 * Checks the result records of a comparison and what is derived from them: paragraph wordings,
 * percentages, the test for identical texts, the bar colour, and the hook for progress and
 * cancellation. The records are filled by hand and no comparison runs. Derived values follow the
 * current fields, so the tests change a field and ask again.
 */
#include "quarvel/engine/records.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

namespace quarvel::engine {
namespace {

Segment seg(std::string op, std::u32string text) {
    Segment s;
    s.op = std::move(op);
    s.text = std::move(text);
    return s;
}

TEST(Records, ParagraphWordings) {
    DiffParagraph p;
    p.segments = {seg("equal", U"Der "), seg("delete", U"alte"), seg("insert", U"neue"), seg("move_from", U" A"),
                  seg("move_to", U" B")};
    // Text moved away belongs to the old wording and text moved here to the new one, just like
    // deletions and insertions.
    EXPECT_EQ(p.plain_old(), U"Der alte A");
    EXPECT_EQ(p.plain_new(), U"Der neue B");
    EXPECT_TRUE(p.has_changes());
    DiffParagraph q;
    q.segments = {seg("equal", U"x")};
    EXPECT_FALSE(q.has_changes());
    // A changed paragraph break counts as a change even when the text is the same.
    q.break_op = "delete";
    EXPECT_TRUE(q.has_changes());
}

TEST(Records, DerivedPercentages) {
    // With no words at all the totals are 0, and the figures must fall back to fixed values
    // instead of dividing by them.
    CompareResult leer;
    EXPECT_EQ(leer.similarity(), 100.0);
    EXPECT_EQ(leer.bestand_unveraendert(), 100.0);
    EXPECT_EQ(leer.neuer_umfang(), 0.0);

    CompareResult r;
    r.words_total_old = 10;
    r.words_total_new = 30;
    r.words_inserted = 30;
    r.words_deleted = 10;
    EXPECT_EQ(r.neuer_umfang(), 100.0);
    EXPECT_EQ(r.bestand_unveraendert(), 0.0);
    EXPECT_EQ(r.similarity(), 0.0);
    // 45 of 30 new words would give 150 percent, and 55 changed words out of 40 a negative
    // similarity.
    r.words_inserted = 45;  // more than the totals: clamped
    EXPECT_EQ(r.neuer_umfang(), 100.0);
    EXPECT_EQ(r.similarity(), 0.0);

    // A writer overwrites the counts with visible ones; the figures keep the measured counts.
    r.gemessen_inserted = 3;
    r.gemessen_deleted = 1;
    r.words_inserted = 99;
    r.words_deleted = 99;
    // Similarity takes both sides together: 3 + 1 changed words of 10 + 30 leave 90 percent. The
    // other two look at one side each: 1 of 10 old words deleted, 3 of 30 new words inserted.
    EXPECT_DOUBLE_EQ(r.similarity(), 90.0);
    EXPECT_DOUBLE_EQ(r.bestand_unveraendert(), 90.0);
    EXPECT_DOUBLE_EQ(r.neuer_umfang(), 10.0);
}

TEST(Records, IdenticalAndNumberingCount) {
    CompareResult r;
    DiffParagraph p;
    // Changes made only of white space, or of no text, leave the texts identical; the later
    // deletion with a visible letter does not.
    p.segments = {seg("equal", U"Text"), seg("insert", U" \u2029\t"), seg("delete", U"")};
    r.paragraphs = {p};
    EXPECT_TRUE(r.identical());
    r.paragraphs[0].segments.push_back(seg("delete", U" x"));
    EXPECT_FALSE(r.identical());
    r.paragraphs[0].segments.pop_back();
    // A pure format change leaves every segment equal but has a record.
    r.changes.push_back({.number = 1, .kind = "format"});
    r.changes.push_back({.number = 2, .kind = "numbering"});
    EXPECT_FALSE(r.identical());
    EXPECT_EQ(r.numbering_changes(), 1);
}

TEST(Records, BarColourOfAParagraph) {
    struct Fall {
        std::vector<Segment> segments;
        std::string break_op;
        bool suppress;
        std::optional<std::string> colour;
    };
    // The first two rows differ only in the suppressed break mark, which hides the deleted break.
    // A move outranks an insertion, but a move without text is ignored. Insertion and deletion
    // together give a colour of their own, even if one of them is only the break.
    const std::vector<Fall> faelle = {
        {{seg("equal", U"a")}, "delete", true, std::nullopt},
        {{seg("equal", U"a")}, "delete", false, "C00000"},
        {{seg("insert", U"a"), seg("move_to", U"b")}, "equal", false, "1E7A3C"},
        {{seg("insert", U"a"), seg("move_from", U"")}, "equal", false, "0050B3"},
        {{seg("insert", U" "), seg("delete", U"b")}, "equal", false, "10233D"},
        {{seg("equal", U"a")}, "insert", false, "0050B3"},
        {{seg("delete", U"a")}, "insert", false, "10233D"},
    };
    for (std::size_t k = 0; k < faelle.size(); ++k) {
        DiffParagraph p;
        p.segments = faelle[k].segments;
        p.break_op = faelle[k].break_op;
        p.suppress_break_mark = faelle[k].suppress;
        EXPECT_EQ(balkenfarbe(p), faelle[k].colour) << k;
    }
    DiffParagraph p;
    p.segments = {seg("equal", U"a")};
    // The marks are added one after another and never cleared, so each new colour proves its rank:
    // style over format, numbering over style.
    p.segments[0].fmt_changed = true;
    EXPECT_EQ(balkenfarbe(p), "7030A0");
    p.style_changed = std::pair<std::string, std::string>{"Standard", "Titel"};
    EXPECT_EQ(balkenfarbe(p), "7A4A21");
    p.numbering_changed = true;
    EXPECT_EQ(balkenfarbe(p), "C55A11");
}

TEST(Records, CancellationPassesOrdinaryGuards) {
    std::vector<std::string> reports;
    Ablauf ablauf{[&](std::string_view phase, long done, long total) {
                      reports.push_back(std::string(phase) + " " + std::to_string(done) + "/" + std::to_string(total));
                  },
                  nullptr};
    ablauf.takt("vergleich", 0, 64);
    EXPECT_EQ(reports, std::vector<std::string>{"vergleich 0/64"});

    int polls = 0;
    // The second poll asks for cancellation: pruefe() makes the first, takt() the second, even
    // though no progress callback is set.
    Ablauf abbruch{nullptr, [&] { return ++polls >= 2; }};
    abbruch.pruefe();
    bool swallowed = false;
    try {
        try {
            abbruch.takt("formate", 0, 1);
        } catch (const std::exception&) {
            // Must stay unreached: a general handler for std::exception may not catch the
            // cancellation, or such a guard along the way would let the comparison run on.
            swallowed = true;
        }
        FAIL() << "cancellation not raised";
    } catch (const CompareAbgebrochen& e) {
        EXPECT_STREQ(e.what(), "Der Vergleich wurde abgebrochen.");
    }
    EXPECT_FALSE(swallowed);
    EXPECT_EQ(polls, 2);
}

}  // namespace
}  // namespace quarvel::engine

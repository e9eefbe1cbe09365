/*
 * Checks how changes are found again as words on the pages of a PDF. The compared paragraphs are
 * first turned into change items, each with its old and new wording and the words around it.
 * _locate then searches the page maps for an item, with or without an index, and records the words
 * it has taken in a list that the caller passes from call to call. Finally the items receive the
 * numbers of the change list. The tests take these steps one by one, with small pages and items
 * made by hand.
 */
#include "quarvel/reports/pdf_verortung.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "tests/reports/docx_pruefung.hpp"

namespace quarvel::reports {
namespace {

using engine::CompareResult;
using pruefung::par;
using pruefung::seg;

// A page of words in one line, each 10 pt wide (the last word of the line marked as such).
Seitenkarte_pdf seite(const std::u32string& t) {
    std::vector<reading::PdfWort> w;
    double x = 0;
    for (const auto& s : text::split(t)) {
        // A word is 10 pt wide and followed by a gap of 2 pt, so the second one starts at x = 12;
        // all share the same height.
        w.push_back({s, x, x + 10, 100, 110});
        x += 12;
    }
    // The check for an empty list is needed because back() on an empty vector is undefined.
    if (!w.empty()) w.back().zeilenende = true;
    return _page_charmap(std::move(w));
}

// Turns the indices of a hit back into words, so that the expectations stay readable.
std::vector<std::u32string> woerter(const Seitenkarte_pdf& s, const std::vector<std::size_t>& i) {
    std::vector<std::u32string> aus;
    for (std::size_t k : i) aus.push_back(s.woerter[k].text);
    return aus;
}

TEST(Verortung, ChangeItems) {
    CompareResult r;
    r.paragraphs = {
        // Two insertions with one kept word between them: one replacement of that word.
        par({seg("equal", U"one two "), seg("insert", U"A "), seg("equal", U"x "), seg("insert", U"B "),
             seg("equal", U"end"), seg("equal", std::u32string(1, engine::PARA_BREAK))}),
        // A deletion next to a move, one kept word between them: not merged.
        par({seg("delete", U"gone "), seg("equal", U"y "), seg("move_from", U"away")}),
        par({seg("move_to", U"here now")}),
    };
    const auto items = _collect_change_items(r);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].kind, "replace");
    EXPECT_EQ(items[0].old, U"x");
    // The kept word stands in both versions: the old side is "x" alone, the new side has it
    // between the two insertions.
    EXPECT_EQ(items[0].neu, U"A x B");
    EXPECT_EQ(items[0].ctx_before, (std::vector<std::u32string>{U"one", U"two"}));
    // The paragraph break after "end" does not become part of the context.
    EXPECT_EQ(items[0].ctx_after, U"end");
    EXPECT_EQ(items[1].kind, "delete");
    EXPECT_TRUE(items[1].ctx_before.empty());
    EXPECT_EQ(items[1].ctx_after, U"y");
    EXPECT_EQ(items[2].kind, "move_from");
    // The deleted "gone" is left out of the context, since the new version does not contain it and
    // a search there could not match it.
    EXPECT_EQ(items[2].ctx_before, (std::vector<std::u32string>{U"y"}));
    EXPECT_FALSE(items[2].ctx_after);
    EXPECT_EQ(items[3].kind, "move_to");
    // Paragraphs are counted from 1, so the third one has index 3.
    EXPECT_EQ(items[3].par_index, 3);
}

TEST(Verortung, Location) {
    struct Fall {
        const char* name;
        std::u32string seite;
        std::vector<std::u32string> ctx;
        std::optional<std::u32string> after;
        std::vector<std::u32string> neu;
        std::vector<std::u32string> erwartet;  // empty: not located
    };
    // Without context a hit depends on length: "but" with three characters is found, "ab" with two
    // is not. An item without new words is a deletion and is pinned to the last word before it, or
    // to the word after it if none comes before. With neither there is nothing to search for.
    const std::vector<Fall> faelle = {
        {"context picks the right one", U"the cat sat and the dog sat", {U"and", U"the"}, U"sat", {U"dog"}, {U"dog"}},
        {"glued dash still found", U"a well-known fact", {U"a"}, U"fact", {U"well", U"-known"}, {U"well-known"}},
        {"bare target of three characters", U"nothing but words", {}, std::nullopt, {U"but", U"words"}, {U"but", U"words"}},
        {"one short word alone is lost", U"xy ab cd", {}, std::nullopt, {U"ab"}, {}},
        {"deletion anchored on the context", U"keep this here", {U"keep", U"this"}, U"here", {}, {U"this"}},
        {"deletion at the start anchored after it", U"first second", {}, U"first", {}, {U"first"}},
        {"whole paragraph deleted is lost", U"anything", {}, std::nullopt, {}, {}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::vector<Seitenkarte_pdf> seiten{seite(f.seite)};
        const Seitenindex index = _seitenindex(seiten);
        AenderungsItem item;
        item.ctx_before = f.ctx;
        item.ctx_after = f.after;
        item.new_words = f.neu;
        // Each case runs without and with the index and must give the same result. The cast is
        // needed because a braced list of nullptr and a pointer has no common type to deduce.
        for (const Seitenindex* mit : {static_cast<const Seitenindex*>(nullptr), &index}) {
            // A new record for each run; with a shared one the second search would find its words
            // already taken.
            std::vector<std::set<std::size_t>> benutzt;
            const auto fund = _locate(seiten, item, benutzt, mit);
            if (f.erwartet.empty()) {
                EXPECT_FALSE(fund);
                continue;
            }
            ASSERT_TRUE(fund);
            // The flag tells a hit on context words from a hit on the new wording itself.
            EXPECT_EQ(fund->anker, f.neu.empty());
            EXPECT_EQ(woerter(seiten[0], fund->woerter), f.erwartet);
        }
    }
}

// The comparison reads a word divided at a line end as one word; the page still shows the
// hyphen. A hyphen inside a line stays part of the word.
TEST(Verortung, WordDividedAtTheLineEnd) {
    // The last field marks the end of a line. It is set for "manufac-" but not for "off-", and
    // only the first is joined with the word after it.
    const std::vector<Seitenkarte_pdf> seiten{_page_charmap({{U"manufac-", 0, 40, 0, 10, true},
                                                             {U"turing", 0, 30, 12, 22, true},
                                                             {U"off-", 40, 60, 12, 22, false},
                                                             {U"chip", 62, 80, 12, 22, true}})};
    AenderungsItem item;
    item.new_words = {U"manufacturing"};
    std::vector<std::set<std::size_t>> benutzt;
    const auto fund = _locate(seiten, item, benutzt);
    ASSERT_TRUE(fund);
    EXPECT_EQ(woerter(seiten[0], fund->woerter), (std::vector<std::u32string>{U"manufac-", U"turing"}));
    item.new_words = {U"offchip"};
    // The record holds just the words of the first hit, so the miss is due to the hyphen and not
    // to words already taken.
    EXPECT_FALSE(_locate(seiten, item, benutzt));
}

TEST(Verortung, UsedWordsAreNotMarkedTwiceAndPagesGoInOrder) {
    std::vector<Seitenkarte_pdf> seiten{seite(U"no match here"), seite(U"x total y x total y"), seite(U"total")};
    const Seitenindex index = _seitenindex(seiten);
    AenderungsItem item;
    item.new_words = {U"total"};
    // Shared by the four searches below, so their order matters: the first two use up both places
    // on the second page, the third moves on to the last page and the fourth finds nothing left.
    std::vector<std::set<std::size_t>> benutzt;
    const auto a = _locate(seiten, item, benutzt, &index);
    const auto b = _locate(seiten, item, benutzt, &index);
    // Searching without the index has to respect the same record.
    const auto c = _locate(seiten, item, benutzt);
    const auto e = _locate(seiten, item, benutzt, &index);
    ASSERT_TRUE(a && b);
    // Pages are counted from 0, so this is the second one.
    EXPECT_EQ(a->seite, 1);
    EXPECT_EQ(a->woerter, std::vector<std::size_t>{1});
    EXPECT_EQ(b->woerter, std::vector<std::size_t>{4});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->seite, 2);
    EXPECT_FALSE(e);
}

TEST(Verortung, Numbering) {
    CompareResult r;
    engine::ChangeRecord ins;
    ins.number = 1;
    ins.kind = "ins";
    ins.new_text = U"brand new";
    ins.paragraph_index = 2;
    // Copied from the insertion, so both lie in paragraph 2 and only the kind and the wording can
    // tell them apart.
    engine::ChangeRecord del = ins;
    del.number = 2;
    del.kind = "del";
    del.new_text.clear();
    del.old_text = U"old words";
    engine::ChangeRecord move;
    move.number = 3;
    move.kind = "move";
    move.paragraph_index = 5;
    move.move_from_par = 2;
    r.changes = {ins, del, move};
    std::vector<AenderungsItem> items(5);
    items[0].kind = "delete";
    // The extra blanks must not prevent the match with "old words".
    items[0].old = U"old   words";
    items[0].par_index = 2;
    items[1].kind = "insert";
    // Part of the listed wording is enough: "new" belongs to "brand new".
    items[1].neu = U"new";
    items[1].par_index = 2;
    // The source is matched through move_from_par and the target through paragraph_index, so both
    // ends of the move get number 3.
    items[2].kind = "move_from";
    items[2].par_index = 2;
    items[3].kind = "move_to";
    items[3].par_index = 5;
    // No entry of the list fits, so this item gets the next free number after 3.
    items[4].kind = "insert";
    items[4].neu = U"unlisted";
    items[4].par_index = 9;
    std::vector<AenderungsItem*> zeiger;
    // _nummern_zuordnen writes the numbers through these pointers, so the vector must not grow
    // from here on.
    for (auto& i : items) zeiger.push_back(&i);
    _nummern_zuordnen(zeiger, r);
    EXPECT_EQ(items[0].number, 2);
    EXPECT_EQ(items[1].number, 1);
    EXPECT_EQ(items[2].number, 3);
    EXPECT_EQ(items[3].number, 3);
    EXPECT_EQ(items[4].number, 4);
}

}  // namespace
}  // namespace quarvel::reports

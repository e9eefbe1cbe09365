#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/aenderungsliste.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "tests/engine/listenbelege.hpp"

namespace quarvel::engine {
namespace {

Segment bewegt(std::string op, std::u32string_view t, int id) {
    Segment s = _segment(std::move(op), t);
    s.move_id = id;
    return s;
}

std::vector<std::string> arten(const std::vector<ChangeRecord>& l) {
    std::vector<std::string> out;
    for (const auto& c : l) out.push_back(c.kind);
    return out;
}

// A moved sentence with one replaced word is one move entry carrying that word as cores, and
// neither the deletion at the source nor the insertion at the target is listed apart.
TEST(Listeneintraege, MovedSentenceWithAChangedWordIsOneMove) {
    std::vector<DiffParagraph> p(3);
    p[0].segments = {_segment("equal", U"Vorne. "), bewegt("move_from", U"Der Mieter zahlt ", 1),
                     _segment("delete", U"monatlich"), bewegt("move_from", U" im Voraus.", 2)};
    p[1].segments = {_segment("equal", U"Mitte bleibt.")};
    p[2].segments = {_segment("equal", U"Hinten. "), bewegt("move_to", U"Der Mieter zahlt ", 1),
                     _segment("insert", U"jährlich"), bewegt("move_to", U" im Voraus.", 2),
                     _segment("insert", U" Neu.")};
    const auto l = _build_change_list(p);
    ASSERT_EQ(arten(l), (std::vector<std::string>{"move", "ins"}));
    EXPECT_EQ(l[0].old_text, U"Der Mieter zahlt monatlich im Voraus.");
    EXPECT_EQ(l[0].new_text, U"Der Mieter zahlt jährlich im Voraus.");
    EXPECT_EQ(l[0].kern_alt, U"monatlich");
    EXPECT_EQ(l[0].kern_neu, U"jährlich");
    EXPECT_EQ(l[0].move_from_par, 1);
    EXPECT_EQ(l[0].paragraph_index, 3);
    EXPECT_EQ(l[0].context, U"Hinten.");
    EXPECT_DOUBLE_EQ(l[0].anteil, 17.0 / 73.0);
    EXPECT_EQ(l[1].kern_neu, U"Neu.");
}

// Source pieces in two paragraphs make no bundle: each piece is a move of its own, and the
// changed words are ordinary entries.
TEST(Listeneintraege, SplitSourceGivesPlainMoves) {
    std::vector<DiffParagraph> p(3);
    p[0].segments = {bewegt("move_from", U"Erster Teil", 1)};
    p[1].segments = {bewegt("move_from", U"zweiter Teil.", 2), _segment("equal", U" Rest.")};
    p[2].segments = {bewegt("move_to", U"Erster Teil", 1), _segment("insert", U" neu "),
                     bewegt("move_to", U"zweiter Teil.", 2)};
    const auto l = _build_change_list(p);
    ASSERT_EQ(arten(l), (std::vector<std::string>{"move", "ins", "move"}));
    EXPECT_EQ(l[0].old_text, U"Erster Teil");
    EXPECT_EQ(l[0].move_from_par, 1);
    EXPECT_EQ(l[2].move_from_par, 2);
}

// A passage moved far and edited on the way: it lost a whole sentence (so its pieces make no
// bundle) and gained words before and between its pieces. The short pieces sit inside the
// sentence entry of the new words, which reads as if they had always stood there; the move still
// gets its entry, pointing back at its source. A short piece rearranged inside its own paragraph
// stays part of the sentence entry.
TEST(Listeneintraege, APassageMovedFarIsListedEvenWhenItsPiecesSitInsideASentence) {
    std::vector<DiffParagraph> p(3);
    p[0].segments = {bewegt("move_from", U"alpha beta gamma ", 5), _segment("delete", U"Gone sentence here. "),
                     bewegt("move_from", U"delta epsilon zeta", 5)};
    p[1].segments = {_segment("equal", U"Something else stays put.")};
    p[2].segments = {_segment("insert", U"Moreover, "), bewegt("move_to", U"alpha beta gamma ", 5),
                     _segment("insert", U"new "), bewegt("move_to", U"delta epsilon zeta", 5),
                     _segment("insert", U" too")};
    auto l = _build_change_list(p);
    ASSERT_EQ(arten(l), (std::vector<std::string>{"del", "ins", "move"}));
    EXPECT_EQ(l[2].paragraph_index, 3);
    EXPECT_EQ(l[2].move_from_par, 1);
    EXPECT_EQ(l[2].new_text, U"alpha beta gamma");

    p.assign(1, {});
    p[0].segments = {_segment("equal", U"Der Mieter "), _segment("insert", U"zahlt "),
                     bewegt("move_to", U"im Voraus ", 7), _segment("insert", U"die Miete"),
                     bewegt("move_from", U" im Voraus", 7), _segment("equal", U".")};
    l = _build_change_list(p);
    EXPECT_EQ(arten(l), (std::vector<std::string>{"ins"}));
}

TEST(Listeneintraege, FormatEntriesFollowTheSegmentsUnlessInsideASentence) {
    Segment fett = _segment("equal", U" die Miete ");
    fett.fmt_changed = true;
    fett.fmt_old = RunFormat{};
    fett.fmt_new = RunFormat{};
    fett.fmt_new->bold = true;
    std::vector<DiffParagraph> p(1);
    p[0].segments = {_segment("equal", U"Der Mieter zahlt"), fett, _segment("equal", U"monatlich. Dann ")};
    auto l = _build_change_list(p);
    ASSERT_EQ(arten(l), std::vector<std::string>{"format"});
    EXPECT_EQ(l[0].old_text, U"die Miete");
    EXPECT_EQ(l[0].new_text, U"Fett hinzugefügt");
    EXPECT_EQ(l[0].context, U"Der Mieter zahlt");

    p[0].segments = {
        _segment("delete", U"Er"),       _segment("insert", U"Der Mieter"), _segment("equal", U" zahlt"), fett,
        _segment("delete", U"jährlich"), _segment("insert", U"monatlich"),  _segment("equal", U".")};
    l = _build_change_list(p);
    EXPECT_EQ(arten(l), std::vector<std::string>{"repl"});
}

// The test helper itself: an entry pointing at a paragraph that does not hold it is caught.
TEST(Listeneintraege, EntriesMustStandInTheirParagraph) {
    auto r =
        compare({U"Der Mieter zahlt monatlich.", U"Schluss hier."}, {U"Der Mieter zahlt jährlich.", U"Schluss hier."});
    ASSERT_EQ(r.changes.size(), 1u);
    EXPECT_TRUE(testing::liste_belegt(r));
    r.changes[0].paragraph_index = 2;
    EXPECT_FALSE(testing::liste_belegt(r));
    r.changes[0].paragraph_index = 1;
    r.changes[0].kern_neu = U"wöchentlich";
    EXPECT_FALSE(testing::liste_belegt(r));
}

}  // namespace
}  // namespace quarvel::engine

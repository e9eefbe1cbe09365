#include "quarvel/engine/verwerfen.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "tests/engine/absatzbild.hpp"

namespace quarvel::engine {
namespace {

using testing::absaetze;
using testing::bewegt;
using testing::bild;

const std::u32string SATZ = U"Die Kosten trägt der Mieter in voller Höhe.";

// A move over two paragraphs whose source starts like a PDF comment: withdrawn between PDFs,
// kept between Word documents, kept when the moved text is a numbered provision.
TEST(Verwerfen, NearMovesThatArePdfArtefacts) {
    auto fall = [](std::u32string_view quelle, bool reliable) {
        auto p = absaetze({{_segment("equal", U"Kommentar der Kanzlei: "), bewegt("move_from", quelle, 1)},
                           {_segment("equal", U"Mitte bleibt.")},
                           {_segment("equal", U"Hier steht noch etwas: "), bewegt("move_to", quelle, 1)}});
        _verwerfe_nahe_verschiebungen(p, {}, reliable);
        return bild(p);
    };
    const std::string s = text::to_utf8(SATZ);
    EXPECT_EQ(fall(SATZ, false), "equ{Kommentar der Kanzlei: }del{" + s +
                                     "} | equ{Mitte bleibt.} | equ{Hier steht noch etwas: }ins{" + s + "}");
    EXPECT_EQ(fall(SATZ, true), "equ{Kommentar der Kanzlei: }mov1{" + s +
                                    "} | equ{Mitte bleibt.} | equ{Hier steht noch etwas: }mov1{" + s + "}");
    EXPECT_NE(fall(U"§ 3 " + SATZ, false).find("mov1"), std::string::npos);
    // A protected (proven) reordering is never withdrawn.
    auto p = absaetze({{_segment("equal", U"Kommentar der Kanzlei: "), bewegt("move_from", SATZ, 4)},
                       {bewegt("move_to", SATZ, 4), _segment("equal", U" Rest des Absatzes, der bleibt.")}});
    _verwerfe_nahe_verschiebungen(p, {4}, false);
    EXPECT_EQ(p[1].segments[0].op, "move_to");
}

// A sentence that left the end of one paragraph for the start of the next is a boundary
// artefact; the same move in the middle of the next paragraph is not.
TEST(Verwerfen, BoundaryArtefacts) {
    auto fall = [](std::u32string_view vor_ziel) {
        auto p = absaetze({{_segment("equal", U"Erster Absatz endet hier. "), bewegt("move_from", SATZ, 1)},
                           {_segment("equal", vor_ziel), bewegt("move_to", SATZ, 1), _segment("equal", U" Weiter.")}});
        _verwerfe_nahe_verschiebungen(p, {}, false);
        return p[1].segments[1].op;
    };
    EXPECT_EQ(fall(U" "), "insert");
    EXPECT_EQ(fall(U"Vorne steht Text. "), "move_to");
}

// A move whose wording equals an unchanged segment cannot be told from the other copies: the
// pairing goes, but the text stays deleted at its old place and inserted at its new one.
TEST(Verwerfen, AmbiguousMoveKeepsBothPlaces) {
    auto p = absaetze({{_segment("equal", SATZ)},
                       {bewegt("move_from", SATZ, 7)},
                       {_segment("equal", U"Anderes.")},
                       {_segment("equal", SATZ)},
                       {bewegt("move_to", U"Die Kosten trägt der  MIETER in voller Höhe.", 7)}});
    _verwerfe_mehrdeutige_verschiebungen(p);
    const std::string s = text::to_utf8(SATZ);
    EXPECT_EQ(bild(p), "equ{" + s + "} | del{" + s + "} | equ{Anderes.} | equ{" + s +
                           "} | ins{Die Kosten trägt der  MIETER in voller Höhe.}");
    // A move of distinctive wording stays.
    auto q = absaetze({{_segment("equal", U"Anderes.")}, {bewegt("move_from", SATZ, 7)}, {bewegt("move_to", SATZ, 7)}});
    _verwerfe_mehrdeutige_verschiebungen(q);
    EXPECT_EQ(q[1].segments[0].op, "move_from");
}

TEST(Verwerfen, IdenticalPairs) {
    auto p = absaetze({{_segment("equal", U"a "), _segment("delete", U"Wort  eins"), _segment("insert", U"Wort eins"),
                        _segment("equal", U" b "), _segment("delete", U"Fall"), _segment("insert", U"FALL"),
                        _segment("equal", U" c"), _segment("delete", U" "), _segment("insert", U"\t"),
                        _segment("equal", U"d")}});
    _verwerfe_identische_paare(p);
    EXPECT_EQ(bild(p), "equ{a Wort eins b }del{Fall}ins{FALL}equ{ c\td}");
    // A blank that separates words in one version only is a change: "star — to" against
    // "star—to" must give back the original's three words.
    auto q = absaetze({{_segment("equal", U"star"), _segment("delete", U" — "), _segment("insert", U"—"),
                        _segment("equal", U"to")}});
    _verwerfe_identische_paare(q);
    EXPECT_EQ(text::split(q[0].plain_old()), (std::vector<std::u32string>{U"star", U"—", U"to"}));
    EXPECT_TRUE(_nur_leerraumart(U" ", U"\t"));
    EXPECT_FALSE(_nur_leerraumart(U" ", U"\u2029"));
    EXPECT_FALSE(_nur_leerraumart(U"", U""));
}

TEST(Verwerfen, IdenticalBlocks) {
    // A paragraph boundary moved: the end of one paragraph deleted, the same text inserted at
    // the start of the next, shown once as unchanged.
    auto p = absaetze({{_segment("equal", U"Erster Teil "), _segment("delete", U"und sein Ende.")},
                       {_segment("insert", U"und sein Ende."), _segment("equal", U" Zweiter Teil.")}});
    _verwerfe_identische_bloecke(p);
    EXPECT_EQ(bild(p), "equ{Erster Teil } | equ{und sein Ende. Zweiter Teil.}");
    // The same with a blank at the end of the deletion only: the words would run together.
    auto b = absaetze({{_segment("equal", U"Teil"), _segment("delete", U" und sein Ende.")},
                       {_segment("insert", U"und sein Ende."), _segment("equal", U" Zweiter Teil.")}});
    _verwerfe_identische_bloecke(b);
    EXPECT_EQ(b[0].plain_old(), U"Teil und sein Ende.");
    // The two copies on either side of an unchanged mark that would cut the original's
    // "lower-level" in two: the mark is shown as inserted. Where that would run the original's
    // "level" and "tokens" together instead, the run stays as it is.
    auto h = absaetze({{_segment("equal", U"those lower-"), _segment("delete", U"level")},
                       {_segment("insert", U"level"), _segment("equal", U" tokens")}});
    _verwerfe_identische_bloecke(h);
    EXPECT_EQ(bild(h), "equ{those lower-} | equ{level tokens}");
    EXPECT_EQ(h[0].break_op, "insert");
    EXPECT_FALSE(h[0].suppress_break_mark);
    auto g = absaetze({{_segment("equal", U"those lower-"), _segment("delete", U"level")},
                       {_segment("insert", U"level"), _segment("equal", U"tokens")}});
    const std::string ungeteilt = bild(g);
    _verwerfe_identische_bloecke(g);
    EXPECT_EQ(bild(g), ungeteilt);
    EXPECT_EQ(g[0].break_op, "equal");
    // A move piece between them is a border.
    auto q = absaetze({{_segment("delete", U"und sein Ende."), bewegt("move_to", U"x", 2), _segment("insert", U"und sein Ende.")}});
    _verwerfe_identische_bloecke(q);
    EXPECT_EQ(bild(q), "del{und sein Ende.}mov2{x}ins{und sein Ende.}");
    // A pair is not formed across another deletion still shown: the original would change order.
    auto r = absaetze({{_segment("delete", U"Eins."), _segment("equal", U" "), _segment("delete", U"Zwei."),
                        _segment("equal", U" "), _segment("insert", U"Eins."), _segment("equal", U" "),
                        _segment("insert", U"Drei.")}});
    const std::string vorher = bild(r);
    _verwerfe_identische_bloecke(r);
    EXPECT_EQ(bild(r), vorher);
}

TEST(Verwerfen, DoubledParagraphs) {
    auto fall = [](std::u32string_view t) {
        auto p = absaetze({{_segment("insert", t)}, {_segment("equal", U" ")}, {_segment("delete", t)},
                           {_segment("equal", U"Danach.")}});
        _verwerfe_verdoppelte_absaetze(p);
        return bild(p);
    };
    EXPECT_EQ(fall(U"Zwanzig Zeichen hier"), "equ{Zwanzig Zeichen hier} | equ{ } |  | equ{Danach.}");
    EXPECT_EQ(fall(U"Neunzehn Zeichen hi"), "ins{Neunzehn Zeichen hi} | equ{ } | del{Neunzehn Zeichen hi} | equ{Danach.}");
    // Unchanged text between the blocks is never bridged.
    auto p = absaetze({{_segment("insert", U"Zwanzig Zeichen hier")}, {_segment("equal", U"Mitte")},
                       {_segment("delete", U"Zwanzig Zeichen hier")}});
    _verwerfe_verdoppelte_absaetze(p);
    EXPECT_EQ(p[0].segments[0].op, "insert");
}

// Two paragraphs merged by the reviser come out of the move detection as a move of the whole
// neighbouring paragraph (its mark deleted) to the start or end of the merged one: taken back,
// whichever side the neighbour stood on; a move from a paragraph further away, or of a part of
// the neighbour only, stays.
TEST(Verwerfen, MergedNeighboursAreNoMove) {
    const std::u32string B = U"Der zweite Absatz folgt hier.";
    auto fall = [&](std::vector<engine::DiffParagraph> p, std::size_t quelle) {
        p[quelle].break_op = "delete";
        _verschmelzungen_erkennen(p);
        return bild(p) + (p[quelle].suppress_break_mark ? " (mark hidden)" : "");
    };
    EXPECT_EQ(fall(absaetze({{_segment("equal", SATZ), bewegt("move_to", U" " + B, 2)}, {bewegt("move_from", B, 2)}}), 1),
              "equ{" + text::to_utf8(SATZ + U" " + B) + "} |  (mark hidden)");
    EXPECT_EQ(fall(absaetze({{bewegt("move_from", SATZ, 3)}, {bewegt("move_to", SATZ + U" ", 3), _segment("equal", B)}}), 0),
              " | equ{" + text::to_utf8(SATZ + U" " + B) + "} (mark hidden)");
    const auto fern = absaetze({{_segment("equal", SATZ), bewegt("move_to", B, 4)}, {_segment("equal", U"Mitte.")},
                                {bewegt("move_from", B, 4)}});
    EXPECT_NE(fall(fern, 2).find("mov4"), std::string::npos);
    const auto teil = absaetze({{_segment("equal", SATZ), bewegt("move_to", B, 5)},
                                {bewegt("move_from", B, 5), _segment("delete", U" und mehr.")}});
    EXPECT_NE(fall(teil, 1).find("mov5"), std::string::npos);
}

}  // namespace
}  // namespace quarvel::engine

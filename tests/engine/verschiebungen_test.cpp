#include "quarvel/engine/verschiebungen.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "tests/engine/absatzbild.hpp"
#include "tests/engine/invarianten.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::engine {
namespace {

using Absaetze = std::vector<std::u32string>;

// The paragraphs of a fixture text file: blocks separated by a blank line.
Absaetze fixture(const char* name) {
    const auto pfad = testing::source_dir() / "tests" / "fixtures" / "engine" / "verschiebungen" / name;
    Absaetze out;
    for (auto& p : text::split(text::from_utf8(testing::read_file(pfad)), U"\n\n"))
        if (!text::strip(p).empty()) out.push_back(text::strip(p));
    return out;
}

using testing::absaetze;
using testing::bild;

std::u32string zusammen(const std::vector<DiffParagraph>& p, std::string_view op) {
    std::u32string t;
    for (const auto& a : p)
        for (const auto& s : a.segments)
            if (s.op == op) t += s.text;
    return t;
}

// A contract whose revision moves a clause far away, moves and edits another, swaps a clause
// inside a sentence and relocates one copy of a sentence repeated three times.
TEST(Verschiebungen, ContractWithMovedClauses) {
    const Absaetze alt = fixture("a.txt"), neu = fixture("b.txt");
    for (bool reliable : {false, true}) {
        CompareInputs in;
        in.structure_reliable = reliable;
        const auto r = compare(alt, neu, in);
        ASSERT_TRUE(testing::invarianten(alt, neu, r, CompareOptions{.case_sensitive = reliable}))
            << testing::beschreibung(alt, neu, r);
        std::vector<const ChangeRecord*> moves;
        for (const auto& c : r.changes)
            if (c.kind == "move") moves.push_back(&c);
        // The clause moved unchanged: one entry with its source and target paragraph.
        auto eintrag = [&](std::u32string_view anfang) -> const ChangeRecord* {
            for (const auto* c : moves)
                if (text::starts_with(c->new_text, anfang)) return c;
            return nullptr;
        };
        const ChangeRecord* klausel = eintrag(U"Mängel sind");
        ASSERT_NE(klausel, nullptr);
        EXPECT_EQ(klausel->move_from_par, 4);
        EXPECT_EQ(klausel->paragraph_index, 12);
        // The clause moved and edited: one entry whose cores are the edited word.
        const ChangeRecord* bearbeitet = eintrag(U"Die Gefahr");
        ASSERT_NE(bearbeitet, nullptr);
        EXPECT_EQ(bearbeitet->move_from_par, 3);
        EXPECT_EQ(bearbeitet->kern_alt, U"Ware");
        EXPECT_EQ(bearbeitet->kern_neu, U"Sache");
        // The swapped clause inside a sentence is a reordering within its paragraph.
        const ChangeRecord* umstellung = eintrag(U"spätestens zum 31. März");
        ASSERT_NE(umstellung, nullptr);
        EXPECT_EQ(umstellung->move_from_par, umstellung->paragraph_index);
        // The repeated sentence is no move in the result: deleted at its old place and
        // inserted at its new one.
        for (const auto& p : r.paragraphs)
            for (const auto& s : p.segments)
                EXPECT_FALSE(s.move_id && text::contains(s.text, U"Im Übrigen")) << bild(p);
        EXPECT_TRUE(text::contains(zusammen(r.paragraphs, "delete"), U"Im Übrigen gelten"));
        EXPECT_TRUE(text::contains(zusammen(r.paragraphs, "insert"), U"Im Übrigen gelten"));
        // 6 reordered, 11 moved and 18 moved with the edited clause.
        EXPECT_EQ(r.words_moved, 35);
        EXPECT_EQ(r.words_inserted, 12);  // "Sache" and the repeated sentence's 11 words
    }
}

// Two comparisons with moves side by side give what each gives alone (run under
// ThreadSanitizer to check that they share no mutable state).
TEST(Verschiebungen, TwoComparisonsInParallel) {
    const Absaetze alt = fixture("a.txt"), neu = fixture("b.txt");
    CompareInputs reliable;
    reliable.structure_reliable = true;
    const auto allein = compare(alt, neu), allein_reliable = compare(alt, neu, reliable);
    auto gleich = [](const CompareResult& a, const CompareResult& b) {
        if (a.changes.size() != b.changes.size() || a.words_moved != b.words_moved) return false;
        for (std::size_t k = 0; k < a.changes.size(); ++k)
            if (a.changes[k].kind != b.changes[k].kind || a.changes[k].new_text != b.changes[k].new_text) return false;
        return true;
    };
    for (int runde = 0; runde < 3; ++runde) {
        CompareResult r1, r2;
        std::thread t1([&] { r1 = compare(alt, neu); });
        std::thread t2([&] { r2 = compare(alt, neu, reliable); });
        t1.join();
        t2.join();
        EXPECT_TRUE(gleich(r1, allein));
        EXPECT_TRUE(gleich(r2, allein_reliable));
    }
}

TEST(Verschiebungen, CandidateSizes) {
    const std::u32string acht = U"Der Mieter zahlt die Nebenkosten jeweils im Voraus.";  // 8 words, 51 characters
    const std::u32string sieben = U"Der Mieter zahlt die Nebenkosten stets vorab.";     // 7 words
    auto fall = [](std::u32string_view t, bool ganz) {
        std::vector<Segment> quelle{_segment("equal", U"Vorne. "), _segment("delete", t)};
        std::vector<Segment> ziel{_segment("equal", U"Hinten. "), _segment("insert", t)};
        if (ganz) quelle = {_segment("delete", t)}, ziel = {_segment("insert", t)};
        auto p = absaetze({quelle, {_segment("equal", U"Mitte.")}, ziel});
        _detect_moves(p);
        return bild(p[0]) + " | " + bild(p[2]);
    };
    EXPECT_EQ(fall(acht, false), "equ{Vorne. }mov1{" + text::to_utf8(acht) + "} | equ{Hinten. }mov1{" + text::to_utf8(acht) + "}");
    EXPECT_EQ(fall(sieben, false), "equ{Vorne. }del{" + text::to_utf8(sieben) + "} | equ{Hinten. }ins{" + text::to_utf8(sieben) + "}");
    EXPECT_EQ(fall(sieben, true), "mov1{" + text::to_utf8(sieben) + "} | mov1{" + text::to_utf8(sieben) + "}");
    // Two equal deletions and one insertion: the first deletion is paired.
    auto p = absaetze({{_segment("delete", acht)}, {_segment("delete", acht)}, {_segment("insert", acht)}});
    _detect_moves(p);
    EXPECT_EQ(p[0].segments[0].op, "move_from");
    EXPECT_EQ(p[1].segments[0].op, "delete");
}

TEST(Verschiebungen, FuzzyMoves) {
    // A moved sentence of 20 words with two words replaced: the common runs move, the replaced
    // words stay deleted and inserted.
    const std::u32string alt =
        U"Die Gesellschaft haftet für alle Schäden, die ihre Mitarbeiter bei der Erfüllung der vertraglichen Pflichten "
        U"schuldhaft verursachen, unbeschränkt.";
    std::u32string neu = text::replace(alt, U"alle Schäden", U"sämtliche Schäden");
    neu = text::replace(neu, U"unbeschränkt", U"beschränkt");
    int naechste = 5;
    const auto teile = _split_fuzzy_move(alt, neu, naechste);
    ASSERT_TRUE(teile);
    EXPECT_EQ(naechste, 6);
    std::string a, n;
    for (const auto& s : teile->alt) a += s.op.substr(0, 3) + "{" + text::to_utf8(s.text) + "}";
    for (const auto& s : teile->neu) n += s.op.substr(0, 3) + "{" + text::to_utf8(s.text) + "}";
    EXPECT_EQ(a, "mov{Die Gesellschaft haftet für }del{alle}mov{ Schäden, die ihre Mitarbeiter bei der Erfüllung der "
                 "vertraglichen Pflichten schuldhaft verursachen, }del{unbeschränkt.}");
    EXPECT_EQ(n, "mov{Die Gesellschaft haftet für }ins{sämtliche}mov{ Schäden, die ihre Mitarbeiter bei der Erfüllung der "
                 "vertraglichen Pflichten schuldhaft verursachen, }ins{beschränkt.}");
    EXPECT_TRUE(std::all_of(teile->alt.begin(), teile->alt.end(), [](const Segment& s) { return s.move_id == 0 || s.move_id == 5; }));
    // Common runs all shorter than 8 words and 40 characters: no move, but the number is used.
    EXPECT_FALSE(_split_fuzzy_move(U"eins zwei drei vier X fünf sechs sieben acht", U"eins zwei drei vier Y fünf sechs sieben acht",
                                   naechste));
    EXPECT_EQ(naechste, 7);
}

TEST(Verschiebungen, ContainedText) {
    const std::u32string gast = U"Die Kosten der Wartung trägt der Mieter in voller Höhe.";
    auto p = absaetze({{_segment("delete", U"Erster Satz bleibt nicht. " + gast + U" Letzter Satz geht auch.")},
                       {_segment("equal", U"Mitte.")},
                       {_segment("insert", gast)}});
    _detect_moves(p);
    EXPECT_EQ(bild(p[0]), "del{Erster Satz bleibt nicht. }mov1{" + text::to_utf8(gast) + "}del{ Letzter Satz geht auch.}");
    EXPECT_EQ(bild(p[2]), "mov1{" + text::to_utf8(gast) + "}");
    // The guest is found as a character sequence: "1." inside "11." splits the host after its first
    // digit (a host of more than twice the guest's words, too long for a fuzzy move).
    const std::u32string nummer = U"1. Die Kosten der Wartung trägt der Mieter in voller Höhe.";
    const std::u32string vorher = U"Vorher stehen hier noch viele andere Worte, die mit der Wartung nichts zu tun haben 11. ";
    auto q = absaetze({{_segment("delete", vorher + nummer.substr(3) + U" Rest")},
                       {_segment("equal", U"Mitte.")},
                       {_segment("insert", nummer)}});
    _detect_moves(q);
    EXPECT_EQ(bild(q[0]), "del{" + text::to_utf8(vorher.substr(0, vorher.size() - 3)) + "}mov1{" +
                              text::to_utf8(nummer) + "}del{ Rest}");
}

// A bibliography whose entries (a short author line and a long title line) were reordered:
// the titles are moves, the author lines join them by extension, and a complete paragraph
// standing once deleted and once inserted is a proven reordering even when short.
TEST(Verschiebungen, ExtensionAndProvenReorderings) {
    const std::u32string titel = U"Grundzüge des Vertragsrechts in der Praxis der Gerichte und Behörden";
    auto p = absaetze({{_segment("delete", U"Müller, Hans")},
                       {_segment("delete", titel)},
                       {_segment("equal", U"Schmidt, Eva: Handbuch")},
                       {_segment("insert", U"Müller, Hans")},
                       {_segment("insert", titel)},
                       {_segment("delete", U"Anhang zum Recht")},
                       {_segment("insert", U"Anhang zum Recht")}});
    _detect_moves(p);
    _verschiebung_ausdehnen(p);
    EXPECT_EQ(bild(p[0]), "mov1{Müller, Hans}");
    EXPECT_EQ(bild(p[3]), "mov1{Müller, Hans}");
    const auto geschuetzt = _absatzumstellungen_erkennen(p);
    EXPECT_EQ(geschuetzt, (std::set<int>{2}));
    EXPECT_EQ(bild(p[5]), "mov2{Anhang zum Recht}");
    EXPECT_EQ(bild(p[6]), "mov2{Anhang zum Recht}");

    // A wording standing as a deleted paragraph six times is never a proven reordering; two
    // consecutive reordered paragraphs form one move.
    std::vector<std::vector<Segment>> viele(6, {_segment("delete", U"Leerzeile der Vorlage")});
    viele.push_back({_segment("insert", U"Leerzeile der Vorlage")});
    auto v = absaetze(viele);
    EXPECT_TRUE(_absatzumstellungen_erkennen(v).empty());
    auto b = absaetze({{_segment("delete", U"Erster Absatz hier")},
                       {_segment("delete", U"Zweiter Absatz hier")},
                       {_segment("equal", U"Mitte bleibt.")},
                       {_segment("insert", U"Erster Absatz hier")},
                       {_segment("insert", U"Zweiter Absatz hier")}});
    EXPECT_EQ(_absatzumstellungen_erkennen(b).size(), 1u);
    EXPECT_EQ(b[1].segments[0].move_id, b[0].segments[0].move_id);
}

// Cancellation is polled while the original's paragraphs are split, before the alignment
// reports its first progress.
TEST(Verschiebungen, CancellationPolledInThePreAlignment) {
    Absaetze alt, neu;
    for (int k = 0; k < 300; ++k) {
        const std::u32string n = text::from_utf8(std::to_string(k));
        alt.push_back(U"Absatz " + n + U" des Vertrages regelt die Pflichten der Parteien im Einzelnen.");
        neu.push_back(alt.back());
    }
    neu[150] += U" Neu.";
    long vor_dem_ersten_bericht = 0;
    bool berichtet = false;
    CompareInputs in;
    in.should_cancel = [&] {
        if (!berichtet) ++vor_dem_ersten_bericht;
        return false;
    };
    in.on_progress = [&](std::string_view, long, long) { berichtet = true; };
    compare(alt, neu, in);
    EXPECT_GE(vor_dem_ersten_bericht, 300 / ABLAUF_TAKT);
}

}  // namespace
}  // namespace quarvel::engine

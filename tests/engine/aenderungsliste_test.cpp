#include "quarvel/engine/aenderungsliste.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/engine/nachsicht.hpp"
#include "tests/engine/invarianten.hpp"

namespace quarvel::engine {
namespace {

std::vector<ChangeRecord> liste(std::vector<Segment> segs) {
    std::vector<DiffParagraph> p(1);
    p[0].segments = std::move(segs);
    return _build_change_list(p);
}

TEST(Aenderungsliste, SentenceEnds) {
    EXPECT_TRUE(_trennt_saetze(U"Ende. Neu"));
    EXPECT_TRUE(_trennt_saetze(U"Abs. 3"));  // abbreviations are not recognised here
    EXPECT_FALSE(_trennt_saetze(U"1.000 Euro"));
    EXPECT_TRUE(_trennt_saetze(U"§ 3. Der"));
    EXPECT_FALSE(_trennt_saetze(U"3. der"));
    EXPECT_EQ(_satz_vorspann(U"Erster Satz. Zweiter"), U"Zweiter");
    EXPECT_EQ(_satz_vorspann(U"Ende."), U"");
    EXPECT_EQ(_satz_vorspann(U"gem."), U"gem.");
    // The rest after the last sentence end: a number's full stop ends a sentence only before a
    // capital, a quotation mark may follow the mark, and only one blank belongs to the end.
    const std::vector<std::pair<std::u32string, std::u32string>> reste{
        {U"Erster Satz. Zweiter Satz. Dritter", U"Dritter"},
        {U"am 3. März geht es", U"März geht es"},
        {U"am 3. mai geht es", U"am 3. mai geht es"},
        {U"Ende; 5; weiter", U"weiter"},
        {U"Er sagte: „Ja.“ Dann", U"Dann"},
        {U"Satz.  \t Weiter", U" \t Weiter"},
        {U"Version 2.0 gilt", U"Version 2.0 gilt"},
        {U"Ende.Weiter", U"Ende.Weiter"},
        {U"Frage? Antwort! Rest", U"Rest"},
    };
    for (const auto& [eingabe, rest] : reste) EXPECT_EQ(_satz_vorspann(eingabe), rest) << text::to_utf8(eingabe);
    EXPECT_EQ(_satz_nachspann(U"bis hier.  Weiter"), U"bis hier.  ");
    EXPECT_EQ(_nur_form(U"Carriage-Return"), _nur_form(U"carriage return"));
    EXPECT_NE(_nur_form(U"1.000"), _nur_form(U"1,000"));
}

TEST(Aenderungsliste, OneEntryPerSentence) {
    const auto r = liste({_segment("equal", U"Der "), _segment("delete", U"Mieter"), _segment("insert", U"Pächter"),
                          _segment("equal", U" zahlt "), _segment("delete", U"monatlich"), _segment("insert", U"jährlich"),
                          _segment("equal", U". Der Rest bleibt "), _segment("insert", U"unverändert"), _segment("equal", U".")});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, "repl");
    EXPECT_EQ(r[0].old_text, U"Der Mieter zahlt monatlich.");
    EXPECT_EQ(r[0].new_text, U"Der Pächter zahlt jährlich.");
    EXPECT_EQ(r[0].kern_alt, U"Mieter … monatlich");
    EXPECT_EQ(r[0].context, U"Der");
    EXPECT_EQ(r[1].kind, "ins");
    EXPECT_EQ(r[1].old_text, U"Der Rest bleibt .");
    EXPECT_EQ(r[1].new_text, U"Der Rest bleibt unverändert.");
    EXPECT_EQ(r[1].number, 2);
}

// An unchanged segment that ends exactly at a sentence end closes the sentence: the first
// entry does not run on into the next sentence and its change, which has an entry of its own.
TEST(Aenderungsliste, SentenceEndingAtASegmentEndClosesTheEntry) {
    const auto r = liste({_segment("equal", U"Alpha "), _segment("delete", U"beta"), _segment("insert", U"bete"),
                          _segment("equal", U" gamma. "), _segment("delete", U"Delta"), _segment("insert", U"Omega"),
                          _segment("equal", U" epsilon.")});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].old_text, U"Alpha beta gamma.");
    EXPECT_EQ(r[0].new_text, U"Alpha bete gamma.");
    EXPECT_EQ(r[1].old_text, U"Delta epsilon.");
    EXPECT_EQ(r[1].new_text, U"Omega epsilon.");
}

// A table row (its cells apart by tabs) lists each cell's change as the cell's own entry: two
// cells of the same text, one of them edited, give the edited cell, and changes in two cells two
// entries, as two cells of a Word table give them. A paragraph that is no table row keeps its
// sentence across a tab.
TEST(Aenderungsliste, EntriesOfATableRowStayInTheirCells) {
    const auto segmente = [] {
        return std::vector<Segment>{_segment("equal", U"Repairs the "), _segment("delete", U"logbook"), _segment("insert", U"register"),
                                    _segment("equal", U" of repairs\tPaid within the "), _segment("delete", U"month"),
                                    _segment("insert", U"week"), _segment("equal", U"\tRepairs the logbook of repairs")};
    };
    std::vector<DiffParagraph> p(1);
    p[0].segments = segmente();
    p[0].fmt = ParaFormat{};
    p[0].fmt->tabelle = true;
    p[0].fmt->zellen = true;
    const auto r = _build_change_list(p);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].old_text, U"Repairs the logbook of repairs");
    EXPECT_EQ(r[0].new_text, U"Repairs the register of repairs");
    EXPECT_EQ(r[1].old_text, U"Paid within the month");
    EXPECT_EQ(r[1].new_text, U"Paid within the week");
    const auto fliesstext = liste(segmente());
    ASSERT_EQ(fliesstext.size(), 1u);
    EXPECT_EQ(fliesstext[0].old_text, U"Repairs the logbook of repairs Paid within the month Repairs the logbook of repairs");
}

// A mark added behind a word that ends in one ("rent;" becomes "rent;;") is listed with its
// sentence, so the same mark added in three different places gives three entries that each
// say where, not one bundled entry without any wording around it.
TEST(Aenderungsliste, GluedMarkKeepsItsSentence) {
    const std::vector<std::u32string> alt{U"The tenant pays the rent;", U"The landlord keeps the house;",
                                          U"The agent keeps the keys;", U"End."};
    std::vector<std::u32string> neu = alt;
    for (std::size_t k = 0; k < 3; ++k) neu[k] += U";";
    const auto r = compare(alt, neu);
    ASSERT_EQ(r.changes.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(r.changes[k].old_text, alt[k]);
        EXPECT_EQ(r.changes[k].new_text, neu[k]);
        EXPECT_EQ(r.changes[k].kern_neu, U";");
        EXPECT_EQ(r.changes[k].wiederholungen, 0);
    }
    EXPECT_TRUE(testing::invarianten(alt, neu, r));
    const auto d = liste({_segment("equal", U"Sie zahlt;"), _segment("delete", U";"), _segment("equal", U" Ende.")});
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].old_text, U"Sie zahlt;; Ende.");
    EXPECT_EQ(d[0].new_text, U"Sie zahlt; Ende.");
}

TEST(Aenderungsliste, ContextSkipsInsertedWords) {
    const auto r = liste({_segment("equal", U"eins zwei "), _segment("insert", U"neu neu"), _segment("equal", U". drei "),
                          _segment("delete", U"vier"), _segment("equal", U" fünf")});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].context, U"eins zwei . drei");
}

TEST(Aenderungsliste, NumberingAndFormOnly) {
    auto r = liste({_segment("insert", U"3."), _segment("equal", U" Der Vertrag")});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, "numbering");
    EXPECT_EQ(r[0].new_text, U"3.");
    r = liste({_segment("equal", U"Die "), _segment("delete", U"Gesellschaft"), _segment("insert", U"GESELLSCHAFT"),
               _segment("equal", U" haftet.")});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, "schreibweise");
    r = liste({_segment("equal", U"Preis "), _segment("delete", U"1.000"), _segment("insert", U"1,000"), _segment("equal", U" Euro.")});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, "repl");

    std::vector<DiffParagraph> p(1);
    p[0].segments = {_segment("equal", U"Text")};
    p[0].numbering_changed = true;
    p[0].break_op = "insert";
    auto m = _build_change_list(p);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].kind, "numbering");
    EXPECT_EQ(m[1].kind, "pbreak_ins");
    p[0].suppress_break_mark = true;
    EXPECT_EQ(_build_change_list(p).size(), 1u);
}

TEST(Aenderungsliste, RecognitionTolerantFindings) {
    _nachweis().stand.emplace();
    _nachweis().erkennung = true;
    auto r = liste({_segment("insert", U"3."), _segment("equal", U" Der Vertrag")});
    EXPECT_TRUE(r.empty());
    r = liste({_segment("insert", U"ii rn")});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, "unlesbar");
    EXPECT_EQ((*_nachweis().stand)["nummernmarke"], 1);
    EXPECT_EQ((*_nachweis().stand)["unlesbar"], 1);
    _nachweis().stand.reset();
    _nachweis().erkennung = false;
    r = liste({_segment("insert", U"ii rn")});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, "ins");
}

TEST(Aenderungsliste, UncertainFindings) {
    EXPECT_TRUE(_unsichere_stelle(U"Vertrag", U"Vertraq", {U"Vertrag,"}, {U"Vertraq"}));
    EXPECT_FALSE(_unsichere_stelle(U"Vertrag", U"Vertraq", {}, {U"Vertraq"}));
    EXPECT_FALSE(_unsichere_stelle(U"", U"", {U"x"}, {}));
}

}  // namespace
}  // namespace quarvel::engine

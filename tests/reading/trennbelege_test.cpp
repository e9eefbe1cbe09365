/*
 * Checks how a word divided by a hyphen at a line end is put back together. The first test counts
 * the words of a sample text and then resolves pairs of line pieces against those counts, with a
 * general rule for pairs without evidence. The second gives two extracted documents with recorded
 * division places to one call, which rewrites paragraphs, runs and the joined flag in place, so
 * its later checks depend on the earlier calls.
 */
#include "quarvel/reading/trennbelege.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/angleichung.hpp"

using namespace quarvel;
using namespace quarvel::reading;

TEST(Trennbelege, TheWordsOfTheDocumentDecideBeforeTheLineEndRule) {
    Trennbelege belege;
    // "self" and "employed" occur only apart, so that case rests on the halves alone; "Unter" and
    // "Zeichnung" do too, yet must join because "Unter" is a function word.
    belege.zaehlen(U"The parts are interface-compatible. A third-party tool; the Vertragslaufzeit ends. "
                   U"The self and the employed. Unter den Parteien. Die Zeichnung.");
    struct Fall {
        const char* name;
        std::u32string vorher, weiter;
        std::optional<std::u32string> ergebnis;
    };
    // An empty result means the pieces are not merged. The address case keeps its hyphen although
    // the counted "Vertragslaufzeit" would join the same halves in running text.
    const std::vector<Fall> faelle = {
        {"the hyphenated form is used elsewhere", U"keep it interface-", U"compatible now", U"keep it interface-compatible now"},
        {"the joined form is used elsewhere", U"die Vertrags-", U"laufzeit endet", U"die Vertragslaufzeit endet"},
        {"both halves are words of their own", U"the self-", U"employed.", U"the self-employed."},
        {"a capital after the hyphen keeps it when the hyphenated form is known", U"a third-", U"Party", U"a third-Party"},
        {"no evidence: the line-end rule joins", U"die Gewähr-", U"leistung", U"die Gewährleistung"},
        {"no evidence: the rule keeps a capital apart", U"Kauf-", U"Verkauf", std::nullopt},
        {"a conjunction after the hyphen: a suspended compound", U"Kauf-", U"und Verkauf", std::nullopt},
        {"a function word is no half of its own", U"die Unter-", U"zeichnung", U"die Unterzeichnung"},
        {"no hyphen at the end", U"interface", U"compatible", std::nullopt},
        {"a web address keeps its own hyphen", U"at https://example.org/Vertrags-", U"laufzeit.html",
         U"at https://example.org/Vertrags-laufzeit.html"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(belege.aufloesen(f.vorher, f.weiter), f.ergebnis);
    }
    // The halves lose the bracket, the neighbouring words and the dividing hyphen, but keep dots,
    // slashes and underscores.
    const Trennhaelften h = trennhaelften(U"(see www.example.org/on_a_page-", U"v300.pdf) now");
    EXPECT_EQ(h.links, U"www.example.org/on_a_page");
    EXPECT_EQ(h.rechts, U"v300.pdf");
}

TEST(Trennbelege, BothDocumentsDecideTheHyphensOfEitherAgain) {
    // The original divided "no-charge" at a line end and the rule joined it; the revised version
    // prints it whole. The joined form of the revised version's "Vertrags-laufzeit" stands in
    // the original.
    ExtractedDocument alt, neu;
    alt.paragraphs = {U"a perpetual, nocharge licence", U"Die Vertragslaufzeit beginnt."};
    alt.runs = {{{U"a perpetual, ", {}}, {U"nocharge licence", {}}}, {}};
    // Offset 15 is the seam: 13 characters of "a perpetual, " plus 2 of "no".
    alt.trennstellen = {{0, 15, U"no", U"charge", U'-', true}};
    neu.paragraphs = {U"a perpetual, no-charge licence", U"Die Vertrags-laufzeit beginnt."};
    // Here the offset is that of the hyphen itself: 4 for "Die " plus 8 for "Vertrags".
    neu.trennstellen = {{1, 12, U"Vertrags", U"laufzeit", U'-', false}};
    EXPECT_EQ(trennungen_angleichen(alt, neu), 2u);
    EXPECT_EQ(alt.paragraphs[0], U"a perpetual, no-charge licence");
    // Offset 15 lies 2 characters into the second run, so the hyphen must go in there too, or runs
    // and paragraph would disagree.
    EXPECT_EQ(alt.runs[0][1].first, U"no-charge licence");
    EXPECT_FALSE(alt.trennstellen[0].verbunden);
    EXPECT_EQ(neu.paragraphs[1], U"Die Vertragslaufzeit beginnt.");
    EXPECT_TRUE(neu.trennstellen[0].verbunden);
    // Decided alike, nothing changes again; a place whose text moved is left alone.
    EXPECT_EQ(trennungen_angleichen(alt, neu), 0u);
    // Before offset 3 stands "a p", not the recorded "no".
    alt.trennstellen[0].stelle = 3;
    EXPECT_EQ(trennungen_angleichen(alt, neu), 0u);
}

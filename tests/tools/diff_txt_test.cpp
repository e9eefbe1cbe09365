/*
 * Checks how the text comparison tool cuts text into paragraphs and writes a result as JSON, then
 * runs the comparison engine over real document pairs. The first two tests use short literals with
 * known results. The corpus test cuts both texts of a pair with text_absaetze and hands the same
 * paragraphs to compare and to the invariant check, so a change in the cutting can also change
 * which pairs meet their pinned expectation.
 */
#include "tools/diff_txt/diff_txt.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "quarvel/engine/compare.hpp"
#include "quarvel/frame/i18n.hpp"
#include "tests/engine/invarianten.hpp"
#include "tests/support/testsupport.hpp"

namespace semvora::tools {
namespace {

using quarvel::engine::compare;
using quarvel::engine::CompareInputs;

TEST(DiffTxt, BlankLinesSeparateParagraphs) {
    // Split at the line feeds, the third and fourth pieces hold only whitespace: together they end
    // the first paragraph and add no empty one. The line feeds at the end add nothing either,
    // which leaves two paragraphs.
    const auto p = text_absaetze("  Erste Zeile\r\n   zweite Zeile  \r\n\r\n \t \nDritter\u2029Absatz\n\n\n");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], U"  Erste Zeile zweite Zeile");
    EXPECT_EQ(p[1], U"Dritter Absatz");
    EXPECT_TRUE(text_absaetze("").empty());
}

TEST(DiffTxt, JsonCarriesParagraphsChangesAndFigures) {
    const auto r = compare({U"Der Preis ist 5 Euro.", U"Ende."}, {U"Der Preis ist 6 Euro.", U"Ende."});
    const auto j = als_json(r);
    EXPECT_EQ(j["paragraphs"].size(), 2u);
    EXPECT_EQ(j["changes"][0]["kind"], "repl");
    EXPECT_EQ(j["changes"][0]["kern_neu"], "6");
    EXPECT_EQ(j["identical"], false);
    EXPECT_LT(j["similarity"].get<double>(), 100.0);
}

struct Paar {
    const char* name;
    bool wortstrom;  // the paragraph structures differ so much that the whole-document stream is taken
};

// Every text pair of the corpus, compared as plain text (paragraph structure not trusted) and
// as trusted structure, keeps the invariants; the stream choice is pinned per pair.
TEST(DiffTxt, CorpusPairsKeepTheInvariants) {
    SEMVORA_REQUIRE_SHARED();
    const Paar paare[] = {
        {"txt-gfdl-1.2-vs-1.3", false},
        {"txt-github-privacy-statement-2019", true},
        {"txt-github-terms-of-service-2019", false},
        {"txt-gpl-2-vs-gpl-3", true},
        {"txt-lgpl-2.0-vs-2.1", false},
        {"txt-mpl-1.1-vs-2.0", true},
        {"txt-rfc2822-vs-rfc5322", true},
    };
    for (const auto& paar : paare) {
        const auto ordner = quarvel::testing::corpus_path(std::string("pairs/") + paar.name);
        // The assertion leaves the test before ordner is dereferenced for reading when the folder
        // or its a.txt is absent.
        ASSERT_TRUE(ordner && std::filesystem::exists(*ordner / "a.txt")) << paar.name;
        const auto alt = text_absaetze(quarvel::testing::read_file(*ordner / "a.txt"));
        const auto neu = text_absaetze(quarvel::testing::read_file(*ordner / "b.txt"));
        for (bool reliable : {false, true}) {
            CompareInputs in;
            in.structure_reliable = reliable;
            const auto r = compare(alt, neu, in);
            quarvel::engine::CompareOptions o;
            o.case_sensitive = reliable;
            EXPECT_TRUE(quarvel::testing::invarianten(alt, neu, r, o)) << paar.name << (reliable ? " reliable" : "");
            const bool wort = std::find(r.warnings.begin(), r.warnings.end(),
                                        quarvel::tr(quarvel::engine::WORTSTROM_WARNUNG, "de")) != r.warnings.end();
            // The warning is due only while the structure is untrusted. A pair pinned true must
            // carry it in the first pass and lose it in the second; a pair pinned false must carry
            // it in neither.
            EXPECT_EQ(wort, paar.wortstrom && !reliable) << paar.name;
            EXPECT_FALSE(r.changes.empty()) << paar.name;
        }
    }
}

}  // namespace
}  // namespace semvora::tools

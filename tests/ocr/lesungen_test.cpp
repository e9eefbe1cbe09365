/*
 * Checks, on hand-made words with set confidences, how readings of one document correct and
 * complete each other. An unsure reading takes over the spelling of a confident one that differs
 * by a confusable letter, and a second list of words is merged into a first where that leaves
 * room. No recognition program is needed.
 */
#include "quarvel/ocr/lesungen.hpp"

#include <gtest/gtest.h>

namespace quarvel::ocr {
namespace {

OcrWord w(const std::u32string& t, std::optional<double> conf, double x0 = 72, double top = 100) {
    return wort(x0, top, x0 + 40, top + 10, t, conf);
}

TEST(Lesungen, UncertainReadingFollowsTheDocumentsConfidentOne) {
    // Three readings at 85 are the evidence here, while a single one is too little in the next
    // test. The two at 55 take over the letter u but keep their own comma and capitals.
    Woerter ws = {w(U"Verpflichtung", 85), w(U"Verpflichtung", 85), w(U"Verpflichtung", 85), w(U"Verpflichtnng,", 55),
                  w(U"VERPFLICHTNNG", 55)};
    EXPECT_EQ(vereinheitliche_lesungen(ws), 2);
    EXPECT_EQ(ws[3].text, U"Verpflichtung,");
    EXPECT_TRUE(ws[3].lesung_vereinheitlicht);
    EXPECT_EQ(ws[4].text, U"VERPFLICHTUNG");
    EXPECT_FALSE(ws[0].lesung_vereinheitlicht);
}

TEST(Lesungen, NothingChangesWithoutClearEvidence) {
    struct Fall {
        Woerter ein;
        const char* warum;
    };
    const Fall faelle[] = {
        {{w(U"Verpflichtung", 85), w(U"Verpflichtnng", 55)}, "one reading of 85 is no evidence"},
        {{w(U"Verpflichtung", 95), w(U"Verpflichtnng", 55), w(U"Verpflichtnng", 80)}, "read confidently elsewhere"},
        {{w(U"Verpflichtung", 95), w(U"Verpflichtnng", 80)}, "80 is not suspect"},
        {{w(U"Verpflichtung", 95), w(U"Verpflichtnng", -1.0)}, "no confidence"},
        {{w(U"Hause", 95), w(U"Hanse", 55)}, "five letters"},
        {{w(U"Vertrag2", 95), w(U"Vertrog2", 55)}, "a digit"},
        {{w(U"Kauf-preis", 95), w(U"Kauf-prais", 55)}, "an inner hyphen"},
        {{w(U"Kaufmann", 95), w(U"Kaufmenn", 55)}, "a and e are no confusable pair"},
        {{w(U"Bcstand", 95), w(U"Bostand", 95), w(U"Bestand", 55)}, "two candidates (e/c, e/o)"},
    };
    for (const Fall& f : faelle) {
        // The function changes its argument in place, so it works on a copy and the case stays
        // available for comparing whole words, flags included.
        Woerter ws = f.ein;
        EXPECT_EQ(vereinheitliche_lesungen(ws), 0) << f.warum;
        EXPECT_EQ(ws, f.ein) << f.warum;
    }
}

TEST(Lesungen, MergeAddsConfidentWordsInFreeSpace) {
    const Woerter basis = {w(U"Erste", 90, 72, 100), w(U"Zeile", 90, 120, 100)};
    EXPECT_EQ(_woerter_zusammenfuehren(basis, {}), basis);
    // The first "Zweite" spans x 75 to 115, and its centre at 95 lies inside "Erste" (72 to 112).
    // Of the rest only "Zweite" at 40 is added: "ab" fails despite its 90, "Wort" with its 20.
    const Woerter extra = {w(U"Zweite", 40, 75, 100),  // centre inside a base word
                           w(U"Zweite", 40, 72, 130), w(U"ab", 90, 140, 130), w(U"Wort", 20, 180, 130)};
    const Woerter m = _woerter_zusammenfuehren(basis, extra);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[2].text, U"Zweite");
    EXPECT_DOUBLE_EQ(m[2].top, 130);
}

}  // namespace
}  // namespace quarvel::ocr

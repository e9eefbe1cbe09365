#include "quarvel/engine/regionenpaarung.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "quarvel/engine/tokens.hpp"

namespace quarvel::engine {
namespace {

// The stream as "op:text" per paragraph (segments prefixed "+" inserted, "-" deleted), for
// compact expectations.
std::vector<std::string> absaetze(const Tokenstrom& s) {
    std::vector<std::string> out;
    for (const auto& p : _stream_to_paragraphs(s)) {
        std::string t = p.break_op + ":";
        for (const auto& seg : p.segments)
            t += (seg.op == "equal" ? "" : seg.op == "insert" ? "+" : "-") + text::to_utf8(seg.text);
        out.push_back(t);
    }
    return out;
}

Tokenstrom block(const std::vector<std::u32string>& alt, const std::vector<std::u32string>& neu) {
    Tokenstrom s;
    _emit_replace_block(s, alt, neu, CompareOptions{});
    return s;
}

// The ASCII shortcut for word keys gives, wherever it answers, the key of the general way
// (_norm_token, then _klein or text::lower unless case-sensitive) under every option it allows.
TEST(Regionenpaarung, AsciiWordKeyEqualsGeneralKey) {
    const std::vector<std::u32string> tokens{U"Clause", U"ABC", U"it's", U"`x`", U"\"", U"'", U"a-b",
                                             U"12.5%", U"Straße", U"\u2019s", U" ", U"a b", U"\t"};
    int beantwortet = 0;
    for (int bits = 0; bits < 32; ++bits) {
        CompareOptions o;
        o.case_sensitive = bits & 1;
        o.ignore_case = bits & 2;
        o.zeichen_streng = bits & 4;
        o.ignore_punctuation = bits & 8;
        o.ocr_tolerant = bits & 16;
        for (const auto& t : tokens) {
            const auto schnell = _ascii_wortschluessel(t, o);
            if (!schnell) continue;
            ++beantwortet;
            const std::u32string n = _norm_token(t, o);
            EXPECT_EQ(*schnell, o.case_sensitive ? n : _klein(n)) << text::to_utf8(t) << " " << bits;
            EXPECT_EQ(*schnell, o.case_sensitive ? n : text::lower(n)) << text::to_utf8(t) << " " << bits;
        }
    }
    EXPECT_GT(beantwortet, 0);
    EXPECT_FALSE(_ascii_wortschluessel(U"Straße", CompareOptions{}));
    EXPECT_FALSE(_ascii_wortschluessel(U"a b", CompareOptions{}));
}

TEST(Regionenpaarung, OnlyInsertedOrOnlyDeleted) {
    EXPECT_EQ(absaetze(block({}, {U"Neu eins", U"", U"Neu zwei"})),
              (std::vector<std::string>{"insert:+Neu eins", "insert:", "insert:+Neu zwei"}));
    EXPECT_EQ(absaetze(block({U"Alt eins", U"", U"Alt zwei", U""}, {})),
              (std::vector<std::string>{"delete:-Alt eins", "delete:", "delete:-Alt zwei", "delete:"}));
}

// The original's empty paragraphs that no revised one takes stay where the original has them,
// before its next paragraph, whether that one is deleted, unchanged or reworded: on the original's
// side the stream reads as the original.
TEST(Regionenpaarung, TheOriginalsEmptyParagraphsKeepTheirPlace) {
    const std::u32string miete = U"Der Mieter zahlt die Miete monatlich.";
    const std::u32string bar = U"Der Mieter zahlt die Miete monatlich in bar.";
    const std::u32string weg = U"Ganz anderer Text fällt hier weg.";
    const std::u32string neu = U"Völlig neuer Absatz ohne Bezug.";
    const struct {
        std::vector<std::u32string> alt, neu;
        std::vector<std::string> soll;
    } faelle[] = {
        {{miete, U"", weg}, {bar}, {"equal:Der Mieter zahlt die Miete -monatlich.+monatlich in bar.", "delete:", "delete:-Ganz anderer Text fällt hier weg."}},
        {{weg, U"", miete}, {bar}, {"delete:-Ganz anderer Text fällt hier weg.", "delete:", "equal:Der Mieter zahlt die Miete -monatlich.+monatlich in bar."}},
        {{weg, U"", miete}, {miete}, {"delete:-Ganz anderer Text fällt hier weg.", "delete:", "equal:Der Mieter zahlt die Miete monatlich."}},
        {{weg, U"", U"", weg, U"", miete}, {neu, miete},
         {"delete:-Ganz anderer Text fällt hier weg.", "delete:", "delete:", "delete:-Ganz anderer Text fällt hier weg.",
          "insert:+Völlig neuer Absatz ohne Bezug.", "delete:", "equal:Der Mieter zahlt die Miete monatlich."}},
    };
    for (const auto& f : faelle) {
        const auto ist = absaetze(block(f.alt, f.neu));
        EXPECT_EQ(ist, f.soll) << ::testing::PrintToString(ist);
    }
}

TEST(Regionenpaarung, PairsBySimilarityWithoutCrossing) {
    const auto r = absaetze(block({U"Der Mieter zahlt die Miete monatlich.", U"Ganz anderer Text hier."},
                                  {U"Völlig neuer Absatz ohne Bezug.", U"Der Mieter zahlt die Miete jährlich."}));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], "insert:+Völlig neuer Absatz ohne Bezug.");
    EXPECT_EQ(r[1], "equal:Der Mieter zahlt die Miete -monatlich.+jährlich.");
    EXPECT_EQ(r[2], "delete:-Ganz anderer Text hier.");
}

// Paragraphs after the last pair wait until the old leftovers are out; a blank line among
// them waits too, so the revised order holds.
TEST(Regionenpaarung, HeldBackParagraphsKeepTheirOrder) {
    const auto r = absaetze(block(
        {U"Der Mieter zahlt die Miete.", U"Alter Rest fällt hier weg."},
        {U"Der Mieter zahlt die Miete bar.", U"Neue Regel eins gilt sofort.", U"", U"Neue Regel zwei gilt später."}));
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[1].substr(0, 7), "delete:");
    EXPECT_EQ(r[2], "insert:+Neue Regel eins gilt sofort.");
    EXPECT_EQ(r[3], "insert:");
    EXPECT_EQ(r[4], "insert:+Neue Regel zwei gilt später.");
}

TEST(Regionenpaarung, TableRowNeverPairsWithBodyText) {
    const auto r = absaetze(block({U"Miete\tmonatlich\t500 Euro"}, {U"Miete monatlich 500 Euro netto"}));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].substr(0, 7), "delete:");
    EXPECT_EQ(r[1].substr(0, 7), "insert:");
    EXPECT_EQ(_zeilenklasse(U"a\tb"), 1);
    EXPECT_FALSE(_bauart_unvereinbar(1, 2));
}

TEST(Regionenpaarung, SplitSentenceIsAbsorbed) {
    const auto r = absaetze(block({U"Der Mieter zahlt die Miete", U"monatlich im Voraus."},
                                  {U"Der Mieter zahlt die Miete monatlich im Voraus bis zum Fünften."}));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].substr(0, 6), "equal:");
    EXPECT_TRUE(_woerter_enthalten(U"im Voraus.", U"zahlt im Voraus bis"));
    EXPECT_FALSE(_woerter_enthalten(U"", U"x"));
}

// Paragraphs the reviser merged or split are one text whichever piece is short: a merge shows
// its pieces unchanged in one paragraph, a split the original cut where the revised pieces begin
// (the white space at the cut gone), each piece unchanged.
TEST(Regionenpaarung, MergesAndSplitsWithAShortPieceStayUnchangedText) {
    const std::u32string kurz = U"The seller shall deliver the goods.", lang = U"The buyer shall pay the price within thirty days.";
    const std::u32string titel = U"Grant of Patent License.",
                         lizenz = U"Subject to the terms and conditions of this License, each Contributor hereby grants "
                                  U"to You a perpetual, worldwide, non-exclusive, no-charge, royalty-free, irrevocable "
                                  U"patent license to make, have made, use, offer to sell, sell, import, and otherwise "
                                  U"transfer the Work.";
    const std::u32string schluss = U"No set-off.";
    const auto gleich = [](const std::u32string& t) { return "equal:" + text::to_utf8(t); };
    struct Fall {
        std::vector<std::u32string> alt, neu;
        std::vector<std::string> soll;
    };
    const std::vector<Fall> faelle{
        {{kurz, lang}, {kurz + U" " + lang}, {gleich(kurz + U" " + lang)}},
        {{titel, lizenz}, {titel + U" " + lizenz}, {gleich(titel + U" " + lizenz)}},
        {{U"Delivery.", kurz, lang}, {U"Delivery. " + kurz + U" " + lang}, {gleich(U"Delivery. " + kurz + U" " + lang)}},
        {{lang, schluss}, {lang + U" " + schluss}, {gleich(lang + U" " + schluss)}},
        {{U"Delivery. " + lang}, {U"Delivery.", lang}, {gleich(U"Delivery."), gleich(lang)}},
        {{lang + U" " + schluss}, {lang, schluss}, {gleich(lang), gleich(schluss)}},
        {{titel + U" " + lizenz}, {titel, lizenz}, {gleich(titel), gleich(lizenz)}},
        // A short paragraph whose words the revised text has elsewhere is no piece of a merge.
        {{U"Schedule.", lang}, {lang + U" Schedule."}, {"delete:-Schedule.", gleich(lang) + "+ Schedule."}},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(absaetze(block(f.alt, f.neu)), f.soll) << text::to_utf8(f.alt.front()) << " | " << text::to_utf8(f.neu.front());
    }
}

// Paragraphs of known table cells pair inside their cell pair only, there whatever their wording:
// labels renamed beside empty value cells are each their own row's replacement.
TEST(Regionenpaarung, ParagraphsOfKnownCellsPairInsideTheirCells) {
    const std::u32string miete = U"Der Mieter zahlt die Miete monatlich.", jaehrlich = U"Der Mieter zahlt die Miete jährlich.";
    const struct {
        std::vector<std::u32string> alt, neu;
        Zellpaare zellen;
        std::vector<std::string> soll;
    } faelle[] = {
        {{U"Company", U"", U"Position"}, {U"Firm", U"", U"Role"}, {{1, 2, 3}, {1, 2, 3}},
         {"equal:-Company+Firm", "equal:", "equal:-Position+Role"}},
        {{miete}, {jaehrlich}, {{1}, {2}}, {"delete:-" + text::to_utf8(miete), "insert:+" + text::to_utf8(jaehrlich)}},
        // Outside known cells the wording decides, as without cells.
        {{U"Company", miete}, {U"Firm", jaehrlich}, {{1, 0}, {1, 0}},
         {"equal:-Company+Firm", "equal:Der Mieter zahlt die Miete -monatlich.+jährlich."}},
    };
    for (const auto& f : faelle) {
        Tokenstrom s;
        _emit_replace_block(s, f.alt, f.neu, CompareOptions{}, nullptr, nullptr, nullptr, &f.zellen);
        EXPECT_EQ(absaetze(s), f.soll) << text::to_utf8(f.alt.front());
    }
    // Without cells, the labels share no word: deleted and inserted.
    EXPECT_EQ(absaetze(block({U"Company", U"", U"Position"}, {U"Firm", U"", U"Role"})).front(), "delete:-Company");
}

TEST(Regionenpaarung, CaseOnlyDifferencesInsideAPair) {
    const auto r =
        absaetze(block({U"Die GESELLSCHAFT haftet für alle Schäden."}, {U"Die Gesellschaft haftet für Schäden."}));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], "equal:Die Gesellschaft haftet für -alle Schäden.");
}

// Ties in the table: the diagonal step wins, so the old paragraph pairs with the last of two
// equally similar new ones.
TEST(Regionenpaarung, TiesPreferTheDiagonal) {
    Region r({U"der mieter zahlt"}, {U"der mieter zahlt bar", U"der mieter zahlt bar"}, {0}, {0, 0});
    _align_region({0}, {0, 1}, r);
    EXPECT_EQ(r.partner, (std::vector<long>{-1, 0}));
}

// A region too large for the table, whose single old paragraph has no partner at all, ends
// unpaired instead of cutting itself into the same region again.
TEST(Regionenpaarung, LargeRegionWithoutPartnerEnds) {
    Region r({U"völlig anderer inhalt"}, {U"xxx", U"yyy", U"zzz", U"qqq", U"www"}, {0}, {0, 0, 0, 0, 0});
    r.max_paare = 2;
    _align_region({0}, {0, 1, 2, 3, 4}, r);
    EXPECT_EQ(r.partner, (std::vector<long>(5, -1)));

    Region g({U"a b c", U"der mieter zahlt", U"x y z"}, {U"q", U"der mieter zahlt jetzt", U"r", U"a b c d"}, {0, 0, 0},
             {0, 0, 0, 0});
    g.max_paare = 2;
    _align_region({0, 1, 2}, {0, 1, 2, 3}, g);
    EXPECT_EQ(g.partner[1], 1);
}

}  // namespace
}  // namespace quarvel::engine

/*
 * Checks the repair of section signs on hand-made word lists, without a recognition program. Signs
 * misread as other characters are turned back by place, neighbours, height and language. A sign
 * lost altogether takes two stages: messe_paragraphspur measures the ink left of a number and
 * notes it on the word, then ergaenze_paragraphzeichen looks across the pages and inserts a sign
 * only where the document shows others. The helpers set exact coordinates, and many expectations
 * depend on those gaps and heights.
 */
#include "quarvel/ocr/paragraphzeichen.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "quarvel/base/text.hpp"

namespace quarvel::ocr {
namespace {

// Words of one line from left to right, each `breite` wide with a gap of 6, all 10 high.
Woerter zeile(const std::vector<std::u32string>& t, double top = 100, double x = 72, double breite = 24) {
    // With the defaults the words lie at x 72 to 96, 102 to 126, 132 to 156 and so on. Tests that
    // shift single boxes count on the gap of 6.
    Woerter ws;
    for (const std::u32string& s : t) {
        ws.push_back(wort(x, top, x + breite, top + 10, s, 90));
        x += breite + 6;
    }
    return ws;
}

std::u32string verbunden(const Woerter& ws) {
    std::u32string s;
    for (const OcrWord& w : ws) s += (s.empty() ? U"" : U" ") + w.text;
    return s;
}

Woerter mit_vorzeile(const std::vector<std::u32string>& vorher, const std::vector<std::u32string>& t) {
    // The earlier line spans 80 to 90 and the tested one 100 to 110, both from x 72. Its words go
    // in first, so the list stays in reading order.
    Woerter ws = zeile(vorher, 80);
    for (OcrWord& w : zeile(t, 100)) ws.push_back(w);
    return ws;
}

TEST(Paragraphzeichen, RestoredFromPositionAndContext) {
    const std::vector<std::u32string> lang = {U"Die", U"Parteien", U"vereinbaren", U"hiermit", U"ausdrücklich", U"Folgendes", U"und"};
    struct Fall {
        Woerter ein;
        std::string sprache;
        std::u32string aus;
    };
    // Puts seven ordinary words on either side, so that the tested words stand in the middle of a
    // long line, where their place alone does not speak for a sign. The first tested word has
    // index 7.
    auto mitte = [&](std::vector<std::u32string> t) {
        std::vector<std::u32string> z = lang;
        z.insert(z.end(), t.begin(), t.end());
        z.insert(z.end(), lang.begin(), lang.end());
        return zeile(z);
    };
    // The same words are repaired for "deu+eng", "de" and an empty language but not for "eng+deu"
    // or "en": in the combined cases the language named first decides. A glued "(821" is split
    // with its bracket kept, yet stays whole when "zeigt" follows. 88 becomes a double sign, while
    // $$ and SS are left alone.
    const Fall faelle[] = {
        {mitte({U"gemäß", U"8", U"21", U"Abs.", U"2"}), "deu+eng", U"gemäß § 21 Abs. 2"},
        {mitte({U"gemäß", U"8", U"21", U"Abs.", U"2"}), "de", U"gemäß § 21 Abs. 2"},
        {mitte({U"gemäß", U"8", U"21", U"Abs.", U"2"}), "", U"gemäß § 21 Abs. 2"},
        {mitte({U"gemäß", U"8", U"21", U"Abs.", U"2"}), "eng+deu", U"gemäß 8 21 Abs. 2"},
        {mitte({U"gemäß", U"8", U"21", U"Abs.", U"2"}), "en", U"gemäß 8 21 Abs. 2"},
        {mitte({U"1998", U"8", U"21"}), "de", U"1998 8 21"},                    // a column of figures
        {mitte({U"vgl", U"(821"}), "de", U"vgl (§ 21"},
        {mitte({U"wie", U"(821", U"zeigt"}), "de", U"wie (821 zeigt"},
        {mitte({U"die", U"88", U"21", U"BGB"}), "de", U"die §§ 21 BGB"},
        {mitte({U"die", U"$$", U"21", U"BGB"}), "de", U"die $$ 21 BGB"},
        {mitte({U"die", U"SS", U"21", U"BGB"}), "de", U"die SS 21 BGB"},
    };
    for (const Fall& f : faelle) {
        const std::u32string ergebnis = verbunden(korrigiere_paragraphzeichen(f.ein, f.sprache));
        EXPECT_NE(ergebnis.find(f.aus), std::u32string::npos) << text::to_utf8(ergebnis) << " / " << f.sprache;
    }
    // alone on a short line the 8 before a number is a sign by its place, unless the line
    // before ends with a figure
    EXPECT_EQ(verbunden(korrigiere_paragraphzeichen(mit_vorzeile({U"Text"}, {U"8", U"21", U"Kauf"}), "de")),
              U"Text § 21 Kauf");
    EXPECT_EQ(verbunden(korrigiere_paragraphzeichen(mit_vorzeile({U"Summe", U"1998"}, {U"8", U"21", U"Kauf"}), "de")),
              U"Summe 1998 8 21 Kauf");
    // a taller glyph suffices in the middle of a long line
    Woerter hoch = mitte({U"8", U"21", U"regelt"});
    // Index 7 is the "8" after the seven leading words. Raising its top makes it 12 high against
    // 10 for its neighbours; at equal height, as checked below, it stays a figure.
    hoch[7].top -= 2;
    EXPECT_NE(verbunden(korrigiere_paragraphzeichen(hoch, "de")).find(U"§ 21 regelt"), std::u32string::npos);
    EXPECT_NE(verbunden(korrigiere_paragraphzeichen(mitte({U"8", U"21", U"regelt"}), "de")).find(U"8 21 regelt"),
              std::u32string::npos);
}

TEST(Paragraphzeichen, HeadingsAndNeighbouringSigns) {
    EXPECT_EQ(verbunden(korrigiere_paragraphzeichen(zeile({U"85."}), "de")), U"§ 5.");
    EXPECT_EQ(verbunden(korrigiere_paragraphzeichen(zeile({U"12."}), "de")), U"12.");
    // The gap between the two signs decides whether they are joined: moving x0 from 102 to 101
    // leaves 5 after the first sign's end at 96 and they merge, while the shifted word further
    // down leaves 11 and they stay apart.
    Woerter eng = zeile({U"§", U"§", U"21", U"ff."});
    eng[1].x0 = eng[0].x1 + 5;
    EXPECT_EQ(verbunden(korrigiere_paragraphzeichen(eng, "de")), U"§§ 21 ff.");
    Woerter weit = zeile({U"§", U"§", U"21", U"ff."});
    weit[1].x0 += 5;
    weit[1].x1 += 5;
    EXPECT_EQ(verbunden(korrigiere_paragraphzeichen(weit, "de")), U"§ § 21 ff.");
}

// A white page image at 300 dpi with a dark block where a sign would stand left of a number.
cv::Mat seite_mit_tinte(double tinte_links_pt, double tinte_rechts_pt, double anteil) {
    const double s = 300.0 / 72;
    cv::Mat bild(static_cast<int>(842 * s), static_cast<int>(595 * s), CV_8UC1, cv::Scalar(255));
    const int l = static_cast<int>(tinte_links_pt * s), r = static_cast<int>(tinte_rechts_pt * s);
    const int o = static_cast<int>(99 * s), u = static_cast<int>(111 * s);
    // Only the height is scaled, from the top of the strip down: the strip runs from row 412 to
    // 462, so 0.6 blackens 30 of its 50 rows.
    const int hoehe = static_cast<int>((u - o) * anteil);
    cv::rectangle(bild, cv::Rect(l, o, r - l, hoehe), cv::Scalar(0), cv::FILLED);
    return bild;
}

TEST(Paragraphspur, InkLeftOfALoneNumberIsNoted) {
    // the number "21" at x0 = 120; measuring box 1.5 pt to its left, 2 sign widths wide
    auto messen = [](const cv::Mat& bild, Woerter ws) {
        // The words come in by value, so each measurement starts from unmarked ones, and the
        // marked copy is returned with the count. The last argument turns pixels at 300 dpi into
        // points.
        int n = messe_paragraphspur(ws, [bild] { return std::optional<cv::Mat>(bild); }, 72.0 / 300);
        return std::make_pair(n, ws);
    };
    Woerter ws = zeile({U"21", U"Kaufpreis"}, 100, 120, 20);
    // sign width 18, measuring box 82.5 .. 118.5, free zone 46.5 .. 82.5
    auto [n, markiert] = messen(seite_mit_tinte(90, 110, 0.6), ws);
    EXPECT_EQ(n, 1);
    ASSERT_TRUE(markiert[0].paragraph_spur);
    // The block covers 20 of the box's 36 points across and 30 of the strip's 50 rows, so a share
    // near 0.3 is expected.
    EXPECT_NEAR(*markiert[0].paragraph_spur, 0.30, 0.05);
    ASSERT_TRUE(markiert[0].paragraph_kasten);
    EXPECT_DOUBLE_EQ((*markiert[0].paragraph_kasten)[2], 118.5);
    EXPECT_EQ(messen(seite_mit_tinte(60, 110, 0.6), ws).first, 0);   // ink in the free zone
    EXPECT_EQ(messen(seite_mit_tinte(83, 118, 1.0), ws).first, 0);   // too much ink
    // With the number at x 60 the measuring box runs from 22.5 to 58.5, and the free zone would
    // have to start at -13.5, outside the page.
    Woerter am_rand = zeile({U"21", U"Kaufpreis"}, 100, 60, 20);     // free zone reaches the edge
    EXPECT_EQ(messen(seite_mit_tinte(20, 50, 0.6), am_rand).first, 0);
    // A sign already read at x 105 to 115 lies in the measuring box, so the same ink that counted
    // before no longer marks the number.
    Woerter mit_zeichen = ws;
    mit_zeichen.push_back(wort(105, 96, 115, 106, U"§", 90));
    EXPECT_EQ(messen(seite_mit_tinte(90, 110, 0.6), mit_zeichen).first, 0);
}

TEST(Paragraphzeichen, InsertedOnlyWithEvidenceElsewhere) {
    auto kandidat = [] {
        Woerter ws = zeile({U"21", U"Kaufpreis"}, 300, 120, 20);
        ws[0].paragraph_spur = 0.3;
        ws[0].paragraph_kasten = std::array<double, 4>{100.5, 300, 118.5, 310};
        // Differs from the 90 that zeile gives, so the check on the inserted sign shows that it
        // took its confidence from the number.
        ws[0].conf = 77;
        return ws;
    };
    // One sign in the rest of the document is too little evidence. The notes on the number are
    // removed all the same, so none are left after the call whether or not a sign was inserted.
    std::vector<Woerter> eine = {zeile({U"§", U"3", U"gilt"}), kandidat()};
    EXPECT_EQ(ergaenze_paragraphzeichen(eine), 0);
    EXPECT_FALSE(eine[1][0].paragraph_spur);
    EXPECT_FALSE(eine[1][0].paragraph_kasten);

    std::vector<Woerter> zwei = {zeile({U"§", U"3", U"gilt"}), zeile({U"§", U"4", U"gilt"}, 140), kandidat()};
    EXPECT_EQ(ergaenze_paragraphzeichen(zwei), 1);
    ASSERT_EQ(zwei[2].size(), 3u);
    const OcrWord& neu = zwei[2][0];  // sorted before the number
    EXPECT_EQ(neu.text, U"§");
    EXPECT_TRUE(neu.paragraph_ergaenzt);
    EXPECT_EQ(neu.conf, 77);
    EXPECT_FALSE(zwei[2][1].paragraph_spur);
}

TEST(Gliederungsmarken, MisreadMarksFollowTheDocumentsProperOnes) {
    // Height is a parameter because it helps to tell a mark from a page number: the proper marks
    // below are 14 high, the rejected "82" only 8.
    auto marke = [](std::vector<std::u32string> t, double top, double links, double hoehe) {
        Woerter ws;
        double x = links;
        for (const std::u32string& s : t) {
            ws.push_back(wort(x, top, x + 12, top + hoehe, s, 90));
            x += 18;
        }
        return ws;
    };
    std::vector<Woerter> seiten = {marke({U"§", U"1"}, 100, 72, 14), marke({U"§", U"3"}, 100, 72, 14)};
    // Slightly off the proper marks, at 75 instead of 72 and 13 high instead of 14, and still
    // accepted. Read as one word, it stays one word, "§ 2", while "S" and "4." on the other page
    // stay two and only the S changes.
    seiten[0].push_back(marke({U"82"}, 300, 75, 13)[0]);
    for (OcrWord& w : marke({U"S", U"4."}, 300, 72, 14)) seiten[1].push_back(w);
    Woerter seitenzahl = marke({U"82"}, 700, 72, 8);        // too low
    Woerter weit_rechts = marke({U"83"}, 500, 300, 14);     // elsewhere on the line
    seiten[0].push_back(seitenzahl[0]);
    seiten[0].push_back(weit_rechts[0]);
    EXPECT_EQ(vereinheitliche_gliederungsmarken(seiten), 2);
    EXPECT_EQ(seiten[0][2].text, U"§ 2");
    EXPECT_TRUE(seiten[0][2].marke_hergestellt);
    EXPECT_EQ(seiten[0][3].text, U"82");
    EXPECT_EQ(seiten[0][4].text, U"83");
    EXPECT_EQ(seiten[1][2].text, U"§");
    EXPECT_EQ(seiten[1][3].text, U"4.");
}

TEST(Paragraphzeichen, LawAbbreviationsAndPrefixes) {
    EXPECT_TRUE(_ist_gesetzeskuerzel(U"BGB"));
    // Brackets and the comma around the letters do not count, but a single capital or a word in
    // mixed case is no law abbreviation.
    EXPECT_TRUE(_ist_gesetzeskuerzel(U"(HGB),"));
    EXPECT_FALSE(_ist_gesetzeskuerzel(U"Abs."));
    EXPECT_FALSE(_ist_gesetzeskuerzel(U"B"));
    // The outer spaces are dropped and the opening punctuation is split off, so the repair can
    // look at "821" alone and put the prefix back in front.
    EXPECT_EQ(_paragraph_zerlegen(U" („821 ").first, U"(„");
    EXPECT_EQ(_paragraph_zerlegen(U" („821 ").second, U"821");
}

}  // namespace
}  // namespace quarvel::ocr

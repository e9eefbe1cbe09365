#include "quarvel/ocr/rauschfilter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/ocr/erkennung.hpp"

namespace quarvel::ocr {
namespace {

OcrWord w(const std::u32string& t, double x0, double top, double conf = 95, double breite = 30, double hoehe = 10) {
    return wort(x0, top, x0 + breite, top + hoehe, t, conf);
}

std::vector<std::u32string> texte(const Woerter& ws) {
    std::vector<std::u32string> t;
    for (const OcrWord& x : ws) t.push_back(x.text);
    return t;
}

// A line of ordinary words that carries nothing to remove.
Woerter grundzeile(double top) {
    return {w(U"Der", 72, top), w(U"Vertrag", 110, top), w(U"gilt", 160, top), w(U"weiter", 200, top)};
}

TEST(Zeilenregel, UnsureRowsMustLookLikeWords) {
    // confidence 20: a twelve-letter word, ")" and a dash run keeps the word, flagged uncertain
    auto r = _zeilenregel(U"Vertragsende)--------", 20);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, U"Vertragsende)");
    EXPECT_TRUE(r->second);
    // plain words and figures of a text line read unsurely stay, flagged uncertain, for the line
    // check; symbols and single letters do not
    for (const char32_t* t : {U"Kaufpreis", U"of", U"\"control\"", U"apache.org/licenses/", U"that,", U"http:", U"http://www.", U"BGB", U"1"}) {
        const auto wort = _zeilenregel(t, 7);
        ASSERT_TRUE(wort) << text::to_utf8(t);
        EXPECT_TRUE(wort->second);
    }
    for (const char32_t* t : {U"R", U"(", U"\u00A2", U"Tr", U"a\u00A7b", U"nnn", U"mmnm", U"rn"})
        EXPECT_FALSE(_zeilenregel(t, 17)) << text::to_utf8(t);
    auto sicher = _zeilenregel(U"abc", 30);       // 30 counts as certain
    ASSERT_TRUE(sicher);
    EXPECT_FALSE(sicher->second);
    auto striche = _zeilenregel(U"-------", 80);  // a certain row of dashes keeps its text
    ASSERT_TRUE(striche);
    EXPECT_EQ(striche->first, U"-------");
    // an ellipsis is text, a longer run of full stops a fill line (a leader) cut out of the word
    for (const auto& [lesung, wort] : std::vector<std::pair<std::u32string, std::u32string>>{
             {U"\"with...Texts.\"", U"\"with...Texts.\""}, {U"so...", U"so..."}, {U"Seite....12", U"Seite12"}, {U"Name:-.-_", U"Name:"}}) {
        const auto regel = _zeilenregel(lesung, 92);
        ASSERT_TRUE(regel);
        EXPECT_EQ(regel->first, wort) << text::to_utf8(lesung);
    }
}

TEST(Zeilenregel, TsvRowsBecomeWordsInPointsWithTheRule) {
    const std::string tsv =
        "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n"
        "1\t1\t0\t0\t0\t0\t0\t0\t2480\t3508\t-1\t\n"
        "5\t1\t1\t1\t1\t1\t300\t400\t100\t40\t29\tabc\n"
        "5\t1\t1\t1\t1\t2\t300\t400\t200\t40\t29\tAufrechnungsverbot\n"
        "5\t1\t1\t1\t1\t3\t300\t400\tx\t40\t95\tkaputt\n"
        "5\t1\t1\t1\t1\t4\t600\t400\t100\t40\tnan?\tAufrechnungsklausel\n";
    const Woerter ws = _tsv_woerter(tsv, 72.0 / 300, 0.0, 2480, 3508);
    ASSERT_EQ(ws.size(), 3u);
    EXPECT_EQ(ws[0].text, U"abc");
    EXPECT_EQ(ws[1].text, U"Aufrechnungsverbot");
    EXPECT_TRUE(ws[1].unsicher);
    EXPECT_DOUBLE_EQ(ws[1].x0, 72.0);
    EXPECT_DOUBLE_EQ(ws[1].bottom, 440 * 0.24);
    EXPECT_EQ(ws[2].conf, -1.0);  // a confidence that is no number
}

TEST(UnsichereWoerter, KeptBesideAConfidentWordOrWhenLong) {
    Woerter ws = {w(U"Gewähr", 72, 100, 20), w(U"Dauer", 130, 100, 25)};
    ws[0].unsicher = ws[1].unsicher = true;
    EXPECT_TRUE(_unsichere_pruefen(ws).empty());
    ws[1].unsicher = false;
    ws[1].conf = 75;
    const Woerter bleibt = _unsichere_pruefen(ws);
    ASSERT_EQ(bleibt.size(), 2u);
    EXPECT_FALSE(bleibt[0].unsicher);
    Woerter lang = {w(U"Vertragsstrafe", 72, 100, 20)};
    lang[0].unsicher = true;
    EXPECT_EQ(_unsichere_pruefen(lang).size(), 1u);
    // "Page 1 of 5" with "1 of" read unsurely keeps its figure; a speck read as a figure beside
    // the same sure words, a tenth of their height, does not stay
    Woerter fuss = {w(U"Page", 72, 100, 93, 30, 38), w(U"1", 110, 101, 17, 6, 29), w(U"of", 125, 101, 17, 12, 30),
                    w(U"5", 145, 101, 92, 7, 30), w(U"1", 160, 128, 17, 3, 4)};
    fuss[1].unsicher = fuss[2].unsicher = fuss[4].unsicher = true;
    EXPECT_EQ(texte(_unsichere_pruefen(fuss)), (std::vector<std::u32string>{U"Page", U"1", U"of", U"5"}));
    // a web address alone on its line, read in three unsure pieces: the middle one stays between
    // the long ones beside it, but not a word a wide gap away from them
    Woerter adresse = {w(U"http://www.", 52, 673, 3, 62, 10), w(U"apache.", 117, 673, 12, 36, 10),
                       w(U"org/licenses/LICENSE-2.0", 156, 673, 0, 143, 10), w(U"Notice", 400, 673, 12, 36, 10)};
    for (OcrWord& x : adresse) x.unsicher = true;
    EXPECT_EQ(texte(_unsichere_pruefen(adresse)),
              (std::vector<std::u32string>{U"http://www.", U"apache.", U"org/licenses/LICENSE-2.0"}));
}

TEST(Linienrauschen, ShortReadingsPassUnchanged) {
    const Woerter drei = {w(U"nnnn", 72, 100), w(U"|", 110, 100), w(U"——", 150, 100)};
    EXPECT_EQ(texte(_entferne_linienrauschen(drei)), texte(drei));
}

TEST(Linienrauschen, NoiseLinesRunsFillReadingsAndSymbols) {
    struct Fall {
        std::vector<std::pair<std::u32string, double>> zeile;  // text, confidence
        std::vector<std::u32string> bleibt;
    };
    const Fall faelle[] = {
        {{{U"a", 40}, {U"RR", 40}}, {}},                       // a line of noise characters only
        {{{U"a)", 40}, {U"RR", 40}}, {U"a)"}},  // "a)" is a short mark: the line stays, RR is a fill reading
        {{{U"Nr", 40}, {U"RR", 40}}, {U"Nr"}},
        {{{U"Wort", 95}, {U"x", 40}, {U"y", 40}, {U"z", 40}, {U"q", 40}, {U"r", 40}, {U"Ende", 95}}, {U"Wort", U"Ende"}},
        {{{U"Wort", 95}, {U"x", 40}, {U"y", 40}, {U"z", 40}, {U"Ende", 95}}, {U"Wort", U"x", U"y", U"z", U"Ende"}},
        {{{U"nnnn", 40}, {U"mmm", 40}, {U"nana", 40}, {U"eeee", 0}, {U"nn", 79}, {U"in", 99}}, {U"in"}},
        // the same letters read surely are words, not a fill line
        {{{U"(ii)", 96}, {U"NON-", 92}, {U"(iv),", 93}, {U"mm", 90}, {U"Inn", 97}, {U"nnnn", 80}},
         {U"(ii)", U"NON-", U"(iv),", U"mm", U"Inn", U"nnnn"}},
        {{{U"immer", 99}, {U"wenn", 99}, {U"nennen", 99}}, {U"immer", U"wenn", U"nennen"}},
        {{{U"nnnnb)", 99}, {U"mmmVertrag", 99}}, {U"b)", U"Vertrag"}},
        {{{U"|", 99}, {U"—", 99}, {U"-----", 99}}, {U"-----"}},
        // symbols that carry meaning stay for the section-sign repair and the reader
        {{{U"§", 99}, {U"§§", 99}, {U"€", 99}, {U"$", 99}, {U"%", 99}, {U"&", 99}, {U"/", 99}, {U"+", 99}},
         {U"§", U"§§", U"€", U"$", U"%", U"&", U"/", U"+"}},
        // and so do the signs of a comparison ("prior >= 48 weeks")
        {{{U">=", 95}, {U"<", 96}, {U"\u2265", 96}, {U"<=", 60}}, {U">=", U"<", U"\u2265", U"<="}},
        // common words made of fill letters are no fill lines
        {{{U"er", 96}, {U"Nr.", 96}, {U"neuen", 96}, {U"neun", 96}}, {U"er", U"Nr.", U"neuen", U"neun"}},
        {{{U"we", 96}, {U"were", 96}, {U"even", 96}, {U"Mr.", 96}, {U"i.e.", 96}},
         {U"we", U"were", U"even", U"Mr.", U"i.e."}},
    };
    for (const Fall& f : faelle) {
        Woerter ws = grundzeile(100);
        double x = 72;
        for (const auto& [t, c] : f.zeile) {
            ws.push_back(w(t, x, 300, c, 20));
            x += 40;
        }
        std::vector<std::u32string> erwartet = texte(grundzeile(100));
        erwartet.insert(erwartet.end(), f.bleibt.begin(), f.bleibt.end());
        EXPECT_EQ(texte(_entferne_linienrauschen(ws)), erwartet) << text::to_utf8(f.zeile.front().first);
    }
}

TEST(Randlesungen, FlaggedOnlyOnFullPagesAndNeverRemoved) {
    auto seite = [](int zeilen) {
        Woerter ws;
        for (int i = 0; i < zeilen; ++i) ws.push_back(w(U"Absatz", 100 + (i % 3) * 60, 100 + 20 * i, 95, 50));
        return ws;
    };
    Woerter voll = seite(12);
    voll.push_back(w(U"EEE", 10, 300, 40, 20));
    voll.push_back(w(U"a)", 10, 320, 40, 20));
    voll.push_back(w(U"17", 10, 340, 40, 20));
    voll.push_back(w(U"EEE", 10, 360, -1, 20));  // no confidence: never a margin reading
    voll.push_back(w(U"EEE", 10, 380, 0, 20));   // confidence 0 can be one
    _entferne_randlesungen(voll);
    EXPECT_TRUE(voll[12].randlesung);
    EXPECT_FALSE(voll[13].randlesung);
    EXPECT_FALSE(voll[14].randlesung);
    EXPECT_FALSE(voll[15].randlesung);
    EXPECT_TRUE(voll[16].randlesung);
    EXPECT_EQ(ohne_randlesungen(voll).size(), voll.size() - 2);

    Woerter wenig = seite(9);
    wenig.push_back(w(U"EEE", 10, 300, 40, 20));
    wenig.push_back(w(U"x", 100, 320, 40, 20));
    wenig.push_back(w(U"y", 100, 340, 40, 20));
    _entferne_randlesungen(wenig);  // twelve words, but only nine confident ones
    for (const OcrWord& x : wenig) EXPECT_FALSE(x.randlesung);
}

TEST(Randlesungen, AShortWordEndingALineIsText) {
    // twelve lines of one column (x 100 to 420, words 30 pixels high), one of them ending in a
    // short word read unsurely past the column's right edge: a word gap after the line's last
    // word it is the line's last word ("is", "a"), far from it or alone in its row a mark in
    // the margin
    struct Fall {
        const char* name;
        double x0;
        bool in_der_zeile;
        bool randlesung;
    };
    for (const Fall& f : {Fall{"a word gap after the line", 440, true, false}, Fall{"far off the line", 500, true, true},
                          Fall{"alone in its row", 440, false, true}}) {
        Woerter ws;
        for (int i = 0; i < 12; ++i)
            for (int k = 0; k < 3; ++k) ws.push_back(w(U"Absatz", 100 + 110 * k, 100 + 60 * i, 95, 100, 30));
        ws.push_back(w(U"is", f.x0, f.in_der_zeile ? 100 + 60 * 5 : 100 + 60 * 12, 57, 20, 30));
        _entferne_randlesungen(ws);
        EXPECT_EQ(ws.back().randlesung, f.randlesung) << f.name;
    }
    // lines of twelve words (x 100 to 570) and a shorter one (to 490) whose last word "If" stands
    // two word gaps after it, inside the column: the column ends where its lines end, not where
    // the tenth of all words that reach farthest right ends
    Woerter ws;
    for (int i = 0; i < 12; ++i)
        for (int k = 0; k < (i == 5 ? 10 : 12); ++k) ws.push_back(w(U"Absatz", 100 + 40 * k, 100 + 60 * i, 95, 30, 30));
    ws.push_back(w(U"If", 550, 100 + 60 * 5, 33, 12, 30));
    _entferne_randlesungen(ws);
    EXPECT_FALSE(ws.back().randlesung);
}

}  // namespace
}  // namespace quarvel::ocr

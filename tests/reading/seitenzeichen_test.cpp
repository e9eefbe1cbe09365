// The page-character clean-up step by step and as a whole, and the line-end hyphen rule, on
// character records made here with exactly the positions and matrices a case needs.
#include "quarvel/reading/seitenzeichen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarvel/base/text.hpp"

using namespace quarvel;
using namespace quarvel::reading;

namespace {

const pdf::Matrix AUFRECHT{1, 0, 0, 1};
const pdf::Matrix KOPF{-1, 0, 0, -1};
const pdf::Matrix LINKS{0, 1, -1, 0};
const pdf::Matrix SCHRAEG{0.707, 0.707, -0.707, 0.707};

Zeichen z(const std::u32string& text, double x0, double top, const pdf::Matrix* m = &AUFRECHT, double breite = 5,
          double hoehe = 10) {
    Zeichen c;
    c.text = text;
    c.x0 = x0;
    c.x1 = x0 + breite;
    c.top = top;
    c.bottom = top + hoehe;
    c.height = hoehe;
    c.width = breite;
    c.size = hoehe;
    c.matrix = m;
    return c;
}

// The characters of a line of text, 5 points apart from x.
std::vector<Zeichen> zeile(const std::u32string& text, double x, double top, const pdf::Matrix* m = &AUFRECHT) {
    std::vector<Zeichen> out;
    for (char32_t c : text) {
        out.push_back(z(std::u32string(1, c), x, top, m));
        x += 5;
    }
    return out;
}

std::string text_von(const std::vector<Zeichen>& chars) {
    std::u32string t;
    for (const auto& c : chars) t += c.text;
    return text::to_utf8(t);
}

pdf::Form linie(double top, double x0, double x1) {
    pdf::Form f;
    f.x0 = x0, f.x1 = x1, f.top = f.bottom = top, f.y0 = f.y1 = 792 - top;
    return f;
}

pdf::Form rechteck(double top, double bottom, double x0, double x1) {
    pdf::Form f;
    f.x0 = x0, f.x1 = x1, f.top = top, f.bottom = bottom, f.y0 = 792 - bottom, f.y1 = 792 - top;
    return f;
}

}  // namespace

TEST(Silbentrennung, HyphenatedLineEndsJoinUnlessTheHyphenIsASuspendedCompound) {
    struct Fall {
        std::u32string vorher, weiter;
        std::optional<std::u32string> ergebnis;
    };
    const Fall faelle[] = {
        {U"Vertrags-", U"laufzeit", U"Vertragslaufzeit"},
        {U"der Vertrags-", U"  laufzeit beginnt", U"der Vertragslaufzeit beginnt"},
        {U"Vertrags\u00AD", U"laufzeit", U"Vertragslaufzeit"},  // soft hyphen
        {U"Vertrags\u2010", U"laufzeit", U"Vertragslaufzeit"},
        {U"Kauf-", U"und Verkauf", std::nullopt},
        {U"Kauf-", U"Verkauf", std::nullopt},  // capital letter
        {U"Kontakt-", U"e-mail", std::nullopt},  // "e" is a conjunction in the word list
        {U"Ein-", U"bzw. Ausgang", std::nullopt},
        {U"ab\u2013", U"zu", std::nullopt},  // an en dash is no hyphen
        {U"ab", U"zu", std::nullopt},
        {U"", U"laufzeit", std::nullopt},
        {U"Vertrags-", U"", std::nullopt},
        {U"Vertrags-", U"   ", std::nullopt},
        // A web address broken after its own hyphen keeps it, whatever follows.
        {U"see https://example.org/licences/version-", U"2/full-text.html for it",
         U"see https://example.org/licences/version-2/full-text.html for it"},
        {U"www.ecma-", U"international.org", U"www.ecma-international.org"},
        {U"ECMA-", U"262", std::nullopt},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(silbentrennung_aufloesen(f.vorher, f.weiter), f.ergebnis) << text::to_utf8(f.vorher + U"|" + f.weiter);
}

TEST(Seitenzeichen, RotatedCharactersGoAndTheDominantOrientationStays) {
    // 60 upright and 40 upside-down characters: the 60 stay; characters without matrix always.
    std::vector<Zeichen> chars = zeile(std::u32string(40, U'k'), 0, 100, &KOPF);
    for (auto& c : zeile(std::u32string(60, U'a'), 0, 200)) chars.push_back(c);
    chars.push_back(z(U"n", 0, 300, nullptr));
    EXPECT_EQ(text_von(_drop_rotated_chars(chars)), std::string(60, 'a') + "n");

    // All oblique: all go (a watermark at 45 degrees on an otherwise empty page).
    EXPECT_TRUE(_drop_rotated_chars(zeile(U"ENTWURF", 0, 0, &SCHRAEG)).empty());
    // A watermark across the text is taken out of it.
    std::vector<Zeichen> mit_zeichen = zeile(U"Der Vertrag", 0, 100);
    for (auto& c : zeile(U"ENTWURF", 0, 100, &SCHRAEG)) mit_zeichen.insert(mit_zeichen.begin() + 3, c);
    EXPECT_EQ(text_von(_drop_rotated_chars(mit_zeichen)), "Der Vertrag");
    // A tie goes to the orientation met first; a page turned a quarter keeps its own text.
    std::vector<Zeichen> gleich = zeile(U"abc", 0, 0, &LINKS);
    for (auto& c : zeile(U"xyz", 0, 50)) gleich.push_back(c);
    EXPECT_EQ(text_von(_drop_rotated_chars(gleich)), "abc");
    EXPECT_TRUE(_drop_rotated_chars({}).empty());
    // An italic the font lacks is set with slanted glyphs on an upright baseline: it is text.
    const pdf::Matrix kursiv{1.0, 0.0, 0.2126, 1.0};
    std::vector<Zeichen> geneigt = zeile(U"Andrew Waterman", 0, 100, &kursiv);
    for (auto& c : zeile(U"Text", 0, 200)) geneigt.push_back(c);
    EXPECT_EQ(text_von(_drop_rotated_chars(geneigt)), "Andrew WatermanText");
}

TEST(Seitenzeichen, StruckThroughTextGoesUnlessTheStrokesArePartOfTheLayout) {
    // 100 characters on a line at top 100 (middle 105); the stroke runs through the middle.
    const std::vector<Zeichen> chars = zeile(std::u32string(100, U'x'), 0, 100);
    const auto gestrichen = [&](double x1, bool als_rechteck) {
        std::vector<pdf::Form> linien, rechtecke;
        if (als_rechteck)
            rechtecke.push_back(rechteck(104.5, 105.5, 0, x1));
        else
            linien.push_back(linie(106, 0, x1));
        return ohne_durchgestrichene_zeichen(chars, linien, rechtecke).size();
    };
    EXPECT_EQ(gestrichen(175, false), 65u);  // 35 % struck: removed
    EXPECT_EQ(gestrichen(180, false), 100u);  // 36 %: part of the layout
    EXPECT_EQ(gestrichen(175, true), 65u);   // a flat rectangle strikes as well
    EXPECT_EQ(gestrichen(2, false), 100u);   // over 0.4 of one character only
    // A stroke 2.3 points from the middle is outside the tolerance of 0.22 * 10.
    EXPECT_EQ(ohne_durchgestrichene_zeichen(chars, {linie(107.3, 0, 50)}, {}).size(), 100u);
    // Blanks under a stroke stay, and so do flat lines that are no strokes (a thick rule).
    std::vector<Zeichen> mit_blanks = zeile(U"a b c d e f g h i j k l m n o p", 0, 100);
    const auto rest = ohne_durchgestrichene_zeichen(mit_blanks, {linie(105, 0, 15)}, {rechteck(100, 110, 20, 80)});
    EXPECT_EQ(text_von(rest), "  c d e f g h i j k l m n o p");
}

TEST(Seitenzeichen, AnUnderlineIsNoStrikeThroughHoweverDeepTheFontsDescent) {
    // Glyph boxes, descents and strokes as LibreOffice prints them. A bold monospaced font hangs
    // its box 0.39 of the size below the baseline, so the box's middle lies just 0.1 of the size
    // above it and the underline falls within the middle's tolerance.
    const pdf::Matrix kursiv{1.0, 0.0, 0.2126, 1.0};
    struct Fall {
        const char* name;
        double groesse, unterlaenge, strich;  // descent and stroke in points below the baseline at 100
        bool gestrichen;
        const pdf::Matrix* matrix = &AUFRECHT;
    };
    const Fall faelle[] = {
        {"underlined bold mono 8 pt, as in a manual's code block", 8, 3.15, 0.80, false},
        {"struck mono 8 pt", 8, 2.99, -2.20, true},
        {"underlined bold sans 11 pt", 11, 4.14, 0.90, false},
        {"struck sans 11 pt", 11, 3.33, -3.20, true},
        {"lower stroke of a double strike-through, serif 6 pt", 6, 1.82, -1.00, true},
        {"underline under slanted upright glyphs (an italic the font lacks)", 8, 3.15, 0.80, false, &kursiv},
        // Without a level baseline the box's bottom stands for it: the tolerance alone decides.
        {"underline of turned glyphs", 8, 3.15, 0.80, true, &KOPF},
        {"no descent known", 8, 0, -2.6, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        std::vector<Zeichen> chars = zeile(U"Code docx4j-JAXB-MOXy", 0, 0);
        for (Zeichen& c : chars) {
            c.bottom = 100 + f.unterlaenge;
            c.top = c.bottom - f.groesse;
            c.height = c.size = f.groesse;
            c.unterlaenge = static_cast<float>(f.unterlaenge);
            c.matrix = f.matrix;
            c.upright = f.matrix != &KOPF;
        }
        const auto rest = ohne_durchgestrichene_zeichen(chars, {linie(100 + f.strich, 85, 105)}, {});
        EXPECT_EQ(text_von(rest), f.gestrichen ? "Code docx4j-JAXB-" : "Code docx4j-JAXB-MOXy");
    }
}

TEST(Seitenzeichen, TheCommentColumnGoesFromItsLeadInToTheRightEdgeOnEveryLine) {
    const double breite = 600;
    const auto seite = [&](double x_kommentar) {
        std::vector<Zeichen> chars = zeile(U"Der Mieter zahlt.", 72, 100);
        for (auto& c : zeile(U"Kommentiert [AB1]: Warum?", x_kommentar, 100)) chars.push_back(c);
        for (auto& c : zeile(U"Text", 72, 120)) chars.push_back(c);
        for (auto& c : zeile(U"zweite Zeile", x_kommentar + 1, 120)) chars.push_back(c);
        for (auto& c : zeile(U"davor", x_kommentar - 40, 140)) chars.push_back(c);
        return chars;
    };
    EXPECT_EQ(text_von(ohne_kommentarspalte(seite(0.59 * breite), breite)).size(), 17u + 25 + 4 + 12 + 5);
    EXPECT_EQ(text_von(ohne_kommentarspalte(seite(0.6 * breite), breite)), "Der Mieter zahlt.Textdavor");
    // The lead-in needs its bracket; other words do not start a column.
    std::vector<Zeichen> ohne_klammer = zeile(U"Kommentiert", 400, 100);
    EXPECT_EQ(ohne_kommentarspalte(ohne_klammer, breite).size(), 11u);
    EXPECT_EQ(ohne_kommentarspalte(seite(400), 0).size(), seite(400).size());
}

TEST(Seitenzeichen, UnshowableCharactersAreMappedOrDropped) {
    struct Fall {
        std::u32string ein, aus;
    };
    const Fall faelle[] = {
        {U"\uF0B7", U"\u2022"}, {U"\uF0A7", U"\u25AA"}, {U"\uF0FC", U"\u2713"}, {U"\uF02D", U"-"},
        {U"\uF0B8", U""},       {U"\uFFFD", U""},       {U"\t", U"\t"},       {U"\n", U"\n"},
        {U"\u0007", U""},       {std::u32string(U"a\u0000b", 3), U"ab"},   {U"", U""},           {U"\u00e4", U"\u00e4"},
    };
    for (const Fall& f : faelle) EXPECT_EQ(zeichen_darstellbar(f.ein), f.aus) << text::to_utf8(f.ein);
    const auto sauber = _ohne_unlesbare_zeichen({z(U"\uF0B7", 0, 0), z(U"\uF0B8", 5, 0), z(U"a", 10, 0), z(U"", 15, 0)});
    EXPECT_EQ(text_von(sauber), "\u2022a");
    EXPECT_EQ(sauber.size(), 3u);
}

TEST(Seitenzeichen, TheWholeCleanUpCountsWhatItRemovesAndGivesTheSameResultTwice) {
    PageData seite;
    seite.width = 600;
    seite.height = 800;
    seite.chars = zeile(U"\uF0B7 Der Mieter zahlt die Miete nicht.", 72, 100);
    for (auto& c : zeile(U"ENTWURF", 100, 100, &SCHRAEG)) seite.chars.push_back(c);
    for (auto& c : zeile(U"Kommentiert [AB1]: x", 400, 100)) seite.chars.push_back(c);
    // "nicht" is struck through: characters 29 to 33 of the line, x 217..242.
    seite.lines.push_back(linie(105, 217, 242));
    Bereinigungszaehler zaehler;
    const auto einmal = seitenzeichen_bereinigt(seite, &zaehler);
    EXPECT_EQ(text_von(einmal), "\u2022 Der Mieter zahlt die Miete .");
    EXPECT_EQ(zaehler["streichung"], 5);
    EXPECT_EQ(zaehler["kommentar"], 20);
    // The page's own list is untouched, and the clean-up of the clean-up changes nothing.
    EXPECT_EQ(seite.chars.size(), 35u + 7 + 20);
    EXPECT_EQ(seite.chars[0].text, U"\uF0B7");
    PageData nochmal = seite;
    nochmal.chars = einmal;
    Bereinigungszaehler leer;
    EXPECT_EQ(text_von(seitenzeichen_bereinigt(nochmal, &leer)), text_von(einmal));
    EXPECT_TRUE(leer.empty());
}

TEST(Seitenzeichen, SignsTexBuildsFromTwoGlyphsAreJoinedWhereOneStandsOverTheOther) {
    const auto kreis = [](double x, double top = 0) { return z(U"\u25EF", x, top, &AUFRECHT, 10); };
    const auto strich = [](double x) { return z(U"\u0338", x, 0, &AUFRECHT, 0); };
    struct Fall {
        std::vector<Zeichen> ein;
        const char* aus;
    };
    const Fall faelle[] = {
        {{kreis(10), z(U"c", 12.5, 0)}, "\u00A9"},
        {{kreis(10), z(U"R", 12.5, 0)}, "\u00AE"},
        {{z(U"e", 0, 0), z(U"c", 12.5, 0), kreis(10), z(U"2", 25, 0)}, "e\u00A92"},  // the letter drawn first
        {{z(U"a", 0, 0), kreis(10), z(U"C", 12.5, 0), z(U"b", 25, 0)}, "a\u00A9b"},
        {{kreis(10), z(U"c", 22, 0)}, "\u25EFc"},      // the letter beside the circle
        {{kreis(10), z(U"c", 12.5, 30)}, "\u25EFc"},   // on the next line
        {{kreis(10), z(U"x", 12.5, 0)}, "\u25EFx"},    // a letter that makes no sign
        {{kreis(10)}, "\u25EF"},                       // TeX's big circle alone
        {{strich(10), z(U"=", 10, 0)}, "\u2260"},
        {{strich(10), z(U"\u2208", 10, 0)}, "\u2209"},
        {{strich(10), z(U"x", 10, 0)}, "x\u0338"},     // Unicode has no sign for it: the letter, struck
        {{strich(10), z(U"=", 30, 0)}, "\u0338="},     // the slash over nothing
        {{z(U"=", 10, 0), strich(20)}, "=\u0338"},     // the slash last
    };
    for (const Fall& f : faelle) {
        const auto aus = _ueberdrucke_vereinen(f.ein);
        EXPECT_EQ(text_von(aus), f.aus) << text_von(f.ein);
    }
    // The joined sign keeps the box of the circle, the struck glyph its own.
    const auto copyright = _ueberdrucke_vereinen({kreis(10), z(U"c", 12.5, 0)});
    ASSERT_EQ(copyright.size(), 1u);
    EXPECT_EQ(copyright[0].x0, 10);
    EXPECT_EQ(copyright[0].x1, 20);

    // Glyphs without a character leave the text; only the reader's exact placeholder counts.
    for (const auto& [t, platzhalter] : {std::pair{U"(cid:13)", true}, {U"(cid:0)", true}, {U"(cid:)", false},
                                         {U"(cid:1a)", false}, {U"x(cid:1)", false}, {U"(cid:12", false}})
        EXPECT_EQ(_ist_platzhalter(t), platzhalter) << text::to_utf8(t);
    EXPECT_EQ(text_von(_ohne_unlesbare_zeichen({z(U"a", 0, 0), z(U"(cid:13)", 5, 0), z(U"(cid:)", 10, 0)})), "a(cid:)");
}

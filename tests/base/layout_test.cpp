#include "quarvel/base/layout.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <vector>

#include <jpeglib.h>

#include "quarvel/base/pdf_write.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::layout {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::ScratchDir;

Absatzstil stil(double groesse = 10, double leading = 14.5) {
    Absatzstil s;
    s.name = "Body";
    s.groesse = groesse;
    s.zeilenabstand = leading;
    return s;
}

std::shared_ptr<Absatz> absatz(std::string text, Absatzstil s = stil()) {
    return std::make_shared<Absatz>(Text{{std::move(text), {}, ""}}, std::move(s));
}

std::string woerter(int n, const std::string& vorsilbe = "wort") {
    std::string t;
    for (int i = 0; i < n; ++i) t += (i ? " " : "") + vorsilbe + std::to_string(i);
    return t;
}

// The file with every object readable, as qpdf writes it for people.
std::string qdf(const std::filesystem::path& pfad) {
    return testing::run_command("qpdf --qdf --object-streams=disable " + testing::shell_quote(pfad.string()) + " -")
        .output;
}

int anzahl(const std::string& text, const std::string& muster) {
    int n = 0;
    for (auto i = text.find(muster); i != std::string::npos; i = text.find(muster, i + 1)) ++n;
    return n;
}

// Lays the story out on A4 with 2 cm margins and finishes it into a file.
std::filesystem::path bauen(const ScratchDir& ordner, const Story& story, Satzergebnis* aus = nullptr,
                            std::function<void(Leinwand&)> bei_seite = {}) {
    Seitenvorlage v = seitenvorlage(A4_BREITE, A4_HOEHE, 2 * CM, 2 * CM, 2 * CM, 2 * CM);
    v.bei_seite = std::move(bei_seite);
    Satzergebnis e = setzen(story, v);
    const auto pfad = ordner / "aus.pdf";
    pdf_write::fertigstellen(e.pdf, e.zusaetze, pfad);
    if (aus) *aus = std::move(e);
    return pfad;
}

TEST(Layout, LinesKeepTheFixedLeadingAndParagraphsFlowOverPages) {
    ScratchDir ordner;
    Story story;
    // 120 lines of one word each at a leading of 14.5 pt: a frame of 25.7 cm holds 50 of them.
    Text zeilen;
    for (int i = 0; i < 120; ++i) zeilen.push_back({"zeile" + std::to_string(i) + (i < 119 ? "\u2028" : ""), {}, ""});
    story.push_back(std::make_shared<Absatz>(zeilen, stil()));
    Satzergebnis e;
    const auto pfad = bauen(ordner, story, &e);
    EXPECT_EQ(e.seiten, 3);
    ASSERT_TRUE(testing::qpdf_sauber(pfad));
    const auto gelesen = testing::pdf_zeilen(pfad);
    ASSERT_EQ(gelesen.size(), 120u);
    const int je_seite = static_cast<int>(std::floor((A4_HOEHE - 4 * CM) / 14.5));
    for (std::size_t i = 1; i < gelesen.size(); ++i) {
        EXPECT_EQ(gelesen[i].text, "zeile" + std::to_string(i));
        if (gelesen[i].seite == gelesen[i - 1].seite) {
            EXPECT_NEAR(gelesen[i].y0 - gelesen[i - 1].y0, 14.5, 0.05);
        }
    }
    EXPECT_EQ(gelesen[static_cast<std::size_t>(je_seite)].seite, 2);
    EXPECT_EQ(gelesen[static_cast<std::size_t>(je_seite - 1)].seite, 1);
    // The first line of the second page starts at the frame's top again.
    EXPECT_NEAR(gelesen[static_cast<std::size_t>(je_seite)].y0, gelesen[0].y0, 0.05);
}

TEST(Layout, DestinationsLinksAndOutlineReachTheFinishedFile) {
    ScratchDir ordner;
    Story story;
    auto ziel_absatz = [](const std::string& name, const std::string& text) {
        auto a = std::make_shared<Absatz>(Text{{"", {}, name}, {text, {}, ""}}, stil());
        a->gliederung.push_back({.titel = "Titel " + name, .ziel = name});
        return a;
    };
    story.push_back(ziel_absatz("svaend_1", "Erste Stelle"));
    story.push_back(std::make_shared<Seitenumbruch>());
    story.push_back(ziel_absatz("svaend_2", "Zweite Stelle"));
    Zeichen link;
    link.verweis = "svaend_1";
    Zeichen tot;
    tot.verweis = "nirgends";
    story.push_back(std::make_shared<Absatz>(Text{{"zur ersten", link, ""}, {" und ins Leere", tot, ""}}, stil()));
    Satzergebnis e;
    const auto pfad = bauen(ordner, story, &e);
    ASSERT_TRUE(testing::qpdf_sauber(pfad));
    EXPECT_EQ(testing::pdf_ziele(pfad), (std::map<std::string, int>{{"svaend_1", 1}, {"svaend_2", 2}}));
    ASSERT_EQ(e.zusaetze.verweise.size(), 2u);
    const auto a = e.zusaetze.verweise[0];
    EXPECT_EQ(a.seite, 2);
    EXPECT_GT(a.x1 - a.x0, 20);
    // The link to a destination that was never placed is left out of the file.
    const std::string inhalt = qdf(pfad);
    EXPECT_EQ(anzahl(inhalt, "/Subtype /Link"), 1);
    EXPECT_EQ(anzahl(inhalt, "/Title (Titel svaend_"), 2);
}

TEST(Layout, TablesSplitBetweenRowsAndRepeatTheirHeader) {
    ScratchDir ordner;
    std::vector<Tabellenzeile> zeilen;
    auto zelle = [](const std::string& t, int spanne = 1) {
        return Zelle{Story{absatz(t, stil(8, 11))}, spanne};
    };
    zeilen.push_back({zelle("KOPF A"), zelle("KOPF B")});
    for (int i = 0; i < 150; ++i) zeilen.push_back({zelle("r" + std::to_string(i)), zelle(woerter(3))});
    zeilen.push_back({zelle("ueber beide Spalten", 2)});
    Tabellenstil ts;
    ts.polster_oben = ts.polster_unten = 3;
    ts.gitter = 0.4;
    ts.kopf_hintergrund = Farbe{0.85, 0.89, 0.95};
    auto t = std::make_shared<Tabelle>(zeilen, std::vector<double>{3 * CM, 10 * CM}, ts, 1);
    std::vector<std::size_t> gesehen;
    t->nachher = [&](Leinwand&, const Tabellenbild& b) {
        EXPECT_EQ(b.grenzen.size(), b.zeilen.size() + 1);
        for (std::size_t i = 1; i < b.grenzen.size(); ++i) EXPECT_NEAR(b.grenzen[i] - b.grenzen[i - 1], 17, 0.01);
        gesehen.push_back(b.zeilen.size());
    };
    Satzergebnis e;
    const auto pfad = bauen(ordner, Story{t}, &e);
    ASSERT_TRUE(testing::qpdf_sauber(pfad));
    ASSERT_EQ(e.seiten, 4);
    ASSERT_EQ(gesehen.size(), 4u);
    std::size_t summe = 0;
    for (std::size_t n : gesehen) summe += n - 1;  // the header on every part
    EXPECT_EQ(summe, 151u);
    for (int s = 1; s <= 4; ++s) EXPECT_THAT(testing::pdf_text(pfad, s), HasSubstr("KOPF A")) << s;
    EXPECT_THAT(testing::pdf_text(pfad, 4), HasSubstr("ueber beide Spalten"));
}

// A table on the left of the frame whose plain strings are 7 pt on 9 pt leading.
Tabellenstil schlichtstil() {
    Tabellenstil ts;
    ts.groesse = 7;
    ts.zeilenabstand = 9;
    ts.lage = Ausrichtung::links;
    return ts;
}

TEST(Layout, PlainStringsLookLikeOneLineParagraphsAndAreMeasuredAsTheyAreDrawn) {
    ScratchDir ordner;
    const Tabellenstil ts = schlichtstil();
    auto schlicht = [](std::string t, Ausrichtung lage = Ausrichtung::links, bool fett = false) {
        Zelle z;
        z.schlicht = Schlicht{.text = std::move(t), .fett = fett, .lage = lage};
        return z;
    };
    // One paragraph cell and plain strings beside it: Latin (placed glyph by glyph), Armenian
    // (set by pango), a centred and an empty one.
    Absatzstil s = stil(7, 9);
    std::vector<Tabellenzeile> zeilen{
        {Zelle{{absatz("Absatz 1234", s)}, 1}, schlicht("Schlicht 1234")},
        {schlicht("Բարեւ"), schlicht("Mitte", Ausrichtung::mitte, true)},
        {schlicht(""), schlicht("Ende")}};
    auto t = std::make_shared<Tabelle>(zeilen, std::vector<double>{4 * CM, 4 * CM}, ts);
    std::vector<double> grenzen;
    t->nachher = [&](Leinwand&, const Tabellenbild& b) { grenzen = b.grenzen; };
    const auto pfad = bauen(ordner, Story{t});
    ASSERT_TRUE(testing::qpdf_sauber(pfad));
    ASSERT_EQ(grenzen.size(), 4u);
    for (std::size_t i = 1; i < grenzen.size(); ++i) EXPECT_DOUBLE_EQ(grenzen[i] - grenzen[i - 1], 9);
    std::map<std::string, testing::PdfWortbox> woerter;
    for (const auto& z : testing::pdf_zeilen(pfad))
        for (const auto& w : z.woerter) woerter[w.text] = w;
    ASSERT_TRUE(woerter.count("Absatz") && woerter.count("Schlicht") && woerter.count("Mitte"));
    // The same baseline as the paragraph's first line.
    EXPECT_NEAR(woerter["Schlicht"].y1, woerter["Absatz"].y1, 0.01);
    // Measured as drawn: the width of "Schlicht 1234" is the distance its words span.
    // (Glyphs stand at whole points as in a paragraph; the last one ends at its own width.)
    EXPECT_NEAR(schlichtbreite("Schlicht 1234", "DejaVu Sans", 7), woerter["1234"].x1 - woerter["Schlicht"].x0, 0.5);
    EXPECT_NEAR((woerter["Mitte"].x0 + woerter["Mitte"].x1) / 2, 2 * CM + 6 * CM, 0.3);
    EXPECT_GT(schlichtbreite("Mitte", "DejaVu Sans", 7, true), schlichtbreite("Mitte", "DejaVu Sans", 7));
    EXPECT_THAT(testing::pdf_text(pfad), HasSubstr("Բարեւ"));
    EXPECT_GT(schlichtbreite("Բարեւ", "DejaVu Sans", 7), 10);
}

TEST(Layout, WrappedPlainStringsFillTheirLinesAndStayInTheirCell) {
    ScratchDir ordner;
    const Tabellenstil ts = schlichtstil();
    const double breite = 55.5;
    const std::vector<std::string> texte = {
        "theta my rho rho gamma alpha", "Vertragsstrafe gemäß Anlage 3", "Nebenkosten-Vorauszahlung für 2024",
        "Donaudampfschifffahrtsgesellschaftskapitän", "a b c d e f g h i j k l m n"};
    std::vector<Tabellenzeile> zeilen;
    for (const std::string& t : texte) {
        Zelle z;
        z.schlicht = Schlicht{.text = t, .umbrechen = true};
        zeilen.push_back({z});
    }
    const auto pfad = bauen(ordner, Story{std::make_shared<Tabelle>(zeilen, std::vector<double>{breite}, ts)});
    std::vector<std::string> gelesen;
    for (const auto& z : testing::pdf_zeilen(pfad)) {
        EXPECT_LE(z.x1, 2 * CM + breite + 0.01) << z.text;
        gelesen.push_back(z.text);
    }
    // Each text's lines: every one fits, and none could have taken the first word of the next
    // (at a blank, after a hyphen, or a single character of a word cut apart).
    auto ohne_blanks = [](std::string t) {
        std::erase(t, ' ');
        return t;
    };
    std::size_t i = 0;
    for (const std::string& t : texte) {
        std::vector<std::string> eigene;
        std::string bisher;
        while (i < gelesen.size() && bisher.size() < ohne_blanks(t).size()) {
            eigene.push_back(gelesen[i]);
            bisher += ohne_blanks(gelesen[i++]);
        }
        EXPECT_EQ(bisher, ohne_blanks(t));
        for (std::size_t k = 0; k + 1 < eigene.size(); ++k) {
            const std::string& naechste = eigene[k + 1];
            const std::string wort = naechste.substr(0, naechste.find(' '));
            std::string mehr = eigene[k] + " " + wort;                                                 // at a blank
            if (eigene[k].back() == '-') mehr = eigene[k] + wort;                                       // after a hyphen
            else if (t.find(eigene[k] + wort) != std::string::npos) mehr = eigene[k] + wort.substr(0, 1);  // inside a word
            EXPECT_GT(schlichtbreite(mehr, "DejaVu Sans", 7), breite) << eigene[k] << " | " << naechste;
        }
        EXPECT_GE(eigene.size(), 2u) << t;
    }
    EXPECT_EQ(i, gelesen.size());
}

TEST(Layout, CellsCoverSeveralRowsAndBackgroundsFollowTheRowsOfEachPart) {
    ScratchDir ordner;
    Tabellenstil ts;
    ts.groesse = 10;
    ts.zeilenabstand = 20;
    ts.gitter = 1;
    auto schlicht = [](std::string t) {
        Zelle z;
        z.schlicht = Schlicht{.text = std::move(t)};
        return z;
    };
    // 80 rows of 20 pt, 36 to a page after the header: a cell covering rows 35 to 38 would be cut
    // by the first page's end and goes whole to the second page. A background over the second
    // column of rows 30 to 79 spans the pages.
    std::vector<Tabellenzeile> zeilen{{schlicht("KOPF"), schlicht("KOPF2")}};
    for (int i = 1; i <= 80; ++i) zeilen.push_back({schlicht("r" + std::to_string(i)), schlicht("")});
    zeilen[35][1] = schlicht("Verbund");
    zeilen[35][1].zeilen = 4;
    const Farbe gruen{0, 0.8, 0};
    auto t = std::make_shared<Tabelle>(zeilen, std::vector<double>{3 * CM, 5 * CM}, ts, 1,
                                       std::vector<Hintergrund>{{30, 79, 1, 1, gruen}});
    std::vector<std::vector<std::string>> teile;
    t->nachher = [&](Leinwand&, const Tabellenbild& b) {
        auto& teil = teile.emplace_back();
        for (const Tabellenzeile* z : b.zeilen) teil.push_back(z->front().schlicht->text);
    };
    const auto pfad = bauen(ordner, Story{t});
    ASSERT_TRUE(testing::qpdf_sauber(pfad));
    ASSERT_EQ(teile.size(), 3u);
    EXPECT_EQ(teile[0].back(), "r34");
    EXPECT_EQ(teile[1][1], "r35");
    EXPECT_THAT(testing::pdf_text(pfad, 2), HasSubstr("Verbund"));
    // On page 2: the covering cell shows no lines inside, the background is drawn under every
    // row of the part, and a row outside it has none.
    const testing::Seitenbild bild = testing::pdf_seitenbild(pfad, 2, 144);
    const double links = (A4_BREITE - 8 * CM) / 2 + 3 * CM;
    const double oben = 2 * CM + 20;  // below the repeated header
    auto farbe = [&](double x, double y) { return bild.farbe_pt(x, y); };
    EXPECT_EQ(farbe(links + 4 * CM, oben + 20 * 2), (std::array<int, 3>{0, 204, 0}));  // inside the cell, on a row border
    EXPECT_EQ(farbe(links + 4 * CM, oben + 20 * 30 + 10), (std::array<int, 3>{0, 204, 0}));
    const testing::Seitenbild erste = testing::pdf_seitenbild(pfad, 1, 144);
    EXPECT_EQ(erste.farbe_pt(links + 4 * CM, 2 * CM + 20 + 20 * 10 + 10), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(erste.farbe_pt(links + 4 * CM, 2 * CM + 20 + 20 * 31 + 10), (std::array<int, 3>{0, 204, 0}));
}

TEST(Layout, CellsThatKeepTheirWordsWholeBreakAtBlanksAndTheirColumnsGrowToTheWidestWord) {
    ScratchDir ordner;
    Absatzstil ganz = stil(9, 11);
    ganz.woerter_ganz = true;
    ganz.sprache = "de";
    auto zelle = [&](const std::string& t) { return Zelle{Story{absatz(t, ganz)}, 1}; };
    // 2 cm hold neither the word "Formatänderung:" nor "Nummerierungsänderung" on one line.
    const std::vector<Tabellenzeile> zeilen = {
        {zelle("Formatänderung: Fett hinzugefügt"), zelle(woerter(40))},
        {zelle("Nummerierungsänderung"), zelle("kurz")},
    };
    Tabellenstil ts;
    ts.polster_links = ts.polster_rechts = 4;
    ts.spalten_nach_woertern = true;
    const auto pfad = bauen(ordner, Story{std::make_shared<Tabelle>(zeilen, std::vector<double>{2 * CM, 12 * CM}, ts)});
    const std::string text = testing::pdf_text(pfad);
    EXPECT_THAT(text, HasSubstr("Formatänderung:"));
    EXPECT_THAT(text, HasSubstr("Nummerierungsänderung"));
    EXPECT_THAT(text, HasSubstr("hinzugefügt"));
    // Without the option a word is divided where the column ends, without a hyphen.
    const auto geteilt = bauen(ordner, Story{std::make_shared<Tabelle>(
                                           std::vector<Tabellenzeile>{{Zelle{Story{absatz("Nummerierungsänderung", stil(9, 11))}, 1}}},
                                           std::vector<double>{2 * CM}, Tabellenstil{})});
    EXPECT_THAT(testing::pdf_text(geteilt), Not(HasSubstr("Nummerierungsänderung")));
    // A word wider than the whole line is the one divided even so: nothing reaches beyond the cell.
    const auto zu_breit = bauen(ordner, Story{std::make_shared<Tabelle>(std::vector<Tabellenzeile>{{zelle("Nummerierungsänderung")}},
                                                                       std::vector<double>{2 * CM}, Tabellenstil{})});
    for (const auto& z : testing::pdf_zeilen(zu_breit)) EXPECT_LE(z.x1, A4_BREITE / 2 + CM + 0.5) << z.text;
}

TEST(Layout, GroupsKeptTogetherMoveToTheNextPageWhole) {
    ScratchDir ordner;
    // 48 of the 50 lines of the first page are filled; a heading with its 3-line paragraph does
    // not fit there and opens the second page; a group larger than a page flows as usual.
    Text fuell;
    for (int i = 0; i < 48; ++i) fuell.push_back({"f" + std::to_string(i) + "\u2028", {}, ""});
    Text drei = {{"eins\u2028zwei\u2028drei", {}, ""}};
    Story story{std::make_shared<Absatz>(fuell, stil()),
                std::make_shared<ZusammenHalten>(Story{absatz("UEBERSCHRIFT"), std::make_shared<Absatz>(drei, stil())}),
                std::make_shared<ZusammenHalten>(Story{absatz("GROSS"), absatz(woerter(2000))})};
    Satzergebnis e;
    const auto pfad = bauen(ordner, story, &e);
    EXPECT_THAT(testing::pdf_text(pfad, 1), Not(HasSubstr("UEBERSCHRIFT")));
    EXPECT_THAT(testing::pdf_text(pfad, 2), HasSubstr("UEBERSCHRIFT"));
    EXPECT_THAT(testing::pdf_text(pfad, 2), HasSubstr("GROSS"));
    EXPECT_GE(e.seiten, 4);

    // A heading kept with a table longer than a page, where only the heading would fit: both open
    // the next page.
    std::vector<Tabellenzeile> zeilen;
    for (int i = 0; i < 200; ++i) zeilen.push_back({Zelle{Story{absatz("reihe" + std::to_string(i))}, 1}});
    const Story tabelle{absatz("TABELLENKOPF"),
                        std::make_shared<Tabelle>(zeilen, std::vector<double>{5 * CM}, Tabellenstil{}, 1)};
    fuell.push_back({"fertig", {}, ""});
    bauen(ordner, Story{std::make_shared<Absatz>(fuell, stil()), std::make_shared<ZusammenHalten>(tabelle)}, &e);
    EXPECT_THAT(testing::pdf_text(pfad, 1), HasSubstr("fertig"));
    EXPECT_THAT(testing::pdf_text(pfad, 1), Not(HasSubstr("TABELLENKOPF")));
    EXPECT_THAT(testing::pdf_text(pfad, 2), HasSubstr("TABELLENKOPF"));
    EXPECT_THAT(testing::pdf_text(pfad, 2), HasSubstr("reihe5"));
}

TEST(Layout, IndentsBeyondTheFrameKeepTheTextOnThePage) {
    ScratchDir ordner;
    Absatzstil weit = stil();
    weit.einzug_links = 1584;  // 22 inches, the largest indent Word keeps
    weit.einzug_rechts = 900;
    Absatzstil haengend = stil();
    haengend.einzug_erste = -800;
    const auto pfad = bauen(ordner, Story{absatz("WEITEINGERUECKT " + woerter(30), weit), absatz("HAENGEND " + woerter(30), haengend)});
    for (const auto& z : testing::pdf_zeilen(pfad)) {
        EXPECT_GE(z.x0, 2 * CM - 36.5) << z.text;
        EXPECT_LE(z.x1, A4_BREITE - 2 * CM + 0.5) << z.text;
    }
    EXPECT_THAT(testing::pdf_text(pfad), HasSubstr("WEITEINGERUECKT"));
    EXPECT_THAT(testing::pdf_text(pfad), HasSubstr("HAENGEND"));
}

TEST(Layout, WhatCannotBeLaidOutFailsAsSuch) {
    // A table row higher than a page, and an image that cannot be read.
    std::vector<Tabellenzeile> zeilen = {{Zelle{Story{absatz(woerter(4000))}, 1}}};
    const Story zu_gross{std::make_shared<Tabelle>(zeilen, std::vector<double>{3 * CM}, Tabellenstil{})};
    EXPECT_THROW(setzen(zu_gross, seitenvorlage(A4_BREITE, A4_HOEHE, CM, CM, CM, CM)), LayoutFehler);
    ScratchDir ordner;
    testing::write_file(ordner / "kaputt.png", "kein Bild");
    const Story bild{std::make_shared<Bild>(ordner / "kaputt.png", 50, 50)};
    EXPECT_THROW(setzen(bild, seitenvorlage(A4_BREITE, A4_HOEHE, CM, CM, CM, CM)), LayoutFehler);
    // A paragraph of that length splits over pages instead.
    EXPECT_GT(setzen(Story{absatz(woerter(4000))}, seitenvorlage(A4_BREITE, A4_HOEHE, CM, CM, CM, CM)).seiten, 1);
}

TEST(Layout, ArtifactLinesAreRecordedForTheFinishingPassAndSplitParagraphsKeepTheirHook) {
    ScratchDir ordner;
    auto a = absatz(woerter(1500));
    int teile = 0;
    a->nachher = [&](Leinwand& l, const Absatzbild& b) {
        ++teile;
        l.artefakt_ende();  // without a beginning: nothing happens
        l.artefakt_beginn();
        l.speichern();
        l.linienbreite(2.2);
        l.strichfarbe(Farbe{1, 0, 0});
        l.linie(b.x - 12, b.y, b.x - 12, b.y + b.hoehe);
        l.wiederherstellen();
        l.artefakt_ende();
        EXPECT_EQ(b.zeilen.size(), static_cast<std::size_t>(std::lround(b.hoehe / 14.5)));
    };
    Satzergebnis e;
    const auto pfad = bauen(ordner, Story{a}, &e);
    EXPECT_GE(teile, 2);
    ASSERT_EQ(e.zusaetze.artefakte.size(), static_cast<std::size_t>(teile));
    EXPECT_EQ(e.zusaetze.artefakte[1].seite, 2);
    ASSERT_TRUE(testing::qpdf_sauber(pfad));
    EXPECT_EQ(anzahl(qdf(pfad), "/Artifact BMC"), teile);  // one section a page
    // The bar is red in the margin, 12 pt left of the text, on both pages.
    for (int s = 1; s <= 2; ++s) {
        const auto bild = testing::pdf_seitenbild(pfad, s, 144);
        const auto f = bild.farbe_pt(2 * CM - 12, 2 * CM + 20);
        EXPECT_GT(f[0], 200) << s;
        EXPECT_LT(f[1], 60) << s;
    }
}

TEST(Layout, DecorationsAreDrawnUnderAndThroughTheirText) {
    ScratchDir ordner;
    Zeichen unter;
    unter.unterstrich = Linie::einfach;
    unter.farbe = Farbe{0, 0, 1};
    Zeichen punkt;
    punkt.unterstrich = Linie::gepunktet;
    punkt.farbe = Farbe{0.44, 0.19, 0.63};
    Zeichen doppelt;
    doppelt.durchstrich = Linie::doppelt;
    Story story;
    for (const Zeichen& z : {unter, punkt, doppelt}) {
        Absatzstil s = stil(20, 40);
        story.push_back(std::make_shared<Absatz>(Text{{"MMMMMMMMMMMMMMMMMMMM", z, ""}}, s));
    }
    const auto pfad = bauen(ordner, story);
    const auto bild = testing::pdf_seitenbild(pfad, 1, 288);
    auto reihe = [&](double y_pt, double x_von, double x_bis) {
        std::string muster;
        for (double x = x_von; x < x_bis; x += 0.25) muster += bild.farbe_pt(x, y_pt)[0] < 200 ? '#' : '.';
        return muster;
    };
    const double x0 = 2 * CM + 5;
    // Solid underline 0.125 × 20 pt below the first baseline (20 pt below the top).
    EXPECT_EQ(reihe(2 * CM + 20 + 2.5, x0, x0 + 100).find('.'), std::string::npos);
    // Dotted: 0.15 × 40 pt below the second baseline, dashes of 0.8 pt and gaps of 1.6 pt.
    const std::string punkte = reihe(2 * CM + 60 + 6, x0, x0 + 48);
    EXPECT_GE(std::count(punkte.begin(), punkte.end(), '#'), 48);
    EXPECT_LE(std::count(punkte.begin(), punkte.end(), '#'), 90);
    EXPECT_THAT(punkte, HasSubstr("...."));
}

// A PNG written by cairo and a JPEG written by libjpeg, each of one colour.
void bilder_schreiben(const std::filesystem::path& png, const std::filesystem::path& jpg) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 20);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, png.c_str());
    cairo_surface_destroy(s);

    jpeg_compress_struct info;
    jpeg_error_mgr fehler;
    info.err = jpeg_std_error(&fehler);
    jpeg_create_compress(&info);
    FILE* f = std::fopen(jpg.c_str(), "wb");
    jpeg_stdio_dest(&info, f);
    info.image_width = 30;
    info.image_height = 30;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> zeile(30 * 3);
    for (int x = 0; x < 30; ++x) {
        zeile[x * 3] = 0;
        zeile[x * 3 + 1] = 0;
        zeile[x * 3 + 2] = 255;
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW z = zeile.data();
        jpeg_write_scanlines(&info, &z, 1);
    }
    jpeg_finish_compress(&info);
    std::fclose(f);
    jpeg_destroy_compress(&info);
}

TEST(Layout, ImagesAreDrawnAtTheirSizeAndPlace) {
    ScratchDir ordner;
    bilder_schreiben(ordner / "rot.png", ordner / "blau.jpg");
    Story story{std::make_shared<Bild>(ordner / "rot.png", 100, 50),
                std::make_shared<Bild>(ordner / "blau.jpg", 60, 60, Ausrichtung::rechts)};
    const auto pfad = bauen(ordner, story);
    ASSERT_TRUE(testing::qpdf_sauber(pfad));
    const auto bild = testing::pdf_seitenbild(pfad, 1, 72);
    const double links = 2 * CM;
    const double rechts = A4_BREITE - 2 * CM;
    auto ist = [&](double x, double y, std::array<int, 3> soll) {
        const auto f = bild.farbe_pt(x, y);
        for (int i = 0; i < 3; ++i)
            if (std::abs(f[i] - soll[i]) > 40) return false;
        return true;
    };
    EXPECT_TRUE(ist(links + 50, 2 * CM + 25, {255, 0, 0}));
    EXPECT_TRUE(ist(links + 105, 2 * CM + 25, {255, 255, 255}));
    EXPECT_TRUE(ist(rechts - 30, 2 * CM + 80, {0, 0, 255}));
    EXPECT_TRUE(ist(rechts - 70, 2 * CM + 80, {255, 255, 255}));
}

TEST(Layout, HangingMarkersStandOnTheFirstLineOnly) {
    ScratchDir ordner;
    Absatzstil s = stil();
    s.einzug_links = 40;
    s.marke = Marke{"(a)", 10, "", 0, true, Farbe{0, 0, 1}};
    const auto pfad = bauen(ordner, Story{absatz("ERSTEWORT " + woerter(200), s)});
    std::map<std::string, testing::PdfWortbox> woerter;
    double links = A4_BREITE;
    for (const auto& z : testing::pdf_zeilen(pfad))
        for (const auto& w : z.woerter) {
            woerter.emplace(w.text, w);
            if (w.text != "(a)") links = std::min(links, w.x0);
        }
    ASSERT_TRUE(woerter.count("(a)") && woerter.count("ERSTEWORT") && woerter.count("wort199"));
    EXPECT_NEAR(woerter["(a)"].x0, 2 * CM + 10, 0.5);
    EXPECT_NEAR(woerter["ERSTEWORT"].x0, 2 * CM + 40, 0.5);
    EXPECT_NEAR(woerter["(a)"].y1, woerter["ERSTEWORT"].y1, 0.5);
    EXPECT_NEAR(links, 2 * CM + 40, 0.5);  // every line's text, the first and the later ones
    EXPECT_EQ(anzahl(testing::pdf_text(pfad), "(a)"), 1);
}

TEST(Layout, WaymarksRunWhenTheFlowReachesThem) {
    ScratchDir ordner;
    std::vector<std::pair<int, bool>> seiten;
    bool erreicht = false;
    const Story story{absatz("Seite eins"), std::make_shared<Wegmarke>([&] { erreicht = true; }), std::make_shared<Seitenumbruch>(),
                      absatz("Seite zwei")};
    bauen(ordner, story, nullptr, [&](Leinwand& l) { seiten.emplace_back(l.seite(), erreicht); });
    EXPECT_THAT(seiten, ::testing::ElementsAre(std::pair{1, false}, std::pair{2, true}));
}

TEST(Layout, OwnFamilyNamesMeasureAndDrawLikeTheirFiles) {
    const std::filesystem::path ordner = "/usr/share/fonts/truetype/liberation2";
    if (!std::filesystem::exists(ordner / "LiberationMono-Regular.ttf")) GTEST_SKIP() << "Liberation fonts not installed";
    EXPECT_FALSE(schriftfamilie_anmelden("TestFamilieKaputt", {"/nicht/da.ttf", "", "", ""}));
    EXPECT_FALSE(schriftname_bekannt("TestFamilieKaputt"));
    ASSERT_TRUE(schriftfamilie_anmelden("TestMono", {ordner / "LiberationMono-Regular.ttf", ordner / "LiberationMono-Bold.ttf",
                                                     ordner / "LiberationMono-Italic.ttf", ordner / "LiberationMono-BoldItalic.ttf"}));
    EXPECT_TRUE(schriftname_bekannt("TestMono"));
    // A monospaced face: ten characters are ten times one.
    EXPECT_NEAR(textbreite("iiiiiiiiii", "TestMono", 10), 10 * textbreite("W", "TestMono", 10), 1e-6);
    ScratchDir aus;
    Absatzstil s = stil();
    s.familie = "TestMono";
    double gemessen = 0;
    const auto pfad = bauen(aus, Story{absatz("Mono", s)}, nullptr, [&](Leinwand& l) {
        gemessen = l.textbreite("iiiiiiiiii", "TestMono", 10);
        l.text_gedreht(300, 400, 22, "SCHRAEG", "TestMono", 12, Farbe{0.5, 0.5, 0.5});
    });
    EXPECT_DOUBLE_EQ(gemessen, textbreite("iiiiiiiiii", "TestMono", 10));
    EXPECT_THAT(testing::run_command("pdffonts " + testing::shell_quote(pfad.string())).output, HasSubstr("LiberationMono"));
}

// A contents list longer than a page pushes every heading further: the builds go on until each
// entry shows the page its heading landed on, and every entry links to its heading.
TEST(Verzeichnis, SeitenzahlenKommenZurRuheAuchWennDasVerzeichnisSelbstSeitenFuellt) {
    Absatzstil eintrag;
    eintrag.zeilenabstand = 14;
    auto inhalt = std::make_shared<Verzeichnis>(std::vector<Absatzstil>{eintrag});
    Story story{inhalt, std::make_shared<Seitenumbruch>()};
    for (int i = 1; i <= 70; ++i) {
        const std::string ziel = "k" + std::to_string(i);
        // One long title wraps onto a second line without losing its number.
        const std::string titel = i == 3 ? std::string(40, 'w') + " " + std::string(60, 'x') + " Ende" : "Abschnitt " + std::to_string(i);
        inhalt->eintragen(0, titel, ziel);
        story.push_back(std::make_shared<Absatz>(Text{{"", {}, ziel}, {titel, {}, ""}}, Absatzstil{}));
        if (i % 2 == 0) story.push_back(std::make_shared<Seitenumbruch>());
    }
    const Seitenvorlage vorlage = seitenvorlage(A4_BREITE, A4_HOEHE, 60, 60, 60, 60);
    const Satzergebnis satz = setzen(story, vorlage, *inhalt);
    std::map<std::string, int> seiten;
    for (const pdf_write::Ziel& z : satz.zusaetze.ziele) seiten[z.name] = z.seite;
    for (const Verzeichniseintrag& e : inhalt->eintraege()) EXPECT_EQ(e.seite, seiten.at(e.ziel)) << e.ziel;
    EXPECT_EQ(inhalt->eintraege().front().seite, 3);  // the list fills two pages
    EXPECT_EQ(satz.zusaetze.verweise.size(), 70u);

    ScratchDir d;
    pdf_write::fertigstellen(satz.pdf, satz.zusaetze, d / "inhalt.pdf");
    const std::string erste = testing::pdf_text(d / "inhalt.pdf", 1);
    EXPECT_TRUE(std::regex_search(erste, std::regex(R"(Abschnitt 1 [ .]*\. [ .]* 3\n)"))) << erste;
    EXPECT_TRUE(std::regex_search(erste, std::regex(R"(x+ Ende [ .]*\. [ .]* 4\n)"))) << erste;
}

}  // namespace
}  // namespace quarvel::layout

#include "quarvel/faithful/rekonstruktion_analyse.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/faithful/tabellenfinder.hpp"
#include "tests/faithful/seitenbau.hpp"

namespace quarvel::faithful {
namespace {

using text::from_utf8;
using text::to_utf8;

TEST(Inhaltsnummern, DoppelteSeitenzahlenZeigenDieNeue) {
    const std::pair<const char*, const char*> faelle[] = {
        {"1617", "17"}, {"0910", "10"}, {"45", "45"}, {"1000", "1000"}, {"1216", "1216"}, {"12345", "12345"}, {" 7 ", "7"},
    };
    for (const auto& [ein, aus] : faelle) EXPECT_EQ(to_utf8(_toc_neue_seitenzahl(from_utf8(ein))), aus) << ein;
}

reading::Zeichen ziffer(char32_t c, double x, double top, const pdf::Farbe* farbe) {
    reading::Zeichen z;
    z.text = std::u32string(1, c);
    z.x0 = x;
    z.x1 = x + 5;
    z.top = top;
    z.bottom = top + 10;
    z.size = 10;
    z.non_stroking_color = farbe;
    return z;
}

TEST(Inhaltsnummern, FarbeDerRechtenZahlEntscheidet) {
    static const pdf::Farbe rot{0.8, 0.1, 0.1}, blau{0.1, 0.2, 0.8}, schwarz{0, 0, 0};
    reading::BereinigteSeite s = testing::a4_seite();
    s.chars = {ziffer(U'4', 500, 100, &rot), ziffer(U'5', 510, 100.5, &blau),  // red old, blue new
               ziffer(U'1', 500, 200, &schwarz), ziffer(U'2', 505, 200, &schwarz),
               ziffer(U'9', 500, 300, &rot),
               ziffer(U'3', 100, 400, &schwarz)};  // left of 72 % of the width
    reading::BereinigteSeite zweite = testing::a4_seite();
    zweite.chars = {ziffer(U'7', 500, 100, &schwarz)};  // the same height on the next page
    const auto karte = _neue_seitenzahl_farbig({s, zweite});
    ASSERT_EQ(karte.size(), 3u);
    EXPECT_EQ(to_utf8(karte.at({0, 100})), "5");
    EXPECT_EQ(to_utf8(karte.at({0, 200})), "12");
    EXPECT_EQ(to_utf8(karte.at({1, 100})), "7");
}

Seitenliste seiten_mit_kopf(const std::vector<std::string>& koepfe) {
    Seitenliste seiten;
    for (const std::string& k : koepfe) {
        reading::BereinigteSeite s = testing::a4_seite();
        if (!k.empty()) testing::zeile(s, k, 200, 40);
        testing::zeile(s, "Text", 71, 300);
        seiten.push_back(std::move(s));
    }
    return seiten;
}

TEST(Kopfzeilen, VorlageMitSeitenzahlenUndSchwellen) {
    std::vector<std::string> zwoelf;
    for (int i = 1; i <= 12; ++i) zwoelf.push_back("Seite " + std::to_string(i) + " von 12");
    const auto [kopf, fuss] = _kopf_fuss_erkennen(seiten_mit_kopf(zwoelf));
    ASSERT_TRUE(kopf);
    // The number of pages is the same on every page and stays; only the page number is a field.
    EXPECT_EQ(to_utf8(*kopf), "Seite {SEITE} von 12");
    EXPECT_FALSE(fuss);

    EXPECT_FALSE(_kopf_fuss_erkennen(seiten_mit_kopf({"Anlage 1", "", ""})).first);
    EXPECT_FALSE(_kopf_fuss_erkennen(seiten_mit_kopf({"Anlage 1", ""})).first);
    EXPECT_EQ(to_utf8(_kopf_fuss_erkennen(seiten_mit_kopf({"Anlage 1", "Anlage 2"})).first.value_or(U"-")), "Anlage {SEITE}");
    EXPECT_EQ(to_utf8(_kopf_fuss_erkennen(seiten_mit_kopf({"Stand 5/2/2016 Blatt 1", "Stand 5/2/2016 Blatt 2"})).first.value_or(U"-")),
              "Stand 5/2/2016 Blatt {SEITE}");
    const std::string lang(81, 'x');
    EXPECT_FALSE(_kopf_fuss_erkennen(seiten_mit_kopf({lang, lang})).first);
    // The limit counts the printed text (80 characters), not the placeholders of its digit runs.
    const std::string bericht = "Report Date: 5/2/2016 3:06:17 PM " + std::string(35, '.') + " Page ";
    EXPECT_EQ(to_utf8(_kopf_fuss_erkennen(seiten_mit_kopf({bericht + "1 of 3", bericht + "2 of 3"})).first.value_or(U"-")),
              bericht + "{SEITE} of 3");
}

TEST(Randnummern, NummerierungFolgtDemAnker) {
    using A = Randfolge::Art;
    auto lesung = [](std::optional<std::string> t) {
        return Randfolge{A::lesung, {}, t ? std::optional(from_utf8(*t)) : std::nullopt};
    };
    const std::vector<Randfolge> folge = {{A::anker, U"3. Leistungen", {}}, lesung("3.1"), lesung(std::nullopt),
                                          lesung("3.3"), lesung("4.1"), lesung("(a)")};
    const auto mit = _rand_nummerierung(folge, true);
    ASSERT_EQ(mit.size(), folge.size());
    EXPECT_FALSE(mit[0]);
    EXPECT_EQ(to_utf8(mit[1].value_or(U"-")), "3.1.");
    EXPECT_EQ(to_utf8(mit[2].value_or(U"-")), "3.2.");  // one unread strip between two read ones
    EXPECT_EQ(to_utf8(mit[3].value_or(U"-")), "3.3.");
    EXPECT_FALSE(mit[4]);  // 4.1 while the top number is 3
    EXPECT_FALSE(mit[5]);

    const std::vector<Randfolge> ohne = {{A::anker, U"3. Leistungen", {}}, lesung(std::nullopt), lesung(std::nullopt),
                                         lesung(std::nullopt)};
    const auto geraten = _rand_nummerierung(ohne, false);
    EXPECT_EQ(to_utf8(geraten[1].value_or(U"-")), "3.1.");
    EXPECT_EQ(to_utf8(geraten[2].value_or(U"-")), "3.2.");
    EXPECT_EQ(to_utf8(geraten[3].value_or(U"-")), "3.3.");
    // With recognition an unread strip is not guessed without a reading after it.
    EXPECT_FALSE(_rand_nummerierung(ohne, true)[1]);
}

TEST(Randnummern, LesungEinesStreifens) {
    auto lies = [](std::vector<std::string> teile) {
        std::vector<Wort> ws;
        double x = 0;
        for (const auto& t : teile) ws.push_back({from_utf8(t), x += 10, x + 5, 0, 10});
        const auto l = _strip_lesung(ws);
        return l ? to_utf8(*l) : std::string("-");
    };
    EXPECT_EQ(lies({"3.1"}), "3.1.");
    EXPECT_EQ(lies({"(", "a)"}), "(a)");
    EXPECT_EQ(lies({"§", "12a"}), "§12");  // the outline marker at the start wins
    EXPECT_EQ(lies({"12"}), "-");  // no point, bracket or section sign
    EXPECT_EQ(lies({"abc"}), "-");
}

TEST(Tabellenraster, ZeilentoleranzAusZeichenhoehen) {
    std::vector<reading::Zeichen> chars;
    for (int i = 0; i < 20; ++i) {
        reading::Zeichen z;
        z.x0 = 10 + i;
        z.x1 = 11 + i;
        z.top = 10;
        z.bottom = 13;
        chars.push_back(z);
    }
    const Kasten bereich{0, 0, 100, 100};
    EXPECT_DOUBLE_EQ(_zellen_y_toleranz(chars, bereich).value_or(-1), 1.5);
    EXPECT_FALSE(_zellen_y_toleranz(std::span(chars).first(19), bereich));
    for (auto& z : chars) z.bottom = 17;
    EXPECT_FALSE(_zellen_y_toleranz(chars, bereich));
}

TEST(Erkennung, GroessenRastenAufDenMedian) {
    reading::BereinigteSeite s = testing::a4_seite();
    const double groessen[] = {6.2, 11.5, 12.3, 5.25};
    for (int i = 0; i < 24; ++i) {
        reading::Zeichen z;
        z.text = U"w";
        z.size = i < 4 ? groessen[i] : 10;
        z.ocr_word = true;
        s.chars.push_back(z);
    }
    reading::Zeichen gesetzt;
    gesetzt.size = 12.3;
    s.chars.push_back(gesetzt);
    Seitenliste seiten{s};
    _raste_ocr_groessen(seiten);
    EXPECT_DOUBLE_EQ(seiten[0].chars[0].size, 10);
    EXPECT_DOUBLE_EQ(seiten[0].chars[1].size, 10);
    EXPECT_DOUBLE_EQ(seiten[0].chars[2].size, 12.5);
    EXPECT_DOUBLE_EQ(seiten[0].chars[3].size, 5.0);
    EXPECT_DOUBLE_EQ(seiten[0].chars.back().size, 12.3);  // a text layer's character stays
}

pdf::Form linie(double x0, double top, double x1, double bottom) {
    pdf::Form f;
    f.x0 = x0;
    f.x1 = x1;
    f.top = top;
    f.bottom = bottom;
    return f;
}

TEST(Tabellenfinder, GitterMitZelltexten) {
    Seitenstriche s{595, 842, {}, {}, {}};
    for (double y : {100.0, 120.0, 140.0, 160.0}) s.lines.push_back(linie(50, y, 350, y));
    for (double x : {50.0, 150.0, 250.0, 350.0}) s.lines.push_back(linie(x, 100, x, 160));
    s.lines.push_back(linie(400, 500, 400, 501));  // too short for an edge
    reading::BereinigteSeite seite = testing::a4_seite();
    testing::zeile(seite, "Name", 60, 105);
    testing::zeile(seite, "Betrag", 160, 105);
    testing::zeile(seite, "Ware", 60, 125);
    testing::zeile(seite, "12", 260, 145);
    const auto tabellen = tabellen_finden(s);
    ASSERT_EQ(tabellen.size(), 1u);
    EXPECT_EQ(tabellen[0].bbox, (Kasten{50, 100, 350, 160}));
    const auto raster = tabelle_extrahieren(tabellen[0], seite.chars);
    ASSERT_EQ(raster.size(), 3u);
    ASSERT_EQ(raster[0].size(), 3u);
    EXPECT_EQ(to_utf8(raster[0][0].value_or(U"?")), "Name");
    EXPECT_EQ(to_utf8(raster[0][1].value_or(U"?")), "Betrag");
    EXPECT_EQ(to_utf8(raster[0][2].value_or(U"?")), "");
    EXPECT_EQ(to_utf8(raster[2][2].value_or(U"?")), "12");
}

// A narrow column (text from 52 to at most 98 points, 5 points a character): a word longer than
// the cell broken at a character, and one broken after its hyphen where its next part did not
// fit, are joined again; the page's own "field-argumentation" keeps the hyphen, without such
// evidence it goes as at a paragraph's line end on a page that shows its typesetter dividing words
// ("compen-" and "sation" at a line end, "compensation" elsewhere), and stays on a page that shows
// none. A line wrapped because the next word did not fit after it goes on after a blank, as the
// comparison reads a cell; lines ending where the next word would have fitted stay lines.
TEST(Tabellenfinder, ZelleFuegtUmbrocheneWoerterWiederZusammen) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> faelle = {
        {{"\\n field-", "argumenta", "tion"}, "\\n field-argumentation"},
        {{"pre-", "processing"}, "preprocessing"},
        {{"Body", "P"}, "Body\nP"},
        {{"Paragraph", "Run"}, "Paragraph Run"},         // the next line begins in upper case: wrapped
        {{"x-", "ab"}, "x-\nab"},                        // "ab" would have fitted after the hyphen
        {{"word", "wrapped"}, "word wrapped"},           // "wrapped" would not have fitted after "word"
        {{"two words", "ab"}, "two words ab"},           // a wrap at a blank, no broken word
        {{"two", "words"}, "two\nwords"},                // "words" would have fitted after "two"
    };
    Seitenstriche s{595, 842, {}, {}, {}};
    const double hoehe = 40, oben = 100, unten = oben + hoehe * static_cast<double>(faelle.size());
    for (std::size_t r = 0; r <= faelle.size(); ++r) s.lines.push_back(linie(50, oben + hoehe * static_cast<double>(r), 300, oben + hoehe * static_cast<double>(r)));
    for (double x : {50.0, 100.0, 300.0}) s.lines.push_back(linie(x, oben, x, unten));
    reading::BereinigteSeite seite = testing::a4_seite();
    for (std::size_t r = 0; r < faelle.size(); ++r) {
        const double top = oben + 2 + hoehe * static_cast<double>(r);
        for (std::size_t i = 0; i < faelle[r].first.size(); ++i) testing::zeile(seite, faelle[r].first[i], 52, top + 11 * static_cast<double>(i));
        testing::zeile(seite, "Zeile" + std::to_string(r), 102, top);
    }
    testing::zeile(seite, "uses a field-argumentation here", 60, 500);
    const auto tabellen = tabellen_finden(s);
    ASSERT_EQ(tabellen.size(), 1u);
    // no division shown on the page: the hyphen of "pre-" stays
    EXPECT_EQ(to_utf8(tabelle_extrahieren(tabellen[0], seite.chars)[1][0].value_or(U"?")), "pre-processing");
    testing::zeile(seite, "the compen-", 60, 520);
    testing::zeile(seite, "sation and the compensation", 60, 531);
    const auto raster = tabelle_extrahieren(tabellen[0], seite.chars);
    ASSERT_EQ(raster.size(), faelle.size());
    for (std::size_t r = 0; r < faelle.size(); ++r) {
        ASSERT_EQ(raster[r].size(), 2u);
        EXPECT_EQ(to_utf8(raster[r][0].value_or(U"?")), faelle[r].second) << r;
    }
}

TEST(Tabellenfinder, FeindlicheStrichmengeEndetOhneTabelle) {
    Seitenstriche s{595, 842, {}, {}, {}};
    for (int i = 0; i < 3000; ++i) s.lines.push_back(linie(10, 10 + i * 4.0, 500, 10 + i * 4.0));
    for (int i = 0; i < 100; ++i) s.lines.push_back(linie(10 + i * 4.9, 10, 10 + i * 4.9, 12000));
    EXPECT_TRUE(tabellen_finden(s).empty());
}

TEST(Tabellenfinder, SpaltenAusWeissraumWerdenErgaenzt) {
    // Rows ruled, columns only by white space: the refinement finds the three columns.
    Seitenstriche s{595, 842, {}, {}, {}};
    for (double y : {100.0, 120.0, 140.0, 160.0, 180.0}) s.lines.push_back(linie(50, y, 350, y));
    for (double x : {50.0, 350.0}) s.lines.push_back(linie(x, 100, x, 180));
    reading::BereinigteSeite seite = testing::a4_seite();
    for (int r = 0; r < 4; ++r) {
        const double top = 105 + r * 20;
        testing::zeile(seite, "Posten" + std::to_string(r), 52, top);
        testing::zeile(seite, "Betrag" + std::to_string(r), 160, top);
        testing::zeile(seite, "Datum" + std::to_string(r), 318, top);
    }
    const auto alt = tabellen_finden(s);
    ASSERT_EQ(alt.size(), 1u);
    const auto neu = _verfeinere_spalten(s, seite.chars, alt);
    ASSERT_EQ(neu.size(), 1u);
    const auto raster = tabelle_extrahieren(neu[0], seite.chars);
    ASSERT_EQ(raster.size(), 4u);
    ASSERT_EQ(raster[0].size(), 3u);
    EXPECT_EQ(to_utf8(raster[3][1].value_or(U"?")), "Betrag3");
    EXPECT_EQ(to_utf8(raster[3][2].value_or(U"?")), "Datum3");
}

TEST(Tabellenfinder, WeissraumOhneTextGibtKeineSpalte) {
    // Two ruled columns; in four of five rows the right cell's first word ends at the same place,
    // the fifth row's one long word runs past it. The gap moves to the end of the words' span, where
    // a column with no text in any row would begin: the table keeps its two columns.
    Seitenstriche s{595, 842, {}, {}, {}};
    for (double y : {100.0, 120.0, 140.0, 160.0, 180.0, 200.0}) s.lines.push_back(linie(50, y, 350, y));
    for (double x : {50.0, 150.0, 350.0}) s.lines.push_back(linie(x, 100, x, 200));
    reading::BereinigteSeite seite = testing::a4_seite();
    for (int r = 0; r < 5; ++r) {
        testing::zeile(seite, "Schalter" + std::to_string(r), 52, 105 + r * 20);
        testing::zeile(seite, r < 4 ? "Abschnittsweise" + std::to_string(r) + " ab" : std::string("Zusammengeschriebenesganzeswort"), 160, 105 + r * 20);
    }
    const auto neu = _verfeinere_spalten(s, seite.chars, tabellen_finden(s));
    ASSERT_EQ(neu.size(), 1u);
    const auto raster = tabelle_extrahieren(neu[0], seite.chars);
    ASSERT_EQ(raster.size(), 5u);
    EXPECT_EQ(raster[0].size(), 2u);
    EXPECT_EQ(to_utf8(raster[3][1].value_or(U"?")), "Abschnittsweise3 ab");
}

// A table ruled only above and below its rows (or framed about them too), its columns parted by
// white space alone, a description wrapping in its middle column: the columns found where the
// lines beside a gap line up, read cell by cell by every road. A table without a wrapped cell, a
// stack whose second column starts anywhere, and the running text between a rule above the table
// and its first rule stay as they were.
TEST(Tabellenfinder, ZeilenlinienTabelleBekommtSpaltenAusWeissraum) {
    struct Fall {
        const char* name;
        bool rahmen, umbrochen, buendig, regel_darueber;
        bool eintraege = false;  // a cell holds two entries a blank line apart
        std::size_t spalten = 0;  // 0: no table read by columns
    };
    const Fall faelle[] = {
        {"only rules between rows", false, true, true, false, false, 3},
        {"framed", true, true, true, false, false, 3},
        {"rule above, running text between", false, true, true, true, false, 3},
        {"no wrapped cell", false, false, true, false, false, 0},
        {"columns ragged", false, true, false, false, false, 0},
        {"a band of entries a blank line apart", false, true, true, false, true, 0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Seitenstriche s{595, 842, {}, {}, {}};
        const std::vector<double> regeln{100, 125, 160, 195};
        for (double y : regeln) s.lines.push_back(linie(50, y, 400, y));
        if (f.rahmen)
            for (double x : {50.0, 400.0}) s.lines.push_back(linie(x, 100, x, 195));
        reading::BereinigteSeite seite = testing::a4_seite();
        if (f.regel_darueber) {
            s.lines.push_back(linie(50, 40, 400, 40));
            testing::zeile(seite, "The parties agree on the services below, paid monthly within thirty days", 52, 60);
        }
        testing::zeile(seite, "Task", 53, 106);
        testing::zeile(seite, "Description", 130, 106);
        testing::zeile(seite, "Hours", 340, 106);
        const char* aufgaben[] = {"Inspection", "Maintenance"};
        const char* erste[] = {"Checks the moorings and", "Repairs the cranes and"};
        const char* zweite[] = {"the fenders of each berth", "keeps the logbook"};
        for (int r = 0; r < 2; ++r) {
            const double top = 130 + 35 * r;
            testing::zeile(seite, aufgaben[r], 53, top);
            if (f.eintraege && r == 0) testing::zeile(seite, "Survey", 53, top + 24);
            const double x = f.buendig ? 130 : 125 + 10 * r;
            if (f.umbrochen) {
                testing::zeile(seite, erste[r], x, top);
                testing::zeile(seite, zweite[r], x, top + 12);
            } else {
                testing::zeile(seite, std::string(erste[r]).substr(0, 18), x, top);
            }
            testing::zeile(seite, r ? "120" : "40", f.buendig ? 340 : 335 + 8 * r, top);
        }
        const Reihentabellen r = reihentabellen_teilen(s, tabellen_finden(s), seite.chars);
        EXPECT_EQ(r.geteilt, f.spalten ? 1u : 0u);
        const auto geteilt = std::find_if(r.tabellen.begin(), r.tabellen.end(), [](const GefundeneTabelle& t) { return t.zeilen.front().size() >= 2; });
        if (!f.spalten) {
            EXPECT_EQ(geteilt, r.tabellen.end());
            continue;
        }
        ASSERT_NE(geteilt, r.tabellen.end());
        EXPECT_EQ(geteilt->bbox, (Kasten{50, 100, 400, 195}));
        const auto raster = tabelle_extrahieren(*geteilt, seite.chars);
        ASSERT_EQ(raster.size(), 3u);
        ASSERT_EQ(raster[1].size(), f.spalten);
        EXPECT_EQ(to_utf8(raster[1][0].value_or(U"?")), "Inspection");
        EXPECT_EQ(to_utf8(raster[2][2].value_or(U"?")), "120");
        EXPECT_EQ(text::join(text::split(raster[2][1].value_or(U"?")), U" "), U"Repairs the cranes and keeps the logbook");
        // the framed table of one cell per row is gone: it is this one
        EXPECT_EQ(r.tabellen.size(), 1u);
        // the reading's finder gives the same cells
        reading::PageData p{seite.width, seite.height, seite.chars, {}, s.lines, {}, 0, nullptr};
        const auto gitter = gitter_der_seite(p);
        ASSERT_EQ(gitter.size(), 1u);
        ASSERT_EQ(gitter[0].zeilen.size(), 3u);
        EXPECT_EQ(gitter[0].zeilen[1].size(), f.spalten);
    }
}

// The rows of a table's continuation on the next page: a repeated header row is left out, a row
// the page break split goes into the row before only where the break shows, and white backgrounds
// drawn behind lines of text are no grid.
TEST(Tabellenfinder, FortsetzungAufDerNaechstenSeite) {
    using Raster = std::vector<std::vector<std::optional<std::u32string>>>;
    auto raster = [](std::initializer_list<std::vector<const char32_t*>> zeilen) {
        Raster r;
        for (const auto& z : zeilen) {
            r.emplace_back();
            for (const char32_t* t : z) r.back().push_back(t ? std::optional<std::u32string>(t) : std::nullopt);
        }
        return r;
    };
    struct Fall {
        const char* was;
        Raster vorher, weiter;
        bool kopf, geteilt;
        std::size_t zeilen;
        std::u32string zweite_rechts;  // the right cell of the second row afterwards
    };
    const Raster kopf = raster({{U"Schalter", U"Wirkung"}, {U"\\o switch", U"Uses paragraphs of the"}});
    const Raster getrennt = raster({{U"Schalter", U"Wirkung"}, {U"\\l field-", U"Uses paragraphs of the"}});
    const Fall faelle[] = {
        {"rest of the right cell, left cell done", kopf, raster({{nullptr, U"document are listed."}, {U"\\u", U"Outline"}}), false, true, 3,
         U"Uses paragraphs of the\ndocument are listed."},
        {"a word broken at its hyphen", getrennt, raster({{U"argument", U"levels used"}}), false, true, 2, U"Uses paragraphs of the\nlevels used"},
        {"header repeated, then the rest", kopf, raster({{U"Schalter", U"Wirkung"}, {nullptr, U"document are listed."}}), true, true, 2,
         U"Uses paragraphs of the\ndocument are listed."},
        {"a new row in capitals", getrennt, raster({{U"P", U"Paragraph"}}), false, false, 3, U"Uses paragraphs of the"},
        {"lower case, but nothing shows a break", kopf, raster({{U"w:p", U"paragraph"}}), false, false, 3, U"Uses paragraphs of the"},
    };
    for (const Fall& f : faelle) {
        Raster t = f.vorher;
        const Anschluss a = fortsetzung_anfuegen(t, f.weiter);
        EXPECT_EQ(a.kopf_wiederholt, f.kopf) << f.was;
        EXPECT_EQ(a.zeile_geteilt, f.geteilt) << f.was;
        ASSERT_EQ(t.size(), f.zeilen) << f.was;
        EXPECT_EQ(to_utf8(t[1][1].value_or(U"?")), to_utf8(f.zweite_rechts)) << f.was;
    }

    EXPECT_TRUE(gleiche_spalten(std::vector<double>{71, 221, 471}, std::vector<double>{72.5, 220, 471}));
    EXPECT_FALSE(gleiche_spalten(std::vector<double>{71, 221, 471}, std::vector<double>{71, 171, 471}));
    EXPECT_FALSE(gleiche_spalten(std::vector<double>{71, 221, 471}, std::vector<double>{71, 471}));

    const pdf::Farbe weiss{1, 1, 1}, grau{0.9}, cmyk_weiss{0, 0, 0, 0};
    Seitenstriche s{595, 842, {}, {}, {}};
    const double breiten[] = {420, 430, 240};
    for (int i = 0; i < 3; ++i) {
        pdf::Form f = linie(108, 100 + 13 * i, 108 + breiten[i], 113 + 13 * i);
        f.fuellung = true;
        f.fuellfarbe = i == 1 ? &cmyk_weiss : &weiss;
        s.rects.push_back(f);
    }
    EXPECT_TRUE(tabellen_finden(s).empty());
    s.rects[1].fuellfarbe = &grau;  // a grey shading paints
    s.rects[0].strich = true;       // and so does a border
    EXPECT_FALSE(tabellen_finden(s).empty());
}

}  // namespace
}  // namespace quarvel::faithful

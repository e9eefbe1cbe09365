/*
 * Checks how a PDF page is put together: characters become line fragments, fragments of one row
 * become blocks, table rows get a tab between their cells, and the columns of a page are brought
 * into reading order. The table tests send small page sketches through bloecke, which runs the
 * character and fragment stages in turn, so table marks are seen as they leave those stages. The
 * page tests start later, with blocks from spaltenblock that already carry a column number, and
 * hand them to _reconstruct_two_column_page. Results are mostly compared as text, where a tab
 * parts two cells and a space joins wrapped lines.
 */
#include "quarvel/reading/pdf_bloecke.hpp"

#include <gtest/gtest.h>

#include "zeilenbau.hpp"

using namespace quarvel;
using namespace quarvel::reading;
using namespace quarvel::testing;

namespace {

// Lines of the page: (top, x, text) with cells (x, text) where a line has several.
struct Zeile {
    double top;
    std::vector<std::pair<double, std::string_view>> zellen;
};

// The vector g has to stay alive during the call, because a span only refers to it. Cells are
// placed by their left edge, and the gap between the end of one text and the start of the next
// decides between a tab and a space.
std::vector<PageBlock> bloecke(const std::vector<Zeile>& zeilen) {
    std::vector<Zeilenglied> g;
    for (const auto& z : zeilen)
        for (const auto& [x, t] : z.zellen) anhaengen(g, zeichen(t, x, z.top));
    const auto fs = _pdf_chars_to_line_fragments(std::span<const Zeilenglied>(g), 842);
    return _pdf_fragments_to_blocks(fs, 842);
}

std::vector<std::string> texte(const std::vector<PageBlock>& bs) {
    std::vector<std::string> aus;
    for (const auto& b : bs) aus.push_back(text::to_utf8(b.text));
    return aus;
}

std::vector<bool> tabellenzeilen(const std::vector<PageBlock>& bs) {
    std::vector<bool> aus;
    for (const auto& b : bs) aus.push_back(b.zweispaltig);
    return aus;
}

}  // namespace

TEST(PageBlocks, FragmentsOfOneRowBecomeOneBlock) {
    LineFragment a, b, c;
    a.text = U"Links";
    a.x0 = 50, a.x1 = 75, a.y0 = 100, a.y1 = 110, a.ymid = 105, a.size = 10, a.zellen_x = {50}, a.wort_x = {{50, 0}};
    a.font = "Arial";
    b = a;
    b.text = U"Mitte";
    // This piece starts 5 points after a ends and is joined with a space, while c starts 195
    // points further on and is set off by a tab. One bold piece is enough to mark the whole block
    // bold.
    b.x0 = 80, b.x1 = 105, b.zellen_x = {80}, b.wort_x = {{80, 0}}, b.bold = true, b.font = "Times New Roman";
    c = a;
    c.text = U"Rechts";
    // The middle of c lies 2 points below that of the others and it still belongs to the row;
    // unten, 15 points below a, does not.
    c.x0 = 300, c.x1 = 330, c.ymid = 107, c.zellen_x = {300}, c.wort_x = {{300, 0}};
    LineFragment unten = a;
    unten.ymid = 120, unten.y0 = 115, unten.y1 = 125;
    const auto bs = _pdf_fragments_to_blocks({a, b, c, unten}, 842);
    ASSERT_EQ(bs.size(), 2u);
    EXPECT_EQ(bs[0].text, U"Links Mitte\tRechts");
    // Only cells parted by a tab are listed, so 80 is absent. The second number of a Wortlage is
    // an index into the joined text: Links takes 0 to 4, the space 5, Mitte 6 to 10, the tab 11,
    // and Rechts starts at 12.
    EXPECT_EQ(bs[0].spalten_x, (std::vector<double>{50, 300}));
    EXPECT_EQ(bs[0].wort_x, (std::vector<Wortlage>{{50, 0}, {80, 6}, {300, 12}}));
    EXPECT_EQ(bs[0].bbox, (std::array<double, 4>{50, 100, 330, 110}));
    EXPECT_TRUE(bs[0].bold);
    EXPECT_FALSE(bs[0].italic);
    EXPECT_EQ(bs[0].font, "Arial");
    EXPECT_EQ(bs[1].text, U"Links");

    // A margin-column piece and a fragment of another column never join a row.
    LineFragment rand = c;
    // Both copies keep the position of c, which joined the row above, so the margin flag or the
    // column number alone accounts for the second block.
    rand.randspalte = true;
    LineFragment spalte = c;
    spalte.col = 1;
    EXPECT_EQ(_pdf_fragments_to_blocks({a, rand}, 842).size(), 2u);
    EXPECT_EQ(_pdf_fragments_to_blocks({a, spalte}, 842).size(), 2u);
    EXPECT_DOUBLE_EQ(_textanfang_x(bs[0]), 50);
}

// Three tab lines whose second cells start at about the same x make a raster; two do not. Lines
// whose first cell is a bare outline marker are left out, or a numbered list would turn into a
// table.
TEST(TwoColumnTables, TableRowsFromRasters) {
    struct Fall {
        const char* name;
        // The distance between tops decides what a tab line means. Where rows stand 24 points
        // apart, a tab line only 12 points below the last one continues both cells; where all
        // lines stand 12 points apart, each tab line opens a row.
        std::vector<Zeile> zeilen;
        // Wrapped lines go back to the cell they stand under: text at x 200 extends the right cell
        // and text at x 50 the left one, even after the right cell has been read. A hyphen at the
        // break is dropped, so Gewaehrleistungs- and frist become one word.
        std::vector<std::string> texte;
        // One flag per resulting block. A line with text at x 200 alone becomes a row with an
        // empty left cell after unbroken tab lines at 100, 112 and 124, and its text then begins
        // with the tab. Among rows with wrapped lines it extends the cell above and adds no flag.
        std::vector<bool> tabelle;
    };
    // In the last case the second cells move from 200 to 260 after three lines. Each half has the
    // three lines a raster needs, so all six are marked although they belong to two tables.
    const std::vector<Fall> faelle = {
        {"two lines with one tab are no table",
         {{100, {{50, "Kaufpreis"}, {200, "der Betrag"}}}, {112, {{50, "Mietzins"}, {200, "die Zahlung"}}}},
         {"Kaufpreis\tder Betrag", "Mietzins\tdie Zahlung"},
         {false, false}},
        {"a third line makes a raster",
         {{100, {{50, "Kaufpreis"}, {200, "der Betrag"}}},
          {112, {{50, "Mietzins"}, {200, "die Zahlung"}}},
          {124, {{50, "Frist"}, {200, "vierzehn Tage"}}}},
         {"Kaufpreis\tder Betrag", "Mietzins\tdie Zahlung", "Frist\tvierzehn Tage"},
         {true, true, true}},
        {"wrapped explanations stay whole in their right cell",
         {{100, {{50, "Kaufpreis"}, {200, "der vereinbarte Betrag in Euro"}}},
          {112, {{200, "einschliesslich Steuern"}}},
          {124, {{50, "Mietzins"}, {200, "die monatliche Zahlung"}}},
          {136, {{50, "Frist"}, {200, "vierzehn Tage nach"}}},
          {148, {{200, "Zugang"}}}},
         {"Kaufpreis\tder vereinbarte Betrag in Euro einschliesslich Steuern", "Mietzins\tdie monatliche Zahlung",
          "Frist\tvierzehn Tage nach Zugang"},
         {true, true, true}},
        {"a wrapped term ends up in the left cell of its row",
         {{100, {{50, "Gewaehrleistungs-"}, {200, "die Frist fuer Maengel"}}},
          {112, {{50, "frist"}}},
          {136, {{50, "Mietzins"}, {200, "die monatliche Zahlung"}}},
          {160, {{50, "Frist"}, {200, "vierzehn Tage"}}}},
         {"Gewaehrleistungsfrist\tdie Frist fuer Maengel", "Mietzins\tdie monatliche Zahlung", "Frist\tvierzehn Tage"},
         {true, true, true}},
        {"a lone outline marker before the tab is no table line",
         {{100, {{50, "1."}, {200, "Erster Punkt"}}}, {112, {{50, "2."}, {200, "Zweiter Punkt"}}}, {124, {{50, "3."}, {200, "Dritter Punkt"}}}},
         {"1.\tErster Punkt", "2.\tZweiter Punkt", "3.\tDritter Punkt"},
         {false, false, false}},
        {"with paragraph gaps a tab line at the plain pitch continues both cells",
         {{100, {{50, "Kauf"}, {200, "erster Teil"}}},
          {112, {{50, "preis"}, {200, "zweiter Teil"}}},
          {136, {{50, "Miete"}, {200, "monatlich"}}},
          {160, {{50, "Frist"}, {200, "vierzehn Tage"}}},
          {184, {{50, "Ort"}, {200, "Wien"}}}},
         {"Kauf preis\terster Teil zweiter Teil", "Miete\tmonatlich", "Frist\tvierzehn Tage", "Ort\tWien"},
         {true, true, true, true}},
        {"without paragraph gaps every tab line opens a row",
         {{100, {{50, "Kauf"}, {200, "erster Teil"}}},
          {112, {{50, "preis"}, {200, "zweiter Teil"}}},
          {124, {{50, "Miete"}, {200, "monatlich"}}},
          {136, {{50, "Frist"}, {200, "vierzehn Tage"}}}},
         {"Kauf\terster Teil", "preis\tzweiter Teil", "Miete\tmonatlich", "Frist\tvierzehn Tage"},
         {true, true, true, true}},
        {"a dense run makes a lone second-column line a row of its own",
         {{100, {{50, "Tel"}, {200, "01 234"}}},
          {112, {{50, "Fax"}, {200, "01 235"}}},
          {124, {{50, "Mail"}, {200, "office@kanzlei.at"}}},
          {136, {{200, "kanzlei@example.at"}}}},
         {"Tel\t01 234", "Fax\t01 235", "Mail\toffice@kanzlei.at", "\tkanzlei@example.at"},
         {true, true, true, true}},
        {"second cells moving by more than 3 points open a new table",
         {{100, {{50, "Eins"}, {200, "a"}}},
          {112, {{50, "Zwei"}, {200, "b"}}},
          {124, {{50, "Drei"}, {200, "c"}}},
          {136, {{50, "Vier"}, {260, "d"}}},
          {148, {{50, "Fuenf"}, {260, "e"}}},
          {160, {{50, "Sechs"}, {260, "f"}}}},
         {"Eins\ta", "Zwei\tb", "Drei\tc", "Vier\td", "Fuenf\te", "Sechs\tf"},
         {true, true, true, true, true, true}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto bs = bloecke(f.zeilen);
        EXPECT_EQ(texte(bs), f.texte);
        EXPECT_EQ(tabellenzeilen(bs), f.tabelle);
    }
}

TEST(TwoColumnTables, LineWithoutTabIsSplitAtTheSecondColumnOnlyInsideTheTable) {
    // The term reaches so close to its explanation that no tab was set; the next line continues
    // the right cell.
    const auto geteilt = bloecke({{100, {{50, "Kaufpreis"}, {200, "der Betrag"}}},
                                  {130, {{50, "Mietzins"}, {200, "die Zahlung"}}},
                                  {160, {{50, "Uebergabezeitpunkt der Waren"}, {200, "der Tag der"}}},
                                  {172, {{200, "Uebergabe"}}},
                                  {200, {{50, "Frist"}, {200, "vierzehn Tage"}}}});
    // The line at 160 is cut at x 200, the second column of the rows around it. The line at 172
    // can then be added to its right cell.
    EXPECT_EQ(texte(geteilt), (std::vector<std::string>{"Kaufpreis\tder Betrag", "Mietzins\tdie Zahlung",
                                                        "Uebergabezeitpunkt der Waren\tder Tag der Uebergabe",
                                                        "Frist\tvierzehn Tage"}));
    EXPECT_EQ(tabellenzeilen(geteilt), (std::vector<bool>{true, true, true, true}));

    // The same line between running text stays as it is.
    const auto bleibt = bloecke({{100, {{50, "Kaufpreis"}, {200, "der Betrag"}}},
                                 {112, {{50, "Mietzins"}, {200, "die Zahlung"}}},
                                 {124, {{50, "Frist"}, {200, "vierzehn Tage"}}},
                                 {148, {{50, "Die Parteien vereinbaren ferner, dass alles gilt."}}},
                                 {160, {{50, "Uebergabezeitpunkt der Waren"}, {200, "der Tag der"}}},
                                 {172, {{50, "Uebergabe und Abnahme erfolgen gemeinsam vor Ort."}}}});
    ASSERT_EQ(bleibt.size(), 6u);
    // Running text at 148 stands between this line and the table, so the raster no longer reaches
    // it and its two pieces are joined by a space.
    EXPECT_EQ(texte(bleibt)[4], "Uebergabezeitpunkt der Waren der Tag der");
    EXPECT_FALSE(bleibt[4].zweispaltig);
}

TEST(TwoColumnTables, RastersOfOtherPagesSplitLinesWithoutTabs) {
    // No line has a tab of its own: only a raster found elsewhere makes these rows a table.
    const auto ohne = bloecke({{100, {{50, "Uebergabezeitpunkt der Waren"}, {200, "der Tag der"}}},
                               {112, {{200, "Uebergabe"}}},
                               {124, {{50, "Abnahmezeitpunkt der Anlagen"}, {200, "der Tag der"}}},
                               {136, {{200, "Abnahme"}}},
                               {148, {{50, "Zahlungszeitpunkt der Preise"}, {200, "der Tag nach"}}},
                               {160, {{200, "Rechnung"}}}});
    EXPECT_EQ(tabellenzeilen(ohne), std::vector<bool>(6, false));
    // The raster is given as the left edges of the two cells. It works on finished blocks, cutting
    // three of them at x 200 and merging the other three into the right cells.
    const auto mit = _zweispaltige_tabellen_markieren(ohne, {{50, 200}});
    EXPECT_EQ(texte(mit), (std::vector<std::string>{"Uebergabezeitpunkt der Waren\tder Tag der Uebergabe",
                                                    "Abnahmezeitpunkt der Anlagen\tder Tag der Abnahme",
                                                    "Zahlungszeitpunkt der Preise\tder Tag nach Rechnung"}));
}

namespace {

PageBlock spaltenblock(const char* t, int col, double top, double size = 10) {
    PageBlock b;
    b.text = text::from_utf8(t);
    b.col = col;
    b.bbox = {col == 0 ? 50.0 : 320.0, top, col == 0 ? 290.0 : 560.0, top + size};
    b.size = size;
    b.page_height = 842;
    return b;
}

}  // namespace

TEST(TwoColumnPages, ParallelColumnsBecomeRows) {
    std::vector<PageBlock> bs;
    // Each cell has lines at top and top + 12, and the next cell starts 28 points below the second
    // line. The larger gap ends a cell, and level tops at left and right make two cells a row.
    for (double top : {100.0, 140.0, 180.0}) {
        bs.push_back(spaltenblock("Der Mieter", 0, top));
        bs.push_back(spaltenblock("zahlt.", 0, top + 12));
        bs.push_back(spaltenblock("The tenant", 1, top));
        bs.push_back(spaltenblock("pays.", 1, top + 12));
    }
    const auto rows = _reconstruct_two_column_page(bs);
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& r : rows) {
        EXPECT_EQ(r.text, U"Der Mieter zahlt.\tThe tenant pays.");
        EXPECT_TRUE(r.paired);
    }
    // The box runs from the top of the first line to the foot of the last, 152 + 10 = 162. Its
    // width is nominal, the left edge plus one point instead of the true right edge of 560, so it
    // cannot serve to measure text.
    EXPECT_EQ(rows[1].bbox, (std::array<double, 4>{50, 140, 51, 162}));
}

TEST(TwoColumnPages, NumberedClausesSideBySidePairOnlyWhereTheirNumbersAgree) {
    // Clauses of one length in columns that run on begin level by chance: clause 1 beside clause
    // 5. The columns follow one another; a bilingual contract, numbered alike, stays in rows.
    const auto seite = [](const std::vector<std::pair<const char*, const char*>>& koepfe) {
        std::vector<PageBlock> bs;
        double top = 100;
        for (const auto& [links, rechts] : koepfe) {
            bs.push_back(spaltenblock(links, 0, top));
            bs.push_back(spaltenblock("The text of the clause.", 0, top + 14));
            bs.push_back(spaltenblock(rechts, 1, top));
            bs.push_back(spaltenblock("The text of the clause.", 1, top + 14));
            top += 60;
        }
        return texte(_reconstruct_two_column_page(bs));
    };
    EXPECT_EQ(seite({{"1. Services", "5. Personnel"}, {"2. Fees", "6. Subcontractors"}, {"3. Invoices", "7. Audit"}}),
              (std::vector<std::string>{"1. Services The text of the clause.", "2. Fees The text of the clause.",
                                        "3. Invoices The text of the clause.", "5. Personnel The text of the clause.",
                                        "6. Subcontractors The text of the clause.", "7. Audit The text of the clause."}));
    EXPECT_EQ(seite({{"1. Leistungen", "1. Services"}, {"2. Entgelt", "2. Fees"}, {"3. Rechnungen", "3. Invoices"}}),
              (std::vector<std::string>{"1. Leistungen The text of the clause.\t1. Services The text of the clause.",
                                        "2. Entgelt The text of the clause.\t2. Fees The text of the clause.",
                                        "3. Rechnungen The text of the clause.\t3. Invoices The text of the clause."}));
}

TEST(TwoColumnPages, APageOfOneCellBesideOneIsReadAsTheDocumentsOtherPagesOfColumns) {
    // The last page of a columned section: a clause's last lines set side by side, three at the
    // left, two at the right. Their tops stand level as on any page of columns.
    std::vector<PageBlock> bs = {spaltenblock("entire agreement is given by letter to the", 0, 60),
                                 spaltenblock("address named in the schedule of contacts.", 0, 74),
                                 spaltenblock("The entire agreement obligations of the", 0, 88),
                                 spaltenblock("Supplier begin on the Effective Date and", 1, 60),
                                 spaltenblock("continue for as long as any order is open.", 1, 74)};
    // A single cell at each side begins level on a bilingual page and on a columned one alike, so
    // this page cannot settle its own order. The caller has to supply one drawn from the other
    // pages.
    EXPECT_EQ(_spaltenlauf(bs), Spaltenlauf::offen);
    EXPECT_EQ(texte(_reconstruct_two_column_page(bs, Spaltenlauf::nacheinander)),
              (std::vector<std::string>{"entire agreement is given by letter to the address named in the schedule of contacts. "
                                        "The entire agreement obligations of the",
                                        "Supplier begin on the Effective Date and continue for as long as any order is open."}));
    EXPECT_EQ(_reconstruct_two_column_page(bs).size(), 1u);  // alone, as a bilingual page's row

    // Open pages follow the document's pages of columns read one after another, unless one of them
    // runs in rows.
    using L = Spaltenlauf;
    // One page in rows outweighs one read column by column. With no settled page the answer is
    // zeilen too, in line with the call above that names no order and gets one row.
    EXPECT_EQ(_offener_spaltenlauf({L::nacheinander, L::nacheinander, L::offen}), L::nacheinander);
    EXPECT_EQ(_offener_spaltenlauf({L::nacheinander, L::zeilen, L::offen}), L::zeilen);
    EXPECT_EQ(_offener_spaltenlauf({L::offen}), L::zeilen);
}

TEST(TwoColumnPages, AParagraphWhoseColumnEndsInAJustifiedLineRunsOnInTheNextColumn) {
    // The left column's last line reaches the column's edge, as the lines of a justified paragraph
    // do but its last: the paragraph goes on at the top of the right column, though that line
    // ends with a sentence. Ending short of the edge, it is the paragraph's last line.
    for (const double ende : {290.0, 250.0}) {
        SCOPED_TRACE(ende);
        std::vector<PageBlock> bs = {spaltenblock("1. Services", 0, 100), spaltenblock("The Supplier keeps written evidence of every step it", 0, 118),
                                     spaltenblock("takes under this clause on services and on the fees.", 0, 130),
                                     spaltenblock("Where the Customer asks for a change, the Supplier", 1, 100),
                                     spaltenblock("answers within ten working days.", 1, 112)};
        // Gives each line a first word 20 points wide. With an end at 250 the left column's last
        // line leaves 40 points free, enough for the word that opens the right column, so the edge
        // did not force the break. With an end at 290 there is no room left.
        for (auto& b : bs) b.erstes_wort_x1 = b.bbox[0] + 20;
        bs[0].bbox[2] = 120;
        bs[2].bbox[2] = ende;
        bs[4].bbox[2] = 480;
        const auto gelesen = texte(_reconstruct_two_column_page(bs));
        if (ende == 290.0)
            EXPECT_EQ(gelesen, (std::vector<std::string>{"1. Services", "The Supplier keeps written evidence of every step it takes under this clause on "
                                                                         "services and on the fees. Where the Customer asks for a change, the "
                                                                         "Supplier answers within ten working days."}));
        else
            EXPECT_EQ(gelesen.size(), 3u);
    }
}

TEST(TwoColumnPages, ColumnsThatDoNotRunInParallelFollowOneAnother) {
    // Five paragraphs of two lines at the left, two at the right: too few to run in parallel.
    std::vector<PageBlock> bs;
    // The left cells start at 100, 160, 220, 280 and 340, the right ones at 100 and 300, so only
    // the first pair stands level.
    for (int i = 0; i < 5; ++i) {
        bs.push_back(spaltenblock(("Absatz " + std::to_string(i + 1)).c_str(), 0, 100 + 60 * i));
        bs.push_back(spaltenblock("weiter", 0, 112 + 60 * i));
    }
    bs.push_back(spaltenblock("Vertrags-", 1, 100));
    bs.push_back(spaltenblock("laufzeit", 1, 112));
    bs.push_back(spaltenblock("Rechts zwei", 1, 300));
    bs.push_back(spaltenblock("Ende", 1, 312));
    const auto zellen = _reconstruct_two_column_page(bs);
    EXPECT_EQ(texte(zellen), (std::vector<std::string>{"Absatz 1 weiter", "Absatz 2 weiter", "Absatz 3 weiter", "Absatz 4 weiter",
                                                       "Absatz 5 weiter", "Vertragslaufzeit", "Rechts zwei Ende"}));
    // Cells read one after another get the same nominal width as rows, here 320 to 321.
    EXPECT_EQ(zellen[5].bbox, (std::array<double, 4>{320, 100, 321, 122}));

    // A paper without paragraph spacing: a short cell and a long one at the left, one long cell at
    // the right. Only the first cells begin side by side: the columns follow one another.
    std::vector<PageBlock> papier;
    // Lines within a cell stand 12 points apart. The last short line is at 124 and the first long
    // one at 150, and this jump of 26 parts the two left cells. The right column runs from 100 to
    // 388 without a jump and stays one cell.
    for (int i = 0; i < 3; ++i) papier.push_back(spaltenblock("kurz", 0, 100 + 12 * i));
    for (int i = 0; i < 20; ++i) papier.push_back(spaltenblock("lang", 0, 150 + 12 * i));
    for (int i = 0; i < 25; ++i) papier.push_back(spaltenblock("rechts", 1, 100 + 12 * i));
    const auto gelesen = texte(_reconstruct_two_column_page(papier));
    ASSERT_EQ(gelesen.size(), 3u);
    EXPECT_TRUE(text::starts_with(text::from_utf8(gelesen[1]), U"lang lang"));
    EXPECT_TRUE(text::starts_with(text::from_utf8(gelesen[2]), U"rechts rechts"));

    // Three columns are read one after another.
    std::vector<PageBlock> drei = {spaltenblock("links", 0, 100), spaltenblock("rechts", 1, 100), spaltenblock("mitte", 1, 100)};
    // spaltenblock puts columns 1 and 2 at the same x, so the order comes from col alone: mitte is
    // read before rechts although it was added later.
    drei[1].col = 2;
    EXPECT_EQ(texte(_reconstruct_two_column_page(drei)), (std::vector<std::string>{"links", "mitte", "rechts"}));

    // One column only: unchanged.
    const std::vector<PageBlock> eine = {spaltenblock("a", 0, 100), spaltenblock("b", 0, 112)};
    // With no second column the lines are not even merged into cells, although they stand only 12
    // points apart.
    EXPECT_EQ(texte(_reconstruct_two_column_page(eine)), (std::vector<std::string>{"a", "b"}));
}

// Tables in the native redline: rows and columns only the original has are put back at their
// places and marked deleted, rows whose whole content is new are marked inserted; copies bring
// nothing into the package that points into the original's. Proved end to end against the two
// inputs through LibreOffice and the schema kit.
#include <gtest/gtest.h>

#include <algorithm>

#include "quarvel/base/text.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "quarvel/native/tabellen.hpp"
#include "quarvel/native/wbaum.hpp"
#include "tests/native/baum.hpp"
#include "tests/native/kleinpaket.hpp"
#include "tests/native/lo_pruefung.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
using test::Baum;
using xml::Node;

std::string zelle(const std::string& text, const std::string& tcpr = "") {
    return "<w:tc>" + (tcpr.empty() ? "" : "<w:tcPr>" + tcpr + "</w:tcPr>") + "<w:p><w:r><w:t xml:space=\"preserve\">" +
           text + "</w:t></w:r></w:p></w:tc>";
}
std::string zeile(const std::vector<std::string>& zellen) {
    std::string s = "<w:tr>";
    for (const auto& z : zellen) s += zelle(z);
    return s + "</w:tr>";
}
std::string tabelle(const std::vector<std::vector<std::string>>& zeilen, const std::vector<int>& spalten = {}) {
    std::string s = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>";
    for (int w : spalten) s += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
    s += "</w:tblGrid>";
    for (const auto& z : zeilen) s += zeile(z);
    return s + "</w:tbl>";
}
std::vector<std::string> texte(const Node& tbl) {
    std::vector<std::string> out;
    for (const Node& tr : wml::kinder(tbl, "tr")) {
        std::string s;
        for (const Node& tc : wml::kinder(tr, "tc")) s += "[" + tc.text() + "]";
        out.push_back(s);
    }
    return out;
}
std::vector<std::string> reihen(int von, int bis) {
    std::vector<std::string> out;
    for (int i = von; i <= bis; ++i) out.push_back("Row " + std::to_string(i) + " holds clause number " + std::to_string(i));
    return out;
}
std::vector<std::vector<std::string>> einspaltig(const std::vector<std::string>& z) {
    std::vector<std::vector<std::string>> out;
    for (const auto& s : z) out.push_back({s});
    return out;
}

TEST(Tabellen, DroppedRowsComeBackAtTheirPlacesAndLimitsHold) {
    // Seven old rows against three new: the four unmatched rows stand at their old places,
    // the one after the last match at the end.
    Baum alt(tabelle(einspaltig(reihen(1, 7)), {5000}));
    Baum neu(tabelle(einspaltig({"Row 2 holds clause number 2", "Row 4 holds clause number 4",
                                  "Row 6 holds clause number 6"}),
                     {5000}));
    std::vector<Tabellenpaar> paare;
    const std::vector<Node> kopien = ergaenze_entfallene_tabellenzeilen(neu.dok.root(), alt.dok.root(), paare);
    ASSERT_EQ(kopien.size(), 4u);
    ASSERT_EQ(paare.size(), 1u);
    EXPECT_EQ(paare[0].zeilenpaare.size(), 3u);
    std::vector<std::string> erwartet;
    for (const auto& s : reihen(1, 7)) erwartet.push_back("[" + s + "]");
    EXPECT_EQ(texte(wml::kind(neu.body(), "tbl")), erwartet);

    // 398 new rows with three unmatched old rows: 401 would exceed the limit, so none; two go in.
    for (const int fehlend : {3, 2}) {
        std::vector<std::string> alte = reihen(1, 398 + fehlend), neue = alte;
        neue.erase(neue.begin() + 10, neue.begin() + 10 + fehlend);
        Baum a(tabelle(einspaltig(alte))), n(tabelle(einspaltig(neue)));
        std::vector<Tabellenpaar> p;
        EXPECT_EQ(ergaenze_entfallene_tabellenzeilen(n.dok.root(), a.dok.root(), p).size(), fehlend == 3 ? 0u : 2u);
    }
}

// A table that lost the rows that made most of its key still pairs with its counterpart between
// two paired tables (a tax table down to its heading row, tables holding no words), so its lost
// row comes back as one row.
TEST(Tabellen, TablesLeftOverBetweenPairedOnesPairInOrder) {
    const std::string vorher = tabelle({{"Contents of the first table"}}), nachher = tabelle({{"Last table"}});
    Baum alt(vorher + tabelle({{"", "2006", "2007"}, {"Gross Income Standard Rate Band Income Tax", "17,542", "32,000"}}) +
             tabelle({{""}, {"EPIDEMIOLOGY Exposure to PCB congeners"}}) + nachher);
    Baum neu(vorher + tabelle({{"", "2006", "2007"}}) + tabelle({{""}}) + nachher);
    std::vector<Tabellenpaar> paare;
    const std::vector<Node> kopien = ergaenze_entfallene_tabellenzeilen(neu.dok.root(), alt.dok.root(), paare);
    EXPECT_EQ(paare.size(), 4u);
    ASSERT_EQ(kopien.size(), 2u);
    EXPECT_EQ(zeilentext(kopien[0]).text, U"Gross Income Standard Rate Band Income Tax 17,542 32,000");
    EXPECT_EQ(zeilentext(kopien[1]).text, U"EPIDEMIOLOGY Exposure to PCB congeners");
}

// The change records of a wholly new row fold into one holding the row's text; a cell replaced
// whole (its old paragraph deleted before the new one) is one replacement; a row holding an
// unchanged paragraph keeps its records.
TEST(Tabellen, EntriesOfNewRowsAndReplacedCellsFold) {
    Baum b(tabelle({{"Zusatz 1", "41,01"}, {"Alt", "Neu"}, {"Bleibt", "Neu 2"}}));
    const std::vector<Node> ps = wml::alle(b.body(), "p");
    engine::CompareResult r;
    auto absatz = [&](const char* br, std::vector<engine::Segment> segs) {
        engine::DiffParagraph p;
        p.break_op = br;
        p.segments = std::move(segs);
        r.paragraphs.push_back(std::move(p));
    };
    auto eintrag = [&](const char* art, int absatz_nr, std::u32string alt, std::u32string neu) {
        engine::ChangeRecord c;
        c.kind = art;
        c.paragraph_index = absatz_nr;
        c.old_text = std::move(alt);
        c.new_text = std::move(neu);
        r.changes.push_back(std::move(c));
    };
    absatz("insert", {engine::_segment("insert", U"Zusatz 1")});
    absatz("insert", {engine::_segment("insert", U"41,01")});
    absatz("delete", {engine::_segment("delete", U"Alt")});
    absatz("insert", {engine::_segment("insert", U"Neu")});
    absatz("equal", {engine::_segment("equal", U"Bleibt")});
    absatz("insert", {engine::_segment("insert", U"Neu 2")});
    eintrag("ins", 1, U"", U"Zusatz 1");
    eintrag("ins", 2, U"", U"41,01");
    eintrag("del", 3, U"Alt", U"");
    eintrag("ins", 4, U"", U"Neu");
    eintrag("ins", 6, U"", U"Neu 2");
    // The deleted paragraph stands in the cell of the new one, as the build places it.
    const Node geloescht = neues_element_vor(ps[2], "p");
    const std::map<int, Node> elemente = {{1, ps[0]}, {2, ps[1]}, {3, geloescht}, {4, ps[2]}, {5, ps[4]}, {6, ps[5]}};
    tabellen_eintraege_verbuchen(r, elemente);
    std::vector<std::string> bild;
    for (const engine::ChangeRecord& c : r.changes)
        bild.push_back(std::to_string(c.number) + " " + c.kind + " " + std::to_string(c.paragraph_index) + " " +
                       text::to_utf8(c.old_text) + "|" + text::to_utf8(c.new_text));
    EXPECT_EQ(bild, (std::vector<std::string>{"1 ins 1 |Zusatz 1 41,01", "2 repl 4 Alt|Neu", "3 ins 6 |Neu 2"}));
}

TEST(Tabellen, CopiedRowsFitTheGridAndCarryNoForeignReferences) {
    struct Fall {
        std::string zeile;
        int breite;
        std::size_t zellen;
        std::string letzte;
    };
    const std::vector<Fall> faelle = {
        {"<w:tr>" + zelle("a", "<w:gridSpan w:val=\"2\"/>") + zelle("b", "<w:gridSpan w:val=\"2\"/>") + "</w:tr>", 4, 2, "b"},
        {"<w:tr>" + zelle("a", "<w:tcW w:w=\"900\" w:type=\"dxa\"/>") + zelle("b", "<w:tcW w:w=\"900\" w:type=\"dxa\"/>") +
             "</w:tr>",
         4, 4, ""},
        {zeile({"a", "b", "c", "d"}), 3, 3, "cd"},
    };
    for (const Fall& f : faelle) {
        Baum b("<w:tbl>" + f.zeile + "</w:tbl>");
        const Node tr = wml::alle(b.body(), "tr").front();
        zeile_auf_spalten(tr, f.breite);
        const std::vector<Node> zellen = wml::kinder(tr, "tc");
        ASSERT_EQ(zellen.size(), f.zellen) << f.zeile;
        EXPECT_EQ(zellen.back().text(), f.letzte) << f.zeile;
        if (f.zellen == 4) {
            EXPECT_FALSE(wml::kind(wml::kind(zellen.back(), "tcPr"), "tcW"));
            EXPECT_FALSE(wml::kind(wml::kind(zellen.back(), "tcPr"), "gridSpan"));
        }
    }

    // A dropped row holding a picture, a link, a bookmark and a comment anchor of the original:
    // the link's wording stays, everything pointing into the original goes, the drawing that
    // stays gets an id above every drawing id of the carrier.
    const std::string bild =
        "<w:r><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
        "<wp:docPr id=\"3\" name=\"Bild\"/><a:blip xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "r:embed=\"rId5\"/></wp:inline></w:drawing></w:r>";
    const std::string form =
        "<w:r><w:drawing><wp:anchor xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
        "<wp:docPr id=\"4\" name=\"Form\"/></wp:anchor></w:drawing></w:r>";
    const std::string reich = "<w:tr><w:tc><w:p w14:paraId=\"1234ABCD\" "
                              "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\">"
                              "<w:bookmarkStart w:id=\"1\" w:name=\"Alt\"/><w:commentRangeStart w:id=\"0\"/>"
                              "<w:hyperlink r:id=\"rId7\"><w:r><w:t>linked words</w:t></w:r></w:hyperlink>" +
                              bild + form +
                              "<w:commentRangeEnd w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/></w:r>"
                              "<w:bookmarkEnd w:id=\"1\"/></w:p></w:tc></w:tr>";
    Baum alt("<w:tbl>" + zeile({"Head row of the table"}) + reich + zeile({"Last row stays in place"}) + "</w:tbl>");
    Baum neu("<w:tbl>" + zeile({"Head row of the table"}) + zeile({"Last row stays in place"}) +
             "</w:tbl><w:p><w:r><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/"
             "wordprocessingDrawing\"><wp:docPr id=\"90\" name=\"Da\"/></wp:inline></w:drawing></w:r></w:p>");
    std::vector<Tabellenpaar> paare;
    const std::vector<Node> kopien = ergaenze_entfallene_tabellenzeilen(neu.dok.root(), alt.dok.root(), paare);
    ASSERT_EQ(kopien.size(), 1u);
    const std::string markup = neu.markup();
    EXPECT_NE(markup.find("linked words"), std::string::npos);
    for (const char* fremd : {"rId7", "rId5", "bookmarkStart", "commentRangeStart", "commentReference", "paraId"})
        EXPECT_EQ(markup.find(fremd), std::string::npos) << fremd;
    EXPECT_EQ(wml::suche(kopien[0], [](const Node& n) { return n.name() == "docPr"; }).front().attr("id"), "91");
}

TEST(Tabellen, DroppedColumnIsPutBackAndNewColumnMarked) {
    // Four old columns, the second dropped; a new third-last column appears.
    Baum alt(tabelle({{"No", "Item", "Amount", "Note"}, {"1", "Delivery", "100", "first"}, {"2", "Setup", "200", "second"}},
                     {1000, 2000, 3000, 4000}));
    Baum neu(tabelle({{"No", "Amount", "Tax", "Note"}, {"1", "100", "19", "first"}, {"2", "200", "38", "second"}},
                     {1000, 3000, 1500, 4000}));
    std::vector<Tabellenpaar> paare;
    std::vector<Node> eingesetzt = ergaenze_entfallene_tabellenzeilen(neu.dok.root(), alt.dok.root(), paare);
    EXPECT_TRUE(eingesetzt.empty());
    // Same column count: nothing goes back; a dropped column needs more old columns than new.
    EXPECT_TRUE(ergaenze_entfallene_tabellenspalten(paare, eingesetzt).empty());

    Baum neu2(tabelle({{"No", "Amount", "Note"}, {"1", "100", "first"}, {"2", "200", "second"}}, {1000, 3000, 4000}));
    paare.clear();
    eingesetzt = ergaenze_entfallene_tabellenzeilen(neu2.dok.root(), alt.dok.root(), paare);
    const std::vector<Node> zellen = ergaenze_entfallene_tabellenspalten(paare, eingesetzt);
    EXPECT_EQ(zellen.size(), 3u);
    const Node tbl = wml::kind(neu2.body(), "tbl");
    EXPECT_EQ(texte(tbl), (std::vector<std::string>{"[No][Item][Amount][Note]", "[1][Delivery][100][first]",
                                                    "[2][Setup][200][second]"}));
    std::vector<std::string> breiten;
    for (const Node& g : wml::alle(tbl, "gridCol")) breiten.push_back(wml::attr(g, "w").value_or("-"));
    EXPECT_EQ(breiten, (std::vector<std::string>{"1000", "3000", "3000", "4000"}));
    EXPECT_TRUE(wml::alle(tbl, "cellIns").empty());
}

TEST(Tabellen, CellPositionsAndInsertedRows) {
    Baum b(tabelle({{"a", "b", "c"}, {"single"}}) +
           "<w:p><w:r><w:t>outside</w:t></w:r></w:p>");
    const std::vector<Node> ps = wml::alle(b.body(), "p");
    EXPECT_EQ(spaltenindex(ps[0]), 0);
    EXPECT_EQ(spaltenindex(ps[1]), 1);
    EXPECT_EQ(spaltenindex(ps[2]), -1);
    EXPECT_EQ(spaltenindex(ps[3]), 0);
    EXPECT_EQ(spaltenindex(ps[4]), std::nullopt);
    EXPECT_TRUE(is_first_paragraph_in_cell(ps[0]));
    EXPECT_FALSE(is_first_paragraph_in_cell(ps[4]));

    // Rows of inserted content: wholly inserted gets w:trPr/w:ins; with unchanged wording, or
    // of empty inserted paragraphs only, it does not.
    const std::string ins_mark = "<w:pPr><w:rPr><w:ins w:id=\"1\" w:author=\"x\" w:date=\"2020-01-01T00:00:00Z\"/></w:rPr></w:pPr>";
    const std::string ins_lauf = "<w:ins w:id=\"2\" w:author=\"x\" w:date=\"2020-01-01T00:00:00Z\"><w:r><w:t>new</w:t></w:r></w:ins>";
    Baum z("<w:tbl><w:tr><w:tc><w:p>" + ins_mark + ins_lauf + "</w:p></w:tc></w:tr>" +
           "<w:tr><w:tc><w:p>" + ins_mark + ins_lauf + "<w:r><w:t>old</w:t></w:r></w:p></w:tc></w:tr>" +
           "<w:tr><w:tc><w:p>" + ins_mark + "</w:p></w:tc></w:tr></w:tbl>");
    Baukontext ctx;
    EXPECT_EQ(eingefuegte_zeilen_kennzeichnen(ctx, z.dok.root()), 1);
    const std::vector<Node> zeilen = wml::alle(z.body(), "tr");
    EXPECT_TRUE(wml::kind(wml::kind(zeilen[0], "trPr"), "ins"));
    EXPECT_FALSE(wml::kind(zeilen[1], "trPr"));
    EXPECT_FALSE(wml::kind(zeilen[2], "trPr"));
}

// A contract schedule: two rows and the "Amount" column dropped, a row added, a cell reworded.
// A dropped row of a table that also lost a column must show its wording once; LibreOffice
// rejecting all changes gives back the original table, accepting them the revised one.
TEST(Tabellen, DroppedRowsAndColumnRoundTripThroughLibreOffice) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    quarvel::testing::ScratchDir dir;
    const std::vector<std::vector<std::string>> alt = {
        {"No", "Item", "Amount", "Note"},
        {"1", "Delivery of goods", "100", "first batch"},
        {"2", "Installation on site", "200", "second visit"},
        {"3", "Training of staff", "300", "two days"},
        {"4", "Maintenance for a year", "400", "annual"},
        {"5", "Support by telephone", "500", "hotline"},
        {"6", "Documentation in print", "600", "manuals"},
    };
    const std::vector<std::vector<std::string>> neu = {
        {"No", "Item", "Note"},
        {"1", "Delivery of goods", "first batch"},
        {"3", "Training of all staff", "two days"},
        {"4", "Maintenance for a year", "annual"},
        {"6", "Documentation in print", "manuals"},
        {"7", "Spare parts kit", "extra"},
    };
    const std::string vorn = "<w:p><w:r><w:t>Schedule of services to the agreement.</w:t></w:r></w:p>";
    const std::string hinten = "<w:p><w:r><w:t>The parties sign below.</w:t></w:r></w:p>";
    // A second table loses two columns and gains one: the new one's cells are marked inserted.
    const std::string alt2 = tabelle({{"Party", "Street", "City", "Role"}, {"Acme Ltd", "Main Street", "Leeds", "Seller"},
                                      {"Bolt plc", "High Road", "York", "Buyer"}},
                                     {2000, 2000, 2000, 2000});
    const std::string neu2 = tabelle({{"Party", "Registered number", "Role"}, {"Acme Ltd", "0412 7789", "Seller"},
                                      {"Bolt plc", "0977 1203", "Buyer"}},
                                     {2000, 3000, 2000});
    native::testing::docx(dir / "alt.docx",
                          vorn + tabelle(alt, {800, 3000, 1200, 2500}) + hinten + alt2 + native::testing::SEKTION);
    native::testing::docx(dir / "neu.docx",
                          vorn + tabelle(neu, {800, 3000, 2500}) + hinten + neu2 + native::testing::SEKTION);
    std::vector<NativePaar> ergebnisse;
    testing::pruefen({{dir / "alt.docx", dir / "neu.docx"}}, dir, &ergebnisse);
    ASSERT_EQ(ergebnisse.size(), 1u);

    const engine::CompareResult& r = ergebnisse[0].result;
    const auto zeilen_eintraege = std::count_if(r.changes.begin(), r.changes.end(), [](const engine::ChangeRecord& c) {
        return c.kind == "del" && c.context == U"entfallene Tabellenzeile";
    });
    EXPECT_GE(zeilen_eintraege, 2);

    const zip::Archive tracked = zip::Archive::open(ergebnisse[0].tracked);
    const xml::Document dok = xml::parse(tracked.read(*tracked.find("word/document.xml"), 1 << 24));
    const Node tbl = wml::alle(dok.root(), "tbl").front();
    int zeilen_del = 0, zeilen_ins = 0;
    for (const Node& tr : wml::kinder(tbl, "tr")) {
        zeilen_del += wml::kind(wml::kind(tr, "trPr"), "del") ? 1 : 0;
        const bool neu_eingefuegt = static_cast<bool>(wml::kind(wml::kind(tr, "trPr"), "ins"));
        zeilen_ins += neu_eingefuegt ? 1 : 0;
        // Every row but the new one has the original's four columns back.
        if (!neu_eingefuegt) {
            EXPECT_EQ(wml::kinder(tr, "tc").size(), 4u);
        }
    }
    EXPECT_EQ(zeilen_del, 2);
    EXPECT_EQ(zeilen_ins, 1);
    EXPECT_EQ(wml::alle(tbl, "cellDel").size(), 5u);  // the five rows the revised table kept
    const std::string text = tbl.text();
    for (const char* einmal : {"Installation on site", "Support by telephone", "200", "500"})
        EXPECT_EQ(text.find(einmal), text.rfind(einmal)) << einmal;

    const Node tbl2 = wml::alle(dok.root(), "tbl").at(1);  // the appendix tables follow
    EXPECT_EQ(wml::alle(tbl2, "cellIns").size(), 3u);
    EXPECT_EQ(wml::alle(tbl2, "cellDel").size(), 6u);
    EXPECT_EQ(wml::alle(tbl2, "gridCol").size(), 5u);

    const zip::Archive flach = zip::Archive::open(*ergebnisse[0].flat);
    const std::string flach_xml = flach.read(*flach.find("word/document.xml"), 1 << 24);
    for (const char* marke : {"cellIns", "cellDel", "<w:ins ", "<w:del "})
        EXPECT_EQ(flach_xml.find(marke), std::string::npos) << marke;
    EXPECT_NE(flach_xml.find("Installation on site"), std::string::npos);
}

// Corpus documents whose first suitable table LibreOffice cut by two rows and a column (one of
// them with cells merged across rows, which takes no columns back): the redline passes the
// schema kit, and LibreOffice rejecting its changes gives back the original's tables. In the
// first one that table is the footer's, which loses its logo: rejecting brings the logo back,
// accepting leaves it out.
TEST(Tabellen, CorpusTablesCutByLibreOfficeRoundTrip) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    quarvel::testing::ScratchDir dir;
    std::vector<std::pair<fs::path, fs::path>> paare;
    for (const std::string name : {"60329", "table_header_rowspan"}) {
        const fs::path alt = *quarvel::testing::corpus_path("single/docx/" + name + ".docx");
        const fs::path neu = dir / (name + "-b.docx");
        const auto lauf = quarvel::testing::run_command(
            "/usr/bin/python3 " + quarvel::testing::shell_quote((quarvel::testing::source_dir() / "tools" / "lo_bearbeiten.py").string()) +
            " " + quarvel::testing::shell_quote(alt.string()) + " " + quarvel::testing::shell_quote(neu.string()) + " --tabellen");
        ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
        paare.emplace_back(alt, neu);
    }
    std::vector<NativePaar> ergebnisse;
    testing::pruefen(paare, dir, &ergebnisse);
    // The table with merged cells gets its two rows back as whole deleted rows.
    ASSERT_EQ(ergebnisse.size(), 2u);
    const auto& changes = ergebnisse[1].result.changes;
    EXPECT_GE(std::count_if(changes.begin(), changes.end(),
                            [](const auto& c) { return c.context == U"entfallene Tabellenzeile"; }),
              2);

    const auto q = [](const fs::path& p) { return " " + quarvel::testing::shell_quote(p.string()); };
    const nlohmann::json teile =
        testing::lo_lesen("lo_fassungstexte.py", " --teile" + q(paare[0].first) + q(paare[0].second) + q(ergebnisse[0].tracked));
    ASSERT_EQ(teile.size(), 3u);
    const nlohmann::json &alt = teile[0]["accept"]["bilder"], &neu = teile[1]["accept"]["bilder"];
    EXPECT_EQ(alt.value("fuss Standard", 0), 1);
    for (const auto& [teil, zahl] : alt.items()) EXPECT_EQ(teile[2]["reject"]["bilder"][teil], zahl) << teil;
    for (const auto& [teil, zahl] : neu.items()) EXPECT_EQ(teile[2]["accept"]["bilder"][teil], zahl) << teil;
}

}  // namespace
}  // namespace quarvel::native

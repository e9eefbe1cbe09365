#include "quarvel/faithful/pdf_to_docx.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "quarvel/base/pdf_zeichnen.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/faithful/rekonstruktion_cache.hpp"
#include "quarvel/frame/spuren.hpp"
#include "tests/faithful/seitenbau.hpp"

namespace quarvel::faithful {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* SCHRIFT = "Liberation Serif";

// Three pages in 12 pt: a running head "Seite N von 3", a title, a contents line whose page
// number a redline printed as old and new number, running text; page 2 a ruled table with a title
// row above it; page 3 text and a footnote below a short rule.
void vertrag(const fs::path& ziel) {
    pdf_zeichnen::Blatt b;
    const layout::Farbe schwarz{};
    auto text = [&](double x, double y, const std::string& t, double g = 12, bool fett = false) {
        b.text(x, y, t, SCHRIFT, g, schwarz, fett);
    };
    static const char* const worte[] = {"Pflicht", "Lieferung", "Frist", "Zahlung", "Mangel", "Haftung", "Kunde", "Ware"};
    for (int s = 1; s <= 3; ++s) {
        b.neue_seite(595.28, 841.89);
        text(260, 40, "Seite " + std::to_string(s) + " von 3", 9);
        double y = 120;
        if (s == 1) {
            text(250, 90, "VERTRAG", 12, true);
            text(71, y, "1. Gegenstand ............................................................. 1617");
            y += 30;
        }
        if (s == 2) {
            text(71, 100, "Preisliste der Waren");
            const double xs[] = {71, 221, 371, 521};
            for (int r = 0; r <= 4; ++r) b.linie(71, 120 + r * 20, 521, 120 + r * 20, schwarz, 0.5);
            for (double x : xs) b.linie(x, 120, x, 200, schwarz, 0.5);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c)
                    text(xs[c] + 4, 134 + r * 20, r == 0 ? std::string(c == 0 ? "Posten" : c == 1 ? "Menge" : "Preis")
                                                         : std::string(worte[(r + c) % 8]) + std::to_string(r));
            continue;
        }
        for (int i = 0; i < 12; ++i, y += 15) {
            std::string zeile = "Satz" + std::to_string(s * 100 + i);
            for (int k = 0; k < 9; ++k) zeile += std::string(" ") + worte[(i * 3 + k * (i % 4 + 1)) % 8];
            text(71, y, zeile);
        }
        if (s == 3) {
            b.linie(71, 700, 171, 700, schwarz, 0.5);
            text(71, 716, "1 Eine Fussnote zum Vertrag.", 8);
        }
    }
    testing::write_file(ziel, b.abschliessen());
}

std::string teil(const fs::path& docx, const std::string& name) {
    const zip::Archive a = zip::Archive::open(docx);
    const zip::Entry* e = a.find(name);
    return e ? a.read(*e, 1 << 24) : std::string();
}

int zaehle(const std::string& s, const std::string& was) {
    int n = 0;
    for (std::size_t p = s.find(was); p != std::string::npos; p = s.find(was, p + 1)) ++n;
    return n;
}

TEST(PdfNachWord, BautFormatiertesDokument) {
    testing::ScratchDir dir;
    vertrag(dir / "v.pdf");
    const fs::path docx = build_docx_from_pdf(dir / "v.pdf", dir / "v.docx", SCHRIFT);
    ASSERT_EQ(docx, dir / "v.docx");
    const std::string dok = teil(docx, "word/document.xml");

    // The running head went into a header with a page-number field, not into the text.
    const std::string kopf = teil(docx, "word/header1.xml");
    EXPECT_EQ(zaehle(kopf, "> PAGE </w:instrText>"), 1);
    EXPECT_THAT(kopf, HasSubstr(">Seite </w:t>"));
    EXPECT_THAT(kopf, HasSubstr("> von 3</w:t>"));
    EXPECT_THAT(dok, Not(HasSubstr("von 3")));
    // The contents line: a dotted right tab and the new page number of "1617".
    EXPECT_THAT(dok, HasSubstr("w:leader=\"dot\""));
    EXPECT_THAT(dok, HasSubstr(">17</w:t>"));
    EXPECT_THAT(dok, Not(HasSubstr("1617")));
    // The table page: one Word table of 4 rows by 3 columns with the cell edges as widths, its
    // title above it, on a page of its own.
    EXPECT_EQ(zaehle(dok, "<w:tbl>"), 1);
    EXPECT_EQ(zaehle(dok, "<w:tr>"), 4);
    EXPECT_EQ(zaehle(dok, "<w:gridCol w:w=\"3000\"/>"), 3);
    EXPECT_THAT(dok, HasSubstr(">Preisliste der Waren</w:t>"));
    EXPECT_LT(dok.find("Preisliste"), dok.find("<w:tbl>"));
    EXPECT_GE(zaehle(dok, "<w:pageBreakBefore/>") + zaehle(dok, "w:type=\"page\""), 2);
    // Body text of 12 pt comes out at 11 pt (a table page keeps its sizes); page size A4 in twips.
    EXPECT_LT(dok.find("<w:sz w:val=\"22\"/>"), dok.find("Satz100"));
    EXPECT_LT(dok.find("<w:sz w:val=\"24\"/>"), dok.find("Posten"));
    EXPECT_GT(dok.find("<w:sz w:val=\"24\"/>"), dok.find("Satz111"));
    EXPECT_THAT(dok, HasSubstr("<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"));
    // The footnote after the body behind a rule of 24 underscores.
    const auto regel = dok.find(">________________________</w:t>");
    ASSERT_NE(regel, std::string::npos);
    EXPECT_GT(dok.find("Eine Fussnote"), regel);
    EXPECT_GT(regel, dok.find("Satz311"));
    // No text element holds a tab.
    EXPECT_EQ(dok.find('\t'), std::string::npos);

    if (testing::shared_dir()) EXPECT_TRUE(testing::docx_befunde(docx).empty());
    else std::cerr << "../shared is absent: the validator was not run\n";

    // LibreOffice opens it and reads the table row, the contents line and the running text.
    if (!testing::have_program("soffice") || testing::run_command("/usr/bin/python3 -c 'import uno' 2>/dev/null").exit_code != 0)
        GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    const auto lo = testing::run_command("/usr/bin/python3 " + testing::shell_quote((testing::source_dir() / "tools/lo_fassungstexte.py").string()) +
                                         " " + testing::shell_quote(docx.string()) + " 2>/dev/null");
    ASSERT_EQ(lo.exit_code, 0) << lo.output;
    const auto gelesen = nlohmann::json::parse(lo.output).at(0).at("accept").get<std::vector<std::string>>();
    EXPECT_THAT(gelesen, ::testing::Contains("Posten\tMenge\tPreis"));
    EXPECT_THAT(gelesen, ::testing::Contains("1. Gegenstand\t17"));
    EXPECT_THAT(gelesen, ::testing::Contains(HasSubstr("Satz311 Lieferung Haftung")));
}

// Three text pages: a running head line above a first row that differs from page to page (both
// in the top 50 points), running text; page 1 a ruled table of two rows among the text (a shaded
// header row and one row whose cells hold three lines), page 2 a narrow ruled table in the lower half
// with text right below it, page 3 a numbered clause and a paragraph in a drawn box.
void bericht(const fs::path& ziel) {
    pdf_zeichnen::Blatt b;
    const layout::Farbe schwarz{};
    auto text = [&](double x, double y, const std::string& t, double g = 11) { b.text(x, y, t, SCHRIFT, g, schwarz, false); };
    static const char* const worte[] = {"Studie", "Dosis", "Woche", "Wert", "Gruppe", "Befund", "Probe", "Ziel"};
    static const char* const erste[] = {"Erstens", "Zweitens", "Drittens"};
    auto absatz = [&](int s, int von, int bis, double y) {
        for (int i = von; i < bis; ++i, y += 14) {
            std::string zeile = "Satz" + std::to_string(s * 100 + i);
            for (int k = 0; k < 9; ++k) zeile += std::string(" ") + worte[(i * 3 + k * (i % 4 + 1)) % 8];
            text(71, y, zeile);
        }
    };
    auto gitter = [&](const std::vector<double>& xs, const std::vector<double>& ys) {
        for (double y : ys) b.linie(xs.front(), y, xs.back(), y, schwarz, 0.5);
        for (double x : xs) b.linie(x, ys.front(), x, ys.back(), schwarz, 0.5);
    };
    for (int s = 0; s < 3; ++s) {
        b.neue_seite(595.28, 841.89);
        text(71, 30, "Studienbericht", 9);
        text(71, 45, std::string(erste[s]) + " beginnt oben auf der Seite und geht weiter.");
        if (s == 0) {
            absatz(s, 0, 6, 120);
            // The header row shaded a few points inside its cell borders.
            for (double x : {71.0, 271.0, 371.0}) b.rechteck_fuellen(x + 5, 221, x == 71 ? 190 : 90, 14, layout::Farbe{0.85, 0.85, 0.85});
            gitter({71, 271, 371, 471}, {220, 236, 290});
            text(281, 232, "2006");
            text(381, 232, "2007");
            const char* const zeilen[3][3] = {{"Einkommen", "17542", "18100"}, {"Steuer", "3508", "3120"}, {"Abgaben", "437", "0"}};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) text(75 + (c == 0 ? 0 : 206 + (c - 1) * 100), 250 + r * 14, zeilen[r][c]);
            absatz(s, 6, 12, 320);
        } else if (s == 1) {
            absatz(s, 0, 12, 120);
            gitter({71, 171, 271}, {420, 440, 460, 480});
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 2; ++c) text(75 + c * 100, 434 + r * 20, std::string(worte[r + c]) + "wert");
            absatz(s, 12, 16, 500);
        } else {
            text(71, 120, "3. Leistungen und Pflichten");
            b.rechteck_umranden(60, 140, 475, 40, schwarz, 0.75);
            absatz(s, 0, 2, 158);
            absatz(s, 2, 8, 220);
        }
    }
    testing::write_file(ziel, b.abschliessen());
}

// Tables among running text come back as Word tables in their place, also of two rows, a shading
// inside the cells making no columns of its own; a table's
// border is no footnote rule; a box around a paragraph is no margin number; rows at the very top
// of a page stay text, and a recurring head line goes into the header.
TEST(PdfNachWord, TabellenImTextUndKopfzeilen) {
    testing::ScratchDir dir;
    bericht(dir / "b.pdf");
    const fs::path docx = build_docx_from_pdf(dir / "b.pdf", dir / "b.docx", SCHRIFT);
    const std::string dok = teil(docx, "word/document.xml");

    EXPECT_THAT(teil(docx, "word/header1.xml"), HasSubstr(">Studienbericht</w:t>"));
    EXPECT_THAT(dok, Not(HasSubstr("Studienbericht")));
    for (const char* t : {"Erstens beginnt oben", "Zweitens beginnt oben", "Drittens beginnt oben"}) EXPECT_THAT(dok, HasSubstr(t));

    ASSERT_EQ(zaehle(dok, "<w:tbl>"), 2);
    const auto erste = dok.find("<w:tbl>"), zweite = dok.find("<w:tbl>", erste + 1);
    const std::string tabelle1 = dok.substr(erste, dok.find("</w:tbl>") - erste);
    EXPECT_EQ(zaehle(tabelle1, "<w:tr>"), 2);
    EXPECT_THAT(tabelle1, HasSubstr("<w:gridCol w:w=\"4000\"/><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>"));
    EXPECT_THAT(tabelle1, HasSubstr(">17542</w:t></w:r></w:p><w:p>"));  // a line of a cell is a paragraph of it
    EXPECT_LT(dok.find("Satz5 "), erste);
    EXPECT_GT(dok.find("Satz6 "), erste);
    EXPECT_GT(zweite, dok.find("Satz111 "));
    EXPECT_LT(zweite, dok.find("Satz112 "));
    EXPECT_THAT(dok.substr(zweite), HasSubstr(">Dosiswert</w:t>"));
    // Text pages flow on without page breaks, nothing went behind a footnote rule, no number was
    // made up for the boxed paragraph.
    EXPECT_EQ(zaehle(dok, "<w:pageBreakBefore/>") + zaehle(dok, "w:type=\"page\""), 0);
    EXPECT_THAT(dok, Not(HasSubstr("________________________")));
    EXPECT_THAT(dok, Not(HasSubstr(">3.1.</w:t>")));
    if (testing::shared_dir()) {
        EXPECT_TRUE(testing::docx_befunde(docx).empty());
    }
}

// Three pages (A4) with a running foot "Seite N": on page 1 a title and a ruled table from 120 pt
// to the bottom of the text area, its last row broken off mid-sentence; on page 2 the table goes
// on at the top on the same columns, its header row repeated, the broken row's rest (first cell
// empty), two more rows, then text and, at the foot of the text, the single first row of another
// table on other columns, whose two other rows stand at the top of page 3.
void fortlaufende_tabelle(const fs::path& ziel) {
    pdf_zeichnen::Blatt b;
    const layout::Farbe schwarz{};
    auto text = [&](double x, double y, const std::string& t) { b.text(x, y, t, SCHRIFT, 11, schwarz); };
    std::vector<double> xs = {71, 221, 471};
    auto zeile = [&](double top, double hoehe, const std::string& links, const std::vector<std::string>& rechts) {
        b.linie(xs.front(), top, xs.back(), top, schwarz, 0.5);
        b.linie(xs.front(), top + hoehe, xs.back(), top + hoehe, schwarz, 0.5);
        for (double x : xs) b.linie(x, top, x, top + hoehe, schwarz, 0.5);
        if (!links.empty()) text(75, top + 13, links);
        for (std::size_t i = 0; i < rechts.size(); ++i) text(225, top + 13 + 14 * static_cast<double>(i), rechts[i]);
    };
    b.neue_seite(595.28, 841.89);
    text(71, 100, "Liste der Pflichten");
    double top = 120;
    zeile(top, 20, "Posten", {"Beschreibung"});
    static const char* const worte[] = {"Lieferung", "Frist", "Zahlung", "Mangel", "Haftung", "Kunde", "Abnahme"};
    for (int r = 1; r <= 30; ++r, top += 20)
        zeile(top + 20, 20, "Ware" + std::to_string(r), {std::string(worte[r % 7]) + std::to_string(r)});
    zeile(top + 20, 48, "Ware31", {"die Lieferung erfolgt in der", "vereinbarten Frist und nach"});
    text(280, 815, "Seite 1");
    b.neue_seite(595.28, 841.89);
    zeile(72, 20, "Posten", {"Beschreibung"});
    zeile(92, 20, "", {"vorheriger Absprache."});
    zeile(112, 20, "Ware32", {"Abnahme"});
    zeile(132, 20, "Ware33", {"Zahlung"});
    text(71, 180, "Nach der Tabelle folgt Text.");
    xs = {71, 171, 371};
    zeile(700, 20, "Frist", {"Tage"});
    text(280, 815, "Seite 2");
    b.neue_seite(595.28, 841.89);
    zeile(72, 20, "Abnahme", {"14"});
    zeile(92, 20, "Zahlung", {"30"});
    text(71, 150, "Ende der Liste.");
    text(280, 815, "Seite 3");
    testing::write_file(ziel, b.abschliessen());
}

// A table running over a page break comes back as one Word table: its header row once, the row
// the break split as one row, the running foot between left aside; a single row at the foot of a
// page makes a table with its rest on the next page.
TEST(PdfNachWord, TabelleUeberSeitenumbruch) {
    testing::ScratchDir dir;
    fortlaufende_tabelle(dir / "t.pdf");
    const std::string dok = teil(build_docx_from_pdf(dir / "t.pdf", dir / "t.docx", SCHRIFT), "word/document.xml");
    ASSERT_EQ(zaehle(dok, "<w:tbl>"), 2);
    const auto zweite = dok.find("<w:tbl>", dok.find("</w:tbl>"));
    EXPECT_EQ(zaehle(dok.substr(0, zweite), "<w:tr>"), 1 + 31 + 2);
    EXPECT_EQ(zaehle(dok.substr(zweite), "<w:tr>"), 3);
    EXPECT_LT(dok.find("Nach der Tabelle"), zweite);
    EXPECT_LT(dok.find(">Frist</w:t>", zweite), dok.find(">Abnahme</w:t>", zweite));
    EXPECT_GT(dok.find("Ende der Liste"), dok.rfind("</w:tbl>"));
    EXPECT_EQ(zaehle(dok, ">Posten</w:t>"), 1);
    EXPECT_THAT(dok, HasSubstr(">vereinbarten Frist und nach</w:t></w:r></w:p><w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr><w:r><w:rPr>"));
    const auto rest = dok.find(">vorheriger Absprache.</w:t>");
    ASSERT_NE(rest, std::string::npos);
    EXPECT_EQ(dok.rfind("<w:tr>", rest), dok.rfind("<w:tr>", dok.find(">Ware31</w:t>")));
    EXPECT_LT(dok.find("Liste der Pflichten"), dok.find("<w:tbl>"));
    EXPECT_GT(dok.find("Nach der Tabelle"), dok.find("</w:tbl>"));
    EXPECT_EQ(zaehle(dok.substr(0, zweite), "<w:pageBreakBefore/>") + zaehle(dok.substr(0, zweite), "w:type=\"page\""), 0);
    if (testing::shared_dir()) {
        EXPECT_TRUE(testing::docx_befunde(dir / "t.docx").empty());
    }
}

// Three text pages: on page 1 a quotation set on white backgrounds (three filled white boxes of
// different widths, one per line, no border) and a paragraph running over the page break; page 2
// begins with a ruled table, then a paragraph runs over the next break; page 3 begins with a
// row in the top 50 points that is no running head.
void umbrueche(const fs::path& ziel) {
    pdf_zeichnen::Blatt b;
    const layout::Farbe schwarz{}, weiss{1, 1, 1};
    auto text = [&](double x, double y, const std::string& t) { b.text(x, y, t, SCHRIFT, 11, schwarz); };
    static const char* const worte[] = {"Pflicht", "Lieferung", "Frist", "Zahlung", "Mangel", "Haftung", "Kunde", "Ware"};
    auto absatz = [&](int s, double von, double bis) {
        int i = 0;
        for (double y = von; y <= bis; y += 14, ++i) {
            std::string zeile = "Satz" + std::string(1, static_cast<char>('A' + s)) + std::to_string(i);
            for (int k = 0; k < 9; ++k) zeile += std::string(" ") + worte[(i * 3 + k * (i % 4 + 1)) % 8];
            text(71, y, zeile);
        }
    };
    b.neue_seite(595.28, 841.89);
    const double breiten[] = {420, 430, 240};
    for (int i = 0; i < 3; ++i) {
        b.rechteck_fuellen(108, 100 + 13 * i, breiten[i], 13, weiss);
        text(110, 110 + 13 * i, std::string("Zitat Zeile ") + std::to_string(i + 1) + " im weissen Kasten");
    }
    absatz(0, 200, 760);
    b.neue_seite(595.28, 841.89);
    for (double y : {72.0, 92.0, 112.0, 132.0}) b.linie(71, y, 371, y, schwarz, 0.5);
    for (double x : {71.0, 221.0, 371.0}) b.linie(x, 72, x, 132, schwarz, 0.5);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) text(75 + 150 * c, 85 + 20 * r, std::string(worte[r + 2 * c]) + "feld");
    absatz(1, 160, 760);
    b.neue_seite(595.28, 841.89);
    text(71, 45, "Vermerk oben auf der Seite");
    absatz(2, 120, 200);
    testing::write_file(ziel, b.abschliessen());
}

// White backgrounds make no table; a paragraph that reaches the foot of a page does not run on
// across a table or a kept row at the top of the next page: those come in between, as on the page.
TEST(PdfNachWord, TabelleUndZeileAmSeitenanfangImLesefluss) {
    testing::ScratchDir dir;
    umbrueche(dir / "u.pdf");
    const std::string dok = teil(build_docx_from_pdf(dir / "u.pdf", dir / "u.docx", SCHRIFT), "word/document.xml");
    ASSERT_EQ(zaehle(dok, "<w:tbl>"), 1);
    EXPECT_THAT(dok, HasSubstr("Zitat Zeile 3"));
    const auto tabelle = dok.find("<w:tbl>");
    EXPECT_LT(dok.find(">Zahlungfeld</w:t>"), dok.find("</w:tbl>"));
    EXPECT_LT(dok.find("SatzA40"), tabelle);
    EXPECT_GT(dok.find("SatzB0"), dok.find("</w:tbl>"));
    const auto vermerk = dok.find("Vermerk oben");
    EXPECT_LT(dok.find("SatzB42"), vermerk);
    EXPECT_GT(dok.find("SatzC0"), vermerk);
}

// A word whose glyphs run over a rule of its table belongs to the cell it starts in, whole: over
// the rule between two cells, and over the table's outer rule (the glyphs beyond it are no running
// text of their own). Once on a page of the table alone, once on a page of running text about it.
TEST(PdfNachWord, EinWortUeberDerLinieBleibtInSeinerZelle) {
    for (const bool mit_text : {false, true}) {
        SCOPED_TRACE(mit_text ? "among running text" : "a page of the table");
        testing::ScratchDir dir;
        pdf_zeichnen::Blatt b;
        const layout::Farbe schwarz{};
        auto text = [&](double x, double y, const std::string& t) { b.text(x, y, t, SCHRIFT, 11, schwarz); };
        b.neue_seite(595.28, 841.89);
        double oben = 100;
        if (mit_text)
            for (int i = 0; i < 12; ++i, oben += 14) text(71, oben, "Satz" + std::to_string(i) + " vor der Tabelle mit einigen Worten mehr");
        for (int r = 0; r <= 3; ++r) b.linie(71, oben + 20 * r, 371, oben + 20 * r, schwarz, 0.5);
        for (double x : {71.0, 171.0, 371.0}) b.linie(x, oben, x, oben + 60, schwarz, 0.5);
        text(75, oben + 13, "Posten"), text(175, oben + 13, "Wert");
        text(75, oben + 33, "Registerbeschreibungsfeld"), text(250, oben + 33, "Eins");
        text(75, oben + 53, "Zwei"), text(300, oben + 53, "Abnahmeprotokollnummer");
        if (mit_text)
            for (int i = 0; i < 12; ++i) text(71, oben + 90 + 14 * i, "Satz" + std::to_string(20 + i) + " nach der Tabelle mit einigen Worten");
        testing::write_file(dir / "w.pdf", b.abschliessen());
        const std::string dok = teil(build_docx_from_pdf(dir / "w.pdf", dir / "w.docx", SCHRIFT), "word/document.xml");
        ASSERT_EQ(zaehle(dok, "<w:tbl>"), 1);
        const std::string tabelle = dok.substr(dok.find("<w:tbl>"), dok.find("</w:tbl>") - dok.find("<w:tbl>"));
        auto zelle = [&](const std::string& wort) {
            const auto p = tabelle.find(">" + wort + "</w:t>");
            if (p == std::string::npos) return std::string("(missing)");
            const auto a = tabelle.rfind("<w:tc>", p);
            return tabelle.substr(a, tabelle.find("</w:tc>", p) - a);
        };
        EXPECT_THAT(zelle("Registerbeschreibungsfeld"), AllOf(Not(HasSubstr("(missing)")), Not(HasSubstr("Eins"))));
        EXPECT_THAT(zelle("Eins"), Not(HasSubstr("(missing)")));
        EXPECT_THAT(zelle("Abnahmeprotokollnummer"), Not(HasSubstr("(missing)")));
        EXPECT_EQ(zaehle(dok, "Abnahmeprotokoll"), 1);
    }
}

// The same PDF again is served from the cache: byte-identical, and without reading the PDF (its
// content is replaced by bytes of the same size and time, which no reader could open).
TEST(PdfNachWord, ZweiterBauAusDemCache) {
    testing::ScratchDir dir;
    vertrag(dir / "v.pdf");
    build_docx_from_pdf(dir / "v.pdf", dir / "a.docx", SCHRIFT);
    struct stat vorher {};
    ASSERT_EQ(::stat((dir / "v.pdf").c_str(), &vorher), 0);
    testing::write_file(dir / "v.pdf", std::string(static_cast<std::size_t>(vorher.st_size), 'x'));
    const struct timespec zeiten[2] = {vorher.st_atim, vorher.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "v.pdf").c_str(), zeiten, 0), 0);
    build_docx_from_pdf(dir / "v.pdf", dir / "b.docx", SCHRIFT);
    EXPECT_EQ(testing::read_file(dir / "a.docx"), testing::read_file(dir / "b.docx"));
    // Another base font is another key: the damaged PDF is read and fails.
    EXPECT_ANY_THROW(build_docx_from_pdf(dir / "v.pdf", dir / "c.docx", "Liberation Sans"));
    for (const auto& e : fs::directory_iterator(_recon_ordner()))
        EXPECT_FALSE(e.path().filename().string().starts_with(".semvora_teil_")) << e.path();
}

// An entry planted as a link or owned by someone else is never served; a cache folder that is a
// link is not used at all.
TEST(PdfNachWord, FremdeEintraegeWerdenAbgewiesen) {
    testing::ScratchDir dir;
    vertrag(dir / "v.pdf");
    const std::string key = _recon_schluessel(dir / "v.pdf", SCHRIFT).value();
    const fs::path ordner = _recon_ordner();
    ASSERT_FALSE(ordner.empty());
    struct stat st {};
    ASSERT_EQ(::stat(ordner.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    testing::write_file(dir / "fremd.docx", "untergeschoben");
    fs::create_symlink(dir / "fremd.docx", ordner / (key + ".docx"));
    build_docx_from_pdf(dir / "v.pdf", dir / "a.docx", SCHRIFT);
    EXPECT_NE(testing::read_file(dir / "a.docx"), "untergeschoben");
    EXPECT_FALSE(fs::is_symlink(ordner / (key + ".docx")));  // the store replaced the link by an entry of its own

    if (::geteuid() == 0) {
        testing::write_file(ordner / (key + ".docx"), "untergeschoben");
        ASSERT_EQ(::chown((ordner / (key + ".docx")).c_str(), 4242, 4242), 0);
        build_docx_from_pdf(dir / "v.pdf", dir / "b.docx", SCHRIFT);
        EXPECT_NE(testing::read_file(dir / "b.docx"), "untergeschoben");
    }

    fs::remove_all(ordner);
    fs::create_directory(dir / "anderswo");
    fs::create_directory_symlink(dir / "anderswo", ordner);
    EXPECT_TRUE(_recon_ordner().empty());
    build_docx_from_pdf(dir / "v.pdf", dir / "c.docx", SCHRIFT);
    EXPECT_TRUE(fs::is_empty(dir / "anderswo"));
    fs::remove(ordner);
}

TEST(PdfNachWord, CacheBleibtBeschraenkt) {
    testing::ScratchDir dir;
    const fs::path ordner = _recon_ordner();
    ASSERT_FALSE(ordner.empty());
    for (const auto& e : fs::directory_iterator(ordner)) fs::remove_all(e.path());
    const std::time_t jetzt = std::time(nullptr);
    auto alt_machen = [](const fs::path& p, std::time_t t) {
        const struct timespec z[2] = {{t, 0}, {t, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), z, 0), 0);
    };
    testing::write_file(ordner / "uralt.docx", "x");
    alt_machen(ordner / "uralt.docx", jetzt - RECON_HOECHSTALTER_SEKUNDEN - 1);
    for (int i = 0; i < 40; ++i) {
        const fs::path p = ordner / ("e" + std::to_string(i) + ".docx");
        testing::write_file(p, "x");
        alt_machen(p, jetzt - 1000 + i);
    }
    testing::write_file(dir / "neu.docx", "neu");
    _recon_ablegen("frisch", dir / "neu.docx");
    EXPECT_FALSE(fs::exists(ordner / "uralt.docx"));
    EXPECT_FALSE(fs::exists(ordner / "e0.docx"));  // the oldest of 41
    EXPECT_TRUE(fs::exists(ordner / "e1.docx"));
    EXPECT_EQ(testing::read_file(ordner / "frisch.docx"), "neu");
}

// One page: raised footnote numbers after "IBM" and "words", a line-end hyphen in a web address,
// a footnote rule 3.4 points below the last line of text, and two footnotes that begin with
// raised numbers.
void fussnotenseite(const fs::path& ziel) {
    pdf_zeichnen::Blatt b;
    const layout::Farbe schwarz{};
    b.neue_seite(595.28, 841.89);
    // Text and a raised number right after it; returns where the text goes on.
    auto text = [&](double x, double y, const std::string& t, double g = 11) {
        b.text(x, y, t, SCHRIFT, g, schwarz);
        return x + b.textbreite(t, SCHRIFT, g);
    };
    auto hoch = [&](double x, double y, const std::string& zahl) { return text(x + 0.3, y - 5, zahl, 6.4) + 2.5; };
    text(hoch(text(71, 400, "Docx4j works with IBM"), 400, "1"), 400, "implementations of the binding.");
    text(71, 414, "Read http://www.ecma-");
    text(hoch(text(71, 428, "international.org/news for the words"), 428, "2"), 428, "of it.");
    for (int i = 0; i < 6; ++i) text(71, 442 + 14 * i, "Running text line number " + std::to_string(i) + " of the body.");
    // A raised ordinal ending forms a row of its own above its line.
    text(hoch(text(71, 300, "A readable introduction in the 1"), 300, "st") - 2.5, 300, " edition.");
    b.linie(71, 517.8, 171, 517.8, schwarz, 0.5);
    text(text(71, 543.5, "1", 5.8) + 1, 548, "First note on the binding.", 10);
    text(text(71, 558.5, "2", 5.8) + 1, 563, "Second note on the words.", 10);
    testing::write_file(ziel, b.abschliessen());
}

// Raised footnote numbers and ordinal endings stay in the text as raised runs, a web address broken at its hyphen
// keeps it, and footnotes that begin with raised numbers stay apart behind their rule.
TEST(PdfNachWord, HochgestellteFussnotenzahlen) {
    testing::ScratchDir dir;
    fussnotenseite(dir / "f.pdf");
    const fs::path docx = build_docx_from_pdf(dir / "f.pdf", dir / "f.docx", SCHRIFT);
    const std::string dok = teil(docx, "word/document.xml");
    const std::string hoch = "<w:vertAlign w:val=\"superscript\"/>";
    EXPECT_EQ(zaehle(dok, hoch), 5) << dok;
    // "1st" in its place, the ending raised.
    const auto auflage = dok.find("introduction in the 1</w:t>"), st = dok.find(">st</w:t>");
    ASSERT_NE(auflage, std::string::npos) << dok;
    ASSERT_NE(st, std::string::npos) << dok;
    EXPECT_GT(st, auflage);
    EXPECT_GT(dok.rfind(hoch, st), auflage);
    EXPECT_LT(st, dok.find("edition."));
    const auto ibm = dok.find(">Docx4j works with IBM");
    const auto eins = dok.find(hoch, ibm);
    ASSERT_NE(ibm, std::string::npos) << dok;
    EXPECT_LT(eins, dok.find("implementations"));
    EXPECT_EQ(dok.find(">1 </w:t>", eins), dok.find("</w:rPr><w:t xml:space=\"preserve\"", eins) + 33);
    // The address runs on in the next run without a blank, its hyphen kept.
    EXPECT_THAT(dok, HasSubstr("www.ecma-</w:t>"));
    EXPECT_THAT(dok, HasSubstr("preserve\">international.org/news"));
    const auto regel = dok.find(">________________________</w:t>");
    ASSERT_NE(regel, std::string::npos) << dok;
    EXPECT_GT(regel, dok.find("line number 5"));
    const auto erste = dok.find("First note"), zweite = dok.find("Second note");
    ASSERT_GT(erste, regel);
    ASSERT_NE(zweite, std::string::npos);
    EXPECT_NE(dok.substr(erste, zweite - erste).find("</w:p>"), std::string::npos) << "the two notes ran together";
    EXPECT_LT(dok.rfind(hoch, zweite), zweite);
    EXPECT_GT(dok.rfind(hoch, zweite), erste);
    if (testing::shared_dir()) {
        EXPECT_TRUE(testing::docx_befunde(docx).empty());
    }
}

// A title page without the running foot that the later pages carry (the running head is on every
// page): the section gets a different first page whose footer is empty and whose header is the
// running head; with the foot on every page, no different first page.
TEST(PdfNachWord, TitelseiteOhneFusszeile) {
    for (const bool fuss_auf_seite1 : {false, true}) {
        SCOPED_TRACE(fuss_auf_seite1);
        testing::ScratchDir dir;
        pdf_zeichnen::Blatt b;
        for (int s = 1; s <= 3; ++s) {
            b.neue_seite(595.28, 841.89);
            b.text(250, 40, "Satzung des Vereins", SCHRIFT, 9, {});
            for (int i = 0; i < 6; ++i)
                b.text(71, 120 + 15 * i, "Artikel " + std::to_string(s * 10 + i) + " regelt die Pflichten der Mitglieder.", SCHRIFT, 11, {});
            if (s > 1 || fuss_auf_seite1) b.text(290, 815, std::to_string(s), SCHRIFT, 9, {});
        }
        testing::write_file(dir / "s.pdf", b.abschliessen());
        const fs::path docx = build_docx_from_pdf(dir / "s.pdf", dir / "s.docx", SCHRIFT);
        const std::string dok = teil(docx, "word/document.xml");
        EXPECT_THAT(teil(docx, "word/footer1.xml"), HasSubstr(" PAGE "));
        EXPECT_THAT(teil(docx, "word/header1.xml"), HasSubstr(">Satzung des Vereins</w:t>"));
        if (fuss_auf_seite1) {
            EXPECT_THAT(dok, Not(HasSubstr("<w:titlePg/>")));
            EXPECT_THAT(dok, Not(HasSubstr("w:type=\"first\"")));
            EXPECT_EQ(teil(docx, "word/footer2.xml"), "");
        } else {
            EXPECT_THAT(dok, HasSubstr("<w:titlePg/>"));
            EXPECT_THAT(dok, HasSubstr("<w:headerReference w:type=\"first\" r:id=\"rIdKopf\"/>"));
            EXPECT_THAT(dok, HasSubstr("<w:footerReference w:type=\"first\" r:id=\"rIdFuss1\"/>"));
            const std::string leer = teil(docx, "word/footer2.xml");
            EXPECT_THAT(leer, HasSubstr("<w:p/></w:ftr>"));
            EXPECT_THAT(leer, Not(HasSubstr("<w:t")));
        }
        if (testing::shared_dir()) {
            EXPECT_TRUE(testing::docx_befunde(docx).empty());
        }
    }
}

// Code set in a fixed-pitch face between running text: each code line stays a left-aligned
// paragraph without space inside the block, while the running text around it is still joined.
TEST(PdfNachWord, CodezeilenBleibenZeilen) {
    testing::ScratchDir dir;
    pdf_zeichnen::Blatt b;
    b.neue_seite(595.28, 841.89);
    double y = 100;
    for (const char* t : {"Add the dependency to the build file of the project that is to use the library of", "this example as shown in the listing below:"})
        b.text(71, y += 14, t, SCHRIFT, 11, {});
    // The third line stands about the middle of the page, as an indented code line may.
    static const char* const code[] = {"<dependency>", "  <groupId>org.example</groupId>", "<artifactId>library</artifactId>",
                                       "  <version>8.2.0</version>", "</dependency>"};
    y += 8;
    for (const char* t : code) b.text(t[1] == 'a' ? 200 : 71, y += 13, t, "Liberation Mono", 10, {});
    y += 8;
    for (const char* t : {"The build then fetches the library of this example and all the libraries that it needs as its own",
                          "dependencies from the central repository."})
        b.text(71, y += 14, t, SCHRIFT, 11, {});
    testing::write_file(dir / "c.pdf", b.abschliessen());
    const std::string dok = teil(build_docx_from_pdf(dir / "c.pdf", dir / "c.docx", SCHRIFT), "word/document.xml");
    for (const auto& [vorn, weiter] : {std::pair("the library of", "this example"), std::pair("its own", "dependencies from")}) {
        const auto a = dok.find(vorn), z = dok.find(weiter);
        ASSERT_LT(a, z) << dok;
        EXPECT_EQ(dok.substr(a, z - a).find("</w:p>"), std::string::npos) << vorn;
    }
    for (const char* t : {"groupId&gt;org.example&lt;/groupId&gt;", "artifactId&gt;library&lt;/artifactId&gt;", "version&gt;8.2.0&lt;/version&gt;"}) {
        const auto p = dok.find(t);
        ASSERT_NE(p, std::string::npos) << t << "\n" << dok;
        const std::string absatz = dok.substr(dok.rfind("<w:p>", p), dok.find("</w:p>", p) - dok.rfind("<w:p>", p));
        EXPECT_THAT(absatz, HasSubstr("<w:jc w:val=\"left\"/>")) << t;
        EXPECT_THAT(absatz, HasSubstr("w:after=\"0\"")) << t;
        EXPECT_EQ(zaehle(absatz, "&lt;"), 2) << t;  // this line's two tags alone
    }
}

// The paragraph of a rebuilt document that holds the text, as document.xml writes it.
std::string absatz_mit(const std::string& dok, const std::string& text) {
    const auto p = dok.find(text);
    if (p == std::string::npos) return {};
    const auto a = dok.rfind("<w:p>", p), e = dok.find("</w:p>", p);
    return dok.substr(a, e - a);
}

// Rows as the page shows them: an address block indented under running text keeps its lines as
// paragraphs of their own with their indent; a row that begins "- XML binding." after a full row
// whose sentence goes on continues that sentence and is no list item; the paragraph after a list
// whose items are short rows is not joined into the last item. Running text around them is still
// joined across its line ends, also in a justified column narrower than the page.
TEST(PdfNachWord, ZeilenbruecheEinzuegeUndStriche) {
    testing::ScratchDir dir;
    pdf_zeichnen::Blatt b;
    b.neue_seite(595.28, 841.89);
    double y = 100;
    // A full row stretched to the measure, as justified text stands; a short row as it is.
    const auto voll = [&](const std::string& t) { b.text_auf_breite(71, y += 15, t, SCHRIFT, 11, {}, 453, 0.7, 1.4, 0.001); };
    const auto kurz = [&](const std::string& t, double x = 71) { b.text(x, y += 15, t, SCHRIFT, 11, {}); };
    voll("The supplier of the goods under this agreement is the company named below, which acts");
    kurz("through its managing director:");
    kurz("Acme Handels GmbH", 107);
    kurz("Hauptstrasse 12", 107);
    kurz("10115 Berlin", 107);
    y += 10;
    voll("The exchange format is the one the standard ISO/IEC 29500 describes in Part 1 and Part 4");
    voll("- XML binding. The parties use it for every document they exchange under this agreement");
    kurz("and keep a copy of each.");
    y += 10;
    kurz("The deliveries comprise:");
    kurz("- goods listed in the order");
    kurz("- documents belonging to them");
    voll("Any other item is delivered only after a separate order has been placed by the buyer in");
    kurz("writing and confirmed by the supplier.");
    // A justified column narrower than the page: its full rows end at its own edge.
    y += 10;
    for (const char* t : {"A narrow column of justified text", "ends its full rows at its own", "right edge, well left of the",
                          "margin of the page, and its rows"})
        b.text_auf_breite(71, y += 15, t, SCHRIFT, 11, {}, 200, 0.5, 2, 0.001);
    kurz("still run on as one paragraph.");
    testing::write_file(dir / "z.pdf", b.abschliessen());
    const std::string dok = teil(build_docx_from_pdf(dir / "z.pdf", dir / "z.docx", SCHRIFT), "word/document.xml");

    // The address: three paragraphs, each indented by the 36 points the rows stand right of the text.
    const std::string vorher = absatz_mit(dok, "managing director:");
    ASSERT_FALSE(vorher.empty()) << dok;
    EXPECT_THAT(vorher, Not(HasSubstr("Acme"))) << dok;
    for (const char* zeile : {"Acme Handels GmbH", "Hauptstrasse 12", "10115 Berlin"}) {
        const std::string a = absatz_mit(dok, zeile);
        ASSERT_FALSE(a.empty()) << zeile << "\n" << dok;
        EXPECT_THAT(a, HasSubstr("<w:ind w:left=\"720\"")) << a;
        for (const char* andere : {"Acme", "Hauptstrasse", "10115"})
            if (std::string(zeile).rfind(andere, 0) != 0) {
                EXPECT_THAT(a, Not(HasSubstr(andere))) << a;
            }
    }
    // "- XML binding." runs on in the sentence of the row above: one paragraph, no hanging dash.
    const std::string norm = absatz_mit(dok, "ISO/IEC 29500");
    EXPECT_THAT(norm, HasSubstr("XML binding.")) << dok;
    EXPECT_THAT(norm, HasSubstr("keep a copy of each.")) << norm;
    EXPECT_THAT(norm, Not(HasSubstr("w:hanging"))) << norm;
    // The list items stay items; the paragraph after them stands alone and runs on over its rows.
    EXPECT_THAT(absatz_mit(dok, "documents belonging to them"), Not(HasSubstr("Any other item"))) << dok;
    EXPECT_THAT(absatz_mit(dok, "goods listed"), Not(HasSubstr("documents belonging"))) << dok;
    EXPECT_THAT(absatz_mit(dok, "Any other item"), HasSubstr("confirmed by the supplier.")) << dok;
    EXPECT_THAT(absatz_mit(dok, "The supplier of the goods"), HasSubstr("managing director:")) << dok;
    EXPECT_THAT(absatz_mit(dok, "A narrow column"), HasSubstr("one paragraph.")) << dok;
    if (testing::shared_dir()) {
        EXPECT_TRUE(testing::docx_befunde(dir / "z.docx").empty());
    }
}

// A PDF without characters and without text recognition: only the styles and the page setup.
TEST(PdfNachWord, LeereSeiteGibtNurEinrichtung) {
    testing::ScratchDir dir;
    pdf_zeichnen::Blatt b;
    b.neue_seite(842, 595);
    testing::write_file(dir / "leer.pdf", b.abschliessen());
    const std::string dok = teil(build_docx_from_pdf(dir / "leer.pdf", dir / "leer.docx", SCHRIFT), "word/document.xml");
    EXPECT_EQ(zaehle(dok, "<w:p>"), 0);
    EXPECT_THAT(dok, HasSubstr("<w:pgSz w:w=\"16840\" w:h=\"11900\" w:orient=\"landscape\"/>"));
    EXPECT_THAT(teil(dir / "leer.docx", "word/styles.xml"), HasSubstr("w:styleId=\"TableGrid\""));
}

TEST(PdfNachWord, StufenschluesselUndTwips) {
    const std::string stufe = _recon_stufe();
    ASSERT_EQ(stufe.size(), 17u);
    EXPECT_EQ(stufe[0], 'r');
    EXPECT_NE(stufe, _RECON_STUFE_MANUELL);
    EXPECT_EQ(_recon_stufe(), stufe);
    EXPECT_EQ(_pt_to_twips(0.025), 0);  // 0.5 twips, halves to even
    EXPECT_EQ(_pt_to_twips(0.075), 2);
    EXPECT_EQ(_pt_to_twips(595.28), 11906);
}

}  // namespace
}  // namespace quarvel::faithful

// The version-history PDF: the look of each piece and paragraph, the limits of its tables, the
// front matter, and a whole report of a chain of corpus texts checked from outside (qpdf, the
// words of every input file in the full text with difflib, the contents pages, the outline and
// links, and a violet bar on the rendered page).
#include "quarvel/batch/output_pdf_historie.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"
#include "tests/batch/geschichte_hilfen.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;

namespace quarvel::batch {
namespace {

using test::geschichte_aus;

struct Ordner {
    fs::path pfad = fs::temp_directory_path() / ("historie_" + std::to_string(::getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Ordner() { fs::create_directories(pfad); }
    // HISTORIE_BEHALTEN names a folder that receives the reports, for a look at them.
    ~Ordner() {
        std::error_code egal;
        if (const char* behalten = std::getenv("HISTORIE_BEHALTEN"))
            fs::copy(pfad, fs::path(behalten) / pfad.filename(), fs::copy_options::recursive, egal);
        fs::remove_all(pfad, egal);
    }
};

fs::path schreiben(const Geschichte& g, const fs::path& ziel, const Historienangaben& angaben = {}, std::string lang = "en") {
    const Historienauftrag a{.result = g, .output_path = ziel, .lang = std::move(lang)};
    return build_historie_pdf(a, angaben);
}

std::size_t vorkommen(const std::string& text, const std::string& teil) {
    std::size_t n = 0;
    for (std::size_t i = text.find(teil); i != std::string::npos; i = text.find(teil, i + teil.size())) ++n;
    return n;
}

// Text with its line breaks and runs of blanks folded, as pdftotext breaks lines anywhere.
std::string gefaltet(const std::string& t) { return std::regex_replace(t, std::regex(R"(\s+)"), " "); }

// The full-text section of a report in English: from its heading to the next section's.
std::string volltext(const std::string& alles) {
    const std::size_t von = alles.rfind("5 " + tr("khist_k5", "en")), bis = alles.rfind("6 " + tr("khist_k6", "en"));
    return von == std::string::npos || bis == std::string::npos || bis < von ? std::string() : alles.substr(von, bis - von);
}

Stueck stueck(std::u32string t, int ein, int aus, Art ein_art = Art::keine, Art aus_art = Art::keine) {
    return Stueck{.text = std::move(t), .ein = ein, .aus = aus, .ein_art = ein_art, .aus_art = aus_art};
}

TEST(HistorienPdf, JedesStueckZeigtSeineFassungInSeinerFarbe) {
    struct Fall {
        const char* name;
        Stueck s;
        std::string_view zustand;
        std::string farbe;  // of text and marker; empty: no colour, no marker
        bool unter, durch;
        std::string marke;
    };
    const Fall faelle[] = {
        {"gleich", stueck(U"Text", 1, 0), "gleich", "", false, false, ""},
        {"eingefuegt", stueck(U"neu", 2, 0, Art::eingefuegt), "ins", "0050B3", true, false, "[+2]"},
        {"gestrichen", stueck(U"alt", 1, 3, Art::keine, Art::gestrichen), "del", "C00000", false, true, "[-3]"},
        {"ein_und_aus", stueck(U"kurz", 2, 4, Art::eingefuegt, Art::gestrichen), "insdel", "7A5C8A", false, true, "[+2-4]"},
        {"verschoben_quelle", stueck(U"wandert", 2, 4, Art::eingefuegt, Art::verschoben), "move", "1E7A3C", false, true, "[-4]"},
        {"verschoben_ziel", stueck(U"wandert", 4, 0, Art::verschoben), "move", "1E7A3C", true, false, "[+4]"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(_zustand(f.s), f.zustand);
        const layout::Text t = _stueck_markup(f.s);
        ASSERT_EQ(t.size(), f.marke.empty() ? 1u : 2u);
        EXPECT_EQ(t[0].text, test::u8(f.s.text));
        if (f.farbe.empty()) {
            EXPECT_FALSE(t[0].zeichen.farbe);
            continue;
        }
        EXPECT_EQ(t[0].zeichen.farbe, reports::farbe(f.farbe));
        EXPECT_EQ(t[0].zeichen.unterstrich != layout::Linie::keine, f.unter);
        EXPECT_EQ(t[0].zeichen.durchstrich != layout::Linie::keine, f.durch);
        EXPECT_EQ(t[1].text, f.marke);
        EXPECT_EQ(t[1].zeichen.farbe, reports::farbe(f.farbe));
        EXPECT_EQ(t[1].zeichen.groesse, 6);
        EXPECT_GT(t[1].zeichen.hebung, 0);
    }
}

TEST(HistorienPdf, BalkenfarbeAusDenGeaendertenStuecken) {
    const Stueck gleich = stueck(U"bleibt", 1, 0), ins = stueck(U"neu", 2, 0), del = stueck(U"alt", 1, 3),
                 insdel = stueck(U"kurz", 2, 3), move = stueck(U"wandert", 3, 0, Art::verschoben),
                 leer_ins = stueck(U"  ", 2, 0);
    const std::pair<Gruppe, std::optional<std::string>> faelle[] = {
        {{&gleich}, std::nullopt},
        {{&gleich, &leer_ins}, std::nullopt},  // white space alone changes no bar
        {{&gleich, &ins}, "0050B3"},
        {{&del}, "C00000"},
        {{&gleich, &insdel}, "7A5C8A"},
        {{&ins, &move, &del}, "1E7A3C"},
        {{&ins, &del}, std::string(reports::BAR_MIXED)},
        {{&ins, &insdel}, std::string(reports::BAR_MIXED)},
    };
    for (const auto& [gruppe, farbe] : faelle) EXPECT_EQ(_balkenfarbe(gruppe), farbe);
}

TEST(HistorienPdf, AbsatzstilInDenGrenzen) {
    engine::ParaFormat gross;
    gross.size_halfpt = 48;
    gross.indent_twips = 2880;
    gross.hanging_twips = 360;
    gross.align = "both";
    const layout::Absatzstil s = _absatzstil(gross);
    EXPECT_EQ(s.groesse, 15);
    EXPECT_DOUBLE_EQ(s.zeilenabstand, 1.35 * 15);
    EXPECT_EQ(s.einzug_links, 96);
    EXPECT_EQ(s.einzug_erste, -18);
    EXPECT_EQ(s.ausrichtung, layout::Ausrichtung::block);

    engine::ParaFormat klein;
    klein.size_halfpt = 8;
    klein.heading = 2;
    klein.indent_twips = -400;
    const layout::Absatzstil k = _absatzstil(klein);
    EXPECT_EQ(k.groesse, 7);
    EXPECT_TRUE(k.fett);
    EXPECT_EQ(k.farbe, reports::NAVY);
    EXPECT_EQ(k.einzug_links, 0);
    EXPECT_EQ(_absatzstil(std::nullopt).groesse, reports::pdf_stile().body.groesse);
}

TEST(HistorienPdf, WortvergleichUndKuerzung) {
    auto als_text = [](const layout::Text& t) {
        std::string aus;
        for (const auto& s : t) {
            const bool rot = s.zeichen.farbe == reports::RED, blau = s.zeichen.farbe == reports::BLUE;
            aus += rot ? "-{" + s.text + "}" : blau ? "+{" + s.text + "}" : s.text;
        }
        return aus;
    };
    EXPECT_EQ(als_text(_wortdiff_markup(U"Die Frist betraegt  zwei Wochen.", U"Die Frist betraegt drei Wochen.")),
              "Die Frist betraegt -{zwei} +{drei} Wochen.");
    EXPECT_EQ(als_text(_wortdiff_markup(U"", U"ganz  neu")), "+{ganz neu}");
    EXPECT_EQ(als_text(_wortdiff_markup(U"weg ist es", U"")), "-{weg ist es}");
    EXPECT_EQ(_kuerzen(U"  a \n\t b  ", 10), U"a b");
    EXPECT_EQ(_kuerzen(U"abcdef", 4), U"abcd\u2026");
}

// Without any change: no pattern, an empty register, no marker and no bar; undated versions show
// a dash for both dates, a dated one its date and source.
TEST(HistorienPdf, OhneAenderungUndOhneDatum) {
    Ordner o;
    const std::vector<std::u32string> text{U"\u00a7 1 Gegenstand", U"Der Vertrag regelt die Lieferung.", U"Ende."};
    Geschichte g = geschichte_aus({text, text, text});
    const fs::path pdf = schreiben(g, o.pfad / "ohne.pdf");
    ASSERT_TRUE(testing::qpdf_sauber(pdf));
    const std::string alles = gefaltet(testing::pdf_text(pdf));
    EXPECT_NE(alles.find("Analysis of 3 versions, \u2014 to \u2014"), std::string::npos) << alles.substr(0, 400);
    EXPECT_NE(alles.find(gefaltet(tr("khist_keine_mehrfach", "en"))), std::string::npos);
    EXPECT_NE(alles.find(tr("hist_keine", "en")), std::string::npos);
    const std::string voll = volltext(alles);
    EXPECT_NE(voll.find("Der Vertrag regelt die Lieferung."), std::string::npos);
    EXPECT_EQ(voll.find("[+"), std::string::npos);
    EXPECT_EQ(voll.find("[-"), std::string::npos);

    g.fassungen[1].datum = "2024-03-01";
    g.fassungen[1].datumsquelle = "datei";
    g.fassungen[2].datum = "2024-05-07";
    g.fassungen[2].datumsquelle = "name";
    const std::string datiert = gefaltet(testing::pdf_text(schreiben(g, o.pfad / "datiert.pdf")));
    EXPECT_NE(datiert.find("Analysis of 3 versions, 2024-03-01 to 2024-05-07"), std::string::npos);
    EXPECT_NE(datiert.find("2024-03-01 (file modification date)"), std::string::npos);
    EXPECT_NE(datiert.find("2024-05-07 (from the file name)"), std::string::npos);
}

// 61 places inserted and removed give 60 rows; 41 changed places 40 wording blocks and the note
// of the one left out.
TEST(HistorienPdf, TabellenUndBloeckeSindBegrenzt) {
    Ordner o;
    const Geschichte g = geschichte_aus({{U"Eins."}, {U"Eins. Zwei."}});
    Auswertung aw = auswerten(g);
    aw.mehrfach.clear();
    aw.verlauf.clear();
    for (int i = 1; i <= 61; ++i)
        aw.mehrfach.push_back({std::string(MUSTER_EIN_UND_AUS), U"Ort " + text::from_utf8(std::to_string(i)), i,
                               U"eine eingefuegte und wieder entfernte Wendung", {2, 3}, 0});
    for (int i = 1; i <= 41; ++i)
        aw.verlauf.push_back({U"Klausel-" + text::from_utf8(std::to_string(i)) + U"-Marke", i,
                              {{1, U"alter Wortlaut", false}, {2, U"neuer Wortlaut", true}}, {2}});
    const fs::path pdf = schreiben(g, o.pfad / "grenzen.pdf", {.auswertung = aw});
    const std::string alles = gefaltet(testing::pdf_text(pdf));
    EXPECT_EQ(vorkommen(alles, "eine eingefuegte und wieder entfernte Wendung"), 60u);
    EXPECT_EQ(vorkommen(alles, "Ort 60 "), 1u);
    EXPECT_EQ(vorkommen(alles, "Ort 61 "), 0u);
    EXPECT_EQ(vorkommen(alles, "-Marke"), 40u);
    EXPECT_EQ(vorkommen(alles, "Klausel-41-Marke"), 0u);
    EXPECT_NE(alles.find("A further 1 changed passage is listed in the index of changes."), std::string::npos);
}

// A paragraph whose only change is white space keeps its marker but no number: the anchors of
// the following labels keep the register's paragraph numbers.
TEST(HistorienPdf, WeissraumAbsatzZaehltNicht) {
    Ordner o;
    const Geschichte g = geschichte_aus({{U"\u00a7 1 Gegenstand", U"\u00a7 2 Preis"},
                                         {U"\u00a7 1 Gegenstand", U"   ", U"\u00a7 2 Preis"}});
    const fs::path pdf = schreiben(g, o.pfad / "weissraum.pdf");
    const std::map<std::string, int> ziele = testing::pdf_ziele(pdf);
    EXPECT_TRUE(ziele.count("text_1"));
    EXPECT_TRUE(ziele.count("text_2"));
    EXPECT_FALSE(ziele.count("text_3"));
    EXPECT_NE(volltext(gefaltet(testing::pdf_text(pdf))).find("[+2]"), std::string::npos);
}

// A table that cannot be laid out (a checksum longer than a page) sends the report to the layout
// without tables: the note says so, the full text and the outline of the sections stay.
TEST(HistorienPdf, OhneTabellenWennDasLayoutScheitert) {
    Ordner o;
    const Geschichte g = geschichte_aus({{U"Der Mieter zahlt."}, {U"Der Mieter zahlt monatlich."}});
    const fs::path pdf = schreiben(g, o.pfad / "rueckfall.pdf", {.pruefsummen = {{1, std::string(12000, 'A')}}});
    ASSERT_TRUE(testing::qpdf_sauber(pdf));
    const std::string alles = gefaltet(testing::pdf_text(pdf));
    EXPECT_NE(alles.find(gefaltet(tr("hist_tabelle_entfallen", "en"))), std::string::npos);
    EXPECT_NE(alles.find("monatlich"), std::string::npos);
    EXPECT_EQ(alles.find("AAAAAAAA"), std::string::npos);
    std::vector<std::string> titel;
    for (const testing::PdfGliederung& e : testing::pdf_gliederung(pdf)) titel.push_back(e.titel);
    ASSERT_EQ(titel.size(), 7u);
    EXPECT_EQ(titel[4], "5  " + tr("khist_k5", "en"));
}

// Paragraphs of a real contract (the blocks between blank lines, each joined into one line, the
// marks of a Markdown heading taken off).
std::vector<std::string> vertragsabsaetze(const fs::path& datei, std::size_t von, std::size_t anzahl) {
    std::vector<std::string> aus;
    std::string block;
    std::istringstream ein(testing::read_file(datei));
    std::size_t n = 0;
    for (std::string zeile; std::getline(ein, zeile);) {
        if (!text::is_space(text::from_utf8(zeile)) && !zeile.empty()) {
            block += (block.empty() ? "" : " ") + zeile;
            continue;
        }
        if (!block.empty() && n++ >= von) aus.push_back(block.substr(std::min(block.find_first_not_of("# "), block.size())));
        block.clear();
        if (aus.size() == anzahl) break;
    }
    return aus;
}

// A chain of four versions of a corpus contract with seeded edits of every kind, written as text
// files and read back by the program; the report is checked from outside.
TEST(HistorienPdf, KetteAusKorpustextenVonAussenGeprueft) {
    const auto quelle = testing::corpus_path("pairs/txt-github-terms-of-service-2019/a.txt");
    if (!quelle) GTEST_SKIP() << "shared corpus absent";
    if (!testing::have_program("pdftotext") || !testing::have_program("qpdf")) GTEST_SKIP() << "poppler or qpdf absent";
    Ordner o;
    std::vector<std::vector<std::string>> v(4);
    v[0] = vertragsabsaetze(*quelle, 10, 40);
    ASSERT_EQ(v[0].size(), 40u);
    v[1] = v[0];
    v[1][2] += " This sentence was added by the second version.";
    v[1][4] = "Provisional wording " + v[1][4];
    v[2] = v[1];
    v[2][6] = v[2][6].substr(v[2][6].find(' ', v[2][6].find(' ', v[2][6].find(' ') + 1) + 1) + 1);
    v[3] = v[2];
    v[3][4] = v[0][4];
    const std::string wandert = v[3][8];
    v[3].erase(v[3].begin() + 8);
    v[3].insert(v[3].begin() + 20, wandert);
    std::vector<Fassung> fassungen;
    std::vector<std::string> dateien;
    for (std::size_t i = 0; i < v.size(); ++i) {
        std::string inhalt;
        for (const std::string& a : v[i]) inhalt += a + "\n\n";
        Fassung f;
        f.pfad = o.pfad / ("fassung_" + std::to_string(i + 1) + ".txt");
        testing::write_file(f.pfad, inhalt);
        dateien.push_back(testing::shell_quote(f.pfad.string()));
        fassungen.push_back(std::move(f));
    }
    const Geschichte g = geschichte_aufbauen(std::move(fassungen));
    ASSERT_TRUE(g.warnungen.empty()) << g.warnungen.front();
    const fs::path pdf = schreiben(g, o.pfad / "kette.pdf", {.pruefsummen = {{1, std::string(64, 'A')}}});

    std::string befehl = "python3 " + testing::shell_quote((testing::source_dir() / "tools" / "historie_pruefen.py").string()) +
                         " --lang en " + testing::shell_quote(pdf.string());
    for (const std::string& d : dateien) befehl += " " + d;
    const testing::CommandResult pruefung = testing::run_command(befehl + " 2>&1");
    EXPECT_EQ(pruefung.exit_code, 0) << pruefung.output;

    const std::string voll = volltext(gefaltet(testing::pdf_text(pdf)));
    for (const char* marke : {"[+2]", "[-3]", "[+2-4]", "[-4]", "[+4]"}) EXPECT_NE(voll.find(marke), std::string::npos) << marke;

    // The line of the word inserted by version 2 and deleted by version 4 has a violet bar.
    bool gesehen = false;
    for (const testing::PdfZeile& z : testing::pdf_zeilen(pdf)) {
        if (z.text.find("[+2-4]") == std::string::npos) continue;
        const testing::Seitenbild bild = testing::pdf_seitenbild(pdf, z.seite, 144);
        const auto farbe = bild.farbe_pt(2.2 * layout::CM - 12, (z.y0 + z.y1) / 2);
        EXPECT_NEAR(farbe[0], 0x7A, 12);
        EXPECT_NEAR(farbe[1], 0x5C, 12);
        EXPECT_NEAR(farbe[2], 0x8A, 12);
        gesehen = true;
        break;
    }
    EXPECT_TRUE(gesehen);
}

// The outside check of a report reads every kind of version the chain takes: Word files in their
// final version (a tracked insertion counts, a tracked deletion does not), a text file in
// Windows-1252 as the program reads it.
TEST(HistorienPdf, DiePruefungLiestWordFassungenUndTexteInWindows1252) {
    if (!testing::have_program("pdftotext") || !testing::have_program("qpdf") || !testing::have_program("soffice"))
        GTEST_SKIP() << "poppler, qpdf or LibreOffice absent";
    Ordner o;
    const auto docx = [&](const std::string& name, const std::string& body) {
        testing::docx_schreiben(o.pfad / name, {.body = body});
        return o.pfad / name;
    };
    const std::string eins = testing::absatz("Der Mieter zahlt die Miete monatlich im Voraus.") +
                             testing::absatz("Die K\xC3\xBCndigungsfrist betr\xC3\xA4gt drei Monate.");
    const fs::path v1 = docx("fassung_1.docx", eins);
    const fs::path v2 = docx("fassung_2.docx",
                             "<w:p><w:r><w:t xml:space=\"preserve\">Der Mieter zahlt die Miete </w:t></w:r>"
                             "<w:del w:id=\"1\" w:author=\"A\"><w:r><w:delText>monatlich</w:delText></w:r></w:del>"
                             "<w:ins w:id=\"2\" w:author=\"A\"><w:r><w:t>viertelj\xC3\xA4hrlich</w:t></w:r></w:ins>"
                             "<w:r><w:t xml:space=\"preserve\"> im Voraus.</w:t></w:r></w:p>" +
                                 testing::absatz("Die K\xC3\xBCndigungsfrist betr\xC3\xA4gt drei Monate."));
    const fs::path v3 = o.pfad / "fassung_3.txt";
    testing::write_file(v3, "Der Mieter zahlt die Miete viertelj\xE4hrlich im Voraus.\n\n"
                            "Die K\xFCndigungsfrist betr\xE4gt sechs Monate.\n");
    std::vector<Fassung> fassungen;
    for (const fs::path& p : {v1, v2, v3}) fassungen.push_back(Fassung{.pfad = p});
    const Geschichte g = geschichte_aufbauen(std::move(fassungen));
    // What the reading took on itself is said of the file it concerns: the second version's
    // pending changes taken as accepted, the third version's code page.
    ASSERT_EQ(g.warnungen.size(), 2u);
    EXPECT_NE(g.warnungen.front().find("fassung_2.docx"), std::string::npos) << g.warnungen.front();
    EXPECT_NE(g.warnungen.back().find("fassung_3.txt"), std::string::npos) << g.warnungen.back();
    const fs::path pdf = schreiben(g, o.pfad / "kette.pdf");

    // LibreOffice reads the Word versions: the system's Python, which has its bridge.
    std::string befehl = "/usr/bin/python3 " + testing::shell_quote((testing::source_dir() / "tools" / "historie_pruefen.py").string()) +
                         " --lang en " + testing::shell_quote(pdf.string());
    for (const fs::path& p : {v1, v2, v3}) befehl += " " + testing::shell_quote(p.string());
    const testing::CommandResult pruefung = testing::run_command(befehl + " 2>&1");
    EXPECT_EQ(pruefung.exit_code, 0) << pruefung.output;
    EXPECT_NE(pruefung.output.find("fassung_2.docx: 13 von 13 Woertern im Gesamttext"), std::string::npos) << pruefung.output;
}

}  // namespace
}  // namespace quarvel::batch

// The batch overview workbook read back from its package: table position, fills of failed and
// unchanged rows, counts of a workbook result, the links, filter, frozen panes, the lists of
// files without partner; the report name and folder of a batch.
#include "quarvel/batch/stapel_uebersicht.hpp"

#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/i18n.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
namespace qb = quarvel::batch;
using quarvel::testing::ScratchDir;

namespace {

struct Paket {
    std::string blatt, stile, links, texte;
    explicit Paket(const fs::path& pfad) {
        const auto archiv = quarvel::zip::Archive::open(pfad);
        const auto lesen = [&](const char* name) {
            const auto* e = archiv.find(name);
            return e ? archiv.read(*e, 1 << 24) : std::string();
        };
        blatt = lesen("xl/worksheets/sheet1.xml");
        stile = lesen("xl/styles.xml");
        links = lesen("xl/worksheets/_rels/sheet1.xml.rels");
        texte = lesen("xl/sharedStrings.xml");
    }
    // The n-th match of an element in a section of the styles.
    static std::string nte(const std::string& xml, const std::string& abschnitt, const std::string& element, int n) {
        const std::size_t start = xml.find("<" + abschnitt);
        const std::string teil = xml.substr(start, xml.find("</" + abschnitt) - start);
        const std::regex r("<" + element + "[ >/][^]*?(</" + element + ">|/>)");
        auto it = std::sregex_iterator(teil.begin(), teil.end(), r);
        for (int i = 0; i < n; ++i) ++it;
        return it->str();
    }
    // The fill colour (ARGB) of a cell, empty without fill.
    std::string fuellung(const std::string& zelle) const {
        std::smatch m;
        if (!std::regex_search(blatt, m, std::regex("<c r=\"" + zelle + "\" s=\"([0-9]+)\""))) return "?";
        const std::string xf = nte(stile, "cellXfs", "xf", std::stoi(m[1]));
        if (!std::regex_search(xf, m, std::regex("fillId=\"([0-9]+)\""))) return "";
        const std::string fill = nte(stile, "fills", "fill", std::stoi(m[1]));
        return std::regex_search(fill, m, std::regex("fgColor rgb=\"([0-9A-F]+)\"")) ? m[1].str() : "";
    }
    // The number in a cell, or "" when it holds none.
    std::string zahl(const std::string& zelle) const {
        std::smatch m;
        return std::regex_search(blatt, m, std::regex("<c r=\"" + zelle + "\"[^>]*><v>([^<]*)</v>")) ? m[1].str() : "";
    }
};

quarvel::engine::ChangeRecord aenderung(const std::string& kind) {
    quarvel::engine::ChangeRecord c;
    c.kind = kind;
    return c;
}

}  // namespace

TEST(StapelUebersicht, RowsFillsCountsLinksAndListsAsWritten) {
    ScratchDir d;
    const fs::path bericht = d / "Berichte #1" / "Semvora 100% A vs B.pdf";
    fs::create_directories(bericht.parent_path());
    quarvel::testing::write_file(bericht, "x");

    quarvel::engine::CompareResult dokument;
    dokument.changes = {aenderung("ins"), aenderung("repl"), aenderung("repl"), aenderung("stylechange")};
    dokument.paragraph_marks = 2;
    dokument.words_total_old = dokument.words_total_new = 100;
    dokument.words_inserted = 5;
    quarvel::spreadsheet::WorkbookDiff mappe;
    mappe.similarity = 87.456;
    mappe.changes = {{.kind = "format"}, {.kind = "wert"}, {.kind = "folge_formel"}};
    std::vector<qb::StapelEintrag> eintraege(4);
    eintraege[0] = {.alt = "/a/A.docx", .neu = "/b/B.docx", .result = dokument, .bericht = bericht, .hinweis = "per Wortlaut"};
    eintraege[1] = {.alt = "/a/C.txt", .neu = "/b/C.txt", .result = quarvel::engine::CompareResult{}};
    eintraege[2] = {.alt = "/a/D.txt", .neu = "/b/D.xls", .befund = "Beide Fassungen muessen vom selben Typ sein.",
                    .hinweis = "per Wortlaut"};
    eintraege[3] = {.alt = "/a/E.xlsx", .neu = "/b/E.xlsx", .result = mappe};

    // with folder texts the heading row is row 6
    const fs::path pfad = qb::build_stapel_uebersicht(d / "u.xlsx", eintraege, "de", {"/a/nur alt.docx"}, {}, "/a", "/b");
    const Paket p(pfad);
    EXPECT_NE(p.blatt.find("<autoFilter ref=\"A6:O10\"/>"), std::string::npos);
    EXPECT_NE(p.blatt.find("ySplit=\"6\" topLeftCell=\"A7\""), std::string::npos);
    EXPECT_NE(p.blatt.find("<pageSetup paperSize=\"9\" fitToHeight=\"0\" orientation=\"landscape\"/>"), std::string::npos)
        << p.blatt;
    // each folder label takes the narrow column A with B, its folder stands beside it in C
    EXPECT_NE(p.blatt.find("<mergeCell ref=\"A3:B3\"/>"), std::string::npos) << p.blatt;
    EXPECT_NE(p.blatt.find("<mergeCell ref=\"A4:B4\"/>"), std::string::npos);
    EXPECT_NE(p.blatt.find("<c r=\"C3\""), std::string::npos);
    // the document row: similarity, total, kinds, paragraph breaks and the link
    EXPECT_EQ(p.zahl("D7"), "97.5");
    EXPECT_EQ(p.zahl("E7"), "4");
    EXPECT_EQ(p.zahl("F7"), "1");
    EXPECT_EQ(p.zahl("H7"), "2");
    EXPECT_EQ(p.zahl("K7"), "1");
    EXPECT_EQ(p.zahl("M7"), "2");
    EXPECT_EQ(p.fuellung("A7"), "");
    EXPECT_NE(p.links.find("Target=\"" + qb::datei_uri(bericht) + "\""), std::string::npos) << p.links;
    // the unchanged row green, the failed row red with empty figures and its error over the note
    EXPECT_EQ(p.fuellung("A8"), "FFEDF6ED");
    EXPECT_EQ(p.fuellung("O8"), "FFEDF6ED");
    EXPECT_EQ(p.fuellung("A9"), "FFFFE1E1");
    EXPECT_EQ(p.fuellung("O9"), "FFFFE1E1");
    EXPECT_EQ(p.zahl("D9"), "");
    EXPECT_NE(p.texte.find("Beide Fassungen muessen vom selben Typ sein."), std::string::npos);
    // the workbook row: follow-on entries not counted, the format change in its column
    EXPECT_EQ(std::stod(p.zahl("D10")), 87.46);
    EXPECT_EQ(p.zahl("E10"), "2");
    EXPECT_EQ(p.zahl("J10"), "1");
    EXPECT_EQ(p.zahl("M10"), "0");
    EXPECT_NE(p.texte.find("Nur in der Ausgangsfassung vorhanden, nicht verglichen"), std::string::npos);
    EXPECT_EQ(p.texte.find("Nur in der Vergleichsfassung vorhanden"), std::string::npos);
    // below the table the note on what the counts add up to, across the table, then the list
    EXPECT_NE(p.blatt.find("<mergeCell ref=\"A12:O12\"/>"), std::string::npos) << p.blatt;
    EXPECT_NE(p.texte.find("Stellen anderer Art"), std::string::npos);
    EXPECT_NE(p.blatt.find("<c r=\"B15\""), std::string::npos);

    // without folder texts and records the heading row is row 4 and stands alone
    const Paket leer(qb::build_stapel_uebersicht(d / "leer.xlsx", {}, "en"));
    EXPECT_NE(leer.blatt.find("<autoFilter ref=\"A4:O4\"/>"), std::string::npos);
    EXPECT_NE(leer.texte.find("Batch comparison overview"), std::string::npos);
}

// The overview printed through LibreOffice, in the languages with the longest headings: one
// landscape A4 page wide, every word at 8 points or more, no heading word broken (the counts'
// headings stand upright), the folder labels whole beside their folders, a failure's long
// sentence inside its column.
TEST(StapelUebersicht, PrintedThroughLibreOfficeItStaysLegible) {
    SEMVORA_REQUIRE_PROGRAM("soffice");
    SEMVORA_REQUIRE_PROGRAM("pdftotext");
    ScratchDir d;
    quarvel::engine::CompareResult dokument;
    dokument.changes = {aenderung("ins"), aenderung("schreibweise")};
    dokument.paragraph_marks = 3;
    const std::string lang_name = "Rahmenvertrag ueber die Lieferung von Ersatzteilen und Wartung Fassung 2024.docx";
    const std::string satz = "Die Datei Anlage.docx ist beschädigt oder unvollständig und lässt sich nicht öffnen. Bitte prüfen "
                             "Sie die Datei und wiederholen Sie den Vergleich.";
    std::vector<qb::StapelEintrag> eintraege(3);
    eintraege[0] = {.alt = "/a/" + lang_name, .neu = "/b/" + lang_name, .result = dokument, .bericht = d / "Semvora A vs B.pdf"};
    eintraege[1] = {.alt = "/a/Anlage.docx", .neu = "/b/Anlage.docx", .befund = satz};
    eintraege[2] = {.alt = "/a/Preise.xlsx", .neu = "/b/Preise.xlsx", .result = quarvel::spreadsheet::WorkbookDiff{}};
    const std::string ordner = "/home/kanzlei/Akten/2024/Mandant Mustermann/Vertraege/eingang";
    std::string liste;
    for (const char* lang : {"de", "it", "pl"}) {
        qb::build_stapel_uebersicht(d / (std::string(lang) + ".xlsx"), eintraege, lang, {}, {}, ordner, ordner);
        liste += std::string(" ") + lang + ".xlsx";
    }
    const std::string o = d.path().string();
    const auto r = quarvel::testing::run_command("cd " + quarvel::testing::shell_quote(o) + " && env HOME=" +
                                                 quarvel::testing::shell_quote(o) + " timeout 180 soffice --headless --norestore "
                                                 "-env:UserInstallation=file://" + o + "/profil --convert-to pdf --outdir " +
                                                 quarvel::testing::shell_quote(o) + liste + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    for (const char* lang : {"de", "it", "pl"}) {
        const fs::path pdf = d / (std::string(lang) + ".pdf");
        ASSERT_TRUE(fs::exists(pdf)) << lang << r.output;
        const auto info = quarvel::testing::run_command("pdfinfo " + quarvel::testing::shell_quote(pdf.string()));
        EXPECT_NE(info.output.find("Pages:           1\n"), std::string::npos) << lang << info.output;
        EXPECT_NE(info.output.find("841.89 x 595.") , std::string::npos) << lang << info.output;
        const auto box = quarvel::testing::run_command("pdftotext -bbox " + quarvel::testing::shell_quote(pdf.string()) + " -");
        const std::regex wort("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
        std::vector<std::string> woerter;
        for (auto t = std::sregex_iterator(box.output.begin(), box.output.end(), wort); t != std::sregex_iterator(); ++t) {
            const double breite = std::stod((*t)[3]) - std::stod((*t)[1]), hoehe = std::stod((*t)[4]) - std::stod((*t)[2]);
            const std::string w = (*t)[5];
            woerter.push_back(w);
            // The box of a line of text is about 1.22 times its size; an upright word lies on its side.
            if (w.size() >= 4 && w != "powered" && w.find("\xC2\xAE") == std::string::npos) {
                EXPECT_GE(std::min(breite, hoehe) / 1.22, 7.9) << lang << ": " << w;
            }
        }
        const auto da = [&](const std::string& w) { return std::find(woerter.begin(), woerter.end(), w) != woerter.end(); };
        // every heading word of the counts whole, and the folder labels whole
        for (const char* key : {"stapel_sp_aehnlich", "stapel_sp_gesamt", "stapel_sp_move", "stapel_sp_pbreak", "stapel_ordner_alt"})
            for (const std::u32string& teil : quarvel::text::split(quarvel::text::from_utf8(quarvel::tr(key, lang))))
                EXPECT_TRUE(da(quarvel::text::to_utf8(teil))) << lang << ": " << quarvel::text::to_utf8(teil);
        if (std::string(lang) == "de") {
            EXPECT_TRUE(da("Übereinstimmung")) << box.output;
            EXPECT_TRUE(da("Wiederholen") || da("wiederholen"));
        }
    }
}

TEST(StapelUebersicht, FileUrisArePercentEncoded) {
    const std::pair<fs::path, std::string> faelle[] = {
        {"/Akten/Semvora A vs B.pdf", "file:///Akten/Semvora%20A%20vs%20B.pdf"},
        {"/x/#1 100%.docx", "file:///x/%231%20100%25.docx"},
        {"/x/\xC3\xBC-a_b~c.pdf", "file:///x/%C3%BC-a_b~c.pdf"},
    };
    for (const auto& [pfad, uri] : faelle) EXPECT_EQ(qb::datei_uri(pfad), uri);
}

// A second overview replaces the first; the report folder is named and created in German.
TEST(StapelUebersicht, OverviewReplacedAndReportFolderNamed) {
    ScratchDir d;
    const fs::path erste = qb::stapel_uebersicht_ablegen(d.path(), {}, "de", {}, {}, "", "");
    EXPECT_EQ(erste, d / "Semvora Stapelvergleich.xlsx");
    EXPECT_EQ(qb::stapel_uebersicht_ablegen(d.path(), {}, "de", {}, {}, "", ""), erste);
    EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 1);

    const fs::path ordner = qb::berichtordner_anlegen(d / "ziel", "de");
    EXPECT_TRUE(fs::is_directory(ordner));
    EXPECT_TRUE(std::regex_match(ordner.filename().string(), std::regex("Einzelberichte Stapelvergleich \\d{4}-\\d{2}-\\d{2}")));
    quarvel::testing::write_file(d / "datei", "x");
    EXPECT_EQ(qb::berichtordner_anlegen(d / "datei", "de"), d / "datei");
    // A folder of that name is used again; a link planted under its name is not followed: the
    // reports go into the target itself, nothing into the folder the link names.
    EXPECT_EQ(qb::berichtordner_anlegen(d / "ziel", "de"), ordner);
    fs::create_directories(d / "anderswo");
    fs::create_directories(d / "gepflanzt");
    fs::create_directory_symlink(d / "anderswo", d / "gepflanzt" / ordner.filename());
    EXPECT_EQ(qb::berichtordner_anlegen(d / "gepflanzt", "de"), d / "gepflanzt");
    EXPECT_TRUE(fs::is_symlink(d / "gepflanzt" / ordner.filename()));
    EXPECT_TRUE(fs::is_empty(d / "anderswo"));

    EXPECT_EQ(qb::stapel_basisname("a/Vertrag: Teil*1.docx", "b/Vertrag? final.pdf"), "Semvora Vertrag Teil1 vs Vertrag final");
    const std::string lang(50, 'x');
    EXPECT_EQ(qb::stapel_basisname(lang + ".txt", "k.txt"), "Semvora " + std::string(40, 'x') + " vs k");
}

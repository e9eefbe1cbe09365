// The workbook road of the main command line: printed lines, the spreadsheet PDF, the JSON result
// and the certificate of a workbook pair, and the corpus pairs against their change lists checked by hand.
#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "quarvel/app/cli.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/certificate_einbetten.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
namespace kz = quarvel::kommandozeile;
namespace sp = quarvel::spreadsheet;
using nlohmann::ordered_json;
using quarvel::testing::read_file;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

class Mappenlauf : public ::testing::Test {
protected:
    void SetUp() override {
        quarvel::schluesselordner_festlegen(scratch_ / "schluessel");
        fs::create_directories(scratch_ / "aus");
    }
    void TearDown() override { quarvel::schluesselordner_festlegen({}); }

    // Runs the command line, which ends well.
    std::vector<std::string> lauf(std::vector<std::string> worte) {
        out_.str("");
        err_.str("");
        EXPECT_EQ(kz::_cli(worte, out_, err_), 0) << err_.str();
        std::vector<std::string> z;
        std::istringstream in(out_.str());
        for (std::string s; std::getline(in, s);) z.push_back(s);
        return z;
    }
    std::string pfad(const std::string& name) const { return (scratch_ / name).string(); }

    ScratchDir scratch_;
    quarvel::testing::TempWurzel temp_{scratch_ / "tmp"};
    quarvel::testing::LogOrdner log_{scratch_ / "diag"};
    std::ostringstream out_;
    std::ostringstream err_;
};

// The change list of a JSON result as the golden files hold it.
std::string als_liste(const ordered_json& j) {
    const auto e = [](std::string s) {
        std::string aus;
        for (char c : s) {
            if (c == '\\') aus += "\\\\";
            else if (c == '\n') aus += "\\n";
            else if (c == '\r') aus += "\\r";
            else aus += c;
        }
        return aus;
    };
    char kopf[128];
    std::snprintf(kopf, sizeof kopf, "# identisch %s, uebereinstimmung %.2f, zahl %d\n",
                  j["identisch"].get<bool>() ? "true" : "false", j["uebereinstimmung_prozent"].get<double>(),
                  j["zahl_abweichungen"].get<int>());
    std::string text = kopf;
    for (const auto& a : j["abweichungen"])
        text += e(a["art"]) + " | " + e(a["blatt"]) + " | " + e(a["bezug"]) + " | " + e(a["alt"]) + " | " + e(a["neu"]) + "\n";
    return text;
}

}  // namespace

TEST_F(Mappenlauf, LinesJsonAndCertificateOfAWorkbookPair) {
    write_file(scratch_ / "alt.csv", "Nr;Name;Betrag\n1;Anna;10\n2;Bernd;20\n3;Clara;30\n");
    write_file(scratch_ / "neu.csv", "Nr;Name;Betrag\n1;Anna;10\n2;Bernd;25\n3;Clara;30\n4;Dora;40\n");
    const auto z = lauf({pfad("alt.csv"), pfad("neu.csv"), "-o", pfad("aus"), "--pdf", "--json-out", pfad("r.json"),
                         "--certificate", pfad("c.json")});
    ASSERT_EQ(z.size(), 6u) << out_.str();
    // The result workbook and the spreadsheet PDF, each with the suffix of its line.
    const fs::path mappe = scratch_ / "aus" / "Semvora alt vs neu.xlsx";
    const fs::path pdf = scratch_ / "aus" / "Semvora alt vs neu.pdf";
    EXPECT_EQ(z[0], "Erstellt: " + mappe.string() + " (Ergebnis-Arbeitsmappe, zellgenau)");
    EXPECT_EQ(z[1], "Erstellt: " + pdf.string() + " (Tabellendarstellung als PDF)");
    EXPECT_EQ(z[2], "Pruefsummen (SHA-256): Ursprungsdokument " + quarvel::sha256_datei(pfad("alt.csv")) +
                        " | Vergleichsdokument " + quarvel::sha256_datei(pfad("neu.csv")));
    // 4 paired rows of 3 cells, one changed, and an inserted row: 11 of 15 cells equal.
    EXPECT_EQ(z[3], "Ergebnis: 2 geaenderte Stellen, Uebereinstimmung 73.3 Prozent.");
    EXPECT_EQ(z[4], "Maschinenlesbares Ergebnis: " + pfad("r.json"));
    EXPECT_EQ(z[5].rfind("Vergleichsnachweis: " + pfad("c.json") + " (Kennung ", 0), 0u) << z[5];
    EXPECT_NE(z[5].find(", signiert, in 2 Ausgaben eingebettet)"), std::string::npos);
    // The result workbook and the spreadsheet PDF carry the certificate, which binds each; the PDF
    // with one byte changed no longer passes.
    for (const fs::path& ausgabe : {mappe, pdf}) {
        const auto eingebettet = quarvel::nachweis_auslesen(ausgabe);
        EXPECT_TRUE(quarvel::verify_certificate(eingebettet, std::nullopt, pfad("alt.csv"), pfad("neu.csv")).first);
        EXPECT_EQ(quarvel::ausgabe_pruefen(ausgabe, eingebettet), quarvel::Ausgabestand::unveraendert);
    }
    lauf({"verify", pdf.string(), pfad("alt.csv"), pfad("neu.csv")});
    std::string bytes = read_file(pdf);
    bytes[bytes.size() / 2] ^= 1;
    write_file(pfad("verändert.pdf"), bytes);
    EXPECT_EQ(kz::_cli({"verify", pfad("verändert.pdf"), pfad("alt.csv"), pfad("neu.csv")}, out_, err_), 3);
    EXPECT_NE(out_.str().find("Vergleichsnachweis UNGUELTIG: ausgabe_abweichend"), std::string::npos) << out_.str();

    const ordered_json j = ordered_json::parse(read_file(pfad("r.json")));
    std::vector<std::string> schluessel;
    for (const auto& [k, v] : j.items()) schluessel.push_back(k);
    EXPECT_EQ(schluessel, (std::vector<std::string>{"art", "identisch", "uebereinstimmung_prozent", "zahl_abweichungen",
                                                    "warnungen", "ursprungsfassung", "vergleichsfassung",
                                                    "pruefsummen_sha256", "abweichungen"}));
    EXPECT_EQ(j["art"], "tabelle");
    EXPECT_EQ(j["uebereinstimmung_prozent"].get<double>(), 73.33);
    EXPECT_EQ(j["abweichungen"][0],
              (ordered_json{{"blatt", "alt / neu"}, {"bezug", "C3"}, {"art", "change"}, {"alt", "20"}, {"neu", "25"}}));
    EXPECT_EQ(j["abweichungen"][1]["art"], "row_ins");

    const auto cert = quarvel::nachweisdatei_lesen(pfad("c.json"));
    EXPECT_TRUE(quarvel::verify_certificate(cert, std::nullopt, pfad("alt.csv"), pfad("neu.csv")).first);
    EXPECT_EQ(cert["claim"]["changes"]["changes_total"], 2);
    EXPECT_TRUE(quarvel::laufkennung().empty());

    // Identical workbooks.
    const auto gleich = lauf({pfad("alt.csv"), pfad("alt.csv"), "-o", pfad("aus")});
    ASSERT_EQ(gleich.size(), 4u) << out_.str();
    EXPECT_EQ(gleich[2], "Ergebnis: Die Arbeitsmappen sind zellgenau ident.");
}

// A pair differing in one row past the 20,000-row limit: the console never says 100 Prozent
// (99.995 rounds to it) and the JSON names that row.
TEST_F(Mappenlauf, APairDifferingPastTheLimitIsUnder100) {
    std::string alt = "Nr;Posten;Betrag\n";
    for (int k = 1; k <= 20300; ++k) alt += std::to_string(k) + ";Posten " + std::to_string(k) + ";" + std::to_string(k * 3) + "\n";
    std::string neu = alt;
    neu.replace(neu.find("Posten 20150;"), 12, "Posten X");
    write_file(scratch_ / "alt.csv", alt);
    write_file(scratch_ / "neu.csv", neu);
    const auto z = lauf({pfad("alt.csv"), pfad("neu.csv"), "-o", pfad("aus"), "--json-out", pfad("r.json")});
    bool gesagt = false;
    for (const std::string& zeile : z) {
        EXPECT_EQ(zeile.find("Uebereinstimmung 100.0 Prozent"), std::string::npos) << zeile;
        gesagt = gesagt || zeile.find("Uebereinstimmung unter 100 Prozent.") != std::string::npos;
    }
    EXPECT_TRUE(gesagt) << out_.str();
    const ordered_json j = ordered_json::parse(read_file(pfad("r.json")));
    EXPECT_LT(j["uebereinstimmung_prozent"].get<double>(), 100.0);
    EXPECT_EQ(j["abweichungen"].back()["art"], "jenseits");
    EXPECT_EQ(j["abweichungen"].back()["bezug"], "20151");
}

// One count everywhere: the summary line counts the entries of the change list as the JSON result
// and the certificate do, and names those that are only follow-on entries (a row inserted into a
// numbered list shifts the running numbers below it); one entry is "1 geaenderte Stelle".
TEST_F(Mappenlauf, SummaryCountsWhatTheJsonAndTheCertificateCount) {
    std::string alt = "Nr;Name;Betrag\n", neu = "Nr;Name;Betrag\n";
    const char* namen[] = {"Anna", "Bernd", "Clara", "Dora", "Emil", "Frida", "Gustav", "Hanna", "Ida", "Jakob"};
    for (int i = 0; i < 10; ++i) {
        alt += std::to_string(i + 1) + ";" + namen[i] + ";" + std::to_string(10 * (i + 1)) + "\n";
        if (i == 3) neu += "4;Xaver;35\n";
        neu += std::to_string(i + (i >= 3 ? 2 : 1)) + ";" + namen[i] + ";" + std::to_string(10 * (i + 1)) + "\n";
    }
    write_file(scratch_ / "liste_alt.csv", alt);
    write_file(scratch_ / "liste_neu.csv", neu);
    const auto z = lauf({pfad("liste_alt.csv"), pfad("liste_neu.csv"), "-o", pfad("aus"), "--json-out", pfad("l.json"),
                         "--certificate", pfad("l_c.json")});
    const ordered_json j = ordered_json::parse(read_file(pfad("l.json")));
    int folgen = 0;
    for (const auto& a : j["abweichungen"]) folgen += a["art"].get<std::string>().rfind("folge_", 0) == 0;
    ASSERT_GT(folgen, 0) << j.dump(1);
    const int zahl = j["zahl_abweichungen"].get<int>();
    EXPECT_EQ(quarvel::nachweisdatei_lesen(pfad("l_c.json"))["claim"]["changes"]["changes_total"], zahl);
    const auto ergebnis = std::find_if(z.begin(), z.end(), [](const std::string& s) { return s.rfind("Ergebnis: ", 0) == 0; });
    ASSERT_NE(ergebnis, z.end()) << out_.str();
    EXPECT_EQ(ergebnis->substr(0, ergebnis->find(", Uebereinstimmung")),
              "Ergebnis: " + std::to_string(zahl) + " geaenderte Stellen (davon " + std::to_string(folgen) +
                  " nur als Folge einer anderen Aenderung)");

    write_file(scratch_ / "eins.csv", "Nr;Name;Betrag\n1;Anna;10\n2;Bernd;21\n");
    write_file(scratch_ / "zwei.csv", "Nr;Name;Betrag\n1;Anna;10\n2;Bernd;20\n");
    const auto e = lauf({pfad("zwei.csv"), pfad("eins.csv"), "-o", pfad("aus")});
    EXPECT_NE(std::find_if(e.begin(), e.end(),
                           [](const std::string& s) { return s.rfind("Ergebnis: 1 geaenderte Stelle, Uebereinstimmung ", 0) == 0; }),
              e.end())
        << out_.str();
}

TEST(Mappenjson, FormatSignaturesInWordsAndFollowOnEntriesListed) {
    sp::WorkbookDiff d;
    d.changes = {{U"S", U"B2:D2 (3)", "format", U"", U"b;n0.00", {}},
                 {U"S", U"A4 (7)", "folge_nummer", U"3", U"4", {}},
                 {U"S", U"", "col_width", U"D: {standard}", U"D: 20", {}}};
    d.identical = false;
    d.similarity = 99.996;
    d.warnings = {U"Groß"};
    const ordered_json j = kz::tabellen_json(d, "a.xlsx", "b.xlsx", "en");
    EXPECT_EQ(j["abweichungen"][0]["alt"], "default");
    EXPECT_EQ(j["abweichungen"][0]["neu"], "bold, number format (2 decimal places)");
    EXPECT_EQ(j["abweichungen"][1]["neu"], "4");
    // The width of an inserted column against the default width, in words.
    EXPECT_EQ(j["abweichungen"][2]["alt"], "D: default");
    EXPECT_EQ(j["zahl_abweichungen"], 3);
    // A result that differs never reads 100: 99.996 is given as 99.99, not rounded up.
    EXPECT_EQ(j["uebereinstimmung_prozent"].get<double>(), 99.99);
    EXPECT_EQ(j["warnungen"], (ordered_json{"Gro\xC3\x9F"}));
}

TEST_F(Mappenlauf, CorpusPairsAgainstTheirCheckedChangeLists) {
    SEMVORA_REQUIRE_SHARED();
    const fs::path golden = quarvel::testing::source_dir() / "tests" / "fixtures" / "spreadsheet";
    std::size_t paare = 0;
    for (const auto& eintrag : fs::directory_iterator(golden)) {
        const std::string name = eintrag.path().stem().string();
        const auto ordner = quarvel::testing::corpus_path("pairs/" + name);
        ASSERT_TRUE(ordner && fs::is_directory(*ordner)) << name;
        fs::path a, b;
        for (const auto& datei : fs::directory_iterator(*ordner)) {
            if (datei.path().stem() == "a") a = datei.path();
            if (datei.path().stem() == "b") b = datei.path();
        }
        const std::string json = pfad(name + ".json");
        const fs::path aus = scratch_ / ("aus-" + name);
        fs::create_directories(aus);
        const auto z = lauf({a.string(), b.string(), "-o", aus.string(), "--json-out", json});
        EXPECT_EQ(als_liste(ordered_json::parse(read_file(json))), read_file(eintrag.path())) << name;
        // The result workbook: our own reader reads it back, the structural checker passes it,
        // and an XLSX or XLSM pair takes the annotated road.
        const fs::path mappe = aus / "Semvora a vs b.xlsx";
        ASSERT_TRUE(fs::exists(mappe)) << out_.str();
        for (const std::string& zeile : z) EXPECT_EQ(zeile.find("Warnung: Die formattreue"), std::string::npos) << name;
        const sp::Workbook w = sp::read_workbook(mappe);
        ASSERT_FALSE(w.sheets.empty());
        EXPECT_TRUE(w.sheets[0].name == U"Pr\u00fcfung") << name;
        const auto pruefung = quarvel::testing::run_command(
            "/usr/bin/python3 " + quarvel::testing::shell_quote((quarvel::testing::source_dir() / "tools" / "xlsx_pruefen.py").string()) +
            " " + quarvel::testing::shell_quote(mappe.string()) + " 2>&1");
        EXPECT_EQ(pruefung.exit_code, 0) << name << ": " << pruefung.output;
        ++paare;
    }
    EXPECT_EQ(paare, 10u);
}

// A workbook paired with a text document takes the document road of the main command line: a
// Word redline of the sheet's rows as text and the document JSON, no result workbook. (The
// machine command line refuses such a pair; see its own tests.)
TEST_F(Mappenlauf, AWorkbookAgainstADocumentTakesTheDocumentRoad) {
    write_file(scratch_ / "alt.csv", "Nr;Name\n1;Anna\n2;Bernd\n");
    write_file(scratch_ / "neu.txt", "Nr Name\n1 Anna\n2 Berta\n");
    sp::beim_leser_anmelden();  // as the program's start does
    const auto z = lauf({pfad("alt.csv"), pfad("neu.txt"), "-o", pfad("aus"), "--json-out", pfad("r.json")});
    const fs::path docx = scratch_ / "aus" / "Semvora alt vs neu.docx";
    EXPECT_NE(std::find(z.begin(), z.end(), "Erstellt: " + docx.string()), z.end()) << out_.str();
    EXPECT_TRUE(fs::exists(docx));
    EXPECT_FALSE(fs::exists(scratch_ / "aus" / "Semvora alt vs neu.xlsx"));
    const ordered_json j = ordered_json::parse(read_file(pfad("r.json")));
    EXPECT_FALSE(j.contains("art"));
    EXPECT_EQ(j["identisch"], false);
    bool berta = false;
    for (const auto& a : j["abweichungen"]) berta = berta || a["neu"].get<std::string>().find("Berta") != std::string::npos;
    EXPECT_TRUE(berta) << j.dump(2);
    quarvel::reading::arbeitsmappenleser_eintragen(nullptr);
}

// The lean command line: what goes to standard output (only the JSON or the two result lines)
// and what to the error stream, the result file, the usage errors, the roads not in this build,
// and every pair kind of the shared corpus through the built program.
#include <optional>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarvel/app/cli.hpp"
#include "quarvel/app/maschinen_cli.hpp"
#include "quarvel/reading/extract.hpp"
#include "tests/native/kleinpaket.hpp"
#include "tests/support/hilfe_pruefung.hpp"
#include "tests/support/kaputte_eingaben.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/paketbau.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
namespace mc = quarvel::maschinen_cli;
using json = nlohmann::ordered_json;
using quarvel::testing::read_file;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

constexpr const char* ALT_TEXT = "Der Mieter zahlt monatlich 500 Euro.\n\nDie Kuendigungsfrist betraegt drei Monate.\n";
constexpr const char* NEU_TEXT = "Der Mieter zahlt monatlich 650 Euro.\n\nDie Kuendigungsfrist betraegt sechs Monate.\n";

std::vector<std::string> schluessel(const json& j) {
    std::vector<std::string> k;
    for (const auto& [name, wert] : j.items()) k.push_back(name);
    return k;
}

class Maschinenzeile : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(scratch_ / "alt.txt", ALT_TEXT);
        write_file(scratch_ / "neu.txt", NEU_TEXT);
    }
    int lauf(const std::vector<std::string>& worte) {
        out_.str("");
        err_.str("");
        return mc::main(worte, out_, err_);
    }
    std::string pfad(const std::string& name) const { return (scratch_ / name).string(); }

    ScratchDir scratch_;
    quarvel::testing::TempWurzel temp_{scratch_ / "tmp"};
    quarvel::testing::LogOrdner log_{scratch_ / "diag"};
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(Maschinenzeile, JsonAloneWritesNoFileAndNoNoticeButTheWholeComparison) {
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "--json"}), 0) << err_.str();
    EXPECT_EQ(err_.str(), "");
    ASSERT_EQ(out_.str().back(), '\n');
    const json j = json::parse(out_.str());
    EXPECT_EQ(schluessel(j), (std::vector<std::string>{"zusammenfassung", "abweichungen", "ergebnisdatei"}));
    EXPECT_TRUE(j["ergebnisdatei"].is_null());
    EXPECT_EQ(schluessel(j["zusammenfassung"]),
              (std::vector<std::string>{"art", "formataenderungen", "warnungen", "anzahl_abweichungen"}));
    EXPECT_EQ(j["zusammenfassung"]["art"], "text");
    ASSERT_EQ(j["zusammenfassung"]["anzahl_abweichungen"], j["abweichungen"].size());
    std::string alt, neu;
    for (const json& e : j["abweichungen"]) {
        for (const char* k : {"nummer", "art", "alt", "neu", "absatz"}) EXPECT_TRUE(e.contains(k)) << e.dump();
        alt += e["alt"].get<std::string>() + " ";
        neu += e["neu"].get<std::string>() + " ";
    }
    for (const char* w : {"500", "drei"}) EXPECT_NE(alt.find(w), std::string::npos) << alt;
    for (const char* w : {"650", "sechs"}) EXPECT_NE(neu.find(w), std::string::npos) << neu;
    EXPECT_FALSE(fs::exists(scratch_ / "neu_Vergleich.pdf"));
}

TEST_F(Maschinenzeile, ResultFileAtTheGivenOrDerivedPathReplacingAnExistingOne) {
    // --json with --out: the DOCX is written, its path is in the JSON, the notice on stderr.
    write_file(scratch_ / "x.docx", "alt");
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "--json", "--out", pfad("x.docx")}), 0) << err_.str();
    EXPECT_EQ(json::parse(out_.str())["ergebnisdatei"], pfad("x.docx"));
    EXPECT_EQ(read_file(scratch_ / "x.docx").substr(0, 2), "PK");
    EXPECT_NE(err_.str().find("keine Word-Datei"), std::string::npos) << err_.str();

    // Without --out and --json: "<revised>_Vergleich.pdf" and the two result lines.
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt")}), 0) << err_.str();
    const std::string erwartet = pfad("neu_Vergleich.pdf");
    EXPECT_EQ(read_file(erwartet).substr(0, 5), "%PDF-");
    EXPECT_EQ(out_.str().substr(0, out_.str().find('\n')), "Ergebnis geschrieben: " + erwartet);
    EXPECT_NE(out_.str().find("\nGeaenderte Stellen: "), std::string::npos) << out_.str();

    // An extension that names no format falls back to the PDF; --format "xlsx" for documents too.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{"--out", pfad("r.txt")},
                                                  std::vector<std::string>{"--out", pfad("r.bin"), "--format", "xlsx"}}) {
        std::vector<std::string> worte{pfad("alt.txt"), pfad("neu.txt")};
        worte.insert(worte.end(), extra.begin(), extra.end());
        ASSERT_EQ(lauf(worte), 0) << err_.str();
        EXPECT_EQ(read_file(extra[1]).substr(0, 5), "%PDF-") << extra[1];
    }
    for (const auto& e : fs::directory_iterator(scratch_.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".semvora", 0), std::string::npos) << e.path();
}

TEST_F(Maschinenzeile, TheResultNeverReplacesACompariedFile) {
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "--json", "--out", pfad("alt.txt")}), 1);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(read_file(scratch_ / "alt.txt"), ALT_TEXT);
    // Refused before anything is compared: the sentence, never the failure's inner form.
    EXPECT_EQ(err_.str().rfind("Fehler beim Vergleich: " + pfad("alt.txt") + " ist eines der", 0), 0u) << err_.str();
}

// The help and the usage line of an error speak German like the main command line; every option
// and both arguments have their description.
TEST_F(Maschinenzeile, HelpAndUsageInGermanWithEveryOptionDescribed) {
    ASSERT_EQ(lauf({"--help"}), 0);
    const std::string hilfe = out_.str();
    const quarvel::testing::Hilfezeilen h = quarvel::testing::hilfezeilen(hilfe);
    EXPECT_EQ(h.ohne_beschreibung, std::vector<std::string>{}) << hilfe;
    EXPECT_EQ(h.beschrieben, 12) << hilfe;  // alt, neu, the help switch and nine options
    EXPECT_EQ(h.englisch, std::vector<std::string>{}) << hilfe;
    for (const char* teil : {"Aufruf: semvora", "Argumente:", "Optionen:", "Diese Hilfe zeigen und beenden"})
        EXPECT_NE(hilfe.find(teil), std::string::npos) << teil << "\n" << hilfe;
    ASSERT_EQ(lauf({"--gibtsnicht"}), 2);
    EXPECT_EQ(err_.str().rfind("Aufruf: semvora", 0), 0u) << err_.str();
}

TEST_F(Maschinenzeile, UsageErrorsAndCommandsNotBuiltEndWithStatusTwoAndASentence) {
    write_file(scratch_ / "t.csv", "a,b\n1,2\n");
    write_file(scratch_ / "v.odt", "x");
    struct Fall {
        std::vector<std::string> worte;
        std::string satz;
    };
    const std::vector<Fall> faelle = {
        {{pfad("alt.txt"), pfad("fehlt.txt")}, "Datei nicht gefunden: " + pfad("fehlt.txt")},
        {{pfad("alt.txt"), pfad("t.csv"), "--json"}, "Beide Dokumente muessen vom selben Typ sein."},
        {{pfad("alt.txt"), pfad("v.odt")}, "Nicht unterstuetztes Format: .odt"},
        {{pfad("alt.txt"), pfad("neu.txt"), "--format", "odt"}, "--format"},
        {{pfad("alt.txt")}, "neu"},
        {{"stapel", pfad("alt.txt")}, "ordner_neu"},
        {{"kette"}, "dateien"},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(lauf(f.worte), 2) << f.satz;
        EXPECT_EQ(out_.str(), "") << f.satz;
        EXPECT_NE(err_.str().find(f.satz), std::string::npos) << err_.str();
    }
}

// A workbook found damaged while it is read ends with its sentence and the status of a refused
// input; control characters of an input's name do not reach the derived result's name.
TEST_F(Maschinenzeile, DamagedInputsAndControlCharactersOfNames) {
    quarvel::testing::ods_mit_luegendem_kopf(scratch_ / "a.ods");
    quarvel::testing::ods_mit_luegendem_kopf(scratch_ / "b.ods");
    EXPECT_EQ(lauf({pfad("a.ods"), pfad("b.ods")}), 2);
    EXPECT_EQ(out_.str(), "");
    EXPECT_NE(err_.str().find("Die Arbeitsmappe a.ods kann nicht gelesen werden"), std::string::npos) << err_.str();
    EXPECT_FALSE(fs::exists(scratch_ / "b_Vergleich.xlsx"));

    write_file(scratch_ / "ne\x1b[2Ju.txt", NEU_TEXT);
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("ne\x1b[2Ju.txt")}), 0) << err_.str();
    EXPECT_TRUE(fs::exists(scratch_ / "ne_[2Ju_Vergleich.pdf"));
    EXPECT_EQ(out_.str().find('\x1b'), std::string::npos) << out_.str();
}

// A damaged Word file is a refused input as on the main command line: the same sentence (on the
// error stream), status 2, no result file, and never the form of a failure inside the program.
TEST_F(Maschinenzeile, DamagedWordFilesAreRefusedWithTheMainCommandLinesSentence) {
    namespace nt = quarvel::native::testing;
    const auto gut = nt::teile(nt::absatz("Der Mieter zahlt monatlich."));
    std::vector<std::pair<std::string, std::string>> xml_kaputt = gut;
    xml_kaputt[2].second = "<?xml version=\"1.0\"?>\n<w:document><w:body></w:document>";
    quarvel::testing::echtes_zip(scratch_ / "xml.docx", xml_kaputt);
    quarvel::testing::echtes_zip(scratch_ / "kopf.docx", gut);
    quarvel::testing::lokalen_kopf_verfaelschen(scratch_ / "kopf.docx", "word/document.xml");
    quarvel::testing::echtes_zip(scratch_ / "gekappt.docx", gut);
    const std::string voll = read_file(scratch_ / "gekappt.docx");
    write_file(scratch_ / "gekappt.docx", voll.substr(0, voll.size() / 2));
    // Local headers that contradict the central directory while the data still reads: a CRC-32,
    // a size and a byte of the name that only the local header of word/document.xml carries.
    nt::docx(scratch_ / "gut.docx", nt::absatz("Der Mieter zahlt jaehrlich."));
    const std::string paket = read_file(scratch_ / "gut.docx");
    std::size_t kopf = paket.find("word/document.xml");
    while (kopf != std::string::npos && (kopf < 30 || paket.compare(kopf - 30, 4, "PK\x03\x04") != 0))
        kopf = paket.find("word/document.xml", kopf + 1);
    ASSERT_NE(kopf, std::string::npos);
    kopf -= 30;
    for (const auto& [name, stelle] : {std::pair{"kopf-crc.docx", kopf + 14}, std::pair{"kopf-groesse.docx", kopf + 22},
                                       std::pair{"kopf-name.docx", kopf + 30 + 5}}) {
        std::string b = paket;
        b[stelle] ^= 1;
        write_file(scratch_ / name, b);
    }
    for (const char* name : {"xml.docx", "kopf.docx", "gekappt.docx", "kopf-crc.docx", "kopf-groesse.docx", "kopf-name.docx"}) {
        SCOPED_TRACE(name);
        for (const bool json : {false, true}) {
            std::vector<std::string> worte{pfad(name), pfad("gut.docx"), "--out", pfad("r.docx")};
            if (json) worte.push_back("--json");
            EXPECT_EQ(lauf(worte), 2) << err_.str();
            EXPECT_EQ(out_.str(), "");
            EXPECT_EQ(err_.str(), "Die Datei " + std::string(name) +
                                      " ist beschädigt oder unvollständig und lässt sich nicht öffnen. Bitte prüfen Sie die "
                                      "Datei und wiederholen Sie den Vergleich.\n");
            EXPECT_FALSE(fs::exists(scratch_ / "r.docx"));
        }
        // The main command line says the same.
        std::ostringstream haupt_out, haupt_err;
        EXPECT_EQ(quarvel::kommandozeile::_cli({pfad(name), pfad("gut.docx"), "-o", pfad("haupt")}, haupt_out, haupt_err), 2);
        EXPECT_EQ(haupt_out.str(), err_.str());
    }
}

TEST_F(Maschinenzeile, KindsAndDefaultFormats) {
    for (const char* p : {"a.csv", "a.ODS", "a.xls", "a.xlsm", "a.xlsx"}) EXPECT_EQ(mc::_kind_of(p), "xlsx") << p;
    for (const char* p : {"a.txt", "a.doc", "a.Pdf", "a.rtf", "a.docx"}) EXPECT_EQ(mc::_kind_of(p), "word") << p;
    for (const char* p : {"a.odt", "a", "a.docx.bak"}) EXPECT_THROW(mc::_kind_of(p), mc::FormatAbgelehnt) << p;
    struct Fall {
        const char* kind;
        const char* pfad;
        const char* format;
    };
    for (const Fall& f : std::vector<Fall>{{"word", "", "pdf"},
                                           {"xlsx", "", "xlsx"},
                                           {"word", "r.DOCX", "docx"},
                                           {"xlsx", "r.pdf", "pdf"},
                                           {"word", "r.xlsm", "xlsx"},
                                           {"word", "r.txt", "pdf"},
                                           {"xlsx", "r.csv", "xlsx"}})
        EXPECT_EQ(mc::_default_format(f.kind, f.pfad), f.format) << f.kind << " " << f.pfad;
}

// A one-page PDF with a line of text and, when asked, a red block (a stamp) below it.
std::string seite(bool stempel) {
    return quarvel::testing::helvetica_pdf(quarvel::testing::textzeile(72, 700, "Der Mieter zahlt monatlich 500 Euro.") +
                                           (stempel ? "0.8 0 0 rg 300 200 160 80 re f\n" : ""));
}

TEST_F(Maschinenzeile, VisualComparisonOfTwoPdfs) {
    // For files that are not two PDFs a wanted report only gets its note.
    ASSERT_EQ(lauf({pfad("alt.txt"), pfad("neu.txt"), "--json", "--visual-diff"}), 0);
    EXPECT_EQ(err_.str(), "Hinweis: der bildhafte Vergleich gilt nur fuer zwei PDF-Dateien.\n");
    EXPECT_FALSE(json::parse(out_.str()).contains("bildunterschiede"));

    write_file(scratch_ / "a.pdf", seite(false));
    write_file(scratch_ / "b.pdf", seite(true));
    write_file(scratch_ / "c.pdf", seite(false));
    const fs::path bericht = scratch_ / "b_visuell.pdf";
    struct Fall {
        const char* neu;
        std::vector<std::string> optionen;
        std::optional<int> befunde;  // the summary's total, none when it is not in the JSON
        bool bericht;
    };
    for (const Fall& f : std::vector<Fall>{{"b.pdf", {}, 1, false},
                                           {"b.pdf", {"--no-visual-diff"}, std::nullopt, false},
                                           {"b.pdf", {"--visual-diff"}, 1, true},
                                           {"b.pdf", {"--visual-diff-full"}, 1, true},
                                           {"b.pdf", {"--no-visual-diff", "--visual-diff"}, 1, true},
                                           // identical pages: nothing found, so no report
                                           {"c.pdf", {"--visual-diff"}, 0, false}}) {
        SCOPED_TRACE(f.neu + (f.optionen.empty() ? std::string() : " " + f.optionen.back()));
        fs::remove(bericht);
        std::vector<std::string> worte{pfad("a.pdf"), pfad(f.neu), "--json"};
        worte.insert(worte.end(), f.optionen.begin(), f.optionen.end());
        ASSERT_EQ(lauf(worte), 0) << err_.str();
        EXPECT_EQ(err_.str(), "");
        const json j = json::parse(out_.str());
        ASSERT_EQ(j.contains("bildunterschiede"), f.befunde.has_value()) << out_.str();
        if (f.befunde) {
            const json& b = j["bildunterschiede"];
            EXPECT_EQ(schluessel(b), (std::vector<std::string>{"total", "added", "removed", "changed", "page_added",
                                                               "page_removed", "pages"}));
            EXPECT_EQ(b["total"], *f.befunde);
            EXPECT_EQ(b["pages"], *f.befunde ? json::array({0}) : json::array());
            if (*f.befunde) {
                EXPECT_EQ(b["added"], 1);
            }
        }
        EXPECT_EQ(j.contains("bildvergleich"), f.bericht);
        EXPECT_EQ(fs::exists(bericht), f.bericht);
        if (f.bericht) {
            EXPECT_EQ(j["bildvergleich"], bericht.string());
        }
    }

    // The lines after the result file: the count with the hint, or the count and the report.
    ASSERT_EQ(lauf({pfad("a.pdf"), pfad("b.pdf"), "--out", pfad("r.pdf")}), 0) << err_.str();
    EXPECT_NE(out_.str().find("\nBildhafte Unterschiede ausserhalb des Textes: 1  (mit --visual-diff gesonderten Bericht "
                              "erzeugen)\n"),
              std::string::npos)
        << out_.str();
    ASSERT_EQ(lauf({pfad("a.pdf"), pfad("b.pdf"), "--out", pfad("r.pdf"), "--visual-diff"}), 0) << err_.str();
    EXPECT_NE(out_.str().find("\nBildhafte Unterschiede ausserhalb des Textes: 1\nBildvergleich geschrieben: " +
                              pfad("r_visuell.pdf") + "\n"),
              std::string::npos)
        << out_.str();
    EXPECT_TRUE(fs::exists(scratch_ / "r_visuell.pdf"));
    ASSERT_EQ(lauf({pfad("a.pdf"), pfad("c.pdf"), "--out", pfad("r.pdf")}), 0) << err_.str();
    EXPECT_EQ(out_.str().find("Bildhafte"), std::string::npos) << out_.str();

    // A report that would take the name of a compared file is not written; the summary stays.
    write_file(scratch_ / "x_visuell.pdf", seite(false));
    write_file(scratch_ / "x.pdf", seite(true));
    ASSERT_EQ(lauf({pfad("x_visuell.pdf"), pfad("x.pdf"), "--json", "--visual-diff"}), 0);
    EXPECT_EQ(err_.str().rfind("Hinweis: bildhafter Vergleich nicht erstellt: AusgabedateiFehler('", 0), 0u) << err_.str();
    const json j = json::parse(out_.str());
    EXPECT_EQ(j["bildunterschiede"]["total"], 1);
    EXPECT_FALSE(j.contains("bildvergleich"));
    EXPECT_EQ(read_file(scratch_ / "x_visuell.pdf"), seite(false));
}

TEST_F(Maschinenzeile, WorkbooksGiveTheResultWorkbookOrTheSpreadsheetPdf) {
    write_file(scratch_ / "a.csv", "Name,Betrag\nMiete,500\nNebenkosten,80\n");
    write_file(scratch_ / "b.csv", "Name,Betrag\nMiete,650\nNebenkosten,80\n");
    ASSERT_EQ(lauf({pfad("a.csv"), pfad("b.csv"), "--json"}), 0) << err_.str();
    const json j = json::parse(out_.str());
    EXPECT_EQ(schluessel(j["zusammenfassung"]),
              (std::vector<std::string>{"art", "identisch", "aehnlichkeit", "anzahl_abweichungen", "warnungen"}));
    EXPECT_EQ(j["zusammenfassung"]["art"], "excel");
    EXPECT_EQ(j["zusammenfassung"]["identisch"], false);
    ASSERT_EQ(j["abweichungen"].size(), 1u) << out_.str();
    // The entries are those of the main command line's JSON (values as the reports show them).
    EXPECT_EQ(schluessel(j["abweichungen"][0]), (std::vector<std::string>{"blatt", "bezug", "art", "alt", "neu"}));
    EXPECT_EQ(j["abweichungen"][0]["alt"], "500");
    EXPECT_EQ(j["abweichungen"][0]["neu"], "650");

    ASSERT_EQ(lauf({pfad("a.csv"), pfad("b.csv"), "--json", "--out", pfad("r.xlsx")}), 0) << err_.str();
    EXPECT_EQ(json::parse(out_.str())["ergebnisdatei"], pfad("r.xlsx"));
    EXPECT_EQ(read_file(scratch_ / "r.xlsx").substr(0, 2), "PK");

    ASSERT_EQ(lauf({pfad("a.csv"), pfad("b.csv"), "--json", "--out", pfad("r.pdf")}), 0) << err_.str();
    EXPECT_EQ(json::parse(out_.str())["ergebnisdatei"], pfad("r.pdf"));
    EXPECT_EQ(quarvel::testing::pdf_info(scratch_ / "r.pdf")["Title"], "Tabellenvergleich");
}

// Both command lines round a workbook's similarity by one rule: a pair that differs never reads
// 100, however close to it (a change among a million cells), and an identical pair reads 100.
TEST_F(Maschinenzeile, BothCommandLinesRoundTheSimilarityOfWorkbooksAlike) {
    write_file(scratch_ / "a.csv", "x\n");
    struct Fall {
        double roh;
        bool identisch;
        double gezeigt;
    };
    for (const Fall& f : {Fall{99.9999, false, 99.99}, Fall{99.994, false, 99.99}, Fall{99.5, false, 99.5},
                          Fall{100.0, true, 100.0}, Fall{100.0, false, 99.99}}) {
        quarvel::spreadsheet::WorkbookDiff d;
        d.similarity = f.roh;
        d.identical = f.identisch;
        if (!f.identisch) d.changes.push_back({U"Blatt", U"B2", "change", U"1", U"2", {}});
        const json maschine = mc::_summary_from_diff(d, "de").second;
        const json haupt = quarvel::kommandozeile::tabellen_json(d, scratch_ / "a.csv", scratch_ / "a.csv", "de");
        EXPECT_EQ(maschine["aehnlichkeit"].get<double>(), f.gezeigt) << f.roh;
        EXPECT_EQ(haupt["uebereinstimmung_prozent"].get<double>(), f.gezeigt) << f.roh;
    }
    // Nothing found, only a part not compared: not identical, and the share of what was compared.
    quarvel::spreadsheet::WorkbookDiff offen;
    offen.identical = false;
    offen.nicht_verglichen = true;
    EXPECT_EQ(mc::_summary_from_diff(offen, "de").second["aehnlichkeit"].get<double>(), 100.0);
    EXPECT_EQ(mc::_summary_from_diff(offen, "de").second["identisch"], false);
}

// A revised workbook whose annotated copy cannot be made (here: a package without styles part,
// which the reader reads) gives the neutral grid workbook, and the error stream says so.
TEST_F(Maschinenzeile, AResultWorkbookWrittenAsTheGridSaysSo) {
    write_file(scratch_ / "a.csv", "Name;Betrag\nMiete;500\n");
    const std::string haupt = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string paket = "http://schemas.openxmlformats.org/package/2006/relationships";
    quarvel::testing::echtes_zip(
        scratch_ / "b.xlsx",
        {{"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
         {"_rels/.rels", "<Relationships xmlns=\"" + paket + "\"><Relationship Id=\"r1\" Type=\"" + rel +
                             "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
         {"xl/workbook.xml", "<workbook xmlns=\"" + haupt + "\" xmlns:r=\"" + rel +
                                 "\"><sheets><sheet name=\"b\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + paket + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                                            "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + haupt + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\">"
                                      "<is><t>Name</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>Betrag</t></is></c></row>"
                                      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Miete</t></is></c><c r=\"B2\"><v>650</v></c>"
                                      "</row></sheetData></worksheet>"}});
    ASSERT_EQ(lauf({pfad("a.csv"), pfad("b.xlsx"), "--out", pfad("r.xlsx")}), 0) << err_.str();
    EXPECT_NE(err_.str().find("Warnung: Die formattreue Ergebnismappe konnte nicht erstellt werden;"), std::string::npos)
        << err_.str();
    EXPECT_EQ(read_file(scratch_ / "r.xlsx").substr(0, 2), "PK");
}

// --- the built program on every pair kind of the corpus ---------------------------------------

struct Paar {
    const char* ordner;
    const char* endung;
    const char* ausgabe;
};

// A reader this build does not contain fails the run with a sentence that names it (LeserFehlt).
bool leser_fehlt(const std::string& fehler) {
    return fehler.rfind("Fehler beim Vergleich: Das Lesen von ", 0) == 0 && fehler.find("noch nicht eingebaut") != std::string::npos;
}

// Runs the built program as a new user with the words; the output holds standard output alone,
// standard error goes to the file.
quarvel::testing::CommandResult getrennt(const ScratchDir& scratch, const std::vector<std::string>& worte,
                                         const fs::path& fehler) {
    std::string befehl = quarvel::testing::als_neuer_nutzer(scratch.path(), SEMVORA_CLI_PROGRAMM);
    for (const std::string& w : worte) befehl += " " + quarvel::testing::shell_quote(w);
    return quarvel::testing::run_command("{ " + befehl + " 2>" + quarvel::testing::shell_quote(fehler.string()) + "; }");
}

TEST(MaschinenzeileKorpus, EveryPairKindGivesJsonAndTheResultFile) {
    SEMVORA_REQUIRE_SHARED();
    const std::vector<Paar> paare = {
        {"txt-gfdl-1.2-vs-1.3", "txt", "pdf"},
        {"docx-poi-testdocument-sentence-added", "docx", "docx"},
        {"doc-poi-testrange-delete-vs-replacement", "doc", "docx"},
        {"rtf-pandoc-writer-2007-content-added", "rtf", "pdf"},
        {"pdf-tracemonkey-plus-comments", "pdf", "pdf"},
        {"csv-sp500-constituents-2024-vs-2025", "csv", "xlsx"},
        {"ods-calamine-issues-sheet-and-names-added", "ods", "xlsx"},
        {"xls-poi-lookup-cell-cleared-rows-added", "xls", "xlsx"},
        {"xlsx-poi-dateformat-rows-appended", "xlsx", "xlsx"},
    };
    ScratchDir scratch;
    quarvel::testing::nutzerordner_anlegen(scratch.path());
    for (const Paar& p : paare) {
        SCOPED_TRACE(p.ordner);
        const auto a = quarvel::testing::corpus_path(std::string("pairs/") + p.ordner + "/a." + p.endung);
        const auto b = quarvel::testing::corpus_path(std::string("pairs/") + p.ordner + "/b." + p.endung);
        ASSERT_TRUE(a && b);
        const fs::path ergebnis = scratch / (std::string(p.ordner) + "." + p.ausgabe);
        const fs::path fehler = scratch / "fehler.txt";
        const auto r = getrennt(scratch, {a->string(), b->string(), "--json", "--out", ergebnis.string()}, fehler);
        const std::string err = read_file(fehler);
        const bool mappe = std::string(p.ausgabe) == "xlsx";
        std::optional<json> j;
        if (r.exit_code == 1 && leser_fehlt(err)) {
            // PDF reading may not be in this build yet: the run ends with status 1, nothing on
            // standard output and no file.
            EXPECT_EQ(std::string(p.endung), "pdf") << err;
            EXPECT_EQ(r.output, "");
            EXPECT_FALSE(fs::exists(ergebnis));
            continue;
        } else {
            ASSERT_EQ(r.exit_code, 0) << err << r.output;
            j = json::parse(r.output);
            EXPECT_EQ((*j)["ergebnisdatei"], ergebnis.string());
            ASSERT_TRUE(fs::is_regular_file(ergebnis));
            // The result passes the independent checks of its format.
            std::string befund;
            if (std::string(p.ausgabe) == "pdf") {
                EXPECT_TRUE(quarvel::testing::qpdf_sauber(ergebnis, &befund)) << befund;
            }
            const fs::path pruefer = *quarvel::testing::shared_dir() / "ooxml" / "validate-docx";
            if (std::string(p.ausgabe) == "docx" && fs::exists(pruefer)) {
                const auto gueltig = quarvel::testing::run_command(quarvel::testing::shell_quote(pruefer.string()) + " " +
                                                                   quarvel::testing::shell_quote(ergebnis.string()));
                EXPECT_EQ(gueltig.exit_code, 0) << gueltig.output;
            }
        }
        std::vector<std::string> k = schluessel(*j);
        k.resize(3);
        EXPECT_EQ(k, (std::vector<std::string>{"zusammenfassung", "abweichungen", "ergebnisdatei"}));
        const json& z = (*j)["zusammenfassung"];
        const std::vector<std::string> felder =
            mappe ? std::vector<std::string>{"art", "identisch", "aehnlichkeit", "anzahl_abweichungen", "warnungen"}
                  : std::vector<std::string>{"art", "formataenderungen", "warnungen", "anzahl_abweichungen"};
        EXPECT_EQ(schluessel(z), felder);
        EXPECT_EQ(z["anzahl_abweichungen"], (*j)["abweichungen"].size());
        // Two PDFs: the visual summary is added, the report only on request.
        EXPECT_EQ(j->contains("bildunterschiede"), std::string(p.endung) == "pdf");
        EXPECT_FALSE(j->contains("bildvergleich"));
        // The tracemonkey pair differs only in its annotations: no text change.
        if ((*j)["abweichungen"].empty()) {
            EXPECT_EQ(std::string(p.endung), "pdf");
            continue;
        }
        for (const char* feld : mappe ? std::vector<const char*>{"blatt", "bezug", "art", "alt", "neu"}
                                      : std::vector<const char*>{"nummer", "art", "alt", "neu", "absatz"})
            EXPECT_TRUE((*j)["abweichungen"][0].contains(feld)) << feld;
    }
    // Nothing of the runs stays in the temp folders.
    EXPECT_TRUE(fs::is_empty(scratch / "tmp"));
    if (fs::exists(scratch / "run" / "semvora")) {
        EXPECT_TRUE(fs::is_empty(scratch / "run" / "semvora"));
    }

    // A workbook against a document: status 2 and the sentence on the error stream only.
    const auto x = quarvel::testing::corpus_path("pairs/xlsx-poi-dateformat-rows-appended/a.xlsx");
    const auto d = quarvel::testing::corpus_path("pairs/docx-poi-testdocument-sentence-added/a.docx");
    const fs::path fehler = scratch / "fehler.txt";
    const auto r = getrennt(scratch, {d->string(), x->string(), "--json"}, fehler);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.output, "");
    EXPECT_NE(read_file(fehler).find("Beide Dokumente muessen vom selben Typ sein."), std::string::npos);
}

}  // namespace

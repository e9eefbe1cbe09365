// Two scans without text with the PDF wanted: every front end (the main and the machine command
// line, the batch, the window) writes the image-anchored scan comparison (the new scan's page
// with markers and a band below it, no text layer) from the one road, and its result is the run's
// result: the summary, the JSON result and the certificate bound to the PDF say what its band
// says. The window reports its steps and stops it; when it cannot be made, the flat generated Word
// file is printed instead, and when that fails too, the text PDF.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarvel/app/fensterlauf.hpp"
#include "quarvel/app/lauf.hpp"
#include "quarvel/app/start.hpp"
#include "quarvel/frame/certificate_einbetten.hpp"
#include "quarvel/frame/spuren.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/scanbau.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using nlohmann::ordered_json;

namespace {

// One page of contract text at 200 dpi; the new scan pays within fourteen days instead of thirty.
qt::Scanseite alte_seite() { return qt::vertragsseite(1); }
qt::Scanseite neue_seite() {
    qt::Scanseite s = qt::vertragsseite(1);
    s.absaetze[3] = "(3) The buyer shall pay the purchase price within fourteen days of delivery. Payment shall be made "
                    "by bank transfer to the account designated by the seller.";
    return s;
}
void scans_schreiben(const fs::path& alt, const fs::path& neu, const qt::Scanseite& neue = neue_seite()) {
    fs::create_directories(alt.parent_path());
    fs::create_directories(neu.parent_path());
    qt::scan_pdf(alt, {alte_seite()}, 200);
    qt::scan_pdf(neu, {neue}, 200);
}

// The height of the first page in points ("Page size: 595.28 x 1012.5 pts").
double seitenhoehe(const fs::path& pdf) {
    std::smatch m;
    const std::string groesse = qt::pdf_info(pdf)["Page size"];
    if (!std::regex_search(groesse, m, std::regex("x ([0-9.]+) pts"))) return 0;
    return std::stod(m[1]);
}

// The image-anchored comparison: the scanned A4 page with the band below it, as a picture without
// any text layer (the flat print and the text PDF are A4 pages of text).
void ist_bildverankert(const fs::path& pdf) {
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_GT(seitenhoehe(pdf), 842.0 + 20) << pdf;
    EXPECT_EQ(std::regex_replace(qt::pdf_text(pdf), std::regex("\\s+"), ""), "") << pdf;
}

// The entry of the changed wording, as recognition read it.
bool hat_fristaenderung(const ordered_json& eintraege, const char* alt_key, const char* neu_key) {
    return std::any_of(eintraege.begin(), eintraege.end(), [&](const ordered_json& e) {
        return e[alt_key].get<std::string>().find("thirty") != std::string::npos &&
               e[neu_key].get<std::string>().find("fourteen") != std::string::npos;
    });
}

}  // namespace

// A damaged scan is refused before anything is read, with status 2 as a damaged text PDF is: one
// whose page tree is lost (which a reader takes for a document without pages, compared as empty)
// and one whose page image has its JPEG header destroyed (shown blank otherwise), the damaged page
// named. No library writes its own English line to the error stream.
TEST(Scanweg, ADamagedScanIsRefusedNotComparedAsEmpty) {
    qt::ScratchDir d;
    qt::nutzerordner_anlegen(d.path());
    qt::scan_pdf(d / "alt.pdf", {alte_seite()}, 200, 11.0, true);
    qt::scan_pdf(d / "neu.pdf", {neue_seite(), alte_seite()}, 200, 11.0, true);
    const std::string neu = qt::read_file(d / "neu.pdf");
    std::string ohne_baum = neu, kopf = neu;
    const std::size_t baum = ohne_baum.find("<< /Type /Pages");
    ASSERT_NE(baum, std::string::npos);
    const std::size_t ende = ohne_baum.find("endobj", baum);
    ohne_baum.replace(baum, ende - baum, "null" + std::string(ende - baum - 4, ' '));
    qt::write_file(d / "ohne_baum.pdf", ohne_baum);
    const std::size_t bild = kopf.find("\xFF\xD8\xFF");
    ASSERT_NE(bild, std::string::npos);
    kopf.replace(bild + 2, 40, 40, '\0');
    qt::write_file(d / "kopf.pdf", kopf);
    for (const auto& [name, satz] : {std::pair{"ohne_baum.pdf", std::string("Die Datei ohne_baum.pdf ist beschädigt oder unvollständig")},
                                     std::pair{"kopf.pdf", std::string("Die PDF-Seite 1 kann nicht gelesen werden.")}}) {
        SCOPED_TRACE(name);
        std::string befehl = qt::als_neuer_nutzer(d.path(), SEMVORA_PROGRAMM);
        for (const fs::path& w : {d / "alt.pdf", d / name}) befehl += " " + qt::shell_quote(w.string());
        const auto lauf = qt::run_command(befehl + " --pdf -o " + qt::shell_quote((d / "aus").string()) + " 2>" +
                                          qt::shell_quote((d / "fehler.txt").string()));
        EXPECT_EQ(lauf.exit_code, 2) << lauf.output;
        EXPECT_NE(lauf.output.find(satz), std::string::npos) << lauf.output;
        EXPECT_EQ(qt::read_file(d / "fehler.txt"), "");
        EXPECT_FALSE(fs::exists(d / "aus" / ("Semvora alt vs " + fs::path(name).stem().string() + ".pdf")));
    }
}

TEST(Scanweg, BothCommandLinesAndTheBatchWriteTheImageAnchoredComparisonAsTheRunsResult) {
    qt::ScratchDir d;
    qt::nutzerordner_anlegen(d.path());
    scans_schreiben(d / "alt" / "vertrag.pdf", d / "neu" / "vertrag.pdf");
    const auto programm = [&](const std::string& name, const std::vector<std::string>& worte) {
        std::string befehl = qt::als_neuer_nutzer(d.path(), name);
        for (const std::string& w : worte) befehl += " " + qt::shell_quote(w);
        return qt::run_command(befehl + " 2>&1");
    };
    const std::string alt = (d / "alt" / "vertrag.pdf").string(), neu = (d / "neu" / "vertrag.pdf").string();

    // The main command line: the PDF, the summary, the JSON result and the certificate.
    const fs::path json = d / "r.json";
    const auto haupt = programm(SEMVORA_PROGRAMM, {alt, neu, "--pdf", "-o", (d / "aus").string(), "--json-out", json.string()});
    ASSERT_EQ(haupt.exit_code, 0) << haupt.output;
    const fs::path pdf = d / "aus" / "Semvora vertrag vs vertrag.pdf";
    EXPECT_NE(haupt.output.find("Erstellt: " + pdf.string() + "\n"), std::string::npos) << haupt.output;
    ist_bildverankert(pdf);
    const ordered_json j = ordered_json::parse(qt::read_file(json));
    EXPECT_TRUE(hat_fristaenderung(j["abweichungen"], "alt", "neu")) << j.dump(2);
    for (const auto& e : j["abweichungen"]) EXPECT_EQ(e["absatz"].get<int>(), 0);  // the page, from 0
    const long anzahl = j["anzahl_abweichungen"].get<long>();
    // "Stelle" for one, "Stellen" for more.
    EXPECT_NE(haupt.output.find("\nErgebnis: " + std::to_string(anzahl) + " geaenderte Stelle"), std::string::npos)
        << haupt.output;
    const auto nachweis = quarvel::nachweis_auslesen(pdf);
    EXPECT_EQ(nachweis["claim"]["changes"]["changes_total"].get<long>(), anzahl);
    EXPECT_TRUE(nachweis["claim"]["settings"]["ocr_tolerant"].get<bool>());
    const auto pruefung = programm(SEMVORA_PROGRAMM, {"verify", pdf.string(), alt, neu});
    EXPECT_EQ(pruefung.exit_code, 0) << pruefung.output;
    EXPECT_NE(pruefung.output.find("Inhalt der Datei seit der Ausstellung unverändert."), std::string::npos)
        << pruefung.output;

    // The machine command line (its pages now come from the result cache).
    const fs::path maschine_pdf = d / "aus" / "m.pdf";
    const auto maschine = programm(SEMVORA_CLI_PROGRAMM, {alt, neu, "--json", "--out", maschine_pdf.string()});
    ASSERT_EQ(maschine.exit_code, 0) << maschine.output;
    const ordered_json m = ordered_json::parse(maschine.output.substr(maschine.output.find('{')));
    EXPECT_EQ(m["ergebnisdatei"].get<std::string>(), maschine_pdf.string());
    EXPECT_TRUE(hat_fristaenderung(m["abweichungen"], "alt", "neu")) << m.dump(2);
    ist_bildverankert(maschine_pdf);

    // A batch of the two folders: the pair's report.
    const auto stapel = programm(SEMVORA_PROGRAMM, {"stapel", (d / "alt").string(), (d / "neu").string(), "--out",
                                                    (d / "stapel").string(), "--ja"});
    ASSERT_EQ(stapel.exit_code, 0) << stapel.output;
    std::vector<fs::path> berichte;
    for (const auto& e : fs::recursive_directory_iterator(d / "stapel"))
        if (e.path().extension() == ".pdf") berichte.push_back(e.path());
    ASSERT_EQ(berichte.size(), 1u) << stapel.output;
    ist_bildverankert(berichte.front());
    EXPECT_TRUE(fs::is_empty(d / "tmp"));
}

class ScanFensterlauf : public ::testing::Test {
protected:
    static void SetUpTestSuite() { quarvel::dienste_anbinden(); }
    void SetUp() override { fs::create_directories(scratch_ / "aus"); }

    quarvel::gui::Fensterausgang fahren(const std::string& basis, const std::function<void(int, const std::string&)>& beobachter = {},
                                       const std::function<bool()>& abgebrochen = [] { return false; }) {
        zeilen_.clear();
        quarvel::gui::Fensterauftrag f;
        f.alt = scratch_ / "alt.pdf";
        f.neu = scratch_ / "neu.pdf";
        f.pdf = true;
        f.lang = "en";
        f.ordner = scratch_ / "aus";
        f.basis = basis;
        return quarvel::lauf::fensterlauf(
            f,
            [&](int wert, const std::string& text) {
                zeilen_.emplace_back(wert, text);
                if (beobachter) beobachter(wert, text);
            },
            abgebrochen);
    }
    std::string fortschritt() const {
        std::string s;
        for (const auto& [wert, text] : zeilen_)
            if (wert >= 0) s += std::to_string(wert) + " " + text + "\n";
        return s;
    }
    bool hat(const std::string& anfang) const {
        return std::any_of(zeilen_.begin(), zeilen_.end(), [&](const auto& z) { return z.second.starts_with(anfang); });
    }
    std::string protokoll() const {
        std::string s;
        for (const auto& [wert, text] : zeilen_) s += std::to_string(wert) + " " + text + "\n";
        return s;
    }

    qt::ScratchDir scratch_;
    qt::TempWurzel temp_{scratch_ / "tmp"};
    std::vector<std::pair<int, std::string>> zeilen_;
};

// The window's steps: the PDF stage, the recognition of both scans, the assembly of the pages;
// nothing is rebuilt as a Word file or read by the text road. A stop while the scans are read ends
// the run with nothing written and no work folder left.
TEST_F(ScanFensterlauf, TheWindowWritesItWithItsStepsAndStopsIt) {
    scans_schreiben(scratch_ / "alt.pdf", scratch_ / "neu.pdf");
    // The stop comes from the second question after the step, asked by recognition itself.
    bool lesen = false;
    int fragen = 0;
    EXPECT_THROW(fahren("Gestoppt", [&](int wert, const std::string&) { lesen = lesen || wert == 88; },
                        [&] { return lesen && ++fragen > 1; }),
                 quarvel::engine::CompareAbgebrochen);
    EXPECT_GT(fragen, 1);
    EXPECT_FALSE(hat("Assembling")) << protokoll();
    EXPECT_TRUE(fs::is_empty(scratch_ / "aus"));
    EXPECT_TRUE(qt::mit_praefix(scratch_ / "tmp", "sv_scan").empty());

    const quarvel::gui::Fensterausgang aus = fahren("Ergebnis");
    EXPECT_EQ(fortschritt(),
              "85 Creating comparison PDF ...\n"
              "88 Creating image-anchored scan comparison ...\n"
              "94 Assembling comparison pages ...\n")
        << protokoll();
    EXPECT_TRUE(hat("· Scan-Weg: bildverankerter Scanvergleich erstellt (")) << protokoll();
    ASSERT_EQ(aus.ausgaben.size(), 1u) << protokoll();
    EXPECT_EQ(aus.ausgaben.front(), scratch_ / "aus" / "Ergebnis.pdf");
    ist_bildverankert(aus.ausgaben.front());
    const auto& r = std::get<quarvel::engine::CompareResult>(aus.ergebnis);
    EXPECT_TRUE(std::any_of(r.changes.begin(), r.changes.end(), [](const quarvel::engine::ChangeRecord& c) {
        return c.context == U"Page 1" && c.new_text.find(U"fourteen") != std::u32string::npos;
    }));
    EXPECT_TRUE(qt::mit_praefix(scratch_ / "tmp", "sv_scan").empty());
}

// Scans of two different documents have no page in common, so the image-anchored comparison
// cannot be made: the window says why, reads and compares them as text, and prints the flat
// generated Word file; where that cannot be printed either, the text PDF is written.
TEST_F(ScanFensterlauf, WithoutItTheFlatWordFileIsPrintedAndWithoutThatTheTextPdf) {
    qt::Scanseite fremd;
    fremd.absaetze = {"Weather report for the northern coast",
                      "On Monday clouds move in from the west; rain is likely in the afternoon and evening.",
                      "Winds turn to the north overnight and the temperatures fall below freezing in the hills.",
                      "Tuesday brings sunshine with a few showers near the sea and a fresh breeze."};
    scans_schreiben(scratch_ / "alt.pdf", scratch_ / "neu.pdf", fremd);
    const auto grund_genannt = [&] {
        const auto z = std::find_if(zeilen_.begin(), zeilen_.end(), [](const auto& x) {
            return x.second.starts_with("Note: The image-anchored scan comparison could not be created (scan compare: ");
        });
        return z != zeilen_.end() && z->first == 88;
    };
    if (qt::have_program("soffice")) {
        const quarvel::gui::Fensterausgang aus = fahren("Gedruckt");
        EXPECT_TRUE(grund_genannt()) << protokoll();
        EXPECT_TRUE(hat("· Scan-Weg: Track-Changes-PDF gedruckt (")) << protokoll();
        ASSERT_EQ(aus.ausgaben.size(), 1u) << protokoll();
        const std::string text = qt::pdf_text(aus.ausgaben.front());
        EXPECT_NE(text.find("Weather"), std::string::npos) << text;
        EXPECT_NE(text.find("Kaufpreis"), std::string::npos) << text;
    }
    // No work folder for the print: the temp root is a file while the PDF stage prints.
    qt::write_file(scratch_ / "kein_ordner", "x");
    const quarvel::gui::Fensterausgang ohne = fahren("Text", [&](int wert, const std::string& text) {
        if (wert == 88 && text.starts_with("Printing PDF")) quarvel::temp_ordner_festlegen(scratch_ / "kein_ordner");
    });
    quarvel::temp_ordner_festlegen(scratch_ / "tmp");
    EXPECT_TRUE(grund_genannt()) << protokoll();
    EXPECT_FALSE(hat("· Scan-Weg")) << protokoll();
    ASSERT_EQ(ohne.ausgaben.size(), 1u) << protokoll();
    EXPECT_NE(qt::pdf_text(ohne.ausgaben.front()).find("Weather"), std::string::npos);
    EXPECT_LE(seitenhoehe(ohne.ausgaben.front()), 842.0 + 1);
}

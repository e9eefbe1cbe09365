// The Word redline quotes both versions exactly: LibreOffice, accepting all changes of a redline
// the program wrote from real document pairs, reads the revised file's words, and rejecting them
// the original's. The texts are taken from the input files, never from the comparison result.
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarvel/base/zip.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using quarvel::testing::corpus_path;
using quarvel::testing::run_command;
using quarvel::testing::ScratchDir;
using quarvel::testing::shell_quote;

namespace {

struct Paar {
    const char* ordner;
    const char* endung;
};

// The words of a text, blank-separated, in lower case (ASCII letters suffice for these pairs).
std::string woerter(const std::string& t) {
    std::string out;
    for (std::size_t i = 0; i < t.size();) {
        while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
        std::size_t e = i;
        while (e < t.size() && !std::isspace(static_cast<unsigned char>(t[e]))) ++e;
        if (e > i) out += (out.empty() ? "" : " ") + t.substr(i, e - i);
        i = e;
    }
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Text pairs compare letter case folded: the program takes unchanged words from the revised
// version, and case-insensitive matching is its default for text files. No entry of a text pair
// other than a move holds the same words before and after (a line wrapped anew is no change).
TEST(RedlineGegenEingaben, AcceptGivesTheRevisedAndRejectTheOriginalWords) {
    SEMVORA_REQUIRE_SHARED();
    if (!quarvel::testing::have_program("soffice") || !fs::exists("/usr/lib/python3/dist-packages/uno.py"))
        GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    const std::vector<Paar> text = {
        {"txt-gpl-2-vs-gpl-3", ".txt"},           {"txt-rfc2822-vs-rfc5322", ".txt"},
        {"txt-mpl-1.1-vs-2.0", ".txt"},           {"txt-gfdl-1.2-vs-1.3", ".txt"},
        {"txt-lgpl-2.0-vs-2.1", ".txt"},          {"txt-github-privacy-statement-2019", ".txt"},
        {"txt-github-terms-of-service-2019", ".txt"},
    };
    const std::vector<Paar> word = {
        {"docx-docx4j-contributor-agreement-2013-vs-2018", ".docx"},
        {"docx-pandoc-inline-formatting-one-word", ".docx"},
        {"docx-poi-testdocument-sentence-added", ".docx"},
    };
    ScratchDir scratch;
    quarvel::testing::nutzerordner_anlegen(scratch.path());
    const fs::path werkzeug = quarvel::testing::source_dir() / "tools" / "redline_gegen_eingaben.py";
    for (const auto& [gruppe, falten] : {std::pair{&text, true}, std::pair{&word, false}}) {
        std::string tripel;
        for (const Paar& p : *gruppe) {
            const fs::path a = *corpus_path(std::string("pairs/") + p.ordner + "/a" + p.endung);
            const fs::path b = *corpus_path(std::string("pairs/") + p.ordner + "/b" + p.endung);
            const fs::path aus = scratch / "aus" / p.ordner;
            fs::create_directories(aus);
            const fs::path json = aus / "ergebnis.json";
            const auto lauf = run_command(quarvel::testing::als_neuer_nutzer(scratch.path(), SEMVORA_PROGRAMM) + " " +
                                          shell_quote(a.string()) + " " + shell_quote(b.string()) + " -o " +
                                          shell_quote(aus.string()) + " --json-out " + shell_quote(json.string()));
            ASSERT_EQ(lauf.exit_code, 0) << p.ordner << "\n" << lauf.output;
            if (falten) {
                const auto ergebnis = nlohmann::json::parse(quarvel::testing::read_file(json));
                for (const auto& e : ergebnis["abweichungen"]) {
                    if (e["art"] == "move") continue;
                    EXPECT_NE(woerter(e["alt"]), woerter(e["neu"])) << p.ordner << " " << e.dump();
                }
            }
            tripel += " " + shell_quote(a.string()) + " " + shell_quote(b.string()) + " " +
                      shell_quote((aus / "Semvora a vs b.docx").string());
        }
        // Text pairs paragraph for paragraph: rejecting gives the original's lines, accepting the
        // revised file's, each with its words (no line joined to the next, none split).
        const auto pruefung = run_command("/usr/bin/python3 " + shell_quote(werkzeug.string()) + tripel +
                                          (falten ? " --fold-case --absaetze" : ""));
        EXPECT_EQ(pruefung.exit_code, 0) << pruefung.output;
        if (falten) continue;
        // The Word redlines are written into the revised file's own package: the validator finds
        // no problem in them that the revised file does not have itself (a part of the input
        // that no change touches is carried as it is).
        for (const Paar& p : *gruppe) {
            const fs::path b = *corpus_path(std::string("pairs/") + p.ordner + "/b" + p.endung);
            const std::set<std::string> eigene = quarvel::testing::docx_befunde(b);
            const fs::path redline = scratch / "aus" / p.ordner / "Semvora a vs b.docx";
            for (const std::string& befund : quarvel::testing::docx_befunde(redline))
                EXPECT_TRUE(eigene.count(befund)) << p.ordner << ": " << befund;
        }
    }
}

// Character formats, line breaks and tabs of Word inputs travel through reading, comparing and
// writing: two words made bold are a format change in the list and the JSON, and the redline
// writes each character run with its own properties, the breaks as w:br and the tabs as w:tab.
// Checked against the inputs by the validator and LibreOffice.
TEST(RedlineGegenEingaben, WordRunsBreaksAndTabsSurvive) {
    using quarvel::testing::absatz;
    const std::string fett = "<w:r><w:rPr><w:b/></w:rPr><w:t>monatlich im</w:t></w:r>";
    const std::string schlicht = "<w:r><w:t>monatlich im</w:t></w:r>";
    auto koerper = [](const std::string& mitte) {
        return "<w:p><w:r><w:t xml:space=\"preserve\">Der Mieter zahlt die Miete </w:t></w:r>" + mitte +
               "<w:r><w:t xml:space=\"preserve\"> Voraus an den Vermieter.</w:t></w:r></w:p>"
               "<w:p><w:r><w:t>Erste Zeile</w:t><w:br/><w:t>zweite Zeile</w:t><w:tab/><w:t>nach dem Tab</w:t></w:r>"
               "<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\"> schr\u00E4g</w:t></w:r></w:p>" +
               absatz("Schlusssatz bleibt, wie er ist.") +
               "<w:p><w:r><w:t>1.</w:t><w:tab/><w:t>Vertragsgegenstand</w:t><w:tab/><w:t>3</w:t></w:r></w:p>"
               "<w:p><w:r><w:t>2.</w:t><w:tab/><w:t>Laufzeit</w:t><w:tab/><w:t>5</w:t></w:r></w:p>";
    };
    ScratchDir scratch;
    quarvel::testing::nutzerordner_anlegen(scratch.path());
    const fs::path a = scratch / "a.docx", b = scratch / "b.docx", aus = scratch / "aus", json = scratch / "e.json";
    quarvel::testing::docx_schreiben(a, {.body = koerper(schlicht)});
    quarvel::testing::docx_schreiben(b, {.body = koerper(fett)});
    fs::create_directories(aus);
    const auto lauf = run_command(quarvel::testing::als_neuer_nutzer(scratch.path(), SEMVORA_PROGRAMM) + " " +
                                  shell_quote(a.string()) + " " + shell_quote(b.string()) + " -o " +
                                  shell_quote(aus.string()) + " --json-out " + shell_quote(json.string()));
    ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
    EXPECT_EQ(lauf.output.find("Textebene ident"), std::string::npos) << lauf.output;
    const auto ergebnis = nlohmann::json::parse(quarvel::testing::read_file(json));
    EXPECT_EQ(ergebnis["formataenderungen"], 1) << ergebnis.dump(1);
    ASSERT_EQ(ergebnis["abweichungen"].size(), 1u) << ergebnis.dump(1);
    EXPECT_EQ(ergebnis["abweichungen"][0]["art"], "format");
    EXPECT_EQ(ergebnis["abweichungen"][0]["alt"], "monatlich im");
    EXPECT_EQ(ergebnis["abweichungen"][0]["neu"], "Fett hinzugef\u00FCgt");

    const fs::path redline = aus / "Semvora a vs b.docx";
    const quarvel::zip::Archive paket = quarvel::zip::Archive::open(redline);
    const std::string xml = paket.read(*paket.find("word/document.xml"), 1 << 24);
    // The run (w:r) whose text element holds exactly this text, or nothing.
    auto lauf_mit = [&](const std::string& text) {
        const auto t = xml.find(">" + text + "</w:t>");
        if (t == std::string::npos) return std::string();
        const auto anfang = xml.rfind("<w:r>", t), ende = xml.find("</w:r>", t);
        return xml.substr(anfang, ende - anfang);
    };
    EXPECT_THAT(lauf_mit("monatlich im"), ::testing::HasSubstr("<w:b/>"));
    EXPECT_THAT(lauf_mit("Der Mieter zahlt die Miete "), ::testing::AllOf(::testing::Not(::testing::HasSubstr("<w:b/>")),
                                                                     ::testing::HasSubstr("<w:t")));
    EXPECT_THAT(lauf_mit(" schr\u00E4g"), ::testing::HasSubstr("<w:i/>"));
    EXPECT_THAT(lauf_mit("nach dem Tab"), ::testing::AllOf(::testing::HasSubstr("Erste Zeile</w:t><w:br/>"),
                                                      ::testing::HasSubstr("zweite Zeile</w:t><w:tab/>"),
                                                      ::testing::Not(::testing::HasSubstr("<w:i/>"))));
    // Contents lines of a Word body stay paragraphs with tabs; they do not become a table.
    const std::string koerper_xml = xml.substr(0, xml.find("<w:pageBreakBefore/>"));
    EXPECT_EQ(koerper_xml.find("<w:tbl>"), std::string::npos);
    EXPECT_THAT(lauf_mit("Vertragsgegenstand"), ::testing::HasSubstr("<w:tab/>"));

    SEMVORA_REQUIRE_SHARED();
    const auto gueltig = run_command(shell_quote((*quarvel::testing::shared_dir() / "ooxml" / "validate-docx").string()) +
                                     " " + shell_quote(redline.string()));
    EXPECT_EQ(gueltig.exit_code, 0) << gueltig.output;
    if (!quarvel::testing::have_program("soffice") || !fs::exists("/usr/lib/python3/dist-packages/uno.py"))
        GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    const fs::path werkzeug = quarvel::testing::source_dir() / "tools" / "redline_gegen_eingaben.py";
    const auto pruefung = run_command("/usr/bin/python3 " + shell_quote(werkzeug.string()) + " " +
                                      shell_quote(a.string()) + " " + shell_quote(b.string()) + " " +
                                      shell_quote(redline.string()));
    EXPECT_EQ(pruefung.exit_code, 0) << pruefung.output;
}


// The lines of a text as an RTF file, one RTF paragraph per line.
std::string als_rtf(const std::string& zeilen) {
    std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\n";
    std::istringstream ein(zeilen);
    for (std::string zeile; std::getline(ein, zeile);) out += "{\\pard " + zeile + "\\par}\n";
    return out + "}\n";
}

// Empty lines of text files that one version lacks, between unchanged, edited and inserted lines,
// runs of them, one right after words added at the end of a line, runs after a replaced line, a
// line split with an empty one between its halves, two lines joined across an empty one and a
// first line removed whose empty lines follow the revised version's leading ones,
// as plain text and as RTF paragraphs (which take the Word road): LibreOffice, rejecting all
// changes of the redline, reads the original's lines with its empty ones, and accepting them the
// revised file's; the schema kit finds nothing.
TEST(RedlineGegenEingaben, EmptyLinesOfTextFilesComeBackOnRejecting) {
    SEMVORA_REQUIRE_SHARED();
    if (!quarvel::testing::have_program("soffice") || !fs::exists("/usr/lib/python3/dist-packages/uno.py"))
        GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    struct Fall {
        const char* name;
        std::string alt, neu;
    };
    const std::vector<Fall> faelle{
        {"verschoben", "Alpha one two three.\n\nBeta four five six.\n\n\nGamma seven eight.\n\nDelta nine ten.\n",
         "Alpha one two three.\nBeta four five six.\n\nGamma seven eight nine.\n\n\nDelta nine ten.\nEpsilon.\n"},
        {"bearbeitet", "The parties agree as follows.\nThe seller delivers the goods.\nPayment is due in thirty days.\n",
         "The parties agree as follows.\n\nThe seller delivers all goods.\nPayment is due in thirty days.\n"},
        {"eingefuegt", "The parties agree as follows.\n\n\nPayment is due in thirty days.\n\nEnd.\n",
         "The parties agree as follows.\nA deposit is paid on signing.\nPayment is due in thirty days.\nEnd.\n"},
        {"kette", "Alpha one two three.\n\nBeta four five six.\n", "Alpha one two three.\n\n\n\nBeta four five six.\n"},
        {"angehaengt", "The parties agree as follows.\nThe seller delivers the goods.\n",
         "The parties agree as follows. Both sign.\n\nThe seller delivers the goods.\n"},
        {"ersetzt", "\n\nDelivery order copy licence.\n\nSource year tax seller.\nData software audit.\n",
         "Software fee account witness.\n\n\n\nSource year tax seller.\nData software audit.\n"},
        {"geteilt", "Term witness audit licence clause code product.\n\n\nSchedule period schedule.\n",
         "Term witness audit licence.\n\nClause code product.\n\n\nSchedule period schedule.\n"},
        {"zusammen",
         "Tax damages article schedule.\n\nLicensee notice year duty.\n\nBuyer delivery duty cost.\n\n\nDelivery account "
         "month.\n",
         "Tax damages article schedule.\n\nLicensee notice year duty buyer delivery duty cost.\n\n\nDelivery account "
         "month.\n"},
        {"erster_weg", "Source tax section damages.\n\n\nCode warranty schedule amount.\n\nReport interest order account.\n",
         "\n\nCode warranty schedule amount.\n\nReport interest order account.\n"},
    };
    ScratchDir scratch;
    quarvel::testing::nutzerordner_anlegen(scratch.path());
    std::string tripel;
    for (const std::string endung : {"txt", "rtf"})
        for (const Fall& f : faelle) {
            const std::string name = std::string(f.name) + "_" + endung;
            const fs::path a = scratch / (name + "_a." + endung), b = scratch / (name + "_b." + endung);
            quarvel::testing::write_file(a, endung == "rtf" ? als_rtf(f.alt) : f.alt);
            quarvel::testing::write_file(b, endung == "rtf" ? als_rtf(f.neu) : f.neu);
            const fs::path aus = scratch / name;
            const auto lauf = run_command(quarvel::testing::als_neuer_nutzer(scratch.path(), SEMVORA_PROGRAMM) + " " +
                                          shell_quote(a.string()) + " " + shell_quote(b.string()) + " -o " +
                                          shell_quote(aus.string()));
            ASSERT_EQ(lauf.exit_code, 0) << name << "\n" << lauf.output;
            const fs::path redline = aus / ("Semvora " + name + "_a vs " + name + "_b.docx");
            const auto gueltig = run_command(
                shell_quote((*quarvel::testing::shared_dir() / "ooxml" / "validate-docx").string()) + " " +
                shell_quote(redline.string()));
            EXPECT_EQ(gueltig.exit_code, 0) << gueltig.output;
            tripel += " " + shell_quote(a.string()) + " " + shell_quote(b.string()) + " " + shell_quote(redline.string());
        }
    const fs::path werkzeug = quarvel::testing::source_dir() / "tools" / "redline_gegen_eingaben.py";
    const auto pruefung =
        run_command("/usr/bin/python3 " + shell_quote(werkzeug.string()) + tripel + " --fold-case --absaetze --leerzeilen");
    EXPECT_EQ(pruefung.exit_code, 0) << pruefung.output;
}

// A sample of generated text pairs whose empty lines move beside inserted, deleted, edited,
// merged and split lines (tools/textpaare_leerzeilen.py; the long run is the tool's, by hand):
// LibreOffice reads every redline's accepted and rejected version as the two inputs' lines.
TEST(RedlineGegenEingaben, GeneratedTextPairsWithMovingEmptyLinesRoundTrip) {
    SEMVORA_REQUIRE_SHARED();
    if (!quarvel::testing::have_program("soffice") || !fs::exists("/usr/lib/python3/dist-packages/uno.py"))
        GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    ScratchDir scratch;
    const fs::path werkzeug = quarvel::testing::source_dir() / "tools" / "textpaare_leerzeilen.py";
    const auto lauf = run_command("/usr/bin/python3 " + shell_quote(werkzeug.string()) + " " +
                                  shell_quote(scratch.path().string()) + " --anzahl 40 --jobs 2 --programm " +
                                  shell_quote(SEMVORA_PROGRAMM) + " 2>&1");
    EXPECT_EQ(lauf.exit_code, 0) << lauf.output;
}

}  // namespace

// The flat print template of the native Word road printed through the real LibreOffice: every
// listed change has its destination, every row of the printed list of changes links to the page
// of its change, and the file passes qpdf's check.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "quarvel/frame/spuren.hpp"
#include "quarvel/native/native_docx.hpp"
#include "quarvel/printing/druckkette.hpp"
#include "tests/native/lo_werkzeug.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

using namespace quarvel;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;

namespace {

std::vector<fs::path> arbeitsordner_in(const fs::path& wurzel) { return qt::mit_praefix(wurzel, "semvora_pdf_"); }

// The real print: every listed change has its destination, every row of the printed list of
// changes links to the page of its change, and the file passes qpdf's check.
TEST(Druckkette, ACorpusPairPrintedThroughLibreOffice) {
    qt::ScratchDir scratch;
    qt::TempWurzel temp{scratch / "tmp"};
    SEMVORA_REQUIRE_SHARED();
    if (!native::testing::libreoffice_da()) GTEST_SKIP() << "LibreOffice fehlt";
    const auto a = qt::corpus_path("pairs/docx-poi-testdocument-sentence-added/a.docx");
    const auto b = qt::corpus_path("pairs/docx-poi-testdocument-sentence-added/b.docx");
    ASSERT_TRUE(a && b);
    native::NativeAuftrag auftrag;
    auftrag.old_path = *a;
    auftrag.new_path = *b;
    auftrag.output_path = scratch / "vorlage.docx";
    auftrag.flat = true;
    native::NativeErgebnis e = native::build_native_trackchanges_docx(auftrag);
    e.pfad = scratch / "redline.pdf";
    const printing::Druckbefund druck = printing::redline_pdf_drucken(
        {auftrag.output_path, e.kommentare}, {.result = e.result, .output_path = e.pfad, .file_old = *a, .file_new = *b});
    EXPECT_EQ(druck.offene_zeilen, 0) << druck.balkengrund;
    EXPECT_GT(druck.verweise, 0);
    std::string befund;
    EXPECT_TRUE(qt::qpdf_sauber(e.pfad, &befund)) << befund;
    const auto ziele = qt::pdf_ziele(e.pfad);
    ASSERT_FALSE(e.result.changes.empty());
    std::map<int, int> seite_je_aenderung;
    for (const engine::ChangeRecord& c : e.result.changes) {
        const auto z = ziele.find("svaend_" + std::to_string(c.number));
        ASSERT_NE(z, ziele.end()) << c.number;
        seite_je_aenderung[c.number] = z->second;
    }
    for (const auto& [name, seite] : ziele) EXPECT_EQ(name.find("svaend5F"), std::string::npos) << name;
    const std::vector<qt::PdfVerweis> links = qt::pdf_verweise(e.pfad);
    for (const auto& [nummer, seite] : seite_je_aenderung) {
        const bool verlinkt = std::any_of(links.begin(), links.end(),
                                          [&](const qt::PdfVerweis& v) { return v.sprung_seite == seite && v.seite > seite; });
        EXPECT_TRUE(verlinkt) << nummer;
    }
    // A bookmark for every change placed in the body.
    const auto gliederung = qt::pdf_gliederung(e.pfad);
    for (const engine::ChangeRecord& c : e.result.changes) {
        if (c.paragraph_index <= 0) continue;
        const std::string anfang = std::to_string(c.number) + ". ";
        EXPECT_TRUE(std::any_of(gliederung.begin(), gliederung.end(), [&](const qt::PdfGliederung& g) {
            return g.titel.starts_with(anfang) && g.seite == seite_je_aenderung.at(c.number);
        })) << c.number;
    }
    const auto info = qt::pdf_info(e.pfad);
    // The office's producer name gives way to the program's; the document's own title stays.
    EXPECT_EQ(info.at("Creator").rfind("Semvora", 0), 0u) << info.at("Creator");
    EXPECT_FALSE(info.at("Title").empty());
    EXPECT_TRUE(arbeitsordner_in(temp_ordner()).empty());
}

// A note reference and an inline picture right after a word that follows deleted or moved words
// (struck, still in the template's text): on the printed page each follows its word, never lands
// inside a word early by the length of the struck text.
TEST(Druckkette, NoteMarksAndPicturesPrintAfterTheirWord) {
    qt::ScratchDir scratch;
    qt::TempWurzel temp{scratch / "tmp"};
    if (!native::testing::libreoffice_da()) GTEST_SKIP() << "LibreOffice fehlt";
    const auto gemacht = qt::run_command(native::testing::werkzeug("naht_und_druckmarken.py") + " " +
                                         qt::shell_quote(scratch.path().string()) + " --fall marken_nach_streichung 2>&1");
    ASSERT_EQ(gemacht.exit_code, 0) << gemacht.output;
    native::NativeAuftrag auftrag;
    auftrag.old_path = scratch / "marken_nach_streichung" / "a.docx";
    auftrag.new_path = scratch / "marken_nach_streichung" / "b.docx";
    auftrag.output_path = scratch / "vorlage.docx";
    auftrag.flat = true;
    native::NativeErgebnis e = native::build_native_trackchanges_docx(auftrag);
    e.pfad = scratch / "redline.pdf";
    printing::redline_pdf_drucken({auftrag.output_path, e.kommentare},
                                  {.result = e.result, .output_path = e.pfad, .file_old = auftrag.old_path,
                                   .file_new = auftrag.new_path});
    // In reading order (a superscript mark ends its line there).
    const auto text = qt::run_command("pdftotext -raw -enc UTF-8 -f 1 -l 1 " + qt::shell_quote(e.pfad.string()) + " -");
    std::set<std::string> woerter;
    std::istringstream woerterstrom(text.output);
    for (std::string w; woerterstrom >> w;) woerter.insert(w);
    for (const char* wort : {"terms1", "licensors:", "days2"}) EXPECT_TRUE(woerter.count(wort)) << wort << "\n" << text.output;
}

}  // namespace

// The comments of a corpus DOCX carried through the flat print template and LibreOffice's print
// into margin notes of the printed PDF, with the PDF's change destinations and links to them
// still landing on their text after the page shrink.
#include <gtest/gtest.h>

#include <any>

#include "quarvel/base/pdf_write.hpp"
#include "quarvel/base/zip_umschreiben.hpp"
#include "quarvel/native/kommentare.hpp"
#include "quarvel/printing/kommentar_pdf.hpp"
#include "quarvel/printing/word_druck.hpp"
#include "tests/native/reichpaket.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using namespace native::testing;

constexpr double S = 0.78;

std::string ersetzt(std::string text, const std::string& alt, const std::string& neu) {
    const std::size_t p = text.find(alt);
    if (p != std::string::npos) text.replace(p, alt.size(), neu);
    return text;
}

// The first text line of the page's content (the note column left out) whose top lies at or
// below a jump to height y, as poppler reads the page.
std::string gezeigte_zeile(const std::vector<qt::PdfZeile>& zeilen, int seite, double hoehe, double y, double spalte) {
    const qt::PdfZeile* beste = nullptr;
    for (const auto& z : zeilen)
        if (z.seite == seite && z.x0 < spalte && z.y0 >= hoehe - y - 1 && (!beste || z.y0 < beste->y0)) beste = &z;
    return beste ? beste->text : "";
}

TEST(KommentarPdfKorpus, CorpusCommentsBecomeMarginNotesWhileDestinationsAndLinksStillLand) {
    const auto quelle = qt::corpus_path("single/docx/comments.docx");
    if (!quelle) GTEST_SKIP() << "the shared corpus is absent";
    qt::ScratchDir d;
    // The original: the corpus file with two wordings of its commented paragraphs changed.
    std::string dokument = teil_lesen(*quelle, "word/document.xml");
    dokument = ersetzt(ersetzt(dokument, "<w:t>a new paragraph.</w:t>", "<w:t>an old paragraph.</w:t>"),
                       "<w:t xml:space=\"preserve\"> is this.</w:t>", "<w:t xml:space=\"preserve\"> was this.</w:t>");
    zip::umschreiben(*quelle, d / "alt.docx", {.ersetzt = {{"word/document.xml", dokument}}});

    const NativeErgebnis e = bauen(d / "alt.docx", *quelle, d / "flach.docx", true);
    const std::vector<KommentarAnker>& anker = e.kommentare;
    ASSERT_GE(anker.size(), 4u);
    for (const KommentarAnker& k : anker)
        EXPECT_TRUE(k.zustand == printing::GESTRICHEN || k.zustand == printing::NEU || k.zustand == printing::UNVERAENDERT);

    const auto gedruckt = printing::docx_to_pdf(d / "flach.docx", d.path());
    ASSERT_TRUE(gedruckt) << "LibreOffice printed no PDF of the flat template";
    const fs::path pdf = *gedruckt;

    // Links to every change destination of the print, as the list of changes gets them.
    const auto ziele = qt::pdf_zielorte(pdf);
    ASSERT_FALSE(ziele.empty()) << "the print carries the change destinations";
    const int seiten = std::stoi(qt::pdf_info(pdf).at("Pages"));
    pdf_write::Fertigstellung f;
    double y = 700;
    for (const auto& [name, z] : ziele) {
        f.verweise.push_back({.seite = seiten, .x0 = 40, .y0 = y, .x1 = 200, .y1 = y + 12, .ziel = name});
        y -= 20;
    }
    pdf_write::fertigstellen(qt::read_file(pdf), f, pdf);
    const fs::path vorher = d / "vorher.pdf";
    fs::copy_file(pdf, vorher);

    const auto [gesetzt, offen] = printing::anmerkungen_nachtragen(pdf, anker, "en");
    EXPECT_EQ(gesetzt, static_cast<int>(anker.size()));
    EXPECT_EQ(offen, 0);
    EXPECT_TRUE(qt::qpdf_sauber(pdf));
    const std::string text = qt::pdf_text(pdf);
    EXPECT_NE(text.find("Jesse Rosenthal"), std::string::npos) << "the authors stand in the notes";

    const auto zeilen_alt = qt::pdf_zeilen(vorher);
    const auto zeilen_neu = qt::pdf_zeilen(pdf);
    const auto ziele_neu = qt::pdf_zielorte(pdf);
    ASSERT_EQ(ziele_neu.size(), ziele.size());
    const auto [breite, hoehe] = [&] {
        const std::string groesse = qt::pdf_info(pdf).at("Page size");
        double b = 0, h = 0;
        std::sscanf(groesse.c_str(), "%lf x %lf", &b, &h);
        return std::pair{b, h};
    }();
    const double spalte = 14 + S * breite;
    for (const auto& [name, z] : ziele) {
        SCOPED_TRACE(name);
        const qt::PdfZiel& zn = ziele_neu.at(name);
        EXPECT_EQ(zn.seite, z.seite);
        const std::string gezeigt = gezeigte_zeile(zeilen_alt, z.seite, hoehe, z.y, breite);
        EXPECT_FALSE(gezeigt.empty());
        EXPECT_EQ(gezeigte_zeile(zeilen_neu, zn.seite, hoehe, zn.y, spalte), gezeigt);
    }
    const auto links_alt = qt::pdf_verweise(vorher);
    const auto links_neu = qt::pdf_verweise(pdf);
    ASSERT_EQ(links_neu.size(), links_alt.size());
    for (std::size_t i = 0; i < links_alt.size(); ++i) {
        EXPECT_EQ(links_neu[i].ziel, links_alt[i].ziel);
        EXPECT_NEAR(links_neu[i].x0, 14 + S * links_alt[i].x0, 0.01);
        EXPECT_NEAR(links_neu[i].y0, hoehe * (1 - S) / 2 + S * links_alt[i].y0, 0.01);
    }
}

}  // namespace
}  // namespace quarvel::native

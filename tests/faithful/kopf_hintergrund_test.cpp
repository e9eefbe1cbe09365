/*
 * Tests two things a redline takes from the page itself: the running head, and the note on
 * background elements such as a diagonal watermark or a logo at the page head. The PDFs are
 * written into a scratch directory by the tests, except for one Word document that LibreOffice
 * prints. For the running head, the first lines of all pages are weighed against each other and
 * the chosen text is returned, or an empty one. For the background, two files are compared and a
 * list of layout blocks comes back, which is empty when neither file has such an element.
 */
#include "quarvel/faithful/kopf_hintergrund.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/umwandlung.hpp"
#include "tests/faithful/seitenbau.hpp"
#include "tests/support/pdfbau.hpp"

namespace quarvel::faithful {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(Kopfzeile, RedlineOfTwoHeaders) {
    using S = std::vector<Kopfstueck>;
    // Neighbouring words with the same status share one piece, and the pieces carry no spaces at
    // their edges, so whoever sets them must put the spaces between.
    EXPECT_EQ(_header_redline_segments(U"Entwurf vom 1. März", U"Entwurf vom 3. März"),
              (S{{U"Entwurf vom", "equal"}, {U"1.", "del"}, {U"3.", "ins"}, {U"März", "equal"}}));
    EXPECT_EQ(_header_redline_segments(U"", U"X"), (S{{U"X", "ins"}}));
}

TEST(Kopfzeile, TheMostFrequentFirstLineOfFourCharactersOrMore) {
    testing::ScratchDir ordner;
    std::vector<testing::PdfSeite> seiten;
    auto seite = [&](const std::string& kopf) {
        seiten.push_back({595.28, 841.89, {{71, 40, kopf}, {71, 300, "Der Text der Seite."}}});
    };
    // "ABC" leads with six pages but has only three characters, so the five pages of April win
    // over the four of March.
    for (int i = 0; i < 4; ++i) seite("Entwurf vom 3. März");
    for (int i = 0; i < 5; ++i) seite("Fassung vom 4. April");
    for (int i = 0; i < 6; ++i) seite("ABC");
    testing::pdf_schreiben(ordner / "k.pdf", seiten);
    EXPECT_EQ(_dominant_header_text(ordner / "k.pdf"), U"Fassung vom 4. April");
    // A file that is not there gives an empty text instead of an exception.
    EXPECT_EQ(_dominant_header_text(ordner / "fehlt.pdf"), U"");
}

// Only a first line that recurs like a running head is one: a table or chart title at the top
// of a few pages, a title that stands once, or a line below the top band is not.
TEST(Kopfzeile, OnlyALineThatRecursLikeARunningHead) {
    struct Fall {
        const char* name;
        std::vector<std::string> oben;  // the top line of each page; "" for a page without one
        double hoehe_oben = 40;         // baseline of that line, points from the top
        std::u32string erwartet;
    };
    const std::string titel = "Number of New Cases and Deaths Per 100,000 People";
    // Pages 3 up to 12 get the letters D to L, so these nine lines are all different and none of
    // them can be taken for a recurring head.
    auto textseiten = [](int von, int bis) {
        std::vector<std::string> v;
        for (int i = von; i < bis; ++i) v.push_back("Der Absatz " + std::string(1, static_cast<char>('A' + i)) + " geht weiter.");
        return v;
    };
    std::vector<std::string> titel_dreimal{titel, titel, titel};
    for (auto& t : textseiten(3, 12)) titel_dreimal.push_back(t);
    // The four pages without a top line begin with the body line at 300 points. It recurs, but
    // stands too low to count as a head.
    std::vector<std::string> einmal{titel, "", "", "", ""};
    std::vector<std::string> mit_seitenzahl;
    // The six lines differ in their last number alone and still count as one head. The text
    // returned is the wording of the first page.
    for (int i = 1; i <= 6; ++i) mit_seitenzahl.push_back("Vertrag Muster GmbH Seite " + std::to_string(i));
    const std::vector<Fall> faelle{
        {"title atop three of twelve pages", titel_dreimal, 40, U""},
        {"title once", einmal, 40, U""},
        {"recurring line below the top band", std::vector<std::string>(6, "Entwurf vom 3. März"), 200, U""},
        {"running head with the page number", mit_seitenzahl, 40, U"Vertrag Muster GmbH Seite 1"},
    };
    testing::ScratchDir ordner;
    for (const Fall& f : faelle) {
        std::vector<testing::PdfSeite> seiten;
        for (const std::string& kopf : f.oben) {
            testing::PdfSeite s{595.28, 841.89, {{71, 300, "Der Text der Seite."}}};
            // The head goes in front of the body line, so the lines of a page are listed from top
            // to bottom.
            if (!kopf.empty()) s.zeilen.insert(s.zeilen.begin(), {71, f.hoehe_oben, kopf});
            seiten.push_back(std::move(s));
        }
        testing::pdf_schreiben(ordner / "k.pdf", seiten);
        EXPECT_EQ(text::to_utf8(_dominant_header_text(ordner / "k.pdf")), text::to_utf8(f.erwartet)) << f.name;
    }
}

// A Word report whose table title repeats atop its first three printed pages, without a running
// head of its own.
TEST(Kopfzeile, TableTitleInALibreOfficePrintIsNoRunningHead) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    const auto docx = testing::corpus_path("single/docx/bug59058.docx");
    ASSERT_TRUE(fs::exists(*docx)) << *docx;
    testing::ScratchDir ordner;
    // LibreOffice is there: a document it cannot print is a broken print road, not a skip.
    const auto pdf = reading::libreoffice_umwandeln(*docx, "pdf", ordner.path(), 300);
    ASSERT_TRUE(pdf) << "LibreOffice could not print " << *docx;
    EXPECT_EQ(text::to_utf8(_dominant_header_text(*pdf)), "");
}

// A page with a line of running text, and optionally a diagonal watermark and a small image
// (top at 30, left edge at bild_x).
std::string seite_mit(const std::string& wasserzeichen, std::optional<double> bild_x = std::nullopt) {
    // Font and image are created first because the page's resources refer to them by object
    // number.
    testing::PdfBau bau;
    const int schrift = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // Four pixels of three bytes each. The length 12 is passed because the data holds zero bytes,
    // at the first of which a plain C string would end.
    const int bild = bau.strom("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                               std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12));
    std::string inhalt = testing::textzeile(71, 500, "Der Vertrag bleibt bestehen.");
    // The text matrix turns the line by 45 degrees (0.7071 is the cosine and the sine). The
    // wording goes unescaped into a PDF string, so it must not hold a backslash or an unbalanced
    // parenthesis.
    if (!wasserzeichen.empty())
        inhalt += "BT /F1 40 Tf 0.7071 0.7071 -0.7071 0.7071 150 300 Tm (" + wasserzeichen + ") Tj ET\n";
    // The matrix scales the image to 100 by 40 points with its lower edge at 772. The upper edge
    // is then at 812, which is 30 points below the top of the 842-point page.
    if (bild_x) inhalt += "q 100 0 0 40 " + std::to_string(*bild_x) + " 772 cm /Im1 Do Q\n";
    bau.seite(inhalt, "/Font << /F1 " + std::to_string(schrift) + " 0 R >> /XObject << /Im1 " + std::to_string(bild) + " 0 R >>",
              "/MediaBox [0 0 595 842]");
    return bau.pdf();
}

// Collects the text of the paragraph blocks and skips the other kinds. Each run ends with a line
// break, so an expected phrase is found only if it lies within a single run.
std::string notiztext(const layout::Story& story) {
    std::string t;
    for (const auto& b : story)
        if (const auto* a = dynamic_cast<const layout::Absatz*>(b.get()))
            for (const auto& s : a->text()) t += s.text + "\n";
    return t;
}

TEST(Hintergrund, NoteNamesWatermarkAndLogo) {
    testing::ScratchDir ordner;
    struct Fall {
        std::string name, lang, alt, neu;
        std::optional<double> logo_x;
        std::vector<std::string> enthaelt;
        bool bild = false;
    };
    const std::vector<Fall> faelle = {
        {"watermark in the original only", "de", "ENTWURF & <intern>", "", std::nullopt,
         {"Hinweis zu entfernten Hintergrundelementen", "Es handelt sich um ein diagonal gesetztes Wasserzeichen",
          "die ursprüngliche Fassung trug", "Wortlaut: „ENTWURF & <intern>“."}},
        {"French gets the English note", "fr", "", "ENTWURF", std::nullopt,
         {"Note on removed background elements", "carried by the revised version", "Wording: “ENTWURF”."}},
        {"two wordings", "en", "ENTWURF", "KOPIE", std::nullopt,
         {"carried by both compared versions", "Wording per version: original “ENTWURF”, revised “KOPIE”."}},
        {"one wording on both", "en", "ENTWURF", "ENTWURF", std::nullopt, {"Wording: “ENTWURF”."}},
        {"watermark and logo", "de", "ENTWURF", "", 40.0,
         {"zwei Gestaltungselemente", "Erstens ein diagonal", "Zweitens ein Briefkopf-Logo"}, true},
    };
    // Only the original gets the logo. The wording with "&" and "<intern>" must come out
    // literally, not be read as markup.
    for (const Fall& f : faelle) {
        testing::write_file(ordner / "a.pdf", seite_mit(f.alt, f.logo_x));
        testing::write_file(ordner / "b.pdf", seite_mit(f.neu));
        const layout::Story note = _removed_background_flowables(ordner / "a.pdf", ordner / "b.pdf", f.lang, "SVSerif",
                                                                 "SVSerif-Bold", 453.28);
        ASSERT_FALSE(note.empty()) << f.name;
        // The note opens with a page break, so it starts on a page of its own.
        EXPECT_TRUE(dynamic_cast<const layout::Seitenumbruch*>(note.front().get())) << f.name;
        const std::string t = notiztext(note);
        for (const auto& e : f.enthaelt) EXPECT_THAT(t, HasSubstr(e)) << f.name;
        const bool bild = std::any_of(note.begin(), note.end(), [](const auto& b) { return dynamic_cast<const layout::Bild*>(b.get()); });
        EXPECT_EQ(bild, f.bild) << f.name;
    }
}

TEST(Hintergrund, LogoOnlyAtTheLeftOfThePageHead) {
    testing::ScratchDir ordner;
    for (double x : {40.0, 200.0}) {
        testing::write_file(ordner / "a.pdf", seite_mit("", x));
        const auto logo = _render_logo_image(ordner / "a.pdf", ordner.path());
        EXPECT_EQ(logo.has_value(), x == 40.0) << x;
        if (logo) {
            EXPECT_EQ(logo->filename(), "logo.png");
            const auto pixel = layout::bildpixel(*logo);
            ASSERT_TRUE(pixel);
            // The image has 2 by 2 pixels but is drawn 100 points wide. About 280 pixels show that
            // the logo is rendered as it appears on the page, not copied out of the file.
            EXPECT_NEAR(pixel->first, 280, 2);
        }
    }
    // With neither watermark nor logo in either file there is no note at all, not even the page
    // break.
    testing::write_file(ordner / "a.pdf", seite_mit(""));
    EXPECT_TRUE(_removed_background_flowables(ordner / "a.pdf", ordner / "a.pdf", "de", "SVSerif", "SVSerif-Bold", 453.28).empty());
}

}  // namespace
}  // namespace quarvel::faithful

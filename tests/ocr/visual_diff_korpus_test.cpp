// The visual comparison on a real document: a corpus PDF and versions of it made here with qpdf and
// cairo (a stamp added on one page, the logo taken off another, a page of another document put in,
// every page moved by a few pixels), compared with the command line's settings.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "quarvel/base/pdf_montage.hpp"
#include "quarvel/base/pdf_zeichnen.hpp"
#include "quarvel/ocr/visual_diff.hpp"
#include "tests/ocr/hilfen.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {
namespace {

using testing::ocr_wurzel;

std::optional<fs::path> vorlage() { return testing::corpus_path("single/pdf/GeoBase_NHNC1_Data_Model_UML_EN.pdf"); }

// The stamp: a red frame with a word, 200 x 70 points at (330, 540) from the top left of page 3.
constexpr double STEMPEL_X = 330, STEMPEL_Y = 540, STEMPEL_B = 200, STEMPEL_H = 70;

std::string mit_stempel(const fs::path& pdf, int seite) {
    pdf_zeichnen::Blatt blatt;
    blatt.neue_seite(612, 792);
    const layout::Farbe rot{0.8, 0.05, 0.05};
    blatt.rechteck_umranden(STEMPEL_X, STEMPEL_Y, STEMPEL_B, STEMPEL_H, rot, 4);
    blatt.text(STEMPEL_X + 16, STEMPEL_Y + 44, "GENEHMIGT", "DejaVu Sans", 26, rot, true);
    return pdf_montage::montieren(pdf, blatt.abschliessen(), {{seite, 1, 0}}).pdf;
}

void schreiben(QPDF& q, const fs::path& ziel) {
    QPDFWriter w(q, ziel.c_str());
    w.setStaticID(true);
    w.write();
}

// Page 1 without its logo: the operator that draws the image is taken out of the page's content.
void ohne_logo(const fs::path& quelle, const fs::path& ziel) {
    QPDF q;
    q.processFile(quelle.c_str());
    QPDFObjectHandle inhalt = QPDFPageDocumentHelper(q).getAllPages().at(0).getObjectHandle().getKey("/Contents");
    auto puffer = inhalt.getStreamData(qpdf_dl_generalized);
    std::string daten(reinterpret_cast<const char*>(puffer->getBuffer()), puffer->getSize());
    const std::size_t stelle = daten.find("/Image7 Do");
    ASSERT_NE(stelle, std::string::npos);
    daten.erase(stelle, 10);
    inhalt.replaceStreamData(daten, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    schreiben(q, ziel);
}

// Every page drawn dx points to the right and dy points down.
void verschoben(const fs::path& quelle, const fs::path& ziel, double dx, double dy) {
    QPDF q;
    q.processFile(quelle.c_str());
    for (QPDFPageObjectHelper& seite : QPDFPageDocumentHelper(q).getAllPages()) {
        seite.addPageContents(q.newStream("q 1 0 0 1 " + std::to_string(dx) + " " + std::to_string(-dy) + " cm\n"), true);
        seite.addPageContents(q.newStream("\nQ\n"), false);
    }
    schreiben(q, ziel);
}

std::string q(const fs::path& p) { return testing::shell_quote(p.string()); }

struct Fassungen {
    fs::path alt, neu, verschoben;
};

// The versions are made once for all tests of this file.
const Fassungen& fassungen() {
    static const Fassungen f = [] {
        Fassungen v;
        v.alt = *vorlage();
        const fs::path ordner = ocr_wurzel() / "korpus";
        fs::create_directories(ordner);
        const fs::path gestempelt = ordner / "gestempelt.pdf", ohne = ordner / "ohne_logo.pdf";
        testing::write_file(gestempelt, mit_stempel(v.alt, 3));
        ohne_logo(gestempelt, ohne);
        // a page of another document after page 5
        const auto fremd = testing::corpus_path("single/pdf/federal-register-2020-17221.pdf");
        v.neu = ordner / "neu.pdf";
        const auto r = testing::run_command("qpdf --empty --pages " + q(ohne) + " 1-5 " + q(*fremd) + " 1 " + q(ohne) +
                                            " 6-z -- " + q(v.neu));
        if (r.exit_code != 0) throw std::runtime_error(r.output);
        v.verschoben = ordner / "verschoben.pdf";
        verschoben(v.alt, v.verschoben, 2.5, 1.8);
        return v;
    }();
    return f;
}

#define SEMVORA_KORPUS()                                                                   \
    do {                                                                                   \
        if (!vorlage()) GTEST_SKIP() << "shared corpus absent; skipped";                   \
        if (!testing::have_program("qpdf")) GTEST_SKIP() << "qpdf not installed; skipped"; \
    } while (0)

// The logo's box on page 1 as fractions of the page.
Bruchbox logo_box() {
    const pdf::Seite s = pdf::Dokument::oeffnen(*vorlage()).seite(0);
    for (const pdf::Bild& b : s.bilder)
        if (b.pixel_breite == 190) return {b.x0 / s.width, b.top / s.height, b.x1 / s.width, b.bottom / s.height};
    return {};
}

bool enthaelt(const Bruchbox& aussen, const Bruchbox& innen, double spiel) {
    return aussen[0] <= innen[0] + spiel && aussen[1] <= innen[1] + spiel && aussen[2] >= innen[2] - spiel &&
           aussen[3] >= innen[3] - spiel;
}

double flaeche(const Bruchbox& b) { return (b[2] - b[0]) * (b[3] - b[1]); }

TEST(VisualDiffKorpus, StampLogoAndInsertedPageAreFoundTheRestIsPaired) {
    SEMVORA_KORPUS();
    const Fassungen& f = fassungen();
    // the pages of both versions: page 6 of the new one is the inserted page
    std::vector<Seitenpaar> erwartet;
    for (int i = 0; i < 19; ++i) {
        if (i == 5) erwartet.emplace_back(std::nullopt, 5);
        erwartet.emplace_back(i, i < 5 ? i : i + 1);
    }
    EXPECT_EQ(seitenpaare(f.alt, f.neu), erwartet);

    const Bruchbox stempel{STEMPEL_X / 612, STEMPEL_Y / 792, (STEMPEL_X + STEMPEL_B) / 612, (STEMPEL_Y + STEMPEL_H) / 792};
    // the summary's settings, then the report's (with and without the text layer)
    struct Lauf {
        const char* name;
        double dpi;
        int seite;
        bool ohne_text;
    } laeufe[] = {{"Zusammenfassung", 110, 750, true}, {"Bericht", 150, 1000, true}, {"Bericht mit Text", 150, 1000, false}};
    for (const Lauf& l : laeufe) {
        VisualDiffOptions o;
        o.analysis_long_side = l.seite;
        const auto befunde = compare_pdf_pages(f.alt, f.neu, l.dpi, o, std::nullopt, l.ohne_text);
        // by page: the logo may come as several regions (its word and its sign), all removed
        std::map<int, std::pair<std::set<std::string>, Bruchbox>> je_seite;
        for (const VisualChange& c : befunde) {
            auto& [arten, huelle] = je_seite.try_emplace(c.page_index, std::set<std::string>{}, c.box_frac).first->second;
            arten.insert(c.kind);
            huelle = {std::min(huelle[0], c.box_frac[0]), std::min(huelle[1], c.box_frac[1]),
                      std::max(huelle[2], c.box_frac[2]), std::max(huelle[3], c.box_frac[3])};
        }
        ASSERT_EQ(je_seite.size(), 3u) << l.name;
        EXPECT_EQ(je_seite[0].first, std::set<std::string>{"removed"}) << l.name;
        // the logo's picture has white margins, which do not differ: the findings lie inside it
        // and cover most of it
        const Bruchbox logo = logo_box();
        EXPECT_TRUE(enthaelt(logo, je_seite[0].second, 0.01)) << l.name;
        EXPECT_GT(flaeche(je_seite[0].second), 0.5 * flaeche(logo)) << l.name;
        EXPECT_EQ(je_seite[2].first, std::set<std::string>{"added"}) << l.name;
        EXPECT_TRUE(enthaelt(je_seite[2].second, stempel, 0.01)) << l.name;
        EXPECT_EQ(je_seite[5].first, std::set<std::string>{"page_added"}) << l.name;
        for (const VisualChange& c : befunde) {
            if (c.page_index == 2) {
                EXPECT_EQ(c.old_page_index, 2);
            }
        }
        EXPECT_EQ(summarize(befunde).pages, (std::vector<int>{0, 2, 5}));
    }
}

TEST(VisualDiffKorpus, ACopyMovedByAFewPixelsShowsNothing) {
    SEMVORA_KORPUS();
    const Fassungen& f = fassungen();
    VisualDiffOptions zusammenfassung;
    zusammenfassung.analysis_long_side = 750;
    EXPECT_EQ(compare_pdf_pages(f.alt, f.verschoben, 110, zusammenfassung, std::nullopt, true).size(), 0u);
    EXPECT_EQ(compare_pdf_pages(f.alt, f.verschoben, 150, {}, std::nullopt, false).size(), 0u);
}

TEST(VisualDiffKorpus, ReportOfTheRealDocument) {
    SEMVORA_KORPUS();
    const Fassungen& f = fassungen();
    // the first seven pages: the logo, the stamp and the inserted page
    const auto befunde = compare_pdf_pages(f.alt, f.neu, 150, {}, 7, true);
    const fs::path bericht = ocr_wurzel() / "korpus" / "neu_visuell.pdf";
    ASSERT_EQ(render_report_pdf(f.neu, befunde, bericht, 150, 7), bericht);
    EXPECT_EQ(pdf::Dokument::oeffnen(bericht).seitenzahl(), 8);
    EXPECT_EQ(testing::run_command("qpdf --check " + q(bericht)).exit_code, 0);
    // SEMVORA_BERICHT_PNG=folder keeps the report and its first pages as pictures to look at
    if (const char* ordner = std::getenv("SEMVORA_BERICHT_PNG")) {
        fs::copy_file(bericht, fs::path(ordner) / "neu_visuell.pdf", fs::copy_options::overwrite_existing);
        testing::run_command("pdftoppm -r 60 -f 1 -l 7 -png " + q(bericht) + " " + q(fs::path(ordner) / "bericht"));
    }
}

}  // namespace
}  // namespace quarvel::ocr

// The annotated PDF of a real pair of PDF manuals, as the program writes it from the command
// line: the file passes qpdf's check, and every link of the list of changes jumps to a page that
// shows a red numbered badge just below the place it jumps to (seen in poppler's rendering of the
// written file).
#include <gtest/gtest.h>

#include <map>

#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/testsupport.hpp"

namespace {

namespace fs = std::filesystem;
using quarvel::testing::ScratchDir;

bool rot(const std::array<int, 3>& f) { return f[0] > 150 && f[1] < 80 && f[2] < 80; }

TEST(AnnotiertePdf, CorpusManualsLinkEveryListEntryToItsMark) {
    SEMVORA_REQUIRE_SHARED();
    const auto alt = quarvel::testing::corpus_path("pairs/pdf-docx4j-getting-started-8.0-vs-8.2/a.pdf");
    const auto neu = quarvel::testing::corpus_path("pairs/pdf-docx4j-getting-started-8.0-vs-8.2/b.pdf");
    ASSERT_TRUE(alt && neu);
    ScratchDir d;
    quarvel::testing::nutzerordner_anlegen(d.path());
    const auto lauf = quarvel::testing::run_command(
        quarvel::testing::als_neuer_nutzer(d.path(), SEMVORA_PROGRAMM) + " " + quarvel::testing::shell_quote(alt->string()) +
        " " + quarvel::testing::shell_quote(neu->string()) + " --pdf --graphics annotated -o " +
        quarvel::testing::shell_quote(d.path().string()));
    ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
    const fs::path aus = d / "Semvora a vs b.pdf";
    ASSERT_TRUE(fs::exists(aus)) << lauf.output;
    std::string befund;
    EXPECT_TRUE(quarvel::testing::qpdf_sauber(aus, &befund)) << befund;

    const int traeger = 43;  // pages of the revised manual; the appendix follows
    std::map<int, quarvel::testing::Seitenbild> bilder;
    int geprueft = 0;
    for (const auto& v : quarvel::testing::pdf_verweise(aus)) {
        // The manual's own links (its contents) jump within it too.
        if (v.sprung_seite == 0 || v.seite <= traeger) continue;
        ASSERT_LE(v.sprung_seite, traeger);
        auto b = bilder.find(v.sprung_seite);
        if (b == bilder.end()) b = bilder.emplace(v.sprung_seite, quarvel::testing::pdf_seitenbild(aus, v.sprung_seite, 36)).first;
        const auto& bild = b->second;
        // These pages are upright with their media box at the origin: y of the jump from the top.
        const double oben = bild.hoehe * 72.0 / 36 - v.sprung_y;
        bool badge = false;
        for (double y = oben; y < oben + 40 && !badge; y += 1)
            for (double x = 0; x < bild.breite * 2.0 && !badge; x += 1)
                if (y >= 0 && y < bild.hoehe * 2.0) badge = rot(bild.farbe_pt(x, y));
        EXPECT_TRUE(badge) << "link on page " << v.seite << " to page " << v.sprung_seite << " at " << v.sprung_y;
        ++geprueft;
    }
    EXPECT_GT(geprueft, 20);
    EXPECT_FALSE(quarvel::testing::pdf_gliederung(aus).empty());
}

}  // namespace

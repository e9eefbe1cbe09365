#include "quarvel/reports/output_pdf_annotated.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reports/output_pdf.hpp"
#include "quarvel/reports/pdf_analyse.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"
#include "tests/reports/docx_pruefung.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::reports {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using engine::ChangeRecord;
using engine::CompareResult;
using pruefung::par;
using pruefung::seg;
using testing::ScratchDir;

constexpr const char* HELVETICA = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >>";

std::string zeile(double x, double y, const std::string& t) {
    return "BT /F1 12 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + t + ") Tj ET\n";
}

// Four pages: an ordinary one, one turned by /Rotate 90, one whose media box does not start at
// the origin, and one whose crop box shows only part of its media box.
fs::path traeger(const ScratchDir& d) {
    testing::PdfBau bau;
    bau.info("/Author (Eva Beispiel) /Title (Vertrag)");
    bau.seite(zeile(72, 700, "The quick brown fox jumps over the lazy dog"), HELVETICA);
    bau.seite(zeile(72, 500, "Second page shows the rotated contract clause"), HELVETICA, "/Rotate 90");
    bau.seite(zeile(172, 900, "Third page carries an offset media box"), HELVETICA, "/MediaBox [100 200 712 992]");
    bau.seite(zeile(72, 600, "Fourth page keeps a cropped view here"), HELVETICA,
              "/MediaBox [0 0 612 792] /CropBox [40 400 560 700]");
    const fs::path p = d / "neu.pdf";
    testing::write_file(p, bau.pdf());
    return p;
}

ChangeRecord aenderung(int nummer, std::string kind, std::u32string alt, std::u32string neu, int absatz) {
    ChangeRecord c;
    c.number = nummer;
    c.kind = std::move(kind);
    c.old_text = c.kern_alt = std::move(alt);
    c.new_text = c.kern_neu = std::move(neu);
    c.paragraph_index = absatz;
    return c;
}

CompareResult ergebnis() {
    CompareResult r;
    r.paragraphs = {
        par({seg("equal", U"The quick "), seg("insert", U"brown "), seg("equal", U"fox jumps over the lazy dog")}),
        par({seg("equal", U"Second page shows the "), seg("insert", U"rotated "), seg("equal", U"contract clause")}),
        par({seg("equal", U"Third page carries an "), seg("delete", U"old "), seg("insert", U"offset "),
             seg("equal", U"media box")}),
        par({seg("equal", U"Fourth page keeps a "), seg("delete", U"wide "), seg("equal", U"cropped view here")}),
        par({seg("delete", U"A paragraph that went away entirely")}),
    };
    r.changes = {aenderung(1, "ins", U"", U"brown", 1), aenderung(2, "ins", U"", U"rotated", 2),
                 aenderung(3, "repl", U"old", U"offset", 3), aenderung(4, "del", U"wide", U"", 4),
                 aenderung(5, "del", U"A paragraph that went away entirely", U"", 5)};
    return r;
}

const testing::PdfWortbox* wort(const std::vector<testing::PdfZeile>& zeilen, int seite, const std::string& text) {
    for (const auto& z : zeilen)
        if (z.seite == seite)
            for (const auto& w : z.woerter)
                if (w.text == text) return &w;
    return nullptr;
}

// Mean colour of the rendered box.
std::array<double, 3> mittel(const testing::Seitenbild& bild, const testing::PdfWortbox& w) {
    std::array<double, 3> summe{};
    int n = 0;
    for (double y = w.y0; y <= w.y1; y += 0.5)
        for (double x = w.x0; x <= w.x1; x += 0.5) {
            const auto f = bild.farbe_pt(x, y);
            for (int i = 0; i < 3; ++i) summe[static_cast<std::size_t>(i)] += f[static_cast<std::size_t>(i)];
            ++n;
        }
    for (double& s : summe) s /= std::max(1, n);
    return summe;
}

bool gelb(const std::array<double, 3>& f) { return f[2] < f[0] - 25 && f[2] < f[1] - 25; }
bool rot(const std::array<int, 3>& f) { return f[0] > 150 && f[1] < 90 && f[2] < 90; }

// The marks sit on the right words of every kind of page (what poppler reads and renders of the
// written file, not what the build computed), the pages grew by their band, every link of the
// list and every outline entry leads to the page of its mark, qpdf finds nothing wrong, and the
// change that is on no page is counted in the warning.
TEST(AnnotatedPdf, MarksTheRightWordsOnEveryKindOfPage) {
    ScratchDir d;
    const fs::path neu = traeger(d);
    CompareResult r = ergebnis();
    const fs::path aus = d / "aus.pdf";
    const auto [pfad, marken] =
        build_annotated_pdf({.result = r, .output_path = aus, .file_old = neu, .file_new = neu, .author = "Tester", .lang = "en"});
    EXPECT_EQ(pfad, aus);
    EXPECT_EQ(marken, 4);
    std::string befund;
    EXPECT_TRUE(testing::qpdf_sauber(aus, &befund)) << befund;

    const auto zeilen = testing::pdf_zeilen(aus);
    const std::vector<std::tuple<int, std::string, std::string>> faelle = {
        {1, "brown", "lazy"}, {2, "rotated", "clause"}, {3, "offset", "media"}, {4, "a", "cropped"}};
    const double band = 2 * 8 + 28 + 11;  // one legend line
    for (const auto& [seite, markiert, frei] : faelle) {
        SCOPED_TRACE(markiert);
        const testing::Seitenbild bild = testing::pdf_seitenbild(aus, seite, 144);
        const auto* w = wort(zeilen, seite, markiert);
        const auto* u = wort(zeilen, seite, frei);
        ASSERT_TRUE(w && u);
        EXPECT_TRUE(gelb(mittel(bild, *w)));
        EXPECT_FALSE(gelb(mittel(bild, *u)));
        // The badge beside its word's line, left of the word, covering no word of the page
        // (before, it sat on the last letters of "quick").
        std::optional<double> scheibe;
        for (double x = 0; x < w->x0 && !scheibe; x += 0.5)
            if (rot(bild.farbe_pt(x, w->y0 + 7))) scheibe = x;
        EXPECT_TRUE(scheibe) << w->x0 << " " << w->y0;
        for (const auto& z : zeilen) {
            if (z.seite != seite || z.y0 < band) continue;  // the legend's own discs stand in the band
            for (const auto& x : z.woerter)
                for (double py = x.y0 + 1; py < x.y1 - 1 && x.text.find_first_not_of("0123456789") != std::string::npos; py += 0.5)
                    for (double px = x.x0 + 0.5; px < x.x1 - 0.5; px += 0.5) {
                        ASSERT_FALSE(rot(bild.farbe_pt(px, py))) << x.text;
                    }
        }
        // The band above the page: its top line in the brand blue, the legend badge in red.
        const auto oben = bild.farbe_pt(100, 0.8);
        EXPECT_TRUE(oben[2] > 200 && oben[0] < 60) << oben[0] << " " << oben[1] << " " << oben[2];
        // The whole media box and the band are shown, turned as the page is.
        const bool quer = seite == 2;
        EXPECT_NEAR(bild.breite * 72.0 / 144, quer ? 792 : 612, 1);
        EXPECT_NEAR(bild.hoehe * 72.0 / 144, (quer ? 612 : 792) + band, 1);
    }
    EXPECT_THAT(testing::pdf_text(aus, 1), HasSubstr("Comparison notes"));
    EXPECT_THAT(testing::pdf_text(aus, 1), HasSubstr("inserted \"brown\""));
    EXPECT_THAT(testing::pdf_text(aus, 3), HasSubstr("changed from \"old\" to \"offset\""));

    std::set<int> ziele;
    for (const auto& v : testing::pdf_verweise(aus)) {
        EXPECT_GT(v.seite, 4);
        ziele.insert(v.sprung_seite);
    }
    EXPECT_EQ(ziele, (std::set<int>{1, 2, 3, 4}));
    std::vector<int> gliederung;
    for (const auto& g : testing::pdf_gliederung(aus)) gliederung.push_back(g.seite);
    EXPECT_EQ(gliederung, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_THAT(r.warnings, ::testing::Contains(HasSubstr("Annotierter PDF-Vergleich: 1 erkannte")));
}

// Progress comes in the order of the phases; a cancel test that answers true at any of its points
// ends the build without a file.
TEST(AnnotatedPdf, ProgressAndCancelling) {
    ScratchDir d;
    const fs::path neu = traeger(d);
    const fs::path aus = d / "aus.pdf";
    std::vector<std::string> phasen;
    int tests = 0;
    {
        CompareResult r = ergebnis();
        build_annotated_pdf({.result = r,
                             .output_path = aus,
                             .file_old = neu,
                             .file_new = neu,
                             .on_progress = [&](std::string_view p, long, long) { phasen.emplace_back(p); },
                             .should_cancel = [&] { return ++tests < 0; }});
        fs::remove(aus);
    }
    EXPECT_EQ(phasen, (std::vector<std::string>{"read", "locate", "overlay", "merge"}));
    for (int stelle = 1; stelle <= tests; ++stelle) {
        CompareResult r = ergebnis();
        int n = 0;
        EXPECT_THROW(build_annotated_pdf({.result = r,
                                          .output_path = aus,
                                          .file_old = neu,
                                          .file_new = neu,
                                          .should_cancel = [&] { return ++n == stelle; }}),
                     AbgebrochenError);
    }
    EXPECT_FALSE(fs::exists(aus));
    std::vector<fs::path> reste;
    for (const auto& e : fs::directory_iterator(d.path())) reste.push_back(e.path().filename());
    EXPECT_EQ(reste, std::vector<fs::path>{"neu.pdf"});
}

TEST(AnnotatedPdf, WithoutChangesTheCarrierIsFollowedByTheAppendix) {
    ScratchDir d;
    const fs::path neu = traeger(d);
    CompareResult r;
    r.paragraphs = {par({seg("equal", U"The quick brown fox jumps over the lazy dog")})};
    const fs::path aus = d / "aus.pdf";
    EXPECT_EQ(build_annotated_pdf({.result = r, .output_path = aus, .file_old = neu, .file_new = neu}).second, 0);
    EXPECT_TRUE(testing::qpdf_sauber(aus));
    EXPECT_GT(std::stoi(testing::pdf_info(aus)["Pages"]), 4);
    EXPECT_EQ(testing::pdf_info(aus)["Page size"].substr(0, 9), "612 x 792");
    // The program's author, not the carrier's.
    EXPECT_EQ(testing::pdf_info(aus)["Author"], pdf_autor());
    EXPECT_THAT(testing::pdf_text(aus, 5), HasSubstr(tr("doc_appendix", "de")));
}

// Picture findings come from the format-faithful PDF's routines: a new picture is framed in blue,
// a vanished one whose place now holds text only along its top edge, one on a page the carrier
// lacks not at all; the frames take the numbers of their list entries.
TEST(AnnotatedPdf, PictureFramesFromTheFindings) {
    ScratchDir d;
    const fs::path neu = traeger(d);
    CompareResult r;
    r.paragraphs = {par({seg("equal", U"The quick brown fox jumps over the lazy dog")})};
    FormattreueWege wege;
    wege.bilder = [&](const fs::path& p) -> std::optional<Seitenbilder> {
        if (p != neu) return Seitenbilder{};
        BildEintrag b;
        b.x0 = 300, b.oben = 300, b.x1 = 400, b.unten = 400;
        return Seitenbilder{{b}};
    };
    wege.bilder_abgleichen = [](const Seitenbilder&, Seitenbilder& n) {
        for (auto& s : n)
            for (auto& b : s) b._st = "ins";
        BildEintrag unter_text;  // over the first line of page 1 (y 80 to 100 from the top)
        unter_text.x0 = 60, unter_text.oben = 70, unter_text.x1 = 200, unter_text.unten = 170;
        BildEintrag fort = unter_text;
        fort.seite = 9;
        return std::vector<BildEintrag>{unter_text, fort};
    };
    wege.bildbefunde_eintragen = [](CompareResult& res, const Seitenbilder&, const std::vector<BildEintrag>&) {
        res.changes.push_back(aenderung(1, "objekt_ins", U"", U"", 0));
        res.changes.push_back(aenderung(2, "objekt_del", U"", U"", 0));
        res.changes.push_back(aenderung(3, "objekt_del", U"", U"", 0));
    };
    formattreue_wege_setzen(wege);
    const fs::path aus = d / "aus.pdf";
    const int marken =
        build_annotated_pdf({.result = r, .output_path = aus, .file_old = neu, .file_new = neu, .lang = "en"}).second;
    formattreue_wege_setzen({});
    EXPECT_EQ(marken, 2);
    EXPECT_EQ(r.changes.size(), 3u);
    const double band = 2 * 8 + 28 + 2 * 11;
    const testing::Seitenbild bild = testing::pdf_seitenbild(aus, 1, 144);
    const auto blau = bild.farbe_pt(300, band + 350);  // left edge of the new picture's frame
    EXPECT_TRUE(blau[2] > 150 && blau[0] < 60) << blau[0] << " " << blau[1] << " " << blau[2];
    const auto oben = bild.farbe_pt(130, band + 70);     // top edge of the vanished one
    EXPECT_TRUE(oben[0] > 150 && oben[1] < 60) << oben[0] << " " << oben[1] << " " << oben[2];
    const auto unten = bild.farbe_pt(130, band + 170);   // its former bottom edge: cut away
    EXPECT_GT(unten[1], 200);
    const std::string legende = testing::pdf_text(aus, 1);
    EXPECT_THAT(legende, HasSubstr(tr("kind_objekt_ins", "en")));
    EXPECT_THAT(legende, HasSubstr(tr("kind_objekt_del", "en")));
}

TEST(AnnotatedPdf, DiscsStandBesideTheirWordsCoveringNone) {
    // "Package version 2" at x 72, words 3 points apart, and a line at the page's left edge.
    auto w = [](double x0, double x1, double top) { return reading::PdfWort{U"w", x0, x1, top, top + 12}; };
    const std::vector<reading::PdfWort> woerter = {w(72, 118, 100), w(121, 160, 100), w(163, 170, 100), w(2, 40, 200),
                                                   w(43, 90, 200)};
    using Lage = std::pair<double, double>;
    std::vector<Lage> gesetzt;
    // The line's first word: left of it, as before.
    EXPECT_EQ(_scheibenlage({72, 100, 118, 112}, woerter, gesetzt, 612, 7), (Lage{64, 107}));
    // A word inside the line: not on "Package" but in the margin before the line; a second disc
    // of the same line beside the first.
    EXPECT_EQ(_scheibenlage({121, 100, 160, 112}, woerter, gesetzt, 612, 7), (Lage{64, 107}));
    gesetzt.emplace_back(64, 107);
    EXPECT_EQ(_scheibenlage({163, 100, 170, 112}, woerter, gesetzt, 612, 7), (Lage{49, 107}));
    // No room before a line at the page's edge: after its end.
    EXPECT_EQ(_scheibenlage({2, 200, 40, 212}, woerter, gesetzt, 612, 7), (Lage{98, 207}));
}

TEST(AnnotatedPdf, LegendTextsAndLines) {
    AenderungsItem i;
    i.kind = "replace";
    i.old = U" alt ";
    i.neu = U"neu";
    EXPECT_EQ(_legend_text(i, "en"), "changed from \"alt\" to \"neu\"");
    EXPECT_EQ(_legend_text(i, "fr"), "geändert von \"alt\" auf \"neu\"");
    i.kind = "move_from";
    EXPECT_EQ(_legend_text(i, "en"), "moved away: \"alt\"");
    i.kind = "objekt_ins";
    EXPECT_EQ(_legend_text(i, "en"), tr("kind_objekt_ins", "en"));
    // A narrow page allows 28 characters a line; a longer word stands alone.
    const auto zeilen = _legendenzeilen(U"eingefügt \"aaaa bbbb cccc dddd eeee ffff\" xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 100);
    EXPECT_EQ(zeilen, (std::vector<std::u32string>{U"eingefügt \"aaaa bbbb cccc", U"dddd eeee ffff\"",
                                                    U"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}));
    EXPECT_EQ(_legendenzeilen(U"x", 612).size(), 1u);
}

}  // namespace
}  // namespace quarvel::reports

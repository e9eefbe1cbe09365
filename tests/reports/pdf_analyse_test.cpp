/*
 * Builds tiny PDFs and checks what _analyze_new_pdf finds in them and how
 * should_suggest_annotated_pdf turns a new file and a number of changes into a yes or no. The
 * pages are put together from strokes, a grey picture and lines of text, written to a scratch
 * directory and read back from disk. Limits counted in pages, strokes or changes are met with one
 * value on each side. The last test rewrites a file under its old name and then asks from several
 * threads at once.
 */
#include "quarvel/reports/pdf_analyse.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::reports {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

constexpr const char* HELVETICA = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";

// Twenty-four words of text.
std::string worte() {
    std::string s;
    for (int z = 0; z < 4; ++z)
        s += "BT /F1 10 Tf 72 " + std::to_string(700 - 14 * z) + " Td (alpha beta gamma delta epsilon zeta) Tj ET\n";
    return s;
}

std::string striche(int n) {
    std::string s;
    // Each line ends in its own S, so n is the number of separately painted strokes and not of
    // segments within one path.
    for (int i = 0; i < n; ++i) s += std::to_string(50 + i) + " 100 m " + std::to_string(50 + i) + " 200 l S\n";
    return s;
}

// A grey picture over the given share of a 612 x 792 page (full width, share of the height).
std::string bild(double anteil) {
    // The matrix stretches 2 x 2 samples over the page, 633.6 points high for a share of 0.8; q
    // and Q keep that scaling away from text drawn afterwards. The space before EI also ends the
    // last hex escape, which would otherwise take in the E.
    return "q 612 0 0 " + std::to_string(792 * anteil) + " 0 0 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x80\x80\x80\x80 EI Q\n";
}

enum class Art { text, grafik, scan };

fs::path pdf(const ScratchDir& d, const std::string& name, const std::vector<Art>& seiten, bool mit_text = true) {
    testing::PdfBau bau;
    for (Art a : seiten)
        bau.seite((a == Art::grafik ? striche(40) : a == Art::scan ? bild(1.0) : "") + (mit_text ? worte() : ""), HELVETICA);
    const fs::path p = d / name;
    testing::write_file(p, bau.pdf());
    return p;
}

engine::CompareResult mit_aenderungen(int n) {
    engine::CompareResult r;
    r.changes.resize(static_cast<std::size_t>(n));
    return r;
}

TEST(PdfAnalyse, GraphicalPagesNeedHalfThePagesRoundedUp) {
    ScratchDir d;
    EXPECT_TRUE(_analyze_new_pdf(pdf(d, "1.pdf", {Art::grafik})).graphics_heavy);
    EXPECT_TRUE(_analyze_new_pdf(pdf(d, "2.pdf", {Art::grafik, Art::text})).graphics_heavy);
    EXPECT_FALSE(_analyze_new_pdf(pdf(d, "3.pdf", {Art::grafik, Art::text, Art::text})).graphics_heavy);
    EXPECT_TRUE(_analyze_new_pdf(pdf(d, "3b.pdf", {Art::grafik, Art::grafik, Art::text})).graphics_heavy);
    // Half of five pages rounds up to three, so two graphical pages are too few here, while two of
    // three are enough above.
    EXPECT_FALSE(_analyze_new_pdf(pdf(d, "5.pdf", {Art::grafik, Art::grafik, Art::text, Art::text, Art::text})).graphics_heavy);
    // 39 strokes do not make a page graphical.
    testing::PdfBau bau;
    bau.seite(striche(39) + worte(), HELVETICA);
    testing::write_file(d / "39.pdf", bau.pdf());
    EXPECT_FALSE(_analyze_new_pdf(d / "39.pdf").graphics_heavy);
}

TEST(PdfAnalyse, UnderlaidPagesAndTextLayer) {
    ScratchDir d;
    const PdfAnalyse scan = _analyze_new_pdf(pdf(d, "scan.pdf", {Art::scan, Art::scan}));
    EXPECT_TRUE(scan.image_underlaid);
    EXPECT_TRUE(scan.has_text_layer);
    EXPECT_EQ(scan.words_first5, 48u);
    EXPECT_FALSE(scan.text_fehler);
    testing::PdfBau bau;
    // Pictures without words: the pair has to pass as underlaid although the second picture stays
    // under 80 percent of the page height.
    bau.seite(bild(0.8), HELVETICA);
    bau.seite(bild(0.79), HELVETICA);
    testing::write_file(d / "80.pdf", bau.pdf());
    const PdfAnalyse a = _analyze_new_pdf(d / "80.pdf");
    EXPECT_TRUE(a.image_underlaid);
    EXPECT_FALSE(a.has_text_layer);
    EXPECT_EQ(a.words_first5, 0u);
    // Unreadable: the fallback values.
    testing::write_file(d / "kaputt.pdf", "kein PDF");
    const PdfAnalyse k = _analyze_new_pdf(d / "kaputt.pdf");
    EXPECT_FALSE(k.graphics_heavy || k.image_underlaid || k.has_text_layer);
    EXPECT_TRUE(k.text_fehler);
}

TEST(PdfAnalyse, SuggestionFollowsTheLimits) {
    ScratchDir d;
    const fs::path grafik = pdf(d, "grafik.pdf", {Art::grafik});
    const fs::path scan = pdf(d, "scan.PDF", {Art::scan});
    const fs::path ohne_text = pdf(d, "leer.pdf", {Art::grafik}, false);
    const fs::path text = pdf(d, "text.pdf", {Art::text});
    struct Fall {
        fs::path alt, neu;
        int aenderungen;
        bool erwartet;
    };
    // Graphical pages pass up to 60 changes and underlaid ones up to 150. The old files are never
    // written, so their names alone must decide, in capitals too. Without a text layer, one change
    // is already refused.
    const std::vector<Fall> faelle = {
        {d / "a.pdf", grafik, 60, true},   {d / "a.pdf", grafik, 61, false}, {d / "a.pdf", scan, 150, true},
        {d / "a.pdf", scan, 151, false},   {d / "a.pdf", ohne_text, 1, false}, {d / "a.pdf", text, 1, false},
        {d / "a.docx", grafik, 1, false},  {d / "A.PDF", grafik, 0, true},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(should_suggest_annotated_pdf(f.alt, f.neu, mit_aenderungen(f.aenderungen)), f.erwartet)
            << f.neu << " " << f.aenderungen;
}

TEST(PdfAnalyse, CacheFollowsTheFileAndIsSafeAcrossThreads) {
    ScratchDir d;
    const fs::path p = pdf(d, "x.pdf", {Art::grafik});
    EXPECT_TRUE(_analyze_new_pdf(p).graphics_heavy);
    // Same path, other content: an answer remembered from the first call would still say
    // graphical.
    pdf(d, "x.pdf", {Art::text, Art::text, Art::text});
    EXPECT_FALSE(_analyze_new_pdf(p).graphics_heavy);
    std::vector<fs::path> dateien;
    for (int i = 0; i < 4; ++i) dateien.push_back(pdf(d, "t" + std::to_string(i) + ".pdf", {i % 2 ? Art::grafik : Art::text}));
    std::vector<std::thread> faeden;
    std::atomic<int> falsch{0};
    for (int t = 0; t < 4; ++t)
        faeden.emplace_back([&, t] {
            for (int k = 0; k < 20; ++k) {
                // Thread t starts at file t and moves on by one, so the threads tend to ask for
                // different files at the same moment; 20 rounds bring each thread to each file
                // five times.
                const std::size_t i = static_cast<std::size_t>((t + k) % 4);
                if (_analyze_new_pdf(dateien[i]).graphics_heavy != (i % 2 == 1)) ++falsch;
            }
        });
    // Joining comes before the count is read, and before the locals that the threads hold by
    // reference go away.
    for (auto& f : faeden) f.join();
    EXPECT_EQ(falsch.load(), 0);
}

}  // namespace
}  // namespace quarvel::reports

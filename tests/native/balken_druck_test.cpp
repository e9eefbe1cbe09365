// Change bars on a real print: the flat print template of a corpus pair printed by LibreOffice,
// then the bars. Proved on the rendered pages (pdftoppm), not on the survey that placed them:
// every band of rows that shows text in a change colour has a bar beside it in the margin, every
// bar stands beside such text, and no page from the appendix on has a bar. qpdf finds the file
// sound and the printed bytes stay its prefix.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "quarvel/native/native_docx.hpp"
#include "quarvel/printing/balken_pdf.hpp"
#include "quarvel/printing/word_druck.hpp"
#include "tests/native/lo_werkzeug.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;

constexpr int DPI = 144;
constexpr double PT = DPI / 72.0;

struct Bild {
    int breite = 0, hoehe = 0;
    std::string pixel;
    std::array<int, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(breite) + static_cast<std::size_t>(x)) * 3;
        return {static_cast<unsigned char>(pixel[i]), static_cast<unsigned char>(pixel[i + 1]),
                static_cast<unsigned char>(pixel[i + 2])};
    }
};

Bild rendern(const fs::path& pdf, int seite, const fs::path& ordner) {
    const fs::path basis = ordner / ("s" + std::to_string(seite));
    qt::run_command("pdftoppm -r " + std::to_string(DPI) + " -singlefile -f " + std::to_string(seite) + " -l " +
                    std::to_string(seite) + " " + qt::shell_quote(pdf.string()) + " " + qt::shell_quote(basis.string()));
    std::istringstream ein(qt::read_file(basis.string() + ".ppm"));
    std::string art;
    int maximal = 0;
    Bild b;
    ein >> art >> b.breite >> b.hoehe >> maximal;
    ein.get();
    b.pixel.assign(std::istreambuf_iterator<char>(ein), {});
    return b;
}

bool aenderungsfarbe(const std::array<int, 3>& p) {
    static const std::array<std::array<int, 3>, 6> farben = {{{0xC0, 0, 0}, {0, 0x50, 0xB3}, {0x1E, 0x7A, 0x3C},
                                                              {0x70, 0x30, 0xA0}, {0xC5, 0x5A, 0x11}, {0x7A, 0x4A, 0x21}}};
    for (const auto& f : farben)
        if (std::abs(p[0] - f[0]) < 24 && std::abs(p[1] - f[1]) < 24 && std::abs(p[2] - f[2]) < 24) return true;
    return false;
}

// Bands of rows (from, to) where the test holds for some pixel in columns [x0, x1).
std::vector<std::pair<int, int>> baender(const Bild& b, int x0, int x1) {
    std::vector<std::pair<int, int>> aus;
    for (int y = 0; y < b.hoehe; ++y) {
        bool treffer = false;
        for (int x = std::max(0, x0); x < std::min(b.breite, x1) && !treffer; ++x) treffer = aenderungsfarbe(b.at(x, y));
        if (!treffer) continue;
        if (!aus.empty() && y - aus.back().second <= 2)
            aus.back().second = y;
        else
            aus.emplace_back(y, y);
    }
    return aus;
}

bool beruehrt(const std::pair<int, int>& a, const std::vector<std::pair<int, int>>& liste) {
    for (const auto& b : liste)
        if (a.first <= b.second + 2 && b.first <= a.second + 2) return true;
    return false;
}

TEST(BalkenDruck, BalkenStehenNebenDenGeaendertenZeilenEinesEchtenDrucks) {
    const auto alt = qt::corpus_path("pairs/docx-docx4j-contributor-agreement-2013-vs-2018/a.docx");
    const auto neu = qt::corpus_path("pairs/docx-docx4j-contributor-agreement-2013-vs-2018/b.docx");
    if (!alt || !neu) GTEST_SKIP() << "the shared corpus is not reachable; skipped";
    if (!testing::libreoffice_da()) GTEST_SKIP() << "LibreOffice not installed; skipped";
    const qt::ScratchDir ordner;
    NativeAuftrag a;
    a.old_path = *alt;
    a.new_path = *neu;
    a.output_path = ordner / "vorlage.docx";
    a.flat = true;
    build_native_trackchanges_docx(a);
    const auto gedruckt = printing::docx_to_pdf(a.output_path, ordner.path());
    ASSERT_TRUE(gedruckt);
    const std::string original = qt::read_file(*gedruckt);

    const printing::Balkenbefund befund = printing::balken_nachtragen(*gedruckt);
    ASSERT_TRUE(befund.geaendert);
    EXPECT_EQ(befund.offen, 0);
    const auto anhang = befund.anhang;
    ASSERT_TRUE(anhang);
    const std::string neu_bytes = qt::read_file(*gedruckt);
    EXPECT_EQ(neu_bytes.compare(0, original.size(), original), 0);
    EXPECT_TRUE(qt::qpdf_sauber(*gedruckt));
    if (const char* behalten = std::getenv("BALKEN_DRUCK_BEHALTEN")) fs::copy_file(*gedruckt, behalten, fs::copy_options::overwrite_existing);

    // The bars stand 12 pt left of the text edge, which LibreOffice puts at the page margin.
    const auto seiten = printing::_erhebung_layoutleser(*gedruckt);
    int balkenbaender = 0;
    for (int s = 0; s < static_cast<int>(seiten.size()); ++s) {
        SCOPED_TRACE("page " + std::to_string(s + 1));
        const Bild b = rendern(*gedruckt, s + 1, ordner.path());
        const int x = static_cast<int>(printing::_balkenlage(seiten[static_cast<std::size_t>(s)].rand) * PT);
        const auto balken = baender(b, x - static_cast<int>(3 * PT), x + static_cast<int>(3 * PT));
        if (s >= *anhang) {
            EXPECT_TRUE(balken.empty());
            continue;
        }
        const auto text = baender(b, x + static_cast<int>(6 * PT), b.breite);
        for (const auto& t : text) EXPECT_TRUE(beruehrt(t, balken)) << "marked rows " << t.first << "-" << t.second;
        for (const auto& k : balken) EXPECT_TRUE(beruehrt(k, text)) << "bar rows " << k.first << "-" << k.second;
        // A line with a deletion and an insertion gets a red and a blue part side by side.
        for (const auto& z : seiten[static_cast<std::size_t>(s)].zeilen) {
            if (!z.arten.count("del") || !z.arten.count("ins")) continue;
            const int y = static_cast<int>(z.mitte * PT);
            EXPECT_TRUE(aenderungsfarbe(b.at(x - static_cast<int>(0.55 * PT), y)) &&
                        b.at(x - static_cast<int>(0.55 * PT), y)[0] > 150)
                << "red part at row " << y;
            EXPECT_GT(b.at(x + static_cast<int>(0.55 * PT), y)[2], 150) << "blue part at row " << y;
        }
        balkenbaender += static_cast<int>(balken.size());
    }
    EXPECT_GT(balkenbaender, 0);
}

}  // namespace
}  // namespace quarvel::native

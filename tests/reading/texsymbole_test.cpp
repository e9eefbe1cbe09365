// TeX's symbol glyphs on the small pair of tools/pdf_texsymbole.py: Type 1 fonts embedded without
// ToUnicode whose glyph names come from the font program's own encoding or from /Differences, as
// pdfTeX writes its math fonts. The page model gives their characters, the clean-up joins the
// signs TeX builds from two glyphs and drops a glyph without any character, and the read text and
// the comparison carry the signs and never a placeholder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/seitenzeichen.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::reading;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;

namespace {

class TexSymbole : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ordner_ = new qt::ScratchDir;
        const auto lauf = qt::run_command("/usr/bin/python3 " + qt::shell_quote((qt::source_dir() / "tools/pdf_texsymbole.py").string()) +
                                          " " + qt::shell_quote(ordner_->path().string()) + " 2>&1");
        ok_ = lauf.exit_code == 0;
        ausgabe_ = lauf.output;
    }
    static void TearDownTestSuite() {
        delete ordner_;
        ordner_ = nullptr;
    }
    void SetUp() override {
        if (!qt::have_program("python3")) GTEST_SKIP() << "python3 not installed; skipped";
        ASSERT_TRUE(ok_) << ausgabe_;
        pdf_seitencache_leeren();
    }
    static fs::path alt() { return ordner_->path() / "a.pdf"; }
    static fs::path neu() { return ordner_->path() / "b.pdf"; }

    static qt::ScratchDir* ordner_;
    static bool ok_;
    static std::string ausgabe_;
};
qt::ScratchDir* TexSymbole::ordner_ = nullptr;
bool TexSymbole::ok_ = false;
std::string TexSymbole::ausgabe_;

// The characters' texts up to the plain text below the symbols.
std::string text_von(const std::vector<Zeichen>& chars) {
    std::u32string t;
    for (const Zeichen& z : chars) t += z.text;
    return text::to_utf8(t.substr(0, t.find(U"The compiler")));
}

}  // namespace

TEST_F(TexSymbole, GlyphNamesOfTheFontsOwnEncodingAndOfItsDifferencesBecomeCharacters) {
    const PageData& seite = pdf_page_data(alt())->at(0);
    // Each symbol glyph with its character: TeX's own names (circle, prime, negation slash,
    // owner, angle brackets) as well as those of the standard list; the glyph no list names
    // stays a placeholder in the page model, as the page test for recognition needs it.
    EXPECT_EQ(text_von(seite.chars),
              "Copyright\u25EFc2009 ACMf\u2032(x) = sevena \u0338= b holds\u2022 item \u2192 next \u2264\u2208\u2212"
              "\u220B\u27E8a\u27E9 (cid:127) end");
}

TEST_F(TexSymbole, TheCleanUpJoinsTheSignsTexBuildsFromTwoGlyphsAndDropsAGlyphWithoutACharacter) {
    const PageData& seite = pdf_page_data(alt())->at(0);
    Bereinigungszaehler zaehler;
    const std::vector<Zeichen> sauber = seitenzeichen_bereinigt(seite, &zaehler);
    EXPECT_EQ(text_von(sauber),
              "Copyright\u00A92009 ACMf\u2032(x) = sevena \u2260 b holds\u2022 item \u2192 next \u2264\u2208\u2212"
              "\u220B\u27E8a\u27E9  end");
    EXPECT_EQ(zaehler["platzhalter"], 1);
    // The joined copyright sign keeps the circle's box.
    const auto zeichen = std::find_if(sauber.begin(), sauber.end(), [](const Zeichen& z) { return z.text == U"\u00A9"; });
    ASSERT_NE(zeichen, sauber.end());
    EXPECT_NEAR(zeichen->x1 - zeichen->x0, 10, 0.01);
}

TEST_F(TexSymbole, TheReadTextAndTheFindingsCarryTheSignsAndNoPlaceholder) {
    const ExtractedDocument a = extract(alt(), {}), b = extract(neu(), {});
    std::u32string alles;
    for (const auto& p : a.paragraphs) alles += p + U"\n";
    const std::string t = text::to_utf8(alles);
    for (const char* zeichen : {"Copyright \u00A9 2009 ACM", "f\u2032(x) = seven", "a \u2260 b", "\u220B\u27E8a\u27E9"})
        EXPECT_NE(t.find(zeichen), std::string::npos) << zeichen << " in " << t;
    EXPECT_EQ(t.find("cid:"), std::string::npos) << t;
    const engine::CompareResult r = engine::compare(a.paragraphs, b.paragraphs);
    ASSERT_EQ(r.changes.size(), 1u);
    // The entry names its short paragraph, the prime in it.
    EXPECT_EQ(r.changes[0].old_text, U"f\u2032(x) = seven");
    EXPECT_EQ(r.changes[0].new_text, U"f\u2032(x) = eight");
}

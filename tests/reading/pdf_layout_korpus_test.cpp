// The layout steps on real multi-column and typeset documents of the shared corpus: the blocks
// must follow the reading order that pdftotext finds on its own, and running heads, page feet and
// page numbers must be recognised as furniture.
#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/reading/blockformat.hpp"
#include "quarvel/reading/pdf_seitenstufe.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::reading;

namespace {

// The words of a text with hyphens dropped, so that a word hyphenated at a line end and the
// same word joined compare equal.
std::vector<std::u32string> woerter(std::u32string t) {
    std::erase_if(t, [](char32_t c) { return c == U'-' || c == U'\u00AD'; });
    return text::split(t);
}

struct Vergleich {
    std::size_t gleich = 0, unsere = 0;
    double anteil() const { return unsere ? static_cast<double>(gleich) / static_cast<double>(unsere) : 1.0; }
};

// Our words of one page (furniture left out) in order against pdftotext's.
Vergleich mit_pdftotext(const std::filesystem::path& pdf, int seite, const std::vector<PageBlock>& bloecke,
                        const std::set<std::u32string>& kopf_fuss) {
    std::u32string unser;
    for (const auto& b : bloecke)
        if (!kopf_fuss.count(normalize_hf(b.text))) unser += b.text + U' ';
    const auto ref = quarvel::testing::run_command("pdftotext -q -f " + std::to_string(seite) + " -l " + std::to_string(seite) + " " +
                                          quarvel::testing::shell_quote(pdf.string()) + " -");
    const auto a = woerter(unser);
    const auto b = woerter(text::from_utf8(ref.output));
    const engine::BlockMatcher<std::u32string> m(a, b, false);
    Vergleich v;
    for (const auto& block : m.matching_blocks()) v.gleich += block.size;
    v.unsere = a.size();
    return v;
}

struct Dokument {
    std::filesystem::path pfad;
    Textebene ebene;
};

Dokument lesen(const std::string& relativ) {
    const auto pfad = quarvel::testing::corpus_path(relativ);
    return {*pfad, textebene_lesen(*pdf_page_data(*pfad))};
}

std::size_t seiten_mit(const Dokument& d, std::u32string_view stueck, bool nur_furniture) {
    std::size_t n = 0;
    for (const auto& bloecke : d.ebene.stufe.bloecke)
        for (const auto& b : bloecke)
            if (text::contains(b.text, stueck) && (!nur_furniture || d.ebene.kopf_fuss.count(normalize_hf(b.text)))) {
                ++n;
                break;
            }
    return n;
}

}  // namespace

TEST(PdfLayoutCorpus, ThreeColumnFederalRegisterIssue) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("pdftotext");
    const Dokument d = lesen("single/pdf/federal-register-2020-17221.pdf");
    ASSERT_EQ(d.ebene.spalten.size(), 15u);
    // The text pages are read column by column; the figure pages 7 to 13 carry only a few lines.
    Vergleich gesamt;
    for (int seite : {1, 2, 3, 4, 5, 6, 14, 15}) {
        SCOPED_TRACE(seite);
        const auto i = static_cast<std::size_t>(seite - 1);
        EXPECT_EQ(d.ebene.spalten[i], 3);
        const Vergleich v = mit_pdftotext(d.pfad, seite, d.ebene.stufe.bloecke[i], d.ebene.kopf_fuss);
        if (seite >= 2 && seite <= 4) {
            EXPECT_GT(v.anteil(), 0.95);
        }
        gesamt.gleich += v.gleich;
        gesamt.unsere += v.unsere;
    }
    EXPECT_GT(gesamt.anteil(), 0.9);
    // The running head (kept whole across the columns) and the printing office's foot line.
    EXPECT_GE(seiten_mit(d, U"Federal Register / Vol. 85, No. 152", true), 14u);
    EXPECT_EQ(seiten_mit(d, U"VerDate Sep<11>2014", true), 15u);
}

TEST(PdfLayoutCorpus, TwoColumnPaper) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("pdftotext");
    const Dokument d = lesen("pairs/pdf-tracemonkey-plus-comments/a.pdf");
    ASSERT_EQ(d.ebene.spalten.size(), 14u);
    Vergleich gesamt;
    for (int seite = 1; seite <= 14; ++seite) {
        SCOPED_TRACE(seite);
        const auto i = static_cast<std::size_t>(seite - 1);
        // Every page: two columns, the first page's title and authors above them.
        EXPECT_EQ(d.ebene.spalten[i], 2);
        const Vergleich v = mit_pdftotext(d.pfad, seite, d.ebene.stufe.bloecke[i], d.ebene.kopf_fuss);
        gesamt.gleich += v.gleich;
        gesamt.unsere += v.unsere;
    }
    EXPECT_GT(gesamt.anteil(), 0.9);
    // The title stays whole and comes first.
    const auto& erste = d.ebene.stufe.bloecke[0];
    ASSERT_FALSE(erste.empty());
    EXPECT_EQ(erste[0].text, U"Trace-based Just-in-Time Type Specialization for Dynamic Languages");
}

TEST(PdfLayoutCorpus, TypesetManualRunningHeads) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("pdftotext");
    const Dokument d = lesen("pairs/pdf-riscv-unprivileged-spec-2.1-vs-2.2/b.pdf");
    ASSERT_EQ(d.ebene.spalten.size(), 145u);
    // The running head carries the page number ("18  Volume I: RISC-V User-Level ISA V2.2" and
    // the mirrored form on odd pages): recognised on every page that has one.
    const std::size_t mit_kopf = seiten_mit(d, U"Volume I: RISC-V User-Level ISA V2.2", false);
    EXPECT_GE(mit_kopf, 110u);
    EXPECT_EQ(seiten_mit(d, U"Volume I: RISC-V User-Level ISA V2.2", true), mit_kopf);
    Vergleich gesamt;
    for (int seite = 1; seite <= 145; seite += 6) {
        const auto i = static_cast<std::size_t>(seite - 1);
        const Vergleich v = mit_pdftotext(d.pfad, seite, d.ebene.stufe.bloecke[i], d.ebene.kopf_fuss);
        gesamt.gleich += v.gleich;
        gesamt.unsere += v.unsere;
    }
    EXPECT_GT(gesamt.anteil(), 0.9);
}

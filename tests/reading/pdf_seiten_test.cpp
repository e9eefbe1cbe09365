// The page model: records built from the adapter's glyphs (document offsets, normal form), the
// page cache of the two files read last, and the two page tests for text recognition.
#include "quarvel/reading/pdf_seiten.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/extract.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::reading;
namespace fs = std::filesystem;
using quarvel::testing::PdfBau;

namespace {

// A PDF of n pages of 612 x 792 (the second 500 high), page i showing "Seite i".
std::string seiten_pdf(int n) {
    PdfBau bau;
    const int font = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The second page's own MediaBox makes the page heights uneven, so an offset worked out as
    // page index times 792 comes out wrong from the third page on: 1584 instead of 1292.
    for (int i = 1; i <= n; ++i)
        bau.seite("BT /F1 10 Tf 72 100 Td (Seite " + std::to_string(i) + ") Tj ET", "/Font << /F1 " + std::to_string(font) + " 0 R >>",
                  i == 2 ? "/MediaBox [0 0 612 500]" : "");
    return bau.pdf();
}

// Strings the texts together in the order the page keeps its characters and adds nothing between
// them, so the blank in "Seite 1" has to come from the page itself.
std::u32string text_von(const PageData& s) {
    std::u32string t;
    for (const auto& z : s.chars) t += z.text;
    return t;
}

// The page cache outlives a single call, so entries left by another test would change which file
// is the oldest. Emptying it before and after gives each cache test a known start.
struct CacheLeeren : ::testing::Test {
    void SetUp() override { pdf_seitencache_leeren(); }
    void TearDown() override { pdf_seitencache_leeren(); }
};

using PdfSeitenCache = CacheLeeren;

}  // namespace

TEST(PdfSeiten, CharactersCarryTheirPageOffsetAndMultiCharacterTextIsComposed) {
    PdfBau bau;
    // The ToUnicode map gives the glyph of code 1 an "e" with a combining acute accent.
    const int cmap = bau.strom("",
                               "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
                               "1 begincodespacerange <00> <FF> endcodespacerange "
                               "2 beginbfchar <01> <00650301> <02> <0066> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end");
    const int font = bau.objekt("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + std::to_string(cmap) + " 0 R >>");
    const std::string res = "/Font << /F1 " + std::to_string(font) + " 0 R >>";
    // Two one-byte codes: 01 becomes "e" plus U+0301 through the map, 02 becomes "f". Two
    // characters are expected, because the accent is composed with its letter to U+00E9 instead of
    // standing alone.
    bau.seite("BT /F1 10 Tf 72 100 Td <0102> Tj ET", res);
    bau.seite("BT /F1 10 Tf 72 100 Td <02> Tj ET", res, "/MediaBox [0 0 612 500]");
    bau.seite("BT /F1 10 Tf 72 100 Td <02> Tj ET", res);
    quarvel::testing::ScratchDir ordner;
    quarvel::testing::write_file(ordner / "a.pdf", bau.pdf());
    const auto seiten = pdf_page_data(ordner / "a.pdf");
    ASSERT_EQ(seiten->size(), 3u);
    ASSERT_EQ((*seiten)[0].chars.size(), 2u);
    EXPECT_EQ((*seiten)[0].chars[0].text, U"\u00e9");
    EXPECT_EQ((*seiten)[0].chars[0].font(), "Helvetica");
    EXPECT_EQ((*seiten)[1].height, 500);
    const Zeichen& z2 = (*seiten)[1].chars.at(0);
    const Zeichen& z3 = (*seiten)[2].chars.at(0);
    // doctop is the top edge measured from the start of the document: the heights of the earlier
    // pages plus top on the page itself, hence 792 for the second page and 792 + 500 for the
    // third.
    EXPECT_DOUBLE_EQ(z2.doctop, 792 + z2.top);
    EXPECT_DOUBLE_EQ(z3.doctop, 792 + 500 + z3.top);
    EXPECT_DOUBLE_EQ(z3.height, z3.bottom - z3.top);
    EXPECT_DOUBLE_EQ(z3.width, z3.x1 - z3.x0);
    EXPECT_FALSE(z3.ymid || z3.ysort || z3.ocr_word);

    const auto doc = pdf::Dokument::oeffnen(ordner / "a.pdf");
    EXPECT_EQ(pdf_zeichenzahl(doc, 0), 2u);
    // The page index counts from 0, and the caller supplies the height of the pages before it,
    // here 792 + 500 = 1292. With that offset a page read alone gets the same doctop as in the
    // whole document.
    const Seitenobjekte objekte = seiten_objekte(doc, 2, 1292);
    EXPECT_DOUBLE_EQ(objekte.seite.chars.at(0).doctop, z3.doctop);
}

TEST_F(PdfSeitenCache, TheTwoFilesStoredLastAreKeptAndAHitDoesNotRefreshAnEntry) {
    quarvel::testing::ScratchDir ordner;
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) quarvel::testing::write_file(ordner / name, seiten_pdf(1));
    // The checks compare pointers: the same address means a cache hit, another one a new reading.
    // Holding a, b and c keeps the old page data alive, so a new reading cannot land on an old
    // address.
    const auto a = pdf_page_data(ordner / "a.pdf");
    EXPECT_EQ(pdf_page_data(ordner / "a.pdf"), a);
    // The same file by a relative path.
    const fs::path vorher = fs::current_path();
    fs::current_path(ordner.path());
    const auto relativ = pdf_page_data("a.pdf");
    fs::current_path(vorher);
    EXPECT_EQ(relativ, a);

    const auto b = pdf_page_data(ordner / "b.pdf");
    EXPECT_EQ(pdf_page_data(ordner / "a.pdf"), a);  // a hit: a stays the oldest
    // Storing c displaces a, which was stored first although it was used last. b has to be asked
    // for before a, since reading a again stores it anew and displaces b.
    pdf_page_data(ordner / "c.pdf");
    EXPECT_EQ(pdf_page_data(ordner / "b.pdf"), b);
    const auto a_neu = pdf_page_data(ordner / "a.pdf");
    EXPECT_NE(a_neu, a);
    EXPECT_EQ(text_von(a_neu->at(0)), U"Seite 1");

    // A changed file is another file; the window's clean-up empties the cache.
    quarvel::testing::write_file(ordner / "a.pdf", seiten_pdf(2));
    // The file had one page when it was cached, so a stale entry would show here as a size of 1.
    EXPECT_EQ(pdf_page_data(ordner / "a.pdf")->size(), 2u);
    const auto c = pdf_page_data(ordner / "c.pdf");
    clear_pdf_page_cache();
    EXPECT_NE(pdf_page_data(ordner / "c.pdf"), c);
}

TEST_F(PdfSeitenCache, AHeadReadsOnlyItsPagesAndNeverStandsInForTheWholeFile) {
    quarvel::testing::ScratchDir ordner;
    quarvel::testing::write_file(ordner / "zehn.pdf", seiten_pdf(10));
    // The cache is empty at this point, so the head is read from the file. The order matters: if
    // those 3 pages were stored as the file's entry, the full reading below would return 3 pages
    // instead of 10.
    const auto kopf = _pdf_pages_head(ordner / "zehn.pdf", 3);
    ASSERT_EQ(kopf->size(), 3u);
    EXPECT_EQ(text_von(kopf->at(2)), U"Seite 3");
    EXPECT_DOUBLE_EQ(kopf->at(2).chars.at(0).doctop, 792 + 500 + kopf->at(2).chars.at(0).top);
    const auto ganz = pdf_page_data(ordner / "zehn.pdf");
    EXPECT_EQ(ganz->size(), 10u);
    const auto aus_cache = _pdf_pages_head(ordner / "zehn.pdf", 3);
    ASSERT_EQ(aus_cache->size(), 3u);
    EXPECT_EQ(aus_cache->at(1).chars.at(0).x0, ganz->at(1).chars.at(0).x0);
    // Asking for more pages than the file has yields the pages there are, without an error.
    EXPECT_EQ(_pdf_pages_head(ordner / "zehn.pdf", 50)->size(), 10u);
}

TEST_F(PdfSeitenCache, FailuresOfTheFileReachTheCallerAndAreNotCached) {
    quarvel::testing::ScratchDir ordner;
    EXPECT_THROW(pdf_page_data(ordner / "fehlt.pdf"), pdf::PdfFehler);
    EXPECT_FALSE(_pdf_cache_key(ordner / "fehlt.pdf"));
    // A header and an end marker with no objects between them: the file exists, but opening it as
    // a PDF fails.
    quarvel::testing::write_file(ordner / "kaputt.pdf", "%PDF-1.4\n%%EOF\n");
    EXPECT_THROW(pdf_page_data(ordner / "kaputt.pdf"), pdf::PdfFehler);
    // The same path now holds a readable file. Had the failure been remembered for the path, this
    // call would throw again.
    quarvel::testing::write_file(ordner / "kaputt.pdf", seiten_pdf(1));
    EXPECT_EQ(pdf_page_data(ordner / "kaputt.pdf")->size(), 1u);
}

TEST(PdfSeiten, ImageOnlyRegionsAreLargeImagesWithAtMostThreeCharactersInside) {
    const auto bild = [](double x0, double top, double x1, double bottom) {
        pdf::Bild b;
        b.x0 = x0, b.top = top, b.x1 = x1, b.bottom = bottom;
        return b;
    };
    const auto zeichen = [](const char32_t* t, double x, double top) {
        Zeichen z;
        z.text = t;
        z.x0 = x, z.x1 = x + 5, z.top = top, z.bottom = top + 10;
        return z;
    };
    struct Fall {
        const char* name;
        pdf::Bild bild;
        int zeichen_innen;
        const char32_t* text;
        bool region;
    };
    // Page 600 x 800: 3 % of the area is 14,400 square points.
    const Fall faelle[] = {
        {"40 x 360 is large enough", bild(0, 0, 40, 360), 0, U"x", true},
        {"39.9 wide is too narrow", bild(0, 0, 39.9, 400), 0, U"x", false},
        {"19.9 high is too low", bild(0, 0, 800, 19.9), 0, U"x", false},
        {"under 3 % of the page", bild(0, 0, 100, 100), 0, U"x", false},
        {"3 characters inside", bild(100, 100, 400, 400), 3, U"x", true},
        {"4 characters inside", bild(100, 100, 400, 400), 4, U"x", false},
        {"blanks inside do not count", bild(100, 100, 400, 400), 10, U" ", true},
    };
    // 40 x 360 is exactly 14,400, so the area limit itself still counts. 39.9 x 400 = 15,960 and
    // 800 x 19.9 = 15,920 exceed it and fail by their short side alone.
    for (const Fall& f : faelle) {
        PageData seite;
        seite.width = 600;
        seite.height = 800;
        seite.images.push_back(f.bild);
        // The characters start at x 150, 160 and so on with top 200. Even the tenth ends at 245,
        // well within the image from 100 to 400.
        for (int i = 0; i < f.zeichen_innen; ++i) seite.chars.push_back(zeichen(f.text, 150 + 10 * i, 200));
        seite.chars.push_back(zeichen(U"y", 500, 500));  // outside
        const auto regionen = _image_only_regions(seite);
        EXPECT_EQ(regionen.size(), f.region ? 1u : 0u) << f.name;
        if (f.region && !regionen.empty()) {
            EXPECT_EQ(regionen[0][2], f.bild.x1) << f.name;
        }
    }
    PageData ohne_bilder;
    ohne_bilder.width = 600, ohne_bilder.height = 800;
    EXPECT_TRUE(_image_only_regions(ohne_bilder).empty());
    PageData ohne_flaeche;
    // Width and height of the page stay at their defaults, so there is no page area to measure the
    // image's share against.
    ohne_flaeche.images.push_back(bild(0, 0, 100, 100));
    EXPECT_TRUE(_image_only_regions(ohne_flaeche).empty());
}

TEST(PdfSeiten, ATextLayerOfPlaceholdersWithoutLettersIsUnusable) {
    // Five placeholders, one of them written with a blank after the colon, and no letters besides
    // "cid". The table below changes one condition at a time from this text.
    const std::u32string fuenf = U"(cid:12)(cid:3)(cid: 44)(cid:5) (cid:6) 0123456789";  // 50 characters
    ASSERT_EQ(fuenf.size(), 50u);
    struct Fall {
        std::u32string text;
        bool unbrauchbar;
    };
    const Fall faelle[] = {
        {fuenf, true},
        {fuenf + U" Wortreihe", false},                          // letters now outnumber three per placeholder
        {U"  (cid:1)(cid:2)(cid:3)(cid:4)(cid:5)1234  ", false},  // 39 characters once trimmed
        {U"(cid:1)(cid:2)(cid:3)(cid:4) 1234567890123456789012345", false},  // four placeholders
        {U"", false},
    };
    for (const Fall& f : faelle) EXPECT_EQ(_text_layer_unusable(f.text), f.unbrauchbar) << text::to_utf8(f.text);
    // Placeholders the page clean-up took out count as if they stood in the text.
    EXPECT_TRUE(_text_layer_unusable(U" 0123456789 0123456789 ", 5));
    // A placeholder taken out counts as 7 characters. The trimmed text has 21, so four make 21 +
    // 28 = 49, which is long enough; the number of placeholders decides here.
    EXPECT_FALSE(_text_layer_unusable(U" 0123456789 0123456789 ", 4));
    EXPECT_FALSE(_text_layer_unusable(U" 0123456789 0123456789 Wortreihe", 5));
    EXPECT_FALSE(_text_layer_unusable(U"", 5));  // 35 characters
}

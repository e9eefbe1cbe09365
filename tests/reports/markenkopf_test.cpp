/*
 * Builds small unpacked Word packages in a scratch directory, lets the brand routines add logo,
 * mark and empty header to them, and reads the changed files back as text. The insertion tests
 * make the same call twice and then count occurrences, since a plain substring match would not
 * notice a duplicate. The markup helpers are checked directly on the strings they return, without
 * a package.
 */
#include "quarvel/reports/markenkopf.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/testsupport.hpp"

namespace quarvel::reports {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int anzahl(const std::string& text, const std::string& teil) {
    int n = 0;
    for (auto pos = text.find(teil); pos != std::string::npos; pos = text.find(teil, pos + 1)) ++n;
    return n;
}

fs::path fixture(const char* name) { return testing::source_dir() / "tests" / "fixtures" / "reports" / name; }

// An unpacked package with the given content types and an empty relationships root.
void paket(const ScratchDir& d, const std::string& typen) {
    fs::create_directories(d / "word" / "_rels");
    write_file(d / "[Content_Types].xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">" + typen + "</Types>");
    // The root is self-closing, so adding a relationship has to open it first; the check for a
    // closing tag further down relies on this.
    write_file(d / "word" / "_rels" / "document.xml.rels",
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>");
}

TEST(Markenkopf, WordMarkSizes) {
    // w:sz counts half-points, so 16 means 8 pt and 24 means 12 pt.
    EXPECT_THAT(wordmark_runs(26), HasSubstr("<w:sz w:val=\"16\"/>"));
    EXPECT_THAT(wordmark_runs(40), HasSubstr("<w:color w:val=\"10233D\"/><w:sz w:val=\"24\"/>"));
    EXPECT_THAT(logo_paragraph("rIdX"), HasSubstr("<wp:extent cx=\"1512000\" cy=\"723700\"/><wp:docPr id=\"1\""));
    // The given id 7 goes to the first picture and the second takes 8, so a caller that numbers
    // further drawings has to continue at 9.
    EXPECT_THAT(brand_paragraph("rIdLogo", 7), HasSubstr("<wp:extent cx=\"937440\" cy=\"448694\"/><wp:docPr id=\"7\""));
    EXPECT_THAT(brand_paragraph("rIdLogo", 7), HasSubstr("<wp:extent cx=\"306288\" cy=\"320040\"/><wp:docPr id=\"8\""));
}

TEST(Markenkopf, LogoGoesIntoAPackageOnceWhateverTheLetterCase) {
    ScratchDir d;
    // Extensions in the content types compare without regard to case. A second entry "jpg" beside
    // "JPG" would be a duplicate and make the package invalid.
    const std::string typen = "<Default Extension=\"JPG\" ContentType=\"image/jpeg\"/><Default Extension=\"Png\" "
                              "ContentType=\"image/png\"/>";
    paket(d, typen);
    const std::string vorher = read_file(d / "[Content_Types].xml");
    const Markenbilder bilder{fixture("logo.jpg"), fixture("mark.png")};
    EXPECT_EQ(ensure_logo_in_package(d.path(), bilder), "rIdOrsavikLogo");
    EXPECT_EQ(ensure_logo_in_package(d.path(), bilder), "rIdOrsavikLogo");
    EXPECT_EQ(read_file(d / "[Content_Types].xml"), vorher);  // untouched
    const std::string rels = read_file(d / "word" / "_rels" / "document.xml.rels");
    EXPECT_EQ(anzahl(rels, "Id=\"rIdOrsavikLogo\""), 1);
    EXPECT_EQ(anzahl(rels, "Id=\"rIdSvMark\""), 1);
    EXPECT_THAT(rels, HasSubstr("</Relationships>"));
    EXPECT_TRUE(fs::exists(d / "word" / "media" / "orsavik-logo.jpg"));

    ScratchDir ohne_mark;
    // With no types declared beforehand, the jpg entry has to be added here, the opposite of the
    // case above.
    paket(ohne_mark, "");
    ensure_logo_in_package(ohne_mark.path(), {fixture("logo.jpg"), std::nullopt});
    EXPECT_THAT(read_file(ohne_mark / "[Content_Types].xml"), HasSubstr("Extension=\"jpg\""));
    EXPECT_EQ(anzahl(read_file(ohne_mark / "word" / "_rels" / "document.xml.rels"), "rIdSvMark"), 0);
    EXPECT_THROW(ensure_logo_in_package(ohne_mark.path(), {}), PaketFehler);
}

TEST(Markenkopf, EmptyHeaderTwiceLeavesOneOfEach) {
    ScratchDir d;
    // Part names also ignore case, so this override already covers the header and no second one
    // may appear.
    paket(d, "<Override PartName=\"/WORD/HEADER_SV_LEER.XML\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>");
    EXPECT_EQ(ensure_empty_header_in_package(d.path()), "rIdSvLeererKopf");
    EXPECT_EQ(ensure_empty_header_in_package(d.path()), "rIdSvLeererKopf");
    EXPECT_EQ(anzahl(read_file(d / "[Content_Types].xml"), "<Override"), 1);
    EXPECT_EQ(anzahl(read_file(d / "word" / "_rels" / "document.xml.rels"), "rIdSvLeererKopf"), 1);
    EXPECT_THAT(read_file(d / "word" / "header_sv_leer.xml"), HasSubstr("<w:p/></w:hdr>"));
}

}  // namespace
}  // namespace quarvel::reports

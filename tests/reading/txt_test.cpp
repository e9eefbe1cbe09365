#include "quarvel/reading/txt.hpp"

#include <gtest/gtest.h>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/bereinigung.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel::reading;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;
namespace fs = std::filesystem;

TEST(TxtLesen, DecodesWithTheFirstEncodingThatFits) {
    struct Fall {
        std::string bytes;
        std::u32string text;
    };
    const Fall faelle[] = {
        {"\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e", U"Grüße"},
        {"Gr\xFC\xDF" "e \x80", U"Grüße €"},                   // Windows-1252
        {"\x81 und \x80", U"\u0081 und \u0080"},                  // 0x81: not Windows-1252, so Latin-1
        {std::string("\xFF\xFE" "A\0\xE4\0", 6), U"Aä"},           // UTF-16 little endian with BOM
        {std::string("\xFE\xFF\0A\0\xE4", 6), U"Aä"},              // UTF-16 big endian with BOM
        {std::string("\xFF\xFE" "A\0B", 5), U"A\uFFFD"},           // odd final byte
    };
    for (const Fall& f : faelle) EXPECT_EQ(textdatei_dekodieren(f.bytes), f.text);
}

TEST(TxtLesen, OneParagraphPerLineWithoutOuterBlankLines) {
    EXPECT_EQ(aus_text(U"a\r\nb\rc\nd", "x.txt", "TXT").paragraphs, (std::vector<std::u32string>{U"a", U"b", U"c", U"d"}));
    EXPECT_EQ(aus_text(U"\n\ra\r\r\n\n\rb\n\n", "x.txt", "TXT").paragraphs,
              (std::vector<std::u32string>{U"a", U"", U"", U"", U"b"}));
    EXPECT_TRUE(aus_text(U"\n \r\n\t\n", "x.txt", "TXT").paragraphs.empty());
    ScratchDir dir;
    write_file(dir / "v.txt", "\xEF\xBB\xBF\r\n  \r\nErster\tSatz  hier\r\n\r\n\xC2\xA0Zweiter\n\n \n");
    const ExtractedDocument doc = extract_txt(dir / "v.txt");
    EXPECT_EQ(doc.paragraphs, (std::vector<std::u32string>{U"Erster Satz hier", U"", U"Zweiter"}));
    EXPECT_EQ(doc.formats.size(), 3u);
    EXPECT_TRUE(doc.runs.empty());
    EXPECT_EQ(doc.source_format, "TXT");
    EXPECT_EQ(doc.source_path, dir / "v.txt");
    EXPECT_EQ(doc.word_count(), 4u);
    EXPECT_THROW(extract_txt(dir / "fehlt.txt"), DateiNichtLesbar);
}

TEST(TxtLesen, EveryCorpusTextReads) {
    SEMVORA_REQUIRE_SHARED();
    int dateien = 0;
    for (const auto& e : fs::recursive_directory_iterator(*quarvel::testing::corpus_path(""))) {
        if (e.path().extension() != ".txt" || e.path().filename() == "SOURCE.txt") continue;
        SCOPED_TRACE(e.path().string());
        const ExtractedDocument doc = extract(e.path());
        ++dateien;
        EXPECT_FALSE(doc.paragraphs.empty());
        EXPECT_FALSE(doc.paragraphs.front().empty());
        EXPECT_FALSE(doc.paragraphs.back().empty());
        for (const auto& absatz : doc.paragraphs) {
            EXPECT_EQ(absatz, clean_text(absatz));
        }
    }
    EXPECT_EQ(dateien, 19);
    const auto utf8 = extract(*quarvel::testing::corpus_path("single/txt/testTXTNonASCIIUTF8.txt"));
    const auto ansi = extract(*quarvel::testing::corpus_path("single/txt/testTXT_win-1252.txt"));
    EXPECT_NE(quarvel::text::join(ansi.paragraphs, U" ").find(U"\u201Cwindows\u201D"), std::u32string::npos);
    EXPECT_EQ(quarvel::text::join(utf8.paragraphs, U" ").find(U'\uFFFD'), std::u32string::npos);
}

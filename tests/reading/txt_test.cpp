#include "quarvel/reading/txt.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/bereinigung.hpp"
#include "tests/reading/vertragstexte.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel::reading;
using quarvel::text::from_utf8;
using namespace quarvel::testing::vertragstexte;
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


// Every encoding gives the text back as it was written; where the file does not say its own
// encoding (a byte-order mark, or valid UTF-8), the reading says the one it used.
TEST(TxtLesen, EachEncodingReadsAsItsText) {
    struct Fall {
        std::string bytes;
        const std::string& text;
        const char* kodierung;
        bool eindeutig;
    };
    const Fall faelle[] = {
        {VERTRAG, VERTRAG, "UTF-8", true},
        {"\xEF\xBB\xBF" + VERTRAG, VERTRAG, "UTF-8", true},
        {"\xFF\xFE" + kodiert(VERTRAG, "UTF-16LE"), VERTRAG, "UTF-16LE", true},
        {"\xFE\xFF" + kodiert(VERTRAG, "UTF-16BE"), VERTRAG, "UTF-16BE", true},
        {kodiert(VERTRAG, "UTF-16LE"), VERTRAG, "UTF-16LE", false},
        {kodiert(VERTRAG, "UTF-16BE"), VERTRAG, "UTF-16BE", false},
        {kodiert(DEUTSCH, "windows-1252"), DEUTSCH, "Windows-1252", false},
        {kodiert(POLNISCH, "windows-1250"), POLNISCH, "Windows-1250", false},
        {kodiert(POLNISCH, "ISO-8859-2"), POLNISCH, "ISO-8859-2", false},
        {kodiert(TUERKISCH, "windows-1254"), TUERKISCH, "Windows-1254", false},
        {kodiert(TUERKISCH, "ISO-8859-9"), TUERKISCH, "Windows-1254", false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.kodierung);
        const Textlesung l = textdatei_lesen(f.bytes);
        EXPECT_EQ(l.text, from_utf8(f.text));
        EXPECT_EQ(l.kodierung, f.kodierung);
        EXPECT_EQ(l.eindeutig, f.eindeutig);
        EXPECT_TRUE(l.fremde_stellen.empty());
    }
}

// Bytes that are not UTF-8 in a UTF-8 file are read as Windows-1252 one by one, and the rest of
// the file stays UTF-8: a stray en dash typed in a Windows editor, a Windows-1252 part joined to
// a UTF-8 one. The notice says where, by line and character.
TEST(TxtLesen, BytesThatAreNotUtf8StayTheOnlyOnesReadAnotherWay) {
    std::string streu = VERTRAG;
    const std::size_t komma = streu.find("oświadcza,");
    streu.replace(komma + std::string("oświadcza").size(), 1, " \x96");
    std::string gemeint = VERTRAG;
    gemeint.replace(komma + std::string("oświadcza").size(), 1, " \u2013");
    const Textlesung l = textdatei_lesen(streu);
    EXPECT_EQ(l.text, from_utf8(gemeint));
    EXPECT_EQ(l.kodierung, "UTF-8");
    EXPECT_TRUE(l.eindeutig);
    ASSERT_EQ(l.fremde_stellen.size(), 1u);
    EXPECT_EQ(l.fremde_stellen[0].zeile, 5u);
    EXPECT_EQ(l.fremde_stellen[0].zeichen, 28u);

    const Textlesung gemischt = textdatei_lesen(POLNISCH + TUERKISCH + kodiert(DEUTSCH, "windows-1252"));
    EXPECT_EQ(gemischt.text, from_utf8(POLNISCH + TUERKISCH + DEUTSCH));
    EXPECT_EQ(gemischt.fremde_stellen.size(), 11u);
    EXPECT_EQ(gemischt.fremde_stellen[0].zeile, 8u);

    ScratchDir dir;
    write_file(dir / "streu.txt", streu);
    write_file(dir / "ansi.txt", kodiert(POLNISCH, "windows-1250"));
    write_file(dir / "rein.txt", VERTRAG);
    const ExtractedDocument doc = extract_txt(dir / "streu.txt");
    ASSERT_EQ(doc.warnings.size(), 1u);
    EXPECT_EQ(doc.warnings[0],
              "Die Datei streu.txt ist in UTF-8 gespeichert, enthält aber 1 Zeichen in einer anderen Kodierung; sie "
              "wurden als Windows-1252 gelesen (Zeile:Zeichen 5:28).");
    EXPECT_EQ(extract_txt(dir / "ansi.txt", "en").warnings,
              std::vector<std::string>{"The file ansi.txt is not saved in UTF-8; it was read as Windows-1250."});
    EXPECT_TRUE(extract_txt(dir / "rein.txt").warnings.empty());
}

// The neighbours of the stray byte: every byte that is not UTF-8 on its own, at character
// boundaries all through the contract, is the only character read another way (as ICU's
// Windows-1252 table reads it), at the line and character where it stands.
TEST(TxtLesen, EveryStrayByteAnywhereIsReadAloneAndPlaced) {
    const std::u32string vertrag = from_utf8(VERTRAG);
    std::vector<std::size_t> grenzen;  // byte offsets that begin a character
    for (std::size_t i = 0; i < VERTRAG.size(); ++i)
        if ((static_cast<unsigned char>(VERTRAG[i]) & 0xC0) != 0x80 && i % 5 == 0) grenzen.push_back(i);
    int faelle = 0;
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const icu::UnicodeString ansi(byte.data(), 1, "windows-1252");
        ASSERT_EQ(ansi.length(), 1);
        for (const std::size_t i : grenzen) {
            const std::string davor = VERTRAG.substr(0, i);
            const Textlesung l = textdatei_lesen(davor + byte + VERTRAG.substr(i));
            const std::u32string vorn = from_utf8(davor);
            const std::size_t zeile = static_cast<std::size_t>(std::count(vorn.begin(), vorn.end(), U'\n')) + 1;
            const std::size_t zeichen = vorn.size() - (vorn.rfind(U'\n') == std::u32string::npos ? 0 : vorn.rfind(U'\n') + 1) + 1;
            ASSERT_EQ(l.text, vorn + static_cast<char32_t>(ansi.charAt(0)) + vertrag.substr(vorn.size())) << b << " " << i;
            ASSERT_EQ(l.fremde_stellen.size(), 1u) << b << " " << i;
            EXPECT_EQ(l.fremde_stellen[0].zeile, zeile) << b << " " << i;
            EXPECT_EQ(l.fremde_stellen[0].zeichen, zeichen) << b << " " << i;
            ++faelle;
        }
    }
    EXPECT_GT(faelle, 5000);
}

// Null bytes that make no UTF-16 are no text: the file is refused with a sentence rather than
// compared as it stands.
TEST(TxtLesen, NullBytesWithoutUtf16AreRefused) {
    ScratchDir dir;
    write_file(dir / "breit.txt", kodiert(VERTRAG, "UTF-32LE"));
    try {
        extract_txt(dir / "breit.txt");
        ADD_FAILURE() << "read";
    } catch (const KeineTextdatei& e) {
        EXPECT_NE(std::string(e.what()).find("breit.txt ist keine lesbare Textdatei"), std::string::npos) << e.what();
    }
    // One stray null byte in a long text is no reason to refuse it.
    EXPECT_EQ(textdatei_dekodieren(VERTRAG + '\0'), from_utf8(VERTRAG) + U'\0');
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

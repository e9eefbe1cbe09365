#include "quarvel/reading/rtf.hpp"
#include "quarvel/reading/txt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "quarvel/base/text.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel::reading;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;
namespace fs = std::filesystem;
namespace text = quarvel::text;

TEST(RtfLesen, TextOfTheControlWordsThatCarryIt) {
    struct Fall {
        std::string rtf;
        std::u32string text;
    };
    const Fall faelle[] = {
        {R"({\rtf1\ansi Erster\par Zweiter\line Dritter})", U"Erster\nZweiter\nDritter"},
        {R"({\rtf1 a\tab b\cell c\row d\~e\_f\-g})", U"a\tb\tc\nd\u00A0e\u2011fg"},
        {R"({\rtf1 \{x\}\\ \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
         U"{x}\\ \u2014\u2013\u2022\u2018\u2019\u201C\u201D"},
        // \u with one fallback character by default, two after \uc2, a surrogate pair
        {R"({\rtf1 \u252?ber {\uc2\u8364\'80\'80 x}\u-10179?\u-8704?})", U"\u00FCber \u20AC x\U0001F600"},
        // hexadecimal bytes in the document's code page and in a font's character set
        {R"({\rtf1\ansi\ansicpg1250{\fonttbl{\f0 Arial;}{\f1\fcharset204 Arial;}}\f0 \'9a\'e8 {\f1 \'cf\'f0}})",
         U"\u0161\u010D \u041F\u0440"},
        {R"({\rtf1{\fonttbl{\f0\fcharset128 MS Mincho;}}\f0 \'82\'a0\'8c\'ea})", U"\u3042\u8A9E"},
        // groups without body text, and fields, which show their result only
        {R"({\rtf1{\info{\title T}}{\colortbl;\red0;}{\stylesheet{\s1 Normal;}}{\header Kopf}{\*\generator g;})"
         R"({\pict\wmetafile8 0a0b}{\field{\*\fldinst HYPERLINK "x"}{\fldrslt Link}} Text})",
         U"Link Text"},
        {R"({\rtf1 A{\*\bkmkstart b}B{\pn\pnlvlbody{\pntxta .}}C{\listtext 1.\tab}D})", U"ABC1.\tD"},
        // \bin data is skipped byte for byte, braces inside included
        {"{\\rtf1 vor{\\pict\\bin6 }}{{\\x}nach}", U"vornach"},
        {"{\\rtf1 vor\\bin3 }}}nach}", U"vornach"},
        // unbalanced groups and unknown words are tolerated
        {R"({\rtf1 a}}} b\unbekanntesWort123 c\x-5 d{)", U"a bcd"},
        // \u outside the signed 16-bit range, or naming a control character, gives nothing
        {R"({\rtf1 a\u0?b\u7?c\u9?d\u65536?e\u-32769?f\u99999999?g\u-1?})", U"abc\tdefg\uFFFF"},
        {R"({\rtf1 Text{\footnote\pard Fussnote eins}weiter\par{\footnote Zwei}Ende})",
         U"Textweiter\nEnde\nFussnote eins\nZwei"},
    };
    for (const Fall& f : faelle) EXPECT_EQ(rtf_zu_text(f.rtf), f.text) << f.rtf;
}

TEST(RtfLesen, CodePageFromTheFirst4096Bytes) {
    EXPECT_EQ(rtf_codepage(R"({\rtf1\ansi\ansicpg1250 x})"), "windows-1250");
    EXPECT_EQ(rtf_codepage(R"({\rtf1\ansi x})"), "windows-1252");
    EXPECT_EQ(rtf_codepage(R"({\rtf1\ansi\ansicpg4711 x})"), "windows-1252");
    const std::string spaet = "{\\rtf1 " + std::string(4100, ' ') + "\\ansicpg1250 \\'e8}";
    EXPECT_EQ(rtf_codepage(spaet), "windows-1252");
    EXPECT_TRUE(rtf_zu_text(spaet).ends_with(U" \u00E8"));
    EXPECT_TRUE(rtf_zu_text("{\\rtf1\\ansicpg1250 \\'e8}").ends_with(U"\u010D"));
}

TEST(RtfLesen, FileBecomesCleanedParagraphs) {
    ScratchDir dir;
    write_file(dir / "d.rtf", "{\\rtf1\\ansi\\ansicpg1250 \\par\\par  Eins \\tab zwei\\par\\par Drei\\'9a\\par\\par}");
    const ExtractedDocument doc = extract(dir / "d.rtf");
    EXPECT_EQ(doc.paragraphs, (std::vector<std::u32string>{U"Eins zwei", U"", U"Drei\u0161"}));
    EXPECT_EQ(doc.formats.size(), 3u);
    EXPECT_TRUE(doc.runs.empty());
    EXPECT_EQ(doc.source_format, "RTF");
    EXPECT_THROW(extract_rtf(dir / "fehlt.rtf"), DateiNichtLesbar);
}

namespace {
std::set<std::u32string> woerter(const std::u32string& t) {
    std::set<std::u32string> out;
    std::u32string wort;
    for (char32_t c : t + U" ") {
        if (text::is_alnum(c)) {
            wort += c;
        } else {
            const bool ascii = std::all_of(wort.begin(), wort.end(), [](char32_t z) { return z < 0x80; });
            if (wort.size() > 2 && ascii) out.insert(text::lower(wort));
            wort.clear();
        }
    }
    return out;
}
}  // namespace

// Every RTF of the corpus reads, and its words agree with unrtf, an independent reader. unrtf
// prints headers and document information as well, so only our words are looked up in its
// output; it decodes no code page beyond Latin-1, so only ASCII words are compared.
TEST(RtfLesen, EveryCorpusRtfReadsAndAgreesWithUnrtf) {
    SEMVORA_REQUIRE_SHARED();
    const bool unrtf = quarvel::testing::have_program("unrtf");
    ScratchDir bilder;  // unrtf writes the pictures it meets into its working folder
    int dateien = 0;
    for (const auto& e : fs::recursive_directory_iterator(*quarvel::testing::corpus_path(""))) {
        if (e.path().extension() != ".rtf") continue;
        SCOPED_TRACE(e.path().string());
        const ExtractedDocument doc = extract(e.path());
        ++dateien;
        ASSERT_FALSE(doc.paragraphs.empty());
        const std::u32string ganz = text::join(doc.paragraphs, U"\n");
        EXPECT_EQ(ganz.find(U'\uFFFD'), std::u32string::npos);
        const std::string name = e.path().filename().string();
        // unrtf glues picture file names to the following word in this one
        if (!unrtf || name == "testRTFRegularImages.rtf") continue;
        const auto ausgabe = quarvel::testing::run_command("cd " + quarvel::testing::shell_quote(bilder.path().string()) +
                                                         " && unrtf --text " + quarvel::testing::shell_quote(e.path().string()));
        const auto fremde = woerter(text::from_utf8(ausgabe.output));
        const auto eigene = woerter(ganz);
        std::size_t gefunden = 0;
        for (const auto& w : eigene) gefunden += fremde.count(w);
        EXPECT_GE(gefunden * 100, eigene.size() * 95) << gefunden << " of " << eigene.size();
    }
    EXPECT_EQ(dateien, 15);
}

/*
 * Pins the exact WordprocessingML strings built for one text run, from the escaped text up through
 * the run properties to the tracked format record. The expected strings are compared whole, so a
 * change in element order or attribute spelling fails here even if the XML stays well formed. Only
 * the revision date varies, so it is matched by pattern and checked against the clock separately.
 */
#include "quarvel/reports/word_lauf.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace quarvel::reports {
namespace {

TEST(WordLauf, TabsAndLineBreaksBecomeElementsAndControlsBlanks) {
    EXPECT_EQ(textinhalt(U"a\tb"), "<w:t xml:space=\"preserve\">a</w:t><w:tab/><w:t xml:space=\"preserve\">b</w:t>");
    EXPECT_EQ(textinhalt(U"a\vb"), "<w:t xml:space=\"preserve\">a</w:t><w:br/><w:t xml:space=\"preserve\">b</w:t>");
    // CR LF counts as one break, not two.
    EXPECT_EQ(textinhalt(U"a\r\nb\nc"),
              "<w:t xml:space=\"preserve\">a</w:t><w:br/><w:t xml:space=\"preserve\">b</w:t><w:br/>"
              "<w:t xml:space=\"preserve\">c</w:t>");
    EXPECT_EQ(textinhalt(U"\t\v"), "<w:tab/><w:br/>");
    // Empty text still yields a text element, whereas a lone tab or break above gets no empty one
    // beside it.
    EXPECT_EQ(textinhalt(U""), "<w:t xml:space=\"preserve\"></w:t>");
    EXPECT_EQ(textinhalt(U"\u2029", "w:delText"), "<w:delText xml:space=\"preserve\"></w:delText>");
    // U+0001 turns into the blank after x.
    EXPECT_EQ(xml_escape(std::u32string_view(U"x\u0001&<>\"y")), "x &amp;&lt;&gt;&quot;y");
    // Characters XML cannot carry at all: surrogates, U+FFFE/FFFF, beyond Unicode.
    const std::u32string verboten{U'a', char32_t(0xD800), char32_t(0xFFFE), char32_t(0xFFFF), char32_t(0x110000), U'b'};
    // Each forbidden character becomes U+FFFD; the literal is split because b would otherwise be
    // read as another hex digit of \xBD.
    EXPECT_EQ(xml_escape(std::u32string_view(verboten)), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b");
}

TEST(WordLauf, PropertiesInSchemaOrderAndFormatRecord) {
    EXPECT_EQ(run(std::string_view("x")), "<w:r><w:t xml:space=\"preserve\">x</w:t></w:r>");
    // With both vertical positions set, superscript wins; a # colour becomes shading, while a
    // named one below becomes w:highlight.
    RunProps p{.font = "Arial", .bold = true, .italic = true, .strike = true, .dstrike = true, .color = "FF0000",
               .size = 24, .highlight = "#FFFF00", .underline = true, .superscript = true, .subscript = true};
    EXPECT_EQ(run(std::string_view("x"), p),
              "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/><w:b/><w:i/><w:strike/><w:dstrike/>"
              "<w:color w:val=\"FF0000\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:u w:val=\"single\"/>"
              "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FFFF00\"/><w:vertAlign w:val=\"superscript\"/></w:rPr>"
              "<w:t xml:space=\"preserve\">x</w:t></w:r>");
    BuildContext ctx("");
    EXPECT_EQ(ctx.change_author(), "Semvora\u00ae");
    const std::string mit = run(std::string_view("x"), RunProps{.highlight = "yellow"}, true, RunProps{.bold = true}, &ctx);
    EXPECT_TRUE(std::regex_search(mit, std::regex("<w:rPr><w:highlight w:val=\"yellow\"/><w:rPrChange w:id=\"101\" "
                                                  "w:author=\"Semvora\xC2\xAE\" w:date=\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\">"
                                                  "<w:rPr><w:b/></w:rPr></w:rPrChange></w:rPr><w:delText")))
        << mit;
    // The format record used 101.
    EXPECT_EQ(ctx.next_id(), 102);
}

TEST(WordLauf, RevisionDateIsUtc) {
    const std::string datum = revisionsdatum();
    std::tm tm{};
    ASSERT_NE(strptime(datum.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm), nullptr) << datum;
    // timegm ignores the local time zone; mktime would shift the result by its offset.
    const std::time_t als_utc = timegm(&tm);
    EXPECT_LE(std::abs(std::difftime(std::time(nullptr), als_utc)), 5.0);
}

}  // namespace
}  // namespace quarvel::reports

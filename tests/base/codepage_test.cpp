/*
 * Decodes short byte samples into UTF-32 text: decode() gives no value for invalid bytes and
 * throws for an unknown encoding, while decode_lenient() puts U+FFFD in their place or, with true
 * as last argument, drops them.
 */
#include "quarvel/base/codepage.hpp"

#include <gtest/gtest.h>

using namespace quarvel::codepage;

TEST(Codepage, DecodesStrictlyOrLeniently) {
    EXPECT_EQ(decode("Gr\xC3\xBC\xC3\x9F" "e", "UTF-8"), U"Grüße");
    EXPECT_FALSE(decode("a\x81" "b", "UTF-8"));
    EXPECT_EQ(decode_lenient("a\x81" "b\xC3", "UTF-8"), U"a\uFFFDb\uFFFD");
    EXPECT_EQ(decode_lenient("a\x81" "b\xE2\x82" "c", "UTF-8", true), U"abc");
    EXPECT_EQ(decode("\x80 \xE4", "windows-1252"), U"€ ä");
    // Bytes Windows leaves undefined are invalid, unlike in Latin-1.
    EXPECT_FALSE(decode("\x81", "windows-1252"));
    EXPECT_EQ(decode_lenient("x\x81" "y", "windows-1252"), U"x\uFFFDy");
    EXPECT_EQ(decode("\x80\x81", "ISO-8859-1"), U"\u0080\u0081");
    EXPECT_EQ(decode("\x9A\xE8", "windows-1250"), U"šč");
    EXPECT_EQ(decode("\x82\xA0\x8C\xEA", "windows-932"), U"あ語");
    // The units D800 and DC00 form a surrogate pair and become one character, U+10000. The length
    // 6 is given because the literal contains zero bytes.
    EXPECT_EQ(decode(std::string("\x00\xD8\x00\xDC" "A\x00", 6), "UTF-16LE"), U"\U00010000A");
    EXPECT_EQ(decode("\x8A\x9A", *windows_codepage(10000)), U"äö");
    EXPECT_EQ(decode("\x8D\xE0", *windows_codepage(866)), U"Нр");
    EXPECT_FALSE(windows_codepage(4711));
    EXPECT_FALSE(is_known("no-such-encoding"));
    EXPECT_THROW(decode("x", "no-such-encoding"), std::invalid_argument);
    const std::string big(100000, 'z');
    EXPECT_EQ(decode(big, "windows-1252")->size(), big.size());
}

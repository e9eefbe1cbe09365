// A short contract in the languages whose 8-bit code pages the text reader detects, and its
// bytes in any encoding, for tests of reading text files.
#pragma once

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <string>

namespace quarvel::testing::vertragstexte {

// One contract in the languages whose code pages are read: a German, a Polish and a Turkish
// part, each holding letters that only its own code page has besides Windows-1252.
inline const std::string DEUTSCH = "Mietvertrag \u00FCber Gesch\u00E4ftsr\u00E4ume\n"
    "\u00A7 1 Der Vermieter erkl\u00E4rt \u2013 \u201Eohne Einschr\u00E4nkung\u201C.\n"
    "Die Miete betr\u00E4gt 4.500 \u20AC monatlich.\n";
inline const std::string POLNISCH = "Umowa najmu lokalu u\u017Cytkowego\n"
    "\u00A7 1. Wynajmuj\u0105cy o\u015Bwiadcza, \u017Ce przys\u0142uguj\u0105 mu pe\u0142ne prawa.\n"
    "Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144. \u0179r\u00F3d\u0142o: Krak\u00F3w, 12 maja 2024 r.\n"
    "Najemca zobowi\u0105zuje si\u0119 p\u0142aci\u0107 czynsz w wysoko\u015Bci 4 500 z\u0142.\n";
inline const std::string TUERKISCH = "Kira s\u00F6zle\u015Fmesi\n"
    "Madde 1. Kiraya veren, ta\u015F\u0131nmaz\u0131n t\u00FCm haklar\u0131na sahip oldu\u011Funu beyan eder.\n"
    "Kirac\u0131, her ay\u0131n ba\u015F\u0131nda \u00F6deme yapmay\u0131 kabul eder; a\u011F\u0131r \u015Fartlar ge\u00E7erli de\u011Fildir.\n";
inline const std::string VERTRAG = DEUTSCH + POLNISCH + TUERKISCH;

// UTF-8 text in an encoding, through ICU (no byte-order mark).
inline std::string kodiert(const std::string& utf8, const char* encoding) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(encoding, &status);
    std::string out(static_cast<std::size_t>(u.length()) * 4 + 4, '\0');
    const int32_t n = ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()), u.getBuffer(), u.length(), &status);
    ucnv_close(c);
    EXPECT_TRUE(U_SUCCESS(status)) << encoding;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace quarvel::testing::vertragstexte

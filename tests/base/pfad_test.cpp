#include "quarvel/base/pfad.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// Road names and reader choice both rest on this: non-ASCII letters are lowered as Python
// lowers them, not byte by byte.
TEST(KleineEndung, LowerCaseExtensionWithItsDot) {
    for (const auto& [name, endung] : std::vector<std::pair<const char*, const char*>>{
             {"Vertrag.DOCX", ".docx"}, {"a/b.c/ohne", ""}, {".docx", ""}, {"x.tar.GZ", ".gz"},
             {"Entwurf.", "."}, {"Liste.ÄÖÜ", ".äöü"}, {"x.\xE2\x84\xAA", ".k"}}) {
        EXPECT_EQ(quarvel::kleine_endung(name), endung) << name;
    }
}

/*
 * Checks the file digests and the report rows made from them, using small files in a scratch
 * folder. Digests are compared with known SHA-256 values and must follow the content even when
 * size and time stamp stay the same. The rows depend on which files can be read, and the
 * certificate row on a process-wide run that has to be begun and ended.
 */
#include "quarvel/frame/pruefsumme.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "quarvel/frame/certificate.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

constexpr const char* LEER = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(Pruefsumme, EmptyFileHasTheDigestOfEmptyInputAndMissingFilesNone) {
    ScratchDir d;
    write_file(d / "leer.txt", "");
    write_file(d / "abc.txt", "abc");
    EXPECT_EQ(quarvel::sha256_datei(d / "leer.txt"), LEER);
    EXPECT_EQ(quarvel::sha256_datei(d / "abc.txt"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(quarvel::sha256_datei(d / "fehlt.txt"), "");
    // A folder is treated like a missing file: an empty string, distinct from the digest of an
    // empty file.
    EXPECT_EQ(quarvel::sha256_datei(d.path()), "");
    EXPECT_EQ(quarvel::sha256_datei(""), "");
    EXPECT_THROW(quarvel::sha256_gelesen(d / "fehlt.txt"), quarvel::DateiNichtLesbar);
}

TEST(Pruefsumme, FileReplacedWithSameSizeAndTimeStampIsHashedAnew) {
    ScratchDir d;
    const fs::path datei = d / "vertrag.pdf";
    write_file(datei, "Fassung A");
    const auto zeit = fs::last_write_time(datei);
    const std::string erste = quarvel::sha256_datei(datei);
    EXPECT_EQ(quarvel::sha256_datei(datei), erste);

    // Replaced by another file of the same size and time stamp.
    write_file(d / "ersatz", "Fassung B");
    // Both texts are nine bytes long, so with the time copied over, a digest remembered by path,
    // size and time would wrongly be reused.
    fs::last_write_time(d / "ersatz", zeit);
    fs::rename(d / "ersatz", datei);
    EXPECT_NE(quarvel::sha256_datei(datei), erste);
    // Rewritten in place, time stamp set back.
    write_file(datei, "Fassung A");
    fs::last_write_time(datei, zeit);
    EXPECT_EQ(quarvel::sha256_datei(datei), erste);
}

TEST(Pruefsumme, GroupedFormAndAppendixRows) {
    EXPECT_EQ(quarvel::gruppiert(LEER), "e3b0c442 98fc1c14 9afbf4c8 996fb924 27ae41e4 649b934c a495991b 7852b855");
    EXPECT_EQ(quarvel::gruppiert(""), "");
    // The last group may be shorter, and no space follows it.
    EXPECT_EQ(quarvel::gruppiert("abcdef", 4), "abcd ef");

    ScratchDir d;
    write_file(d / "neu.docx", "");
    // The unreadable old file loses its row without affecting the other.
    const auto eine = quarvel::angaben(d / "fehlt.docx", d / "neu.docx", "de");
    ASSERT_EQ(eine.size(), 1u);
    EXPECT_EQ(eine[0].first, "Prüfsumme des Vergleichsdokuments (SHA-256)");
    EXPECT_EQ(eine[0].second, quarvel::gruppiert(LEER));
    EXPECT_TRUE(quarvel::angaben(d / "a", d / "b", "de").empty());
    EXPECT_EQ(quarvel::angaben(d / "neu.docx", d / "neu.docx", "en").size(), 2u);
    EXPECT_EQ(quarvel::hinweis("de").rfind("Die Prüfsummen bezeichnen", 0), 0u);
}

TEST(Pruefsumme, CertificateRowOnlyInsideARun) {
    // Clears a run that an earlier test in the same process may have left open.
    quarvel::lauf_beenden();
    const auto [keine, kein_hinweis] = quarvel::nachweis_angaben("de");
    EXPECT_TRUE(keine.empty());
    EXPECT_EQ(kein_hinweis, "");
    quarvel::lauf_beginnen("0123456789abcdef0123456789abcdef");
    const auto [zeilen, hinweis] = quarvel::nachweis_angaben("de");
    // Ended before the assertions, because a failing ASSERT_EQ returns at once and would leave the
    // run open.
    quarvel::lauf_beenden();
    ASSERT_EQ(zeilen.size(), 1u);
    EXPECT_EQ(zeilen[0].first, "Kennung des Nachweises");
    // Only the first 16 of the 32 digits appear, in groups of four.
    EXPECT_EQ(zeilen[0].second, "0123 4567 89ab cdef");
    EXPECT_NE(hinweis.find("Semvora verify"), std::string::npos);
}

}  // namespace

/*
 * Builds Windows shortcut files in memory with lnk_daten and reads them back with lnk_lesen_daten,
 * so the writer is checked byte by byte and the reader against what was written. The first test
 * pins the offsets for one short target, the second sends non-ASCII text and optional strings
 * through memory and through a file, and the third damages a good shortcut in one place per case.
 */
#include "quarvel/desktop/einrichtung.hpp"

#include <cstdint>

#include <gtest/gtest.h>

#include "tests/support/testsupport.hpp"

using namespace quarvel::einrichtung;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

// Reads a little-endian 32-bit value. The bytes go through unsigned char so that one above 0x7F is
// not sign-extended over the others. Nothing checks bounds here: at + 3 must lie inside d.
std::uint32_t u32(const std::string& d, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8 |
                                      static_cast<unsigned char>(d[at + 2]) << 16 |
                                      static_cast<unsigned char>(d[at + 3]) << 24);
}

}  // namespace

TEST(Shortcut, TenCharacterTargetHasTheDocumentedLayoutAndReadsBack) {
    const std::string d = lnk_daten({.ziel = R"(C:\A\B.exe)"});
    // Header: size, class id, flags (link info, unicode), archive, normal window.
    EXPECT_EQ(d.substr(0, 24), std::string("\x4C\0\0\0\x01\x14\x02\0\0\0\0\0\xC0\0\0\0\0\0\0\x46\x82\0\0\0", 24));
    EXPECT_EQ(u32(d, 24), 0x20u);
    EXPECT_EQ(u32(d, 60), 1u);
    const std::size_t li = 76;
    // 36 header bytes and 17 volume bytes put the ANSI path at 53; its 10 characters and NUL end
    // at 64, an empty suffix takes one byte, the UTF-16 path takes 22 bytes from 65, and its empty
    // suffix at 87 ends the block at 89.
    EXPECT_EQ(u32(d, li), 89u);
    EXPECT_EQ(u32(d, li + 4), 36u);
    EXPECT_EQ(u32(d, li + 16), 53u);
    EXPECT_EQ(u32(d, li + 24), 64u);
    EXPECT_EQ(u32(d, li + 28), 65u);
    EXPECT_EQ(u32(d, li + 32), 87u);
    EXPECT_EQ(d.substr(li + 36, 17), std::string("\x11\0\0\0\x03\0\0\0\0\0\0\0\x10\0\0\0\0", 17));
    EXPECT_EQ(d.substr(li + 53, 12), std::string("C:\\A\\B.exe\0\0", 12));
    EXPECT_EQ(d.substr(li + 65, 4), std::string("C\0:\0", 4));  // UTF-16 at an odd offset
    EXPECT_EQ(d.size(), 76u + 89u + 4u);                          // no strings, terminal block
    EXPECT_EQ(d.substr(d.size() - 4), std::string(4, '\0'));
    EXPECT_EQ(lnk_lesen_daten(d), (std::map<std::string, std::string>{{"ziel", R"(C:\A\B.exe)"}}));
}

TEST(Shortcut, StringsRoundTripAndDescriptionIsCutTo250) {
    const std::string lang(300, 'x');
    const std::string umlaut_ziel = "C:\\Users\\J\xC3\xBCrgen\\\xE2\x82\xAC\\Semvora.exe";
    const Verknuepfung v{.ziel = umlaut_ziel,
                         .arbeitsordner = "C:\\Users\\J\xC3\xBCrgen",
                         .argumente = "--vergleichen",
                         .beschreibung = lang,
                         .symbol = "C:\\Icons\\Semvora.ico"};
    const std::string d = lnk_daten(v);
    // Each optional string adds its own bit to 0x82. Bit 0x08, the relative path, stays clear,
    // which is why "relativ" is absent below.
    EXPECT_EQ(u32(d, 20), 0x82u | 0x04 | 0x10 | 0x20 | 0x40);
    // The ANSI path holds replacements; the Unicode path, which is read back, is exact.
    EXPECT_NE(d.find("C:\\Users\\J?rgen\\?\\Semvora.exe"), std::string::npos);
    const auto gelesen = lnk_lesen_daten(d);
    EXPECT_EQ(gelesen.at("ziel"), umlaut_ziel);
    EXPECT_EQ(gelesen.at("arbeitsordner"), v.arbeitsordner);
    EXPECT_EQ(gelesen.at("argumente"), "--vergleichen");
    EXPECT_EQ(gelesen.at("beschreibung"), lang.substr(0, 250));
    EXPECT_EQ(gelesen.at("symbol"), v.symbol);
    EXPECT_EQ(gelesen.count("relativ"), 0u);

    ScratchDir dir;
    write_file(dir / "Semvora.lnk", d);
    EXPECT_EQ(lnk_lesen(dir / "Semvora.lnk"), gelesen);
    EXPECT_THROW(lnk_lesen(dir / "fehlt.lnk"), LnkFehler);
}

TEST(Shortcut, MalformedFilesAreRefusedWithinBounds) {
    const std::string gut = lnk_daten({.ziel = R"(C:\A\B.exe)", .argumente = "--merken"});
    // Overwrites bytes in a copy of the good shortcut without changing its length, so later
    // offsets stay valid.
    auto mit = [&](std::size_t at, std::string_view bytes) {
        std::string d = gut;
        d.replace(at, bytes.size(), bytes);
        return d;
    };
    struct Fall {
        const char* name;
        std::string daten;
        std::string meldung;
    };
    // 0x59 is 89, the block's size, so that path starts just outside; 0x58 leaves one byte, too
    // few for a UTF-16 terminator. Cutting 8 bytes removes the 4-byte terminal block and the last
    // two characters of the argument.
    const Fall faelle[] = {
        {"short", gut.substr(0, 75), "kein Shell-Link-Kopf"},
        {"header size", mit(0, std::string("\x4D", 1)), "kein Shell-Link-Kopf"},
        {"class id", mit(4, std::string("\x02", 1)), "falsche Kennung"},
        {"item list", mit(20, std::string("\x83", 1)), "unerwartete Zielliste"},
        {"link info past the end", mit(76, std::string("\xFF\xFF\0\0", 4)), "LinkInfo abgeschnitten"},
        {"unicode path outside", mit(76 + 28, std::string("\x59\0\0\0", 4)), "Zielpfad ohne Ende"},
        {"string past the end", gut.substr(0, gut.size() - 8), "Zeichenkette abgeschnitten"},
        {"one byte before the end", mit(76 + 28, std::string("\x58\0\0\0", 4)), "Zielpfad ohne Ende"},
    };
    for (const auto& f : faelle) {
        try {
            lnk_lesen_daten(f.daten);
            ADD_FAILURE() << f.name << ": no error";
        } catch (const LnkFehler& e) {
            // Comparing the message shows that the intended check refused the file, not an earlier
            // one.
            EXPECT_EQ(std::string(e.what()), f.meldung) << f.name;
        }
    }
}

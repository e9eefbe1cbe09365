#include "quarvel/desktop/shellreg.hpp"

#include <gtest/gtest.h>

using namespace quarvel::shellreg;

namespace {

// The expected bytes of a registry file, spelled out as UTF-16 text (the compiler encodes it).
std::string le(std::u16string_view text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

std::size_t zaehle(std::string_view heu, std::string_view nadel) {
    std::size_t n = 0;
    for (auto p = heu.find(nadel); p != std::string_view::npos; p = heu.find(nadel, p + nadel.size())) ++n;
    return n;
}

}  // namespace

TEST(ShellregDatei, EscapingDoublesBackslashesBeforeQuotes) {
    struct Fall {
        std::string_view ein, aus;
    };
    for (const Fall& f : {Fall{"", ""}, Fall{"plain", "plain"}, Fall{R"(C:\A\B.exe)", R"(C:\\A\\B.exe)"},
                          Fall{R"(say "hi")", R"(say \"hi\")"}, Fall{R"(\")", R"(\\\")"}}) {
        EXPECT_EQ(reg_text(f.ein), f.aus) << f.ein;
    }
}

TEST(ShellregDatei, EncodingIsUtf16LeWithBomAndCrlfOnEveryLine) {
    // "ü" is one unit, the clef a surrogate pair; the last line ends with CR LF too.
    const std::string bytes = reg_datei({"a\xC3\xBC", "", "\xF0\x9D\x84\x9E"});
    EXPECT_EQ(bytes, std::string("\xFF\xFE" "a\0\xFC\0\r\0\n\0\r\0\n\0\x34\xD8\x1E\xDD\r\0\n\0", 22));
}

TEST(ShellregDatei, UserChoiceRemovalFileSkipsMalformedExtensions) {
    const std::string golden = le(
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        u"[-HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.docx\\UserChoice]\r\n\r\n"
        u"[-HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.pdf\\UserChoice]\r\n\r\n");
    EXPECT_EQ(zuordnung_loeschdatei({".docx", "docx", ".a]b", ".x\\y", "", ".pdf"}), golden);
    EXPECT_EQ(zuordnung_loeschdatei({}), le(u"Windows Registry Editor Version 5.00\r\n\r\n"));
}

TEST(ShellregDatei, VerbFilesCoverEveryKeyWithEscapedLabelsAndCommands) {
    const std::string datei =
        eintraege_datei("C:\\Program Files\\Semvora.EXE", {"W\xC3\xA4hle \"A\\B\"", "Vergleiche"});
    const std::u16string erster =
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Classes\\SystemFileAssociations\\.docx\\shell\\SemvoraMerken]\r\n"
        u"@=\"W\u00e4hle \\\"A\\\\B\\\"\"\r\n"
        u"\"MUIVerb\"=\"W\u00e4hle \\\"A\\\\B\\\"\"\r\n"
        u"\"MultiSelectModel\"=\"Player\"\r\n"
        u"\"Icon\"=\"C:\\\\Program Files\\\\Semvora.EXE,0\"\r\n\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Classes\\SystemFileAssociations\\.docx\\shell\\SemvoraMerken\\command]\r\n"
        u"@=\"\\\"C:\\\\Program Files\\\\Semvora.EXE\\\" --merken \\\"%1\\\"\"\r\n\r\n";
    const std::u16string letzter =
        u"[HKEY_CURRENT_USER\\Software\\Classes\\Directory\\shell\\SemvoraVergleichen\\command]\r\n"
        u"@=\"\\\"C:\\\\Program Files\\\\Semvora.EXE\\\" --vergleichen \\\"%1\\\"\"\r\n\r\n";
    EXPECT_EQ(datei.substr(0, le(erster).size()), le(erster));
    const std::string ende = le(letzter).substr(2);
    EXPECT_EQ(datei.substr(datei.size() - ende.size()), ende);
    EXPECT_EQ(zaehle(datei, le(u"\\command]").substr(2)), 22u);
    EXPECT_EQ(zaehle(datei, le(u"\\SemvoraVergleichen]").substr(2)), 11u);

    const std::string weg = entfernen_datei();
    EXPECT_EQ(zaehle(weg, le(u"[-HKEY_CURRENT_USER\\Software\\Classes\\").substr(2)), 22u);
    const std::string weg_ende = le(u"[-HKEY_CURRENT_USER\\Software\\Classes\\Directory\\shell\\SemvoraVergleichen]\r\n\r\n").substr(2);
    EXPECT_EQ(weg.substr(weg.size() - weg_ende.size()), weg_ende);
    EXPECT_EQ(zaehle(weg, le(u"command").substr(2)), 0u);
}

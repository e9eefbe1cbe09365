/*
 * Checks the text of the generated .reg files byte for byte, and the judgements drawn from reading
 * file associations and menu verbs. The file tests compare against UTF-16 text encoded by `le`, or
 * count fragments in it with `zaehle`. The reading tests fill an `Attrappe` and pass its `lesen()`
 * functions to the code, so no real registry is touched. Whether a target program exists is
 * likewise answered by a function the test supplies.
 */
#include "quarvel/desktop/shellreg.hpp"

#include <map>
#include <stdexcept>
#include <tuple>

#include <gtest/gtest.h>

using namespace quarvel::shellreg;

namespace {

// The expected bytes of a registry file, spelled out as UTF-16 text (the compiler encodes it).
std::string le(std::u16string_view text) {
    // The byte order mark comes first; where a fragment is compared or searched for inside a file,
    // callers cut it off again with `substr(2)`.
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        // Low byte first: U+00E4 becomes E4 00.
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Counts matches that do not overlap. `nadel` must not be empty: the search moves on by its length
// and would stay at the same place.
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
    // The last case shows why the order matters: backslash and quote become `\\` and `\"`.
    // Escaping the quote first would add a backslash that the second pass doubles again, giving
    // four backslashes and a bare quote.
    for (const Fall& f : {Fall{"", ""}, Fall{"plain", "plain"}, Fall{R"(C:\A\B.exe)", R"(C:\\A\\B.exe)"},
                          Fall{R"(say "hi")", R"(say \"hi\")"}, Fall{R"(\")", R"(\\\")"}}) {
        EXPECT_EQ(reg_text(f.ein), f.aus) << f.ein;
    }
}

TEST(ShellregDatei, EncodingIsUtf16LeWithBomAndCrlfOnEveryLine) {
    // "ü" is one unit, the clef a surrogate pair; the last line ends with CR LF too.
    const std::string bytes = reg_datei({"a\xC3\xBC", "", "\xF0\x9D\x84\x9E"});
    // The length is given because the literal holds zero bytes: 2 for the mark, 8 for the first
    // line, 4 for the empty one, 8 for the clef line, 22 together. The literal is split after
    // `\xFE` because the following `a` would be read as another hex digit.
    EXPECT_EQ(bytes, std::string("\xFF\xFE" "a\0\xFC\0\r\0\n\0\r\0\n\0\x34\xD8\x1E\xDD\r\0\n\0", 22));
}

TEST(ShellregDatei, UserChoiceRemovalFileSkipsMalformedExtensions) {
    const std::string golden = le(
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        u"[-HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.docx\\UserChoice]\r\n\r\n"
        u"[-HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.pdf\\UserChoice]\r\n\r\n");
    // Dropped are the name without a dot, the empty one, the one with `]`, which would close the
    // section line early, and the one with a backslash, which would name a deeper key.
    EXPECT_EQ(zuordnung_loeschdatei({".docx", "docx", ".a]b", ".x\\y", "", ".pdf"}), golden);
    // With no extensions the header still stands, so the result is a valid registry file that
    // changes nothing.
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
    // Eleven branches with two verbs each make 22 command keys; the next check counts one verb
    // alone and gets 11.
    EXPECT_EQ(zaehle(datei, le(u"\\command]").substr(2)), 22u);
    EXPECT_EQ(zaehle(datei, le(u"\\SemvoraVergleichen]").substr(2)), 11u);

    const std::string weg = entfernen_datei();
    EXPECT_EQ(zaehle(weg, le(u"[-HKEY_CURRENT_USER\\Software\\Classes\\").substr(2)), 22u);
    const std::string weg_ende = le(u"[-HKEY_CURRENT_USER\\Software\\Classes\\Directory\\shell\\SemvoraVergleichen]\r\n\r\n").substr(2);
    EXPECT_EQ(weg.substr(weg.size() - weg_ende.size()), weg_ende);
    // Removal names the verb keys alone, since a `[-key]` section takes the subkeys along.
    EXPECT_EQ(zaehle(weg, le(u"command").substr(2)), 0u);
}

namespace {

// An in-memory registry: values by root, key and value name ("" the default value); a key exists
// when it or a key below it holds a value. Reading any key that mentions "Kaputt" fails.
struct Attrappe {
    std::map<std::tuple<Wurzel, std::string, std::string>, std::string> werte;

    void setze(Wurzel w, const std::string& schluessel, const std::string& name, const std::string& wert) {
        werte[{w, schluessel, name}] = wert;
    }
    // The returned functions hold `this`, so the Attrappe must outlive them. Unlike the real
    // registry, keys and names must match in case here.
    RegistryLesen lesen() const {
        return {.wert = [this](Wurzel w, const std::string& s, const std::string& n) -> std::optional<std::string> {
                    if (s.find("Kaputt") != std::string::npos) throw std::runtime_error("Zugriff verweigert");
                    auto it = werte.find({w, s, n});
                    if (it == werte.end()) return std::nullopt;
                    return it->second;
                },
                .existiert = [this](Wurzel w, const std::string& s) {
                    for (const auto& [k, _] : werte) {
                        const auto& [kw, ks, kn] = k;
                        // The added backslash keeps a key `.doc` from being found through `.docx`.
                        if (kw == w && (ks == s || ks.starts_with(s + "\\"))) return true;
                    }
                    return false;
                }};
    }
};

}  // namespace

TEST(ShellregZuordnung, ChoicesAreJudgedByNameCommandApplicationIdAndClassKey) {
    Attrappe reg;
    auto wahl = [&](const std::string& endung, const std::string& id) {
        reg.setze(Wurzel::hkcu, benutzerwahl_pfad(endung), "ProgId", id);
    };
    const std::string cls = "Software\\Classes\\";
    wahl(".docx", "Semvora.Dokument");  // by its name, any case
    reg.setze(Wurzel::hkcu, cls + "Semvora.Dokument\\shell\\open\\command", "", "\"C:\\S\\Semvora.exe\" \"%1\"");
    wahl(".doc", "AppXk1");  // a store id whose open command names the program
    reg.setze(Wurzel::hkcu, cls + "AppXk1\\shell\\open\\command", "", "\"C:\\WindowsApps\\SEMVORA.EXE\" \"%1\"");
    wahl(".rtf", "AppXtot");  // no class key anywhere: orphaned
    wahl(".txt", "AppXnur");  // class key below the shared classes only: not orphaned
    reg.setze(Wurzel::hkcr, "AppXnur\\shell\\open\\command", "", "notepad.exe \"%1\"");
    wahl(".pdf", "appxklein");  // the prefix is compared with case: not orphaned
    wahl(".xlsx", "AppXapp");   // by the application id
    reg.setze(Wurzel::hkcr, "AppXapp\\Application", "AppUserModelID", "Firma.Semvora_abc!Semvora");
    reg.setze(Wurzel::hkcr, ".xlsm", "", "Excel.Sheet");  // no choice, system association with a command
    reg.setze(Wurzel::hkcr, "Excel.Sheet\\shell\\open\\command", "", "excel.exe \"%1\"");
    wahl(".ods", "Kaputt.Id");  // cannot be judged: passed over
    wahl(".csv", "");           // an empty choice is none; ".xls" has nothing at all

    const RegistryLesen r = reg.lesen();
    // The results are not in alphabetical order, so they show the order in which the code walks
    // its own extensions.
    EXPECT_EQ(standardzuordnungen(r), (std::vector<std::string>{".docx", ".doc", ".xlsx"}));
    EXPECT_EQ(verwaiste_zuordnungen(r), (std::vector<std::string>{".rtf"}));
    // What counts here is an open command, not whose program it is: `.xlsx` belongs to the program
    // by its application id but has no command, so it is listed. `.txt` and `.xlsm` are left out
    // because their commands lie below the shared classes.
    EXPECT_EQ(ohne_zuordnung(r, {".docx", ".doc", ".rtf", ".txt", ".pdf", ".xlsx", ".xlsm", ".xls", ".csv"}),
              (std::vector<std::string>{".rtf", ".pdf", ".xlsx", ".xls", ".csv"}));
    EXPECT_FALSE(progid_ist_unser(r, ""));
    EXPECT_FALSE(progid_ist_unser(r, "Word.Document.12"));
    EXPECT_EQ(oeffnen_befehl(r, "AppXnur"), "notepad.exe \"%1\"");
}

TEST(ShellregZuordnung, StatusCountsVerbCommandsPerHiveAndTestsTheFirstQuotedTarget) {
    const std::string vorlage = "\"C:\\S\\Semvora.exe\" {schalter} \"%1\"";
    // Only this one path exists, so the result tells which command the target was taken from.
    auto vorhanden = [](const std::string& p) { return p == "C:\\M\\Semvora.exe"; };
    {
        // Entries only machine-wide; the first machine command is unquoted, the second quoted.
        Attrappe reg;
        bool erster = true;
        for (const auto& zweig : zweige())
            for (const auto& verb : verben_fuer(zweig)) {
                reg.setze(Wurzel::hklm, zweig + "\\" + std::string(verb.schluessel) + "\\command", "",
                          erster ? "C:\\X\\fremd.exe %1" : "\"C:\\M\\Semvora.exe\" --merken \"%1\"");
                erster = false;
            }
        const Zustand z = zustand(reg.lesen(), vorlage, vorhanden);
        EXPECT_EQ(z.befehl, "\"C:\\S\\Semvora.exe\" --vergleichen \"%1\"");
        EXPECT_EQ(z.hkcu, 0);
        // The unquoted command counts as an entry, yet it is passed over when the target is looked
        // for; the next quoted one supplies the path that exists.
        EXPECT_EQ(z.hklm, 22);
        EXPECT_EQ(z.ziel_vorhanden, std::optional<bool>(true));
        EXPECT_EQ(z.ohne_zuordnung.size(), 10u);
    }
    {
        // The current user's command comes first; an empty command is readable and counts.
        Attrappe reg;
        const auto zw = zweige();
        reg.setze(Wurzel::hkcu, zw[0] + "\\SemvoraMerken\\command", "", "\"C:\\weg\\Semvora.exe\" --merken \"%1\"");
        reg.setze(Wurzel::hkcu, zw[1] + "\\SemvoraMerken\\command", "", "");
        reg.setze(Wurzel::hklm, zw[0] + "\\SemvoraMerken\\command", "", "\"C:\\M\\Semvora.exe\" --merken \"%1\"");
        const Zustand z = zustand(reg.lesen(), "", vorhanden);
        // An empty template gives an empty command; it does not affect the counts or the target
        // check.
        EXPECT_EQ(z.befehl, "");
        EXPECT_EQ(z.hkcu, 2);
        EXPECT_EQ(z.hklm, 1);
        // The machine's entry names a program that exists, but the user's entry is consulted first
        // and its path is gone.
        EXPECT_EQ(z.ziel_vorhanden, std::optional<bool>(false));
    }
    // With no quoted command to test, the answer is neither true nor false.
    EXPECT_EQ(zustand(Attrappe{}.lesen(), vorlage, vorhanden).ziel_vorhanden, std::nullopt);
}

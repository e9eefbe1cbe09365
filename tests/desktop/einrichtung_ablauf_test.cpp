#include <memory>

#include <gtest/gtest.h>

#include "quarvel/desktop/einrichtung.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "tests/desktop/registry_attrappe.hpp"
#include "tests/plattform/attrappe.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::einrichtung;
using quarvel::testing::Attrappe;
using quarvel::testing::read_file;
using quarvel::testing::ScratchDir;
using quarvel::testing::SpeicherRegistry;
using quarvel::testing::write_file;
namespace fs = std::filesystem;

namespace {

const std::string POWERSHELL = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
const std::string SHELL_ORDNER = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// A user's profile below a scratch folder: desktop and "Send to" at their usual places, the
// program and its icon file; the shell's shortcut object is a fake that records what it was
// given and writes the file with the program's own writer.
struct Aufbau {
    ScratchDir root;
    std::shared_ptr<SpeicherRegistry> reg = std::make_shared<SpeicherRegistry>();
    Attrappe sys;
    bool paket = false;
    std::string kennung;
    std::vector<Verknuepfung> com_aufrufe;
    std::function<void(const fs::path&, const Verknuepfung&)> com = [this](const fs::path& d, const Verknuepfung& v) {
        write_file(d, lnk_daten(v));
    };

    fs::path profil() const { return root / "profil"; }
    fs::path desktop() const { return profil() / "Desktop"; }
    fs::path sendto() const { return profil() / "AppData" / "Roaming" / "Microsoft" / "Windows" / "SendTo"; }
    fs::path programm() const { return root / "prog" / "Semvora.exe"; }
    fs::path merk() const { return root / "lokal" / "Semvora"; }

    Aufbau() {
        fs::create_directories(desktop());
        fs::create_directories(sendto());
        fs::create_directories(programm().parent_path());
        write_file(programm(), "exe");
        write_file(root / "semvora.ico", "icon-bytes");
        sys.programm = programm().string();
        sys.variablen = {{"USERPROFILE", profil().string()}, {"LOCALAPPDATA", (root / "lokal").string()},
                         {"SystemRoot", "C:\\Windows"}};
        sys.dateien.insert(POWERSHELL);
    }
    Umfeld umfeld() {
        Umfeld u;
        u.system.windows = true;
        u.system.registry = reg;
        u.system.im_paket = [this] { return paket; };
        u.system.zugang = sys.zugang();
        u.anwendungskennung = [this] { return kennung; };
        u.icon_quelle = [this] { return root / "semvora.ico"; };
        u.com = [this](const fs::path& d, const Verknuepfung& v) {
            com_aufrufe.push_back(v);
            com(d, v);
        };
        return u;
    }
};

std::string aus_utf16le(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) out += bytes[i + 1] == '\0' ? bytes[i] : '?';
    return out;
}

}  // namespace

TEST(Einrichtung, FirstStartCreatesBothShortcutsInTheFoldersTheRegistryNames) {
    Aufbau a;
    // the desktop redirected to a synchronised folder, named with an environment reference
    fs::create_directories(a.root / "onedrive" / "Desktop");
    a.sys.variablen["OneDrive"] = (a.root / "onedrive").string();
    a.reg->vorgeben(Wurzel::hkcu, SHELL_ORDNER, "Desktop", "%OneDrive%/Desktop");
    const Umfeld u = a.umfeld();

    const Ergebnis r = selbsttaetig_einrichten(u, "en");
    EXPECT_EQ(r, (Ergebnis{{"schreibtisch", "angelegt"}, {"senden_an", "angelegt"}}));
    EXPECT_TRUE(fs::exists(a.root / "onedrive" / "Desktop" / "Semvora.lnk"));
    EXPECT_FALSE(fs::exists(a.desktop() / "Semvora.lnk"));
    EXPECT_TRUE(fs::exists(a.sendto() / "Semvora.lnk"));
    ASSERT_EQ(a.com_aufrufe.size(), 2u);
    const Verknuepfung& sendto = a.com_aufrufe[1];
    EXPECT_EQ(sendto.ziel, a.programm().string());
    EXPECT_EQ(sendto.arbeitsordner, a.programm().parent_path().string());
    EXPECT_EQ(sendto.argumente, "--vergleichen");
    EXPECT_EQ(sendto.beschreibung, "Semvora");
    EXPECT_EQ(sendto.symbol, (a.merk() / "Semvora.ico").string());
    EXPECT_EQ(a.com_aufrufe[0].argumente, "");
    EXPECT_EQ(read_file(a.merk() / "Semvora.ico"), "icon-bytes");

    const std::string memo = read_file(a.merk() / "einrichtung.txt");
    EXPECT_TRUE(memo.starts_with("Semvora: Verknuepfungen eingerichtet am 20"));
    EXPECT_NE(memo.find("\nschreibtisch: angelegt\nsenden_an: angelegt\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(a.merk() / "symbol.txt"));
    EXPECT_TRUE(bereits_eingerichtet(u));

    // the user deletes the desktop shortcut: it is not created again
    fs::remove(a.root / "onedrive" / "Desktop" / "Semvora.lnk");
    EXPECT_TRUE(selbsttaetig_einrichten(u, "en").empty());
    EXPECT_FALSE(besteht(u, SCHREIBTISCH));
    EXPECT_EQ(a.com_aufrufe.size(), 2u);
}

TEST(Einrichtung, AnExistingShortcutIsLeftUntouchedAndCountsAsSetUp) {
    Aufbau a;
    write_file(a.desktop() / "Semvora.lnk", "fremd");
    const Umfeld u = a.umfeld();
    EXPECT_EQ(selbsttaetig_einrichten(u)["schreibtisch"], "besteht");
    EXPECT_EQ(read_file(a.desktop() / "Semvora.lnk"), "fremd");
    EXPECT_TRUE(bereits_eingerichtet(u));
}

TEST(Einrichtung, WhenEveryWayFailsBothPointsCarryTheirReasonsAndTheNextStartTriesAgain) {
    Aufbau a;
    a.com = [](const fs::path&, const Verknuepfung&) {};  // ends without an error, leaves no file
    a.sys.antwort = [](const Kindauftrag&) {
        Kindergebnis k;
        k.exit_code = 1;
        k.fehlerausgabe = "  Zugriff verweigert  \r\n";
        return k;
    };
    Umfeld u = a.umfeld();
    u.ansi = [](const std::u16string&) -> std::string { throw LnkFehler("Platte voll"); };

    const Ergebnis r = selbsttaetig_einrichten(u);
    EXPECT_EQ(r, (Ergebnis{{"schreibtisch", "misslungen"}, {"senden_an", "misslungen"}}));
    const std::string erwartet =
        "Windows-Schnittstelle: ohne Ausnahme | PowerShell: VerknuepfungFehler: Zugriff verweigert | "
        "Shell-Link-Format: LnkFehler: Platte voll";
    EXPECT_EQ(gruende(), (Ergebnis{{"schreibtisch", erwartet}, {"senden_an", erwartet}}));
    EXPECT_NE(read_file(a.merk() / "einrichtung.txt").find("schreibtisch: misslungen (" + erwartet + ")"), std::string::npos);
    EXPECT_FALSE(bereits_eingerichtet(u));
    EXPECT_EQ(a.sys.gestartet.size(), 2u);

    // the next start tries again, silently, and now succeeds by the direct writer
    u.ansi = nur_ascii;
    EXPECT_EQ(selbsttaetig_einrichten(u), (Ergebnis{{"schreibtisch", "angelegt"}, {"senden_an", "angelegt"}}));
    EXPECT_EQ(lnk_lesen(a.sendto() / "Semvora.lnk").at("argumente"), "--vergleichen");
    EXPECT_TRUE(gruende().empty());
}

TEST(Einrichtung, PowerShellGetsTheValuesThroughTheEnvironmentNeverInItsScript) {
    // U+2019 (as in O'Brien) and U+2018 end a PowerShell literal just like "'"
    const std::string name = "O\xE2\x80\x99" "Brien \xE2\x80\x98x' ; calc";
    Aufbau a;
    a.com = [](const fs::path&, const Verknuepfung&) { throw VerknuepfungFehler("kein COM"); };
    a.sys.programm = (a.root / name / "Semvora.exe").string();
    a.sys.antwort = [](const Kindauftrag& k) {
        write_file(quarvel::utf8_pfad(k.start.umgebung->at("SEMVORA_LNK_DATEI")), "lnk");
        return Kindergebnis{.exit_code = 0};
    };
    const Umfeld u = a.umfeld();
    const auto [ok, gruende_hier] = schreibe_verknuepfung(u, a.desktop() / "Semvora.lnk", a.sys.programm, "", "--vergleichen", "");
    EXPECT_TRUE(ok);
    ASSERT_EQ(a.sys.gestartet.size(), 1u);
    const Kindauftrag& k = a.sys.gestartet[0];
    EXPECT_EQ(k.programm, fs::path(POWERSHELL));
    ASSERT_EQ(k.argumente.size(), 4u);
    EXPECT_EQ(k.argumente[2], "-EncodedCommand");
    for (const auto& arg : k.argumente) EXPECT_EQ(arg.find("Brien"), std::string::npos) << arg;
    const auto skript = quarvel::base64_lesen(k.argumente[3]);
    ASSERT_TRUE(skript);
    const std::string text = aus_utf16le(*skript);
    EXPECT_EQ(text.find("Brien"), std::string::npos);
    EXPECT_EQ(text.find('\''), std::string::npos);  // no literal at all
    EXPECT_NE(text.find("$l.TargetPath = [string]$env:SEMVORA_LNK_ZIEL"), std::string::npos);
    EXPECT_EQ(k.start.umgebung->at("SEMVORA_LNK_ZIEL"), a.sys.programm);
    EXPECT_EQ(k.start.umgebung->at("SEMVORA_LNK_SYMBOL"), a.sys.programm + ",0");
    EXPECT_EQ(k.start.umgebung->at("SEMVORA_LNK_ARGUMENTE"), "--vergleichen");
    EXPECT_EQ(k.start.umgebung->at("SEMVORA_LNK_BESCHREIBUNG"), "Semvora");
    EXPECT_EQ(k.start.umgebung->at("USERPROFILE"), a.profil().string());  // the rest of the environment stays
    EXPECT_TRUE(k.binden);
    EXPECT_EQ(k.frist, std::chrono::milliseconds(60000));
}

TEST(Einrichtung, PowerShellFailuresBecomeReasons) {
    struct Fall {
        const char* name;
        Kindergebnis ergebnis;
        bool ohne_powershell = false;
        std::string grund;
    };
    const std::vector<Fall> faelle = {
        {"exit code without output", Kindergebnis{.exit_code = 5}, false, "PowerShell: VerknuepfungFehler: Rueckgabe 5"},
        {"time limit", Kindergebnis{.exit_code = -1, .frist_ueberschritten = true}, false,
         "PowerShell: VerknuepfungFehler: PowerShell nach der Frist beendet"},
        {"long error output cut", Kindergebnis{.exit_code = 1, .fehlerausgabe = std::string(400, 'x')}, false,
         "PowerShell: VerknuepfungFehler: " + std::string(300, 'x')},
        {"missing", Kindergebnis{}, true, "PowerShell: VerknuepfungFehler: PowerShell nicht im Systemverzeichnis"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Aufbau a;
        a.com = [](const fs::path&, const Verknuepfung&) { throw VerknuepfungFehler("kein COM"); };
        a.sys.antwort = [&](const Kindauftrag&) { return f.ergebnis; };
        if (f.ohne_powershell) a.sys.dateien.clear();
        const auto [ok, gr] = schreibe_verknuepfung(a.umfeld(), a.desktop() / "x.lnk", "shell:AppsFolder\\F!Semvora", "", "", "");
        EXPECT_FALSE(ok);  // a shell target has no third way
        EXPECT_EQ(gr, (std::vector<std::string>{"Windows-Schnittstelle: VerknuepfungFehler: kein COM", f.grund}));
    }
}

TEST(Einrichtung, DirectWriterCountsANonAnsiTargetByItsUnicodePath) {
    Aufbau a;
    a.com = [](const fs::path&, const Verknuepfung&) { throw VerknuepfungFehler("kein COM"); };
    a.sys.dateien.clear();
    const std::string ziel = (a.root / "Gr\xC3\xBC\xC3\x9F" "e" / "Semvora.exe").string();
    const auto [ok, gr] = schreibe_verknuepfung(a.umfeld(), a.desktop() / "Semvora.lnk", ziel, "C:\\x", "", "");
    EXPECT_TRUE(ok);
    const auto gelesen = lnk_lesen(a.desktop() / "Semvora.lnk");
    EXPECT_EQ(gelesen.at("ziel"), ziel);
    EXPECT_EQ(gelesen.at("symbol"), ziel);  // no icon copy: the target itself
    EXPECT_EQ(gelesen.at("beschreibung"), "Semvora");
}

TEST(Einrichtung, PackagedBuildTargetsTheApplicationEntryWithoutIconOrSendTo) {
    Aufbau a;
    a.paket = true;
    a.kennung = "Firma.Semvora_abc!Semvora";
    const Umfeld u = a.umfeld();
    EXPECT_EQ(anlegen(u, {"schreibtisch", "senden_an", "unbekannt"}),
              (Ergebnis{{"schreibtisch", "angelegt"}, {"senden_an", "im_paket_nicht_moeglich"}}));
    ASSERT_EQ(a.com_aufrufe.size(), 1u);
    EXPECT_EQ(a.com_aufrufe[0].ziel, "shell:AppsFolder\\Firma.Semvora_abc!Semvora");
    EXPECT_EQ(a.com_aufrufe[0].arbeitsordner, "");
    EXPECT_EQ(a.com_aufrufe[0].symbol, "");
    EXPECT_FALSE(fs::exists(a.merk() / "Semvora.ico"));
    EXPECT_FALSE(icon_pflegen(u));
    EXPECT_FALSE(fs::exists(a.merk() / "Semvora.ico"));
}

TEST(Einrichtung, IconCopyIsRestoredButNotRewrittenAtTheSameSize) {
    Aufbau a;
    const Umfeld u = a.umfeld();
    EXPECT_FALSE(icon_pflegen(u));  // no shortcut: nothing to keep
    ASSERT_EQ(anlegen(u, {"schreibtisch"})["schreibtisch"], "angelegt");
    fs::remove(a.merk() / "Semvora.ico");
    EXPECT_TRUE(icon_pflegen(u));
    EXPECT_EQ(read_file(a.merk() / "Semvora.ico"), "icon-bytes");
    EXPECT_FALSE(icon_pflegen(u));
    write_file(a.merk() / "Semvora.ico", "ICON-BYTES");  // same size, other content
    EXPECT_EQ(icon_bereitstellen(u), a.merk() / "Semvora.ico");
    EXPECT_EQ(read_file(a.merk() / "Semvora.ico"), "ICON-BYTES");
}

TEST(Einrichtung, AnOlderMemoCountsAsSetUpAndTheIconIsAddedOnce) {
    Aufbau a;
    const Umfeld u = a.umfeld();
    fs::create_directories(a.merk());
    write_file(a.desktop() / "Semvora.lnk", lnk_daten({.ziel = a.programm().string()}));
    write_file(a.merk() / "einrichtung.txt", "Semvora: Verknuepfungen eingerichtet am 2020-01-01 10:00:00\n");
    EXPECT_EQ(vermerk_lesen(u), (Ergebnis{{"_vermerk", "vorhanden"}}));
    EXPECT_EQ(selbsttaetig_einrichten(u), (Ergebnis{{"schreibtisch", "symbol_nachgetragen"}}));
    EXPECT_EQ(a.com_aufrufe.at(0).symbol, (a.merk() / "Semvora.ico").string());
    EXPECT_TRUE(symbol_vermerkt(u));
    EXPECT_TRUE(selbsttaetig_einrichten(u).empty());
    EXPECT_EQ(a.com_aufrufe.size(), 1u);
}

TEST(Einrichtung, RemovalAndForgettingTheMemos) {
    Aufbau a;
    Umfeld u = a.umfeld();
    selbsttaetig_einrichten(u);
    EXPECT_EQ(bestand(u), (std::vector<std::string>{"schreibtisch", "senden_an"}));
    EXPECT_EQ(entfernen(u, {"schreibtisch"}), (Ergebnis{{"schreibtisch", "entfernt"}}));
    EXPECT_EQ(entfernen(u, {"schreibtisch"}), (Ergebnis{{"schreibtisch", "nicht_vorhanden"}}));
    // with the memos gone the next start acts as a first one
    vermerk_loeschen(u);
    EXPECT_EQ(selbsttaetig_einrichten(u), (Ergebnis{{"schreibtisch", "angelegt"}, {"senden_an", "besteht"}}));

    u.system.windows = false;
    EXPECT_TRUE(selbsttaetig_einrichten(u).empty());
    EXPECT_EQ(anlegen(u, {"schreibtisch"}), (Ergebnis{{"schreibtisch", "kein_windows"}}));
    EXPECT_EQ(entfernen(u, {"senden_an"}), (Ergebnis{{"senden_an", "kein_windows"}}));
    EXPECT_FALSE(icon_pflegen(u));
}

TEST(Einrichtung, FoldersFallBackToTheProfileAndEnvironmentReferencesExpand) {
    Aufbau a;
    a.sys.variablen["A"] = "eins";
    a.sys.variablen["B"] = "zwei";
    for (const auto& [ein, aus] : std::vector<std::pair<std::string, std::string>>{
             {"%A%\\x", "eins\\x"}, {"%A%%B%", "einszwei"}, {"%FEHLT%\\%A%", "%FEHLT%\\eins"},
             {"100%", "100%"}, {"%%A%", "%eins"}, {"", ""}}) {
        EXPECT_EQ(umgebung_einsetzen(ein, a.sys.zugang()), aus) << ein;
    }
    // a registry value naming no existing folder: the profile's folder
    a.reg->vorgeben(Wurzel::hkcu, SHELL_ORDNER, "Desktop", "%A%/weg");
    EXPECT_EQ(ordner(a.umfeld(), SCHREIBTISCH), a.desktop());
    fs::remove_all(a.sendto());
    EXPECT_EQ(ordner(a.umfeld(), SENDEN_AN), fs::path());
    EXPECT_EQ(anlegen(a.umfeld(), {"senden_an"}), (Ergebnis{{"senden_an", "kein_ordner"}}));
    EXPECT_EQ(beschreibung_gekuerzt(std::string(300, 'b')), std::string(250, 'b'));
}

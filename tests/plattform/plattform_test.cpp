#include "quarvel/plattform/plattform.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/plattform/attrappe.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using quarvel::testing::Attrappe;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace quarvel {
namespace {

TEST(Plattform, SystemWaehltLinuxUndSetzenWaehltNeu) {
    Plattform& eins = system();
    EXPECT_EQ(eins.kennung(), KENNUNG_LINUX);
    EXPECT_EQ(&system(), &eins);
    auto eigene = std::make_shared<MacOS>();
    setzen(eigene);
    EXPECT_EQ(&system(), eigene.get());
    EXPECT_EQ(eins.kennung(), "linux");  // a replaced implementation stays usable
    setzen();
    EXPECT_EQ(system().kennung(), "linux");
    EXPECT_NE(&system(), eigene.get());
}

class Leer : public Plattform {};

TEST(Plattform, BasisGibtNeutraleAntwortenUndVerlangtDieAchtPflichten) {
    Leer p;
    EXPECT_FALSE(p.verknuepfungen_pflegen(nullptr));
    EXPECT_FALSE(p.kontextmenue_sicherstellen(nullptr));
    EXPECT_EQ(p.kontextmenue_entfernen(nullptr), 0);
    EXPECT_EQ(p.kontextmenue_name(), "");
    EXPECT_TRUE(p.no_window_kwargs().leer());
    EXPECT_FALSE(p.an_lebenszeit_binden(Kindprozess{1, nullptr, true}));
    EXPECT_TRUE(p.startumgebung().umgebung.has_value());
    EXPECT_TRUE(p.schriftordner().empty());
    EXPECT_TRUE(p.ersatzschriften("serif").empty());
    EXPECT_TRUE(p.werkzeugorte("soffice").empty());
    EXPECT_EQ(p.aktualisierungspfad(), "/semvora/update/latest.json");
    EXPECT_FALSE(p.geheim_ablegen("n", "w"));
    EXPECT_EQ(p.geheim_holen("n"), std::nullopt);
    EXPECT_EQ(p.ocr_maschine(), "tesseract");
    EXPECT_FALSE(p.doc_umwandlung_moeglich());
    EXPECT_FALSE(p.doc_nach_docx("a", "b"));
    EXPECT_FALSE(p.selbstaktualisierung());
    EXPECT_FALSE(p.sandkasten());
    EXPECT_THROW(p.kennung(), NichtUmgesetzt);
    EXPECT_THROW(p.anzeigename(), NichtUmgesetzt);
    EXPECT_THROW(p.which_sicher("x"), NichtUmgesetzt);
    EXPECT_THROW(p.sicheres_arbeitsverzeichnis(), NichtUmgesetzt);
    EXPECT_THROW(p.datenordner(), NichtUmgesetzt);
    EXPECT_THROW(p.protokollordner(), NichtUmgesetzt);
    EXPECT_THROW(p.datei_oeffnen("/x"), NichtUmgesetzt);
    EXPECT_THROW(p.im_dateiverwalter_zeigen("/x"), NichtUmgesetzt);
    EXPECT_EQ(SCHNITTSTELLE.size(), 26u);
    EXPECT_EQ(SCHNITTSTELLE.front(), "kennung");
    EXPECT_EQ(SCHNITTSTELLE.back(), "sandkasten");
}

Attrappe windows_rechner() {
    Attrappe a;
    a.variablen = {{"APPDATA", "C:\\Users\\anna\\AppData\\Roaming"},
                   {"LOCALAPPDATA", "C:\\Users\\anna\\AppData\\Local"},
                   {"SystemRoot", "C:\\Windows"},
                   {"PROGRAMFILES", "C:\\Program Files"},
                   {"PROGRAMFILES(X86)", "C:\\Program Files (x86)"}};
    a.ordner = {"C:\\Windows", "C:\\Windows\\System32"};
    a.dateien = {"C:\\Windows\\explorer.exe"};
    return a;
}

TEST(WindowsSchicht, OrdnerSchriftenUndWerkzeugorte) {
    Attrappe a = windows_rechner();
    Windows w(a.zugang());
    EXPECT_EQ(w.kennung(), KENNUNG_WINDOWS);
    EXPECT_EQ(w.datenordner(), "C:\\Users\\anna\\AppData\\Roaming\\Semvora");
    EXPECT_EQ(w.protokollordner(), "C:\\Users\\anna\\AppData\\Local\\Semvora");
    EXPECT_EQ(w.schriftordner(), (std::vector<std::string>{"C:\\Windows\\Fonts", "C:\\Users\\anna\\AppData\\Local\\Microsoft\\Windows\\Fonts"}));
    EXPECT_EQ(w.werkzeugorte("LibreOffice"), w.werkzeugorte("soffice"));
    EXPECT_EQ(w.werkzeugorte("soffice"),
              (std::vector<std::string>{"C:\\Program Files\\LibreOffice\\program\\soffice.exe",
                                        "C:\\Program Files (x86)\\LibreOffice\\program\\soffice.exe",
                                        "C:\\Program Files\\LibreOffice\\program\\soffice.exe",
                                        "C:\\Program Files (x86)\\LibreOffice\\program\\soffice.exe"}));
    EXPECT_EQ(w.werkzeugorte("TESSERACT").size(), 2u);
    EXPECT_TRUE(w.werkzeugorte("word").empty());
    EXPECT_EQ(w.ersatzschriften("serif").size(), 1u);
    EXPECT_EQ(w.ersatzschriften("mono"), w.ersatzschriften("sans"));
    EXPECT_EQ(w.ersatzschriften("sans")[0].at("-BoldItalic"), "verdanaz.ttf");
    EXPECT_EQ(w.no_window_kwargs().erstellungsflags, 134217728u);
    EXPECT_TRUE(w.no_window_kwargs().fenster_verborgen);
    EXPECT_EQ(w.startumgebung().arbeitsordner, fs::path("C:\\Windows\\System32"));
    EXPECT_FALSE(w.geheim_ablegen("n", "w"));
    EXPECT_TRUE(w.selbstaktualisierung());
    EXPECT_FALSE(w.doc_nach_docx("a", "b", 1));

    a.variablen.erase("APPDATA");
    a.variablen.erase("LOCALAPPDATA");
    EXPECT_EQ(w.datenordner(), "C:\\Users\\anna\\Semvora");
    EXPECT_EQ(w.protokollordner(), "C:\\Users\\anna\\Semvora");
    EXPECT_EQ(w.schriftordner(), std::vector<std::string>{"C:\\Windows\\Fonts"});
}

TEST(WindowsSchicht, ExplorerZeigtDieDateiUndAnbindungenWerdenGenutzt) {
    Attrappe a = windows_rechner();
    Windows w(a.zugang());
    EXPECT_TRUE(w.im_dateiverwalter_zeigen("bericht.pdf"));
    ASSERT_EQ(a.gestartet.size(), 1u);
    EXPECT_EQ(a.gestartet[0].argumente, (std::vector<std::string>{"/select,", "C:\\Users\\anna\\Downloads\\bericht.pdf"}));

    EXPECT_FALSE(w.kontextmenue_sicherstellen(nullptr, "de"));
    EXPECT_FALSE(w.doc_umwandlung_moeglich());
    Anbindungen an;
    an.kontextmenue_sicherstellen = [](JsonSettings*, const std::string& lang) { return lang == "de"; };
    an.kontextmenue_entfernen = [](JsonSettings*) -> int { throw std::runtime_error("registry"); };
    an.word_auftrag_vorhanden = true;
    anbindungen_setzen(an);
    EXPECT_TRUE(w.kontextmenue_sicherstellen(nullptr, "de"));
    EXPECT_EQ(w.kontextmenue_entfernen(nullptr), 0);
    EXPECT_TRUE(w.doc_umwandlung_moeglich());
    anbindungen_setzen({});
}

Attrappe mac_rechner() {
    Attrappe a;
    a.heim = "/Users/anna";
    a.cwd = "/Users/anna/Downloads";
    a.variablen = {{"PATH", "/Users/anna/bin:/usr/bin"}, {"LANG", "de_DE.UTF-8"}};
    a.ausfuehrbar = {"/usr/bin/open", "/usr/bin/security", "/opt/homebrew/bin/tesseract"};
    a.ordner = {"/private/tmp", "/tmp"};
    return a;
}

TEST(MacSchicht, SucheNurInSicherenOrten) {
    Attrappe a = mac_rechner();
    MacOS m(a.zugang());
    EXPECT_EQ(m.which_sicher("open"), "/usr/bin/open");
    EXPECT_EQ(m.which_sicher("bin/open"), std::nullopt);
    EXPECT_EQ(m.which_sicher("tesseract"), "/opt/homebrew/bin/tesseract");
    EXPECT_EQ(m.which_sicher(""), std::nullopt);
    Startumgebung s = m.startumgebung();
    EXPECT_EQ(s.umgebung->at("PATH"), "/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin:/opt/homebrew/bin:/Applications");
    EXPECT_EQ(s.umgebung->at("LANG"), "de_DE.UTF-8");
    EXPECT_EQ(m.sicheres_arbeitsverzeichnis(), "/private/tmp");
    a.ordner.clear();
    EXPECT_EQ(m.sicheres_arbeitsverzeichnis(), "/Users/anna");
    EXPECT_EQ(m.datenordner(), "/Users/anna/Library/Application Support/Semvora");
    EXPECT_EQ(m.werkzeugorte("SOFFICE")[1], "/Users/anna/Applications/LibreOffice.app/Contents/MacOS/soffice");
    EXPECT_EQ(m.werkzeugorte("Pdftotext").size(), 6u);
    EXPECT_EQ(m.werkzeugorte("Pdftotext")[0], "/usr/bin/pdftotext");
    EXPECT_EQ(m.ersatzschriften("serif")[1].at("-Italic"), "Georgia Italic.ttf");
    EXPECT_EQ(m.ersatzschriften("x")[0].at(""), "Verdana.ttf");
    EXPECT_EQ(m.aktualisierungspfad(), "/semvora/update/latest-macos.json");
    EXPECT_TRUE(m.an_lebenszeit_binden(Kindprozess{7, nullptr, false}));
    EXPECT_FALSE(m.an_lebenszeit_binden(Kindprozess{0, nullptr, false}));
}

TEST(MacSchicht, SandkastenUndAppStore) {
    Attrappe a = mac_rechner();
    MacOS m(a.zugang());
    EXPECT_FALSE(m.sandkasten());
    a.variablen["APP_SANDBOX_CONTAINER_ID"] = "";
    EXPECT_FALSE(m.sandkasten());
    a.variablen["APP_SANDBOX_CONTAINER_ID"] = "de.semvora";
    EXPECT_TRUE(m.sandkasten());
    EXPECT_FALSE(m.doc_umwandlung_moeglich());
    a.variablen.erase("APP_SANDBOX_CONTAINER_ID");
    a.heim = "/Users/anna/Library/Containers/de.semvora/Data";
    EXPECT_TRUE(m.sandkasten());

    a.programm = "/Applications/Semvora.app/Contents/MacOS/Semvora";
    EXPECT_TRUE(m.selbstaktualisierung());
    a.dateien.insert("/Applications/Semvora.app/Contents/_MASReceipt/receipt");
    EXPECT_FALSE(m.selbstaktualisierung());
}

TEST(MacSchicht, SchluesselbundBekommtDasGeheimnisNurUeberDieEingabe) {
    Attrappe a = mac_rechner();
    std::map<std::string, std::string> bund;
    a.antwort = [&](const Kindauftrag& k) {
        Kindergebnis e;
        e.exit_code = 44;
        if (k.argumente == std::vector<std::string>{"-i"}) {
            // add-generic-password -U -s Semvora -a <konto> -X <hex> -D <art>
            std::istringstream zeile(k.eingabe);
            std::vector<std::string> w{std::istream_iterator<std::string>(zeile), {}};
            std::string hex = w.at(7), bytes;
            for (std::size_t i = 0; i < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            bund[w.at(5)] = bytes;
            e.exit_code = 0;
        } else if (k.argumente.at(0) == "find-generic-password" && bund.count(k.argumente.at(4))) {
            e.ausgabe = bund[k.argumente.at(4)] + "\n";
            e.exit_code = 0;
        }
        return e;
    };
    MacOS m(a.zugang());
    const std::string geheim = "-----BEGIN PRIVATE KEY-----\nMC4CAQ\"; rm -rf ~ ;'\n";
    ASSERT_TRUE(m.geheim_ablegen("semvora-0123456789abcdef", geheim));
    for (const auto& k : a.gestartet) {
        EXPECT_EQ(k.programm, fs::path("/usr/bin/security"));
        EXPECT_EQ(k.frist, std::chrono::milliseconds(20000));
        EXPECT_EQ(k.start.umgebung->at("PATH").substr(0, 9), "/usr/bin:");
        for (const auto& wort : k.argumente) EXPECT_EQ(wort.find("PRIVATE"), std::string::npos);
    }
    EXPECT_EQ(a.gestartet[0].eingabe.find("PRIVATE"), std::string::npos);  // travels as hexadecimal
    EXPECT_EQ(m.geheim_holen("semvora-0123456789abcdef"), geheim.substr(0, geheim.size() - 1));
    EXPECT_EQ(m.geheim_holen("nie-gespeichert"), std::nullopt);
    EXPECT_FALSE(m.geheim_ablegen("konto mit blank -w x", geheim));
    EXPECT_FALSE(m.geheim_ablegen("", geheim));
    a.ausfuehrbar.erase("/usr/bin/security");
    EXPECT_FALSE(m.geheim_ablegen("semvora-1", geheim));
    EXPECT_EQ(m.geheim_holen("semvora-0123456789abcdef"), std::nullopt);
}

TEST(MacSchicht, DiensteWerdenKopiertUndGleichgrosseBleiben) {
    ScratchDir dir;
    Attrappe a = mac_rechner();
    a.heim = (dir / "heim").string();
    a.ordner.insert((dir / "quelle" / "Semvora Merken.workflow").string());
    a.ordner.insert((dir / "quelle" / "Semvora Vergleichen.workflow").string());
    for (const char* d : {"Semvora Merken.workflow", "Semvora Vergleichen.workflow"}) {
        fs::create_directories(dir / "quelle" / d / "Contents");
        write_file(dir / "quelle" / d / "Contents" / "document.wflow", d);
    }
    MacOS m(a.zugang(), (dir / "quelle").string());
    EXPECT_TRUE(m.kontextmenue_sicherstellen(nullptr, "de"));
    fs::path ziel = dir / "heim" / "Library" / "Services" / "Semvora Merken.workflow" / "Contents" / "document.wflow";
    EXPECT_EQ(testing::read_file(ziel), "Semvora Merken.workflow");
    write_file(ziel, "anders");  // same number of entries: left untouched
    EXPECT_TRUE(m.kontextmenue_sicherstellen(nullptr, "de"));
    EXPECT_EQ(testing::read_file(ziel), "anders");

    a.variablen["APP_SANDBOX_CONTAINER_ID"] = "x";
    EXPECT_FALSE(m.kontextmenue_sicherstellen(nullptr, "de"));
    for (const char* d : {"Semvora Merken.workflow", "Semvora Vergleichen.workflow"})
        a.ordner.insert((dir / "heim" / "Library" / "Services" / d).string());
    EXPECT_EQ(m.kontextmenue_entfernen(nullptr), 2);
    EXPECT_FALSE(fs::exists(ziel));
}

TEST(MacSchicht, LibreOfficeUmwandlungLegtDasErgebnisAufDasZiel) {
    ScratchDir dir;
    Attrappe a = mac_rechner();
    a.ausfuehrbar.insert("/usr/local/bin/soffice");
    a.dateien.insert((dir / "vertrag.doc").string());
    a.antwort = [&](const Kindauftrag& k) {
        fs::path aus = k.argumente.at(k.argumente.size() - 2);
        write_file(aus / "vertrag.docx", "PK");
        a.dateien.insert((aus / "vertrag.docx").string());
        a.dateien.insert((dir / "ziel" / "anders.docx").string());
        return Kindergebnis{};
    };
    MacOS m(a.zugang());
    EXPECT_TRUE(m.doc_umwandlung_moeglich());
    ASSERT_TRUE(m.doc_nach_docx((dir / "vertrag.doc").string(), (dir / "ziel" / "anders.docx").string(), 1.0));
    EXPECT_TRUE(fs::exists(dir / "ziel" / "anders.docx"));
    EXPECT_FALSE(fs::exists(dir / "ziel" / "vertrag.docx"));
    const auto& k = a.gestartet.at(0);
    EXPECT_EQ(k.frist, std::chrono::milliseconds(10000));
    EXPECT_EQ(k.start.arbeitsordner, fs::path("/private/tmp"));
    EXPECT_EQ(k.argumente.front(), "--headless");
    EXPECT_EQ(k.argumente.back(), (dir / "vertrag.doc").string());
    EXPECT_FALSE(m.doc_nach_docx((dir / "fehlt.doc").string(), (dir / "x.docx").string(), 1.0));
}

TEST(LinuxSchicht, XdgOrdnerUndDebianOrte) {
    Attrappe a;
    a.heim = "/home/anna";
    a.cwd = "/home/anna/akten";
    a.variablen = {{"PATH", ".:/usr/bin::bin:/bin"}, {"XDG_STATE_HOME", "/var/anna/state"}};
    Linux l(a.zugang());
    EXPECT_EQ(l.kennung(), KENNUNG_LINUX);
    EXPECT_EQ(l.datenordner(), "/home/anna/.config/Semvora");
    EXPECT_EQ(l.protokollordner(), "/var/anna/state/Semvora");
    a.variablen["XDG_CONFIG_HOME"] = "/etc/anna";
    a.variablen["XDG_STATE_HOME"] = "relativ";
    EXPECT_EQ(l.datenordner(), "/etc/anna/Semvora");
    EXPECT_EQ(l.protokollordner(), "/home/anna/.local/state/Semvora");
    EXPECT_EQ(l.startumgebung().umgebung->at("PATH"), "/usr/bin:/bin");
    EXPECT_EQ(l.werkzeugorte("LibreOffice").front(), "/usr/bin/soffice");
    EXPECT_EQ(l.werkzeugorte("tesseract").front(), "/usr/bin/tesseract");
    EXPECT_EQ(l.kontextmenue_name(), "");
    EXPECT_FALSE(l.geheim_ablegen("n", "w"));
    EXPECT_FALSE(l.selbstaktualisierung());
}

TEST(LinuxSchicht, ErsatzschriftenLiegenInDenSchriftordnern) {
    Linux l;
    auto ordner = l.schriftordner();
    for (const char* art : {"serif", "sans"}) {
        bool gefunden = false;
        for (const auto& satz : l.ersatzschriften(art)) {
            bool alle = true;
            for (const auto& [schnitt, datei] : satz) {
                bool da = false;
                for (const auto& o : ordner) da = da || fs::exists(fs::path(o) / datei);
                alle = alle && da;
            }
            gefunden = gefunden || alle;
        }
        EXPECT_TRUE(gefunden) << art;
    }
}

TEST(LinuxSchicht, OeffnenUeberXdgOpen) {
    Attrappe a;
    a.heim = "/home/anna";
    a.cwd = "/home/anna";
    a.variablen = {{"PATH", "/usr/bin"}};
    a.ausfuehrbar = {"/usr/bin/xdg-open"};
    Linux l(a.zugang());
    EXPECT_TRUE(l.datei_oeffnen("akten/bericht.pdf"));
    EXPECT_TRUE(l.im_dateiverwalter_zeigen("/home/anna/akten/bericht.pdf"));
    ASSERT_EQ(a.gestartet.size(), 2u);
    EXPECT_EQ(a.gestartet[0].argumente, std::vector<std::string>{"/home/anna/akten/bericht.pdf"});
    EXPECT_EQ(a.gestartet[1].argumente, std::vector<std::string>{"/home/anna/akten"});
    a.ausfuehrbar.clear();
    EXPECT_FALSE(l.datei_oeffnen("/x"));
}

}  // namespace
}  // namespace quarvel

/*
 * Checks where programs are looked up and which folder child processes start in, above all that a
 * program lying in the current folder is not picked up. The Windows rules run on a made-up
 * machine: each test changes the variables, files and folders of an Attrappe and passes its
 * zugang() with true as the last argument. The POSIX rules run with false on real files, with the
 * search path and current folder replaced. A last test asks the real system through the default
 * arguments.
 */
#include "quarvel/plattform/systemwerkzeug.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/plattform/attrappe.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using quarvel::testing::Attrappe;

namespace quarvel {
namespace {

Attrappe windows_rechner() {
    Attrappe a;
    // The path mixes two absolute entries, a drive folder and a network share, with an empty one,
    // a dot and the relative "tools", so one machine serves both the accepting and the refusing
    // cases.
    a.variablen = {{"SystemRoot", "C:\\Windows"}, {"PATH", "C:\\Program Files\\LibreOffice\\program;;.;tools;\\\\srv\\share\\bin"}};
    a.ordner = {"C:\\Windows", "C:\\Windows\\System32", "C:\\Users\\anna\\Downloads"};
    return a;
}

TEST(WindowsSuche, TrefferImAktuellenOrdnerVerdecktDieInstallation) {
    Attrappe a = windows_rechner();
    a.dateien = {"C:\\Users\\anna\\Downloads\\soffice.exe", "C:\\Program Files\\LibreOffice\\program\\soffice.exe"};
    // A hit in the current folder ends the search with nothing, although the installed copy is on
    // the path; it is not skipped in favour of the next hit.
    EXPECT_EQ(which_sicher("soffice.exe", a.zugang(), true), std::nullopt);
    EXPECT_EQ(which_sicher("soffice", a.zugang(), true), std::nullopt);
    a.dateien.erase("C:\\Users\\anna\\Downloads\\soffice.exe");
    // The name came without an ending, so the result carries the appended .EXE and not the
    // spelling of the file entry.
    EXPECT_EQ(which_sicher("soffice", a.zugang(), true), "C:\\Program Files\\LibreOffice\\program\\soffice.EXE");
}

TEST(WindowsSuche, RelativeUndLeereEintraegeWerdenNichtDurchsucht) {
    Attrappe a = windows_rechner();
    a.cwd = "D:\\akten";
    // Files lie at the places the relative entries could lead to, both as written and resolved
    // against the current folder, so an empty result means those entries were not followed.
    a.dateien = {"tools\\tesseract.exe", ".\\tesseract.exe", "D:\\akten\\tools\\tesseract.exe"};
    EXPECT_EQ(which_sicher("tesseract", a.zugang(), true), std::nullopt);
    a.dateien = {"\\\\srv\\share\\bin\\tesseract.exe"};
    EXPECT_EQ(which_sicher("tesseract", a.zugang(), true), "\\\\srv\\share\\bin\\tesseract.EXE");
}

TEST(WindowsSuche, SicherOrtVerlangtLaufwerkUndAnderenOrdner) {
    Attrappe a = windows_rechner();
    a.dateien = {"C:\\Users\\anna\\Downloads\\x.exe", "c:/users/ANNA/downloads/y.exe", "C:\\Tools\\x.exe", "\\Tools\\z.exe"};
    EXPECT_FALSE(ist_sicherer_ort("C:\\Users\\anna\\Downloads\\x.exe", a.zugang(), true));
    // Forward slashes and different case still name the current folder.
    EXPECT_FALSE(ist_sicherer_ort("c:/users/ANNA/downloads/y.exe", a.zugang(), true));
    EXPECT_TRUE(ist_sicherer_ort("C:\\Tools\\x.exe", a.zugang(), true));
    // The file exists, but without a drive its place depends on the current one.
    EXPECT_FALSE(ist_sicherer_ort("\\Tools\\z.exe", a.zugang(), true));
    EXPECT_FALSE(ist_sicherer_ort("C:\\fehlt.exe", a.zugang(), true));
    a.cwd.reset();
    // The same path was accepted above. With the current folder unknown it cannot be told apart
    // from it, so the answer turns to no.
    EXPECT_FALSE(ist_sicherer_ort("C:\\Tools\\x.exe", a.zugang(), true));
}

TEST(WindowsWerkzeuge, FesteOrteUndRueckfallWennSieFehlen) {
    Attrappe a = windows_rechner();
    EXPECT_EQ(systemverzeichnis(a.zugang()), "C:\\Windows\\System32");
    // The system folder exists but holds none of the tools yet; a missing tool gives an empty
    // string, not a bare name that would have to be searched for.
    EXPECT_EQ(powershell(a.zugang()), "");
    EXPECT_EQ(taskkill(a.zugang()), "");
    EXPECT_EQ(explorer(a.zugang()), "");
    a.dateien = {"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", "C:\\Windows\\System32\\taskkill.exe",
                 "C:\\Windows\\explorer.exe"};
    EXPECT_EQ(powershell(a.zugang()), "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    EXPECT_EQ(taskkill(a.zugang()), "C:\\Windows\\System32\\taskkill.exe");
    EXPECT_EQ(explorer(a.zugang()), "C:\\Windows\\explorer.exe");

    EXPECT_EQ(sicheres_arbeitsverzeichnis(a.zugang(), true), "C:\\Windows\\System32");
    EXPECT_EQ(startumgebung(a.zugang(), true).arbeitsordner, fs::path("C:\\Windows\\System32"));
    // The working folder falls back step by step: System32, then the Windows folder, then none at
    // all.
    a.ordner.erase("C:\\Windows\\System32");
    EXPECT_EQ(sicheres_arbeitsverzeichnis(a.zugang(), true), "C:\\Windows");
    a.ordner.clear();
    EXPECT_FALSE(startumgebung(a.zugang(), true).arbeitsordner.has_value());
    a.variablen.erase("SystemRoot");
    // Without SystemRoot a fixed path is used, and it is returned although the folder list is
    // empty by now.
    EXPECT_EQ(systemverzeichnis(a.zugang()), "C:\\Windows\\System32");
}

TEST(WindowsPfade, LaufwerkUndSuchpfad) {
    EXPECT_TRUE(win_hat_laufwerk("C:\\x"));
    EXPECT_TRUE(win_hat_laufwerk("\\\\server\\share\\x"));
    // A network path counts as having a drive from the share on; the server alone is not enough.
    EXPECT_FALSE(win_hat_laufwerk("\\\\server"));
    EXPECT_FALSE(win_hat_laufwerk("\\x"));
    EXPECT_FALSE(win_hat_laufwerk("x\\y"));
    EXPECT_EQ(suchpfad_bereinigt("C:\\a;;.;rel;D:\\b", true), "C:\\a;D:\\b");
    // Empty, dot and relative entries drop out while the rest keep order and spelling, including
    // the trailing slash of "/bin/".
    EXPECT_EQ(suchpfad_bereinigt("/usr/bin::.:bin:/bin/", false), "/usr/bin:/bin/");
}

TEST(PosixSuche, GepflanztesProgrammMitPunktImSuchpfadWirdNichtGenommen) {
    testing::ScratchDir dir;
    fs::create_directories(dir / "akte");
    fs::create_directories(dir / "bin");
    // Both copies are made executable, so the folder alone decides which one may be taken.
    for (const auto& p : {dir / "akte" / "soffice", dir / "bin" / "soffice"}) {
        testing::write_file(p, "#!/bin/sh\n");
        ::chmod(p.c_str(), 0755);
    }
    Systemzugang z = echter_systemzugang();
    std::string akte = (dir / "akte").string();
    std::string bin = (dir / "bin").string();
    std::string pfad;
    z.arbeitsordner = [&] { return std::optional<std::string>(akte); };
    // The function holds pfad by reference, so each new value below applies to the next search
    // without rebuilding the access.
    z.variable = [&](const std::string& name) -> std::optional<std::string> {
        if (name == "PATH") return pfad;
        return std::nullopt;
    };
    // An empty entry traditionally means the current folder, just like the dot. These entries are
    // passed over, and the search goes on to the copy in bin.
    for (std::string p : {".:" + bin, ":" + bin, "akte:" + bin, bin + ":."}) {
        pfad = p;
        EXPECT_EQ(which_sicher("soffice", z, false), bin + "/soffice") << p;
    }
    pfad = akte + ":" + bin;  // the current folder spelt out: a refused hit ends the search
    EXPECT_EQ(which_sicher("soffice", z, false), std::nullopt);
    pfad = bin;
    // A name with a folder part is refused instead of being looked up below the path entries.
    EXPECT_EQ(which_sicher("bin/soffice", z, false), std::nullopt);
    EXPECT_EQ(which_sicher("", z, false), std::nullopt);
    EXPECT_EQ(which_sicher("gibtesnicht", z, false), std::nullopt);
}

TEST(PosixSuche, EchtesSystem) {
    auto sh = which_sicher("sh");
    ASSERT_TRUE(sh.has_value());
    EXPECT_TRUE(sh->starts_with("/") && sh->ends_with("/sh")) << *sh;
    EXPECT_EQ(sicheres_arbeitsverzeichnis(), "/usr/bin");
    EXPECT_EQ(startumgebung().arbeitsordner, fs::path("/usr/bin"));
    EXPECT_FALSE(startumgebung().umgebung.has_value());
    // The Windows helpers answer with empty strings on this system.
    EXPECT_EQ(systemverzeichnis(), "");
    EXPECT_EQ(taskkill(), "");
    EXPECT_TRUE(posix_name_erlaubt());
}

}  // namespace
}  // namespace quarvel

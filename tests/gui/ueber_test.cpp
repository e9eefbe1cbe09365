// The legal links' local targets: the about box, the open-source notice, the work-file clean-up
// and the Explorer-entry check, with scripted prompts and fake desktop services.
#include "quarvel/gui/ueber.hpp"

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include <QThread>

#include <gtest/gtest.h>

#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/gui/hauptfenster.hpp"
#include "quarvel/gui/komponenten_liste.hpp"
#include "tests/gui/protokoll_rueckfragen.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
using namespace quarvel::gui;
using quarvel::Bestand;
using quarvel::JsonSettings;
using quarvel::testing::ProtokollRueckfragen;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

// Member order matters: the temporary root and the settings file lie inside scratch_, so it must
// be constructed first and destroyed last. Each window uses settings_ and fragen_ from here, so
// tests keep it as a local that ends before the fixture does.
class Ueber : public ::testing::Test {
protected:
    std::unique_ptr<MainWindow> fenster() {
        auto f = std::make_unique<MainWindow>(settings_, &fragen_);
        // Replaces the desktop's opener, so a test starts no browser and can compare the recorded
        // targets. Returning true reports success to the caller.
        f->dienste.oeffnen = [this](const std::string& ziel) {
            geoeffnet_.push_back(ziel);
            return true;
        };
        return f;
    }
    ScratchDir scratch_;
    quarvel::testing::TempWurzel wurzel_{scratch_ / "tmp"};
    JsonSettings settings_{scratch_.path() / "settings.json"};
    ProtokollRueckfragen fragen_;
    std::vector<std::string> geoeffnet_;
};

// Gives the first line that starts with the prefix. Without a match the result is an empty string,
// which differs from the expected lines and so fails the comparison.
QString zeile_mit(const QString& text, const QString& anfang) {
    for (const QString& z : text.split(QLatin1Char('\n')))
        if (z.startsWith(anfang)) return z;
    return {};
}

TEST_F(Ueber, TheAboutBoxStatesTheWorkFilesInItsLanguage) {
    struct Fall {
        std::string lang;
        std::optional<Bestand> bestand;
        QString zeile;
    };
    // 1572864 bytes divided by 1048576 is 1.5 MB, written with a point in German too. The case
    // without a count expects the label with nothing after it.
    const std::vector<Fall> faelle = {
        {"de", Bestand{0, 0, {}}, QStringLiteral("Zwischenspeicher: keine Rückstände")},
        {"de", Bestand{3, 1572864, {}}, QStringLiteral("Zwischenspeicher: 3 Einträge, 1.5 MB")},
        {"en", Bestand{3, 1572864, {}}, QStringLiteral("Temporary data: 3 entries, 1.5 MB")},
        {"de", std::nullopt, QStringLiteral("Zwischenspeicher: ")},
    };
    for (const Fall& f : faelle) {
        // The optional is dereferenced only when filled; an empty one becomes a null pointer,
        // which the text function accepts as "count unknown".
        const QString text = ueber_text(f.lang, f.bestand ? &*f.bestand : nullptr);
        // Cuts the expected line after its colon, for example to "Temporary data:", so the line is
        // found by its label and then compared in full.
        const QString anfang = f.zeile.left(f.zeile.indexOf(QLatin1Char(':')) + 1);
        EXPECT_EQ(zeile_mit(text, anfang), f.zeile) << text.toStdString();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Semvora\u00ae "))) << text.toStdString();
    }
    const QString text = ueber_text("de", nullptr);
    EXPECT_TRUE(zeile_mit(text, QStringLiteral("Laufzeitumgebung: ")).contains(QStringLiteral(" \u00b7 Qt ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\nSemvora® ist eine eingetragene Marke.")));
}

TEST_F(Ueber, LocalLinksNeverReachTheBrowserAndTheBoxActionsRun) {
    const auto f = fenster();
    // An ordinary web address does go to the opener. It stays the only entry to the end of the
    // test, which shows that the local targets never get there.
    _open_legal_link(*f, QStringLiteral("https://example.org/impressum"));
    EXPECT_EQ(geoeffnet_, std::vector<std::string>{"https://example.org/impressum"});

    _open_legal_link(*f, QStringLiteral("opensource:local"));
    ASSERT_EQ(fragen_.boxen.size(), 1);
    EXPECT_EQ(fragen_.boxen[0].titel, QStringLiteral("Open-Source-Lizenzen"));
    EXPECT_TRUE(fragen_.boxen[0].text.contains(QStringLiteral("poppler \u2014 ")));

    // The about box, then its second action: the clean-up with its count.
    f->dienste.windows = true;
    // Scripted answers are button positions counted from 0, so 2 picks the third button, the
    // clean-up.
    fragen_.wahlen = {2};
    _open_legal_link(*f, QStringLiteral("about:local"));
    ASSERT_EQ(fragen_.auswahlen.size(), 1);
    const auto& box = fragen_.auswahlen[0];
    EXPECT_EQ(box.titel, QStringLiteral("Über Semvora"));
    EXPECT_EQ(box.knoepfe, (QStringList{QStringLiteral("OK"), QStringLiteral("Explorer-Einträge prüfen"),
                                        QStringLiteral("Zwischenspeicher löschen")}));
    EXPECT_TRUE(box.info.contains(QStringLiteral("/anleitung")));
    EXPECT_TRUE(box.bild.endsWith(QStringLiteral("semvora-mark-512.png")));
    // The licence box was recorded earlier in the same list, so the clean-up's message is the last
    // one.
    EXPECT_EQ(fragen_.boxen.back().titel, QStringLiteral("Zwischenspeicher"));
    EXPECT_TRUE(fragen_.boxen.back().text.startsWith(QStringLiteral("Es wurden 0 Einträge entfernt.")));
    EXPECT_EQ(geoeffnet_.size(), 1u);

    // A system without Explorer entries offers no check of them; the clean-up is the last button.
    f->dienste.windows = false;
    // With one button fewer the clean-up moves from position 2 to 1. Were the answer still read by
    // the longer list, 1 would start the Explorer check instead.
    fragen_.wahlen = {1};
    _open_legal_link(*f, QStringLiteral("about:local"));
    ASSERT_EQ(fragen_.auswahlen.size(), 2);
    EXPECT_EQ(fragen_.auswahlen[1].knoepfe, (QStringList{QStringLiteral("OK"), QStringLiteral("Zwischenspeicher löschen")}));
    EXPECT_EQ(fragen_.auswahlen.size(), 2) << "no Explorer check ran";
    EXPECT_TRUE(fragen_.boxen.back().text.startsWith(QStringLiteral("Es wurden 0 Einträge entfernt.")));
}

TEST_F(Ueber, TheCleanUpDuringARunLeavesTheRunsFilesAndOutputIntact) {
    const auto f = fenster();
    // One leftover folder and one leftover file, to show that the clean-up handles both kinds;
    // together they make the count of 2 below.
    fs::create_directories(quarvel::temp_ordner() / "semvora_hf_alt");
    write_file(quarvel::temp_ordner() / "semvora_pdf_rest.pdf", "x");

    // A run of this window: it writes into its work folder, waits, then moves its result out.
    std::atomic<bool> geschrieben{false}, weiter{false};
    const fs::path ausgabe = scratch_ / "Ergebnis.pdf";
    fs::path arbeit;
    QThread* lauf = QThread::create([&] {
        arbeit = quarvel::arbeitsordner("semvora_pdf_");
        write_file(arbeit / "teil.pdf", "%PDF-1.7 ergebnis");
        geschrieben = true;
        while (!weiter) QThread::msleep(5);
        // This move is the real proof: had the clean-up removed the work folder, the rename would
        // throw and no result would appear.
        fs::rename(arbeit / "teil.pdf", ausgabe);
    });
    // The window has to know of the run before the clean-up is called. The second clean-up further
    // down runs with worker cleared, and then the same folder does go.
    f->worker = lauf;
    lauf->start();
    while (!geschrieben) QThread::msleep(5);

    EXPECT_EQ(_raeume_zwischenspeicher(*f), 2) << "the leftovers go, the run's folder stays";
    EXPECT_TRUE(fs::exists(arbeit / "teil.pdf"));
    // Must be set before wait(), since the thread loops until it sees the flag and the two would
    // otherwise wait for each other forever.
    weiter = true;
    lauf->wait();
    // Cleared before the delete, so the window does not keep a pointer to a destroyed thread.
    f->worker = nullptr;
    delete lauf;
    EXPECT_EQ(quarvel::testing::read_file(ausgabe), "%PDF-1.7 ergebnis");

    // Without a run the folders of this process go too, and a second click finds nothing.
    EXPECT_EQ(_raeume_zwischenspeicher(*f), 1);
    // The previous call removed the run's folder, by now empty, and counted it as 1; nothing is
    // left for this one.
    EXPECT_EQ(_raeume_zwischenspeicher(*f), 0);
    EXPECT_TRUE(fragen_.boxen.back().text.startsWith(QStringLiteral("Es wurden 0 Einträge entfernt.")));
}

TEST_F(Ueber, TheExplorerCheckReportsPlacesAndRewritesOnRequest) {
    const auto f = fenster();
    f->dienste.windows = true;
    // The fakes below capture this state by reference, so changing it here changes what the next
    // check reads. The 22 returns in the message as the number of places.
    quarvel::desktop::Eintragszustand zustand{"\"C:\\Semvora\\Semvora.exe\" --vergleichen \"%1\"", 22, 0, true};
    int entfernt = 0, geschrieben = 0, aufgeraeumt = 0;
    f->dienste.unvollstaendige_entfernen = [&] { ++aufgeraeumt; };
    f->dienste.zustand = [&] { return zustand; };
    f->dienste.entfernen = [&](JsonSettings*) { return ++entfernt; };
    // Marks the target as present, as a successful rewrite would, so the state read afterwards is
    // good and the closing message can say so.
    f->dienste.sicherstellen = [&](JsonSettings*, const std::string&) {
        ++geschrieben;
        zustand.ziel_vorhanden = true;
        return true;
    };
    // A remembered state that the rewrite has to discard; its absence is checked after the second
    // check.
    settings_.setValue("shell/stand", "alt");

    // No answer is scripted for this box, which stands for the user closing it.
    _pruefe_shell_eintraege(*f);
    ASSERT_EQ(fragen_.auswahlen.size(), 1);
    EXPECT_EQ(fragen_.auswahlen[0].zeichen, Auswahl::Zeichen::hinweis);
    EXPECT_TRUE(fragen_.auswahlen[0].text.startsWith(QStringLiteral("Die Einträge sind ordnungsgemäß eingetragen (22 Stellen).")));
    EXPECT_EQ(entfernt + geschrieben, 0) << "closed: nothing rewritten";

    // The program file has moved: missing, the command below; the rewrite repairs it.
    zustand.ziel_vorhanden = false;
    // Position 0 is "Neu eintragen", the button that starts the rewrite.
    fragen_.wahlen = {0};
    _pruefe_shell_eintraege(*f);
    EXPECT_EQ(fragen_.auswahlen[1].zeichen, Auswahl::Zeichen::warnung);
    EXPECT_TRUE(fragen_.auswahlen[1].text.contains(QStringLiteral("nicht oder nur unvollständig")));
    EXPECT_TRUE(fragen_.auswahlen[1].text.endsWith(QStringLiteral("\n\n\"C:\\Semvora\\Semvora.exe\" --vergleichen \"%1\"")));
    EXPECT_EQ(fragen_.auswahlen[1].knoepfe, (QStringList{QStringLiteral("Neu eintragen"), QStringLiteral("Schließen")}));
    // Exactly one removal and one writing: the rewrite takes the old entries out as well as
    // putting new ones in.
    EXPECT_EQ(entfernt, 1);
    EXPECT_EQ(geschrieben, 1);
    // Two checks but only one rewrite so far, so incomplete entries are tidied once per check,
    // whatever the user answers.
    EXPECT_EQ(aufgeraeumt, 2);
    EXPECT_FALSE(settings_.hat("shell/stand"));
    EXPECT_EQ(fragen_.boxen.back().text, QStringLiteral("Die Einträge sind ordnungsgemäß eingetragen (22 Stellen)."));

    // A report that cannot be read counts as missing entries.
    f->dienste.zustand = []() -> quarvel::desktop::Eintragszustand { throw std::runtime_error("registry"); };
    fragen_.wahlen = {1};
    _pruefe_shell_eintraege(*f);
    EXPECT_TRUE(fragen_.auswahlen.back().text.startsWith(QStringLiteral("Die Einträge sind nicht")));

    // This system's services (no Explorer here): no box that calls entries missing which no
    // system here could have, and no rewrite offered.
    f->dienste = quarvel::desktop::dienste_dieses_systems();
    const auto vorher = fragen_.auswahlen.size();
    _pruefe_shell_eintraege(*f);
    EXPECT_EQ(fragen_.auswahlen.size(), vorher);
}

TEST_F(Ueber, APackagedCheckOnlyWritesTheRegistryFilesOnRequest) {
    const auto f = fenster();
    f->dienste.windows = true;
    bool registry = false;
    f->dienste.is_packaged = [] { return true; };
    // The flag is raised if the state of the entries is queried at all; a packaged program must go
    // straight to the registry files.
    f->dienste.zustand = [&] {
        registry = true;
        return quarvel::desktop::Eintragszustand{};
    };
    f->dienste.dokumente_ordner = [this] { return scratch_.path(); };
    // Only returns the two paths and writes nothing, since the test is about which folder is
    // opened and what the message names.
    f->dienste.registrierungsdateien_schreiben = [](const fs::path& ordner, const std::string&) {
        return std::pair{ordner / "Semvora_Explorer_Eintraege.reg", ordner / "Semvora_Explorer_Eintraege_entfernen.reg"};
    };
    fragen_.wahlen = {0};
    _pruefe_shell_eintraege(*f);
    EXPECT_FALSE(registry);
    // The folder that holds the files is opened, not one of the files, so nothing is imported
    // without the user's own step.
    EXPECT_EQ(geoeffnet_, std::vector<std::string>{scratch_.path().string()});
    EXPECT_TRUE(fragen_.boxen.back().text.contains(QStringLiteral("Semvora_Explorer_Eintraege.reg\nlegt die Einträge an.")));
}

// Runs a command and returns its standard output.
std::string ausgabe(const std::string& befehl) { return quarvel::testing::run_command(befehl + " 2>/dev/null").output; }

// Compares by source package in both directions: each directly needed library must be on the
// notice, and each component on the notice must be accounted for by the program. Everything is
// read from the tools' text output, so the parsing below depends on their line formats.
TEST(OpenSource, TheNoticeListsExactlyWhatTheProgramIsLinkedWith) {
    const fs::path programm = fs::path(SEMVORA_PROGRAMM);
    // The sanitizer build makes only the tests, not the program.
    if (!fs::exists(programm)) SEMVORA_SKIP_ALLOWED() << "the program is not built here";
    if (!quarvel::testing::have_program("dpkg")) GTEST_SKIP() << "no dpkg";
    const std::string p = quarvel::testing::shell_quote(programm.string());
    std::set<std::string> gelistet;
    for (const Komponente& k : KOMPONENTEN) gelistet.insert(std::string(k.quelle));

    // The direct dependencies (readelf), found where the loader finds them (ldd).
    std::map<std::string, std::string> orte;
    std::istringstream ldd(ausgabe("ldd " + p));
    for (std::string zeile; std::getline(ldd, zeile);) {
        std::istringstream w(zeile);
        std::string name, pfeil, pfad;
        // Takes lines such as "libz.so.1 => /lib/libz.so.1 (0x...)". Lines without an arrow, like
        // the one for the loader, have too few words or another second word and are skipped. The
        // path is resolved through links, because packages own the real file.
        if (w >> name >> pfeil >> pfad && pfeil == "=>") orte[name] = fs::canonical(pfad).string();
    }
    std::vector<std::string> direkt;
    std::string pfade;
    std::istringstream needed(ausgabe("readelf -d " + p));
    for (std::string zeile; std::getline(needed, zeile);) {
        const auto a = zeile.find("Shared library: [");
        if (a == std::string::npos) continue;
        // "Shared library: [" is 17 characters long, so the name starts at a + 17 and ends before
        // the bracket: "[libc.so.6]" gives libc.so.6.
        const std::string so = zeile.substr(a + 17, zeile.find(']', a) - a - 17);
        if (!orte.count(so)) continue;  // the loader itself
        direkt.push_back(so);
        const std::string& echt = orte[so];
        // Asks for each file under both spellings, since where /lib is a link to /usr/lib the
        // package database may know either one. substr(4) drops "/usr" and keeps the slash:
        // /usr/lib/x.so becomes /lib/x.so, and the other way round.
        pfade += " " + quarvel::testing::shell_quote(echt) + " " +
                 quarvel::testing::shell_quote(echt.rfind("/usr/", 0) == 0 ? echt.substr(4) : "/usr" + echt);
    }
    // Without this floor, empty output from readelf or ldd would leave the loop below with nothing
    // to check, and the test would pass.
    ASSERT_GT(direkt.size(), 20u);
    // Owning packages and their source packages, in one call each.
    std::map<std::string, std::string> paket_von;
    std::string pakete;
    std::istringstream besitz(ausgabe("dpkg -S" + pfade));
    for (std::string zeile; std::getline(besitz, zeile);) {
        // A line reads "libc6:amd64: /lib/libc.so.6". The search for ": /" skips the colon before
        // the architecture, and the package name is then cut at its first colon, giving libc6.
        const auto trenner = zeile.find(": /");
        if (trenner == std::string::npos) continue;
        const std::string paket = zeile.substr(0, zeile.substr(0, trenner).find(':'));
        const std::string pfad = zeile.substr(trenner + 2);
        // Keys are stored without "/usr", so it does not matter which spelling dpkg answered with.
        // The lookup further down must shorten its path in the same way.
        const std::string ohne = pfad.rfind("/usr/", 0) == 0 ? pfad.substr(4) : pfad;
        paket_von[ohne] = paket;
        pakete += " " + paket;
    }
    std::map<std::string, std::string> quelle_von;
    // The single quotes keep the shell from expanding ${...}, and the doubled backslash leaves the
    // \n for dpkg-query to turn into a line break.
    std::istringstream quellen(ausgabe("dpkg-query -W -f='${Package} ${source:Package}\\n'" + pakete));
    for (std::string paket, quelle; quellen >> paket >> quelle;) quelle_von[paket.substr(0, paket.find(':'))] = quelle;
    std::set<std::string> geladen;
    for (const std::string& so : direkt) {
        const std::string& echt = orte[so];
        // Looking up an unknown path yields an empty name, which the next line turns into a
        // failure naming the library.
        const std::string paket = paket_von[echt.rfind("/usr/", 0) == 0 ? echt.substr(4) : echt];
        ASSERT_FALSE(paket.empty()) << so;
        // Collected for the reverse check below, where a loaded component needs no further proof.
        geladen.insert(quelle_von[paket]);
        EXPECT_TRUE(gelistet.count(quelle_von[paket])) << so << " (" << paket << ", " << quelle_von[paket]
                                                       << ") is missing from the notice";
    }

    // The other way round: every component is loaded directly, or its library is on the link line
    // CMake wrote for the program (the linker drops libraries nothing calls), or it is a package
    // of headers alone.
    std::ifstream ninja(programm.parent_path() / "build.ninja");
    if (!ninja) SEMVORA_SKIP_ALLOWED() << "the link line is read from a Ninja build";
    std::string zeile, linkzeile;
    // Each target in the file can have its own LINK_LIBRARIES line, so the search waits for the
    // program's build statement and takes the first such line after it.
    for (bool im_ziel = false; std::getline(ninja, zeile);) {
        if (zeile.rfind("build semvora:", 0) == 0) im_ziel = true;
        if (im_ziel && zeile.find("LINK_LIBRARIES = ") != std::string::npos) {
            linkzeile = zeile;
            break;
        }
    }
    ASSERT_FALSE(linkzeile.empty());
    std::string gelinkt;
    std::istringstream worte(linkzeile);
    for (std::string w; worte >> w;)
        if (w.rfind("/", 0) == 0) {
            // Only absolute paths name a file; flags are passed over. A link such as libx.so is
            // resolved to the real library, so that the package of that file is found, not the one
            // that ships the link.
            const std::string echt = fs::canonical(w).string();
            gelinkt += " " + quarvel::testing::shell_quote(echt) + " " +
                       quarvel::testing::shell_quote(echt.rfind("/usr/", 0) == 0 ? echt.substr(4) : "/usr" + echt);
        }
    std::set<std::string> auf_der_linie;
    std::string linkpakete;
    std::istringstream besitz2(ausgabe("dpkg -S" + gelinkt));
    // Here only the package names are needed, so the path after the separator is ignored and a
    // package named twice does no harm: the set keeps one of each.
    for (std::string z; std::getline(besitz2, z);)
        if (const auto t = z.find(": /"); t != std::string::npos) linkpakete += " " + z.substr(0, z.substr(0, t).find(':'));
    std::istringstream quellen2(ausgabe("dpkg-query -W -f='${source:Package}\\n'" + linkpakete));
    for (std::string q; quellen2 >> q;) auf_der_linie.insert(q);
    for (const Komponente& k : KOMPONENTEN) {
        const std::string q(k.quelle);
        if (geladen.count(q) || auf_der_linie.count(q)) continue;
        // Lists what the component's packages install and keeps names like libx.so, libx.so.5 or
        // libx.a. A package of headers alone leaves nothing, so empty output passes; otherwise the
        // files found appear in the failure. The package names go in unquoted, so several can
        // stand in one string.
        const std::string bibliotheken = ausgabe("dpkg -L " + std::string(k.pakete) + " | grep -E '\\.(so|a)(\\.|$)'");
        EXPECT_EQ(bibliotheken, "") << q << " is on the notice but neither loaded, nor linked, nor headers alone";
    }
}

}  // namespace

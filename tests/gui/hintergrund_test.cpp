// The start-up housekeeping: its five guarded steps, the prompts of its findings with the
// declined-record memory, the shortcut log lines and the update offer, over fake services.
#include "quarvel/gui/hintergrund.hpp"

#include <QCoreApplication>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/gui/hauptfenster.hpp"
#include "tests/gui/protokoll_rueckfragen.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using namespace quarvel::gui;
using quarvel::JsonSettings;
using quarvel::desktop::Manifest;
using quarvel::testing::ProtokollRueckfragen;
using quarvel::testing::ScratchDir;

namespace {

// Calls the start-up handlers directly on a real main window whose services are lambdas and whose
// prompts are scripted. The test bodies prepare answers, call a handler, then compare the boxes
// shown, the stored settings and what the fakes recorded. Boxes and settings build up within one
// test, so later counts depend on the calls before them. The last test leaves the window out and
// runs the background thread itself, collecting its signals through the event loop.
class Hintergrund : public ::testing::Test {
protected:
    // The fakes capture the fixture, so a test can change zuordnungen_ after the window exists and
    // the next handler call sees the new list.
    std::unique_ptr<MainWindow> fenster() {
        auto f = std::make_unique<MainWindow>(settings_, &fragen_);
        f->dienste.windows = true;
        f->dienste.selbstaktualisierung = true;
        f->dienste.is_packaged = [] { return false; };
        f->dienste.standardzuordnungen = [this] { return zuordnungen_; };
        f->dienste.standardzuordnungen_aufheben = [this](const std::vector<std::string>& e) {
            aufgehoben_ = e;
            return e;
        };
        return f;
    }
    // Has to stay above settings_, whose initialiser takes its path from here; members are built
    // in order of declaration.
    ScratchDir scratch_;
    JsonSettings settings_{scratch_.path() / "settings.json"};
    // With ja_nein empty a question is answered no, so a test that prepares nothing declines; a
    // prepared yes is used up by one question.
    ProtokollRueckfragen fragen_;
    std::vector<std::string> zuordnungen_;
    std::vector<std::string> aufgehoben_;
};

TEST_F(Hintergrund, ADeclinedAssociationIsAskedAgainOnlyWhenTheSetChanges) {
    const auto f = fenster();
    zuordnungen_ = {".xlsx", ".docx"};
    _standardzuordnung_pruefen(*f);  // declined
    // The record is sorted and joined: {".xlsx", ".docx"} becomes ".docx,.xlsx", so a different
    // listing order alone does not make a new set.
    EXPECT_EQ(settings_.value("shell/standard_abgelehnt"), ".docx,.xlsx");
    EXPECT_TRUE(fragen_.boxen[0].text.contains(QStringLiteral("Standardprogramm für .docx, .xlsx")));
    _standardzuordnung_pruefen(*f);  // a restart: nothing asked
    EXPECT_EQ(fragen_.boxen.size(), 1);

    zuordnungen_ = {".xlsx", ".pdf", ".docx"};
    fragen_.ja_nein = {true};
    _standardzuordnung_pruefen(*f);
    // The service gets the list in the order found, while the note checked next names it sorted.
    EXPECT_EQ(aufgehoben_, zuordnungen_);
    EXPECT_TRUE(fragen_.boxen.back().text.startsWith(QStringLiteral("Die Zuordnung wurde aufgehoben (.docx, .pdf, .xlsx).")));
    EXPECT_EQ(settings_.value("shell/standard_abgelehnt"), ".docx,.xlsx") << "an accepted question is not recorded";
}

TEST_F(Hintergrund, InAPackagedRunTheRemovalWritesTheRegistryFileIntoDocuments) {
    const auto f = fenster();
    std::vector<std::string> geoeffnet;
    f->dienste.is_packaged = [] { return true; };
    f->dienste.dokumente_ordner = [this] { return scratch_.path(); };
    f->dienste.oeffnen = [&](const std::string& z) {
        geoeffnet.push_back(z);
        return true;
    };
    // Names the target but writes no file; that is enough because oeffnen is a fake too and just
    // records the path.
    f->dienste.zuordnung_loeschdatei_schreiben = [](const fs::path& o, const std::vector<std::string>&) {
        return o / "Semvora_Dateizuordnung_aufheben.reg";
    };
    EXPECT_TRUE(_zuordnung_aufheben(*f, {".docx"}));
    // Only the direct-removal fake fills aufgehoben_, so an empty list shows that the packaged
    // route did not call it.
    EXPECT_TRUE(aufgehoben_.empty()) << "nothing deleted directly";
    EXPECT_EQ(geoeffnet, std::vector<std::string>{(scratch_ / "Semvora_Dateizuordnung_aufheben.reg").string()});
    EXPECT_TRUE(fragen_.boxen.back().text.contains(QStringLiteral("Datei Semvora_Dateizuordnung_aufheben.reg")));
}

TEST_F(Hintergrund, ShortcutResultsBecomeLogLines) {
    const auto f = fenster();
    // With no reason texts to look up, the result code itself has to appear as the reason, here
    // kein_ordner.
    f->dienste.gruende = [] { return std::map<std::string, std::string>{}; };
    _on_einrichtung_erledigt(*f, {{QStringLiteral("schreibtisch"), QStringLiteral("angelegt")},
                                  {QStringLiteral("senden_an"), QStringLiteral("kein_ordner")}});
    const QStringList zeilen = f->log->toPlainText().split(QLatin1Char('\n'));
    // Stops the test on a wrong count, since the checks below index both lines.
    ASSERT_EQ(zeilen.size(), 2);
    EXPECT_TRUE(zeilen[0].startsWith(QStringLiteral("Hinweis: Für den schnellen Zugriff wurde angelegt: Verknüpfung auf dem Schreibtisch.")));
    EXPECT_TRUE(zeilen[1].contains(QStringLiteral("Grund: Eintrag im Ordner „Senden an“ (eine oder zwei markierte Dateien): kein_ordner.")));
    EXPECT_TRUE(fragen_.boxen.isEmpty());
}

TEST_F(Hintergrund, OtherEditionsAreOfferedOncePerSet) {
    const auto f = fenster();
    std::vector<std::string> entfernt;
    f->dienste.paket_entfernen = [&](const std::string& v) {
        entfernt.push_back(v);
        return true;
    };
    // Name and version form the record's entry "Semvora 4.1"; the full name is what the removal
    // service receives.
    const QVariantList fremd = {QVariantMap{{QStringLiteral("name"), QStringLiteral("Semvora")},
                                            {QStringLiteral("version"), QStringLiteral("4.1")},
                                            {QStringLiteral("vollname"), QStringLiteral("Orsavik.Semvora_4.1_x64")}}};
    // Only classic installations: one note, shown once; a further one shows it again.
    _on_mehrfach_gefunden(*f, {}, {QStringLiteral("C:\\Alt")});
    _on_mehrfach_gefunden(*f, {}, {QStringLiteral("C:\\Alt")});
    EXPECT_EQ(fragen_.boxen.size(), 1);
    EXPECT_TRUE(fragen_.boxen[0].text.contains(QStringLiteral("  \u2013 C:\\Alt")));
    _on_mehrfach_gefunden(*f, {}, {QStringLiteral("C:\\Alt"), QStringLiteral("D:\\Alt")});
    EXPECT_EQ(fragen_.boxen.size(), 2);

    // Foreign packages declined: no removal, no classic note, the record stored.
    _on_mehrfach_gefunden(*f, fremd, {QStringLiteral("C:\\Alt")});
    // Two classic notes plus this one question; a classic note after the refusal would make it
    // four.
    EXPECT_EQ(fragen_.boxen.size(), 3);
    EXPECT_TRUE(entfernt.empty());
    EXPECT_EQ(settings_.value("fassungen/mehrfach_abgelehnt"), "C:\\Alt|Semvora 4.1");
    // Accepted (a new set): removed on the worker thread, then the success note.
    fragen_.ja_nein = {true};
    // Without C:\Alt the set is just "Semvora 4.1", which differs from the stored "C:\Alt|Semvora
    // 4.1", so the question comes again and takes the yes.
    _on_mehrfach_gefunden(*f, fremd, {});
    // Read without waiting, so the handler may return only after the worker has finished the
    // removal.
    EXPECT_EQ(entfernt, std::vector<std::string>{"Orsavik.Semvora_4.1_x64"});
    EXPECT_EQ(fragen_.boxen.back().text, QStringLiteral("Die anderen Fassungen wurden entfernt. Es besteht nur noch diese Fassung."));
}

TEST_F(Hintergrund, AnUpdateDeclinedAtStartIsOfferedOnlyByTheManualCheck) {
    const auto f = fenster();
    f->dienste.is_store_package = [] { return false; };
    f->dienste.is_web_package = [] { return false; };
    const Manifest neu = {{"version", "4.4.0"}};
    _on_update_available_start(*f, neu);
    EXPECT_EQ(settings_.value("update/abgelehnt"), "4.4.0");
    _on_update_available_start(*f, neu);
    EXPECT_EQ(fragen_.boxen.size(), 1);

    f->dienste.check_for_update = [&](const std::string&) { return std::optional<Manifest>(neu); };
    // The record still says 4.4.0; the manual check has to ask regardless, which gives the second
    // box.
    _check_update_now(*f);
    EXPECT_EQ(fragen_.boxen.size(), 2);
    // Cleared first because the 4.4.0 left by the start offer would hide a write by the manual
    // check.
    settings_.setValue("update/abgelehnt", "");
    _check_update_now(*f);
    EXPECT_EQ(settings_.value("update/abgelehnt"), "") << "declining the manual offer stores nothing";

    f->dienste.check_for_update = [](const std::string&) { return std::optional<Manifest>(); };
    // An empty result alone does not tell "nothing newer" from "not reachable"; this flag decides
    // which note appears.
    f->dienste.letzte_pruefung_erreichbar = [] { return false; };
    _check_update_now(*f);
    EXPECT_TRUE(fragen_.boxen.back().text.startsWith(QStringLiteral("Die Prüfung auf Aktualisierungen war nicht möglich.")));
    f->dienste.letzte_pruefung_erreichbar = [] { return true; };
    _check_update_now(*f);
    EXPECT_EQ(fragen_.boxen.back().text, QStringLiteral("Sie verwenden bereits die neueste Version."));
    // Where the program does not update itself there is no check, and no failure to report.
    f->dienste.selbstaktualisierung = false;
    // The fakes would still lead to the newest-version note, so an unchanged count shows that no
    // check was reported.
    const auto vorher = fragen_.boxen.size();
    _check_update_now(*f);
    EXPECT_EQ(fragen_.boxen.size(), vorher);

    // The web-site package opens the update address and downloads nothing.
    bool geladen = false;
    std::string geoeffnet;
    f->dienste.is_web_package = [] { return true; };
    f->dienste.appinstaller_url = [](const Manifest&) { return std::string("https://example.org/Semvora.appinstaller"); };
    f->dienste.oeffnen = [&](const std::string& z) { return geoeffnet = z, true; };
    f->dienste.download_installer = [&](const Manifest&) { return geladen = true, std::optional<fs::path>(); };
    fragen_.ja_nein = {true};
    _on_update_available(*f, neu);
    EXPECT_EQ(geoeffnet, "https://example.org/Semvora.appinstaller");
    EXPECT_FALSE(geladen);
}

TEST_F(Hintergrund, TheStepsRunGuardedAndReportThroughSignals) {
    JsonSettings settings(scratch_.path() / "s2.json");
    quarvel::desktop::Dienste d = quarvel::desktop::dienste_dieses_systems();
    d.windows = true;
    std::vector<std::string> schritte;
    // This throw must not keep the later steps from running, or the signals and entries checked
    // below would be absent.
    d.sicherstellen = [&](JsonSettings*, const std::string&) -> bool { throw std::runtime_error("registry"); };
    d.standardzuordnungen = [&] { return std::vector<std::string>{".docx"}; };
    // The failed survey yields no finding, so mehrfach stays 0 while the other results still
    // arrive.
    d.fremde_pakete = [&]() -> std::vector<quarvel::desktop::FremdesPaket> { throw std::runtime_error("survey"); };
    d.selbsttaetig_einrichten = [&](const std::string&) {
        return std::map<std::string, std::string>{{"schreibtisch", "angelegt"}};
    };
    d.icon_pflegen = [&] { return schritte.push_back("icon"), true; };
    d.is_store_package = [] { return false; };
    d.check_for_update = [&](const std::string& v) { return schritte.push_back("update " + v), std::optional<Manifest>(Manifest{{"version", "9"}}); };
    _BackgroundTasks bg("4.3.39", settings, "de", d);
    int zuordnung = 0, mehrfach = 0;
    QVariantMap einrichtung;
    QString update;
    // Lives in the test's thread. As context of the connections it makes signals emitted by the
    // worker queue up for this thread; without it the lambdas would write the locals from the
    // worker.
    QObject empfaenger;
    QObject::connect(&bg, &_BackgroundTasks::standardzuordnung_gefunden, &empfaenger, [&] { ++zuordnung; });
    QObject::connect(&bg, &_BackgroundTasks::mehrfach_gefunden, &empfaenger, [&] { ++mehrfach; });
    QObject::connect(&bg, &_BackgroundTasks::einrichtung_erledigt, &empfaenger, [&](const QVariantMap& m) { einrichtung = m; });
    QObject::connect(&bg, &_BackgroundTasks::update_available, &empfaenger, [&](const QString& m) { update = m; });
    bg.start();
    ASSERT_TRUE(bg.wait(10000));
    // wait() blocks without running the event loop, so the queued signals are delivered only here;
    // before this call zuordnung would still be 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(zuordnung, 1);
    EXPECT_EQ(mehrfach, 0);
    EXPECT_EQ(einrichtung.value(QStringLiteral("schreibtisch")).toString(), QStringLiteral("angelegt"));
    EXPECT_EQ(update, QStringLiteral("{\"version\":\"9\"}"));
    // Only these two fakes add entries, and the list needs no lock because the worker has ended.
    // The version given to the constructor reaches the check unchanged.
    EXPECT_EQ(schritte, (std::vector<std::string>{"icon", "update 4.3.39"}));

    // With the update check switched off nothing is looked for.
    quarvel::set_update_check_enabled(false, &settings);
    schritte.clear();
    // Reuses d, whose lambdas still write to the cleared schritte, so a check that ran despite the
    // setting would add an update entry.
    _BackgroundTasks aus("4.3.39", settings, "de", d);
    aus.start();
    ASSERT_TRUE(aus.wait(10000));
    EXPECT_EQ(schritte, std::vector<std::string>{"icon"});
}

}  // namespace

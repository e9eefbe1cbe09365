// Batches and chains started from the window on the offscreen platform with scripted prompts:
// the pair and order dialogs, the batch's progress, failed pairs, cancelling and the numbered
// overview (on a road of the test's own, so the pairs take no time), the chain's progress and
// refusals, and a batch from the window against the command line's on the same folders.
#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include "quarvel/app/fensterlauf.hpp"
#include "quarvel/app/stapel_cli.hpp"
#include "quarvel/app/start.hpp"
#include "quarvel/base/error.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/batch/stapel_uebersicht.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/gui/aussehen.hpp"
#include "quarvel/gui/bestaetigungsdialoge.hpp"
#include "quarvel/gui/hauptfenster.hpp"
#include "quarvel/gui/stapelarbeit.hpp"
#include "quarvel/gui/vergleichsstart.hpp"
#include "tests/gui/skript_rueckfragen.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using namespace quarvel::gui;
using quarvel::JsonSettings;
using quarvel::testing::ScratchDir;
using quarvel::testing::SkriptRueckfragen;
using quarvel::testing::ohne_zeit_und_kennung;
using quarvel::testing::write_file;

namespace {

QStringList zeilen_von(const QListWidget& liste) {
    QStringList z;
    for (int i = 0; i < liste.count(); ++i) z << liste.item(i)->text();
    return z;
}

void waehlen(QListWidget& liste, int zeile) {
    liste.setCurrentRow(zeile);
    liste.item(zeile)->setSelected(true);
}

TEST(Zuordnungsdialog, ScoresReleasingAndSettingPairs) {
    quarvel::batch::Paarung p;
    p.paare = {{.alt = "/a/Vertrag.docx", .neu = "/n/Vertrag final.docx", .guete = 0.875},
               {.alt = "/a/Protokoll.txt", .neu = "/n/Niederschrift.txt", .guete = 0.72}};
    p.inhaltspaare[{"/a/Protokoll.txt", "/n/Niederschrift.txt"}] = {.name = 0.43, .inhalt = 0.72};
    p.nur_neu = {"/n/Anlage.pdf"};
    ZuordnungDialog d(nullptr, p, "de");
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Zuordnung bestätigen"));
    EXPECT_EQ(zeilen_von(*d.liste_paare),
              (QStringList{QStringLiteral("  1.  Vertrag.docx   →   Vertrag final.docx      [Güte 88%]"),
                           QStringLiteral("  2.  Protokoll.txt   →   Niederschrift.txt      [Güte 43%, Inhalt 72%]")}));
    EXPECT_EQ(d.liste_paare->item(0)->toolTip(), QStringLiteral("/a/Vertrag.docx\n/n/Vertrag final.docx"));
    EXPECT_EQ(zeilen_von(*d.liste_neu), QStringList{QStringLiteral("Anlage.pdf")});
    EXPECT_EQ(d.liste_neu->item(0)->toolTip(), QStringLiteral("/n/Anlage.pdf"));
    EXPECT_EQ(d.btn_start->objectName(), QStringLiteral("primary"));
    EXPECT_EQ(d.btn_loesen->property("class").toString(), QStringLiteral("linkbtn"));
    EXPECT_EQ(_prozent(0.125), QStringLiteral("12%"));  // halves to even

    // Nothing selected, or a side list without selection: nothing happens.
    d._loesen();
    d._setzen();
    EXPECT_EQ(d.ergebnis().paare.size(), 2U);

    // The content pair released and set again shows both scores again; the lists stay sorted.
    waehlen(*d.liste_paare, 1);
    d._loesen();
    EXPECT_EQ(zeilen_von(*d.liste_neu), (QStringList{QStringLiteral("Anlage.pdf"), QStringLiteral("Niederschrift.txt")}));
    waehlen(*d.liste_alt, 0);
    waehlen(*d.liste_neu, 1);
    d._setzen();
    EXPECT_EQ(zeilen_von(*d.liste_paare).value(0),
              QStringLiteral("  1.  Protokoll.txt   →   Niederschrift.txt      [Güte 43%, Inhalt 72%]"));
    EXPECT_EQ(d.ergebnis().paare.front().guete, 0.72);

    // Releasing every pair disables the start; a pair set by hand that the program never scored
    // says so instead of a score, and enables it.
    for (int i = 0; i < 2; ++i) {
        waehlen(*d.liste_paare, 0);
        d._loesen();
    }
    EXPECT_FALSE(d.btn_start->isEnabled());
    EXPECT_EQ(zeilen_von(*d.liste_alt), (QStringList{QStringLiteral("Protokoll.txt"), QStringLiteral("Vertrag.docx")}));
    waehlen(*d.liste_alt, 1);
    waehlen(*d.liste_neu, 0);
    d._setzen();
    EXPECT_TRUE(d.btn_start->isEnabled());
    EXPECT_EQ(zeilen_von(*d.liste_paare),
              QStringList{QStringLiteral("  1.  Vertrag.docx   →   Anlage.pdf      [von Hand zugeordnet]")});
    EXPECT_EQ(d.ergebnis().nur_alt, std::vector<fs::path>{"/a/Protokoll.txt"});

    // Opened with files without partner only: start disabled.
    quarvel::batch::Paarung ohne;
    ohne.nur_alt = {"/a/x.txt"};
    EXPECT_FALSE(ZuordnungDialog(nullptr, ohne, "en").btn_start->isEnabled());
}

TEST(Reihungsdialog, MovingVersionsAndTheirNumbers) {
    std::vector<quarvel::batch::Fassung> f{{.nummer = 1, .pfad = "/v/A 2024-01-05.docx", .datum = "2024-01-05", .datumsquelle = "name"},
                                           {.nummer = 2, .pfad = "/v/B.docx", .datum = "2024-02-01", .datumsquelle = "datei"},
                                           {.nummer = 3, .pfad = "/v/C.docx"},
                                           {.nummer = 4, .pfad = "/v/D.docx", .datum = "2024-03-01", .datumsquelle = ""}};
    ReihungDialog d(nullptr, f, "de");
    EXPECT_EQ(zeilen_von(*d.liste),
              (QStringList{QStringLiteral("  1.  A 2024-01-05.docx      2024-01-05 (aus dem Dateinamen)"),
                           QStringLiteral("  2.  B.docx      2024-02-01 (Änderungsdatum der Datei)"),
                           QStringLiteral("  3.  C.docx"), QStringLiteral("  4.  D.docx      2024-03-01")}));
    EXPECT_EQ(d.liste->item(2)->toolTip(), QStringLiteral("/v/C.docx"));
    EXPECT_TRUE(d.btn_start->isEnabled());
    // Up on the first and down on the last row change nothing.
    d.liste->setCurrentRow(0);
    d._schieben(-1);
    d.liste->setCurrentRow(3);
    d._schieben(1);
    EXPECT_EQ(d.ergebnis().front().pfad, fs::path("/v/A 2024-01-05.docx"));
    EXPECT_EQ(d.ergebnis().back().pfad, fs::path("/v/D.docx"));
    // The third moved up becomes the second, stays selected and gets number 2.
    d.liste->setCurrentRow(2);
    d._schieben(-1);
    EXPECT_EQ(d.liste->currentRow(), 1);
    const auto r = d.ergebnis();
    EXPECT_EQ(r[1].pfad, fs::path("/v/C.docx"));
    EXPECT_EQ(r[1].nummer, 2);
    EXPECT_EQ(r[2].nummer, 3);
    EXPECT_FALSE(ReihungDialog(nullptr, {f.front()}, "de").btn_start->isEnabled());
}

// Files named "kaputt" fail; "warten" waits for the run to be cancelled (clicking cancel itself).
class Stapelstart : public ::testing::Test {
protected:
    static void SetUpTestSuite() { quarvel::dienste_anbinden(); }
    void TearDown() override { fensterweg_setzen(quarvel::lauf::fensterlauf); }

    fs::path ordner(const std::string& name, const std::vector<std::string>& dateien) {
        const fs::path o = scratch_ / name;
        fs::create_directories(o);
        for (const std::string& d : dateien) write_file(o / d, "Der Mieter zahlt " + d + " monatlich 500 Euro.\n");
        return o;
    }
    std::unique_ptr<MainWindow> fenster(const fs::path& alt, const fs::path& neu) {
        auto f = std::make_unique<MainWindow>(settings_, &fragen_);
        f->zone_old->set_path(aus_pfad(alt));
        f->zone_new->set_path(aus_pfad(neu));
        f->rb_pdf->setChecked(true);
        f->cmb_report->setCurrentIndex(f->cmb_report->findData(QStringLiteral("detail")));
        QObject::connect(f->vergleichsstart, &Vergleichsstart::worker_erstellt, [this](QThread* w) {
            const auto merken = [this](int wert, const QString&) {
                if (wert >= 0) werte_.push_back(wert);
            };
            if (auto* s = qobject_cast<StapelWorker*>(w)) QObject::connect(s, &StapelWorker::progress, merken);
            if (auto* h = qobject_cast<HistorieWorker*>(w)) QObject::connect(h, &HistorieWorker::progress, merken);
        });
        return f;
    }
    // Starts the run with the dialog accepted and the folder dialog answering ziel; waits for its end.
    void laufen(MainWindow& f, const fs::path& ziel) {
        fragen_.ordner << aus_pfad(ziel);
        if (!fragen_.beim_bestaetigen) fragen_.beim_bestaetigen = [](QDialog&) { return true; };
        werte_.clear();
        QEventLoop schleife;
        QObject::connect(f.vergleichsstart, &Vergleichsstart::beendet, &schleife, &QEventLoop::quit);
        QTimer::singleShot(0, f.vergleichsstart, [&f] { f.vergleichsstart->_start(); });
        QTimer::singleShot(240000, &schleife, &QEventLoop::quit);
        schleife.exec();
        ASSERT_FALSE(f.vergleichsstart->beschaeftigt()) << "the run did not end";
    }
    // A road that writes "<basis>.pdf", reports 50 and fails or waits as the revised name says.
    void testweg(MainWindow& f) {
        fensterweg_setzen([&f](const Fensterauftrag& a, const Melder& melde, const std::function<bool()>&) {
            melde(50, "halb");
            const std::string name = a.neu.filename().string();
            if (name.find("kaputt") != std::string::npos) throw quarvel::Error("Lesefehler\n  Datei beschaedigt  ");
            if (name.find("warten") != std::string::npos) {
                QMetaObject::invokeMethod(f.btn_cancel, [&f] { f.btn_cancel->click(); }, Qt::QueuedConnection);
                for (int i = 0; i < 1000; ++i) {
                    melde(60, "wartet");
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            const fs::path pdf = a.ordner / (a.basis + ".pdf");
            write_file(pdf, "Bericht");
            Fensterausgang aus;
            aus.ergebnis = quarvel::engine::CompareResult{};
            aus.ausgaben = {pdf};
            return aus;
        });
    }
    static QStringList zeilen(const MainWindow& f) { return f.log->toPlainText().split(QLatin1Char('\n')); }
    static std::vector<std::string> namen(const fs::path& o) {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(o)) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }
    static fs::path berichtordner(const fs::path& ziel) {
        for (const auto& e : fs::directory_iterator(ziel))
            if (e.is_directory() && e.path().filename().string().starts_with("Einzelberichte")) return e.path();
        return {};
    }

    ScratchDir scratch_;
    JsonSettings settings_{scratch_.path() / "settings.json"};
    SkriptRueckfragen fragen_;
    std::vector<int> werte_;
};

// Four pairs, the third failing: the second pair starts at 25 and its 50 shows as 37 (each pair's
// own end shows as the next pair's start, the last one's as the overview's 97, the bar never going
// back); the failure is a log line and the overview's row; the log closes once, with the sentence
// after the run's end and before the paths; the run completes, and with "Semvora
// Stapelvergleich.xlsx" that cannot be replaced the overview is numbered and becomes the output to
// open.
TEST_F(Stapelstart, ProgressAFailedPairAndANumberedOverview) {
    const std::vector<std::string> n{"a.txt", "b.txt", "c kaputt.txt", "d.txt"};
    const fs::path alt = ordner("alt", n), neu = ordner("neu", n), ziel = scratch_ / "ziel";
    fs::create_directories(ziel / "Semvora Stapelvergleich.xlsx" / "offen");
    auto f = fenster(alt, neu);
    testweg(*f);
    laufen(*f, ziel);
    EXPECT_EQ(fragen_.titel.value(0), QStringLiteral("Zuordnung bestätigen"));
    EXPECT_EQ(fragen_.titel.value(1), QStringLiteral("Vergleichsergebnis speichern unter"));
    const std::vector<int> erwartet{0, 12, 25, 37, 50, 62, 75, 87, 97, 100};
    std::vector<int> gesehen;
    for (int w : werte_)
        if (gesehen.empty() || gesehen.back() != w) gesehen.push_back(w);
    EXPECT_EQ(gesehen, erwartet);
    const QStringList z = zeilen(*f);
    EXPECT_TRUE(z.contains(QStringLiteral("Paar 2 von 4: b.txt"))) << f->log->toPlainText().toStdString();
    EXPECT_TRUE(z.contains(QStringLiteral("Paar c kaputt.txt: nicht verglichen (Datei beschaedigt)")));
    // the single run's support lines about its roads stay out of the batch's log
    for (const QString& zeile : z) EXPECT_FALSE(zeile.trimmed().startsWith(QStringLiteral("· "))) << zeile.toStdString();
    // The failed pair is not counted among those compared.
    const QString satz = QStringLiteral("3 Paare verglichen, 1 Paar nicht verglichen. Die Übersicht ist erstellt.");
    EXPECT_EQ(z.count(QStringLiteral("Abgeschlossen.")), 1) << f->log->toPlainText().toStdString();
    EXPECT_EQ(z.count(satz), 1);
    const fs::path uebersicht = ziel / "Semvora Stapelvergleich (2).xlsx";
    EXPECT_EQ(f->last_outputs, QStringList{aus_pfad(uebersicht)});
    EXPECT_EQ(z.mid(z.indexOf(QStringLiteral("Abgeschlossen."))),
              (QStringList{QStringLiteral("Abgeschlossen."), QString(), satz, QStringLiteral("Erstellt: ") + aus_pfad(uebersicht)}));
    EXPECT_TRUE(f->btn_open->isEnabled());
    EXPECT_EQ(f->progress->value(), 100);
    EXPECT_TRUE(f->btn_cancel->isHidden());
    // The failure's reason is in the overview; three reports were written.
    const auto paket = quarvel::zip::Archive::open(uebersicht);
    EXPECT_NE(paket.read(*paket.find("xl/sharedStrings.xml"), 1U << 24).find("Datei beschaedigt"), std::string::npos);
    EXPECT_EQ(namen(berichtordner(ziel)), (std::vector<std::string>{"Semvora a vs a.pdf", "Semvora b vs b.pdf", "Semvora d vs d.pdf"}));

    // A second batch into the same folder reuses the report folder and numbers the names; a Word
    // report of the first (tracked-changes name) or a workbook also take a base.
    write_file(berichtordner(ziel) / "Semvora a vs a (2)_Änderungsmodus.docx", "");
    write_file(berichtordner(ziel) / "Semvora b vs b (2).xlsx", "");
    EXPECT_EQ(StapelWorker::_basisname(alt / "a.txt", neu / "a.txt", berichtordner(ziel), "de"), "Semvora a vs a (3)");
    EXPECT_EQ(StapelWorker::_basisname(alt / "b.txt", neu / "b.txt", berichtordner(ziel), "de"), "Semvora b vs b (3)");
    EXPECT_EQ(StapelWorker::_basisname(alt / "x.txt", neu / "x.txt", berichtordner(ziel), "de"), "Semvora x vs x");
}

// Cancelled in the third of five pairs: the run ends cancelled, reports 1 and 2 stay, no overview.
TEST_F(Stapelstart, CancellingInThePairKeepsEarlierReportsAndWritesNoOverview) {
    const std::vector<std::string> n{"a.txt", "b.txt", "c warten.txt", "d.txt", "e.txt"};
    const fs::path alt = ordner("alt", n), neu = ordner("neu", n), ziel = scratch_ / "ziel";
    fs::create_directories(ziel);
    auto f = fenster(alt, neu);
    testweg(*f);
    laufen(*f, ziel);
    EXPECT_EQ(namen(ziel).size(), 1U) << "only the report folder";
    EXPECT_EQ(namen(berichtordner(ziel)), (std::vector<std::string>{"Semvora a vs a.pdf", "Semvora b vs b.pdf"}));
    EXPECT_EQ(zeilen(*f).back(), QStringLiteral("Abbrechen"));
    EXPECT_TRUE(f->last_outputs.isEmpty());
    EXPECT_TRUE(f->btn_compare->isEnabled());
}

TEST_F(Stapelstart, NoPairsOrACancelledDialogStartNothing) {
    const fs::path alt = ordner("alt", {}), neu = ordner("neu", {});
    auto f = fenster(alt, neu);
    const QString keine = QStringLiteral(
        "Es konnte kein Paar gebildet werden. Bitte prüfen Sie, ob die beiden Ordner zusammengehörige Dokumente enthalten.");
    f->vergleichsstart->_start_stapel();
    EXPECT_EQ(fragen_.texte, QStringList{keine});
    // A pair whose dialog is cancelled: no folder dialog, no worker.
    write_file(alt / "a.txt", "x");
    write_file(neu / "a.txt", "y");
    f->zone_old->set_path(aus_pfad(alt));
    f->zone_new->set_path(aus_pfad(neu));
    fragen_.titel.clear();
    f->vergleichsstart->_start();
    EXPECT_EQ(fragen_.titel, QStringList{QStringLiteral("Zuordnung bestätigen")});
    // The dialog accepted with its only pair released: the same box.
    fragen_.beim_bestaetigen = [](QDialog& d) {
        auto& z = static_cast<ZuordnungDialog&>(d);
        waehlen(*z.liste_paare, 0);
        z._loesen();
        return true;
    };
    f->vergleichsstart->_start();
    EXPECT_EQ(fragen_.texte, (QStringList{keine, keine}));
    EXPECT_EQ(f->vergleichsstart->gestartet, 0);
    EXPECT_FALSE(f->vergleichsstart->beschaeftigt());
}

// A pair set by hand in the dialog runs with the others, and the start button counts the pairs
// that run, not the folders' proposal; back at rest it shows the proposal of the next start again.
TEST_F(Stapelstart, APairSetByHandIsCountedByTheStartButton) {
    const fs::path alt = ordner("alt", {"a.txt", "b.txt"}), neu = ordner("neu", {"a.txt", "b.txt"});
    write_file(alt / "Anlage.txt", "Eine Aufstellung der Maschinen mit Seriennummern.\n");
    write_file(neu / "Protokoll.txt", "Niederschrift der Sitzung vom Dienstag.\n");
    auto f = fenster(alt, neu);
    testweg(*f);
    for (int i = 0; i < 200 && f->btn_compare->text().contains(QStringLiteral("…")); ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(f->btn_compare->text(), QStringLiteral("Stapelvergleich starten (2 Paare)"));
    fragen_.beim_bestaetigen = [](QDialog& d) {
        auto& z = static_cast<ZuordnungDialog&>(d);
        waehlen(*z.liste_alt, 0);
        waehlen(*z.liste_neu, 0);
        z._setzen();
        return true;
    };
    QString waehrend;
    QObject::connect(f->vergleichsstart, &Vergleichsstart::worker_erstellt, [&] { waehrend = f->btn_compare->text(); });
    laufen(*f, scratch_ / "ziel");
    EXPECT_EQ(waehrend, QStringLiteral("Stapelvergleich starten (3 Paare)"));
    EXPECT_TRUE(f->log->toPlainText().contains(QStringLiteral("Paar 3 von 3: "))) << f->log->toPlainText().toStdString();
    EXPECT_EQ(f->btn_compare->text(), QStringLiteral("Stapelvergleich starten (2 Paare)"));
}

// Four text versions and a workbook: the workbook's refusal is logged, reading climbs to 80 and
// merging again, then 85 and 100; the history PDF holds the versions' words.
TEST_F(Stapelstart, AChainOfFourVersionsAndARefusedWorkbook) {
    const fs::path v = scratch_ / "v";
    fs::create_directories(v);
    QStringList dateien;
    const std::vector<std::string> saetze{"Die Miete betraegt 500 Euro.", "Die Miete betraegt 550 Euro.",
                                          "Die Miete betraegt 600 Euro im Monat.", "Die Kaltmiete betraegt 600 Euro im Monat."};
    for (int i = 0; i < 4; ++i) {
        const fs::path p = v / ("Vertrag 2024-0" + std::to_string(i + 1) + "-01.txt");
        write_file(p, saetze[static_cast<std::size_t>(i)] + "\n");
        dateien << aus_pfad(p);
    }
    write_file(v / "Liste.csv", "a;b\n1;2\n");
    dateien << aus_pfad(v / "Liste.csv");
    auto f = fenster({}, {});
    f->zone_old->set_pfade(dateien);
    ASSERT_EQ(f->betriebsart(), QStringLiteral("kette"));
    std::vector<quarvel::batch::Fassung> bestaetigt;
    fragen_.beim_bestaetigen = [&](QDialog& d) {
        bestaetigt = static_cast<ReihungDialog&>(d).ergebnis();
        return true;
    };
    laufen(*f, v);
    ASSERT_EQ(bestaetigt.size(), 5U);
    EXPECT_EQ(bestaetigt.front().pfad.filename(), "Vertrag 2024-01-01.txt");
    EXPECT_EQ(werte_, (std::vector<int>{20, 40, 60, 80, 40, 60, 80, 85, 100})) << f->log->toPlainText().toStdString();
    const QStringList z = zeilen(*f);
    EXPECT_TRUE(std::any_of(z.begin(), z.end(), [](const QString& s) { return s.startsWith(QStringLiteral("· ")) && s.contains(QStringLiteral("Liste.csv")); }))
        << f->log->toPlainText().toStdString();
    const fs::path pdf = v / "Semvora Fassungsgeschichte.pdf";
    ASSERT_EQ(f->last_outputs, QStringList{aus_pfad(pdf)});
    // The sentence once, after the run's end: before, it came also before the history was written.
    const QString satz = QStringLiteral("Die Fassungsgeschichte über 4 Fassungen ist erstellt.");
    EXPECT_EQ(z.count(satz), 1) << f->log->toPlainText().toStdString();
    EXPECT_EQ(z.mid(z.indexOf(QStringLiteral("Abgeschlossen."))),
              (QStringList{QStringLiteral("Abgeschlossen."), QString(), satz, QStringLiteral("Erstellt: ") + aus_pfad(pdf)}));
    const std::string text = quarvel::testing::pdf_text(pdf);
    EXPECT_NE(text.find("Kaltmiete"), std::string::npos);
    EXPECT_NE(text.find("Semvora®"), std::string::npos) << "the author of an empty field";
}

// Only two versions, one of them a workbook: the run fails with the sentence.
TEST_F(Stapelstart, TooFewSuitableVersionsFailTheChain) {
    write_file(scratch_ / "a.txt", "Eins.\n");
    write_file(scratch_ / "b.csv", "a;b\n");
    auto f = fenster({}, {});
    f->zone_old->set_pfade({aus_pfad(scratch_ / "a.txt"), aus_pfad(scratch_ / "b.csv")});
    laufen(*f, scratch_.path());
    EXPECT_TRUE(zeilen(*f).contains(QStringLiteral("Für eine Fassungsgeschichte sind mindestens zwei geeignete Fassungen erforderlich.")))
        << f->log->toPlainText().toStdString();
    EXPECT_TRUE(f->last_outputs.isEmpty());
}

// The same two folders by the window and by "semvora stapel": the same reports and overview.
TEST_F(Stapelstart, AWindowBatchWritesWhatTheCommandLineWrites) {
    const fs::path alt = scratch_ / "alt", neu = scratch_ / "neu";
    fs::create_directories(alt);
    fs::create_directories(neu);
    write_file(alt / "Vertrag.txt", "Der Mieter zahlt monatlich 500 Euro.\n\nDie Frist betraegt drei Monate.\n");
    write_file(neu / "Vertrag.txt", "Der Mieter zahlt monatlich 650 Euro.\n\nDie Frist betraegt sechs Monate.\n");
    write_file(alt / "Anlage 1.txt", "Inventar: ein Tisch, zwei Stuehle.\n");
    write_file(neu / "Anlage 1.txt", "Inventar: ein Tisch, drei Stuehle, ein Schrank.\n");
    write_file(alt / "Nur alt.txt", "Allein.\n");
    const fs::path fz = scratch_ / "fenster", cz = scratch_ / "cli";
    fs::create_directories(fz);
    auto f = fenster(alt, neu);
    laufen(*f, fz);
    ASSERT_EQ(f->last_outputs.size(), 1) << f->log->toPlainText().toStdString();
    std::ostringstream out, err;
    std::istringstream in;
    ASSERT_EQ(quarvel::stapel_cli::main({alt.string(), neu.string(), "--out", cz.string(), "--ja"}, "stapel",
                                        {.out = out, .err = err, .in = in, .terminal = false}),
              0)
        << out.str() << err.str();
    const fs::path fb = berichtordner(fz), cb = berichtordner(cz);
    ASSERT_EQ(namen(fb), namen(cb));
    EXPECT_EQ(namen(fb), (std::vector<std::string>{"Semvora Anlage 1 vs Anlage 1.pdf", "Semvora Vertrag vs Vertrag.pdf"}));
    for (const std::string& n : namen(fb))
        EXPECT_EQ(ohne_zeit_und_kennung(quarvel::testing::pdf_text(fb / n)), ohne_zeit_und_kennung(quarvel::testing::pdf_text(cb / n)))
            << n;
    // The overviews, apart from the target folder in the report links and the times.
    const auto teile = [](const fs::path& xlsx, const fs::path& ziel) {
        const auto paket = quarvel::zip::Archive::open(xlsx);
        std::string alles;
        for (const char* t : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/_rels/sheet1.xml.rels"})
            if (const auto e = paket.find(t)) alles += paket.read(*e, 1U << 24);
        for (const std::string& z : {ziel.string(), quarvel::batch::datei_uri(ziel)})
            for (std::size_t i; (i = alles.find(z)) != std::string::npos;) alles.replace(i, z.size(), "<Ziel>");
        return ohne_zeit_und_kennung(alles);
    };
    const fs::path cu = cz / "Semvora Stapelvergleich.xlsx";
    EXPECT_EQ(teile(zu_pfad(f->last_outputs.front()), fz), teile(cu, cz));
}

// A picture of the window after a batch of two corpus pairs, when asked for.
TEST_F(Stapelstart, Bild) {
    const char* ziel = std::getenv("SEMVORA_BILDER");
    if (!ziel) SEMVORA_SKIP_ALLOWED() << "SEMVORA_BILDER is not set";
    const fs::path alt = scratch_ / "alt", neu = scratch_ / "neu";
    fs::create_directories(alt);
    fs::create_directories(neu);
    for (const char* paar : {"txt-gpl-2-vs-gpl-3", "txt-mpl-1.1-vs-2.0"}) {
        const auto a = quarvel::testing::corpus_path(std::string("pairs/") + paar + "/a.txt");
        const auto b = quarvel::testing::corpus_path(std::string("pairs/") + paar + "/b.txt");
        if (!a || !b) GTEST_SKIP() << "the corpus (../shared) is not there";
        fs::copy_file(*a, alt / (std::string(paar) + ".txt"));
        fs::copy_file(*b, neu / (std::string(paar) + ".txt"));
    }
    write_file(neu / "kaputt.pdf", "kein PDF");
    write_file(alt / "kaputt.pdf", "auch keines");
    qApp->setStyleSheet(STYLESHEET());
    auto f = fenster(alt, neu);
    f->resize(920, 1000);
    f->show();
    laufen(*f, scratch_ / "ziel");
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    f->grab().save(QString::fromUtf8(ziel) + QStringLiteral("/stapel.png"));
    // The whole log, in a box as tall as its lines.
    f->log->resize(f->log->width(), static_cast<int>(f->log->document()->size().height()) + 8);
    f->log->verticalScrollBar()->setValue(0);
    f->log->grab().save(QString::fromUtf8(ziel) + QStringLiteral("/stapel_protokoll.png"));
}

// Pictures of both dialogs with corpus files, when asked for: the pairing of the corpus's Word
// 97 files against its Word files, and a chain of some of its Word files.
TEST(Bestaetigungsdialoge, Bilder) {
    const char* ziel = std::getenv("SEMVORA_BILDER");
    if (!ziel) SEMVORA_SKIP_ALLOWED() << "SEMVORA_BILDER is not set";
    const auto doc = quarvel::testing::corpus_path("single/doc");
    const auto docx = quarvel::testing::corpus_path("single/docx");
    if (!doc || !docx) GTEST_SKIP() << "the corpus (../shared) is not there";
    qApp->setStyleSheet(STYLESHEET());
    const auto bild = [&](QDialog& d, const char* name) {
        d.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        d.grab().save(QString::fromUtf8(ziel) + QLatin1Char('/') + QLatin1String(name));
    };
    ZuordnungDialog z(nullptr,
                      quarvel::batch::paare_bilden(quarvel::batch::sammle_dokumente(*doc), quarvel::batch::sammle_dokumente(*docx)),
                      "de");
    z.liste_paare->setCurrentRow(0);
    bild(z, "zuordnung.png");
    std::vector<fs::path> kette;
    for (const char* n : {"sample-docx.docx", "delins.docx", "testWORD_various.docx", "track_changes_move.docx"})
        kette.push_back(*docx / n);
    ReihungDialog r(nullptr, quarvel::batch::reihung_vorschlagen(kette), "en");
    r.liste->setCurrentRow(1);
    bild(r, "reihung.png");
}

}  // namespace

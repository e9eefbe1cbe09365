// Comparisons started from the window on the offscreen platform with scripted prompts, run by the
// program's one road as the start-up fills it in: outputs, progress, saving, cancelling, the
// silent-failure note, the one worker per start, and the same outputs as the command line's.
#include <atomic>
#include <regex>
#include <sstream>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "quarvel/app/cli.hpp"
#include "quarvel/app/fensterlauf.hpp"
#include "quarvel/app/start.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/gui/aussehen.hpp"
#include "quarvel/gui/hauptfenster.hpp"
#include "quarvel/gui/vergleichsstart.hpp"
#include "tests/gui/skript_rueckfragen.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/scanbau.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
namespace kz = quarvel::kommandozeile;
using namespace quarvel::gui;
using quarvel::JsonSettings;
using quarvel::testing::ScratchDir;
using quarvel::testing::SkriptRueckfragen;
using quarvel::testing::ohne_zeit_und_kennung;
using quarvel::testing::write_file;

namespace {

const std::string ALT_TEXT = "Der Mieter zahlt monatlich 500 Euro.\n\nDie Kuendigungsfrist betraegt drei Monate.\n";
const std::string NEU_TEXT = "Der Mieter zahlt monatlich 650 Euro.\n\nDie Kuendigungsfrist betraegt sechs Monate.\n";

std::vector<fs::path> mit_praefixen(const fs::path& ordner) {
    std::vector<fs::path> gefunden;
    for (const char* p : {"semvora_flat_", "semvora_reject_", "sv_"})
        for (const fs::path& f : quarvel::testing::mit_praefix(ordner, p)) gefunden.push_back(f);
    return gefunden;
}

class Fensterlauf : public ::testing::Test {
protected:
    static void SetUpTestSuite() { quarvel::dienste_anbinden(); }
    void TearDown() override { fensterweg_setzen(quarvel::lauf::fensterlauf); }

    fs::path datei(const std::string& name, const std::string& inhalt) {
        write_file(scratch_ / name, inhalt);
        return scratch_ / name;
    }
    std::unique_ptr<MainWindow> fenster(const fs::path& alt, const fs::path& neu, bool pdf) {
        auto f = std::make_unique<MainWindow>(settings_, &fragen_);
        f->zone_old->set_path(aus_pfad(alt));
        f->zone_new->set_path(aus_pfad(neu));
        (pdf ? f->rb_pdf : f->rb_docx)->setChecked(true);
        f->vergleichsstart->oeffnen = [this](const QString& p) { geoeffnet_ << p; };
        QObject::connect(f->progress, &QProgressBar::valueChanged, [this](int w) {
            if (w > 0) werte_.push_back(w);
        });
        return f;
    }
    // Clicks compare with the save dialog answering ziel and waits for the run's end.
    void vergleichen(MainWindow& f, const fs::path& ziel) {
        fragen_.speichern << aus_pfad(ziel);
        werte_.clear();
        QEventLoop schleife;
        QObject::connect(f.vergleichsstart, &Vergleichsstart::beendet, &schleife, &QEventLoop::quit);
        QTimer::singleShot(0, f.btn_compare, [&f] { f.btn_compare->click(); });
        QTimer::singleShot(240000, &schleife, &QEventLoop::quit);
        schleife.exec();
        ASSERT_FALSE(f.vergleichsstart->beschaeftigt()) << "the run did not end";
    }
    static QStringList zeilen(const MainWindow& f) { return f.log->toPlainText().split(QLatin1Char('\n')); }
    static bool zertifikat_gilt(const fs::path& ausgabe, const fs::path& alt, const fs::path& neu) {
        std::ostringstream out, err;
        return kz::_cli({"verify", ausgabe.string(), alt.string(), neu.string()}, out, err) == 0;
    }

    ScratchDir scratch_;
    JsonSettings settings_{scratch_.path() / "settings.json"};
    SkriptRueckfragen fragen_;
    std::vector<int> werte_;
    QStringList geoeffnet_;
};

TEST_F(Fensterlauf, ATextPairAndAWorkbookPairWriteTheirOutputsWithACertificate) {
    // A text pair as Word output: the name typed in the dialog without its extension, with the
    // tracked-changes suffix; the proposal was the pair's base name in the revised file's folder.
    const fs::path alt = datei("Vertrag alt.txt", ALT_TEXT), neu = datei("Vertrag neu.txt", NEU_TEXT);
    auto f = fenster(alt, neu, false);
    fs::create_directories(scratch_ / "aus");
    vergleichen(*f, scratch_ / "aus" / "Ergebnis.pdf");
    EXPECT_EQ(fragen_.vorschlaege.value(0), aus_pfad(scratch_ / "Semvora Vertrag alt vs Vertrag neu.docx"));
    const fs::path docx = scratch_ / "aus" / "Ergebnis_Änderungsmodus.docx";
    ASSERT_EQ(f->last_outputs, QStringList{aus_pfad(docx)}) << f->log->toPlainText().toStdString();
    EXPECT_TRUE(zertifikat_gilt(docx, alt, neu));
    EXPECT_EQ(geoeffnet_, QStringList{aus_pfad(docx)});
    const QStringList z = zeilen(*f);
    EXPECT_TRUE(z.contains(QStringLiteral("ERGEBNIS: 2 geänderte Stellen festgestellt."))) << f->log->toPlainText().toStdString();
    EXPECT_TRUE(f->log->toPlainText().contains(QStringLiteral("Eingefügt: 2 Wörter, gelöscht: 2 Wörter, lediglich verschoben: 0 Wörter")));
    EXPECT_TRUE(z.contains(QStringLiteral("Erstellt: ") + aus_pfad(docx)));
    EXPECT_TRUE(f->btn_compare->isEnabled());
    EXPECT_TRUE(f->btn_open->isEnabled());
    EXPECT_TRUE(f->btn_cancel->isHidden());

    // Two workbooks with the PDF only: the steps 10, 25, 40, 80 and the end; one PDF named after
    // the base, which carries a certificate that verify passes.
    const fs::path a = datei("alt.csv", "Nr;Name;Betrag\n1;Anna;10\n2;Bernd;20\n");
    const fs::path b = datei("neu.csv", "Nr;Name;Betrag\n1;Anna;10\n2;Bernd;25\n");
    auto g = fenster(a, b, true);
    vergleichen(*g, scratch_ / "aus" / "Mappen");
    EXPECT_EQ(werte_, (std::vector<int>{10, 25, 40, 80, 100}));
    const fs::path pdf = scratch_ / "aus" / "Mappen.pdf";
    ASSERT_EQ(g->last_outputs, QStringList{aus_pfad(pdf)}) << g->log->toPlainText().toStdString();
    EXPECT_TRUE(zertifikat_gilt(pdf, a, b));
    EXPECT_TRUE(zeilen(*g).contains(QStringLiteral("Vergleichsnachweis eingebettet: Mappen.pdf")));
    // One changed cell value is one cell changed, not one inserted and one deleted.
    const QString log = g->log->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("ERGEBNIS: 1 geänderte Stelle festgestellt."))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("1 Zelle geändert, 0 Zellen eingefügt, 0 Zellen gelöscht, 0 Zellen lediglich "
                                            "verschoben, Übereinstimmung: "))) << log.toStdString();
}

// The window and the main command line take one road: the same pair with the same options gives
// the same outputs, apart from times and certificate ids.
TEST_F(Fensterlauf, AWindowRunWritesWhatTheCommandLineWrites) {
    const auto docx_alt = quarvel::testing::corpus_path("pairs/docx-pandoc-inline-formatting-one-word/a.docx");
    const auto docx_neu = quarvel::testing::corpus_path("pairs/docx-pandoc-inline-formatting-one-word/b.docx");
    if (!docx_alt || !docx_neu) GTEST_SKIP() << "the corpus (../shared) is not there";
    const fs::path alt = datei("a.txt", ALT_TEXT), neu = datei("b.txt", NEU_TEXT);
    struct Fall {
        fs::path alt, neu;
        bool pdf;
        std::string fenster_name, cli_name;
    };
    for (const Fall& fall : {Fall{alt, neu, true, "w.pdf", "Semvora a vs b.pdf"},
                             Fall{*docx_alt, *docx_neu, false, "w_Änderungsmodus.docx", "Semvora a vs b.docx"}}) {
        const fs::path fo = scratch_ / ("fenster" + std::to_string(fall.pdf)), co = scratch_ / ("cli" + std::to_string(fall.pdf));
        fs::create_directories(fo);
        auto f = fenster(fall.alt, fall.neu, fall.pdf);
        vergleichen(*f, fo / "w");
        ASSERT_EQ(f->last_outputs, QStringList{aus_pfad(fo / fall.fenster_name)}) << f->log->toPlainText().toStdString();
        std::ostringstream out, err;
        ASSERT_EQ(kz::_cli({fall.alt.string(), fall.neu.string(), "-o", co.string(), fall.pdf ? "--pdf" : "--docx",
                            "--author", "Semvora®", "--report", "summary"},
                           out, err),
                  0)
            << out.str() << err.str();
        if (fall.pdf) {
            EXPECT_EQ(ohne_zeit_und_kennung(quarvel::testing::pdf_text(fo / fall.fenster_name)),
                      ohne_zeit_und_kennung(quarvel::testing::pdf_text(co / fall.cli_name)));
        } else {
            // The native road: the revised file's own package with genuine revisions; only the
            // revisions' times differ.
            const auto teil = [](const fs::path& p) {
                const auto paket = quarvel::zip::Archive::open(p);
                const std::string xml = paket.read(*paket.find("word/document.xml"), 1u << 26);
                return ohne_zeit_und_kennung(std::regex_replace(xml, std::regex(" w:date=\"[^\"]*\""), ""));
            };
            const std::string w = teil(fo / fall.fenster_name);
            EXPECT_NE(w.find("<w:ins "), std::string::npos);
            EXPECT_EQ(w, teil(co / fall.cli_name));
        }
    }
}

TEST_F(Fensterlauf, AnOutputReplacesItsNamesakeTakesTheNextNameWhenLockedAndFallsBack) {
    const fs::path alt = datei("a.txt", ALT_TEXT), neu = datei("b.txt", NEU_TEXT);
    auto f = fenster(alt, neu, true);
    const fs::path aus = scratch_ / "aus";
    fs::create_directories(aus);
    write_file(aus / "E.pdf", "frueher");
    vergleichen(*f, aus / "E.pdf");
    EXPECT_EQ(f->last_outputs, QStringList{aus_pfad(aus / "E.pdf")});
    EXPECT_NE(quarvel::testing::read_file(aus / "E.pdf"), "frueher");
    // A name that cannot be freed (here a folder in its way, as a file open in Word would be).
    fs::remove(aus / "E.pdf");
    fs::create_directories(aus / "E.pdf" / "inhalt");
    vergleichen(*f, aus / "E.pdf");
    EXPECT_EQ(f->last_outputs, QStringList{aus_pfad(aus / "E (2).pdf")});
    // A folder that cannot be written: the output goes to the fallback folder, which 92 names.
    write_file(scratch_ / "kein_ordner", "");
    vergleichen(*f, scratch_ / "kein_ordner" / "E.pdf");
    ASSERT_EQ(f->last_outputs.size(), 1);
    const fs::path ersatz = zu_pfad(f->last_outputs.front()).parent_path();
    EXPECT_EQ(ersatz, quarvel::fallback_dir());
    EXPECT_TRUE(std::find(werte_.begin(), werte_.end(), 92) != werte_.end());
    EXPECT_TRUE(f->log->toPlainText().contains(QString::fromStdString(ersatz.string())));
    EXPECT_TRUE(zertifikat_gilt(ersatz / "E.pdf", alt, neu));
}

// Cancelled while the engine compares: the native build under way finishes, the next report
// ends the run with abgebrochen alone, and its work folders are gone.
TEST_F(Fensterlauf, CancellingEndsWithAbgebrochenOnlyAndLeavesNoWorkFolder) {
    const auto alt = quarvel::testing::corpus_path("pairs/docx-pandoc-inline-formatting-one-word/a.docx");
    const auto neu = quarvel::testing::corpus_path("pairs/docx-pandoc-inline-formatting-one-word/b.docx");
    if (!alt || !neu) GTEST_SKIP() << "the corpus (../shared) is not there";
    auto f = fenster(*alt, *neu, true);
    int fertig = 0, fehler = 0, abgebrochen = 0;
    QObject::connect(f->vergleichsstart, &Vergleichsstart::worker_erstellt, [&](QThread* t) {
        auto* w = qobject_cast<CompareWorker*>(t);
        ASSERT_NE(w, nullptr);
        QObject::connect(
            w, &CompareWorker::progress, w,
            [w](int wert, const QString&) {
                if (wert == 50) w->abbrechen();
            },
            Qt::DirectConnection);
        QObject::connect(w, &CompareWorker::finished_ok, [&] { ++fertig; });
        QObject::connect(w, &CompareWorker::failed, [&] { ++fehler; });
        QObject::connect(w, &CompareWorker::abgebrochen, [&] { ++abgebrochen; });
    });
    vergleichen(*f, scratch_ / "E.pdf");
    EXPECT_EQ(fertig, 0);
    EXPECT_EQ(fehler, 0);
    EXPECT_EQ(abgebrochen, 1);
    const QStringList z = zeilen(*f);
    EXPECT_EQ(z.back(), QStringLiteral("Abbrechen"));
    EXPECT_FALSE(z.contains(QStringLiteral("Abgeschlossen.")));
    EXPECT_EQ(f->progress->value(), 0);
    EXPECT_TRUE(f->last_outputs.isEmpty());
    EXPECT_TRUE(mit_praefixen(fs::temp_directory_path()).empty());
    EXPECT_TRUE(f->btn_compare->isEnabled());
}

TEST_F(Fensterlauf, SilentFailuresOfTheRunAreNotedBeforeTheEnd) {
    fensterweg_setzen([](const Fensterauftrag& a, const Melder& m, const std::function<bool()>& ab) {
        for (int i = 0; i < 3; ++i) quarvel::stille_ausnahme("test.fensterlauf");
        return quarvel::lauf::fensterlauf(a, m, ab);
    });
    auto f = fenster(datei("a.txt", ALT_TEXT), datei("b.txt", NEU_TEXT), true);
    vergleichen(*f, scratch_ / "E.pdf");
    const QStringList z = zeilen(*f);
    const qsizetype ende = z.indexOf(QStringLiteral("Abgeschlossen."));
    ASSERT_GT(ende, 0) << f->log->toPlainText().toStdString();
    EXPECT_TRUE(z[ende - 1].startsWith(QStringLiteral("· 3 Schritte sind fehlgeschlagen und wurden übergangen")))
        << z[ende - 1].toStdString();
}

// A second click, Enter or the delayed start while the first start is still in its dialogs
// starts nothing; a failed run leaves the window usable and says why.
TEST_F(Fensterlauf, OneStartMakesOneWorkerAndAFailureIsShown) {
    fensterweg_setzen([](const Fensterauftrag&, const Melder& m, const std::function<bool()>&) -> Fensterausgang {
        m(10, "lesen");
        throw quarvel::Error("kaputt");
    });
    auto f = fenster(datei("a.txt", ALT_TEXT), datei("b.txt", NEU_TEXT), true);
    bool gesperrt = false;
    fragen_.beim_speichern = [&] {
        gesperrt = !f->btn_compare->isEnabled() && !f->zone_old->isEnabled() && !f->zone_new->isEnabled();
        f->btn_compare->click();
        f->vergleichsstart->_start();
        f->_update_state();
    };
    vergleichen(*f, scratch_ / "E.pdf");
    EXPECT_TRUE(gesperrt);
    EXPECT_EQ(f->vergleichsstart->gestartet, 1);
    EXPECT_EQ(fragen_.vorschlaege.size(), 1);
    EXPECT_TRUE(zeilen(*f).contains(QStringLiteral("FEHLER:")));
    // the failure's sentence, without the program's internal name of its kind
    EXPECT_TRUE(f->log->toPlainText().contains(QStringLiteral("kaputt"))) << f->log->toPlainText().toStdString();
    EXPECT_FALSE(f->log->toPlainText().contains(QStringLiteral("Error: "))) << f->log->toPlainText().toStdString();
    EXPECT_EQ(fragen_.titel.back(), QStringLiteral("Fehler beim Vergleich"));
    EXPECT_TRUE(f->btn_compare->isEnabled());
    EXPECT_TRUE(f->zone_old->isEnabled());
}

// A file deleted after it was chosen is named before anything else; a cancelled save dialog
// starts nothing. Both leave the window as it was.
TEST_F(Fensterlauf, ARefusedInputOrACancelledDialogStartsNothing) {
    const fs::path alt = datei("a.txt", ALT_TEXT);
    auto f = fenster(alt, datei("b.txt", NEU_TEXT), true);
    fs::remove(alt);
    f->btn_compare->click();
    EXPECT_EQ(fragen_.titel, QStringList{QStringLiteral("Fehler beim Vergleich")});
    EXPECT_TRUE(f->log->toPlainText().contains(QString::fromStdString(alt.filename().string())));
    write_file(alt, ALT_TEXT);
    f->btn_compare->click();
    EXPECT_EQ(fragen_.vorschlaege.size(), 1);
    EXPECT_EQ(f->vergleichsstart->gestartet, 0);
    EXPECT_TRUE(f->btn_compare->isEnabled());
    // A text and a workbook: the note on the text comparison, then the ordinary start.
    f->zone_new->set_path(aus_pfad(datei("b.csv", "a;b\n1;2\n")));
    f->btn_compare->click();
    EXPECT_EQ(fragen_.titel.mid(2), (QStringList{QStringLiteral("Hinweis"), QStringLiteral("Vergleichsergebnis speichern unter")}));
    EXPECT_TRUE(fragen_.texte.back().startsWith(QStringLiteral("Eines der Dokumente ist eine Tabellenkalkulation")));
    // Two folders: the batch's pair dialog, cancelled here, so nothing starts.
    fs::create_directories(scratch_ / "A");
    fs::create_directories(scratch_ / "B");
    write_file(scratch_ / "A" / "v.txt", ALT_TEXT);
    write_file(scratch_ / "B" / "v.txt", NEU_TEXT);
    f->zone_old->set_path(aus_pfad(scratch_ / "A"));
    f->zone_new->set_path(aus_pfad(scratch_ / "B"));
    f->vergleichsstart->_start();
    EXPECT_EQ(fragen_.titel.back(), QStringLiteral("Zuordnung bestätigen"));
    EXPECT_EQ(f->vergleichsstart->gestartet, 0);
}

// Only the revised file carries tracked changes: the question names it alone; cancel starts
// nothing, the original version compares the file as it was before its changes (here the same
// text as the original) and leaves no copy behind.
TEST_F(Fensterlauf, TheTrackedChangesQuestionDecidesWhichTextIsCompared) {
    const std::string satz = "<w:p><w:r><w:t xml:space=\"preserve\">Der Preis betraegt 500 Euro</w:t></w:r>";
    quarvel::testing::DocxTeile alt, neu;
    alt.body = satz + "<w:r><w:t>.</w:t></w:r></w:p>";
    neu.body = satz + "<w:ins w:id=\"1\" w:author=\"A\"><w:r><w:t xml:space=\"preserve\"> netto</w:t></w:r></w:ins>"
                      "<w:r><w:t>.</w:t></w:r></w:p>";
    quarvel::testing::docx_schreiben(scratch_ / "alt.docx", alt);
    quarvel::testing::docx_schreiben(scratch_ / "neu.docx", neu);
    auto f = fenster(scratch_ / "alt.docx", scratch_ / "neu.docx", false);
    fragen_.antworten = {Antwort{2, false}};
    fragen_.speichern << aus_pfad(scratch_ / "E");
    f->btn_compare->click();
    ASSERT_EQ(fragen_.auswahlen.size(), 1);
    EXPECT_EQ(fragen_.auswahlen[0].titel, QStringLiteral("Nachverfolgte Änderungen erkannt"));
    EXPECT_TRUE(fragen_.auswahlen[0].text.startsWith(QStringLiteral("Das Vergleichsdokument enthält")));
    EXPECT_EQ(f->vergleichsstart->gestartet, 0);

    struct Fall {
        int knopf;
        const char* ergebnis;
        const char* hinweis;
    };
    for (const Fall& fall : {Fall{1, "ERGEBNIS: Die Dokumente sind auf Textebene ident.", "rev_note_original"},
                             Fall{0, "ERGEBNIS: 1 geänderte Stelle festgestellt.", "rev_note_final"}}) {
        fragen_.antworten = {Antwort{fall.knopf, false}};
        vergleichen(*f, scratch_ / "E");
        const QStringList z = zeilen(*f);
        EXPECT_TRUE(z.contains(QString::fromUtf8(fall.ergebnis))) << f->log->toPlainText().toStdString();
        EXPECT_TRUE(z.contains(QString::fromStdString(quarvel::tr(fall.hinweis, "de"))));
    }
    EXPECT_TRUE(mit_praefixen(fs::temp_directory_path()).empty());
}

// The graphics question is asked only for a PDF of two PDFs in the automatic mode; a stored
// choice is taken without asking.
TEST_F(Fensterlauf, TheGraphicsModeWithoutAQuestion) {
    auto f = fenster(datei("a.txt", ALT_TEXT), datei("b.txt", NEU_TEXT), true);
    const QString a = aus_pfad(scratch_ / "a.pdf"), b = aus_pfad(scratch_ / "b.pdf");
    struct Fall {
        const char* gespeichert;
        bool pdf;
        const char* erwartet;
    };
    for (const Fall& fall : {Fall{"annotated", true, "annotated"}, Fall{"redline", true, "redline"},
                             Fall{"irgendwas", false, "auto"}, Fall{"annotated", false, "annotated"}}) {
        settings_.setValue("graphics_pdf_mode", fall.gespeichert);
        EXPECT_EQ(f->vergleichsstart->_resolve_graphics_mode(a, b, fall.pdf), fall.erwartet) << fall.gespeichert;
    }
    // Automatic mode with a revised PDF that cannot be analysed: automatic, no question.
    settings_.setValue("graphics_pdf_mode", "auto");
    EXPECT_EQ(f->vergleichsstart->_resolve_graphics_mode(a, b, true), "auto");
    EXPECT_TRUE(fragen_.auswahlen.isEmpty());
}

// A check that takes long runs on a helper thread under the busy dialog, whose label follows the
// check's step (the tracked-changes test of two DOC files names the revised file once its turn has
// come); two DOCX files are looked into at once, without a dialog.
TEST_F(Fensterlauf, ALongCheckRunsUnderTheBusyDialog) {
    auto f = fenster(datei("a.txt", ALT_TEXT), datei("b.txt", NEU_TEXT), false);
    Vergleichsstart& s = *f->vergleichsstart;
    s.busy_verzoegerung_ms = 0;
    // The helper goes on only once the window thread has shown each step's label.
    std::atomic<int> stufe{0}, gesehen{-1};
    const auto warten = [&](int n) {
        while (gesehen < n) QThread::msleep(1);
    };
    s.mit_warten(
        [&] {
            warten(0);
            stufe = 1;
            warten(1);
        },
        [&] {
            gesehen = stufe.load();
            return QString::fromStdString(quarvel::tr(stufe ? "log_read_new" : "log_read_old", "de"));
        });
    EXPECT_EQ(s.busy_gezeigt, 1);
    EXPECT_EQ(s.busy_beschriftungen, (QStringList{QStringLiteral("Ursprungsdokument wird eingelesen ..."),
                                                  QStringLiteral("Vergleichsdokument wird eingelesen ...")}));
    EXPECT_THROW(s.mit_warten([] { throw quarvel::Error("kaputt"); }, [] { return QString(); }), quarvel::Error);
    const fs::path a = datei("a.docx", ""), b = datei("b.docx", "");
    const int vorher = s.busy_gezeigt;
    EXPECT_EQ(s._revisionen_mit_warten(aus_pfad(a), aus_pfad(b)), std::make_pair(false, false));
    EXPECT_EQ(s.busy_gezeigt, vorher);
}

// Pictures of the window during a run (progress) and after it (summary), when asked for.
TEST_F(Fensterlauf, Bilder) {
    const char* ziel = std::getenv("SEMVORA_BILDER");
    if (!ziel) SEMVORA_SKIP_ALLOWED() << "SEMVORA_BILDER is not set";
    const auto alt = quarvel::testing::corpus_path("pairs/txt-gpl-2-vs-gpl-3/a.txt");
    const auto neu = quarvel::testing::corpus_path("pairs/txt-gpl-2-vs-gpl-3/b.txt");
    if (!alt || !neu) GTEST_SKIP() << "the corpus (../shared) is not there";
    qApp->setStyleSheet(STYLESHEET());
    auto f = fenster(*alt, *neu, true);
    f->resize(920, 1000);
    f->show();
    const auto bild = [&](const char* name) {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        f->grab().save(QString::fromUtf8(ziel) + QLatin1Char('/') + QLatin1String(name));
        f->log->grab().save(QString::fromUtf8(ziel) + QLatin1String("/log_") + QLatin1String(name));
    };
    bool gezeigt = false;
    QObject::connect(f->progress, &QProgressBar::valueChanged, [&](int w) {
        if (w >= 50 && !gezeigt) {
            gezeigt = true;
            bild("lauf.png");
        }
    });
    vergleichen(*f, scratch_ / "GPL");
    bild("fertig.png");
}

// Two scans compared in the window with the PDF output: the window while the scans are read and
// at the end, and the image-anchored comparison it wrote (its first page as a picture), for a
// person to look at.
TEST_F(Fensterlauf, BilderZweierScans) {
    const char* ziel = std::getenv("SEMVORA_BILDER");
    if (!ziel) SEMVORA_SKIP_ALLOWED() << "SEMVORA_BILDER is not set";
    quarvel::testing::Scanseite alt = quarvel::testing::vertragsseite(1), neu = alt;
    neu.absaetze[3] = "(3) The buyer shall pay the purchase price within fourteen days of delivery. Payment shall be made "
                      "by bank transfer to the account designated by the seller.";
    neu.winkel = 0.4;
    quarvel::testing::scan_pdf(scratch_ / "Vertrag alt.pdf", {alt}, 300);
    quarvel::testing::scan_pdf(scratch_ / "Vertrag neu.pdf", {neu}, 300);
    qApp->setStyleSheet(STYLESHEET());
    auto f = fenster(scratch_ / "Vertrag alt.pdf", scratch_ / "Vertrag neu.pdf", true);
    f->resize(920, 1000);
    f->show();
    const auto bild = [&](const char* name) {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        f->grab().save(QString::fromUtf8(ziel) + QLatin1Char('/') + QLatin1String(name));
    };
    bool gezeigt = false;
    QObject::connect(f->progress, &QProgressBar::valueChanged, [&](int w) {
        if (w >= 88 && !gezeigt) {
            gezeigt = true;
            bild("scan_lauf.png");
        }
    });
    vergleichen(*f, scratch_ / "Scanvergleich");
    bild("scan_fertig.png");
    const fs::path pdf = scratch_ / "Scanvergleich.pdf";
    ASSERT_EQ(f->last_outputs, QStringList{aus_pfad(pdf)}) << f->log->toPlainText().toStdString();
    EXPECT_TRUE(zertifikat_gilt(pdf, scratch_ / "Vertrag alt.pdf", scratch_ / "Vertrag neu.pdf"));
    fs::copy_file(pdf, fs::path(ziel) / "Scanvergleich.pdf", fs::copy_options::overwrite_existing);
}

TEST(Zeichenstreng, TheSettingAsTextOrValue) {
    ScratchDir scratch;
    JsonSettings s{scratch.path() / "s.json"};
    const std::vector<std::pair<quarvel::Einstellungswert, bool>> faelle{
        {" YES ", true}, {"on", true}, {"y", false}, {0, false}, {1, true}, {true, true}, {"0", false}};
    for (const auto& [wert, erwartet] : faelle) {
        s.setValue("zeichen_streng", wert);
        EXPECT_EQ(_zeichen_streng(s), erwartet) << wert.dump();
    }
    s.remove("zeichen_streng");
    EXPECT_FALSE(_zeichen_streng(s));
}

}  // namespace

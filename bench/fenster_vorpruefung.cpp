// How long the window thread goes without processing its events while a comparison starts: the
// input check, the tracked-changes test and the analysis of a revised PDF of two long files,
// from the click until the worker starts. A timer on the window thread ticks every 5 ms; the
// longest gap between two ticks is the longest call the window thread made; on a loaded machine
// the wall-clock gap also holds the time the thread waited for a processor, so the window
// thread's own processor time within each gap is given too. Offscreen; the
// prompts are answered by script (save as, the original text of tracked changes, text
// comparison). Files: the corpus' two long PDFs (131 and 145, 89 and 89 pages) when ../shared is
// there, and a generated pair of 100-page Word files with tracked changes.
//
//   build/bench/bench_fenster_vorpruefung [corpus folder]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>

#include "quarvel/app/start.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/gui/hauptfenster.hpp"
#include "quarvel/gui/vergleichsstart.hpp"
#include "tests/reading/docx_paket.hpp"

namespace fs = std::filesystem;
using namespace quarvel::gui;

namespace {

qint64 thread_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

class Skript final : public Rueckfragen {
public:
    QString ziel;
    void melden(QWidget*, Art, const QString&, const QString& text) override {
        std::printf("  Meldung: %s\n", text.toStdString().c_str());
    }
    bool fragen(QWidget*, const QString&, const QString&) override { return false; }
    QString datei_waehlen(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList dateien_waehlen(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString ordner_waehlen(QWidget*, const QString&, const QString&) override { return {}; }
    QString speichern_unter(QWidget*, const QString&, const QString&, const QString&) override { return ziel; }
    // The original text of tracked changes; the text comparison of graphics-heavy PDFs.
    Antwort auswaehlen(QWidget*, const Auswahl&) override { return {1, false}; }
};

// About 40,000 words in 2,500 paragraphs; the revised file inserts a word in every 50th.
void word_paar(const fs::path& alt, const fs::path& neu) {
    quarvel::testing::DocxTeile a, n;
    for (int i = 0; i < 2500; ++i) {
        const std::string satz = "(" + std::to_string(i) + ") Der Auftragnehmer erbringt die vereinbarten Leistungen "
                                 "fristgerecht und nach den anerkannten Regeln der Technik";
        a.body += "<w:p><w:r><w:t xml:space=\"preserve\">" + satz + ".</w:t></w:r></w:p>";
        n.body += "<w:p><w:r><w:t xml:space=\"preserve\">" + satz + "</w:t></w:r>" +
                  (i % 50 == 0 ? "<w:ins w:id=\"" + std::to_string(i + 1) +
                                     "\" w:author=\"A\"><w:r><w:t xml:space=\"preserve\"> vollständig</w:t></w:r></w:ins>"
                               : std::string()) +
                  "<w:r><w:t>.</w:t></w:r></w:p>";
    }
    quarvel::testing::docx_schreiben(alt, a);
    quarvel::testing::docx_schreiben(neu, n);
}

void messen(const char* name, const fs::path& alt, const fs::path& neu, bool pdf, const fs::path& arbeit,
            bool mit_dialog = true) {
    quarvel::JsonSettings settings(arbeit / "settings.json");
    Skript skript;
    skript.ziel = QString::fromStdString((arbeit / "Ergebnis").string());
    MainWindow fenster(settings, &skript);
    fenster.zone_old->set_path(QString::fromStdString(alt.string()));
    fenster.zone_new->set_path(QString::fromStdString(neu.string()));
    (pdf ? fenster.rb_pdf : fenster.rb_docx)->setChecked(true);
    if (!mit_dialog) fenster.vergleichsstart->busy_verzoegerung_ms = 1 << 30;
    fenster.show();

    QElapsedTimer uhr, gesamt;
    qint64 laengste = 0;
    QTimer takt;
    takt.setInterval(5);
    qint64 wann = 0, cpu_laengste = 0, cpu = 0;
    QObject::connect(&takt, &QTimer::timeout, [&] {
        const qint64 luecke = uhr.restart();
        const qint64 jetzt = thread_ms();
        cpu_laengste = std::max(cpu_laengste, jetzt - cpu);
        cpu = jetzt;
        if (luecke > laengste) {
            laengste = luecke;
            wann = gesamt.elapsed();
        }
    });
    QEventLoop schleife;
    // The run itself is not measured here: it is cancelled as soon as its worker starts.
    QObject::connect(fenster.vergleichsstart, &Vergleichsstart::worker_erstellt, [&](QThread* t) {
        auto* w = qobject_cast<CompareWorker*>(t);
        std::printf("  %s%s: from the click to the worker %lld ms, longest window-thread call %lld ms wall clock "
                    "(ending at %lld ms), %lld ms of its own processor time; busy dialog %s\n",
                    name, mit_dialog ? "" : " (no busy dialog)", static_cast<long long>(gesamt.elapsed()),
                    static_cast<long long>(laengste), static_cast<long long>(wann), static_cast<long long>(cpu_laengste),
                    fenster.vergleichsstart->busy_gezeigt ? "shown" : "not shown");
        if (w) w->abbrechen();
    });
    QObject::connect(fenster.vergleichsstart, &Vergleichsstart::beendet, &schleife, &QEventLoop::quit);
    QTimer::singleShot(50, &fenster, [&] {
        gesamt.start();
        uhr.start();
        cpu = thread_ms();
        takt.start();
        fenster.btn_compare->click();
        if (!fenster.vergleichsstart->beschaeftigt()) schleife.quit();
    });
    schleife.exec();
}

// The pair count the compare button shows for two folders: two folders of 20 Word files whose names
// do not match, so the pairing reads them. The window thread's share (dropping the second folder)
// and the time until the count is on the button.
void ordnerpaare(const fs::path& arbeit) {
    for (const char* seite : {"alt", "neu"}) {
        fs::create_directories(arbeit / seite);
        for (int i = 0; i < 20; ++i) {
            quarvel::testing::DocxTeile t;
            for (int k = 0; k < 200; ++k)
                t.body += "<w:p><w:r><w:t xml:space=\"preserve\">Vertrag " + std::to_string(i) + " Absatz " +
                          std::to_string(k) + (seite[0] == 'a' ? " alt" : " neu") +
                          " mit den Pflichten der Parteien und den Fristen</w:t></w:r></w:p>";
            quarvel::testing::docx_schreiben(
                arbeit / seite / (std::string(seite[0] == 'a' ? "Entwurf " : "Fassung ") + std::to_string(i * 7 % 20) + ".docx"), t);
        }
    }
    quarvel::JsonSettings settings(arbeit / "settings.json");
    Skript skript;
    MainWindow fenster(settings, &skript);
    fenster.zone_old->set_path(QString::fromStdString((arbeit / "alt").string()));
    QElapsedTimer uhr;
    uhr.start();
    const qint64 cpu = thread_ms();
    fenster.zone_new->set_path(QString::fromStdString((arbeit / "neu").string()));
    const qint64 fallen = uhr.elapsed(), fallen_cpu = thread_ms() - cpu;
    while (!fenster.btn_compare->isEnabled() && uhr.elapsed() < 60000) {
        QApplication::processEvents();
        QThread::msleep(2);
    }
    std::printf("  two folders of 20 Word files (200 paragraphs each): dropping the second folder %lld ms, %lld ms of the window "
                "thread's processor time; button \"%s\" after %lld ms\n",
                static_cast<long long>(fallen), static_cast<long long>(fallen_cpu),
                fenster.btn_compare->text().toStdString().c_str(), static_cast<long long>(uhr.elapsed()));
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    quarvel::dienste_anbinden();
    const fs::path arbeit = fs::temp_directory_path() / ("fenster_vorpruefung_" + std::to_string(::getpid()));
    fs::create_directories(arbeit);
    word_paar(arbeit / "alt.docx", arbeit / "neu.docx");
    messen("Word, 2 x 100 pages with tracked changes", arbeit / "alt.docx", arbeit / "neu.docx", false, arbeit);
    const fs::path korpus = argc > 1 ? fs::path(argv[1]) : fs::path("../shared/corpus");
    for (const char* paar : {"pdf-riscv-unprivileged-spec-2.1-vs-2.2", "pdf-riscv-privileged-spec-1.9-vs-1.9.1"}) {
        const fs::path a = korpus / "pairs" / paar / "a.pdf", b = korpus / "pairs" / paar / "b.pdf";
        if (!fs::exists(a) || !fs::exists(b)) {
            std::printf("  %s: not there (give the corpus folder)\n", paar);
            continue;
        }
        messen(paar, a, b, true, arbeit);
        messen(paar, a, b, true, arbeit, false);
    }
    ordnerpaare(arbeit);
    fs::remove_all(arbeit);
    return 0;
}

/*
 * Carries the window process from first preparation to the event loop. run calls _run_inner and
 * turns an escaping std::exception into a call of _report_startup_error and exit code 1. Within
 * _run_inner the steps the window can do without go through waehrend, which notes a failure and
 * lets the start continue, while a missing display ends it. The display check must precede the
 * QApplication, and the application must exist before the main window is built, filled, sized and
 * shown.
 */
#include "quarvel/gui/fensterstart.hpp"
#include "quarvel/gui/fenstergroesse.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <stdexcept>

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QScreen>
#include <QScrollArea>
#include <QPushButton>
#include <QTimer>

#include "quarvel/base/error.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/gui/aussehen.hpp"
#include "quarvel/gui/hauptfenster.hpp"
#include "quarvel/gui/hintergrund.hpp"
#include "quarvel/plattform/plattform.hpp"

namespace fs = std::filesystem;

namespace quarvel::gui {

namespace {

// Seconds and fraction come from one reading of the clock, so they belong together. The fraction
// is left out when it is zero; 4200 microseconds are padded to ".004200".
std::string jetzt_iso() {
    const auto jetzt = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(jetzt);
    const auto mikro =
        std::chrono::duration_cast<std::chrono::microseconds>(jetzt.time_since_epoch()).count() % 1000000;
    std::tm lokal{};
    localtime_r(&t, &lokal);
    char puffer[64];
    std::strftime(puffer, sizeof puffer, "%Y-%m-%dT%H:%M:%S", &lokal);
    std::string text = puffer;
    if (mikro != 0) {
        char rest[16];
        std::snprintf(rest, sizeof rest, ".%06lld", static_cast<long long>(mikro));
        text += rest;
    }
    return text;
}

// An unset and an empty variable both come back as an empty string, so callers test empty() alone.
std::string umgebung(const char* name) {
    const char* wert = std::getenv(name);
    return wert ? std::string(wert) : std::string();
}

// The window needs a display; without one the toolkit would abort the process.
void anzeige_pruefen() {
    // A set QT_QPA_PLATFORM is enough, because it can select a platform such as offscreen that
    // needs no display.
    if (!umgebung("QT_QPA_PLATFORM").empty() || !umgebung("DISPLAY").empty() || !umgebung("WAYLAND_DISPLAY").empty())
        return;
    throw std::runtime_error("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
}

// Catches std::exception alone; anything else thrown by the step passes through.
void waehrend(const char* ort, const auto& schritt) {
    try {
        schritt();
    } catch (const std::exception&) {
        stille_ausnahme(ort);
    }
}

// The last n characters of UTF-8 text (never a part of one).
std::string letzte_zeichen(const std::string& text, std::size_t n) {
    // Steps back one lead byte per character and skips continuation bytes (10xxxxxx). For "aé" and
    // n = 1 it starts at 3, passes the second byte of "é" at 2 and stops at 1, which yields "é".
    // An n beyond the length yields the whole text.
    std::size_t anfang = text.size();
    for (std::size_t gezaehlt = 0; anfang > 0 && gezaehlt < n; ++gezaehlt) {
        --anfang;
        while (anfang > 0 && (static_cast<unsigned char>(text[anfang]) & 0xC0) == 0x80) --anfang;
    }
    return text.substr(anfang);
}

int _run_inner(const std::optional<std::pair<std::string, std::string>>& vorbelegung, bool sofort) {
    // Windows marks a running window process and groups its task-bar button; elsewhere the
    // platform does nothing. A second window process starts all the same.
    waehrend("gui._run_inner:4671", [] { quarvel::system().benannten_mutex_halten(std::string(LAUF_MUTEX)); });
    waehrend("gui._run_inner:4681", [] { quarvel::system().anwendungs_id_setzen(std::string(ANWENDUNGS_ID)); });
    anzeige_pruefen();
    waehrend("gui._run_inner:4688", [] { warn_if_incomplete(); });
    waehrend("gui._run_inner:4697", [] { bereinige_beim_start(); });
    // QApplication keeps references to argc and argv for as long as it lives, hence static
    // storage.
    static int argc = 1;
    static char name[] = "semvora";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    app.setStyleSheet(STYLESHEET());
    waehrend("gui._run_inner:4704", [&] {
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { bereinige_beim_ende(); });
    });
    waehrend("gui._run_inner:4710", [] {
        const QString icon = aus_pfad(asset_path(LOGO_ICO));
        if (QFileInfo::exists(icon)) QApplication::setWindowIcon(QIcon(icon));
    });
    // Declared after app and so destroyed before it; widgets must not outlive the application.
    MainWindow fenster(shared_settings());
    _start_background_tasks(fenster);
    waehrend("gui._run_inner:4724", [&] {
        if (!vorbelegung) return;
        if (!vorbelegung->first.empty()) fenster.zone_old->set_path(QString::fromStdString(vorbelegung->first));
        if (!vorbelegung->second.empty()) fenster.zone_new->set_path(QString::fromStdString(vorbelegung->second));
    });
    try {
        auto* scroll = qobject_cast<QScrollArea*>(fenster.centralWidget());
        QScreen* bildschirm = QGuiApplication::primaryScreen();
        // This exception stays within the block: the catch below answers it with the fixed size of
        // 920 x 700.
        if (!scroll || !scroll->widget() || !bildschirm) throw std::runtime_error("no screen");
        const QRect frei = bildschirm->availableGeometry();
        // The content's own hint is used, since a scroll area caps the hint it reports for itself.
        fenster.resize(fenstergroesse(frei, scroll->widget()->sizeHint().height(), fenster.minimumSize()));
        QRect rahmen = fenster.frameGeometry();
        rahmen.moveCenter(frei.center());
        fenster.move(rahmen.topLeft());
    } catch (const std::exception&) {
        fenster.resize(920, 700);
    }
    fenster.show();
    waehrend("gui._run_inner:4753", [&] { fenster.an_bildschirm_anpassen(); });
    waehrend("gui._run_inner:4762", [&] {
        // The window is the timer's context, so a window destroyed within the 250 ms cancels the
        // click.
        if (sofort && !fenster.zone_old->path().isEmpty() && !fenster.zone_new->path().isEmpty())
            QTimer::singleShot(250, &fenster, [&fenster] { fenster.btn_compare->click(); });
    });
    return app.exec();
}

}  // namespace

// With 1366 x 728 available and content 900 high, the width is min(920, 1342) = 920 and the height
// min(948, 664) = 664. The minimum is applied last and wins over a screen that is too small.
QSize fenstergroesse(const QRect& verfuegbar, int inhaltshoehe, const QSize& minimum) {
    const int breite = std::min(920, verfuegbar.width() - 24);
    const int hoehe = std::min(inhaltshoehe + 48, verfuegbar.height() - 64);
    return {std::max(breite, minimum.width()), std::max(hoehe, minimum.height())};
}

fs::path startfehler_datei() {
    std::string basis = umgebung("APPDATA");
    if (basis.empty()) basis = umgebung("HOME");
    fs::path ordner = fs::path(basis);
    if (!COMPANY.empty()) ordner /= std::string(COMPANY);
    return ordner / "Semvora-Fehlerprotokoll.txt";
}

std::string _report_startup_error(const std::string& text) noexcept {
    std::string bericht;
    // Writing the file and showing the message are separate attempts, so an unwritable folder does
    // not suppress the message. If the masking itself fails, bericht stays empty and the heading
    // alone is shown.
    try {
        bericht = verdecken(text);
        const fs::path datei = startfehler_datei();
        fs::create_directories(datei.parent_path());
        std::ofstream aus(datei, std::ios::app | std::ios::binary);
        aus << "\n--- " << jetzt_iso() << " ---\n" << bericht;
        // A stream reports a failed open or write through its state, not by throwing; flushing
        // here brings the failure out before the stream is closed.
        if (!aus.flush()) throw std::runtime_error("cannot write the start-up error file");
    } catch (...) {
        stille_ausnahme("gui._report_startup_error:4639");
    }
    try {
        const std::string meldung = "Semvora konnte nicht gestartet werden.\n\n" + letzte_zeichen(bericht, 1500);
        bool gezeigt = false;
        try {
            gezeigt = quarvel::system().fehlermeldung_zeigen("Semvora", meldung);
        } catch (...) {
        }
        if (!gezeigt) {
            std::fprintf(stdout, "%s\n", meldung.c_str());
            std::fflush(stdout);
        }
        return meldung;
    } catch (...) {
        return {};
    }
}

int run(const std::optional<std::pair<std::string, std::string>>& vorbelegung, bool sofort) {
    try {
        return _run_inner(vorbelegung, sofort);
    } catch (const std::exception& fehler) {
        _report_startup_error(std::string(fehler.what()));
        return 1;
    }
}

}  // namespace quarvel::gui

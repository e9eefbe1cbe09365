// The start-up housekeeping of a window: one background thread makes sure the Explorer verbs
// exist, looks for file associations pointing at the program or at a vanished package, for other
// installed editions, creates the first-run shortcuts and checks for an update. Each step is
// guarded on its own and reports only through queued signals; the window thread then asks at most
// one question per finding, remembers a declined answer as the record of its findings (asked again
// only when the findings change) and carries out what was accepted. Package removals, the
// download and the manual update check run on a worker thread under a progress dialog, so the
// window keeps painting.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QStringList>
#include <QThread>
#include <QVariantList>
#include <QVariantMap>

#include "quarvel/desktop/dienste.hpp"

namespace quarvel {
class JsonSettings;
}

namespace quarvel::gui {

class MainWindow;

class _BackgroundTasks : public QThread {
    Q_OBJECT
public:
    _BackgroundTasks(std::string current_version, JsonSettings& settings, std::string lang, desktop::Dienste dienste,
                     QObject* eltern = nullptr);

signals:
    // The manifest as JSON text.
    void update_available(const QString& manifest);
    void standardzuordnung_gefunden();
    // foreign: maps with "name", "version", "vollname"; classic: paths.
    void mehrfach_gefunden(const QVariantList& foreign, const QStringList& classic);
    // shortcut point -> result word
    void einrichtung_erledigt(const QVariantMap& result);

protected:
    void run() override;

private:
    std::string current_version_;
    JsonSettings& settings_;
    std::string lang_;
    desktop::Dienste dienste_;
};

// Creates, connects and starts the window's background thread (kept in fenster._bg).
void _start_background_tasks(MainWindow& fenster);

void _standardzuordnung_pruefen(MainWindow& fenster);
void _verwaiste_zuordnung_pruefen(MainWindow& fenster);
bool _zuordnung_aufheben(MainWindow& fenster, const std::vector<std::string>& endungen);
void _on_einrichtung_erledigt(MainWindow& fenster, const QVariantMap& result);
void _on_mehrfach_gefunden(MainWindow& fenster, const QVariantList& foreign, const QStringList& classic);
void _on_update_available_start(MainWindow& fenster, const desktop::Manifest& manifest);
void _on_update_available(MainWindow& fenster, const desktop::Manifest& manifest, bool beim_start = false);
void _download_and_install(MainWindow& fenster, const desktop::Manifest& manifest);
void _check_update_now(MainWindow& fenster);

// Runs the work on a thread of its own while a progress dialog titled `titel` shows and the
// window thread keeps handling events; returns when the work is done, passing its failure on.
void im_hintergrund(MainWindow& fenster, const QString& titel, const std::function<void()>& arbeit);

}  // namespace quarvel::gui

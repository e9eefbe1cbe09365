// Starting a comparison from the window and showing its end: the dispatch by kind of run, the
// input check, the mixed-kind note, options, output name, the tracked-changes and graphics
// questions, then the worker with its progress, and the summary, failure or cancellation. The
// checks that may take long run on a helper thread while the window keeps painting, under a
// busy dialog shown after 400 ms. From the first click until the run has ended (or a dialog was
// cancelled) the compare button and the drops are off, so no second worker can start.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "quarvel/gui/stapelarbeit.hpp"
#include "quarvel/gui/vergleichsarbeit.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/reports/pdf_analyse.hpp"

namespace quarvel::gui {

class MainWindow;

class Vergleichsstart : public QObject {
    Q_OBJECT
public:
    explicit Vergleichsstart(MainWindow& fenster);

    void _start();
    void _start_einzel();
    // A batch over the two folder fields; with kette, a chain of the fields' versions instead.
    void _start_stapel(bool kette = false);
    void _start_kette();
    void _abbrechen();

    // Tracked changes in the original and the revised file (a failing test counts as none).
    std::pair<bool, bool> _revisionen_mit_warten(const QString& alt, const QString& neu);
    // The analysis of the revised PDF, or nothing.
    std::optional<reports::PdfAnalyse> _analyse_mit_warten(const QString& neu);
    // "auto", "annotated" or "redline".
    std::string _resolve_graphics_mode(const QString& alt, const QString& neu, bool make_pdf);

    // Sets the bar (a value from 0) and adds the text as a log line (a text that is not empty).
    void _on_progress(int wert, const QString& text);
    void _on_done(const std::shared_ptr<const Fensterausgang>& ausgang);
    void _on_stapel_done(const std::shared_ptr<const Stapelausgang>& ausgang);
    void _on_historie_done(const std::shared_ptr<const Historienausgang>& ausgang);
    void _on_failed(const QString& text);
    void _on_abgebrochen();

    // Runs arbeit on a helper thread while the window thread processes its events every 30 ms;
    // the busy dialog shows beschriftung() after busy_verzoegerung_ms. Passes on the failure.
    void mit_warten(const std::function<void()>& arbeit, const std::function<QString()>& beschriftung);

    // Starting (dialogs and checks) or running.
    bool beschaeftigt() const { return startet_ || worker_ != nullptr; }
    // The running worker: a single comparison's, a batch's or a chain's.
    QThread* worker() const { return worker_; }

    // When the busy dialog appears; tests shorten it.
    int busy_verzoegerung_ms = 400;
    // How often a busy dialog was shown and the labels it showed, and how many workers were started.
    int busy_gezeigt = 0;
    QStringList busy_beschriftungen;
    int gestartet = 0;
    // What the done handler does with the output to open (the system's default program);
    // tests replace it.
    std::function<void(const QString&)> oeffnen;

signals:
    // A worker was made and is about to start (a CompareWorker, StapelWorker or HistorieWorker).
    void worker_erstellt(QThread* worker);
    // A run has ended, whatever way.
    void beendet();

private:
    void sperren(bool an);
    void ende();
    void abschluss(const std::vector<Pfad>& ausgaben, const QString& satz);
    // The options, outputs, author, language and detail the window's fields give every run.
    Fensterauftrag vorlage();
    // The run's target folder from the folder dialog; empty when cancelled.
    QString zielordner_fragen();
    // Clears the window for a run and starts the worker with its stop request.
    template <class W>
    void starten(W* worker, void (Vergleichsstart::*fertig)(const std::shared_ptr<const typename W::Ausgang>&));

    MainWindow& f_;
    bool startet_ = false;
    QThread* worker_ = nullptr;
    std::string revision_mode_ = "final";
    bool has_revisions_ = false;
};

// Whether equivalent characters (quotation marks, dashes, no-break spaces ...) count as
// different: the setting "zeichen_streng" as text "1", "true", "ja", "yes", "on" (trimmed, any
// case), or a true non-text value.
bool _zeichen_streng(const JsonSettings& settings);

}  // namespace quarvel::gui

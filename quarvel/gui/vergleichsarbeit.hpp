// The worker of one comparison started from the window: a thread that hands the window's run
// record to the program's one road of a run (fensterweg.hpp) and reports its progress, its result
// and its end through queued signals: exactly one of finished_ok, failed and abgebrochen per run,
// on every path.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <string>

#include <QMetaType>
#include <QString>
#include <QThread>

#include "quarvel/gui/fensterweg.hpp"

namespace quarvel::gui {

class CompareWorker : public QThread {
    Q_OBJECT
public:
    using Ausgang = Fensterausgang;
    explicit CompareWorker(Fensterauftrag auftrag, QObject* eltern = nullptr);

    const Fensterauftrag& auftrag() const { return auftrag_; }

    // The whole comparison; the thread's body, or called directly on another worker's thread.
    void run() override;
    // Asks the run to stop at its next report; callable from any thread.
    void abbrechen();
    bool _abgebrochen() const;

signals:
    void progress(int wert, const QString& text);
    void finished_ok(std::shared_ptr<const quarvel::gui::Fensterausgang> ausgang);
    void failed(const QString& text);
    void abgebrochen();

private:
    void _melde(int wert, const std::string& text);

    Fensterauftrag auftrag_;
    std::atomic<bool> abbruch_{false};
};

// The failure as the window's log shows it: its sentence, in the run's language where it can say
// itself in one (a failure without a sentence is named as unexpected).
std::string _fehlerbericht(std::exception& e, const std::string& lang);

}  // namespace quarvel::gui

Q_DECLARE_METATYPE(std::shared_ptr<const quarvel::gui::Fensterausgang>)

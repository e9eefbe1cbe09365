// The workers of the window's runs over several files, each a thread with the signals of the
// single comparison's worker (exactly one of finished_ok, failed and abgebrochen per run).
//
// StapelWorker runs a confirmed pairing through the batch runner of quarvel/batch: every pair is
// a complete single comparison by a CompareWorker whose run is called directly on the batch's
// thread, so its result equals the same comparison run alone; its progress is scaled into the
// pair's share of the bar, without the pair's own closing line. A failed pair is a line and a red
// overview row, and the run goes on; a cancel stops the current pair and writes no overview
// (earlier reports stay). A report with an empty text moves the bar only; the sentence that the
// run is done comes with its end (the window writes it above the written paths).
//
// HistorieWorker checks a confirmed chain's versions, builds and analyses its history (quarvel/
// batch) and writes the history PDF through the writer the start-up fills in (fensterweg.hpp).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QMetaType>
#include <QString>
#include <QThread>

#include "quarvel/batch/stapel_lauf.hpp"
#include "quarvel/gui/fensterweg.hpp"

namespace quarvel::gui {

class CompareWorker;

// What a batch run was asked and what it found.
struct Stapellauf {
    batch::Paarung paarung;  // the confirmed pairs, both lists without partner, the content register
    // The options, output choices, author, language and detail of every pair.
    Fensterauftrag vorlage;
    Pfad ziel_dir;
    Pfad ordner_alt;
    Pfad ordner_neu;
};
struct Stapelausgang {
    std::vector<batch::StapelEintrag> eintraege;
    std::vector<Pfad> ausgaben;  // the overview
};

class StapelWorker : public QThread {
    Q_OBJECT
public:
    using Ausgang = Stapelausgang;
    explicit StapelWorker(Stapellauf lauf, QObject* eltern = nullptr);

    void run() override;
    // Stops the run before the next pair and the current pair at its next report; any thread.
    void abbrechen();

    // "Semvora {0} vs {1}" (batch::stapel_basisname), numbered " (2)", " (3)" ... until no report
    // of it is in the folder: neither with ".docx", ".pdf" or ".xlsx" nor as the Word report of
    // the language ("_" and suffix_tracked, ".docx"). The window's road replaces a file of its
    // target name, so this is what keeps one pair from overwriting another's report.
    static std::string _basisname(const Pfad& alt, const Pfad& neu, const Pfad& ordner, const std::string& lang);

signals:
    void progress(int wert, const QString& text);
    void finished_ok(std::shared_ptr<const quarvel::gui::Stapelausgang> ausgang);
    void failed(const QString& text);
    void abgebrochen();

private:
    bool _abgebrochen() const;
    batch::Paarausgang _paar(const batch::Paarauftrag& paar, int basis, int anzahl);

    Stapellauf lauf_;
    std::atomic<bool> abbruch_{false};
    std::mutex paar_sperre_;
    CompareWorker* paar_worker_ = nullptr;
};

struct Historienlauf {
    std::vector<batch::Fassung> fassungen;  // in the confirmed order
    engine::CompareOptions optionen;
    Pfad ziel;
    std::string author;
    std::string lang = "de";
};
struct Historienausgang {
    batch::Geschichte geschichte;
    std::vector<Pfad> ausgaben;  // the history PDF
};

class HistorieWorker : public QThread {
    Q_OBJECT
public:
    using Ausgang = Historienausgang;
    explicit HistorieWorker(Historienlauf lauf, QObject* eltern = nullptr);

    void run() override;
    // Looked at before each version is read or merged and once the history is built; any thread.
    void abbrechen();

signals:
    void progress(int wert, const QString& text);
    void finished_ok(std::shared_ptr<const quarvel::gui::Historienausgang> ausgang);
    void failed(const QString& text);
    void abgebrochen();

private:
    Historienlauf lauf_;
    std::atomic<bool> abbruch_{false};
};

}  // namespace quarvel::gui

Q_DECLARE_METATYPE(std::shared_ptr<const quarvel::gui::Stapelausgang>)
Q_DECLARE_METATYPE(std::shared_ptr<const quarvel::gui::Historienausgang>)

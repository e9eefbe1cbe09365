/*
 * Runs a batch of comparisons or a version chain on a worker thread and reports by signals. For a
 * batch, run() hands callbacks to the batch runner: one checks for a cancel and sets the bar's
 * base value, and _paar then adds the pair's own progress to that base. For a chain, run() plans
 * the versions, builds the history and passes it to the registered writer. Cancelling sets an
 * atomic flag which the callbacks turn into an exception, and the handlers at the end of run()
 * translate exceptions into the closing signal.
 */
#include "quarvel/gui/stapelarbeit.hpp"

#include <algorithm>
#include <system_error>

#include "quarvel/base/error.hpp"
#include "quarvel/batch/stapel_uebersicht.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/gui/vergleichsarbeit.hpp"

namespace fs = std::filesystem;

namespace quarvel::gui {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

std::string name_von(const Pfad& p) { return p.filename().string(); }

// The error_code overload of exists reports a failed query through ec instead of throwing, so a
// name check cannot end a pair with a file system exception.
bool vorhanden(const Pfad& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// The last line of a failure report, trimmed.
std::string letzte_zeile(const QString& bericht) {
    // The report is trimmed before the split, because a trailing line break would otherwise make
    // the last line empty: "A\nB\n" gives "B".
    const QStringList zeilen = bericht.trimmed().split(QLatin1Char('\n'));
    return zeilen.isEmpty() ? std::string() : zeilen.back().trimmed().toStdString();
}

// Queued connections need these payload types registered before a signal crosses threads, so both
// worker constructors call this. The initialiser of the static runs once, however many workers are
// built.
void registrieren() {
    static const int registriert = [] {
        qRegisterMetaType<std::shared_ptr<const Stapelausgang>>();
        qRegisterMetaType<std::shared_ptr<const Historienausgang>>();
        return 0;
    }();
    (void)registriert;
}

}  // namespace

// ---- the batch ----------------------------------------------------------------------------------

StapelWorker::StapelWorker(Stapellauf lauf, QObject* eltern) : QThread(eltern), lauf_(std::move(lauf)) { registrieren(); }

// Tries the plain base name first and then counts up from 2 until none of the four possible report
// names exists. If the folder holds "X.pdf" and "X (2).docx", the result is "X (3)". Nothing is
// created here, so the name is only taken once the pair has written its report.
std::string StapelWorker::_basisname(const Pfad& alt, const Pfad& neu, const Pfad& ordner, const std::string& lang) {
    const std::string basis = batch::stapel_basisname(alt, neu);
    const std::string word = "_" + quarvel::tr("suffix_tracked", lang) + ".docx";
    const auto belegt = [&](const std::string& name) {
        for (const char* ext : {".docx", ".pdf", ".xlsx"})
            if (vorhanden(ordner / fs::u8path(name + ext))) return true;
        return vorhanden(ordner / fs::u8path(name + word));
    };
    std::string name = basis;
    for (int n = 2; belegt(name); ++n) name = basis + " (" + std::to_string(n) + ")";
    return name;
}

void StapelWorker::abbrechen() {
    // The flag is set first and does not depend on the steps below. Qt ignores requestInterruption
    // on a thread that is not running, so the flag is what keeps a cancel made before the start.
    abbruch_ = true;
    try {
        requestInterruption();
    } catch (...) {
        stille_ausnahme("gui.abbrechen:1883");
    }
    try {
        // paar_worker_ points to a local object of _paar, which takes the same lock to clear the
        // pointer after the pair's run. Holding it here keeps that object alive during the call.
        std::lock_guard<std::mutex> halten(paar_sperre_);
        if (paar_worker_) paar_worker_->abbrechen();
    } catch (...) {
        stille_ausnahme("gui.abbrechen:1891");
    }
}

bool StapelWorker::_abgebrochen() const { return abbruch_ || isInterruptionRequested(); }

// One pair by a worker of its own, run here; its signals reach this thread's handlers at once.
batch::Paarausgang StapelWorker::_paar(const batch::Paarauftrag& paar, int basis, int anzahl) {
    // Each pair works on its own copy of the template. Paths and base name come from the pair, and
    // the two settings fixed below apply to every pair whatever the template says.
    Fensterauftrag a = lauf_.vorlage;
    a.alt = paar.alt;
    a.neu = paar.neu;
    a.ordner = paar.ordner;
    a.basis = _basisname(paar.alt, paar.neu, paar.ordner, a.lang);
    a.aenderungen_verwerfen = false;
    a.grafik = "auto";
    CompareWorker w(std::move(a));
    std::shared_ptr<const Fensterausgang> ausgang;
    QString fehler;
    bool abgebrochen = false;
    // The pair's own end (its 100 and closing sentence) is not the batch's: the next pair's line
    // or the overview follows, and the batch closes its log itself. The road's support lines of a
    // single run ("· ", which roads were taken or passed) are left out of a batch's log.
    connect(
        &w, &CompareWorker::progress, &w,
        [this, basis, anzahl](int wert, const QString& text) {
            // A negative value marks a log line, which is indented under its pair. Other values
            // are scaled into the pair's share: with basis 25 and 4 pairs, a value of 40 becomes
            // 25 + 10 = 35.
            if (wert < 0) {
                if (!text.startsWith(QStringLiteral("· "))) emit progress(-1, QStringLiteral("   ") + text);
            } else if (wert < 100) {
                emit progress(static_cast<int>(basis + static_cast<double>(wert) / anzahl), text);
            }
        },
        Qt::DirectConnection);
    // Direct connections fill the locals while w.run() is still executing. Queued ones would wait
    // for an event loop that this thread does not run, and the checks after the run would find
    // nothing.
    connect(
        &w, &CompareWorker::finished_ok, &w, [&](std::shared_ptr<const Fensterausgang> fertig) { ausgang = std::move(fertig); },
        Qt::DirectConnection);
    connect(&w, &CompareWorker::failed, &w, [&](const QString& text) { fehler = text; }, Qt::DirectConnection);
    connect(&w, &CompareWorker::abgebrochen, &w, [&] { abgebrochen = true; }, Qt::DirectConnection);
    {
        // The pointer is published before the flag is read, while abbrechen() sets the flag before
        // it looks at the pointer. Whichever thread comes first, one of the two sees the other, so
        // no cancel is lost between them.
        std::lock_guard<std::mutex> halten(paar_sperre_);
        paar_worker_ = &w;
    }
    // A cancel between the check before the pair and this point reaches the pair now.
    if (_abgebrochen()) w.abbrechen();
    w.run();
    {
        std::lock_guard<std::mutex> halten(paar_sperre_);
        paar_worker_ = nullptr;
    }
    // A cancel is tested first, since a cancelled pair has no result either and would otherwise
    // count as a failed one.
    if (abgebrochen) throw VergleichAbgebrochen();
    if (!ausgang) throw batch::Paarbefund(letzte_zeile(fehler));
    batch::Paarausgang aus;
    aus.result = ausgang->ergebnis;
    if (!ausgang->ausgaben.empty()) aus.bericht = ausgang->ausgaben.front();
    return aus;
}

void StapelWorker::run() {
    const std::string& lang = lauf_.vorlage.lang;
    // At least 1, because n is a divisor below and the pairing may be empty.
    const int n = std::max<int>(1, static_cast<int>(lauf_.paarung.paare.size()));
    try {
        const Pfad berichte = batch::berichtordner_anlegen(lauf_.ziel_dir, lang);
        // Shared by the two callbacks: the one that announces a pair sets it, and the one that
        // runs the pair passes it to _paar.
        int basis = 0;
        const std::vector<batch::StapelEintrag> eintraege = batch::stapel_fahren(
            {.paarung = lauf_.paarung, .berichtordner = berichte, .format = lauf_.vorlage.pdf ? "pdf" : "docx", .lang = lang},
            [&](const batch::Paarauftrag& p) { return _paar(p, basis, n); },
            [&](int nummer, int anzahl, const Pfad& neu) {
                // Throwing is how a cancel leaves the batch runner from inside a callback; it also
                // skips the overview below.
                if (_abgebrochen()) throw VergleichAbgebrochen();
                // Multiplied before the integer division to keep the fraction: pair 2 of 3 starts
                // at 100 / 3 = 33, whereas 1 / 3 * 100 would be 0.
                basis = (nummer - 1) * 100 / n;
                emit progress(basis, q(quarvel::tr("stapel_log_paar", lang, {{"i", nummer}, {"n", anzahl}, {"name", name_von(neu)}})));
            },
            [&](const batch::StapelEintrag& e) {
                if (!e.befund.empty())
                    emit progress(-1, q(quarvel::tr("stapel_log_fehler", lang, {{"name", name_von(e.neu)}, {"grund", e.befund}})));
            });
        // The sentence that the pairs are compared and the overview made follows the overview.
        emit progress(97, QString());
        auto ausgang = std::make_shared<Stapelausgang>();
        // Files without a partner on either side are handed over too, so the overview gets the
        // whole pairing and not only the compared pairs.
        ausgang->ausgaben.push_back(batch::stapel_uebersicht_ablegen(lauf_.ziel_dir, eintraege, lang, lauf_.paarung.nur_alt,
                                                                     lauf_.paarung.nur_neu, lauf_.ordner_alt.string(),
                                                                     lauf_.ordner_neu.string()));
        ausgang->eintraege = eintraege;
        emit progress(100, q(quarvel::tr("log_done", lang)));
        emit finished_ok(std::move(ausgang));
    } catch (const VergleichAbgebrochen&) {
        // The handlers for both cancel exceptions stand before the general ones, as the first
        // matching handler wins and a cancel must not be reported as a failure.
        emit abgebrochen();
    } catch (const engine::CompareAbgebrochen&) {
        emit abgebrochen();
    } catch (std::exception& e) {
        emit failed(q(_fehlerbericht(e, lang)));
    } catch (...) {
        emit failed(QStringLiteral("Exception: unbekannter Fehler"));
    }
}

// ---- the chain ----------------------------------------------------------------------------------

HistorieWorker::HistorieWorker(Historienlauf lauf, QObject* eltern) : QThread(eltern), lauf_(std::move(lauf)) { registrieren(); }

// run() tests only abbruch_, so a cancel takes effect at the next of its checks.
void HistorieWorker::abbrechen() {
    abbruch_ = true;
    try {
        requestInterruption();
    } catch (...) {
        stille_ausnahme("gui.abbrechen:1780");
    }
}

void HistorieWorker::run() {
    const std::string& lang = lauf_.lang;
    try {
        const batch::Kettenplan plan = batch::kette_planen(lauf_.fassungen, lang);
        // Rejected versions do not stop the run; their reasons are logged and the chain goes on
        // with those that remain.
        for (const std::string& grund : plan.abgelehnt) emit progress(-1, q("· " + grund));
        // Counted after the rejections: three chosen versions of which two were rejected leave
        // one, and a history needs at least two. The return keeps this failure the only closing
        // signal.
        if (plan.fassungen.size() < 2) {
            emit failed(q(quarvel::tr("kette_zu_wenige", lang)));
            return;
        }
        // A doubt about the order is only logged; the confirmed order is kept.
        for (const batch::Zweifel& z : plan.zweifel)
            emit progress(-1, q("· " + quarvel::tr("kette_reihenfolge_zweifel", lang,
                                                   {{"stelle", static_cast<long long>(z.stelle)},
                                                    {"datei", z.datei},
                                                    {"aehnlich", z.aehnlich}})));
        const int gesamt = std::max<int>(1, static_cast<int>(plan.fassungen.size()));
        const batch::Kettenbau bau =
            batch::kette_bauen(plan, lauf_.optionen, [&](int nummer, int anzahl, const std::string& name) {
                if (abbruch_) throw VergleichAbgebrochen();
                // Building the chain fills the first 80 percent: with 4 versions, number 3 moves
                // the bar to 3 * 80 / 4 = 60.
                emit progress(nummer * 80 / gesamt,
                              q(quarvel::tr("hist_log_lesen", lang, {{"n", nummer}, {"g", anzahl}, {"name", name}})));
            });
        // Catches a cancel that arrived after the last callback, before the writer is fetched.
        // Beyond this point the flag is not read again, so the writing runs to its end.
        if (abbruch_) {
            emit abgebrochen();
            return;
        }
        // The sentence that the history is made follows the history.
        emit progress(85, QString());
        const Historienweg weg = historienweg_holen();
        // Without a registered writer the run ends through the handler below as an ordinary
        // failure with a translated text.
        if (!weg) throw Error(quarvel::tr("weg_fehlt_befehl", lang, {{"b", "kette"}}));
        auto ausgang = std::make_shared<Historienausgang>();
        ausgang->ausgaben.push_back(weg({.geschichte = bau.geschichte,
                                         .angaben = bau.angaben,
                                         .ordner = lauf_.ziel,
                                         .basis = quarvel::tr("hist_datei", lang),
                                         .author = lauf_.author,
                                         .lang = lang}));
        ausgang->geschichte = bau.geschichte;
        emit progress(100, q(quarvel::tr("log_done", lang)));
        emit finished_ok(std::move(ausgang));
    } catch (const VergleichAbgebrochen&) {
        emit abgebrochen();
    } catch (std::exception& e) {
        emit failed(q(_fehlerbericht(e, lang)));
    } catch (...) {
        emit failed(QStringLiteral("Exception: unbekannter Fehler"));
    }
}

}  // namespace quarvel::gui

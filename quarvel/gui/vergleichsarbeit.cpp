/*
 * Carries one comparison through on a thread of its own and turns each way it can end into a
 * single closing signal. run fetches the comparison from fensterweg_holen and gives it two
 * callbacks, one for reports and one that tells whether to stop. A cancel request sets a flag; the
 * next report sees it and throws, which unwinds the comparison back into run.
 */
#include "quarvel/gui/vergleichsarbeit.hpp"

#include "quarvel/base/error.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/extract.hpp"

namespace quarvel::gui {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::string _fehlerbericht(std::exception& e, const std::string& lang) {
    if (auto* u = dynamic_cast<Uebersetzbar*>(&e)) in_sprache(*u, lang);
    // The failure's sentence alone: the program's internal names of its kinds are no words for users.
    if (*e.what()) return e.what();
    return tr("err_unerwartet", lang);
}

CompareWorker::CompareWorker(Fensterauftrag auftrag, QObject* eltern) : QThread(eltern), auftrag_(std::move(auftrag)) {
    // Queued signals copy their arguments through Qt's type system, so the result's type is
    // registered before a signal carries it; the static makes this happen once per process.
    static const int registriert = qRegisterMetaType<std::shared_ptr<const Fensterausgang>>();
    (void)registriert;
}

void CompareWorker::abbrechen() {
    // The flag is set first, so the request holds even if the next call throws.
    abbruch_ = true;
    try {
        requestInterruption();
    } catch (...) {
        stille_ausnahme("gui.abbrechen:780");
    }
}

// The flag makes cancelling work also where run executes on another worker's thread, where an
// interruption request to this never-started thread has no effect.
bool CompareWorker::_abgebrochen() const {
    if (abbruch_) return true;
    try {
        return isInterruptionRequested();
    } catch (...) {
        return false;
    }
}

void CompareWorker::_melde(int wert, const std::string& text) {
    if (_abgebrochen()) throw VergleichAbgebrochen();
    emit progress(wert, q(text));
}

void CompareWorker::run() {
    enum class Ende { fertig, fehler, abbruch } ende = Ende::fehler;
    std::shared_ptr<Fensterausgang> ausgang;
    std::string fehlertext;
    const std::string& lang = auftrag_.lang;
    long still_vorher = 0;
    try {
        still_vorher = stille_anzahl();
    } catch (...) {
    }
    try {
        const Fensterweg weg = fensterweg_holen();
        if (!weg) throw Error(quarvel::tr("weg_fehlt_befehl", lang, {{"b", "vergleich"}}));
        ausgang = std::make_shared<Fensterausgang>(
            weg(auftrag_, [this](int wert, const std::string& text) { _melde(wert, text); },
                [this] { return _abgebrochen(); }));
        // Steps that failed quietly during this run (another thread's count included).
        if (auto* dokument = std::get_if<engine::CompareResult>(&ausgang->ergebnis)) {
            try {
                if (const long n = stille_anzahl() - still_vorher; n > 0) {
                    const std::string satz = quarvel::tr("log_stille_fehler", lang, {{"n", static_cast<long long>(n)}});
                    // The value -1 leaves the progress bar where it is and only adds the sentence
                    // to the log.
                    emit progress(-1, q("· " + satz));
                    dokument->warnings.push_back(satz);
                }
            } catch (const std::exception&) {
                stille_ausnahme("gui.run:stille_bilanz");
            }
        }
        // This last report can still throw, so a cancel that arrives during the final steps ends
        // the run as cancelled and not as finished; ende is set only after it.
        _melde(100, quarvel::tr("log_done", lang));
        ende = Ende::fertig;
    } catch (const VergleichAbgebrochen&) {
        ende = Ende::abbruch;
    } catch (const engine::CompareAbgebrochen&) {
        ende = Ende::abbruch;
    } catch (std::exception& e) {
        fehlertext = _fehlerbericht(e, lang);
    } catch (...) {
        // Nothing may leave the thread's body: it would end the process.
        fehlertext = "Exception: unbekannter Fehler";
    }
    try {
        // The page cache is emptied on all three endings, before the closing signal lets the
        // window start another run.
        reading::clear_pdf_page_cache();
    } catch (...) {
        stille_ausnahme("gui.run:1731");
    }
    switch (ende) {
    case Ende::fertig:
        emit finished_ok(std::move(ausgang));
        break;
    case Ende::abbruch:
        emit abgebrochen();
        break;
    case Ende::fehler:
        emit failed(q(fehlertext));
        break;
    }
}

}  // namespace quarvel::gui

/*
 * Takes the window from the press of the compare button to the finished outputs and back to idle.
 * _start locks the window and branches by mode; each branch asks its questions, fills a job from
 * vorlage and hands a worker to starten, which connects and runs it. The worker's closing signal
 * comes back to one of the _on_ methods, which calls ende first to release the worker and unlock
 * the window. Slow file reading before the run goes through mit_warten. worker_, f_.worker and
 * f_.worker_abbrechen belong together: starten sets them and ende clears them.
 */
#include "quarvel/gui/vergleichsstart.hpp"

#include <atomic>
#include <exception>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QUrl>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/batch/fassungsgeschichte.hpp"
#include "quarvel/gui/bestaetigungsdialoge.hpp"
#include "quarvel/gui/hauptfenster.hpp"
#include "quarvel/gui/stapelanbindung.hpp"
#include "quarvel/reading/eingabepruefung.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/spreadsheet/mappenansicht.hpp"

namespace quarvel::gui {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

bool endet_auf(const QString& pfad, const char* ext) { return pfad.endsWith(QLatin1String(ext), Qt::CaseInsensitive); }

bool ist_tabelle(const QString& pfad) {
    try {
        return !pfad.isEmpty() && spreadsheet::is_spreadsheet(zu_pfad(pfad));
    } catch (...) {
        return false;
    }
}

// QString::number does not follow the user's locale, so 12.34 becomes "12.3" with a point in
// whatever language.
std::string eine_stelle(double wert) { return QString::number(wert, 'f', 1).toStdString(); }

}  // namespace

// The stored value may be text, a boolean, a number or something else, and each kind has its own
// reading. The text " Yes " is trimmed and lowered to "yes" and counts as on, while the text "2"
// is off although the number 2 is on. Whatever throws along the way counts as off.
bool _zeichen_streng(const JsonSettings& settings) {
    try {
        const Einstellungswert w = settings.value("zeichen_streng", false);
        if (w.is_string()) {
            const QString t = q(w.get<std::string>()).trimmed().toLower();
            return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("ja") ||
                   t == QLatin1String("yes") || t == QLatin1String("on");
        }
        if (w.is_boolean()) return w.get<bool>();
        if (w.is_number()) return w.get<double>() != 0;
        return !w.is_null() && !w.empty();
    } catch (...) {
        return false;
    }
}

Vergleichsstart::Vergleichsstart(MainWindow& fenster) : QObject(&fenster), f_(fenster) {
    // The opener is a replaceable function. If the system cannot open the file itself, the folder
    // holding it is opened instead.
    oeffnen = [](const QString& datei) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(datei)))
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(datei).absolutePath()));
    };
}

// The compare button and every way of changing the inputs are off while a run starts or runs.
void Vergleichsstart::sperren(bool an) {
    f_.laeuft = an;
    for (DropZone* z : {f_.zone_old, f_.zone_new}) z->setEnabled(!an);
    if (an) {
        f_.btn_compare->setEnabled(false);
    } else {
        // The pair count of the last run is dropped before the update, so the button is no longer
        // labelled with it.
        f_.laufpaare.reset();
        f_._update_state();
    }
}

// Runs arbeit on a helper thread while this one keeps handling events, and returns only when the
// work is done, throwing its exception again here. Both functions may therefore capture the
// caller's locals by reference. beschriftung is called on the window's thread, again on each round
// once the dialog is up, so its text can follow the work; a value the two share while the work
// runs must be atomic.
void Vergleichsstart::mit_warten(const std::function<void()>& arbeit, const std::function<QString()>& beschriftung) {
    std::exception_ptr fehler;
    std::atomic<bool> fertig{false};
    std::unique_ptr<QThread> helfer(QThread::create([&] {
        try {
            arbeit();
        } catch (...) {
            // An exception must not leave the thread's body, so it is carried over. It is read
            // only after the helper has ended, which is why fehler needs no lock.
            fehler = std::current_exception();
        }
        fertig = true;
    }));
    helfer->start();
    QElapsedTimer uhr;
    uhr.start();
    std::unique_ptr<QProgressDialog> dialog;
    while (!fertig) {
        if (!dialog && uhr.elapsed() >= busy_verzoegerung_ms) {
            const QString text = beschriftung();
            dialog = std::make_unique<QProgressDialog>(text, QString(), 0, 0, &f_);
            dialog->setWindowTitle(f_.windowTitle());
            dialog->setCancelButton(nullptr);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setMinimumDuration(0);
            dialog->show();
            ++busy_gezeigt;
            busy_beschriftungen << text;
        } else if (dialog) {
            if (const QString text = beschriftung(); text != dialog->labelText()) {
                dialog->setLabelText(text);
                busy_beschriftungen << text;
            }
        }
        QCoreApplication::processEvents();
        // Waits at most 30 ms, less if the helper ends, so the loop neither spins nor lets the
        // window freeze.
        helfer->wait(QDeadlineTimer(30));
    }
    // fertig is set shortly before the thread really ends; a QThread must not be destroyed while
    // it still runs, so its end is awaited.
    helfer->wait();
    if (dialog) dialog->close();
    if (fehler) std::rethrow_exception(fehler);
}

void Vergleichsstart::_start() {
    if (beschaeftigt()) return;
    const std::string l = f_.lang();
    const QString art = f_.betriebsart();
    if (art != QLatin1String("einzel") && art != QLatin1String("stapel") && art != QLatin1String("kette")) return;
    startet_ = true;
    sperren(true);
    // Whatever way the start ends without a worker, the window is usable again.
    struct Zurueck {
        Vergleichsstart& s;
        ~Zurueck() {
            s.startet_ = false;
            // With a worker the lock stays on, and ende takes it off when the run is over. Without
            // one, a cancelled dialog, a rejected file or an exception all end up here.
            if (!s.worker_) s.sperren(false);
        }
    } zurueck{*this};
    if (art != QLatin1String("einzel")) {
        _start_stapel(art == QLatin1String("kette"));
        return;
    }
    const QString alt = f_.zone_old->path();
    const QString neu = f_.zone_new->path();
    std::string satz;
    try {
        mit_warten(
            [&] {
                satz = reading::eingabe_pruefen(zu_pfad(alt), l);
                // The second file is checked only when the first has passed, so the user sees one
                // sentence at a time. If the check itself throws, satz stays empty and the start
                // goes on.
                if (satz.empty()) satz = reading::eingabe_pruefen(zu_pfad(neu), l);
            },
            [&] { return q(quarvel::tr("log_read_old", l)); });
    } catch (const std::exception&) {
        stille_ausnahme("gui._start:3649");
    }
    if (!satz.empty()) {
        f_._append_log(q(satz));
        f_.rueckfragen().melden(&f_, Rueckfragen::Art::warnung, q(quarvel::tr("err_title", l)), q(satz));
    } else {
        _start_einzel();
    }
}

// Reads the choices that all three kinds of run start from out of the window's controls. The
// paths, the folder and the base name are left for the caller to fill.
Fensterauftrag Vergleichsstart::vorlage() {
    const std::string l = f_.lang();
    Fensterauftrag a;
    a.optionen.ignore_formatting = f_.chk_format->isChecked();
    a.optionen.ignore_punctuation = f_.chk_punct->isChecked();
    a.optionen.ignore_case = f_.chk_case->isChecked();
    a.optionen.zeichen_streng = _zeichen_streng(f_.settings());
    a.tabellen.rundung = f_._xl_rundung();
    for (const std::string& s : f_._xl_ausschluss()) a.tabellen.ausschluss.push_back(text::from_utf8(s));
    a.tabellen.schluessel = text::from_utf8(f_._xl_schluessel());
    a.tabellen.sprache = l;
    a.word = f_.rb_docx->isChecked();
    a.pdf = f_.rb_pdf->isChecked();
    const QString autor = f_.txt_author->text().trimmed();
    // An author field of blanks counts as empty and yields the product name.
    a.author = autor.isEmpty() ? std::string(PRODUCT) : autor.toStdString();
    a.lang = l;
    a.detail = f_.cmb_report->currentData().toString() != QLatin1String("summary");
    return a;
}

QString Vergleichsstart::zielordner_fragen() {
    return f_.rueckfragen().ordner_waehlen(&f_, q(quarvel::tr("save_as", f_.lang())), f_._suggested_target_dir());
}

// The one place where a worker is taken into service. W needs the signals progress, finished_ok,
// failed and abgebrochen, the type Ausgang and the method abbrechen; fertig is the handler for its
// own kind of result.
template <class W>
void Vergleichsstart::starten(W* w, void (Vergleichsstart::*fertig)(const std::shared_ptr<const typename W::Ausgang>&)) {
    // The window
    f_.btn_open->setEnabled(false);
    f_.log->clear();
    f_.progress->setValue(0);
    f_.btn_compare->setEnabled(false);
    // The worker
    worker_ = w;
    // The signals are emitted in the worker's thread. Queued, their handlers run on the window's
    // thread, where widgets may be touched; called directly, a handler would reach ende in the
    // very thread that ende waits for.
    connect(w, &W::progress, this, &Vergleichsstart::_on_progress, Qt::QueuedConnection);
    connect(w, &W::finished_ok, this, fertig, Qt::QueuedConnection);
    connect(w, &W::failed, this, &Vergleichsstart::_on_failed, Qt::QueuedConnection);
    connect(w, &W::abgebrochen, this, &Vergleichsstart::_on_abgebrochen, Qt::QueuedConnection);
    f_.worker = w;
    // Holds a plain pointer to the worker, valid until ende clears the function and lets the
    // worker be deleted.
    f_.worker_abbrechen = [w] { w->abbrechen(); };
    f_.btn_cancel->setEnabled(true);
    f_.btn_cancel->show();
    ++gestartet;
    // Announced before the start, so a listener can connect without missing a signal.
    emit worker_erstellt(w);
    w->start();
}

void Vergleichsstart::_start_stapel(bool kette) {
    if (kette) {
        _start_kette();
        return;
    }
    const std::string l = f_.lang();
    const auto hinweis = [&] {
        f_.rueckfragen().melden(&f_, Rueckfragen::Art::hinweis, q(quarvel::tr("zuord_title", l)),
                                q(quarvel::tr("stapel_keine_paare", l)));
    };
    // 1 the pairs (the content stage reads the files: on a helper thread)
    std::vector<Pfad> alt, neu;
    for (const QString& p : f_.zone_old->pfade()) alt.push_back(zu_pfad(p));
    for (const QString& p : f_.zone_new->pfade()) neu.push_back(zu_pfad(p));
    batch::Paarung paarung;
    try {
        mit_warten([&] { paarung = paaren(alt, neu); }, [&] { return q(quarvel::tr("zuord_title", l)); });
    } catch (const std::exception&) {
        stille_ausnahme("gui._start_stapel:paare");
        paarung = {};
    }
    // 2-4 the confirmation
    if (paarung.paare.empty() && paarung.nur_alt.empty() && paarung.nur_neu.empty()) {
        // Reached only when the pairing holds no file at all; files without a partner still open
        // the dialog, where pairs can be set by hand.
        hinweis();
        return;
    }
    ZuordnungDialog dialog(&f_, std::move(paarung), l);
    if (!f_.rueckfragen().bestaetigen(dialog)) return;
    // paarung was moved into the dialog and holds nothing usable until this line gives it the
    // confirmed pairs.
    paarung = dialog.ergebnis();
    if (paarung.paare.empty()) {
        hinweis();
        return;
    }
    // The button counts the pairs confirmed, those set by hand included.
    f_.laufpaare = paarung.paare.size();
    f_._update_state();
    // 5-7 settings, options, folder
    f_._save_settings();
    Stapellauf lauf{.paarung = std::move(paarung), .vorlage = vorlage(), .ziel_dir = {}, .ordner_alt = {}, .ordner_neu = {}};
    const QString ziel = zielordner_fragen();
    if (ziel.isEmpty()) return;
    lauf.ziel_dir = zu_pfad(ziel);
    lauf.ordner_alt = zu_pfad(f_.zone_old->path());
    lauf.ordner_neu = zu_pfad(f_.zone_new->path());
    // 8, 9 the window and the worker
    starten(new StapelWorker(std::move(lauf), this), &Vergleichsstart::_on_stapel_done);
}

void Vergleichsstart::_start_kette() {
    const std::string l = f_.lang();
    // 1, 2 the proposed order
    std::vector<Pfad> dateien;
    for (const QString& p : f_.ketten_dateien()) dateien.push_back(zu_pfad(p));
    std::vector<batch::Fassung> fassungen;
    try {
        fassungen = batch::reihung_vorschlagen(dateien);
    } catch (const std::exception&) {
        stille_ausnahme("gui._start_kette:reihung");
    }
    // A chain needs two versions for its first comparison; a failed ordering leaves the list empty
    // and gets the same message.
    if (fassungen.size() < 2) {
        f_.rueckfragen().melden(&f_, Rueckfragen::Art::hinweis, q(quarvel::tr("reihung_titel", l)),
                                q(quarvel::tr("reihung_zuwenig", l)));
        return;
    }
    // 3 the confirmation
    ReihungDialog dialog(&f_, std::move(fassungen), l);
    if (!f_.rueckfragen().bestaetigen(dialog)) return;
    // 4 settings, options, folder
    f_._save_settings();
    const Fensterauftrag a = vorlage();
    // The history takes only the options, the author and the language from the template; the
    // choice of Word or PDF does not reach it.
    Historienlauf lauf{.fassungen = dialog.ergebnis(), .optionen = a.optionen, .ziel = {}, .author = a.author, .lang = l};
    const QString ziel = zielordner_fragen();
    if (ziel.isEmpty()) return;
    lauf.ziel = zu_pfad(ziel);
    // 5 the worker
    starten(new HistorieWorker(std::move(lauf), this), &Vergleichsstart::_on_historie_done);
}

void Vergleichsstart::_start_einzel() {
    const std::string l = f_.lang();
    const QString alt = f_.zone_old->path();
    const QString neu = f_.zone_new->path();

    // 1 kinds
    const bool tabelle_alt = ist_tabelle(alt), tabelle_neu = ist_tabelle(neu);
    // A mixed pair gets a hint and then goes the same way here as two documents: a .docx name is
    // proposed unless PDF is chosen, and tracked changes are looked for.
    const bool mappen = tabelle_alt && tabelle_neu;
    if (tabelle_alt != tabelle_neu)
        f_.rueckfragen().melden(&f_, Rueckfragen::Art::hinweis, q(quarvel::tr("hint", l)).remove(QLatin1Char(':')).trimmed(),
                                q(quarvel::tr("xl_mixed_hint", l)));

    // 2 revision state, settings
    revision_mode_ = "final";
    has_revisions_ = false;
    f_._save_settings();

    // 3, 4 options and outputs
    Fensterauftrag a = vorlage();
    a.alt = zu_pfad(alt);
    a.neu = zu_pfad(neu);

    // 5, 6 output name
    const QString basis = q(ausgabe_basisname(a.alt, a.neu));
    const QString ordner = f_._suggested_target_dir();
    const char* ext = a.pdf ? ".pdf" : mappen ? ".xlsx" : ".docx";
    const std::string filter = a.pdf ? "filter_pdf" : mappen ? "filter_xlsx" : "filter_docx";
    const QString gewaehlt = f_.rueckfragen().speichern_unter(&f_, q(quarvel::tr("save_as", l)),
                                                              QDir(ordner).filePath(basis + QLatin1String(ext)),
                                                              q(quarvel::tr(filter, l)));
    if (gewaehlt.isEmpty()) return;
    const QFileInfo info(gewaehlt);
    // A bare name such as "bericht.docx" has the path ".", which would mean the program's working
    // directory; the proposed folder is used instead.
    const QString zielordner = info.path().isEmpty() || info.path() == QLatin1String(".") ? ordner : info.absolutePath();
    // The extension typed is not used: the worker appends its own.
    const QString zielbasis = info.completeBaseName().isEmpty() ? basis : info.completeBaseName();
    a.ordner = zu_pfad(zielordner);
    a.basis = zielbasis.toStdString();

    // 7, 8 tracked changes
    if (!mappen) {
        const auto [rev_alt, rev_neu] = _revisionen_mit_warten(alt, neu);
        if (rev_alt || rev_neu) {
            has_revisions_ = true;
            QStringList docs;
            if (rev_alt) docs << q(quarvel::tr("rev_doc_old", l));
            if (rev_neu) docs << q(quarvel::tr("rev_doc_new", l));
            Auswahl frage;
            frage.titel = q(quarvel::tr("rev_title", l));
            frage.text = q(quarvel::tr("rev_question", l, {{"docs", docs.join(QStringLiteral(" / ")).toStdString()}}));
            frage.knoepfe = {q(quarvel::tr("rev_use_final", l)), q(quarvel::tr("rev_use_original", l)), q(quarvel::tr("rev_cancel", l))};
            frage.ablehnen = 2;
            const Antwort antwort = f_.rueckfragen().auswaehlen(&f_, frage);
            // Just the first two buttons carry on; any other answer gives up the start, and the
            // guard in _start unlocks the window.
            if (antwort.knopf != 0 && antwort.knopf != 1) return;
            revision_mode_ = antwort.knopf == 1 ? "original" : "final";
        }
    }
    a.aenderungen_verwerfen = revision_mode_ == "original";

    // 9 graphics mode
    a.grafik = _resolve_graphics_mode(alt, neu, a.pdf);

    // 10-12 the window and the worker
    starten(new CompareWorker(std::move(a), this), &Vergleichsstart::_on_done);
}

// Looks for tracked changes in both files, the old one first. Without a DOC file the two tests run
// directly on the window's thread; with one they go through mit_warten. A test that throws counts
// as no tracked changes.
std::pair<bool, bool> Vergleichsstart::_revisionen_mit_warten(const QString& alt, const QString& neu) {
    const auto test = [](const QString& p) {
        try {
            return reading::has_tracked_changes(zu_pfad(p));
        } catch (const std::exception&) {
            return false;
        }
    };
    if (!endet_auf(alt, ".doc") && !endet_auf(neu, ".doc")) return {test(alt), test(neu)};
    // A DOC file is converted first (the conversion is cached for the run).
    std::atomic<int> stufe{0};
    // stufe is atomic because the label reads it during the work; a and n are read only after
    // mit_warten has returned, so plain values do.
    bool a = false, n = false;
    const std::string l = f_.lang();
    mit_warten(
        [&] {
            a = test(alt);
            stufe = 1;
            n = test(neu);
        },
        [&] { return q(quarvel::tr(stufe ? "log_read_new" : "log_read_old", l)); });
    return {a, n};
}

std::optional<reports::PdfAnalyse> Vergleichsstart::_analyse_mit_warten(const QString& neu) {
    std::optional<reports::PdfAnalyse> analyse;
    const std::string l = f_.lang();
    try {
        mit_warten([&] { analyse = reports::_analyze_new_pdf(zu_pfad(neu)); }, [&] { return q(quarvel::tr("log_read_new", l)); });
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return analyse;
}

std::string Vergleichsstart::_resolve_graphics_mode(const QString& alt, const QString& neu, bool make_pdf) {
    std::string modus = "auto";
    try {
        modus = f_.settings().value("graphics_pdf_mode", "auto", Einstellungstyp::text).get<std::string>();
    } catch (...) {
    }
    // An unknown stored text is taken as "auto". The question can come up only for "auto" with a
    // PDF output from two PDF files; a stored "redline", say, is returned at once without an
    // analysis.
    if (modus != "annotated" && modus != "redline") modus = "auto";
    if (!make_pdf || !endet_auf(alt, ".pdf") || !endet_auf(neu, ".pdf") || modus != "auto") return modus;
    try {
        const std::optional<reports::PdfAnalyse> analyse = _analyse_mit_warten(neu);
        if (!analyse || !analyse->graphics_heavy || !analyse->has_text_layer) return "auto";
        const std::string l = f_.lang();
        Auswahl frage;
        frage.titel = q(quarvel::tr("gfx_title", l));
        frage.text = q(quarvel::tr("gfx_text", l));
        frage.info = q(quarvel::tr("gfx_info", l));
        frage.knoepfe = {q(quarvel::tr("gfx_btn_annotated", l)), q(quarvel::tr("gfx_btn_redline", l))};
        frage.ablehnen = 1;
        frage.standard = 0;
        frage.merken = q(quarvel::tr("gfx_remember", l));
        const Antwort antwort = f_.rueckfragen().auswaehlen(&f_, frage);
        // Button 0 alone means "annotated"; any other answer counts as "redline". If remembered,
        // the choice is what the next start finds and returns without asking.
        const std::string wahl = antwort.knopf == 0 ? "annotated" : "redline";
        if (antwort.gemerkt) f_.settings().setValue("graphics_pdf_mode", wahl);
        return wahl;
    } catch (const std::exception&) {
        return "auto";
    }
}

void Vergleichsstart::_abbrechen() {
    if (!worker_ || !worker_->isRunning() || !f_.worker_abbrechen) return;
    // The run stops only at its next report, so the button goes off at once and a second request
    // is avoided; starten turns it on again.
    f_.btn_cancel->setEnabled(false);
    f_.worker_abbrechen();
}

void Vergleichsstart::_on_progress(int wert, const QString& text) {
    // A negative value carries text only and leaves the bar alone, as the worker's sentence on
    // quiet failures does with -1.
    if (wert >= 0) f_.progress->setValue(wert);
    if (!text.isEmpty()) f_._append_log(text);
}

// Back to idle: the thread has sent its end signal and ends right after it.
void Vergleichsstart::ende() {
    f_.btn_cancel->hide();
    if (worker_) {
        worker_->wait();
        worker_->deleteLater();
    }
    // The pointers are cleared before the window is unlocked and beendet is emitted, so whatever
    // reacts to these finds no worker left.
    worker_ = nullptr;
    f_.worker = nullptr;
    f_.worker_abbrechen = nullptr;
    sperren(false);
    emit beendet();
}

void Vergleichsstart::_on_abgebrochen() {
    ende();
    f_.progress->setValue(0);
    f_._append_log(q(quarvel::tr("rev_cancel", f_.lang())));
}

void Vergleichsstart::_on_failed(const QString& text) {
    ende();
    // This clean-up comes after ende has waited for the thread, so the failed run is no longer at
    // work. If it throws, the log lines and the message still follow.
    try {
        laufspuren_entfernen();
    } catch (...) {
        stille_ausnahme("gui._on_failed:laufspuren");
    }
    const std::string l = f_.lang();
    f_._append_log(q(quarvel::tr("log_error", l)));
    f_._append_log(text);
    f_.rueckfragen().melden(&f_, Rueckfragen::Art::fehler, q(quarvel::tr("err_title", l)), q(quarvel::tr("err_msg", l)));
}

void Vergleichsstart::_on_done(const std::shared_ptr<const Fensterausgang>& ausgang) {
    ende();
    const std::string l = f_.lang();
    f_.last_outputs.clear();
    for (const Pfad& p : ausgang->ausgaben) f_.last_outputs << aus_pfad(p);
    f_.btn_open->setEnabled(!f_.last_outputs.isEmpty());
    f_._append_log(QString());

    std::unique_ptr<engine::Ergebnisansicht> ansicht;
    const engine::CompareResult* dokument = std::get_if<engine::CompareResult>(&ausgang->ergebnis);
    if (dokument)
        ansicht = std::make_unique<engine::Dokumentansicht>(*dokument);
    else if (const auto* mappe = std::get_if<spreadsheet::WorkbookDiff>(&ausgang->ergebnis))
        ansicht = std::make_unique<spreadsheet::Mappenansicht>(*mappe);
    if (ansicht && ansicht->identisch()) {
        f_._append_log(q(quarvel::tr(dokument && dokument->text_unavailable ? "res_no_text" : "res_identical", l)));
    } else if (ansicht) {
        f_._append_log(q(quarvel::tr("res_changes", l, {{"n", static_cast<long long>(ansicht->aenderungen())}})));
        if (const long folgen = ansicht->folgen(); folgen > 0)
            f_._append_log(q(quarvel::tr("res_folgen", l, {{"n", static_cast<long long>(folgen)}})));
        if (const auto& o = dokument ? dokument->nachtrag.objekte : std::nullopt; o && (o->eingefuegt || o->entfallen))
            f_._append_log(q(quarvel::tr("objekt_hinweis", l, {{"ins", o->eingefuegt}, {"weg", o->entfallen}})));
        const engine::Zaehlungen z = ansicht->zaehlungen();
        const std::string s = eine_stelle(angezeigte_aehnlichkeit(ansicht->aehnlichkeit(), ansicht->identisch(), 1));
        if (dokument) {
            f_._append_log(q(quarvel::tr("res_stats", l,
                                {{"i", z.words_inserted}, {"d", z.words_deleted}, {"m", z.words_moved}, {"s", s}})));
        } else {
            // A changed cell value counts once as changed, not as one cell inserted and one deleted.
            long geaendert = 0;
            for (const spreadsheet::SheetDiff& sd : std::get<spreadsheet::WorkbookDiff>(ausgang->ergebnis).sheets)
                geaendert += sd.n_changed;
            // With 5 words_inserted, 4 words_deleted and 3 changed cells the line shows 3 changed,
            // 2 inserted and 1 deleted. The lower bound of 0 keeps a negative number out of the
            // log.
            f_._append_log(q(quarvel::tr("res_stats_xl", l,
                                {{"c", geaendert},
                                 {"i", std::max(0L, z.words_inserted - geaendert)},
                                 {"d", std::max(0L, z.words_deleted - geaendert)},
                                 {"m", z.words_moved},
                                 {"s", s}})));
        }
        try {
            // Without a value the line is left out; an exception costs this one line and not the
            // rest of the log.
            if (const auto b = ansicht->bestand_unveraendert())
                f_._append_log(q(quarvel::tr("res_kennzahlen", l,
                                    {{"b", eine_stelle(*b)}, {"n", eine_stelle(ansicht->neuer_umfang().value_or(0.0))}})));
        } catch (const std::exception&) {
            stille_ausnahme("gui._on_done:4275");
        }
    }
    if (has_revisions_) f_._append_log(q(quarvel::tr(revision_mode_ == "original" ? "rev_note_original" : "rev_note_final", l)));
    for (const QString& p : f_.last_outputs) f_._append_log(q(quarvel::tr("created", l)) + p);

    // The first PDF, else the first DOCX, else the first output.
    QString zeigen;
    // The extension is the outer loop, so with "a.docx" listed before "b.pdf" the PDF is still
    // chosen; the test for an empty zeigen keeps the first hit.
    for (const char* ext : {".pdf", ".docx"})
        for (const QString& p : f_.last_outputs)
            if (zeigen.isEmpty() && endet_auf(p, ext)) zeigen = p;
    if (zeigen.isEmpty() && !f_.last_outputs.isEmpty()) zeigen = f_.last_outputs.front();
    if (!zeigen.isEmpty() && oeffnen) oeffnen(zeigen);
}

// The end of a batch or a chain: the written paths (the overview or the history first) become
// the outputs the open button opens; the log closes with the run's sentence and the paths.
void Vergleichsstart::abschluss(const std::vector<Pfad>& ausgaben, const QString& satz) {
    // The worker is released first, as in _on_done, but no output is opened by itself here; that
    // is left to the open button.
    ende();
    f_.progress->setValue(100);
    f_.last_outputs.clear();
    for (const Pfad& p : ausgaben) f_.last_outputs << aus_pfad(p);
    f_.btn_open->setEnabled(!f_.last_outputs.isEmpty());
    f_._append_log(QString());
    f_._append_log(satz);
    for (const QString& p : f_.last_outputs) f_._append_log(q(quarvel::tr("created", f_.lang())) + p);
}

void Vergleichsstart::_on_stapel_done(const std::shared_ptr<const Stapelausgang>& ausgang) {
    abschluss(ausgang->ausgaben, q(batch::stapel_schlusssatz(ausgang->eintraege, f_.lang())));
}

void Vergleichsstart::_on_historie_done(const std::shared_ptr<const Historienausgang>& ausgang) {
    const auto n = static_cast<long long>(ausgang->geschichte.fassungen.size());
    abschluss(ausgang->ausgaben, q(quarvel::tr("hist_log_fertig", f_.lang(), {{"n", n}})));
}

}  // namespace quarvel::gui

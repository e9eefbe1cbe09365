/*
 * Turns findings about the desktop into questions, log lines and actions. run() works on its own
 * thread with a copy of the services, and what it finds travels as Qt values in signals to the
 * handlers below, which execute in the window's thread. Before a start-up question is asked, the
 * finding is compared with the refusal kept in the settings; a new refusal is stored there. Long
 * work begun by a handler goes through im_hintergrund(), which holds up its caller but keeps
 * events flowing. A failed service call is caught near the call and usually leaves an empty or
 * default result to decide by.
 */
#include "quarvel/gui/hintergrund.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>

#include <QEventLoop>
#include <QProgressDialog>

#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/version.hpp"
#include "quarvel/gui/hauptfenster.hpp"

namespace fs = std::filesystem;

namespace quarvel::gui {

namespace {

// Sorts its own copy, so the same findings in another order give the same record and the caller's
// vector keeps its order. {".pdf", ".docx"} with "," becomes ".docx,.pdf"; an empty list gives an
// empty text.
std::string verbunden(std::vector<std::string> teile, const std::string& trenner) {
    std::sort(teile.begin(), teile.end());
    std::string text;
    for (std::size_t i = 0; i < teile.size(); ++i) text += (i ? trenner : "") + teile[i];
    return text;
}

// A text setting; a failure of the read is recorded under the label and counts as empty.
std::string vermerk(MainWindow& fenster, const std::string& key, const char* ort) {
    try {
        const Einstellungswert w = fenster.settings().value(key, std::string());
        // A stored value of another type, such as a number, counts as empty too, since
        // get<std::string>() would throw on it.
        return w.is_string() ? w.get<std::string>() : std::string();
    } catch (const std::exception&) {
        stille_ausnahme(ort);
        return {};
    }
}

// Stores an answer for vermerk() to find at a later start. A failed write is recorded and goes no
// further: the caller carries on, and the question can come back.
void vermerken(MainWindow& fenster, const std::string& key, const std::string& wert, const char* ort) {
    try {
        fenster.settings().setValue(key, wert);
    } catch (const std::exception&) {
        stille_ausnahme(ort);
    }
}

// One indented line per entry in the given order, with no line break after the last one.
QString liste(const std::vector<std::string>& zeilen) {
    QStringList z;
    for (const std::string& s : zeilen) z << QStringLiteral("  \u2013 ") + QString::fromStdString(s);
    return z.join(QLatin1Char('\n'));
}

QString t(MainWindow& fenster, std::string_view key, std::initializer_list<TrArg> werte = {}) {
    return tr_q(key, fenster.lang(), werte);
}

void hinweis(MainWindow& fenster, std::string_view titel, const QString& text) {
    fenster.rueckfragen().melden(&fenster, Rueckfragen::Art::hinweis, t(fenster, titel), text);
}

void warnung(MainWindow& fenster, std::string_view titel, const QString& text) {
    fenster.rueckfragen().melden(&fenster, Rueckfragen::Art::warnung, t(fenster, titel), text);
}

// The version in the form that is both shown and stored. A JSON string loses its quotes, a number
// 3 becomes "3", and a manifest without the field gives an empty text.
std::string version_von(const desktop::Manifest& manifest) {
    const auto it = manifest.find("version");
    if (it == manifest.end()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

// The settings are held by reference and must outlive the thread. Version, language and services
// are the thread's own, so a later change of the window's language does not reach a running
// thread.
_BackgroundTasks::_BackgroundTasks(std::string current_version, JsonSettings& settings, std::string lang,
                                   desktop::Dienste dienste, QObject* eltern)
    : QThread(eltern),
      current_version_(std::move(current_version)),
      settings_(settings),
      lang_(std::move(lang)),
      dienste_(std::move(dienste)) {}

// Executes on the new thread and therefore touches no widget. When d.windows is false, only the
// first and the last stage run.
void _BackgroundTasks::run() {
    const desktop::Dienste& d = dienste_;
    optional_stufe("gui.run:2034", [&] { d.sicherstellen(&settings_, lang_); });
    if (d.windows) {
        optional_stufe("gui.run:2046", [&] {
            // The orphaned associations are queried only if there are no direct ones. The signal
            // carries no list, because _standardzuordnung_pruefen() queries again when it handles
            // it.
            if (!d.standardzuordnungen().empty() || !d.verwaiste_zuordnungen().empty()) emit standardzuordnung_gefunden();
        });
        optional_stufe("gui.run:mehrfach", [&] {
            const auto fremde = d.fremde_pakete();
            const auto klassisch = d.klassische_installationen();
            if (fremde.empty() && klassisch.empty()) return;
            QVariantList f;
            // Packed into Qt's own value types so that a queued connection can carry them.
            // "vollname" is what paket_entfernen() is given later; "name" and "version" form the
            // line shown to the user.
            for (const auto& p : fremde)
                f << QVariantMap{{QStringLiteral("name"), QString::fromStdString(p.name)},
                                 {QStringLiteral("version"), QString::fromStdString(p.version)},
                                 {QStringLiteral("vollname"), QString::fromStdString(p.vollname)}};
            QStringList k;
            for (const auto& p : klassisch) k << QString::fromStdString(p);
            emit mehrfach_gefunden(f, k);
        });
        optional_stufe("gui.run:einrichtung", [&] {
            const auto ergebnis = d.selbsttaetig_einrichten(lang_);
            if (!ergebnis.empty()) {
                QVariantMap m;
                for (const auto& [punkt, wort] : ergebnis) m.insert(QString::fromStdString(punkt), QString::fromStdString(wort));
                emit einrichtung_erledigt(m);
            }
            // Runs even when nothing was set up, but is skipped if selbsttaetig_einrichten()
            // throws, as both share one stage.
            d.icon_pflegen();
        });
    }
    optional_stufe("gui.run:2068", [&] {
        // A setting that cannot be read leaves the check allowed; only a value read as false
        // switches it off.
        bool erlaubt = true;
        try {
            erlaubt = update_check_enabled(&settings_);
        } catch (const std::exception&) {
            stille_ausnahme("gui.run:update_check");
        }
        if (!erlaubt || d.is_store_package()) return;
        // The manifest crosses the threads as JSON text, which the connected lambda in
        // _start_background_tasks() parses back.
        if (const auto manifest = d.check_for_update(current_version_))
            emit update_available(QString::fromStdString(manifest->dump()));
    });
}

// The window is the parent of the thread object and the context of its connections: the lambdas
// run in the window's thread and are disconnected when the window goes. Qt requires the thread to
// have finished before the window destroys it as its child.
void _start_background_tasks(MainWindow& fenster) {
    try {
        auto* bg = new _BackgroundTasks(programmversion(), fenster.settings(), fenster.lang(), fenster.dienste, &fenster);
        QObject::connect(bg, &_BackgroundTasks::update_available, &fenster, [&fenster](const QString& text) {
            // With the last argument false, malformed text yields a discarded value instead of an
            // exception inside the event loop.
            _on_update_available_start(fenster, desktop::Manifest::parse(text.toStdString(), nullptr, false));
        });
        QObject::connect(bg, &_BackgroundTasks::standardzuordnung_gefunden, &fenster,
                         [&fenster] { _standardzuordnung_pruefen(fenster); });
        QObject::connect(bg, &_BackgroundTasks::mehrfach_gefunden, &fenster,
                         [&fenster](const QVariantList& f, const QStringList& k) { _on_mehrfach_gefunden(fenster, f, k); });
        QObject::connect(bg, &_BackgroundTasks::einrichtung_erledigt, &fenster,
                         [&fenster](const QVariantMap& m) { _on_einrichtung_erledigt(fenster, m); });
        fenster._bg = bg;
        // Started last: a signal emitted before its connection exists would be lost.
        bg->start();
    } catch (const std::exception&) {
        stille_ausnahme("gui._start_background_tasks:3224");
    }
}

// Direct associations come first, and the orphaned ones are looked at only if there are none, so
// one call asks at most one of the two questions. A failed query leaves the list empty and so
// leads to the orphaned ones as well.
void _standardzuordnung_pruefen(MainWindow& fenster) {
    const desktop::Dienste& d = fenster.dienste;
    if (!d.windows) return;
    std::vector<std::string> endungen;
    try {
        endungen = d.standardzuordnungen();
    } catch (const std::exception&) {
        stille_ausnahme("gui._standardzuordnung_pruefen");
    }
    if (endungen.empty()) {
        _verwaiste_zuordnung_pruefen(fenster);
        return;
    }
    const std::string record = verbunden(endungen, ",");
    // After a refusal for .docx and .pdf the stored record is ".docx,.pdf", and the same two stay
    // silent at the next start. If .odt joins them, the record becomes ".docx,.odt,.pdf" and the
    // question returns.
    if (record == vermerk(fenster, "shell/standard_abgelehnt", "gui._standardzuordnung_pruefen:2832")) return;
    if (!fenster.rueckfragen().fragen(&fenster, t(fenster, "std_zuordnung_titel"),
                                      t(fenster, "std_zuordnung_frage", {{"e", verbunden(endungen, ", ")}}))) {
        // Only a refusal is stored. After a yes whose removal fails, the same finding is asked
        // about again.
        vermerken(fenster, "shell/standard_abgelehnt", record, "gui._standardzuordnung_pruefen:2843");
        return;
    }
    _zuordnung_aufheben(fenster, endungen);
}

// Keeps its refusal under a key of its own, so declining this question does not silence the one
// about direct associations, nor the other way round. A failed query ends the check without a
// message.
void _verwaiste_zuordnung_pruefen(MainWindow& fenster) {
    std::vector<std::string> endungen;
    try {
        endungen = fenster.dienste.verwaiste_zuordnungen();
    } catch (const std::exception&) {
        stille_ausnahme("gui._verwaiste_zuordnung_pruefen:erheben");
        return;
    }
    if (endungen.empty()) return;
    const std::string record = verbunden(endungen, ",");
    if (record == vermerk(fenster, "shell/verwaist_abgelehnt", "gui._verwaiste_zuordnung_pruefen:vermerk")) return;
    if (!fenster.rueckfragen().fragen(&fenster, t(fenster, "std_zuordnung_titel"),
                                      t(fenster, "std_zuordnung_verwaist", {{"e", verbunden(endungen, ", ")}}))) {
        vermerken(fenster, "shell/verwaist_abgelehnt", record, "gui._verwaiste_zuordnung_pruefen:ablehnung");
        return;
    }
    _zuordnung_aufheben(fenster, endungen);
}

// Outside a package the associations are removed directly; inside one, a file that deletes them is
// written and opened for the user. True means that at least one was removed or that the file was
// written, not that every extension in the list is done.
bool _zuordnung_aufheben(MainWindow& fenster, const std::vector<std::string>& endungen) {
    const desktop::Dienste& d = fenster.dienste;
    bool paket = false;
    // If the query fails, paket stays false and direct removal is tried.
    try {
        paket = d.is_packaged();
    } catch (const std::exception&) {
    }
    if (!paket) {
        std::vector<std::string> entfernt;
        try {
            entfernt = d.standardzuordnungen_aufheben(endungen);
        } catch (const std::exception&) {
            stille_ausnahme("gui._zuordnung_aufheben");
        }
        // Covers both an exception and a call that removed nothing.
        if (entfernt.empty()) {
            warnung(fenster, "std_zuordnung_titel", t(fenster, "std_zuordnung_misslungen"));
            return false;
        }
        std::vector<std::string> offen;
        // Only decides which message follows. If this query fails, offen stays empty and the
        // message for finished work is shown.
        try {
            offen = d.ohne_zuordnung(entfernt);
        } catch (const std::exception&) {
            stille_ausnahme("gui._zuordnung_aufheben:offen");
        }
        if (!offen.empty())
            hinweis(fenster, "std_zuordnung_titel", t(fenster, "std_zuordnung_offen", {{"e", verbunden(offen, ", ")}}));
        else
            hinweis(fenster, "std_zuordnung_titel", t(fenster, "std_zuordnung_erledigt", {{"e", verbunden(entfernt, ", ")}}));
        return true;
    }
    try {
        const fs::path datei = d.zuordnung_loeschdatei_schreiben(desktop::ablageordner(d), endungen);
        try {
            // A false return is turned into an exception so that both kinds of failure are
            // recorded in one place. The file exists by then, so the message naming it still
            // appears and the result stays true.
            if (!d.oeffnen(datei.string())) throw std::runtime_error("not opened");
        } catch (const std::exception&) {
            stille_ausnahme("gui._zuordnung_aufheben:start");
        }
        hinweis(fenster, "std_zuordnung_titel",
                t(fenster, "std_zuordnung_regdatei", {{"e", verbunden(endungen, ", ")}, {"datei", datei.filename().string()}}));
        return true;
    } catch (const std::exception&) {
        stille_ausnahme("gui._zuordnung_aufheben:regdatei");
        warnung(fenster, "std_zuordnung_titel", t(fenster, "std_zuordnung_misslungen"));
        return false;
    }
}

// Sorts the result words into at most three log lines: created, icon added later, failed. A point
// with any other word is passed over, and no dialog is shown.
void _on_einrichtung_erledigt(MainWindow& fenster, const QVariantMap& result) {
    optional_stufe("gui._on_einrichtung_erledigt", [&] {
        // A point without a translated name appears under its own key.
        const auto name = [&](const QString& punkt) {
            if (punkt == QLatin1String("schreibtisch")) return t(fenster, "einr_schreibtisch");
            if (punkt == QLatin1String("senden_an")) return t(fenster, "einr_senden_an");
            return punkt;
        };
        // Collects the points whose word is one of those given, in the key order of the map rather
        // than the order of the words.
        const auto mit = [&](std::initializer_list<const char*> worte) {
            QStringList punkte;
            for (auto it = result.begin(); it != result.end(); ++it)
                for (const char* w : worte)
                    if (it.value().toString() == QLatin1String(w)) punkte << it.key();
            return punkte;
        };
        const auto namen = [&](const QStringList& punkte) {
            QStringList n;
            for (const QString& p : punkte) n << name(p);
            return n.join(QStringLiteral(", ")).toStdString();
        };
        if (const QStringList p = mit({"angelegt"}); !p.isEmpty())
            fenster._append_log(t(fenster, "einr_zeile", {{"liste", namen(p)}}));
        if (const QStringList p = mit({"symbol_nachgetragen"}); !p.isEmpty())
            fenster._append_log(t(fenster, "einr_symbol_zeile", {{"liste", namen(p)}}));
        if (const QStringList p = mit({"misslungen", "kein_ordner"}); !p.isEmpty()) {
            std::map<std::string, std::string> gruende;
            // The service may be unset, and calling an empty std::function would throw; without it
            // the reasons stay empty.
            if (fenster.dienste.gruende) gruende = fenster.dienste.gruende();
            QStringList teile;
            for (const QString& punkt : p) {
                const auto it = gruende.find(punkt.toStdString());
                // Without a stored reason, or with an empty one, the result word stands in, so a
                // line can end in ": kein_ordner".
                const QString grund = it != gruende.end() && !it->second.empty() ? QString::fromStdString(it->second)
                                                                                 : result.value(punkt).toString();
                teile << name(punkt) + QStringLiteral(": ") + grund;
            }
            // The cut applies to the joined reasons, so with long texts the later points may lose
            // theirs; the list of names stays whole.
            const std::string grund = teile.join(QStringLiteral("; ")).left(400).toStdString();
            fenster._append_log(t(fenster, "einr_misslungen_zeile", {{"liste", namen(p)}, {"grund", grund}}));
        }
    });
}

// Foreign packages can be removed after a question, while classic installations are only pointed
// out. Both go into one record, so a change in either brings the message back.
void _on_mehrfach_gefunden(MainWindow& fenster, const QVariantList& foreign, const QStringList& classic) {
    optional_stufe("gui._on_mehrfach_gefunden", [&] {
        if (foreign.isEmpty() && classic.isEmpty()) return;
        std::vector<std::string> zeilen, klassisch;
        for (const QVariant& v : foreign) {
            const QVariantMap m = v.toMap();
            zeilen.push_back(m.value(QStringLiteral("name"), QStringLiteral("?")).toString().toStdString() + " " +
                             m.value(QStringLiteral("version")).toString().toStdString());
        }
        for (const QString& k : classic) klassisch.push_back(k.toStdString());
        // zeilen itself must stay in the order of foreign, because the removal below finds the
        // line of a failed package by its index.
        std::vector<std::string> alle = zeilen;
        alle.insert(alle.end(), klassisch.begin(), klassisch.end());
        // A package "A" of version "1.0" and the path "C:\B" give "A 1.0|C:\B". The version is
        // part of the record, so an updated package counts as a new finding.
        const std::string record = verbunden(alle, "|");
        if (record == vermerk(fenster, "fassungen/mehrfach_abgelehnt", "gui._on_mehrfach_gefunden:vermerk")) return;

        if (!foreign.isEmpty()) {
            if (!fenster.rueckfragen().fragen(&fenster, t(fenster, "mehrfach_titel"),
                                              t(fenster, "mehrfach_frage", {{"v", std::string(programmversion())},
                                                                            {"liste", liste(zeilen).toStdString()}}))) {
                // The refusal covers the whole record, so the classic installations are not
                // mentioned either.
                vermerken(fenster, "fassungen/mehrfach_abgelehnt", record, "gui._on_mehrfach_gefunden:setzen");
                return;
            }
            std::vector<std::string> fehlgeschlagen;
            // The lambda may use locals by reference because im_hintergrund() returns only after
            // the worker has ended; fehlgeschlagen is read after that.
            im_hintergrund(fenster, t(fenster, "mehrfach_titel"), [&] {
                for (int i = 0; i < foreign.size(); ++i) {
                    const QVariantMap m = foreign[i].toMap();
                    bool ok = false;
                    // Caught for each package, so that one failure does not keep the remaining
                    // ones from being removed.
                    try {
                        ok = fenster.dienste.paket_entfernen(m.value(QStringLiteral("vollname")).toString().toStdString());
                    } catch (const std::exception&) {
                        stille_ausnahme("gui._on_mehrfach_gefunden:entfernen");
                    }
                    if (!ok) fehlgeschlagen.push_back(zeilen[static_cast<std::size_t>(i)]);
                }
            });
            if (!fehlgeschlagen.empty())
                warnung(fenster, "mehrfach_titel", t(fenster, "mehrfach_misslungen", {{"liste", liste(fehlgeschlagen).toStdString()}}));
            else
                hinweis(fenster, "mehrfach_titel", t(fenster, "mehrfach_erledigt"));
        }
        if (!klassisch.empty()) {
            hinweis(fenster, "mehrfach_titel", t(fenster, "mehrfach_klassisch", {{"liste", liste(klassisch).toStdString()}}));
            // With foreign packages in the list nothing is stored here, since an accepted removal
            // changes the findings. Once only the paths are left, the notice appears one more time
            // and their record is then kept.
            if (foreign.isEmpty())
                vermerken(fenster, "fassungen/mehrfach_abgelehnt", record, "gui._on_mehrfach_gefunden:klassisch");
        }
    });
}

// Only the start-up path honours a stored refusal; the manual check calls _on_update_available()
// directly. A refused "2.1" stays silent until the manifest names another version. An empty record
// suppresses nothing, not even a manifest without a version.
void _on_update_available_start(MainWindow& fenster, const desktop::Manifest& manifest) {
    std::string abgelehnt;
    try {
        abgelehnt = vermerk(fenster, "update/abgelehnt", "gui._on_update_available_start");
    } catch (...) {
    }
    if (!abgelehnt.empty() && abgelehnt == version_von(manifest)) return;
    _on_update_available(fenster, manifest, true);
}

// A no is stored only when beim_start is set, so declining after a manual check leaves the
// start-up question in place.
void _on_update_available(MainWindow& fenster, const desktop::Manifest& manifest, bool beim_start) {
    const desktop::Dienste& d = fenster.dienste;
    if (!fenster.rueckfragen().fragen(&fenster, t(fenster, "upd_title"),
                                      t(fenster, "upd_available_manual", {{"v", version_von(manifest)}}))) {
        if (beim_start) vermerken(fenster, "update/abgelehnt", version_von(manifest), "gui._on_update_available:abgelehnt");
        return;
    }
    try {
        if (d.is_web_package()) {
            // The exception leads to the catch below and from there to the download, so an address
            // that does not open still leaves a way to update. Success returns here and downloads
            // nothing.
            if (!d.oeffnen(d.appinstaller_url(manifest))) throw std::runtime_error("update address not opened");
            return;
        }
    } catch (const std::exception&) {
        stille_ausnahme("gui._on_update_available:3256");
    }
    _download_and_install(fenster, manifest);
}

// Downloads under the progress dialog, then starts the installer in the window's thread. The
// window closes only if the start succeeded; otherwise a warning appears and the program stays
// open.
void _download_and_install(MainWindow& fenster, const desktop::Manifest& manifest) {
    std::optional<fs::path> installer;
    try {
        im_hintergrund(fenster, t(fenster, "upd_title"), [&] { installer = fenster.dienste.download_installer(manifest); });
    } catch (const std::exception&) {
        stille_ausnahme("gui._download_and_install");
    }
    if (!installer) {
        warnung(fenster, "upd_title", t(fenster, "upd_failed"));
        return;
    }
    // Saved before the launch, because a successful one is followed directly by closing the
    // window.
    fenster._save_settings();
    bool gestartet = false;
    try {
        gestartet = fenster.dienste.launch_installer_and_exit(*installer);
    } catch (const std::exception&) {
        stille_ausnahme("gui._download_and_install:start");
    }
    if (gestartet)
        fenster.close();
    else
        warnung(fenster, "upd_title", t(fenster, "upd_failed"));
}

// Unlike the check in run(), this one looks neither at the setting that switches checks off nor at
// a stored refusal, and it reports when nothing was found.
void _check_update_now(MainWindow& fenster) {
    const desktop::Dienste& d = fenster.dienste;
    // Without an update road there is nothing to check, and nothing to report as failed.
    if (!d.selbstaktualisierung) return;
    // A failed query counts as not being a store package, so the check goes on.
    try {
        if (d.is_store_package()) return;
    } catch (const std::exception&) {
    }
    std::optional<desktop::Manifest> manifest;
    try {
        im_hintergrund(fenster, t(fenster, "upd_title"), [&] { manifest = d.check_for_update(programmversion()); });
    } catch (const std::exception&) {
        stille_ausnahme("gui._check_update_now");
    }
    if (manifest) {
        _on_update_available(fenster, *manifest, false);
        return;
    }
    // Assumed reachable unless the service says otherwise: if it is unset or throws, the message
    // is "upd_none". A check that threw also arrives here.
    bool erreichbar = true;
    try {
        if (d.letzte_pruefung_erreichbar) erreichbar = d.letzte_pruefung_erreichbar();
    } catch (const std::exception&) {
    }
    hinweis(fenster, "upd_title", t(fenster, erreichbar ? "upd_none" : "upd_unerreichbar"));
}

// Must be called in the window's thread, since it builds a dialog. Signals queued for the window
// are still delivered while it waits, so other handlers can run before it returns.
void im_hintergrund(MainWindow& fenster, const QString& titel, const std::function<void()>& arbeit) {
    std::exception_ptr fehler;
    QThread* faden = QThread::create([&] {
        // An exception must not leave the thread's function, which would end the program; it is
        // kept here and thrown again in the caller's thread.
        try {
            arbeit();
        } catch (...) {
            fehler = std::current_exception();
        }
    });
    // The empty button text leaves out a cancel button, and the range 0 to 0 shows a busy bar
    // without a percentage. Work that ends within 400 ms shows no dialog.
    QProgressDialog fortschritt(QString(), QString(), 0, 0, &fenster);
    fortschritt.setWindowTitle(titel);
    fortschritt.setWindowModality(Qt::WindowModal);
    fortschritt.setMinimumDuration(400);
    QEventLoop schleife;
    // Connected before the start so that finished cannot be missed. The loop belongs to the
    // window's thread, so a quit sent between the check below and exec() waits in the queue and
    // ends the loop once it runs.
    QObject::connect(faden, &QThread::finished, &schleife, &QEventLoop::quit);
    faden->start();
    // User input is held back until the loop ends, so no click can start a second action
    // meanwhile.
    if (!faden->isFinished()) schleife.exec(QEventLoop::ExcludeUserInputEvents);
    // finished is emitted shortly before the thread really ends. Waiting makes the deletion
    // permissible and the worker's write to fehler visible here.
    faden->wait();
    delete faden;
    fortschritt.reset();
    if (fehler) std::rethrow_exception(fehler);
}

}  // namespace quarvel::gui

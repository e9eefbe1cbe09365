/*
 * Composes the texts of the about box and the open-source notice and shows them through the
 * window's Rueckfragen. _open_legal_link takes a link's target and decides between these two boxes
 * and the system's handler. _zeige_ueber waits until its box has closed and then uses the index of
 * the pressed button to start the clean-up or the check of the Explorer entries. Both actions work
 * on the MainWindow they are given, reading whether it is comparing, its services or its settings,
 * and tell the user the result in a message.
 */
#include "quarvel/gui/ueber.hpp"

#include <cstdio>
#include <stdexcept>
#include <gnu/libc-version.h>
#include <sys/utsname.h>

#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QtGlobal>

#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/version.hpp"
#include "quarvel/gui/hauptfenster.hpp"
#include "quarvel/gui/komponenten_liste.hpp"

namespace fs = std::filesystem;

namespace quarvel::gui {

namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A comparison of this window is starting or running.
bool lauf_aktiv(const MainWindow& fenster) {
    // laeuft is already set while a start still checks files and asks its questions, before there
    // is a worker; the thread's own state is asked as well, and either sign is enough.
    return fenster.laeuft || (fenster.worker && fenster.worker->isRunning());
}

// The places found by the report, and whether the entries are complete.
std::pair<int, bool> stellen(const desktop::Eintragszustand& z) {
    // ziel_vorhanden has three states: only a definite false makes found entries incomplete, while
    // an unset value is no objection. With hkcu 1, hklm 0 and ziel_vorhanden unset the result is
    // {1, true}; with no entry at all it is {0, false}.
    const int n = z.hkcu + z.hklm;
    return {n, n > 0 && z.ziel_vorhanden != std::optional<bool>(false)};
}

// The system has Explorer entries to check (Windows); elsewhere there are none to report missing.
bool explorer_eintraege(const desktop::Dienste& d) { return d.windows; }

// A box with one action button and Close.
Auswahl knopfbox(const QString& titel, const QString& text, Auswahl::Zeichen zeichen, const QString& knopf,
                 const std::string& lang) {
    Auswahl box;
    box.titel = titel;
    box.text = text;
    box.zeichen = zeichen;
    box.knoepfe = {knopf, tr_q("knopf_schliessen", lang)};
    box.standard = 0;
    box.ablehnen = 1;
    return box;
}

}  // namespace

QString laufzeitzeile() {
    struct utsname u {};
    // If uname fails, the question mark stays in place of the system's name, so the line keeps its
    // three parts.
    QString system = QStringLiteral("?");
    if (::uname(&u) == 0) system = QStringLiteral("%1 %2").arg(QString::fromLocal8Bit(u.sysname), QString::fromLocal8Bit(u.release));
    const QString laufzeit = QStringLiteral("glibc %1").arg(QString::fromLatin1(gnu_get_libc_version()));
    return QStringList{system, laufzeit, QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion()))}.join(QStringLiteral(" \u00b7 "));
}

QString ueber_text(const std::string& lang, const Bestand* bestand) {
    QStringList zeilen;
    zeilen << q(PRODUCT) + QLatin1Char(' ') + QLatin1String(programmversion());
    zeilen << tr_q("about_product", lang);
    zeilen << QString();
    // The count before the publisher lines lets the check below tell whether any of them was
    // added, whichever of the constants are filled.
    const qsizetype vor_herausgeberin = zeilen.size();
    if (!COMPANY.empty()) zeilen << tr_q("about_publisher", lang) + QStringLiteral(": ") + q(COMPANY);
    if (!COMPANY_ADDRESS.empty() || !COMPANY_COURT.empty()) {
        QStringList teile;
        if (!COMPANY_ADDRESS.empty()) teile << q(COMPANY_ADDRESS);
        if (!COMPANY_COURT.empty()) teile << q(COMPANY_COURT);
        zeilen << teile.join(QStringLiteral(", "));
    }
    if (!COMPANY_FN.empty()) zeilen << q(COMPANY_FN);
    if (!COMPANY_GROUP_NOTE.empty()) zeilen << q(COMPANY_GROUP_NOTE);
    // A build without a configured publisher has no publisher block and no second empty line.
    if (zeilen.size() > vor_herausgeberin) zeilen << QString();
    zeilen << tr_q("about_system", lang) + QStringLiteral(": ") + laufzeitzeile();
    QString stand;
    if (bestand) {
        if (bestand->eintraege == 0) {
            stand = tr_q("spuren_leer", lang);
        } else {
            char mb[32];
            // Bytes are shown in units of 1024 * 1024 with one decimal: 1572864 bytes become 1.5.
            std::snprintf(mb, sizeof mb, "%.1f", static_cast<double>(bestand->bytes) / 1048576.0);
            stand = tr_q("spuren_bestand", lang, {{"n", bestand->eintraege}, {"mb", std::string(mb)}});
        }
    }
    zeilen << tr_q("spuren_stand", lang) + QStringLiteral(": ") + stand;
    zeilen << QString();
    zeilen << tr_q("about_trademark", lang);
    return zeilen.join(QLatin1Char('\n'));
}

QString ueber_verweise(const std::string& lang) {
    const auto verweis = [&](std::string_view url, const QString& text) {
        // Both values are put in by one call of arg, so a sequence such as %20 in the address is
        // not taken for a placeholder. Escaping keeps a quote from ending the attribute early.
        return QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(QString::fromStdString(website_url(url, lang)).toHtmlEscaped(), text.toHtmlEscaped());
    };
    QStringList verweise;
    verweise << verweis(URL_MANUAL, tr_q("link_help", lang));
    if (!URL_WEBSITE.empty()) verweise << verweis(URL_WEBSITE, QUrl(q(URL_WEBSITE)).host());
    verweise << verweis(URL_TERMS, tr_q("link_terms", lang));
    verweise << verweis(URL_IMPRINT, tr_q("link_imprint", lang));
    return verweise.join(QStringLiteral(" &nbsp;\u00b7&nbsp; "));
}

void _zeige_ueber(MainWindow& fenster) {
    const std::string lang = fenster.lang();
    const Bestand b = bestand();
    Auswahl box;
    box.titel = tr_q("link_about", lang);
    box.text = ueber_text(lang, b.ordner.empty() ? nullptr : &b);
    box.info = ueber_verweise(lang);
    box.zeichen = Auswahl::Zeichen::hinweis;
    box.bild = QString::fromStdString(asset_path(SV_MARK).string());
    // The Explorer-entry check only where the system has such entries.
    const bool explorer = explorer_eintraege(fenster.dienste);
    // The order of the buttons decides what the answer means: with Explorer entries 1 is the check
    // and 2 the clean-up, without them 1 is the clean-up. So the clean-up is recognised below as
    // the last button, and the check also tests explorer.
    box.knoepfe = {QStringLiteral("OK")};
    if (explorer) box.knoepfe << tr_q("shell_diag_link", lang);
    box.knoepfe << tr_q("spuren_link", lang);
    box.standard = 0;
    box.ablehnen = 0;
    const int wahl = fenster.rueckfragen().auswaehlen(&fenster, box).knopf;
    if (explorer && wahl == 1) _pruefe_shell_eintraege(fenster);
    if (wahl == box.knoepfe.size() - 1) _raeume_zwischenspeicher(fenster);
}

QString komponentenliste() {
    QStringList zeilen;
    for (const Komponente& k : KOMPONENTEN) {
        zeilen << q(k.name) + QStringLiteral(" \u2014 ") + q(k.lizenz) + QStringLiteral(" \u2014 ") + q(k.inhaber);
        if (!k.hinweis.empty()) zeilen << QStringLiteral("  ") + q(k.hinweis);
    }
    return zeilen.join(QLatin1Char('\n'));
}

QString open_source_text(const std::string& lang) {
    return QStringList{tr_q("os_intro", lang), komponentenliste(), tr_q("os_lgpl_note", lang),
                       tr_q("os_mpl_note", lang), tr_q("os_outro", lang)}
        .join(QStringLiteral("\n\n"));
}

void _show_open_source_notice(MainWindow& fenster) {
    const std::string lang = fenster.lang();
    fenster.rueckfragen().melden(&fenster, Rueckfragen::Art::hinweis, tr_q("link_opensource", lang), open_source_text(lang));
}

void _open_legal_link(MainWindow& fenster, const QString& href) {
    if (href == QLatin1String(ZIEL_OPENSOURCE)) {
        _show_open_source_notice(fenster);
    } else if (href == QLatin1String(ZIEL_UEBER)) {
        _zeige_ueber(fenster);
    } else {
        // An exception from the system's handler is recorded and goes no further, so a link that
        // cannot be opened does not interrupt the window.
        try {
            if (fenster.dienste.oeffnen) fenster.dienste.oeffnen(href.toStdString());
        } catch (const std::exception&) {
            stille_ausnahme("gui._open_legal_link");
        }
    }
}

int _raeume_zwischenspeicher(MainWindow& fenster) {
    int n = 0;
    try {
        // A run that is only starting counts as active too, through lauf_aktiv. If the clean-up
        // throws, 0 is both shown and returned.
        n = bereinige(0, lauf_aktiv(fenster));
    } catch (...) {
        n = 0;
    }
    const std::string lang = fenster.lang();
    fenster.rueckfragen().melden(&fenster, Rueckfragen::Art::hinweis, tr_q("spuren_titel", lang),
                                 tr_q("spuren_erledigt", lang, {{"n", n}}));
    return n;
}

void _pruefe_shell_eintraege(MainWindow& fenster) {
    const desktop::Dienste& d = fenster.dienste;
    // zustand and sicherstellen are called below without a further test, so both must be there;
    // entfernen and unvollstaendige_entfernen are optional and are tested at their call.
    if (!explorer_eintraege(d) || !d.zustand || !d.sicherstellen) return;
    const std::string lang = fenster.lang();
    Rueckfragen& rf = fenster.rueckfragen();
    const QString titel = tr_q("shell_diag_titel", lang);

    // When the packaging check is absent or throws, the program is treated as not packaged and
    // goes on to the entries themselves.
    bool paket = false;
    try {
        paket = d.is_packaged && d.is_packaged();
    } catch (const std::exception&) {
    }
    if (paket) {
        if (rf.auswaehlen(&fenster, knopfbox(titel, tr_q("shell_diag_paket", lang), Auswahl::Zeichen::hinweis,
                                             tr_q("shell_diag_reg_button", lang), lang))
                .knopf != 0)
            return;
        try {
            const fs::path ordner = desktop::ablageordner(d);
            const auto [ein, aus] = d.registrierungsdateien_schreiben(ordner, lang);
            // The registry files are written by now, so a folder that cannot be opened is recorded
            // on its own and the success message still follows with both file names. The throw
            // leads a missing handler and a false answer into the same catch as a real exception.
            try {
                if (!d.oeffnen || !d.oeffnen(ordner.string())) throw std::runtime_error("folder not opened");
            } catch (const std::exception&) {
                stille_ausnahme("gui._pruefe_shell_eintraege:ordner");
            }
            rf.melden(&fenster, Rueckfragen::Art::hinweis, titel,
                      tr_q("shell_diag_reg_ok", lang, {{"ein", ein.filename().string()}, {"aus", aus.filename().string()}}));
        } catch (const std::exception&) {
            stille_ausnahme("gui._pruefe_shell_eintraege:reg");
            rf.melden(&fenster, Rueckfragen::Art::warnung, titel, tr_q("shell_diag_reg_fehler", lang));
        }
        return;
    }

    desktop::Eintragszustand z;
    try {
        // Incomplete entries are removed before the state is read, so the count covers what is
        // left. If either step throws, a default-constructed state is judged instead.
        if (d.unvollstaendige_entfernen) d.unvollstaendige_entfernen();
        z = d.zustand();
    } catch (const std::exception&) {
        z = desktop::Eintragszustand{};
    }
    const auto [n, vollstaendig] = stellen(z);
    QString text = vollstaendig ? tr_q("shell_diag_ok", lang, {{"n", n}}) : tr_q("shell_diag_fehlt", lang);
    if (!z.befehl.empty()) text += QStringLiteral("\n\n") + QString::fromStdString(z.befehl);
    const auto zeichen = vollstaendig ? Auswahl::Zeichen::hinweis : Auswahl::Zeichen::warnung;
    if (rf.auswaehlen(&fenster, knopfbox(titel, text, zeichen, tr_q("shell_diag_neu", lang), lang)).knopf != 0) return;

    bool erfolg = false;
    int neu = 0;
    try {
        // The order matters: the stored state and the old entries go first, then sicherstellen
        // runs, and zustand is read again so that the message rests on the entries found and not
        // on the return value alone.
        fenster.settings().remove("shell/stand");
        if (d.entfernen) d.entfernen(&fenster.settings());
        erfolg = d.sicherstellen(&fenster.settings(), lang);
        neu = stellen(d.zustand()).first;
    } catch (const std::exception&) {
        erfolg = false;
        neu = 0;
    }
    rf.melden(&fenster, Rueckfragen::Art::hinweis, titel,
              erfolg && neu > 0 ? tr_q("shell_diag_ok", lang, {{"n", neu}}) : tr_q("shell_diag_fehlt", lang));
}

}  // namespace quarvel::gui
